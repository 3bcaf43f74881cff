/*
 * Lists cheques and bills by due date with their delay, and lets the user cash them, record them
 * as unpaid, settle an unpaid one or print the list. Filters feed _lignes; rafraichir fills the
 * table from it and keeps the same lines in _lignes_affichees, which montrer and html_impression
 * reuse. The due-date cell of a row carries the client, operation, state and title data that the
 * actions need, because sorting separates table rows from list positions. Whatever changes a title
 * goes through garde_cloture, then refreshes the list, the action button and the window's alert,
 * in that order. The late count is computed apart from the screen's filters and cached.
 */
#include "app/ui/onglet_echeancier.h"
#include "app/depot_echeancier.h"
#include "app/depot_instruments.h"
#include "app/depot_jeton.h"
#include "app/depot_operations.h"
#include "app/depot_parametres.h"

#include "app/calculs.h"
#include "app/config.h"
#include "app/dates.h"
#include "app/export.h"
#include "app/ui/dialogue_reglement_impaye.h"
#include "app/ui/impression.h"
#include "app/ui/widgets.h"
#include "commun/texte.h"
#include "diagnostic.h"
#include "fenetres_gardees.h"
#include "permissions.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMetaObject>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace app::ui::onglet_echeancier {

namespace depot = app::depot;
namespace texte = commun::texte;
using widgets::ItemTri;

// Each label with the states it keeps. _lignes finds the entry by its label and montrer selects
// "Impayés" by the same text, so a renamed label must be changed in both places. The first entry
// is the view restored by reinitialiser_filtres.
const QList<std::pair<QString, QStringList>> VUES = {
    {QStringLiteral("À encaisser (en attente)"), {config::ETAT_EN_ATTENTE}},
    {QStringLiteral("Impayés"), {config::ETAT_IMPAYE}},
    {QStringLiteral("Encaissés"), {config::ETAT_ENCAISSE}},
    {QStringLiteral("Tous"), {config::ETAT_EN_ATTENTE, config::ETAT_IMPAYE, config::ETAT_ENCAISSE}},
};

// The order must match the COL_ constants, the cell list in rafraichir and the row list in
// html_impression, which all fill the columns by position.
const QStringList COLONNES = {
    QStringLiteral("Échéance"), QStringLiteral("Client"),   QStringLiteral("Mode"),
    QStringLiteral("N°"),       QStringLiteral("Montant (") + config::DEVISE + QStringLiteral(")"),
    QStringLiteral("État"),     QStringLiteral("Remis le"), QStringLiteral("Délai"),
};

namespace {

const QString SEPARATEUR = QStringLiteral("   ·   ");

// A missing key gives an empty string, so callers need no separate test.
QString cle_texte(const QVariantMap &titre, const QString &cle) { return titre.value(cle).toString(); }

// Montant encore dû de la ligne
double du(const calculs::EtatInstrument &ligne) { return ligne.reste; }

}  // namespace

// Gives the text, the level and the signed number of days of a title. The level drives colours,
// totals, the late count and montrer, which compare it with "retard" and "proche". Titles that are
// not waiting, or are not instruments, get an empty result and so count as neither.
Delai qualifier_delai(const calculs::EtatInstrument &ligne, const QString &aujourdhui_iso)
{
    if (ligne.etat != config::ETAT_EN_ATTENTE || ligne.genre != calculs::GENRE_INSTRUMENT)
        return {};
    // Without a usable due date there is no number of days, and the title stays without text or
    // level.
    const std::optional<int> jours = calculs::jours_avant_echeance(ligne.date_echeance_effective, aujourdhui_iso);
    if (!jours)
        return {};
    const int j = *jours;
    // Negative means past due: with j = -3 the text is "en retard de 3 j", the level "retard", and
    // -3 is kept so that the longest delays sort first.
    if (j < 0)
        return {QStringLiteral("en retard de %1 j").arg(-j), QStringLiteral("retard"), j};
    if (j == 0)
        return {QStringLiteral("aujourd'hui"), QStringLiteral("proche"), 0};
    // The limit itself still counts as near. One day beyond it, the level is empty: the row keeps
    // its default colour and enters no subtotal.
    return {QStringLiteral("dans %1 j").arg(j), j <= config::JOURS_ECHEANCE_PROCHE ? QStringLiteral("proche") : QString(),
            j};
}

// ---------------------------------------------------------------------------
// Dialogue d'encaissement
// ---------------------------------------------------------------------------

