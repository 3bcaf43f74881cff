// Écran de connexion contre un vrai poste principal sur la boucle locale :
// premier compte, connexion complétée, repli hors ligne d'un poste secondaire.
#include "dialogue_login.h"

#include "app/depot_apparence.h"
#include "app/depot_parametres.h"
#include "app/depot_utilisateurs.h"
#include "hors_ligne.h"
#include "serveur_reseau_test.h"
#include "support/boites_modales.h"
#include "support/guichet.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace sr = serveur_reseau;
namespace depot = app::depot;

namespace {

// Expected in two tests: the server gives this same refusal when a first account is created and
// when a temporary password is replaced.
const QString ETROIT = "Le mot de passe doit contenir au moins 8 caractères.";

// The test's database plays two roles: it holds the accounts of the main station and also the
// settings and offline accounts of the station showing the dialog. A test can therefore switch the
// mode with definir_mode_poste without a second database.
class Connexion : public tests::ServeurLocal {
protected:
    void TearDown() override
    {
        // The active session is shared by the whole process. It is cleared before the base class
        // shuts down, so that the next test does not start already connected.
        sr::definir_session_active(nullptr);
        tests::ServeurLocal::TearDown();
    }

    QString ferme() const { return QString("http://127.0.0.1:%1").arg(tests::port_ferme()); }

    // Compte posé directement dans la base du principal.
    static void compte(const QString& nom, const QString& mdp, const QString& role, bool provisoire,
                       bool avec_numero, const QStringList& acces = {"tavuclient"})
    {
        // The backup number is hashed with the same function as the password, which is why
        // verifier_mot_de_passe can check it later. Passing nullopt leaves the account without
        // one, and the login then has to ask for it.
        depot::creer_utilisateur(nom, sr::hacher_mot_de_passe(mdp), role, acces, provisoire,
                                 avec_numero ? std::optional(sr::hacher_mot_de_passe("0612345678")) : std::nullopt);
    }

    // Compte retenu hors ligne comme après une connexion en ligne.
    static void retenir(const QString& nom, const QString& mdp, const QString& role = "employe")
    {
        sr::Session s("http://x", "j", QJsonObject{{"nom_utilisateur", nom}, {"role", role},
                                                   {"acces_modules", QJsonArray{"tavuclient", "clients"}}});
        // The password must be given to the session before memoriser, because the offline account
        // is later checked against it. The address and token are mere fillers here.
        s._definir_mot_de_passe(mdp);
        hors_ligne::memoriser(s);
    }

    // Fills just the two fields common to both modes; tests of account creation set the backup
    // number and the confirmation themselves.
    static void remplir(DialogueLogin& d, const QString& nom, const QString& mdp)
    {
        d.nom_utilisateur->setText(nom);
        d.mot_de_passe->setText(mdp);
    }

