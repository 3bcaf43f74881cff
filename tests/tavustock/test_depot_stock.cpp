// Grand livre du stock : stock stocké, mouvements manuels, corrections,
// suppressions, comptages, listes et écrivains concurrents.
#include "tavustock/depot.h"
#include "app/depot_journal.h"
#include "app/depot_parametres.h"
#include "tavustock/depot_interne.h"

#include "app/dates.h"
#include "depot_test.h"
#include "support/ecriture_test.h"

#include <QDateTime>

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <thread>

using namespace tests::stock;
using commun::sqlite::ErreurSqlite;
using commun::sqlite::TransactionEcriture;

namespace {

// Checks that the stored stock of an article in a depot follows its movements through creation,
// correction, deletion and counting. The low-level writers change stock inside a transaction the
// caller has opened, while the public functions manage their own and write movement, stock and
// journal together. Tests therefore read back the three, and compare full snapshots from etat()
// when an operation must fail without leaving a trace. The later tests cover the stock and
// movement lists, then two threads writing to the same stock line.
const QString ENTREE = "Entrée";
const QString SORTIE = "Sortie";
const QString PERTE = "Casse/Perte";

// Tests start with one article and one depot but no stock line between them, so the first write
// has to create it.
class Stock : public BaseDepot {
protected:
    void SetUp() override
    {
        BaseDepot::SetUp();
        a = article_sql("A");
        d = depot_sql("D");
    }
    static commun::Enregistrement mouvement(qint64 id)
    {
        // Deleted movements are returned as well, since the query doesn't filter them. The id must
        // exist because the optional is dereferenced unchecked.
        return conn().premiere_ligne("SELECT * FROM mouvements WHERE id = ?", {id})->enregistrement();
    }
    static QString dans_une_heure(int secondes = 3600)
    {
        // A negative argument gives a moment in the past. The text has the same shape as the
        // stored timestamps, so the two can be compared as strings.
        return QDateTime::currentDateTime().addSecs(secondes).toString("yyyy-MM-dd'T'HH:mm:ss");
    }
    qint64 a = 0, d = 0;
};

TEST_F(Stock, EffetDesTypesDeMouvement)
{
    EXPECT_EQ(depot::_effet(ENTREE, 5), 5);
    EXPECT_EQ(depot::_effet(SORTIE, 5), -5);
    EXPECT_EQ(depot::_effet(PERTE, 5), -5);
    // Anything that isn't exactly "Entrée" or "Ajustement inventaire" counts as outgoing,
    // including an unknown type or a different case. A misspelt type would therefore lower the
    // stock.
    EXPECT_EQ(depot::_effet("Inconnu", 5), -5);
    EXPECT_EQ(depot::_effet("entrée", 5), -5);  // texte exact
    // An adjustment carries its own sign, so its quantity is used as it stands.
    EXPECT_EQ(depot::_effet("Ajustement inventaire", -3), -3);
    EXPECT_EQ(depot::_effet("Ajustement inventaire", 4), 4);
}

TEST_F(Stock, EcrivainsDuStockDansLaTransactionDeLAppelant)
{
    // Without an open transaction both writers throw, and they don't open one themselves. This
    // keeps a stock change from being saved apart from the movement that causes it.
    EXPECT_THROW(depot::_ajuster_stock(conn(), a, d, 1), std::logic_error);
    EXPECT_THROW(depot::_fixer_stock(conn(), a, d, 1), std::logic_error);
    EXPECT_FALSE(conn().en_transaction());

    {
        TransactionEcriture t(conn());
        depot::_ajuster_stock(conn(), a, d, -3);  // première sortie : ligne créée à -3
        // Read on the same connection, the change is visible before it is committed.
        EXPECT_EQ(depot::stock_article(a, d), -3.0);
        depot::_ajuster_stock(conn(), a, d, 1.5);
        t.valider();
    }
    EXPECT_EQ(depot::stock_article(a, d), -1.5);
    // The exception leaves the block before valider(), so the guard's destructor rolls back and
    // the 40 is lost.
    EXPECT_THROW(
        {
            TransactionEcriture t(conn());
            depot::_fixer_stock(conn(), a, d, 40);
            throw std::runtime_error("échec");
        },
        std::runtime_error);
    EXPECT_EQ(depot::stock_article(a, d), -1.5);
    {
        TransactionEcriture t(conn());
        // Fixing replaces the value where adjusting adds to it: the result is 40, not 38.5.
        depot::_fixer_stock(conn(), a, d, 40);
        t.valider();
    }
    EXPECT_EQ(depot::stock_article(a, d), 40.0);
}

TEST_F(Stock, StockStockeEtTotalParArticle)
{
    const qint64 archive = depot_sql("Archivé", 0, 0);
    // A missing stock line reads as 0 rather than as an error.
    EXPECT_EQ(depot::stock_article(a, d), 0.0);
    EXPECT_EQ(depot::stock_total_article(a), 0.0);
    tests::ecrire(conn(), "INSERT INTO stock VALUES (?, ?, 4), (?, ?, 2.5)", {a, d, a, archive});
    conn().valider();
    EXPECT_EQ(depot::stock_article(a, d), 4.0);
    // The total includes the archived depot: 4 + 2.5 = 6.5.
    EXPECT_EQ(depot::stock_total_article(a), 6.5);
}

TEST_F(Stock, CreerUneSortieEcritMouvementStockEtJournal)
{
    // Taken before the call to give a lower bound for cree_le. Comparing as text works because the
    // fields run from year down to second.
    const QString avant = depot::_maintenant();
    // The quantity may be text with a decimal comma.
    const qint64 id = depot::creer_mouvement(a, d, SORTIE, "2,5");
    EXPECT_FALSE(conn().en_transaction());
    EXPECT_EQ(depot::stock_article(a, d), -2.5);

    const auto m = mouvement(id);
    EXPECT_EQ(m["date_mouvement"].toString(), app::dates::aujourdhui_iso());
    EXPECT_EQ(m["type_mouvement"].toString(), SORTIE);
    // The row keeps the positive quantity and the type gives the direction, so stock moves by -2.5
    // while 2.5 is stored.
    EXPECT_EQ(m["quantite"].toDouble(), 2.5);
    EXPECT_EQ(m["uid"].toString().size(), 36);
    EXPECT_TRUE(est_horodatage(m["cree_le"].toString()));
    EXPECT_GE(m["cree_le"].toString(), avant);
    EXPECT_EQ(m["modifie_le"], m["cree_le"]);
    // Compared as a QVariant, not through toString(), because a NULL would also turn into an empty
    // string and slip through.
    EXPECT_EQ(m["supprime_le"], QVariant(QString("")));
    EXPECT_EQ(m["ref_externe"], QVariant(QString("")));
    EXPECT_EQ(m["motif"], QVariant(QString("")));
    EXPECT_EQ(m["entreprise_id"].toString(), depot::entreprise_id());

    const auto j = dernier_journal();
    EXPECT_EQ(j["action"].toString(), "Création");
    EXPECT_EQ(j["entite"].toString(), "mouvement");
    EXPECT_EQ(j["entite_id"].toLongLong(), id);
    EXPECT_EQ(j["detail"].toString(), QString("Sortie de 2.5 (article %1, dépôt %2)").arg(a).arg(d));
}

TEST_F(Stock, CreerLitLaQuantiteLeMotifEtLaDate)
{
    // Quantité négative : sa valeur absolue, dans le sens du type.
    const qint64 entree = depot::creer_mouvement(a, d, ENTREE, -4, "2026-02-01", "livraison fournisseur", "ignoré");
    // For an entry, -4 is read as 4 and still raises the stock. The sign of the input doesn't
    // reverse the movement.
    EXPECT_EQ(depot::stock_article(a, d), 4.0);
    EXPECT_EQ(mouvement(entree)["quantite"].toDouble(), 4.0);
    // The reason passed in is dropped for an entry, whereas for a loss it is trimmed and stored.
    EXPECT_EQ(mouvement(entree)["motif"].toString(), "");
    EXPECT_EQ(mouvement(entree)["notes"].toString(), "livraison fournisseur");
    EXPECT_EQ(mouvement(entree)["date_mouvement"].toString(), "2026-02-01");
    // The creation text writes whole quantities with one decimal, so 4 appears as "4.0".
    EXPECT_EQ(dernier_journal()["detail"].toString(), QString("Entrée de 4.0 (article %1, dépôt %2)").arg(a).arg(d));

    const qint64 perte = depot::creer_mouvement(a, d, PERTE, 2, "", "", "  Cassé ");
    EXPECT_EQ(depot::stock_article(a, d), 2.0);
    EXPECT_EQ(mouvement(perte)["motif"].toString(), "Cassé");
    EXPECT_EQ(dernier_journal()["detail"].toString(),
              QString("Casse/Perte de 2.0 (article %1, dépôt %2) — motif : Cassé").arg(a).arg(d));

    // Un dépôt ou un article archivé accepte des mouvements.
    const qint64 archive = depot_sql("Fermé", 0, 0);
    depot::creer_mouvement(a, archive, ENTREE, 1);
    EXPECT_EQ(depot::stock_article(a, archive), 1.0);
}

TEST_F(Stock, RefusSansRienEcrire)
{
    const qint64 vivant = depot::creer_mouvement(a, d, ENTREE, 5);
    const qint64 supprime = depot::creer_mouvement(a, d, ENTREE, 1);
    depot::supprimer_mouvement(supprime);
    QList<qint64> lies;
    // The link is set by SQL after an ordinary creation. Three forms of reference are tried
    // because a movement carrying any of them must be refused for deletion with the same message.
    for (const QString ref : {"tavuclient:12", "orphelin:tavuclient:3", "reseau:0a1b"}) {
        const qint64 id = depot::creer_mouvement(a, d, SORTIE, 1);
        tests::ecrire(conn(), "UPDATE mouvements SET ref_externe = ? WHERE id = ?", {ref, id});
        conn().valider();
        lies.append(id);
    }
    const QString lie = "Ce mouvement est lié à une opération TavuClient. Supprimez ou modifiez l'opération "
                        "depuis TavuClient.";

    // Texts that can't be read as a number count as zero, so "" and "abc" get the same message as
    // 0. The negative correction uses an id that doesn't exist yet is refused for its quantity,
    // which shows that the quantity is checked before the row is looked up. Creation accepts a
    // negative quantity, correction doesn't. A movement already deleted is treated as not found,
    // both for correction and for a second deletion.
    verifier_refus({
        {"quantité nulle", [&] { depot::creer_mouvement(a, d, SORTIE, 0); },
         "La quantité doit être différente de zéro."},
        {"quantité vide", [&] { depot::creer_mouvement(a, d, SORTIE, ""); },
         "La quantité doit être différente de zéro."},
        {"quantité illisible", [&] { depot::creer_mouvement(a, d, SORTIE, "abc"); },
         "La quantité doit être différente de zéro."},
        {"type inconnu", [&] { depot::creer_mouvement(a, d, "Ajustement inventaire", 3); },
         "Type de mouvement inconnu pour creer_mouvement : Ajustement inventaire"},
        {"motif blanc", [&] { depot::creer_mouvement(a, d, PERTE, 3, "", "", " \t "); },
         "Le motif est obligatoire pour une Casse/Perte."},
        {"correction à zéro", [&] { depot::modifier_mouvement(vivant, a, d, ENTREE, 0); },
         "La quantité doit être positive."},
        {"correction négative", [&] { depot::modifier_mouvement(424242, a, d, ENTREE, -1); },
         "La quantité doit être positive."},
        {"correction de type", [&] { depot::modifier_mouvement(vivant, a, d, "Ajustement inventaire", 2); },
         "Type de mouvement inconnu."},
        {"correction introuvable", [&] { depot::modifier_mouvement(424242, a, d, ENTREE, 2); },
         "Mouvement introuvable."},
        {"correction d'un supprimé", [&] { depot::modifier_mouvement(supprime, a, d, ENTREE, 2); },
         "Mouvement introuvable."},
        {"correction sans motif", [&] { depot::modifier_mouvement(vivant, a, d, PERTE, 2, "", "", " "); },
         "Un motif est obligatoire pour une Casse/Perte."},
        {"suppression introuvable", [&] { depot::supprimer_mouvement(424242); }, "Mouvement introuvable."},
        {"seconde suppression", [&] { depot::supprimer_mouvement(supprime); }, "Mouvement introuvable."},
        {"lié client", [&] { depot::supprimer_mouvement(lies[0]); }, lie},
        {"orphelin", [&] { depot::supprimer_mouvement(lies[1]); }, lie},
        {"copie réseau", [&] { depot::supprimer_mouvement(lies[2]); }, lie},
    });
}

TEST_F(Stock, CleEtrangereManquanteEstUneErreurDeLaBase)
{
    const QStringList depart = etat();
    // Unknown articles and depots aren't checked beforehand: the foreign keys refuse them, and the
    // error reaches the caller as ErreurSqlite.
    for (const auto& action : std::initializer_list<std::function<void()>>{
             [&] { depot::creer_mouvement(a, 999, SORTIE, 1); },
             [&] { depot::creer_mouvement(999, d, ENTREE, 1); },
             [&] { depot::enregistrer_inventaire(a, 999, 3); },
         }) {
        // Written as try/catch instead of EXPECT_THROW so that the error code can be read.
        try {
            action();
            ADD_FAILURE() << "aucune erreur";
        } catch (const ErreurSqlite& e) {
            EXPECT_EQ(e.code(), SQLITE_CONSTRAINT);
        }
        EXPECT_FALSE(conn().en_transaction());
        // The write that failed must take the rest of its transaction with it, leaving the tables
        // as they were.
        EXPECT_EQ(etat(), depart);
    }
    const qint64 id = depot::creer_mouvement(a, d, SORTIE, 5);
    const QStringList avec = etat();
    // A correction first has an old effect to undo. When the new depot is refused, the outgoing 5
    // must still count against the old one.
    EXPECT_THROW(depot::modifier_mouvement(id, a, 999, SORTIE, 5), ErreurSqlite);
    EXPECT_EQ(etat(), avec);
}

TEST_F(Stock, CorrectionDeplaceLEffet)
{
    const qint64 b = depot_sql("B");
    const qint64 id = depot::creer_mouvement(a, d, SORTIE, 5, "2026-01-10", "notes");
    const auto avant = mouvement(id);
    // Set back to a fixed past time so that the correction's new modifie_le is clearly later, even
    // if both run within the same second.
    tests::ecrire(conn(), "UPDATE mouvements SET modifie_le = '2026-01-10T10:00:00' WHERE id = ?", {id});
    conn().valider();

    // Sortie de 5 déplacée de D vers B : D reprend 5, B perd 5.
    depot::modifier_mouvement(id, a, b, SORTIE, 5, "2026-01-11");
    EXPECT_EQ(depot::stock_article(a, d), 0.0);
    EXPECT_EQ(depot::stock_article(a, b), -5.0);
    const auto apres = mouvement(id);
    EXPECT_EQ(apres["depot_id"].toLongLong(), b);
    EXPECT_EQ(apres["date_mouvement"].toString(), "2026-01-11");
    // A correction replaces the whole entry: notes left out of the call are cleared, not kept.
    EXPECT_EQ(apres["notes"].toString(), "");
    for (const char* garde : {"uid", "cree_le", "ref_externe", "entreprise_id", "supprime_le"})
        EXPECT_EQ(apres[garde], avant[garde]) << garde;
    EXPECT_TRUE(est_horodatage(apres["modifie_le"].toString()));
    EXPECT_GT(apres["modifie_le"].toString(), "2026-01-10T10:00:00");

    // Sortie devenue entrée de même quantité : deux fois la quantité.
    depot::modifier_mouvement(id, a, b, ENTREE, 5);
    // The old effect of -5 is cancelled and +5 applied, a change of 10 that takes the stock from
    // -5 to 5.
    EXPECT_EQ(depot::stock_article(a, b), 5.0);
    // A date left out becomes today's and doesn't keep the 2026-01-11 given by the previous
    // correction.
    EXPECT_EQ(mouvement(id)["date_mouvement"].toString(), app::dates::aujourdhui_iso());
    depot::modifier_mouvement(id, a, b, ENTREE, 8);
    // Again the old effect comes off first: 5 - 5 + 8 = 8, not 13.
    EXPECT_EQ(depot::stock_article(a, b), 8.0);
    EXPECT_EQ(dernier_journal()["detail"].toString(), QString("Entrée 8 (article %1, dépôt %2)").arg(a).arg(b));
    EXPECT_EQ(dernier_journal()["action"].toString(), "Modification");
}

TEST_F(Stock, CorrectionJournaliseLaFormeCourteSansMotif)
{
    const qint64 article12 = article_sql("Douze", 12);
    const qint64 depot3 = depot_sql("Trois", 3);
    const qint64 id = depot::creer_mouvement(article12, depot3, PERTE, 2, "", "", "Cassé");
    EXPECT_EQ(dernier_journal()["detail"].toString(), "Casse/Perte de 2.0 (article 12, dépôt 3) — motif : Cassé");
    depot::modifier_mouvement(id, article12, depot3, PERTE, 2, "", "", "Cassé");
    // Creation and correction word the journal differently. The correction drops the trailing ".0"
    // and leaves out the reason, even when one is given.
    EXPECT_EQ(dernier_journal()["detail"].toString(), "Casse/Perte 2 (article 12, dépôt 3)");
    depot::modifier_mouvement(id, article12, depot3, PERTE, 1234567.891, "", "", "Cassé");
    // The short form keeps six significant digits, so 1234567.891 becomes 1.23457e+06 in the
    // journal. The stock itself keeps the full value.
    EXPECT_EQ(dernier_journal()["detail"].toString(), "Casse/Perte 1.23457e+06 (article 12, dépôt 3)");
    EXPECT_EQ(depot::stock_article(article12, depot3), -1234567.891);
}

TEST_F(Stock, SuppressionToujoursPlusRecenteQueLaDerniereVersion)
{
    const qint64 id = depot::creer_mouvement(a, d, ENTREE, 5);
    // Simulates a last version dated one hour ahead, as from a machine whose clock runs fast. The
    // deletion must still be dated after it.
    const QString futur = dans_une_heure();
    tests::ecrire(conn(), "UPDATE mouvements SET modifie_le = ? WHERE id = ?", {futur, id});
    conn().valider();

    depot::supprimer_mouvement(id);
    EXPECT_EQ(depot::stock_article(a, d), 0.0);
    // When the last version isn't older than the current time, the deletion takes that version's
    // time plus one second.
    const QString attendu = QDateTime::fromString(futur, "yyyy-MM-dd'T'HH:mm:ss").addSecs(1)
                                .toString("yyyy-MM-dd'T'HH:mm:ss");
    EXPECT_EQ(mouvement(id)["supprime_le"].toString(), attendu);
    EXPECT_EQ(mouvement(id)["modifie_le"].toString(), attendu);
    // A deleted movement stays in its table with supprime_le set, so no separate deletion mark is
    // written for it.
    EXPECT_EQ(nombre(conn(), "SELECT COUNT(*) FROM suppressions_sync"), 0);
    EXPECT_EQ(dernier_journal()["action"].toString(), "Suppression");
    EXPECT_EQ(dernier_journal()["detail"].toString(), "Mouvement supprimé et effet stock annulé");
    EXPECT_EQ(dernier_journal()["entite_id"].toLongLong(), id);

    // Dernière version vieille de deux minutes : la seconde courante.
    const qint64 autre = depot::creer_mouvement(a, d, SORTIE, 2);
    // With a last version in the past, the current time is already later and is used as is.
    tests::ecrire(conn(), "UPDATE mouvements SET modifie_le = ? WHERE id = ?", {dans_une_heure(-120), autre});
    conn().valider();
    // The stamp is bracketed between two readings of the clock, since the exact second can't be
    // known in advance.
    const QString avant = depot::_maintenant();
    depot::supprimer_mouvement(autre);
    const QString apres = depot::_maintenant();
    const QString stamp = mouvement(autre)["supprime_le"].toString();
    EXPECT_LE(avant, stamp);
    EXPECT_LE(stamp, apres);
    EXPECT_EQ(depot::stock_article(a, d), 0.0);
}

TEST_F(Stock, HorodatageDeSuppression)
{
    const QString maintenant = "2026-03-07T09:05:03";
    // The current time is used if it is later than modifie_le, or if that is empty. Otherwise the
    // result is modifie_le cut to the second, plus one: an equal time gives 09:05:04, as does
    // 09:05:03.500, and the last second of December rolls into the new year. Values are compared
    // as dates, not as text: "2026-03-07 10:05:03" would sort before the current time because a
    // space precedes "T", yet it must give 10:05:04.
    const struct {
        QString modifie_le;
        QString attendu;
    } cas[] = {
        {"", maintenant},
        {"2026-03-07T09:05:02", maintenant},
        {"2026-03-07 09:00:00", maintenant},
        {"2026-03-07T09:05:03", "2026-03-07T09:05:04"},
        {"2026-03-07 10:05:03", "2026-03-07T10:05:04"},
        {"2026-12-31T23:59:59", "2027-01-01T00:00:00"},
        {"2026-03-07T09:05:03.500", "2026-03-07T09:05:04"},
        {"2026-03-08", "2026-03-08T00:00:01"},
    };
    for (const auto& c : cas)
        EXPECT_EQ(depot::_horodatage_suppression(c.modifie_le, maintenant), c.attendu) << c.modifie_le.toStdString();
    // Text that isn't a valid date throws instead of falling back to the current time: a word, a
    // month 13, or a separator other than "T" or a space.
    for (const QString illisible : {"hier", "2026-13-01T00:00:00", "2026-03-07X09:05:03"})
        EXPECT_THROW(depot::_horodatage_suppression(illisible, maintenant), commun::ErreurValeur);

    // En base, un horodatage illisible fait échouer la suppression : rien ne change.
    const qint64 id = depot::creer_mouvement(a, d, ENTREE, 5);
    tests::ecrire(conn(), "UPDATE mouvements SET modifie_le = 'jamais' WHERE id = ?", {id});
    conn().valider();
    const QStringList depart = etat();
    EXPECT_THROW(depot::supprimer_mouvement(id), commun::ErreurValeur);
    EXPECT_EQ(etat(), depart);
}

TEST_F(Stock, ComptageFixeLeStockEtEnregistreLEcart)
{
    // The gap is the counted value minus the stored one: 7 against 10 gives -3. An empty count
    // means 0 and so removes the whole stock, and a negative count is accepted: -1 against 2.5
    // gives -3.5. A count that matches still writes a movement of 0, which leaves a trace that the
    // count took place.
    const struct {
        double stocke;
        QVariant compte;
        double ecart;
        QString detail;
    } cas[] = {
        {10, 12, 2, "Comptage 12.0 (écart +2) — article %1, dépôt %2"},
        {10, "7", -3, "Comptage 7.0 (écart -3) — article %1, dépôt %2"},
        {10, "10,0", 0, "Comptage 10.0 (écart +0) — article %1, dépôt %2"},
        {10, "", -10, "Comptage 0.0 (écart -10) — article %1, dépôt %2"},
        {2.5, -1, -3.5, "Comptage -1.0 (écart -3.5) — article %1, dépôt %2"},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.detail.toStdString());
        {
            // Sets the starting stock without a movement. The inner block ends this transaction
            // before the count below is recorded.
            TransactionEcriture t(conn());
            depot::_fixer_stock(conn(), a, d, c.stocke);
            t.valider();
        }
        const qint64 id = depot::enregistrer_inventaire(a, d, c.compte, "2026-03-01", "inventaire annuel");
        // The stock becomes the counted value itself, read by the same number parser as the count.
        EXPECT_EQ(depot::stock_article(a, d), depot::nombre(c.compte));
        const auto m = mouvement(id);
        EXPECT_EQ(m["type_mouvement"].toString(), "Ajustement inventaire");
        // The signed gap is stored, unlike entries and exits, which store a positive quantity.
        EXPECT_EQ(m["quantite"].toDouble(), c.ecart);
        EXPECT_EQ(m["motif"].toString(), "");
        EXPECT_EQ(m["ref_externe"].toString(), "");
        EXPECT_EQ(m["notes"].toString(), "inventaire annuel");
        EXPECT_EQ(m["uid"].toString().size(), 36);
        EXPECT_EQ(m["modifie_le"], m["cree_le"]);
        const auto j = dernier_journal();
        EXPECT_EQ(j["action"].toString(), "Inventaire");
        EXPECT_EQ(j["entite_id"].toLongLong(), id);
        EXPECT_EQ(j["detail"].toString(), c.detail.arg(a).arg(d));
    }

