// Enregistrements d'un ensemble (bon de livraison de trois lignes, trois
// règlements) : une panne à n'importe quelle ligne ou à la validation laisse
// les deux bases exactement comme avant.
#include "app/bon_livraison.h"
#include "app/depot_clients.h"
#include "app/depot_impayes.h"
#include "app/depot_operations.h"

#include "liaison_test.h"
#include "support/ecriture_test.h"

#include <gtest/gtest.h>

using namespace tests;
using commun::Enregistrement;
namespace bl = app::bon_livraison;

namespace {

// Two databases are in play: operations in one, stock in the other. Each test takes a dump of
// both, plants a failure, runs a grouped write that must throw, then compares the dumps. The first
// note of 5 metres gives the dumps real content and puts the stock at -5.
class EnsembleAtomique : public BaseLiaison {
protected:
    void SetUp() override
    {
        BaseLiaison::SetUp();
        // The stock base must exist before the depot and the article are created, and these before
        // the first note, whose line refers to both by name.
        creer_base_stock();
        nord = tavustock::depot::creer_depot("Dépôt Nord");
        toile = tavustock::depot::creer_article({{"nom", "Toile"}, {"unite", "Mètre"}});
        client = app::depot::creer_client({{"nom", "Alami"}});
        // Un premier bon validé : il doit rester tel quel.
        bl::enregistrer_bon(client, entete("0001"), {ligne(5)});
    }

    static Enregistrement entete(const QString& numero)
    {
        return {{"date_operation", "2026-03-10"}, {"numero_bl", numero}, {"type_livraison", "Vente"}};
    }
    // Only the length varies, so a trigger can pick one line of a note by its `metrage`. The
    // article and source names must match those created in SetUp for the stock to move.
    static Enregistrement ligne(double metrage)
    {
        return {{"article", "Toile"}, {"activite", "Tissage"}, {"metrage", metrage}, {"prix_unitaire", 10.0},
                {"source", "Dépôt Nord"}};
    }
    // The amount plays the part that the length plays for note lines: it tells the trigger which
    // payment to fail on.
    static Enregistrement paiement(double montant)
    {
        return {{"date_operation", "2026-03-10"}, {"type_operation", "Paiement"}, {"mode_paiement", "Espèce"},
                {"montant_paye", montant}, {"statut_paiement", "Encaissé"}};
    }

    // Contenu des tables touchées par un enregistrement, dans les deux bases.
    static QStringList vidage()
    {
        QStringList lignes;
        // Sorting by rowid gives a stable order, so two dumps are equal when the rows are. The
        // table name prefixes each row and makes a mismatch readable.
        const auto vider = [&](commun::sqlite::Connexion& c, const QString& table) {
            for (const auto& l : c.lignes("SELECT * FROM " + table + " ORDER BY rowid")) {
                QStringList valeurs;
                for (const QVariant& v : l.valeurs())
                    valeurs.append(v.toString());
                lignes.append(table + ": " + valeurs.join(u'|'));
            }
        };
        for (const char* table : {"clients", "operations", "journal", "listes"})
            vider(conn(), table);
        // Both databases have a `journal` table; reading it in each also catches a log entry left
        // behind by a write that was undone.
        for (const char* table : {"mouvements", "stock", "journal"})
            vider(stock(), table);
        return lignes;
    }

    // Panne posée par un déclencheur temporaire : à l'écriture de la ligne
    // dont la colonne vaut `valeur`, ou à la validation quand `a_la_validation`
    // (contrainte différée violée par cette même écriture).
    static void poser_panne(const QString& colonne, double valeur, bool a_la_validation)
    {
        if (!a_la_validation) {
            // RAISE(ABORT) undoes only the current statement and leaves the transaction open, so
            // removing the earlier lines is up to the code under test. The trigger is temporary:
            // it lives with the connection and leaves the dumped tables alone.
            conn().executer_script(QString("CREATE TEMP TRIGGER panne BEFORE INSERT ON operations WHEN NEW.%1 = %2 "
                                           "BEGIN SELECT RAISE(ABORT, 'panne simulée'); END")
                                       .arg(colonne)
                                       .arg(valeur));
            return;
        }
        // The inserted 99 has no parent, but a deferred constraint is only checked at COMMIT. All
        // the inserts therefore succeed and the validation itself fails. This relies on foreign
        // keys being enforced on the connection.
        conn().executer_script(
            QString("CREATE TEMP TABLE parent (id INTEGER PRIMARY KEY);"
                    "CREATE TEMP TABLE enfant (p REFERENCES parent (id) DEFERRABLE INITIALLY DEFERRED);"
                    "CREATE TEMP TRIGGER panne AFTER INSERT ON operations WHEN NEW.%1 = %2 "
                    "BEGIN INSERT INTO enfant VALUES (99); END")
                .arg(colonne)
                .arg(valeur));
    }

