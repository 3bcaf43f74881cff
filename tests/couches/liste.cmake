# Petit arbre pour éprouver la règle des couches (scripts/verifier_couches.cmake) :
# une logique propre, une fautive, un écran fautif et un écran propre.
set(RACINE "${CMAKE_CURRENT_LIST_DIR}/src")
set(LOGIQUE "${RACINE}/app/propre.h;${RACINE}/app/fautive.h")
set(ECRANS "${RACINE}/app/ui/ecran_fautif.h;${RACINE}/app/ui/ecran_propre.h")
