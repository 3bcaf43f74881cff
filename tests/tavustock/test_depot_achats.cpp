// Lignes d'achat : chaque ligne présente a porté sa quantité une fois au stock
// de son couple ; factures de plusieurs articles tout ou rien.
#include "tavustock/depot.h"
#include "app/depot_journal.h"
#include "app/depot_parametres.h"

#include "fournisseurs_test.h"
#include "support/ecriture_test.h"

#include <gtest/gtest.h>

using namespace tests::stock;
using commun::Enregistrement;

namespace {

// Drives the purchase functions of depot against an SQLite database, then reads the result back
// through stock quantities, raw rows, the journal and the deletion marks. The Achats fixture
// creates one supplier, two articles and two depots, whose ids the tests share, so that a purchase
// can be moved between pairs. Single purchases come first, with their refusals and provoked write
// failures, then invoices of several lines, then the filtered list. A second fixture, PrixAchat,
// keeps supplier, article and depot fixed and checks the price statistics drawn from the same
// purchases.
class Achats : public BaseFournisseurs {
protected:
    void SetUp() override
    {
        // The base fixture goes first: the creations below already write through depot.
        BaseFournisseurs::SetUp();
        f = depot::creer_fournisseur("Atlas");
        a = depot::creer_article({{"nom", "Tissu bleu"}});
        b = depot::creer_article({{"nom", "Ruban"}});
        da = depot::creer_depot("Dépôt A");
        db = depot::creer_depot("Magasin");
    }
    // Looks for the row itself rather than its quantity, so a test can show that a purchase
    // created it. Two rows for the same pair would also give false.
    static bool a_une_ligne_de_stock(qint64 article, qint64 depot_id)
    {
        return conn().valeur("SELECT COUNT(*) FROM stock WHERE article_id = ? AND depot_id = ?", {article, depot_id})
                   .toLongLong() == 1;
    }
    // Keeps the order of the list, so comparing the result checks the sort as well as the
    // selection.
    static QList<qint64> ids(const QList<Enregistrement>& lignes)
    {
        QList<qint64> resultat;
        for (const auto& l : lignes)
            resultat.append(l.valeur("id").toLongLong());
        return resultat;
    }
    // Counts journal entries, not purchases: a purchase that was created and then removed still
    // counts here, which the invoice tests use to tell a removal from a rollback.
    static int creations_d_achat()
    {
        int n = 0;
        for (const auto& j : journal())
            n += j.valeur("entite").toString() == "achat" && j.valeur("action").toString() == "Création";
        return n;
    }
    qint64 f = 0, a = 0, b = 0, da = 0, db = 0;
};

// The pair starts without a stock row, so the purchase has to create the row as well as fill it.
TEST_F(Achats, CreationPorteLaQuantiteAuStock)
{
    ASSERT_FALSE(a_une_ligne_de_stock(a, da));
    const qint64 id = depot::creer_achat(f, a, da, "2026-03-01", 10, 30, "FA-1", "note");
    EXPECT_TRUE(a_une_ligne_de_stock(a, da));
    EXPECT_EQ(depot::stock_article(a, da), 10.0);
    // A purchase changes stock directly and leaves no row in mouvements; code that adds up
    // movements will not find it there.
    EXPECT_EQ(conn().valeur("SELECT COUNT(*) FROM mouvements").toLongLong(), 0);

    const auto l = ligne("achats", id);
    EXPECT_EQ(l.valeur("fournisseur_id").toLongLong(), f);
    EXPECT_EQ(l.valeur("date_achat").toString(), "2026-03-01");
    EXPECT_EQ(l.valeur("prix_unitaire").toDouble(), 30.0);
    EXPECT_EQ(l.valeur("reference").toString(), "FA-1");
    EXPECT_EQ(l.valeur("notes").toString(), "note");
    // 36 characters is the length of a UUID written with its hyphens.
    EXPECT_EQ(l.valeur("uid").toString().size(), 36);
    EXPECT_TRUE(est_horodatage(l.valeur("cree_le").toString()));
    // Both timestamps must be equal at creation, not merely close.
    EXPECT_EQ(l.valeur("modifie_le"), l.valeur("cree_le"));
    EXPECT_EQ(l.valeur("entreprise_id").toString(), depot::entreprise_id());
    EXPECT_EQ(depot::achat_par_uid(l.valeur("uid").toString())->valeur("id").toLongLong(), id);
    // An unknown uid gives an empty result, not an error.
    EXPECT_FALSE(depot::achat_par_uid("inconnu"));

    const auto j = dernier_journal();
    EXPECT_EQ(j.valeur("action").toString(), "Création");
    EXPECT_EQ(j.valeur("entite").toString(), "achat");
    EXPECT_EQ(j.valeur("entite_id").toLongLong(), id);
    EXPECT_EQ(j.valeur("detail").toString(), QString::fromUtf8("Achat 10 à 30"));

    // Nombres du journal en forme générale courte ; prix nul ou négatif admis.
    struct Cas {
        double quantite;
        double prix;
        const char* detail;
    };
    // Six significant digits are kept: 1234567 becomes 1.23457e+06, while 12.5 and 0.25 stay as
    // they are. The price of -1 passes here, whereas creer_achats refuses negative prices.
    const Cas cas[] = {{12.5, 30, "Achat 12.5 à 30"}, {1234567, 0, "Achat 1.23457e+06 à 0"}, {0.25, -1, "Achat 0.25 à -1"}};
    for (const Cas& c : cas) {
        depot::creer_achat(f, b, db, "2026-03-02", c.quantite, c.prix);
        EXPECT_EQ(dernier_journal().valeur("detail").toString(), QString::fromUtf8(c.detail));
    }
}

// A modification takes the old quantity back from the old pair, then adds the new quantity to the
// new pair, even when both pairs are the same.
TEST_F(Achats, ModificationReprendPuisPorte)
{
    depot::creer_mouvement(a, da, "Entrée", 20);
    const qint64 id = depot::creer_achat(f, a, da, "2026-03-01", 10, 30);
    EXPECT_EQ(depot::stock_article(a, da), 30.0);
    // Creation date and uid are kept aside because the modifications below must leave them
    // unchanged.
    const QString cree = ligne("achats", id).valeur("cree_le").toString();
    const QString uid = ligne("achats", id).valeur("uid").toString();
    // Measured after the creations, so that the final comparison shows that modifications, even
    // with a change of article, add nothing to the journal.
    const int lignes_journal = journal().size();

    depot::modifier_achat(id, f, a, da, "2026-03-01", 4, 30);
    // 30 - 10 + 4 = 24: the 20 from the movement are untouched, only the purchase's share changes.
    EXPECT_EQ(depot::stock_article(a, da), 24.0);

    // Déplacé de A vers B en 7 : A perd 4, B gagne 7 ; tout est réécrit.
    const qint64 f2 = depot::creer_fournisseur("Bora");
    depot::modifier_achat(id, f2, a, db, "2026-03-05", 7, 0, "FA-2", "corrigé");
    EXPECT_EQ(depot::stock_article(a, da), 20.0);
    EXPECT_EQ(depot::stock_article(a, db), 7.0);
    const auto l = ligne("achats", id);
    EXPECT_EQ(l.valeur("fournisseur_id").toLongLong(), f2);
    EXPECT_EQ(l.valeur("depot_id").toLongLong(), db);
    EXPECT_EQ(l.valeur("date_achat").toString(), "2026-03-05");
    EXPECT_EQ(l.valeur("quantite").toDouble(), 7.0);
    EXPECT_EQ(l.valeur("prix_unitaire").toDouble(), 0.0);
    EXPECT_EQ(l.valeur("reference").toString(), "FA-2");
    EXPECT_EQ(l.valeur("notes").toString(), QString::fromUtf8("corrigé"));
    EXPECT_EQ(l.valeur("cree_le").toString(), cree);
    EXPECT_EQ(l.valeur("uid").toString(), uid);
    // Only the form is checked, not that the time differs from cree_le.
    EXPECT_TRUE(est_horodatage(l.valeur("modifie_le").toString()));

    // Changer l'article aussi : l'ancien article rend, le nouveau reçoit.
    depot::modifier_achat(id, f2, b, db, "2026-03-05", 3, -2);
    // The purchase was the only source of stock for this pair: 7 - 7 = 0, and the other article
    // receives 3.
    EXPECT_EQ(depot::stock_article(a, db), 0.0);
    EXPECT_EQ(depot::stock_article(b, db), 3.0);
    EXPECT_EQ(journal().size(), lignes_journal);
}

// Deletion takes the whole quantity back even if part of it has already gone out, and leaves a
// mark carrying the uid of the deleted row.
TEST_F(Achats, SuppressionRendLeStockEtMarque)
{
    const qint64 id = depot::creer_achat(f, a, da, "2026-03-01", 10, 30);
    depot::creer_mouvement(a, da, "Sortie", 8);
    const QString uid = ligne("achats", id).valeur("uid").toString();
    const int lignes_journal = journal().size();

    depot::supprimer_achat(id);
    // 10 - 8 = 2 before the deletion, then 2 - 10 = -8: a negative stock does not block it.
    EXPECT_EQ(depot::stock_article(a, da), -8.0);
    EXPECT_TRUE(ligne("achats", id).vide());
    EXPECT_EQ(marques("achats"), QStringList{uid});
    EXPECT_TRUE(est_horodatage(*depot::suppression_connue("achats", uid)));
    // The mark is the only record of the deletion; the journal gets no entry.
    EXPECT_EQ(journal().size(), lignes_journal);

    // Sans uid, pas de marque.
    const qint64 sans_uid = depot::creer_achat(f, b, da, "2026-03-01", 2, 1);
    // The uid is emptied by direct SQL, since creer_achat gives one to its rows, and the change is
    // committed before the deletion runs.
    tests::ecrire(conn(), "UPDATE achats SET uid = '' WHERE id = ?", {sans_uid});
    conn().valider();
    depot::supprimer_achat(sans_uid);
    EXPECT_EQ(depot::stock_article(b, da), 0.0);
    // The list still holds the first uid alone, although a second purchase has gone.
    EXPECT_EQ(marques("achats"), QStringList{uid});
}

// Two kinds of refusal: those depot raises with a message of its own, and those left to the
// database, which come out as ErreurSqlite.
TEST_F(Achats, RefusSansTrace)
{
    const qint64 id = depot::creer_achat(f, a, da, "2026-03-01", 10, 30);
    const QString quantite = QString::fromUtf8("La quantité doit être positive.");
    // Each entry gives a label, the call and the expected message. Id 999 with quantity 0 fixes
    // the order of the checks: the quantity is judged before the purchase is looked up.
    refus_sans_trace({
        {"création 0", [&] { depot::creer_achat(f, a, da, "2026-03-01", 0, 30); }, quantite},
        {"création négative", [&] { depot::creer_achat(f, a, da, "2026-03-01", -1, 30); }, quantite},
        {"modification 0", [&] { depot::modifier_achat(id, f, a, da, "2026-03-01", 0, 30); }, quantite},
        {"quantité avant existence", [&] { depot::modifier_achat(999, f, a, da, "2026-03-01", 0, 30); }, quantite},
        {"modification inconnue", [&] { depot::modifier_achat(999, f, a, da, "2026-03-01", 1, 30); },
         "Achat introuvable."},
        {"suppression inconnue", [] { depot::supprimer_achat(999); }, "Achat introuvable."},
    });

    // Un fournisseur, un article ou un dépôt inconnu : refus de la base, rien d'écrit.
    const QStringList avant = tout();
    EXPECT_THROW(depot::creer_achat(999, a, da, "2026-03-01", 1, 1), commun::sqlite::ErreurSqlite);
    EXPECT_THROW(depot::creer_achat(f, 999, da, "2026-03-01", 1, 1), commun::sqlite::ErreurSqlite);
    EXPECT_THROW(depot::modifier_achat(id, f, a, 999, "2026-03-01", 1, 1), commun::sqlite::ErreurSqlite);
    // A refused write must also close its transaction, otherwise the next commit could carry its
    // remains.
    EXPECT_FALSE(conn().en_transaction());
    EXPECT_EQ(tout(), avant);
}

// Makes one write fail at a time, at different steps of creation, modification and deletion, to
// show that the writes of one operation succeed or disappear together.
TEST_F(Achats, PanneDansChaqueEcritureNeLaisseRien)
{
    // This purchase leaves a stock row for (a, da), so a further purchase there reaches an UPDATE
    // of stock. The pair (a, db) has no row yet, so moving the purchase there needs an INSERT. The
    // events below depend on this.
    const qint64 id = depot::creer_achat(f, a, da, "2026-03-01", 10, 30);
    pannes_sans_trace({
        {"création : journal", "BEFORE INSERT ON journal",
         [&] { depot::creer_achat(f, a, da, "2026-03-02", 5, 1); }},
        {"création : stock", "BEFORE UPDATE ON stock", [&] { depot::creer_achat(f, a, da, "2026-03-02", 5, 1); }},
        {"modification : stock", "BEFORE INSERT ON stock",
         [&] { depot::modifier_achat(id, f, a, db, "2026-03-02", 5, 1); }},
        {"suppression : marque", "BEFORE INSERT ON suppressions_sync", [&] { depot::supprimer_achat(id); }},
        {"suppression : ligne", "BEFORE DELETE ON achats", [&] { depot::supprimer_achat(id); }},
    });
}

// The supplier is checked before the lines: supplier 0 with an empty list gives the supplier
// message, not the one about missing articles. An id of 0 counts as not chosen.
TEST_F(Achats, FactureGardeLesLignesUtilesEtControleAvantDEcrire)
{
    const qint64 c = depot::creer_article({{"nom", "Coton"}});
    refus_sans_trace({
        {"quatre lignes du cas type",
         [&] {
             depot::creer_achats(f, "2026-03-01",
                                 {{},
                                  {{"article_id", a}, {"quantite", 5}, {"depot_id", da}},
                                  {{"article_id", b}, {"quantite", 0}, {"depot_id", da}},
                                  {{"article_id", c}, {"quantite", 2}}});
         },
         QString::fromUtf8("Ligne 2 : choisissez le dépôt.")},
        {"prix négatif",
         [&] {
             // The text "-0,5" is read as -0.5. The second line lacks its depot, but the first
             // line's price is reported, so one line is checked completely before the next.
             depot::creer_achats(f, "2026-03-01",
                                 {{{"article_id", a}, {"quantite", 1}, {"depot_id", da}, {"prix_unitaire", "-0,5"}},
                                  {{"article_id", b}, {"quantite", 1}}});
         },
         QString::fromUtf8("Ligne 1 : le prix ne peut pas être négatif.")},
        {"dépôt avant prix sur une même ligne",
         [&] {
             depot::creer_achats(f, "2026-03-01",
                                 {{{"article_id", a}, {"quantite", 1}, {"depot_id", 0}, {"prix_unitaire", -1}}});
         },
         QString::fromUtf8("Ligne 1 : choisissez le dépôt.")},
        {"fournisseur 0", [&] { depot::creer_achats(0, "2026-03-01", {}); }, "Choisissez le fournisseur."},
        {"fournisseur absent",
         [&] { depot::creer_achats(std::nullopt, "2026-03-01", {{{"article_id", a}, {"quantite", 1}}}); },
         "Choisissez le fournisseur."},
        {"aucune ligne utile",
         [&] {
             // Four ways for a line to be dropped without its own message: article 0, negative
             // quantity, unreadable quantity, no article. With none left, the invoice is refused
             // as a whole.
             depot::creer_achats(f, "2026-03-01",
                                 {{{"article_id", 0}, {"quantite", 3}, {"depot_id", da}},
                                  {{"article_id", a}, {"quantite", "-2"}, {"depot_id", da}},
                                  {{"article_id", a}, {"quantite", "trois"}, {"depot_id", da}},
                                  {{"quantite", 3}, {"depot_id", da}}});
         },
         QString::fromUtf8("Ajoutez au moins un article avec une quantité.")},
    });
}

// Lines may carry numbers or text. Surrounding spaces and the decimal comma are accepted, and ids
// written as text work like numeric ones.
TEST_F(Achats, FactureLitLesNombresALaFrancaise)
{
    const auto nouveaux = depot::creer_achats(
        f, "2026-03-01",
        {{{"article_id", a}, {"quantite", " 12,5 "}, {"depot_id", da}, {"prix_unitaire", "3,2"}},
         {{"article_id", 0}, {"quantite", 4}},
         {{"article_id", b}, {"quantite", 2}, {"depot_id", db}, {"prix_unitaire", "gratuit"}},
         {{"article_id", QString::number(a)}, {"quantite", 1.5}, {"depot_id", QString::number(db)}}},
        "BL-7", "livraison");
    // Four lines given, three created: the line with article 0 is skipped without stopping the
    // invoice.
    ASSERT_EQ(nouveaux.size(), 3);
    EXPECT_EQ(depot::stock_article(a, da), 12.5);
    EXPECT_EQ(depot::stock_article(b, db), 2.0);
    EXPECT_EQ(depot::stock_article(a, db), 1.5);
    EXPECT_EQ(ligne("achats", nouveaux[0]).valeur("prix_unitaire").toDouble(), 3.2);
    // Returned ids follow the kept lines, so index 1 is the ribbon, third in the input. Its price
    // "gratuit" is unreadable and counts as 0.
    EXPECT_EQ(ligne("achats", nouveaux[1]).valeur("prix_unitaire").toDouble(), 0.0);
    for (const qint64 id : nouveaux) {
        const auto l = ligne("achats", id);
        EXPECT_EQ(l.valeur("fournisseur_id").toLongLong(), f);
        EXPECT_EQ(l.valeur("date_achat").toString(), "2026-03-01");
        EXPECT_EQ(l.valeur("reference").toString(), "BL-7");
        EXPECT_EQ(l.valeur("notes").toString(), "livraison");
    }
    // The journal gets one entry per purchase created, not one per invoice.
    EXPECT_EQ(creations_d_achat(), 3);
}

// The unknown article passes the checks made before writing and fails only at the insertion, when
// two lines are already stored. Those two are then deleted as purchases, not rolled back, which
// the journal and the marks show.
TEST_F(Achats, FactureDontUneLigneEchoueEstRetiree)
{
    depot::creer_mouvement(a, da, "Entrée", 3);
    EXPECT_THROW(depot::creer_achats(f, "2026-03-01",
                                     {{{"article_id", a}, {"quantite", 5}, {"depot_id", da}},
                                      {{"article_id", b}, {"quantite", 2}, {"depot_id", db}},
                                      {{"article_id", 999}, {"quantite", 1}, {"depot_id", da}}}),
                 commun::sqlite::ErreurSqlite);
    EXPECT_FALSE(conn().en_transaction());
    EXPECT_EQ(conn().valeur("SELECT COUNT(*) FROM achats").toLongLong(), 0);
    // 3 + 5 - 5 = 3: the stock that was there before the invoice is kept.
    EXPECT_EQ(depot::stock_article(a, da), 3.0);
    EXPECT_EQ(depot::stock_article(b, db), 0.0);
    // The creation entries of both removed lines stay in the journal, and both uids get a deletion
    // mark.
    EXPECT_EQ(creations_d_achat(), 2);
    EXPECT_EQ(marques("achats").size(), 2);
}

// Covers the failure of the clean-up itself: the third line fails, and then the removal of the
// lines already stored fails too.
TEST_F(Achats, FactureSArreteAuPremierRetraitQuiEchoue)
{
    // The trigger blocks deletions only, so the two insertions still go through. Being TEMP, it
    // belongs to this connection and disappears with it.
    conn().executer_script("CREATE TEMP TRIGGER retrait BEFORE DELETE ON achats "
                           "BEGIN SELECT RAISE(ABORT, 'retrait impossible'); END;");
    try {
        depot::creer_achats(f, "2026-03-01",
                            {{{"article_id", a}, {"quantite", 5}, {"depot_id", da}},
                             {{"article_id", b}, {"quantite", 2}, {"depot_id", db}},
                             {{"article_id", 999}, {"quantite", 1}, {"depot_id", da}}});
        ADD_FAILURE() << "aucune erreur";
    } catch (const commun::sqlite::ErreurSqlite& e) {
        // The caller receives the error of the removal, not that of the unknown article which set
        // it off.
        EXPECT_TRUE(e.message().contains("retrait impossible")) << e.message().toStdString();
    }
    EXPECT_FALSE(conn().en_transaction());
    // Le premier retrait a échoué : rien n'a été retiré.
    EXPECT_EQ(conn().valeur("SELECT COUNT(*) FROM achats").toLongLong(), 2);
    EXPECT_EQ(depot::stock_article(a, da), 5.0);
    // A failed removal leaves no mark: the row, its 5 in stock and the absence of a mark still
    // agree.
    EXPECT_TRUE(marques("achats").isEmpty());
}

// Newest date first, and the highest id first within a date: h3 comes before h1, both dated
// 2026-03-01. h4 is created last but has the oldest date, so sorting by id alone would fail.
TEST_F(Achats, ListeParDateFiltresEtMontant)
{
    const qint64 f2 = depot::creer_fournisseur("Bora");
    const qint64 h1 = depot::creer_achat(f, a, da, "2026-03-01", 3, 0.1);
    const qint64 h2 = depot::creer_achat(f2, b, db, "2026-03-02", 1, 5);
    const qint64 h3 = depot::creer_achat(f, b, da, "2026-03-01", 2, 4);
    const qint64 h4 = depot::creer_achat(f2, a, db, "2026-02-28", 1, 1);
    // Un article archivé reste listé.
    depot::archiver_article(a);

    struct Cas {
        const char* quoi;
        QString debut, fin;
        std::optional<qint64> fournisseur, article;
        QList<qint64> attendu;
    };
    // An empty date means no bound on that side, and an id of 0 filters nothing, just like
    // nullopt. Filters that are set apply together.
    const Cas cas[] = {
        {"tout", "", "", std::nullopt, std::nullopt, {h2, h3, h1, h4}},
        {"un jour, bornes incluses", "2026-03-01", "2026-03-01", std::nullopt, std::nullopt, {h3, h1}},
        {"depuis", "2026-03-01", "", std::nullopt, std::nullopt, {h2, h3, h1}},
        {"jusqu'à", "", "2026-03-01", std::nullopt, std::nullopt, {h3, h1, h4}},
        {"ids nuls", "", "", 0, 0, {h2, h3, h1, h4}},
        {"fournisseur", "", "", f, std::nullopt, {h3, h1}},
        {"fournisseur et article", "", "", f2, a, {h4}},
        {"article", "", "", 0, b, {h2, h3}},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.quoi);
        EXPECT_EQ(ids(depot::lister_achats(c.debut, c.fin, c.fournisseur, c.article)), c.attendu);
    }

