#include "tavustock/config.h"

#include "commun/dossiers.h"

namespace tavustock::config {

namespace {

struct Dossiers {
    QString racine;
    QString donnees;
    QString sauvegardes;
    QString base;
};

Dossiers calculer_dossiers()
{
    namespace d = commun::dossiers;
    Dossiers r;
    // Même règle, mêmes marques et même sonde que l'application client : la
    // racine est calculée une fois pour les deux, même quand la variable
    // déplace les données du stock.
    r.racine = app::config::DOSSIER_RACINE();
    r.donnees = qEnvironmentVariableIsSet("TAVUSTOCK_DONNEES")
                    ? qEnvironmentVariable("TAVUSTOCK_DONNEES")
                    : d::joindre(r.racine, QStringLiteral("donnees_tavustock"));
    r.sauvegardes = d::joindre(r.donnees, QStringLiteral("sauvegardes"));
    r.base = d::joindre(r.donnees, QStringLiteral("tavustock.db"));
    return r;
}

const Dossiers& dossiers()
{
    static const Dossiers valeurs = calculer_dossiers();
    return valeurs;
}

}  // namespace

const QString& DOSSIER_RACINE() { return dossiers().racine; }
const QString& DOSSIER_DONNEES() { return dossiers().donnees; }
const QString& DOSSIER_SAUVEGARDES() { return dossiers().sauvegardes; }
const QString& FICHIER_BASE() { return dossiers().base; }

}  // namespace tavustock::config
