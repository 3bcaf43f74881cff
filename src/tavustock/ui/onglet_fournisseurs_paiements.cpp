// Vue « Règlements » de la page : ce que l'on paie aux fournisseurs, suivi des
// chèques et effets jusqu'à leur débit, et solde dû pendant la saisie.
#include "tavustock/ui/onglet_fournisseurs.h"
#include "tavustock/ui/onglet_fournisseurs_interne.h"

#include "app/ui/widgets.h"
#include "commun/erreurs.h"
#include "diagnostic.h"
#include "tavustock/depot.h"
#include "tavustock/ui/widgets.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace tavustock::ui::onglet_fournisseurs {

namespace depot_stock = tavustock::depot;
namespace outils = tavustock::ui::widgets;
using app::ui::widgets::DateSaisie;
using app::ui::widgets::LigneDate;
using app::ui::widgets::RangeeSouple;
using commun::Enregistrement;

namespace {

// The order here is the column order: _rafraichir_paiements fills cells 0 to 8 by bare number, so
// a column added or moved in this list must be moved there too. Cell 0 also carries the uid that
// selection relies on.
const QStringList ENTETES = {QStringLiteral("Date"),      QStringLiteral("Fournisseur"), QStringLiteral("Mode"),
                             QStringLiteral("N°"),        QStringLiteral("Échéance"),    QStringLiteral("Montant"),
                             QStringLiteral("Débité le"), QStringLiteral("Référence"),   QStringLiteral("Notes")};
// Shared by the button's creation and by annuler_paiement, which has to put back exactly this
// label after charger_paiement has replaced it.
const QString ENREGISTRER = QStringLiteral("Enregistrer le règlement");

QString texte(const Enregistrement &e, const char *champ)
{
    return commun::texte_valeur(e.valeur(QString::fromLatin1(champ)));
}

}  // namespace

