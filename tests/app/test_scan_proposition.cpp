// Scan : client proposé pour un document, lignes d'un bon lu et paiement scanné.
#include "app/scan.h"
#include "app/scan_interne.h"

#include "app/config.h"
#include "app/dates.h"
#include "app/depot_clients.h"
#include "app/depot_cloture.h"
#include "app/depot_listes.h"
#include "app/depot_operations.h"
#include "app/depot_soldes.h"
#include "depot_test.h"
#include "support/ecriture_test.h"

#include <gtest/gtest.h>

namespace scan = app::scan;
namespace depot = app::depot;
using scan::Champs;

namespace {

// The result is dereferenced unchecked, so the client must still exist; an archived one is fine, a
// deleted one is not.
QString uid(qint64 client)
{
    return depot::obtenir_client(client)->valeur("uid").toString();
}

// Builds clients and deliveries through the real depot functions, so that the proposal rules read
// the names, uids, amounts and balances the application would have stored. Memory rules are
// prepared separately with memoriser_client, memoriser_article or _retenir.
class PropositionScan : public tests::BaseClientPrete {
protected:
    // The balance defaults to zero, so a client joins the amount rule only when a test gives it an
    // opening balance or a delivery.
    qint64 client(const QString& nom, double solde_initial = 0.0)
    {
        return depot::creer_client({{"nom", nom}, {"solde_initial", solde_initial}});
    }
    // The amount is computed here, 10 × 150 = 1500 for instance, and raises the client's balance
    // by as much since nothing is paid.
    void livrer(qint64 c, const QString& numero_bl, double metrage, double prix)
    {
        depot::creer_operation(c, {{"date_operation", "2026-02-01"},
                                   {"type_operation", "Livraison"},
                                   {"numero_bl", numero_bl},
                                   {"metrage", metrage},
                                   {"prix_unitaire", prix},
                                   {"montant_livraison", metrage * prix}});
    }
};

}  // namespace

TEST(ScanRessemblance, RatiosConnusDuMotif)
{
    // The ratio is twice the matched characters over the total length. "abcd" and "bcde" share
    // "bcd", so 2 × 3 / 8 = 0.75. "tissu bleu" and "tissu blue" share "tissu bl" and then one more
    // letter, so 2 × 9 / 20 = 0.9. Two empty texts count as identical.
    const struct {
        QString a, b;
        double ratio;
    } cas[] = {
        {"abcd", "bcde", 0.75},
        {"", "", 1.0},
        {"abc", "", 0.0},
        {"atlas", "atlas", 1.0},
        {"tissu bleu", "tissu blue", 0.9},
        {"abxcd", "abcd", 8.0 / 9.0},
        {"qabxcd", "abycdf", 2.0 * 4 / 12},
        {"private thread", "private volatile thread", 2.0 * 14 / 37},
    };
    for (const auto& c : cas)
        EXPECT_DOUBLE_EQ(scan::_ressemblance(c.a, c.b, true), c.ratio) << c.a.toStdString() << "/" << c.b.toStdString();

    // Second texte de 200 caractères ou plus : les caractères trop fréquents y
    // sont écartés de la recherche des blocs (forme habituelle de l'algorithme).
    const QString long_b = QString("ab").repeated(100);
    // With both letters set aside, matches come only from extending at the start of the two texts.
    // "ba" fails on its first letter and scores 0, while "abab" matches four letters, 2 × 4 / 204.
    // Without that rule "ba" is found further on, which gives 2 × 2 / 202 = 2/101.
    const struct {
        const char* a;
        double avec_rebut, sans_rebut;
    } longs[] = {
        {"ba", 0.0, 2.0 / 101},
        {"aabb", 2.0 / 204, 6.0 / 204},  // bloc trouvé sans rebut, prolongé ensuite
        {"abab", 8.0 / 204, 8.0 / 204},
    };
    for (const auto& c : longs) {
        EXPECT_DOUBLE_EQ(scan::_ressemblance(c.a, long_b, true), c.avec_rebut) << c.a;
        EXPECT_DOUBLE_EQ(scan::_ressemblance(c.a, long_b, false), c.sans_rebut) << c.a;
    }
    // 199 caractères : rien n'est écarté.
    EXPECT_DOUBLE_EQ(scan::_ressemblance("ba", long_b.left(199), true), 4.0 / 201);
}

