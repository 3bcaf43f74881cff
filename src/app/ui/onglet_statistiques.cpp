/*
 * Shows one row of payment statistics per client, filtered by name, town, salesperson, archived
 * state and period, with a summary below and a printed version. A filter change ends in
 * rafraichir, which queries the depot, narrows the rows by name, keeps them in _lignes, fills the
 * table and rebuilds the summary. Printing does not query again: it reuses _lignes and the text of
 * the recap label, so rafraichir must have run first. The constructor ensures this by ending with
 * a refresh, once the widgets it reads exist.
 */
#include "app/ui/onglet_statistiques.h"

#include "app/annee.h"
#include "app/calculs.h"
#include "app/config.h"
#include "app/dates.h"
#include "app/depot_echeancier.h"
#include "app/depot_listes.h"
#include "app/depot_parametres.h"
#include "app/export.h"
#include "app/ui/impression.h"
#include "app/ui/widgets.h"
#include "commun/texte.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QVBoxLayout>

#include <cstdio>

namespace app::ui::onglet_statistiques {

namespace w = app::ui::widgets;
using commun::Enregistrement;
using commun::texte::echapper_html;

// The order matters twice: the table fills its cells by column index under these headers, and
// _html_impression lists its cells in this same sequence.
const QStringList COLONNES = {
    QStringLiteral("Client"),
    QStringLiteral("Ville"),
    QStringLiteral("Commercial"),
    QStringLiteral("CA (") + config::DEVISE + QStringLiteral(")"),
    QStringLiteral("Délai de paiement (j)"),
    QStringLiteral("Encaissements"),
    QStringLiteral("Impayés"),
    QStringLiteral("Encaissé (") + config::DEVISE + QStringLiteral(")"),
    QStringLiteral("Note /100"),
};

namespace {

// A null value means that no delay is known, which must stay distinct from a delay of 0 days: the
// first shows a dash and is left out of the average.
std::optional<double> delai_de(const Enregistrement &ligne)
{
    const QVariant v = ligne.valeur(QStringLiteral("delai_moyen"));
    return v.isNull() ? std::nullopt : std::optional(v.toDouble());
}

// Rounded to the nearest integer, so 72.5 becomes 73. A null note stays empty instead of turning
// into 0.
std::optional<qint64> note_de(const Enregistrement &ligne)
{
    const QVariant v = ligne.valeur(QStringLiteral("note"));
    return v.isNull() ? std::nullopt : std::optional(qRound64(v.toDouble()));
}

double nombre_de(const Enregistrement &ligne, const QString &cle)
{
    return calculs::nombre(ligne.valeur(cle));
}

QString texte_de(const Enregistrement &ligne, const QString &cle)
{
    return ligne.valeur(cle).toString();
}

// Hands back the item it was given, so that it can wrap a creation directly inside setItem.
w::ItemTri *a_droite(w::ItemTri *item)
{
    item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return item;
}

} // namespace

// One decimal with a comma: 12.34 is written "12.3", then becomes "12,3". An absent delay gives a
// dash. If the C locale already writes a comma, the replacement simply finds nothing to change.
QString _texte_delai(const std::optional<double> &delai)
{
    if (!delai)
        return QStringLiteral("—");
    char tampon[64];
    std::snprintf(tampon, sizeof tampon, "%.1f", *delai);
    return QString::fromLatin1(tampon).replace(QLatin1Char('.'), QLatin1Char(','));
}

OngletStatistiques::OngletStatistiques(QWidget *parent) : QWidget(parent)
{
    recherche = new QLineEdit;
    recherche->setPlaceholderText(QStringLiteral("Rechercher un client…"));
    recherche->setClearButtonEnabled(true);
    // Each keystroke runs a full refresh, query included.
    connect(recherche, &QLineEdit::textChanged, this, [this] { rafraichir(); });

    filtre_ville = new QComboBox;
    filtre_ville->setMinimumWidth(170);
    connect(filtre_ville, &QComboBox::currentIndexChanged, this, [this] { rafraichir(); });

    filtre_commercial = new QComboBox;
    filtre_commercial->setMinimumWidth(170);
    // Filled before its signal is connected; otherwise the first entry added would trigger a
    // refresh while the table does not exist yet.
    w::remplir_filtre_commercial(filtre_commercial);
    connect(filtre_commercial, &QComboBox::currentIndexChanged, this, [this] { rafraichir(); });

    inclure_archives = new QCheckBox(QStringLiteral("Inclure les clients archivés"));
    // Needs more than a refresh, because the list of towns also depends on whether archived
    // clients are included.
    connect(inclure_archives, &QCheckBox::stateChanged, this, [this] { actualiser_complet(); });

    filtre_periode = new QCheckBox(QStringLiteral("Filtrer par période"));
    connect(filtre_periode, &QCheckBox::stateChanged, this, [this] { _periode_changee(); });
    date_debut = new w::ChampDate;
    date_fin = new w::ChampDate;
    // The dates start disabled to match the unticked period box; as long as it is unticked,
    // _dates_filtre does not read them.
    for (w::ChampDate *champ : {date_debut, date_fin}) {
        champ->setEnabled(false);
        connect(champ, &w::ChampDate::modifiee, this, [this] { rafraichir(); });
    }
    bouton_mois = new QPushButton(QStringLiteral("Ce mois"));
    bouton_annee = new QPushButton(QStringLiteral("Cette année"));
    bouton_imprimer = new QPushButton(QStringLiteral("Imprimer"));
    connect(bouton_mois, &QPushButton::clicked, this, [this] { _periode_mois(); });
    connect(bouton_annee, &QPushButton::clicked, this, [this] { _periode_annee(); });
    connect(bouton_imprimer, &QPushButton::clicked, this, [this] { imprimer(); });

    tableau = new QTableWidget(0, static_cast<int>(COLONNES.size()));
    tableau->setHorizontalHeaderLabels(COLONNES);
    tableau->setSelectionBehavior(QAbstractItemView::SelectRows);
    tableau->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tableau->setAlternatingRowColors(true);
    tableau->verticalHeader()->setVisible(false);
    QHeaderView *entete = tableau->horizontalHeader();
    entete->setSectionResizeMode(COL_CLIENT, QHeaderView::Stretch);
    for (int col = 1; col < COLONNES.size(); ++col)
        entete->setSectionResizeMode(col, QHeaderView::ResizeToContents);
    tableau->horizontalHeaderItem(COL_DELAI)->setToolTip(QStringLiteral(
        "Jours entre la date de livraison et la date d'encaissement (chaque encaissement règle les livraisons les "
        "plus anciennes ; moyenne pondérée par les montants)."));
    tableau->horizontalHeaderItem(COL_NOTE)->setToolTip(QStringLiteral(
        "Note sur 100, à parts égales : montant encaissé (plus = mieux), délai de paiement (plus court = mieux), "
        "impayés (moins = mieux). Comparée aux clients affichés."));
    entete->setSortIndicatorShown(true);
    // Set before sorting is enabled: Qt sorts by the current indicator as soon as sorting is
    // switched on, so the table opens with the highest turnover on top.
    entete->setSortIndicator(COL_CA, Qt::DescendingOrder);
    tableau->setSortingEnabled(true);

    resume = new QLabel;
    resume->setWordWrap(true);
    recap = new QLabel;
    recap->setWordWrap(true);

    auto *filtres = new QHBoxLayout;
    filtres->addWidget(new QLabel(QStringLiteral("Client :")));
    filtres->addWidget(recherche, 1);
    filtres->addSpacing(12);
    filtres->addWidget(new QLabel(QStringLiteral("Ville :")));
    filtres->addWidget(filtre_ville);
    filtres->addSpacing(12);
    filtres->addWidget(new QLabel(QStringLiteral("Commercial :")));
    filtres->addWidget(filtre_commercial);
    filtres->addSpacing(12);
    filtres->addWidget(inclure_archives);
    filtres->addStretch(1);

    auto *periode = new QHBoxLayout;
    periode->addWidget(filtre_periode);
    periode->addWidget(new QLabel(QStringLiteral("Du")));
    periode->addWidget(date_debut);
    periode->addWidget(new QLabel(QStringLiteral("au")));
    periode->addWidget(date_fin);
    periode->addWidget(bouton_mois);
    periode->addWidget(bouton_annee);
    periode->addStretch(1);
    periode->addWidget(bouton_imprimer);

    // The widgets above were created without a parent; adding the layouts to this one, installed
    // on the page, makes the page their owner.
    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(12, 12, 12, 12);
    page->setSpacing(10);
    page->addLayout(filtres);
    page->addLayout(periode);
    page->addWidget(tableau, 1);
    page->addWidget(resume);
    page->addWidget(recap);

    // The town list must be filled before the first refresh reads it. Its signals are blocked
    // meanwhile, so filling it does not start a refresh of its own.
    recharger_villes();
    rafraichir();
}

// --- Filtres et période ---

void OngletStatistiques::actualiser_complet()
{
    // The lists are rebuilt before the query, so that it uses choices that still exist. A selected
    // town that has disappeared has already fallen back to "all towns" when rafraichir reads it.
    recharger_villes();
    w::remplir_filtre_commercial(filtre_commercial);
    rafraichir();
}

void OngletStatistiques::recharger_villes()
{
    // Remembered before the list is cleared, since clearing loses the current text.
    const QString choisie = filtre_ville->currentText();
    const QStringList villes = depot::villes_utilisees(inclure_archives->isChecked());
    // Clearing and refilling change the current index, and each change would otherwise run
    // rafraichir on a half-filled list. The block lasts until the end of the method, so callers
    // must refresh themselves.
    const QSignalBlocker bloqueur(filtre_ville);
    filtre_ville->clear();
    filtre_ville->addItem(TOUTES_LES_VILLES);
    filtre_ville->addItems(villes);
    // The earlier choice is found again by exact text, case included. If it is gone, or on the
    // first call when nothing was chosen, index 0 selects the "all towns" entry added first.
    const int indice = filtre_ville->findText(choisie, Qt::MatchExactly | Qt::MatchCaseSensitive);
    filtre_ville->setCurrentIndex(indice >= 0 ? indice : 0);
}

// The "all towns" entry becomes an empty string, so its label is never passed to the query as if
// it were a town.
QString OngletStatistiques::ville_choisie() const
{
    const QString texte = filtre_ville->currentText();
    return texte == TOUTES_LES_VILLES ? QString() : texte;
}

// The two date fields count only while the box is ticked; otherwise the bounds come from
// annee::bornes(). Both the query and the printed subtitle use this method, so they follow the
// same rule.
std::pair<QString, QString> OngletStatistiques::_dates_filtre() const
{
    if (filtre_periode->isChecked())
        return {date_debut->valeur_iso(), date_fin->valeur_iso()};
    const annee::Bornes b = annee::bornes();
    return {b.debut, b.fin};
}

void OngletStatistiques::_periode_changee()
{
    // Unticking disables the fields without clearing them, so the dates come back when the box is
    // ticked again.
    const bool active = filtre_periode->isChecked();
    date_debut->setEnabled(active);
    date_fin->setEnabled(active);
    rafraichir();
}

// Ticking the box can already start a refresh with the old dates, through _periode_changee. The
// explicit call at the end ensures that the last refresh sees both new bounds, whatever signals
// came before it.
void OngletStatistiques::_fixer_periode(const QString &debut_iso, const QString &fin_iso)
{
    filtre_periode->setChecked(true);
    date_debut->setEnabled(true);
    date_fin->setEnabled(true);
    date_debut->definir_iso(debut_iso);
    date_fin->definir_iso(fin_iso);
    rafraichir();
}

void OngletStatistiques::_periode_mois()
{
    const QDate jour = QDate::fromString(dates::aujourdhui_iso(), Qt::ISODate);
    const QDate premier(jour.year(), jour.month(), 1);
    // The last day is the first plus the length of the month minus one: for February 2024,
    // 2024-02-01 plus 28 days gives 2024-02-29.
    _fixer_periode(premier.toString(QStringLiteral("yyyy-MM-dd")),
                   premier.addDays(premier.daysInMonth() - 1).toString(QStringLiteral("yyyy-MM-dd")));
}

void OngletStatistiques::_periode_annee()
{
    const int an = QDate::fromString(dates::aujourdhui_iso(), Qt::ISODate).year();
    _fixer_periode(QString::number(an) + QStringLiteral("-01-01"), QString::number(an) + QStringLiteral("-12-31"));
}

// --- Tableau ---

void OngletStatistiques::rafraichir()
{
    const auto [debut, fin] = _dates_filtre();
    ++_requetes;
    // Period, town, salesperson and archived state are handled by the query; the name search is
    // applied afterwards on its result.
    QList<Enregistrement> lignes = depot::statistiques_clients(
        debut, fin, ville_choisie(), w::commercial_choisi(filtre_commercial), !inclure_archives->isChecked());
    // Case is folded on both sides, so the search ignores it and matches anywhere in the name. A
    // search of only spaces trims to nothing and keeps all rows.
    const QString motif = commun::texte::replier_casse(recherche->text().trimmed());
    if (!motif.isEmpty()) {
        QList<Enregistrement> gardees;
        for (const Enregistrement &l : std::as_const(lignes))
            if (commun::texte::replier_casse(texte_de(l, QStringLiteral("client_nom"))).contains(motif))
                gardees.append(l);
        // Notes compare clients with one another, so they are computed again on the rows kept by
        // the search. Without this they would still reflect clients that are no longer displayed.
        calculs::noter_clients(gardees);
        lignes = gardees;
    }
    // Kept for printing, in the order of the query and not in the order the user gives the table
    // by clicking a header.
    _lignes = lignes;

    // Sorting must be off during filling: otherwise setting a cell in the sorted column could move
    // the row at once, and the following cells for the same index would land on another client.
    tableau->setSortingEnabled(false);
    tableau->setRowCount(static_cast<int>(lignes.size()));
    {
        // The guard lives until the end of this block, so it is released before sorting is
        // switched back on.
        const auto garde = w::remplissage_rapide(tableau);
        for (int rang = 0; rang < lignes.size(); ++rang) {
            const Enregistrement &l = lignes.at(rang);
            for (const auto &[col, cle] : {std::pair{COL_CLIENT, QStringLiteral("client_nom")},
                                           std::pair{COL_VILLE, QStringLiteral("ville")},
                                           std::pair{COL_COMMERCIAL, QStringLiteral("commercial")}})
                tableau->setItem(rang, col, new w::ItemTri(texte_de(l, cle)));
            tableau->setItem(rang, COL_CA, w::item_montant(l.valeur(QStringLiteral("ca"))));

            const std::optional<double> delai = delai_de(l);
            // Sorting uses the number and not the text, which would place "12,0" before "9,0". A
            // client without a delay gets 999999, which puts it after real delays in ascending
            // order.
            auto *item_delai = a_droite(new w::ItemTri(_texte_delai(delai), w::CleTri(delai.value_or(999999.0))));
            // Strictly above the limit: a delay equal to DELAI_LONG_JOURS keeps the normal colour.
            // A negative delay, money received before the delivery, has its own colour, and 0 has
            // none.
            if (delai && *delai > DELAI_LONG_JOURS)
                item_delai->setForeground(w::couleur(QStringLiteral("proche")));
            else if (delai && *delai < 0.0)
                item_delai->setForeground(w::couleur(QStringLiteral("avance")));
            tableau->setItem(rang, COL_DELAI, item_delai);

            const qint64 encaisses = l.valeur(QStringLiteral("nb_encaisses")).toLongLong();
            tableau->setItem(rang, COL_ENCAISSES, a_droite(new w::ItemTri(QString::number(encaisses), w::CleTri(encaisses))));
            const qint64 impayes = l.valeur(QStringLiteral("nb_impayes")).toLongLong();
            auto *item_impayes = a_droite(new w::ItemTri(QString::number(impayes), w::CleTri(impayes)));
            // The colour and the tooltip with the unpaid amount appear only if there is at least
            // one unpaid item.
            if (impayes != 0) {
                item_impayes->setForeground(w::couleur(QStringLiteral("alerte")));
                item_impayes->setToolTip(calculs::formater_montant(nombre_de(l, QStringLiteral("montant_impaye"))));
            }
            tableau->setItem(rang, COL_IMPAYES, item_impayes);
            tableau->setItem(rang, COL_MONTANT_ENCAISSE,
                             w::item_montant(nombre_de(l, QStringLiteral("montant_encaisse"))));
            // An absent note sorts as -1, below a true 0, and shows a dash.
            const std::optional<qint64> note = note_de(l);
            tableau->setItem(rang, COL_NOTE,
                             a_droite(new w::ItemTri(note ? QString::number(*note) : QStringLiteral("—"),
                                                     w::CleTri(note.value_or(-1)))));
        }
    }
    // Switching sorting back on sorts at once by the column marked in the header, so the user's
    // choice of order survives each refresh.
    tableau->setSortingEnabled(true);
    _mettre_a_jour_resume(lignes);
}

// --- Résumé et impression ---

void OngletStatistiques::_mettre_a_jour_resume(const QList<Enregistrement> &lignes)
{
    resume->setText(QString::number(lignes.size()) + QStringLiteral(" client(s) affiché(s)"));
    // Leaving here is required, not just quicker: further down, the first element of the
    // salesperson table is dereferenced, and it exists only if there is at least one row.
    if (lignes.isEmpty()) {
        recap->setText(QString());
        return;
    }
    QStringList morceaux;
    if (const Enregistrement *meilleur = calculs::meilleur_client(lignes)) {
        QStringList details;
        details << QStringLiteral("note ") + QString::number(note_de(*meilleur).value_or(0)) + QStringLiteral("/100");
        details << QStringLiteral("encaissé ")
                       + calculs::formater_montant(nombre_de(*meilleur, QStringLiteral("montant_encaisse")));
        if (const std::optional<double> delai = delai_de(*meilleur))
            details << QStringLiteral("délai ") + _texte_delai(delai) + QStringLiteral(" j");
        details << QString::number(meilleur->valeur(QStringLiteral("nb_impayes")).toLongLong())
                       + QStringLiteral(" impayé(s)");
        // The label text contains markup, so names are escaped; a "<" or "&" in a name would
        // otherwise be read as HTML.
        morceaux << QStringLiteral("Meilleur client : <b>")
                        + echapper_html(texte_de(*meilleur, QStringLiteral("client_nom"))) + QStringLiteral("</b> (")
                        + details.join(QStringLiteral(", ")) + QStringLiteral(")");
    }

    // The average delay is weighted by the amount collected. With 10 days on 3000 and 40 days on
    // 1000, the sums are 70000 and 4000, giving 17.5 days where a plain mean would give 25.
    // Clients without a delay enter neither sum.
    double somme_ponderee = 0.0;
    double somme_encaisse = 0.0;
    commun::TableOrdonnee<double> par_commercial;
    for (const Enregistrement &l : lignes) {
        if (const std::optional<double> delai = delai_de(l)) {
            const double encaisse = nombre_de(l, QStringLiteral("montant_encaisse"));
            somme_ponderee += *delai * encaisse;
            somme_encaisse += encaisse;
        }
        // Spaces around the name are dropped so that they do not split one salesperson in two;
        // blank names share a single group.
        QString cle = texte_de(l, QStringLiteral("commercial")).trimmed();
        if (cle.isEmpty())
            cle = QStringLiteral("Sans commercial");
        par_commercial.definir(cle, par_commercial.valeur(cle, 0.0) + nombre_de(l, QStringLiteral("ca")));
    }
    // The search starts from the first group and not from zero, so it also works if all totals are
    // zero or negative. The strict comparison keeps the earlier group on a tie.
    const auto *meilleur_commercial = &*par_commercial.begin();
    for (const auto &paire : par_commercial)
        if (paire.second > meilleur_commercial->second)
            meilleur_commercial = &paire;
    morceaux << QStringLiteral("Meilleur commercial : <b>") + echapper_html(meilleur_commercial->first)
                    + QStringLiteral("</b> (") + calculs::formater_montant(meilleur_commercial->second)
                    + QStringLiteral(")");
    // Guards the division: when nothing was collected by clients with a known delay, the average
    // is left out of the recap.
    if (somme_encaisse != 0.0)
        morceaux << QStringLiteral("Délai de paiement moyen : <b>") + _texte_delai(somme_ponderee / somme_encaisse)
                        + QStringLiteral(" j</b>");
    recap->setText(morceaux.join(QStringLiteral("   ·   ")));
}

QString OngletStatistiques::_html_impression() const
{
    const auto [debut, fin] = _dates_filtre();
    QList<QList<commun::Valeur>> lignes;
    for (const Enregistrement &l : _lignes) {
        const std::optional<qint64> note = note_de(l);
        // The nine cells follow the order of COLONNES. The two counts stay integers; the other
        // values are already formatted as text, with a dash for an absent delay or note.
        lignes.append({texte_de(l, QStringLiteral("client_nom")), texte_de(l, QStringLiteral("ville")),
                       texte_de(l, QStringLiteral("commercial")), calculs::formater_montant(nombre_de(l, QStringLiteral("ca"))),
                       _texte_delai(delai_de(l)), l.valeur(QStringLiteral("nb_encaisses")).toLongLong(),
                       l.valeur(QStringLiteral("nb_impayes")).toLongLong(),
                       calculs::formater_montant(nombre_de(l, QStringLiteral("montant_encaisse"))),
                       note ? QString::number(*note) : QStringLiteral("—")});
    }
    QString sous_titre = QString::number(_lignes.size()) + QStringLiteral(" client(s)");
    // A period may be open on one side: the missing bound prints as "…", and with neither bound
    // the period is not mentioned.
    if (!debut.isEmpty() || !fin.isEmpty()) {
        const QString de = dates::vers_affichage(debut);
        const QString a = dates::vers_affichage(fin);
        sous_titre += QStringLiteral(" — Du ") + (de.isEmpty() ? QStringLiteral("…") : de) + QStringLiteral(" au ")
                      + (a.isEmpty() ? QStringLiteral("…") : a);
    }
    // Three text columns, then six right-aligned ones, which makes the nine entries of COLONNES; a
    // new column needs its alignment here too.
    QStringList alignements{QString(), QString(), QString()};
    for (int i = 0; i < 6; ++i)
        alignements << QStringLiteral("droite");
    // The recap is taken from the label with its markup, its names having been escaped when it was
    // built.
    return export_::html_tableau(QStringLiteral("Statistiques clients"), COLONNES, lignes, sous_titre,
                                 depot::parametre(QStringLiteral("entreprise")), recap->text(), alignements);
}

void OngletStatistiques::imprimer()
{
    impression::apercu(this, _html_impression(), QStringLiteral("Statistiques"));
}

} // namespace app::ui::onglet_statistiques
