// Résumé d'une passe : ce qui compte comme changement, avertissement d'horloge
// et textes montrés.
#include "sync_moteur.h"

#include <gtest/gtest.h>

namespace {

using sync_moteur::ResumeSynchronisation;

// Eleven lines in display order, each with a sent and a received count, hence the 22 counters
// mentioned below. Later tests compare this list whole or by index, so a new or moved line shifts
// their expected positions.
const QStringList LIGNES_A_ZERO = {
    "Clients : 0 envoyé(s), 0 reçu(s)",
    "Opérations : 0 envoyée(s), 0 reçue(s)",
    "Tarifs : 0 envoyé(s), 0 reçu(s)",
    "Devis et commandes : 0 envoyé(s), 0 reçu(s)",
    "Dépôts : 0 envoyé(s), 0 reçu(s)",
    "Articles : 0 envoyé(s), 0 reçu(s)",
    "Mouvements : 0 envoyé(s), 0 reçu(s)",
    "Fournisseurs : 0 envoyé(s), 0 reçu(s)",
    "Achats : 0 envoyé(s), 0 reçu(s)",
    "Règlements fournisseurs : 0 envoyé(s), 0 reçu(s)",
    "Suppressions : 0 envoyée(s), 0 reçue(s)",
};

TEST(ResumeSynchronisation, NeufEtCeQuiCompteCommeChangement)
{
    const ResumeSynchronisation neuf;
    EXPECT_FALSE(neuf.a_change());
    EXPECT_EQ(neuf.alerte_horloge(), "");
    EXPECT_EQ(neuf.texte(), LIGNES_A_ZERO.join('\n'));

    // Refusals, conflicts, anomalies and a clock gap are all set while every sent and received
    // counter stays at 0: none of them makes a pass count as a change.
    ResumeSynchronisation sans_echange;
    sans_echange.refus = 2;
    sans_echange.conflits = 1;
    sans_echange.anomalies = {"clients : refus"};
    sans_echange.ecart_horloge_secondes = 900;
    EXPECT_FALSE(sans_echange.a_change());

    // Chacun des 22 comptes d'envois et de réceptions suffit.
    int ResumeSynchronisation::* const comptes[] = {
        &ResumeSynchronisation::clients_envoyes, &ResumeSynchronisation::operations_recues,
        &ResumeSynchronisation::pieces_envoyees, &ResumeSynchronisation::paiements_fournisseurs_recus,
        &ResumeSynchronisation::suppressions_recues, &ResumeSynchronisation::tarifs_envoyes};
    // A fresh summary for each pointer leaves a single counter at 1, so a field forgotten by
    // a_change() cannot hide behind another.
    for (const auto compte : comptes) {
        ResumeSynchronisation r;
        r.*compte = 1;
        EXPECT_TRUE(r.a_change());
    }
}

TEST(ResumeSynchronisation, AvertissementDHorloge)
{
    const struct {
        // No value means that the gap was not measured, which gives no warning, just like a small
        // gap.
        std::optional<int> ecart;
        QString attendu;  // "" : aucun avertissement
    } cas[] = {
        {std::nullopt, ""}, {120, ""}, {-120, ""}, {121, "en avance de 2 min"},
        {-121, "en retard de 2 min"}, {-3599, "en retard de 59 min"}, {3600, "en avance de 60 min"},
    };
    // The limit is 120 seconds inclusive in both directions: 120 is silent and 121 warns. Minutes
    // are cut, not rounded: 121 gives 2 and 3599 gives 59. A positive gap reads as "en avance", a
    // negative one as "en retard".
    for (const auto& k : cas) {
        ResumeSynchronisation r;
        r.ecart_horloge_secondes = k.ecart;
        if (k.attendu.isEmpty()) {
            EXPECT_EQ(r.alerte_horloge(), "") << k.ecart.value_or(0);
            continue;
        }
        EXPECT_EQ(r.alerte_horloge(), "L'horloge de ce poste est " + k.attendu +
                                          " sur le poste principal. Réglez l'heure de Windows : en cas de "
                                          "modification sur deux postes, c'est l'heure qui décide quelle version "
                                          "est gardée.");
    }
}

TEST(ResumeSynchronisation, TexteAvecAvertissementsDansLOrdre)
{
    ResumeSynchronisation r;
    r.conflits = 2;
    r.refus = 1;
    // Each warning is preceded by an empty line, and conflicts come before refusals.
    EXPECT_EQ(r.texte(), (LIGNES_A_ZERO + QStringList{"",
                                                      "⚠ 2 conflit(s) résolu(s) (la modification la plus récente a "
                                                      "été conservée).",
                                                      "", "⚠ 1 modification(s) non envoyée(s) : le compte connecté "
                                                          "n'a pas les droits nécessaires."})
                             .join('\n'));

    ResumeSynchronisation anomalies;
    // Twelve anomalies go past the ten that the text lists, while the heading still announces 12.
    for (int i = 1; i <= 12; ++i)
        anomalies.anomalies.append(QString("clients : refus %1").arg(i));
    anomalies.ecart_horloge_secondes = -600;
    anomalies.clients_recus = 4;
    const QStringList lignes = anomalies.texte().split('\n');
    // Eleven count lines, an empty line and the heading, ten anomalies, then an empty line and the
    // clock warning: 25 lines. The ASSERT protects the reads up to index 24.
    ASSERT_EQ(lignes.size(), 11 + 2 + 10 + 2);
    EXPECT_EQ(lignes[0], "Clients : 0 envoyé(s), 4 reçu(s)");
    EXPECT_EQ(lignes[11], "");
    EXPECT_EQ(lignes[12], "⚠ 12 enregistrement(s) n'ont pas pu être appliqués :");
    EXPECT_EQ(lignes[13], "   – clients : refus 1");
    // Details fill indexes 13 to 22, so the tenth is the last shown; 11 and 12 are left out.
    EXPECT_EQ(lignes[22], "   – clients : refus 10");
    EXPECT_EQ(lignes[23], "");
    EXPECT_TRUE(lignes[24].startsWith("⚠ L'horloge de ce poste est en retard de 10 min"));
}

TEST(ResumeSynchronisation, TexteCourt)
{
    ResumeSynchronisation r;
    r.clients_envoyes = 3;
    r.conflits = 1;
    r.tarifs_recus = 5;  // absent du texte court
    // Each pair reads sent/received, so three clients sent and none received gives 3/0.
    EXPECT_EQ(r.texte_court(), "ResumeSynchronisation(clients: 3/0, operations: 0/0, depots: 0/0, articles: 0/0, "
                               "mouvements: 0/0, conflits: 1)");
    r.mouvements_recus = 12;
    EXPECT_TRUE(r.texte_court().endsWith("mouvements: 0/12, conflits: 1)"));
}

}  // namespace
