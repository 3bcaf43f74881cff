// Tables servies par le poste principal : ce qu'il liste et ce qu'il fait d'un
// enregistrement reçu, table par table.
#include "serveur_reseau_test.h"

#include "app/depot_clients.h"
#include "app/depot_journal.h"
#include "app/depot_operations.h"
#include "app/pieces.h"
#include "sync_moteur.h"
#include "support/ecriture_test.h"
#include "sync_suppressions.h"
#include "tavustock/base_donnees.h"
#include "tavustock/depot.h"

#include <QJsonArray>

#include <map>

namespace {

namespace depot = app::depot;
using tests::Reponse;

// D1 and D2 are one day apart, so a record dated D2 is newer than one dated D1. Tests that need a
// version older than D1 write a February date directly.
const QString D1 = QStringLiteral("2026-03-01 10:00:00");
const QString D2 = QStringLiteral("2026-03-02 10:00:00");

// Every test here starts from a running local server, an initialised stock database and an admin
// token. Records go in through POST /donnees/<table>, and the results are read back either through
// GET on the same path or directly from the databases, which shows whether a 200 really stored
// something.
class TablesServies : public tests::ServeurLocal {
protected:
    void SetUp() override
    {
        // The base fixture comes first and the admin account last, once the stock database is
        // initialised and the sync tables are registered. TearDown goes the other way: it closes
        // the stock database before the base fixture takes down its part.
        ServeurLocal::SetUp();
        tavustock::base_donnees::initialiser();
        serveur_reseau::inscrire_tables_sync();
        jeton = creer_admin();
    }
    void TearDown() override
    {
        tavustock::base_donnees::fermer();
        ServeurLocal::TearDown();
    }

    // Returns the whole response, because the tests need the body as well as the status: an
    // ignored record also answers 200 and differs only by its "ignore" field.
    Reponse envoyer(const QString& table, const QJsonObject& corps) { return post("/donnees/" + table, corps, jeton); }
    // An empty avec means the admin token; passing another token lists the table as that account
    // sees it. A response without "items" becomes an empty array, which is why callers check the
    // size before they index.
    QJsonArray liste(const QString& table, const QString& avec = {})
    {
        return get("/donnees/" + table, avec.isEmpty() ? jeton : avec).json.value("items").toArray();
    }
    // Builds a complete client body by walking CHAMPS_CLIENT, the field list taken from the sync
    // code, so no expected field is missing. uid and modifie_le are set separately.
    static QJsonObject client(const QString& uid, const QString& nom, const QString& modifie_le)
    {
        QJsonObject c{{"uid", uid}, {"modifie_le", modifie_le}};
        // Each field gets a value of a plausible type: the given text for nom, a boolean for
        // actif, 0 for the two initial numbers and an empty string for the rest. A new numeric or
        // boolean field in CHAMPS_CLIENT would need its own branch here, or it would be sent as
        // "".
        for (const QString& champ : sync_moteur::CHAMPS_CLIENT)
            c.insert(champ, champ == "nom"                          ? QJsonValue(nom)
                            : champ == "actif"                      ? QJsonValue(true)
                            : champ == "solde_initial" || champ == "instance_initiale" ? QJsonValue(0)
                                                                    : QJsonValue(""));
        return c;
    }
    // The nom key stays present but holds null. This reaches a different refusal from the c-3
    // case, whose body lacks the fields altogether and gets "Champ manquant".
    static QJsonObject sans_nom(const QString& uid)
    {
        QJsonObject c = client(uid, {}, D1);
        c.insert("nom", QJsonValue::Null);
        return c;
    }
    // Reads the database directly, without the server. An unknown uid gives an empty string, so
    // comparing with "" is how the tests check that a client is absent.
    static QString nom(const QString& uid)
    {
        const auto c = depot::client_par_uid(uid);
        return c ? c->valeur("nom").toString() : QString();
    }

