// Création d'un article dans les deux bases : liste, activité, prix, fiche de
// stock et quantités de départ ; et sa création depuis la page Articles.
#include "articles_communs.h"
#include "catalogue_articles.h"

#include "articles_test.h"

#include "app/depot_clients.h"
#include "app/depot_listes.h"
#include "app/depot_parametres.h"
#include "app/tarifs.h"

#include <gtest/gtest.h>

namespace ac = articles_communs;
namespace ca = catalogue_articles;

namespace {

// The helpers read the tables directly, so that what was really written is checked alongside the
// result that creer_article_partout returns.
class Creation : public tests::BaseArticles {
protected:
    // The connection is a parameter because the same count is needed on the client database and on
    // the stock database.
    static qint64 compte(commun::sqlite::Connexion& c, const QString& sql, const QVariantList& p = {})
    {
        return c.valeur(sql, p).toLongLong();
    }
    // (type, quantité, notes) des mouvements, dans l'ordre d'écriture.
    static QStringList mouvements()
    {
        // Each movement becomes one string such as "Entrée|6|note", so type, quantity, note and
        // order are compared together. Whole quantities print without decimals.
        QStringList m;
        for (const auto& l : stock().lignes("SELECT type_mouvement, quantite, notes FROM mouvements ORDER BY id"))
            m.append(l.valeur(0).toString() + "|" + QString::number(l.valeur(1).toDouble()) + "|" +
                     l.valeur(2).toString());
        return m;
    }
    static qint64 id_depot(const QString& nom) { return stock().valeur("SELECT id FROM depots WHERE nom = ?", {nom}).toLongLong(); }
};

// The note tells the two cases apart: DEPART goes with the first stock line of an article in a
// source, AJOUT with a quantity added to a line that already exists.
const QString DEPART = "Stock de départ (article créé depuis TavuClient)";
const QString AJOUT = "Stock ajouté à la création de l'article (TavuClient)";

TEST_F(Creation, NomVideRefuseSansRienEcrire)
{
    creer_base_stock();
    // The journal is compared with its own earlier count, not with zero, so entries made during
    // setup do not matter.
    const qint64 journal = compte(conn(), "SELECT COUNT(*) FROM journal");
    // A null name, plain spaces and special spaces are all empty once cleaned.
    for (const QString& nom : {QString(), QString("   "), QString("\u00A0 \u202F")}) {
        SCOPED_TRACE(nom.toStdString());
        // EXPECT_THROW would check the type alone; the catch is needed to compare the message
        // shown to the user.
        try {
            ac::creer_article_partout(nom, "Mode", "", {{"Dépôt", 3}}, 10);
            FAIL() << "pas de refus";
        } catch (const ac::ErreurArticle& e) {
            EXPECT_EQ(QString(e.what()), "Indiquez le nom de l'article.");
        }
        EXPECT_THROW(ca::creer(nom, "Mode", "", {{"Dépôt", 3}}, 10), ac::ErreurArticle);
    }
    // Activity, source, quantity and price were all usable, so empty tables show that the name is
    // checked before the first write.
    EXPECT_TRUE(liste().isEmpty());
    EXPECT_EQ(compte(conn(), "SELECT COUNT(*) FROM journal"), journal);
    EXPECT_EQ(compte(conn(), "SELECT COUNT(*) FROM tarifs_articles"), 0);
    EXPECT_EQ(compte(stock(), "SELECT COUNT(*) FROM articles"), 0);
    EXPECT_EQ(compte(stock(), "SELECT COUNT(*) FROM depots"), 0);
}

TEST_F(Creation, SansSourceLeCoteClientSeulEtPasDeBaseDeStock)
{
    // The name is cleaned to "Tube 20" and the price "27,5" is read with its decimal comma. The
    // one source is blank, so it is dropped with its quantity of 4, and the article counts as
    // having no source.
    const auto r = ac::creer_article_partout("  Tube\u00A0 20 ", "Plomberie", "", {{"  ", 4}}, "27,5");
    EXPECT_EQ(r.nom, "Tube 20");
    EXPECT_FALSE(r.article_stock_id.has_value());
    EXPECT_TRUE(r.sources.vide());
    EXPECT_FALSE(r.deja_en_stock);
    EXPECT_EQ(liste(), QStringList{"Tube 20"});
    EXPECT_EQ(app::depot::activite_pour_article("tube 20"), "Plomberie");
    EXPECT_EQ(app::tarifs::obtenir_prix_base("Tube 20"), 27.5);
    EXPECT_FALSE(base_stock_existe());

    // Une valeur de la liste déjà là à la casse ASCII près reste telle quelle ;
    // une source choisie crée la base de stock qui manquait.
    const auto s = ac::creer_article_partout("TUBE 20", "", "", {{"Dépôt", ""}});
    EXPECT_EQ(liste(), QStringList{"Tube 20"});
    EXPECT_TRUE(base_stock_existe());
    // The new record takes the name as typed this time, while the list keeps its older spelling.
    EXPECT_EQ(noms_fiches(), QStringList{"TUBE 20"});
    EXPECT_TRUE(s.article_stock_id.has_value());
}

TEST_F(Creation, PrixNulOuVideNEcritRien)
{
    // Null, empty text, integer zero and floating zero all mean "no price". The same article is
    // created again on each turn, which must not write one either.
    for (const QVariant& prix : {QVariant(), QVariant(""), QVariant(0), QVariant(0.0)}) {
        ac::creer_article_partout("Satin", "", "", {}, prix);
        EXPECT_EQ(compte(conn(), "SELECT COUNT(*) FROM tarifs_articles"), 0);
        // Not even a journal entry is left for a price that was not given.
        EXPECT_EQ(compte(conn(), "SELECT COUNT(*) FROM journal WHERE action = 'Tarif'"), 0);
    }
}

TEST_F(Creation, SourcesEtQuantitesDeDepart)
{
    creer_base_stock();
    const qint64 archive = depot("Magasin", false);
    // Four ways to read a quantity: empty text gives 0, "12,5" gives 12.5, -3 loses its sign and
    // gives 3, and "abc" gives 0.
    const auto r = ac::creer_article_partout(
        "Tube 20", "", "", {{"Dépôt A", ""}, {" magasin ", "12,5"}, {"Atelier", -3}, {"Réserve", "abc"}});
    ASSERT_TRUE(r.article_stock_id.has_value());
    EXPECT_FALSE(r.deja_en_stock);
    // The result lists the sources under their cleaned, typed names: "magasin" here, although the
    // stored source is called "Magasin".
    EXPECT_EQ(r.sources.cles(), QStringList({"Dépôt A", "magasin", "Atelier", "Réserve"}));
    EXPECT_EQ(r.sources.valeurs(), QList<double>({0.0, 12.5, 3.0, 0.0}));

    // La source archivée de même clé est réactivée et garde son nom.
    EXPECT_EQ(id_depot("Magasin"), archive);
    EXPECT_EQ(compte(stock(), "SELECT actif FROM depots WHERE id = ?", {archive}), 1);
    // Three sources are new and the fourth is the reactivated one, so no duplicate was made.
    EXPECT_EQ(compte(stock(), "SELECT COUNT(*) FROM depots"), 4);
    const qint64 a = *r.article_stock_id;
    EXPECT_EQ(niveau(a, id_depot("Dépôt A")), 0.0);
    // A source given with a zero quantity still gets its stock line: four sources, four lines.
    EXPECT_EQ(compte(stock(), "SELECT COUNT(*) FROM stock WHERE article_id = ?", {a}), 4);
    EXPECT_EQ(niveau(a, archive), 12.5);
    EXPECT_EQ(niveau(a, id_depot("Atelier")), 3.0);
    // The first stock line is recorded as an adjustment even when the quantity is 0.
    EXPECT_EQ(mouvements(), QStringList({"Ajustement inventaire|0|" + DEPART, "Ajustement inventaire|12.5|" + DEPART,
                                         "Ajustement inventaire|3|" + DEPART, "Ajustement inventaire|0|" + DEPART}));
}

TEST_F(Creation, SourcesEnDoubleEtFicheDejaStockee)
{
    creer_base_stock();
    const qint64 f = fiche("Tube 20", true, {{"unite", "Quantité"}});
    const qint64 d = depot("Dépôt A");
    // The article already has 4 in this source, so what follows is added to it and not set as a
    // starting quantity.
    quantite(f, d, 4);
    // Même texte nettoyé : une entrée, la dernière quantité ; casse différente :
    // même source, une entrée chacune.
    const auto r = ac::creer_article_partout("tube 20", "", "Mètre",
                                             {{"Dépôt A", 1}, {"Dépôt\u00A0A ", 6}, {"DÉPÔT A", 0}, {"Neuf", 2}, {"neuf", 5}});
    EXPECT_TRUE(r.deja_en_stock);
    EXPECT_EQ(r.article_stock_id, f);
    // "Dépôt A" and its variant with a no-break space become the same text: one entry, at the
    // place of the first, with the later quantity 6 in place of 1.
    EXPECT_EQ(r.sources.cles(), QStringList({"Dépôt A", "DÉPÔT A", "Neuf", "neuf"}));
    EXPECT_EQ(r.sources.valeurs(), QList<double>({6.0, 0.0, 2.0, 5.0}));
    // 4 already there, plus 6, plus 0 from "DÉPÔT A", which is the same source, makes 10.
    EXPECT_EQ(niveau(f, d), 10.0);
    // "Neuf" creates the source with 2, then "neuf" finds it and adds 5.
    EXPECT_EQ(niveau(f, id_depot("Neuf")), 7.0);
    // Four entries give three movements: adding 0 to an existing line writes none, unlike a 0 that
    // opens a line.
    EXPECT_EQ(mouvements(), QStringList({"Entrée|6|" + AJOUT, "Ajustement inventaire|2|" + DEPART, "Entrée|5|" + AJOUT}));
    // La fiche existante garde son nom et son unité.
    EXPECT_EQ(noms_fiches(), QStringList{"Tube 20"});
    EXPECT_EQ(stock().valeur("SELECT unite FROM articles WHERE id = ?", {f}).toString(), "Quantité");
}

TEST_F(Creation, FicheArchiveeReactiveeAvecUneSource)
{
    creer_base_stock();
    // Archived and measured in "Quantité", so that both the reactivation and the unit left
    // untouched can be seen.
    const qint64 f = fiche("Jellaba", false, {{"unite", "Quantité"}});
    const auto r = ac::creer_article_partout("JELLABA", "", "Mètre", {{"Boutique", 1}});
    EXPECT_TRUE(r.deja_en_stock);
    EXPECT_EQ(r.article_stock_id, f);
    const auto l = stock().premiere_ligne("SELECT actif, modifie_le, unite FROM articles WHERE id = ?", {f});
    EXPECT_EQ(l->valeur(0).toLongLong(), 1);
    // Differing from this fixed stamp shows that the reactivation renewed the modification date.
    EXPECT_NE(l->valeur(1).toString(), "2026-01-01T10:00:00");
    EXPECT_EQ(l->valeur(2).toString(), "Quantité");
    // The journal must hold exactly one entry for the reactivation, tied to this record.
    EXPECT_EQ(compte(stock(), "SELECT COUNT(*) FROM journal WHERE action = 'Modification' AND entite = 'article' "
                              "AND entite_id = ? AND detail = 'Réactivé'",
                     {f}),
              1);
}

TEST_F(Creation, UniteDeLaFicheCreee)
{
    // "Mètre" and "Quantité", written exactly so, win over the work setting. Other text, such as
    // "metre" or nothing, falls back to the setting: with "quantite" set, asking for "metre" gives
    // "Quantité".
    struct Cas {
        QString travail;
        QString unite;
        QString attendue;
    };
    const QList<Cas> cas = {{"metre", "Mètre", "Mètre"},       {"quantite", "Mètre", "Mètre"},
                            {"quantite", "Quantité", "Quantité"}, {"metre", "metre", "Mètre"},
                            {"metre", "", "Mètre"},             {"quantite", "", "Quantité"},
                            {"quantite", "metre", "Quantité"}};
    int n = 0;
    for (const Cas& c : cas) {
        SCOPED_TRACE((c.travail + "/" + c.unite).toStdString());
        app::depot::definir_parametre("unite_travail", c.travail);
        // Each row needs a new name: an existing record keeps its unit, which would hide the
        // result of the later rows.
        const QString nom = "Article " + QString::number(++n);
        const auto r = ac::creer_article_partout(nom, "", c.unite, {{"Dépôt", 1}});
        EXPECT_EQ(stock().valeur("SELECT unite FROM articles WHERE id = ?", {*r.article_stock_id}).toString(),
                  c.attendue);
    }
}

TEST_F(Creation, DepuisLaPageArticles)
{
    creer_base_stock();
    // Sans source, la fiche est créée quand le stock sert ici.
    app::depot::definir_parametre("unite_travail", "quantite");
    // No unit is given either, so the record takes the one of the work setting.
    const auto r = ca::creer("Écharpe", "Mode", "", {}, 12);
    ASSERT_TRUE(r.article_stock_id.has_value());
    EXPECT_EQ(stock().valeur("SELECT unite FROM articles WHERE id = ?", {*r.article_stock_id}).toString(), "Quantité");
    EXPECT_TRUE(r.sources.vide());
    // A record without a source has no stock line at all, not a line at 0.
    EXPECT_EQ(compte(stock(), "SELECT COUNT(*) FROM stock"), 0);

    // Un article actif sous une autre casse, d'autres accents ou d'autres
    // espaces est refusé sans rien écrire.
    const qint64 journal = compte(conn(), "SELECT COUNT(*) FROM journal");
    for (const QString& nom : {QString("ÉCHARPE"), QString("E\u0301charpe"), QString("  écharpe\u00A0")}) {
        try {
            ca::creer(nom, "Autre", "", {{"Dépôt", 5}}, 3);
            FAIL() << "pas de refus";
        } catch (const ac::ErreurArticle& e) {
            // The message quotes the name as typed, once cleaned, and not the stored spelling
            // "Écharpe".
            EXPECT_EQ(QString(e.what()), "« " + app::depot::normaliser_nom(nom) + " » existe déjà.");
        }
    }
    // The refusal comes before the source "Dépôt" and the price of 3 are handled, so neither
    // database changes.
    EXPECT_EQ(compte(conn(), "SELECT COUNT(*) FROM journal"), journal);
    EXPECT_EQ(liste(), QStringList{"Écharpe"});
    EXPECT_EQ(compte(stock(), "SELECT COUNT(*) FROM depots"), 0);

    // Une fiche archivée laisse créer sans source : le nom revient dans la
    // liste, la fiche reste archivée et aucune autre n'est faite.
    const qint64 archivee = fiche("Satin", false);
    const auto s = ca::creer("satin");
    // No id comes back because an archived record is reactivated only when a source is given, as
    // with "Jellaba" above.
    EXPECT_FALSE(s.article_stock_id.has_value());
    EXPECT_EQ(liste(), QStringList({"Écharpe", "satin"}));
    EXPECT_EQ(noms_fiches(), QStringList({"Écharpe", "Satin"}));
    EXPECT_EQ(compte(stock(), "SELECT actif FROM articles WHERE id = ?", {archivee}), 0);
}

// When this computer has no stock database, creating an article from the page must not make one.
TEST_F(Creation, DepuisLaPageArticlesSansStockRienDuStock)
{
    const auto r = ca::creer("Velours");
    EXPECT_FALSE(r.article_stock_id.has_value());
    EXPECT_EQ(liste(), QStringList{"Velours"});
    EXPECT_FALSE(base_stock_existe());
}

}  // namespace
