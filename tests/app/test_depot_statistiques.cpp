// Statistiques des clients sur une période : champs de chaque ligne, impayés
// comptés, filtres, note relative et nombre de lectures.
#include "app/depot_echeancier.h"
#include "app/depot_impayes.h"

#include "impayes_test.h"
#include "support/ecriture_test.h"

#include <gtest/gtest.h>

namespace depot = app::depot;
using commun::Enregistrement;

namespace {

// This fixture replaces the unpaid-item model so that a call to impaye() without arguments yields
// a cheque of 1000.0 dated 2026-02-20. The expected counts and sums in the tests below rest on
// those two values, so changing the model means changing them too.
class Statistiques : public tests::BaseImpayes {
protected:
    void SetUp() override
    {
        // The base is prepared first, and modele is assigned after it so that these values are the
        // ones in force when a test starts.
        BaseImpayes::SetUp();
        modele = {{"date_operation", "2026-02-20"},
                  {"mode_paiement", "Chèque à vue"},
                  {"numero_cheque", "845"},
                  {"montant_paye", 1000.0}};
    }

    // La ligne du client, en échec quand il n'est pas dans le résultat.
    static Enregistrement ligne_de(const QList<Enregistrement>& lignes, qint64 client_id)
    {
        for (const Enregistrement& l : lignes)
            if (l.valeur("client_id").toLongLong() == client_id)
                return l;
        // ADD_FAILURE marks the test as failed without stopping it, which suits a function that
        // returns a value. The caller then goes on with an empty record, so the checks that follow
        // may fail as well; the first message gives the cause.
        ADD_FAILURE() << "client " << client_id << " absent";
        return {};
    }

