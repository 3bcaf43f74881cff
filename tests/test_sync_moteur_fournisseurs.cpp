// Échanges des devis et commandes, des fournisseurs, des achats et des
// règlements fournisseurs : contre un faux principal aux réponses choisies,
// puis entre deux postes secondaires et un vrai principal (ce processus est le
// poste A, le poste B passe dans le sien).
#include "sync_moteur.h"

#include "app/depot_clients.h"
#include "app/operations_test.h"
#include "app/pieces.h"
#include "commun/sqlite.h"
#include "serveur_reseau.h"
#include "support/ecriture_test.h"
#include "support/principal_test.h"
#include "tavustock/base_donnees.h"
#include "tavustock/depot.h"

#include <QJsonArray>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

namespace stock = tavustock::depot;
namespace pieces = app::pieces;
using commun::Enregistrement;
using sync_moteur::ResumeSynchronisation;

// Puts the rows under "items", the shape in which the stub serves a table to the engine.
QJsonObject liste(const QJsonArray& items) { return {{"items", items}}; }

// Smallest set of lines for creating a document; its content only matters when the text sent is
// compared with the text stored.
const QList<Enregistrement> UNE_LIGNE{{{"article", "Câble"}, {"quantite", 2}, {"prix_unitaire", 3}}};

// User record for a session without write access. Tests pass it to bouchon.session() to check that
// nothing is posted; without argument, the session obtained can write.
const QJsonObject LECTEUR{{"nom_utilisateur", "lecteur"}, {"role", "lecture_seule"}};

// Runs the exchange of documents, suppliers, purchases and supplier payments against a stub whose
// replies the test chooses. A test first writes local rows with fixed uids and dates, sets what
// the GET of a table returns, then calls one _synchroniser_ function. The outcome is read in three
// places: the summary counters and anomalies, the stub's journal of POST requests, and the local
// databases. Documents live in the client database and the rest in the stock database, hence two
// SQL helpers. The last test swaps the stub for a real principal.
class SyncAchatsEtPieces : public tests::BaseOperations {
protected:
    void SetUp() override
    {
        // The parent prepares its environment first; the stock database is then closed and
        // initialised again, so that no connection opened earlier serves this test.
        BaseOperations::SetUp();
        tavustock::base_donnees::fermer();
        tavustock::base_donnees::initialiser();
    }
    void TearDown() override
    {
        // Reverse order of SetUp: the stock connection is released before the parent undoes its
        // own preparation.
        tavustock::base_donnees::fermer();
        BaseOperations::TearDown();
    }

    static commun::sqlite::Connexion& sconn() { return tavustock::base_donnees::connexion(); }
    static void sql_stock(const QString& requete, const commun::sqlite::Parametres& p = {})
    {
        tests::ecrire(sconn(), requete, p);
    }
    static void sql_client(const QString& requete, const commun::sqlite::Parametres& p = {})
    {
        tests::ecrire(conn(), requete, p);
    }
    // The row must exist: the optional is dereferenced without a test, so call it only on a uid
    // the test knows to be present.
    static qint64 id_de(const std::optional<Enregistrement>& ligne) { return ligne->valeur("id").toLongLong(); }

    // Filters the journal on the method and the exact path, which leaves out the GET of the same
    // table. The journal accumulates from pass to pass until vider_journal() is called, so a test
    // that counts the sendings of one pass must empty it first.
    QList<QJsonObject> envois(const QString& table) const
    {
        QList<QJsonObject> corps;
        for (const tests::RequeteRecue& r : bouchon.requetes())
            if (r.methode == "POST" && r.chemin == "/donnees/" + table)
                corps.append(r.corps);
        return corps;
    }
    QStringList uids_envoyes(const QString& table) const
    {
        QStringList uids;
        // A body without a uid would add an empty text here rather than vanish, so a row sent by
        // mistake still makes the comparison fail.
        for (const QJsonObject& e : envois(table))
            uids.append(e.value("uid").toString());
        return uids;
    }

