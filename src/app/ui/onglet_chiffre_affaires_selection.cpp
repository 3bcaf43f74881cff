// Page « Chiffre d'affaires » : clients cochés, ligne de résumé, récapitulatifs et rapport
#include "app/ui/onglet_chiffre_affaires.h"

#include "app/calculs.h"
#include "app/config.h"
#include "app/depot_clients.h"
#include "app/depot_listes.h"
#include "app/depot_parametres.h"
#include "app/export.h"
#include "app/ui/impression.h"
#include "app/ui/widgets.h"
#include "commun/texte.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHash>
#include <QLabel>
#include <QSignalBlocker>
#include <QTableWidget>

#include <cmath>

namespace app::ui::onglet_chiffre_affaires {

namespace w = app::ui::widgets;
using commun::Enregistrement;
using commun::texte::replier_casse;

namespace {

QString montant(double valeur)
{
    return calculs::formater_montant(valeur, config::DEVISE);
}

qint64 id_de(const Enregistrement &client)
{
    return client.valeur(QStringLiteral("id")).toLongLong();
}

// French keeps the singular for 0 as well as 1: "0 client", "1 client", "2 clients".
QString pluriel(qsizetype n)
{
    return n > 1 ? QStringLiteral("s") : QString();
}

} // namespace

// --- Cases cochées ---

QCheckBox *OngletChiffreAffaires::_case_ligne(int rang) const
{
    // Both a cell without a container and a container without a box give nullptr, so callers test
    // the result before using it.
    QWidget *conteneur = tableau->cellWidget(rang, COL_CASE);
    return conteneur ? conteneur->findChild<QCheckBox *>() : nullptr;
}

// Updates the selection instead of replacing it: only ids with a row are touched, so clients
// hidden by the filters keep their tick. With {3, 8} selected and rows 3 (unticked) and 5
// (ticked), the result is {5, 8}. identifiants must still describe the rows on screen.
void OngletChiffreAffaires::_capturer_selection()
{
    for (int rang = 0; rang < identifiants.size(); ++rang) {
        QCheckBox *coche = _case_ligne(rang);
        if (!coche)
            continue;
        if (coche->isChecked())
            selection_ids.insert(identifiants.at(rang));
        else
            selection_ids.remove(identifiants.at(rang));
    }
}

// Runs when the user changes one box. The state is read back from the box itself, and a row
// without a box counts as unticked.
void OngletChiffreAffaires::_selection_changee(int rang, qint64 client_id)
{
    QCheckBox *coche = _case_ligne(rang);
    if (coche && coche->isChecked())
        selection_ids.insert(client_id);
    else
        selection_ids.remove(client_id);
    _synchroniser_tout();
    _mettre_a_jour_resume();
}

// Applies to the displayed clients only; ticked clients hidden by the filters are left alone.
void OngletChiffreAffaires::_gerer_tout(bool coche)
{
    for (int rang = 0; rang < identifiants.size(); ++rang) {
        QCheckBox *case_ligne = _case_ligne(rang);
        if (!case_ligne)
            continue;
        {
            // Without the blocker each setChecked would run _selection_changee, recounting the
            // whole table once per row. The set is therefore updated by hand below, and the totals
            // once after the loop.
            const QSignalBlocker bloqueur(case_ligne);
            case_ligne->setChecked(coche);
        }
        if (coche)
            selection_ids.insert(identifiants.at(rang));
        else
            selection_ids.remove(identifiants.at(rang));
    }
    _synchroniser_tout();
    _mettre_a_jour_resume();
}

void OngletChiffreAffaires::_synchroniser_tout()
{
    const int total = tableau->rowCount();
    int cochees = 0;
    for (int rang = 0; rang < total; ++rang)
        if (QCheckBox *coche = _case_ligne(rang); coche && coche->isChecked())
            ++cochees;
    const QSignalBlocker bloqueur(tout_selectionner);
    // Three ticked rows out of three tick the box, two out of three do not. The test on total
    // keeps it unticked for an empty table, where 0 == 0 would otherwise tick it.
    tout_selectionner->setChecked(total > 0 && cochees == total);
}

// --- Résumé ---

void OngletChiffreAffaires::_mettre_a_jour_resume()
{
    // Adds up the whole selection, including clients hidden by the filters: _ca is computed for
    // the grouped operations before the search, town, archive and commercial filters apply.
    double total_coche = 0.0;
    for (qint64 id : std::as_const(selection_ids))
        total_coche += _ca_de(id);
    double total_affiche = 0.0;
    for (qint64 id : std::as_const(identifiants))
        total_affiche += _ca_de(id);

    const qsizetype n = selection_ids.size();
    qsizetype montres = 0;
    for (qint64 id : std::as_const(identifiants))
        if (selection_ids.contains(id))
            ++montres;
    // With 5 clients ticked and 3 of them in the table, 2 are reported as hidden, which explains a
    // selected total larger than the visible rows suggest.
    const qsizetype masques = n - montres;

    QString ligne = QString::number(n) + QStringLiteral(" client") + pluriel(n) + QStringLiteral(" sélectionné")
                    + pluriel(n);
    if (masques != 0)
        ligne += QStringLiteral(" (dont ") + QString::number(masques) + QStringLiteral(" masqué") + pluriel(masques)
                 + QStringLiteral(" par les filtres, inclus dans le total)");
    ligne += QStringLiteral("   ·   ") + QString::number(identifiants.size()) + QStringLiteral(" client(s) affiché(s)");
    resume->setText(ligne);

    ca_selectionne->setText(montant(total_coche));
    // The absolute value keeps the block visible for a negative total: -50.0 shows it, 0.003 hides
    // it. Ticked clients whose amounts cancel out hide it too, but the count remains in resume.
    bloc_selection->setVisible(std::abs(total_coche) > 0.004);
    filtres_resume->setText(_description_filtres());
    ca_affiche->setText(montant(total_affiche));

    // The "no activity" choice has its own marker value, tested before the general case so that
    // the marker itself does not end up in the title.
    const QString activite = w::activite_choisie(filtre_activite);
    if (activite.isEmpty())
        titre_ca_affiche->setText(QStringLiteral("CA des clients affichés :"));
    else if (activite == config::FILTRE_SANS_ACTIVITE)
        titre_ca_affiche->setText(QStringLiteral("CA non classé des clients affichés :"));
    else
        titre_ca_affiche->setText(QStringLiteral("CA ") + activite + QStringLiteral(" des clients affichés :"));

    QStringList par_activite;
    for (const auto &[nom, ca] : std::as_const(_recap_activites))
        par_activite << nom + QStringLiteral(" ") + montant(ca);
    // An empty recap clears the label, so that no text remains from the previous fill.
    recap_activites->setText(par_activite.isEmpty()
                                 ? QString()
                                 : QStringLiteral("CA par activité (mêmes filtres, hors filtre activité) :   ")
                                       + par_activite.join(QStringLiteral("   ·   ")));

    QStringList par_commercial;
    for (const LigneRecapCommercial &l : std::as_const(_recap))
        par_commercial << l.nom + QStringLiteral(" ") + montant(l.ca) + QStringLiteral(" (")
                              + QString::number(l.nb_clients) + QStringLiteral(")");
    recap_commerciaux->setText(par_commercial.isEmpty()
                                   ? QString()
                                   : QStringLiteral("CA par commercial (mêmes filtres, hors filtre commercial) :   ")
                                         + par_commercial.join(QStringLiteral("   ·   ")));
}

// --- Récapitulatifs ---

RecapActivites OngletChiffreAffaires::_calculer_recap_activites(
    const QList<Enregistrement> &clients, const std::map<qint64, QList<Enregistrement>> &groupes,
    const QString &date_debut, const QString &date_fin)
{
    const QStringList noms = depot::activites();
    commun::TableOrdonnee<double> totaux;
    // Each known activity starts at zero, so it is listed even when it brought in nothing.
    for (const QString &nom : noms)
        totaux.definir(nom, 0.0);
    double non_classe = 0.0;
    bool a_du_non_classe = false;

    for (const Enregistrement &client : clients) {
        // A client without operations has no entry in groupes and is treated as having an empty
        // list.
        const auto trouve = groupes.find(id_de(client));
        const QList<Enregistrement> operations = trouve == groupes.end() ? QList<Enregistrement>() : trouve->second;
        for (const auto &[activite, ca] : calculs::ca_par_activite(operations, date_debut, date_fin, noms)) {
            // An empty activity name carries the unclassified share, kept apart so that it can be
            // added after the named ones.
            if (activite.isEmpty())
                non_classe += ca;
            else
                totaux.definir(activite, totaux.valeur(activite, 0.0) + ca);
        }
        // One unclassified operation among all the clients is enough, so the scan stops once it is
        // found; the amounts of this client have already been added above. Dates are not tested,
        // which is why _rafraichir_tableau keeps one such operation outside the period.
        if (a_du_non_classe)
            continue;
        for (const Enregistrement &op : operations) {
            if (calculs::texte(op.valeur(config::CHAMP_ACTIVITE)).isEmpty()
                && config::TYPES_CA.contains(op.valeur(config::CHAMP_TYPE_OPERATION).toString())) {
                a_du_non_classe = true;
                break;
            }
        }
    }

    RecapActivites resultat;
    for (const auto &[nom, ca] : totaux)
        resultat.append({nom, ca});
    // The line appears even at zero when such an operation exists. The second test covers an
    // unclassified amount for which the scan found no matching operation.
    if (a_du_non_classe || std::abs(non_classe) > 0.004)
        resultat.append({QStringLiteral("Non classé"), non_classe});
    return resultat;
}

// Reads the amounts from _ca, so it must run after _ca has been refilled for the current filters.
RecapCommerciaux OngletChiffreAffaires::_calculer_recap(const QList<Enregistrement> &clients) const
{
    const QStringList noms = depot::commerciaux();
    RecapCommerciaux recap;
    QHash<QString, qsizetype> rang_par_cle;
    for (const QString &nom : noms) {
        // Keyed by the case-folded name, so "Nord" and "NORD" lead to the same line. Positions are
        // stored rather than pointers because recap is still growing.
        rang_par_cle.insert(replier_casse(nom), recap.size());
        recap.append({nom, 0.0, 0});
    }
    LigneRecapCommercial sans{QStringLiteral("Sans commercial"), 0.0, 0};

    for (const Enregistrement &client : clients) {
        const QString cle = replier_casse(calculs::texte(client.valeur(QStringLiteral("commercial"))));
        // A client whose commercial is blank or missing from the list goes to "Sans commercial",
        // so each client is counted exactly once.
        const auto trouve = cle.isEmpty() ? rang_par_cle.cend() : rang_par_cle.constFind(cle);
        // A reference, so the additions below change the line itself. It stays valid because recap
        // does not grow during this loop.
        LigneRecapCommercial &ligne = trouve == rang_par_cle.cend() ? sans : recap[*trouve];
        ligne.ca += _ca_de(id_de(client));
        ligne.nb_clients += 1;
    }
    // Appended after the loop because append copies: later additions to sans would not reach the
    // copy. The test is on the number of clients, so the line shows even if their CA is zero.
    if (sans.nb_clients != 0)
        recap.append(sans);
    return recap;
}

// --- Rapport imprimable ---

QString OngletChiffreAffaires::_html_rapport() const
{
    using commun::texte::echapper_html;
    // The report relies on the state of the last fill for order, amounts and recaps, and reads the
    // names, towns and commercials again from the depot.
    const auto [debut, fin] = _dates_selectionnees();

    QList<QList<commun::Valeur>> lignes;
    double total = 0.0;
    for (qint64 client_id : identifiants) {
        // Added before the lookup, so the total and the client count in the subtitle still agree
        // with the screen when a client has since been deleted.
        total += _ca_de(client_id);
        // Un client supprimé depuis le dernier remplissage n'a plus de ligne à imprimer
        const std::optional<Enregistrement> client = depot::obtenir_client(client_id);
        if (!client)
            continue;
        QString nom = client->valeur(QStringLiteral("nom")).toString();
        if (client->valeur(QStringLiteral("actif")).toLongLong() == 0)
            nom += QStringLiteral("  (archivé)");
        lignes.append({nom, client->valeur(QStringLiteral("ville")).toString(),
                       client->valeur(QStringLiteral("commercial")).toString(), montant(_ca_de(client_id))});
    }

    QString sous_titre = QString::number(identifiants.size()) + QStringLiteral(" client(s)");
    // An open side prints as "…"; with both sides open no period is mentioned.
    if (!debut.isEmpty() || !fin.isEmpty())
        sous_titre += QStringLiteral(" — Du ") + (debut.isEmpty() ? QStringLiteral("…") : debut)
                      + QStringLiteral(" au ") + (fin.isEmpty() ? QStringLiteral("…") : fin);
    if (!w::activite_choisie(filtre_activite).isEmpty())
        sous_titre += QStringLiteral(" — Activité : ") + filtre_activite->currentText();
    if (!w::commercial_choisi(filtre_commercial).isEmpty())
        sous_titre += QStringLiteral(" — Commercial : ") + filtre_commercial->currentText();

    // The note is HTML, as its <br> shows, so each name and amount is escaped before being joined;
    // a name containing "&" or "<" would otherwise alter the markup.
    QString note = QStringLiteral("Total : ") + echapper_html(montant(total));
    if (!_recap.isEmpty()) {
        QStringList morceaux;
        for (const LigneRecapCommercial &l : _recap)
            morceaux << echapper_html(l.nom) + QStringLiteral(" ") + echapper_html(montant(l.ca));
        note += QStringLiteral("<br>Par commercial : ") + morceaux.join(QStringLiteral(" · "));
    }
    if (!_recap_activites.isEmpty()) {
        QStringList morceaux;
        for (const auto &[nom, ca] : _recap_activites)
            morceaux << echapper_html(nom) + QStringLiteral(" ") + echapper_html(montant(ca));
        note += QStringLiteral("<br>Par activité : ") + morceaux.join(QStringLiteral(" · "));
    }

    const QString montant_entete = QStringLiteral("CA (") + config::DEVISE + QStringLiteral(")");
    // Headers, row cells and the alignment list share the same column order, so a new column has
    // to be added to all three.
    return export_::html_tableau(QStringLiteral("Chiffre d'affaires"),
                                 {QStringLiteral("Client"), QStringLiteral("Ville"), QStringLiteral("Commercial"),
                                  montant_entete},
                                 lignes, sous_titre, depot::parametre(QStringLiteral("entreprise")), note,
                                 QStringList{QString(), QString(), QString(), QStringLiteral("droite")});
}

void OngletChiffreAffaires::imprimer()
{
    // Prints the last fill without refreshing first. The report covers the displayed clients,
    // whether ticked or not.
    impression::apercu(this, _html_rapport(), QStringLiteral("Chiffre d'affaires"));
}

} // namespace app::ui::onglet_chiffre_affaires
