#include "app/config.h"

#include "commun/dossiers.h"

// Réglages de l'installation, passés par CMake ; valeurs neutres sinon.
#ifndef TAVU_TRANSPORTEUR
#define TAVU_TRANSPORTEUR "Transporteur"
#endif
#ifndef TAVU_TELEPHONE_CONTACT
#define TAVU_TELEPHONE_CONTACT ""
#endif
#ifndef TAVU_EMAIL_CONTACT
#define TAVU_EMAIL_CONTACT ""
#endif
#ifndef TAVU_CLE_PUBLIQUE_DEBLOCAGE
#define TAVU_CLE_PUBLIQUE_DEBLOCAGE ""
#endif
#ifndef TAVU_PREFIXE_DEBLOCAGE
#define TAVU_PREFIXE_DEBLOCAGE ""
#endif

namespace app::config {

const QString TELEPHONE_CONTACT = QString::fromUtf8(TAVU_TELEPHONE_CONTACT);
const QString EMAIL_CONTACT = QString::fromUtf8(TAVU_EMAIL_CONTACT);
const QString CLE_PUBLIQUE_DEBLOCAGE = QString::fromUtf8(TAVU_CLE_PUBLIQUE_DEBLOCAGE);
const QString PREFIXE_DEBLOCAGE = QString::fromUtf8(TAVU_PREFIXE_DEBLOCAGE);
const QStringList TYPES_LIVRAISON = {QString::fromUtf8(TAVU_TRANSPORTEUR), QStringLiteral("Camion")};

// Une construction de développement (option CMake TAVU_DEVELOPPEMENT) range
// ses données à la racine des sources, sans sonde d'écriture.
#if defined(TAVU_DEVELOPPEMENT) && defined(TAVU_RACINE_SOURCES)
const bool DANS_UN_EXE = false;
#else
const bool DANS_UN_EXE = true;
#endif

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
#if defined(TAVU_DEVELOPPEMENT) && defined(TAVU_RACINE_SOURCES)
    r.racine = QString::fromUtf8(TAVU_RACINE_SOURCES);
#else
    r.racine = d::racine_des_donnees(d::dossier_de_l_exe());
#endif
    // La variable désigne le dossier de données lui-même, même vide.
    r.donnees = qEnvironmentVariableIsSet("FEROLAN_DONNEES") ? qEnvironmentVariable("FEROLAN_DONNEES")
                                                             : d::joindre(r.racine, QStringLiteral("donnees"));
    r.sauvegardes = d::joindre(r.donnees, QStringLiteral("sauvegardes"));
    r.base = d::joindre(r.donnees, QStringLiteral("ferolan.db"));
    return r;
}

// Calculés une seule fois par processus, à la première lecture.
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

}  // namespace app::config
