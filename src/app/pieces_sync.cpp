// Pièces échangées entre postes par leur uid, la modification la plus récente
// l'emportant ; la suppression voyage comme marque dans supprime_le.
#include "app/pieces.h"

#include "app/base_donnees.h"
#include "commun/sqlite.h"

namespace app::pieces {

namespace {

const QString UID = QStringLiteral("uid");
const QString MODIFIE_LE = QStringLiteral("modifie_le");
const QString CREE_LE = QStringLiteral("cree_le");

// Valeur reçue telle quelle ; "" pour une clé absente ou nulle.
Valeur recue(const Enregistrement& enregistrement, const QString& cle)
{
    // Null becomes "" because the stored columns use "" for no value; a NULL in supprime_le would
    // fail the supprime_le = '' test of lister and hide the row.
    const Valeur v = enregistrement.valeur(cle);
    return commun::est_nul(v) ? Valeur(QStringLiteral("")) : v;
}

// Used only when inserting: a row received without a timestamp gets the current one instead of an
// empty text that any later change would beat.
QString horodatage_ou_maintenant(const Enregistrement& enregistrement, const QString& cle)
{
    const QString texte = commun::texte_valeur(enregistrement.valeur(cle));
    return texte.isEmpty() ? interne::_maintenant() : texte;
}

}  // namespace

// Takes the fields of CHAMPS plus the uid and both timestamps. The row id is left out because it
// means something only in the local database; the receiver finds the row by uid.
Enregistrement vers_sync(const Enregistrement& piece)
{
    Enregistrement enregistrement;
    for (const QString& champ : CHAMPS + QStringList{UID, MODIFIE_LE, CREE_LE})
        enregistrement.definir(champ, piece.valeur(champ));
    return enregistrement;
}

// Inserts an unknown document, or overwrites a known one if the received version is newer. Returns
// true only when something was written. client_id is the client's id in this database, supplied by
// the caller.
bool appliquer_depuis_sync(const Enregistrement& enregistrement, qint64 client_id)
{
    const QString uid = commun::texte_valeur(enregistrement.valeur(UID));
    // Without a uid the row couldn't be matched on the next exchange, so it is refused.
    if (uid.isEmpty())
        return false;
    const std::optional<Enregistrement> existante = par_uid(uid);
    QVariantList valeurs;
    // The order of CHAMPS must stay that of the first ten columns in both statements below, since
    // values are bound by position.
    for (const QString& champ : CHAMPS)
        valeurs.append(recue(enregistrement, champ));

    auto& conn = base_donnees::connexion();
    if (!existante) {
        commun::sqlite::TransactionEcriture tx(conn);
        conn.executer(QStringLiteral("INSERT INTO pieces (genre, numero, date_piece, date_limite, statut, lignes, "
                                     "notes, reference, numero_bl, supprime_le, client_id, cree_le, modifie_le, uid, "
                                     "entreprise_id) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                      valeurs + QVariantList{client_id, horodatage_ou_maintenant(enregistrement, CREE_LE),
                                             horodatage_ou_maintenant(enregistrement, MODIFIE_LE), uid,
                                             interne::_entreprise_id()});
        tx.valider();
        return true;
    }
    const QString modifie_le = commun::texte_valeur(enregistrement.valeur(MODIFIE_LE));
    // The timestamps are compared as text, so they must share one sortable format. On a tie the
    // local row stays, which also makes receiving the same version twice harmless; a received row
    // without modifie_le never replaces an existing one.
    if (modifie_le <= commun::texte_valeur(existante->valeur(MODIFIE_LE)))
        return false;
    commun::sqlite::TransactionEcriture tx(conn);
    // Stores the sender's modifie_le, not the current time; otherwise this copy would look newer
    // than its origin and be sent back as a change. cree_le is left as it was.
    conn.executer(QStringLiteral("UPDATE pieces SET genre = ?, numero = ?, date_piece = ?, date_limite = ?, statut = ?, "
                                 "lignes = ?, notes = ?, reference = ?, numero_bl = ?, supprime_le = ?, client_id = ?, "
                                 "modifie_le = ? WHERE id = ?"),
                  valeurs + QVariantList{client_id, modifie_le, existante->valeur(QStringLiteral("id"))});
    tx.valider();
    return true;
}

}  // namespace app::pieces
