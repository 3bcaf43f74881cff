/*
 * Puts articles that are missing from the stock into one or more sources, through a grid with one
 * row per article and one checkbox column per source. Everything is built from absents and
 * sources: _remplir draws the grid from them, the widgets then hold the user's choices, and
 * affectations reads those back. _nouvelle_source adds a source without leaving the dialog, so it
 * saves the choices, rebuilds the grid and reapplies them. enregistrer stops or asks for
 * confirmation when ticks are missing, hands the choices to mettre_en_stock_plusieurs and keeps
 * the outcome in resultat before closing.
 */
#include "tavustock/ui/dialogue_articles_sans_stock.h"

#include "app/config.h"
#include "app/depot.h"
#include "app/depot_clients.h"
#include "app/depot_parametres.h"
#include "app/ui/unites.h"
#include "tavustock/config.h"
#include "tavustock/depot.h"
#include "tavustock/ui/widgets.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace tavustock::ui::dialogue_articles_sans_stock {

using commun::Enregistrement;

namespace {

const QString BULLE_UNITE_FIGEE = QStringLiteral("L'article a déjà des mouvements dans TavuStock : son unité ne change "
                                                 "pas ici.");
// Caps the error box of enregistrer, which would otherwise grow with the number of failures: with
// 40 errors, the first 15 are listed.
constexpr int ERREURS_MONTREES = 15;

// The rest of the dialog works on the item data of these entries, not on their labels:
// choisir_unite searches it and affectations returns it.
QComboBox* boite_unite(QWidget* parent)
{
    auto* boite = new QComboBox(parent);
    app::ui::unites::remplir(boite);
    return boite;
}

// L'entrée de cette donnée, ou la première.
void choisir_unite(QComboBox* boite, const QString& unite)
{
    // findData gives -1 for an unknown unit, which would leave nothing selected and make
    // affectations return an empty unit, hence the floor at 0.
    boite->setCurrentIndex(std::max(0, boite->findData(unite)));
}

}  // namespace

QString _unite_travail()
{
    // Any exception is absorbed, so a failed read costs the default unit and not the dialog.
    try {
        return app::depot::unite_travail();
    } catch (...) {
        // Base client illisible : le mètre, comme l'application client.
        return app::config::UNITE_METRE;
    }
}

DialogueArticlesSansStock::DialogueArticlesSansStock(QWidget* parent,
                                                     const std::optional<QList<Enregistrement>>& absents_donnes)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Articles absents du stock"));
    setMinimumSize(720, 480);
    // A list that is given but empty is used as it is; the search runs for nullopt.
    absents = absents_donnes ? *absents_donnes : articles_communs::articles_absents_du_stock();
    // Sources are held by name, not by id: the same text serves as column header, combo data and
    // value in ChoixMiseEnStock.
    for (const Enregistrement& depot : tavustock::depot::lister_depots(true))
        sources.append(depot.valeur(QStringLiteral("nom")).toString());

    explication = new QLabel(this);
    explication->setWordWrap(true);
    explication->setTextFormat(Qt::RichText);
    choix_source = new QComboBox(this);
    bouton_tout_cocher = new QPushButton(QStringLiteral("Cocher pour tous les articles"), this);
    bouton_nouvelle_source = new QPushButton(QStringLiteral("Nouvelle source…"), this);
    connect(bouton_tout_cocher, &QPushButton::clicked, this, [this] { tout_cocher(); });
    connect(bouton_nouvelle_source, &QPushButton::clicked, this, [this] { _nouvelle_source(); });

    tableau = new QTableWidget(this);
    tableau->setSelectionMode(QAbstractItemView::NoSelection);
    // Ticking still works with editing off, because the checkboxes depend on the item flags set in
    // _poser_case.
    tableau->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tableau->setAlternatingRowColors(true);
    tableau->verticalHeader()->setVisible(false);
    // Needs tableau and choix_source to exist already, since it fills both.
    _remplir();

    bouton_plus_tard = new QPushButton(QStringLiteral("Plus tard"), this);
    bouton_ok = new QPushButton(QStringLiteral("Mettre en stock"), this);
    bouton_ok->setDefault(true);
    bouton_ok->setProperty("role", QStringLiteral("primaire"));
    // Leaves resultat empty. A source added through _nouvelle_source is not undone, because that
    // call is made at once and not held back until enregistrer.
    connect(bouton_plus_tard, &QPushButton::clicked, this, &QDialog::reject);
    connect(bouton_ok, &QPushButton::clicked, this, [this] { enregistrer(); });

    auto* ligne_source = new QHBoxLayout;
    ligne_source->addWidget(new QLabel(QStringLiteral("Source :"), this));
    ligne_source->addWidget(choix_source, 1);
    ligne_source->addWidget(bouton_tout_cocher);
    ligne_source->addSpacing(12);
    ligne_source->addWidget(bouton_nouvelle_source);
    auto* ligne_boutons = new QHBoxLayout;
    ligne_boutons->addStretch();
    ligne_boutons->addWidget(bouton_plus_tard);
    ligne_boutons->addWidget(bouton_ok);
    auto* disposition = new QVBoxLayout(this);
    disposition->addWidget(explication);
    disposition->addLayout(ligne_source);
    disposition->addWidget(tableau, 1);
    disposition->addLayout(ligne_boutons);

    _maj_textes();
}

