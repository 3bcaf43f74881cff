// Outils des tests du dépôt de stock : une base neuve faite par initialiser,
// des dépôts et articles écrits en SQL, l'état des tables qu'un refus ne doit
// pas toucher.
#pragma once

#include "commun/erreurs.h"
#include "app/depot_journal.h"
#include "outils_base_stock.h"
#include "tavustock/base_donnees.h"
#include "tavustock/depot.h"
#include "support/ecriture_test.h"

#include <QRegularExpression>
#include <QStringList>

#include <gtest/gtest.h>

#include <functional>

namespace tests::stock {

namespace depot = tavustock::depot;

// Forme des horodatages de la base de stock.
inline bool est_horodatage(const QString& t)
{
    // Checks the shape and not the calendar: "2026-13-45T99:00:00" passes, while a time zone or
    // fractions of a second do not. The static expression is built once and reused.
    static const QRegularExpression forme(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}$"));
    return forme.match(t).hasMatch();
}

// Test fixture whose helpers write rows straight into the tables, bypassing the depot functions
// and their checks. Each writing helper ends with valider(), so the code under test does not start
// with the helper's write still pending.
class BaseDepot : public BaseStock {
protected:
    void SetUp() override
    {
        BaseStock::SetUp();
        tavustock::base_donnees::initialiser();
    }

    static Connexion& conn() { return tavustock::base_donnees::connexion(); }

    // Dépôt ou article écrit directement ; `id` 0 laisse la base le choisir.
    static qint64 inserer(const QString& table, const QString& nom, qint64 id = 0, int actif = 1)
    {
        // The table name goes into the text because SQL placeholders stand for values, not
        // identifiers; it must therefore come from the test code itself. An id of 0 or less is
        // bound as NULL.
        tests::ecrire(conn(), QStringLiteral("INSERT INTO %1 (id, nom, actif, cree_le, modifie_le) "
                                       "VALUES (?, ?, ?, '2026-01-01T08:00:00', '2026-01-01T08:00:00')")
                            .arg(table),
                        {id > 0 ? QVariant(id) : QVariant(), nom, actif});
        // The id is looked up by name, and the highest one wins: if the name already exists with
        // id 8, inserting it again with id 3 returns 8. Give each row its own name when choosing
        // ids.
        const qint64 resultat = conn().valeur(QStringLiteral("SELECT MAX(id) FROM %1 WHERE nom = ?").arg(table),
                                              {nom})
                                    .toLongLong();
        conn().valider();
        return resultat;
    }
    static qint64 depot_sql(const QString& nom, qint64 id = 0, int actif = 1)
    {
        return inserer(QStringLiteral("depots"), nom, id, actif);
    }
    static qint64 article_sql(const QString& nom, qint64 id = 0, int actif = 1)
    {
        return inserer(QStringLiteral("articles"), nom, id, actif);
    }

