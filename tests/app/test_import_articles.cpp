/*
 * Checks how article files are read, stored and written back. analyser_import turns a file into
 * pairs of article and activity, base prices and a list of new activities; executer_import writes
 * these to the application database and, when allowed, adds sheets to the stock database;
 * exporter_correspondance writes the stored pairs to a file that analyser_import can read again.
 * The analysis compares activities with those already known, so tests define them first. Sheet
 * creation depends on a flag and a replaceable function held outside the tests.
 */
#include "app/import_articles.h"

#include "app/config.h"
#include "app/depot_listes.h"
#include "app/depot_parametres.h"
#include "app/ecriture_xlsx.h"
#include "app/tableur.h"
#include "app/tarifs.h"
#include "articles_communs.h"
#include "liaison_test.h"
#include "support/ecriture_test.h"
#include "tableur_test.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

namespace ia = app::import_articles;
namespace ac = articles_communs;

namespace {

class ImportArticles : public tests::BaseLiaison {
protected:
    // The flag and the installed function are shared by the whole process, so a value left by one
    // test would reach the next.
    void TearDown() override
    {
        ac::interne::_installer_creation_fiche({});
        ac::_creation_fiches_autorisee = false;
        BaseLiaison::TearDown();
    }
    static ia::Analyse analyser(const char* nom, const QByteArray& csv)
    {
        return ia::analyser_import(tests::ecrire_octets(nom, csv));
    }
    // Gives the refusal text, or "(accepté)" when nothing is thrown, so a file let through by
    // mistake fails the comparison with a readable value.
    static QString refus(const QString& chemin)
    {
        try {
            ia::analyser_import(chemin);
        } catch (const ia::FichierImportInvalide& e) {
            return e.message();
        }
        return "(accepté)";
    }
    static QStringList articles(const ia::Correspondance& c)
    {
        QStringList a;
        for (const auto& [article, activite] : c) a << article + "=" + activite;
        return a;
    }
    // QString::number keeps six significant digits and drops trailing zeros, so a price of 150.0
    // shows as 150.
    static QStringList prix(const ia::PrixBase& p)
    {
        QStringList a;
        for (const auto& [article, valeur] : p) a << article + "=" + QString::number(valeur);
        return a;
    }
    static QStringList fiches()
    {
        QStringList noms;
        for (const auto& l : stock().lignes("SELECT nom, unite FROM articles ORDER BY id"))
            noms << l.valeur(0).toString() + "/" + l.valeur(1).toString();
        return noms;
    }
};

// A simple file has one row per article under named columns. In a wide one (large), each header is
// an activity and the cells below it are its articles. A file whose article or activity header is
// not recognised is read as wide.
TEST_F(ImportArticles, DispositionsReconnues)
{
    struct Cas {
        QByteArray csv;
        QString format;
        QStringList correspondance, prix;
    };
    // Case, accents, and hyphens or underscores between words do not matter in a header, but a
    // trailing underscore or a double space does. "Article;Prix" has no activity column, so 12
    // becomes an article of the activity Prix. When two columns fill the same role here, the right
    // one wins: prices 1 and 2 give 2, articles A and B give B.
    const std::vector<Cas> cas{
        {"Article;Activité;Prix de base\nA;X;12,5\n", "simple", {"A=X"}, {"A=12.5"}},
        {"ARTICLE;activite;PRIX-DE-BASE\nA;X;3\n", "simple", {"A=X"}, {"A=3"}},
        {"Nom_article;Catégorie;Prix\nA;X;4\n", "simple", {"A=X"}, {"A=4"}},
        {"Article;Activité;Prix de base (DH)\nA;X;4\n", "simple", {"A=X"}, {}},
        {"Article_;Activité\nA;X\n", "large", {"A=Article_", "X=Activité"}, {}},
        {"Nom  article;Activité\nA;X\n", "large", {"A=Nom  article", "X=Activité"}, {}},
        {"Article;Prix\nA;12\n", "large", {"A=Article", "12=Prix"}, {}},
        {"Article;Activité;Prix;Prix de base\nA;X;1;2\n", "simple", {"A=X"}, {"A=2"}},
        {"Article;Activité;Article\nA;X;B\n", "simple", {"B=X"}, {}},
    };
    for (const Cas& c : cas) {
        const auto a = analyser("d.csv", c.csv);
        EXPECT_EQ(a.format, c.format) << c.csv.toStdString();
        EXPECT_EQ(articles(a.correspondance), c.correspondance) << c.csv.toStdString();
        EXPECT_EQ(prix(a.prix_base), c.prix) << c.csv.toStdString();
        EXPECT_EQ(a.total_articles, a.correspondance.size());
    }
}

TEST_F(ImportArticles, PrixEtLignesRepetees)
{
    // Comma and point both serve as decimal mark, and when both appear the last one decides:
    // 1.234,50 and 1,234.50 give 1234.5. 0 and -3 are kept as prices, abc is not. For a repeated
    // article the last activity and the last readable price win, so S ends with B but keeps 7, as
    // "douze" cannot be read. Rows lacking an article or an activity are dropped with their price.
    const auto a = analyser("p.csv",
                            "Article;Activité;Prix de base\n"
                            "a;X;12,5\nb;X;12.5\nc;X;12,50 DH\nd;X;\"9,99 €\"\ne;X;\"1.234,50\"\nf;X;\"1,234.50\"\n"
                            "g;X;abc\nh;X;0\ni;X;-3\n"
                            "R;A;7\nR;B;8\nS;A;7\nS;B;douze\n"
                            "T;;9\n;X;9\n");
    EXPECT_EQ(prix(a.prix_base), (QStringList{"a=12.5", "b=12.5", "c=12.5", "d=9.99", "e=1234.5", "f=1234.5", "h=0",
                                              "i=-3", "R=8", "S=7"}));
    EXPECT_EQ(articles(a.correspondance).mid(9), (QStringList{"R=B", "S=B"}));
    EXPECT_EQ(a.total_articles, 11);
    // A is listed although R and S both end up on B: new activities are gathered from the rows in
    // order of appearance, not from the final pairs.
    EXPECT_EQ(a.activites_nouvelles, (QStringList{"X", "A", "B"}));
}

TEST_F(ImportArticles, CasesDesClasseurs)
{
    // The article comes out as 12.0 here, while the number 12.0 written to the .xlsx below reads
    // back as 12, so the text of a code depends on the format.
    const auto xls = ia::analyser_import(QStringLiteral(TAVU_DONNEES_TESTS_APP "/articles.xls"));
    EXPECT_EQ(articles(xls.correspondance), QStringList{"12.0=Tissu"});
    EXPECT_EQ(prix(xls.prix_base), QStringList{"12.0=5"});

    app::ecriture_xlsx::Classeur c;
    const int f = c.ajouter_feuille("A");
    c.ecrire(f, 0, 0, 0.0);  // seul un zéro : ligne vide, au-dessus de l'en-tête
    c.ecrire(f, 1, 0, QStringLiteral("Article"));
    c.ecrire(f, 1, 1, QStringLiteral("Activité"));
    c.ecrire(f, 2, 0, 12.0);
    c.ecrire(f, 2, 1, QStringLiteral("Tissu"));
    c.ecrire(f, 3, 0, 0.0);
    c.ecrire(f, 3, 1, QStringLiteral("Tissu"));
    const QString chemin = tests::chemin_tmp("cases.xlsx");
    c.enregistrer(chemin);
    const auto xlsx = ia::analyser_import(chemin);
    EXPECT_EQ(xlsx.format, "simple");
    EXPECT_EQ(articles(xlsx.correspondance), (QStringList{"12=Tissu", "0=Tissu"}));

    const auto entete = analyser("entete.csv", "\n;\nArticle;Activité\n");
    EXPECT_EQ(entete.total_articles, 0);
    EXPECT_EQ(entete.format, "simple");
}

TEST_F(ImportArticles, DispositionLargeEtActivitesConnues)
{
    app::depot::definir_activites({"Tissu", "Électricité"});
    const qint64 client = ajouter_client("Atlas");
    // An activity used by an operation counts as known without being in the defined list, so the
    // ancienne column resolves to Ancienne.
    ajouter_operation(client, {{"activite", "Ancienne"}});
    // Coton is first under TISSU, then under the second Nouvelle column: the later row wins, but
    // the entry keeps its first position. The x lies under an empty header and is ignored.
    const auto a = analyser("l.csv",
                            "TISSU;electricite;ancienne;Nouvelle;;Nouvelle;Vide\n"
                            "Coton;Câble;Vieux;N1;x;N2\n"
                            "Lin;;;;;Coton\n");
    EXPECT_EQ(a.format, "large");
    EXPECT_EQ(articles(a.correspondance),
              (QStringList{"Coton=Nouvelle", "Câble=Électricité", "Vieux=Ancienne", "N1=Nouvelle", "N2=Nouvelle",
                           "Lin=Tissu"}));
    // Unknown columns are listed one by one, so Nouvelle appears twice, while new activities are
    // listed once. Vide counts even without articles.
    EXPECT_EQ(a.colonnes_inconnues, (QStringList{"Nouvelle", "Nouvelle", "Vide"}));
    EXPECT_EQ(a.activites_nouvelles, (QStringList{"Nouvelle", "Vide"}));
    EXPECT_TRUE(a.prix_base.isEmpty());
}

TEST_F(ImportArticles, FichiersRefuses)
{
    EXPECT_EQ(refus(tests::chemin_tmp("absent.csv")), "Le fichier n'existe pas.");
    EXPECT_EQ(refus(tests::dossier_tmp()), "Le fichier n'existe pas.");
    EXPECT_EQ(refus(tests::ecrire_octets("x.pdf", "a")), "Fichier illisible : Format non reconnu : .pdf");
    EXPECT_EQ(refus(tests::ecrire_octets("blancs.csv", " ; \n\n;\n")), "Le fichier est vide.");
}

TEST_F(ImportArticles, ExecutionSurLesDeuxBases)
{
    creer_base_stock();
    ac::autoriser_creation_fiches();
    app::depot::definir_activites({"Tissu"});
    tavustock::depot::creer_article({{"nom", "Velours"}, {"unite", tavustock::config::UNITE_METRE}});
    // This earlier price shows what a 0 in the file does: it removes the price instead of storing
    // zero.
    app::tarifs::definir_prix_base("Toile  fine", 7.0);
    // One article is made to fail while the others reach the real function. The refusal must not
    // stop the import, and the pair for that article is still stored.
    ac::interne::_installer_creation_fiche([](const commun::Enregistrement& d) -> qint64 {
        if (d.valeur("nom").toString() == QString::fromUtf8("Refusé")) throw commun::ErreurValeur("Refus forcé.");
        return tavustock::depot::creer_article(d);
    });
    // The analysis keeps Coton and COTON apart, hence 6 articles, but the database merges them
    // regardless of case into 5 rows: first spelling Coton, last activity Tissu, and price 10
    // because COTON brings none.
    const auto a = analyser("e.csv",
                            "Article;Activité;Prix de base\n"
                            "Coton;Mercerie;10\nToile  fine;Tissu;0\nCOTON;Tissu;\nvelours;Nouvelle;5\n"
                            "Refusé;tissu;\nZinc;Tissu;2\n");
    EXPECT_EQ(a.activites_nouvelles, (QStringList{"Mercerie", "Nouvelle"}));
    const qint64 journal_tarifs = compter("SELECT COUNT(*) FROM journal WHERE action = 'Tarif'");
    // The empty name and TISSU show that the result returns the requested list as it is, while the
    // stored activities gain only Mercerie and Nouvelle.
    const auto r = ia::executer_import(a.correspondance, a.prix_base, a.activites_nouvelles + QStringList{"", "TISSU"});
    EXPECT_EQ(r.articles, 6);
    EXPECT_EQ(r.prix_base, 4);
    EXPECT_EQ(r.activites_ajoutees, (QStringList{"Mercerie", "Nouvelle", "", "TISSU"}));

    EXPECT_EQ(app::depot::activites(false), (QStringList{"Tissu", "Mercerie", "Nouvelle"}));
    EXPECT_EQ(app::depot::valeurs_liste(app::config::CATEGORIE_ARTICLE).size(), 5);
    QStringList stockees;
    for (const auto& e : app::depot::lister_correspondance_articles())
        stockees << e.valeur("article").toString() + "=" + e.valeur("activite").toString();
    EXPECT_EQ(stockees, (QStringList{"Coton=Tissu", "Refusé=tissu", "Toile  fine=Tissu", "velours=Nouvelle",
                                     "Zinc=Tissu"}));
    EXPECT_EQ(app::tarifs::obtenir_prix_base("Coton"), 10.0);
    EXPECT_FALSE(app::tarifs::obtenir_prix_base("Toile  fine"));
    EXPECT_EQ(app::tarifs::obtenir_prix_base("velours"), 5.0);
    EXPECT_EQ(compter("SELECT COUNT(*) FROM journal WHERE action = 'Tarif'"), journal_tarifs + 4);
    // Nom de stock normalisé, une fiche par article, la fiche refusée passée.
    EXPECT_EQ(fiches(), (QStringList{"Velours/Mètre", "Coton/Mètre", "Toile fine/Mètre", "Zinc/Mètre"}));
}

TEST_F(ImportArticles, FichesSelonLeStockEtLeCatalogue)
{
    const ia::Correspondance c{{"Coton", "Tissu"}};
    // Sans base de stock sur ce poste : l'import réussit sans fiche.
    ac::autoriser_creation_fiches();
    EXPECT_EQ(ia::executer_import(c).articles, 1);
    EXPECT_FALSE(base_stock_existe());

    creer_base_stock();
    ac::autoriser_creation_fiches(false);
    ia::executer_import(c);
    EXPECT_TRUE(fiches().isEmpty());

    ac::autoriser_creation_fiches();
    // The unit of a new sheet follows this setting. An article imported earlier still gets its
    // sheet if the stock has none.
    app::depot::definir_parametre("unite_travail", app::config::UNITE_QUANTITE_TRAVAIL);
    ia::executer_import(c);
    EXPECT_EQ(fiches(), QStringList{"Coton/Quantité"});
}

TEST_F(ImportArticles, ExportPuisReimport)
{
    EXPECT_EQ(ia::exporter_correspondance(tests::chemin_tmp("vide.xlsx")), tests::chemin_tmp("vide.xlsx"));
    EXPECT_TRUE(tests::lire_membre_zip(tests::chemin_tmp("vide.xlsx"), "xl/worksheets/sheet1.xml")
                    .contains("<autoFilter ref=\"A1:C1\"/>"));
    try {
        ia::exporter_correspondance(tests::chemin_tmp("x.ods"));
        ADD_FAILURE() << "format accepté";
    } catch (const ia::FichierImportInvalide& e) {
        EXPECT_EQ(e.message(), "Format non reconnu. Utilisez .xlsx ou .csv.");
    }
    EXPECT_FALSE(QFile::exists(tests::chemin_tmp("x.ods")));

    ia::executer_import({{"Zinc", "Métal"}, {"coton; \"peigné\"", "Tissu"}, {"Ardoise", "Pierre"}},
                        {{"Zinc", 12.5}, {"coton; \"peigné\"", 150.0}});
    const QString csv = ia::exporter_correspondance(tests::chemin_tmp("c.csv"));
    QFile f(csv);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("\xEF\xBB\xBF"
                                      "Article;Activité;Prix de base\r\n"
                                      "Ardoise;Pierre;\r\n"
                                      "\"coton; \"\"peigné\"\"\";Tissu;150.0\r\n"
                                      "Zinc;Métal;12.5\r\n"));

