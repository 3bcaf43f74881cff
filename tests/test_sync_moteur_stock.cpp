// Échanges des dépôts, articles et mouvements de stock : contre un faux
// principal aux réponses choisies, et entre deux postes secondaires et un vrai
// principal (ce processus est le poste A, le poste B passe dans le sien).
#include "sync_moteur.h"

#include "app/depot_parametres.h"
#include "app/depot_test.h"
#include "commun/sqlite.h"
#include "serveur_reseau.h"
#include "support/principal_test.h"
#include "tavustock/base_donnees.h"
#include "tavustock/config.h"
#include "tavustock/depot.h"
#include "support/ecriture_test.h"

#include <QDateTime>
#include <QJsonArray>

#include <gtest/gtest.h>

#include <map>
#include <random>

namespace {

namespace stock = tavustock::depot;
using commun::Enregistrement;
using sync_moteur::ResumeSynchronisation;

// Local stock dates use a T, while the pull markers use a space. In this fixed-width form, text
// order is also date order, which PosteB::supprimer relies on.
const QString ISO = QStringLiteral("yyyy-MM-dd'T'HH:mm:ss");

// Builds the account given to bouchon.session(). The modules decide which tables it may read or
// write, so the tests pass a single one to obtain a restricted account.
QJsonObject employe(const QStringList& modules)
{
    return {{"nom_utilisateur", "employe"}, {"role", "employe"}, {"acces_modules", QJsonArray::fromStringList(modules)}};
}

QJsonObject liste(const QJsonArray& items) { return {{"items", items}}; }

// Stock stocké « uid d'article|uid de dépôt=quantité », sans les quantités nulles.
using Stocks = QStringList;
// Uids replace the numeric ids because each database numbers its articles and depots on its own;
// ids would not compare between posts.
const QString SQL_STOCKS = QStringLiteral(
    "SELECT a.uid AS a, d.uid AS d, s.quantite AS q FROM stock s JOIN articles a ON a.id = s.article_id "
    "JOIN depots d ON d.id = s.depot_id");

// Turns stock rows into sorted text such as "a-1|d-1=-5", comparable from one database to another.
// A row brought back to zero is dropped, so it equals a row that was never created; the 1e-9
// margin absorbs rounding left by additions.
Stocks stocks_de(const QList<Enregistrement>& lignes)
{
    Stocks stocks;
    for (const Enregistrement& l : lignes)
        if (std::abs(l.valeur("q").toDouble()) > 1e-9)
            stocks.append(l.valeur("a").toString() + "|" + l.valeur("d").toString() + "=" +
                          QString::number(l.valeur("q").toDouble()));
    stocks.sort();
    return stocks;
}

// Adds a stock database to the client one prepared by the parent class. This process is the
// secondary post being tested, and the principal is either the member below or a real one started
// by the test.
class SyncStock : public tests::BaseClientPrete {
protected:
    void SetUp() override
    {
        // The parent prepares its environment first. Closing before initialising then drops any
        // stock connection still open, so the database is opened afresh for this test.
        BaseClientPrete::SetUp();
        tavustock::base_donnees::fermer();
        tavustock::base_donnees::initialiser();
    }
    void TearDown() override
    {
        // Reverse order of SetUp: the stock connection is closed before the parent undoes its own
        // preparation.
        tavustock::base_donnees::fermer();
        BaseClientPrete::TearDown();
    }

    static commun::sqlite::Connexion& sconn() { return tavustock::base_donnees::connexion(); }
    static void sql(const QString& requete, const commun::sqlite::Parametres& p = {})
    {
        tests::ecrire(sconn(), requete, p);
    }
    static qint64 nombre(const QString& requete, const commun::sqlite::Parametres& p = {})
    {
        return sconn().valeur(requete, p).toLongLong();
    }
    // Creates the depot the normal way, then overwrites uid and date, because the tests compare
    // versions to the second. An empty uid is allowed and gives a row that cannot be matched with
    // the principal.
    static qint64 depot_de_test(const QString& nom, const QString& uid, const QString& modifie_le)
    {
        const qint64 id = stock::creer_depot(nom);
        sql("UPDATE depots SET uid = ?, modifie_le = ? WHERE id = ?", {uid, modifie_le, id});
        return id;
    }
    // Same approach as for depots: regular creation, then an imposed uid and date.
    static qint64 article_de_test(const QString& nom, const QString& uid, const QString& modifie_le)
    {
        const qint64 id = stock::creer_article({{"nom", nom}});
        sql("UPDATE articles SET uid = ?, modifie_le = ? WHERE id = ?", {uid, modifie_le, id});
        return id;
    }
    // Mouvement écrit tel quel, son effet porté au stock comme le ferait le dépôt.
    static qint64 mouvement_de_test(qint64 article, qint64 depot, const QString& type, double quantite,
                                    const QString& uid, const QString& modifie_le,
                                    const QString& supprime_le = QString(), const QString& ref = QString())
    {
        // The movement and its stock effect are committed together by valider(), so the stock
        // keeps matching the movements that make it up.
        commun::sqlite::TransactionEcriture transaction(sconn());
        const qint64 id =
            sconn()
                .executer("INSERT INTO mouvements (date_mouvement, article_id, depot_id, type_mouvement, quantite, "
                          "cree_le, ref_externe, uid, modifie_le, supprime_le) VALUES ('2026-03-01', ?, ?, ?, ?, "
                          "?, ?, ?, ?, ?)",
                          {article, depot, type, quantite, modifie_le, ref, uid, modifie_le, supprime_le})
                .dernier_id();
        // A movement already deleted weighs nothing in the stock. A live "Sortie" of 5 adds -5,
        // and the same row with a deletion date adds 0.
        if (supprime_le.isEmpty())
            stock::_ajuster_stock(sconn(), article, depot, stock::_effet(type, quantite));
        transaction.valider();
        return id;
    }
    // Form in which the principal lists a depot. One date serves for both creation and
    // modification, as the tests look at the latter.
    static QJsonObject depot_recu(const QString& uid, const QString& nom, const QString& modifie_le)
    {
        return {{"nom", nom}, {"actif", true}, {"uid", uid}, {"modifie_le", modifie_le}, {"cree_le", modifie_le}};
    }
    // Form in which the principal lists a movement: the article and depot are named by uid, not by
    // local id. The defaults a-1 and d-1 match the rows that most movement tests create.
    static QJsonObject mouvement_recu(const QString& uid, const QString& type, double quantite,
                                      const QString& modifie_le, const QString& supprime_le = QString(),
                                      const QString& article_uid = "a-1", const QString& depot_uid = "d-1")
    {
        return {{"date_mouvement", "2026-03-02"}, {"type_mouvement", type}, {"quantite", quantite},
                {"notes", ""},       {"motif", ""},         {"modifie_le", modifie_le},
                {"supprime_le", supprime_le},               {"uid", uid},
                {"cree_le", "2026-03-02T08:00:00"},          {"article_uid", article_uid},
                {"depot_uid", depot_uid}};
    }
    // Filters the recorded requests down to the bodies posted for one table, in order of arrival.
    // The record accumulates over passes, so a test that counts a second pass must call
    // vider_journal() first.
    QList<QJsonObject> envois(const QString& table) const
    {
        QList<QJsonObject> corps;
        for (const tests::RequeteRecue& r : bouchon.requetes())
            if (r.methode == "POST" && r.chemin == "/donnees/" + table)
                corps.append(r.corps);
        return corps;
    }

