// Fiche client : filtre de période, chargement et rafraîchissement de la page,
// total des chèques et effets impayés avec ses liens.
#include "app/ui/onglet_fiche_client.h"

#include "app/annee.h"
#include "app/calculs.h"
#include "app/dates.h"
#include "app/depot_clients.h"
#include "app/depot_impayes.h"
#include "app/depot_operations.h"
#include "app/ui/widgets.h"

#include <QCheckBox>
#include <QLabel>
#include <QMessageBox>
#include <QPalette>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTableWidget>

namespace app::ui::onglet_fiche_client {

namespace {

using commun::Enregistrement;

const QString CHAMP_ID = QStringLiteral("id");

// Amounts on this page go through here, so they share the same format and the currency from
// config::DEVISE.
QString montant(double valeur)
{
    return calculs::formater_montant(valeur, config::DEVISE);
}

// Coordonnées non vides du client, jointes par « · »
QString coordonnees_client(const Enregistrement &client)
{
    QStringList parties;
    // The order of this array is the display order. An empty field is skipped before the join, so
    // no separator is left dangling: with a town and an address but no phone, the result is "town
    // · address".
    for (const char *champ : {"ville", "telephone", "adresse"})
        if (const QString valeur = calculs::texte(client[QString::fromLatin1(champ)]); !valeur.isEmpty())
            parties << valeur;
    if (const QString commercial = calculs::texte(client[QStringLiteral("commercial")]); !commercial.isEmpty())
        parties << QStringLiteral("Commercial : ") + commercial;
    return parties.join(QStringLiteral(" · "));
}

} // namespace

// --- Filtre de période ---

std::pair<QString, QString> OngletFicheClient::_dates_filtre() const
{
    // An unticked box does not mean an open period: the bounds then come from annee::bornes().
    // Either bound may be an empty string, which callers test with isEmpty() and treat as no limit
    // on that side.
    if (!filtre_periode->isChecked()) {
        const annee::Bornes bornes = annee::bornes();
        return {bornes.debut, bornes.fin};
    }
    return {date_debut->valeur_iso(), date_fin->valeur_iso()};
}

// The date fields are enabled only while the box is ticked. Their state is updated even when
// _actualisation is set; only the refresh is held back.
void OngletFicheClient::_periode_changee()
{
    const bool actif = filtre_periode->isChecked();
    date_debut->setEnabled(actif);
    date_fin->setEnabled(actif);
    // La case cochée ou décochée par le programme ne rafraîchit pas : son appelant le fait
    if (!_actualisation)
        rafraichir();
}

// Skips the refresh while _actualisation is set, so a method that writes both dates in a row does
// not reload the page between the two with a half-changed period.
void OngletFicheClient::_dates_modifiees()
{
    if (!_actualisation)
        rafraichir();
}

// Sets the box and both dates as one change, followed by a single refresh. The inner block
// matters: its scope guard lowers _actualisation before rafraichir() runs, and does so even if a
// call in the block throws.
void OngletFicheClient::_fixer_periode(const QDate &debut, const QDate &fin)
{
    {
        _actualisation = true;
        const auto fin_actualisation = qScopeGuard([this] { _actualisation = false; });
        filtre_periode->setChecked(true);
        // Enabled by hand because setChecked(true) emits no change signal when the box is already
        // ticked, so _periode_changee cannot be relied on here.
        date_debut->setEnabled(true);
        date_fin->setEnabled(true);
        // The fields take ISO text, the same form that _dates_filtre reads back through
        // valeur_iso().
        date_debut->definir_iso(debut.toString(QStringLiteral("yyyy-MM-dd")));
        date_fin->definir_iso(fin.toString(QStringLiteral("yyyy-MM-dd")));
    }
    rafraichir();
}

void OngletFicheClient::_periode_mois()
{
    // The day is read once, so year and month come from the same date even if midnight passes
    // during the call.
    const QDate jour = _aujourdhui();
    const QDate premier(jour.year(), jour.month(), 1);
    // The last day comes from the month itself, leap years included: for any day in February 2024
    // the period is 2024-02-01 to 2024-02-29.
    _fixer_periode(premier, QDate(jour.year(), jour.month(), premier.daysInMonth()));
}

void OngletFicheClient::_periode_annee()
{
    const int annee = _aujourdhui().year();
    _fixer_periode(QDate(annee, 1, 1), QDate(annee, 12, 31));
}

// Returns to the unticked state with blank dates and does not refresh. The guard lasts until the
// end of the method, so the caller must redraw the page: charger_client refreshes it and
// reinitialiser blanks it.
void OngletFicheClient::_reinitialiser_periode()
{
    _actualisation = true;
    const auto fin_actualisation = qScopeGuard([this] { _actualisation = false; });
    filtre_periode->setChecked(false);
    date_debut->effacer();
    date_fin->effacer();
    date_debut->setEnabled(false);
    date_fin->setEnabled(false);
}

// --- Chargement et rafraîchissement ---

void OngletFicheClient::charger_client(qint64 id)
{
    // An empty client_id also differs from any id, so the first load resets the period too.
    // Reloading the client already shown keeps the user's period. The reset comes before client_id
    // changes, but it triggers no refresh for the previous client.
    if (client_id != id)
        _reinitialiser_periode();
    client_id = id;
    rafraichir();
}

// Puts the page in its "no client" state. client_id is emptied first, so a later rafraichir()
// stops after setting the headers instead of reading a client again.
void OngletFicheClient::reinitialiser()
{
    client_id.reset();
    _reinitialiser_periode();
    nom->setText(QStringLiteral("Aucun client sélectionné"));
    coordonnees->clear();
    report->clear();
    avertissement->clear();
    _titre_en_evidence.clear();
    tableau->setRowCount(0);
    const QString zero = montant(0.0);
    solde->setText(zero);
    instance->setText(zero);
    impaye->setText(zero);
    // The styles are reset along with the texts; otherwise the zero amounts would keep the look
    // chosen for the previous client's balance.
    solde->setStyleSheet(widgets::style_solde(0.0));
    impaye->setStyleSheet(widgets::style_solde(0.0));
    legende->clear();
    detail_impaye->clear();
    bouton_regle->setEnabled(false);
}

// Reads the client and its operations itself, for callers such as the statement that have not
// loaded them. With no client selected it passes on an empty client and an empty list.
std::tuple<calculs::FicheClient, QString, QString> OngletFicheClient::_fiche()
{
    return _fiche(client_id ? depot::obtenir_client(*client_id) : std::nullopt,
                  client_id ? depot::lister_operations(*client_id) : QList<Enregistrement>());
}

// Works on records already loaded, so rafraichir() does not read them twice. A missing client
// counts as starting balances of 0. The two bounds are returned with the sheet so that the caller
// labels it with the very period used to compute it.
std::tuple<calculs::FicheClient, QString, QString> OngletFicheClient::_fiche(const std::optional<Enregistrement> &client,
                                                                             const QList<Enregistrement> &operations)
{
    const auto [debut, fin] = _dates_filtre();
    const double solde_initial = client ? calculs::nombre((*client)[QStringLiteral("solde_initial")]) : 0.0;
    const double instance_initiale = client ? calculs::nombre((*client)[QStringLiteral("instance_initiale")]) : 0.0;
    return {calculs::preparer_fiche(operations, debut, fin, solde_initial, instance_initiale), debut, fin};
}

// Reloads the client and its operations, then redraws the whole page: identity, balances, unpaid
// total, carried-forward line, warning and table. Selection and scroll position survive when the
// client is unchanged.
void OngletFicheClient::rafraichir()
{
    tableau->setHorizontalHeaderLabels(_entetes_colonnes());
    if (!client_id)
        return;
    const std::optional<Enregistrement> client = depot::obtenir_client(*client_id);
    // The client may no longer exist in storage. reinitialiser() then clears client_id as well, so
    // the page does not keep looking for it.
    if (!client) {
        reinitialiser();
        return;
    }
    // Un seul passage sur l'historique pour la fiche, les impayés et le tableau.
    const QList<Enregistrement> operations = depot::lister_operations(*client_id);
    const auto [fiche, debut, fin] = _fiche(client, operations);
    const calculs::PaireSoldes &cloture = fiche.cloture;

    QString texte_nom = commun::texte_valeur((*client)[QStringLiteral("nom")]);
    if (commun::est_faux((*client)[QStringLiteral("actif")]))
        texte_nom += QStringLiteral("  (archivé)");
    nom->setText(texte_nom);
    coordonnees->setText(coordonnees_client(*client));
    coordonnees->setToolTip(commun::texte_valeur((*client)[QStringLiteral("notes")]));

    // Tells the reader at which date the balances stand. It stays empty without an end bound,
    // names the end of the period when the box is ticked, and otherwise gives the date that
    // annee::bornes() supplied.
    QString suffixe;
    if (!fin.isEmpty())
        suffixe = filtre_periode->isChecked() ? QStringLiteral(" (fin de période)")
                                              : QStringLiteral(" au ") + dates::vers_affichage(fin);
    titre_solde->setText(QStringLiteral("Solde client") + suffixe);
    titre_instance->setText(QStringLiteral("Instance") + suffixe);
    // The headline figures are the closing balances of the sheet, so they follow the end bound and
    // not today's date.
    solde->setText(montant(cloture.solde_client));
    solde->setStyleSheet(widgets::style_solde(cloture.solde_client));
    instance->setText(montant(cloture.instance));
    legende->setText(widgets::legende_solde(cloture.solde_client));
    _afficher_total_impaye(fin, suffixe, operations);

    const double solde_initial = calculs::nombre((*client)[QStringLiteral("solde_initial")]);
    const double instance_initiale = calculs::nombre((*client)[QStringLiteral("instance_initiale")]);
    // One non-zero starting balance is enough: 0 and 150 give true. The result also goes to
    // _remplir_tableau.
    const bool a_un_depart = solde_initial != 0.0 || instance_initiale != 0.0;
    // A start bound takes priority: the line then shows the opening balances computed for that
    // date. Without one, it shows the client's raw starting balances, or nothing when both are
    // zero.
    if (!debut.isEmpty())
        report->setText(QStringLiteral("Report au ") + dates::vers_affichage(debut) + QStringLiteral(" : solde ")
                        + montant(fiche.ouverture.solde_client) + QStringLiteral(", instance ")
                        + montant(fiche.ouverture.instance));
    else if (a_un_depart)
        report->setText(QStringLiteral("Solde de départ : solde ") + montant(solde_initial)
                        + QStringLiteral(", instance ") + montant(instance_initiale));
    else
        report->clear();

    if (fiche.sans_date_masquees != 0) {
        avertissement->setStyleSheet(QStringLiteral("color: ") + widgets::couleur(QStringLiteral("proche")).name()
                                     + u';');
        avertissement->setText(QStringLiteral("⚠ ") + QString::number(fiche.sans_date_masquees)
                               + QStringLiteral(" opération(s) sans date masquée(s) par le filtre"));
    } else {
        avertissement->clear();
    }

    // _client_affiche still holds the client drawn by the previous refresh, as it is only updated
    // near the end of this method. For another client, the old selection and scroll position mean
    // nothing and are dropped.
    const bool meme_client = _client_affiche == client_id;
    // Must be read before the table is refilled. The operation id is kept rather than the row
    // number, since a new period or a new entry can move the row.
    const std::optional<qint64> choisie =
        meme_client && !tableau->selectedItems().isEmpty() ? _id_operation_selectionnee() : std::nullopt;
    const int defilement = meme_client ? tableau->verticalScrollBar()->value() : 0;
    {
        // The table's own signals are silenced while it is refilled and reselected. The selection
        // handler is called once at the end instead, when the rows are final.
        const QSignalBlocker bloqueur(tableau);
        _remplir_tableau(fiche, operations, debut, a_un_depart);
        tableau->clearSelection();
        tableau->setCurrentCell(-1, -1);
        if (choisie)
            for (int rang = 0; rang < tableau->rowCount(); ++rang) {
                const QTableWidgetItem *item = tableau->item(rang, 0);
                const QVariant id = item ? item->data(Qt::UserRole) : QVariant();
                // isValid() is needed because an invalid QVariant converts to 0, which would pass
                // for a real id. If the operation is not in the refilled table, no row is
                // selected.
                if (id.isValid() && id.toLongLong() == *choisie) {
                    tableau->setCurrentCell(rang, 0,
                                            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
                    break;
                }
            }
    }
    // Étendue de la barre de défilement à jour avant d'y remettre la position
    tableau->doItemsLayout();
    // The scroll bar clamps the value to its range, so a table that became shorter simply stops at
    // its end.
    tableau->verticalScrollBar()->setValue(defilement);
    _client_affiche = client_id;
    _selection_changee();
}

// --- Impayés ---

std::pair<double, int> OngletFicheClient::total_impaye(const QString &fin)
{
    if (!client_id)
        return {0.0, 0};
    return total_impaye(fin, depot::lister_operations(*client_id));
}

// Only the end bound applies: an item left unpaid from before the start of the period still
// counts. The operations are filtered before the states are computed, so the states ignore
// operations dated after fin.
std::pair<double, int> OngletFicheClient::total_impaye(const QString &fin, const QList<Enregistrement> &operations)
{
    QList<Enregistrement> retenues;
    for (const Enregistrement &op : operations)
        if (fin.isEmpty() || commun::texte_valeur(op[config::CHAMP_DATE]).left(10) <= fin)
            retenues << op;
    double total = 0.0;
    int nombre = 0;
    for (const calculs::EtatInstrument &etat : calculs::etat_instruments(retenues))
        if (etat.etat == config::ETAT_IMPAYE) {
            // Adds what is still owed, not the face value: an item of 1000 with 400 remaining adds
            // 400 to the total and 1 to the count.
            total += etat.reste;
            ++nombre;
        }
    return {total, nombre};
}

void OngletFicheClient::_afficher_total_impaye(const QString &fin, const QString &suffixe,
                                               const QList<Enregistrement> &operations)
{
    const auto [total, nombre] = total_impaye(fin, operations);
    titre_impaye->setText(QStringLiteral("Total impayé") + suffixe);
    impaye->setText(montant(total));
    impaye->setStyleSheet(widgets::style_solde(total));

    // The colour is written into the link itself, because rich text would otherwise draw it in the
    // palette's link colour.
    const QString style_lien = QStringLiteral("color:") + palette().color(QPalette::WindowText).name()
                               + QStringLiteral("; text-decoration: underline;");
    QString detail = nombre > 0 ? QStringLiteral("<a href='impayes' style='") + style_lien + QStringLiteral("'>")
                                      + QString::number(nombre) + QStringLiteral(" chèque(s) / effet(s) impayé(s)</a>")
                                : QStringLiteral("aucun impayé");
    // This count takes no end bound, so it covers the client as a whole even when the unpaid total
    // above it stops at fin.
    const int a_completer = client_id ? int(depot::impayes_a_completer(*client_id).size()) : 0;
    if (a_completer > 0)
        detail += QStringLiteral("<br><a href='a_completer' style='color:#c0392b; text-decoration: underline;'>⚠ ")
                  + QString::number(a_completer) + QStringLiteral(" réglé(s) sans paiement enregistré</a>");
    detail_impaye->setText(detail);
    detail_impaye->setToolTip(nombre > 0 || a_completer > 0 ? QStringLiteral("Cliquer pour voir lesquels dans le tableau")
                                                            : QString());
}

// Finds the wanted operations, highlights their rows, then lists them in a message with the menu
// action to use. Any word other than "a_completer" leads to the unpaid items.
void OngletFicheClient::montrer_impayes(const QString &quoi)
{
    if (!client_id)
        return;
    const bool a_completer = quoi == QStringLiteral("a_completer");
    QList<qint64> voulus;
    QString action;
    if (a_completer) {
        for (const Enregistrement &ligne : depot::impayes_a_completer(*client_id))
            voulus << ligne[CHAMP_ID].toLongLong();
        action = QStringLiteral("« Effet impayé ▾ » (ou « Chèque impayé ▾ ») › « Ajouter le paiement manquant… »");
    } else {
        // Reads the operations without an end bound, so it can find more items than the total
        // displayed for a period. An entry without operation_id has no row to point to and is left
        // out.
        for (const calculs::EtatInstrument &etat : calculs::etat_instruments(depot::lister_operations(*client_id)))
            if (etat.etat == config::ETAT_IMPAYE && etat.operation_id)
                voulus << *etat.operation_id;
        action = QStringLiteral("« Effet impayé ▾ » (ou « Chèque impayé ▾ ») › « Marquer réglé » ou « Représenter »");
    }
    if (voulus.isEmpty())
        return;

    const QSet<qint64> ensemble(voulus.begin(), voulus.end());
    // A function rather than a stored list, because unticking the filter refills the table and
    // makes earlier row numbers stale.
    const auto rangs = [this, &ensemble] {
        QList<int> trouves;
        for (int rang = 0; rang < tableau->rowCount(); ++rang) {
            const QTableWidgetItem *item = tableau->item(rang, 0);
            const QVariant id = item ? item->data(Qt::UserRole) : QVariant();
            if (id.isValid() && ensemble.contains(id.toLongLong()))
                trouves << rang;
        }
        return trouves;
    };
    // Fewer matching rows than wanted ids means the period hides some. The filter is left alone
    // when every wanted row is already visible.
    if (rangs().size() < voulus.size() && filtre_periode->isChecked()) {
        // Toute l'histoire dans le tableau : la case décochée rafraîchit la page (_periode_changee)
        filtre_periode->setChecked(false);
    }
    widgets::mettre_en_evidence_lignes(tableau, rangs());
    _selection_changee();

    QStringList lignes;
    for (qint64 id : voulus) {
        const std::optional<Enregistrement> op = depot::obtenir_operation(id);
        if (!op)
            continue;
        // The date of the unpaid return is preferred; the operation's own date stands in when that
        // one is blank.
        commun::Valeur date = (*op)[config::CHAMP_DATE_IMPAYE];
        if (calculs::texte(date).isEmpty())
            date = (*op)[config::CHAMP_DATE];
        const depot::ResteImpaye reste = depot::reste_impaye(id);
        QString ligne = QStringLiteral("• ") + commun::texte_valeur((*op)[config::CHAMP_MODE_PAIEMENT])
                        + QStringLiteral(" n° ") + commun::texte_valeur((*op)[config::CHAMP_NUMERO_CHEQUE])
                        + QStringLiteral(" — ") + montant(calculs::nombre((*op)[config::CHAMP_MONTANT_PAYE]));
        // The remainder is shown only after a part payment; with nothing paid it would add nothing
        // to the amount already printed.
        if (reste.paye != 0.0)
            ligne += QStringLiteral(" (reste ") + montant(reste.reste) + u')';
        if (!calculs::texte(date).isEmpty())
            ligne += QStringLiteral(" — impayé du ") + dates::vers_affichage(date);
        lignes << ligne;
    }
    QMessageBox boite(QMessageBox::Information,
                      a_completer ? QStringLiteral("Réglés sans paiement enregistré")
                                  : QStringLiteral("Impayés de ce client"),
                      lignes.join(u'\n')
                          + QStringLiteral("\n\nCes lignes sont surlignées dans le tableau. Pour chacune : cliquez sur "
                                           "la ligne, puis ")
                          + action + u'.',
                      QMessageBox::Ok, this);
    // Qt's default mode guesses the format, so a record containing something like a tag could be
    // rendered as rich text and lose its line breaks.
    boite.setTextFormat(Qt::PlainText);
    boite.exec();
    impaye->setToolTip(QStringLiteral(
        "Chèques et effets revenus impayés et pas encore réglés (comme dans l'échéancier, état « Impayé »)"));
}

} // namespace app::ui::onglet_fiche_client
