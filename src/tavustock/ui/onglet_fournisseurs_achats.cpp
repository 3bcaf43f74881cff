// Vue « Achats » de la page : saisie d'une ligne d'achat (création ou
// correction) et historique de la période filtré par fournisseur et article.
#include "tavustock/ui/onglet_fournisseurs.h"
#include "tavustock/ui/onglet_fournisseurs_interne.h"

#include "app/ui/douchette.h"
#include "app/ui/widgets.h"
#include "commun/enregistrement.h"
#include "commun/erreurs.h"
#include "diagnostic.h"
#include "tavustock/depot.h"
#include "tavustock/ui/dialogue_article_achete.h"
#include "tavustock/ui/widgets.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMetaObject>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace tavustock::ui::onglet_fournisseurs {

namespace depot_stock = tavustock::depot;
namespace outils = tavustock::ui::widgets;
using app::ui::widgets::DateSaisie;
using app::ui::widgets::RangeeSouple;
using commun::Enregistrement;

namespace {

// Column positions matter beyond this list: _vue_achats stretches index 2 and hides index 8, and
// _rafraichir_achats writes its cells by the same indexes, 0 to 8. Moving, adding or removing a
// heading means changing those numbers too. The table's column count follows the size of this
// list.
const QStringList ENTETES = {QStringLiteral("Date"),     QStringLiteral("Fournisseur"), QStringLiteral("Article"),
                             QStringLiteral("Dépôt"),    QStringLiteral("Quantité"),    QStringLiteral("Prix"),
                             QStringLiteral("Total"),    QStringLiteral("Référence"),   QStringLiteral("Actions")};
// Shared by _vue_achats and annuler, so that after a correction the button gets back exactly the
// text it had at the start.
const QString ENREGISTRER = QStringLiteral("Enregistrer l’achat");

QString texte(const Enregistrement &e, const char *champ)
{
    return commun::texte_valeur(e.valeur(QString::fromLatin1(champ)));
}

}  // namespace

