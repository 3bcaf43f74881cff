// Facture ou BL de plusieurs articles d'un fournisseur : lignes, dernier prix
// proposé, nouvel article ajouté à la facture, enregistrement tout ou rien.
#include "tavustock/ui/onglet_fournisseurs.h"
#include "tavustock/ui/onglet_fournisseurs_interne.h"

#include "app/ui/douchette.h"
#include "app/ui/widgets.h"
#include "commun/erreurs.h"
#include "commun/nombres.h"
#include "diagnostic.h"
#include "tavustock/depot.h"
#include "tavustock/ui/dialogue_article_achete.h"

#include <QComboBox>
#include <QCompleter>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace tavustock::ui::onglet_fournisseurs {

namespace depot_stock = tavustock::depot;
using app::ui::widgets::DateSaisie;
using commun::Enregistrement;
using tavustock::ui::dialogue_article_achete::DialogueArticleAchete;

namespace {

// The last heading is blank because its column only holds the « × » button. The order matches the
// cell indexes in _ajouter_ligne and the widths set in the constructor.
const QStringList ENTETES = {QStringLiteral("Article"),      QStringLiteral("Dépôt"),
                             QStringLiteral("Quantité"),     QStringLiteral("Prix d'achat"),
                             QStringLiteral("Total"),        QString()};

QString nom_de(const Enregistrement &e) { return commun::texte_valeur(e.valeur(QStringLiteral("nom"))); }

}  // namespace

// Builds the header, the grid and the footer, then adds three blank lines. These come last because
// _ajouter_ligne needs depot_defaut, tableau and the total label to exist already.
DialogueAchatMultiple::DialogueAchatMultiple(QWidget *parent, std::optional<qint64> fournisseur_id) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Nouvel achat — plusieurs articles"));
    resize(900, 520);

    fournisseur = new QComboBox;
    for (const Enregistrement &f : depot_stock::lister_fournisseurs())
        fournisseur->addItem(nom_de(f), f.valeur(QStringLiteral("id")).toLongLong());
    if (fournisseur_id)
        fournisseur->setCurrentIndex(std::max(0, fournisseur->findData(*fournisseur_id)));
    date = new DateSaisie;
    reference = new QLineEdit;
    reference->setPlaceholderText(QStringLiteral("N° de facture ou de BL du fournisseur"));
    depot_defaut = new QComboBox;
    _depots = depot_stock::lister_depots();
    for (const Enregistrement &d : _depots)
        depot_defaut->addItem(nom_de(d), d.valeur(QStringLiteral("id")).toLongLong());
    notes = new QLineEdit;
    reglement = _decimal();
    // Qt shows this text in place of the number while the field is at its minimum.
    reglement->setSpecialValueText(QStringLiteral("rien pour l'instant"));
    mode = new QComboBox;
    mode->addItems(depot_stock::MODES_REGLEMENT_FOURNISSEUR);

    auto *entete = new QFormLayout;
    entete->addRow(QStringLiteral("Fournisseur"), fournisseur);
    entete->addRow(QStringLiteral("Date"), date);
    entete->addRow(QStringLiteral("Référence"), reference);
    entete->addRow(QStringLiteral("Dépôt par défaut"), depot_defaut);

    tableau = new QTableWidget(0, static_cast<int>(ENTETES.size()));
    tableau->setHorizontalHeaderLabels(ENTETES);
    tableau->verticalHeader()->setVisible(false);
    tableau->verticalHeader()->setDefaultSectionSize(38);
    tableau->setSelectionMode(QAbstractItemView::NoSelection);
    QHeaderView *colonnes = tableau->horizontalHeader();
    colonnes->setSectionResizeMode(QHeaderView::Fixed);
    colonnes->setSectionResizeMode(0, QHeaderView::Stretch);
    // Column 0 takes the remaining space, so the widths start at column 1: c = 1 reads
    // largeurs[0], 150 for the depot, and c = 5 reads largeurs[4], 40 for the « × » button.
    const int largeurs[] = {150, 110, 120, 130, 40};
    for (int c = 1; c <= 5; ++c)
        tableau->setColumnWidth(c, largeurs[c - 1]);

    auto *ajouter = new QPushButton(QStringLiteral("Ajouter une ligne"));
    // In a dialog, push buttons answer the Enter key by default. Without this, Enter in a field
    // could add a line by accident.
    ajouter->setAutoDefault(false);
    connect(ajouter, &QPushButton::clicked, this, [this] { diagnostic::garder([this] { _ajouter_ligne(); }); });
    bouton_nouvel_article = new QPushButton(QStringLiteral("Nouvel article…"));
    bouton_nouvel_article->setAutoDefault(false);
    bouton_nouvel_article->setToolTip(QStringLiteral("Article pas encore dans TavuGestion : il est créé partout "
                                                     "(activité, unité, prix, dépôts) et ajouté à la facture."));
    connect(bouton_nouvel_article, &QPushButton::clicked, this,
            [this] { diagnostic::garder([this] { nouvel_article(); }); });
    total = new QLabel;
    total->setStyleSheet(QStringLiteral("font-weight: 700; font-size: 12pt;"));

    auto *pied = new QFormLayout;
    pied->addRow(QStringLiteral("Payé maintenant"), reglement);
    pied->addRow(QStringLiteral("Mode de règlement"), mode);
    pied->addRow(QStringLiteral("Notes"), notes);

    auto *boutons = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Cancel);
    boutons->button(QDialogButtonBox::Save)->setText(QStringLiteral("Enregistrer l'achat"));
    boutons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Annuler"));
    // Save goes to enregistrer rather than straight to accept, so the dialog closes only after a
    // successful save.
    connect(boutons, &QDialogButtonBox::accepted, this, [this] { diagnostic::garder([this] { enregistrer(); }); });
    connect(boutons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *disposition = new QVBoxLayout(this);
    disposition->addLayout(entete);
    disposition->addWidget(tableau, 1);
    auto *rangee = new QHBoxLayout;
    rangee->addWidget(ajouter);
    rangee->addWidget(bouton_nouvel_article);
    rangee->addStretch(1);
    rangee->addWidget(total);
    disposition->addLayout(rangee);
    disposition->addLayout(pied);
    disposition->addWidget(boutons);

    for (int i = 0; i < 3; ++i)
        _ajouter_ligne();
}

