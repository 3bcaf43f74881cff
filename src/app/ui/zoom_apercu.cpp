/*
 * Zooms a preview widget, through the zoom factor of a QPdfView or, for other widgets, through the
 * size of their font. Buttons, window shortcuts and Ctrl + wheel lead to the same few methods,
 * which choose a factor and pass it to _appliquer; that bounds it, updates the view, then the
 * label. The two PDF fit modes skip _appliquer and leave facteur as it was. The controls start
 * without a parent until the layout from barre() is placed.
 */
#include "app/ui/zoom_apercu.h"

#include "commun/nombres.h"

#include <QAbstractScrollArea>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QPdfView>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QWidget>

#include <algorithm>

namespace app::ui::zoom_apercu {

namespace {

// Un facteur égal à un palier, aux arrondis près, passe au palier voisin.
constexpr double TOLERANCE = 0.000001;

}  // namespace

Zoom::Zoom(QWidget* vue_, QObject* parent)
    : QObject(parent ? parent : vue_),
      vue(vue_),
      etiquette(new QLabel),
      bouton_moins(new QPushButton(QStringLiteral("\u2212"))),
      bouton_plus(new QPushButton(QStringLiteral("+"))),
      bouton_page(new QPushButton(QStringLiteral("Page entière"))),
      bouton_largeur(new QPushButton(QStringLiteral("Largeur"))),
      _pdf(qobject_cast<QPdfView*>(vue_))
{
    _commandes = {etiquette, bouton_moins, bouton_plus, bouton_page, bouton_largeur};
    etiquette->setMinimumWidth(56);
    etiquette->setAlignment(Qt::AlignCenter);
    bouton_moins->setFixedWidth(36);
    bouton_plus->setFixedWidth(36);

    connect(bouton_moins, &QPushButton::clicked, this, &Zoom::dezoomer);
    connect(bouton_plus, &QPushButton::clicked, this, &Zoom::zoomer);
    connect(bouton_page, &QPushButton::clicked, this, &Zoom::page_entiere);
    connect(bouton_largeur, &QPushButton::clicked, this, &Zoom::largeur);

    bouton_moins->setToolTip(QStringLiteral("Dézoomer (Ctrl + molette, Ctrl -)"));
    bouton_plus->setToolTip(QStringLiteral("Zoomer (Ctrl + molette, Ctrl +)"));

    // Wheel events over a scroll area go to its viewport, so the filter must sit there to act
    // before the area scrolls.
    auto* defilement = qobject_cast<QAbstractScrollArea*>(vue);
    (defilement ? defilement->viewport() : vue)->installEventFilter(this);

    // Raccourcis de toute la fenêtre : ils marchent où que soit le focus.
    QWidget* fenetre = vue->window();
    const auto raccourci = [&](const QKeySequence& touches, void (Zoom::*action)()) {
        auto* r = new QShortcut(touches, fenetre);
        connect(r, &QShortcut::activated, this, action);
        _raccourcis.append(r);
    };
    raccourci(QKeySequence::ZoomIn, &Zoom::zoomer);
    raccourci(QKeySequence(QStringLiteral("Ctrl+=")), &Zoom::zoomer);
    raccourci(QKeySequence::ZoomOut, &Zoom::dezoomer);

    _afficher(_pdf ? QStringLiteral("Page") : QString());
}

Zoom::~Zoom()
{
    // Les raccourcis appartiennent à la fenêtre, qui survit parfois à la vue.
    for (const auto& r : _raccourcis)
        delete r.data();
    // Commandes jamais placées dans une barre : personne d'autre ne les libère.
    for (const auto& w : _commandes)
        if (w && !w->parent())
            delete w.data();
}

// Builds a new layout around the same controls, so call it once per Zoom. The controls get their
// parent when this layout joins one installed on a widget.
QHBoxLayout* Zoom::barre()
{
    auto* ligne = new QHBoxLayout;
    ligne->addWidget(new QLabel(QStringLiteral("Zoom :")));
    ligne->addWidget(bouton_moins);
    ligne->addWidget(etiquette);
    ligne->addWidget(bouton_plus);
    ligne->addSpacing(8);
    ligne->addWidget(bouton_page);
    ligne->addWidget(bouton_largeur);
    ligne->addStretch(1);
    return ligne;
}

void Zoom::_appliquer(double demande)
{
    facteur = std::clamp(demande, PALIERS.front(), PALIERS.back());
    if (_pdf) {
        // The factor counts only in Custom mode; in a fit mode the view works out its own scale.
        _pdf->setZoomMode(QPdfView::ZoomMode::Custom);
        _pdf->setZoomFactor(facteur);
    } else {
        QFont police = vue->font();
        // The base size is read once, before the first change; otherwise factors would pile up:
        // from 10 pt, 1.5 then 2.0 would give 30 pt instead of 20. pointSizeF() is -1 for a font
        // sized in pixels, hence the fallback.
        if (!_taille_base)
            _taille_base = police.pointSizeF() > 0 ? police.pointSizeF() : 10.0;
        police.setPointSizeF(*_taille_base * facteur);
        vue->setFont(police);
    }
    _afficher();
}

void Zoom::_afficher(const QString& texte)
{
    if (!texte.isEmpty()) {
        etiquette->setText(texte);
        return;
    }
    const auto pour_cent = static_cast<qint64>(commun::nombres::arrondir(facteur * 100.0));
    etiquette->setText(commun::nombres::texte_entier(pour_cent) + QStringLiteral(" %"));
}

void Zoom::zoomer()
{
    // Steps ascend, so the first match is the nearest one above: 1.0 gives 1.1. At 4.0 nothing
    // matches and the factor stays there.
    const auto palier = std::find_if(PALIERS.cbegin(), PALIERS.cend(),
                                     [this](double p) { return p > facteur + TOLERANCE; });
    _appliquer(palier != PALIERS.cend() ? *palier : PALIERS.back());
}

void Zoom::dezoomer()
{
    // Searched from the end, so the first match is the largest step below: 1.25 gives 1.1, where a
    // forward search would give 0.25.
    const auto palier = std::find_if(PALIERS.crbegin(), PALIERS.crend(),
                                     [this](double p) { return p < facteur - TOLERANCE; });
    _appliquer(palier != PALIERS.crend() ? *palier : PALIERS.front());
}

void Zoom::page_entiere()
{
    if (!_pdf) {
        _appliquer(1.0);
        return;
    }
    // facteur is not updated here, so the next zoomer or dezoomer starts from the last explicit
    // factor: 1.5, then this mode, then zoomer gives 1.75.
    _pdf->setZoomMode(QPdfView::ZoomMode::FitInView);
    _afficher(QStringLiteral("Page"));
}

void Zoom::largeur()
{
    if (!_pdf) {
        _appliquer(1.25);
        return;
    }
    _pdf->setZoomMode(QPdfView::ZoomMode::FitToWidth);
    _afficher(QStringLiteral("Largeur"));
}

bool Zoom::eventFilter(QObject* objet, QEvent* evenement)
{
    if (evenement->type() == QEvent::Wheel) {
        const auto* molette = static_cast<QWheelEvent*>(evenement);
        if (molette->modifiers() & Qt::ControlModifier) {
            if (molette->angleDelta().y() > 0)
                zoomer();
            else
                dezoomer();
            // Ends the event here, so the view does not scroll as well; a wheel turn without Ctrl
            // goes on to it as usual.
            return true;
        }
    }
    return QObject::eventFilter(objet, evenement);
}

Zoom* installer(QWidget* vue, QVBoxLayout* disposition)
{
    auto* zoom = new Zoom(vue);
    disposition->insertLayout(0, zoom->barre());
    vue->setProperty("_zoom_apercu", QVariant::fromValue<QObject*>(zoom));
    return zoom;
}

}  // namespace app::ui::zoom_apercu
