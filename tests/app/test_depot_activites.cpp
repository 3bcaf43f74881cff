// Activité des articles et classement des lignes de CA sans activité.
#include "app/depot_clients.h"
#include "app/depot_cloture.h"
#include "app/depot_listes.h"
#include "app/depot_interne.h"

#include "ecritures_test.h"
#include "support/ecriture_test.h"

#include <gtest/gtest.h>

namespace depot = app::depot;
using commun::Enregistrement;

namespace {

// Exercises the article-to-activity mapping and the bulk classing of CA lines that have no
// activity, on the database connection supplied by the base fixture. The mapping tests write
// through the depot functions, then read back through the lookup or straight from the table when
// the stored spelling matters. Classement adds one fixed set of clients and operations on top, and
// its tests rely on exact counts and sums over that set. Journal, modification stamp and
// transaction state are checked too, since classing must log one entry per batch and importing
// must commit once.
class Activites : public tests::BaseEcritures {
protected:
    // Reads the table itself in insertion order, because the lookup ignores case and would hide
    // which spelling was kept.
    static QList<Enregistrement> correspondances()
    {
        return conn().enregistrements("SELECT article, activite FROM correspondance_articles ORDER BY rowid");
    }
};

// --- Correspondance des articles ---

TEST_F(Activites, LectureSansBlancsNiCasseAscii)
{
    depot::definir_correspondance_article("TISSU A", "Tissage");
    depot::definir_correspondance_article(" Velours ", "Broderie");

    // Outer blanks and case don't matter, but inner blanks do: "Tissu  A" with two spaces finds
    // nothing although "tissu a" does. " Velours " was written with blanks around it and is still
    // found as "velours".
    const struct {
        QString article;
        QString attendu;
    } cas[] = {
        {"tissu a", "Tissage"},  {" Tissu A ", "Tissage"}, {"Tissu  A", ""},
        {"velours", "Broderie"}, {"Satin", ""},
    };
    for (const auto& k : cas)
        EXPECT_EQ(depot::activite_pour_article(k.article), k.attendu) << k.article.toStdString();

    // Rien à chercher : pas de requête.
    tests::CompteurRequetes compteur(conn());
    for (const QString& vide : {QString(), QString(""), QString("   ")})
        EXPECT_EQ(depot::activite_pour_article(vide), "");
    // An empty answer alone could come from a failed search; the empty query list proves that
    // null, empty and blank names never reach the database.
    EXPECT_TRUE(compteur.requetes().isEmpty());
}

TEST_F(Activites, EcritureGardeLePremierTexteEtIgnoreLesVides)
{
    depot::definir_correspondance_article("Tissu A", "Tissage");
    // Same article in another case: the existing row gets the trimmed activity "Broderie" and
    // keeps "Tissu A" as its article text.
    depot::definir_correspondance_article("TISSU A", " Broderie ");
    // A blank activity is ignored rather than erasing the mapping, so "Broderie" must survive this
    // call and the next.
    depot::definir_correspondance_article("tissu a", "   ");
    depot::definir_correspondance_article("tissu a", "");
    depot::definir_correspondance_article("  ", "Tissage");

    const auto lignes = correspondances();
    ASSERT_EQ(lignes.size(), 1);
    EXPECT_EQ(lignes[0].valeur("article").toString(), "Tissu A");
    EXPECT_EQ(lignes[0].valeur("activite").toString(), "Broderie");
    // Mapping changes are not journalled, unlike the classing of operations tested further down.
    EXPECT_EQ(compter("SELECT COUNT(*) FROM journal"), 0);
    EXPECT_FALSE(conn().en_transaction());
}

TEST_F(Activites, ImportEnUneTransaction)
{
    tests::CompteurRequetes compteur(conn());
    // The result counts the pairs received, not the rows left: 4 go in, "Fil" is skipped for its
    // blank activity and "toile" updates "Toile", so 2 rows remain.
    EXPECT_EQ(depot::importer_correspondance_articles(
                  {{" Toile ", "Tissage"}, {"Fil", "  "}, {"toile", "Broderie"}, {"Satin", "Tissus importés"}}),
              4);
    // One commit for the whole batch is what allows the failing import below to leave nothing
    // behind.
    EXPECT_EQ(compteur.nombre("COMMIT"), 1);

    const auto lignes = correspondances();
    ASSERT_EQ(lignes.size(), 2);
    EXPECT_EQ(lignes[0].valeur("article").toString(), "Toile");
    EXPECT_EQ(lignes[0].valeur("activite").toString(), "Broderie");  // le dernier l'emporte
    EXPECT_EQ(lignes[1].valeur("article").toString(), "Satin");
    EXPECT_EQ(depot::importer_correspondance_articles({}), 0);

    // Un échec au milieu n'en laisse rien.
    conn().executer_script("CREATE TRIGGER refus BEFORE INSERT ON correspondance_articles "
                           "WHEN NEW.article = 'Bad' BEGIN SELECT RAISE(ABORT, 'refus'); END;");
    // "Lin" passes the trigger and "Bad" aborts, so finding "Lin" afterwards would mean the first
    // row had been committed on its own.
    EXPECT_THROW(depot::importer_correspondance_articles({{"Lin", "Tissage"}, {"Bad", "Tissage"}}),
                 commun::sqlite::ErreurSqlite);
    EXPECT_EQ(depot::activite_pour_article("Lin"), "");
    EXPECT_FALSE(conn().en_transaction());
}

TEST_F(Activites, ListeParArticleSansEgardALaCasse)
{
    depot::importer_correspondance_articles({{"b", "Tissage"}, {"ABD", "Broderie"}, {"abc", "Tissage"}});
    QStringList articles;
    for (const auto& l : depot::lister_correspondance_articles()) {
        EXPECT_EQ(l.cles(), (QStringList{"article", "activite"}));
        articles.append(l.valeur("article").toString());
    }
    // A case-sensitive sort would put "ABD" first; ignoring case, "abc" precedes "ABD" because c
    // comes before d.
    EXPECT_EQ(articles, (QStringList{"abc", "ABD", "b"}));
}

// --- Classement des lignes de CA ---

class Classement : public Activites {
protected:
    void SetUp() override
    {
        Activites::SetUp();
        // Only "Tissage" is declared. "Broderie" is known solely because the operation `classee`
        // carries it, which a later test depends on.
        depot::definir_activites({"Tissage"});
        bravo = ajouter_client("Bravo");
        alpha = ajouter_client("alpha");
        ajouter_client("Charlie");  // rien à classer
        livraison = ajouter_operation(bravo, {{"date_operation", "2026-02-03"}, {"montant_livraison", 1000.0}});
        avoir = ajouter_operation(bravo, {{"type_operation", "Avoir marchandise"}, {"montant_livraison", 200.0}});
        // Three spaces must count as no activity, and a line without an amount must still be
        // counted and classed.
        blancs = ajouter_operation(bravo, {{"activite", "   "}});  // sans montant
        paiement = ajouter_operation(bravo, {{"type_operation", "Paiement"}, {"montant_paye", 300.0}});
        // A cancelled BL and a payment have no activity either, yet both must stay out of the
        // summary and of the classing.
        annulee = ajouter_operation(bravo, {{"type_operation", "BL annulé"}, {"montant_livraison", 90.0}});
        classee = ajouter_operation(bravo, {{"activite", "Broderie"}, {"montant_livraison", 70.0}});
        ajouter_operation(alpha, {{"type_operation", "Avoir financier"}, {"montant_livraison", 50.0}});
    }

