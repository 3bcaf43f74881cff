// Articles du stock : création, modification par présence des champs, prix de
// revient, archivage, liste, versions reçues.
#include "tavustock/depot.h"
#include "app/depot_journal.h"
#include "app/depot_parametres.h"

#include "depot_test.h"
#include "support/ecriture_test.h"

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <functional>

using namespace tests::stock;
using commun::Enregistrement;
using commun::sqlite::ErreurSqlite;

namespace {

// Checks the stock article functions by writing through depot::, reading the stored row back with
// article(), then comparing it with the expected values and the latest journal line. The refusal
// cases compare etat() before and after instead, so a partial write would show up. Field dates are
// compared as text, which works because they all have the same fixed-width ISO form. vieillir()
// sets a row back in time so that a later change of modifie_le can be seen.
class Articles : public BaseDepot {
protected:
    // Dereferences the optional directly, so the id must belong to an existing row; a test for a
    // missing article has to call depot::obtenir_article itself.
    static Enregistrement article(qint64 id) { return *depot::obtenir_article(id); }
    // Sets modifie_le to a fixed past date with plain SQL. That adds no journal line, and a depot
    // call made right afterwards gives a later date however fast the test runs.
    static void vieillir(qint64 id)
    {
        tests::ecrire(conn(), "UPDATE articles SET modifie_le = '2026-01-01T08:00:00' WHERE id = ?", {id});
        conn().valider();
    }
};

// With the name as the only key, the remaining columns must get their defaults: unit "Quantité",
// numbers 0, texts empty, article active.
TEST_F(Articles, CreationAvecLeSeulNom)
{
    // The name is trimmed and its inner run of three spaces becomes one, so the stored name and
    // the journal line both read "Toile coton".
    const qint64 id = depot::creer_article({{"nom", "  Toile   coton "}});
    // The creation commits its own work; the caller has no transaction left to close.
    EXPECT_FALSE(conn().en_transaction());
    const auto a = article(id);
    EXPECT_EQ(a["nom"].toString(), "Toile coton");
    EXPECT_EQ(a["unite"].toString(), "Quantité");
    EXPECT_EQ(a["seuil_reappro"].toDouble(), 0.0);
    EXPECT_EQ(a["prix_revient"].toDouble(), 0.0);
    // Compared as QVariant and not through toString(), since a NULL column would also convert to
    // an empty string and pass unnoticed.
    EXPECT_EQ(a["notes"], QVariant(QString("")));
    EXPECT_EQ(a["code_barres"], QVariant(QString("")));
    EXPECT_EQ(a["actif"].toLongLong(), 1);
    // 36 characters is the length of a UUID written with hyphens and without braces.
    EXPECT_EQ(a["uid"].toString().size(), 36);
    EXPECT_EQ(a["entreprise_id"].toString(), depot::entreprise_id());
    EXPECT_TRUE(est_horodatage(a["cree_le"].toString()));
    EXPECT_EQ(a["modifie_le"], a["cree_le"]);
    const auto j = dernier_journal();
    EXPECT_EQ(j["action"].toString(), "Création");
    EXPECT_EQ(j["entite"].toString(), "article");
    EXPECT_EQ(j["entite_id"].toLongLong(), id);
    EXPECT_EQ(j["detail"].toString(), "Nom : Toile coton ; Unité : Quantité");
}

// Numbers may arrive as text with a decimal comma. Notes lose only their outer whitespace, line
// break included, while the barcode loses its inner spaces too: " AB 12 C " gives "AB12C".
TEST_F(Articles, CreationLitChaqueChamp)
{
    const qint64 id = depot::creer_article({{"nom", "Ruban"}, {"unite", "Kg"}, {"seuil_reappro", "2,5"},
                                            {"prix_revient", "12,5"}, {"notes", "  fragile \n"},
                                            {"code_barres", " AB 12 C "}});
    const auto a = article(id);
    EXPECT_EQ(a["unite"].toString(), "Kg");
    EXPECT_EQ(a["seuil_reappro"].toDouble(), 2.5);
    EXPECT_EQ(a["prix_revient"].toDouble(), 12.5);
    EXPECT_EQ(a["notes"].toString(), "fragile");
    EXPECT_EQ(a["code_barres"].toString(), "AB12C");
    // The journal line names the name and the unit only, even when the price, threshold, notes and
    // code were supplied.
    EXPECT_EQ(dernier_journal()["detail"].toString(), "Nom : Ruban ; Unité : Kg");

    // A price that is unreadable, empty or null counts as 0 and is not refused. A number passes
    // unchanged, and "0,5" reads as 0.5.
    const struct {
        QVariant prix;
        double attendu;
    } cas[] = {{QString("abc"), 0.0}, {QString(""), 0.0}, {QVariant(), 0.0}, {QVariant(7), 7.0},
               {QString("0,5"), 0.5}};
    int n = 0;
    for (const auto& c : cas) {
        // The counter gives the names P0 to P4, because a name already in the table is rejected by
        // the database. The empty unit must fall back to the default exactly as an absent one
        // does.
        const qint64 autre = depot::creer_article({{"nom", QString("P%1").arg(n++)}, {"prix_revient", c.prix},
                                                   {"unite", ""}, {"seuil_reappro", "-1"}});
        EXPECT_EQ(article(autre)["prix_revient"].toDouble(), c.attendu);
        EXPECT_EQ(article(autre)["unite"].toString(), "Quantité");
        // A negative threshold is stored as given, unlike a negative price, which is refused.
        EXPECT_EQ(article(autre)["seuil_reappro"].toDouble(), -1.0);
    }
}

// Each refusal must leave the database as it was. The table also fixes the order of the checks,
// name first, then price, then barcode, by sending records that break two rules at once and
// expecting the message of the earlier one.
TEST_F(Articles, RefusSansRienEcrire)
{
    // This article is archived straight away, yet its code stays reserved: the refusals below name
    // "Ancien" as its holder.
    const qint64 ancien = depot::creer_article({{"nom", "Ancien"}, {"code_barres", "4006381333931"}});
    depot::archiver_article(ancien);
    const qint64 autre = depot::creer_article({{"nom", "Autre"}, {"code_barres", "XYZ"}});
    const QString code_pris = "Ce code-barres est déjà utilisé par l'article « Ancien ».";
    const QString negatif = "Le prix de revient ne peut pas être négatif.";
    // Taken once the two articles exist, so that it can be compared with the state after all the
    // failed calls.
    const QStringList depart = etat();
    // Each row holds a label, the call and the exact message. A name made of a no-break space
    // counts as blank, and "4006 3813 3393 1" collides with the stored code because spaces are
    // removed before the comparison.
    verifier_refus({
        {"sans nom", [] { depot::creer_article({{"unite", "Mètre"}}); }, "Le nom de l'article est obligatoire."},
        {"nom blanc", [] { depot::creer_article({{"nom", "\u00A0 "}}); }, "Le nom de l'article est obligatoire."},
        {"prix négatif", [] { depot::creer_article({{"nom", "N"}, {"prix_revient", "-1"}}); }, negatif},
        {"code d'un archivé", [] { depot::creer_article({{"nom", "N"}, {"code_barres", "4006 3813 3393 1"}}); },
         code_pris},
        {"nom avant prix", [] { depot::creer_article({{"nom", ""}, {"prix_revient", -1}}); },
         "Le nom de l'article est obligatoire."},
        {"prix avant code", [] { depot::creer_article({{"nom", "N"}, {"prix_revient", -1},
                                                       {"code_barres", "4006381333931"}}); },
         negatif},
        {"modification sans nom", [&] { depot::modifier_article(autre, {{"nom", " "}}); },
         "Le nom de l'article est obligatoire."},
        {"modification prix négatif", [&] { depot::modifier_article(autre, {{"nom", "Autre"}, {"prix_revient", "-0,5"}}); },
         negatif},
        {"modification code pris", [&] { depot::modifier_article(autre, {{"nom", "Autre"}, {"code_barres", "4006381333931"}}); },
         code_pris},
        {"prix seul négatif", [&] { depot::definir_prix_revient(autre, -3); }, negatif},
    });
    // Nom déjà pris tel quel : erreur de la base, rien d'écrit.
    EXPECT_THROW(depot::creer_article({{"nom", "Autre"}}), ErreurSqlite);
    // Renaming to the name of an archived article fails as well, so archiving frees neither the
    // name nor the code.
    EXPECT_THROW(depot::modifier_article(autre, {{"nom", "Ancien"}}), ErreurSqlite);
    // The failed writes must also have ended their transaction; one left open would carry over
    // into the next call.
    EXPECT_FALSE(conn().en_transaction());
    EXPECT_EQ(etat(), depart);
}

// A modification treats absent fields in two ways. Price and barcode keep their stored values,
// while unit, threshold and notes return to their defaults, so a caller who wants to keep those
// three must send them again.
TEST_F(Articles, ModificationSelonLesChampsPresents)
{
    const qint64 id = depot::creer_article({{"nom", "Toile"}, {"unite", "Mètre"}, {"seuil_reappro", 4},
                                            {"prix_revient", 9.5}, {"notes", "n"}, {"code_barres", "123"}});
    // Set back before the snapshot, so that the modifie_le check further down proves the
    // modification wrote a new date.
    vieillir(id);
    const auto avant = article(id);

    // Sans prix ni code : les deux restent ; unité, seuil et notes absents repartent à zéro.
    depot::modifier_article(id, {{"nom", " Toile  bleue "}});
    auto a = article(id);
    EXPECT_EQ(a["nom"].toString(), "Toile bleue");
    EXPECT_EQ(a["unite"].toString(), "Quantité");
    EXPECT_EQ(a["seuil_reappro"].toDouble(), 0.0);
    EXPECT_EQ(a["notes"].toString(), "");
    EXPECT_EQ(a["prix_revient"].toDouble(), 9.5);
    EXPECT_EQ(a["code_barres"].toString(), "123");
    EXPECT_GT(a["modifie_le"].toString(), "2026-01-01T08:00:00");
    // These columns must come through a modification unchanged; the snapshot gives the values to
    // compare.
    for (const char* garde : {"actif", "cree_le", "uid", "entreprise_id"})
        EXPECT_EQ(a[garde], avant[garde]) << garde;
    EXPECT_EQ(dernier_journal()["action"].toString(), "Modification");
    EXPECT_EQ(dernier_journal()["detail"].toString(), "Nom : Toile bleue ; Unité : Quantité");

    // Son propre code passe ; un prix vide vaut 0.
    depot::modifier_article(id, {{"nom", "Toile bleue"}, {"unite", "Mètre"}, {"prix_revient", ""},
                                 {"code_barres", " 1 2 3 "}});
    // " 1 2 3 " is cleaned to "123", the code this article already holds. The duplicate check has
    // to leave the article itself out, or saving a form unchanged would be refused.
    a = article(id);
    EXPECT_EQ(a["prix_revient"].toDouble(), 0.0);
    EXPECT_EQ(a["code_barres"].toString(), "123");
    EXPECT_EQ(dernier_journal()["detail"].toString(), "Nom : Toile bleue ; Unité : Mètre");

    // Un code vide retire le code.
    depot::modifier_article(id, {{"nom", "Toile bleue"}, {"code_barres", ""}, {"prix_revient", "3,25"}});
    // A barcode key that is present but empty clears the code, whereas the first modification,
    // without the key, kept "123".
    a = article(id);
    EXPECT_EQ(a["code_barres"].toString(), "");
    EXPECT_EQ(a["prix_revient"].toDouble(), 3.25);
    // One creation and three modifications; vieillir() goes through SQL and adds nothing.
    EXPECT_EQ(journal().size(), 4);
}

// Setting the price alone must leave the other fields as they were, which a full modification
// would not do for absent ones.
TEST_F(Articles, PrixDeRevientSeul)
{
    const qint64 id = depot::creer_article({{"nom", "Bobine"}, {"code_barres", "B1"}, {"seuil_reappro", 2}});
    vieillir(id);
    const auto avant = article(id);
    // The stored value and the journal text are listed separately because their precision differs.
    // The column keeps 1234567.891 in full, while the journal shows six significant digits,
    // 1.23457e+06; likewise 0.00001234 is written 1.234e-05.
    const struct {
        QVariant prix;
        double stocke;
        QString detail;
    } cas[] = {
        {1234567.891, 1234567.891, "Prix de revient : 1.23457e+06"},
        {QString("12,5"), 12.5, "Prix de revient : 12.5"},
        {0, 0.0, "Prix de revient : 0"},
        {QString("abc"), 0.0, "Prix de revient : 0"},
        {0.00001234, 0.00001234, "Prix de revient : 1.234e-05"},
    };
    // The same article is used for each case, so the price set by one pass is overwritten by the
    // next and the last journal line belongs to the current pass.
    for (const auto& c : cas) {
        depot::definir_prix_revient(id, c.prix);
        const auto a = article(id);
        EXPECT_EQ(a["prix_revient"].toDouble(), c.stocke);
        EXPECT_EQ(dernier_journal()["detail"].toString(), c.detail);
        EXPECT_GT(a["modifie_le"].toString(), "2026-01-01T08:00:00");
        for (const char* garde : {"nom", "unite", "seuil_reappro", "notes", "code_barres", "actif", "uid"})
            EXPECT_EQ(a[garde], avant[garde]) << garde;
    }
}

// Archiving only switches the active flag. The row stays readable by id and by name, and
// modifie_le does not move.
TEST_F(Articles, ArchivageEtListe)
{
    const qint64 toile = depot::creer_article({{"nom", "Toile coton"}});
    depot::creer_article({{"nom", "TOILE"}});
    depot::creer_article({{"nom", "Élastique"}});
    depot::creer_article({{"nom", "bouton"}});
    const qint64 ancien = depot::creer_article({{"nom", "Ancienne toile"}});
    vieillir(ancien);
    const auto avant = article(ancien);
    depot::archiver_article(ancien);
    EXPECT_EQ(dernier_journal()["detail"].toString(), "Archivé");
    depot::archiver_article(ancien, true);
    EXPECT_EQ(dernier_journal()["detail"].toString(), "Réactivé");
    // The whole row is compared, so archiving and then reactivating must restore it exactly, date
    // included.
    EXPECT_EQ(article(ancien), avant);
    depot::archiver_article(ancien);
    EXPECT_EQ(article(ancien)["modifie_le"].toString(), "2026-01-01T08:00:00");

    // Keeps the order of the rows, so the comparisons below check the sorting as well as the
    // content.
    auto noms = [](const QList<Enregistrement>& lignes) {
        QStringList sortie;
        for (const auto& l : lignes)
            sortie.append(l["nom"].toString());
        return sortie;
    };
    // The order ignores ASCII case, which places "bouton" before "TOILE". "Élastique" comes last
    // because É lies outside ASCII and sorts after the plain letters. The archived article is left
    // out by default.
    EXPECT_EQ(noms(depot::lister_articles()), (QStringList{"bouton", "TOILE", "Toile coton", "Élastique"}));
    EXPECT_EQ(noms(depot::lister_articles(true, "toile")), (QStringList{"TOILE", "Toile coton"}));
    // With false the archived articles are included. The text is searched anywhere in the name,
    // hence "Ancienne toile".
    EXPECT_EQ(noms(depot::lister_articles(false, "toile")), (QStringList{"Ancienne toile", "TOILE", "Toile coton"}));
    EXPECT_TRUE(depot::lister_articles(true, "é").isEmpty());  // É hors ASCII garde sa casse
    // The underscore acts as a LIKE wildcard for one character, so it matches all four active
    // articles.
    EXPECT_EQ(depot::lister_articles(true, "_").size(), 4);
    // The percent sign matches any run of characters: "t%n" finds "Toile coton" and "bouton", a t
    // with an n somewhere after it, but not "TOILE" or "Élastique".
    EXPECT_EQ(depot::lister_articles(true, "t%n").size(), 2);
    // Recherche prise telle quelle, sans nettoyage.
    EXPECT_TRUE(depot::lister_articles(true, " toile").isEmpty());
    // The leading space has to be found in the name itself, and only "Ancienne toile" has one
    // before the word.
    EXPECT_EQ(noms(depot::lister_articles(false, " toile")), QStringList{"Ancienne toile"});
    // Search by name ignores ASCII case and also finds an archived article.
    EXPECT_EQ(depot::article_par_nom("ancienne TOILE")->valeur("id").toLongLong(), ancien);
    EXPECT_EQ(depot::article_par_uid(article(toile)["uid"].toString())->valeur("id").toLongLong(), toile);
    // An unknown id gives an empty optional and no exception.
    EXPECT_FALSE(depot::obtenir_article(999));
}

// Received versions skip the checks made on local entry, and they write nothing to the journal.
// Names and notes are kept to the letter, but the barcode is still cleaned of its spaces.
TEST_F(Articles, VersionsRecues)
{
    // Lower bound for the dates that the insertion has to fill in by itself.
    const QString avant = depot::_maintenant();
    const qint64 local = depot::creer_article({{"nom", "Local"}, {"code_barres", "L1"}});
    // Reçu avec un code déjà porté ici : accepté tel quel, sans contrôle.
    const qint64 recu = depot::inserer_article_depuis_sync(
        {{"nom", "Reçu  tel quel"}, {"uid", "u-recu"}, {"entreprise_id", "ailleurs"}, {"code_barres", " L 1 "},
         {"prix_revient", -2}, {"actif", 0}, {"modifie_le", "2026-02-03T04:05:06"}, {"id", 77}});
    auto a = article(recu);
    EXPECT_EQ(a["nom"].toString(), "Reçu  tel quel");
    // " L 1 " becomes "L1", the code that "Local" already holds. Two articles can therefore share
    // a code after a synchronisation.
    EXPECT_EQ(a["code_barres"].toString(), "L1");
    EXPECT_EQ(a["prix_revient"].toDouble(), -2.0);
    EXPECT_EQ(a["actif"].toLongLong(), 0);
    EXPECT_EQ(a["unite"].toString(), "Quantité");
    // The record has no creation date, so cree_le takes the received modifie_le.
    EXPECT_EQ(a["cree_le"].toString(), "2026-02-03T04:05:06");
    EXPECT_EQ(a["modifie_le"].toString(), "2026-02-03T04:05:06");
    EXPECT_EQ(a["uid"].toString(), "u-recu");
    EXPECT_EQ(a["entreprise_id"].toString(), "ailleurs");

    // Sans code (absent ou nul) : inséré vide.
    for (const Enregistrement& sans_code :
         {Enregistrement{{"nom", "S1"}, {"uid", "u-s1"}, {"entreprise_id", "e"}},
          Enregistrement{{"nom", "S2"}, {"uid", "u-s2"}, {"entreprise_id", "e"}, {"code_barres", QVariant()}}}) {
        const auto s = article(depot::inserer_article_depuis_sync(sans_code));
        EXPECT_EQ(s["code_barres"], QVariant(QString("")));
        EXPECT_EQ(s["actif"].toLongLong(), 1);
        // With no date received, both columns take the current time.
        EXPECT_GE(s["cree_le"].toString(), avant);
        EXPECT_EQ(s["modifie_le"], s["cree_le"]);
    }

    // Écrasement : le code local reste sans code reçu, change avec un code reçu.
    const auto origine = article(local);
    // The uid in this record must be ignored, since an overwrite keeps the local identity,
    // creation date and company. The double space in the name and the spaces around the notes
    // stay.
    depot::ecraser_article_depuis_sync(local, {{"nom", "Local  2"}, {"unite", "Mètre"}, {"seuil_reappro", 3},
                                               {"prix_revient", 4.5}, {"notes", " n "}, {"uid", "x"},
                                               {"modifie_le", "2030-01-01T00:00:00"}});
    a = article(local);
    EXPECT_EQ(a["nom"].toString(), "Local  2");
    EXPECT_EQ(a["unite"].toString(), "Mètre");
    EXPECT_EQ(a["seuil_reappro"].toDouble(), 3.0);
    EXPECT_EQ(a["prix_revient"].toDouble(), 4.5);
    EXPECT_EQ(a["notes"].toString(), " n ");
    EXPECT_EQ(a["code_barres"].toString(), "L1");
    EXPECT_EQ(a["modifie_le"].toString(), "2030-01-01T00:00:00");
    for (const char* garde : {"uid", "cree_le", "entreprise_id"})
        EXPECT_EQ(a[garde], origine[garde]) << garde;
    // A null barcode counts as absent and the local code stays. The other absent fields return to
    // their defaults, the price included, which a local modification would have kept.
    depot::ecraser_article_depuis_sync(local, {{"nom", "Local  2"}, {"code_barres", QVariant()}});
    a = article(local);
    EXPECT_EQ(a["code_barres"].toString(), "L1");
    EXPECT_EQ(a["unite"].toString(), "Quantité");
    EXPECT_EQ(a["prix_revient"].toDouble(), 0.0);
    depot::ecraser_article_depuis_sync(local, {{"nom", "Local  2"}, {"code_barres", " Z 9 "}});
    EXPECT_EQ(article(local)["code_barres"].toString(), "Z9");
    // An empty text, unlike null, is a received value and removes the code.
    depot::ecraser_article_depuis_sync(local, {{"nom", "Local  2"}, {"code_barres", ""}});
    EXPECT_EQ(article(local)["code_barres"].toString(), "");
    EXPECT_EQ(journal().size(), 1);  // la seule création locale

    // Champ obligatoire absent : rien d'écrit ; champ nul : la règle de la table.
    const QStringList depart = etat();
    // entreprise_id is missing here and the name is missing in the next call. Both are caught as
    // ErreurValeur, separately from the errors that come from the table.
    EXPECT_THROW(depot::inserer_article_depuis_sync({{"nom", "X"}, {"uid", "u-x"}}), commun::ErreurValeur);
    EXPECT_THROW(depot::ecraser_article_depuis_sync(local, {{"unite", "Mètre"}}), commun::ErreurValeur);
    // A null unit is present, so it passes the presence check and gets no default; the table then
    // rejects it. This differs from a null barcode, which is stored empty.
    EXPECT_THROW(depot::inserer_article_depuis_sync(
                     {{"nom", "X"}, {"uid", "u-x"}, {"entreprise_id", "e"}, {"unite", QVariant()}}),
                 ErreurSqlite);
    // The uid "u-recu" was already inserted above, and the table accepts a uid only once.
    EXPECT_THROW(depot::inserer_article_depuis_sync({{"nom", "Y"}, {"uid", "u-recu"}, {"entreprise_id", "e"}}),
                 ErreurSqlite);
    EXPECT_EQ(etat(), depart);
}

}  // namespace