    // Built anew for each test, with its own answers and its own record of requests, which
    // envois() reads.
    tests::BouchonPrincipal bouchon;
};

// --- Dépôts et articles ---

TEST_F(SyncStock, EnvoiSelonLesVersionsEtLesDroits)
{
    depot_de_test("Égal", "d-egal", "2026-03-05T10:00:00");
    depot_de_test("Plus récent ici", "d-recent", "2026-03-05T10:00:00");
    depot_de_test("Absent là-bas", "d-absent", "2026-03-05T10:00:00");
    depot_de_test("Sans date là-bas", "d-sans-date", "2026-03-05T10:00:00");
    depot_de_test("Sans uid", "", "2026-03-05T10:00:00");
    const qint64 archive = depot_de_test("Archivé", "d-archive", "2026-03-05T10:00:00");
    // Archiving comes after the date was imposed, and the body checked below still expects
    // 10:00:00: archiving here is not a new version.
    stock::archiver_depot(archive);
    QJsonObject sans_date = depot_recu("d-sans-date", "Sans date là-bas", "");
    // The key is removed rather than left empty, to cover an answer that has no date at all.
    sans_date.remove("modifie_le");
    // The list omits d-absent and d-archive, gives d-egal the same date as here and d-recent a
    // date one hour older.
    bouchon.repondre("GET", "/donnees/depots", 200,
                     liste({depot_recu("d-egal", "Égal", "2026-03-05T10:00:00"),
                            depot_recu("d-recent", "Plus récent ici", "2026-03-05T09:00:00"), sans_date}));

    ResumeSynchronisation resume;
    sync_moteur::_synchroniser_depots(bouchon.session(), resume);
    QStringList envoyes;
    for (const QJsonObject& e : envois("depots"))
        envoyes.append(e.value("uid").toString());
    // Dans l'ordre des noms ; l'archivé part avec actif faux.
    EXPECT_EQ(envoyes, QStringList({"d-absent", "d-archive", "d-recent", "d-sans-date"}));
    // The whole object is compared, so an additional field in the body would fail as well as a
    // missing one.
    EXPECT_EQ(envois("depots")[1], QJsonObject({{"nom", "Archivé"}, {"actif", false}, {"uid", "d-archive"},
                                                {"modifie_le", "2026-03-05T10:00:00"}}));
    // Four out of six depots: d-egal is at the same version on both sides, and the one without a
    // uid has no identity to send.
    EXPECT_EQ(resume.depots_envoyes, 4);
    // Rien de plus récent là-bas, et une version sans date n'écrase jamais.
    EXPECT_EQ(resume.depots_recus, 0);
    EXPECT_EQ(stock::depot_par_uid("d-sans-date")->valeur("modifie_le").toString(), "2026-03-05T10:00:00");

    // Un compte qui lit sans écrire : rien n'est envoyé, rien n'est compté en refus.
    bouchon.vider_journal();
    ResumeSynchronisation lecteur;
    sync_moteur::_synchroniser_depots(bouchon.session(employe({"tavuclient"})), lecteur);
    EXPECT_TRUE(envois("depots").isEmpty());
    // The right to write is checked before sending. A request attempted and rejected would instead
    // show up in this counter.
    EXPECT_EQ(lecteur.refus, 0);
    EXPECT_EQ(lecteur.depots_envoyes, 0);
}

TEST_F(SyncStock, ConflitSelonLeRepereDuDernierTirage)
{
    // A conflict means that the local version changed after the last pull. With a marker at
    // 10:00:00, a local change at 09:59:59 or 10:00:00 gives none and one at 10:00:01 gives one.
    // With no marker, the local version is taken as changed.
    const struct {
        const char* repere;
        const char* local;
        int conflits;
    } cas[] = {
        {"2026-03-05 10:00:00", "2026-03-05T09:59:59", 0},
        {"2026-03-05 10:00:00", "2026-03-05T10:00:00", 0},
        {"2026-03-05 10:00:00", "2026-03-05T10:00:01", 1},
        {"", "2026-03-01T00:00:00", 1},
    };
    const qint64 id = depot_de_test("Magasin", "d-1", "");
    for (const auto& c : cas) {
        // The previous case overwrote this row with the received version, so the name and local
        // date are put back before each case.
        sql("UPDATE depots SET nom = 'Magasin', modifie_le = ? WHERE id = ?", {c.local, id});
        // An empty text stands for a post that has never pulled. The row is deleted rather than
        // set to empty, to match that state.
        if (*c.repere)
            stock::definir_parametre(sync_moteur::CLE_SYNC_PULL_DEPOTS, c.repere);
        else
            sql("DELETE FROM parametres WHERE cle = ?", {sync_moteur::CLE_SYNC_PULL_DEPOTS});
        // Dated 6 March, later than every local version in the table, so it is applied in all four
        // cases, with or without a conflict.
        bouchon.repondre("GET", "/donnees/depots", 200, liste({depot_recu("d-1", "Magasin central", "2026-03-06T08:00:00")}));
        const qint64 journal = nombre("SELECT COUNT(*) FROM journal");

        ResumeSynchronisation resume;
        sync_moteur::_synchroniser_depots(bouchon.session(), resume);
        // The two dates are written differently and must not be compared as raw text: T sorts
        // after a space, so 09:59:59 would look later than the 10:00:00 marker and the first case
        // would report a conflict.
        EXPECT_EQ(resume.conflits, c.conflits) << c.repere << " / " << c.local;
        EXPECT_EQ(resume.depots_recus, 1);
        EXPECT_EQ(stock::obtenir_depot(id)->valeur("nom").toString(), "Magasin central");
        EXPECT_EQ(stock::obtenir_depot(id)->valeur("modifie_le").toString(), "2026-03-06T08:00:00");
        // Receiving a depot adds no line to the local journal, although the row changes.
        EXPECT_EQ(nombre("SELECT COUNT(*) FROM journal"), journal);
        // Repère posé à la fin du tirage, à l'heure du moteur.
        const QDateTime repere = QDateTime::fromString(stock::parametre(sync_moteur::CLE_SYNC_PULL_DEPOTS),
                                                       "yyyy-MM-dd HH:mm:ss");
        // The marker is taken from the clock during the call, so a few seconds of difference are
        // tolerated instead of an exact match.
        EXPECT_LE(std::abs(repere.secsTo(QDateTime::currentDateTime())), 5);
    }
}

TEST_F(SyncStock, NomDejaPrisIciResteEnAnomalieEtLaPasseContinue)
{
    depot_de_test("Magasin", "d-local", "2026-03-05T10:00:00");
    const qint64 reserve = depot_de_test("Réserve", "d-reserve", "2026-03-05T10:00:00");
    const QString repere = "2026-03-01 00:00:00";
    stock::definir_parametre(sync_moteur::CLE_SYNC_PULL_DEPOTS, repere);
    // Two ways of meeting a name already used here: a new depot called "Magasin", and an existing
    // one renamed to it. The third record is valid and comes last, so it arrives only if the
    // failures before it do not stop the loop.
    bouchon.repondre("GET", "/donnees/depots", 200,
                     liste({depot_recu("d-autre", "Magasin", "2026-03-06T08:00:00"),
                            depot_recu("d-reserve", "Magasin", "2026-03-06T08:00:00"),
                            depot_recu("d-neuf", "Annexe", "2026-03-06T08:00:00")}));
    bouchon.repondre("GET", "/donnees/articles", 200,
                     liste({QJsonObject{{"nom", "Toile"}, {"unite", "Mètre"}, {"seuil_reappro", 0}, {"prix_revient", 0},
                                        {"notes", ""}, {"actif", true}, {"code_barres", ""}, {"uid", "a-1"},
                                        {"modifie_le", "2026-03-06T08:00:00"}}}));

    // The second pass shows what repeats: both refused depots are reported again, while the depot
    // and article accepted the first time are now identical and no longer count.
    for (int passe = 0; passe < 2; ++passe) {
        ResumeSynchronisation resume;
        sync_moteur::_synchroniser_depots(bouchon.session(), resume);
        sync_moteur::_synchroniser_articles(bouchon.session(), resume);
        // The list is read at indexes 0 and 1 just after, so a shorter one must end the test here.
        ASSERT_EQ(resume.anomalies.size(), 2) << resume.anomalies.join("\n").toStdString();
        EXPECT_TRUE(resume.anomalies[0].startsWith("dépôt « Magasin » : ")) << resume.anomalies[0].toStdString();
        EXPECT_TRUE(resume.anomalies[1].startsWith("dépôt « Magasin » : ")) << resume.anomalies[1].toStdString();
        // Le dépôt nouveau et l'article arrivent quand même, la première fois.
        EXPECT_EQ(resume.depots_recus, passe == 0 ? 1 : 0);
        EXPECT_EQ(resume.articles_recus, passe == 0 ? 1 : 0);
        // The local "Réserve" was changed on 5 March, after the 1 March marker, which would make a
        // conflict. None is counted, because the received version could not be applied.
        EXPECT_EQ(resume.conflits, 0);
        // The failed rename leaves the earlier name in place, with no half-written row.
        EXPECT_EQ(stock::obtenir_depot(reserve)->valeur("nom").toString(), "Réserve");
        EXPECT_EQ(stock::depot_par_uid("d-autre"), std::nullopt);
    }
    EXPECT_TRUE(stock::depot_par_uid("d-neuf").has_value());
    EXPECT_EQ(stock::article_par_uid("a-1")->valeur("unite").toString(), tavustock::config::UNITE_METRE);
    // The marker moves forward in spite of the anomalies, so a record that fails each time does
    // not hold back the depots that work.
    EXPECT_NE(stock::parametre(sync_moteur::CLE_SYNC_PULL_DEPOTS), repere);
}

TEST_F(SyncStock, ArticleEcraseSansCodeBarresGardeLeCodeLocal)
{
    // The code is typed with spaces and stored without them: "611 000 1" becomes "6110001".
    const qint64 id = stock::creer_article({{"nom", "Toile"}, {"code_barres", "611 000 1"}});
    sql("UPDATE articles SET uid = 'a-1', modifie_le = '2026-03-05T10:00:00' WHERE id = ?", {id});
    // The answer has no code_barres key, which is not the same as an empty value: a missing key
    // says nothing about the local code.
    bouchon.repondre("GET", "/donnees/articles", 200,
                     liste({QJsonObject{{"nom", "Toile fine"}, {"unite", "Mètre"}, {"seuil_reappro", 3},
                                        {"prix_revient", 12.5}, {"notes", ""}, {"actif", false},
                                        {"uid", "a-1"}, {"modifie_le", "2026-03-06T08:00:00"}}}));
    ResumeSynchronisation resume;
    sync_moteur::_synchroniser_articles(bouchon.session(), resume);
    EXPECT_EQ(resume.articles_recus, 1);
    const Enregistrement article = *stock::obtenir_article(id);
    EXPECT_EQ(article.valeur("nom").toString(), "Toile fine");
    // The other fields were replaced by the newer version, yet the code entered here survives.
    EXPECT_EQ(article.valeur("code_barres").toString(), "6110001");
    EXPECT_EQ(article.valeur("actif").toLongLong(), 0);
    EXPECT_DOUBLE_EQ(article.valeur("prix_revient").toDouble(), 12.5);
}

// --- Mouvements ---

TEST_F(SyncStock, MouvementsRecusSuppressionsEtRetours)
{
    const qint64 article = article_de_test("Toile", "a-1", "2026-03-01T08:00:00");
    const qint64 depot = depot_de_test("Magasin", "d-1", "2026-03-01T08:00:00");
    // Vivant ici, supprimé là-bas, son article inconnu là-bas : l'article d'ici sert.
    mouvement_de_test(article, depot, "Sortie", 5, "m-supprime", "2026-03-02T08:00:00");
    // Supprimé ici, revenu vivant là-bas.
    mouvement_de_test(article, depot, "Entrée", 7, "m-revenu", "2026-03-02T08:00:00", "2026-03-02T09:00:00");
    // Vivant ici ; la version reçue n'a pas de date : rien ne change.
    mouvement_de_test(article, depot, "Entrée", 1, "m-sans-date", "2026-03-02T08:00:00");
    // Starting point: -5 for the live exit, 0 for the deleted entry and +1 for the undated case,
    // hence -4.
    ASSERT_DOUBLE_EQ(stock::stock_article(article, depot), -4);

    QJsonObject sans_date = mouvement_recu("m-sans-date", "Entrée", 100, "");
    sans_date.remove("modifie_le");
    // Only the depot of m-attend varies from one call to the next; the other four records stay the
    // same, so a second answer can be served without rewriting the list.
    const auto servir = [&](const QString& depot_uid) {
        bouchon.repondre(
            "GET", "/donnees/mouvements", 200,
            liste({mouvement_recu("m-supprime", "Sortie", 5, "2026-03-03T08:00:00", "2026-03-03T08:00:00", "a-inconnu"),
                   mouvement_recu("m-revenu", "Entrée", 7, "2026-03-03T08:00:00"), sans_date,
                   mouvement_recu("m-deja-supprime", "Sortie", 9, "2026-03-03T08:00:00", "2026-03-03T08:00:00"),
                   mouvement_recu("m-attend", "Entrée", 2, "2026-03-03T08:00:00", "", "a-1", depot_uid)}));
    };
    // No depot d-2 exists here yet, so m-attend has nowhere to go in this first pass.
    servir("d-2");

    ResumeSynchronisation resume;
    sync_moteur::_synchroniser_mouvements(bouchon.session(), resume);
    EXPECT_TRUE(resume.anomalies.isEmpty()) << resume.anomalies.join("\n").toStdString();
    // The deletion of m-supprime and the return of m-revenu. The other three records change
    // nothing here.
    EXPECT_EQ(resume.mouvements_recus, 2);
    EXPECT_EQ(resume.conflits, 0);
    // +5 rendus, +7 réappliqués ; le reçu sans date et le déjà supprimé ne comptent pas.
    EXPECT_DOUBLE_EQ(stock::stock_article(article, depot), 8);
    const auto supprime = stock::mouvement_par_uid("m-supprime");
    EXPECT_EQ(supprime->valeur("supprime_le").toString(), "2026-03-03T08:00:00");
    // The answer names an article unknown here, yet the local link is kept. It is needed to know
    // which stock the 5 units go back to.
    EXPECT_EQ(supprime->valeur("article_id").toLongLong(), article);
    EXPECT_EQ(stock::mouvement_par_uid("m-revenu")->valeur("supprime_le").toString(), "");
    EXPECT_DOUBLE_EQ(stock::mouvement_par_uid("m-sans-date")->valeur("quantite").toDouble(), 1);
    // A movement that was never here and is already deleted there is not created, since it would
    // have no effect on the stock.
    EXPECT_EQ(stock::mouvement_par_uid("m-deja-supprime"), std::nullopt);
    // Son dépôt manque ici : laissé de côté sans anomalie.
    EXPECT_EQ(stock::mouvement_par_uid("m-attend"), std::nullopt);
    // Le local « m-sans-date » est plus récent que le reçu sans date : il part.
    ASSERT_EQ(envois("mouvements").size(), 1);
    EXPECT_EQ(envois("mouvements")[0].value("uid").toString(), "m-sans-date");

    // Le dépôt arrive : le mouvement passe à la passe suivante.
    depot_de_test("Annexe", "d-2", "2026-03-01T08:00:00");
    // The same answer is still being served. The records handled in the first pass are now at the
    // same version, so m-attend alone can count.
    ResumeSynchronisation suivante;
    sync_moteur::_synchroniser_mouvements(bouchon.session(), suivante);
    EXPECT_EQ(suivante.mouvements_recus, 1);
    EXPECT_DOUBLE_EQ(stock::stock_article(article, stock::depot_par_uid("d-2")->valeur("id").toLongLong()), 2);
}

TEST_F(SyncStock, MouvementsJamaisEnvoyes)
{
    const qint64 article = article_de_test("Toile", "a-1", "2026-03-01T08:00:00");
    const qint64 depot = depot_de_test("Magasin", "d-1", "2026-03-01T08:00:00");
    // An article without a uid cannot be named to the principal, so its movements cannot be sent
    // either.
    const qint64 sans_uid = article_de_test("Sans uid", "", "2026-03-01T08:00:00");
    // Three kinds of link in ref_externe. Each marks a movement that depends on an operation or on
    // a copy from the network, and none of them leaves this post as an ordinary movement.
    for (const char* ref : {"tavuclient:12", "reseau:o-1", "orphelin:tavuclient:3"})
        mouvement_de_test(article, depot, "Sortie", 1, QString("m-") + ref, "2026-03-02T08:00:00", "", ref);
    mouvement_de_test(sans_uid, depot, "Sortie", 1, "m-article-sans-uid", "2026-03-02T08:00:00");
    mouvement_de_test(article, depot, "Sortie", 1, "m-egal", "2026-03-02T08:00:00");
    // Créé puis supprimé avant d'atteindre le principal : envoyé à chaque passe.
    mouvement_de_test(article, depot, "Sortie", 1, "m-mort-ne", "2026-03-02T08:00:00", "2026-03-02T08:00:05");
    // m-egal is the one movement the principal knows, at the same date as here, so there is no
    // reason to send it.
    bouchon.repondre("GET", "/donnees/mouvements", 200, liste({mouvement_recu("m-egal", "Sortie", 1, "2026-03-02T08:00:00")}));

    // The served list does not change, so m-mort-ne stays unknown to the principal and goes out
    // again on the second pass.
    for (int passe = 0; passe < 2; ++passe) {
        // Each pass is counted alone; otherwise the second would find two bodies.
        bouchon.vider_journal();
        ResumeSynchronisation resume;
        sync_moteur::_synchroniser_mouvements(bouchon.session(), resume);
        ASSERT_EQ(envois("mouvements").size(), 1);
        const QJsonObject envoye = envois("mouvements")[0];
        EXPECT_EQ(envoye.value("uid").toString(), "m-mort-ne");
        EXPECT_EQ(envoye.value("supprime_le").toString(), "2026-03-02T08:00:05");
        EXPECT_EQ(envoye.value("article_uid").toString(), "a-1");
        EXPECT_EQ(envoye.value("depot_uid").toString(), "d-1");
        // Neither the local link nor the local ids are sent, as they mean nothing in another
        // database. The article and depot travel by uid.
        EXPECT_FALSE(envoye.contains("ref_externe"));
        EXPECT_FALSE(envoye.contains("article_id"));
        EXPECT_EQ(resume.mouvements_envoyes, 1);
    }
}

TEST_F(SyncStock, MouvementsLiesDuPrincipal)
{
    const qint64 article = article_de_test("Toile", "a-1", "2026-03-01T08:00:00");
    const qint64 depot = depot_de_test("Magasin", "d-1", "2026-03-01T08:00:00");
    // Copie ordinaire d'un mouvement lié, reçue autrefois.
    mouvement_de_test(article, depot, "Sortie", 4, "m-lie", "2026-03-02T08:00:00");
    // Same uid and same date as the copy held here. Dates alone would call it unchanged; it is the
    // lie_tavuclient flag that makes the engine treat it differently.
    QJsonObject lie = mouvement_recu("m-lie", "Sortie", 4, "2026-03-02T08:00:00");
    lie.insert("lie_tavuclient", true);
    lie.insert("operation_uid", "o-1");
    // A linked movement may arrive without a uid, in which case its operation_uid is what
    // identifies it.
    QJsonObject lie2 = mouvement_recu("", "Sortie", 3, "2026-03-02T08:00:00");
    lie2.insert("lie_tavuclient", true);
    lie2.insert("operation_uid", "o-2");
    bouchon.repondre("GET", "/donnees/mouvements", 200, liste({lie, lie2}));

    // Compte qui ne lit pas les opérations : copies réseau des deux.
    ResumeSynchronisation resume;
    sync_moteur::_synchroniser_mouvements(bouchon.session(employe({"tavustock"})), resume);
    EXPECT_EQ(stock::mouvement_par_uid("m-lie"), std::nullopt);
    // Three changes: the ordinary copy of m-lie removed and two network copies written.
    EXPECT_EQ(resume.mouvements_recus, 3);
    EXPECT_EQ(nombre("SELECT COUNT(*) FROM mouvements WHERE ref_externe LIKE 'reseau:%'"), 2);
    // Exits of 4 and 3 give -7. If the old copy of m-lie had stayed beside its network copy, the 4
    // would count twice and give -11.
    EXPECT_DOUBLE_EQ(stock::stock_article(article, depot), -7);
    // The network copies stay here; sending them back would duplicate on the principal the
    // movements they come from.
    EXPECT_TRUE(envois("mouvements").isEmpty());

    // Compte qui lit les opérations : chaque copie disparaît et compte.
    ResumeSynchronisation lecteur;
    // The default account reads operations, so the copies written for the restricted account have
    // no more use and are withdrawn.
    sync_moteur::_synchroniser_mouvements(bouchon.session(), lecteur);
    EXPECT_EQ(lecteur.mouvements_recus, 2);
    EXPECT_EQ(nombre("SELECT COUNT(*) FROM mouvements"), 0);
    // Removing the two copies gives back 4 and 3, so the stock goes from -7 to 0.
    EXPECT_DOUBLE_EQ(stock::stock_article(article, depot), 0);
}

// --- Deux postes secondaires et un vrai principal ---

// Le poste B : ses données dans un dossier à lui, ses passes dans son
// processus, sa base de stock lue et écrite directement entre deux passes.
class PosteB {
public:
    explicit PosteB(const QString& adresse) : adresse_(adresse) {}

