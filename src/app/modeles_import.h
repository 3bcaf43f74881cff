#pragma once

#include <QString>
#include <QStringList>

#include <map>
#include <variant>
#include <vector>

// Modèles .xlsx pré-remplis des imports : les bonnes colonnes et quelques
// lignes d'exemple à remplacer par les données de l'utilisateur.
namespace app::modeles_import {

// Valeur d'exemple : un texte (vide : case laissée vide) ou un entier.
using ValeurExemple = std::variant<QString, qint64>;

struct Modele {
    QString nom_fichier;
    QString titre_feuille;
    QStringList entetes;
    std::vector<std::vector<ValeurExemple>> exemples;
};

// Les modèles par type, et les lignes d'aide de leur feuille « Mode d'emploi ».
extern const std::map<QString, Modele> MODELES;
extern const std::map<QString, QStringList> AIDES;

// clients, echeances, articles, tarifs, stock.
QStringList types_disponibles();

// Nom de fichier proposé ; std::out_of_range pour un type inconnu.
QString nom_fichier(const QString& type_modele);

// Écrit le modèle en .xlsx à `chemin` (un fichier déjà là est remplacé) et rend
// le chemin. ErreurValeur « Modèle inconnu : x » avant toute écriture ;
// commun::Erreur portant le texte de l'écrivain quand l'enregistrement échoue.
QString ecrire(const QString& type_modele, const QString& chemin);

}  // namespace app::modeles_import
