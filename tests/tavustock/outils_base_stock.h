// Outils des tests de la base de stock : bases de départ écrites en SQL,
// vidage complet d'une base pour comparer deux états.
#pragma once

#include "commun/sqlite.h"
#include "support/donnees_test.h"
#include "tavustock/base_donnees.h"
#include "tavustock/config.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStringList>

namespace tests::stock {

using commun::sqlite::Connexion;

inline qint64 nombre(Connexion& c, const QString& sql) { return c.valeur(sql).toLongLong(); }

// Tables et index nommés d'une base, hors objets internes de SQLite.
inline QStringList objets(Connexion& c, const QString& type)
{
    QStringList noms;
    for (const auto& l : c.lignes("SELECT name FROM sqlite_master WHERE type = ? AND name NOT LIKE 'sqlite_%' "
                                  "ORDER BY name",
                                  {type}))
        noms.append(l.valeur(0).toString());
    return noms;
}

inline QStringList colonnes(Connexion& c, const QString& table)
{
    QStringList noms;
    for (const auto& l : c.lignes(QString("PRAGMA table_info(%1)").arg(table)))
        noms.append(l["name"].toString());
    return noms;
}

// Tout le contenu : définitions puis lignes de chaque table, dans un ordre fixe.
inline QStringList vidage(Connexion& c)
{
    QStringList sortie;
    for (const auto& l : c.lignes("SELECT type, name, sql FROM sqlite_master ORDER BY type, name"))
        sortie.append(QStringList{l[0].toString(), l[1].toString(), l[2].toString()}.join('|'));
    for (const QString& table : objets(c, "table") + QStringList{"sqlite_sequence"}) {
        for (const auto& l : c.lignes(QString("SELECT * FROM %1 ORDER BY 1, 2").arg(table))) {
            QStringList valeurs{table};
            for (const QVariant& v : l.valeurs())
                valeurs.append(v.isNull() ? "NULL" : v.toString());
            sortie.append(valeurs.join('|'));
        }
    }
    return sortie;
}

// Base de la version 1 : sans les colonnes ajoutées par les migrations ni les
// tables des fournisseurs, avec quelques lignes. `parametres` : le SQL qui
// remplit la table des réglages, ou rien pour une base sans cette table.
inline void ecrire_base_v1(const QString& chemin, const std::optional<QString>& parametres)
{
    QDir().mkpath(QFileInfo(chemin).path());
    Connexion c(chemin);
    c.executer_script(R"SQL(
CREATE TABLE depots (id INTEGER PRIMARY KEY AUTOINCREMENT, nom TEXT NOT NULL UNIQUE,
    actif INTEGER NOT NULL DEFAULT 1, cree_le TEXT NOT NULL, modifie_le TEXT NOT NULL);
CREATE TABLE articles (id INTEGER PRIMARY KEY AUTOINCREMENT, nom TEXT NOT NULL UNIQUE,
    unite TEXT NOT NULL DEFAULT 'Quantité', seuil_reappro REAL NOT NULL DEFAULT 0,
    notes TEXT NOT NULL DEFAULT '', actif INTEGER NOT NULL DEFAULT 1,
    cree_le TEXT NOT NULL, modifie_le TEXT NOT NULL);
CREATE TABLE stock (article_id INTEGER NOT NULL REFERENCES articles (id) ON DELETE CASCADE,
    depot_id INTEGER NOT NULL REFERENCES depots (id) ON DELETE CASCADE,
    quantite REAL NOT NULL DEFAULT 0, PRIMARY KEY (article_id, depot_id));
CREATE TABLE mouvements (id INTEGER PRIMARY KEY AUTOINCREMENT, date_mouvement TEXT NOT NULL,
    article_id INTEGER NOT NULL REFERENCES articles (id), depot_id INTEGER NOT NULL REFERENCES depots (id),
    type_mouvement TEXT NOT NULL, quantite REAL NOT NULL, notes TEXT NOT NULL DEFAULT '',
    cree_le TEXT NOT NULL);
CREATE TABLE listes (id INTEGER PRIMARY KEY AUTOINCREMENT, categorie TEXT NOT NULL, valeur TEXT NOT NULL);
CREATE TABLE journal (id INTEGER PRIMARY KEY AUTOINCREMENT, horodatage TEXT NOT NULL, action TEXT NOT NULL,
    entite TEXT NOT NULL, entite_id INTEGER, detail TEXT NOT NULL DEFAULT '');
INSERT INTO depots (nom, cree_le, modifie_le) VALUES ('Dépôt central', '2024-01-02T08:00:00', '2024-01-02T08:00:00');
INSERT INTO depots (nom, cree_le, modifie_le) VALUES ('Magasin', '2024-01-02T08:05:00', '2024-01-02T08:05:00');
INSERT INTO articles (nom, cree_le, modifie_le) VALUES ('Tissu bleu', '2024-01-03T09:00:00', '2024-01-03T09:00:00');
INSERT INTO articles (nom, unite, cree_le, modifie_le) VALUES ('Ruban', 'Mètre', '2024-01-03T09:10:00', '2024-01-04T10:00:00');
INSERT INTO stock VALUES (1, 1, 12), (2, 2, 40.5);
INSERT INTO mouvements (date_mouvement, article_id, depot_id, type_mouvement, quantite, cree_le)
    VALUES ('2024-01-05', 1, 1, 'Entrée', 12, '2024-01-05T11:00:00'),
           ('2024-01-06', 2, 2, 'Entrée', 40.5, '2024-01-06T11:30:00'),
           ('2024-01-07', 1, 1, 'Sortie', 2, '2024-01-07T15:45:10');
)SQL");
    if (parametres) {
        c.executer_script("CREATE TABLE parametres (cle TEXT PRIMARY KEY, valeur TEXT NOT NULL);");
        c.executer_script(*parametres);
    }
}

// Écrit un fichier de texte qui n'est pas une base.
inline void ecrire_texte(const QString& chemin)
{
    QDir().mkpath(QFileInfo(chemin).path());
    QFile f(chemin);
    f.open(QIODevice::WriteOnly);
    for (int i = 0; i < 100; ++i)
        f.write("Ceci est un fichier texte, pas une base de données.\n");
}

inline QByteArray octets(const QString& chemin)
{
    QFile f(chemin);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// Fichiers d'un dossier, cachés compris.
inline QStringList fichiers(const QString& dossier)
{
    return QDir(dossier).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// Base de stock fermée et dossier vidé avant chaque test.
class BaseStock : public TestAvecDonnees {
protected:
    void SetUp() override
    {
        tavustock::base_donnees::fermer();
        QDir(donnees_stock()).removeRecursively();
    }
    void TearDown() override { tavustock::base_donnees::fermer(); }

    static QString sauvegardes() { return tavustock::config::DOSSIER_SAUVEGARDES(); }
    static QString fichier_base() { return tavustock::config::FICHIER_BASE(); }
};

}  // namespace tests::stock
