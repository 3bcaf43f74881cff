// Instructions gardées par la connexion : reprises avec d'autres paramètres,
// jamais partagées entre deux curseurs, réutilisables après une erreur,
// recompilées après un changement de schéma, finalisées à la fermeture ; et
// les enregistrements lus d'une requête.
#include "commun/sqlite.h"

#include "support/donnees_test.h"
#include "support/ecriture_test.h"

#include <QDir>
#include <QFileInfo>

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <functional>

using namespace commun::sqlite;
using commun::Enregistrement;

namespace {

class RequetesGardees : public tests::TestAvecDonnees {
protected:
    void SetUp() override
    {
        QDir(dossier()).removeRecursively();
        QDir().mkpath(dossier());
        conn = std::make_unique<Connexion>(fichier());
        conn->executer("CREATE TABLE t (x INTEGER PRIMARY KEY, nom TEXT UNIQUE)");
        for (const char* nom : {"un", "deux", "trois"})
            tests::ecrire(*conn, "INSERT INTO t (nom) VALUES (?)", {QString(nom)});
    }
    QString dossier() const { return tests::racine_temporaire() + "/requetes"; }
    QString fichier(const QString& nom = "essai.db") const { return dossier() + "/" + nom; }

    // Instructions préparées qui existent sur la connexion (au repos ou menées).
    static int instructions(Connexion& c)
    {
        int n = 0;
        for (sqlite3_stmt* s = sqlite3_next_stmt(c.poignee(), nullptr); s; s = sqlite3_next_stmt(c.poignee(), s))
            ++n;
        return n;
    }

    // Le message et le code de l'erreur levée par `action`.
    static std::pair<int, QString> erreur(const std::function<void()>& action)
    {
        try {
            action();
        } catch (const ErreurSqlite& e) {
            return {e.code(), e.message()};
        }
        return {SQLITE_OK, QString()};
    }

