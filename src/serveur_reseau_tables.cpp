// Ce que le poste principal sert et reçoit sur « /donnees/<table> », table
// par table. Les droits, l'uid et les erreurs sont vérifiés avant par les routes.
#include "serveur_reseau.h"
#include "serveur_reseau_interne.h"

#include "app/base_donnees.h"
#include "app/depot.h"
#include "app/tarifs.h"
#include "commun/enregistrement.h"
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
    sync_suppressions::appliquer(marque.value(QStringLiteral("type_donnee")).toString(),
                                 marque.value(QStringLiteral("cle")).toString(),
                                 marque.value(QStringLiteral("supprime_le")).toString());
    return false;
}

namespace depot = app::depot;
using commun::Enregistrement;

const QString UID = QStringLiteral("uid");
const QString MODIFIE_LE = QStringLiteral("modifie_le");
const QString CLIENT_UID = QStringLiteral("client_uid");
const QString CLIENT_INCONNU = QStringLiteral("Client inconnu localement (pas encore synchronisé).");
const QString ARTICLE_MANQUANT = QStringLiteral("Article de tarif manquant.");

QString texte(const Enregistrement& ligne, const QString& champ)
{
    return commun::texte_valeur(ligne.valeur(champ));
}

// Ce que la ligne a de plus récent que la copie d'ici.
bool plus_recent(const Enregistrement& recu, const Enregistrement& local)
{
    return texte(recu, MODIFIE_LE) > texte(local, MODIFIE_LE);
}

qint64 id_de(const Enregistrement& ligne) { return ligne.valeur(QStringLiteral("id")).toLongLong(); }

QList<Enregistrement> tous_les_clients() { return depot::lister_clients(QString(), QString(), false); }

// Client d'une ligne reçue par son uid ; refusé (400) quand il n'est pas ici.
Enregistrement client_de(const Enregistrement& recu)
{
    const std::optional<Enregistrement> client = depot::client_par_uid(texte(recu, CLIENT_UID));
    if (!client)
        throw ErreurAuthentification(CLIENT_INCONNU);
    return *client;
}

QString article_de(const Enregistrement& recu)
{
    const QString nom = commun::texte::nettoyer(texte(recu, QStringLiteral("article")));
    if (nom.isEmpty())
        throw ErreurAuthentification(ARTICLE_MANQUANT);
    return nom;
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
    const QString uid = texte(recu, UID);
    if (sync_suppressions::bloque(QStringLiteral("clients"), uid))
        return true;
    // Tel que reçu : un champ absent prend la valeur par défaut du receveur,
    // et un nom absent est refusé.
    const std::optional<Enregistrement> local = depot::client_par_uid(uid);
    if (!local)
        depot::inserer_client_depuis_sync(recu);
    else if (plus_recent(recu, *local))
        depot::ecraser_client_depuis_sync(id_de(*local), recu);
    return false;
}

QJsonArray lister_operations()
{
    QJsonArray operations;
    for (const Enregistrement& client : tous_les_clients())
        for (const Enregistrement& operation : depot::lister_operations(id_de(client)))
            operations.append(_servi(QStringLiteral("operations"), operation, {{CLIENT_UID, client.valeur(UID)}}));
    return operations;
}

bool recevoir_operation(const QJsonObject& donnees)
{
    const Enregistrement recu = sync_moteur::_depuis_json(donnees);
    const QString uid = texte(recu, UID);
    if (sync_suppressions::bloque(QStringLiteral("operations"), uid))
        return true;
    const Enregistrement client = client_de(recu);
    const std::optional<Enregistrement> local = depot::operation_par_uid(uid);
    if (!local)
        depot::inserer_operation_depuis_sync(id_de(client), recu);
    else if (plus_recent(recu, *local))
        depot::ecraser_operation_depuis_sync(id_de(*local), recu);
    return false;
}

QJsonArray lister_prix(const QString& sql)
{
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
    const QString article = article_de(recu);
    commun::sqlite::TransactionEcriture portee(app::base_donnees::connexion());
    sync_moteur::_ecrire_prix_base(article, recu.valeur(QStringLiteral("prix_base")), texte(recu, MODIFIE_LE));
    portee.valider();
    return false;
}

QJsonArray lister_prix_speciaux()
{
    return lister_prix(QStringLiteral("SELECT c.uid AS client_uid, t.article, t.prix_special, t.modifie_le "
                                      "FROM tarifs_clients t JOIN clients c ON c.id = t.client_id"));
}

bool recevoir_prix_special(const QJsonObject& donnees)
{
    const Enregistrement recu = sync_moteur::_depuis_json(donnees);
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

}  // namespace

QJsonObject _servi(const QString& table, const Enregistrement& ligne, const Enregistrement& liens)
{
    Enregistrement enregistrement = sync_moteur::_enregistrement_pousse(table, ligne, liens);
    enregistrement.definir(QStringLiteral("cree_le"), ligne.valeur(QStringLiteral("cree_le")));
    return sync_moteur::_vers_json(enregistrement);
}

void inscrire_tables_sync()
{
    _inscrire_tables_stock();
    inscrire_table_sync(QStringLiteral("suppressions"), {lister_marques, recevoir_marque, sync_suppressions::TYPES});
    inscrire_table_sync(QStringLiteral("clients"), {lister_clients, recevoir_client, {}});
    inscrire_table_sync(QStringLiteral("operations"), {lister_operations, recevoir_operation, {}});
    inscrire_table_sync(QStringLiteral("tarifs_articles"), {lister_prix_base, recevoir_prix_base, {}});
    inscrire_table_sync(QStringLiteral("tarifs_clients"), {lister_prix_speciaux, recevoir_prix_special, {}});
}

}  // namespace serveur_reseau