// Creates the widgets, lays them out, then connects the signals. Filling the combo boxes before
// connecting them keeps the handlers from running on a half-built view. The layouts give the inner
// widgets their parent, but the returned view has none yet: the caller must place it.
QWidget *OngletFournisseurs::_vue_paiements()
{
    paiement_fournisseur = new QComboBox;
    paiement_du = new QLabel;
    paiement_du->setProperty("role", QStringLiteral("aide"));
    paiement_du->setTextFormat(Qt::PlainText);
    paiement_date = new DateSaisie(QDate::currentDate());
    paiement_montant = _decimal();
    paiement_mode = new QComboBox;
    paiement_mode->addItems(depot_stock::MODES_REGLEMENT_FOURNISSEUR);
    paiement_numero = new QLineEdit;
    paiement_numero->setPlaceholderText(QStringLiteral("N° du chèque / de l'effet"));
    paiement_echeance = new LigneDate;
    paiement_reference = new QLineEdit;
    paiement_reference->setPlaceholderText(QStringLiteral("Facture réglée (facultatif)"));
    paiement_notes = new QLineEdit;
    bouton_annuler_paiement = new QPushButton(QStringLiteral("Annuler"));
    bouton_annuler_paiement->hide();
    bouton_paiement = new QPushButton(ENREGISTRER);
    bouton_paiement->setProperty("role", QStringLiteral("primaire"));

    auto *boite = new QGroupBox(QStringLiteral("Payer un fournisseur"));
    boite->setMinimumWidth(380);
    boite->setMaximumWidth(480);
    auto *formulaire = new QFormLayout(boite);
    formulaire->addRow(QStringLiteral("Fournisseur"), paiement_fournisseur);
    formulaire->addRow(QString(), paiement_du);
    formulaire->addRow(QStringLiteral("Date"), paiement_date);
    formulaire->addRow(QStringLiteral("Montant"), paiement_montant);
    formulaire->addRow(QStringLiteral("Mode"), paiement_mode);
    formulaire->addRow(QStringLiteral("N°"), paiement_numero);
    formulaire->addRow(QStringLiteral("Échéance"), paiement_echeance);
    formulaire->addRow(QStringLiteral("Référence"), paiement_reference);
    formulaire->addRow(QStringLiteral("Notes"), paiement_notes);
    auto *rangee = new QHBoxLayout;
    rangee->addWidget(bouton_annuler_paiement);
    rangee->addStretch(1);
    rangee->addWidget(bouton_paiement);
    formulaire->addRow(QString(), rangee);

    paiement_filtre = new QComboBox;
    paiement_a_debiter = new QComboBox;
    // The boolean stored with each entry, not its label, tells _rafraichir_paiements which list to
    // ask for. The labels can be reworded freely, the data cannot.
    paiement_a_debiter->addItem(QStringLiteral("Tous les règlements"), false);
    paiement_a_debiter->addItem(QStringLiteral("Chèques / effets pas encore débités (toutes dates)"), true);
    table_paiements = _tableau(ENTETES, 1);
    total_paiements = new QLabel;
    total_paiements->setStyleSheet(QStringLiteral("font-weight: 600;"));
    bouton_modifier_paiement = new QPushButton(QStringLiteral("Modifier"));
    bouton_debite = new QPushButton(QStringLiteral("Marquer débité / non débité"));
    bouton_debite->setToolTip(QStringLiteral("Le chèque ou l'effet donné au fournisseur est passé sur le compte"));
    bouton_supprimer_paiement = new QPushButton(QStringLiteral("Supprimer"));

    auto *filtres_conteneur = new QWidget;
    auto *filtres = new RangeeSouple(filtres_conteneur);
    filtres->addWidget(new QLabel(QStringLiteral("Fournisseur")));
    filtres->addWidget(paiement_filtre);
    filtres->addWidget(paiement_a_debiter);
    auto *liste = new QVBoxLayout;
    liste->addWidget(filtres_conteneur);
    liste->addWidget(table_paiements, 1);
    auto *bas = new QHBoxLayout;
    bas->addWidget(total_paiements);
    bas->addStretch(1);
    bas->addWidget(bouton_modifier_paiement);
    bas->addWidget(bouton_debite);
    bas->addWidget(bouton_supprimer_paiement);
    liste->addLayout(bas);

    auto *vue = new QWidget;
    auto *disposition = new QHBoxLayout(vue);
    disposition->setSpacing(14);
    disposition->addWidget(boite, 0, Qt::AlignTop);
    disposition->addLayout(liste, 1);

    // Turns a member function without parameters into a slot run inside diagnostic::garder. The
    // lambda takes no argument, so Qt drops those of the signal (index, text, checked state) and
    // one helper serves all the connections below.
    const auto garde = [this](void (OngletFournisseurs::*action)()) {
        return [this, action] { diagnostic::garder([this, action] { (this->*action)(); }); };
    };
    connect(paiement_fournisseur, &QComboBox::currentIndexChanged, this, garde(&OngletFournisseurs::_maj_du));
    connect(paiement_mode, &QComboBox::currentTextChanged, this, garde(&OngletFournisseurs::_maj_mode));
    for (QComboBox *filtre : {paiement_filtre, paiement_a_debiter})
        connect(filtre, &QComboBox::currentIndexChanged, this, garde(&OngletFournisseurs::_rafraichir_paiements));
    connect(table_paiements, &QTableWidget::doubleClicked, this, garde(&OngletFournisseurs::charger_paiement));
    connect(bouton_paiement, &QPushButton::clicked, this, garde(&OngletFournisseurs::enregistrer_paiement));
    connect(bouton_annuler_paiement, &QPushButton::clicked, this, garde(&OngletFournisseurs::annuler_paiement));
    connect(bouton_modifier_paiement, &QPushButton::clicked, this, garde(&OngletFournisseurs::charger_paiement));
    connect(bouton_debite, &QPushButton::clicked, this, garde(&OngletFournisseurs::basculer_debite));
    connect(bouton_supprimer_paiement, &QPushButton::clicked, this, garde(&OngletFournisseurs::supprimer_paiement));
    // The modes were added before the connection existed, so no signal has reached _maj_mode yet.
    // This call gives the N° and Échéance fields the state that suits the first mode.
    _maj_mode();
    return vue;
}