// Builds the entry form on the left and the history on the right, then wires the signals. The
// lists are created empty and no purchase is read here. The layouts give every widget a parent
// inside vue, but vue itself is returned without one: the caller has to place it in a parent,
// which then owns the whole tree.
QWidget *OngletFournisseurs::_vue_achats()
{
    fournisseur = new QComboBox;
    article = new QComboBox;
    article->setEditable(true);
    app::ui::douchette::brancher(article);
    bouton_nouvel_article = new QPushButton(QStringLiteral("Acheter un nouvel article…"));
    bouton_nouvel_article->setToolTip(QStringLiteral("Article pas encore dans TavuGestion : il est créé partout "
                                                     "(activité, unité, prix, dépôts) puis acheté."));
    depot = new QComboBox;
    qte = _decimal(999999.0, 0.01);
    prix = _decimal(999999999.0, 0.0);
    date = new DateSaisie(QDate::currentDate());
    ref = new QLineEdit;
    ref->setPlaceholderText(QStringLiteral("N° de facture / BL du fournisseur"));
    notes = new QLineEdit;
    bouton_annuler = new QPushButton(QStringLiteral("Annuler"));
    // The form opens in creation mode, where there is nothing to cancel. charger_selection shows
    // this button and annuler hides it again.
    bouton_annuler->hide();
    bouton_achat = new QPushButton(ENREGISTRER);
    bouton_achat->setProperty("role", QStringLiteral("primaire"));
    bouton_achat_multiple_2 = new QPushButton(QStringLiteral("Achat de plusieurs articles (facture)…"));

    auto *boite = new QGroupBox(QStringLiteral("Nouvel achat"));
    boite->setMinimumWidth(400);
    boite->setMaximumWidth(520);
    auto *formulaire = new QFormLayout(boite);
    formulaire->addRow(QStringLiteral("Fournisseur"), fournisseur);
    formulaire->addRow(QStringLiteral("Article"), article);
    formulaire->addRow(bouton_nouvel_article);
    formulaire->addRow(QStringLiteral("Dépôt"), depot);
    formulaire->addRow(QStringLiteral("Quantité"), qte);
    formulaire->addRow(QStringLiteral("Prix d’achat unitaire"), prix);
    formulaire->addRow(QStringLiteral("Date"), date);
    formulaire->addRow(QStringLiteral("Référence"), ref);
    formulaire->addRow(QStringLiteral("Notes"), notes);
    auto *rangee = new QHBoxLayout;
    rangee->addWidget(bouton_annuler);
    rangee->addStretch(1);
    rangee->addWidget(bouton_achat);
    formulaire->addRow(rangee);
    formulaire->addRow(bouton_achat_multiple_2);

    fournisseur_filter = new QComboBox;
    article_filter = new QComboBox;
    table = new QTableWidget(0, static_cast<int>(ENTETES.size()));
    table->setHorizontalHeaderLabels(ENTETES);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The user can reorder the rows by clicking a heading, so a row number says nothing about the
    // position in the list that was read. That is why each row carries its purchase's uid in
    // column 0.
    table->setSortingEnabled(true);
    table->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);
    // The column stays hidden, yet _rafraichir_achats still puts an empty item in it.
    table->setColumnHidden(8, true);
    total_achats = new QLabel;
    total_achats->setStyleSheet(QStringLiteral("font-weight: 600;"));
    modifier = new QPushButton(QStringLiteral("Modifier l’achat"));
    supprimer = new QPushButton(QStringLiteral("Supprimer l’achat"));

    auto *filtres_conteneur = new QWidget;
    auto *filtres = new RangeeSouple(filtres_conteneur);
    filtres->addWidget(new QLabel(QStringLiteral("Fournisseur")));
    filtres->addWidget(fournisseur_filter);
    filtres->addWidget(new QLabel(QStringLiteral("Article")));
    filtres->addWidget(article_filter);
    auto *historique = new QVBoxLayout;
    historique->addWidget(filtres_conteneur);
    historique->addWidget(new QLabel(QStringLiteral("Historique des achats")));
    historique->addWidget(table, 1);
    auto *bas = new QHBoxLayout;
    bas->addWidget(total_achats);
    bas->addStretch(1);
    bas->addWidget(modifier);
    bas->addWidget(supprimer);
    historique->addLayout(bas);

    auto *vue = new QWidget;
    auto *disposition = new QHBoxLayout(vue);
    disposition->setSpacing(14);
    disposition->addWidget(boite, 0, Qt::AlignTop);
    disposition->addLayout(historique, 1);

    // Turns a method without parameters into a slot that runs under diagnostic::garder. The
    // resulting lambda takes no argument, so it can be connected to signals that send one, such as
    // clicked(bool) or currentIndexChanged(int). The method pointer is captured by value because
    // the slot outlives the call to garde.
    const auto garde = [this](void (OngletFournisseurs::*action)()) {
        return [this, action] { diagnostic::garder([this, action] { (this->*action)(); }); };
    };
    connect(bouton_achat, &QPushButton::clicked, this, garde(&OngletFournisseurs::ajouter_ou_modifier_achat));
    connect(bouton_annuler, &QPushButton::clicked, this, garde(&OngletFournisseurs::annuler));
    connect(modifier, &QPushButton::clicked, this, garde(&OngletFournisseurs::charger_selection));
    // A double click on a row does the same as the « Modifier l’achat » button.
    connect(table, &QTableWidget::doubleClicked, this, garde(&OngletFournisseurs::charger_selection));
    connect(supprimer, &QPushButton::clicked, this, garde(&OngletFournisseurs::supprimer_selection));
    // A change of index made by code reloads the history just as a user's choice does, unless the
    // signals of the list are blocked at that moment.
    for (QComboBox *filtre : {fournisseur_filter, article_filter})
        connect(filtre, &QComboBox::currentIndexChanged, this, garde(&OngletFournisseurs::_rafraichir_achats));
    connect(bouton_nouvel_article, &QPushButton::clicked, this, garde(&OngletFournisseurs::acheter_nouvel_article));
    // This slot passes an argument, so garde cannot build it. The supplier is read at the moment
    // of the click, not when the connection is made.
    connect(bouton_achat_multiple_2, &QPushButton::clicked, this,
            [this] { diagnostic::garder([this] { nouvel_achat_multiple(_id_choisi(fournisseur)); }); });
    return vue;
}

