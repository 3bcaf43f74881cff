/*
 * Joins the client database and the stock database in memory, matching articles by the _cle of
 * their name, to give one FicheCatalogue per article. lister first loads the tables into hashes
 * and indexes, then construire looks each name up there instead of querying again. fiche searches
 * a complete new list for one name, while filtrer only tests the cards it is given. Nothing is
 * kept between calls, so a caller that needs several answers should hold on to one list. Without
 * stock on this machine the stock indexes stay empty and the cards keep their default stock
 * values.
 */
#include "catalogue_articles.h"

#include "app/base_donnees.h"
#include "app/depot_listes.h"
#include "commun/texte.h"
#include "tavustock/depot.h"

#include <QHash>

#include <algorithm>

namespace catalogue_articles {

namespace texte = commun::texte;
using articles_communs::_cle;
using articles_communs::interne::IndexParCle;
using commun::sqlite::Connexion;

namespace {

const QString NOM = QStringLiteral("nom");
const QString ACTIF = QStringLiteral("actif");
// Searched with contains, so it is found wherever it stands in the name. lister leaves out the
// archived fiches that carry it.
const QString MARQUE_FUSION = QStringLiteral("(fusionné dans");

bool est_active(const Enregistrement& fiche) { return fiche.valeur(ACTIF).toLongLong() != 0; }

// Fiches de stock par clé : la première lue, remplacée seulement par une
// active quand elle est archivée ; les clés dans l'ordre de leur première fiche.
IndexParCle<Enregistrement> indexer_fiches(const DepotStock& stock)
{
    IndexParCle<Enregistrement> index;
    // The order by id makes "first" mean the lowest id. With fiches 3 (archived), 5 (active) and 8
    // (active) under one key, 3 is stored, 5 replaces it, and 8 is ignored because an active one
    // is already there.
    auto curseur = stock.connexion().executer(QStringLiteral("SELECT * FROM articles ORDER BY id"));
    while (const auto ligne = curseur.suivante()) {
        const Enregistrement fiche = ligne->enregistrement();
        const QString cle = _cle(fiche.valeur(NOM).toString());
        const Enregistrement* deja = index.trouver(cle);
        if (!deja)
            index.ajouter_si_absente(cle, fiche);
        else if (est_active(fiche) && !est_active(*deja))
            index.definir(cle, fiche);
    }
    return index;
}

// Sources de chaque fiche (id) : ses lignes de stock des dépôts actifs, par nom de dépôt.
QHash<qint64, QList<SourceFiche>> lire_sources(const DepotStock& stock)
{
    QHash<qint64, QList<SourceFiche>> sources;
    // Rows of archived depots are filtered out here, so their quantities never reach stock_total
    // either. Appending keeps the query's order, with the id deciding between depots of the same
    // name.
    auto curseur = stock.connexion().executer(
        QStringLiteral("SELECT s.article_id, s.depot_id, s.quantite, d.nom AS source FROM stock s "
                       "JOIN depots d ON d.id = s.depot_id WHERE d.actif = 1 ORDER BY d.nom COLLATE NOCASE, d.id"));
    while (const auto ligne = curseur.suivante())
        sources[ligne->valeur(0).toLongLong()].append(
            {ligne->valeur(1).toLongLong(), ligne->valeur(3).toString(), tavustock::depot::nombre(ligne->valeur(2))});
    return sources;
}

// Ce que la base client sait des articles, par clé.
struct DonneesClient {
    QHash<QString, QString> activites;
    // A key holding nullopt and a missing key give the same card: construire reads both as no
    // price.
    QHash<QString, std::optional<double>> prix;
    QHash<QString, int> prix_speciaux;
};

DonneesClient lire_donnees_client()
{
    Connexion& conn = app::base_donnees::connexion();
    DonneesClient d;
    auto activites = conn.executer(QStringLiteral("SELECT article, activite FROM correspondance_articles"));
    // insert replaces, so when several rows share a key the last one read gives the activity.
    while (const auto ligne = activites.suivante())
        d.activites.insert(_cle(ligne->valeur(0).toString()), ligne->valeur(1).toString());
    // Un prix l'emporte sur une ligne sans prix, quel que soit l'ordre de lecture.
    auto prix = conn.executer(QStringLiteral("SELECT article, prix_base FROM tarifs_articles"));
    while (const auto ligne = prix.suivante()) {
        const QString cle = _cle(ligne->valeur(0).toString());
        const QVariant valeur = ligne->valeur(1);
        // For one key read as null, 12, null, the first row stores nullopt, the second replaces it
        // with 12, and the third is skipped because the key is present. Between two real prices,
        // the last one read stays.
        if (!commun::est_nul(valeur))
            d.prix.insert(cle, valeur.toDouble());
        else if (!d.prix.contains(cle))
            d.prix.insert(cle, std::nullopt);
    }
    auto speciaux = conn.executer(QStringLiteral("SELECT article FROM tarifs_clients"));
    // The counter starts at 0 for a new key and adds up over clients and spellings: three rows of
    // the same key give 3, whoever they belong to.
    while (const auto ligne = speciaux.suivante())
        ++d.prix_speciaux[_cle(ligne->valeur(0).toString())];
    return d;
}

QString alerte(const FicheCatalogue& f)
{
    // Tested before the threshold, so a total of 0 with a threshold of 5 is a rupture, not a low
    // stock. An article without any source is never a rupture.
    if (!f.sources.isEmpty() && f.stock_total <= 0.0)
        return ALERTE_RUPTURE;
    // The comparison is strict: a total of 5 for a threshold of 5 raises nothing. An article
    // without source but with a threshold of 5 does land here, as its total is 0.
    if (f.seuil > 0.0 && f.stock_total < f.seuil)
        return ALERTE_SOUS_SEUIL;
    return QString();
}

FicheCatalogue construire(const QString& nom, bool actif, const DonneesClient& client,
                          const IndexParCle<Enregistrement>& fiches, const QHash<qint64, QList<SourceFiche>>& sources)
{
    const QString cle = _cle(nom);
    FicheCatalogue f;
    f.nom = nom;
    f.actif = actif;
    f.categorie = client.activites.value(cle);
    f.prix_base = client.prix.value(cle, std::nullopt);
    f.prix_speciaux = client.prix_speciaux.value(cle, 0);
    // The fiche may be an archived one, even for a listed article; its stock fields are filled in
    // the same way.
    if (const Enregistrement* fiche = fiches.trouver(cle)) {
        const qint64 id = fiche->valeur(QStringLiteral("id")).toLongLong();
        f.article_id = id;
        f.unite = fiche->valeur(QStringLiteral("unite")).toString();
        f.sources = sources.value(id);
        f.seuil = tavustock::depot::nombre(fiche->valeur(QStringLiteral("seuil_reappro")));
        f.prix_revient = tavustock::depot::nombre(fiche->valeur(QStringLiteral("prix_revient")));
        f.code_barres = fiche->valeur(QStringLiteral("code_barres")).toString();
    }
    for (const SourceFiche& s : f.sources)
        f.stock_total += s.quantite;
    // Must come last: alerte reads the sources, the threshold and the total set just above.
    f.alerte = alerte(f);
    return f;
}

}  // namespace

QList<FicheCatalogue> lister(bool inclure_archives)
{
    const DonneesClient client = lire_donnees_client();
    IndexParCle<Enregistrement> fiches;
    QHash<qint64, QList<SourceFiche>> sources;
    if (const auto stock = interne::_stock()) {
        fiches = indexer_fiches(*stock);
        sources = lire_sources(*stock);
    }

    QList<std::pair<QString, bool>> entrees;
    // Keys already shown by the list, so that an archived fiche of a listed article does not add a
    // second card.
    QSet<QString> cles_liste;
    for (const QString& nom : articles_communs::catalogue()) {
        entrees.append({nom, true});
        cles_liste.insert(_cle(nom));
    }
    if (inclure_archives)
        for (const auto& [cle, fiche] : fiches) {
            const QString nom = fiche.valeur(NOM).toString();
            // An active fiche missing from the list gets no card from this loop; only archived
            // ones are added.
            if (!est_active(fiche) && !cles_liste.contains(cle) && !nom.contains(MARQUE_FUSION))
                entrees.append({nom, false});
        }

    // Each card travels with its folded name, worked out once instead of at every comparison of
    // the sort.
    QList<std::pair<QString, FicheCatalogue>> cartes;
    cartes.reserve(entrees.size());
    for (const auto& [nom, actif] : entrees)
        cartes.append({texte::replier_casse(nom), construire(nom, actif, client, fiches, sources)});
    // Active cards come before archived ones, then folded names are compared by code point. The
    // sort is stable, so cards with equal folded names keep the order in which they were entered.
    std::stable_sort(cartes.begin(), cartes.end(), [](const auto& a, const auto& b) {
        if (a.second.actif != b.second.actif)
            return a.second.actif;
        return texte::comparer_points_de_code(a.first, b.first) < 0;
    });
    QList<FicheCatalogue> resultat;
    resultat.reserve(cartes.size());
    for (auto& c : cartes)
        resultat.append(std::move(c.second));
    return resultat;
}

std::optional<FicheCatalogue> fiche(const QString& nom)
{
    const QString cle = _cle(nom);
    // Every call rebuilds the whole catalogue, so avoid calling this in a loop. Archived fiches
    // marked as merged are not in that list and are therefore not found.
    for (const FicheCatalogue& f : lister(true))
        if (_cle(f.nom) == cle)
            return f;
    return std::nullopt;
}

QList<FicheCatalogue> filtrer(const QList<FicheCatalogue>& fiches, const QString& recherche, const QString& categorie,
                              const QString& source, const QString& etat)
{
    // The search text is cleaned as well as folded; category and source are only folded. A
    // criterion that ends up empty filters nothing.
    const QString t = texte::replier_casse(texte::nettoyer(recherche));
    const QString cat = texte::replier_casse(categorie);
    const QString src = texte::replier_casse(source);
    // The criteria add up: a card must pass each one. The search accepts part of a name or
    // barcode, whereas category and source must match in full, apart from case.
    const auto passe = [&](const FicheCatalogue& f) {
        if (!t.isEmpty() && !texte::replier_casse(f.nom).contains(t) && !texte::replier_casse(f.code_barres).contains(t))
            return false;
        if (!cat.isEmpty() && texte::replier_casse(f.categorie) != cat)
            return false;
        if (!src.isEmpty() && std::none_of(f.sources.begin(), f.sources.end(), [&](const SourceFiche& s) {
                return texte::replier_casse(s.source) == src;
            }))
            return false;
        // Without a state, archived cards pass too if the caller's list holds them.
        if (etat.isEmpty())
            return true;
        // Must stay ahead of the next test, which drops archived cards for the remaining states.
        if (etat == QStringLiteral("archives"))
            return !f.actif;
        if (!f.actif)
            return false;
        if (etat == QStringLiteral("rupture"))
            return f.alerte == ALERTE_RUPTURE;
        // Ruptures are included, since alerte gives a card one value only and an empty stock would
        // otherwise vanish from this view.
        if (etat == QStringLiteral("sous_seuil"))
            return f.alerte == ALERTE_SOUS_SEUIL || f.alerte == ALERTE_RUPTURE;
        // Looks at the total, not the alert: a card with 3 in stock and a threshold of 5 appears
        // both here and under "sous_seuil".
        if (etat == QStringLiteral("en_stock"))
            return f.stock_total > 0.0;
        if (etat == QStringLiteral("sans_source"))
            return f.sources.isEmpty();
        // An unknown state does not empty the list: it shows the active cards that passed the
        // other criteria.
        return true;
    };
    QList<FicheCatalogue> gardees;
    for (const FicheCatalogue& f : fiches)
        if (passe(f))
            gardees.append(f);
    return gardees;
}

QStringList categories()
{
    // Forme repliée -> nom : celui des réglages d'abord, puis le premier stocké.
    IndexParCle<QString> noms;
    for (const QString& activite : app::depot::activites(false))
        noms.ajouter_si_absente(texte::replier_casse(activite), activite);
    auto curseur = app::base_donnees::connexion().executer(
        QStringLiteral("SELECT DISTINCT activite FROM correspondance_articles"));
    while (const auto ligne = curseur.suivante()) {
        // Cleaned before the test, so that an activity made only of spaces is not offered as a
        // category.
        const QString activite = texte::nettoyer(ligne->valeur(0).toString());
        if (!activite.isEmpty())
            noms.ajouter_si_absente(texte::replier_casse(activite), activite);
    }
    QStringList resultat = noms.valeurs();
    articles_communs::interne::_trier_par_forme_repliee(resultat);
    return resultat;
}

QStringList sources() { return articles_communs::sources_disponibles(); }

namespace interne {

std::optional<DepotStock> _stock() { return articles_communs::interne::_stock(); }

// Throws instead of returning nothing, so callers can use the result without testing it.
DepotStock _stock_obligatoire()
{
    if (const auto stock = articles_communs::stock_disponible(true))
        return *stock;
    throw articles_communs::ErreurArticle(QStringLiteral("TavuStock n'est pas disponible sur ce poste."));
}

// Goes through indexer_fiches so that changes apply to the same fiche the catalogue shows. The
// whole table is read at each call. The result can be archived: a caller that needs an active
// fiche must test it.
std::optional<Enregistrement> _fiche_stock(const std::optional<DepotStock>& stock, const QString& nom)
{
    if (!stock)
        return std::nullopt;
    const auto index = indexer_fiches(*stock);
    // The pointer leads into the local index, hence the copy returned.
    if (const Enregistrement* f = index.trouver(_cle(nom)))
        return *f;
    return std::nullopt;
}

}  // namespace interne

}  // namespace catalogue_articles
