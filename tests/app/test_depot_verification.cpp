// Contrôle de cohérence de la base et réécriture des dates stockées.
#include "app/depot_operations.h"
#include "app/depot_soldes.h"
#include "app/depot_verification.h"
#include "app/depot_interne.h"

#include "app/calculs.h"
#include "ecritures_test.h"
#include "support/ecriture_test.h"

#include <gtest/gtest.h>

namespace depot = app::depot;
using commun::Enregistrement;

namespace {

// Inserts operations with deliberate defects into a test database, then compares the anomalies
// returned by depot::controle_donnees and the effects of depot::normaliser_dates_base with exact
// expectations. The static helpers build an operation that is complete by default, and tests
// override the fields they want to spoil. Stored balances must be recalculated before the control
// is read, or a stale-balance anomaly can join the list under test. Normalisation inherits these
// helpers and seeds badly written dates and false balances in SetUp; its tests then look at the
// rows, the journal and the transaction state.
class Controle : public tests::BaseEcritures {
protected:
    // Livraison complète : ni date, ni montant, ni activité ne manquent.
    static qint64 livraison(qint64 client_id, const Enregistrement& champs = {})
    {
        // The entries of champs win over these defaults: passing an empty date_operation gives a
        // delivery without a date, with the activity and the amount still in place.
        return ajouter_operation(client_id, avec({{"date_operation", "2026-03-05"},
                                                  {"activite", "Tissage"},
                                                  {"montant_livraison", 100.0}},
                                                 champs));
    }

    // Two calls for one client share cheque number 845 and due date 2026-04-01 unless champs
    // changes them, so they describe the same instrument as long as the amounts are equal. A test
    // that needs unrelated titles must override numero_cheque.
    static qint64 titre(qint64 client_id, const QString& type, double montant, const QString& date,
                        const Enregistrement& champs = {})
    {
        return ajouter_operation(client_id, avec({{"date_operation", date},
                                                  {"type_operation", type},
                                                  {"mode_paiement", "Chèque à vue"},
                                                  {"numero_cheque", "845"},
                                                  {"montant_paye", montant},
                                                  {"date_echeance", "2026-04-01"},
                                                  {"statut_paiement", "En attente"}},
                                                 champs));
    }

    // Anomalies d'un client, soldes enregistrés remis à jour avant.
    static QList<Enregistrement> anomalies_de(qint64 client_id)
    {
        // The control compares stored balances with recalculated ones, so this step keeps the
        // freshly inserted rows from being reported as stale. The test of stale balances cannot
        // use this helper, since the call would erase the drift it plants.
        depot::recalculer_client(client_id);
        QList<Enregistrement> resultat;
        for (const auto& a : depot::controle_donnees())
            if (a.valeur("client_id").toLongLong() == client_id)
                resultat.append(a);
        return resultat;
    }

