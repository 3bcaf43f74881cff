// Fondations du dépôt de stock : horodatage, journal, réglages, identité de la
// base, listes de valeurs, lecteurs de nombres.
#include "tavustock/depot.h"
#include "app/depot_journal.h"
#include "app/depot_listes.h"
#include "app/depot_parametres.h"
#include "tavustock/depot_interne.h"

#include "depot_test.h"
#include "support/ecriture_test.h"

#include <QDateTime>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace tests::stock;
using commun::sqlite::TransactionEcriture;

namespace {

using Fondations = BaseDepot;

// Exercises the helpers that other stock code builds on: the clock text, the journal, the
// settings, the base identity, the value lists and the two number readers. A journal entry needs a
// write transaction opened by its caller, whereas a setting, a list value or a new identity is
// committed by its own call when no transaction is open. This first test brackets one clock
// reading between two others; comparing them as text works because the fixed-width format, from
// year down to second, sorts like time.
TEST_F(Fondations, HorodatageLocalALaSecondeAvecT)
{
    const QString avant = QDateTime::currentDateTime().toString("yyyy-MM-dd'T'HH:mm:ss");
    const QString t = depot::_maintenant();
    const QString apres = QDateTime::currentDateTime().toString("yyyy-MM-dd'T'HH:mm:ss");
    EXPECT_TRUE(est_horodatage(t)) << t.toStdString();
    EXPECT_LE(avant, t);
    EXPECT_LE(t, apres);
}

TEST_F(Fondations, JournalDansLaTransactionDeLAppelantSeulement)
{
    // Outside a transaction the call throws std::logic_error, a fault of the calling code, and the
    // journal stays empty.
    EXPECT_THROW(depot::_journaliser("Création", "dépôt", 1, "x"), std::logic_error);
    EXPECT_TRUE(journal().isEmpty());

    // The entry is written, then the exception leaves the block before valider(), so the
    // destructor of t undoes it. An entry thus stands or falls with the change it describes.
    EXPECT_THROW(
        {
            TransactionEcriture t(conn());
            depot::_journaliser("Création", "dépôt", 1, "annulée");
            throw std::runtime_error("échec");
        },
        std::runtime_error);
    EXPECT_TRUE(journal().isEmpty());

    {
        TransactionEcriture t(conn());
        // Neither an entity id nor a detail is given: the id is stored as null, while the detail
        // reads back as an empty text.
        depot::_journaliser("Création", "dépôt", std::nullopt);
        t.valider();
    }
    const auto ligne = dernier_journal();
    EXPECT_TRUE(est_horodatage(ligne["horodatage"].toString()));
    EXPECT_EQ(ligne["action"].toString(), "Création");
    EXPECT_EQ(ligne["entite"].toString(), "dépôt");
    EXPECT_TRUE(ligne["entite_id"].isNull());
    EXPECT_EQ(ligne["detail"], QVariant(QString("")));
}

TEST_F(Fondations, LectureDuJournalRecentsDAbordEtRechercheDansLeDetail)
{
    {
        TransactionEcriture t(conn());
        depot::_journaliser("Création", "article", 1, "Nom : ABC tissu");
        depot::_journaliser("Modification", "article", 2, "Nom : autre");
        // Here "abc" stands in the action and the entity but not in the detail, so this third
        // entry must stay out of the searches below.
        depot::_journaliser("abc", "abc", 3, "sans rapport");
        depot::_journaliser("Création", "article", 4, "Prix abc 100%");
        // With the four entries above this makes 2009, nine more than the default limit of the
        // listing, with ids running from 1 to 2009.
        for (int i = 0; i < 2005; ++i)
            depot::_journaliser("Import", "stock", std::nullopt, "ligne");
        t.valider();
    }
    EXPECT_EQ(depot::lister_journal().size(), 2000);
    // The highest id comes first, so the limit cuts off the oldest entries and not the newest.
    EXPECT_EQ(depot::lister_journal().first()["id"].toLongLong(), 2009);
    EXPECT_EQ(depot::lister_journal(QString(), 3).size(), 3);

    auto ids = [](const QString& recherche) {
        QList<qint64> resultat;
        // A null entity id would become 0 here, so an Import line wrongly matched would show up in
        // the result.
        for (const auto& l : depot::lister_journal(recherche))
            resultat.append(l["entite_id"].toLongLong());
        return resultat;
    };
    // Casse ASCII ignorée, action et entité non cherchées, plus récent d'abord.
    EXPECT_EQ(ids("abc"), (QList<qint64>{4, 1}));
    // The sign is not escaped: read literally, it would have found entry 4 alone, whose detail
    // ends in "100%".
    EXPECT_EQ(depot::lister_journal("%").size(), 2000);  // joker : tout
    // The underscore stands for exactly one character. In "Nom : ABC tissu" it covers the A and
    // the B follows; in "Nom : autre" a u follows the a, so entry 2 is left out.
    EXPECT_EQ(ids("Nom : _B"), QList<qint64>{1});
    EXPECT_TRUE(ids("É").isEmpty());
}

TEST_F(Fondations, ParametresEtIdentiteDeLaBase)
{
    EXPECT_EQ(depot::parametre("absent"), "");
    EXPECT_EQ(depot::parametre("absent", "défaut"), "défaut");
    depot::definir_parametre("sync_pull_depots", "");
    // A setting stored as an empty text exists, so it wins over the default, which serves for
    // absent keys.
    EXPECT_EQ(depot::parametre("sync_pull_depots", "défaut"), "");
    depot::definir_parametre("sync_pull_depots", "2026-03-07T09:05:03");
    EXPECT_FALSE(conn().en_transaction());
    EXPECT_EQ(depot::parametre("sync_pull_depots"), "2026-03-07T09:05:03");

    const QString id = depot::entreprise_id();
    EXPECT_EQ(id.size(), 36);
    EXPECT_EQ(id, id.toLower());
    EXPECT_EQ(depot::entreprise_id(), id);

    // Clé retirée : créée par le premier appel, validée d'elle-même.
    tests::ecrire(conn(), "DELETE FROM parametres WHERE cle = 'entreprise_id'");
    // Commits the deletion first, so that the next call starts outside a transaction and has to
    // commit the row it creates.
    conn().valider();
    const QString neuf = depot::entreprise_id();
    EXPECT_EQ(neuf.size(), 36);
    EXPECT_NE(neuf, id);
    EXPECT_FALSE(conn().en_transaction());
    EXPECT_EQ(depot::entreprise_id(), neuf);

    // Dans la transaction d'un écrivain qui échoue, elle disparaît avec lui.
    tests::ecrire(conn(), "DELETE FROM parametres WHERE cle = 'entreprise_id'");
    conn().valider();
    // Inside a caller's transaction the new identity is written but not committed: the transaction
    // is still open after the call, and the exception then takes the identity away with it.
    EXPECT_THROW(
        {
            TransactionEcriture t(conn());
            EXPECT_EQ(depot::entreprise_id().size(), 36);
            EXPECT_TRUE(conn().en_transaction());
            throw std::runtime_error("échec");
        },
        std::runtime_error);
    // Read with plain SQL on purpose, since entreprise_id() would create the missing row and hide
    // its absence.
    EXPECT_TRUE(conn().valeur("SELECT valeur FROM parametres WHERE cle = 'entreprise_id'").isNull());
}

TEST_F(Fondations, ListesDeValeurs)
{
    depot::ajouter_valeur_liste("matiere", " Toile ");
    // Same value as "Toile" apart from case, so it is dropped and the first spelling stays. The
    // next two calls, a no-break space with a blank and a null text, add nothing either.
    depot::ajouter_valeur_liste("matiere", "TOILE");
    depot::ajouter_valeur_liste("matiere", "\u00A0 ");
    depot::ajouter_valeur_liste("matiere", QString());
    depot::ajouter_valeur_liste("matiere", "coton");
    depot::ajouter_valeur_liste("matiere", "Batiste");
    // Duplicates are looked for within one list, so "toile" is accepted here although "matiere"
    // already holds "Toile".
    depot::ajouter_valeur_liste("couleur", "toile");
    EXPECT_FALSE(conn().en_transaction());
    // The order ignores case: a comparison by character code would put "Toile" before "coton", as
    // capitals come first there.
    EXPECT_EQ(depot::valeurs_liste("matiere"), (QStringList{"Batiste", "coton", "Toile"}));
    EXPECT_EQ(depot::valeurs_liste("couleur"), QStringList{"toile"});
    EXPECT_TRUE(depot::valeurs_liste("inconnue").isEmpty());
    EXPECT_TRUE(journal().isEmpty());
}

TEST_F(Fondations, NombreIndulgent)
{
    // This reader has no way to report an error: what it cannot read counts as 0. The comma and
    // the point both serve as decimal mark, but a thousands separator makes the whole text
    // unreadable, so "1 234,5" gives 0 and not 1 or 1234.5.
    const struct {
        QVariant valeur;
        double attendu;
    } cas[] = {
        {QVariant(), 0.0},
        {QString(""), 0.0},
        {QString("   "), 0.0},
        {QString(" 12,5 "), 12.5},
        {QString("12.5"), 12.5},
        {QString("-4"), -4.0},
        {QString("1 234,5"), 0.0},
        {QString("1.234,5"), 0.0},
        {QString("abc"), 0.0},
        {QString("inf"), 0.0},
        {QString("nan"), 0.0},
        {QString("1_0"), 0.0},
        {QVariant(7), 7.0},
        {QVariant(qint64(593)), 593.0},
        {QVariant(2.25), 2.25},
    };
    for (const auto& c : cas)
        EXPECT_EQ(depot::nombre(c.valeur), c.attendu) << c.valeur.toString().toStdString();
}

TEST_F(Fondations, LireNombreDistingueVideEtPasUnNombre)
{
    const std::optional<double> rien;
    const std::optional<QString> aucun;
    // Three outcomes are told apart: a number, nothing at all for a blank, and a message quoting
    // the trimmed input. Unlike nombre(), this reader drops ordinary, no-break and narrow no-break
    // spaces inside the number, so "1 234,5" gives 1234.5. Booleans are refused although a
    // QVariant would convert them to 1 or 0.
    const struct {
        QVariant valeur;
        std::optional<double> nombre;
        std::optional<QString> message;
    } cas[] = {
        {QVariant(), rien, aucun},
        {QString("  "), rien, aucun},
        {QString("\u00A0"), rien, aucun},
        {QVariant(593), 593.0, aucun},
        {QVariant(2.5), 2.5, aucun},
        {QString("12,5"), 12.5, aucun},
        {QString(" 1 234,5 "), 1234.5, aucun},
        {QString("1\u00A0234,5"), 1234.5, aucun},
        {QString("1\u202F234,5"), 1234.5, aucun},
        {QString("-3e2"), -300.0, aucun},
        {QString(" 12 kg "), rien, QString("« 12 kg » n'est pas un nombre")},
        {QString("abc"), rien, QString("« abc » n'est pas un nombre")},
        {QString("1.234,5"), rien, QString("« 1.234,5 » n'est pas un nombre")},
        {QString("inf"), rien, QString("« inf » n'est pas un nombre")},
        {QString("1_0"), rien, QString("« 1_0 » n'est pas un nombre")},
        {QVariant(true), rien, QString("« True » n'est pas un nombre")},
        {QVariant(false), rien, QString("« False » n'est pas un nombre")},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.valeur.toString().toStdString());
        const auto lu = depot::lire_nombre(c.valeur);
        // Comparing the optionals themselves keeps an empty input distinct from a real 0.
        EXPECT_EQ(lu.valeur, c.nombre);
        EXPECT_EQ(lu.message, c.message);
    }
}

}  // namespace
