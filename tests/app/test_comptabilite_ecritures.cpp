// Export comptable : livre d'écritures, dates et centimes, bornes du mois, journal des ventes.
#include "app/comptabilite.h"

#include "app/depot_clients.h"
#include "app/depot_operations.h"
#include "commun/erreurs.h"
#include "depot_test.h"

#include "support/ecriture_test.h"

#include <gtest/gtest.h>

namespace compta = app::comptabilite;
namespace ci = app::comptabilite::interne;
using commun::Enregistrement;

namespace {

// The tests call the calculation functions directly and compare journal lines, without a workbook.
// Subclasses add client payments and supplier operations on top of these helpers.
class EcrituresComptables : public tests::BaseClientPrete {
protected:
    static qint64 client(const QString& nom, const QString& ice = {})
    {
        const qint64 id = app::depot::creer_client({{"nom", nom}});
        // The ICE is written straight to the table, so the stored text is exactly what the test
        // gives, even spaces. isNull tells "no ICE given" apart from an empty text.
        if (!ice.isNull())
            tests::ecrire(conn(), "UPDATE clients SET ice = ? WHERE id = ?", {ice, id});
        return id;
    }
    static qint64 ligne(qint64 client, const QString& type, const QString& date, double montant,
                        const QString& numero = {}, const QString& notes = {})
    {
        return app::depot::creer_operation(client, {{"date_operation", date},
                                                    {"type_operation", type},
                                                    {"numero_bl", numero},
                                                    {"montant_livraison", montant},
                                                    {"notes", notes}});
    }
    static QList<Enregistrement> clients()
    {
        return app::depot::lister_clients(QString(), QString(), false);
    }
    // « D 3421 100,00 » / « C 7111 83,33 » pour chaque ligne
    static QStringList resume_lignes(const QList<compta::LigneEcriture>& lignes)
    {
        QStringList l;
        // A line carrying both sides gives two entries, debit first. The test is on whether an
        // amount is present, not on its value, so the 0.0 of a cancelled note would appear as
        // well.
        for (const compta::LigneEcriture& e : lignes) {
            if (e.debit)
                l << QStringLiteral("D %1 %2").arg(e.compte).arg(*e.debit, 0, 'f', 2);
            if (e.credit)
                l << QStringLiteral("C %1 %2").arg(e.compte).arg(*e.credit, 0, 'f', 2);
        }
        return l;
    }
    // Par pièce (date, journal, pièce, libellé) : débit = crédit en centimes
    static void equilibree(const QList<compta::LigneEcriture>& lignes)
    {
        // Amounts are rounded to whole cents before adding, so floating-point error cannot hide or
        // create a gap. For 100.00 against 83.33 and 16.67: 10000 - 8333 - 1667 = 0. Pieces with
        // the same date, journal, number and label share one balance.
        QMap<QString, qint64> soldes;
        for (const compta::LigneEcriture& e : lignes)
            soldes[e.date.toString(Qt::ISODate) + "|" + e.journal + "|" + e.piece + "|" + e.libelle] +=
                qRound64(e.debit.value_or(0) * 100) - qRound64(e.credit.value_or(0) * 100);
        for (auto it = soldes.cbegin(); it != soldes.cend(); ++it)
            EXPECT_EQ(it.value(), 0) << it.key().toStdString();
    }
};

TEST_F(EcrituresComptables, LivreDEcritures)
{
    ci::Journal j;
    // Amounts are given in cents, debit then credit, under the role of the account and not its
    // number. The discount line is zero on both sides and is dropped, leaving three lines that
    // balance: 12345 = 10288 + 2057.
    j.piece("2026-03-05", "VT", "2600001", "Dupont", "ICE1", "Facture 2600001",
            {{"clients", 12345, 0}, {"ventes", 0, 10288}, {"tva_collectee", 0, 2057}, {"remises", 0, 0}});
    ASSERT_EQ(j.lignes.size(), 3);
    EXPECT_EQ(j.lignes[0].compte, "3421");
    EXPECT_EQ(j.lignes[0].intitule, "Clients");
    EXPECT_EQ(j.lignes[0].debit, 123.45);
    // The unused side is left without a value, not set to 0, and that is what leaves its cell
    // empty in the workbook.
    EXPECT_EQ(j.lignes[0].credit, std::nullopt);
    EXPECT_EQ(j.lignes[1].credit, 102.88);
    EXPECT_EQ(j.lignes[1].debit, std::nullopt);
    EXPECT_EQ(j.lignes[2].compte, "4455");
    EXPECT_EQ(j.lignes[2].credit, 20.57);
    EXPECT_EQ(j.lignes[2].date, QDate(2026, 3, 5));
    EXPECT_EQ(j.lignes[2].tiers, "Dupont");
    EXPECT_FALSE(j.lignes[2].annule);

    // Tout à zéro avec une date illisible : rien, sans erreur
    EXPECT_NO_THROW(j.piece("illisible", "VT", "", "", "", "", {{"ventes", 0, 0}}));
    // One line may carry both sides, and a negative amount stays negative on its own side instead
    // of moving to the other.
    j.piece("2026-03-06", "BQ", "", "", "", "", {{"banque", 100, 50}, {"caisse", -250, 0}});
    EXPECT_EQ(j.lignes[3].debit, 1.0);
    EXPECT_EQ(j.lignes[3].credit, 0.5);
    EXPECT_EQ(j.lignes[4].debit, -2.5);
    EXPECT_EQ(j.lignes.size(), 5);
    // 30 February is refused because the second entry has an amount. The unchanged count of 5
    // below shows that a refused piece leaves no partial lines behind.
    EXPECT_THROW(j.piece("2026-02-30", "VT", "", "", "", "", {{"ventes", 0, 0}, {"clients", 1, 0}}),
                 commun::ErreurValeur);
    // A note writes a line although it has no amount, so it needs a valid date.
    EXPECT_THROW(j.note("", "VT", "", "", "", ""), commun::ErreurValeur);
    EXPECT_EQ(j.lignes.size(), 5);

    j.note("2026-03-07", "VT", "2600002", "Dupont", "", "Facture 2600002 — ANNULÉE (aucun montant)");
    // Here zeros are real values on both sides, unlike the empty side of an ordinary line. The
    // cancelled mark goes with them, on the client account.
    EXPECT_EQ(j.lignes[5].debit, 0.0);
    EXPECT_EQ(j.lignes[5].credit, 0.0);
    EXPECT_TRUE(j.lignes[5].annule);
    EXPECT_EQ(j.lignes[5].compte, "3421");

    // Le numéro du compte est lu à l'écriture de la ligne
    compta::definir_compte("banque", "5142");
    j.piece("2026-03-06", "BQ", "", "", "", "", {{"banque", 1, 0}});
    EXPECT_EQ(j.lignes[3].compte, "5141");
    EXPECT_EQ(j.lignes.last().compte, "5142");
}

TEST_F(EcrituresComptables, TriDatesCentimesEtMois)
{
    ci::Journal j;
    // The entries are deliberately out of order, with two identical keys (third and last) to show
    // what sorting does with ties.
    const struct {
        const char *date, *journal, *piece;
    } entrees[] = {{"2026-03-10", "BQ", "1"}, {"2026-03-02", "VT", "99"}, {"2026-03-02", "VT", "100"},
                   {"2026-03-02", "CA", "5"}, {"2026-03-02", "BQ", "7"},  {"2026-03-02", "VT", ""},
                   {"2026-03-02", "VT", "100"}};
    int n = 0;
    // The insertion number is stored as the third party, so the final order can be traced back to
    // the input.
    for (const auto& e : entrees)
        j.piece(e.date, e.journal, e.piece, QString::number(n++), "", "", {{"clients", 1, 0}});
    j.trier();
    QStringList ordre;
    for (const compta::LigneEcriture& l : j.lignes)
        ordre << l.journal + "/" + l.piece + "/" + l.tiers;
    // The order is date, then journal, then piece number compared as text: the empty number comes
    // first and "100" comes before "99". Entries 2 and 6 have the same key and keep their
    // insertion order, so the lines of one piece stay together.
    EXPECT_EQ(ordre, (QStringList{"BQ/7/4", "CA/5/3", "VT//5", "VT/100/2", "VT/100/6", "VT/99/1", "BQ/1/0"}));

    // Halves go to the even cent: 12.5 gives 12 and 37.5 gives 38. Text with a decimal comma is
    // accepted, and empty, null or unreadable values count as 0.
    const struct {
        QVariant valeur;
        qint64 centimes;
    } cents[] = {{"0,125", 12}, {"0,375", 38}, {"12,30", 1230}, {7.5, 750}, {"", 0}, {QVariant(), 0}, {"abc", 0}};
    for (const auto& c : cents)
        EXPECT_EQ(ci::_cent(c.valeur), c.centimes) << c.valeur.toString().toStdString();
    // A day/month/year date is turned into ISO form. A date that does not exist gives an empty
    // string, not an error.
    EXPECT_EQ(ci::_iso("05/01/2026"), "2026-01-05");
    EXPECT_EQ(ci::_iso("31/02/2026"), "");
    EXPECT_EQ(ci::_iso(""), "");
    // Both bounds belong to the month. The last day follows the calendar, with 29 February in
    // 2024.
    EXPECT_EQ(compta::bornes_mois(2024, 2), std::make_pair(QString("2024-02-01"), QString("2024-02-29")));
    EXPECT_EQ(compta::bornes_mois(2026, 12), std::make_pair(QString("2026-12-01"), QString("2026-12-31")));
    EXPECT_THROW(compta::bornes_mois(2026, 13), commun::ErreurValeur);
    ASSERT_EQ(compta::MOIS.size(), 12);
    EXPECT_EQ(compta::MOIS[1], "Février");
    EXPECT_EQ(compta::ENTETES.size(), 10);
}

TEST_F(EcrituresComptables, FacturesEtTVA)
{
    const qint64 dupont = client("Dupont", "001122");
    // The amount before tax is rounded and the tax takes the remainder: 100 / 1.2 gives 83.33,
    // leaving 16.67. Rounding this way makes the two parts add up to the total.
    ligne(dupont, "Livraison", "2026-03-05", 100.0, "2600001");
    // Un BL sur deux mois : une facture par mois
    ligne(dupont, "Livraison", "2026-03-31", 50.0, "2600002");
    // Same number as the delivery of 31 March, but outside the month's bounds, so its 30.00 must
    // not be added to the March invoice.
    ligne(dupont, "Livraison", "2026-04-01", 30.0, "2600002");
    compta::ResumeMois resume;
    const auto [debut, fin] = compta::bornes_mois(2026, 3);
    const QList<compta::LigneEcriture> mars = ci::_ventes(clients(), debut, fin, 20.0, resume);
    EXPECT_EQ(resume_lignes(mars), (QStringList{"D 3421 100.00", "C 7111 83.33", "C 4455 16.67", "D 3421 50.00",
                                                "C 7111 41.67", "C 4455 8.33"}));
    EXPECT_EQ(mars[0].libelle, "Facture 2600001");
    EXPECT_EQ(mars[0].piece, "2600001");
    EXPECT_EQ(mars[0].ice, "001122");
    EXPECT_EQ(mars[0].journal, "VT");
    EXPECT_EQ(resume.factures, 2);
    equilibree(mars);

    // A new summary for each calculation keeps the March figures out of the April ones.
    compta::ResumeMois avril;
    const QList<compta::LigneEcriture> lignes_avril = ci::_ventes(clients(), "2026-04-01", "2026-04-30", 20.0, avril);
    EXPECT_EQ(resume_lignes(lignes_avril), (QStringList{"D 3421 30.00", "C 7111 25.00", "C 4455 5.00"}));
    EXPECT_EQ(lignes_avril[0].piece, "2600002");

    // At a zero rate the tax line would be zero on both sides, so it disappears and sales equal
    // the invoice total.
    compta::ResumeMois sans_tva;
    EXPECT_EQ(resume_lignes(ci::_ventes(clients(), "2026-04-01", "2026-04-30", 0.0, sans_tva)),
              (QStringList{"D 3421 30.00", "C 7111 30.00"}));
}

TEST_F(EcrituresComptables, CasParticuliersDesVentes)
{
    // An ICE made of spaces counts as missing in the summary, yet the lines keep the text as it
    // was stored.
    const qint64 sans = client("Sans numéro", "   ");
    // Three identical deliveries without a number must stay three pieces. Grouping them on the
    // empty number would merge them into one invoice of 30.00.
    for (int i = 0; i < 3; ++i)
        ligne(sans, "Livraison", "2026-03-05", 10.0);
    const qint64 a = client("Alpha", "ICE-A");
    const qint64 b = client("Beta");
    ligne(a, "Livraison", "2026-03-06", 20.0, "2600007");
    // Same number and same day as Alpha's delivery, but another client: two invoices are expected.
    ligne(b, "Livraison", "2026-03-06", 30.0, "2600007");
    ligne(a, "Avoir marchandise", "2026-03-07", 12.0, "R-2026-0001");
    ligne(a, "Avoir financier", "2026-03-08", 6.0, "", "geste");
    // A credit note of zero leaves no line.
    ligne(a, "Avoir financier", "2026-03-08", 0.0);
    ligne(a, "BL annulé", "2026-03-09", 0.0, "2600008");
    // The same note is cancelled twice. It gives one line, dated on the first of the two days, 9
    // March.
    ligne(a, "BL annulé", "2026-03-10", 0.0, "2600008");
    // The operation's id is kept because the label uses it when the cancelled note has no number.
    const qint64 annule_sans_numero = ligne(b, "BL annulé", "2026-03-11", 0.0);

    compta::ResumeMois r;
    const QList<compta::LigneEcriture> l = ci::_ventes(clients(), "2026-03-01", "2026-03-31", 20.0, r);
    equilibree(l);
    // Three deliveries without a number plus one invoice each for Alpha and Beta. Cancelled notes
    // are counted apart, and credit notes go to their own total: 12.00 + 6.00 = 1800 cents.
    EXPECT_EQ(r.factures, 5);
    EXPECT_EQ(r.sans_numero, 3);
    EXPECT_EQ(r.annules, 2);
    EXPECT_EQ(r.avoirs_ttc, 1800);
    EXPECT_EQ(r.clients_sans_ice, (QSet<QString>{"Sans numéro", "Beta"}));

    QStringList libelles;
    // Keeps the first appearance of each label and third party, so the list also checks the order
    // of the pieces, whatever number of lines each one has.
    for (const compta::LigneEcriture& e : l)
        if (!libelles.contains(e.libelle + "|" + e.tiers))
            libelles << e.libelle + "|" + e.tiers;
    EXPECT_EQ(libelles, (QStringList{"Livraison sans n° de BL|Sans numéro", "Facture 2600007|Alpha",
                                     "Facture 2600007|Beta", "Bon de retour R-2026-0001|Alpha",
                                     "Avoir financier — geste|Alpha", "Facture 2600008 — ANNULÉE (aucun montant)|Alpha",
                                     QStringLiteral("Facture #%1 — ANNULÉE (aucun montant)|Beta").arg(annule_sans_numero)}));
    int pieces_sans_numero = 0;
    for (const compta::LigneEcriture& e : l) {
        // Looking at the client account alone counts each piece once, since each invoice has one
        // line there.
        if (e.libelle == "Livraison sans n° de BL" && e.compte == "3421") {
            ++pieces_sans_numero;
            EXPECT_EQ(e.piece, "");
            EXPECT_EQ(e.ice, "   ");
        }
        if (e.annule) {
            EXPECT_EQ(e.debit, 0.0);
            if (e.tiers == "Beta") {
                EXPECT_EQ(e.piece, "");
            } else {
                EXPECT_EQ(e.date, QDate(2026, 3, 9));
            }
        }
        // A credit note reverses a sale, so its debits fall on the reduction account and on tax.
        // The client is on the credit side.
        if (e.libelle.startsWith("Avoir financier") && e.debit) {
            EXPECT_TRUE(e.compte == "7119" || e.compte == "4455") << e.compte.toStdString();
        }
    }
    EXPECT_EQ(pieces_sans_numero, 3);
}

// --- Règlements des clients ---

class Reglements : public EcrituresComptables {
protected:
    // The due date is fixed at 30 June, after the months computed below, so none of the expected
    // entries can come from it. What counts is the operation date, the cashing date and the
    // status.
    static void reglement(qint64 client, const QString& type, const QString& date, const QString& mode,
                          const QString& numero, double montant, const QString& statut = "Encaissé",
                          const QString& encaissement = {})
    {
        app::depot::creer_operation(client, {{"date_operation", date},
                                             {"type_operation", type},
                                             {"mode_paiement", mode},
                                             {"numero_cheque", numero},
                                             {"montant_paye", montant},
                                             {"date_echeance", "2026-06-30"},
                                             {"date_encaissement", encaissement},
                                             {"statut_paiement", statut}});
    }
    struct Mois {
        QList<compta::LigneEcriture> lignes;
        compta::ResumeMois resume;
    };
    // Runs one month of 2026 with its own summary, so a test can follow the same payment from
    // month to month without mixing totals.
    static Mois mois(int m)
    {
        Mois r;
        const auto [debut, fin] = compta::bornes_mois(2026, m);
        r.lignes = ci::_encaissements(clients(), debut, fin, r.resume);
        return r;
    }
    // A payment gives two lines with the same journal and label, so consecutive repeats are
    // reduced to one.
    static QStringList libelles(const Mois& m)
    {
        QStringList l;
        for (const compta::LigneEcriture& e : m.lignes)
            if (l.isEmpty() || l.last() != e.journal + " " + e.libelle)
                l << e.journal + " " + e.libelle;
        return l;
    }
};

TEST_F(Reglements, ChequeRecuEncaissePuisImpaye)
{
    const qint64 c = client("Dupont");
    reglement(c, "Paiement", "2026-03-10", "Chèque à vue", "1234567", 500.0, "En attente");
    reglement(c, "Encaissement", "2026-04-02", "Chèque à vue", "1234567", 500.0);
    reglement(c, "Impayé", "2026-05-03", "Chèque à vue", "1234567", 500.0);
    // The three months follow the cheque through the accounts. On receipt it waits in 3425, on
    // cashing it moves to the bank 5141, and when it bounces the bank is credited and the client
    // owes the 500.00 again.
    const Mois mars = mois(3), avril = mois(4), mai = mois(5);
    EXPECT_EQ(resume_lignes(mars.lignes), (QStringList{"D 3425 500.00", "C 3421 500.00"}));
    EXPECT_EQ(libelles(mars), QStringList{"BQ Chèque à vue n° 1234567 reçu"});
    EXPECT_EQ(mars.lignes[0].piece, "1234567");
    EXPECT_EQ(mars.resume.recus, 50000);
    EXPECT_EQ(resume_lignes(avril.lignes), (QStringList{"D 5141 500.00", "C 3425 500.00"}));
    EXPECT_EQ(libelles(avril), QStringList{"BQ Chèque à vue n° 1234567 encaissé"});
    EXPECT_EQ(avril.resume.encaisse_banque, 50000);
    EXPECT_EQ(resume_lignes(mai.lignes), (QStringList{"D 3421 500.00", "C 5141 500.00"}));
    EXPECT_EQ(libelles(mai), QStringList{"BQ Chèque à vue n° 1234567 revenu IMPAYÉ"});
    EXPECT_EQ(mai.resume.impayes, 50000);
    // A bounced cheque lowers the bank total of the month in which it comes back, so this figure
    // may be negative.
    EXPECT_EQ(mai.resume.encaisse_banque, -50000);
}

TEST_F(Reglements, ImpayesEtEncaissementsDuJour)
{
    const qint64 attente = client("Attente");
    reglement(attente, "Paiement", "2026-03-10", "Effet", "E1", 100.0, "En attente");
    // This bill had not been cashed yet, so the reversal credits 3425 and leaves the bank alone.
    reglement(attente, "Impayé", "2026-03-20", "Effet", "E1", 100.0);
    const qint64 jamais = client("Jamais vu");
    // An unpaid cheque with no earlier payment recorded is also reversed through 3425, since no
    // cashing shows that it ever reached the bank.
    reglement(jamais, "Impayé", "2026-03-20", "Chèque à vue", "9", 40.0);
    const qint64 jour = client("Jour même");
    // Received and cashed on the same day, so it goes straight to the bank without passing through
    // 3425.
    reglement(jour, "Paiement", "2026-03-12", "Chèque à vue", "77", 30.0, "Encaissé", "2026-03-12");
    const qint64 plus_tard = client("Plus tard");
    // Cashed in the following month: March records the receipt, April the move to the bank.
    reglement(plus_tard, "Paiement", "2026-03-28", "Chèque à vue", "78", 20.0, "Encaissé", "2026-04-03");
    const Mois mars = mois(3);
    // On 20 March the piece numbers decide the order: "9" sorts before "E1" as text, so the 40.00
    // precedes the 100.00.
    EXPECT_EQ(resume_lignes(mars.lignes),
              (QStringList{"D 3425 100.00", "C 3421 100.00", "D 5141 30.00", "C 3421 30.00", "D 3421 40.00",
                           "C 3425 40.00", "D 3421 100.00", "C 3425 100.00", "D 3425 20.00", "C 3421 20.00"}));
    // Reversals are taken off what was received: 12000 in, 14000 out, so -2000 cents. The payment
    // cashed on the day itself is not part of this figure.
    EXPECT_EQ(mars.resume.recus, 10000 + 2000 - 10000 - 4000);
    EXPECT_EQ(mars.resume.encaisse_banque, 3000);
    EXPECT_EQ(mars.resume.impayes, 14000);
    EXPECT_EQ(resume_lignes(mois(4).lignes), (QStringList{"D 5141 20.00", "C 3425 20.00"}));
    equilibree(mars.lignes);
}

TEST_F(Reglements, PaiementsDirects)
{
    const qint64 c = client("Alpha");
    // Without a cheque number the payment is treated as direct and goes to the bank at once,
    // although its mode is a cheque.
    reglement(c, "Paiement", "2026-03-05", "Chèque à vue", "", 10.0);
    reglement(c, "Paiement", "2026-03-06", "Espèce", "", 20.0, "En attente");
    // Status and cashing date place this payment in April, even though the operation is dated 30
    // March.
    reglement(c, "Paiement", "2026-03-30", "Espèce", "", 30.0, "Encaissé", "2026-04-02");
    // A tenth of a cent rounds to 0, so there is nothing to write.
    reglement(c, "Paiement", "2026-03-07", "Espèce", "", 0.001);
    reglement(c, "Paiement", "2026-03-08", "Virement", "R45", 40.0);
    // With no mode given, the label falls back to "règlement" and the money goes to the bank.
    reglement(c, "Encaissement", "2026-03-09", "", "", 5.0);
    reglement(c, "Impayé", "2026-03-10", "Espèce", "", 8.0);
    const Mois mars = mois(3);
    EXPECT_EQ(libelles(mars), (QStringList{"BQ Paiement chèque à vue", "BQ Paiement Virement n° R45",
                                           "BQ Paiement règlement", "CA Espèce revenu IMPAYÉ"}));
    EXPECT_EQ(mars.resume.directs_en_attente, 1);
    EXPECT_EQ(mars.resume.encaisse_banque, 1000 + 4000 + 500);
    // The unpaid cash operation takes 8.00 out of the till. The pending payment of 20.00 is
    // counted separately and adds nothing here.
    EXPECT_EQ(mars.resume.encaisse_caisse, -800);
    const Mois avril = mois(4);
    EXPECT_EQ(libelles(avril), QStringList{"CA Paiement espèce"});
    EXPECT_EQ(resume_lignes(avril.lignes), (QStringList{"D 5161 30.00", "C 3421 30.00"}));
    EXPECT_EQ(avril.resume.encaisse_caisse, 3000);
    EXPECT_EQ(ci::_tresorerie("Espèce"), std::make_pair(QString("caisse"), QString("CA")));
    // A mode that merely contains the word for cash is still a bank movement.
    EXPECT_EQ(ci::_tresorerie("Versement espèce"), std::make_pair(QString("banque"), QString("BQ")));
}

// --- Achats et paiements aux fournisseurs ---

// Côté stock de test : des lignes données, et le compte des lectures de fournisseurs
class StockFactice : public compta::CoteStock {
public:
    QList<Enregistrement> achats, paiements;
    QMap<qint64, Enregistrement> fournisseurs;
    int lectures_fournisseurs = 0;