    // --- documents ---
    static qint64 piece_de_test(qint64 client_id, const QString& uid, const QString& modifie_le,
                                const QString& numero)
    {
        const qint64 id = pieces::creer("devis", client_id, {.numero = numero, .lignes = UNE_LIGNE});
        // The uid and the date are imposed after creation, directly in SQL: the tests compare
        // versions to the hour and need known values on both sides.
        sql_client("UPDATE pieces SET uid = ?, modifie_le = ? WHERE id = ?", {uid, modifie_le, id});
        return id;
    }
    static QJsonObject piece_recue(const QString& uid, const QString& modifie_le, const QString& client_uid,
                                   const QString& numero, const QString& supprime_le = QString())
    {
        // Same columns as a document served by the principal: "lignes" is JSON kept as text, not
        // an array, and the client is named by uid. Without a fifth argument, supprime_le is empty
        // and the document counts as not deleted.
        return {{"genre", "devis"},      {"numero", numero},          {"date_piece", "2026-03-01"},
                {"date_limite", ""},     {"statut", "En attente"},    {"lignes", "[]"},
                {"notes", "reçue"},      {"reference", ""},           {"numero_bl", ""},
                {"supprime_le", supprime_le}, {"uid", uid},           {"modifie_le", modifie_le},
                {"cree_le", "2026-03-01 08:00:00"}, {"client_uid", client_uid}};
    }

    // --- côté fournisseurs ---
    static qint64 fournisseur_de_test(const QString& nom, const QString& uid, const QString& modifie_le)
    {
        const qint64 id = stock::creer_fournisseur(nom);
        // Dates on the stock side are written with a "T" between day and hour, whereas documents
        // use a space. Keep the form of each side, since the test dates are meant to be compared
        // with those received.
        sql_stock("UPDATE fournisseurs SET uid = ?, modifie_le = ? WHERE id = ?", {uid, modifie_le, id});
        return id;
    }
    static qint64 depot_de_test(const QString& nom, const QString& uid)
    {
        const qint64 id = stock::creer_depot(nom);
        sql_stock("UPDATE depots SET uid = ? WHERE id = ?", {uid, id});
        return id;
    }
    static qint64 article_de_test(const QString& nom, const QString& uid)
    {
        const qint64 id = stock::creer_article({{"nom", nom}});
        sql_stock("UPDATE articles SET uid = ? WHERE id = ?", {uid, id});
        return id;
    }
    // "actif" is a JSON boolean here, while the local database stores 0 or 1.
    static QJsonObject fournisseur_recu(const QString& uid, const QString& nom, const QString& modifie_le,
                                        bool actif = true)
    {
        return {{"nom", nom},       {"telephone", ""}, {"email", ""},     {"adresse", ""},
                {"notes", ""},      {"actif", actif},  {"solde_initial", 0}, {"ice", ""},
                {"identifiant_fiscal", ""}, {"uid", uid}, {"modifie_le", modifie_le},
                {"cree_le", "2026-03-01T08:00:00"}};
    }
    // The supplier is always "f-1"; the article and the depot default to "a-1" and "d-1". A test
    // that expects the purchase to be written must have created rows carrying these uids,
    // otherwise the links cannot be resolved.
    static QJsonObject achat_recu(const QString& uid, double quantite, const QString& modifie_le,
                                  const QString& article_uid = "a-1", const QString& depot_uid = "d-1")
    {
        return {{"date_achat", "2026-03-02"}, {"quantite", quantite},       {"prix_unitaire", 4},
                {"reference", "F-12"},       {"notes", ""},                {"uid", uid},
                {"cree_le", "2026-03-02T08:00:00"}, {"modifie_le", modifie_le}, {"fournisseur_uid", "f-1"},
                {"article_uid", article_uid}, {"depot_uid", depot_uid}};
    }
    // An empty uid can be passed to obtain a payment that cannot be matched; the default supplier
    // is the same "f-1" as for purchases.
    static QJsonObject paiement_recu(const QString& uid, const QString& modifie_le,
                                     const QString& fournisseur_uid = "f-1")
    {
        return {{"date_paiement", "2026-03-05"}, {"montant", 40}, {"mode", "Espèces"}, {"numero", ""},
                {"date_echeance", ""}, {"date_debit", ""}, {"reference", ""}, {"notes", ""}, {"uid", uid},
                {"cree_le", "2026-03-05T08:00:00"}, {"modifie_le", modifie_le},
                {"fournisseur_uid", fournisseur_uid}};
    }

    // GoogleTest builds a new fixture object for each test, so replies and journal never carry
    // over from one test to the next.
    tests::BouchonPrincipal bouchon;
};

// --- Devis et commandes ---

