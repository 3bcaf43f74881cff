// Export comptable : règlements des clients (journaux de banque et de caisse).
#include "app/comptabilite.h"

#include "app/calculs.h"
#include "app/config.h"
#include "app/depot_operations.h"

#include <QHash>

namespace app::comptabilite::interne {

using commun::Enregistrement;

// Returns the account key, then the journal. Only the exact cash mode goes to the cash journal;
// any other, even an empty one, goes to the bank.
std::pair<QString, QString> _tresorerie(const QString& mode)
{
    if (mode == config::MODE_ESPECE)
        return {QStringLiteral("caisse"), JOURNAL_CAISSE};
    return {QStringLiteral("banque"), JOURNAL_BANQUE};
}

namespace {

// Last known state of an instrument, kept in etats. One not met yet reads as an empty string,
// which differs from these three.
const QString ATTENTE = QStringLiteral("attente");
const QString ENCAISSE = QStringLiteral("encaisse");
const QString IMPAYE = QStringLiteral("impaye");

QString texte_de(const Enregistrement& op, const QString& champ)
{
    return commun::texte_valeur(op.valeur(champ)).trimmed();
}

// Écritures d'un client : pièce, numéro, tiers et ICE communs
struct Ecrivain {
    // The journal and the bounds are held by reference and must outlive this object, which lasts
    // for one client's turn in the loop. Name and ICE are held by value because they are built
    // from temporaries.
    Journal& journal;
    const QString& debut;
    const QString& fin;
    QString tiers;
    QString ice;