    qint64 nord = 0, toile = 0, client = 0;
};

// `ligne` is used twice over: as the position of the failing line and, directly or added to 100,
// as the value the trigger looks for.
struct PointDePanne {
    const char* nom;
    int ligne;  // 1 à 3
    bool a_la_validation;
};

const PointDePanne PANNES[] = {
    {"ligne 1", 1, false},
    {"ligne 2", 2, false},
    {"ligne 3", 3, false},
    {"validation", 3, true},
};

TEST_F(EnsembleAtomique, BonDeTroisLignesToutOuRien)
{
    for (const PointDePanne& p : PANNES) {
        SCOPED_TRACE(p.nom);
        const QStringList avant = vidage();
        // The lines below measure 1, 2 and 3 metres, so the position is also the length to match.
        poser_panne("metrage", p.ligne, p.a_la_validation);
        EXPECT_THROW(bl::enregistrer_bon(client, entete("0002"), {ligne(1), ligne(2), ligne(3)}),
                     commun::sqlite::ErreurSqlite);
        // SQLite can keep a transaction open after a failed statement or a failed COMMIT; one left
        // open here would swallow the writes of the next round.
        EXPECT_FALSE(conn().en_transaction());
        EXPECT_EQ(vidage(), avant);
        // The trigger has to go before the next round, which creates one of the same name. The two
        // tables exist only after the validation case, hence IF EXISTS, and the child is dropped
        // before its parent.
        conn().executer_script("DROP TRIGGER temp.panne; DROP TABLE IF EXISTS temp.enfant; "
                               "DROP TABLE IF EXISTS temp.parent");
    }
    // Sans panne, les trois lignes et leurs trois sorties de stock.
    bl::enregistrer_bon(client, entete("0002"), {ligne(1), ligne(2), ligne(3)});
    EXPECT_EQ(compter("SELECT COUNT(*) FROM operations WHERE numero_bl = '0002'"), 3);
    // -5 from the note of SetUp, then -1, -2 and -3. A movement surviving from one of the four
    // failed attempts would push the level lower.
    EXPECT_DOUBLE_EQ(niveau(toile, nord), -11.0);
}

TEST_F(EnsembleAtomique, TroisReglementsToutOuRien)
{
    for (const PointDePanne& p : PANNES) {
        SCOPED_TRACE(p.nom);
        const QStringList avant = vidage();
        // 100 + position gives 101, 102 or 103, the amounts of the three payments below.
        poser_panne("montant_paye", 100 + p.ligne, p.a_la_validation);
        EXPECT_THROW(app::depot::creer_operations(client, {paiement(101), paiement(102), paiement(103)}),
                     commun::sqlite::ErreurSqlite);
        EXPECT_FALSE(conn().en_transaction());
        EXPECT_EQ(vidage(), avant);
        conn().executer_script("DROP TRIGGER temp.panne; DROP TABLE IF EXISTS temp.enfant; "
                               "DROP TABLE IF EXISTS temp.parent");
    }
    const QList<qint64> crees = app::depot::creer_operations(client, {paiement(101), paiement(102), paiement(103)});
    EXPECT_EQ(crees.size(), 3);
    // Exactly three: the four failed attempts left no payment behind.
    EXPECT_EQ(compter("SELECT COUNT(*) FROM operations WHERE type_operation = 'Paiement'"), 3);
}

// Un règlement d'impayé : la ligne de règlement et son lien partent ensemble
// quand l'écriture du lien échoue.
TEST_F(EnsembleAtomique, ReglementDImpayeToutOuRien)
{
    const qint64 impaye = app::depot::creer_operation(
        client, {{"date_operation", "2026-03-01"}, {"type_operation", "Impayé"}, {"mode_paiement", "Chèque"},
                 {"numero_cheque", "77"}, {"montant_paye", 80.0}});
    const QStringList avant = vidage();
    // The trigger watches updates of the link column, not inserts, so the payment row can be
    // written before the failure. It has no WHEN clause: an update of that column on whichever row
    // sets it off.
    conn().executer_script("CREATE TEMP TRIGGER panne BEFORE UPDATE OF impaye_uid ON operations "
                           "BEGIN SELECT RAISE(ABORT, 'panne simulée'); END");
    EXPECT_THROW(app::depot::regler_impaye(impaye, 30.0, "Espèce", "2026-03-12"), commun::sqlite::ErreurSqlite);
    // The dump was taken after the unpaid item was created, so that item must still be there,
    // unchanged, with no payment of 30 beside it.
    EXPECT_EQ(vidage(), avant);
}

}  // namespace
