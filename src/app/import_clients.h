#pragma once

#include "commun/erreurs.h"

#include <QString>
#include <QStringList>

#include <map>
#include <optional>
#include <vector>

// Import d'une liste de clients tenue dans un tableur : analyse sans rien
// écrire, puis exécution selon les décisions de l'utilisateur.
namespace app::import_clients {

// Fichier refusé en entier ; le message est une phrase montrée telle quelle.
class FichierImportInvalide : public commun::Erreur {
public:
    using commun::Erreur::Erreur;
};

inline const QString METTRE_A_JOUR = QStringLiteral("mettre_a_jour");
inline const QString IGNORER = QStringLiteral("ignorer");

// nom, code_client, ville, commercial, telephone, adresse, notes,
// solde_initial, instance_initiale.
extern const QStringList COLONNES_IMPORTABLES;
extern const QStringList COLONNES_NUMERIQUES;

struct LigneImport {
    int ligne = 0;  // l'en-tête est la ligne 1
    QString nom, code_client, ville, commercial, telephone, adresse, notes;
    QString solde_initial, instance_initiale;  // espaces retirées, virgule -> point
    bool existe = false;
    std::optional<qint64> client_id;
    bool commercial_connu = true;
    std::optional<QString> erreur;
};

struct Resultat {
    int crees = 0;
    int mis_a_jour = 0;
    int ignores = 0;
    int erreurs = 0;
    QStringList commerciaux_ajoutes;
};

std::vector<LigneImport> analyser_import(const QString& chemin);
Resultat executer_import(const std::vector<LigneImport>& lignes_analysees,
                         const std::map<int, QString>& decisions = {});

}  // namespace app::import_clients
