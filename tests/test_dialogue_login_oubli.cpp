// Mot de passe oublié d'un administrateur, contre un vrai poste principal.
#include "dialogue_login.h"

#include "app/depot_apparence.h"
#include "app/depot_parametres.h"
#include "app/depot_utilisateurs.h"
#include "dialogue_deblocage.h"
#include "serveur_reseau_test.h"
#include "support/guichet.h"

#include <QLineEdit>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace sr = serveur_reseau;
namespace depot = app::depot;

namespace {

// These labels are compared with the box's buttons in the first test and passed to cliquer() in
// the others, so a new label in the dialog has to be copied here.
const QString OUI = "Oui, j'ai le numéro";
const QString ASSISTANCE = "Non, contacter l'assistance";

class MotDePasseOublie : public tests::ServeurLocal {
protected:
    void SetUp() override
    {
        // The base class runs first, then the administrator account is created, so that every test
        // finds "admin" with a recovery number on the server at adresse.
        tests::ServeurLocal::SetUp();
        creer_admin();  // « admin », numéro 06 12 34 56 78
    }
    void TearDown() override
    {
        // A successful reset leaves a session active. It is cleared before the base class tears
        // its part down, so that the next test does not start logged in.
        sr::definir_session_active(nullptr);
        tests::ServeurLocal::TearDown();
    }

