// Réglages d'apparence : nom, côté du logo, images copiées dans le dossier d'apparence.
#include "app/depot_apparence.h"
#include "app/depot_parametres.h"

#include "commun/erreurs.h"
#include "depot_test.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace depot = app::depot;

namespace {

// Covers the appearance settings: the user's name, the logo's side, and the logo and background
// images. Choosing an image copies it into the appearance folder under the name of its setting and
// stores only that file name; reading rebuilds the path and answers nothing when the name or file
// doesn't fit. The helpers create source images outside that folder and list what is inside, so
// each test can compare the setting with the files really present.
class Apparence : public tests::BaseClientPrete {
protected:
    // Fichier d'image factice hors du dossier d'apparence (seul le nom compte).
    QString image(const QString& nom, const QByteArray& contenu = "image") const
    {
        const QString dossier = QDir(tests::dossier_tmp()).filePath("choix");
        QDir().mkpath(dossier);
        const QString chemin = QDir(dossier).filePath(nom);
        QFile f(chemin);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(contenu);
        // The file closes when `f` goes out of scope, so the content is on disk before the caller
        // copies it.
        return chemin;
    }
    static QStringList fichiers_apparence()
    {
        // Sorted by name, so lists can be compared without depending on the file system's order.
        return QDir(depot::dossier_apparence()).entryList(QDir::Files, QDir::Name);
    }
    static QByteArray contenu(const QString& chemin)
    {
        QFile f(chemin);
        // A file that can't be opened gives the same empty result as an empty file, so compare
        // with non-empty content.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

TEST_F(Apparence, DossierDansLesDonneesEtPasCreeALaLecture)
{
    EXPECT_EQ(depot::dossier_apparence(), QDir(donnees_client()).filePath("apparence"));
    EXPECT_FALSE(depot::chemin_logo());
    EXPECT_FALSE(depot::chemin_fond_ecran());
    // Checked after the reads, since none of them may create the folder as a side effect.
    EXPECT_FALSE(QFileInfo::exists(depot::dossier_apparence()));
}

TEST_F(Apparence, CopieDuLogoSousLeNomDeLaCle)
{
    // The copy takes its base name from the setting and its suffix from the source in lower case:
    // "Logo.PNG" becomes "apparence_logo.png".
    const QString copie = depot::definir_logo(image("Logo.PNG", "png!"));
    EXPECT_EQ(copie, QDir(depot::dossier_apparence()).filePath("apparence_logo.png"));
    // Only the file name is stored, not the path, so the value stays valid if the data folder
    // moves.
    EXPECT_EQ(depot::parametre("apparence_logo"), "apparence_logo.png");
    EXPECT_EQ(contenu(copie), "png!");
    EXPECT_EQ(depot::chemin_logo(), copie);
    EXPECT_EQ(fichiers_apparence(), QStringList{"apparence_logo.png"});

    // Le fond d'écran a sa propre clé et son propre fichier.
    const QString fond = depot::definir_fond_ecran(image("plage.JPEG"));
    EXPECT_EQ(QFileInfo(fond).fileName(), "apparence_fond_ecran.jpeg");
    EXPECT_EQ(depot::chemin_fond_ecran(), fond);
    EXPECT_EQ(fichiers_apparence(), (QStringList{"apparence_fond_ecran.jpeg", "apparence_logo.png"}));
}

TEST_F(Apparence, UneNouvelleImageRemplaceLAncienne)
{
    depot::definir_logo(image("ancien.jpg", "jpg"));
    EXPECT_EQ(fichiers_apparence(), QStringList{"apparence_logo.jpg"});
    // With a new suffix the copy doesn't overwrite the old one: "apparence_logo.jpg" has to be
    // deleted explicitly or both would remain.
    depot::definir_logo(image("nouveau.png", "png"));
    EXPECT_EQ(fichiers_apparence(), QStringList{"apparence_logo.png"});
    EXPECT_EQ(depot::parametre("apparence_logo"), "apparence_logo.png");
}

TEST_F(Apparence, SuffixeRefuseNeChangeRien)
{
    const QString ancien = depot::definir_logo(image("logo.png", "garde"));
    // Only the last suffix counts, so "photo.png.exe" is judged as .exe; a name without a dot is
    // reported as "(aucun)".
    const struct {
        const char* nom;
        const char* message;
    } cas[] = {
        {"photo.gif", "Format d'image non reconnu : .gif"},
        {"photo", "Format d'image non reconnu : (aucun)"},
        {"photo.png.exe", "Format d'image non reconnu : .exe"},
    };
    for (const auto& c : cas) {
        try {
            // image() really creates the file, so the refusal comes from the suffix and not from a
            // missing source.
            depot::definir_logo(image(c.nom));
            ADD_FAILURE() << c.nom << " accepté";
        } catch (const commun::ErreurValeur& e) {
            EXPECT_EQ(e.message(), QString::fromUtf8(c.message));
        }
        EXPECT_EQ(fichiers_apparence(), QStringList{"apparence_logo.png"});
        EXPECT_EQ(depot::parametre("apparence_logo"), "apparence_logo.png");
        EXPECT_EQ(contenu(ancien), "garde");
    }
}

TEST_F(Apparence, ChoisirLaCopieStockeeLaGarde)
{
    const QString copie = depot::definir_logo(image("logo.png", "contenu"));
    // Source and destination are the same file here; removing the old image before copying would
    // destroy the only copy.
    EXPECT_EQ(depot::definir_logo(copie), copie);
    EXPECT_EQ(contenu(copie), "contenu");
    EXPECT_EQ(depot::chemin_logo(), copie);
}

TEST_F(Apparence, UneImageDeLaCleRangeeAMainPeutEtreChoisie)
{
    // Même clé, autre casse : la source n'est effacée qu'une fois copiée.
    QDir().mkpath(depot::dossier_apparence());
    const QString source = QDir(depot::dossier_apparence()).filePath("apparence_logo.PNG");
    QFile f(source);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("main");
    // Closed explicitly, because `f` is still in scope when the file is copied and its content
    // must already be written.
    f.close();
    const QString copie = depot::definir_logo(source);
    EXPECT_EQ(contenu(copie), "main");
    EXPECT_EQ(fichiers_apparence(), QStringList{"apparence_logo.png"});
}

TEST_F(Apparence, FichierDisparuOuAbsent)
{
    EXPECT_FALSE(depot::chemin_logo());
    const QString copie = depot::definir_logo(image("logo.bmp"));
    // Deleted behind the module's back: the setting still names the file, so the reader has to
    // check that it exists.
    QFile::remove(copie);
    EXPECT_FALSE(depot::chemin_logo());
    EXPECT_EQ(depot::parametre("apparence_logo"), "apparence_logo.bmp");  // le nom reste
}

TEST_F(Apparence, RetirerSupprimeLeFichierEtVideLaCle)
{
    depot::retirer_logo();  // rien de stocké : pas d'erreur
    // The "<absent>" default tells a missing key from an empty one: removal stores an empty text
    // even when nothing was set.
    EXPECT_EQ(depot::parametre("apparence_logo", "<absent>"), "");

    const QString logo = depot::definir_logo(image("logo.webp"));
    const QString fond = depot::definir_fond_ecran(image("fond.png"));
    depot::retirer_logo();
    EXPECT_FALSE(QFileInfo::exists(logo));
    // Each image has its own key; removing the logo must not sweep the whole folder.
    EXPECT_TRUE(QFileInfo::exists(fond));
    EXPECT_EQ(depot::parametre("apparence_logo", "<absent>"), "");
    EXPECT_FALSE(depot::chemin_logo());

    depot::retirer_fond_ecran();
    EXPECT_TRUE(fichiers_apparence().isEmpty());
}

TEST_F(Apparence, UnNomStockeEtrangerNeDesigneAucunFichier)
{
    // Le réglage peut venir d'une sauvegarde d'un autre poste.
    QDir().mkpath(depot::dossier_apparence());
    const QString base = app::config::FICHIER_BASE();
    const QString autre = QDir(depot::dossier_apparence()).filePath("autre.png");
    QFile f(autre);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    // These names leave the folder, name an unrelated file inside it, give an absolute path, or
    // merely begin like the right name. None may be returned, nor deleted by the removal.
    for (const char* nom : {"../ferolan.db", "autre.png", "/etc/passwd", "apparence_logo.png/../../ferolan.db"}) {
        // Written directly, as definir_logo would never store such a name.
        depot::definir_parametre("apparence_logo", QString::fromUtf8(nom));
        EXPECT_FALSE(depot::chemin_logo()) << nom;
        depot::retirer_logo();
        EXPECT_EQ(depot::parametre("apparence_logo"), "");
    }
    EXPECT_TRUE(QFileInfo::exists(base));
    EXPECT_TRUE(QFileInfo::exists(autre));
}

TEST_F(Apparence, NomEtCoteDuLogo)
{
    depot::definir_nom_utilisateur(" Ali ");
    EXPECT_EQ(depot::nom_utilisateur(), "Ali");
    // A null name is stored as an empty text, so the key exists afterwards.
    depot::definir_nom_utilisateur(QString());
    EXPECT_EQ(depot::parametre("apparence_nom_utilisateur", "<absent>"), "");

    EXPECT_EQ(depot::position_logo(), "droite");
    // Only the exact text "gauche" selects the left; anything else, even "Gauche", is stored as
    // "droite".
    const struct {
        const char* donne;
        const char* stocke;
    } cas[] = {{"gauche", "gauche"}, {"Gauche", "droite"}, {"droite", "droite"}, {"", "droite"}};
    for (const auto& c : cas) {
        depot::definir_position_logo(c.donne);
        EXPECT_EQ(depot::parametre("apparence_logo_position"), c.stocke) << c.donne;
    }
    // Bypasses the check made on writing, to show that reading also falls back to "droite" for an
    // unknown value.
    depot::definir_parametre("apparence_logo_position", "centre");
    EXPECT_EQ(depot::position_logo(), "droite");
    depot::definir_parametre("apparence_logo_position", "gauche");
    EXPECT_EQ(depot::position_logo(), "gauche");
}

}  // namespace
