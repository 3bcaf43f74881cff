// Fiche client, identifiants ICE et IF, recherche des clients et comparaison des noms.
#include "app/depot_clients.h"
#include "app/depot_journal.h"
#include "app/depot_interne.h"

#include "app/base_donnees.h"
#include "app/calculs.h"
#include "commun/texte.h"

namespace app::depot {

namespace {

using commun::Genre;
namespace texte = commun::texte;

using commun::est_faux;

// True only for a value of text type: null and the number 0 give false, so _valeurs_client tests
// null separately.
bool est_texte_vide(const Valeur& v)
{
    return commun::genre(v) == Genre::Texte && v.toString().isEmpty();
}

// Forme comparée d'un nom : normalisée puis repliée.
QString forme_comparee(const Valeur& nom)
{
    return texte::replier_casse(normaliser_nom(nom));
}

// _ecrire_identifiants_client looks up a label for each changed column, so a column added to
// COLONNES_IDENTIFIANTS needs its entry here.
const commun::TableOrdonnee<QString> LIBELLES_IDENTIFIANTS = {
    {QStringLiteral("ice"), QStringLiteral("ICE")},
    {QStringLiteral("identifiant_fiscal"), QStringLiteral("IF")},
};

QString ou_tiret(const QString& valeur)
{
    return valeur.isEmpty() ? QStringLiteral("—") : valeur;
}

std::optional<Enregistrement> premier_client(const QString& sql, const commun::sqlite::Parametres& parametres)
{
    const auto ligne = base_donnees::connexion().premiere_ligne(sql, parametres);
    if (!ligne)
        return std::nullopt;
    return ligne->enregistrement();
}

}  // namespace

// --- Clients : fiche et identifiants ---

namespace interne {

// Walks COLONNES_CLIENT rather than the input, so the result holds the nine columns whatever was
// given, and other keys such as "ice" are dropped.
Enregistrement _valeurs_client(const Enregistrement& donnees)
{
    Enregistrement valeurs;
    for (const QString& colonne : COLONNES_CLIENT) {
        const Valeur v = donnees.valeur(colonne);
        // Null and empty text become 0.0 here without going through calculs::nombre, so the
        // numeric columns always receive a number.
        if (COLONNES_CLIENT_NUMERIQUES.contains(colonne))
            valeurs.definir(colonne, commun::est_nul(v) || est_texte_vide(v) ? 0.0 : calculs::nombre(v));
        else
            valeurs.definir(colonne, est_faux(v) ? QString() : calculs::texte(v));
    }
    return valeurs;
}

void _ecrire_identifiants_client(Connexion& conn, qint64 client_id, const Enregistrement& donnees,
                                 const QString& journaliser_nom)
{
    QStringList colonnes;
    QList<QString> nouvelles;
    for (const QString& colonne : COLONNES_IDENTIFIANTS) {
        const Valeur v = donnees.valeur(colonne);
        // Null means not given, and the stored identifier stays. An empty text is a given value
        // and clears it, unlike in modifier_client_infos.
        if (commun::est_nul(v))
            continue;
        colonnes.append(colonne);
        nouvelles.append(calculs::texte(v));
    }
    if (colonnes.isEmpty())
        return;

    // The old values are needed for the comparison and the journal text; an unknown client ends
    // the call without writing.
    const auto stockes = conn.premiere_ligne(
        QStringLiteral("SELECT ice, identifiant_fiscal FROM clients WHERE id = ?"), {client_id});
    if (!stockes)
        return;
    QStringList parties;
    for (qsizetype i = 0; i < colonnes.size(); ++i) {
        // Each change adds one piece of journal text: an empty ice replaced by "123" gives "ICE :
        // — -> 123". If no piece is produced, neither the UPDATE nor the journal entry takes
        // place.
        const QString avant = commun::texte_valeur(stockes->valeur(colonnes[i]));
        if (avant != nouvelles[i])
            parties.append(LIBELLES_IDENTIFIANTS[colonnes[i]] + QStringLiteral(" : ") + ou_tiret(avant) +
                           QStringLiteral(" -> ") + ou_tiret(nouvelles[i]));
    }
    if (parties.isEmpty())
        return;

    QStringList affectations;
    QVariantList parametres;
    // Column names and values are added in the same pass so that they stay aligned, and the id
    // comes last for the WHERE. With both identifiers given, this makes "ice = ?,
    // identifiant_fiscal = ?" and three parameters. A given column that did not change is
    // rewritten with the same value.
    for (qsizetype i = 0; i < colonnes.size(); ++i) {
        affectations.append(colonnes[i] + QStringLiteral(" = ?"));
        parametres.append(nouvelles[i]);
    }
    parametres.append(client_id);
    conn.executer(QStringLiteral("UPDATE clients SET ") + affectations.join(QStringLiteral(", ")) +
                      QStringLiteral(" WHERE id = ?"),
                  parametres);

    // An empty journaliser_nom means the write is made without a journal entry of its own.
    if (!journaliser_nom.isEmpty())
        _journaliser(QStringLiteral("Modification"), QStringLiteral("client"), client_id, client_id,
                     journaliser_nom, parties.join(QStringLiteral(" ; ")));
}

// --- Clients : recherche et noms ---

const QRegularExpression CIVILITES(QStringLiteral("^(m|mr|mme|mde|mlle|melle)(\\.%1*|%1+)")
                                       .arg(texte::CLASSE_BLANCS),
                                   QRegularExpression::CaseInsensitiveOption |
                                       QRegularExpression::UseUnicodePropertiesOption);

// Removes one title at the start, and only when a dot or a blank follows it: "M. Atlas" and
// "Mr.Atlas" give "Atlas", "Marbre" stays whole, and "Mme." alone gives an empty text.
QString _sans_civilite(const QString& nom)
{
    const QRegularExpressionMatch civilite = CIVILITES.match(nom);
    return civilite.hasMatch() ? nom.mid(civilite.capturedEnd()) : nom;
}

}  // namespace interne

QList<Enregistrement> lister_clients(const QString& recherche, const QString& ville, bool actifs_seuls,
                                     const QString& commercial)
{
    // The always true condition lets each filter below add its own " AND ...". Values must be
    // appended in the order of their question marks.
    QString sql = QStringLiteral("SELECT * FROM clients WHERE 1 = 1");
    QVariantList parametres;
    if (actifs_seuls)
        sql += QStringLiteral(" AND actif = 1");
    // A search that is empty once cleaned adds no filter. Otherwise "cas" becomes "%cas%", bound
    // three times for the three columns.
    if (const QString cherche = texte::nettoyer(recherche); !cherche.isEmpty()) {
        sql += QStringLiteral(" AND (nom LIKE ? COLLATE NOCASE OR ville LIKE ? COLLATE NOCASE"
                              " OR telephone LIKE ? COLLATE NOCASE)");
        const QString motif = QLatin1Char('%') + cherche + QLatin1Char('%');
        parametres << motif << motif << motif;
    }
    if (const QString v = texte::nettoyer(ville); !v.isEmpty()) {
        sql += QStringLiteral(" AND ville = ? COLLATE NOCASE");
        parametres << v;
    }
    // The special value is tested first, before the argument is cleaned and taken as a name. TRIM
    // also catches a column holding only spaces; a NULL column would not match.
    if (commercial == config::FILTRE_SANS_COMMERCIAL) {
        sql += QStringLiteral(" AND TRIM(commercial) = ''");
    } else if (const QString c = texte::nettoyer(commercial); !c.isEmpty()) {
        sql += QStringLiteral(" AND commercial = ? COLLATE NOCASE");
        parametres << c;
    }
    sql += QStringLiteral(" ORDER BY nom COLLATE NOCASE");
    return base_donnees::connexion().enregistrements(sql, parametres);
}

std::optional<Enregistrement> obtenir_client(qint64 client_id)
{
    return premier_client(QStringLiteral("SELECT * FROM clients WHERE id = ?"), {client_id});
}

std::optional<Enregistrement> client_par_uid(const QString& uid)
{
    return premier_client(QStringLiteral("SELECT * FROM clients WHERE uid = ?"), {uid});
}

QString normaliser_nom(const Valeur& texte)
{
    if (est_faux(texte))
        return QString();
    // The parameter bears the same name as the namespace alias; lookup before "::" ignores
    // variables, so this call does reach commun::texte.
    return texte::normaliser_nom(commun::texte_valeur(texte));
}

std::optional<Enregistrement> client_par_nom(const QString& nom, std::optional<qint64> sauf_id)
{
    const QString cherche = texte::nettoyer(nom);
    if (cherche.isEmpty())
        return std::nullopt;
    auto& conn = base_donnees::connexion();

    // Le nom tel que stocké, à la casse ASCII près : une requête sur l'index.
    QString sql = QStringLiteral("SELECT * FROM clients WHERE nom = ? COLLATE NOCASE");
    QVariantList parametres{cherche};
    if (sauf_id) {
        // The excluded client is filtered here and again in the loop below, because the second
        // query reads the whole table.
        sql += QStringLiteral(" AND id <> ?");
        parametres << *sauf_id;
    }
    if (const auto exact = conn.premiere_ligne(sql, parametres))
        return exact->enregistrement();

    // Sinon un seul passage : forme normalisée d'abord, civilité ensuite.
    const QString cible = forme_comparee(cherche);
    // Equal to cible when the name has no title, and empty when the name is nothing but a title.
    const QString cible_sans_civilite = forme_comparee(interne::_sans_civilite(cherche));
    std::optional<Enregistrement> candidat;
    auto curseur = conn.executer(QStringLiteral("SELECT * FROM clients"));
    while (const auto ligne = curseur.suivante()) {
        if (sauf_id && ligne->valeur(QStringLiteral("id")).toLongLong() == *sauf_id)
            continue;
        const Valeur nom_stocke = ligne->valeur(QStringLiteral("nom"));
        const QString forme = forme_comparee(nom_stocke);
        // A match on the full form wins at once, even over a candidate kept from an earlier row.
        if (forme == cible)
            return ligne->enregistrement();
        // Only the first candidate is kept. An empty target is skipped, otherwise a search for
        // "Mme." would match a stored name that is empty or only a title.
        if (candidat || cible_sans_civilite.isEmpty())
            continue;
        // Searching "M. Atlas" accepts a stored "Atlas" through the first test and "Mme Atlas"
        // through the second, which strips the stored title as well.
        if (forme == cible_sans_civilite ||
            forme_comparee(interne::_sans_civilite(commun::texte_valeur(nom_stocke))) == cible_sans_civilite)
            candidat = ligne->enregistrement();
    }
    // Reached once all rows are read, so a looser match is returned only when no full form
    // matched.
    return candidat;
}

bool nom_existe(const QString& nom, std::optional<qint64> sauf_id)
{
    // As tolerant as client_par_nom: with "Atlas" stored, "Mme Atlas" already exists.
    return client_par_nom(nom, sauf_id).has_value();
}

}  // namespace app::depot
