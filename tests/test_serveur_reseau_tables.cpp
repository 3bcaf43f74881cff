// Tables servies par le poste principal : ce qu'il liste et ce qu'il fait d'un
// enregistrement reçu, table par table.
#include "serveur_reseau_test.h"

#include "app/depot.h"
#include "sync_moteur.h"
#include "sync_suppressions.h"
#include "tavustock/base_donnees.h"

#include <QJsonArray>

namespace {

namespace depot = app::depot;
using tests::Reponse;

const QString D1 = QStringLiteral("2026-03-01 10:00:00");
const QString D2 = QStringLiteral("2026-03-02 10:00:00");

class TablesServies : public tests::ServeurLocal {
protected:
    void SetUp() override
    {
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

    Reponse envoyer(const QString& table, const QJsonObject& corps) { return post("/donnees/" + table, corps, jeton); }
    QJsonArray liste(const QString& table, const QString& avec = {})
    {
        return get("/donnees/" + table, avec.isEmpty() ? jeton : avec).json.value("items").toArray();
    }
    static QJsonObject client(const QString& uid, const QString& nom, const QString& modifie_le)
    {
        QJsonObject c{{"uid", uid}, {"modifie_le", modifie_le}};
        for (const QString& champ : sync_moteur::CHAMPS_CLIENT)
            c.insert(champ, champ == "nom"                          ? QJsonValue(nom)
                            : champ == "actif"                      ? QJsonValue(true)
                            : champ == "solde_initial" || champ == "instance_initiale" ? QJsonValue(0)
                                                                    : QJsonValue(""));
        return c;
    }
    static QJsonObject sans_nom(const QString& uid)
    {
        QJsonObject c = client(uid, {}, D1);
        c.insert("nom", QJsonValue::Null);
        return c;
    }
    static QString nom(const QString& uid)
    {
        const auto c = depot::client_par_uid(uid);
        return c ? c->valeur("nom").toString() : QString();
    }

    QString jeton;
};

TEST_F(TablesServies, ClientsRecusSelonLeurDate)
{
    const struct {
        QJsonObject corps;
        int statut;
        const char* erreur;  // début du message d'erreur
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
        SCOPED_TRACE(QJsonDocument(c.corps).toJson(QJsonDocument::Compact).toStdString());
        EXPECT_EQ(r.statut, c.statut);
        if (*c.erreur)
            EXPECT_TRUE(r.erreur().startsWith(QString::fromUtf8(c.erreur))) << r.erreur().toStdString();
        else
            EXPECT_EQ(r.erreur(), "");
        EXPECT_EQ(nom("c-1"), QString::fromUtf8(c.nom_apres));
    }
    EXPECT_EQ(nom("c-2"), "");

    // Un uid marqué supprimé ne revient pas.
    depot::noter_suppression("clients", "c-9", D1);
    app::base_donnees::connexion().valider();
    const Reponse ignore = envoyer("clients", client("c-9", "Revenant", D2));
    EXPECT_EQ(ignore.statut, 200);
    EXPECT_EQ(ignore.json.value("ignore"), "supprime");
    EXPECT_EQ(nom("c-9"), "");

    // La liste : les champs, actif en booléen, cree_le.
    const QJsonArray clients = liste("clients");
    ASSERT_EQ(clients.size(), 1);
    const QJsonObject servi = clients[0].toObject();
    EXPECT_EQ(servi.value("uid"), "c-1");
    EXPECT_EQ(servi.value("actif"), QJsonValue(true));
    EXPECT_EQ(servi.value("modifie_le"), D2);
    EXPECT_TRUE(servi.contains("cree_le"));
    EXPECT_FALSE(servi.contains("id"));
}

TEST_F(TablesServies, OperationsDUnClientConnu)
{
    ASSERT_EQ(envoyer("clients", client("c-1", "Atlas", D1)).statut, 200);
    QJsonObject operation{{"uid", "o-1"}, {"client_uid", "c-inconnu"}, {"modifie_le", D1}};
    for (const QString& champ : sync_moteur::CHAMPS_OPERATION)
        operation.insert(champ, QJsonValue(""));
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
    EXPECT_EQ(servies[0].toObject().value("client_uid"), "c-1");

    depot::noter_suppression("operations", "o-2", D1);
    app::base_donnees::connexion().valider();
    operation.insert("uid", "o-2");
    EXPECT_EQ(envoyer("operations", operation).json.value("ignore"), "supprime");
    EXPECT_FALSE(depot::operation_par_uid("o-2"));
}

TEST_F(TablesServies, PrixParArticleEtParClient)
{
    ASSERT_EQ(envoyer("clients", client("c-1", "Atlas", D1)).statut, 200);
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
        EXPECT_EQ(r.erreur(), QString::fromUtf8(c.erreur));
    }
    const QJsonArray base = liste("tarifs_articles");
    ASSERT_EQ(base.size(), 1);
    EXPECT_EQ(base[0].toObject().value("article"), "Toile");  // orthographe de la première écriture
    EXPECT_EQ(base[0].toObject().value("prix_base").toDouble(), 6.0);
    const QJsonArray speciaux = liste("tarifs_clients");
    ASSERT_EQ(speciaux.size(), 1);
    EXPECT_EQ(speciaux[0].toObject().value("client_uid"), "c-1");

    // Un prix spécial pas plus récent que sa marque est ignoré.
    depot::noter_suppression("tarifs_clients", "c-1|satin", D2);
    app::base_donnees::connexion().valider();
    EXPECT_EQ(envoyer("tarifs_clients", {{"client_uid", "c-1"}, {"article", "Satin"}, {"prix_special", 2}, {"modifie_le", D2}})
                  .json.value("ignore"),
              "supprime");
    EXPECT_EQ(liste("tarifs_clients").size(), 1);
}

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
    EXPECT_EQ(liste("suppressions").size(), 2);
}

}  // namespace
