// Soldes courus d'un client, opération par opération dans l'ordre
// chronologique : le cœur de recalculer_soldes, repris aussi en cours
// d'historique par le recalcul des soldes enregistrés.
#pragma once

#include "app/calculs.h"

#include <QHash>
#include <QString>

namespace app::calculs {

class CumulSoldes {
public:
    explicit CumulSoldes(PaireSoldes depart = {}) : soldes_(depart) {}

    // Ajoute l'opération suivante ; rend les soldes après elle.
    PaireSoldes ajouter(const Enregistrement& operation);
    // Reprise en cours d'historique : retient l'état d'une opération passée
    // (dernier état de son chèque ou de son effet) sans toucher aux soldes,
    // qui la comptent déjà.
    void retenir(const Enregistrement& operation);

    PaireSoldes soldes() const { return soldes_; }

private:
    struct Instrument {
        QString cle;
        ImpactInstrument impact;
    };
    // Le chèque ou l'effet que l'opération fait suivre, rien pour une autre.
    static std::optional<Instrument> instrument(const Enregistrement& operation);

    PaireSoldes soldes_;
    QHash<QString, ImpactInstrument> instruments_;
};

}  // namespace app::calculs
