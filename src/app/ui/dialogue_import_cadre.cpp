/*
 * Builds the widgets and layouts shared by the import dialogs and offers small helpers for their
 * preview tables. A dialog first creates its bars, introduction and table, then passes them to
 * disposer(), which installs them and gives them their owner. Buttons come back through reference
 * arguments, so a caller can connect them only after the call that creates them. For tables with
 * decisions, placer_choix() and ecrire_cellule() switch a cell between list and text, and
 * decisions() reads the lists later.
 */
#include "app/ui/dialogue_import_cadre.h"

#include "app/ui/modele_bouton.h"
#include "permissions_ecrans.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QDialog>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace app::ui::dialogue_import_cadre {

QLineEdit *champ_chemin()
{
    auto *chemin = new QLineEdit;
    // Read-only blocks typing, while setText() still works and the user can select and copy the
    // path.
    chemin->setReadOnly(true);
    chemin->setPlaceholderText(QStringLiteral("Aucun fichier choisi"));
    return chemin;
}

QHBoxLayout *barre_du_haut(QWidget *parent, const QString &type_modele, QWidget *chemin, QPushButton *&parcourir,
                           QPushButton *en_plus)
{
    auto *barre = new QHBoxLayout;
    barre->addWidget(chemin, 1);
    barre->addWidget(modele_bouton::creer_bouton(parent, type_modele));
    if (en_plus)
        barre->addWidget(en_plus);
    parcourir = new QPushButton(QStringLiteral("Choisir un fichier…"));
    barre->addWidget(parcourir);
    return barre;
}

QLabel *introduction(const QString &texte)
{
    auto *intro = new QLabel(texte);
    intro->setWordWrap(true);
    return intro;
}

QLabel *disposer(QDialog *dialogue, QLayout *haut, QLabel *intro, QTableWidget *tableau, QLayout *bas)
{
    auto *resume = new QLabel;
    resume->setWordWrap(true);
    // Giving the dialog to the constructor installs the layout on it, so the dialog must not have
    // one yet. The widgets of the nested bars become its children as the bars are added.
    auto *disposition = new QVBoxLayout(dialogue);
    disposition->addLayout(haut);
    disposition->addWidget(intro);
    disposition->addWidget(tableau, 1);
    disposition->addWidget(resume);
    disposition->addLayout(bas);
    return resume;
}

QTableWidget *creer_apercu(const QStringList &entetes, int etiree)
{
    auto *tableau = new QTableWidget(0, static_cast<int>(entetes.size()));
    tableau->setHorizontalHeaderLabels(entetes);
    tableau->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tableau->setSelectionBehavior(QAbstractItemView::SelectRows);
    tableau->verticalHeader()->setVisible(false);
    // With three headers and `etiree` = 0, column 0 stretches while columns 1 and 2 follow their
    // contents.
    for (int c = 0; c < entetes.size(); ++c)
        tableau->horizontalHeader()->setSectionResizeMode(
            c, c == etiree ? QHeaderView::Stretch : QHeaderView::ResizeToContents);
    return tableau;
}

QHBoxLayout *barre_du_bas(QDialog *dialogue, QPushButton *&importer, QPushButton *&fermer)
{
    auto *barre = new QHBoxLayout;
    barre->addStretch(1);
    importer = new QPushButton(QStringLiteral("Importer"));
    // The button starts disabled because no file has been analysed; the dialog enables it after a
    // load.
    importer->setEnabled(false);
    fermer = new QPushButton(QStringLiteral("Fermer"));
    barre->addWidget(importer);
    barre->addWidget(fermer);
    // Closing gives the same Accepted result as a finished import, so the result code alone does
    // not tell a caller that data was imported.
    QObject::connect(fermer, &QPushButton::clicked, dialogue, &QDialog::accept);
    permissions::verrouiller_pour_lecture_seule({importer});
    return barre;
}

QString choisir_tableur(QWidget *parent, const QString &titre)
{
    return QFileDialog::getOpenFileName(parent, titre, QString(), FILTRE_TABLEURS);
}

void ecrire_cellule(QTableWidget *tableau, int rang, int colonne, const QString &texte)
{
    // setItem() replaces the item but leaves a cell widget in place, so an old list would keep
    // covering the new text. Pointers to that list must not be used after this.
    if (tableau->cellWidget(rang, colonne))
        tableau->removeCellWidget(rang, colonne);
    tableau->setItem(rang, colonne, new QTableWidgetItem(texte));
}

void placer_choix(QTableWidget *tableau, int rang, int colonne, QComboBox *choix)
{
    // takeItem() hands the item over to the caller, hence the delete; on an empty cell it returns
    // null, which delete accepts.
    delete tableau->takeItem(rang, colonne);
    // The table takes ownership of the list here.
    tableau->setCellWidget(rang, colonne, choix);
}

std::map<int, QString> decisions(const std::map<int, QComboBox *> &listes)
{
    std::map<int, QString> choisies;
    // Choices are read at the moment of the call. A list with no current entry gives an empty
    // string.
    for (const auto &[ligne, choix] : listes)
        choisies[ligne] = choix->currentData().toString();
    return choisies;
}

}  // namespace app::ui::dialogue_import_cadre