    // Admin token, renewed by SetUp for each test and used by envoyer and by liste unless another
    // token is given.
    QString jeton;
};

// The cases share one database and depend on their order. For c-1, "Atlas" is stored at D1, the
// February version loses, "Atlas égal" wins at the same date, then "Atlas SARL" wins at D2. A
// losing version still answers 200; only a name conflict or an invalid body gives an error.
TEST_F(TablesServies, ClientsRecusSelonLeurDate)
{
    const struct {
        QJsonObject corps;
        int statut;
        const char* erreur;  // début du message d'erreur
        // This is always the name of c-1, even on rows that send c-2, c-3 or c-4: a refused record
        // must leave the stored client as it was. The c-2 row conflicts because its name differs
        // from "Atlas SARL" only by letter case.
        const char* nom_apres;
    } cas[] = {
        {client("c-1", "Atlas", D1), 200, "", "Atlas"},
        {client("c-1", "Atlas ancien", "2026-02-01 10:00:00"), 200, "", "Atlas"},
        {client("c-1", "Atlas égal", D1), 200, "", "Atlas égal"},  // même date : le contenu départage
        {client("c-1", "Atlas SARL", D2), 200, "", "Atlas SARL"},
        {client("c-2", "ATLAS sarl", D2), 409, "Conflit avec une donnée déjà présente sur le poste principal", "Atlas SARL"},
        {QJsonObject{{"uid", "c-3"}, {"modifie_le", D1}}, 400, "Requête invalide : Champ manquant", "Atlas SARL"},
        {sans_nom("c-4"), 400, "Requête invalide : champ « nom »", "Atlas SARL"},
    };
    for (const auto& c : cas) {
        const Reponse r = envoyer("clients", c.corps);
        // Adds the body sent to any failure message below, since all the rows share the same
        // assertions.
        SCOPED_TRACE(QJsonDocument(c.corps).toJson(QJsonDocument::Compact).toStdString());
        EXPECT_EQ(r.statut, c.statut);
        // An empty expected text needs its own branch: every string starts with "", so startsWith
        // alone would accept any error.
        if (*c.erreur)
            EXPECT_TRUE(r.erreur().startsWith(QString::fromUtf8(c.erreur))) << r.erreur().toStdString();
        else
            EXPECT_EQ(r.erreur(), "");
        EXPECT_EQ(nom("c-1"), QString::fromUtf8(c.nom_apres));
    }
    EXPECT_EQ(nom("c-2"), "");

    // Un uid marqué supprimé ne revient pas.
    depot::noter_suppression("clients", "c-9", D1);
    // The mark was written directly to the database, so it is validated before the request that
    // must take it into account.
    app::base_donnees::connexion().valider();
    // The version sent is dated D2 and the mark D1, yet the mark wins: for a client, a newer date
    // does not undo a deletion.
    const Reponse ignore = envoyer("clients", client("c-9", "Revenant", D2));
    // The refusal to revive the client is not an error for the sender: the status stays 200 and
    // the reason is in "ignore".
    EXPECT_EQ(ignore.statut, 200);
    EXPECT_EQ(ignore.json.value("ignore"), "supprime");
    EXPECT_EQ(nom("c-9"), "");

    // La liste : les champs, actif en booléen, cree_le.
    const QJsonArray clients = liste("clients");
    // One row is left out of the five uids sent: c-2, c-3 and c-4 were refused and c-9 was
    // ignored. The check stops the test on failure, because the next line reads element 0.
    ASSERT_EQ(clients.size(), 1);
    const QJsonObject servi = clients[0].toObject();
    EXPECT_EQ(servi.value("uid"), "c-1");
    // The comparison includes the JSON type, so a numeric 1 would fail here.
    EXPECT_EQ(servi.value("actif"), QJsonValue(true));
    EXPECT_EQ(servi.value("modifie_le"), D2);
    EXPECT_TRUE(servi.contains("cree_le"));
    // The local row number stays out of the answer; records are matched between machines by uid.
    EXPECT_FALSE(servi.contains("id"));
}

// An operation names its client by uid, and that client must already exist here. The same body is
// sent with an unknown client, then with c-1, so the client is the only difference between the 400
// and the 200.
TEST_F(TablesServies, OperationsDUnClientConnu)
{
    ASSERT_EQ(envoyer("clients", client("c-1", "Atlas", D1)).statut, 200);
    QJsonObject operation{{"uid", "o-1"}, {"client_uid", "c-inconnu"}, {"modifie_le", D1}};
    for (const QString& champ : sync_moteur::CHAMPS_OPERATION)
        operation.insert(champ, QJsonValue(""));
    // insert replaces the "" set by the loop above. Numbers that do not apply to a delivery are
    // sent as null, and the delivery itself carries 300 in montant_livraison.
    for (const char* nombre : {"metrage", "prix_unitaire", "remise", "montant_paye"})
        operation.insert(nombre, QJsonValue::Null);
    operation.insert("type_operation", "Livraison");
    operation.insert("montant_livraison", 300);
    operation.insert("regle_autrement", 0);

    const Reponse inconnu = envoyer("operations", operation);
    EXPECT_EQ(inconnu.statut, 400);
    EXPECT_EQ(inconnu.erreur(), "Client inconnu localement (pas encore synchronisé).");

    operation.insert("client_uid", "c-1");
    EXPECT_EQ(envoyer("operations", operation).statut, 200);
    ASSERT_TRUE(depot::operation_par_uid("o-1"));
    const QJsonArray servies = liste("operations");
    ASSERT_EQ(servies.size(), 1);
    // The list gives back the client's uid, the form in which the sender supplied it.
    EXPECT_EQ(servies[0].toObject().value("client_uid"), "c-1");

    depot::noter_suppression("operations", "o-2", D1);
    app::base_donnees::connexion().valider();
    // Only the uid changes from the operation just accepted, so the mark on o-2 is the only reason
    // for it to be ignored.
    operation.insert("uid", "o-2");
    EXPECT_EQ(envoyer("operations", operation).json.value("ignore"), "supprime");
    EXPECT_FALSE(depot::operation_par_uid("o-2"));
}

// An article price is keyed by the article name, and a special price by client uid and article
// name. Names are compared without outer spaces or letter case: " Toile " and "TOILE" share one
// row, which ends at 6 because that price carries the later date D2.
TEST_F(TablesServies, PrixParArticleEtParClient)
{
    ASSERT_EQ(envoyer("clients", client("c-1", "Atlas", D1)).statut, 200);
    // Rows run in order on the same database. The two refused special prices each have a single
    // fault, an unknown client or an empty article, so each message can be tied to its cause.
    const struct {
        const char* table;
        QJsonObject corps;
        int statut;
        const char* erreur;
    } cas[] = {
        {"tarifs_articles", {{"article", "  "}, {"prix_base", 5}, {"modifie_le", D1}}, 400, "Article de tarif manquant."},
        {"tarifs_articles", {{"article", " Toile "}, {"prix_base", 5}, {"modifie_le", D1}}, 200, ""},
        {"tarifs_articles", {{"article", "TOILE"}, {"prix_base", 4}, {"modifie_le", D1}}, 200, ""},  // même date
        {"tarifs_articles", {{"article", "TOILE"}, {"prix_base", 6}, {"modifie_le", D2}}, 200, ""},
        {"tarifs_clients", {{"client_uid", "c-x"}, {"article", "Toile"}, {"prix_special", 3}}, 400,
         "Client inconnu localement (pas encore synchronisé)."},
        {"tarifs_clients", {{"client_uid", "c-1"}, {"article", ""}, {"prix_special", 3}}, 400, "Article de tarif manquant."},
        {"tarifs_clients", {{"client_uid", "c-1"}, {"article", "Toile"}, {"prix_special", 3}, {"modifie_le", D1}}, 200, ""},
    };
    for (const auto& c : cas) {
        const Reponse r = envoyer(c.table, c.corps);
        SCOPED_TRACE(QJsonDocument(c.corps).toJson(QJsonDocument::Compact).toStdString());
        EXPECT_EQ(r.statut, c.statut);
        // The full message is compared, unlike in the client test, so an accepted row must also
        // have no error at all.
        EXPECT_EQ(r.erreur(), QString::fromUtf8(c.erreur));
    }
    const QJsonArray base = liste("tarifs_articles");
    // Three accepted writes under two spellings leave one row; a second one would mean that the
    // name comparison had failed.
    ASSERT_EQ(base.size(), 1);
    EXPECT_EQ(base[0].toObject().value("article"), "Toile");  // orthographe de la première écriture
    EXPECT_EQ(base[0].toObject().value("prix_base").toDouble(), 6.0);
    const QJsonArray speciaux = liste("tarifs_clients");
    ASSERT_EQ(speciaux.size(), 1);
    EXPECT_EQ(speciaux[0].toObject().value("client_uid"), "c-1");

    // Un prix spécial pas plus récent que sa marque est ignoré.
    depot::noter_suppression("tarifs_clients", "c-1|satin", D2);
    // The mark's key joins client uid and lower-case article, "c-1|satin", while the record below
    // says "Satin". Both are dated D2, so this is the boundary case: at equal dates the mark wins.
    app::base_donnees::connexion().valider();
    EXPECT_EQ(envoyer("tarifs_clients", {{"client_uid", "c-1"}, {"article", "Satin"}, {"prix_special", 2}, {"modifie_le", D2}})
                  .json.value("ignore"),
              "supprime");
    // Only the Toile price remains; Satin was not added.
    EXPECT_EQ(liste("tarifs_clients").size(), 1);
}

// A received mark deletes the record it names and is itself kept and listed. Here the client is
// dated D1 and the mark D2, so the client goes and the mark keeps its D2 date.
TEST_F(TablesServies, MarquesAppliqueesEtListeesSelonLesDroits)
{
    ASSERT_EQ(envoyer("clients", client("c-1", "Atlas", D1)).statut, 200);
    const Reponse r = envoyer("suppressions", {{"type_donnee", "clients"}, {"cle", "c-1"}, {"supprime_le", D2}});
    EXPECT_EQ(r.statut, 200);
    EXPECT_EQ(nom("c-1"), "");
    EXPECT_EQ(sync_suppressions::date_suppression("clients", "c-1"), D2);

    // Une marque sans date prend l'heure du principal.
    EXPECT_EQ(envoyer("suppressions", {{"type_donnee", "achats"}, {"cle", "a-1"}}).statut, 200);
    EXPECT_TRUE(sync_suppressions::date_suppression("achats", "a-1").has_value());

    // Un compte du stock seulement ne voit pas les marques des clients.
    const QString magasinier = creer_employe(jeton, "magasinier", "employe", {"tavustock"});
    QStringList genres;
    for (const QJsonValue& m : liste("suppressions", magasinier))
        genres.append(m.toObject().value("type_donnee").toString());
    EXPECT_EQ(genres, QStringList({"achats"}));
    // The admin sees both marks, which shows that the shorter list above comes from the account's
    // rights.
    EXPECT_EQ(liste("suppressions").size(), 2);
}

// Follows a purchase and a payment from before their supplier is known until they are stored,
// corrected and listed. Unlike the client tables, missing parents are not treated alike: the
// purchase gets 200 without being stored, the payment gets 400.
TEST_F(TablesServies, FournisseursAchatsEtReglementsRecusEtListes)
{
    namespace stock = tavustock::depot;
    const qint64 article = stock::creer_article({{"nom", "Tissu"}});
    const qint64 depot_a = stock::creer_depot("A");
    // The article and the warehouse are created locally, so their uids are generated here and must
    // be read back before the purchase can name them.
    const QString article_uid = stock::obtenir_article(article)->valeur("uid").toString();
    const QString depot_uid = stock::obtenir_depot(depot_a)->valeur("uid").toString();
    const QString T1 = "2026-03-01T10:00:00", T2 = "2026-03-02T10:00:00";

    // entreprise_id is deliberately "autre": the stored row must say "local", so the sender's
    // value is not taken over.
    const QJsonObject achat{{"uid", "h-1"},           {"fournisseur_uid", "f-1"}, {"article_uid", article_uid},
                            {"depot_uid", depot_uid}, {"date_achat", "2026-03-01"}, {"quantite", 10},
                            {"prix_unitaire", 4},     {"modifie_le", T1},        {"entreprise_id", "autre"}};
    const QJsonObject paiement{{"uid", "p-1"},       {"fournisseur_uid", "f-1"}, {"date_paiement", "2026-03-05"},
                               {"montant", 40},      {"mode", "Espèces"},        {"modifie_le", T1}};
    // Parents absents : l'achat attend sans erreur, le règlement est refusé.
    EXPECT_EQ(envoyer("achats", achat).statut, 200);
    // The 200 above does not mean the purchase was stored; only this lookup shows that it is still
    // waiting for its supplier.
    EXPECT_FALSE(stock::achat_par_uid("h-1"));
    const Reponse refuse = envoyer("paiements_fournisseurs", paiement);
    EXPECT_EQ(refuse.statut, 400);
    EXPECT_EQ(refuse.erreur(), "Fournisseur inconnu localement (pas encore synchronisé).");

    EXPECT_EQ(envoyer("fournisseurs", {{"uid", "f-1"}, {"nom", "Atlas"}, {"modifie_le", T1}}).statut, 200);
    // At equal dates the stored supplier stays, unlike clients, where "Atlas égal" replaced
    // "Atlas" at the same date.
    EXPECT_EQ(envoyer("fournisseurs", {{"uid", "f-1"}, {"nom", "Atlas vieux"}, {"modifie_le", T1}}).statut, 200);
    EXPECT_EQ(stock::fournisseur_par_uid("f-1")->valeur("nom").toString(), "Atlas");
    // f-2 is newer, but its name already belongs to f-1; a later date does not settle a name
    // conflict between two uids.
    EXPECT_EQ(envoyer("fournisseurs", {{"uid", "f-2"}, {"nom", "Atlas"}, {"modifie_le", T2}}).statut, 409);
    EXPECT_EQ(envoyer("achats", achat).statut, 200);
    EXPECT_EQ(envoyer("achats", achat).statut, 200);  // même version : une seule fois au stock
    // The purchase of 10 was sent three times: once without its supplier, then twice with it.
    // Stock is 10 and not 20, so repeating the same version has no further effect.
    EXPECT_EQ(stock::stock_article(article, depot_a), 10.0);
    EXPECT_EQ(stock::achat_par_uid("h-1")->valeur("entreprise_id").toString(), "local");
    QJsonObject change = achat;
    change.insert("quantite", 6);
    change.insert("modifie_le", T2);
    EXPECT_EQ(envoyer("achats", change).statut, 200);
    // The new quantity replaces the effect of the old one: 10 becomes 6, not 16.
    EXPECT_EQ(stock::stock_article(article, depot_a), 6.0);
    EXPECT_EQ(envoyer("paiements_fournisseurs", paiement).statut, 200);
    EXPECT_EQ(stock::paiement_fournisseur_par_uid("p-1")->valeur("entreprise_id").toString(), "local");

    // Supprimés ici pour de bon : ignorés.
    stock::noter_suppression("achats", "h-9", T1);
    stock::noter_suppression("paiements_fournisseurs", "p-9", T1);
    tavustock::base_donnees::connexion().valider();
    QJsonObject marque = achat;
    marque.insert("uid", "h-9");
    EXPECT_EQ(envoyer("achats", marque).json.value("ignore"), "supprime");
    QJsonObject paiement_marque = paiement;
    paiement_marque.insert("uid", "p-9");
    // An unknown supplier normally gives 400. Getting "supprime" instead shows that the mark is
    // looked up before the supplier.
    paiement_marque.insert("fournisseur_uid", "inconnu");
    EXPECT_EQ(envoyer("paiements_fournisseurs", paiement_marque).json.value("ignore"), "supprime");
    EXPECT_FALSE(stock::achat_par_uid("h-9"));

    const QJsonArray fournisseurs = liste("fournisseurs");
    // Only f-1 is listed, since f-2 was refused for its name.
    ASSERT_EQ(fournisseurs.size(), 1);
    EXPECT_EQ(fournisseurs[0].toObject().value("actif"), true);
    EXPECT_TRUE(fournisseurs[0].toObject().contains("identifiant_fiscal"));
    const QJsonArray achats = liste("achats");
    ASSERT_EQ(achats.size(), 1);
    const QJsonObject servi = achats[0].toObject();
    EXPECT_EQ(servi.value("fournisseur_uid"), "f-1");
    EXPECT_EQ(servi.value("article_uid"), article_uid);
    EXPECT_EQ(servi.value("depot_uid"), depot_uid);
    EXPECT_EQ(servi.value("modifie_le"), T2);
    // The sender gave no cree_le, so the value served was filled in on this side.
    EXPECT_EQ(servi.value("cree_le").toString().isEmpty(), false);
    // References go out as uids only; the local supplier number would mean nothing on another
    // machine.
    EXPECT_FALSE(servi.contains("fournisseur_id"));
    const QJsonArray paiements = liste("paiements_fournisseurs");
    ASSERT_EQ(paiements.size(), 1);
    EXPECT_EQ(paiements[0].toObject().value("fournisseur_uid"), "f-1");
    EXPECT_EQ(paiements[0].toObject().value("montant").toDouble(), 40.0);
}

}  // namespace