// Appends a line to the grid and returns it. lignes_possedees_ owns the Ligne object, lignes keeps
// a plain pointer to it, and the table owns the cell widgets. The position in lignes must equal
// the row in tableau, since _retirer relies on it; adding at the end of both keeps them aligned.
DialogueAchatMultiple::Ligne *DialogueAchatMultiple::_ajouter_ligne()
{
    const int r = tableau->rowCount();
    tableau->insertRow(r);
    auto possedee = std::make_unique<Ligne>();
    // The address stays the same when the unique_ptr is moved into the list below, so the slots
    // can keep this pointer.
    Ligne *ligne = possedee.get();

    ligne->article = new QComboBox;
    ligne->article->setEditable(true);
    // Text typed and confirmed with Enter must not become an entry of the list: a name unknown to
    // the depot would otherwise look like an article.
    ligne->article->setInsertPolicy(QComboBox::NoInsert);
    // The blank first entry makes a new line start without an article, so donnees can skip it if
    // it is never filled in.
    ligne->article->addItem(QString());
    for (const Enregistrement &a : depot_stock::lister_articles())
        ligne->article->addItem(nom_de(a), a.valeur(QStringLiteral("id")).toLongLong());
    // An editable list has a completer, so setEditable must come first. The search accepts any
    // part of a name: « rine » finds « Farine ».
    ligne->article->completer()->setFilterMode(Qt::MatchContains);
    ligne->article->completer()->setCompletionMode(QCompleter::PopupCompletion);
    app::ui::douchette::brancher(ligne->article);

    _depots = depot_stock::lister_depots();
    ligne->depot = new QComboBox;
    for (const Enregistrement &d : _depots)
        ligne->depot->addItem(nom_de(d), d.valeur(QStringLiteral("id")).toLongLong());
    // The default depot is copied by position, which requires both lists to hold the depots in the
    // same order.
    ligne->depot->setCurrentIndex(depot_defaut->currentIndex());
    ligne->quantite = _decimal();
    ligne->prix = _decimal();
    ligne->total = new QLabel;
    ligne->total->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto *retirer = new QPushButton(QStringLiteral("×"));
    retirer->setAutoDefault(false);
    // The button remembers the line itself, not its row number, which changes as soon as a line
    // above it is removed.
    connect(retirer, &QPushButton::clicked, this, [this, ligne] { diagnostic::garder([=, this] { _retirer(ligne); }); });

    tableau->setCellWidget(r, 0, ligne->article);
    tableau->setCellWidget(r, 1, ligne->depot);
    tableau->setCellWidget(r, 2, ligne->quantite);
    tableau->setCellWidget(r, 3, ligne->prix);
    tableau->setCellWidget(r, 4, ligne->total);
    tableau->setCellWidget(r, 5, retirer);

    for (auto *champ : {ligne->quantite, ligne->prix})
        connect(champ, &QDoubleSpinBox::valueChanged, this, [this] { diagnostic::garder([this] { _recalculer(); }); });
    // Connected after the list is filled, so that adding the entries does not start a price
    // search.
    connect(ligne->article, &QComboBox::currentIndexChanged, this,
            [this, ligne] { diagnostic::garder([=, this] { _article_change(ligne); }); });

    lignes.append(ligne);
    lignes_possedees_.push_back(std::move(possedee));
    _recalculer();
    return ligne;
}