    // Runs one full pass in B's own process and waits for its result. The checks use EXPECT
    // because an ASSERT cannot be used in a function that returns a value.
    QString passe()
    {
        const tests::ResultatPasse r = tests::passe_secondaire(dossier_.path(), adresse_);
        EXPECT_EQ(r.code, 0) << r.erreurs.toStdString();
        // Looks for words from the anomaly heading of the pass summary. If that text changes, this
        // check stops detecting anything and must be changed with it.
        EXPECT_FALSE(r.sortie.contains("n'ont pas pu être appliqués")) << r.sortie.toStdString();
        return r.sortie;
    }
    // A connection is opened for each call and released on return, so the test holds nothing open
    // on B's file while B's process runs. The database must already exist: both tests call passe()
    // first.
    QList<Enregistrement> requete(const QString& sql, const commun::sqlite::Parametres& p = {})
    {
        auto conn = ouvrir();
        return conn->enregistrements(sql, p);
    }
    // Écrit comme le dépôt de stock : mouvement et stock ensemble.
    void mouvement(const QString& uid, const QString& article_uid, const QString& depot_uid, const QString& type,
                   double quantite)
    {
        auto conn = ouvrir();
        const QString maintenant = QDateTime::currentDateTime().toString(ISO);
        // Looked up by uid, as B gave its own numbers to the articles and depots it received.
        const qint64 article = conn->valeur("SELECT id FROM articles WHERE uid = ?", {article_uid}).toLongLong();
        const qint64 depot = conn->valeur("SELECT id FROM depots WHERE uid = ?", {depot_uid}).toLongLong();
        tests::ecrire(*conn, "INSERT INTO mouvements (date_mouvement, article_id, depot_id, type_mouvement, quantite, "
                       "cree_le, uid, entreprise_id, modifie_le) VALUES ('2026-03-01', ?, ?, ?, ?, ?, ?, 'b', ?)",
                       {article, depot, type, quantite, maintenant, uid, maintenant});
        // Direct SQL does not go through the depot functions, so the stock has to be adjusted by
        // hand, before valider() commits both writes.
        ajuster(*conn, article, depot, stock::_effet(type, quantite));
        conn->valider();
    }
    void supprimer(const QString& uid)
    {
        auto conn = ouvrir();
        // The row is read before the update because its type and quantity are needed to undo its
        // effect. The uid must exist in B, as the result is dereferenced unchecked.
        const Enregistrement m = conn->premiere_ligne("SELECT * FROM mouvements WHERE uid = ?", {uid})->enregistrement();
        // À la seconde, toujours après la dernière version, comme le dépôt.
        const QString avant = m.valeur("modifie_le").toString();
        QString moment = QDateTime::currentDateTime().toString(ISO);
        // Dates stop at the second, so a movement created and deleted at 10:00:00 would keep the
        // same version and the deletion would look like no change. It is then dated 10:00:01.
        if (moment <= avant)
            moment = QDateTime::fromString(avant, ISO).addSecs(1).toString(ISO);
        tests::ecrire(*conn, "UPDATE mouvements SET supprime_le = ?, modifie_le = ? WHERE uid = ?", {moment, moment, uid});
        // The opposite of the original effect: deleting an exit of 5, worth -5, adds 5 back.
        ajuster(*conn, m.valeur("article_id").toLongLong(), m.valeur("depot_id").toLongLong(),
                -stock::_effet(m.valeur("type_mouvement").toString(), m.valeur("quantite").toDouble()));
        conn->valider();
    }

private:
    // Path of the stock database inside B's data folder. The returned pointer owns the connection,
    // which closes when the caller's function ends.
    std::unique_ptr<commun::sqlite::Connexion> ouvrir()
    {
        return commun::sqlite::ouvrir_base_reglee(dossier_.path() + "/donnees_tavustock/tavustock.db");
    }
    // The first movement of an article in a depot creates the stock row, and later ones add to it.
    // The conflict clause relies on the pair (article_id, depot_id) being unique.
    static void ajuster(commun::sqlite::Connexion& conn, qint64 article, qint64 depot, double delta)
    {
        tests::ecrire(conn, "INSERT INTO stock (article_id, depot_id, quantite) VALUES (?, ?, ?) "
                      "ON CONFLICT (article_id, depot_id) DO UPDATE SET quantite = quantite + excluded.quantite",
                      {article, depot, delta});
    }