namespace {

// A document is stored only for a known client and only from an account allowed to write. After
// each refusal the test looks up p-1 to confirm that nothing was left behind.
TEST_F(TablesServies, PiecesRecuesPourUnClientConnu)
{
    ASSERT_EQ(envoyer("clients", client("c-1", "Atlas", D1)).statut, 200);
    QJsonObject piece{{"genre", "devis"}, {"numero", "D-2026-0001"}, {"date_piece", "2026-03-01"},
                      {"date_limite", ""},  {"statut", "En attente"},  {"lignes", "[]"},
                      {"notes", ""},        {"reference", ""},         {"numero_bl", ""},
                      {"supprime_le", ""},  {"uid", "p-1"},            {"modifie_le", D1},
                      {"cree_le", D1},      {"client_uid", "c-inconnu"}};
    const Reponse inconnu = envoyer("pieces", piece);
    EXPECT_EQ(inconnu.statut, 400);
    EXPECT_EQ(inconnu.erreur(), "Client inconnu localement (pas encore synchronisé).");
    EXPECT_FALSE(app::pieces::par_uid("p-1"));

    // The client is corrected before this account sends the document, so the 403 can only come
    // from its read-only role.
    const QString lecteur = creer_employe(jeton, "lecteur", "lecture_seule", {"tavuclient"});
    piece.insert("client_uid", "c-1");
    EXPECT_EQ(post("/donnees/pieces", piece, lecteur).statut, 403);
    EXPECT_FALSE(app::pieces::par_uid("p-1"));

    ASSERT_EQ(envoyer("pieces", piece).statut, 200);
    const auto recue = app::pieces::par_uid("p-1");
    ASSERT_TRUE(recue);
    // The uid received was turned into the local client number for storage.
    EXPECT_EQ(recue->valeur("client_id").toLongLong(), depot::client_par_uid("c-1")->valeur("id").toLongLong());

    // La liste sert aussi les pièces supprimées, avec l'uid du client.
    app::pieces::supprimer(recue->valeur("id").toLongLong());
    const QJsonArray servies = liste("pieces");
    // The deleted document is still listed, so that other machines can learn of the deletion from
    // its supprime_le.
    ASSERT_EQ(servies.size(), 1);
    const QJsonObject servie = servies[0].toObject();
    EXPECT_EQ(servie.value("client_uid"), "c-1");
    EXPECT_EQ(servie.value("numero"), "D-2026-0001");
    EXPECT_NE(servie.value("supprime_le"), "");
    EXPECT_FALSE(servie.contains("id"));
    EXPECT_FALSE(servie.contains("entreprise_id"));
}

}  // namespace

