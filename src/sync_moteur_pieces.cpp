// Échange des devis et bons de commande : la version au modifie_le le plus
// récent l'emporte, sans repère ni journal ; une pièce supprimée voyage comme
// une autre modification.
#include "sync_moteur.h"

#include "app/depot_clients.h"
#include "app/pieces.h"
#include "serveur_reseau.h"

#include <QHash>

namespace sync_moteur {

namespace {

const QString TABLE = QStringLiteral("pieces");
const QString UID = QStringLiteral("uid");
const QString MODIFIE_LE = QStringLiteral("modifie_le");
const QString CLIENT_UID = QStringLiteral("client_uid");

QString texte(const Enregistrement& ligne, const QString& champ)
{
    return commun::texte_valeur(ligne.valeur(champ));
}

}  // namespace

// Un principal qui ne sert pas la table, un compte qui ne peut pas la lire ou
// une session échue terminent l'étape sans rien échanger.
bool _liste_non_servie(const serveur_reseau::ErreurConnexion& e)
{
    const std::optional<int> code = e.code();
    if (code && (*code == 400 || *code == 401 || *code == 403 || *code == 404))
        return true;
    return e.message().contains(QStringLiteral("inconnue"), Qt::CaseInsensitive);
}

void _synchroniser_pieces(const SessionPartagee& session, ResumeSynchronisation& resume)
{
    QList<Enregistrement> distants;
    try {
        distants = _lister(session, TABLE);
    } catch (const serveur_reseau::ErreurConnexion& e) {
        if (!_liste_non_servie(e))
            throw;
        return;
    }
    QHash<QString, Enregistrement> index;
    for (const Enregistrement& distant : distants)
        if (!texte(distant, UID).isEmpty())
            index.insert(texte(distant, UID), distant);

    app::pieces::FiltresPieces tout;
    tout.inclure_supprimes = true;
    for (const Enregistrement& piece : app::pieces::lister(tout)) {
        const QString uid = texte(piece, UID);
        if (uid.isEmpty())
            continue;
        const auto distant = index.constFind(uid);
        if (distant != index.cend() && texte(*distant, MODIFIE_LE) >= texte(piece, MODIFIE_LE))
            continue;
        if (!_modifiable(session, TABLE))
            continue;
        const Enregistrement liens{{CLIENT_UID, piece.valeur(CLIENT_UID)}};
        if (_envoyer(session, TABLE, _enregistrement_pousse(TABLE, piece, liens), resume))
            ++resume.pieces_envoyees;
    }

    for (const Enregistrement& recu : distants) {
        // Sans son client ici, la pièce attend une passe suivante.
        const QString client_uid = texte(recu, CLIENT_UID);
        const std::optional<Enregistrement> client =
            client_uid.isEmpty() ? std::nullopt : app::depot::client_par_uid(client_uid);
        if (!client)
            continue;
        const qint64 client_id = client->valeur(QStringLiteral("id")).toLongLong();
        bool change = false;
        const QString description = QStringLiteral("document n° ") + texte(recu, QStringLiteral("numero"));
        if (_appliquer(resume, description, [&] { change = app::pieces::appliquer_depuis_sync(recu, client_id); }) &&
            change)
            ++resume.pieces_recues;
    }
}

}  // namespace sync_moteur
