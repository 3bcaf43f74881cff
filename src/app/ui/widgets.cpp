/*
 * Builds the interface pieces that screens are assembled from: a row layout that wraps, a figure
 * card, modal questions and menu buttons. The layout uses one routine both to measure and to
 * place, so the height announced to Qt matches the rows really drawn. Menu buttons hold weak
 * pointers to push buttons they have hidden and rebuild their entries from them at each opening;
 * choosing an entry clicks the hidden button. In the contextual variant, a property on each button
 * decides whether it is listed, and actualiser must follow a change of that property.
 */
#include "app/ui/widgets.h"
#include "app/depot_cloture.h"

#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QSpacerItem>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <stdexcept>

namespace app::ui::widgets {

// ---------------------------------------------------------------------------
// Rangée souple
// ---------------------------------------------------------------------------

namespace {

// Largeur d'un étirement : un simple écart entre deux groupes
constexpr int LARGEUR_ETIREMENT = 18;

// A negative width is brought up to 0. The Fixed policy keeps the gap from growing, whatever room
// is left in the row.
QSpacerItem *nouvel_ecart(int largeur)
{
    return new QSpacerItem(std::max(0, largeur), 1, QSizePolicy::Fixed, QSizePolicy::Minimum);
}

bool est_ecart(QLayoutItem *element) { return element->spacerItem() != nullptr; }

// One element placed on a row. Its size hint is kept from the row-breaking pass, so placement
// works with the same figures.
struct Place {
    QLayoutItem *element;
    QSize taille;
    bool espace;
};
using Ligne = QList<Place>;

} // namespace

RangeeSouple::RangeeSouple(QWidget *parent, int espacement)
    : QLayout(parent), _esp(espacement)
{
    setContentsMargins(0, 0, 0, 0);
}

// QLayout leaves its items to the subclass. The loop ends when takeAt(0) returns nullptr; deleting
// an item does not delete the widget it wraps.
RangeeSouple::~RangeeSouple()
{
    while (QLayoutItem *element = takeAt(0))
        delete element;
}

// The stretch and alignment arguments are accepted but have no effect here.
void RangeeSouple::addWidget(QWidget *widget, int, Qt::Alignment)
{
    QLayout::addWidget(widget);
}

// A negative index, or one at or past the end, appends. The item is built by hand, so
// addChildWidget must first give the widget its parent, and invalidate makes Qt drop the old
// layout.
void RangeeSouple::insertWidget(int index, QWidget *widget, int, Qt::Alignment)
{
    addChildWidget(widget);
    auto *element = new QWidgetItem(widget);
    if (index < 0 || index >= _elements.size())
        _elements.append(element);
    else
        _elements.insert(index, element);
    invalidate();
}

// The sub-layout is wrapped in a plain widget, so it wraps to the next row as a single block.
void RangeeSouple::addLayout(QLayout *sous_disposition, int)
{
    auto *conteneur = new QWidget;
    conteneur->setLayout(sous_disposition);
    addWidget(conteneur);
}

// The factor is ignored: a stretch is a fixed 18-pixel gap and does not push what follows to the
// right edge.
void RangeeSouple::addStretch(int)
{
    addItem(nouvel_ecart(LARGEUR_ETIREMENT));
}

void RangeeSouple::addSpacing(int taille)
{
    addItem(nouvel_ecart(taille));
}

void RangeeSouple::addItem(QLayoutItem *element)
{
    _elements.append(element);
}

int RangeeSouple::count() const
{
    return int(_elements.size());
}

QLayoutItem *RangeeSouple::itemAt(int index) const
{
    return index >= 0 && index < _elements.size() ? _elements.at(index) : nullptr;
}

// Ownership passes to the caller. An index out of range gives nullptr, which is what stops loops
// such as the destructor's.
QLayoutItem *RangeeSouple::takeAt(int index)
{
    return index >= 0 && index < _elements.size() ? _elements.takeAt(index) : nullptr;
}

Qt::Orientations RangeeSouple::expandingDirections() const
{
    return {};
}

// Needed for Qt to call heightForWidth, since the height depends on how many rows the width
// imposes.
bool RangeeSouple::hasHeightForWidth() const
{
    return true;
}

int RangeeSouple::heightForWidth(int largeur) const
{
    return _disposer(QRect(0, 0, largeur, 0), true);
}

void RangeeSouple::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    _disposer(rect, false);
}

// Size of everything on a single row. A gap is counted after each element, the last included:
// widths 100 and 50 with a gap of 6 give 162, where the row itself needs 156.
QSize RangeeSouple::sizeHint() const
{
    int largeur = 0;
    int hauteur = 0;
    for (QLayoutItem *element : _visibles()) {
        const QSize taille = element->sizeHint();
        largeur += taille.width() + _esp;
        hauteur = std::max(hauteur, taille.height());
    }
    const QMargins m = contentsMargins();
    return {largeur + m.left() + m.right(), hauteur + m.top() + m.bottom()};
}