    // These filters leave h1 alone. QList::value gives a default record if the list is empty, so
    // the checks below fail instead of reading out of range.
    const auto l = depot::lister_achats("2026-03-01", "2026-03-01", f, a).value(0);
    EXPECT_EQ(l.valeur("fournisseur_nom").toString(), "Atlas");
    EXPECT_EQ(l.valeur("article_nom").toString(), "Tissu bleu");
    EXPECT_EQ(l.valeur("depot_nom").toString(), QString::fromUtf8("Dépôt A"));
    EXPECT_EQ(l.valeur("montant").toDouble(), 3 * 0.1);  // non arrondi
    // In doubles 3 × 0.1 is 0.30000000000000004, so any rounding of the amount would show here.
    EXPECT_NE(l.valeur("montant").toDouble(), 0.3);
    EXPECT_EQ(l.valeur("uid"), ligne("achats", h1).valeur("uid"));
}

}  // namespace

namespace {

// Date, quantity and price are the only things that vary between purchases here, so differences in
// the statistics come from them.
class PrixAchat : public BaseFournisseurs {
protected:
    void SetUp() override
    {
        BaseFournisseurs::SetUp();
        f = depot::creer_fournisseur("Atlas");
        a = depot::creer_article({{"nom", "Tissu"}});
        d = depot::creer_depot("A");
    }
    qint64 achat(const QString& date, double quantite, double prix)
    {
        // The reference is built from the date, so a row can be recognised after sorting.
        return depot::creer_achat(f, a, d, date, quantite, prix, "R-" + date);
    }
    // Ligne écrite telle quelle : quantités négatives ou nulles que creer_achat refuse.
    void achat_brut(const QString& date, double quantite, double prix)
    {
        // Goes round depot, so it adds no stock and no journal entry; only the purchase row
        // counts. The 'x' timestamps are fillers that these tests do not read.
        tests::ecrire(conn(), "INSERT INTO achats (fournisseur_id, article_id, depot_id, date_achat, quantite, "
                      "prix_unitaire, cree_le, modifie_le) VALUES (?, ?, ?, ?, ?, ?, 'x', 'x')",
                      {f, a, d, date, quantite, prix});
    }
    qint64 f = 0, a = 0, d = 0;
};

// Purchases without a price stay in the list and in the total quantity but are left out of the
// averages, the extremes and the first and last price.
TEST_F(PrixAchat, MoyennesEtBornesDesLignesAPrix)
{
    // Entered out of date order on purpose: the result must come back sorted by date, oldest
    // first.
    achat("2026-03-05", 20, 7);
    achat("2026-03-01", 10, 5);
    achat("2026-03-09", 5, 0);
    const auto p = depot::prix_achat_article(a, "2026-03-01", "2026-03-09");
    ASSERT_EQ(p.achats.size(), 3);
    EXPECT_EQ(p.achats[0].cles(), QStringList({"date_achat", "quantite", "prix_unitaire", "fournisseur_nom", "reference"}));
    EXPECT_EQ(p.achats[0].valeur("date_achat").toString(), "2026-03-01");
    EXPECT_EQ(p.achats[0].valeur("fournisseur_nom").toString(), "Atlas");
    EXPECT_EQ(p.achats[0].valeur("reference").toString(), "R-2026-03-01");
    EXPECT_EQ(p.achats[2].valeur("prix_unitaire").toDouble(), 0.0);
    EXPECT_EQ(p.quantite_achetee, 35.0);
    // (20×7 + 10×5) / 30 = 190 / 30, rounded to four decimals. Dividing by the 35 bought would
    // wrongly count the 5 units without a price.
    EXPECT_EQ(p.moyenne_ponderee, 6.3333);
    EXPECT_EQ(p.moyenne_simple, 6.0);
    EXPECT_EQ(p.premier, 5.0);
    // The latest purchase is that of 2026-03-09, but its price is 0, so the last price is that of
    // 2026-03-05.
    EXPECT_EQ(p.dernier, 7.0);
    EXPECT_EQ(p.minimum, 5.0);
    EXPECT_EQ(p.maximum, 7.0);

    // Bornes incluses ; hors période rien.
    EXPECT_EQ(depot::prix_achat_article(a, "2026-03-02", "2026-03-05").achats.size(), 1);
    // A single date is the lower bound; the upper one stays open.
    EXPECT_EQ(depot::prix_achat_article(a, "2026-03-10").achats.size(), 0);
    EXPECT_EQ(depot::prix_achat_article(a).achats.size(), 3);
}

TEST_F(PrixAchat, LignesSansPrixOuQuantitesNulles)
{
    const auto vide = depot::prix_achat_article(999);
    EXPECT_TRUE(vide.achats.isEmpty());
    EXPECT_EQ(vide.quantite_achetee, 0.0);
    // The statistics are optional values tested for presence, so a result of 0.0 would fail here
    // too.
    EXPECT_FALSE(vide.moyenne_ponderee || vide.moyenne_simple || vide.premier || vide.dernier || vide.minimum ||
                 vide.maximum);

    achat("2026-01-01", 4, 0);
    // A negative price is treated like a price of 0: its 6 units join the 4 others in the total of
    // 10, but no statistic uses it.
    achat_brut("2026-01-02", 6, -3);
    auto p = depot::prix_achat_article(a);
    EXPECT_EQ(p.achats.size(), 2);
    EXPECT_EQ(p.quantite_achetee, 10.0);
    EXPECT_FALSE(p.moyenne_ponderee || p.moyenne_simple || p.premier || p.dernier || p.minimum || p.maximum);

    // Quantités à prix qui s'annulent : pas de CMUP, le reste donné ; même
    // date : ordre de saisie.
    achat_brut("2026-02-01", 5, 8);
    achat_brut("2026-02-01", -5, 4);
    p = depot::prix_achat_article(a, "2026-02-01", "2026-02-01");
    // The weighted sum is 5×8 - 5×4 = 20 over a total quantity of 0, so there is nothing to divide
    // by. The simple average ignores quantities and gives (8 + 4) / 2 = 6.
    EXPECT_FALSE(p.moyenne_ponderee.has_value());
    EXPECT_EQ(p.moyenne_simple, 6.0);
    EXPECT_EQ(p.premier, 8.0);
    EXPECT_EQ(p.dernier, 4.0);
    EXPECT_EQ(p.minimum, 4.0);
    EXPECT_EQ(p.maximum, 8.0);
}

}  // namespace
