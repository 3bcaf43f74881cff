// Douchette : un code lu au clavier devient le nom de son article ; Entrée
// ne valide pas la fenêtre à la place de l'utilisateur.
#include "app/ui/douchette.h"

#include "articles_test.h"

#include "tavustock/config.h"
#include "tavustock/depot.h"

#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace douchette = app::ui::douchette;

namespace {

// Un dialogue avec une liste d'articles modifiable, un second champ et un bouton par défaut.
struct Fenetre {
    QDialog dialogue;
    // These widgets start without a parent. Adding them to the layout built on the dialog
    // reparents them, so the dialog deletes them.
    QComboBox *liste = new QComboBox;
    QLineEdit *suivant = new QLineEdit;
    QPushButton *ok = new QPushButton("OK");
    // Names passed to the callback, in order. A test can tell from it which replacements took
    // place and how many times.
    QStringList suites;

    explicit Fenetre(const QStringList &articles)
    {
        liste->setEditable(true);
        liste->addItems(articles);
        // Filling an empty combo box selects its first entry. Resetting to -1 means a later index
        // can only come from the scan.
        liste->setCurrentIndex(-1);
        // Set before the connection so that the test can see the hint added on a second line, with
        // this text kept.
        liste->lineEdit()->setToolTip("Article de la ligne");
        auto *d = new QVBoxLayout(&dialogue);
        d->addWidget(liste);
        d->addWidget(suivant);
        d->addWidget(ok);
        // In a QDialog, an Enter key that reaches the dialog clicks the default button, which here
        // accepts. The dialog's result therefore shows whether the key was absorbed or let
        // through.
        ok->setDefault(true);
        QObject::connect(ok, &QPushButton::clicked, &dialogue, &QDialog::accept);
        // The lambda keeps a pointer to this object, so the structure must stay where it was
        // built.
        douchette::brancher(liste, {}, [this](const QString &nom) { suites << nom; });
        dialogue.show();
        // EXPECT is used because ASSERT returns from the function, which a constructor does not
        // allow. Focus checks need an active window, hence the two waits before setFocus.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&dialogue));
        dialogue.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&dialogue));
        liste->setFocus();
    }
    // Imitates a reader acting as a keyboard: the characters one by one, then the ending key. The
    // field is emptied first so that two codes never run together.
    void scanner(const QString &code, Qt::Key fin = Qt::Key_Return)
    {
        liste->lineEdit()->clear();
        liste->setFocus();
        QTest::keyClicks(liste->lineEdit(), code);
        QTest::keyClick(liste->lineEdit(), fin);
    }
};

class Douchette : public tests::BaseArticles {
protected:
    void SetUp() override
    {
        tests::BaseArticles::SetUp();
        creer_base_stock();
        fiche("Toile", true, {{"code_barres", "4006381333931"}});
        fiche("Lin", true, {{"code_barres", "9638507"}});
        // The three-character code really is in the database, so a refusal of "123" comes from its
        // length and not from a missing article.
        fiche("Court", true, {{"code_barres", "123"}});
    }
};

TEST_F(Douchette, CodeLuDevientLeNomSansValiderLaFenetre)
{
    // The list says "TOILE" while the database says "Toile". Finding index 1 shows that case is
    // ignored, and the resulting text shows which spelling wins.
    Fenetre f({"Câble", "TOILE", "Vis"});
    EXPECT_EQ(f.liste->lineEdit()->toolTip(),
              "Article de la ligne\nAstuce : scannez le code-barres de l'article avec la douchette.");
    f.scanner("4006381333931");
    EXPECT_EQ(f.liste->currentIndex(), 1);
    EXPECT_EQ(f.liste->currentText(), "Toile");  // tel que la base l'écrit
    EXPECT_TRUE(f.dialogue.isVisible());
    // A result of 0 is also what a rejected dialog gives, so it is read together with the
    // visibility check above.
    EXPECT_EQ(f.dialogue.result(), 0);
    EXPECT_EQ(f.suites, QStringList{"Toile"});

    // Un code dont l'article n'est pas dans la liste : le texte seul.
    f.scanner(" 963 8507 ");
    // Outer and inner spaces are dropped: " 963 8507 " is looked up as 9638507. The index stays at
    // 1 from the previous scan because "Lin" has no entry to select.
    EXPECT_EQ(f.liste->currentText(), "Lin");
    EXPECT_EQ(f.liste->currentIndex(), 1);

    // Tab : remplacé, puis le champ suivant prend la main.
    f.scanner("4006381333931", Qt::Key_Tab);
    EXPECT_EQ(f.liste->currentIndex(), 1);  // en quittant, la liste reprend l'écriture de son entrée
    // Compared in lower case because the list entry is "TOILE" while the database name is "Toile".
    EXPECT_EQ(f.liste->currentText().toLower(), "toile");
    EXPECT_TRUE(f.suivant->hasFocus());

    // Un code inconnu (ou trop court) : la touche passe, le dialogue accepte.
    f.scanner("123");
    EXPECT_EQ(f.dialogue.result(), QDialog::Accepted);
    EXPECT_EQ(f.liste->currentText(), "123");
    // Three replacements for four scans: "123" added nothing.
    EXPECT_EQ(f.suites, (QStringList{"Toile", "Lin", "Toile"}));
}

