// Comptes utilisateurs de la base client.
#include "app/base_donnees.h"
#include "app/depot_utilisateurs.h"

#include "commun/erreurs.h"
#include "support/donnees_test.h"

#include <gtest/gtest.h>

namespace depot = app::depot;
namespace bd = app::base_donnees;

namespace {

// The tests share the base behind bd::connexion(), and this fixture creates its schema before each
// one and closes it afterwards. Accounts are written through the depot functions and read back the
// same way, which checks both directions at once.
class Comptes : public tests::TestAvecDonnees {
protected:
    void SetUp() override
    {
        // Closing first makes the next call to connexion() open a new connection, on which the
        // schema is then created.
        bd::fermer();
        bd::connexion().executer_script(bd::SCHEMA);
    }
    void TearDown() override { bd::fermer(); }

    // Running the action returns the text of its refusal, so that a test can compare the exact
    // message. Only ErreurValeur is caught; another exception goes through and fails the test. The
    // final text matches none of the expected messages, so an action that was wrongly accepted
    // shows up clearly.
    static QString message_refus(const std::function<void()>& action)
    {
        try {
            action();
        } catch (const commun::ErreurValeur& e) {
            return e.message();
        }
        return QStringLiteral("(aucun refus)");
    }
};

TEST_F(Comptes, TableVideEnsuitePremierCompte)
{
    EXPECT_TRUE(depot::aucun_utilisateur_existe());
    EXPECT_TRUE(depot::lister_utilisateurs().isEmpty());
    // The spaces around the name are there to be trimmed, and the two modules to be stored as one
    // text joined by a comma.
    const qint64 id = depot::creer_utilisateur(" vendeur ", "h1", "employe", {"tavuclient", "tavustock"},
                                               true, QStringLiteral("hs"));
    EXPECT_FALSE(depot::aucun_utilisateur_existe());

    const auto compte = depot::obtenir_utilisateur(id);
    // ASSERT is needed here because the optional is dereferenced on the following lines.
    ASSERT_TRUE(compte);
    EXPECT_EQ((*compte)["nom_utilisateur"].toString(), "vendeur");
    EXPECT_EQ((*compte)["mot_de_passe"].toString(), "h1");
    EXPECT_EQ((*compte)["role"].toString(), "employe");
    EXPECT_EQ((*compte)["acces_modules"].toString(), "tavuclient,tavustock");
    EXPECT_EQ((*compte)["mot_de_passe_provisoire"].toLongLong(), 1);
    EXPECT_EQ((*compte)["numero_secours"].toString(), "hs");
    // Nineteen characters is the length of a date and time such as "2026-03-05 14:07:09"; the
    // value itself depends on the clock and is not compared.
    EXPECT_EQ((*compte)["cree_le"].toString().size(), 19);

    for (const QString nom : {"VENDEUR", " Vendeur ", "vendeur"})
        EXPECT_EQ(depot::utilisateur_par_nom(nom).value()["id"].toLongLong(), id) << nom.toStdString();
    // The lookup wants the whole name: "vend" does not find "vendeur".
    EXPECT_FALSE(depot::utilisateur_par_nom("vend"));
    EXPECT_FALSE(depot::obtenir_utilisateur(id + 1));
}

TEST_F(Comptes, SansListeNiNumeroLesValeursVides)
{
    const qint64 id = depot::creer_utilisateur("caisse", "h", "lecture_seule");
    const auto compte = depot::obtenir_utilisateur(id).value();
    EXPECT_EQ(compte["acces_modules"].toString(), "");
    EXPECT_EQ(compte["mot_de_passe_provisoire"].toLongLong(), 0);
    // isNull() separates a number that was never given from an empty text, which toString() would
    // not do.
    EXPECT_TRUE(compte["numero_secours"].isNull());
}

TEST_F(Comptes, RefusDeCreationSansRienEcrire)
{
    // This account gives the last case its duplicate: " vendeur " matches "Vendeur" once trimmed
    // and with case ignored.
    depot::creer_utilisateur("Vendeur", "h", "employe");
    // The tab case has both a blank name and an unknown role, and the message about the name shows
    // that the name is checked first. Roles are compared with their case, so "Admin" is refused
    // where "admin" is valid. The duplicate message quotes the name as typed, trimmed.
    const struct {
        QString nom, role, message;
    } cas[] = {
        {"   ", "admin", "Le nom d'utilisateur est obligatoire."},
        {"\t", "Admin", "Le nom d'utilisateur est obligatoire."},
        {"autre", "Admin", "Rôle inconnu : Admin"},
        {"autre", "", "Rôle inconnu : "},
        {" vendeur ", "employe", "Le nom d'utilisateur « vendeur » existe déjà."},
    };
    for (const auto& c : cas)
        EXPECT_EQ(message_refus([&] { depot::creer_utilisateur(c.nom, "h", c.role); }), c.message)
            << c.nom.toStdString();
    EXPECT_EQ(depot::lister_utilisateurs().size(), 1);
}

TEST_F(Comptes, NomsAccentuesComparesAvecLaCasse)
{
    depot::creer_utilisateur("élodie", "h", "employe");
    // Case is ignored for the letters A to Z but not for accented ones: "É" and "é" differ, so
    // "ÉLODIE" finds nothing while "éLODIE" finds the account.
    EXPECT_TRUE(depot::utilisateur_par_nom("ÉLODIE") == std::nullopt);
    EXPECT_TRUE(depot::utilisateur_par_nom("éLODIE"));
}

TEST_F(Comptes, ListeParNomSansEgardALaCasse)
{
    // In plain byte order "Bureau" would come before "atelier", and the insertion order differs
    // from the expected one too, so neither could pass by accident.
    for (const QString nom : {"caisse", "Bureau", "atelier"})
        depot::creer_utilisateur(nom, "h", "employe");
    QStringList noms;
    for (const auto& c : depot::lister_utilisateurs())
        noms << c["nom_utilisateur"].toString();
    EXPECT_EQ(noms, QStringList({"atelier", "Bureau", "caisse"}));
}

TEST_F(Comptes, MotDePasseEtNumeroDeSecours)
{
    // The account starts with a provisional password so that the next change can be seen to clear
    // the mark.
    const qint64 id = depot::creer_utilisateur("a", "h1", "admin", {}, true, QStringLiteral("n1"));
    depot::changer_mot_de_passe(id, "h2");
    auto compte = depot::obtenir_utilisateur(id).value();
    EXPECT_EQ(compte["mot_de_passe"].toString(), "h2");
    EXPECT_EQ(compte["mot_de_passe_provisoire"].toLongLong(), 0);

    // The mark returns only when the third argument asks for it; without it, a new password counts
    // as final.
    depot::changer_mot_de_passe(id, "h3", true);
    EXPECT_EQ(depot::obtenir_utilisateur(id).value()["mot_de_passe_provisoire"].toLongLong(), 1);

    depot::changer_numero_secours(id, QStringLiteral("n2"));
    EXPECT_EQ(depot::obtenir_utilisateur(id).value()["numero_secours"].toString(), "n2");
    // nullopt erases the number and stores a null, not an empty text.
    depot::changer_numero_secours(id, std::nullopt);
    EXPECT_TRUE(depot::obtenir_utilisateur(id).value()["numero_secours"].isNull());
    EXPECT_FALSE(bd::connexion().en_transaction());
}

TEST_F(Comptes, ModifierAccesRetireLesClesVidesEtRefuseUnRoleInconnu)
{
    const qint64 id = depot::creer_utilisateur("a", "h", "employe", {"tavuclient"});
    // The empty key is dropped before joining, so the result is "tavustock" with no trailing
    // comma.
    depot::modifier_acces_utilisateur(id, "lecture_seule", {"tavustock", ""});
    auto compte = depot::obtenir_utilisateur(id).value();
    EXPECT_EQ(compte["role"].toString(), "lecture_seule");
    EXPECT_EQ(compte["acces_modules"].toString(), "tavustock");

    // The role is checked before anything is written, and the account keeps "lecture_seule" after
    // the refusal.
    EXPECT_EQ(message_refus([&] { depot::modifier_acces_utilisateur(id, "Admin", {}); }), "Rôle inconnu : Admin");
    EXPECT_EQ(depot::obtenir_utilisateur(id).value()["role"].toString(), "lecture_seule");

    // Leaving out the list removes the access that was there; it does not mean "keep the current
    // modules".
    depot::modifier_acces_utilisateur(id, "admin");
    EXPECT_EQ(depot::obtenir_utilisateur(id).value()["acces_modules"].toString(), "");
}

TEST_F(Comptes, IdInconnuNeChangeRien)
{
    const qint64 id = depot::creer_utilisateur("a", "h", "employe");
    // The four calls aim at an id that does not exist. They must neither throw nor touch the one
    // real account, which is read again below.
    EXPECT_NO_THROW({
        depot::changer_mot_de_passe(id + 5, "x");
        depot::changer_numero_secours(id + 5, QStringLiteral("x"));
        depot::modifier_acces_utilisateur(id + 5, "admin", {"x"});
        depot::supprimer_utilisateur(id + 5);
    });
    const auto compte = depot::obtenir_utilisateur(id).value();
    EXPECT_EQ(compte["mot_de_passe"].toString(), "h");
    EXPECT_EQ(compte["role"].toString(), "employe");

    depot::supprimer_utilisateur(id);
    EXPECT_TRUE(depot::aucun_utilisateur_existe());
}

TEST_F(Comptes, IdJamaisReutiliseApresSuppression)
{
    const qint64 premier = depot::creer_utilisateur("a", "h", "employe");
    depot::supprimer_utilisateur(premier);
    // The table is empty again at this point, and a plain SQLite row id would start over at 1. A
    // strictly larger id means that an old reference to a deleted account cannot point to a new
    // one.
    EXPECT_GT(depot::creer_utilisateur("a", "h", "employe"), premier);
}

}  // namespace