// Since rows can break between elements, the largest single element sets the minimum: 80x24 and
// 120x30 give 120x30, plus the margins.
QSize RangeeSouple::minimumSize() const
{
    QSize taille;
    for (QLayoutItem *element : _visibles())
        if (!est_ecart(element))
            taille = taille.expandedTo(element->minimumSize());
    const QMargins m = contentsMargins();
    return taille + QSize(m.left() + m.right(), m.top() + m.bottom());
}

QList<QLayoutItem *> RangeeSouple::_visibles() const
{
    // Les espaceurs se disent toujours vides : on les garde explicitement
    QList<QLayoutItem *> visibles;
    for (QLayoutItem *element : _elements)
        if (!element->isEmpty() || est_ecart(element))
            visibles.append(element);
    return visibles;
}

// Breaks the visible elements into rows, then places them, or only measures when simuler is true.
// Returns the full height with margins: rows of 30 and 24 with a gap of 6 and no margins give 60.
int RangeeSouple::_disposer(const QRect &rect, bool simuler) const
{
    const QMargins m = contentsMargins();
    const QRect zone = rect.adjusted(m.left(), m.top(), -m.right(), -m.bottom());
    // Exclusive edge, since QRect::right() would be one pixel less. An element that ends exactly
    // on it still fits.
    const int bord_droit = zone.x() + zone.width();
    const QList<QLayoutItem *> elements = _visibles();

    // Répartition en lignes
    QList<Ligne> lignes;
    Ligne ligne;
    int x = zone.x();
    for (qsizetype numero = 0; numero < elements.size(); ++numero) {
        QLayoutItem *element = elements.at(numero);
        const QSize taille = element->sizeHint();
        const bool espace = est_ecart(element);
        if (espace && ligne.isEmpty())
            continue; // un espaceur n'ouvre jamais de ligne
        // Width used only for the break test. A label of 40 before a field of 120, with a gap of
        // 6, asks for 166, yet x later advances by the label's own width. If the pair exceeds a
        // whole row, the field still wraps alone.
        int largeur = taille.width();
        // Une étiquette garde le champ qui la suit sur sa ligne
        if (qobject_cast<QLabel *>(element->widget()) && numero + 1 < elements.size()) {
            QLayoutItem *suivant = elements.at(numero + 1);
            if (!est_ecart(suivant))
                largeur += _esp + suivant->sizeHint().width();
        }
        // A spacer never causes a break, and the first element of a row is accepted even when
        // wider than the zone, so no empty row is produced.
        if (!espace && !ligne.isEmpty() && x + largeur > bord_droit) {
            lignes.append(ligne);
            ligne.clear();
            x = zone.x();
        }
        ligne.append({element, taille, espace});
        // No gap is added after a spacer, as the widget before it already added one: a widget of
        // 100, a gap of 6 and a spacer of 18 put the next widget at 124.
        x += taille.width() + (espace ? 0 : _esp);
    }
    if (!ligne.isEmpty())
        lignes.append(ligne);

    // Placement, chaque ligne centrée verticalement
    int y = zone.y();
    for (qsizetype numero_ligne = 0; numero_ligne < lignes.size(); ++numero_ligne) {
        const Ligne &courante = lignes.at(numero_ligne);
        int hauteur = 0;
        for (const Place &place : courante)
            if (!place.espace)
                hauteur = std::max(hauteur, place.taille.height());
        int xl = zone.x();
        for (const Place &place : courante) {
            if (!simuler && !place.espace) {
                // A widget 24 high in a row of 30 is moved down by 3.
                const int decalage = (hauteur - place.taille.height()) / 2;
                place.element->setGeometry(QRect(QPoint(xl, y + decalage), place.taille));
            }
            xl += place.taille.width() + (place.espace ? 0 : _esp);
        }
        y += hauteur;
        if (numero_ligne + 1 < lignes.size())
            y += _esp;
    }
    return y - rect.y() + m.bottom();
}

// ---------------------------------------------------------------------------
// Carte chiffre
// ---------------------------------------------------------------------------

namespace {
// The final semicolon matters: definir appends a colour declaration straight after it.
const QString STYLE_VALEUR = QStringLiteral("font-size: 16pt; font-weight: 700;");
}

