#pragma once

#include <QString>

#include <stdexcept>
#include <vector>

namespace commun {

// Erreur générale du programme : son texte est le message français montré
// tel quel à l'utilisateur.
class Erreur : public std::runtime_error {
public:
    explicit Erreur(const QString& message);
    // `detail` : le texte technique (celui de SQLite...), pour la trace seulement.
    Erreur(const QString& message, const QString& detail);
    QString message() const;
    const QString& detail() const { return detail_; }
    // Pile d'appels au moment de la construction, pour le rapport d'erreur.
    const std::vector<void*>& pile() const { return pile_; }

private:
    std::vector<void*> pile_;
    QString detail_;
};

// Valeur refusée par une fonction (rôle inconnu, nom vide...) : rien n'est écrit.
class ErreurValeur : public Erreur {
public:
    using Erreur::Erreur;
};

// Échec du système de fichiers (dossier impossible à créer, fichier illisible...).
class ErreurFichier : public Erreur {
public:
    ErreurFichier(const QString& message, const QString& chemin);
    const QString& chemin() const { return chemin_; }

private:
    QString chemin_;
};

}  // namespace commun
