#pragma once

#include <QString>

#include <filesystem>

// Dossiers du programme, communs aux deux applications.
namespace commun::dossiers {

// Le chemin Qt dans l'encodage des noms de fichiers, pour std::filesystem.
std::filesystem::path en_chemin(const QString& chemin);

// `dossier` suivi de `nom` ; un dossier vide donne `nom` tel quel.
QString joindre(const QString& dossier, const QString& nom);

// Dossier de données partagé par tous les comptes de la machine : la variable
// PROGRAMDATA quand elle est posée, sinon $XDG_DATA_HOME (ou ~/.local/share),
// suivi de « Tavu ».
QString dossier_commun_tavu();

// Dossier de l'exécutable lancé (le fichier $APPIMAGE pour une AppImage),
// chemin absolu, liens résolus.
QString dossier_de_l_exe();

// Vrai quand un fichier peut être écrit puis effacé dans `dossier`
// (sonde « .tavu_essai_ecriture »).
bool inscriptible(const QString& dossier);

// Racine des données pour un exécutable rangé dans `dossier_exe` : lui-même
// s'il porte déjà « donnees » ou « donnees_tavustock », ou s'il est
// inscriptible ; sinon le dossier commun « Tavu ».
QString racine_des_donnees(const QString& dossier_exe);

// Premier chemin libre de `dossier` : `debut` + `extension`, sinon `debut` +
// "_2" + `extension`, puis "_3"...
QString premier_nom_libre(const QString& dossier, const QString& debut, const QString& extension);

// Crée le dossier et ses parents manquants ; un dossier existant n'est pas une
// erreur. Lève commun::ErreurFichier.
void creer_dossier(const QString& chemin);

}  // namespace commun::dossiers
