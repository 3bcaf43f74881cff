// Devis et bons de commande dans la base client : numéros, créations,
// modifications, statuts, marques de suppression, copies et liste.
#include "app/pieces.h"

#include "app/dates.h"
#include "app/depot_parametres.h"
#include "app/depot_interne.h"
#include "operations_test.h"

#include <QDateTime>
#include <QUuid>

#include <gtest/gtest.h>

namespace pieces = app::pieces;
using commun::Enregistrement;

namespace {

// The fixture gives each test a database with the client "Alpha" and a clock that the test can
// move. A test either goes through the pieces functions or inserts raw rows with poser, then reads
// back the stored row, the list or the journal. Whatever the clock returns ends up in the
// creation, modification and deletion stamps.
class StockagePieces : public tests::BaseOperations {
protected:
    void SetUp() override
    {
        BaseOperations::SetUp();
        // The lambda reads instant at each call, so a test that moves instant changes later stamps
        // without installing the clock again.
        app::depot::interne::_definir_horloge([this] { return instant; });
        client = ajouter_client("Alpha");
    }
    void TearDown() override
    {
        // The installed lambda holds a pointer to this fixture, so it has to be replaced before
        // the object goes away; a later clock call would otherwise read a destroyed member.
        app::depot::interne::_definir_horloge({});
        BaseOperations::TearDown();
    }

    static QList<Enregistrement> journal()
    {
        // Sorting by id makes last() the newest entry, and the filter on entite keeps entries
        // about other entities out of the counts.
        return conn().enregistrements("SELECT * FROM journal WHERE entite = 'piece' ORDER BY id");
    }

    // Pièce posée en SQL direct (numéro, genre, supprimée ou non).
    qint64 poser(const QString& genre, const QString& numero, const Enregistrement& champs = {})
    {
        // The values in champs take precedence over the defaults, which is how tests set another
        // date, client or deletion stamp. Nothing here goes through pieces::creer, so the number
        // is stored exactly as given and odd forms can be tested.
        return inserer("pieces",
                       {{"genre", genre}, {"numero", numero}, {"client_id", client}, {"date_piece", "2025-01-01"},
                        {"cree_le", "2025-01-01 10:00:00"}, {"modifie_le", "2025-01-01 10:00:00"}},
                       champs);
    }

    // The default line is worth 5 × 250 = 1250, the total expected in the journal detail of a
    // created quote.
    static QList<Enregistrement> une_ligne(const QString& article = "Tube", double quantite = 5, double prix = 250)
    {
        return {{{"article", article}, {"quantite", quantite}, {"prix_unitaire", prix}}};
    }

    // The notes have spaces around them and creation must trim them, so the stored value is "à
    // voir". The number can carry spaces too and follows the same rule.
    qint64 devis(const QString& numero = "D-2025-0004")
    {
        pieces::DonneesPiece d;
        d.numero = numero;
        d.date_piece = "2025-03-15";
        d.date_limite = "2025-04-15";
        d.notes = "  à voir  ";
        d.lignes = une_ligne();
        return pieces::creer(pieces::DEVIS, client, d);
    }

    // The ids keep the order returned by lister, so comparing them checks the sort as well as the
    // filter.
    static QList<qint64> ids_listes(const pieces::FiltresPieces& f) { return ids(pieces::lister(f)); }