// Each list returns a rank in "depuis"; sending it back yields only what changed since. The ranks
// rang, rang2 and rang3 are taken in turn, so every step checks only the changes made after the
// previous reading.
TEST_F(TablesServies, ListeDepuisUnRangSeulementLesLignesChangees)
{
    ASSERT_EQ(envoyer("clients", client("c-1", "Atlas", D1)).statut, 200);
    ASSERT_EQ(envoyer("clients", client("c-2", "Badr", D1)).statut, 200);
    const auto lire = [&](const QString& chemin) { return get(chemin, jeton); };
    const auto uids = [](const Reponse& r) {
        QStringList liste;
        for (const QJsonValue& v : r.json.value("items").toArray())
            liste.append(v.toObject().value("uid").toString());
        return liste;
    };

    // Sans rang : tout, et le rang à redemander.
    const Reponse tout = lire("/donnees/clients");
    EXPECT_EQ(uids(tout), QStringList({"c-1", "c-2"}));
    // The default of -1 makes a missing rank fail the next check instead of passing for 0.
    const qint64 rang = tout.json.value("depuis").toInteger(-1);
    ASSERT_GT(rang, 0);
    const QString depuis = QString("/donnees/clients?depuis=%1").arg(rang);
    EXPECT_EQ(uids(lire(depuis)), QStringList());
    // With nothing new, the rank comes back unchanged, so repeating the request stays harmless.
    EXPECT_EQ(lire(depuis).json.value("depuis").toInteger(), rang);

    // Une modification faite ici revient seule ; un solde recalculé n'en est pas une.
    auto& conn = app::base_donnees::connexion();
    // The row is changed by SQL, without going through the server, so the rank must follow the
    // write in the database itself and not just the records received.
    tests::ecrire(conn, "UPDATE clients SET ville = 'Fès', modifie_le = ? WHERE uid = 'c-1'", {D2});
    conn.valider();
    const Reponse apres = lire(depuis);
    EXPECT_EQ(uids(apres), QStringList({"c-1"}));
    EXPECT_EQ(apres.json.value("items").toArray()[0].toObject().value("ville"), "Fès");
    const qint64 rang2 = apres.json.value("depuis").toInteger();
    EXPECT_GT(rang2, rang);

    // Une version reçue qui perd : celle d'ici revient, pour que l'envoyeur la reçoive.
    ASSERT_EQ(envoyer("clients", client("c-2", "Badr ancien", "2026-02-01 10:00:00")).statut, 200);
    // The stored c-2 has not changed, but it is served again because the older version just
    // received lost to it. Without this, the sender would keep "Badr ancien".
    const Reponse perdue = lire(QString("/donnees/clients?depuis=%1").arg(rang2));
    EXPECT_EQ(uids(perdue), QStringList({"c-2"}));
    EXPECT_EQ(perdue.json.value("items").toArray()[0].toObject().value("nom"), "Badr");

    // Les opérations de même, avec l'uid de leur client.
    const qint64 id = depot::client_par_uid("c-1")->valeur("id").toLongLong();
    tests::ecrire(conn, "INSERT INTO operations (client_id, uid, type_operation, date_operation, cree_le, modifie_le) "
                        "VALUES (?, 'o-1', 'Livraison', '2026-03-05', ?, ?)",
                  {id, D1, D1});
    conn.valider();
    const Reponse operations = lire(QString("/donnees/operations?depuis=%1").arg(rang2));
    ASSERT_EQ(uids(operations), QStringList({"o-1"}));
    EXPECT_EQ(operations.json.value("items").toArray()[0].toObject().value("client_uid"), "c-1");
    const qint64 rang3 = operations.json.value("depuis").toInteger();
    // Only the calculated columns solde_client and instance change, so the operation must not be
    // served again.
    tests::ecrire(conn, "UPDATE operations SET solde_client = 99, instance = 3 WHERE uid = 'o-1'");
    conn.valider();
    EXPECT_EQ(uids(lire(QString("/donnees/operations?depuis=%1").arg(rang3))), QStringList());

    // Un rang illisible est refusé ; une table suivie par son compteur sert
    // tout pour un autre rang que le sien, rien pour le sien.
    for (const QString valeur : {"abc", "-1", ""}) {
        const Reponse refus = lire("/donnees/clients?depuis=" + valeur);
        EXPECT_EQ(refus.statut, 400) << valeur.toStdString();
        EXPECT_TRUE(refus.erreur().startsWith("Requête invalide : paramètre « depuis »")) << refus.erreur().toStdString();
    }
    ASSERT_EQ(envoyer("tarifs_articles", {{"article", "Toile"}, {"prix_base", 12.5}, {"modifie_le", D1}}).statut, 200);
    // This rank is above any the test has received, yet the whole table is served. For these
    // tables the rank is tested for equality, not as a lower bound.
    const Reponse prix = lire(QString("/donnees/tarifs_articles?depuis=%1").arg(rang3 + 100));
    EXPECT_EQ(prix.json.value("items").toArray().size(), 1);
    const qint64 rang_prix = prix.json.value("depuis").toInteger(-1);
    const Reponse inchange = lire(QString("/donnees/tarifs_articles?depuis=%1").arg(rang_prix));
    EXPECT_TRUE(inchange.json.value("items").toArray().isEmpty());
    EXPECT_EQ(inchange.json.value("depuis").toInteger(), rang_prix);
}

