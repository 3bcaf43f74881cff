// Échanges des fournisseurs, des lignes d'achat et des règlements
// fournisseurs : envoi des lignes plus récentes ici, puis réception où le
// modifie_le le plus récent l'emporte. Les liens voyagent par uid.
#include "sync_moteur.h"

#include "serveur_reseau.h"
#include "sync_suppressions.h"
#include "tavustock/depot.h"

#include <QHash>

#include <optional>

namespace sync_moteur {

namespace {

namespace stock = tavustock::depot;

const QString UID = QStringLiteral("uid");
const QString MODIFIE_LE = QStringLiteral("modifie_le");
const QString FOURNISSEUR_UID = QStringLiteral("fournisseur_uid");
const QString ARTICLE_UID = QStringLiteral("article_uid");
const QString DEPOT_UID = QStringLiteral("depot_uid");
const QString FOURNISSEURS = QStringLiteral("fournisseurs");
const QString ACHATS = QStringLiteral("achats");
const QString PAIEMENTS = QStringLiteral("paiements_fournisseurs");

// Uids and dates both go through this text form, so the date comparisons below are comparisons of
// strings.
QString texte(const Enregistrement& ligne, const QString& champ)
{
    return commun::texte_valeur(ligne.valeur(champ));
}

// This id is valid in the local base alone; it serves to designate the row to overwrite, and is
// not what identifies the row to the principal.
qint64 id_de(const Enregistrement& ligne) { return ligne.valeur(QStringLiteral("id")).toLongLong(); }

// Rows without a uid are left out, since nothing could match them. If a uid appears twice, the
// last row replaces the earlier one.
QHash<QString, Enregistrement> par_uid(const QList<Enregistrement>& lignes)
{
    QHash<QString, Enregistrement> index;
    for (const Enregistrement& ligne : lignes)
        if (!texte(ligne, UID).isEmpty())
            index.insert(texte(ligne, UID), ligne);
    return index;
}

// Vrai quand le principal tient déjà cette version de la ligne, ou une plus récente.
bool deja_au_principal(const QHash<QString, Enregistrement>& index, const Enregistrement& ligne)
{
    // An equal date counts as already held, so an unchanged row is not sent again at each pass. A
    // uid missing from the index gives false and the row is sent.
    const auto distant = index.constFind(texte(ligne, UID));
    return distant != index.cend() && texte(*distant, MODIFIE_LE) >= texte(ligne, MODIFIE_LE);
}

// Uid non vide de la ligne visée, rien sans elle.
std::optional<QString> uid_vise(const std::optional<Enregistrement>& ligne)
{
    if (!ligne || texte(*ligne, UID).isEmpty())
        return std::nullopt;
    return texte(*ligne, UID);
}

// A supplier that cannot be found and one without a uid give the same empty result, which makes
// the caller hold the row back.
std::optional<QString> uid_fournisseur(const Enregistrement& ligne)
{
    return uid_vise(stock::obtenir_fournisseur(ligne.valeur(QStringLiteral("fournisseur_id")).toLongLong()));
}

// Envoie chaque ligne locale que le principal n'a pas, ou plus ancienne ;
// `liens` rend les uid visés, rien quand l'une des lignes visées manque.
void pousser(const SessionPartagee& session, ResumeSynchronisation& resume, const QString& table,
             const QList<Enregistrement>& locales, const QHash<QString, Enregistrement>& index,
             const std::function<std::optional<Enregistrement>(const Enregistrement&)>& liens,
             int ResumeSynchronisation::*envoyes)
{
    for (const Enregistrement& ligne : locales) {
        // A row without a uid has no key the principal could recognise. These tests come before
        // `liens`, whose lookups are then spared for rows that will not leave.
        if (texte(ligne, UID).isEmpty() || deja_au_principal(index, ligne))
            continue;
        // An empty record and no record differ: the first means the table has no links and the row
        // is sent, the second means a target is missing and the row stays here.
        const std::optional<Enregistrement> uids = liens(ligne);
        if (!uids || !_modifiable(session, table))
            continue;
        // Counted when _envoyer returns true. The pointer to member lets this single loop feed the
        // counter of whichever table is being sent.
        if (_envoyer(session, table, _enregistrement_pousse(table, ligne, *uids), resume))
            ++(resume.*envoyes);
    }
}

// Vrai quand l'enregistrement reçu remplace la ligne locale.
bool plus_recent(const Enregistrement& recu, const Enregistrement& local)
{
    // Strict, where deja_au_principal accepts equality: with the same date on both sides the row
    // moves in neither direction.
    return texte(recu, MODIFIE_LE) > texte(local, MODIFIE_LE);
}

}  // namespace

void _synchroniser_fournisseurs(const SessionPartagee& session, ResumeSynchronisation& resume)
{
    // Read once for both directions and not refreshed after sending. Rows just sent are newer here
    // than in this list, so the reception loop leaves them alone.
    const QList<Enregistrement> distants = _lister(session, FOURNISSEURS);
    pousser(session, resume, FOURNISSEURS, stock::lister_fournisseurs(false), par_uid(distants),
            [](const Enregistrement&) { return std::optional<Enregistrement>(Enregistrement{}); },
            &ResumeSynchronisation::fournisseurs_envoyes);

    for (const Enregistrement& recu : distants) {
        const QString uid = texte(recu, UID);
        if (uid.isEmpty())
            continue;
        const std::optional<Enregistrement> local = stock::fournisseur_par_uid(uid);
        // A supplier unknown here has no local row and goes straight to insertion, whatever its
        // date.
        if (local && !plus_recent(recu, *local))
            continue;
        const QString description =
            QStringLiteral("fournisseur « ") + texte(recu, QStringLiteral("nom")) + QStringLiteral(" »");
        // Un nom déjà pris ici reste en anomalie à chaque passe.
        if (_appliquer(resume, description, [&] {
                if (local)
                    stock::ecraser_fournisseur_depuis_sync(id_de(*local), recu);
                else
                    stock::inserer_fournisseur_depuis_sync(recu);
            }))
            ++resume.fournisseurs_recus;
    }
}

// Purchases point to a supplier, an article and a depot, so those need to be here before a
// received line can be written. A line that comes too early is skipped, and a later pass that
// lists it again can write it.
void _synchroniser_achats(const SessionPartagee& session, ResumeSynchronisation& resume)
{
    const QList<Enregistrement> distants = _lister(session, ACHATS);
    pousser(
        session, resume, ACHATS, stock::lister_achats(), par_uid(distants),
        [](const Enregistrement& achat) -> std::optional<Enregistrement> {
            const std::optional<QString> fournisseur = uid_fournisseur(achat);
            const std::optional<QString> article =
                uid_vise(stock::obtenir_article(achat.valeur(QStringLiteral("article_id")).toLongLong()));
            const std::optional<QString> depot =
                uid_vise(stock::obtenir_depot(achat.valeur(QStringLiteral("depot_id")).toLongLong()));
            // All three uids are needed; a line sent with one missing could not be attached on the
            // other side.
            if (!fournisseur || !article || !depot)
                return std::nullopt;
            return Enregistrement{{FOURNISSEUR_UID, *fournisseur}, {ARTICLE_UID, *article}, {DEPOT_UID, *depot}};
        },
        &ResumeSynchronisation::achats_envoyes);

    for (const Enregistrement& recu : distants) {
        const QString uid = texte(recu, UID);
        // A uid that sync_suppressions reports as blocked is passed over even when the received
        // version is newer.
        if (uid.isEmpty() || sync_suppressions::bloque(ACHATS, uid))
            continue;
        // The date is tested before the links, which spares three lookups for each line already up
        // to date.
        const std::optional<Enregistrement> local = stock::achat_par_uid(uid);
        if (local && !plus_recent(recu, *local))
            continue;
        // Sans son fournisseur, son article ou son dépôt ici, la ligne attend.
        if (!stock::fournisseur_par_uid(texte(recu, FOURNISSEUR_UID)) ||
            !stock::article_par_uid(texte(recu, ARTICLE_UID)) || !stock::depot_par_uid(texte(recu, DEPOT_UID)))
            continue;
        // Une ligne refusée (quantité, dépôt...) reste en anomalie sans arrêter
        // la passe avant les prix et les documents.
        bool ecrit = false;
        const QString description = QStringLiteral("achat du ") + texte(recu, QStringLiteral("date_achat"));
        // _appliquer runs the action before `ecrit` is read, so the order of the two conditions
        // matters. The counter moves when the action succeeded and a line was really written.
        if (_appliquer(resume, description, [&] {
                if (local) {
                    stock::ecraser_achat_depuis_sync(id_de(*local), recu);
                    ecrit = true;
                } else {
                    // The insertion can end without an error and still return nothing; the line is
                    // then not counted as received.
                    ecrit = stock::inserer_achat_depuis_sync(recu).has_value();
                }
            }) &&
            ecrit)
            ++resume.achats_recus;
    }
}

// Same course as for purchases, with the supplier as sole link, but here a list the principal
// refuses ends the step quietly. Other connection errors still go up and interrupt the caller.
void _synchroniser_paiements_fournisseurs(const SessionPartagee& session, ResumeSynchronisation& resume)
{
    QList<Enregistrement> distants;
    try {
        distants = _lister(session, PAIEMENTS);
    } catch (const serveur_reseau::ErreurConnexion& e) {
        if (!_liste_non_servie(e))
            throw;
        // Leaving before the sending matters: with an empty list every local payment would look
        // absent from the principal and be sent.
        return;
    }
    pousser(
        session, resume, PAIEMENTS, stock::lister_paiements_fournisseurs(), par_uid(distants),
        [](const Enregistrement& paiement) -> std::optional<Enregistrement> {
            const std::optional<QString> fournisseur = uid_fournisseur(paiement);
            if (!fournisseur)
                return std::nullopt;
            return Enregistrement{{FOURNISSEUR_UID, *fournisseur}};
        },
        &ResumeSynchronisation::paiements_fournisseurs_envoyes);

    for (const Enregistrement& recu : distants) {
        const QString uid = texte(recu, UID);
        // Same order as for purchases: uid, then block, then date, so a blocked payment is neither
        // looked up nor overwritten.
        if (uid.isEmpty() || sync_suppressions::bloque(PAIEMENTS, uid))
            continue;
        const std::optional<Enregistrement> local = stock::paiement_fournisseur_par_uid(uid);
        if (local && !plus_recent(recu, *local))
            continue;
        // Compté même sans fournisseur ici : rien n'est écrit, la ligne revient
        // à la passe suivante.
        if (_appliquer(resume, QStringLiteral("règlement fournisseur"), [&] {
                // The local id selects the row to overwrite, while an insertion relies on the
                // received record alone.
                if (local)
                    stock::ecraser_paiement_fournisseur_depuis_sync(id_de(*local), recu);
                else
                    stock::inserer_paiement_fournisseur_depuis_sync(recu);
            }))
            ++resume.paiements_fournisseurs_recus;
    }
}

}  // namespace sync_moteur