TEST_F(SyncAchatsEtPieces, DocumentsSelonLeurDateEtLeurClient)
{
    const qint64 alpha = ajouter_client("Alpha", {{"uid", "c-alpha"}});
    // Each uid stands for one case, all dated 5 March at 10:00 here. Against the reply below,
    // p-egal is a tie, p-recent (09:00 there) and p-vieux-recu (4 March there) win locally, and
    // p-supprime (6 March there) loses. The fifth document has no uid and must not be sent.
    piece_de_test(alpha, "p-egal", "2026-03-05 10:00:00", "D-1");
    piece_de_test(alpha, "p-recent", "2026-03-05 10:00:00", "D-2");
    piece_de_test(alpha, "p-vieux-recu", "2026-03-05 10:00:00", "D-3");
    const qint64 supprime = piece_de_test(alpha, "p-supprime", "2026-03-05 10:00:00", "D-4");
    piece_de_test(alpha, "", "2026-03-05 10:00:00", "D-5");
    // The last two rows are unknown here and cannot be attached: one names a client that has not
    // arrived yet, the other names none.
    bouchon.repondre(
        "GET", "/donnees/pieces", 200,
        liste({piece_recue("p-egal", "2026-03-05 10:00:00", "c-alpha", "D-1-là-bas"),
               piece_recue("p-recent", "2026-03-05 09:00:00", "c-alpha", "D-2-ancien"),
               piece_recue("p-vieux-recu", "2026-03-04 10:00:00", "c-alpha", "D-3-ancien"),
               piece_recue("p-supprime", "2026-03-06 10:00:00", "c-alpha", "D-4", "2026-03-06 10:00:00"),
               piece_recue("p-attend", "2026-03-06 10:00:00", "c-beta", "D-9"),
               piece_recue("p-sans-client", "2026-03-06 10:00:00", "", "D-8")}));

    ResumeSynchronisation resume;
    sync_moteur::_synchroniser_pieces(bouchon.session(), resume);
    // A document waiting for its client is a normal state, not an anomaly.
    EXPECT_TRUE(resume.anomalies.isEmpty()) << resume.anomalies.join("\n").toStdString();
    // Seules les versions plus récentes ici partent (dernier id d'abord), avec
    // l'uid de leur client et leurs lignes telles que stockées.
    ASSERT_EQ(uids_envoyes("pieces"), QStringList({"p-vieux-recu", "p-recent"}));
    EXPECT_EQ(envois("pieces")[1].value("client_uid").toString(), "c-alpha");
    EXPECT_EQ(envois("pieces")[1].value("lignes").toString(),
              pieces::par_uid("p-recent")->valeur("lignes").toString());
    // No reply was chosen for POST: the stub accepts by default, and a sending is counted once
    // accepted.
    EXPECT_EQ(resume.pieces_envoyees, 2);
    // La suppression plus récente seule compte ; égal et plus ancien ne changent rien.
    EXPECT_EQ(resume.pieces_recues, 1);
    // The deletion is a date stored on the row, which can still be read by its id.
    EXPECT_EQ(pieces::obtenir(supprime)->valeur("supprime_le").toString(), "2026-03-06 10:00:00");
    EXPECT_EQ(pieces::par_uid("p-egal")->valeur("numero").toString(), "D-1");
    EXPECT_EQ(pieces::par_uid("p-vieux-recu")->valeur("numero").toString(), "D-3");
    EXPECT_EQ(pieces::par_uid("p-attend"), std::nullopt);
    EXPECT_EQ(pieces::par_uid("p-sans-client"), std::nullopt);

    // Le client arrive : le document suit à la passe suivante, une fois.
    const qint64 beta = ajouter_client("Beta", {{"uid", "c-beta"}});
    // In the first pass c-beta can be resolved and p-attend is created, so the counter is 1. In
    // the second the local copy has the same date as the one served, so it is 0. The supprime_le
    // case, already applied, is not counted again either.
    for (int passe = 0; passe < 2; ++passe) {
        bouchon.vider_journal();
        ResumeSynchronisation suivante;
        sync_moteur::_synchroniser_pieces(bouchon.session(), suivante);
        EXPECT_EQ(suivante.pieces_recues, passe == 0 ? 1 : 0);
        EXPECT_EQ(pieces::par_uid("p-attend")->valeur("client_id").toLongLong(), beta);
    }
}

