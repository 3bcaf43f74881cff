// Scan : règles de texte sur ce qui a été lu et mémoire apprise du poste.
#include "app/scan.h"

#include "app/depot_clients.h"
#include "depot_test.h"
#include "support/ecriture_test.h"

#include <gtest/gtest.h>

namespace scan = app::scan;
using scan::Champs;

// Runs one table of values through normaliser, then checks _coeur on text that is already
// normalised, since _coeur works on that form and not on the raw name.
TEST(ScanTexte, NormaliserEtCoeur)
{
    // Accents fall back to the base letter, each run of punctuation or blanks becomes one space,
    // and the ends are trimmed. "S.A.R.L" therefore comes out as four separate letters, "s a r l",
    // and not as "sarl". "Œ" does not split into a base letter plus an accent, so it vanishes. A
    // numeric zero gives the same empty text as a missing value, while 42 gives "42".
    const struct {
        QVariant entree;
        const char* attendu;
    } cas[] = {
        {QStringLiteral("« Sté ATLAS-Textile S.A.R.L »"), "ste atlas textile s a r l"},
        {QVariant(), ""},
        {QStringLiteral(""), ""},
        {QStringLiteral(" ,.;-«» "), ""},
        {QStringLiteral("Œuvre"), "uvre"},
        {QStringLiteral("  Éléphant\t\tBLANC  "), "elephant blanc"},
        {qint64(0), ""},
        {0.0, ""},
        {qint64(42), "42"},
    };
    for (const auto& c : cas)
        EXPECT_EQ(scan::normaliser(c.entree), QString::fromUtf8(c.attendu)) << c.entree.toString().toStdString();

    // Only whole words are dropped: "ste" goes, but the split letters "s a r l" do not match
    // "sarl" and stay.
    EXPECT_EQ(scan::_coeur("ste atlas textile s a r l"), "atlas textile s a r l");
    // Both words here are legal forms. Dropping them would leave nothing to compare, so the text
    // comes back whole.
    EXPECT_EQ(scan::_coeur("ste sarl"), "ste sarl");
    EXPECT_EQ(scan::_coeur("societe atlas"), "atlas");
    EXPECT_EQ(scan::_coeur(""), "");
}

TEST(ScanTexte, ChiffresEtDates)
{
    // Separators and letters are dropped and the remaining digits are joined; a null value gives
    // empty text.
    EXPECT_EQ(scan::chiffres(QStringLiteral("MA 12-34")), "1234");
    EXPECT_EQ(scan::chiffres(QVariant()), "");
    // Chiffres arabo-indiens gardés tels quels.
    EXPECT_EQ(scan::chiffres(QStringLiteral("n° \u0661\u0662")), QStringLiteral("\u0661\u0662"));

    // Day comes first, with ".", "/" or "-" between the parts, even mixed, and outer blanks are
    // ignored. The calendar is checked: 29/02/2024 passes because 2024 is a leap year, while
    // 31/02, month 13 and year 0 give empty text. A two-digit year, an ISO date, blanks as
    // separators or words before the date are refused as well.
    const struct {
        const char* entree;
        const char* attendu;
    } dates[] = {
        {"1.2.2026", "2026-02-01"},   {" 01/02-2026 ", "2026-02-01"}, {"29/02/2024", "2024-02-29"},
        {"31/02/2026", ""},           {"1/2/26", ""},                 {"2026-02-01", ""},
        {"01/13/2026", ""},           {"01/01/0000", ""},             {"le 01/02/2026", ""},
        {"01 02 2026", ""},           {"", ""},
    };
    for (const auto& d : dates)
        EXPECT_EQ(scan::date_iso(QString::fromUtf8(d.entree)), QString::fromUtf8(d.attendu)) << d.entree;
}

