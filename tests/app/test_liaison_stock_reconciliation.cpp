// Le stock qui suit les vraies écritures d'opérations, et la remise en accord
// des mouvements liés avec les opérations.
#include "app/liaison_stock.h"

#include "app/depot_journal.h"
#include "app/depot_operations.h"
#include "liaison_test.h"
#include "support/ecriture_test.h"

#include <gtest/gtest.h>

using namespace tests;
using commun::Enregistrement;
namespace lien = app::liaison_stock;
namespace stock = tavustock::depot;

namespace {

using LiaisonSeule = BaseLiaison;

// Gives each test one depot, one article, one client and no movement. Levels start at zero, so
// after plain deliveries a level is minus the sum of their lengths, such as -10.0 after one
// default delivery.
class Reconciliation : public BaseLiaison {
protected:
    void SetUp() override
    {
        // The stock base has to exist before a depot or an article can be written to it. The ids
        // are kept because levels and linked outputs are addressed by id, whereas an operation
        // names its article and depot as text.
        BaseLiaison::SetUp();
        creer_base_stock();
        nord = stock::creer_depot("Dépôt Nord");
        toile = stock::creer_article({{"nom", "Toile"}});
        client = ajouter_client("Dupont");
    }
    // Opération écrite en SQL, sans passer par le lien.
    qint64 livraison(const Enregistrement& champs = {}) const
    {
        // The source and article must match the names created in SetUp, since the link finds the
        // depot and the article through these texts.
        Enregistrement ligne{{"date_operation", "2025-03-14"}, {"article", "Toile"}, {"source", "Dépôt Nord"},
                             {"metrage", 10.0}, {"numero_bl", "0042"}};
        // Fields passed by a test replace the defaults or add to them: {"source", "Sud"} keeps the
        // article, the date and the 10 metres but names another depot.
        for (const auto& [cle, valeur] : champs)
            ligne.definir(cle, valeur);
        return ajouter_operation(client, ligne);
    }
    // Operation and movement are tied by a text reference built from the operation id, 999 giving
    // tavuclient:999. An empty optional means that no movement carries that reference.
    static std::optional<Enregistrement> lie(qint64 operation_id) { return stock::mouvement_lie(lien::_ref(operation_id)); }
    static qint64 nb_journal_stock() { return stock().valeur("SELECT COUNT(*) FROM journal").toLongLong(); }
    double niveau_nord() const { return niveau(toile, nord); }
    qint64 nord = 0, toile = 0, client = 0;
};

// The row is inserted by SQL, so nothing has touched the stock before the first pass. That pass
// must build the whole movement from the operation and count one correction; the second must find
// nothing to do.
TEST_F(Reconciliation, MouvementManquantCreePuisRienAFaire)
{
    const qint64 op = livraison();
    EXPECT_EQ(lien::reconcilier(), 1);
    const auto m = lie(op);
    ASSERT_TRUE(m.has_value());
    EXPECT_EQ(m->valeur("quantite").toDouble(), 10.0);
    EXPECT_EQ(m->valeur("date_mouvement").toString(), "2025-03-14");
    EXPECT_EQ(m->valeur("notes").toString(), "Livraison TavuClient — Dupont — BL n° 0042");
    EXPECT_EQ(niveau_nord(), -10.0);

    // Tout d'accord : aucune écriture dans l'une ou l'autre base.
    const qint64 client_avant = conn().changements_totaux();
    // Change counters are compared as well as journal lines, so that a write which leaves no
    // journal line would still be noticed.
    const qint64 stock_avant = stock().changements_totaux();
    const qint64 journal_client = compter("SELECT COUNT(*) FROM journal");
    const qint64 journal_stock = nb_journal_stock();
    EXPECT_EQ(lien::reconcilier(), 0);
    EXPECT_EQ(conn().changements_totaux(), client_avant);
    EXPECT_EQ(stock().changements_totaux(), stock_avant);
    EXPECT_EQ(compter("SELECT COUNT(*) FROM journal"), journal_client);
    EXPECT_EQ(nb_journal_stock(), journal_stock);
}

// A pass may withdraw a movement only if its reference starts with tavuclient: and its operation
// is gone. References with another beginning, even one that contains tavuclient: further on,
// belong to others and must stay.
TEST_F(Reconciliation, MouvementSansOperationRetire)
{
    stock::synchroniser_sortie_liee("tavuclient:999", toile, nord, 4);
    stock::synchroniser_sortie_liee("orphelin:tavuclient:998", toile, nord, 3);
    stock::synchroniser_sortie_liee("reseau:u1", toile, nord, 2);
    ASSERT_EQ(niveau_nord(), -9.0);
    // Of the 4 + 3 + 2 = 9 metres taken out, the 4 of tavuclient:999 come back, which leaves -5.
    EXPECT_EQ(lien::reconcilier(), 1);
    EXPECT_FALSE(lie(999).has_value());
    EXPECT_EQ(niveau_nord(), -5.0);
    EXPECT_EQ(stock::lister_journal()[0].valeur("detail").toString(),
              "Mouvement lié tavuclient:999 annulé : stock rétabli");
    EXPECT_TRUE(stock::mouvement_lie("orphelin:tavuclient:998").has_value());
    EXPECT_TRUE(stock::mouvement_lie("reseau:u1").has_value());
    EXPECT_EQ(lien::reconcilier(), 0);
}

// Each case creates a linked movement, alters it behind the link's back, then checks whether the
// pass sees a difference worth correcting.
TEST_F(Reconciliation, CeQuiSeCompareEtCeQuiNeSeComparePas)
{
    struct Cas {
        const char* quoi;
        Enregistrement operation;
        std::function<void(qint64 mouvement_id)> retoucher;  // changement du mouvement après sa création
        int corrections;
    };
    // The inner lambda holds its own copy of the query because it runs long after the outer one
    // has returned.
    auto sql = [this](const QString& requete) {
        return [this, requete](qint64 id) {
            tests::ecrire(stock(), requete, {id});
        };
    };
    // Quantities are compared with a tolerance: 10.0000004 is 4e-7 away from 10 and passes, 10.001
    // is 1e-3 away and is corrected. Dates are compared by day, so an added hour is ignored, and
    // not at all when the operation has none. Notes don't count, but the movement type does. A
    // negative length or a goods credit still gives one movement, which the next pass leaves
    // alone.
    const QList<Cas> cas{
        {"quantité à 1e-6 près", {}, sql("UPDATE mouvements SET quantite = 10.0000004 WHERE id = ?"), 0},
        {"quantité différente", {}, sql("UPDATE mouvements SET quantite = 10.001 WHERE id = ?"), 1},
        {"autre jour", {}, sql("UPDATE mouvements SET date_mouvement = '2025-03-15' WHERE id = ?"), 1},
        {"heure après le jour", {}, sql("UPDATE mouvements SET date_mouvement = '2025-03-14 10:00' WHERE id = ?"), 0},
        {"opération sans date", {{"date_operation", ""}},
         sql("UPDATE mouvements SET date_mouvement = '2020-01-01' WHERE id = ?"), 0},
        {"notes seules", {}, sql("UPDATE mouvements SET notes = 'autre client' WHERE id = ?"), 0},
        {"type", {}, sql("UPDATE mouvements SET type_mouvement = 'Entrée' WHERE id = ?"), 1},
        {"métrage négatif", {{"metrage", -10.0}}, [](qint64) {}, 0},
        {"avoir marchandise", {{"type_operation", "Avoir marchandise"}}, [](qint64) {}, 0},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.quoi);
        const qint64 op = livraison(c.operation);
        ASSERT_EQ(lien::reconcilier(), 1);
        c.retoucher(lie(op)->valeur("id").toLongLong());
        EXPECT_EQ(lien::reconcilier(), c.corrections);
        // A correction must settle the difference in one pass; a second one that still corrected
        // would repeat at each run.
        EXPECT_EQ(lien::reconcilier(), 0);
        // Deleting the operation and letting the pass withdraw its movement leaves nothing behind,
        // so the next case can again expect exactly one correction.
        tests::ecrire(conn(), "DELETE FROM operations WHERE id = ?", {op});
        conn().valider();
        ASSERT_EQ(lien::reconcilier(), 1);
        EXPECT_FALSE(lie(op).has_value());
    }
}

