/*
 * Shows three tables of sales documents (pending, without follow-up, cancelled BLs) and refills
 * them together from the en_attente queries. The first cell of a row carries the client id, and on
 * the BL tab the BL number too; the actions read them back through _ligne_choisie, so they still
 * act on the right row after the user sorts a table. Selection changes, tab changes and refreshes
 * all end in _selection_changee, which decides what is visible and enabled. Opening a client emits
 * client_ouvert and closes the window, while restoring a BL keeps it open, refills the tables and
 * emits donnees_modifiees.
 */
#include "app/ui/dialogue_en_attente.h"

#include "app/calculs.h"
#include "app/config.h"
#include "app/dates.h"
#include "app/depot_cloture.h"
#include "app/depot_operations.h"
#include "app/en_attente.h"
#include "app/ui/widgets.h"
#include "permissions.h"
#include "permissions_ecrans.h"

#include <QCheckBox>
#include <QDate>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

namespace app::ui::dialogue_en_attente {

namespace {

using commun::Enregistrement;
using widgets::ItemTri;

// A remaining quantity up to this value counts as nothing left, so a floating-point residue such
// as 1e-12 is shown as a dash.
constexpr double SEUIL = 1e-9;

QString texte(const Enregistrement &e, const QString &cle) { return commun::texte_valeur(e.valeur(cle)); }

// The layout makes the table and the summary children of the page, and addTab then gives the page
// to the tab widget, so nothing here has to be deleted by hand. The stretch of 1 gives the table
// the spare height.
QWidget *page(const QString &explication, QTableWidget *tableau, QLabel *resume)
{
    auto *p = new QWidget;
    auto *disposition = new QVBoxLayout(p);
    disposition->setContentsMargins(8, 8, 8, 8);
    auto *aide = new QLabel(explication);
    aide->setWordWrap(true);
    aide->setProperty("role", QStringLiteral("aide"));
    disposition->addWidget(aide);
    disposition->addWidget(tableau, 1);
    disposition->addWidget(resume);
    return p;
}

// Colonnes 0 à 4 communes aux deux onglets de pièces.
void cellules_piece(QTableWidget *t, int r, const Enregistrement &p)
{
    const QString date = texte(p, QStringLiteral("date"));
    // The sort key is the stored date followed by the id padded to 8 digits, so documents of one
    // day keep their id order when compared as text: ids 9 and 10 give 00000009 and 00000010,
    // whereas unpadded "10" would come before "9".
    auto *premiere = new ItemTri(dates::vers_affichage(date),
                                 date + QStringLiteral("%1").arg(p.valeur(QStringLiteral("piece_id")).toLongLong(), 8, 10,
                                                                 QLatin1Char('0')));
    // The client id travels with the cell when the table is sorted; _ouvrir_fiche reads it from
    // here.
    premiere->setData(Qt::UserRole, p.valeur(QStringLiteral("client_id")).toLongLong());
    t->setItem(r, 0, premiere);
    t->setItem(r, 1, new ItemTri(texte(p, QStringLiteral("type"))));
    t->setItem(r, 2, new ItemTri(texte(p, QStringLiteral("numero"))));
    t->setItem(r, 3, new ItemTri(texte(p, QStringLiteral("client"))));
    t->setItem(r, 4, widgets::item_montant(p.valeur(QStringLiteral("montant")), config::DEVISE));
}

// An empty list gives 0, so the summaries can be built without a special case.
double somme_montants(const QList<Enregistrement> &lignes)
{
    double total = 0.0;
    for (const Enregistrement &l : lignes)
        total += calculs::nombre(l.valeur(QStringLiteral("montant")));
    return total;
}

} // namespace

// No age gives an empty text, while zero or a negative age (a date in the future) reads as today.
// The singular needs its own case: 1 gives "depuis 1 jour", 12 gives "depuis 12 jours".
QString texte_depuis(std::optional<qint64> jours)
{
    if (!jours)
        return QString();
    if (*jours <= 0)
        return QStringLiteral("aujourd'hui");
    if (*jours == 1)
        return QStringLiteral("depuis 1 jour");
    return QStringLiteral("depuis %1 jours").arg(*jours);
}

QTableWidget *_tableau(const QStringList &colonnes, int etirer)
{
    auto *t = new QTableWidget(0, static_cast<int>(colonnes.size()));
    t->setHorizontalHeaderLabels(colonnes);
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    t->setSelectionMode(QAbstractItemView::SingleSelection);
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->setAlternatingRowColors(true);
    t->verticalHeader()->setVisible(false);
    // Sorting stays on for the user's clicks on the headers, which is why rafraichir has to switch
    // it off while it fills the rows.
    t->setSortingEnabled(true);
    t->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // Must come after the call above, which sets the mode of all the columns and would otherwise
    // cancel the stretch.
    t->horizontalHeader()->setSectionResizeMode(etirer, QHeaderView::Stretch);
    return t;
}

DialogueEnAttente::DialogueEnAttente(QWidget *parent, int onglet) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("En attente et sans suite"));
    resize(1050, 560);
    onglets = new QTabWidget;
    tableau_attente = _tableau(COLONNES_ATTENTE, 3);
    tableau_sans_suite = _tableau(COLONNES_SANS_SUITE, 3);
    tableau_bl = _tableau(COLONNES_BL, 5);
    resume_attente = new QLabel;
    resume_sans_suite = new QLabel;
    resume_bl = new QLabel;
    for (QLabel *l : {resume_attente, resume_sans_suite, resume_bl})
        l->setProperty("role", QStringLiteral("aide"));
    case_toutes_annees = new QCheckBox(QStringLiteral("Toutes les années"));
    case_toutes_annees->setToolTip(QStringLiteral("Décoché : seulement l'année en cours"));
    // The box changes the start date used by two of the three queries, so ticking or unticking it
    // reloads everything.
    connect(case_toutes_annees, &QCheckBox::toggled, this, [this] { rafraichir(); });

    onglets->addTab(page(QStringLiteral("Devis et bons de commande pas encore (ou pas entièrement) livrés, toutes "
                                        "années confondues. Les plus anciens sont en haut."),
                         tableau_attente, resume_attente),
                    QStringLiteral("En attente"));
    onglets->addTab(page(QStringLiteral("Devis refusés et bons de commande annulés."), tableau_sans_suite,
                         resume_sans_suite),
                    QStringLiteral("Sans suite"));
    onglets->addTab(page(QStringLiteral("BL annulés : le client s'est désisté, la marchandise n'est pas partie. Ils "
                                        "gardent leur numéro mais ne comptent plus (solde, chiffre d'affaires, stock)."),
                         tableau_bl, resume_bl),
                    QStringLiteral("BL annulés"));

    bouton_fiche = new QPushButton(QStringLiteral("Ouvrir la fiche client"));
    // Push buttons in a dialog are auto-default, so Enter could trigger this one when it has the
    // focus; turning that off leaves Enter to the close button.
    bouton_fiche->setAutoDefault(false);
    connect(bouton_fiche, &QPushButton::clicked, this, &DialogueEnAttente::_ouvrir_fiche);
    bouton_retablir = new QPushButton(QStringLiteral("Rétablir ce BL"));
    bouton_retablir->setAutoDefault(false);
    connect(bouton_retablir, &QPushButton::clicked, this, &DialogueEnAttente::_retablir);
    permissions::verrouiller_pour_lecture_seule({bouton_retablir});
    auto *fermer = new QPushButton(QStringLiteral("Fermer"));
    fermer->setDefault(true);
    connect(fermer, &QPushButton::clicked, this, &QDialog::accept);

    auto *bas = new QHBoxLayout;
    bas->addWidget(case_toutes_annees);
    bas->addStretch();
    bas->addWidget(bouton_retablir);
    bas->addWidget(bouton_fiche);
    bas->addWidget(fermer);
    auto *disposition = new QVBoxLayout(this);
    disposition->addWidget(onglets);
    disposition->addLayout(bas);

    for (QTableWidget *t : {tableau_attente, tableau_sans_suite, tableau_bl}) {
        connect(t, &QTableWidget::itemSelectionChanged, this, &DialogueEnAttente::_selection_changee);
        // The double-click has already made the cell current and selected its row, so
        // _ouvrir_fiche finds the right line without using the coordinates.
        connect(t, &QTableWidget::cellDoubleClicked, this, [this](int, int) { _ouvrir_fiche(); });
    }
    connect(onglets, &QTabWidget::currentChanged, this, [this](int) { _selection_changee(); });

    rafraichir();
    onglets->setCurrentIndex(onglet);
    // setCurrentIndex emits currentChanged only if the index really changes; asking for tab 0
    // emits nothing, so the button state is set explicitly.
    _selection_changee();
}

