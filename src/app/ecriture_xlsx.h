#pragma once

#include <QDateTime>
#include <QString>

#include <map>
#include <variant>
#include <vector>

// Écriture de classeurs .xlsx simples (textes, nombres, booléens, dates, formules, styles
// de police et de fond, largeurs de colonnes, volets figés, filtres), zippés par QuaZip.
namespace app::ecriture_xlsx {

struct Style {
    bool gras = false;
    bool italique = false;
    double taille = 0;       // 0 : taille par défaut
    QString couleur;         // police, « RRGGBB » ; vide : par défaut
    QString fond;            // remplissage plein, « RRGGBB » ; vide : aucun
    bool centre = false;     // centré dans les deux sens
    QString format_nombre;   // vide : général
    QString police;          // nom de la police ; vide : Calibri
    bool centre_horizontal = false;  // centré dans la largeur seulement
    bool centre_vertical = false;    // centré en hauteur seulement
    bool retour_ligne = false;       // texte renvoyé à la ligne dans la case
};

// Formule en syntaxe anglaise (« =SUM(I5:I9) », le « = » est facultatif), gardée sans
// résultat : le tableur la calcule à l'ouverture.
struct Formule {
    QString texte;
};

// Une date s'écrit en numéro de jour (calendrier 1900) : lui donner un format de date.
using Valeur = std::variant<std::monostate, QString, double, bool, QDate, Formule>;

// « A » pour 0, « AA » pour 26.
QString lettre_colonne(int colonne);

// Numéro de série d'une date (et de son heure) tel que le rangent les
// tableurs : jours depuis le 30/12/1899 ; à écrire avec un format de date.
double numero_date(const QDateTime& moment);

class Classeur {
public:
    // Index du style à donner aux cases ; 0 est le style par défaut.
    int ajouter_style(const Style& style);
    // Index de la feuille ajoutée à la fin ; la première est la feuille active.
    int ajouter_feuille(const QString& nom);
    // Ligne et colonne à partir de 0 ; un texte vide laisse la case vide.
    void ecrire(int feuille, int ligne, int colonne, const Valeur& valeur, int style = 0);
    void largeur_colonne(int feuille, int colonne, double largeur);
    // Fige les `lignes` premières lignes et les `colonnes` premières colonnes.
    void figer(int feuille, int lignes, int colonnes);
    // Filtre automatique sur la plage donnée (lignes et colonnes à partir de 0, incluses).
    void filtrer(int feuille, int premiere_ligne, int premiere_colonne, int derniere_ligne, int derniere_colonne);
    // Filtre automatique sur la plage « A4:C14 » ; une plage vide l'ôte.
    void filtrer(int feuille, const QString& plage);
    // Demande au tableur de tout recalculer à l'ouverture (« fullCalcOnLoad »).
    void calculer_a_l_ouverture(bool oui = true);
    void activer(int feuille);
    void cacher(int feuille);
    // Écrit le classeur, remplaçant un fichier existant seulement en cas de
    // réussite ; commun::ErreurFichier avec le texte du système sinon.
    void enregistrer(const QString& chemin) const;

private:
    struct Case {
        Valeur valeur;
        int style = 0;
    };
    struct Feuille {
        QString nom;
        std::map<int, std::map<int, Case>> lignes;
        std::map<int, double> largeurs;
        int figees_lignes = 0;
        int figees_colonnes = 0;
        bool cachee = false;
        QString filtre;  // « A4:J16 » ; vide : aucun
    };
    std::vector<Style> styles_{Style{}};
    std::vector<Feuille> feuilles_;
    int active_ = 0;
    bool calcul_complet_ = false;
};

}  // namespace app::ecriture_xlsx
