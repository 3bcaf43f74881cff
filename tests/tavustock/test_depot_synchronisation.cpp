// Échanges entre postes : marques de suppression, mouvements reçus insérés ou
// écrasés, le stock suivant l'état compté ou supprimé de chacun.
#include "tavustock/depot.h"
#include "app/depot_journal.h"

#include "depot_test.h"
#include "support/ecriture_test.h"

#include <gtest/gtest.h>

using namespace tests::stock;
using commun::Enregistrement;
using commun::sqlite::ErreurSqlite;
using commun::sqlite::TransactionEcriture;

namespace {

// Checks the writes made when data arrives from another workstation: deletion marks, movements
// inserted under their original uid, and existing movements overwritten by a received version. A
// movement weighs on stock while supprime_le is empty, so an overwrite first cancels the local
// effect if it counted, then applies the received one if it counts. recu() builds the incoming
// record, the depot function stores it, and ligne() with stock_article() read back the result.
// Refused input must leave the tables as they were.
class Synchro : public BaseDepot {
protected:
    void SetUp() override
    {
        BaseDepot::SetUp();
        a = article_sql("A");
        da = depot_sql("DA");
        db = depot_sql("DB");
    }
    // Builds a complete, valid movement, with champs replacing or adding fields. Tests for missing
    // data remove fields from it afterwards.
    static Enregistrement recu(const QString& type, const QVariant& quantite, const Enregistrement& champs = {})
    {
        Enregistrement e{{"date_mouvement", "2025-03-14"},
                         {"type_mouvement", type},
                         {"quantite", quantite},
                         {"uid", "u-" + QString::number(++compteur)},
                         {"entreprise_id", "local"},
                         {"cree_le", "2025-03-14T08:00:00"},
                         {"modifie_le", "2025-03-14T09:00:00"}};
        for (const auto& [cle, valeur] : champs)
            e.definir(cle, valeur);
        return e;
    }
    static Enregistrement ligne(qint64 id)
    {
        return conn().premiere_ligne("SELECT * FROM mouvements WHERE id = ?", {id})->enregistrement();
    }
    // Isn't reset between tests, so the uids made in one run differ and clash only where a test
    // reuses one on purpose.
    static inline int compteur = 0;
    qint64 a = 0, da = 0, db = 0;
};

TEST_F(Synchro, MarquesDeSuppression)
{
    // An empty key is ignored without an error: no mark is stored, and none is found for it later.
    depot::noter_suppression("achats", "");
    conn().valider();
    EXPECT_TRUE(depot::lister_suppressions().isEmpty());
    EXPECT_FALSE(depot::suppression_connue("achats", "").has_value());

    depot::noter_suppression("achats", "k1");
    conn().valider();
    // With no date given, the mark takes the current time.
    const auto date = depot::suppression_connue("achats", "k1");
    ASSERT_TRUE(date.has_value());
    EXPECT_TRUE(est_horodatage(*date));

    // Marking the same key again replaces the date, even with an older one, so a single mark
    // remains.
    depot::noter_suppression("achats", "k1", "2025-01-02T03:04:05", &conn());
    conn().valider();
    EXPECT_EQ(depot::lister_suppressions(),
              (QList<Enregistrement>{{{"type_donnee", "achats"}, {"cle", "k1"}, {"supprime_le", "2025-01-02T03:04:05"}}}));
    // Marks are kept per data type, and keys are compared with case: neither another type nor "K1"
    // finds this one.
    EXPECT_FALSE(depot::suppression_connue("paiements_fournisseurs", "k1").has_value());
    EXPECT_FALSE(depot::suppression_connue("achats", "K1").has_value());

    // La marque suit le sort de la transaction de l'appelant.
    EXPECT_THROW(
        {
            TransactionEcriture t(conn());
            depot::noter_suppression("paiements_fournisseurs", "k2");
            throw std::runtime_error("annulé");
        },
        std::runtime_error);
    EXPECT_FALSE(depot::suppression_connue("paiements_fournisseurs", "k2").has_value());
}

TEST_F(Synchro, InsertionDUnMouvementRecu)
{
    const qint64 sortie = depot::inserer_mouvement_depuis_sync(a, da, recu("Sortie", 5));
    EXPECT_EQ(depot::stock_article(a, da), -5.0);
    const auto m = ligne(sortie);
    // Times come from the sender and aren't replaced by the moment of insertion.
    EXPECT_EQ(m.valeur("cree_le").toString(), "2025-03-14T08:00:00");
    EXPECT_EQ(m.valeur("modifie_le").toString(), "2025-03-14T09:00:00");
    EXPECT_EQ(m.valeur("entreprise_id").toString(), "local");
    EXPECT_EQ(m.valeur("ref_externe").toString(), "");
    EXPECT_EQ(depot::mouvement_par_uid(m.valeur("uid").toString())->valeur("id").toLongLong(), sortie);

    depot::inserer_mouvement_depuis_sync(a, db, recu("Ajustement inventaire", -2));
    // A received adjustment keeps its sign, so -2 lowers the stock by 2.
    EXPECT_EQ(depot::stock_article(a, db), -2.0);

    // A movement that arrives already deleted is stored but doesn't touch the stock, which stays
    // at -2. It can still be found by its uid.
    const qint64 supprime =
        depot::inserer_mouvement_depuis_sync(a, db, recu("Entrée", 9, {{"supprime_le", "2025-03-15T10:00:00"}}));
    EXPECT_EQ(depot::stock_article(a, db), -2.0);
    EXPECT_EQ(ligne(supprime).valeur("supprime_le").toString(), "2025-03-15T10:00:00");
    EXPECT_EQ(depot::mouvement_par_uid(ligne(supprime).valeur("uid").toString())->valeur("id").toLongLong(), supprime);

    // Sans notes, motif ni horodatages : vides et maintenant.
    Enregistrement nu = recu("Entrée", "2.5");
    nu.retirer("cree_le");
    nu.retirer("modifie_le");
    const auto m2 = ligne(depot::inserer_mouvement_depuis_sync(a, da, nu));
    EXPECT_EQ(m2.valeur("notes").toString(), "");
    EXPECT_EQ(m2.valeur("motif").toString(), "");
    EXPECT_TRUE(est_horodatage(m2.valeur("cree_le").toString()));
    EXPECT_EQ(m2.valeur("modifie_le"), m2.valeur("cree_le"));
    EXPECT_EQ(m2.valeur("quantite").toDouble(), 2.5);
    // The entry of 2.5, given as text, adds to the earlier exit: -5 + 2.5 = -2.5.
    EXPECT_EQ(depot::stock_article(a, da), -2.5);

    EXPECT_FALSE(depot::mouvement_par_uid("inconnu").has_value());
    EXPECT_FALSE(depot::mouvement_par_uid("").has_value());
}

TEST_F(Synchro, InsertionRefuseeNeChangeRien)
{
    const Enregistrement premier = recu("Sortie", 5);
    depot::inserer_mouvement_depuis_sync(a, da, premier);
    // Taken after the first valid insertion, so the refusals below are measured against a state
    // that already holds one movement.
    const QStringList avant = etat();
    Enregistrement sans_type = recu("Sortie", 1);
    sans_type.retirer("type_mouvement");
    Enregistrement sans_uid = recu("Sortie", 1);
    sans_uid.retirer("uid");

    // The same uid can't be inserted twice, even for another depot. The database refuses it, so
    // the stock of db must not move either.
    EXPECT_THROW(depot::inserer_mouvement_depuis_sync(a, db, recu("Sortie", 3, {{"uid", premier.valeur("uid")}})),
                 ErreurSqlite);
    // A quantity that can't be read is an error here, while creer_mouvement treats such text as
    // zero. The type and the uid are required in the same way.
    EXPECT_THROW(depot::inserer_mouvement_depuis_sync(a, db, recu("Sortie", "beaucoup")), commun::ErreurValeur);
    EXPECT_THROW(depot::inserer_mouvement_depuis_sync(a, db, recu("Sortie", QVariant())), commun::ErreurValeur);
    EXPECT_THROW(depot::inserer_mouvement_depuis_sync(a, db, sans_type), commun::ErreurValeur);
    EXPECT_THROW(depot::inserer_mouvement_depuis_sync(a, db, sans_uid), commun::ErreurValeur);
    EXPECT_THROW(depot::inserer_mouvement_depuis_sync(a, 999, recu("Sortie", 3)), ErreurSqlite);
    EXPECT_FALSE(conn().en_transaction());
    EXPECT_EQ(etat(), avant);
}

// In each case a local movement of 4 in the first depot is overwritten by a version placed in the
// second. The fields say whether each side is deleted and which stocks are expected.
struct Ecrasement {
    const char* nom;
    QString local_type;
    bool local_supprime;
    QString recu_type;
    double recu_quantite;
    bool recu_supprime;
    double stock_da;  // stock de DA au départ : -4 pour une sortie comptée de 4, 0 sinon
    double stock_db;
};

// GoogleTest picks this up to show the case name in failures instead of the raw bytes of the
// struct.
void PrintTo(const Ecrasement& e, std::ostream* os) { *os << e.nom; }

// Joins the article and depots prepared by Synchro with the parameter of the case.
class Ecrasements : public Synchro, public ::testing::WithParamInterface<Ecrasement> {};

TEST_P(Ecrasements, StockSuitLesDeuxEtats)
{
    const Ecrasement& c = GetParam();
    Enregistrement local = recu(c.local_type, 4);
    if (c.local_supprime)
        local.definir("supprime_le", "2025-03-14T09:30:00");
    const qint64 id = depot::inserer_mouvement_depuis_sync(a, da, local);
    // Gives the row an external reference that the received version doesn't mention, to check that
    // overwriting keeps it.
    tests::ecrire(conn(), "UPDATE mouvements SET ref_externe = 'tavuclient:3' WHERE id = ?", {id});
    conn().valider();
    const auto avant = ligne(id);

    // Leaves out uid, entreprise_id and cree_le, so the local values have to survive.
    Enregistrement version{{"type_mouvement", c.recu_type},
                           {"quantite", c.recu_quantite},
                           {"date_mouvement", "2025-04-01"},
                           {"notes", "n"},
                           {"modifie_le", "2025-04-01T10:00:00"},
                           {"supprime_le", c.recu_supprime ? "2025-04-01T10:00:00" : ""}};
    depot::ecraser_mouvement_depuis_sync(id, a, db, version);

    // Both depots are checked because the old effect leaves one and the new effect lands in the
    // other.
    EXPECT_EQ(depot::stock_article(a, da), c.stock_da);
    EXPECT_EQ(depot::stock_article(a, db), c.stock_db);
    const auto apres = ligne(id);
    for (const char* garde : {"cree_le", "ref_externe", "entreprise_id", "uid"})
        EXPECT_EQ(apres.valeur(garde), avant.valeur(garde)) << garde;
    EXPECT_EQ(apres.valeur("depot_id").toLongLong(), db);
    EXPECT_EQ(apres.valeur("type_mouvement").toString(), c.recu_type);
    EXPECT_EQ(apres.valeur("quantite").toDouble(), c.recu_quantite);
    EXPECT_EQ(apres.valeur("date_mouvement").toString(), "2025-04-01");
    EXPECT_EQ(apres.valeur("modifie_le").toString(), "2025-04-01T10:00:00");
    EXPECT_EQ(apres.valeur("supprime_le").toString(), c.recu_supprime ? "2025-04-01T10:00:00" : "");
}

// Counted to counted: the first depot goes from -4 back to 0 and the second gets -6. Counted to
// deleted cancels the -4 and applies nothing. Deleted to counted has nothing to cancel and adds 3.
// Deleted to deleted moves neither stock. The lambda names the tests, and GoogleTest requires
// those names to be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    QuatreCas, Ecrasements,
    ::testing::Values(Ecrasement{"CompteVersCompte", "Sortie", false, "Sortie", 6, false, 0.0, -6.0},
                      Ecrasement{"CompteVersSupprime", "Sortie", false, "Sortie", 4, true, 0.0, 0.0},
                      Ecrasement{"SupprimeVersCompte", "Entrée", true, "Entrée", 3, false, 0.0, 3.0},
                      Ecrasement{"SupprimeVersSupprime", "Entrée", true, "Entrée", 3, true, 0.0, 0.0}),
    [](const auto& info) { return std::string(info.param.nom); });

