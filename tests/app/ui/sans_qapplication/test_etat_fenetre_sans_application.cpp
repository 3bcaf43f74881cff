// Surveillance des écrans et filtre d'ouverture sans QApplication : rien n'est installé.
#include "app/ui/etat_fenetre.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

namespace ef = app::ui::etat_fenetre;

namespace {

TEST(EtatFenetreSansApplication, RienNEstInstalle)
{
    ASSERT_NE(QCoreApplication::instance(), nullptr);
    const auto enfants = QCoreApplication::instance()->children().size();
    EXPECT_EQ(ef::ajuster_toutes_les_fenetres_a_l_ouverture(), nullptr);
    EXPECT_EQ(ef::surveiller_ecrans(), nullptr);
    EXPECT_NO_THROW(ef::repolir_polices());
    EXPECT_NO_THROW(ef::recaler_toutes_les_fenetres(true));
    EXPECT_EQ(QCoreApplication::instance()->children().size(), enfants);
    // Rien n'a été retenu : un appel suivant essaie de nouveau
    EXPECT_EQ(ef::surveiller_ecrans(), nullptr);
}

} // namespace
