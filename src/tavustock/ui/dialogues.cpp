// Dialogue « Gérer les dépôts ».
#include "tavustock/ui/dialogues.h"

#include "commun/erreurs.h"
#include "commun/texte.h"
#include "diagnostic.h"
#include "permissions_ecrans.h"
#include "tavustock/depot.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>


namespace tavustock::ui::dialogues {

namespace depot_stock = tavustock::depot;

namespace interne {

QPair<QString, bool> _demander_texte(QWidget* parent, const QString& titre, const QString& message,
                                     const QString& valeur_initiale)
{
    // The flag is what tells a cancelled prompt from an empty text that was accepted; the text
    // alone would not be enough.
    bool ok = false;
    const QString texte = QInputDialog::getText(parent, titre, message, QLineEdit::Normal, valeur_initiale, &ok);
    return {texte, ok};
}

}  // namespace interne

namespace {

// Vide ou fait seulement de blancs (espaces insécables comprises).
bool est_vide(const QString& texte) { return commun::texte::nettoyer(texte).isEmpty(); }

// Écrit le nom ; un refus du dépôt de stock (nom vide ou déjà porté) devient
// la boîte « Impossible ». Vrai quand l'écriture a eu lieu.
template <class F>
bool ecrire_nom(QWidget* parent, F&& ecrire)
{
    // Only ErreurValeur becomes a message box. Any other exception passes through to the caller,
    // so a real failure is not presented as a refused name.
    try {
        ecrire();
        return true;
    } catch (const commun::ErreurValeur& refus) {
        QMessageBox::warning(parent, QStringLiteral("Impossible"), refus.message());
    }
    // Reached only after a refusal; the callers then skip the reload, as nothing was written.
    return false;
}

}  // namespace

DialogueDepots::DialogueDepots(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Gérer les dépôts"));
    resize(480, 420);

    tableau = new QTableWidget(0, 2);
    tableau->setHorizontalHeaderLabels({QStringLiteral("Nom"), QStringLiteral("Statut")});
    tableau->setSelectionBehavior(QAbstractItemView::SelectRows);
    tableau->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tableau->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);

    inclure_archives = new QCheckBox(QStringLiteral("Inclure les dépôts archivés"));
    // Ticking or unticking reads the list again, since archived depots are left out when it is
    // loaded and not merely hidden.
    connect(inclure_archives, &QCheckBox::stateChanged, this, diagnostic::garde([this] { rafraichir(); }));

    bouton_ajouter = new QPushButton(QStringLiteral("Ajouter…"));
    bouton_renommer = new QPushButton(QStringLiteral("Renommer…"));
    bouton_archiver = new QPushButton(QStringLiteral("Archiver / réactiver"));
    connect(bouton_ajouter, &QPushButton::clicked, this, diagnostic::garde([this] { ajouter(); }));
    connect(bouton_renommer, &QPushButton::clicked, this, diagnostic::garde([this] { renommer(); }));
    connect(bouton_archiver, &QPushButton::clicked, this, diagnostic::garde([this] { archiver(); }));
    // Only the three buttons that write are passed here; the archive box and « Fermer » stay
    // usable for someone who can just consult.
    permissions::verrouiller_pour_lecture_seule({bouton_ajouter, bouton_renommer, bouton_archiver});

    auto* rangee = new QHBoxLayout;
    rangee->addWidget(bouton_ajouter);
    rangee->addWidget(bouton_renommer);
    rangee->addWidget(bouton_archiver);
    rangee->addStretch();

    bouton_fermer = new QPushButton(QStringLiteral("Fermer"));
    connect(bouton_fermer, &QPushButton::clicked, this, &QDialog::accept);

    auto* disposition = new QVBoxLayout(this);
    disposition->addWidget(inclure_archives);
    disposition->addWidget(tableau, 1);
    disposition->addLayout(rangee);
    disposition->addWidget(bouton_fermer);

    // Comes last because the reload reads the check box and fills the table, which must both exist
    // by then.
    rafraichir();
}

