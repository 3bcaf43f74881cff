/*
 * Shows the operations of one day in a read-only table, with totals by type below and buttons
 * acting on the day or on the selected row. The constructor builds the widgets, then loads the
 * data; a change of date or of the archive box leads back to rafraichir, which rewrites headings,
 * rows and summary. COLONNES_ECRAN decides the column order for both headings and cells. Each row
 * carries its operation and client identifiers in the client cell, where _ligne_selectionnee finds
 * them again after any sorting.
 */
#include "app/ui/onglet_operation.h"

#include "app/calculs.h"
#include "app/config.h"
#include "app/dates.h"
#include "app/depot_operations.h"
#include "app/depot_parametres.h"
#include "app/export.h"
#include "app/ui/onglet_fiche_client.h"
#include "app/ui/widgets.h"
#include "commun/nombres.h"
#include "permissions_ecrans.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace app::ui::onglet_operation {

using commun::Enregistrement;
namespace fiche = onglet_fiche_client;

namespace {

// Starts from the columns of the client page, puts the client in front and drops the balance and
// the CLE_INSTANCE column. A column added to fiche::COLONNES therefore appears here as well.
QStringList colonnes_ecran()
{
    QStringList colonnes{QStringLiteral("client")};
    for (const QString &cle : fiche::COLONNES)
        if (cle != fiche::CLE_SOLDE && cle != fiche::CLE_INSTANCE)
            colonnes << cle;
    return colonnes;
}

QString texte(const Enregistrement &ligne, const QString &cle) { return commun::texte_valeur(ligne.valeur(cle)); }

// Empty text, blanks and zero all count as nothing to show, so texte_cellule leaves such cells
// blank instead of printing a zero.
bool vide_ou_nul(const commun::Valeur &v)
{
    return commun::texte_valeur(v).trimmed().isEmpty() || calculs::nombre(v) == 0.0;
}

// Clé de tri d'une cellule : le nombre ou la date ISO plutôt que le texte montré.
std::optional<widgets::CleTri> cle_tri(const QString &colonne, const commun::Valeur &v)
{
    if (fiche::CHAMPS_NUMERIQUES.contains(colonne))
        return widgets::CleTri(calculs::nombre(v));
    // ISO dates put the year first, so plain text order is also date order, which a day-first
    // display would not give.
    if (config::CHAMPS_DATES.contains(colonne))
        return widgets::CleTri(commun::texte_valeur(v));
    // Without a key, ItemTri sorts by the displayed text.
    return std::nullopt;
}

// The tests run from the most specific to the most general, and the first match decides the
// format. Sorting does not depend on this text where cle_tri supplies a key.
QString texte_cellule(const QString &colonne, const Enregistrement &ligne)
{
    const commun::Valeur v = ligne.valeur(colonne);
    // This column is composed from client_nom and client_actif, not from a stored value of its
    // own; an inactive client gets the archived mark after the name.
    if (colonne == QStringLiteral("client")) {
        const bool actif = calculs::nombre(ligne.valeur(QStringLiteral("client_actif"))) != 0.0;
        return texte(ligne, QStringLiteral("client_nom")) + (actif ? QString() : QStringLiteral("  (archivé)"));
    }
    if (config::CHAMPS_DATES.contains(colonne))
        return commun::texte_valeur(v).isEmpty() ? QString() : dates::vers_affichage(v);
    // Tested before the general numeric case, which would print an amount without its currency if
    // the field is also listed in CHAMPS_NUMERIQUES.
    if (colonne == config::CHAMP_MONTANT_LIVRAISON || colonne == config::CHAMP_MONTANT_PAYE)
        return vide_ou_nul(v) ? QString() : calculs::formater_montant(v, config::DEVISE);
    if (fiche::CHAMPS_NUMERIQUES.contains(colonne))
        return vide_ou_nul(v) ? QString() : calculs::formater_nombre(v);
    return commun::texte_valeur(v);
}

} // namespace

const QStringList COLONNES_ECRAN = colonnes_ecran();

const commun::TableOrdonnee<QString> &LIBELLES_ECRAN()
{
    // Built once, on the first call, then shared by reference. It copies all the labels of the
    // client page, including those of columns this screen leaves out.
    static const commun::TableOrdonnee<QString> libelles = [] {
        commun::TableOrdonnee<QString> t{{QStringLiteral("client"), QStringLiteral("Client")}};
        const commun::TableOrdonnee<QString> &colonnes = fiche::LIBELLES_COLONNES();
        for (const QString &cle : colonnes.cles())
            t.definir(cle, colonnes[cle]);
        return t;
    }();
    return libelles;
}

