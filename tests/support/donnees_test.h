// Dossiers de données temporaires des tests : aucun test ne touche un vrai dossier.
#pragma once
#include <QByteArray>
#include <QFile>
#include <QString>
#include <gtest/gtest.h>

#include <optional>

namespace tests {

// Racine temporaire propre au processus de test (un processus par test sous CTest)
QString racine_temporaire();
QString dossier_donnees_client(); // FEROLAN_DONNEES
QString dossier_donnees_stock();  // TAVUSTOCK_DONNEES
QString dossier_mises_a_jour();   // TAVU_DOSSIER_MAJ
QString dossier_programdata();    // PROGRAMDATA (n'existe pas au départ)
QString dossier_tmp();            // TMPDIR (existe)

// Crée la racine et pose les trois variables d'environnement ; appelé par le main des tests
void preparer_dossiers_temporaires();
// Supprime la racine et tout son contenu
void supprimer_dossiers_temporaires();

// Pose ou retire une variable d'environnement le temps d'une portée.
class VariableTemporaire {
public:
    VariableTemporaire(const char* nom, std::optional<QString> valeur)
        : nom_(nom), avant_(qEnvironmentVariableIsSet(nom) ? std::optional(qgetenv(nom)) : std::nullopt)
    {
        if (valeur)
            qputenv(nom, QFile::encodeName(*valeur));
        else
            qunsetenv(nom);
    }
    ~VariableTemporaire()
    {
        if (avant_)
            qputenv(nom_, *avant_);
        else
            qunsetenv(nom_);
    }
    VariableTemporaire(const VariableTemporaire&) = delete;
    VariableTemporaire& operator=(const VariableTemporaire&) = delete;

private:
    const char* nom_;
    std::optional<QByteArray> avant_;
};

// Base des tests qui lisent ou écrivent des données
class TestAvecDonnees : public ::testing::Test {
protected:
    QString donnees_client() const { return dossier_donnees_client(); }
    QString donnees_stock() const { return dossier_donnees_stock(); }
    QString mises_a_jour() const { return dossier_mises_a_jour(); }
};

} // namespace tests
