// Jetons de couleur, variante du thème et palette.
#include "app/ui/theme.h"
#include "app/ui/theme_interne.h"

#include <QApplication>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace theme = app::ui::theme;

namespace {

// Checks the colour tables, text size lists, variant choice and palette of the theme module, both
// through its internal functions and through appliquer and jetons. The variant tests share one
// process-wide state, the QApplication palette, which they overwrite and do not restore. Their
// order counts: the light default is read before this file's first call to appliquer, and the next
// test then makes that call on a dark window to show that its lightness is remembered. The palette
// tests build from a table passed in, so they depend on neither.
const theme::Jetons &table(const char *variante) { return theme::_jetons_variante(variante); }

// Only the Window role changes; the rest comes from the current application palette. With hue and
// saturation at 0 the colour is a pure grey, so its lightness() is the number passed in.
QPalette palette_de_fenetre(int luminosite)
{
    QPalette palette = QApplication::palette();
    palette.setColor(QPalette::Window, QColor::fromHsl(0, 0, luminosite));
    return palette;
}

TEST(JetonsTheme, DeuxVariantesDesMemesTrenteNomsEnHexaMinuscule)
{
    ASSERT_EQ(theme::JETONS.size(), 2u);
    EXPECT_EQ(theme::JETONS[0].first, "clair");
    EXPECT_EQ(theme::JETONS[1].first, "sombre");
    const auto &clair = table("clair");
    const auto &sombre = table("sombre");
    // Both sizes are asserted before the loop below, because it advances c without testing it
    // against clair.end().
    ASSERT_EQ(clair.size(), 30);
    ASSERT_EQ(sombre.size(), 30);
    const QRegularExpression hexa(QStringLiteral("^#[0-9a-f]{6}$"));
    auto c = clair.begin();
    for (auto s = sombre.begin(); s != sombre.end(); ++s, ++c) {
        SCOPED_TRACE(c->first.toStdString());
        // Walking the two tables side by side proves the same names in the same order, which is
        // stricter than the same set of names.
        EXPECT_EQ(c->first, s->first);
        EXPECT_TRUE(hexa.match(c->second).hasMatch());
        EXPECT_TRUE(hexa.match(s->second).hasMatch());
    }
    EXPECT_EQ(clair.begin()->first, "fond");
    EXPECT_EQ(std::prev(clair.end())->first, "nav_survol");
    EXPECT_EQ(clair.at("nav_actif"), sombre.at("nav_actif"));
    EXPECT_EQ(clair.at("texte_3"), "#7d9297");
    EXPECT_EQ(sombre.at("texte_3"), "#7a9599");
    for (const char *nom : {"succes", "attention", "nav_accent"})
        EXPECT_TRUE(clair.contient(nom) && sombre.contient(nom)) << nom;
    EXPECT_THROW(clair.at("inconnu"), std::out_of_range);
}

TEST(JetonsTheme, TaillesDuTexteDansLOrdreDesReglages)
{
    const QStringList cles{"petit", "normal", "grand", "tres_grand"};
    const double facteurs[] = {0.85, 1.0, 1.2, 1.45};
    const QStringList libelles{"Petit", "Normal", "Grand", "Très grand"};
    // The three expected lists are read with one index, so a size key, its factor and its label
    // must keep the same rank in ECHELLES_TEXTE and LIBELLES_TEXTE.
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(theme::ECHELLES_TEXTE[i].first, cles[i]);
        EXPECT_DOUBLE_EQ(theme::ECHELLES_TEXTE[i].second, facteurs[i]);
        EXPECT_EQ(theme::LIBELLES_TEXTE[i].first, cles[i]);
        EXPECT_EQ(theme::LIBELLES_TEXTE[i].second, libelles[i]);
    }
}

TEST(VarianteTheme, NomsExplicitesOuLuminositeDeLaFenetre)
{
    struct Cas {
        int luminosite;
        const char *nom;
        const char *attendu;
    };
    // Only the exact names "clair" and "sombre" decide by themselves. Anything else, even "Clair"
    // with a capital, follows the window: lightness 127 gives "sombre" and 128 gives "clair", so
    // the limit lies between the two.
    const Cas cas[] = {
        {127, "systeme", "sombre"}, {127, "Clair", "sombre"}, {127, "", "sombre"},
        {127, "bleu", "sombre"},    {127, "clair", "clair"},  {128, "systeme", "clair"},
        {128, "Clair", "clair"},    {128, "", "clair"},       {128, "bleu", "clair"},
        {128, "sombre", "sombre"},  {0, "systeme", "sombre"}, {255, "systeme", "clair"},
    };
    for (const Cas &c : cas) {
        SCOPED_TRACE(std::string(c.nom) + " / " + std::to_string(c.luminosite));
        QApplication::setPalette(palette_de_fenetre(c.luminosite));
        EXPECT_EQ(theme::_variante(c.nom), c.attendu);
    }
}

