// Horodatage, journal des changements et marques de suppression de la base client.
#include "app/depot_journal.h"
#include "app/depot_interne.h"

#include "depot_test.h"

#include <QDateTime>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <stdexcept>

namespace depot = app::depot;
using commun::Enregistrement;
using commun::sqlite::TransactionEcriture;

namespace {

// Checks how changes to the client database are stamped, described, logged and, for deletions,
// marked. _maintenant gives the time, _decrire and _differences turn records into readable text,
// and _journaliser writes a row inside the caller's transaction, so that the row lives or dies
// with the change it reports. lister_journal reads the rows back, newest first, with optional
// client, text and size limits. The Suppressions tests follow the marks that noter_suppression
// leaves and suppression_connue looks up.
class Journal : public tests::BaseClientPrete {
protected:
    // Also called from another thread, where it shows what has been committed.
    static qint64 lignes_journal() { return compter("SELECT COUNT(*) FROM journal"); }

    // Keeps the order of the rows, so comparing the result checks the sorting as well as the
    // filter.
    static QStringList details(const QList<Enregistrement>& lignes)
    {
        QStringList resultat;
        for (const auto& l : lignes)
            resultat.append(l.valeur("detail").toString());
        return resultat;
    }

    static void journaliser_valide(const QString& action, const QString& entite, std::optional<qint64> client_id,
                                   const QString& nom, const QString& detail)
    {
        // _journaliser does not commit; without valider() the row would be rolled back when the
        // scope ends.
        TransactionEcriture portee(conn());
        depot::_journaliser(action, entite, std::nullopt, client_id, nom, detail);
        portee.valider();
    }
};

TEST(Horodatage, HeureLocaleSurDixNeufCaracteres)
{
    const QString maintenant = depot::_maintenant();
    // Nineteen characters: ten for the date, one space, eight for the time.
    EXPECT_TRUE(QRegularExpression("^\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}$").match(maintenant).hasMatch())
        << maintenant.toStdString();
    const QDateTime lu = QDateTime::fromString(maintenant, "yyyy-MM-dd HH:mm:ss");
    // The clock is read again after the stamp, which has no milliseconds, so a small gap is
    // normal.
    EXPECT_LE(qAbs(lu.secsTo(QDateTime::currentDateTime())), 2);
}

TEST(Horodatage, HorlogeRemplaceeParLesTests)
{
    // The replacement clock is shared by later calls, not tied to this test. Single digits check
    // the zero padding: 8:5:3 gives 08:05:03.
    depot::interne::_definir_horloge([] { return QDateTime(QDate(2026, 9, 14), QTime(8, 5, 3)); });
    EXPECT_EQ(depot::_maintenant(), "2026-09-14 08:05:03");
    // An empty function brings back the real clock. Without this step the following tests would be
    // stamped 2026-09-14.
    depot::interne::_definir_horloge({});
    const QDateTime lu = QDateTime::fromString(depot::_maintenant(), "yyyy-MM-dd HH:mm:ss");
    EXPECT_LE(qAbs(lu.secsTo(QDateTime::currentDateTime())), 2);
}

TEST(ValeursLisibles, DescriptionDesColonnesNonVides)
{
    // The order of this list sets the order of the text: metrage comes before code_client even
    // when the record gives them the other way round. A column with no label, such as code_client,
    // appears under its own name.
    const QStringList colonnes = {"date_operation", "metrage", "prix_unitaire", "remise", "notes", "code_client"};
    const struct {
        Enregistrement donnees;
        QString attendu;
    } cas[] = {
        {{{"metrage", 12.5}, {"prix_unitaire", qint64(30)}, {"remise", 0.0}, {"notes", ""}},
         "Métrage : 12,50 ; Prix unitaire : 30,00"},
        {{{"metrage", 0.0}, {"prix_unitaire", qint64(0)}, {"notes", QVariant()}, {"date_operation", ""}}, ""},
        {{}, ""},
        {{{"date_operation", "2026-03-05"}, {"notes", "0"}}, "Date : 05/03/2026 ; Notes : 0"},
        {{{"code_client", "C-12"}, {"metrage", 1000.0}}, "Métrage : 1 000,00 ; code_client : C-12"},
        // Une colonne hors de la liste demandée n'apparaît pas.
        {{{"uid", "x"}, {"solde_client", 5.0}}, ""},
    };
    // Numeric zeros, nulls and empty strings are left out, but the text "0" is a value and is
    // kept.
    for (const auto& c : cas)
        EXPECT_EQ(depot::_decrire(c.donnees, colonnes), c.attendu);
}

TEST(ValeursLisibles, DifferencesEnFormeLisible)
{
    // Values are compared by meaning: 0.0 and a missing column are both empty, and "5/3/2026"
    // equals "2026-03-05", so neither gives a difference. Numbers are shown with two decimals,
    // while the text "900" is shown as it stands.
    const QStringList colonnes = {"date_operation", "montant_paye", "notes"};
    const struct {
        Enregistrement avant, apres;
        QString attendu;
    } cas[] = {
        {{{"montant_paye", 0.0}}, {{"montant_paye", 900.0}}, "Montant payé : (vide) → 900,00"},
        {{{"montant_paye", 1000.0}}, {{"montant_paye", "900"}}, "Montant payé : 1 000,00 → 900"},
        {{{"notes", "à revoir"}}, {{"notes", ""}}, "Notes : à revoir → (vide)"},
        {{{"montant_paye", 0.0}, {"notes", "x"}}, {{"notes", "x"}}, ""},
        {{{"date_operation", "2026-03-05"}}, {{"date_operation", "5/3/2026"}}, ""},
        {{{"date_operation", "2026-03-05"}, {"notes", "a"}},
         {{"date_operation", "2026-03-06"}, {"notes", "b"}},
         "Date : 05/03/2026 → 06/03/2026 ; Notes : a → b"},
    };
    for (const auto& c : cas)
        EXPECT_EQ(depot::_differences(c.avant, c.apres, colonnes), c.attendu);
}

TEST_F(Journal, LigneEcriteDansLaTransactionDeLAppelantSansValider)
{
    {
        TransactionEcriture portee(conn());
        depot::_journaliser("Création", "opération", 7, 3, QString(), QString());
        EXPECT_TRUE(conn().en_transaction());
        // The other thread sees no row because the transaction is still open; a count of 1 would
        // mean that _journaliser had committed by itself.
        sur_un_autre_fil([] { EXPECT_EQ(lignes_journal(), 0); });
        portee.valider();
    }

    const auto lignes = depot::lister_journal();
    // Stops the test if the row is missing, before lignes[0] is read.
    ASSERT_EQ(lignes.size(), 1);
    const auto& l = lignes[0];
    EXPECT_EQ(l.valeur("action"), "Création");
    EXPECT_EQ(l.valeur("entite"), "opération");
    EXPECT_EQ(l.valeur("entite_id").toLongLong(), 7);
    EXPECT_EQ(l.valeur("client_id").toLongLong(), 3);
    // The null strings passed above read back as empty text.
    EXPECT_EQ(l.valeur("client_nom"), "");
    EXPECT_EQ(l.valeur("detail"), "");
    EXPECT_EQ(l.valeur("horodatage").toString().size(), 19);
}

TEST_F(Journal, ChangementQuiEchoueNeLaissePasDeLigne)
{
    try {
        TransactionEcriture portee(conn());
        depot::_journaliser("Suppression", "client", 1, 1, "Alami", "2 opérations");
        // Leaves the scope before any valider(), as a failed deletion would; the rollback must
        // take the journal row with it.
        throw std::runtime_error("échec de la suppression");
    } catch (const std::runtime_error&) {
    }
    EXPECT_FALSE(conn().en_transaction());
    EXPECT_EQ(lignes_journal(), 0);
}

TEST_F(Journal, ConflitDeSynchronisationValideAussitot)
{
    // Unlike _journaliser, this call needs no surrounding transaction: it opens and commits its
    // own, so the other thread sees the row at once.
    depot::journaliser_conflit_sync("client", 4, 4, "Bennani", "local 2026-01-02 10:00:00, reçu 2026-01-03 09:00:00");
    EXPECT_FALSE(conn().en_transaction());
    sur_un_autre_fil([] {
        const auto lignes = depot::lister_journal();
        ASSERT_EQ(lignes.size(), 1);
        EXPECT_EQ(lignes[0].valeur("action"), "Conflit de synchronisation");
        EXPECT_EQ(lignes[0].valeur("entite"), "client");
        EXPECT_EQ(lignes[0].valeur("client_nom"), "Bennani");
    });
}

TEST_F(Journal, RechercheDansLeNomLeDetailEtLActionSeulement)
{
    journaliser_valide("Création", "client", 1, "abc Textiles", "un");
    journaliser_valide("Modification", "client", 2, "Autre", "note abc");
    journaliser_valide("Action abc", "client", 3, "Autre", "deux");
    // "abc" stands only in the entity, which the search does not cover, so this row must stay out
    // of the result below.
    journaliser_valide("Création", "abc", 4, "Autre", "entité seule");
    journaliser_valide("Création", "client", 5, "Éric", "rien");

    // Three rows match, by action, detail and name in turn, and come back in reverse order of
    // insertion.
    EXPECT_EQ(details(depot::lister_journal(std::nullopt, "ABC")), QStringList({"deux", "note abc", "un"}));
    // A filter made only of white space counts as no filter, so all five rows return.
    EXPECT_EQ(depot::lister_journal(std::nullopt, " \t ").size(), 5);
    EXPECT_EQ(details(depot::lister_journal(std::nullopt, "  textiles ")), QStringList({"un"}));
    // LIKE de SQLite ne replie que A à Z : « é » ne trouve pas « É ».
    EXPECT_EQ(depot::lister_journal(std::nullopt, "éric").size(), 0);
    EXPECT_EQ(details(depot::lister_journal(std::nullopt, "Éric")), QStringList({"rien"}));
}

TEST_F(Journal, FiltreParClientZeroCompris)
{
    journaliser_valide("Création", "client", 0, "Zéro", "client zéro");
    journaliser_valide("Clôture", "période", std::nullopt, "", "sans client");
    journaliser_valide("Création", "client", 5, "Cinq", "client cinq");

    // Client 0 is a real filter, distinct from nullopt: neither the row without a client nor that
    // of client 5 may appear.
    EXPECT_EQ(details(depot::lister_journal(0)), QStringList({"client zéro"}));
    EXPECT_EQ(details(depot::lister_journal(5)), QStringList({"client cinq"}));
    // The two filters add up: "zéro" does occur in the journal, but not for client 5.
    EXPECT_EQ(details(depot::lister_journal(5, "zéro")), QStringList());
    EXPECT_EQ(depot::lister_journal().size(), 3);
}

TEST_F(Journal, AuPlusDeuxMilleLignesLesPlusRecentesDAbord)
{
    {
        // One transaction for the whole loop. Rows written within the same second share a
        // timestamp, so the order of insertion has to settle ties.
        TransactionEcriture portee(conn());
        for (int i = 1; i <= 2005; ++i)
            depot::_journaliser("Création", "opération", i, 1, "Client", QString::number(i));
        portee.valider();
    }
    const auto lignes = depot::lister_journal();
    ASSERT_EQ(lignes.size(), 2000);
    EXPECT_EQ(lignes.first().valeur("detail"), "2005");
    // 2005 rows less the limit of 2000 drops the five oldest, so the last one listed is number 6.
    EXPECT_EQ(lignes.last().valeur("detail"), "6");
    // The third argument replaces the default limit of 2000.
    EXPECT_EQ(details(depot::lister_journal(1, "", 2)), QStringList({"2005", "2004"}));
}

class Suppressions : public tests::BaseClientPrete {};

TEST_F(Suppressions, UneMarqueParGenreEtCleAvecLaDateLaPlusRecente)
{
    depot::noter_suppression("operations", "uid-1", "2026-01-01 10:00:00");
    depot::noter_suppression("operations", "uid-1", "2026-02-01 10:00:00");
    // The same key under another kind is a separate mark and must not disturb the first.
    depot::noter_suppression("clients", "uid-1", "2026-01-15 09:00:00");
    // These calls were made outside any scope, so the test commits them itself.
    conn().valider();

    // Three calls but two rows: the second call updated the mark of the first.
    EXPECT_EQ(compter("SELECT COUNT(*) FROM suppressions_sync"), 2);
    EXPECT_EQ(depot::suppression_connue("operations", "uid-1"), QString("2026-02-01 10:00:00"));
    EXPECT_EQ(depot::suppression_connue("clients", "uid-1"), QString("2026-01-15 09:00:00"));
    EXPECT_EQ(depot::suppression_connue("operations", "uid-2"), std::nullopt);
    EXPECT_EQ(depot::suppression_connue("operations", ""), std::nullopt);

    const auto marques = depot::lister_suppressions();
    ASSERT_EQ(marques.size(), 2);
    EXPECT_EQ(marques[0].cles(), QStringList({"type_donnee", "cle", "supprime_le"}));
}

TEST_F(Suppressions, SansDateLaMarquePrendMaintenantEtCleVideNEcritRien)
{
    depot::noter_suppression("clients", "");
    depot::noter_suppression("clients", QString());
    // An empty key returns without even opening a transaction.
    EXPECT_FALSE(conn().en_transaction());

    // Taken before the mark so that its date can be bracketed. Comparing text is enough, as the
    // format has a fixed width and runs from year to second.
    const QString avant = depot::_maintenant();
    {
        TransactionEcriture portee(conn());
        // An empty date means the current time, and the connection passed is the one that holds
        // the open transaction.
        depot::noter_suppression("clients", "uid-9", "", &conn());
        // La marque attend la validation de la suppression qui l'accompagne.
        EXPECT_TRUE(conn().en_transaction());
        EXPECT_FALSE(depot::suppression_connue("clients", "uid-9") == std::nullopt);
        portee.valider();
    }
    // The empty fallback makes a missing mark fail the next comparison.
    const QString date = depot::suppression_connue("clients", "uid-9").value_or("");
    EXPECT_GE(date, avant);
    EXPECT_LE(date, depot::_maintenant());
    EXPECT_EQ(compter("SELECT COUNT(*) FROM suppressions_sync"), 1);
}

}  // namespace