    // Lignes écrites telles quelles, sans toucher au stock stocké.
    static void stock_sql(qint64 article_id, qint64 depot_id, double quantite)
    {
        // OR REPLACE removes a row that would clash on a unique key, so the quantity given is
        // written as it stands and not added to an earlier one.
        tests::ecrire(conn(), "INSERT OR REPLACE INTO stock (article_id, depot_id, quantite) VALUES (?, ?, ?)",
                        {article_id, depot_id, quantite});
        conn().valider();
    }
    static qint64 mouvement_sql(qint64 article_id, qint64 depot_id, const QString& type, double quantite,
                                const QString& supprime_le = "", const QString& date = "2025-02-01",
                                const QString& ref = "", const QString& motif = "")
    {
        // The 'x' in cree_le is a filler that est_horodatage would reject. The uid is 16 random
        // bytes written as 32 hex digits, so rows made with identical arguments still differ.
        const qint64 id = tests::ecrire(conn(), "INSERT INTO mouvements (date_mouvement, article_id, depot_id, "
                                          "type_mouvement, quantite, cree_le, supprime_le, ref_externe, motif, uid) "
                                          "VALUES (?, ?, ?, ?, ?, 'x', ?, ?, ?, lower(hex(randomblob(16))))",
                                          {date, article_id, depot_id, type, quantite, supprime_le, ref, motif})
                                .dernier_id();
        conn().valider();
        return id;
    }
    static qint64 fournisseur_sql(const QString& nom)
    {
        const qint64 id =
            tests::ecrire(conn(), "INSERT INTO fournisseurs (nom, cree_le, modifie_le) VALUES (?, 'x', 'x')", {nom})
                .dernier_id();
        conn().valider();
        return id;
    }
    // Un achat fait monter le stock sans mouvement : ici, ni l'un ni l'autre.
    static qint64 achat_sql(qint64 article_id, qint64 depot_id, double quantite, const QString& date = "2025-01-01",
                            qint64 fournisseur_id = 1, const QString& reference = "", double prix = 0)
    {
        // The default supplier, 1, is not created here; a test that needs the row itself calls
        // fournisseur_sql first and passes the id it returns.
        const qint64 id = tests::ecrire(conn(), "INSERT INTO achats (fournisseur_id, article_id, depot_id, date_achat, "
                                          "quantite, prix_unitaire, reference, cree_le, modifie_le, uid) "
                                          "VALUES (?, ?, ?, ?, ?, ?, ?, 'x', 'x', lower(hex(randomblob(16))))",
                                          {fournisseur_id, article_id, depot_id, date, quantite, prix, reference})
                              .dernier_id();
        conn().valider();
        return id;
    }

    // Contenu des tables que touchent les écritures du dépôt.
    static QStringList etat(const QStringList& tables = {"stock", "mouvements", "journal", "depots", "articles",
                                                         "parametres", "listes"})
    {
        // Each row becomes one string headed by its table, so two states compare with ==. A row of
        // listes holding a, an empty string and a null gives "listes|a||NULL", which keeps null
        // apart from empty. Sorting on the first two columns makes the order independent of
        // storage, and needs tables with at least two columns.
        QStringList sortie;
        for (const QString& table : tables)
            for (const auto& l : conn().lignes(QStringLiteral("SELECT * FROM %1 ORDER BY 1, 2").arg(table))) {
                QStringList valeurs{table};
                for (const QVariant& v : l.valeurs())
                    valeurs.append(v.isNull() ? QStringLiteral("NULL") : v.toString());
                sortie.append(valeurs.join('|'));
            }
        return sortie;
    }

    // Une action qui doit être refusée avec ce message sans rien changer.
    struct Refus {
        // Shown in the failure trace to tell which case of the list went wrong.
        const char* quoi;
        std::function<void()> action;
        QString message;
    };
    static void verifier_refus(std::initializer_list<Refus> cas)
    {
        // Taken once for the whole list, so each case is compared with the same start; a case that
        // does change something also makes the following ones fail. The default tables are used,
        // so a change to achats or fournisseurs goes unnoticed here.
        const QStringList depart = etat();
        for (const auto& c : cas) {
            SCOPED_TRACE(c.quoi);
            try {
                c.action();
                // Records a failure without leaving the loop, so the remaining cases still run. An
                // exception other than ErreurValeur is not caught and ends the test.
                ADD_FAILURE() << "aucun refus";
            } catch (const commun::ErreurValeur& e) {
                EXPECT_EQ(e.message(), c.message);
            }
            // etat() reads through this same connection and would see uncommitted changes as well,
            // so an open transaction is checked for separately: a refusal must leave none behind.
            EXPECT_FALSE(conn().en_transaction());
            EXPECT_EQ(etat(), depart);
        }
    }

    static QList<commun::Enregistrement> journal() { return depot::lister_journal(); }
    // Takes the head of the list, relying on lister_journal to put the latest entry first. With an
    // empty journal, value(0) gives a default-constructed record instead of an out-of-range
    // access.
    static commun::Enregistrement dernier_journal() { return depot::lister_journal().value(0); }
};

}  // namespace tests::stock
