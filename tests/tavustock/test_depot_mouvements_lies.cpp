// Mouvements liés aux opérations client : les six transitions d'un lien, les
// quantités lues, le détachement, le retrait et deux écrivains du même lien.
#include "tavustock/depot.h"

#include "app/dates.h"
#include "depot_test.h"

#include <gtest/gtest.h>

#include <barrier>
#include <thread>

using namespace tests::stock;

namespace {

// The expected journal texts and the orphan reference below repeat this value literally, so they
// must change with it.
const QString REF = "tavuclient:57";
const QString ENTREE = "Entrée";
const QString SORTIE = "Sortie";

// The article and depot ids are fixed at 12 and 4 because the expected journal details quote them.
// Neither has any stock at the start, so the expected stocks are simply the sum of the movements
// still counted, and may be negative.
class Lies : public BaseDepot {
protected:
    void SetUp() override
    {
        BaseDepot::SetUp();
        a = article_sql("Toile", 12);
        d = depot_sql("Nord", 4);
    }
    // Reads the table by id, whatever the reference has become, so a detached movement is still
    // found; an empty result means the row is really gone.
    static std::optional<commun::Enregistrement> ligne(qint64 id)
    {
        const auto l = conn().premiere_ligne("SELECT * FROM mouvements WHERE id = ?", {id});
        return l ? std::optional(l->enregistrement()) : std::nullopt;
    }
    static qint64 nb_journal() { return conn().valeur("SELECT COUNT(*) FROM journal").toLongLong(); }
    qint64 a = 0, d = 0;
};

// Une transition : avant (mouvement M, sortie de 4, ou rien), nouveau, voulu.
struct Transition {
    const char* nom;
    bool existant;
    // Asks for a fresh movement: an existing one is detached instead of being rewritten or
    // deleted.
    bool nouveau;
    bool voulu;
    // Rien: nothing returned and nothing linked. Neuf: an id other than M's. Meme: M itself,
    // rewritten.
    enum { Rien, Neuf, Meme } resultat;
    double stock_apres;  // stock du couple, -4 avec M avant l'appel
    QString action;      // ligne de journal ajoutée, vide sans ligne
    bool orphelin;       // M détaché
};

// GoogleTest finds this overload through the type's namespace and prints the case name in failure
// messages instead of the raw bytes of the struct.
void PrintTo(const Transition& t, std::ostream* os) { *os << t.nom; }

class TransitionsLien : public Lies, public ::testing::WithParamInterface<Transition> {};

TEST_P(TransitionsLien, EtatStockEtJournal)
{
    const Transition& t = GetParam();
    std::optional<qint64> m;
    if (t.existant) {
        m = depot::synchroniser_sortie_liee(REF, a, d, 4, "2025-03-10", "avant");
        ASSERT_TRUE(m.has_value());
        ASSERT_EQ(depot::stock_article(a, d), -4.0);
    }
    // Taken after M is created, so that only the call under test is counted.
    const qint64 lignes_avant = nb_journal();

    // An unwanted movement is expressed by both a missing depot and a quantity of 0.
    const auto resultat =
        depot::synchroniser_mouvement_lie(REF, SORTIE, a, t.voulu ? std::optional<qint64>(d) : std::nullopt,
                                          t.voulu ? 3 : 0, "2025-03-14", "Livraison", t.nouveau);

    EXPECT_EQ(depot::stock_article(a, d), t.stock_apres);
    // Checked in all six cases, including the one where there is nothing to write.
    EXPECT_FALSE(conn().en_transaction());
    switch (t.resultat) {
    case Transition::Rien:
        EXPECT_FALSE(resultat.has_value());
        // Holds after a detachment too: M still exists, but its reference has changed and the link
        // no longer finds it.
        EXPECT_FALSE(depot::mouvement_lie(REF).has_value());
        break;
    case Transition::Neuf:
        ASSERT_TRUE(resultat.has_value());
        EXPECT_NE(resultat, m);
        break;
    case Transition::Meme:
        EXPECT_EQ(resultat, m);
        break;
    }
    if (resultat) {
        const auto lie = depot::mouvement_lie(REF);
        ASSERT_TRUE(lie.has_value());
        EXPECT_EQ(lie->valeur("id").toLongLong(), *resultat);
        EXPECT_EQ(lie->valeur("type_mouvement").toString(), SORTIE);
        EXPECT_EQ(lie->valeur("quantite").toDouble(), 3.0);
        EXPECT_EQ(lie->valeur("date_mouvement").toString(), "2025-03-14");
        EXPECT_EQ(lie->valeur("notes").toString(), "Livraison");
    }

    // A detachment alone rewrites M's reference without adding a journal line; only creation,
    // rewriting and deletion are logged.
    if (t.action.isEmpty()) {
        EXPECT_EQ(nb_journal(), lignes_avant);
    } else {
        ASSERT_EQ(nb_journal(), lignes_avant + 1);
        const auto j = dernier_journal();
        EXPECT_EQ(j.valeur("action").toString(), t.action);
        EXPECT_EQ(j.valeur("entite").toString(), "mouvement");
        EXPECT_EQ(j.valeur("detail").toString(), t.action == "Suppression"
                                                     ? "Mouvement lié tavuclient:57 annulé : stock rétabli"
                                                     : "Sortie liée tavuclient:57 : 3 (article 12, dépôt 4)");
        // A deletion returns no id, so the journal must point to the movement that was removed.
        EXPECT_EQ(j.valeur("entite_id").toLongLong(), resultat ? *resultat : *m);
    }

    if (m) {
        const auto ancien = ligne(*m);
        // The orphan keeps its quantity of 4, and with it its effect on the stock.
        if (t.orphelin) {
            ASSERT_TRUE(ancien.has_value());
            EXPECT_EQ(ancien->valeur("ref_externe").toString(), "orphelin:tavuclient:57");
            EXPECT_EQ(ancien->valeur("quantite").toDouble(), 4.0);
        } else if (t.resultat == Transition::Rien) {
            EXPECT_FALSE(ancien.has_value());  // supprimé pour de bon
        }
    }
}

// Stocks follow from M taking 4 out of nothing. Deleted: -4 + 4 = 0. Rewritten to 3: -4 + 4 - 3 =
// -1 * 3, that is -3. Detached: -4 remains. Detached with a new one: -4 - 3 = -7. The lambda turns
// nom into the test name, so each must be unique and made of characters GoogleTest accepts.
INSTANTIATE_TEST_SUITE_P(
    SixCas, TransitionsLien,
    ::testing::Values(
        Transition{"RienRienVoulu", false, true, false, Transition::Rien, 0.0, "", false},
        Transition{"RienCree", false, false, true, Transition::Neuf, -3.0, "Création", false},
        Transition{"MSupprime", true, false, false, Transition::Rien, 0.0, "Suppression", false},
        Transition{"MReecrit", true, false, true, Transition::Meme, -3.0, "Modification", false},
        Transition{"MDetache", true, true, false, Transition::Rien, -4.0, "", true},
        Transition{"MDetacheEtNeuf", true, true, true, Transition::Neuf, -7.0, "Création", true}),
    [](const auto& info) { return std::string(info.param.nom); });

TEST_F(Lies, MouvementCreeSansIdentiteDeSynchronisation)
{
    // The quantity is text with a decimal comma, and no date is given, so today's is expected.
    const auto id = depot::synchroniser_sortie_liee(REF, a, d, "12,5");
    ASSERT_TRUE(id.has_value());
    const auto m = ligne(*id);
    EXPECT_EQ(m->valeur("quantite").toDouble(), 12.5);
    EXPECT_EQ(m->valeur("date_mouvement").toString(), app::dates::aujourdhui_iso());
    EXPECT_TRUE(est_horodatage(m->valeur("cree_le").toString()));
    // Null and empty both read as "" here, so the check accepts either.
    for (const char* vide : {"uid", "modifie_le", "motif", "entreprise_id", "supprime_le"})
        EXPECT_EQ(m->valeur(vide).toString(), "") << vide;

    // The sign is dropped: -3 is an exit of 3. The earlier 12.5 is given back first, hence a stock
    // of -3 and not -15.5 or 3.
    EXPECT_EQ(depot::synchroniser_sortie_liee(REF, a, d, -3), id);
    EXPECT_EQ(depot::stock_article(a, d), -3.0);
    EXPECT_EQ(ligne(*id)->valeur("cree_le"), m->valeur("cree_le"));
}

TEST_F(Lies, QuantiteIllisibleOuArticleAbsentNeVeulentRien)
{
    // Each of these counts as a quantity of 0, so no movement is wanted; since none exists either,
    // the journal stays empty.
    for (const QVariant& q : {QVariant(0), QVariant(""), QVariant("abc"), QVariant()}) {
        SCOPED_TRACE(q.toString().toStdString());
        EXPECT_FALSE(depot::synchroniser_sortie_liee(REF, a, d, q).has_value());
    }
    EXPECT_EQ(nb_journal(), 0);
    EXPECT_FALSE(depot::mouvement_lie(REF).has_value());

    // When a link already exists, asking for nothing removes it: the stock returns from -5 to 0.
    depot::synchroniser_sortie_liee(REF, a, d, 5);
    EXPECT_FALSE(depot::synchroniser_sortie_liee(REF, 0, d, 5).has_value());  // article 0 : pas donné
    EXPECT_EQ(depot::stock_article(a, d), 0.0);
    EXPECT_FALSE(depot::mouvement_lie(REF).has_value());
}

TEST_F(Lies, ChangementDeTypeEtDeDepotDefaitLAncienEffet)
{
    const qint64 d3 = depot_sql("Sud", 3);
    const auto id = depot::synchroniser_sortie_liee(REF, a, d, 4);
    // The old effect is undone where it was made before the new one is applied: Nord goes from -4
    // to 0, Sud from 0 to 6, and the movement keeps its id.
    EXPECT_EQ(depot::synchroniser_mouvement_lie(REF, ENTREE, a, d3, 6), id);
    EXPECT_EQ(depot::stock_article(a, d), 0.0);
    EXPECT_EQ(depot::stock_article(a, d3), 6.0);

    // Mêmes valeurs : réécrit, stock inchangé, une ligne de plus.
    const qint64 lignes = nb_journal();
    EXPECT_EQ(depot::synchroniser_mouvement_lie(REF, ENTREE, a, d3, 6), id);
    EXPECT_EQ(depot::stock_article(a, d3), 6.0);
    EXPECT_EQ(nb_journal(), lignes + 1);
    EXPECT_EQ(dernier_journal().valeur("detail").toString(), "Entrée liée tavuclient:57 : 6 (article 12, dépôt 3)");

    // Le retrait vaut pour une entrée aussi.
    depot::retirer_sortie_liee(REF);
    // Removing an entry takes its quantity back out: 6 - 6 = 0.
    EXPECT_EQ(depot::stock_article(a, d3), 0.0);
    EXPECT_FALSE(depot::mouvement_lie(REF).has_value());
    EXPECT_EQ(dernier_journal().valeur("action").toString(), "Suppression");
    const qint64 apres = nb_journal();
    depot::retirer_sortie_liee(REF);  // plus rien à retirer
    EXPECT_EQ(nb_journal(), apres);
}

TEST_F(Lies, TypeHorsEntreeSortieRefuseAvantToutEcrit)
{
    depot::synchroniser_sortie_liee(REF, a, d, 4);
    // The first case has a quantity of 0, which with a valid type would delete the link; the
    // refusal shows that the type is checked before that.
    verifier_refus({
        {"inventaire à zéro", [&] { depot::synchroniser_mouvement_lie(REF, "Ajustement inventaire", a, d, 0); },
         "Type de mouvement inconnu : Ajustement inventaire"},
        {"perte", [&] { depot::synchroniser_mouvement_lie(REF, "Casse/Perte", a, d, 2); },
         "Type de mouvement inconnu : Casse/Perte"},
    });
}

TEST_F(Lies, MouvementDetacheResteLieEtLaSuppressionManuelleLeRefuse)
{
    const auto ancien = depot::synchroniser_sortie_liee(REF, a, d, 4);
    // The last argument detaches the first movement, so both count in the final stock: -4 - 2 =
    // -6.
    const auto neuf = depot::synchroniser_sortie_liee(REF, a, d, 2, "", "", true);
    EXPECT_EQ(depot::mouvement_lie(REF)->valeur("id").toLongLong(), *neuf);
    EXPECT_EQ(depot::mouvement_lie("orphelin:" + REF)->valeur("id").toLongLong(), *ancien);
    // Detached does not mean free: the orphan cannot be deleted by hand.
    EXPECT_THROW(depot::supprimer_mouvement(*ancien), commun::ErreurValeur);
    EXPECT_EQ(depot::stock_article(a, d), -6.0);
}

TEST_F(Lies, UneErreurDansLaTransactionNeLaisseRien)
{
    depot::synchroniser_sortie_liee(REF, a, d, 4);
    const QStringList avant = etat();
    // Un dépôt inexistant : la clé étrangère refuse la réécriture.
    EXPECT_THROW(depot::synchroniser_sortie_liee(REF, a, 999, 5, "", "", true), commun::sqlite::ErreurSqlite);
    EXPECT_FALSE(conn().en_transaction());
    // The failed call also asked to detach the old movement, so the comparison covers that step as
    // well as the refused write.
    EXPECT_EQ(etat(), avant);
}

TEST_F(Lies, DeuxFilsQuiCreentLeMemeLienNeLaissentQuUnMouvement)
{
    // Releases both threads at the same moment, so that their calls are likely to overlap.
    std::barrier depart(2);
    auto ecrire = [&] {
        depart.arrive_and_wait();
        // An exception leaving a thread function would end the whole program; here it becomes a
        // test failure.
        try {
            depot::synchroniser_sortie_liee(REF, a, d, 3);
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
        }
        // Each thread works on its own connection and must close it before it ends.
        tavustock::base_donnees::fermer_connexion_du_fil();
    };
    // A race may not show on the first try, hence several rounds, each ending with the link
    // removed so that the next starts from a stock of 0.
    for (int essai = 0; essai < 5; ++essai) {
        SCOPED_TRACE(essai);
        std::thread un(ecrire), deux(ecrire);
        un.join();
        deux.join();
        // Whichever thread comes second must find the first one's movement and rewrite it: one row
        // and a stock of -3, not two rows and -6.
        EXPECT_EQ(conn().valeur("SELECT COUNT(*) FROM mouvements WHERE ref_externe = ?", {REF}).toLongLong(), 1);
        EXPECT_EQ(depot::stock_article(a, d), -3.0);
        depot::retirer_sortie_liee(REF);
    }
}

}  // namespace
