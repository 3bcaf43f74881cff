// Outils des tests du grand livre des fournisseurs : refus qui ne laissent
// aucune trace dans la base, pannes forcées par un déclencheur temporaire.
#pragma once

#include "depot_test.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <functional>

namespace tests::stock {

class BaseFournisseurs : public BaseDepot {
protected:
    // Toute la base, pour vérifier qu'un refus n'a rien écrit.
    static QStringList tout() { return vidage(conn()); }

    static void refus_sans_trace(std::initializer_list<Refus> cas)
    {
        for (const auto& c : cas) {
            SCOPED_TRACE(c.quoi);
            const QStringList depart = tout();
            try {
                c.action();
                ADD_FAILURE() << "aucun refus";
            } catch (const commun::ErreurValeur& e) {
                EXPECT_EQ(e.message(), c.message);
            }
            EXPECT_FALSE(conn().en_transaction());
            EXPECT_EQ(tout(), depart);
        }
    }

    // Déclencheur temporaire qui fait échouer l'instruction visée (« BEFORE
    // INSERT ON journal »...) ; retiré à la fin du cas.
    struct Panne {
        const char* quoi;
        QString moment;
        std::function<void()> action;
    };
    static void pannes_sans_trace(std::initializer_list<Panne> cas)
    {
        for (const auto& c : cas) {
            SCOPED_TRACE(c.quoi);
            conn().executer_script(QStringLiteral("CREATE TEMP TRIGGER panne ") + c.moment +
                                   QStringLiteral(" BEGIN SELECT RAISE(ABORT, 'panne'); END;"));
            const QStringList depart = tout();
            try {
                c.action();
                ADD_FAILURE() << "aucune erreur";
            } catch (const commun::sqlite::ErreurSqlite& e) {
                EXPECT_TRUE(e.message().contains("panne")) << e.message().toStdString();
            }
            EXPECT_FALSE(conn().en_transaction());
            EXPECT_EQ(tout(), depart);
            conn().executer_script(QStringLiteral("DROP TRIGGER panne;"));
        }
    }

    static commun::Enregistrement ligne(const QString& table, qint64 id)
    {
        return conn().enregistrements(QStringLiteral("SELECT * FROM %1 WHERE id = ?").arg(table), {id}).value(0);
    }
    static QStringList marques(const QString& type)
    {
        QStringList cles;
        for (const auto& l : conn().lignes("SELECT cle FROM suppressions_sync WHERE type_donnee = ? ORDER BY cle",
                                           {type}))
            cles.append(l.valeur(0).toString());
        return cles;
    }
};

}  // namespace tests::stock
