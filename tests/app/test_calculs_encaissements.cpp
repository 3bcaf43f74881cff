// Calculs : argent réellement reçu, délai moyen de paiement, note des clients.
#include "app/calculs.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace calculs = app::calculs;
using calculs::Encaissement;
using commun::Enregistrement;

namespace app::calculs {
// GoogleTest finds this printer by argument-dependent lookup, so it has to stay in the namespace
// of the printed type. With it, a failed list comparison shows each date and amount in readable
// form.
void PrintTo(const Encaissement& e, std::ostream* os)
{
    *os << "(" << e.date.toStdString() << ", " << e.montant << ")";
}
}  // namespace app::calculs

namespace {

// Carries no payment key at all, so the calculations also have to cope with records whose payment
// fields are absent.
Enregistrement livraison(qint64 id, const QString& date, double montant)
{
    return {{"id", id}, {"date_operation", date}, {"type_operation", "Livraison"}, {"montant_livraison", montant}};
}

// The amount is positive and sits in the same field as a delivery's. Just the type text tells a
// credit note from a delivery.
Enregistrement avoir(qint64 id, const QString& date, double montant)
{
    return {{"id", id}, {"date_operation", date}, {"type_operation", "Avoir financier"}, {"montant_livraison", montant}};
}

// The due date is left empty for every row built here, so the expected dates in these tests come
// from date_operation alone.
Enregistrement paiement(qint64 id, const QString& date, const QString& type, const QString& mode,
                        const QString& numero, double montant, const QString& statut)
{
    return {{"id", id},
            {"date_operation", date},
            {"type_operation", type},
            {"mode_paiement", mode},
            {"numero_cheque", numero},
            {"montant_paye", montant},
            {"date_echeance", ""},
            {"statut_paiement", statut}};
}

Enregistrement especes(qint64 id, const QString& date, double montant)
{
    return paiement(id, date, "Paiement", "Espèce", "", montant, "Encaissé");
}

// --- Encaissements réels -----------------------------------------------------------

TEST(CalculsEncaissements, SeulLArgentRecuCompte)
{
    // An empty history gives an empty list, not an error.
    EXPECT_TRUE(calculs::encaissements_reels({}).isEmpty());

    // Row 1 is dropped because a plain payment still waiting is not money received, while row 3
    // counts with an empty status and row 4 counts as a collection line even though its status
    // says waiting. Rows 10 and 11 check that zero and negative amounts are left out.
    const QList<Enregistrement> ops = {
        paiement(1, "2025-01-05", "Paiement", "Espèce", "", 100, "En attente"),
        paiement(2, "2025-01-05", "Paiement", "Espèce", "", 110, "Encaissé"),
        paiement(3, "2025-01-04", "Paiement", "Virement", "", 120, ""),
        paiement(4, "2025-01-06", "Encaissement", "Espèce", "", 130, "En attente"),
        paiement(5, "2025-01-07", "Paiement", "Chèque à vue", "", 140, "Encaissé"),
        // Chèque remis puis encaissé : une fois, à la date d'encaissement.
        paiement(6, "2025-01-02", "Paiement", "Chèque à échéance", "C1", 150, "En attente"),
        paiement(7, "2025-01-05", "Encaissement", "Chèque à échéance", "C1", 150, ""),
        // Effet revenu impayé : nulle part.
        paiement(8, "2025-01-03", "Paiement", "Effet", "E1", 160, "Encaissé"),
        paiement(9, "2025-01-08", "Impayé", "Effet", "E1", 160, ""),
        paiement(10, "2025-01-03", "Paiement", "Espèce", "", 0, "Encaissé"),
        paiement(11, "2025-01-03", "Paiement", "Espèce", "", -5, "Encaissé"),
        paiement(12, "", "Paiement", "Espèce", "", 170, "Encaissé"),
        paiement(13, "2025-01-05", "Paiement", "Virement", "", 180, "Encaissé"),
        livraison(14, "2025-01-01", 5000),
    };
    // The comparison depends on order: dates ascend and the undated 170 comes last. On 2025-01-05
    // the 150 of row 7 precedes the 110 of row 2 and the 180 of row 13, so same-day entries follow
    // neither id nor input order.
    const QList<Encaissement> attendu = {{"2025-01-04", 120}, {"2025-01-05", 150}, {"2025-01-05", 110},
                                         {"2025-01-05", 180}, {"2025-01-06", 130}, {"2025-01-07", 140},
                                         {"", 170}};
    EXPECT_EQ(calculs::encaissements_reels(ops), attendu);
}

// --- Délai de paiement -----------------------------------------------------------------

void attendre_delai(const calculs::DelaiPaiement& d, std::optional<double> delai, int nb, double montant)
{
    // A failed ASSERT returns from this helper, which keeps the dereference below from reading an
    // empty optional. It does not stop the calling test, so the remaining cases still run.
    ASSERT_EQ(d.delai_moyen.has_value(), delai.has_value());
    if (delai) {
        // The delay is a quotient of weighted sums, so it gets a comparison that tolerates
        // rounding. The count and the amount below are compared exactly.
        EXPECT_DOUBLE_EQ(*d.delai_moyen, *delai);
    }
    EXPECT_EQ(d.nb_encaisses, nb);
    EXPECT_EQ(d.montant_encaisse, montant);
}

// Départ 500 ; livraison 1000 le 10/01/2025 ; espèces 800 le 09/02 ; chèque
// de 700 remis le 20/02, encaissé le 11/03.
QList<Enregistrement> exemple_delai()
{
    return {livraison(1, "2025-01-10", 1000), especes(2, "2025-02-09", 800),
            paiement(3, "2025-02-20", "Paiement", "Chèque à vue", "55", 700, "En attente"),
            paiement(4, "2025-03-11", "Encaissement", "Chèque à vue", "55", 700, "")};
}

TEST(CalculsEncaissements, DelaiPondereParLesMontantsRegles)
{
    {
        SCOPED_TRACE("exemple, sans période");
        // The opening 500 is settled first, so the 800 in cash leaves 300 for the delivery, 30
        // days after it. The cheque then pays 700 at 60 days: (300 × 30 + 700 × 60) / 1000 = 51.
        // The counted amount is still 800 + 700, including the part that went to the opening
        // balance.
        attendre_delai(calculs::delai_paiement(exemple_delai(), 500), 51.0, 2, 1500);
    }
    {
        SCOPED_TRACE("exemple, mars 2025");
        // The February cash still uses up the opening balance and 300 of the delivery, but just
        // the cheque collected on 11 March is measured: 700 at 60 days.
        attendre_delai(calculs::delai_paiement(exemple_delai(), 500, "2025-03-01", "2025-03-31"), 60.0, 1, 700);
    }
    {
        SCOPED_TRACE("payé avant la livraison");
        // Money received ahead is matched to the later delivery and gives a negative delay, from
        // 10 January back to 1 January. It is not clamped to zero.
        attendre_delai(calculs::delai_paiement({especes(1, "2025-01-01", 1000), livraison(2, "2025-01-10", 1000)}),
                       -9.0, 1, 1000);
    }
    {
        SCOPED_TRACE("départ créditeur de 300");
        // A negative opening balance is a credit in the client's favour. It does not reduce the
        // counted 1000, and the delay stays the 31 days between the two dates.
        attendre_delai(calculs::delai_paiement({livraison(1, "2025-01-01", 1000), especes(2, "2025-02-01", 1000)},
                                               -300),
                       31.0, 1, 1000);
    }
    {
        SCOPED_TRACE("aucune opération");
        attendre_delai(calculs::delai_paiement({}), std::nullopt, 0, 0);
    }
    {
        SCOPED_TRACE("encaissement sans livraison");
        // The payment is counted although there is no delivery to measure it against. The delay is
        // therefore empty rather than zero.
        attendre_delai(calculs::delai_paiement({especes(1, "2025-01-01", 500)}), std::nullopt, 1, 500);
    }
    {
        SCOPED_TRACE("livraison non datée réglée à son tour, jamais mesurée");
        // The 200 covers both deliveries, but a gap can be computed just for the dated one, so the
        // average is 10 days and the undated 100 carries no weight.
        attendre_delai(calculs::delai_paiement({livraison(1, "", 100), livraison(2, "2025-01-01", 100),
                                                especes(3, "2025-01-11", 200)}),
                       10.0, 1, 200);
    }
}

// The second case is the one that tells the orders apart. Cash first gives 300 at 30 days and 400
// at 20, about 24.3. If the credit note, which has the lower id, went first, it would absorb the
// 300 of 1 January and leave 700 at 20 days.
TEST(CalculsEncaissements, ALaMemeDateLArgentRecuPasseAvantLesAvoirs)
{
    // Avoir et espèces le même jour : les espèces règlent d'abord.
    attendre_delai(calculs::delai_paiement({livraison(1, "2025-01-01", 1000), avoir(2, "2025-01-31", 300),
                                            especes(3, "2025-01-31", 700)}),
                   30.0, 1, 700);
    // Deux livraisons : 300 à 30 jours et 400 à 20 jours ; l'avoir prend le reste.
    attendre_delai(calculs::delai_paiement({livraison(1, "2025-01-01", 300), livraison(2, "2025-01-11", 700),
                                            avoir(3, "2025-01-31", 300), especes(4, "2025-01-31", 700)}),
                   (300.0 * 30 + 400.0 * 20) / 700, 1, 700);
}

TEST(CalculsEncaissements, LaPeriodeChoisitCeQuiEstMesureEtCompte)
{
    // Avant le début, l'encaissement règle la première livraison sans être mesuré.
    const QList<Enregistrement> ops = {livraison(1, "2025-01-01", 100), livraison(2, "2025-02-01", 100),
                                       especes(3, "2025-01-15", 100), especes(4, "2025-03-01", 100)};
    // The delay runs from 1 February to 1 March, 28 days. Ignoring the January payment instead of
    // letting it settle the first delivery would give 59 days, counted from 1 January.
    attendre_delai(calculs::delai_paiement(ops, 0, "2025-02-15"), 28.0, 1, 100);

    // Un encaissement non daté compte sans période, pas avec une borne.
    const QList<Enregistrement> sans_date = {livraison(1, "2025-01-01", 100), especes(2, "", 50),
                                             especes(3, "2025-01-11", 50)};
    attendre_delai(calculs::delai_paiement(sans_date), 10.0, 2, 100);
    // An empty start leaves that side open, yet the end bound alone is enough to exclude the
    // undated 50.
    attendre_delai(calculs::delai_paiement(sans_date, 0, "", "2025-12-31"), 10.0, 1, 50);
}

// --- Note des clients ---------------------------------------------------------------------

Enregistrement stats(qint64 id, const QVariant& encaisse, std::optional<double> delai, const QVariant& impaye)
{
    // The ten keys matter to the position test further down, which expects an existing note at
    // index 10. A missing delay is stored as a null value under its key, and the two amounts are
    // variants so that a case can pass text.
    return {{"client_id", id},
            {"client_nom", QStringLiteral("Client %1").arg(id)},
            {"ville", ""},
            {"commercial", ""},
            {"ca", 0.0},
            {"delai_moyen", delai ? QVariant(*delai) : QVariant()},
            {"nb_encaisses", 0},
            {"montant_encaisse", encaisse},
            {"nb_impayes", 0},
            {"montant_impaye", impaye}};
}

QList<QVariant> notes(const QList<Enregistrement>& lignes)
{
    QList<QVariant> resultat;
    for (const Enregistrement& l : lignes)
        resultat.append(l.valeur("note"));
    return resultat;
}

TEST(CalculsEncaissements, NotesRelativesSurTroisCriteres)
{
    const QVariant aucune;
    struct Cas {
        const char* nom;
        QList<Enregistrement> lignes;
        QList<QVariant> attendu;
    };
    // The expected notes fit an average of three equal criteria: amount received against the
    // largest, delay between fastest (100) and slowest (0) with 50 when unmeasured, and received /
    // (received + unpaid). Client 2 of "deux payeurs" gets (50 + 0 + 100) / 3 = 50. With a largest
    // amount of zero the divisor behaves as 1, so -50 gives (-5000 + 50 - 100) / 3, rounded to
    // -1683.
    const std::vector<Cas> cas = {
        {"seul, 20 jours", {stats(1, 1000, 20, 0)}, {qint64(100)}},
        {"seul, sans délai mesuré", {stats(1, 1000, {}, 0)}, {qint64(83)}},
        {"deux payeurs", {stats(1, 1000, 10, 0), stats(2, 500, 30, 0)}, {qint64(100), qint64(50)}},
        {"rien encaissé, 500 impayés", {stats(1, 0, {}, 500), stats(2, 2000, {}, 0)}, {qint64(17), qint64(83)}},
        {"que des impayés", {stats(1, 0, {}, 500), stats(2, 0.0, 12, 200)}, {qint64(17), qint64(33)}},
        // Des chèques encaissés comptent quel que soit leur montant : le plus
        // grand encaissement des lignes notées peut être négatif.
        {"encaissements tous négatifs", {stats(1, -50, {}, 100), stats(2, -100, {}, 200)}, {qint64(17), qint64(50)}},
        {"encaissements mêlés", {stats(1, -50, {}, 100), stats(2, 200, {}, 0)}, {qint64(-25), qint64(83)}},
        {"plus grand encaissement nul", {stats(1, 0, {}, 100), stats(2, -50, {}, 100)}, {qint64(17), qint64(-1683)}},
        // Le délai d'un client non noté ne déplace pas les bornes.
        {"non noté", {stats(1, 1000, 10, 0), stats(2, 0, 5, 0)}, {qint64(100), aucune}},
        {"montants en texte non lus", {stats(1, "1000", 10, "0")}, {aucune}},
        {"liste vide", {}, {}},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        // The case is const and the scoring writes into the rows, so it works on a copy.
        QList<Enregistrement> lignes = c.lignes;
        QList<Enregistrement>& retour = calculs::noter_clients(lignes);
        // The function returns the very list it was given, not a scored copy, hence the comparison
        // of addresses.
        EXPECT_EQ(&retour, &lignes);
        EXPECT_EQ(notes(lignes), c.attendu);
    }
}

TEST(CalculsEncaissements, NoteAjouteeEnDernierOuRemplaceeSurPlace)
{
    QList<Enregistrement> lignes = {stats(1, 1000, 10, 0), stats(2, 0, {}, 0)};
    // This stale note must be overwritten with null, because client 2 has neither received nor
    // unpaid money. The extra key after it shows that the note keeps its place and is not moved to
    // the end.
    lignes[1].definir("note", 42);
    lignes[1].definir("autre", 1);
    calculs::noter_clients(lignes);
    EXPECT_EQ(lignes[0].cles().last(), "note");
    EXPECT_EQ(lignes[1].cles().indexOf("note"), 10);
    EXPECT_TRUE(commun::est_nul(lignes[1].valeur("note")));
}

TEST(CalculsEncaissements, MeilleurClient)
{
    auto notee = [](qint64 id, double encaisse, const QVariant& note) {
        Enregistrement l = stats(id, encaisse, {}, 0);
        l.definir("note", note);
        return l;
    };
    // The result points into the list passed in, so each list is a named const local that outlives
    // the check. At equal notes the larger amount received wins.
    const QList<Enregistrement> deux_80 = {notee(1, 1000, 80), notee(2, 2000, 80)};
    EXPECT_EQ(calculs::meilleur_client(deux_80), &deux_80[1]);
    const QList<Enregistrement> egaux = {notee(1, 1000, 80), notee(2, 1000, 80)};
    EXPECT_EQ(calculs::meilleur_client(egaux), &egaux[0]);
    // The note outranks the amount, so 90 with 10 received beats 80 with 5000. The unscored client
    // is ignored despite having the most money.
    const QList<Enregistrement> meilleure_note = {notee(1, 10, 90), notee(2, 5000, 80), notee(3, 9000, QVariant())};
    EXPECT_EQ(calculs::meilleur_client(meilleure_note), &meilleure_note[0]);
    // One client has a null note and the other has no note key; both count as unscored.
    const QList<Enregistrement> sans_note = {notee(1, 10, QVariant()), stats(2, 0, {}, 0)};
    EXPECT_EQ(calculs::meilleur_client(sans_note), nullptr);
    EXPECT_EQ(calculs::meilleur_client({}), nullptr);
}

}  // namespace
