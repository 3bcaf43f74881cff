// Harmonisation des listes d'articles : la liste du poste suit les tarifs et
// les fiches de stock, et les articles de la liste reçoivent leur fiche.
#include "articles_communs.h"

#include "articles_test.h"

#include "app/base_donnees.h"
#include "app/depot_listes.h"
#include "app/depot_parametres.h"
#include "support/ecriture_test.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace ac = articles_communs;

namespace {

// harmoniser works from what both databases hold and from two stamps kept in the settings: one for
// the first pass over the list, one for the first creation of stock records. The tests set up
// these states, run a pass, then read the tables again.
class Harmonisation : public tests::BaseArticles {
protected:
    // The two switches and the installed creation function are global and outlive a test, so they
    // are put back here or the next test would inherit them.
    void TearDown() override
    {
        // An empty function brings back the normal creation of records.
        ac::interne::_installer_creation_fiche({});
        ac::_creation_fiches_autorisee = false;
        ac::_automatique = false;
        BaseArticles::TearDown();
    }
    // An absent setting reads as an empty text, so isEmpty() below means that the stamp was never
    // written.
    static QString reglage(const QString& cle) { return app::depot::parametre(cle, QString()); }
    static QStringList activites()
    {
        QStringList a;
        for (const auto& l : conn().lignes("SELECT article FROM correspondance_articles ORDER BY article"))
            a.append(l.valeur(0).toString());
        return a;
    }
    // Repart d'une liste vide, sans réglage de l'harmonisation, avec une base
    // de stock neuve ou sans base de stock.
    static void repartir(bool avec_stock)
    {
        tests::ecrire(conn(), "DELETE FROM listes");
        // Without this the stamps of the previous row would remain, and its next pass would no
        // longer count as a first one.
        tests::ecrire(conn(), "DELETE FROM parametres WHERE cle IN (?, ?, 'unite_travail')",
                        {ac::CLE_PREMIERE_HARMONISATION, ac::CLE_PREMIERES_FICHES});
        conn().valider();
        // The stock connection must be closed before its folder is removed; otherwise it would
        // stay attached to deleted files.
        tavustock::base_donnees::fermer();
        QDir(tests::dossier_donnees_stock()).removeRecursively();
        if (avec_stock)
            creer_base_stock();
    }
    static QString unite_de(const QString& nom)
    {
        return stock().valeur("SELECT unite FROM articles WHERE nom = ?", {nom}).toString();
    }
};

TEST_F(Harmonisation, UnePasseDeLaListe)
{
    creer_base_stock();
    const qint64 client = ajouter_client("Atlas");
    lister("Jellaba");
    fiche("jellaba");                 // même clé : rien à faire
    fiche("Satin\u00A0  uni");        // fiche hors liste : son nom normalisé entre
    prix_base("Toile Coton", 3);      // le prix et la fiche écrivent autrement
    fiche("toile  coton");            // le même article : l'orthographe du prix, une fois
    lister("Velours");
    fiche("VELOURS", false);          // seule fiche archivée : la valeur sort
    prix_base("velours ", 9);         // et son prix ne la ramène pas
    ajouter_operation(client, {{"article", "Velours"}});
    lister("Lin");
    fiche("Lin", false);
    fiche("LIN");                     // active et archivée : la valeur reste
    prix_base("", 1);                 // noms vides ignorés
    prix_base("   ", 2);

    // `false` asks for the list alone: no stock record may be created in this pass.
    const auto r = ac::harmoniser(false);
    // Prices are taken before stock records, which explains both the order and the spelling "Toile
    // Coton" kept for the two writings.
    EXPECT_EQ(r.ajoutes_liste, QStringList({"Toile Coton", "Satin uni"}));
    // A price and an operation do not hold back an article whose records are all archived; "Lin"
    // stays because "LIN" is active.
    EXPECT_EQ(r.retires_liste, QStringList({"Velours"}));
    EXPECT_TRUE(r.fiches_creees.isEmpty());
    EXPECT_EQ(liste(), QStringList({"Jellaba", "Lin", "Toile Coton", "Satin uni"}));
    // Rien d'enregistré n'est touché.
    EXPECT_EQ(compter("SELECT COUNT(*) FROM tarifs_articles"), 4);
    EXPECT_EQ(compter("SELECT COUNT(*) FROM operations WHERE article = 'Velours'"), 1);
    EXPECT_EQ(noms_fiches().size(), 6);
}

TEST_F(Harmonisation, PremierePasseReprendOperationsEtActivites)
{
    const qint64 client = ajouter_client("Atlas");
    ajouter_operation(client, {{"article", " Bobine "}});
    activite("Ardoise", "Bâtiment");
    // An empty stamp is what makes the next call a first pass, which also reads operations and
    // activities.
    EXPECT_TRUE(reglage(ac::CLE_PREMIERE_HARMONISATION).isEmpty());

    EXPECT_EQ(ac::harmoniser().ajoutes_liste, QStringList({"Ardoise", "Bobine"}));
    // The stamp is a date and a time separated by a space, to the second.
    EXPECT_TRUE(QRegularExpression("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$")
                    .match(reglage(ac::CLE_PREMIERE_HARMONISATION))
                    .hasMatch());
    EXPECT_FALSE(base_stock_existe());

    // Ensuite seuls les prix et les fiches apportent des noms.
    ajouter_operation(client, {{"article", "Cuivre"}});
    activite("Dentelle", "Mode");
    prix_special(client, "Étain", 4);
    // "Cuivre" comes from an operation and "Dentelle" from an activity, so they are now ignored;
    // the special price still brings in "Étain".
    EXPECT_EQ(ac::harmoniser().ajoutes_liste, QStringList({"Étain"}));
}

TEST_F(Harmonisation, PremieresFichesDansLUniteDeTravail)
{
    // A setting that is missing or unknown, such as "autre", gives "Mètre".
    const struct {
        QString unite_travail;  // vide : non réglée
        QString unite;
    } cas[] = {{"", "Mètre"}, {"metre", "Mètre"}, {"quantite", "Quantité"}, {"autre", "Mètre"}};
    for (const auto& k : cas) {
        SCOPED_TRACE(k.unite_travail.toStdString());
        // Each row needs a new stock database: "Toile" would otherwise keep the record and unit of
        // the row before.
        repartir(true);
        if (!k.unite_travail.isEmpty())
            app::depot::definir_parametre("unite_travail", k.unite_travail);
        ac::autoriser_creation_fiches();
        lister("Toile");
        lister("Satin");
        // Same key as "Satin" in the list, so that article already has its record and "Toile"
        // alone gets one.
        fiche("satin");

        const auto r = ac::harmoniser();
        EXPECT_EQ(r.fiches_creees, QStringList({"Toile"}));
        EXPECT_EQ(unite_de("Toile"), k.unite);
        EXPECT_FALSE(reglage(ac::CLE_PREMIERES_FICHES).isEmpty());
    }
}

TEST_F(Harmonisation, ApresLesPremieresFichesUnArticleInutiliseQuitteLaListe)
{
    creer_base_stock();
    ac::autoriser_creation_fiches();
    // A pass over empty data, run only to write the stamp. From then on, an article in the list
    // must be used to stay there.
    ac::harmoniser();
    ASSERT_FALSE(reglage(ac::CLE_PREMIERES_FICHES).isEmpty());

    const qint64 client = ajouter_client("Atlas");
    for (const char* nom : {"Oubli", "Avec prix", "Prix spécial", "Vendu"})
        lister(QString::fromUtf8(nom));
    // An activity does not count as use: "Oubli" has nothing else and leaves, while the other
    // three are held by a base price, a special price and an operation.
    activite("oubli ", "Mode");
    activite("Vendu", "Mode");
    prix_base("Avec prix", 3);
    prix_special(client, "PRIX SPÉCIAL", 4);
    ajouter_operation(client, {{"article", "vendu"}});

    const auto r = ac::harmoniser();
    EXPECT_EQ(r.retires_liste, QStringList({"Oubli"}));
    EXPECT_EQ(r.fiches_creees, QStringList({"Avec prix", "Prix spécial", "Vendu"}));
    // The activity goes with the article it describes, found by key since it was stored as "oubli
    // ".
    EXPECT_EQ(activites(), QStringList({"Vendu"}));
    EXPECT_EQ(noms_fiches(), QStringList({"Avec prix", "Prix spécial", "Vendu"}));
}

// Creating records takes three things at once: the request, an existing stock database and the
// permission. Each row removes one of them.
TEST_F(Harmonisation, SansCreationPermiseAucuneFicheNiRetrait)
{
    const struct {
        const char* nom;
        bool stock;
        bool permise;
        bool creer;
    } cas[] = {{"sans fiches demandées", true, true, false},
               {"sans base de stock", false, true, true},
               {"création non permise", true, false, true}};
    for (const auto& k : cas) {
        SCOPED_TRACE(k.nom);
        repartir(k.stock);
        // Set directly because a row may need the switch off as well as on.
        ac::_creation_fiches_autorisee = k.permise;
        lister("Toile");

        auto r = ac::harmoniser(k.creer);
        EXPECT_TRUE(r.fiches_creees.isEmpty());
        EXPECT_TRUE(reglage(ac::CLE_PREMIERES_FICHES).isEmpty());
        // A pass must not create the stock database, even when records are requested and allowed.
        EXPECT_EQ(base_stock_existe(), k.stock);

        // Même après une première passe des fiches, rien ne sort faute d'usage.
        app::depot::definir_parametre(ac::CLE_PREMIERES_FICHES, "2026-01-01 10:00:00");
        r = ac::harmoniser(k.creer);
        // "Toile" has no price, operation or record, yet it stays: removal for lack of use goes
        // together with the permission to create.
        EXPECT_TRUE(r.vide());
        EXPECT_EQ(liste(), QStringList({"Toile"}));
    }
}

TEST_F(Harmonisation, RefusDUneFicheEstPasse)
{
    creer_base_stock();
    ac::autoriser_creation_fiches();
    lister("Refusé");
    lister("Toile");
    prix_base("Refusé", 5);  // utilisé : reste candidat après la première passe
    // Refuses one name and hands the others to the real creation. ErreurValeur means that the
    // record itself is refused, so the pass skips it and goes on.
    ac::interne::_installer_creation_fiche([](const commun::Enregistrement& d) -> qint64 {
        if (d.valeur("nom").toString() == QString::fromUtf8("Refusé"))
            throw commun::ErreurValeur("Refus forcé.");
        return tavustock::depot::creer_article(d);
    });

    auto r = ac::harmoniser();
    EXPECT_EQ(r.fiches_creees, QStringList({"Toile"}));
    // The refused article stays in the list even though it has no record.
    EXPECT_EQ(liste(), QStringList({"Refusé", "Toile"}));

    // Réessayée à la passe suivante.
    ac::interne::_installer_creation_fiche({});
    r = ac::harmoniser();
    EXPECT_EQ(r.fiches_creees, QStringList({"Refusé"}));
}

TEST_F(Harmonisation, ErreurDeStockageRemonteEtLaisseLaCleVide)
{
    creer_base_stock();
    ac::autoriser_creation_fiches();
    lister("Batiste");
    lister("Toile");
    // Unlike a refused record, a storage error concerns the database itself and must stop the
    // pass. Code 5 is SQLite's "busy".
    ac::interne::_installer_creation_fiche([](const commun::Enregistrement& d) -> qint64 {
        if (d.valeur("nom").toString() == "Toile")
            throw commun::sqlite::ErreurSqlite(5, "database is locked");
        return tavustock::depot::creer_article(d);
    });

    EXPECT_THROW(ac::harmoniser(), commun::sqlite::ErreurSqlite);
    // With the stamp still empty, the next pass counts as a first one again and can finish the
    // work.
    EXPECT_TRUE(reglage(ac::CLE_PREMIERES_FICHES).isEmpty());
    EXPECT_EQ(noms_fiches(), QStringList({"Batiste"}));  // créée avant l'erreur, elle reste
}

TEST_F(Harmonisation, ErreurEnCoursDeListeAnnuleSesEcritures)
{
    creer_base_stock();
    lister("Velours");
    fiche("Velours", false);
    // "Velours" has only an archived record and would leave the list. The missing table makes the
    // pass fail, and the list must then come back as it was.
    conn().executer_script("DROP TABLE tarifs_clients;");

    EXPECT_THROW(ac::harmoniser(false), commun::sqlite::ErreurSqlite);
    // A transaction left open would carry the half-done writes into whatever commits next.
    EXPECT_FALSE(conn().en_transaction());
    EXPECT_EQ(liste(), QStringList({"Velours"}));
    EXPECT_TRUE(reglage(ac::CLE_PREMIERE_HARMONISATION).isEmpty());
}

TEST_F(Harmonisation, SansErreurPourLesFenetres)
{
    creer_base_stock();
    fiche("Toile");
    // This is a running total of changed rows, so an equal value later proves that nothing was
    // written in between.
    const qint64 avant = conn().changements_totaux();

    // Mode automatique éteint : rien n'est lu ni écrit.
    EXPECT_FALSE(ac::harmoniser_sans_erreur().has_value());
    EXPECT_EQ(conn().changements_totaux(), avant);
    EXPECT_TRUE(liste().isEmpty());

    ac::activer_automatique();
    // Even in automatic mode, a closed client database gives no result, and the call must not open
    // it.
    app::base_donnees::fermer();
    EXPECT_FALSE(ac::harmoniser_sans_erreur().has_value());
    EXPECT_FALSE(app::base_donnees::connexion_principale_ouverte());

    // Opens the client database again; the automatic mode is still on, so the same call now does
    // its work.
    conn();
    const auto r = ac::harmoniser_sans_erreur();
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->ajoutes_liste, QStringList({"Toile"}));

