// Page « Informations » : onglets « Articles et stock » et « Tendances »
#include "app/ui/onglet_informations.h"

#include "app/config.h"
#include "app/dates.h"
#include "app/informations.h"
#include "app/ui/widgets.h"
#include "diagnostic.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QVBoxLayout>

namespace app::ui::onglet_informations {

namespace w = app::ui::widgets;
namespace inf = app::informations;

namespace {

// Lets a table and the note under it go to _bloc, which takes one widget. The container becomes
// the parent of both.
QWidget *table_et_note(QTableWidget *table, QLabel *note)
{
    auto *conteneur = new QWidget;
    auto *disposition = new QVBoxLayout(conteneur);
    disposition->setContentsMargins(0, 0, 0, 0);
    disposition->addWidget(table);
    disposition->addWidget(note);
    return conteneur;
}

// The label starts empty; _remplir_articles writes its text once the data is known.
QLabel *note_grise()
{
    auto *note = new QLabel;
    note->setWordWrap(true);
    note->setStyleSheet(QStringLiteral("color: #777;"));
    return note;
}

// Keeps the number as the key beside the formatted text; compared as text, 10,00 would come before
// 9,00.
w::ItemTri *cellule_nombre(double valeur)
{
    return new w::ItemTri(_nb(valeur), w::CleTri(valeur));
}

// « +12 % », « -0 % » ; vide quand rien ne sert de base
QString evolution(double valeur, double precedent)
{
    // A previous value of zero or less gives no usable base, and this also avoids a division by
    // zero. Callers treat the empty result as a case of its own.
    if (precedent <= 0.0)
        return QString();
    // From 100 to 112, p is 12 and the result is +12. From 100 to 99.8, p is -0.2: no plus is
    // added and printf yields -0. The percent sign is left to the callers.
    const double p = (valeur - precedent) / precedent * 100.0;
    return (p >= 0.0 ? QStringLiteral("+") : QString()) + _pourcent_entier(p);
}

} // namespace

// --- Articles et stock ---

QWidget *OngletInformations::_page_articles()
{
    // Cells are placed by position, so a column added or moved here needs the same change in
    // _remplir_articles.
    tab_qui_marchent = _tableau({QStringLiteral("Article"), QStringLiteral("Activité"), QStringLiteral("Quantité"),
                                 QStringLiteral("Livraisons"), _avec_devise(QStringLiteral("CA"))});
    tab_dort = _tableau({QStringLiteral("Article"), QStringLiteral("Quantité en stock"),
                         _avec_devise(QStringLiteral("Prix de revient")),
                         _avec_devise(QStringLiteral("Valeur immobilisée")), QStringLiteral("Dernière livraison"),
                         QStringLiteral("Depuis (j)")});
    // The two notes are kept as members because their text depends on what each refresh finds.
    aide_dort = note_grise();
    tab_marge = _tableau({QStringLiteral("Article"), _avec_devise(QStringLiteral("CA")), QStringLiteral("Quantité"),
                          _avec_devise(QStringLiteral("Coût")), _avec_devise(QStringLiteral("Marge")),
                          QStringLiteral("Marge (%)")});
    aide_marge = note_grise();

    return _page_defilante(
        {_bloc(QStringLiteral("Articles qui marchent"), QStringLiteral("Les articles les plus livrés (toutes dates)."),
               tab_qui_marchent),
         _bloc(QStringLiteral("Stock qui dort"),
               QStringLiteral("Articles en stock plus livrés depuis au moins ") + QString::number(JOURS_DORMANT)
                   + QStringLiteral(" jours, et l'argent qu'ils immobilisent."),
               table_et_note(tab_dort, aide_dort)),
         _bloc(QStringLiteral("Marge par article"),
               QStringLiteral("CA des livraisons moins le coût (quantité × prix de revient du stock)."),
               table_et_note(tab_marge, aide_marge))});
}

void OngletInformations::_remplir_articles()
{
    _remplir_table<inf::ArticleVendu>(tab_qui_marchent, inf::articles_qui_marchent(), [](const inf::ArticleVendu &a) {
        return QList<QTableWidgetItem *>{_texte(a.article), _texte(a.activite), cellule_nombre(a.quantite),
                                         new w::ItemTri(QString::number(a.nb_livraisons), w::CleTri(a.nb_livraisons)),
                                         w::item_montant(a.ca)};
    });

    // Kept in a local because the same list feeds the rows, the total and the test for an empty
    // result, which therefore agree with one another.
    const QList<inf::StockDormant> dormants = inf::stock_qui_dort(JOURS_DORMANT);
    _remplir_table<inf::StockDormant>(tab_dort, dormants, [](const inf::StockDormant &s) {
        // A missing date and an empty one both count as never delivered; the test also protects
        // the dereference below.
        const bool livre = s.derniere_livraison && !s.derniere_livraison->isEmpty();
        // A missing day count is shown as a dash but gets the key 1000000000, far above any real
        // number of days, so those articles sort as the longest unsold.
        return QList<QTableWidgetItem *>{
            _texte(s.article),
            cellule_nombre(s.quantite_stock),
            w::item_montant(s.prix_revient),
            w::item_montant(s.valeur),
            new w::ItemTri(livre ? dates::vers_affichage(*s.derniere_livraison) : QStringLiteral("jamais"),
                           w::CleTri(s.derniere_livraison.value_or(QString()))),
            new w::ItemTri(s.jours ? QString::number(*s.jours) : QStringLiteral("—"),
                           w::CleTri(qint64(s.jours.value_or(1000000000)))),
        };
    });
    double total = 0.0;
    for (const inf::StockDormant &s : dormants)
        total += s.valeur;
    // Both conditions are needed. An empty list with a stock present is a real answer and shows a
    // total of zero; only an empty list without a stock gives the unavailable message.
    if (dormants.isEmpty() && !inf::interne::_stock())
        aide_dort->setText(QStringLiteral("TavuStock n'est pas utilisé sur ce poste : information indisponible."));
    else
        aide_dort->setText(QStringLiteral("Argent immobilisé par ces articles : ") + _nb(total) + QStringLiteral(" ")
                           + config::DEVISE + QStringLiteral("."));

    const QList<inf::MargeArticle> marges = inf::marge_par_article();
    _remplir_table<inf::MargeArticle>(tab_marge, marges, [](const inf::MargeArticle &m) {
        return QList<QTableWidgetItem *>{_texte(m.article),         w::item_montant(m.ca),
                                         cellule_nombre(m.quantite), w::item_montant(m.cout),
                                         w::item_montant(m.marge),
                                         new w::ItemTri(_un_decimal(m.marge_pct), w::CleTri(m.marge_pct))};
    });
    // Same double test as for the dormant stock: no margins while a stock exists keeps the
    // ordinary note.
    if (marges.isEmpty() && !inf::interne::_stock())
        aide_marge->setText(
            QStringLiteral("TavuStock n'est pas utilisé sur ce poste : la marge a besoin du prix de revient."));
    else
        aide_marge->setText(QStringLiteral("Marge estimée à partir du prix de revient saisi dans TavuStock."));
}

// --- Tendances ---

QWidget *OngletInformations::_page_tendances()
{
    choix_annee = new QComboBox;
    // Serves the user's choice of a year. _remplir_annees blocks this signal while it rebuilds the
    // list, so a refresh does not compute the season several times.
    connect(choix_annee, &QComboBox::currentIndexChanged, this,
            [this] { diagnostic::garder([this] { _rafraichir_saison(); }); });
    resume_saison = new QLabel;
    resume_saison->setWordWrap(true);
    tab_saison = _tableau({QStringLiteral("Mois"), _avec_devise(QStringLiteral("CA")),
                           _avec_devise(QStringLiteral("Année précédente")), QStringLiteral("Évolution")});
    // _tableau turned sorting on, but _rafraichir_saison writes its cells directly, without
    // suspending it. Leaving it off keeps each row at the index where it is written and the months
    // in the order received.
    tab_saison->setSortingEnabled(false);

    auto *barre = new QWidget;
    auto *disposition = new QHBoxLayout(barre);
    disposition->addWidget(new QLabel(QStringLiteral("Année :")));
    disposition->addWidget(choix_annee);
    disposition->addStretch(1);

    // Only the year bar sits inside the titled block; the summary and the table are passed as
    // further elements and follow it down the page.
    return _page_defilante({_bloc(QStringLiteral("Saisonnalité"),
                                  QStringLiteral("Votre chiffre d'affaires mois par mois, comparé à l'année "
                                                 "précédente. Pour repérer vos mois forts et préparer vos achats."),
                                  barre),
                            resume_saison, tab_saison});
}

void OngletInformations::_remplir_annees()
{
    const QList<int> annees = inf::annees_disponibles();
    // Must be read before clear, which drops the current choice. On the first call the box is
    // empty and this value is null.
    const QVariant choisie = choix_annee->currentData();
    // clear and the first addItem both change the current index, and each would start a
    // calculation. The block lasts until the end of the method, so the caller must run
    // _rafraichir_saison afterwards, as rafraichir does.
    const QSignalBlocker bloqueur(choix_annee);
    choix_annee->clear();
    for (int an : annees)
        choix_annee->addItem(QString::number(an), an);
    // If the chosen year is gone, findData returns -1 and the selection stays on the first year of
    // the list, which Qt selects when an empty box receives its first item.
    if (!choisie.isNull()) {
        const int indice = choix_annee->findData(choisie);
        if (indice >= 0)
            choix_annee->setCurrentIndex(indice);
    }
}

void OngletInformations::_rafraichir_saison()
{
    // With no year available the method stops here, leaving the summary and the table as they were
    // and the counter unchanged.
    const QVariant donnee = choix_annee->currentData();
    if (donnee.isNull())
        return;
    const int an = donnee.toInt();
    // Counted before the query, so a calculation that fails is included too.
    ++_calculs_saison;
    const inf::Saisonnalite s = inf::saisonnalite(an);

    // For totals of 1120 against 1000, evolution gives +12 and the text becomes (+12 % vs the year
    // before). Without a positive previous total the bracket is left out entirely.
    QString total_evolution = evolution(s.total, s.total_precedent);
    if (!total_evolution.isEmpty())
        total_evolution = QStringLiteral("  (") + total_evolution + QStringLiteral(" % vs ")
                          + QString::number(an - 1) + QStringLiteral(")");
    resume_saison->setText(QStringLiteral("CA ") + QString::number(an) + QStringLiteral(" : ") + _nb(s.total)
                           + QStringLiteral(" ") + config::DEVISE + QStringLiteral(". CA ") + QString::number(an - 1)
                           + QStringLiteral(" : ") + _nb(s.total_precedent) + QStringLiteral(" ") + config::DEVISE
                           + QStringLiteral(".") + total_evolution);

    tab_saison->setRowCount(static_cast<int>(s.mois.size()));
    for (int rang = 0; rang < s.mois.size(); ++rang) {
        const inf::MoisSaison &m = s.mois.at(rang);
        // Three outcomes: a positive previous amount gives a percentage, even when this year is at
        // zero (-100 %); no previous amount but sales now gives nouveau; nothing in either year
        // leaves the cell blank.
        QString texte_evolution = evolution(m.ca, m.ca_precedent);
        if (!texte_evolution.isEmpty())
            texte_evolution += QStringLiteral(" %");
        else if (m.ca > 0.0)
            texte_evolution = QStringLiteral("nouveau");
        tab_saison->setItem(rang, 0, _texte(m.nom, w::CleTri(qint64(m.numero))));
        tab_saison->setItem(rang, 1, w::item_montant(m.ca));
        tab_saison->setItem(rang, 2, w::item_montant(m.ca_precedent));
        tab_saison->setItem(rang, 3, _texte(texte_evolution));
    }
}

} // namespace app::ui::onglet_informations