// Walks down the priority order with one cheque: choice on the PC, choice on the phone, learned
// account, learned name. Each step disables the rule above it to reach the next.
TEST_F(PropositionScan, ChoixDeLUtilisateurPuisMemoire)
{
    const qint64 atlas = client("Atlas");
    const qint64 noor = client("Noor");
    const qint64 ancien = client("Ancien");
    depot::archiver_client(ancien);
    const qint64 parti = client("Parti");
    depot::supprimer_client(parti, true);

    // The name matches no client, so only a choice or the memory can decide.
    const Champs cheque = {{"titulaire", " Sté Inconnue "}, {"numero_compte", "011 780 0000123456789012"}};
    // Both choices are given and the PC wins, even for an archived client. Only these explicit
    // choices set sur.
    auto p = scan::proposer_client("cheque", cheque, ancien, uid(noor));
    EXPECT_EQ(p.client_id, ancien);
    EXPECT_EQ(p.raison, "Choisi sur le PC (fiche client)");
    EXPECT_TRUE(p.sur);

    // The client chosen on the PC no longer exists, so the choice made on the phone is used.
    p = scan::proposer_client("cheque", cheque, parti, uid(noor));
    EXPECT_EQ(p.client_id, noor);
    EXPECT_EQ(p.raison, "Choisi sur le téléphone");
    EXPECT_TRUE(p.sur);

    // Choix archivé sur le téléphone : la règle ne décide pas.
    p = scan::proposer_client("cheque", cheque, 0, uid(ancien));
    // Unlike the PC choice, an archived client is not accepted from the phone. Nothing has been
    // learned yet, so the proposal stays empty.
    EXPECT_EQ(p.client_id, std::nullopt);
    EXPECT_EQ(p.raison, "");
    EXPECT_FALSE(p.sur);

    // Compte appris.
    scan::memoriser_client(atlas, "cheque", cheque);
    // The call above taught both the account and the name; the account is looked up first. A match
    // from memory is only a suggestion, so sur stays false.
    p = scan::proposer_client("cheque", cheque);
    EXPECT_EQ(p.client_id, atlas);
    EXPECT_EQ(p.raison, "Reconnu par son n° de compte (déjà scanné)");
    EXPECT_FALSE(p.sur);

    // Compte appris pour un client archivé : ignoré, le nom appris décide.
    scan::_retenir("compte", scan::cle_compte(cheque), uid(ancien));
    // Overwrites what was learned for Atlas, so the account and the name now point to different
    // clients. The key must be in normalised form, as the lookup uses it.
    scan::_retenir("nom", "ste inconnue", uid(noor));
    p = scan::proposer_client("cheque", cheque);
    EXPECT_EQ(p.client_id, noor);
    // The reason quotes the name as read, trimmed but with its accents and capitals.
    EXPECT_EQ(p.raison, "« Sté Inconnue » a déjà été rattaché à ce client");
}

