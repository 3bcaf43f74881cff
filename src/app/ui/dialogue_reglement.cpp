/*
 * Collects several payments for one client in a table and stores them in a single call. The cell
 * widgets are the only store of what is typed until validation copies it out. A row's mode decides
 * which of its fields are usable and which status is proposed. valider() walks the rows from the
 * top and stops at the first fault with a message; enregistrer() writes only what it returned, and
 * fills the results offered to the caller once the write has succeeded.
 */
#include "app/ui/dialogue_reglement.h"

#include "app/calculs.h"
#include "app/dates.h"
#include "app/depot_clients.h"
#include "app/depot_cloture.h"
#include "app/depot_instruments.h"
#include "app/depot_operations.h"
#include "app/ui/widgets.h"
#include "commun/texte.h"

#include <QComboBox>
#include <QCompleter>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSet>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>
#include <utility>

namespace app::ui::dialogue_reglement {

namespace depot = app::depot;
namespace texte = commun::texte;
using commun::Enregistrement;
using widgets::ChampDecimal;
using widgets::LigneDate;

namespace {

const QString AIDE = QStringLiteral(
    "Une ligne par chèque, effet ou paiement. Les lignes laissées vides sont ignorées. "
    "Un chèque à échéance ou un effet est enregistré « En attente » : quand il sera encaissé, "
    "utilisez « Nouvelle opération » > « Encaissement ».");

}  // namespace

// With a client_id the client is fixed and shown read-only; without one a searchable list is
// built. champ_client stays null in the first case, and _client() relies on that to tell the two
// apart.
DialogueReglements::DialogueReglements(QWidget *parent, std::optional<qint64> client_id, const QString &date_iso)
    : QDialog(parent), _client_id(client_id)
{
    setWindowTitle(QStringLiteral("Nouveaux paiements"));
    setMinimumWidth(980);
    setMinimumHeight(420);

    auto *grille = new QGridLayout;
    grille->setHorizontalSpacing(16);

    grille->addWidget(new QLabel(QStringLiteral("Client")), 0, 0);
    if (client_id) {
        const auto client = depot::obtenir_client(*client_id);
        auto *nom = new QLineEdit(client ? client->valeur(QStringLiteral("nom")).toString() : QString());
        nom->setReadOnly(true);
        nom->setMinimumWidth(220);
        grille->addWidget(nom, 1, 0);
    } else {
        champ_client = new QComboBox;
        // setEditable() has to come first: a combo box that is not editable has no completer, so
        // the calls below would dereference null. NoInsert keeps a typed name from becoming a new
        // entry.
        champ_client->setEditable(true);
        champ_client->setInsertPolicy(QComboBox::NoInsert);
        champ_client->completer()->setFilterMode(Qt::MatchContains);
        champ_client->completer()->setCompletionMode(QCompleter::PopupCompletion);
        // The blank first entry is the one selected at opening, so no client is chosen by default.
        // It carries no data, which _client() tests.
        champ_client->addItem(QString());
        for (const Enregistrement &client : depot::lister_clients())
            champ_client->addItem(client.valeur(QStringLiteral("nom")).toString(),
                                  client.valeur(QStringLiteral("id")).toLongLong());
        champ_client->setMinimumWidth(240);
        grille->addWidget(champ_client, 1, 0);
    }

    grille->addWidget(new QLabel(QStringLiteral("Date de remise")), 0, 1);
    date = new LigneDate;
    date->definir_iso(date_iso.isEmpty() ? dates::aujourdhui_iso() : date_iso);
    grille->addWidget(date, 1, 1);
    grille->setColumnStretch(2, 1);

    auto *aide = new QLabel(AIDE);
    aide->setWordWrap(true);

    tableau = new QTableWidget(0, static_cast<int>(ENTETES.size()));
    tableau->setHorizontalHeaderLabels(ENTETES);
    tableau->verticalHeader()->hide();
    tableau->setSelectionMode(QAbstractItemView::NoSelection);
    for (int col = 0; col < ENTETES.size(); ++col)
        tableau->horizontalHeader()->setSectionResizeMode(
            col, col == COL_NOTES ? QHeaderView::Stretch : QHeaderView::ResizeToContents);

    bouton_ajouter = new QPushButton(QStringLiteral("+ Ajouter une ligne"));
    connect(bouton_ajouter, &QPushButton::clicked, this, [this] { ajouter_ligne(); });

    total = new QLabel;
    total->setStyleSheet(QStringLiteral("font-weight: 600;"));

    auto *rangee = new QHBoxLayout;
    rangee->addWidget(bouton_ajouter);
    rangee->addStretch(1);
    rangee->addWidget(total);

    auto *boutons = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Cancel);
    boutons->button(QDialogButtonBox::Save)->setText(QStringLiteral("Enregistrer les paiements"));
    boutons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Annuler"));
    connect(boutons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Save leads to enregistrer() and not straight to accept(), so the window stays open when
    // validation or the write is refused.
    connect(boutons, &QDialogButtonBox::accepted, this, &DialogueReglements::enregistrer);

    auto *disposition = new QVBoxLayout(this);
    disposition->addLayout(grille);
    disposition->addWidget(aide);
    disposition->addWidget(tableau, 1);
    disposition->addLayout(rangee);
    disposition->addWidget(boutons);

    for (int i = 0; i < LIGNES_AU_DEPART; ++i)
        ajouter_ligne();
    _maj_total();
}

// --- Lignes du tableau ---

void DialogueReglements::ajouter_ligne(const QString &mode)
{
    const int rang = tableau->rowCount();
    tableau->insertRow(rang);

    auto *choix_mode = new QComboBox;
    choix_mode->addItem(QString());
    choix_mode->addItems(config::MODES_PAIEMENT);
    // The signal is not connected yet, so this does not trigger _mode_change(); the call at the
    // end does, once the row's cells can be found.
    if (!mode.isEmpty())
        choix_mode->setCurrentText(mode);

    auto *montant = new ChampDecimal;
    montant->setRange(0.0, 999999999.99);
    montant->setSpecialValueText(QString());
    montant->setMinimumWidth(120);

    auto *statut = new QComboBox;
    statut->addItems(config::STATUTS_PAIEMENT);

    auto *retirer = new QPushButton(QStringLiteral("✕"));
    retirer->setToolTip(QStringLiteral("Retirer cette ligne"));
    retirer->setFixedWidth(32);

    // Each column gets a widget of a fixed type. _ligne(), _mode_change() and _maj_total() cast
    // these cells back and use them without a null check, so changing a type here means changing
    // the matching cast there.
    tableau->setCellWidget(rang, COL_MODE, choix_mode);
    tableau->setCellWidget(rang, COL_NUMERO, new QLineEdit);
    tableau->setCellWidget(rang, COL_ECHEANCE, new LigneDate);
    tableau->setCellWidget(rang, COL_MONTANT, montant);
    tableau->setCellWidget(rang, COL_STATUT, statut);
    tableau->setCellWidget(rang, COL_NOTES, new QLineEdit);
    tableau->setCellWidget(rang, COL_RETIRER, retirer);

    // Chaque gestionnaire retrouve sa ligne par son widget : les rangs bougent
    connect(choix_mode, &QComboBox::currentTextChanged, this, [this, choix_mode] { _mode_change(choix_mode); });
    connect(montant, &QDoubleSpinBox::valueChanged, this, [this] { _maj_total(); });
    connect(retirer, &QPushButton::clicked, this, [this, retirer] { _retirer(retirer); });

    _mode_change(choix_mode);
}

// Compares widget addresses down one column. The result holds only until a row is removed, so it
// is looked up again for each event.
int DialogueReglements::_rang_de(const QWidget *widget, int colonne) const
{
    for (int rang = 0; rang < tableau->rowCount(); ++rang)
        if (tableau->cellWidget(rang, colonne) == widget)
            return rang;
    return -1;
}

void DialogueReglements::_retirer(QPushButton *bouton)
{
    const int rang = _rang_de(bouton, COL_RETIRER);
    if (rang >= 0)
        tableau->removeRow(rang);
    if (tableau->rowCount() == 0)
        ajouter_ligne();
    // Removing a row emits no valueChanged, so its amount leaves the displayed total only through
    // this call.
    _maj_total();
}

// Modes outside MODES_INSTRUMENT use neither number nor due date, the at-sight cheque uses a
// number only, and the other instrument modes use both.
void DialogueReglements::_mode_change(QComboBox *choix_mode)
{
    const int rang = _rang_de(choix_mode, COL_MODE);
    if (rang < 0)
        return;
    const QString mode = choix_mode->currentText();
    const bool numero_utile = config::MODES_INSTRUMENT.contains(mode);
    const bool echeance_utile = numero_utile && mode != config::MODE_CHEQUE_VUE;

    auto *numero = qobject_cast<QLineEdit *>(tableau->cellWidget(rang, COL_NUMERO));
    auto *echeance = qobject_cast<LigneDate *>(tableau->cellWidget(rang, COL_ECHEANCE));
    auto *statut = qobject_cast<QComboBox *>(tableau->cellWidget(rang, COL_STATUT));
    numero->setEnabled(numero_utile);
    // Disabling is not enough: _ligne() reads the number even from a disabled field, so one typed
    // before switching to a mode without numbers would still be checked for duplicates and stored.
    if (!numero_utile)
        numero->clear();
    echeance->setEnabled(echeance_utile);
    if (!echeance_utile)
        echeance->clear();
    // The status follows the due date: pending when the mode uses one, collected otherwise. Each
    // change of mode resets it, so a status picked by hand lasts only if it was picked after the
    // mode.
    statut->setCurrentText(echeance_utile ? config::STATUT_EN_ATTENTE : config::STATUT_ENCAISSE);
}

LigneReglement DialogueReglements::_ligne(int rang) const
{
    LigneReglement ligne;
    ligne.mode = texte::nettoyer(qobject_cast<QComboBox *>(tableau->cellWidget(rang, COL_MODE))->currentText());
    ligne.numero = texte::nettoyer(qobject_cast<QLineEdit *>(tableau->cellWidget(rang, COL_NUMERO))->text());
    ligne.echeance_widget = qobject_cast<LigneDate *>(tableau->cellWidget(rang, COL_ECHEANCE));
    ligne.montant = qobject_cast<ChampDecimal *>(tableau->cellWidget(rang, COL_MONTANT))->value();
    ligne.statut = qobject_cast<QComboBox *>(tableau->cellWidget(rang, COL_STATUT))->currentText();
    ligne.notes = texte::nettoyer(qobject_cast<QLineEdit *>(tableau->cellWidget(rang, COL_NOTES))->text());
    return ligne;
}

void DialogueReglements::_maj_total()
{
    // Recomputed from all rows, including those valider() would refuse: rows of 1 000, 250,50 and
    // a blank one give 1 250,50.
    double somme = 0.0;
    for (int rang = 0; rang < tableau->rowCount(); ++rang)
        somme += qobject_cast<ChampDecimal *>(tableau->cellWidget(rang, COL_MONTANT))->value();
    total->setText(QStringLiteral("Total : ") + calculs::formater_montant(somme, config::DEVISE));
}

std::optional<qint64> DialogueReglements::_client()
{
    if (!champ_client)
        return _client_id;
    const QString saisi = texte::nettoyer(champ_client->currentText());
    const QVariant donnee = champ_client->currentData();
    // In an editable combo box the current data remains that of the last chosen entry while other
    // text is typed. Comparing the name with the text keeps payments from going to the first
    // client when another name was typed over it.
    if (donnee.isValid()) {
        const auto client = depot::obtenir_client(donnee.toLongLong());
        if (client && client->valeur(QStringLiteral("nom")).toString() == saisi)
            return donnee.toLongLong();
    }
    if (saisi.isEmpty())
        return std::nullopt;
    const auto client = depot::client_par_nom(saisi);
    // An unknown name and an inactive client both end in nullopt, and valider() then asks for a
    // choice from the list.
    if (client && client->valeur(QStringLiteral("actif")).toLongLong() != 0)
        return client->valeur(QStringLiteral("id")).toLongLong();
    return std::nullopt;
}

// --- Validation et enregistrement ---

void DialogueReglements::_refuser(std::optional<int> rang, const QString &message)
{
    // Ranks start at 0 and the numbers shown at 1, so rank 2 gives « Ligne 3 : ». General faults
    // have no prefix.
    const QString prefixe = rang ? QStringLiteral("Ligne %1 : ").arg(*rang + 1) : QString();
    QMessageBox::warning(this, QStringLiteral("Paiements non enregistrés"), prefixe + message);
}

std::optional<PaiementsValides> DialogueReglements::valider()
{
    const auto client_id = _client();
    if (!client_id) {
        _refuser(std::nullopt, QStringLiteral("Choisissez un client dans la liste."));
        return std::nullopt;
    }
    const auto date_remise = date->valeur_iso();
    if (!date_remise || date_remise->isEmpty()) {
        _refuser(std::nullopt, QStringLiteral("La date de remise est obligatoire (JJ/MM/AAAA)."));
        return std::nullopt;
    }

    PaiementsValides valides{*client_id, *date_remise, {}, {}};
    QSet<std::pair<QString, QString>> vus;
    for (int rang = 0; rang < tableau->rowCount(); ++rang) {
        const LigneReglement ligne = _ligne(rang);
        // A row is blank only when amount, number and mode are all missing; a mode alone makes it
        // a row that must have an amount.
        if (ligne.montant == 0.0 && ligne.numero.isEmpty() && ligne.mode.isEmpty())
            continue;
        if (ligne.mode.isEmpty()) {
            _refuser(rang, QStringLiteral("choisissez le mode de paiement."));
            return std::nullopt;
        }
        if (!(ligne.montant > 0.0)) {
            _refuser(rang, QStringLiteral("saisissez un montant supérieur à 0."));
            return std::nullopt;
        }
        if (config::MODES_INSTRUMENT.contains(ligne.mode) && ligne.numero.isEmpty()) {
            _refuser(rang, QStringLiteral("un chèque ou un effet doit avoir un numéro."));
            return std::nullopt;
        }
        // An empty string means no due date; a missing value means text that cannot be read as a
        // date. Starting from the empty string lets rows whose field is disabled pass.
        std::optional<QString> echeance = QString();
        if (ligne.echeance_widget->isEnabled())
            echeance = ligne.echeance_widget->valeur_iso();
        if (!echeance) {
            _refuser(rang, QStringLiteral("« %1 » n'est pas une date valide.").arg(ligne.echeance_widget->text()));
            return std::nullopt;
        }
        if (!ligne.numero.isEmpty()) {
            const QString titre = QStringLiteral("le %1 n° %2").arg(ligne.mode.toLower(), ligne.numero);
            // The key joins mode and number, so one number may appear under two different modes.
            // If ranks 0 and 1 hold the same mode with number 123, the first inserts the key and
            // the second is refused as « Ligne 2 ».
            const std::pair cle{ligne.mode, ligne.numero};
            if (vus.contains(cle)) {
                _refuser(rang, titre + QStringLiteral(" est saisi deux fois."));
                return std::nullopt;
            }
            vus.insert(cle);
            // The set only covers this table; this lookup covers what is already stored for the
            // client.
            if (const auto deja = depot::trouver_instrument(*client_id, ligne.numero, ligne.mode)) {
                _refuser(rang, titre +
                                   QStringLiteral(" est déjà enregistré pour ce client (ligne du %1).")
                                       .arg(dates::vers_affichage(deja->valeur(QStringLiteral("date_operation")))) +
                                   QStringLiteral("\n\nPour l'encaisser : « Nouvelle opération » > « Encaissement »."));
                return std::nullopt;
            }
        }
        valides.lignes.append(Enregistrement{
            {QStringLiteral("date_operation"), *date_remise},
            {QStringLiteral("type_operation"), config::TYPE_PAIEMENT},
            {QStringLiteral("mode_paiement"), ligne.mode},
            {QStringLiteral("numero_cheque"), ligne.numero},
            {QStringLiteral("date_echeance"), *echeance},
            {QStringLiteral("montant_paye"), ligne.montant},
            {QStringLiteral("statut_paiement"), ligne.statut.isEmpty() ? config::STATUT_ENCAISSE : ligne.statut},
            {QStringLiteral("notes"), ligne.notes},
        });
        // Blank rows are skipped, so a position in lignes can differ from the table rank: with
        // ranks 0 and 2 filled and 1 blank, rangs is {0, 2}.
        valides.rangs.append(rang);
    }
    if (valides.lignes.isEmpty()) {
        _refuser(std::nullopt, QStringLiteral("Aucun paiement saisi."));
        return std::nullopt;
    }
    return valides;
}

void DialogueReglements::enregistrer()
{
    const auto valides = valider();
    if (!valides)
        return;

    // Tous les paiements ou aucun : après un échec, un nouvel essai n'écrit
    // chacun qu'une fois.
    QList<qint64> crees;
    try {
        crees = depot::creer_operations(valides->client_id, valides->lignes);
    } catch (const depot::PeriodeCloturee &refus) {
        // The window stays open with its rows, so the user can change the date of remittance and
        // save again.
        widgets::_avertir_periode_cloturee(this, refus);
        return;
    }

    // These members feed the public getters, so they change only after the last possible refusal.
    // A client picked in the list reaches client_choisi() here.
    _client_id = valides->client_id;
    _date_iso = valides->date_iso;
    _operations_creees = crees;
    accept();
}

}  // namespace app::ui::dialogue_reglement
