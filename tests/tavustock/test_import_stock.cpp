// Analyse d'un fichier de stock initial : en-têtes, feuille choisie, lignes
// lues une à une, formats refusés.
#include "tavustock/import_stock.h"

#include "app/ecriture_xlsx.h"
#include "app/tableur_test.h"

#include <gtest/gtest.h>

namespace is = tavustock::import_stock;

namespace {

using Lignes = std::vector<is::LigneAnalysee>;

// Checks how a stock file becomes a list of analysed lines, without touching a stock database.
// Small files are written on the spot as text, raw bytes or workbooks, then given to
// analyser_import. A fault in one row stays on that row, in its error or note, while an unusable
// file is refused as a whole by an exception, which a helper turns into text for comparison.
// Stored files in three formats finally have to give the same lines.
QString csv(const QString& nom, const QString& contenu) { return tests::ecrire_octets(nom, contenu.toUtf8()); }

QString message_refus(const QString& chemin)
{
    try {
        is::analyser_import(chemin);
    } catch (const is::FichierImportInvalide& e) {
        return e.message();
    }
    // Returned when nothing was thrown, so a missing refusal shows up as a readable mismatch.
    // Exceptions of other types are not caught here and fail the test.
    return QStringLiteral("(aucun refus)");
}

// Fichiers faits une fois avec LibreOffice depuis stock_initial.csv :
// soffice --headless --infilter="CSV:44,34,76,1" --convert-to xls|ods stock_initial.csv
QString fichier_du_depot(const QString& nom)
{
    return QStringLiteral(TAVU_RACINE_SOURCES "/tests/tavustock/fichiers/") + nom;
}

const QString COLONNES_INTROUVABLES = QStringLiteral(
    "Colonnes attendues introuvables : Article, Dépôt, Quantité (Prix de revient, Seuil et Unité facultatifs).");

TEST(ImportStockEntetes, AliasColonneDeDroiteEtColonnesManquantes)
{
    // Casse, accents et blancs des bouts ne comptent pas ; « (DH) » n'est plus l'en-tête connu.
    Lignes l = is::analyser_import(
        csv("alias.csv", "NOM ARTICLE; Entrepôt ;Qté;Prix de revient (DH);cout unitaire\nTissu;Central;5;12;3\n"));
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(l[0].article, "Tissu");
    EXPECT_EQ(l[0].depot, "Central");
    EXPECT_EQ(l[0].quantite, 5.0);
    // Two price-like columns hold 12 and 3. Getting 3 proves that the one with « (DH) » is ignored
    // and that « cout unitaire » is accepted as an alias.
    EXPECT_EQ(l[0].prix_revient, 3.0);
    EXPECT_FALSE(l[0].feuille);

    l = is::analyser_import(csv("deux.csv", "Article;Stock;Magasin;Quantité\nA;1;D;2\n"));
    ASSERT_EQ(l.size(), 1u);
    // The right-hand column gives the quantity: 2 from Quantité, not 1 from Stock.
    EXPECT_EQ(l[0].quantite, 2.0);

    // Sans dépôt en en-tête, une ligne plus bas qui conviendrait ne compte pas.
    EXPECT_EQ(message_refus(csv("sans_depot.csv", "Article;Quantité\nArticle;Dépôt;Quantité\n")),
              COLONNES_INTROUVABLES);
    EXPECT_EQ(is::_normaliser(QStringLiteral("  Seuil de réapprovisionnement ")), "seuil de reapprovisionnement");
    // The œ ligature does not split into a letter and an accent, so it is dropped and not written
    // « oe ».
    EXPECT_EQ(is::_normaliser(QStringLiteral("Cœur")), "cur");
}

TEST(ImportStockFeuilles, FeuilleDuStockPuisPremiereCandidate)
{
    // Builds sheets that differ only by title and second header: « Dépôt » makes a sheet usable, «
    // Ville » does not. The title is also written as the depot name, so the result tells which
    // sheet was read.
    const auto classeur = [](const QString& nom, const std::vector<std::pair<QString, bool>>& feuilles) {
        app::ecriture_xlsx::Classeur c;
        for (const auto& [titre, complete] : feuilles) {
            const int f = c.ajouter_feuille(titre);
            // Une ligne vide avant l'en-tête : ignorée.
            c.ecrire(f, 1, 0, QStringLiteral("Article"));
            c.ecrire(f, 1, 1, complete ? QStringLiteral("Dépôt") : QStringLiteral("Ville"));
            c.ecrire(f, 1, 2, QStringLiteral("Quantité"));
            c.ecrire(f, 2, 0, QStringLiteral("Tissu"));
            c.ecrire(f, 2, 1, titre);
            c.ecrire(f, 2, 2, 4.0);
        }
        const QString chemin = tests::chemin_tmp(nom);
        c.enregistrer(chemin);
        return chemin;
    };
    // Clients comes first and has every column, yet Inventaire is chosen: a sheet name that
    // suggests stock goes before sheet order.
    Lignes l = is::analyser_import(classeur("trois.xlsx", {{"Clients", true}, {"Notes", false}, {"Inventaire", true}}));
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(l[0].depot, "Inventaire");
    EXPECT_EQ(l[0].feuille, "Inventaire");
    // The data sits on the third row of the sheet but is numbered 2, because the empty first row
    // is not counted.
    EXPECT_EQ(l[0].ligne, 2);

    // With no telling name, the first usable sheet is taken. The capital extension must be
    // accepted too.
    l = is::analyser_import(classeur("deux.XLSM", {{"Feuil1", true}, {"Feuil2", true}}));
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(l[0].feuille, "Feuil1");

    // One sheet is empty and the other lacks the depot column, so neither is usable; the message
    // must still name both, in workbook order.
    app::ecriture_xlsx::Classeur vide;
    vide.ajouter_feuille(QStringLiteral("Feuil1"));
    const int f2 = vide.ajouter_feuille(QStringLiteral("Feuil2"));
    vide.ecrire(f2, 0, 0, QStringLiteral("Article"));
    vide.ecrire(f2, 0, 1, QStringLiteral("Quantité"));
    vide.enregistrer(tests::chemin_tmp(QStringLiteral("aucune.xlsx")));
    EXPECT_EQ(message_refus(tests::chemin_tmp(QStringLiteral("aucune.xlsx"))),
              "Aucune feuille de stock compatible trouvée. Le fichier doit contenir une feuille avec les colonnes "
              "Article, Dépôt et Quantité. Feuilles trouvées : Feuil1, Feuil2.");
}

TEST(ImportStockLignes, ChaqueLigneAnalyseeAPart)
{
    const QString chemin = csv("lignes.csv",
                               "Article;Dépôt;Quantité;Seuil;Prix de revient;Unité\n"
                               ";;;;;\n"
                               "Tissu  A;Central;;;; m \n"           // 2
                               "Vis;Central;0;;;\n"                   // 3
                               "Clou;Central;1 200,50;-5;0;\n"        // 4
                               "Corde;Central;593 m;;;\n"             // 5
                               "Colle;;abc;;;\n"                      // 6
                               "Sable;Central;-5;;-5;\n"              // 7
                               "vis;central;7;x;;\n"                  // 8 : seuil illisible, ne compte pas
                               "Court;Central\n"                      // 9
                               "VIS;CENTRAL;9;;;\n"                   // 10 : remplace la 3
                               "Clou;Central;;;;\n");                 // 11 : sans quantité, ne remplace rien
    const Lignes l = is::analyser_import(chemin);
    // Eleven rows follow the header and one is blank, which leaves ten results, rows in error
    // included.
    ASSERT_EQ(l.size(), 10u);
    struct Attendu {
        int ligne;
        QString article;
        std::optional<double> quantite;
        std::optional<QString> erreur;
        QString note;
    };
    const std::vector<Attendu> attendus{
        {2, "Tissu A", std::nullopt, std::nullopt, "quantité vide : stock inchangé"},
        {3, "Vis", 0.0, std::nullopt, "remplacée par la ligne 10"},
        {4, "Clou", 1200.5, std::nullopt, ""},
        {5, "Corde", std::nullopt, "Quantité illisible : « 593 m » n'est pas un nombre", ""},
        {6, "Colle", std::nullopt,
         "Article ou dépôt manquant ; Quantité illisible : « abc » n'est pas un nombre", ""},
        {7, "Sable", -5.0, "Prix de revient négatif", ""},
        {8, "vis", 7.0, "Seuil illisible : « x » n'est pas un nombre", ""},
        {9, "Court", std::nullopt, std::nullopt, "quantité vide : stock inchangé"},
        {10, "VIS", 9.0, std::nullopt, ""},
        {11, "Clou", std::nullopt, std::nullopt, "quantité vide : stock inchangé"},
    };
    for (size_t i = 0; i < attendus.size(); ++i) {
        SCOPED_TRACE(attendus[i].ligne);
        EXPECT_EQ(l[i].ligne, attendus[i].ligne);
        EXPECT_EQ(l[i].article, attendus[i].article);
        EXPECT_EQ(l[i].quantite, attendus[i].quantite);
        EXPECT_EQ(l[i].erreur, attendus[i].erreur);
        EXPECT_EQ(l[i].note, attendus[i].note);
    }
    EXPECT_EQ(l[0].unite, "m");
    // A negative threshold is accepted as it stands, unlike a negative price.
    EXPECT_EQ(l[2].seuil, -5.0);
    // A typed 0 is a real price; an empty cell, as for « Corde » below, gives no value.
    EXPECT_EQ(l[2].prix_revient, 0.0);
    EXPECT_EQ(l[6].seuil, std::nullopt);
    // Names keep the case of the file, even though pairs are compared without regard to it.
    EXPECT_EQ(l[6].depot, "central");
    // The row stops after two cells; the missing ones read as empty.
    EXPECT_EQ(l[7].unite, "");
    EXPECT_EQ(l[3].prix_revient, std::nullopt);

    // Deux lignes du même couple : seule la première est remplacée.
    const Lignes d = is::analyser_import(csv("doublon.csv", "Article;Dépôt;Quantité\nA;D;1\nB;D;2\na;d;3\n"));
    EXPECT_EQ(d[0].note, "remplacée par la ligne 4");
    EXPECT_EQ(d[2].note, "");
    // Un dépôt sans ses accents est un autre dépôt.
    const Lignes accents = is::analyser_import(csv("accents.csv", "Article;Dépôt;Quantité\nA;Dépôt;1\nA;Depot;2\n"));
    // Accents are ignored in headers but count in names.
    EXPECT_EQ(accents[0].note, "");
}

TEST(ImportStockFormats, RefusDuFichierEntier)
{
    struct Cas {
        QString chemin;
        QString message;
    };
    // The extension is reported in lower case, cells holding only blanks count as empty, and a
    // title above the header is not skipped the way an empty row is.
    const std::vector<Cas> cas{
        {tests::chemin_tmp("absent.csv"), "Le fichier n'existe pas."},
        {tests::ecrire_octets("rapport.PDF", "%PDF"), "Format non reconnu (.pdf)."},
        {tests::ecrire_octets("stock", "Article;Dépôt;Quantité\n"), "Format non reconnu (aucune extension)."},
        {tests::ecrire_octets("abime.ods", QByteArray(300, 'x')), ""},  // préfixe seulement
        {csv("blanc.csv", " ; \n\n;;\n"), "Le fichier est vide."},
        {csv("titre.csv", "Inventaire 2026\nArticle;Dépôt;Quantité\n"), COLONNES_INTROUVABLES},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.chemin.toStdString());
        const QString recu = message_refus(c.chemin);
        // An empty expected message means that only the start of the text is checked.
        if (c.message.isEmpty())
            EXPECT_TRUE(recu.startsWith("Fichier ODS illisible : ")) << recu.toStdString();
        else
            EXPECT_EQ(recu, c.message);
    }
    // A header with no rows below it is a valid file with zero lines, not a refusal.
    EXPECT_TRUE(is::analyser_import(csv("entete.csv", "Article;Dépôt;Quantité\n")).empty());
    // Un .xls abîmé n'est pas reformulé : l'erreur du lecteur remonte.
    const QString xls = tests::ecrire_octets("abime.xls", QByteArray(600, 'x'));
    // Handlers are tried in order, so a refusal reworded by the import is recorded as such even if
    // it is also a commun::Erreur. Two flags also show the case where nothing is thrown.
    bool reformule = false, remonte = false;
    try {
        is::analyser_import(xls);
    } catch (const is::FichierImportInvalide&) {
        reformule = true;
    } catch (const commun::Erreur&) {
        remonte = true;
    }
    EXPECT_TRUE(remonte && !reformule);
}

TEST(ImportStockFormats, MemesLignesDuCsvDuXlsEtDuOds)
{
    for (const QString nom : {"stock_initial.csv", "stock_initial.xls", "stock_initial.ods"}) {
        SCOPED_TRACE(nom.toStdString());
        const Lignes l = is::analyser_import(fichier_du_depot(nom));
        ASSERT_EQ(l.size(), 3u);
        EXPECT_EQ(l[0].article, "Tissu A");
        EXPECT_EQ(l[0].quantite, 12.5);
        EXPECT_EQ(l[0].unite, "m");
        EXPECT_EQ(l[1].article, "Vis 6 mm");
        EXPECT_EQ(l[1].quantite, 40.0);
        // Un nombre en guise de nom s'écrit sans « .0 ».
        EXPECT_EQ(l[2].article, "123");
        EXPECT_EQ(l[2].depot, "Annexe");
        EXPECT_EQ(l[2].note, "quantité vide : stock inchangé");
        EXPECT_FALSE(l[2].erreur);
        // No sheet name is reported for these formats, even .xls and .ods, whereas the .xlsx lines
        // above carry one.
        EXPECT_FALSE(l[0].feuille);
    }
}

}  // namespace
