// Page « Stock » : lignes de stock stockées, recherche par nom ou code-barres,
// quantités au seuil ou dessous en couleur d'alerte.
#include "tavustock/ui/onglet_stock.h"

#include "commun/enregistrement.h"
#include "commun/texte.h"
#include "diagnostic.h"
#include "tavustock/depot.h"
#include "tavustock/ui/widgets.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QVBoxLayout>

namespace tavustock::ui::onglet_stock {

namespace depot_stock = tavustock::depot;
namespace outils = tavustock::ui::widgets;
using commun::Enregistrement;

namespace {

// Same order as the COL_ constants (0 to 4), since the cells are placed by those constants; the
// length of this list also gives the table its column count.
const QStringList ENTETES = {QStringLiteral("Article"), QStringLiteral("Dépôt"), QStringLiteral("Unité"),
                             QStringLiteral("Quantité"), QStringLiteral("Seuil réappro")};

// The column name goes through fromLatin1, so a name passed here must stay within Latin-1.
QString texte(const Enregistrement& ligne, const char* colonne)
{
    return commun::texte_valeur(ligne.valeur(QString::fromLatin1(colonne)));
}

// Les lignes que garde la recherche : un code-barres connu ne garde que son
// article, sans repli sur les noms ; sinon les noms qui contiennent le texte,
// casse Unicode repliée.
QList<Enregistrement> filtrer(const QList<Enregistrement>& lignes, const QString& saisie)
{
    // Folded in the same way as the article names further down, so that contains() compares two
    // folded texts.
    const QString motif = commun::texte::replier_casse(commun::texte::nettoyer(saisie));
    if (motif.isEmpty())
        return lignes;
    QList<Enregistrement> gardees;
    // The lookup gets the raw entry, not the folded motif. Once a barcode is recognised, the rows
    // are matched on the article's name, and the result is empty when none of the rows read
    // carries that name.
    if (const auto article = depot_stock::article_par_code_barres(saisie)) {
        const QString nom = texte(*article, "nom");
        for (const auto& l : lignes)
            if (texte(l, "article_nom") == nom)
                gardees.append(l);
        return gardees;
    }
    for (const auto& l : lignes)
        if (commun::texte::replier_casse(texte(l, "article_nom")).contains(motif))
            gardees.append(l);
    return gardees;
}

// Stock négatif, ou au seuil ou dessous quand l'article en a un : sur les
// valeurs stockées, jamais sur le texte arrondi.
bool en_alerte(double quantite, double seuil) { return quantite < 0.0 || (seuil > 0.0 && quantite <= seuil); }

}  // namespace

// The signals are connected only after the widgets are set up, so the page reads nothing until the
// two calls at the end. Both are needed: recharger_depots fills the choice with its signals
// blocked and therefore does not load the table.
OngletStock::OngletStock(QWidget* parent) : QWidget(parent)
{
    recherche = new QLineEdit;
    recherche->setPlaceholderText(QStringLiteral("Rechercher un article (ou scanner son code-barres)…"));
    filtre_depot = new QComboBox;
    filtre_depot->setMinimumWidth(200);
    inclure_archives = new QComboBox;
    // The order matters: both queries take index 0 to mean active entries only.
    inclure_archives->addItems({QStringLiteral("Actifs seulement"), QStringLiteral("Inclure archivés")});

    tableau = new QTableWidget(0, static_cast<int>(ENTETES.size()));
    tableau->setHorizontalHeaderLabels(ENTETES);
    tableau->setSelectionBehavior(QAbstractItemView::SelectRows);
    tableau->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tableau->setAlternatingRowColors(true);
    QHeaderView* entete = tableau->horizontalHeader();
    entete->setSectionResizeMode(COL_ARTICLE, QHeaderView::Stretch);
    for (const int c : {COL_DEPOT, COL_UNITE, COL_QUANTITE, COL_SEUIL})
        entete->setSectionResizeMode(c, QHeaderView::ResizeToContents);
    // Sans tri choisi, l'ordre du dépôt de stock (article puis dépôt) reste.
    entete->setSortIndicator(-1, Qt::AscendingOrder);
    tableau->setSortingEnabled(true);
    resume = new QLabel;

    auto* barre = new QHBoxLayout;
    barre->addWidget(new QLabel(QStringLiteral("Article :")));
    barre->addWidget(recherche, 1);
    barre->addSpacing(12);
    barre->addWidget(new QLabel(QStringLiteral("Dépôt :")));
    barre->addWidget(filtre_depot);
    barre->addWidget(inclure_archives);

    auto* page = new QVBoxLayout(this);
    page->addLayout(barre);
    page->addWidget(tableau, 1);
    page->addWidget(resume);

    // Each change of the text reads the stock again, not just the rows already shown.
    connect(recherche, &QLineEdit::textChanged, this, [this] { rafraichir(); });
    connect(filtre_depot, &QComboBox::currentIndexChanged, this, [this] { rafraichir(); });
    // Archiving also changes which depots are offered, hence the full reload and not just the
    // table.
    connect(inclure_archives, &QComboBox::currentIndexChanged, this, [this] { actualiser_complet(); });

    recharger_depots();
    rafraichir();
}

void OngletStock::recharger_depots()
{
    diagnostic::garder([this] { _recharger_depots(); });
}

void OngletStock::actualiser_complet()
{
    // Both steps share one guard: if reading the depots throws, the table is not refreshed either.
    diagnostic::garder([this] {
        _recharger_depots();
        _rafraichir();
    });
}

void OngletStock::rafraichir()
{
    diagnostic::garder([this] { _rafraichir(); });
}

void OngletStock::_recharger_depots()
{
    // Noted before clear(), which would lose the choice. It is kept by displayed name, as the
    // indexes may shift when the list changes.
    const QString choisi = filtre_depot->currentText();
    const QList<Enregistrement> depots = depot_stock::lister_depots(inclure_archives->currentIndex() == 0);

    // Without this, clear(), the first addItem and setCurrentIndex could each emit
    // currentIndexChanged and run rafraichir on a half-filled list.
    const QSignalBlocker bloque(filtre_depot);
    filtre_depot->clear();
    // Added without data, so currentData() is invalid for this entry; _rafraichir reads that as no
    // depot filter.
    filtre_depot->addItem(TOUS_LES_DEPOTS);
    for (const auto& d : depots)
        filtre_depot->addItem(texte(d, "nom"), d.valeur(QStringLiteral("id")));
    // findText gives -1 when the former depot is no longer listed; max(0, -1) then falls back to
    // the entry for all depots.
    filtre_depot->setCurrentIndex(std::max(0, filtre_depot->findText(choisi, Qt::MatchExactly)));
}

void OngletStock::_rafraichir()
{
    const QVariant donnee = filtre_depot->currentData();
    const std::optional<qint64> depot_id =
        donnee.isValid() ? std::optional<qint64>(donnee.toLongLong()) : std::nullopt;
    // Requête et recherche d'abord : un échec laisse le tableau tel qu'il était.
    const QList<Enregistrement> lignes =
        filtrer(depot_stock::lister_stock(depot_id, inclure_archives->currentIndex() == 0), recherche->text());

    // With sorting on, setItem in the sorted column moves the row at once, and the remaining cells
    // of the same rang would land on another article's row.
    tableau->setSortingEnabled(false);
    tableau->setRowCount(static_cast<int>(lignes.size()));
    {
        // The guard lives in this inner block so that the column modes are back before sorting
        // resumes.
        const auto rapide = outils::remplissage_rapide(tableau);
        for (int rang = 0; rang < lignes.size(); ++rang) {
            const Enregistrement& l = lignes.at(rang);
            tableau->setItem(rang, COL_ARTICLE, new outils::ItemTri(texte(l, "article_nom")));
            tableau->setItem(rang, COL_DEPOT, new outils::ItemTri(texte(l, "depot_nom")));
            tableau->setItem(rang, COL_UNITE, new outils::ItemTri(texte(l, "unite")));
            const double quantite = depot_stock::nombre(l.valeur(QStringLiteral("quantite")));
            const double seuil = depot_stock::nombre(l.valeur(QStringLiteral("seuil_reappro")));
            auto* cellule = outils::item_nombre(quantite);
            // With a threshold of 5, a quantity of 5 is coloured but 5.004 is not, although it
            // shows two decimals. With a threshold of 0, only a negative quantity is coloured: 0
            // stays plain, -1 does not.
            if (en_alerte(quantite, seuil))
                cellule->setForeground(outils::couleur(QStringLiteral("alerte")));
            tableau->setItem(rang, COL_QUANTITE, cellule);
            tableau->setItem(rang, COL_SEUIL, outils::item_nombre(seuil));
        }
    }
    // Retrié selon l'indicateur de l'en-tête : le tri choisi survit.
    tableau->setSortingEnabled(true);
    resume->setText(QString::number(lignes.size()) + QStringLiteral(" ligne(s) de stock affichée(s)"));
}

}  // namespace tavustock::ui::onglet_stock
