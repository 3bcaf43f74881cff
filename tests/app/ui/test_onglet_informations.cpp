// Page « Informations » : cadre, briques communes, onglets clients, articles et tendances.
#include "app/ui/onglet_informations.h"

#include "app/dates_interne.h"
#include "app/depot_clients.h"
#include "app/depot_operations.h"
#include "app/depot_test.h"
#include "app/informations.h"
#include "app/ui/colonnes.h"
#include "app/ui/theme.h"
#include "app/ui/widgets.h"
#include "diagnostic.h"
#include "tavustock/base_donnees.h"
#include "tavustock/config.h"
#include "tavustock/depot.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>

namespace depot = app::depot;
namespace oi = app::ui::onglet_informations;
namespace w = app::ui::widgets;
using oi::OngletInformations;

namespace {

// Expression SQLite qui lève « integer overflow » quand elle est évaluée
const QString ECHEC = QStringLiteral("abs(-9223372036854775807 - 1)");

// Fixture shared by the tests below. They write rows through the depot functions, build an
// OngletInformations, which reads the databases in its constructor, then check its widgets. Rows
// written after that stay unseen until rafraichir() or a change of year. The client database is
// ready from SetUp, the stock one is absent until a test calls stock_present(), and today is
// pinned to 15 June 2025, on which the expected day counts depend.
class PageInformations : public tests::BaseClientPrete {
protected:
    void SetUp() override
    {
        // The stock connection is closed before its folder is deleted, so that no open handle
        // remains on removed files. Deleting the folder puts the test back in the state of a
        // machine without stock.
        tavustock::base_donnees::fermer();
        QDir(donnees_stock()).removeRecursively();
        BaseClientPrete::SetUp();
        // With this date, a delivery of 20/02/2025 is 115 days old (8 + 31 + 30 + 31 + 15)
        // whatever day the tests run.
        app::dates::_fixer_aujourdhui(QDate(2025, 6, 15));
    }
    void TearDown() override
    {
        // The pinned date is process-wide state, so it is released here rather than left to the
        // next test.
        app::dates::_fixer_aujourdhui(std::nullopt);
        tavustock::base_donnees::fermer();
        BaseClientPrete::TearDown();
    }

