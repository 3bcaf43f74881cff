#pragma once

#include "app/tableur.h"
#include "commun/erreurs.h"

#include <QString>

#include <optional>
#include <utility>
#include <vector>

// Import d'un stock initial depuis un tableur (Article, Dépôt, Quantité, et
// facultativement Prix de revient, Seuil, Unité) : analyse sans rien écrire,
// puis écriture de ce que l'analyse accepte et relecture des stocks écrits.
namespace tavustock::import_stock {

// Fichier refusé en entier ; le message est une phrase montrée telle quelle.
class FichierImportInvalide : public commun::Erreur {
public:
    using commun::Erreur::Erreur;
};

// En-têtes admis, sous leur forme _normaliser, et le champ qu'ils nourrissent
// (article, depot, quantite, seuil, unite, prix_revient).
extern const std::vector<std::pair<QString, QString>> ALIAS_ENTETES;

struct LigneAnalysee {
    int ligne = 0;  // rang parmi les lignes non vides, l'en-tête étant 1
    QString article;
    QString depot;
    std::optional<double> quantite;  // absente : cellule vide ou illisible
    std::optional<double> seuil;
    QString unite;
    std::optional<double> prix_revient;
    std::optional<QString> erreur;  // messages joints par « ; », absents : ligne importable
    QString note;
    std::optional<QString> feuille;  // feuille lue d'un classeur .xlsx/.xlsm
};

struct Resultat {
    int crees = 0;       // lignes écrites, sans quantité comprises
    int erreurs = 0;     // lignes refusées, puis couples relus différents
    int verifies = 0;    // couples relus conformes
    int inchangees = 0;  // lignes sans quantité
    std::vector<int> ecarts;  // dernière ligne de chaque couple relu différent
};

// Lignes du fichier, dans l'ordre ; rien n'est écrit. FichierImportInvalide
// pour un fichier refusé en entier ; une erreur d'un lecteur .xls/.xlsx
// remonte telle quelle.
std::vector<LigneAnalysee> analyser_import(const QString& chemin);

// Écrit chaque ligne importable (dépôt et article créés au besoin, article mis
// à jour, stock fixé par un ajustement d'inventaire), chaque étape validée
// aussitôt, puis relit les stocks écrits. Une erreur du dépôt de stock
// interrompt tout et remonte ; ce qui est écrit reste.
Resultat executer_import(const std::vector<LigneAnalysee>& lignes_analysees);

// Lignes lues et, pour un classeur .xlsx/.xlsm, le nom de la feuille choisie.
struct LignesLues {
    app::tableur::Lignes lignes;
    std::optional<QString> feuille;
};
LignesLues _lire_lignes(const QString& chemin);

// Forme comparée des en-têtes et des noms de feuille : NFKD, hors ASCII
// retiré, bouts nettoyés, casse repliée.
QString _normaliser(const QString& texte);

}  // namespace tavustock::import_stock
