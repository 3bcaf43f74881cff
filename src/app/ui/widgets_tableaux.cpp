// Cellules de tableau, couleurs de solde, bandes de ligne et mise en évidence
#include "app/ui/widgets.h"

#include "app/calculs.h"
#include "app/config.h"
#include "commun/nombres.h"
#include "commun/texte.h"

#include <QApplication>
#include <QHeaderView>
#include <QPainter>
#include <QTableWidget>

#include <cmath>
#include <set>
#include <stdexcept>

namespace app::ui::widgets {

namespace {

// Sous ce seuil, un solde est réglé
constexpr double TOLERANCE_SOLDE = 0.005;
// Ends with a semicolon because style_solde() may append a colour declaration.
const QString STYLE_SOLDE = QStringLiteral("font-size: 17px; font-weight: bold;");
constexpr int ALPHA_EVIDENCE = 110;

// Strict comparison on the absolute value: 0.004 and -0.004 are settled, 0.01 is not. The colour
// and the caption share this test and so agree on what is settled.
bool est_regle(double valeur) { return std::abs(valeur) < TOLERANCE_SOLDE; }

// Forme texte d'une clé, pour comparer un nombre à un texte
QString texte_de_cle(const CleTri &cle)
{
    if (const auto *entier = std::get_if<qint64>(&cle))
        return commun::nombres::texte_entier(*entier);
    if (const auto *reel = std::get_if<double>(&cle))
        return commun::nombres::texte_reel(*reel);
    return std::get<QString>(cle);
}

// Gives no value for a text key, which is how operator< recognises that a numeric comparison is
// impossible.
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
    // Lightness runs from 0 to 255, so the background counts as dark in the lower half. The
    // palette is read at each call, so a theme change affects the next colours requested, not
    // brushes already set on items.
    return QApplication::palette().color(QPalette::Base).lightness() < 128;
}

QColor couleur(const QString &nom)
{
    // An unknown name throws instead of yielding a default colour, so a misspelt name shows up at
    // the first call.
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

// Orders by sort key, not by displayed text: numerically if both keys are numbers, otherwise by
// code points. An item of another class has no key and falls back to Qt's comparison.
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
        // Reached when at least one key is a real. Two integers are handled above because a double
        // cannot tell 9007199254740992 from 9007199254740993.
        return *a < *b;
    }
    if (std::holds_alternative<QString>(_cle) && std::holds_alternative<QString>(cle_autre))
        return commun::texte::comparer_points_de_code(std::get<QString>(_cle), std::get<QString>(cle_autre)) < 0;
    // One number against one text: the number is converted to text so both sides can be compared.
    return commun::texte::comparer_points_de_code(texte_de_cle(_cle), texte_de_cle(cle_autre)) < 0;
}

// The numeric amount is the sort key while the cell shows the formatted text; sorted as text, 10
// would come before 9. The item belongs to the caller until it is placed in a table.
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
    // A font is set only if bold or italic is requested; otherwise the item keeps following the
    // font of its view.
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
    // No colour means a settled balance, and callers then keep the default text colour. Beyond the
    // threshold, a positive amount is a debt and a negative one an advance: 12 gives « dette »,
    // -12 gives « avance ».
    if (est_regle(valeur))
        return std::nullopt;
    return couleur(valeur > 0 ? QStringLiteral("dette") : QStringLiteral("avance"));
}

QString style_solde(double valeur)
{
    const std::optional<QColor> teinte = couleur_solde(valeur);
    if (!teinte)
        return STYLE_SOLDE;
    // HexRgb writes the colour as #rrggbb, a form style sheets accept.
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
    // The modes are saved in column order, then all columns become Interactive. The destructor
    // restores them by position, so columns must not be removed or reordered by index while the
    // guard is alive.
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
    // Nothing was saved for a null table, so there is nothing to restore.
    if (!_tableau)
        return;
    QHeaderView *entete = _tableau->horizontalHeader();
    for (int c = 0; c < _modes.size(); ++c)
        entete->setSectionResizeMode(c, QHeaderView::ResizeMode(_modes.at(c)));
}

// The caller must keep the result in a named variable for the whole filling: as a discarded
// temporary it would restore the modes at the end of the statement.
GardeRemplissage remplissage_rapide(QTableWidget *tableau)
{
    return GardeRemplissage(tableau);
}

// ---------------------------------------------------------------------------
// Bande de ligne
// ---------------------------------------------------------------------------

QSize DelegueBande::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QSize taille = QStyledItemDelegate::sizeHint(option, index);
    // Asks for the width that paint() takes from the left of the text, so columns sized to their
    // contents do not truncate it.
    if (index.data(ROLE_BANDE).isValid())
        taille.rwidth() += _decalage();
    return taille;
}

