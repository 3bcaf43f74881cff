// Enregistrements envoyés et reçus de chaque table, et droits du compte.
#include "sync_moteur.h"

#include "commun/erreurs.h"
#include "serveur_reseau.h"

#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <memory>

namespace {

using commun::Enregistrement;

// Conversion of a record before sending: the result is a new record with the same keys in the same
// order, and the local record passed in keeps its integer 0. Only the type of "actif" is expected
// to change here.
TEST(EnregistrementsSync, BooleensConvertisSansToucherALEntree)
{
    const Enregistrement entree = {{"nom", "A"}, {"actif", 0}, {"solde_initial", 0.0}, {"x", 1}};
    const Enregistrement sortie = sync_moteur::_lignes_vers_json(entree);
    EXPECT_EQ(sortie.cles(), entree.cles());
    // The type is checked apart from the value because QVariant compares numeric types by value:
    // an integer 0 left unconverted would also equal false.
    EXPECT_EQ(sortie.valeur("actif").typeId(), QMetaType::Bool);
    EXPECT_FALSE(sortie.valeur("actif").toBool());
    EXPECT_EQ(sortie.valeur("solde_initial"), 0.0);
    EXPECT_EQ(entree.valeur("actif"), 0);

    // The rule is truthiness, not equality with 1: 0, null and an empty text give false, while 1
    // and 2.5 give true. A null "actif" therefore still leaves as a real boolean.
    for (const auto& [valeur, attendu] : {std::pair{QVariant(0), false}, std::pair{QVariant(1), true},
                                          std::pair{QVariant(), false}, std::pair{QVariant(""), false},
                                          std::pair{QVariant(2.5), true}}) {
        const QVariant lu = sync_moteur::_lignes_vers_json({{"actif", valeur}}).valeur("actif");
        EXPECT_EQ(lu, QVariant(attendu)) << valeur.toString().toStdString();
    }
}

// A pushed record is built from a field list specific to its table, then completed with the sync
// columns and with the link uids given as third argument. Keys are compared as ordered lists, so
// moving a field in a CHAMPS_ list changes the expected result too.
TEST(EnregistrementsSync, EnregistrementsPousses)
{
    const Enregistrement depot = {{"id", 3},          {"nom", "Central"},  {"actif", 1},
                                  {"cree_le", "2026-01-01T08:00:00"}, {"modifie_le", "2026-02-01T09:00:00"},
                                  {"uid", "d-1"},     {"entreprise_id", "e"}};
    const Enregistrement pousse = sync_moteur::_enregistrement_pousse("depots", depot);
    // Of the seven columns given, id, cree_le and entreprise_id stay behind.
    EXPECT_EQ(pousse.cles(), QStringList({"nom", "actif", "uid", "modifie_le"}));
    EXPECT_EQ(pousse.valeur("actif"), QVariant(true));

    // Only a few columns are filled in on purpose: the complete field list must come out anyway,
    // with missing columns such as "metrage" present and null.
    Enregistrement operation = {{"id", 8}, {"client_id", 2}, {"uid", "o-1"}, {"modifie_le", "2026-03-01 10:00:00"},
                                {"regle_autrement", 1}, {"article", "Toile"}};
    const Enregistrement op = sync_moteur::_enregistrement_pousse("operations", operation, {{"client_uid", "c-1"}});
    EXPECT_EQ(op.cles(), sync_moteur::CHAMPS_OPERATION + QStringList({"uid", "modifie_le", "client_uid"}));
    // 25 is the 22 fields of CHAMPS_OPERATION plus uid, modifie_le and client_uid; adding a field
    // to that list means updating this number.
    EXPECT_EQ(op.cles().size(), 25);
    // Unlike "actif", this flag travels as the integer 1, so the boolean conversion must not be
    // widened to it.
    EXPECT_EQ(op.valeur("regle_autrement").typeId(), QMetaType::Int);
    EXPECT_EQ(op.valeur("regle_autrement"), 1);
    EXPECT_EQ(op.valeur("client_uid"), "c-1");
    EXPECT_TRUE(op.valeur("metrage").isNull());

    const Enregistrement client = sync_moteur::_enregistrement_pousse(
        "clients", {{"nom", "Atlas"}, {"actif", QVariant()}, {"uid", "c-1"}, {"modifie_le", "m"}, {"id", 2}});
    EXPECT_EQ(client.cles(), sync_moteur::CHAMPS_CLIENT + QStringList({"uid", "modifie_le"}));
    EXPECT_EQ(client.valeur("actif"), QVariant(false));

    // A movement gets cree_le appended after its uid where a client gets modifie_le, and it
    // carries two links, the article and the depot, in the order of the third argument.
    const Enregistrement mouvement = sync_moteur::_enregistrement_pousse(
        "mouvements", {{"quantite", 2.0}, {"uid", "m-1"}, {"cree_le", "c"}, {"modifie_le", "m"}},
        {{"article_uid", "a-1"}, {"depot_uid", "d-1"}});
    EXPECT_EQ(mouvement.cles(),
              sync_moteur::CHAMPS_MOUVEMENT + QStringList({"uid", "cree_le", "article_uid", "depot_uid"}));

    // Prices by article have no uid here: the article name identifies the row, so its surrounding
    // blanks are removed. A null price is kept as null rather than dropped or turned into 0.
    const Enregistrement base = sync_moteur::_enregistrement_pousse(
        "tarifs_articles", {{"article", " Toile "}, {"prix_base", QVariant()}, {"modifie_le", "m"}});
    EXPECT_EQ(base, Enregistrement({{"article", "Toile"}, {"prix_base", QVariant()}, {"modifie_le", "m"}}));
    // The local client_id gives way to client_uid, and the trimming covers the tab as well as the
    // uid received through the links.
    const Enregistrement special = sync_moteur::_enregistrement_pousse(
        "tarifs_clients", {{"client_id", 2}, {"article", "\tSatin "}, {"prix_special", 4.5}, {"modifie_le", "m"}},
        {{"client_uid", " c-1 "}});
    EXPECT_EQ(special,
              Enregistrement({{"client_uid", "c-1"}, {"article", "Satin"}, {"prix_special", 4.5}, {"modifie_le", "m"}}));

    // Numeric ids have a meaning only in the local database, so neither the document's own id nor
    // client_id may leave; the client is designated by its uid.
    const Enregistrement piece = sync_moteur::_enregistrement_pousse(
        "pieces", {{"id", 1}, {"client_id", 2}, {"genre", "devis"}, {"uid", "p-1"}}, {{"client_uid", "c-1"}});
    EXPECT_EQ(piece.cles().first(), "genre");
    EXPECT_EQ(piece.cles().last(), "client_uid");
    EXPECT_FALSE(piece.contient("id"));
    EXPECT_FALSE(piece.contient("client_id"));

    EXPECT_THROW(sync_moteur::_enregistrement_pousse("journal", {}), commun::ErreurValeur);
}

// Opposite direction: a record received from the principal is reshaped before being written here.
// Depending on the table the result is a rebuilt record, the record unchanged, no record at all,
// or an exception.
TEST(EnregistrementsSync, EnregistrementsDeMiseAJour)
{
    const Enregistrement recu = {{"nom", "Atlas"}, {"uid", "c-1"}, {"modifie_le", "2026-03-01 10:00:00"},
                                 {"cree_le", "2026-01-01 10:00:00"}, {"entreprise_id", "autre"}};
    const auto client = sync_moteur::_enregistrement_upsert("clients", recu);
    // Stops the test before the dereferences below if no record came back.
    ASSERT_TRUE(client);
    EXPECT_EQ(client->cles(), sync_moteur::CHAMPS_CLIENT + QStringList({"uid", "entreprise_id", "modifie_le"}));
    EXPECT_TRUE(client->contient("ville"));
    EXPECT_TRUE(client->valeur("ville").isNull());
    // The received "autre" is replaced by "local": the sender's entreprise_id is not kept for this
    // table.
    EXPECT_EQ(client->valeur("entreprise_id"), "local");
    EXPECT_EQ(client->valeur("modifie_le"), "2026-03-01 10:00:00");

    const auto mouvement = sync_moteur::_enregistrement_upsert("mouvements", recu);
    EXPECT_EQ(mouvement->cles(), sync_moteur::CHAMPS_MOUVEMENT + QStringList({"uid", "entreprise_id", "cree_le"}));
    // modifie_le is not among the three appended keys, yet it is found with its value: it comes
    // through CHAMPS_MOUVEMENT itself.
    EXPECT_EQ(mouvement->valeur("modifie_le"), "2026-03-01 10:00:00");

    // Three distinct outcomes: purchases pass through untouched, even their entreprise_id, client
    // prices give nullopt, and an unknown table throws. A caller has to test the optional before
    // using it.
    EXPECT_EQ(sync_moteur::_enregistrement_upsert("achats", recu), recu);
    EXPECT_EQ(sync_moteur::_enregistrement_upsert("tarifs_clients", recu), std::nullopt);
    EXPECT_THROW(sync_moteur::_enregistrement_upsert("inconnue", recu), commun::ErreurValeur);
}

// Reading and writing are decided separately from the role, the modules and the table: the
// employee with "tavuclient" reads the depots without being able to modify them.
TEST(EnregistrementsSync, DroitsParTable)
{
    // The role and the modules are placed in the user record of the session, the only thing that
    // differs between these accounts.
    const auto session = [](const QString& role, const QStringList& modules) {
        return std::make_shared<serveur_reseau::Session>(
            "http://127.0.0.1:8091", "jeton",
            QJsonObject{{"role", role}, {"acces_modules", QJsonArray::fromStringList(modules)}});
    };
    const auto lecture_seule = session("lecture_seule", {"tavuclient"});
    const auto admin = session("admin", {});
    const auto client = session("employe", {"tavuclient"});
    const auto fournisseurs = session("employe", {"fournisseurs"});
    // An empty user record and a null session must both end in a refusal, the second without being
    // dereferenced.
    const auto sans_fiche = std::make_shared<serveur_reseau::Session>("http://127.0.0.1:8091", "jeton", QJsonObject());
    const std::shared_ptr<serveur_reseau::Session> aucune;

    const struct {
        std::shared_ptr<serveur_reseau::Session> session;
        QString table;
        bool lire;
        bool ecrire;
    } cas[] = {
        {lecture_seule, "clients", true, false},
        {admin, "clients", true, true},
        {admin, "table_inconnue", true, true},
        {client, "depots", true, false},
        {client, "tarifs_clients", true, true},
        {client, "achats", false, false},
        {fournisseurs, "achats", false, true},
        {client, "table_inconnue", false, false},
        {sans_fiche, "clients", false, false},
        {aucune, "clients", false, false},
    };
    for (const auto& k : cas) {
        EXPECT_EQ(sync_moteur::_lisible(k.session, k.table), k.lire) << k.table.toStdString();
        EXPECT_EQ(sync_moteur::_modifiable(k.session, k.table), k.ecrire) << k.table.toStdString();
    }
}

}  // namespace
