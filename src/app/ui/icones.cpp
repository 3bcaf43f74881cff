/*
 * Draws the interface icons and the logo in memory, without image files. An icon name is looked up
 * in TRACES, its paths are wrapped by _svg in a root element carrying colour and thickness, and
 * pixmap renders that document at double size. icone then assembles one or two such images into a
 * QIcon. The logo follows a separate path, painted directly with QPainter and redrawn for each
 * size of the window icon.
 */
#include "app/ui/icones.h"
#include "app/ui/icones_interne.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QSvgRenderer>
#include <algorithm>
#include <array>
#include <utility>

namespace app::ui::icones {

namespace {

// Tracés sur une grille 24 × 24 ; traits, couleur et épaisseur viennent de l'élément racine
const std::array<std::pair<const char *, const char *>, 28> TRACES{{
    {"accueil", R"(<path d="M3 11l9-7 9 7"/><path d="M5 10v10h5v-6h4v6h5V10"/>)"},
    {"clients",
     R"(<circle cx="9" cy="8" r="3.5"/><path d="M2.5 20c.8-3.6 3.4-5.5 6.5-5.5s5.7 1.9 6.5 5.5"/>)"
     R"(<circle cx="17" cy="9" r="2.6"/><path d="M16.5 14.6c2.4.2 4.2 1.8 5 4.6"/>)"},
    {"fiche",
     R"(<rect x="4" y="3" width="16" height="18" rx="2"/><circle cx="12" cy="9.5" r="2.6"/>)"
     R"(<path d="M7.5 17c.8-2.2 2.5-3.3 4.5-3.3s3.7 1.1 4.5 3.3"/>)"},
    {"operations", R"(<path d="M4 6h16M4 12h16M4 18h10"/>)"},
    {"echeancier",
     R"(<rect x="3.5" y="5" width="17" height="15.5" rx="2"/><path d="M3.5 10h17M8 3v4M16 3v4"/>)"
     R"(<path d="M8 14h2M12 14h2M8 17h2"/>)"},
    {"ca", R"(<path d="M4 20V10M10 20V4M16 20v-7M21 20H3"/>)"},
    {"statistiques", R"(<path d="M12 3a9 9 0 1 0 9 9h-9z"/><path d="M15 3.5A9 9 0 0 1 20.5 9H15z"/>)"},
    {"informations",
     R"(<path d="M9 18h6M10 21h4"/>)"
     R"(<path d="M12 3a6 6 0 0 0-3.5 10.9c.6.5 1 1.2 1 2V16h5v-.1c0-.8.4-1.5 1-2A6 6 0 0 0 12 3z"/>)"},
    {"articles", R"(<path d="M12 3l8 4.5v9L12 21l-8-4.5v-9z"/><path d="M4 7.5l8 4.5 8-4.5M12 12v9"/>)"},
    {"tarifs", R"(<path d="M3.5 12.5l8-8H20v8.5l-8 8z"/><circle cx="15.5" cy="8.5" r="1.5"/>)"},
    {"documents", R"(<path d="M6 3h8l4 4v14H6z"/><path d="M14 3v4h4M9 12h6M9 16h6"/>)"},
    {"stock",
     R"(<path d="M3.5 7.5L12 3l8.5 4.5v9L12 21l-8.5-4.5z"/><path d="M3.5 7.5L12 12l8.5-4.5M12 12v9"/>)"},
    {"mouvements", R"(<path d="M4 8h14l-3.5-3.5M20 16H6l3.5 3.5"/>)"},
    {"reappro", R"(<path d="M20 12a8 8 0 1 1-2.3-5.7"/><path d="M20 4v4.5h-4.5"/>)"},
    {"inventaire",
     R"(<rect x="5" y="4" width="14" height="17" rx="2"/><path d="M9 4V3h6v1M9 10l1.5 1.5L13 9M9 16h6"/>)"},
    {"comptage",
     R"(<path d="M4 7V4h3M17 4h3v3M20 17v3h-3M7 20H4v-3"/><path d="M8 8v8M11 8v8M14 8v8M17 8v8"/>)"},
    {"fournisseurs",
     R"(<path d="M2.5 6h11v10h-11zM13.5 9.5h4l3 3.5v3h-7"/><circle cx="6.5" cy="17.5" r="1.8"/>)"
     R"(<circle cx="17" cy="17.5" r="1.8"/>)"},
    {"transfert", R"(<path d="M3 7h13M12 3l4 4-4 4M21 17H8M12 13l-4 4 4 4"/>)"},
    {"historique", R"(<path d="M3.5 12a8.5 8.5 0 1 0 2.5-6"/><path d="M3 3.5V8h4.5M12 7.5V12l3 2"/>)"},
    {"code_barres", R"(<path d="M4 5v14M7 5v14M10 5v14M14 5v14M16 5v14M20 5v14"/>)"},
    {"parametres",
     R"(<circle cx="12" cy="12" r="3"/>)"
     R"(<path d="M12 2.5v3M12 18.5v3M21.5 12h-3M5.5 12h-3M18.7 5.3l-2.1 2.1M7.4 16.6l-2.1 2.1M18.7 18.7l-2.1-2.1M7.4 7.4L5.3 5.3"/>)"},
    {"retour", R"(<path d="M10 6l-6 6 6 6M4 12h16"/>)"},
    {"aide",
     R"(<circle cx="12" cy="12" r="9"/><path d="M9.6 9.3a2.5 2.5 0 1 1 3.4 2.4c-.7.3-1 .8-1 1.5v.6M12 16.8v.2"/>)"},
    {"plus", R"(<path d="M12 5v14M5 12h14"/>)"},
    {"calendrier",
     R"(<rect x="3.5" y="5" width="17" height="15.5" rx="2"/><path d="M3.5 10h17M8 3v4M16 3v4"/>)"},
    {"devis", R"(<path d="M6 3h8l4 4v14H6z"/><path d="M14 3v4h4M9 13h6M9 17h3"/>)"},
    {"commande",
     R"(<path d="M3 4h2.5l2.2 11h10.6L20.5 7H7"/><circle cx="9" cy="19" r="1.5"/><circle cx="17" cy="19" r="1.5"/>)"},
    {"bon_retour", R"(<path d="M9 14L4 9l5-5"/><path d="M4 9h10.5a5.5 5.5 0 0 1 0 11H11"/>)"},
}};

// Finds the paths of an icon by exact, case-sensitive name. The result points to a string literal,
// so it stays valid for the whole program and nobody frees it.
const char *trace(const QString &nom)
{
    // Remembered during the same pass, so an unknown name falls back on it without a second
    // search. The "documents" entry must stay in the table, otherwise unknown names would give an
    // empty drawing.
    const char *documents = nullptr;
    for (const auto &[cle, corps] : TRACES) {
        if (nom == QLatin1String(cle))
            return corps;
        if (qstrcmp(cle, "documents") == 0)
            documents = corps;
    }
    return documents;
}

} // namespace

QByteArray _svg(const QString &nom, const QString &couleur, double epaisseur)
{
    // The colour goes into the stroke attribute as received, so it must be a value SVG
    // understands, such as #0b2730. The shortest number format writes 1.8 as "1.8", with a point
    // whatever the system language.
    const QString texte =
        QStringLiteral(R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24" fill="none" stroke=")") +
        couleur + QStringLiteral(R"(" stroke-width=")") +
        QString::number(epaisseur, 'g', QLocale::FloatingPointShortest) +
        QStringLiteral(R"(" stroke-linecap="round" stroke-linejoin="round">)") +
        QString::fromUtf8(trace(nom)) + QStringLiteral("</svg>");
    return texte.toUtf8();
}

QPixmap pixmap(const QString &nom, const QString &couleur, int taille)
{
    QSvgRenderer rendu(_svg(nom, couleur));
    // For a size of 20, the image holds 40 × 40 real pixels; with the ratio of 2.0 set at the end
    // it takes up 20 × 20 logical points.
    QPixmap image(2 * taille, 2 * taille);
    // A new pixmap has undefined content, so it is cleared before the strokes are drawn over it.
    image.fill(Qt::transparent);
    {
        // The inner block ends the painter before the image is changed again and returned.
        QPainter peintre(&image);
        // The target is given in real pixels because the pixel ratio is still 1 here. Setting the
        // ratio earlier would scale these coordinates and push part of the drawing out of the
        // image.
        rendu.render(&peintre, QRectF(0, 0, 2 * taille, 2 * taille));
    }
    // Toujours au double : net sur tous les écrans
    image.setDevicePixelRatio(2.0);
    return image;
}

QIcon icone(const QString &nom, const QString &couleur, const std::optional<QString> &couleur_active,
            int taille)
{
    QIcon resultat;
    resultat.addPixmap(pixmap(nom, couleur, taille), QIcon::Normal, QIcon::Off);
    // Without an active colour, or with an empty one, no image is added for the checked state and
    // Qt reuses the normal one.
    if (couleur_active && !couleur_active->isEmpty())
        resultat.addPixmap(pixmap(nom, *couleur_active, taille), QIcon::Normal, QIcon::On);
    return resultat;
}

QStringList noms()
{
    QStringList liste;
    for (const auto &entree : TRACES)
        liste << QString::fromLatin1(entree.first);
    // The table is not in alphabetical order, so the names are sorted after being collected.
    std::sort(liste.begin(), liste.end());
    return liste;
}

QPixmap logo_tavu(int taille)
{
    QPixmap image(taille, taille);
    // The corners outside the rounded square stay transparent.
    image.fill(Qt::transparent);
    QPainter peintre(&image);
    peintre.setRenderHint(QPainter::Antialiasing);
    peintre.setRenderHint(QPainter::TextAntialiasing);
    // The gradient runs from the top left corner to the bottom right one, whatever the size.
    QLinearGradient degrade(0, 0, taille, taille);
    degrade.setColorAt(0, QColor(QStringLiteral("#4fd2d4")));
    degrade.setColorAt(1, QColor(QStringLiteral("#00708f")));
    // No outline around the square; a pen is set again further down, since text is drawn with the
    // pen and not the brush.
    peintre.setPen(Qt::NoPen);
    peintre.setBrush(degrade);
    // The radius keeps the proportion of 10 for a side of 36: a side of 72 gives 20, and 256 gives
    // about 71.
    const double rayon = taille * 10.0 / 36.0;
    peintre.drawRoundedRect(QRectF(0, 0, taille, taille), rayon, rayon);
    // Hors Windows, la correspondance des polices choisit le remplaçant de Segoe UI
    QFont police(QStringLiteral("Segoe UI"));
    // The cast drops the fraction: 16 gives 9.6, so 9 pixels, and 256 gives 153. The side must be
    // at least 2, as a side of 1 would ask for a font of zero pixels.
    police.setPixelSize(static_cast<int>(taille * 0.6));
    police.setWeight(QFont::Black);
    peintre.setFont(police);
    peintre.setPen(QColor(QStringLiteral("#ffffff")));
    peintre.drawText(QRect(0, 0, taille, taille), Qt::AlignCenter, QStringLiteral("T"));
    // The painter would otherwise still be active on the image when it is returned.
    peintre.end();
    return image;
}

QIcon icone_tavu()
{
    QIcon resultat;
    // Each size is drawn afresh, so the small icons are not reductions of the large one.
    for (int taille : {16, 24, 32, 48, 64, 128, 256})
        resultat.addPixmap(logo_tavu(taille));
    return resultat;
}

} // namespace app::ui::icones
