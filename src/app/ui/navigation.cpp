/*
 * Replaces the tab bar of a QTabWidget with a side menu and a page header. A menu click only
 * changes the current tab; the tab widget's signal then updates the header and the checked button,
 * so a change made elsewhere in the program takes the same path. A page, its button and its tab
 * share one index, whatever the display order, so tabs must follow the order of `pages`. The
 * collapsed state is held in `rangee`, which ranger applies to the widgets and can save. After
 * tabs are shown or hidden, synchroniser_visibilite must be called to bring the menu in line.
 */
#include "app/ui/navigation.h"

#include "app/depot_parametres.h"
#include "app/ui/icones.h"
#include "app/ui/theme.h"
#include "commun/erreurs.h"

#include <QApplication>
#include <QButtonGroup>
#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <numeric>
#include <optional>

namespace app::ui::navigation {

namespace {

const QString TEXTE_ACCUEIL = QStringLiteral("  Retour à l'accueil");

// Only "titre" and "icone" are required; the other keys read here may be absent. The first missing
// key throws, and the page number in the message counts from 0.
void verifier_pages(const QList<commun::Enregistrement> &pages)
{
    for (qsizetype i = 0; i < pages.size(); ++i)
        for (const QString &cle : {QStringLiteral("titre"), QStringLiteral("icone")})
            if (!pages[i].contient(cle))
                throw commun::ErreurValeur(
                    QStringLiteral("La page %1 de la navigation n'a pas de « %2 ».").arg(i).arg(cle));
}

// Onglets dans l'ordre d'affichage : clé `ordre` (l'indice sans elle), puis l'indice.
QList<int> ordre_affichage(const QList<commun::Enregistrement> &pages)
{
    QList<int> ordre(pages.size());
    std::iota(ordre.begin(), ordre.end(), 0);
    // Pages with and without `ordre` are compared on one scale. With three pages where only the
    // last has an `ordre`, 0.5, the keys are 0, 1 and 0.5, and the display order is 0, 2, 1.
    const auto cle = [&](int i) {
        const QVariant o = pages[i].valeur(QStringLiteral("ordre"));
        return o.isNull() ? double(i) : o.toDouble();
    };
    // Stability makes equal keys fall back on the index: a page 2 with `ordre` 0 comes just after
    // a page 0 without one.
    std::stable_sort(ordre.begin(), ordre.end(), [&](int a, int b) { return cle(a) < cle(b); });
    return ordre;
}

QLabel *etiquette(const QString &texte, const QString &nom)
{
    // Created without a parent; the layout that receives it gives it one, and with it an owner.
    auto *l = new QLabel(texte);
    l->setObjectName(nom);
    return l;
}

// Le style relit les propriétés dynamiques (`compact`) seulement ainsi.
void repolir(QWidget *w)
{
    w->style()->unpolish(w);
    w->style()->polish(w);
}

// Largeur qu'il faut à la barre pour le titre le plus long en gras (style de
// l'entrée choisie : 9,5 pt, graisse 600) et pour le sous-titre (8,5 pt) :
// marges de la colonne, bord intérieur du bouton, icône et son écart.
int largeur_des_textes(const QList<QPushButton *> &boutons, const QString &sous_titre)
{
    QFont gras = QApplication::font();
    gras.setPointSizeF(9.5);
    gras.setWeight(QFont::DemiBold);
    const QFontMetrics mesure_gras(gras);
    int largeur = 0;
    for (const QPushButton *bouton : boutons) {
        if (!bouton)
            continue;
        const int texte = mesure_gras.horizontalAdvance(bouton->property("titre_complet").toString());
        // 68 pixels are added to the text: 20 for the column margins, 20 inside the button, 18 for
        // the icon, 6 for its gap and 4 to spare. A title 200 pixels wide thus needs 268. These
        // figures must follow the margins and icon size set in the builders below.
        largeur = std::max(largeur, 10 + 10 + 10 + 10 + 18 + 6 + texte + 4);
    }
    QFont petit = QApplication::font();
    petit.setPointSizeF(8.5);
    // Same sum for the brand row: 20 of margins, the 36 pixel logo, 9 of spacing and 4 to spare,
    // so 69 plus the subtitle.
    largeur = std::max(largeur, 10 + 10 + 36 + 9 + QFontMetrics(petit).horizontalAdvance(sous_titre) + 4);
    return largeur;
}

} // namespace

bool _lire_reglage()
{
    try {
        // Only "1" means collapsed; an absent setting or another value leaves the menu open.
        return depot::parametre(CLE_RANGEE, QStringLiteral("0")) == QStringLiteral("1");
    } catch (...) {
        // Réglage illisible : la barre par défaut, rien n'est écrit.
        return false;
    }
}

void _ecrire_reglage(bool rangee)
{
    try {
        depot::definir_parametre(CLE_RANGEE, rangee ? QStringLiteral("1") : QStringLiteral("0"));
    } catch (...) {
        // La barre garde l'état choisi pour cette fois.
    }
}

CadreNavigation::CadreNavigation(QTabWidget *onglets_, const QString &module, const QString &sous_titre,
                                 const QList<commun::Enregistrement> &pages_, QWidget *parent)
    : QWidget(parent), onglets(onglets_), pages(pages_)
{
    // Checked first, so that a bad page list throws before the tab widget is altered.
    verifier_pages(pages);
    onglets->setObjectName(QStringLiteral("ongletsPrincipaux"));
    onglets->tabBar()->hide();
    onglets->setDocumentMode(true);

    // Both builders must run before _page_changee and ranger, which use the buttons, the header
    // labels and the collapse button.
    QWidget *cote = construire_barre(module, sous_titre);
    construire_entete();

    auto *contenu = new QWidget;
    contenu->setObjectName(QStringLiteral("contenuPage"));
    auto *disposition_contenu = new QVBoxLayout(contenu);
    disposition_contenu->setContentsMargins(6, 4, 6, 4);
    disposition_contenu->addWidget(onglets);

    auto *droite = new QVBoxLayout;
    droite->setContentsMargins(0, 0, 0, 0);
    droite->setSpacing(0);
    droite->addWidget(entete);
    droite->addWidget(contenu, 1);

    auto *racine = new QHBoxLayout(this);
    racine->setContentsMargins(0, 0, 0, 0);
    racine->setSpacing(0);
    racine->addWidget(cote);
    racine->addLayout(droite, 1);

    connect(onglets, &QTabWidget::currentChanged, this, &CadreNavigation::_page_changee);
    // currentChanged does not fire for the tab that is already current, so the first header is
    // filled by hand; with no tab the index is -1 and nothing happens.
    _page_changee(onglets->currentIndex());
    // The state has just been read from the settings, so it is applied without being written back.
    if (_lire_reglage())
        ranger(true, false);
}

QWidget *CadreNavigation::construire_barre(const QString &module, const QString &sous_titre)
{
    barre = new QFrame;
    barre->setObjectName(QStringLiteral("barreLaterale"));
    barre->setFixedWidth(LARGEUR_OUVERTE);
    auto *colonne = new QVBoxLayout(barre);
    colonne->setContentsMargins(10, 12, 10, 10);
    colonne->setSpacing(4);

    auto *marque = new QHBoxLayout;
    marque->setSpacing(9);
    logo = etiquette(QStringLiteral("T"), QStringLiteral("marqueLogo"));
    logo->setAlignment(Qt::AlignCenter);
    logo->setFixedSize(36, 36);
    marque->addWidget(logo);
    _bloc_textes = new QWidget;
    auto *textes = new QVBoxLayout(_bloc_textes);
    textes->setSpacing(0);
    textes->setContentsMargins(0, 0, 0, 0);
    textes->addWidget(etiquette(module, QStringLiteral("marqueNom")));
    textes->addWidget(etiquette(sous_titre, QStringLiteral("marqueSous")));
    marque->addWidget(_bloc_textes, 1);
    _a_cacher_si_rangee.append(_bloc_textes);
    colonne->addLayout(marque);
    colonne->addSpacing(8);

    auto *defilement = new QScrollArea;
    defilement->setObjectName(QStringLiteral("navDefilement"));
    defilement->setWidget(construire_liste());
    defilement->setWidgetResizable(true);
    defilement->setFrameShape(QFrame::NoFrame);
    defilement->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    colonne->addWidget(defilement, 1);

    construire_pied();
    colonne->addWidget(pied);
    // Can only be measured once construire_liste has filled `boutons`. The result replaces the
    // provisional width set above, never goes below LARGEUR_OUVERTE, and is kept so that ranger
    // can restore it.
    largeur_ouverte = std::max(LARGEUR_OUVERTE, largeur_des_textes(boutons, sous_titre));
    barre->setFixedWidth(largeur_ouverte);
    return barre;
}

QWidget *CadreNavigation::construire_liste()
{
    auto *liste = new QWidget;
    liste->setObjectName(QStringLiteral("navListe"));
    auto *disposition_liste = new QVBoxLayout(liste);
    disposition_liste->setContentsMargins(0, 0, 0, 0);
    disposition_liste->setSpacing(1);

    const QString couleur = theme::jetons().at(u"nav_texte");
    // The group keeps at most one page button checked, and checking another releases the previous
    // one.
    groupe = new QButtonGroup(this);
    groupe->setExclusive(true);
    // Sized in advance because the loop runs in display order while each button is stored at its
    // page index.
    boutons = QList<QPushButton *>(pages.size(), nullptr);

    QString section_courante;
    for (const int i : ordre_affichage(pages)) {
        const commun::Enregistrement &page = pages[i];
        const QString section = page.valeur(QStringLiteral("section")).toString();
        // A heading is added only when the name differs from the last heading. Sections A, A, B, A
        // give three headings: A, B, A. A page without a section gets none and stays under the
        // preceding heading.
        if (!section.isEmpty() && section != section_courante) {
            QLabel *titre_section = etiquette(section.toUpper(), QStringLiteral("navSection"));
            disposition_liste->addWidget(titre_section);
            _sections.append(qMakePair(titre_section, QList<int>()));
            section_courante = section;
        }

        const QString texte = QStringLiteral("  ") + page.valeur(QStringLiteral("titre")).toString();
        auto *bouton = new QPushButton(texte);
        bouton->setObjectName(QStringLiteral("navigation"));
        bouton->setCheckable(true);
        bouton->setCursor(Qt::PointingHandCursor);
        bouton->setIcon(icones::icone(page.valeur(QStringLiteral("icone")).toString(), couleur,
                                      QStringLiteral("#ffffff"), 18));
        bouton->setIconSize(QSize(18, 18));
        bouton->setToolTip(page.valeur(QStringLiteral("titre")).toString() + QStringLiteral(" — ")
                           + page.valeur(QStringLiteral("aide")).toString());
        bouton->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // Keeps the full text, which ranger removes from the button when collapsing and reads back
        // from here when reopening.
        bouton->setProperty("titre_complet", texte);
        // `i` is the page index, not the position in the menu, so sorting the menu does not change
        // which tab opens.
        connect(bouton, &QPushButton::clicked, this, [this, i] { onglets->setCurrentIndex(i); });
        groupe->addButton(bouton, i);
        disposition_liste->addWidget(bouton);
        boutons[i] = bouton;

        // Links the page to the heading above it, for section_visible; pages placed before the
        // first heading belong to no section.
        if (!_sections.isEmpty())
            _sections.last().second.append(i);
    }
    disposition_liste->addStretch(1);
    return liste;
}

void CadreNavigation::construire_pied()
{
    pied = new QFrame;
    pied->setObjectName(QStringLiteral("navPied"));
    disposition_pied = new QVBoxLayout(pied);
    disposition_pied->setContentsMargins(2, 8, 2, 0);
    disposition_pied->setSpacing(6);

    bouton_accueil = new QPushButton(TEXTE_ACCUEIL);
    bouton_accueil->setObjectName(QStringLiteral("navigation"));
    // The same property as on page buttons lets ranger treat this one alike. It stays out of the
    // group and of `boutons`, since it has no tab.
    bouton_accueil->setProperty("titre_complet", TEXTE_ACCUEIL);
    bouton_accueil->setCursor(Qt::PointingHandCursor);
    bouton_accueil->setIcon(icones::icone(QStringLiteral("retour"), theme::jetons().at(u"nav_texte"),
                                          std::nullopt, 18));
    bouton_accueil->setToolTip(QStringLiteral("Revenir à l'écran de choix TavuClient / TavuStock (Ctrl+R)"));
    connect(bouton_accueil, &QPushButton::clicked, this, &CadreNavigation::retour_accueil);
    // This button must stay the last item of the footer: ajouter_au_pied counts on it to find its
    // insertion point.
    disposition_pied->addWidget(bouton_accueil);
}

void CadreNavigation::construire_entete()
{
    entete = new QFrame;
    entete->setObjectName(QStringLiteral("entetePage"));
    auto *ligne_entete = new QHBoxLayout(entete);
    ligne_entete->setContentsMargins(10, 6, 16, 6);
    ligne_entete->setSpacing(10);

    bouton_ranger = new QToolButton;
    bouton_ranger->setObjectName(QStringLiteral("boutonRanger"));
    bouton_ranger->setText(QStringLiteral("☰"));
    bouton_ranger->setCursor(Qt::PointingHandCursor);
    bouton_ranger->setToolTip(QStringLiteral("Ranger / ressortir le menu de gauche"));
    connect(bouton_ranger, &QToolButton::clicked, this, [this] { ranger(!rangee); });
    ligne_entete->addWidget(bouton_ranger);

    titre = etiquette(QString(), QStringLiteral("titrePage"));
    ligne_entete->addWidget(titre);
    aide = etiquette(QString(), QStringLiteral("aidePage"));
    // With the Ignored policy a long help text does not force the window to widen; it is cut off
    // instead, and _page_changee puts the whole text in the tooltip.
    aide->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    ligne_entete->addWidget(aide, 1);

    zone_droite_entete = new QHBoxLayout;
    zone_droite_entete->setSpacing(8);
    ligne_entete->addLayout(zone_droite_entete);
}

void CadreNavigation::_page_changee(int index)
{
    // The index is -1 when no tab is left, and a tab added beyond `pages` has no record; in both
    // cases the header keeps its content.
    if (index < 0 || index >= pages.size())
        return;
    const commun::Enregistrement &page = pages[index];
    titre->setText(page.valeur(QStringLiteral("titre")).toString());
    const QString texte_aide = page.valeur(QStringLiteral("aide")).toString();
    aide->setText(texte_aide);
    aide->setToolTip(texte_aide);
    // Needed when the tab was changed by code rather than by a click. setChecked does not emit
    // clicked, so this does not loop back to the tab widget.
    if (!boutons[index]->isChecked())
        boutons[index]->setChecked(true);
}

// A heading shows only while the menu is open and at least one of its tabs is visible, so no
// heading stands over an empty group.
bool CadreNavigation::section_visible(const QList<int> &indices) const
{
    return !rangee && std::any_of(indices.cbegin(), indices.cend(), [this](int i) { return onglets->isTabVisible(i); });
}

void CadreNavigation::ranger(bool rangee_, bool memoriser)
{
    // Set before anything else, because section_visible reads it further down.
    rangee = rangee_;
    barre->setFixedWidth(rangee ? LARGEUR_RANGEE : largeur_ouverte);
    // Widgets handed to ajouter_au_pied may be destroyed elsewhere; their QPointer is then null
    // and is skipped.
    for (const QPointer<QWidget> &w : std::as_const(_a_cacher_si_rangee))
        if (w)
            w->setVisible(!rangee);
    for (const auto &[etiquette_section, indices] : std::as_const(_sections))
        etiquette_section->setVisible(section_visible(indices));

    // A copy, so that the home button can join the loop without entering `boutons`, where
    // positions are page indices.
    QList<QPushButton *> tous = boutons;
    tous.append(bouton_accueil);
    for (QPushButton *bouton : std::as_const(tous)) {
        bouton->setText(rangee ? QString() : bouton->property("titre_complet").toString());
        bouton->setProperty("compact", rangee);
        repolir(bouton);
    }
    bouton_ranger->setToolTip(rangee ? QStringLiteral("Ressortir le menu")
                                     : QStringLiteral("Ranger le menu (plus de place pour le tableau)"));
    if (memoriser)
        _ecrire_reglage(rangee);
}

void CadreNavigation::ajouter_au_pied(QWidget *widget, bool en_haut)
{
    // Without `en_haut` the widget goes just above the home button: with one widget already there
    // the count is 2, so the new one is inserted at 1 and the button moves to 2.
    disposition_pied->insertWidget(en_haut ? 0 : disposition_pied->count() - 1, widget);
    _a_cacher_si_rangee.append(widget);
    // A widget added while the menu is collapsed is hidden at once; ranger shows it when the menu
    // reopens.
    if (rangee)
        widget->hide();
}

void CadreNavigation::ajouter_a_l_entete(QWidget *widget) { zone_droite_entete->addWidget(widget); }

void CadreNavigation::synchroniser_visibilite()
{
    // Page buttons depend on their tab alone and remain as icons when the menu is collapsed,
    // whereas headings also depend on `rangee`.
    for (int i = 0; i < boutons.size(); ++i)
        boutons[i]->setVisible(onglets->isTabVisible(i));
    for (const auto &[etiquette_section, indices] : std::as_const(_sections))
        etiquette_section->setVisible(section_visible(indices));
}

} // namespace app::ui::navigation