TEST_F(SyncAchatsEtPieces, DocumentsNonServisOuSansDroitDEcriture)
{
    const qint64 alpha = ajouter_client("Alpha", {{"uid", "c-alpha"}});
    piece_de_test(alpha, "p-local", "2026-03-05 10:00:00", "D-1");
    // Two ways of being tolerated: the status alone (404, 403), or a message saying the table is
    // unknown. The last case shows that the message is enough even with a 500, and that upper or
    // lower case does not matter.
    const struct {
        int statut;
        const char* message;
    } tolerees[] = {{400, "Table inconnue : pieces"}, {404, "Introuvable"}, {403, "Accès refusé"},
                    {500, "Table INCONNUE"}};
    for (const auto& c : tolerees) {
        bouchon.repondre("GET", "/donnees/pieces", c.statut, {{"erreur", c.message}});
        bouchon.vider_journal();
        ResumeSynchronisation resume;
        EXPECT_NO_THROW(sync_moteur::_synchroniser_pieces(bouchon.session(), resume)) << c.statut;
        EXPECT_EQ(resume.pieces_envoyees + resume.pieces_recues, 0);
        EXPECT_TRUE(resume.anomalies.isEmpty());
        // p-local exists only here and would normally be sent: an empty journal proves that the
        // whole exchange of documents is abandoned, not just the reception.
        EXPECT_TRUE(envois("pieces").isEmpty());
    }
    // Same status 500 but another message: this is a real failure and must come out as an
    // exception, not be taken for a principal without documents.
    bouchon.repondre("GET", "/donnees/pieces", 500, {{"erreur", "Erreur interne du poste principal."}});
    ResumeSynchronisation echec;
    EXPECT_THROW(sync_moteur::_synchroniser_pieces(bouchon.session(), echec), serveur_reseau::ErreurConnexion);

    // Lecture seule : rien ne part, aucun refus, la réception a lieu.
    bouchon.repondre("GET", "/donnees/pieces", 200,
                     liste({piece_recue("p-distant", "2026-03-06 10:00:00", "c-alpha", "D-7")}));
    bouchon.vider_journal();
    ResumeSynchronisation lecteur;
    // p-local is still waiting to be sent, so the absence of a POST comes from the role and not
    // from a lack of data.
    sync_moteur::_synchroniser_pieces(bouchon.session(LECTEUR), lecteur);
    EXPECT_TRUE(envois("pieces").isEmpty());
    EXPECT_EQ(lecteur.refus, 0);
    EXPECT_EQ(lecteur.pieces_envoyees, 0);
    EXPECT_EQ(lecteur.pieces_recues, 1);
}

// --- Fournisseurs ---

