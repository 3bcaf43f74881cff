// Listes de choix : listes en paramètres fusionnées avec les valeurs en usage,
// table des listes, villes des clients et filtre des commerciaux.
#include "app/depot_listes.h"
#include "app/depot_parametres.h"
#include "app/depot_interne.h"

#include "app/config.h"
#include "operations_test.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace depot = app::depot;
namespace interne = app::depot::interne;
using commun::sqlite::TransactionEcriture;

namespace {

// Checks the lists of choices, which come from two kinds of storage. Activities, sales
// representatives and delivery types are kept as parameters, one value per line, and merged on
// reading with the values found in client and operation rows. Other categories, such as towns and
// articles, live in the listes table, where values are added and removed one at a time. Town names
// in use and the sales representative filter are covered too.
class Listes : public tests::BaseOperations {
protected:
    // Writes the raw text, without the cleaning done by the definir_ functions of each list, so a
    // test can store untidy input.
    static void definir(const QString& cle, const QString& valeur) { depot::definir_parametre(cle, valeur); }
    static QStringList liste(const QString& categorie) { return depot::valeurs_liste(categorie); }
};

TEST_F(Listes, CleJamaisEcriteDonneLesValeursParDefaut)
{
    EXPECT_EQ(depot::commerciaux(), QStringList{});
    EXPECT_EQ(depot::activites(), QStringList{});
    // Pins the size of the default list before its last element is checked.
    ASSERT_EQ(app::config::TYPES_LIVRAISON.size(), 2);
    EXPECT_EQ(depot::types_livraison(), app::config::TYPES_LIVRAISON);
    EXPECT_EQ(depot::types_livraison().last(), "Camion");

    // Une valeur vide stockée est une liste vide, pas la liste par défaut.
    definir("types_livraison", "");
    EXPECT_EQ(depot::types_livraison(), QStringList{});
    const qint64 c = ajouter_client("Alpha");
    ajouter_operation(c, {{"type_livraison", " Camion "}});
    EXPECT_EQ(depot::types_livraison(), QStringList{"Camion"});
    // Passing false leaves out the values in use, so just the stored list remains, empty here.
    EXPECT_EQ(depot::types_livraison(false), QStringList{});
}

TEST_F(Listes, ListeConfigureeFusionneeAvecLesValeursEnUsage)
{
    definir("commerciaux", "B\nA");
    ajouter_client("Un", {{"commercial", "A"}});
    ajouter_client("Deux", {{"commercial", " C"}});
    // Differs from "A" only by case, so it adds no entry.
    ajouter_client("Trois", {{"commercial", "a"}});
    ajouter_client("Quatre", {{"commercial", "Z"}, {"actif", 0}});  // archivé : toujours listé
    ajouter_client("Cinq", {{"commercial", "  "}});
    // The configured values keep their own order, B before A; the others follow alphabetically,
    // trimmed and without blanks.
    EXPECT_EQ(depot::commerciaux(), (QStringList{"B", "A", "C", "Z"}));
    EXPECT_EQ(depot::commerciaux(false), (QStringList{"B", "A"}));

    // Sans liste configurée : les valeurs en usage, par ordre alphabétique.
    definir("commerciaux", "");
    EXPECT_EQ(depot::commerciaux(), (QStringList{"A", "C", "Z"}));
}

TEST_F(Listes, LignesStockeesDecoupeesNettoyeesEtDedoublonnees)
{
    // Tous les sauts de ligne comptent ; la casse se replie en entier (ß = ss).
    definir("activites", QString::fromUtf16(u"  Tissage \n\n TISSAGE\r\nFil\u2028Straße\x0bSTRASSE\rBobine\u0085fil"));
    // Seven non-blank pieces give four values: TISSAGE, STRASSE and the last fil repeat earlier
    // ones, and the first spelling is kept.
    EXPECT_EQ(depot::activites(false), (QStringList{"Tissage", "Fil", QString::fromUtf16(u"Straße"), "Bobine"}));

    const qint64 c = ajouter_client("Alpha");
    ajouter_operation(c, {{"activite", "bobine"}});
    ajouter_operation(c, {{"activite", "Teinture"}});
    // "bobine" is already there as Bobine; only Teinture is new and goes to the end.
    EXPECT_EQ(depot::activites(), (QStringList{"Tissage", "Fil", QString::fromUtf16(u"Straße"), "Bobine", "Teinture"}));
}

TEST_F(Listes, StockageDesListes)
{
    depot::definir_activites({" Tissage ", "", QString(), "Tissage", " \t "});
    // Storing trims and drops blanks but keeps duplicates; they are removed on reading, as the
    // next line shows.
    EXPECT_EQ(depot::parametre("activites"), "Tissage\nTissage");
    EXPECT_EQ(depot::activites(), QStringList{"Tissage"});

    depot::definir_commerciaux({});
    // An empty list is stored as empty text, which differs from a key never written: the latter
    // would bring back the defaults.
    EXPECT_EQ(depot::parametre_ou_rien("commerciaux"), QString(""));
    depot::definir_types_livraison({"Camion", " Coursier"});
    EXPECT_EQ(depot::parametre("types_livraison"), "Camion\nCoursier");
    EXPECT_FALSE(conn().en_transaction());
}

TEST_F(Listes, FiltreDesCommerciaux)
{
    // This special choice keeps only clients with no representative, whereas an empty choice keeps
    // everyone. Any other choice needs the whole name to match, ignoring case and outer spaces, so
    // "Ali" does not select "Alice".
    const QString sans = app::config::FILTRE_SANS_COMMERCIAL;
    const struct {
        QVariant commercial;
        QString choix;
        bool attendu;
    } cas[] = {
        {QVariant(), sans, true},
        {"  ", sans, true},
        {"Ali", sans, false},
        {"Ali", "", true},
        {QVariant(), "", true},
        {" ali ", " ALI", true},
        {QString::fromUtf16(u"Straße"), "STRASSE", true},
        {"", "Ali", false},
        {"Alice", "Ali", false},
    };
    for (const auto& k : cas)
        EXPECT_EQ(depot::commercial_correspond(k.commercial, k.choix), k.attendu)
            << k.commercial.toString().toStdString() << " / " << k.choix.toStdString();
}

TEST_F(Listes, AjoutDansLaTransactionDeLAppelant)
{
    // The list may already hold values, so the expected result is built from its present content.
    const QStringList avant = liste("ville");
    {
        TransactionEcriture portee(conn());
        interne::_ajouter_liste("ville", " Paris ");
        interne::_ajouter_liste("ville", "PARIS");
        interne::_ajouter_liste("ville", "   ");
        interne::_ajouter_liste("ville", QVariant());
        // A category that is not known is ignored without an error, and nothing is written.
        interne::_ajouter_liste("pays", "Maroc");
        portee.valider();
    }
    QStringList attendu = avant;
    attendu.append("Paris");
    EXPECT_EQ(liste("ville"), attendu);
    EXPECT_EQ(compter("SELECT COUNT(*) FROM listes WHERE valeur IN ('PARIS', 'Maroc', '')"), 0);

    // The exception leaves the scope before valider(), so Toile is rolled back with it.
    EXPECT_THROW(
        {
            TransactionEcriture portee(conn());
            interne::_ajouter_liste("article", "Toile");
            throw std::runtime_error("échec plus loin");
        },
        std::runtime_error);
    EXPECT_FALSE(liste("article").contains("Toile"));
    // Outside a transaction the call refuses to write, because nobody would be there to commit.
    EXPECT_THROW(interne::_ajouter_liste("article", "Toile"), std::logic_error);
}

TEST_F(Listes, AjoutEtSuppressionValides)
{
    depot::ajouter_valeur_liste("article", " Toile ");
    // Ignored, since additions compare without regard to case; the first spelling stays.
    depot::ajouter_valeur_liste("article", "TOILE");
    depot::ajouter_valeur_liste("article", "Bobine");
    EXPECT_EQ(liste("article"), (QStringList{"Bobine", "Toile"}));
    EXPECT_FALSE(conn().en_transaction());

    // Removal, unlike addition, needs the exact text: another case, a trailing space or another
    // category removes nothing.
    depot::supprimer_valeur_liste("article", "toile");
    depot::supprimer_valeur_liste("article", "Toile ");
    depot::supprimer_valeur_liste("ville", "Toile");
    EXPECT_EQ(liste("article"), (QStringList{"Bobine", "Toile"}));
    depot::supprimer_valeur_liste("article", "Toile");
    EXPECT_EQ(liste("article"), QStringList{"Bobine"});
    EXPECT_TRUE(liste("inconnue").isEmpty());
}

TEST_F(Listes, VillesDesClients)
{
    ajouter_client("Un", {{"ville", "Fès"}});
    ajouter_client("Deux", {{"ville", "fès"}});
    ajouter_client("Trois", {{"ville", "Agadir"}});
    ajouter_client("Quatre", {{"ville", "Rabat"}, {"actif", 0}});
    ajouter_client("Cinq", {{"ville", ""}});
    ajouter_client("Six", {{"ville", "Agadir"}});
    const QStringList actives = depot::villes_utilisees();
    // Fès and fès stay separate, Agadir appears once, and the blank and archived towns are left
    // out.
    ASSERT_EQ(actives.size(), 3);
    EXPECT_EQ(actives[0], "Agadir");
    // The relative order of the two spellings is not fixed, so they are compared as a set.
    EXPECT_EQ(QSet<QString>(actives.begin() + 1, actives.end()), (QSet<QString>{"Fès", "fès"}));
    EXPECT_TRUE(depot::villes_utilisees(true).contains("Rabat"));
    // Including archived clients adds Rabat to the three towns above.
    EXPECT_EQ(depot::villes_utilisees(true).size(), 4);
}

}  // namespace
