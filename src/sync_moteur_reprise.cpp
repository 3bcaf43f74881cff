// Les trois sorties d'une passe refusée parce que le poste principal tient une
// autre base : reprendre ses données, fusionner avec lui, ou lui envoyer les
// siennes quand il est vide. Chacune finit par une passe ordinaire.
#include "sync_moteur.h"

#include "app/base_donnees.h"
#include "app/depot_parametres.h"
#include "commun/dossiers.h"
#include "commun/erreurs.h"
#include "commun/sqlite.h"
#include "sauvegarde_commune.h"
#include "serveur_reseau.h"
#include "tavustock/base_donnees.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonObject>

namespace sync_moteur {

namespace {

// Tables vidées par la reprise, les lignes filles avant celles qu'elles visent.
const QStringList TABLES_CLIENT = {QStringLiteral("pieces"),          QStringLiteral("operations"),
                                   QStringLiteral("tarifs_clients"),  QStringLiteral("tarifs_articles"),
                                   QStringLiteral("clients"),         QStringLiteral("suppressions_sync")};
const QStringList TABLES_STOCK = {QStringLiteral("paiements_fournisseurs"), QStringLiteral("achats"),
                                  QStringLiteral("mouvements"),             QStringLiteral("stock"),
                                  QStringLiteral("fournisseurs"),           QStringLiteral("articles"),
                                  QStringLiteral("depots"),                 QStringLiteral("suppressions_sync")};

// Sauvegarde complète des deux bases avant tout : « <prefixe>AAAA-MM-JJ_HHhMMSS.zip ».
void sauvegarder_avant(const QString& prefixe)
{
    const QString dossier = sauvegarde_commune::dossier();
    QDir().mkpath(dossier);
    const QString base = prefixe + QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd_HH'h'mmss"));
    // Une seconde reprise dans la même seconde ne remplace pas la première sauvegarde.
    QString chemin = commun::dossiers::joindre(dossier, base + QStringLiteral(".zip"));
    for (int n = 2; QFile::exists(chemin); ++n)
        chemin = commun::dossiers::joindre(dossier, base + QStringLiteral("_%1.zip").arg(n));
    sauvegarde_commune::creer(chemin);
}

// L'identité annoncée par le principal, vide quand il n'en donne pas : la passe qui suit l'accepte.
void retenir_identite(const SessionPartagee& session)
{
    app::depot::definir_base_connue(serveur_reseau::identite_serveur(*session).value(QStringLiteral("base")).toString());
}

// Vide les tables synchronisées et les repères de tirage d'une base, en une transaction.
void vider(commun::sqlite::Connexion& conn, const QStringList& tables, bool versions_recues)
{
    commun::sqlite::TransactionEcriture tx(conn);
    for (const QString& table : tables)
        conn.executer(QStringLiteral("DELETE FROM ") + table);
    conn.executer(QStringLiteral("DELETE FROM parametres WHERE cle LIKE 'sync_pull_%'"));
    // Les versions reçues d'un autre principal ne valent plus rien.
    if (versions_recues)
        conn.executer(QStringLiteral("DROP TABLE IF EXISTS sync_versions_recues"));
    tx.valider();
}

}  // namespace

bool principal_vide(const SessionPartagee& session)
{
    for (const QString& table :
         {QStringLiteral("clients"), QStringLiteral("operations"), QStringLiteral("articles"), QStringLiteral("mouvements")})
        if (_lisible(session, table) && !serveur_reseau::lister_donnees(*session, table).isEmpty())
            return false;
    return true;
}

ResumeSynchronisation remplacer_par_principal(const SessionPartagee& session)
{
    sauvegarder_avant(QStringLiteral("tavu_avant_remplacement_"));
    // Rien n'est effacé tant que le principal n'a pas répondu une fois.
    serveur_reseau::lister_donnees(*session, QStringLiteral("suppressions"));
    vider(app::base_donnees::connexion(), TABLES_CLIENT, true);
    vider(tavustock::base_donnees::connexion(), TABLES_STOCK, false);
    retenir_identite(session);
    return synchroniser(session);
}

ResumeSynchronisation fusionner_avec_principal(const SessionPartagee& session)
{
    sauvegarder_avant(QStringLiteral("tavu_avant_fusion_"));
    retenir_identite(session);
    return synchroniser(session);
}

ResumeSynchronisation envoyer_au_principal(const SessionPartagee& session)
{
    if (!principal_vide(session))
        throw commun::ErreurValeur(QStringLiteral(
            "Le poste principal contient déjà des données : envoi refusé pour ne pas mélanger deux bases."));
    retenir_identite(session);
    return synchroniser(session);
}

}  // namespace sync_moteur
