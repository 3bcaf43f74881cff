/*
 * Shows the article catalogue as a sortable, filterable table where the base price can be edited
 * in place and articles can be archived, reactivated or deleted. Data takes one path: _rafraichir
 * loads the fiches into _fiches, _afficher filters them and rebuilds every row, and each cell
 * carries the article's name so that selections and edits find their fiche again. Each change goes
 * through catalogue_articles, then through _apres_modification, which reloads the page and tells
 * listeners. The _chargement flag is shared between the rebuild and _cellule_modifiee, so cells
 * written by the code are not taken for prices typed by the user.
 */
#include "app/ui/onglet_articles.h"

#include "app/base_donnees.h"
#include "app/ui/widgets.h"
#include "articles_communs.h"
#include "commun/nombres.h"
#include "commun/texte.h"
#include "diagnostic.h"
#include "permissions.h"
#include "permissions_ecrans.h"
#include "tavustock/ui/widgets.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QVBoxLayout>

#include <cmath>

namespace app::ui::onglet_articles {

using catalogue_articles::FicheCatalogue;
using tavustock::ui::widgets::item_nombre;
using tavustock::ui::widgets::ItemTri;

// The position of each header must match the COL_ constants and the order in which cellules()
// pushes its items; moving one means moving all three.
const QStringList ENTETES = {
    QStringLiteral("Article"),           QStringLiteral("Catégorie"),     QStringLiteral("Unité"),
    QStringLiteral("Stock total"),       QStringLiteral("Sources (quantité)"),
    QStringLiteral("Prix de base (DH)"), QStringLiteral("Prix spéciaux"), QStringLiteral("Seuil réappro"),
    QStringLiteral("Prix de revient"),   QStringLiteral("Code-barres"),
};

// The first entry has to stay the neutral one: effacer_filtres and reactivation go back to index
// 0, and _maj_tout_afficher treats any higher index as an active filter. The key of the last entry
// must equal ETAT_ARCHIVES, which decides what _rafraichir loads.
const QList<QPair<QString, QString>> ETATS = {
    {QStringLiteral("Tous les articles"), QString()},
    {QStringLiteral("En stock"), QStringLiteral("en_stock")},
    {QStringLiteral("En rupture"), QStringLiteral("rupture")},
    {QStringLiteral("Sous le seuil"), QStringLiteral("sous_seuil")},
    {QStringLiteral("Sans source"), QStringLiteral("sans_source")},
    {QStringLiteral("Archivés"), QStringLiteral("archives")},
};

namespace {

// « Sources (quantité) » prend la place qui reste, sans passer sous la largeur de
// son en-tête : quand les autres colonnes ne lui en laissent pas assez, elle
// garde cette largeur et le tableau défile.
class GardeLargeurSources : public QObject {
public:
    explicit GardeLargeurSources(QTableWidget *tableau) : QObject(tableau), _tableau(tableau)
    {
        // Les autres colonnes suivent leur contenu : revoir la place à chaque changement.
        connect(tableau->horizontalHeader(), &QHeaderView::sectionResized, this, [this](int colonne) {
            // ajuster() resizes the Sources column itself, which emits sectionResized again;
            // skipping that column keeps the two from calling each other in a loop.
            if (colonne != COL_SOURCES)
                ajuster();
        });
    }

    // Installed on the table's viewport. Show matters as much as Resize, because ajuster() gives
    // up while the table is hidden and the column widths may have changed meanwhile. The event is
    // only observed and continues on its way.
    bool eventFilter(QObject *objet, QEvent *evenement) override
    {
        if (evenement->type() == QEvent::Resize || evenement->type() == QEvent::Show)
            ajuster();
        return QObject::eventFilter(objet, evenement);
    }

