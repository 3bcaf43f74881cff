// Listes de choix : commerciaux, activités et types de livraison stockés en
// paramètres, table des listes (villes, articles, types de livraison), villes
// des clients et filtre des commerciaux.
#include "app/depot_listes.h"
#include "app/depot_parametres.h"
#include "app/depot_interne.h"

#include "app/base_donnees.h"
#include "commun/texte.h"

namespace app::depot {

namespace {

namespace texte = commun::texte;

// Garde la première écriture de chaque valeur, à la casse Unicode près.
QStringList sans_doublons(const QStringList& valeurs)
{
    // The set holds case-folded forms while the list keeps the original spellings in order of
    // arrival: "Béton" followed by "BÉTON" gives the single entry "Béton".
    QSet<QString> vus;
    QStringList gardes;
    for (const QString& v : valeurs) {
        const QString forme = texte::replier_casse(v);
        if (vus.contains(forme))
            continue;
        vus.insert(forme);
        gardes.append(v);
    }
    return gardes;
}

// Liste stockée sous `cle` (une valeur par ligne), `defaut` tant que la clé n'a
// jamais été écrite, puis les valeurs que `requete` trouve encore en usage.
QStringList liste_parametree(const QString& cle, const QStringList& defaut, bool inclure_utilises,
                             const QString& requete)
{
    QStringList valeurs;
    // A key without a row and a key stored empty are two different cases. The first falls back to
    // the defaults; the second gives no configured value, so a list emptied on purpose stays
    // empty. Hence parametre_ou_rien here rather than parametre, which would need a default text
    // to tell them apart.
    if (const auto stocke = parametre_ou_rien(cle)) {
        for (const QString& ligne : texte::lignes(*stocke))
            if (const QString v = texte::nettoyer(ligne); !v.isEmpty())
                valeurs.append(v);
    } else {
        valeurs = defaut;
    }
    // Values found in the data go after the configured ones, so when both hold the same name in
    // different case, sans_doublons keeps the configured spelling and its position.
    if (inclure_utilises) {
        auto curseur = base_donnees::connexion().executer(requete);
        while (const auto ligne = curseur.suivante())
            valeurs.append(ligne->valeur(0).toString());
    }
    return sans_doublons(valeurs);
}

// The newline is the separator that liste_parametree splits on. Blank names are dropped but
// duplicates are stored as given, since they are removed on reading. If no name is left, an empty
// value is still written, and that row keeps the defaults from coming back.
void definir_liste(const QString& cle, const QStringList& noms)
{
    QStringList gardes;
    for (const QString& nom : noms)
        if (const QString v = texte::nettoyer(nom); !v.isEmpty())
            gardes.append(v);
    definir_parametre(cle, gardes.join(QLatin1Char('\n')));
}

// Each key is shared by the reader and the writer of its list. Changing its text would leave the
// stored list unread and bring the defaults back.
const QString CLE_COMMERCIAUX = QStringLiteral("commerciaux");
const QString CLE_ACTIVITES = QStringLiteral("activites");
const QString CLE_TYPES_LIVRAISON = QStringLiteral("types_livraison");

}  // namespace

QStringList commerciaux(bool inclure_utilises)
{
    // The ORDER BY sorts only the values taken from clients; the configured names keep their
    // stored order in front of them.
    return liste_parametree(CLE_COMMERCIAUX, config::COMMERCIAUX_PAR_DEFAUT, inclure_utilises,
                            QStringLiteral("SELECT DISTINCT TRIM(commercial) AS nom FROM clients "
                                           "WHERE TRIM(commercial) <> '' ORDER BY nom COLLATE NOCASE"));
}

QStringList activites(bool inclure_utilisees)
{
    return liste_parametree(CLE_ACTIVITES, config::ACTIVITES_PAR_DEFAUT, inclure_utilisees,
                            QStringLiteral("SELECT DISTINCT TRIM(activite) AS nom FROM operations "
                                           "WHERE TRIM(activite) <> '' ORDER BY nom COLLATE NOCASE"));
}

QStringList types_livraison(bool inclure_utilises)
{
    // COALESCE turns a null delivery type into '', so operations without one add no entry to the
    // list.
    return liste_parametree(CLE_TYPES_LIVRAISON, config::TYPES_LIVRAISON, inclure_utilises,
                            QStringLiteral("SELECT DISTINCT TRIM(type_livraison) AS nom FROM operations "
                                           "WHERE TRIM(COALESCE(type_livraison, '')) <> '' "
                                           "ORDER BY nom COLLATE NOCASE"));
}

void definir_commerciaux(const QStringList& noms)
{
    definir_liste(CLE_COMMERCIAUX, noms);
}

void definir_activites(const QStringList& noms)
{
    definir_liste(CLE_ACTIVITES, noms);
}

void definir_types_livraison(const QStringList& noms)
{
    definir_liste(CLE_TYPES_LIVRAISON, noms);
}

bool commercial_correspond(const Valeur& commercial_client, const QString& choix)
{
    const QString commercial = calculs::texte(commercial_client);
    // This test comes before the name comparison, where an empty choice would match only clients
    // without a commercial instead of letting everyone through.
    if (choix.isEmpty())
        return true;
    // The special choice is compared exactly as given, before any cleaning or case folding, and
    // keeps only the clients whose commercial is empty.
    if (choix == config::FILTRE_SANS_COMMERCIAL)
        return commercial.isEmpty();
    // Both sides are folded with the same function as in sans_doublons, so a name picked from
    // commerciaux also finds clients whose commercial differs from it only in case.
    return texte::replier_casse(commercial) == texte::replier_casse(texte::nettoyer(choix));
}

QStringList valeurs_liste(const QString& categorie)
{
    QStringList valeurs;
    auto curseur = base_donnees::connexion().executer(
        QStringLiteral("SELECT valeur FROM listes WHERE categorie = ? ORDER BY valeur COLLATE NOCASE"), {categorie});
    while (const auto ligne = curseur.suivante())
        valeurs.append(ligne->valeur(0).toString());
    return valeurs;
}

namespace interne {

void _ajouter_liste(const QString& categorie, const Valeur& valeur)
{
    auto& conn = base_donnees::connexion();
    // This helper neither opens nor commits a transaction, so the value is kept or rolled back
    // together with the rest of the caller's write.
    _exiger_transaction(conn, "_ajouter_liste");
    const QString v = calculs::texte(valeur);
    // An empty value or an unknown category is skipped without an error, so the caller's
    // transaction goes on normally.
    if (v.isEmpty() || !config::CATEGORIES_LISTES.contains(categorie))
        return;
    // L'index unique (casse ASCII ignorée) garde la première écriture.
    conn.executer(QStringLiteral("INSERT OR IGNORE INTO listes (categorie, valeur) VALUES (?, ?)"), {categorie, v});
}

}  // namespace interne

void ajouter_valeur_liste(const QString& categorie, const Valeur& valeur)
{
    // The transaction has to be open before the call below, which requires one on this same
    // connection. It is committed even when nothing was inserted.
    commun::sqlite::TransactionEcriture portee(base_donnees::connexion());
    interne::_ajouter_liste(categorie, valeur);
    portee.valider();
}

void supprimer_valeur_liste(const QString& categorie, const QString& valeur)
{
    auto& conn = base_donnees::connexion();
    commun::sqlite::TransactionEcriture portee(conn);
    // When no row matches, the DELETE removes nothing and raises no error, so asking twice for the
    // same removal is harmless.
    conn.executer(QStringLiteral("DELETE FROM listes WHERE categorie = ? AND valeur = ?"), {categorie, valeur});
    portee.valider();
}

QStringList villes_utilisees(bool inclure_archives)
{
    QString sql = QStringLiteral("SELECT DISTINCT ville FROM clients WHERE ville <> ''");
    // The condition extends the WHERE clause, so it must be appended before the ORDER BY below.
    if (!inclure_archives)
        sql += QStringLiteral(" AND actif = 1");
    sql += QStringLiteral(" ORDER BY ville COLLATE NOCASE");
    // Unlike the lists built by liste_parametree, the towns do not go through sans_doublons;
    // DISTINCT in the query is the only thing that removes repeats.
    QStringList villes;
    auto curseur = base_donnees::connexion().executer(sql);
    while (const auto ligne = curseur.suivante())
        villes.append(ligne->valeur(0).toString());
    return villes;
}

}  // namespace app::depot
