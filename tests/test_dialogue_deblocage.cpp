// Codes de demande et de déblocage de l'assistance.
#include "dialogue_deblocage.h"

#include "app/depot_apparence.h"
#include "app/depot_utilisateurs.h"
#include "dialogue_login.h"
#include "serveur_reseau_test.h"
#include "signeur_deblocage.h"
#include "support/guichet.h"

#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

namespace {

// Checks that an unlock code is accepted only for the request code, prefix and key it was signed
// with, then plays the whole rescue of an administrator account. A test signer makes the codes,
// and its public key is installed as the process-wide verification key before each test that needs
// one and cleared afterwards. The dialog tests follow the path from the login window to the unlock
// dialog and back, ending with a login under a new password.
const QString PREFIXE = "TAVU-DEBLOCAGE-ADMIN:";

// Needs no server: these tests call the verification function directly. The signer is built with
// the fixture, so its key exists by the time SetUp installs it.
class CodesDeblocage : public ::testing::Test {
protected:
    void SetUp() override { _definir_cle_deblocage(signataire.cle_publique_hex(), PREFIXE); }
    void TearDown() override { _definir_cle_deblocage(QString(), QString()); }
    tests::SignataireDeblocage signataire;
};

TEST(CodeDemande, FormeEtHasard)
{
    // Three groups of 4 symbols. The set is 24 letters and 8 digits; I, O, 0 and 1 are left out,
    // being easy to confuse when read aloud or copied.
    const QRegularExpression forme("^[A-HJ-NP-Z2-9]{4}-[A-HJ-NP-Z2-9]{4}-[A-HJ-NP-Z2-9]{4}$");
    QSet<QString> vus;
    QSet<QChar> symboles;
    // 200 codes of 12 symbols make 2400 draws, about 75 for each of the 32 symbols. With even
    // draws, a missing symbol or a repeated code is practically impossible, so the counts below do
    // not fail by chance.
    for (int i = 0; i < 200; ++i) {
        const QString code = nouveau_code_demande();
        EXPECT_TRUE(forme.match(code).hasMatch()) << code.toStdString();
        vus.insert(code);
        for (QChar c : code)
            symboles.insert(c);
    }
    EXPECT_EQ(vus.size(), 200);
    // Les 32 symboles et le tiret finissent tous par sortir.
    EXPECT_EQ(symboles.size(), 33);
}

TEST_F(CodesDeblocage, BonCodeSousSesFormesCollees)
{
    const QString demande = "K7QX-M2ZD-9HTA";
    const QString code = signataire.code(PREFIXE, demande);
    // The length Base32 gives for 64 bytes: 512 bits need 103 symbols, and one "=" completes the
    // last group of 8.
    ASSERT_EQ(code.size(), 104);
    QString sans_remplissage = code;
    sans_remplissage.remove('=');
    QString groupe;
    // Puts a dash before every fourth symbol except the first: "ABCDEFGH" becomes "ABCD-EFGH".
    for (int i = 0; i < sans_remplissage.size(); ++i)
        groupe += (i && i % 4 == 0 ? "-" : "") + QString(sans_remplissage[i]);
    // What a user may paste: the code as issued, without padding, in lower case, grouped with
    // dashes and surrounded by blanks, or cut by a tab. Each must verify like the original.
    for (const QString& forme : {code, sans_remplissage, code.toLower(), "  " + groupe + "\n",
                                 sans_remplissage.left(50) + " \t " + sans_remplissage.mid(50)})
        EXPECT_TRUE(verifier_code_deblocage(demande, forme)) << forme.toStdString();
}

TEST_F(CodesDeblocage, CodesRefuses)
{
    const QString demande = "K7QX-M2ZD-9HTA";
    const QString bon = signataire.code(PREFIXE, demande);
    // A second signer with its own key; its codes are well formed but do not match the installed
    // key.
    tests::SignataireDeblocage autre;
    QString abime = bon;
    // Picks B when the symbol is already A, so the code is certain to change.
    abime[10] = abime[10] == 'A' ? 'B' : 'A';
    struct Cas {
        const char* nom;
        QString demande;
        QString code;
    };
    // Each case spoils one thing and keeps the rest valid. "un caractère de trop" puts an A in
    // place of the final "=", keeping 104 characters but adding a symbol. "demande sans tirets"
    // shows that the request code is compared as it stands: only the pasted code is tolerant of
    // layout.
    const QList<Cas> cas = {
        {"vide", demande, ""},
        {"tronqué", demande, bon.left(80)},
        {"un caractère de trop", demande, bon.left(103) + "A"},
        {"autre demande", "K7QX-M2ZD-9HTB", bon},
        {"demande sans tirets", "K7QXM2ZD9HTA", bon},
        {"autre clé", demande, autre.code(PREFIXE, demande)},
        {"autre préfixe", demande, signataire.code("AUTRE:", demande)},
        {"signature abîmée", demande, abime},
        {"hors Base32", demande, bon.left(20) + "0" + bon.mid(21)},
        {"lettre accentuée", demande, bon.left(20) + "É" + bon.mid(21)},
    };
    for (const Cas& c : cas)
        EXPECT_FALSE(verifier_code_deblocage(c.demande, c.code)) << c.nom;

    // From here the code stays good and the setting changes. These cases come last because they
    // overwrite the key that the table above relies on.
    _definir_cle_deblocage("", PREFIXE);
    EXPECT_FALSE(verifier_code_deblocage(demande, bon)) << "réglage vide";
    // The key now ends in two letters that are not hex digits; it must lead to a refusal, like an
    // empty setting.
    _definir_cle_deblocage(signataire.cle_publique_hex().left(62) + "zz", PREFIXE);
    EXPECT_FALSE(verifier_code_deblocage(demande, bon)) << "clé illisible";
}

// --- Dialogue, sur un poste principal dont le serveur tourne ---

namespace sr = serveur_reseau;
namespace depot = app::depot;

const QString REFUS = "Ce code de déblocage n'est pas valable pour ce code de demande.\n\nVérifiez qu'il a été copié "
                      "en entier, et que cette fenêtre n'a pas été fermée entre-temps (le code de demande change à "
                      "chaque ouverture).";

class Deblocage : public tests::ServeurLocal {
protected:
    void SetUp() override
    {
        // The server comes up before the key is installed, and TearDown undoes both in reverse
        // order.
        tests::ServeurLocal::SetUp();
        _definir_cle_deblocage(signataire.cle_publique_hex(), PREFIXE);
    }
    void TearDown() override
    {
        _definir_cle_deblocage(QString(), QString());
        sr::definir_session_active(nullptr);
        tests::ServeurLocal::TearDown();
    }
    static void compte(const QString& nom, const QString& role)
    {
        // Writes the account straight into the store without going through the server. The
        // password and the backup number are both stored hashed.
        depot::creer_utilisateur(nom, sr::hacher_mot_de_passe("motdepasse1"), role, {}, false,
                                 sr::hacher_mot_de_passe("0612345678"));
    }
    tests::SignataireDeblocage signataire;
};

TEST_F(Deblocage, CodeDeChaqueOuvertureEtComptesAdministrateurs)
{
    // Inserted out of order and mixed with other roles, so the list below proves both the filter
    // and the sort: only alice and zoe remain, alice first and preselected.
    compte("zoe", "admin");
    compte("Bruno", "employe");
    compte("alice", "admin");
    compte("lecteur", "lecture_seule");
    DialogueDeblocageAdmin un;
    DialogueDeblocageAdmin deux;
    EXPECT_EQ(un.windowTitle(), "Débloquer le compte administrateur");
    const QRegularExpression forme("^[A-HJ-NP-Z2-9]{4}-[A-HJ-NP-Z2-9]{4}-[A-HJ-NP-Z2-9]{4}$");
    EXPECT_TRUE(forme.match(un.code_demande).hasMatch());
    // Two windows open at the same time still get separate request codes.
    EXPECT_NE(un.code_demande, deux.code_demande);
    EXPECT_EQ(un.affichage_demande->text(), un.code_demande);
    // The results stay empty until an unlock succeeds.
    EXPECT_FALSE(un.nom_debloque);
    EXPECT_FALSE(un.mot_de_passe_temporaire);

    un.bouton_copier->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), un.code_demande);

    QStringList noms;
    for (int i = 0; i < un.compte->count(); ++i)
        noms.append(un.compte->itemText(i));
    EXPECT_EQ(noms, QStringList({"alice", "zoe"}));
    EXPECT_EQ(un.compte->currentText(), "alice");

    // Le code fait pour la première ouverture ne vaut rien pour la seconde.
    tests::Guichet guichet;
    // A genuine signature, but over the other window's request code.
    deux.code_deblocage->setPlainText(signataire.code(PREFIXE, un.code_demande));
    deux.valider();
    EXPECT_EQ(guichet.vue("Code refusé").texte, REFUS);
}

