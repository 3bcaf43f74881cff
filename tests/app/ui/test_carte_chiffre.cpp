// Carte chiffre : titre, valeur, ligne de détail et couleur de la valeur.
#include "app/ui/widgets.h"

#include <QLabel>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using app::ui::widgets::CarteChiffre;

namespace {

// Checks a card made of three stacked labels: title, value and detail line. The tests build their
// own cards, drive them through definir and read the public labels back, so no state passes from
// one test to another. STYLE is the base style of the value label, and a colour is expected as
// text appended to this exact string, so a change of spacing or punctuation in it shows up as a
// failure.
const QString STYLE = QStringLiteral("font-size: 16pt; font-weight: 700;");

TEST(CarteChiffre, SansAideTitreEtTiretSeulement)
{
    CarteChiffre carte(QStringLiteral("Entrées"));
    EXPECT_EQ(carte.objectName(), "carte");
    EXPECT_EQ(carte.titre->text(), "Entrées");
    EXPECT_EQ(carte.valeur->text(), "—");
    EXPECT_EQ(carte.valeur->styleSheet(), STYLE);
    // The card is never shown, so isVisible would be false for all its labels; isHidden tells a
    // label hidden on its own from one that waits for its parent.
    EXPECT_TRUE(carte.detail->isHidden());
    EXPECT_EQ(carte.titre->property("role").toString(), "aide");
    EXPECT_EQ(carte.detail->property("role").toString(), "aide");
    EXPECT_EQ(carte.detail->styleSheet(), "font-size: 8.5pt;");

    auto *disposition = qobject_cast<QVBoxLayout *>(carte.layout());
    ASSERT_NE(disposition, nullptr);
    EXPECT_EQ(disposition->contentsMargins(), QMargins(14, 10, 14, 10));
    EXPECT_EQ(disposition->spacing(), 2);
    // The count is settled with ASSERT because itemAt returns null past the end, and the next
    // lines dereference three items.
    ASSERT_EQ(disposition->count(), 3);
    EXPECT_EQ(disposition->itemAt(0)->widget(), carte.titre);
    EXPECT_EQ(disposition->itemAt(1)->widget(), carte.valeur);
    EXPECT_EQ(disposition->itemAt(2)->widget(), carte.detail);
}

TEST(CarteChiffre, LigneDeDetail)
{
    CarteChiffre carte(QStringLiteral("Stock final"), QStringLiteral("au 31/12"));
    EXPECT_FALSE(carte.detail->isHidden());

    // Une valeur seule garde l'aide de la construction
    carte.definir(QStringLiteral("1 250,00"));
    EXPECT_EQ(carte.valeur->text(), "1 250,00");
    EXPECT_EQ(carte.detail->text(), "au 31/12");
    EXPECT_FALSE(carte.detail->isHidden());

    // A null QString is a detail that was given, unlike an omitted one: it must hide the line, and
    // the bare call that follows must leave it hidden.
    carte.definir(QStringLiteral("3"), QString());
    EXPECT_TRUE(carte.detail->isHidden());
    carte.definir(QStringLiteral("4"));
    EXPECT_TRUE(carte.detail->isHidden());
    carte.definir(QStringLiteral("5"), QStringLiteral("2 en attente"));
    EXPECT_FALSE(carte.detail->isHidden());
    EXPECT_EQ(carte.detail->text(), "2 en attente");
    EXPECT_EQ(carte.titre->text(), "Stock final");
}

TEST(CarteChiffre, CouleurDeLaValeur)
{
    // nullopt and an empty string must both give the base style alone; a hex code and a colour
    // name go into the style sheet unchanged.
    const struct { std::optional<QString> couleur; QString style; } cas[] = {
        {std::nullopt, STYLE},
        {QString(), STYLE},
        {QStringLiteral("#c0392b"), STYLE + " color: #c0392b;"},
        {QStringLiteral("green"), STYLE + " color: green;"},
    };
    for (const auto &c : cas) {
        SCOPED_TRACE(c.style.toStdString());
        CarteChiffre carte(QStringLiteral("Payé"));
        carte.definir(QStringLiteral("10"), std::nullopt, c.couleur);
        EXPECT_EQ(carte.valeur->styleSheet(), c.style);
    }
    // Sans couleur après une couleur : retour exact au style de base
    CarteChiffre carte(QStringLiteral("Dû"));
    carte.definir(QStringLiteral("1"), std::nullopt, QStringLiteral("#c0392b"));
    carte.definir(QStringLiteral("2"));
    EXPECT_EQ(carte.valeur->styleSheet(), STYLE);
}

} // namespace
