// Modifications de la page Articles, appliquées dans les deux bases étape par
// étape : chaque étape est validée avant la suivante.
#include "catalogue_articles.h"

#include "app/base_donnees.h"
#include "app/config.h"
#include "app/depot_clients.h"
#include "app/depot_journal.h"
#include "app/depot_listes.h"
#include "app/depot_parametres.h"
#include "app/tarifs.h"
#include "commun/nombres.h"
#include "commun/texte.h"
#include "serveur_reseau.h"
#include "tavustock/config.h"
#include "tavustock/depot.h"

#include <cmath>

namespace catalogue_articles {

using articles_communs::_cle;
using articles_communs::ErreurArticle;
using commun::sqlite::Connexion;
using commun::sqlite::TransactionEcriture;
namespace stock_depot = tavustock::depot;

namespace {

const QString NOM = QStringLiteral("nom");
const QString ID = QStringLiteral("id");
const QString UNITE = QStringLiteral("unite");
// A key of `changements` only: the column is named seuil_reappro, and modifier_fiche_stock makes
// the translation.
const QString SEUIL = QStringLiteral("seuil");
const QString PRIX_REVIENT = QStringLiteral("prix_revient");
const QString CODE_BARRES = QStringLiteral("code_barres");
// modifier goes to the stock only when one of these is present, so changing just the category or
// price works on a machine without it. Must stay below the constants it copies, which are
// initialised in order of declaration.
const QStringList CHAMPS_STOCK = {UNITE, SEUIL, PRIX_REVIENT, CODE_BARRES};

// Une quantité de cette taille ou moins compte comme rien.
constexpr double QUANTITE_NULLE = 1e-09;

qint64 id_de(const Enregistrement& ligne) { return ligne.valeur(ID).toLongLong(); }
bool est_active(const Enregistrement& fiche) { return fiche.valeur(QStringLiteral("actif")).toLongLong() != 0; }

// Replaces rather than updates: the old rows go, whatever their case, then one row is written. An
// empty value stops after the deletion, which leaves the article without activity. Both steps are
// committed together.
void definir_categorie(const QString& article, const commun::Valeur& valeur)
{
    const QString activite = commun::texte::nettoyer(commun::texte_valeur(valeur));
    Connexion& conn = app::base_donnees::connexion();
    TransactionEcriture transaction(conn);
    conn.executer(QStringLiteral("DELETE FROM correspondance_articles WHERE article = ? COLLATE NOCASE"), {article});
    if (!activite.isEmpty())
        conn.executer(QStringLiteral("INSERT INTO correspondance_articles (article, activite) VALUES (?, ?)"),
                      {article, activite});
    transaction.valider();
}

// Les champs de stock présents dans `changements`, écrits sur la fiche de
// l'article (créée d'abord quand elle manque).
void modifier_fiche_stock(const QString& article, const Enregistrement& changements)
{
    const DepotStock stock = interne::_stock_obligatoire();
    auto fiche = interne::_fiche_stock(stock, article);
    if (!fiche) {
        // A new fiche needs a unit: the requested one if it is not empty, otherwise the working
        // unit.
        const QString unite = changements.contient(UNITE) && !commun::texte_valeur(changements.valeur(UNITE)).isEmpty()
                                  ? commun::texte_valeur(changements.valeur(UNITE))
                                  : articles_communs::interne::_unite_stock_de_travail();
        stock.creer_article({{NOM, article}, {UNITE, unite}});
        // Read again because the rest of the method needs the id and all the columns of the new
        // fiche.
        fiche = interne::_fiche_stock(stock, article);
        if (!fiche)
            throw ErreurArticle(QStringLiteral("Article introuvable : ") + article);
    }
    const qint64 id = id_de(*fiche);
    const QString unite =
        changements.contient(UNITE) ? commun::texte_valeur(changements.valeur(UNITE)) : fiche->valeur(UNITE).toString();
    // Checked only when the unit really differs, so sending back the current unit is accepted even
    // with movements. Movements of quantity 0 do not block, as they mean the same in any unit.
    if (unite != fiche->valeur(UNITE).toString() &&
        stock.connexion()
            .premiere_ligne(QStringLiteral("SELECT 1 FROM mouvements WHERE article_id = ? AND quantite <> 0 LIMIT 1"),
                            {id})
            .has_value())
        throw ErreurArticle(QStringLiteral("L'unité de « ") + article +
                            QStringLiteral(" » ne peut plus changer : il a déjà des mouvements de stock (les "
                                           "quantités passées n'auraient plus de sens)."));

    // Starts from the full fiche, so fields absent from `changements` are handed over with their
    // current value; only the keys present replace something.
    Enregistrement donnees = *fiche;
    donnees.definir(UNITE, unite);
    if (changements.contient(SEUIL))
        donnees.definir(QStringLiteral("seuil_reappro"), changements.valeur(SEUIL));
    if (changements.contient(PRIX_REVIENT))
        donnees.definir(PRIX_REVIENT, changements.valeur(PRIX_REVIENT));
    donnees.definir(CODE_BARRES, changements.contient(CODE_BARRES)
                                     ? changements.valeur(CODE_BARRES)
                                     : QVariant(commun::texte_valeur(fiche->valeur(CODE_BARRES))));
    stock_depot::modifier_article(id, donnees);
}

// Le dépôt de ce nom, créé quand il manque, réactivé quand il est archivé.
Enregistrement source_active(const QString& source)
{
    if (auto depot = stock_depot::depot_par_nom(source)) {
        if (!est_active(*depot)) {
            stock_depot::archiver_depot(id_de(*depot), true);
            // The record was read before the reactivation, so its flag is corrected here to match
            // the database.
            depot->definir(QStringLiteral("actif"), 1);
        }
        return *depot;
    }
    const qint64 id = stock_depot::creer_depot(source);
    // If the new depot cannot be read back, a record with just its id is returned, which is all
    // definir_quantite needs.
    return stock_depot::obtenir_depot(id).value_or(Enregistrement{{ID, id}});
}

// The connection is a parameter because the counts are made in both databases. `sql` must return
// one number and take one parameter.
int compter(Connexion& conn, const QString& sql, const QVariant& parametre)
{
    return conn.valeur(sql, {parametre}).toInt();
}

}  // namespace

ResultatModification modifier(const QString& nom, const Enregistrement& changements)
{
    // Found by key, so `nom` may be spelled differently from the list; from here on `courant`
    // holds the catalogue's own spelling.
    const auto carte = fiche(nom);
    if (!carte)
        throw ErreurArticle(QStringLiteral("Article introuvable : ") + nom);
    QString courant = carte->nom;
    // Without a "nom" key this is the current name, normalised, so the rename below is skipped.
    const QString voulu = app::depot::normaliser_nom(changements.contient(NOM) ? changements.valeur(NOM) : courant);
    if (voulu.isEmpty())
        throw ErreurArticle(QStringLiteral("Le nom de l'article ne peut pas être vide."));

    // Une différence de casse compte : la nouvelle graphie est écrite partout.
    if (voulu != app::depot::normaliser_nom(courant)) {
        const bool fusion = articles_communs::renommer_ou_fusionner(courant, voulu).fusion;
        // The following steps write under this name, so it must change before them; otherwise they
        // would attach the category and price to the old name.
        courant = voulu;
        if (fusion)
            return {voulu, true};
    }
    if (changements.contient(QStringLiteral("categorie")))
        definir_categorie(courant, changements.valeur(QStringLiteral("categorie")));
    if (changements.contient(QStringLiteral("prix_base")))
        app::tarifs::definir_prix_base(courant, changements.valeur(QStringLiteral("prix_base")));
    // Last step, and the one that can refuse a change of unit or a missing stock. By then the
    // rename, category and price are already saved and stay so.
    if (std::any_of(CHAMPS_STOCK.begin(), CHAMPS_STOCK.end(),
                    [&](const QString& champ) { return changements.contient(champ); }))
        modifier_fiche_stock(courant, changements);
    return {courant, false};
}

double definir_quantite(const QString& nom, const QString& source, const commun::Valeur& quantite,
                        const QString& date_iso, const QString& notes)
{
    const DepotStock stock = interne::_stock_obligatoire();
    const QString propre = app::depot::normaliser_nom(nom);
    // Converted and checked before any write, so a negative count is refused without leaving a new
    // fiche or depot behind.
    const double compte = stock_depot::nombre(quantite);
    if (compte < 0.0)
        throw ErreurArticle(QStringLiteral("La quantité ne peut pas être négative."));

    auto fiche = interne::_fiche_stock(stock, propre);
    // Two cases share this block: no fiche, which is created, and an archived one, which is
    // reactivated. An active fiche skips it, and the list is then left as it is.
    if (!fiche || !est_active(*fiche)) {
        if (!fiche)
            stock.creer_article({{NOM, propre}, {UNITE, articles_communs::interne::_unite_stock_de_travail()}});
        else
            articles_communs::interne::_archiver_fiche(stock, id_de(*fiche), true);
        // Read again in both cases, since the earlier record is either absent or still marked
        // archived.
        fiche = interne::_fiche_stock(stock, propre);
        if (!fiche)
            throw ErreurArticle(QStringLiteral("Article introuvable : ") + propre);
        app::depot::ajouter_valeur_liste(app::config::CATEGORIE_ARTICLE, propre);
    }
    const qint64 article_id = id_de(*fiche);
    const qint64 depot_id = id_de(source_active(source));
    // Must be read before the inventory is recorded, which changes it. With 10 in the source and a
    // count of 7.5, the method returns 7.5 - 10 = -2.5.
    const double avant = stock_depot::stock_article(article_id, depot_id);
    stock_depot::enregistrer_inventaire(article_id, depot_id, compte, date_iso, notes.isEmpty() ? NOTE_QUANTITE : notes);
    return compte - avant;
}

void retirer_source(const QString& nom, const QString& source)
{
    const DepotStock stock = interne::_stock_obligatoire();
    const auto fiche = interne::_fiche_stock(stock, nom);
    const auto depot = stock_depot::depot_par_nom(source);
    if (!fiche || !depot)
        return;
    const qint64 article_id = id_de(*fiche);
    const qint64 depot_id = id_de(*depot);
    const double reste = stock_depot::stock_article(article_id, depot_id);
    // Messages and journal use the names as stored, not as the caller typed them.
    const QString nom_fiche = fiche->valeur(NOM).toString();
    const QString nom_depot = depot->valeur(NOM).toString();
    // The absolute value makes a negative stock block too: -2 is refused like 2. The tolerance
    // absorbs rounding: a leftover such as 0.1 + 0.2 - 0.3, about 5.6e-17, counts as nothing.
    if (std::abs(reste) > QUANTITE_NULLE)
        throw ErreurArticle(QStringLiteral("Il reste ") + commun::nombres::texte_general(reste) + QStringLiteral(" de « ") +
                            nom_fiche + QStringLiteral(" » dans « ") + nom_depot +
                            QStringLiteral(" ». Mettez d'abord la quantité à 0 (ou transférez-la vers une autre "
                                           "source)."));
    Connexion& conn = stock.connexion();
    TransactionEcriture transaction(conn);
    // Deleting this row is what takes the depot off the card, since lire_sources lists one source
    // per stock row; setting it to 0 would keep the source visible.
    conn.executer(QStringLiteral("DELETE FROM stock WHERE article_id = ? AND depot_id = ?"), {article_id, depot_id});
    stock_depot::_journaliser(QStringLiteral("Modification"), QStringLiteral("article"), article_id,
                              QStringLiteral("Retiré de la source « ") + nom_depot + QStringLiteral(" »"));
    transaction.valider();
}

void archiver(const QString& nom) { articles_communs::retirer_article_partout(nom); }

void reactiver(const QString& nom)
{
    const auto stock = interne::_stock();
    const auto fiche = interne::_fiche_stock(stock, nom);
    // archiver_ou_reactiver_fiche flips the state, so it must be called only for an archived
    // fiche: on an active one it would archive it. In the other cases, putting the name back in
    // the list is enough.
    if (fiche && !est_active(*fiche))
        articles_communs::archiver_ou_reactiver_fiche(id_de(*fiche));
    else
        app::depot::ajouter_valeur_liste(app::config::CATEGORIE_ARTICLE, app::depot::normaliser_nom(nom));
}

HistoriqueCatalogue historique(const QString& nom)
{
    HistoriqueCatalogue h;
    // Operations are matched by name, as they have no link to the fiche; movements and purchases
    // below are matched by its id.
    h.operations = compter(app::base_donnees::connexion(),
                           QStringLiteral("SELECT COUNT(*) FROM operations WHERE TRIM(article) = ? COLLATE NOCASE"),
                           app::depot::normaliser_nom(nom));
    const auto stock = interne::_stock();
    const auto fiche = interne::_fiche_stock(stock, nom);
    // Also covers a missing stock, as _fiche_stock then returns nothing; past this point `stock`
    // can be dereferenced.
    if (!fiche)
        return h;
    const qint64 id = id_de(*fiche);
    h.mouvements = compter(stock->connexion(),
                           QStringLiteral("SELECT COUNT(*) FROM mouvements WHERE article_id = ? AND quantite <> 0"), id);
    h.achats = compter(stock->connexion(), QStringLiteral("SELECT COUNT(*) FROM achats WHERE article_id = ?"), id);
    h.stock = stock_depot::stock_total_article(id);
    return h;
}

std::pair<bool, QString> peut_supprimer(const QString& nom)
{
    const HistoriqueCatalogue h = historique(nom);
    // All the reasons are gathered before answering, so the message names each one. The remaining
    // stock is not among them.
    QStringList raisons;
    if (h.operations != 0)
        raisons.append(QString::number(h.operations) + QStringLiteral(" opération(s) TavuClient"));
    if (h.mouvements != 0)
        raisons.append(QString::number(h.mouvements) + QStringLiteral(" mouvement(s) de stock"));
    if (h.achats != 0)
        raisons.append(QString::number(h.achats) + QStringLiteral(" achat(s)"));
    if (!raisons.isEmpty())
        return {false, QStringLiteral("Il a déjà un historique : ") + raisons.join(QStringLiteral(", ")) +
                           QStringLiteral(". Archivez-le à la place.")};
    // Comes after the history, so an article that has one gets that reason even during a network
    // session.
    if (serveur_reseau::session_active())
        return {false, QStringLiteral("En réseau, un article ne peut pas être effacé (les autres postes le "
                                      "renverraient). Archivez-le : il disparaît partout de la même façon.")};
    return {true, QString()};
}

void supprimer(const QString& nom)
{
    // The permission is worked out again here, so the rule holds even if the caller did not ask
    // first.
    if (const auto [permis, raison] = peut_supprimer(nom); !permis)
        throw ErreurArticle(raison);
    // Clears the list, activity and special prices and archives the fiche, but keeps the base
    // price row with an empty price. That row is deleted just after, so the order matters.
    articles_communs::retirer_article_partout(nom);
    const QString propre = app::depot::normaliser_nom(nom);
    {
        Connexion& conn = app::base_donnees::connexion();
        TransactionEcriture transaction(conn);
        conn.executer(QStringLiteral("DELETE FROM tarifs_articles WHERE TRIM(article) = ? COLLATE NOCASE"), {propre});
        transaction.valider();
    }
    const auto stock = interne::_stock();
    if (!stock)
        return;
    Connexion& conn = stock->connexion();
    TransactionEcriture transaction(conn);
    const QString cle = _cle(nom);
    // Goes through every fiche with this key, whereas historique looked at only one. The names are
    // filtered in C++ because SQL does not know _cle.
    for (const auto& ligne : conn.lignes(QStringLiteral("SELECT id, nom FROM articles ORDER BY id"))) {
        const QString nom_fiche = ligne.valeur(1).toString();
        if (_cle(nom_fiche) != cle)
            continue;
        const qint64 id = ligne.valeur(0).toLongLong();
        // Une fiche de même clé qui porte un historique à elle reste : rien
        // d'enregistré ne se perd.
        if (compter(conn, QStringLiteral("SELECT COUNT(*) FROM mouvements WHERE article_id = ? AND quantite <> 0"), id) +
                compter(conn, QStringLiteral("SELECT COUNT(*) FROM achats WHERE article_id = ?"), id) !=
            0)
            continue;
        // The test above ruled out movements with a non-zero quantity, so only lines such as those
        // of quantity 0 go here. Rows that refer to the fiche are deleted before the fiche itself.
        conn.executer(QStringLiteral("DELETE FROM mouvements WHERE article_id = ?"), {id});
        conn.executer(QStringLiteral("DELETE FROM stock WHERE article_id = ?"), {id});
        conn.executer(QStringLiteral("DELETE FROM articles WHERE id = ?"), {id});
        // The journal keeps the id and the name in its text, as the fiche can no longer be looked
        // up.
        stock_depot::_journaliser(QStringLiteral("Suppression"), QStringLiteral("article"), id,
                                  QStringLiteral("Article « ") + nom_fiche + QStringLiteral(" » supprimé"));
    }
    transaction.valider();
}

}  // namespace catalogue_articles