    qint64 bravo = 0, alpha = 0;
    qint64 livraison = 0, avoir = 0, blancs = 0, paiement = 0, annulee = 0, classee = 0;
};

TEST_F(Classement, ResumeParClientDansLOrdreDesNoms)
{
    const auto resumes = depot::operations_a_classer();
    // Charlie has no operation and so gets no summary. "alpha" comes before "Bravo" although it
    // was created later, so the order is by name, ignoring case.
    ASSERT_EQ(resumes.size(), 2);
    EXPECT_EQ(resumes[0].cles(), (QStringList{"client_id", "client_nom", "nb", "montant"}));
    EXPECT_EQ(resumes[0].valeur("client_id").toLongLong(), alpha);
    EXPECT_EQ(resumes[0].valeur("client_nom").toString(), "alpha");
    EXPECT_EQ(resumes[0].valeur("nb").toLongLong(), 1);
    // Credit notes count as negative: the 50 entered for alpha comes out as -50.
    EXPECT_EQ(resumes[0].valeur("montant").toDouble(), -50.0);
    EXPECT_EQ(resumes[1].valeur("client_id").toLongLong(), bravo);
    EXPECT_EQ(resumes[1].valeur("nb").toLongLong(), 3);
    // 1000 for the delivery, minus 200 for the credit note, plus nothing for the blank line gives
    // 800 over 3 lines.
    EXPECT_EQ(resumes[1].valeur("montant").toDouble(), 800.0);

    // Un client archivé reste dans la liste.
    depot::archiver_client(alpha);
    EXPECT_EQ(depot::operations_a_classer().size(), 2);
}

TEST_F(Classement, ActiviteInconnueRefuseeTelleQuelle)
{
    // The activity must match a known one exactly: blanks or another case are refused, not
    // corrected, and the message repeats the text as given.
    for (const QString& activite : {QString("Inconnue"), QString(" Tissage "), QString("tissage"), QString("")}) {
        try {
            depot::classer_operations(bravo, activite);
            ADD_FAILURE() << "acceptée : [" << activite.toStdString() << "]";
        } catch (const commun::ErreurValeur& e) {
            EXPECT_EQ(e.message(), "Activité inconnue : " + activite);
        }
    }
    // Seven operations were created and only `classee` has an activity, so 6 still blank means
    // that no refused call wrote anything.
    EXPECT_EQ(compter("SELECT COUNT(*) FROM operations WHERE TRIM(activite) = ''"), 6);
    EXPECT_EQ(compter("SELECT COUNT(*) FROM journal"), 0);
}

TEST_F(Classement, ClasseLesSeulesLignesDeCASansActivite)
{
    // February is closed while `livraison` is dated 2026-02-03: classing is still allowed there,
    // as it changes no amount.
    depot::cloturer_mois(2026, 2);
    // 999 is a deliberately false balance; a recalculation would overwrite it, so its survival
    // shows that none took place.
    tests::ecrire(conn(), "UPDATE operations SET solde_client = 999 WHERE client_id = ?", {bravo});
    conn().valider();
    // Counted after the closing, so that the later check measures only what the classing adds.
    const qint64 journal_avant = compter("SELECT COUNT(*) FROM journal");

    EXPECT_EQ(depot::classer_operations(bravo, "Tissage"), 3);

    for (const qint64 id : {livraison, avoir, blancs}) {
        EXPECT_EQ(ligne(id).valeur("activite").toString(), "Tissage") << id;
        EXPECT_EQ(ligne(id).valeur("modifie_le").toString(), "2026-03-20 09:00:00") << id;
        EXPECT_EQ(ligne(id).valeur("solde_client").toDouble(), 999.0) << id;  // pas de recalcul
    }
    EXPECT_EQ(ligne(paiement).valeur("activite").toString(), "");
    EXPECT_EQ(ligne(annulee).valeur("activite").toString(), "");
    EXPECT_EQ(ligne(classee).valeur("activite").toString(), "Broderie");
    EXPECT_EQ(ligne(paiement).valeur("modifie_le").toString(), "2026-01-01 10:00:00");

    const auto lignes = conn().enregistrements("SELECT * FROM journal ORDER BY id");
    ASSERT_EQ(lignes.size(), journal_avant + 1);
    const Enregistrement& l = lignes.last();
    EXPECT_EQ(l.valeur("action").toString(), "Modification");
    EXPECT_EQ(l.valeur("entite").toString(), "opérations");
    // One entry covers the three lines, so it names no single operation and identifies the client
    // instead.
    EXPECT_TRUE(l.valeur("entite_id").isNull());
    EXPECT_EQ(l.valeur("client_id").toLongLong(), bravo);
    EXPECT_EQ(l.valeur("client_nom").toString(), "Bravo");
    EXPECT_EQ(l.valeur("detail").toString(), "3 opération(s) sans activité classée(s) en Tissage");

    // Une seconde fois : rien à classer, rien au journal.
    EXPECT_EQ(depot::classer_operations(bravo, "Tissage"), 0);
    EXPECT_EQ(compter("SELECT COUNT(*) FROM journal"), journal_avant + 1);

    // Une activité portée par une opération compte aussi comme connue.
    EXPECT_EQ(depot::classer_operations(alpha, "Broderie"), 1);
    // An unknown client is not an error; there is simply nothing to class.
    EXPECT_EQ(depot::classer_operations(999, "Tissage"), 0);
    EXPECT_FALSE(conn().en_transaction());
}

}  // namespace
