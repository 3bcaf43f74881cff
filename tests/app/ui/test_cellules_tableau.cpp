// Cellules de tableau : tri par clé, montants, couleurs de solde, remplissage rapide.
#include "app/ui/widgets.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>

#include <stdexcept>

using namespace app::ui::widgets;

namespace {

// Thème choisi par la luminosité de la base de la palette de l'application
class CouleursTheme : public ::testing::Test {
protected:
    // The palette belongs to the whole application, so it is put back even after a test cut short
    // by an ASSERT; otherwise a dark base would leak into the tests that run next.
    void TearDown() override { QApplication::setPalette(_origine); }
    static void base_de_luminosite(int luminosite)
    {
        // Starts from the current palette and replaces the base colour only. With hue and
        // saturation at 0 the colour is a grey whose lightness is the number given, which allows a
        // check on each side of a limit.
        QPalette palette = QApplication::palette();
        palette.setColor(QPalette::Base, QColor::fromHsl(0, 0, luminosite));
        QApplication::setPalette(palette);
    }
    static void clair() { base_de_luminosite(250); }
    static void sombre() { base_de_luminosite(30); }

private:
    // Read while the fixture is built, before a test body can change the palette, which makes it
    // the value to restore.
    QPalette _origine = QApplication::palette();
};

TEST_F(CouleursTheme, SombreSousLuminosite128)
{
    base_de_luminosite(127);
    EXPECT_TRUE(est_theme_sombre());
    base_de_luminosite(128);
    EXPECT_FALSE(est_theme_sombre());
}

// The same key must give another colour once the palette has changed, so a colour kept from an
// earlier call would fail here. An unknown key throws instead of yielding a default colour.
TEST_F(CouleursTheme, CouleurSuitLeThemeAuMomentDeLAppel)
{
    clair();
    EXPECT_EQ(couleur("type_livraison").name(), "#1f5fae");
    sombre();
    EXPECT_EQ(couleur("type_livraison").name(), "#7db4ff");
    EXPECT_THROW(couleur("pas_une_couleur"), std::out_of_range);
}

TEST_F(CouleursTheme, CouleurLegendeEtStyleDuSolde)
{
    struct Cas {
        double valeur;
        const char *clair;  // "" : aucune couleur
        const char *sombre;
        const char *legende;
    };
    // The edge lies just under half a cent: 0.004 and -0.0049 have neither colour nor caption,
    // while 0.005 and -0.005 have both. A positive balance is what the customer owes, a negative
    // one is credit.
    const std::vector<Cas> cas = {
        {0.0, "", "", ""},
        {0.004, "", "", ""},
        {-0.0049, "", "", ""},
        {0.005, "#b3261e", "#ff8a80", "dette du client"},
        {-0.005, "#1b7f3b", "#6fdc8c", "avance du client"},
        {12.0, "#b3261e", "#ff8a80", "dette du client"},
        {-12.0, "#1b7f3b", "#6fdc8c", "avance du client"},
    };
    for (const Cas &c : cas) {
        for (const bool est_sombre : {false, true}) {
            est_sombre ? sombre() : clair();
            const QString attendu = QString::fromLatin1(est_sombre ? c.sombre : c.clair);
            // A balance without colour comes back as nullopt; it is turned into an empty string
            // below so that it equals the empty entry of the table.
            const std::optional<QColor> teinte = couleur_solde(c.valeur);
            EXPECT_EQ(teinte ? teinte->name() : QString(), attendu) << c.valeur;
            const QString style = QStringLiteral("font-size: 17px; font-weight: bold;")
                                  + (attendu.isEmpty() ? QString() : " color: " + attendu + ";");
            EXPECT_EQ(style_solde(c.valeur), style) << c.valeur;
        }
        // Checked once per value, outside the loop on themes, because the table holds a single
        // caption for both.
        EXPECT_EQ(legende_solde(c.valeur), QString::fromUtf8(c.legende)) << c.valeur;
    }
}

// Textes d'une colonne après tri croissant
QStringList trier(const std::vector<QTableWidgetItem *> &items)
{
    // The table takes ownership of the items given to setItem and deletes them on return, so
    // callers pass fresh pointers and must not use them afterwards.
    QTableWidget tableau(int(items.size()), 1);
    for (int i = 0; i < int(items.size()); ++i)
        tableau.setItem(i, 0, items[i]);
    // sortItems compares cells through the virtual operator< of the items, which is how the order
    // defined by ItemTri gets exercised.
    tableau.sortItems(0, Qt::AscendingOrder);
    QStringList textes;
    for (int i = 0; i < tableau.rowCount(); ++i)
        textes << tableau.item(i, 0)->text();
    return textes;
}

TEST(ItemTri, MontantsTriesParValeur)
{
    // Compared as text, 1 000,00 would come before 250,00. An invalid QVariant shows nothing yet
    // must land between -3 and 12,50, and the text 12,5 must sort as a number. The space at the
    // end of the expected texts remains when no unit is given.
    const QStringList ordre = trier({item_montant(1000), item_montant(250), item_montant(QVariant()),
                                     item_montant(QStringLiteral("12,5")), item_montant(-3)});
    EXPECT_EQ(ordre, (QStringList{"-3,00 ", "", "12,50 ", "250,00 ", "1 000,00 "}));
}

// Accents are not folded: é is U+00E9, above z at U+007A, so éric closes the first list. A
// character beyond U+FFFF is stored as surrogates between D800 and DFFF, so comparing UTF-16 units
// would wrongly put it before U+FFFD.
TEST(ItemTri, TextesSansCasseParPointDeCode)
{
    EXPECT_EQ(trier({item_texte("Zoé"), item_texte("éric"), item_texte("alice"), item_texte("zack"),
                     item_texte("Bob")}),
              (QStringList{"alice", "Bob", "zack", "Zoé", "éric"}));
    // Au-delà de U+FFFF : l'ordre des points de code, pas celui des unités UTF-16
    EXPECT_EQ(trier({item_texte(QString::fromUtf8("\xF0\x9F\x98\x80")), item_texte(QString(QChar(0xFFFD)))}),
              (QStringList{QString(QChar(0xFFFD)), QString::fromUtf8("\xF0\x9F\x98\x80")}));

    // Full case folding turns ß into ss, so both keys become strasse. Equal keys must answer false
    // in both directions, as a sort needs a strict order.
    const ItemTri a(QStringLiteral("Straße")), b(QStringLiteral("STRASSE"));
    EXPECT_FALSE(a < b);
    EXPECT_FALSE(b < a);
}

TEST(ItemTri, ClesDeGenresDifferents)
{
    // Texte contre nombre : par leurs formes texte ("" avant "12.5", "250.0" avant "3")
    const ItemTri vide(QStringLiteral("—"), CleTri(QString()));
    const ItemTri douze(QStringLiteral("12,50"), CleTri(12.5));
    EXPECT_TRUE(vide < douze);
    EXPECT_FALSE(douze < vide);
    const ItemTri deux_cent_cinquante(QStringLiteral("x"), CleTri(250.0));
    const ItemTri trois(QStringLiteral("y"), CleTri(QStringLiteral("3")));
    EXPECT_TRUE(deux_cent_cinquante < trois);
    // An integer key has no decimal part in its text form, unlike a real one, so it is a strict
    // prefix of the text it meets here.
    const ItemTri entier(QStringLiteral("z"), CleTri(qint64(250)));
    const ItemTri texte(QStringLiteral("w"), CleTri(QStringLiteral("250.0")));
    EXPECT_TRUE(entier < texte); // "250" avant "250.0"

    // Entiers et réels ensemble
    EXPECT_TRUE(ItemTri("a", CleTri(qint64(2))) < ItemTri("b", CleTri(2.5)));
    EXPECT_FALSE(ItemTri("a", CleTri(3.0)) < ItemTri("b", CleTri(qint64(3))));
    // Dates ISO : ordre chronologique
    EXPECT_TRUE(ItemTri("31/12/2025", CleTri(QString("2025-12-31"))) < ItemTri("01/01/2026", CleTri(QString("2026-01-01"))));
    // Contre une cellule ordinaire : comparaison de Qt
    const QTableWidgetItem ordinaire(QStringLiteral("b"));
    EXPECT_TRUE(ItemTri(QStringLiteral("a")) < ordinaire);
}

TEST_F(CouleursTheme, CelluleMontant)
{
    clair();
    // The factory returns a bare pointer that belongs to the caller until a table takes it; here
    // unique_ptr frees it, and each reset frees the previous item.
    std::unique_ptr<ItemTri> item(item_montant(12345.6, QStringLiteral("DH")));
    EXPECT_EQ(item->text(), "12 345,60 DH");
    EXPECT_EQ(item->textAlignment(), int(Qt::AlignRight | Qt::AlignVCenter));
    // Reads the role itself because foreground() would return a default brush even when nothing
    // was set. Without this data the cell is painted in the text colour of the palette.
    EXPECT_FALSE(item->data(Qt::ForegroundRole).isValid());
    EXPECT_DOUBLE_EQ(std::get<double>(item->cle()), 12345.6);

    // The last argument asks for the balance colour. Under the light theme 12,5 must be red, -4
    // green, and 0.001 must set nothing at all, as with couleur_solde.
    item.reset(item_montant(QStringLiteral("12,5"), QString(), true));
    EXPECT_EQ(item->foreground().color().name(), "#b3261e");
    item.reset(item_montant(-4, QString(), true));
    EXPECT_EQ(item->foreground().color().name(), "#1b7f3b");
    item.reset(item_montant(0.001, QString(), true));
    EXPECT_FALSE(item->data(Qt::ForegroundRole).isValid());
    // Unreadable text becomes zero in both the display and the key, whereas an invalid QVariant
    // shows an empty cell.
    item.reset(item_montant(QStringLiteral("n'importe"), QString(), true));
    EXPECT_EQ(item->text(), "0,00 ");
    EXPECT_DOUBLE_EQ(std::get<double>(item->cle()), 0.0);
}

TEST(ItemTri, CelluleTexte)
{
    std::unique_ptr<ItemTri> item(item_texte(QStringLiteral("Éric")));
    EXPECT_FALSE(item->data(Qt::FontRole).isValid());
    EXPECT_FALSE(item->data(Qt::ForegroundRole).isValid());
    EXPECT_EQ(std::get<QString>(item->cle()), "éric");

    QTableWidget tableau(1, 1);
    QFont police_tableau(QStringLiteral("Monospace"), 31);
    tableau.setFont(police_tableau);
    item.reset(item_texte(QStringLiteral("Total"), true, false, QStringLiteral("#123456")));
    // Bold is expected on top of the application font, not of the Monospace font given to the
    // table.
    QFont attendue = QApplication::font();
    attendue.setBold(true);
    EXPECT_EQ(item->font(), attendue);
    EXPECT_EQ(item->foreground().color().name(), "#123456");
    // The colour is accepted as a QColor as well as text, and italic alone must not bring bold
    // with it.
    item.reset(item_texte(QStringLiteral("Note"), false, true, QColor(Qt::red)));
    EXPECT_TRUE(item->font().italic());
    EXPECT_FALSE(item->font().bold());
    EXPECT_EQ(item->foreground().color(), QColor(Qt::red));
}

// Modes de redimensionnement des colonnes de l'en-tête
QList<QHeaderView::ResizeMode> modes(const QTableWidget &tableau)
{
    QList<QHeaderView::ResizeMode> m;
    for (int c = 0; c < tableau.columnCount(); ++c)
        m << tableau.horizontalHeader()->sectionResizeMode(c);
    return m;
}

TEST(RemplissageRapide, ColonnesInteractivesPuisRendues)
{
    QTableWidget tableau(0, 3);
    // Three different modes, so that giving the same mode back to all columns, or mixing up their
    // order, would be caught.
    const QList<QHeaderView::ResizeMode> depart = {QHeaderView::ResizeToContents, QHeaderView::Stretch,
                                                    QHeaderView::Interactive};
    for (int c = 0; c < 3; ++c)
        tableau.horizontalHeader()->setSectionResizeMode(c, depart[c]);
    {
        // The guard needs a name: a temporary would be destroyed at the end of the statement and
        // give the modes back before the rows are filled.
        const auto garde = remplissage_rapide(&tableau);
        EXPECT_EQ(modes(tableau), QList<QHeaderView::ResizeMode>(3, QHeaderView::Interactive));
    }
    EXPECT_EQ(modes(tableau), depart);

    // Une exception dans le remplissage : modes rendus, exception transmise
    EXPECT_THROW(
        {
            const auto garde = remplissage_rapide(&tableau);
            tableau.setRowCount(2);
            throw std::runtime_error("échec du remplissage");
        },
        std::runtime_error);
    // Unwinding destroys the guard before the exception reaches EXPECT_THROW, so the modes are
    // already back here.
    EXPECT_EQ(modes(tableau), depart);

    // Caché ou sans colonne : même traitement, rien à rendre
    QTableWidget vide;
    {
        const auto garde = remplissage_rapide(&vide);
    }
    EXPECT_EQ(vide.columnCount(), 0);
}

TEST(RemplissageRapide, RemplirCinqCentsLignesAfficheesResteRapide)
{
    QTableWidget tableau(0, 4);
    // ResizeToContents makes the header measure cells as they change, which is the cost the guard
    // is there to avoid.
    for (int c = 0; c < 4; ++c)
        tableau.horizontalHeader()->setSectionResizeMode(c, QHeaderView::ResizeToContents);
    tableau.resize(800, 600);
    tableau.show();
    // The table must really be on screen, since a hidden one would skip the painting that the
    // timing has to include.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tableau));
    auto remplir = [&] {
        // Taken before the rows are cleared, so that emptying and filling both run with
        // interactive columns; the modes come back when the lambda returns.
        const auto garde = remplissage_rapide(&tableau);
        tableau.setRowCount(0);
        tableau.setRowCount(500);
        for (int r = 0; r < 500; ++r) {
            tableau.setItem(r, 0, item_texte(QStringLiteral("Client %1").arg(r)));
            tableau.setItem(r, 1, item_montant(r * 12.5));
            tableau.setItem(r, 2, item_montant(-r, QStringLiteral("DH"), true));
            tableau.setItem(r, 3, item_texte(QStringLiteral("2026-01-%1").arg(r % 28 + 1)));
        }
    };
    // This first fill is not timed and absorbs one-time costs such as font loading. The second
    // also pays for deleting the 500 old rows, like a refresh in use.
    remplir();
    QCoreApplication::processEvents();
    QElapsedTimer chrono;
    chrono.start();
    remplir();
    // Kept inside the measure because layout and repaint requests posted by the fill are handled
    // here.
    QCoreApplication::processEvents();
    EXPECT_LT(chrono.elapsed(), 1000);
    EXPECT_EQ(tableau.horizontalHeader()->sectionResizeMode(0), QHeaderView::ResizeToContents);
}

} // namespace
