// Rôle et droits du compte connecté ; verrou des commandes en lecture seule.
#include "permissions.h"
#include "permissions_ecrans.h"

#include "serveur_reseau.h"

#include <QAction>
#include <QJsonArray>
#include <QPushButton>
#include <QWidget>

#include <gtest/gtest.h>

namespace sr = serveur_reseau;

namespace {

// Checks what permissions answers about the connected account, then how the read-only lock changes
// buttons and actions. Both tests work through the one active session: connecter installs it from
// a JSON record, and definir_session_active(nullptr) removes it. The session has to be in place
// before a question or a lock call, because the result follows the account active at that moment.
// TearDown removes it so that the next test does not inherit an account.
class Permissions : public ::testing::Test {
protected:
    void TearDown() override { sr::definir_session_active(nullptr); }

    static void connecter(const QJsonObject& fiche)
    {
        sr::definir_session_active(std::make_shared<sr::Session>("http://127.0.0.1:8091", "j", fiche));
    }
};

TEST_F(Permissions, ReponsesSelonLaSession)
{
    struct Cas {
        const char* nom;
        // nullopt means no session at all, which differs from a record that has no role.
        std::optional<QJsonObject> fiche;
        QString role;
        bool admin;
        bool modifier;
        QList<std::pair<QString, bool>> modules;
    };
    // Without a session the answers are those of an admin. An admin's empty module list restricts
    // nothing, a missing or unknown role may still modify, and module keys are case-sensitive:
    // "clients" passes, "Clients" does not.
    const QList<Cas> cas = {
        {"sans session", std::nullopt, "admin", true, true, {{"tavustock", true}, {"nimporte", true}}},
        {"admin sans modules", QJsonObject{{"role", "admin"}, {"acces_modules", QJsonArray{}}}, "admin", true, true,
         {{"tavustock", true}, {"tarifs", true}}},
        {"employé", QJsonObject{{"role", "employe"}, {"acces_modules", QJsonArray{"tavuclient", "clients"}}},
         "employe", false, true,
         {{"tavuclient", true}, {"clients", true}, {"Clients", false}, {"tarifs", false}, {"tavustock", false}}},
        {"lecture seule", QJsonObject{{"role", "lecture_seule"}, {"acces_modules", QJsonArray{"tavuclient"}}},
         "lecture_seule", false, false, {{"tavuclient", true}, {"tavustock", false}}},
        {"sans rôle", QJsonObject{{"nom_utilisateur", "x"}}, "", false, true, {{"tavuclient", false}}},
        {"rôle inconnu", QJsonObject{{"role", "chef"}}, "chef", false, true, {}},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        if (c.fiche)
            connecter(*c.fiche);
        else
            sr::definir_session_active(nullptr);
        EXPECT_EQ(permissions::role_actuel(), c.role);
        EXPECT_EQ(permissions::est_admin(), c.admin);
        EXPECT_EQ(permissions::peut_modifier(), c.modifier);
        for (const auto& [cle, attendu] : c.modules)
            EXPECT_EQ(permissions::a_acces_module(cle), attendu) << cle.toStdString();
    }
}

TEST_F(Permissions, VerrouDeLectureSeule)
{
    QWidget ecran;
    auto* a = new QPushButton("Ajouter", &ecran);
    auto* b = new QPushButton("Supprimer", &ecran);
    auto* cache = new QPushButton("Caché", &ecran);
    // Hidden explicitly, so showing the parent does not reveal it.
    cache->hide();
    QAction action("Modifier");
    a->setToolTip("aide");
    ecran.show();
    const QList<permissions::CommandeVerrouillable> commandes = {a, b, &action, cache};

    // Sans session, puis pour un employé : rien ne bouge.
    b->setEnabled(false);
    // b was disabled beforehand to prove that the call does not enable it when the account is not
    // read-only.
    permissions::verrouiller_pour_lecture_seule(commandes, QString("Lecture seule"));
    connecter({{"role", "employe"}});
    permissions::verrouiller_pour_lecture_seule(commandes, QString("Lecture seule"));
    EXPECT_TRUE(a->isEnabled());
    EXPECT_FALSE(b->isEnabled());
    EXPECT_TRUE(action.isEnabled());
    EXPECT_EQ(a->toolTip(), "aide");

    connecter({{"role", "lecture_seule"}});
    // Enabled again so that the disabled state checked below can come from the lock alone.
    b->setEnabled(true);
    // Neither a missing text nor an empty one may touch the tooltips.
    permissions::verrouiller_pour_lecture_seule(commandes);
    permissions::verrouiller_pour_lecture_seule(commandes, QString(""));
    for (QWidget* w : {static_cast<QWidget*>(a), static_cast<QWidget*>(b), static_cast<QWidget*>(cache)})
        EXPECT_FALSE(w->isEnabled());
    EXPECT_FALSE(action.isEnabled());
    EXPECT_EQ(a->toolTip(), "aide");
    EXPECT_EQ(b->toolTip(), "");
    EXPECT_EQ(action.toolTip(), "Modifier");  // bulle par défaut d'une action : son texte

    // A non-empty text replaces even the existing "aide", on commands that are already locked.
    permissions::verrouiller_pour_lecture_seule(commandes, QString("Compte en lecture seule"));
    EXPECT_EQ(a->toolTip(), "Compte en lecture seule");
    EXPECT_EQ(b->toolTip(), "Compte en lecture seule");
    EXPECT_EQ(action.toolTip(), "Compte en lecture seule");
    // Locking disables without changing visibility, in either direction.
    EXPECT_TRUE(a->isVisible());
    EXPECT_TRUE(b->isVisible());
    EXPECT_FALSE(cache->isVisible());

    permissions::verrouiller_pour_lecture_seule({});
}

}  // namespace
