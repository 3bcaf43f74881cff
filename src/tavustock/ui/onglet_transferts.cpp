// Page « Transferts » : formulaire, stock disponible au départ, liste et suppression.
#include "tavustock/ui/onglet_transferts.h"

#include "app/annee.h"
#include "app/ui/douchette.h"
#include "commun/erreurs.h"
#include "commun/nombres.h"
#include "permissions_ecrans.h"
#include "tavustock/config.h"
#include "tavustock/depot.h"
#include "tavustock/ui/widgets.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace tavustock::ui::onglet_transferts {

namespace depot_stock = tavustock::depot;
namespace outils = tavustock::ui::widgets;
using app::ui::widgets::ChampDecimal;
using app::ui::widgets::DateSaisie;
using commun::Enregistrement;

namespace {

QString texte(const Enregistrement& ligne, const char* colonne)
{
    return commun::texte_valeur(ligne.valeur(QString::fromLatin1(colonne)));
}

QLabel* etiquette(const QString& texte_etiquette, const QString& role)
{
    auto* label = new QLabel(texte_etiquette);
    label->setProperty("role", role);
    return label;
}

// Adding the first entry to an empty combo box makes it current, so the first depot is selected on
// return. Signals are not blocked: once the page is connected, filling depuis also runs
// _afficher_disponible.
void remplir_depots(QComboBox* liste, const QList<Enregistrement>& depots)
{
    liste->clear();
    for (const auto& d : depots)
        liste->addItem(texte(d, "nom"), d.valeur(QStringLiteral("id")));
}

}  // namespace

// Works by position on the first ten characters: "2024-03-09 14:20" is cut to "2024-03-09", then
// day (from 8), month (from 5) and year (first 4) give "09/03/2024". The ten characters are not
// checked to be a date.
QString _date_fr(const QVariant& date)
{
    const QString dix = commun::texte_valeur(date).left(10);
    if (dix.size() != 10)
        return dix;
    return dix.mid(8, 2) + QLatin1Char('/') + dix.mid(5, 2) + QLatin1Char('/') + dix.left(4);
}

// The connections come before recharger_listes, so the availability label already follows the
// lists while they are first filled. Only the two buttons are handed to the read-only lock; the
// form and the table are not.
OngletTransferts::OngletTransferts(QWidget* parent) : QWidget(parent)
{
    article = new QComboBox;
    article->setEditable(true);
    // The field accepts free text such as a barcode; this keeps Enter from adding that text to the
    // list as if it were an article.
    article->setInsertPolicy(QComboBox::NoInsert);
    article->lineEdit()->setPlaceholderText(QStringLiteral("Choisissez ou scannez un article…"));
    depuis = new QComboBox;
    vers = new QComboBox;
    disponible = etiquette(QString(), QStringLiteral("aide"));
    quantite = new ChampDecimal;
    // The lower bound keeps negative quantities out, so the direction of a transfer comes only
    // from the two depots.
    quantite->setRange(0, 99999999);
    quantite->setDecimals(2);
    date = new DateSaisie(QDate::currentDate());
    date->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    notes = new QLineEdit;
    notes->setPlaceholderText(QStringLiteral("Facultatif : camion, chauffeur, raison…"));
    bouton_enregistrer = new QPushButton(QStringLiteral("Enregistrer le transfert"));
    bouton_enregistrer->setProperty("role", QStringLiteral("primaire"));

    auto* formulaire = new QFormLayout;
    formulaire->addRow(QStringLiteral("Article"), article);
    formulaire->addRow(QStringLiteral("Depuis le dépôt"), depuis);
    formulaire->addRow(QString(), disponible);
    formulaire->addRow(QStringLiteral("Vers le dépôt"), vers);
    formulaire->addRow(QStringLiteral("Quantité"), quantite);
    formulaire->addRow(QStringLiteral("Date"), date);
    formulaire->addRow(QStringLiteral("Notes"), notes);
    groupe = new QGroupBox(QStringLiteral("Nouveau transfert"));
    groupe->setMinimumWidth(430);
    groupe->setMaximumWidth(520);
    auto* contenu = new QVBoxLayout(groupe);
    contenu->addLayout(formulaire);
    auto* rangee_bouton = new QHBoxLayout;
    rangee_bouton->addStretch();
    rangee_bouton->addWidget(bouton_enregistrer);
    contenu->addLayout(rangee_bouton);

    titre = etiquette(QStringLiteral("Transferts enregistrés"), QStringLiteral("titre_section"));
    tableau = new QTableWidget(0, static_cast<int>(COLONNES.size()));
    tableau->setHorizontalHeaderLabels(COLONNES);
    tableau->setSelectionBehavior(QAbstractItemView::SelectRows);
    tableau->setSelectionMode(QAbstractItemView::SingleSelection);
    tableau->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tableau->setAlternatingRowColors(true);
    tableau->verticalHeader()->hide();
    // Columns before the last fit their content; the last one, the notes, takes the remaining
    // width.
    for (int colonne = 0; colonne + 1 < tableau->columnCount(); ++colonne)
        tableau->horizontalHeader()->setSectionResizeMode(colonne, QHeaderView::ResizeToContents);
    tableau->horizontalHeader()->setSectionResizeMode(tableau->columnCount() - 1, QHeaderView::Stretch);
    resume = etiquette(QString(), QStringLiteral("aide"));
    bouton_supprimer = new QPushButton(QStringLiteral("Supprimer le transfert"));

    auto* colonne_droite = new QVBoxLayout;
    colonne_droite->addWidget(titre);
    colonne_droite->addWidget(tableau, 1);
    auto* bas = new QHBoxLayout;
    bas->addWidget(resume, 1);
    bas->addWidget(bouton_supprimer);
    colonne_droite->addLayout(bas);

    auto* page = new QHBoxLayout(this);
    page->setContentsMargins(12, 12, 12, 12);
    page->setSpacing(14);
    page->addWidget(groupe, 0, Qt::AlignTop);
    page->addLayout(colonne_droite, 1);

    connect(article, &QComboBox::currentTextChanged, this, &OngletTransferts::_afficher_disponible);
    connect(depuis, &QComboBox::currentIndexChanged, this, &OngletTransferts::_afficher_disponible);
    app::ui::douchette::brancher(article, {}, [this](const QString&) { _afficher_disponible(); });
    connect(bouton_enregistrer, &QPushButton::clicked, this, &OngletTransferts::enregistrer);
    connect(bouton_supprimer, &QPushButton::clicked, this, &OngletTransferts::supprimer);

    permissions::verrouiller_pour_lecture_seule({bouton_enregistrer, bouton_supprimer});
    recharger_listes();
}

