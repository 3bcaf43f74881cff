// Page « Réapprovisionnement » : ce qu'il faut racheter, dans l'ordre du dépôt
// de stock, avec le manque de chaque couple en couleur d'alerte.
#include "tavustock/ui/onglet_reapprovisionnement.h"

#include "commun/enregistrement.h"
#include "diagnostic.h"
#include "tavustock/depot.h"
#include "tavustock/ui/widgets.h"

#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace tavustock::ui::onglet_reapprovisionnement {

namespace depot_stock = tavustock::depot;
namespace outils = tavustock::ui::widgets;
using commun::Enregistrement;

namespace {

// Labels are placed by position while cells are placed through the COL_ constants, so both orders
// must agree. The size of this list also sets the number of columns.
const QStringList ENTETES = {QStringLiteral("Article"), QStringLiteral("Dépôt"), QStringLiteral("Stock actuel"),
                             QStringLiteral("Seuil"), QStringLiteral("Manque")};

QString texte(const Enregistrement& ligne, const char* colonne)
{
    return commun::texte_valeur(ligne.valeur(QString::fromLatin1(colonne)));
}

// The negatives are part of the lines, not added to them: 3 lines with 1 negative read as 3 under
// their threshold, of which 1 is negative.
QString phrase_resume(qsizetype lignes, qsizetype negatifs)
{
    if (lignes == 0)
        return QStringLiteral("Tout est au-dessus du seuil de réapprovisionnement.");
    QString phrase = QStringLiteral("⚠ %1 ligne(s) sous leur seuil de réapprovisionnement.").arg(lignes);
    if (negatifs != 0)
        phrase += QStringLiteral(" Dont %1 en stock négatif.").arg(negatifs);
    return phrase;
}

}  // namespace

OngletReapprovisionnement::OngletReapprovisionnement(QWidget* parent) : QWidget(parent)
{
    resume = new QLabel;
    resume->setWordWrap(true);
    tableau = new QTableWidget(0, static_cast<int>(ENTETES.size()));
    tableau->setHorizontalHeaderLabels(ENTETES);
    tableau->setSelectionBehavior(QAbstractItemView::SelectRows);
    tableau->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tableau->setAlternatingRowColors(true);
    QHeaderView* entete = tableau->horizontalHeader();
    // The article column takes the width left over by the others, which fit their contents.
    entete->setSectionResizeMode(COL_ARTICLE, QHeaderView::Stretch);
    for (const int c : {COL_DEPOT, COL_STOCK, COL_SEUIL, COL_MANQUE})
        entete->setSectionResizeMode(c, QHeaderView::ResizeToContents);
    bouton_actualiser = new QPushButton(QStringLiteral("Actualiser"));

    auto* page = new QVBoxLayout(this);
    page->addWidget(resume);
    page->addWidget(tableau, 1);
    page->addWidget(bouton_actualiser);

    connect(bouton_actualiser, &QPushButton::clicked, this, [this] { rafraichir(); });
    // Comes last because filling needs the table and the summary label to exist already.
    rafraichir();
}

// Both the constructor and the button come through here, so each load runs inside
// diagnostic::garder.
void OngletReapprovisionnement::rafraichir()
{
    diagnostic::garder([this] { _rafraichir(); });
}

void OngletReapprovisionnement::_rafraichir()
{
    // Requête d'abord : un échec laisse le tableau et le résumé tels qu'ils étaient.
    const QList<Enregistrement> lignes = depot_stock::lister_reapprovisionnement();

    qsizetype negatifs = 0;
    // Surplus rows disappear with their cells; in the rows that remain, setItem destroys the old
    // cell as it places the new one.
    tableau->setRowCount(static_cast<int>(lignes.size()));
    {
        // The inner block ends the guard's life as soon as the rows are filled, before the summary
        // is written.
        const auto rapide = outils::remplissage_rapide(tableau);
        for (int rang = 0; rang < lignes.size(); ++rang) {
            const Enregistrement& l = lignes.at(rang);
            const double quantite = depot_stock::nombre(l.valeur(QStringLiteral("quantite")));
            const double seuil = depot_stock::nombre(l.valeur(QStringLiteral("seuil_reappro")));
            // The comparison adds 1 or 0, so a stock of exactly zero is not counted as negative.
            negatifs += quantite < 0.0;
            tableau->setItem(rang, COL_ARTICLE, new outils::ItemTri(texte(l, "article_nom")));
            tableau->setItem(rang, COL_DEPOT, new outils::ItemTri(texte(l, "depot_nom")));
            tableau->setItem(rang, COL_STOCK, outils::item_nombre(quantite));
            tableau->setItem(rang, COL_SEUIL, outils::item_nombre(seuil));
            // A negative stock widens the shortage: a threshold of 10 with a stock of -2 gives 12,
            // enough to climb back to the threshold.
            auto* manque = outils::item_nombre(seuil - quantite);
            manque->setForeground(outils::couleur(QStringLiteral("alerte")));
            tableau->setItem(rang, COL_MANQUE, manque);
        }
    }
    resume->setText(phrase_resume(lignes.size(), negatifs));
}

}  // namespace tavustock::ui::onglet_reapprovisionnement
