// Images du thème, feuille de style globale et taille du texte.
#include "app/ui/theme.h"
#include "app/ui/theme_interne.h"
#include "support/donnees_test.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace theme = app::ui::theme;

namespace {

// Checks how a colour table becomes image files, then a global style sheet, then a sheet with
// scaled font sizes. _ressources draws the images into a folder of the user and returns a map from
// name to path, and feuille_de_style puts those paths into its url() entries. The tests therefore
// look first at the folder and then at the rules, which are cut out of the sheet and compared one
// by one. XDG_RUNTIME_DIR decides where the folder lies and belongs to the process, so it is
// cleared before the tests that expect the temporary folder.
const theme::Jetons &table(const char *variante) { return theme::_jetons_variante(variante); }

// Règles d'une feuille : sélecteurs et déclarations
struct Regle {
    QString selecteurs;
    QString declarations;
};

// Cuts at each closing brace, then at the first opening one, which works because the rules are not
// nested. What follows the last rule has no opening brace and is skipped. simplified() reduces
// runs of blanks and line breaks to one space, so "a {\n  b: c; }" gives "a" and "b: c;".
QList<Regle> regles(const QString &feuille)
{
    QList<Regle> liste;
    for (const QString &morceau : feuille.split(QLatin1Char('}'), Qt::SkipEmptyParts)) {
        const qsizetype accolade = morceau.indexOf(QLatin1Char('{'));
        if (accolade < 0)
            continue;
        liste.append({morceau.left(accolade).simplified(), morceau.mid(accolade + 1).simplified()});
    }
    return liste;
}

// The whole selector list must match, so "QDialog" does not find "QMainWindow, QDialog". The first
// match wins, and "<absente>" keeps a missing rule apart from an empty one.
QString declarations_de(const QString &feuille, const QString &selecteurs)
{
    for (const Regle &r : regles(feuille))
        if (r.selecteurs == selecteurs)
            return r.declarations;
    return QStringLiteral("<absente>");
}

class ImagesTheme : public ::testing::Test {
protected:
    void SetUp() override { qunsetenv("XDG_RUNTIME_DIR"); }

