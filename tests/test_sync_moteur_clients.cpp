// Échanges de la base client : clients, opérations, prix de base et prix
// spéciaux, entre deux secondaires par un vrai principal ou contre un faux.
#include "sync_moteur.h"

#include "app/base_donnees.h"
#include "app/config.h"
#include "app/depot_clients.h"
#include "app/depot_journal.h"
#include "app/depot_operations.h"
#include "app/depot_parametres.h"
#include "app/ecritures_test.h"
#include "commun/sqlite.h"
#include "serveur_reseau.h"
#include "support/principal_test.h"
#include "sync_suppressions.h"
#include "tavustock/base_donnees.h"
#include "support/ecriture_test.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

namespace depot = app::depot;
namespace sr = serveur_reseau;
using commun::Enregistrement;
using sync_moteur::ResumeSynchronisation;

// The dates are one day apart, in a text format whose alphabetical order is also its time order,
// so D1 < D2 < D3 holds for plain string comparison in C++ and in SQL. Changing the format would
// break the comparisons in these tests.
const QString D1 = QStringLiteral("2026-03-01 10:00:00");
const QString D2 = QStringLiteral("2026-03-02 10:00:00");
const QString D3 = QStringLiteral("2026-03-03 10:00:00");

// Gives the tests a local client base and a stock base, inherited from the support classes, plus a
// fake principal with canned answers. Tests that need real storage on the other side create a
// PrincipalDeTest instead and leave the fake one unused. The helpers build records with the fields
// the engine exchanges, so a test states just the values it cares about.
class Echanges : public tests::AvecBaseStock<tests::BaseEcritures> {
protected:
    // Ce que le faux principal liste pour une table.
    void lister(const QString& table, const QJsonArray& items)
    {
        // The body has no "depuis" field, so the engine takes it as a complete list and not as the
        // changes since a rank. Tests about ranks register their own answers for that reason.
        bouchon.repondre("GET", "/donnees/" + table, 200, {{"items", items}});
    }
    // Corps des enregistrements reçus par le faux principal pour une table.
    QList<QJsonObject> envoyes(const QString& table) const
    {
        QList<QJsonObject> corps;
        // Requests are read in the order they arrived, so the result shows sending order too, and
        // several tests index it with [0]. Everything since the last vider_journal() counts, which
        // is why tests with several passes empty the log between them.
        for (const auto& r : bouchon.requetes())
            if (r.methode == "POST" && r.chemin == "/donnees/" + table)
                corps.append(r.corps);
        return corps;
    }
    static QJsonObject client_distant(const QString& uid, const QString& nom, const QString& modifie_le)
    {
        QJsonObject c{{"uid", uid}, {"nom", nom}};
        // Fields not given by the caller get a neutral value of the right JSON type: true for
        // "actif", 0 for names starting with "solde" or "instance", an empty string for the rest.
        // The loop follows CHAMPS_CLIENT, so a field added there is picked up here, but a new
        // numeric field needs its own case.
        for (const QString& champ : sync_moteur::CHAMPS_CLIENT)
            if (!c.contains(champ))
                c.insert(champ, champ == "actif" ? QJsonValue(true) : champ.startsWith("solde") || champ.startsWith("instance") ? QJsonValue(0) : QJsonValue(""));
        // An empty argument stands for a record the principal holds without a date. A given date
        // is inserted last and replaces whatever the loop may have put under that key.
        if (!modifie_le.isEmpty())
            c.insert("modifie_le", modifie_le);
        return c;
    }
    // Opération telle que le principal la sert : tous ses champs.
    static QJsonObject operation_distante(const QString& uid, const QString& client_uid, const QString& modifie_le)
    {
        // These fields become JSON null when not set, because an empty string would not be a
        // number. "montant_livraison" is in the list but already has 250 below, so the loop leaves
        // it alone.
        static const QStringList NOMBRES = {"metrage", "prix_unitaire", "remise", "montant_livraison", "montant_paye"};
        QJsonObject o{{"uid", uid},
                      {"client_uid", client_uid},
                      {"modifie_le", modifie_le},
                      {"date_operation", "2026-03-05"},
                      {"type_operation", "Livraison"},
                      {"montant_livraison", 250.0},
                      {"regle_autrement", 0}};
        for (const QString& champ : sync_moteur::CHAMPS_OPERATION)
            if (!o.contains(champ))
                o.insert(champ, NOMBRES.contains(champ) ? QJsonValue(QJsonValue::Null) : QJsonValue(""));
        return o;
    }
    // Dereferences the lookup directly, so the uid must exist in the local base. Where absence is
    // the expected result, the tests check client_par_uid() itself.
    static QString nom_client(const QString& uid) { return depot::client_par_uid(uid)->valeur("nom").toString(); }
    static QJsonObject fiche_employe(const QString& role, const QStringList& modules)
    {
        // Passed to bouchon.session() to open a session under a restricted account. The role and
        // the module list are what the engine can use to decide whether to send at all, before the
        // principal has to refuse anything.
        return {{"nom_utilisateur", "employe"}, {"role", role}, {"acces_modules", QJsonArray::fromStringList(modules)}};
    }

    // A member, so a new one is built for each test and no answer or logged request leaks from one
    // test into the next.
    tests::BouchonPrincipal bouchon;
};

// --- Deux secondaires par un vrai principal ---

TEST_F(Echanges, ClientEtOperationDUnSecondaireALAutre)
{
    tests::PrincipalDeTest principal;
    principal.demarrer();
    const qint64 client = depot::creer_client({{"nom", "Atlas"},
                                               {"code_client", ""},
                                               {"ville", "Fès"},
                                               {"telephone", ""},
                                               {"adresse", ""},
                                               {"notes", ""},
                                               {"commercial", ""},
                                               {"solde_initial", 100.0},
                                               {"instance_initiale", 0.0}});
    const qint64 operation = depot::creer_operation(client, {{"date_operation", "2026-03-05"},
                                                             {"type_operation", "Livraison"},
                                                             {"article", "Toile"},
                                                             {"metrage", 10.0},
                                                             {"montant_livraison", 400.0}});
    // Both records are read before the pass. Comparing them later with the principal and with B
    // shows that uid and modifie_le travel unchanged, where a new date at any stop would make the
    // row look newer and start it moving again.
    const Enregistrement chez_a = *depot::obtenir_client(client);
    const Enregistrement operation_a = ligne(operation);

    const auto session = principal.connecter();
    const ResumeSynchronisation resume = sync_moteur::synchroniser(session);
    EXPECT_EQ(resume.clients_envoyes, 1);
    EXPECT_EQ(resume.operations_envoyees, 1);
    const auto au_principal = principal.requete("client", "SELECT uid, modifie_le FROM clients");
    ASSERT_EQ(au_principal.size(), 1);
    EXPECT_EQ(au_principal[0].valeur("uid"), chez_a.valeur("uid"));

    // Le poste B, dans son processus et ses dossiers.
    QTemporaryDir dossier_b;
    // The pass runs to its end in another process, so its results are read from the exit code, the
    // printed summary and the database file. The exit code is asserted first because the later
    // checks mean nothing if that process failed.
    const tests::ResultatPasse passe_b = tests::passe_secondaire(dossier_b.path(), principal.adresse());
    ASSERT_EQ(passe_b.code, 0) << passe_b.erreurs.toStdString();
    EXPECT_TRUE(passe_b.sortie.contains("Clients : 0 envoyé(s), 1 reçu(s)")) << passe_b.sortie.toStdString();
    EXPECT_TRUE(passe_b.sortie.contains("Opérations : 0 envoyée(s), 1 reçue(s)")) << passe_b.sortie.toStdString();
    {
        commun::sqlite::Connexion base_b(dossier_b.path() + "/donnees/ferolan.db",
                                         commun::sqlite::Connexion::Mode::LectureSeule);
        const auto client_b = base_b.premiere_ligne("SELECT * FROM clients")->enregistrement();
        EXPECT_EQ(client_b.valeur("uid"), chez_a.valeur("uid"));
        EXPECT_EQ(client_b.valeur("modifie_le"), chez_a.valeur("modifie_le"));
        const auto operation_b = base_b.premiere_ligne("SELECT * FROM operations")->enregistrement();
        EXPECT_EQ(operation_b.valeur("uid"), operation_a.valeur("uid"));
        EXPECT_EQ(operation_b.valeur("modifie_le"), operation_a.valeur("modifie_le"));
        // Soldes recalculés chez B : le solde initial et la livraison.
        EXPECT_DOUBLE_EQ(operation_b.valeur("solde_client").toDouble(), operation_a.valeur("solde_client").toDouble());
        // 100 of initial balance plus 400 delivered gives 500. The fixed number is checked as well
        // as equality with A, since two equal but wrong balances would pass the previous line.
        EXPECT_DOUBLE_EQ(operation_b.valeur("solde_client").toDouble(), 500.0);
    }

    // Mêmes dates partout : rien ne part, rien n'arrive.
    const qint64 receptions = principal.receptions();
    const ResumeSynchronisation encore = sync_moteur::synchroniser(session);
    EXPECT_FALSE(encore.a_change()) << encore.texte_court().toStdString();
    EXPECT_EQ(principal.receptions(), receptions);
}

// --- Version la plus récente ---

