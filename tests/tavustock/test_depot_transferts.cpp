// Transferts entre dépôts : les deux moitiés et leur code, les refus dans
// leur ordre, la suppression d'ensemble et la liste par code.
#include "tavustock/depot.h"
#include "app/depot_journal.h"

#include "app/dates.h"
#include "depot_test.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace tests::stock;
using commun::Enregistrement;

namespace {

// Checks that a transfer between two depots is kept as two movement rows tied by one code, and
// that the depot functions can recognise, list and delete that pair. Each test starts from the
// stock laid down in SetUp, so the expected figures are traced from there. The halves are read
// back mainly by direct SQL, then handed to the recognition functions. Refusals are checked for
// their message and order, and deletion for its effect on stock and journal.
class Transferts : public BaseDepot {
protected:
    void SetUp() override
    {
        BaseDepot::SetUp();
        a = depot::creer_article({{"nom", "Tissu bleu"}});
        da = depot::creer_depot("Dépôt A");
        m = depot::creer_depot("Magasin");
        // The only stock at the start: 20 in da and nothing in m, so m can send nothing until
        // something has entered it.
        depot::creer_mouvement(a, da, "Entrée", 20);
    }
    static QList<Enregistrement> moities(const QString& code)
    {
        // Sorting by id puts the outgoing half first, which the tests rely on when they index 0
        // and 1. The filter also catches a transfer whose free note quotes the code in brackets,
        // so it suits only codes quoted nowhere else.
        return conn().enregistrements("SELECT * FROM mouvements WHERE motif = 'Transfert' AND notes LIKE ? "
                                      "ORDER BY id",
                                      {"%(" + code + ")%"});
    }
    qint64 a = 0, da = 0, m = 0;
};

TEST_F(Transferts, DeuxMoitiesUnCodeUnJournal)
{
    // Covers three input forms at once: a decimal comma, an empty date that means today, and a
    // note whose outer blanks must go.
    const QString code = depot::transferer(a, da, m, "12,5", "", " urgent ");
    EXPECT_TRUE(QRegularExpression("^T-[0-9A-F]{6}$").match(code).hasMatch()) << code.toStdString();
    const auto halves = moities(code);
    ASSERT_EQ(halves.size(), 2);
    const Enregistrement& sortie = halves[0];
    const Enregistrement& entree = halves[1];
    EXPECT_EQ(sortie.valeur("type_mouvement").toString(), "Sortie");
    EXPECT_EQ(sortie.valeur("depot_id").toLongLong(), da);
    EXPECT_EQ(sortie.valeur("notes").toString(), "Transfert vers Magasin (" + code + ") — urgent");
    EXPECT_EQ(entree.valeur("type_mouvement").toString(), "Entrée");
    EXPECT_EQ(entree.valeur("depot_id").toLongLong(), m);
    EXPECT_EQ(entree.valeur("notes").toString(), "Transfert depuis Dépôt A (" + code + ") — urgent");
    for (const auto& h : halves) {
        EXPECT_EQ(h.valeur("motif").toString(), "Transfert");
        EXPECT_EQ(h.valeur("quantite").toDouble(), 12.5);
        EXPECT_EQ(h.valeur("date_mouvement").toString(), app::dates::aujourdhui_iso());
        // Both halves share one timestamp, for creation and modification alike, so they must not
        // be stamped separately.
        EXPECT_EQ(h.valeur("cree_le"), sortie.valeur("cree_le"));
        EXPECT_EQ(h.valeur("modifie_le"), sortie.valeur("cree_le"));
        EXPECT_EQ(h.valeur("uid").toString().size(), 36);
        EXPECT_EQ(h.valeur("ref_externe").toString(), "");
        EXPECT_TRUE(depot::est_transfert(h));
        EXPECT_EQ(depot::code_transfert(h), code);
    }
    EXPECT_NE(sortie.valeur("uid"), entree.valeur("uid"));
    // 20 - 12.5 leaves 7.5 in da.
    EXPECT_EQ(depot::stock_article(a, da), 7.5);
    EXPECT_EQ(depot::stock_article(a, m), 12.5);
    const auto j = dernier_journal();
    EXPECT_EQ(j.valeur("action").toString(), "Création");
    EXPECT_EQ(j.valeur("entite").toString(), "transfert");
    // The journal entry points to the article, not to either movement, and one entry covers both
    // halves.
    EXPECT_EQ(j.valeur("entite_id").toLongLong(), a);
    EXPECT_EQ(j.valeur("detail").toString(), code + " : 12.5 Tissu bleu de Dépôt A vers Magasin");

    // Quantité négative déplacée en positif, notes blanches sans suffixe, date donnée.
    const QString autre = depot::transferer(a, m, da, -5, "2025-01-02", "   ");
    // m holds 12.5 by now, so taking 5 out passes the stock check.
    for (const auto& h : moities(autre)) {
        EXPECT_EQ(h.valeur("quantite").toDouble(), 5.0);
        EXPECT_EQ(h.valeur("date_mouvement").toString(), "2025-01-02");
        EXPECT_TRUE(h.valeur("notes").toString().endsWith("(" + autre + ")"));
    }
}

TEST_F(Transferts, ReconnaitreUneMoitie)
{
    // The motif decides: a note worded like a transfer is not enough without it.
    EXPECT_FALSE(depot::est_transfert({{"notes", "Transfert vers X (T-ABCDEF)"}}));
    EXPECT_EQ(depot::code_transfert({{"notes", "Transfert vers X (T-ABCDEF)"}}), "");
    EXPECT_FALSE(depot::est_transfert({{"motif", QVariant()}}));
    EXPECT_EQ(depot::code_transfert({{"motif", "Transfert"}}), "");
    // The first code in capital hexadecimal wins: T-abcdef is skipped for its lower case, and
    // T-FFFFFF comes too late.
    EXPECT_EQ(depot::code_transfert({{"motif", "Transfert"}, {"notes", "vers (T-abcdef) puis (T-0A1B2C) (T-FFFFFF)"}}),
              "T-0A1B2C");
}

TEST_F(Transferts, RefusDansLOrdreSansRienEcrire)
{
    const qint64 vide = depot::creer_depot("Vide");
    depot::creer_mouvement(a, vide, "Entrée", 3);
    // In 3, out 3, in 3: the available stock is the net 3, not the 6 that entered.
    depot::creer_mouvement(a, m, "Entrée", 3);
    depot::creer_mouvement(a, m, "Sortie", 3);
    depot::creer_mouvement(a, m, "Entrée", 3);
    // Some cases hold two faults to fix the order of the checks: quantity first, then distinct
    // depots, then existence. An empty quantity with equal depots reports the quantity; article
    // 999 with equal depots reports the depots.
    verifier_refus({
        {"zéro", [&] { depot::transferer(a, da, m, 0); }, "La quantité à transférer doit être supérieure à zéro."},
        {"vide, dépôts égaux", [&] { depot::transferer(a, da, da, ""); },
         "La quantité à transférer doit être supérieure à zéro."},
        {"abc", [&] { depot::transferer(a, da, m, "abc"); }, "La quantité à transférer doit être supérieure à zéro."},
        {"dépôts égaux", [&] { depot::transferer(999, da, da, 1); }, "Choisissez deux dépôts différents."},
        {"article absent", [&] { depot::transferer(999, da, m, 1); }, "Article ou dépôt introuvable."},
        {"dépôt absent", [&] { depot::transferer(a, da, 999, 1); }, "Article ou dépôt introuvable."},
        {"stock insuffisant", [&] { depot::transferer(a, m, da, 5); },
         "Stock insuffisant à « Magasin » : 3 disponible(s), 5 demandé(s)."},
    });
    depot::transferer(a, m, da, 3);  // tout le stock suffit
    EXPECT_EQ(depot::stock_article(a, m), 0.0);
    // The last argument lets the stock go below zero: 3 - 5 = -2.
    depot::transferer(a, vide, m, 5, "", "", true);
    EXPECT_EQ(depot::stock_article(a, vide), -2.0);
}

TEST_F(Transferts, SupprimerEtLister)
{
    const QString ancien = depot::transferer(a, da, m, 2, "2025-03-01", "premier");
    const QString jour1 = depot::transferer(a, da, m, 3, "2025-03-05");
    // The note quotes the code of jour1 on purpose, to trap a search that would look anywhere in
    // the notes.
    const QString jour2 = depot::transferer(a, m, da, 1, "2025-03-05", "retour de (" + jour1 + ")");
    EXPECT_EQ(depot::mouvements_du_transfert(jour1).size(), 2);  // la note de jour2 ne l'y joint pas
    // An empty code must match nothing, rather than every transfer.
    EXPECT_TRUE(depot::mouvements_du_transfert("").isEmpty());

    // Both bounds are inclusive, and within one day the latest transfer comes first.
    const auto liste = depot::lister_transferts("2025-03-05", "2025-03-05");
    ASSERT_EQ(liste.size(), 2);
    // Comparing the whole record also fixes its keys. The notes come back as typed, without the
    // generated text and code that precede them in the movement.
    EXPECT_EQ(liste[0], (Enregistrement{{"code", jour2},
                                        {"date", "2025-03-05"},
                                        {"article", "Tissu bleu"},
                                        {"article_id", a},
                                        {"depuis", "Magasin"},
                                        {"vers", "Dépôt A"},
                                        {"quantite", 1.0},
                                        {"notes", "retour de (" + jour1 + ")"}}));
    EXPECT_EQ(liste[1].valeur("code").toString(), jour1);
    EXPECT_EQ(liste[1].valeur("notes").toString(), "");
    EXPECT_EQ(depot::lister_transferts().size(), 3);
    // An empty bound leaves that side of the period open.
    EXPECT_EQ(depot::lister_transferts("", "2025-03-01").value(0).valeur("code").toString(), ancien);

    // La sortie supprimée seule : listé sans « depuis ».
    const qint64 sortie = moities(ancien)[0].valeur("id").toLongLong();
    depot::supprimer_mouvement(sortie);
    const auto reste = depot::lister_transferts("2025-03-01", "2025-03-01");
    ASSERT_EQ(reste.size(), 1);
    EXPECT_EQ(reste[0].valeur("depuis").toString(), "");
    EXPECT_EQ(reste[0].valeur("vers").toString(), "Magasin");

    // Taken just before the deletion, so the checks below measure its effect alone.
    const double stock_da = depot::stock_article(a, da), stock_m = depot::stock_article(a, m);
    const auto lignes = depot::lister_journal().size();
    EXPECT_EQ(depot::supprimer_transfert(jour1), 2);
    // Deleting undoes both halves: the 3 go back to da and leave m.
    EXPECT_EQ(depot::stock_article(a, da), stock_da + 3);
    EXPECT_EQ(depot::stock_article(a, m), stock_m - 3);
    const auto journal = depot::lister_journal();
    // Deletion logs one entry per half, whereas the creation was logged once.
    ASSERT_EQ(journal.size(), lignes + 2);
    EXPECT_EQ(journal[0].valeur("action").toString(), "Suppression");
    EXPECT_EQ(journal[1].valeur("action").toString(), "Suppression");
    // Deleting an already deleted transfer is not an error; it just finds 0 rows.
    EXPECT_EQ(depot::supprimer_transfert(jour1), 0);
    // jour2 must survive although its note quotes the deleted code.
    EXPECT_EQ(depot::mouvements_du_transfert(jour2).size(), 2);
}

}  // namespace
