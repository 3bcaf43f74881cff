/*
 * Shows the recorded losses of a period with their total value, and prints the same statement.
 * _periode turns the controls into two ISO dates, _lignes_et_totaux queries the losses and sums
 * them, and both rafraichir (the table) and html_document (the print) start from that pair.
 * Nothing is cached between the two, so each runs its own query. Losses without a value are listed
 * but reported separately from the total.
 */
#include "tavustock/ui/dialogue_etat_pertes.h"

#include "app/ui/widgets.h"
#include "commun/nombres.h"
#include "commun/texte.h"
#include "diagnostic.h"
#include "tavustock/ui/impression.h"
#include "tavustock/ui/widgets.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace tavustock::ui::dialogue_etat_pertes {

namespace depot_stock = tavustock::depot;
namespace outils = tavustock::ui::widgets;
using commun::Enregistrement;

namespace {

// A missing field and a null one both count as no value. A real 0 does not, so it is displayed as
// an amount.
bool sans_valeur(const QVariant &v) { return !v.isValid() || v.isNull(); }

// An unvalued loss gets the NON_VALORISE text, since a formatted zero would read as a loss that
// cost nothing.
QString texte_valeur(const Enregistrement &l)
{
    const QVariant v = l.valeur(QStringLiteral("valeur"));
    return sans_valeur(v) ? NON_VALORISE : fmt(v.toDouble());
}

} // namespace

QString fmt(double valeur) { return commun::nombres::texte_francais(valeur, 2); }

// Turns "2024-03-05" into "05/03/2024". Text that does not split into three parts on the dashes
// comes back unchanged, and an empty date stays empty.
QString _affichage_date(const QString &date_iso)
{
    if (date_iso.isEmpty())
        return QString();
    const QStringList parties = date_iso.split(u'-');
    if (parties.size() != 3)
        return date_iso;
    return parties[2] + u'/' + parties[1] + u'/' + parties[0];
}

DialogueEtatPertes::DialogueEtatPertes(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Bilan des pertes (Casse / Perte)"));
    const QDate aujourdhui = QDate::currentDate();
    sans_periode = new QCheckBox(QStringLiteral("Toute la période enregistrée"));
    // Ticked before the signal is connected, so _maj_etat_dates does not run while the date fields
    // are still null. The explicit call at the end of the constructor makes up for it.
    sans_periode->setChecked(true);
    connect(sans_periode, &QCheckBox::toggled, this, diagnostic::garde([this](bool) { _maj_etat_dates(); }));
    // addMonths falls back to the last day of a shorter month: from 31 March, the start is 28 or
    // 29 February.
    date_debut = new app::ui::widgets::DateSaisie(aujourdhui.addMonths(-1));
    date_debut->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    date_fin = new app::ui::widgets::DateSaisie(aujourdhui);
    date_fin->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    bouton_actualiser = new QPushButton(QStringLiteral("Actualiser"));
    // Changing a date or the checkbox does not reload the table; this button does.
    connect(bouton_actualiser, &QPushButton::clicked, this, diagnostic::garde([this] { rafraichir(); }));

    auto *haut = new QHBoxLayout;
    haut->addWidget(sans_periode);
    haut->addWidget(new QLabel(QStringLiteral("Du")));
    haut->addWidget(date_debut);
    haut->addWidget(new QLabel(QStringLiteral("au")));
    haut->addWidget(date_fin);
    haut->addWidget(bouton_actualiser);
    haut->addStretch(1);

    tableau = new QTableWidget(0, ENTETES.size());
    tableau->setHorizontalHeaderLabels(ENTETES);
    tableau->setSelectionBehavior(QAbstractItemView::SelectRows);
    tableau->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tableau->setAlternatingRowColors(true);
    // Rows keep the order given by etat_pertes. With sorting on, rows could also move while
    // rafraichir fills them cell by cell, scattering one loss over several rows.
    tableau->setSortingEnabled(false);
    for (int c = 0; c < ENTETES.size(); ++c)
        tableau->horizontalHeader()->setSectionResizeMode(
            c, c == COL_MOTIF ? QHeaderView::Stretch : QHeaderView::ResizeToContents);

    resume = new QLabel;
    resume->setStyleSheet(QStringLiteral("font-weight: 600;"));
    resume->setWordWrap(true);
    bouton_imprimer = new QPushButton(QStringLiteral("Aperçu / Imprimer"));
    connect(bouton_imprimer, &QPushButton::clicked, this, diagnostic::garde([this] { imprimer(); }));
    bouton_fermer = new QPushButton(QStringLiteral("Fermer"));
    connect(bouton_fermer, &QPushButton::clicked, this, &QDialog::accept);
    auto *bas = new QHBoxLayout;
    bas->addWidget(resume, 1);
    bas->addWidget(bouton_imprimer);
    bas->addWidget(bouton_fermer);

    auto *disposition = new QVBoxLayout(this);
    disposition->addLayout(haut);
    disposition->addWidget(tableau, 1);
    disposition->addLayout(bas);
    resize(880, 560);

    // Greys out the dates to match the ticked box, then loads the first list, once all the widgets
    // used by rafraichir exist.
    _maj_etat_dates();
    rafraichir();
}

void DialogueEtatPertes::_maj_etat_dates()
{
    const bool actif = !sans_periode->isChecked();
    date_debut->setEnabled(actif);
    date_fin->setEnabled(actif);
}