TEST_F(Echanges, DatesEgalesAbsentesOuPlusRecentes)
{
    // Three comparisons in one pass. "c-egal" has D2 on both sides with different names, "c-sans"
    // has D2 here and no date at the principal, "c-local" has D3 here against D1. The last two
    // must be sent, and the first is settled by the tie rule.
    ajouter_client("Egal", {{"uid", "c-egal"}, {"modifie_le", D2}});
    ajouter_client("Sans date", {{"uid", "c-sans"}, {"modifie_le", D2}});
    ajouter_client("Local", {{"uid", "c-local"}, {"modifie_le", D3}});
    lister("clients", {client_distant("c-egal", "Egal autre", D2), client_distant("c-sans", "Sans date autre", ""),
                       client_distant("c-local", "Local ancien", D1)});

    ResumeSynchronisation resume;
    // Runs the client step alone, so the other tables need no canned list and the counters in
    // resume concern clients only.
    sync_moteur::_synchroniser_clients(bouchon.session(), resume);
    QStringList partis;
    for (const auto& corps : envoyes("clients"))
        partis.append(corps.value("uid").toString());
    // The clients were inserted as Egal, Sans date, Local, so this order comes from sorting by
    // name and not from insertion.
    EXPECT_EQ(partis, QStringList({"c-local", "c-sans"}));  // par nom
    EXPECT_EQ(resume.clients_envoyes, 2);
    // Même date, contenus différents : le même ordre sur chaque poste départage, ici pour la version du réseau.
    EXPECT_EQ(resume.clients_recus, 1);
    EXPECT_EQ(resume.conflits, 1);
    EXPECT_EQ(nom_client("c-egal"), "Egal autre");
    EXPECT_EQ(nom_client("c-sans"), "Sans date");
    EXPECT_EQ(nom_client("c-local"), "Local");
    // Le client envoyé : ses champs, actif en booléen.
    EXPECT_EQ(envoyes("clients")[0].value("actif"), QJsonValue(true));
    EXPECT_EQ(envoyes("clients")[0].value("modifie_le"), D3);
}

TEST_F(Echanges, ConflitSelonLeRepereDuDernierTirage)
{
    // The local row has D1 and the network row D2 in all four cases, so the network version wins
    // each time. What varies is whether the overwritten row counts as changed since the last pull:
    // with a marker of 09:00 the 10:00 edit is later and is a conflict, while a marker of exactly
    // 10:00 already covers it. With no marker the engine can't tell, so it reports a conflict.
    const struct {
        const char* repere;  // "" : jamais tiré
        QString locale;
        bool conflit;
    } cas[] = {
        {"", D1, true},
        {"2026-03-01 09:00:00", D1, true},
        {"2026-03-01 10:00:00", D1, false},  // modifié avant le repère
        {"2026-03-01 11:00:00", D1, false},
    };
    int numero = 0;
    for (const auto& c : cas) {
        const QString uid = QString("c-%1").arg(++numero);
        const qint64 id = ajouter_client(QString("Client %1").arg(numero), {{"uid", uid}, {"modifie_le", c.locale}});
        // The previous case's pass wrote this marker, so it is removed first. Otherwise the case
        // with an empty marker would run with the one left by its predecessor.
        tests::ecrire(conn(), "DELETE FROM parametres WHERE cle = 'sync_pull_clients'");
        // Tests the first character of the C string: an empty string means the parameter stays
        // absent, not that it is set to an empty value.
        if (*c.repere)
            depot::definir_parametre(sync_moteur::CLE_SYNC_PULL_CLIENTS, c.repere);
        // Makes the journal count below belong to this case alone. Clients of earlier cases do
        // stay in the base, which is harmless here because the checks look at receptions,
        // conflicts and this uid.
        tests::ecrire(conn(), "DELETE FROM journal");
        conn().valider();
        lister("clients", {client_distant(uid, QString("Réseau %1").arg(numero), D2)});

        ResumeSynchronisation resume;
        // Read before the pass so that the stored marker can be checked as equal or later, without
        // knowing the exact second at which the pass ran.
        const QString avant = sync_moteur::_maintenant();
        sync_moteur::_synchroniser_clients(bouchon.session(), resume);
        SCOPED_TRACE(c.repere);
        EXPECT_EQ(resume.clients_recus, 1);
        EXPECT_EQ(resume.conflits, c.conflit ? 1 : 0);
        EXPECT_EQ(nom_client(uid), QString("Réseau %1").arg(numero));
        // The marker moves to the time of the pass, even in the last case where the old one was
        // already later than the local edit.
        EXPECT_GE(depot::parametre(sync_moteur::CLE_SYNC_PULL_CLIENTS), avant);
        const auto lignes = journal("client");
        ASSERT_EQ(lignes.size(), c.conflit ? 1 : 0);
        if (c.conflit) {
            EXPECT_EQ(lignes[0].valeur("action"), "Conflit de synchronisation");
            EXPECT_EQ(lignes[0].valeur("entite_id").toLongLong(), id);
            // The entry carries the name held before the overwrite, "Client 1" and not "Réseau 1",
            // together with the local id. So it must be built from the old row, before the new
            // values are written.
            EXPECT_EQ(lignes[0].valeur("client_nom"), QString("Client %1").arg(numero));
            EXPECT_EQ(lignes[0].valeur("detail"),
                      "Modification locale du " + D1 + " écrasée par la version du réseau du " + D2 +
                          " (la plus récente l'emporte).");
        }
    }
}

TEST_F(Echanges, ClientDuMemeNomReuniAuClientDuReseau)
{
    // The local client is newer (D2 against D1), yet the network's uid and record win. When two
    // uids share a name, ignoring case, the choice is not made by date: the poste adopts the
    // identity already known to the principal.
    const qint64 ici = ajouter_client("Dupont", {{"uid", "u-ici"}, {"ville", "Safi"}, {"modifie_le", D2}});
    ajouter_operation(ici, {{"uid", "o-ici"}, {"modifie_le", D2}});
    lister("clients", {client_distant("u-reseau", "DUPONT", D1)});
    lister("operations", {operation_distante("o-1", "u-reseau", D1)});

    ResumeSynchronisation resume;
    sync_moteur::_synchroniser_clients(bouchon.session(), resume);
    // Operations must come after clients. "o-1" belongs to "u-reseau", which exists here only once
    // the client step has renamed "u-ici", and "o-ici" has to leave under the new uid.
    sync_moteur::_synchroniser_operations(bouchon.session(), resume);
    EXPECT_TRUE(resume.anomalies.isEmpty()) << resume.anomalies.join("\n").toStdString();
    EXPECT_TRUE(envoyes("clients").isEmpty());
    // Le client d'ici a pris l'uid et la fiche du réseau ; ses opérations partent sous ce client.
    const auto client = depot::client_par_uid("u-reseau");
    ASSERT_TRUE(client);
    // The local id is unchanged, so the row was renamed in place. That is what keeps the existing
    // operations attached, since they refer to the client by this id.
    EXPECT_EQ(client->valeur("id").toLongLong(), ici);
    EXPECT_EQ(client->valeur("nom"), "DUPONT");
    EXPECT_FALSE(depot::client_par_uid("u-ici"));
    EXPECT_TRUE(depot::operation_par_uid("o-1"));
    ASSERT_EQ(envoyes("operations").size(), 1);
    EXPECT_EQ(envoyes("operations")[0].value("uid"), "o-ici");
    EXPECT_EQ(envoyes("operations")[0].value("client_uid"), "u-reseau");
    const auto lignes = journal("client");
    ASSERT_EQ(lignes.size(), 1);
    EXPECT_TRUE(lignes[0].valeur("detail").toString().contains("(uid u-ici devenu u-reseau)"));
    // The town held here is replaced by the network's record, so its old value has to survive in
    // the journal text.
    EXPECT_TRUE(lignes[0].valeur("detail").toString().contains("ville = Safi"));
}

TEST_F(Echanges, EcrasementImpossibleNArretePasLaPasse)
{
    // Here "u-2" is already known locally, so the merge by name does not apply: the engine tries
    // to rename Martin to Dupont, a name "u-1" already has. The write fails for that one row,
    // becomes an anomaly, and "u-3" after it is still added.
    ajouter_client("Dupont", {{"uid", "u-1"}, {"modifie_le", D1}});
    ajouter_client("Martin", {{"uid", "u-2"}, {"modifie_le", D1}});
    // Le principal a renommé Martin comme le Dupont d'ici.
    lister("clients", {client_distant("u-2", "Dupont", D2), client_distant("u-3", "Zed", D2)});
    const ResumeSynchronisation resume = sync_moteur::synchroniser(bouchon.session());
    ASSERT_EQ(resume.anomalies.size(), 1);
    EXPECT_TRUE(resume.anomalies[0].startsWith("client « Dupont » "));
    // The count therefore stays at 1 although Martin kept his old record, and only Zed counts as
    // received on the next line.
    EXPECT_EQ(resume.conflits, 1);  // noté avant l'écriture
    EXPECT_EQ(resume.clients_recus, 1);
    EXPECT_EQ(nom_client("u-2"), "Martin");
    EXPECT_EQ(nom_client("u-3"), "Zed");
    // La passe a continué jusqu'aux devis.
    EXPECT_TRUE(bouchon.journal().contains("GET /donnees/pieces"));
}

TEST_F(Echanges, MarquesEtClientsSansUid)
{
    // Four situations that must all lead to no exchange: an identical client, a client with no uid
    // together with its operation, rows deleted here that the principal still lists, and an
    // identical operation. A single counter moving would show that one of them was handled
    // wrongly.
    const qint64 connu = ajouter_client("Atlas", {{"uid", "c-1"}, {"modifie_le", D1}});
    const qint64 sans_uid = ajouter_client("Sans uid", {{"uid", ""}, {"modifie_le", D1}});
    ajouter_operation(sans_uid, {{"uid", "o-orpheline"}, {"modifie_le", D1}});
    // o-2 : la même version ici et au réseau.
    ajouter_operation(connu, {{"uid", "o-2"}, {"modifie_le", D1}, {"date_operation", "2026-03-05"},
                              {"montant_livraison", 250.0}});
    // The marks are dated D1 while the principal lists both rows at D3, and they still stay
    // deleted. For clients and operations a deletion wins whatever the dates, unlike special
    // prices, where a later price comes back.
    depot::noter_suppression("clients", "c-9", D1);
    depot::noter_suppression("operations", "o-9", D1);
    conn().valider();
    lister("clients", {client_distant("c-1", "Atlas", D1), client_distant("c-9", "Revenant", D3)});
    lister("operations", {operation_distante("o-9", "c-1", D3), operation_distante("o-2", "c-1", D1)});

    ResumeSynchronisation resume;
    sync_moteur::_synchroniser_clients(bouchon.session(), resume);
    sync_moteur::_synchroniser_operations(bouchon.session(), resume);
    EXPECT_FALSE(depot::client_par_uid("c-9"));
    EXPECT_FALSE(depot::operation_par_uid("o-9"));
    EXPECT_FALSE(resume.a_change()) << resume.texte_court().toStdString();
    EXPECT_TRUE(envoyes("clients").isEmpty());
    EXPECT_TRUE(envoyes("operations").isEmpty());
}