// Adapts the entry fields to the mode: a mode listed in MODES_A_ECHEANCE opens both the number and
// the due date, « Virement » opens the number alone, and other modes close both.
void OngletFournisseurs::_maj_mode()
{
    const QString mode = paiement_mode->currentText();
    const bool a_echeance = depot_stock::MODES_A_ECHEANCE.contains(mode);
    paiement_numero->setEnabled(a_echeance || mode == QStringLiteral("Virement"));
    paiement_echeance->setEnabled(a_echeance);
    // enregistrer_paiement reads the due date even when the field is disabled. Without this
    // clearing, a date typed for a cheque would be saved with the règlement after switching to a
    // mode that has no due date.
    if (!a_echeance)
        paiement_echeance->clear();
}

// The balance is asked from the depot on each call, so it follows both a change of supplier and a
// règlement just saved or deleted. With no supplier chosen the label is emptied.
void OngletFournisseurs::_maj_du()
{
    const auto id = _id_choisi(paiement_fournisseur);
    paiement_du->setText(id ? QStringLiteral("Solde dû actuellement : ") + montant(depot_stock::solde_fournisseur(*id))
                            : QString());
}

// Opens the entry form for a given supplier, or as it stands when no id is passed. Sub-tab index 2
// has to remain the position of this view in sous_onglets.
void OngletFournisseurs::preparer_paiement(std::optional<qint64> fournisseur_id)
{
    sous_onglets->setCurrentIndex(2);
    if (fournisseur_id) {
        // findData returns -1 for an id absent from the list, and max brings that back to the
        // first entry. The index change also updates the displayed balance through _maj_du when it
        // really changes.
        paiement_fournisseur->setCurrentIndex(std::max(0, paiement_fournisseur->findData(*fournisseur_id)));
        const double solde = depot_stock::solde_fournisseur(*fournisseur_id);
        // The balance is proposed only when something is owed and no amount is present. With 1250
        // owed, a field at 0 becomes 1250, while a field already at 300 stays at 300; a zero or
        // negative balance proposes nothing.
        if (solde > 0.0 && paiement_montant->value() == 0.0)
            paiement_montant->setValue(solde);
    }
    paiement_montant->setFocus();
}

// Creates or modifies depending on _paiement_id: set by charger_paiement, it designates the
// règlement to rewrite; empty, a new one is created. The form is read in full before the depot is
// called.
void OngletFournisseurs::enregistrer_paiement()
{
    // An empty optional means that the typed text is not a date. The check comes first so that
    // nothing is written with an unreadable due date.
    const std::optional<QString> echeance = paiement_echeance->valeur_iso();
    if (!echeance) {
        _avertir(this, QStringLiteral("Date"), QStringLiteral("La date d'échéance n'est pas valide (JJ/MM/AAAA)."));
        return;
    }
    const auto f = _id_choisi(paiement_fournisseur);
    const QString jour = paiement_date->date().toString(QStringLiteral("yyyy-MM-dd"));
    const double somme = paiement_montant->value();
    const QString mode = paiement_mode->currentText();
    const QString numero = paiement_numero->text();
    const QString reference = paiement_reference->text();
    const QString remarque = paiement_notes->text();
    const bool reussi = _sans_erreur(this, QStringLiteral("Impossible"), [&] {
        if (_paiement_id)
            depot_stock::modifier_paiement_fournisseur(*_paiement_id, f, jour, somme, mode, numero, *echeance,
                                                       reference, remarque);
        else
            depot_stock::creer_paiement_fournisseur(f, jour, somme, mode, numero, *echeance, reference, remarque);
    });
    // On failure the form and _paiement_id are left untouched, so the user can correct the entry
    // and try again without retyping it or losing the modification in progress.
    if (!reussi)
        return;
    // Leaves modification mode before the lists are reloaded; otherwise the next save would
    // rewrite the same règlement instead of creating another.
    annuler_paiement();
    rafraichir();
}

