// Champ décimal commun : montants, prix, quantités et taux
#include "app/ui/widgets.h"

#include "commun/nombres.h"

#include <QLineEdit>
#include <QLocale>
#include <QTimer>

#include <cmath>

namespace app::ui::widgets {

namespace {

// En dessous, la valeur compte pour zéro (le champ se vide à l'entrée)
constexpr double SEUIL_ZERO = 0.005;

bool est_zero(double valeur) { return std::abs(valeur) < SEUIL_ZERO; }

// Faux pour un affixe vide ou fait de blancs seulement : il ne se retire pas
bool affixe_a_retirer(const QString &affixe) { return !affixe.trimmed().isEmpty(); }

} // namespace

ChampDecimal::ChampDecimal(QWidget *parent) : QDoubleSpinBox(parent)
{
    setLocale(QLocale(QLocale::French, QLocale::France));
    setDecimals(2);
}

void ChampDecimal::setDecimals(int)
{
    QDoubleSpinBox::setDecimals(2);
}

QString ChampDecimal::_virgule(const QString &texte)
{
    QString resultat = texte;
    resultat.replace(QLatin1Char('.'), QLatin1Char(','));
    return resultat;
}

bool ChampDecimal::_a_des_affixes() const
{
    return !prefix().isEmpty() || !suffix().isEmpty();
}

QString ChampDecimal::_nettoyer(const QString &texte) const
{
    QString resultat = _virgule(texte);
    // Le suffixe d'abord : un préfixe qui le contiendrait ne le mange pas
    for (const QString &brut : {suffix(), prefix()}) {
        const QString affixe = _virgule(brut);
        if (!affixe_a_retirer(affixe))
            continue;
        resultat.remove(affixe);
        resultat.remove(affixe.trimmed());
    }
    return resultat.trimmed();
}

QValidator::State ChampDecimal::validate(QString &texte, int &position) const
{
    if (_a_des_affixes()) {
        // Le texte reste tel que tapé : seule la copie donnée à la base est nettoyée
        const QString nettoye = _nettoyer(texte);
        if (nettoye.isEmpty())
            return QValidator::Intermediate;
        QString copie = prefix() + nettoye + suffix();
        int position_copie = position;
        return QDoubleSpinBox::validate(copie, position_copie);
    }
    texte = _virgule(texte);
    return QDoubleSpinBox::validate(texte, position);
}

double ChampDecimal::valueFromText(const QString &texte) const
{
    if (!_a_des_affixes())
        return QDoubleSpinBox::valueFromText(_virgule(texte));
    QString reste = _nettoyer(texte);
    reste.remove(QChar(0x202F));
    reste.remove(QChar(0x00A0));
    reste.remove(QLatin1Char(' '));
    if (reste.isEmpty())
        return 0.0;
    reste.replace(QLatin1Char(','), QLatin1Char('.'));
    const std::optional<double> lu = commun::nombres::lire_reel(reste);
    // Illisible (ou infini) : la valeur en place ne bouge pas
    return lu && std::isfinite(*lu) ? *lu : value();
}

void ChampDecimal::fixup(QString &texte) const
{
    texte = _virgule(texte);
    QDoubleSpinBox::fixup(texte);
}

void ChampDecimal::focusInEvent(QFocusEvent *evenement)
{
    QDoubleSpinBox::focusInEvent(evenement);
    if (!isReadOnly() && isEnabled() && est_zero(value()))
        QTimer::singleShot(0, this, &ChampDecimal::_vider_si_toujours_zero);
}

void ChampDecimal::_vider_si_toujours_zero()
{
    // Revérifié ici : le champ a pu être quitté ou recevoir une valeur entre-temps
    if (hasFocus() && est_zero(value()))
        lineEdit()->clear();
}

void ChampDecimal::focusOutEvent(QFocusEvent *evenement)
{
    QDoubleSpinBox::focusOutEvent(evenement);
    if (!_nettoyer(lineEdit()->text()).isEmpty())
        return;
    setValue(0.0);
    if (!specialValueText().isEmpty() && value() == minimum())
        lineEdit()->setText(specialValueText());
    else
        lineEdit()->setText(prefix() + textFromValue(value()) + suffix());
}

} // namespace app::ui::widgets
