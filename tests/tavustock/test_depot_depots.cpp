// Dépôts : création, nouveau nom, archivage, lectures et versions reçues.
#include "tavustock/depot.h"
#include "app/depot_journal.h"
#include "app/depot_parametres.h"

#include "depot_test.h"
#include "support/ecriture_test.h"

#include <sqlite3.h>

#include <gtest/gtest.h>

using namespace tests::stock;
using commun::Enregistrement;
using commun::sqlite::ErreurSqlite;

namespace {

using Depots = BaseDepot;

// A depot name is stored in a clean form: outer blanks removed, inner runs reduced to one space
// with no-break spaces included, and accents composed. The same cleaned name goes into the
// journal.
TEST_F(Depots, CreationSousLeNomPropre)
{
    // Taken before the creation, so that cree_le can be shown to be the current time and not
    // merely a well-formed date.
    const QString avant = depot::_maintenant();
    const qint64 id = depot::creer_depot(" Dépôt\u00A0  Nord ");
    EXPECT_FALSE(conn().en_transaction());
    const auto d = depot::obtenir_depot(id);
    ASSERT_TRUE(d);
    EXPECT_EQ((*d)["nom"].toString(), "Dépôt Nord");
    EXPECT_EQ((*d)["actif"].toLongLong(), 1);
    EXPECT_TRUE(est_horodatage((*d)["cree_le"].toString()));
    EXPECT_GE((*d)["cree_le"].toString(), avant);
    // Both dates are equal at creation, so a later modifie_le means the depot was modified.
    EXPECT_EQ((*d)["modifie_le"], (*d)["cree_le"]);
    EXPECT_EQ((*d)["uid"].toString().size(), 36);
    EXPECT_EQ((*d)["entreprise_id"].toString(), depot::entreprise_id());
    const auto j = dernier_journal();
    EXPECT_EQ(j["action"].toString(), "Création");
    EXPECT_EQ(j["entite"].toString(), "dépôt");
    EXPECT_EQ(j["entite_id"].toLongLong(), id);
    EXPECT_EQ(j["detail"].toString(), "Nom : Dépôt Nord");

    // Un nom décomposé est écrit composé et se retrouve sous cette forme.
    const qint64 reserve = depot::creer_depot("Re\u0301serve");
    // The e followed by the combining accent U+0301 becomes the single character é. Without this,
    // two names that look the same would be stored as different texts and the lookup would fail.
    EXPECT_EQ(depot::obtenir_depot(reserve)->valeur("nom").toString(), "Réserve");
    EXPECT_EQ(depot::depot_par_nom("Réserve")->valeur("id").toLongLong(), reserve);
    EXPECT_NE(depot::obtenir_depot(reserve)->valeur("uid"), (*d)["uid"]);
}

// A name that is empty once cleaned is refused both at creation and when renaming, and so is an
// exact name already in use.
TEST_F(Depots, NomObligatoireEtNomDejaPris)
{
    const qint64 magasin = depot::creer_depot("Magasin");
    const QString obligatoire = "Le nom du dépôt est obligatoire.";
    verifier_refus({
        {"création vide", [] { depot::creer_depot(""); }, obligatoire},
        {"création insécable", [] { depot::creer_depot("\u00A0\u00A0"); }, obligatoire},
        {"création blanche", [] { depot::creer_depot(" \t "); }, obligatoire},
        {"nouveau nom vide", [&] { depot::modifier_depot(magasin, ""); }, obligatoire},
        {"nouveau nom insécable", [&] { depot::modifier_depot(magasin, "\u202F"); }, obligatoire},
    });

    // Le même nom exact : refusé en clair, sans ligne de journal.
    const QString deja = QStringLiteral("Un dépôt porte déjà le nom « Magasin ».");
    // " Magasin" equals the existing name only after cleaning, so the duplicate check has to work
    // on the cleaned name. It reports a readable ErreurValeur, where a duplicate article name
    // gives the database error.
    try {
        depot::creer_depot(" Magasin");
        ADD_FAILURE() << "aucune erreur";
    } catch (const commun::ErreurValeur& e) {
        EXPECT_EQ(e.message(), deja);
    }
    const qint64 autre = depot::creer_depot("Annexe");
    // Taken after "Annexe" is created, so that the refused renaming can be compared with it.
    const QStringList avec_annexe = etat();
    try {
        depot::modifier_depot(autre, "Magasin");
        ADD_FAILURE() << "aucune erreur";
    } catch (const commun::ErreurValeur& e) {
        EXPECT_EQ(e.message(), deja);
    }
    EXPECT_EQ(etat(), avec_annexe);
    EXPECT_FALSE(conn().en_transaction());

    // Une autre casse fait un second dépôt.
    const qint64 second = depot::creer_depot("magasin");
    // Uniqueness is case-sensitive, although searching by name is not. The three depots are
    // "Magasin", "Annexe" and "magasin".
    EXPECT_NE(second, magasin);
    EXPECT_EQ(depot::lister_depots().size(), 3);
}

// Follows one depot through archiving, reactivation and renaming, and checks at each step which
// fields move and whether the lists show it.
TEST_F(Depots, NouveauNomArchivageEtListe)
{
    const qint64 id = depot::creer_depot("Nord");
    depot::creer_depot("annexe");
    depot::creer_depot("Zone");
    // Sets the date back by SQL, so that archiving can be shown to leave it alone and renaming to
    // change it.
    tests::ecrire(conn(), "UPDATE depots SET modifie_le = '2026-01-01T08:00:00' WHERE id = ?", {id});
    conn().valider();
    const auto avant = depot::obtenir_depot(id);

    depot::archiver_depot(id);
    EXPECT_EQ(depot::obtenir_depot(id)->valeur("actif").toLongLong(), 0);
    EXPECT_EQ(dernier_journal()["detail"].toString(), "Archivé");
    depot::archiver_depot(id, true);
    EXPECT_EQ(depot::obtenir_depot(id)->valeur("actif").toLongLong(), 1);
    EXPECT_EQ(dernier_journal()["detail"].toString(), "Réactivé");
    EXPECT_EQ(dernier_journal()["action"].toString(), "Modification");
    EXPECT_EQ(depot::obtenir_depot(id), avant);  // modifie_le compris

    depot::archiver_depot(id);
    // Keeps the order of the rows, so the lists below check the sorting too.
    auto noms = [](const QList<Enregistrement>& lignes) {
        QStringList sortie;
        for (const auto& l : lignes)
            sortie.append(l["nom"].toString());
        return sortie;
    };
    // The order ignores case: a plain byte comparison would put "Zone" before "annexe".
    EXPECT_EQ(noms(depot::lister_depots()), (QStringList{"annexe", "Zone"}));
    EXPECT_EQ(noms(depot::lister_depots(false)), (QStringList{"annexe", "Nord", "Zone"}));
    // The search by name ignores case and also returns an archived depot.
    EXPECT_EQ(depot::depot_par_nom("nord")->valeur("id").toLongLong(), id);

    depot::modifier_depot(id, "  Nord   Est ");
    const auto apres = depot::obtenir_depot(id);
    EXPECT_EQ((*apres)["nom"].toString(), "Nord Est");
    EXPECT_GT((*apres)["modifie_le"].toString(), "2026-01-01T08:00:00");
    // Renaming must not touch the creation date or the identity; the snapshot from before supplies
    // the values.
    for (const char* garde : {"cree_le", "uid", "entreprise_id"})
        EXPECT_EQ((*apres)[garde], (*avant)[garde]) << garde;
    EXPECT_EQ((*apres)["actif"].toLongLong(), 0);  // reste archivé
    EXPECT_EQ(dernier_journal()["detail"].toString(), "Nom : Nord Est");

    EXPECT_FALSE(depot::obtenir_depot(999));
    EXPECT_EQ(depot::depot_par_uid((*apres)["uid"].toString())->valeur("id").toLongLong(), id);
    // An unknown uid gives an empty optional, as an unknown id does.
    EXPECT_FALSE(depot::depot_par_uid("0b5c1c1e-0000-4000-8000-000000000000"));
}

// A received depot is stored as it comes, without cleaning the name and without a journal line.
// The received id is dropped and the table gives its own, since ids are local and the uid carries
// the identity.
TEST_F(Depots, VersionsRecues)
{
    const QString uid = "6f1c2b7e-1d2a-4c3b-9e8f-0a1b2c3d4e5f";
    const QString ailleurs = "aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee";
    const QString avant = depot::_maintenant();
    const qint64 sans_date = depot::inserer_depot_depuis_sync(
        {{"id", 99}, {"nom", "Dépôt  reçu"}, {"uid", uid}, {"entreprise_id", ailleurs}, {"cree_le", "2020-01-01"}});
    const auto d = depot::obtenir_depot(sans_date);
    EXPECT_NE(sans_date, 99);
    EXPECT_EQ((*d)["nom"].toString(), "Dépôt  reçu");  // tel que reçu
    EXPECT_EQ((*d)["actif"].toLongLong(), 1);
    // The received cree_le of 2020 is ignored. With no modifie_le in the record, both dates take
    // the current time.
    EXPECT_GE((*d)["cree_le"].toString(), avant);
    EXPECT_EQ((*d)["modifie_le"], (*d)["cree_le"]);
    EXPECT_EQ((*d)["uid"].toString(), uid);
    EXPECT_EQ((*d)["entreprise_id"].toString(), ailleurs);

    // An absent flag means active, while a present one is judged by its truth value. Null, false,
    // 0 and an empty text give 0; the text "0" is not empty and therefore gives 1.
    const struct {
        QVariant actif;
        bool present;
        qint64 attendu;
    } cas[] = {
        {QVariant(), false, 1}, {QVariant(true), true, 1}, {QVariant(1), true, 1},  {QVariant("0"), true, 1},
        {QVariant(), true, 0},  {QVariant(false), true, 0}, {QVariant(0), true, 0}, {QVariant(""), true, 0},
    };
    int n = 0;
    for (const auto& c : cas) {
        Enregistrement e{{"nom", QString("D%1").arg(n)},
                         {"uid", QString("%1-uid").arg(n)},
                         {"entreprise_id", ailleurs},
                         {"modifie_le", "2026-02-03T04:05:06"}};
        // The key is set only when the case asks for it, because an absent flag and a null one
        // give opposite results.
        if (c.present)
            e.definir("actif", c.actif);
        const auto lu = depot::obtenir_depot(depot::inserer_depot_depuis_sync(e));
        EXPECT_EQ((*lu)["actif"].toLongLong(), c.attendu) << n;
        // When modifie_le is received, it also serves as the creation date.
        EXPECT_EQ((*lu)["cree_le"].toString(), "2026-02-03T04:05:06");
        EXPECT_EQ((*lu)["modifie_le"].toString(), "2026-02-03T04:05:06");
        ++n;
    }
    EXPECT_TRUE(journal().isEmpty());

    // Écrasement : uid, cree_le et entreprise_id locaux restent.
    depot::ecraser_depot_depuis_sync(sans_date, {{"nom", "Nouveau  nom"}, {"actif", 0}, {"uid", "autre"},
                                                 {"entreprise_id", "autre"}, {"modifie_le", "2030-01-01T00:00:00"}});
    // The name, the flag and the date come from the record, but the "autre" values sent for uid
    // and entreprise_id must leave no trace.
    const auto ecrase = depot::obtenir_depot(sans_date);
    EXPECT_EQ((*ecrase)["nom"].toString(), "Nouveau  nom");
    EXPECT_EQ((*ecrase)["actif"].toLongLong(), 0);
    EXPECT_EQ((*ecrase)["modifie_le"].toString(), "2030-01-01T00:00:00");
    for (const char* garde : {"uid", "cree_le", "entreprise_id"})
        EXPECT_EQ((*ecrase)[garde], (*d)[garde]) << garde;
    // The flag is absent this time, so the depot becomes active again although the previous
    // overwrite had set 0. An empty modifie_le counts as missing and is replaced by the current
    // time.
    depot::ecraser_depot_depuis_sync(sans_date, {{"nom", "Nouveau  nom"}, {"modifie_le", ""}});
    EXPECT_EQ(depot::obtenir_depot(sans_date)->valeur("actif").toLongLong(), 1);
    EXPECT_GE(depot::obtenir_depot(sans_date)->valeur("modifie_le").toString(), avant);
    // Shows that the 2030 date from the previous overwrite was replaced and not kept. A text
    // comparison with the year alone is enough, as the dates start with it.
    EXPECT_LT(depot::obtenir_depot(sans_date)->valeur("modifie_le").toString(), "2030");
    EXPECT_TRUE(journal().isEmpty());
}

// Two kinds of failure are kept apart: a missing required key is reported as ErreurValeur, while a
// value the table does not accept comes back as ErreurSqlite.
TEST_F(Depots, VersionRecueIncompleteOuEnDouble)
{
    depot::inserer_depot_depuis_sync({{"nom", "Pris"}, {"uid", "u1"}, {"entreprise_id", "e"}});
    const QStringList depart = etat();
    // Each record lacks exactly one required key, in turn the name, the uid and the company, so
    // each presence check is tried alone.
    for (const Enregistrement& incomplet : {Enregistrement{{"uid", "u2"}, {"entreprise_id", "e"}},
                                            Enregistrement{{"nom", "X"}, {"entreprise_id", "e"}},
                                            Enregistrement{{"nom", "X"}, {"uid", "u2"}}})
        EXPECT_THROW(depot::inserer_depot_depuis_sync(incomplet), commun::ErreurValeur);
    EXPECT_THROW(depot::ecraser_depot_depuis_sync(1, {{"actif", 1}}), commun::ErreurValeur);
    // Nom ou uid déjà pris, nom nul : les règles de la table.
    EXPECT_THROW(depot::inserer_depot_depuis_sync({{"nom", "Pris"}, {"uid", "u3"}, {"entreprise_id", "e"}}),
                 ErreurSqlite);
    // The name is free here, so the refusal can only come from the uid "u1" already used by
    // "Pris".
    EXPECT_THROW(depot::inserer_depot_depuis_sync({{"nom", "Libre"}, {"uid", "u1"}, {"entreprise_id", "e"}}),
                 ErreurSqlite);
    // A null name is present as a key, so it passes the presence check and is stopped by the
    // table.
    EXPECT_THROW(depot::inserer_depot_depuis_sync({{"nom", QVariant()}, {"uid", "u4"}, {"entreprise_id", "e"}}),
                 ErreurSqlite);
    // After all these failures no transaction may stay open, and the state must equal the one
    // taken after the first insertion.
    EXPECT_FALSE(conn().en_transaction());
    EXPECT_EQ(etat(), depart);
}

}  // namespace
