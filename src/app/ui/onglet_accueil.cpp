/*
 * Builds the scrollable dashboard page: six figure cards in a two-column grid, then two short
 * lists of label and value rows. The constructor lays out the empty widgets, links card clicks to
 * the page's own signals and ends with rafraichir, which reads the repositories, computes the
 * figures and pushes ready-made text into the cards and lists. The widgets hold no business data,
 * so a refresh simply overwrites what they show. Date bounds travel as ISO strings, which sort and
 * compare as text in calendar order.
 */
#include "app/ui/onglet_accueil.h"

#include "app/calculs.h"
#include "app/config.h"
#include "app/dates.h"
#include "app/depot_clients.h"
#include "app/depot_echeancier.h"
#include "app/depot_operations.h"
#include "app/depot_soldes.h"
#include "app/en_attente.h"
#include "app/ui/theme.h"
#include "app/ui/widgets.h"
#include "diagnostic.h"

#include <QDate>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <exception>

namespace app::ui::onglet_accueil {

namespace w = app::ui::widgets;
using commun::Enregistrement;

namespace {

// Base styles without any colour: CarteMetrique::definir appends a colour rule to them or puts
// them back as they are.
const QString STYLE_LIBELLE = QStringLiteral("font-size: 12px;");
const QString STYLE_VALEUR = QStringLiteral("font-size: 22px; font-weight: 600;");
const QString STYLE_SOUS_TEXTE = QStringLiteral("font-size: 12px;");

// Formats a value with the configured currency, so that every amount on the page reads the same
// way.
QString montant(double valeur)
{
    return calculs::formater_montant(valeur, config::DEVISE);
}

} // namespace

// --- Étiquette raccourcie ---

LabelTronque::LabelTronque(const QString &texte, QWidget *parent) : QLabel(parent), _texte_complet(texte)
{
    // With the Ignored policy the layout disregards the width of the text, so a long amount or
    // client name is cut instead of pushing its card or row wider.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setMinimumWidth(0);
    _raccourcir();
}

void LabelTronque::setText(const QString &texte)
{
    // The full text is kept apart from the displayed one; widening the label later can then bring
    // back what was cut.
    _texte_complet = texte;
    _raccourcir();
}

void LabelTronque::resizeEvent(QResizeEvent *evenement)
{
    // The base class handles the new size first, then the text is cut again from the full version
    // for the new width.
    QLabel::resizeEvent(evenement);
    _raccourcir();
}

// Cuts _texte_complet to the current width, with an ellipsis at the right end. The result goes
// through QLabel::setText by its qualified name: calling this class's own setText would store the
// cut text as the full one and call back here without end.
void LabelTronque::_raccourcir()
{
    const QString montre = fontMetrics().elidedText(_texte_complet, Qt::ElideRight, qMax(0, width()));
    QLabel::setText(montre);
    // The tooltip carries the full text while it is cut; an empty string removes it once
    // everything fits.
    setToolTip(montre != _texte_complet ? _texte_complet : QString());
}

// --- Cartes ---

CarteMetrique::CarteMetrique(const QString &titre, QWidget *parent) : QFrame(parent)
{
    setFrameShape(QFrame::NoFrame);
    libelle = new QLabel(titre);
    libelle->setStyleSheet(STYLE_LIBELLE);
    valeur = new LabelTronque;
    valeur->setStyleSheet(STYLE_VALEUR);
    // The height is measured on a copy of the font set to 22 px bold, to match the size written in
    // STYLE_VALEUR. Changing the size in one place means changing it in the other, or the digits
    // may be clipped.
    QFont police = valeur->font();
    police.setPixelSize(22);
    police.setBold(true);
    valeur->setMinimumHeight(QFontMetrics(police).height() + 8);
    sous_texte = new QLabel;
    sous_texte->setStyleSheet(STYLE_SOUS_TEXTE);
    sous_texte->setWordWrap(false);
    sous_texte->setMinimumHeight(18);
    sous_texte->setMaximumHeight(20);
    // The 108 px also appear as the row minimum height of the page's grid. After the 12 px margins
    // and two gaps of 2 px, 80 px remain for the three labels.
    setFixedHeight(108);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    auto *disposition = new QVBoxLayout(this);
    disposition->setContentsMargins(14, 12, 14, 12);
    disposition->setSpacing(2);
    disposition->addWidget(libelle);
    disposition->addWidget(valeur);
    disposition->addWidget(sous_texte);
}

// Replaces both texts and the colour of the whole card at once. Without a colour the base styles
// are set again, so a warning tint from an earlier refresh does not linger once the count is back
// to zero.
void CarteMetrique::definir(const QString &valeur_texte, const QString &texte_dessous,
                            const std::optional<QColor> &couleur_texte)
{
    valeur->setText(valeur_texte);
    sous_texte->setText(texte_dessous);
    if (couleur_texte) {
        const QString teinte = QStringLiteral(" color: ") + couleur_texte->name() + QStringLiteral(";");
        libelle->setStyleSheet(STYLE_LIBELLE + teinte);
        valeur->setStyleSheet(STYLE_VALEUR + teinte);
        sous_texte->setStyleSheet(STYLE_SOUS_TEXTE + teinte);
    } else {
        libelle->setStyleSheet(STYLE_LIBELLE);
        valeur->setStyleSheet(STYLE_VALEUR);
        sous_texte->setStyleSheet(STYLE_SOUS_TEXTE);
    }
}

void CarteMetrique::paintEvent(QPaintEvent *evenement)
{
    // The theme colours are read at each paint rather than stored, so a repaint is enough to pick
    // up new ones.
    const theme::Jetons &j = theme::jetons();
    {
        // The painter lives in its own block because it must be finished before QFrame::paintEvent
        // runs: two painters cannot be active on the same widget.
        QPainter peintre(this);
        peintre.setRenderHint(QPainter::Antialiasing);
        // Le fond de la page autour des coins arrondis
        peintre.fillRect(rect(), palette().color(QPalette::Window));
        // The outline is drawn 1 px inside the widget so that its stroke is not cut at the edges.
        peintre.setPen(QPen(QColor(j.at(u"ligne")), 1));
        peintre.setBrush(QColor(j.at(u"carte")));
        peintre.drawRoundedRect(QRectF(rect().adjusted(1, 1, -1, -1)), 12, 12);
        peintre.setPen(Qt::NoPen);
        peintre.setBrush(QColor(j.at(u"primaire")));
        // Accent bar at the left edge, 4 px wide and 14 px short of the top and bottom: 80 px tall
        // on a 108 px card.
        peintre.drawRoundedRect(QRectF(1, 14, 4, height() - 28), 2, 2);
    }
    QFrame::paintEvent(evenement);
}

CarteCliquable::CarteCliquable(const QString &titre, const QString &aide, QWidget *parent)
    : CarteMetrique(titre, parent)
{
    setCursor(Qt::PointingHandCursor);
    if (!aide.isEmpty())
        setToolTip(aide);
}

void CarteCliquable::mouseReleaseEvent(QMouseEvent *evenement)
{
    // A click counts on release of the left button, and only if the pointer is still over the
    // card; dragging out before releasing cancels it.
    if (evenement->button() == Qt::LeftButton && rect().contains(evenement->position().toPoint()))
        emit clique();
    CarteMetrique::mouseReleaseEvent(evenement);
}

// --- Bloc de liste ---

BlocListe::BlocListe(const QString &texte_titre, QWidget *parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("carte"));
    titre = new QLabel(texte_titre);
    titre->setStyleSheet(QStringLiteral("font-size: 13px; font-weight: 600;"));
    _disposition_lignes = new QVBoxLayout;
    _disposition_lignes->setSpacing(4);
    vide = new QLabel(QStringLiteral("Aucune donnée pour l'instant."));
    vide->setStyleSheet(QStringLiteral("font-size: 12px; color: #888;"));
    // Stays hidden until definir_lignes receives an empty list.
    vide->hide();

