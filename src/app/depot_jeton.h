// Jeton des données de la base client : dit aux pages si quelque chose a été
// écrit depuis leur dernière lecture.
#pragma once

#include <QtGlobal>

#include <optional>

namespace app::depot {

// Ouverture de la connexion partagée, lignes changées par elle et version des
// données vue par elle (qui bouge quand une autre connexion valide). Deux jetons
// égaux : rien n'a été écrit entre-temps.
struct JetonDonnees {
    quint64 ouverture = 0;
    qint64 changements = 0;
    qint64 version = 0;
    friend bool operator==(const JetonDonnees&, const JetonDonnees&) = default;
};

// Jeton de la base client vu du fil principal ; rien quand sa connexion est
// fermée ou ne se lit pas (rien ne doit alors être gardé). N'ouvre aucune connexion.
std::optional<JetonDonnees> jeton_donnees();

}  // namespace app::depot
