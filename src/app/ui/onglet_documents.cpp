/*
 * Shows quotes and purchase orders in one filtered table and starts what can be done with them:
 * create, edit, print, change status, delete, turn into an order or a delivery note. Filters feed
 * _pieces_affichees, rafraichir writes its result to the table, and _selection_changee then sets
 * the buttons. The Date cell of a row holds the id of its piece, and the actions read the piece
 * again from that id instead of trusting the displayed text. Actions that write end with
 * rafraichir, which finds the current piece again by id.
 */
#include "app/ui/onglet_documents.h"

#include "app/annee.h"
#include "app/calculs.h"
#include "app/config.h"
#include "app/dates.h"
#include "app/depot_clients.h"
#include "app/pieces.h"
#include "app/ui/dialogue_livrer_commandes.h"
#include "app/ui/dialogue_piece.h"
#include "app/ui/widgets.h"
#include "permissions.h"
#include "permissions_ecrans.h"

#include <QComboBox>
#include <QDialog>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSet>
#include <QTableWidget>
#include <QVBoxLayout>

namespace app::ui::onglet_documents {

namespace {

// Key of a filter entry that groups several statuses. It shares the combo data with real status
// texts, so it must differ from all of them; an empty key means no status filter.
const QString A_TRAITER = QStringLiteral("a_traiter");
constexpr double SEUIL = 1e-9;

QString texte(const Enregistrement &e, const QString &cle) { return commun::texte_valeur(e.valeur(cle)); }

QString libelle_genre(const QString &genre) { return pieces::GENRES.valeur(genre, genre); }

// The match is on the exact text, accents and endings included: "Livrée" is found, "livrée" is
// not. An empty result leaves the cell in the default text colour.
std::optional<QString> nom_couleur(const QString &statut)
{
    for (const auto &[s, nom] : COULEURS_STATUT)
        if (s == statut)
            return nom;
    return std::nullopt;
}

} // namespace

// --- Page, filtres et ouverture des pièces ---

OngletDocuments::OngletDocuments(QWidget *parent)
    : QWidget(parent), _executer([](QDialog &d) { return d.exec(); })
{
    // Filters come first, then the table, the buttons and the layout. The widgets are created
    // without a parent and get one when the layouts holding them are installed on the page.
    filtre_genre = new QComboBox;
    // The invalid QVariant reads back as an empty string, which _pieces_affichees passes on as the
    // genre when both kinds are wanted.
    filtre_genre->addItem(QStringLiteral("Devis et bons de commande"), QVariant());
    filtre_genre->addItem(QStringLiteral("Devis seulement"), pieces::DEVIS);
    filtre_genre->addItem(QStringLiteral("Bons de commande seulement"), pieces::COMMANDE);
    // Connected after the entries are added: the first addItem moves the index from -1 to 0 and
    // emits this signal, and rafraichir would then use a table that does not exist yet.
    connect(filtre_genre, &QComboBox::currentIndexChanged, this, [this](int) { rafraichir(); });

    filtre_statut = new QComboBox;
    filtre_statut->addItem(QStringLiteral("Tous les statuts"), QString());
    filtre_statut->addItem(QStringLiteral("À traiter (en attente, en cours, partiellement livrés)"), A_TRAITER);
    // Statuses of both genres are merged in their order of appearance. A status known to both is
    // added once, since the filter compares text and does not look at the genre.
    QStringList vus;
    for (const QString &genre : {pieces::DEVIS, pieces::COMMANDE})
        for (const QString &statut : pieces::STATUTS.valeur(genre))
            if (!vus.contains(statut)) {
                vus << statut;
                filtre_statut->addItem(statut, statut);
            }
    // Same order as for the genre filter: entries first, connection after, so that filling the
    // combo starts no refresh.
    connect(filtre_statut, &QComboBox::currentIndexChanged, this, [this](int) { rafraichir(); });

    recherche = new QLineEdit;
    recherche->setPlaceholderText(QStringLiteral("Rechercher : client, numéro, article…"));
    recherche->setMinimumWidth(260);
    connect(recherche, &QLineEdit::textChanged, this, [this] { rafraichir(); });

    etiquette_client = new QLabel;
    bouton_tous_clients = new QPushButton(QStringLiteral("Tous les clients"));
    bouton_tous_clients->setProperty("role", QStringLiteral("lien"));
    connect(bouton_tous_clients, &QPushButton::clicked, this, [this] { filtrer_client(std::nullopt); });
    // Stays hidden until filtrer_client finds the record of a chosen client.
    bouton_tous_clients->hide();

    auto *filtres = new widgets::RangeeSouple;
    filtres->addWidget(recherche);
    filtres->addWidget(filtre_genre);
    filtres->addWidget(filtre_statut);
    filtres->addWidget(etiquette_client);
    filtres->addWidget(bouton_tous_clients);
    bouton_en_attente = new QPushButton(QStringLiteral("En attente et sans suite…"));
    bouton_en_attente->setToolTip(
        QStringLiteral("Devis / bons de commande en attente (toutes années), refusés, annulés, et BL annulés"));
    connect(bouton_en_attente, &QPushButton::clicked, this, [this] { emit ouvrir_en_attente(0); });
    filtres->addWidget(bouton_en_attente);

    tableau = new QTableWidget(0, static_cast<int>(COLONNES.size()));
    tableau->setHorizontalHeaderLabels(COLONNES);
    tableau->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Several rows may be selected for a joint delivery note, while the other actions work on the
    // current row alone.
    tableau->setSelectionMode(QAbstractItemView::ExtendedSelection);
    tableau->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tableau->setAlternatingRowColors(true);
    tableau->verticalHeader()->setVisible(false);
    // Clicking a header sorts the rows, so a row number says nothing lasting about a piece. Code
    // that needs the piece goes through the id in the Date cell.
    tableau->setSortingEnabled(true);
    tableau->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    tableau->horizontalHeader()->setSectionResizeMode(COL_CLIENT, QHeaderView::Stretch);
    connect(tableau, &QTableWidget::cellDoubleClicked, this, [this](int, int) { modifier(); });
    connect(tableau, &QTableWidget::itemSelectionChanged, this, &OngletDocuments::_selection_changee);
    // La rangée courante peut changer après la sélection : les boutons la suivent.
    connect(tableau, &QTableWidget::currentCellChanged, this, [this] { _selection_changee(); });

    bouton_devis = new QPushButton(QStringLiteral("Nouveau devis"));
    connect(bouton_devis, &QPushButton::clicked, this, [this] { nouveau(pieces::DEVIS); });
    bouton_commande = new QPushButton(QStringLiteral("Nouveau bon de commande"));
    connect(bouton_commande, &QPushButton::clicked, this, [this] { nouveau(pieces::COMMANDE); });
    bouton_transformer = new QPushButton(QStringLiteral("Transformer en bon de livraison"));
    bouton_transformer->setToolTip(QStringLiteral(
        "La marchandise part : tout ou partie, d'un ou de plusieurs bons de commande du même client (sélection "
        "multiple avec Ctrl). Le bon de livraison s'ouvre, déjà rempli."));
    connect(bouton_transformer, &QPushButton::clicked, this, &OngletDocuments::transformer_en_bl);
    bouton_modifier = new QPushButton(QStringLiteral("Modifier"));
    connect(bouton_modifier, &QPushButton::clicked, this, &OngletDocuments::modifier);
    bouton_imprimer = new QPushButton(QStringLiteral("Imprimer"));
    connect(bouton_imprimer, &QPushButton::clicked, this, &OngletDocuments::imprimer);
    bouton_statut = new QPushButton(QStringLiteral("Changer le statut"));
    menu_statut = new QMenu(bouton_statut);
    bouton_statut->setMenu(menu_statut);
    // Filled each time it opens, because the list of statuses depends on the genre of the current
    // piece and the check mark on its present status.
    connect(menu_statut, &QMenu::aboutToShow, this, &OngletDocuments::_preparer_menu_statut);
    bouton_en_commande = new QPushButton(QStringLiteral("Devis accepté → bon de commande"));
    connect(bouton_en_commande, &QPushButton::clicked, this, &OngletDocuments::transformer_en_commande);
    bouton_fiche = new QPushButton(QStringLiteral("Ouvrir la fiche client"));
    connect(bouton_fiche, &QPushButton::clicked, this, &OngletDocuments::_ouvrir_fiche);
    bouton_supprimer = new QPushButton(QStringLiteral("Supprimer"));
    connect(bouton_supprimer, &QPushButton::clicked, this, &OngletDocuments::supprimer);

    // Printing and opening the client record are not in this list, since neither changes a piece
    // from here. _selection_changee tests the write permission again each time it enables the
    // buttons.
    permissions::verrouiller_pour_lecture_seule({bouton_devis, bouton_commande, bouton_modifier, bouton_transformer,
                                                 bouton_en_commande, bouton_statut, bouton_supprimer});
    // These three buttons are reached through the "plus" button and are not added to the action
    // row below. A QPointer turns null by itself if its button is destroyed.
    bouton_plus = new widgets::BoutonPlus(
        {QPointer<QPushButton>(bouton_en_commande), QPointer<QPushButton>(bouton_fiche), widgets::SEPARATEUR,
         QPointer<QPushButton>(bouton_supprimer)});

    auto *actions = new widgets::RangeeSouple(nullptr, 6);
    actions->addWidget(bouton_devis);
    actions->addWidget(bouton_commande);
    actions->addWidget(bouton_plus);
    actions->addSpacing(18);
    // Hidden at first because they need a piece; _selection_changee shows them as soon as a row is
    // current.
    for (QPushButton *b : {bouton_transformer, bouton_modifier, bouton_imprimer, bouton_statut}) {
        actions->addWidget(b);
        b->hide();
    }

    resume = new QLabel;
    resume->setProperty("role", QStringLiteral("aide"));

    auto *disposition = new QVBoxLayout(this);
    disposition->setContentsMargins(12, 12, 12, 12);
    disposition->setSpacing(10);
    disposition->addLayout(filtres);
    disposition->addWidget(tableau, 1);
    disposition->addWidget(resume);
    disposition->addLayout(actions);

    // Must stay last: it reads the filters and writes to the table, the summary and the buttons,
    // which all have to exist by now.
    rafraichir();
}

// Without a client, or with id 0, no record is looked up and the query receives 0 as its client.
// The filter is stored before rafraichir, which reads it through _pieces_affichees.
void OngletDocuments::filtrer_client(std::optional<qint64> client_id)
{
    _filtre_client = client_id;
    std::optional<Enregistrement> fiche;
    if (client_id && *client_id != 0)
        fiche = depot::obtenir_client(*client_id);
    etiquette_client->setText(fiche ? QStringLiteral("Client : ") + texte(*fiche, QStringLiteral("nom")) : QString());
    // The button that lifts the filter appears together with the client's name, when a record was
    // found.
    bouton_tous_clients->setVisible(fiche.has_value());
    rafraichir();
}

// The client of the active filter, if there is one, is handed to the dialogue. A cancelled
// dialogue leaves the list untouched.
void OngletDocuments::nouveau(const QString &genre)
{
    dialogue_piece::DialoguePiece editeur(this, genre, _filtre_client);
    // Goes through _executer instead of calling exec directly, so a replacement function can give
    // the answer without showing a window.
    if (_executer(editeur) != QDialog::Accepted)
        return;
    rafraichir();
    // The request to print and the id are read from the dialogue object, which is still alive here
    // although its window is closed. The list is refreshed first, so it is up to date behind the
    // print step.
    if (editeur.imprimer_apres && editeur.piece_id)
        dialogue_piece::imprimer(this, *editeur.piece_id);
}

// Also runs on a double click in the table. DEVIS is passed for orders too, and no client is
// given: it is the id that tells the dialogue which piece to open.
void OngletDocuments::modifier()
{
    const auto p = piece_selectionnee();
    if (!p)
        return;
    dialogue_piece::DialoguePiece editeur(this, pieces::DEVIS, std::nullopt, p->valeur(QStringLiteral("id")).toLongLong());
    if (_executer(editeur) != QDialog::Accepted)
        return;
    rafraichir();
    if (editeur.imprimer_apres && editeur.piece_id)
        dialogue_piece::imprimer(this, *editeur.piece_id);
}

void OngletDocuments::imprimer()
{
    if (const auto p = piece_selectionnee())
        dialogue_piece::imprimer(this, p->valeur(QStringLiteral("id")).toLongLong());
}

// Does no more than announce the client id; opening the record is up to whoever is connected to
// the signal.
void OngletDocuments::_ouvrir_fiche()
{
    if (const auto p = piece_selectionnee())
        emit client_ouvert(p->valeur(QStringLiteral("client_id")).toLongLong());
}

// --- Liste, sélection, statut et suppression ---

QList<Enregistrement> OngletDocuments::_pieces_affichees() const
{
    // Three cases: empty for all statuses, A_TRAITER for the group of open ones, otherwise the
    // exact text of one status.
    const QString cle = filtre_statut->currentData().toString();
    annee::Bornes bornes = annee::bornes();
    // Work still to be done is shown whatever its year, so the bounds are emptied. An order left
    // waiting since last year would otherwise vanish when the working year changes.
    if (cle == A_TRAITER)
        bornes = {};
    // Genre, client, period and search text are applied by the query; the status is filtered
    // afterwards on its result.
    const QList<Enregistrement> listees = pieces::lister({.genre = filtre_genre->currentData().toString(),
                                                          .client_id = _filtre_client.value_or(0),
                                                          .debut = bornes.debut,
                                                          .fin = bornes.fin,
                                                          .recherche = recherche->text()});
    if (cle.isEmpty())
        return listees;
    // The partial status is taken for each genre, as its wording differs between a quote
    // ("Partiellement livré") and an order ("Partiellement livrée"). Accepted pieces belong to the
    // group as well.
    const QStringList a_traiter = {QStringLiteral("En attente"), QStringLiteral("En cours"), pieces::STATUT_ACCEPTE,
                                   pieces::STATUT_PARTIEL.valeur(pieces::DEVIS),
                                   pieces::STATUT_PARTIEL.valeur(pieces::COMMANDE)};
    QList<Enregistrement> gardees;
    for (const Enregistrement &p : listees) {
        const QString statut = texte(p, QStringLiteral("statut"));
        // With the key "En cours", a piece "En attente" is dropped; with A_TRAITER both are kept.
        if (cle == A_TRAITER ? a_traiter.contains(statut) : statut == cle)
            gardees.append(p);
    }
    return gardees;
}

// Rebuilds all the rows from the filters, then restores the current piece and the buttons. Actions
// call it after writing, so it must not rely on what the table showed before.
void OngletDocuments::rafraichir()
{
    const QList<Enregistrement> documents = _pieces_affichees();
    // Read before the rows are rewritten, since the id comes from a Date cell that is about to be
    // replaced.
    const std::optional<Enregistrement> courante = piece_selectionnee();
    // With sorting on, setting a cell in the sorted column could move the row at once, and the
    // following setItem calls for r would land on another piece.
    tableau->setSortingEnabled(false);
    tableau->setRowCount(static_cast<int>(documents.size()));
    double somme = 0.0;
    for (int r = 0; r < documents.size(); ++r) {
        const Enregistrement &p = documents[r];
        const qint64 id = p.valeur(QStringLiteral("id")).toLongLong();
        const double montant = pieces::total(p);
        // The sum covers every listed piece, including refused and cancelled ones.
        somme += montant;
        const QString statut = texte(p, QStringLiteral("statut"));
        // Nothing more will be delivered on a refused or cancelled piece: if 10 units were still
        // open, the column shows a dash and sorts as 0.
        const bool sans_suite = statut == pieces::STATUT_REFUSE || statut == pieces::STATUT_ANNULEE;
        const double reste = sans_suite ? 0.0 : pieces::reste_a_livrer(p);

        const QString date = texte(p, QStringLiteral("date_piece"));
        // The sort key is the stored date followed by the id padded to 8 digits. For 2024-03-05
        // and id 42 it is "2024-03-0500000042". Pieces of one day thus follow their id, and the
        // padding puts 9 before 10, which plain text would reverse.
        auto *cellule_date = new widgets::ItemTri(dates::vers_affichage(date),
                                                  date + QStringLiteral("%1").arg(id, 8, 10, QLatin1Char('0')));
        // The one place where a row keeps the id of its piece. It sits on the item, so it follows
        // the row through sorting; selection, deletion and transformations depend on it.
        cellule_date->setData(Qt::UserRole, id);
        tableau->setItem(r, COL_DATE, cellule_date);
        tableau->setItem(r, COL_TYPE, new widgets::ItemTri(libelle_genre(texte(p, QStringLiteral("genre")))));
        tableau->setItem(r, COL_NUMERO, new widgets::ItemTri(texte(p, QStringLiteral("numero"))));
        tableau->setItem(r, COL_CLIENT, new widgets::ItemTri(texte(p, QStringLiteral("client_nom"))));
        tableau->setItem(r, COL_MONTANT, widgets::item_montant(montant, config::DEVISE));
        auto *cellule_statut = new widgets::ItemTri(statut);
        if (const auto nom = nom_couleur(statut))
            cellule_statut->setForeground(widgets::couleur(*nom));
        tableau->setItem(r, COL_STATUT, cellule_statut);
        // The number itself is given as sort key, so that 9 comes before 10 and the dash takes the
        // place of its value.
        tableau->setItem(r, COL_RESTE, new widgets::ItemTri(reste > SEUIL ? calculs::formater_nombre(reste)
                                                                          : QStringLiteral("—"),
                                                            reste));
        const QString limite = texte(p, QStringLiteral("date_limite"));
        tableau->setItem(r, COL_LIMITE, new widgets::ItemTri(limite.isEmpty() ? QString() : dates::vers_affichage(limite),
                                                             limite));
        tableau->setItem(r, COL_BL, new widgets::ItemTri(texte(p, QStringLiteral("numero_bl"))));
    }
    // Turning sorting on sorts the rows at once by the header's current column, so the row numbers
    // used in the loop are no longer valid after this.
    tableau->setSortingEnabled(true);

    // Must follow the same condition as the bounds in _pieces_affichees, or the summary would
    // announce a period that was not applied.
    const QString periode = filtre_statut->currentData().toString() == A_TRAITER
                                ? QStringLiteral("toutes les années")
                                : annee::libelle().toLower();
    resume->setText(QStringLiteral("%1 document(s) · ").arg(documents.size())
                    + calculs::formater_montant(somme, config::DEVISE) + QStringLiteral(" · ") + periode);

    // Done after sorting, and by id, because the piece may now be on another row. If the filters
    // no longer keep it, this loop selects nothing.
    if (courante) {
        const qint64 id = courante->valeur(QStringLiteral("id")).toLongLong();
        for (int r = 0; r < tableau->rowCount(); ++r)
            if (QTableWidgetItem *item = tableau->item(r, COL_DATE); item && item->data(Qt::UserRole).toLongLong() == id) {
                tableau->selectRow(r);
                break;
            }
    }
    // Called directly because the selection signals may stay silent when the same row remains
    // current, even though the status of its piece has just changed.
    _selection_changee();
}

// Each call reads the piece from storage, so callers test its present state and not the one
// displayed at the last refresh.
std::optional<Enregistrement> OngletDocuments::piece_selectionnee() const
{
    const int rang = tableau->currentRow();
    if (rang < 0)
        return std::nullopt;
    // Rows just added by setRowCount have no item until they are filled, and a signal may arrive
    // in between; hence the null test.
    const QTableWidgetItem *item = tableau->item(rang, COL_DATE);
    if (!item)
        return std::nullopt;
    return pieces::obtenir(item->data(Qt::UserRole).toLongLong());
}

// Follows the current row, not the whole selection. Both table signals and rafraichir lead here,
// and running it several times in a row gives the same result.
void OngletDocuments::_selection_changee()
{
    const std::optional<Enregistrement> doc = piece_selectionnee();
    const bool ecriture = permissions::peut_modifier();
    const bool present = doc.has_value();
    const bool ouverte = present && pieces::est_ouverte(doc);
    bouton_modifier->setEnabled(present && ecriture);
    bouton_imprimer->setEnabled(present);
    bouton_fiche->setEnabled(present);
    bouton_transformer->setEnabled(ecriture && ouverte);
    for (QPushButton *b : {bouton_transformer, bouton_modifier, bouton_imprimer, bouton_statut})
        b->setVisible(present);
    // The empty record is a mere fallback: ouverte is true only with a piece, and && stops before
    // this test otherwise. An order cannot be turned into an order, hence the genre test.
    bouton_en_commande->setEnabled(ecriture && ouverte && texte(doc.value_or(Enregistrement{}), QStringLiteral("genre")) == pieces::DEVIS);
    bouton_statut->setEnabled(ecriture && present);
    bouton_supprimer->setEnabled(ecriture && present);
}

void OngletDocuments::_preparer_menu_statut()
{
    // Removes the entries of the previous opening along with their connections. Without a current
    // piece the menu then stays empty.
    menu_statut->clear();
    const auto doc = piece_selectionnee();
    if (!doc)
        return;
    const QString actuel = texte(*doc, QStringLiteral("statut"));
    for (const QString &statut : pieces::STATUTS.valeur(texte(*doc, QStringLiteral("genre")))) {
        QAction *action = menu_statut->addAction(statut);
        action->setCheckable(true);
        action->setChecked(statut == actuel);
        // The status is captured by value, since the loop variable is gone when the user clicks.
        connect(action, &QAction::triggered, this, [this, statut] { _changer_statut(statut); });
    }
}

void OngletDocuments::_changer_statut(const QString &statut)
{
    const auto doc = piece_selectionnee();
    if (!doc)
        return;
    pieces::changer_statut(doc->valeur(QStringLiteral("id")).toLongLong(), statut);
    rafraichir();
}

// Asks for confirmation, then deletes the piece of the current row alone, even if several rows are
// selected.
void OngletDocuments::supprimer()
{
    const auto doc = piece_selectionnee();
    if (!doc)
        return;
    // The name comes from the table cell, the genre and number from the piece just read. A missing
    // cell leaves the parentheses empty.
    const QTableWidgetItem *client = tableau->item(tableau->currentRow(), COL_CLIENT);
    const QString message = QStringLiteral("Supprimer le ") + libelle_genre(texte(*doc, QStringLiteral("genre"))).toLower()
                            + QStringLiteral(" n° ") + texte(*doc, QStringLiteral("numero")) + QStringLiteral(" (")
                            + (client ? client->text() : QString())
                            + QStringLiteral(") ?\n\nLe solde du client et le stock ne changent pas.");
    if (!widgets::confirmer(this, QStringLiteral("Supprimer"), message, false, false, QStringLiteral("Supprimer"),
                            QStringLiteral("Annuler")))
        return;
    pieces::supprimer(doc->valeur(QStringLiteral("id")).toLongLong());
    rafraichir();
}

// --- Transformations ---

QList<Enregistrement> OngletDocuments::pieces_selectionnees() const
{
    // Ids are gathered first and the pieces read afterwards. A piece that can no longer be read is
    // left out, so the result may be shorter than the selection.
    QList<qint64> ids;
    for (const QModelIndex &index : tableau->selectionModel()->selectedRows(COL_DATE))
        if (const QTableWidgetItem *item = tableau->item(index.row(), COL_DATE)) {
            const qint64 id = item->data(Qt::UserRole).toLongLong();
            if (!ids.contains(id))
                ids.append(id);
        }
    QList<Enregistrement> documents;
    for (const qint64 id : ids)
        if (const auto p = pieces::obtenir(id))
            documents.append(*p);
    return documents;
}

// Delivers the open pieces of the selection together, provided they share one client. The order
// is: choose the pieces, check the client, run the delivery dialogue, refresh, then tell the other
// screens.
void OngletDocuments::transformer_en_bl()
{
    const auto courante = piece_selectionnee();
    if (!courante)
        return;
    // Closed pieces are dropped without a message: three selected rows with one already closed
    // give two pieces to deliver.
    QList<Enregistrement> a_livrer;
    for (const Enregistrement &p : pieces_selectionnees())
        if (pieces::est_ouverte(p))
            a_livrer.append(p);
    // Falls back on the current piece, so the list holds at least one entry and first() below is
    // valid.
    if (a_livrer.isEmpty())
        a_livrer.append(*courante);
    // A set keeps distinct clients: three orders of client 7 give size 1, orders of clients 7 and
    // 9 give size 2 and stop before the dialogue opens.
    QSet<qint64> clients;
    QList<qint64> ids;
    for (const Enregistrement &p : a_livrer) {
        clients.insert(p.valeur(QStringLiteral("client_id")).toLongLong());
        ids.append(p.valeur(QStringLiteral("id")).toLongLong());
    }
    if (clients.size() > 1) {
        QMessageBox::information(this, QStringLiteral("Plusieurs clients"),
                                 QStringLiteral("Un bon de livraison est pour UN client : sélectionnez des documents "
                                                "du même client."));
        return;
    }
    // Le client des pièces à livrer, même quand la rangée courante n'en est pas.
    const qint64 client_id = a_livrer.first().valeur(QStringLiteral("client_id")).toLongLong();
    const auto bilan = dialogue_livrer_commandes::livrer(this, client_id, ids);
    // An empty result ends here: no refresh, no signal and no message.
    if (!bilan)
        return;
    rafraichir();
    // Emitted before the message box, which blocks until it is closed, so connected screens need
    // not wait for the user.
    emit donnees_modifiees();
    QMessageBox::information(this, QStringLiteral("Bon de livraison enregistré"),
                             dialogue_livrer_commandes::message_resume(*bilan));
}

// Works on the current quote alone and makes a new order from it; the new piece is then read back
// to give its number in the message.
void OngletDocuments::transformer_en_commande()
{
    const auto devis = piece_selectionnee();
    // The genre is tested here as well as in _selection_changee, so the method does nothing on an
    // order, however it is called.
    if (!devis || texte(*devis, QStringLiteral("genre")) != pieces::DEVIS)
        return;
    const qint64 id = pieces::dupliquer_en(devis->valeur(QStringLiteral("id")).toLongLong(), pieces::COMMANDE);
    const auto commande = pieces::obtenir(id);
    rafraichir();
    QMessageBox::information(this, QStringLiteral("Bon de commande créé"),
                             QStringLiteral("Bon de commande n° ") + (commande ? texte(*commande, QStringLiteral("numero")) : QString())
                                 + QStringLiteral(" créé à partir du devis n° ") + texte(*devis, QStringLiteral("numero"))
                                 + QStringLiteral("."));
}

} // namespace app::ui::onglet_documents