    std::unique_ptr<Connexion> conn;
};

QList<qint64> entiers(const QList<Ligne>& lignes)
{
    QList<qint64> resultat;
    for (const Ligne& l : lignes)
        resultat.append(l.valeur(0).toLongLong());
    return resultat;
}

// La même requête, relancée avec d'autres valeurs, rend chaque fois les
// siennes sans préparer une instruction de plus ; un PRAGMA, un CREATE ou une
// requête vide ne restent pas.
TEST_F(RequetesGardees, RepriseAvecDAutresParametresSansNouvelleInstruction)
{
    const int avant = instructions(*conn);  // l'insertion de la préparation
    const struct {
        Parametres parametres;
        QVariant attendu;
    } cas[] = {
        {{qint64(2)}, "deux"},
        {{qint64(9)}, QVariant()},
        {{QVariant()}, QVariant()},
        {{qint64(1)}, "un"},
        {{"3"}, "trois"},  // affinité de la colonne : le texte « 3 » vaut 3
    };
    for (int tour = 0; tour < 3; ++tour)
        for (const auto& c : cas) {
            SCOPED_TRACE(c.attendu.toString().toStdString());
            EXPECT_EQ(conn->valeur("SELECT nom FROM t WHERE x = ?", c.parametres), c.attendu);
        }
    EXPECT_EQ(conn->valeur("SELECT x FROM t WHERE nom = :nom", Enregistrement{{"nom", "trois"}}).toLongLong(), 3);
    EXPECT_EQ(conn->valeur("SELECT x FROM t WHERE nom = :nom", Enregistrement{{"nom", "un"}}).toLongLong(), 1);
    EXPECT_EQ(instructions(*conn), avant + 2);

    {
        TransactionEcriture transaction(*conn);
        for (int i = 0; i < 20; ++i) {
            const Curseur c = conn->executer("INSERT INTO t (nom) VALUES (?)", {QString("n%1").arg(i)});
            EXPECT_EQ(c.lignes_modifiees(), 1);
            EXPECT_EQ(c.dernier_id(), 4 + i);
        }
        transaction.valider();
    }
    EXPECT_EQ(conn->valeur("SELECT COUNT(*) FROM t").toLongLong(), 23);
    EXPECT_EQ(instructions(*conn), avant + 3);

    for (const char* autre : {"PRAGMA user_version", "PRAGMA user_version = 3", "CREATE TABLE u (y)", "",
                              "  -- rien"}) {
        conn->executer(autre);
        conn->executer(autre == QString("CREATE TABLE u (y)") ? "DROP TABLE u" : autre);
    }
    EXPECT_EQ(instructions(*conn), avant + 3);
}

// Un curseur encore ouvert garde son instruction : la même requête lancée
// pendant ce temps, imbriquée ou récursive, a la sienne, et chacun lit ses
// propres lignes jusqu'au bout.
TEST_F(RequetesGardees, MemeRequetePendantQuUnCurseurLaMeneAUneAutreInstruction)
{
    const QString sql = "SELECT x FROM t WHERE x >= ? ORDER BY x";
    Curseur exterieur = conn->executer(sql, {qint64(1)});
    QList<qint64> lues;
    while (const auto ligne = exterieur.suivante()) {
        lues.append(ligne->valeur(0).toLongLong());
        EXPECT_EQ(entiers(conn->lignes(sql, {ligne->valeur(0)})).size(), 4 - lues.last());
        EXPECT_EQ(conn->valeur(sql, {qint64(3)}).toLongLong(), 3);
    }
    EXPECT_EQ(lues, (QList<qint64>{1, 2, 3}));

    // Dix niveaux, chacun avec son curseur ouvert sur la même requête : plus
    // que la connexion n'en garde au repos pour un texte.
    std::function<QList<qint64>(int)> descendre = [&](int niveau) {
        Curseur c = conn->executer(sql, {qint64(1)});
        QList<qint64> vues;
        vues.append(c.suivante()->valeur(0).toLongLong());
        if (niveau < 10) {
            EXPECT_EQ(descendre(niveau + 1), (QList<qint64>{1, 2, 3}));
        }
        while (const auto ligne = c.suivante())
            vues.append(ligne->valeur(0).toLongLong());
        return vues;
    };
    EXPECT_EQ(descendre(0), (QList<qint64>{1, 2, 3}));
    EXPECT_EQ(entiers(conn->lignes(sql, {qint64(2)})), (QList<qint64>{2, 3}));
    EXPECT_LT(instructions(*conn), 11);

    // Une écriture menée pendant la lecture de la même table.
    {
        TransactionEcriture transaction(*conn);
        Curseur lecture = conn->executer("SELECT nom FROM t ORDER BY x");
        while (const auto ligne = lecture.suivante())
            conn->executer("UPDATE t SET nom = ? WHERE nom = ?", {ligne->valeur(0).toString() + "!", ligne->valeur(0)});
        transaction.valider();
    }
    EXPECT_EQ(conn->valeur("SELECT group_concat(nom, ',') FROM (SELECT nom FROM t ORDER BY x)").toString(),
              "un!,deux!,trois!");
}

// Une erreur (contrainte, déclencheur, paramètres, écriture hors portée, pas
// qui échoue en cours de lecture) laisse la requête servir : la même erreur,
// mot pour mot, à la reprise, puis le succès avec de bonnes valeurs.
TEST_F(RequetesGardees, ErreurLaisseLaRequeteReutilisableAvecLeMemeMessage)
{
    conn->executer("CREATE TEMP TRIGGER refus BEFORE INSERT ON t WHEN NEW.nom = 'interdit' "
                   "BEGIN SELECT RAISE(ABORT, 'nom refusé'); END");
    const QString insertion = "INSERT INTO t (nom) VALUES (?)";
    const QString nommee = "SELECT x FROM t WHERE nom = :nom";
    const struct {
        const char* quoi;
        QString sql;
        Parametres mauvais;
        Parametres bons;
        bool dans_portee;
        int code;
        QString message;
    } cas[] = {
        {"unicité", insertion, {"un"}, {"quatre"}, true, SQLITE_CONSTRAINT, "UNIQUE constraint failed: t.nom"},
        {"déclencheur", insertion, {"interdit"}, {"cinq"}, true, SQLITE_CONSTRAINT, "nom refusé"},
        {"nombre de paramètres", insertion, {"a", "b"}, {"six"}, true, SQLITE_RANGE,
         "Nombre de paramètres incorrect : la requête en attend 1, 2 donnés."},
        {"paramètre nommé absent", nommee, Enregistrement{{"autre", 1}}, Enregistrement{{"nom", "un"}}, false,
         SQLITE_RANGE, "Aucune valeur pour le paramètre :nom."},
        {"hors portée", insertion, {"sept"}, {"sept"}, false, SQLITE_MISUSE,
         "Écriture hors transaction : INSERT INTO t (nom) VALUES (?)"},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.quoi);
        for (int tour = 0; tour < 2; ++tour) {
            const auto [code, message] = erreur([&] {
                if (!c.dans_portee) {
                    conn->executer(c.sql, c.mauvais);
                    return;
                }
                TransactionEcriture transaction(*conn);
                conn->executer(c.sql, c.mauvais);
                transaction.valider();
            });
            EXPECT_EQ(code, c.code);
            EXPECT_EQ(message, c.message);
            EXPECT_FALSE(conn->en_transaction());
        }
        TransactionEcriture transaction(*conn);
        EXPECT_NO_THROW(conn->executer(c.sql, c.bons));
        transaction.valider();
    }
    EXPECT_EQ(conn->valeur("SELECT group_concat(nom, ',') FROM (SELECT nom FROM t WHERE x > 3 ORDER BY x)").toString(),
              "quatre,cinq,six,sept");

