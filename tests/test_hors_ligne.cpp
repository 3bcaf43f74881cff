// Comptes hors ligne : mémorisation, oubli et connexion sans le poste principal.
#include "hors_ligne.h"

#include "app/base_donnees.h"
#include "app/depot.h"
#include "support/donnees_test.h"
#include "support/ecriture_test.h"

#include <QJsonArray>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <list>

namespace sr = serveur_reseau;

namespace {

const QString TROP = "Trop d'essais incorrects hors ligne. Attendez le retour du poste principal.";
const QString FAUX = "Nom d'utilisateur ou mot de passe incorrect.";
const QString TRENTE = "Ce compte ne s'est pas connecté au poste principal depuis plus de 30 jours : le mode hors "
                       "ligne n'est plus autorisé. Allumez le poste principal (et ouvrez Tavu dessus).";

// Every test starts on a freshly reopened database and ends with the clock override removed. The
// helpers play both sides: session() builds what the main workstation would have returned, and
// essayer() reduces an offline login to its refusal message so that results can be compared as
// text.
class HorsLigne : public tests::TestAvecDonnees {
protected:
    void SetUp() override
    {
        app::base_donnees::fermer();
        app::base_donnees::initialiser();
    }
    void TearDown() override
    {
        // An empty function removes the clock override. TrenteJoursAuPlus installs a lambda that
        // captures a local variable by reference, so leaving it in place would let a later test
        // read a destroyed object.
        hors_ligne::_definir_horloge({});
        app::base_donnees::fermer();
    }
    static commun::sqlite::Connexion& conn() { return app::base_donnees::connexion(); }

    static sr::Session& session(const QString& nom, std::optional<QString> mdp, bool provisoire = false,
                                QJsonArray acces = {"tavuclient", "clients"})
    {
        // The list is static and adding to it does not move existing elements, so each returned
        // reference stays valid until the program ends. A vector could reallocate and leave
        // earlier references dangling.
        static std::list<sr::Session> sessions;
        sr::Session& s = sessions.emplace_back(
            "http://192.168.1.50:8091", "jeton",
            QJsonObject{{"nom_utilisateur", nom}, {"role", "employe"}, {"acces_modules", acces},
                        {"mot_de_passe_provisoire", provisoire}});
        s._definir_mot_de_passe(mdp);
        return s;
    }
    static qint64 lignes() { return conn().valeur("SELECT COUNT(*) FROM comptes_hors_ligne").toLongLong(); }