// Each entry gives a type, the field to add up for it and the label in the summary. Payments,
// collections and unpaid items add the paid amount; deliveries and both kinds of credit add the
// delivery amount. A type without an entry still appears in the table but has no total. The order
// here is the order in the summary.
const QList<TotalParType> TOTAUX_PAR_TYPE = {
    {config::TYPE_LIVRAISON, config::CHAMP_MONTANT_LIVRAISON, QStringLiteral("Total livré")},
    {config::TYPE_PAIEMENT, config::CHAMP_MONTANT_PAYE, QStringLiteral("Total payé")},
    {config::TYPE_ENCAISSEMENT, config::CHAMP_MONTANT_PAYE, QStringLiteral("Total encaissé")},
    {config::TYPE_IMPAYE, config::CHAMP_MONTANT_PAYE, QStringLiteral("Total impayé")},
    {config::TYPE_AVOIR_FINANCIER, config::CHAMP_MONTANT_LIVRAISON, QStringLiteral("Total avoir financier")},
    {config::TYPE_AVOIR_MARCHANDISE, config::CHAMP_MONTANT_LIVRAISON, QStringLiteral("Total avoir marchandise")},
};

// --- Construction ---

OngletOperation::OngletOperation(QWidget *parent) : QWidget(parent)
{
    // The order matters: rafraichir uses the date field, the check box, the table and the summary
    // label, which _construire creates.
    _construire();
    rafraichir();
}