    // Une valeur illisible à la troisième ligne : l'échec vient d'un pas en
    // cours de lecture, la même lecture réussit une fois la ligne corrigée.
    const QString lecture = "SELECT json_extract(nom, '$.a') FROM t WHERE x <= 3 ORDER BY x";
    tests::ecrire(*conn, "UPDATE t SET nom = '{\"a\": ' || x || '}' WHERE x <= 2");
    for (int tour = 0; tour < 2; ++tour) {
        const auto [code, message] = erreur([&] { conn->lignes(lecture); });
        EXPECT_EQ(code, SQLITE_ERROR);
        EXPECT_EQ(message, "malformed JSON");
    }
    tests::ecrire(*conn, "UPDATE t SET nom = '{\"a\": 3}' WHERE x = 3");
    EXPECT_EQ(entiers(conn->lignes(lecture)), (QList<qint64>{1, 2, 3}));
}

// Une instruction gardée à travers un changement de schéma, un DETACH puis un
// ATTACH d'un autre fichier, ou une restauration par copie en ligne : elle
// lit le schéma du moment (colonnes comprises), ou échoue comme une neuve.
TEST_F(RequetesGardees, ChangementDeSchemaRecompileLesInstructionsGardees)
{
    const QString tout = "SELECT * FROM t WHERE x = 1";
    EXPECT_EQ(conn->premiere_ligne(tout)->colonnes(), (QStringList{"x", "nom"}));
    conn->executer("ALTER TABLE t ADD COLUMN ville TEXT DEFAULT 'Lomé'");
    const auto apres = conn->premiere_ligne(tout);
    EXPECT_EQ(apres->colonnes(), (QStringList{"x", "nom", "ville"}));
    EXPECT_EQ(apres->valeur("ville").toString(), "Lomé");
    EXPECT_EQ(conn->executer(tout).colonnes().size(), 3);

    conn->executer("CREATE TABLE u (y)");
    EXPECT_FALSE(conn->premiere_ligne("SELECT * FROM u"));
    conn->executer("DROP TABLE u");
    const auto neuve = erreur([&] { Connexion(fichier()).lignes("SELECT * FROM u"); });
    EXPECT_EQ(erreur([&] { conn->lignes("SELECT * FROM u"); }), neuve);
    EXPECT_EQ(neuve.second, "no such table: u");
    conn->executer("CREATE TABLE u (a, b)");
    tests::ecrire(*conn, "INSERT INTO u VALUES (1, 2)");
    EXPECT_EQ(conn->premiere_ligne("SELECT * FROM u")->colonnes(), (QStringList{"a", "b"}));

    for (const auto& [nom, colonnes] : {std::pair{"b.db", "v"}, std::pair{"c.db", "v, w"}}) {
        Connexion autre(fichier(nom));
        autre.executer(QString("CREATE TABLE v (%1)").arg(colonnes));
        tests::ecrire(autre, QString("INSERT INTO v (v) VALUES ('%1')").arg(nom));
    }
    const QString annexe = "SELECT * FROM aux.v";
    conn->executer("ATTACH DATABASE ? AS aux", {fichier("b.db")});
    EXPECT_EQ(conn->valeur(annexe).toString(), "b.db");
    conn->executer("DETACH DATABASE aux");
    EXPECT_EQ(erreur([&] { conn->lignes(annexe); }), std::pair(SQLITE_ERROR, QString("no such table: aux.v")));
    conn->executer("ATTACH DATABASE ? AS aux", {fichier("c.db")});
    const auto ligne = conn->premiere_ligne(annexe);
    EXPECT_EQ(ligne->colonnes(), (QStringList{"v", "w"}));
    EXPECT_EQ(ligne->valeur(0).toString(), "c.db");
    conn->executer("DETACH DATABASE aux");

    // Le contenu d'une autre base, où t n'a qu'une colonne, copié dans celle-ci.
    Connexion source(fichier("source.db"));
    source.executer("CREATE TABLE t (x INTEGER PRIMARY KEY)");
    tests::ecrire(source, "INSERT INTO t VALUES (1)");
    copier_base(source, *conn);
    EXPECT_EQ(conn->premiere_ligne(tout)->colonnes(), (QStringList{"x"}));
}

