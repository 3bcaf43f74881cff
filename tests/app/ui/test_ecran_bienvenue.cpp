// L'écran d'accueil : textes, images, logo, horloge, clavier et droits du compte.
#include "app/ui/ecran_bienvenue.h"

#include "app/base_donnees.h"
#include "app/depot_apparence.h"
#include "app/depot_parametres.h"
#include "app/ui/etat_fenetre.h"
#include "app/ui/theme.h"
#include "serveur_reseau.h"
#include "support/captures.h"
#include "support/donnees_test.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QLabel>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace tests;
using app::ui::ecran_bienvenue::EcranBienvenue;
namespace depot = app::depot;
namespace sr = serveur_reseau;

namespace {

class EcranAccueil : public TestAvecDonnees {
protected:
    void SetUp() override { app::base_donnees::initialiser(); }
    void TearDown() override
    {
        // The active session is shared by the whole process. Without this reset, the rights set by
        // connecter would carry over to the next screen built in another test.
        sr::definir_session_active(nullptr);
        app::base_donnees::fermer();
    }
    // Une image de 8 × 8 pixels copiée comme réglage d'apparence.
    QString image(const QString& nom) const
    {
        // QImage::save picks the format from the file suffix, so the name passed in must end with
        // an image extension such as .png.
        const QString chemin = QDir(donnees_client()).filePath(nom);
        QImage i(8, 8, QImage::Format_RGB32);
        // The pixels of a new QImage are uninitialised until they are filled.
        i.fill(Qt::red);
        // EXPECT and not ASSERT, because ASSERT cannot be used in a function that returns a value.
        EXPECT_TRUE(i.save(chemin));
        return chemin;
    }
    // Puts in place a session for an account with the given role and modules. The screens built
    // afterwards take their rights from it, so it must be called before the constructor.
    static void connecter(const QString& role, const QStringList& acces)
    {
        sr::definir_session_active(std::make_shared<sr::Session>(
            "http://127.0.0.1:8091", "jeton",
            QJsonObject{{"nom_utilisateur", "marie"}, {"role", role}, {"acces_modules", QJsonArray::fromStringList(acces)}}));
    }
};

TEST_F(EcranAccueil, SansReglagesTitreSalutationFondEtLogo)
{
    EcranBienvenue e;
    EXPECT_EQ(e.windowTitle(), "TavuGestion");
    EXPECT_EQ(e.nom_entreprise->text(), "TavuGestion");
    EXPECT_EQ(e.bienvenue->text(), "Bienvenue");
    EXPECT_TRUE(e.fond->pixmap().isNull());
    EXPECT_TRUE(e.fond->styleSheet().contains("qlineargradient"));
    // The window is not shown in this test, so isVisible would be false for every child. isHidden
    // reports whether the widget itself was hidden.
    EXPECT_TRUE(e.logo->isHidden());
    EXPECT_FALSE(e.horloge->text().isEmpty());
    EXPECT_TRUE(e.banniere_maj->isHidden());
    EXPECT_FALSE(e.choix.has_value());
    // The default button is the one that Enter presses, which the keyboard tests below rely on.
    EXPECT_TRUE(e.bouton_tavuclient->isDefault());
    EXPECT_FALSE(e.bouton_tavustock->isDefault());
}

TEST_F(EcranAccueil, BoutonsDesModulesArrondis)
{
    for (const QString theme : {"clair", "sombre"}) {
        SCOPED_TRACE(theme.toStdString());
        // The theme is applied before the screen is built, so that each turn of the loop captures
        // a screen created under its own theme.
        app::ui::theme::appliquer(theme);
        EcranBienvenue e;
        e.resize(1366, 768);
        e.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&e));
        // The entrance fade would mix the colours read below. Moving the animation to its full
        // duration gives the final image without waiting, and the test on the pointer covers a
        // screen that has no animation.
        if (e._animation)  // fondu d'entrée mené au bout
            e._animation->setCurrentTime(e._animation->duration());
        const QImage image = tests::capturer(e, QStringLiteral("accueil_") + theme);
        for (QPushButton* b : {e.bouton_tavuclient, e.bouton_tavustock}) {
            SCOPED_TRACE(b->text().toStdString());
            EXPECT_GE(b->height(), 44);  // deux fois le rayon de 22 px
            // The capture covers the whole screen, so the button's corner is converted to screen
            // coordinates. pixelColor counts image pixels, which matches these coordinates at a
            // scale of 1.
            const QPoint origine = b->mapTo(&e, QPoint(0, 0));
            // Le fond blanc du bouton au bord gauche, à mi-hauteur ; le panneau dans l'angle.
            EXPECT_EQ(image.pixelColor(origine + QPoint(12, b->height() / 2)), QColor(Qt::white));
            // With a radius of 22, the corner arc is centred on (22, 22). The point (1, 1) lies
            // about 29.7 px from that centre, outside the arc, so the panel must show through
            // there. A square corner would give white.
            EXPECT_NE(image.pixelColor(origine + QPoint(1, 1)), QColor(Qt::white));
        }
    }
}