void OngletOperation::_construire()
{
    date = new widgets::ChampDate;
    // The date is set before the signal is connected, so building the field does not start a load
    // while the table does not exist yet.
    date->definir_iso(dates::aujourdhui_iso());
    connect(date, &widgets::ChampDate::modifiee, this, [this] { rafraichir(); });
    bouton_aujourdhui = new QPushButton(QStringLiteral("Aujourd'hui"));
    connect(bouton_aujourdhui, &QPushButton::clicked, this, [this] { revenir_a_aujourdhui(); });
    inclure_archives = new QCheckBox(QStringLiteral("Inclure les clients archivés"));
    connect(inclure_archives, &QCheckBox::stateChanged, this, [this] { rafraichir(); });

    auto *haut = new QHBoxLayout;
    haut->addWidget(new QLabel(QStringLiteral("Date")));
    haut->addWidget(date);
    haut->addWidget(bouton_aujourdhui);
    haut->addSpacing(16);
    haut->addWidget(inclure_archives);
    haut->addStretch(1);  // tout à gauche

    tableau = new QTableWidget(0, COLONNES_ECRAN.size());
    tableau->setHorizontalHeaderLabels(_entetes_colonnes());
    tableau->setSelectionBehavior(QAbstractItemView::SelectRows);
    tableau->setSelectionMode(QAbstractItemView::SingleSelection);
    tableau->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tableau->setAlternatingRowColors(true);
    tableau->verticalHeader()->setVisible(false);
    tableau->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    tableau->horizontalHeader()->setMinimumSectionSize(60);
    tableau->horizontalHeader()->setStretchLastSection(true);
    tableau->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Chosen while the table is empty: the sort happens when rafraichir turns sorting on, which
    // uses this indicator. Later refreshes leave it alone, so a column the user clicks stays in
    // force.
    tableau->horizontalHeader()->setSortIndicator(COL_CLIENT, Qt::DescendingOrder);
    // A double click does not pass through the Modifier button, so locking that button is not
    // enough and the permission has to be checked here too.
    connect(tableau, &QTableWidget::itemDoubleClicked, this, [this] {
        if (permissions::peut_modifier())
            modifier_operation();
    });
    connect(tableau, &QTableWidget::itemSelectionChanged, this, [this] { _selection_changee_documents(); });

    resume = new QLabel;

    // Creates a button tied to a method of this class. The method pointer is captured by value
    // because the parameter is gone by the time of the click. The button gets its parent later,
    // when it is placed.
    const auto bouton = [this](const QString &libelle, void (OngletOperation::*action)()) {
        auto *b = new QPushButton(libelle);
        connect(b, &QPushButton::clicked, this, [this, action] { (this->*action)(); });
        return b;
    };
    bouton_bon = bouton(QStringLiteral("Nouveau bon de livraison"), &OngletOperation::nouveau_bon);
    bouton_paiements = bouton(QStringLiteral("Nouveaux paiements"), &OngletOperation::nouveaux_paiements);
    bouton_paiements->setToolTip(QStringLiteral("Saisir plusieurs chèques / paiements d'un client en une fois"));
    bouton_nouveau = bouton(QStringLiteral("Nouvelle opération"), &OngletOperation::nouvelle_operation);
    bouton_imprimer = bouton(QStringLiteral("Imprimer"), &OngletOperation::imprimer);
    bouton_historique = bouton(QStringLiteral("Historique"), &OngletOperation::afficher_historique);
    bouton_ouvrir = bouton(QStringLiteral("Ouvrir la fiche du client"), &OngletOperation::ouvrir_fiche);
    bouton_modifier = bouton(QStringLiteral("Modifier"), &OngletOperation::modifier_operation);
    bouton_modifier_bon = bouton(QStringLiteral("Modifier le BL complet"), &OngletOperation::modifier_bon);
    bouton_bl = bouton(QStringLiteral("Imprimer le BL"), &OngletOperation::imprimer_bl);
    bouton_facture = bouton(QStringLiteral("Imprimer la facture"), &OngletOperation::imprimer_facture);
    bouton_supprimer = bouton(QStringLiteral("Supprimer"), &OngletOperation::supprimer_operation);
    // No row is selected yet, so there is no document to print.
    bouton_bl->setEnabled(false);
    bouton_facture->setEnabled(false);

    // Lists the buttons that create, change or delete. Printing, history and opening the client
    // page are left out. A new button that writes data belongs in this list.
    permissions::verrouiller_pour_lecture_seule({bouton_bon, bouton_nouveau, bouton_paiements, bouton_modifier,
                                                 bouton_modifier_bon, bouton_supprimer});

    // These two buttons are reached through the plus button and are not added to the row below.
    // QPointer becomes null by itself if a button is destroyed.
    bouton_plus = new widgets::BoutonPlus({QPointer<QPushButton>(bouton_imprimer),
                                           QPointer<QPushButton>(bouton_historique)});

    auto *actions = new widgets::RangeeSouple(nullptr, 6);
    for (QWidget *w : std::initializer_list<QWidget *>{bouton_bon, bouton_paiements, bouton_nouveau, bouton_plus})
        actions->addWidget(w);
    actions->addSpacing(18);
    // These actions need a selected row, so they start hidden. A child hidden explicitly stays
    // hidden when its window is shown, and has to be shown explicitly later.
    for (QPushButton *b :
         {bouton_ouvrir, bouton_modifier, bouton_modifier_bon, bouton_bl, bouton_facture, bouton_supprimer}) {
        b->hide();
        actions->addWidget(b);
    }

    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(12, 12, 12, 12);
    page->setSpacing(10);
    page->addLayout(haut);
    page->addWidget(tableau, 1);
    page->addWidget(resume);
    page->addLayout(actions);
}

// --- Date et tableau ---

QString OngletOperation::date_choisie() const
{
    // An empty field counts as today, so rafraichir has a date to query and to show in the
    // summary.
    const QString iso = date->valeur_iso();
    return iso.isEmpty() ? dates::aujourdhui_iso() : iso;
}

void OngletOperation::revenir_a_aujourdhui()
{
    date->definir_iso(dates::aujourdhui_iso());
    rafraichir();  // definir_iso n'annonce rien
}

QStringList OngletOperation::_entetes_colonnes() const
{
    QStringList entetes;
    // The heading for CHAMP_METRAGE is asked from depot::libelle_metrage on each call instead of
    // being read from the fixed labels. That is why rafraichir sets the headings again.
    for (const QString &cle : COLONNES_ECRAN)
        entetes << (cle == config::CHAMP_METRAGE ? depot::libelle_metrage() : LIBELLES_ECRAN()[cle]);
    return entetes;
}

