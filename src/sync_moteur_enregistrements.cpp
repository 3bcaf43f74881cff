// Enregistrements de synchronisation : ce qu'un secondaire envoie pour une
// ligne locale, ce qu'il donne à son écrivain pour un enregistrement reçu, et
// les droits du compte sur chaque table.
#include "sync_moteur.h"

#include "app/depot_operations.h"
#include "app/pieces.h"
#include "commun/erreurs.h"
#include "commun/texte.h"
#include "serveur_reseau.h"

#include <map>

namespace sync_moteur {

// The link columns travel with an operation in both directions, but champs_compares leaves them
// out. A difference in those columns alone therefore never decides between two versions of the
// same date.
const QStringList CHAMPS_OPERATION = app::depot::COLONNES_OPERATION + app::depot::COLONNES_LIEN_IMPAYE;

namespace {

const QString UID = QStringLiteral("uid");
const QString MODIFIE_LE = QStringLiteral("modifie_le");
const QString CREE_LE = QStringLiteral("cree_le");
const QString ARTICLE = QStringLiteral("article");
const QString CLIENT_UID = QStringLiteral("client_uid");

// Forme de l'enregistrement envoyé d'une table dont les lignes ont un uid.
struct Forme {
    QStringList champs;    // champs de la ligne
    QStringList identite;  // uid et horodatages de la ligne, dans l'ordre envoyé
    QStringList liens;     // uid des lignes visées, pris dans `liens`
    bool booleens = false; // `actif` envoyé en vrai ou faux
};

// Built at the first call and then shared; C++ guarantees a single initialisation even when
// several threads arrive together. A table added here is at once accepted by the sending,
// receiving and comparison functions, which all look it up by name.
const std::map<QString, Forme>& formes()
{
    static const std::map<QString, Forme> formes = {
        {QStringLiteral("clients"), {CHAMPS_CLIENT, {UID, MODIFIE_LE}, {}, true}},
        {QStringLiteral("operations"), {CHAMPS_OPERATION, {UID, MODIFIE_LE}, {CLIENT_UID}, false}},
        {QStringLiteral("depots"), {CHAMPS_DEPOT, {UID, MODIFIE_LE}, {}, true}},
        {QStringLiteral("articles"), {CHAMPS_ARTICLE, {UID, MODIFIE_LE}, {}, true}},
        {QStringLiteral("mouvements"),
         {CHAMPS_MOUVEMENT, {UID, CREE_LE}, {QStringLiteral("article_uid"), QStringLiteral("depot_uid")}, false}},
        {QStringLiteral("fournisseurs"), {CHAMPS_FOURNISSEUR, {UID, MODIFIE_LE, CREE_LE}, {}, true}},
        {QStringLiteral("achats"),
         {CHAMPS_ACHAT,
          {UID, CREE_LE, MODIFIE_LE},
          {QStringLiteral("fournisseur_uid"), QStringLiteral("article_uid"), QStringLiteral("depot_uid")},
          false}},
        {QStringLiteral("paiements_fournisseurs"),
         {CHAMPS_PAIEMENT_FOURNISSEUR, {UID, CREE_LE, MODIFIE_LE}, {QStringLiteral("fournisseur_uid")}, false}},
    };
    return formes;
}

// Never returns, so callers can dereference the iterator they have just tested. Throwing keeps a
// misspelt table name from producing an empty record that would then be exchanged.
[[noreturn]] void table_inconnue(const QString& table)
{
    throw commun::ErreurValeur(QStringLiteral("Table de synchronisation inconnue : ") + table);
}

// Texte d'une valeur sans blancs des bouts ; "" pour la valeur nulle.
QString texte_net(const commun::Valeur& valeur)
{
    return commun::texte::nettoyer(commun::texte_valeur(valeur));
}

}  // namespace

// Returns a copy in which the fields named in champs_bool become real booleans: what est_faux
// recognises goes out as false, everything else as true. The loop runs over the record's own
// fields, so a name in champs_bool that the record lacks is not added.
Enregistrement _lignes_vers_json(const Enregistrement& valeurs, const QSet<QString>& champs_bool)
{
    Enregistrement resultat;
    for (const auto& [cle, valeur] : valeurs)
        resultat.definir(cle, champs_bool.contains(cle) ? QVariant(!commun::est_faux(valeur)) : valeur);
    return resultat;
}

// The row supplies its own fields and `liens` the uids of the rows it points to, which the caller
// must have resolved beforehand. Tables with a layout of their own return early; the others follow
// their entry in formes(), and an unknown name throws.
Enregistrement _enregistrement_pousse(const QString& table, const Enregistrement& ligne, const Enregistrement& liens)
{
    Enregistrement enregistrement;
    // This price has no uid: the article text is its key. Trimming it makes " Vis 12 " and "Vis
    // 12" leave under the same key.
    if (table == QStringLiteral("tarifs_articles")) {
        enregistrement.definir(ARTICLE, texte_net(ligne.valeur(ARTICLE)));
        enregistrement.definir(QStringLiteral("prix_base"), ligne.valeur(QStringLiteral("prix_base")));
        enregistrement.definir(MODIFIE_LE, ligne.valeur(MODIFIE_LE));
        return enregistrement;
    }
    // The key here is the pair of client uid and article, both trimmed. The client uid is read
    // from `liens`, not from the row.
    if (table == QStringLiteral("tarifs_clients")) {
        enregistrement.definir(CLIENT_UID, texte_net(liens.valeur(CLIENT_UID)));
        enregistrement.definir(ARTICLE, texte_net(ligne.valeur(ARTICLE)));
        enregistrement.definir(QStringLiteral("prix_special"), ligne.valeur(QStringLiteral("prix_special")));
        enregistrement.definir(MODIFIE_LE, ligne.valeur(MODIFIE_LE));
        return enregistrement;
    }
    if (table == QStringLiteral("pieces")) {
        enregistrement = app::pieces::vers_sync(ligne);
        // Set after the conversion, so that the client uid sent is the one the caller resolved.
        enregistrement.definir(CLIENT_UID, liens.valeur(CLIENT_UID));
        return enregistrement;
    }
    if (table == QStringLiteral("suppressions")) {
        for (const QString& champ : {QStringLiteral("type_donnee"), QStringLiteral("cle"), QStringLiteral("supprime_le")})
            enregistrement.definir(champ, ligne.valeur(champ));
        return enregistrement;
    }

    const auto forme = formes().find(table);
    if (forme == formes().end())
        table_inconnue(table);
    // Own fields first, then identity, then links. A movement thus gets its CHAMPS_MOUVEMENT
    // fields, then uid and cree_le, then article_uid and depot_uid.
    for (const QString& champ : forme->second.champs + forme->second.identite)
        enregistrement.definir(champ, ligne.valeur(champ));
    for (const QString& lien : forme->second.liens)
        enregistrement.definir(lien, liens.valeur(lien));
    return forme->second.booleens ? _lignes_vers_json(enregistrement) : enregistrement;
}

// Three outcomes: the received record whole, nothing when the table's own exchange does the
// writing, or a record rebuilt field by field. Nothing is therefore not an error; an unknown table
// throws instead.
std::optional<Enregistrement> _enregistrement_upsert(const QString& table, const Enregistrement& recu)
{
    static const QStringList TELS_QUELS = {QStringLiteral("fournisseurs"), QStringLiteral("achats"),
                                           QStringLiteral("paiements_fournisseurs"), QStringLiteral("pieces")};
    static const QStringList ECRITS_PAR_LEUR_ECHANGE = {QStringLiteral("tarifs_articles"),
                                                        QStringLiteral("tarifs_clients"),
                                                        QStringLiteral("suppressions")};
    if (TELS_QUELS.contains(table))
        return recu;
    if (ECRITS_PAR_LEUR_ECHANGE.contains(table))
        return std::nullopt;
    const auto forme = formes().find(table);
    if (forme == formes().end())
        table_inconnue(table);

    const bool mouvement = table == QStringLiteral("mouvements");
    Enregistrement enregistrement;
    // Copying just the listed fields keeps any extra field sent by the principal away from the
    // writer. The `liens` of the form are not consulted here, so a caller that needs a link uid
    // must take it from the received record.
    for (const QString& champ : forme->second.champs)
        enregistrement.definir(champ, recu.valeur(champ));
    enregistrement.definir(UID, recu.valeur(UID));
    // Fixed on this side, whatever the principal sent.
    enregistrement.definir(QStringLiteral("entreprise_id"), QStringLiteral("local"));
    // Un mouvement porte déjà modifie_le parmi ses champs.
    if (mouvement)
        enregistrement.definir(CREE_LE, recu.valeur(CREE_LE));
    else
        enregistrement.definir(MODIFIE_LE, recu.valeur(MODIFIE_LE));
    return enregistrement;
}

namespace {

// Une valeur écrite pareil qu'elle vienne de la base ou du réseau (1 et vrai,
// 400 et 400.0, nul et vide se confondent).
QString forme_canonique(const commun::Valeur& valeur)
{
    // A null QString compares equal to an empty one, which is how null and empty text end up
    // identical.
    if (commun::est_nul(valeur))
        return {};
    switch (valeur.typeId()) {
    case QMetaType::Bool:
        return valeur.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Double:
        // Integers and reals share one path: 400 and 400.0 both give "400", and 0.1 + 0.2 gives
        // "0.3" because fifteen digits drop the rounding noise. Numbers held as text are not
        // parsed and go through the default case.
        return QString::number(valeur.toDouble(), 'g', 15);
    default:
        return commun::texte::nettoyer(commun::texte_valeur(valeur));
    }
}

// Tables without an entry in formes(), such as pieces or tarifs_clients, throw here and so cannot
// be compared by content.
const QStringList& champs_compares(const QString& table)
{
    if (table == QStringLiteral("operations"))
        return app::depot::COLONNES_OPERATION;
    const auto forme = formes().find(table);
    if (forme == formes().end())
        table_inconnue(table);
    return forme->second.champs;
}

QString contenu(const QString& table, const Enregistrement& ligne)
{
    // The separator keeps field boundaries visible: without it, "ab" then "c" would equal "a" then
    // "bc".
    return _valeurs_comparees(table, ligne).join(QChar(0x1f));
}

}  // namespace

// The order is that of champs_compares, so two lists for the same table can be compared position
// by position.
QStringList _valeurs_comparees(const QString& table, const Enregistrement& ligne)
{
    QStringList valeurs;
    for (const QString& champ : champs_compares(table))
        valeurs.append(forme_canonique(ligne.valeur(champ)));
    return valeurs;
}

// Dates are compared as text, which requires both sides to write them in the same sortable format.
// On equal dates the greater content wins: "95" beats "400" because the comparison is textual. The
// choice is arbitrary, but two posts holding the same two versions pick the same one. Identical
// content returns false, so nothing needs rewriting.
bool _l_emporte(const QString& table, const Enregistrement& recu, const Enregistrement& local)
{
    const QString date_recue = commun::texte_valeur(recu.valeur(MODIFIE_LE));
    const QString date_locale = commun::texte_valeur(local.valeur(MODIFIE_LE));
    if (date_recue != date_locale)
        return date_recue > date_locale;
    return contenu(table, recu) > contenu(table, local);
}

// Without a session an empty user is passed on, and peut_lire decides what that means.
bool _lisible(const std::shared_ptr<serveur_reseau::Session>& session, const QString& table)
{
    return serveur_reseau::peut_lire(session ? session->utilisateur() : QJsonObject(), table);
}

bool _modifiable(const std::shared_ptr<serveur_reseau::Session>& session, const QString& table)
{
    return serveur_reseau::peut_ecrire(session ? session->utilisateur() : QJsonObject(), table);
}

}  // namespace sync_moteur
