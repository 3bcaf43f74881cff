/*
 * Builds the revenue page, reads its filters and fills its client table. Filter, sort and button
 * signals lead to rafraichir, or to actualiser_complet when the filter lists must be reloaded too.
 * Both raise _actualisation, save the ticked boxes into selection_ids, then run
 * _rafraichir_tableau, which computes _ca, filters and sorts the clients and rebuilds the rows.
 * Row number and position in identifiants must always match, because the boxes are read back
 * through that list; this is why the ticks are captured before anything is rebuilt.
 */
#include "app/ui/onglet_chiffre_affaires.h"

#include "app/annee.h"
#include "app/calculs.h"
#include "app/config.h"
#include "app/dates.h"
#include "app/depot_clients.h"
#include "app/depot_listes.h"
#include "app/depot_operations.h"
#include "app/depot_parcours.h"
#include "app/ui/widgets.h"
#include "commun/texte.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <tuple>

namespace app::ui::onglet_chiffre_affaires {

namespace w = app::ui::widgets;
using commun::Enregistrement;
using commun::texte::replier_casse;

namespace {

QLabel *etiquette_aide(const QString &texte = {})
{
    auto *etiquette = new QLabel(texte);
    etiquette->setProperty("role", QStringLiteral("aide"));
    return etiquette;
}

bool est_archive(const Enregistrement &client)
{
    return client.valeur(QStringLiteral("actif")).toLongLong() == 0;
}

QString champ(const Enregistrement &client, const QString &cle)
{
    return client.valeur(cle).toString();
}

qint64 id_de(const Enregistrement &client)
{
    return client.valeur(QStringLiteral("id")).toLongLong();
}

// Comparaison par points de code des textes déjà repliés
bool avant(const QString &a, const QString &b)
{
    // Strict "less than": two equal texts give false both ways, as std::stable_sort requires of
    // its comparator.
    return commun::texte::comparer_points_de_code(a, b) < 0;
}

} // namespace

OngletChiffreAffaires::OngletChiffreAffaires(QWidget *parent) : QWidget(parent)
{
    recherche = new QLineEdit;
    recherche->setPlaceholderText(QStringLiteral("Rechercher un client..."));
    recherche->setClearButtonEnabled(true);
    recherche->setMinimumWidth(220);
    connect(recherche, &QLineEdit::textChanged, this, [this] { rafraichir(); });

    filtre_ville = new QComboBox;
    filtre_ville->setMinimumWidth(200);
    connect(filtre_ville, &QComboBox::currentIndexChanged, this, [this] { rafraichir(); });

    filtre_commercial = new QComboBox;
    filtre_commercial->setMinimumWidth(170);
    // Filled before the connect below, so that adding the entries cannot start rafraichir while
    // the table and the other widgets are still null.
    w::remplir_filtre_commercial(filtre_commercial);
    connect(filtre_commercial, &QComboBox::currentIndexChanged, this, [this] { rafraichir(); });

    filtre_activite = new QComboBox;
    filtre_activite->setMinimumWidth(150);
    w::remplir_filtre_activite(filtre_activite);
    connect(filtre_activite, &QComboBox::currentIndexChanged, this, [this] { rafraichir(); });

    inclure_archives = new QCheckBox(QStringLiteral("Inclure les clients archivés"));
    // Set before the connect, otherwise ticking the box here would run actualiser_complet in the
    // middle of construction.
    inclure_archives->setChecked(true);
    inclure_archives->setToolTip(QStringLiteral("Un client archivé a réellement facturé : son CA reste compté "
                                                "dans les statistiques tant que cette case est cochée."));
    // Goes through the full reload and not just rafraichir, because the list of towns also depends
    // on this box.
    connect(inclure_archives, &QCheckBox::stateChanged, this, [this] { actualiser_complet(); });

    filtre_periode = new QCheckBox(QStringLiteral("Filtrer par période"));
    connect(filtre_periode, &QCheckBox::stateChanged, this, [this] { _periode_changee(); });

    date_debut = new w::ChampDate;
    date_fin = new w::ChampDate;
    // Both fields start disabled, in step with the unticked period box: _dates_selectionnees
    // ignores them until it is ticked.
    date_debut->setEnabled(false);
    date_fin->setEnabled(false);
    connect(date_debut, &w::ChampDate::modifiee, this, [this] { _dates_modifiees(); });
    connect(date_fin, &w::ChampDate::modifiee, this, [this] { _dates_modifiees(); });

    tout_selectionner = new QCheckBox(QStringLiteral("Tout sélectionner"));
    // clicked is emitted for a user action but not for setChecked, so _synchroniser_tout can
    // update this box without ticking or unticking the rows.
    connect(tout_selectionner, &QCheckBox::clicked, this, [this](bool coche) { _gerer_tout(coche); });

    bouton_actualiser = new QPushButton(QStringLiteral("Actualiser"));
    bouton_exporter = new QPushButton(QStringLiteral("Imprimer"));
    connect(bouton_actualiser, &QPushButton::clicked, this, [this] { actualiser_complet(); });
    connect(bouton_exporter, &QPushButton::clicked, this, [this] { imprimer(); });

    auto *rangee_filtres = new w::RangeeSouple(nullptr, 6);
    const std::pair<QString, QWidget *> champs[] = {{QStringLiteral("Client"), recherche},
                                                    {QStringLiteral("Ville"), filtre_ville},
                                                    {QStringLiteral("Commercial"), filtre_commercial},
                                                    {QStringLiteral("Activité"), filtre_activite}};
    for (const auto &[mot, champ_filtre] : champs) {
        rangee_filtres->addWidget(new QLabel(mot));
        rangee_filtres->addWidget(champ_filtre);
        rangee_filtres->addSpacing(6);
    }

    // QPointer becomes null by itself when its button is destroyed, so this list cannot keep a
    // dangling pointer.
    bouton_plus = new w::BoutonPlus(
        {QPointer<QPushButton>(bouton_exporter), QPointer<QPushButton>(bouton_actualiser)});
    auto *rangee_periode = new w::RangeeSouple(nullptr, 6);
    rangee_periode->addWidget(filtre_periode);
    rangee_periode->addWidget(new QLabel(QStringLiteral("Du")));
    rangee_periode->addWidget(date_debut);
    rangee_periode->addWidget(new QLabel(QStringLiteral("au")));
    rangee_periode->addWidget(date_fin);
    rangee_periode->addSpacing(14);
    rangee_periode->addWidget(inclure_archives);
    rangee_periode->addWidget(tout_selectionner);
    rangee_periode->addSpacing(14);
    rangee_periode->addWidget(bouton_plus);

    tableau = new QTableWidget(0, 5);
    tableau->setHorizontalHeaderLabels({QStringLiteral("Client"), QStringLiteral("Ville"),
                                        QStringLiteral("Commercial"), QStringLiteral("Sélectionner"),
                                        QStringLiteral("CA (") + config::DEVISE + QStringLiteral(")")});
    tableau->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Cells are display only. The tick boxes still work because they are real widgets placed in
    // the cells, not editable items.
    tableau->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tableau->setAlternatingRowColors(true);
    tableau->verticalHeader()->setVisible(false);
    QHeaderView *entete = tableau->horizontalHeader();
    entete->setSectionResizeMode(COL_CLIENT, QHeaderView::Stretch);
    for (int col : {COL_VILLE, COL_COMMERCIAL, COL_CASE, COL_CA})
        entete->setSectionResizeMode(col, QHeaderView::ResizeToContents);
    entete->setSectionsClickable(true);
    entete->setSortIndicatorShown(true);
    // Matches the initial value of _tri. The table's own sorting stays off: clients are sorted
    // before the rows are written, since moving rows afterwards would break the link with
    // identifiants.
    entete->setSortIndicator(COL_CLIENT, Qt::AscendingOrder);
    connect(entete, &QHeaderView::sectionClicked, this, [this](int colonne) { _trier(colonne); });

    resume = new QLabel;
    recap_commerciaux = new QLabel;
    recap_activites = new QLabel;
    for (QLabel *recap : {recap_commerciaux, recap_activites}) {
        recap->setWordWrap(true);
        // Names of commercials and activities come from data, so they are shown literally and
        // never read as rich text.
        recap->setTextFormat(Qt::PlainText);
    }
    ca_affiche = new QLabel(QStringLiteral("0,00 DH"));
    ca_affiche->setStyleSheet(QStringLiteral("font-size: 20px; font-weight: 800;"));
    ca_selectionne = new QLabel(QStringLiteral("0,00 DH"));
    ca_selectionne->setStyleSheet(QStringLiteral("font-size: 16px; font-weight: 700;"));
    titre_ca_affiche = etiquette_aide(QStringLiteral("Chiffre d'affaires"));
    filtres_resume = etiquette_aide();
    titre_selection = etiquette_aide(QStringLiteral("Clients cochés"));
    voir_detail = new QCheckBox(QStringLiteral("Détail par commercial et par activité"));
    connect(voir_detail, &QCheckBox::toggled, this, [this](bool visible) { _montrer_detail(visible); });

    // Groups the title and the amount in one widget so that _mettre_a_jour_resume can show or hide
    // them together.
    bloc_selection = new QWidget;
    auto *disposition_selection = new QVBoxLayout(bloc_selection);
    disposition_selection->setContentsMargins(0, 0, 0, 0);
    disposition_selection->setSpacing(0);
    disposition_selection->addWidget(titre_selection);
    disposition_selection->addWidget(ca_selectionne);

    auto *carte = new QFrame;
    carte->setObjectName(QStringLiteral("carte"));
    auto *disposition_carte = new QHBoxLayout(carte);
    disposition_carte->setContentsMargins(14, 8, 14, 8);
    auto *bloc_affiche = new QVBoxLayout;
    bloc_affiche->setSpacing(0);
    bloc_affiche->addWidget(titre_ca_affiche);
    bloc_affiche->addWidget(ca_affiche);
    bloc_affiche->addWidget(filtres_resume);
    disposition_carte->addLayout(bloc_affiche, 1);
    disposition_carte->addWidget(bloc_selection);
    disposition_carte->addSpacing(20);
    disposition_carte->addWidget(voir_detail);

    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(12, 10, 12, 10);
    page->setSpacing(8);
    page->addLayout(rangee_filtres);
    page->addLayout(rangee_periode);
    page->addWidget(tableau, 1);
    page->addWidget(carte);
    page->addWidget(resume);
    page->addWidget(recap_commerciaux);
    page->addWidget(recap_activites);
    // Hidden by hand to agree with the unticked voir_detail: toggled fires on a change only, so
    // _montrer_detail has not run yet.
    recap_commerciaux->hide();
    recap_activites->hide();
    resume->setProperty("role", QStringLiteral("aide"));

    // recharger_villes blocks its signals and leaves the table alone, so the first fill is the
    // explicit call below. It comes last because it writes to the table, the labels and the boxes
    // created above.
    recharger_villes();
    rafraichir();
}

// --- Filtres et période ---

void OngletChiffreAffaires::recharger_villes()
{
    // Read before clear, which would lose it. On the first call the list is empty and the search
    // below falls back to the first entry.
    const QString choisie = filtre_ville->currentText();
    const QStringList villes = depot::villes_utilisees(inclure_archives->isChecked());
    // Clearing, adding and selecting can each emit currentIndexChanged. Unblocked, the call from
    // the constructor would start extra fills on a half-built list.
    const QSignalBlocker bloqueur(filtre_ville);
    filtre_ville->clear();
    filtre_ville->addItem(TOUTES_LES_VILLES);
    filtre_ville->addItems(villes);
    const int indice = filtre_ville->findText(choisie, Qt::MatchExactly | Qt::MatchCaseSensitive);
    // findText gives -1 when the chosen town has left the list, for instance after archived
    // clients were excluded; the filter then returns to entry 0, all towns.
    filtre_ville->setCurrentIndex(indice >= 0 ? indice : 0);
}

// Reloads the filter lists, then fills the table once. While _actualisation is up, signals sent by
// the lists being refilled reach rafraichir and stop there, so no fill runs on partly reloaded
// filters.
void OngletChiffreAffaires::actualiser_complet()
{
    if (_actualisation)
        return;
    _actualisation = true;
    // Lowers the flag on every way out, exceptions included. If it stayed up, later refreshes
    // would all return at once.
    const auto liberer = qScopeGuard([this] { _actualisation = false; });
    _capturer_selection();
    recharger_villes();
    w::remplir_filtre_commercial(filtre_commercial);
    w::remplir_filtre_activite(filtre_activite);
    // Called directly because rafraichir would see the flag raised just above and do nothing.
    _rafraichir_tableau();
}

void OngletChiffreAffaires::_periode_changee()
{
    const bool active = filtre_periode->isChecked();
    date_debut->setEnabled(active);
    date_fin->setEnabled(active);
    // Needed in both directions: unticking the box puts the bounds of annee::bornes back in force,
    // so the amounts can change too.
    rafraichir();
}

void OngletChiffreAffaires::_dates_modifiees()
{
    if (!_actualisation)
        rafraichir();
}

// With the box unticked the bounds come from annee::bornes, and whatever the date fields contain
// is ignored.
std::pair<QString, QString> OngletChiffreAffaires::_dates_selectionnees() const
{
    if (!filtre_periode->isChecked()) {
        const annee::Bornes b = annee::bornes();
        return {b.debut, b.fin};
    }
    return {date_debut->valeur_iso(), date_fin->valeur_iso()};
}

// Only visibility changes here. _mettre_a_jour_resume writes both texts even while they are
// hidden, so they are up to date when shown.
void OngletChiffreAffaires::_montrer_detail(bool visible)
{
    recap_commerciaux->setVisible(visible);
    recap_activites->setVisible(visible);
}

QString OngletChiffreAffaires::_description_filtres() const
{
    QStringList parties;
    const QString texte_recherche = recherche->text().trimmed();
    if (!texte_recherche.isEmpty())
        parties << QStringLiteral("Client : ") + texte_recherche;
    const std::pair<QString, QComboBox *> combos[] = {{QStringLiteral("Ville"), filtre_ville},
                                                      {QStringLiteral("Commercial"), filtre_commercial},
                                                      {QStringLiteral("Activité"), filtre_activite}};
    // Entry 0 stands for "no filter", and an empty list has index -1, so neither adds a part.
    for (const auto &[mot, combo] : combos)
        if (combo->currentIndex() > 0)
            parties << mot + QStringLiteral(" : ") + combo->currentText();
    if (filtre_periode->isChecked()) {
        const auto [debut, fin] = _dates_selectionnees();
        const QString de = dates::vers_affichage(debut);
        const QString a = dates::vers_affichage(fin);
        parties << QStringLiteral("du ") + (de.isEmpty() ? QStringLiteral("…") : de) + QStringLiteral(" au ")
                       + (a.isEmpty() ? QStringLiteral("aujourd’hui") : a);
    } else {
        parties << annee::libelle();
    }
    // Searching "sal" in the town "Rabat" without a period gives "Client : sal · Ville : Rabat · "
    // followed by annee::libelle().
    return parties.join(QStringLiteral(" · "));
}

QString OngletChiffreAffaires::_ville() const
{
    const QString texte_ville = filtre_ville->currentText().trimmed();
    // The "all towns" entry is recognised by its text, so the list and this test have to use the
    // same constant.
    return texte_ville == TOUTES_LES_VILLES ? QString() : texte_ville;
}

// --- Tableau ---

void OngletChiffreAffaires::_trier(int colonne)
{
    // The tick-box column has no sort key, so _tri and the order of the rows stay as they are.
    if (colonne == COL_CASE)
        return;
    // From {COL_CLIENT, true}, a click on COL_CA gives {COL_CA, true}, a second one {COL_CA,
    // false}, and a click on COL_VILLE starts again with true.
    const bool croissant = colonne == _tri.first ? !_tri.second : true;
    _tri = {colonne, croissant};
    tableau->horizontalHeader()->setSortIndicator(colonne, croissant ? Qt::AscendingOrder : Qt::DescendingOrder);
    rafraichir();
}

// A call made during another refresh is dropped, not queued. The filter lists are not reloaded
// here, which is the difference from actualiser_complet.
void OngletChiffreAffaires::rafraichir()
{
    if (_actualisation)
        return;
    _actualisation = true;
    const auto liberer = qScopeGuard([this] { _actualisation = false; });
    // Must come before the fill, which replaces both the boxes and identifiants; ticks not yet in
    // selection_ids would be lost.
    _capturer_selection();
    _rafraichir_tableau();
}

// A client without an entry counts as 0.0. find is used because operator[] would insert the
// missing key, which a const method cannot do.
double OngletChiffreAffaires::_ca_de(qint64 client_id) const
{
    const auto it = _ca.find(client_id);
    return it == _ca.end() ? 0.0 : it->second;
}

// Expects _actualisation to be up and the ticks already captured, as both callers ensure. The
// order inside matters: _ca feeds the recap by commercial, the sort and the rows, and the summary
// comes last.
void OngletChiffreAffaires::_rafraichir_tableau()
{
    ++_remplissages;
    const auto [debut, fin] = _dates_selectionnees();

    // Listed without search, town or archive restriction, so _connus separates clients that no
    // longer exist from those the filters merely hide.
    const QList<Enregistrement> tous = depot::lister_clients(QString(), QString(), false);
    _connus.clear();
    for (const Enregistrement &client : tous)
        _connus.insert(id_de(client));

    // Seules les lignes que le chiffre d'affaires compte restent, un client de
    // l'historique en mémoire à la fois : livraisons et avoirs de la période,
    // plus la première sans activité de chaque client (elle fait paraître
    // « Non classé »).
    const QString debut_iso = calculs::_date_ca_iso(debut);
    const QString fin_iso = calculs::_date_ca_iso(fin);
    // With no bound at all, undated operations are kept. With a start of 2024-01-01 and no end,
    // 2024-05-02 passes, while 2023-12-31 and an empty date do not. ISO dates compare as text in
    // calendar order.
    const bool borne = !debut_iso.isEmpty() || !fin_iso.isEmpty();
    depot::OperationsGroupees groupes;
    depot::parcourir_operations_par_client(std::nullopt, [&](qint64 client_id, const QList<Enregistrement> &liste) {
        // operator[] creates the entry even if nothing is retained, so such a client still reaches
        // the calculation with an empty list.
        QList<Enregistrement> &retenues = groupes[client_id];
        bool sans_activite_vue = false;
        for (const Enregistrement &op : liste) {
            const commun::Valeur type = op.valeur(config::CHAMP_TYPE_OPERATION);
            if (!config::TYPES_CA.contains(type.toString()) && !config::TYPES_CA.contains(calculs::texte(type)))
                continue;
            const QString jour = calculs::_date_ca_iso(op.valeur(config::CHAMP_DATE));
            const bool dans_periode = !borne
                || (!jour.isEmpty() && (debut_iso.isEmpty() || jour >= debut_iso)
                    && (fin_iso.isEmpty() || jour <= fin_iso));
            // Same test as the scan in _calculer_recap_activites, which looks at the raw type and
            // ignores the date. The two must stay alike, or the operation kept here would not be
            // found there.
            const bool sans_activite = config::TYPES_CA.contains(type.toString())
                && calculs::texte(op.valeur(config::CHAMP_ACTIVITE)).isEmpty();
            // For a 2024 period, a client with two unclassified deliveries in 2022 keeps the first
            // and drops the second. If an unclassified one within the period came first, later
            // ones outside it are dropped as well.
            if (dans_periode || (sans_activite && !sans_activite_vue))
                retenues.append(op);
            sans_activite_vue = sans_activite_vue || sans_activite;
        }
    });
    calculs::OperationsParClient par_client;
    par_client.reserve(static_cast<qsizetype>(groupes.size()));
    for (const auto &[client_id, operations] : groupes)
        par_client.append({client_id, operations});
    // Emptied first so that no amount survives from the previous filters. The dates are passed on
    // again because a retained list may hold an operation outside the period. The activity filter
    // applies here, hence to the amounts shown and to the sort by CA.
    _ca.clear();
    for (const auto &[client_id, ca] :
         calculs::calculer_chiffre_affaires_clients(par_client, debut, fin, w::activite_choisie(filtre_activite))
             .par_client)
        _ca[client_id] = ca;

    // Compared with _connus and not with the displayed clients: a ticked client hidden by a filter
    // stays selected and counted. erase returns the next iterator, so the loop does not advance a
    // second time.
    for (auto it = selection_ids.begin(); it != selection_ids.end();)
        it = _connus.contains(*it) ? std::next(it) : selection_ids.erase(it);

    const QList<Enregistrement> base =
        depot::lister_clients(recherche->text(), _ville(), !inclure_archives->isChecked());
    // Computed before the commercial filter is applied, so the recap covers every commercial
    // whichever one is chosen.
    _recap = _calculer_recap(base);

    const QString choix_commercial = w::commercial_choisi(filtre_commercial);
    QList<Enregistrement> affiches;
    for (const Enregistrement &client : base)
        if (depot::commercial_correspond(client.valeur(QStringLiteral("commercial")), choix_commercial))
            affiches.append(client);
    // Takes the clients left after the commercial filter. It works from groupes, not from _ca,
    // because _ca is already limited to the chosen activity.
    _recap_activites = _calculer_recap_activites(affiches, groupes, debut, fin);

    const auto cle_nom = [](const Enregistrement &c) { return replier_casse(champ(c, QStringLiteral("nom"))); };
    std::function<bool(const Enregistrement &, const Enregistrement &)> moins;
    switch (_tri.first) {
    case COL_CA:
        // Equal amounts compare as equivalent, so the stable sort leaves those clients in the
        // order the depot returned them.
        moins = [this](const Enregistrement &a, const Enregistrement &b) {
            return _ca_de(id_de(a)) < _ca_de(id_de(b));
        };
        break;
    case COL_VILLE:
        moins = [cle_nom](const Enregistrement &a, const Enregistrement &b) {
            const QString va = replier_casse(champ(a, QStringLiteral("ville")));
            const QString vb = replier_casse(champ(b, QStringLiteral("ville")));
            if (va != vb)
                return avant(va, vb);
            return avant(cle_nom(a), cle_nom(b));
        };
        break;
    case COL_COMMERCIAL:
        moins = [cle_nom](const Enregistrement &a, const Enregistrement &b) {
            const QString ca = champ(a, QStringLiteral("commercial"));
            const QString cb = champ(b, QStringLiteral("commercial"));
            const bool sans_a = ca.trimmed().isEmpty();
            const bool sans_b = cb.trimmed().isEmpty();
            // Clients without a commercial come after the named ones in ascending order, and
            // before them in descending order, where the arguments are swapped.
            if (sans_a != sans_b)
                return !sans_a;
            const QString fa = replier_casse(ca);
            const QString fb = replier_casse(cb);
            if (fa != fb)
                return avant(fa, fb);
            return avant(cle_nom(a), cle_nom(b));
        };
        break;
    default:
        moins = [cle_nom](const Enregistrement &a, const Enregistrement &b) {
            return avant(cle_nom(a), cle_nom(b));
        };
    }
    // Descending order swaps the arguments instead of negating the result: a negated test would be
    // true for two equal clients, which is not a valid ordering for the sort. Ties keep the
    // depot's order in both directions.
    if (_tri.second)
        std::stable_sort(affiches.begin(), affiches.end(), moins);
    else
        std::stable_sort(affiches.begin(), affiches.end(),
                         [&moins](const Enregistrement &a, const Enregistrement &b) { return moins(b, a); });

    // Rebuilt in the final sorted order, so that row i of the table is the client identifiants[i].
    identifiants.clear();
    for (const Enregistrement &client : affiches)
        identifiants.append(id_de(client));

    // Qt can delete replaced cell widgets later, from the event loop. Hiding them now keeps old
    // boxes from showing over the new ones until then.
    for (int rang = 0; rang < tableau->rowCount(); ++rang)
        if (QWidget *conteneur = tableau->cellWidget(rang, COL_CASE))
            conteneur->hide();
    tableau->setRowCount(static_cast<int>(affiches.size()));
    for (int rang = 0; rang < affiches.size(); ++rang)
        _remplir_ligne(rang, affiches.at(rang));
    tableau->resizeRowsToContents();

    // These two calls read the new boxes, identifiants, _ca and both recaps, so they have to
    // follow all the steps above.
    _synchroniser_tout();
    _mettre_a_jour_resume();
}

// The row must already exist. Every fill writes new items and a new box for each row, so the rank
// captured by the box's signal stays right for as long as that box is in the table.
void OngletChiffreAffaires::_remplir_ligne(int rang, const Enregistrement &client)
{
    const bool archive = est_archive(client);
    const qint64 client_id = id_de(client);
    QString nom = champ(client, QStringLiteral("nom"));
    if (archive)
        nom += QStringLiteral("  (archivé)");
    const std::pair<int, QString> textes[] = {{COL_CLIENT, nom},
                                              {COL_VILLE, champ(client, QStringLiteral("ville"))},
                                              {COL_COMMERCIAL, champ(client, QStringLiteral("commercial"))}};
    for (const auto &[col, texte] : textes) {
        auto *item = new QTableWidgetItem(texte);
        if (archive) {
            item->setForeground(w::couleur(QStringLiteral("archive")));
            QFont police = item->font();
            police.setItalic(true);
            item->setFont(police);
        }
        tableau->setItem(rang, col, item);
    }

    auto *coche = new QCheckBox;
    // Restores the tick before the connect; otherwise each ticked client would run
    // _selection_changee and recount a table that is only partly filled.
    coche->setChecked(selection_ids.contains(client_id));
    coche->setLayoutDirection(Qt::LeftToRight);
    connect(coche, &QCheckBox::stateChanged, this,
            [this, rang, client_id] { _selection_changee(rang, client_id); });
    // The wrapper is there to centre the box in its cell. The layout makes the box its child,
    // which is how _case_ligne finds it again.
    auto *conteneur = new QWidget;
    auto *disposition = new QHBoxLayout(conteneur);
    disposition->setContentsMargins(0, 0, 0, 0);
    disposition->setAlignment(Qt::AlignCenter);
    disposition->addWidget(coche);
    tableau->setCellWidget(rang, COL_CASE, conteneur);

    auto *montant = new QTableWidgetItem(calculs::formater_montant(_ca_de(client_id), QString()));
    montant->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    tableau->setItem(rang, COL_CA, montant);
}

} // namespace app::ui::onglet_chiffre_affaires