// Checks the order of sources for the account key: account number, then RIB, then the CMC7 line
// with the cheque number taken out.
TEST(ScanTexte, CleDuCompte)
{
    // 3 + 3 + 16 + 2 = 24 digits once the blanks are gone.
    const QString vingt_quatre = QStringLiteral("011 780 0000123456789012 34");
    // In these cases seven digits are too few for a key, so "1234567" alone gives nothing, while
    // the eight of "11112222" are accepted. A numero_cheque of zero counts as absent and lets
    // numero "555" be removed instead. When the number matches nothing in the line, as with "99",
    // all fourteen digits are kept.
    const struct {
        Champs champs;
        const char* attendu;
    } cas[] = {
        // Le numéro de compte suffit : la ligne CMC7 n'est pas lue.
        {{{"numero_compte", vingt_quatre}, {"ligne_cmc7", "1234567 999999999999"}}, "011780000012345678901234"},
        // Numéro de compte trop court : le RIB n'est pas pris, la CMC7 l'est.
        {{{"numero_compte", "12"}, {"rib", vingt_quatre}, {"ligne_cmc7", "1234567 111122223333"},
          {"numero_cheque", "1234567"}},
         "111122223333"},
        // Sans numéro de compte, le RIB.
        {{{"numero_compte", ""}, {"rib", vingt_quatre}}, "011780000012345678901234"},
        {{{"ligne_cmc7", "1234567 111122223333"}, {"numero_cheque", "1234567"}}, "111122223333"},
        // Numéro et compte collés : le numéro en tête est retiré.
        {{{"ligne_cmc7", "1234567111122223333"}, {"numero_cheque", "1234567"}}, "111122223333"},
        // Deux suites gardées : rien n'est coupé.
        {{{"ligne_cmc7", "1234567 1111 2222"}, {"numero_cheque", "1234567"}}, "11112222"},
        // Le numéro de l'effet quand il n'y a pas de numéro de chèque.
        {{{"ligne_cmc7", "<555> 88887777"}, {"numero_cheque", qint64(0)}, {"numero", "555"}}, "88887777"},
        {{{"numero_compte", "1234567"}}, ""},
        {{{"ligne_cmc7", "1234567 1234567"}, {"numero", "99"}}, "12345671234567"},
        {{{"ligne_cmc7", "1234567"}}, ""},
        {{}, ""},
    };
    for (const auto& c : cas)
        EXPECT_EQ(scan::cle_compte(c.champs), QString::fromUtf8(c.attendu))
            << c.champs.valeur("ligne_cmc7").toString().toStdString();
}

TEST(ScanTexte, NomSurLeDocument)
{
    // All three fields are present at once, so reading the wrong one for a document type would
    // show. Blanks and the line break around the name are trimmed.
    const Champs champs{{"titulaire", "  Ali  "}, {"tire", "Omar\n"}, {"destinataire", " Sara"}};
    EXPECT_EQ(scan::nom_sur_document("cheque", champs), "Ali");
    EXPECT_EQ(scan::nom_sur_document("effet", champs), "Omar");
    EXPECT_EQ(scan::nom_sur_document("bl", champs), "Sara");
    EXPECT_EQ(scan::nom_sur_document("cheque", Champs{{"titulaire", qint64(0)}}), "");
}

namespace {

// Gives the memory tests a ready database. They teach through memoriser_client and
// memoriser_article, then read scan_memoire directly to see what was stored.
class MemoireScan : public tests::BaseClientPrete {
protected:
    // The memory stores the client's uid, not its row id, so expected values are fetched through
    // here.
    static QString uid(qint64 client)
    {
        return conn().valeur(QStringLiteral("SELECT uid FROM clients WHERE id = ?"), {client}).toString();
    }
    // Sorted by key, so tests can rely on the index of a row.
    static QList<commun::Enregistrement> lignes(const QString& genre)
    {
        return conn().enregistrements(
            QStringLiteral("SELECT cle, valeur, nombre FROM scan_memoire WHERE genre = ? ORDER BY cle"), {genre});
    }
};

}  // namespace

TEST_F(MemoireScan, TablesCreeesAuPremierUsageSansChangerLaVersion)
{
    // Must be read before the first scan call, otherwise the comparison below would prove nothing.
    const QVariant version = conn().valeur(QStringLiteral("PRAGMA user_version"));
    EXPECT_EQ(compter("SELECT COUNT(*) FROM sqlite_master WHERE name IN ('scan_memoire', 'scans')"), 0);
    // A plain lookup is enough to create both tables, even though it only needs the memory one.
    EXPECT_EQ(scan::_rappel("compte", "123"), "");
    EXPECT_EQ(compter("SELECT COUNT(*) FROM sqlite_master WHERE name IN ('scan_memoire', 'scans')"), 2);
    EXPECT_EQ(conn().valeur(QStringLiteral("PRAGMA user_version")), version);
    const QStringList colonnes = [] {
        QStringList c;
        for (const auto& l : conn().enregistrements(QStringLiteral("PRAGMA table_info(scans)")))
            c << l.valeur("name").toString();
        return c;
    }();
    EXPECT_EQ(colonnes, QStringList({"id", "client_uid", "document", "fichier", "resume", "cree_le"}));
}