void OngletOperation::rafraichir()
{
    tableau->setHorizontalHeaderLabels(_entetes_colonnes());
    const QString date_iso = date_choisie();
    // The argument is the opposite of the box: ticked passes false, unticked passes true.
    const QList<Enregistrement> lignes = depot::operations_par_date(date_iso, !inclure_archives->isChecked());

    // While cells are written, sorting must be off: filling the sorted column would move the row,
    // and the index r would then point to another operation.
    tableau->setSortingEnabled(false);
    tableau->setRowCount(lignes.size());
    const QBrush alerte(widgets::couleur(QStringLiteral("alerte")));
    // One sum per entry of TOTAUX_PAR_TYPE, matched by index; the summary below reads them back
    // with the same index.
    QList<double> totaux(TOTAUX_PAR_TYPE.size(), 0.0);
    {
        // The inner braces end the life of garde once the rows are written, before sorting is
        // turned on again.
        const auto garde = widgets::remplissage_rapide(tableau);
        for (int r = 0; r < lignes.size(); ++r) {
            const Enregistrement &ligne = lignes[r];
            const QString type_op = texte(ligne, config::CHAMP_TYPE_OPERATION);
            const bool impaye = type_op == config::TYPE_IMPAYE;
            const QString jeton = config::COULEUR_TYPE.valeur(type_op);
            for (int t = 0; t < TOTAUX_PAR_TYPE.size(); ++t)
                if (TOTAUX_PAR_TYPE[t].type == type_op)
                    totaux[t] += calculs::nombre(ligne.valeur(TOTAUX_PAR_TYPE[t].champ));
            for (int c = 0; c < COLONNES_ECRAN.size(); ++c) {
                const QString &cle = COLONNES_ECRAN[c];
                auto *item = new widgets::ItemTri(texte_cellule(cle, ligne), cle_tri(cle, ligne.valeur(cle)));
                if (fiche::CHAMPS_NUMERIQUES.contains(cle))
                    item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
                // The first matching style wins. The type cell takes its own colour in bold, even
                // on an unpaid row; the other cells of that row take the alert colour. Pending
                // status in italics is thus reserved for rows that are not unpaid. A type without
                // a colour falls through to the later cases.
                if (cle == config::CHAMP_TYPE_OPERATION && !jeton.isEmpty()) {
                    item->setForeground(widgets::couleur(jeton));
                    QFont gras = item->font();
                    gras.setBold(true);
                    item->setFont(gras);
                } else if (impaye) {
                    item->setForeground(alerte);
                } else if (cle == config::CHAMP_STATUT_PAIEMENT && item->text() == config::STATUT_EN_ATTENTE) {
                    QFont italique = item->font();
                    italique.setItalic(true);
                    item->setFont(italique);
                }
                // The identifiers are stored on the item itself, so they follow the row when the
                // user sorts. The roles must match those read in _ligne_selectionnee: operation
                // first, client at the next role.
                if (c == COL_CLIENT) {
                    item->setData(Qt::UserRole, ligne.valeur(QStringLiteral("id")).toLongLong());
                    item->setData(Qt::UserRole + 1, ligne.valeur(QStringLiteral("client_id")).toLongLong());
                }
                tableau->setItem(r, c, item);
            }
        }
    }
    tableau->setSortingEnabled(true);

    const QString date_fr = dates::vers_affichage(date_iso);
    // The table was already emptied by setRowCount(0), so only the sentence is left to write.
    if (lignes.isEmpty()) {
        resume->setText(QStringLiteral("Aucune opération saisie le %1.").arg(date_fr));
        return;
    }
    QStringList morceaux{QStringLiteral("%1 opération(s) le %2").arg(lignes.size()).arg(date_fr)};
    // Adding doubles can leave a tiny residue, so the sum is rounded before the test: 0.004 rounds
    // to 0 and is left out, 0.01 is shown. A negative total is shown too.
    for (int t = 0; t < TOTAUX_PAR_TYPE.size(); ++t)
        if (commun::nombres::arrondir(totaux[t], 2) != 0.0)
            morceaux << TOTAUX_PAR_TYPE[t].libelle + QStringLiteral(" ")
                            + calculs::formater_montant(totaux[t], config::DEVISE);
    resume->setText(morceaux.join(QStringLiteral("   ·   ")));
}

// Returns the operation identifier, then the client identifier. Both are empty together when there
// is no current row or its client cell is missing, so testing one is enough.
std::pair<std::optional<qint64>, std::optional<qint64>> OngletOperation::_ligne_selectionnee() const
{
    const int ligne = tableau->currentRow();
    if (ligne < 0)
        return {};
    const QTableWidgetItem *item = tableau->item(ligne, COL_CLIENT);
    if (!item)
        return {};
    return {item->data(Qt::UserRole).toLongLong(), item->data(Qt::UserRole + 1).toLongLong()};
}

} // namespace app::ui::onglet_operation
