// Lien vers le stock : sans base de stock rien n'est fait ni créé ; avec
// elle, préparation unique, mouvements des livraisons et des retours, noms et
// unités du stock.
#include "app/liaison_stock.h"
#include "app/depot_journal.h"

#include "liaison_test.h"
#include "support/ecriture_test.h"

#include <gtest/gtest.h>

using namespace tests;
namespace lien = app::liaison_stock;
namespace depot = tavustock::depot;

namespace {

using Liaison = BaseLiaison;

TEST_F(Liaison, SansBaseDeStockRienNEstFaitNiCree)
{
    EXPECT_FALSE(lien::_pret());
    // False means that nothing was done, in contrast to the true returned further down when a
    // movement is removed.
    EXPECT_FALSE(lien::synchroniser_livraison(1, "Toile", "Nord", 12));
    EXPECT_FALSE(lien::retirer_livraison(1));
    EXPECT_TRUE(lien::emplacements().isEmpty());
    EXPECT_TRUE(lien::articles().isEmpty());
    EXPECT_FALSE(lien::unite_article("Toile").has_value());
    // With no stock to consult, the caller's own label comes back unchanged.
    EXPECT_EQ(lien::libelle_quantite("Toile", "Métrage ?"), "Métrage ?");
    EXPECT_EQ(lien::verifier_livraison("Toile", "Nord", 3).valeur("statut").toString(), "indisponible");
    // One result per line, in order, even for the empty line, so that callers can match results to
    // lines by index.
    const auto analyse = lien::analyser_bon({{{"article", "Toile"}}, {}, {{"quantite", 2}}});
    ASSERT_EQ(analyse.size(), 3);
    for (const auto& r : analyse)
        EXPECT_EQ(r, (commun::Enregistrement{{"statut", "indisponible"}}));
    // An unavailable stock is not a problem with the delivery note, so nothing is reported.
    EXPECT_TRUE(lien::problemes_bon(analyse).isEmpty());
    EXPECT_FALSE(base_stock_existe());
    // Even the folder must stay absent: none of the calls above may create anything on disk.
    EXPECT_FALSE(QFileInfo::exists(donnees_stock()));
}

TEST_F(Liaison, PrepareUneFoisParFichierEtParOuvertureDeLaConnexion)
{
    creer_base_stock();
    // La préparation réécrit l'identité de la base quand elle manque : on la
    // retire pour voir quand elle a lieu.
    auto retirer_identite = [] {
        tests::ecrire(stock(), "DELETE FROM parametres WHERE cle = 'entreprise_id'");
        // The deletion has to be committed. Left pending, it would be rolled back when the
        // connection closes, and the identity would reappear without any new preparation.
        stock().valider();
    };
    auto identite_presente = [] {
        return stock().premiere_ligne("SELECT 1 FROM parametres WHERE cle = 'entreprise_id'").has_value();
    };

    // The first call prepares the base; the identity is then removed, and the calls that follow
    // must leave it missing.
    EXPECT_TRUE(lien::_pret());
    retirer_identite();
    EXPECT_TRUE(lien::_pret());
    EXPECT_TRUE(lien::articles().isEmpty());
    EXPECT_FALSE(identite_presente());  // même fichier, même connexion : pas de nouvelle préparation

    // Closing the connection is enough to trigger a new preparation on the next call, although the
    // file has not changed.
    tavustock::base_donnees::fermer();
    EXPECT_TRUE(lien::_pret());
    EXPECT_TRUE(identite_presente());
}

TEST_F(Liaison, BaseDeStockIllisibleRemonteSonErreur)
{
    creer_base_stock();
    QFile::remove(tavustock::config::FICHIER_BASE());
    QFile f(tavustock::config::FICHIER_BASE());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(4096, 'x'));
    // Closed explicitly so that the bytes are on disk before the link tries to open the file.
    f.close();
    // The error goes up to the caller here, so a delivery whose stock movement could not be
    // written does not look like one that simply had no stock to update.
    EXPECT_THROW(lien::synchroniser_livraison(1, "Toile", "Nord", 12), commun::sqlite::ErreurSqlite);
}