    // Keeps the order of the anomalies, so comparing the result with a list also checks how the
    // control sorts them.
    static QStringList messages(const QList<Enregistrement>& anomalies)
    {
        QStringList resultat;
        for (const auto& a : anomalies)
            resultat.append(a.valeur("message").toString());
        return resultat;
    }
};

// --- Contrôle ---

TEST_F(Controle, BaseVideOuClientsSansOperation)
{
    EXPECT_TRUE(depot::controle_donnees().isEmpty());
    ajouter_client("Alpha");
    // An inactive client with one complete delivery, next to an active client with no operation at
    // all: neither may produce an anomaly.
    const qint64 b = ajouter_client("Bravo", {{"actif", 0}});
    livraison(b);
    depot::recalculer_client(b);
    EXPECT_TRUE(depot::controle_donnees().isEmpty());
}

// Each case spoils one column of an otherwise complete delivery, so the control must return
// exactly one anomaly, or none when the value is acceptable. A readable date in another format can
// be corrected, an unreadable one is an error, and an ISO date with an implausible year is a
// warning that no rewriting can cure.
TEST_F(Controle, DatesIllisiblesNonStandardOuImprobables)
{
    const struct {
        const char* colonne;
        QString valeur;
        QString gravite;  // vide : aucune anomalie
        QString message;
        bool corrigeable;
        QString date;  // date affichée de l'opération
    } cas[] = {
        {"date_echeance", "05/01/2026", "Avertissement",
         "Échéance au format non standard : « 05/01/2026 » (sera enregistrée 2026-01-05)", true, "05/03/2026"},
        {"date_echeance", "32/01/2026", "Erreur", "Échéance illisible : « 32/01/2026 »", false, "05/03/2026"},
        {"date_operation", "0026-01-05", "Avertissement", "Date improbable : 05/01/0026", false, "05/01/0026"},
        {"date_operation", "05/01/0026", "Avertissement",
         "Date au format non standard : « 05/01/0026 » (sera enregistrée 0026-01-05)", true, "05/01/0026"},
        {"date_operation", " 2026-01-05 ", "", "", false, ""},
        {"date_impaye", "2026-01-05 10:30:00", "Avertissement",
         "Date impayé au format non standard : « 2026-01-05 10:30:00 » (sera enregistrée 2026-01-05)", true,
         "05/03/2026"},
        {"date_encaissement", "n'importe", "Erreur", "Encaissement illisible : « n'importe »", false, "05/03/2026"},
    };
    int n = 0;
    for (const auto& k : cas) {
        // A new client per case keeps the anomalies of earlier cases, which stay in the database,
        // out of the filtered result. The number in the name is checked again through client_nom.
        const qint64 c = ajouter_client(QString("Client %1").arg(++n));
        const qint64 op = livraison(c, {{k.colonne, k.valeur}});
        const auto anomalies = anomalies_de(c);
        SCOPED_TRACE(k.valeur.toStdString());
        if (k.gravite.isEmpty()) {
            EXPECT_TRUE(anomalies.isEmpty()) << messages(anomalies).join(" | ").toStdString();
            // Spaces around an ISO date are tolerated, so this case ends here without any anomaly
            // to inspect.
            continue;
        }
        // Stops the test before anomalies[0] is read from an empty list.
        ASSERT_EQ(anomalies.size(), 1) << messages(anomalies).join(" | ").toStdString();
        const Enregistrement& a = anomalies[0];
        // The comparison is between lists, so the order of the keys counts as well as their names.
        EXPECT_EQ(a.cles(), (QStringList{"gravite", "client_id", "client_nom", "operation_id", "date", "message",
                                         "corrigeable"}));
        EXPECT_EQ(a.valeur("gravite").toString(), k.gravite);
        EXPECT_EQ(a.valeur("message").toString(), k.message);
        EXPECT_EQ(a.valeur("corrigeable").toBool(), k.corrigeable);
        EXPECT_EQ(a.valeur("operation_id").toLongLong(), op);
        EXPECT_EQ(a.valeur("client_nom").toString(), QString("Client %1").arg(n));
        // This is the date of the operation, not the faulty value: a bad due date still shows
        // 05/03/2026, the delivery's own date in display format.
        EXPECT_EQ(a.valeur("date").toString(), k.date);
    }
}

TEST_F(Controle, DatesEtMontantsManquants)
{
    const qint64 c = ajouter_client("Alpha");
    livraison(c, {{"date_operation", ""}});
    livraison(c, {{"montant_livraison", QVariant()}});
    // Text that is not a number counts as a missing amount, just like the null value above.
    livraison(c, {{"type_operation", "Avoir marchandise"}, {"montant_livraison", "abc"}});
    titre(c, "Paiement", 0.0, "2026-03-06");
    // A negative amount is reported like a zero one. The separate number 900 keeps this title from
    // sharing cheque 845 with the payment above.
    titre(c, "Encaissement", -5.0, "2026-03-07", {{"numero_cheque", "900"}});
    // Deux lignes d'effet sans numéro : aucune clé d'instrument, donc ni
    // impayé sans remise ni variantes.
    titre(c, "Paiement", 100.0, "2026-03-08", {{"mode_paiement", "Effet"}, {"numero_cheque", " "}});
    titre(c, "Impayé", 200.0, "2026-03-09", {{"mode_paiement", "Effet"}, {"numero_cheque", ""}});

    const auto anomalies = anomalies_de(c);
    // Errors come first, dated 6 and 7 March. The warnings follow by date, 5, 5, 8 and 9 March,
    // and the undated delivery closes the list although it was inserted first.
    const QStringList attendus = {
        "Paiement sans montant payé.",
        "Encaissement sans montant payé.",
        "Livraison sans montant (métrage ou prix manquant) : elle ne compte ni dans le CA ni dans les soldes.",
        "Avoir marchandise sans montant (métrage ou prix manquant) : elle ne compte ni dans le CA ni dans les "
        "soldes.",
        "Effet sans numéro : traité comme un paiement direct (sans suivi d'encaissement ni d'impayé).",
        "Effet sans numéro : traité comme un paiement direct (sans suivi d'encaissement ni d'impayé).",
        "Opération sans date : absente de tout filtre de période.",
    };
    EXPECT_EQ(messages(anomalies), attendus);
    EXPECT_EQ(anomalies[0].valeur("gravite").toString(), "Erreur");
    // Index 2 is the first entry after the two errors, so this marks the boundary between the two
    // severities.
    EXPECT_EQ(anomalies[2].valeur("gravite").toString(), "Avertissement");
    EXPECT_EQ(anomalies.last().valeur("date").toString(), "");  // l'opération sans date, en dernier
}

TEST_F(Controle, ImpayesSansRemiseEtVariantes)
{
    // Remise puis impayé de même montant et échéance : rien.
    const qint64 sain = ajouter_client("Sain");
    titre(sain, "Paiement", 500.0, "2026-03-01");
    // Number, amount and due date all equal those of the payment above, and the unpaid date is
    // ISO, which leaves nothing to report.
    titre(sain, "Impayé", 500.0, "2026-03-10", {{"date_impaye", "2026-03-10"}});
    EXPECT_TRUE(anomalies_de(sain).isEmpty()) << messages(anomalies_de(sain)).join(" | ").toStdString();

    // Un autre montant : impayé sans remise, et deux variantes d'un numéro.
    const qint64 c = ajouter_client("Alpha");
    titre(c, "Paiement", 500.0, "2026-03-01");
    // Only the amount differs, 450 against 500. That single change has two effects: no deposit
    // matches this unpaid title, and number 845 now exists with two amounts.
    const qint64 impaye = titre(c, "Impayé", 450.0, "2026-03-10");
    auto anomalies = anomalies_de(c);
    ASSERT_EQ(anomalies.size(), 2) << messages(anomalies).join(" | ").toStdString();
    EXPECT_EQ(anomalies[0].valeur("gravite").toString(), "Erreur");
    EXPECT_EQ(anomalies[0].valeur("message").toString(),
              "Chèque à vue n° 845 : 2 montants/échéances différents. Chaque variante est comptée comme un titre "
              "distinct : risque de double décompte du solde.");
    // The variants concern a group of rows, so the anomaly points to no operation and carries an
    // empty date.
    EXPECT_TRUE(anomalies[0].valeur("operation_id").isNull());
    EXPECT_EQ(anomalies[0].valeur("date").toString(), "");
    EXPECT_EQ(anomalies[1].valeur("message").toString(),
              "Impayé du chèque à vue n° 845 sans remise correspondante (même montant et même échéance).");
    EXPECT_EQ(anomalies[1].valeur("operation_id").toLongLong(), impaye);

    // L'ordre compte : un impayé daté avant sa remise n'en a pas.
    const qint64 d = ajouter_client("Delta");
    titre(d, "Paiement", 500.0, "2026-03-10", {{"numero_cheque", " 77 "}});
    // Inserted after its deposit but dated nine days before it, so the operation dates decide and
    // not the order of insertion.
    titre(d, "Impayé", 500.0, "2026-03-01", {{"numero_cheque", "77"}});
    EXPECT_EQ(messages(anomalies_de(d)),
              QStringList{"Impayé du chèque à vue n° 77 sans remise correspondante (même montant et même échéance)."});
}

TEST_F(Controle, LignesSansActiviteEtSoldesPerimes)
{
    const qint64 c = ajouter_client("Alpha");
    livraison(c, {{"activite", ""}});
    // An activity made of spaces counts as missing. The three rows without activity give one
    // grouped message with their count, not one message each.
    livraison(c, {{"activite", "  "}});
    livraison(c, {{"type_operation", "Avoir financier"}, {"activite", ""}});
    titre(c, "Paiement", 300.0, "2026-03-06");  // jamais une ligne de CA
    EXPECT_EQ(messages(anomalies_de(c)),
              QStringList{"3 livraison(s)/avoir(s) sans activité : elles n'entrent dans aucune ligne Tissage / "
                          "Broderie / Tissus importés du CA. Utilisez Outils > Classer les opérations par activité."});

    // Sets the tolerance between stored and recalculated balances: a gap of 0.005 passes, a gap of
    // 0.01 is reported, in both directions and for both columns.
    const struct {
        const char* colonne;
        double ecart;
        bool perime;
    } cas[] = {
        {"solde_client", 0.004, false}, {"solde_client", 0.005, false}, {"instance", -0.005, false},
        {"solde_client", 0.01, true},   {"instance", -0.01, true},
    };
    int n = 0;
    for (const auto& k : cas) {
        // Amounts with centimes have no exact binary form, so the measured gap may land slightly
        // beside 0.005. The control must still accept it.
        const qint64 client = ajouter_client(QString("Soldes %1").arg(++n), {{"solde_initial", 1234.56}});
        livraison(client, {{"montant_livraison", 1111.11}});
        titre(client, "Paiement", 333.33, "2026-03-06");
        livraison(client, {{"montant_livraison", 0.07}, {"date_operation", "2026-03-07"}});
        // Must come before the drift is added: recalculating afterwards would put the right
        // balances back and hide it.
        depot::recalculer_client(client);
        // Both %1 markers receive the column name, because a column cannot be bound as a
        // parameter. The shift applies to each operation of the client.
        tests::ecrire(conn(), QString("UPDATE operations SET %1 = %1 + ? WHERE client_id = ?").arg(k.colonne),
                      {k.ecart, client});
        QStringList trouves;
        // Reads the control directly, without a new recalculation, and filters by client because
        // the drifted rows of earlier cases are still in the database.
        for (const auto& a : depot::controle_donnees())
            if (a.valeur("client_id").toLongLong() == client) {
                trouves.append(a.valeur("message").toString());
                // Stale balances are reported for the client as a whole, so no operation is named.
                EXPECT_TRUE(a.valeur("operation_id").isNull());
            }
        SCOPED_TRACE(std::string(k.colonne) + " " + std::to_string(k.ecart));
        if (k.perime)
            EXPECT_EQ(trouves,
                      QStringList{"Soldes enregistrés périmés : utilisez Outils > Recalculer tous les soldes."});
        else
            EXPECT_TRUE(trouves.isEmpty()) << trouves.join(" | ").toStdString();
    }
}

TEST_F(Controle, ErreursDAbordPuisNomsRepliesOrdreGarde)
{
    // Clients are created in the reverse of the expected name order, so creation order cannot make
    // the test pass. Names are compared without case or accents: éa comes before Ébène, as ea
    // before eb.
    const qint64 ebene = ajouter_client("Ébène");
    const qint64 ea = ajouter_client("éa");
    const qint64 bravo = ajouter_client("bravo");
    const qint64 alpha = ajouter_client("Alpha");
    livraison(ebene, {{"date_echeance", "05/01/2026"}});
    livraison(ea, {{"date_echeance", "05/01/2026"}});
    livraison(bravo, {{"date_echeance", "05/01/2026"}});
    livraison(bravo, {{"montant_livraison", 0.0}});       // avertissement trouvé ensuite
    titre(bravo, "Paiement", 0.0, "2026-03-06");           // erreur
    livraison(alpha, {{"date_echeance", "32/01/2026"}});  // erreur
    livraison(alpha, {{"date_impaye", "2026-01-05 08:00"}});
    // Brings the balances of the four clients up to date, so that no stale-balance message mixes
    // with the list.
    depot::recalculer_tout();

    QStringList ordre;
    // Reduces each anomaly to the initial of its severity, the client name and the first two words
    // of its message, for example "E bravo Paiement sans". Within one client and severity, the
    // order in which anomalies were found must survive the sort.
    for (const auto& a : depot::controle_donnees())
        ordre.append(a.valeur("gravite").toString().left(1) + " " + a.valeur("client_nom").toString() + " " +
                     a.valeur("message").toString().section(' ', 0, 1));
    EXPECT_EQ(ordre, (QStringList{
                         "E Alpha Échéance illisible",
                         "E bravo Paiement sans",
                         "A Alpha Date impayé",
                         "A bravo Échéance au",
                         "A bravo Livraison sans",
                         "A éa Échéance au",
                         "A Ébène Échéance au",
                     }));
}

// --- Réécriture des dates ---

class Normalisation : public Controle {
protected:
    // Prepares five deliveries: two hold unreadable or already acceptable dates that must stay as
    // they are, three hold dates to rewrite. The inactive client and its initial balance of 50
    // show that the final recalculation covers archived clients too.
    void SetUp() override
    {
        Controle::SetUp();
        alpha = ajouter_client("Alpha");
        bravo = ajouter_client("Bravo", {{"actif", 0}, {"solde_initial", 50.0}});
        // Two faulty columns in one row, one with a two-digit year, to check that a row is updated
        // once and not once per column.
        deux = livraison(alpha, {{"date_operation", "05/01/2026"}, {"date_echeance", "15.02.26"}});
        heure = livraison(alpha, {{"date_impaye", "2026-01-05 10:30:00"}});
        illisibles = livraison(alpha, {{"date_echeance", "32/01/2026"}, {"date_encaissement", "bientôt"}});
        blancs = livraison(bravo, {{"date_operation", " 2026-01-07 "}});
        ancienne = livraison(bravo, {{"date_operation", "05/01/0026"}});
        // Soldes faussés partout : la réécriture doit tout recalculer.
        tests::ecrire(conn(), "UPDATE operations SET solde_client = 999, instance = 999");
        // Commits the starting state, so that a rollback inside the tested call returns to these
        // values and does not remove the rows themselves.
        conn().valider();
    }