    static QStringList noms(const QList<Enregistrement>& lignes)
    {
        QStringList resultat;
        for (const Enregistrement& l : lignes)
            resultat.append(l.valeur("client_nom").toString());
        return resultat;
    }
};

TEST_F(Statistiques, ChampsDuneLigneEtClientSansOperation)
{
    // Delivered on 1 January and collected on 11 January, the 1000.0 takes 10 days, which is where
    // the expected delai_moyen of 10.0 comes from.
    ajouter_operation(client, {{"date_operation", "2026-01-01"}, {"montant_livraison", 1000.0}});
    ajouter_operation(client, {{"date_operation", "2026-01-11"},
                               {"type_operation", "Encaissement"},
                               {"mode_paiement", "Espèce"},
                               {"montant_paye", 1000.0}});
    const qint64 vide = ajouter_client("Beta", {{"ville", "Fès"}, {"commercial", "Karim"}});

    const auto lignes = depot::statistiques_clients();
    // ASSERT stops the test here if a row is missing, because lignes[0] and lignes[1] are read
    // directly afterwards.
    ASSERT_EQ(lignes.size(), 2);
    // Comparing two QStringList checks the order of the columns as well as their names.
    EXPECT_EQ(lignes[0].cles(), (QStringList{"client_id", "client_nom", "ville", "commercial", "ca", "delai_moyen",
                                             "nb_encaisses", "montant_encaisse", "nb_impayes", "montant_impaye",
                                             "note"}));
    const Enregistrement alpha = lignes[0];
    EXPECT_EQ(alpha.valeur("client_id").toLongLong(), client);
    EXPECT_EQ(alpha.valeur("ca").toDouble(), 1000.0);
    EXPECT_EQ(alpha.valeur("delai_moyen").toDouble(), 10.0);
    EXPECT_EQ(alpha.valeur("nb_encaisses").toLongLong(), 1);
    EXPECT_EQ(alpha.valeur("montant_encaisse").toDouble(), 1000.0);
    EXPECT_FALSE(alpha.valeur("note").isNull());

    const Enregistrement beta = lignes[1];
    EXPECT_EQ(beta.valeur("client_id").toLongLong(), vide);
    EXPECT_EQ(beta.valeur("client_nom").toString(), "Beta");
    EXPECT_EQ(beta.valeur("ville").toString(), "Fès");
    EXPECT_EQ(beta.valeur("commercial").toString(), "Karim");
    EXPECT_EQ(beta.valeur("ca"), QVariant(0.0));
    EXPECT_TRUE(beta.valeur("delai_moyen").isNull());
    EXPECT_EQ(beta.valeur("nb_encaisses").toLongLong(), 0);
    EXPECT_EQ(beta.valeur("montant_encaisse").toDouble(), 0.0);
    EXPECT_EQ(beta.valeur("nb_impayes").toLongLong(), 0);
    EXPECT_EQ(beta.valeur("montant_impaye"), QVariant(0.0));
    EXPECT_TRUE(beta.valeur("note").isNull());

    // Hors période : ni chiffre d'affaires ni encaissement.
    const Enregistrement apres = ligne_de(depot::statistiques_clients("2026-02-01", "2026-12-31"), client);
    // Both operations are dated January, before the lower bound of 1 February. The client keeps
    // its row with zeros, and the average delay becomes null again rather than 0.
    EXPECT_EQ(apres.valeur("ca").toDouble(), 0.0);
    EXPECT_EQ(apres.valeur("nb_encaisses").toLongLong(), 0);
    EXPECT_TRUE(apres.valeur("delai_moyen").isNull());
}

TEST_F(Statistiques, ImpayesComptesPourLeurMontantEntier)
{
    impaye();                                                                  // ouvert, daté du 20/02
    // An empty date_operation replaces the one from the model. The uid changes with each added
    // item because the database refuses a second operation with the same non-empty uid.
    impaye({{"uid", "u-2"}, {"numero_cheque", "2"}, {"date_operation", ""}});  // non daté
    const qint64 moitie = impaye({{"uid", "u-3"}, {"numero_cheque", "3"}});
    // Paying 500.0 of 1000.0 leaves the item open, and it still counts for its full 1000.0, not
    // for the remaining 500.0.
    depot::regler_impaye(moitie, 500.0, "Espèce", "2026-03-01");
    const qint64 couvert = impaye({{"uid", "u-4"}, {"numero_cheque", "4"}});
    // A payment of the whole 1000.0 takes the item out of the count.
    depot::regler_impaye(couvert, 1000.0, "Espèce", "2026-03-01");
    const qint64 autrement = impaye({{"uid", "u-5"}, {"numero_cheque", "5"}});
    // This item leaves the count through its flag alone, without any payment.
    depot::marquer_impaye_regle(autrement);

    // With no bounds, three items of 1000.0 give 3000.0; one bound removes the undated item and
    // leaves 2000.0. The March case gives zero although both payments are dated 1 March: the date
    // of the unpaid item decides, not that of its settlement.
    const struct {
        QString debut;
        QString fin;
        qint64 nombre;
        double montant;
    } cas[] = {
        {"", "", 3, 3000.0},                 // ouvert, non daté, à moitié réglé
        {"2026-02-01", "", 2, 2000.0},       // le non daté sort dès qu'une borne est posée
        {"", "2026-02-28", 2, 2000.0},
        {"2026-03-01", "2026-03-31", 0, 0.0},
    };
    for (const auto& c : cas) {
        const Enregistrement l = ligne_de(depot::statistiques_clients(c.debut, c.fin), client);
        EXPECT_EQ(l.valeur("nb_impayes").toLongLong(), c.nombre) << c.debut.toStdString() << c.fin.toStdString();
        EXPECT_EQ(l.valeur("montant_impaye").toDouble(), c.montant) << c.debut.toStdString() << c.fin.toStdString();
    }
}

TEST_F(Statistiques, FiltresEtOrdreDesNoms)
{
    // The lower-case 'alpha' tests the sort: in plain byte order it would come after "Zoé", while
    // the expected lists put it first.
    tests::ecrire(conn(), "UPDATE clients SET nom = 'alpha', commercial = 'Dupont', ville = 'Rabat' WHERE id = ?",
                    {client});
    conn().valider();
    // A commercial made of spaces counts as none, so Beta appears beside Delta, which was given
    // none at all.
    ajouter_client("Beta", {{"commercial", "  "}, {"ville", "Rabat"}});
    ajouter_client("Gamma", {{"commercial", "DUPONT"}, {"ville", "Fès"}});
    ajouter_client("Delta");
    // Epsilon is inactive and shows up only in the cases where actifs_seuls is false.
    ajouter_client("Epsilon", {{"commercial", "Dupont"}, {"actif", 0}});
    // "Dupontel" begins like "Dupont" but must not match it: the filter compares the whole name.
    ajouter_client("Zoé", {{"commercial", "Dupontel"}});

    // An empty ville or commercial means no filter on that field. Surrounding spaces and case are
    // ignored, so " DUPONT " finds both "Dupont" and "DUPONT", and two filters given together must
    // both match.
    const struct {
        QString ville;
        QString commercial;
        bool actifs_seuls;
        QStringList attendus;
    } cas[] = {
        {"", "", true, {"alpha", "Beta", "Delta", "Gamma", "Zoé"}},
        {"", "", false, {"alpha", "Beta", "Delta", "Epsilon", "Gamma", "Zoé"}},
        {"", app::config::FILTRE_SANS_COMMERCIAL, true, {"Beta", "Delta"}},
        {"", " DUPONT ", true, {"alpha", "Gamma"}},
        {"", "dupont", false, {"alpha", "Epsilon", "Gamma"}},
        {"rabat", "", true, {"alpha", "Beta"}},
        {"Rabat", "Dupont", true, {"alpha"}},
        {"Casa", "", true, {}},
    };
    for (const auto& c : cas)
        EXPECT_EQ(noms(depot::statistiques_clients("", "", c.ville, c.commercial, c.actifs_seuls)), c.attendus)
            << c.ville.toStdString() << " / " << c.commercial.toStdString();
}

TEST_F(Statistiques, NoteRelativeAuxAutresLignes)
{
    // The same amount is delivered and then collected 10 days later, so two clients made this way
    // differ in their amounts but not in their delay.
    auto encaisser = [&](qint64 c, double montant) {
        ajouter_operation(c, {{"date_operation", "2026-01-01"}, {"montant_livraison", montant}});
        ajouter_operation(c, {{"date_operation", "2026-01-11"},
                              {"type_operation", "Encaissement"},
                              {"mode_paiement", "Espèce"},
                              {"montant_paye", montant}});
    };
    encaisser(client, 1000.0);
    const Enregistrement seul = ligne_de(depot::statistiques_clients(), client);
    // Alone in the result, the client has nobody to be measured against and gets the full 100.
    EXPECT_EQ(seul.valeur("note").toLongLong(), 100);

    // Un client qui encaisse plus fait baisser la note d'Alpha, dont les chiffres restent les mêmes.
    encaisser(ajouter_client("Beta"), 4000.0);
    const Enregistrement accompagne = ligne_de(depot::statistiques_clients(), client);
    // Only a drop is required, not an exact value, so the test does not fix the formula of the
    // note.
    EXPECT_LT(accompagne.valeur("note").toLongLong(), 100);
    // The client's own figures must be identical in both results, which shows that the drop comes
    // from the other row.
    for (const char* cle : {"ca", "delai_moyen", "nb_encaisses", "montant_encaisse", "nb_impayes", "montant_impaye"})
        EXPECT_EQ(accompagne.valeur(cle), seul.valeur(cle)) << cle;
}

TEST_F(Statistiques, NombreDeLecturesFixe)
{
    // The counter lives only for the duration of this lambda, so each call counts the queries of a
    // single statistiques_clients run and none of the insertions made in between.
    auto lectures = [] {
        tests::CompteurRequetes compteur(conn());
        depot::statistiques_clients("2026-01-01", "2026-12-31", "", "", false);
        return compteur.requetes().size();
    };
    impaye();
    const auto avec_un = lectures();
    // Six more clients with one operation each would raise the count if the function queried
    // client by client.
    for (int i = 0; i < 6; ++i)
        ajouter_operation(ajouter_client(QString("Client %1").arg(i)), {{"montant_livraison", 10.0}});
    EXPECT_EQ(lectures(), avec_un);
    // The equality above proves that the number does not grow; this line also pins it at two, so
    // an added query has to be a deliberate choice.
    EXPECT_EQ(avec_un, 2);
}

}  // namespace