// Each test starts with one depot and one article counted in metres, without movements, so every
// level begins at 0 and the expected figures can be added up by hand.
class LiaisonAvecStock : public BaseLiaison {
protected:
    void SetUp() override
    {
        BaseLiaison::SetUp();
        // The base must exist before the depot and the article can be created in it.
        creer_base_stock();
        nord = depot::creer_depot("Dépôt Nord");
        toile = depot::creer_article({{"nom", "Toile"}, {"unite", "Mètre"}});
    }
    // Dereferences the result directly, so call it only when the movement exists; tests for
    // absence query mouvement_lie themselves.
    static commun::Enregistrement lie(qint64 operation_id) { return *depot::mouvement_lie(lien::_ref(operation_id)); }
    qint64 nord = 0, toile = 0;
};

TEST_F(LiaisonAvecStock, LivraisonPuisSourceVidePuisRetour)
{
    // This text is the key between a client operation and its stock movement. Changing its form
    // would cut the link to the movements already recorded.
    EXPECT_EQ(lien::_ref(42), "tavuclient:42");
    // The depot is found despite the case and the extra spaces, inside the name as well as around
    // it. Nothing is in stock, so the exit takes the level to -12: a shortage does not block the
    // synchronisation.
    EXPECT_TRUE(lien::synchroniser_livraison(7, "Toile", " dépôt   NORD", 12, "2025-03-14", "Dupont", "0042", true));
    auto m = lie(7);
    EXPECT_EQ(m.valeur("type_mouvement").toString(), "Sortie");
    EXPECT_EQ(m.valeur("quantite").toDouble(), 12.0);
    EXPECT_EQ(m.valeur("depot_id").toLongLong(), nord);
    EXPECT_EQ(m.valeur("date_mouvement").toString(), "2025-03-14");
    EXPECT_EQ(m.valeur("notes").toString(), "Livraison TavuClient — Dupont — BL n° 0042");
    EXPECT_EQ(niveau(toile, nord), -12.0);

    // The same operation without a source loses its movement, and the level returns from -12 to 0.
    // The call still returns true because the stock was handled.
    EXPECT_TRUE(lien::synchroniser_livraison(7, "Toile", "", 12, "2025-03-14", "Dupont", "0042"));
    EXPECT_FALSE(depot::mouvement_lie("tavuclient:7").has_value());
    EXPECT_EQ(niveau(toile, nord), 0.0);

    // A goods credit note reverses the direction: 5 come in, and the level rises from 0 to 5. With
    // an empty number, the notes leave out the BL part.
    EXPECT_TRUE(lien::synchroniser_livraison(8, "TOILE", "Dépôt Nord", 5, "", "Dupont", "", true,
                                             app::config::TYPE_AVOIR_MARCHANDISE));
    m = lie(8);
    EXPECT_EQ(m.valeur("type_mouvement").toString(), "Entrée");
    EXPECT_EQ(m.valeur("notes").toString(), "Retour TavuClient (avoir marchandise) — Dupont");
    EXPECT_EQ(niveau(toile, nord), 5.0);
    EXPECT_TRUE(lien::synchroniser_livraison(9, "Toile", "Dépôt Nord", 3, "", "", "4", true));
    // An empty client name is dropped together with its separator.
    EXPECT_EQ(lie(9).valeur("notes").toString(), "Livraison TavuClient — BL n° 4");
}

TEST_F(LiaisonAvecStock, ArticleOuDepotInconnuRetireLeMouvement)
{
    lien::synchroniser_livraison(7, "Toile", "Dépôt Nord", 4, "", "", "", true);
    // One unknown article, then one unknown depot: "Depot Nord" lacks its accents, and matching
    // ignores case and spaces but not accents.
    for (const auto& [article, source] : {std::pair<QString, QString>{"Soie", "Dépôt Nord"}, {"Toile", "Depot Nord"}}) {
        // The valid version is synchronised again before each case, because the previous pass
        // removed the movement.
        lien::synchroniser_livraison(7, "Toile", "Dépôt Nord", 4);
        EXPECT_TRUE(lien::synchroniser_livraison(7, article, source, 4));
        EXPECT_FALSE(depot::mouvement_lie("tavuclient:7").has_value()) << article.toStdString();
        EXPECT_EQ(niveau(toile, nord), 0.0);
    }
    lien::synchroniser_livraison(7, "Toile", "Dépôt Nord", 4);
    EXPECT_TRUE(lien::retirer_livraison(7));
    EXPECT_EQ(niveau(toile, nord), 0.0);
    // The journal length is taken before the call to show that removing a movement that never
    // existed returns true but leaves no entry.
    const auto avant = depot::lister_journal().size();
    EXPECT_TRUE(lien::retirer_livraison(99));  // jamais eu de mouvement
    EXPECT_EQ(depot::lister_journal().size(), avant);
}

