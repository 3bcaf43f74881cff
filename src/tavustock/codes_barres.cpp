/*
 * Turns article codes into barcodes and prints them as sheets of labels in a PDF. Control goes
 * down from planche_pdf, which asks _place for the boxes of each label and hands the code to
 * dessiner; dessiner gets a string of 1 and 0 modules from modules and paints each run of 1s as
 * one rectangle. modules tests the code before choosing EAN-13, EAN-8 or Code 128, and the two EAN
 * encoders depend on that test, since they index their tables without checking the digits.
 */
#include "tavustock/codes_barres.h"

#include "commun/enregistrement.h"
#include "commun/texte.h"

#include "commun/erreurs.h"

#include <QFont>
#include <QFontMetrics>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <array>
#include <cmath>

namespace tavustock::codes_barres {

namespace {

// Jeux A, B et C des chiffres EAN/UPC, et parité de la moitié gauche selon le
// premier chiffre d'un EAN-13 (ISO/IEC 15420).
const std::array<const char *, 10> _L = {"0001101", "0011001", "0010011", "0111101", "0100011",
                                         "0110001", "0101111", "0111011", "0110111", "0001011"};
// The three tables are tied together: each _R entry is the matching _L entry with 0 and 1 swapped,
// and each _G entry is the _R entry read backwards. For digit 0: 0001101, 1110010, 0100111.
const std::array<const char *, 10> _G = {"0100111", "0110011", "0011011", "0100001", "0011101",
                                         "0111001", "0000101", "0010001", "0001001", "0010111"};
const std::array<const char *, 10> _R = {"1110010", "1100110", "1101100", "1000010", "1011100",
                                         "1001110", "1010000", "1000100", "1001000", "1110100"};
const std::array<const char *, 10> _PARITE = {"LLLLLL", "LLGLGG", "LLGGLG", "LLGGGL", "LGLLGG",
                                              "LGGLLG", "LGGGLL", "LGLGLG", "LGLGGL", "LGGLGL"};

// Largeurs des éléments de chaque symbole Code 128, barre d'abord (ISO/IEC 15417) ;
// 106 est l'arrêt avec sa barre finale.
const std::array<const char *, 107> _C128 = {
    "212222", "222122", "222221", "121223", "121322", "131222", "122213", "122312", "132212", "221213",
    "221312", "231212", "112232", "122132", "122231", "113222", "123122", "123221", "223211", "221132",
    "221231", "213212", "223112", "312131", "311222", "321122", "321221", "312212", "322112", "322211",
    "212123", "212321", "232121", "111323", "131123", "131321", "112313", "132113", "132311", "211313",
    "231113", "231311", "112133", "112331", "132131", "113123", "113321", "133121", "313121", "211331",
    "231131", "213113", "213311", "213131", "311123", "311321", "331121", "312113", "312311", "332111",
    "314111", "221411", "431111", "111224", "111422", "121124", "121421", "141122", "141221", "112214",
    "112412", "122114", "122411", "142112", "142211", "241211", "221114", "413111", "241112", "134111",
    "111242", "121142", "121241", "114212", "124112", "124211", "411212", "421112", "421211", "212141",
    "214121", "412121", "111143", "111341", "131141", "114113", "114311", "411113", "411311", "113141",
    "114131", "311141", "411131", "211412", "211214", "211232", "2331112"};

constexpr int START_B = 104;
constexpr int STOP = 106;

bool que_des_chiffres(const QString &texte)
{
    // Compares with ASCII 0 to 9 because chiffre subtracts '0' to index tables, and other Unicode
    // digits would fall outside them. Empty text passes, so both callers test the length as well.
    for (QChar c : texte)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

bool valide(const QString &code, int longueur)
{
    return code.size() == longueur && que_des_chiffres(code) && _cle(code.left(longueur - 1)) == code.right(1);
}

int chiffre(QChar c) { return c.unicode() - u'0'; }

QString sans_blancs(const QString &texte)
{
    QString propre;
    propre.reserve(texte.size());
    for (QChar c : texte)
        if (!commun::texte::est_blanc(c))
            propre += c;
    return propre;
}

} // namespace

QString _cle(const QString &chiffres)
{
    int somme = 0;
    int poids = 3;
    // Starting from the right keeps weight 3 on the digit next to the key whatever the length, so
    // the same loop serves 12 and 7 digits. For 123: 3 × 3 + 2 × 1 + 1 × 3 = 14, key 6.
    for (qsizetype i = chiffres.size() - 1; i >= 0; --i) {
        somme += chiffre(chiffres[i]) * poids;
        poids = poids == 3 ? 1 : 3;
    }
    return QString::number((10 - somme % 10) % 10);
}

bool est_ean13(const QString &code) { return valide(code, 13); }

bool est_ean8(const QString &code) { return valide(code, 8); }

QString ean13_modules(const QString &code)
{
    QString bits = QStringLiteral("101");
    const char *parite = _PARITE[chiffre(code[0])];
    for (int i = 1; i <= 6; ++i)
        bits += QLatin1String(parite[i - 1] == 'L' ? _L[chiffre(code[i])] : _G[chiffre(code[i])]);
    bits += QStringLiteral("01010");
    for (int i = 7; i <= 12; ++i)
        bits += QLatin1String(_R[chiffre(code[i])]);
    return bits + QStringLiteral("101");
}

QString ean8_modules(const QString &code)
{
    QString bits = QStringLiteral("101");
    for (int i = 0; i < 4; ++i)
        bits += QLatin1String(_L[chiffre(code[i])]);
    bits += QStringLiteral("01010");
    for (int i = 4; i < 8; ++i)
        bits += QLatin1String(_R[chiffre(code[i])]);
    return bits + QStringLiteral("101");
}

QString code128_modules(const QString &texte)
{
    QList<int> valeurs{START_B};
    int somme = START_B;
    int position = 1;
    for (QChar c : texte) {
        const int point = c.unicode();
        // Each UTF-16 unit outside 32 to 126 becomes value 0, the space, so é is scanned back as a
        // space.
        const int valeur = point >= 32 && point <= 126 ? point - 32 : 0;
        valeurs << valeur;
        somme += position++ * valeur;
    }
    // Check value, then stop. For A: value 65 - 32 = 33, sum 104 + 1 × 33 = 137, 137 % 103 = 34,
    // so the symbols are 104, 33, 34, 106 and take 3 × 11 + 13 = 46 modules.
    valeurs << somme % 103 << STOP;
    QString bits;
    for (int v : valeurs) {
        // Each symbol starts again with a bar: 212222 gives 11011001100.
        bool barre = true;
        for (const char *l = _C128[v]; *l; ++l, barre = !barre)
            bits += QString(*l - '0', barre ? u'1' : u'0');
    }
    return bits;
}

std::pair<QString, QString> modules(const QVariant &code)
{
    QString propre = sans_blancs(commun::texte_valeur(code));
    // Twelve digits are read as UPC-A when their key holds. The added 0 does not alter the key,
    // since weights count from the right; with a wrong key the twelve digits go to Code 128 as
    // they are.
    if (propre.size() == 12 && que_des_chiffres(propre) && est_ean13(u'0' + propre))
        propre.prepend(u'0');
    if (est_ean13(propre))
        return {ean13_modules(propre), QStringLiteral("ean13")};
    if (est_ean8(propre))
        return {ean8_modules(propre), QStringLiteral("ean8")};
    return {code128_modules(propre), QStringLiteral("code128")};
}

void dessiner(QPainter &peintre, const QRectF &rect, const QString &code, double hauteur_texte)
{
    const QString bits = modules(code).first;
    constexpr int marge = 10;
    // Counts the quiet zones too: an EAN-13 takes 95 + 20 = 115 modules, so a width of 1150 gives
    // 10 per module and the bars start 100 from the left. Even an empty code gives 35 modules.
    const double largeur_module = rect.width() / double(bits.size() + 2 * marge);
    const double hauteur = rect.height() - hauteur_texte;
    peintre.save();
    peintre.setPen(QColor(0, 0, 0, 0));
    peintre.setBrush(QColor(QStringLiteral("#000000")));
    const double x0 = rect.left() + marge * largeur_module;
    // Une barre, quelle que soit sa largeur, est un seul rectangle.
    int debut = -1;
    // A bar is painted when a 0 follows it, and every symbology here ends on a bar, so without
    // this extra 0 the last one would be lost. 1101 gives a rectangle 2 wide at 0 and one 1 wide
    // at 3.
    const QString suite = bits + u'0';
    for (int i = 0; i < suite.size(); ++i) {
        if (suite[i] == u'1' && debut < 0) {
            debut = i;
        } else if (suite[i] == u'0' && debut >= 0) {
            peintre.fillRect(QRectF(x0 + debut * largeur_module, rect.top(), (i - debut) * largeur_module, hauteur),
                             QColor(QStringLiteral("#000000")));
            debut = -1;
        }
    }
    peintre.restore();
}

namespace {

// Must agree with setResolution(300) in planche_pdf, or the boxes of _place would no longer match
// millimetres on paper.
constexpr double UNITES_PAR_MM = 300.0 / 25.4;

double mm(double valeur) { return valeur * UNITES_PAR_MM; }

// Le peintre est fermé à toute sortie, le PDF avec lui.
struct FinPeintre {
    QPainter &peintre;
    ~FinPeintre()
    {
        if (peintre.isActive())
            peintre.end();
    }
};

} // namespace

PlaceEtiquette _place(int numero, int colonnes, int lignes)
{
    const QSizeF page = QPageSize(QPageSize::A4).size(QPageSize::Millimeter);
    const double cellule_l = mm(page.width()) / colonnes;
    const double cellule_h = mm(page.height()) / lignes;
    // Position within the page: with 3 × 8 cells, label 25 gives 1, the second cell of the first
    // row. Neither count may be zero.
    const int place = numero % (colonnes * lignes);
    PlaceEtiquette p;
    p.cellule = QRectF((place % colonnes) * cellule_l, (place / colonnes) * cellule_h, cellule_l, cellule_h);
    p.interieur = QRectF(p.cellule.left() + mm(4), p.cellule.top() + mm(3), cellule_l - mm(8), cellule_h - mm(6));
    p.haut = QRectF(p.interieur.left(), p.interieur.top(), p.interieur.width(), mm(5));
    // With the default grid the interior is 62 × 31.125 mm. This box runs from 6 to 25.625 mm
    // below its top and the bottom text starts at 26.125, leaving half a millimetre between them.
    p.zone_code = QRectF(p.interieur.left(), p.interieur.top() + mm(6), p.interieur.width(),
                         p.interieur.height() - mm(11.5));
    p.bas = QRectF(p.interieur.left(), p.interieur.bottom() - mm(5), p.interieur.width(), mm(5));
    return p;
}

int planche_pdf(const QString &chemin, const QList<commun::Enregistrement> &etiquettes, int colonnes, int lignes,
                bool avec_prix)
{
    QPdfWriter ecrivain(chemin);
    ecrivain.setResolution(300);
    ecrivain.setPageSize(QPageSize(QPageSize::A4));
    ecrivain.setPageOrientation(QPageLayout::Portrait);
    ecrivain.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    const int par_page = colonnes * lignes;
    QPainter peintre;
    // Sans ce contrôle, un fichier impossible à écrire passerait pour une planche faite.
    if (!peintre.begin(&ecrivain))
        throw commun::ErreurValeur(QStringLiteral("Impossible d'écrire le fichier « ") + chemin + QStringLiteral(" »."));
    // Declared after ecrivain and peintre, so destroyed first: the painter ends while both still
    // exist, on return as on an exception.
    FinPeintre fin{peintre};
    QFont gras(QStringLiteral("Arial"));
    gras.setPixelSize(38);
    gras.setBold(true);
    QFont normale(QStringLiteral("Arial"));
    normale.setPixelSize(35);
    int pages = 0;
    for (int numero = 0; numero < etiquettes.size(); ++numero) {
        // begin already opens the first page, so newPage is called only from the second on: 25
        // labels on 24 cells return 2. An empty list returns 0.
        if (numero % par_page == 0) {
            if (numero > 0)
                ecrivain.newPage();
            ++pages;
        }
        const commun::Enregistrement &e = etiquettes[numero];
        const PlaceEtiquette p = _place(numero, colonnes, lignes);
        QPen guide(QColor(QStringLiteral("#d0d0d0")));
        guide.setWidthF(0.6);
        peintre.setPen(guide);
        peintre.setBrush(Qt::NoBrush);
        peintre.drawRect(p.cellule);

        peintre.setFont(gras);
        peintre.setPen(QColor(QStringLiteral("#000000")));
        const QString nom = commun::texte_valeur(e.valeur(QStringLiteral("nom")));
        const QString nom_court = peintre.fontMetrics().elidedText(nom, Qt::ElideRight, int(p.haut.width()));
        peintre.drawText(p.haut, Qt::AlignLeft | Qt::AlignVCenter, nom_court);
        const QVariant prix = e.valeur(QStringLiteral("prix"));
        const QString texte_prix = commun::texte_valeur(prix);
        bool lu = false;
        const double valeur_prix = texte_prix.toDouble(&lu);
        const bool zero = lu && valeur_prix == 0;
        if (avec_prix && !texte_prix.isEmpty() && !zero)
            peintre.drawText(p.haut, Qt::AlignRight | Qt::AlignVCenter, texte_prix);

        const QString code = commun::texte_valeur(e.valeur(QStringLiteral("code")));
        dessiner(peintre, p.zone_code, code);
        peintre.setFont(normale);
        peintre.setPen(QColor(QStringLiteral("#000000")));
        peintre.drawText(p.bas, Qt::AlignHCenter | Qt::AlignVCenter, code);
    }
    return pages;
}

} // namespace tavustock::codes_barres