TEST_F(Deblocage, SansAdministrateurRienNEstVerifie)
{
    compte("vendeur", "employe");
    tests::Guichet guichet;
    DialogueDeblocageAdmin d;
    // The code is valid on purpose: the only box raised is about the missing administrator, so
    // that check comes before the code is looked at.
    d.code_deblocage->setPlainText(signataire.code(PREFIXE, d.code_demande));
    d.valider();
    EXPECT_EQ(guichet.titres(), QStringList{"Aucun administrateur"});
    EXPECT_EQ(guichet.vue("Aucun administrateur").texte, "Aucun compte administrateur sur ce poste.");
    EXPECT_NE(d.result(), QDialog::Accepted);
}

TEST_F(Deblocage, CodeRefusePuisBonCodeEtConnexionQuiSuit)
{
    // Keeps the token of a session opened before the unlock, to check later that it has been
    // revoked.
    const QString jeton = creer_admin();
    tests::Guichet guichet;
    DialogueLogin login(nullptr, adresse);
    // Deliberately not the administrator's name, so the replacement made after the unlock is
    // visible.
    login.nom_utilisateur->setText("quelqu'un");
    login.mot_de_passe->setText("tape");
    login.show();

    QString demande;
    // Answers the question asked by mot_de_passe_oublie(); this choice leads to the unlock dialog
    // handled below.
    guichet.cliquer("Non, contacter l'assistance");
    guichet.traiter([&](QWidget* w) {
        auto* d = qobject_cast<DialogueDeblocageAdmin*>(w);
        ASSERT_TRUE(d);
        demande = d->code_demande;
        // An empty code, one that is too short, and one correctly signed for another request.
        // After each refusal the request code must stay the same, or the code the user is waiting
        // for would no longer match.
        for (const QString& faux : {QString(), QString("ABCDEFGH"), signataire.code(PREFIXE, "AAAA-BBBB-CCCC")}) {
            d->code_deblocage->setPlainText(faux);
            d->bouton_debloquer->click();
            EXPECT_EQ(guichet.titres().last(), "Code refusé");
            EXPECT_EQ(d->code_demande, demande);
            EXPECT_EQ(d->affichage_demande->text(), demande);
        }
        // The refused attempts left the account untouched: its backup number is still there.
        EXPECT_EQ(depot::utilisateur_par_nom("admin")->valeur("numero_secours").isNull(), false);
        d->code_deblocage->setPlainText(signataire.code(PREFIXE, demande).toLower());
        d->bouton_debloquer->click();
    });
    login.mot_de_passe_oublie();

    const tests::BoiteVue vue = guichet.vue("Compte débloqué");
    // The temporary password is not known in advance, so it is captured from the message and
    // compared with the login field.
    const auto m = QRegularExpression("^Compte « admin » débloqué.\n\nMot de passe temporaire :\n(.*)\n\nÀ la "
                                      "connexion, vous choisirez un nouveau mot de passe et un nouveau numéro de "
                                      "secours.$")
                       .match(vue.texte);
    ASSERT_TRUE(m.hasMatch()) << vue.texte.toStdString();
    const QString temporaire = m.captured(1);
    EXPECT_EQ(login.nom_utilisateur->text(), "admin");
    EXPECT_EQ(login.mot_de_passe->text(), temporaire);
    EXPECT_EQ(login.focusWidget(), login.mot_de_passe);
    // The unlock erases the backup number, which is why the next login asks for a new one.
    EXPECT_TRUE(depot::utilisateur_par_nom("admin")->valeur("numero_secours").isNull());

    // L'ancien jeton du compte ne vaut plus rien.
    const tests::Reponse r = get("/comptes", jeton);
    EXPECT_EQ(r.statut, 401);
    EXPECT_EQ(r.erreur(), "Session expirée, reconnectez-vous.");

    // La connexion suivante demande le numéro, puis le mot de passe définitif.
    guichet.oublier();
    guichet.saisir("0699887766");
    guichet.saisir("definitif1");
    guichet.saisir("definitif1");
    login.valider();
    EXPECT_EQ(guichet.titres(), QStringList({"Numéro de secours", "Nouveau mot de passe obligatoire", "Confirmation"}));
    EXPECT_EQ(login.result(), QDialog::Accepted);
    // A separate login proves that the final password was saved, not just accepted by the window.
    EXPECT_NO_THROW(sr::se_connecter(adresse, "admin", "definitif1"));
}