TEST_F(Douchette, CodeTapeEtChampQuitte)
{
    Fenetre f({"Toile"});
    f.liste->setFocus();
    QTest::keyClicks(f.liste->lineEdit(), "4006381333931");
    // No ending key was typed, so the loss of focus alone has to trigger the replacement.
    f.suivant->setFocus();  // comme un clic ailleurs
    EXPECT_EQ(f.liste->currentText(), "Toile");
    EXPECT_EQ(f.suites, QStringList{"Toile"});

    QComboBox fixe;
    // A combo box that cannot be edited has no text field to type a code into: nothing callable
    // comes back and its tooltip stays empty.
    EXPECT_FALSE(douchette::brancher(&fixe));
    EXPECT_TRUE(fixe.toolTip().isEmpty());
    QLineEdit ligne;
    auto remplacer = douchette::brancher(&ligne);
    ASSERT_TRUE(remplacer);
    // The returned function replaces the text on demand and answers whether it did: true for a
    // known code, false below for an ordinary name.
    EXPECT_TRUE(remplacer(" 4006381333931 "));
    EXPECT_EQ(ligne.text(), "Toile");
    EXPECT_FALSE(remplacer("Toile"));
    EXPECT_EQ(ligne.toolTip(), "Astuce : scannez le code-barres de l'article avec la douchette.");
}

TEST_F(Douchette, RechercheSansJamaisCreerLaBase)
{
    EXPECT_EQ(douchette::chercher_nom_article("4006 3813 3393 1"), QString("Toile"));
    EXPECT_EQ(douchette::chercher_nom_article("12 3"), std::nullopt);  // trois caractères : aucune requête
    EXPECT_EQ(douchette::chercher_nom_article("99999999"), std::nullopt);

    // The connection is closed before the file is deleted. SQLite normally creates a missing file
    // on opening, so the lookup must find nothing and also leave no file behind.
    tavustock::base_donnees::fermer();
    QFile::remove(tavustock::config::FICHIER_BASE());
    EXPECT_EQ(douchette::chercher_nom_article("4006381333931"), std::nullopt);
    EXPECT_FALSE(QFileInfo::exists(tavustock::config::FICHIER_BASE()));

    // Un fichier qui n'est pas une base : rien, en silence.
    QFile faux(tavustock::config::FICHIER_BASE());
    ASSERT_TRUE(faux.open(QIODevice::WriteOnly));
    faux.write("ceci n'est pas une base SQLite, vraiment pas du tout");
    faux.close();
    EXPECT_EQ(douchette::chercher_nom_article("4006381333931"), std::nullopt);
    // Ends the test without a connection to the fake file.
    tavustock::base_donnees::fermer();
}

TEST_F(Douchette, EntreeAbsorbeePasseAuChampSuivant)
{
    QDialog d;
    auto *champ = new QLineEdit;
    auto *suivant = new QLineEdit;
    auto *ok = new QPushButton("OK");
    auto *disposition = new QVBoxLayout(&d);
    disposition->addWidget(champ);
    disposition->addWidget(suivant);
    disposition->addWidget(ok);
    ok->setDefault(true);
    QObject::connect(ok, &QPushButton::clicked, &d, &QDialog::accept);
    douchette::absorber_entree(champ);
    d.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
    d.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
    // Return and the keypad's Enter are two different keys for Qt, so each is tried. Focus is put
    // back at every turn because the previous key moved it on.
    for (const Qt::Key touche : {Qt::Key_Return, Qt::Key_Enter}) {
        champ->setFocus();
        QTest::keyClick(champ, touche);
        EXPECT_TRUE(suivant->hasFocus());
        EXPECT_EQ(d.result(), 0);
    }
    champ->setFocus();
    // Tab keeps its usual effect on a field whose Enter key is absorbed.
    QTest::keyClick(champ, Qt::Key_Tab);
    EXPECT_TRUE(suivant->hasFocus());
}

}  // namespace