TEST_F(LiaisonAvecStock, NomsEtUnitesDuStock)
{
    const qint64 ancien = depot::creer_depot("Ancien");
    // An archived depot is no longer offered as a source.
    depot::archiver_depot(ancien);
    depot::creer_depot("atelier");
    depot::creer_article({{"nom", "Bouton"}});
    // The order ignores case: by character code the capital D would come before the small a.
    EXPECT_EQ(lien::emplacements(), (QStringList{"atelier", "Dépôt Nord"}));
    EXPECT_EQ(lien::articles(), (QStringList{"Bouton", "Toile"}));
    EXPECT_EQ(lien::unite_article("  toile "), "Mètre");
    // A blank name is handled like an unknown article and has no unit.
    EXPECT_FALSE(lien::unite_article("   ").has_value());
    EXPECT_FALSE(lien::unite_article("Soie").has_value());
    // An article measured in metres gives "Métrage", another known article gives "Quantité", and
    // an unknown one keeps the label passed in.
    EXPECT_EQ(lien::libelle_quantite("Toile", "x"), "Métrage");
    EXPECT_EQ(lien::libelle_quantite("Bouton", "x"), "Quantité");
    EXPECT_EQ(lien::libelle_quantite("Soie", "x"), "x");
}

// --- Contrôle du stock -------------------------------------------------------------

TEST_F(LiaisonAvecStock, VerifierLivraison)
{
    const qint64 sud = depot::creer_depot("Sud");
    depot::creer_mouvement(toile, nord, "Entrée", 20);

    // The quantity may be text with a decimal comma, and its sign is dropped: "-12,5" is checked
    // as 12.5. The names come back as the stock spells them, not as typed.
    auto r = lien::verifier_livraison("toile", "dépôt nord", "-12,5");
    EXPECT_EQ(r, (commun::Enregistrement{{"statut", "ok"},
                                        {"disponible", 20.0},
                                        {"unite", "Mètre"},
                                        {"quantite", 12.5},
                                        {"article", "Toile"},
                                        {"emplacement", "Dépôt Nord"}}));
    // An excess of 0.0000000005 is absorbed as rounding noise, while 0.001 over the 20 available
    // is already a shortage.
    EXPECT_EQ(lien::verifier_livraison("Toile", "Dépôt Nord", 20.0000000005).valeur("statut").toString(), "ok");
    EXPECT_EQ(lien::verifier_livraison("Toile", "Dépôt Nord", 20.001).valeur("statut").toString(),
              "stock_insuffisant");

    // Une sortie liée de 10 déjà faite au même couple compte comme disponible.
    lien::synchroniser_livraison(5, "Toile", "Dépôt Nord", 10, "", "", "", true);
    // Operation 5 has already taken 10 of the 20. When that same operation is being edited its own
    // exit is given back, 10 + 10 = 20; without its id only 10 remain.
    EXPECT_EQ(lien::verifier_livraison("Toile", "Dépôt Nord", 15, 5).valeur("disponible").toDouble(), 20.0);
    EXPECT_EQ(lien::verifier_livraison("Toile", "Dépôt Nord", 15).valeur("disponible").toDouble(), 10.0);
    // The exit was made from the other depot, so nothing is given back here.
    EXPECT_EQ(lien::verifier_livraison("Toile", "Sud", 1, 5).valeur("disponible").toDouble(), 0.0);
    // An operation without a movement has nothing to give back.
    EXPECT_EQ(lien::verifier_livraison("Toile", "Dépôt Nord", 1, 77).valeur("disponible").toDouble(), 10.0);

    // Un retour n'est jamais en manque, même sur un stock négatif.
    depot::creer_mouvement(toile, sud, "Sortie", 5);
    r = lien::verifier_livraison("Toile", "Sud", 8, std::nullopt, app::config::TYPE_AVOIR_MARCHANDISE);
    EXPECT_EQ(r.valeur("statut").toString(), "ok");
    // The real level is still reported, -5, even though the status is ok.
    EXPECT_EQ(r.valeur("disponible").toDouble(), -5.0);

    // When a name is not found the record holds the status alone, without quantities. An empty
    // article or a blank source counts as unknown here, whereas the analysis of a whole note has
    // separate statuses for them.
    for (const auto& [article, source, statut] :
         {std::tuple<QString, QString, QString>{"Soie", "Sud", "article_inconnu"},
          {"", "Sud", "article_inconnu"},
          {"Toile", "Est", "emplacement_inconnu"},
          {"Toile", " ", "emplacement_inconnu"}}) {
        EXPECT_EQ(lien::verifier_livraison(article, source, 1), (commun::Enregistrement{{"statut", statut}}))
            << article.toStdString() << "/" << source.toStdString();
    }
}