// Serves both as the Annuler button and as the reset after a successful save. Supplier, date and
// mode are deliberately not part of the reset: they keep their last values for the next entry.
void OngletFournisseurs::annuler_paiement()
{
    _paiement_id.reset();
    paiement_montant->setValue(0.0);
    paiement_numero->clear();
    paiement_reference->clear();
    paiement_notes->clear();
    paiement_echeance->clear();
    bouton_paiement->setText(ENREGISTRER);
    bouton_annuler_paiement->hide();
}

// Finds the règlement through the uid stored in column 0, not through the row number, because
// sorting the table changes which règlement a row holds. Returns nothing when no row is current or
// the cell is missing; callers must test the result.
std::optional<Enregistrement> OngletFournisseurs::_paiement_selectionne() const
{
    const int ligne = table_paiements->currentRow();
    const QTableWidgetItem *item = ligne >= 0 ? table_paiements->item(ligne, 0) : nullptr;
    if (!item)
        return std::nullopt;
    return depot_stock::paiement_fournisseur_par_uid(item->data(Qt::UserRole).toString());
}

// Copies the selected règlement into the form and switches it to modification mode. It is reached
// by a double click as well as by the Modifier button. Nothing is written until
// enregistrer_paiement runs.
void OngletFournisseurs::charger_paiement()
{
    const auto p = _paiement_selectionne();
    if (!p)
        return;
    _paiement_id = p->valeur(QStringLiteral("id")).toLongLong();
    paiement_fournisseur->setCurrentIndex(
        std::max(0, paiement_fournisseur->findData(p->valeur(QStringLiteral("fournisseur_id")).toLongLong())));
    paiement_date->setDate(QDate::fromString(texte(*p, "date_paiement"), QStringLiteral("yyyy-MM-dd")));
    paiement_montant->setValue(depot_stock::nombre(p->valeur(QStringLiteral("montant"))));
    // The mode must be set before the due date. Its change triggers _maj_mode, which clears the
    // due date for modes without one, and would erase a value filled in earlier.
    paiement_mode->setCurrentText(texte(*p, "mode"));
    paiement_numero->setText(texte(*p, "numero"));
    paiement_echeance->definir_iso(texte(*p, "date_echeance"));
    paiement_reference->setText(texte(*p, "reference"));
    paiement_notes->setText(texte(*p, "notes"));
    bouton_paiement->setText(QStringLiteral("Enregistrer la modification"));
    bouton_annuler_paiement->show();
}

// Works as a toggle on the stored date_debit: a règlement without a debit date receives today's
// date, one that has a date loses it. The full refresh then updates the list and whatever depends
// on it.
void OngletFournisseurs::basculer_debite()
{
    const auto p = _paiement_selectionne();
    if (!p)
        return;
    const QString debit =
        texte(*p, "date_debit").isEmpty() ? QDate::currentDate().toString(Qt::ISODate) : QString(QStringLiteral(""));
    depot_stock::marquer_paiement_debite(p->valeur(QStringLiteral("id")).toLongLong(), debit);
    rafraichir();
}

void OngletFournisseurs::supprimer_paiement()
{
    const auto p = _paiement_selectionne();
    if (!p)
        return;
    QMessageBox boite(QMessageBox::Question, QStringLiteral("Supprimer"),
                      QStringLiteral("Supprimer ce règlement de ") + montant(p->valeur(QStringLiteral("montant"))) +
                          QStringLiteral(" ?"),
                      QMessageBox::Yes | QMessageBox::No, this);
    boite.setTextFormat(Qt::PlainText);
    // Anything but Yes, including closing the box with Escape, leaves the règlement in place.
    if (boite.exec() != QMessageBox::Yes)
        return;
    depot_stock::supprimer_paiement_fournisseur(p->valeur(QStringLiteral("id")).toLongLong());
    rafraichir();
}

