// Articles de la liste du client absents du stock, et leur mise en stock à 0
// dans les sources choisies. La base client n'est que lue ici.
#include "articles_communs.h"

#include "app/config.h"
#include "app/depot_clients.h"
#include "app/depot_listes.h"
#include "app/depot_parametres.h"
#include "commun/texte.h"
#include "tavustock/config.h"
#include "tavustock/depot.h"

#include <algorithm>

namespace articles_communs {

namespace texte = commun::texte;
namespace stock_depot = tavustock::depot;

namespace {

const QString NOM = QStringLiteral("nom");
const QString UNITE = QStringLiteral("unite");

// Copy of the four columns read by indexer_fiches, kept in memory so that
// articles_absents_du_stock can look a name up by its key without one query per name.
struct FicheIndexee {
    qint64 id = 0;
    QString nom;
    QString unite;
    bool actif = false;
};

// Une fiche par clé : la première lue, remplacée seulement par une active
// quand elle est archivée.
QHash<QString, FicheIndexee> indexer_fiches(Connexion& conn)
{
    QHash<QString, FicheIndexee> index;
    // Reading by id makes the choice between fiches of the same key repeatable: the lowest id
    // comes first.
    auto curseur = conn.executer(QStringLiteral("SELECT id, nom, unite, actif FROM articles ORDER BY id"));
    while (const auto ligne = curseur.suivante()) {
        const FicheIndexee f{ligne->valeur(0).toLongLong(), ligne->valeur(1).toString(), ligne->valeur(2).toString(),
                             ligne->valeur(3).toLongLong() != 0};
        const QString cle = _cle(f.nom);
        const auto deja = index.constFind(cle);
        // With ids 3 (archived), 7 (active) and 9 (active) under one key, 3 goes in, 7 replaces it
        // because it is active, and 9 is ignored because the one held is active already.
        if (deja == index.constEnd() || (f.actif && !deja->actif))
            index.insert(cle, f);
    }
    return index;
}

bool a_des_mouvements(Connexion& conn, qint64 article_id)
{
    return conn.premiere_ligne(QStringLiteral("SELECT 1 FROM mouvements WHERE article_id = ? LIMIT 1"), {article_id})
        .has_value();
}

// An empty or unknown unit fails this test: a new fiche then takes the working unit, and an
// existing fiche keeps its own.
bool est_unite_de_stock(const QString& unite) { return tavustock::config::UNITES.contains(unite); }

// Fiche de stock du nom, créée au besoin ; l'unité d'une fiche sans mouvement
// suit l'unité demandée. Rend son id.
qint64 fiche_a_l_unite(const DepotStock& stock, const QString& nom, const QString& unite)
{
    const auto fiche = stock_depot::article_par_nom(nom);
    if (!fiche)
        return stock.creer_article(
            {{NOM, nom}, {UNITE, est_unite_de_stock(unite) ? unite : interne::_unite_stock_de_travail()}});
    const qint64 id = fiche->valeur(QStringLiteral("id")).toLongLong();
    // The unit changes under three conditions: the requested one is a stock unit, it differs from
    // the current one, and the fiche has no movement yet. Quantities already recorded would
    // otherwise be read in another unit than the one they were entered in.
    if (est_unite_de_stock(unite) && unite != fiche->valeur(UNITE).toString() &&
        !a_des_mouvements(stock.connexion(), id)) {
        // The record is copied whole so that modifier_article receives the other fields with their
        // current values.
        Enregistrement donnees = *fiche;
        donnees.definir(UNITE, unite);
        stock_depot::modifier_article(id, donnees);
    }
    return id;
}

QString message_de(const std::exception& e)
{
    // A pointer dynamic_cast gives null on another type instead of throwing, so the two types that
    // carry their own QString message are tried in turn before falling back on what(), read as
    // UTF-8.
    if (const auto* erreur = dynamic_cast<const commun::Erreur*>(&e))
        return erreur->message();
    if (const auto* erreur = dynamic_cast<const commun::sqlite::ErreurSqlite*>(&e))
        return erreur->message();
    return QString::fromUtf8(e.what());
}

}  // namespace

QString interne::_unite_stock_de_travail()
{
    return app::depot::unite_travail() == app::config::UNITE_METRE ? tavustock::config::UNITE_METRE
                                                                   : tavustock::config::UNITE_QUANTITE;
}

// Compares the client's list with the fiches and with the active sources, and returns the names
// still to be put in stock, sorted. Without a stock on this workstation the result is empty.
QList<Enregistrement> articles_absents_du_stock()
{
    const auto stock = interne::_stock();
    if (!stock)
        return {};
    Connexion& conn = stock->connexion();
    const QHash<QString, FicheIndexee> fiches = indexer_fiches(conn);
    QSet<qint64> en_stock;
    // A row in an active source is enough to count as in stock, even at quantity 0. An article
    // whose rows are all in archived sources is therefore still listed as absent.
    auto curseur = conn.executer(QStringLiteral(
        "SELECT DISTINCT s.article_id FROM stock s JOIN depots d ON d.id = s.depot_id WHERE d.actif = 1"));
    while (const auto ligne = curseur.suivante())
        en_stock.insert(ligne->valeur(0).toLongLong());

    QList<std::pair<QString, Enregistrement>> absents;
    QSet<QString> vues;
    for (const QString& valeur : app::depot::valeurs_liste(app::config::CATEGORIE_ARTICLE)) {
        const QString nom = stock_depot::normaliser_nom(valeur);
        const QString cle = _cle(nom);
        if (nom.isEmpty() || vues.contains(cle))
            continue;
        // The key is noted before the fiche is examined, so two spellings of one article give a
        // single entry and the first one in the list decides.
        vues.insert(cle);
        const auto fiche = fiches.constFind(cle);
        Enregistrement absent;
        if (fiche == fiches.constEnd()) {
            // No fiche exists yet, so the unit is left null and open to choice.
            absent = {{NOM, nom}, {UNITE, QVariant()}, {QStringLiteral("unite_modifiable"), true}};
        } else {
            // Un article archivé dans le stock n'est jamais proposé.
            if (!fiche->actif || en_stock.contains(fiche->id))
                continue;
            // The name is the one written on the fiche, which may differ in spelling from the
            // client's list. The unit can change as long as no movement exists, the same rule as
            // in fiche_a_l_unite.
            absent = {{NOM, fiche->nom},
                      {UNITE, fiche->unite},
                      {QStringLiteral("unite_modifiable"), !a_des_mouvements(conn, fiche->id)}};
        }
        absents.append({texte::replier_casse(absent.valeur(NOM).toString()), absent});
    }
    // The stable sort leaves names with the same folded form in the order of the client's list.
    std::stable_sort(absents.begin(), absents.end(), [](const auto& a, const auto& b) {
        return texte::comparer_points_de_code(a.first, b.first) < 0;
    });
    QList<Enregistrement> resultat;
    resultat.reserve(absents.size());
    for (const auto& a : absents)
        resultat.append(a.second);
    return resultat;
}

qint64 mettre_en_stock(const QString& nom, const QStringList& sources, const QString& unite, const QString& date_iso)
{
    const auto stock = interne::_stock();
    if (!stock)
        throw ErreurArticle(QStringLiteral("TavuStock n'est pas utilisé sur ce poste."));
    const QString propre = stock_depot::normaliser_nom(nom);
    if (propre.isEmpty())
        throw ErreurArticle(QStringLiteral("Nom d'article vide."));
    QStringList gardees;
    for (const QString& source : sources)
        if (!stock_depot::normaliser_nom(source).isEmpty())
            gardees.append(source);
    if (gardees.isEmpty())
        throw ErreurArticle(QStringLiteral("Aucune source choisie pour « ") + propre + QStringLiteral(" »."));

    // The name and the choice of sources are checked before this point, so a call refused for
    // either reason creates no fiche.
    const qint64 article_id = fiche_a_l_unite(*stock, propre, unite);
    for (const QString& source : gardees) {
        // Un dépôt archivé est trouvé aussi, et n'est pas réactivé.
        const auto depot = stock_depot::depot_par_nom(source);
        if (!depot)
            throw ErreurArticle(QStringLiteral("La source « ") + source + QStringLiteral(" » n'existe pas."));
        const qint64 depot_id = depot->valeur(QStringLiteral("id")).toLongLong();
        // An existing row is left alone whatever its quantity: a source already holding 12 stays
        // at 12 instead of being inventoried at 0.
        if (stock->connexion()
                .premiere_ligne(QStringLiteral("SELECT 1 FROM stock WHERE article_id = ? AND depot_id = ?"),
                                {article_id, depot_id})
                .has_value())
            continue;
        stock_depot::enregistrer_inventaire(article_id, depot_id, 0.0, date_iso, NOTE_MISE_EN_STOCK);
    }
    return article_id;
}

// Handles each article on its own: a failure is recorded under the name received and the loop goes
// on to the next article.
ResultatMiseEnStock mettre_en_stock_plusieurs(const Affectations& affectations, const QString& date_iso)
{
    ResultatMiseEnStock resultat;
    for (const auto& [nom, choix] : affectations) {
        // Sans source : ni fait ni en échec, proposé de nouveau la fois suivante.
        if (choix.sources.isEmpty())
            continue;
        try {
            mettre_en_stock(nom, choix.sources, choix.unite, date_iso);
            resultat.mis_en_stock.append(nom);
        } catch (const std::exception& e) {
            resultat.erreurs.definir(nom, message_de(e));
        }
    }
    return resultat;
}

}  // namespace articles_communs