    static qint64 client(const QString &nom) { return depot::creer_client({{"nom", nom}}); }
    // Without an article or a length, the delivery still counts as revenue for its client. Tests
    // on articles pass both.
    static void livraison(qint64 id, const QString &date, double montant, const QString &article = {},
                          const QVariant &metrage = {})
    {
        depot::creer_operation(id, {{"date_operation", date},
                                    {"type_operation", "Livraison"},
                                    {"article", article},
                                    {"metrage", metrage},
                                    {"montant_livraison", montant}});
    }
    // Records a cheque still pending, with a fixed operation date of 1 May 2025, so the due date
    // alone decides whether it is late. Calling it again with the same number and the type
    // "Impayé" records that cheque as bounced.
    static void titre(qint64 id, const QString &numero, double montant, const QString &echeance,
                      const QString &type = QStringLiteral("Paiement"))
    {
        depot::creer_operation(id, {{"date_operation", "2025-05-01"},
                                    {"type_operation", type},
                                    {"mode_paiement", "Chèque à vue"},
                                    {"numero_cheque", numero},
                                    {"montant_paye", montant},
                                    {"date_echeance", echeance},
                                    {"statut_paiement", "En attente"}});
    }
    // The item is dereferenced without a test: the row must exist and its cell must have been
    // filled, hence the row counts asserted before many of the calls.
    static QString cellule(const QTableWidget *t, int r, int c) { return t->item(r, c)->text(); }
    // Reads the column from top to bottom in the order displayed, so a test sorts the table first
    // when it expects a given order. Trimming removes any padding around the text from the
    // comparison.
    static QStringList colonne(const QTableWidget *t, int c)
    {
        QStringList l;
        for (int r = 0; r < t->rowCount(); ++r)
            l << cellule(t, r, c).trimmed();
        return l;
    }
    // To be called before the page is built when the test expects stock data from the first load.
    static void stock_present() { tavustock::base_donnees::initialiser(); }
    // La table vue par ce fil : `colonne` lève une erreur sur les lignes où `condition`
    // tient, seulement quand une requête la lit
    static void pieger(const QString &table, const QString &colonne, const QString &condition)
    {
        // SQLite looks up an unqualified name in the temporary schema before main, so a view of
        // the same name hides the table from queries on this connection. It must expose the same
        // columns under the same names, hence the list read from the table. Rows have to be
        // written beforehand, since a view without triggers refuses INSERT, UPDATE and DELETE.
        QStringList colonnes;
        for (const auto &l : conn().lignes("PRAGMA table_info(" + table + ")")) {
            const QString nom = l.valeur("name").toString();
            // The three values go through a single arg() call, which substitutes them in one pass:
            // a % inside the condition, as in LIKE '2022%', is not taken for a marker.
            colonnes << (nom == colonne ? QStringLiteral("CASE WHEN %1 THEN %2 ELSE %3 END AS %3")
                                              .arg(condition, ECHEC, nom)
                                        : nom);
        }
        // The main. prefix is required: without it the view would refer to itself instead of the
        // real table.
        conn().executer("CREATE TEMP VIEW " + table + " AS SELECT " + colonnes.join(", ") + " FROM main." + table);
    }
};

TEST_F(PageInformations, CadreEtActualiser)
{
    OngletInformations p;
    // No object name is given, so this relies on the title being the first label found in the
    // page.
    const QLabel *titre = p.findChild<QLabel *>();
    ASSERT_NE(titre, nullptr);
    EXPECT_EQ(titre->text(), "Informations");
    EXPECT_EQ(titre->styleSheet(), "font-size: 15pt; font-weight: 700;");
    ASSERT_EQ(p.sous_onglets->count(), 3);
    EXPECT_EQ(p.sous_onglets->tabText(0), "Clients");
    EXPECT_EQ(p.sous_onglets->tabText(1), "Articles et stock");
    EXPECT_EQ(p.sous_onglets->tabText(2), "Tendances");
    EXPECT_EQ(p.sous_onglets->currentIndex(), 0);
    EXPECT_EQ(p.tab_concentration->rowCount(), 0);

    // Une livraison écrite ensuite n'apparaît qu'après « Actualiser »
    livraison(client("Alpha"), "2025-06-01", 500.0, "Toile", 2.0);
    // Still zero: the page does not watch the database.
    EXPECT_EQ(p.tab_concentration->rowCount(), 0);
    QPushButton *actualiser = nullptr;
    for (QPushButton *b : p.findChildren<QPushButton *>())
        if (b->text() == "Actualiser")
            actualiser = b;
    ASSERT_NE(actualiser, nullptr);
    actualiser->click();
    EXPECT_EQ(p.tab_concentration->rowCount(), 1);
    // The articles table is filled by the same click although its tab is not the current one.
    EXPECT_EQ(p.tab_qui_marchent->rowCount(), 1);
}

TEST_F(PageInformations, BriquesCommunes)
{
    // A missing value and an empty text give an empty cell, while a real zero stays visible as
    // "0,00".
    EXPECT_EQ(oi::_nb(QVariant()), "");
    EXPECT_EQ(oi::_nb(""), "");
    EXPECT_EQ(oi::_nb(0), "0,00");
    EXPECT_EQ(oi::_nb(12345.6), "12 345,60");
    EXPECT_EQ(oi::_nb(-1500), "-1 500,00");

    // No table takes these items over, so the test owns them and must free them.
    std::unique_ptr<w::ItemTri> vide(oi::_texte(QVariant()));
    EXPECT_EQ(vide->text(), "");
    std::unique_ptr<w::ItemTri> zero(oi::_texte(qint64(0)));
    EXPECT_EQ(zero->text(), "0");
    std::unique_ptr<w::ItemTri> mars(oi::_texte("Mars", w::CleTri(qint64(3))));
    std::unique_ptr<w::ItemTri> fevrier(oi::_texte("Février", w::CleTri(qint64(2))));
    EXPECT_TRUE(*fevrier < *mars);
    EXPECT_FALSE(*mars < *fevrier);

    QWidget ecran;
    QTableWidget *t = oi::_tableau({"A", "B", "C", "D"}, 0);
    // From here ecran owns the table and destroys it at the end of the test.
    t->setParent(&ecran);
    EXPECT_EQ(t->rowCount(), 0);
    EXPECT_EQ(t->columnCount(), 4);
    EXPECT_EQ(t->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_EQ(t->selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_FALSE(t->verticalHeader()->isVisible());
    EXPECT_TRUE(t->isSortingEnabled());
    EXPECT_EQ(t->horizontalHeader()->sectionResizeMode(0), QHeaderView::Stretch);
    for (int c = 1; c < 4; ++c)
        EXPECT_EQ(t->horizontalHeader()->sectionResizeMode(c), QHeaderView::ResizeToContents);

    // Builds the cells of one row from one value. It returns a single item for four columns, so
    // the other three cells have no item and must not be read through cellule().
    const std::function<QList<QTableWidgetItem *>(const int &)> fabrique = [](const int &n) {
        return QList<QTableWidgetItem *>{oi::_texte(n, w::CleTri(qint64(n)))};
    };
    // Successive fills of 3, 1 and 0 rows on the same table show that each one replaces the
    // previous content instead of adding to it.
    OngletInformations::_remplir_table<int>(t, {10, 9, 100}, fabrique);
    EXPECT_EQ(t->rowCount(), 3);
    OngletInformations::_remplir_table<int>(t, {7}, fabrique);
    EXPECT_EQ(t->rowCount(), 1);
    EXPECT_EQ(cellule(t, 0, 0), "7");
    OngletInformations::_remplir_table<int>(t, {}, fabrique);
    EXPECT_EQ(t->rowCount(), 0);

    // 12.25 is exact in binary, so this is a true tie and it goes to the even digit: 12,2 and not
    // 12,3. 12.36 is no tie and rounds up to 12,4.
    EXPECT_EQ(oi::_un_decimal(12.25), "12,2");
    EXPECT_EQ(oi::_un_decimal(100), "100,0");
    EXPECT_EQ(oi::_un_decimal(12.36), "12,4");
    // A small drop keeps its sign even when it rounds to zero. The next two lines show ties going
    // to the even integer: 2.5 gives 2, 3.5 gives 4.
    EXPECT_EQ(oi::_pourcent_entier(-0.3), "-0");
    EXPECT_EQ(oi::_pourcent_entier(2.5), "2");
    EXPECT_EQ(oi::_pourcent_entier(3.5), "4");
}

TEST_F(PageInformations, OngletClients)
{
    livraison(client("Cent quinze"), "2025-02-20", 100.0);
    livraison(client("Cent deux"), "2025-03-05", 200.0);
    livraison(client("Quatre-vingt-quinze"), "2025-03-12", 300.0);
    const qint64 impaye = client("Impayé");
    // Delivered 5 days before the pinned date, this client stays out of the inactive list, which
    // is expected to hold just the three above.
    livraison(impaye, "2025-06-10", 1500.0);
    titre(impaye, "11", 1000.0, "2025-05-01");
    titre(impaye, "11", 1000.0, "2025-05-01", "Impayé");
    // Due on 1 June and still pending on 15 June: late but never bounced. The client appears in
    // the risk table without the alert colour.
    titre(client("Retard"), "12", 300.0, "2025-06-01");
    // An opening balance of -50 and no delivery leave this client in credit, which the "avance"
    // colour must show.
    titre(depot::creer_client({{"nom", "Crédit"}, {"solde_initial", -50.0}}), "13", 10.0, "2025-06-01");

    OngletInformations p;
    // « Dernière livraison » se trie par la date stockée, « Depuis (j) » comme un nombre
    p.tab_inactifs->sortItems(3, Qt::AscendingOrder);
    // Sorted as displayed text, 05/03/2025 would come before 20/02/2025.
    EXPECT_EQ(colonne(p.tab_inactifs, 3), (QStringList{"20/02/2025", "05/03/2025", "12/03/2025"}));
    p.tab_inactifs->sortItems(4, Qt::AscendingOrder);
    // As text, "102" and "115" would come before "95". The amounts checked next follow their rows:
    // 300 for 95 days, 200 for 102, 100 for 115.
    EXPECT_EQ(colonne(p.tab_inactifs, 4), (QStringList{"95", "102", "115"}));
    EXPECT_EQ(colonne(p.tab_inactifs, 5), (QStringList{"300,00", "200,00", "100,00"}));

    p.tab_risque->sortItems(0, Qt::AscendingOrder);
    // This order fixes the row numbers used below: 0 is Crédit, 1 is Impayé, 2 is Retard.
    EXPECT_EQ(colonne(p.tab_risque, 0), (QStringList{"Crédit", "Impayé", "Retard"}));
    EXPECT_EQ(p.tab_risque->item(1, 0)->foreground().color(), w::couleur("alerte"));
    EXPECT_NE(p.tab_risque->item(2, 0)->foreground().color(), w::couleur("alerte"));
    EXPECT_EQ(p.tab_risque->item(0, 5)->foreground().color(), w::couleur("avance"));
    EXPECT_EQ(p.tab_risque->item(1, 5)->foreground().color(), w::couleur("dette"));
    EXPECT_EQ(colonne(p.tab_risque, 1), (QStringList{"0", "1", "0"}));
}

TEST_F(PageInformations, ResumeDeConcentration)
{
    {
        OngletInformations vide;
        // With no revenue the shares have a zero total to divide by; they must read 0 % and raise
        // no warning.
        EXPECT_EQ(vide.resume_concentration->text(),
                  "CA total : 0,00 DH. Vos 5 plus gros clients = 0 % du CA, vos 10 plus gros = 0 %.");
    }
    livraison(client("Cinq cents"), "2025-01-01", 500.0);
    livraison(client("Trois cents"), "2025-01-01", 300.0);
    livraison(client("Deux cents"), "2025-01-01", 200.0);
    OngletInformations p;
    // With three clients, fewer than five, both groups cover the whole revenue and give 100 %.
    EXPECT_EQ(p.resume_concentration->text(),
              "CA total : 1 000,00 DH. Vos 5 plus gros clients = 100 % du CA, vos 10 plus gros = 100 %.  "
              "⚠ Forte dépendance à quelques clients.");
    p.tab_concentration->sortItems(2, Qt::DescendingOrder);
    EXPECT_EQ(colonne(p.tab_concentration, 2), (QStringList{"50,0", "30,0", "20,0"}));

}

TEST_F(PageInformations, SeuilDeDependance)
{
    // Cinq gros clients pour 59,6 % (affiché 60, sans alerte), puis pour 60 %
    const struct {
        // First case: 5 × 119.2 = 596 and 4 × 101 = 404, so 596 / 1000 = 59.6 %. Second case: 600
        // / 1000 = 60 %. The warning therefore depends on the unrounded share, and exactly 60 %
        // triggers it.
        double gros, petit;
        bool alerte;
    } cas[] = {{119.2, 101.0, false}, {120.0, 100.0, true}};
    for (const auto &c : cas) {
        SCOPED_TRACE(c.gros);
        // Each case starts from an empty client database, otherwise the clients of the previous
        // one would change the shares. The connection is closed before the file is removed, then
        // the schema is created again.
        app::base_donnees::fermer();
        QFile::remove(donnees_client() + "/ferolan.db");
        app::base_donnees::initialiser();
        for (int i = 0; i < 5; ++i)
            livraison(client(QStringLiteral("Gros %1").arg(i)), "2025-01-01", c.gros);
        for (int i = 0; i < 4; ++i)
            livraison(client(QStringLiteral("Petit %1").arg(i)), "2025-01-01", c.petit);
        OngletInformations p;
        // Both cases display the same 60 %, and nine clients always fit in the top ten, so the
        // warning sign is what tells them apart.
        EXPECT_TRUE(p.resume_concentration->text().contains("Vos 5 plus gros clients = 60 % du CA, vos 10 plus gros "
                                                            "= 100 %."))
            << p.resume_concentration->text().toStdString();
        EXPECT_EQ(p.resume_concentration->text().contains("⚠"), c.alerte);
    }
}

TEST_F(PageInformations, OngletArticlesSansStock)
{
    livraison(client("Alpha"), "2025-01-01", 100.0, "Toile", 1234.5);
    livraison(client("Beta"), "2025-01-01", 10.0, "Soie", 99.0);
    OngletInformations p;
    EXPECT_EQ(p.aide_dort->text(), "TavuStock n'est pas utilisé sur ce poste : information indisponible.");
    EXPECT_EQ(p.aide_marge->text(), "TavuStock n'est pas utilisé sur ce poste : la marge a besoin du prix de revient.");
    EXPECT_EQ(p.tab_dort->rowCount(), 0);
    EXPECT_EQ(p.tab_marge->rowCount(), 0);
    // Best sellers come from the client deliveries, so this table is filled even without stock.
    ASSERT_EQ(p.tab_qui_marchent->rowCount(), 2);
    p.tab_qui_marchent->sortItems(2, Qt::AscendingOrder);
    // Sorted as text, "1 234,50" would come before "99,00".
    EXPECT_EQ(colonne(p.tab_qui_marchent, 2), (QStringList{"99,00", "1 234,50"}));
}

TEST_F(PageInformations, OngletArticlesAvecStock)
{
    stock_present();
    {
        // A stock that exists but is empty gives the normal messages with a zero amount, not those
        // of a machine without TavuStock.
        OngletInformations rien;
        EXPECT_EQ(rien.aide_dort->text(), "Argent immobilisé par ces articles : 0,00 DH.");
        EXPECT_EQ(rien.aide_marge->text(), "Marge estimée à partir du prix de revient saisi dans TavuStock.");
    }
    const qint64 nord = tavustock::depot::creer_depot("Nord");
    const qint64 lin = tavustock::depot::creer_article({{"nom", "Lin"}, {"prix_revient", 2.0}});
    tavustock::depot::creer_mouvement(lin, nord, "Entrée", 5);
    const qint64 toile = tavustock::depot::creer_article({{"nom", "Toile"}, {"prix_revient", 10.0}});
    tavustock::depot::creer_mouvement(toile, nord, "Entrée", 1);
    const qint64 a = client("Alpha");
    // 161 days before the pinned date. The cost is 8.764 × 10 = 87.64 for 100 sold, a margin of
    // 12.36 %.
    livraison(a, "2025-01-05", 100.0, "Toile", 8.764);

    OngletInformations p;
    ASSERT_EQ(p.tab_dort->rowCount(), 2);
    p.tab_dort->sortItems(0, Qt::AscendingOrder);
    EXPECT_EQ(cellule(p.tab_dort, 0, 4), "jamais");
    EXPECT_EQ(cellule(p.tab_dort, 0, 5), "—");
    EXPECT_EQ(cellule(p.tab_dort, 1, 4), "05/01/2025");
    EXPECT_EQ(cellule(p.tab_dort, 1, 5), "161");
    p.tab_dort->sortItems(5, Qt::AscendingOrder);
    // Lin was never delivered and has no day count; in ascending order it comes after the 161 days
    // of Toile.
    EXPECT_EQ(cellule(p.tab_dort, 1, 0), "Lin");
    // Lin 5 × 2 = 10 plus Toile 1 × 10 = 10. The delivery written in the client database leaves
    // the stock quantity unchanged.
    EXPECT_EQ(p.aide_dort->text(), "Argent immobilisé par ces articles : 20,00 DH.");
    // Lin has no sale, hence no margin row.
    ASSERT_EQ(p.tab_marge->rowCount(), 1);
    EXPECT_EQ(cellule(p.tab_marge, 0, 5), "12,4");  // (100 − 87,64) / 100
    EXPECT_EQ(p.aide_marge->text(), "Marge estimée à partir du prix de revient saisi dans TavuStock.");

    // Stock présent mais illisible : pas les messages d'absence
    tavustock::base_donnees::connexion().executer("CREATE TEMP VIEW articles AS SELECT *, " + ECHEC
                                                  + " AS x FROM main.articles");
    // The call returns normally although the stock query fails: a stock error empties the table
    // instead of stopping the refresh.
    p.rafraichir();
    EXPECT_EQ(p.tab_dort->rowCount(), 0);
    EXPECT_EQ(p.aide_dort->text(), "Argent immobilisé par ces articles : 0,00 DH.");
    EXPECT_EQ(p.aide_marge->text(), "Marge estimée à partir du prix de revient saisi dans TavuStock.");
}

TEST_F(PageInformations, OngletTendances)
{
    OngletInformations vide;
    // Without any delivery the list still offers the current year, taken from the pinned date.
    ASSERT_EQ(vide.choix_annee->count(), 1);
    EXPECT_EQ(vide.choix_annee->itemText(0), "2025");
    EXPECT_EQ(vide.resume_saison->text(), "CA 2025 : 0,00 DH. CA 2024 : 0,00 DH.");
    ASSERT_EQ(vide.tab_saison->rowCount(), 12);
    EXPECT_EQ(colonne(vide.tab_saison, 3), QStringList(12, QString()));
    EXPECT_EQ(vide.tab_saison->item(0, 1)->text().trimmed(), "0,00");

    const qint64 a = client("Alpha");
    // Months 1 to 4 check the sign and the rounding: -0.3 % gives -0, +2.5 % gives +2 and +3.5 %
    // gives +4. Month 5 has no earlier revenue to divide by, month 6 falls to nothing, and month 7
    // brings the yearly totals to 120 940 and 122 000.
    const struct {
        int mois;
        double avant, apres;
        QString evolution;
    } mois[] = {
        {1, 1000.0, 997.0, "-0 %"}, {2, 1000.0, 1003.0, "+0 %"}, {3, 1000.0, 1025.0, "+2 %"},
        {4, 1000.0, 1035.0, "+4 %"}, {5, 0.0, 5000.0, "nouveau"}, {6, 2000.0, 0.0, "-100 %"},
        {7, 114940.0, 112940.0, "-2 %"},
    };
    for (const auto &m : mois) {
        // A zero means no delivery at all in that month, not a delivery of 0 DH.
        if (m.avant > 0)
            livraison(a, QStringLiteral("2024-%1-10").arg(m.mois, 2, 10, QChar('0')), m.avant);
        if (m.apres > 0)
            livraison(a, QStringLiteral("2025-%1-10").arg(m.mois, 2, 10, QChar('0')), m.apres);
    }
    // Makes 2023 available as the year before 2024 for the comparison further down.
    livraison(a, "2023-03-01", 1.0);
    // 2025 : 122 000 ; 2024 : 120 940 → +0,88 %
    OngletInformations p;
    EXPECT_EQ(p.choix_annee->currentText(), "2025");
    EXPECT_EQ(p.resume_saison->text(), "CA 2025 : 122 000,00 DH. CA 2024 : 120 940,00 DH.  (+1 % vs 2024)");
    for (const auto &m : mois)
        EXPECT_EQ(cellule(p.tab_saison, m.mois - 1, 3), m.evolution) << m.mois;
    // August has no revenue in either year: the cell stays empty instead of showing "nouveau" or a
    // percentage.
    EXPECT_EQ(cellule(p.tab_saison, 7, 3), "");
    // Un clic d'en-tête ne réordonne pas les mois
    emit p.tab_saison->horizontalHeader()->sectionClicked(1);
    EXPECT_EQ(cellule(p.tab_saison, 0, 0), "Janvier");
    EXPECT_EQ(cellule(p.tab_saison, 11, 0), "Décembre");

    // 2024 contre 2023 : baisse ; l'année choisie survit à « Actualiser », un seul calcul
    p.choix_annee->setCurrentIndex(p.choix_annee->findData(2024));
    // 120 940 against 1 gives a huge percentage, so the comparison stops at its sign.
    EXPECT_TRUE(p.resume_saison->text().startsWith("CA 2024 : 120 940,00 DH. CA 2023 : 1,00 DH.  (+"));
    const int avant = p._calculs_saison;
    p.rafraichir();
    // Refilling the year list can emit index changes; the refresh must still compute the season
    // once, not once per signal.
    EXPECT_EQ(p._calculs_saison, avant + 1);
    EXPECT_EQ(p.choix_annee->currentText(), "2024");
}

TEST_F(PageInformations, EvolutionDesTotaux)
{
    // An unchanged total is written +0 %, with a plus sign.
    const struct {
        double avant, apres;
        QString fin;
    } cas[] = {{100000, 120000, "DH.  (+20 % vs 2024)"},
               {100000, 80000, "DH.  (-20 % vs 2024)"},
               {100000, 100000, "DH.  (+0 % vs 2024)"}};
    for (const auto &c : cas) {
        SCOPED_TRACE(c.fin.toStdString());
        app::base_donnees::fermer();
        QFile::remove(donnees_client() + "/ferolan.db");
        app::base_donnees::initialiser();
        const qint64 a = client("Alpha");
        livraison(a, "2024-03-01", c.avant);
        livraison(a, "2025-03-01", c.apres);
        OngletInformations p;
        EXPECT_TRUE(p.resume_saison->text().endsWith(c.fin)) << p.resume_saison->text().toStdString();
    }
}

TEST_F(PageInformations, AnneeDisparueEtErreurs)
{
    const qint64 a = client("Alpha");
    livraison(a, "2025-01-10", 100.0);
    livraison(a, "2024-01-10", 50.0);
    // Created directly because livraison() does not return the identifier needed for the deletion.
    const qint64 de_2023 = depot::creer_operation(
        a, {{"date_operation", "2023-01-10"}, {"type_operation", "Livraison"}, {"montant_livraison", 25.0}});
    OngletInformations p;
    p.choix_annee->setCurrentIndex(p.choix_annee->findData(2023));
    EXPECT_TRUE(p.resume_saison->text().startsWith("CA 2023 : 25,00 DH."));
    // 2023 n'est plus offerte : la plus récente est choisie
    depot::supprimer_operation(de_2023);
    p.rafraichir();
    EXPECT_EQ(p.choix_annee->currentText(), "2025");
    EXPECT_TRUE(p.resume_saison->text().startsWith("CA 2025 : 100,00 DH."));

    // Un changement d'année qui échoue garde l'ancien résumé et va au gestionnaire
    livraison(a, "2022-01-10", 5.0);
    // Refreshing before the trap is set puts 2022 in the list while the table can still be read.
    p.rafraichir();
    pieger("operations", "montant_livraison", "date_operation LIKE '2022%'");
    const QString avant = p.resume_saison->text();
    p.choix_annee->setCurrentIndex(p.choix_annee->findData(2022));
    // The list has already moved to 2022 while the summary still describes 2025. The exception
    // does not come out of setCurrentIndex(); the error log below is its trace.
    EXPECT_EQ(p.choix_annee->currentText(), "2022");
    EXPECT_EQ(p.resume_saison->text(), avant);
    EXPECT_TRUE(QFile::exists(diagnostic::chemin_journal_erreurs()));
}

TEST_F(PageInformations, ErreurPendantActualiser)
{
    livraison(client("Alpha"), "2025-06-10", 100.0, "Toile", 1.0);
    OngletInformations p;
    ASSERT_EQ(p.tab_qui_marchent->rowCount(), 1);
    EXPECT_EQ(p.tab_inactifs->rowCount(), 0);
    const QString concentration = p.resume_concentration->text();
    const QString saison = p.resume_saison->text();

    // Beta was delivered 156 days ago, so a completed refresh would change the inactive list, the
    // concentration, the articles and the season totals.
    livraison(client("Beta"), "2025-01-10", 300.0, "Soie", 1.0);
    const qint64 archive = client("Piège");
    livraison(archive, "2025-02-11", 1.0, "Lin", 1.0);
    depot::archiver_client(archive);
    // Seule la concentration lit le nom d'un client archivé : l'actualisation s'arrête là
    pieger("clients", "nom", "nom = 'Piège'");
    // Called directly, rafraichir() lets the exception reach its caller.
    EXPECT_ANY_THROW(p.rafraichir());
    // Inactive clients are refreshed before the failure, so Beta already shows. The concentration
    // and what follows it keep their earlier content, which makes the refresh order part of what
    // this test checks.
    EXPECT_EQ(p.tab_inactifs->rowCount(), 1);
    EXPECT_EQ(p.resume_concentration->text(), concentration);
    EXPECT_EQ(p.tab_concentration->rowCount(), 1);
    EXPECT_EQ(p.tab_qui_marchent->rowCount(), 1);
    EXPECT_EQ(p.resume_saison->text(), saison);
}

// Chaque onglet se dessine dans les deux thèmes ; avec TAVU_CAPTURE, les images sont
// gardées (suffixes -clair-0, -sombre-2…) pour être regardées
TEST_F(PageInformations, OngletsDessines)
{
    stock_present();
    const qint64 nord = tavustock::depot::creer_depot("Nord");
    const qint64 lin = tavustock::depot::creer_article({{"nom", "Lin"}, {"prix_revient", 2.0}});
    tavustock::depot::creer_mouvement(lin, nord, "Entrée", 50);
    const qint64 a = client("Établissements Benali Frères");
    livraison(a, "2025-01-05", 12345.6, "Toile", 120.0);
    livraison(a, "2024-03-05", 8000.0, "Lin", 20.0);
    titre(a, "77", 900.0, "2025-06-01");
    livraison(client("Martin"), "2025-03-01", 800.0, "Soie", 4.0);
    for (const QString theme : {"clair", "sombre"}) {
        // The theme is applied before the page is built, so colours read during construction are
        // those of that theme.
        app::ui::theme::appliquer(theme);
        OngletInformations p;
        p.resize(1200, 700);
        p.show();
        for (int i = 0; i < 3; ++i) {
            p.sous_onglets->setCurrentIndex(i);
            // Lets the pending layout and paint events of the newly selected tab run before the
            // capture.
            QCoreApplication::processEvents();
            const QImage image = p.grab().toImage();
            ASSERT_FALSE(image.isNull());
            if (const QString chemin = qEnvironmentVariable("TAVU_CAPTURE"); !chemin.isEmpty()) {
                // replace() modifies its string, hence the copy of the const path. With page.png,
                // the first image becomes page-clair-0.png; a path without ".png" would stay the
                // same for every image.
                EXPECT_TRUE(image.save(QString(chemin).replace(".png", QStringLiteral("-%1-%2.png").arg(theme).arg(i))));
            }
        }
    }
}

} // namespace
