/*
 * Gathers article names from the client database and the stock database and reduces them to sorted
 * lists. Stock is reached through _stock(), which gives nothing when it is not ready; the listing
 * functions then go on without that source. Names are normalised before they are compared, and
 * folded in case as well wherever _cle is used. Creating a stock record passes through
 * DepotStock::creer_article, where an installed function can take the place of the real creation.
 */
#include "articles_communs.h"

#include "app/base_donnees.h"
#include "app/config.h"
#include "app/depot_clients.h"
#include "app/depot_listes.h"
#include "app/liaison_stock.h"
#include "commun/texte.h"
#include "tavustock/base_donnees.h"
#include "tavustock/config.h"
#include "tavustock/depot.h"

#include <algorithm>

namespace articles_communs {

namespace texte = commun::texte;

namespace {

// The static is built on the first call and returned by reference, so _installer_creation_fiche
// can assign to it and creer_article sees the change.
std::function<qint64(const Enregistrement&)>& creation_remplacee()
{
    static std::function<qint64(const Enregistrement&)> f;
    return f;
}

// Première colonne de chaque ligne, telle quelle (une valeur nulle donne "").
QStringList premiere_colonne(Connexion& conn, const QString& sql)
{
    QStringList valeurs;
    auto curseur = conn.executer(sql);
    while (const auto ligne = curseur.suivante())
        valeurs.append(ligne->valeur(0).toString());
    return valeurs;
}

}  // namespace

void activer_automatique(bool valeur) { _automatique = valeur; }

void autoriser_creation_fiches(bool valeur) { _creation_fiches_autorisee = valeur; }

// --- Dépôt de stock ---

Connexion& DepotStock::connexion() const { return tavustock::base_donnees::connexion(); }

QList<Enregistrement> DepotStock::lister_articles(bool actifs_seuls) const
{
    return tavustock::depot::lister_articles(actifs_seuls);
}

QList<Enregistrement> DepotStock::lister_depots(bool actifs_seuls) const
{
    return tavustock::depot::lister_depots(actifs_seuls);
}

qint64 DepotStock::creer_article(const Enregistrement& donnees) const
{
    // An empty std::function tests false, so the stock depot does the work until a replacement is
    // installed.
    if (const auto& remplacee = creation_remplacee())
        return remplacee(donnees);
    return tavustock::depot::creer_article(donnees);
}

namespace interne {

// Spellings with the same key count as one article: "Vis  INOX" and "vis inox" both give "vis
// inox".
QString _cle(const QString& nom) { return texte::replier_casse(app::depot::normaliser_nom(nom)); }

std::optional<DepotStock> _stock()
{
    if (!app::liaison_stock::_pret())
        return std::nullopt;
    return DepotStock{};
}

void _trier_par_forme_repliee(QStringList& noms)
{
    // Each name is folded once here rather than at every comparison. Names with equal folded
    // forms, such as "Vis" and "VIS", keep their incoming order.
    QList<std::pair<QString, QString>> paires;
    paires.reserve(noms.size());
    for (const QString& nom : noms)
        paires.append({texte::replier_casse(nom), nom});
    std::stable_sort(paires.begin(), paires.end(), [](const auto& a, const auto& b) {
        return texte::comparer_points_de_code(a.first, b.first) < 0;
    });
    noms.clear();
    for (const auto& p : paires)
        noms.append(p.second);
}

FichesStock _fiches_stock(const DepotStock& stock)
{
    FichesStock fiches;
    // Held apart until the loop ends: an archived record with id 2 may come before an active one
    // with id 5 under the same key, and the key must then count as active only.
    QSet<QString> archivees;
    // The order by id decides which name stands for a key: with active records 3 "Vis" and 7
    // "VIS", ajouter_si_absente keeps "Vis".
    auto curseur = stock.connexion().executer(QStringLiteral("SELECT nom, actif FROM articles ORDER BY id"));
    while (const auto ligne = curseur.suivante()) {
        const QString nom = ligne->valeur(0).toString();
        if (ligne->valeur(1).toLongLong() != 0)
            fiches.actives.ajouter_si_absente(_cle(nom), app::depot::normaliser_nom(nom));
        else
            archivees.insert(_cle(nom));
    }
    // Une fiche active de la clé l'emporte sur ses fiches archivées.
    for (const QString& cle : archivees)
        if (!fiches.actives.contient(cle))
            fiches.archivees.insert(cle);
    return fiches;
}

QStringList _noms_hors_liste(Connexion& conn, bool avec_operations)
{
    // A row without a price does not justify an article; a withdrawn article keeps such a row and
    // would otherwise count again.
    QStringList noms = premiere_colonne(conn, QStringLiteral("SELECT article FROM tarifs_articles WHERE prix_base IS NOT NULL"));
    noms += premiere_colonne(
        conn, QStringLiteral("SELECT DISTINCT article FROM tarifs_clients WHERE prix_special IS NOT NULL"));
    if (avec_operations) {
        noms += premiere_colonne(conn, QStringLiteral("SELECT article FROM correspondance_articles"));
        noms += premiere_colonne(conn,
                                 QStringLiteral("SELECT DISTINCT article FROM operations WHERE TRIM(article) <> ''"));
    }
    return noms;
}

void _installer_creation_fiche(std::function<qint64(const Enregistrement&)> creation)
{
    creation_remplacee() = std::move(creation);
}

}  // namespace interne

using interne::_stock;

QStringList lister_noms()
{
    Connexion& conn = app::base_donnees::connexion();
    QStringList sources = app::depot::valeurs_liste(app::config::CATEGORIE_ARTICLE);
    sources += premiere_colonne(conn, QStringLiteral("SELECT DISTINCT article FROM operations WHERE TRIM(article) <> ''"));
    // Unlike _noms_hors_liste, this takes rows without a price too, since the aim is every known
    // name.
    sources += premiere_colonne(conn, QStringLiteral("SELECT article FROM tarifs_articles"));
    sources += premiere_colonne(conn, QStringLiteral("SELECT article FROM correspondance_articles"));
    if (const auto stock = _stock())
        for (const Enregistrement& fiche : stock->lister_articles(true))
            sources.append(fiche.valeur(QStringLiteral("nom")).toString());

    QStringList noms;
    QSet<QString> vus;
    for (const QString& brut : sources) {
        const QString nom = app::depot::normaliser_nom(brut);
        // Duplicates are judged on the normalised name, not on _cle, so "Vis" and "vis" both stay,
        // next to each other after the sort.
        if (nom.isEmpty() || vus.contains(nom))
            continue;
        vus.insert(nom);
        noms.append(nom);
    }
    interne::_trier_par_forme_repliee(noms);
    return noms;
}

QStringList catalogue()
{
    QStringList noms;
    QSet<QString> cles;
    for (const QString& valeur : app::depot::valeurs_liste(app::config::CATEGORIE_ARTICLE)) {
        // The key only detects duplicates; the stored spelling is what gets returned. With "Vis"
        // then "VIS" in the list, only "Vis" is kept.
        const QString cle = _cle(valeur);
        if (cle.isEmpty() || cles.contains(cle))
            continue;
        cles.insert(cle);
        noms.append(valeur);
    }
    interne::_trier_par_forme_repliee(noms);
    return noms;
}

std::optional<DepotStock> stock_disponible(bool creer_si_absent)
{
    auto stock = _stock();
    if (stock || !creer_si_absent)
        return stock;
    tavustock::base_donnees::initialiser();
    // Asked again rather than assumed ready, so the result can still be empty and callers must
    // test it even with creer_si_absent.
    return _stock();
}

QStringList sources_disponibles()
{
    QStringList noms;
    if (const auto stock = _stock())
        for (const Enregistrement& depot : stock->lister_depots(true))
            noms.append(depot.valeur(QStringLiteral("nom")).toString());
    return noms;
}

}  // namespace articles_communs
