// Ce que le poste principal sert et reçoit sur « /donnees/<table> », table
// par table. Les droits, l'uid et les erreurs sont vérifiés avant par les routes.
#include "serveur_reseau.h"
#include "serveur_reseau_interne.h"

#include "app/base_donnees.h"
#include "app/config.h"
#include "app/dates.h"
#include "app/depot_clients.h"
#include "app/depot_journal.h"
#include "app/depot_operations.h"
#include "app/depot_sync.h"
#include "app/pieces.h"
#include "app/tarifs.h"
#include "commun/enregistrement.h"
#include "commun/nombres.h"
#include "commun/sqlite.h"
#include "commun/texte.h"
#include "sync_moteur.h"
#include "sync_suppressions.h"

#include <QJsonArray>
#include <QJsonValue>

namespace serveur_reseau {

namespace {

// Marques des deux bases, la base client d'abord.
QJsonArray lister_marques()
{
    // Each value goes out as text, whatever its type in the base. The receiving side reads the
    // three fields it needs with toString(), which gives an empty string for any JSON value that
    // is not a string.
    QJsonArray marques;
    for (const commun::Enregistrement& marque : sync_suppressions::lister_toutes()) {
        QJsonObject objet;
        for (const auto& [cle, valeur] : marque)
            objet.insert(cle, commun::texte_valeur(valeur));
        marques.append(objet);
    }
    return marques;
}

// Marque reçue, déjà vérifiée et datée par la route : appliquée puis notée.
bool recevoir_marque(const QJsonObject& marque)
{
    // A field missing from the JSON arrives here as an empty string, because value() gives an
    // undefined value and toString() turns it into "".
    sync_suppressions::appliquer(marque.value(QStringLiteral("type_donnee")).toString(),
                                 marque.value(QStringLiteral("cle")).toString(),
                                 marque.value(QStringLiteral("supprime_le")).toString());
    // False says that no deletion mark held the row back. The receivers below that consult the
    // marks return true in that case, after writing nothing.
    return false;
}

namespace depot = app::depot;
using commun::Enregistrement;

// These names are used both to build the JSON served and to read the JSON received. Rows are
// matched between postes by uid, while the id stays a key of the local base.
const QString UID = QStringLiteral("uid");
const QString MODIFIE_LE = QStringLiteral("modifie_le");
const QString CLIENT_UID = QStringLiteral("client_uid");
const QString CLIENT_INCONNU = QStringLiteral("Client inconnu localement (pas encore synchronisé).");
const QString ARTICLE_MANQUANT = QStringLiteral("Article de tarif manquant.");

// Uids, names and dates are all handled as text obtained here, whatever type the JSON or the base
// gave them.
QString texte(const Enregistrement& ligne, const QString& champ)
{
    return commun::texte_valeur(ligne.valeur(champ));
}


// A missing or unreadable id gives 0, so pass a record read from the local base, not a received
// one.
qint64 id_de(const Enregistrement& ligne) { return ligne.valeur(QStringLiteral("id")).toLongLong(); }

// Shared by lister_clients and lister_operations, so both cover the same clients. Narrowing the
// arguments here would also drop the operations of the clients left out.
QList<Enregistrement> tous_les_clients() { return depot::lister_clients(QString(), QString(), false); }

// --- Contrôle des valeurs reçues, comme pour une saisie sur ce poste ---

[[noreturn]] void champ_refuse(const QString& champ, const QString& raison)
{
    // Throwing is what stops a bad row: the checks run before the first write of each receiver, so
    // a refused row leaves the base as it was.
    throw ErreurAuthentification(QStringLiteral("Requête invalide : champ « %1 » : %2").arg(champ, raison));
}

// Un montant ou une quantité : absent, vide ou un nombre.
void verifier_nombres(const Enregistrement& recu, const QStringList& champs)
{
    for (const QString& champ : champs) {
        const commun::Valeur valeur = recu.valeur(champ);
        // Null, numeric and boolean values pass as they are. Anything else is judged by its text:
        // once cleaned, it must be empty or readable by lire_reel, so "abc" is refused and the
        // cleaned text is quoted in the message.
        if (commun::est_nul(valeur) || valeur.typeId() == QMetaType::Double || valeur.typeId() == QMetaType::LongLong
            || valeur.typeId() == QMetaType::Int || valeur.typeId() == QMetaType::Bool)
            continue;
        const QString brut = commun::texte::nettoyer(commun::texte_valeur(valeur));
        if (!brut.isEmpty() && !commun::nombres::lire_reel(brut))
            champ_refuse(champ, QStringLiteral("nombre attendu, « %1 » reçu.").arg(brut));
    }
}

// Une date : absente, vide ou une vraie date.
void verifier_dates(const Enregistrement& recu, const QStringList& champs)
{
    // The first date that vers_iso cannot convert ends the loop, so the message names one field
    // even when several are wrong.
    for (const QString& champ : champs)
        if (!app::dates::vers_iso(recu.valeur(champ)))
            champ_refuse(champ, QStringLiteral("date invalide « %1 ».").arg(texte(recu, champ)));
}

// Un nom présent ne peut pas être vide ; absent, l'écrivain le refuse.
void verifier_nom_requis(const Enregistrement& recu, const QString& champ)
{
    // The name is cleaned before the test, so a name that cleaning reduces to nothing counts as
    // empty too.
    if (recu.contient(champ) && commun::texte::nettoyer(texte(recu, champ)).isEmpty())
        champ_refuse(champ, QStringLiteral("obligatoire, reçu vide."));
}

void verifier_client(const Enregistrement& recu)
{
    // Called before the deletion marks and the local row are looked at, so a client with a bad
    // name or amount is refused even if it would not have been written.
    verifier_nom_requis(recu, QStringLiteral("nom"));
    verifier_nombres(recu, {QStringLiteral("solde_initial"), QStringLiteral("instance_initiale")});
}

void verifier_operation(const Enregistrement& recu)
{
    namespace c = app::config;
    // Amounts and quantities are checked first, then the dates listed in the configuration. A new
    // numeric field of an operation has to be added here to be checked on reception.
    verifier_nombres(recu, {c::CHAMP_METRAGE, c::CHAMP_PRIX_UNITAIRE, c::CHAMP_REMISE, c::CHAMP_MONTANT_LIVRAISON,
                            c::CHAMP_MONTANT_PAYE});
    verifier_dates(recu, c::CHAMPS_DATES);
}

// Client d'une ligne reçue par son uid ; refusé (400) quand il n'est pas ici.
Enregistrement client_de(const Enregistrement& recu)
{
    // The lookup goes by client_uid, and callers take the local id from the record returned. An
    // operation or a price is thus attached to the right client even if the sender numbers its
    // clients differently.
    const std::optional<Enregistrement> client = depot::client_par_uid(texte(recu, CLIENT_UID));
    if (!client)
        throw ErreurAuthentification(CLIENT_INCONNU);
    return *client;
}

QString article_de(const Enregistrement& recu)
{
    // The cleaned name is the one used afterwards, both to write the price and to build the key of
    // its deletion mark. Using the raw text in one of the two places could make them disagree.
    const QString nom = commun::texte::nettoyer(texte(recu, QStringLiteral("article")));
    if (nom.isEmpty())
        throw ErreurAuthentification(ARTICLE_MANQUANT);
    return nom;
}

// Une modification faite ici que la version reçue écrase : notée au journal,
// comme sur un secondaire. Une ligne sans version reçue notée (créée ici, ou
// reçue avant que les versions ne soient notées) ne se compare pas.
void noter_si_perte(const QString& table, const Enregistrement& local, const Enregistrement& recu, qint64 client_id,
                    const QString& client_nom)
{
    // The engine decides whether a local change is lost, from both versions and the local date.
    // Without a loss, nothing goes to the journal.
    if (!sync_moteur::_perd_une_modification_locale(table, local, recu, texte(local, MODIFIE_LE)))
        return;
    // Any table other than "clients" is labelled as an operation, so a third table would need its
    // own label here. The detail text receives the local date first, then the received one.
    depot::journaliser_conflit_sync(table == QStringLiteral("clients") ? QStringLiteral("client")
                                                                        : QStringLiteral("opération"),
                                    id_de(local), client_id, client_nom,
                                    sync_moteur::_detail_conflit(texte(local, MODIFIE_LE), texte(recu, MODIFIE_LE)));
}

QJsonArray lister_clients()
{
    QJsonArray clients;
    for (const Enregistrement& client : tous_les_clients())
        clients.append(_servi(QStringLiteral("clients"), client));
    return clients;
}

bool recevoir_client(const QJsonObject& donnees)
{
    const Enregistrement recu = sync_moteur::_depuis_json(donnees);
    verifier_client(recu);
    const QString uid = texte(recu, UID);
    // The mark is checked before the local row is looked up. Otherwise a client deleted here would
    // be found missing and inserted again.
    if (sync_suppressions::bloque(QStringLiteral("clients"), uid))
        return true;
    // Tel que reçu : un champ absent prend la valeur par défaut du receveur,
    // et un nom absent est refusé.
    const std::optional<Enregistrement> local = depot::client_par_uid(uid);
    if (!local) {
        depot::inserer_client_depuis_sync(recu);
    } else if (sync_moteur::_l_emporte(QStringLiteral("clients"), recu, *local)) {
        // The journal entry needs the local record as read above, with the date and name it had
        // before being overwritten.
        noter_si_perte(QStringLiteral("clients"), *local, recu, id_de(*local), texte(*local, QStringLiteral("nom")));
        depot::ecraser_client_depuis_sync(id_de(*local), recu);
    } else {
        // The local version stays, so its rank is raised to have it served again. If the highest
        // rank is 57, the row takes 58, and a poste asking with depuis=57 receives it. Without
        // this, a poste already past the old rank would not get the row again.
        _toucher_rang(QStringLiteral("clients"), uid);
        return false;
    }
    // Reached after an insertion or an overwrite, not when the local version was kept. The noted
    // version is what later comparisons use to recognise a change made here.
    sync_moteur::_noter_version_recue(QStringLiteral("clients"), recu);
    return false;
}

QJsonArray lister_operations()
{
    QJsonArray operations;
    // The client's uid is added to each operation from the outer loop, as the receiver finds the
    // client by uid and not by client_id.
    for (const Enregistrement& client : tous_les_clients())
        for (const Enregistrement& operation : depot::lister_operations(id_de(client)))
            operations.append(_servi(QStringLiteral("operations"), operation, {{CLIENT_UID, client.valeur(UID)}}));
    return operations;
}

bool recevoir_operation(const QJsonObject& donnees)
{
    const Enregistrement recu = sync_moteur::_depuis_json(donnees);
    verifier_operation(recu);
    const QString uid = texte(recu, UID);
    if (sync_suppressions::bloque(QStringLiteral("operations"), uid))
        return true;
    // The client is looked up after the deletion mark. A deleted operation is therefore answered
    // with true even when its client is no longer here, instead of being refused.
    const Enregistrement client = client_de(recu);
    const std::optional<Enregistrement> local = depot::operation_par_uid(uid);
    if (!local) {
        depot::inserer_operation_depuis_sync(id_de(client), recu);
    } else if (sync_moteur::_l_emporte(QStringLiteral("operations"), recu, *local)) {
        noter_si_perte(QStringLiteral("operations"), *local, recu, id_de(client), texte(client, QStringLiteral("nom")));
        depot::ecraser_operation_depuis_sync(id_de(*local), recu);
    } else {
        _toucher_rang(QStringLiteral("operations"), uid);
        return false;
    }
    sync_moteur::_noter_version_recue(QStringLiteral("operations"), recu);
    return false;
}

QJsonArray lister_prix(const QString& sql)
{
    // The column names of the query become the JSON keys, so an alias in the SQL is part of the
    // exchange format.
    QJsonArray prix;
    for (const Enregistrement& ligne : app::base_donnees::connexion().enregistrements(sql))
        prix.append(sync_moteur::_vers_json(ligne));
    return prix;
}

QJsonArray lister_prix_base()
{
    return lister_prix(QStringLiteral("SELECT article, prix_base, modifie_le FROM tarifs_articles"));
}

bool recevoir_prix_base(const QJsonObject& donnees)
{
    const Enregistrement recu = sync_moteur::_depuis_json(donnees);
    verifier_nombres(recu, {QStringLiteral("prix_base")});
    const QString article = article_de(recu);
    // valider() is reached when the write has not thrown. The version dates are not compared in
    // this method: the received date goes to the engine with the price.
    commun::sqlite::TransactionEcriture portee(app::base_donnees::connexion());
    sync_moteur::_ecrire_prix_base(article, recu.valeur(QStringLiteral("prix_base")), texte(recu, MODIFIE_LE));
    portee.valider();
    return false;
}

QJsonArray lister_prix_speciaux()
{
    // The alias client_uid is the name that client_de reads on reception. The inner join leaves
    // out a special price whose client row does not exist.
    return lister_prix(QStringLiteral("SELECT c.uid AS client_uid, t.article, t.prix_special, t.modifie_le "
                                      "FROM tarifs_clients t JOIN clients c ON c.id = t.client_id"));
}

bool recevoir_prix_special(const QJsonObject& donnees)
{
    const Enregistrement recu = sync_moteur::_depuis_json(donnees);
    verifier_nombres(recu, {QStringLiteral("prix_special")});
    // The client and the article come before the mark, because the key of the mark is built from
    // the client's uid and the cleaned article name.
    const Enregistrement client = client_de(recu);
    const QString article = article_de(recu);
    const QString modifie_le = texte(recu, MODIFIE_LE);
    if (sync_suppressions::bloque(QStringLiteral("tarifs_clients"),
                                  app::tarifs::cle_tarif_client(texte(client, UID), article), modifie_le))
        return true;
    commun::sqlite::TransactionEcriture portee(app::base_donnees::connexion());
    sync_moteur::_ecrire_prix_special(id_de(client), article, recu.valeur(QStringLiteral("prix_special")), modifie_le);
    portee.valider();
    return false;
}

QJsonArray lister_pieces()
{
    QJsonArray pieces;
    // Deleted pieces are listed as well, so that their deletion reaches the other postes.
    for (const Enregistrement& piece : app::pieces::lister({.inclure_supprimes = true}))
        pieces.append(_servi(QStringLiteral("pieces"), piece, {{CLIENT_UID, piece.valeur(CLIENT_UID)}}));
    return pieces;
}

// Le droit d'écrire la table a été vérifié par la route ; reste le client.
bool recevoir_piece(const QJsonObject& donnees)
{
    const Enregistrement recu = sync_moteur::_depuis_json(donnees);
    const Enregistrement client = client_de(recu);
    app::pieces::appliquer_depuis_sync(recu, id_de(client));
    return false;
}

}  // namespace

// Builds the JSON of one row from the record and links prepared by the engine, then sets cree_le
// from the row itself. The full lists, the lists by rank and the stock tables go through here, so
// a change affects them all; prices and marks do not use it.
QJsonObject _servi(const QString& table, const Enregistrement& ligne, const Enregistrement& liens)
{
    Enregistrement enregistrement = sync_moteur::_enregistrement_pousse(table, ligne, liens);
    enregistrement.definir(QStringLiteral("cree_le"), ligne.valeur(QStringLiteral("cree_le")));
    return sync_moteur::_vers_json(enregistrement);
}

void inscrire_tables_sync()
{
    _inscrire_tables_stock();
    // With _liste_par_compteur, the answer is all or nothing: depuis=12 gives an empty list while
    // the counter is 12, and the whole list once it is 13.
    inscrire_table_sync(QStringLiteral("suppressions"),
                        {lister_marques, recevoir_marque, sync_suppressions::TYPES,
                         _liste_par_compteur(QStringLiteral("suppressions"), lister_marques)});
    // Clients and operations are followed row by row instead: with depuis, the rows of higher rank
    // are served, and the full list passed here is used when depuis is absent.
    inscrire_table_sync(QStringLiteral("clients"),
                        {lister_clients, recevoir_client, {},
                         [](std::optional<qint64> depuis) { return _lister_clients_depuis(depuis, lister_clients); }});
    inscrire_table_sync(QStringLiteral("operations"),
                        {lister_operations, recevoir_operation, {}, [](std::optional<qint64> depuis) {
                             return _lister_operations_depuis(depuis, lister_operations);
                         }});
    inscrire_table_sync(QStringLiteral("tarifs_articles"),
                        {lister_prix_base, recevoir_prix_base, {},
                         _liste_par_compteur(QStringLiteral("tarifs_articles"), lister_prix_base)});
    inscrire_table_sync(QStringLiteral("tarifs_clients"),
                        {lister_prix_speciaux, recevoir_prix_special, {},
                         _liste_par_compteur(QStringLiteral("tarifs_clients"), lister_prix_speciaux)});
    inscrire_table_sync(QStringLiteral("pieces"),
                        {lister_pieces, recevoir_piece, {}, _liste_par_compteur(QStringLiteral("pieces"), lister_pieces)});
}

}  // namespace serveur_reseau
