// Cellules triables et numériques, couleurs d'état, question Oui/Non et
// garde de remplissage des tableaux de TavuStock.
#include "tavustock/ui/widgets.h"

#include "commun/erreurs.h"
#include "support/modaux.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>

#include <stdexcept>

namespace w = tavustock::ui::widgets;

namespace {

// Makes the background of the whole application a given grey. The palette belongs to QApplication
// and is not put back here, so a test that depends on the theme calls this before it reads a
// colour.
void poser_base(int clarte)
{
    QPalette palette = QApplication::palette();
    // Hue and saturation stay at 0, so lightness is the one thing that varies from call to call.
    palette.setColor(QPalette::Base, QColor::fromHsl(0, 0, clarte));
    QApplication::setPalette(palette);
}

TEST(WidgetsStock, ThemeSombreSelonLaClarteDuFond)
{
    // The limit falls between these two values: 127 is still dark, 128 is already light.
    poser_base(127);
    EXPECT_TRUE(w::est_theme_sombre());
    poser_base(128);
    EXPECT_FALSE(w::est_theme_sombre());
}

TEST(WidgetsStock, CouleursDEtatSelonLeTheme)
{
    // One row per state: its name, its colour on a light background, then its colour on a dark
    // one.
    const struct {
        const char* nom;
        const char* claire;
        const char* sombre;
    } cas[] = {
        {"ok", "#1b7f3b", "#6fdc8c"},
        {"alerte", "#b3261e", "#ff8a80"},
        {"proche", "#a85f00", "#ffb74d"},
    };
    // Ties the table to COULEURS: a state added there without a row here stops the test instead of
    // going unchecked.
    ASSERT_EQ(w::COULEURS.size(), std::size(cas));
    for (const auto& c : cas) {
        // 250 and 30 lie far on either side of the 127/128 limit. Each name is looked up again
        // after the palette changes, so a colour remembered from the first lookup would fail.
        poser_base(250);
        EXPECT_EQ(w::couleur(c.nom).name(), c.claire) << c.nom;
        poser_base(30);
        EXPECT_EQ(w::couleur(c.nom).name(), c.sombre) << c.nom;
    }
    // An unknown state name throws; it does not fall back to a default colour.
    EXPECT_THROW(w::couleur("rouge"), commun::ErreurValeur);
}

// Pose la question et y répond par `reponse` une fois la boîte ouverte.
bool repondre(std::function<void(QMessageBox*)> reponse, bool avertissement = false,
              bool defaut_oui = false, QMessageBox** vue = nullptr)
{
    // The answer has to be registered before the question is asked, because confirmer returns its
    // bool only once the box is closed. The capture is by copy, so the handler keeps its own
    // `reponse`.
    tests::quand_modal<QMessageBox>([=](QMessageBox* boite) {
        if (vue)
            *vue = boite;
        reponse(boite);
    });
    return w::confirmer(nullptr, "Titre", "Message ?", avertissement, defaut_oui);
}

TEST(WidgetsStock, ConfirmerRepondNonSaufChoixDuOui)
{
    // Return presses the default button, so its result follows `defaut_oui`. Escape and closing
    // the window choose no button, and must count as No.
    const auto entree = [](QMessageBox* b) { QTest::keyClick(b, Qt::Key_Return); };
    const auto echap = [](QMessageBox* b) { QTest::keyClick(b, Qt::Key_Escape); };
    const auto fermer = [](QMessageBox* b) { b->close(); };

    EXPECT_FALSE(repondre(entree));
    EXPECT_TRUE(repondre(entree, false, true));
    // Both defaults are tried, because leaving the box must mean No even when Oui is the default
    // button.
    for (bool defaut_oui : {false, true}) {
        EXPECT_FALSE(repondre(echap, false, defaut_oui));
        EXPECT_FALSE(repondre(fermer, false, defaut_oui));
    }
}

TEST(WidgetsStock, ConfirmerMontreSesBoutonsEtSonIcone)
{
    // The box is inspected while it is open and the findings are kept in these locals. They
    // outlive the call to confirmer, so the handler may capture them by reference.
    QStringList textes;
    QMessageBox::Icon icone = QMessageBox::NoIcon;
    QString titre, message;
    tests::quand_modal<QMessageBox>([&](QMessageBox* b) {
        for (QAbstractButton* bouton : b->buttons())
            textes << bouton->text();
        icone = b->icon();
        titre = b->windowTitle();
        message = b->text();
        // Clicking the button by its label, not pressing a key, makes the result independent of
        // the default button.
        for (QAbstractButton* bouton : b->buttons())
            if (bouton->text() == "Oui")
                bouton->click();
    });
    EXPECT_TRUE(w::confirmer(nullptr, "Supprimer", "Supprimer le transfert ?"));
    // Sorted so that the comparison covers the labels and not the order in which the box lists its
    // buttons.
    textes.sort();
    EXPECT_EQ(textes, QStringList({"Non", "Oui"}));
    EXPECT_EQ(icone, QMessageBox::Question);
    EXPECT_EQ(titre, "Supprimer");
    EXPECT_EQ(message, "Supprimer le transfert ?");

    // The handler below appends to the same list; without this, Non and Oui from the first box
    // would still be in it.
    textes.clear();
    tests::quand_modal<QMessageBox>([&](QMessageBox* b) {
        for (QAbstractButton* bouton : b->buttons())
            textes << bouton->text();
        icone = b->icon();
        // Ends the box without a click on either button, which must give false with custom labels
        // too.
        b->reject();
    });
    // The last two arguments replace Oui and Non, and the `true` for `avertissement` changes the
    // icon from Question to Warning.
    EXPECT_FALSE(w::confirmer(nullptr, "Importer", "Importer ?", true, false, "Importer", "Annuler"));
    textes.sort();
    EXPECT_EQ(textes, QStringList({"Annuler", "Importer"}));
    EXPECT_EQ(icone, QMessageBox::Warning);
}

TEST(WidgetsStock, ItemNombreEcritALaFrancaise)
{
    // Rounding touches the text and never the key: 999.999 shows as 1 000,00 but sorts as 999.999.
    // Exact ties go to the even digit, so 2.5 gives 2, 3.5 gives 4 and 0.125 gives 0,12; 2.675
    // gives 2,67 because the nearest double lies just below it. Text is read with a decimal point
    // and outer spaces are ignored, while "12,5", "abc", a list and a null value all count as 0.
    const struct {
        QVariant valeur;
        int decimales;
        const char* attendu;
        double cle;
    } cas[] = {
        {1234.5, 2, "1 234,50", 1234.5},
        {-1234.5, 2, "-1 234,50", -1234.5},
        {1234567.891, 2, "1 234 567,89", 1234567.891},
        {999.999, 2, "1 000,00", 999.999},
        {7, 0, "7", 7},
        {2.5, 0, "2", 2.5},
        {3.5, 0, "4", 3.5},
        {0.125, 2, "0,12", 0.125},
        {2.675, 2, "2,67", 2.675},
        {QVariant(), 2, "0,00", 0},
        {QVariant(), 0, "0", 0},
        {QString("12.5"), 2, "12,50", 12.5},
        {QString("12,5"), 2, "0,00", 0},
        {QString(" 3 "), 2, "3,00", 3},
        {QString("abc"), 2, "0,00", 0},
        {QString("-1e3"), 1, "-1 000,0", -1000},
        {qint64(1234567), 0, "1 234 567", 1234567},
        {QVariant(QStringList{"1"}), 2, "0,00", 0},
    };
    for (const auto& c : cas) {
        // The item never enters a table, which would take ownership of it, so it must be freed
        // here.
        std::unique_ptr<w::ItemTri> item(w::item_nombre(c.valeur, c.decimales));
        EXPECT_EQ(item->text(), c.attendu) << c.attendu;
        // std::get throws if the key holds another type, so this also proves that null or
        // unreadable values still get a numeric key.
        EXPECT_EQ(std::get<double>(item->cle()), c.cle) << c.attendu;
        EXPECT_EQ(item->textAlignment(), int(Qt::AlignRight | Qt::AlignVCenter));
    }
}

// Textes de la colonne 0 après un tri croissant.
QStringList trier(const std::vector<QTableWidgetItem*>& items)
{
    // The table takes ownership of the items and deletes them when it goes out of scope. Callers
    // therefore pass freshly created items and get back texts only.
    QTableWidget tableau(int(items.size()), 1);
    for (int r = 0; r < int(items.size()); ++r)
        tableau.setItem(r, 0, items[size_t(r)]);
    tableau.sortItems(0, Qt::AscendingOrder);
    QStringList textes;
    for (int r = 0; r < tableau.rowCount(); ++r)
        textes << tableau.item(r, 0)->text();
    return textes;
}

TEST(WidgetsStock, TriSurLaCleEtNonSurLeTexte)
{
    // Sans clé : casse repliée, puis points de code (É après z).
    EXPECT_EQ(trier({new w::ItemTri("zoo"), new w::ItemTri(QString::fromUtf8("Étable")),
                     new w::ItemTri(QString::fromUtf8("Zèbre")), new w::ItemTri("abc")}),
              QStringList({"abc", "zoo", QString::fromUtf8("Zèbre"), QString::fromUtf8("Étable")}));
    // Les clés 0 et "" sont des clés, pas une absence de clé.
    EXPECT_EQ(trier({new w::ItemTri("a", 1.0), new w::ItemTri("z", 0.0)}), QStringList({"z", "a"}));
    EXPECT_EQ(trier({new w::ItemTri("a"), new w::ItemTri("z", QString())}), QStringList({"z", "a"}));
    // Un nombre face à un texte : "12.0" avant "abc", "3.0" après "10".
    EXPECT_EQ(trier({new w::ItemTri("t", QString("abc")), w::item_nombre(12)}), QStringList({"12,00", "t"}));
    // Characters are compared here, not amounts: "3" comes after "1", so the number 3 lands below
    // the text "10".
    EXPECT_EQ(trier({w::item_nombre(3), new w::ItemTri("t", QString("10"))}), QStringList({"t", "3,00"}));
    // Deux cellules qui montrent 1,00 gardent l'ordre de leurs valeurs.
    auto* grand = w::item_nombre(1.004);
    // Both cells read 1,00, so this mark is the way to tell them apart after a sort. The larger
    // value starts on row 0, which forces the ascending sort to move it.
    grand->setData(Qt::UserRole, "grand");
    QTableWidget tableau(2, 1);
    tableau.setItem(0, 0, grand);
    tableau.setItem(1, 0, w::item_nombre(1.001));
    tableau.sortItems(0, Qt::AscendingOrder);
    EXPECT_EQ(tableau.item(1, 0)->data(Qt::UserRole).toString(), "grand");
    // The reverse order must bring 1.004 back to the top; if the cells were treated as equal, one
    // of the two checks would fail.
    tableau.sortItems(0, Qt::DescendingOrder);
    EXPECT_EQ(tableau.item(0, 0)->data(Qt::UserRole).toString(), "grand");
    // Une cellule ordinaire face à une autre : comparaison de Qt.
    EXPECT_EQ(trier({new QTableWidgetItem("b"), new QTableWidgetItem("a")}), QStringList({"a", "b"}));
}

TEST(WidgetsStock, UnNouveauTexteNeDeplacePasLaCellule)
{
    QTableWidget tableau(2, 1);
    // The pointer stays usable after setItem: the table owns the cell but keeps it alive as long
    // as it stays in place.
    auto* a = new w::ItemTri("a");
    tableau.setItem(0, 0, a);
    tableau.setItem(1, 0, new w::ItemTri("m"));
    // The key was taken from the text at construction, so this changes the display alone. "zzz"
    // still sorts under "a", ahead of "m".
    a->setText("zzz");
    tableau.sortItems(0, Qt::AscendingOrder);
    EXPECT_EQ(tableau.item(0, 0)->text(), "zzz");
    EXPECT_EQ(std::get<QString>(a->cle()), "a");
}

// Collects the resize mode of each column in order, so that the state of a whole header can be
// compared in one check.
std::vector<QHeaderView::ResizeMode> modes(const QTableWidget& t)
{
    std::vector<QHeaderView::ResizeMode> m;
    for (int c = 0; c < t.columnCount(); ++c)
        m.push_back(t.horizontalHeader()->sectionResizeMode(c));
    return m;
}

TEST(WidgetsStock, RemplissageRapideRendLesModesDesColonnes)
{
    QTableWidget tableau(3, 3);
    auto* entete = tableau.horizontalHeader();
    // Three different modes, so that a mode given back to the wrong column would show.
    entete->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    entete->setSectionResizeMode(1, QHeaderView::Stretch);
    entete->setSectionResizeMode(2, QHeaderView::Fixed);
    const auto avant = modes(tableau);
    const std::vector interactif(3, QHeaderView::Interactive);

    {
        // The guard switches the columns to Interactive for as long as it lives and gives the
        // modes back when destroyed. It needs a name: an unnamed temporary would end on this very
        // line.
        auto garde = w::remplissage_rapide(&tableau);
        EXPECT_EQ(modes(tableau), interactif);
        tableau.setItem(0, 0, new w::ItemTri("x"));
    }
    EXPECT_EQ(modes(tableau), avant);

    // Une erreur dans le bloc remonte telle quelle, modes rendus.
    EXPECT_THROW(
        {
            auto garde = w::remplissage_rapide(&tableau);
            EXPECT_EQ(modes(tableau), interactif);
            throw std::runtime_error("panne");
        },
        std::runtime_error);
    // Unwinding destroys the guard before the exception reaches EXPECT_THROW, so the modes are
    // already back here.
    EXPECT_EQ(modes(tableau), avant);

    // Une colonne retirée dans le bloc n'est plus touchée à la sortie.
    {
        auto garde = w::remplissage_rapide(&tableau);
        // Three modes were saved but one column is left at the end: column 0 gets ResizeToContents
        // back, and columns 1 and 2 must be skipped.
        tableau.setColumnCount(1);
    }
    EXPECT_EQ(modes(tableau), std::vector{QHeaderView::ResizeToContents});

    // A table without columns has no mode to save or give back; the guard must accept it all the
    // same.
    QTableWidget vide;
    { auto garde = w::remplissage_rapide(&vide); }
    EXPECT_EQ(vide.columnCount(), 0);
}

}  // namespace
