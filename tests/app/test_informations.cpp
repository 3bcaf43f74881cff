// Indicateurs de la page « Informations » : clients, articles, stock et saisons.
#include "app/informations.h"

#include "app/dates_interne.h"
#include "app/depot_clients.h"
#include "app/depot_impayes.h"
#include "app/depot_listes.h"
#include "app/depot_operations.h"
#include "app/depot_soldes.h"
#include "liaison_test.h"

#include <QFile>

#include <gtest/gtest.h>

namespace depot = app::depot;
namespace inf = app::informations;
namespace sd = tavustock::depot;
using commun::Enregistrement;

namespace {

// Day counts only stay fixed if today's date does, so the fixture pins it. The helpers write rows
// through the depot functions and the indicators then read them back, so the tests cover both
// sides.
class Informations : public tests::BaseLiaison {
protected:
    void SetUp() override
    {
        // The base fixture is set up before the date is pinned and torn down after it is released,
        // so the two nest.
        BaseLiaison::SetUp();
        app::dates::_fixer_aujourdhui(QDate(2026, 6, 30));
    }
    void TearDown() override
    {
        // Passing no date lifts the pin; otherwise 30 June 2026 would leak into whatever runs next
        // in the same process.
        app::dates::_fixer_aujourdhui(std::nullopt);
        BaseLiaison::TearDown();
    }

    // Repeats the date pinned in SetUp, so the two must change together. il_y_a(90) gives
    // 2026-04-01.
    static QString il_y_a(int jours) { return QDate(2026, 6, 30).addDays(-jours).toString(Qt::ISODate); }

