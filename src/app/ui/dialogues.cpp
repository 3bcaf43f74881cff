/*
 * Loads a spreadsheet of clients, shows each row with its status, and imports the rows after a
 * confirmation. charger analyses the chosen file into _lignes, and _remplir_tableau turns those
 * entries into table rows, a summary and the state of the import button. Rows for existing clients
 * get a combo, kept in _combos_decision under the entry's line number. importer reads those combos
 * when clicked and hands the decisions over with _lignes, so the table and the map must come from
 * the same load.
 */
#include "app/ui/dialogues.h"

#include "app/ui/dialogue_import_cadre.h"
#include "app/ui/widgets.h"
#include "diagnostic.h"
#include "permissions.h"

#include <QComboBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>

#include <algorithm>

namespace app::ui::dialogues {

namespace ic = app::import_clients;
namespace cadre = app::ui::dialogue_import_cadre;

DialogueImportClients::DialogueImportClients(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Importer des clients"));
    resize(920, 560);

    chemin = cadre::champ_chemin();
    auto *haut = cadre::barre_du_haut(this, QStringLiteral("clients"), chemin, bouton_parcourir);
    intro = cadre::introduction(QStringLiteral(
        "Choisissez un fichier CSV ou Excel (.xlsx) avec au moins une colonne « Nom ». Colonnes reconnues : Nom, "
        "Ville, Commercial, Téléphone, Adresse, Notes. Rien n'est modifié tant que vous n'avez pas cliqué sur "
        "« Importer »."));
    tableau = cadre::creer_apercu({QStringLiteral("Ligne"), QStringLiteral("Nom"), QStringLiteral("Ville"),
                                   QStringLiteral("Commercial"), QStringLiteral("Statut"), QStringLiteral("Action")},
                                  COL_NOM);
    // The button members start as null and are filled in by the bar helpers, so both bars must be
    // built before the connections below use them.
    resume = cadre::disposer(this, haut, intro, tableau, cadre::barre_du_bas(this, bouton_importer, bouton_fermer));

    connect(bouton_parcourir, &QPushButton::clicked, this, diagnostic::garde([this] { choisir_fichier(); }));
    connect(bouton_importer, &QPushButton::clicked, this, diagnostic::garde([this] { importer(); }));
}

void DialogueImportClients::choisir_fichier()
{
    // An empty path means no file was chosen, and the current preview is then left as it is.
    const QString choisi = cadre::choisir_tableur(this, QStringLiteral("Choisir le fichier à importer"));
    if (!choisi.isEmpty())
        charger(choisi);
}

void DialogueImportClients::charger(const QString &chemin_fichier)
{
    // The analysis goes into a local vector first. If it throws, _lignes, the path field and the
    // table have not been touched yet, so they still agree with one another.
    std::vector<ic::LigneImport> lignes;
    try {
        lignes = ic::analyser_import(chemin_fichier);
    } catch (const ic::FichierImportInvalide &e) {
        QMessageBox::warning(this, QStringLiteral("Fichier incompatible"), e.message());
        return;
    }
    _lignes = std::move(lignes);
    chemin->setText(chemin_fichier);
    _remplir_tableau();
}

std::pair<QString, QComboBox *> DialogueImportClients::_statut_et_action(const ic::LigneImport &entree)
{
    // The error is tested first, so a faulty row never offers a decision even if its client
    // exists. A null combo tells the caller that the row needs no choice.
    if (entree.erreur)
        return {*entree.erreur, nullptr};
    if (!entree.existe)
        return {QStringLiteral("Nouveau client"), nullptr};
    // Created without a parent: the caller has to place it in the table, which _remplir_tableau
    // does through placer_choix.
    auto *choix = new QComboBox;
    // The decision constant is stored as item data beside the label, so the wording can change
    // without affecting the value. Updating is the default because index 0 is selected below.
    choix->addItem(QStringLiteral("Mettre à jour (infos, solde conservé)"), ic::METTRE_A_JOUR);
    choix->addItem(QStringLiteral("Ignorer"), ic::IGNORER);
    choix->setCurrentIndex(0);
    return {QStringLiteral("Client déjà existant"), choix};
}

void DialogueImportClients::_remplir_tableau()
{
    // Emptied before each fill, so that importer sees only decisions belonging to the rows now in
    // _lignes.
    _combos_decision.clear();
    tableau->setRowCount(static_cast<int>(_lignes.size()));
    {
        // The guard lasts until the closing brace of this block, so it is released before the row
        // heights are computed.
        const auto garde = widgets::remplissage_rapide(tableau);
        for (size_t i = 0; i < _lignes.size(); ++i) {
            const ic::LigneImport &l = _lignes[i];
            const int rang = static_cast<int>(i);
            cadre::ecrire_cellule(tableau, rang, COL_LIGNE, QString::number(l.ligne));
            cadre::ecrire_cellule(tableau, rang, COL_NOM, l.nom);
            cadre::ecrire_cellule(tableau, rang, COL_VILLE, l.ville);
            cadre::ecrire_cellule(tableau, rang, COL_COMMERCIAL, l.commercial);
            const auto [statut, choix] = _statut_et_action(l);
            auto *item = new QTableWidgetItem(statut);
            // An error colour takes precedence over the one for an unknown commercial; the latter
            // marks a row that can still be imported.
            if (l.erreur)
                item->setForeground(widgets::couleur(QStringLiteral("alerte")));
            else if (!l.commercial_connu)
                item->setForeground(widgets::couleur(QStringLiteral("proche")));
            tableau->setItem(rang, COL_STATUT, item);
            if (choix) {
                cadre::placer_choix(tableau, rang, COL_ACTION, choix);
                // The key is the line number carried by the entry, the one shown in COL_LIGNE, and
                // not the table row index.
                _combos_decision[l.ligne] = choix;
            } else {
                cadre::ecrire_cellule(tableau, rang, COL_ACTION, QString());
            }
        }
    }
    tableau->resizeRowsToContents();

    // The summary figures derive from two counts. With 10 rows, 2 in error and 5 new, importables
    // is 8, existing clients are 8 - 5 = 3, and erreurs is 10 - 8 = 2.
    const auto importables = std::count_if(_lignes.begin(), _lignes.end(), [](const auto &l) { return !l.erreur; });
    const auto nouveaux =
        std::count_if(_lignes.begin(), _lignes.end(), [](const auto &l) { return !l.erreur && !l.existe; });
    const auto erreurs = static_cast<qsizetype>(_lignes.size()) - importables;
    resume->setText(QString::number(_lignes.size()) + QStringLiteral(" ligne(s) lue(s) : ") +
                    QString::number(nouveaux) + QStringLiteral(" nouveau(x) client(s), ") +
                    QString::number(importables - nouveaux) +
                    QStringLiteral(" déjà existant(s) (mise à jour des informations, solde conservé par défaut), ") +
                    QString::number(erreurs) + QStringLiteral(" ligne(s) ignorée(s) (voir la colonne Statut)."));
    // Needs at least one row without error as well as the right to modify; a file made up only of
    // faulty rows leaves the button disabled.
    bouton_importer->setEnabled(importables > 0 && permissions::peut_modifier());
}

void DialogueImportClients::importer()
{
    const std::map<int, QString> decisions = cadre::decisions(_combos_decision);
    // Counted from the decisions, so clients set to "Ignorer" are left out of the question. When
    // none is to be updated, the second sentence of the question is omitted.
    const auto a_mettre_a_jour = std::count_if(decisions.begin(), decisions.end(),
                                               [](const auto &d) { return d.second == ic::METTRE_A_JOUR; });
    const auto nouveaux =
        std::count_if(_lignes.begin(), _lignes.end(), [](const auto &l) { return !l.erreur && !l.existe; });
    QString question = QString::number(nouveaux) + QStringLiteral(" nouveau(x) client(s) seront créés.");
    if (a_mettre_a_jour)
        question += u'\n' + QString::number(a_mettre_a_jour) + QStringLiteral(" client(s) existant(s) seront mis à jour.");
    question += QStringLiteral("\n\nContinuer ?");
    if (!widgets::confirmer(this, QStringLiteral("Importer les clients"), question, false, false,
                            QStringLiteral("Importer"), QStringLiteral("Annuler")))
        return;

    // The whole of _lignes is passed, faulty rows included, and the report takes its four counts
    // from the result instead of the figures shown before confirmation.
    const ic::Resultat r = ic::executer_import(_lignes, decisions);
    QString rapport = QStringLiteral("%1 client(s) créé(s), %2 mis à jour, %3 ignoré(s), %4 ligne(s) en erreur.")
                          .arg(r.crees)
                          .arg(r.mis_a_jour)
                          .arg(r.ignores)
                          .arg(r.erreurs);
    if (!r.commerciaux_ajoutes.isEmpty()) {
        QStringList noms;
        for (const QString &nom : r.commerciaux_ajoutes)
            noms << QStringLiteral("« ") + nom + QStringLiteral(" »");
        rapport += QStringLiteral("\n\n") + QString::number(r.commerciaux_ajoutes.size()) +
                   QStringLiteral(" commercial(aux) ajouté(s) automatiquement dans Outils > Paramètres : ") +
                   noms.join(QStringLiteral(", ")) + u'.';
    }
    QMessageBox::information(this, QStringLiteral("Import terminé"), rapport);
    accept();
}

} // namespace app::ui::dialogues