TEST_F(LiaisonAvecStock, AnalyserBonCumuleLesLignesDuMemeCouple)
{
    depot::creer_mouvement(toile, nord, "Entrée", 70);
    // Both lines name the same article and depot in different spellings, and the second gives its
    // quantity as text; they must still draw on a single stock.
    const QList<commun::Enregistrement> lignes{{{"article", "Toile"}, {"source", "Dépôt Nord"}, {"quantite", 40}},
                                               {{"article", " toile "}, {"source", "dépôt nord"}, {"quantite", "50"}}};
    // The first line takes 40 from 70 and leaves 30. The second starts from those 30 and ends at
    // -20. "initial" stays at 70 on both, while "necessaire" accumulates: 40, then 40 + 50 = 90.
    const commun::Enregistrement premiere{{"statut", "ok"},    {"avant", 70.0},   {"apres", 30.0},
                                          {"initial", 70.0},   {"necessaire", 40.0}, {"unite", "Mètre"},
                                          {"article", "Toile"}, {"emplacement", "Dépôt Nord"}};
    const commun::Enregistrement seconde{{"statut", "stock_insuffisant"}, {"avant", 30.0},   {"apres", -20.0},
                                         {"initial", 70.0},               {"necessaire", 90.0}, {"unite", "Mètre"},
                                         {"article", "Toile"},            {"emplacement", "Dépôt Nord"}};
    const QList<commun::Enregistrement> attendu{premiere, seconde};
    EXPECT_EQ(lien::analyser_bon(lignes), attendu);

    const auto problemes = lien::problemes_bon(attendu);
    ASSERT_EQ(problemes.size(), 1);
    EXPECT_EQ(problemes[0].genre, "stock_insuffisant");
    // Lines are numbered from 1, and only the one where the stock runs out is named, though the
    // amount needed covers both.
    EXPECT_EQ(problemes[0].lignes, QList<int>{2});
    EXPECT_EQ(problemes[0].initial, 70.0);
    EXPECT_EQ(problemes[0].necessaire, 90.0);
    EXPECT_EQ(problemes[0].article, "Toile");
    EXPECT_EQ(problemes[0].emplacement, "Dépôt Nord");
    EXPECT_EQ(problemes[0].unite, "Mètre");

    // Le BL modifié : ses opérations enregistrées ont déjà pris 40 (stock 30).
    lien::synchroniser_livraison(101, "Toile", "Dépôt Nord", 25, "", "", "", true);
    lien::synchroniser_livraison(102, "Toile", "Dépôt Nord", 15, "", "", "", true);
    lien::synchroniser_livraison(103, "Toile", "Sud inconnu", 15, "", "", "", true);  // sans mouvement
    // 70 - 25 - 15 = 30; operation 103 took nothing because its depot is unknown.
    ASSERT_EQ(niveau(toile, nord), 30.0);
    // Passing the note's own operations gives their 40 back, 30 + 40 = 70, so the analysis matches
    // the one made before they were saved.
    EXPECT_EQ(lien::analyser_bon(lignes, {101, 102, 103}), attendu);
    // Without those ids the count starts from 30, and the very first line, which needs 40, is
    // already short.
    const auto sans = lien::analyser_bon(lignes);
    EXPECT_EQ(sans[0].valeur("initial").toDouble(), 30.0);
    EXPECT_EQ(sans[0].valeur("statut").toString(), "stock_insuffisant");
    EXPECT_EQ(sans[1].valeur("statut").toString(), "stock_insuffisant");
}

TEST_F(LiaisonAvecStock, AnalyserBonToleranceDuManque)
{
    depot::creer_mouvement(toile, nord, "Entrée", 10);
    // Same tolerance as for a single delivery: 1e-10 too much passes, 0.001 does not.
    for (const auto& [quantite, statut] : {std::pair<double, QString>{10.0 + 1e-10, "ok"},
                                           {10.0, "ok"},
                                           {10.001, "stock_insuffisant"}}) {
        const auto r = lien::analyser_bon({{{"article", "Toile"}, {"source", "Dépôt Nord"}, {"quantite", quantite}}});
        EXPECT_EQ(r[0].valeur("statut").toString(), statut) << quantite;
    }
}

