// Détails du scan ouverts aux tests.
#pragma once

#include "commun/enregistrement.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>

namespace app::scan {

// Forme protégée d'un secret gardé dans les réglages, et sa lecture ("" quand
// le secret ne peut pas être déchiffré sur ce poste).
QString _proteger(const QString& secret);
QString _deproteger(const QString& stocke);
// Fichier de la clé du poste qui protège les secrets.
QString _fichier_cle_poste();

// Délai d'un appel au relais, raccourci par les tests d'un relais muet.
void _definir_delai_de_test(std::optional<int> secondes);

// Vrai pour un nombre lu (entier ou réel), jamais un booléen ni un texte.
bool _est_nombre(const commun::Valeur& v);

// Ressemblance de Ratcliff et Obershelp (2·M/T) ; `rebut` écarte, quand le
// second texte a 200 caractères ou plus, ceux qui y sont trop fréquents.
double _ressemblance(const QString& a, const QString& b, bool rebut);

// Les `n` premiers points de code du texte.
QString _premiers_caracteres(const QString& texte, qsizetype n);

// Heure locale lue par le scan (images, coûts, mémoire) ; une horloge posée
// par un test la remplace, une fonction vide rend celle du système.
QDateTime _maintenant();
void _definir_horloge(std::function<QDateTime()> horloge);

// Base64 standard : caractères hors alphabet ignorés, complément « = » exigé ;
// rien quand il manque.
std::optional<QByteArray> _decoder_base64(const QString& texte);

}  // namespace app::scan