// One button serves two purposes, and _achat_id decides which: with a value, the purchase of that
// id is modified; without one, a new purchase is created. When _sans_erreur reports a failure, the
// method returns before touching the form or the mode, so the user can correct the entry and try
// again.
void OngletFournisseurs::ajouter_ou_modifier_achat()
{
    const auto f = _id_choisi(fournisseur);
    const auto a = _id_choisi(article);
    const auto d = _id_choisi(depot);
    // The date is stored as text in the same yyyy-MM-dd pattern that charger_selection uses to
    // read it back; the two must change together.
    const QString jour = date->date().toString(QStringLiteral("yyyy-MM-dd"));
    const double quantite = qte->value();
    const double prix_unitaire = prix->value();
    const QString reference = ref->text();
    const QString remarque = notes->text();
    // The three identifiers are dereferenced further down, so this test has to stay ahead of both
    // writes.
    if (!f || !a || !d) {
        _avertir(this, QStringLiteral("Impossible"), QStringLiteral("Sélectionnez fournisseur, article et dépôt."));
        return;
    }
    if (_achat_id) {
        const qint64 id = *_achat_id;
        if (!_sans_erreur(this, QStringLiteral("Impossible"), [&] {
                depot_stock::modifier_achat(id, *f, *a, *d, jour, quantite, prix_unitaire, reference, remarque);
            }))
            return;
        // Leaves correction mode only once the change is saved. Without this call, the next click
        // on the button would modify the same purchase again instead of creating one.
        annuler();
    } else if (!_sans_erreur(this, QStringLiteral("Impossible"), [&] {
                   depot_stock::creer_achat(*f, *a, *d, jour, quantite, prix_unitaire, reference, remarque);
               })) {
        return;
    }
    rafraichir();
}

// Switches the form to correction mode for the current row. The purchase is read again from the
// depot rather than from the cells, which hold display text and have no notes or identifiers. With
// no current row, or if the purchase can no longer be found, the form stays as it was.
void OngletFournisseurs::charger_selection()
{
    const int ligne = table->currentRow();
    // currentRow is -1 when no cell is current, and item returns null for an empty cell.
    if (ligne < 0 || !table->item(ligne, 0))
        return;
    const auto achat = depot_stock::achat_par_uid(table->item(ligne, 0)->data(Qt::UserRole).toString());
    if (!achat)
        return;
    // From here on, ajouter_ou_modifier_achat modifies this purchase instead of creating one.
    _achat_id = achat->valeur(QStringLiteral("id")).toLongLong();
    // findData gives -1 for an identifier that is not in the list, and setCurrentIndex(-1) then
    // leaves the list with no choice. The same goes for the article and the depot below.
    fournisseur->setCurrentIndex(fournisseur->findData(achat->valeur(QStringLiteral("fournisseur_id")).toLongLong()));
    article->setCurrentIndex(article->findData(achat->valeur(QStringLiteral("article_id")).toLongLong()));
    depot->setCurrentIndex(depot->findData(achat->valeur(QStringLiteral("depot_id")).toLongLong()));
    qte->setValue(depot_stock::nombre(achat->valeur(QStringLiteral("quantite"))));
    prix->setValue(depot_stock::nombre(achat->valeur(QStringLiteral("prix_unitaire"))));
    date->setDate(QDate::fromString(texte(*achat, "date_achat"), QStringLiteral("yyyy-MM-dd")));
    ref->setText(texte(*achat, "reference"));
    notes->setText(texte(*achat, "notes"));
    bouton_achat->setText(QStringLiteral("Enregistrer la modification"));
    bouton_annuler->show();
}

