// Articles de la liste absents du stock et leur mise en stock à 0.
#include "articles_communs.h"

#include "articles_test.h"

#include "app/depot_parametres.h"
#include "tavustock/depot.h"
#include "support/ecriture_test.h"

#include <gtest/gtest.h>

namespace ac = articles_communs;
namespace sd = tavustock::depot;

namespace {

// Exercises putting listed articles into stock at quantity zero, with a client database and, in
// the tests that call creer_base_stock(), a stock database as well. Each test seeds sheets,
// sources, levels and movements through the fixture helpers, calls the functions under test, then
// reads the tables back. The helpers keep levels and movements apart: setting a level records no
// movement, and mouvement() touches no level. The tests need that split because a movement, not a
// level, is what fixes an article's unit.
class MiseEnStock : public tests::BaseArticles {
protected:
    // Mouvement écrit tel quel, sans toucher au stock.
    static void mouvement(qint64 article_id, qint64 depot_id, double quantite)
    {
        tests::ecrire(stock(), "INSERT INTO mouvements (date_mouvement, article_id, depot_id, type_mouvement, quantite, "
                         "cree_le) VALUES ('2026-01-02', ?, ?, 'Entrée', ?, '2026-01-02T10:00:00')",
                         {article_id, depot_id, quantite});
        stock().valider();
    }
    // COUNT(*) gives one row even when nothing matches, so 0 here means no match.
    static qint64 compte(const QString& sql, const commun::sqlite::Parametres& p = {})
    {
        return stock().valeur(sql, p).toLongLong();
    }
    // Keeps the order received, so comparing the result with a list also checks the sort.
    static QStringList noms(const QList<commun::Enregistrement>& absents)
    {
        QStringList n;
        for (const auto& a : absents)
            n.append(a.valeur("nom").toString());
        return n;
    }
    // The result of the lookup is dereferenced directly, so the sheet must already exist when this
    // is called.
    static qint64 id_fiche(const QString& nom) { return sd::article_par_nom(nom)->valeur("id").toLongLong(); }
};

// With no stock database the two entry points differ: the single call throws, while the batch
// returns normally and files the same message under the article's name. Listing absents gives an
// empty list even though « Lin » is in the client list.
TEST_F(MiseEnStock, SansStockRienNEstAbsentEtToutEstRefuse)
{
    lister("Lin");
    EXPECT_TRUE(ac::articles_absents_du_stock().isEmpty());
    try {
        ac::mettre_en_stock("Lin", {"Magasin"});
        FAIL() << "refus attendu";
    } catch (const ac::ErreurArticle& e) {
        EXPECT_EQ(e.message(), "TavuStock n'est pas utilisé sur ce poste.");
    }
    ac::Affectations affectations;
    affectations.definir("Lin", {{"Magasin"}, ""});
    // An entry without sources is passed over before the stock is even considered, so « Soie »
    // appears neither in the results nor in the errors.
    affectations.definir("Soie", {{}, "Mètre"});
    const auto r = ac::mettre_en_stock_plusieurs(affectations);
    EXPECT_TRUE(r.mis_en_stock.isEmpty());
    EXPECT_EQ(r.erreurs.cles(), QStringList({"Lin"}));
    EXPECT_EQ(r.erreurs.valeur("Lin"), "TavuStock n'est pas utilisé sur ce poste.");
    // Asking about the stock must not create its database as a side effect.
    EXPECT_FALSE(base_stock_existe());
}

// An article is absent when it has no stock row in an active source, unless its only sheet is
// archived. Blank names are dropped and spellings with the same key count once.
TEST_F(MiseEnStock, AbsentsUnParCleTriesEtSansLesArchivesNiLesStockes)
{
    creer_base_stock();
    const qint64 magasin = depot("Magasin");
    const qint64 ancien = depot("Ancien dépôt", false);
    lister("   ");
    lister("Été");
    lister("e\u0301te\u0301");  // même clé qu'« Été », et avant lui dans l'ordre de la liste
    lister("Neuf");
    lister("Archivé seul");
    fiche("Archivé seul", false);
    // One listed name matches two sheets here. The active one wins over the archived one and
    // supplies both the displayed name, « DOUBLE », and the unit.
    lister("Double");
    fiche("double", false);
    fiche("DOUBLE", true, {{"unite", "Mètre"}});
    lister("Zéro");
    // A row at quantity 0 in an active source is enough to count as stocked, so « Zéro » must not
    // come out.
    quantite(fiche("Zéro"), magasin, 0);
    lister("Ailleurs");
    // The 4 units sit in an archived source, which does not count, so the article is still absent.
    // Its unit also stays modifiable, since a level alone does not fix it.
    quantite(fiche("Ailleurs", true, {{"unite", "Mètre"}}), ancien, 4);
    lister("Bougé");
    // A movement of quantity 0 in an archived source is enough to fix the unit, even with no stock
    // row.
    mouvement(fiche("Bougé"), ancien, 0);

    const auto absents = ac::articles_absents_du_stock();
    // « été » comes after « Neuf »: the sort ignores case but does not file é under e.
    ASSERT_EQ(noms(absents), QStringList({"Ailleurs", "Bougé", "DOUBLE", "Neuf", "été"}));
    // Same order as the names above. A null unit marks an article that has no sheet yet, whose
    // unit is therefore still free.
    const struct {
        QVariant unite;
        bool modifiable;
    } attendus[] = {{"Mètre", true}, {"Quantité", false}, {"Mètre", true}, {QVariant(), true}, {QVariant(), true}};
    for (int i = 0; i < absents.size(); ++i) {
        SCOPED_TRACE(absents[i].valeur("nom").toString().toStdString());
        EXPECT_EQ(absents[i].valeur("unite"), attendus[i].unite);
        EXPECT_EQ(absents[i].valeur("unite_modifiable").toBool(), attendus[i].modifiable);
    }
}

TEST_F(MiseEnStock, NouvelArticleDansLUniteDeTravailPuisPlusAbsent)
{
    const struct {
        QString unite_travail;
        QString unite;  // demandée
        // An empty request takes the working unit, a known unit overrides it, and an unknown one
        // such as « kg » falls back to the working unit.
        QString attendue;
    } cas[] = {{"metre", "", "Mètre"}, {"quantite", "", "Quantité"}, {"quantite", "Mètre", "Mètre"},
               {"metre", "kg", "Mètre"}};
    creer_base_stock();
    const qint64 magasin = depot("Magasin");
    int n = 0;
    for (const auto& k : cas) {
        // A new name for each case, because the sheet made by the previous one already has a
        // movement and its unit could no longer change.
        const QString nom = QString("Article %1").arg(++n);
        SCOPED_TRACE(nom.toStdString());
        app::depot::definir_parametre("unite_travail", k.unite_travail);
        lister(nom);
        // The name is trimmed, the blank source is skipped, and « MAGASIN » finds « Magasin »
        // whatever the case.
        const qint64 id = ac::mettre_en_stock("  " + nom + " ", {"  ", "MAGASIN"}, k.unite, "2026-03-04");
        EXPECT_EQ(id, id_fiche(nom));
        EXPECT_EQ(sd::obtenir_article(id)->valeur("nom"), nom);
        EXPECT_EQ(sd::obtenir_article(id)->valeur("unite"), k.attendue);
        EXPECT_FALSE(noms(ac::articles_absents_du_stock()).contains(nom));
        // Even at zero the operation leaves a dated movement with its note. That movement is what
        // fixes the unit from then on.
        const auto mvt = stock().premiere_ligne(
            "SELECT type_mouvement, quantite, date_mouvement, notes FROM mouvements WHERE article_id = ? AND "
            "depot_id = ?",
            {id, magasin});
        ASSERT_TRUE(mvt);
        EXPECT_EQ(mvt->valeur(0), "Ajustement inventaire");
        EXPECT_EQ(mvt->valeur(1).toDouble(), 0.0);
        EXPECT_EQ(mvt->valeur(2), "2026-03-04");
        EXPECT_EQ(mvt->valeur(3), ac::NOTE_MISE_EN_STOCK);
        EXPECT_EQ(niveau(id, magasin), 0.0);
    }
}

// Putting an existing sheet into stock reuses it and returns its id. The requested unit is applied
// only if the sheet has no movement in any source, archived ones included: « Libre » goes to
// Mètre, while « Bougé », moved once in « Ancien », keeps Quantité.
TEST_F(MiseEnStock, FicheExistanteUniteSuivieSeulementSansMouvement)
{
    creer_base_stock();
    const qint64 magasin = depot("Magasin");
    const qint64 ancien = depot("Ancien", false);
    const qint64 libre = fiche("Libre", true, {{"unite", "Quantité"}});
    const qint64 bouge = fiche("Bougé", true, {{"unite", "Quantité"}});
    const qint64 archive = fiche("Rangé", false, {{"unite", "Quantité"}});
    mouvement(bouge, ancien, 0);

    EXPECT_EQ(ac::mettre_en_stock("libre", {"Magasin"}, "Mètre"), libre);
    EXPECT_EQ(ac::mettre_en_stock("Bougé", {"Magasin"}, "Mètre"), bouge);
    EXPECT_EQ(ac::mettre_en_stock("Rangé", {"Ancien"}, "Mètre"), archive);
    EXPECT_EQ(sd::obtenir_article(libre)->valeur("unite"), "Mètre");
    EXPECT_EQ(sd::obtenir_article(bouge)->valeur("unite"), "Quantité");
    // La fiche et la source archivées le restent.
    EXPECT_EQ(sd::obtenir_article(archive)->valeur("actif").toLongLong(), 0);
    EXPECT_EQ(sd::obtenir_depot(ancien)->valeur("actif").toLongLong(), 0);
    EXPECT_EQ(niveau(archive, ancien), 0.0);
    // Counts rows rather than reading levels, since a missing row also reads as 0. The two are «
    // Libre » and « Bougé »; « Rangé » went to the other source.
    EXPECT_EQ(compte("SELECT COUNT(*) FROM stock WHERE depot_id = ?", {magasin}), 2);
}

TEST_F(MiseEnStock, SourceQuiALArticleInchangeeEtReprisePossibleApresUnRefus)
{
    creer_base_stock();
    const qint64 magasin = depot("Magasin");
    const qint64 id = fiche("Lin");
    // This level is set without a movement, so the movement counts below start from zero.
    quantite(id, magasin, 7.5);

    // La deuxième source n'existe pas : la première reste faite.
    try {
        ac::mettre_en_stock("Lin", {"Magasin", "Atelier"});
        FAIL() << "refus attendu";
    } catch (const ac::ErreurArticle& e) {
        EXPECT_EQ(e.message(), "La source « Atelier » n'existe pas.");
    }
    EXPECT_EQ(niveau(id, magasin), 7.5);
    // « Magasin » already holds the article, so it gets neither a reset nor a movement, and «
    // Atelier » failed before writing one.
    EXPECT_EQ(compte("SELECT COUNT(*) FROM mouvements"), 0);

    const qint64 atelier = depot("Atelier");
    // The same call can simply be repeated once the source exists: « Magasin » is skipped again
    // and only « Atelier » is filled, hence a single movement in the whole table.
    EXPECT_EQ(ac::mettre_en_stock("Lin", {"Magasin", "Atelier"}), id);
    EXPECT_EQ(niveau(id, magasin), 7.5);
    EXPECT_EQ(compte("SELECT COUNT(*) FROM mouvements WHERE depot_id = ?", {atelier}), 1);
    EXPECT_EQ(compte("SELECT COUNT(*) FROM mouvements"), 1);
}

// The name is checked first, then the sources, and both before any write. No-break spaces count as
// blanks, and the message quotes the cleaned name.
TEST_F(MiseEnStock, RefusAvantToute)
{
    creer_base_stock();
    depot("Magasin");
    const struct {
        QString nom;
        QStringList sources;
        QString message;
    } cas[] = {
        {" \u00A0 ", {"Magasin"}, "Nom d'article vide."},
        {" Toile\u00A0bleue ", {}, "Aucune source choisie pour « Toile bleue »."},
        {"Toile", {" ", "\u202F"}, "Aucune source choisie pour « Toile »."},
    };
    for (const auto& k : cas) {
        try {
            ac::mettre_en_stock(k.nom, k.sources);
            // ADD_FAILURE rather than FAIL, so that the remaining cases still run.
            ADD_FAILURE() << "refus attendu : " << k.message.toStdString();
        } catch (const ac::ErreurArticle& e) {
            EXPECT_EQ(e.message(), k.message);
        }
    }
    // « Toile » is a valid name, so a sheet here would mean it was created before the sources were
    // checked.
    EXPECT_TRUE(noms_fiches().isEmpty());
}

// The batch follows the order in which the entries were defined, not the alphabet: « Zinc » comes
// before « Acier ». A failure is recorded and the loop goes on to the next article.
TEST_F(MiseEnStock, LotDansLOrdreSansSourceLaisseEtEchecsNotes)
{
    creer_base_stock();
    depot("Magasin");
    ac::Affectations affectations;
    affectations.definir("Zinc", {{"Magasin"}, "Mètre"});
    // No source chosen means left for later, not an error, so this name must appear in neither
    // result.
    affectations.definir("Oublié", {{}, "Mètre"});
    affectations.definir("Perdu", {{"Nulle part"}, ""});
    affectations.definir("Acier", {{"Magasin"}, ""});
    const auto r = ac::mettre_en_stock_plusieurs(affectations, "2026-02-01");
    EXPECT_EQ(r.mis_en_stock, QStringList({"Zinc", "Acier"}));
    EXPECT_EQ(r.erreurs.cles(), QStringList({"Perdu"}));
    EXPECT_EQ(r.erreurs.valeur("Perdu"), "La source « Nulle part » n'existe pas.");
    // Ce que l'article en échec a écrit avant de tomber reste.
    EXPECT_EQ(noms_fiches(), QStringList({"Zinc", "Perdu", "Acier"}));
    EXPECT_EQ(sd::obtenir_article(id_fiche("Zinc"))->valeur("unite"), "Mètre");
}

}  // namespace
