#include "sync_suppressions.h"

#include "app/base_donnees.h"
#include "app/depot.h"
#include "commun/erreurs.h"
#include "commun/sqlite.h"
#include "commun/texte.h"
#include "tavustock/base_donnees.h"
#include "tavustock/depot.h"

namespace sync_suppressions {

namespace {

using commun::sqlite::Connexion;
using commun::sqlite::TransactionEcriture;
namespace texte = commun::texte;

QString texte_de(const Enregistrement& ligne, const QString& colonne)
{
    return commun::texte_valeur(ligne.valeur(colonne));
}

// Id de la ligne trouvée par son uid ; rien pour un uid vide.
std::optional<qint64> id_par_uid(const QString& uid,
                                 std::optional<Enregistrement> (*chercher)(const QString&))
{
    if (uid.isEmpty())
        return std::nullopt;
    const std::optional<Enregistrement> ligne = chercher(uid);
    if (!ligne)
        return std::nullopt;
    return ligne->valeur(QStringLiteral("id")).toLongLong();
}

// Efface le prix spécial que vise la clé « uid|article replié » quand il
// n'est pas plus récent que la marque.
bool effacer_tarif_client(const QString& cle, const QString& supprime_le)
{
    const qsizetype barre = cle.indexOf(QLatin1Char('|'));
    const QString uid = barre < 0 ? cle : cle.left(barre);
    const QString article = barre < 0 ? QString() : cle.mid(barre + 1);
    const std::optional<qint64> client_id = id_par_uid(uid, app::depot::client_par_uid);
    if (!client_id)
        return false;
    const std::optional<Enregistrement> tarif = _trouver_tarif_client(*client_id, article);
    if (!tarif || texte_de(*tarif, QStringLiteral("modifie_le")) > supprime_le)
        return false;
    auto& conn = app::base_donnees::connexion();
    TransactionEcriture portee(conn);
    // L'article tel que stocké ; la colonne compare sans égard à la casse ASCII.
    conn.executer(QStringLiteral("DELETE FROM tarifs_clients WHERE client_id = ? AND article = ?"),
                  {*client_id, tarif->valeur(QStringLiteral("article"))});
    portee.valider();
    return true;
}

// Efface la ligne visée par la marque ; vrai quand elle existait.
bool effacer(const QString& type_donnee, const QString& cle, const QString& supprime_le)
{
    if (type_donnee == QStringLiteral("clients")) {
        const auto id = id_par_uid(cle, app::depot::client_par_uid);
        if (id)
            app::depot::supprimer_client(*id, true);
        return id.has_value();
    }
    if (type_donnee == QStringLiteral("operations")) {
        const auto id = id_par_uid(cle, app::depot::operation_par_uid);
        if (id)
            app::depot::supprimer_operation(*id);
        return id.has_value();
    }
    if (type_donnee == QStringLiteral("tarifs_clients"))
        return effacer_tarif_client(cle, supprime_le);
    if (type_donnee == QStringLiteral("paiements_fournisseurs")) {
        const auto id = id_par_uid(cle, tavustock::depot::paiement_fournisseur_par_uid);
        if (id)
            tavustock::depot::supprimer_paiement_fournisseur(*id);
        return id.has_value();
    }
    const auto id = id_par_uid(cle, tavustock::depot::achat_par_uid);
    if (id)
        tavustock::depot::supprimer_achat(*id);
    return id.has_value();
}

}  // namespace

Base _module(const QString& type_donnee)
{
    if (TYPES_TAVUCLIENT.contains(type_donnee))
        return Base::Client;
    if (TYPES_TAVUSTOCK.contains(type_donnee))
        return Base::Stock;
    throw commun::ErreurValeur(QStringLiteral("Type de suppression inconnu : ") + type_donnee);
}

QList<Enregistrement> lister_toutes()
{
    return app::depot::lister_suppressions() + tavustock::depot::lister_suppressions();
}

std::optional<QString> date_suppression(const QString& type_donnee, const QString& cle)
{
    if (_module(type_donnee) == Base::Client)
        return app::depot::suppression_connue(type_donnee, cle);
    return tavustock::depot::suppression_connue(type_donnee, cle);
}

bool bloque(const QString& type_donnee, const QString& cle, const QString& modifie_le)
{
    const std::optional<QString> date = date_suppression(type_donnee, cle);
    if (!date)
        return false;
    // Un uid ne revient jamais ; un prix spécial remis après la marque passe.
    if (type_donnee != QStringLiteral("tarifs_clients"))
        return true;
    return modifie_le <= *date;
}

std::optional<Enregistrement> _trouver_tarif_client(qint64 client_id, const QString& article_replie)
{
    const QList<Enregistrement> tarifs = app::base_donnees::connexion().enregistrements(
        QStringLiteral("SELECT article, prix_special, modifie_le FROM tarifs_clients WHERE client_id = ?"),
        {client_id});
    for (const Enregistrement& tarif : tarifs)
        if (texte::replier_casse(texte::nettoyer(texte_de(tarif, QStringLiteral("article")))) == article_replie)
            return tarif;
    return std::nullopt;
}

bool appliquer(const QString& type_donnee, const QString& cle, const QString& supprime_le)
{
    const Base base = _module(type_donnee);
    const bool efface = effacer(type_donnee, cle, supprime_le);

    // La marque, avec la date reçue, dans sa propre transaction sur sa base.
    Connexion& conn = base == Base::Client ? app::base_donnees::connexion() : tavustock::base_donnees::connexion();
    TransactionEcriture portee(conn);
    if (base == Base::Client)
        app::depot::noter_suppression(type_donnee, cle, supprime_le, &conn);
    else
        tavustock::depot::noter_suppression(type_donnee, cle, supprime_le, &conn);
    portee.valider();
    return efface;
}

}  // namespace sync_suppressions
