// Coût des lectures dans la fenêtre « Scan par téléphone ».
#include "app/ui/scan_ui.h"

#include "app/dates.h"
#include "app/scan.h"
#include "app/ui/widgets.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace app::ui::scan_ui {

namespace couts = app::scan;

namespace {

// Shows what the scan readings cost, as a panel inside the phone-scan dialog and as a detail
// window opened from it. The panel is built once, and its value labels are kept in etiquettes_cout
// with their period key, so a refresh only rewrites texts from a new cost summary. The keys in
// PERIODES tie each label to its figures through bilan_de. The detail window takes its own
// snapshot of the latest readings and of the monthly totals when it is constructed, and does not
// update afterwards.
const QList<std::pair<QString, QString>> PERIODES = {
    {QStringLiteral("aujourdhui"), QStringLiteral("Aujourd'hui")},
    {QStringLiteral("mois"), QStringLiteral("Ce mois-ci")},
    {QStringLiteral("mois_dernier"), QStringLiteral("Mois dernier")},
    {QStringLiteral("total"), QStringLiteral("Depuis le début")},
};

// Returns a reference into resume, so the summary must outlive the result. A key that matches none
// of the tests gets the overall total, which is also how "total" itself is served: a mistyped key
// in PERIODES would show the total without any error.
const couts::Bilan &bilan_de(const couts::ResumeCouts &resume, const QString &cle)
{
    if (cle == u"aujourdhui")
        return resume.aujourdhui;
    if (cle == u"mois")
        return resume.mois;
    if (cle == u"mois_dernier")
        return resume.mois_dernier;
    return resume.total;
}

} // namespace

// Gives one text per tuple, in the order received, shaped like "name : 3 (cost)". An empty list
// gives an empty result, which the detail window turns into "aucun scan".
QStringList resumes_par_document(const QList<std::tuple<QString, qint64, double>> &par_document)
{
    QStringList textes;
    for (const auto &[document, scans, usd] : par_document)
        textes << scan::DOCUMENTS.valeur(document, document) + QStringLiteral(" : ") + QString::number(scans)
                      + QStringLiteral(" (") + scan::formater_usd(usd) + u')';
    return textes;
}

// The grid has four columns: period values span the last three, while the settings row uses all
// four for two label and field pairs. Widgets are created without a parent, and adding them to the
// layout hands them to cadre, which the caller receives.
QWidget *DialogueScanTelephone::_construire_cout()
{
    auto *cadre = new QWidget;
    auto *grille = new QGridLayout(cadre);
    grille->setContentsMargins(0, 0, 0, 0);
    grille->setHorizontalSpacing(18);
    auto *titre = new QLabel(
        QStringLiteral("<b>Coût des scans</b> (lectures faites sur votre clé Anthropic, reçues sur ce poste)"));
    titre->setTextFormat(Qt::RichText);
    grille->addWidget(titre, 0, 0, 1, 4);
    // Drops the pairs of an earlier build, so that _actualiser_cout does not write to labels of a
    // previous panel.
    etiquettes_cout.clear();
    int rang = 1;
    for (const auto &[cle, libelle] : PERIODES) {
        grille->addWidget(new QLabel(libelle), rang, 0);
        auto *valeur = new QLabel;
        valeur->setTextInteractionFlags(Qt::TextSelectableByMouse);
        if (cle == u"mois")
            valeur->setStyleSheet(QStringLiteral("font-weight: 600;"));
        grille->addWidget(valeur, rang, 1, 1, 3);
        // The key travels with its label; _actualiser_cout needs nothing else to find the right
        // figures.
        etiquettes_cout.append({cle, valeur});
        ++rang;
    }
    const QString texte_2 = _j().at("texte_2");
    etiquette_moyenne = new QLabel;
    etiquette_moyenne->setStyleSheet(QStringLiteral("color: ") + texte_2 + u';');
    // Row 5 is fixed: the four periods fill rows 1 to 4 under the title. Adding a period to
    // PERIODES means moving this row and the ones below it.
    grille->addWidget(etiquette_moyenne, 5, 0, 1, 4);

    champ_taux = new widgets::ChampDecimal;
    // The lower bound keeps the exchange rate above zero, whereas the monthly ceiling below
    // accepts 0 because that value means no ceiling.
    champ_taux->setRange(0.01, 1000);
    champ_taux->setValue(couts::taux_dh());
    champ_taux->setSuffix(QStringLiteral(" DH"));
    champ_taux->setToolTip(QStringLiteral("Pour convertir le coût en dirhams (votre carte est débitée en dollars)."));
    champ_plafond = new widgets::ChampDecimal;
    champ_plafond->setRange(0, 9999999);
    champ_plafond->setValue(couts::plafond_dh());
    champ_plafond->setSuffix(QStringLiteral(" DH"));
    champ_plafond->setToolTip(QStringLiteral("Un message prévient (une fois par mois) quand le coût du mois dépasse "
                                             "ce montant. 0 = pas de plafond."));
    grille->addWidget(new QLabel(QStringLiteral("1 $ =")), 6, 0);
    grille->addWidget(champ_taux, 6, 1);
    grille->addWidget(new QLabel(QStringLiteral("Prévenir au-delà de (par mois)")), 6, 2);
    grille->addWidget(champ_plafond, 6, 3);

    bouton_detail = new QPushButton(QStringLiteral("Voir le détail…"));
    connect(bouton_detail, &QPushButton::clicked, this, [this] {
        // The window lives on the stack: exec blocks until it is closed, and each click builds a
        // new one with current figures.
        DialogueCoutsScans detail(this);
        detail.exec();
    });
    grille->addWidget(bouton_detail, 7, 3);
    auto *note = new QLabel(QStringLiteral(
        "Estimation d'après les tarifs Anthropic : lecture Claude Haiku 5.5 (0,10 $ / 0,50 $ par million de jetons), "
        "relecture Claude Sonnet 5.5 en cas de doute (2 $ / 10 $). Le montant exact facturé est sur la console "
        "Anthropic. Un scan ignoré est quand même compté : la lecture a eu lieu."));
    note->setWordWrap(true);
    note->setStyleSheet(QStringLiteral("font-size: 9pt; color: ") + texte_2 + u';');
    grille->addWidget(note, 8, 0, 1, 4);
    grille->setColumnStretch(1, 1);
    // Must come last, since it writes into the period labels and into etiquette_moyenne, which
    // have to exist by then.
    _actualiser_cout();
    return cadre;
}