TEST_F(EcranAccueil, EntrepriseNomEtImagesDesReglages)
{
    // The settings are written before the screen exists, because the checks read its labels
    // straight after construction.
    depot::definir_parametre("entreprise", "Tissus Atlas");
    depot::definir_nom_utilisateur("Marie");
    depot::definir_fond_ecran(image("fond.png"));
    depot::definir_logo(image("logo.png"));
    EcranBienvenue e;
    EXPECT_EQ(e.nom_entreprise->text(), "Tissus Atlas");
    EXPECT_EQ(e.bienvenue->text(), "Bienvenue, Marie");
    EXPECT_FALSE(e.fond->pixmap().isNull());
    EXPECT_FALSE(e.logo->isHidden());
    EXPECT_FALSE(e.logo->pixmap().isNull());
}

TEST_F(EcranAccueil, FondManquantOuQuiNEstPasUneImageDonneLeDegrade)
{
    depot::definir_fond_ecran(image("fond.png"));
    // This is the path kept by the setting, which is the file the test has to damage. Damaging the
    // source image would prove nothing about it.
    const std::optional<QString> chemin = depot::chemin_fond_ecran();
    ASSERT_TRUE(chemin.has_value());
    // The first turn overwrites the file with text and the second deletes it. The test leaves the
    // setting itself alone, so the screen still has a path to try in both cases.
    for (const bool efface : {false, true}) {
        SCOPED_TRACE(efface ? "fichier effacé" : "fichier qui n'est pas une image");
        QFile f(*chemin);
        if (efface) {
            ASSERT_TRUE(f.remove());
        } else {
            // WriteOnly truncates the file, so no part of the PNG remains for an image reader to
            // recognise.
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("pas une image");
            // Closing flushes the text to disk before the screen reads the file.
            f.close();
        }
        EcranBienvenue e;
        EXPECT_TRUE(e.fond->pixmap().isNull());
        EXPECT_TRUE(e.fond->styleSheet().contains("qlineargradient"));
    }
}

TEST_F(EcranAccueil, LogoDansSonCoinEtQuiSuitLesRedimensionnements)
{
    depot::definir_logo(image("logo.png"));
    depot::definir_position_logo("gauche");
    {
        EcranBienvenue e;
        e.resize(1500, 850);
        // The logo keeps a margin of 24 px from the left and top edges, and the 8 × 8 image is
        // shown in a square of 72. The window has not been shown yet, so the placement does not
        // depend on showing it.
        EXPECT_EQ(e.logo->pos(), QPoint(24, 24));
        EXPECT_EQ(e.logo->size(), QSize(72, 72));
    }
    depot::definir_position_logo("droite");
    EcranBienvenue e;
    e.resize(1500, 850);
    // On the right, the abscissa follows from the width: 1500 - 72 - 24 = 1404.
    EXPECT_EQ(e.logo->pos(), QPoint(1404, 24));
    e.show();
    e.resize(1200, 700);
    // Lets pending resize events arrive before the logo and the background are measured.
    QCoreApplication::processEvents();
    EXPECT_EQ(e.logo->pos(), QPoint(1200 - 72 - 24, 24));
    EXPECT_EQ(e.fond->geometry(), QRect(0, 0, 1200, 700));
}

