// Classement des opérations par activité, client par client
#include "app/ui/dialogues.h"

#include "app/calculs.h"
#include "app/config.h"
#include "app/depot_listes.h"
#include "app/ui/widgets.h"
#include "diagnostic.h"
#include "permissions_ecrans.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace app::ui::dialogues {

namespace w = app::ui::widgets;

// The order is tied to the column numbers written in the constructor: 0 client, 1 number of
// operations, 2 amount, 3 activity combo. The list's size also sets the table's column count, so a
// new column means revising the loops and indexes there.
const QStringList DialogueClassement::COLONNES = {
    QStringLiteral("Client"), QStringLiteral("Opérations à classer"),
    QStringLiteral("CA concerné (") + config::DEVISE + QStringLiteral(")"), QStringLiteral("Activité à donner")};

namespace {

// Une entrée vide, puis les activités de la liste des réglages
QComboBox *liste_activites(const QStringList &noms)
{
    // Not editable, so its current text is always one of the entries. The blank one, selected at
    // first, means that no activity is chosen, and enregistrer skips such a row.
    auto *combo = new QComboBox;
    combo->addItem(QString());
    combo->addItems(noms);
    return combo;
}

// The item has no owner until setItem gives it to the table.
QTableWidgetItem *a_droite(const QString &texte)
{
    auto *item = new QTableWidgetItem(texte);
    item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return item;
}

} // namespace

// Loads the clients to classify once, then builds one table row and one combo per record. The rows
// are not read again while the dialog is open, so the counts shown are those from opening time.
DialogueClassement::DialogueClassement(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Classer les opérations par activité"));
    resize(820, 520);
    _lignes = depot::operations_a_classer();
    const QStringList noms = depot::activites(false);

    intro = new QLabel(QStringLiteral(
        "Ces clients ont des livraisons ou des avoirs sans activité : ils apparaissent en « Non classé » dans le "
        "chiffre d'affaires. Choisissez l'activité de chaque client (elle sera donnée à toutes ses opérations non "
        "classées), puis enregistrez. Les opérations déjà classées ne sont jamais modifiées."));
    intro->setWordWrap(true);
    tout_mettre = liste_activites(noms);
    bouton_tout = new QPushButton(QStringLiteral("Remplir toutes les lignes"));
    auto *rangee_tout = new QHBoxLayout;
    rangee_tout->addWidget(new QLabel(QStringLiteral("Mettre tous les clients en :")));
    rangee_tout->addWidget(tout_mettre);
    rangee_tout->addWidget(bouton_tout);
    rangee_tout->addStretch(1);

    tableau = new QTableWidget(static_cast<int>(_lignes.size()), static_cast<int>(COLONNES.size()));
    tableau->setHorizontalHeaderLabels(COLONNES);
    tableau->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tableau->setSelectionBehavior(QAbstractItemView::SelectRows);
    tableau->verticalHeader()->setVisible(false);
    tableau->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    for (int col = 1; col < 4; ++col)
        tableau->horizontalHeader()->setSectionResizeMode(col, QHeaderView::ResizeToContents);
    {
        // Held only for this block, so the fast filling mode ends as soon as the last row is
        // written.
        const auto garde = w::remplissage_rapide(tableau);
        for (int rang = 0; rang < _lignes.size(); ++rang) {
            const commun::Enregistrement &l = _lignes.at(rang);
            tableau->setItem(rang, 0, new QTableWidgetItem(l.valeur(QStringLiteral("client_nom")).toString()));
            tableau->setItem(rang, 1, a_droite(QString::number(l.valeur(QStringLiteral("nb")).toLongLong())));
            tableau->setItem(rang, 2, a_droite(calculs::formater_montant(l.valeur(QStringLiteral("montant")), QString())));
            QComboBox *combo = liste_activites(noms);
            tableau->setCellWidget(rang, 3, combo);
            // Appended in row order, which keeps choix parallel to _lignes: choix.at(2) is the
            // choice for _lignes.at(2). enregistrer pairs them by index, so neither list may be
            // sorted or filtered alone.
            choix.append(combo);
        }
    }
    vide = new QLabel(QStringLiteral("✔ Toutes les opérations sont classées."));

    bouton_enregistrer = new QPushButton(QStringLiteral("Enregistrer le classement"));
    bouton_fermer = new QPushButton(QStringLiteral("Fermer"));
    auto *bas = new QHBoxLayout;
    bas->addStretch(1);
    bas->addWidget(bouton_enregistrer);
    bas->addWidget(bouton_fermer);

    auto *disposition = new QVBoxLayout(this);
    disposition->addWidget(intro);
    disposition->addLayout(rangee_tout);
    disposition->addWidget(tableau, 1);
    disposition->addWidget(vide);
    disposition->addLayout(bas);

    // With nothing to classify, the message takes the place of the table and the editing controls
    // are disabled; the close button stays usable.
    const bool a_classer = !_lignes.isEmpty();
    vide->setVisible(!a_classer);
    tableau->setVisible(a_classer);
    for (QWidget *commande : std::initializer_list<QWidget *>{tout_mettre, bouton_tout, bouton_enregistrer})
        commande->setEnabled(a_classer);

    connect(bouton_tout, &QPushButton::clicked, this, [this] { remplir_tout(); });
    connect(bouton_enregistrer, &QPushButton::clicked, this, [this] { diagnostic::garder([this] { enregistrer(); }); });
    // Closing accepts the dialog, just as a completed save does. The dialog's result code
    // therefore does not tell the two apart; classees does, as it stays at 0 until something is
    // classified.
    connect(bouton_fermer, &QPushButton::clicked, this, &QDialog::accept);
    // Placed after the setEnabled calls above, which would otherwise overwrite the state given to
    // these two buttons.
    permissions::verrouiller_pour_lecture_seule({bouton_tout, bouton_enregistrer});
}