TEST_F(PropositionScan, MemeNomPuisNomRessemblant)
{
    const qint64 atlas = client("Atlas Textile");
    client("Noor Distribution");
    // Case, hyphen and legal form are all ignored, so both names come down to "atlas textile".
    auto p = scan::proposer_client("effet", {{"tire", "SARL atlas-textile"}});
    EXPECT_EQ(p.client_id, atlas);
    EXPECT_EQ(p.raison, "Même nom que sur le document");

    // One letter is missing: 12 shared characters over 12 + 13 give 24/25 = 0.96, far ahead of the
    // other client.
    p = scan::proposer_client("bl", {{"destinataire", "Atlas Textil"}});
    EXPECT_EQ(p.client_id, atlas);
    EXPECT_EQ(p.raison, "Nom ressemblant à « Atlas Textil »");

    // Deux clients qui ne diffèrent que par la forme juridique : ni la règle du
    // même nom ni celle du nom ressemblant ne décide.
    client("Sté Kenza");
    // Both clients reduce to "kenza": the exact rule finds two matches, and the similarity rule
    // sees equal scores with no lead.
    client("SARL Kenza");
    p = scan::proposer_client("cheque", {{"titulaire", "Kenza"}});
    EXPECT_EQ(p.client_id, std::nullopt);
}

TEST_F(PropositionScan, SeuilsDuNomRessemblant)
{
    // Un seul client actif au-dessus du seuil : proposé sans second score.
    const qint64 seul = client("abcdefghijklmn");
    auto p = scan::proposer_client("cheque", {{"titulaire", "abcdefghijklmx"}});  // 26/28 ≈ 0.93
    EXPECT_EQ(p.client_id, seul);
    // 0.93 contre 0.71 : proposé ; contre 0.92 : avance insuffisante.
    client("abcdefghijzzzz");
    EXPECT_EQ(scan::proposer_client("cheque", {{"titulaire", "abcdefghijklmx"}}).client_id, seul);
    // Shares 12 letters over 14 + 12, so 24/26 ≈ 0.923, less than 0.01 behind the best score. The
    // tie is left to the user instead of being guessed.
    client("abcdefghijkl");
    EXPECT_EQ(scan::proposer_client("cheque", {{"titulaire", "abcdefghijklmx"}}).client_id, std::nullopt);
    // Aucun client actif.
    for (const auto& c : depot::lister_clients())
        depot::archiver_client(c.valeur("id").toLongLong());
    // The document carries the exact name of the first client, which shows that archived clients
    // are left out of the exact rule too.
    EXPECT_EQ(scan::proposer_client("cheque", {{"titulaire", "abcdefghijklmn"}}).client_id, std::nullopt);
}

TEST_F(PropositionScan, MemeMontantQuUnBonOuUnSolde)
{
    const qint64 a = client("Alpha");
    livrer(a, "123", 10, 150.0);  // bon de 1500, solde de 1500
    livrer(a, "124", 1, 200.0);   // le solde passe à 1700
    // Only the amount is given, so no name or account rule can interfere. A gap of 0.004 is
    // tolerated, while 0.01 is not. The value must be a real number: the text "1500" and the
    // boolean are ignored. A "bl" never uses this rule here, even with a matching amount.
    const struct {
        const char* document;
        QVariant montant;
        std::optional<qint64> attendu;
        const char* raison;
    } cas[] = {
        {"cheque", 1500.0, a, "Même montant que BL n° 123"},
        {"effet", qint64(1700), a, "Même montant que son solde"},
        {"cheque", 1500.004, a, "Même montant que BL n° 123"},
        {"cheque", 1500.01, std::nullopt, ""},
        {"cheque", "1500", std::nullopt, ""},
        {"cheque", true, std::nullopt, ""},
        {"bl", 1500.0, std::nullopt, ""},
    };
    for (const auto& c : cas) {
        const auto p = scan::proposer_client(c.document, {{"montant_chiffres", c.montant}});
        EXPECT_EQ(p.client_id, c.attendu) << c.montant.toString().toStdString();
        EXPECT_EQ(p.raison, QString::fromUtf8(c.raison));
    }
    // Un autre client de même solde : plus rien.
    client("Beta", 1500.0);
    EXPECT_EQ(scan::proposer_client("cheque", {{"montant_chiffres", 1500.0}}).client_id, std::nullopt);
    // Un bon d'un client archivé ne compte pas ; son solde, si.
    const qint64 g = client("Gamma");
    livrer(g, "900", 1, 999.0);
    depot::archiver_client(g);
    // Reads the list of amounts itself, because a proposal would not tell which entry, delivery or
    // balance, was kept for the archived client.
    const QList<scan::MontantClient> montants = scan::_montants_des_clients();
    EXPECT_EQ(std::count_if(montants.begin(), montants.end(),
                            [&](const auto& m) { return m.client_id == g && m.libelle == "son solde"; }),
              1);
    EXPECT_EQ(std::count_if(montants.begin(), montants.end(),
                            [&](const auto& m) { return m.client_id == g && m.libelle.startsWith("BL"); }),
              0);
}

