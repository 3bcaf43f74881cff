/*
 * Shows the stock of one day, valued at cost price, and turns the same rows into a printed page
 * and an export. A change of search text, source or date reaches rafraichir, which rereads the
 * rows through _lignes_valorisees and rebuilds the table and the summary below it. A price typed
 * in the table goes through _prix_change, which stores it and refreshes again. The _chargement
 * flag is up while the table is being filled, so that the fill is not taken for typing. Printing
 * and export read the rows afresh instead of copying the table.
 */
#include "tavustock/ui/onglet_inventaire.h"

#include "app/ui/widgets.h"
#include "commun/nombres.h"
#include "commun/texte.h"
#include "diagnostic.h"
#include "permissions_ecrans.h"
#include "tavustock/ui/impression.h"
#include "tavustock/ui/widgets.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <map>

namespace tavustock::ui::onglet_inventaire {

namespace depot_stock = tavustock::depot;
namespace outils = tavustock::ui::widgets;
using commun::Enregistrement;

namespace {

// Threshold under which a quantity counts as zero: 1e-12 left over from additions is nil, 0.01 is
// not.
constexpr double ZERO = 1e-9;

const QString AIDE = QStringLiteral(
    "Quantité en stock à la date choisie, dans la source choisie (« Tous les dépôts » additionne toutes les "
    "sources). Valorisation = quantité × prix de revient. Double-cliquez sur un prix de revient pour le saisir ou "
    "le modifier ; un article sans prix de revient n'est pas valorisé (—).");

double reel(const QVariant &v)
{
    if (!v.isValid() || v.isNull() || v.toString().isEmpty())
        return 0.0;
    return v.toDouble();
}

bool absente(const QVariant &v) { return !v.isValid() || v.isNull(); }

// Une fois son contenu complet posé : texte, place, drapeaux, couleur, info-bulle.
outils::ItemTri *cellule(const QString &texte, bool a_droite)
{
    auto *item = new outils::ItemTri(texte);
    item->setTextAlignment(a_droite ? (Qt::AlignRight | Qt::AlignVCenter) : (Qt::AlignLeft | Qt::AlignVCenter));
    // Cells are read-only by default; _remplir_ligne gives the flag back to the price cell alone.
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    return item;
}

// Raises the flag for the length of a block and lowers it on any exit, exceptions included. It
// sets false rather than the earlier value, so two guards on the same flag must not be nested.
struct GardeChargement {
    explicit GardeChargement(bool &drapeau) : drapeau_(drapeau) { drapeau_ = true; }
    ~GardeChargement() { drapeau_ = false; }
    bool &drapeau_;
};

} // namespace

QString fmt(const QVariant &valeur)
{
    // Formats through two helpers and compares their signs: -0.001 comes out of texte_francais
    // without a sign, texte_fixe still begins with a minus, and the result is "-0,00". An absent
    // value is written as zero, so callers that want a dash must test for it first.
    const double v = reel(valeur);
    QString texte = commun::nombres::texte_francais(v, 2);
    // texte_francais efface le signe d'un négatif arrondi à zéro ; ici il reste.
    if (!texte.startsWith(u'-') && commun::nombres::texte_fixe(v, 2).startsWith(u'-'))
        texte.prepend(u'-');
    return texte;
}

// The widgets are created without a parent and become children of the page once their layouts are
// attached to it. Signals are connected before the first load, but recharger_sources blocks those
// of the source list, so the closing rafraichir does the first fill.
OngletInventaire::OngletInventaire(QWidget *parent) : QWidget(parent)
{
    recherche = new QLineEdit;
    recherche->setPlaceholderText(QStringLiteral("Rechercher un article…"));
    source = new QComboBox;
    source->setMinimumWidth(220);
    date_inventaire = new app::ui::widgets::DateSaisie(QDate::currentDate());
    date_inventaire->setToolTip(QStringLiteral("Le stock tel qu'il était à la fin de cette journée."));
    imprimer_btn = new QPushButton(QStringLiteral("Aperçu / Imprimer"));

    tableau = new QTableWidget(0, ENTETES.size());
    tableau->setHorizontalHeaderLabels(ENTETES);
    tableau->setSelectionBehavior(QAbstractItemView::SelectRows);
    tableau->setAlternatingRowColors(true);
    // Sorting must stay off during the fill: _remplir_ligne places five cells by row number, and a
    // sort between two setItem calls would scatter them over different rows.
    tableau->setSortingEnabled(false);
    QHeaderView *entete = tableau->horizontalHeader();
    entete->setSectionResizeMode(COL_ARTICLE, QHeaderView::Stretch);
    for (int c : {COL_UNITE, COL_QTE, COL_PRIX, COL_VALEUR})
        entete->setSectionResizeMode(c, QHeaderView::ResizeToContents);

    info = new QLabel(AIDE);
    info->setWordWrap(true);
    resume = new QLabel;
    resume->setStyleSheet(QStringLiteral("font-weight: 600;"));
    resume->setWordWrap(true);

    auto *rangee = new app::ui::widgets::RangeeSouple;
    rangee->addWidget(new QLabel(QStringLiteral("Article :")));
    rangee->addWidget(recherche);
    rangee->addSpacing(12);
    rangee->addWidget(new QLabel(QStringLiteral("Source :")));
    rangee->addWidget(source);
    rangee->addSpacing(12);
    rangee->addWidget(new QLabel(QStringLiteral("Inventaire au")));
    rangee->addWidget(date_inventaire);
    rangee->addWidget(imprimer_btn);
    auto *disposition = new QVBoxLayout(this);
    disposition->addLayout(rangee);
    disposition->addWidget(info);
    disposition->addWidget(tableau, 1);
    disposition->addWidget(resume);

    connect(recherche, &QLineEdit::textChanged, this, diagnostic::garde([this](const QString &) { rafraichir(); }));
    connect(source, &QComboBox::currentIndexChanged, this, diagnostic::garde([this](int) { rafraichir(); }));
    connect(date_inventaire, &QDateEdit::dateChanged, this, diagnostic::garde([this](QDate) { rafraichir(); }));
    connect(imprimer_btn, &QPushButton::clicked, this, diagnostic::garde([this] { imprimer(); }));
    // itemChanged fires for changes made by code as well as by the user; _prix_change sorts them
    // out with _chargement and the column number.
    connect(tableau, &QTableWidget::itemChanged, this,
            diagnostic::garde([this](QTableWidgetItem *item) { _prix_change(item); }));

    permissions::verrouiller_pour_lecture_seule({imprimer_btn});
    // The price cells keep their editable flag for a read-only user; it is the lack of an edit
    // trigger that stops a double-click from opening the editor.
    if (!permissions::peut_modifier())
        tableau->setEditTriggers(QAbstractItemView::NoEditTriggers);
    recharger_sources();
    rafraichir();
}

// The choice is kept by its text, not by its id, so a renamed depot counts as gone and the list
// falls back to its first entry.
void OngletInventaire::recharger_sources()
{
    const QString choisie = source->currentText();
    // Clearing and refilling moves the current index, which would run rafraichir on a half-filled
    // list. Signals stay blocked to the end of the method, so the caller has to refresh
    // afterwards.
    const QSignalBlocker bloque(source);
    source->clear();
    // Added without data: _lignes_valorisees reads that missing id as "no depot filter".
    source->addItem(TOUS_LES_DEPOTS);
    for (const Enregistrement &d : depot_stock::lister_depots(true))
        source->addItem(d.valeur(QStringLiteral("nom")).toString(), d.valeur(QStringLiteral("id")));
    // findText gives -1 when the old name is not found, and max turns it into 0, the entry for all
    // depots.
    source->setCurrentIndex(std::max(0, source->findText(choisie, Qt::MatchExactly)));
}

void OngletInventaire::actualiser_complet()
{
    recharger_sources();
    rafraichir();
}

QString OngletInventaire::date_iso() const { return date_inventaire->date().toString(QStringLiteral("yyyy-MM-dd")); }

QString OngletInventaire::date_affichee() const
{
    return date_inventaire->date().toString(QStringLiteral("dd/MM/yyyy"));
}

// Single source of rows for the screen, the print and the export, so all three follow the same
// filters. The widgets are read at the time of the call.
std::pair<Lignes, depot_stock::TotauxInventaire> OngletInventaire::_lignes_valorisees() const
{
    const QVariant donnee = source->currentData();
    const std::optional<qint64> depot_id =
        donnee.isValid() && !donnee.isNull() ? std::optional<qint64>(donnee.toLongLong()) : std::nullopt;
    const QString texte = recherche->text().trimmed();
    Lignes brutes;
    // Today and later dates use the current stock. An earlier day is asked for as a period that
    // starts and ends on that day: 5 March gives inventaire_periode("…-03-05", "…-03-05").
    if (date_inventaire->date() >= QDate::currentDate()) {
        brutes = depot_stock::inventaire_valorise(depot_id, true, texte);
    } else {
        const QString jour = date_iso();
        brutes = depot_stock::inventaire_periode(jour, jour, depot_id, true, texte);
    }
    return depot_stock::valoriser_inventaire(brutes);
}

// Adds up quantities by trimmed unit name, with blank units gathered under "Sans unité". Negative
// quantities are subtracted: 10 and -3 in the same unit give 7.
QList<std::pair<QString, double>> OngletInventaire::totaux_par_unite(const Lignes &lignes)
{
    QList<std::pair<QString, double>> totaux;
    for (const Enregistrement &l : lignes) {
        QString unite = commun::texte_valeur(l.valeur(QStringLiteral("unite"))).trimmed();
        if (unite.isEmpty())
            unite = QStringLiteral("Sans unité");
        auto it = std::find_if(totaux.begin(), totaux.end(), [&](const auto &p) { return p.first == unite; });
        // append may move the list's storage and invalidate iterators, so the iterator is taken
        // again from the end before it is used.
        if (it == totaux.end())
            totaux.append({unite, 0.0}), it = totaux.end() - 1;
        it->second += reel(l.valeur(QStringLiteral("quantite")));
    }
    const QString metre = QStringLiteral("Mètre");
    // The first test applies only when exactly one side is "Mètre"; otherwise plain text order
    // decides. "Rouleau", "Mètre", "Kg" become "Mètre", "Kg", "Rouleau".
    std::sort(totaux.begin(), totaux.end(), [&](const auto &a, const auto &b) {
        if ((a.first == metre) != (b.first == metre))
            return a.first == metre;
        return a.first < b.first;
    });
    return totaux;
}

QString OngletInventaire::texte_total_unite(const QString &unite, double total)
{
    const QString nombre = fmt(total);
    if (unite == QStringLiteral("Mètre"))
        return nombre + QStringLiteral(" m");
    if (unite == QStringLiteral("Quantité") || unite == QStringLiteral("Pièce") || unite == QStringLiteral("Unité")) {
        QString court = nombre;
        // Trailing zeros go first, then a bare comma: "12,00" becomes "12," then "12", and "2,50"
        // becomes "2,5". The comma stops the loop, so the zeros of "100,00" that belong to the
        // whole part survive.
        while (court.endsWith(u'0'))
            court.chop(1);
        if (court.endsWith(u','))
            court.chop(1);
        return court + QStringLiteral(" pièce(s)");
    }
    return nombre + QStringLiteral(" ") + unite;
}

void OngletInventaire::rafraichir()
{
    const auto [lignes, totaux] = _lignes_valorisees();
    {
        // Without the flag, each price cell written below would come back through itemChanged and
        // be saved as if typed. The inner block ends the guard before the header and summary are
        // updated.
        GardeChargement garde(_chargement);
        // The rows must exist before the fill, since setItem needs a valid row number.
        tableau->setRowCount(static_cast<int>(lignes.size()));
        // Declared after the guard, so it is destroyed first, while the flag is still up.
        const auto rapide = outils::remplissage_rapide(tableau);
        for (int i = 0; i < lignes.size(); ++i)
            _remplir_ligne(i, lignes[i]);
    }
    tableau->horizontalHeaderItem(COL_QTE)->setText(QStringLiteral("Quantité au ") + date_affichee());

    QString texte = QString::number(totaux.nb_articles) + QStringLiteral(" article(s) — Valeur totale de l'inventaire : ")
                    + fmt(totaux.valeur) + QStringLiteral(" DH — Source : ") + source->currentText()
                    + QStringLiteral(" — Inventaire au ") + date_affichee();
    const auto par_unite = totaux_par_unite(lignes);
    if (!par_unite.isEmpty()) {
        QStringList morceaux;
        for (const auto &[unite, total] : par_unite)
            morceaux << texte_total_unite(unite, total);
        texte += QStringLiteral("\nTotal en stock : ") + morceaux.join(QStringLiteral("   ·   "));
    }
    if (totaux.nb_sans_prix != 0)
        texte += QStringLiteral("\n⚠ ") + QString::number(totaux.nb_sans_prix)
                 + QStringLiteral(" article(s) en stock sans prix de revient : non valorisés, donc absents de ce total.");
    resume->setText(texte);
}

void OngletInventaire::_remplir_ligne(int rang, const Enregistrement &ligne)
{
    const double quantite = reel(ligne.valeur(QStringLiteral("quantite")));
    const double prix = reel(ligne.valeur(QStringLiteral("prix_revient")));
    const QVariant valeur = ligne.valeur(QStringLiteral("valeur"));

    auto *article = cellule(commun::texte_valeur(ligne.valeur(QStringLiteral("article_nom"))), false);
    auto *unite = cellule(commun::texte_valeur(ligne.valeur(QStringLiteral("unite"))), false);
    auto *qte = cellule(fmt(quantite), true);
    if (quantite < 0)
        qte->setForeground(outils::couleur(QStringLiteral("alerte")));
    // A price of zero or less shows as an empty cell, which matches _prix_change, where an emptied
    // cell is stored as 0.
    auto *cout = cellule(prix > 0 ? fmt(prix) : QString(), true);
    cout->setFlags(cout->flags() | Qt::ItemIsEditable);
    cout->setToolTip(QStringLiteral("Double-cliquez pour saisir le prix de revient"));
    // The article id travels on the price cell because _prix_change receives nothing but that
    // item.
    cout->setData(Qt::UserRole, ligne.valeur(QStringLiteral("article_id")));
    auto *val = cellule(absente(valeur) ? NON_VALORISE : fmt(valeur), true);
    // A missing value is highlighted only when there is stock to value; with a quantity of zero
    // the dash stays plain.
    if (absente(valeur) && std::abs(quantite) > ZERO) {
        val->setForeground(outils::couleur(QStringLiteral("proche")));
        val->setToolTip(QStringLiteral("Prix de revient manquant : cet article n'est pas valorisé"));
    }
    tableau->setItem(rang, COL_ARTICLE, article);
    tableau->setItem(rang, COL_UNITE, unite);
    tableau->setItem(rang, COL_QTE, qte);
    tableau->setItem(rang, COL_PRIX, cout);
    tableau->setItem(rang, COL_VALEUR, val);
}

void OngletInventaire::_prix_change(QTableWidgetItem *item)
{
    if (_chargement || item->column() != COL_PRIX)
        return;
    // Text and id are copied out first, because each rafraichir below replaces the table's cells,
    // this item included.
    const QString texte = item->text().trimmed();
    const qint64 article_id = item->data(Qt::UserRole).toLongLong();
    double prix = 0.0;
    if (!texte.isEmpty()) {
        const depot_stock::LectureNombre lu = depot_stock::lire_nombre(texte);
        if (lu.message || !lu.valeur) {
            QMessageBox::warning(this, QStringLiteral("Prix invalide"),
                                 QStringLiteral("Entrez un nombre valide (ex. 18,50)."));
            // Refreshing puts the stored price back in place of the refused text.
            rafraichir();
            return;
        }
        prix = *lu.valeur;
    }
    if (prix < 0) {
        QMessageBox::warning(this, QStringLiteral("Prix invalide"),
                             QStringLiteral("Le prix de revient ne peut pas être négatif."));
        rafraichir();
        return;
    }
    depot_stock::definir_prix_revient(article_id, prix);
    // The new price also changes the row's value, the total and the count of unpriced articles, so
    // everything is reread rather than this cell alone.
    rafraichir();
}

// --- Impression et export ---

std::pair<Lignes, depot_stock::TotauxInventaire> OngletInventaire::lignes_a_imprimer() const
{
    auto [lignes, totaux] = _lignes_valorisees();
    Lignes gardees;
    // The absolute value keeps negative stock: -3 is printed, 0 is dropped. The totals are passed
    // on as computed before this filter, so the total value agrees with the screen.
    for (const Enregistrement &l : lignes)
        if (std::abs(reel(l.valeur(QStringLiteral("quantite")))) > ZERO)
            gardees << l;
    return {gardees, totaux};
}

// Builds five cells per row to match the five headings: articles, then one total per unit, then
// the overall value. A missing price prints as a dash here, whereas the screen leaves the cell
// empty for typing.
QString OngletInventaire::html_document() const
{
    const auto [lignes, totaux] = lignes_a_imprimer();
    QList<QVariantList> rangs;
    for (const Enregistrement &l : lignes) {
        const double prix = reel(l.valeur(QStringLiteral("prix_revient")));
        const QVariant valeur = l.valeur(QStringLiteral("valeur"));
        rangs << QVariantList{commun::texte_valeur(l.valeur(QStringLiteral("article_nom"))),
                              commun::texte_valeur(l.valeur(QStringLiteral("unite"))),
                              fmt(reel(l.valeur(QStringLiteral("quantite")))), prix > 0 ? fmt(prix) : NON_VALORISE,
                              absente(valeur) ? NON_VALORISE : fmt(valeur)};
    }
    // Totals are made from the kept rows, so a unit whose articles are all at zero gets no line
    // here, though it does appear in the on-screen summary.
    for (const auto &[unite, total] : totaux_par_unite(lignes))
        rangs << QVariantList{QStringLiteral("Total ") + unite.toLower(), QString(), texte_total_unite(unite, total),
                              QString(), QString()};
    rangs << QVariantList{QStringLiteral("Valeur totale"), QString(), QString(), QString(), fmt(totaux.valeur)};

    const QVariantList entetes{ENTETES[0], ENTETES[1], QStringLiteral("Quantité au ") + date_affichee(), ENTETES[3],
                               ENTETES[4]};
    QStringList notes;
    if (totaux.nb_sans_prix != 0)
        notes << QString::number(totaux.nb_sans_prix)
                     + QStringLiteral(" article(s) en stock sans prix de revient ne sont pas valorisés et ne figurent "
                                      "pas dans le total.");
    const QString sous_titre =
        QStringLiteral("Source : ") + source->currentText() + QStringLiteral(" — Inventaire au ") + date_affichee();
    return impression::html_tableau(QStringLiteral("Inventaire valorisé"), entetes, rangs, sous_titre, notes);
}

app::ui::export_excel::DonneesExport OngletInventaire::donnees_export() const
{
    // Same rows as the print, but quantities, prices and values stay numbers instead of formatted
    // text, and a missing price or value is an empty QVariant rather than a dash or a 0.
    const auto [lignes, totaux] = lignes_a_imprimer();
    app::ui::export_excel::DonneesExport d;
    d.titre = QStringLiteral("Inventaire au ") + date_affichee();
    d.entetes = {ENTETES[0], ENTETES[1], QStringLiteral("Quantité au ") + date_affichee(), ENTETES[3], ENTETES[4]};
    for (const Enregistrement &l : lignes) {
        const double prix = reel(l.valeur(QStringLiteral("prix_revient")));
        const QVariant valeur = l.valeur(QStringLiteral("valeur"));
        d.lignes << QVariantList{commun::texte_valeur(l.valeur(QStringLiteral("article_nom"))),
                                 commun::texte_valeur(l.valeur(QStringLiteral("unite"))),
                                 reel(l.valeur(QStringLiteral("quantite"))), prix > 0 ? QVariant(prix) : QVariant(),
                                 absente(valeur) ? QVariant() : QVariant(valeur.toDouble())};
    }
    // The unit goes in its own column so that the total beside it stays a plain number.
    for (const auto &[unite, total] : totaux_par_unite(lignes))
        d.lignes << QVariantList{QStringLiteral("Total ") + unite.toLower(), unite, total, QVariant(), QVariant()};
    d.lignes << QVariantList{QStringLiteral("Valeur totale"), QString(), QVariant(), QVariant(), totaux.valeur};
    return d;
}

void OngletInventaire::imprimer()
{
    impression::apercu(this, html_document(), QStringLiteral("Inventaire valorisé"));
}

} // namespace tavustock::ui::onglet_inventaire