    void ajuster()
    {
        if (!_tableau->isVisible())
            return;
        QHeaderView *entete = _tableau->horizontalHeader();
        const int besoin = entete->fontMetrics().horizontalAdvance(ENTETES[COL_SOURCES]) + 32;
        int autres = 0;
        for (int c = 0; c < _tableau->columnCount(); ++c)
            if (c != COL_SOURCES)
                autres += entete->sectionSize(c);
        // With a header text 120 pixels wide, besoin is 152. In a viewport of 900, other columns
        // totalling 700 leave 200, so the column stretches; if they total 780, only 120 is left,
        // so it is fixed at 152 and the row of 932 pixels scrolls.
        const bool assez = _tableau->viewport()->width() - autres >= besoin;
        if (assez) {
            entete->setSectionResizeMode(COL_SOURCES, QHeaderView::Stretch);
        } else {
            // The mode has to change first: while a section is in Stretch mode the header computes
            // its width and an explicit size would not hold.
            entete->setSectionResizeMode(COL_SOURCES, QHeaderView::Interactive);
            entete->resizeSection(COL_SOURCES, besoin);
        }
    }

private:
    QTableWidget *_tableau;
};

const QString ETAT_ARCHIVES = QStringLiteral("archives");
const QString TIRET = QStringLiteral("—");

// A combo box without items has no current data, which gives an empty string here;
// _recharger_listes meets this case on its first run.
QString donnee_courante(const QComboBox *combo)
{
    return combo->currentData().toString();
}

// Remet _chargement et le tri en place à toute sortie de la reconstruction
class GardeChargement {
public:
    GardeChargement(bool &chargement, QTableWidget *tableau) : chargement_(chargement), tableau_(tableau)
    {
        chargement_ = true;
    }
    ~GardeChargement()
    {
        // Turning sorting back on sorts the table at once by the column of the header's indicator.
        // This happens while the flag is still true, so a signal raised by the sort is ignored by
        // _cellule_modifiee.
        tableau_->setSortingEnabled(true);
        chargement_ = false;
    }
    GardeChargement(const GardeChargement &) = delete;
    GardeChargement &operator=(const GardeChargement &) = delete;

private:
    bool &chargement_;
    QTableWidget *tableau_;
};

// Two sources give a text such as "Dépôt (12,00) · Magasin (3,50)", in the order in which the
// fiche holds them.
QString texte_sources(const FicheCatalogue &fiche)
{
    if (fiche.sources.isEmpty())
        return QStringLiteral("aucune source");
    QStringList parts;
    for (const auto &s : fiche.sources)
        parts << s.source + QStringLiteral(" (") + _nombre(s.quantite) + QStringLiteral(")");
    return parts.join(QStringLiteral(" · "));
}

// Les dix cellules d'une fiche, dans l'ordre des colonnes
QList<QTableWidgetItem *> cellules(const FicheCatalogue &f)
{
    QList<QTableWidgetItem *> c;
    // The key is the case-folded bare name, without the archive suffix, so upper and lower case or
    // the archived state do not count in it.
    c << new ItemTri(f.actif ? f.nom : f.nom + SUFFIXE_ARCHIVE, commun::texte::replier_casse(f.nom));
    c << new ItemTri(f.categorie);
    c << new ItemTri(_texte_unite(f.unite));
    // Having no source differs from having sources with nothing in stock: the first shows a dash
    // with a key far below any real quantity, the second shows its total as a number.
    c << (f.sources.isEmpty() ? new ItemTri(TIRET, -1e18) : item_nombre(f.stock_total));
    c << new ItemTri(texte_sources(f), double(f.sources.size()));
    // A missing price is not a price of zero. It leaves the cell blank with the key -1, below the
    // lowest price _lire_prix accepts, which is 0. The alignment is set by hand because this cell
    // does not come from item_nombre.
    if (f.prix_base) {
        c << item_nombre(*f.prix_base);
    } else {
        auto *vide = new ItemTri(QString(), -1.0);
        vide->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        c << vide;
    }
    c << new ItemTri(f.prix_speciaux ? QString::number(f.prix_speciaux) + QStringLiteral(" client(s)") : QString(),
                     double(f.prix_speciaux));
    // Here and for the cost price below, zero stands for "not set" and is left blank, with 0 as
    // its key.
    c << (f.seuil != 0.0 ? item_nombre(f.seuil) : new ItemTri(QString(), 0.0));
    c << (f.prix_revient != 0.0 ? item_nombre(f.prix_revient) : new ItemTri(QString(), 0.0));
    c << new ItemTri(f.code_barres);
    return c;
}

}  // namespace

QString _nombre(double v)
{
    return commun::nombres::texte_francais(v, 2);
}

QString _nombre(const QString &v)
{
    return _nombre(commun::nombres::lire_reel(v).value_or(0.0));
}

bool _base_ouverte()
{
    return base_donnees::_connexion() != nullptr;
}

QString _texte_unite(const QString &unite)
{
    return unite.isEmpty() ? TIRET : unite;
}

// Typed "1 234,50" loses its space, becomes "1234.50" and is read as 1234.5. Ordinary spaces and
// the narrow no-break space U+202F are removed inside the number too, so a displayed price can be
// typed back as it stands. An empty text is a valid answer meaning no price, and zero is accepted.
std::optional<double> _lire_prix(const QString &texte)
{
    QString t = texte.trimmed();
    t.remove(QChar(0x0020));
    t.remove(QChar(0x202F));
    t.replace(QChar(','), QChar('.'));
    if (t.isEmpty())
        return std::nullopt;
    // lire_decimal refuse « inf », « nan » et les exposants hors des doubles
    const auto valeur = commun::nombres::lire_decimal(t);
    if (!valeur || !std::isfinite(*valeur))
        throw ErreurPrixSaisi("Entrez un nombre, par exemple 27 ou 27,50.");
    if (*valeur < 0)
        throw ErreurPrixSaisi("Le prix ne peut pas être négatif.");
    return valeur;
}

OngletArticles::OngletArticles(QWidget *parent) : QWidget(parent)
{
    recherche = new QLineEdit;
    recherche->setPlaceholderText(QStringLiteral("Rechercher un article ou un code-barres…"));
    recherche->setClearButtonEnabled(true);
    connect(recherche, &QLineEdit::textChanged, this, [this] { diagnostic::garder([this] { _afficher(); }); });

    filtre_categorie = new QComboBox;
    filtre_source = new QComboBox;
    filtre_etat = new QComboBox;
    // Filled before the signal is connected just below: the first addItem moves the current index
    // from -1 to 0, and _rafraichir would then run before the table exists.
    for (const auto &[libelle, cle] : ETATS)
        filtre_etat->addItem(libelle, cle);
    // Unlike the search field, which only filters the fiches already loaded, a combo box triggers
    // a reload, since the archived state changes what has to be read.
    for (QComboBox *combo : {filtre_categorie, filtre_source, filtre_etat})
        connect(combo, &QComboBox::currentIndexChanged, this,
                [this] { diagnostic::garder([this] { _rafraichir(); }); });

    bouton_tout_afficher = new QPushButton(QStringLiteral("Tout afficher"));
    bouton_tout_afficher->setProperty("role", QStringLiteral("lien"));
    connect(bouton_tout_afficher, &QPushButton::clicked, this,
            [this] { diagnostic::garder([this] { effacer_filtres(); }); });

    auto *filtres = new widgets::RangeeSouple(nullptr, 6);
    filtres->addWidget(new QLabel(QStringLiteral("Article")));
    filtres->addWidget(recherche);
    filtres->addWidget(new QLabel(QStringLiteral("Catégorie")));
    filtres->addWidget(filtre_categorie);
    filtres->addWidget(new QLabel(QStringLiteral("Source")));
    filtres->addWidget(filtre_source);
    filtres->addWidget(new QLabel(QStringLiteral("Afficher")));
    filtres->addWidget(filtre_etat);
    filtres->addWidget(bouton_tout_afficher);
    recherche->setMinimumWidth(220);

    bouton_nouveau = new QPushButton(QStringLiteral("Nouvel article…"));
    bouton_nouveau->setProperty("role", QStringLiteral("primaire"));
    bouton_modifier = new QPushButton(QStringLiteral("Modifier…"));
    bouton_archiver = new QPushButton(QStringLiteral("Archiver"));
    bouton_supprimer = new QPushButton(QStringLiteral("Supprimer…"));
    connect(bouton_archiver, &QPushButton::clicked, this,
            [this] { diagnostic::garder([this] { archiver_selection(); }); });
    connect(bouton_supprimer, &QPushButton::clicked, this,
            [this] { diagnostic::garder([this] { supprimer_selection(); }); });
    auto *actions = new QHBoxLayout;
    for (QPushButton *b : {bouton_nouveau, bouton_modifier, bouton_archiver, bouton_supprimer})
        actions->addWidget(b);
    actions->addStretch(1);

    tableau = new QTableWidget(0, int(ENTETES.size()));
    tableau->setHorizontalHeaderLabels(ENTETES);
    tableau->setSelectionBehavior(QAbstractItemView::SelectRows);
    tableau->setSelectionMode(QAbstractItemView::SingleSelection);
    tableau->setAlternatingRowColors(true);
    tableau->verticalHeader()->hide();
    // Par nom croissant tant que l'utilisateur n'a pas choisi (Qt part du décroissant)
    tableau->horizontalHeader()->setSortIndicator(COL_ARTICLE, Qt::AscendingOrder);
    tableau->setSortingEnabled(true);
    tableau->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    for (int col = 0; col < ENTETES.size(); ++col)
        tableau->horizontalHeader()->setSectionResizeMode(
            col, col == COL_SOURCES ? QHeaderView::Stretch : QHeaderView::ResizeToContents);
    // The table is the parent of this object and deletes it; nothing else needs to keep the
    // pointer.
    tableau->viewport()->installEventFilter(new GardeLargeurSources(tableau));
    // itemChanged fires for changes made by code as well as by the user, hence the _chargement
    // test in _cellule_modifiee.
    connect(tableau, &QTableWidget::itemChanged, this,
            [this](QTableWidgetItem *item) { diagnostic::garder([this, item] { _cellule_modifiee(item); }); });
    connect(tableau, &QTableWidget::itemSelectionChanged, this,
            [this] { diagnostic::garder([this] { _maj_boutons(); }); });

    resume = new QLabel;

    auto *disposition = new QVBoxLayout(this);
    disposition->setContentsMargins(12, 12, 12, 12);
    disposition->addLayout(filtres);
    disposition->addLayout(actions);
    disposition->addWidget(tableau, 1);
    disposition->addWidget(resume);

    // Must come before the first _rafraichir: _afficher reads _lecture_seule to decide whether
    // price cells are editable. The right is read once, when the page is built.
    _lecture_seule = !permissions::peut_modifier();
    permissions::verrouiller_pour_lecture_seule({bouton_nouveau, bouton_modifier, bouton_archiver, bouton_supprimer});
    if (_lecture_seule)
        tableau->setEditTriggers(QAbstractItemView::NoEditTriggers);
    _brancher_fiche();

    _recharger_listes();
    _rafraichir();
}

void OngletArticles::recharger_listes()
{
    _recharger_listes();
}

void OngletArticles::rafraichir()
{
    _rafraichir();
}

// Keeps the user's choice while the lists are refilled. Signals are blocked, so the table does not
// follow by itself; _apres_modification and the constructor call _rafraichir right after.
void OngletArticles::_recharger_listes()
{
    if (!_base_ouverte())
        return;
    // Les deux listes lues avant de toucher aux filtres
    const QStringList categories = catalogue_articles::categories();
    const QStringList sources = catalogue_articles::sources();
    const QList<QPair<QComboBox *, QStringList>> listes = {{filtre_categorie, categories}, {filtre_source, sources}};
    for (const auto &[combo, valeurs] : listes) {
        const QString choix = donnee_courante(combo);
        const QSignalBlocker bloque(combo);
        combo->clear();
        combo->addItem(QStringLiteral("Toutes"), QString());
        for (const QString &v : valeurs)
            combo->addItem(v, v);
        // findData returns -1 when the chosen category or source no longer exists; std::max turns
        // that into 0, so the filter falls back to "Toutes".
        combo->setCurrentIndex(choix.isEmpty() ? 0 : std::max(0, combo->findData(choix)));
    }
}

void OngletArticles::_rafraichir()
{
    // With the database closed the page is emptied rather than left showing fiches from an earlier
    // connection.
    if (!_base_ouverte()) {
        _fiches.clear();
        _afficher();
        return;
    }
    articles_communs::harmoniser_sans_erreur(false);
    // The state filter is used twice: here it selects what lister reads, then filtrer receives the
    // same key in fiches_affichees.
    const bool archives = donnee_courante(filtre_etat) == ETAT_ARCHIVES;
    _fiches = catalogue_articles::lister(archives);
    _afficher();
}

void OngletArticles::effacer_filtres()
{
    // Without the blockers each combo box that moves would start its own reload and the search
    // field its own redraw; the single call at the end replaces them all.
    for (QComboBox *combo : {filtre_categorie, filtre_source, filtre_etat}) {
        const QSignalBlocker bloque(combo);
        combo->setCurrentIndex(0);
    }
    {
        const QSignalBlocker bloque(recherche);
        recherche->clear();
    }
    _rafraichir();
}

QList<FicheCatalogue> OngletArticles::fiches_affichees() const
{
    return catalogue_articles::filtrer(_fiches, recherche->text(), donnee_courante(filtre_categorie),
                                       donnee_courante(filtre_source), donnee_courante(filtre_etat));
}

void OngletArticles::_afficher()
{
    // The selection is remembered by name because filtering and sorting give the rows new numbers.
    const auto choisi = article_selectionne();
    const auto fiches = fiches_affichees();
    {
        GardeChargement garde(_chargement, tableau);
        // If sorting stayed on, filling a cell of the sorted column could move its row, and the
        // remaining cells of that article would land on another line.
        tableau->setSortingEnabled(false);
        tableau->setRowCount(int(fiches.size()));
        // Declared after garde, so it is destroyed first: the filling ends before sorting is
        // turned back on.
        const auto remplissage = widgets::remplissage_rapide(tableau);
        for (int ligne = 0; ligne < fiches.size(); ++ligne) {
            const FicheCatalogue &f = fiches[ligne];
            const auto c = cellules(f);
            for (int col = 0; col < c.size(); ++col) {
                QTableWidgetItem *item = c[col];
                // Every cell gets the bare name: the visible text may carry the archive suffix,
                // and an edited price cell must identify its article alone.
                item->setData(Qt::UserRole, f.nom);
                Qt::ItemFlags drapeaux = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
                if (col == COL_PRIX && f.actif && !_lecture_seule)
                    drapeaux |= Qt::ItemIsEditable;
                item->setFlags(drapeaux);
                if (col == COL_PRIX)
                    item->setToolTip(AIDE_PRIX);
                if (!f.alerte.isEmpty() && (col == COL_ARTICLE || col == COL_STOCK || col == COL_SOURCES)) {
                    const bool rupture = f.alerte == catalogue_articles::ALERTE_RUPTURE;
                    item->setForeground(widgets::couleur(rupture ? QStringLiteral("alerte") : QStringLiteral("proche")));
                    item->setToolTip(rupture ? QStringLiteral("En rupture")
                                             : QStringLiteral("Sous le seuil de réapprovisionnement"));
                }
                // Set after the alert colour so that the archive colour wins when an archived
                // article also has an alert; the alert's tooltip stays.
                if (!f.actif)
                    item->setForeground(widgets::couleur(QStringLiteral("archive")));
                // setItem hands the item over to the table, which deletes it when it is replaced
                // or its row is removed.
                tableau->setItem(ligne, col, item);
            }
        }
    }
    // Runs after the block so that the rows are already in their final order. If the filters now
    // hide the article, no row matches and the call changes nothing.
    if (choisi)
        _selectionner(*choisi);

    // The total counts active fiches among all those loaded, whereas the two alert counts cover
    // displayed rows only. With 40 active fiches loaded and 12 shown, 2 of them out of stock, the
    // line reads "12 article(s) affiché(s) sur 40 · 2 en rupture".
    const qsizetype total = std::count_if(_fiches.begin(), _fiches.end(), [](const auto &f) { return f.actif; });
    qsizetype ruptures = 0, sous_seuil = 0;
    for (const auto &f : fiches) {
        ruptures += f.alerte == catalogue_articles::ALERTE_RUPTURE;
        sous_seuil += f.alerte == catalogue_articles::ALERTE_SOUS_SEUIL;
    }
    QString texte = QStringLiteral("%1 article(s) affiché(s) sur %2").arg(fiches.size()).arg(total);
    if (ruptures)
        texte += QStringLiteral(" · %1 en rupture").arg(ruptures);
    if (sous_seuil)
        texte += QStringLiteral(" · %1 sous le seuil").arg(sous_seuil);
    resume->setText(texte);

    _maj_boutons();
    _maj_tout_afficher();
}

std::optional<QString> OngletArticles::article_selectionne() const
{
    const int ligne = tableau->currentRow();
    if (ligne < 0)
        return std::nullopt;
    const QTableWidgetItem *item = tableau->item(ligne, COL_ARTICLE);
    if (!item)
        return std::nullopt;
    return item->data(Qt::UserRole).toString();
}

bool OngletArticles::selectionner(const QString &nom)
{
    return _selectionner(nom);
}

bool OngletArticles::_selectionner(const QString &nom)
{
    for (int ligne = 0; ligne < tableau->rowCount(); ++ligne) {
        const QTableWidgetItem *item = tableau->item(ligne, COL_ARTICLE);
        if (item && item->data(Qt::UserRole).toString() == nom) {
            // Making the cell current also selects its row, and the selection signal then updates
            // the buttons through _maj_boutons.
            tableau->setCurrentCell(ligne, COL_ARTICLE);
            return true;
        }
    }
    return false;
}

// Looks the selected name up in _fiches and returns a copy, so callers can keep using it after a
// reload has replaced the list. Empty when no row is current or the name is not among the loaded
// fiches.
std::optional<FicheCatalogue> OngletArticles::_fiche_selectionnee() const
{
    const auto nom = article_selectionne();
    if (!nom || nom->isEmpty())
        return std::nullopt;
    for (const auto &f : _fiches)
        if (f.nom == *nom)
            return f;
    return std::nullopt;
}

void OngletArticles::_maj_boutons()
{
    const auto fiche = _fiche_selectionnee();
    bouton_archiver->setText(fiche && !fiche->actif ? QStringLiteral("Réactiver") : QStringLiteral("Archiver"));
    for (QPushButton *b : {bouton_modifier, bouton_archiver, bouton_supprimer})
        b->setVisible(fiche.has_value());
    // In read-only mode the buttons follow the selection in visibility and label only; going
    // further would enable again what the constructor locked.
    if (_lecture_seule)
        return;
    for (QPushButton *b : {bouton_modifier, bouton_archiver, bouton_supprimer})
        b->setEnabled(fiche.has_value());
    // Overrides the loop above: an archived article can be reactivated or deleted but not
    // modified, the same rule as in modifier_selection.
    bouton_modifier->setEnabled(fiche && fiche->actif);
}

void OngletArticles::_maj_tout_afficher()
{
    // Spaces alone in the search field do not count as a search.
    const bool actif = !recherche->text().trimmed().isEmpty() || filtre_categorie->currentIndex() > 0 ||
                       filtre_source->currentIndex() > 0 || filtre_etat->currentIndex() > 0;
    bouton_tout_afficher->setVisible(actif);
}

// The order matters: the lists come first because the change may have added or removed a category
// or source, then the fiches, then the selection, which needs the new rows. The signal goes last,
// so listeners find the page up to date. Without a name, _afficher still tries to keep the earlier
// selection.
void OngletArticles::_apres_modification(const QString &nom)
{
    _recharger_listes();
    _rafraichir();
    if (!nom.isEmpty())
        _selectionner(nom);
    emit donnees_modifiees();
}

void OngletArticles::_cellule_modifiee(QTableWidgetItem *item)
{
    if (_chargement || !item || item->column() != COL_PRIX)
        return;
    // Lus d'abord : le rechargement qui suit détruit la cellule
    const QString nom = item->data(Qt::UserRole).toString();
    const QString texte = item->text();
    std::optional<double> prix;
    try {
        prix = _lire_prix(texte);
    } catch (const ErreurPrixSaisi &e) {
        QMessageBox::warning(this, QStringLiteral("Prix invalide"), QString::fromUtf8(e.what()));
        // _fiches still holds the stored price, so redrawing replaces the rejected text without
        // reading the database.
        _afficher();
        return;
    }
    commun::Enregistrement changements;
    // An emptied cell still sends the prix_base key, with a null QVariant: the field is part of
    // the change instead of being left out of it.
    changements.definir(QStringLiteral("prix_base"), prix ? QVariant(*prix) : QVariant());
    catalogue_articles::modifier(nom, changements);
    _apres_modification(nom);
}

// One button serves both directions, chosen from the same actif field that sets its label in
// _maj_boutons. Reactivation runs at once, while archiving first shows what it removes and asks
// for confirmation.
void OngletArticles::archiver_selection()
{
    const auto fiche = _fiche_selectionnee();
    if (!fiche)
        return;
    const QString nom = fiche->nom;
    if (!fiche->actif) {
        catalogue_articles::reactiver(nom);
        {
            // Under the "Archivés" filter the reactivated article would no longer belong to the
            // list. Going back to the first state lets _apres_modification select it; the signal
            // is blocked because that call already reloads.
            const QSignalBlocker bloque(filtre_etat);
            filtre_etat->setCurrentIndex(0);
        }
        _apres_modification(nom);
        return;
    }
    const auto apercu = articles_communs::apercu_retrait(nom);
    QStringList retires;
    if (apercu.prix_base)
        retires << QStringLiteral("son prix de base");
    if (apercu.prix_speciaux != 0)
        retires << QString::number(apercu.prix_speciaux) + QStringLiteral(" prix spécial(aux)");
    // For an article with a base price and 3 special prices, the sentence contains "Tarifs (son
    // prix de base, 3 prix spécial(aux) retirés) et TavuStock"; with neither, the parenthesis is
    // dropped.
    QString texte = QStringLiteral("Archiver « ") + nom +
                    QStringLiteral(" » ?\n\nIl disparaît PARTOUT : liste des articles, Tarifs");
    if (!retires.isEmpty())
        texte += QStringLiteral(" (") + retires.join(QStringLiteral(", ")) + QStringLiteral(" retirés)");
    texte += QStringLiteral(" et TavuStock.\nSon stock et tout son historique (opérations, mouvements, achats) sont "
                            "conservés ; « Afficher : Archivés » puis « Réactiver » le remet partout.");
    // Stock may be absent, so it is tested before being read. Absent or zero gives no warning; any
    // other value does, a negative one included.
    const bool reste_stock = apercu.stock && *apercu.stock != 0.0;
    if (reste_stock)
        texte += QStringLiteral("\n\nAttention : il reste ") + _nombre(*apercu.stock) + QStringLiteral(" en stock.");
    if (!widgets::confirmer(this, QStringLiteral("Archiver l'article"), texte, reste_stock, false,
                            QStringLiteral("Archiver partout"), QStringLiteral("Annuler")))
        return;
    catalogue_articles::archiver(nom);
    _apres_modification();
}

// Three outcomes: an active article that cannot be deleted may be archived instead, an archived
// one only gets the reason, and one that can be deleted goes after confirmation.
void OngletArticles::supprimer_selection()
{
    const auto fiche = _fiche_selectionnee();
    if (!fiche)
        return;
    const QString nom = fiche->nom;
    const auto [permis, raison] = catalogue_articles::peut_supprimer(nom);
    if (!permis && fiche->actif) {
        const QString texte = QStringLiteral("« ") + nom +
                              QStringLiteral(" » ne peut pas être supprimé définitivement.\n\n") + raison +
                              QStringLiteral("\n\nL'archiver ?");
        if (widgets::confirmer(this, QStringLiteral("Suppression impossible"), texte, false, false,
                               QStringLiteral("Archiver partout"), QStringLiteral("Annuler"))) {
            catalogue_articles::archiver(nom);
            _apres_modification();
        }
        return;
    }
    if (!permis) {
        QMessageBox::information(this, QStringLiteral("Suppression impossible"), raison);
        return;
    }
    const QString texte = QStringLiteral("Supprimer DÉFINITIVEMENT « ") + nom +
                          QStringLiteral(" » ?\n\nIl est effacé de la liste des articles, des Tarifs et de "
                                         "TavuStock. Il n'a encore aucun historique, rien d'autre ne change.");
    if (!widgets::confirmer(this, QStringLiteral("Supprimer l'article"), texte, true, false,
                            QStringLiteral("Supprimer"), QStringLiteral("Annuler")))
        return;
    // The deletion can still be refused despite the earlier check. The message is then shown and
    // the page returns without reloading or emitting donnees_modifiees.
    try {
        catalogue_articles::supprimer(nom);
    } catch (const articles_communs::ErreurArticle &e) {
        QMessageBox::warning(this, QStringLiteral("Suppression impossible"), e.message());
        return;
    }
    _apres_modification();
}

}  // namespace app::ui::onglet_articles
