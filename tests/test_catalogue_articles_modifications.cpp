// Modifications de la page Articles : champs des deux bases, renommage et
// fusion, quantités par source, archivage, historique et suppression.
#include "catalogue_articles.h"

#include "articles_test.h"

#include "app/depot_parametres.h"
#include "app/tarifs.h"
#include "serveur_reseau.h"
#include "tavustock/depot.h"
#include "support/ecriture_test.h"

#include <QJsonObject>

#include <gtest/gtest.h>

#include <memory>

namespace ca = catalogue_articles;
namespace sd = tavustock::depot;
using articles_communs::ErreurArticle;

namespace {

class Modifications : public tests::BaseArticles {
protected:
    void TearDown() override
    {
        // The active session outlives a test. Left in place, it would make later tests in the same
        // process run as if on the network, where deletion is refused.
        serveur_reseau::definir_session_active(nullptr);
        tests::BaseArticles::TearDown();
    }
    static void mouvement(qint64 article_id, qint64 depot_id, double quantite)
    {
        // Writes the movement row directly and leaves the stock table alone, so a test can have a
        // history with no matching quantity. The commit makes the row part of the saved state
        // before the code under test runs.
        tests::ecrire(stock(), "INSERT INTO mouvements (date_mouvement, article_id, depot_id, type_mouvement, quantite, "
                         "cree_le) VALUES ('2026-01-02', ?, ?, 'Entrée', ?, '2026-01-02T10:00:00')",
                         {article_id, depot_id, quantite});
        stock().valider();
    }
    // The id must exist, since the optional is dereferenced unchecked. The result is a snapshot:
    // call it again after each change to see the new values.
    static commun::Enregistrement fiche_stock(qint64 id) { return *sd::obtenir_article(id); }
    static QString activite_de(const QString& article)
    {
        // A missing row and an empty activity both read as an empty string. NOCASE also hides a
        // difference in case, so this helper cannot prove which spelling was stored.
        return conn().valeur("SELECT activite FROM correspondance_articles WHERE article = ? COLLATE NOCASE",
                             {article}).toString();
    }
    static qint64 nombre_de(commun::sqlite::Connexion& c, const QString& sql, const commun::sqlite::Parametres& p = {})
    {
        return c.valeur(sql, p).toLongLong();
    }
    // Le message du refus attendu, "" sans refus.
    template <typename F>
    static QString refus(F&& f)
    {
        // Only ErreurArticle counts as a refusal. Any other exception goes through and fails the
        // test instead of passing for an expected message.
        try {
            f();
        } catch (const ErreurArticle& e) {
            return e.message();
        }
        return QString();
    }
};

TEST_F(Modifications, ChampsDuClientSansToucherAuStock)
{
    lister("Tissu bleu");
    const auto r = ca::modifier("TISSU  bleu", {{"categorie", " Mode "}, {"prix_base", 12.5}, {"autre", "x"}});
    // The result carries the spelling of the list, not the one typed with two spaces, and false
    // because nothing was merged. The unknown key "autre" is ignored without an error.
    EXPECT_EQ(r, (ca::ResultatModification{"Tissu bleu", false}));
    EXPECT_EQ(activite_de("Tissu bleu"), "Mode");
    EXPECT_EQ(app::tarifs::obtenir_prix_base("Tissu bleu"), 12.5);
    EXPECT_FALSE(base_stock_existe());

    // Une clé présente s'applique même vide.
    ca::modifier("Tissu bleu", {{"categorie", QVariant()}, {"prix_base", ""}});
    // A null category deletes the row and an empty price deletes the price. A caller that wants to
    // leave a field alone must therefore leave its key out of the map.
    EXPECT_EQ(nombre_de(conn(), "SELECT COUNT(*) FROM correspondance_articles"), 0);
    EXPECT_FALSE(app::tarifs::obtenir_prix_base("Tissu bleu"));

    EXPECT_EQ(refus([] { ca::modifier("Inconnu", {}); }), "Article introuvable : Inconnu");
    // The no-break space counts as blank, so this name is empty once cleaned.
    EXPECT_EQ(refus([] { ca::modifier("Tissu bleu", {{"nom", " \u00A0 "}}); }),
              "Le nom de l'article ne peut pas être vide.");
}

TEST_F(Modifications, ChampsDuStockCreentLaFicheDansLUniteDeTravail)
{
    app::depot::definir_parametre("unite_travail", "quantite");
    lister("Lin");
    ca::modifier("Lin", {{"seuil", "abc"}});
    const auto cree = sd::article_par_nom("Lin");
    ASSERT_TRUE(cree);
    const qint64 id = cree->valeur("id").toLongLong();
    // An unreadable threshold, "abc", is stored as 0 but still creates the record, whose unit
    // comes from the "unite_travail" setting.
    EXPECT_EQ(cree->valeur("unite"), "Quantité");
    EXPECT_EQ(sd::nombre(cree->valeur("seuil_reappro")), 0.0);

    // Fills fields that the next call does not mention, to prove that an update keeps them instead
    // of rewriting the whole record with defaults.
    tests::ecrire(stock(), "UPDATE articles SET notes = 'à garder', code_barres = '123' WHERE id = ?", {id});
    stock().valider();
    ca::modifier("Lin", {{"seuil", "7,5"}, {"prix_revient", 3}});
    auto f = fiche_stock(id);
    // The threshold came in as the text "7,5": a decimal comma is accepted.
    EXPECT_EQ(sd::nombre(f.valeur("seuil_reappro")), 7.5);
    EXPECT_EQ(sd::nombre(f.valeur("prix_revient")), 3.0);
    EXPECT_EQ(f.valeur("code_barres"), "123");
    EXPECT_EQ(f.valeur("notes"), "à garder");
    EXPECT_EQ(f.valeur("nom"), "Lin");

    ca::modifier("Lin", {{"code_barres", " 9 87 "}});
    f = fiche_stock(id);
    // Inner spaces go as well as outer ones: " 9 87 " becomes "987".
    EXPECT_EQ(f.valeur("code_barres"), "987");
    EXPECT_EQ(sd::nombre(f.valeur("seuil_reappro")), 7.5);
    EXPECT_EQ(sd::nombre(f.valeur("prix_revient")), 3.0);
}

TEST_F(Modifications, UniteBloqueeSeulementParUnMouvementNonNul)
{
    creer_base_stock();
    const qint64 magasin = depot("Magasin");
    lister("Lin");
    const qint64 id = fiche("Lin", true, {{"unite", "Mètre"}});

    ca::modifier("Lin", {{"unite", ""}});
    // An empty unit falls back to "Quantité". The change goes through because the record has no
    // movement yet; the zero movement added next does not block it either.
    EXPECT_EQ(fiche_stock(id).valeur("unite"), "Quantité");
    mouvement(id, magasin, 0);
    ca::modifier("Lin", {{"unite", "Mètre"}});
    EXPECT_EQ(fiche_stock(id).valeur("unite"), "Mètre");

    mouvement(id, magasin, 2);
    EXPECT_EQ(refus([] { ca::modifier("Lin", {{"unite", "Quantité"}, {"seuil", 4}}); }),
              "L'unité de « Lin » ne peut plus changer : il a déjà des mouvements de stock (les quantités passées "
              "n'auraient plus de sens).");
    // The refusal covers the whole call: the threshold of 4 sent with the unit must not be saved,
    // so the check has to come before any write to the record.
    EXPECT_EQ(fiche_stock(id).valeur("unite"), "Mètre");
    EXPECT_EQ(sd::nombre(fiche_stock(id).valeur("seuil_reappro")), 0.0);
    // Même unité : rien ne bloque.
    ca::modifier("Lin", {{"unite", "Mètre"}, {"seuil", 4}});
    EXPECT_EQ(sd::nombre(fiche_stock(id).valeur("seuil_reappro")), 4.0);
}

TEST_F(Modifications, RenommageEtFusion)
{
    creer_base_stock();
    lister("Tissu bleu");
    lister("Soie");
    const qint64 id = fiche("Tissu bleu");

    // Des espaces en plus ne renomment rien.
    EXPECT_EQ(ca::modifier("Tissu bleu", {{"nom", " Tissu\u00A0 bleu "}}),
              (ca::ResultatModification{"Tissu bleu", false}));
    EXPECT_EQ(liste(), QStringList({"Tissu bleu", "Soie"}));

    // La casse seule : la nouvelle graphie partout, sans fusion.
    EXPECT_EQ(ca::modifier("Tissu bleu", {{"nom", "TISSU Bleu"}, {"categorie", "Mode"}}),
              (ca::ResultatModification{"TISSU Bleu", false}));
    EXPECT_TRUE(liste().contains("TISSU Bleu"));
    EXPECT_FALSE(liste().contains("Tissu bleu"));
    EXPECT_EQ(fiche_stock(id).valeur("nom"), "TISSU Bleu");
    // The category sent in the same call as the new spelling is applied to the renamed article,
    // unlike in the merge below.
    EXPECT_EQ(activite_de("TISSU Bleu"), "Mode");

    // Vers un article connu : fusion, et rien d'autre de l'appel.
    EXPECT_EQ(ca::modifier("TISSU Bleu", {{"nom", "soie"}, {"categorie", "Luxe"}, {"prix_base", 9}, {"seuil", 3}}),
              (ca::ResultatModification{"soie", true}));
    // On a merge the category, price and threshold of the call are dropped, so the target is not
    // overwritten by values typed for the other article. "Soie" had no stock record, and the one
    // from "TISSU Bleu" still answers under its id.
    EXPECT_NE(activite_de("soie"), "Luxe");
    EXPECT_FALSE(app::tarifs::obtenir_prix_base("soie"));
    EXPECT_EQ(sd::nombre(fiche_stock(id).valeur("seuil_reappro")), 0.0);
}

TEST_F(Modifications, DefinirQuantiteCommeUnComptage)
{
    creer_base_stock();
    lister("Lin");
    const qint64 id = fiche("Lin");

    // The return value is the gap between the count and the previous level: 12.5 - 0 here, then
    // 12.5 - 12.5 = 0, then 10 - 12.5 = -2.5. The source does not exist yet; it is created under
    // its trimmed name.
    EXPECT_EQ(ca::definir_quantite("lin", " Atelier ", "12,5", "2026-05-06"), 12.5);
    const auto atelier = sd::depot_par_nom("Atelier");
    ASSERT_TRUE(atelier);
    const qint64 atelier_id = atelier->valeur("id").toLongLong();
    EXPECT_EQ(niveau(id, atelier_id), 12.5);
    EXPECT_EQ(ca::definir_quantite("Lin", "atelier", 12.5, "", "Recompté"), 0.0);
    EXPECT_EQ(ca::definir_quantite("Lin", "Atelier", 10), -2.5);

    const auto mvts = stock().lignes(
        "SELECT type_mouvement, quantite, notes, date_mouvement, uid <> '', modifie_le <> '', ref_externe, motif "
        "FROM mouvements WHERE article_id = ? ORDER BY id",
        {id});
    // Three movements for three counts: the one that changed nothing is recorded too, with a
    // quantity of 0. ASSERT protects the indexed reads that follow.
    ASSERT_EQ(mvts.size(), 3);
    EXPECT_EQ(mvts[0].valeur(0), "Ajustement inventaire");
    EXPECT_EQ(mvts[0].valeur(1).toDouble(), 12.5);
    // With no note given, the default one is stored; "Recompté" replaces it in the second
    // movement.
    EXPECT_EQ(mvts[0].valeur(2), ca::NOTE_QUANTITE);
    EXPECT_EQ(mvts[0].valeur(3), "2026-05-06");
    EXPECT_EQ(mvts[1].valeur(1).toDouble(), 0.0);
    EXPECT_EQ(mvts[1].valeur(2), "Recompté");
    EXPECT_EQ(mvts[2].valeur(1).toDouble(), -2.5);
    for (const auto& m : mvts) {
        // Columns 4 and 5 are the SQL tests uid <> '' and modifie_le <> ''. A NULL would read as
        // false here, so both fields must really be filled.
        EXPECT_TRUE(m.valeur(4).toBool());
        EXPECT_TRUE(m.valeur(5).toBool());
        EXPECT_EQ(m.valeur(6), "");
        EXPECT_EQ(m.valeur(7), "");
    }

    EXPECT_EQ(refus([] { ca::definir_quantite("Lin", "Atelier", -1); }), "La quantité ne peut pas être négative.");
    EXPECT_EQ(niveau(id, atelier_id), 10.0);
    // refus() cannot serve here: an empty source name raises commun::ErreurValeur, not
    // ErreurArticle. ADD_FAILURE covers the case where nothing is thrown.
    try {
        ca::definir_quantite("Lin", "  ", 1);
        ADD_FAILURE() << "refus attendu";
    } catch (const commun::ErreurValeur& e) {
        EXPECT_EQ(e.message(), "Le nom du dépôt est obligatoire.");
    }
}

TEST_F(Modifications, DefinirQuantiteReactiveFicheEtSourceArchivees)
{
    creer_base_stock();
    const qint64 ancien = depot("Ancien", false);
    const qint64 id = fiche("Rangé", false);
    ASSERT_TRUE(liste().isEmpty());

    EXPECT_EQ(ca::definir_quantite("RANGÉ", "ancien", 3), 3.0);
    EXPECT_EQ(fiche_stock(id).valeur("actif").toLongLong(), 1);
    EXPECT_NE(fiche_stock(id).valeur("modifie_le"), "2026-01-01T10:00:00");
    EXPECT_EQ(sd::obtenir_depot(ancien)->valeur("actif").toLongLong(), 1);
    // The list receives the spelling typed in the call, "RANGÉ", although the stock record was
    // created as "Rangé". Finding that record also shows that É and é share a key.
    EXPECT_EQ(liste(), QStringList({"RANGÉ"}));
    EXPECT_EQ(niveau(id, ancien), 3.0);

    // Sans fiche : créée dans l'unité de travail, et le nom entre dans la liste.
    app::depot::definir_parametre("unite_travail", "metre");
    ca::definir_quantite("Neuf", "Ancien", 1);
    EXPECT_EQ(sd::article_par_nom("Neuf")->valeur("unite"), "Mètre");
    EXPECT_TRUE(liste().contains("Neuf"));
}

TEST_F(Modifications, RetirerSourceSeulementVide)
{
    creer_base_stock();
    const qint64 magasin = depot("Magasin");
    const qint64 id = fiche("Lin");
    mouvement(id, magasin, 0);

    // A negative remainder blocks the removal just as a positive one does: the rule is "empty",
    // not "nothing left to sell".
    quantite(id, magasin, -3);
    EXPECT_EQ(refus([] { ca::retirer_source("Lin", "Magasin"); }),
              "Il reste -3 de « Lin » dans « Magasin ». Mettez d'abord la quantité à 0 (ou transférez-la vers une "
              "autre source).");
    quantite(id, magasin, 1e-10);
    ca::retirer_source("lin", "MAGASIN");
    // 1e-10 is treated as zero, so a rounding residue does not block the removal. Only the stock
    // row goes; the movement stays as history.
    EXPECT_EQ(nombre_de(stock(), "SELECT COUNT(*) FROM stock"), 0);
    EXPECT_EQ(nombre_de(stock(), "SELECT COUNT(*) FROM mouvements"), 1);
    EXPECT_EQ(stock().valeur("SELECT detail FROM journal WHERE action = 'Modification' AND entite = 'article' AND "
                             "entite_id = ? ORDER BY id DESC LIMIT 1",
                             {id}),
              "Retiré de la source « Magasin »");

    // Source ou article inconnus : rien.
    quantite(id, magasin, 5);
    ca::retirer_source("Lin", "Nulle part");
    ca::retirer_source("Inconnu", "Magasin");
    EXPECT_EQ(niveau(id, magasin), 5.0);
}

TEST_F(Modifications, HistoriqueEtDroitDeSupprimer)
{
    const qint64 client = ajouter_client("Atlas");
    lister("Lin");
    ajouter_operation(client, {{"article", " LIN "}});
    ajouter_operation(client, {{"article", "Lin"}});
    // " LIN " and "Lin" count as the same article, hence 2. With no stock database the other three
    // figures are 0 and reading them is no error.
    EXPECT_EQ(ca::historique("Lin"), (ca::HistoriqueCatalogue{2, 0, 0, 0.0}));

    creer_base_stock();
    const qint64 magasin = depot("Magasin");
    const qint64 id = fiche("Lin");
    mouvement(id, magasin, 0);
    mouvement(id, magasin, 4);
    sd::creer_achat(sd::creer_fournisseur("Fournil"), id, magasin, "2026-01-03", 2, 1.5);
    // The zero movement is not counted and the purchase has its own counter, which leaves 1
    // movement and 1 purchase. The last figure, 2.0, matches the quantity purchased, not the 4 of
    // the movement inserted by hand.
    EXPECT_EQ(ca::historique("lin"), (ca::HistoriqueCatalogue{2, 1, 1, 2.0}));

    const struct {
        QString nom;
        QString raison;
    } cas[] = {
        {"Lin", "Il a déjà un historique : 2 opération(s) TavuClient, 1 mouvement(s) de stock, 1 achat(s). "
                "Archivez-le à la place."},
        {"Sans rien", ""},
    };
    // The two halves of the pair must agree: deletion is allowed exactly when the reason is empty.
    for (const auto& k : cas)
        EXPECT_EQ(ca::peut_supprimer(k.nom), std::make_pair(k.raison.isEmpty(), k.raison));

    serveur_reseau::definir_session_active(
        std::make_shared<serveur_reseau::Session>("http://principal", "jeton", QJsonObject{{"nom", "a"}}));
    // On the network the history is still the first reason given; the network message appears only
    // for an article that would otherwise be deletable.
    EXPECT_EQ(ca::peut_supprimer("Lin").second, cas[0].raison);
    EXPECT_EQ(ca::peut_supprimer("Sans rien"),
              std::make_pair(false, QString("En réseau, un article ne peut pas être effacé (les autres postes le "
                                            "renverraient). Archivez-le : il disparaît partout de la même façon.")));
    // supprimer() applies the same rule itself, so a caller that skips peut_supprimer() gets the
    // same message as an exception.
    EXPECT_EQ(refus([] { ca::supprimer("Sans rien"); }), ca::peut_supprimer("Sans rien").second);
}

TEST_F(Modifications, SupprimerEffaceLesFichesSansHistoriqueDeLaCle)
{
    creer_base_stock();
    const qint64 magasin = depot("Magasin");
    lister("Lin");
    prix_base("Lin", 4);
    activite("Lin", "Mode");
    const qint64 id = fiche("Lin");
    const qint64 double_vide = fiche("LIN ", false);
    const qint64 double_plein = fiche("lin", false);
    // A stock row at 0 and a movement of 0 do not count as history, so they must not prevent the
    // deletion. They disappear with the record, as the counts below show.
    quantite(id, magasin, 0);
    mouvement(id, magasin, 0);
    // A real movement on a record with the same key does not stop the article from being deleted;
    // it only keeps that one record.
    mouvement(double_plein, magasin, 6);

    ca::supprimer(" lin");
    EXPECT_TRUE(liste().isEmpty());
    EXPECT_EQ(nombre_de(conn(), "SELECT COUNT(*) FROM tarifs_articles"), 0);
    EXPECT_EQ(nombre_de(conn(), "SELECT COUNT(*) FROM correspondance_articles"), 0);
    EXPECT_FALSE(sd::obtenir_article(id));
    EXPECT_FALSE(sd::obtenir_article(double_vide));
    // La fiche de même clé qui a son propre historique reste, ses mouvements avec.
    EXPECT_TRUE(sd::obtenir_article(double_plein));
    EXPECT_EQ(nombre_de(stock(), "SELECT COUNT(*) FROM mouvements"), 1);
    EXPECT_EQ(nombre_de(stock(), "SELECT COUNT(*) FROM stock"), 0);
    // One entry for each record deleted, id and double_vide; the record that was kept gets none.
    EXPECT_EQ(nombre_de(stock(), "SELECT COUNT(*) FROM journal WHERE action = 'Suppression' AND entite = 'article'"),
              2);
    EXPECT_EQ(stock().valeur("SELECT detail FROM journal WHERE action = 'Suppression' AND entite_id = ?", {id}),
              "Article « Lin » supprimé");
}

TEST_F(Modifications, ArchiverPuisReactiver)
{
    lister("Lin");
    ca::archiver("Lin");
    EXPECT_TRUE(liste().isEmpty());
    // Sans stock, la réactivation remet le nom dans la liste.
    ca::reactiver(" Lin ");
    EXPECT_EQ(liste(), QStringList({"Lin"}));

    // From here on the stock database exists, so archiving must also switch the record's actif
    // field and not just take the name off the list.
    creer_base_stock();
    const qint64 id = fiche("Lin");
    prix_base("Lin", 4);
    ca::archiver("Lin");
    EXPECT_TRUE(liste().isEmpty());
    EXPECT_EQ(fiche_stock(id).valeur("actif").toLongLong(), 0);
    ca::reactiver("LIN");
    EXPECT_EQ(fiche_stock(id).valeur("actif").toLongLong(), 1);
    // The call said "LIN" but the list gets back "Lin", the spelling of the stock record.
    EXPECT_EQ(liste(), QStringList({"Lin"}));
    // Les prix retirés ne reviennent pas.
    EXPECT_FALSE(app::tarifs::obtenir_prix_base("Lin"));
}

}  // namespace
