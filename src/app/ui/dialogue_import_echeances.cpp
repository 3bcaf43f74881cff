/*
 * Shows an import dialog for payment due dates, with a preview where each line already present
 * gets its own list to skip it or import it anyway. charger() stores the analysed lines, then
 * _remplir_tableau() writes one row per line and records the lists in _combos_decision under the
 * line's number. importer() turns those lists into decisions, asks for confirmation and passes
 * them with the lines to executer_import(). The lists belong to the table, so _combos_decision is
 * valid only for the current filling and is rebuilt with it.
 */
#include "app/ui/dialogue_import_echeances.h"

#include "app/calculs.h"
#include "app/config.h"
#include "app/dates.h"
#include "app/ui/dialogue_import_cadre.h"
#include "app/ui/widgets.h"
#include "commun/texte.h"
#include "diagnostic.h"
#include "permissions.h"

#include <QComboBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSet>
#include <QTableWidget>

#include <algorithm>

namespace app::ui::dialogue_import_echeances {

namespace ie = app::import_echeances;
namespace cadre = app::ui::dialogue_import_cadre;

namespace {

// This text is compared with the error stored in each line, so it has to match the wording used by
// the analysis character for character. If the two differ, the final report lists no unknown
// client.
const QString CLIENT_INTROUVABLE = QStringLiteral("Client introuvable dans la base");

// Noms saisis distincts (au texte exact) des lignes au client introuvable,
// rangés par leur forme repliée.
QStringList clients_introuvables(const std::vector<ie::LigneImport> &lignes)
{
    QStringList noms;
    QSet<QString> vus;
    // Comparing the optional error with a text is false when there is no error, so valid lines are
    // passed over without a separate test.
    for (const auto &l : lignes)
        if (l.erreur == CLIENT_INTROUVABLE && !vus.contains(l.client_saisi)) {
            vus.insert(l.client_saisi);
            noms << l.client_saisi;
        }
    // The sort ignores case but the set above does not: "Dupont" and "DUPONT" both stay in the
    // list and end up next to each other, in the order they were first met.
    std::stable_sort(noms.begin(), noms.end(), [](const QString &a, const QString &b) {
        return commun::texte::replier_casse(a) < commun::texte::replier_casse(b);
    });
    return noms;
}

} // namespace

DialogueImportEcheances::DialogueImportEcheances(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Importer les échéances"));
    resize(980, 560);

    chemin = cadre::champ_chemin();
    // No extra button is passed, so the bar holds the path, the template button and the file
    // button, which is created here and must exist before the connections below.
    auto *haut = cadre::barre_du_haut(this, QStringLiteral("echeances"), chemin, bouton_parcourir);
    intro = cadre::introduction(QStringLiteral(
        "Choisissez le fichier .xls des échéances (colonnes Client, DateSaisie, MontantReg, Mode Reglement, Num, "
        "DateEcheance, Payeur). Chaque ligne devient une opération Paiement en attente, rattachée au client par son "
        "nom — importez d'abord vos clients si certains sont encore absents. Rien n'est modifié tant que vous "
        "n'avez pas cliqué sur « Importer »."));
    tableau = cadre::creer_apercu({QStringLiteral("Ligne"), QStringLiteral("Client"), QStringLiteral("Date"),
                                   QStringLiteral("Mode"), QStringLiteral("N°"), QStringLiteral("Échéance"),
                                   QStringLiteral("Montant (") + config::DEVISE + u')', QStringLiteral("Statut"),
                                   QStringLiteral("Action")},
                                  COL_CLIENT);
    // The bottom bar is built while the arguments are evaluated, so bouton_importer is set before
    // its connection below.
    resume = cadre::disposer(this, haut, intro, tableau, cadre::barre_du_bas(this, bouton_importer, bouton_fermer));

    connect(bouton_parcourir, &QPushButton::clicked, this, diagnostic::garde([this] { choisir_fichier(); }));
    connect(bouton_importer, &QPushButton::clicked, this, diagnostic::garde([this] { importer(); }));
}

void DialogueImportEcheances::choisir_fichier()
{
    const QString choisi = cadre::choisir_tableur(this, QStringLiteral("Choisir le fichier des échéances"));
    if (!choisi.isEmpty())
        charger(choisi);
}

void DialogueImportEcheances::charger(const QString &chemin_fichier)
{
    // A local receives the analysis so that a rejected file leaves _lignes in step with the rows
    // and lists still on screen.
    std::vector<ie::LigneImport> lignes;
    try {
        lignes = ie::analyser_import(chemin_fichier);
    } catch (const ie::FichierImportInvalide &e) {
        QMessageBox::warning(this, QStringLiteral("Fichier incompatible"), e.message());
        return;
    }
    _lignes = std::move(lignes);
    chemin->setText(chemin_fichier);
    _remplir_tableau();
}

// Gives the status text and, for a line already present, a list with no parent yet: the caller
// must place it in the table, which then owns it. Every other line gets a null pointer.
std::pair<QString, QComboBox *> DialogueImportEcheances::_statut_et_action(const ie::LigneImport &entree)
{
    // The error comes first: a line in error shows its message and never offers a choice, even if
    // it is also marked as already present.
    if (entree.erreur)
        return {*entree.erreur, nullptr};
    // The suffix applies to both remaining cases, so a line without a number that is already
    // present reads "Déjà présente (numéro provisoire)".
    const QString suffixe = entree.numero.isEmpty() ? QStringLiteral(" (numéro provisoire)") : QString();
    if (!entree.deja_importee)
        return {QStringLiteral("À importer") + suffixe, nullptr};
    auto *choix = new QComboBox;
    choix->addItem(QStringLiteral("Ignorer (déjà présente)"), ie::IGNORER);
    choix->addItem(QStringLiteral("Importer quand même"), ie::IMPORTER_QUAND_MEME);
    // Skipping is the default, so a line already present is imported a second time only if the
    // user changes its list.
    choix->setCurrentIndex(0);
    return {QStringLiteral("Déjà présente") + suffixe, choix};
}

void DialogueImportEcheances::_remplir_tableau()
{
    // The lists of the previous file are removed from the table as rows are dropped or rewritten
    // below. Clearing the map first avoids keeping pointers to them, which decisions() would later
    // read.
    _combos_decision.clear();
    tableau->setRowCount(static_cast<int>(_lignes.size()));
    {
        const auto garde = widgets::remplissage_rapide(tableau);
        for (size_t i = 0; i < _lignes.size(); ++i) {
            const ie::LigneImport &l = _lignes[i];
            const int rang = static_cast<int>(i);
            // Shows the number carried by the line, not the table row. The decisions use the same
            // number as their key.
            cadre::ecrire_cellule(tableau, rang, COL_LIGNE, QString::number(l.ligne));
            // Without a matched client name, the name typed in the file is shown, so the user can
            // see which one to correct.
            cadre::ecrire_cellule(tableau, rang, COL_CLIENT, l.client_nom.isEmpty() ? l.client_saisi : l.client_nom);
            cadre::ecrire_cellule(tableau, rang, COL_DATE, dates::vers_affichage(l.date_operation));
            cadre::ecrire_cellule(tableau, rang, COL_MODE, l.mode);
            // The cell shows numero_genere, whereas the tests for a missing number look at numero,
            // the field that is empty in that case.
            cadre::ecrire_cellule(tableau, rang, COL_NUMERO, l.numero_genere);
            cadre::ecrire_cellule(tableau, rang, COL_ECHEANCE, dates::vers_affichage(l.echeance));
            cadre::ecrire_cellule(tableau, rang, COL_MONTANT, calculs::formater_montant(l.montant, QString()));
            // item() cannot be null here, because the line above has just set the cell.
            tableau->item(rang, COL_MONTANT)->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            const auto [statut, choix] = _statut_et_action(l);
            auto *item = new QTableWidgetItem(statut);
            // The order gives errors priority: a line with both an error and no number takes the
            // "alerte" colour, not "proche". A new line with a number keeps the default colour.
            if (l.erreur)
                item->setForeground(widgets::couleur(QStringLiteral("alerte")));
            else if (l.deja_importee || l.numero.isEmpty())
                item->setForeground(widgets::couleur(QStringLiteral("proche")));
            // A plain setItem() is enough, since no widget is ever placed in this column.
            tableau->setItem(rang, COL_STATUT, item);
            if (choix) {
                cadre::placer_choix(tableau, rang, COL_ACTION, choix);
                _combos_decision[l.ligne] = choix;
            } else {
                // Even an empty text has to be written: it removes the list that an earlier file
                // may have left in this row.
                cadre::ecrire_cellule(tableau, rang, COL_ACTION, QString());
            }
        }
    }
    // Heights are computed once the cells are filled and the filling guard has been released.
    tableau->resizeRowsToContents();

    // Importable means without error, so lines already present are included, even though they are
    // skipped by default.
    const auto importables = std::count_if(_lignes.begin(), _lignes.end(), [](const auto &l) { return !l.erreur; });
    // Lines in error are left out of this count.
    const auto sans_numero =
        std::count_if(_lignes.begin(), _lignes.end(), [](const auto &l) { return !l.erreur && l.numero.isEmpty(); });
    // The size is cast to a signed type to match the count it is reduced by: 10 lines with 8
    // importable give 2 in error.
    resume->setText(QString::number(_lignes.size()) + QStringLiteral(" ligne(s) lue(s) : ") +
                    QString::number(importables) + QStringLiteral(" importable(s), ") +
                    QString::number(static_cast<qsizetype>(_lignes.size()) - importables) +
                    QStringLiteral(" ligne(s) en erreur (voir la colonne Statut), dont ") +
                    QString::number(sans_numero) +
                    QStringLiteral(" sans numéro (un numéro provisoire leur sera donné)."));
    // A file made up only of lines in error leaves the button disabled, and so does an account
    // without the right to modify.
    bouton_importer->setEnabled(importables > 0 && permissions::peut_modifier());
}

void DialogueImportEcheances::importer()
{
    // The lists are read before the confirmation, so the counts in the question and the import
    // itself rest on the same choices.
    const std::map<int, QString> decisions = cadre::decisions(_combos_decision);
    const auto forcees = std::count_if(decisions.begin(), decisions.end(),
                                       [](const auto &d) { return d.second == ie::IMPORTER_QUAND_MEME; });
    // New lines and forced lines are counted apart and do not overlap, since a list exists only
    // for a line already present. With 5 new lines and 3 already present, one of them forced, the
    // question announces 5, then 1.
    const auto nouvelles = std::count_if(_lignes.begin(), _lignes.end(),
                                         [](const auto &l) { return !l.erreur && !l.deja_importee; });
    QString question = QString::number(nouvelles) + QStringLiteral(" nouvelle(s) échéance(s) seront créées.");
    if (forcees > 0)
        question += u'\n' + QString::number(forcees) +
                    QStringLiteral(" échéance(s) déjà présente(s) seront importées quand même.");
    question += QStringLiteral("\n\nContinuer ?");
    if (!widgets::confirmer(this, QStringLiteral("Importer les échéances"), question, false, false,
                            QStringLiteral("Importer"), QStringLiteral("Annuler")))
        return;

    // The whole set of lines is passed, including those in error or to be skipped; the result
    // returns a count for each outcome.
    const ie::Resultat r = ie::executer_import(_lignes, decisions);
    QString rapport = QStringLiteral("%1 échéance(s) créée(s), %2 ignorée(s) (déjà présentes), %3 ligne(s) en erreur.")
                          .arg(r.crees)
                          .arg(r.ignores)
                          .arg(r.erreurs);
    // Taken from the analysed lines, so these are the names that were unknown when the file was
    // loaded.
    const QStringList inconnus = clients_introuvables(_lignes);
    if (!inconnus.isEmpty()) {
        QStringList liste;
        // mid() stops at the end of a shorter list, so no size check is needed. The limit keeps
        // the message box to a readable height.
        for (const QString &nom : inconnus.mid(0, AFFICHES))
            liste << QStringLiteral("• ") + nom;
        rapport += QStringLiteral("\n\n") + QString::number(inconnus.size()) +
                   QStringLiteral(" nom(s) de client introuvable(s) dans la base (orthographe différente, ou client "
                                  "pas encore importé) :\n") +
                   liste.join(u'\n');
        // The total above covers every name; this line accounts for those not listed. With three
        // names more than AFFICHES, it ends with "… et 3 autre(s).".
        if (inconnus.size() > AFFICHES)
            rapport += QStringLiteral("\n… et ") + QString::number(inconnus.size() - AFFICHES) +
                       QStringLiteral(" autre(s).");
    }
    QMessageBox::information(this, QStringLiteral("Import terminé"), rapport);
    // Closing after the report means the same analysis cannot be imported again from this window.
    accept();
}

} // namespace app::ui::dialogue_import_echeances