    // Builds the expected path separately from the code under test. The effective user id in the
    // name gives each account its own folder.
    QString dossier() const
    {
        return QDir::tempPath() + "/tavu_theme_117-" + QString::number(::geteuid());
    }
    // QDir::System also lists broken links, which QDir::Files alone would leave out. Sorting by
    // name makes the lists comparable.
    QStringList fichiers() const
    {
        return QDir(dossier()).entryList(QDir::Files | QDir::System, QDir::Name);
    }
};

// A file is named after the image and its colour without the "#": coche in #ffffff gives
// coche_ffffff.png. Variants that share a colour can then share the file.
TEST_F(ImagesTheme, UnFichierParImageEtParCouleurDansUnDossierDeLUtilisateur)
{
    const auto images = theme::_ressources(table("clair"));
    EXPECT_EQ(theme::_dossier_images(), dossier());
    EXPECT_TRUE(dossier().startsWith(tests::dossier_tmp() + "/"));
    EXPECT_EQ(fichiers(), (QStringList{"coche_ffffff.png", "fleche_4a6169.png",
                                       "fleche_nav_ffffff.png", "point_ffffff.png"}));
    ASSERT_EQ(images.size(), 4);
    EXPECT_EQ(images.value("coche"), dossier() + "/coche_ffffff.png");
    EXPECT_EQ(images.value("fleche"), dossier() + "/fleche_4a6169.png");
    EXPECT_EQ(images.value("fleche_nav"), dossier() + "/fleche_nav_ffffff.png");
    EXPECT_EQ(images.value("point"), dossier() + "/point_ffffff.png");
    // The paths end up inside url(), where a backslash would act as an escape character.
    for (const QString &chemin : images) {
        EXPECT_TRUE(QDir::isAbsolutePath(chemin));
        EXPECT_FALSE(chemin.contains('\\'));
    }
    // Dossier réservé à son propriétaire
    struct stat etat {};
    ASSERT_EQ(::stat(QFile::encodeName(dossier()).constData(), &etat), 0);
    // The mask keeps the permission bits and drops the file type that st_mode also holds.
    EXPECT_EQ(etat.st_mode & 0777, 0700u);

    // Les images sont de vrais PNG 32 × 32 dessinés dans la couleur du jeton
    const QImage coche(images.value("coche"));
    ASSERT_FALSE(coche.isNull());
    EXPECT_EQ(coche.size(), QSize(32, 32));
    // A transparent corner shows that the image has no filled background.
    EXPECT_EQ(coche.pixelColor(0, 0).alpha(), 0);
    const QImage fleche(images.value("fleche"));
    bool trait_trouve = false;
    // Looks for one fully opaque pixel of the exact colour, since the smoothed edges of a line
    // hold partly transparent ones. Both loops end at the first hit.
    for (int y = 0; y < 32 && !trait_trouve; ++y)
        for (int x = 0; x < 32 && !trait_trouve; ++x) {
            const QColor c = fleche.pixelColor(x, y);
            trait_trouve = c.alpha() == 255 && c.name() == "#4a6169";
        }
    EXPECT_TRUE(trait_trouve);

    // Adds three files to the four already there. fleche_nav is white in both variants, so its
    // file is reused.
    theme::_ressources(table("sombre"));
    EXPECT_EQ(fichiers(), (QStringList{"coche_04161b.png", "coche_ffffff.png", "fleche_4a6169.png",
                                       "fleche_a6bec2.png", "fleche_nav_ffffff.png",
                                       "point_04161b.png", "point_ffffff.png"}));
}

// The damaged content serves as a marker: if it is still there after two more calls, the file was
// taken by its name and not drawn again.
TEST_F(ImagesTheme, FichierPresentRepriTelQuelSansRienReecrire)
{
    const auto premier = theme::_ressources(table("clair"));
    const QString feuille = theme::feuille_de_style(table("clair"));
    QFile abime(premier.value("coche"));
    ASSERT_TRUE(abime.open(QIODevice::WriteOnly | QIODevice::Truncate));
    abime.write("pas une image");
    abime.close();

    EXPECT_EQ(theme::_ressources(table("clair")), premier);
    EXPECT_EQ(theme::feuille_de_style(table("clair")), feuille);
    QFile relu(premier.value("coche"));
    ASSERT_TRUE(relu.open(QIODevice::ReadOnly));
    EXPECT_EQ(relu.readAll(), QByteArray("pas une image"));
    EXPECT_EQ(fichiers().size(), 4);
}

// Goes through three obstacles on the same path: a plain file, a link, and a folder of another
// owner. The result must be an empty map, with nothing written in the link's target or the foreign
// folder.
TEST_F(ImagesTheme, DossierInutilisableAucuneImage)
{
    // Un fichier à la place du dossier
    QDir().mkpath(QDir::tempPath());
    QFile bouchon(dossier());
    ASSERT_TRUE(bouchon.open(QIODevice::WriteOnly));
    bouchon.close();
    EXPECT_TRUE(theme::_ressources(table("clair")).isEmpty());
    // Frees the path, as the link below has to be created under the same name.
    QFile::remove(dossier());

    // Un lien posé par un autre compte vers un dossier qu'il choisit
    const QString cible = tests::racine_temporaire() + "/cible";
    QDir().mkpath(cible);
    ASSERT_TRUE(QFile::link(cible, dossier()));
    EXPECT_TRUE(theme::_ressources(table("clair")).isEmpty());
    EXPECT_TRUE(QDir(cible).isEmpty());
    // Removes the link itself and not the folder it points to.
    QFile::remove(dossier());

    // Un dossier d'un autre propriétaire (seul root peut le fabriquer)
    ASSERT_TRUE(QDir().mkdir(dossier()));
    // Changing the owner needs root, so under an ordinary account this last case is passed over
    // without failing.
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(QFile::encodeName(dossier()).constData(), 65534, 65534), 0);
        EXPECT_TRUE(theme::_ressources(table("clair")).isEmpty());
        EXPECT_TRUE(QDir(dossier()).isEmpty());
    }
}

// A folder that belongs to the user but is open to others is accepted and narrowed, not refused
// like the cases above.
TEST_F(ImagesTheme, DossierExistantDeLUtilisateurRestreintA0700)
{
    ASSERT_TRUE(QDir().mkpath(dossier()));
    // The mode is set explicitly because the one given by mkpath depends on the umask.
    ASSERT_EQ(::chmod(QFile::encodeName(dossier()).constData(), 0755), 0);
    EXPECT_EQ(theme::_ressources(table("clair")).size(), 4);
    struct stat etat {};
    ASSERT_EQ(::stat(QFile::encodeName(dossier()).constData(), &etat), 0);
    EXPECT_EQ(etat.st_mode & 0777, 0700u);
}

// The session folder takes precedence over the temporary one, and the name then goes without the
// user id. The variable stays set after this test, so the next one has to clear it.
TEST_F(ImagesTheme, DossierDeSessionDeLUtilisateurQuandIlExiste)
{
    const QString session = tests::racine_temporaire() + "/session";
    ASSERT_TRUE(QDir().mkpath(session));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(session));
    const auto images = theme::_ressources(table("clair"));
    EXPECT_EQ(theme::_dossier_images(), session + "/tavu_theme_117");
    EXPECT_EQ(images.value("coche"), session + "/tavu_theme_117/coche_ffffff.png");
    EXPECT_TRUE(QFileInfo::exists(session + "/tavu_theme_117/point_ffffff.png"));
}

