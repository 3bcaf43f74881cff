// Pièces communes aux fenêtres d'import : aperçu en lecture seule, barre du
// bas et choix du fichier.
#pragma once

#include <QString>
#include <QStringList>

#include <map>

class QComboBox;
class QDialog;
class QHBoxLayout;
class QLabel;
class QLayout;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QWidget;

namespace app::ui::dialogue_import_cadre {

inline const QString FILTRE_TABLEURS =
    QStringLiteral("Tableurs (*.csv *.tsv *.txt *.xlsx *.xlsm *.xls *.ods);;Tous les fichiers (*)");

// Champ du chemin analysé : lecture seule, « Aucun fichier choisi » en attente.
QLineEdit *champ_chemin();

// Barre du haut : le chemin (toute la largeur libre), le bouton du modèle,
// `en_plus` s'il y en a un, puis « Choisir un fichier… » rendu dans `parcourir`.
QHBoxLayout *barre_du_haut(QWidget *parent, const QString &type_modele, QWidget *chemin, QPushButton *&parcourir,
                           QPushButton *en_plus = nullptr);

// Texte d'explication, coupé aux mots.
QLabel *introduction(const QString &texte);

// De haut en bas : barre du haut, explication, aperçu (toute la hauteur libre),
// résumé (créé ici, vide) et barre du bas.
QLabel *disposer(QDialog *dialogue, QLayout *haut, QLabel *intro, QTableWidget *tableau, QLayout *bas);

// Aperçu vide : rien d'éditable, lignes entières, sans numéros de ligne, la
// colonne `etiree` prend la largeur libre, les autres suivent leur contenu.
QTableWidget *creer_apercu(const QStringList &entetes, int etiree);

// Espace, « Importer » (désactivé, verrouillé pour un compte en lecture seule),
// puis « Fermer », qui accepte le dialogue.
QHBoxLayout *barre_du_bas(QDialog *dialogue, QPushButton *&importer, QPushButton *&fermer);

// Chemin choisi dans la boîte d'ouverture des tableurs ; vide si annulée.
QString choisir_tableur(QWidget *parent, const QString &titre);

// Cellule d'un texte, sans widget : celui d'un fichier précédent est retiré.
void ecrire_cellule(QTableWidget *tableau, int rang, int colonne, const QString &texte);

// La liste de décision devient le widget de la cellule, à la place de son texte.
void placer_choix(QTableWidget *tableau, int rang, int colonne, QComboBox *choix);

// Ligne -> donnée du choix courant de chaque liste.
std::map<int, QString> decisions(const std::map<int, QComboBox *> &listes);

}  // namespace app::ui::dialogue_import_cadre