    // Sans ligne de stock : tout le compté est l'écart, la ligne est créée.
    const qint64 b = depot_sql("B");
    const qint64 id = depot::enregistrer_inventaire(a, b, "4,5");
    EXPECT_EQ(mouvement(id)["quantite"].toDouble(), 4.5);
    EXPECT_EQ(mouvement(id)["date_mouvement"].toString(), app::dates::aujourdhui_iso());
    EXPECT_EQ(depot::stock_article(a, b), 4.5);
}

TEST_F(Stock, ListeDuStockExpliciteOuImplicite)
{
    const qint64 toile = article_sql("toile");
    const qint64 bobine = article_sql("Bobine");
    // Archived, but given stock further down, so that hiding it by default can be told apart from
    // having nothing to show.
    const qint64 ancien = article_sql("Ancien", 0, 0);
    const qint64 zebre = article_sql("Zèbre");  // jamais stocké
    const qint64 annexe = depot_sql("annexe");
    const qint64 ferme = depot_sql("Fermé", 0, 0);
    {
        TransactionEcriture t(conn());
        depot::_fixer_stock(conn(), toile, d, 3);
        depot::_fixer_stock(conn(), toile, annexe, 0);  // revenu à 0 : gardé
        depot::_fixer_stock(conn(), bobine, d, -2);
        depot::_fixer_stock(conn(), ancien, d, 9);
        depot::_fixer_stock(conn(), bobine, ferme, 1);
        t.valider();
    }
    auto paires = [](const QList<commun::Enregistrement>& lignes) {
        QStringList sortie;
        for (const auto& l : lignes)
            sortie.append(l["article_nom"].toString() + "/" + l["depot_nom"].toString() + "=" +
                          QString::number(l["quantite"].toDouble()));
        return sortie;
    };
    // By default the list holds stored lines whose article and depot are both active, including
    // negative ones and those back at 0. It is sorted by article name, then depot name, without
    // regard to case: "annexe" comes before "D".
    EXPECT_EQ(paires(depot::lister_stock()), (QStringList{"Bobine/D=-2", "toile/annexe=0", "toile/D=3"}));
    EXPECT_EQ(paires(depot::lister_stock(d)), (QStringList{"Bobine/D=-2", "toile/D=3"}));
    // Passing false as second argument brings in the archived article and the archived depot.
    EXPECT_EQ(paires(depot::lister_stock(std::nullopt, false)),
              (QStringList{"Ancien/D=9", "Bobine/D=-2", "Bobine/Fermé=1", "toile/annexe=0", "toile/D=3"}));
    // The third argument adds a line at 0 for pairs that have no stock row: four active articles
    // in two active depots give eight lines.
    EXPECT_EQ(paires(depot::lister_stock(std::nullopt, true, true)),
              (QStringList{"A/annexe=0", "A/D=0", "Bobine/annexe=0", "Bobine/D=-2", "toile/annexe=0", "toile/D=3",
                           "Zèbre/annexe=0", "Zèbre/D=0"}));
    // With archived ones included, the full grid is five articles by three depots.
    EXPECT_EQ(depot::lister_stock(std::nullopt, false, true).size(), 5 * 3);

    const auto ligne = depot::lister_stock(d).value(1);
    // The order of the columns is checked too, not just their presence.
    EXPECT_EQ(ligne.cles(), (QStringList{"article_id", "depot_id", "quantite", "article_nom", "unite",
                                         "seuil_reappro", "article_actif", "depot_actif", "depot_nom"}));
    EXPECT_EQ(ligne["article_id"].toLongLong(), toile);
    EXPECT_EQ(ligne["depot_id"].toLongLong(), d);
    EXPECT_EQ(ligne["unite"].toString(), "Quantité");
    EXPECT_EQ(ligne["article_actif"].toLongLong(), 1);
    const auto implicite = depot::lister_stock(annexe, true, true).value(0);
    // An implied line must give its 0 as a double, like a stored one, and not as an integer.
    EXPECT_EQ(implicite["quantite"].typeId(), QMetaType::Double);
    (void)zebre;
}