TEST_F(PropositionScan, ArticlesDUnBonLu)
{
    const QStringList noms = {"TISSU-BLEU 150", "Coton blanc", "Lin écru", "Velours"};
    // Comparison uses normalised text, but the answer keeps the spelling of the list. The
    // reference is tried as well when the designation leads nowhere. "Coton blan" shares 10
    // characters over 10 + 11, so 20/21 ≈ 0.95.
    const struct {
        const char* designation;
        const char* reference;
        const char* attendu;
    } cas[] = {
        {"Tissu Bleu 150", "", "TISSU-BLEU 150"},
        {"inconnu", "velours", "Velours"},           // la référence seule
        {"Coton blan", "", "Coton blanc"},           // proche
        {"", "", ""},
        {"soie", "", ""},
    };
    for (const auto& c : cas)
        EXPECT_EQ(scan::proposer_article(c.designation, c.reference, noms), QString::fromUtf8(c.attendu))
            << c.designation;
    // The answer must come from the list that is passed in, so an empty list gives nothing even
    // for a known name.
    EXPECT_EQ(scan::proposer_article("Tissu Bleu 150", "", QStringList()), "");

    // Appris : l'emporte sur le nom exact ; un article appris disparu est ignoré.
    scan::memoriser_article("Velours", "Lin écru");
    EXPECT_EQ(scan::proposer_article("velours", "", noms), "Lin écru");
    // "Satin" is not in the list, so this learned link is skipped and the exact name applies
    // again.
    scan::memoriser_article("Coton blanc", "Satin");
    EXPECT_EQ(scan::proposer_article("Coton blanc", "", noms), "Coton blanc");

    // Deux candidats proches : l'avance décide.
    const QStringList proches = {"abcdefghijklmnop", "abcdefghijklmnxy", "zzzz"};
    EXPECT_EQ(scan::proposer_article("abcdefghijklmnoq", "", proches), "");  // 0.94 / 0.875
    // The rival now shares only 11 letters, 22/32 ≈ 0.69, and a lead of 0.25 settles it.
    EXPECT_EQ(scan::proposer_article("abcdefghijklmnoq", "", QStringList{"abcdefghijklmnop", "abcdefghijxyzwop"}),
              "abcdefghijklmnop");
}

