// Fenêtre « Paramètres » : cadre et règles d'accès, onglets Entreprise et Affichage.
#include "app/ui/dialogues.h"

#include "app/base_donnees.h"
#include "app/config.h"
#include "app/depot_apparence.h"
#include "app/depot_parametres.h"
#include "app/ui/widgets.h"
#include "serveur_reseau.h"
#include "support/donnees_test.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDialogButtonBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace depot = app::depot;
namespace dlg = app::ui::dialogues;

namespace {

// Opens the settings window on a prepared database and checks what it displays, which tabs a role
// gets and that unsaved edits leave the parametres table alone. Values are stored with
// depot::definir_parametre before the window is built, because the fields are filled at that
// moment; a changed setting therefore needs a new window. The active session is shared by the
// whole program: connecter sets it and TearDown clears it. To prove that nothing was written,
// tests compare two table_parametres snapshots taken around the actions.
class Parametres : public tests::TestAvecDonnees {
protected:
    void SetUp() override
    {
        // Closing comes first so that initialiser() does not start with a connection left open by
        // earlier code.
        app::base_donnees::fermer();
        app::base_donnees::initialiser();
    }
    void TearDown() override
    {
        // A session left in place would make the next test run under this test's role.
        serveur_reseau::definir_session_active(nullptr);
        app::base_donnees::fermer();
    }
    static void connecter(const QString &role)
    {
        // The session is built by hand, with no login exchange. The role in the user object is
        // what the tests vary.
        serveur_reseau::definir_session_active(std::make_shared<serveur_reseau::Session>(
            "http://127.0.0.1:8091", "jeton", QJsonObject{{"nom_utilisateur", "marie"}, {"role", role}}));
    }
    static QByteArray table_parametres()
    {
        // Rows become "cle=valeur" lines sorted by key, so two snapshots can be compared byte for
        // byte whatever the order of writing. A null value and an empty one look the same here.
        QByteArray texte;
        for (const auto &l : app::base_donnees::connexion().enregistrements(
                 "SELECT cle, valeur FROM parametres ORDER BY cle"))
            texte += l["cle"].toString().toUtf8() + "=" + l["valeur"].toString().toUtf8() + "\n";
        return texte;
    }
    static QString image_png(const QString &nom, Qt::GlobalColor couleur)
    {
        // A real PNG file is written because the previews have to load it from its path.
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(couleur);
        const QString chemin = tests::racine_temporaire() + "/" + nom;
        image.save(chemin, "PNG");
        return chemin;
    }
};

TEST_F(Parametres, OngletsSelonLeRole)
{
    struct Cas {
        std::optional<QString> role;
        QList<bool> visibles;
        int courant;
    };
    // Expected tabs by index: an employee loses 0 and 3, a read-only user keeps 2 and 4, and a
    // missing session gives the same five tabs as an admin. The current tab is the first visible
    // one, hence 0, 1, 2 and 0.
    for (const Cas &c : {Cas{QString("admin"), {true, true, true, true, true}, 0},
                         Cas{QString("employe"), {false, true, true, false, true}, 1},
                         Cas{QString("lecture_seule"), {false, false, true, false, true}, 2},
                         Cas{std::nullopt, {true, true, true, true, true}, 0}}) {
        SCOPED_TRACE(c.role.value_or("sans session").toStdString());
        if (c.role)
            connecter(*c.role);
        else
            serveur_reseau::definir_session_active(nullptr);
        // The window is built after the session is set, since the role has to be known when the
        // tabs are prepared.
        dlg::DialogueParametres f;
        ASSERT_EQ(f.onglets->count(), 5);
        QList<bool> visibles;
        for (int i = 0; i < 5; ++i)
            visibles << f.onglets->isTabVisible(i);
        EXPECT_EQ(visibles, c.visibles);
        EXPECT_EQ(f.onglets->currentIndex(), c.courant);
        // With no session the user counts as admin, so the flag is true for the first and last
        // cases.
        EXPECT_EQ(f._admin, !c.role || *c.role == "admin");
    }
}

TEST_F(Parametres, CadreEtAnnulationSansRienEcrire)
{
    depot::definir_parametre("entreprise", "Tissus Atlas");
    // L'harmonisation des articles, faite à l'ouverture, reste faite : l'état
    // de référence est pris après elle.
    dlg::DialogueParametres f;
    const QByteArray avant = table_parametres();
    EXPECT_EQ(f.windowTitle(), "Paramètres");
    EXPECT_EQ(f.minimumWidth(), 600);
    EXPECT_EQ(f.size(), QSize(680, 600));
    QStringList titres;
    for (int i = 0; i < f.onglets->count(); ++i)
        titres << f.onglets->tabText(i);
    EXPECT_EQ(titres, QStringList({"Entreprise", "Listes", "Affichage", "Réseau", "Sauvegarde"}));
    auto *boutons = f.findChild<QDialogButtonBox *>();
    ASSERT_NE(boutons, nullptr);
    EXPECT_EQ(boutons->button(QDialogButtonBox::Save)->text(), "Enregistrer");
    EXPECT_EQ(boutons->button(QDialogButtonBox::Cancel)->text(), "Annuler");
    EXPECT_EQ(f.entreprise->text(), "Tissus Atlas");

    // Two fields are changed on different tabs, so the final comparison would catch a write from
    // either one.
    f.entreprise->setText("Autre");
    f.theme->setCurrentIndex(f.theme->findData("sombre"));
    f.show();
    boutons->button(QDialogButtonBox::Cancel)->click();
    EXPECT_EQ(f.result(), QDialog::Rejected);
    // Cancel, Escape and closing the window are three separate ways out, and each gets its own
    // window because the previous one is already closed.
    dlg::DialogueParametres g;
    g.show();
    QTest::keyClick(&g, Qt::Key_Escape);
    EXPECT_FALSE(g.isVisible());
    dlg::DialogueParametres h;
    h.show();
    h.close();
    EXPECT_EQ(h.result(), QDialog::Rejected);
    // One comparison covers the three windows: the edits made in f must be gone, and g and h must
    // have added nothing.
    EXPECT_EQ(table_parametres(), avant);
}

TEST_F(Parametres, ValeursLuesEntrepriseEtDocuments)
{
    struct Cas {
        std::optional<QString> stockee;
        QString montree;
    };
    // The cases share one database and no case deletes the key, so the "absent" case has to come
    // first. A comma or a percent sign is accepted, as "20,5" gives 20,50 %. Unreadable or empty
    // text falls back to 20,00 %, and numbers outside the range are brought to its ends: -3 gives
    // 0,00 % and 150 gives 100,00 %.
    for (const Cas &c : {Cas{std::nullopt, "20,00 %"}, Cas{QString("20,5"), "20,50 %"}, Cas{QString("20 %"), "20,00 %"},
                         Cas{QString("abc"), "20,00 %"}, Cas{QString(""), "20,00 %"}, Cas{QString("-3"), "0,00 %"},
                         Cas{QString("150"), "100,00 %"}}) {
        if (c.stockee)
            depot::definir_parametre("tva", *c.stockee);
        dlg::DialogueParametres f;
        EXPECT_EQ(f.tva->text(), c.montree) << c.stockee.value_or("absent").toStdString();
    }
    struct CasLogo {
        std::optional<QString> stockee;
        bool cochee;
    };
    // Among these values "0" alone unticks the box. An absent, empty or unknown value leaves the
    // logo on the documents. The absent case again has to run before any value is stored.
    for (const CasLogo &c : {CasLogo{std::nullopt, true}, CasLogo{QString("1"), true}, CasLogo{QString(""), true},
                             CasLogo{QString("x"), true}, CasLogo{QString("0"), false}}) {
        if (c.stockee)
            depot::definir_parametre("documents_logo", *c.stockee);
        dlg::DialogueParametres f;
        EXPECT_EQ(f.logo_documents->isChecked(), c.cochee) << c.stockee.value_or("absent").toStdString();
    }
    // This test stores no company name, so the field is empty and its placeholder shows.
    dlg::DialogueParametres f;
    EXPECT_TRUE(f.entreprise->text().isEmpty());
    EXPECT_EQ(f.entreprise->placeholderText(), "Nom de l'entreprise, affiché sur les documents");
}

TEST_F(Parametres, ChoixDeLAffichage)
{
    // With nothing stored, these are the default choices the later fallbacks can be compared with.
    dlg::DialogueParametres vide;
    EXPECT_EQ(vide.theme->currentText(), "Suivre le thème de Windows");
    EXPECT_EQ(vide.taille_texte->currentText(), "Normal");
    EXPECT_EQ(vide.unite_travail->currentText(), "Mètre (m) — pour un métier au mètre (tissus...)");
    EXPECT_EQ(vide.position_logo->currentText(), "Droite");

    struct Cas {
        QString theme, taille, unite, position;
        QString theme_vu, taille_vue, unite_vue, position_vue;
    };
    // The first case maps stored codes to their labels. The second stores unknown codes: theme,
    // unit and position return to the defaults seen above, but an unknown text size shows "Petit",
    // whereas an absent one shows "Normal".
    for (const Cas &c : {Cas{"sombre", "tres_grand", "quantite", "gauche", "Sombre", "Très grand",
                             "Quantité (Qté) — pour un métier à la pièce", "Gauche"},
                         Cas{"violet", "enorme", "kilo", "haut", "Suivre le thème de Windows", "Petit",
                             "Mètre (m) — pour un métier au mètre (tissus...)", "Droite"}}) {
        depot::definir_parametre("theme", c.theme);
        depot::definir_parametre("taille_texte", c.taille);
        depot::definir_parametre("unite_travail", c.unite);
        depot::definir_parametre("apparence_logo_position", c.position);
        dlg::DialogueParametres f;
        EXPECT_EQ(f.theme->currentText(), c.theme_vu);
        EXPECT_EQ(f.taille_texte->currentText(), c.taille_vue);
        EXPECT_EQ(f.unite_travail->currentText(), c.unite_vue);
        EXPECT_EQ(f.position_logo->currentText(), c.position_vue);
    }
}

TEST_F(Parametres, ImagesChoisiesOuRetireesEnAttente)
{
    const QString rouge = image_png("rouge.png", Qt::red);
    dlg::DialogueParametres f;
    const QByteArray avant = table_parametres();
    QString reponse;
    // The picker is replaced by a function that captures reponse by reference, so assigning
    // reponse sets the next answer and no file box opens. An empty string plays the cancelled box.
    f.choisir_image = [&](const QString &, const QString &) { return reponse; };
    // A null pixmap means that the preview shows no image.
    auto montre = [](QLabel *l) { return !l->pixmap().isNull(); };
    EXPECT_FALSE(montre(f.apercu_logo));
    EXPECT_FALSE(montre(f.apercu_logo_entreprise));

    // Choisi d'un onglet, vu dans les deux.
    reponse = rouge;
    f.bouton_choisir_logo->click();
    EXPECT_TRUE(montre(f.apercu_logo));
    EXPECT_TRUE(montre(f.apercu_logo_entreprise));
    EXPECT_EQ(f._nouveau_logo, rouge);

    // Removing the logo also forgets the file just chosen. What stays pending is the removal
    // request, not a path.
    f.bouton_retirer_logo->click();
    EXPECT_FALSE(montre(f.apercu_logo));
    EXPECT_FALSE(montre(f.apercu_logo_entreprise));
    EXPECT_EQ(f._nouveau_logo, std::nullopt);
    EXPECT_TRUE(f._retirer_logo_demande);

    // Boîte annulée : rien ne change, même après un retrait.
    reponse.clear();
    // If cancelling the picker cleared the flag, the removal asked for earlier would be lost
    // without a word.
    f.choisir_logo();
    EXPECT_TRUE(f._retirer_logo_demande);
    EXPECT_FALSE(montre(f.apercu_logo));

    reponse = rouge;
    // Choosing a file takes back the removal request, so the two pending states do not contradict
    // each other at saving time.
    f.choisir_logo();
    EXPECT_FALSE(f._retirer_logo_demande);
    EXPECT_TRUE(montre(f.apercu_logo_entreprise));

    // Même règle pour le fond.
    f.bouton_choisir_fond->click();
    EXPECT_TRUE(montre(f.apercu_fond));
    f.bouton_retirer_fond->click();
    EXPECT_FALSE(montre(f.apercu_fond));
    EXPECT_TRUE(f._retirer_fond_demande);
    reponse.clear();
    f.choisir_fond();
    EXPECT_TRUE(f._retirer_fond_demande);
    reponse = rouge;
    f.choisir_fond();
    EXPECT_EQ(f._nouveau_fond, rouge);
    EXPECT_FALSE(f._retirer_fond_demande);

    EXPECT_EQ(table_parametres(), avant);
    // The image folder may be missing or empty, but a file inside would mean that an image was
    // copied before saving.
    EXPECT_FALSE(QDir(app::config::DOSSIER_DONNEES() + "/apparence").exists() &&
                 !QDir(app::config::DOSSIER_DONNEES() + "/apparence").isEmpty());
}

TEST_F(Parametres, LogoEnregistreMaisFichierAbsent)
{
    // The setting names a file that was not created, so the window has to open with a stored name
    // it cannot load.
    depot::definir_parametre("apparence_logo", "apparence_logo.png");
    dlg::DialogueParametres f;
    EXPECT_TRUE(f.apercu_logo_entreprise->pixmap().isNull());
    // Without an image the preview keeps its 64 by 64 size and its border, so the empty place
    // stays visible.
    EXPECT_EQ(f.apercu_logo_entreprise->size(), QSize(64, 64));
    EXPECT_TRUE(f.apercu_logo_entreprise->styleSheet().startsWith("border: 1px solid palette(mid)"));
}

}  // namespace