    auto *disposition = new QVBoxLayout(this);
    disposition->setContentsMargins(14, 12, 14, 12);
    disposition->addWidget(titre);
    disposition->addLayout(_disposition_lignes);
    disposition->addWidget(vide);
}

// Replaces all the rows: the old ones are taken down completely, then one row per pair is built in
// the order given. An empty list shows the placeholder label instead.
void BlocListe::definir_lignes(const QList<std::pair<QString, QString>> &paires)
{
    while (QLayoutItem *element = _disposition_lignes->takeAt(0)) {
        // A nested row is its own layout item: element and rangee are the same object here, so it
        // is released once, through rangee, and element is deleted only in the other branch.
        if (QLayout *rangee = element->layout()) {
            while (QLayoutItem *sous_element = rangee->takeAt(0)) {
                if (QWidget *widget = sous_element->widget()) {
                    // Taking an item out of a layout leaves its widget on screen as a child of the
                    // block. Detaching it hides it at once, and deleteLater destroys it when
                    // control returns to the event loop.
                    widget->setParent(nullptr);
                    widget->deleteLater();
                }
                delete sous_element;
            }
            // La rangée a été retirée de la disposition par takeAt : elle n'a plus de parent
            rangee->deleteLater();
        } else {
            if (QWidget *widget = element->widget()) {
                widget->setParent(nullptr);
                widget->deleteLater();
            }
            delete element;
        }
    }
    vide->setVisible(paires.isEmpty());
    for (const auto &[gauche, droite] : paires) {
        auto *rangee = new QHBoxLayout;
        auto *texte_gauche = new LabelTronque(gauche);
        texte_gauche->setStyleSheet(QStringLiteral("font-size: 13px;"));
        auto *texte_droite = new QLabel(droite);
        texte_droite->setStyleSheet(QStringLiteral("font-size: 13px; font-weight: 600;"));
        texte_droite->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // The left text takes all the spare width and is the one that gets cut; the right one
        // keeps its natural width, so the date or amount stays readable.
        rangee->addWidget(texte_gauche, 1);
        rangee->addWidget(texte_droite);
        _disposition_lignes->addLayout(rangee);
    }
}