// Rebuilds the grid and the source list from scratch, losing ticks and units. A caller that wants
// to keep them must read affectations first and reapply it afterwards.
void DialogueArticlesSansStock::_remplir()
{
    tableau->clear();
    tableau->setColumnCount(PREMIERE_SOURCE + sources.size());
    // clear() also removed the headers. The column count is set before the labels because labels
    // beyond it are ignored.
    tableau->setHorizontalHeaderLabels(QStringList{QStringLiteral("Article"), QStringLiteral("Unité")} + sources);
    tableau->setRowCount(absents.size());
    // Translates the client's unit into the stock's own constant: the metre gives the metre, any
    // other value gives UNITE_QUANTITE.
    const QString unite_defaut = _unite_travail() == app::config::UNITE_METRE ? tavustock::config::UNITE_METRE
                                                                               : tavustock::config::UNITE_QUANTITE;
    // With a single source every box starts ticked; from two on, none is. The restore in
    // _nouvelle_source relies on this, since it adds ticks and removes none.
    const bool une_seule = sources.size() == 1;
    for (int r = 0; r < absents.size(); ++r) {
        const Enregistrement& absent = absents[r];
        auto* article = new QTableWidgetItem(absent.valeur(QStringLiteral("nom")).toString());
        article->setFlags(Qt::ItemIsEnabled);
        tableau->setItem(r, COL_ARTICLE, article);

        const QString unite = absent.valeur(QStringLiteral("unite")).toString();
        QComboBox* boite = boite_unite(tableau);
        choisir_unite(boite, unite.isEmpty() ? unite_defaut : unite);
        // The unit is locked when the record already has one and does not mark it as modifiable.
        // An article without a unit stays free, whatever unite_modifiable says.
        if (!unite.isEmpty() && !absent.valeur(QStringLiteral("unite_modifiable")).toBool()) {
            boite->setEnabled(false);
            boite->setToolTip(BULLE_UNITE_FIGEE);
        }
        tableau->setCellWidget(r, COL_UNITE, boite);
        for (int c = PREMIERE_SOURCE; c < tableau->columnCount(); ++c)
            _poser_case(r, c, une_seule);
    }
    QHeaderView* entete = tableau->horizontalHeader();
    entete->setSectionResizeMode(COL_ARTICLE, QHeaderView::Stretch);
    for (int c = COL_UNITE; c < tableau->columnCount(); ++c)
        entete->setSectionResizeMode(c, QHeaderView::ResizeToContents);

    choix_source->clear();
    // This entry carries no data, so currentData() is invalid and tout_cocher takes it to mean
    // every column. With sources A and B the list holds this entry, A and B; with A alone, just A.
    if (sources.size() >= 2)
        choix_source->addItem(QStringLiteral("Toutes les sources"));
    for (const QString& source : sources)
        choix_source->addItem(source, source);
}