    static qint64 client(const QString &nom) { return depot::creer_client({{"nom", nom}}); }
    // The amount and the length are QVariant so that a test can leave them null, and the type can
    // be changed to check that credit notes are kept apart from deliveries.
    static qint64 livraison(qint64 id, const QString &date, const QVariant &montant, const QString &article = {},
                            const QVariant &metrage = {}, const QString &type = QStringLiteral("Livraison"))
    {
        return depot::creer_operation(id, {{"date_operation", date},
                                           {"type_operation", type},
                                           {"article", article},
                                           {"metrage", metrage},
                                           {"montant_livraison", montant}});
    }
    // The operation date and the pending status are the same for every call, so only the mode,
    // number, due date and type decide how a row is classed. A second row with the same mode and
    // number but another type acts on the first one.
    static qint64 titre(qint64 id, const QString &mode, const QString &numero, double montant,
                        const QString &echeance, const QString &type = QStringLiteral("Paiement"))
    {
        return depot::creer_operation(id, {{"date_operation", "2026-06-01"},
                                           {"type_operation", type},
                                           {"mode_paiement", mode},
                                           {"numero_cheque", numero},
                                           {"montant_paye", montant},
                                           {"date_echeance", echeance},
                                           {"statut_paiement", "En attente"}});
    }
    // Article actif du stock avec sa quantité au dépôt « Nord »
    static qint64 article_stock(const QString &nom, double prix, double quantite)
    {
        // The id outlives a test because the variable is static, so it is looked up again and the
        // depot is recreated when the current stock base does not know it. Articles of one test
        // then share that depot.
        static qint64 nord = 0;
        if (nord == 0 || !sd::obtenir_depot(nord))
            nord = sd::creer_depot("Nord");
        const qint64 id = sd::creer_article({{"nom", nom}, {"prix_revient", prix}});
        // A zero quantity leaves the article without any movement, which gives the case of an
        // article with nothing in stock.
        if (quantite > 0)
            sd::creer_mouvement(id, nord, "Entrée", quantite);
        return id;
    }
    static QStringList noms_dormants()
    {
        QStringList l;
        for (const inf::StockDormant &s : inf::stock_qui_dort())
            l << s.article;
        return l;
    }
};

TEST_F(Informations, JoursDepuisEtBornes)
{
    using inf::interne::_jours_depuis;
    const QDate ref(2026, 1, 15);
    // Expected values are counted from 15 January 2026. A time is accepted after a padded date but
    // not after "2026-1-5". Unreadable, empty and null dates give 0, so 0 does not prove that the
    // date is the reference day. A later date gives a negative count: 20 January is -5.
    const struct {
        QVariant date;
        int jours;
    } cas[] = {
        {"2026-01-05", 10},
        {"2026-01-05 14:30:00", 10},
        {"2026-1-5", 10},
        {"2026-1-5 10:00", 0},
        {"05/01/2026", 0},
        {"2026-02-30", 0},
        {"", 0},
        {QVariant(), 0},
        {"2026-01-20", -5},
        {"2026-01-15", 0},
    };
    for (const auto &c : cas)
        EXPECT_EQ(_jours_depuis(c.date, ref), c.jours) << c.date.toString().toStdString();
    // With no reference given, the count runs to the pinned date: 20 to 30 June is 10.
    EXPECT_EQ(_jours_depuis("2026-06-20"), 10);

    using inf::interne::_bornes_sql;
    // Each bound that is filled in adds one condition and one value, in the same order, because
    // the values are matched to the question marks by position. The fragment begins with AND and
    // uses the alias o, so it can only follow an existing condition in a query that defines that
    // alias.
    EXPECT_EQ(_bornes_sql("", ""), std::make_pair(QString(), QVariantList{}));
    EXPECT_EQ(_bornes_sql("2026-01-01", ""),
              std::make_pair(QString(" AND o.date_operation >= ?"), QVariantList{"2026-01-01"}));
    EXPECT_EQ(_bornes_sql("", "2026-01-31"),
              std::make_pair(QString(" AND o.date_operation <= ?"), QVariantList{"2026-01-31"}));
    EXPECT_EQ(_bornes_sql("2026-01-01", "2026-01-31"),
              std::make_pair(QString(" AND o.date_operation >= ? AND o.date_operation <= ?"),
                             QVariantList{"2026-01-01", "2026-01-31"}));
}

TEST_F(Informations, ClientsInactifs)
{
    EXPECT_TRUE(inf::clients_inactifs().isEmpty());
    const qint64 a90 = depot::creer_client({{"nom", "A90"}, {"ville", "Fès"}, {"commercial", "Nord"}});
    // The later of the two deliveries sets the inactivity, 90 days, while both count in the total:
    // 100 + 50.5 = 150.5.
    livraison(a90, il_y_a(200), 100.0);
    livraison(a90, il_y_a(90), 50.5);
    // One day short of the threshold; A90 sits exactly on it and is kept.
    livraison(client("B89"), il_y_a(89), 10.0);
    // A delivery dated after today gives -5 days and never reaches the threshold.
    livraison(client("Futur"), "2026-07-05", 10.0);
    const qint64 archive = client("Archivé");
    // At 300 days this client would head the list if archived clients were not left out.
    livraison(archive, il_y_a(300), 10.0);
    depot::archiver_client(archive);
    // A payment is not a delivery, so this client has no last delivery to count from and is
    // absent.
    titre(client("Jamais livré"), "Espèce", "", 10.0, "");
    const qint64 heure = client("Heure");
    // 5 January to 30 June is 176 days. The time does not disturb the count and comes back
    // unchanged in derniere_livraison.
    livraison(heure, "2026-01-05 14:30:00", 10.0);
    // The same day written day first cannot be read, counts as 0 days and so stays below the
    // threshold.
    livraison(client("Illisible"), "05/01/2026", 10.0);

    const QList<inf::ClientInactif> l = inf::clients_inactifs(90);
    ASSERT_EQ(l.size(), 2);
    EXPECT_EQ(l[0].nom, "Heure");
    EXPECT_EQ(l[0].jours, 176);
    EXPECT_EQ(l[0].derniere_livraison, "2026-01-05 14:30:00");
    EXPECT_EQ(l[1].client_id, a90);
    EXPECT_EQ(l[1].jours, 90);
    EXPECT_EQ(l[1].ville.toString(), "Fès");
    EXPECT_EQ(l[1].commercial.toString(), "Nord");
    EXPECT_EQ(l[1].derniere_livraison, il_y_a(90));
    EXPECT_DOUBLE_EQ(l[1].ca_total, 150.5);
    // The second argument caps the number of rows, and zero means none rather than no limit.
    EXPECT_TRUE(inf::clients_inactifs(90, 0).isEmpty());
}

TEST_F(Informations, TrentePlusAnciensSurQuaranteCinq)
{
    // Inactivity runs from 100 to 144 days, so all 45 clients pass and only the default cap can
    // shorten the list.
    for (int i = 0; i < 45; ++i)
        livraison(client(QStringLiteral("Client %1").arg(i, 2, 10, QChar('0'))), il_y_a(100 + i), 10.0);
    const QList<inf::ClientInactif> l = inf::clients_inactifs();
    ASSERT_EQ(l.size(), 30);
    // The rows kept go from 144 down to 115 days, which shows that the cut comes after the sort.
    for (int i = 0; i < 30; ++i)
        EXPECT_EQ(l[i].jours, 144 - i);
}

TEST_F(Informations, ClientsARisque)
{
    EXPECT_TRUE(inf::clients_a_risque().isEmpty());
    const qint64 alpha = client("Alpha");
    titre(alpha, "Chèque à vue", "11", 1000.0, "2026-05-01");
    // Same mode and number as the pending cheque above: the pair counts once, as unpaid, and not a
    // second time as overdue.
    const qint64 impaye = titre(alpha, "Chèque à vue", "11", 1000.0, "2026-05-01", "Impayé");
    // A partial settlement leaves the client at risk for the rest: 1000 - 400 = 600.
    depot::regler_impaye(impaye, 400.0, "Espèce", "2026-06-10");

    const qint64 beta = client("Beta");
    titre(beta, "Effet", "E1", 700.0, "2026-06-29");  // échu hier : en retard
    titre(beta, "Effet", "E2", 50.0, "2026-06-30");   // échu aujourd'hui : pas en retard
    titre(beta, "Effet", "E3", 60.0, "");             // sans échéance
    titre(beta, "Espèce", "", 70.0, "2026-01-01");    // paiement direct
    titre(beta, "Chèque à vue", "", 80.0, "2026-01-01");  // chèque sans numéro : direct
    titre(beta, "Chèque à vue", "C9", 90.0, "2026-01-01");
    // This cashing row closes cheque C9, which would otherwise be overdue since January.
    titre(beta, "Chèque à vue", "C9", 90.0, "2026-01-01", "Encaissement");

    const qint64 delta = client("Delta");
    titre(delta, "Effet", "D1", 600.0, "2026-06-01");
    // Due after the pinned date, so nothing is late yet and Gamma is absent.
    titre(client("Gamma"), "Effet", "G1", 600.0, "2026-08-01");
    const qint64 archive = client("Archivé");
    // Its 900 overdue would come first if archived clients were counted.
    titre(archive, "Effet", "Z1", 900.0, "2026-06-01");
    depot::archiver_client(archive);

    const QList<inf::ClientARisque> l = inf::clients_a_risque();
    ASSERT_EQ(l.size(), 3);
    // Unpaid and overdue amounts weigh in one ranking: Beta's 700 overdue leads, then Alpha's 600
    // unpaid ties with Delta's 600 overdue.
    EXPECT_EQ(l[0].client_id, beta);
    EXPECT_EQ(l[0].nb_impayes, 0);
    EXPECT_EQ(l[0].montant_impaye, 0.0);
    EXPECT_EQ(l[0].nb_en_retard, 1);
    EXPECT_EQ(l[0].montant_en_retard, 700.0);
    // Égalité : ordre des noms
    EXPECT_EQ(l[1].client_id, alpha);
    EXPECT_EQ(l[1].nb_impayes, 1);
    EXPECT_DOUBLE_EQ(l[1].montant_impaye, 600.0);
    EXPECT_EQ(l[1].nb_en_retard, 0);
    // Compared with the balance function instead of a written figure, so both must keep giving the
    // same result.
    EXPECT_DOUBLE_EQ(l[1].solde, depot::soldes_client(alpha).solde_client);
    EXPECT_EQ(l[2].client_id, delta);
    EXPECT_EQ(inf::clients_a_risque(1).size(), 1);
}

TEST_F(Informations, ConcentrationDuChiffre)
{
    const inf::Concentration vide = inf::concentration_ca();
    EXPECT_EQ(vide.total, 0.0);
    EXPECT_TRUE(vide.clients.isEmpty());
    // With no revenue the shares are 0 instead of the result of a division by zero.
    EXPECT_EQ(vide.part_top5, 0.0);
    EXPECT_EQ(vide.part_top10, 0.0);

    livraison(client("Moyen"), "2026-02-01", 300.0);
    const qint64 gros = client("Gros");
    livraison(gros, "2026-01-01", 200.0);
    livraison(gros, "2026-03-31", 300.0);
    // Unlike the lists of inactive and risky clients, this one keeps archived clients, since their
    // sales are part of the revenue.
    depot::archiver_client(gros);
    livraison(client("Petit"), "2026-04-01", 200.0);
    livraison(client("Nul"), "2026-02-01", 0.0);
    const qint64 negatif = client("Négatif");
    // A client whose revenue is zero or negative is dropped altogether: the -50 is not taken off
    // the total, which stays 500 + 300 + 200 = 1000.
    livraison(negatif, "2026-02-01", -50.0);
    livraison(client("Avoir seul"), "2026-02-01", 900.0, {}, {}, "Avoir financier");

    const inf::Concentration c = inf::concentration_ca();
    EXPECT_DOUBLE_EQ(c.total, 1000.0);
    ASSERT_EQ(c.clients.size(), 3);
    EXPECT_EQ(c.clients[0].nom, "Gros");
    EXPECT_DOUBLE_EQ(c.clients[0].part, 50.0);
    EXPECT_DOUBLE_EQ(c.clients[1].part, 30.0);
    EXPECT_DOUBLE_EQ(c.clients[2].part, 20.0);
    EXPECT_DOUBLE_EQ(c.part_top5, 100.0);
    EXPECT_DOUBLE_EQ(c.part_top10, 100.0);

    // Bornes comprises
    const inf::Concentration p = inf::concentration_ca("2026-02-01", "2026-03-31");
    // Both deliveries kept fall exactly on a bound, 300 on 1 February and 300 on 31 March; 1 April
    // is already outside.
    EXPECT_DOUBLE_EQ(p.total, 600.0);
    EXPECT_EQ(p.clients.size(), 2);
    // An empty bound leaves that side open.
    EXPECT_DOUBLE_EQ(inf::concentration_ca("2026-04-01", "").total, 200.0);
    EXPECT_DOUBLE_EQ(inf::concentration_ca("", "2026-01-01").total, 200.0);
}

TEST_F(Informations, ArticlesQuiMarchent)
{
    depot::definir_activites({"Tissage"});
    const qint64 a = client("Alpha");
    // Spaces and case are ignored when grouping, so this row and the next form one article: 100 +
    // 50 = 150. The missing length of the second adds nothing to the quantity.
    livraison(a, "2026-01-01", 100.0, " Toile ", 2.0);
    livraison(a, "2026-01-02", 50.0, "toile", {});
    // A blank article name is dropped whatever its amount; 999 would otherwise lead the ranking.
    livraison(a, "2026-01-03", 999.0, "   ", 1.0);
    // The goods credit note neither adds to nor reduces the sales, which stay at 150.
    livraison(a, "2026-01-04", 80.0, "Toile", 1.0, "Avoir marchandise");
    livraison(a, "2026-01-05", 30.0, "Piège", 1.0);
    livraison(a, "2026-01-05", 20.0, "Soie", 1.0);
    // The mappings are written before the temporary view takes over the table's name, because
    // SQLite refuses writes to a view.
    for (const char *article : {"Toile", "Soie", "Piège"})
        depot::definir_correspondance_article(article, "Tissage");

    // La recherche d'activité échoue pour un seul article
    conn().executer(
        "CREATE TEMP VIEW correspondance_articles AS SELECT article, CASE WHEN article = 'Piège' "
        "THEN abs(-9223372036854775807 - 1) ELSE activite END AS activite FROM main.correspondance_articles");

    // SQLite looks in the temporary schema before the main one, so the view hides the table for
    // unqualified queries. Taking abs() of the smallest 64-bit integer raises an overflow error,
    // and the CASE reaches it only for "Piège".
    const QList<inf::ArticleVendu> l = inf::articles_qui_marchent();
    ASSERT_EQ(l.size(), 3);
    EXPECT_EQ(l[0].article.toLower(), "toile");
    EXPECT_EQ(l[0].nb_livraisons, 2);
    EXPECT_DOUBLE_EQ(l[0].quantite, 2.0);
    EXPECT_DOUBLE_EQ(l[0].ca, 150.0);
    EXPECT_EQ(l[0].activite, "Tissage");
    EXPECT_EQ(l[1].article, "Piège");
    // A failed lookup costs this article its activity but not its row, and the other articles keep
    // theirs.
    EXPECT_EQ(l[1].activite, "");
    EXPECT_EQ(l[2].activite, "Tissage");
    EXPECT_EQ(inf::articles_qui_marchent("2026-01-02", "2026-01-02").size(), 1);
}

TEST_F(Informations, VingtArticlesAuPlus)
{
    const qint64 a = client("Alpha");
    // Amounts rise with the number, so the cheapest, "Article 1", is the one the limit of 20
    // pushes out.
    for (int i = 1; i <= 21; ++i)
        livraison(a, "2026-01-01", double(i), QStringLiteral("Article %1").arg(i));
    const QList<inf::ArticleVendu> l = inf::articles_qui_marchent();
    ASSERT_EQ(l.size(), 20);
    EXPECT_EQ(l.first().article, "Article 21");
    EXPECT_EQ(l.last().article, "Article 2");
}

TEST_F(Informations, SansStock)
{
    livraison(client("Alpha"), "2026-01-01", 100.0, "Toile", 2.0);
    EXPECT_FALSE(inf::interne::_stock());
    EXPECT_TRUE(inf::interne::_revient_par_article().empty());
    EXPECT_TRUE(inf::stock_qui_dort().isEmpty());
    EXPECT_TRUE(inf::marge_par_article().isEmpty());
    EXPECT_EQ(inf::articles_qui_marchent().size(), 1);
    // Asking for the indicators must not create the stock base as a side effect.
    EXPECT_FALSE(base_stock_existe());
}

TEST_F(Informations, FichierDeStockIllisible)
{
    QDir().mkpath(donnees_stock());
    {
        // These bytes do not carry an SQLite header, so the file exists but cannot be read as a
        // database. The inner block closes it, which flushes the content before the queries run.
        QFile f(tavustock::config::FICHIER_BASE());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(4096, 'x'));
    }
    livraison(client("Alpha"), "2026-01-01", 100.0, "Toile", 2.0);
    // A damaged stock base is treated like an absent one here: empty lists and no exception.
    EXPECT_NO_THROW({
        EXPECT_TRUE(inf::stock_qui_dort().isEmpty());
        EXPECT_TRUE(inf::marge_par_article().isEmpty());
    });
    EXPECT_EQ(inf::articles_qui_marchent().size(), 1);
}

