// Fichiers de prix : lecture d'un tableur, import sans rien retirer, export CSV.
#include "app/tarifs.h"

#include "liaison_test.h"
#include "tableur_test.h"

#include "app/config.h"
#include "app/ecriture_xlsx.h"
#include "app/modeles_import.h"
#include "commun/erreurs.h"
#include "support/ecriture_test.h"

#include <QFile>

#include <gtest/gtest.h>

namespace tarifs = app::tarifs;
using app::tableur::Valeur;

namespace {

class FichiersPrix : public tests::BaseLiaison {
protected:
    // Adds an article to the list without giving it any price, which lets the export tests check
    // that such an article still gets a line.
    static void ajouter_a_la_liste(const QString& nom)
    {
        tests::ecrire(conn(), "INSERT INTO listes (categorie, valeur) VALUES (?, ?)",
                      {app::config::CATEGORIE_ARTICLE, nom});
        conn().valider();
    }
    // Returns the refusal text, or a marker that no expected message equals when the file is
    // accepted. An exception of another type is not caught and fails the test.
    static QString refus_lecture(const QString& chemin)
    {
        try {
            tarifs::lire_fichier(chemin);
        } catch (const commun::ErreurValeur& e) {
            return e.message();
        }
        return QStringLiteral("(aucun refus)");
    }
    static QByteArray lire_octets(const QString& chemin)
    {
        // Opened without the Text flag, so the "\r\n" endings reach the comparison unchanged on
        // every platform.
        QFile f(chemin);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return f.readAll();
    }
    static QString texte(const Valeur& v) { return app::tableur::texte(v); }
};

TEST_F(FichiersPrix, LignesVidesEcarteesEtNumerotation)
{
    // Blank rows come before the header as well as between the data: the header is the first row
    // with content, and the byte order mark must not stick to the first cell.
    const QString chemin = tests::ecrire_octets(
        "prix.csv", "\xEF\xBB\xBF;;\r\n\r\nArticle;Prix;Client\r\nCâble; 12,5 ;\r\n ; ;\r\nVis;abc;Dupont\r\n");
    const auto lignes = tarifs::lire_fichier(chemin);
    ASSERT_EQ(lignes.size(), 2u);
    // Les cases restent brutes : blancs compris.
    EXPECT_EQ(texte(lignes[0].article), "Câble");
    EXPECT_EQ(texte(lignes[0].prix), " 12,5 ");
    EXPECT_EQ(texte(lignes[1].client), "Dupont");
    EXPECT_EQ(texte(lignes[1].prix_base), "");

    // La ligne après le blanc prend le numéro suivant : 3.
    const auto r = tarifs::importer_lignes(lignes);
    // « Câble » names no client, so its plain price becomes a base price. « Dupont » does not
    // exist in this test, yet the line for « Vis » reports its price, because an unreadable price
    // is refused before the client is looked up.
    EXPECT_EQ(r.base, 1);
    ASSERT_EQ(r.erreurs.size(), 1);
    // Numbers count the rows kept, with the header as 1: « Câble » is 2 and « Vis » is 3, although
    // « Vis » stands on the sixth physical line of the file.
    EXPECT_EQ(r.erreurs[0], std::make_pair(3, QStringLiteral("Prix illisible : « abc »")));
    EXPECT_EQ(tarifs::obtenir_prix_base("Câble"), 12.5);
}

TEST_F(FichiersPrix, FichiersRefusesEtEnTeteSeul)
{
    EXPECT_EQ(refus_lecture(tests::ecrire_octets("sans.csv", "Client;Prix\nDupont;12\n")),
              "La colonne Article est obligatoire.");
    EXPECT_EQ(refus_lecture(tests::ecrire_octets("blanc.csv", " ; \n\n;;\n")), "Le fichier est vide.");
    // The extension is lowercased in the message: "prix.PDF" is reported as .pdf.
    EXPECT_EQ(refus_lecture(tests::ecrire_octets("prix.PDF", "Article\nA\n")),
              "Fichier illisible : Format non reconnu : .pdf");
    const QString absent = refus_lecture(tests::chemin_tmp("absent.csv"));
    EXPECT_TRUE(absent.startsWith("Fichier illisible : ")) << absent.toStdString();
    // The cause after the prefix is not fixed here, so the test asks only that it is not empty.
    EXPECT_GT(absent.size(), QStringLiteral("Fichier illisible : ").size());
    // Un classeur abîmé : le préfixe n'est pas répété.
    const QString abime = refus_lecture(tests::ecrire_octets("abime.xlsx", "pas un zip"));
    EXPECT_TRUE(abime.startsWith("Fichier illisible : ")) << abime.toStdString();
    // mid(1) cuts the first character, which breaks the leading prefix; a match can then come only
    // from a second copy of it.
    EXPECT_FALSE(abime.mid(1).contains("Fichier illisible")) << abime.toStdString();

    // A header without data is a valid file with zero lines, unlike a file whose rows are all
    // blank.
    EXPECT_TRUE(tarifs::lire_fichier(tests::ecrire_octets("entete.csv", "Article;Prix\n")).empty());
}

TEST_F(FichiersPrix, EnTetesRepliesEtColonneLaPlusADroite)
{
    // Headers are matched without regard to case or outer blanks. "prix" and "PRIX" name the same
    // field and the rightmost wins, hence 4 and not 3. "prix  base" with two inner blanks is not
    // recognised, otherwise prix_base would be 5 instead of 2.
    const QString chemin = tests::ecrire_octets(
        "entetes.csv", "Article; NOM CLIENT ;Prix spécial;Prix Base;prix;PRIX;prix  base;Autre\nA;Dupont;1;2;3;4;5;6\nB\n");
    const auto lignes = tarifs::lire_fichier(chemin);
    ASSERT_EQ(lignes.size(), 2u);
    EXPECT_EQ(texte(lignes[0].client), "Dupont");
    EXPECT_EQ(texte(lignes[0].prix_special), "1");
    EXPECT_EQ(texte(lignes[0].prix_base), "2");
    EXPECT_EQ(texte(lignes[0].prix), "4");
    // Ligne courte : les champs manquants sont le texte vide.
    EXPECT_EQ(texte(lignes[1].article), "B");
    // The variant must hold a QString, because code that reads the cell relies on a missing field
    // looking like an empty one.
    EXPECT_TRUE(std::holds_alternative<QString>(lignes[1].prix_special));
    EXPECT_EQ(texte(lignes[1].prix_special), "");
}

TEST_F(FichiersPrix, RegleDeChaqueLigne)
{
    const qint64 dupont = ajouter_client("Dupont");
    // The plain price fills one gap: the special price when a client is named (a1), the base price
    // otherwise (a5 has no client, but its own base price 15 beats the plain 16). With a client,
    // an explicit base or special price makes the plain one unused, as in a2 and a3. A special
    // price without a client has no place to go and the line is ignored (a4).
    const struct {
        const char* article;
        Valeur client, prix, prix_base, prix_special;
        // Expected counters for this one line. A line with both prices raises base and special
        // together (a6), and a refused line raises none of the three.
        int base, special, ignores;
        QString erreur;
        // Prices read back afterwards. They catch a line that is counted correctly but written to
        // the wrong table, or partly written before a refusal.
        std::optional<double> base_apres, special_apres;
    } cas[] = {
        {"a1", "Dupont", "10", "", "", 0, 1, 0, {}, std::nullopt, 10.0},
        {"a2", "Dupont", "", "11", "", 1, 0, 0, {}, 11.0, std::nullopt},
        {"a3", "Dupont", "13", "", "12", 0, 1, 0, {}, std::nullopt, 12.0},
        {"a4", "", "", "", "14", 0, 0, 1, {}, std::nullopt, std::nullopt},
        {"a5", "", "16", "15", "", 1, 0, 0, {}, 15.0, std::nullopt},
        {"a6", " dupont ", "", "18", "17", 1, 1, 0, {}, 18.0, 17.0},
        {"a7", "Dupont", "", "", "", 0, 0, 1, {}, std::nullopt, std::nullopt},
        // Le premier refus dans l'ordre base, spécial, prix ; client inconnu tu.
        {"a8", "Inconnu", "", "abc", "", 0, 0, 0, "Prix illisible : « abc »", std::nullopt, std::nullopt},
        {"a9", "Inconnu", "abc", "-1", "0", 0, 0, 0, "Prix nul ou négatif : « -1 »", std::nullopt, std::nullopt},
        {"a10", "Dupont", "abc", "", "0", 0, 0, 0, "Prix nul ou négatif : « 0 »", std::nullopt, std::nullopt},
        {"a11", "", "abc", "", "", 0, 0, 0, "Prix illisible : « abc »", std::nullopt, std::nullopt},
        // Un prix valide n'est pas écrit quand la ligne est refusée.
        {"a12", "", "12", "", "-1", 0, 0, 0, "Prix nul ou négatif : « -1 »", std::nullopt, std::nullopt},
        {"a13", "", true, "", "", 0, 0, 0, "Prix illisible : « True »", std::nullopt, std::nullopt},
        {"a14", "Inconnu", "", "", "", 0, 0, 0, "Client introuvable : Inconnu", std::nullopt, std::nullopt},
        {"a15", "Inconnu", "5", "", "", 0, 0, 0, "Client introuvable : Inconnu", std::nullopt, std::nullopt},
        {"  ", "Dupont", "5", "", "", 0, 0, 0, "Article manquant", std::nullopt, std::nullopt},
        // Cases de classeur : un réel entier ne prend pas « .0 ».
        {"a16", qint64(0), 19.5, "", "", 1, 0, 0, {}, 19.5, std::nullopt},
    };
    for (const auto& k : cas) {
        tarifs::LigneImportPrix l;
        l.article = QString::fromUtf8(k.article);
        l.client = k.client;
        l.prix = k.prix;
        l.prix_base = k.prix_base;
        l.prix_special = k.prix_special;
        // Each case is imported alone, hence the fixed number 2 in the error check below. The
        // database is shared by the whole loop, so every case needs its own article name to start
        // without a price.
        const auto r = tarifs::importer_lignes({l});
        SCOPED_TRACE(k.article);
        EXPECT_EQ(r.base, k.base);
        EXPECT_EQ(r.special, k.special);
        EXPECT_EQ(r.ignores, k.ignores);
        if (k.erreur.isEmpty()) {
            EXPECT_TRUE(r.erreurs.isEmpty()) << r.erreurs.value(0).second.toStdString();
        } else {
            ASSERT_EQ(r.erreurs.size(), 1);
            EXPECT_EQ(r.erreurs[0], std::make_pair(2, k.erreur));
        }
        EXPECT_EQ(tarifs::obtenir_prix_base(k.article), k.base_apres);
        // Asked for Dupont even when the line names another client or none, which shows that no
        // price lands on the wrong client.
        EXPECT_EQ(tarifs::obtenir_prix_special(dupont, k.article), k.special_apres);
    }

    tarifs::LigneImportPrix nombre;
    // A numeric cell used as an article name loses its ".0": 1200.0 is stored as "1200", so the
    // same article typed as text or as a number meets one row.
    nombre.article = 1200.0;
    nombre.prix = 7.0;
    EXPECT_EQ(tarifs::importer_lignes({nombre}).base, 1);
    EXPECT_EQ(tarifs::obtenir_prix_base("1200"), 7.0);
    EXPECT_EQ(tarifs::obtenir_prix_base("1200.0"), std::nullopt);
    // Zero and false become empty text, which is why the client cell holding 0 in case a16 counts
    // as no client and the price goes to the base.
    EXPECT_EQ(tarifs::_texte_case(0.0), "");
    EXPECT_EQ(tarifs::_texte_case(false), "");
    EXPECT_EQ(tarifs::_texte_case(2.5), "2.5");
    EXPECT_EQ(tarifs::_texte_case(QDateTime(QDate(2024, 1, 5), QTime(0, 0))), "2024-01-05 00:00:00");
}

TEST_F(FichiersPrix, CiviliteEtRienNEstJamaisRetire)
{
    const qint64 dupont = ajouter_client("Dupont");
    tarifs::definir_prix_base("X", 5);
    tarifs::definir_prix_base("Y", 6);
    tarifs::definir_prix_special(dupont, "X", 7);
    // « Mme  dupont » has to find « Dupont »: the title, the double blank and the case are all
    // disregarded. The other two lines carry no price for articles that already have one.
    const QString chemin = tests::ecrire_octets(
        "civilite.csv", "Client;Article;Prix;Prix de base;Prix spécial\nMme  dupont;Z;9;;\n;Y;;;\nDupont;X;;;\n");
    const auto r = tarifs::importer_lignes(tarifs::lire_fichier(chemin));
    EXPECT_EQ(r.special, 1);
    // A line without any price is counted as ignored and must not be taken for a removal, although
    // definir_prix_base and definir_prix_special do remove a price when given an empty value.
    EXPECT_EQ(r.ignores, 2);
    EXPECT_TRUE(r.erreurs.isEmpty());
    EXPECT_EQ(tarifs::obtenir_prix_special(dupont, "Z"), 9.0);
    EXPECT_EQ(tarifs::obtenir_prix_special(dupont, "X"), 7.0);
    EXPECT_EQ(tarifs::obtenir_prix_base("X"), 5.0);
    EXPECT_EQ(tarifs::obtenir_prix_base("Y"), 6.0);
}

TEST_F(FichiersPrix, ExportCsvOctetPourOctet)
{
    // The prices cover the number format: 120 is written 120.0, 12.5 keeps its decimal, and 100000
    // must not turn into an exponent. « a;b » contains the field separator and so has to be
    // quoted.
    const qint64 dupont = ajouter_client("Dupont");
    tarifs::definir_prix_base("Câble", 120);
    tarifs::definir_prix_base("Fil", 12.5);
    tarifs::definir_prix_base("Gros", 100000);
    tarifs::definir_prix_base("a;b", 3);
    ajouter_a_la_liste("Sans prix");
    tarifs::definir_prix_special(dupont, "Fil", 11);

    const QString tous = tests::chemin_tmp("tous.csv");
    EXPECT_EQ(tarifs::exporter_csv(tous, std::nullopt), tous);
    // The byte order mark is a separate literal because a hexadecimal escape takes every hex digit
    // that follows: the A of « Article » would be absorbed into \xBF. The order ignores case, as «
    // a;b » comes before « Câble ».
    EXPECT_EQ(lire_octets(tous), QByteArray("\xEF\xBB\xBF"
                                            "Article;Prix de base\r\n"
                                            "\"a;b\";3.0\r\n"
                                            "Câble;120.0\r\n"
                                            "Fil;12.5\r\n"
                                            "Gros;100000.0\r\n"
                                            "Sans prix;\r\n"));
    // 0 choisit aussi la liste de tous les articles.
    const QString zero = tests::chemin_tmp("zero.csv");
    tarifs::exporter_csv(zero, 0);
    EXPECT_EQ(lire_octets(zero), lire_octets(tous));

    const QString client = tests::chemin_tmp("dupont.csv");
    tarifs::exporter_csv(client, dupont);
    // The client file lists all articles, not just those with a special price, and repeats the
    // client name on each line so that it can be imported again. The literal is split here for the
    // same reason, C being a hex digit.
    EXPECT_EQ(lire_octets(client), QByteArray("\xEF\xBB\xBF"
                                              "Client;Article;Prix de base;Prix spécial\r\n"
                                              "Dupont;\"a;b\";3.0;\r\n"
                                              "Dupont;Câble;120.0;\r\n"
                                              "Dupont;Fil;12.5;11.0\r\n"
                                              "Dupont;Gros;100000.0;\r\n"
                                              "Dupont;Sans prix;;\r\n"));
    // Un champ avec guillemet ou saut de ligne est cité, guillemets doublés.
    tarifs::definir_prix_base("dit \"grand\"", 2);
    tarifs::exporter_csv(tous, std::nullopt);
    EXPECT_TRUE(lire_octets(tous).contains("\r\n\"dit \"\"grand\"\"\";2.0\r\n"));
}

TEST_F(FichiersPrix, ExportPuisImportRetablitLesPrix)
{
    const qint64 dupont = ajouter_client("Dupont");
    tarifs::definir_prix_base("Câble", 120);
    // The semicolon checks that the import undoes the quoting added by the export.
    tarifs::definir_prix_base("a;b", 3.25);
    tarifs::definir_prix_special(dupont, "Câble", 99.9);
    const QString tous = tests::chemin_tmp("tous.csv");
    const QString client = tests::chemin_tmp("client.csv");
    tarifs::exporter_csv(tous, std::nullopt);
    tarifs::exporter_csv(client, dupont);

    // The prices are changed or removed first, so that finding the old values again proves the
    // import wrote them.
    tarifs::definir_prix_base("Câble", 1);
    tarifs::definir_prix_base("a;b", QVariant());
    tarifs::definir_prix_special(dupont, "Câble", QVariant());
    auto r = tarifs::importer_lignes(tarifs::lire_fichier(tous));
    EXPECT_EQ(r.base, 2);
    EXPECT_EQ(tarifs::obtenir_prix_base("Câble"), 120.0);
    EXPECT_EQ(tarifs::obtenir_prix_base("a;b"), 3.25);

    // The first import has put 120 back, so the price is spoiled again. The special price is still
    // missing, since the file of all articles holds base prices alone.
    tarifs::definir_prix_base("Câble", 1);
    r = tarifs::importer_lignes(tarifs::lire_fichier(client));
    EXPECT_EQ(r.special, 1);
    // « a;b » already has 3.25 at this point and is counted all the same: the counter follows the
    // prices taken from the file, not the values that change.
    EXPECT_EQ(r.base, 2);
    EXPECT_EQ(tarifs::obtenir_prix_special(dupont, "Câble"), 99.9);
    EXPECT_EQ(tarifs::obtenir_prix_base("Câble"), 120.0);
}

TEST_F(FichiersPrix, EchecDeLectureLaisseLeFichierIntact)
{
    // The target exists beforehand, so a file opened for writing too early would show as lost
    // content.
    const QString chemin = tests::ecrire_octets("existant.csv", "ancien contenu");
    // Un client qui n'existe pas : aucune ligne sans nom n'est écrite.
    EXPECT_THROW(tarifs::exporter_csv(chemin, 424242), commun::ErreurValeur);
    EXPECT_EQ(lire_octets(chemin), "ancien contenu");
    // La base ne se lit plus : l'erreur remonte avant toute écriture.
    conn().executer_script("DROP TABLE tarifs_clients; DROP TABLE tarifs_articles;");
    EXPECT_ANY_THROW(tarifs::exporter_csv(chemin, std::nullopt));
    EXPECT_EQ(lire_octets(chemin), "ancien contenu");
}

TEST_F(FichiersPrix, ClasseurAvecCasesNumeriques)
{
    const qint64 dupont = ajouter_client("Dupont");
    app::ecriture_xlsx::Classeur c;
    const int f = c.ajouter_feuille("Tarifs");
    c.ecrire(f, 0, 0, QStringLiteral("Article"));
    c.ecrire(f, 0, 1, QStringLiteral("Prix de base"));
    c.ecrire(f, 0, 2, QStringLiteral("Client"));
    c.ecrire(f, 0, 3, QStringLiteral("Prix spécial"));
    c.ecrire(f, 1, 0, QStringLiteral("Câble"));
    c.ecrire(f, 1, 1, 27.5);
    // The article is written as a number on purpose, to follow a numeric cell from the workbook to
    // the name "1200". The row above leaves its client and special price cells unwritten, which
    // must read as empty.
    c.ecrire(f, 2, 0, 1200.0);
    c.ecrire(f, 2, 1, 8.0);
    c.ecrire(f, 2, 2, QStringLiteral("Dupont"));
    c.ecrire(f, 2, 3, 6.75);
    const QString chemin = tests::chemin_tmp("tarifs.xlsx");
    c.enregistrer(chemin);

    const auto lignes = tarifs::lire_fichier(chemin);
    ASSERT_EQ(lignes.size(), 2u);
    // Numeric cells arrive as double and not as text, so 27.5 does not go through the parsing of
    // separators.
    EXPECT_TRUE(std::holds_alternative<double>(lignes[0].prix_base));
    const auto r = tarifs::importer_lignes(lignes);
    // The second data line gives a base price and a special price at once: two base prices and one
    // special price from two lines.
    EXPECT_EQ(r.base, 2);
    EXPECT_EQ(r.special, 1);
    EXPECT_TRUE(r.erreurs.isEmpty());
    EXPECT_EQ(tarifs::obtenir_prix_base("Câble"), 27.5);
    EXPECT_EQ(tarifs::obtenir_prix_base("1200"), 8.0);
    EXPECT_EQ(tarifs::obtenir_prix_special(dupont, "1200"), 6.75);
}

TEST_F(FichiersPrix, LeModeleDesTarifsSImporte)
{
    // The template must stay readable by the importer: renaming one of its headers or changing its
    // sample rows can break this test.
    const QString chemin = app::modeles_import::ecrire("tarifs", tests::chemin_tmp("Modele_tarifs.xlsx"));
    const auto r = tarifs::importer_lignes(tarifs::lire_fichier(chemin));
    EXPECT_EQ(r.base, 1);
    EXPECT_EQ(tarifs::obtenir_prix_base("ARTICLE EXEMPLE A"), 150.0);
    ASSERT_EQ(r.erreurs.size(), 1);
    // The sample client does not exist in the test database, so the second sample line is refused
    // as number 3 while the first one is still imported.
    EXPECT_EQ(r.erreurs[0], std::make_pair(3, QStringLiteral("Client introuvable : Client Exemple SARL")));
}

}  // namespace