CarteChiffre::CarteChiffre(const QString &titre_carte, const QString &aide, QWidget *parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("carte"));
    titre = new QLabel(titre_carte);
    titre->setProperty("role", QStringLiteral("aide"));
    valeur = new QLabel(QStringLiteral("—"));
    valeur->setStyleSheet(STYLE_VALEUR);
    detail = new QLabel(aide);
    detail->setProperty("role", QStringLiteral("aide"));
    detail->setStyleSheet(QStringLiteral("font-size: 8.5pt;"));

    auto *disposition = new QVBoxLayout(this);
    disposition->setContentsMargins(14, 10, 14, 10);
    disposition->setSpacing(2);
    disposition->addWidget(titre);
    disposition->addWidget(valeur);
    disposition->addWidget(detail);
    // Done once the layout has given the label a parent; showing a label without one would open it
    // as a separate window.
    detail->setVisible(!aide.isEmpty());
}

// The two optional values differ when omitted: the style is rebuilt from the base, so a missing
// colour removes the previous one, while a missing detail keeps the previous text. An empty detail
// hides its label.
void CarteChiffre::definir(const QString &texte, const std::optional<QString> &texte_detail,
                           const std::optional<QString> &couleur_texte)
{
    valeur->setText(texte);
    QString style = STYLE_VALEUR;
    if (couleur_texte && !couleur_texte->isEmpty())
        style += QStringLiteral(" color: ") + *couleur_texte + QLatin1Char(';');
    valeur->setStyleSheet(style);
    if (texte_detail) {
        detail->setText(*texte_detail);
        detail->setVisible(!texte_detail->isEmpty());
    }
}

// ---------------------------------------------------------------------------
// Boîtes de question
// ---------------------------------------------------------------------------

namespace {

// The box starts checked unless the map holds a false "cochee". The message box takes ownership of
// it, so the returned pointer is valid only while boite lives.
QCheckBox *poser_case(QMessageBox &boite, const QString &texte, const QVariantMap *etat_case)
{
    auto *coche = new QCheckBox(texte);
    coche->setChecked(etat_case ? etat_case->value(QStringLiteral("cochee"), true).toBool() : true);
    boite.setCheckBox(coche);
    return coche;
}

} // namespace

// Blocks until an answer is given. Escape or closing the window counts as the "non" button, hence
// false. Without etat_case, a check box is still shown but its state is not reported.
bool confirmer(QWidget *parent, const QString &titre, const QString &message, bool avertissement,
               bool defaut_oui, const QString &oui, const QString &non,
               const QString &case_a_cocher, QVariantMap *etat_case)
{
    QMessageBox boite(parent);
    boite.setIcon(avertissement ? QMessageBox::Warning : QMessageBox::Question);
    boite.setWindowTitle(titre);
    boite.setText(message);
    QCheckBox *coche = case_a_cocher.isEmpty() ? nullptr : poser_case(boite, case_a_cocher, etat_case);
    QPushButton *bouton_oui = boite.addButton(oui, QMessageBox::AcceptRole);
    QPushButton *bouton_non = boite.addButton(non, QMessageBox::RejectRole);
    boite.setDefaultButton(defaut_oui ? bouton_oui : bouton_non);
    boite.setEscapeButton(bouton_non);
    boite.exec();
    // L'état de la case est rendu quelle que soit la réponse
    if (coche && etat_case)
        etat_case->insert(QStringLiteral("cochee"), coche->isChecked());
    return boite.clickedButton() == bouton_oui;
}

// Returns the index of the chosen text. The last choice doubles as the cancel answer: Escape or
// closing the window returns its index, so callers should put the harmless option there.
int choisir(QWidget *parent, const QString &titre, const QString &message,
            const QStringList &choix, int defaut)
{
    const int nombre = int(choix.size());
    if (nombre == 0)
        throw std::invalid_argument("choisir : aucun choix proposé");
    if (defaut < -nombre || defaut >= nombre)
        throw std::invalid_argument("choisir : choix par défaut hors de la liste");

    QMessageBox boite(parent);
    boite.setIcon(QMessageBox::Warning);
    boite.setWindowTitle(titre);
    boite.setText(message);
    QList<QPushButton *> boutons;
    for (int i = 0; i < nombre; ++i)
        boutons.append(boite.addButton(
            choix.at(i), i == nombre - 1 ? QMessageBox::RejectRole : QMessageBox::AcceptRole));
    // A negative default counts from the end: with three choices, -1 selects index 2.
    boite.setDefaultButton(boutons.at(defaut < 0 ? nombre + defaut : defaut));
    boite.setEscapeButton(boutons.last());
    boite.exec();
    return int(boutons.indexOf(boite.clickedButton()));
}

// ---------------------------------------------------------------------------
// Garde des mois clôturés
// ---------------------------------------------------------------------------

void _avertir_periode_cloturee(QWidget *ecran, const app::depot::PeriodeCloturee &refus)
{
    // what() returns bytes, decoded here as UTF-8 so that accents display properly.
    QMessageBox::warning(ecran, QStringLiteral("Période clôturée"), QString::fromUtf8(refus.what()));
}

// ---------------------------------------------------------------------------
// Bouton « Plus » et menu contextuel
// ---------------------------------------------------------------------------

