// Gestion des comptes contre un vrai poste principal sur la boucle locale.
#include "dialogue_comptes.h"

#include "app/depot_apparence.h"
#include "app/depot_parametres.h"
#include "app/depot_utilisateurs.h"
#include "dialogue_choix_poste.h"
#include "dialogue_login.h"
#include "serveur_reseau_test.h"
#include "support/guichet.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTableWidget>

#include <gtest/gtest.h>

namespace sr = serveur_reseau;
namespace depot = app::depot;

namespace {

// Runs the account dialogs against a live local server, so each action goes from a form through an
// administrator session to the server and its database, then back into the table. The tests check
// the result in the table, in the store, or by logging in again. Forms open inside calls such as
// nouveau_compte(), so the code that fills them must be handed to the Guichet before the call.
// SetUp creates the administrator "patron" and keeps its session in admin, which the dialogs
// receive.
class GestionComptes : public tests::ServeurLocal {
protected:
    void SetUp() override
    {
        // The base goes first because the next line needs adresse to reach a running server.
        tests::ServeurLocal::SetUp();
        admin = sr::creer_premier_compte(adresse, "patron", "motdepasse1", "0612345678");
    }
    void TearDown() override
    {
        // The active session is shared by the whole process; left in place, it would leak into the
        // next test.
        sr::definir_session_active(nullptr);
        tests::ServeurLocal::TearDown();
    }

    // Ligne de la table pour ce nom, -1 sans.
    static int ligne(const QTableWidget* t, const QString& nom)
    {
        // Matches the first column exactly, case included, so the search no longer depends on row
        // order.
        for (int i = 0; i < t->rowCount(); ++i)
            if (t->item(i, 0)->text() == nom)
                return i;
        return -1;
    }
    static QStringList rangee(const QTableWidget* t, int i)
    {
        // text() is called straight on each item, so every cell of the row must have been filled.
        QStringList r;
        for (int j = 0; j < t->columnCount(); ++j)
            r.append(t->item(i, j)->text());
        return r;
    }
    static void cocher(FormulaireCompte* f, const QStringList& cles)
    {
        // Sets every box, not just the listed ones: whatever is missing from cles gets unticked,
        // so the form ends with exactly that set. Matching uses the "cle" property, not the
        // visible label.
        for (QCheckBox* c : f->modules)
            c->setChecked(cles.contains(c->property("cle").toString()));
    }
    static void choisir_role(FormulaireCompte* f, const QString& role)
    {
        // Looks the role up by its stored value, such as "lecture_seule", not by the label shown.
        // An unknown value gives index -1, which clears the selection.
        f->role->setCurrentIndex(f->role->findData(role));
    }
    // Remplit le formulaire de création puis le valide.
    static std::function<void(QWidget*)> creer(const QString& nom, const QString& mdp, const QString& role,
                                               const QStringList& cles)
    {
        // Captures by copy because the lambda runs later, when the form opens, after the arguments
        // of creer() are gone.
        return [=](QWidget* w) {
            auto* f = qobject_cast<FormulaireCompte*>(w);
            ASSERT_TRUE(f);
            f->nom->setText(nom);
            f->mot_de_passe->setText(mdp);
            f->confirmation->setText(mdp);
            choisir_role(f, role);
            cocher(f, cles);
            f->valider();
            // A refused form stays open. Rejecting it here lets the call that opened it return
            // instead of waiting for input.
            if (f->isVisible())
                f->reject();
        };
    }