TEST_F(Echanges, CompteEnLectureSeuleNEnvoieRien)
{
    ajouter_client("Local", {{"uid", "c-local"}, {"modifie_le", D1}});
    lister("clients", {client_distant("c-reseau", "Réseau", D1)});
    lister("operations", {operation_distante("o-reseau", "c-reseau", D1)});
    // Runs the whole pass under an account that may read but not write. Receptions still work, and
    // zero refusals together with an empty list of sends shows that the engine did not even try.
    const ResumeSynchronisation resume =
        sync_moteur::synchroniser(bouchon.session(fiche_employe("lecture_seule", {"tavuclient"})));
    EXPECT_TRUE(envoyes("clients").isEmpty());
    EXPECT_EQ(resume.refus, 0);
    EXPECT_EQ(resume.clients_recus, 1);
    EXPECT_EQ(resume.operations_recues, 1);
}

TEST_F(Echanges, ListeRefuseeRienNeBouge)
{
    ajouter_client("Local", {{"uid", "c-local"}, {"modifie_le", D1}});
    bouchon.repondre("GET", "/donnees/clients", 500, {{"erreur", "Erreur interne du poste principal."}});
    // The error must leave synchroniser() as an exception and not be turned into an anomaly.
    // FAIL() covers the case where nothing is thrown; it returns from the test and is not itself
    // caught below.
    try {
        sync_moteur::synchroniser(bouchon.session());
        FAIL() << "aucun refus";
    } catch (const sr::ErreurConnexion& e) {
        EXPECT_EQ(e.code(), 500);
    }
    // The list is read before anything is sent or stored, so a failed read leaves the principal
    // untouched. The marker stays empty too: moving it would make later local edits look as if
    // they had already been compared.
    EXPECT_TRUE(envoyes("clients").isEmpty());
    EXPECT_EQ(depot::parametre(sync_moteur::CLE_SYNC_PULL_CLIENTS), "");
}

// --- Prix ---

TEST_F(Echanges, PrixDeBaseParArticle)
{
    const auto poser = [](const QString& article, double prix, const QString& date) {
        tests::ecrire(conn(), "INSERT INTO tarifs_articles (article, prix_base, modifie_le) VALUES (?, ?, ?)",
                        {article, prix, date});
    };
    // Each row is one case. Toile has equal dates and different prices, and neither side moves:
    // prices have no tie rule like the one for clients, so 10 stays here although the principal
    // says 12.
    poser("Toile", 10, D2);  // même date que le principal, autre prix
    poser("Satin", 5, D3);   // plus récent ici
    poser("velours", 7, D1);
    poser("écru", 3, D1);
    poser("Lin", 8, D1);
    conn().valider();
    lister("tarifs_articles", QJsonArray{
                                  QJsonObject{{"article", "Toile"}, {"prix_base", 12}, {"modifie_le", D2}},
                                  QJsonObject{{"article", "Satin"}, {"prix_base", 4}, {"modifie_le", D1}},
                                  QJsonObject{{"article", "VELOURS"}, {"prix_base", 9}, {"modifie_le", D2}},
                                  QJsonObject{{"article", "Écru"}, {"prix_base", 6}, {"modifie_le", D2}},
                                  QJsonObject{{"article", " Coton "}, {"prix_base", 15}},
                                  QJsonObject{{"article", "Lin"}, {"prix_base", 1}},
                              });
    // _synchroniser_tarifs() handles both price tables in one call, so the special prices get an
    // explicit empty list to keep them out of the counts.
    lister("tarifs_clients", {});

    ResumeSynchronisation resume;
    const QString avant = sync_moteur::_maintenant();
    sync_moteur::_synchroniser_tarifs(bouchon.session(), resume);
    // « Lin » part : le principal l'a sans date. « écru » reste : replié, il
    // vaut « Écru », plus récent au principal.
    QStringList partis;
    for (const auto& corps : envoyes("tarifs_articles"))
        partis.append(corps.value("article").toString());
    // This is the order in which the rows were inserted, not the alphabetical order used for
    // clients.
    EXPECT_EQ(partis, QStringList({"Satin", "Lin"}));
    EXPECT_EQ(resume.tarifs_envoyes, 2);
    // VELOURS remplace « velours » ; NOCASE ne rapproche pas « Écru » de
    // « écru » : une seconde ligne ; « Coton » arrive daté de maintenant.
    EXPECT_EQ(resume.tarifs_recus, 3);

    // Rows are turned into "article=price@date" so that one comparison checks content, spelling
    // and row count. A date at or after avant is printed as "@maintenant" because its exact second
    // can't be predicted, which requires the fixed D dates to lie before avant.
    QStringList lignes;
    for (const auto& l : conn().enregistrements("SELECT article, prix_base, modifie_le FROM tarifs_articles "
                                                "ORDER BY article COLLATE BINARY"))
        lignes.append(l.valeur("article").toString() + "=" + commun::texte_valeur(l.valeur("prix_base")) +
                      (l.valeur("modifie_le").toString() >= avant ? "@maintenant" : "@" + l.valeur("modifie_le").toString()));
    // Binary order puts plain capitals first, then "velours", then the accented names, whose UTF-8
    // bytes are higher. "velours" keeps its local spelling while taking the price 9 and the date
    // D2 sent under "VELOURS", and " Coton " has lost its spaces.
    EXPECT_EQ(lignes, QStringList({"Coton=15.0@maintenant", "Lin=8.0@" + D1, "Satin=5.0@" + D3, "Toile=10.0@" + D2,
                                   "velours=9.0@" + D2, "Écru=6.0@" + D2, "écru=3.0@" + D1}));
    EXPECT_FALSE(conn().en_transaction());
}

TEST_F(Echanges, PrixSpeciauxParClientEtArticle)
{
    const qint64 atlas = ajouter_client("Atlas", {{"uid", "c-1"}});
    tests::ecrire(conn(), "INSERT INTO tarifs_clients (client_id, article, prix_special, modifie_le) VALUES (?, ?, ?, ?)",
                    {atlas, "Toile", 9.0, D1});
    // The mark's key is the client's uid, a bar and the article in lower case, so it matches
    // "Satin" as listed by the principal. Both marks have D2: Satin at D2 is not later and stays
    // deleted, Lin at D3 is later and comes back.
    depot::noter_suppression("tarifs_clients", "c-1|satin", D2);
    depot::noter_suppression("tarifs_clients", "c-1|lin", D2);
    conn().valider();
    lister("tarifs_articles", {});
    lister("tarifs_clients", QJsonArray{
                                 QJsonObject{{"client_uid", "c-inconnu"}, {"article", "Toile"}, {"prix_special", 1}, {"modifie_le", D3}},
                                 QJsonObject{{"client_uid", "c-1"}, {"article", "Satin"}, {"prix_special", 2}, {"modifie_le", D2}},
                                 QJsonObject{{"client_uid", "c-1"}, {"article", "Lin"}, {"prix_special", 3}, {"modifie_le", D3}},
                             });

    ResumeSynchronisation resume;
    sync_moteur::_synchroniser_tarifs(bouchon.session(), resume);
    // Le principal n'a pas ce prix : il part, client nommé par son uid.
    ASSERT_EQ(envoyes("tarifs_clients").size(), 1);
    const QJsonObject parti = envoyes("tarifs_clients")[0];
    // QJsonObject returns its keys in alphabetical order, so this compares the exact set of
    // fields. It also shows that the local client_id is left out, since it means nothing in
    // another base.
    EXPECT_EQ(parti.keys(), QStringList({"article", "client_uid", "modifie_le", "prix_special"}));
    EXPECT_EQ(parti.value("client_uid"), "c-1");
    EXPECT_EQ(parti.value("article"), "Toile");
    EXPECT_DOUBLE_EQ(parti.value("prix_special").toDouble(), 9.0);
    EXPECT_EQ(parti.value("modifie_le"), D1);
    EXPECT_EQ(resume.tarifs_envoyes, 1);
    // Client inconnu : rien ; Satin pas plus récent que sa marque : rien ; Lin plus récent : ajouté.
    EXPECT_EQ(resume.tarifs_recus, 1);
    QStringList lignes;
    for (const auto& l : conn().enregistrements("SELECT article FROM tarifs_clients ORDER BY article"))
        lignes.append(l.valeur("article").toString());
    // Lin was received and Toile was already here. Satin's absence shows that a price as old as
    // its mark stays deleted, and nothing was stored for the unknown client.
    EXPECT_EQ(lignes, QStringList({"Lin", "Toile"}));
}

TEST_F(Echanges, EchecDesPrixSpeciauxGardeLesPrixDeBase)
{
    // The first special price, Satin, is valid and the second has a null price. The order matters:
    // Satin has to be written before the failure for the last check to prove that it was rolled
    // back.
    ajouter_client("Atlas", {{"uid", "c-1"}});
    lister("tarifs_articles", QJsonArray{QJsonObject{{"article", "Lin"}, {"prix_base", 8}, {"modifie_le", D1}}});
    // Un prix spécial sans prix : la base le refuse et la passe s'arrête.
    lister("tarifs_clients",
           QJsonArray{QJsonObject{{"client_uid", "c-1"}, {"article", "Satin"}, {"prix_special", 4}, {"modifie_le", D1}},
                      QJsonObject{{"client_uid", "c-1"}, {"article", "Toile"}, {"prix_special", QJsonValue::Null},
                                  {"modifie_le", D1}}});
    ResumeSynchronisation resume;
    // The database error passes through to the caller, so the engine must close its own
    // transaction on the way out. The next line checks that none is left open, since a later write
    // would otherwise join it.
    EXPECT_THROW(sync_moteur::_synchroniser_tarifs(bouchon.session(), resume), commun::sqlite::ErreurSqlite);
    EXPECT_FALSE(conn().en_transaction());
    // Lin was committed before the special prices were started, while Satin was undone with Toile.
    // The two tables therefore use separate transactions, and a failure in the second does not
    // cost the first.
    EXPECT_EQ(compter("SELECT COUNT(*) FROM tarifs_articles WHERE article = 'Lin'"), 1);
    EXPECT_EQ(compter("SELECT COUNT(*) FROM tarifs_clients"), 0);
}