    // Returns the stored text untouched, which lets the tests see spaces and old formats that a
    // parsed date would hide. It serves for modifie_le as well.
    static QString date(qint64 id, const char* colonne) { return ligne(id).valeur(colonne).toString(); }

    qint64 alpha = 0, bravo = 0;
    qint64 deux = 0, heure = 0, illisibles = 0, blancs = 0, ancienne = 0;
};

TEST_F(Normalisation, ToutEnIsoNeFaitRien)
{
    const qint64 c = ajouter_client("Charlie");
    const qint64 op = livraison(c);
    // Removes the operations seeded by SetUp; only the new delivery with its ISO date remains.
    tests::ecrire(conn(), "DELETE FROM operations WHERE client_id <> ?", {c});
    // The false balance is a marker: if the call recalculated anything, 999 would be gone.
    tests::ecrire(conn(), "UPDATE operations SET solde_client = 999");
    conn().valider();

    // Created after the preparation, so that the writes above do not enter the counts.
    tests::CompteurRequetes compteur(conn());
    EXPECT_EQ(depot::normaliser_dates_base(), 0);
    EXPECT_EQ(compteur.nombre("UPDATE"), 0);
    EXPECT_EQ(compteur.nombre("INSERT"), 0);
    EXPECT_EQ(ligne(op).valeur("solde_client").toDouble(), 999.0);
    EXPECT_EQ(compter("SELECT COUNT(*) FROM journal"), 0);
    EXPECT_FALSE(conn().en_transaction());
}

TEST_F(Normalisation, ReecritLesDatesLisiblesRecalculeEtJournalise)
{
    tests::CompteurRequetes compteur(conn());
    // Counts dates, not rows: two for deux, one for heure, one for ancienne. The unreadable dates
    // and the one with spaces add nothing.
    EXPECT_EQ(depot::normaliser_dates_base(), 4);

    EXPECT_EQ(date(deux, "date_operation"), "2026-01-05");
    EXPECT_EQ(date(deux, "date_echeance"), "2026-02-15");
    // The two dates of one row go through a single statement.
    EXPECT_EQ(compteur.nombre("UPDATE operations SET date_operation = ?, date_echeance = ? WHERE id = ?"), 1);
    EXPECT_EQ(date(heure, "date_impaye"), "2026-01-05");
    EXPECT_EQ(date(illisibles, "date_echeance"), "32/01/2026");
    EXPECT_EQ(date(illisibles, "date_encaissement"), "bientôt");
    // The control accepts the surrounding spaces, so the value is not rewritten either.
    EXPECT_EQ(date(blancs, "date_operation"), " 2026-01-07 ");
    EXPECT_EQ(date(ancienne, "date_operation"), "0026-01-05");
    // Rewriting a date does not count as an edit of the operation: its modification stamp keeps
    // its earlier value.
    for (const qint64 id : {deux, heure, illisibles, blancs, ancienne})
        EXPECT_EQ(date(id, "modifie_le"), "2026-01-01 10:00:00") << id;

    // Soldes de tous les clients, archivés compris, égaux à un recalcul.
    for (const qint64 c : {alpha, bravo}) {
        // Recalculates from the rewritten rows with the initial balances given in SetUp, 50 for
        // bravo and 0 for alpha.
        const auto attendus =
            app::calculs::recalculer_soldes(depot::lister_operations(c), c == bravo ? 50.0 : 0.0, 0.0);
        for (const auto& op : depot::lister_operations(c)) {
            const auto& paire = attendus.at(op.valeur("id").toLongLong());
            // Exact equality on doubles, with no tolerance: the stored balance must be the very
            // value that the calculation yields.
            EXPECT_EQ(op.valeur("solde_client").toDouble(), paire.solde_client);
            EXPECT_EQ(op.valeur("instance").toDouble(), paire.instance);
        }
    }

    const auto lignes = conn().enregistrements("SELECT * FROM journal");
    // One entry sums up the whole call, tied to no operation and no client.
    ASSERT_EQ(lignes.size(), 1);
    EXPECT_EQ(lignes[0].valeur("action").toString(), "Correction");
    EXPECT_EQ(lignes[0].valeur("entite").toString(), "base");
    EXPECT_TRUE(lignes[0].valeur("entite_id").isNull());
    EXPECT_TRUE(lignes[0].valeur("client_id").isNull());
    EXPECT_EQ(lignes[0].valeur("client_nom").toString(), "");
    EXPECT_EQ(lignes[0].valeur("detail").toString(), "4 date(s) réécrite(s) au format AAAA-MM-JJ");

    // Plus rien de corrigeable ; l'année 0026, désormais ISO, devient improbable.
    QStringList restants;
    for (const auto& a : depot::controle_donnees()) {
        EXPECT_FALSE(a.valeur("corrigeable").toBool()) << a.valeur("message").toString().toStdString();
        restants.append(a.valeur("message").toString());
    }
    EXPECT_TRUE(restants.contains("Date improbable : 05/01/0026"));
    EXPECT_TRUE(restants.contains("Échéance illisible : « 32/01/2026 »"));
    // A second run finds nothing left to rewrite, so repeating the call is harmless to the dates.
    EXPECT_EQ(depot::normaliser_dates_base(), 0);
}

TEST_F(Normalisation, UneErreurAnnuleTout)
{
    // Makes the journal entry fail inside the database, which forces an error in the middle of the
    // work.
    conn().executer_script("CREATE TRIGGER refus BEFORE INSERT ON journal BEGIN SELECT RAISE(ABORT, 'refus'); END;");
    EXPECT_THROW(depot::normaliser_dates_base(), commun::sqlite::ErreurSqlite);
    EXPECT_EQ(date(deux, "date_operation"), "05/01/2026");
    EXPECT_EQ(date(heure, "date_impaye"), "2026-01-05 10:30:00");
    // The false balance is back too, so dates, balances and journal succeed or fail together.
    EXPECT_EQ(ligne(deux).valeur("solde_client").toDouble(), 999.0);
    EXPECT_EQ(compter("SELECT COUNT(*) FROM journal"), 0);
    EXPECT_FALSE(conn().en_transaction());
}

}  // namespace