TEST_F(Informations, StockQuiDort)
{
    creer_base_stock();
    const qint64 a = client("Alpha");
    article_stock("Toile", 5.0, 10.0);
    livraison(a, il_y_a(120), 10.0, "toile");
    // Matched to "Toile" despite case and spaces. The latest delivery counts, 90 days and not 120,
    // which is just enough.
    livraison(a, il_y_a(90), 10.0, " TOILE ");
    // Worth 300, it would come first, but it was delivered 89 days ago.
    article_stock("Soie", 100.0, 3.0);
    livraison(a, il_y_a(89), 10.0, "Soie");
    article_stock("Lin", 1.0, 2.0);
    article_stock("Vide", 9.0, 0.0);
    // Long undelivered, yet left out because there is no quantity in stock.
    livraison(a, il_y_a(400), 10.0, "Vide");
    const qint64 ancien = article_stock("Ancien", 9.0, 5.0);
    sd::archiver_article(ancien);
    article_stock("Coton", 0.0, 4.0);
    // Majuscule accentuée : même article des deux côtés
    article_stock("Écru", 50.0, 1.0);
    // Lowercasing limited to ASCII, as in SQLite's built-in lower(), would leave the É alone and
    // list this article as never delivered.
    livraison(a, il_y_a(1), 10.0, "écru");

    const QList<inf::StockDormant> l = inf::stock_qui_dort(90);
    // Sorted by quantity times cost: Toile 50, Lin 2, Coton 0. A zero value does not remove an
    // article.
    ASSERT_EQ(l.size(), 3);
    EXPECT_EQ(l[0].article, "Toile");
    EXPECT_DOUBLE_EQ(l[0].quantite_stock, 10.0);
    EXPECT_DOUBLE_EQ(l[0].valeur, 50.0);
    EXPECT_EQ(l[0].derniere_livraison, il_y_a(90));
    EXPECT_EQ(l[0].jours, 90);
    EXPECT_EQ(l[1].article, "Lin");
    // Never delivered counts as dormant, with neither date nor day count.
    EXPECT_EQ(l[1].derniere_livraison, std::nullopt);
    EXPECT_EQ(l[1].jours, std::nullopt);
    EXPECT_EQ(l[2].article, "Coton");
    EXPECT_EQ(l[2].valeur, 0.0);
    EXPECT_EQ(inf::stock_qui_dort(90, 1).size(), 1);

    const auto revient = inf::interne::_revient_par_article();
    // Keys are lowercase names; the pair holds the unit cost, then the quantity.
    EXPECT_EQ(revient.at("écru"), std::make_pair(50.0, 1.0));
    EXPECT_FALSE(revient.contains("ancien"));
}

