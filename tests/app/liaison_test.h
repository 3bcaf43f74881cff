// Les deux bases d'un test du lien vers le stock : la base client prête, la
// base de stock absente tant que le test ne la crée pas.
#pragma once

#include "operations_test.h"

#include "tavustock/base_donnees.h"
#include "tavustock/config.h"
#include "tavustock/depot.h"

#include <QDir>
#include <QFileInfo>

namespace tests {

class BaseLiaison : public BaseOperations {
protected:
    void SetUp() override
    {
        tavustock::base_donnees::fermer();
        QDir(donnees_stock()).removeRecursively();
        BaseOperations::SetUp();
    }
    void TearDown() override
    {
        tavustock::base_donnees::fermer();
        BaseOperations::TearDown();
    }

    // Base de stock créée comme par l'application de stock, puis fermée : le
    // lien la prépare lui-même à son premier appel.
    static void creer_base_stock()
    {
        tavustock::base_donnees::initialiser();
        tavustock::base_donnees::fermer();
    }
    static bool base_stock_existe() { return QFileInfo::exists(tavustock::config::FICHIER_BASE()); }
    static commun::sqlite::Connexion& stock() { return tavustock::base_donnees::connexion(); }
    static double niveau(qint64 article_id, qint64 depot_id)
    {
        return tavustock::depot::stock_article(article_id, depot_id);
    }
};

}  // namespace tests