TEST_F(SyncAchatsEtPieces, FournisseursArchivesNomsEnCollisionEtRefus)
{
    const qint64 archive = fournisseur_de_test("Archivé", "f-archive", "2026-03-05T10:00:00");
    stock::archiver_fournisseur(archive);
    // The date is set again after archiving so that the version compared is the chosen one,
    // whatever archiving wrote there.
    sql_stock("UPDATE fournisseurs SET modifie_le = '2026-03-05T10:00:00' WHERE id = ?", {archive});
    const qint64 actif = fournisseur_de_test("Actif ici", "f-actif", "2026-03-05T10:00:00");
    fournisseur_de_test("Dupont", "f-dupont", "2026-03-05T10:00:00");
    fournisseur_de_test("Égal", "f-egal", "2026-03-05T10:00:00");
    fournisseur_de_test("Sans uid", "", "2026-03-05T10:00:00");
    // f-archive is missing from the list, so it is to be sent. f-actif is newer there and
    // archived, f-egal and f-dupont are ties, f-autre claims the name "Dupont" already held here
    // under another uid, and the last row has no uid.
    bouchon.repondre("GET", "/donnees/fournisseurs", 200,
                     liste({fournisseur_recu("f-actif", "Actif ici", "2026-03-06T10:00:00", false),
                            fournisseur_recu("f-autre", "Dupont", "2026-03-06T10:00:00"),
                            fournisseur_recu("f-egal", "Égal là-bas", "2026-03-05T10:00:00"),
                            fournisseur_recu("f-dupont", "Dupont", "2026-03-05T10:00:00"),
                            fournisseur_recu("", "Sans uid reçu", "2026-03-06T10:00:00")}));
    // Every supplier posted is refused with a conflict, which keeps f-archive pending from one
    // pass to the next.
    bouchon.repondre("POST", "/donnees/fournisseurs", 409,
                     {{"erreur", "Conflit avec une donnée déjà présente sur le poste principal (par exemple deux "
                                 "clients du même nom) : nom"}});

    // The second pass checks what repeats: the refused sending and the name collision come back
    // with the same two anomalies, while f-actif, now at the same date on both sides, is no longer
    // counted.
    for (int passe = 0; passe < 2; ++passe) {
        bouchon.vider_journal();
        ResumeSynchronisation resume;
        sync_moteur::_synchroniser_fournisseurs(bouchon.session(), resume);
        // L'archivé part avec actif faux ; le refus du principal reste en anomalie.
        ASSERT_EQ(uids_envoyes("fournisseurs"), QStringList({"f-archive"}));
        // QJsonValue also compares the type, so a numeric 0 would fail: the boolean conversion
        // must have taken place before sending.
        EXPECT_EQ(envois("fournisseurs")[0].value("actif"), QJsonValue(false));
        EXPECT_EQ(resume.fournisseurs_envoyes, 0);
        // The ASSERT protects the two indexed reads that follow. Their order matters: the refused
        // sending is noted before the collision met on reception.
        ASSERT_EQ(resume.anomalies.size(), 2) << resume.anomalies.join("\n").toStdString();
        EXPECT_TRUE(resume.anomalies[0].startsWith("fournisseurs : Conflit avec une donnée déjà présente"))
            << resume.anomalies[0].toStdString();
        EXPECT_TRUE(resume.anomalies[1].startsWith("fournisseur « Dupont » : ")) << resume.anomalies[1].toStdString();
        EXPECT_EQ(resume.fournisseurs_recus, passe == 0 ? 1 : 0);
    }
    // Plus récent là-bas et archivé : la copie d'ici l'est aussi.
    EXPECT_EQ(stock::obtenir_fournisseur(actif)->valeur("actif").toLongLong(), 0);
    EXPECT_EQ(stock::fournisseur_par_uid("f-egal")->valeur("nom").toString(), "Égal");
    // The supplier in collision is left out entirely; it is neither renamed nor merged with the
    // local Dupont.
    EXPECT_EQ(stock::fournisseur_par_uid("f-autre"), std::nullopt);
    EXPECT_EQ(stock::fournisseur_par_nom("Sans uid reçu"), std::nullopt);
}

// --- Achats ---

TEST_F(SyncAchatsEtPieces, AchatAttendSonArticlePuisSuitSesDepots)
{
    fournisseur_de_test("Dupont", "f-1", "2026-03-01T08:00:00");
    const qint64 magasin = depot_de_test("Magasin", "d-1");
    const qint64 annexe = depot_de_test("Annexe", "d-2");
    // The supplier and the depot exist, but nothing carries the uid "a-1" yet: the article is the
    // only missing link.
    bouchon.repondre("GET", "/donnees/achats", 200, liste({achat_recu("h-1", 6, "2026-03-02T08:00:00")}));

    ResumeSynchronisation avant;
    sync_moteur::_synchroniser_achats(bouchon.session(), avant);
    // A purchase that cannot be linked is not counted, unlike a supplier payment in the same
    // situation.
    EXPECT_EQ(avant.achats_recus, 0);
    EXPECT_EQ(stock::achat_par_uid("h-1"), std::nullopt);

    const qint64 toile = article_de_test("Toile", "a-1");
    // Receiving the same purchase twice must not add its quantity twice: the stock stays at 6 and
    // does not go to 12.
    for (int passe = 0; passe < 2; ++passe) {
        ResumeSynchronisation resume;
        sync_moteur::_synchroniser_achats(bouchon.session(), resume);
        EXPECT_EQ(resume.achats_recus, passe == 0 ? 1 : 0);
        EXPECT_TRUE(resume.anomalies.isEmpty()) << resume.anomalies.join("\n").toStdString();
        EXPECT_DOUBLE_EQ(stock::stock_article(toile, magasin), 6);
    }
    // The copy just received has the date of the principal, so it is not taken for a local change
    // to send back.
    EXPECT_TRUE(uids_envoyes("achats").isEmpty());

    // Déplacé vers l'annexe là-bas : le stock suit.
    bouchon.repondre("GET", "/donnees/achats", 200,
                     liste({achat_recu("h-1", 6, "2026-03-03T08:00:00", "a-1", "d-2")}));
    // The version of 3 March replaces that of the 2nd: the 6 units leave the first depot (6 to 0)
    // and enter the second (0 to 6), with no duplicate in the total.
    ResumeSynchronisation deplace;
    sync_moteur::_synchroniser_achats(bouchon.session(), deplace);
    EXPECT_EQ(deplace.achats_recus, 1);
    EXPECT_DOUBLE_EQ(stock::stock_article(toile, magasin), 0);
    EXPECT_DOUBLE_EQ(stock::stock_article(toile, annexe), 6);
    // The date stored is the one received, not the time of writing; a local time could make this
    // copy look newer than its source and send it back.
    EXPECT_EQ(stock::achat_par_uid("h-1")->valeur("modifie_le").toString(), "2026-03-03T08:00:00");

    // Une quantité refusée reste en anomalie sans arrêter la passe.
    bouchon.repondre("GET", "/donnees/achats", 200,
                     liste({achat_recu("h-1", 0, "2026-03-04T08:00:00", "a-1", "d-2")}));
    // The quantity 0 comes with a newer date, so the update is attempted and then refused by the
    // stock rules. The anomaly names the purchase by its own date, 2 March, not by the date of the
    // modification, and the earlier state with 6 units remains.
    ResumeSynchronisation refuse;
    EXPECT_NO_THROW(sync_moteur::_synchroniser_achats(bouchon.session(), refuse));
    EXPECT_EQ(refuse.achats_recus, 0);
    ASSERT_EQ(refuse.anomalies.size(), 1);
    EXPECT_EQ(refuse.anomalies[0], "achat du 2026-03-02 : La quantité doit être positive.");
    EXPECT_DOUBLE_EQ(stock::stock_article(toile, annexe), 6);

    // Supprimé ici : un principal en retard ne le recrée pas.
    stock::supprimer_achat(id_de(stock::achat_par_uid("h-1")));
    // The version served is dated 5 March, later than the others: even so, a newer date does not
    // prevail over a deletion made here. The stock stays at 0, the deletion having taken back the
    // 6 units.
    bouchon.repondre("GET", "/donnees/achats", 200,
                     liste({achat_recu("h-1", 6, "2026-03-05T08:00:00", "a-1", "d-2")}));
    ResumeSynchronisation marque;
    sync_moteur::_synchroniser_achats(bouchon.session(), marque);
    EXPECT_EQ(marque.achats_recus, 0);
    EXPECT_EQ(stock::achat_par_uid("h-1"), std::nullopt);
    EXPECT_DOUBLE_EQ(stock::stock_article(toile, annexe), 0);
}

