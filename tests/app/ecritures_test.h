// Base prête pour les écritures d'opérations : double du stock et horloge fixée.
#pragma once

#include "app/depot.h"
#include "app/depot_interne.h"

#include "operations_test.h"
#include "stock_double.h"

#include <QDateTime>

namespace tests {

class BaseEcritures : public BaseOperations {
protected:
    void SetUp() override
    {
        BaseOperations::SetUp();
        app::depot::interne::_definir_horloge([this] { return instant; });
    }
    void TearDown() override
    {
        app::depot::interne::_definir_horloge({});
        BaseOperations::TearDown();
    }

    // Lignes du journal d'une entité, dans l'ordre d'écriture.
    static QList<commun::Enregistrement> journal(const QString& entite = QStringLiteral("opération"))
    {
        return conn().enregistrements("SELECT * FROM journal WHERE entite = ? ORDER BY id", {entite});
    }

    QDateTime instant{QDate(2026, 3, 20), QTime(9, 0, 0)};
    DoubleStock stock;
};

}  // namespace tests