DialogueEncaissementTitre::DialogueEncaissementTitre(QWidget *parent, const QVariantMap &titre) : QDialog(parent)
{
    // Recalls the title and asks for one date, used for either outcome. Both "Encaissé" and
    // "Revenu impayé" accept the dialogue; the impaye flag tells the caller which was chosen.
    setWindowTitle(QStringLiteral("Encaisser le chèque / effet"));
    setModal(true);
    auto *disposition = new QVBoxLayout(this);
    QString ligne2 = QStringLiteral("Montant : ") +
                     calculs::formater_montant(titre.value(QStringLiteral("montant"), 0.0), config::DEVISE);
    const QString echeance = cle_texte(titre, QStringLiteral("echeance"));
    // Not every title has a due date; without one, the second line shows the amount alone.
    if (!echeance.isEmpty())
        ligne2 += SEPARATEUR + QStringLiteral("Échéance : ") + dates::vers_affichage(echeance);
    disposition->addWidget(new QLabel(cle_texte(titre, QStringLiteral("mode")) + QStringLiteral(" n° ") +
                                          cle_texte(titre, QStringLiteral("numero")) + QStringLiteral(" — ") +
                                          cle_texte(titre, QStringLiteral("client_nom")) + QLatin1Char('\n') + ligne2,
                                      this));
    auto *formulaire = new QFormLayout;
    date = new widgets::DateSaisie(QDate::currentDate(), this);
    formulaire->addRow(QStringLiteral("Date"), date);
    disposition->addLayout(formulaire);
    auto *boutons = new QDialogButtonBox(this);
    bouton_encaisse = boutons->addButton(QStringLiteral("Encaissé"), QDialogButtonBox::AcceptRole);
    bouton_encaisse->setDefault(true);
    // A button with ActionRole triggers neither accepted nor rejected, so this one needs the
    // connection of its own made below.
    bouton_impaye = boutons->addButton(QStringLiteral("Revenu impayé"), QDialogButtonBox::ActionRole);
    boutons->addButton(QStringLiteral("Annuler"), QDialogButtonBox::RejectRole);
    disposition->addWidget(boutons);
    connect(boutons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(boutons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(bouton_impaye, &QPushButton::clicked, this, [this] {
        // Set before accept, since the caller reads the flag as soon as exec returns.
        impaye = true;
        accept();
    });
}

// Fixed year-month-day form, independent of how the field displays the date. It is the form used
// for stored dates, and it sorts as text in date order.
QString DialogueEncaissementTitre::date_iso() const { return date->date().toString(QStringLiteral("yyyy-MM-dd")); }

// ---------------------------------------------------------------------------
// Onglet
// ---------------------------------------------------------------------------

OngletEcheancier::OngletEcheancier(QWidget *parent) : QWidget(parent)
{
    // Builds the filters, the period row, the table, the summary and the actions, then makes the
    // connections and fills the list once. The period fields have no effect until their box is
    // checked.
    auto *disposition = new QVBoxLayout(this);
    disposition->setContentsMargins(12, 12, 12, 12);
    disposition->setSpacing(10);

    auto *filtres = new QHBoxLayout;
    filtres->addWidget(new QLabel(QStringLiteral("Afficher :"), this));
    vue = new QComboBox(this);
    for (const auto &[libelle, _etats] : VUES)
        vue->addItem(libelle);
    filtres->addWidget(vue);
    filtres->addSpacing(12);
    recherche = new QLineEdit(this);
    recherche->setPlaceholderText(QStringLiteral("Filtrer par client ou numéro…"));
    recherche->setClearButtonEnabled(true);
    filtres->addWidget(recherche, 1);
    filtres->addSpacing(12);
    inclure_archives = new QCheckBox(QStringLiteral("Inclure les clients archivés"), this);
    filtres->addWidget(inclure_archives);
    disposition->addLayout(filtres);

    auto *periode = new QHBoxLayout;
    filtre_periode = new QCheckBox(QStringLiteral("Filtrer par échéance"), this);
    periode->addWidget(filtre_periode);
    periode->addWidget(new QLabel(QStringLiteral("Du"), this));
    date_debut = new widgets::ChampDate(this);
    periode->addWidget(date_debut);
    periode->addWidget(new QLabel(QStringLiteral("au"), this));
    date_fin = new widgets::ChampDate(this);
    periode->addWidget(date_fin);
    bouton_mois = new QPushButton(QStringLiteral("Ce mois"), this);
    bouton_annee = new QPushButton(QStringLiteral("Cette année"), this);
    periode->addWidget(bouton_mois);
    periode->addWidget(bouton_annee);
    periode->addStretch();
    disposition->addLayout(periode);

    tableau = new QTableWidget(0, int(COLONNES.size()), this);
    tableau->setHorizontalHeaderLabels(COLONNES);
    tableau->setSelectionBehavior(QAbstractItemView::SelectRows);
    // One row at a time: the actions below work on a single title.
    tableau->setSelectionMode(QAbstractItemView::SingleSelection);
    tableau->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tableau->setAlternatingRowColors(true);
    tableau->verticalHeader()->setVisible(false);
    QHeaderView *entete = tableau->horizontalHeader();
    for (int c = 0; c < COLONNES.size(); ++c)
        entete->setSectionResizeMode(c, c == COL_CLIENT ? QHeaderView::Stretch : QHeaderView::ResizeToContents);
    // The indicator is set before sorting is enabled, so the list starts with the earliest due
    // date. rafraichir later reads this indicator to keep the user's choice.
    entete->setSortIndicatorShown(true);
    entete->setSortIndicator(COL_ECHEANCE, Qt::AscendingOrder);
    tableau->setSortingEnabled(true);
    disposition->addWidget(tableau, 1);

    resume = new QLabel(this);
    resume->setWordWrap(true);
    // Rich text is needed for the coloured span tags that rafraichir puts in the summary.
    resume->setTextFormat(Qt::RichText);
    disposition->addWidget(resume);

    auto *actions = new QHBoxLayout;
    bouton_exporter = new QPushButton(QStringLiteral("Imprimer"), this);
    bouton_regle = new QPushButton(QStringLiteral("Encaisser…"), this);
    bouton_regle->setEnabled(false);
    bouton_regle->setToolTip(QStringLiteral("Choisissez un chèque ou un effet dans la liste."));
    bouton_ouvrir = new QPushButton(QStringLiteral("Ouvrir la fiche du client"), this);
    actions->addWidget(bouton_exporter);
    actions->addWidget(bouton_regle);
    actions->addStretch();
    actions->addWidget(bouton_ouvrir);
    disposition->addLayout(actions);

    // Makes a slot that runs the given method inside diagnostic::garder. The inner lambda takes no
    // arguments, so it fits signals whatever they carry, such as an index, a text or the row and
    // column of a double click.
    const auto garde = [this](void (OngletEcheancier::*membre)()) {
        return [this, membre] { diagnostic::garder([&] { (this->*membre)(); }); };
    };
    // Connections come after all the widgets are built: adding the first view to the combo already
    // emits an index change, and rafraichir would then meet a table that does not exist.
    connect(vue, &QComboBox::currentIndexChanged, this, garde(&OngletEcheancier::rafraichir));
    connect(recherche, &QLineEdit::textChanged, this, garde(&OngletEcheancier::rafraichir));
    connect(inclure_archives, &QCheckBox::stateChanged, this, garde(&OngletEcheancier::rafraichir));
    connect(filtre_periode, &QCheckBox::stateChanged, this, garde(&OngletEcheancier::_periode_changee));
    connect(date_debut, &widgets::ChampDate::modifiee, this, garde(&OngletEcheancier::_date_choisie));
    connect(date_fin, &widgets::ChampDate::modifiee, this, garde(&OngletEcheancier::_date_choisie));
    connect(bouton_mois, &QPushButton::clicked, this, garde(&OngletEcheancier::_periode_mois));
    connect(bouton_annee, &QPushButton::clicked, this, garde(&OngletEcheancier::_periode_annee));
    connect(bouton_regle, &QPushButton::clicked, this, garde(&OngletEcheancier::action_titre));
    connect(bouton_ouvrir, &QPushButton::clicked, this, garde(&OngletEcheancier::ouvrir_fiche));
    connect(bouton_exporter, &QPushButton::clicked, this, garde(&OngletEcheancier::imprimer));
    connect(tableau, &QTableWidget::cellDoubleClicked, this, garde(&OngletEcheancier::ouvrir_fiche));
    connect(tableau, &QTableWidget::itemSelectionChanged, this, garde(&OngletEcheancier::_selection_changee));

    // First fill. It must come last, since it reads every filter and writes to the table and the
    // summary.
    rafraichir();
}

// Two empty strings mean no period. A single empty one leaves that side open, which _lignes and
// html_impression both expect.
std::pair<QString, QString> OngletEcheancier::_dates_filtre() const
{
    if (!filtre_periode->isChecked())
        return {};
    return {date_debut->valeur_iso(), date_fin->valeur_iso()};
}

// Applies state, search and period, in that order, to the titles read from storage. It reads them
// again on each call, so each change of the search text does too.
QList<depot::LigneEcheancier> OngletEcheancier::_lignes() const
{
    // Found by label, not by index. If no label matched, the list would stay empty and no title
    // would pass.
    QStringList etats;
    for (const auto &[libelle, gardes] : VUES)
        if (libelle == vue->currentText())
            etats = gardes;
    // Case is folded on both sides, and surrounding spaces are removed from the search, so typing
    // " DUP " finds "Dupuis SA". The text may match the client's name or the title's number.
    const QString motif = texte::replier_casse(recherche->text().trimmed());
    const auto [debut, fin] = _dates_filtre();
    QList<depot::LigneEcheancier> gardees;
    for (const depot::LigneEcheancier &ligne : depot::echeancier(inclure_archives->isChecked())) {
        if (!etats.contains(ligne.etat))
            continue;
        if (!motif.isEmpty() && !texte::replier_casse(ligne.client_nom).contains(motif) &&
            !texte::replier_casse(ligne.numero).contains(motif))
            continue;
        const QString &echeance = ligne.date_echeance_effective;
        // Year-month-day strings compare like dates, and both bounds are included: from 2024-03-01
        // to 2024-03-31, a title due on 2024-03-31 stays and one due on 2024-04-01 goes. Once a
        // bound is set, a title without a due date is dropped.
        if (!debut.isEmpty() || !fin.isEmpty()) {
            if (echeance.isEmpty() || (!debut.isEmpty() && echeance < debut) || (!fin.isEmpty() && echeance > fin))
                continue;
        }
        gardees.append(ligne);
    }
    return gardees;
}

// Recomputes the lines, rewrites the whole table and builds the summary from the same pass, so
// rows and totals agree. The current day is read once, so all delays refer to the same date.
void OngletEcheancier::rafraichir()
{
    const QString aujourdhui = dates::aujourdhui_iso();
    const QList<depot::LigneEcheancier> lignes = _lignes();
    // Kept for montrer and html_impression, which then work on what is displayed instead of a new
    // reading.
    _lignes_affichees = lignes;
    const QBrush alerte(widgets::couleur(QStringLiteral("alerte")));
    const QBrush proche(widgets::couleur(QStringLiteral("proche")));

    QHeaderView *entete = tableau->horizontalHeader();
    // The user's sort is noted before sorting is turned off, and applied again once the rows are
    // written.
    const int colonne_tri = entete->sortIndicatorSection();
    const Qt::SortOrder ordre = entete->sortIndicatorOrder();
    // If it stayed on, a row could move as soon as its sorted cell is set, and the remaining cells
    // for i would go to another title.
    tableau->setSortingEnabled(false);
    tableau->setRowCount(int(lignes.size()));

    double total = 0.0, total_retard = 0.0, total_proche = 0.0;
    int nb_retard = 0, nb_proche = 0;
    {
        // The braces around this block end the life of the guard before sorting is enabled again.
        const auto garde = widgets::remplissage_rapide(tableau);
        for (int i = 0; i < lignes.size(); ++i) {
            const depot::LigneEcheancier &ligne = lignes[i];
            const Delai delai = qualifier_delai(ligne, aujourdhui);
            // What is still owed, not the face value; the totals and the amount column both use
            // it.
            const double montant = du(ligne);
            total += montant;
            if (delai.niveau == QLatin1String("retard")) {
                total_retard += montant;
                ++nb_retard;
            } else if (delai.niveau == QLatin1String("proche")) {
                total_proche += montant;
                ++nb_proche;
            }
            const QString affichee = dates::vers_affichage(ligne.date_echeance_effective);
            QString etat = ligne.etat;
            // For a title of 1000 with 600 still owed, the amount column shows 600 and the state
            // gains "reste sur" followed by 1000. The raw state is stored apart, because this text
            // can no longer be compared with the constants.
            if (ligne.deja_regle != 0.0)
                etat += QStringLiteral(" (reste sur ") + calculs::formater_montant(ligne.montant, config::DEVISE) +
                        QStringLiteral(")");
            // Cells follow the order of COLONNES. Dates sort by their stored form, not the
            // displayed one. A title without a due date gets the key "9999", which comes after
            // "2024-03-05" and the like; one without a delay gets 99999 days. Both thus end up
            // last in ascending order.
            QList<QTableWidgetItem *> cellules = {
                new ItemTri(affichee.isEmpty() ? QStringLiteral("—") : affichee,
                            ligne.date_echeance_effective.isEmpty() ? QStringLiteral("9999")
                                                                    : ligne.date_echeance_effective),
                new ItemTri(ligne.client_nom),
                new ItemTri(ligne.mode),
                new ItemTri(ligne.numero),
                widgets::item_montant(montant),
                new ItemTri(etat),
                new ItemTri(dates::vers_affichage(ligne.date_remise), ligne.date_remise),
                new ItemTri(delai.texte, delai.jours ? qint64(*delai.jours) : qint64(99999)),
            };
            // An unpaid or late title takes the alert colour, ahead of the "near" one. The pointer
            // stays null for the other rows, which keep their default colour.
            const QBrush *pinceau = nullptr;
            if (ligne.etat == config::ETAT_IMPAYE || delai.niveau == QLatin1String("retard"))
                pinceau = &alerte;
            else if (delai.niveau == QLatin1String("proche"))
                pinceau = &proche;
            if (pinceau)
                for (QTableWidgetItem *cellule : cellules)
                    cellule->setForeground(*pinceau);
            // All the data of the row hangs on this one cell: client id, operation id, raw state,
            // then the map used by the cashing dialogue. The four roles are read by number in
            // montrer and the actions, so changing one here means changing it there.
            QTableWidgetItem *echeance = cellules[COL_ECHEANCE];
            echeance->setData(Qt::UserRole, ligne.client_id);
            // A title without an operation gets an invalid QVariant, which montrer recognises and
            // skips; a 0 would pass for a real id.
            echeance->setData(Qt::UserRole + 1, ligne.operation_id ? QVariant(*ligne.operation_id) : QVariant());
            echeance->setData(Qt::UserRole + 2, ligne.etat);
            echeance->setData(Qt::UserRole + 3, QVariantMap{{QStringLiteral("mode"), ligne.mode},
                                                            {QStringLiteral("numero"), ligne.numero},
                                                            {QStringLiteral("montant"), ligne.montant},
                                                            {QStringLiteral("echeance"), ligne.date_echeance_effective},
                                                            {QStringLiteral("client_nom"), ligne.client_nom}});
            // setItem gives the cell to the table, which deletes it when it is replaced or
            // removed. Pointers to old cells are therefore invalid after a refresh.
            for (int c = 0; c < cellules.size(); ++c)
                tableau->setItem(i, c, cellules[c]);
        }
    }
    // From here on, table rows no longer match positions in _lignes_affichees.
    tableau->setSortingEnabled(true);
    tableau->sortByColumn(colonne_tri, ordre);

    // The first part is always present; the late and near parts are added only when they count at
    // least one title. With 12 titles, 2 of them late and none near, the summary has two parts.
    QStringList parties = {QString::number(lignes.size()) + QStringLiteral(" titre(s)") + SEPARATEUR +
                           QStringLiteral("Total ") + calculs::formater_montant(total, config::DEVISE)};
    if (nb_retard)
        parties << QStringLiteral("<span style='color:") + widgets::couleur(QStringLiteral("alerte")).name() +
                       QStringLiteral("'><b>") + QString::number(nb_retard) + QStringLiteral(" en retard (") +
                       calculs::formater_montant(total_retard, config::DEVISE) + QStringLiteral(")</b></span>");
    if (nb_proche)
        parties << QStringLiteral("<span style='color:") + widgets::couleur(QStringLiteral("proche")).name() +
                       QStringLiteral("'>") + QString::number(nb_proche) + QStringLiteral(" à échéance sous ") +
                       QString::number(config::JOURS_ECHEANCE_PROCHE) + QStringLiteral(" jours (") +
                       calculs::formater_montant(total_proche, config::DEVISE) + QStringLiteral(")</span>");
    resume->setText(parties.join(SEPARATEUR));
}

void OngletEcheancier::_periode_changee() { rafraichir(); }

// Choosing a date switches the period filter on. Checking the box already refreshes through its
// signal; when it is checked already, no signal would come, so the refresh is called directly.
void OngletEcheancier::_date_choisie()
{
    if (!filtre_periode->isChecked())
        filtre_periode->setChecked(true);  // rafraîchit par _periode_changee
    else
        rafraichir();
}

void OngletEcheancier::_fixer_periode(const QString &debut_iso, const QString &fin_iso)
{
    {
        // Silences the box while it is checked. Otherwise its signal would refresh the list with
        // the previous dates before the new ones are set.
        const QSignalBlocker bloque(filtre_periode);
        filtre_periode->setChecked(true);
    }
    // With the signals blocked, nothing that reacts to the box can enable the fields, so it is
    // done by hand.
    date_debut->setEnabled(true);
    date_fin->setEnabled(true);
    date_debut->definir_iso(debut_iso);
    date_fin->definir_iso(fin_iso);
    // Runs once both dates are in place, and also covers the case where neither of them changed.
    rafraichir();
}

void OngletEcheancier::_periode_mois()
{
    const QDate jour = QDate::currentDate();
    // The last day is the first of the next month minus one day, which handles every month length:
    // on 15 February 2024 this gives 2024-02-01, then 2024-03-01, then 2024-02-29.
    const QDate premier(jour.year(), jour.month(), 1);
    _fixer_periode(premier.toString(QStringLiteral("yyyy-MM-dd")),
                   premier.addMonths(1).addDays(-1).toString(QStringLiteral("yyyy-MM-dd")));
}

void OngletEcheancier::_periode_annee()
{
    // In 2024 the bounds are 2024-01-01 and 2024-12-31, both included by _lignes.
    const QString annee = QString::number(QDate::currentDate().year());
    _fixer_periode(annee + QStringLiteral("-01-01"), annee + QStringLiteral("-12-31"));
}

// ---------------------------------------------------------------------------
// Appels des autres écrans
// ---------------------------------------------------------------------------

void OngletEcheancier::reinitialiser_filtres()
{
    // Back to waiting titles, with no search and no period. The box for archived clients keeps its
    // setting. Resetting a filter that is already at its default emits nothing, hence the explicit
    // refresh at the end.
    vue->setCurrentIndex(0);
    recherche->clear();
    filtre_periode->setChecked(false);
    rafraichir();
}

// Meant for other screens: shows and highlights the titles asked for and returns how many there
// are. The argument is "impayes" or a level of qualifier_delai, "retard" or "proche". Those levels
// exist for waiting titles alone, which is the view the reset restores.
int OngletEcheancier::montrer(const QString &quoi)
{
    // Comes first, since a leftover search or period could hide titles that must be shown.
    reinitialiser_filtres();
    if (quoi == QLatin1String("impayes"))
        vue->setCurrentText(QStringLiteral("Impayés"));
    rafraichir();
    const QString aujourdhui = dates::aujourdhui_iso();
    QList<int> rangs;
    for (int r = 0; r < tableau->rowCount(); ++r) {
        const QTableWidgetItem *cellule = tableau->item(r, COL_ECHEANCE);
        if (!cellule)
            continue;
        // The stored state is enough for unpaid titles; no delay needs to be computed.
        if (quoi == QLatin1String("impayes")) {
            if (cellule->data(Qt::UserRole + 2).toString() == config::ETAT_IMPAYE)
                rangs << r;
            continue;
        }
        // Row r is not entry r of the list after sorting, so the line is found by its operation
        // id. A title without one cannot be matched and is left out of the result.
        const QVariant id = cellule->data(Qt::UserRole + 1);
        if (!id.isValid())
            continue;
        const auto trouvee = std::find_if(_lignes_affichees.cbegin(), _lignes_affichees.cend(), [&](const auto &l) {
            return l.operation_id && *l.operation_id == id.toLongLong();
        });
        if (trouvee != _lignes_affichees.cend() && qualifier_delai(*trouvee, aujourdhui).niveau == quoi)
            rangs << r;
    }
    widgets::mettre_en_evidence_lignes(tableau, rangs);
    // Brings the action button in line with the row that is now current.
    _selection_changee();
    return int(rangs.size());
}

// Counts late titles of clients that are not archived, whatever the filters on screen. The result
// is kept with its day and the data token, so repeated calls avoid reading all the titles again.
int OngletEcheancier::nombre_en_retard()
{
    const QString aujourdhui = dates::aujourdhui_iso();
    // Jeton lu avant la lecture : une écriture validée pendant celle-ci le fera changer.
    const std::optional<depot::JetonDonnees> jeton = depot::jeton_donnees();
    // The day is part of the test because a title becomes late at midnight without any write. A
    // missing token rules the cache out.
    if (jeton && _retards && _retards->jour == aujourdhui && _retards->jeton == *jeton)
        return _retards->nombre;
    int nombre = 0;
    for (const depot::LigneEcheancier &ligne : depot::echeancier(false))
        if (qualifier_delai(ligne, aujourdhui).niveau == QLatin1String("retard"))
            ++nombre;
    // The old count is dropped even when no token is available, and without one nothing new is
    // stored, so the next call counts again. If the token was A and a write during the count makes
    // it B, the next call sees the difference and recounts.
    _retards.reset();
    if (jeton)
        _retards = CompteRetards{aujourdhui, *jeton, nombre};
    return nombre;
}

// ---------------------------------------------------------------------------
// Actions
// ---------------------------------------------------------------------------

namespace {

// Gives the cell that carries the row's data, whichever column is current, or null when no row is.
QTableWidgetItem *cellule_courante(QTableWidget *tableau)
{
    const int rang = tableau->currentRow();
    return rang < 0 ? nullptr : tableau->item(rang, COL_ECHEANCE);
}

}  // namespace

// Sets the text, tooltip and state of the action button from the raw state of the current title.
// Without a row the state is an empty string and falls into the last case, which leaves the button
// disabled.
void OngletEcheancier::_selection_changee()
{
    const QTableWidgetItem *cellule = cellule_courante(tableau);
    const QString etat = cellule ? cellule->data(Qt::UserRole + 2).toString() : QString();
    if (etat == config::ETAT_IMPAYE) {
        bouton_regle->setText(QStringLiteral("Marquer réglé"));
        bouton_regle->setToolTip(QStringLiteral(
            "Impayé réglé par un autre moyen (espèce, virement…) : indiquer le montant reçu (acompte possible)."));
    } else if (etat == config::ETAT_EN_ATTENTE) {
        bouton_regle->setText(QStringLiteral("Encaisser…"));
        bouton_regle->setToolTip(QStringLiteral("Enregistrer l'encaissement (ou l'impayé) de ce chèque / effet."));
    } else {
        bouton_regle->setText(QStringLiteral("Encaisser…"));
        bouton_regle->setToolTip(QStringLiteral("Choisissez un chèque ou un effet en attente, ou un impayé."));
    }
    // A cashed title has nothing left to do, and a user without write permission gets a disabled
    // button even with the right text.
    bouton_regle->setEnabled((etat == config::ETAT_IMPAYE || etat == config::ETAT_EN_ATTENTE) &&
                             permissions::peut_modifier());
}

// One button for two actions: a waiting title is cashed, any other goes to marquer_regle. The
// button is enabled for waiting and unpaid titles alone, so a click that gets past the first case
// concerns an unpaid one.
void OngletEcheancier::action_titre()
{
    if (tableau->currentRow() < 0)
        return;
    const QTableWidgetItem *cellule = cellule_courante(tableau);
    if (cellule && cellule->data(Qt::UserRole + 2).toString() == config::ETAT_EN_ATTENTE)
        encaisser();
    else
        marquer_regle();
}

void OngletEcheancier::_alerter_fenetre()
{
    QWidget *fenetre = window();
    // window() returns the widget itself when it has no parent window; there is then nobody to
    // tell.
    if (!fenetre || fenetre == this)
        return;
    // The method is first looked up by name in the window's meta-object, which knows only slots
    // and invokable methods. Otherwise the window is asked for the FenetreGardee interface. A
    // window with neither is left alone. The direct connection runs the call before this method
    // returns.
    if (fenetre->metaObject()->indexOfMethod("mettre_a_jour_alerte()") >= 0)
        QMetaObject::invokeMethod(fenetre, "mettre_a_jour_alerte", Qt::DirectConnection);
    else if (auto *gardee = dynamic_cast<fenetres_gardees::FenetreGardee *>(fenetre))
        gardee->mettre_a_jour_alerte();
}

// Records the outcome of a waiting title as a new operation of the client: a cashing or an unpaid
// return, as chosen in the dialogue.
void OngletEcheancier::encaisser()
{
    const QTableWidgetItem *cellule = cellule_courante(tableau);
    if (!cellule)
        return;
    // Copied out of the cell before the dialogue opens: its event loop may let a refresh through,
    // which would delete the cell.
    const qint64 client_id = cellule->data(Qt::UserRole).toLongLong();
    const QVariantMap titre = cellule->data(Qt::UserRole + 3).toMap();
    DialogueEncaissementTitre dialogue(this, titre);
    if (dialogue.exec() != QDialog::Accepted)
        return;
    const QString date = dialogue.date_iso();
    // Fields common to both outcomes, taken from the title; the operation date is the one entered,
    // not today's. The type and the date proper to each outcome are added below.
    commun::Enregistrement ligne{{QStringLiteral("date_operation"), date},
                                 {QStringLiteral("mode_paiement"), cle_texte(titre, QStringLiteral("mode"))},
                                 {QStringLiteral("numero_cheque"), cle_texte(titre, QStringLiteral("numero"))},
                                 {QStringLiteral("montant_paye"), titre.value(QStringLiteral("montant"), 0.0)},
                                 {QStringLiteral("date_echeance"), cle_texte(titre, QStringLiteral("echeance"))}};
    if (dialogue.impaye) {
        ligne.definir(config::CHAMP_TYPE_OPERATION, config::TYPE_IMPAYE);
        ligne.definir(QStringLiteral("date_impaye"), date);
    } else {
        // Looks for a cashing with the same client, mode and number, so a title is not cashed
        // twice from a list that is out of date. In that case the list is refreshed and nothing is
        // written. An unpaid return skips this check.
        if (depot::encaissement_existant(client_id, cle_texte(titre, QStringLiteral("mode")),
                                         cle_texte(titre, QStringLiteral("numero")))) {
            QMessageBox::warning(this, QStringLiteral("Déjà encaissé"),
                                 QStringLiteral("Le titre n° ") + cle_texte(titre, QStringLiteral("numero")) +
                                     QStringLiteral(" est déjà encaissé."));
            rafraichir();
            return;
        }
        ligne.definir(config::CHAMP_TYPE_OPERATION, config::TYPE_ENCAISSEMENT);
        ligne.definir(QStringLiteral("date_encaissement"), date);
    }
    // The write runs inside garde_cloture; a false result means it did not take place, and the
    // screen is left as it was.
    const bool ecrit = widgets::garde_cloture(
        this, [&](OngletEcheancier *) { depot::creer_operation(client_id, ligne); });
    if (!ecrit)
        return;
    // The refresh replaces the cells, so the button is set again from the new ones; the window is
    // told last, once the operation is recorded.
    rafraichir();
    _selection_changee();
    _alerter_fenetre();
}

void OngletEcheancier::marquer_regle()
{
    const QTableWidgetItem *cellule = cellule_courante(tableau);
    if (!cellule)
        return;
    const qint64 operation_id = cellule->data(Qt::UserRole + 1).toLongLong();
    // Two levels of answer: an empty result means garde_cloture did not let the call finish, false
    // means the settlement dialogue recorded nothing. Either way there is nothing to refresh.
    const std::optional<bool> ok = widgets::garde_cloture(
        this, [&](OngletEcheancier *onglet) { return dialogue_reglement_impaye::regler(onglet, operation_id); });
    if (!ok || !*ok)
        return;
    rafraichir();
    _selection_changee();
    _alerter_fenetre();
}

// Reached from the button and from a double click. The button stays enabled without a selection,
// so that case gets a message instead of silence.
void OngletEcheancier::ouvrir_fiche()
{
    const int rang = tableau->currentRow();
    if (rang < 0) {
        QMessageBox::information(this, QStringLiteral("Aucune sélection"),
                                 QStringLiteral("Sélectionnez un titre pour ouvrir la fiche du client."));
        return;
    }
    const QTableWidgetItem *cellule = tableau->item(rang, COL_ECHEANCE);
    if (cellule && cellule->data(Qt::UserRole).isValid())
        emit client_ouvert(cellule->data(Qt::UserRole).toLongLong());
}

// Builds the printed table from the lines of the last refresh, with the same filters as on screen
// and no new reading of the titles. Delays are computed again for the current day.
QString OngletEcheancier::html_impression() const
{
    const QString aujourdhui = dates::aujourdhui_iso();
    QList<depot::LigneEcheancier> lignes = _lignes_affichees;
    // Sorts by due date, then by client without regard to case, whatever column the screen is
    // sorted on. Titles without a due date get "9999" and are printed last.
    const auto cle = [](const depot::LigneEcheancier &l) {
        return std::make_pair(l.date_echeance_effective.isEmpty() ? QStringLiteral("9999") : l.date_echeance_effective,
                              texte::replier_casse(l.client_nom));
    };
    // Stable, so titles with the same date and client keep the order in which they were read.
    std::stable_sort(lignes.begin(), lignes.end(), [&](const auto &a, const auto &b) { return cle(a) < cle(b); });
    QList<QList<commun::Valeur>> rangees;
    for (const depot::LigneEcheancier &l : lignes) {
        const Delai delai = qualifier_delai(l, aujourdhui);
        // Values follow the order of COLONNES. Late titles are marked with a sign before the delay
        // text, as no colour is passed to the table.
        rangees.append({dates::vers_affichage(l.date_echeance_effective), l.client_nom, l.mode, l.numero,
                        calculs::formater_montant(l.montant, config::DEVISE), l.etat,
                        dates::vers_affichage(l.date_remise),
                        (delai.niveau == QLatin1String("retard") ? QStringLiteral("⚠ ") : QString()) + delai.texte});
    }
    QString sous_titre = vue->currentText() + QStringLiteral(" — ") + QString::number(lignes.size()) +
                         QStringLiteral(" titre(s)");
    const auto [debut, fin] = _dates_filtre();
    // The period is printed as soon as one bound is set, and the open side shows "…": with a start
    // date alone, the subtitle ends with "au …".
    if (!debut.isEmpty() || !fin.isEmpty()) {
        const auto borne = [](const QString &iso) {
            return iso.isEmpty() ? QStringLiteral("…") : dates::vers_affichage(iso);
        };
        sous_titre += QStringLiteral(" — Échéance du ") + borne(debut) + QStringLiteral(" au ") + borne(fin);
    }
    // One entry per column, empty for the default alignment, so the amount can be set by its
    // column index.
    QStringList alignements(COLONNES.size(), QString());
    alignements[COL_MONTANT] = QStringLiteral("droite");
    return export_::html_tableau(QStringLiteral("Échéancier"), COLONNES, rangees, sous_titre,
                                 depot::parametre(QStringLiteral("entreprise")), QString(), alignements);
}

void OngletEcheancier::imprimer()
{
    impression::apercu(this, html_impression(), QStringLiteral("Échéancier"));
}

}  // namespace app::ui::onglet_echeancier