TEST_F(Stock, ListeDesMouvementsParDateEtId)
{
    const qint64 b = depot_sql("B");
    const qint64 m1 = depot::creer_mouvement(a, d, ENTREE, 1, "2026-01-05");
    const qint64 m2 = depot::creer_mouvement(a, b, ENTREE, 2, "2026-01-07");
    // Dated like m1 but created later, so these two rows test the order within one day.
    const qint64 m3 = depot::creer_mouvement(a, d, SORTIE, 3, "2026-01-05");
    const qint64 m4 = depot::creer_mouvement(a, d, ENTREE, 4, "2026-01-06");
    depot::supprimer_mouvement(m4);
    auto ids = [](const QList<commun::Enregistrement>& lignes) {
        QList<qint64> sortie;
        for (const auto& l : lignes)
            sortie.append(l["id"].toLongLong());
        return sortie;
    };
    // The most recent date comes first, and within a date the highest id, hence m3 before m1. The
    // deleted m4 is left out.
    EXPECT_EQ(ids(depot::lister_mouvements()), (QList<qint64>{m2, m3, m1}));
    // The limit is passed here just to reach the fourth argument, which brings deleted movements
    // back in at their usual place.
    EXPECT_EQ(ids(depot::lister_mouvements(std::nullopt, std::nullopt, 2000, true)), (QList<qint64>{m2, m4, m3, m1}));
    EXPECT_EQ(ids(depot::lister_mouvements(a, d)), (QList<qint64>{m3, m1}));
    EXPECT_EQ(ids(depot::lister_mouvements(std::nullopt, b)), QList<qint64>{m2});
    // The limit applies after deleted rows are filtered out. Otherwise m4 would take up the second
    // place and m3 would be missing.
    EXPECT_EQ(ids(depot::lister_mouvements(std::nullopt, std::nullopt, 2)), (QList<qint64>{m2, m3}));
    const auto ligne = depot::lister_mouvements().value(0);
    EXPECT_EQ(ligne["article_nom"].toString(), "A");
    EXPECT_EQ(ligne["depot_nom"].toString(), "B");
    EXPECT_EQ(ligne["unite"].toString(), "Quantité");
    EXPECT_TRUE(ligne.contient("supprime_le"));
}

