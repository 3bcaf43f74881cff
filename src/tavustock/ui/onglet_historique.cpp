/*
 * Shows the stock movements of one article over a period, with totals, a running stock and
 * purchase prices, and can print them. Changes of article, dépôt or dates lead to rafraichir,
 * which reads the filters from the widgets, queries the depot and rewrites the page. The
 * _chargement flag silences it while lists or dates are changed in code. The last prices are kept
 * with their article id, so that appliquer_prix_revient can check that they still match the chosen
 * article. Printing reuses what is on screen instead of querying again.
 */
#include "tavustock/ui/onglet_historique.h"

#include "app/annee.h"
#include "app/ui/douchette.h"
#include "app/ui/widgets.h"
#include "commun/nombres.h"
#include "diagnostic.h"
#include "permissions.h"
#include "tavustock/ui/impression.h"
#include "tavustock/ui/widgets.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSplitter>
#include <QTableWidget>
#include <QVBoxLayout>

namespace tavustock::ui::onglet_historique {

namespace depot_stock = tavustock::depot;
namespace outils = tavustock::ui::widgets;
using app::ui::widgets::CarteChiffre;
using app::ui::widgets::ChampDate;

namespace {

// Raises the flag for the length of a block and lowers it on every exit, exceptions included. It
// resets to false rather than to the former value, so two guards on the same flag must not be
// nested: the end of the inner one would let refreshes through. The flag must outlive the guard.
struct GardeChargement {
    explicit GardeChargement(bool &drapeau) : drapeau_(drapeau) { drapeau_ = true; }
    ~GardeChargement() { drapeau_ = false; }
    bool &drapeau_;
};

QTableWidget *table(int colonnes, const QStringList &entetes)
{
    auto *t = new QTableWidget(0, colonnes);
    t->setHorizontalHeaderLabels(entetes);
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->verticalHeader()->setVisible(false);
    return t;
}

// Blank cell for the quantity columns. The 0.0 key lets it sort among the numbers as a zero
// although it shows nothing.
outils::ItemTri *vide() { return new outils::ItemTri(QString(), 0.0); }

} // namespace

// An absent value is written like zero. Where absence must be visible, as for the average price,
// the caller tests it beforehand and shows a dash.
QString _n(const std::optional<double> &valeur)
{
    return commun::nombres::texte_francais(valeur.value_or(0.0), 2);
}

// Keeps the first ten characters and reorders them: « 2030-04-09 08:15 » gives « 2030-04-09 »,
// then « 09/04/2030 ». Shorter text comes back unchanged, so an empty date stays empty, which
// rafraichir uses to detect an open bound. Only the length is checked, not the digits.
QString _date_fr(const QString &iso)
{
    const QString debut = iso.left(10);
    if (debut.size() != 10)
        return debut;
    return debut.mid(8, 2) + u'/' + debut.mid(5, 2) + u'/' + debut.left(4);
}

OngletHistorique::OngletHistorique(QWidget *parent) : QWidget(parent)
{
    article = new QComboBox;
    article->setEditable(true);
    // The field is editable for typing and scanning; NoInsert keeps validated text from being
    // added to the list as if it were an article.
    article->setInsertPolicy(QComboBox::NoInsert);
    article->setMinimumWidth(260);
    article->lineEdit()->setPlaceholderText(QStringLiteral("Choisissez ou scannez un article…"));
    depot = new QComboBox;
    date_debut = new ChampDate;
    date_fin = new ChampDate;
    bouton_annee = new QPushButton(QStringLiteral("Année de travail"));
    bouton_tout = new QPushButton(QStringLiteral("Tout l'historique"));
    bouton_imprimer = new QPushButton(QStringLiteral("Imprimer"));
    carte_debut = new CarteChiffre(QStringLiteral("Stock au début"));
    carte_entrees = new CarteChiffre(QStringLiteral("Entrées"));
    carte_sorties = new CarteChiffre(QStringLiteral("Sorties"));
    carte_difference = new CarteChiffre(QStringLiteral("Différence"), QStringLiteral("entrées − sorties"));
    carte_fin = new CarteChiffre(QStringLiteral("Stock à la fin"));

    tableau = table(COLONNES.size(), COLONNES);
    tableau->setSelectionBehavior(QAbstractItemView::SelectRows);
    tableau->setAlternatingRowColors(true);
    tableau->setSortingEnabled(true);
    for (int c = 0; c < COLONNES.size(); ++c)
        tableau->horizontalHeader()->setSectionResizeMode(
            c, c == COL_DETAIL ? QHeaderView::Stretch : QHeaderView::ResizeToContents);

    groupe_prix = new QGroupBox(QStringLiteral("Prix d'achat"));
    groupe_prix->setMinimumWidth(380);
    prix_moyen = new QLabel(QStringLiteral("—"));
    prix_moyen->setStyleSheet(QStringLiteral("font-size: 16pt; font-weight: 700;"));
    prix_detail = new QLabel;
    prix_detail->setWordWrap(true);
    prix_detail->setProperty("role", QStringLiteral("aide"));
    tableau_prix = table(4, {QStringLiteral("Date"), QStringLiteral("Fournisseur"), QStringLiteral("Quantité"),
                             QStringLiteral("Prix")});
    for (int c = 0; c < 4; ++c)
        tableau_prix->horizontalHeader()->setSectionResizeMode(
            c, c == 1 ? QHeaderView::Stretch : QHeaderView::ResizeToContents);
    bouton_prix_revient = new QPushButton(QStringLiteral("Utiliser comme prix de revient"));
    bouton_prix_revient->setToolTip(
        QStringLiteral("Le prix moyen devient le prix de revient de l'article (valeur de l'inventaire)"));
    resume = new QLabel;
    resume->setProperty("role", QStringLiteral("aide"));

    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(12, 12, 12, 12);
    page->setSpacing(10);
    // Built without a parent because page already is the layout of this widget; addLayout adopts
    // it further down.
    auto *rangee = new app::ui::widgets::RangeeSouple(nullptr, 8);
    rangee->addWidget(new QLabel(QStringLiteral("Article")));
    rangee->addWidget(article);
    rangee->addWidget(new QLabel(QStringLiteral("Dépôt")));
    rangee->addWidget(depot);
    rangee->addSpacing(10);
    rangee->addWidget(new QLabel(QStringLiteral("Du")));
    rangee->addWidget(date_debut);
    rangee->addWidget(new QLabel(QStringLiteral("au")));
    rangee->addWidget(date_fin);
    rangee->addWidget(bouton_annee);
    rangee->addWidget(bouton_tout);
    rangee->addSpacing(10);
    rangee->addWidget(bouton_imprimer);
    page->addLayout(rangee);
    auto *cartes = new QHBoxLayout;
    cartes->setSpacing(10);
    for (CarteChiffre *c : {carte_debut, carte_entrees, carte_sorties, carte_difference, carte_fin})
        cartes->addWidget(c);
    page->addLayout(cartes);
    auto *dans_prix = new QVBoxLayout(groupe_prix);
    dans_prix->addWidget(new QLabel(QStringLiteral("Prix moyen d'achat")));
    dans_prix->addWidget(prix_moyen);
    dans_prix->addWidget(prix_detail);
    dans_prix->addWidget(tableau_prix, 1);
    dans_prix->addWidget(bouton_prix_revient);
    auto *separation = new QSplitter(Qt::Horizontal);
    separation->addWidget(tableau);
    separation->addWidget(groupe_prix);
    separation->setStretchFactor(0, 3);
    separation->setStretchFactor(1, 1);
    separation->setChildrenCollapsible(false);
    page->addWidget(separation, 1);
    page->addWidget(resume);

    // activated fires on a user's choice only, even when the same article is chosen again. Index
    // changes made in code do not trigger it, which is why choisir_article refreshes by itself.
    connect(article, &QComboBox::activated, this, diagnostic::garde([this](int) { rafraichir(); }));
    app::ui::douchette::brancher(article, {}, [this](const QString &) { diagnostic::garder([this] { rafraichir(); }); });
    // Unlike the article box, this signal also fires while recharger_listes refills the dépôts;
    // the _chargement test at the top of rafraichir absorbs those calls.
    connect(depot, &QComboBox::currentIndexChanged, this, diagnostic::garde([this](int) { rafraichir(); }));
    connect(date_debut, &ChampDate::modifiee, this, diagnostic::garde([this] { _dates_modifiees(); }));
    connect(date_fin, &ChampDate::modifiee, this, diagnostic::garde([this] { _dates_modifiees(); }));
    connect(bouton_annee, &QPushButton::clicked, this, diagnostic::garde([this] { periode_annee(); }));
    connect(bouton_tout, &QPushButton::clicked, this, diagnostic::garde([this] { periode_tout(); }));
    connect(bouton_imprimer, &QPushButton::clicked, this, diagnostic::garde([this] { imprimer(); }));
    connect(bouton_prix_revient, &QPushButton::clicked, this, diagnostic::garde([this] { appliquer_prix_revient(); }));

    // The lists come first: periode_annee ends with a rafraichir, which reads the dépôt box and
    // the article field. That call produces the first display.
    recharger_listes();
    periode_annee();
}

// Refills both lists while keeping the typed article text and the chosen dépôt. It does not
// refresh the table: rafraichir must be called afterwards for the page to follow.
void OngletHistorique::recharger_listes()
{
    const QString texte = article->currentText();
    GardeChargement garde(_chargement);
    {
        const QSignalBlocker bloque(article);
        article->clear();
        for (const commun::Enregistrement &a : depot_stock::lister_articles(false))
            article->addItem(a.valeur(QStringLiteral("nom")).toString(), a.valeur(QStringLiteral("id")));
        // Qt selects the first item added to an empty box, which would choose an article nobody
        // asked for. Index -1 undoes that but also empties the field, so the saved text is put
        // back afterwards.
        article->setCurrentIndex(-1);
        if (!texte.isEmpty())
            article->setEditText(texte);
    }
    // Read before clear, which would lose it. « Tous les dépôts » carries no data, so it yields an
    // invalid QVariant and stays at index 0; a dépôt that has left the list also falls back there,
    // findData giving -1.
    const QVariant choisi = depot->currentData();
    depot->clear();
    depot->addItem(QStringLiteral("Tous les dépôts"));
    for (const commun::Enregistrement &d : depot_stock::lister_depots(false))
        depot->addItem(d.valeur(QStringLiteral("nom")).toString(), d.valeur(QStringLiteral("id")));
    int index = 0;
    if (choisi.isValid() && !choisi.isNull())
        index = std::max(0, depot->findData(choisi));
    depot->setCurrentIndex(index);
}

// Sets both bounds, then refreshes once. An empty string clears its field and means no limit on
// that side.
void OngletHistorique::_fixer_periode(const QString &debut, const QString &fin)
{
    {
        // The inner block matters: the guard must be released before rafraichir, which would
        // otherwise return at once. Without the guard, changing the first date could launch a
        // query pairing the new start with the old end.
        GardeChargement garde(_chargement);
        debut.isEmpty() ? date_debut->effacer() : date_debut->definir_iso(debut);
        fin.isEmpty() ? date_fin->effacer() : date_fin->definir_iso(fin);
    }
    rafraichir();
}

// Uses the bounds of the working year. If the end is missing but the year is known, it becomes 31
// December: 2030 gives « 2030-12-31 ». With neither, the period stays open at the end.
void OngletHistorique::periode_annee()
{
    const app::annee::Bornes b = app::annee::bornes();
    QString fin = b.fin;
    if (fin.isEmpty()) {
        const std::optional<int> annee = app::annee::annee();
        fin = annee ? QString::number(*annee) + QStringLiteral("-12-31") : QString();
    }
    _fixer_periode(b.debut, fin);
}

void OngletHistorique::periode_tout() { _fixer_periode(QString(), QString()); }

// Entry point for selecting an article from code. An id absent from the list leaves the current
// choice in place, and the page is refreshed in both cases.
void OngletHistorique::choisir_article(qint64 article_id)
{
    const int index = article->findData(article_id);
    if (index >= 0)
        article->setCurrentIndex(index);
    rafraichir();
}

void OngletHistorique::_dates_modifiees()
{
    if (!_chargement)
        rafraichir();
}

// Starts from the text of the field rather than the selected index, so typed or scanned input is
// treated like a choice in the list. This also covers the state after recharger_listes, where the
// text is restored while the index is -1. Each call queries the depot.
std::optional<qint64> OngletHistorique::_article_id() const
{
    const std::optional<commun::Enregistrement> trouve = depot_stock::trouver_article(article->currentText());
    if (!trouve)
        return std::nullopt;
    return trouve->valeur(QStringLiteral("id")).toLongLong();
}

// Rewrites the whole page from the current filters. Without a recognised article it shows dashes
// and disables the price button; otherwise it fills the cards, the movements, the summary line and
// the purchase prices, in that order.
void OngletHistorique::rafraichir()
{
    if (_chargement)
        return;
    const std::optional<qint64> article_id = _article_id();
    // Sorting is suspended because a cell placed in the sorted column could move its row during
    // filling. Each exit after this point must have turned it back on, including the early return
    // below.
    tableau->setSortingEnabled(false);
    tableau->setRowCount(0);
    tableau_prix->setRowCount(0);
    if (!article_id) {
        for (CarteChiffre *c : {carte_debut, carte_entrees, carte_sorties, carte_difference, carte_fin})
            c->definir(QStringLiteral("—"));
        prix_moyen->setText(QStringLiteral("—"));
        prix_detail->setText(QStringLiteral("Choisissez un article (ou scannez son code-barres)."));
        resume->setText(QString());
        bouton_prix_revient->setEnabled(false);
        tableau->setSortingEnabled(true);
        return;
    }
    const QString debut = date_debut->valeur_iso();
    const QString fin = date_fin->valeur_iso();
    const QVariant donnee_depot = depot->currentData();
    // No data on the entry means all dépôts, passed on as nullopt rather than as an id of 0.
    const std::optional<qint64> depot_id = donnee_depot.isValid() && !donnee_depot.isNull()
                                               ? std::optional<qint64>(donnee_depot.toLongLong())
                                               : std::nullopt;
    const depot_stock::HistoriqueArticle h = depot_stock::historique_article(*article_id, depot_id, debut, fin);

    const QString suffixe = h.unite == QStringLiteral("Mètre") ? QStringLiteral(" m") : QString();
    const QString ok = outils::couleur(QStringLiteral("ok")).name();
    const QString alerte = outils::couleur(QStringLiteral("alerte")).name();
    carte_debut->definir(_n(h.stock_debut) + suffixe);
    carte_entrees->definir(_n(h.entrees) + suffixe, std::nullopt, ok);
    carte_sorties->definir(_n(h.sorties) + suffixe, std::nullopt, alerte);
    // Only the plus sign is added here; a negative number already brings its own and zero takes
    // none.
    carte_difference->definir((h.difference > 0 ? QStringLiteral("+") : QString()) + _n(h.difference) + suffixe);
    carte_fin->definir(_n(h.stock_fin) + suffixe);

    {
        // Held by a variable so that it lasts until the end of the block, and is released before
        // sorting resumes.
        const auto rapide = outils::remplissage_rapide(tableau);
        tableau->setRowCount(static_cast<int>(h.lignes.size()));
        for (int r = 0; r < h.lignes.size(); ++r) {
            const depot_stock::LigneHistorique &l = h.lignes[r];
            // The key adds the row number on six digits to the date, so lines of the same day keep
            // the order given by the depot and the stock column reads as a running balance. Row 7
            // gives « 000007 » and row 12 « 000012 »; without padding, « 12 » would sort before «
            // 7 ».
            tableau->setItem(r, COL_DATE,
                             new outils::ItemTri(_date_fr(l.date),
                                                 outils::CleTri(l.date + QString::number(r).rightJustified(6, u'0'))));
            tableau->setItem(r, COL_ORIGINE, new outils::ItemTri(l.origine));
            tableau->setItem(r, COL_DEPOT, new outils::ItemTri(l.depot));
            QTableWidgetItem *entree = nullptr;
            // This test comes before the quantity: an internal line shows its label instead of a
            // number, and the 0.0 key keeps the column sortable with the other values.
            if (l.interne) {
                entree = new outils::ItemTri(QStringLiteral("(interne)"), 0.0);
            } else if (l.entree != 0) {
                entree = outils::item_nombre(l.entree);
                entree->setForeground(outils::couleur(QStringLiteral("ok")));
            } else {
                entree = vide();
            }
            tableau->setItem(r, COL_ENTREE, entree);
            QTableWidgetItem *sortie = vide();
            if (l.sortie != 0) {
                sortie = outils::item_nombre(l.sortie);
                sortie->setForeground(outils::couleur(QStringLiteral("alerte")));
            }
            tableau->setItem(r, COL_SORTIE, sortie);
            tableau->setItem(r, COL_STOCK, outils::item_nombre(l.stock_apres));
            tableau->setItem(r, COL_DETAIL, new outils::ItemTri(l.notes));
        }
    }
    tableau->setSortingEnabled(true);
    // Returns to chronological order on each refresh, even if the user had sorted on another
    // column.
    tableau->sortItems(COL_DATE, Qt::AscendingOrder);

    QString periode = QStringLiteral("tout l'historique");
    // An open start is written « … » and an open end « aujourd’hui »; with both open, the initial
    // wording stays.
    if (!debut.isEmpty() || !fin.isEmpty()) {
        const QString de = _date_fr(debut);
        const QString a = _date_fr(fin);
        periode = QStringLiteral("du ") + (de.isEmpty() ? QStringLiteral("…") : de) + QStringLiteral(" au ")
                  + (a.isEmpty() ? QStringLiteral("aujourd’hui") : a);
    }
    QString texte = QString::number(h.lignes.size()) + QStringLiteral(" ligne(s), ") + periode;
    if (h.transferts > 0)
        texte += QStringLiteral(" · ") + QString::number(h.transferts)
                 + QStringLiteral(" mouvement(s) de transfert entre dépôts (sans effet sur le total)");
    resume->setText(texte);

    // Only the article and the dates are passed: the chosen dépôt does not restrict the purchase
    // prices, unlike the movements above.
    const depot_stock::PrixAchatArticle prix = depot_stock::prix_achat_article(*article_id, debut, fin);
    tableau_prix->setRowCount(static_cast<int>(prix.achats.size()));
    for (int i = 0; i < prix.achats.size(); ++i) {
        // Walks the purchases backwards: with three of them, row 0 shows index 2 and row 2 shows
        // index 0.
        const commun::Enregistrement &a = prix.achats[prix.achats.size() - 1 - i];
        tableau_prix->setItem(i, 0, new outils::ItemTri(_date_fr(a.valeur(QStringLiteral("date_achat")).toString())));
        tableau_prix->setItem(i, 1, new outils::ItemTri(a.valeur(QStringLiteral("fournisseur_nom")).toString()));
        tableau_prix->setItem(i, 2, outils::item_nombre(a.valeur(QStringLiteral("quantite"))));
        tableau_prix->setItem(i, 3, outils::item_nombre(a.valeur(QStringLiteral("prix_unitaire"))));
    }
    // Prices and article id are stored together, before the exit for a missing average, so that a
    // result without a price also replaces the previous one.
    _prix = prix;
    _prix_article_id = article_id;
    if (!prix.moyenne_ponderee) {
        prix_moyen->setText(QStringLiteral("—"));
        prix_detail->setText(QStringLiteral("Aucun achat avec prix sur la période (onglet Fournisseurs)."));
        bouton_prix_revient->setEnabled(false);
        return;
    }
    prix_moyen->setText(_n(prix.moyenne_ponderee) + QStringLiteral(" DH"));
    prix_detail->setText(QStringList{QStringLiteral("Calculé selon les quantités achetées."),
                                     QStringLiteral("Moyenne simple des prix : ") + _n(prix.moyenne_simple)
                                         + QStringLiteral(" DH"),
                                     QStringLiteral("Premier prix : ") + _n(prix.premier) + QStringLiteral(" · dernier : ")
                                         + _n(prix.dernier),
                                     QStringLiteral("Plus bas : ") + _n(prix.minimum) + QStringLiteral(" · plus haut : ")
                                         + _n(prix.maximum)}
                             .join(u'\n'));
    // The button needs both an average, tested above, and the right to modify.
    bouton_prix_revient->setEnabled(permissions::peut_modifier());
}

// Writes the weighted average of the last refresh as the article's prix de revient, after
// confirmation. The article is resolved again because its field can be edited by hand without
// triggering a refresh.
void OngletHistorique::appliquer_prix_revient()
{
    const std::optional<qint64> article_id = _article_id();
    // La moyenne ne vaut que pour l'article du dernier rafraîchissement.
    if (!article_id || !_prix || _prix_article_id != article_id)
        return;
    const std::optional<double> prix = _prix->moyenne_ponderee;
    // A missing or zero average is never written as a cost.
    if (!prix || *prix == 0)
        return;
    // The rounded value is what gets stored, in line with the two decimals shown in the question:
    // 12.3456 is saved as 12.35.
    const double arrondi = commun::nombres::arrondir(*prix, 2);
    if (!outils::confirmer(this, QStringLiteral("Prix de revient"),
                           QStringLiteral("Mettre ") + _n(*prix)
                               + QStringLiteral(" DH comme prix de revient de cet article ?\nIl sert à calculer la "
                                                "valeur de l'inventaire."),
                           false, true))
        return;
    depot_stock::definir_prix_revient(*article_id, arrondi);
    QMessageBox::information(this, QStringLiteral("Prix de revient"), QStringLiteral("Prix de revient mis à jour."));
}

// Without a recognised article there is nothing to print, so a message replaces the preview.
void OngletHistorique::imprimer()
{
    if (!_article_id()) {
        QMessageBox::information(this, QStringLiteral("Aucun article"), QStringLiteral("Choisissez d'abord un article."));
        return;
    }
    impression::apercu(this, _html_impression(), QStringLiteral("Historique de l'article"));
}

// Builds the page from the displayed cells, cards and labels. The printout therefore follows the
// sort order currently chosen by the user and reflects the last refresh, not a new query. A
// missing cell gives an empty string, which keeps the columns aligned.
QString OngletHistorique::_html_impression() const
{
    QList<QVariantList> lignes;
    for (int r = 0; r < tableau->rowCount(); ++r) {
        QVariantList ligne;
        for (int c = 0; c < COLONNES.size(); ++c)
            ligne << (tableau->item(r, c) ? tableau->item(r, c)->text() : QString());
        lignes << ligne;
    }
    QStringList notes{QStringLiteral("Stock au début : ") + carte_debut->valeur->text() + QStringLiteral(" · Entrées : ")
                      + carte_entrees->valeur->text() + QStringLiteral(" · Sorties : ") + carte_sorties->valeur->text()
                      + QStringLiteral(" · Différence : ") + carte_difference->valeur->text()
                      + QStringLiteral(" · Stock à la fin : ") + carte_fin->valeur->text()};
    // The dash is the marker that rafraichir sets when there is no average price. Changing it
    // there without changing it here would print a line with no price.
    if (prix_moyen->text() != QStringLiteral("—"))
        notes << QStringLiteral("Prix moyen d'achat : ") + prix_moyen->text();
    QVariantList entetes;
    for (const QString &e : COLONNES)
        entetes << e;
    return impression::html_tableau(QStringLiteral("Historique — ") + article->currentText(), entetes, lignes,
                                    depot->currentText() + QStringLiteral(" · ") + resume->text(), notes, 3);
}

} // namespace tavustock::ui::onglet_historique
