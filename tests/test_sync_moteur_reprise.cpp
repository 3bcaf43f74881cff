// Reprise des données du principal, fusion et envoi vers un principal vide,
// contre un vrai principal dans son processus ou un faux aux réponses choisies.
#include "sync_moteur.h"

#include "app/base_donnees.h"
#include "app/depot_clients.h"
#include "app/depot_parametres.h"
#include "app/ecritures_test.h"
#include "commun/sqlite.h"
#include "sauvegarde_commune.h"
#include "serveur_reseau.h"
#include "support/ecriture_test.h"
#include "support/principal_test.h"
#include "tavustock/base_donnees.h"
#include "tavustock/depot.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

namespace depot = app::depot;
namespace stock = tavustock::depot;
using sync_moteur::ResumeSynchronisation;

// Compared in full with the message of the caught exception in the last test, so a change of
// wording in the engine has to be copied here too.
const QString VIDE_REFUS =
    QStringLiteral("Le poste principal contient déjà des données : envoi refusé pour ne pas mélanger deux bases.");

// Each test works on two local databases: conn() reaches the client one and
// tavustock::base_donnees::connexion() the stock one. A table name passed to compter must go with
// the right connection.
class Reprise : public tests::AvecBaseStock<tests::BaseEcritures> {
protected:
    // The prefix tells a backup made before a replacement from one made before a merge, since both
    // land in the same folder. Callers expect exactly one match, so the folder must hold no such
    // backup when the test begins.
    static QStringList sauvegardes(const QString& prefixe)
    {
        return QDir(sauvegarde_commune::dossier()).entryList({prefixe + "*.zip"}, QDir::Files);
    }
    // The table name is pasted into the SQL, so pass literals. COUNT returns one row even for an
    // empty table, which is why the row is dereferenced without a check.
    static qint64 compter(commun::sqlite::Connexion& c, const QString& table)
    {
        return c.premiere_ligne("SELECT COUNT(*) AS n FROM " + table)->enregistrement().valeur("n").toLongLong();
    }
    // Données envoyées au principal puis effacées ici, et remplacées par d'autres.
    void principal_avec_des_donnees(tests::PrincipalDeTest& principal)
    {
        // The uid is fixed so that the test can look for this client again after it has been
        // erased here and brought back from the principal.
        ajouter_client("Atlas", {{"uid", "00000000-0000-4000-8000-000000000001"}, {"modifie_le", "2026-03-01 10:00:00"}});
        const qint64 depot_id = stock::creer_depot("Central");
        const qint64 article = stock::creer_article({{"nom", "Toile"}});
        stock::creer_mouvement(article, depot_id, "Entrée", 10.0, "2026-03-01");
        stock::creer_mouvement(article, depot_id, "Sortie", 3.0, "2026-03-02");
        sync_moteur::synchroniser(principal.connecter());
        // An ASSERT in a helper leaves the helper, not the test that called it: after a failure
        // here the caller still runs on, with the local data not yet swapped.
        ASSERT_EQ(principal.requete("stock", "SELECT uid FROM mouvements").size(), 2);
        // Operations carry a client_id, so they are deleted before the clients they point to.
        for (const char* table : {"operations", "clients"})
            tests::ecrire(conn(), QString("DELETE FROM %1").arg(table));
        auto& s = tavustock::base_donnees::connexion();
        // Children first: mouvements and stock refer to articles and depots by id.
        for (const char* table : {"mouvements", "stock", "articles", "depots"})
            tests::ecrire(s, QString("DELETE FROM %1").arg(table));
        // A different uid from Atlas, so that after the replacement the test can tell which side's
        // client survived.
        ajouter_client("Local seul", {{"uid", "00000000-0000-4000-8000-000000000005"}, {"modifie_le", "2026-03-05 10:00:00"}});
        stock::creer_depot("Dépôt d'ici");
        depot::definir_parametre("entreprise", "Ma boutique");
        // A foreign identity is stored on purpose. When base_connue() later equals the principal's
        // identity, the call under test must have rewritten it.
        depot::definir_base_connue("autre-base");
    }
};

