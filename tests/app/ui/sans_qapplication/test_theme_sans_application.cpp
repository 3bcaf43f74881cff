// Thème appelé sans QApplication : rien ne change, la taille du texte est retenue.
#include "app/ui/theme.h"
#include "app/ui/theme_interne.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

namespace theme = app::ui::theme;

namespace {

TEST(ThemeSansApplication, AppliquerNeFaitRien)
{
    ASSERT_NE(QCoreApplication::instance(), nullptr);
    const auto enfants = QCoreApplication::instance()->children().size();
    theme::appliquer("sombre");
    EXPECT_EQ(theme::nom_actuel(), "systeme");
    EXPECT_EQ(theme::finisseur(), nullptr);
    EXPECT_EQ(QCoreApplication::instance()->children().size(), enfants);

    theme::definir_echelle_texte("grand");
    EXPECT_DOUBLE_EQ(theme::echelle_texte(), 1.2);
    EXPECT_EQ(theme::nom_actuel(), "systeme");
    EXPECT_EQ(theme::finisseur(), nullptr);
    EXPECT_EQ(theme::role_bouton("Supprimer"), "danger");
    // Les jetons restent lisibles : sans palette du système, la variante claire
    EXPECT_EQ(theme::_variante("systeme"), "clair");
    EXPECT_EQ(theme::jetons().at("fond"), "#f3f6f7");
}

} // namespace
