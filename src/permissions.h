#pragma once

// Droits du compte connecté, lus dans la session courante.
// Provisoire : seule la fonction dont les écrans de stock ont besoin, en
// attendant le module complet des comptes et des droits.
namespace permissions {

// Faux seulement pour un compte « lecture_seule » ; vrai sans session.
bool peut_modifier();

}  // namespace permissions