TEST_F(Reprise, RemplacerParLePrincipalApresUneSauvegarde)
{
    tests::PrincipalDeTest principal;
    principal.demarrer();
    principal_avec_des_donnees(principal);
    const qint64 comptes = compter(conn(), "utilisateurs");
    // Counted after the local rows were erased and before the replacement. If emptying the local
    // tables were passed on as deletions, the second count at the end would be higher.
    const qint64 marques_principal = principal.requete("client", "SELECT * FROM suppressions_sync").size();

    const ResumeSynchronisation resume = sync_moteur::remplacer_par_principal(principal.connecter());

    // La sauvegarde d'avant tient l'état remplacé, les deux bases.
    const QStringList avant = sauvegardes("tavu_avant_remplacement_");
    // Stops the test when no backup exists, because avant[0] is read just below.
    ASSERT_EQ(avant.size(), 1);
    // A name such as tavu_avant_remplacement_2026-03-01_10h1530.zip fits: the date, two digits for
    // the hour, then four digits for minutes and seconds together.
    EXPECT_TRUE(QRegularExpression("^tavu_avant_remplacement_\\d{4}-\\d\\d-\\d\\d_\\d\\dh\\d{4}\\.zip$")
                    .match(avant[0])
                    .hasMatch())
        << avant[0].toStdString();
    const auto verification = sauvegarde_commune::verifier(QDir(sauvegarde_commune::dossier()).filePath(avant[0]));
    // The one client is "Local seul": Atlas had already been deleted here when the call began.
    EXPECT_EQ(verification.clients, 1);
    EXPECT_TRUE(verification.tavustock);

    // Les tables synchronisées sont celles du principal, le stock recalculé des mouvements reçus.
    EXPECT_TRUE(depot::client_par_uid("00000000-0000-4000-8000-000000000001"));
    EXPECT_FALSE(depot::client_par_uid("00000000-0000-4000-8000-000000000005"));
    auto& s = tavustock::base_donnees::connexion();
    // One depot, "Central". The local "Dépôt d'ici" has to be gone, otherwise there would be two.
    EXPECT_EQ(compter(s, "depots"), 1);
    EXPECT_EQ(compter(s, "mouvements"), 2);
    const auto ligne = s.premiere_ligne("SELECT SUM(quantite) AS q FROM stock")->enregistrement();
    // Entry of 10 minus exit of 3 gives 7. The stock rows were erased here, so the figure has to
    // come from the two movements received.
    EXPECT_DOUBLE_EQ(ligne.valeur("q").toDouble(), 7.0);
    // Comptes et réglages gardés, marques du principal inchangées, rien que des réceptions.
    EXPECT_EQ(compter(conn(), "utilisateurs"), comptes);
    EXPECT_EQ(depot::parametre("entreprise"), "Ma boutique");
    EXPECT_EQ(depot::base_connue(), principal.identite_base());
    EXPECT_EQ(principal.requete("client", "SELECT * FROM suppressions_sync").size(), marques_principal);
    // The four counters are added up so that one comparison with 0 covers clients, depots,
    // movements and deletions.
    EXPECT_EQ(resume.clients_envoyes + resume.depots_envoyes + resume.mouvements_envoyes + resume.suppressions_envoyees,
              0);
    EXPECT_EQ(resume.clients_recus, 1);
    EXPECT_EQ(resume.conflits, 0);
}

TEST_F(Reprise, RepriseImpossibleRienNEstEfface)
{
    tests::BouchonPrincipal bouchon;
    ajouter_client("Local", {{"uid", "00000000-0000-4000-8000-000000000005"}});
    stock::creer_depot("Central");

    // La sauvegarde ne peut pas s'écrire : un fichier à la place du dossier.
    const QString dossier = sauvegarde_commune::dossier();
    // The folder has to go first, since a file cannot be opened under the name of an existing
    // directory.
    QDir(dossier).removeRecursively();
    {
        // The inner block closes the file before the call, leaving a plain file where the engine
        // expects a directory.
        QFile bouchon_dossier(dossier);
        ASSERT_TRUE(bouchon_dossier.open(QIODevice::WriteOnly));
    }
    EXPECT_ANY_THROW(sync_moteur::remplacer_par_principal(bouchon.session()));
    EXPECT_TRUE(depot::client_par_uid("00000000-0000-4000-8000-000000000005"));
    // No request at all was received, which shows that the backup is attempted before the
    // principal is contacted.
    EXPECT_TRUE(bouchon.journal().isEmpty());
    // Frees the path so that the next two attempts can create the folder and write their backup.
    QFile::remove(dossier);

    // Le principal ne répond pas : sauvegarde faite, rien d'effacé.
    bouchon.repondre("GET", "/donnees/suppressions", 500, {{"erreur", "Erreur interne du poste principal."}});
    // The deletions are requested before anything local is erased, so a 500 on that first answer
    // leaves both databases as they were.
    EXPECT_THROW(sync_moteur::remplacer_par_principal(bouchon.session()), serveur_reseau::ErreurConnexion);
    EXPECT_TRUE(depot::client_par_uid("00000000-0000-4000-8000-000000000005"));
    EXPECT_EQ(compter(tavustock::base_donnees::connexion(), "depots"), 1);

    // Un effacement du stock échoue : la base client reste vidée, le stock intact, l'erreur remonte.
    bouchon.repondre("GET", "/donnees/suppressions", 200, {{"items", QJsonArray{}}});
    auto& s = tavustock::base_donnees::connexion();
    // A temporary trigger belongs to this connection and disappears with it. RAISE(ABORT) makes
    // any DELETE touching a depot row fail, which breaks the stock erasure once the client one is
    // done.
    s.executer("CREATE TEMP TRIGGER refus BEFORE DELETE ON depots BEGIN SELECT RAISE(ABORT, 'refus'); END");
    EXPECT_THROW(sync_moteur::remplacer_par_principal(bouchon.session()), commun::sqlite::ErreurSqlite);
    // The two databases do not roll back together: the client is gone although the call threw,
    // while the depot is still there.
    EXPECT_FALSE(depot::client_par_uid("00000000-0000-4000-8000-000000000005"));
    EXPECT_EQ(compter(s, "depots"), 1);
}