TEST_F(Informations, MargeParArticle)
{
    creer_base_stock();
    article_stock("Toile", 5.0, 1.0);
    article_stock("Soie", 20.0, 1.0);
    const qint64 a = client("Alpha");
    livraison(a, "2026-01-01", 100.0, "toile", 4.0);       // 100 − 20 = 80
    livraison(a, "2026-01-01", 30.0, "Soie", 2.0);         // 30 − 40 = −10
    livraison(a, "2026-01-01", 60.0, "Inconnu", 3.0);      // pas au stock
    livraison(a, "2026-01-01", QVariant(), "Gratuit", 1.0);

    const QList<inf::MargeArticle> l = inf::marge_par_article();
    ASSERT_EQ(l.size(), 4);
    // Sorted by margin in money, not in percent: 80, 60, 0, -10.
    EXPECT_EQ(l[0].article, "toile");
    EXPECT_DOUBLE_EQ(l[0].cout, 20.0);
    EXPECT_DOUBLE_EQ(l[0].marge_pct, 80.0);
    EXPECT_EQ(l[1].article, "Inconnu");
    // Without a known cost the whole amount counts as margin, hence 100 %.
    EXPECT_EQ(l[1].cout, 0.0);
    EXPECT_DOUBLE_EQ(l[1].marge_pct, 100.0);
    EXPECT_EQ(l[2].article, "Gratuit");
    // A null amount gives 0 % and no division by zero.
    EXPECT_EQ(l[2].marge_pct, 0.0);
    EXPECT_EQ(l[3].article, "Soie");
    EXPECT_DOUBLE_EQ(l[3].marge, -10.0);
    // -10 out of 30 is about -33 %: a loss keeps its sign.
    EXPECT_LT(l[3].marge_pct, 0.0);
}