TEST_F(SyncAchatsEtPieces, AchatsEnvoyesSelonVersionsLiensEtDroits)
{
    const qint64 f = fournisseur_de_test("Dupont", "f-1", "2026-03-01T08:00:00");
    const qint64 d = depot_de_test("Magasin", "d-1");
    const qint64 a = article_de_test("Toile", "a-1");
    const qint64 sans_uid = article_de_test("Sans uid", "");
    // Creates a purchase then fixes its uid and its date; the supplier and the depot are common to
    // all, only the article and the uid vary.
    const auto achat = [&](qint64 article, const QString& uid) {
        const qint64 id = stock::creer_achat(f, article, d, "2026-03-02", 2, 5);
        sql_stock("UPDATE achats SET uid = ?, modifie_le = '2026-03-02T08:00:00' WHERE id = ?", {uid, id});
    };
    // Four cases, of which one goes: absent from the principal. The others are held back by an
    // equal date, by the lack of a uid, or by an article without a uid, which the principal could
    // not find again.
    achat(a, "h-absent");
    achat(a, "h-egal");
    achat(a, "");
    achat(sans_uid, "h-article-sans-uid");
    bouchon.repondre("GET", "/donnees/achats", 200, liste({achat_recu("h-egal", 2, "2026-03-02T08:00:00")}));

    ResumeSynchronisation resume;
    sync_moteur::_synchroniser_achats(bouchon.session(), resume);
    ASSERT_EQ(uids_envoyes("achats"), QStringList({"h-absent"}));
    const QJsonObject envoi = envois("achats")[0];
    // The three links are sent as uids, each read from the local row behind the numeric id of the
    // purchase.
    EXPECT_EQ(envoi.value("fournisseur_uid").toString(), "f-1");
    EXPECT_EQ(envoi.value("article_uid").toString(), "a-1");
    EXPECT_EQ(envoi.value("depot_uid").toString(), "d-1");
    EXPECT_EQ(resume.achats_envoyes, 1);

    bouchon.vider_journal();
    ResumeSynchronisation lecteur;
    // The stub still does not list h-absent, so this pass has the same purchase to send; only the
    // role holds it back.
    sync_moteur::_synchroniser_achats(bouchon.session(LECTEUR), lecteur);
    EXPECT_TRUE(envois("achats").isEmpty());
    EXPECT_EQ(lecteur.refus, 0);
}

