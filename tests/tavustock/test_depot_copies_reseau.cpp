// Copies réseau des mouvements liés du principal : créées, réécrites et
// retirées jusqu'à égalité avec la liste reçue, stock compris.
#include "tavustock/depot.h"
#include "app/depot_journal.h"

#include "depot_test.h"

#include <gtest/gtest.h>

using namespace tests::stock;
using commun::Enregistrement;

namespace {

// Uid of the linked operation used in most cases; its copy is stored under PREFIXE_REF_RESEAU
// followed by this text.
const QString U = "0b6f6c9e-5d7a-4c1e-9a53-2f1d8e7c6b5a";

// Each test hands refleter_mouvements_lies a complete list of received movements built with lie(),
// then checks the number of changes returned, the stored copies and the stock level. The list is
// the full truth: a copy whose operation is no longer in it is removed. One article and one depot
// serve all the movements.
class CopiesReseau : public BaseDepot {
protected:
    void SetUp() override
    {
        // The base set-up comes first because the creations that follow already write to the
        // database.
        BaseDepot::SetUp();
        a = depot::creer_article({{"nom", "Toile"}});
        d = depot::creer_depot("Nord");
        article_uid = depot::obtenir_article(a)->valeur("uid").toString();
        depot_uid = depot::obtenir_depot(d)->valeur("uid").toString();
    }
    // Builds a valid outgoing movement for the shared article and depot. The entries of champs are
    // applied last, so a case can replace a single field and keep the rest valid.
    Enregistrement lie(const QString& operation_uid, const QVariant& quantite, const Enregistrement& champs = {}) const
    {
        Enregistrement e{{"operation_uid", operation_uid}, {"type_mouvement", "Sortie"},
                         {"article_uid", article_uid},     {"depot_uid", depot_uid},
                         {"quantite", quantite},           {"date_mouvement", "2025-03-14"},
                         {"notes", "Livraison TavuClient — Dupont"}};
        for (const auto& [cle, valeur] : champs)
            e.definir(cle, valeur);
        return e;
    }
    static std::optional<Enregistrement> copie(const QString& operation_uid)
    {
        return depot::mouvement_lie(depot::PREFIXE_REF_RESEAU + operation_uid);
    }
    // Counts the copies directly in the table by their reference prefix, without relying on the
    // lookup used by copie().
    static qint64 nb_copies()
    {
        return conn().valeur("SELECT COUNT(*) FROM mouvements WHERE ref_externe LIKE 'reseau:%'").toLongLong();
    }
    double niveau() const { return depot::stock_article(a, d); }
    qint64 a = 0, d = 0;
    QString article_uid, depot_uid;
};

// The returned number counts copies created, rewritten or removed, so sending an unchanged list
// again must give 0.
TEST_F(CopiesReseau, CreeeReecriteEtRetireeJusquAEgalite)
{
    EXPECT_EQ(depot::refleter_mouvements_lies({}), 0);

    EXPECT_EQ(depot::refleter_mouvements_lies({lie(U, 5)}), 1);
    auto c = copie(U);
    ASSERT_TRUE(c.has_value());
    EXPECT_EQ(c->valeur("type_mouvement").toString(), "Sortie");
    EXPECT_EQ(c->valeur("notes").toString(), "Livraison TavuClient — Dupont");
    EXPECT_EQ(c->valeur("uid").toString(), "");
    // An outgoing movement of 5 takes the stock from 0 to -5; a copy is applied even when it makes
    // the stock negative.
    EXPECT_EQ(niveau(), -5.0);
    EXPECT_EQ(depot::refleter_mouvements_lies({lie(U, 5)}), 0);
    // The quantity is compared as a number and without its sign, since the direction comes from
    // the movement type. "5,0" and -5 therefore both equal the stored 5.
    EXPECT_EQ(depot::refleter_mouvements_lies({lie(U, "5,0")}), 0);
    EXPECT_EQ(depot::refleter_mouvements_lies({lie(U, -5)}), 0);

    EXPECT_EQ(depot::refleter_mouvements_lies({lie(U, 7)}), 1);
    // The old effect is undone before the new one counts: the stock reads -7, not -12. The same
    // row is rewritten, as its unchanged id shows.
    EXPECT_EQ(niveau(), -7.0);
    EXPECT_EQ(copie(U)->valeur("id"), c->valeur("id"));

    const auto lignes = depot::lister_journal().size();
    EXPECT_EQ(depot::refleter_mouvements_lies({lie(U, 7, {{"notes", "Livraison TavuClient — Durand"}})}), 1);
    EXPECT_EQ(niveau(), -7.0);
    // A change of notes alone rewrites the copy with a single journal line and leaves the stock as
    // it was.
    EXPECT_EQ(depot::lister_journal().size(), lignes + 1);
    EXPECT_EQ(depot::lister_journal()[0].valeur("action").toString(), "Modification");
}

// Une quantité qui ne diffère qu'au-delà de la 6e décimale est la même : la
// copie n'est pas réécrite à chaque passe.
TEST_F(CopiesReseau, QuantiteAUnMillioniemePresNonReecrite)
{
    ASSERT_EQ(depot::refleter_mouvements_lies({lie(U, 5)}), 1);
    const auto lignes = depot::lister_journal().size();
    // The differences are 1e-7, 1e-7 and 4e-7, all below a millionth. The last check, at 1e-5,
    // lies above it and must cause a rewrite.
    for (const double quantite : {5.0000001, 4.9999999, 5.0 + 4e-7})
        EXPECT_EQ(depot::refleter_mouvements_lies({lie(U, quantite)}), 0) << quantite;
    EXPECT_EQ(depot::lister_journal().size(), lignes);
    EXPECT_EQ(depot::refleter_mouvements_lies({lie(U, 5.00001)}), 1);
}

// An empty list is a real instruction and not a lack of news: it withdraws every copy and restores
// the stock.
TEST_F(CopiesReseau, ListeVideRetireToutesLesCopies)
{
    const QString u2 = "u2", u3 = "u3";
    EXPECT_EQ(depot::refleter_mouvements_lies(
                  {lie(U, 1), lie(u2, 2), lie(u3, 3, {{"type_mouvement", "Entrée"}})}),
              3);
    EXPECT_EQ(niveau(), 0.0);  // -1 -2 +3
    const auto lignes = depot::lister_journal().size();

    EXPECT_EQ(depot::refleter_mouvements_lies({}), 3);
    EXPECT_EQ(nb_copies(), 0);
    EXPECT_EQ(niveau(), 0.0);
    const auto journal = depot::lister_journal();
    // Stops the test if lines are missing, because the loop below reads the first three. The
    // journal is listed newest first, so index 0 is the last removal, that of u3.
    ASSERT_EQ(journal.size(), lignes + 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(journal[i].valeur("action").toString(), "Suppression");
    EXPECT_EQ(journal[0].valeur("detail").toString(), "Mouvement lié reseau:u3 annulé : stock rétabli");
}

// A record that cannot be applied counts as absent from the list, so the copy made earlier for the
// same operation is withdrawn. This covers a blank or missing uid, a deletion date, a movement
// type that is not copied, and an unknown article or missing depot.
TEST_F(CopiesReseau, EnregistrementsInapplicablesRetirentLaCopie)
{
    const QList<std::pair<const char*, Enregistrement>> ignores{
        {"uid blanc", lie("   ", 5)},
        {"uid absent", [this] { auto e = lie(U, 5); e.retirer("operation_uid"); return e; }()},
        {"supprimé", lie(U, 5, {{"supprime_le", "2025-03-15T10:00:00"}})},
        {"casse", lie(U, 5, {{"type_mouvement", "Casse/Perte"}})},
        {"inventaire", lie(U, 5, {{"type_mouvement", "Ajustement inventaire"}})},
        {"article inconnu", lie(U, 5, {{"article_uid", "inconnu"}})},
        {"dépôt absent", [this] { auto e = lie(U, 5); e.retirer("depot_uid"); return e; }()},
    };
    for (const auto& [quoi, e] : ignores) {
        SCOPED_TRACE(quoi);
        // Each case starts by creating the copy again, which returns 1 only if the previous case
        // did remove it.
        ASSERT_EQ(depot::refleter_mouvements_lies({lie(U, 5)}), 1);
        ASSERT_EQ(niveau(), -5.0);
        EXPECT_EQ(depot::refleter_mouvements_lies({e}), 1);
        EXPECT_EQ(nb_copies(), 0);
        EXPECT_EQ(niveau(), 0.0);
    }
}

// Uids are compared without their outer spaces, so the first and third entries are the same
// operation and the later one wins. The stock is -4 for it and -1 for the other, which makes -5.
TEST_F(CopiesReseau, DernierDuMemeUidGagneEtDateCoupeeAuJour)
{
    const QList<Enregistrement> liste{lie(" " + U + " ", 2), lie("autre", 1),
                                      lie(U, 4, {{"date_mouvement", "2025-03-14T10:00:00"}})};
    EXPECT_EQ(depot::refleter_mouvements_lies(liste), 2);
    const auto c = copie(U);
    EXPECT_EQ(c->valeur("quantite").toDouble(), 4.0);
    EXPECT_EQ(c->valeur("date_mouvement").toString(), "2025-03-14");
    EXPECT_EQ(niveau(), -5.0);
    // Sending the same list again changes nothing. Duplicates are settled and the date is cut to
    // the day before the comparison, otherwise each pass would rewrite the copy.
    EXPECT_EQ(depot::refleter_mouvements_lies(liste), 0);
}

}  // namespace
