// Harmonisation des listes d'articles : la liste du poste suit les tarifs et
// les fiches de stock qui voyagent, et les articles de la liste reçoivent
// leur fiche de stock là où c'est permis.
#include "articles_communs.h"

#include "app/base_donnees.h"
#include "app/config.h"
#include "app/depot_clients.h"
#include "app/depot_journal.h"
#include "app/depot_listes.h"
#include "app/depot_parametres.h"
#include "commun/texte.h"
#include "tavustock/config.h"

#include <algorithm>

namespace articles_communs {

namespace texte = commun::texte;
using commun::sqlite::TransactionEcriture;

namespace {

const QString SUPPRIMER_DE_LA_LISTE = QStringLiteral("DELETE FROM listes WHERE categorie = ? AND valeur = ?");

// Clés des noms de la première colonne de ces requêtes.
QSet<QString> cles_de(Connexion& conn, const QStringList& requetes)
{
    QSet<QString> cles;
    for (const QString& sql : requetes) {
        auto curseur = conn.executer(sql);
        while (const auto ligne = curseur.suivante())
            cles.insert(_cle(ligne->valeur(0).toString()));
    }
    return cles;
}

// Étapes de la liste : les archivés en sortent, les noms qui justifient un
// article y entrent. Rend l'index de la liste qui en résulte.
interne::IndexParCle<QString> accorder_la_liste(Connexion& conn, const interne::FichesStock& fiches, bool premiere,
                                                ResultatHarmonisation& resultat)
{
    interne::IndexParCle<QString> lue;
    for (const QString& valeur : app::depot::valeurs_liste(app::config::CATEGORIE_ARTICLE))
        lue.ajouter_si_absente(_cle(valeur), valeur);

    interne::IndexParCle<QString> liste;
    for (const auto& [cle, valeur] : lue) {
        if (!fiches.archivees.contains(cle)) {
            liste.ajouter_si_absente(cle, valeur);
            continue;
        }
        conn.executer(SUPPRIMER_DE_LA_LISTE, {app::config::CATEGORIE_ARTICLE, valeur});
        resultat.retires_liste.append(valeur);
    }

    // Les noms des prix passent avant ceux des fiches actives.
    const QStringList candidats = interne::_noms_hors_liste(conn, premiere) + fiches.actives.valeurs();
    for (const QString& candidat : candidats) {
        const QString nom = app::depot::normaliser_nom(candidat);
        const QString cle = _cle(nom);
        if (nom.isEmpty() || liste.contient(cle) || fiches.archivees.contains(cle))
            continue;
        conn.executer(QStringLiteral("INSERT OR IGNORE INTO listes (categorie, valeur) VALUES (?, ?)"),
                      {app::config::CATEGORIE_ARTICLE, nom});
        liste.ajouter_si_absente(cle, nom);
        resultat.ajoutes_liste.append(nom);
    }
    return liste;
}

// Étape des fiches : chaque article de la liste sans fiche en reçoit une, ou,
// après la première passe, quitte la liste quand rien ne l'utilise plus.
void accorder_les_fiches(Connexion& conn, const DepotStock& stock, const interne::FichesStock& fiches,
                         const interne::IndexParCle<QString>& liste, bool reprise, ResultatHarmonisation& resultat)
{
    const QString unite = app::depot::unite_travail() == app::config::UNITE_METRE ? tavustock::config::UNITE_METRE
                                                                                  : tavustock::config::UNITE_QUANTITE;
    QSet<QString> utilises;
    if (!reprise)
        utilises = cles_de(conn, {QStringLiteral("SELECT DISTINCT article FROM operations WHERE TRIM(article) <> ''"),
                                  QStringLiteral("SELECT article FROM tarifs_articles WHERE prix_base IS NOT NULL"),
                                  QStringLiteral("SELECT DISTINCT article FROM tarifs_clients")});

    QList<std::pair<QString, QString>> entrees = liste.paires();
    std::stable_sort(entrees.begin(), entrees.end(), [](const auto& a, const auto& b) {
        return texte::comparer_points_de_code(a.first, b.first) < 0;
    });
    for (const auto& [cle, valeur] : entrees) {
        if (fiches.actives.contient(cle) || fiches.archivees.contains(cle))
            continue;
        const QString nom = app::depot::normaliser_nom(valeur);
        if (!reprise && !utilises.contains(cle)) {
            TransactionEcriture transaction(conn);
            conn.executer(SUPPRIMER_DE_LA_LISTE, {app::config::CATEGORIE_ARTICLE, valeur});
            conn.executer(QStringLiteral("DELETE FROM correspondance_articles WHERE TRIM(article) = ? COLLATE NOCASE"),
                          {nom});
            transaction.valider();
            resultat.retires_liste.append(valeur);
            continue;
        }
        try {
            stock.creer_article({{QStringLiteral("nom"), nom}, {QStringLiteral("unite"), unite}});
        } catch (const commun::ErreurValeur&) {
            // Refus de la fiche : la valeur reste, réessayée à la passe suivante.
            continue;
        }
        resultat.fiches_creees.append(valeur);
    }
}

}  // namespace

ResultatHarmonisation harmoniser(bool creer_fiches_stock)
{
    ResultatHarmonisation resultat;
    Connexion& conn = app::base_donnees::connexion();
    const auto stock = interne::_stock();
    const interne::FichesStock fiches = stock ? interne::_fiches_stock(*stock) : interne::FichesStock{};

    bool premiere = false;
    interne::IndexParCle<QString> liste;
    {
        // Retraits et ajouts de la liste en une transaction : annulés ensemble
        // quand une erreur interrompt la passe.
        TransactionEcriture transaction(conn);
        premiere = app::depot::parametre(CLE_PREMIERE_HARMONISATION, QString()).isEmpty();
        liste = accorder_la_liste(conn, fiches, premiere, resultat);
        transaction.valider();
    }
    if (premiere)
        app::depot::definir_parametre(CLE_PREMIERE_HARMONISATION, app::depot::_maintenant());

    if (!creer_fiches_stock || !stock || !_creation_fiches_autorisee)
        return resultat;
    const bool reprise = app::depot::parametre(CLE_PREMIERES_FICHES, QString()).isEmpty();
    accorder_les_fiches(conn, *stock, fiches, liste, reprise, resultat);
    if (reprise)
        app::depot::definir_parametre(CLE_PREMIERES_FICHES, app::depot::_maintenant());
    return resultat;
}

std::optional<ResultatHarmonisation> harmoniser_sans_erreur(bool creer_fiches_stock)
{
    if (!_automatique || app::base_donnees::_connexion() == nullptr)
        return std::nullopt;
    try {
        return harmoniser(creer_fiches_stock);
    } catch (...) {
        // Sans bruit : la prochaine passe réessaie.
        return std::nullopt;
    }
}

}  // namespace articles_communs