TEST_F(ImagesTheme, ImageImpossibleAbsenteDeLaCarteEtUrlVide)
{
    // Un lien pendant à la place de l'image du point : on n'écrit pas à travers
    ASSERT_TRUE(QDir().mkpath(dossier()));
    const QString victime = tests::racine_temporaire() + "/victime";
    // The target does not exist, so opening this path for writing in the usual way would create
    // it. Its absence afterwards proves that the link was not followed.
    ASSERT_TRUE(QFile::link(victime, dossier() + "/point_ffffff.png"));
    const auto images = theme::_ressources(table("clair"));
    EXPECT_EQ(images.size(), 3);
    EXPECT_FALSE(images.contains("point"));
    EXPECT_FALSE(QFileInfo::exists(victime));

    const QString feuille = theme::feuille_de_style(table("clair"));
    // The rule stays with an empty url(), so the button keeps its colours and only loses the dot.
    // The other images are not affected.
    EXPECT_EQ(declarations_de(feuille, "QRadioButton::indicator:checked"),
              "background: #00708f; border-color: #00708f; image: url();");
    EXPECT_EQ(declarations_de(feuille, "QComboBox::down-arrow, QDateEdit::down-arrow"),
              "image: url(" + dossier() + "/fleche_4a6169.png); width: 14px; height: 14px;");
    EXPECT_EQ(regles(feuille).size(), 12 + 99);
}

// The sheet has two parts: 12 rules that depend on the images, then 99 that do not, the second
// starting at index 12 with "*". Between selectors of equal weight the later rule wins, so order
// is part of the result.
TEST_F(ImagesTheme, FeuilleDeDouzePlusQuatreVingtDixNeufReglesDansLOrdre)
{
    const QString feuille = theme::feuille_de_style(table("clair"));
    const QList<Regle> r = regles(feuille);
    ASSERT_EQ(r.size(), 12 + 99);
    // No "$" or "@" may be left in the finished sheet.
    EXPECT_FALSE(feuille.contains('$'));
    EXPECT_FALSE(feuille.contains('@'));
    EXPECT_TRUE(r[0].selecteurs.startsWith("QCheckBox::indicator, QGroupBox::indicator"));
    EXPECT_EQ(r[11].selecteurs, "QDateEdit::drop-down");
    EXPECT_EQ(r[12].selecteurs, "*");
    EXPECT_EQ(r[13].declarations, "font-size: 9pt;");
    // These positions pin down the order along the sheet. A rule added or removed shifts all the
    // indices after it, and the totals here and in the neighbouring tests change with it.
    EXPECT_EQ(r[16].selecteurs, "QMenuBar");
    EXPECT_EQ(r[24].selecteurs, "QPushButton");
    EXPECT_EQ(r[43].selecteurs.left(10), "QLineEdit,");
    EXPECT_EQ(r[54].selecteurs, "QTableView, QTableWidget");
    EXPECT_EQ(r[60].selecteurs, "QCalendarWidget QTableView");
    EXPECT_EQ(r[66].selecteurs, "QTabWidget::pane");
    EXPECT_EQ(r[71].selecteurs, "QGroupBox");
    EXPECT_EQ(r[81].selecteurs, "QScrollBar:vertical");
    EXPECT_EQ(r[88].selecteurs, "QFrame#barreLaterale");
    EXPECT_EQ(r[102].selecteurs, "QFrame#entetePage");
    EXPECT_EQ(r[110].selecteurs, "QLabel[role=\"aide\"]");
    EXPECT_EQ(r[110].declarations, "color: #4a6169;");
    EXPECT_EQ(declarations_de(feuille, "QPushButton[role=\"primaire\"]"),
              "background: #00708f; color: #ffffff; border: 1px solid #00708f; font-weight: 600;");
    EXPECT_EQ(declarations_de(feuille, "QComboBox#navAnnee::down-arrow"),
              "image: url(" + dossier() + "/fleche_nav_ffffff.png);");
    EXPECT_EQ(declarations_de(feuille, "QRadioButton::indicator"),
              "width: 16px; height: 16px; border: 1px solid #7d9297; border-radius: 9px; "
              "background: #ffffff;");

    // The dark variant differs in its colours and in the image file it names: the tick is drawn in
    // #04161b instead of white.
    const QString sombre = theme::feuille_de_style(table("sombre"));
    EXPECT_EQ(declarations_de(sombre, "QMainWindow, QDialog"), "background: #0a1a1f;");
    EXPECT_EQ(declarations_de(sombre, "QCheckBox::indicator:checked, QGroupBox::indicator:checked, "
                                      "QTableView::indicator:checked"),
              "background: #2bb3c4; border-color: #2bb3c4; image: url(" + dossier() +
                  "/coche_04161b.png);");
    // Les couleurs fixes restent les mêmes dans les deux variantes
    EXPECT_EQ(declarations_de(sombre, "QLabel#marqueNom"),
              "color: #ffffff; font-size: 11pt; font-weight: 700;");
}