// Two empty strings stand for the whole recorded period; html_document tests the first one to
// choose its subtitle.
std::pair<QString, QString> DialogueEtatPertes::_periode() const
{
    if (sans_periode->isChecked())
        return {QString(), QString()};
    return {date_debut->date().toString(QStringLiteral("yyyy-MM-dd")),
            date_fin->date().toString(QStringLiteral("yyyy-MM-dd"))};
}

// The totals are computed from the very lines returned, so the count and the sum match the list
// shown.
std::pair<QList<Enregistrement>, depot_stock::TotauxPertes> DialogueEtatPertes::_lignes_et_totaux() const
{
    const auto [debut, fin] = _periode();
    const QList<Enregistrement> lignes = depot_stock::etat_pertes(debut, fin);
    return {lignes, depot_stock::totaux_pertes(lignes)};
}

void DialogueEtatPertes::rafraichir()
{
    const auto [lignes, totaux] = _lignes_et_totaux();
    // Shrinking the count drops leftover rows from a longer previous list; in the remaining rows,
    // setItem replaces the old items.
    tableau->setRowCount(static_cast<int>(lignes.size()));
    const Qt::Alignment droite = Qt::AlignRight | Qt::AlignVCenter;
    for (int r = 0; r < lignes.size(); ++r) {
        const Enregistrement &l = lignes[r];
        tableau->setItem(r, COL_DATE,
                         new outils::ItemTri(_affichage_date(commun::texte_valeur(l.valeur(QStringLiteral("date_mouvement"))))));
        tableau->setItem(r, COL_ARTICLE, new outils::ItemTri(commun::texte_valeur(l.valeur(QStringLiteral("article_nom")))));
        tableau->setItem(r, COL_DEPOT, new outils::ItemTri(commun::texte_valeur(l.valeur(QStringLiteral("depot_nom")))));
        // A missing quantity converts to 0 and is shown as a number, unlike a missing value, which
        // texte_valeur words differently.
        auto *quantite = new outils::ItemTri(fmt(l.valeur(QStringLiteral("quantite")).toDouble()));
        quantite->setTextAlignment(droite);
        tableau->setItem(r, COL_QUANTITE, quantite);
        tableau->setItem(r, COL_MOTIF, new outils::ItemTri(commun::texte_valeur(l.valeur(QStringLiteral("motif")))));
        auto *valeur = new outils::ItemTri(texte_valeur(l));
        valeur->setTextAlignment(droite);
        tableau->setItem(r, COL_VALEUR, valeur);
    }
    QString texte = QString::number(totaux.nb_lignes) + QStringLiteral(" perte(s) — Valeur totale : ")
                    + fmt(totaux.valeur) + QStringLiteral(" DH");
    // The second line appears when at least one loss has no cost price, so that the reader knows
    // the total is partial.
    if (totaux.nb_sans_prix != 0)
        texte += QStringLiteral("\n⚠ ") + QString::number(totaux.nb_sans_prix)
                 + QStringLiteral(" perte(s) sur un article sans prix de revient : non valorisées, absentes de ce total.");
    resume->setText(texte);
}

// Queries again with the dates currently entered instead of reading the table. If they were
// changed without refreshing, the print follows the new dates while the table still shows the old
// period.
QString DialogueEtatPertes::html_document() const
{
    const auto [lignes, totaux] = _lignes_et_totaux();
    const auto [debut, fin] = _periode();
    const QString sous_titre = debut.isEmpty() ? QStringLiteral("Toute la période enregistrée")
                                               : QStringLiteral("Du ") + _affichage_date(debut) + QStringLiteral(" au ")
                                                     + _affichage_date(fin);
    QList<QVariantList> rangs;
    // Cells are placed by position here, without the COL_ constants, so their order must stay that
    // of ENTETES.
    for (const Enregistrement &l : lignes)
        rangs << QVariantList{_affichage_date(commun::texte_valeur(l.valeur(QStringLiteral("date_mouvement")))),
                              commun::texte_valeur(l.valeur(QStringLiteral("article_nom"))),
                              commun::texte_valeur(l.valeur(QStringLiteral("depot_nom"))),
                              fmt(l.valeur(QStringLiteral("quantite")).toDouble()),
                              commun::texte_valeur(l.valeur(QStringLiteral("motif"))), texte_valeur(l)};
    // Four blank cells push the label under the reason and the total under the values, keeping six
    // cells as in the loss rows.
    rangs << QVariantList{QString(), QString(), QString(), QString(), QStringLiteral("Valeur totale"), fmt(totaux.valeur)};
    QStringList notes;
    if (totaux.nb_sans_prix != 0)
        notes << QString::number(totaux.nb_sans_prix)
                     + QStringLiteral(" perte(s) sur un article sans prix de revient ne sont pas valorisées et ne "
                                      "figurent pas dans le total.");
    QVariantList entetes;
    for (const QString &e : ENTETES)
        entetes << e;
    return impression::html_tableau(QStringLiteral("Bilan des pertes (Casse / Perte)"), entetes, rangs, sous_titre,
                                    notes, 3);
}

void DialogueEtatPertes::imprimer()
{
    impression::apercu(this, html_document(), QStringLiteral("Bilan des pertes"));
}

} // namespace tavustock::ui::dialogue_etat_pertes
