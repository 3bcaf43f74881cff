/*
 * Lets the user pick a spreadsheet, previews its analysed rows and imports them once confirmed.
 * charger() stores the analysis in _lignes and fills the table from it; importer() later sends
 * those same rows to the import, so the file is not analysed again in between. The import button
 * stays off until a load finds at least one importable row and the user has the right to modify.
 * importable() is the shared test behind the status column, the summary and the confirmation
 * count.
 */
#include "tavustock/ui/dialogue_import_stock.h"

#include "app/calculs.h"
#include "app/ui/modele_bouton.h"
#include "diagnostic.h"
#include "permissions_ecrans.h"
#include "tavustock/ui/widgets.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace tavustock::ui::dialogue_import_stock {

namespace {

// The second entry lets any file be picked; one the analysis refuses is reported by charger().
const QString FILTRE_TABLEURS =
    QStringLiteral("Tableurs (*.csv *.tsv *.txt *.xlsx *.xlsm *.xls *.ods);;Tous les fichiers (*)");

QString _deux_decimales(double valeur) { return app::calculs::formater_nombre(valeur); }

// An absent error and an empty one both count as no error.
bool importable(const import_stock::LigneAnalysee &l) { return !l.erreur || l.erreur->isEmpty(); }

QString statut(const import_stock::LigneAnalysee &l)
{
    // Reading the error is valid here because a row that is not importable necessarily holds a
    // non-empty one.
    if (!importable(l))
        return *l.erreur;
    return l.note.isEmpty() ? QStringLiteral("À importer") : QStringLiteral("À importer (%1)").arg(l.note);
}

QTableWidgetItem *item(const QString &texte)
{
    // Clears just the editable bit, so the cell can still be selected.
    auto *cellule = new QTableWidgetItem(texte);
    cellule->setFlags(cellule->flags() & ~Qt::ItemIsEditable);
    return cellule;
}

} // namespace

// The first sentence is always present; the others are added only when they have something to say.
// With 10 created, 9 verified, 2 errors and a mismatch on row 14, the text gives the 10 and the 9,
// then the 2 errors, then the warning naming row 14.
QString _compte_rendu(const import_stock::Resultat &r)
{
    QString texte = QStringLiteral("%1 ligne(s) importée(s) — %2 quantité(s) relue(s) dans la base et conforme(s) "
                                   "au fichier.")
                        .arg(r.crees)
                        .arg(r.verifies);
    if (r.inchangees != 0)
        texte += QStringLiteral("\n%1 ligne(s) sans quantité : stock laissé tel quel.").arg(r.inchangees);
    if (r.erreurs != 0)
        texte += QStringLiteral("\n%1 ligne(s) en erreur (non importées).").arg(r.erreurs);
    if (!r.ecarts.empty()) {
        QStringList lignes;
        for (const int l : r.ecarts)
            lignes << QString::number(l);
        texte += QStringLiteral("\n\nATTENTION : la quantité relue ne correspond pas au fichier pour les lignes %1.")
                     .arg(lignes.join(QStringLiteral(", ")));
    }
    return texte;
}

DialogueImportStock::DialogueImportStock(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Importer un stock initial"));
    resize(760, 520);
    auto *disposition = new QVBoxLayout(this);

    auto *barre = new QHBoxLayout;
    chemin = new QLineEdit;
    chemin->setReadOnly(true);
    chemin->setPlaceholderText(QStringLiteral("Aucun fichier choisi"));
    barre->addWidget(chemin, 1);
    barre->addWidget(app::ui::modele_bouton::creer_bouton(this, QStringLiteral("stock")));
    auto *bouton_parcourir = new QPushButton(QStringLiteral("Choisir un fichier…"));
    connect(bouton_parcourir, &QPushButton::clicked, this, diagnostic::garde([this] { choisir_fichier(); }));
    barre->addWidget(bouton_parcourir);
    disposition->addLayout(barre);

    auto *intro = new QLabel(QStringLiteral(
        "Colonnes attendues : Article, Dépôt, Quantité (Prix de revient, Seuil et Unité facultatifs). Pour un "
        "fichier Excel avec plusieurs feuilles, la feuille contenant ces colonnes est détectée automatiquement. "
        "Les articles et dépôts absents sont créés automatiquement. Rien n'est modifié tant que vous n'avez pas "
        "cliqué sur « Importer »."));
    intro->setWordWrap(true);
    disposition->addWidget(intro);

    tableau = new QTableWidget(0, 6);
    tableau->setHorizontalHeaderLabels({QStringLiteral("Ligne"), QStringLiteral("Article"), QStringLiteral("Dépôt"),
                                        QStringLiteral("Quantité"), QStringLiteral("Prix de revient"),
                                        QStringLiteral("Statut")});
    tableau->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tableau->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    disposition->addWidget(tableau, 1);

    resume = new QLabel;
    disposition->addWidget(resume);

    auto *bas = new QHBoxLayout;
    bas->addStretch();
    bouton_importer = new QPushButton(QStringLiteral("Importer"));
    // Nothing is loaded yet; charger() decides afresh at each load whether the button can be used.
    bouton_importer->setEnabled(false);
    connect(bouton_importer, &QPushButton::clicked, this, diagnostic::garde([this] { importer(); }));
    permissions::verrouiller_pour_lecture_seule({bouton_importer});
    bas->addWidget(bouton_importer);
    auto *bouton_fermer = new QPushButton(QStringLiteral("Fermer"));
    // Closing ends the dialog with the same accepted result as a completed import.
    connect(bouton_fermer, &QPushButton::clicked, this, &QDialog::accept);
    bas->addWidget(bouton_fermer);
    disposition->addLayout(bas);
}

