// Écriture de classeurs : dates, formules sans résultat, filtres, polices et alignement.
#include "app/ecriture_xlsx.h"

#include "app/tableur.h"
#include "classeur_lu_test.h"

#include <gtest/gtest.h>

namespace x = app::ecriture_xlsx;

// Writes a small workbook with app::ecriture_xlsx, then checks it twice: through the raw XML
// parts, and through app::tableur as an importer would read it. Rows and columns are counted from
// zero when writing, while the checks use cell names such as A1. The file must be saved before
// either reading can begin.
TEST(EcritureXlsx, DatesFormulesFiltresEtStyles)
{
    x::Classeur c;
    const int f = c.ajouter_feuille("Feuille d'essai");
    x::Style date;
    date.format_nombre = "DD/MM/YYYY";
    date.police = "Arial";
    x::Style autre_date = date;
    autre_date.gras = true;
    x::Style centre;
    centre.centre_horizontal = true;
    const int s_date = c.ajouter_style(date);
    const int s_date_gras = c.ajouter_style(autre_date);
    const int s_centre = c.ajouter_style(centre);
    c.ecrire(f, 0, 0, QDate(2026, 3, 1), s_date);
    // Expected as 61, because the Excel calendar counts a 29 February 1900 that never existed.
    c.ecrire(f, 1, 0, QDate(1900, 3, 1), s_date_gras);
    // An invalid date leaves a styled cell without a value.
    c.ecrire(f, 2, 0, QDate(), s_date);
    // The leading equals sign is optional: it is removed here and absent from the next formula.
    c.ecrire(f, 0, 1, x::Formule{"=SUM(A1:A2)"}, s_centre);
    c.ecrire(f, 1, 1, x::Formule{"IF(A1>0,\"OUI\",\"NON\")"});
    // A plain string stays text even when it looks like a formula.
    c.ecrire(f, 0, 2, QStringLiteral("=1+1"));
    c.filtrer(f, 0, 0, 9, 2);
    c.calculer_a_l_ouverture();
    const QString chemin = tests::chemin_tmp("essai.xlsx");
    c.enregistrer(chemin);

    const tests::ClasseurLu lu(chemin);
    const tests::FeuilleLue feuille = lu.feuille("Feuille d'essai");
    EXPECT_EQ(feuille["A1"].valeur, "46082");
    EXPECT_EQ(feuille["A2"].valeur, "61");
    EXPECT_TRUE(feuille["A3"].presente);
    EXPECT_FALSE(feuille["A3"].a_valeur);
    EXPECT_EQ(feuille["A1"].style.format, "DD/MM/YYYY");
    EXPECT_EQ(feuille["A2"].style.format, "DD/MM/YYYY");
    EXPECT_EQ(feuille["A1"].style.police, "Arial");
    EXPECT_EQ(feuille["B1"].formule, "SUM(A1:A2)");
    EXPECT_TRUE(feuille["B1"].a_valeur);
    EXPECT_EQ(feuille["B1"].valeur, "");
    EXPECT_EQ(feuille["B1"].style.alignement, "center");
    EXPECT_FALSE(feuille.xml.contains("vertical="));
    EXPECT_EQ(feuille["B2"].formule, "IF(A1>0,\"OUI\",\"NON\")");
    EXPECT_EQ(feuille["C1"].formule, "");
    EXPECT_EQ(feuille["C1"].valeur, "=1+1");
    EXPECT_TRUE(feuille.xml.contains("<autoFilter ref=\"A1:C10\"/>"));
    EXPECT_TRUE(lu.classeur.contains("fullCalcOnLoad=\"1\""));
    // Inside the quoted sheet name, the apostrophe is doubled.
    EXPECT_TRUE(lu.classeur.contains("'Feuille d''essai'!$A$1:$C$10"));
    // Un seul format de nombre pour les deux styles de date
    EXPECT_EQ(QString::fromUtf8(tests::lire_membre_zip(chemin, "xl/styles.xml")).count("formatCode="), 1);

    // Relu : la date est une date, la formule sans résultat une case vide
    const auto lignes = app::tableur::lire(chemin);
    ASSERT_GE(lignes.size(), 1u);
    EXPECT_EQ(app::tableur::texte(lignes[0][0]), "2026-03-01 00:00:00");
    EXPECT_EQ(app::tableur::texte(lignes[0][1]), "");
}