TEST_F(Echanges, PrincipalVideRecoitTousLesPrix)
{
    const qint64 atlas = ajouter_client("Atlas", {{"uid", "c-1"}});
    // Two unusual rows on purpose: a name with spaces around it, which is trimmed before sending,
    // and an article with no base price, which must travel as JSON null and not as 0 or be
    // skipped. With the special price below, that makes 3 sends.
    tests::ecrire(conn(), "INSERT INTO tarifs_articles (article, prix_base, modifie_le) VALUES (' Toile ', 10, ?), ('Lin', NULL, ?)",
                    {D1, D1});
    tests::ecrire(conn(), "INSERT INTO tarifs_clients (client_id, article, prix_special, modifie_le) VALUES (?, 'Toile', 9, ?)",
                    {atlas, D1});
    conn().valider();
    const ResumeSynchronisation resume = sync_moteur::synchroniser(bouchon.session());
    EXPECT_EQ(resume.tarifs_envoyes, 3);
    EXPECT_EQ(envoyes("tarifs_articles")[0].value("article"), "Toile");
    EXPECT_EQ(envoyes("tarifs_articles")[1].value("prix_base"), QJsonValue(QJsonValue::Null));

    // Sans droit d'écrire les prix : rien ne part, aucun refus.
    bouchon.vider_journal();
    const ResumeSynchronisation lecteur =
        sync_moteur::synchroniser(bouchon.session(fiche_employe("lecture_seule", {"tavuclient"})));
    EXPECT_EQ(lecteur.tarifs_envoyes, 0);
    EXPECT_EQ(lecteur.refus, 0);
    EXPECT_TRUE(envoyes("tarifs_articles").isEmpty());
}

}  // namespace

// --- Valeurs reçues contrôlées par le principal ---

namespace {

// Les clients d'une base, triés par uid : uid, nom, modifie_le.
QStringList clients_de(const QList<Enregistrement>& lignes)
{
    QStringList textes;
    for (const auto& l : lignes)
        textes.append(l.valeur("uid").toString() + " | " + l.valeur("nom").toString() + " | "
                      + l.valeur("modifie_le").toString());
    // Each text starts with the uid, so sorting the strings gives the uid order and the queries
    // need no ORDER BY. Results from the principal and from a local file can then be compared
    // directly.
    textes.sort();
    return textes;
}

}  // namespace

// The values are written straight into the local base, so they reach the principal's checks
// unfiltered. A refused client takes nothing else down with it, and a valid client is accepted
// even if its operation is not: "c-montant" and "c-date" are stored while "o-cent" and "o-date"
// are refused.
TEST_F(Echanges, ValeursInvalidesRefuseesLeResteDeLaPassePasse)
{
    tests::PrincipalDeTest principal;
    principal.demarrer();
    // A null anomalie marks the one case where both client and operation must be accepted. In the
    // others the text names the faulty field, so a refusal for a different reason would not
    // satisfy the test.
    const struct {
        QString nom, uid, modifie_le;
        Enregistrement operation;  // vide : pas d'opération
        const char* anomalie;
    } cas[] = {
        {"Atlas", "c-bon", "2026-03-01 10:00:00",
         {{"uid", "o-bon"}, {"date_operation", "2026-03-05"}, {"montant_livraison", 400.0}}, nullptr},
        {"Futur", "c-futur", "9999-12-31 23:59:59", {}, "champ « modifie_le » : 9999-12-31 23:59:59 est dans le futur"},
        {"Illisible", "c-zzz", "zzz", {}, "champ « modifie_le » : date et heure illisibles"},
        {"", "c-vide", "2026-03-01 10:00:00", {}, "champ « nom » : obligatoire, reçu vide"},
        {"Montant", "c-montant", "2026-03-01 10:00:00",
         {{"uid", "o-cent"}, {"date_operation", "2026-03-05"}, {"montant_livraison", "cent"}},
         "champ « montant_livraison » : nombre attendu, « cent » reçu"},
        {"Date", "c-date", "2026-03-01 10:00:00",
         {{"uid", "o-date"}, {"date_operation", "2026-02-31"}, {"montant_livraison", 10.0}},
         "champ « date_operation » : date invalide « 2026-02-31 »"},
    };
    for (const auto& c : cas) {
        const qint64 id = ajouter_client(c.nom, {{"uid", c.uid}, {"modifie_le", c.modifie_le}});
        if (!c.operation.vide()) {
            // The case table is const, so a copy receives the date. That date is valid for each
            // operation, which leaves the amount or date_operation as the sole reason for refusal.
            Enregistrement champs = c.operation;
            champs.definir("modifie_le", "2026-03-01 10:00:00");
            ajouter_operation(id, champs);
        }
    }

    const ResumeSynchronisation resume = sync_moteur::synchroniser(principal.connecter());
    EXPECT_EQ(resume.clients_envoyes, 3);  // Atlas, Montant et Date
    EXPECT_EQ(resume.operations_envoyees, 1);
    for (const auto& c : cas) {
        if (!c.anomalie)
            continue;
        // Searches the whole list because the order of anomalies is not part of the rule. The
        // expected text contains accents and quotation marks, hence the explicit conversion from
        // UTF-8.
        const bool notee = std::any_of(resume.anomalies.cbegin(), resume.anomalies.cend(),
                                       [&](const QString& a) { return a.contains(QString::fromUtf8(c.anomalie)); });
        EXPECT_TRUE(notee) << c.anomalie << "\n" << resume.anomalies.join("\n").toStdString();
    }

    // Rien de refusé n'est au principal ; le poste B reçoit exactement ce qu'il tient.
    QTemporaryDir dossier_b;
    const tests::ResultatPasse passe_b = tests::passe_secondaire(dossier_b.path(), principal.adresse());
    ASSERT_EQ(passe_b.code, 0) << passe_b.erreurs.toStdString();
    const QString sql = "SELECT uid, nom, modifie_le FROM clients";
    const QStringList au_principal = clients_de(principal.requete("client", sql));
    // "c-futur", "c-zzz" and "c-vide" are missing, and the rest keep their dates. The same list is
    // then expected in B's file, so a refused value cannot reach another poste through the
    // principal.
    EXPECT_EQ(au_principal, (QStringList{"c-bon | Atlas | 2026-03-01 10:00:00", "c-date | Date | 2026-03-01 10:00:00",
                                         "c-montant | Montant | 2026-03-01 10:00:00"}));
    commun::sqlite::Connexion base_b(dossier_b.path() + "/donnees/ferolan.db",
                                     commun::sqlite::Connexion::Mode::LectureSeule);
    EXPECT_EQ(clients_de(base_b.enregistrements(sql)), au_principal);
    const QString sql_operations = "SELECT uid FROM operations ORDER BY uid";
    EXPECT_EQ(principal.requete("client", sql_operations).size(), 1);
    EXPECT_EQ(base_b.enregistrements(sql_operations).size(), 1);
}

// --- Modifications de même date ---

TEST_F(Echanges, MemeOperationModifieeDansLaMemeSecondeConvergePartout)
{
    tests::PrincipalDeTest principal;
    principal.demarrer();
    const qint64 client = ajouter_client("Atlas", {{"uid", "c-1"}, {"modifie_le", D1}});
    ajouter_operation(client, {{"uid", "o-1"}, {"date_operation", "2026-03-05"}, {"montant_livraison", 4000.0},
                               {"modifie_le", D1}});
    const auto session = principal.connecter();
    // Puts the same version of "o-1" on A, on the principal and then on B. Without this common
    // start the two edits below would be unrelated creations and not rival versions of one row.
    sync_moteur::synchroniser(session);
    QTemporaryDir dossier_b;
    ASSERT_EQ(tests::passe_secondaire(dossier_b.path(), principal.adresse()).code, 0);

    // Chacun de son côté, à la même seconde.
    tests::ecrire(conn(), "UPDATE operations SET montant_livraison = 4001, modifie_le = ? WHERE uid = 'o-1'", {D2});
    {
        // Opened for writing in its own block, so the connection is closed again before B's
        // process works on the same file.
        commun::sqlite::Connexion base_b(dossier_b.path() + "/donnees/ferolan.db");
        tests::ecrire(base_b, "UPDATE operations SET montant_livraison = 4002, modifie_le = ? WHERE uid = 'o-1'", {D2});
    }
    // Two rounds are needed for the result to travel both ways. A sends 4001, then B meets it with
    // 4002 and the same date. If 4002 wins it reaches the principal on B's pass, and A can learn
    // of it only in the second round.
    for (int tour = 0; tour < 2; ++tour) {
        sync_moteur::synchroniser(session);
        const tests::ResultatPasse b = tests::passe_secondaire(dossier_b.path(), principal.adresse());
        ASSERT_EQ(b.code, 0) << b.erreurs.toStdString();
    }

    const QString sql = "SELECT montant_livraison, modifie_le FROM operations WHERE uid = 'o-1'";
    const QString sql_conflits = "SELECT detail FROM journal WHERE action = 'Conflit de synchronisation'";
    commun::sqlite::Connexion base_b(dossier_b.path() + "/donnees/ferolan.db",
                                     commun::sqlite::Connexion::Mode::LectureSeule);
    const double chez_a = conn().premiere_ligne(sql)->enregistrement().valeur("montant_livraison").toDouble();
    const double chez_p = principal.requete("client", sql).value(0).valeur("montant_livraison").toDouble();
    const double chez_b = base_b.premiere_ligne(sql)->enregistrement().valeur("montant_livraison").toDouble();
    EXPECT_EQ(chez_p, chez_a);
    EXPECT_EQ(chez_b, chez_a);
    // Which amount wins is left open on purpose. The rule under test is that the three bases
    // settle on the same one, and that it is one of the two values actually entered.
    EXPECT_TRUE(chez_a == 4001 || chez_a == 4002) << chez_a;
    // Le poste dont la version a perdu le note.
    const qsizetype conflits_a = conn().enregistrements(sql_conflits).size();
    const qsizetype conflits_b = base_b.enregistrements(sql_conflits).size();
    // If 4002 won, A's 4001 was lost and A must have the single note, with none at B. Otherwise
    // the roles are swapped. A note on both sides would report a loss that one of them did not
    // suffer.
    EXPECT_EQ(chez_a == 4002 ? conflits_a : conflits_b, 1);
    EXPECT_EQ(chez_a == 4002 ? conflits_b : conflits_a, 0);
}

