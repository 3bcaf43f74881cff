// Vue « Fournisseurs » de la page : situation de chaque fournisseur actif sur
// la période, quatre cartes de totaux, fiche d'un fournisseur et archivage.
#include "tavustock/ui/onglet_fournisseurs.h"
#include "tavustock/ui/onglet_fournisseurs_interne.h"

#include "app/ui/widgets.h"
#include "commun/enregistrement.h"
#include "commun/erreurs.h"
#include "diagnostic.h"
#include "permissions.h"
#include "tavustock/depot.h"
#include "tavustock/ui/widgets.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <cmath>

namespace tavustock::ui::onglet_fournisseurs {

namespace depot_stock = tavustock::depot;
namespace outils = tavustock::ui::widgets;
using app::ui::widgets::CarteChiffre;
using app::ui::widgets::RangeeSouple;
using commun::Enregistrement;

namespace {

// Shows the suppliers' situation over a period and lets the user create, edit or archive them.
// Each action finds its supplier through the id stored in the first cell of the current row, so it
// still works after sorting or filtering. The dialog writes to the repository itself and closes as
// accepted only once the write has succeeded; the page then calls recharger(). Refreshing the list
// also updates the cards and the state of the buttons.
const QStringList ENTETES = {QStringLiteral("Fournisseur"),      QStringLiteral("Téléphone"),
                             QStringLiteral("Achats (période)"), QStringLiteral("Réglé (période)"),
                             QStringLiteral("Solde dû"),         QStringLiteral("Chèques/effets en attente"),
                             QStringLiteral("Nb d'achats"),      QStringLiteral("Dernier achat")};

QString texte(const Enregistrement &e, const char *champ)
{
    return commun::texte_valeur(e.valeur(QString::fromLatin1(champ)));
}

}  // namespace

// --- dialogue de fiche ---

DialogueFournisseur::DialogueFournisseur(QWidget *parent, std::optional<qint64> id)
    : QDialog(parent), fournisseur_id(id)
{
    // The repository is queried only when an id is given. The record found, or its absence,
    // decides the window title.
    const std::optional<Enregistrement> fiche = id ? depot_stock::obtenir_fournisseur(*id) : std::nullopt;
    setWindowTitle(fiche ? QStringLiteral("Modifier le fournisseur") : QStringLiteral("Nouveau fournisseur"));
    setMinimumWidth(460);

    // An empty record stands in when there is none, so the same lines fill the form for a creation
    // and for an edit.
    const Enregistrement f = fiche.value_or(Enregistrement());
    nom = new QLineEdit(texte(f, "nom"));
    telephone = new QLineEdit(texte(f, "telephone"));
    email = new QLineEdit(texte(f, "email"));
    adresse = new QLineEdit(texte(f, "adresse"));
    ice = new QLineEdit(texte(f, "ice"));
    ice->setPlaceholderText(QStringLiteral("Identifiant commun de l'entreprise (15 chiffres) — optionnel"));
    identifiant_fiscal = new QLineEdit(texte(f, "identifiant_fiscal"));
    identifiant_fiscal->setPlaceholderText(QStringLiteral("Optionnel"));
    // The bounds reach below zero because an advance already paid is entered as a negative debt:
    // 500 paid ahead is entered as -500.
    solde_initial = _decimal(999999999.0, -999999999.0);
    solde_initial->setValue(depot_stock::nombre(f.valeur(QStringLiteral("solde_initial"))));
    solde_initial->setToolTip(QStringLiteral("Ce que vous deviez déjà à ce fournisseur avant de le suivre dans Tavu "
                                             "(négatif = avance déjà payée)."));
    notes = new QPlainTextEdit(texte(f, "notes"));
    notes->setFixedHeight(60);

    auto *formulaire = new QFormLayout;
    formulaire->addRow(QStringLiteral("Nom"), nom);
    formulaire->addRow(QStringLiteral("Téléphone"), telephone);
    formulaire->addRow(QStringLiteral("E-mail"), email);
    formulaire->addRow(QStringLiteral("Adresse"), adresse);
    formulaire->addRow(QStringLiteral("ICE"), ice);
    formulaire->addRow(QStringLiteral("IF (identifiant fiscal)"), identifiant_fiscal);
    formulaire->addRow(QStringLiteral("Solde de départ (dû)"), solde_initial);
    formulaire->addRow(QStringLiteral("Notes"), notes);

    auto *boutons = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Cancel);
    boutons->button(QDialogButtonBox::Save)->setText(QStringLiteral("Enregistrer"));
    boutons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Annuler"));
    // Save is wired to enregistrer and not straight to accept(), so a refused write leaves the
    // dialog open with what was typed.
    connect(boutons, &QDialogButtonBox::accepted, this, [this] { diagnostic::garder([this] { enregistrer(); }); });
    connect(boutons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *disposition = new QVBoxLayout(this);
    disposition->addLayout(formulaire);
    disposition->addWidget(boutons);
}

// Creates or updates depending on whether fournisseur_id is set, then closes the dialog if the
// repository raised no error.
void DialogueFournisseur::enregistrer()
{
    const QString n = nom->text();
    // These four texts are trimmed, so a field holding only spaces is saved as empty. The name and
    // the two identifiers are passed on exactly as typed.
    const QString tel = telephone->text().trimmed();
    const QString mel = email->text().trimmed();
    const QString adr = adresse->text().trimmed();
    const QString nts = notes->toPlainText().trimmed();
    const double solde = solde_initial->value();
    // _sans_erreur shows the message of a standard or application exception and returns false. On
    // creation, fournisseur_id is assigned only after the call returns, so a failed attempt leaves
    // it empty and the next click tries to create again.
    const bool reussi = _sans_erreur(this, QStringLiteral("Impossible"), [&] {
        if (fournisseur_id)
            depot_stock::modifier_fournisseur(*fournisseur_id, n, tel, mel, adr, nts, QVariant(solde), ice->text(),
                                              identifiant_fiscal->text());
        else
            fournisseur_id =
                depot_stock::creer_fournisseur(n, tel, mel, adr, nts, solde, ice->text(), identifiant_fiscal->text());
    });
    if (!reussi)
        return;
    // The Accepted result is what tells the page to reload its data.
    accept();
}

// --- vue ---

QWidget *OngletFournisseurs::_vue_fournisseurs()
{
    recherche_fournisseur = new QLineEdit;
    recherche_fournisseur->setPlaceholderText(QStringLiteral("Rechercher un fournisseur…"));
    carte_achats = new CarteChiffre(QStringLiteral("Achats de la période"));
    carte_paye = new CarteChiffre(QStringLiteral("Réglé sur la période"));
    carte_du = new CarteChiffre(QStringLiteral("Total dû aux fournisseurs"), QStringLiteral("à ce jour, toutes années"));
    carte_attente = new CarteChiffre(QStringLiteral("Chèques / effets à débiter"));
    table_fournisseurs = _tableau(ENTETES, 0);
    bouton_nouveau_fournisseur = new QPushButton(QStringLiteral("Nouveau fournisseur…"));
    bouton_nouveau_fournisseur->setProperty("role", QStringLiteral("primaire"));
    bouton_achat_multiple = new QPushButton(QStringLiteral("Nouvel achat…"));
    bouton_fiche_paiement = new QPushButton(QStringLiteral("Nouveau règlement"));
    bouton_ouvrir_fiche = new QPushButton(QStringLiteral("Ouvrir la fiche"));
    bouton_modifier_fournisseur = new QPushButton(QStringLiteral("Modifier…"));
    bouton_archiver_fournisseur = new QPushButton(QStringLiteral("Archiver"));

    // The list is queried again at each change of the text, with no search button to press.
    connect(recherche_fournisseur, &QLineEdit::textChanged, this,
            [this] { diagnostic::garder([this] { _rafraichir_fournisseurs(); }); });
    // Keeps the buttons that act on a row in step with the selection.
    connect(table_fournisseurs, &QTableWidget::itemSelectionChanged, this,
            [this] { diagnostic::garder([this] { _maj_boutons_fournisseur(); }); });
    connect(bouton_nouveau_fournisseur, &QPushButton::clicked, this,
            [this] { diagnostic::garder([this] { nouveau_fournisseur(); }); });
    connect(bouton_modifier_fournisseur, &QPushButton::clicked, this,
            [this] { diagnostic::garder([this] { modifier_fournisseur(); }); });
    connect(bouton_archiver_fournisseur, &QPushButton::clicked, this,
            [this] { diagnostic::garder([this] { archiver_fournisseur(); }); });
    connect(bouton_ouvrir_fiche, &QPushButton::clicked, this, [this] { diagnostic::garder([this] { ouvrir_fiche(); }); });
    connect(table_fournisseurs, &QTableWidget::doubleClicked, this,
            [this] { diagnostic::garder([this] { ouvrir_fiche(); }); });
    // The selection is optional here: with no row chosen, an empty id is passed on.
    connect(bouton_achat_multiple, &QPushButton::clicked, this,
            [this] { diagnostic::garder([this] { nouvel_achat_multiple(fournisseur_selectionne()); }); });
    connect(bouton_fiche_paiement, &QPushButton::clicked, this,
            [this] { diagnostic::garder([this] { preparer_paiement(fournisseur_selectionne()); }); });

    auto *vue = new QWidget;
    auto *disposition = new QVBoxLayout(vue);
    auto *cartes = new QHBoxLayout;
    for (CarteChiffre *c : {carte_achats, carte_paye, carte_du, carte_attente})
        cartes->addWidget(c, 1);
    disposition->addLayout(cartes);
    disposition->addWidget(recherche_fournisseur);
    disposition->addWidget(table_fournisseurs, 1);
    auto *conteneur = new QWidget;
    auto *rangee = new RangeeSouple(conteneur, 6);
    rangee->addWidget(bouton_nouveau_fournisseur);
    rangee->addWidget(bouton_achat_multiple);
    rangee->addWidget(bouton_fiche_paiement);
    rangee->addSpacing(18);
    rangee->addWidget(bouton_ouvrir_fiche);
    rangee->addWidget(bouton_modifier_fournisseur);
    rangee->addWidget(bouton_archiver_fournisseur);
    disposition->addWidget(conteneur);
    return vue;
}

// Reads the id from the first cell of the current row, not from a list kept on the side, so the
// answer stays right after the user sorts the table. Empty when there is no current row, for
// example in an empty table.
std::optional<qint64> OngletFournisseurs::fournisseur_selectionne() const
{
    const int ligne = table_fournisseurs->currentRow();
    const QTableWidgetItem *item = ligne >= 0 ? table_fournisseurs->item(ligne, 0) : nullptr;
    if (!item)
        return std::nullopt;
    return item->data(Qt::UserRole).toLongLong();
}

// Opening a statement needs only a selected row, while editing and archiving also need the right
// to modify. The purchase and payment buttons are not touched, since they work without a
// selection.
void OngletFournisseurs::_maj_boutons_fournisseur()
{
    const bool choisi = fournisseur_selectionne().has_value();
    bouton_ouvrir_fiche->setEnabled(choisi);
    const bool ecriture = choisi && permissions::peut_modifier();
    bouton_modifier_fournisseur->setEnabled(ecriture);
    bouton_archiver_fournisseur->setEnabled(ecriture);
}

// Reloads the list for the period and the search text, adds up the cards in the same pass, then
// updates the buttons.
void OngletFournisseurs::_rafraichir_fournisseurs()
{
    const auto [debut, fin] = periode();
    const QList<depot_stock::SituationFournisseur> lignes =
        depot_stock::situation_fournisseurs(debut, fin, true, recherche_fournisseur->text());

    // These sums cover the rows returned by the query, so a search narrows them too: if two
    // suppliers match, the cards add up those two.
    double achats = 0.0, paye = 0.0, du = 0.0;
    // Sorting stays off during the fill; otherwise a row could move between two setItem calls and
    // its cells would end up spread over several suppliers.
    table_fournisseurs->setSortingEnabled(false);
    {
        // The object must live for the whole loop, hence the named variable. The inner block ends
        // its life before sorting is switched back on.
        const auto rapide = outils::remplissage_rapide(table_fournisseurs);
        table_fournisseurs->setRowCount(static_cast<int>(lignes.size()));
        for (int r = 0; r < lignes.size(); ++r) {
            const depot_stock::SituationFournisseur &s = lignes[r];
            auto *nom = new outils::ItemTri(s.nom);
            nom->setData(Qt::UserRole, s.id);
            table_fournisseurs->setItem(r, 0, nom);
            table_fournisseurs->setItem(r, 1, new outils::ItemTri(s.telephone));
            table_fournisseurs->setItem(r, 2, outils::item_nombre(s.achats));
            table_fournisseurs->setItem(r, 3, outils::item_nombre(s.paye));
            QTableWidgetItem *solde = outils::item_nombre(s.solde);
            // The margin of half a cent keeps rounding residues from being coloured: 0.004 stays
            // plain and 0.01 is highlighted. A negative balance, meaning an advance, stays plain
            // as well.
            if (s.solde > 0.005)
                solde->setForeground(outils::couleur(QStringLiteral("alerte")));
            table_fournisseurs->setItem(r, 4, solde);
            table_fournisseurs->setItem(r, 5, outils::item_nombre(s.en_attente));
            table_fournisseurs->setItem(r, 6, outils::item_nombre(s.nb_achats, 0));
            // The raw date serves as the sort key behind the formatted text.
            table_fournisseurs->setItem(r, 7, new outils::ItemTri(date_fr(s.dernier_achat), outils::CleTri(s.dernier_achat)));
            achats += s.achats;
            paye += s.paye;
            du += s.solde;
        }
    }
    table_fournisseurs->setSortingEnabled(true);

    carte_achats->definir(montant(achats));
    carte_paye->definir(montant(paye));
    carte_du->definir(montant(du));
    // This call takes neither the period nor the search text, so the pending card does not follow
    // the filters that shape the table.
    const QList<Enregistrement> attente = depot_stock::echeances_fournisseurs();
    double total_attente = 0.0;
    for (const Enregistrement &e : attente)
        total_attente += depot_stock::nombre(e.valeur(QStringLiteral("montant")));
    carte_attente->definir(montant(total_attente), QStringLiteral("%1 chèque(s)/effet(s)").arg(attente.size()));
    // Refilling may change the current row, so the buttons are worked out again from the final
    // state of the table.
    _maj_boutons_fournisseur();
}

void OngletFournisseurs::nouveau_fournisseur()
{
    DialogueFournisseur dialogue(this);
    // Cancelling skips the reload, since nothing has been written.
    if (dialogue.exec() == QDialog::Accepted)
        recharger();
}

void OngletFournisseurs::modifier_fournisseur(std::optional<qint64> fournisseur_id)
{
    // The supplier is looked for in three places, in this order: the id passed in, the row
    // selected in the list, then the entry shown in the statement view. The first one found wins,
    // and with none the method does nothing.
    std::optional<qint64> id = fournisseur_id ? fournisseur_id : fournisseur_selectionne();
    if (!id && fiche_fournisseur->currentData().isValid())
        id = fiche_fournisseur->currentData().toLongLong();
    if (!id)
        return;
    DialogueFournisseur dialogue(this, id);
    if (dialogue.exec() == QDialog::Accepted)
        recharger();
}

// Asks for confirmation, archives the selected supplier, then reloads the page.
void OngletFournisseurs::archiver_fournisseur()
{
    const std::optional<qint64> id = fournisseur_selectionne();
    if (!id)
        return;
    const std::optional<Enregistrement> fiche = depot_stock::obtenir_fournisseur(*id);
    const double solde = depot_stock::solde_fournisseur(*id);
    // If the record cannot be read, the question is still asked, with an empty name between the
    // quotation marks.
    QString question = QStringLiteral("Archiver « ") + (fiche ? texte(*fiche, "nom") : QString()) +
                       QStringLiteral(" » ? Il n'apparaîtra plus dans les listes ; ses achats et règlements restent.");
    // The absolute value makes the warning appear for an advance as well as for a debt: -200 and
    // 200 both trigger it, while a residue of 0.001 does not.
    if (std::fabs(solde) > 0.005)
        question += QStringLiteral("\n\nAttention : solde encore dû de ") + montant(solde) + QStringLiteral(".");
    QMessageBox boite(QMessageBox::Question, QStringLiteral("Archiver"), question,
                      QMessageBox::Yes | QMessageBox::No, this);
    // The question contains a name typed by a user; as plain text, any markup in it is shown
    // literally and the line breaks before the warning are kept.
    boite.setTextFormat(Qt::PlainText);
    // Anything other than Yes, including closing the box, leaves the supplier as it was.
    if (boite.exec() != QMessageBox::Yes)
        return;
    depot_stock::archiver_fournisseur(*id);
    // The reload comes after the archiving, so that the views are read from the updated data.
    recharger();
}

}  // namespace tavustock::ui::onglet_fournisseurs
