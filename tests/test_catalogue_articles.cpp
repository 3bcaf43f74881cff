// Fiches du catalogue pour la page Articles : construction depuis les deux
// bases, alertes, filtres, recherche d'une fiche et choix proposés.
#include "catalogue_articles.h"

#include "articles_test.h"

#include "app/depot_listes.h"

#include <gtest/gtest.h>

namespace ca = catalogue_articles;
using ca::FicheCatalogue;
using ca::SourceFiche;

namespace {

QStringList noms(const QList<FicheCatalogue>& fiches)
{
    QStringList n;
    for (const auto& f : fiches)
        n.append(f.nom);
    return n;
}

// Returns the first card whose name matches exactly, case and accents included. The pointer aims
// into the list passed in, so that list must stay alive while it is used: keep the result of
// lister() in a variable first.
const FicheCatalogue* carte(const QList<FicheCatalogue>& fiches, const QString& nom)
{
    for (const auto& f : fiches)
        if (f.nom == nom)
            return &f;
    return nullptr;
}

class Catalogue : public tests::BaseArticles {};

TEST_F(Catalogue, SansStockLesChampsDuStockRestentVides)
{
    const qint64 a = ajouter_client("Atlas");
    const qint64 b = ajouter_client("Baraka");
    lister("Tissu");
    prix_base("Tissu", 5);
    activite("TISSU ", "Mode");
    prix_special(a, "tissu", 4);
    // Four spellings (case, trailing space, no-break space) must land on the same card. Two
    // clients each have a special price under a different spelling, hence prix_speciaux == 2
    // below.
    prix_special(b, "Tissu\u00A0", 4.5);

    FicheCatalogue attendue;
    attendue.nom = "Tissu";
    attendue.categorie = "Mode";
    attendue.prix_base = 5.0;
    attendue.prix_speciaux = 2;
    EXPECT_EQ(ca::lister(), QList<FicheCatalogue>({attendue}));
    EXPECT_EQ(ca::lister(true), QList<FicheCatalogue>({attendue}));
    EXPECT_TRUE(ca::sources().isEmpty());
    EXPECT_FALSE(ca::interne::_fiche_stock(ca::interne::_stock(), "Tissu").has_value());
    // Checked after the reads above on purpose: listing, reading the sources or looking up a
    // record must not create the stock database as a side effect.
    EXPECT_FALSE(base_stock_existe());

    // Une opération qui a besoin du stock le crée.
    const auto stock = ca::interne::_stock_obligatoire();
    EXPECT_TRUE(base_stock_existe());
    EXPECT_TRUE(commun::sqlite::table_existe(stock.connexion(), "stock"));
}

TEST_F(Catalogue, FichesDesDeuxBases)
{
    creer_base_stock();
    const qint64 atelier = depot("atelier");
    // Mixed case here tests the order of the sources. A plain byte comparison would put "Boutique"
    // before "atelier"; the expected lists have "atelier" first.
    const qint64 boutique = depot("Boutique");
    const qint64 ferme = depot("Ancien", false);
    for (const char* nom : {"Coton", "Satin", "Lin", "Soie", "Zinc"})
        lister(nom);

    // Seule fiche archivée : la carte reste active et porte ses données.
    const qint64 coton = fiche("coton", false, {{"unite", "Mètre"}, {"seuil_reappro", 3}, {"prix_revient", 2.5},
                                                {"code_barres", "123"}});
    quantite(coton, boutique, 3);
    quantite(coton, atelier, 2);
    quantite(coton, ferme, 7);  // dépôt archivé : compté nulle part
    // Même clé : l'active l'emporte ; entre deux actives, la première lue.
    fiche("SATIN", false);
    // The archived twin was added first, so taking simply the first record read would give the
    // wrong id. For "Lin" both records are active and the earlier one is expected.
    const qint64 satin = fiche("satin");
    const qint64 lin = fiche("Lin");
    fiche("LIN ");
    fiche("Velours (fusionné dans Satin)", false);
    fiche("Alpaga", false);
    fiche("Jute");  // active mais hors de la liste : pas de carte
    // Prix par clé : une ligne avec prix l'emporte, dans les deux ordres.
    prix_base("soie", QVariant());
    prix_base("Soie ", 8);
    prix_base("Zinc", 6);
    prix_base("ZINC ", QVariant());

    const auto fiches = ca::lister();
    EXPECT_EQ(noms(fiches), QStringList({"Coton", "Lin", "Satin", "Soie", "Zinc"}));

    FicheCatalogue c;
    c.nom = "Coton";
    c.unite = "Mètre";
    c.sources = {SourceFiche{atelier, "atelier", 2.0}, SourceFiche{boutique, "Boutique", 3.0}};
    // 3 in Boutique plus 2 in atelier gives 5; the 7 held in the archived source is left out of
    // both the total and the source list. As 5 is above the threshold of 3, no alert is set on the
    // expected card.
    c.stock_total = 5.0;
    c.seuil = 3.0;
    c.prix_revient = 2.5;
    c.code_barres = "123";
    c.article_id = coton;
    EXPECT_EQ(*carte(fiches, "Coton"), c);
    EXPECT_EQ(carte(fiches, "Satin")->article_id, satin);
    EXPECT_EQ(carte(fiches, "Lin")->article_id, lin);
    EXPECT_EQ(carte(fiches, "Lin")->unite, "Quantité");
    EXPECT_EQ(carte(fiches, "Soie")->prix_base, 8.0);
    EXPECT_EQ(carte(fiches, "Zinc")->prix_base, 6.0);
    // Without a stock record the id is an empty optional, not 0, so callers must test it before
    // using it.
    EXPECT_EQ(carte(fiches, "Soie")->article_id, std::nullopt);

    // Archivées à la demande, après toutes les actives ; jamais celles d'une fusion.
    const auto avec = ca::lister(true);
    // "Alpaga" would come first alphabetically; its last place shows that active cards are sorted
    // ahead of archived ones. "Velours (fusionné dans Satin)" is archived too but stays out.
    EXPECT_EQ(noms(avec), QStringList({"Coton", "Lin", "Satin", "Soie", "Zinc", "Alpaga"}));
    EXPECT_FALSE(avec.last().actif);
    EXPECT_EQ(ca::sources(), QStringList({"atelier", "Boutique"}));

    EXPECT_EQ(ca::interne::_fiche_stock(ca::interne::_stock(), " SATIN")->valeur("id").toLongLong(), satin);
    EXPECT_FALSE(ca::interne::_fiche_stock(ca::interne::_stock(), "Soie").has_value());
}

TEST_F(Catalogue, Alertes)
{
    creer_base_stock();
    const qint64 d = depot("Boutique");
    // A stock of 0 or less is "rupture" only when a source exists, whatever the threshold. With no
    // source the total counts as 0 against the threshold: F (0 < 10) is "sous_seuil", while C,
    // with threshold 0, has no alert. The comparison is strict: 9.5 under 10 warns, 10 does not.
    const struct {
        const char* nom;
        double seuil;
        std::optional<double> stock;  // rien : aucune source
        const char* alerte;
    } cas[] = {
        {"A zéro", 0, 0.0, "rupture"},  {"B négatif", 5, -2.0, "rupture"},  {"C sans source", 0, {}, ""},
        {"D 9,5", 10, 9.5, "sous_seuil"}, {"E au seuil", 10, 10.0, ""},      {"F sans source", 10, {}, "sous_seuil"},
        {"G sans seuil", 0, 0.5, ""},
    };
    for (const auto& k : cas) {
        lister(QString::fromUtf8(k.nom));
        const qint64 id = fiche(QString::fromUtf8(k.nom), true, {{"seuil_reappro", k.seuil}});
        // Tests that a value is present, not that it is non-zero: "A zéro" does get a source row
        // holding 0, which is what separates it from "C sans source".
        if (k.stock)
            quantite(id, d, *k.stock);
    }
    lister("H sans fiche");

    const auto fiches = ca::lister();
    for (const auto& k : cas)
        EXPECT_EQ(carte(fiches, QString::fromUtf8(k.nom))->alerte, k.alerte) << k.nom;
    EXPECT_EQ(carte(fiches, "H sans fiche")->alerte, "");
}

TEST(FiltreCatalogue, ChaqueTestDansLOrdre)
{
    // Builds cards by hand, so the filter is tested without any database. The alert is given as
    // is, not worked out from the total, which is the sum of the sources.
    const auto f = [](const QString& nom, const QString& categorie, QList<SourceFiche> sources, const QString& alerte,
                      const QString& code = QString(), bool actif = true) {
        FicheCatalogue c;
        c.nom = nom;
        c.actif = actif;
        c.categorie = categorie;
        c.sources = sources;
        for (const auto& s : sources)
            c.stock_total += s.quantite;
        c.alerte = alerte;
        c.code_barres = code;
        return c;
    };
    const QList<FicheCatalogue> fiches = {
        f("TABLE", "Tissu", {{1, "Boutique", 5}}, ""),
        f("Chaise", "Tissus", {}, "sous_seuil", "12ab34"),
        f("\u00C9t\u00E9", "", {{2, "Atelier", 0}}, "rupture"),
        f("Straße", "", {{2, "Atelier", 2}}, ""),
        f("Vieux", "Tissu", {}, "", "", false),
    };
    // The search text is trimmed and looks in the name and the barcode: " ab " finds "TABLE" and
    // the code "12ab34". It does not look in the category, or "ss" would also bring back the
    // "Tissu" cards; it finds "Straße" because case folding turns ß into ss. For the state,
    // "sous_seuil" includes cards in "rupture", an unknown value keeps the active cards, and only
    // an empty one mixes active and archived.
    const struct {
        QString recherche, categorie, source, etat;
        QStringList attendu;
    } cas[] = {
        {" ab ", "", "", "", {"TABLE", "Chaise"}},
        {"e", "", "", "", {"TABLE", "Chaise", "Straße", "Vieux"}},  // « Été » composé n'a pas de « e »
        {"ss", "", "", "", {"Straße"}},
        {"É", "", "", "", {"\u00C9t\u00E9"}},
        {"", "Tissu", "", "", {"TABLE", "Vieux"}},  // égalité, pas sous-texte
        {"", "tISSU", "", "", {"TABLE", "Vieux"}},
        {"", "", "boutique", "", {"TABLE"}},
        {"", "", "", "rupture", {"\u00C9t\u00E9"}},
        {"", "", "", "sous_seuil", {"Chaise", "\u00C9t\u00E9"}},
        {"", "", "", "en_stock", {"TABLE", "Straße"}},
        {"", "", "", "sans_source", {"Chaise"}},
        {"", "", "", "inconnu", {"TABLE", "Chaise", "\u00C9t\u00E9", "Straße"}},
        {"", "", "", "archives", {"Vieux"}},
        {"", "", "", "", {"TABLE", "Chaise", "\u00C9t\u00E9", "Straße", "Vieux"}},
    };
    for (const auto& k : cas)
        EXPECT_EQ(noms(ca::filtrer(fiches, k.recherche, k.categorie, k.source, k.etat)), k.attendu)
            << k.recherche.toStdString() << "|" << k.categorie.toStdString() << "|" << k.source.toStdString() << "|"
            << k.etat.toStdString();
}

TEST_F(Catalogue, TriParFormeReplieeEtFicheParCle)
{
    creer_base_stock();
    for (const char* nom : {"Zinc", "Écru", "Tissu bleu", "ardoise"})
        lister(QString::fromUtf8(nom));
    fiche("Lin");
    fiche("Alpaga", false);

    // Folding ignores case but keeps accents, so "ardoise" comes before "Tissu bleu" while "Écru"
    // falls after "Zinc", é having a higher code than z.
    EXPECT_EQ(noms(ca::lister()), QStringList({"ardoise", "Tissu bleu", "Zinc", "Écru"}));
    // The double space is reduced to one when the key is formed. ASSERT stops the test here,
    // before an empty optional could be dereferenced on the next line.
    ASSERT_TRUE(ca::fiche("TISSU  bleu").has_value());
    EXPECT_EQ(ca::fiche("TISSU  bleu")->nom, "Tissu bleu");
    ASSERT_TRUE(ca::fiche("alpaga").has_value());
    EXPECT_FALSE(ca::fiche("alpaga")->actif);
    EXPECT_FALSE(ca::fiche("Lin").has_value());  // fiche active hors de la liste
    EXPECT_FALSE(ca::fiche("Inconnu").has_value());
}

TEST_F(Catalogue, CategoriesDesReglagesPuisDesArticles)
{
    app::depot::definir_activites({"Tissu", "Mode"});
    activite("A", " tissu ");
    activite("B", "Cuir");
    activite("C", "   ");

    // " tissu " merges with the category from the settings, whose spelling is kept; "Cuir" comes
    // only from an article, and the blank category is dropped. The result is sorted, not in the
    // order of the settings.
    EXPECT_EQ(ca::categories(), QStringList({"Cuir", "Mode", "Tissu"}));
}

}  // namespace