TEST_F(PropositionScan, NomsEtLignesDuBon)
{
    depot::ajouter_valeur_liste("article", "Straße");
    depot::ajouter_valeur_liste("article", "Coton");
    // Names come back sorted, not in the order they were added.
    EXPECT_EQ(scan::noms_articles(), QStringList({"Coton", "Straße"}));  // pas de stock sur ce poste

    // Five lines go in and four come out. The one with an empty designation and a zero quantity is
    // dropped, while the one without a designation is kept for its quantity and reference.
    const QVariantList lignes = {
        QVariant::fromValue(commun::Enregistrement{{"designation", " Coton "}, {"quantite", 12.5}, {"prix_unitaire", qint64(40)}}),
        QVariant::fromValue(commun::Enregistrement{{"designation", "Soie"}}),
        QVariant::fromValue(commun::Enregistrement{{"quantite", qint64(3)}, {"reference", "coton"}}),
        QVariant::fromValue(commun::Enregistrement{{"designation", ""}, {"quantite", 0}}),
        QVariant::fromValue(commun::Enregistrement{{"designation", "Lin"}, {"quantite", "12,5"}, {"prix_unitaire", "9"}}),
    };
    const QList<commun::Enregistrement> l = scan::lignes_pour_bl({{"lignes", lignes}});
    ASSERT_EQ(l.size(), 4);
    // The key names and their order are part of the result.
    EXPECT_EQ(l[0].cles(), QStringList({"designation", "article", "metrage", "prix"}));
    EXPECT_EQ(l[0]["designation"].toString(), "Coton");
    EXPECT_EQ(l[0]["article"].toString(), "Coton");
    EXPECT_EQ(l[0]["metrage"].toDouble(), 12.5);
    EXPECT_EQ(l[0]["prix"].toDouble(), 40.0);
    EXPECT_EQ(l[1]["metrage"].toDouble(), 0.0);
    // The designation stays empty, yet the article is found through the reference "coton".
    EXPECT_EQ(l[2]["designation"].toString(), "");
    EXPECT_EQ(l[2]["article"].toString(), "Coton");
    // This is the fifth input line, moved up by the dropped one. Numbers given as text, "12,5" and
    // "9", are not converted and become 0.
    EXPECT_EQ(l[3]["metrage"].toDouble(), 0.0);
    EXPECT_EQ(l[3]["prix"].toDouble(), 0.0);
    EXPECT_TRUE(scan::lignes_pour_bl({}).isEmpty());
}

TEST(PaiementScan, Propositions)
{
    using P = scan::PropositionPaiement;
    // A cheque is post-dated only when its date falls after the reference day: 11/03 against 10/03
    // waits with a due date, while 10/03 itself is payable at once and keeps none. An impossible
    // or unreadable date counts as no date. An effet stays "En attente" even when its due date has
    // passed, and an amount given as text becomes 0. A "bl" gets the plain defaults.
    const struct {
        const char* document;
        Champs champs;
        const char* aujourdhui;
        P attendu;
    } cas[] = {
        {"cheque", {{"date", "10/03/2026"}, {"numero_cheque", " 42 "}, {"montant_chiffres", qint64(1250)}}, "2026-03-10",
         {"Chèque à vue", "42", "", 1250.0, "Encaissé"}},
        {"cheque", {{"date", "11/03/2026"}, {"numero_cheque", qint64(4711)}}, "2026-03-10",
         {"Chèque à échéance", "4711", "2026-03-11", 0.0, "En attente"}},
        {"cheque", {{"date", "31/02/2026"}, {"montant_chiffres", "1250"}}, "2026-01-01",
         {"Chèque à vue", "", "", 0.0, "Encaissé"}},
        {"cheque", {{"date", "illisible"}}, "2026-01-01", {"Chèque à vue", "", "", 0.0, "Encaissé"}},
        {"effet", {{"numero", "E-9"}, {"montant_chiffres", 99.5}}, "2026-01-01",
         {"Effet", "E-9", "", 99.5, "En attente"}},
        {"effet", {{"date_echeance", "15/03/2026"}}, "2026-06-01", {"Effet", "", "2026-03-15", 0.0, "En attente"}},
        {"bl", {{"date", "01/01/2020"}}, "2026-01-01", {"Chèque à vue", "", "", 0.0, "Encaissé"}},
    };
    for (const auto& c : cas)
        EXPECT_EQ(scan::proposer_paiement(c.document, c.champs, c.aujourdhui), c.attendu) << c.document;

    // Sans jour de référence : aujourd'hui.
    const QString demain = QDate::fromString(app::dates::aujourdhui_iso(), Qt::ISODate).addDays(1).toString("dd/MM/yyyy");
    EXPECT_EQ(scan::proposer_paiement("cheque", {{"date", demain}}).mode, "Chèque à échéance");
}