TEST_F(Informations, SaisonsEtAnnees)
{
    // With no delivery at all the current year is offered, so the list is not empty.
    EXPECT_EQ(inf::annees_disponibles(), QList<int>{2026});
    const qint64 a = client("Alpha");
    livraison(a, "2024-12-31", 100.0);
    livraison(a, "2025-01-01", 40.0);
    livraison(a, "2025-01-20", 2.5);
    livraison(a, "2025-03-10", QVariant());
    // Without a date the 1000 belongs to no month and no year.
    livraison(a, "", 1000.0);
    livraison(a, "2025-03-11", 500.0, {}, {}, "Avoir financier");

    const inf::Saisonnalite s = inf::saisonnalite(2025);
    EXPECT_EQ(s.annee, 2025);
    ASSERT_EQ(s.mois.size(), 12);
    EXPECT_EQ(s.mois[0].nom, "Janvier");
    EXPECT_DOUBLE_EQ(s.mois[0].ca, 42.5);
    // The delivery of 31 December 2024 lands in the previous-year column of December, not in the
    // 2025 figures.
    EXPECT_DOUBLE_EQ(s.mois[11].ca_precedent, 100.0);
    EXPECT_EQ(s.mois[11].nom, "Décembre");
    EXPECT_EQ(s.mois[2].ca, 0.0);
    EXPECT_DOUBLE_EQ(s.total, 42.5);
    EXPECT_DOUBLE_EQ(s.total_precedent, 100.0);
    // No year and year 0 both mean the current one, 2026, so the previous total is that of 2025.
    for (const std::optional<int> sans : {std::optional<int>(), std::optional<int>(0)}) {
        const inf::Saisonnalite courante = inf::saisonnalite(sans);
        EXPECT_EQ(courante.annee, 2026);
        EXPECT_EQ(courante.total, 0.0);
        EXPECT_EQ(courante.total_precedent, 42.5);
    }

    livraison(a, "2021-05-05", 1.0);
    // Newest first and only years with deliveries: 2022 and 2023 are skipped, and 2026 disappears
    // once real years exist.
    EXPECT_EQ(inf::annees_disponibles(), (QList<int>{2025, 2024, 2021}));
}

}  // namespace
