// Règlements faits aux fournisseurs : espèces, chèques, effets, virements ;
// les chèques et effets restent à débiter jusqu'à leur date de débit.
#include "tavustock/depot.h"
#include "tavustock/depot_interne.h"

#include "commun/erreurs.h"
#include "commun/nombres.h"
#include "commun/texte.h"
#include "tavustock/base_donnees.h"

namespace tavustock::depot {

using commun::sqlite::TransactionEcriture;

namespace {

// Creation, modification and deletion all journal under this one label, so a payment's history
// stays under a single entity name.
const QString ENTITE = QStringLiteral("règlement fournisseur");
const QString TYPE_SUPPRESSION = QStringLiteral("paiements_fournisseurs");

// Ce que la table reçoit d'une saisie : montant lu, textes libres sans leurs
// blancs des bouts, échéance telle quelle.
struct Reglement {
    qint64 fournisseur_id = 0;
    QString date_paiement;
    double montant = 0.0;
    QString mode;
    QString numero;
    // Empty when no due date was entered; echeances_fournisseurs then sorts the payment by
    // date_paiement.
    QString date_echeance;
    QString reference;
    QString notes;
};

// Runs after _verifier_paiement, which has already refused a missing supplier and a non-positive
// amount, so nothing is checked again here.
Reglement lire_reglement(qint64 fournisseur_id, const QString& date_paiement, const Valeur& montant,
                         const QString& mode, const QString& numero, const QString& date_echeance,
                         const QString& reference, const QString& notes)
{
    // The values follow the declaration order of Reglement. Most fields are QString, so two
    // swapped values would still compile and end up in the wrong columns.
    return {fournisseur_id,
            date_paiement,
            nombre(montant),
            mode,
            commun::texte::nettoyer(numero),
            date_echeance,
            commun::texte::nettoyer(reference),
            commun::texte::nettoyer(notes)};
}

QString detail(const QString& mode, double montant)
{
    return mode + QLatin1Char(' ') + commun::nombres::texte_general(montant);
}

// WHERE 1 = 1 lets callers append " AND ..." conditions without knowing which one comes first. The
// inner join leaves out a payment whose supplier row no longer exists.
const QString SELECT_LISTE = QStringLiteral("SELECT p.*, f.nom AS fournisseur_nom FROM paiements_fournisseurs p "
                                            "JOIN fournisseurs f ON f.id = p.fournisseur_id WHERE 1 = 1");

// Adds the condition and its parameter together, so placeholders and values stay in step. Both an
// absent id and 0 mean all suppliers. Call it at the point where its placeholder falls in the SQL,
// since parameters are bound by position.
void filtrer_fournisseur(QString& sql, QVariantList& parametres, std::optional<qint64> fournisseur_id)
{
    if (fournisseur_id.value_or(0) == 0)
        return;
    sql += QStringLiteral(" AND p.fournisseur_id = ?");
    parametres.append(*fournisseur_id);
}

}  // namespace

// Shared by creation and modification, which call it before opening their transaction, so refused
// input never takes the write lock. The first failing check decides the message the user sees.
void _verifier_paiement(std::optional<qint64> fournisseur_id, const QString& date_paiement, const Valeur& montant,
                        const QString& mode)
{
    // The test on 0 comes first: it also covers an empty optional, so the dereference on the right
    // is reached only with a value.
    if (fournisseur_id.value_or(0) == 0 || !obtenir_fournisseur(*fournisseur_id))
        throw commun::ErreurValeur(QStringLiteral("Choisissez le fournisseur."));
    if (date_paiement.isEmpty())
        throw commun::ErreurValeur(QStringLiteral("La date du règlement est obligatoire."));
    // Written as a negated comparison so that NaN is refused too; "<= 0.0" would let it through.
    if (!(nombre(montant) > 0.0))
        throw commun::ErreurValeur(QStringLiteral("Le montant doit être positif."));
    // An empty mode is accepted; a non-empty one must match an entry of the list exactly.
    if (!mode.isEmpty() && !MODES_REGLEMENT_FOURNISSEUR.contains(mode))
        throw commun::ErreurValeur(QStringLiteral("Mode de règlement inconnu : ") + mode);
}

// Checks the input, works out the debit date, then inserts the row and journals it in one
// transaction. An explicit date_debit wins, even an empty one; without it, a deferred mode stays
// undebited and the other modes take the payment date. Returns the id of the new row.
qint64 creer_paiement_fournisseur(std::optional<qint64> fournisseur_id, const QString& date_paiement,
                                  const Valeur& montant, const QString& mode, const QString& numero,
                                  const QString& date_echeance, const QString& reference, const QString& notes,
                                  const std::optional<QString>& date_debit)
{
    _verifier_paiement(fournisseur_id, date_paiement, montant, mode);
    const Reglement r =
        lire_reglement(*fournisseur_id, date_paiement, montant, mode, numero, date_echeance, reference, notes);
    // Un chèque ou un effet part plus tard ; le reste est débité le jour même.
    const QString debit = date_debit.value_or(MODES_A_ECHEANCE.contains(mode) ? QString() : date_paiement);
    // Read once, so cree_le and modifie_le are identical on a new row.
    const QString maintenant = _maintenant();

    Connexion& conn = base_donnees::connexion();
    TransactionEcriture transaction(conn);
    // Thirteen columns, thirteen placeholders, thirteen values in the same order: a new column has
    // to be added in all three places.
    const qint64 id =
        conn.executer(QStringLiteral("INSERT INTO paiements_fournisseurs (fournisseur_id, date_paiement, montant, "
                                     "mode, numero, date_echeance, date_debit, reference, notes, cree_le, "
                                     "modifie_le, uid, entreprise_id) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                      {r.fournisseur_id, r.date_paiement, r.montant, r.mode, r.numero, r.date_echeance, debit,
                       r.reference, r.notes, maintenant, maintenant, _nouvel_uid(), entreprise_id()})
            .dernier_id();
    // Journalled before valider, while the transaction is still open, because the entry needs the
    // id that the insert has just produced.
    _journaliser(QStringLiteral("Création"), ENTITE, id,
                 detail(mode, r.montant) + QStringLiteral(" (fournisseur %1)").arg(r.fournisseur_id));
    transaction.valider();
    return id;
}

// Rewrites the entered fields and modifie_le; uid, entreprise_id and cree_le keep their stored
// values. Input is checked first, but whether the payment exists is only known once the stored row
// has been read inside the transaction.
void modifier_paiement_fournisseur(qint64 paiement_id, std::optional<qint64> fournisseur_id,
                                   const QString& date_paiement, const Valeur& montant, const QString& mode,
                                   const QString& numero, const QString& date_echeance, const QString& reference,
                                   const QString& notes, const std::optional<QString>& date_debit)
{
    _verifier_paiement(fournisseur_id, date_paiement, montant, mode);
    const Reglement r =
        lire_reglement(*fournisseur_id, date_paiement, montant, mode, numero, date_echeance, reference, notes);

    Connexion& conn = base_donnees::connexion();
    // Lu sous le verrou d'écriture : une marque de débit posée entre-temps par
    // un autre fil n'est pas perdue.
    TransactionEcriture transaction(conn);
    const auto stocke = obtenir_paiement_fournisseur(paiement_id);
    // Throwing here leaves the function before the UPDATE and before valider.
    if (!stocke)
        throw commun::ErreurValeur(QStringLiteral("Règlement introuvable."));
    // Three cases: a given date_debit is taken as is; without one, a deferred mode keeps the
    // stored debit date; any other mode takes the payment date. So editing the notes of a
    // cheque-like payment debited on 2026-03-10 without passing date_debit leaves 2026-03-10 in
    // place.
    const QString debit = date_debit.value_or(
        MODES_A_ECHEANCE.contains(mode) ? commun::texte_valeur(stocke->valeur(QStringLiteral("date_debit")))
                                        : date_paiement);
    conn.executer(QStringLiteral("UPDATE paiements_fournisseurs SET fournisseur_id = ?, date_paiement = ?, "
                                 "montant = ?, mode = ?, numero = ?, date_echeance = ?, date_debit = ?, "
                                 "reference = ?, notes = ?, modifie_le = ? WHERE id = ?"),
                  {r.fournisseur_id, r.date_paiement, r.montant, r.mode, r.numero, r.date_echeance, debit,
                   r.reference, r.notes, _maintenant(), paiement_id});
    _journaliser(QStringLiteral("Modification"), ENTITE, paiement_id, detail(mode, r.montant));
    transaction.valider();
}

// Sets the debit date alone, which takes a deferred payment out of echeances_fournisseurs. Neither
// the id nor the date is checked: an unknown id simply updates no row.
void marquer_paiement_debite(qint64 paiement_id, const QString& date_debit)
{
    Connexion& conn = base_donnees::connexion();
    TransactionEcriture transaction(conn);
    conn.executer(QStringLiteral("UPDATE paiements_fournisseurs SET date_debit = ?, modifie_le = ? WHERE id = ?"),
                  {date_debit, _maintenant(), paiement_id});
    transaction.valider();
}

// Notes the uid, deletes the row and journals the deletion in one transaction. The row is read
// first because its uid, mode and amount are needed and can no longer be queried after the DELETE.
void supprimer_paiement_fournisseur(qint64 paiement_id)
{
    Connexion& conn = base_donnees::connexion();
    TransactionEcriture transaction(conn);
    const auto stocke = obtenir_paiement_fournisseur(paiement_id);
    if (!stocke)
        throw commun::ErreurValeur(QStringLiteral("Règlement introuvable."));
    // Receives the connection on which the transaction is open, so the note is made alongside the
    // deletion itself.
    noter_suppression(TYPE_SUPPRESSION, commun::texte_valeur(stocke->valeur(QStringLiteral("uid"))), QString(),
                      &conn);
    conn.executer(QStringLiteral("DELETE FROM paiements_fournisseurs WHERE id = ?"), {paiement_id});
    // The text comes from the copy read earlier; the row is already gone from the table.
    _journaliser(QStringLiteral("Suppression"), ENTITE, paiement_id,
                 detail(commun::texte_valeur(stocke->valeur(QStringLiteral("mode"))),
                        stocke->valeur(QStringLiteral("montant")).toDouble()));
    transaction.valider();
}

std::optional<Enregistrement> obtenir_paiement_fournisseur(qint64 paiement_id)
{
    return _premiere_ligne(QStringLiteral("SELECT * FROM paiements_fournisseurs WHERE id = ?"), {paiement_id});
}

// If several rows share a uid, the one with the lowest id is returned.
std::optional<Enregistrement> paiement_fournisseur_par_uid(const QString& uid)
{
    return _premiere_ligne(QStringLiteral("SELECT * FROM paiements_fournisseurs WHERE uid = ? ORDER BY id LIMIT 1"),
                           {uid});
}

// Both bounds are inclusive and an empty one is not applied. Dates are compared as text, which
// follows the calendar only for year-month-day strings. The most recent payments come first, and
// the id settles the order within a day.
QList<Enregistrement> lister_paiements_fournisseurs(const QString& date_debut, const QString& date_fin,
                                                    std::optional<qint64> fournisseur_id)
{
    QString sql = SELECT_LISTE;
    QVariantList parametres;
    if (!date_debut.isEmpty()) {
        sql += QStringLiteral(" AND p.date_paiement >= ?");
        parametres.append(date_debut);
    }
    if (!date_fin.isEmpty()) {
        sql += QStringLiteral(" AND p.date_paiement <= ?");
        parametres.append(date_fin);
    }
    filtrer_fournisseur(sql, parametres, fournisseur_id);
    sql += QStringLiteral(" ORDER BY p.date_paiement DESC, p.id DESC");
    return base_donnees::connexion().enregistrements(sql, parametres);
}

// Payments in a deferred mode whose debit date is still empty. situation_fournisseurs adds up
// their amounts to get what is pending for a supplier.
QList<Enregistrement> echeances_fournisseurs(std::optional<qint64> fournisseur_id)
{
    QString sql = SELECT_LISTE + QStringLiteral(" AND p.mode IN (?, ?) AND p.date_debit = ''");
    // One value for each of the two placeholders in IN (?, ?): a further deferred mode would need
    // its own placeholder and value here.
    QVariantList parametres{MODES_A_ECHEANCE.value(0), MODES_A_ECHEANCE.value(1)};
    filtrer_fournisseur(sql, parametres, fournisseur_id);
    // Sorted by due date, or by payment date when there is none: a payment made on 2026-03-15
    // without a due date comes before one due on 2026-04-01.
    sql += QStringLiteral(" ORDER BY CASE WHEN p.date_echeance <> '' THEN p.date_echeance ELSE p.date_paiement END, "
                          "p.id");
    return base_donnees::connexion().enregistrements(sql, parametres);
}

}  // namespace tavustock::depot
