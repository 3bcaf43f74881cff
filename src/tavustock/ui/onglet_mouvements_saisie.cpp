// Page « Mouvements » : champ de date du mouvement et recherche d'article
// sans égard aux accents ni à la casse.
#include "tavustock/ui/onglet_mouvements.h"

#include "commun/texte.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QMouseEvent>

#include <algorithm>

namespace tavustock::ui::onglet_mouvements {

namespace {

const QString FORMAT_ISO = QStringLiteral("yyyy-MM-dd");

// The empty case is tested apart because all_of is true on an empty range; without it, arrows or
// Tab, which produce no text, would count as digits.
bool que_des_chiffres(const QString& texte)
{
    return !texte.isEmpty() && std::all_of(texte.begin(), texte.end(), [](QChar c) { return c.isDigit(); });
}

}  // namespace

QString _normaliser(const QString& t)
{
    // Decomposition comes first because "é" as a single character is a letter and would pass the
    // filter below; split into "e" and its accent, it loses only the accent.
    const QString decompose = t.normalized(QString::NormalizationForm_D);
    QString sans_marques;
    sans_marques.reserve(decompose.size());
    for (QChar c : decompose)
        if (c.category() != QChar::Mark_NonSpacing)
            sans_marques.append(c);
    return commun::texte::replier_casse(sans_marques);
}

QString ChampQuantite::textFromValue(double valeur) const
{
    return valeur == 0.0 ? QString() : ChampDecimal::textFromValue(valeur);
}

// ---------------------------------------------------------------------------
// Date du mouvement
// ---------------------------------------------------------------------------

ChampDateMouvement::ChampDateMouvement(QWidget* parent) : LigneDate(parent, true)
{
    setMinimumWidth(130);
    _remplacer = false;
    aujourd_hui();
}

void ChampDateMouvement::aujourd_hui()
{
    definir_iso(QDate::currentDate().toString(FORMAT_ISO));
}

void ChampDateMouvement::definir_iso(const QVariant& valeur)
{
    // A date set by code cancels the pending replacement; otherwise the next digit typed would
    // wipe the new date.
    _remplacer = false;
    LigneDate::definir_iso(valeur);
}

QDate ChampDateMouvement::date() const
{
    const QString iso = valeur_iso().value_or(QString());
    return iso.isEmpty() ? QDate() : QDate::fromString(iso, FORMAT_ISO);
}

void ChampDateMouvement::setDate(const QDate& date)
{
    definir_iso(date.isValid() ? date.toString(FORMAT_ISO) : QString());
}

void ChampDateMouvement::ouvrir_calendrier()
{
    // An empty field has nothing to replace. The flag is set before the base call so that a
    // definir_iso made during that call has the last word.
    _remplacer = !text().isEmpty();
    LigneDate::ouvrir_calendrier();
}

// With 15/03/2024 in the field and the calendar just opened, typing 2 empties the field and leaves
// the base class to insert the 2. Backspace or Delete empties it as well, and the event is
// accepted there because nothing remains to erase.
void ChampDateMouvement::keyPressEvent(QKeyEvent* evenement)
{
    if (!_remplacer) {
        LigneDate::keyPressEvent(evenement);
        return;
    }
    const QString texte = evenement->text();
    const bool chiffres = que_des_chiffres(texte);
    if (chiffres || evenement->key() == Qt::Key_Backspace || evenement->key() == Qt::Key_Delete) {
        _remplacer = false;
        clear();
        if (chiffres)
            LigneDate::keyPressEvent(evenement);
        else
            evenement->accept();
        return;
    }
    // Un séparateur ou une lettre s'ajoute à la date gardée ; une touche sans
    // texte (flèches, Tab, F4...) laisse le remplacement en attente
    if (!texte.isEmpty())
        _remplacer = false;
    LigneDate::keyPressEvent(evenement);
}

void ChampDateMouvement::mousePressEvent(QMouseEvent* evenement)
{
    _remplacer = false;
    LigneDate::mousePressEvent(evenement);
}

// ---------------------------------------------------------------------------
// Recherche d'article
// ---------------------------------------------------------------------------

_CompleterAccents::_CompleterAccents(QAbstractItemModel* modele, QObject* parent) : QCompleter(modele, parent)
{
    setCaseSensitivity(Qt::CaseInsensitive);
    setFilterMode(Qt::MatchContains);
    setCompletionRole(Qt::DisplayRole);
}

QStringList _CompleterAccents::splitPath(const QString& path) const
{
    // A single element makes the completer treat the whole text as one level, searched in its
    // folded form.
    return {_normaliser(path)};
}

void _ModeleArticles::setFilterFixedString(const QString& motif)
{
    // Stored before the base call, since that call filters the rows again and filterAcceptsRow
    // reads _motif.
    _motif = motif;
    QSortFilterProxyModel::setFilterFixedString(motif);
}

bool _ModeleArticles::filterAcceptsRow(int row, const QModelIndex& parent) const
{
    if (_motif.isEmpty())
        return true;
    const QString texte = sourceModel()->index(row, 0, parent).data(Qt::DisplayRole).toString();
    return _normaliser(texte).contains(_normaliser(_motif));
}

// Compares texts instead of reading the combo's current data, because typing does not move the
// current entry. Both sides get the same cleaning and folding: "etagere" finds "Étagère", but
// "etag" finds nothing.
std::optional<qint64> OngletMouvements::_article_id_saisi() const
{
    const QString saisi = _normaliser(commun::texte::nettoyer(article->currentText()));
    for (int i = 0; i < article->count(); ++i)
        if (_normaliser(commun::texte::nettoyer(article->itemText(i))) == saisi)
            return article->itemData(i).toLongLong();
    return std::nullopt;
}

}  // namespace tavustock::ui::onglet_mouvements