void DialogueDepots::rafraichir()
{
    // The argument is the reverse of the box: unticked gives true, which limits the list to active
    // depots.
    const auto depots = depot_stock::lister_depots(!inclure_archives->isChecked());
    // Going from 5 depots to 3 drops the last two rows; in the rows that remain, setItem replaces
    // and deletes the old cells.
    tableau->setRowCount(static_cast<int>(depots.size()));
    for (int r = 0; r < depots.size(); ++r) {
        const auto& depot = depots[r];
        auto* nom = new QTableWidgetItem(depot.valeur(QStringLiteral("nom")).toString());
        // The id is attached to the name cell, in column 0, where _depot_selectionne() looks for
        // it. Moving it to another column means changing both places.
        nom->setData(ROLE_ID, depot.valeur(QStringLiteral("id")).toLongLong());
        tableau->setItem(r, 0, nom);
        // The state is stored as a number: 0 is archived, anything else is active.
        const bool actif = depot.valeur(QStringLiteral("actif")).toLongLong() != 0;
        tableau->setItem(r, 1, new QTableWidgetItem(actif ? QStringLiteral("Actif") : QStringLiteral("Archivé")));
    }
}

std::optional<qint64> DialogueDepots::_depot_selectionne() const
{
    const int ligne = tableau->currentRow();
    // Qt gives -1 when there is no current row. Stopping here also avoids asking for an item that
    // does not exist.
    if (ligne < 0)
        return std::nullopt;
    return tableau->item(ligne, 0)->data(ROLE_ID).toLongLong();
}

void DialogueDepots::ajouter()
{
    const auto [nom, ok] = interne::_demander_texte(this, QStringLiteral("Nouveau dépôt"),
                                                    QStringLiteral("Nom du dépôt :"));
    // Cancelling and accepting a blank name both end quietly, without reaching the write or its «
    // Impossible » box.
    if (!ok || est_vide(nom))
        return;
    // The name is passed on as typed, because est_vide() cleans only its own copy. The list is
    // read again only if the write went through.
    if (ecrire_nom(this, [&] { depot_stock::creer_depot(nom); }))
        rafraichir();
}

void DialogueDepots::renommer()
{
    const auto id = _depot_selectionne();
    if (!id) {
        QMessageBox::information(this, QStringLiteral("Aucune sélection"),
                                 QStringLiteral("Sélectionnez un dépôt à renommer."));
        return;
    }
    // The current name is read from the stock records, not from the table, which may be older. If
    // the record is not found, the prompt starts empty.
    const auto fiche = depot_stock::obtenir_depot(*id);
    const QString actuel = fiche ? fiche->valeur(QStringLiteral("nom")).toString() : QString();
    const auto [nom, ok] = interne::_demander_texte(this, QStringLiteral("Renommer le dépôt"),
                                                    QStringLiteral("Nouveau nom :"), actuel);
    if (!ok || est_vide(nom))
        return;
    // A name refused by the stock layer shows its message and leaves the list as it was; the user
    // has to start the renaming again.
    if (ecrire_nom(this, [&] { depot_stock::modifier_depot(*id, nom); }))
        rafraichir();
}

void DialogueDepots::archiver()
{
    const auto id = _depot_selectionne();
    if (!id) {
        QMessageBox::information(this, QStringLiteral("Aucune sélection"), QStringLiteral("Sélectionnez un dépôt."));
        return;
    }
    const auto fiche = depot_stock::obtenir_depot(*id);
    // The state is read again just before the switch, so the toggle starts from the stored value
    // and not from the displayed one. A record that is not found counts as inactive.
    const bool actif = fiche && fiche->valeur(QStringLiteral("actif")).toLongLong() != 0;
    // The second argument is the new active state: an active depot gets false and is archived, an
    // archived one gets true and comes back.
    depot_stock::archiver_depot(*id, !actif);
    // After an archiving with the box unticked, this reload makes the depot leave the list.
    rafraichir();
}

}  // namespace tavustock::ui::dialogues