// --- Règlements fournisseurs ---

TEST_F(SyncAchatsEtPieces, ReglementAttendSonFournisseur)
{
    // Two payments are served but only the first has a uid; the expected counter of 1 shows that
    // the second is ignored.
    bouchon.repondre("GET", "/donnees/paiements_fournisseurs", 200,
                     liste({paiement_recu("r-1", "2026-03-05T08:00:00"), paiement_recu("", "2026-03-05T08:00:00")}));
    ResumeSynchronisation avant;
    sync_moteur::_synchroniser_paiements_fournisseurs(bouchon.session(), avant);
    // Compté sans être écrit : il revient à la passe suivante.
    EXPECT_EQ(avant.paiements_fournisseurs_recus, 1);
    EXPECT_EQ(stock::paiement_fournisseur_par_uid("r-1"), std::nullopt);

    const qint64 f = fournisseur_de_test("Dupont", "f-1", "2026-03-01T08:00:00");
    ResumeSynchronisation apres;
    sync_moteur::_synchroniser_paiements_fournisseurs(bouchon.session(), apres);
    // The same payment is counted a second time, but now it is written, attached to the local id
    // of the supplier. This counter alone does not therefore prove that a row exists.
    EXPECT_EQ(apres.paiements_fournisseurs_recus, 1);
    EXPECT_EQ(stock::paiement_fournisseur_par_uid("r-1")->valeur("fournisseur_id").toLongLong(), f);
    EXPECT_TRUE(apres.anomalies.isEmpty()) << apres.anomalies.join("\n").toStdString();

    // Supprimé ici : jamais recréé ; lecture seule : rien ne part.
    stock::supprimer_paiement_fournisseur(id_de(stock::paiement_fournisseur_par_uid("r-1")));
    // A new local payment gives the read-only pass something to send, without which the empty
    // journal would prove nothing.
    stock::creer_paiement_fournisseur(f, "2026-03-06", 15.0);
    bouchon.vider_journal();
    ResumeSynchronisation lecteur;
    sync_moteur::_synchroniser_paiements_fournisseurs(bouchon.session(LECTEUR), lecteur);
    EXPECT_EQ(lecteur.paiements_fournisseurs_recus, 0);
    EXPECT_EQ(stock::paiement_fournisseur_par_uid("r-1"), std::nullopt);
    EXPECT_TRUE(envois("paiements_fournisseurs").isEmpty());
    EXPECT_EQ(lecteur.refus, 0);

    // Same data with a session that can write: the payment of 15 goes, and it alone, since the
    // deleted r-1 is no longer a row to send.
    ResumeSynchronisation admin;
    sync_moteur::_synchroniser_paiements_fournisseurs(bouchon.session(), admin);
    EXPECT_EQ(admin.paiements_fournisseurs_envoyes, 1);
    ASSERT_EQ(envois("paiements_fournisseurs").size(), 1);
    EXPECT_EQ(envois("paiements_fournisseurs")[0].value("fournisseur_uid").toString(), "f-1");
}

TEST_F(SyncAchatsEtPieces, PrincipalSansTableDesReglements)
{
    fournisseur_de_test("Dupont", "f-1", "2026-03-01T08:00:00");
    depot_de_test("Magasin", "d-1");
    article_de_test("Toile", "a-1");
    bouchon.repondre("GET", "/donnees/fournisseurs", 200,
                     liste({fournisseur_recu("f-2", "Martin", "2026-03-06T10:00:00")}));
    bouchon.repondre("GET", "/donnees/achats", 200, liste({achat_recu("h-1", 3, "2026-03-02T08:00:00")}));
    // Both statuses are tried with the same message. The database is kept between the two rounds,
    // so the second also checks that the supplier and the purchase already received stay in place.
    for (const int statut : {400, 404}) {
        bouchon.repondre("GET", "/donnees/paiements_fournisseurs", statut,
                         {{"erreur", "Table inconnue : paiements_fournisseurs"}});
        ResumeSynchronisation resume;
        // The three exchanges share one summary, as parts of the same pass: an unknown payments
        // table must leave neither an exception nor an anomaly, nor undo what the first two have
        // written.
        sync_moteur::_synchroniser_fournisseurs(bouchon.session(), resume);
        sync_moteur::_synchroniser_achats(bouchon.session(), resume);
        EXPECT_NO_THROW(sync_moteur::_synchroniser_paiements_fournisseurs(bouchon.session(), resume));
        EXPECT_EQ(resume.paiements_fournisseurs_envoyes + resume.paiements_fournisseurs_recus, 0);
        EXPECT_TRUE(resume.anomalies.isEmpty()) << resume.anomalies.join("\n").toStdString();
        EXPECT_TRUE(stock::fournisseur_par_uid("f-2").has_value());
        EXPECT_TRUE(stock::achat_par_uid("h-1").has_value());
    }
}

