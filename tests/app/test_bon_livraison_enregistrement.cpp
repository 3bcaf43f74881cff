// Enregistrement d'un bon en une opération par ligne : créations, réécritures,
// suppressions, tout ou rien.
#include "app/bon_livraison.h"

#include "app/depot_cloture.h"
#include "app/depot_operations.h"
#include "ecritures_test.h"
#include "support/ecriture_test.h"

#include <gtest/gtest.h>

namespace bl = app::bon_livraison;
namespace depot = app::depot;
using commun::Enregistrement;

namespace {

// Runs enregistrer_bon against a real table. A test can replace its create, modify and delete
// functions to log calls or interfere midway, or add an SQLite trigger that refuses one write.
class EnregistrementBon : public tests::BaseEcritures {
protected:
    void SetUp() override
    {
        BaseEcritures::SetUp();
        client = ajouter_client("Alpha");
    }
    void TearDown() override
    {
        // The installed functions hold a pointer to this fixture, so they must be removed before
        // it is destroyed; otherwise a later save would call into a dead object.
        bl::interne::_installer_ecritures(std::nullopt);
        BaseEcritures::TearDown();
    }

    // Écritures réelles, chaque appel noté (« creer 12 », « modifier 12 »...).
    void espionner()
    {
        // Copied by value into each lambda, because the recorders run after this function has
        // returned.
        const bl::interne::Ecritures vraies = bl::interne::ecritures_depot();
        bl::interne::Ecritures espion = vraies;
        espion.creer = [this, vraies](qint64 c, const Enregistrement& d) {
            const qint64 id = vraies.creer(c, d);
            // Logged after the call, since the id is not known before. A refused creation
            // therefore leaves no entry, whereas modifications and deletions are noted before they
            // are tried.
            appels.append(QStringLiteral("creer %1").arg(id));
            return id;
        };
        espion.modifier = [this, vraies](qint64 id, const Enregistrement& d) {
            appels.append(QStringLiteral("modifier %1").arg(id));
            vraies.modifier(id, d);
        };
        espion.supprimer = [this, vraies](qint64 id) {
            appels.append(QStringLiteral("supprimer %1").arg(id));
            vraies.supprimer(id);
        };
        bl::interne::_installer_ecritures(espion);
    }

    // Without operation_id the line asks for a new operation; with one it claims an operation
    // already stored.
    static Enregistrement ligne_bl(const QString& article, double metrage, double prix,
                                   std::optional<qint64> operation_id = std::nullopt)
    {
        Enregistrement l{{"article", article}, {"activite", "Tissage"}, {"metrage", metrage}, {"prix_unitaire", prix}};
        if (operation_id)
            l.definir("operation_id", *operation_id);
        return l;
    }

    static qint64 nb_operations() { return compter("SELECT COUNT(*) FROM operations"); }

    // Note A, B, C déjà enregistrée ; `existantes` lues ensuite.
    void poser_note()
    {
        const bl::ResultatBon r = bl::enregistrer_bon(
            client, entete, {ligne_bl("A", 1, 10), ligne_bl("B", 2, 10), ligne_bl("C", 3, 10)});
        ASSERT_EQ(r.crees.size(), 3);
        a = r.crees[0];
        b = r.crees[1];
        c = r.crees[2];
        // These columns come from neither the header nor the lines, so a rewrite has to take them
        // from existantes. That is why the snapshot is read after this update.
        tests::ecrire(conn(), "UPDATE operations SET notes = 'à livrer le soir', mode_paiement = 'Chèque', "
                        "numero_cheque = 'X-1' WHERE id = ?",
                        {a});
        conn().valider();
        existantes = depot::operations_du_bl(client, "2600007");
    }

    // Les colonnes d'opération d'une ligne enregistrée.
    static Enregistrement colonnes(qint64 id)
    {
        // Keeps just the columns in COLONNES_OPERATION, so that copies taken before and after a
        // failed save can be compared as whole records.
        const Enregistrement l = ligne(id);
        Enregistrement r;
        for (const QString& col : depot::COLONNES_OPERATION)
            r.definir(col, l.valeur(col));
        return r;
    }

    // A trigger makes SQLite itself refuse a chosen write, so the error arises in the middle of a
    // save made with the real functions.
    static void poser_declencheur(const QString& sql) { conn().executer_script(sql); }