// --- Modifications locales écrasées ---

namespace {

const QString SQL_CLIENT = "SELECT uid, nom, ville, telephone, modifie_le FROM clients ORDER BY uid";
const QString SQL_CONFLITS = "SELECT entite, detail FROM journal WHERE action = 'Conflit de synchronisation'";

// Les lignes en texte, colonnes dans l'ordre de la requête (les réponses du principal les trient).
QStringList lignes_de(const QList<Enregistrement>& lignes)
{
    // One fixed order serves several queries: columns absent from a result are skipped, and
    // columns not named here are left out of the text. A query that selects a new column needs it
    // added to this list, or differences in it would go unseen.
    static const QStringList ORDRE = {"uid", "nom", "ville", "telephone", "modifie_le", "entite", "detail"};
    QStringList textes;
    for (const auto& l : lignes) {
        QStringList valeurs;
        for (const QString& colonne : ORDRE)
            if (l.contient(colonne))
                valeurs.append(commun::texte_valeur(l.valeur(colonne)));
        textes.append(valeurs.join(" | "));
    }
    return textes;
}

}  // namespace

TEST_F(Echanges, ModificationEcraseeNoteeQuelQueSoitLOrdreDesPasses)
{
    // The same two edits are played in both orders with the same expected result. Neither the
    // final state nor the place of the note may depend on who connects first.
    for (const bool a_d_abord : {true, false}) {
        SCOPED_TRACE(a_d_abord ? "A passe d'abord" : "B passe d'abord");
        {
            // The second turn uses a new, empty principal, so the local base must forget the first
            // one: its rows, its journal, its sync markers, the identity of the known base and the
            // table of received versions. With old markers left in place, the engine would compare
            // against a principal that no longer exists.
            commun::sqlite::TransactionEcriture remise_a_zero(conn());
            conn().executer("DELETE FROM operations");
            conn().executer("DELETE FROM clients");
            conn().executer("DELETE FROM journal");
            conn().executer("DELETE FROM parametres WHERE cle LIKE 'sync_%'");
            depot::definir_base_connue("");
            conn().executer("DROP TABLE IF EXISTS sync_versions_recues");
            remise_a_zero.valider();
        }
        tests::PrincipalDeTest principal;
        principal.demarrer();
        ajouter_client("Atlas", {{"uid", "c-1"}, {"ville", "Fès"}, {"telephone", ""}, {"modifie_le", D1}});
        const auto session = principal.connecter();
        sync_moteur::synchroniser(session);
        QTemporaryDir dossier_b;
        ASSERT_EQ(tests::passe_secondaire(dossier_b.path(), principal.adresse()).code, 0);

        // A change la ville, B plus tard le téléphone, chacun hors ligne.
        tests::ecrire(conn(), "UPDATE clients SET ville = 'Meknès', modifie_le = ? WHERE uid = 'c-1'", {D2});
        {
            // B is changed through its file because the depot functions work on the base of this
            // process, which is A's.
            commun::sqlite::Connexion base_b(dossier_b.path() + "/donnees/ferolan.db");
            tests::ecrire(base_b, "UPDATE clients SET telephone = '0600', modifie_le = ? WHERE uid = 'c-1'", {D3});
        }
        const auto passe_b = [&] {
            const tests::ResultatPasse b = tests::passe_secondaire(dossier_b.path(), principal.adresse());
            EXPECT_EQ(b.code, 0) << b.erreurs.toStdString();
        };
        // A, B, A or B, A, B. In the first order the principal holds Meknès until B replaces it,
        // and A learns of the loss on its second pass. In the second order A meets D3 right away,
        // and the last pass of B must change nothing.
        if (a_d_abord) {
            sync_moteur::synchroniser(session);
            passe_b();
            sync_moteur::synchroniser(session);
        } else {
            passe_b();
            sync_moteur::synchroniser(session);
            passe_b();
        }

        commun::sqlite::Connexion base_b(dossier_b.path() + "/donnees/ferolan.db",
                                         commun::sqlite::Connexion::Mode::LectureSeule);
        // B's record wins as a whole, so the town goes back to Fès although B did not touch it.
        // Fields are not merged one by one, which is why Meknès has to be noted as lost.
        const QStringList attendu{"c-1 | Atlas | Fès | 0600 | " + D3};
        EXPECT_EQ(lignes_de(conn().enregistrements(SQL_CLIENT)), attendu);
        EXPECT_EQ(lignes_de(principal.requete("client", SQL_CLIENT)), attendu);
        EXPECT_EQ(lignes_de(base_b.enregistrements(SQL_CLIENT)), attendu);
        EXPECT_EQ(lignes_de(conn().enregistrements(SQL_CONFLITS)),
                  QStringList{"client | Modification locale du " + D2 + " écrasée par la version du réseau du " + D3
                              + " (la plus récente l'emporte)."});
        // The loss is noted once, at the poste where the lost edit was made. The principal and B
        // only passed on or wrote the winning version, so a note there would be a duplicate.
        EXPECT_TRUE(base_b.enregistrements(SQL_CONFLITS).isEmpty());
        EXPECT_TRUE(principal.requete("client", SQL_CONFLITS).isEmpty());
    }
}

TEST_F(Echanges, ModificationDuPrincipalEcraseeNoteeChezLui)
{
    tests::PrincipalDeTest principal;
    principal.demarrer();
    ajouter_client("Atlas", {{"uid", "c-1"}, {"ville", "Fès"}, {"telephone", ""}, {"modifie_le", D1}});
    const auto session = principal.connecter();
    sync_moteur::synchroniser(session);

    // Le principal change la ville ; A, sans l'avoir reçue, change plus tard le téléphone.
    principal.executer("client", "UPDATE clients SET ville = 'Rabat', modifie_le = '" + D2 + "' WHERE uid = 'c-1'");
    // A still has the D1 version when it makes this edit, so its record carries Fès. Being the
    // later one (D3), it replaces Rabat at the principal.
    tests::ecrire(conn(), "UPDATE clients SET telephone = '0600', modifie_le = ? WHERE uid = 'c-1'", {D3});
    sync_moteur::synchroniser(session);
    QTemporaryDir dossier_b;
    ASSERT_EQ(tests::passe_secondaire(dossier_b.path(), principal.adresse()).code, 0);

    commun::sqlite::Connexion base_b(dossier_b.path() + "/donnees/ferolan.db",
                                     commun::sqlite::Connexion::Mode::LectureSeule);
    const QStringList attendu{"c-1 | Atlas | Fès | 0600 | " + D3};
    EXPECT_EQ(lignes_de(conn().enregistrements(SQL_CLIENT)), attendu);
    EXPECT_EQ(lignes_de(principal.requete("client", SQL_CLIENT)), attendu);
    EXPECT_EQ(lignes_de(base_b.enregistrements(SQL_CLIENT)), attendu);
    // The lost edit was made at the principal itself, so no poste could report it and the note is
    // in its own journal. The next check shows that A, whose version won, notes nothing.
    EXPECT_EQ(lignes_de(principal.requete("client", SQL_CONFLITS)),
              QStringList{"client | Modification locale du " + D2 + " écrasée par la version du réseau du " + D3
                          + " (la plus récente l'emporte)."});
    EXPECT_TRUE(conn().enregistrements(SQL_CONFLITS).isEmpty());
}

// --- Suppression contre modification plus récente ---

