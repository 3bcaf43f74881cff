// Cellules de tableau et couleurs de solde
#include "app/ui/widgets.h"

#include "app/calculs.h"
#include "app/config.h"
#include "commun/nombres.h"
#include "commun/texte.h"

#include <QApplication>
#include <QHeaderView>
#include <QTableWidget>

#include <cmath>
#include <stdexcept>

namespace app::ui::widgets {

namespace {

// Sous ce seuil, un solde est réglé
constexpr double TOLERANCE_SOLDE = 0.005;
const QString STYLE_SOLDE = QStringLiteral("font-size: 17px; font-weight: bold;");

bool est_regle(double valeur) { return std::abs(valeur) < TOLERANCE_SOLDE; }

// Ordre des points de code : l'ordre des unités UTF-16 ne s'en écarte qu'entre les
// demi-codets (U+D800-DFFF) et U+E000-FFFF, qu'on remet à leur place
char32_t rang_unite(char16_t u)
{
    if (u >= 0xE000)
        return u - 0x800;
    if (u >= 0xD800)
        return u + 0x2000;
    return u;
}

int comparer_points_de_code(const QString &a, const QString &b)
{
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t x = a.at(i).unicode();
        const char16_t y = b.at(i).unicode();
        if (x != y)
            return rang_unite(x) < rang_unite(y) ? -1 : 1;
    }
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

// Forme texte d'une clé, pour comparer un nombre à un texte
QString texte_de_cle(const CleTri &cle)
{
    if (const auto *entier = std::get_if<qint64>(&cle))
        return commun::nombres::texte_entier(*entier);
    if (const auto *reel = std::get_if<double>(&cle))
        return commun::nombres::texte_reel(*reel);
    return std::get<QString>(cle);
}

std::optional<double> valeur_numerique(const CleTri &cle)
{
    if (const auto *entier = std::get_if<qint64>(&cle))
        return static_cast<double>(*entier);
    if (const auto *reel = std::get_if<double>(&cle))
        return *reel;
    return std::nullopt;
}

} // namespace

// ---------------------------------------------------------------------------
// Thème et couleurs nommées
// ---------------------------------------------------------------------------

bool est_theme_sombre()
{
    return QApplication::palette().color(QPalette::Base).lightness() < 128;
}

QColor couleur(const QString &nom)
{
    if (!config::COULEURS.contient(nom))
        throw std::out_of_range(("Couleur inconnue : " + nom).toStdString());
    const config::PaireCouleurs paire = config::COULEURS.valeur(nom);
    return QColor(est_theme_sombre() ? paire.sombre : paire.clair);
}

// ---------------------------------------------------------------------------
// Cellules triables
// ---------------------------------------------------------------------------

ItemTri::ItemTri(const QString &texte, const std::optional<CleTri> &cle_tri)
    : QTableWidgetItem(texte), _cle(cle_tri ? *cle_tri : CleTri(commun::texte::replier_casse(texte)))
{
}

bool ItemTri::operator<(const QTableWidgetItem &autre) const
{
    const auto *autre_tri = dynamic_cast<const ItemTri *>(&autre);
    if (!autre_tri)
        return QTableWidgetItem::operator<(autre);
    const CleTri &cle_autre = autre_tri->_cle;
    if (const auto a = valeur_numerique(_cle), b = valeur_numerique(cle_autre); a && b) {
        // Deux entiers se comparent sans passer par les réels
        if (std::holds_alternative<qint64>(_cle) && std::holds_alternative<qint64>(cle_autre))
            return std::get<qint64>(_cle) < std::get<qint64>(cle_autre);
        return *a < *b;
    }
    if (std::holds_alternative<QString>(_cle) && std::holds_alternative<QString>(cle_autre))
        return comparer_points_de_code(std::get<QString>(_cle), std::get<QString>(cle_autre)) < 0;
    return comparer_points_de_code(texte_de_cle(_cle), texte_de_cle(cle_autre)) < 0;
}

ItemTri *item_montant(const QVariant &valeur, const QString &devise, bool colorer)
{
    const double montant = calculs::nombre(valeur);
    auto *item = new ItemTri(calculs::formater_montant(valeur, devise), CleTri(montant));
    item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    if (colorer) {
        if (const std::optional<QColor> teinte = couleur_solde(montant))
            item->setForeground(QBrush(*teinte));
    }
    return item;
}

ItemTri *item_texte(const QString &texte, bool gras, bool italique, const std::optional<QColor> &coul)
{
    auto *item = new ItemTri(texte);
    if (gras || italique) {
        QFont police = QApplication::font();
        police.setBold(gras);
        police.setItalic(italique);
        item->setFont(police);
    }
    if (coul)
        item->setForeground(QBrush(*coul));
    return item;
}

// ---------------------------------------------------------------------------
// Soldes
// ---------------------------------------------------------------------------

std::optional<QColor> couleur_solde(double valeur)
{
    if (est_regle(valeur))
        return std::nullopt;
    return couleur(valeur > 0 ? QStringLiteral("dette") : QStringLiteral("avance"));
}

QString style_solde(double valeur)
{
    const std::optional<QColor> teinte = couleur_solde(valeur);
    if (!teinte)
        return STYLE_SOLDE;
    return STYLE_SOLDE + QStringLiteral(" color: ") + teinte->name(QColor::HexRgb) + QLatin1Char(';');
}

QString legende_solde(double valeur)
{
    if (est_regle(valeur))
        return QString();
    return valeur > 0 ? QStringLiteral("dette du client") : QStringLiteral("avance du client");
}

// ---------------------------------------------------------------------------
// Remplissage rapide
// ---------------------------------------------------------------------------

GardeRemplissage::GardeRemplissage(QTableWidget *tableau) : _tableau(tableau)
{
    if (!tableau)
        return;
    QHeaderView *entete = tableau->horizontalHeader();
    const int colonnes = tableau->columnCount();
    for (int c = 0; c < colonnes; ++c)
        _modes.append(int(entete->sectionResizeMode(c)));
    // Largeurs calculées une fois sur le tableau complet, pas à chaque cellule posée
    for (int c = 0; c < colonnes; ++c)
        entete->setSectionResizeMode(c, QHeaderView::Interactive);
}

GardeRemplissage::~GardeRemplissage()
{
    if (!_tableau)
        return;
    QHeaderView *entete = _tableau->horizontalHeader();
    for (int c = 0; c < _modes.size(); ++c)
        entete->setSectionResizeMode(c, QHeaderView::ResizeMode(_modes.at(c)));
}

GardeRemplissage remplissage_rapide(QTableWidget *tableau)
{
    return GardeRemplissage(tableau);
}

} // namespace app::ui::widgets