    // Keeps B's files apart from those of this process and deletes them when the object is
    // destroyed.
    QTemporaryDir dossier_;
    QString adresse_;
};

TEST_F(SyncStock, DeuxSecondairesParLePrincipal)
{
    tests::PrincipalDeTest principal;
    principal.demarrer();
    const auto session = principal.connecter();
    PosteB b(principal.adresse());

    const qint64 magasin = stock::creer_depot("Magasin");
    const qint64 toile = stock::creer_article({{"nom", "Toile"}, {"code_barres", "6110001"}});
    const qint64 vieux = stock::creer_article({{"nom", "Vieux"}});
    // An archived article is still exchanged, so that B learns it is inactive. It is one of the
    // two articles counted as sent below.
    stock::archiver_article(vieux);
    const qint64 sortie = stock::creer_mouvement(toile, magasin, "Sortie", 5);
    // The uid is noted now, because it is what will identify this movement in B's database.
    const QString uid_sortie = sconn().valeur("SELECT uid FROM mouvements WHERE id = ?", {sortie}).toString();
    const ResumeSynchronisation a = sync_moteur::synchroniser(session);
    EXPECT_EQ(a.depots_envoyes, 1);
    EXPECT_EQ(a.articles_envoyes, 2);
    EXPECT_EQ(a.mouvements_envoyes, 1);
    EXPECT_TRUE(a.anomalies.isEmpty()) << a.anomalies.join("\n").toStdString();
    // B runs after A has sent, so a single pass is enough to receive everything.
    b.passe();

    // Sorted by name, so index 0 is "Toile" and index 1 is "Vieux" whatever ids B gave them.
    const auto articles_b = b.requete("SELECT nom, actif, code_barres FROM articles ORDER BY nom");
    ASSERT_EQ(articles_b.size(), 2);
    EXPECT_EQ(articles_b[0].valeur("code_barres").toString(), "6110001");
    EXPECT_EQ(articles_b[1].valeur("nom").toString(), "Vieux");
    EXPECT_EQ(articles_b[1].valeur("actif").toLongLong(), 0);
    // value(0) gives an empty record when the list is empty, so a missing depot fails the
    // comparison instead of reading out of range.
    EXPECT_EQ(b.requete("SELECT nom FROM depots").value(0).valeur("nom").toString(), "Magasin");
    // Built in the same form as stocks_de() produces: article uid, bar, depot uid, then the
    // quantity left by the exit of 5.
    const Stocks attendu{stock::obtenir_article(toile)->valeur("uid").toString() + "|" +
                         stock::obtenir_depot(magasin)->valeur("uid").toString() + "=-5"};
    EXPECT_EQ(stocks_de(b.requete(SQL_STOCKS)), attendu);

    // Supprimé sur A : la ligne reste sur B avec sa date, le stock revient.
    stock::supprimer_mouvement(sortie);
    // A sends the deletion before B asks for it. The other way round, B would need one more pass.
    sync_moteur::synchroniser(session);
    b.passe();
    const auto sur_b = b.requete("SELECT supprime_le FROM mouvements WHERE uid = ?", {uid_sortie});
    ASSERT_EQ(sur_b.size(), 1);
    EXPECT_FALSE(sur_b[0].valeur("supprime_le").toString().isEmpty());
    // The exit is undone, so -5 comes back to 0 and stocks_de() leaves the row out.
    EXPECT_TRUE(stocks_de(b.requete(SQL_STOCKS)).isEmpty());
}

TEST_F(SyncStock, PrincipalRefuseOuIgnoreSelonSaBase)
{
    tests::PrincipalDeTest principal;
    principal.demarrer();
    // Same name as the depot created here but another uid, so the principal must refuse d-local
    // rather than hold two depots called "Magasin".
    principal.executer("stock", "INSERT INTO depots (nom, cree_le, modifie_le, uid) VALUES "
                                "('Magasin', '2026-03-01T08:00:00', '2026-03-01T08:00:00', 'd-principal')");
    const auto session = principal.connecter();
    depot_de_test("Magasin", "d-local", "2026-03-05T10:00:00");
    const qint64 article = article_de_test("Toile", "a-1", "2026-03-05T10:00:00");
    const qint64 annexe = depot_de_test("Annexe", "d-annexe", "2026-03-05T10:00:00");
    // Le principal n'aura pas l'article : la sortie est refusée.
    mouvement_de_test(article, annexe, "Sortie", 2, "m-1", "2026-03-05T10:00:00");
    // Créée et supprimée ici : acceptée sans être gardée.
    mouvement_de_test(article, annexe, "Sortie", 2, "m-mort-ne", "2026-03-05T10:00:00", "2026-03-05T10:00:01");
    // The same clash for the article: a-1 is refused because "Toile" exists there under another
    // uid, and the movement that names a-1 then has nothing to attach to.
    principal.executer("stock", "INSERT INTO articles (nom, cree_le, modifie_le, uid) VALUES "
                                "('Toile', '2026-03-01T08:00:00', '2026-03-01T08:00:00', 'a-principal')");

    ResumeSynchronisation resume;
    // Depots and articles go before the movements that name them. Here the annex gets through and
    // the article does not, which is what leads to the refusal of m-1.
    sync_moteur::_synchroniser_depots(session, resume);
    sync_moteur::_synchroniser_articles(session, resume);
    sync_moteur::_synchroniser_mouvements(session, resume);
    const QStringList anomalies = resume.anomalies;
    // At least three: the depot, the article and the movement are each refused by the principal.
    // The total is left open because the principal's own records may also clash with the names
    // used here.
    ASSERT_GE(anomalies.size(), 3) << anomalies.join("\n").toStdString();
    // The refusal of the sent depot comes first in the list, since depots are handled first and
    // sent before they are received.
    EXPECT_TRUE(anomalies[0].startsWith("depots : Conflit avec une donnée déjà présente")) << anomalies[0].toStdString();
    EXPECT_TRUE(anomalies.contains("mouvements : Article ou dépôt inconnu localement (pas encore synchronisé)."))
        << anomalies.join("\n").toStdString();
    EXPECT_EQ(resume.depots_envoyes, 1);       // l'annexe
    EXPECT_EQ(resume.mouvements_envoyes, 1);   // le mort-né
    // The movement created and deleted here was counted as sent, yet the principal stores no row
    // for it.
    EXPECT_TRUE(principal.requete("stock", "SELECT id FROM mouvements").isEmpty());
}

TEST_F(SyncStock, PrincipalListeSesMouvementsLiesAvecLeurOperation)
{
    tests::PrincipalDeTest principal;
    principal.demarrer();
    // Operation 7 is the one that the reference tavuclient:7 below resolves to; its uid o-7 is
    // what the answer must show.
    principal.executer("client", "INSERT INTO clients (id, nom, cree_le, modifie_le, uid) VALUES "
                                 "(1, 'Atlas', '2026-03-01 08:00:00', '2026-03-01 08:00:00', 'c-1'); "
                                 "INSERT INTO operations (id, client_id, type_operation, cree_le, modifie_le, uid) "
                                 "VALUES (7, 1, 'Livraison', '2026-03-01 08:00:00', '2026-03-01 08:00:00', 'o-7')");
    // Three movements in one go: a link to operation 7, a link to an operation 99 that does not
    // exist, and a network link that is also deleted. The article has an empty uid, to see what
    // the list makes of it.
    principal.executer("stock",
                       "INSERT INTO depots (id, nom, cree_le, modifie_le, uid) VALUES "
                       "(1, 'Magasin', '2026-03-01T08:00:00', '2026-03-01T08:00:00', 'd-1'); "
                       "INSERT INTO articles (id, nom, cree_le, modifie_le, uid) VALUES "
                       "(1, 'Toile', '2026-03-01T08:00:00', '2026-03-01T08:00:00', ''); "
                       "INSERT INTO mouvements (date_mouvement, article_id, depot_id, type_mouvement, quantite, "
                       "cree_le, ref_externe, uid, modifie_le, supprime_le) VALUES "
                       "('2026-03-02', 1, 1, 'Sortie', 3, '2026-03-02T08:00:00', 'tavuclient:7', '', "
                       "'2026-03-02T08:00:00', ''), "
                       "('2026-03-02', 1, 1, 'Sortie', 1, '2026-03-02T08:00:00', 'tavuclient:99', '', "
                       "'2026-03-02T08:00:00', ''), "
                       "('2026-03-01', 1, 1, 'Entrée', 5, '2026-03-01T08:00:00', 'reseau:o-1', 'm-1', "
                       "'2026-03-01T08:00:00', '2026-03-01T09:00:00')");
    const QJsonArray liste = serveur_reseau::lister_donnees(*principal.connecter(), "mouvements");
    ASSERT_EQ(liste.size(), 3);
    // Du plus récent au plus ancien : à date égale, le plus grand id d'abord.
    const QJsonObject lie = liste[1].toObject();
    // The two exits share a date and were inserted in this order, so the one linked to operation 7
    // has the smaller id and comes second.
    EXPECT_EQ(lie.value("operation_uid").toString(), "o-7");
    EXPECT_EQ(lie.value("lie_tavuclient"), QJsonValue(true));
    // An article without a uid does not drop the movement from the list; the field is just empty.
    EXPECT_EQ(lie.value("article_uid").toString(), "");
    EXPECT_EQ(lie.value("depot_uid").toString(), "d-1");
    EXPECT_FALSE(lie.contains("ref_externe"));
    // Opération introuvable : uid vide ; les autres liens arrivent en ordinaires.
    EXPECT_EQ(liste[0].toObject().value("operation_uid").toString(), "");
    // The flag depends on the form of the link and not on finding the operation, so the receiver
    // still knows that this movement is not an ordinary one.
    EXPECT_EQ(liste[0].toObject().value("lie_tavuclient"), QJsonValue(true));
    const QJsonObject ordinaire = liste[2].toObject();
    EXPECT_FALSE(ordinaire.contains("lie_tavuclient"));
    // Deleted movements are listed with their date, since that is how the other posts learn of the
    // deletion.
    EXPECT_EQ(ordinaire.value("supprime_le").toString(), "2026-03-01T09:00:00");
    EXPECT_EQ(ordinaire.value("cree_le").toString(), "2026-03-01T08:00:00");
}

TEST_F(SyncStock, SerieFixeSurDeuxSecondairesLesStocksSAccordent)
{
    tests::PrincipalDeTest principal;
    principal.demarrer();
    const auto session = principal.connecter();
    PosteB b(principal.adresse());

    QStringList articles, depots;
    for (const char* nom : {"Toile", "Fil", "Bouton"})
        articles.append(stock::obtenir_article(stock::creer_article({{"nom", nom}}))->valeur("uid").toString());
    for (const char* nom : {"Magasin", "Réserve"})
        depots.append(stock::obtenir_depot(stock::creer_depot(nom))->valeur("uid").toString());
    // Both posts must know the three articles and two depots before the series starts, as B looks
    // them up by uid when it writes its movements.
    sync_moteur::synchroniser(session);
    b.passe();

    // A fixed seed, so that a failure can be replayed with exactly the same series.
    std::mt19937 hasard(20261221);
    // A plain modulo rather than a library distribution, whose results may differ between
    // implementations. The result runs from 0 to n - 1, and n must not be 0.
    const auto tirer = [&](int n) { return int(hasard() % unsigned(n)); };
    // Numbers B's movements b-1, b-2 and so on, so that no uid is used twice over the whole
    // series.
    int numero = 0;
    // Six rounds of two posts and six steps, so 72 actions, with a pass after each group of six.
    for (int tour = 0; tour < 6; ++tour) {
        for (const bool sur_a : {true, false}) {
            for (int pas = 0; pas < 6; ++pas) {
                // Article, depot, type, quantity and deletion are drawn at every step, even when a
                // deletion makes the first four useless. Each draw has its own statement, so the
                // order is fixed.
                const QString article = articles[tirer(articles.size())];
                const QString depot = depots[tirer(depots.size())];
                const QString type = tirer(2) ? "Entrée" : "Sortie";
                const double quantite = 1 + tirer(9);
                // About one step in three deletes a movement; the others create one with a
                // quantity from 1 to 9.
                const bool suppression = tirer(3) == 0;
                if (sur_a) {
                    // The list includes the movements received from B, so either post can delete
                    // what the other created. Ordering by id keeps the draw repeatable.
                    const auto vivants = sconn().enregistrements(
                        "SELECT id FROM mouvements WHERE supprime_le = '' AND ref_externe = '' ORDER BY id");
                    // With no live movement a creation takes place instead, which also avoids
                    // drawing from an empty list, a division by zero.
                    if (suppression && !vivants.isEmpty())
                        stock::supprimer_mouvement(vivants[tirer(vivants.size())].valeur("id").toLongLong());
                    else
                        stock::creer_mouvement(stock::article_par_uid(article)->valeur("id").toLongLong(),
                                               stock::depot_par_uid(depot)->valeur("id").toLongLong(), type, quantite);
                } else {
                    const auto vivants = b.requete("SELECT uid FROM mouvements WHERE supprime_le = '' ORDER BY id");
                    if (suppression && !vivants.isEmpty())
                        b.supprimer(vivants[tirer(vivants.size())].valeur("uid").toString());
                    else
                        b.mouvement(QStringLiteral("b-%1").arg(++numero), article, depot, type, quantite);
                }
            }
            // Each post exchanges right after its own actions, so the next one starts from what
            // the principal has just received.
            if (sur_a) {
                const ResumeSynchronisation r = sync_moteur::synchroniser(session);
                EXPECT_TRUE(r.anomalies.isEmpty()) << r.anomalies.join("\n").toStdString();
            } else {
                b.passe();
            }
        }
    }
    // Une dernière tournée pour que chacun ait tout reçu.
    sync_moteur::synchroniser(session);
    b.passe();
    sync_moteur::synchroniser(session);

    const Stocks sur_a = stocks_de(sconn().enregistrements(SQL_STOCKS));
    // Without this, three empty lists would agree with one another and the test would prove
    // nothing.
    EXPECT_FALSE(sur_a.isEmpty());
    // Stocks are compared, not just movements: each side computed its own, so a movement applied
    // twice or not undone shows up here.
    EXPECT_EQ(stocks_de(principal.requete("stock", SQL_STOCKS)), sur_a);
    EXPECT_EQ(stocks_de(b.requete(SQL_STOCKS)), sur_a);
    // Les mêmes mouvements vivants partout (un mort-né ne quitte pas son poste).
    const QString vivants = "SELECT uid FROM mouvements WHERE supprime_le = '' ORDER BY uid";
    const auto uids = [](const QList<Enregistrement>& lignes) {
        QStringList liste;
        for (const Enregistrement& l : lignes)
            liste.append(l.valeur("uid").toString());
        return liste;
    };
    // Compared by uid and sorted the same way in each database, because local ids differ.
    EXPECT_EQ(uids(b.requete(vivants)), uids(sconn().enregistrements(vivants)));
    // En cas d'écart, les versions de chacun pour comprendre.
    const QString versions = "SELECT modifie_le || ' / ' || supprime_le AS v FROM mouvements WHERE uid = ";
    // Gives the dates of a movement as text for the failure message, or "absent" when that side
    // has no such row.
    const auto version = [](const QList<Enregistrement>& l) {
        return l.isEmpty() ? std::string("absent") : l[0].valeur("v").toString().toStdString();
    };
    const QStringList sur_b = uids(b.requete(vivants));
    // Goes over the movements alive on A that B lacks and prints the version held by each of the
    // three sides.
    for (const QString& uid : uids(sconn().enregistrements(vivants)))
        if (!sur_b.contains(uid))
            ADD_FAILURE() << uid.toStdString() << " A : " << version(sconn().enregistrements(versions + "?", {uid}))
                          << ", B : " << version(b.requete(versions + "?", {uid}))
                          << ", principal : " << version(principal.requete("stock", versions + "'" + uid + "'"));
    EXPECT_EQ(uids(principal.requete("stock", vivants)), uids(sconn().enregistrements(vivants)));
}

}  // namespace