// --- Mois ---

std::pair<QString, QString> _premier_et_dernier_jour(int annee, int mois)
{
    // Gives the ISO bounds of a month, both included; the length comes from the calendar, so 2024
    // and 2 end on 2024-02-29. The month must be from 1 to 12, otherwise the dates are invalid and
    // both strings come out empty.
    const QDate premier(annee, mois, 1);
    const QDate dernier(annee, mois, premier.daysInMonth());
    return {premier.toString(Qt::ISODate), dernier.toString(Qt::ISODate)};
}

std::pair<int, int> _mois_precedent(int annee, int mois)
{
    // January steps back to December of the year before: (2025, 1) gives (2024, 12), while (2025,
    // 7) gives (2025, 6).
    return mois == 1 ? std::pair{annee - 1, 12} : std::pair{annee, mois - 1};
}

// --- Page ---

OngletAccueil::OngletAccueil(QWidget *parent) : QWidget(parent)
{
    sous_titre = new QLabel;
    sous_titre->setStyleSheet(QStringLiteral("font-size: 12px; color: #888;"));
    titre = new QLabel(QStringLiteral("Tableau de bord"));
    titre->setVisible(false);
    titre->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: 600;"));

    carte_ca = new CarteMetrique(QStringLiteral("CA ce mois-ci"));
    carte_solde = new CarteMetrique(QStringLiteral("Solde total dû"));
    carte_impayes =
        new CarteCliquable(QStringLiteral("Impayés en cours"), QStringLiteral("Cliquer pour voir ces impayés"));
    carte_echeances = new CarteCliquable(QStringLiteral("Échéances 7 jours"),
                                         QStringLiteral("Cliquer pour voir les chèques et effets à encaisser "
                                                        "cette semaine"));
    carte_attente = new CarteCliquable(QStringLiteral("Devis / commandes en attente"),
                                       QStringLiteral("Cliquer pour voir les devis et bons de commande pas "
                                                      "encore livrés"));
    carte_sans_suite = new CarteCliquable(QStringLiteral("Sans suite (cette année)"),
                                          QStringLiteral("Cliquer pour voir les devis refusés, les commandes "
                                                         "annulées et les BL annulés"));
    // Cards do not open anything themselves: each click is turned into a page signal whose
    // argument tells the receiver which view was asked for.
    connect(carte_impayes, &CarteCliquable::clique, this, [this] { emit ouvrir_echeancier(QStringLiteral("impayes")); });
    connect(carte_echeances, &CarteCliquable::clique, this, [this] { emit ouvrir_echeancier(QStringLiteral("proche")); });
    connect(carte_attente, &CarteCliquable::clique, this, [this] { emit ouvrir_en_attente(0); });
    connect(carte_sans_suite, &CarteCliquable::clique, this, [this] { emit ouvrir_en_attente(1); });

    auto *grille = new QGridLayout;
    grille->setSpacing(10);
    grille->setContentsMargins(0, 0, 0, 0);
    grille->addWidget(carte_ca, 0, 0);
    grille->addWidget(carte_solde, 0, 1);
    grille->addWidget(carte_impayes, 1, 0);
    grille->addWidget(carte_echeances, 1, 1);
    grille->addWidget(carte_attente, 2, 0);
    grille->addWidget(carte_sans_suite, 2, 1);
    for (int rang = 0; rang < 3; ++rang) {
        grille->setRowMinimumHeight(rang, 108);
        grille->setRowStretch(rang, 0);
    }
    grille->setColumnStretch(0, 1);
    grille->setColumnStretch(1, 1);

    bloc_echeances = new BlocListe(QStringLiteral("Prochaines échéances"));
    bloc_top_clients = new BlocListe(QStringLiteral("Top clients (ce mois)"));

    auto *contenu = new QWidget;
    contenu->setObjectName(QStringLiteral("contenu_accueil"));
    contenu->setAutoFillBackground(false);
    auto *disposition = new QVBoxLayout(contenu);
    disposition->setContentsMargins(16, 16, 16, 16);
    disposition->setSpacing(12);
    disposition->addWidget(sous_titre);
    disposition->addWidget(titre);
    // The cards were created without a parent; adding the grid to the layout of contenu makes them
    // its children, and so its responsibility to destroy.
    disposition->addLayout(grille);
    disposition->addWidget(bloc_echeances);
    disposition->addWidget(bloc_top_clients);
    // The stretch absorbs the spare height, which keeps the cards and lists packed at the top.
    disposition->addStretch(1);

    zone = new QScrollArea;
    // The content follows the width of the viewport, which is why the horizontal scroll bar can be
    // off.
    zone->setWidgetResizable(true);
    zone->setFrameShape(QFrame::NoFrame);
    zone->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    zone->setWidget(contenu);
    zone->viewport()->setAutoFillBackground(false);

    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->addWidget(zone);

    // Must stay last: it writes to every card and both lists, which have to exist by then.
    rafraichir();
}