// Returns the form to creation mode. The fields keep their contents: only the target identifier,
// the button's text and the cancel button change. It is also called after a successful
// modification.
void OngletFournisseurs::annuler()
{
    _achat_id.reset();
    bouton_achat->setText(ENREGISTRER);
    bouton_annuler->hide();
}

// Finds the purchase through the uid of the current row, as charger_selection does, then asks for
// confirmation. The history is read again only if the deletion succeeded.
void OngletFournisseurs::supprimer_selection()
{
    const int ligne = table->currentRow();
    if (ligne < 0 || !table->item(ligne, 0))
        return;
    const auto achat = depot_stock::achat_par_uid(table->item(ligne, 0)->data(Qt::UserRole).toString());
    if (!achat)
        return;
    const QMessageBox::StandardButton reponse = QMessageBox::question(
        this, QStringLiteral("Supprimer"), QStringLiteral("Supprimer cet achat et retirer sa quantité du stock ?"),
        QMessageBox::Yes | QMessageBox::No);
    // Any answer other than an explicit Yes leaves the purchase in place.
    if (reponse != QMessageBox::Yes)
        return;
    const qint64 id = achat->valeur(QStringLiteral("id")).toLongLong();
    if (_sans_erreur(this, QStringLiteral("Suppression impossible"), [&] { depot_stock::supprimer_achat(id); }))
        rafraichir();
}

// Opens the creation dialog with the supplier, the depot and the typed name already proposed. The
// check for at least one supplier comes first, so the user does not fill in a dialog for nothing.
void OngletFournisseurs::acheter_nouvel_article()
{
    if (depot_stock::lister_fournisseurs().isEmpty()) {
        QMessageBox::information(this, QStringLiteral("Aucun fournisseur"),
                                 QStringLiteral("Créez d'abord le fournisseur dans l'onglet « Fournisseurs » > "
                                                "« Nouveau fournisseur… »."));
        return;
    }
    // Le nom tapé n'est proposé que s'il ne désigne aucun article, archivé compris.
    QString propose = article->isEditable() ? article->currentText().trimmed() : QString();
    if (!propose.isEmpty() && depot_stock::article_par_nom(propose))
        propose.clear();
    dialogue_article_achete::DialogueArticleAchete dialogue(this, _id_choisi(fournisseur), propose, true, _id_choisi(depot));
    if (dialogue.exec() != QDialog::Accepted)
        return;
    // The lists are reloaded and the new article selected before the view is refreshed.
    _apres_nouvel_article(dialogue.nom_cree);
    rafraichir();
}

// Reloads the lists, has the window refresh itself, then selects the article called nom. Selection
// comes last, because findData can only find the article once the list contains it. Without a
// name, as when called from nouvel_achat_multiple, the last step is skipped.
void OngletFournisseurs::_apres_nouvel_article(const std::optional<QString> &nom)
{
    recharger();
    // Les autres pages de la fenêtre montrent aussi le nouvel article.
    QWidget *fenetre = window();
    // The method is looked up by its signature, so this page needs no knowledge of the window's
    // class. It must be a slot or invokable there, with exactly this name and no parameter.
    // window() returns the page itself when it has no parent window, hence the first test.
    if (fenetre != this && fenetre->metaObject()->indexOfMethod("tout_rafraichir()") >= 0) {
        try {
            // A direct call finishes the refresh before the selection below, and lets an exception
            // reach the catch block.
            QMetaObject::invokeMethod(fenetre, "tout_rafraichir", Qt::DirectConnection);
        } catch (const std::exception &e) {
            // Sans gravité : chaque page se relit quand elle est montrée.
            diagnostic::ajouter_ligne_trace(
                (QStringLiteral("tout_rafraichir après un nouvel article : ") + QString::fromUtf8(e.what())).toUtf8());
        }
    }
    if (nom)
        if (const auto a = depot_stock::article_par_nom(*nom)) {
            // The index is tested so that an article missing from the list does not wipe the
            // current choice.
            const int index = article->findData(a->valeur(QStringLiteral("id")).toLongLong());
            if (index >= 0)
                article->setCurrentIndex(index);
        }
}