// Every source cell must get an item, ticked or not, because tout_cocher and affectations
// dereference item() without a null test. setItem deletes the item it replaces.
void DialogueArticlesSansStock::_poser_case(int ligne, int colonne, bool coche)
{
    auto* item = new QTableWidgetItem;
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
    item->setTextAlignment(Qt::AlignCenter);
    item->setCheckState(coche ? Qt::Checked : Qt::Unchecked);
    tableau->setItem(ligne, colonne, item);
}

// Has to run again after sources changes: the text and the enabled state of the two controls
// depend on whether a source exists.
void DialogueArticlesSansStock::_maj_textes()
{
    const bool avec_sources = !sources.isEmpty();
    explication->setText(
        QStringLiteral("<b>") + QString::number(absents.size()) +
        QStringLiteral(" article(s)</b> de la liste TavuClient (Paramètres › Listes › Articles) ne figurent dans "
                       "aucune source du stock.<br>") +
        (avec_sources ? QStringLiteral("Cochez la ou les sources de chaque article. Ils seront mis en stock à 0 : "
                                       "saisissez ensuite les quantités dans Comptage, Mouvements ou Achats.")
                      : QStringLiteral("Aucune source n'existe encore dans TavuStock : cliquez sur « Nouvelle "
                                       "source… » pour créer la première (ex. Magasin, Dépôt central).")));
    choix_source->setEnabled(avec_sources);
    bouton_tout_cocher->setEnabled(avec_sources);
}

// Adds ticks and leaves the other columns alone. With sources A, B, C and B chosen, i = 1 matches
// and column 3 is ticked on every row.
void DialogueArticlesSansStock::tout_cocher()
{
    const QVariant choisie = choix_source->currentData();
    QList<int> colonnes;
    for (int i = 0; i < sources.size(); ++i)
        if (!choisie.isValid() || sources[i] == choisie.toString())
            colonnes.append(PREMIERE_SOURCE + i);
    for (int r = 0; r < tableau->rowCount(); ++r)
        for (int c : colonnes)
            tableau->item(r, c)->setCheckState(Qt::Checked);
}

void DialogueArticlesSansStock::_nouvelle_source()
{
    bool ok = false;
    const QString tape = QInputDialog::getText(this, QStringLiteral("Nouvelle source"),
                                               QStringLiteral("Nom du dépôt ou du magasin :"), QLineEdit::Normal,
                                               QString(), &ok);
    // Cancelling gives the same empty name as input that normalises to nothing, so both end here
    // without a message.
    QString nom = ok ? tavustock::depot::normaliser_nom(tape) : QString();
    if (nom.isEmpty())
        return;
    const auto depot = tavustock::depot::depot_par_nom(nom);
    if (depot && depot->valeur(QStringLiteral("actif")).toLongLong() != 0) {
        QMessageBox::information(this, QStringLiteral("Source déjà présente"),
                                 QStringLiteral("« ") + depot->valeur(QStringLiteral("nom")).toString() +
                                     QStringLiteral(" » existe déjà."));
        return;
    }
    try {
        // An inactive depot with this name is reactivated instead of being created twice, and its
        // stored spelling replaces the typed one.
        if (depot) {
            tavustock::depot::archiver_depot(depot->valeur(QStringLiteral("id")).toLongLong(), true);
            nom = depot->valeur(QStringLiteral("nom")).toString();
        } else {
            tavustock::depot::creer_depot(nom);
        }
    } catch (const commun::ErreurValeur& refus) {
        // Returning here leaves sources and the grid untouched, so the choices on screen stay as
        // they were.
        QMessageBox::warning(this, QStringLiteral("Création impossible"), refus.message());
        return;
    }

    // Les choix faits jusqu'ici survivent à la reconstruction du tableau.
    QList<articles_communs::ChoixMiseEnStock> avant;
    for (const auto& [article, choix] : affectations())
        avant.append(choix);
    // The choices must be read before this append: affectations loops over sources and would look
    // for the new column in a grid that does not have it yet, getting a null item.
    sources.append(nom);
    _remplir();
    for (int r = 0; r < absents.size() && r < avant.size(); ++r) {
        // Entry r belongs to row r, because affectations follows the order of absents, which does
        // not change here.
        const articles_communs::ChoixMiseEnStock& choix = avant[r];
        for (const QString& source : choix.sources)
            if (const qsizetype i = sources.indexOf(source); i >= 0)
                tableau->item(r, PREMIERE_SOURCE + static_cast<int>(i))->setCheckState(Qt::Checked);
        choisir_unite(qobject_cast<QComboBox*>(tableau->cellWidget(r, COL_UNITE)), choix.unite);
    }
    // Preselects the new source so that the tick-all button acts on it. Adding B to A gives the
    // general entry, A and B, hence index 2.
    choix_source->setCurrentIndex(std::max(0, choix_source->findData(nom)));
    _maj_textes();
}

