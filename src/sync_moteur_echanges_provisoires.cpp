// Provisoire : les échanges des tables qui ne sont pas encore écrits listent
// seulement la table du principal ; chacun disparaît d'ici quand son échange
// arrive dans son propre fichier.
#include "sync_moteur.h"

#include "serveur_reseau.h"

namespace sync_moteur {

namespace {

// Une table que le principal ne sert pas encore (« Table inconnue ») n'arrête
// pas la passe.
void lister_seulement(const SessionPartagee& session, const QString& table)
{
    try {
        serveur_reseau::lister_donnees(*session, table);
    } catch (const serveur_reseau::ErreurConnexion& e) {
        if (e.code() != 400 || !e.message().startsWith(QStringLiteral("Table inconnue")))
            throw;
    }
}

}  // namespace

// Provisoire : échange des fournisseurs.
void _synchroniser_fournisseurs(const SessionPartagee& session, ResumeSynchronisation&)
{
    lister_seulement(session, QStringLiteral("fournisseurs"));
}

// Provisoire : échange des achats.
void _synchroniser_achats(const SessionPartagee& session, ResumeSynchronisation&)
{
    lister_seulement(session, QStringLiteral("achats"));
}

// Provisoire : échange des règlements fournisseurs.
void _synchroniser_paiements_fournisseurs(const SessionPartagee& session, ResumeSynchronisation&)
{
    lister_seulement(session, QStringLiteral("paiements_fournisseurs"));
}

// Provisoire : échange des devis et commandes.
void _synchroniser_pieces(const SessionPartagee& session, ResumeSynchronisation&)
{
    lister_seulement(session, QStringLiteral("pieces"));
}

}  // namespace sync_moteur