// Reads one summary and fills every label from it, so the periods shown agree with each other. The
// summary is fetched before any label is touched; if that fails, no text is half updated.
void DialogueScanTelephone::_actualiser_cout()
{
    couts::ResumeCouts resume;
    try {
        resume = couts::resume_couts();
    } catch (const std::exception &) {
        // Registre illisible : le panneau garde ses textes, la fenêtre reste utilisable.
        return;
    }
    for (const auto &[cle, etiquette] : etiquettes_cout) {
        const couts::Bilan &bilan = bilan_de(resume, cle);
        // Zero scans gets a plain sentence, and continue skips the cost text for that period only.
        if (bilan.scans == 0) {
            etiquette->setText(QStringLiteral("aucun scan"));
            continue;
        }
        QString texte = QString::number(bilan.scans) + QStringLiteral(" scan(s) — ") + couts::formater_usd(bilan.usd)
                        + QStringLiteral(" (≈ ") + couts::formater_dh(bilan.dh) + u')';
        // Second readings are mentioned only when there are some, to keep the usual line short.
        if (bilan.relectures != 0)
            texte += QStringLiteral(" — dont ") + QString::number(bilan.relectures) + QStringLiteral(" relecture(s)");
        etiquette->setText(texte);
    }
    // The average only makes sense once a scan exists. It is converted here with the current rate:
    // at 10 DH for a dollar, an average of 0.002 $ gives 0.02 DH.
    if (resume.total.scans == 0)
        etiquette_moyenne->setText(QStringLiteral("Le compteur démarre au premier scan reçu avec cette version."));
    else
        etiquette_moyenne->setText(QStringLiteral("Coût moyen d'un scan : ") + couts::formater_usd(resume.total.moyen_usd)
                                   + QStringLiteral(" (≈ ") + couts::formater_dh(resume.total.moyen_usd * couts::taux_dh())
                                   + QStringLiteral(")."));
}

// Saves the rate and the ceiling together from the two fields, so the panel must have been built
// first. The labels are not recalculated here; they change at the next _actualiser_cout.
void DialogueScanTelephone::_enregistrer_cout()
{
    couts::definir_reglages_cout(commun::Valeur(champ_taux->value()), commun::Valeur(champ_plafond->value()));
}

namespace {

// « 1 234 567 » : espace entre chaque groupe de trois chiffres.
QString entier_groupe(qint64 n)
{
    QString chiffres = QString::number(n < 0 ? -n : n);
    // Works from the right so that earlier insertions do not shift the positions still to come.
    // For 1234567, i is 4 then 1, giving "1234 567" then "1 234 567"; with three digits or fewer i
    // starts at 0 or below and nothing is inserted.
    for (qsizetype i = chiffres.size() - 3; i > 0; i -= 3)
        chiffres.insert(i, u' ');
    return n < 0 ? u'-' + chiffres : chiffres;
}

// Used where the column heading already carries the unit. A text without the suffix comes back
// unchanged.
QString sans_suffixe(QString texte, const QString &suffixe)
{
    if (texte.endsWith(suffixe))
        texte.chop(suffixe.size());
    return texte;
}

// Builds a cell that can be selected but not edited. The item has no owner until setItem gives it
// to the table.
QTableWidgetItem *cellule(const QString &texte, bool a_droite)
{
    auto *item = new QTableWidgetItem(texte);
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    if (a_droite)
        item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return item;
}

} // namespace