TEST_F(Echanges, OperationAjouteeAUnClientSupprimeAilleursGardeeAuJournal)
{
    tests::PrincipalDeTest principal;
    principal.demarrer();
    // The client and "o-1" are first shared with B, so B later works on rows that A has deleted.
    // Had B never received them, there would be no deletion to set against its edits.
    const qint64 client = ajouter_client("Bouchra", {{"uid", "c-b"}, {"modifie_le", D1}});
    ajouter_operation(client, {{"uid", "o-1"}, {"date_operation", "2026-03-01"}, {"modifie_le", D1}});
    const auto session = principal.connecter();
    sync_moteur::synchroniser(session);
    QTemporaryDir dossier_b;
    ASSERT_EQ(tests::passe_secondaire(dossier_b.path(), principal.adresse()).code, 0);

    // A supprime le client ; B, hors ligne et plus tard, lui ajoute une opération et le modifie.
    depot::supprimer_client(client, true);
    sync_moteur::synchroniser(session);
    const QString plus_tard = "2026-03-21 10:00:00";
    {
        commun::sqlite::Connexion base_b(dossier_b.path() + "/donnees/ferolan.db");
        // Local ids are separate in each base, so B's id is looked up by uid and not assumed to
        // equal the one A used.
        const qint64 id_b = base_b.premiere_ligne("SELECT id FROM clients WHERE uid = 'c-b'")
                                ->enregistrement()
                                .valeur("id")
                                .toLongLong();
        tests::ecrire(base_b, "UPDATE clients SET ville = 'Oujda', modifie_le = ? WHERE id = ?", {plus_tard, id_b});
        tests::ecrire(base_b, "INSERT INTO operations (client_id, uid, type_operation, date_operation, montant_livraison, "
                        "article, cree_le, modifie_le) VALUES (?, 'o-555', 'Livraison', '2026-03-21', 555, 'Toile', ?, ?)",
                        {id_b, plus_tard, plus_tard});
        base_b.valider();
    }
    const tests::ResultatPasse passe_b = tests::passe_secondaire(dossier_b.path(), principal.adresse());
    ASSERT_EQ(passe_b.code, 0) << passe_b.erreurs.toStdString();
    EXPECT_TRUE(passe_b.sortie.contains("opération du 21/03/2026 (Livraison, 555,00 DH, client « Bouchra »)"))
        << passe_b.sortie.toStdString();
    // A runs once more to show that B's later edits did not bring the client or the operation back
    // through the principal.
    sync_moteur::synchroniser(session);

    // La suppression l'emporte partout ; ce qu'elle a emporté est au journal de B, contenu compris.
    commun::sqlite::Connexion base_b(dossier_b.path() + "/donnees/ferolan.db",
                                     commun::sqlite::Connexion::Mode::LectureSeule);
    // Two subqueries put both counts in a single row, so the same check works for A, the principal
    // and B.
    const QString compte = "SELECT (SELECT COUNT(*) FROM clients) AS clients, (SELECT COUNT(*) FROM operations) AS ops";
    for (const auto& lignes : {conn().enregistrements(compte), principal.requete("client", compte),
                               base_b.enregistrements(compte)}) {
        EXPECT_EQ(lignes.value(0).valeur("clients").toLongLong(), 0);
        EXPECT_EQ(lignes.value(0).valeur("ops").toLongLong(), 0);
    }
    const QStringList journal_b = lignes_de(base_b.enregistrements(SQL_CONFLITS));
    // One entry for the edited client and one for the added "o-555". "o-1" also disappears from B,
    // but B had not changed it, so nothing of B's work is lost there and no third entry appears.
    ASSERT_EQ(journal_b.size(), 2) << journal_b.join("\n").toStdString();
    EXPECT_TRUE(journal_b[0].startsWith("client | client « Bouchra », modifié le " + plus_tard));
    EXPECT_TRUE(journal_b[1].startsWith("opération | opération du 21/03/2026 (Livraison, 555,00 DH"));
    EXPECT_TRUE(journal_b[1].contains("montant_livraison = 555")) << journal_b[1].toStdString();
    EXPECT_TRUE(journal_b[1].contains("article = Toile")) << journal_b[1].toStdString();
}

TEST_F(Echanges, HomonymesCreesHorsLigneReunisPartout)
{
    tests::PrincipalDeTest principal;
    principal.demarrer();
    QTemporaryDir dossier_b;
    // Against an empty principal this pass exchanges nothing, but it creates B's database file
    // with its tables, which the inserts below need.
    ASSERT_EQ(tests::passe_secondaire(dossier_b.path(), principal.adresse()).code, 0);

    // Le même client créé sur A et sur B avant tout échange ; B lui ajoute une opération.
    ajouter_client("Homonyme", {{"uid", "h-a"}, {"ville", "Fès"}, {"modifie_le", D1}});
    {
        commun::sqlite::Connexion base_b(dossier_b.path() + "/donnees/ferolan.db");
        // Same name, other uid, later date. A connects first, so the principal knows "h-a" by the
        // time B arrives, and B must adopt that uid and the town Fès even though its own version
        // has the later date.
        tests::ecrire(base_b, "INSERT INTO clients (uid, nom, ville, cree_le, modifie_le) VALUES "
                        "('h-b', 'Homonyme', 'Taza', ?, ?)",
                        {D2, D2});
        const qint64 id_b = base_b.premiere_ligne("SELECT id FROM clients WHERE uid = 'h-b'")
                                ->enregistrement()
                                .valeur("id")
                                .toLongLong();
        tests::ecrire(base_b, "INSERT INTO operations (client_id, uid, type_operation, date_operation, montant_livraison, "
                        "cree_le, modifie_le) VALUES (?, 'o-b', 'Livraison', '2026-03-02', 321, ?, ?)",
                        {id_b, D2, D2});
        base_b.valider();
    }
    const auto session = principal.connecter();
    sync_moteur::synchroniser(session);
    const tests::ResultatPasse passe_b = tests::passe_secondaire(dossier_b.path(), principal.adresse());
    ASSERT_EQ(passe_b.code, 0) << passe_b.erreurs.toStdString();
    // This is the text printed when some changes could not be applied. Its absence shows that the
    // shared name was handled as a merge and not as a failed insert.
    EXPECT_FALSE(passe_b.sortie.contains("pas pu être appliqués")) << passe_b.sortie.toStdString();
    // Lets A fetch "o-b", which reached the principal during B's pass, after A's first one.
    sync_moteur::synchroniser(session);

    commun::sqlite::Connexion base_b(dossier_b.path() + "/donnees/ferolan.db",
                                     commun::sqlite::Connexion::Mode::LectureSeule);
    // The final separator followed by nothing is the empty telephone, which lignes_de() keeps
    // because the column is in the result.
    const QStringList clients{"h-a | Homonyme | Fès | "};
    const QString sql_clients = "SELECT uid, nom, ville, telephone FROM clients";
    const QString sql_operations = "SELECT uid, modifie_le FROM operations";
    // The operation keeps the date D2 although its client changed uid. A fresh date would make it
    // look like a new edit and send it round again.
    const QStringList operations{"o-b | " + D2};
    EXPECT_EQ(lignes_de(conn().enregistrements(sql_clients)), clients);
    EXPECT_EQ(lignes_de(principal.requete("client", sql_clients)), clients);
    EXPECT_EQ(lignes_de(base_b.enregistrements(sql_clients)), clients);
    EXPECT_EQ(lignes_de(conn().enregistrements(sql_operations)), operations);
    EXPECT_EQ(lignes_de(principal.requete("client", sql_operations)), operations);
    EXPECT_EQ(lignes_de(base_b.enregistrements(sql_operations)), operations);
    const QStringList journal_b = lignes_de(base_b.enregistrements(SQL_CONFLITS));
    ASSERT_EQ(journal_b.size(), 1);
    EXPECT_TRUE(journal_b[0].contains("(uid h-b devenu h-a)")) << journal_b[0].toStdString();
    EXPECT_TRUE(journal_b[0].contains("ville = Taza")) << journal_b[0].toStdString();
}

// --- Passes incrémentales ---

TEST_F(Echanges, SecondePasseNeRecoitRienPuisSeulementCeQuiAChange)
{
    tests::PrincipalDeTest principal;
    principal.demarrer();
    // 10 000 opérations sur 200 clients au principal.
    principal.executer("client", "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 199) "
                                 "INSERT INTO clients (uid, nom, cree_le, modifie_le) "
                                 "SELECT 'c-' || i, 'Client ' || i, '" + D1 + "', '" + D1 + "' FROM n");
    // The generated i runs from 0 to 9999, and i % 200 spreads the operations evenly, 50 for each
    // client. Filling the principal in two statements avoids ten thousand separate writes.
    principal.executer("client", "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 9999) "
                                 "INSERT INTO operations (client_id, uid, type_operation, date_operation, "
                                 "montant_livraison, cree_le, modifie_le) "
                                 "SELECT (SELECT id FROM clients WHERE uid = 'c-' || (i % 200)), 'o-' || i, "
                                 "'Livraison', '2026-03-01', 100 + i, '" + D1 + "', '" + D1 + "' FROM n");
    const auto session = principal.connecter();
    const ResumeSynchronisation premiere = sync_moteur::synchroniser(session);
    EXPECT_EQ(premiere.clients_recus, 200);
    EXPECT_EQ(premiere.operations_recues, 10000);
    EXPECT_TRUE(premiere.anomalies.isEmpty()) << premiere.anomalies.join("\n").toStdString();

    // Rien de changé : la liste demandée depuis le rang retenu est vide, la passe n'échange rien.
    const auto depuis = [](const QString& cle) { return depot::parametre(cle).toLongLong(); };
    EXPECT_TRUE(sr::lister_donnees_depuis(*session, "clients", depuis(sync_moteur::CLE_SYNC_PULL_RANG_CLIENTS))
                    .items.isEmpty());
    EXPECT_TRUE(sr::lister_donnees_depuis(*session, "operations", depuis(sync_moteur::CLE_SYNC_PULL_RANG_OPERATIONS))
                    .items.isEmpty());
    const qint64 receptions = principal.receptions();
    const ResumeSynchronisation seconde = sync_moteur::synchroniser(session);
    EXPECT_FALSE(seconde.a_change()) << seconde.texte_court().toStdString();
    EXPECT_EQ(principal.receptions(), receptions);

    // Une opération modifiée au principal arrive seule.
    principal.executer("client", "UPDATE operations SET montant_livraison = 5, modifie_le = '" + D2
                                     + "' WHERE uid = 'o-77'");
    // The list is requested here before the pass, because the pass will move the stored rank past
    // this row. The update was made in SQL directly at the principal and still appears under the
    // new rank.
    const auto changees =
        sr::lister_donnees_depuis(*session, "operations", depuis(sync_moteur::CLE_SYNC_PULL_RANG_OPERATIONS));
    ASSERT_EQ(changees.items.size(), 1);
    EXPECT_EQ(changees.items[0].toObject().value("uid"), "o-77");
    const ResumeSynchronisation troisieme = sync_moteur::synchroniser(session);
    EXPECT_EQ(troisieme.operations_recues, 1);
    EXPECT_EQ(troisieme.clients_recus, 0);
    EXPECT_DOUBLE_EQ(depot::operation_par_uid("o-77")->valeur("montant_livraison").toDouble(), 5.0);

    // Une modification d'ici part, et son retour ne change plus rien.
    tests::ecrire(conn(), "UPDATE clients SET ville = 'Fès', modifie_le = ? WHERE uid = 'c-3'", {D3});
    conn().valider();
    EXPECT_EQ(sync_moteur::synchroniser(session).clients_envoyes, 1);
    EXPECT_EQ(principal.requete("client", "SELECT ville FROM clients WHERE uid = 'c-3'").value(0).valeur("ville"), "Fès");
    // The principal may list the row this poste has just sent, since it changed there. Receiving
    // an identical version must count as no change, and the second call checks that the exchange
    // stays quiet afterwards.
    EXPECT_FALSE(sync_moteur::synchroniser(session).a_change());
    EXPECT_FALSE(sync_moteur::synchroniser(session).a_change());

    // Un poste qui ne demande pas de rang reçoit toujours toute la table.
    EXPECT_EQ(sr::lister_donnees(*session, "operations").size(), 10000);
}