    // Mot de passe temporaire lu dans la boîte « Réinitialisation autorisée ».
    static QString temporaire(const tests::Guichet& g)
    {
        // The dot does not match a line break, so the group holds just the line between the label
        // and the blank line. Without a match, captured(1) is an empty string and the checks on
        // the password fail.
        const auto m = QRegularExpression("Mot de passe temporaire :\n(.*)\n\n")
                           .match(g.vue("Réinitialisation autorisée").texte);
        return m.captured(1);
    }
};

TEST_F(MotDePasseOublie, QuestionSansIconeEtAnnuler)
{
    tests::Guichet guichet;
    DialogueLogin d(nullptr, adresse);
    // The answer is prepared before the click because the call that opens the box has to find it
    // ready.
    guichet.cliquer("Annuler");
    d.bouton_oublie->click();
    // ASSERT rather than EXPECT, since the next line reads element 0.
    ASSERT_EQ(guichet.vues().size(), 1);
    const tests::BoiteVue v = guichet.vues()[0];
    EXPECT_EQ(v.titre, "Mot de passe oublié");
    EXPECT_EQ(v.texte, "Avez-vous encore le numéro de secours de l'administrateur ?");
    EXPECT_EQ(v.complement, "Employé : demandez à l'administrateur de réinitialiser votre mot de passe "
                            "(Outils > Gestion des comptes).");
    EXPECT_EQ(v.icone, QMessageBox::NoIcon);
    QStringList boutons = v.boutons;
    // Sorting makes the comparison independent of the button order, which varies with the platform
    // style. The list is copied first because v is const.
    boutons.sort();
    EXPECT_EQ(boutons, QStringList({"Annuler", ASSISTANCE, OUI}));
    // Fermer la boîte ne fait rien non plus.
    d.mot_de_passe_oublie();
    QCoreApplication::processEvents();
    // The views add up, one per call, so two means that the second call opened its question and
    // nothing after it.
    EXPECT_EQ(guichet.vues().size(), 2);
    EXPECT_FALSE(d.session);
}

TEST_F(MotDePasseOublie, ReinitialisationAvecLeNumero)
{
    tests::Guichet guichet;
    DialogueLogin d(nullptr, adresse);
    // The spaces around the name are deliberate: the account must still be found, yet the field
    // must keep its text as typed, which is checked further down.
    d.nom_utilisateur->setText("  admin ");
    guichet.cliquer(OUI);
    // The same number as the account's, but typed without the spaces: spacing must not matter.
    guichet.saisir("0612345678");
    // The two entries answer "Nouveau mot de passe" and then "Confirmation", in that order.
    guichet.saisir("nouveau-mdp1");
    guichet.saisir("nouveau-mdp1");
    d.mot_de_passe_oublie();

    EXPECT_EQ(guichet.titres(), QStringList({"Mot de passe oublié", "Vérification de sécurité",
                                             "Réinitialisation autorisée", "Nouveau mot de passe", "Confirmation"}));
    EXPECT_EQ(guichet.vue("Vérification de sécurité").texte, "Entrez le numéro de secours enregistré pour ce compte :");
    EXPECT_EQ(guichet.vue("Vérification de sécurité").echo, QLineEdit::Normal);
    EXPECT_EQ(guichet.vue("Nouveau mot de passe").echo, QLineEdit::Password);
    const QString provisoire = temporaire(guichet);
    // The anchors demand exactly twelve characters from letters, digits, underscore and hyphen, so
    // an empty capture from temporaire() fails here too.
    EXPECT_TRUE(QRegularExpression("^[A-Za-z0-9_-]{12}$").match(provisoire).hasMatch()) << provisoire.toStdString();
    EXPECT_TRUE(guichet.vue("Réinitialisation autorisée")
                    .texte.endsWith("\n\nUtilisez-le pour vous connecter. Vous devrez immédiatement choisir un "
                                    "nouveau mot de passe."));
    EXPECT_EQ(d.nom_utilisateur->text(), "  admin ");

    EXPECT_EQ(d.result(), QDialog::Accepted);
    ASSERT_TRUE(sr::session_active());
    // Choosing the new password must clear the provisional mark, otherwise the user would be asked
    // to change it again.
    EXPECT_FALSE(sr::session_active()->utilisateur().value("mot_de_passe_provisoire").toBool());
    // Two fresh logins prove the change on the server and not just in the dialog: the new password
    // opens a session, the temporary one is refused.
    EXPECT_NO_THROW(sr::se_connecter(adresse, "admin", "nouveau-mdp1"));
    EXPECT_THROW(sr::se_connecter(adresse, "admin", provisoire), sr::ErreurConnexion);
}

TEST_F(MotDePasseOublie, RefusDuServeur)
{
    // This employee has the very number that is typed below, so the refusal can only come from the
    // kind of account and not from a wrong number.
    depot::creer_utilisateur("vendeur", sr::hacher_mot_de_passe("motdepasse1"), "employe", {}, false,
                             sr::hacher_mot_de_passe("0612345678"));
    tests::Guichet guichet;
    DialogueLogin d(nullptr, adresse);
    // Runs one whole attempt and returns the refusal text. The views are not cleared between
    // calls, so the result relies on vue() giving the latest box with that title: the first two
    // calls already expect different texts.
    auto essayer = [&](const QString& nom, const QString& numero) {
        d.nom_utilisateur->setText(nom);
        guichet.cliquer(OUI);
        guichet.saisir(numero);
        d.mot_de_passe_oublie();
        return guichet.vue("Réinitialisation refusée").texte;
    };
    EXPECT_EQ(essayer("vendeur", "0612345678"), "Impossible de réinitialiser ce compte avec cette procédure.");
    EXPECT_EQ(essayer("admin", ""), "Numéro de secours incorrect.");
    // With the empty entry above, these four make five wrong numbers for "admin". The sixth
    // attempt is then refused although its number is right. Its text is compared by its beginning
    // because the waiting time varies.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(essayer("admin", "0600000000"), "Numéro de secours incorrect.");
    EXPECT_TRUE(essayer("admin", "0612345678").startsWith("Trop d'essais incorrects. Réessayez dans "));
    EXPECT_FALSE(guichet.titres().contains("Réinitialisation autorisée"));
    EXPECT_FALSE(d.session);
}

TEST_F(MotDePasseOublie, NomDemandeQuandLeChampEstVide)
{
    tests::Guichet guichet;
    DialogueLogin d(nullptr, adresse);
    guichet.cliquer(OUI);
    // A name made of spaces counts as empty: the procedure stops there, without asking for the
    // number.
    guichet.saisir("   ");
    d.mot_de_passe_oublie();
    EXPECT_EQ(guichet.titres(), QStringList({"Mot de passe oublié", "Mot de passe oublié"}));
    // Both boxes have the same title, so the second one is read by its index and not through
    // vue().
    EXPECT_EQ(guichet.vues()[1].texte, "Nom d'utilisateur administrateur :");

    guichet.cliquer(OUI);
    guichet.saisir(" admin ");
    // No value at all, unlike the empty text in RefusDuServeur, which is submitted and refused:
    // here the procedure ends at the number prompt.
    guichet.saisir(std::nullopt);
    d.mot_de_passe_oublie();
    EXPECT_EQ(guichet.titres().last(), "Vérification de sécurité");
    // The name given in the prompt serves this one attempt and is not copied into the login field.
    EXPECT_EQ(d.nom_utilisateur->text(), "");
}

TEST_F(MotDePasseOublie, NouveauMotDePasseRefuse)
{
    tests::Guichet guichet;
    DialogueLogin d(nullptr, adresse);
    d.nom_utilisateur->setText("admin");

    // Sept caractères : le refus du serveur, le mot de passe temporaire reste bon.
    guichet.cliquer(OUI);
    guichet.saisir("0612345678");
    // Both entries are the same, so the confirmation passes and the length is what gets refused: 7
    // characters for a minimum of 8.
    guichet.saisir("court12");
    guichet.saisir("court12");
    d.mot_de_passe_oublie();
    EXPECT_EQ(guichet.vue("Connexion impossible").texte, "Le mot de passe doit contenir au moins 8 caractères.");
    EXPECT_FALSE(d.session);
    EXPECT_FALSE(sr::session_active());
    EXPECT_NE(d.result(), QDialog::Accepted);
    // The reset itself has already taken place: the temporary password logs in, and the account is
    // still marked as provisional.
    const auto s = sr::se_connecter(adresse, "admin", temporaire(guichet));
    EXPECT_TRUE(s->utilisateur().value("mot_de_passe_provisoire").toBool());

    // The old views go away, so that the checks below read the boxes of the second attempt.
    guichet.oublier();
    guichet.cliquer(OUI);
    guichet.saisir("0612345678");
    guichet.saisir("nouveau-mdp1");
    // The trailing space is the only difference: passwords are compared as typed, without
    // trimming, unlike the user name.
    guichet.saisir("nouveau-mdp1 ");
    d.mot_de_passe_oublie();
    EXPECT_EQ(guichet.vue("Mots de passe différents").texte, "Les deux mots de passe ne correspondent pas.");
    EXPECT_FALSE(d.session);
}

TEST_F(MotDePasseOublie, AssistanceSurLePostePrincipalSeulement)
{
    depot::definir_mode_poste("secondaire");
    tests::Guichet guichet;
    {
        // The inner block destroys this dialog before the mode is changed for the second half.
        DialogueLogin d(nullptr, adresse);
        guichet.cliquer(ASSISTANCE);
        d.mot_de_passe_oublie();
        EXPECT_EQ(guichet.titres(), QStringList({"Mot de passe oublié", "À faire sur le poste principal"}));
        EXPECT_EQ(guichet.vue("À faire sur le poste principal").texte,
                  "Le déblocage se fait sur le poste principal (celui qui garde les données). Ouvrez le logiciel sur "
                  "ce poste-là, puis « Mot de passe oublié ? ».");
    }
    // Mode jamais enregistré : compté comme principal.
    app::base_donnees::connexion().executer_script("DELETE FROM parametres WHERE cle = 'mode_poste';");
    DialogueLogin d(nullptr, adresse);
    d.nom_utilisateur->setText("admin");
    // Both fields are filled in so that the end of the test can show that closing the unlocking
    // window leaves them untouched.
    d.mot_de_passe->setText("tape");
    bool ouvert = false;
    guichet.cliquer(ASSISTANCE);
    // The handler receives the window itself and must close it, or mot_de_passe_oublie() would not
    // return. The cast gives null for any other type of window, so ouvert stays false in that
    // case.
    guichet.traiter([&](QWidget* w) {
        ouvert = qobject_cast<DialogueDeblocageAdmin*>(w) != nullptr;
        w->close();
    });
    d.mot_de_passe_oublie();
    EXPECT_TRUE(ouvert);
    EXPECT_EQ(d.nom_utilisateur->text(), "admin");
    EXPECT_EQ(d.mot_de_passe->text(), "tape");
}

}  // namespace