// An article without a tick still gets an entry, with an empty source list, which is what
// enregistrer counts.
articles_communs::Affectations DialogueArticlesSansStock::affectations() const
{
    articles_communs::Affectations resultat;
    for (int r = 0; r < absents.size(); ++r) {
        articles_communs::ChoixMiseEnStock choix;
        for (int i = 0; i < sources.size(); ++i)
            if (tableau->item(r, PREMIERE_SOURCE + i)->checkState() == Qt::Checked)
                choix.sources.append(sources[i]);
        if (const auto* boite = qobject_cast<QComboBox*>(tableau->cellWidget(r, COL_UNITE)))
            choix.unite = boite->currentData().toString();
        resultat.definir(absents[r].valeur(QStringLiteral("nom")).toString(), choix);
    }
    return resultat;
}

void DialogueArticlesSansStock::enregistrer()
{
    const articles_communs::Affectations choix = affectations();
    int sans_source = 0;
    for (const auto& [nom, c] : choix)
        if (c.sources.isEmpty())
            ++sans_source;
    // Out of 5 articles, 5 without a source stop here, 2 lead to the confirmation below, and 0 go
    // straight to the save.
    if (sans_source == choix.taille()) {
        QMessageBox::warning(this, QStringLiteral("Aucune source cochée"),
                             QStringLiteral("Cochez au moins une source pour un article (ou « Cocher pour tous les "
                                            "articles »)."));
        return;
    }
    // Declining keeps the dialog open with its ticks intact.
    if (sans_source > 0 &&
        !widgets::confirmer(this, QStringLiteral("Articles sans source"),
                            QString::number(sans_source) +
                                QStringLiteral(" article(s) n'ont aucune source cochée : ils seront laissés de côté "
                                               "et proposés de nouveau la prochaine fois.\n\nContinuer ?"),
                            false, false, QStringLiteral("Continuer"), QStringLiteral("Revenir")))
        return;

    // The full set is passed on, including articles whose source list is empty.
    resultat = articles_communs::mettre_en_stock_plusieurs(choix);
    if (!resultat->erreurs.vide()) {
        QStringList lignes;
        for (const auto& [nom, message] : resultat->erreurs) {
            if (lignes.size() == ERREURS_MONTREES)
                break;
            lignes.append(QStringLiteral("• ") + nom + QStringLiteral(" : ") + message);
        }
        QMessageBox::warning(this, QStringLiteral("Certains articles n'ont pas pu être mis en stock"),
                             lignes.join(QLatin1Char('\n')));
    }
    // The dialog closes as accepted even when some articles failed; resultat->erreurs still tells
    // which ones.
    accept();
}

}  // namespace tavustock::ui::dialogue_articles_sans_stock
