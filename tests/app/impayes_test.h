// Base prête pour les impayés : un client « Alpha » et ses lignes d'impayé,
// posées en SQL direct d'après un modèle que chaque suite choisit.
#pragma once

#include "ecritures_test.h"

namespace tests {

class BaseImpayes : public BaseEcritures {
protected:
    void SetUp() override
    {
        BaseEcritures::SetUp();
        client = ajouter_client("Alpha");
    }

    // Ligne d'impayé du client : le modèle, complété ou remplacé par `champs`.
    qint64 impaye(const commun::Enregistrement& champs = {})
    {
        return ajouter_operation(client, avec(avec({{"type_operation", "Impayé"}, {"uid", "u-impaye"}}, modele),
                                              champs));
    }

    qint64 client = 0;
    commun::Enregistrement modele;
};

}  // namespace tests