// The stock repository is called without a guard here, so an exception reaches the caller, the
// constructor included. The article and both depots chosen before the call are lost, while
// quantity, date and notes stay.
void OngletTransferts::recharger_listes()
{
    article->clear();
    for (const auto& a : depot_stock::lister_articles(true))
        article->addItem(texte(a, "nom"), a.valeur(QStringLiteral("id")));
    // The first article added became current by itself. Index -1 undoes that and empties the
    // field, so that nobody transfers an article they did not choose.
    article->setCurrentIndex(-1);
    const QList<Enregistrement> depots = depot_stock::lister_depots(true);
    // Both lists come from the same reading, so an index means the same depot in each.
    remplir_depots(depuis, depots);
    remplir_depots(vers, depots);
    // With two depots or more, the form starts from index 0 towards index 1. With a single one,
    // index 1 does not exist and both lists stay on the same depot.
    if (vers->count() > 1)
        vers->setCurrentIndex(1);
    rafraichir();
}

// Looks up the typed text rather than currentData(): a scanned barcode is not an entry of the
// list, so the current index could still point at another article.
std::optional<Enregistrement> OngletTransferts::_article() const
{
    return depot_stock::trouver_article(article->currentText());
}

// Runs on each change of article text or departure depot, and again after a transfer is saved or
// deleted, as both alter the stock shown. A half-typed name that finds no article, or an empty
// depot list, clears the label instead of leaving the figure of the previous choice.
void OngletTransferts::_afficher_disponible()
{
    const auto fiche = _article();
    const QVariant depot_id = depuis->currentData();
    if (!fiche || !depot_id.isValid()) {
        disponible->clear();
        return;
    }
    const double stock =
        depot_stock::stock_article(fiche->valeur(QStringLiteral("id")).toLongLong(), depot_id.toLongLong());
    // Only two labels exist: the metre unit gives "m", and whatever else the article carries gives
    // "pièce(s)".
    const QString unite =
        texte(*fiche, "unite") == tavustock::config::UNITE_METRE ? QStringLiteral("m") : QStringLiteral("pièce(s)");
    disponible->setText(QStringLiteral("Disponible : ") + commun::nombres::texte_francais(stock, 2)
                        + QLatin1Char(' ') + unite);
}

