#pragma once

#include <QString>

#include <typeinfo>
#include <vector>

// Pile d'appels du fil courant, pour les rapports d'erreur.
namespace commun::pile {

// Adresses de retour du fil courant, sans les `sauter` cadres les plus récents
// (celui de cette fonction est toujours omis).
std::vector<void*> capturer(int sauter = 0);

// Une ligne par cadre, « #n fonction (module) », noms C++ démêlés.
QString decrire(const std::vector<void*>& adresses);

// Nom lisible d'un type C++ (« commun::ErreurFichier »).
QString nom_de_type(const std::type_info& type);

}  // namespace commun::pile