// The order here is the column order: the texts built for each row and the right-aligned columns,
// from index 4 on, depend on it.
const QStringList DialogueCoutsScans::ENTETES = {
    QStringLiteral("Date"),         QStringLiteral("Document"),      QStringLiteral("Étape"),
    QStringLiteral("Modèle"),       QStringLiteral("Jetons entrée"), QStringLiteral("Jetons sortie"),
    QStringLiteral("Coût ($)"),     QStringLiteral("Coût (DH)")};

// Loads everything up front: table rows first, then the monthly summary placed above them. Closing
// and reopening the window is what refreshes it.
DialogueCoutsScans::DialogueCoutsScans(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Coût des scans — détail"));
    // The limit of 500 is repeated in the sentence shown above the table; change both together.
    const QList<scan::DernierCout> lignes = scan::derniers_couts(500);
    // Read once, so that every row is converted at the same rate. Old readings are therefore shown
    // at today's rate.
    const double taux = scan::taux_dh();

    tableau = new QTableWidget(int(lignes.size()), int(ENTETES.size()));
    tableau->setHorizontalHeaderLabels(ENTETES);
    tableau->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tableau->setSelectionBehavior(QAbstractItemView::SelectRows);
    tableau->verticalHeader()->hide();
    for (int r = 0; r < lignes.size(); ++r) {
        const scan::DernierCout &l = lignes.at(r);
        // The first ten characters are the day and the five from position 11 the hour and minute:
        // "2025-03-04 15:06:07" gives "15:06" for the second part.
        const QString date = dates::vers_affichage(l.cree_le.left(10)) + u' ' + l.cree_le.mid(11, 5);
        const QString document = l.document.isEmpty() ? QStringLiteral("—") : scan::DOCUMENTS.valeur(l.document, l.document);
        // Eight texts in the order of ENTETES. Any step other than "relecture" is shown as a first
        // reading.
        const QStringList textes = {
            date,
            document,
            l.etape == u"relecture" ? QStringLiteral("Relecture") : QStringLiteral("Lecture"),
            l.modele,
            entier_groupe(l.jetons_entree),
            entier_groupe(l.jetons_sortie),
            sans_suffixe(scan::formater_usd(l.cout_usd), QStringLiteral(" $")),
            sans_suffixe(scan::formater_dh(l.cout_usd * taux), QStringLiteral(" DH")),
        };
        for (int c = 0; c < textes.size(); ++c)
            tableau->setItem(r, c, cellule(textes.at(c), c >= 4));
    }
    tableau->resizeColumnsToContents();
    tableau->horizontalHeader()->setStretchLastSection(true);
    // Rows stay in the order derniers_couts returned. Cells hold text, so sorting by a click would
    // put "1 000" before "200".
    tableau->setSortingEnabled(false);

    // Le résumé du mois, par clé de document dans l'ordre du texte.
    QList<std::tuple<QString, qint64, double>> par_document;
    const scan::ResumeCouts resume = scan::resume_couts();
    QStringList cles = resume.par_document.keys();
    // Sorting the keys keeps the documents in the same order from one opening to the next,
    // whatever order the container gives.
    std::sort(cles.begin(), cles.end());
    for (const QString &cle : cles)
        par_document.append({cle, resume.par_document.value(cle).scans, resume.par_document.value(cle).usd});
    const QStringList morceaux = resumes_par_document(par_document);
    entete = new QLabel(QStringLiteral("Ce mois-ci : ")
                        + (morceaux.isEmpty() ? QStringLiteral("aucun scan") : morceaux.join(QStringLiteral(", ")))
                        + QStringLiteral(".   Les 500 lectures les plus récentes sont listées."));
    entete->setWordWrap(true);

    auto *fermer = new QPushButton(QStringLiteral("Fermer"));
    connect(fermer, &QPushButton::clicked, this, &QDialog::accept);
    auto *bas = new QHBoxLayout;
    bas->addStretch(1);
    bas->addWidget(fermer);
    auto *disposition = new QVBoxLayout(this);
    disposition->addWidget(entete);
    disposition->addWidget(tableau, 1);
    disposition->addLayout(bas);
    resize(900, 520);
}

} // namespace app::ui::scan_ui
