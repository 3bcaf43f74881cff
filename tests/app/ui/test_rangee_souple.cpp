// Rangée souple : répartition en lignes, écarts, étiquettes, éléments masqués, vraie fenêtre.
#include "app/ui/widgets.h"

#include <QApplication>
#include <QLabel>
#include <QSpacerItem>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>

using app::ui::widgets::RangeeSouple;

namespace {

// Widget de taille connue, indépendante du style
template <typename Base>
class Fixe : public Base {
public:
    // Built without a parent: the widget receives one when it enters a layout.
    Fixe(int largeur, int hauteur) : _taille(largeur, hauteur) {}
    // The hint and the minimum return the same value, so the expected coordinates can be worked
    // out by hand whichever of the two the layout reads.
    QSize sizeHint() const override { return _taille; }
    QSize minimumSizeHint() const override { return _taille; }

private:
    QSize _taille;
};
using Bloc = Fixe<QWidget>;
using Etiquette = Fixe<QLabel>;

// hote must stay declared before rangee, whose initialiser takes its address. The layout is
// installed on hote and is destroyed with it, so the tests delete neither the layout nor the
// blocks placed in it.
class Rangee : public ::testing::Test {
protected:
    QWidget hote;
    RangeeSouple *rangee = new RangeeSouple(&hote);

