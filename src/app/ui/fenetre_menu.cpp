// La fenêtre à onglets d'un menu et ses lignes.
#include "app/ui/fenetre_menu.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QVBoxLayout>

namespace app::ui::fenetre_menu {

namespace {

// Written by _ligne between a label and its shortcut, and searched for by cle_bouton. Both have to
// use this one constant, or the keys of `boutons` would keep the shortcut.
const QString SUFFIXE_RACCOURCI = QStringLiteral("   (");

// Le libellé sous lequel un bouton est rangé dans `boutons`.
QString cle_bouton(const QString &texte)
{
    // Everything from the first suffix on is cut: "&Sauvegarder   (Ctrl+S)" is filed under
    // "Sauvegarder". A text without the suffix is kept whole.
    QString libelle = _sans_marque(texte);
    const qsizetype i = libelle.indexOf(SUFFIXE_RACCOURCI);
    return i >= 0 ? libelle.left(i) : libelle;
}

// An empty label counts as no label, so the callers fall back on the text of the action or entry.
bool libelle_donne(const Entree &entree) { return entree.libelle && !entree.libelle->isEmpty(); }

// Une bulle qui ne fait que répéter le texte (ce que Qt rend sans bulle propre) n'est pas copiée.
void copier_bulle(const QAction *action, QPushButton *bouton)
{
    // Both sides go through _cle, so a bubble that differs from the text by a "&" or a final
    // ellipsis still counts as a repeat.
    const QString bulle = action->toolTip();
    if (!bulle.isEmpty() && _cle(bulle) != _cle(action->text()))
        bouton->setToolTip(bulle);
}

} // namespace

QString _sans_marque(const QString &texte) { return QString(texte).remove(QLatin1Char('&')); }

QString _cle(const QString &texte)
{
    // Trimming comes first, otherwise a trailing blank would hide the ellipsis from endsWith.
    // "&Importer des clients … " becomes "Importer des clients".
    QString cle = _sans_marque(texte).trimmed();
    if (cle.endsWith(QChar(0x2026))) {
        cle.chop(1);
        while (!cle.isEmpty() && cle.back().isSpace())
            cle.chop(1);
    }
    // Runs on what the first cut left, so the order shows: "Texte...…" loses both endings, while
    // "Texte…..." loses the three dots and stays "Texte…".
    if (cle.endsWith(QStringLiteral("..."))) {
        cle.chop(3);
        while (!cle.isEmpty() && cle.back().isSpace())
            cle.chop(1);
    }
    return cle;
}

ActionsParCle toutes_les_actions(QMainWindow *fenetre)
{
    ActionsParCle actions;
    for (QAction *entree_barre : fenetre->menuBar()->actions()) {
        if (!entree_barre->menu())
            continue;
        // An entry that opens a submenu is itself listed, but the content of that submenu is not
        // walked.
        for (QAction *action : entree_barre->menu()->actions()) {
            if (action->isSeparator() || action->text().isEmpty())
                continue;
            const QString cle = _cle(action->text());
            // The first action met keeps the key here, whereas the constructor of FenetreMenu lets
            // the last one of its own menu win.
            if (!actions.contains(cle))
                actions.insert(cle, action);
        }
    }
    return actions;
}

// --- Fenêtre ---

FenetreMenu::FenetreMenu(QMainWindow *fenetre, const QString &titre, QMenu *menu, const TableOnglets &table,
                         const QList<Entree> &pied, QWidget *parent)
    : QDialog(parent ? parent : fenetre)
{
    setWindowTitle(titre);
    setMinimumWidth(620);
    resize(720, 520);

    // The list keeps the menu order for the "Autres" tab; the hash beside it has no order and
    // serves only for lookups.
    QList<QAction *> actions_menu;
    ActionsParCle cles_menu;
    for (QAction *action : menu->actions()) {
        if (action->isSeparator() || action->text().isEmpty())
            continue;
        actions_menu << action;
        cles_menu.insert(_cle(action->text()), action);  // la dernière l'emporte
    }
    const ActionsParCle toutes = toutes_les_actions(fenetre);
    // Filled by _ligne while the tabs are built, then read to find what is left over. The tabs
    // therefore have to be built before "Autres".
    QSet<QString> rangees;

    onglets = new QTabWidget;
    for (const auto &[titre_onglet, entrees] : table) {
        QList<Ligne> lignes;
        for (const Entree &entree : entrees)
            if (const std::optional<Ligne> ligne = _ligne(entree, cles_menu, toutes, rangees))
                lignes << *ligne;
        // A group whose entries all came back without a line gets no tab, rather than an empty
        // one.
        if (!lignes.isEmpty())
            onglets->addTab(_page(lignes), titre_onglet);
    }

    // Rien ne disparaît : ce qu'aucun onglet ne place ni aucun pied ne nomme.
    QSet<QString> cles_pied;
    for (const Entree &entree : pied)
        cles_pied.insert(_cle(entree.texte));
    QList<Ligne> autres;
    for (QAction *action : actions_menu) {
        const QString cle = _cle(action->text());
        // _ligne adds the key to `rangees`, so a second menu action with the same key is skipped
        // here and "Autres" shows it once.
        if (rangees.contains(cle) || cles_pied.contains(cle))
            continue;
        if (const std::optional<Ligne> ligne = _ligne(Entree{action->text(), {}, {}, {}, {}}, cles_menu, toutes, rangees))
            autres << *ligne;
    }
    if (!autres.isEmpty())
        onglets->addTab(_page(autres), QStringLiteral("Autres"));

    auto *barre_pied = new QHBoxLayout;
    for (const Entree &entree : pied) {
        const QString cle = _cle(entree.texte);
        // The menu of this window has priority; the other menus of the bar are only a fallback,
        // and an unknown key gives null.
        QAction *action = cles_menu.value(cle, toutes.value(cle));
        if (!action || !action->isVisible())
            continue;
        auto *bouton = new QPushButton(libelle_donne(entree) ? *entree.libelle : _sans_marque(action->text()));
        // Read once, at construction: a later change of the action does not reach the button.
        bouton->setEnabled(action->isEnabled());
        copier_bulle(action, bouton);
        connect(bouton, &QPushButton::clicked, this, [this, action] { _choisir(QPointer<QAction>(action)); });
        // Footer buttons carry no shortcut, so removing the "&" is enough for the key. Inserted
        // after the tabs, they replace a tab button of the same label.
        boutons.insert(_sans_marque(bouton->text()), bouton);
        barre_pied->addWidget(bouton);
    }
    barre_pied->addStretch();
    auto *fermer = new QDialogButtonBox(QDialogButtonBox::Close);
    fermer->button(QDialogButtonBox::Close)->setText(QStringLiteral("Fermer"));
    connect(fermer, &QDialogButtonBox::rejected, this, &QDialog::reject);
    barre_pied->addWidget(fermer);

    // The tabs and footer buttons were created without a parent; installing them in this layout
    // makes them children of the dialog.
    auto *disposition = new QVBoxLayout(this);
    disposition->addWidget(onglets);
    disposition->addLayout(barre_pied);
}

std::optional<FenetreMenu::Ligne> FenetreMenu::_ligne(const Entree &entree, const ActionsParCle &cles_menu,
                                                      const ActionsParCle &toutes, QSet<QString> &rangees)
{
    QPushButton *bouton = nullptr;
    // An entry with its own function is neither looked up in the menus nor noted in `rangees`: a
    // menu action with the same text would still appear under "Autres".
    if (entree.fonction) {
        const bool utilisable = entree.actif ? entree.actif() : true;
        bouton = new QPushButton(libelle_donne(entree) ? *entree.libelle : entree.texte);
        bouton->setEnabled(utilisable);
        connect(bouton, &QPushButton::clicked, this, [this, fonction = entree.fonction] { _choisir(fonction); });
    } else {
        const QString cle = _cle(entree.texte);
        QAction *action = cles_menu.value(cle, toutes.value(cle));
        // Leaves before any widget is created, so a rejected entry has nothing to free.
        if (!action || !action->isVisible())
            return std::nullopt;
        // Only actions of this menu are noted, since only they can end up in "Autres". Nothing is
        // refused here, so an action named in two tabs gets a button in each.
        if (cles_menu.contains(cle))
            rangees.insert(cle);
        bouton = new QPushButton(libelle_donne(entree) ? *entree.libelle : _sans_marque(action->text()));
        bouton->setEnabled(action->isEnabled());
        copier_bulle(action, bouton);
        const QString raccourci = action->shortcut().toString(QKeySequence::PortableText);
        if (!raccourci.isEmpty())
            bouton->setText(bouton->text() + SUFFIXE_RACCOURCI + raccourci + QStringLiteral(")"));
        connect(bouton, &QPushButton::clicked, this, [this, action] { _choisir(QPointer<QAction>(action)); });
    }
    bouton->setMinimumWidth(280);
    bouton->setStyleSheet(QStringLiteral("text-align: left; padding-left: 12px;"));
    boutons.insert(cle_bouton(libelle_donne(entree) ? *entree.libelle : bouton->text()), bouton);
    auto *description = new QLabel(entree.description);
    description->setWordWrap(true);
    description->setStyleSheet(QStringLiteral("color: #888;"));
    return Ligne{bouton, description};
}

QWidget *FenetreMenu::_page(const QList<Ligne> &lignes)
{
    auto *contenu = new QWidget;
    auto *grille = new QGridLayout(contenu);
    grille->setColumnStretch(1, 1);
    grille->setVerticalSpacing(10);
    for (int i = 0; i < lignes.size(); ++i) {
        grille->addWidget(lignes[i].first, i, 0, Qt::AlignTop);
        grille->addWidget(lignes[i].second, i, 1, Qt::AlignVCenter);
    }
    // The row after the last line takes the spare height and keeps the lines at the top: with 3
    // lines in rows 0 to 2, row 3 stretches.
    grille->setRowStretch(lignes.size(), 1);
    auto *defilement = new QScrollArea;
    // Lets the content follow the width of the window, so the descriptions wrap instead of keeping
    // their own width.
    defilement->setWidgetResizable(true);
    defilement->setFrameShape(QFrame::NoFrame);
    defilement->setWidget(contenu);
    return defilement;
}

void FenetreMenu::_choisir(Cible cible)
{
    // Stored before accept(), because ouvrir reads the choice as soon as exec() returns.
    _a_lancer = std::move(cible);
    accept();
}

void FenetreMenu::lancer_choix()
{
    // The choice is emptied before it runs, so a second call, even one made from inside the
    // action, launches nothing.
    Cible cible = std::exchange(_a_lancer, std::monostate{});
    if (auto *action = std::get_if<QPointer<QAction>>(&cible)) {
        // The pointer is null if the action was destroyed after the click; nothing is launched
        // then.
        if (*action)
            (*action)->trigger();
    } else if (auto *fonction = std::get_if<std::function<void()>>(&cible)) {
        (*fonction)();
    }
}

QPointer<FenetreMenu> ouvrir(QMainWindow *fenetre, const QString &titre, QMenu *menu, const TableOnglets &onglets,
                             const QList<Entree> &pied)
{
    // exec() runs a nested event loop in which the dialog can be destroyed with its parent window,
    // hence the guarded pointer and its second test after exec().
    QPointer<FenetreMenu> dialogue = new FenetreMenu(fenetre, titre, menu, onglets, pied);
    // Détruite au prochain tour de boucle, même si l'action choisie lève.
    struct Liberation {
        QPointer<FenetreMenu> &d;
        ~Liberation()
        {
            if (d)
                d->deleteLater();
        }
    } liberation{dialogue};
    // Fermée avant de lancer : les boîtes de l'action passent devant.
    if (dialogue->exec() == QDialog::Accepted && dialogue)
        dialogue->lancer_choix();
    return dialogue;
}

} // namespace app::ui::fenetre_menu
