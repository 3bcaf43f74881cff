// Pièces échangées entre postes : l'enregistrement envoyé et l'application
// d'un enregistrement reçu.
#include "app/pieces.h"

#include "app/depot_parametres.h"
#include "app/depot_interne.h"
#include "operations_test.h"

#include <QDateTime>

#include <gtest/gtest.h>

namespace pieces = app::pieces;
using commun::Enregistrement;

namespace {

// Plays the receiving workstation: a fixed clock, a local entreprise_id and two clients, so that a
// received record can be attached to one and later moved to the other. Tests build records with
// recu or vers_sync, pass them to appliquer_depuis_sync, then read the row back by uid.
class SyncPieces : public tests::BaseOperations {
protected:
    void SetUp() override
    {
        BaseOperations::SetUp();
        // The time never moves, so any stamp filled in locally reads 2026-03-20 09:00:00 and
        // stands apart from the dates in the records.
        app::depot::interne::_definir_horloge([] { return QDateTime(QDate(2026, 3, 20), QTime(9, 0, 0)); });
        app::depot::definir_parametre("entreprise_id", "ent-ici");
        client = ajouter_client("Alpha");
        autre = ajouter_client("Beta");
    }
    void TearDown() override
    {
        app::depot::interne::_definir_horloge({});
        BaseOperations::TearDown();
    }

    static Enregistrement recu(const QString& uid, const QString& modifie_le, const QString& numero = "D-1")
    {
        Enregistrement e{{"genre", "devis"}, {"numero", numero}, {"date_piece", "2026-01-01"},
                         {"date_limite", ""}, {"statut", "En attente"}, {"lignes", "[]"},
                         {"notes", "n"}, {"reference", "r"}, {"numero_bl", "7"},
                         {"supprime_le", ""}, {"uid", uid}, {"cree_le", "2026-01-01 08:00:00"}};
        // A null QString leaves the key out of the record altogether, which is how tests send a
        // record without a modification date.
        if (!modifie_le.isNull())
            e.definir("modifie_le", modifie_le);
        return e;
    }
    // The result is dereferenced without a test, so the uid must already be in the table.
    static Enregistrement par_uid(const QString& uid) { return *pieces::par_uid(uid); }