// Finds the article a line refers to, or nothing if the text is blank or unknown. An editable list
// can keep its old choice while other text is typed: with « Farine » chosen and « Sucre » typed
// over it, currentData may still give the identifier of « Farine ». The stored identifier
// therefore counts only if its entry's text equals the typed text; otherwise the name is looked up
// in the depot.
std::optional<qint64> DialogueAchatMultiple::_article_id(const Ligne &ligne)
{
    const QString texte = ligne.article->currentText().trimmed();
    if (texte.isEmpty())
        return std::nullopt;
    const QVariant choisi = ligne.article->currentData();
    if (choisi.isValid() && !choisi.isNull() && ligne.article->itemText(ligne.article->currentIndex()) == texte)
        return choisi.toLongLong();
    const auto article = depot_stock::article_par_nom(texte);
    return article ? std::optional<qint64>(article->valeur(QStringLiteral("id")).toLongLong()) : std::nullopt;
}

// Proposes a price when the article changes. A price other than zero is left alone, so what the
// user typed is not overwritten. Setting the price triggers _recalculer through valueChanged.
void DialogueAchatMultiple::_article_change(Ligne *ligne)
{
    if (ligne->prix->value() != 0.0)
        return;
    const auto article = _article_id(*ligne);
    if (!article)
        return;
    const QList<Enregistrement> achats =
        depot_stock::lister_achats(QString(), QString(), _id_choisi(fournisseur), *article);
    // The first record returned is the one proposed, so the order given by lister_achats decides
    // which price appears.
    if (!achats.isEmpty())
        ligne->prix->setValue(depot_stock::nombre(achats.first().valeur(QStringLiteral("prix_unitaire"))));
}

// Removes the same index from tableau and lignes, which must stay aligned, and only then destroys
// the Ligne object. The pointer must not be used after that. A line that is no longer in the list
// is ignored.
void DialogueAchatMultiple::_retirer(Ligne *ligne)
{
    const qsizetype i = lignes.indexOf(ligne);
    if (i < 0)
        return;
    tableau->removeRow(static_cast<int>(i));
    lignes.removeAt(i);
    // La ligne n'est plus lue ; ses widgets sont partis avec la rangée.
    std::erase_if(lignes_possedees_, [ligne](const std::unique_ptr<Ligne> &p) { return p.get() == ligne; });
    _recalculer();
}

// Updates each line's total and the overall one. Lines are rounded before being added, so the sum
// is that of the rounded amounts: two lines of 1.2 × 1.12 = 1.344 count as 1.34 each and give
// 2.68, where rounding at the end would give 2.69. A line at zero shows nothing.
double DialogueAchatMultiple::_recalculer()
{
    double somme = 0.0;
    for (Ligne *l : lignes) {
        const double t = commun::nombres::arrondir(l->quantite->value() * l->prix->value(), 2);
        l->total->setText(t != 0.0 ? montant(t) : QString());
        somme += t;
    }
    total->setText(QStringLiteral("Total : ") + montant(somme));
    return somme;
}

// Turns the grid into records for creer_achats. A line with neither article text nor quantity is
// skipped, even if it has a price. Any other line must lead to a known article, otherwise an
// exception stops the whole reading; enregistrer calls this inside _sans_erreur.
QList<Enregistrement> DialogueAchatMultiple::donnees() const
{
    QList<Enregistrement> resultat;
    for (qsizetype i = 0; i < lignes.size(); ++i) {
        const Ligne &l = *lignes[i];
        const QString nom = l.article->currentText().trimmed();
        if (nom.isEmpty() && l.quantite->value() == 0.0)
            continue;
        const auto article = _article_id(l);
        // The number counts skipped lines too, so it matches the row on screen: index 2 is
        // announced as « Ligne 3 ». The name is joined on after arg, so a « %1 » inside it is left
        // untouched.
        if (!article)
            throw commun::ErreurValeur(QStringLiteral("Ligne %1 : article « ").arg(i + 1) + nom +
                                       QStringLiteral(" » inconnu de TavuStock."));
        const QVariant depot = l.depot->currentData();
        resultat.append(Enregistrement{{QStringLiteral("article_id"), *article},
                                       {QStringLiteral("depot_id"), depot.isValid() ? depot : QVariant()},
                                       {QStringLiteral("quantite"), l.quantite->value()},
                                       {QStringLiteral("prix_unitaire"), l.prix->value()}});
    }
    return resultat;
}