TEST_F(Synchro, EcrasementChampsAbsentsEtIdInconnu)
{
    const qint64 id = depot::inserer_mouvement_depuis_sync(a, da, recu("Entrée", 4, {{"notes", "n"}, {"motif", "m"}}));
    const auto avant = ligne(id);
    // Sans date ni uid : les locaux restent ; sans notes, motif, modifie_le : vides et maintenant.
    depot::ecraser_mouvement_depuis_sync(id, a, da, {{"type_mouvement", "Entrée"}, {"quantite", "5"}});
    const auto apres = ligne(id);
    EXPECT_EQ(apres.valeur("date_mouvement"), avant.valeur("date_mouvement"));
    EXPECT_EQ(apres.valeur("uid"), avant.valeur("uid"));
    EXPECT_EQ(apres.valeur("notes").toString(), "");
    EXPECT_EQ(apres.valeur("motif").toString(), "");
    EXPECT_TRUE(est_horodatage(apres.valeur("modifie_le").toString()));
    EXPECT_NE(apres.valeur("modifie_le"), avant.valeur("modifie_le"));
    // The local 4 is taken off before the received 5 is added, so the stock is 5 and not 9.
    EXPECT_EQ(depot::stock_article(a, da), 5.0);

    const QStringList etat_avant = etat();
    // Overwriting an unknown id does nothing and doesn't throw, so a caller gets no sign that the
    // row was absent.
    depot::ecraser_mouvement_depuis_sync(999, a, da, recu("Entrée", 7));
    // An unreadable quantity throws, and the earlier effect of 5 must remain in the stock.
    EXPECT_THROW(depot::ecraser_mouvement_depuis_sync(id, a, da, recu("Entrée", "sept")), commun::ErreurValeur);
    EXPECT_EQ(etat(), etat_avant);
}

}  // namespace