    // Lets a test check that an unfinished login left nothing behind for offline use.
    static qint64 lignes_hors_ligne()
    {
        return app::base_donnees::connexion().valeur("SELECT COUNT(*) FROM comptes_hors_ligne").toLongLong();
    }
};

// Textes des boutons de la rangée, « | » pour l'étirement.
QStringList rangee(const DialogueLogin& d)
{
    auto* disposition = qobject_cast<QVBoxLayout*>(d.layout());
    // The button row is expected to be the third item of the dialog's vertical layout. If the
    // dialog gains or loses an item above it, this index has to follow.
    auto* boutons = qobject_cast<QHBoxLayout*>(disposition->itemAt(2)->layout());
    QStringList textes;
    for (int i = 0; i < boutons->count(); ++i) {
        QLayoutItem* item = boutons->itemAt(i);
        // widget() is null for a spacer, and qobject_cast of null gives null, so the stretch falls
        // through to the second branch.
        if (auto* b = qobject_cast<QPushButton*>(item->widget()))
            textes.append(b->text());
        else if (item->spacerItem())
            textes.append("|");
    }
    return textes;
}

TEST_F(Connexion, PremierCompte)
{
    // Answers the modal boxes and records them. It must exist before valider(), which opens them
    // and would otherwise wait for a user.
    tests::Guichet guichet;
    DialogueLogin d(nullptr, adresse);
    EXPECT_TRUE(d._mode_creation);
    EXPECT_EQ(d.windowTitle(), "Créer le compte administrateur");
    EXPECT_EQ(rangee(d), QStringList({"|", "Créer mon compte"}));
    EXPECT_GE(d.minimumWidth(), 400);

    // The spaces around the name are deliberate: they must still be in the field after a refusal,
    // but be gone from the account that is created.
    remplir(d, "  patron ", "motdepasse1");
    d.numero_secours->setText("06 12 34 56 78");
    d.confirmation->setText("motdepasse2");
    d.valider();
    EXPECT_EQ(guichet.vue("Mots de passe différents").texte, "Les deux mots de passe saisis ne correspondent pas.");

    // Seven characters, one below the minimum. Both fields match, so the comparison passes and the
    // refusal is about the length.
    d.mot_de_passe->setText("court12");
    d.confirmation->setText("court12");
    d.valider();
    EXPECT_EQ(guichet.vue("Connexion impossible").texte, ETROIT);
    // After a refusal, the user must be able to correct one field without typing the rest again,
    // so the fields and the button are checked one by one.
    EXPECT_EQ(d.nom_utilisateur->text(), "  patron ");
    EXPECT_EQ(d.mot_de_passe->text(), "court12");
    EXPECT_EQ(d.numero_secours->text(), "06 12 34 56 78");
    EXPECT_TRUE(d.bouton_valider->isEnabled());
    EXPECT_EQ(d.bouton_valider->text(), "Créer mon compte");
    EXPECT_FALSE(d.session);

    d.mot_de_passe->setText("motdepasse1");
    d.confirmation->setText("motdepasse1");
    d.valider();
    EXPECT_EQ(d.result(), QDialog::Accepted);
    ASSERT_TRUE(sr::session_active());
    EXPECT_EQ(sr::session_active(), d.session);
    EXPECT_EQ(sr::session_active()->role(), "admin");
    EXPECT_EQ(sr::session_active()->utilisateur().value("nom_utilisateur").toString(), "patron");
    EXPECT_FALSE(sr::session_active()->hors_ligne());
    // The override cursor applies to the whole application; a null value shows that no wait cursor
    // was left behind.
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_F(Connexion, ChampsManquants)
{
    tests::Guichet guichet;
    DialogueLogin d(nullptr, adresse);
    // Each call stops at the first missing field. With everything empty it asks for the name; with
    // the name filled it asks for the backup number, although the password is empty too. Two
    // calls, two boxes.
    d.valider();
    d.nom_utilisateur->setText("patron");
    d.valider();
    ASSERT_EQ(guichet.vues().size(), 2);
    EXPECT_EQ(guichet.vues()[0].titre, "Champ manquant");
    EXPECT_EQ(guichet.vues()[0].texte, "Indiquez un nom d'utilisateur.");
    EXPECT_EQ(guichet.vues()[1].texte, "Indiquez un numéro de secours.");
}

TEST_F(Connexion, RangeesDeBoutons)
{
    struct Cas {
        const char* nom;
        QString mode;        // rien stocké quand vide
        bool comptes;
        bool etait_secondaire;
        bool principal_eteint;
        QStringList attendu;
    };
    const QString oublie = "Mot de passe oublié ?", adr = "Adresse du poste principal…",
                  princ = "Ce poste redevient le poste principal…";
    // The last two cases differ just by the main station being off. When it answers that there are
    // no accounts, the dialog offers to create one; when it does not answer, the dialog cannot
    // know and stays on the login.
    const QList<Cas> cas = {
        {"principal avec comptes", "", true, false, false, {oublie, "|", "Se connecter"}},
        {"principal sans compte", "principal", false, false, false, {"|", "Créer mon compte"}},
        {"ancien secondaire", "principal", false, true, false, {"C'est un poste secondaire…", "|", "Créer mon compte"}},
        {"secondaire avec comptes", "secondaire", true, false, false, {oublie, adr, princ, "|", "Se connecter"}},
        {"secondaire, principal éteint", "secondaire", false, false, true, {oublie, adr, princ, "|", "Se connecter"}},
        {"secondaire sans compte", "secondaire", false, false, false, {adr, princ, "|", "Créer mon compte"}},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        auto& conn = app::base_donnees::connexion();
        // All cases share one database, so what the previous turn left is erased first. Deleting
        // the mode key is also what makes an empty mode mean that nothing is stored.
        conn.executer_script("DELETE FROM utilisateurs; DELETE FROM clients;"
                             "DELETE FROM parametres WHERE cle IN ('mode_poste', 'adresse_poste_principal');");
        if (!c.mode.isEmpty())
            depot::definir_mode_poste(c.mode);
        if (c.comptes)
            compte("patron", "motdepasse1", "admin", false, true);
        if (c.etait_secondaire) {
            // A station that is now main but still has the address of another one, and a client in
            // its own base. This is the case where the dialog offers to become secondary again and
            // quotes the old address.
            depot::definir_adresse_poste_principal("http://192.168.1.50:8091");
            conn.executer_script("INSERT INTO clients (nom, cree_le, modifie_le) VALUES ('Amine', '2025-01-01', '2025-01-01');");
        }
        DialogueLogin d(nullptr, c.principal_eteint ? ferme() : adresse);
        EXPECT_EQ(rangee(d), c.attendu);
        EXPECT_EQ(d.bouton_secondaire != nullptr, c.etait_secondaire);
        EXPECT_EQ(d.windowTitle(), d._mode_creation ? "Créer le compte administrateur" : "Connexion");
        if (c.etait_secondaire) {
            EXPECT_TRUE(d.info->text().contains("relié au poste principal http://192.168.1.50:8091.\n\n"));
        }
    }
}

TEST_F(Connexion, EntreeValideSeulementDepuisLeMotDePasse)
{
    compte("patron", "motdepasse1", "admin", false, true);
    tests::Guichet guichet;
    DialogueLogin d(nullptr, adresse);
    // The password is wrong on purpose: a submission then leaves a box, which makes it visible
    // whether the key press submitted the form.
    remplir(d, "patron", "faux-mot-de-passe");
    QTest::keyClick(d.nom_utilisateur, Qt::Key_Return);
    // Runs pending events, so a submission that was merely postponed would also be caught before
    // checking that no box appeared.
    QCoreApplication::processEvents();
    EXPECT_TRUE(guichet.vues().isEmpty());
    QTest::keyClick(d.mot_de_passe, Qt::Key_Return);
    ASSERT_EQ(guichet.vues().size(), 1);
    EXPECT_EQ(guichet.vues()[0].titre, "Connexion impossible");
    EXPECT_EQ(guichet.vues()[0].texte, "Nom d'utilisateur ou mot de passe incorrect.");
}

// La boîte d'erreur s'ouvre sur un bouton déjà rendu : son texte et actif.
TEST_F(Connexion, BoutonRenduAvantLaBoiteDErreur)
{
    compte("patron", "motdepasse1", "admin", false, true);
    DialogueLogin d(nullptr, adresse);
    const QString texte = d.bouton_valider->text();
    remplir(d, "patron", "faux-mot-de-passe");
    QString texte_vu;
    bool actif_vu = false;
    // The state of the button is read from inside the box. Once valider() has returned, the button
    // is at rest in either case and the order could no longer be seen.
    tests::RepondeurModal repondeur([&](QWidget *w) {
        texte_vu = d.bouton_valider->text();
        actif_vu = d.bouton_valider->isEnabled();
        // Needed for valider() to return, since it waits for the box to close.
        w->close();
    });
    d.valider();
    EXPECT_EQ(repondeur.boites(), 1);
    EXPECT_EQ(texte_vu, texte);
    EXPECT_TRUE(actif_vu);
}

TEST_F(Connexion, NomRogneMotDePasseTelQuel)
{
    // The stored password has a space on each side. The first attempt without them is refused
    // although the name matches once trimmed; the second, typed with them, is accepted. This
    // separates the two rules.
    compte("patron", " motdepasse1 ", "admin", false, true);
    tests::Guichet guichet;
    DialogueLogin d(nullptr, adresse);
    remplir(d, "  patron\t", "motdepasse1");
    d.valider();
    EXPECT_EQ(guichet.vue("Connexion impossible").texte, "Nom d'utilisateur ou mot de passe incorrect.");
    d.mot_de_passe->setText(" motdepasse1 ");
    d.valider();
    EXPECT_EQ(d.result(), QDialog::Accepted);
    // The session keeps the password exactly as typed, spaces included.
    EXPECT_EQ(sr::session_active()->_mot_de_passe(), QString(" motdepasse1 "));
}

TEST_F(Connexion, NumeroDeSecoursDemande)
{
    compte("vendeur", "motdepasse1", "employe", false, false);
    tests::Guichet guichet;
    DialogueLogin d(nullptr, adresse);
    remplir(d, "vendeur", "motdepasse1");

    // Answers are queued before valider(), because the prompt opens during the call. This one has
    // 5 digits once the dashes are removed, one fewer than the minimum.
    guichet.saisir("12-34-5");
    d.valider();
    EXPECT_EQ(guichet.vue("Numéro de secours").texte, "Entrez votre numéro de secours :");
    EXPECT_EQ(guichet.vue("Numéro de secours").echo, QLineEdit::Normal);
    EXPECT_EQ(guichet.vue("Numéro invalide").texte, "Le numéro doit contenir au moins 6 chiffres.");
    EXPECT_FALSE(d.session);

    // An empty answer stands for a cancelled prompt. The password was right, yet without the
    // number the login is not completed: no session, and the dialog stays open with its button
    // ready.
    guichet.saisir(std::nullopt);
    d.valider();
    EXPECT_FALSE(d.session);
    EXPECT_FALSE(sr::session_active());
    EXPECT_NE(d.result(), QDialog::Accepted);
    EXPECT_TRUE(d.bouton_valider->isEnabled());
    EXPECT_EQ(d.bouton_valider->text(), "Se connecter");

    // Spaces and dots are dropped, leaving 061234, exactly the 6 digits required. The stored hash
    // is checked against those digits, not against the text typed.
    guichet.saisir(" 06.12.34 ");
    d.valider();
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_TRUE(sr::session_active()->utilisateur().value("numero_secours_configure").toBool());
    const auto stocke = depot::utilisateur_par_nom("vendeur")->valeur("numero_secours").toString();
    EXPECT_TRUE(sr::verifier_mot_de_passe("061234", stocke));
}

TEST_F(Connexion, MotDePasseProvisoireSurUnSecondaire)
{
    // Accounts are expected to be retained for offline use on a secondary station, which is what
    // the row counts below rely on.
    depot::definir_mode_poste("secondaire");
    compte("vendeur", "provisoire1", "employe", true, true);
    tests::Guichet guichet;
    DialogueLogin d(nullptr, adresse);
    remplir(d, "vendeur", "provisoire1");

    // Confirmation différente : rien n'est retenu, pas de session.
    guichet.saisir("definitif1");
    guichet.saisir("definitif2");
    d.valider();
    EXPECT_EQ(guichet.vue("Mots de passe différents").texte, "Les deux mots de passe ne correspondent pas.");
    EXPECT_FALSE(d.session);
    // The temporary password was accepted by the server, but it must not be kept offline before it
    // has been replaced.
    EXPECT_EQ(lignes_hors_ligne(), 0);

    // Trop court : le refus du serveur est montré.
    guichet.saisir("court");
    // Typed twice the same, so the local comparison passes and the request reaches the server.
    // With 5 characters, it is the server that refuses.
    guichet.saisir("court");
    d.valider();
    EXPECT_EQ(guichet.vue("Changement impossible").texte, ETROIT);
    EXPECT_EQ(lignes_hors_ligne(), 0);

    // The earlier refusals changed nothing on the server, so the temporary password still in the
    // field opens the same sequence again.
    guichet.saisir("definitif1");
    guichet.saisir("definitif1");
    d.valider();
    EXPECT_EQ(guichet.vue("Nouveau mot de passe obligatoire").texte,
              "Choisissez votre nouveau mot de passe (8 caractères minimum) :");
    // The new password is typed hidden, unlike the backup number, whose prompt shows the digits.
    EXPECT_EQ(guichet.vue("Nouveau mot de passe obligatoire").echo, QLineEdit::Password);
    EXPECT_EQ(guichet.vue("Confirmation").texte, "Confirmez le nouveau mot de passe :");
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_FALSE(sr::session_active()->utilisateur().value("mot_de_passe_provisoire").toBool());

    // One row after three attempts, and its hash matches the final password: the account is
    // retained after the change, not at the first accepted login.
    ASSERT_EQ(lignes_hors_ligne(), 1);
    const QString hache =
        app::base_donnees::connexion().valeur("SELECT mot_de_passe_hache FROM comptes_hors_ligne").toString();
    EXPECT_TRUE(sr::verifier_mot_de_passe("definitif1", hache));
    EXPECT_FALSE(sr::verifier_mot_de_passe("provisoire1", hache));
}

TEST_F(Connexion, PrincipalEteintCompteRetenu)
{
    depot::definir_mode_poste("secondaire");
    // The name is retained as Vendeur and typed as VENDEUR between spaces. Offline, it is found
    // without regard to case or outer spaces, and the session shows the retained spelling.
    retenir("Vendeur", "motdepasse1");
    tests::Guichet guichet;
    const QString url = ferme();
    DialogueLogin d(nullptr, url);
    // The base holds no account, but the main station does not answer, so the dialog must not
    // offer to create one.
    EXPECT_FALSE(d._mode_creation);
    remplir(d, " VENDEUR ", "motdepasse1");
    d.valider();

    ASSERT_EQ(guichet.titres(), QStringList{"Mode hors ligne"});
    EXPECT_TRUE(guichet.vues()[0].texte.startsWith("Le poste principal ne répond pas : vous travaillez HORS LIGNE.\n\n"));
    EXPECT_EQ(d.result(), QDialog::Accepted);
    const auto s = sr::session_active();
    ASSERT_TRUE(s);
    EXPECT_TRUE(s->hors_ligne());
    // No server has issued a token offline, so it is empty, while the address is kept in the
    // session.
    EXPECT_EQ(s->jeton(), "");
    EXPECT_EQ(s->url_serveur(), url);
    QStringList cles = s->utilisateur().keys();
    cles.sort();
    // retenir supplies just three of these seven fields; the offline session has to provide the
    // others as well. The list is exact, so a field added to it must be added here too.
    EXPECT_EQ(cles, QStringList({"acces_modules", "entreprise_nom", "mot_de_passe_provisoire", "nom_utilisateur",
                                 "numero_secours_configure", "poste_nom", "role"}));
    EXPECT_EQ(s->utilisateur().value("nom_utilisateur").toString(), "Vendeur");
    EXPECT_TRUE(d.bouton_valider->isEnabled());
}

// Avant chaque boîte d'un essai de connexion, le bouton est déjà au repos :
// activé, avec son texte.
TEST_F(Connexion, BoutonAuReposAvantChaqueBoite)
{
    depot::definir_mode_poste("secondaire");
    const QString url = ferme();
    DialogueLogin d(nullptr, url);
    const QString texte_repos = d.bouton_valider->text();
    tests::Guichet guichet;
    QStringList vus;
    // Called while a box is open. When the button is not at rest, its current text is recorded in
    // place of the word repos, so a failure shows what the user would have seen.
    guichet.pendant_la_boite = [&](const tests::BoiteVue& vue) {
        vus.append(vue.titre + (d.bouton_valider->isEnabled() && d.bouton_valider->text() == texte_repos
                                    ? QString(" : repos")
                                    : " : " + d.bouton_valider->text()));
    };
    // The same dialog goes through three attempts. Between them, the account retained offline
    // changes, which leads in turn to an unknown account, a wrong password and an accepted login.
    remplir(d, "inconnu", "motdepasse1");
    d.valider();  // jamais connecté sur ce poste
    retenir("inconnu", "autre-mot-de-passe");
    d.valider();  // mauvais mot de passe hors ligne
    retenir("Vendeur", "motdepasse1");
    remplir(d, "Vendeur", "motdepasse1");
    d.valider();  // hors ligne accepté
    EXPECT_EQ(vus, QStringList({"Poste principal injoignable : repos", "Connexion hors ligne impossible : repos",
                                "Mode hors ligne : repos"}));

    // On a main station there is no offline way in: the same closed address gives the ordinary
    // refusal, even though Vendeur is retained on this station.
    depot::definir_mode_poste("principal");
    DialogueLogin refuse(nullptr, url);
    // The list is emptied and the callback replaced, because the former one looks at the button of
    // the first dialog.
    vus.clear();
    guichet.pendant_la_boite = [&](const tests::BoiteVue& vue) {
        vus.append(vue.titre + (refuse.bouton_valider->isEnabled() ? QString(" : repos") : QString(" : occupé")));
    };
    remplir(refuse, "vendeur", "motdepasse1");
    refuse.valider();
    EXPECT_EQ(vus, QStringList({"Connexion impossible : repos"}));
}

TEST_F(Connexion, PrincipalEteintCompteJamaisConnecte)
{
    depot::definir_mode_poste("secondaire");
    tests::Guichet guichet;
    const QString url = ferme();
    DialogueLogin d(nullptr, url);
    remplir(d, "inconnu", "motdepasse1");
    d.valider();
    EXPECT_EQ(guichet.titres(), QStringList{"Poste principal injoignable"});
    // The message names the address that was tried and then points to the button that can correct
    // it, so the comparison uses the same url as the dialog.
    EXPECT_EQ(guichet.vue("Poste principal injoignable").texte,
              sr::message_principal_injoignable(url)
                  + "\n\nLe bouton « Adresse du poste principal… » permet de corriger l'adresse et de tester la "
                    "connexion.");
    EXPECT_FALSE(d.session);
    EXPECT_NE(d.result(), QDialog::Accepted);

    // Mauvais mot de passe hors ligne : l'autre refus.
    retenir("inconnu", "autre-mot-de-passe");
    // Same dialog and same entry as before. What changed is that the name is now known offline
    // with another password, so the refusal is about the credentials and no longer about the
    // connection.
    d.valider();
    EXPECT_EQ(guichet.vue("Connexion hors ligne impossible").texte, "Nom d'utilisateur ou mot de passe incorrect.");
}

TEST_F(Connexion, PrincipalQuiRefuseNePassePasHorsLigne)
{
    depot::definir_mode_poste("secondaire");
    compte("vendeur", "nouveau-mdp1", "employe", false, true);
    // The station remembers the old password while the main station has the new one. Falling back
    // offline after a refusal would let the old password keep working, so offline mode is reserved
    // for a station that does not answer.
    retenir("vendeur", "ancien-mdp1");
    tests::Guichet guichet;
    DialogueLogin d(nullptr, adresse);
    remplir(d, "vendeur", "ancien-mdp1");
    d.valider();
    EXPECT_EQ(guichet.titres(), QStringList{"Connexion impossible"});
    EXPECT_EQ(guichet.vue("Connexion impossible").texte, "Nom d'utilisateur ou mot de passe incorrect.");
    EXPECT_FALSE(sr::session_active());
}

TEST_F(Connexion, CreationNePassePasHorsLigne)
{
    depot::definir_mode_poste("secondaire");
    tests::Guichet guichet;
    DialogueLogin d(nullptr, adresse);
    // The mode is decided when the dialog is built, so the server must be running at that moment
    // and stopped just before valider(). With a closed address from the start, the dialog would
    // open on the login.
    ASSERT_TRUE(d._mode_creation);
    // The retained account has the very name and password typed below. An offline attempt would
    // therefore succeed, and the missing session shows that none was made.
    retenir("patron", "motdepasse1", "admin");
    serveur->arreter();
    remplir(d, "patron", "motdepasse1");
    d.numero_secours->setText("0612345678");
    d.confirmation->setText("motdepasse1");
    d.valider();
    EXPECT_EQ(guichet.titres(), QStringList{"Connexion impossible"});
    EXPECT_EQ(guichet.vue("Connexion impossible").texte,
              "Impossible de joindre le serveur. Vérifiez l'adresse et le réseau.");
    EXPECT_FALSE(sr::session_active());
}

}  // namespace
