// Choix de l'activité par boutons ronds et listes de filtre par activité ou par commercial
#include "app/ui/widgets.h"

#include "app/config.h"
#include "app/depot_listes.h"
#include "commun/texte.h"

#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QHBoxLayout>
#include <QPalette>
#include <QRadioButton>
#include <QSignalBlocker>

#include <cmath>

namespace app::ui::widgets {

// ---------------------------------------------------------------------------
// Choix de l'activité
// ---------------------------------------------------------------------------

ChoixActivite::ChoixActivite(QWidget *parent, const std::optional<QStringList> &noms) : QWidget(parent)
{
    // An absent list falls back to the data layer, while a list given but empty is kept as it is:
    // the widget then has no button, and setFocus() takes the focus on the widget itself.
    const QStringList liste = noms ? *noms : depot::activites();
    _groupe = new QButtonGroup(this);
    _groupe->setExclusive(true);
    auto *rangee = new QHBoxLayout(this);
    rangee->setContentsMargins(0, 0, 0, 0);
    rangee->setSpacing(18);
    for (const QString &nom : liste) {
        auto *bouton = new QRadioButton(nom);
        _groupe->addButton(bouton);
        // The name is stored beside its button so that text() returns it exactly as listed,
        // without reading it back from the button's label.
        _boutons.emplace_back(nom, bouton);
        // The button was created without a parent; adding it to the layout makes it a child of
        // this widget, which then owns it.
        rangee->addWidget(bouton);
    }
    // Boutons serrés à gauche, la place en trop reste vide à droite
    rangee->addStretch(1);
    setStyleSheet(_feuille_de_style());
}

QString ChoixActivite::text() const
{
    for (const auto &[nom, bouton] : _boutons)
        if (bouton->isChecked())
            return nom;
    return QString();
}

// Clearing first means that a blank or unknown value leaves nothing checked, rather than the
// previous choice.
void ChoixActivite::setText(const QString &valeur)
{
    clear();
    // Only the incoming value is trimmed; the listed names are just case-folded, so a name listed
    // with outer blanks would not match.
    const QString cible = commun::texte::replier_casse(commun::texte::nettoyer(valeur));
    if (cible.isEmpty())
        return;
    // The loop runs to the end: if two names fold to the same text, the group's exclusivity leaves
    // the last one checked.
    for (const auto &[nom, bouton] : _boutons)
        if (commun::texte::replier_casse(nom) == cible)
            bouton->setChecked(true);
}

void ChoixActivite::clear()
{
    // Un groupe exclusif refuse de décocher son bouton coché
    _groupe->setExclusive(false);
    for (const auto &[nom, bouton] : _boutons)
        bouton->setChecked(false);
    // Exclusivity must come back on, or later clicks could leave several buttons checked;
    // restoring it does not check any button.
    _groupe->setExclusive(true);
}

// QWidget::setFocus() is not virtual, so a call made through a QWidget pointer bypasses this
// version. The focus goes to the first button even when another is checked.
void ChoixActivite::setFocus()
{
    if (_boutons.empty())
        QWidget::setFocus();
    else
        _boutons.front().second->setFocus();
}

void ChoixActivite::setFocus(Qt::FocusReason raison)
{
    if (_boutons.empty())
        QWidget::setFocus(raison);
    else
        _boutons.front().second->setFocus(raison);
}

QString ChoixActivite::_feuille_de_style()
{
    // Canal par canal, a·t + b·(1 − t), l'égalité parfaite allant au pair
    const auto melange = [](const QColor &a, const QColor &b, double t) {
        const double u = 1.0 - t;
        // With text at 0 and base at 240, t = 0.7 gives 72 and t = 0.35 gives 156, so the disabled
        // shade sits nearer the background.
        const auto canal = [&](int x, int y) { return int(std::nearbyint(x * t + y * u)); };
        return QColor(canal(a.red(), b.red()), canal(a.green(), b.green()), canal(a.blue(), b.blue()));
    };
    const QPalette palette = QApplication::palette();
    const QColor texte = palette.color(QPalette::Text);
    const QColor base = palette.color(QPalette::Base);
    const QString contour = melange(texte, base, 0.7).name();
    const QString inactif = melange(texte, base, 0.35).name();
    const QString accent = couleur(QStringLiteral("type_livraison")).name();
    const QString fond = QColor(base.rgb()).name();

    // The 9px radius is half of 14px plus two 2px borders, which makes the indicator round. The
    // checked dot fills half the gradient radius, then blends into the background by 0.6. The
    // disabled rule follows the checked one so that its border colour wins on a button in both
    // states.
    return QStringLiteral("QRadioButton { spacing: 7px; }\n"
                          "QRadioButton::indicator { width: 14px; height: 14px; border-radius: 9px; "
                          "border: 2px solid %1; background: %2; }\n"
                          "QRadioButton::indicator:checked { border: 2px solid %3; "
                          "background: qradialgradient(cx:0.5, cy:0.5, radius:0.5, fx:0.5, fy:0.5, "
                          "stop:0 %3, stop:0.5 %3, stop:0.6 %2, stop:1 %2); }\n"
                          "QRadioButton::indicator:disabled { border-color: %4; }\n"
                          "QRadioButton:disabled { color: %4; }\n")
        .arg(contour, fond, accent, inactif);
}

// ---------------------------------------------------------------------------
// Listes de filtre
// ---------------------------------------------------------------------------

namespace {

void remplir_filtre(QComboBox *combo, const QString &texte_tous, const QString &valeur_tous,
                    const QStringList &noms, const QString &texte_aucun, const QString &valeur_aucun)
{
    // The choice must be read before clear() erases it; it stays empty when the list had no
    // current entry.
    const std::optional<QVariant> precedent =
        combo->currentIndex() < 0 ? std::nullopt : std::optional(combo->currentData());
    // Signals stay blocked until the function returns, since clear(), the first addItem() and
    // setCurrentIndex() can each change the current index. A caller that must react to a fallback
    // has to read the choice again itself.
    const QSignalBlocker bloqueur(combo);
    combo->clear();
    combo->addItem(texte_tous, valeur_tous);
    for (const QString &nom : noms)
        combo->addItem(nom, nom);
    combo->addItem(texte_aucun, valeur_aucun);
    // Même texte exact, casse comprise ; sinon « tous »
    const int position = precedent ? combo->findData(*precedent) : 0;
    // A name that has left the list makes findData() return -1, which becomes 0, the "all" entry
    // added first.
    combo->setCurrentIndex(position >= 0 ? position : 0);
}

QString choix(const QComboBox *combo, const QString &valeur_tous)
{
    // Without a current entry, currentData() is an invalid QVariant, which is read as the "all"
    // value.
    const QVariant donnee = combo->currentData();
    return donnee.isValid() ? donnee.toString() : valeur_tous;
}

} // namespace

void remplir_filtre_activite(QComboBox *combo, const QString &texte_tous)
{
    // The names are fetched at each call, so calling again refreshes the list.
    remplir_filtre(combo, texte_tous, config::FILTRE_TOUTES_ACTIVITES, depot::activites(),
                   QStringLiteral("(Non classé)"), config::FILTRE_SANS_ACTIVITE);
}

void remplir_filtre_commercial(QComboBox *combo, const QString &texte_tous)
{
    remplir_filtre(combo, texte_tous, config::FILTRE_TOUS_COMMERCIAUX, depot::commerciaux(),
                   QStringLiteral("(Sans commercial)"), config::FILTRE_SANS_COMMERCIAL);
}

QString activite_choisie(const QComboBox *combo)
{
    return choix(combo, config::FILTRE_TOUTES_ACTIVITES);
}

QString commercial_choisi(const QComboBox *combo)
{
    // This fallback must remain the constant that remplir_filtre_commercial() stores on its first
    // entry, so that an unfilled list and "all" read the same.
    return choix(combo, config::FILTRE_TOUS_COMMERCIAUX);
}

} // namespace app::ui::widgets