    const QString xlsx = ia::exporter_correspondance(tests::chemin_tmp("c.XLSX"));
    const auto feuilles = app::tableur::classeur_xlsx(xlsx);
    ASSERT_EQ(feuilles.size(), 1u);
    EXPECT_EQ(feuilles[0].nom, "Articles");
    const QByteArray feuille = tests::lire_membre_zip(xlsx, "xl/worksheets/sheet1.xml");
    EXPECT_TRUE(feuille.contains("<autoFilter ref=\"A1:C4\"/>"));
    EXPECT_TRUE(feuille.contains("topLeftCell=\"A2\""));
    for (const char* largeur : {"width=\"34\"", "width=\"24\"", "width=\"18\""}) EXPECT_TRUE(feuille.contains(largeur));

    // Both formats must give back the same data; Ardoise has no price and must not return with 0.
    for (const QString& chemin : {csv, xlsx}) {
        const auto a = ia::analyser_import(chemin);
        EXPECT_EQ(a.format, "simple");
        EXPECT_EQ(articles(a.correspondance),
                  (QStringList{"Ardoise=Pierre", "coton; \"peigné\"=Tissu", "Zinc=Métal"}));
        EXPECT_EQ(prix(a.prix_base), (QStringList{"coton; \"peigné\"=150", "Zinc=12.5"}));
    }

    // LibreOffice relit le classeur écrit : mêmes lignes.
    const QString dossier = tests::chemin_tmp("lo");
    QDir().mkpath(dossier);
    QProcess soffice;
    // A separate profile keeps this run apart from a LibreOffice already open, which could
    // otherwise take over the command.
    soffice.start("soffice", {"-env:UserInstallation=file://" + dossier + "/profil", "--headless", "--convert-to",
                              "csv:Text - txt - csv (StarCalc):59,34,76", "--outdir", dossier, xlsx});
    // This also returns false when soffice cannot be started, so the test needs LibreOffice
    // installed.
    ASSERT_TRUE(soffice.waitForFinished(120000));
    QFile converti(dossier + "/c.csv");
    ASSERT_TRUE(converti.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(converti.readAll()).split(QRegularExpression("\r?\n"), Qt::SkipEmptyParts),
              (QStringList{"Article;Activité;Prix de base", "Ardoise;Pierre;",
                           "\"coton; \"\"peigné\"\"\";Tissu;150", "Zinc;Métal;12.5"}));
}

}  // namespace