// Le rang d'une table suivie par son compteur bouge avec ses lignes et avec
// celles qu'elle nomme ou qui la bloquent, pas avec les autres.
TEST_F(TablesServies, RangDesTablesSuiviesSelonCeQuiChange)
{
    // The order matters: changed tables are collected in this order and compared as lists, so each
    // expected list below must follow it. clients and operations are left out, as they are tracked
    // row by row.
    const QStringList suivies = {"depots", "articles", "mouvements", "fournisseurs", "achats",
                                 "paiements_fournisseurs", "tarifs_articles", "tarifs_clients", "pieces",
                                 "suppressions"};
    // Two of the statements below act on existing clients; without c-1 they would touch no row and
    // no rank would move.
    ASSERT_EQ(envoyer("clients", client("c-1", "Atlas", D1)).statut, 200);
    // Takes the current rank of every tracked table through the server; -1 stands for a missing
    // rank.
    const auto rangs = [&] {
        std::map<QString, qint64> r;
        for (const QString& table : suivies)
            r[table] = get("/donnees/" + table, jeton).json.value("depuis").toInteger(-1);
        return r;
    };
    struct Cas {
        // "stock" selects the stock database; any other value selects the client database.
        const char* base;
        const char* sql;
        QStringList changees;
    };
    // The statements build on each other: the DELETE needs the d-1 inserted first, and the last
    // UPDATE needs o-1. A warehouse moves depots, but also mouvements and achats, whose rows
    // depend on it. A mark on achats also moves paiements_fournisseurs and suppressions.
    const Cas cas[] = {
        {"stock", "INSERT INTO depots (uid, nom, cree_le, modifie_le) VALUES ('d-1', 'Nord', '', '')",
         {"depots", "mouvements", "achats"}},
        {"stock", "INSERT INTO articles (uid, nom, cree_le, modifie_le) VALUES ('a-1', 'Toile', '', '')",
         {"articles", "mouvements", "achats"}},
        {"stock", "INSERT INTO fournisseurs (uid, nom, cree_le, modifie_le) VALUES ('f-1', 'Sud', '', '')",
         {"fournisseurs", "achats", "paiements_fournisseurs"}},
        {"stock", "DELETE FROM depots WHERE uid = 'd-1'", {"depots", "mouvements", "achats"}},
        {"stock", "INSERT INTO suppressions_sync VALUES ('achats', 'h-1', '2026-01-01')",
         {"achats", "paiements_fournisseurs", "suppressions"}},
        {"client", "INSERT INTO suppressions_sync VALUES ('operations', 'o-9', '2026-01-01')",
         {"tarifs_clients", "suppressions"}},
        {"client", "INSERT INTO tarifs_articles VALUES ('Toile', 3, '2026-01-01')", {"tarifs_articles"}},
        {"client", "UPDATE clients SET ville = 'Fès'", {"tarifs_clients", "pieces"}},
        {"client", "INSERT INTO operations (client_id, uid, type_operation, date_operation, cree_le, modifie_le) "
                   "SELECT id, 'o-1', 'Livraison', '2026-03-05', '', '' FROM clients",
         {"mouvements"}},
        // Un solde recalculé ne change rien de ce qui est servi.
        {"client", "UPDATE operations SET solde_client = 5, instance = 2", {}},
    };
    for (const Cas& c : cas) {
        // Ranks are read just before and just after each statement, so a difference belongs to
        // that statement alone even though the data accumulates.
        const auto avant = rangs();
        auto& conn = QString(c.base) == "stock" ? tavustock::base_donnees::connexion() : app::base_donnees::connexion();
        tests::ecrire(conn, c.sql);
        conn.valider();
        const auto apres = rangs();
        QStringList changees;
        for (const QString& table : suivies)
            if (apres.at(table) != avant.at(table))
                changees.append(table);
        // Comparing whole lists catches both errors: a table whose change would go unnoticed, and
        // a table that would be sent again for nothing.
        EXPECT_EQ(changees, c.changees) << c.sql;
    }
}