TEST_F(Echanges, RangRetenuSeulementQuandToutEstApplique)
{
    // An undefined value leaves out the "depuis" field altogether, which is how a principal
    // without ranks answers. A JSON null would be a different answer, as the key would then be
    // present.
    const auto servir = [&](const QJsonArray& items, const QJsonValue& depuis) {
        QJsonObject corps{{"items", items}};
        if (!depuis.isUndefined())
            corps.insert("depuis", depuis);
        bouchon.repondre("GET", "/donnees/operations", 200, corps);
    };
    const QString cle = sync_moteur::CLE_SYNC_PULL_RANG_OPERATIONS;
    // Une opération dont le client n'est pas encore là : le rang n'avance pas, elle reviendra.
    servir({operation_distante("o-1", "c-1", D1)}, 7);
    ResumeSynchronisation resume;
    // Storing 7 here would make the next request start after "o-1", and the operation would be
    // lost to this poste. So a row that can't be placed holds back the rank for the whole list.
    sync_moteur::_synchroniser_operations(bouchon.session(), resume);
    EXPECT_EQ(resume.operations_recues, 0);
    EXPECT_EQ(depot::parametre(cle), "");
    ajouter_client("Un", {{"uid", "c-1"}, {"modifie_le", D1}});
    // The same canned answer is served again. Now that the client exists, "o-1" is stored and the
    // rank can move to 7.
    sync_moteur::_synchroniser_operations(bouchon.session(), resume);
    EXPECT_EQ(resume.operations_recues, 1);
    EXPECT_EQ(depot::parametre(cle), "7");
    // Un principal qui ne sert pas de rang : liste complète, rang oublié, la passe marche.
    servir({operation_distante("o-1", "c-1", D2)}, QJsonValue::Undefined);
    sync_moteur::_synchroniser_operations(bouchon.session(), resume);
    // The same summary is used for the three calls, so this is a running total: 0, then 1, then 2.
    EXPECT_EQ(resume.operations_recues, 2);
    // The old rank is cleared and not kept at 7. The next request will then ask for the complete
    // list instead of relying on a rank this principal did not confirm.
    EXPECT_EQ(depot::parametre(cle), "");
    EXPECT_EQ(depot::operation_par_uid("o-1")->valeur("modifie_le"), D2);
}

// Sur une liste partielle, une ligne d'ici n'est comparée que si ce poste a
// changé quelque chose depuis la dernière passe dont les envois ont réussi :
// un envoi refusé est retenté, un envoi réussi ne repart pas.
TEST_F(Echanges, EnvoisRetentesTantQuUnEnvoiEchoue)
{
    // An empty list with a rank is a partial answer: the missing rows are simply unchanged.
    // Without the rank, the same empty list would mean that the principal holds nothing.
    const auto servir_vide = [&](const QString& table, qint64 rang) {
        bouchon.repondre("GET", "/donnees/" + table, 200, {{"items", QJsonArray()}, {"depuis", rang}});
    };
    servir_vide("clients", 5);
    servir_vide("operations", 9);
    ajouter_client("Atlas", {{"uid", "c-1"}, {"modifie_le", D1}});
    const qint64 atlas = depot::client_par_uid("c-1")->valeur("id").toLongLong();
    depot::creer_operation(atlas, {{"date_operation", "2026-03-05"}, {"type_operation", "Livraison"},
                                   {"montant_livraison", 40.0}});
    // Keeps clients before operations, as in a full pass, and starts from a fresh summary each
    // time.
    const auto passe = [&] {
        ResumeSynchronisation resume;
        sync_moteur::_synchroniser_clients(bouchon.session(), resume);
        sync_moteur::_synchroniser_operations(bouchon.session(), resume);
        return resume;
    };
    // La première passe a la liste complète, les suivantes des listes partielles vides.
    struct Cas {
        int statut_post;  // réponse du principal aux envois
        int clients;      // envois attendus à cette passe
        int operations;
    };
    // The order is the scenario, because each pass depends on what the previous ones stored. Two
    // refusals in a row show that a row stays pending after a second failure, and the last case
    // shows that success ends the retries.
    const Cas cas[] = {
        {409, 1, 1},  // refusés : retentés à la passe suivante
        {409, 1, 1},
        {200, 1, 1},  // acceptés
        {200, 0, 0},  // plus rien ne change ici : rien ne repart
    };
    for (const Cas& c : cas) {
        bouchon.repondre("POST", "/donnees/clients", c.statut_post, {{"erreur", "Conflit"}});
        bouchon.repondre("POST", "/donnees/operations", c.statut_post, {{"erreur", "Conflit"}});
        // Emptied after the answers are registered and before the pass, so each count covers one
        // pass. The canned answers are separate from the log and stay in force.
        bouchon.vider_journal();
        passe();
        EXPECT_EQ(envoyes("clients").size(), c.clients) << c.statut_post;
        EXPECT_EQ(envoyes("operations").size(), c.operations) << c.statut_post;
    }
    // Une modification d'ici repart.
    tests::ecrire(conn(), "UPDATE clients SET ville = 'Fès', modifie_le = ? WHERE uid = 'c-1'", {D3});
    conn().valider();
    bouchon.vider_journal();
    passe();
    // The new edit makes the engine compare again, but by date, so the client leaves alone and the
    // operation accepted earlier is not sent a second time.
    EXPECT_EQ(envoyes("clients").size(), 1);
    EXPECT_EQ(envoyes("operations").size(), 0);
}

// --- Suites aléatoires de modifications hors ligne ---

namespace {

// Ce qu'une base tient des clients et des opérations, en texte comparable.
QStringList etat_de(const std::function<QList<Enregistrement>(const QString&)>& requete)
{
    // The query function is a parameter, so the same text is built for the active local base and
    // for the principal, whichever way each is read.
    QStringList etat;
    for (const auto& l : requete("SELECT uid, nom, ville, modifie_le FROM clients ORDER BY uid"))
        etat.append(lignes_de({l}));
    // Operations are tied to their client by uid, because local ids differ between bases. The
    // aliases also keep the two uid columns apart. The text is built by hand since "client" and
    // "montant" are not among the columns lignes_de() prints.
    for (const auto& l : requete("SELECT o.uid, c.uid AS client, o.montant_livraison AS montant, o.modifie_le "
                                 "FROM operations o JOIN clients c ON c.id = o.client_id ORDER BY o.uid"))
        etat.append(l.valeur("uid").toString() + " > " + l.valeur("client").toString() + " | "
                    + QString::number(l.valeur("montant").toDouble()) + " | " + l.valeur("modifie_le").toString());
    return etat;
}

}  // namespace

// Les graines par lots, un lot par test : ctest les passe en parallèle, chacun
// dans son processus avec son principal.
constexpr int LOTS_DE_GRAINES = 10;
// Lot k covers seeds 1 + 20k to 20 + 20k, so lot 0 runs 1 to 20 and lot 9 runs 181 to 200. The
// number of lots also sets the range of the test parameter, so the two constants can be changed
// without leaving a gap.
constexpr int GRAINES_PAR_LOT = 20;

// The parameter comes from WithParamInterface because Echanges already brings the test base class.
class EchangesAleatoires : public Echanges, public ::testing::WithParamInterface<int> {};

INSTANTIATE_TEST_SUITE_P(Graines, EchangesAleatoires, ::testing::Range(0, LOTS_DE_GRAINES));