void OngletAccueil::_definir_carte_ca(double ca_mois, double ca_mois_precedent)
{
    QString detail = QStringLiteral("Aucune donnée le mois dernier");
    // A zero previous month has no percentage and would divide by zero, so the default sentence
    // stays. Otherwise 1200 after 1000 gives "↑ 20%", and 900 after 1000 gives "↓ 10%": the arrow
    // carries the sign and the number is shown without it.
    if (ca_mois_precedent != 0.0) {
        const double variation = (ca_mois - ca_mois_precedent) / ca_mois_precedent * 100.0;
        const QString fleche = variation >= 0.0 ? QStringLiteral("↑") : QStringLiteral("↓");
        detail = fleche + QStringLiteral(" ") + QString::number(std::abs(std::nearbyint(variation)), 'f', 0)
                 + QStringLiteral("% vs mois dernier");
    }
    carte_ca->definir(montant(ca_mois), detail);
}

void OngletAccueil::_definir_cartes_en_attente()
{
    commun::Enregistrement r;
    try {
        r = en_attente::resume();
    } catch (const std::exception &e) {
        // Le reste du tableau de bord se lit sans ce résumé
        diagnostic::ajouter_ligne_trace((diagnostic::horodatage()
                                         + QStringLiteral("  accueil : résumé des documents en attente illisible : ")
                                         + QString::fromUtf8(e.what()))
                                            .toUtf8()
                                        + "\r\n");
        // Both cards depend on the same summary, so both show a dash, and the return keeps the
        // empty record from being displayed as real zeros.
        carte_attente->definir(QStringLiteral("—"));
        carte_sans_suite->definir(QStringLiteral("—"));
        return;
    }
    const qint64 nb_attente = r.valeur(QStringLiteral("nb_attente")).toLongLong();
    const QVariant plus_ancien = r.valeur(QStringLiteral("plus_ancien_jours"));
    QString detail_attente = montant(r.valeur(QStringLiteral("montant_attente")).toDouble());
    // The null test comes before the conversion because a null age would convert to 0 and read as
    // "0 j".
    if (!plus_ancien.isNull() && nb_attente != 0)
        detail_attente += QStringLiteral(" · le plus ancien : ") + QString::number(plus_ancien.toLongLong())
                          + QStringLiteral(" j");
    carte_attente->definir(QString::number(nb_attente), detail_attente,
                           nb_attente != 0 ? std::optional(w::couleur(QStringLiteral("proche"))) : std::nullopt);

    const qint64 nb_documents = r.valeur(QStringLiteral("nb_documents_sans_suite")).toLongLong();
    const qint64 nb_bl = r.valeur(QStringLiteral("nb_bl_annules")).toLongLong();
    // Only non-zero parts are listed: 2 documents and 1 delivery note give "2 devis/BC · 1 BL
    // annulé(s)", and nothing at all gives "aucun".
    QStringList details;
    if (nb_documents != 0)
        details << QString::number(nb_documents) + QStringLiteral(" devis/BC");
    if (nb_bl != 0)
        details << QString::number(nb_bl) + QStringLiteral(" BL annulé(s)");
    carte_sans_suite->definir(QString::number(r.valeur(QStringLiteral("nb_sans_suite")).toLongLong()),
                              details.isEmpty() ? QStringLiteral("aucun") : details.join(QStringLiteral(" · ")));
}