void DialogueAchatMultiple::enregistrer()
{
    const bool reussi = _sans_erreur(this, QStringLiteral("Impossible"), [&] {
        const auto fid = _id_choisi(fournisseur);
        const QString jour = date->date().toString(QStringLiteral("yyyy-MM-dd"));
        // The grid is read in full before the first write, so an unknown article stops the save
        // with nothing recorded.
        const QList<Enregistrement> achats = donnees();
        const QString ref = reference->text().trimmed();
        depot_stock::creer_achats(fid, jour, achats, ref, notes->text().trimmed());
        // A payment is created only for an amount above zero. It carries the same supplier, date
        // and reference as the purchases.
        if (reglement->value() > 0.0)
            depot_stock::creer_paiement_fournisseur(fid, jour, reglement->value(), mode->currentText(), QString(),
                                                    QString(), ref);
    });
    if (reussi)
        accept();
}

// Refills the default depot list and that of every line, keeping each choice by identifier, since
// a new depot can shift the positions.
void DialogueAchatMultiple::_relire_depots()
{
    _depots = depot_stock::lister_depots();
    QList<QComboBox *> listes{depot_defaut};
    for (Ligne *l : lignes)
        listes.append(l->depot);
    for (QComboBox *c : listes) {
        const QVariant choisi = c->currentData();
        // Emptying and refilling the list would otherwise signal changes the user did not make.
        // The block is lifted at the end of each pass.
        const QSignalBlocker bloque(c);
        c->clear();
        for (const Enregistrement &d : _depots)
            c->addItem(nom_de(d), d.valeur(QStringLiteral("id")).toLongLong());
        // Adding the first entry to an empty list selects it, so a list that had no choice is
        // explicitly put back to -1.
        c->setCurrentIndex(choisi.isValid() ? c->findData(choisi) : -1);
    }
}

// Creates an article through its own dialog, then copies the lines it returns into the grid. They
// stay editable there, and are recorded as purchases only when enregistrer runs.
void DialogueAchatMultiple::nouvel_article()
{
    DialogueArticleAchete dialogue(this, _id_choisi(fournisseur), QString(), false, _id_choisi(depot_defaut));
    if (dialogue.exec() != QDialog::Accepted || !dialogue.nom_cree || dialogue.nom_cree->isEmpty())
        return;
    const QString nom = *dialogue.nom_cree;
    // Noted before the test on the lines: nouvel_achat_multiple reads this list to reload its own,
    // even when no line came back.
    articles_crees.append(nom);
    if (dialogue.lignes.isEmpty())
        return;
    _relire_depots();
    const qint64 article = dialogue.lignes.first().valeur(QStringLiteral("article_id")).toLongLong();
    // Lines already present filled their lists before the article existed. Without this entry,
    // findData below would return -1 and leave the line with no article.
    for (Ligne *l : lignes)
        if (l->article->findData(article) < 0)
            l->article->addItem(nom, article);

    // Blank lines are reused before any is added: with the three initial lines still empty and
    // four lines received, three are filled and one is created. The test is the same as the one
    // donnees uses to skip a line.
    QList<Ligne *> vides;
    for (Ligne *l : lignes)
        if (l->article->currentText().trimmed().isEmpty() && l->quantite->value() == 0.0)
            vides.append(l);
    for (const Enregistrement &recue : dialogue.lignes) {
        Ligne *l = vides.isEmpty() ? _ajouter_ligne() : vides.takeFirst();
        l->article->setCurrentIndex(l->article->findData(recue.valeur(QStringLiteral("article_id")).toLongLong()));
        // Un dépôt introuvable laisse la ligne sans dépôt : l'enregistrement le refuse.
        l->depot->setCurrentIndex(l->depot->findData(recue.valeur(QStringLiteral("depot_id")).toLongLong()));
        l->quantite->setValue(depot_stock::nombre(recue.valeur(QStringLiteral("quantite"))));
        // The price is set after the article: choosing the article may make _article_change
        // propose an earlier price, and the received one must replace it.
        l->prix->setValue(depot_stock::nombre(recue.valeur(QStringLiteral("prix_unitaire"))));
    }
    _recalculer();
}

}  // namespace tavustock::ui::onglet_fournisseurs