TEST_F(LiaisonAvecStock, AnalyserBonStatutsDesLignesEtProblemesSansDoublon)
{
    const qint64 sud = depot::creer_depot("Sud");
    const qint64 bouton = depot::creer_article({{"nom", "Bouton"}});
    depot::creer_mouvement(toile, nord, "Entrée", 5);
    depot::creer_mouvement(toile, sud, "Entrée", 5);
    depot::creer_mouvement(bouton, nord, "Entrée", 5);
    const QList<commun::Enregistrement> lignes{
        {{"article", ""}, {"source", "Sud"}, {"quantite", 3}},                  // 1 vide
        {{"article", "Soie"}, {"source", " Sud "}, {"quantite", 2}},            // 2 article inconnu
        {{"article", "Toile"}, {"source", ""}, {"quantite", 2}},                // 3 sans source
        {{"article", "Toile"}, {"source", "Sud"}, {"quantite", "abc"}},         // 4 vide
        {{"article", "SOIE"}, {"source", "Nord"}, {"quantite", 1}},             // 5 article inconnu
        {{"article", "Toile"}, {"source", "Est"}, {"quantite", 1}},             // 6 dépôt inconnu
        {{"article", "Bouton"}, {"source", "EST"}, {"quantite", 1}},            // 7 dépôt inconnu
        {{"article", "Toile"}, {"source", "Sud"}, {"quantite", 4}},             // 8 ok
        {{"article", "Toile"}, {"source", "Dépôt Nord"}, {"quantite", 4}},      // 9 ok : autre dépôt
        {{"article", "Bouton"}, {"source", "Dépôt Nord"}, {"quantite", 4}},     // 10 ok : autre article
    };
    const auto analyse = lien::analyser_bon(lignes);
    QStringList statuts;
    for (const auto& r : analyse)
        statuts.append(r.valeur("statut").toString());
    // A missing article or an unreadable quantity makes a line "vide", even when its source is
    // valid. A missing source is reported only for a line that is otherwise filled in.
    EXPECT_EQ(statuts, (QStringList{"vide", "article_inconnu", "sans_source", "vide", "article_inconnu",
                                    "emplacement_inconnu", "emplacement_inconnu", "ok", "ok", "ok"}));
    // Names that are not found come back trimmed but with the case typed: " Sud " becomes "Sud",
    // and "EST" stays as it is.
    EXPECT_EQ(analyse[1], (commun::Enregistrement{{"statut", "article_inconnu"}, {"article", "Soie"},
                                                  {"emplacement", "Sud"}}));
    EXPECT_EQ(analyse[6], (commun::Enregistrement{{"statut", "emplacement_inconnu"}, {"article", "Bouton"},
                                                  {"emplacement", "EST"}}));

    const auto problemes = lien::problemes_bon(analyse);
    // Ten lines give two problems: empty lines and lines without a source are not reported, and
    // repeated unknown names are merged.
    ASSERT_EQ(problemes.size(), 2);
    EXPECT_EQ(problemes[0].genre, "article_inconnu");
    // "Soie" and "SOIE" are merged although their sources differ, so the article name is the key.
    // The first line found supplies the names shown.
    EXPECT_EQ(problemes[0].lignes, (QList<int>{2, 5}));
    EXPECT_EQ(problemes[0].article, "Soie");
    EXPECT_EQ(problemes[0].emplacement, "Sud");
    // The quantities and the unit stay unset, because no stock could be read for an unknown
    // article.
    EXPECT_FALSE(problemes[0].initial.has_value());
    EXPECT_FALSE(problemes[0].unite.has_value());
    EXPECT_FALSE(problemes[0].necessaire.has_value());
    EXPECT_EQ(problemes[1].genre, "emplacement_inconnu");
    EXPECT_EQ(problemes[1].lignes, (QList<int>{6, 7}));
    EXPECT_EQ(problemes[1].article, "Toile");

    // An empty note gives empty results in both steps, without a special status.
    EXPECT_TRUE(lien::analyser_bon({}).isEmpty());
    EXPECT_TRUE(lien::problemes_bon({}).isEmpty());
}

}  // namespace