    // The returned pointer serves to read positions; hote becomes the parent of the widget. With
    // Etiquette as T the item is a QLabel, which the layout pairs with the item after it, unlike a
    // plain Bloc.
    template <typename T = Bloc>
    T *ajouter(int largeur, int hauteur)
    {
        auto *w = new T(largeur, hauteur);
        rangee->addWidget(w);
        return w;
    }
    // Calling setGeometry directly places the items at once, without showing hote or running the
    // event loop.
    void disposer(int largeur, int hauteur = 200) { rangee->setGeometry(QRect(0, 0, largeur, hauteur)); }
};

// The button ends at 120 and the label would end at 128 + 60 = 188, but label and field together
// reach 188 + 8 + 150 = 346, beyond 300, so both go to the second row. That row starts at 24 + 8 =
// 32 and is 28 high; the label, 24 high, is centred at 32 + 2 = 34.
TEST_F(Rangee, ExempleBoutonEtiquetteChamp)
{
    QWidget *bouton = ajouter(120, 24);
    QWidget *etiquette = ajouter<Etiquette>(60, 24);
    QWidget *champ = ajouter(150, 28);
    disposer(300);
    EXPECT_EQ(bouton->geometry(), QRect(0, 0, 120, 24));
    EXPECT_EQ(etiquette->geometry(), QRect(0, 34, 60, 24));
    EXPECT_EQ(champ->geometry(), QRect(68, 32, 150, 28));
    EXPECT_EQ(rangee->heightForWidth(300), 60);
    // Tout tient sur une ligne : la plus grande hauteur seulement
    EXPECT_EQ(rangee->heightForWidth(1000), 28);
    // The preferred width counts a gap of 8 after each item, the last one included, giving 354.
    EXPECT_EQ(rangee->sizeHint(), QSize(120 + 8 + 60 + 8 + 150 + 8, 28));
    // The minimum takes the largest width and the largest height separately, since each item can
    // have a row to itself.
    EXPECT_EQ(rangee->minimumSize(), QSize(150, 28));
}

TEST_F(Rangee, RangeeVide)
{
    EXPECT_EQ(rangee->count(), 0);
    EXPECT_EQ(rangee->itemAt(0), nullptr);
    EXPECT_EQ(rangee->takeAt(0), nullptr);
    EXPECT_EQ(rangee->sizeHint(), QSize(0, 0));
    EXPECT_EQ(rangee->heightForWidth(300), 0);
    // With no item the minimum stays an invalid QSize, unlike sizeHint, which gives a zero size.
    EXPECT_EQ(rangee->minimumSize(), QSize(-1, -1));
    EXPECT_TRUE(rangee->hasHeightForWidth());
    EXPECT_EQ(rangee->expandingDirections(), Qt::Orientations());
}

TEST_F(Rangee, IndicesHorsListe)
{
    ajouter(10, 10);
    ajouter(20, 10);
    // With two items, 2 is the first index past the end. A refused takeAt must leave the count
    // untouched.
    for (int index : {-1, 2, 5}) {
        SCOPED_TRACE(index);
        EXPECT_EQ(rangee->itemAt(index), nullptr);
        EXPECT_EQ(rangee->takeAt(index), nullptr);
        EXPECT_EQ(rangee->count(), 2);
    }
    // Un élément retiré passe à l'appelant
    std::unique_ptr<QLayoutItem> retire(rangee->takeAt(0));
    ASSERT_NE(retire, nullptr);
    // The widths 10 and 20 differ so that the test can tell which item left and that the other
    // moved down to index 0.
    EXPECT_EQ(retire->sizeHint(), QSize(10, 10));
    EXPECT_EQ(rangee->count(), 1);
    EXPECT_EQ(rangee->itemAt(0)->sizeHint(), QSize(20, 10));
}

TEST_F(Rangee, BordDroitExactResteUnPixelDePlusPasseALaLigne)
{
    // One pixel separates the cases: 108 + 193 = 301 passes the edge at 300, so the block wraps.
    const struct { int largeur; QPoint attendu; } cas[] = {
        {192, QPoint(108, 0)}, // 108 + 192 = 300 : sur le bord
        {193, QPoint(0, 32)},
    };
    for (const auto &c : cas) {
        SCOPED_TRACE(c.largeur);
        // A new host and layout for each case, so that blocks from the previous one do not shift
        // the positions.
        QWidget h;
        auto *r = new RangeeSouple(&h);
        r->addWidget(new Bloc(100, 24));
        auto *second = new Bloc(c.largeur, 24);
        r->addWidget(second);
        r->setGeometry(QRect(0, 0, 300, 100));
        EXPECT_EQ(second->pos(), c.attendu);
    }
}

TEST_F(Rangee, EtirementsEtEspacements)
{
    // Étirement entre deux boutons : écart puis 18 px, sans écart après l'étirement
    QWidget *a = ajouter(100, 24);
    rangee->addStretch(5);
    QWidget *b = ajouter(100, 24);
    rangee->addSpacing(-5);
    QWidget *c = ajouter(50, 24);
    disposer(1000);
    EXPECT_EQ(a->x(), 0);
    // 26 is the gap of 8 after the first button plus the 18 of the stretch; the factor 5 does not
    // change that width.
    EXPECT_EQ(b->x() - (a->x() + a->width()), 26);
    EXPECT_EQ(c->x(), b->x() + 100 + 8);
    ASSERT_NE(rangee->itemAt(1)->spacerItem(), nullptr);
    EXPECT_EQ(rangee->itemAt(1)->sizeHint(), QSize(18, 1));
    // The negative spacing of -5 is brought back to a width of 0, so the third block is only one
    // ordinary gap away from the second.
    EXPECT_EQ(rangee->itemAt(3)->sizeHint(), QSize(0, 1));

    // L'étirement n'ajoute pas d'écart au test de passage à la ligne : 126 + 100 = 226
    disposer(226);
    // Exact fit: counting a further gap of 8 after the stretch would give 234 and send this block
    // to the next row.
    EXPECT_EQ(b->pos(), QPoint(126, 0));
    EXPECT_EQ(c->pos(), QPoint(0, 32));
}

TEST_F(Rangee, EspaceurEnTeteIgnoreAuPlacementMaisCompte)
{
    rangee->addStretch();
    QWidget *a = ajouter(100, 24);
    disposer(300);
    EXPECT_EQ(a->pos(), QPoint(0, 0));
    // The leading stretch takes no room in the placement, yet it still adds its 18 and a gap to
    // the preferred width, 134 in total.
    EXPECT_EQ(rangee->sizeHint(), QSize(18 + 8 + 100 + 8, 24));
    EXPECT_EQ(rangee->heightForWidth(300), 24);
}

TEST_F(Rangee, EspaceurNeFaitJamaisPasserALaLigne)
{
    QWidget *a = ajouter(290, 24);
    rangee->addSpacing(40);
    QWidget *b = ajouter(50, 24);
    // The first block and its gap reach 298, and the spacer would end at 338. It stays on that row
    // all the same, and the next block starts the second row at x = 0.
    disposer(300);
    EXPECT_EQ(a->pos(), QPoint(0, 0));
    // L'espaceur déborde en fin de ligne 1 et ne prend rien sur la ligne 2
    EXPECT_EQ(b->pos(), QPoint(0, 32));
}

TEST_F(Rangee, ElementPlusLargeQueLaZone)
{
    QWidget *a = ajouter(50, 24);
    QWidget *large = ajouter(400, 24);
    QWidget *b = ajouter(50, 24);
    disposer(300);
    EXPECT_EQ(a->pos(), QPoint(0, 0));
    // The wide block gets a row of its own but keeps its width of 400: it overflows the zone of
    // 300 instead of being shrunk. The following block then wraps in turn.
    EXPECT_EQ(large->geometry(), QRect(0, 32, 400, 24));
    EXPECT_EQ(b->pos(), QPoint(0, 64));
}

TEST_F(Rangee, WidgetMasqueSansPlaceNiEcart)
{
    QWidget *a = ajouter(100, 24);
    QWidget *masque = ajouter(120, 40);
    QWidget *b = ajouter(100, 24);
    masque->hide();
    // An unlikely rectangle serves as a marker: finding it unchanged after the placement shows
    // that the layout did not touch the hidden widget.
    masque->setGeometry(QRect(500, 500, 1, 1));
    disposer(1000);
    EXPECT_EQ(b->x(), 108);
    EXPECT_EQ(masque->geometry(), QRect(500, 500, 1, 1));
    EXPECT_EQ(rangee->sizeHint(), QSize(216, 24));
    EXPECT_EQ(rangee->minimumSize(), QSize(100, 24));
    // Hidden does not mean removed: the item keeps its index, which lets it come back in the same
    // place after show().
    EXPECT_EQ(rangee->count(), 3);
    EXPECT_EQ(rangee->itemAt(1)->widget(), masque);

    masque->show();
    disposer(1000);
    EXPECT_EQ(masque->geometry(), QRect(108, 0, 120, 40));
    // 108 + 120 + 8 = 236: once shown again, the widget takes back both its width and its gap.
    EXPECT_EQ(b->x(), 236);
    EXPECT_EQ(a->y(), 8); // centré sur la ligne de 40
}

TEST_F(Rangee, EtiquetteSuitSonChamp)
{
    // Étiquette + champ trop larges après le bouton : la paire passe à la ligne
    QWidget *bouton = ajouter(200, 24);
    QWidget *etiquette = ajouter<Etiquette>(60, 24);
    QWidget *champ = ajouter(50, 24);
    // Alone, the label would fit, ending at 268. Its field would end at 268 + 8 + 50 = 326, so the
    // label leaves the row with it.
    disposer(300);
    EXPECT_EQ(bouton->pos(), QPoint(0, 0));
    EXPECT_EQ(etiquette->pos(), QPoint(0, 32));
    EXPECT_EQ(champ->pos(), QPoint(68, 32));
}

TEST_F(Rangee, EtiquetteMesureeSeule)
{
    // Dernière, ou suivie d'un espaceur : l'étiquette reste sur la ligne où elle tient
    const struct { const char *nom; bool espaceur_apres; } cas[] = {
        {"derniere", false},
        {"avant un espaceur", true},
    };
    for (const auto &c : cas) {
        SCOPED_TRACE(c.nom);
        QWidget h;
        auto *r = new RangeeSouple(&h);
        r->addWidget(new Bloc(200, 24));
        auto *etiquette = new Etiquette(80, 24); // 208 + 80 = 288, + 8 + 18 dépasserait
        r->addWidget(etiquette);
        QWidget *champ = nullptr;
        if (c.espaceur_apres) {
            r->addStretch();
            champ = new Bloc(50, 24);
            r->addWidget(champ);
        }
        r->setGeometry(QRect(0, 0, 300, 100));
        EXPECT_EQ(etiquette->pos(), QPoint(208, 0));
        if (champ) {
            // After the label the stretch runs to 288 + 8 + 18 = 314, past the edge, so the field
            // starts the next row.
            EXPECT_EQ(champ->pos(), QPoint(0, 32));
        }
    }
}

TEST_F(Rangee, EtiquetteSepareeSeulementSiLaPaireDepasseLaZone)
{
    QWidget *etiquette = ajouter<Etiquette>(100, 24);
    QWidget *champ = ajouter(250, 24);
    // The pair needs 100 + 8 + 250 = 358, more than a whole row of 300. Moving the label would not
    // keep them together, so it stays and only the field wraps.
    disposer(300);
    EXPECT_EQ(etiquette->pos(), QPoint(0, 0));
    EXPECT_EQ(champ->pos(), QPoint(0, 32));
}

TEST_F(Rangee, CentrageVertical)
{
    QWidget *haut = ajouter(50, 30);
    QWidget *bas = ajouter(50, 21);
    disposer(300);
    EXPECT_EQ(haut->y(), 0);
    // (30 - 21) / 2 gives 4.5, rounded down to 4.
    EXPECT_EQ(bas->y(), 4);
}

TEST_F(Rangee, SousDispositionDUnSeulBloc)
{
    ajouter(200, 24);
    auto *interieure = new QHBoxLayout;
    // Default margins depend on the style and would make the container larger than the 60 x 24
    // expected below.
    interieure->setContentsMargins(0, 0, 0, 0);
    auto *etiquette = new Etiquette(60, 24);
    interieure->addWidget(etiquette);
    rangee->addLayout(interieure, 3);
    QWidget *champ = ajouter(50, 24);
    disposer(300);

    // The nested layout is stored through a container widget, so the item answers widget() and is
    // placed as one block.
    QWidget *conteneur = rangee->itemAt(1)->widget();
    ASSERT_NE(conteneur, nullptr);
    EXPECT_EQ(conteneur->layout(), interieure);
    EXPECT_EQ(conteneur->parentWidget(), &hote);
    EXPECT_EQ(etiquette->parentWidget(), conteneur);
    // Le conteneur n'est pas une étiquette : il n'est pas apparié au champ
    EXPECT_EQ(conteneur->geometry(), QRect(208, 0, 60, 24));
    // The container ends at 268 and stays on the first row; the field would end at 276 + 50 = 326
    // and wraps alone.
    EXPECT_EQ(champ->pos(), QPoint(0, 32));
}

TEST_F(Rangee, InsertionEtInvalidation)
{
    QWidget *a = ajouter(10, 10);
    QWidget *b = ajouter(10, 10);
    disposer(300);
    // QLayout clears its stored rectangle when it is invalidated, so a null geometry serves here
    // as the sign of an invalidation.
    ASSERT_FALSE(rangee->geometry().isNull());

    // addItem n'invalide pas
    rangee->addItem(new QSpacerItem(5, 1, QSizePolicy::Fixed, QSizePolicy::Minimum));
    EXPECT_FALSE(rangee->geometry().isNull());

    auto *milieu = new Bloc(10, 10);
    rangee->insertWidget(1, milieu, 2, Qt::AlignTop);
    EXPECT_TRUE(rangee->geometry().isNull());
    EXPECT_EQ(milieu->parentWidget(), &hote);

    auto *fin = new Bloc(10, 10);
    // An index beyond the end appends: the widget lands at 4, after the spacer added through
    // addItem at 3.
    rangee->insertWidget(99, fin);
    ASSERT_EQ(rangee->count(), 5);
    EXPECT_EQ(rangee->itemAt(0)->widget(), a);
    EXPECT_EQ(rangee->itemAt(1)->widget(), milieu);
    EXPECT_EQ(rangee->itemAt(2)->widget(), b);
    EXPECT_EQ(rangee->itemAt(4)->widget(), fin);
}

TEST_F(Rangee, MargesRespectees)
{
    rangee->setContentsMargins(5, 6, 7, 9);
    QWidget *a = ajouter(100, 20);
    QWidget *b = ajouter(100, 20);
    // Zone de 216 - 12 = 204 : 108 + 100 = 208 ne tient pas
    disposer(216);
    EXPECT_EQ(a->pos(), QPoint(5, 6));
    EXPECT_EQ(b->pos(), QPoint(5, 34));
    EXPECT_EQ(rangee->heightForWidth(216), 6 + 20 + 8 + 20 + 9);
    // 220 - 12 = 208 is exactly the width of the two blocks with their gap, so a single row is
    // enough.
    EXPECT_EQ(rangee->heightForWidth(220), 6 + 20 + 9);
    EXPECT_EQ(rangee->sizeHint(), QSize(216 + 12, 20 + 15));
    EXPECT_EQ(rangee->minimumSize(), QSize(112, 35));
}

TEST(RangeeFenetre, GrandirEtRetrecirAvecLaLargeur)
{
    QWidget fenetre;
    auto *verticale = new QVBoxLayout(&fenetre);
    auto *rangee = new RangeeSouple;
    verticale->addLayout(rangee);
    // The stretch takes the spare height of the window, so the row layout receives just the height
    // its width asks for.
    verticale->addStretch();
    QList<QWidget *> boutons;
    for (int i = 0; i < 10; ++i) {
        boutons.append(new Bloc(120, 24));
        rangee->addWidget(boutons.last());
    }
    // Resizing alone may leave the layout pending; the events are processed and the layout
    // activated before its geometry is read.
    const auto largeur_donnee = [&](int largeur) {
        fenetre.resize(largeur, 600);
        QApplication::processEvents();
        verticale->activate();
        return rangee->geometry();
    };
    fenetre.show();

    // Ten buttons need 10 * 120 + 9 * 8 = 1272, which fits on one row at 1366.
    EXPECT_EQ(largeur_donnee(1366).height(), 24);
    EXPECT_EQ(boutons.last()->y(), boutons.first()->y());

    // Trois boutons par ligne : quatre lignes
    const QRect etroite = largeur_donnee(500);
    EXPECT_EQ(etroite.height(), 4 * 24 + 3 * 8);
    EXPECT_EQ(etroite.height(), rangee->heightForWidth(etroite.width()));
    EXPECT_EQ(boutons.last()->y(), boutons.first()->y() + 3 * 32);
    EXPECT_LE(boutons[2]->geometry().right(), etroite.right());

    // Widening again must give the height back, not keep that of the four rows.
    EXPECT_EQ(largeur_donnee(1366).height(), 24);
}

} // namespace
