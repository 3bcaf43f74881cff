// Saisie des dates : calendrier du mois commun, ligne de date tapée, champ de filtre
// facultatif et date toujours remplie
#include "app/ui/widgets.h"

#include "app/dates.h"
#include "app/ui/icones.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScopeGuard>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QWidgetAction>

#include <algorithm>
#include <memory>

namespace app::ui::widgets {

namespace {

// ISO form passed between the fields and the calendar popup. It is used both to read and to write,
// so a date written with toString() reads back unchanged.
const QString FORMAT_ISO = QStringLiteral("yyyy-MM-dd");
// Séparateurs de date admis au clavier
const QString SEPARATEURS = QStringLiteral("/-. ");
// Dynamic property set on the anchor widget; it lets ouvrir_calendrier() find the menu it opened
// there the previous time.
const char *const PROPRIETE_DERNIER_MENU = "_dernier_menu_calendrier";

// Chiffre décimal (catégorie Nd) ; « ² » est numérique sans en être un
bool est_chiffre(QChar c) { return c.isDigit(); }

// The emptiness test matters because all_of() is true on an empty range: without it, arrows and
// other keys that carry no text would pass for digits.
bool que_des_chiffres(const QString &texte)
{
    return !texte.isEmpty() && std::all_of(texte.begin(), texte.end(), est_chiffre);
}

bool est_separateur(const QString &texte)
{
    return texte.size() == 1 && SEPARATEURS.contains(texte.at(0));
}

} // namespace

// ---------------------------------------------------------------------------
// Calendrier du mois
// ---------------------------------------------------------------------------

CalendrierMois::CalendrierMois(QWidget *parent) : QCalendarWidget(parent)
{
    // Without the vertical header there is no week number column, leaving seven day columns.
    setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    setHorizontalHeaderFormat(QCalendarWidget::ShortDayNames);
    setGridVisible(false);
    setMinimumSize(310, 240);
    // QCalendarWidget does not expose its grid, so it is looked up among the children. The filter
    // goes on the viewport because that is where an item view receives its mouse events.
    _vue = findChild<QTableView *>();
    if (_vue) {
        _viewport = _vue->viewport();
        if (_viewport)
            _viewport->installEventFilter(this);
    }
}

bool CalendrierMois::_hors_du_mois(QDate date) const
{
    return date.year() != yearShown() || date.month() != monthShown();
}

// Computes which day a grid cell stands for, since the click filter only has a mouse position.
// Returns nothing for a click outside the cells, for row 0, which holds the day names, and for a
// column before the seven days.
std::optional<QDate> CalendrierMois::_date_de_la_case(const QModelIndex &index) const
{
    if (!index.isValid() || index.row() < 1 || !index.model())
        return std::nullopt;
    // Day columns are counted from the right, so a leading week number column, if shown, gives a
    // negative index and is rejected below.
    const int colonne = index.column() - (index.model()->columnCount() - 7);
    if (colonne < 0 || colonne > 6)
        return std::nullopt;
    // Grille de Qt : un mois qui commence en tête de semaine ouvre la deuxième ligne
    const QDate premier(yearShown(), monthShown(), 1);
    // Number of cells before the 1st. With weeks starting on Monday, a month starting on Wednesday
    // gives (3 - 1 + 7) % 7 = 2; one starting on Monday gives 0, raised to 7 below.
    int decalage = (premier.dayOfWeek() - int(firstDayOfWeek()) + 7) % 7;
    if (decalage == 0)
        decalage = 7;
    // With an offset of 2, row 1 column 2 gives the 1st and row 2 column 0 gives -2 + 7 = 5 days
    // later, the 6th. With an offset of 7, the 1st falls in row 2 column 0.
    return premier.addDays(-decalage + 7 * (index.row() - 1) + colonne);
}

bool CalendrierMois::eventFilter(QObject *objet, QEvent *evenement)
{
    if (!_vue) {
        _viewport = nullptr;
        return QCalendarWidget::eventFilter(objet, evenement);
    }
    if (!_viewport)
        return QCalendarWidget::eventFilter(objet, evenement);
    const QEvent::Type type = evenement->type();
    // Press, release and double click are all held back: letting one through would hand the grid
    // part of a click on a blank cell.
    if (objet == _viewport
        && (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease
            || type == QEvent::MouseButtonDblClick)) {
        const auto *souris = static_cast<QMouseEvent *>(evenement);
        const std::optional<QDate> date =
            _date_de_la_case(_vue->indexAt(souris->position().toPoint()));
        // Case blanche d'un mois voisin : ni sélection, ni changement de mois
        if (date && _hors_du_mois(*date))
            return true;
    }
    return QCalendarWidget::eventFilter(objet, evenement);
}

void CalendrierMois::paintCell(QPainter *peintre, const QRect &rect, QDate date) const
{
    // Days of neighbouring months are painted as plain background with no number. eventFilter()
    // uses the same test, so what looks empty also ignores clicks.
    if (_hors_du_mois(date)) {
        peintre->fillRect(rect, palette().color(QPalette::Base));
        return;
    }
    QCalendarWidget::paintCell(peintre, rect, date);
}

// ---------------------------------------------------------------------------
// Menu surgissant du calendrier
// ---------------------------------------------------------------------------

_MenuCalendrier::_MenuCalendrier(QWidget *champ, QWidget *parent) : QMenu(parent), _champ(champ) {}

// Hands a typing key over to the date field and returns true if it did. Digits, separators,
// Backspace and Delete qualify; arrows and Enter stay with the calendar. Space counts as a
// separator, so it goes to the field instead of choosing a day.
bool _MenuCalendrier::_transmettre(QKeyEvent *evenement)
{
    const QString texte = evenement->text();
    const int touche = evenement->key();
    const bool pour_le_champ = que_des_chiffres(texte) || est_separateur(texte)
                               || touche == Qt::Key_Backspace || touche == Qt::Key_Delete;
    if (!_champ || !pour_le_champ)
        return false;
    // L'utilisateur tape la date : le calendrier s'efface et la frappe continue dans le champ
    QPointer<QWidget> champ = _champ;
    close();
    if (champ) {
        champ->setFocus();
        // The field gets its own copy of the event. sendEvent() delivers it synchronously, so an
        // object on the stack lives long enough.
        QKeyEvent copie(evenement->type(), touche, evenement->modifiers(), texte);
        QApplication::sendEvent(champ, &copie);
    }
    return true;
}

void _MenuCalendrier::keyPressEvent(QKeyEvent *evenement)
{
    if (!_transmettre(evenement))
        QMenu::keyPressEvent(evenement);
}

bool _MenuCalendrier::eventFilter(QObject *objet, QEvent *evenement)
{
    // Installed on the calendar grid by ouvrir_calendrier(): with the focus in the grid, keys
    // arrive there and not in keyPressEvent(). Returning true keeps the grid from handling a key
    // already forwarded.
    if (evenement->type() == QEvent::KeyPress && _transmettre(static_cast<QKeyEvent *>(evenement)))
        return true;
    return QMenu::eventFilter(objet, evenement);
}

// Builds a one-shot popup under the anchor and calls choisi with the ISO date picked; closing
// without a choice calls nothing. champ_clavier receives the keys typed while the popup is open.
_MenuCalendrier *ouvrir_calendrier(QWidget *ancre, const QString &valeur_iso,
                                   std::function<void(const QString &)> choisi,
                                   QWidget *champ_clavier)
{
    auto *calendrier = new CalendrierMois;
    calendrier->setDateEditEnabled(false);
    const QDate date = QDate::fromString(valeur_iso, FORMAT_ISO);
    // An empty or unreadable value opens the calendar on today.
    calendrier->setSelectedDate(date.isValid() ? date : QDate::currentDate());

    // Ownership runs down from the anchor: it owns the menu, the menu owns the action, and the
    // action owns the calendar given as its default widget.
    auto *menu = new _MenuCalendrier(champ_clavier, ancre);
    auto *action = new QWidgetAction(menu);
    action->setDefaultWidget(calendrier);
    menu->addAction(action);

    // Un clic peut aussi valoir activation selon le style : un seul choix par ouverture
    auto deja_choisi = std::make_shared<bool>(false);
    QPointer<CalendrierMois> cal = calendrier;
    // The lambda is copied into both connections below, so the flag is shared through a pointer; a
    // plain captured bool would give each copy its own. The month test ignores a day outside the
    // displayed month.
    auto clic = [menu, cal, deja_choisi, choisi = std::move(choisi)](QDate jour) {
        if (!cal || *deja_choisi || jour.year() != cal->yearShown() || jour.month() != cal->monthShown())
            return;
        *deja_choisi = true;
        // The menu is closed before the callback, so the receiver's slots run with the popup
        // already gone.
        menu->close();
        if (choisi)
            choisi(jour.toString(FORMAT_ISO));
    };
    QObject::connect(calendrier, &QCalendarWidget::clicked, menu, clic);
    QObject::connect(calendrier, &QCalendarWidget::activated, menu, clic);

    menu->_calendrier = calendrier;
    if (auto *grille = calendrier->findChild<QTableView *>())
        grille->installEventFilter(menu);
    QPoint position = QCursor::pos();
    if (ancre) {
        // Le menu précédent de l'ancre est libéré : seul le dernier reste référencé
        const auto precedent =
            ancre->property(PROPRIETE_DERNIER_MENU).value<QPointer<_MenuCalendrier>>();
        // deleteLater() leaves the destruction to the event loop instead of deleting a menu whose
        // handlers may still be running.
        if (precedent && precedent != menu) {
            precedent->hide();
            precedent->deleteLater();
        }
        ancre->setProperty(PROPRIETE_DERNIER_MENU, QVariant::fromValue(QPointer<_MenuCalendrier>(menu)));
        position = ancre->mapToGlobal(ancre->rect().bottomLeft());
    }

    // exec() waits in a nested event loop, so any choice has been delivered by the time this
    // function returns. On the offscreen platform popup() returns at once and the choice comes
    // later through the signals.
    if (qEnvironmentVariable("QT_QPA_PLATFORM") == QLatin1String("offscreen"))
        menu->popup(position);
    else
        menu->exec(position);
    return menu;
}

// ---------------------------------------------------------------------------
// Ligne de date
// ---------------------------------------------------------------------------

namespace {

const QString STYLE_INVALIDE = QStringLiteral("border: 1px solid #d0463b;");

} // namespace

LigneDate::LigneDate(QWidget *parent, bool calendrier) : QLineEdit(parent), _avec_calendrier(calendrier)
{
    setPlaceholderText(QStringLiteral("JJ/MM/AAAA"));
    setMaxLength(12);
    // Connected in the constructor, therefore ahead of slots added later by an owner such as
    // ChampDate: they run once the text is already in its full form.
    connect(this, &QLineEdit::editingFinished, this, &LigneDate::_reformater);
    // textChanged also fires on setText(), unlike textEdited, so the invalid mark follows dates
    // set by code and by the automatic slashes.
    connect(this, &QLineEdit::textChanged, this, &LigneDate::_marquer);
    if (!_avec_calendrier)
        return;
    QIcon icone;
    try {
        icone = icones::icone(QStringLiteral("calendrier"), QStringLiteral("#5f6b73"), std::nullopt, 16);
    } catch (const std::exception &) {
        // Sans icône, le calendrier s'ouvre quand même
    }
    action_calendrier = new QAction(this);
    if (!icone.isNull())
        action_calendrier->setIcon(icone);
    action_calendrier->setToolTip(QStringLiteral("Choisir dans le calendrier (F4)"));
    connect(action_calendrier, &QAction::triggered, this, &LigneDate::ouvrir_calendrier);
    addAction(action_calendrier, QLineEdit::TrailingPosition);
}

// Callers distinguish two cases: no value means the text cannot be read as a date, while an empty
// string means there is no date.
std::optional<QString> LigneDate::valeur_iso() const
{
    return dates::vers_iso(text());
}

void LigneDate::definir_iso(const QVariant &valeur)
{
    setText(dates::vers_affichage(valeur));
}

void LigneDate::ouvrir_calendrier()
{
    // exec() keeps processing events while the popup is open, so a second request could arrive
    // during the first; the flag turns it away. The scope guard lowers it on every way out.
    if (!_avec_calendrier || isReadOnly() || !isEnabled() || _ouverture_en_cours)
        return;
    _ouverture_en_cours = true;
    const auto fin = qScopeGuard([this] { _ouverture_en_cours = false; });
    const QString initiale = valeur_iso().value_or(QString());
    QPointer<LigneDate> moi = this;
    widgets::ouvrir_calendrier(
        this, initiale,
        [moi](const QString &iso) {
            if (!moi)
                return;
            moi->definir_iso(iso);
            // setText() does not emit editingFinished, so it is raised by hand: ChampDate relies
            // on it to notice the new value. A slot may destroy the line, hence the second test of
            // the pointer before date_choisie.
            emit moi->editingFinished();
            if (moi)
                emit moi->date_choisie(iso);
        },
        this);
}

void LigneDate::mousePressEvent(QMouseEvent *evenement)
{
    QLineEdit::mousePressEvent(evenement);
    // The zero delay lets the press finish before the popup starts its nested loop. Read-only and
    // disabled states are tested when the popup opens, not here.
    if (_avec_calendrier && evenement->button() == Qt::LeftButton)
        QTimer::singleShot(0, this, &LigneDate::ouvrir_calendrier);
}

void LigneDate::keyPressEvent(QKeyEvent *evenement)
{
    const bool touche_calendrier =
        evenement->key() == Qt::Key_F4
        || (evenement->key() == Qt::Key_Down && evenement->modifiers().testFlag(Qt::AltModifier));
    if (_avec_calendrier && touche_calendrier) {
        ouvrir_calendrier();
        evenement->accept();
        return;
    }
    // The automatic slashes get the first look at the key; what they decline falls through to
    // normal QLineEdit editing.
    if (_frappe_auto_slash(evenement)) {
        evenement->accept();
        return;
    }
    QLineEdit::keyPressEvent(evenement);
}

// Returns the text the next key will extend: everything if the cursor is at the end, an empty
// string if the whole text is selected and about to be replaced. A partial selection or a cursor
// inside the text gives nothing, which leaves the key to normal editing.
std::optional<QString> LigneDate::_base_de_frappe() const
{
    const QString texte = text();
    if (hasSelectedText()) {
        if (selectionStart() == 0 && selectedText().size() == texte.size())
            return QString();
        return std::nullopt;
    }
    if (cursorPosition() == texte.size())
        return texte;
    return std::nullopt;
}

// Rebuilds the whole text for one key and returns true when the key is consumed, even if nothing
// changes. False means QLineEdit must handle it. The result is not judged here: setText() triggers
// _marquer().
bool LigneDate::_frappe_auto_slash(QKeyEvent *evenement)
{
    if (isReadOnly()
        || (evenement->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
        return false;
    const std::optional<QString> base = _base_de_frappe();
    if (!base)
        return false;
    for (QChar c : *base)
        if (!est_chiffre(c) && c != QLatin1Char('/'))
            return false;

    // Splitting keeps empty parts: an empty text gives one empty part and « 31/ » gives « 31 » and
    // an empty one. last() therefore has an element in each case.
    QStringList parties = base->split(QLatin1Char('/'));
    const QString tape = evenement->text();

    if (evenement->key() == Qt::Key_Backspace && !hasSelectedText()) {
        // « 31/ » : la barre part avec le chiffre qui la précède
        if (base->endsWith(QLatin1Char('/')) && base->size() >= 2) {
            // « 31/12/ » becomes « 31/1 ». Removing the slash alone would leave a complete
            // two-digit part, and the next digit would no longer fit in it.
            setText(base->chopped(2));
            return true;
        }
        return false;
    }

    if (est_separateur(tape)) {
        // The key is swallowed when the slash is already there, as after « 31/ », or when the year
        // has been reached. Someone typing 31/12 in full thus does not get a double slash.
        if (parties.size() >= 3 || parties.last().isEmpty())
            return true;
        // « 5 » followed by a separator becomes « 05/ ».
        if (parties.last().size() == 1)
            parties.last().prepend(QLatin1Char('0'));
        setText(parties.join(QLatin1Char('/')) + QLatin1Char('/'));
        return true;
    }

    if (!que_des_chiffres(tape))
        return false;
    // A long part before the last, as in « 2024/0 », is not day-first typing, so the key is left
    // to normal editing.
    for (qsizetype i = 0; i + 1 < parties.size(); ++i)
        if (parties.at(i).size() > 2)
            return false;
    // From here on, parties holds only the parts before the one being typed: none for the day, one
    // for the month, two for the year.
    QString derniere = parties.takeLast() + tape;

    if (parties.size() <= 1) {
        // Jour (aucune partie avant) ou mois (une partie avant)
        if (derniere.size() > 2)
            return false;
        // A first digit that cannot begin a two-digit day or month is completed at once: « 4 »
        // gives « 04/ » and « 31/ » then « 2 » gives « 31/02/ ». « 3 » waits for a second digit,
        // as does « 1 » in the month.
        const int premier_max = parties.isEmpty() ? 3 : 1;
        if (derniere.size() == 1 && derniere.at(0).digitValue() > premier_max)
            derniere.prepend(QLatin1Char('0'));
        parties.append(derniere);
        setText(parties.join(QLatin1Char('/')) + (derniere.size() == 2 ? QStringLiteral("/") : QString()));
        return true;
    }
    if (parties.size() != 2)
        return false;
    // Année : jamais complétée pendant la frappe, au plus quatre chiffres
    if (derniere.size() > 4)
        return true;
    parties.append(derniere);
    setText(parties.join(QLatin1Char('/')));
    return true;
}

// Rewrites a readable date in its full display form when editing ends. Empty or unreadable text
// stays as typed, so the user can correct it.
void LigneDate::_reformater()
{
    const std::optional<QString> iso = dates::vers_iso(text());
    if (!iso || iso->isEmpty())
        return;
    const QString complet = dates::vers_affichage(*iso);
    if (complet != text())
        setText(complet);
}

void LigneDate::_marquer()
{
    // Only unreadable text gets the red border. The comparison below avoids applying the same
    // style sheet again at each keystroke.
    const QString style = dates::vers_iso(text()) ? QString() : STYLE_INVALIDE;
    if (styleSheet() != style)
        setStyleSheet(style);
}

// ---------------------------------------------------------------------------
// Champ de date facultatif
// ---------------------------------------------------------------------------

ChampDate::ChampDate(QWidget *parent)
    : QWidget(parent), ligne(new LigneDate), bouton(new QToolButton)
{
    ligne->setMinimumWidth(105);
    ligne->setMaximumWidth(138);
    bouton->setText(QStringLiteral("▾"));
    bouton->setToolTip(QStringLiteral("Choisir dans le calendrier"));
    bouton->setAutoRaise(false);
    // The line and the button were created without a parent; adding them to this layout makes
    // ChampDate their owner.
    auto *disposition = new QHBoxLayout(this);
    disposition->setContentsMargins(0, 0, 0, 0);
    disposition->setSpacing(2);
    disposition->addWidget(ligne);
    disposition->addWidget(bouton);
    connect(ligne, &QLineEdit::editingFinished, this, &ChampDate::_fin_saisie);
    connect(bouton, &QToolButton::clicked, this, &ChampDate::_ouvrir_calendrier);
    // Le calendrier s'ouvre depuis la ligne elle-même
    bouton->hide();
}

QString ChampDate::valeur_iso() const
{
    // Unreadable text is reported as an empty string, so est_vide() is also true for it.
    return ligne->valeur_iso().value_or(QString());
}

bool ChampDate::est_vide() const
{
    return valeur_iso().isEmpty();
}

void ChampDate::definir_iso(const QString &valeur_iso)
{
    ligne->definir_iso(valeur_iso);
    // Records the value as already known, so a later editingFinished does not report a date set by
    // code as a change. It is read back from the line, in the form _fin_saisie() will compare.
    _derniere = this->valeur_iso();
}

void ChampDate::effacer()
{
    ligne->clear();
    _derniere.clear();
}

void ChampDate::setEnabled(bool actif)
{
    QWidget::setEnabled(actif);
    ligne->setEnabled(actif);
    bouton->setEnabled(actif);
}

QSize ChampDate::sizeHint() const
{
    return {150, 28};
}

// editingFinished can fire without a change, for instance on leaving the field. Comparing with the
// last known value makes modifiee go out once per new value.
void ChampDate::_fin_saisie()
{
    const QString valeur = valeur_iso();
    if (valeur == _derniere)
        return;
    _derniere = valeur;
    emit modifiee();
}

void ChampDate::_ouvrir_calendrier()
{
    QPointer<ChampDate> moi = this;
    widgets::ouvrir_calendrier(
        this, valeur_iso(),
        [moi](const QString &iso) {
            if (!moi)
                return;
            moi->definir_iso(iso);
            // definir_iso() has just updated _derniere, so _fin_saisie() would see no difference;
            // the signal has to be emitted here.
            emit moi->modifiee();
        },
        ligne);
}

// ---------------------------------------------------------------------------
// Date toujours remplie
// ---------------------------------------------------------------------------

DateSaisie::DateSaisie(const QDate &date, QWidget *parent) : QDateEdit(parent)
{
    setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    QDateTimeEdit::setCalendarPopup(false);
    setProperty("sansFleches", true);
    // A QDateEdit has no empty state, so an invalid date is replaced by today.
    setDate(date.isValid() ? date : QDate::currentDate());
    setMinimumWidth(130);
    try {
        const QIcon icone =
            icones::icone(QStringLiteral("calendrier"), QStringLiteral("#5f6b73"), std::nullopt, 16);
        auto *action = new QAction(icone, QString(), this);
        action->setToolTip(QStringLiteral("Choisir dans le calendrier (F4)"));
        connect(action, &QAction::triggered, this, &DateSaisie::ouvrir_calendrier);
        lineEdit()->addAction(action, QLineEdit::TrailingPosition);
        action_calendrier = action;
    } catch (const std::exception &) {
        // Sans icône : le clic et F4 ouvrent toujours le calendrier
    }
    lineEdit()->installEventFilter(this);
}

// The argument is ignored so that Qt's own popup stays off and does not compete with
// ouvrir_calendrier().
void DateSaisie::setCalendarPopup(bool)
{
    QDateTimeEdit::setCalendarPopup(false);
}

// The Qt setter is not virtual, so a call through the base class can still turn the popup on. This
// is checked again before each show, press and key.
void DateSaisie::_sans_calendrier_qt()
{
    if (QDateTimeEdit::calendarPopup())
        QDateTimeEdit::setCalendarPopup(false);
}

void DateSaisie::_oublier_frappe()
{
    _section_tapee.reset();
    _chiffres_tapes.clear();
}

void DateSaisie::ouvrir_calendrier()
{
    if (_ouverture_en_cours || !isEnabled() || isReadOnly())
        return;
    _ouverture_en_cours = true;
    const auto fin = qScopeGuard([this] { _ouverture_en_cours = false; });
    QPointer<DateSaisie> moi = this;
    widgets::ouvrir_calendrier(
        this, date().toString(FORMAT_ISO),
        [moi](const QString &iso) {
            if (!moi)
                return;
            moi->setDate(QDate::fromString(iso, FORMAT_ISO));
            // setDate() does not emit editingFinished, so a pick is announced as the end of an
            // entry.
            emit moi->editingFinished();
        },
        lineEdit());
}

void DateSaisie::mousePressEvent(QMouseEvent *evenement)
{
    _sans_calendrier_qt();
    QDateEdit::mousePressEvent(evenement);
    if (evenement->button() == Qt::LeftButton)
        QTimer::singleShot(0, this, &DateSaisie::ouvrir_calendrier);
}

void DateSaisie::keyPressEvent(QKeyEvent *evenement)
{
    _sans_calendrier_qt();
    const int touche = evenement->key();
    if (touche == Qt::Key_F4
        || (touche == Qt::Key_Down && evenement->modifiers().testFlag(Qt::AltModifier))) {
        ouvrir_calendrier();
        evenement->accept();
        return;
    }
    // Read before the base class handles the key, because that handling may itself move to another
    // section.
    const Section section = currentSection();
    const QString texte = evenement->text();
    QDateEdit::keyPressEvent(evenement);

    // A key other than a digit, or a digit typed in the year, breaks the sequence: the digits
    // counted so far no longer belong together.
    if (!que_des_chiffres(texte) || (section != DaySection && section != MonthSection)) {
        _oublier_frappe();
        return;
    }
    if (_section_tapee != section) {
        _section_tapee = section;
        _chiffres_tapes.clear();
    }
    _chiffres_tapes += texte;
    // Deux chiffres, ou un premier chiffre qui ne peut pas en commencer deux : on passe
    const int limite = section == DaySection ? 3 : 1;
    int valeur = 0;
    for (QChar c : _chiffres_tapes)
        valeur = valeur * 10 + c.digitValue();
    // In the day, « 4 » exceeds 3 and moves to the month at once, while « 1 » waits and « 12 »
    // moves on by its length. In the month, « 2 » already moves to the year. A leading 0 waits for
    // its second digit.
    if (_chiffres_tapes.size() >= 2 || valeur > limite) {
        _oublier_frappe();
        setSelectedSection(section == DaySection ? MonthSection : YearSection);
    }
}

void DateSaisie::focusInEvent(QFocusEvent *evenement)
{
    // A digit typed before the field was left must not pair up with one typed after coming back.
    _oublier_frappe();
    QDateEdit::focusInEvent(evenement);
}

void DateSaisie::showEvent(QShowEvent *evenement)
{
    _sans_calendrier_qt();
    QDateEdit::showEvent(evenement);
}

bool DateSaisie::eventFilter(QObject *objet, QEvent *evenement)
{
    if (objet == lineEdit()) {
        // While keyPressEvent() is running, a key that reaches the line passes through; without
        // the flag it would start keyPressEvent() again.
        if (evenement->type() == QEvent::KeyPress && !_dans_frappe) {
            // Touche envoyée droit à la ligne (celles que le calendrier fait suivre) :
            // traitée comme tapée dans l'éditeur, passage automatique compris
            _dans_frappe = true;
            const auto fin = qScopeGuard([this] { _dans_frappe = false; });
            keyPressEvent(static_cast<QKeyEvent *>(evenement));
            return true;
        }
        // A press on the text goes to the inner line, not to mousePressEvent(), so the popup is
        // scheduled here too. The event is not consumed.
        if (evenement->type() == QEvent::MouseButtonPress
            && static_cast<QMouseEvent *>(evenement)->button() == Qt::LeftButton) {
            _sans_calendrier_qt();
            QTimer::singleShot(0, this, &DateSaisie::ouvrir_calendrier);
        }
    }
    return QDateEdit::eventFilter(objet, evenement);
}

} // namespace app::ui::widgets