    qint64 client = 0;
    qint64 a = 0, b = 0, c = 0;
    QList<Enregistrement> existantes;
    const Enregistrement entete{{"date_operation", "2026-03-10"}, {"numero_bl", "2600007"}};
    QStringList appels;
    int creations = 0;
};

// Four lines go in and three operations come out, in line order, as the empty one is skipped.
// Amounts are 10 × 12 = 120, then 4 × 5 - 50 held at 0, then 2.5 × 40 = 100 because a Prix/m
// discount of 0 changes nothing.
TEST_F(EnregistrementBon, NouveauBonDeTroisLignes)
{
    const Enregistrement montant_trop_grand{{"article", "Fil"},        {"activite", "Broderie"},
                                            {"metrage", 4},            {"prix_unitaire", 5},
                                            {"type_remise", "Montant"}, {"remise", 50}};
    const Enregistrement prix_m_nul{{"article", "Toile"}, {"activite", "Tissage"}, {"metrage", "2,5"},
                                    {"prix_unitaire", 40},  {"type_remise", "Prix/m"}, {"remise", 0},
                                    {"source", " Dépôt A "}};
    const bl::ResultatBon r =
        bl::enregistrer_bon(client, entete, {ligne_bl("Satin", 10, 12), Enregistrement{}, montant_trop_grand, prix_m_nul});

    ASSERT_EQ(r.crees.size(), 3);
    EXPECT_TRUE(r.modifiees.isEmpty());
    EXPECT_TRUE(r.supprimees.isEmpty());
    EXPECT_EQ(ids(conn().enregistrements("SELECT id FROM operations ORDER BY id")), r.crees);

    const QStringList articles{"Satin", "Fil", "Toile"};
    const QList<double> montants{120.0, 0.0, 100.0};
    for (int i = 0; i < 3; ++i) {
        const Enregistrement op = ligne(r.crees[i]);
        EXPECT_EQ(op.valeur("client_id").toLongLong(), client);
        EXPECT_EQ(op.valeur("article"), articles[i]);
        EXPECT_EQ(op.valeur("date_operation"), "2026-03-10");
        EXPECT_EQ(op.valeur("numero_bl"), "2600007");
        EXPECT_EQ(op.valeur("type_operation"), "Livraison");
        EXPECT_EQ(op.valeur("type_livraison"), QString());
        EXPECT_EQ(op.valeur("notes"), QString());
        EXPECT_DOUBLE_EQ(op.valeur("montant_livraison").toDouble(), montants[i]) << i;
    }
    EXPECT_EQ(ligne(r.crees[2]).valeur("source"), "Dépôt A");

    // Le stock suit la ligne qui nomme un dépôt, après la validation.
    ASSERT_EQ(stock.appels.size(), 1);
    EXPECT_EQ(stock.appels[0].operation_id, r.crees[2]);
    EXPECT_FALSE(stock.appels[0].en_transaction);
}

// The operation type comes from the last argument and type_livraison from the header. The amount
// of a return stays positive: 10 × 12 = 120.
TEST_F(EnregistrementBon, BonDeRetourEtTypeDeLivraison)
{
    Enregistrement avec_type = entete;
    avec_type.definir("numero_bl", "R-2026-0001");
    avec_type.definir("type_livraison", "Camion");
    const bl::ResultatBon r = bl::enregistrer_bon(client, avec_type, {ligne_bl("Satin", 10, 12)}, {},
                                                  QStringLiteral("Avoir marchandise"));
    ASSERT_EQ(r.crees.size(), 1);
    const Enregistrement op = ligne(r.crees[0]);
    EXPECT_EQ(op.valeur("type_operation"), "Avoir marchandise");
    EXPECT_EQ(op.valeur("type_livraison"), "Camion");
    EXPECT_DOUBLE_EQ(op.valeur("montant_livraison").toDouble(), 120.0);
}

TEST_F(EnregistrementBon, SansLigneUtileRienNEstEcrit)
{
    // The recorders show that the refusal comes before any write is tried. An activity alone does
    // not make a line useful.
    espionner();
    try {
        bl::enregistrer_bon(client, entete, {Enregistrement{}, Enregistrement{{"activite", "Tissage"}}});
        FAIL() << "refus attendu";
    } catch (const commun::ErreurValeur& e) {
        EXPECT_EQ(e.message(), "Aucune ligne à enregistrer.");
    }
    EXPECT_EQ(nb_operations(), 0);
    EXPECT_TRUE(appels.isEmpty());
}

// Lines are matched to existantes by operation_id. A and B are rewritten, D has no id and is
// created, and C, claimed by no line, is deleted. The id 9999 is not among existantes, so E is
// created as well. The table goes from 3 rows to 3 + 2 - 1 = 4.
TEST_F(EnregistrementBon, ModificationDUnBon)
{
    poser_note();
    // Changé ailleurs après la lecture des existantes : la valeur de l'appelant revient.
    tests::ecrire(conn(), "UPDATE operations SET notes = 'changé ailleurs' WHERE id = ?", {a});
    conn().valider();
    // Installed after poser_note, so the log holds just the calls of the second save.
    espionner();

    const bl::ResultatBon r = bl::enregistrer_bon(
        client, entete,
        {ligne_bl("A", 1, 10, a), ligne_bl("B", 5, 10, b), ligne_bl("D", 4, 10), ligne_bl("E", 1, 3, 9999)},
        existantes);

    ASSERT_EQ(r.crees.size(), 2);
    const qint64 d = r.crees[0], e = r.crees[1];
    // Creations come first, then modifications, then deletions, even though D and E are listed
    // after A and B.
    EXPECT_EQ(appels, (QStringList{QString("creer %1").arg(d), QString("creer %1").arg(e), QString("modifier %1").arg(a),
                                   QString("modifier %1").arg(b), QString("supprimer %1").arg(c)}));
    EXPECT_EQ(r.modifiees, (QList<qint64>{a, b}));
    EXPECT_EQ(r.supprimees, (QList<qint64>{c}));

    const Enregistrement op_a = ligne(a);
    EXPECT_EQ(op_a.valeur("notes"), "à livrer le soir");
    EXPECT_EQ(op_a.valeur("mode_paiement"), "Chèque");
    EXPECT_EQ(op_a.valeur("numero_cheque"), "X-1");
    EXPECT_EQ(op_a.valeur("client_id").toLongLong(), client);
    EXPECT_DOUBLE_EQ(ligne(b).valeur("montant_livraison").toDouble(), 50.0);
    EXPECT_EQ(ligne(e).valeur("article"), "E");
    EXPECT_EQ(compter("SELECT COUNT(*) FROM operations WHERE id = ?", {c}), 0);
    EXPECT_EQ(nb_operations(), 4);
}

// The first creation succeeds and the second meets a closed month. The third is not reached, and
// the row of A disappears through the rollback, so the table is empty again.
TEST_F(EnregistrementBon, MoisClotureEntreDeuxCreations)
{
    // Le mois est clôturé (puis rouvert) pendant la création de la deuxième ligne.
    bl::interne::Ecritures espion = bl::interne::ecritures_depot();
    {
        // Keeps the real functions at hand, since espion.creer is about to be replaced by a lambda
        // that has to call them.
        const bl::interne::Ecritures vraies = espion;
        espion.creer = [this, vraies](qint64 cl, const Enregistrement& d) {
            if (++creations == 2) {
                depot::cloturer_mois(2026, 3);
                try {
                    return vraies.creer(cl, d);
                } catch (...) {
                    // The month is reopened before the error travels on, so the closure does not
                    // outlast the refused creation.
                    depot::rouvrir_mois("2026-03");
                    throw;
                }
            }
            const qint64 id = vraies.creer(cl, d);
            appels.append(QString("creer %1").arg(id));
            return id;
        };
        espion.supprimer = [this, vraies](qint64 id) {
            appels.append(QString("supprimer %1").arg(id));
            vraies.supprimer(id);
        };
    }
    bl::interne::_installer_ecritures(espion);

    try {
        bl::enregistrer_bon(client, entete, {ligne_bl("A", 1, 10), ligne_bl("B", 2, 10), ligne_bl("C", 3, 10)});
        FAIL() << "PeriodeCloturee attendue";
    } catch (const depot::PeriodeCloturee& e) {
        EXPECT_TRUE(e.message().startsWith("Le mois de Mars 2026 est clôturé. Impossible de créer"));
    }
    // La première ligne part avec la transaction du bon : rien à supprimer après coup.
    ASSERT_EQ(appels.size(), 1);
    EXPECT_EQ(nb_operations(), 0);
    EXPECT_FALSE(conn().en_transaction());
}

// D is created and A rewritten before the change to B is refused, so the rollback has to undo both
// kinds of write. C was still waiting for its deletion and must be present too.
TEST_F(EnregistrementBon, ReecritureRefuseeRemetLeBonCommeAvant)
{
    poser_note();
    const Enregistrement a_avant = colonnes(a), b_avant = colonnes(b);
    // RAISE(ABORT) undoes the current statement but leaves the transaction open; removing D and
    // restoring A is therefore up to the rollback of the whole save.
    poser_declencheur("CREATE TRIGGER refus BEFORE UPDATE OF article ON operations WHEN NEW.article = 'INTERDIT' "
                      "BEGIN SELECT RAISE(ABORT, 'réécriture refusée'); END;");

    try {
        bl::enregistrer_bon(client, entete,
                            {ligne_bl("D", 1, 1), ligne_bl("A2", 9, 9, a), ligne_bl("INTERDIT", 1, 1, b)}, existantes);
        FAIL() << "erreur attendue";
    } catch (const commun::sqlite::ErreurSqlite& e) {
        EXPECT_TRUE(e.message().contains("réécriture refusée")) << e.message().toStdString();
    }
    EXPECT_EQ(colonnes(a), a_avant);
    EXPECT_EQ(colonnes(b), b_avant);
    EXPECT_EQ(compter("SELECT COUNT(*) FROM operations WHERE id = ?", {c}), 1);
    EXPECT_EQ(compter("SELECT COUNT(*) FROM operations WHERE article = 'D'"), 0);
    EXPECT_EQ(nb_operations(), 3);
}

// Une suppression refusée, même pour une ligne que le bon vient de créer, ne
// laisse rien du bon : ni les créations, ni les réécritures, ni les
// suppressions déjà faites.
TEST_F(EnregistrementBon, EchecPendantLesSuppressionsNeLaisseRien)
{
    poser_note();
    const Enregistrement a_avant = colonnes(a), b_avant = colonnes(b), c_avant = colonnes(c);
    // Neither B nor C is claimed by a line, so both are due for deletion, and the trigger blocks C
    // alone. By then D has been created and A rewritten to 7 × 10 = 70.
    poser_declencheur("CREATE TRIGGER garde BEFORE DELETE ON operations WHEN OLD.article = 'C' "
                      "BEGIN SELECT RAISE(ABORT, 'suppression refusée'); END;");

    try {
        bl::enregistrer_bon(client, entete, {ligne_bl("D", 1, 1), ligne_bl("A", 7, 10, a)}, existantes);
        FAIL() << "erreur attendue";
    } catch (const commun::sqlite::ErreurSqlite& e) {
        EXPECT_TRUE(e.message().contains("suppression refusée")) << e.message().toStdString();
    }
    EXPECT_EQ(colonnes(a), a_avant);
    EXPECT_EQ(colonnes(b), b_avant);
    EXPECT_EQ(colonnes(c), c_avant);
    EXPECT_EQ(compter("SELECT COUNT(*) FROM operations WHERE article = 'D'"), 0);
    EXPECT_EQ(nb_operations(), 3);
    EXPECT_FALSE(conn().en_transaction());
}

// An id listed in existantes but gone from the table is an error, unlike the unknown 9999, which
// leads to a creation. An SQL update that matches no row succeeds silently, so without this
// refusal the line for B could be lost unnoticed.
TEST_F(EnregistrementBon, LigneGardeeDisparueEntreTemps)
{
    poser_note();
    // Deleted after existantes was read, so the snapshot still lists it.
    depot::supprimer_operation(b);

    try {
        bl::enregistrer_bon(client, entete, {ligne_bl("D", 1, 1), ligne_bl("A", 7, 10, a), ligne_bl("B", 1, 1, b)},
                            existantes);
        FAIL() << "refus attendu";
    } catch (const commun::ErreurValeur& e) {
        EXPECT_TRUE(e.message().contains(QString::number(b))) << e.message().toStdString();
    }
    // Still 1 × 10 = 10, not 7 × 10 = 70: A keeps its old state although its own line was valid.
    EXPECT_DOUBLE_EQ(ligne(a).valeur("montant_livraison").toDouble(), 10.0);
    EXPECT_EQ(compter("SELECT COUNT(*) FROM operations WHERE article = 'D'"), 0);
    EXPECT_EQ(nb_operations(), 2);
}

}  // namespace
