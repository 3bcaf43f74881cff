// Vues « Fiche fournisseur » et « Chiffre d'affaires » de la page : relevé de
// compte d'un fournisseur et achats de la période par fournisseur et par mois,
// chacun imprimable.
#include "tavustock/ui/onglet_fournisseurs.h"
#include "tavustock/ui/onglet_fournisseurs_interne.h"

#include "app/ui/widgets.h"
#include "commun/nombres.h"
#include "diagnostic.h"
#include "permissions_ecrans.h"
#include "tavustock/depot.h"
#include "tavustock/ui/impression.h"
#include "tavustock/ui/widgets.h"

#include <QComboBox>
#include <QDate>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

namespace tavustock::ui::onglet_fournisseurs {

namespace depot_stock = tavustock::depot;
namespace outils = tavustock::ui::widgets;
using app::ui::widgets::CarteChiffre;
using app::ui::widgets::RangeeSouple;
using commun::Enregistrement;

namespace {

// Builds two views once, then refills them from the stock repository for the dates given by
// periode(). Choosing a supplier in the combo box reloads the statement, the cards and the article
// table. Double-clicking a row of the turnover table leads to the same statement through
// ouvrir_fiche. The view builders must run before the refresh methods, which write into the
// widgets they create. The statement is read again from the repository for printing, while the
// turnover printout reuses the result that its last refresh kept in _ca.
const QStringList ENTETES_RELEVE = {QStringLiteral("Date"),         QStringLiteral("Nature"),
                                    QStringLiteral("Détail"),       QStringLiteral("Référence"),
                                    QStringLiteral("Achat (dû +)"), QStringLiteral("Règlement (dû −)"),
                                    QStringLiteral("Solde")};
const QStringList ENTETES_ARTICLES = {QStringLiteral("Article"),     QStringLiteral("Quantité"),
                                      QStringLiteral("Montant"),     QStringLiteral("Prix moyen"),
                                      QStringLiteral("Dernier prix"), QStringLiteral("Dernier achat")};
// Indexed by month number minus one, so the order must stay that of the calendar: month 8 reads
// MOIS[7], "août".
const QStringList MOIS = {QStringLiteral("janv."), QStringLiteral("févr."), QStringLiteral("mars"),
                          QStringLiteral("avr."),  QStringLiteral("mai"),   QStringLiteral("juin"),
                          QStringLiteral("juil."), QStringLiteral("août"),  QStringLiteral("sept."),
                          QStringLiteral("oct."),  QStringLiteral("nov."),  QStringLiteral("déc.")};

// Montant imprimé : deux décimales, point, sans groupes ni devise.
QString imprime(double v) { return commun::nombres::texte_fixe(v, 2); }

// Part à l'écran (« 42,5 % ») ou à l'impression (« 42.5 % »).
QString part(double p, bool virgule)
{
    // The value is already a percentage and is not multiplied here: 42.5 becomes "42.5", whereas
    // 0.425 would show as "0.4".
    QString t = commun::nombres::texte_fixe(p, 1);
    if (virgule)
        t.replace(QLatin1Char('.'), QLatin1Char(','));
    return t + QStringLiteral(" %");
}

// Ligne de report en tête du relevé.
depot_stock::LigneReleve ligne_report(const QString &debut, double report)
{
    // An empty start date means the statement has no lower bound, so the opening row is then
    // worded as the starting balance. With a date, it is worded as the balance at the start of the
    // period.
    depot_stock::LigneReleve l;
    l.date = debut;
    l.nature = QStringLiteral("Report");
    l.libelle = debut.isEmpty() ? QStringLiteral("Solde de départ") : QStringLiteral("Solde au début de la période");
    l.solde = report;
    return l;
}

// Leaves the cell blank when the amount is exactly zero, so that a purchase row does not show a
// zero in the payment column. An item is still created, so later calls on that cell find one
// instead of a null pointer.
QTableWidgetItem *cellule_montant(double v)
{
    // The cast brings both branches of the conditional to the same base pointer type.
    return v != 0.0 ? static_cast<QTableWidgetItem *>(outils::item_nombre(v)) : new QTableWidgetItem;
}

}  // namespace

// --- fiche ---

QWidget *OngletFournisseurs::_vue_fiche()
{
    fiche_fournisseur = new QComboBox;
    fiche_fournisseur->setMinimumWidth(260);
    fiche_coordonnees = new QLabel;
    fiche_coordonnees->setProperty("role", QStringLiteral("aide"));
    fiche_coordonnees->setWordWrap(true);
    // Contact details and notes are typed by users; plain text keeps a "<" in them from being read
    // as markup.
    fiche_coordonnees->setTextFormat(Qt::PlainText);
    fiche_solde = new QLabel;
    fiche_solde->setStyleSheet(QStringLiteral("font-size: 15pt; font-weight: 700;"));
    carte_report = new CarteChiffre(QStringLiteral("Report (début de période)"));
    carte_fiche_achats = new CarteChiffre(QStringLiteral("Achats de la période"));
    carte_fiche_paye = new CarteChiffre(QStringLiteral("Réglé sur la période"));
    carte_fiche_solde = new CarteChiffre(QStringLiteral("Solde fin de période"));
    releve_table = _tableau(ENTETES_RELEVE, 2);
    // The opening row must stay on top and the balances are read from top to bottom, so a click on
    // a header must not reorder the rows.
    releve_table->setSortingEnabled(false);
    table_articles_fournisseur = _tableau(ENTETES_ARTICLES, 0);
    table_articles_fournisseur->setMaximumHeight(170);
    bouton_fiche_reglement = new QPushButton(QStringLiteral("Nouveau règlement"));
    bouton_fiche_achat = new QPushButton(QStringLiteral("Nouvel achat…"));
    bouton_fiche_modifier = new QPushButton(QStringLiteral("Modifier le fournisseur…"));
    bouton_imprimer_releve = new QPushButton(QStringLiteral("Imprimer le relevé"));
    // The print button is left out of this list, since printing a statement changes no data.
    permissions::verrouiller_pour_lecture_seule({bouton_fiche_reglement, bouton_fiche_achat, bouton_fiche_modifier});

    auto *vue = new QWidget;
    auto *disposition = new QVBoxLayout(vue);
    auto *haut_conteneur = new QWidget;
    auto *haut = new RangeeSouple(haut_conteneur);
    haut->addWidget(new QLabel(QStringLiteral("Fournisseur")));
    haut->addWidget(fiche_fournisseur);
    haut->addWidget(fiche_solde);
    disposition->addWidget(haut_conteneur);
    disposition->addWidget(fiche_coordonnees);
    auto *cartes = new QHBoxLayout;
    for (CarteChiffre *c : {carte_report, carte_fiche_achats, carte_fiche_paye, carte_fiche_solde})
        cartes->addWidget(c, 1);
    disposition->addLayout(cartes);
    disposition->addWidget(new QLabel(QStringLiteral("Relevé de compte")));
    disposition->addWidget(releve_table, 1);
    disposition->addWidget(new QLabel(QStringLiteral("Ce que vous achetez à ce fournisseur (période)")));
    disposition->addWidget(table_articles_fournisseur);
    disposition->addWidget(
        _rangee_de_boutons({bouton_fiche_reglement, bouton_fiche_achat, bouton_fiche_modifier, bouton_imprimer_releve}));

    // Changing the entry from code fires this signal too, so filling the combo box or calling
    // setCurrentIndex can also reload the statement.
    connect(fiche_fournisseur, &QComboBox::currentIndexChanged, this,
            [this] { diagnostic::garder([this] { _rafraichir_fiche(); }); });
    // The id may be empty here and is passed on as such, unlike for the edit button below.
    connect(bouton_fiche_reglement, &QPushButton::clicked, this,
            [this] { diagnostic::garder([this] { preparer_paiement(_id_choisi(fiche_fournisseur)); }); });
    connect(bouton_fiche_achat, &QPushButton::clicked, this,
            [this] { diagnostic::garder([this] { nouvel_achat_multiple(_id_choisi(fiche_fournisseur)); }); });
    connect(bouton_fiche_modifier, &QPushButton::clicked, this, [this] {
        diagnostic::garder([this] {
            // Without this test an empty id would reach modifier_fournisseur, which falls back on
            // the row selected in the supplier list and could open a supplier other than the one
            // this view shows.
            if (const auto id = _id_choisi(fiche_fournisseur))
                modifier_fournisseur(id);
        });
    });
    connect(bouton_imprimer_releve, &QPushButton::clicked, this,
            [this] { diagnostic::garder([this] { imprimer_releve(); }); });
    return vue;
}

// Refills the whole view from the combo box's current entry and the current period. With no
// supplier, it empties both tables and replaces the other figures, then stops before any query.
void OngletFournisseurs::_rafraichir_fiche()
{
    const auto id = _id_choisi(fiche_fournisseur);
    if (!id) {
        releve_table->setRowCount(0);
        table_articles_fournisseur->setRowCount(0);
        fiche_solde->clear();
        fiche_coordonnees->setText(QStringLiteral("Aucun fournisseur."));
        // Les cartes ne gardent pas les chiffres du fournisseur montré avant.
        for (CarteChiffre *c : {carte_report, carte_fiche_achats, carte_fiche_paye, carte_fiche_solde})
            c->definir(QStringLiteral("—"));
        return;
    }
    const auto [debut, fin] = periode();
    // This one result supplies the contact details, the four cards and the statement rows, so they
    // all describe the same reading of the period.
    const depot_stock::ReleveFournisseur r = depot_stock::releve_fournisseur(*id, debut, fin);

    QStringList coordonnees;
    // Blank fields are dropped after trimming, so the separator appears only between real values:
    // a phone and an address alone give two parts and one dot.
    for (const char *champ : {"telephone", "email", "adresse", "notes"}) {
        const QString t = commun::texte_valeur(r.fournisseur.valeur(QString::fromLatin1(champ))).trimmed();
        if (!t.isEmpty())
            coordonnees.append(t);
    }
    fiche_coordonnees->setText(coordonnees.isEmpty() ? QStringLiteral("Pas de coordonnées (Modifier le fournisseur…).")
                                                     : coordonnees.join(QStringLiteral(" · ")));
    // This balance takes no dates, whereas the closing card uses r.solde_fin for the chosen
    // period. The two can therefore differ when the period ends in the past.
    fiche_solde->setText(QStringLiteral("Solde dû aujourd'hui : ") + montant(depot_stock::solde_fournisseur(*id)));
    carte_report->definir(montant(r.report));
    carte_fiche_achats->definir(montant(r.total_achats));
    carte_fiche_paye->definir(montant(r.total_paye));
    carte_fiche_solde->definir(montant(r.solde_fin));

    // The opening balance becomes row 0 and the movements follow. Three movements make four rows,
    // and a period without movements still shows one.
    QList<depot_stock::LigneReleve> lignes{ligne_report(debut, r.report)};
    lignes += r.lignes;
    releve_table->setRowCount(static_cast<int>(lignes.size()));
    for (int i = 0; i < lignes.size(); ++i) {
        const depot_stock::LigneReleve &l = lignes[i];
        releve_table->setItem(i, 0, new QTableWidgetItem(date_fr(l.date)));
        releve_table->setItem(i, 1, new QTableWidgetItem(l.nature));
        releve_table->setItem(i, 2, new QTableWidgetItem(l.libelle));
        releve_table->setItem(i, 3, new QTableWidgetItem(l.reference));
        releve_table->setItem(i, 4, cellule_montant(l.debit));
        releve_table->setItem(i, 5, cellule_montant(l.credit));
        // Unlike the two columns before it, the balance is written even when it is zero, because a
        // settled account is information in itself.
        releve_table->setItem(i, 6, outils::item_nombre(l.solde));
    }

    const QList<depot_stock::ArticleAchete> articles = depot_stock::articles_achetes_fournisseur(*id, debut, fin);
    // With sorting on, the table may move a row as soon as its sort column is set, and the
    // following setItem calls would land on another article's row. Sorting comes back once all
    // rows are filled.
    table_articles_fournisseur->setSortingEnabled(false);
    table_articles_fournisseur->setRowCount(static_cast<int>(articles.size()));
    for (int i = 0; i < articles.size(); ++i) {
        const depot_stock::ArticleAchete &a = articles[i];
        table_articles_fournisseur->setItem(i, 0, new outils::ItemTri(a.article));
        table_articles_fournisseur->setItem(i, 1, outils::item_nombre(a.quantite));
        table_articles_fournisseur->setItem(i, 2, outils::item_nombre(a.montant));
        table_articles_fournisseur->setItem(i, 3, outils::item_nombre(a.prix_moyen));
        table_articles_fournisseur->setItem(i, 4, outils::item_nombre(a.dernier_prix));
        // The cell shows the formatted date but carries the raw date as its sort key, so ordering
        // does not depend on the displayed text.
        table_articles_fournisseur->setItem(i, 5, new outils::ItemTri(date_fr(a.dernier), outils::CleTri(a.dernier)));
    }
    table_articles_fournisseur->setSortingEnabled(true);
}

void OngletFournisseurs::ouvrir_fiche(std::optional<qint64> fournisseur_id)
{
    // An id passed by the caller wins; otherwise the row selected in the supplier list is used.
    // With neither, the current tab stays as it is.
    const std::optional<qint64> id = fournisseur_id ? fournisseur_id : fournisseur_selectionne();
    if (!id)
        return;
    int index = fiche_fournisseur->findData(*id);
    if (index < 0) {
        // Un fournisseur archivé n'est pas dans la liste : il s'y ajoute.
        const auto fiche = depot_stock::obtenir_fournisseur(*id);
        // If the supplier cannot be found, the method leaves before changing either the combo box
        // or the tab.
        if (!fiche)
            return;
        fiche_fournisseur->addItem(commun::texte_valeur(fiche->valeur(QStringLiteral("nom"))), *id);
        // addItem appends, so the new entry is the last one: with five entries after the addition,
        // its index is 4.
        index = fiche_fournisseur->count() - 1;
    }
    fiche_fournisseur->setCurrentIndex(index);
    // The position is fixed in the code, so it must be updated if the order of the tabs changes.
    sous_onglets->setCurrentIndex(3);
    // setCurrentIndex emits nothing when the index is already the current one. This explicit call
    // makes sure the statement is reloaded in that case as well.
    _rafraichir_fiche();
}

// Reads the statement again instead of copying the table cells, so the page gets plain two-decimal
// figures. Returns an empty string when no supplier is chosen, which imprimer_releve takes as
// nothing to print.
QString OngletFournisseurs::html_releve() const
{
    const auto id = _id_choisi(fiche_fournisseur);
    if (!id)
        return {};
    const auto [debut, fin] = periode();
    const depot_stock::ReleveFournisseur r = depot_stock::releve_fournisseur(*id, debut, fin);
    QList<QVariantList> lignes{
        {date_fr(debut), QStringLiteral("Report"), QString(), QString(), QString(), QString(), imprime(r.report)}};
    // Zero purchases and payments are left blank, but the balance is always printed. A row with
    // debit 120, credit 0 and balance 220 gives "120.00", an empty cell and "220.00".
    for (const depot_stock::LigneReleve &l : r.lignes)
        lignes.append({date_fr(l.date), l.nature, l.libelle, l.reference, l.debit != 0.0 ? imprime(l.debit) : QString(),
                       l.credit != 0.0 ? imprime(l.credit) : QString(), imprime(l.solde)});
    // Open bounds are spelled out: no start date prints "début", and no end date prints today's
    // date, so the paper shows the day up to which it was drawn up.
    const QString sous_titre =
        QStringLiteral("Du ") + (debut.isEmpty() ? QStringLiteral("début") : date_fr(debut)) + QStringLiteral(" au ") +
        (fin.isEmpty() ? QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy")) : date_fr(fin));
    const QString note = QStringLiteral("Achats : ") + montant(r.total_achats) + QStringLiteral(" — Règlements : ") +
                         montant(r.total_paye) + QStringLiteral(" — Solde dû : ") + montant(r.solde_fin);
    return impression::html_tableau(
        QStringLiteral("Relevé fournisseur — ") + commun::texte_valeur(r.fournisseur.valeur(QStringLiteral("nom"))),
        {QStringLiteral("Date"), QStringLiteral("Nature"), QStringLiteral("Détail"), QStringLiteral("Référence"),
         QStringLiteral("Achat"), QStringLiteral("Règlement"), QStringLiteral("Solde")},
        lignes, sous_titre, {note}, 4);
}

// Opens the preview only if html_releve produced a page.
void OngletFournisseurs::imprimer_releve()
{
    const QString html = html_releve();
    if (!html.isEmpty())
        impression::apercu(this, html, QStringLiteral("Relevé fournisseur"));
}

// --- chiffre d'affaires ---

QWidget *OngletFournisseurs::_vue_ca()
{
    ca_total = new CarteChiffre(QStringLiteral("Total des achats de la période"));
    ca_premier = new CarteChiffre(QStringLiteral("Premier fournisseur"));
    ca_nombre = new CarteChiffre(QStringLiteral("Fournisseurs actifs sur la période"));
    // Only the first column exists at this point; the month, total and share columns depend on the
    // period and are set by _rafraichir_ca.
    table_ca = _tableau({QStringLiteral("Fournisseur")}, 0);
    // The total is an ordinary last row, and sorting would mix it with the suppliers.
    table_ca->setSortingEnabled(false);
    auto *imprimer = new QPushButton(QStringLiteral("Imprimer"));

    auto *vue = new QWidget;
    auto *disposition = new QVBoxLayout(vue);
    auto *cartes = new QHBoxLayout;
    for (CarteChiffre *c : {ca_total, ca_premier, ca_nombre})
        cartes->addWidget(c, 1);
    disposition->addLayout(cartes);
    disposition->addWidget(table_ca, 1);
    auto *bas = new QHBoxLayout;
    bas->addStretch(1);
    bas->addWidget(imprimer);
    disposition->addLayout(bas);

    connect(table_ca, &QTableWidget::doubleClicked, this,
            [this](const QModelIndex &index) { diagnostic::garder([this, index] { _ca_ouvrir(index); }); });
    connect(imprimer, &QPushButton::clicked, this, [this] { diagnostic::garder([this] { imprimer_ca(); }); });
    return vue;
}

// Turns a month key that starts with a four-digit year and has the month at position 5 into a
// label: "2024-03" gives 3, then MOIS[2], hence "mars 2024". A month outside 1 to 12 keeps its raw
// characters, so "2024-13" gives "13 2024".
QString OngletFournisseurs::_libelle_mois(const QString &m)
{
    const int numero = m.mid(5, 2).toInt();
    return (numero >= 1 && numero <= 12 ? MOIS[numero - 1] : m.mid(5, 2)) + QLatin1Char(' ') + m.left(4);
}

void OngletFournisseurs::_rafraichir_ca()
{
    const auto [debut, fin] = periode();
    auto ca = std::make_shared<depot_stock::ChiffreAffairesFournisseurs>(
        depot_stock::chiffre_affaires_fournisseurs(debut, fin));
    // Kept so that imprimer_ca can print these figures without a second query.
    _ca = ca;

    QStringList entetes{QStringLiteral("Fournisseur")};
    for (const QString &m : ca->mois)
        entetes.append(_libelle_mois(m));
    entetes << QStringLiteral("Total") << QStringLiteral("Part");
    const int nb_mois = static_cast<int>(ca->mois.size());
    // clear() removes the old headers as well as the cells, which matters because the number of
    // months changes with the period.
    table_ca->clear();
    table_ca->setColumnCount(static_cast<int>(entetes.size()));
    table_ca->setHorizontalHeaderLabels(entetes);
    table_ca->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // The call without a section number applies to all columns, so the stretch for the name column
    // has to come after it.
    table_ca->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    // One extra row holds the total; with no suppliers, the table has just that row.
    table_ca->setRowCount(static_cast<int>(ca->lignes.size()) + 1);

    QList<double> par_mois(nb_mois, 0.0);
    for (int r = 0; r < ca->lignes.size(); ++r) {
        const depot_stock::LigneChiffreAffaires &l = ca->lignes[r];
        auto *nom = new QTableWidgetItem(l.nom);
        // The id travels on the first cell, where _ca_ouvrir reads it back.
        nom->setData(Qt::UserRole, l.id);
        table_ca->setItem(r, 0, nom);
        for (int c = 0; c < nb_mois; ++c) {
            // A month in which the supplier sold nothing has no entry in the map and counts as 0,
            // which cellule_montant shows as a blank.
            const double v = l.par_mois.value(ca->mois[c], 0.0);
            par_mois[c] += v;
            table_ca->setItem(r, c + 1, cellule_montant(v));
        }
        table_ca->setItem(r, nb_mois + 1, outils::item_nombre(l.total));
        table_ca->setItem(r, nb_mois + 2, new QTableWidgetItem(part(l.part, true)));
    }
    const int derniere = static_cast<int>(ca->lignes.size());
    table_ca->setItem(derniere, 0, new QTableWidgetItem(QStringLiteral("Total")));
    // Adding doubles leaves tiny residues, for instance 0.1 + 0.2 gives 0.30000000000000004, so
    // each monthly sum is rounded to two decimals before display.
    for (int c = 0; c < nb_mois; ++c)
        table_ca->setItem(derniere, c + 1, outils::item_nombre(commun::nombres::arrondir(par_mois[c], 2)));
    table_ca->setItem(derniere, nb_mois + 1, outils::item_nombre(ca->total));
    // The share cell is empty but must exist, because the loop that sets the bold font calls
    // item() on each column and uses the pointer without a test.
    table_ca->setItem(derniere, nb_mois + 2, new QTableWidgetItem);
    QFont gras = table_ca->font();
    gras.setBold(true);
    for (int c = 0; c < table_ca->columnCount(); ++c)
        table_ca->item(derniere, c)->setFont(gras);

    ca_total->definir(montant(ca->total));
    // first() requires a non-empty list. The name shown is the repository's first row, since
    // nothing is sorted here, so this card relies on that order.
    if (ca->lignes.isEmpty())
        ca_premier->definir(QStringLiteral("—"), QString());
    else
        ca_premier->definir(ca->lignes.first().nom,
                            montant(ca->lignes.first().total) + QStringLiteral(" — ") + part(ca->lignes.first().part, true));
    ca_nombre->definir(QString::number(ca->lignes.size()));
}

// Opens the statement of the double-clicked row. The total row carries no id in its first cell, so
// double-clicking it does nothing.
void OngletFournisseurs::_ca_ouvrir(const QModelIndex &index)
{
    const QTableWidgetItem *item = table_ca->item(index.row(), 0);
    if (!item)
        return;
    const QVariant id = item->data(Qt::UserRole);
    if (id.isValid() && !id.isNull())
        ouvrir_fiche(id.toLongLong());
}

void OngletFournisseurs::imprimer_ca()
{
    // This local copy shares ownership, so the figures stay alive until the end of the method even
    // if a refresh replaces _ca meanwhile.
    std::shared_ptr<const depot_stock::ChiffreAffairesFournisseurs> ca = _ca;
    const auto [debut, fin] = periode();
    // Covers a print requested before the first refresh; the result loaded here is used for this
    // page and not stored in _ca.
    if (!ca)
        ca = std::make_shared<depot_stock::ChiffreAffairesFournisseurs>(
            depot_stock::chiffre_affaires_fournisseurs(debut, fin));
    // The page keeps one total per supplier and leaves out the monthly columns, whose number
    // varies with the period.
    QList<QVariantList> lignes;
    for (const depot_stock::LigneChiffreAffaires &l : ca->lignes)
        lignes.append({l.nom, imprime(l.total), part(l.part, false)});
    // With a zero total there is nothing to share out, so the percentage cell stays blank instead
    // of claiming 100 %.
    lignes.append({QStringLiteral("Total"), imprime(ca->total),
                   ca->total != 0.0 ? QStringLiteral("100 %") : QString()});
    const QString sous_titre = QStringLiteral("Du ") + (debut.isEmpty() ? QStringLiteral("début") : date_fr(debut)) +
                               QStringLiteral(" au ") + (fin.isEmpty() ? QStringLiteral("aujourd’hui") : date_fr(fin));
    impression::apercu(this,
                       impression::html_tableau(QStringLiteral("Chiffre d'affaires par fournisseur (achats)"),
                                                {QStringLiteral("Fournisseur"), QStringLiteral("Achats"),
                                                 QStringLiteral("Part")},
                                                lignes, sous_titre, {}, 1),
                       QStringLiteral("Chiffre d'affaires fournisseurs"));
}

}  // namespace tavustock::ui::onglet_fournisseurs
