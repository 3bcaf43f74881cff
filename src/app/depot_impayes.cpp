// Impayés : règlement par une ligne liée, marque « réglé autrement », ce qui
// reste à payer, impayés à compléter et représentation du titre à la banque.
#include "app/depot_impayes.h"
#include "app/depot_journal.h"
#include "app/depot_operations.h"
#include "app/depot_interne.h"

#include "app/base_donnees.h"
#include "app/calculs.h"
#include "commun/nombres.h"
#include "commun/texte.h"

#include <QUuid>

#include <cmath>

namespace app::depot {

namespace {

using commun::sqlite::TransactionEcriture;

const QString ENTITE = QStringLiteral("opération");
const QString UID = QStringLiteral("uid");
const QString IMPAYE_UID = QStringLiteral("impaye_uid");
const QString REGLE_AUTREMENT = QStringLiteral("regle_autrement");

// Au-delà, il reste quelque chose à payer.
constexpr double TOLERANCE = 0.005;

// False for an absent row too, so a caller that gets true may dereference the optional without
// another test.
bool est_impaye(const std::optional<Enregistrement>& ligne)
{
    return ligne && commun::texte_valeur(ligne->valeur(config::CHAMP_TYPE_OPERATION)) == config::TYPE_IMPAYE;
}

QString texte(const Enregistrement& ligne, const QString& colonne)
{
    return commun::texte_valeur(ligne.valeur(colonne));
}

// « Effet n° 845 » : mode et numéro de la ligne, tels que stockés.
QString mode_et_numero(const Enregistrement& ligne)
{
    return texte(ligne, config::CHAMP_MODE_PAIEMENT) + QStringLiteral(" n° ") +
           texte(ligne, config::CHAMP_NUMERO_CHEQUE);
}

// Écrit le lien de la ligne vers un impayé (ou la marque « à part »).
void lier(qint64 operation_id, const QString& lien)
{
    // Its transaction also works inside a wider one: regler_impaye and marquer_paiement_deja_saisi
    // both call it within their own, so the link holds only if the whole does.
    auto& conn = base_donnees::connexion();
    TransactionEcriture portee(conn);
    conn.executer(QStringLiteral("UPDATE operations SET impaye_uid = ?, modifie_le = ? WHERE id = ?"),
                  {lien, _maintenant(), operation_id});
    portee.valider();
}

// L'uid de l'impayé ; une ligne d'avant les uid en reçoit un, validé aussitôt,
// sans toucher à modifie_le.
QString uid_donne(qint64 operation_id, const Enregistrement& impaye)
{
    const QString uid = texte(impaye, UID);
    if (!uid.isEmpty())
        return uid;
    auto& conn = base_donnees::connexion();
    {
        TransactionEcriture portee(conn);
        conn.executer(QStringLiteral("UPDATE operations SET uid = ? WHERE id = ?"),
                      {QUuid::createUuid().toString(QUuid::WithoutBraces), operation_id});
        portee.valider();
    }
    // Read back from the database, so the result is the stored uid and not the one just generated.
    // The given row is only the fallback when the operation can no longer be found.
    return texte(obtenir_operation(operation_id).value_or(impaye), UID);
}

Enregistrement ligne_de_reglement(const Enregistrement& impaye, double montant, const QString& mode,
                                  const QString& date_iso, const QString& numero, const QString& echeance,
                                  const QString& notes)
{
    // For mode "Effet", number 845 and the note "acompte" this gives "Règlement de l'impayé Effet
    // n° 845 — acompte"; a blank note adds neither dash nor text.
    QString texte_notes = QStringLiteral("Règlement de l'impayé ") + commun::texte::nettoyer(mode_et_numero(impaye));
    if (const QString ajout = commun::texte::nettoyer(notes); !ajout.isEmpty())
        texte_notes += QStringLiteral(" — ") + ajout;
    // Un chèque ou un effet numéroté suit son propre chemin dans l'échéancier.
    const bool instrument = calculs::est_instrument(mode, numero);
    // Two shapes of row. An instrument is a pending payment that keeps its number and due date and
    // has no cashing date. Anything else, such as cash, is a receipt already cashed on date_iso,
    // and a number or due date passed with it is dropped.
    return {
        {config::CHAMP_DATE, date_iso},
        {config::CHAMP_TYPE_OPERATION, instrument ? config::TYPE_PAIEMENT : config::TYPE_ENCAISSEMENT},
        {config::CHAMP_MODE_PAIEMENT, mode},
        {config::CHAMP_NUMERO_CHEQUE, instrument ? numero : QString()},
        {config::CHAMP_DATE_ECHEANCE, instrument ? echeance : QString()},
        {config::CHAMP_MONTANT_PAYE, montant},
        {config::CHAMP_NOTES, texte_notes},
        {config::CHAMP_STATUT_PAIEMENT, instrument ? config::STATUT_EN_ATTENTE : config::ETAT_ENCAISSE},
        {config::CHAMP_DATE_ENCAISSEMENT, instrument ? QString() : date_iso},
    };
}

// « AAAA-MM-JJ » -> « JJ/MM/AAAA », sans contrôle de la forme.
QString jour_mois_annee(const QString& iso)
{
    // For "2026-09-15", mid(8, 2) is 15, mid(5, 2) is 09 and left(4) is 2026, giving 15/09/2026.
    // Whatever follows the tenth character is ignored.
    return iso.mid(8, 2) + QLatin1Char('/') + iso.mid(5, 2) + QLatin1Char('/') + iso.left(4);
}

QString notes_representation(const Enregistrement& impaye)
{
    // The date on which the title came back unpaid is preferred, and the date of the operation
    // stands in when it is empty.
    QString date = texte(impaye, config::CHAMP_DATE_IMPAYE);
    if (date.isEmpty())
        date = texte(impaye, config::CHAMP_DATE);
    // The length is tested first, so that reading date[4] stays within the text. A date of another
    // form gives the note without its bracketed part.
    if (date.size() >= 10 && date[4] == QLatin1Char('-'))
        return QStringLiteral("Représentation (impayé du ") + jour_mois_annee(date) + QLatin1Char(')');
    return QStringLiteral("Représentation");
}

}  // namespace

void marquer_impaye_regle(qint64 operation_id, bool regle)
{
    const std::optional<Enregistrement> ligne = obtenir_operation(operation_id);
    if (!ligne)
        return;
    // An unknown id has already returned silently above, whereas an existing row of another type
    // is refused with an exception.
    if (!est_impaye(ligne))
        throw commun::ErreurValeur(QStringLiteral("Seul un impayé peut être marqué comme réglé autrement."));
    const qint64 client_id = ligne->valeur(QStringLiteral("client_id")).toLongLong();
    auto& conn = base_donnees::connexion();
    TransactionEcriture portee(conn);
    // Stored as 1 or 0; impayes_a_completer selects on the value 1. The flag and its journal entry
    // share the transaction.
    conn.executer(QStringLiteral("UPDATE operations SET regle_autrement = ?, modifie_le = ? WHERE id = ?"),
                  {regle ? 1 : 0, _maintenant(), operation_id});
    _journaliser(QStringLiteral("Modification"), ENTITE, operation_id, client_id,
                 interne::_nom_client(client_id),
                 mode_et_numero(*ligne) + QStringLiteral(" marqué ") +
                     (regle ? QStringLiteral("réglé autrement (n'apparaît plus dans l'échéancier)")
                            : QStringLiteral("remis dans l'échéancier (marquage retiré)")));
    portee.valider();
}

QList<Enregistrement> paiements_de_impaye(qint64 operation_id)
{
    const std::optional<Enregistrement> ligne = obtenir_operation(operation_id);
    // The uid test is needed because an empty uid in the query below would match rows whose
    // impaye_uid is empty too, which are linked to nothing.
    if (!ligne || texte(*ligne, UID).isEmpty())
        return {};
    QList<Enregistrement> reglements;
    for (const Enregistrement& l : base_donnees::connexion().enregistrements(
             QStringLiteral("SELECT * FROM operations WHERE client_id = ? AND impaye_uid = ? "
                            "ORDER BY date_operation, id"),
             {ligne->valeur(QStringLiteral("client_id")), ligne->valeur(UID)}))
        if (config::TYPES_REGLEMENT.contains(texte(l, config::CHAMP_TYPE_OPERATION)))
            reglements.append(l);
    return reglements;
}

// Works on the stored amount and the linked settlements: 1000.00 with 400.00 and 250.50 received
// leaves 349.50. An unknown id returns the default values.
ResteImpaye reste_impaye(qint64 operation_id)
{
    const std::optional<Enregistrement> ligne = obtenir_operation(operation_id);
    if (!ligne)
        return {};
    ResteImpaye r;
    r.montant = calculs::nombre(ligne->valeur(config::CHAMP_MONTANT_PAYE));
    for (const Enregistrement& reglement : paiements_de_impaye(operation_id))
        r.paye += calculs::nombre(reglement.valeur(config::CHAMP_MONTANT_PAYE));
    // Rounding to cents removes the residue of adding doubles. The result is not held at zero, so
    // 1100.00 received for 1000.00 gives -100.00.
    r.reste = commun::nombres::arrondir(r.montant - r.paye, 2);
    return r;
}

qint64 regler_impaye(qint64 operation_id, const Valeur& montant, const QString& mode, const QString& date_iso,
                     const QString& numero, const QString& echeance, const QString& notes)
{
    const std::optional<Enregistrement> impaye = obtenir_operation(operation_id);
    // Covers an unknown id as well, since est_impaye is false for an empty optional; the
    // dereferences below depend on it.
    if (!est_impaye(impaye))
        throw commun::ErreurValeur(QStringLiteral("Seul un impayé peut être réglé ici."));
    // Rounded before the test, so 0.004 becomes 0.00 and is refused. The isfinite test is needed
    // because a comparison with NaN is false and would let it through.
    const double recu = commun::nombres::arrondir(calculs::nombre(montant), 2);
    if (!std::isfinite(recu) || recu <= 0.0)
        throw commun::ErreurValeur(QStringLiteral("Indiquez le montant reçu."));

    // L'uid donné reste, même si le règlement est refusé ; règlement et lien : tout ou rien.
    const QString uid = uid_donne(operation_id, *impaye);
    // Opened after uid_donne, which commits on its own. creer_operation throws if date_iso falls
    // in a closed month, and then neither the settlement nor its link is kept.
    TransactionEcriture transaction(base_donnees::connexion());
    const qint64 client_id = impaye->valeur(QStringLiteral("client_id")).toLongLong();
    const qint64 nouvelle =
        creer_operation(client_id, ligne_de_reglement(*impaye, recu, mode, date_iso, numero, echeance, notes));
    // The link needs the id of the new row, so it is written by a second statement. It is what
    // makes the row appear in paiements_de_impaye and count in reste_impaye.
    lier(nouvelle, uid);
    transaction.valider();
    return nouvelle;
}

void marquer_paiement_deja_saisi(qint64 operation_id)
{
    TransactionEcriture transaction(base_donnees::connexion());
    // Goes first because it refuses a row that is not unpaid, before the mark is written. The two
    // changes belong together: the flag alone would leave the row among those to complete, and the
    // mark takes it out.
    marquer_impaye_regle(operation_id, true);
    lier(operation_id, calculs::MARQUE_PAIEMENT_A_PART);
    transaction.valider();
}

bool impaye_a_regler(qint64 operation_id)
{
    const std::optional<Enregistrement> ligne = obtenir_operation(operation_id);
    if (!est_impaye(ligne))
        return false;
    // The state is worked out again from all the client's operations, since it depends on other
    // rows and not on this one alone.
    for (const calculs::EtatInstrument& etat : calculs::etat_instruments(
             lister_operations(ligne->valeur(QStringLiteral("client_id")).toLongLong())))
        if (etat.genre == calculs::GENRE_INSTRUMENT && etat.etat == config::ETAT_IMPAYE &&
            etat.operation_id == operation_id && etat.reste > TOLERANCE)
            return true;
    return false;
}

bool impaye_a_completer(const std::optional<Enregistrement>& operation)
{
    // True for a row flagged as settled otherwise, without the separate payment mark and without
    // any linked settlement. The query comes last, so it runs only when the tests on the row
    // itself have passed.
    return est_impaye(operation) && !commun::est_faux(operation->valeur(REGLE_AUTREMENT)) &&
           texte(*operation, IMPAYE_UID) != calculs::MARQUE_PAIEMENT_A_PART &&
           paiements_de_impaye(operation->valeur(QStringLiteral("id")).toLongLong()).isEmpty();
}

QList<Enregistrement> impayes_a_completer(qint64 client_id)
{
    QList<Enregistrement> a_completer;
    // The SQL keeps the flagged unpaid rows of the client; impaye_a_completer then rejects those
    // that carry the mark or already have a settlement, which takes further reads for each row.
    for (const Enregistrement& l : base_donnees::connexion().enregistrements(
             QStringLiteral("SELECT * FROM operations WHERE client_id = ? AND type_operation = ? "
                            "AND regle_autrement = 1"),
             {client_id, config::TYPE_IMPAYE}))
        if (impaye_a_completer(l))
            a_completer.append(l);
    return a_completer;
}

// --- Représentation ---

bool impaye_representable(qint64 operation_id)
{
    const std::optional<Enregistrement> ligne = obtenir_operation(operation_id);
    if (!est_impaye(ligne))
        return false;
    const QList<Enregistrement> operations =
        lister_operations(ligne->valeur(QStringLiteral("client_id")).toLongLong());
    // Un impayé dont un règlement a commencé ne se représente plus.
    if (calculs::montants_regles_par_impaye(operations).valeur(texte(*ligne, UID), 0.0) != 0.0)
        return false;
    // The row must still be in the unpaid state in the computed schedule; its stored type alone
    // does not tell what has happened to the title since.
    for (const calculs::EtatInstrument& etat : calculs::etat_instruments(operations))
        if (etat.genre == calculs::GENRE_INSTRUMENT && etat.etat == config::ETAT_IMPAYE &&
            etat.operation_id == operation_id)
            return true;
    return false;
}

qint64 representer_titre(qint64 operation_id, const QString& date_depot)
{
    // This check also guarantees that the row exists, which the direct dereference of
    // obtenir_operation just below relies on.
    if (!impaye_representable(operation_id))
        throw commun::ErreurValeur(QStringLiteral(
            "Ce chèque / effet n'est plus impayé (déjà représenté, encaissé ou réglé autrement)."));
    const Enregistrement impaye = *obtenir_operation(operation_id);
    // The unpaid row is left as it is and a new pending payment is created for the same client. If
    // date_depot lies in a closed month, creer_operation throws and the journal entry below is not
    // reached.
    const qint64 client_id = impaye.valeur(QStringLiteral("client_id")).toLongLong();

    // Le même papier : mode, numéro, montant (tel que stocké) et échéance.
    const qint64 nouvelle = creer_operation(
        client_id, {
                       {config::CHAMP_DATE, date_depot},
                       {config::CHAMP_TYPE_OPERATION, config::TYPE_PAIEMENT},
                       {config::CHAMP_MODE_PAIEMENT, impaye.valeur(config::CHAMP_MODE_PAIEMENT)},
                       {config::CHAMP_NUMERO_CHEQUE, impaye.valeur(config::CHAMP_NUMERO_CHEQUE)},
                       {config::CHAMP_MONTANT_PAYE, impaye.valeur(config::CHAMP_MONTANT_PAYE)},
                       {config::CHAMP_DATE_ECHEANCE, texte(impaye, config::CHAMP_DATE_ECHEANCE)},
                       {config::CHAMP_STATUT_PAIEMENT, config::ETAT_EN_ATTENTE},
                       {config::CHAMP_NOTES, notes_representation(impaye)},
                   });

    auto& conn = base_donnees::connexion();
    TransactionEcriture portee(conn);
    // Comes on top of the creation entry written by creer_operation and bears the id of the new
    // row. The mode, number and amount are those of the unpaid one, and "2026-09-15" is shown as
    // 15/09/2026.
    _journaliser(QStringLiteral("Représentation"), ENTITE, nouvelle, client_id,
                 interne::_nom_client(client_id),
                 mode_et_numero(impaye) + QStringLiteral(" (") +
                     calculs::formater_montant(calculs::nombre(impaye.valeur(config::CHAMP_MONTANT_PAYE)),
                                               config::DEVISE) +
                     QStringLiteral(") représenté le ") + jour_mois_annee(date_depot));
    portee.valider();
    return nouvelle;
}

}  // namespace app::depot