// Gives the start date as ISO text, for example "2025-01-01" during 2025, or an empty text when
// all years are wanted.
QString DialogueEnAttente::_depuis() const
{
    if (case_toutes_annees->isChecked())
        return QString();
    return QStringLiteral("%1-01-01").arg(QDate::currentDate().year(), 4, 10, QLatin1Char('0'));
}

// Rebuilds the three tables, their summaries and the counts in the tab titles. The start date
// applies to the last two tables only: pending documents are listed whatever their year, which is
// why the year box is hidden on their tab.
void DialogueEnAttente::rafraichir()
{
    const QString depuis = _depuis();

    const QList<Enregistrement> attente = en_attente::documents_en_attente();
    // With sorting active, setting a cell in the sorted column would move the row at once, and the
    // next cells for index r would land on another document. It is switched back on once all the
    // rows are filled.
    tableau_attente->setSortingEnabled(false);
    tableau_attente->setRowCount(static_cast<int>(attente.size()));
    for (int r = 0; r < attente.size(); ++r) {
        const Enregistrement &p = attente[r];
        cellules_piece(tableau_attente, r, p);
        const double reste = calculs::nombre(p.valeur(QStringLiteral("reste")));
        // The text may be a dash, but the key stays the real number, so the column sorts by
        // quantity and not by text.
        tableau_attente->setItem(r, 5, new ItemTri(reste > SEUIL ? calculs::formater_nombre(reste) : QStringLiteral("—"),
                                                   reste));
        tableau_attente->setItem(r, 6, new ItemTri(texte(p, QStringLiteral("statut"))));
        const QVariant age = p.valeur(QStringLiteral("depuis"));
        const std::optional<qint64> jours = age.isNull() ? std::nullopt : std::optional(age.toLongLong());
        // An unknown age sorts with -1, just before the documents of today, which have 0.
        auto *cellule = new ItemTri(texte_depuis(jours), jours.value_or(-1));
        // The comparison is strict: a document exactly JOURS_ALERTE days old is not highlighted
        // yet.
        if (jours && *jours > JOURS_ALERTE) {
            cellule->setForeground(widgets::couleur(QStringLiteral("alerte")));
            cellule->setToolTip(QStringLiteral("En attente depuis plus de %1 jours : à relancer ou à classer.")
                                    .arg(JOURS_ALERTE));
        }
        tableau_attente->setItem(r, 7, cellule);
    }
    tableau_attente->setSortingEnabled(true);
    // Ascending order puts the oldest documents at the top, as the help text of the tab promises;
    // the two other tabs show the latest first.
    tableau_attente->sortItems(0, Qt::AscendingOrder);
    resume_attente->setText(QStringLiteral("%1 document(s) en attente · ").arg(attente.size()) +
                            calculs::formater_montant(somme_montants(attente), config::DEVISE));
    onglets->setTabText(ONGLET_ATTENTE, QStringLiteral("En attente (%1)").arg(attente.size()));

    const QList<Enregistrement> sans_suite = en_attente::documents_sans_suite(std::nullopt, depuis);
    tableau_sans_suite->setSortingEnabled(false);
    tableau_sans_suite->setRowCount(static_cast<int>(sans_suite.size()));
    for (int r = 0; r < sans_suite.size(); ++r) {
        cellules_piece(tableau_sans_suite, r, sans_suite[r]);
        auto *statut = new ItemTri(texte(sans_suite[r], QStringLiteral("statut")));
        statut->setForeground(widgets::couleur(QStringLiteral("alerte")));
        tableau_sans_suite->setItem(r, 5, statut);
    }
    tableau_sans_suite->setSortingEnabled(true);
    tableau_sans_suite->sortItems(0, Qt::DescendingOrder);
    resume_sans_suite->setText(QStringLiteral("%1 document(s) sans suite · ").arg(sans_suite.size()) +
                               calculs::formater_montant(somme_montants(sans_suite), config::DEVISE));
    onglets->setTabText(ONGLET_SANS_SUITE, QStringLiteral("Sans suite (%1)").arg(sans_suite.size()));

    const QList<Enregistrement> annules = en_attente::bl_annules(std::nullopt, depuis);
    tableau_bl->setSortingEnabled(false);
    tableau_bl->setRowCount(static_cast<int>(annules.size()));
    for (int r = 0; r < annules.size(); ++r) {
        const Enregistrement &b = annules[r];
        const QString date = texte(b, QStringLiteral("date_bl"));
        const QString numero = texte(b, QStringLiteral("numero_bl"));
        auto *premiere = new ItemTri(dates::vers_affichage(date), date + numero);
        premiere->setData(Qt::UserRole, b.valeur(QStringLiteral("client_id")).toLongLong());
        // _retablir needs the number as well as the client id, so it is kept next to it in the
        // following role.
        premiere->setData(Qt::UserRole + 1, numero);
        tableau_bl->setItem(r, 0, premiere);
        tableau_bl->setItem(r, 1, new ItemTri(numero));
        tableau_bl->setItem(r, 2, new ItemTri(texte(b, QStringLiteral("client"))));
        tableau_bl->setItem(r, 3, widgets::item_montant(b.valeur(QStringLiteral("montant")), config::DEVISE));
        const QString annule_le = texte(b, QStringLiteral("annule_le"));
        const QString cle = dates::iso_ou_brut(annule_le);
        // The key is the converted date, or the raw text if the conversion gives nothing, so the
        // cell always has a key while the user sees the text as stored.
        tableau_bl->setItem(r, 4, new ItemTri(annule_le, cle.isEmpty() ? annule_le : cle));
        tableau_bl->setItem(r, 5, new ItemTri(texte(b, QStringLiteral("motif"))));
    }
    tableau_bl->setSortingEnabled(true);
    tableau_bl->sortItems(0, Qt::DescendingOrder);
    resume_bl->setText(QStringLiteral("%1 BL annulé(s) · ").arg(annules.size()) +
                       calculs::formater_montant(somme_montants(annules), config::DEVISE));
    onglets->setTabText(ONGLET_BL_ANNULES, QStringLiteral("BL annulés (%1)").arg(annules.size()));

    // Refilling can change the selection, so the buttons are worked out again from what is
    // selected now.
    _selection_changee();
}

