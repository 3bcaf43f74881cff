// Point d'entrée de l'exécutable TavuGestion : tout le démarrage est au lanceur.
#include "main.h"

int main(int argc, char** argv)
{
    lanceur::demarrer(argc, argv);
}