TEST_F(PropositionScan, EnregistrementDuPaiement)
{
    const qint64 c = client("Atlas");
    // Uses try and catch because the wording shown to the user is checked too; ADD_FAILURE reports
    // the case where nothing is thrown.
    try {
        scan::enregistrer_paiement(c, "2026-01-05", "Effet", "", "", 0.0, "En attente");
        ADD_FAILURE();
    } catch (const scan::ErreurScan& e) {
        EXPECT_STREQ(e.what(), "Saisissez un montant supérieur à 0.");
    }
    // The amount is valid here, so the refusal comes from the empty status, which an effet must
    // have.
    EXPECT_THROW(scan::enregistrer_paiement(c, "2026-01-05", "Effet", "", "", 10.0, ""), scan::ErreurScan);

    // The last argument ends up in the notes of the operation.
    const qint64 id = scan::enregistrer_paiement(c, "2026-01-05", "Effet", "123", "2026-04-01", 500.0, "En attente",
                                                 "BMCE");
    const auto ligne = conn().premiere_ligne("SELECT * FROM operations WHERE id = ?", {id});
    ASSERT_TRUE(ligne);
    EXPECT_EQ((*ligne)["type_operation"].toString(), "Paiement");
    EXPECT_EQ((*ligne)["mode_paiement"].toString(), "Effet");
    EXPECT_EQ((*ligne)["numero_cheque"].toString(), "123");
    EXPECT_EQ((*ligne)["date_echeance"].toString(), "2026-04-01");
    EXPECT_EQ((*ligne)["montant_paye"].toDouble(), 500.0);
    EXPECT_EQ((*ligne)["statut_paiement"].toString(), "En attente");
    EXPECT_EQ((*ligne)["notes"].toString(), "BMCE");
    EXPECT_EQ((*ligne)["date_operation"].toString(), "2026-01-05");
    // With no delivery the balance falls from 0 to -500: a payment counts at once, even while it
    // is "En attente".
    EXPECT_EQ(depot::resume_clients(QList<qint64>{c})[c].solde_client, -500.0);
    EXPECT_GE(compter("SELECT COUNT(*) FROM journal"), 1);

    // Même effet : refusé, aussi quand le numéro gardé a des blancs.
    tests::ecrire(conn(), "UPDATE operations SET numero_cheque = ' 123 ' WHERE id = ?", {id});
    // The message quotes the date of the payment already stored, 05/01/2026, and not the 1
    // February of the refused one.
    try {
        scan::enregistrer_paiement(c, "2026-02-01", "Effet", "123", "", 10.0, "En attente");
        ADD_FAILURE();
    } catch (const scan::ErreurScan& e) {
        EXPECT_EQ(QString::fromUtf8(e.what()),
                  "Le effet n° 123 est déjà enregistré pour ce client (ligne du 05/01/2026).");
    }
    // Le même numéro sous un autre mode s'enregistre ; chèque à vue sans échéance, statut vide : encaissé.
    scan::enregistrer_paiement(c, "2026-02-01", "Chèque à échéance", "123", "2026-05-01", 10.0, "En attente");
    // The due date passed here is discarded, because a cheque payable at once has none.
    const qint64 vue = scan::enregistrer_paiement(c, "2026-02-01", "Chèque à vue", "77", "2026-05-01", 10.0, "");
    const auto l = conn().premiere_ligne("SELECT date_echeance, statut_paiement FROM operations WHERE id = ?", {vue});
    EXPECT_EQ((*l)["date_echeance"].toString(), "");
    EXPECT_EQ((*l)["statut_paiement"].toString(), "Encaissé");

    // Mois clôturé : l'erreur passe, rien n'est écrit.
    depot::cloturer_mois(2025, 12);
    const qint64 avant = compter("SELECT COUNT(*) FROM operations");
    // The depot's own exception comes through as it is, not turned into an ErreurScan, so callers
    // have to handle both types.
    EXPECT_THROW(scan::enregistrer_paiement(c, "2025-12-20", "Chèque à vue", "78", "", 10.0, ""),
                 depot::PeriodeCloturee);
    EXPECT_EQ(compter("SELECT COUNT(*) FROM operations"), avant);
}