TEST_F(Reconciliation, OperationQuiNeTouchePlusLeStock)
{
    const qint64 paiement = livraison();
    const qint64 ailleurs = livraison();
    const qint64 inconnu = livraison({{"source", "Sud"}});
    // Two and not three: no depot is called Sud yet, so the third operation gives no movement and
    // raises no error.
    ASSERT_EQ(lien::reconcilier(), 2);
    ASSERT_EQ(niveau_nord(), -20.0);

    tests::ecrire(conn(), "UPDATE operations SET type_operation = 'Paiement' WHERE id = ?", {paiement});
    tests::ecrire(conn(), "UPDATE operations SET source = 'Sud' WHERE id = ?", {ailleurs});
    conn().valider();
    EXPECT_EQ(lien::reconcilier(), 2);
    EXPECT_FALSE(lie(paiement).has_value());
    EXPECT_FALSE(lie(ailleurs).has_value());
    EXPECT_FALSE(lie(inconnu).has_value());
    EXPECT_EQ(niveau_nord(), 0.0);

    // Le dépôt créé après coup : rattrapé.
    const qint64 sud = stock::creer_depot("Sud");
    // Both operations whose source is now Sud are caught up, 2 x 10 metres. The payment stays out,
    // although its article and length are unchanged.
    EXPECT_EQ(lien::reconcilier(), 2);
    EXPECT_EQ(niveau(toile, sud), -20.0);
}

