/*
 * Shows the clients as a sortable table with filters, totals and action buttons, and passes each
 * action on to the depot functions. A change in a filter leads to rafraichir, which rereads the
 * clients, rewrites the table, finds the former selection again by id and adapts the buttons. The
 * id stored in the name cell ties a row to its client, since sorting makes row numbers unreliable.
 * Actions reread the selected client from the depot before acting, then creation, editing,
 * archiving and deletion end in _apres_modification, which reloads the page and signals the
 * change. Opening a client only emits its id.
 */
#include "app/ui/onglet_clients.h"

#include "app/calculs.h"
#include "app/comptabilite.h"
#include "app/config.h"
#include "app/depot_clients.h"
#include "app/depot_listes.h"
#include "app/depot_parametres.h"
#include "app/depot_soldes.h"
#include "app/export.h"
#include "app/sauvegarde_externe.h"
#include "app/ui/dialogues.h"
#include "app/ui/impression.h"
#include "app/ui/widgets.h"
#include "commun/texte.h"
#include "permissions_ecrans.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QVBoxLayout>

namespace app::ui::onglet_clients {

namespace w = app::ui::widgets;
using commun::Enregistrement;

// The order must follow COL_NOM to COL_OPERATIONS: labels are placed by their position in this
// list, cells by those constants. The table also takes its number of columns from here.
const QStringList OngletClients::COLONNES = {
    QStringLiteral("Client"),
    QStringLiteral("Ville"),
    QStringLiteral("Commercial"),
    QStringLiteral("Téléphone"),
    QStringLiteral("Solde client (") + config::DEVISE + QStringLiteral(")"),
    QStringLiteral("Instance (") + config::DEVISE + QStringLiteral(")"),
    QStringLiteral("Opérations"),
};

namespace {

// Remet le drapeau à faux en sortant, même sur une exception
class DrapeauPortee {
public:
    // Keeps a reference, so the flag must outlive the guard. The destructor writes false rather
    // than the earlier value: a second guard nested on the same flag would lower it too soon,
    // which is why rafraichir tests the flag before creating one.
    explicit DrapeauPortee(bool &drapeau) : _drapeau(drapeau) { _drapeau = true; }
    ~DrapeauPortee() { _drapeau = false; }
    // A copy would lower the flag at its own destruction, while the first guard is still in scope.
    DrapeauPortee(const DrapeauPortee &) = delete;
    DrapeauPortee &operator=(const DrapeauPortee &) = delete;

private:
    bool &_drapeau;
};

// The state is read from the "actif" field: 0 means archived, any other number means active.
bool est_archive(const Enregistrement &client)
{
    return client.valeur(QStringLiteral("actif")).toLongLong() == 0;
}

// The suffix is for display in the table and in the printed list. Messages that quote the client
// and the edit form take the stored name instead.
QString nom_affiche(const Enregistrement &client)
{
    QString nom = client.valeur(QStringLiteral("nom")).toString();
    if (est_archive(client))
        nom += QStringLiteral("  (archivé)");
    return nom;
}

} // namespace

// Creates the widgets first and fills them last, because rafraichir touches the table, the
// summary, the buttons and the copy status line, which must all exist by then.
OngletClients::OngletClients(QWidget *parent) : QWidget(parent)
{
    // imprimer calls this function, so it needs a target before the first print: an empty
    // std::function throws when called.
    _ouvrir_apercu = [](QWidget *parent_apercu, const QString &html, const QString &titre) {
        impression::apercu(parent_apercu, html, titre);
    };

    recherche = new QLineEdit;
    recherche->setPlaceholderText(QStringLiteral("Rechercher un client par nom, ville ou téléphone"));
    recherche->setClearButtonEnabled(true);
    // Typing refills the list at each change of the text, without waiting for Enter.
    connect(recherche, &QLineEdit::textChanged, this, [this] { rafraichir(); });

    filtre_ville = new QComboBox;
    filtre_ville->setMinimumWidth(180);
    connect(filtre_ville, &QComboBox::currentIndexChanged, this, [this] { rafraichir(); });

    filtre_commercial = new QComboBox;
    filtre_commercial->setMinimumWidth(170);
    // Filled before the signal is connected: the entries added here would otherwise call
    // rafraichir while the table is still a null pointer.
    w::remplir_filtre_commercial(filtre_commercial);
    connect(filtre_commercial, &QComboBox::currentIndexChanged, this, [this] { rafraichir(); });

    afficher_archives = new QCheckBox(QStringLiteral("Afficher les archivés"));
    afficher_archives->setChecked(false);
    connect(afficher_archives, &QCheckBox::stateChanged, this, [this] { _archives_changees(); });

    auto *filtres = new QHBoxLayout;
    filtres->addWidget(recherche, 1);
    filtres->addWidget(new QLabel(QStringLiteral("Ville")));
    filtres->addWidget(filtre_ville);
    filtres->addWidget(new QLabel(QStringLiteral("Commercial")));
    filtres->addWidget(filtre_commercial);
    filtres->addSpacing(12);
    filtres->addWidget(afficher_archives);

    tableau = new QTableWidget(0, static_cast<int>(COLONNES.size()));
    tableau->setHorizontalHeaderLabels(COLONNES);
    tableau->setSelectionBehavior(QAbstractItemView::SelectRows);
    tableau->setSelectionMode(QAbstractItemView::SingleSelection);
    tableau->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tableau->setAlternatingRowColors(true);
    tableau->verticalHeader()->setVisible(false);
    // The clicked index is ignored: the first click of the pair has already made that row current,
    // and ouvrir_fiche reads the current row.
    connect(tableau, &QTableWidget::doubleClicked, this, [this] { ouvrir_fiche(); });
    connect(tableau, &QTableWidget::itemSelectionChanged, this, [this] { _selection_changee(); });
    QHeaderView *entete = tableau->horizontalHeader();
    entete->setSectionResizeMode(COL_NOM, QHeaderView::Stretch);
    // Starts at 1 because column 0, the name, stretches over the width that the other columns
    // leave free.
    for (int col = 1; col < COLONNES.size(); ++col)
        entete->setSectionResizeMode(col, QHeaderView::ResizeToContents);
    entete->setSortIndicatorShown(true);
    tableau->setSortingEnabled(true);
    // Sets the starting order. Later fills switch sorting off and on again, which sorts by the
    // column and direction then shown in the header, so a choice made by the user with a click
    // survives a refresh.
    tableau->sortByColumn(COL_NOM, Qt::AscendingOrder);

    bouton_nouveau = new QPushButton(QStringLiteral("Nouveau client"));
    bouton_modifier = new QPushButton(QStringLiteral("Modifier"));
    bouton_archiver = new QPushButton(QStringLiteral("Archiver"));
    bouton_supprimer = new QPushButton(QStringLiteral("Supprimer"));
    bouton_exporter = new QPushButton(QStringLiteral("Imprimer"));
    bouton_importer = new QPushButton(QStringLiteral("Importer…"));
    bouton_ouvrir = new QPushButton(QStringLiteral("Ouvrir la fiche"));
    connect(bouton_nouveau, &QPushButton::clicked, this, [this] { nouveau_client(); });
    connect(bouton_modifier, &QPushButton::clicked, this, [this] { modifier_client(); });
    connect(bouton_archiver, &QPushButton::clicked, this, [this] { archiver_ou_reactiver(); });
    connect(bouton_supprimer, &QPushButton::clicked, this, [this] { supprimer_client(); });
    connect(bouton_exporter, &QPushButton::clicked, this, [this] { imprimer(); });
    connect(bouton_importer, &QPushButton::clicked, this, [this] { importer_clients(); });
    connect(bouton_ouvrir, &QPushButton::clicked, this, [this] { ouvrir_fiche(); });

    // Printing and opening are left out of this list: the first reads the depot and the second
    // emits a signal, so neither changes data.
    permissions::verrouiller_pour_lecture_seule(
        {bouton_nouveau, bouton_modifier, bouton_archiver, bouton_supprimer, bouton_importer});

    // QPointer turns null if a button is destroyed, so the holder is not left with a dangling
    // address.
    bouton_plus = new w::BoutonPlus(
        {QPointer<QPushButton>(bouton_exporter), QPointer<QPushButton>(bouton_importer)});

    auto *boutons = new w::RangeeSouple(nullptr, 6);
    boutons->addWidget(bouton_nouveau);
    boutons->addWidget(bouton_plus);
    boutons->addSpacing(18);
    // These four act on the selected client, so they start hidden and _selection_changee shows
    // them once there is one.
    for (QPushButton *bouton : {bouton_ouvrir, bouton_modifier, bouton_archiver, bouton_supprimer}) {
        boutons->addWidget(bouton);
        bouton->hide();
    }

    resume = new QLabel;
    etat_copie = new QLabel;
    etat_copie->setStyleSheet(QStringLiteral("font-size: 11px;"));

    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(12, 12, 12, 12);
    page->setSpacing(10);
    page->addLayout(filtres);
    page->addWidget(tableau, 1);
    page->addWidget(resume);
    page->addLayout(boutons);
    page->addWidget(etat_copie);

    // The filter's signals are blocked during recharger_villes, so the list is filled once, by the
    // call that follows.
    recharger_villes();
    rafraichir();
}

// --- Filtres et ligne de copie ---

void OngletClients::_archives_changees()
{
    recharger_villes();
    rafraichir();
}

void OngletClients::recharger_villes()
{
    // Saved before clear(), which empties the current text.
    const QString choisie = filtre_ville->currentText();
    // clear(), the first addItem and setCurrentIndex can each change the index, and without the
    // blocker each change would refill the table with a half-built filter.
    const QSignalBlocker bloqueur(filtre_ville);
    filtre_ville->clear();
    filtre_ville->addItem(TOUTES_LES_VILLES);
    // The box is passed as it stands here, while _remplir passes its negation to lister_clients:
    // the two depot functions take this option in opposite senses.
    filtre_ville->addItems(depot::villes_utilisees(afficher_archives->isChecked()));
    // A city that is no longer offered gives -1, and the filter falls back to entry 0, « Toutes
    // les villes ».
    const int indice = filtre_ville->findText(choisie, Qt::MatchExactly | Qt::MatchCaseSensitive);
    filtre_ville->setCurrentIndex(indice >= 0 ? indice : 0);
}

void OngletClients::recharger_commerciaux()
{
    w::remplir_filtre_commercial(filtre_commercial);
}

// The entry is recognised by its text, so the label added in recharger_villes and the one compared
// here must remain the same constant.
QString OngletClients::ville_choisie() const
{
    const QString texte = filtre_ville->currentText();
    return texte == TOUTES_LES_VILLES ? QString() : texte;
}

void OngletClients::mettre_a_jour_copie()
{
    const auto [phrase, niveau] = sauvegarde_externe::message_etat(sauvegarde_externe::etat());
    etat_copie->setText(phrase);
    // Both branches set the whole style: the label is reused, and without the second one it would
    // stay bold and coloured after the alert has ended.
    if (niveau == QStringLiteral("alerte"))
        etat_copie->setStyleSheet(QStringLiteral("font-size: 11px; font-weight: bold; color: ") +
                                  w::couleur(QStringLiteral("alerte")).name() + QStringLiteral(";"));
    else
        etat_copie->setStyleSheet(QStringLiteral("font-size: 11px;"));
}

// --- Remplissage et sélection ---

void OngletClients::rafraichir()
{
    // A call that arrives during a fill is dropped, not queued: it would otherwise rewrite the
    // rows that the outer call is still writing.
    if (_remplissage)
        return;
    std::optional<qint64> courant;
    {
        // The inner block lowers the flag before the selection is restored, and also if _remplir
        // throws.
        const DrapeauPortee garde(_remplissage);
        courant = _remplir();
    }
    _reselectionner(courant);
    // Called outright, because restoring the selection may emit no signal: there may be nothing to
    // reselect, or the same row may still be selected while its client has just been archived and
    // the button needs its other label.
    _selection_changee();
    mettre_a_jour_copie();
}

// Reads the filters, fetches the clients and their figures, then rewrites the rows and the
// summary. Called by rafraichir, which holds the flag and restores the selection from the returned
// id.
std::optional<qint64> OngletClients::_remplir()
{
    ++_remplissages;
    // Must be read before the rows are rewritten: afterwards the same row number can hold another
    // client.
    const std::optional<qint64> courant = identifiant_selectionne();
    const QList<Enregistrement> clients =
        depot::lister_clients(recherche->text(), ville_choisie(), !afficher_archives->isChecked(),
                              w::commercial_choisi(filtre_commercial));
    QList<qint64> ids;
    ids.reserve(clients.size());
    for (const Enregistrement &client : clients)
        ids << client.valeur(QStringLiteral("id")).toLongLong();
    // The figures are asked for once for the whole list rather than client by client. ids keeps
    // the order of clients, so ids.at(rang) and clients.at(rang) speak of the same client.
    const std::map<qint64, depot::ResumeClient> resumes = depot::resume_clients(ids);

    // With sorting on, a cell written in the sorted column can move its row at once, and the next
    // cells for that rang would land on another client.
    tableau->setSortingEnabled(false);
    tableau->setRowCount(static_cast<int>(clients.size()));
    double total_solde = 0.0;
    double total_instance = 0.0;
    {
        const auto garde = w::remplissage_rapide(tableau);
        const QColor gris = w::couleur(QStringLiteral("archive"));
        for (int rang = 0; rang < clients.size(); ++rang) {
            const Enregistrement &client = clients.at(rang);
            const auto trouve = resumes.find(ids.at(rang));
            // A client absent from the map gets a default ResumeClient, so its row is still
            // written.
            const depot::ResumeClient chiffres = trouve != resumes.end() ? trouve->second : depot::ResumeClient{};
            total_solde += chiffres.solde_client;
            total_instance += chiffres.instance;
            const bool archive = est_archive(client);
            const std::optional<QColor> teinte = archive ? std::optional<QColor>(gris) : std::nullopt;

            auto *nom = w::item_texte(nom_affiche(client), false, archive, teinte);
            // identifiant_selectionne, _reselectionner and imprimer find the client through this
            // id. It must stay on the name cell, which moves with its row when sorted.
            nom->setData(Qt::UserRole, ids.at(rang));
            tableau->setItem(rang, COL_NOM, nom);
            tableau->setItem(rang, COL_VILLE,
                             w::item_texte(client.valeur(QStringLiteral("ville")).toString(), false, archive, teinte));
            tableau->setItem(rang, COL_COMMERCIAL,
                             w::item_texte(client.valeur(QStringLiteral("commercial")).toString(), false, archive,
                                           teinte));
            tableau->setItem(rang, COL_TELEPHONE,
                             w::item_texte(client.valeur(QStringLiteral("telephone")).toString(), false, archive,
                                           teinte));
            tableau->setItem(rang, COL_SOLDE, w::item_montant(chiffres.solde_client, QString(), !archive));
            tableau->setItem(rang, COL_INSTANCE, w::item_montant(chiffres.instance, QString(), false));
            // The count is given as a sort key besides its text, since as text 10 would come
            // before 9.
            auto *operations = new w::ItemTri(QString::number(chiffres.nb_operations), w::CleTri(chiffres.nb_operations));
            operations->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            tableau->setItem(rang, COL_OPERATIONS, operations);
        }
    }
    // Sorts the filled rows at once, so from here on rang no longer matches the order of clients.
    tableau->setSortingEnabled(true);

    // The totals cover the listed rows, archived clients included when they are shown: balances of
    // 500 and -200 give a total of 300.
    if (!clients.isEmpty()) {
        const QString separateur = QStringLiteral("   ·   ");
        resume->setText(QString::number(clients.size()) + QStringLiteral(" client(s)") + separateur +
                        QStringLiteral("Solde cumulé ") + calculs::formater_montant(total_solde, config::DEVISE) +
                        separateur + QStringLiteral("Instance cumulée ") +
                        calculs::formater_montant(total_instance, config::DEVISE));
    } else if (!recherche->text().isEmpty() || !ville_choisie().isEmpty()) {
        resume->setText(QStringLiteral("Aucun client ne correspond à cette recherche."));
    } else {
        resume->setText(QStringLiteral("Aucun client enregistré. Commencez par « Nouveau client »."));
    }
    return courant;
}

// Searches by id, since sorting or a filter may have moved the row. If the client is not listed,
// the selection is left as it is. selectRow also makes the row current, which
// identifiant_selectionne relies on.
void OngletClients::_reselectionner(std::optional<qint64> client_id)
{
    if (!client_id)
        return;
    for (int rang = 0; rang < tableau->rowCount(); ++rang) {
        const QTableWidgetItem *nom = tableau->item(rang, COL_NOM);
        if (nom && nom->data(Qt::UserRole).toLongLong() == *client_id) {
            tableau->selectRow(rang);
            return;
        }
    }
}

std::optional<qint64> OngletClients::identifiant_selectionne() const
{
    // currentRow is -1 when no cell is current, for instance in an empty table.
    const int rang = tableau->currentRow();
    if (rang < 0)
        return std::nullopt;
    const QTableWidgetItem *nom = tableau->item(rang, COL_NOM);
    if (!nom)
        return std::nullopt;
    return nom->data(Qt::UserRole).toLongLong();
}

// Rereads the depot at each call instead of trusting the cells, so the result is empty if the
// client has gone since the last fill.
std::optional<Enregistrement> OngletClients::client_selectionne() const
{
    const std::optional<qint64> id = identifiant_selectionne();
    if (!id)
        return std::nullopt;
    return depot::obtenir_client(*id);
}

// Shows the four client buttons only when the selected client is found in the depot. Without one,
// the archive button goes back to its default label.
void OngletClients::_selection_changee()
{
    const std::optional<Enregistrement> client = client_selectionne();
    for (QPushButton *bouton : {bouton_ouvrir, bouton_modifier, bouton_archiver, bouton_supprimer})
        w::montrer_si(bouton, client.has_value());
    bouton_archiver->setText(client && est_archive(*client) ? QStringLiteral("Réactiver")
                                                            : QStringLiteral("Archiver"));
}

// An edited client may bring a new city or remove the last use of one, so the filters are rebuilt
// before rafraichir reads them. The signal comes last, once this page already shows the new state.
void OngletClients::_apres_modification()
{
    recharger_villes();
    recharger_commerciaux();
    rafraichir();
    emit donnees_modifiees();
}

// --- Impression ---

void OngletClients::imprimer()
{
    QList<QList<commun::Valeur>> lignes;
    for (int rang = 0; rang < tableau->rowCount(); ++rang) {
        const QTableWidgetItem *cellule = tableau->item(rang, COL_NOM);
        if (!cellule)
            continue;
        const qint64 id = cellule->data(Qt::UserRole).toLongLong();
        const std::optional<Enregistrement> client = depot::obtenir_client(id);
        // A client gone since the last fill is skipped, and the subtitle counts lignes rather than
        // table rows, so its number matches the printed lines.
        if (!client)
            continue;
        const calculs::PaireSoldes soldes = depot::soldes_client(id);
        // The seven values must keep the order of entetes and alignements below, which are matched
        // by position.
        lignes << QList<commun::Valeur>{
            nom_affiche(*client),
            client->valeur(QStringLiteral("ville")).toString(),
            client->valeur(QStringLiteral("commercial")).toString(),
            client->valeur(QStringLiteral("telephone")).toString(),
            calculs::formater_montant(soldes.solde_client, config::DEVISE),
            calculs::formater_montant(soldes.instance, config::DEVISE),
            depot::compter_operations(id),
        };
    }

    QStringList filtres;
    const QString texte = commun::texte::nettoyer(recherche->text());
    if (!texte.isEmpty())
        filtres << QStringLiteral("recherche « ") + texte + QStringLiteral(" »");
    if (!ville_choisie().isEmpty())
        filtres << QStringLiteral("ville : ") + ville_choisie();
    QString sous_titre = QString::number(lignes.size()) + QStringLiteral(" client(s)");
    // With 12 lines, the search "ali" and the city Fès, the subtitle reads "12 client(s) —
    // recherche « ali », ville : Fès". Without either filter it stops after the count.
    if (!filtres.isEmpty())
        sous_titre += QStringLiteral(" — ") + filtres.join(QStringLiteral(", "));

    const QStringList entetes = {
        QStringLiteral("Client"),
        QStringLiteral("Ville"),
        QStringLiteral("Commercial"),
        QStringLiteral("Téléphone"),
        QStringLiteral("Solde (") + config::DEVISE + QStringLiteral(")"),
        QStringLiteral("Instance (") + config::DEVISE + QStringLiteral(")"),
        QStringLiteral("Opérations"),
    };
    // An empty string leaves the alignment unset for the four text columns; the two amounts and
    // the count ask for the right.
    const QStringList alignements = {QString(), QString(), QString(), QString(), QStringLiteral("droite"),
                                     QStringLiteral("droite"), QStringLiteral("droite")};
    const QString html = export_::html_tableau(QStringLiteral("Liste des clients"), entetes, lignes, sous_titre,
                                               depot::parametre(QStringLiteral("entreprise")), QString(),
                                               alignements);
    _ouvrir_apercu(this, html, QStringLiteral("Liste des clients"));
}

// --- Actions ---

namespace {

// The buttons are shown only for a client that was found, so this message mainly answers the case
// where it can no longer be read when the action starts.
void aucune_selection(QWidget *page, const QString &texte)
{
    QMessageBox::information(page, QStringLiteral("Aucune sélection"), texte);
}

qint64 id_de(const Enregistrement &client)
{
    return client.valeur(QStringLiteral("id")).toLongLong();
}

} // namespace

// Reached by the button and by a double click. Nothing is opened here: the receiver of
// client_ouvert gets the id and does the rest.
void OngletClients::ouvrir_fiche()
{
    const std::optional<Enregistrement> client = client_selectionne();
    if (!client) {
        aucune_selection(this, QStringLiteral("Sélectionnez un client pour ouvrir sa fiche."));
        return;
    }
    emit client_ouvert(id_de(*client));
}

void OngletClients::nouveau_client()
{
    DialogueClient dialogue(this);
    if (dialogue.exec() != QDialog::Accepted)
        return;
    const qint64 id = depot::creer_client(dialogue.valeurs());
    _apres_modification();
    // The refresh has just restored the former selection, so the new client is selected after it.
    // If the filters hide the new client, the former selection stays.
    _reselectionner(id);
}

void OngletClients::modifier_client()
{
    const std::optional<Enregistrement> client = client_selectionne();
    if (!client) {
        aucune_selection(this, QStringLiteral("Sélectionnez un client dans la liste, puis cliquez sur Modifier."));
        return;
    }
    DialogueClient dialogue(this, *client);
    if (dialogue.exec() != QDialog::Accepted)
        return;
    // The id comes from the record read before the dialog opened, because valeurs() does not carry
    // one.
    depot::modifier_client(id_de(*client), dialogue.valeurs());
    _apres_modification();
}

// Reactivating is immediate, while archiving asks for confirmation first.
void OngletClients::archiver_ou_reactiver()
{
    const std::optional<Enregistrement> client = client_selectionne();
    if (!client) {
        aucune_selection(this, QStringLiteral("Sélectionnez d'abord un client."));
        return;
    }
    const qint64 id = id_de(*client);
    // L'état enregistré décide, pas le libellé du bouton
    if (est_archive(*client)) {
        depot::reactiver_client(id);
        _apres_modification();
        return;
    }
    // Serves the message only: operations do not prevent archiving, unlike deletion.
    const qint64 nombre = depot::compter_operations(id);
    const QString message =
        QStringLiteral("« ") + client->valeur(QStringLiteral("nom")).toString() +
        QStringLiteral(" » sera retiré de la liste.\nSes ") + QString::number(nombre) +
        QStringLiteral(" opération(s) sont conservées, restent comptées dans le chiffre d'affaires et le client "
                       "peut être réactivé à tout moment (case « Afficher les archivés »).\n\nArchiver ce client ?");
    if (!w::confirmer(this, QStringLiteral("Archiver le client"), message, false, false, QStringLiteral("Archiver"),
                      QStringLiteral("Annuler")))
        return;
    depot::archiver_client(id);
    _apres_modification();
}

// Two refusals come before the confirmation, and both point to archiving instead. The depot is
// touched only after the user confirms.
void OngletClients::supprimer_client()
{
    const std::optional<Enregistrement> client = client_selectionne();
    if (!client) {
        aucune_selection(this, QStringLiteral("Sélectionnez le client à supprimer."));
        return;
    }
    const qint64 id = id_de(*client);
    const QString nom = client->valeur(QStringLiteral("nom")).toString();
    // The delivery notes are looked up only in accounting mode. This test precedes the count of
    // operations so that the user gets the accounting reason when it applies.
    if (comptabilite::mode_actif() && comptabilite::client_a_des_bl(id)) {
        QMessageBox::information(
            this, QStringLiteral("Mode comptable"),
            QStringLiteral("« ") + nom +
                QStringLiteral(" » a des bons de livraison : en mode comptable, ses factures doivent rester dans "
                               "la suite des numéros.\n\nUtilisez plutôt « Archiver »."));
        return;
    }
    const qint64 nombre = depot::compter_operations(id);
    // A single operation is enough to refuse; only a count of 0 goes on to the confirmation, whose
    // text relies on it.
    if (nombre > 0) {
        QMessageBox::information(
            this, QStringLiteral("Suppression impossible"),
            QStringLiteral("« ") + nom + QStringLiteral(" » a ") + QString::number(nombre) +
                QStringLiteral(" opération(s) : la suppression les détruirait avec leur historique.\n\n"
                               "Utilisez plutôt « Archiver » : le client disparaît de la liste mais rien n'est "
                               "perdu."));
        return;
    }
    if (!w::confirmer(this, QStringLiteral("Supprimer le client"),
                      QStringLiteral("Supprimer définitivement « ") + nom +
                          QStringLiteral(" » ?\nCe client n'a aucune opération."),
                      true, false, QStringLiteral("Supprimer"), QStringLiteral("Annuler")))
        return;
    depot::supprimer_client(id);
    _apres_modification();
}

void OngletClients::importer_clients()
{
    dialogues::DialogueImportClients dialogue(this);
    // The result of exec() is not tested: the filters and the list are reloaded however the dialog
    // was closed.
    dialogue.exec();
    recharger_villes();
    recharger_commerciaux();
    rafraichir();
}

} // namespace app::ui::onglet_clients