TEST_F(Deblocage, AnnulerLaisseLesChamps)
{
    creer_admin();
    tests::Guichet guichet;
    DialogueLogin login(nullptr, adresse);
    login.nom_utilisateur->setText("quelqu'un");
    login.mot_de_passe->setText("tape");
    guichet.cliquer("Non, contacter l'assistance");
    // Declared outside the callback so that the dialog's results can still be checked once it has
    // closed.
    std::optional<QString> nom, mdp;
    guichet.traiter([&](QWidget* w) {
        auto* d = qobject_cast<DialogueDeblocageAdmin*>(w);
        ASSERT_TRUE(d);
        d->bouton_annuler->click();
        nom = d->nom_debloque;
        mdp = d->mot_de_passe_temporaire;
    });
    login.mot_de_passe_oublie();
    // Cancelling must leave the typed name and password as they were.
    EXPECT_EQ(login.nom_utilisateur->text(), "quelqu'un");
    EXPECT_EQ(login.mot_de_passe->text(), "tape");
    EXPECT_FALSE(nom);
    EXPECT_FALSE(mdp);
    // The backup number is still stored, so opening and cancelling the dialog changed nothing in
    // the account.
    EXPECT_FALSE(depot::utilisateur_par_nom("admin")->valeur("numero_secours").isNull());
}

}  // namespace
