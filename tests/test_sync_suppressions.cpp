// Marques de suppression des deux bases : liste, blocage des lignes reçues et
// application d'une marque reçue.
#include "sync_suppressions.h"

#include "app/depot_clients.h"
#include "app/depot_cloture.h"
#include "app/depot_journal.h"
#include "app/depot_operations.h"
#include "app/ecritures_test.h"
#include "commun/erreurs.h"
#include "tavustock/base_donnees.h"
#include "tavustock/depot.h"
#include "support/ecriture_test.h"

#include <gtest/gtest.h>

namespace {

namespace depot = app::depot;

// Fixture that adds the stock database to the one BaseEcritures prepares, since suppression marks
// live in both. conn() reaches the client side, tavustock::base_donnees::connexion() the stock
// side, and each has its own commit.
class Suppressions : public tests::BaseEcritures {
protected:
    void SetUp() override
    {
        BaseEcritures::SetUp();
        // Closed first so that a stock connection left open by an earlier test is not carried into
        // this one. TearDown undoes the two layers in reverse order, stock before base.
        tavustock::base_donnees::fermer();
        tavustock::base_donnees::initialiser();
    }
    void TearDown() override
    {
        tavustock::base_donnees::fermer();
        BaseEcritures::TearDown();
    }
    // Counts on the client side only: a mark kept in the stock database does not show up here,
    // which the last test relies on to prove where purchase marks go.
    static qint64 marques(const QString& type_donnee)
    {
        return compter("SELECT COUNT(*) FROM suppressions_sync WHERE type_donnee = ?", {type_donnee});
    }
    // Raw SQL lets a test pick modifie_le and store the article exactly as typed, spaces and
    // capitals included. The price is a constant 5 because the assertions look only at rows and
    // dates.
    static void poser_tarif(qint64 client_id, const QString& article, const QString& modifie_le)
    {
        tests::ecrire(conn(), "INSERT INTO tarifs_clients (client_id, article, prix_special, modifie_le) VALUES (?, ?, 5, ?)",
                        {client_id, article, modifie_le});
        conn().valider();
    }
};

TEST_F(Suppressions, ListeDesDeuxBasesEtGenreInconnu)
{
    depot::noter_suppression("clients", "c-1", "2026-03-01 10:00:00");
    depot::noter_suppression("tarifs_clients", "c-1|toile", "2026-03-02 10:00:00");
    conn().valider();
    auto& stock = tavustock::base_donnees::connexion();
    // Stock dates are written with a "T" between day and time, client-side dates with a space; the
    // mark must come back in the form it was given.
    tavustock::depot::noter_suppression("achats", "a-1", "2026-03-03T10:00:00");
    stock.valider();

    QStringList vues;
    for (const auto& m : sync_suppressions::lister_toutes()) {
        EXPECT_EQ(m.cles(), QStringList({"type_donnee", "cle", "supprime_le"}));
        vues.append(m.valeur("type_donnee").toString() + ":" + m.valeur("cle").toString());
    }
    // Client-side marks come first, then the stock ones. The dates here rise in the same order, so
    // this check alone does not tell grouping by database from sorting by date.
    EXPECT_EQ(vues, QStringList({"clients:c-1", "tarifs_clients:c-1|toile", "achats:a-1"}));

    EXPECT_EQ(sync_suppressions::date_suppression("achats", "a-1"), "2026-03-03T10:00:00");
    EXPECT_EQ(sync_suppressions::date_suppression("clients", ""), std::nullopt);
    // Keys are compared case-sensitively: "C-1" does not find the mark of "c-1".
    EXPECT_EQ(sync_suppressions::date_suppression("clients", "C-1"), std::nullopt);

    // Un genre sans marques : refusé partout, rien d'écrit.
    const QString message = "Type de suppression inconnu : tarifs_articles";
    // Passes only when the call throws ErreurValeur with the exact message. A call that returns
    // adds a failure, and another exception type escapes the lambda and fails the test.
    const auto refuse = [&](const std::function<void()>& appel) {
        try {
            appel();
            ADD_FAILURE() << "aucun refus";
        } catch (const commun::ErreurValeur& e) {
            EXPECT_EQ(e.message(), message);
        }
    };
    refuse([] { sync_suppressions::_module("tarifs_articles"); });
    // The empty key gives nullopt for a known type but is still refused here, so the type has to
    // be checked before the key.
    refuse([] { sync_suppressions::date_suppression("tarifs_articles", ""); });
    refuse([] { sync_suppressions::bloque("tarifs_articles", "Toile"); });
    refuse([] { sync_suppressions::appliquer("tarifs_articles", "Toile", "2026-03-04 10:00:00"); });
    // Still the three marks from the start: the refused appliquer recorded nothing.
    EXPECT_EQ(sync_suppressions::lister_toutes().size(), 3);
}

TEST_F(Suppressions, LignesRecuesBloquees)
{
    depot::noter_suppression("clients", "c-1", "2026-03-05 10:00:00");
    depot::noter_suppression("tarifs_clients", "c-1|toile", "2026-03-05 10:00:00");
    conn().valider();

    // A client mark blocks whatever the row's date, even 2099. A special price is blocked up to
    // and including the mark's date: 10:00:00 equals the mark and is blocked, 10:00:01 is newer
    // and passes, and an empty date counts as not newer. "operations" with "c-1" passes because a
    // mark holds for its own type only.
    const struct {
        QString genre;
        QString cle;
        QString modifie_le;
        bool bloque;
    } cas[] = {
        {"clients", "c-2", "", false},
        {"clients", "c-1", "2099-01-01 00:00:00", true},
        {"operations", "c-1", "", false},
        {"tarifs_clients", "c-1|toile", "2026-03-05 10:00:00", true},
        {"tarifs_clients", "c-1|toile", "", true},
        {"tarifs_clients", "c-1|toile", "2026-03-05 10:00:01", false},
        {"tarifs_clients", "c-1|satin", "", false},
        {"clients", "", "", false},
    };
    for (const auto& k : cas)
        EXPECT_EQ(sync_suppressions::bloque(k.genre, k.cle, k.modifie_le), k.bloque)
            << k.genre.toStdString() << " " << k.cle.toStdString() << " " << k.modifie_le.toStdString();
}

TEST_F(Suppressions, MarqueClientEffaceLeClientEtSesOperations)
{
    const qint64 client = ajouter_client("Atlas", {{"uid", "c-1"}});
    for (int i = 0; i < 3; ++i)
        ajouter_operation(client, {{"uid", QString("o-%1").arg(i)}});
    ajouter_client("Beta", {{"uid", "c-2"}});

    // The result says whether a row was erased, not whether the mark was recorded; the mark is
    // kept in the false cases below too.
    EXPECT_TRUE(sync_suppressions::appliquer("clients", "c-1", "2026-03-05 10:00:00"));
    EXPECT_EQ(depot::obtenir_client(client), std::nullopt);
    EXPECT_EQ(compter("SELECT COUNT(*) FROM operations"), 0);
    EXPECT_EQ(compter("SELECT COUNT(*) FROM clients"), 1);
    // Erasing the client also leaves one mark for each of its three operations, o-0 to o-2, so
    // their deletion is recorded as well.
    EXPECT_EQ(marques("operations"), 3);
    EXPECT_EQ(sync_suppressions::date_suppression("clients", "c-1"), "2026-03-05 10:00:00");

    // Une seconde fois : rien à effacer, la marque garde la dernière date.
    EXPECT_FALSE(sync_suppressions::appliquer("clients", "c-1", "2026-03-06 11:00:00"));
    // The second call updates the existing mark instead of adding another: still one row, now
    // dated 2026-03-06 11:00:00.
    EXPECT_EQ(marques("clients"), 1);
    EXPECT_EQ(sync_suppressions::date_suppression("clients", "c-1"), "2026-03-06 11:00:00");

    // Un uid jamais vu : la marque est gardée pour bloquer son arrivée.
    EXPECT_FALSE(sync_suppressions::appliquer("clients", "c-9", "2026-03-06 11:00:00"));
    EXPECT_TRUE(sync_suppressions::bloque("clients", "c-9", "2099-01-01 00:00:00"));
    EXPECT_EQ(compter("SELECT COUNT(*) FROM clients"), 1);
}

TEST_F(Suppressions, MarquePrixSpecialParCleMetier)
{
    const qint64 client = ajouter_client("Atlas", {{"uid", "U"}});
    const qint64 autre = ajouter_client("Beta", {{"uid", "V"}});
    // Stored with outer spaces and a capital É, yet the key "U|étagère" must find it: the stored
    // name is trimmed and lowercased, accents included, before the comparison.
    poser_tarif(client, " Étagère ", "2026-03-05 10:00:00");
    poser_tarif(autre, "Étagère", "2026-03-01 10:00:00");
    poser_tarif(client, "a|b", "2026-03-01 10:00:00");

    // Plus récent que la marque : gardé, la marque enregistrée.
    EXPECT_FALSE(sync_suppressions::appliquer("tarifs_clients", "U|étagère", "2026-03-05 09:59:59"));
    // The price dated 10:00:00 is one second newer than the mark at 09:59:59, so both of this
    // client's rows remain.
    EXPECT_EQ(compter("SELECT COUNT(*) FROM tarifs_clients WHERE client_id = ?", {client}), 2);
    EXPECT_EQ(sync_suppressions::date_suppression("tarifs_clients", "U|étagère"), "2026-03-05 09:59:59");

    // Daté de la marque : effacé, le prix de l'autre client reste.
    EXPECT_TRUE(sync_suppressions::appliquer("tarifs_clients", "U|étagère", "2026-03-05 10:00:00"));
    // The pattern "tag" avoids the accented letters and matches both spellings; the one row left
    // is Beta's.
    EXPECT_EQ(compter("SELECT COUNT(*) FROM tarifs_clients WHERE article LIKE '%tag%'"), 1);
    EXPECT_EQ(compter("SELECT COUNT(*) FROM tarifs_clients WHERE client_id = ?", {autre}), 1);

    // Une clé dont l'article n'est pas replié ne trouve rien ; la barre coupe une fois.
    EXPECT_FALSE(sync_suppressions::appliquer("tarifs_clients", "V|Étagère", "2026-03-09 10:00:00"));
    EXPECT_EQ(compter("SELECT COUNT(*) FROM tarifs_clients WHERE client_id = ?", {autre}), 1);
    // Cut at the first bar only, "U|a|b" gives uid "U" and article "a|b".
    EXPECT_TRUE(sync_suppressions::appliquer("tarifs_clients", "U|a|b", "2026-03-09 10:00:00"));
    EXPECT_EQ(compter("SELECT COUNT(*) FROM tarifs_clients WHERE client_id = ?", {client}), 0);

    // Client inconnu : rien d'effacé, la marque enregistrée.
    EXPECT_FALSE(sync_suppressions::appliquer("tarifs_clients", "X|étagère", "2026-03-09 10:00:00"));
    // Four distinct keys: U|étagère, V|Étagère, U|a|b and X|étagère. The first was applied twice
    // but counts once.
    EXPECT_EQ(marques("tarifs_clients"), 4);
}

TEST_F(Suppressions, MarqueOperationEtMoisCloture)
{
    const qint64 client = ajouter_client("Atlas", {{"uid", "c-1"}});
    const qint64 ouverte = ajouter_operation(client, {{"uid", "o-1"}, {"date_operation", "2026-04-02"}});
    ajouter_operation(client, {{"uid", "o-2"}, {"date_operation", "2026-03-10"}});
    // Closed after both operations exist, so that March holds o-2 while o-1, dated in April, stays
    // open.
    depot::cloturer_mois(2026, 3);

    EXPECT_TRUE(sync_suppressions::appliquer("operations", "o-1", "2026-04-05 10:00:00"));
    EXPECT_EQ(depot::obtenir_operation(ouverte), std::nullopt);
    EXPECT_EQ(sync_suppressions::date_suppression("operations", "o-1"), "2026-04-05 10:00:00");

    EXPECT_THROW(sync_suppressions::appliquer("operations", "o-2", "2026-04-05 10:00:00"), depot::PeriodeCloturee);
    // The refusal leaves neither half done: no mark is stored and the operation is still there. A
    // mark without the erasure would block a row that the database still holds.
    EXPECT_EQ(sync_suppressions::date_suppression("operations", "o-2"), std::nullopt);
    EXPECT_TRUE(depot::operation_par_uid("o-2").has_value());
}

TEST_F(Suppressions, MarquesAchatEtReglementFournisseur)
{
    namespace stock = tavustock::depot;
    const qint64 fournisseur = stock::creer_fournisseur("Textiles du Nord");
    const qint64 article = stock::creer_article({{"nom", "Toile"}});
    const qint64 magasin = stock::creer_depot("Magasin");
    const qint64 achat = stock::creer_achat(fournisseur, article, magasin, "2026-03-02", 12.0, 4.5);
    const qint64 autre = stock::creer_achat(fournisseur, article, magasin, "2026-03-03", 3.0, 4.5);
    const qint64 paiement = stock::creer_paiement_fournisseur(fournisseur, "2026-03-04", 100.0);
    ASSERT_DOUBLE_EQ(stock::stock_article(article, magasin), 15.0);
    auto& base_stock = tavustock::base_donnees::connexion();
    // The create calls return local ids, while marks are keyed by uid, so the uids are read back
    // from the stock database.
    const QString uid_achat = base_stock.valeur("SELECT uid FROM achats WHERE id = ?", {achat}).toString();
    const QString uid_paiement = stock::obtenir_paiement_fournisseur(paiement)->valeur("uid").toString();

    EXPECT_TRUE(sync_suppressions::appliquer("achats", uid_achat, "2026-03-05T10:00:00"));
    EXPECT_EQ(stock::achat_par_uid(uid_achat), std::nullopt);
    EXPECT_EQ(base_stock.valeur("SELECT COUNT(*) FROM achats WHERE id = ?", {autre}).toLongLong(), 1);
    // Erasing the purchase takes its quantity out of stock: 15 - 12 leaves the 3 of the other
    // purchase.
    EXPECT_DOUBLE_EQ(stock::stock_article(article, magasin), 3.0);
    EXPECT_EQ(sync_suppressions::date_suppression("achats", uid_achat), "2026-03-05T10:00:00");

    EXPECT_TRUE(sync_suppressions::appliquer("paiements_fournisseurs", uid_paiement, "2026-03-05T10:00:00"));
    EXPECT_EQ(stock::paiement_fournisseur_par_uid(uid_paiement), std::nullopt);
    EXPECT_EQ(sync_suppressions::date_suppression("paiements_fournisseurs", uid_paiement), "2026-03-05T10:00:00");

    // Uid inconnus : rien d'effacé, la marque gardée dans la base de stock seule.
    EXPECT_FALSE(sync_suppressions::appliquer("achats", "a-inconnu", "2026-03-06T10:00:00"));
    EXPECT_FALSE(sync_suppressions::appliquer("paiements_fournisseurs", "p-inconnu", "2026-03-06T10:00:00"));
    EXPECT_TRUE(sync_suppressions::bloque("achats", "a-inconnu", "2099-01-01T00:00:00"));
    EXPECT_DOUBLE_EQ(stock::stock_article(article, magasin), 3.0);
    // Zero on the client side although two "achats" marks were applied: they are held by the stock
    // database alone.
    EXPECT_EQ(marques("achats"), 0);
}

}  // namespace
