// Zoom des aperçus : paliers, ajustements, Ctrl + molette et raccourcis, sur
// une vue PDF et sur le texte enrichi de repli.
#include "app/ui/zoom_apercu.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPdfView>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QTest>
#include <QTextBrowser>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <memory>

namespace zoom = app::ui::zoom_apercu;

namespace {

// Une fenêtre d'aperçu minimale : une ligne déjà posée, la vue, un bouton.
struct Fenetre {
    // Owns the whole window. It must stay declared before disposition, whose initialiser uses it,
    // as members are built in declaration order.
    std::unique_ptr<QDialog> dialogue = std::make_unique<QDialog>();
    QVBoxLayout* disposition = new QVBoxLayout(dialogue.get());
    QPushButton* bouton = new QPushButton("Fermer");
    // Becomes a child of the dialog once added to the layout, so it is not deleted by hand, except
    // where a test wants to see it go first.
    QWidget* vue;
    zoom::Zoom* z;

    // The caller's three rows are laid out before installer runs, which makes it possible to check
    // that the zoom bar is inserted above them and not appended.
    explicit Fenetre(QWidget* vue_) : vue(vue_)
    {
        disposition->addWidget(new QLabel("ligne de l'appelant"));
        disposition->addWidget(vue, 1);
        disposition->addWidget(bouton);
        z = zoom::installer(vue, disposition);
    }
    QString texte() const { return z->etiquette->text(); }
    // Null when the view is a QTextBrowser, so only the tests built on a QPdfView may use it.
    QPdfView* pdf() const { return qobject_cast<QPdfView*>(vue); }
};

TEST(ZoomApercu, BarreEnPremiereLigne)
{
    Fenetre f(new QPdfView(nullptr));
    ASSERT_EQ(f.disposition->count(), 4);
    auto* barre = f.disposition->itemAt(0)->layout();
    ASSERT_TRUE(barre);
    QStringList textes;
    for (int i = 0; i < barre->count(); ++i) {
        // A layout item that holds no widget gives null here; both casts then give null too and
        // the item is skipped.
        QWidget* w = barre->itemAt(i)->widget();
        if (auto* e = qobject_cast<QLabel*>(w))
            textes << e->text();
        else if (auto* b = qobject_cast<QPushButton*>(w))
            textes << b->text();
    }
    EXPECT_EQ(textes, (QStringList{"Zoom :", "\u2212", "Page", "+", "Page entière", "Largeur"}));
    EXPECT_EQ(f.z->bouton_moins->toolTip(), "Dézoomer (Ctrl + molette, Ctrl -)");
    EXPECT_EQ(f.z->bouton_plus->toolTip(), "Zoomer (Ctrl + molette, Ctrl +)");
    EXPECT_EQ(f.z->bouton_moins->maximumWidth(), 36);
    EXPECT_EQ(f.z->etiquette->minimumWidth(), 56);
    EXPECT_EQ(qobject_cast<QLabel*>(f.disposition->itemAt(1)->widget())->text(), "ligne de l'appelant");
    // The view keeps a reference to its controller in a dynamic property, and the controller is
    // also its child, which ties their lifetimes.
    EXPECT_EQ(f.vue->property("_zoom_apercu").value<QObject*>(), f.z);
    EXPECT_EQ(f.z->parent(), f.vue);
}

TEST(ZoomApercu, PaliersEnModePdf)
{
    {
        Fenetre f(new QPdfView(nullptr));
        EXPECT_EQ(f.texte(), "Page");
        // The fitted view starts with a factor of 1.0, so the first step up is 110 % and, in the
        // next block, the first step down is 90 %.
        f.z->bouton_plus->click();
        EXPECT_EQ(f.texte(), "110 %");
        EXPECT_EQ(f.pdf()->zoomMode(), QPdfView::ZoomMode::Custom);
        EXPECT_DOUBLE_EQ(f.pdf()->zoomFactor(), 1.1);
    }
    {
        Fenetre f(new QPdfView(nullptr));
        f.z->bouton_moins->click();
        EXPECT_EQ(f.texte(), "90 %");
        EXPECT_DOUBLE_EQ(f.pdf()->zoomFactor(), 0.9);
    }
    {
        // Tous les paliers en montant, puis la borne haute tient.
        Fenetre f(new QPdfView(nullptr));
        // Six steps lead from 100 % to 25 % (90, 75, 67, 50, 33, 25); the two extra ones check the
        // lower limit.
        for (int i = 0; i < 8; ++i)
            f.z->dezoomer();
        EXPECT_EQ(f.texte(), "25 %");
        QStringList vus;
        // The text is noted before each step, so fifteen turns list all fifteen levels and the
        // last zoomer() is already a push against 400 %.
        for (int i = 0; i < 15; ++i) {
            vus << f.texte();
            f.z->zoomer();
        }
        EXPECT_EQ(vus, (QStringList{"25 %", "33 %", "50 %", "67 %", "75 %", "90 %", "100 %", "110 %", "125 %",
                                    "150 %", "175 %", "200 %", "250 %", "300 %", "400 %"}));
        EXPECT_EQ(f.texte(), "400 %");
        EXPECT_DOUBLE_EQ(f.z->facteur, 4.0);
        for (int i = 0; i < 20; ++i)
            f.z->dezoomer();
        EXPECT_EQ(f.texte(), "25 %");
        EXPECT_DOUBLE_EQ(f.z->facteur, 0.25);
    }
}

TEST(ZoomApercu, AjustementsEnModePdfGardentLeFacteur)
{
    Fenetre f(new QPdfView(nullptr));
    for (int i = 0; i < 3; ++i)
        f.z->zoomer();
    EXPECT_EQ(f.texte(), "150 %");
    // Fitting changes the mode and the label but not the stored factor. It stays at 1.5, so the
    // next step up gives 175 %, and fitting to the width then leaves 1.75 in place.
    f.z->bouton_page->click();
    EXPECT_EQ(f.texte(), "Page");
    EXPECT_EQ(f.pdf()->zoomMode(), QPdfView::ZoomMode::FitInView);
    f.z->bouton_plus->click();
    EXPECT_EQ(f.texte(), "175 %");
    EXPECT_EQ(f.pdf()->zoomMode(), QPdfView::ZoomMode::Custom);
    f.z->bouton_largeur->click();
    EXPECT_EQ(f.texte(), "Largeur");
    EXPECT_EQ(f.pdf()->zoomMode(), QPdfView::ZoomMode::FitToWidth);
    EXPECT_DOUBLE_EQ(f.z->facteur, 1.75);
}

TEST(ZoomApercu, ModeTexteAgitSurLaPolice)
{
    auto* navigateur = new QTextBrowser;
    QFont police = navigateur->font();
    // The size is set before the controller is installed, so that 8 points is the base for every
    // percentage below.
    police.setPointSizeF(8.0);
    navigateur->setFont(police);
    Fenetre f(navigateur);
    EXPECT_EQ(f.texte(), "100 %");
    // Text has no page width to fit, so this button sets a fixed 125 %: 8 × 1.25 = 10 points.
    f.z->bouton_largeur->click();
    EXPECT_EQ(f.texte(), "125 %");
    EXPECT_DOUBLE_EQ(navigateur->font().pointSizeF(), 10.0);
    // 150 % of the base of 8 gives 12. Taking the current 10 points as the base would give 15.
    f.z->zoomer();
    EXPECT_EQ(f.texte(), "150 %");
    EXPECT_DOUBLE_EQ(navigateur->font().pointSizeF(), 12.0);  // base prise une seule fois
    f.z->bouton_page->click();
    EXPECT_EQ(f.texte(), "100 %");
    EXPECT_DOUBLE_EQ(navigateur->font().pointSizeF(), 8.0);

    // Police en pixels : base de 10 points.
    auto* en_pixels = new QTextBrowser;
    QFont p = en_pixels->font();
    // A font sized in pixels reports a point size of -1, which cannot be multiplied. One step up
    // from the fallback therefore gives 10 × 1.1 = 11 points.
    p.setPixelSize(14);
    en_pixels->setFont(p);
    Fenetre g(en_pixels);
    g.z->zoomer();
    EXPECT_DOUBLE_EQ(en_pixels->font().pointSizeF(), 11.0);
}

// Sends a wheel event to the centre of the target. sendEvent delivers it before returning and does
// not take ownership, so the event can live on the stack and the result can be read at once.
void molette(QWidget* cible, int dy, Qt::KeyboardModifiers touches)
{
    const QPointF pos(cible->width() / 2.0, cible->height() / 2.0);
    QWheelEvent evenement(pos, cible->mapToGlobal(pos), QPoint(), QPoint(0, dy), Qt::NoButton, touches,
                          Qt::NoScrollPhase, false);
    QApplication::sendEvent(cible, &evenement);
}

TEST(ZoomApercu, CtrlMoletteZoomeSansDefiler)
{
    auto* navigateur = new QTextBrowser;
    // Enough lines to overflow the window; without a scroll range the checks on the bar would
    // prove nothing.
    navigateur->setPlainText(QString("ligne\n").repeated(400));
    Fenetre f(navigateur);
    f.dialogue->resize(500, 400);
    f.dialogue->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(f.dialogue.get()));
    QScrollBar* barre = navigateur->verticalScrollBar();
    barre->setValue(barre->maximum() / 2);
    const int position = barre->value();