TEST_F(EcranAccueil, HorlogeEnFrancaisAvecCapitale)
{
    // Only the day name takes a capital; the month stays in lower case with its accent. The second
    // example shows that the day of the month has no leading zero while the hours, minutes and
    // seconds do.
    EXPECT_EQ(app::ui::ecran_bienvenue::texte_horloge(QDateTime(QDate(2026, 12, 15), QTime(13, 1, 19))),
              "Mardi 15 décembre 2026 — 13:01:19");
    EXPECT_EQ(app::ui::ecran_bienvenue::texte_horloge(QDateTime(QDate(2027, 8, 1), QTime(7, 5, 0))),
              "Dimanche 1 août 2027 — 07:05:00");
}

TEST_F(EcranAccueil, F11PleinEcranPuisAgrandiEtRetenu)
{
    EcranBienvenue e;
    e.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&e));
    QTest::keyClick(&e, Qt::Key_F11);
    // The window system may apply a state change later, so the condition is polled instead of read
    // once.
    QTRY_VERIFY(e.isFullScreen());
    EXPECT_EQ(depot::parametre("etat_fenetre"), "plein_ecran");
    QTest::keyClick(&e, Qt::Key_F11);
    // Leaving full screen leads to the maximised state, not to the normal size, and the stored
    // value follows.
    QTRY_VERIFY(e.isMaximized());
    EXPECT_FALSE(e.isFullScreen());
    EXPECT_EQ(depot::parametre("etat_fenetre"), "agrandi");
}

TEST_F(EcranAccueil, EntreeChoisitTavuClientEchapRefuse)
{
    {
        EcranBienvenue e;
        // The key is sent to the screen itself, not to a button: Enter goes through the default
        // button and so chooses TavuClient.
        QTest::keyClick(&e, Qt::Key_Enter);
        EXPECT_EQ(e.result(), QDialog::Accepted);
        EXPECT_EQ(e.choix, QString("tavuclient"));
    }
    EcranBienvenue e;
    e.show();
    QTest::keyClick(&e, Qt::Key_Escape);
    EXPECT_EQ(e.result(), QDialog::Rejected);
    EXPECT_FALSE(e.choix.has_value());
}

TEST_F(EcranAccueil, SansDroitTavuClientBoutonInactifEtEntreeSansEffet)
{
    // The names in this list are the same ones that the screen returns as its choice.
    connecter("employe", {"tavustock"});
    EcranBienvenue e;
    e.show();
    EXPECT_FALSE(e.bouton_tavuclient->isEnabled());
    EXPECT_EQ(e.bouton_tavuclient->toolTip(), "Accès non autorisé pour ce compte.");
    EXPECT_TRUE(e.bouton_tavustock->isEnabled());
    EXPECT_TRUE(e.bouton_tavustock->toolTip().isEmpty());
    // QDialog does not click a default button that is disabled, and it does not pass the key on to
    // another button. The screen therefore stays open with no choice made.
    QTest::keyClick(&e, Qt::Key_Return);
    EXPECT_TRUE(e.isVisible());
    EXPECT_FALSE(e.choix.has_value());
    // Un clic pendant le fondu d'entrée choisit aussitôt.
    e.bouton_tavustock->click();
    EXPECT_EQ(e.result(), QDialog::Accepted);
    EXPECT_EQ(e.choix, QString("tavustock"));
}

}  // namespace