void DialogueImportStock::choisir_fichier()
{
    const QString choisi =
        QFileDialog::getOpenFileName(this, QStringLiteral("Choisir le fichier de stock"), QString(), FILTRE_TABLEURS);
    if (!choisi.isEmpty())
        charger(choisi);
}

void DialogueImportStock::charger(const QString &chemin_fichier)
{
    try {
        // The assignment takes place only if the analysis returns. On a refused file _lignes
        // therefore still matches the table, path and summary on screen. Other exceptions are not
        // caught here.
        _lignes = import_stock::analyser_import(chemin_fichier);
    } catch (const import_stock::FichierImportInvalide &e) {
        QMessageBox::warning(this, QStringLiteral("Fichier incompatible"), e.message());
        return;
    }
    chemin->setText(chemin_fichier);
    tableau->setRowCount(static_cast<int>(_lignes.size()));
    {
        // The object lives just for this block, so it is released once the rows are filled and
        // before the summary is updated.
        const auto remplissage = widgets::remplissage_rapide(tableau);
        for (int r = 0; r < static_cast<int>(_lignes.size()); ++r) {
            const auto &l = _lignes[static_cast<size_t>(r)];
            tableau->setItem(r, 0, item(QString::number(l.ligne)));
            tableau->setItem(r, 1, item(l.article));
            tableau->setItem(r, 2, item(l.depot));
            // A missing quantity or cost price gives an empty cell, which keeps it distinct from a
            // real zero.
            tableau->setItem(r, 3, item(l.quantite ? _deux_decimales(*l.quantite) : QString()));
            tableau->setItem(r, 4, item(l.prix_revient ? _deux_decimales(*l.prix_revient) : QString()));
            tableau->setItem(r, 5, item(statut(l)));
        }
    }
    const auto importables = std::count_if(_lignes.begin(), _lignes.end(), importable);
    resume->setText(QStringLiteral("%1 ligne(s), %2 importable(s).").arg(_lignes.size()).arg(importables));
    // The permission is tested again because setEnabled(true) on its own would open the button to
    // a read-only user as soon as a valid file is loaded.
    bouton_importer->setEnabled(importables > 0 && permissions::peut_modifier());
}

void DialogueImportStock::importer()
{
    // Counted again from _lignes with the same test as the summary: 50 rows with 3 in error ask to
    // confirm 47.
    const auto nombre = std::count_if(_lignes.begin(), _lignes.end(), importable);
    if (!widgets::confirmer(this, QStringLiteral("Importer le stock"),
                            QStringLiteral("%1 ligne(s) vont être importées.\n\nContinuer ?").arg(nombre), false,
                            false, QStringLiteral("Importer"), QStringLiteral("Annuler")))
        return;
    // The whole list is passed, rows in error included; the report then gives the number that were
    // not imported.
    const import_stock::Resultat resultat = import_stock::executer_import(_lignes);
    QMessageBox::information(this, QStringLiteral("Import terminé"), _compte_rendu(resultat));
    // The report box is modal, so the dialog closes only after it has been dismissed.
    accept();
}

} // namespace tavustock::ui::dialogue_import_stock