// The array must follow the order in which the constructor adds the tabs. Any other index, such as
// -1 for no current tab, gives nullptr.
QTableWidget *DialogueEnAttente::_tableau_courant() const
{
    const QTableWidget *tables[] = {tableau_attente, tableau_sans_suite, tableau_bl};
    const int i = onglets->currentIndex();
    return i >= 0 && i < 3 ? const_cast<QTableWidget *>(tables[i]) : nullptr;
}

QTableWidgetItem *DialogueEnAttente::_ligne_choisie() const
{
    QTableWidget *t = _tableau_courant();
    if (!t)
        return nullptr;
    const int r = t->currentRow();
    // A current row can exist without being selected, so both conditions are checked before a line
    // counts as chosen.
    if (r < 0 || t->selectedItems().isEmpty())
        return nullptr;
    // Column 0 is returned whichever cell was clicked, because it is the one that holds the ids.
    // The table owns this item, so the pointer must not be kept across a refresh.
    return t->item(r, 0);
}

void DialogueEnAttente::_selection_changee()
{
    if (!bouton_fiche)
        return;
    const bool choisie = _ligne_choisie() != nullptr;
    const bool onglet_bl = onglets->currentIndex() == ONGLET_BL_ANNULES;
    bouton_fiche->setEnabled(choisie);
    bouton_retablir->setVisible(onglet_bl);
    // This call sets the enabled state at each selection, so the permission has to be part of the
    // condition; otherwise choosing a line would enable the button for a read-only user.
    bouton_retablir->setEnabled(onglet_bl && choisie && permissions::peut_modifier());
    case_toutes_annees->setVisible(onglets->currentIndex() != ONGLET_ATTENTE);
}