// Checks that an article and two depot ids are there, then tries the transfer without forcing it.
// A refusal for lack of stock becomes a question, and a yes sends the transfer again with the
// forcing argument; other refusals are only shown. In each case that stops early, the form keeps
// what was typed.
void OngletTransferts::enregistrer()
{
    const auto fiche = _article();
    if (!fiche) {
        QMessageBox::warning(this, QStringLiteral("Article inconnu"),
                             QStringLiteral("Choisissez l'article à transférer."));
        return;
    }
    const QVariant de = depuis->currentData();
    const QVariant a = vers->currentData();
    // An id is missing only when a list has no current entry, as with no depot at all.
    if (!de.isValid() || !a.isValid()) {
        QMessageBox::warning(this, QStringLiteral("Dépôts"),
                             QStringLiteral("Créez d'abord au moins deux dépôts (Outils > Gérer les dépôts)."));
        return;
    }
    // The values are read once, before any question, so that the second attempt sends exactly what
    // the first one did.
    const qint64 article_id = fiche->valeur(QStringLiteral("id")).toLongLong();
    const double qte = quantite->value();
    const QString jour = date->date().toString(QStringLiteral("yyyy-MM-dd"));
    const QString note = notes->text();
    QString code;
    try {
        code = depot_stock::transferer(article_id, de.toLongLong(), a.toLongLong(), qte, jour, note);
    } catch (const commun::ErreurValeur& refus) {
        const QString message = refus.message();
        // The two kinds of refusal are told apart by this word in the message, case included.
        // Rewording the message in the stock repository without it would turn the question into a
        // plain refusal.
        if (!message.contains(QStringLiteral("insuffisant"))) {
            QMessageBox::warning(this, QStringLiteral("Transfert impossible"), message);
            return;
        }
        if (!outils::confirmer(this, QStringLiteral("Stock insuffisant"),
                               message + QStringLiteral("\n\nTransférer quand même ?"), true))
            return;
        // The final true asks for the transfer despite the missing stock. This call sits in the
        // handler, outside the try, so an ErreurValeur raised here is not caught by this method.
        code = depot_stock::transferer(article_id, de.toLongLong(), a.toLongLong(), qte, jour, note, true);
    }
    // Reached only after a successful transfer. Article, depots and date stay in place, ready for
    // another transfer of the same kind.
    quantite->setValue(0);
    notes->clear();
    rafraichir();
    _afficher_disponible();
    // Must come after rafraichir, which writes the number of transfers into the same label and
    // would erase the confirmation.
    resume->setText(QStringLiteral("Transfert ") + code + QStringLiteral(" enregistré."));
}

void OngletTransferts::rafraichir()
{
    const app::annee::Bornes bornes = app::annee::bornes();
    const QList<Enregistrement> transferts = depot_stock::lister_transferts(bornes.debut, bornes.fin);
    // Going through zero rows drops the old cells and the current row, so supprimer cannot act on
    // a selection made before the reload. This class does not turn sorting on, and the loop relies
    // on that: rang must stay the same row until its last cell is set.
    tableau->setRowCount(0);
    tableau->setRowCount(static_cast<int>(transferts.size()));
    for (int rang = 0; rang < tableau->rowCount(); ++rang) {
        const Enregistrement& t = transferts.at(rang);
        // Displayed as day/month/year but sorted on the stored text: "2024-02-10" comes before
        // "2024-03-09", whereas "10/02/2024" would come after "09/03/2024".
        tableau->setItem(rang, 0,
                         new outils::ItemTri(_date_fr(t.valeur(QStringLiteral("date"))),
                                             outils::CleTri(texte(t, "date"))));
        auto* numero = new outils::ItemTri(texte(t, "code"));
        // supprimer takes the code from this role in column 1, not from the displayed text; both
        // places must change together.
        numero->setData(Qt::UserRole, texte(t, "code"));
        tableau->setItem(rang, 1, numero);
        tableau->setItem(rang, 2, new outils::ItemTri(texte(t, "article")));
        tableau->setItem(rang, 3, new outils::ItemTri(texte(t, "depuis")));
        tableau->setItem(rang, 4, new outils::ItemTri(texte(t, "vers")));
        tableau->setItem(rang, 5, outils::item_nombre(t.valeur(QStringLiteral("quantite"))));
        tableau->setItem(rang, 6, new outils::ItemTri(texte(t, "notes")));
    }
    resume->setText(QString::number(transferts.size()) + QStringLiteral(" transfert(s) · ")
                    + app::annee::libelle().toLower());
}

void OngletTransferts::supprimer()
{
    // currentRow() is -1 when no row is current. The cell is tested too because the code is read
    // from it just after.
    const int rang = tableau->currentRow();
    if (rang < 0 || !tableau->item(rang, 1)) {
        QMessageBox::information(this, QStringLiteral("Aucune sélection"), QStringLiteral("Sélectionnez un transfert."));
        return;
    }
    const QString code = tableau->item(rang, 1)->data(Qt::UserRole).toString();
    if (!outils::confirmer(this, QStringLiteral("Supprimer le transfert"),
                           QStringLiteral("Supprimer le transfert ") + code
                               + QStringLiteral(" ?\n\nLa marchandise revient dans le dépôt de départ."),
                           true))
        return;
    depot_stock::supprimer_transfert(code);
    // The deletion changes both the list and the stock, so the table and the availability label
    // are read again. An exception from the deletion skips both.
    rafraichir();
    _afficher_disponible();
}

}  // namespace tavustock::ui::onglet_transferts