    // Message du refus, vide quand la connexion passe.
    static QString essayer(const QString& nom, const QString& mdp)
    {
        try {
            hors_ligne::se_connecter_hors_ligne("http://192.168.1.50:8091", nom, mdp);
            return {};
        } catch (const sr::ErreurConnexion& e) {
            // A refusal decided offline carries no HTTP status, unlike a refusal received from the
            // server. Any other exception type is not caught here and fails the test.
            EXPECT_FALSE(e.code().has_value());
            return e.message();
        }
    }
};

TEST_F(HorsLigne, CleRepliee)
{
    // Surrounding spaces and the tab are removed, then case folding turns "ß" into "ss". Simple
    // lowercasing would keep "ß" and give a different key.
    EXPECT_EQ(hors_ligne::_cle("  Straße \t"), "strasse");
    EXPECT_EQ(hors_ligne::_cle(" VENDEUR "), hors_ligne::_cle("vendeur"));
    EXPECT_EQ(hors_ligne::_cle(QString()), "");
}

TEST_F(HorsLigne, MemoriserEcritUneLigneParCompte)
{
    // The name and the password are treated differently: " Vendeur " is trimmed and folded to the
    // key "vendeur", while the spaces of " secret 1 " are part of the password and must survive
    // hashing.
    hors_ligne::memoriser(session(" Vendeur ", " secret 1 "));
    ASSERT_EQ(lignes(), 1);
    auto ligne = conn().premiere_ligne("SELECT * FROM comptes_hors_ligne");
    EXPECT_EQ(ligne->valeur("nom_cle").toString(), "vendeur");
    EXPECT_EQ(ligne->valeur("role").toString(), "employe");
    EXPECT_EQ(ligne->valeur("acces_modules").toString(), "tavuclient,clients");
    EXPECT_TRUE(QRegularExpression("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$")
                    .match(ligne->valeur("derniere_connexion").toString())
                    .hasMatch());
    const QString premier = ligne->valeur("mot_de_passe_hache").toString();
    EXPECT_TRUE(sr::verifier_mot_de_passe(" secret 1 ", premier));
    EXPECT_FALSE(sr::verifier_mot_de_passe("secret 1", premier));

    // Même compte : la ligne est remplacée, avec un sel neuf.
    hors_ligne::memoriser(session("vendeur", " secret 1 ", false, {}));
    ASSERT_EQ(lignes(), 1);
    ligne = conn().premiere_ligne("SELECT * FROM comptes_hors_ligne");
    EXPECT_NE(ligne->valeur("mot_de_passe_hache").toString(), premier);
    // The empty access list replaces "tavuclient,clients", so a rewrite also withdraws rights the
    // account no longer has.
    EXPECT_EQ(ligne->valeur("acces_modules").toString(), "");
}

TEST_F(HorsLigne, RienSansMotDePasseDefinitif)
{
    // Three sessions that must leave no row: no password known, an empty password, and a real
    // password flagged as provisional.
    hors_ligne::memoriser(session("a", std::nullopt));
    hors_ligne::memoriser(session("b", QString("")));
    hors_ligne::memoriser(session("c", QString("motdepasse1"), true));
    EXPECT_EQ(lignes(), 0);
}

TEST_F(HorsLigne, OublierNeLeveJamais)
{
    hors_ligne::memoriser(session("Vendeur", QString("motdepasse1")));
    hors_ligne::oublier(" VENDEUR ");
    EXPECT_EQ(lignes(), 0);
    // Without the table the deletion fails in SQLite. oublier() has to absorb that error, so
    // callers need no handler of their own.
    conn().executer("DROP TABLE comptes_hors_ligne");
    EXPECT_NO_THROW(hors_ligne::oublier("vendeur"));
}

TEST_F(HorsLigne, ConnexionEtRefus)
{
    hors_ligne::memoriser(session("Vendeur", QString("motdepasse1"), false, {"tavuclient", "clients"}));
    hors_ligne::memoriser(session("Quatre", QString("motdepasse1")));
    hors_ligne::memoriser(session("Cinq", QString("motdepasse1")));

    // Le nom tapé choisit la ligne ; la session porte le nom stocké.
    const auto s = hors_ligne::se_connecter_hors_ligne("http://192.168.1.50:8091/", " VENDEUR ", "motdepasse1");
    EXPECT_TRUE(s->hors_ligne());
    EXPECT_EQ(s->jeton(), "");
    // The final slash of the address given at login is dropped.
    EXPECT_EQ(s->url_serveur(), "http://192.168.1.50:8091");
    EXPECT_EQ(s->_mot_de_passe(), QString("motdepasse1"));
    EXPECT_EQ(s->utilisateur().value("nom_utilisateur").toString(), "Vendeur");
    EXPECT_EQ(s->acces_modules(), QStringList({"tavuclient", "clients"}));
    EXPECT_EQ(s->utilisateur().value("mot_de_passe_provisoire"), false);
    EXPECT_EQ(s->utilisateur().value("numero_secours_configure"), true);
    EXPECT_EQ(s->utilisateur().value("entreprise_nom"), "");
    // The count catches a key added to or lost from the offline user object, which the checks on
    // individual values would miss.
    EXPECT_EQ(s->utilisateur().size(), 7);

    // Quatre erreurs puis le bon : accepté, et le compteur repart de zéro.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(essayer("quatre", "faux"), FAUX);
    // Success has to clear the counter. The two rounds add up to eight errors, above the limit of
    // five, so the second success would be refused if the first four still counted.
    EXPECT_EQ(essayer("quatre", "motdepasse1"), "");
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(essayer("quatre", "faux"), FAUX);
    EXPECT_EQ(essayer("quatre", "motdepasse1"), "");

    // Cinq erreurs : même le bon mot de passe est refusé.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(essayer("cinq", "faux"), FAUX);
    // The fifth error still answers with the ordinary message; the block shows from the sixth
    // attempt.
    EXPECT_EQ(essayer("cinq", "motdepasse1"), TROP);
    // Another spelling of the name folds to the same key, so it does not give a new set of
    // attempts.
    EXPECT_EQ(essayer(" CINQ", "motdepasse1"), TROP);
    EXPECT_EQ(essayer("vendeur", "motdepasse1"), "");

    // Un nom sans ligne ne compte jamais d'essai.
    for (int i = 0; i < 7; ++i)
        EXPECT_TRUE(essayer("personne", "faux").contains("jamais connecté"));
}

TEST_F(HorsLigne, TrenteJoursAuPlus)
{
    hors_ligne::memoriser(session("Vendeur", QString("motdepasse1")));
    tests::ecrire(conn(), "UPDATE comptes_hors_ligne SET derniere_connexion = '2025-03-01 10:00:00'");
    QDateTime maintenant(QDate(2025, 3, 31), QTime(10, 0, 0));
    // The lambda captures the variable by reference, so changing maintenant moves the clock
    // without installing it again. From 1 March 10:00 to 31 March 10:00 is exactly 30 days and is
    // accepted; one more second is refused.
    hors_ligne::_definir_horloge([&] { return maintenant; });
    EXPECT_EQ(essayer("vendeur", "motdepasse1"), "");

    maintenant = maintenant.addSecs(1);
    EXPECT_EQ(essayer("vendeur", "motdepasse1"), TRENTE);
    // Un mauvais mot de passe sur une ligne expirée reste un mauvais mot de passe.
    EXPECT_EQ(essayer("vendeur", "faux"), FAUX);

    // Une date illisible n'ouvre rien.
    tests::ecrire(conn(), "UPDATE comptes_hors_ligne SET derniere_connexion = 'hier'");
    // A date that cannot be parsed is handled as an expired one, with the same message.
    EXPECT_EQ(essayer("vendeur", "motdepasse1"), TRENTE);
    // La connexion ne touche pas à la date stockée.
    EXPECT_EQ(conn().valeur("SELECT derniere_connexion FROM comptes_hors_ligne").toString(), "hier");
}

}  // namespace
