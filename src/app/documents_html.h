#pragma once

#include "commun/enregistrement.h"

#include <QList>
#include <QString>
#include <QStringList>

// Morceaux du modèle A4 commun des documents commerciaux (bon de livraison,
// facture, devis, bon de commande, bon de retour), en HTML du moteur de texte
// enrichi de Qt : tableaux, largeurs en pour cent, couleurs de cellule.
// Ni réglage ni base : tout vient des arguments.
namespace app::documents_html {

inline const QString COULEUR = QStringLiteral("#0b5f78");
inline const QString COULEUR_CLAIRE = QStringLiteral("#e8f2f5");
inline const QString GRIS_LIGNE = QStringLiteral("#d5dfe2");
inline const QString ZEBRE = QStringLiteral("#f6f9fa");
inline const QString TEXTE_2 = QStringLiteral("#4a5e65");

// Détail du bandeau de titre ; une valeur nulle ou vide ne donne pas de ligne.
struct Info {
    QString libelle;
    commun::Valeur valeur;
};

// Colonne du tableau des articles : largeur en pour cent, « left », « right »
// ou « center ».
struct Colonne {
    QString titre;
    int largeur = 0;
    QString alignement;
};

// Ligne du cadre des totaux ; la valeur est déjà mise en forme.
struct LigneTotal {
    QString libelle;
    QString valeur;
    bool en_avant = false;
};

// Texte sûr dans le contenu d'un élément : & < > échappés, apostrophes et
// guillemets gardés ; "" pour une valeur nulle.
QString _e(const commun::Valeur& texte);
// Image du logo haute de 58 px, "" sans fichier lisible.
QString _logo(const QString& chemin);

// Logo et entreprise à gauche, bandeau coloré du titre et de ses détails à droite.
QString entete(const QString& titre, const QString& entreprise, const QList<Info>& infos,
               const QString& logo = QString());
// Cadre du client dans la moitié droite : libellé en capitales, nom, adresse,
// ville, téléphone puis les lignes supplémentaires.
QString cadre_client(const commun::Enregistrement& client, const QString& libelle = QStringLiteral("Client"),
                     const QStringList& lignes_supplementaires = {});
// Tableau des articles ; les cellules, déjà échappées, entrent telles quelles,
// suivies de `remplissage_mm` lignes vides.
QString tableau(const QList<Colonne>& colonnes, const QList<QStringList>& lignes, int remplissage_mm = 0);
// Lignes vides qui amènent le tableau à `minimum` lignes.
int remplissage(int nombre_lignes, int minimum = 8);
// Cadre des totaux aligné à droite, `largeur` pour cent de la page.
QString totaux(const QList<LigneTotal>& lignes, int largeur = 46);
QString en_lettres(const QString& phrase,
                   const QString& prefixe = QStringLiteral("Arrêté le présent document à la somme de"));
QString signatures(const QString& gauche = QStringLiteral("Signature et cachet de l'entreprise"),
                   const QString& droite = QStringLiteral("Signature du client"));
// Entreprise et texte du pied sous un filet ; "" quand les deux sont vides.
QString pied(const QString& entreprise, const QString& pied_page);
// Paragraphe des notes ; "" pour une note nulle ou faite de blancs.
QString note(const QString& texte);
// La page complète autour de `contenu`.
QString page(const QString& contenu);

}  // namespace app::documents_html