// With no image at all, the 12 dependent rules disappear together and the sheet begins directly
// with "*". That differs from a single missing image, where they stay and one url() is empty.
TEST_F(ImagesTheme, SansImageNiIndicateursNiChampsDeDateSansFleches)
{
    QDir().mkpath(QDir::tempPath());
    QFile bouchon(dossier());
    ASSERT_TRUE(bouchon.open(QIODevice::WriteOnly));
    bouchon.close();
    const QString feuille = theme::feuille_de_style(table("clair"));
    const QList<Regle> r = regles(feuille);
    ASSERT_EQ(r.size(), 99);
    EXPECT_EQ(r.front().selecteurs, "*");
    EXPECT_FALSE(feuille.contains("::indicator"));
    EXPECT_FALSE(feuille.contains("sansFleches"));
    EXPECT_FALSE(feuille.contains("url("));
    EXPECT_FALSE(feuille.contains("QDateEdit::drop-down"));
}

// Each row gives a factor, a sheet and the expected text. Sizes in pt are multiplied and written
// with one decimal: 8.5 × 1.45 = 12.325 gives 12.3, and 15 × 1.2 gives 18.0. The halfway values
// 7.65 and 18.85 come out as 7.6 and 18.8. Sizes in px are left as they are. A factor within
// 0.0000005 of 1 returns the text untouched, double space included, whereas a real scaling writes
// one space after the colon.
TEST(EchelleTexte, TaillesDePoliceMultiplieesAUneDecimale)
{
    struct Cas {
        double facteur;
        const char *avant;
        const char *apres;
    };
    const Cas cas[] = {
        {1.0, "QWidget { font-size:  9pt; }", "QWidget { font-size:  9pt; }"},
        {1.0000005, "QWidget { font-size: 9pt; }", "QWidget { font-size: 9pt; }"},
        {0.9999995, "QWidget { font-size: 9pt; }", "QWidget { font-size: 9pt; }"},
        {0.85, "QWidget { font-size: 9pt; }", "QWidget { font-size: 7.6pt; }"},
        {0.85, "a { font-size:9pt; } b { font-size: 7.5pt; }",
         "a { font-size: 7.6pt; } b { font-size: 6.4pt; }"},
        {1.45, "x { font-size: 8.5pt; }", "x { font-size: 12.3pt; }"},
        {1.45, "x { font-size: 13pt; font-weight: 700; }", "x { font-size: 18.8pt; font-weight: 700; }"},
        {1.2, "x { font-size: 15pt; }", "x { font-size: 18.0pt; }"},
        {1.2, "x { font-size: 9pt; } y { font-size: 9.5pt; }",
         "x { font-size: 10.8pt; } y { font-size: 11.4pt; }"},
        {1.2, "x { font-size: 12px; }", "x { font-size: 12px; }"},
    };
    for (const Cas &c : cas) {
        // Names the factor and the input on failure, since several rows share the same factor.
        SCOPED_TRACE(std::to_string(c.facteur) + " " + c.avant);
        EXPECT_EQ(theme::_mettre_a_l_echelle(c.avant, c.facteur), c.apres);
    }
}

// Without a second argument the factor in force is used. The first comparison needs it to be 1
// still, so it comes before the call that changes it.
TEST(EchelleTexte, FeuilleEntiereAuFacteurEnVigueur)
{
    qunsetenv("XDG_RUNTIME_DIR");
    const QString feuille = theme::feuille_de_style(table("clair"));
    EXPECT_EQ(theme::_mettre_a_l_echelle(feuille), feuille);
    theme::preparer_echelle_texte("tres_grand");
    const QString grande = theme::_mettre_a_l_echelle(feuille);
    EXPECT_EQ(declarations_de(grande, "QWidget"), "font-size: 13.0pt;");
    EXPECT_EQ(declarations_de(grande, "QLabel#marqueLogo"),
              "background: qlineargradient(x1:0, y1:0, x2:1, y2:1, stop:0 #4fd2d4, stop:1 #00708f); "
              "color: #ffffff; border-radius: 10px; font-size: 21.8pt; font-weight: 800;");
    // As many sizes after as before: scaling rewrites the values without losing or adding a
    // declaration.
    EXPECT_EQ(grande.count("font-size:"), feuille.count("font-size:"));
    // A whole number directly followed by pt would be a size that was missed, as scaled ones carry
    // a decimal even when it is zero, like 13.0pt.
    EXPECT_FALSE(grande.contains(QRegularExpression(R"(font-size: \d+pt)")));
}

} // namespace
