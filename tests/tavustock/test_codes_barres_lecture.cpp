// Les tables des symbologies relues par un vrai décodeur : chaque suite de
// modules, peinte à 4 pixels par module, doit redonner son code.
#include "tavustock/codes_barres.h"

#include <QImage>

#include <gtest/gtest.h>

#ifdef TAVU_AVEC_ZXING
#include <ZXing/ReadBarcode.h>
#endif

namespace cb = tavustock::codes_barres;

namespace {

// Zones de silence de 10 modules de chaque côté, 80 pixels de haut.
QImage peindre(const QString &bits)
{
    constexpr int module = 4, silence = 10, hauteur = 80;
    QImage image((bits.size() + 2 * silence) * module, hauteur, QImage::Format_Grayscale8);
    image.fill(255);
    for (qsizetype i = 0; i < bits.size(); ++i)
        if (bits[i] == u'1')
            for (int y = 0; y < hauteur; ++y)
                for (int x = 0; x < module; ++x)
                    image.setPixel(int((silence + i) * module + x), y, qRgb(0, 0, 0));
    return image;
}

#ifdef TAVU_AVEC_ZXING
// (texte lu, format) ; texte vide quand rien n'est lu.
std::pair<QString, ZXing::BarcodeFormat> lire(const QString &bits)
{
    const QImage image = peindre(bits);
    const ZXing::ImageView vue(image.constBits(), image.width(), image.height(), ZXing::ImageFormat::Lum,
                               int(image.bytesPerLine()));
    const ZXing::Result r = ZXing::ReadBarcode(vue, ZXing::DecodeHints().setTryHarder(true));
    if (!r.isValid())
        return {QString(), ZXing::BarcodeFormat::None};
    return {QString::fromStdString(r.text()), r.format()};
}
#endif

TEST(LectureCodesBarres, EanEtCode128Relus)
{
#ifndef TAVU_AVEC_ZXING
    GTEST_SKIP() << "décodeur zxing-cpp absent";
#else
    // Un EAN-13 par premier chiffre : toute la table des parités.
    for (int premier = 0; premier <= 9; ++premier) {
        QString douze = QString::number(premier) + "12345678901";
        const QString code = douze + cb::_cle(douze);
        SCOPED_TRACE(code.toStdString());
        const auto [bits, genre] = cb::modules(code);
        ASSERT_EQ(genre, "ean13");
        const auto [texte, format] = lire(bits);
        // Un EAN-13 qui commence par 0 se lit comme l'UPC-A de ses 12 derniers chiffres.
        EXPECT_EQ(texte, premier == 0 ? code.mid(1) : code);
        EXPECT_EQ(format, premier == 0 ? ZXing::BarcodeFormat::UPCA : ZXing::BarcodeFormat::EAN13);
    }
    const auto [bits8, genre8] = cb::modules(QString("96385074"));
    ASSERT_EQ(genre8, "ean8");
    EXPECT_EQ(lire(bits8).first, "96385074");

    // Code 128 : tous les caractères de 32 à 126, en quelques textes.
    QString tous;
    for (int c = 32; c <= 126; ++c)
        tous += QChar(c);
    for (qsizetype debut = 0; debut < tous.size(); debut += 24) {
        // Un texte qui ne commence ni ne finit par une espace, pour qu'il se relise tel quel.
        const QString texte = "<" + tous.mid(debut, 24) + ">";
        SCOPED_TRACE(texte.toStdString());
        // modules retirerait l'espace : la table elle-même est relue.
        const auto [lu, format] = lire(cb::code128_modules(texte));
        EXPECT_EQ(lu, texte);
        EXPECT_EQ(format, ZXing::BarcodeFormat::Code128);
    }
#endif
}

}  // namespace