// La fermeture finalise tout ce qui est gardé : la connexion se ferme pour de
// bon (en WAL, le journal disparaît avec la dernière connexion). Un curseur
// encore ouvert retient la fermeture jusqu'à sa fin, même après la
// destruction de la connexion.
TEST_F(RequetesGardees, FermetureFinaliseLesInstructionsGardees)
{
    conn->executer("PRAGMA journal_mode = WAL");
    tests::ecrire(*conn, "INSERT INTO t (nom) VALUES ('quatre')");
    EXPECT_EQ(conn->valeur("SELECT COUNT(*) FROM t").toLongLong(), 4);
    const QString journal = fichier() + "-wal";
    ASSERT_TRUE(QFileInfo::exists(journal));
    conn->fermer();
    EXPECT_FALSE(QFileInfo::exists(journal));
    EXPECT_EQ(erreur([&] { conn->executer("SELECT COUNT(*) FROM t"); }),
              std::pair(SQLITE_MISUSE, QString("Connexion fermée.")));

    conn = std::make_unique<Connexion>(fichier());
    tests::ecrire(*conn, "INSERT INTO t (nom) VALUES ('cinq')");
    std::optional<Curseur> ouvert = conn->executer("SELECT nom FROM t ORDER BY x");
    EXPECT_EQ(ouvert->suivante()->valeur(0).toString(), "un");
    conn.reset();
    EXPECT_TRUE(QFileInfo::exists(journal));
    ouvert.reset();
    EXPECT_FALSE(QFileInfo::exists(journal));
}

// Plus de textes différents que la connexion n'en garde : les plus anciens
// sont lâchés, tous continuent de servir.
TEST_F(RequetesGardees, NombreDInstructionsGardeesBorne)
{
    const int textes = REQUETES_GARDEES_MAX + 50;
    for (int tour = 0; tour < 2; ++tour)
        for (int i = 0; i < textes; ++i)
            ASSERT_EQ(conn->valeur(QString("SELECT ? + %1").arg(i), {qint64(1)}).toLongLong(), i + 1);
    EXPECT_EQ(instructions(*conn), REQUETES_GARDEES_MAX);
    conn->valeur(QString("SELECT ? + %1").arg(textes - 1), {qint64(1)});
    EXPECT_EQ(instructions(*conn), REQUETES_GARDEES_MAX);
}

// Les enregistrements d'une requête valent ceux de ses lignes, genres et
// ordre des colonnes compris ; des noms en double se fondent en une clé (à la
// place du premier, avec la dernière valeur).
TEST_F(RequetesGardees, EnregistrementsEgauxACeuxDesLignes)
{
    tests::ecrire(*conn, "UPDATE t SET nom = NULL WHERE x = 2");
    const QString requetes[] = {
        "SELECT x, nom, x * 1.5 AS reel, CAST(nom AS BLOB) AS brut, '' AS vide FROM t ORDER BY x",
        "SELECT x AS a, nom AS b, x + 10 AS a FROM t ORDER BY x",
        "SELECT * FROM t WHERE x > 9",
    };
    for (const QString& sql : requetes) {
        SCOPED_TRACE(sql.toStdString());
        QList<Enregistrement> attendus;
        for (const Ligne& l : conn->lignes(sql))
            attendus.append(l.enregistrement());
        EXPECT_EQ(conn->enregistrements(sql), attendus);
    }
    const auto doubles = conn->enregistrements(requetes[1]);
    ASSERT_EQ(doubles.size(), 3);
    EXPECT_EQ(doubles[0].cles(), (QStringList{"a", "b"}));
    EXPECT_EQ(doubles[0].valeur("a").toLongLong(), 11);
    EXPECT_EQ(commun::genre(doubles[1].valeur("b")), commun::Genre::Nul);
    const auto genres = conn->enregistrements(requetes[0]);
    EXPECT_EQ(genres[0].cles(), (QStringList{"x", "nom", "reel", "brut", "vide"}));
    EXPECT_EQ(commun::genre(genres[0].valeur("reel")), commun::Genre::Reel);
    EXPECT_EQ(commun::genre(genres[0].valeur("brut")), commun::Genre::Blob);
    EXPECT_EQ(commun::genre(genres[0].valeur("vide")), commun::Genre::Texte);
}

}  // namespace
