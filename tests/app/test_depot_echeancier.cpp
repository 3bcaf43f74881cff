// Échéancier de toute l'affaire : titres de chaque client, archivés sur
// demande, deux lectures quel que soit le nombre de clients.
#include "app/depot_echeancier.h"

#include "operations_test.h"

#include <gtest/gtest.h>

namespace depot = app::depot;
using commun::Enregistrement;

namespace {

// Fixture on the shared operations base; it adds a ready-made deposited cheque, so each test
// states just the fields that matter to it.
class Echeancier : public tests::BaseOperations {
protected:
    // Fields given in champs replace the defaults of the same name: passing numero_cheque "900"
    // keeps the 2026-01-05 date and the 500.0 amount but makes another title.
    static qint64 cheque(qint64 client, const Enregistrement& champs = {})
    {
        return ajouter_operation(client, avec({{"type_operation", "Paiement"},
                                               {"date_operation", "2026-01-05"},
                                               {"mode_paiement", "Chèque à vue"},
                                               {"numero_cheque", "845"},
                                               {"montant_paye", 500.0},
                                               {"statut_paiement", "En attente"}},
                                              champs));
    }
};

TEST_F(Echeancier, VideSansClientOuSansTitre)
{
    EXPECT_TRUE(depot::echeancier().isEmpty());
    EXPECT_TRUE(depot::echeancier(true).isEmpty());
    const qint64 c = ajouter_client("Alpha");
    ajouter_client("Sans opération");
    // A delivery and a cash receipt both lack a cheque number, so neither may produce a line.
    ajouter_operation(c, {{"montant_livraison", 100.0}, {"date_operation", "2026-01-02"}});
    ajouter_operation(c, {{"type_operation", "Encaissement"}, {"mode_paiement", "Espèce"}, {"montant_paye", 50.0}});
    EXPECT_TRUE(depot::echeancier().isEmpty());
}

TEST_F(Echeancier, UneLigneParTitreAvecSonClient)
{
    const qint64 alpha = ajouter_client("Alpha");
    const qint64 beta = ajouter_client("Beta");
    const qint64 archive = ajouter_client("Zeta", {{"actif", 0}});
    // Même numéro chez deux clients : deux titres.
    cheque(alpha);
    // Number 900 gets two rows at Alpha, a deposit then its cashing. They must merge into one
    // title whose state comes from the later row.
    const qint64 encaissement = cheque(alpha, {{"numero_cheque", "900"}});
    const qint64 cashing = cheque(alpha, {{"numero_cheque", "900"},
                                          {"type_operation", "Encaissement"},
                                          {"statut_paiement", "Encaissé"},
                                          {"date_operation", "2026-02-10"}});
    cheque(beta);
    const qint64 retour = cheque(beta, {{"numero_cheque", "901"}});
    cheque(beta, {{"numero_cheque", "901"}, {"type_operation", "Impayé"}, {"date_operation", "2026-02-12"}});
    cheque(archive);

    // Keyed by client and number, because 845 exists at both Alpha and Beta and a key on the
    // number alone would merge them. Four keys are expected: 845 and 900 for Alpha, 845 and 901
    // for Beta; archived Zeta is left out by default.
    std::map<std::pair<qint64, QString>, depot::LigneEcheancier> par_titre;
    for (const depot::LigneEcheancier& l : depot::echeancier())
        par_titre[{l.client_id, l.numero}] = l;
    ASSERT_EQ(par_titre.size(), 4u);
    // operator[] would insert a blank line for a missing key, hence the size assertion before the
    // first lookup.
    auto titre = [&](qint64 client, const QString& numero) { return par_titre[{client, numero}]; };
    EXPECT_EQ(titre(alpha, "845").client_nom, "Alpha");
    EXPECT_EQ(titre(beta, "845").client_nom, "Beta");
    EXPECT_EQ(titre(beta, "845").etat, "En attente");

    const depot::LigneEcheancier encaisse = titre(alpha, "900");
    EXPECT_EQ(encaisse.etat, "Encaissé");
    EXPECT_EQ(encaisse.operation_id, cashing);
    // The deposit date stays that of the first row while the last movement and operation_id come
    // from the cashing row.
    EXPECT_EQ(encaisse.date_remise, "2026-01-05");
    EXPECT_EQ(encaisse.date_dernier_mouvement, "2026-02-10");
    EXPECT_NE(encaisse.operation_id, encaissement);
    EXPECT_EQ(titre(beta, "901").etat, "Impayé");
    EXPECT_NE(titre(beta, "901").operation_id, retour);

    const auto tous = depot::echeancier(true);
    // The four titles above plus Zeta's. Counting the list itself also catches a title listed
    // twice, which the map would hide.
    ASSERT_EQ(tous.size(), 5);
    EXPECT_EQ(std::count_if(tous.begin(), tous.end(),
                            [&](const depot::LigneEcheancier& l) {
                                return l.client_id == archive && l.client_nom == "Zeta";
                            }),
              1);
}

TEST_F(Echeancier, NombreDeLecturesFixe)
{
    // The counter is created inside the lambda, so the inserts made between two measurements are
    // not counted.
    auto lectures = [] {
        tests::CompteurRequetes compteur(conn());
        depot::echeancier(true);
        return compteur.requetes().size();
    };
    cheque(ajouter_client("Alpha"));
    const auto avec_un = lectures();
    for (int i = 0; i < 6; ++i)
        cheque(ajouter_client(QString("Client %1").arg(i)));
    // Seven clients now hold a cheque; a query per client would raise the count above the first
    // measurement.
    EXPECT_EQ(lectures(), avec_un);
    EXPECT_EQ(avec_un, 2);
}

}  // namespace