TEST_F(MemoireScan, CompteConfirmePuisRemplace)
{
    const qint64 atlas = app::depot::creer_client({{"nom", "Sarl Atlas"}});
    const qint64 noor = app::depot::creer_client({{"nom", "Noor"}});
    const Champs champs{{"titulaire", "SARL ATLAS"}, {"numero_compte", "0117 8000 0012"}};

    // The same pair taught twice keeps one row, keyed by the bare digits, and raises its counter
    // to 2.
    scan::memoriser_client(atlas, "cheque", champs);
    scan::memoriser_client(atlas, "cheque", champs);
    auto compte = lignes("compte");
    ASSERT_EQ(compte.size(), 1);
    EXPECT_EQ(compte[0].valeur("cle").toString(), "011780000012");
    EXPECT_EQ(compte[0].valeur("valeur").toString(), uid(atlas));
    EXPECT_EQ(compte[0].valeur("nombre").toLongLong(), 2);
    // Même nom que le client une fois normalisé : rien sous « nom ».
    EXPECT_TRUE(lignes("nom").isEmpty());

    // The same account confirmed for another client replaces the uid and restarts the counter at
    // 1. "SARL ATLAS" now differs from the client's own name, "Noor", so it is learned under "nom"
    // too.
    scan::memoriser_client(noor, "cheque", champs);
    compte = lignes("compte");
    EXPECT_EQ(compte[0].valeur("valeur").toString(), uid(noor));
    EXPECT_EQ(compte[0].valeur("nombre").toLongLong(), 1);
    EXPECT_EQ(scan::_rappel("compte", "011780000012"), uid(noor));
    EXPECT_EQ(scan::_rappel("nom", "sarl atlas"), uid(noor));

    const QString vu_le = conn().valeur(QStringLiteral("SELECT vu_le FROM scan_memoire LIMIT 1")).toString();
    EXPECT_TRUE(QDateTime::fromString(vu_le, QStringLiteral("yyyy-MM-dd'T'HH:mm:ss")).isValid()) << vu_le.toStdString();
}

TEST_F(MemoireScan, BanqueNomEtClientsSansIdentite)
{
    const qint64 client = app::depot::creer_client({{"nom", "Atlas"}});
    // 17 characters plus 63 make 80. The stored value is cut to 60, but the key is built from the
    // full name.
    const QString banque = QStringLiteral("Banque Populaire ") + QString(63, u'é');
    ASSERT_EQ(banque.size(), 80);
    scan::memoriser_client(client, "effet", {{"tire", "Ets Atlas Textile"}, {"banque", "  " + banque + " "}});
    const auto banques = lignes("banque");
    ASSERT_EQ(banques.size(), 1);
    EXPECT_EQ(banques[0].valeur("cle").toString(), scan::normaliser(banque));
    EXPECT_EQ(banques[0].valeur("valeur").toString(), banque.left(60));
    EXPECT_EQ(scan::_rappel("nom", "ets atlas textile"), uid(client));

    // Un id inconnu n'apprend rien ; un client sans uid ne donne pas de compte.
    scan::memoriser_client(client + 100, "cheque", {{"numero_compte", "123456789"}});
    // The uid is blanked by SQL after creation. The nine digits are long enough for a key, so the
    // missing row can only come from the client.
    const qint64 sans_uid = app::depot::creer_client({{"nom", "Sans uid"}});
    tests::ecrire(conn(), QStringLiteral("UPDATE clients SET uid = '' WHERE id = ?"), {sans_uid});
    scan::memoriser_client(sans_uid, "cheque", {{"numero_compte", "123456789"}});
    EXPECT_TRUE(lignes("compte").isEmpty());
}

TEST_F(MemoireScan, ArticleEtEchecSansTrace)
{
    // Both sides normalise to "tissu coton", so there is nothing to learn, nor is there with an
    // empty article. Only the velours pair leaves a row.
    scan::memoriser_article("Tissu coton", "TISSU-COTON");
    scan::memoriser_article("Velours bleu", "Velours rouge");
    scan::memoriser_article("Lin", "");
    const auto articles = lignes("article");
    ASSERT_EQ(articles.size(), 1);
    EXPECT_EQ(articles[0].valeur("cle").toString(), "velours bleu");
    EXPECT_EQ(articles[0].valeur("valeur").toString(), "Velours rouge");

    // The row for "velours bleu" already exists, so teaching it again has to update it, and the
    // trigger aborts that update midway.
    tests::ecrire(conn(), QStringLiteral("CREATE TEMP TRIGGER refus BEFORE UPDATE ON scan_memoire "
                                         "BEGIN SELECT RAISE(ABORT, 'refus'); END"));
    EXPECT_ANY_THROW(scan::memoriser_article("Velours bleu", "Velours vert"));
    // The old value and counter survive, and no transaction stays open to catch later writes on
    // this connection.
    const auto apres = lignes("article");
    EXPECT_EQ(apres[0].valeur("valeur").toString(), "Velours rouge");
    EXPECT_EQ(apres[0].valeur("nombre").toLongLong(), 1);
    EXPECT_FALSE(conn().en_transaction());
}
