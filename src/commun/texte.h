#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

// Primitives de texte partagées par tous les modules : un seul jeu de blancs,
// un seul découpage en lignes, un seul repli de casse.
namespace commun::texte {

// Blanc au sens Unicode (propriété White_Space) plus U+001C à U+001F.
// QChar::isSpace en oublie une partie.
bool est_blanc(QChar c);

// Les mêmes blancs en classe d'expression régulière (à la place de \s, qui
// n'en couvre pas autant), pour QRegularExpression.
inline constexpr QStringView CLASSE_BLANCS =
    u"[\\x{0009}-\\x{000D}\\x{001C}-\\x{0020}\\x{0085}\\x{00A0}\\x{1680}\\x{2000}-\\x{200A}"
    u"\\x{2028}\\x{2029}\\x{202F}\\x{205F}\\x{3000}]";

// Retire les blancs aux deux bouts, au début seulement ou à la fin seulement.
QString nettoyer(QStringView texte);
QString nettoyer_debut(QStringView texte);
QString nettoyer_fin(QStringView texte);

// Les morceaux séparés par des suites de blancs, sans morceau vide.
QStringList mots(QStringView texte);

// Nom tel qu'il se range : forme NFC, espaces insécables et fines changées en
// espaces, suites de blancs réduites à une espace, bouts retirés.
QString normaliser_nom(QStringView texte);

// Les lignes, coupées à \n, \r, \r\n, \v, \f, U+001C à U+001E, U+0085,
// U+2028 et U+2029 ; la coupure finale ne donne pas de ligne vide de plus.
QStringList lignes(QStringView texte);

// Repli de casse Unicode complet (« Straße » donne « strasse »), pour comparer
// des textes sans égard à la casse.
QString replier_casse(QStringView texte);

// Ordre des points de code Unicode, sans collation : négatif, 0 ou positif.
// Diffère de l'ordre des unités UTF-16 au-delà de U+FFFF.
int comparer_points_de_code(QStringView a, QStringView b);

// Vrai quand chaque caractère est un chiffre hexadécimal (0-9, a-f, A-F) ;
// vrai pour le texte vide.
bool est_hexadecimal(QStringView texte);

// Texte sûr dans du HTML : & < > " ' deviennent &amp; &lt; &gt; &quot; &#x27;.
QString echapper_html(QStringView texte);

}  // namespace commun::texte
