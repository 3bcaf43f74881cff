#pragma once

#include "app/config.h"
#include "commun/enregistrement.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// Le seul pont de l'application client vers la base de stock : le mouvement
// lié à chaque livraison ou avoir marchandise (référence « tavuclient: » + id
// de l'opération), le contrôle du stock d'un BL avant l'enregistrement et la
// remise en accord des deux bases. Tant que le fichier de la base de stock
// n'existe pas, rien n'est ouvert ni créé : le stock n'est pas utilisé.
namespace app::liaison_stock {

using commun::Enregistrement;
using commun::Valeur;

inline const QString PREFIXE_REF = QStringLiteral("tavuclient:");

// --- lien des opérations ---

// « tavuclient: » suivi de l'id de l'opération.
QString _ref(qint64 operation_id);

// Vrai quand le stock sert sur ce poste (son fichier existe) et que sa base
// est prête : préparée une fois par fichier et par ouverture de la connexion
// partagée, sous un verrou du processus. Les erreurs de préparation remontent.
bool _pret();

// Noms des dépôts actifs, puis des articles actifs du stock ; vides sans stock.
QStringList emplacements();
QStringList articles();
// Unité de l'article dans le stock ; rien sans stock, pour un nom blanc ou
// un article inconnu.
std::optional<QString> unite_article(const QString& article);
// « Métrage » pour un article au mètre, « Quantité » pour un article à la
// pièce, sinon `defaut`.
QString libelle_quantite(const QString& article, const QString& defaut);

// Article et dépôt du stock nommés par l'opération, cherchés par nom (casse,
// espaces et forme des accents ignorés) ; rien pour un nom blanc.
struct Cibles {
    std::optional<Enregistrement> article;
    std::optional<Enregistrement> depot;
};
Cibles _cibles(const QString& article, const QString& source);

// Met le mouvement lié à l'opération dans l'état voulu : sortie pour une
// livraison, entrée pour un avoir marchandise, retiré (et son effet défait)
// sans dépôt, sans quantité ou quand l'article ou le dépôt est inconnu.
// `nouveau` : l'opération vient d'être créée. Faux sans rien faire quand le
// stock n'est pas utilisé ; les échecs du côté stock remontent.
bool synchroniser_livraison(qint64 operation_id, const QString& article, const QString& source, double quantite,
                            const QString& date_iso = QString(), const QString& client_nom = QString(),
                            const QString& numero_bl = QString(), bool nouveau = false,
                            const QString& type_operation = config::TYPE_LIVRAISON);

// L'opération n'existe plus : son mouvement lié est retiré et le stock rendu.
// Faux sans rien faire quand le stock n'est pas utilisé ; les échecs remontent.
bool retirer_livraison(qint64 operation_id);

// Ce que le lien d'une opération demande, avant de chercher article et dépôt :
// seules une livraison ou un avoir marchandise qui nomment un dépôt et un
// article portent un dépôt et une quantité (|metrage|). Règle commune au lien
// immédiat et à la remise en accord.
struct LienVoulu {
    QString type_operation;  // « Livraison » quand il manque
    QString article;
    QString source;          // vide quand l'opération ne touche pas le stock
    Valeur metrage;
    // |metrage| lu avec virgule ou point (nul : 0), 0 sans dépôt ; un métrage
    // illisible est refusé (ErreurValeur).
    double quantite() const;
};
LienVoulu _lien_voulu(const Enregistrement& operation);

// Type du mouvement lié : « Entrée » pour un avoir marchandise, sinon « Sortie ».
QString _type_mouvement(const QString& type_operation);

// Remplaçant du lien posé par les tests (qui enregistre les appels ou lève) ;
// sans remplaçant, le vrai lien répond.
struct Remplacant {
    std::function<bool(qint64 operation_id, const QString& article, const QString& source, double quantite,
                       const QString& date_iso, const QString& client_nom, const QString& numero_bl, bool nouveau,
                       const QString& type_operation)>
        synchroniser;
    std::function<bool(qint64 operation_id)> retirer;
};
void _installer_remplacant(std::optional<Remplacant> remplacant);

// --- contrôle du stock d'une livraison ---

// Effet sur le stock d'une livraison (ou d'un avoir marchandise) avant son
// enregistrement, sans rien écrire. `statut` : « indisponible »,
// « article_inconnu », « emplacement_inconnu », « ok » ou « stock_insuffisant » ;
// les deux derniers avec disponible, unite, quantite, article et emplacement
// (noms du stock). `operation_id` : l'opération modifiée, dont le mouvement
// lié déjà appliqué compte comme disponible.
Enregistrement verifier_livraison(const QString& article, const QString& source, const Valeur& quantite,
                                  std::optional<qint64> operation_id = std::nullopt,
                                  const QString& type_operation = config::TYPE_LIVRAISON);

// Un résultat par ligne (article, source, quantite), chaque ligne comptée
// comme une sortie et cumulée avec les précédentes du même article au même
// dépôt. Statuts en plus : « vide » (sans article ou quantité nulle) et
// « sans_source ». « ok » et « stock_insuffisant » portent initial, avant,
// apres, necessaire, unite, article et emplacement. `ids_existants` : les
// opérations déjà enregistrées du BL modifié, dont les mouvements liés
// comptent comme rendus.
QList<Enregistrement> analyser_bon(const QList<Enregistrement>& lignes, const QList<qint64>& ids_existants = {});

// Un problème de stock d'un BL, pour une seule confirmation.
struct ProblemeStock {
    QString genre;                       // stock_insuffisant, article_inconnu, emplacement_inconnu
    QList<int> lignes;                   // numéros de ligne comptés depuis 1
    std::optional<QString> article;      // de la première ligne du problème
    std::optional<QString> emplacement;  // de la première ligne du problème
    std::optional<double> initial;       // de la première ligne (manque seulement)
    std::optional<QString> unite;        // de la première ligne (manque seulement)
    std::optional<double> necessaire;    // de la dernière ligne (manque seulement)
};
// Les problèmes d'une analyse sans doublon (noms comparés sans égard à la
// casse), dans l'ordre de leur première ligne.
QList<ProblemeStock> problemes_bon(const QList<Enregistrement>& analyse);

// --- remise en accord des deux bases ---

// Remet chaque mouvement « tavuclient: » dans l'état que demande son
// opération et retire ceux des opérations disparues ; rend le nombre de
// corrections (0 sans stock ou sans base client). Les erreurs remontent ;
// les corrections déjà faites restent.
int reconcilier();
// La même passe ; toute erreur donne 0, sans bruit.
int reconcilier_sans_erreur();

}  // namespace app::liaison_stock
