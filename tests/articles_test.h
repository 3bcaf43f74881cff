// Les deux bases d'un test du catalogue d'articles : la base client prête,
// la base de stock absente tant que le test ne la crée pas.
#pragma once

#include "app/liaison_test.h"

#include "app/config.h"
#include "tavustock/depot.h"
#include "support/ecriture_test.h"

#include <QVariant>

namespace tests {

// Writes and reads the rows that article catalogue tests need, in the client database through
// conn() and in the stock database through stock(). Most helpers use plain SQL, so a test can set
// up exact states, while depot goes through the stock module's own functions. The client-side
// writers commit at once, so their rows are not left in an open transaction when the code under
// test runs.
class BaseArticles : public BaseLiaison {
protected:
    static void lister(const QString& valeur)
    {
        tests::ecrire(conn(), "INSERT INTO listes (categorie, valeur) VALUES (?, ?)", {app::config::CATEGORIE_ARTICLE, valeur});
        conn().valider();
    }
    // The price is a QVariant, not a double, so a test can also record an article with a null base
    // price.
    static void prix_base(const QString& article, const QVariant& prix)
    {
        tests::ecrire(conn(), "INSERT INTO tarifs_articles (article, prix_base, modifie_le) VALUES (?, ?, '2026-01-01 10:00:00')",
                        {article, prix});
        conn().valider();
    }
    static void prix_special(qint64 client_id, const QString& article, double prix)
    {
        tests::ecrire(conn(), "INSERT INTO tarifs_clients (client_id, article, prix_special, modifie_le) "
                        "VALUES (?, ?, ?, '2026-01-01 10:00:00')",
                        {client_id, article, prix});
        conn().valider();
    }
    static void activite(const QString& article, const QString& activite)
    {
        tests::ecrire(conn(), "INSERT INTO correspondance_articles (article, activite) VALUES (?, ?)", {article, activite});
        conn().valider();
    }
    // Ordering by id gives the order of insertion, so a test can compare the exact sequence.
    static QStringList liste()
    {
        QStringList valeurs;
        for (const auto& l : conn().lignes("SELECT valeur FROM listes WHERE categorie = ? ORDER BY id",
                                           {app::config::CATEGORIE_ARTICLE}))
            valeurs.append(l.valeur(0).toString());
        return valeurs;
    }

    // Fiche de stock écrite telle quelle (nom non nettoyé), active ou archivée.
    static qint64 fiche(const QString& nom, bool actif = true, const commun::Enregistrement& champs = {})
    {
        // Default columns of a record; champs is applied after them, so a test names only the
        // columns it cares about.
        commun::Enregistrement ligne{{"nom", nom}, {"actif", actif ? 1 : 0}, {"cree_le", "2026-01-01T10:00:00"},
                                     {"modifie_le", "2026-01-01T10:00:00"}};
        for (const auto& [c, v] : champs)
            ligne.definir(c, v);
        // Column names and named markers come from the same keys and cannot drift apart: "nom,
        // actif" goes with ":nom, :actif".
        QStringList marques;
        for (const QString& c : ligne.cles())
            marques.append(":" + c);
        const qint64 id = tests::ecrire(stock(), "INSERT INTO articles (" + ligne.cles().join(", ") + ") VALUES (" +
                                                     marques.join(", ") + ")",
                                        ligne)
                              .dernier_id();
        return id;
    }
    // Creation takes no state, so an archived depot is first created and then archived.
    static qint64 depot(const QString& nom, bool actif = true)
    {
        const qint64 id = tavustock::depot::creer_depot(nom);
        if (!actif)
            tavustock::depot::archiver_depot(id);
        return id;
    }
    // With OR REPLACE, a new row that clashes with a unique key takes the place of the old one
    // instead of failing, so the quantity is set, not added.
    static void quantite(qint64 article_id, qint64 depot_id, double q)
    {
        tests::ecrire(stock(), "INSERT OR REPLACE INTO stock (article_id, depot_id, quantite) VALUES (?, ?, ?)",
                         {article_id, depot_id, q});
        stock().valider();
    }
    // Archived records are included, as the query does not filter on actif.
    static QStringList noms_fiches()
    {
        QStringList noms;
        for (const auto& l : stock().lignes("SELECT nom FROM articles ORDER BY id"))
            noms.append(l.valeur(0).toString());
        return noms;
    }
};

}  // namespace tests