// Overwrites the choice of every row, including those already set by hand. The row combos were
// built from the same names as tout_mettre, so an exact, case-sensitive search finds the same
// entry; a blank selection clears all rows.
void DialogueClassement::remplir_tout()
{
    const QString texte = tout_mettre->currentText();
    for (QComboBox *combo : std::as_const(choix))
        combo->setCurrentIndex(combo->findText(texte, Qt::MatchExactly | Qt::MatchCaseSensitive));
}

void DialogueClassement::enregistrer()
{
    QList<std::pair<commun::Enregistrement, QString>> choisis;
    // Keeps only the rows with an activity, each paired with its own record, so clients left blank
    // are not changed and can be classified another time.
    for (int rang = 0; rang < choix.size(); ++rang)
        if (const QString activite = choix.at(rang)->currentText(); !activite.isEmpty())
            choisis.append({_lignes.at(rang), activite});
    if (choisis.isEmpty()) {
        QMessageBox::information(this, QStringLiteral("Rien à enregistrer"),
                                 QStringLiteral("Choisissez au moins une activité dans la dernière colonne."));
        return;
    }
    // Adds up operations, not clients: two chosen clients with 4 and 3 operations give "7
    // opération(s) de 2 client(s)" in the question.
    qint64 total = 0;
    for (const auto &[ligne, activite] : std::as_const(choisis))
        total += ligne.valeur(QStringLiteral("nb")).toLongLong();
    // Nothing has been written at this point; declining returns to the dialog with the choices
    // intact.
    if (!w::confirmer(this, QStringLiteral("Classer les opérations"),
                      QString::number(total) + QStringLiteral(" opération(s) de ") + QString::number(choisis.size())
                          + QStringLiteral(" client(s) vont recevoir leur activité.\nLe changement est noté dans le "
                                           "journal, opération par client.\n\nContinuer ?"),
                      false, false, QStringLiteral("Classer"), QStringLiteral("Annuler")))
        return;
    // One call per client, each returning a count that is added to classees. The closing message
    // thus reports what the calls returned, which may differ from the total announced in the
    // question.
    for (const auto &[ligne, activite] : std::as_const(choisis))
        classees += depot::classer_operations(ligne.valeur(QStringLiteral("client_id")).toLongLong(), activite);
    QMessageBox::information(this, QStringLiteral("Classement terminé"),
                             QString::number(classees) + QStringLiteral(" opération(s) classée(s)."));
    accept();
}

} // namespace app::ui::dialogues