void DialogueEnAttente::_ouvrir_fiche()
{
    const QTableWidgetItem *cellule = _ligne_choisie();
    if (!cellule)
        return;
    // The signal goes out before the window closes, with the id taken from the cell.
    emit client_ouvert(cellule->data(Qt::UserRole).toLongLong());
    accept();
}

void DialogueEnAttente::_retablir()
{
    const QTableWidgetItem *cellule = _ligne_choisie();
    if (!cellule || onglets->currentIndex() != ONGLET_BL_ANNULES)
        return;
    // The id and the number are copied out now, because rafraichir replaces the cells they come
    // from.
    const qint64 client_id = cellule->data(Qt::UserRole).toLongLong();
    const QString numero = cellule->data(Qt::UserRole + 1).toString();
    if (!widgets::confirmer(this, QStringLiteral("Rétablir le BL"),
                            QStringLiteral("Le BL n° ") + numero +
                                QStringLiteral(" redevient un BL normal : il compte de nouveau dans le solde du "
                                               "client et la marchandise sort de nouveau du stock.\n\nContinuer ?"),
                            false, false, QStringLiteral("Rétablir"), QStringLiteral("Annuler")))
        return;
    try {
        depot::retablir_bl(client_id, numero);
    } catch (const depot::PeriodeCloturee &e) {
        QMessageBox::warning(this, QStringLiteral("Période clôturée"), e.message());
        return;
    }
    rafraichir();
    emit donnees_modifiees();
}

} // namespace app::ui::dialogue_en_attente
