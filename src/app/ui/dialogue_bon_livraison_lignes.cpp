// Éditeur de BL : suivi des lignes, lignes de bon, totaux et stock.
#include "app/ui/dialogue_bon_livraison.h"

#include "app/calculs.h"
#include "app/config.h"
#include "app/depot_clients.h"
#include "app/depot_listes.h"
#include "app/depot_parametres.h"
#include "app/export.h"
#include "app/tarifs.h"
#include "app/ui/widgets.h"

#include <QComboBox>
#include <QLabel>
#include <QTableWidget>

#include <cmath>

namespace app::ui::dialogue_bon_livraison {

namespace {

// En dessous de cet écart, le prix affiché est encore celui proposé.
constexpr double ECART_PRIX_PROPOSE = 0.005;

// These texts are compared with the "statut" values returned by liaison_stock::analyser_bon(), so
// they must match them to the letter. enregistrer() tests the same shortage status.
const QString STATUT_OK = QStringLiteral("ok");
const QString STATUT_MANQUE = QStringLiteral("stock_insuffisant");
const QString STATUT_ARTICLE_INCONNU = QStringLiteral("article_inconnu");
const QString STATUT_EMPLACEMENT_INCONNU = QStringLiteral("emplacement_inconnu");
// Unit names as the stock side spells them, accent included. They are used for comparison only;
// what the user sees is a suffix or the short form from _unite().
const QString UNITE_METRE_STOCK = QStringLiteral("Mètre");
const QString UNITE_QUANTITE_STOCK = QStringLiteral("Quantité");
const QString SEPARATEUR = QStringLiteral("     ");

// Selects an entry only on a full, case-sensitive match. An empty or unlisted text leaves the
// current choice as it is.
void choisir_texte_exact(QComboBox *combo, const QString &texte)
{
    if (texte.isEmpty())
        return;
    const int indice = combo->findText(texte, Qt::MatchFixedString | Qt::MatchCaseSensitive);
    if (indice >= 0)
        combo->setCurrentIndex(indice);
}

} // namespace

namespace interne {

// Only the exact metre name gives "m". Any other value, including an empty one for an unknown
// article, gives "unité(s)".
QString _unite(const QString &unite)
{
    return unite == UNITE_METRE_STOCK ? QStringLiteral("m") : QStringLiteral("unité(s)");
}

} // namespace interne

// --- Suivi des lignes ---

void DialogueBonLivraison::_article_change(LigneEditeur &ligne, const QString &texte)
{
    // The activity is filled in only while it is blank, so one already chosen survives a change of
    // article.
    if (ligne.activite->currentText().isEmpty())
        choisir_texte_exact(ligne.activite, depot::activite_pour_article(texte));
    // Price and unit are settled before the totals are computed. The explicit _recalculer() is
    // needed because the price step may leave the field untouched and so trigger nothing.
    _suggerer_prix_ligne(ligne);
    _maj_unite_ligne(ligne);
    _recalculer();
}

// Adapts the quantity suffix and the label of the per-unit discount to the article's stock unit.
// An article without a known unit matches neither comparison, which clears the suffix and restores
// the general label.
void DialogueBonLivraison::_maj_unite_ligne(LigneEditeur &ligne)
{
    const std::optional<QString> unite = liaison_stock::unite_article(ligne.article->currentText());
    if (unite == UNITE_METRE_STOCK)
        ligne.metrage->setSuffix(QStringLiteral(" m"));
    else if (unite == UNITE_QUANTITE_STOCK)
        ligne.metrage->setSuffix(QStringLiteral(" u."));
    else
        ligne.metrage->setSuffix(QString());

    // The entry is found by its data code and only its visible text changes, so _donnees_lignes()
    // keeps reading the same code whatever the label says. If the list has no such entry, the
    // suffix set above is all there is to do.
    const int indice = ligne.type_remise->findData(config::REMISE_PRIX_M);
    if (indice < 0)
        return;
    QString libelle = depot::libelle_type_remise(config::REMISE_PRIX_M);
    if (unite == UNITE_QUANTITE_STOCK)
        libelle = QStringLiteral("Prix/u.");
    else if (unite == UNITE_METRE_STOCK)
        libelle = QStringLiteral("Prix/m");
    ligne.type_remise->setItemText(indice, libelle);
}

// Gives the client to use for prices at this moment, which may be none while the name is still
// incomplete.
std::optional<qint64> DialogueBonLivraison::_client_actuel() const
{
    return champ_client ? _resoudre_client() : _client_id;
}

// Turns the typed text into a client id. No value means that the text is blank, matches no client
// by name or matches an inactive one; enregistrer() then refuses to save.
std::optional<qint64> DialogueBonLivraison::_resoudre_client() const
{
    if (!champ_client)
        return _client_id;
    const QString texte = champ_client->currentText().trimmed();
    if (texte.isEmpty())
        return std::nullopt;
    const QVariant donnee = champ_client->currentData();
    // In an editable combo the selected entry can lag behind the typed text, so its id is trusted
    // only if that client's stored name equals the text. Otherwise the search by name below
    // decides.
    if (donnee.isValid() && !donnee.isNull()) {
        const auto client = depot::obtenir_client(donnee.toLongLong());
        if (client && client->valeur(QStringLiteral("nom")).toString() == texte)
            return donnee.toLongLong();
    }
    const auto trouve = depot::client_par_nom(texte);
    // A client found by name must also be active.
    if (!trouve || !trouve->valeur(QStringLiteral("actif")).toBool())
        return std::nullopt;
    return trouve->valeur(QStringLiteral("id")).toLongLong();
}

// Proposes the client's price for the article without overwriting a price the user entered.
// prix_auto remembers the last proposal, which is how the two are told apart.
void DialogueBonLivraison::_suggerer_prix_ligne(LigneEditeur &ligne)
{
    // A line already stored keeps its recorded price, even if the client or the article changes.
    if (ligne.operation_id)
        return;
    const double courant = ligne.prix->value();
    const std::optional<double> autom = ligne.prix_auto;
    // A non-zero price counts as typed if nothing was proposed or if it departs from the proposal.
    // With 12.50 proposed, a field at 12.50 may be replaced, while 12.60 differs by 0.10 and is
    // kept. A field at 0 is open to a proposal.
    if (courant != 0.0 && (!autom || std::abs(courant - *autom) >= ECART_PRIX_PROPOSE))
        return;

    const QString article = ligne.article->currentText().trimmed();
    const std::optional<double> prix =
        article.isEmpty() ? std::nullopt : tarifs::prix_pour_client(_client_actuel(), article).prix;
    if (!prix) {
        // With no price found, an earlier proposal is withdrawn so that it does not stay on the
        // wrong article or client. Without an earlier proposal the field is already 0 at this
        // point.
        if (autom) {
            ligne.prix_auto.reset();
            ligne.prix->setValue(0.0);
        }
        return;
    }
    // La mémoire d'abord : l'écriture du champ relance le calcul.
    ligne.prix_auto = *prix == 0.0 ? std::nullopt : prix;
    // A proposal of 0 is remembered as no proposal at all, which loses nothing because a field at
    // 0 accepts the next one anyway.
    ligne.prix->setValue(*prix);
}

void DialogueBonLivraison::_client_change()
{
    // Iterates over a copy of the list, which also holds a share of each line, because writing a
    // price sets off handlers while the loop is running.
    const auto lignes = _lignes;
    for (const auto &ligne : lignes)
        _suggerer_prix_ligne(*ligne);
    _recalculer();
}

void DialogueBonLivraison::_supprimer_ligne(LigneEditeur &ligne)
{
    // The last line is emptied instead of removed, so the editor still has a row to type in.
    if (_lignes.size() <= 1) {
        ligne.article->setCurrentText(QString());
        ligne.activite->setCurrentText(QString());
        ligne.metrage->setValue(0.0);
        ligne.prix->setValue(0.0);
        ligne.remise->setValue(0.0);
        ligne.type_remise->setCurrentIndex(0);
        _recalculer();
        return;
    }
    // The line is found by address, and its position in _lignes must equal its row in the table,
    // since the same index is used to remove both. A line no longer in the list is ignored.
    qsizetype position = -1;
    for (qsizetype i = 0; i < _lignes.size(); ++i)
        if (_lignes[i].get() == &ligne)
            position = i;
    if (position < 0)
        return;
    // Garde la ligne en vie jusqu'au bout : removeRow détruit ses widgets.
    const std::shared_ptr<LigneEditeur> gardee = _lignes.takeAt(position);
    tableau->removeRow(int(position));
    // The displayed numbers start at 1 and are rewritten after a removal: taking out row 2 of 4
    // leaves 1, 2, 3 instead of 1, 3, 4.
    for (int i = 0; i < tableau->rowCount(); ++i)
        if (QTableWidgetItem *item = tableau->item(i, COL_NUM))
            item->setText(QString::number(i + 1));
    _recalculer();
}

void DialogueBonLivraison::_appliquer_source_defaut()
{
    const QString texte = source_defaut->currentText();
    const auto lignes = _lignes;
    for (const auto &ligne : lignes) {
        // A line whose list does not contain the default text keeps its own location.
        const int indice = ligne->source->findText(texte, Qt::MatchFixedString | Qt::MatchCaseSensitive);
        if (indice >= 0)
            ligne->source->setCurrentIndex(indice);
    }
}

// --- Lignes de bon, totaux et stock ---

QList<Enregistrement> DialogueBonLivraison::_donnees_lignes() const
{
    // Produces one record per line in the order of _lignes, blank lines included. _recalculer()
    // depends on this to match record i with line i.
    QList<Enregistrement> donnees;
    for (const auto &ligne : _lignes) {
        Enregistrement e;
        // A null value marks a line that has no stored operation yet.
        e.definir(QStringLiteral("operation_id"), ligne->operation_id ? QVariant(*ligne->operation_id) : QVariant());
        e.definir(QStringLiteral("article"), ligne->article->currentText().trimmed());
        e.definir(QStringLiteral("activite"), ligne->activite->currentText().trimmed());
        // When _avec_stock is false the location is sent empty, whatever the combo holds.
        e.definir(QStringLiteral("source"), _avec_stock ? ligne->source->currentText().trimmed() : QString());
        e.definir(QStringLiteral("metrage"), ligne->metrage->value());
        e.definir(QStringLiteral("prix_unitaire"), ligne->prix->value());
        // The discount type is taken from the entry's data, as its label varies with the article's
        // unit.
        const QVariant type = ligne->type_remise->currentData();
        e.definir(QStringLiteral("type_remise"), type.isValid() ? type.toString() : QString());
        e.definir(QStringLiteral("remise"), ligne->remise->value());
        donnees.append(e);
    }
    return donnees;
}

void DialogueBonLivraison::_recalculer()
{
    // Nothing is computed until the totals label exists.
    if (!totaux)
        return;
    // Every refresh starts again from the fields, so no running total has to be kept in step with
    // edits or removals.
    const QList<Enregistrement> donnees = _donnees_lignes();
    QList<Enregistrement> demandes;
    for (const Enregistrement &l : donnees)
        demandes.append({{QStringLiteral("article"), l.valeur(QStringLiteral("article"))},
                         {QStringLiteral("source"), l.valeur(QStringLiteral("source"))},
                         {QStringLiteral("quantite"), l.valeur(QStringLiteral("metrage"))}});
    QList<qint64> ids;
    for (const Enregistrement &op : _existantes)
        ids.append(op.valeur(QStringLiteral("id")).toLongLong());
    QList<Enregistrement> analyse = liaison_stock::analyser_bon(demandes, ids);

    // The working unit settles where a line counts when the stock side gives it no known unit.
    const bool en_quantite = depot::unite_travail() == config::UNITE_QUANTITE_TRAVAIL;
    int utiles = 0;
    double metres = 0.0, unites = 0.0;
    QList<double> montants;
    const auto lignes = _lignes;
    for (qsizetype i = 0; i < lignes.size() && i < donnees.size(); ++i) {
        const Enregistrement &l = donnees[i];
        // A line without a matching analysis gets an empty record, which leads to a blank stock
        // label.
        const Enregistrement etat = i < analyse.size() ? analyse[i] : Enregistrement();
        const double montant = bon_livraison::montant_ligne(l, type_operation);
        lignes[i]->montant->setText(montant != 0.0 ? calculs::formater_montant(montant, config::DEVISE)
                                                   : QString());
        // Blank lines are kept out of the count and the totals, though their amount and stock
        // labels are still refreshed.
        if (!bon_livraison::ligne_vide(l)) {
            ++utiles;
            const double quantite = l.valeur(QStringLiteral("metrage")).toDouble();
            const QString unite = etat.valeur(QStringLiteral("unite")).toString();
            // The article's stock unit comes first, the working unit second. With 12 in metres, 3
            // in quantity and 5 of unknown unit, the totals are 12 and 8 when working in quantity,
            // 17 and 3 otherwise.
            if (unite == UNITE_METRE_STOCK)
                metres += quantite;
            else if (unite == UNITE_QUANTITE_STOCK || en_quantite)
                unites += quantite;
            else
                metres += quantite;
            montants.append(montant);
        }
        _afficher_stock(lignes[i]->stock, etat, l.valeur(QStringLiteral("metrage")).toDouble());
    }

    int manques = 0, inconnus = 0;
    for (Enregistrement &etat : analyse) {
        const QString statut = etat.valeur(QStringLiteral("statut")).toString();
        // A return brings goods in, so its shortages are not counted in the warning; unknown
        // articles and locations still are.
        if (retour && statut == STATUT_MANQUE)
            etat.definir(QStringLiteral("statut"), STATUT_OK);
        else if (statut == STATUT_MANQUE)
            ++manques;
        else if (statut == STATUT_ARTICLE_INCONNU || statut == STATUT_EMPLACEMENT_INCONNU)
            ++inconnus;
    }
    QStringList messages;
    if (manques)
        messages.append(QStringLiteral("Stock insuffisant sur %1 ligne(s). Vous pourrez enregistrer quand même : "
                                       "le stock passera alors en négatif.")
                            .arg(manques));
    if (inconnus)
        messages.append(
            QStringLiteral("%1 ligne(s) : article ou emplacement inconnu de TavuStock, stock non déduit.").arg(inconnus));
    alerte->setText(messages.join(QLatin1Char('\n')));
    // The warning is hidden when there is nothing to say, so it disappears as soon as the lines
    // are corrected.
    alerte->setVisible(!messages.isEmpty());

    QString partie_unites;
    // Metres and units are never added together: both totals appear when both are non-zero. If
    // both are 0, the working unit decides which zero is shown.
    if (metres != 0.0 && unites != 0.0)
        partie_unites = QStringLiteral("Total métrage : ") + calculs::formater_nombre(metres) + SEPARATEUR
                        + QStringLiteral("Total quantité : ") + calculs::formater_nombre(unites);
    else if (metres != 0.0)
        partie_unites = QStringLiteral("Total métrage : ") + calculs::formater_nombre(metres);
    else if (unites != 0.0)
        partie_unites = QStringLiteral("Total quantité : ") + calculs::formater_nombre(unites);
    else
        partie_unites = en_quantite ? QStringLiteral("Total quantité : 0") : QStringLiteral("Total métrage : 0");
    const QString libelle_total = retour ? QStringLiteral("Montant de l'avoir") : QStringLiteral("Total du BL");
    totaux->setText(QStringLiteral("Lignes : ") + QString::number(utiles) + SEPARATEUR + partie_unites + SEPARATEUR
                    + libelle_total + QStringLiteral(" : ")
                    + calculs::formater_montant(export_::total_des_lignes(montants), config::DEVISE));
}

// Writes a line's stock label from its analysis record. For a return, sufficient and insufficient
// stock are handled alike, because the quantity is added.
void DialogueBonLivraison::_afficher_stock(QLabel *etiquette, const Enregistrement &etat, double quantite)
{
    const QString statut = etat.valeur(QStringLiteral("statut")).toString();
    const QString unite = interne::_unite(etat.valeur(QStringLiteral("unite")).toString());
    const double initial = calculs::nombre(etat.valeur(QStringLiteral("initial")));
    QString texte;
    QString nom_couleur;
    if (retour && (statut == STATUT_OK || statut == STATUT_MANQUE)) {
        // The resulting stock is worked out here from the initial one: 20 in stock and 5 returned
        // show +5 and 20 → 25.
        texte = QStringLiteral("Revient en stock : +") + calculs::formater_nombre(quantite) + QLatin1Char(' ') + unite
                + QStringLiteral(" (") + calculs::formater_nombre(initial) + QStringLiteral(" → ")
                + calculs::formater_nombre(initial + quantite) + QLatin1Char(')');
        nom_couleur = QStringLiteral("avance");
    } else if (statut == STATUT_OK || statut == STATUT_MANQUE) {
        const double apres = calculs::nombre(etat.valeur(QStringLiteral("apres")));
        // A negative result is shown as a typographic minus followed by its absolute value, so
        // -3.5 is formatted as 3.5 behind the sign.
        texte = QStringLiteral("Stock : ") + calculs::formater_nombre(etat.valeur(QStringLiteral("avant")))
                + QLatin1Char(' ') + unite + QStringLiteral(" → ") + (apres < 0 ? QStringLiteral("−") : QString())
                + calculs::formater_nombre(std::abs(apres)) + QLatin1Char(' ') + unite;
        nom_couleur = statut == STATUT_OK ? QStringLiteral("avance") : QStringLiteral("proche");
    } else if (statut == STATUT_ARTICLE_INCONNU) {
        texte = QStringLiteral("Article absent de TavuStock : stock non déduit");
        nom_couleur = QStringLiteral("proche");
    } else if (statut == STATUT_EMPLACEMENT_INCONNU) {
        texte = QStringLiteral("Emplacement inconnu : stock non déduit");
        nom_couleur = QStringLiteral("proche");
    }
    // An empty or unrecognised status has set neither text nor colour, so this call and the style
    // below wipe what an earlier state left on the label.
    etiquette->setText(texte);
    QString style;
    if (!nom_couleur.isEmpty()) {
        style = QStringLiteral("color: ") + widgets::couleur(nom_couleur).name() + QLatin1Char(';');
        if (statut == STATUT_MANQUE && !retour)
            style += QStringLiteral(" font-weight: bold;");
    }
    etiquette->setStyleSheet(style);
}

} // namespace app::ui::dialogue_bon_livraison