TEST_F(Reconciliation, ErreurDeLaPasse)
{
    livraison({{"metrage", "douze"}});
    // An unreadable length stops the plain pass with an exception, while reconcilier_sans_erreur
    // turns the same failure into zero corrections.
    EXPECT_THROW(lien::reconcilier(), commun::ErreurValeur);
    EXPECT_EQ(lien::reconcilier_sans_erreur(), 0);
    // Sans dépôt connu, le métrage n'est pas lu : rien à corriger.
    tests::ecrire(conn(), "UPDATE operations SET source = 'Sud'");
    conn().valider();
    EXPECT_EQ(lien::reconcilier(), 0);
}

// A missing base on either side means nothing to reconcile. The pass must return 0 without
// creating the absent file, which is why existence is checked after each call.
TEST_F(LiaisonSeule, ReconcilierSansStockOuSansBaseClient)
{
    ajouter_operation(ajouter_client("Dupont"), {{"article", "Toile"}, {"source", "Nord"}, {"metrage", 3.0}});
    EXPECT_EQ(lien::reconcilier(), 0);
    EXPECT_FALSE(base_stock_existe());

    creer_base_stock();
    app::base_donnees::fermer();
    QFile::remove(app::config::FICHIER_BASE());
    EXPECT_EQ(lien::reconcilier(), 0);
    EXPECT_FALSE(QFileInfo::exists(app::config::FICHIER_BASE()));
}

// --- Le lien derrière les vraies écritures d'opérations ----------------------------

TEST_F(Reconciliation, LesEcrituresDOperationsSuiventLeStock)
{
    // The source differs from "Dépôt Nord" in case and spacing and must still match it. No pass is
    // run before the movement is read, so creer_operation itself has to write it.
    const Enregistrement bl{{"date_operation", "2026-03-05"}, {"numero_bl", "BL-7"}, {"type_operation", "Livraison"},
                            {"article", "Toile"},             {"metrage", 12.5},     {"prix_unitaire", 40.0},
                            {"source", " dépôt   NORD"}};
    const qint64 id = app::depot::creer_operation(client, bl);
    auto m = lie(id);
    ASSERT_TRUE(m.has_value());
    EXPECT_EQ(m->valeur("type_mouvement").toString(), "Sortie");
    EXPECT_EQ(m->valeur("notes").toString(), "Livraison TavuClient — Dupont — BL n° BL-7");
    EXPECT_EQ(niveau_nord(), -12.5);

    Enregistrement modifie = bl;
    modifie.definir("metrage", 2.0);
    app::depot::modifier_operation(id, modifie);
    // The linked output is brought to the new length rather than joined by a second one: the level
    // is -2.0, not -14.5. The pass that follows confirms that both bases agree.
    EXPECT_EQ(niveau_nord(), -2.0);
    EXPECT_EQ(lien::reconcilier(), 0);

    app::depot::supprimer_operation(id);
    EXPECT_FALSE(lie(id).has_value());
    EXPECT_EQ(niveau_nord(), 0.0);
}

TEST_F(LiaisonSeule, BaseDeStockIllisibleNEmpecheNiLOperationNiLeJournal)
{
    creer_base_stock();
    QFile::remove(tavustock::config::FICHIER_BASE());
    QFile f(tavustock::config::FICHIER_BASE());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Filling the file with x leaves it in place but unreadable as a database, unlike a missing
    // base, which the link passes over quietly.
    f.write(QByteArray(4096, 'x'));
    f.close();

    const qint64 c = ajouter_client("Dupont");
    qint64 id = 0;
    ASSERT_NO_THROW(id = app::depot::creer_operation(c, {{"date_operation", "2026-03-05"},
                                                         {"type_operation", "Livraison"},
                                                         {"article", "Toile"},
                                                         {"metrage", 3.0},
                                                         {"source", "Nord"}}));
    EXPECT_EQ(compter("SELECT COUNT(*) FROM operations WHERE id = ?", {id}), 1);
    // The operation is kept, and the failed link leaves its trace as the newest journal line, with
    // the operation id and the client's name to find it by.
    const auto ligne = conn().premiere_ligne("SELECT * FROM journal ORDER BY id DESC LIMIT 1")->enregistrement();
    EXPECT_EQ(ligne.valeur("action").toString(), "Erreur liaison stock");
    EXPECT_EQ(ligne.valeur("entite").toString(), "opération");
    EXPECT_EQ(ligne.valeur("entite_id").toLongLong(), id);
    EXPECT_EQ(ligne.valeur("client_nom").toString(), "Dupont");
    EXPECT_EQ(lien::reconcilier_sans_erreur(), 0);
}

}  // namespace