// Picks the background in order of priority: selection, the item's own brush, alternate row
// colour, base colour. Only a value stored as a QBrush counts as the item's own; an empty brush is
// skipped.
QBrush DelegueBande::_fond(const QStyleOptionViewItem &option, const QModelIndex &index)
{
    if (option.state & QStyle::State_Selected)
        return option.palette.highlight();
    const QVariant fond = index.data(Qt::BackgroundRole);
    if (fond.typeId() == QMetaType::QBrush) {
        const QBrush pinceau = fond.value<QBrush>();
        if (pinceau.style() != Qt::NoBrush)
            return pinceau;
    }
    if (option.features & QStyleOptionViewItem::Alternate)
        return option.palette.alternateBase();
    return option.palette.base();
}

void DelegueBande::paint(QPainter *peintre, const QStyleOptionViewItem &option,
                         const QModelIndex &index) const
{
    const QVariant bande = index.data(ROLE_BANDE);
    if (!bande.isValid()) {
        QStyledItemDelegate::paint(peintre, option, index);
        return;
    }
    const QRect r = option.rect;
    peintre->save();
    // The whole cell is filled first because the standard painting below starts further right and
    // would leave the left strip without background or selection colour.
    peintre->fillRect(r, _fond(option, index));
    peintre->restore();

    QStyleOptionViewItem decale(option);
    // Only the left edge moves; the right edge stays on the cell border.
    decale.rect = r.adjusted(_decalage(), 0, 0, 0);
    QStyledItemDelegate::paint(peintre, decale, index);

    // La bande en dernier, par-dessus la sélection aussi
    peintre->save();
    peintre->fillRect(QRect(r.left(), r.top(), LARGEUR, r.height()), QColor(bande.toString()));
    peintre->restore();
}

// ---------------------------------------------------------------------------
// Numéro lié
// ---------------------------------------------------------------------------

void DelegueNumeroLie::paint(QPainter *peintre, const QStyleOptionViewItem &option,
                             const QModelIndex &index) const
{
    const QVariant lie = index.data(ROLE_NUMERO_LIE);
    // The role must hold a real boolean: an integer 1 does not turn on the linked style.
    if (lie.typeId() != QMetaType::Bool || !lie.toBool()) {
        QStyledItemDelegate::paint(peintre, option, index);
        return;
    }
    QStyleOptionViewItem copie(option);
    initStyleOption(&copie, index);
    const QString texte = copie.text;
    // The text is taken out so that the style draws the background, selection and icon alone; it
    // is then drawn below in bold and in its own colour. Left in place, it would appear twice.
    copie.text.clear();
    QStyle *style = copie.widget ? copie.widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &copie, peintre, copie.widget);

    peintre->save();
    QFont police = copie.font;
    police.setBold(true);
    peintre->setFont(police);
    // The light title colour is used on a dark theme and also on a selected row, even in a light
    // theme.
    const bool clair_sur_fond =
        est_theme_sombre() || (copie.state & QStyle::State_Selected);
    peintre->setPen(QColor(clair_sur_fond ? COULEUR_TITRE_LIE : COULEUR_TITRE_LIE_CLAIR));
    const QRect zone = style->subElementRect(QStyle::SE_ItemViewItemText, &copie, copie.widget);
    Qt::Alignment alignement = copie.displayAlignment;
    // With no alignment given, the text goes to the left; vertical centring is added in both
    // cases.
    if (!alignement)
        alignement = Qt::AlignLeft | Qt::AlignVCenter;
    alignement |= Qt::AlignVCenter;
    peintre->drawText(zone, int(alignement), texte);
    peintre->restore();
}

// ---------------------------------------------------------------------------
// Mise en évidence
// ---------------------------------------------------------------------------

bool mettre_en_evidence_lignes(QTableWidget *tableau, const QList<int> &rangs)
{
    if (!tableau)
        return false;
    // The set drops duplicates and sorts: for 5, 2, 2 and -1 it keeps 2 and 5. Ranks outside the
    // table are ignored, and false is returned if none remains.
    std::set<int> retenus;
    for (int rang : rangs)
        if (rang >= 0 && rang < tableau->rowCount())
            retenus.insert(rang);
    if (retenus.empty())
        return false;

    QColor ambre(COULEUR_EVIDENCE);
    ambre.setAlpha(ALPHA_EVIDENCE);
    for (int rang : retenus)
        for (int c = 0; c < tableau->columnCount(); ++c) {
            QTableWidgetItem *item = tableau->item(rang, c);
            if (!item)
                continue;
            // Stored as a brush in the background role, which is where DelegueBande::_fond()
            // looks, so banded rows show the highlight too.
            item->setBackground(QBrush(ambre));
            // Starting from the item's current font keeps its italic and size; only the weight
            // changes.
            QFont police = item->font();
            police.setBold(true);
            item->setFont(police);
        }
    // The lowest rank, so the topmost highlighted row, whatever the order of the list received.
    // The set is not empty at this point.
    const int premier = *retenus.begin();
    tableau->selectRow(premier);
    // Scrolling needs an item to aim at: if the first cell has none, the row is selected but not
    // centred.
    if (QTableWidgetItem *item = tableau->item(premier, 0))
        tableau->scrollToItem(item, QAbstractItemView::PositionAtCenter);
    tableau->setFocus();
    return true;
}

} // namespace app::ui::widgets
