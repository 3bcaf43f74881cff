#pragma once

#include <QString>

// Déblocage d'un compte administrateur par l'assistance du fabricant : le poste
// montre un code de demande, l'assistance rend sa signature Ed25519.
//
// Codes de demande et de déblocage (sans widget).

// Douze caractères tirés au hasard parmi les majuscules et les chiffres 2 à 9,
// sans I ni O, en trois groupes de quatre : « K7QX-M2ZD-9HTA ».
QString nouveau_code_demande();

// Vrai seulement quand `code_deblocage` (Base32, casse et signes ignorés) est
// la signature, par la clé publique de l'assistance, du préfixe suivi de
// `code_demande` tel quel. Ne lève jamais.
bool verifier_code_deblocage(const QString& code_demande, const QString& code_deblocage);

// Remplace la clé publique (32 octets en hexadécimal) et le préfixe de la
// construction ; des textes nuls remettent ceux-ci (tests).
void _definir_cle_deblocage(const QString& cle_publique_hex, const QString& prefixe);
