#pragma once

#include "commun/erreurs.h"

#include <QString>

#include <map>
#include <optional>
#include <utility>
#include <vector>

// Import des chèques et effets en attente tenus dans un tableur : chaque ligne
// valable devient un paiement « En attente » d'un client existant. Analyse
// sans rien écrire, puis exécution selon les décisions de l'utilisateur.
namespace app::import_echeances {

// Fichier refusé en entier ; le message est une phrase montrée telle quelle.
class FichierImportInvalide : public commun::Erreur {
public:
    using commun::Erreur::Erreur;
};

inline const QString IGNORER = QStringLiteral("ignorer");
inline const QString IMPORTER_QUAND_MEME = QStringLiteral("importer_quand_meme");
inline const QString PREFIXE_NUMERO_PROVISOIRE = QStringLiteral("SN-");

// Mot du fichier (casse repliée) -> mode de paiement.
extern const std::vector<std::pair<QString, QString>> MODES_CONNUS;

struct LigneImport {
    int ligne = 0;  // l'en-tête est la ligne 1, les lignes vides ne comptent pas
    QString client_saisi;
    std::optional<qint64> client_id;
    QString client_nom;      // nom enregistré du client trouvé
    QString date_operation;  // AAAA-MM-JJ ou vide
    double montant = 0.0;
    QString mode;
    QString numero;          // numéro lu dans le fichier
    QString numero_genere;   // numéro que portera l'opération
    QString echeance;        // AAAA-MM-JJ ou vide
    QString payeur;
    bool deja_importee = false;
    std::optional<QString> erreur;
};

struct Resultat {
    int crees = 0;
    int ignores = 0;
    int erreurs = 0;
};

// Lève FichierImportInvalide ; lit la base (clients, doublons) sans y écrire.
std::vector<LigneImport> analyser_import(const QString& chemin);

// Une opération par ligne importée, chacune dans sa propre transaction ; la
// première erreur (PeriodeCloturee…) arrête tout, les lignes déjà créées restent.
Resultat executer_import(const std::vector<LigneImport>& lignes_analysees,
                         const std::map<int, QString>& decisions = {});

}  // namespace app::import_echeances