// --- Passes sans changement ---

// Une fois les deux côtés d'accord, une passe ne reçoit plus les tables du
// stock ; un changement d'un côté ou de l'autre les fait relire, et un envoi
// refusé est retenté à chaque passe.
TEST_F(SyncStock, TablesInchangeesSauteesJusquAuProchainChangement)
{
    tests::PrincipalDeTest principal;
    principal.demarrer();
    // Written with a space, unlike the T form used for local stock rows elsewhere; the engine has
    // to accept both.
    const QString d = "2026-03-01 10:00:00";
    principal.executer("stock", "INSERT INTO depots (uid, nom, cree_le, modifie_le) VALUES ('d-1', 'Nord', '" + d
                                    + "', '" + d + "')");
    principal.executer("stock", "INSERT INTO articles (uid, nom, cree_le, modifie_le) VALUES ('a-1', 'Toile', '" + d
                                    + "', '" + d + "')");
    // Article 1 and depot 1 are the rows inserted just above, so these three inserts must stay in
    // this order on a principal with no stock yet.
    principal.executer("stock", "INSERT INTO mouvements (uid, date_mouvement, article_id, depot_id, type_mouvement, "
                                "quantite, cree_le, modifie_le) VALUES ('m-1', '2026-03-01', 1, 1, 'Entrée', 4, '"
                                    + d + "', '" + d + "')");
    const auto session = principal.connecter();
    const ResumeSynchronisation premiere = sync_moteur::synchroniser(session);
    EXPECT_EQ(premiere.mouvements_recus, 1);
    // La passe suivante relit ce que la première a écrit ici, sans rien échanger.
    EXPECT_FALSE(sync_moteur::synchroniser(session).a_change());

    // Les deux côtés d'accord : chaque table est demandée à son rang et le principal répond « rien ».
    const qint64 receptions = principal.receptions();
    EXPECT_FALSE(sync_moteur::synchroniser(session).a_change());
    EXPECT_EQ(principal.receptions(), receptions);
    for (const QString table : {"depots", "articles", "mouvements", "achats", "tarifs_articles", "suppressions"}) {
        // Each table keeps its own stage under this prefix, in the app parameters and not in the
        // stock ones.
        const QString retenu = app::depot::parametre("sync_pull_etape_" + table);
        // An empty stage would convert to 0 in the next call, so the test stops here rather than
        // ask from the beginning.
        ASSERT_FALSE(retenu.isEmpty()) << table.toStdString();
        // The number before the first bar is where the previous pull stopped: "12|x" would give
        // 12. Asked from there, the principal has nothing to list.
        EXPECT_TRUE(serveur_reseau::lister_donnees_depuis(*session, table, retenu.section('|', 0, 0).toLongLong())
                        .items.isEmpty())
            << table.toStdString();
    }

    // Un mouvement changé au principal arrive.
    principal.executer("stock", "UPDATE mouvements SET quantite = 6, modifie_le = '2026-03-02 10:00:00'");
    // The new date is a day later than the version held here, so the movement is taken again and
    // replaces the quantity of 4.
    EXPECT_EQ(sync_moteur::synchroniser(session).mouvements_recus, 1);
    EXPECT_DOUBLE_EQ(stock::mouvement_par_uid("m-1")->valeur("quantite").toDouble(), 6.0);

    // Un dépôt créé ici part.
    stock::creer_depot("Sud");
    EXPECT_EQ(sync_moteur::synchroniser(session).depots_envoyes, 1);
    EXPECT_EQ(principal.requete("stock", "SELECT nom FROM depots WHERE nom = 'Sud'").size(), 1);

    // Un article créé ici sous un nom pris au principal par un autre : refusé
    // dans les deux sens, et retenté à chaque passe.
    stock::creer_article({{"nom", "Drap"}});
    // Same name as the article just created here, under another uid: neither side can accept the
    // other's version.
    principal.executer("stock", "INSERT INTO articles (uid, nom, cree_le, modifie_le) VALUES ('a-2', 'Drap', '" + d
                                    + "', '" + d + "')");
    for (int passe = 0; passe < 3; ++passe) {
        const ResumeSynchronisation r = sync_moteur::synchroniser(session);
        // Two anomalies on each pass: the local article refused by the principal and the
        // principal's article refused here. A table skipped as unchanged would give fewer.
        EXPECT_EQ(r.anomalies.size(), 2) << passe << " " << r.anomalies.join("\n").toStdString();
    }
    // No stage is kept while an article is refused. A stored one would let the next passes skip
    // the table and the failure would go unseen.
    EXPECT_EQ(app::depot::parametre("sync_pull_etape_articles"), "");

    // Une marque posée au principal arrive.
    principal.executer("stock", "INSERT INTO suppressions_sync VALUES ('achats', 'h-1', '2026-03-04 10:00:00')");
    // The mark counts as received even though no purchase h-1 was ever created here.
    EXPECT_EQ(sync_moteur::synchroniser(session).suppressions_recues, 1);
}