TEST(VarianteTheme, PlateformeHorsEcranClaireAvantToutTheme)
{
    QApplication::setStyle(QStringLiteral("Fusion"));
    EXPECT_EQ(theme::_variante("systeme"), "clair");
    // jetons() must already answer with the light table although no theme has been applied in this
    // file yet.
    EXPECT_EQ(theme::jetons().at("fond"), "#f3f6f7");
}

TEST(VarianteTheme, SystemeJugeSurLaPaletteDuPremierAppliquer)
{
    // The dark window has to be in place before appliquer, since that call replaces the
    // application palette and the original lightness could not be read from it afterwards.
    QApplication::setPalette(palette_de_fenetre(40));
    theme::appliquer("clair");
    // La palette de l'application est maintenant claire, mais le système était sombre
    EXPECT_GE(QApplication::palette().color(QPalette::Window).lightness(), 128);
    EXPECT_EQ(theme::_variante("systeme"), "sombre");
    EXPECT_EQ(theme::jetons().at("fond"), "#f3f6f7");
    // Le système repasse au clair : la copie prise au premier appliquer fait foi
    QApplication::setPalette(palette_de_fenetre(250));
    // The window is now at 250, yet "systeme" still gives the dark background, because the
    // lightness kept is the 40 seen at the first call.
    theme::appliquer("systeme");
    EXPECT_EQ(theme::jetons().at("fond"), "#0a1a1f");
    // Comparing addresses shows that jetons() returns the variant's own table and not a copy with
    // equal contents.
    EXPECT_EQ(&theme::jetons(), &table("sombre"));
}

TEST(PaletteTheme, RolesDesTroisGroupesEtDuGroupeDesactive)
{
    const QPalette p = theme::_palette(table("clair"));
    EXPECT_EQ(p.color(QPalette::Active, QPalette::Text).name(), "#0f2a33");
    EXPECT_EQ(p.color(QPalette::Inactive, QPalette::Text).name(), "#0f2a33");
    // Disabled text takes texte_3, the same "#7d9297" as the placeholder text, while the active
    // and inactive groups share the full text colour.
    EXPECT_EQ(p.color(QPalette::Disabled, QPalette::Text).name(), "#7d9297");
    EXPECT_EQ(p.color(QPalette::Disabled, QPalette::WindowText).name(), "#7d9297");
    EXPECT_EQ(p.color(QPalette::Disabled, QPalette::ButtonText).name(), "#7d9297");
    EXPECT_EQ(p.color(QPalette::Active, QPalette::Base).name(), "#ffffff");
    EXPECT_EQ(p.color(QPalette::Disabled, QPalette::Base).name(), "#f7fafa");
    EXPECT_EQ(p.color(QPalette::Disabled, QPalette::Button).name(), "#f7fafa");
    EXPECT_EQ(p.color(QPalette::Inactive, QPalette::Button).name(), "#ffffff");
    EXPECT_EQ(p.color(QPalette::Disabled, QPalette::Highlight).name(), "#00708f");
    EXPECT_EQ(p.color(QPalette::Active, QPalette::HighlightedText).name(), "#ffffff");
    EXPECT_EQ(p.color(QPalette::Active, QPalette::Shadow).name(), "#c6d3d6");
    EXPECT_EQ(p.color(QPalette::Active, QPalette::Midlight).name(), "#edf2f3");
    EXPECT_EQ(p.color(QPalette::Active, QPalette::PlaceholderText).name(), "#7d9297");

    // Les widgets qui jugent la luminosité voient le sombre comme sombre
    EXPECT_GE(p.color(QPalette::Window).lightness(), 128);
    EXPECT_LT(theme::_palette(table("sombre")).color(QPalette::Window).lightness(), 128);
}

TEST(PaletteTheme, JetonManquantAucunePalette)
{
    // The table is rebuilt without carte_2 alone, so the exception can only come from that missing
    // name. A gap in the tokens must stop the palette instead of leaving a role with a default
    // colour.
    std::vector<theme::Jetons::Entree> entrees;
    for (const auto &e : table("clair"))
        if (e.first != "carte_2")
            entrees.push_back(e);
    const theme::Jetons incomplet(entrees);
    EXPECT_THROW(theme::_palette(incomplet), std::out_of_range);
}

} // namespace