TEST_F(Stock, DeuxFilsQuiEcriventEnMemeTempsNePerdentRien)
{
    auto sorties = [this](bool* echec) {
        // An exception escaping a thread function would end the whole program, so it is caught
        // here and reported through the flag.
        try {
            for (int i = 0; i < 200; ++i)
                depot::creer_mouvement(a, d, SORTIE, 1);
        } catch (...) {
            *echec = true;
        }
        // The connection belongs to the thread, so it has to be closed from inside it, after
        // success and failure alike.
        tavustock::base_donnees::fermer_connexion_du_fil();
    };
    // One flag per thread, read after both joins, so the two threads don't share a variable.
    bool echec1 = false, echec2 = false;
    std::thread f1(sorties, &echec1), f2(sorties, &echec2);
    f1.join();
    f2.join();
    EXPECT_FALSE(echec1);
    EXPECT_FALSE(echec2);
    // Two threads of 200 exits of 1 give -400. If one thread overwrote a stock value the other had
    // just changed, the result would be closer to zero.
    EXPECT_EQ(depot::stock_article(a, d), -400.0);
    EXPECT_EQ(nombre(conn(), "SELECT COUNT(*) FROM mouvements"), 400);
    // Movements and journal must agree in number: 400 movements, 400 entries.
    EXPECT_EQ(nombre(conn(), "SELECT COUNT(*) FROM journal"), 400);
}

}  // namespace
