/*
 * Checks the sample workbooks by writing them to temporary files and reading them back in two
 * ways. Contents go through the `tableur` reader, which must return the headings, the examples and
 * the help sheet described by the `MODELES` and `AIDES` tables. Layout, which that reader does not
 * give, is searched for in the raw XML members of the xlsx archive. The last checks cover the
 * target path: an existing file is replaced, and a missing folder raises an error.
 */
#include "app/modeles_import.h"

#include "app/tableur.h"
#include "commun/erreurs.h"
#include "tableur_test.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QRegularExpression>

namespace mi = app::modeles_import;

namespace {

QStringList textes(const app::tableur::Ligne& ligne)
{
    QStringList t;
    for (const auto& v : ligne) t << app::tableur::texte(v);
    return t;
}

// Largeurs des colonnes déclarées dans la feuille, dans l'ordre.
std::vector<double> largeurs(const QByteArray& feuille)
{
    std::vector<double> r;
    // Widths are taken in the order of the `<col>` elements, one per element. An element without a
    // width in this attribute form is skipped, which shows up as a wrong count in the callers.
    static const QRegularExpression col(QStringLiteral(R"re(<col [^>]*width="([0-9.]+)")re"));
    for (auto it = col.globalMatch(QString::fromUtf8(feuille)); it.hasNext();) r.push_back(it.next().captured(1).toDouble());
    return r;
}

TEST(ModelesImport, TypesNomsEtTypeInconnu)
{
    EXPECT_EQ(mi::types_disponibles(), (QStringList{"clients", "echeances", "articles", "tarifs", "stock"}));
    EXPECT_EQ(mi::nom_fichier("articles"), "Modele_articles_activites.xlsx");
    // The same unknown type gives two different errors: `nom_fichier` lets the table's
    // out_of_range through, while `ecrire` raises an `ErreurValeur` with a readable message and
    // creates no file.
    EXPECT_THROW(mi::nom_fichier("x"), std::out_of_range);
    const QString chemin = tests::chemin_tmp("inconnu.xlsx");
    try {
        mi::ecrire("x", chemin);
        ADD_FAILURE() << "aucune erreur";
    } catch (const commun::ErreurValeur& e) {
        EXPECT_EQ(e.message(), "Modèle inconnu : x");
    }
    EXPECT_FALSE(QFileInfo::exists(chemin));
}

TEST(ModelesImport, ChaqueModeleSeRelitAvecSesExemples)
{
    for (const QString& type : mi::types_disponibles()) {
        const mi::Modele& m = mi::MODELES.at(type);
        const QString chemin = mi::ecrire(type, tests::chemin_tmp(m.nom_fichier));
        const auto feuilles = app::tableur::classeur_xlsx(chemin);
        ASSERT_EQ(feuilles.size(), 2u) << type.toStdString();
        EXPECT_EQ(feuilles[0].nom, m.titre_feuille);
        EXPECT_EQ(feuilles[1].nom, "Mode d'emploi");
        const auto lignes = app::tableur::lire(chemin);
        // The extra row is the heading, so example `r` is found at row `r + 1` below.
        ASSERT_EQ(lignes.size(), m.exemples.size() + 1);
        EXPECT_EQ(textes(lignes[0]), m.entetes);
        for (size_t r = 0; r < m.exemples.size(); ++r)
            for (size_t c = 0; c < m.exemples[r].size(); ++c) {
                const auto& attendu = m.exemples[r][c];
                // `std::get` throws when the cell holds another type, so this checks that a number
                // comes back as an integer and not as text, besides comparing its value.
                if (const auto* n = std::get_if<qint64>(&attendu))
                    EXPECT_EQ(std::get<qint64>(lignes[r + 1][c]), *n);
                else
                    EXPECT_EQ(std::get<QString>(lignes[r + 1][c]), std::get<QString>(attendu));
            }
        // Aide : titre, phrase en italique, ligne 3 vide, puis les puces.
        const auto& aide = feuilles[1].lignes;
        const QStringList& aides = mi::AIDES.at(type);
        // Three rows come before the bullets, so help text `i` sits at row `3 + i`. An added
        // introductory row would shift both this count and the index below.
        ASSERT_EQ(aide.size(), static_cast<size_t>(3 + aides.size()));
        EXPECT_EQ(app::tableur::texte(aide[0][0]), "Comment remplir ce fichier");
        EXPECT_TRUE(app::tableur::est_vide(aide[2][0]));
        for (int i = 0; i < aides.size(); ++i) EXPECT_EQ(app::tableur::texte(aide[3 + i][0]), "•  " + aides[i]);
    }
}

TEST(ModelesImport, LargeursStylesEtVoletFige)
{
    const std::map<QString, std::vector<double>> attendues{
        {"echeances", {22, 14, 14, 17, 14, 15, 22}},
        {"stock", {20, 16, 14, 14, 14, 18}},
        {"articles", {20, 18, 15}},
        {"tarifs", {22, 20, 15, 15}},
        {"clients", {22, 14, 14, 14, 14, 19, 30, 16, 20}},
    };
    for (const auto& [type, attendu] : attendues) {
        const QString chemin = mi::ecrire(type, tests::chemin_tmp(type + ".xlsx"));
        const QByteArray feuille = tests::lire_membre_zip(chemin, "xl/worksheets/sheet1.xml");
        const auto lues = largeurs(feuille);
        ASSERT_EQ(lues.size(), attendu.size()) << type.toStdString();
        // The tolerance of 1 accepts a small gap between the width asked for and the one written
        // in the file, while a column with a clearly different width still fails.
        for (size_t i = 0; i < attendu.size(); ++i) EXPECT_NEAR(lues[i], attendu[i], 1.0) << type.toStdString() << i;
        // The scrolling part of the sheet starts at A2, which leaves the heading row frozen above
        // it.
        EXPECT_TRUE(feuille.contains("topLeftCell=\"A2\""));
        // Seules les cases d'en-tête portent un style.
        static const QRegularExpression style(QStringLiteral(R"re(<c r="([A-Z]+)([0-9]+)" s=")re"));
        // The second group captured is the row number, so a styled cell in row 2 or below fails
        // here.
        for (auto it = style.globalMatch(QString::fromUtf8(feuille)); it.hasNext();) EXPECT_EQ(it.next().captured(2), "1");
        const QByteArray aide = tests::lire_membre_zip(chemin, "xl/worksheets/sheet2.xml");
        ASSERT_EQ(largeurs(aide).size(), 1u);
        EXPECT_NEAR(largeurs(aide)[0], 90, 1.0);
    }
    // This rereads the file written by the loop above, so "tarifs" has to stay in the table of
    // expected widths.
    const QByteArray styles = tests::lire_membre_zip(tests::chemin_tmp("tarifs.xlsx"), "xl/styles.xml");
    EXPECT_TRUE(styles.contains("rgb=\"FF1F4E78\""));
    EXPECT_TRUE(styles.contains("rgb=\"FFFFFFFF\""));
    EXPECT_TRUE(styles.contains("horizontal=\"center\" vertical=\"center\""));
    EXPECT_TRUE(styles.contains("<i/>"));
    EXPECT_TRUE(styles.contains("<sz val=\"12\"/>"));
    const QByteArray classeur = tests::lire_membre_zip(tests::chemin_tmp("tarifs.xlsx"), "xl/workbook.xml");
    // Tabs count from 0: an active tab of 1 would open the workbook on the help sheet instead of
    // the one to fill in.
    EXPECT_FALSE(classeur.contains("activeTab=\"1\""));
}

TEST(ModelesImport, FichierRemplaceEtEchecDeLEcrivain)
{
    // The old content is 100000 bytes that are no workbook. Reading the result back shows that it
    // was replaced whole, and the 4 rows are the heading and three examples.
    const QString chemin = tests::ecrire_octets("existant.xlsx", QByteArray(100000, 'x'));
    EXPECT_EQ(mi::ecrire("stock", chemin), chemin);
    EXPECT_EQ(app::tableur::lire(chemin).size(), 4u);
    try {
        mi::ecrire("stock", tests::chemin_tmp("dossier_absent/m.xlsx"));
        ADD_FAILURE() << "aucune erreur";
    } catch (const commun::Erreur& e) {
        EXPECT_FALSE(e.message().isEmpty());
    }
    // The missing folder is not created on the way to the failure.
    EXPECT_FALSE(QFileInfo::exists(tests::chemin_tmp("dossier_absent")));
}

}  // namespace