    // The storage error that harmoniser lets through becomes an empty result here, so a window can
    // call this without handling exceptions.
    conn().executer_script("DROP TABLE listes;");
    EXPECT_FALSE(ac::harmoniser_sans_erreur().has_value());
}

TEST_F(Harmonisation, DeuxiemePasseSansRienChanger)
{
    creer_base_stock();
    ac::autoriser_creation_fiches();
    const qint64 client = ajouter_client("Atlas");
    // The data gives the first pass work of each kind: names to add from a price, a record and an
    // operation, a value to remove, and records to create.
    lister("Toile");
    lister("Velours");
    fiche("velours", false);
    fiche("Satin");
    prix_base("Lin", 4);
    ajouter_operation(client, {{"article", "Bobine"}});
    ASSERT_FALSE(ac::harmoniser().vide());

    const qint64 client_avant = conn().changements_totaux();
    const qint64 stock_avant = stock().changements_totaux();
    // The second pass must find nothing to do and leave both totals alone; writing a stamp again,
    // for example, would raise the client's.
    EXPECT_TRUE(ac::harmoniser().vide());
    EXPECT_EQ(conn().changements_totaux(), client_avant);
    EXPECT_EQ(stock().changements_totaux(), stock_avant);
}

TEST_F(Harmonisation, DeuxValeursDUneCleSortentUneParPasse)
{
    creer_base_stock();
    // The double space and the capital vanish in the key, so both values match the one archived
    // record.
    lister("Étoile  bleue");
    lister("étoile bleue");
    fiche("ÉTOILE BLEUE", false);

    // A pass removes one value for each key, so two values need two passes and the third finds
    // nothing left.
    EXPECT_EQ(ac::harmoniser(false).retires_liste, QStringList({"Étoile  bleue"}));
    EXPECT_EQ(ac::harmoniser(false).retires_liste, QStringList({"étoile bleue"}));
    EXPECT_TRUE(ac::harmoniser(false).vide());
    EXPECT_TRUE(liste().isEmpty());
}

}  // namespace