TEST_F(Reprise, FusionGardeLesDeuxCotes)
{
    tests::PrincipalDeTest principal;
    principal.demarrer();
    ajouter_client("Commun", {{"uid", "00000000-0000-4000-8000-000000000003"}, {"ville", "Fès"}, {"modifie_le", "2026-03-01 10:00:00"}});
    const auto session = principal.connecter();
    sync_moteur::synchroniser(session);
    // Le principal modifie le client plus tard ; ce poste crée un client à lui.
    principal.executer("client", "UPDATE clients SET ville = 'Rabat', modifie_le = '2026-03-09 10:00:00'");
    ajouter_client("Seulement ici", {{"uid", "00000000-0000-4000-8000-000000000004"}, {"modifie_le", "2026-03-05 10:00:00"}});
    depot::definir_base_connue("autre-base");

    sync_moteur::fusionner_avec_principal(session);
    EXPECT_EQ(sauvegardes("tavu_avant_fusion_").size(), 1);
    EXPECT_EQ(depot::client_par_uid("00000000-0000-4000-8000-000000000003")->valeur("ville"), "Rabat");
    EXPECT_EQ(principal.requete("client", "SELECT uid FROM clients WHERE uid = '00000000-0000-4000-8000-000000000004'").size(), 1);
    // Two clients on each side after the merge: the common one, not duplicated because its uid is
    // the same, and the one created here.
    EXPECT_EQ(principal.requete("client", "SELECT uid FROM clients").size(), 2);
    EXPECT_EQ(compter(conn(), "clients"), 2);
}

TEST_F(Reprise, PrincipalVideSelonLesTablesLisibles)
{
    tests::BouchonPrincipal bouchon;
    // A single bare record is enough, since the cases differ by which table holds one and not by
    // what is in it.
    const QJsonArray un{QJsonObject{{"uid", "x"}}};
    const struct {
        const char* cas;
        QString table;  // celle qui tient un enregistrement
        QJsonObject utilisateur;
        bool vide;
    } cas[] = {
        {"un client", "clients", {}, false},
        {"une opération", "operations", {}, false},
        {"seulement des dépôts", "depots", {}, true},
        {"seulement des fournisseurs", "fournisseurs", {}, true},
        {"clients illisibles", "clients",
         {{"nom_utilisateur", "stock"}, {"role", "employe"}, {"acces_modules", QJsonArray{"tavustock"}}}, true},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.cas);
        // All six answers are set again for each case, so the record served for the previous case
        // does not linger in another table.
        for (const QString table : {"clients", "operations", "articles", "mouvements", "depots", "fournisseurs"})
            bouchon.repondre("GET", "/donnees/" + table, 200, {{"items", table == c.table ? un : QJsonArray{}}});
        // Depots or suppliers alone still count as empty. The last case is also empty although a
        // client is served, because an account limited to tavustock does not read clients.
        EXPECT_EQ(sync_moteur::principal_vide(bouchon.session(c.utilisateur)), c.vide);
    }
}

TEST_F(Reprise, EnvoiSeulementVersUnPrincipalVide)
{
    tests::PrincipalDeTest principal;
    principal.demarrer();
    ajouter_client("Atlas", {{"uid", "00000000-0000-4000-8000-000000000001"}, {"modifie_le", "2026-03-01 10:00:00"}});
    depot::definir_base_connue("autre-base");
    const ResumeSynchronisation resume = sync_moteur::envoyer_au_principal(principal.connecter());
    EXPECT_EQ(resume.clients_envoyes, 1);
    EXPECT_EQ(principal.requete("client", "SELECT uid FROM clients").size(), 1);
    EXPECT_EQ(depot::base_connue(), principal.identite_base());

    // Le principal tient maintenant un client : refus, rien d'envoyé, identité gardée.
    ajouter_client("Autre", {{"uid", "00000000-0000-4000-8000-000000000002"}, {"modifie_le", "2026-03-02 10:00:00"}});
    // Set again because the successful send above stored the principal's identity. The last check
    // can then show that a refusal leaves this value alone.
    depot::definir_base_connue("autre-base");
    try {
        sync_moteur::envoyer_au_principal(principal.connecter());
        // Reached when the call returns without throwing. The try block is used instead of
        // EXPECT_THROW because the message is compared as well.
        ADD_FAILURE();
    } catch (const commun::ErreurValeur& e) {
        EXPECT_EQ(e.message(), VIDE_REFUS);
    }
    // Still Atlas alone: the refusal comes before "Autre" is sent.
    EXPECT_EQ(principal.requete("client", "SELECT uid FROM clients").size(), 1);
    EXPECT_EQ(depot::base_connue(), "autre-base");
}

}  // namespace