// --- Deux postes secondaires et un vrai principal ---

TEST_F(SyncAchatsEtPieces, AchatEtDocumentDeAVersB)
{
    tests::PrincipalDeTest principal;
    principal.demarrer();
    const auto session = principal.connecter();
    QTemporaryDir dossier_b;
    // Runs a complete pass for post B and requires a zero exit code, with no message about changes
    // that could not be applied. The folder is the same at each call: B finds its databases again,
    // which the deletion tested at the end depends on.
    const auto passe_b = [&] {
        const tests::ResultatPasse r = tests::passe_secondaire(dossier_b.path(), principal.adresse());
        EXPECT_EQ(r.code, 0) << r.erreurs.toStdString();
        EXPECT_FALSE(r.sortie.contains("n'ont pas pu être appliqués")) << r.sortie.toStdString();
    };
    // Reads B's database directly from its file, after its pass has ended. The path given must
    // start with a slash, as it is simply appended to the folder.
    const auto requete_b = [&](const QString& base, const QString& sql) {
        auto conn_b = commun::sqlite::ouvrir_base_reglee(dossier_b.path() + base);
        return conn_b->enregistrements(sql);
    };
    const QString STOCK_B = "/donnees_tavustock/tavustock.db";

    // Creates on A one row for each link of the chain, the supplier, depot and article first
    // because the purchase needs their ids. The uids are not imposed here: they are those the
    // application assigns itself.
    const qint64 f = stock::creer_fournisseur("Dupont");
    const qint64 d = stock::creer_depot("Magasin");
    const qint64 a = stock::creer_article({{"nom", "Toile"}});
    const qint64 achat = stock::creer_achat(f, a, d, "2026-03-02", 4, 5);
    stock::creer_paiement_fournisseur(f, "2026-03-03", 20.0);
    const qint64 client = app::depot::creer_client({{"nom", "Alpha"}});
    pieces::creer("devis", client, {.numero = "D-1", .lignes = UNE_LIGNE});

    // A must send before B's pass, as B only knows what the principal already holds.
    const ResumeSynchronisation envoi = sync_moteur::synchroniser(session);
    EXPECT_TRUE(envoi.anomalies.isEmpty()) << envoi.anomalies.join("\n").toStdString();
    EXPECT_EQ(envoi.fournisseurs_envoyes, 1);
    EXPECT_EQ(envoi.achats_envoyes, 1);
    EXPECT_EQ(envoi.paiements_fournisseurs_envoyes, 1);
    EXPECT_EQ(envoi.pieces_envoyees, 1);
    passe_b();

    // value(0) returns an empty record if the table has no row, so a missing stock reads as 0 and
    // fails against 4 instead of stopping the program.
    EXPECT_EQ(requete_b(STOCK_B, "SELECT quantite FROM stock").value(0).valeur("quantite").toDouble(), 4);
    EXPECT_EQ(requete_b(STOCK_B, "SELECT COUNT(*) AS n FROM paiements_fournisseurs").value(0).valeur("n").toLongLong(), 1);
    EXPECT_EQ(requete_b("/donnees/ferolan.db", "SELECT numero FROM pieces").value(0).valeur("numero").toString(), "D-1");

    // Supprimé sur A : la marque arrive sur B, la ligne part et le stock revient.
    stock::supprimer_achat(achat);
    // Again A first, then B: the deletion has to reach the principal before B can receive it. B
    // then removes its purchase and its stock goes from 4 to 0.
    sync_moteur::synchroniser(session);
    passe_b();
    EXPECT_TRUE(requete_b(STOCK_B, "SELECT id FROM achats").isEmpty());
    EXPECT_DOUBLE_EQ(requete_b(STOCK_B, "SELECT quantite FROM stock").value(0).valeur("quantite").toDouble(), 0);
}

}  // namespace