    bool dans_le_mois(const QString& date) const { return !date.isEmpty() && date >= debut && date <= fin; }
    // Écrit l'écriture (débit puis crédit de m) quand sa date est dans le mois ; vrai alors
    bool ecrire(const QString& date, const QString& code, const QString& numero, const QString& libelle,
                const QString& debit, const QString& credit, qint64 m) const
    {
        // The result tells callers whether to update the month's totals. The state of the
        // instrument is updated whatever the result.
        if (!dans_le_mois(date))
            return false;
        journal.piece(date, code, numero, tiers, ice, libelle, {{debit, m, 0}, {credit, 0, m}});
        return true;
    }
};

}  // namespace

// Reads each client's whole history, not just the month, because the account to credit depends on
// what happened before; the month is applied only when writing. For a cheque received in January
// and cashed in February, the February export writes nothing for the receipt but learns that it
// was pending, and so credits titres rather than clients.
QList<LigneEcriture> _encaissements(const QList<Enregistrement>& clients, const QString& debut, const QString& fin,
                                    ResumeMois& resume)
{
    using namespace config;
    Journal journal;
    const QString clients_ = QStringLiteral("clients");
    const QString titres = QStringLiteral("titres");
    const QString banque = QStringLiteral("banque");
    for (const Enregistrement& client : clients) {
        const Ecrivain e{journal, debut, fin, client.valeur(QStringLiteral("nom")).toString(),
                         client.valeur(QStringLiteral("ice")).toString()};
        QHash<QString, QString> etats;
        // The states are built up operation by operation, so date order is required: a collection
        // read before its payment would find no pending state and credit the wrong account.
        const QList<Enregistrement> operations =
            calculs::trier_chronologiquement(depot::lister_operations(client.valeur(QStringLiteral("id")).toLongLong()));
        for (const Enregistrement& op : operations) {
            const QString type = op.valeur(CHAMP_TYPE_OPERATION).toString();
            if (type != TYPE_PAIEMENT && type != TYPE_ENCAISSEMENT && type != TYPE_IMPAYE)
                continue;
            const QString date = _iso(op.valeur(CHAMP_DATE));
            const QString mode = texte_de(op, CHAMP_MODE_PAIEMENT);
            const QString numero = texte_de(op, CHAMP_NUMERO_CHEQUE);
            const qint64 m = _cent(op.valeur(CHAMP_MONTANT_PAYE));
            // Leaves before the states are touched, so an operation without amount or date has no
            // effect on later ones either.
            if (m == 0 || date.isEmpty())
                continue;
            const auto [tresorerie, code] = _tresorerie(mode);
            const QString titre = !numero.isEmpty() ? mode + QStringLiteral(" n° ") + numero
                                  : !mode.isEmpty() ? mode
                                                    : QStringLiteral("Règlement");
            const bool en_attente = op.valeur(CHAMP_STATUT_PAIEMENT).toString() == STATUT_EN_ATTENTE;
            QString encaissement = _iso(op.valeur(CHAMP_DATE_ENCAISSEMENT));
            // Without a collection date the payment counts as collected on its own day, which
            // leads to the single-entry case below.
            if (encaissement.isEmpty())
                encaissement = date;

            if (calculs::est_instrument(mode, numero)) {
                // This key ties a later collection or return to its payment; it is worked out from
                // the mode, number, amount and due date of each operation.
                const QString cle = calculs::cle_instrument(mode, numero, calculs::nombre(op.valeur(CHAMP_MONTANT_PAYE)),
                                                            op.valeur(CHAMP_DATE_ECHEANCE));
                const QString avant = etats.value(cle);
                if (type == TYPE_PAIEMENT && en_attente) {
                    // The client's debt is settled but the bank has received nothing: the amount
                    // waits in titres until the collection.
                    if (e.ecrire(date, JOURNAL_BANQUE, numero, titre + QStringLiteral(" reçu"), titres, clients_, m))
                        resume.recus += m;
                    etats[cle] = ATTENTE;
                } else if (type == TYPE_PAIEMENT && encaissement == date) {
                    // Received and collected on the same day: one entry straight to the bank, with
                    // no passage through titres.
                    if (e.ecrire(date, JOURNAL_BANQUE, numero, titre + QStringLiteral(" encaissé"), banque, clients_, m))
                        resume.encaisse_banque += m;
                    etats[cle] = ENCAISSE;
                } else if (type == TYPE_PAIEMENT) {
                    // Two entries, each tested against the month by its own date. Received on 28
                    // January and collected on 3 February, the first falls in the January export
                    // and the second in the February one.
                    if (e.ecrire(date, JOURNAL_BANQUE, numero, titre + QStringLiteral(" reçu"), titres, clients_, m))
                        resume.recus += m;
                    if (e.ecrire(encaissement, JOURNAL_BANQUE, numero, titre + QStringLiteral(" encaissé"), banque,
                                 titres, m))
                        resume.encaisse_banque += m;
                    etats[cle] = ENCAISSE;
                } else if (type == TYPE_ENCAISSEMENT) {
                    // The credit empties titres only if the instrument was waiting there.
                    // Otherwise, for instance after a return unpaid, the client owes the amount
                    // again and is the one credited.
                    if (e.ecrire(date, JOURNAL_BANQUE, numero, titre + QStringLiteral(" encaissé"), banque,
                                 avant == ATTENTE ? titres : clients_, m))
                        resume.encaisse_banque += m;
                    etats[cle] = ENCAISSE;
                } else {
                    // A return puts the debt back on the client and takes the amount from where it
                    // last stood: the bank if collected, titres in the other cases.
                    const bool depuis_banque = avant == ENCAISSE;
                    if (e.ecrire(date, JOURNAL_BANQUE, numero, titre + QStringLiteral(" revenu IMPAYÉ"), clients_,
                                 depuis_banque ? banque : titres, m)) {
                        // The total reduced matches the account credited, and it can become
                        // negative: 500.00 collected in January and returned in February takes
                        // 50000 centimes off February's bank total.
                        resume.impayes += m;
                        (depuis_banque ? resume.encaisse_banque : resume.recus) -= m;
                    }
                    etats[cle] = IMPAYE;
                }
                // Instruments stop here; what follows handles direct payments, for which no state
                // is kept.
                continue;
            }

            const bool caisse = tresorerie == QStringLiteral("caisse");
            const QString libelle_direct =
                QStringLiteral("Paiement ") + (numero.isEmpty() ? titre.toLower() : titre);
            if (type == TYPE_IMPAYE) {
                if (e.ecrire(date, code, numero, titre + QStringLiteral(" revenu IMPAYÉ"), clients_, tresorerie, m)) {
                    resume.impayes += m;
                    (caisse ? resume.encaisse_caisse : resume.encaisse_banque) -= m;
                }
            } else if (type == TYPE_PAIEMENT && en_attente) {
                // No entry is written for a direct payment still pending; it is only counted, if
                // dated in the month.
                if (e.dans_le_mois(date))
                    ++resume.directs_en_attente;
            } else {
                // A payment is entered on its collection date, which may place it in another month
                // than its own date; a collection is entered on the day of the operation.
                const QString jour = type == TYPE_PAIEMENT ? encaissement : date;
                if (e.ecrire(jour, code, numero, libelle_direct, tresorerie, clients_, m))
                    (caisse ? resume.encaisse_caisse : resume.encaisse_banque) += m;
            }
        }
    }
    journal.trier();
    return journal.lignes;
}

}  // namespace app::comptabilite::interne