    // The event goes to the viewport, since that is where a scroll area receives the wheel, and
    // not to the browser itself.
    molette(navigateur->viewport(), 120, Qt::ControlModifier);
    EXPECT_EQ(f.texte(), "110 %");
    molette(navigateur->viewport(), -120, Qt::ControlModifier);
    EXPECT_EQ(f.texte(), "100 %");
    molette(navigateur->viewport(), 0, Qt::ControlModifier);  // défilement horizontal : un palier en arrière
    EXPECT_EQ(f.texte(), "90 %");
    molette(navigateur->viewport(), 480, Qt::ControlModifier);  // un palier quel que soit l'angle
    EXPECT_EQ(f.texte(), "100 %");
    f.z->page_entiere();
    // The zoom steps changed the font and so the text height. The position is set again, pending
    // events are processed, and the value is then re-read as the reference.
    barre->setValue(position);
    QApplication::processEvents();
    const int avant = barre->value();
    molette(navigateur->viewport(), 120, Qt::ControlModifier);
    EXPECT_EQ(barre->value(), avant);

    molette(navigateur->viewport(), -120, Qt::NoModifier);
    EXPECT_EQ(f.texte(), "110 %");  // inchangé par la molette seule
    EXPECT_GT(barre->value(), avant);
}

TEST(ZoomApercu, RaccourcisOuQueSoitLeFocus)
{
    Fenetre f(new QPdfView(nullptr));
    f.dialogue->show();
    QApplication::setActiveWindow(f.dialogue.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(f.dialogue.get()));
    // Focus is put on the button, outside the view, to show that the shortcuts work for the whole
    // window.
    f.bouton->setFocus();
    QTest::keySequence(f.bouton, QKeySequence("Ctrl+="));
    EXPECT_EQ(f.texte(), "110 %");
    QTest::keySequence(f.bouton, QKeySequence(QKeySequence::ZoomIn));
    EXPECT_EQ(f.texte(), "125 %");
    QTest::keySequence(f.bouton, QKeySequence(QKeySequence::ZoomOut));
    EXPECT_EQ(f.texte(), "110 %");
}

TEST(ZoomApercu, LeControleurMeurtAvecLaVue)
{
    Fenetre f(new QPdfView(nullptr));
    // QPointer turns null when its object is destroyed, whereas f.z would be left dangling.
    QPointer<zoom::Zoom> controleur = f.z;
    const int raccourcis = f.dialogue->findChildren<QShortcut*>().size();
    EXPECT_EQ(raccourcis, 3);
    // Deleting the view takes its child controller along, and the three shortcuts must go too. Qt
    // also removes the view from the dialog's children, so the dialog does not delete it a second
    // time.
    delete f.vue;
    EXPECT_TRUE(controleur.isNull());
    EXPECT_TRUE(f.dialogue->findChildren<QShortcut*>().isEmpty());
}

}  // namespace