    qint64 client = 0, autre = 0;
};

// A document that is sent, removed and received again must come back with the same values.
TEST_F(SyncPieces, AllerRetourGardeLesValeurs)
{
    const qint64 id = pieces::creer(
        "commande", client,
        {.date_limite = "2026-05-01",
         .lignes = QList<Enregistrement>{{{"article", "Câble"}, {"quantite", 2}, {"prix_unitaire", 3}}},
         .notes = "à livrer"});
    pieces::changer_statut(id, "Partiellement livrée", QString("2600001"));
    const Enregistrement ligne = pieces::lister({.inclure_supprimes = true}).at(0);
    const Enregistrement envoi = pieces::vers_sync(ligne);
    // The row from lister carries extra client columns, but the record sent holds exactly these
    // keys in this order. The client travels separately, as the second argument of
    // appliquer_depuis_sync.
    EXPECT_EQ(envoi.cles(), (pieces::CHAMPS + QStringList{"uid", "modifie_le", "cree_le"}));
    const Enregistrement avant = *pieces::obtenir(id);

    // Removing the row forces an insertion; if it stayed, its equal date would have the record
    // refused.
    tests::ecrire(conn(), "DELETE FROM pieces");
    EXPECT_TRUE(pieces::appliquer_depuis_sync(envoi, client));
    const Enregistrement apres = par_uid(envoi["uid"].toString());
    for (const QString& colonne : pieces::CHAMPS + QStringList{"uid", "modifie_le", "cree_le", "client_id"})
        EXPECT_EQ(commun::texte_valeur(apres[colonne]), commun::texte_valeur(avant[colonne])) << colonne.toStdString();
    EXPECT_EQ(apres["entreprise_id"].toString(), "ent-ici");
}

TEST_F(SyncPieces, ApplicationSelonLaDate)
{
    // A record without a usable uid, whether empty or absent, is refused and nothing is written.
    EXPECT_FALSE(pieces::appliquer_depuis_sync(recu("", "2026-02-01 10:00:00"), client));
    Enregistrement sans_uid = recu("", "2026-02-01 10:00:00");
    sans_uid.retirer("uid");
    EXPECT_FALSE(pieces::appliquer_depuis_sync(sans_uid, client));
    EXPECT_EQ(compter("SELECT COUNT(*) FROM pieces"), 0);

    ASSERT_TRUE(pieces::appliquer_depuis_sync(recu("u-1", "2026-02-01 10:00:00"), client));
    const Enregistrement premier = par_uid("u-1");
    // Only a strictly later date replaces a known document. An equal date, an older one and a
    // missing one all return false and leave the row intact.
    EXPECT_FALSE(pieces::appliquer_depuis_sync(recu("u-1", "2026-02-01 10:00:00", "D-égal"), client));
    EXPECT_FALSE(pieces::appliquer_depuis_sync(recu("u-1", "2026-01-01 10:00:00", "D-ancien"), client));
    EXPECT_FALSE(pieces::appliquer_depuis_sync(recu("u-1", QString(), "D-sans-date"), client));
    EXPECT_EQ(par_uid("u-1"), premier);

    // Plus récent : tout est remplacé sauf l'identité locale ; les clés absentes
    // ou nulles donnent "", un entier se relit tel quel.
    Enregistrement nouveau{{"genre", "commande"}, {"numero", 0}, {"statut", QVariant()}, {"supprime_le", "2026-02-02 09:00:00"},
                           {"uid", "u-1"}, {"modifie_le", "2026-02-02 09:00:00"}, {"cree_le", "2030-01-01 00:00:00"}};
    // This value differs from the local parameter "ent-ici", so the later check can tell a column
    // left alone from one filled in again.
    tests::ecrire(conn(), "UPDATE pieces SET entreprise_id = 'ent-ailleurs'");
    ASSERT_TRUE(pieces::appliquer_depuis_sync(nouveau, autre));
    const Enregistrement p = par_uid("u-1");
    EXPECT_EQ(p["genre"].toString(), "commande");
    // The integer 0 becomes the text "0" and is not mistaken for an empty value.
    EXPECT_EQ(p["numero"].toString(), "0");
    EXPECT_EQ(p["client_id"].toLongLong(), autre);
    // All these columns held text after the first record, so finding them empty shows that an
    // update overwrites and does not merge.
    for (const char* vide : {"date_piece", "statut", "lignes", "notes", "reference", "numero_bl"})
        EXPECT_EQ(p[vide].toString(), "") << vide;
    EXPECT_EQ(p["supprime_le"].toString(), "2026-02-02 09:00:00");
    EXPECT_EQ(p["modifie_le"].toString(), "2026-02-02 09:00:00");
    // The record carries a cree_le in 2030, which an update must ignore: the id and creation date
    // stay those of the first insertion.
    for (const char* garde : {"id", "cree_le"})
        EXPECT_EQ(p[garde], premier[garde]) << garde;
    EXPECT_EQ(p["entreprise_id"].toString(), "ent-ailleurs");

    // Une date locale vide cède à toute date reçue.
    tests::ecrire(conn(), "UPDATE pieces SET modifie_le = ''");
    EXPECT_TRUE(pieces::appliquer_depuis_sync(recu("u-1", "2000-01-01 00:00:00", "D-vieux"), client));
    EXPECT_EQ(par_uid("u-1")["numero"].toString(), "D-vieux");
}

TEST_F(SyncPieces, InsertionDUnePieceInconnue)
{
    // A missing modification date blocks an update but not an insertion: the new row takes both
    // missing stamps from the local clock.
    Enregistrement supprimee = recu("u-2", QString());
    supprimee.definir("supprime_le", "2026-02-03 10:00:00");
    supprimee.retirer("cree_le");
    supprimee.retirer("notes");
    ASSERT_TRUE(pieces::appliquer_depuis_sync(supprimee, client));
    const Enregistrement p = par_uid("u-2");
    EXPECT_EQ(p["supprime_le"].toString(), "2026-02-03 10:00:00");
    EXPECT_EQ(p["cree_le"].toString(), "2026-03-20 09:00:00");
    EXPECT_EQ(p["modifie_le"].toString(), "2026-03-20 09:00:00");
    EXPECT_EQ(p["notes"].toString(), "");
    EXPECT_EQ(p["entreprise_id"].toString(), "ent-ici");
    // The deletion mark is kept on insertion, so the document can be found by uid but never shows
    // in the default list.
    EXPECT_TRUE(pieces::lister().isEmpty());
}

}  // namespace