void OngletAccueil::rafraichir()
{
    // Today's date is read once and reused for the month bounds and the due-date window, so that a
    // refresh running across midnight stays consistent.
    const QString aujourdhui_iso = dates::aujourdhui_iso();
    const QDate aujourdhui = QDate::fromString(aujourdhui_iso, Qt::ISODate);
    sous_titre->setText(dates::vers_affichage(aujourdhui_iso));

    const auto [debut_mois, fin_mois] = _premier_et_dernier_jour(aujourdhui.year(), aujourdhui.month());
    const auto [annee_avant, mois_avant] = _mois_precedent(aujourdhui.year(), aujourdhui.month());
    const auto [debut_avant, fin_avant] = _premier_et_dernier_jour(annee_avant, mois_avant);

    // Declared outside the block because the client ids must outlive the grouped operations they
    // are taken from.
    QList<qint64> ids;
    {
        // L'historique de tous les clients est rendu avant que les résumés ne le
        // relisent : jamais deux copies en mémoire à la fois.
        const depot::OperationsGroupees groupes = depot::operations_groupees();
        QList<Enregistrement> operations;
        for (const auto &[client_id, liste] : groupes) {
            ids.append(client_id);
            operations.append(liste);
        }
        _definir_carte_ca(calculs::calculer_chiffre_affaires(operations, debut_mois, fin_mois),
                          calculs::calculer_chiffre_affaires(operations, debut_avant, fin_avant));
    }

    const std::map<qint64, depot::ResumeClient> resumes = depot::resume_clients(ids);
    QSet<qint64> actifs;
    for (const Enregistrement &client : depot::lister_clients(QString(), QString(), true))
        actifs.insert(client.valeur(QStringLiteral("id")).toLongLong());
    double du = 0.0;
    // Only positive balances of clients found in actifs are added, so a credit does not offset
    // another client's debt: balances of 500 and -200 give 500, not 300. The count shown beside it
    // is the size of actifs, including clients who owe nothing.
    for (const auto &[client_id, resume] : resumes)
        if (actifs.contains(client_id) && resume.solde_client > 0.0)
            du += resume.solde_client;
    carte_solde->definir(montant(du), QString::number(actifs.size()) + QStringLiteral(" client(s) actif(s)"));

    const QList<depot::LigneEcheancier> lignes = depot::echeancier();
    int nb_impayes = 0;
    double total_impayes = 0.0;
    // Count and total cover the unpaid lines only, and the total adds what remains due on each,
    // not its full amount.
    for (const depot::LigneEcheancier &l : lignes)
        if (l.etat == config::ETAT_IMPAYE) {
            ++nb_impayes;
            total_impayes += l.reste;
        }
    carte_impayes->definir(QString::number(nb_impayes), montant(total_impayes) + QStringLiteral(" à traiter"),
                           nb_impayes > 0 ? std::optional(w::couleur(QStringLiteral("alerte"))) : std::nullopt);

    // The window includes both ends: a line due today and one due on limite are kept. Waiting
    // lines whose date has already passed are left out, as are those without a date.
    const QString limite = aujourdhui.addDays(NB_JOURS_PROCHES).toString(Qt::ISODate);
    QList<depot::LigneEcheancier> proches;
    for (const depot::LigneEcheancier &l : lignes)
        if (l.etat == config::ETAT_EN_ATTENTE && !l.echeance.isEmpty() && l.echeance >= aujourdhui_iso
            && l.echeance <= limite)
            proches.append(l);
    // Sorted before the list below takes its first entries, so those are the nearest dates. Lines
    // due on the same day keep the order of the repository.
    std::stable_sort(proches.begin(), proches.end(),
                     [](const depot::LigneEcheancier &a, const depot::LigneEcheancier &b) {
                         return a.echeance < b.echeance;
                     });
    double total_proches = 0.0;
    for (const depot::LigneEcheancier &l : std::as_const(proches))
        total_proches += l.montant;
    carte_echeances->definir(QString::number(proches.size()), montant(total_proches) + QStringLiteral(" attendus"),
                             proches.isEmpty() ? std::nullopt : std::optional(w::couleur(QStringLiteral("proche"))));

    _definir_cartes_en_attente();

    QList<std::pair<QString, QString>> prochaines;
    // Only the list is limited to NB_LIGNES_LISTES; the count and total on the card above cover
    // all of proches.
    for (const depot::LigneEcheancier &l : proches.mid(0, NB_LIGNES_LISTES))
        prochaines.append({l.client_nom + QStringLiteral(" — ") + l.mode + QStringLiteral(" n° ")
                               + (l.numero.isEmpty() ? QStringLiteral("(sans numéro)") : l.numero),
                           dates::vers_affichage(l.echeance)});
    bloc_echeances->definir_lignes(prochaines);

    QList<Enregistrement> statistiques = depot::statistiques_clients(debut_mois, fin_mois);
    // Highest turnover first; equal clients keep the order in which they were returned.
    std::stable_sort(statistiques.begin(), statistiques.end(), [](const Enregistrement &a, const Enregistrement &b) {
        return a.valeur(QStringLiteral("ca")).toDouble() > b.valeur(QStringLiteral("ca")).toDouble();
    });
    QList<std::pair<QString, QString>> meilleurs;
    // The bound copes with fewer clients than NB_LIGNES_LISTES. Since the sort is descending,
    // clients skipped for a zero or negative turnover come after the kept ones, and the rank
    // numbers have no gaps.
    for (int rang = 0; rang < qMin<qsizetype>(NB_LIGNES_LISTES, statistiques.size()); ++rang) {
        const Enregistrement &ligne = statistiques.at(rang);
        const double ca = ligne.valeur(QStringLiteral("ca")).toDouble();
        if (ca > 0.0)
            meilleurs.append({QString::number(rang + 1) + QStringLiteral(". ")
                                  + ligne.valeur(QStringLiteral("client_nom")).toString(),
                              montant(ca)});
    }
    bloc_top_clients->definir_lignes(meilleurs);

    // Cards take their theme colours while painting, so a repaint is requested for each one even
    // when its texts have not changed. The update calls only schedule the painting.
    update();
    for (QWidget *carte : std::initializer_list<QWidget *>{carte_ca, carte_solde, carte_impayes, carte_echeances,
                                                           carte_attente, carte_sans_suite, bloc_echeances,
                                                           bloc_top_clients})
        carte->update();
}

} // namespace app::ui::onglet_accueil
