// Colonnes à la carte : choix stockés par tableau, clé d'un tableau, prise en
// main automatique, gestionnaire des colonnes et menu d'en-tête.
#include "app/ui/colonnes.h"
#include "app/ui/colonnes_interne.h"

#include "app/depot_parametres.h"
#include "app/ui/export_excel.h"
#include "commun/texte.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QCalendarWidget>
#include <QMenu>
#include <QMetaClassInfo>
#include <QMouseEvent>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <algorithm>
#include <climits>
#include <cmath>
#include <exception>

namespace app::ui::colonnes {

using commun::Enregistrement;

namespace {

// The watcher belongs to the application and dies with it; the QPointer then falls back to null,
// so installer() can work again for a new application.
QPointer<_Guetteur> g_installe;

// Members of the stored record. Columns are logical indexes throughout: a list of hidden ones, a
// map from index as text to width, and a list giving the index found at each visual position. N
// holds the column count the choices were made for.
const QString CACHEES = QStringLiteral("cachees");
const QString LARGEURS = QStringLiteral("largeurs");
const QString ORDRE = QStringLiteral("ordre");
const QString N = QStringLiteral("n");

// Entier d'une valeur JSON (un réel entier compris) ; rien pour le reste
std::optional<int> entier(const QVariant &v)
{
    switch (commun::genre(v)) {
    case commun::Genre::Entier:
        // Genre::Entier takes in booleans too, so true is turned away here instead of being read
        // as column 1.
        if (v.typeId() == QMetaType::Bool)
            return std::nullopt;
        return int(v.toLongLong());
    case commun::Genre::Reel: {
        const double d = v.toDouble();
        // Tested before the cast, because converting a non-finite or out-of-range double to int is
        // undefined in C++.
        if (std::isfinite(d) && d >= INT_MIN && d <= INT_MAX)
            return int(d);
        return std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

// Les entiers d'une liste JSON, le reste sauté
QList<int> entiers(const QVariant &v)
{
    QList<int> resultat;
    if (v.typeId() != QMetaType::QVariantList)
        return resultat;
    for (const QVariant &e : v.toList())
        if (const auto n = entier(e))
            resultat << *n;
    return resultat;
}

// A value of another type gives an empty record, so callers can loop over the result without
// testing it.
Enregistrement objet(const QVariant &v)
{
    return v.metaType() == QMetaType::fromType<Enregistrement>() ? v.value<Enregistrement>() : Enregistrement();
}

QVariantList liste(const QList<int> &valeurs)
{
    QVariantList l;
    for (const int v : valeurs)
        l << v;
    return l;
}

// Valeur sans contenu : nulle, liste vide ou objet vide
bool sans_contenu(const QVariant &v)
{
    // Lets _sauver drop members that no longer say anything, such as the empty list left once the
    // last hidden column is shown again.
    if (commun::est_nul(v))
        return true;
    if (v.typeId() == QMetaType::QVariantList)
        return v.toList().isEmpty();
    if (v.metaType() == QMetaType::fromType<Enregistrement>())
        return v.value<Enregistrement>().vide();
    return false;
}

// A unit ending in ".widgets" is refused even with a good prefix: "app.ui.onglet_clients" is a
// screen, "app.ui.widgets" is not, and _ecran then keeps climbing to the next ancestor.
bool est_ecran(const QString &unite)
{
    return (unite.startsWith(QLatin1String("app.")) || unite.startsWith(QLatin1String("tavustock."))
            || unite.startsWith(QLatin1String("dialogue_")))
           && !unite.endsWith(QLatin1String(".widgets"));
}

// Remet le drapeau d'application à faux en sortie de portée, même sur une erreur
struct Application {
    // While the flag is up, _redimensionnee and _deplacee ignore the header's signals. Do not nest
    // two of these on one flag: the inner one would lower it too early.
    explicit Application(bool &drapeau) : d(drapeau) { d = true; }
    ~Application() { d = false; }
    bool &d;
};

} // namespace

// --- Enregistrement des choix d'un tableau ---

Enregistrement _lire(const QString &cle)
{
    // A failed read, invalid JSON and a value that is not an object all end as an empty record,
    // which the manager takes as no choice made.
    try {
        const QString texte = depot::parametre(_PREFIXE + cle, QString());
        if (texte.isEmpty())
            return {};
        const auto valeur = _lire_json(texte);
        return valeur ? objet(*valeur) : Enregistrement();
    } catch (const std::exception &) {
        return {};
    }
}

void _ecrire(const QString &cle, const Enregistrement &valeurs)
{
    try {
        if (valeurs.vide())
            depot::supprimer_parametre(_PREFIXE + cle);
        else
            depot::definir_parametre(_PREFIXE + cle, _ecrire_json(QVariant::fromValue(valeurs)));
    } catch (const std::exception &) {
        // Le choix reste appliqué à l'écran ; la ligne garde son contenu précédent.
    }
}

// --- Écran et clé d'un tableau ---

QString _unite(const QObject *objet)
{
    const QMetaObject *meta = objet->metaObject();
    // Starting at classInfoOffset skips the entries inherited from base classes.
    for (int i = meta->classInfoOffset(); i < meta->classInfoCount(); ++i)
        if (qstrcmp(meta->classInfo(i).name(), "unite") == 0)
            return QString::fromUtf8(meta->classInfo(i).value());
    return QString();
}

QString _nom_classe(const QObject *objet)
{
    const QString nom = QString::fromLatin1(objet->metaObject()->className());
    const qsizetype fin_portee = nom.lastIndexOf(QLatin1String("::"));
    return fin_portee < 0 ? nom : nom.mid(fin_portee + 2);
}

QObject *_ecran(const QObject *vue)
{
    for (QObject *o = vue->parent(); o; o = o->parent())
        if (est_ecran(_unite(o)))
            return o;
    return nullptr;
}

std::optional<QString> cle_tableau(QTableView *vue)
{
    QObject *ecran = _ecran(vue);
    if (!ecran)
        return std::nullopt;
    // The rank counts the tables that findChildren returns before this one and whose nearest
    // screen is the same; tables of a nested screen are left out. The second table of a class
    // Onglet in unit app.ui.x, with 7 columns, gets "app.ui.x.Onglet/1/7". Adding a table ahead of
    // it or changing its column count gives another key, and the choices stored under the old one
    // are no longer found.
    int rang = 0;
    for (QTableView *autre : ecran->findChildren<QTableView *>()) {
        if (autre == vue)
            break;
        if (_ecran(autre) == ecran)
            ++rang;
    }
    return _unite(ecran) + u'.' + _nom_classe(ecran) + u'/' + QString::number(rang) + u'/'
           + QString::number(vue->horizontalHeader()->count());
}

bool _concerne(const QObject *objet)
{
    const auto *vue = qobject_cast<const QTableView *>(objet);
    // A table already taken in hand answers false here; equiper relies on that to hand back the
    // existing manager instead of creating a second one.
    if (!vue || vue->property(_PROPRIETE).toBool())
        return false;
    if (vue->selectionMode() == QAbstractItemView::NoSelection)
        return false;
    const QHeaderView *entete = vue->horizontalHeader();
    // These conditions are tested again at each show, so a table that had one column or a hidden
    // header the first time can still be equipped later.
    if (entete->isHidden() || entete->count() < 2)
        return false;
    // QCalendarWidget draws its days with an internal table view, which must not get a column
    // menu.
    for (const QObject *o = vue->parent(); o; o = o->parent())
        if (qobject_cast<const QCalendarWidget *>(o))
            return false;
    return true;
}

// --- Prise en main des tableaux ---

bool _Guetteur::eventFilter(QObject *objet, QEvent *evenement)
{
    // The filter sits on the application and sees the events of every object, hence the cheap type
    // test first. It returns false in all cases, so the table still receives its show event.
    if (evenement->type() != QEvent::Show)
        return false;
    try {
        if (auto *vue = qobject_cast<QTableView *>(objet))
            equiper(vue);
    } catch (const std::exception &) {
        // Le tableau garde sa présentation d'écran.
    }
    return false;
}

_Guetteur *_installe() { return g_installe; }

void installer()
{
    auto *application = qobject_cast<QApplication *>(QCoreApplication::instance());
    // The cast gives null without an application, and also under a plain QCoreApplication. The
    // second test keeps a repeated call from adding another filter.
    if (!application || g_installe)
        return;
    g_installe = new _Guetteur(application);
    application->installEventFilter(g_installe);
}

GestionColonnes *equiper(QTableView *vue)
{
    if (!vue)
        return nullptr;
    // Covers two cases: a table already equipped returns its manager, while one that does not take
    // part has no such property and gives null.
    if (!_concerne(vue))
        return qobject_cast<GestionColonnes *>(vue->property(_PROPRIETE_GESTION).value<QObject *>());
    // Without a screen the table is left unmarked, so a later show tries again, for example once
    // it has been placed inside one.
    const auto cle = cle_tableau(vue);
    if (!cle)
        return nullptr;
    // Marqué d'abord : un gestionnaire qui échoue n'est pas retenté.
    vue->setProperty(_PROPRIETE, true);
    auto *gestion = new GestionColonnes(vue, *cle);
    vue->setProperty(_PROPRIETE_GESTION, QVariant::fromValue<QObject *>(gestion));
    return gestion;
}

// --- Gestionnaire : construction et restauration ---

GestionColonnes::GestionColonnes(QTableView *vue, const QString &cle)
    : QObject(vue), vue(vue), cle(cle), entete(vue->horizontalHeader())
{
    etat = _lire(cle);
    // Choices made for another number of columns would land on the wrong ones, so they are
    // dropped. An unreadable count is dropped as well, since an empty optional differs from any
    // int.
    if (etat.contient(N) && entier(etat.valeur(N)) != _nb())
        etat = Enregistrement();
    // Modes, widths and order have to be noted before appliquer() changes them: they are what
    // revenir_a_l_origine puts back.
    for (int c = 0; c < _nb(); ++c) {
        origine_modes.insert(c, entete->sectionResizeMode(c));
        origine_largeurs.insert(c, entete->sectionSize(c));
    }
    origine_ordre = ordre_visuel();

    entete->setSectionsMovable(true);
    // Qt emits customContextMenuRequested only under this policy.
    entete->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(entete, &QHeaderView::customContextMenuRequested, this, &GestionColonnes::_menu);
    connect(entete, &QHeaderView::sectionResized, this, &GestionColonnes::_redimensionnee);
    connect(entete, &QHeaderView::sectionMoved, this, &GestionColonnes::_deplacee);
    connect(entete, &QHeaderView::sectionHandleDoubleClicked, this, &GestionColonnes::_ajuster_au_contenu);

    // The header is a scroll area, so its mouse events arrive at the viewport and the filter must
    // be placed there.
    _viewport = entete->viewport();
    _viewport->installEventFilter(this);

    if (QAbstractItemModel *modele = vue->model()) {
        // After such model changes the header may have rebuilt its sections, so the choices are
        // put back each time.
        connect(modele, &QAbstractItemModel::modelReset, this, &GestionColonnes::_planifier);
        connect(modele, &QAbstractItemModel::layoutChanged, this, &GestionColonnes::_planifier);
        connect(modele, &QAbstractItemModel::rowsInserted, this, &GestionColonnes::_planifier);
        connect(modele, &QAbstractItemModel::columnsInserted, this, &GestionColonnes::_planifier);
        connect(modele, &QAbstractItemModel::columnsRemoved, this, &GestionColonnes::_planifier);
    }
    appliquer();
}

int GestionColonnes::_nb() const { return entete ? entete->count() : 0; }

QList<int> GestionColonnes::ordre_visuel() const
{
    QList<int> ordre;
    for (int v = 0; v < _nb(); ++v)
        ordre << entete->logicalIndex(v);
    return ordre;
}

QList<int> GestionColonnes::cachees() const { return entiers(etat.valeur(CACHEES)); }

Enregistrement GestionColonnes::largeurs() const { return objet(etat.valeur(LARGEURS)); }

void GestionColonnes::_planifier()
{
    // Waits for the next turn of the event loop, so that the header and the other slots finish
    // with the model's signal first. Passing this as context cancels the call if the manager is
    // destroyed meanwhile.
    QTimer::singleShot(0, this, [this] { appliquer(); });
}

void GestionColonnes::appliquer()
{
    if (!vue || !entete || etat.vide())
        return;
    const int nb = _nb();
    // Checked again because columns may have been added or removed since construction.
    if (etat.contient(N) && entier(etat.valeur(N)) != nb)
        return;
    // The resizes and moves below emit the same signals as the user's own; the flag keeps them
    // from being saved as new choices.
    const Application application(_application_en_cours);

    // This only hides and never shows, so columns hidden by the screen itself stay hidden.
    for (const int c : cachees())
        if (c >= 0 && c < nb)
            vue->setColumnHidden(c, true);

    for (const auto &[nom, valeur] : largeurs()) {
        bool ok = false;
        const int c = nom.toInt(&ok);
        const auto largeur = entier(valeur);
        if (!ok || c < 0 || c >= nb || !largeur)
            continue;
        // A width set by hand does not hold under Stretch or ResizeToContents, so the mode changes
        // before the size.
        if (entete->sectionResizeMode(c) != QHeaderView::Interactive)
            entete->setSectionResizeMode(c, QHeaderView::Interactive);
        if (entete->sectionSize(c) != *largeur)
            entete->resizeSection(c, *largeur);
    }

    const QList<int> ordre = entiers(etat.valeur(ORDRE));
    // The order is applied only if it holds each index from 0 to nb - 1 exactly once. With 3
    // columns, [2, 0, 1] sorts to [0, 1, 2] and passes, while [0, 0, 2] fails at position 1. The
    // size test comes first and keeps trie[i] in range.
    QList<int> trie = ordre;
    std::sort(trie.begin(), trie.end());
    bool permutation = ordre.size() == nb && !ordre.isEmpty();
    for (int i = 0; permutation && i < nb; ++i)
        permutation = trie[i] == i;
    if (!permutation)
        return;
    // Fills positions from left to right, so a later move never disturbs those already set. For
    // [2, 0, 1] starting from 0, 1, 2: column 2 moves from position 2 to 0, which gives 2, 0, 1,
    // and the next two steps find nothing to move.
    for (int p = 0; p < nb; ++p) {
        const int a = entete->visualIndex(ordre[p]);
        if (a != p)
            entete->moveSection(a, p);
    }
}

void GestionColonnes::_sauver()
{
    const int nb = _nb();
    etat.definir(N, nb);
    // Only members with content are copied, and N is added only if something else remains. A
    // record holding nothing but the count would otherwise keep a row alive; left empty, it makes
    // _ecrire delete the row.
    Enregistrement utile;
    for (const auto &[nom, valeur] : etat)
        if (nom != N && !sans_contenu(valeur))
            utile.definir(nom, valeur);
    if (!utile.vide())
        utile.definir(N, nb);
    _ecrire(cle, utile);
}

// --- Gestionnaire : souris et choix de l'utilisateur ---

bool GestionColonnes::eventFilter(QObject *objet, QEvent *evenement)
{
    // Le type d'abord : pendant sa destruction, l'en-tête envoie encore des
    // événements à sa zone, et il ne faut plus le toucher.
    const QEvent::Type type = evenement->type();
    if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease)
        _filtrer(objet, evenement);
    // The event is only observed; the header must still receive it to carry out the drag itself.
    return false;
}

std::optional<int> GestionColonnes::_colonne_au_bord(int x) const
{
    for (int v = 0; v < _nb(); ++v) {
        const int c = entete->logicalIndex(v);
        // A hidden section has no width, so its edge would coincide with a neighbour's and could
        // be picked in its place.
        if (entete->isSectionHidden(c))
            continue;
        const int bord = entete->sectionViewportPosition(c) + entete->sectionSize(c);
        // The first edge from the left within the margin wins: with edges at 100 and 108, a press
        // at 104 is 4 pixels from both and gives the column ending at 100.
        if (std::abs(x - bord) <= _MARGE_BORD)
            return c;
    }
    return std::nullopt;
}

bool GestionColonnes::_filtrer(QObject *objet, QEvent *evenement)
{
    if (objet != _viewport || !entete)
        return false;
    if (evenement->type() == QEvent::MouseButtonPress) {
        const auto *souris = static_cast<QMouseEvent *>(evenement);
        if (souris->button() != Qt::LeftButton)
            return false;
        // Raised from the left press to the release, this is how _redimensionnee tells a drag from
        // a resize caused by layout or code.
        _souris = true;
        const auto c = _colonne_au_bord(souris->position().toPoint().x());
        if (c) {
            const auto mode = entete->sectionResizeMode(*c);
            // In the remaining modes the header would refuse the drag. The filter runs before the
            // header handles the press, so the column is already Interactive when the drag begins.
            // Stretch columns keep their mode.
            if (mode != QHeaderView::Interactive && mode != QHeaderView::Stretch) {
                // Largeur lue avant de changer de mode : la colonne garde son aspect.
                const int largeur = entete->sectionSize(*c);
                entete->setSectionResizeMode(*c, QHeaderView::Interactive);
                entete->resizeSection(*c, largeur);
            }
        }
    } else if (evenement->type() == QEvent::MouseButtonRelease) {
        _souris = false;
    }
    return false;
}

void GestionColonnes::_redimensionnee(int colonne, int, int nouvelle)
{
    // Hiding a column is reported as a resize to 0, which must not be stored as its width.
    if (!_souris || _application_en_cours || nouvelle <= 0)
        return;
    Enregistrement l = largeurs();
    l.definir(QString::number(colonne), nouvelle);
    etat.definir(LARGEURS, QVariant::fromValue(l));
    _sauver();
}

void GestionColonnes::_ajuster_au_contenu(int colonne)
{
    if (!vue || !entete || entete->sectionResizeMode(colonne) == QHeaderView::Stretch)
        return;
    entete->setSectionResizeMode(colonne, QHeaderView::Interactive);
    vue->resizeColumnToContents(colonne);
    // Stored directly, because the double click comes after the first release has lowered _souris,
    // so _redimensionnee ignores this resize.
    Enregistrement l = largeurs();
    l.definir(QString::number(colonne), entete->sectionSize(colonne));
    etat.definir(LARGEURS, QVariant::fromValue(l));
    _sauver();
}

void GestionColonnes::_deplacee()
{
    if (_application_en_cours || !entete)
        return;
    const QList<int> ordre = ordre_visuel();
    // Dragging the columns back to their first arrangement removes the entry, so that no order is
    // kept for nothing.
    if (ordre == origine_ordre)
        etat.retirer(ORDRE);
    else
        etat.definir(ORDRE, liste(ordre));
    _sauver();
}

// --- Menu d'en-tête ---

QString GestionColonnes::_libelle(int colonne) const
{
    if (!vue || !vue->model())
        return QString();
    const QVariant texte = vue->model()->headerData(colonne, Qt::Horizontal, Qt::DisplayRole);
    if (!texte.isValid())
        return QString();
    // A heading on two lines becomes a single line of menu text. An empty result keeps the column
    // out of the menu, as colonnes_proposees skips it.
    return commun::texte::nettoyer(texte.toString().replace(u'\n', u' '));
}

QList<int> GestionColonnes::colonnes_proposees() const
{
    const QList<int> masquees = cachees();
    QList<int> proposees;
    for (const int c : ordre_visuel()) {
        if (_libelle(c).isEmpty())
            continue;
        // Une colonne que l'écran cache lui-même n'est ni montrée ni cachée ici.
        if (vue->isColumnHidden(c) && !masquees.contains(c))
            continue;
        proposees << c;
    }
    return proposees;
}

QMenu *GestionColonnes::construire_menu()
{
    auto *menu = new QMenu(vue);
    menu->addAction(QStringLiteral("Colonnes à afficher"))->setEnabled(false);

    const QList<int> masquees = cachees();
    const QList<int> proposees = colonnes_proposees();
    const auto montrees = std::count_if(proposees.begin(), proposees.end(),
                                        [&](int c) { return !masquees.contains(c); });
    for (const int c : proposees) {
        QAction *entree = menu->addAction(_libelle(c));
        const bool montree = !masquees.contains(c);
        entree->setCheckable(true);
        entree->setChecked(montree);
        // La dernière colonne montrée ne peut pas être décochée.
        entree->setEnabled(!(montree && montrees == 1));
        // Connected after setChecked, otherwise building the menu would itself call basculer. The
        // captured index is logical and stays right if columns have been moved.
        connect(entree, &QAction::toggled, this, [this, c](bool visible) { basculer(c, visible); });
    }
    menu->addSeparator();
    QAction *tout = menu->addAction(QStringLiteral("Tout afficher"), this, &GestionColonnes::tout_afficher);
    tout->setEnabled(!masquees.isEmpty());
    menu->addAction(QStringLiteral("Ajuster les largeurs au contenu"), this, &GestionColonnes::ajuster_toutes);
    QAction *origine = menu->addAction(QStringLiteral("Revenir à l'affichage d'origine"), this,
                                       &GestionColonnes::revenir_a_l_origine);
    origine->setEnabled(!etat.vide());
    menu->addSeparator();
    menu->addAction(QStringLiteral("Exporter ce tableau vers Excel\u2026"), this, &GestionColonnes::exporter_excel);
    return menu;
}

void GestionColonnes::_menu(const QPoint &position)
{
    if (!entete)
        return;
    // exec runs its own event loop, during which the table may be destroyed along with its child
    // menu and this manager. Hence the QPointer, and no member is used after exec. When the menu
    // survives it is deleted, or each right click would leave one more on the table.
    const QPointer<QMenu> menu = construire_menu();
    menu->exec(entete->mapToGlobal(position));
    if (menu)
        menu->deleteLater();
}

void GestionColonnes::basculer(int colonne, bool visible)
{
    QList<int> masquees = cachees();
    // Removed before being added back, so the list never holds a column twice.
    masquees.removeAll(colonne);
    if (!visible)
        masquees << colonne;
    std::sort(masquees.begin(), masquees.end());
    etat.definir(CACHEES, liste(masquees));
    vue->setColumnHidden(colonne, !visible);
    _sauver();
}

void GestionColonnes::tout_afficher()
{
    // Only the columns hidden from the menu come back, not those the screen hides. The list has to
    // be read before it is emptied below.
    for (const int c : cachees())
        vue->setColumnHidden(c, false);
    etat.definir(CACHEES, QVariantList());
    _sauver();
}

void GestionColonnes::ajuster_toutes()
{
    // Widths are gathered in one record and saved once after the loop, not once per column. Hidden
    // and Stretch columns keep whatever entry they had.
    Enregistrement l = largeurs();
    for (int c = 0; c < _nb(); ++c) {
        if (vue->isColumnHidden(c) || entete->sectionResizeMode(c) == QHeaderView::Stretch)
            continue;
        entete->setSectionResizeMode(c, QHeaderView::Interactive);
        vue->resizeColumnToContents(c);
        l.definir(QString::number(c), entete->sectionSize(c));
    }
    etat.definir(LARGEURS, QVariant::fromValue(l));
    _sauver();
}

void GestionColonnes::revenir_a_l_origine()
{
    {
        // Keeps the moves and resizes of this block from being saved as choices. The block must
        // come before etat is emptied, since cachees() reads from it.
        const Application application(_application_en_cours);
        for (const int c : cachees())
            vue->setColumnHidden(c, false);
        const int nb = _nb();
        for (auto it = origine_modes.cbegin(); it != origine_modes.cend(); ++it) {
            if (it.key() >= nb)
                continue;
            entete->setSectionResizeMode(it.key(), it.value());
            if (it.value() == QHeaderView::Interactive)
                entete->resizeSection(it.key(), origine_largeurs.value(it.key()));
        }
        // Same left-to-right placing as in appliquer; columns that no longer exist are skipped.
        for (int p = 0; p < origine_ordre.size() && p < nb; ++p) {
            const int c = origine_ordre[p];
            if (c >= nb)
                continue;
            const int a = entete->visualIndex(c);
            if (a != p)
                entete->moveSection(a, p);
        }
    }
    // Writing the empty record deletes the stored row, and from then on appliquer() returns at
    // once.
    etat = Enregistrement();
    _ecrire(cle, etat);
}

void GestionColonnes::exporter_excel()
{
    QWidget *fenetre = vue->window();
    QString titre = fenetre->windowTitle();
    if (titre.isEmpty())
        titre = QStringLiteral("Tableau");
    // The current tab's text takes precedence: a window "Stock" open on the tab "Mouvements"
    // exports under "Mouvements". An empty tab text leaves the window title in place.
    if (QTabWidget *onglets = export_excel::onglets_de(fenetre)) {
        const QString page = onglets->tabText(onglets->currentIndex());
        if (!page.isEmpty())
            titre = page;
    }
    export_excel::exporter(fenetre, vue, titre);
}

} // namespace app::ui::colonnes