    std::shared_ptr<sr::Session> admin;
};

TEST_F(GestionComptes, ChargeLesComptesALaConstruction)
{
    tests::Guichet guichet;
    DialogueGestionComptes d(nullptr, admin);
    EXPECT_EQ(d.windowTitle(), "Gestion des comptes");
    EXPECT_EQ(d.size(), QSize(860, 420));
    ASSERT_EQ(d.table->rowCount(), 1);
    const QStringList r = rangee(d.table, 0);
    // An administrator has no module list: the third cell reads "Tout".
    EXPECT_EQ(r.mid(0, 4), QStringList({"patron", "Administrateur", "Tout", "Non"}));
    EXPECT_EQ(r[4], QDate::currentDate().toString("dd/MM/yyyy"));
    // Nothing is selected yet, so there is no account to act on.
    EXPECT_FALSE(d.bouton_supprimer->isEnabled());
    EXPECT_TRUE(guichet.vues().isEmpty());

    // With the server down the constructor must still finish: it reports the failure and leaves an
    // empty table.
    serveur->arreter();
    DialogueGestionComptes hors(nullptr, admin);
    EXPECT_EQ(guichet.vue("Impossible de charger les comptes").texte,
              "Impossible de joindre le serveur. Vérifiez l'adresse et le réseau.");
    EXPECT_EQ(hors.table->rowCount(), 0);
}

TEST_F(GestionComptes, CreationAvecDroitsEtRefusDuServeur)
{
    tests::Guichet guichet;
    DialogueGestionComptes d(nullptr, admin);
    // Captures the Guichet by reference so that boxes raised while the form is still open can be
    // read from inside the callback.
    guichet.traiter([&](QWidget* w) {
        auto* f = qobject_cast<FormulaireCompte*>(w);
        ASSERT_TRUE(f);
        EXPECT_EQ(f->modules.size(), 18);
        EXPECT_EQ(f->modules[0]->text(), "TavuClient");
        EXPECT_EQ(f->role_choisi(), "employe");
        f->nom->setText("vendeur");
        // Wrong in two ways: the entries differ and "court" has only 5 characters. The mismatch is
        // reported first; the length refusal shows once both entries agree.
        f->mot_de_passe->setText("court");
        f->confirmation->setText("courte");
        cocher(f, {"tavuclient", "clients"});
        f->valider();
        EXPECT_EQ(guichet.vue("Mots de passe différents").texte, "Les deux mots de passe ne correspondent pas.");
        f->confirmation->setText("court");
        f->valider();
        EXPECT_EQ(guichet.vue("Enregistrement impossible").texte,
                  "Le mot de passe doit contenir au moins 8 caractères.");
        // A refusal must not close the form or lose what was typed, so the user can correct the
        // password alone.
        EXPECT_TRUE(f->isVisible());
        EXPECT_EQ(f->nom->text(), "vendeur");
        f->mot_de_passe->setText("provisoire1");
        f->confirmation->setText("provisoire1");
        f->valider();
        EXPECT_EQ(f->result(), QDialog::Accepted);
    });
    d.nouveau_compte();
    // Finding the row here also proves that the table was reloaded after the form was accepted.
    const int i = ligne(d.table, "vendeur");
    ASSERT_GE(i, 0);
    EXPECT_EQ(rangee(d.table, i).mid(0, 4), QStringList({"vendeur", "Employé", "TavuClient, Clients", "Oui"}));

    // Nom déjà pris : le texte du serveur.
    guichet.traiter(creer("Vendeur", "provisoire1", "employe", {}));
    // "Vendeur" differs from the existing "vendeur" only by its capital, so the uniqueness rule
    // ignores case. The table stays at 2 rows, patron and vendeur.
    d.nouveau_compte();
    EXPECT_EQ(guichet.vue("Enregistrement impossible").texte, "Le nom d'utilisateur « Vendeur » existe déjà.");
    EXPECT_EQ(d.table->rowCount(), 2);
}

TEST_F(GestionComptes, DroitsMotDePasseEtSuppression)
{
    tests::Guichet guichet;
    DialogueGestionComptes d(nullptr, admin);
    guichet.traiter(creer("vendeur", "provisoire1", "employe", {"tavuclient"}));
    d.nouveau_compte();

    // The actions work on the selected row, so each one below is preceded by a selection. The row
    // is looked up by name again each time because its position may change when the table is
    // refilled.
    d.table->selectRow(ligne(d.table, "vendeur"));
    ASSERT_TRUE(d.bouton_droits->isEnabled());
    guichet.traiter([](QWidget* w) {
        auto* f = qobject_cast<FormulaireCompte*>(w);
        ASSERT_TRUE(f);
        // When editing rights, the form has no name or password fields and their pointers are
        // null, which is why creer() cannot be used here.
        EXPECT_EQ(f->nom, nullptr);
        EXPECT_EQ(f->mot_de_passe, nullptr);
        // The boxes open already ticked from the account's current rights.
        EXPECT_EQ(f->modules_choisis(), QStringList{"tavuclient"});
        choisir_role(f, "lecture_seule");
        // The new set replaces the old one: tavuclient is gone from the row checked below.
        cocher(f, {"tavustock", "stock"});
        f->valider();
    });
    d.modifier_droits();
    EXPECT_EQ(rangee(d.table, ligne(d.table, "vendeur")).mid(1, 2), QStringList({"Lecture seule", "TavuStock, Stock"}));
    // Reads the store directly, so a table that was merely redrawn would not pass.
    EXPECT_EQ(depot::utilisateur_par_nom("vendeur")->valeur("role").toString(), "lecture_seule");

    // Son propre rôle d'administrateur ne se retire pas.
    d.table->selectRow(ligne(d.table, "patron"));
    guichet.traiter([](QWidget* w) {
        auto* f = qobject_cast<FormulaireCompte*>(w);
        choisir_role(f, "employe");
        // The server's refusal leaves this form open too, hence the reject() that follows.
        f->valider();
        f->reject();
    });
    d.modifier_droits();
    EXPECT_EQ(guichet.vue("Enregistrement impossible").texte,
              "Vous ne pouvez pas retirer votre propre rôle d'administrateur.");

    d.table->selectRow(ligne(d.table, "vendeur"));
    guichet.traiter([](QWidget* w) {
        auto* f = qobject_cast<FormulaireCompte*>(w);
        ASSERT_TRUE(f);
        // The password form is the reverse case: no role selector, only the two password fields.
        EXPECT_EQ(f->role, nullptr);
        f->mot_de_passe->setText("nouveau-mdp1");
        f->confirmation->setText("nouveau-mdp1");
        f->valider();
    });
    d.reinitialiser_mot_de_passe();
    // Logging in proves that the new password works. The flag checked next shows that a password
    // set by an administrator stays provisional until its owner changes it.
    const auto vendeur = sr::se_connecter(adresse, "vendeur", "nouveau-mdp1");
    EXPECT_TRUE(vendeur->utilisateur().value("mot_de_passe_provisoire").toBool());

    d.table->selectRow(ligne(d.table, "vendeur"));
    // The answer must be queued before supprimer(), which asks for confirmation while it runs.
    guichet.cliquer("Non");
    d.supprimer();
    EXPECT_GE(ligne(d.table, "vendeur"), 0);
    EXPECT_EQ(guichet.vues().last().titre, "Supprimer le compte");
    EXPECT_EQ(guichet.vues().last().texte, "Supprimer le compte « vendeur » ?");

    d.table->selectRow(ligne(d.table, "vendeur"));
    guichet.cliquer("Oui");
    d.supprimer();
    EXPECT_EQ(ligne(d.table, "vendeur"), -1);
    EXPECT_FALSE(depot::utilisateur_par_nom("vendeur"));

    // Confirming is not enough here: the refusal to delete one's own account comes after the
    // "Oui".
    d.table->selectRow(ligne(d.table, "patron"));
    guichet.cliquer("Oui");
    d.supprimer();
    EXPECT_EQ(guichet.vue("Enregistrement impossible").texte, "Vous ne pouvez pas supprimer votre propre compte.");
    EXPECT_GE(ligne(d.table, "patron"), 0);
}

TEST_F(GestionComptes, PostesConnectesSansMontrerLeDialogue)
{
    tests::Guichet guichet;
    // A second session on the same account. The list has one row per session, not per account, so
    // 2 rows are expected although patron is the only user.
    const auto vendeur_admin = sr::se_connecter(adresse, "patron", "motdepasse1");
    DialogueGestionComptes d(nullptr, admin);
    QStringList entetes, premiere;
    QString note;
    // Copies the contents out through references, since the window is closed at the end of the
    // callback and the checks come after it.
    guichet.traiter([&](QWidget* w) {
        EXPECT_EQ(w->windowTitle(), "Postes connectés");
        EXPECT_EQ(w->size(), QSize(760, 360));
        auto* t = w->findChild<QTableWidget*>();
        ASSERT_TRUE(t);
        for (int j = 0; j < t->columnCount(); ++j)
            entetes.append(t->horizontalHeaderItem(j)->text());
        EXPECT_EQ(t->rowCount(), 2);
        premiere = rangee(t, 0);
        EXPECT_EQ(t->editTriggers(), QAbstractItemView::NoEditTriggers);
        note = w->findChild<QLabel*>()->text();
        w->close();
    });
    d.postes_connectes();
    // The list can be opened from a dialog that was never shown, and must not make it appear.
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(entetes, QStringList({"Poste", "Adresse IP", "Utilisateur", "Rôle", "Entreprise"}));
    EXPECT_EQ(premiere.mid(1), QStringList({"127.0.0.1", "patron", "Administrateur", "Entreprise non configurée"}));
    EXPECT_EQ(note, "Cette liste correspond aux postes actuellement connectés à CE serveur. L'entreprise affichée "
                    "permet de distinguer deux entreprises présentes sur le même réseau.");

    serveur->arreter();
    d.postes_connectes();
    EXPECT_EQ(guichet.vue("Impossible de charger les postes").texte,
              "Impossible de joindre le serveur. Vérifiez l'adresse et le réseau.");
}

// Parcours d'un nouvel utilisateur : installation d'un poste secondaire alors
// que le principal est éteint, premier compte une fois le principal allumé,
// puis un employé qui se connecte avec son mot de passe provisoire.
TEST_F(GestionComptes, PremierDemarrageDUnPosteSecondaire)
{
    // Base neuve : le compte du montage n'existe pas ici.
    serveur->arreter();
    // This session belongs to an account that the next line deletes.
    admin.reset();
    app::base_donnees::connexion().executer_script("DELETE FROM utilisateurs;");
    // The port is picked while nothing listens on it, and kept: the address is saved now and the
    // server starts on that same port later.
    const int port = tests::port_ferme();
    tests::Guichet guichet;

    DialogueChoixPoste choix;
    choix.choix_secondaire->setChecked(true);
    choix.adresse->setText(QString("127.0.0.1:%1").arg(port));
    choix.valider();
    ASSERT_EQ(choix.result(), QDialog::Accepted);
    // Built from the two saved settings rather than from port, so the test follows the route from
    // the role dialog to the login window.
    const QString url = sr::adresse_serveur_pour_ce_poste(depot::mode_poste(), depot::adresse_poste_principal());
    EXPECT_EQ(url, QString("http://127.0.0.1:%1").arg(port));
    {
        DialogueLogin login(nullptr, url);
        login.nom_utilisateur->setText("patron");
        login.mot_de_passe->setText("motdepasse1");
        login.valider();
        EXPECT_EQ(guichet.titres().last(), "Poste principal injoignable");
        EXPECT_FALSE(sr::session_active());
    }

    // Replaces the stopped server in the fixture's member, on the port the saved address already
    // names.
    serveur = sr::_demarrer("127.0.0.1", port);
    {
        DialogueLogin login(nullptr, url);
        // The users table is empty, so the login window opens in account creation mode.
        ASSERT_TRUE(login._mode_creation);
        login.nom_utilisateur->setText("patron");
        login.mot_de_passe->setText("motdepasse1");
        login.confirmation->setText("motdepasse1");
        // Spaces in the backup number are accepted.
        login.numero_secours->setText("06 12 34 56 78");
        login.valider();
        ASSERT_EQ(login.result(), QDialog::Accepted);
    }
    {
        DialogueGestionComptes comptes(nullptr, sr::session_active());
        guichet.traiter(creer("vendeur", "provisoire1", "employe", {"tavuclient", "clients"}));
        comptes.nouveau_compte();
        ASSERT_GE(ligne(comptes.table, "vendeur"), 0);
    }
    // Drops the administrator's session so that the one read at the end can only come from the
    // employee's login.
    sr::definir_session_active(nullptr);
    {
        DialogueLogin login(nullptr, url);
        EXPECT_FALSE(login._mode_creation);
        login.nom_utilisateur->setText("vendeur");
        login.mot_de_passe->setText("provisoire1");
        // Clears the boxes recorded so far; titres() below must hold just the three prompts of
        // this login. The queued entries are used in order: backup number, new password,
        // confirmation.
        guichet.oublier();
        guichet.saisir("0611223344");
        guichet.saisir("definitif1");
        guichet.saisir("definitif1");
        login.valider();
        EXPECT_EQ(guichet.titres(),
                  QStringList({"Numéro de secours", "Nouveau mot de passe obligatoire", "Confirmation"}));
        ASSERT_EQ(login.result(), QDialog::Accepted);
    }
    const auto s = sr::session_active();
    EXPECT_EQ(s->role(), "employe");
    EXPECT_TRUE(s->a_acces_a("clients"));
    // Only tavuclient and clients were granted, so any other module stays closed to the employee.
    EXPECT_FALSE(s->a_acces_a("tavustock"));
    EXPECT_NO_THROW(sr::se_connecter(url, "vendeur", "definitif1"));
}

}  // namespace