// Opens the invoice dialog with fournisseur_id preselected, when there is one.
void OngletFournisseurs::nouvel_achat_multiple(std::optional<qint64> fournisseur_id)
{
    if (depot_stock::lister_fournisseurs().isEmpty()) {
        QMessageBox::information(this, QStringLiteral("Aucun fournisseur"), QStringLiteral("Créez d'abord un fournisseur."));
        return;
    }
    DialogueAchatMultiple dialogue(this, fournisseur_id);
    const int resultat = dialogue.exec();
    // Articles created from the dialog exist even if the invoice itself was cancelled, so this
    // step does not depend on the result.
    if (!dialogue.articles_crees.isEmpty())
        _apres_nouvel_article(std::nullopt);
    if (resultat == QDialog::Accepted)
        rafraichir();
}

// Reads the purchases for the period and both filters, then rewrites the whole table and its
// total.
void OngletFournisseurs::_rafraichir_achats()
{
    const auto [debut, fin] = periode();
    const QList<Enregistrement> lignes =
        depot_stock::lister_achats(debut, fin, _id_choisi(fournisseur_filter), _id_choisi(article_filter));
    // With sorting active, writing a cell in the sorted column can move its row at once, and the
    // following cells would then land on another purchase.
    table->setSortingEnabled(false);
    double total = 0.0;
    {
        // The enclosing block ends the life of rapide before sorting is switched back on.
        const auto rapide = outils::remplissage_rapide(table);
        table->setRowCount(static_cast<int>(lignes.size()));
        for (int r = 0; r < lignes.size(); ++r) {
            const Enregistrement &l = lignes[r];
            // Keeps the day only: « 2024-03-05 14:20 » becomes « 2024-03-05 ».
            const QString iso = texte(l, "date_achat").left(10);
            // The cell shows the text from date_fr but receives the ISO date as its sort key,
            // whose alphabetical order is also the order of time.
            auto *jour = new outils::ItemTri(date_fr(iso), outils::CleTri(iso));
            // charger_selection and supprimer_selection find the purchase through this value, so
            // it must stay on the item of column 0.
            jour->setData(Qt::UserRole, texte(l, "uid"));
            table->setItem(r, 0, jour);
            table->setItem(r, 1, new outils::ItemTri(texte(l, "fournisseur_nom")));
            table->setItem(r, 2, new outils::ItemTri(texte(l, "article_nom")));
            table->setItem(r, 3, new outils::ItemTri(texte(l, "depot_nom")));
            table->setItem(r, 4, outils::item_nombre(l.valeur(QStringLiteral("quantite"))));
            table->setItem(r, 5, outils::item_nombre(l.valeur(QStringLiteral("prix_unitaire"))));
            table->setItem(r, 6, outils::item_nombre(l.valeur(QStringLiteral("montant"))));
            table->setItem(r, 7, new outils::ItemTri(texte(l, "reference")));
            table->setItem(r, 8, new outils::ItemTri(QString()));
            // The total adds up the listed rows only, so it follows the period and the filters.
            total += depot_stock::nombre(l.valeur(QStringLiteral("montant")));
        }
    }
    // Switching sorting back on reorders the rows immediately by the column chosen in the header.
    table->setSortingEnabled(true);
    total_achats->setText(QString::number(lignes.size()) + QStringLiteral(" ligne(s) · ") + montant(total));
}

}  // namespace tavustock::ui::onglet_fournisseurs