// Rebuilds the table, its total and the displayed balance from the depot, according to the two
// filters and, for the ordinary list, the page's period.
void OngletFournisseurs::_rafraichir_paiements()
{
    const auto [debut, fin] = periode();
    const auto f = _id_choisi(paiement_filtre);
    // The list of cheques and effets awaiting debit is not given the period, so a due date outside
    // the displayed dates still appears. The supplier filter applies in both cases.
    const QList<Enregistrement> lignes = paiement_a_debiter->currentData().toBool()
                                             ? depot_stock::echeances_fournisseurs(f)
                                             : depot_stock::lister_paiements_fournisseurs(debut, fin, f);
    const QString aujourdhui = QDate::currentDate().toString(Qt::ISODate);
    double total = 0.0;
    // With sorting active, setItem on the sorted column could move the row at once, and the
    // following cells of the same r would land on another règlement.
    table_paiements->setSortingEnabled(false);
    {
        const auto rapide = outils::remplissage_rapide(table_paiements);
        table_paiements->setRowCount(static_cast<int>(lignes.size()));
        for (int r = 0; r < lignes.size(); ++r) {
            const Enregistrement &l = lignes[r];
            const QString date_paiement = texte(l, "date_paiement");
            const QString echeance = texte(l, "date_echeance");
            const QString debit = texte(l, "date_debit");
            // The cell shows the French date but sorts on the ISO text, whose alphabetical order
            // is also chronological. Sorted as displayed, 02/12 would come before 03/01 of the
            // same year.
            auto *jour = new outils::ItemTri(date_fr(date_paiement), outils::CleTri(date_paiement));
            jour->setData(Qt::UserRole, texte(l, "uid"));
            table_paiements->setItem(r, 0, jour);
            table_paiements->setItem(r, 1, new outils::ItemTri(texte(l, "fournisseur_nom")));
            table_paiements->setItem(r, 2, new outils::ItemTri(texte(l, "mode")));
            table_paiements->setItem(r, 3, new outils::ItemTri(texte(l, "numero")));
            // The due date is compared as ISO text, which requires year, month and day in that
            // order with leading zeros. A due date equal to today already counts as reached.
            auto *cellule_echeance = new outils::ItemTri(date_fr(echeance), outils::CleTri(echeance));
            // Échu et pas encore débité : à surveiller.
            if (!echeance.isEmpty() && debit.isEmpty() && echeance <= aujourdhui)
                cellule_echeance->setForeground(outils::couleur(QStringLiteral("proche")));
            table_paiements->setItem(r, 4, cellule_echeance);
            table_paiements->setItem(r, 5, outils::item_nombre(l.valeur(QStringLiteral("montant"))));
            table_paiements->setItem(
                r, 6,
                new outils::ItemTri(debit.isEmpty() ? QStringLiteral("à débiter") : date_fr(debit), outils::CleTri(debit)));
            table_paiements->setItem(r, 7, new outils::ItemTri(texte(l, "reference")));
            table_paiements->setItem(r, 8, new outils::ItemTri(texte(l, "notes")));
            total += depot_stock::nombre(l.valeur(QStringLiteral("montant")));
        }
    }
    // Turned back on after the block above, once the rows are complete and the filling guard has
    // been released.
    table_paiements->setSortingEnabled(true);
    total_paiements->setText(QString::number(lignes.size()) + QStringLiteral(" règlement(s) · ") + montant(total));
    // Saving, deleting or filtering passes through here, so the balance beside the form is
    // recalculated along with the list.
    _maj_du();
}

}  // namespace tavustock::ui::onglet_fournisseurs