    QList<Enregistrement> inventaire_periode(const QString&, const QString&) override { return {}; }
    // Lines come back unchanged with empty totals, because these tests do not look at stock value.
    std::pair<QList<Enregistrement>, compta::TotauxStock> valoriser_inventaire(const QList<Enregistrement>& l) override
    {
        return {l, {}};
    }
    QList<Enregistrement> lister_achats(const QString& debut, const QString& fin) override
    {
        QList<Enregistrement> r;
        // ISO dates sort in calendar order as plain text, so comparing strings is enough. Both
        // bounds are included.
        for (const Enregistrement& a : achats)
            if (a.valeur("date_achat").toString() >= debut && a.valeur("date_achat").toString() <= fin)
                r << a;
        return r;
    }
    // Payments are returned without any date filter, so choosing those of the month is left to the
    // function under test.
    QList<Enregistrement> lister_paiements_fournisseurs() override { return paiements; }
    std::optional<Enregistrement> obtenir_fournisseur(qint64 id) override
    {
        // Counting the calls lets a test prove that a supplier is not read again for each of its
        // lines.
        ++lectures_fournisseurs;
        return fournisseurs.contains(id) ? std::optional(fournisseurs.value(id)) : std::nullopt;
    }

    void achat(qint64 fournisseur, const QString& date, const QString& reference, double quantite, double prix)
    {
        achats << Enregistrement{{"fournisseur_id", fournisseur}, {"date_achat", date}, {"reference", reference},
                                 {"quantite", quantite}, {"prix_unitaire", prix}};
    }
    void paiement(qint64 fournisseur, double montant, const QString& mode, const QString& numero,
                  const QString& date, const QString& debit = {})
    {
        paiements << Enregistrement{{"fournisseur_id", fournisseur}, {"montant", montant}, {"mode", mode},
                                    {"numero", numero}, {"date_paiement", date}, {"date_debit", debit}};
    }
};

class Achats : public EcrituresComptables {
protected:
    void SetUp() override
    {
        // The base setup runs first, because the accounting settings used by these tests depend on
        // what it prepares.
        EcrituresComptables::SetUp();
        // Supplier 1 has an ICE and supplier 2 has none. Numbers 3 and 9 are used below without
        // being declared, so looking them up finds nothing.
        stock.fournisseurs[1] = {{"nom", "Textiles Nord"}, {"ice", "ICE-N"}};
        stock.fournisseurs[2] = {{"nom", "Fils du Sud"}};
    }
    QList<compta::LigneEcriture> mois(int m, compta::ResumeMois& r)
    {
        const auto [debut, fin] = compta::bornes_mois(2026, m);
        return ci::_achats_fournisseurs(&stock, debut, fin, r);
    }
    StockFactice stock;
};

TEST_F(Achats, FacturesDAchat)
{
    // Trois lignes de 12,5 centimes, arrondies chacune (12) avant la somme : 36, pas 38
    stock.achat(1, "2026-03-05", "F12", 1, 0.125);
    // Spaces around the reference are ignored, so this line joins the other two on the same
    // invoice.
    stock.achat(1, "2026-03-05", " F12 ", 1, 0.125);
    stock.achat(1, "2026-03-05", "F12", 1, 0.125);
    // Same date and reference but another supplier, hence a separate invoice.
    stock.achat(2, "2026-03-05", "F12", 1, 10.0);
    // 15 cents / 1.2 is 12.5, rounded to the even 12, which leaves 3 of tax. The next purchase
    // shows the other direction: 12345 / 1.2 is 10287.5 and gives 10288.
    stock.achat(2, "2026-03-06", "", 1, 0.15);
    stock.achat(2, "2026-03-07", "Z", 1, 123.45);
    // A zero quantity makes a zero amount, so no lines come out for this purchase.
    stock.achat(3, "2026-03-08", "X", 0, 5.0);
    compta::ResumeMois r;
    const QList<compta::LigneEcriture> l = mois(3, r);
    EXPECT_EQ(resume_lignes(l), (QStringList{"D 6111 0.30", "D 3455 0.06", "C 4411 0.36", "D 6111 8.33",
                                             "D 3455 1.67", "C 4411 10.00", "D 6111 0.12", "D 3455 0.03",
                                             "C 4411 0.15", "D 6111 102.88", "D 3455 20.57", "C 4411 123.45"}));
    EXPECT_EQ(l[0].tiers, "Textiles Nord");
    EXPECT_EQ(l[0].ice, "ICE-N");
    EXPECT_EQ(l[0].libelle, "Achat (réf. F12)");
    EXPECT_EQ(l[3].tiers, "Fils du Sud");
    EXPECT_EQ(l[3].ice, "");
    EXPECT_EQ(l[6].libelle, "Achat");
    EXPECT_EQ(l[6].piece, "");
    EXPECT_EQ(r.achats_ttc, 36 + 1000 + 15 + 12345);
    // Tax is the difference between the total and the rounded net amount, so the sums agree to the
    // cent.
    EXPECT_EQ(r.achats_ht + r.tva_recuperable, r.achats_ttc);
    EXPECT_EQ(stock.lectures_fournisseurs, 3);
    equilibree(l);

    // Prix saisis hors taxe
    compta::definir_achats(false, 20);
    stock.achats.clear();
    stock.achat(1, "2026-03-05", "H", 1, 8.33);
    compta::ResumeMois ht;
    EXPECT_EQ(resume_lignes(mois(3, ht)), (QStringList{"D 6111 8.33", "D 3455 1.67", "C 4411 10.00"}));
    // At a zero rate there is no tax line, and net and total are equal.
    compta::definir_achats(true, 0);
    compta::ResumeMois zero;
    EXPECT_EQ(resume_lignes(mois(3, zero)), (QStringList{"D 6111 8.33", "C 4411 8.33"}));

    compta::ResumeMois sans;
    // A null stock side stands for a workstation without stock: the result is empty and the
    // summary stays at zero.
    EXPECT_TRUE(ci::_achats_fournisseurs(nullptr, "2026-03-01", "2026-03-31", sans).isEmpty());
    EXPECT_EQ(sans.achats_ttc, 0);
}

TEST_F(Achats, PaiementsAuxFournisseurs)
{
    // The exact mode "Espèces" goes to the cash journal. The lower-case spelling further down is
    // booked to the bank, so the comparison is case-sensitive.
    stock.paiement(1, 50.0, "Espèces", "", "2026-03-02");
    stock.paiement(1, 60.0, "Espèces", "12", "2026-03-03");
    // An empty mode is booked to the bank under the label "Règlement".
    stock.paiement(2, 70.0, "", "", "2026-03-04");
    stock.paiement(2, 80.0, "espèces", "", "2026-03-05");
    // A bill is entered twice: when handed over in February it moves the debt from 4411 to 4415,
    // and when debited in March it clears 4415 against the bank.
    stock.paiement(1, 90.0, "Effet", "E7", "2026-02-28", "2026-03-10");
    // The cheque has a later debit date as well, but it is booked to the bank once, on its payment
    // date.
    stock.paiement(1, 95.0, "Chèque", "C1", "2026-03-06", "2026-03-20");
    stock.paiement(9, 0.0, "Effet", "E0", "2026-03-06", "2026-03-07");
    compta::ResumeMois fevrier;
    const QList<compta::LigneEcriture> f = mois(2, fevrier);
    EXPECT_EQ(resume_lignes(f), (QStringList{"D 4411 90.00", "C 4415 90.00"}));
    EXPECT_EQ(f[0].libelle, "Effet n° E7 remis au fournisseur");
    // The bill counts as paid when it is handed over, so its debit in March is missing from the
    // March total below and is not counted twice.
    EXPECT_EQ(fevrier.paye_fournisseurs, 9000);

    compta::ResumeMois mars;
    const QList<compta::LigneEcriture> m = mois(3, mars);
    QStringList libelles;
    // Each payment takes two lines, debit then credit, so stepping by two pairs the accounts as
    // debit/credit.
    for (int i = 0; i < m.size(); i += 2)
        libelles << m[i].journal + " " + m[i].libelle + " " + m[i].compte + "/" + m[i + 1].compte;
    EXPECT_EQ(libelles, (QStringList{"CA Paiement espèces 4411/5161", "CA Paiement espèces n° 12 4411/5161",
                                     "BQ Paiement Règlement 4411/5141", "BQ Paiement espèces 4411/5141",
                                     "BQ Paiement Chèque n° C1 4411/5141", "BQ Effet n° E7 débité 4415/5141"}));
    EXPECT_EQ(mars.paye_fournisseurs, 5000 + 6000 + 7000 + 8000 + 9500);
    // Une lecture par fournisseur et par mois calculé
    EXPECT_EQ(stock.lectures_fournisseurs, 2 + 2);
    equilibree(m);
}

}  // namespace