TEST_P(EchangesAleatoires, SuitesAleatoiresConvergentSansPerteSilencieuse)
{
    // Le principal en mémoire vive quand elle est montée : ses écritures n'attendent pas le disque.
    const QByteArray tmpdir = qgetenv("TMPDIR");
    // Applies only where that directory exists and can be written to. The variable is put back
    // right after the principal is built, so the rest of the test uses the usual temporary
    // directory.
    if (const QFileInfo memoire("/dev/shm"); memoire.isDir() && memoire.isWritable())
        qputenv("TMPDIR", "/dev/shm");
    // Un compte de la seule base client : la passe ne liste pas les tables du stock.
    tests::PrincipalDeTest principal({{"poste", "motdepasse1", "employe", {"tavuclient"}}});
    qputenv("TMPDIR", tmpdir);
    principal.demarrer();
    const auto session = principal.connecter("poste");
    // Deux postes dans ce processus : leurs fichiers de base client échangés à la place de la base active.
    const QString active = app::config::FICHIER_BASE();
    // Tells which poste's data is currently in the active file. It starts as false, so a first
    // activer(false) returns at once, and base A has to be initialised separately before the loop.
    bool b_actif = false;
    const auto activer = [&](bool b) {
        if (b == b_actif)
            return;
        // The base is closed before its files are touched. The -wal and -shm files belong to the
        // file being moved away, and SQLite would otherwise try to use them with the other poste's
        // database, which takes over the same name.
        app::base_donnees::fermer();
        for (const char* suffixe : {"-wal", "-shm"})
            QFile::remove(active + suffixe);
        // Going from A to B, the active file becomes ".a" and then ".b" takes its place. The first
        // time there is no ".b", the second rename does nothing, and the missing active file is
        // what leads to a new base being created.
        QFile::rename(active, active + (b_actif ? ".b" : ".a"));
        QFile::rename(active + (b ? ".b" : ".a"), active);
        b_actif = b;
        // Le schéma n'est créé qu'une fois ; ces bases jetables n'attendent pas le disque.
        if (!QFile::exists(active))
            app::base_donnees::initialiser();
        // This setting belongs to the connection and not to the file, so it has to be repeated
        // after each switch.
        conn().executer("PRAGMA synchronous = OFF");
    };
    // The executor is a parameter so that the principal and both postes are emptied by the same
    // list. Deletion marks must go as well: the uids "c-0" and "o-0" are reused by each seed, and
    // an old mark would keep the new rows from being accepted.
    const auto vider = [&](const std::function<void(const QString&)>& executer) {
        for (const char* sql : {"DELETE FROM operations", "DELETE FROM clients", "DELETE FROM journal",
                                "DELETE FROM suppressions_sync", "DROP TABLE IF EXISTS sync_versions_recues"})
            executer(sql);
    };
    // Reads through conn() at the time of the call, so it returns the data of whichever poste is
    // active. It is used for B as well further down.
    const auto base_a = [&](const QString& sql) { return conn().enregistrements(sql); };

    const int premiere_graine = 1 + GetParam() * GRAINES_PAR_LOT;
    app::base_donnees::initialiser();
    conn().executer("PRAGMA synchronous = OFF");
    // Chaque passe note aussi son heure dans la base de stock.
    tavustock::base_donnees::connexion().executer("PRAGMA synchronous = OFF");
    for (int graine = premiere_graine; graine < premiere_graine + GRAINES_PAR_LOT; ++graine) {
        SCOPED_TRACE(graine);
        // A seeded generator gives the same sequence each time, so a failing seed can be replayed.
        // Adding or moving a draw changes the scenario of that seed from there on.
        QRandomGenerator hasard{quint32(graine)};
        vider([&](const QString& sql) { principal.executer("client", sql); });
        for (const bool b : {false, true}) {
            activer(b);
            vider([&](const QString& sql) { tests::ecrire(conn(), sql); });
            // Removes markers and ranks, since the principal has just been emptied. This is done
            // for the postes only, as these parameters record what a poste has already pulled.
            tests::ecrire(conn(), "DELETE FROM parametres WHERE cle LIKE 'sync_%'");
            conn().valider();
        }

        // Départ commun : trois clients et dix opérations créés sur A, reçus par B.
        activer(false);
        // The clock goes back to 08:00 for each seed. The loop above left B active, hence the
        // switch to A just before.
        instant = QDateTime(QDate(2026, 3, 1), QTime(8, 0, 0));
        const QString depart = instant.toString("yyyy-MM-dd HH:mm:ss");
        QList<qint64> clients;
        for (int c = 0; c < 3; ++c)
            clients.append(ajouter_client(QString("Client %1").arg(c),
                                          {{"uid", QString("c-%1").arg(c)}, {"ville", "V0"}, {"modifie_le", depart}}));
        // o % 3 gives client 0 four operations (0, 3, 6, 9) and the two others three each. The
        // amounts 100 to 109 are all different, so a row that took another's value would show.
        for (int o = 0; o < 10; ++o)
            ajouter_operation(clients[o % 3], {{"uid", QString("o-%1").arg(o)}, {"date_operation", "2026-03-01"},
                                               {"montant_livraison", 100.0 + o}, {"modifie_le", depart}});
        // A sends first, then B receives, so both start from the same versions. One session serves
        // both postes because what tells them apart is the active database, not the connection.
        sync_moteur::synchroniser(session);
        activer(true);
        sync_moteur::synchroniser(session);

        // Chaque poste, hors ligne, fait quelques changements ; l'horloge n'avance pas toujours.
        struct Version {
            bool b;
            QString table, uid, valeur, modifie_le;
        };
        QList<Version> dernieres;  // dernière version locale de chaque ligne changée, par poste
        const auto retenir = [&](const Version& v) {
            // An earlier edit of the same row on the same poste is dropped: its author replaced
            // it, so it is not a loss. The poste is part of the key because both may have changed
            // the same row, and then each version has to be accounted for.
            dernieres.removeIf([&](const Version& w) { return w.b == v.b && w.table == v.table && w.uid == v.uid; });
            dernieres.append(v);
        };
        for (const bool b : {false, true}) {
            activer(b);
            // Between one and five changes for each poste.
            const int nombre = 1 + int(hasard.bounded(5));
            for (int i = 0; i < nombre; ++i) {
                // The clock moves by 0 or 1 second, so several edits can share a date and exercise
                // the tie rule. It is not reset between postes, so B's edits are at the same
                // second as A's last one or later.
                instant = instant.addSecs(hasard.bounded(2));
                const QString maintenant = instant.toString("yyyy-MM-dd HH:mm:ss");
                const int geste = int(hasard.bounded(10));
                const QString client_uid = QString("c-%1").arg(hasard.bounded(3));
                const QString operation_uid = QString("o-%1").arg(hasard.bounded(10));
                const auto client = depot::client_par_uid(client_uid);
                const auto operation = depot::operation_par_uid(operation_uid);
                // The number picks a preferred action, but the chain falls through when its row is
                // gone. For example, 2 with a deleted operation and an existing client changes the
                // town instead, and 5 with a deleted client but an existing operation deletes that
                // operation. With both gone, nothing happens.
                if (geste < 4 && operation) {
                    const int montant = int(hasard.bounded(1000));
                    tests::ecrire(conn(), "UPDATE operations SET montant_livraison = ?, modifie_le = ? WHERE uid = ?",
                                    {double(montant), maintenant, operation_uid});
                    // The amount is kept as the text that etat_de() will produce for it. Whole
                    // numbers below 1000 print the same from an int and from a double, so the two
                    // can be compared as strings.
                    retenir({b, "operations", operation_uid, QString::number(montant), maintenant});
                } else if (geste < 7 && client) {
                    const QString ville = QString("V%1").arg(hasard.bounded(100));
                    tests::ecrire(conn(), "UPDATE clients SET ville = ?, modifie_le = ? WHERE uid = ?",
                                    {ville, maintenant, client_uid});
                    retenir({b, "clients", client_uid, ville, maintenant});
                } else if (geste < 8 && client) {
                    // The poste letter and the step number keep new uids distinct within a seed,
                    // for example "n-b-2". Without the letter, both postes could create different
                    // operations under one uid.
                    const QString uid = QString("n-%1-%2").arg(b ? "b" : "a").arg(i);
                    ajouter_operation(client->valeur("id").toLongLong(),
                                      {{"uid", uid}, {"date_operation", "2026-03-02"}, {"montant_livraison", 7.0},
                                       {"modifie_le", maintenant}});
                    retenir({b, "operations", uid, "7", maintenant});
                } else if (geste < 9 && operation) {
                    depot::supprimer_operation(operation->valeur("id").toLongLong());
                } else if (client && hasard.bounded(3) == 0) {
                    // A further one-in-three draw keeps client deletions rare. There are just
                    // three clients, and losing them early would leave little to exchange for the
                    // rest of the seed.
                    depot::supprimer_client(client->valeur("id").toLongLong(), true);
                }
                conn().valider();
            }
        }

        // Passes jusqu'au calme.
        for (int tour = 0; tour < 6; ++tour) {
            bool change = false;
            for (const bool b : {false, true}) {
                activer(b);
                // The call stands on the left of || on purpose. Written the other way round, a
                // change on A would skip the pass of B in that round.
                change = sync_moteur::synchroniser(session).a_change() || change;
            }
            if (!change)
                break;
        }

        // Les trois bases tiennent la même chose.
        activer(false);
        const QStringList etat_a = etat_de(base_a);
        const QStringList etat_p =
            etat_de([&](const QString& sql) { return principal.requete("client", sql); });
        activer(true);
        const QStringList etat_b = etat_de(base_a);
        // These stop the test at once, because the search for lost versions below takes the
        // principal's state as the common final state and makes no sense if the bases differ.
        ASSERT_EQ(etat_a, etat_p);
        ASSERT_EQ(etat_b, etat_p);

        // Une version locale qui n'est pas celle de l'état final est au journal de son poste.
        for (const bool b : {false, true}) {
            activer(b);
            const QStringList journal_ici =
                lignes_de(conn().enregistrements("SELECT detail FROM journal WHERE action = 'Conflit de synchronisation'"));
            for (const Version& v : dernieres) {
                // Each poste's versions are looked up in its own journal, since that is where a
                // lost edit must be noted. Those of the other poste are handled when it is active.
                if (v.b != b)
                    continue;
                // The separator is part of the prefix, so the whole uid has to match and not just
                // its beginning. It follows the two line formats of etat_de(): "c-1 | ..." for a
                // client, "o-1 > c-1 | ..." for an operation.
                const QString debut = v.uid + (v.table == "clients" ? " |" : " > ");
                // La même valeur écrite aussi sur l'autre poste, plus tard, ne perd rien.
                const bool gardee = std::any_of(etat_p.cbegin(), etat_p.cend(), [&](const QString& ligne) {
                    // The value is the field before the last in both formats, ahead of the date:
                    // the town for a client, the amount for an operation. Adding a column at the
                    // end of either line would shift it.
                    return ligne.startsWith(debut) && ligne.section(" | ", -2, -2) == v.valeur;
                });
                // Une suppression plus récente que la version l'emporte sans perte à noter.
                const auto marque = sync_suppressions::date_suppression(v.table, v.uid);
                // Equality counts as deleted afterwards, since an edit and a deletion can fall in
                // the same second.
                const bool supprimee_apres = marque && *marque >= v.modifie_le;
                const bool notee = std::any_of(journal_ici.cbegin(), journal_ici.cend(), [&](const QString& d) {
                    // The note quotes the date of the version it replaced, which links it to the
                    // recorded edit.
                    return d.contains(v.modifie_le);
                });
                // Each edit must end in one of three ways: its value is in the final state, its
                // row was deleted at that time or later, or the journal has it. The message prints
                // the final state and the journal, enough to follow a failure without running the
                // seed again.
                EXPECT_TRUE(gardee || supprimee_apres || notee)
                    << (b ? "B " : "A ") << v.table.toStdString() << " " << v.uid.toStdString() << " "
                    << v.modifie_le.toStdString() << " " << v.valeur.toStdString() << "\n"
                    << etat_p.join("\n").toStdString() << "\njournal :\n" << journal_ici.join("\n").toStdString();
            }
        }
        // EXPECT_TRUE does not stop the loop, so this does, after the whole seed has been checked.
        // Later seeds would only bury the first failure.
        if (HasFailure())
            break;
    }
    // Puts A's file back under the active name, so that what runs after the loop finds the same
    // base as at the start.
    activer(false);
}