BoutonPlus::BoutonPlus(const std::vector<ElementMenu> &elements, const QString &texte, QWidget *parent)
    : QPushButton(texte, parent), _elements(elements)
{
    // Rôle vide posé exprès : le thème laisse alors l'aspect de bouton simple
    setProperty("role", QStringLiteral(""));
    setToolTip(QStringLiteral("Autres actions"));
    _menu = new QMenu(this);
    // QMenu does not show the tooltips of its actions by default, and _remplir_avec copies those
    // of the buttons.
    _menu->setToolTipsVisible(true);
    // Lambda : l'appel virtuel atteint la version de la classe de l'objet
    connect(_menu, &QMenu::aboutToShow, this, [this] { _remplir(); });
    setMenu(_menu);
    for (const ElementMenu &element : _elements)
        if (const auto *bouton = std::get_if<QPointer<QPushButton>>(&element); bouton && *bouton)
            (*bouton)->setVisible(false);
    _remplir();
}

void BoutonPlus::_remplir()
{
    _remplir_avec(_elements);
}

// Clearing deletes the old actions along with their connections. Rebuilding at each opening picks
// up the current text, enabled state and tooltip of the buttons.
void BoutonPlus::_remplir_avec(const std::vector<ElementMenu> &elements)
{
    _menu->clear();
    bool separateur_en_attente = false;
    for (const ElementMenu &element : elements) {
        if (std::holds_alternative<std::monostate>(element)) {
            // A separator is only noted here and drawn when another element follows. One at the
            // head of the menu is dropped, and several in a row count as one.
            separateur_en_attente = !_menu->actions().isEmpty();
            continue;
        }
        if (separateur_en_attente) {
            _menu->addSeparator();
            separateur_en_attente = false;
        }
        if (const auto *garde = std::get_if<QPointer<QPushButton>>(&element)) {
            QPushButton *bouton = *garde;
            if (!bouton)
                continue;
            // « & » doublé : il s'affiche tel quel et ne fait pas de raccourci
            QAction *entree = _menu->addAction(QString(bouton->text()).replace('&', QStringLiteral("&&")));
            // click() works on a hidden button, so its own handlers run as usual. With the button
            // as receiver, the connection disappears if it is destroyed.
            connect(entree, &QAction::triggered, bouton, &QAbstractButton::click);
            entree->setEnabled(bouton->isEnabled());
            if (!bouton->toolTip().isEmpty())
                entree->setToolTip(bouton->toolTip());
        } else {
            const auto &[texte, fonction] = std::get<ActionMenu>(element);
            // Unlike button texts, this one is passed unchanged, so a "&" in it marks a shortcut
            // letter.
            QAction *entree = _menu->addAction(texte);
            connect(entree, &QAction::triggered, this, [fonction] {
                if (fonction)
                    fonction();
            });
        }
    }
}

MenuContextuel::MenuContextuel(const std::vector<ElementMenu> &elements, const QString &texte,
                               QWidget *parent)
    : BoutonPlus(elements, texte, parent)
{
    setToolTip(QString());
    // Le constructeur de la base a rempli selon sa propre règle
    _remplir();
    actualiser();
}

QList<QPushButton *> MenuContextuel::boutons() const
{
    QList<QPushButton *> liste;
    for (const ElementMenu &element : _elements)
        if (const auto *bouton = std::get_if<QPointer<QPushButton>>(&element); bouton && *bouton)
            liste.append(*bouton);
    return liste;
}

// At least one proposed button is needed to show the menu button; plain actions do not count. Call
// it after proposer_si, which only records the property.
void MenuContextuel::actualiser()
{
    const QList<QPushButton *> liste = boutons();
    setVisible(std::any_of(liste.begin(), liste.end(), [](QPushButton *b) { return est_propose(b); }));
}

void MenuContextuel::proposer_si(QPushButton *bouton, bool condition)
{
    bouton->setProperty("propose", condition);
}

// A button that never went through proposer_si has no such property, which reads as false: it
// stays out of the menu.
bool MenuContextuel::est_propose(const QPushButton *bouton)
{
    return bouton && bouton->property("propose").toBool();
}

void MenuContextuel::_remplir()
{
    // Liste filtrée temporaire : _elements ne change jamais
    std::vector<ElementMenu> proposes;
    for (const ElementMenu &element : _elements) {
        const auto *bouton = std::get_if<QPointer<QPushButton>>(&element);
        // Separators and plain actions are always kept; destroyed buttons fail est_propose and
        // drop out.
        if (!bouton || est_propose(*bouton))
            proposes.push_back(element);
    }
    _remplir_avec(proposes);
}

void montrer_si(QWidget *bouton, bool condition)
{
    bouton->setVisible(condition);
}

} // namespace app::ui::widgets
