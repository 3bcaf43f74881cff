// Mouvements liés aux opérations client : une livraison devient une sortie,
// un avoir marchandise une entrée, tenues dans l'état voulu par leur lien.
#include "tavustock/depot.h"
#include "tavustock/depot_interne.h"

#include "app/dates.h"
#include "commun/erreurs.h"
#include "commun/nombres.h"
#include "tavustock/base_donnees.h"
#include "tavustock/config.h"

#include <cmath>

namespace tavustock::depot {

using commun::sqlite::TransactionEcriture;
namespace cfg = tavustock::config;

namespace {

const QString ENTITE = QStringLiteral("mouvement");
// Put in front of the old ref, it frees the link for a new mouvement while leaving the former one
// traceable.
const QString PREFIXE_ORPHELIN = QStringLiteral("orphelin:");

// Works on the caller's connection so that it can run inside its transaction. If several rows
// carry the ref, the lowest id wins.
std::optional<Enregistrement> lie_sur(Connexion& conn, const QString& ref)
{
    const auto ligne = conn.premiere_ligne(
        QStringLiteral("SELECT * FROM mouvements WHERE ref_externe = ? ORDER BY id LIMIT 1"), {ref});
    if (!ligne)
        return std::nullopt;
    return ligne->enregistrement();
}

// An id of 0 counts as no id, just like an absent one.
bool donne(std::optional<qint64> id) { return id.has_value() && *id != 0; }

QString detail_lie(const QString& type, const QString& ref, double quantite, qint64 article_id, qint64 depot_id)
{
    return type + QStringLiteral(" liée ") + ref + QStringLiteral(" : ") + commun::nombres::texte_general(quantite) +
           QStringLiteral(" (") + _texte_couple(article_id, depot_id) + QStringLiteral(")");
}

}  // namespace

bool EtatMouvementLie::operator==(const EtatMouvementLie& autre) const
{
    // Quantities are compared after rounding to 6 decimals, so 2.5 and 2.5000001 count as the same
    // state while 2.50001 does not.
    return type == autre.type && article_id == autre.article_id && depot_id == autre.depot_id
           && commun::nombres::arrondir(quantite, 6) == commun::nombres::arrondir(autre.quantite, 6)
           && date == autre.date && notes == autre.notes;
}

EtatMouvementLie etat_mouvement_lie(const Enregistrement& mouvement)
{
    // The values must follow the order of the members of EtatMouvementLie. The date is cut to the
    // day, so a change of time alone does not make two states differ.
    return {commun::texte_valeur(mouvement.valeur(QStringLiteral("type_mouvement"))),
            mouvement.valeur(QStringLiteral("article_id")).toLongLong(),
            mouvement.valeur(QStringLiteral("depot_id")).toLongLong(),
            nombre(mouvement.valeur(QStringLiteral("quantite"))),
            commun::texte_valeur(mouvement.valeur(QStringLiteral("date_mouvement"))).left(10),
            commun::texte_valeur(mouvement.valeur(QStringLiteral("notes")))};
}

std::optional<Enregistrement> mouvement_lie(const QString& ref)
{
    return lie_sur(base_donnees::connexion(), ref);
}

// Brings the mouvement carrying `ref` to the wanted state, by creating, changing or deleting it.
// The old effect on the stock is first undone in full and the new one then applied: going from an
// effect of -3 to one of -5 moves the stock by +3, then -5. Returns the id, or nothing when no
// mouvement is wanted.
std::optional<qint64> synchroniser_mouvement_lie(const QString& ref, const QString& type_mouvement,
                                                 std::optional<qint64> article_id, std::optional<qint64> depot_id,
                                                 const Valeur& quantite, const QString& date_mouvement,
                                                 const QString& notes, bool nouveau)
{
    // Checked even for a removal, so callers must pass one of the two types in every case.
    if (type_mouvement != cfg::MOUVEMENT_ENTREE && type_mouvement != cfg::MOUVEMENT_SORTIE)
        throw commun::ErreurValeur(QStringLiteral("Type de mouvement inconnu : ") + type_mouvement);
    // The sign is dropped: -4 and 4 both give 4, and the direction comes from the type alone.
    const double q = std::fabs(nombre(quantite));
    // A missing article, a missing depot or a zero quantity is not an error: it means that no
    // mouvement should exist for this link.
    const bool voulu = donne(article_id) && donne(depot_id) && q > 0.0;
    const QString date = date_mouvement.isEmpty() ? app::dates::aujourdhui_iso() : date_mouvement;

    Connexion& conn = base_donnees::connexion();
    // BEGIN IMMEDIATE : deux appels du même lien ne créent jamais deux mouvements.
    TransactionEcriture transaction(conn);
    std::optional<Enregistrement> existant = lie_sur(conn, ref);
    if (existant && nouveau) {
        // Reste d'une opération d'avant (base client restaurée) : gardé avec son effet.
        conn.executer(QStringLiteral("UPDATE mouvements SET ref_externe = ? WHERE id = ?"),
                      {PREFIXE_ORPHELIN + ref, existant->valeur(QStringLiteral("id"))});
        // From here on the link counts as unused: the old row is neither undone nor deleted, and a
        // wanted mouvement goes through the INSERT.
        existant.reset();
    }
    // The effect is undone from the stored row, not from the arguments, since the article, depot
    // or type may have changed. The old pair gets its stock back even if the new one differs.
    if (existant)
        _ajuster_stock(conn, existant->valeur(QStringLiteral("article_id")).toLongLong(),
                       existant->valeur(QStringLiteral("depot_id")).toLongLong(),
                       -_effet(existant->valeur(QStringLiteral("type_mouvement")).toString(),
                               nombre(existant->valeur(QStringLiteral("quantite")))));

    if (!voulu) {
        // With nothing stored and nothing wanted, the call leaves no journal entry.
        if (existant) {
            const qint64 id = existant->valeur(QStringLiteral("id")).toLongLong();
            conn.executer(QStringLiteral("DELETE FROM mouvements WHERE id = ?"), {id});
            _journaliser(QStringLiteral("Suppression"), ENTITE, id,
                         QStringLiteral("Mouvement lié ") + ref + QStringLiteral(" annulé : stock rétabli"));
        }
        transaction.valider();
        return std::nullopt;
    }

    // Reading the two ids is valid only past the branch above, which returns when either one is
    // missing.
    const QString detail = detail_lie(type_mouvement, ref, q, *article_id, *depot_id);
    // La colonne refuse la valeur nulle : un texte nul s'écrit vide.
    const QString libelle = notes.isNull() ? QStringLiteral("") : notes;
    qint64 id = 0;
    if (existant) {
        id = existant->valeur(QStringLiteral("id")).toLongLong();
        // The row keeps its id, cree_le and ref_externe, so the link and any reference to the id
        // survive the change.
        conn.executer(QStringLiteral("UPDATE mouvements SET date_mouvement = ?, article_id = ?, depot_id = ?, "
                                     "type_mouvement = ?, quantite = ?, notes = ? WHERE id = ?"),
                      {date, *article_id, *depot_id, type_mouvement, q, libelle, id});
        _journaliser(QStringLiteral("Modification"), ENTITE, id, detail);
    } else {
        // uid, modifie_le, motif, entreprise_id et supprime_le restent vides :
        // un mouvement lié ne voyage pas.
        id = conn.executer(QStringLiteral("INSERT INTO mouvements (date_mouvement, article_id, depot_id, "
                                          "type_mouvement, quantite, notes, cree_le, ref_externe) "
                                          "VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
                           {date, *article_id, *depot_id, type_mouvement, q, libelle, _maintenant(), ref})
                 .dernier_id();
        _journaliser(QStringLiteral("Création"), ENTITE, id, detail);
    }
    // Shared by both paths, and applied to the new article and depot.
    _ajuster_stock(conn, *article_id, *depot_id, _effet(type_mouvement, q));
    // The mouvement, the stock and the journal entry become permanent together here.
    transaction.valider();
    return id;
}

std::optional<qint64> synchroniser_sortie_liee(const QString& ref, std::optional<qint64> article_id,
                                               std::optional<qint64> depot_id, const Valeur& quantite,
                                               const QString& date_mouvement, const QString& notes, bool nouveau)
{
    return synchroniser_mouvement_lie(ref, cfg::MOUVEMENT_SORTIE, article_id, depot_id, quantite, date_mouvement,
                                      notes, nouveau);
}

void retirer_sortie_liee(const QString& ref)
{
    // Without article, depot or quantity the call ends in the branch where nothing is wanted. The
    // type passed only satisfies the check at the top: the row is found by `ref` alone and undone
    // with its own stored type.
    synchroniser_mouvement_lie(ref, cfg::MOUVEMENT_SORTIE, std::nullopt, std::nullopt, 0.0);
}

}  // namespace tavustock::depot