    // Expected stamps are written from this value, whereas a default document date is compared
    // with aujourdhui_iso(), so the two must not be mixed up in new tests.
    QDateTime instant{QDate(2026, 3, 20), QTime(9, 0, 0)};
    qint64 client = 0;
};

// The next number is the highest usable suffix plus one, within one kind of document and one year.
// The year comes from the date passed, or from today when there is none.
TEST_F(StockagePieces, ProchainNumero)
{
    EXPECT_EQ(pieces::prochain_numero("devis", "2025-03-15"), "D-2025-0001");
    EXPECT_EQ(pieces::prochain_numero("commande"), "BC-" + app::dates::aujourdhui_iso().left(4) + "-0001");
    // An unknown kind does not fail here; it gets the prefix P. Only valider and creer refuse it.
    EXPECT_EQ(pieces::prochain_numero("facture", "2025-01-01"), "P-2025-0001");

    poser("devis", "D-2025-0009");
    // A deleted document keeps its number reserved: 0010 is marked deleted, yet the next number is
    // 0011 and not 0010 again.
    poser("devis", "D-2025-0010", {{"supprime_le", "2025-02-01 10:00:00"}});
    // None of these may raise the counter: text after the digits, a lowercase prefix, another
    // year, no digits, or a letter among them. Counting "d-2025-0100", for example, would give
    // 0101 instead of 0011.
    for (const QString& ignore : QStringList{"D-2025-0012 bis", "d-2025-0100", "D-2024-0500", "D-2025-", "D-2025-00x1"})
        poser("devis", ignore);
    // This row has the quote prefix but is an order, so the search must filter on genre and not on
    // the prefix alone; otherwise the result would be 0301.
    poser("commande", "D-2025-0300");
    EXPECT_EQ(pieces::prochain_numero("devis", "2025-06-01"), "D-2025-0011");

    // Unlike " bis", a trailing space does not disqualify a number: "0042 " counts as 42 and the
    // next one is 0043.
    poser("devis", "D-2025-0042 ");
    EXPECT_EQ(pieces::prochain_numero("devis", "2025-06-01"), "D-2025-0043");
    // Four digits are a minimum width and not a limit, so 9999 is followed by 10000.
    poser("devis", "D-2025-9999");
    EXPECT_EQ(pieces::prochain_numero("devis", "2025-06-01"), "D-2025-10000");

    // The table is emptied first because 9999 would still be the maximum. The unpadded 7 is then
    // read as a number, and the result is padded again to 0008.
    tests::ecrire(conn(), "DELETE FROM pieces");
    poser("devis", "D-2025-7");
    EXPECT_EQ(pieces::prochain_numero("devis", "2025-06-01"), "D-2025-0008");
}

// A refused creation throws ErreurValeur with all the messages joined by line breaks, and leaves
// both the pieces table and the journal untouched.
TEST_F(StockagePieces, CreationRefuseeNEcritRien)
{
    pieces::DonneesPiece d;
    d.lignes = QList<Enregistrement>{{{"article", " "}, {"quantite", ""}}};
    try {
        pieces::creer(pieces::DEVIS, 0, d);
        FAIL() << "création acceptée";
    } catch (const commun::ErreurValeur& e) {
        EXPECT_EQ(e.message(), "Choisissez le client.\nAjoutez au moins un article.");
    }
    EXPECT_EQ(compter("SELECT COUNT(*) FROM pieces"), 0);
    EXPECT_TRUE(journal().isEmpty());

    // Numérotation sur les lignes gardées ; genre inconnu en tête.
    const QList<Enregistrement> lignes = {
        {{"article", ""}}, {{"article", "A"}, {"quantite", 0}}, {{"quantite", 2}}, {{"article", "B"}, {"quantite", -1}}};
    EXPECT_EQ(pieces::valider("devis", client, lignes),
              (QStringList{"Ligne 1 : la quantité est manquante.", "Ligne 2 : l'article est manquant.",
                           "Ligne 3 : la quantité est manquante."}));
    EXPECT_EQ(pieces::valider("facture", client, une_ligne()), QStringList{"Type de document inconnu."});
}

TEST_F(StockagePieces, CreationDUnDevis)
{
    // The parameter is set before the creation because the new row takes its entreprise_id from
    // it.
    app::depot::definir_parametre("entreprise_id", "ent-1");
    const qint64 id = devis(" D-2025-0004 ");
    const Enregistrement p = *pieces::obtenir(id);
    EXPECT_EQ(p["numero"].toString(), "D-2025-0004");
    EXPECT_EQ(p["statut"].toString(), "En attente");
    EXPECT_EQ(p["date_piece"].toString(), "2025-03-15");
    EXPECT_EQ(p["date_limite"].toString(), "2025-04-15");
    EXPECT_EQ(p["notes"].toString(), "à voir");
    EXPECT_EQ(p["numero_bl"].toString(), "");
    EXPECT_EQ(p["supprime_le"].toString(), "");
    EXPECT_EQ(p["cree_le"].toString(), "2026-03-20 09:00:00");
    EXPECT_EQ(p["modifie_le"], p["cree_le"]);
    EXPECT_EQ(p["entreprise_id"].toString(), "ent-1");
    const QUuid uid(p["uid"].toString());
    // The uid must be a random UUID written without braces: 32 hexadecimal digits and 4 hyphens
    // make 36 characters.
    EXPECT_EQ(uid.version(), QUuid::Random);
    EXPECT_EQ(p["uid"].toString().size(), 36);

    const auto j = journal();
    ASSERT_EQ(j.size(), 1);
    EXPECT_EQ(j[0]["action"].toString(), "Création");
    EXPECT_EQ(j[0]["entite_id"].toLongLong(), id);
    EXPECT_EQ(j[0]["client_nom"].toString(), "Alpha");
    EXPECT_EQ(j[0]["detail"].toString(), "Devis n° D-2025-0004 — 1 250,00 DH");
}

// Covers what creer fills in when the caller leaves out the number, the status or the date, and
// how the lines are stored.
TEST_F(StockagePieces, CreationNumeroStatutEtLignes)
{
    poser("devis", "D-2024-0003");
    pieces::DonneesPiece d;
    // The year of the number follows the document date, not the clock set to 2026: with 2024-0003
    // already present, the new quote gets 2024-0004.
    d.date_piece = "2024-12-31";
    // The empty first line must disappear. The second is fully delivered, 2 out of 2, yet a new
    // quote still starts as "En attente".
    d.lignes = QList<Enregistrement>{
        {},
        {{"article", " Câble "}, {"quantite", 2}, {"prix_unitaire", 3.5},
         {"livraisons", QVariantList{QVariant::fromValue(Enregistrement{{"bl", "1"}, {"quantite", 2}})}}}};
    const auto p = *pieces::obtenir(pieces::creer(pieces::DEVIS, client, d));
    EXPECT_EQ(p["numero"].toString(), "D-2024-0004");
    EXPECT_EQ(p["statut"].toString(), "En attente");
    const QString json = p["lignes"].toString();
    // Lines are stored as JSON text, so key order, spacing and number format matter: the article
    // is trimmed, the absent activite becomes an empty string, and the quantity is written 2
    // without decimals.
    EXPECT_TRUE(json.startsWith(R"([{"article": "Câble", "activite": "", "quantite": 2)")) << json.toStdString();
    // Reading the stored text back must give the same thing as normalising the original input, so
    // nothing is lost in the JSON.
    EXPECT_EQ(pieces::lignes_de(p), pieces::normaliser_lignes(*d.lignes));

    const auto c = *pieces::obtenir(pieces::creer(pieces::COMMANDE, client, {.lignes = une_ligne()}));
    EXPECT_EQ(c["statut"].toString(), "En cours");
    EXPECT_EQ(c["date_piece"].toString(), app::dates::aujourdhui_iso());
    EXPECT_EQ(c["numero"].toString(), "BC-" + app::dates::aujourdhui_iso().left(4) + "-0001");
}

// In modifier, a field left out keeps its value and an empty string clears it. The number is the
// exception: an empty one keeps the old number, since a document must not lose it.
TEST_F(StockagePieces, ModificationChampsAbsentsEtVides)
{
    pieces::DonneesPiece d;
    // With 2 delivered out of 5, the status recomputed by modifier is "Partiellement livrée",
    // although the call does not pass the lines.
    d.lignes = QList<Enregistrement>{
        {{"article", "Tube"}, {"quantite", 5}, {"prix_unitaire", 2},
         {"livraisons", QVariantList{QVariant::fromValue(Enregistrement{{"bl", "7"}, {"quantite", 2}})}}}};
    d.date_limite = "2025-05-01";
    d.reference = "Réf";
    const qint64 id = pieces::creer(pieces::COMMANDE, client, d);
    const auto avant = *pieces::obtenir(id);

    // Moving the clock by one minute separates modifie_le (09:01) from cree_le (09:00), so an
    // unwanted change to cree_le would show.
    instant = instant.addSecs(60);
    pieces::modifier(id, {.numero = "", .notes = " Note "});
    auto p = *pieces::obtenir(id);
    EXPECT_EQ(p["lignes"], avant["lignes"]);
    EXPECT_EQ(p["numero"], avant["numero"]);
    EXPECT_EQ(p["date_limite"].toString(), "2025-05-01");
    EXPECT_EQ(p["reference"].toString(), "Réf");
    EXPECT_EQ(p["notes"].toString(), "Note");
    EXPECT_EQ(p["statut"].toString(), "Partiellement livrée");
    EXPECT_EQ(p["modifie_le"].toString(), "2026-03-20 09:01:00");
    // These columns are outside the reach of modifier and must come through unchanged.
    for (const QString& garde : QStringList{"genre", "numero_bl", "cree_le", "supprime_le", "uid", "entreprise_id"})
        EXPECT_EQ(p[garde], avant[garde]) << garde.toStdString();

    const qint64 autre = ajouter_client("Beta");
    pieces::modifier(id, {.client_id = autre, .numero = "BC-X", .date_limite = "", .reference = ""});
    p = *pieces::obtenir(id);
    EXPECT_EQ(p["client_id"].toLongLong(), autre);
    EXPECT_EQ(p["numero"].toString(), "BC-X");
    EXPECT_EQ(p["date_limite"].toString(), "");
    EXPECT_EQ(p["reference"].toString(), "");
    const auto j = journal();
    // The journal names the document by the number it had before the change, but gives the name of
    // the new client.
    EXPECT_EQ(j.last()["detail"].toString(), "Bon de commande n° " + avant["numero"].toString());
    EXPECT_EQ(j.last()["client_nom"].toString(), "Beta");

    try {
        // An empty list is a value and not an absent field, so it is validated and refused, and
        // the stored lines stay as they were.
        pieces::modifier(id, {.lignes = QList<Enregistrement>{}});
        FAIL();
    } catch (const commun::ErreurValeur& e) {
        EXPECT_EQ(e.message(), "Ajoutez au moins un article.");
    }
    EXPECT_EQ(pieces::obtenir(id)->valeur("lignes"), p["lignes"]);
    EXPECT_THROW(pieces::modifier(9999, {}), commun::ErreurValeur);
}

// The status passed by the caller is only a starting point: modifier may replace it according to
// the deliveries.
TEST_F(StockagePieces, ModificationRecalculeLeStatut)
{
    const QList<Enregistrement> livree = {
        {{"article", "Tube"}, {"quantite", 2},
         {"livraisons", QVariantList{QVariant::fromValue(Enregistrement{{"bl", "7"}, {"quantite", 2}})}}}};
    const qint64 accepte = devis();
    // The line is delivered 2 out of 2, so an accepted quote moves on to "Transformé en BL".
    pieces::modifier(accepte, {.statut = "Accepté", .lignes = livree});
    EXPECT_EQ(pieces::obtenir(accepte)->valeur("statut").toString(), "Transformé en BL");

    const qint64 refuse = devis("D-2025-0005");
    // The same deliveries do not override a refusal.
    pieces::modifier(refuse, {.statut = "Refusé", .lignes = livree});
    EXPECT_EQ(pieces::obtenir(refuse)->valeur("statut").toString(), "Refusé");

    try {
        // Even with nothing to change, an unknown id is an error.
        pieces::modifier(424242, {});
        FAIL();
    } catch (const commun::ErreurValeur& e) {
        EXPECT_EQ(e.message(), "Document introuvable.");
    }
}

TEST_F(StockagePieces, ChangerStatutEtSupprimer)
{
    const qint64 id = devis();
    // The third argument has three cases: a value replaces numero_bl, leaving it out keeps the
    // current one, and an empty string clears it. The journal shows the brackets with the numbers
    // for the first and not for the last.
    pieces::changer_statut(id, "Accepté", QString("2600001, 2600002"));
    EXPECT_EQ(pieces::obtenir(id)->valeur("numero_bl").toString(), "2600001, 2600002");
    EXPECT_EQ(journal().last()["detail"].toString(), "Devis n° D-2025-0004 : Accepté (BL n° 2600001, 2600002)");
    pieces::changer_statut(id, "Refusé");
    EXPECT_EQ(pieces::obtenir(id)->valeur("numero_bl").toString(), "2600001, 2600002");
    pieces::changer_statut(id, "Accepté", QString(""));
    EXPECT_EQ(pieces::obtenir(id)->valeur("numero_bl").toString(), "");
    EXPECT_EQ(journal().last()["detail"].toString(), "Devis n° D-2025-0004 : Accepté");
    EXPECT_THROW(pieces::changer_statut(999, "Accepté"), commun::ErreurValeur);

    const qint64 nb = journal().size();
    // Deleting an unknown id does nothing and logs nothing, whereas changer_statut throws in the
    // same situation.
    pieces::supprimer(999);
    EXPECT_EQ(journal().size(), nb);

    instant = instant.addDays(1);
    // Deletion only stamps the row. It can still be read by id or uid, but lister leaves it out
    // unless inclure_supprimes is set.
    pieces::supprimer(id);
    const auto p = *pieces::obtenir(id);
    EXPECT_EQ(p["supprime_le"].toString(), "2026-03-21 09:00:00");
    EXPECT_EQ(p["modifie_le"], p["supprime_le"]);
    EXPECT_EQ(journal().last()["action"].toString(), "Suppression");
    EXPECT_EQ(journal().last()["detail"].toString(), "Devis n° D-2025-0004");
    EXPECT_TRUE(pieces::lister().isEmpty());
    EXPECT_EQ(ids_listes({.inclure_supprimes = true}), QList<qint64>{id});
    EXPECT_EQ(pieces::par_uid(p["uid"].toString())->valeur("id").toLongLong(), id);
    EXPECT_FALSE(pieces::par_uid("inconnu"));
}

// The copy takes the lines and notes but gets its own number, today's date, the first status of
// its kind and no deadline. Its reference names the source quote, which becomes "Accepté".
TEST_F(StockagePieces, DupliquerUnDevisEnCommande)
{
    const qint64 source = devis();
    const qint64 copie = pieces::dupliquer_en(source, pieces::COMMANDE);
    const auto c = *pieces::obtenir(copie);
    const QString aujourdhui = app::dates::aujourdhui_iso();
    EXPECT_EQ(c["genre"].toString(), "commande");
    EXPECT_EQ(c["date_piece"].toString(), aujourdhui);
    EXPECT_EQ(c["numero"].toString(), "BC-" + aujourdhui.left(4) + "-0001");
    EXPECT_EQ(c["statut"].toString(), "En cours");
    EXPECT_EQ(c["reference"].toString(), "Devis n° D-2025-0004");
    EXPECT_EQ(c["notes"].toString(), "à voir");
    EXPECT_EQ(c["date_limite"].toString(), "");
    EXPECT_EQ(c["lignes"], pieces::obtenir(source)->valeur("lignes"));
    EXPECT_EQ(pieces::obtenir(source)->valeur("statut").toString(), "Accepté");
    // The last entry is about the source, so its status change is logged after the creation of the
    // copy.
    EXPECT_EQ(journal().last()["detail"].toString(), "Devis n° D-2025-0004 : Accepté");

    const auto avant = *pieces::obtenir(copie);
    // Copying an order must leave the source exactly as it was; the move to "Accepté" is not
    // applied to it.
    pieces::dupliquer_en(copie, pieces::COMMANDE);
    EXPECT_EQ(*pieces::obtenir(copie), avant);
    EXPECT_THROW(pieces::dupliquer_en(999, pieces::COMMANDE), commun::ErreurValeur);
}

TEST_F(StockagePieces, EcritureEnEchecNeLaisseRien)
{
    // The trigger makes every journal insert fail. As the journal entry belongs to the same
    // operation as the document, the count of 0 shows that the row was undone along with it.
    conn().executer_script("CREATE TEMP TRIGGER echec AFTER INSERT ON journal BEGIN SELECT RAISE(ABORT, 'panne'); END;");
    EXPECT_ANY_THROW(devis());
    EXPECT_EQ(compter("SELECT COUNT(*) FROM pieces"), 0);

    // The trigger is lifted just long enough to create one document, then set again so that the
    // three other kinds of write fail in turn.
    conn().executer_script("DROP TRIGGER echec;");
    const qint64 id = devis();
    const auto avant = *pieces::obtenir(id);
    conn().executer_script("CREATE TEMP TRIGGER echec AFTER INSERT ON journal BEGIN SELECT RAISE(ABORT, 'panne'); END;");
    EXPECT_ANY_THROW(pieces::modifier(id, {.notes = "autre"}));
    EXPECT_ANY_THROW(pieces::supprimer(id));
    EXPECT_ANY_THROW(pieces::changer_statut(id, "Refusé"));
    // The whole row is compared, so even a changed modifie_le left behind by a failed write would
    // be caught.
    EXPECT_EQ(*pieces::obtenir(id), avant);
}

TEST_F(StockagePieces, ListeFiltresEtRecherche)
{
    const qint64 beta = ajouter_client("Éric");
    const qint64 a = poser("devis", "D-1", {{"date_piece", "2025-03-01"}, {"lignes", R"([{"article": "TUBE"}])"}});
    const qint64 b = poser("commande", "BC-1", {{"date_piece", "2025-03-01"}});
    const qint64 c = poser("devis", "D-2", {{"date_piece", "2025-04-01"}, {"client_id", beta}});
    const qint64 d = poser("devis", "D-3", {{"date_piece", "2025-02-01"}, {"lignes", R"([{"article": "Étau"}])"}});

    // The newest date comes first, and on equal dates the highest id: c (April), then b before a
    // (both 1 March), then d (February).
    EXPECT_EQ(ids_listes({}), (QList<qint64>{c, b, a, d}));
    // The search text is trimmed and looks inside the stored lines, ignoring case for unaccented
    // letters.
    EXPECT_EQ(ids_listes({.recherche = " tube "}), QList<qint64>{a});
    // Accented letters must match exactly, so "étau" misses "Étau".
    EXPECT_EQ(ids_listes({.recherche = "étau"}), QList<qint64>{});
    EXPECT_EQ(ids_listes({.recherche = "Étau"}), QList<qint64>{d});
    EXPECT_EQ(ids_listes({.recherche = "éri"}), QList<qint64>{});
    // The client name is searched too: É matches as it is, and RI matches "ri" regardless of case.
    EXPECT_EQ(ids_listes({.recherche = "ÉRI"}), QList<qint64>{c});
    EXPECT_EQ(ids_listes({.recherche = "bc-"}), QList<qint64>{b});
    EXPECT_EQ(ids_listes({.recherche = "%"}), (QList<qint64>{c, b, a, d}));
    EXPECT_EQ(ids_listes({.genre = "devis", .client_id = client}), (QList<qint64>{a, d}));
    // Both bounds are inclusive, so a range of a single day returns the documents of that day.
    EXPECT_EQ(ids_listes({.debut = "2025-03-01", .fin = "2025-03-01"}), (QList<qint64>{b, a}));
    EXPECT_EQ(ids_listes({.debut = "2025-03-02"}), QList<qint64>{c});

    // Rows from lister also carry the name and uid of the client, which are not columns of pieces.
    const auto ligne = pieces::lister({.client_id = beta}).at(0);
    EXPECT_EQ(ligne["client_nom"].toString(), "Éric");
    EXPECT_TRUE(ligne.contient("client_uid"));

    // Une pièce sans fiche client n'est jamais listée.
    conn().executer_script("PRAGMA foreign_keys = OFF;");
    // Client 999 does not exist, so foreign key checks have to be off for this update. Document a
    // then drops out of the list even with deleted rows included, because its client is missing
    // and not because it was deleted.
    tests::ecrire(conn(), "UPDATE pieces SET client_id = 999 WHERE id = ?", {a});
    conn().executer_script("PRAGMA foreign_keys = ON;");
    EXPECT_EQ(ids_listes({.inclure_supprimes = true}), (QList<qint64>{c, b, d}));
}

}  // namespace
