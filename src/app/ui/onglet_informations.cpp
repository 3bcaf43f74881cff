/*
 * Builds the Informations page and fills its client tab, and supplies the table, cell and block
 * helpers that the other tabs also use. The constructor creates the three tabs first, then calls
 * rafraichir, which relies on the tables, labels and year box those tabs have stored in members.
 * _remplir_clients asks app::informations for rows and passes them to _remplir_table with a lambda
 * that makes the cells of one row. Refreshing reuses the same widgets and replaces only their
 * content.
 */
#include "app/ui/onglet_informations.h"

#include "app/calculs.h"
#include "app/config.h"
#include "app/dates.h"
#include "app/informations.h"
#include "app/ui/colonnes.h"
#include "app/ui/widgets.h"
#include "diagnostic.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include <cstdio>

namespace app::ui::onglet_informations {

namespace w = app::ui::widgets;
namespace inf = app::informations;

namespace {

// The format must consume exactly one double. A result longer than the buffer is cut to 63
// characters plus the terminator, not written past its end.
QString avec_format(const char *format, double valeur)
{
    char tampon[64];
    std::snprintf(tampon, sizeof tampon, format, valeur);
    return QString::fromLatin1(tampon);
}

} // namespace

// --- Briques communes ---

QString _avec_devise(const QString &texte)
{
    return texte + QStringLiteral(" (") + config::DEVISE + QStringLiteral(")");
}

QString _nb(const QVariant &valeur)
{
    return calculs::formater_nombre(valeur);
}

QString _pourcent_entier(double valeur)
{
    // printf arrondit la moitié exacte vers le pair et garde « -0 »
    return avec_format("%.0f", valeur);
}

// printf rounds the stored binary value: 12.25 is exact, so the tie goes to the even digit and
// gives 12,2, while 0.15 is stored slightly below and gives 0,1.
QString _un_decimal(double valeur)
{
    return avec_format("%.1f", valeur).replace(QLatin1Char('.'), QLatin1Char(','));
}

QTableWidget *_tableau(const QStringList &entetes, int etirer)
{
    auto *table = new QTableWidget(0, static_cast<int>(entetes.size()));
    table->setHorizontalHeaderLabels(entetes);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->verticalHeader()->setVisible(false);
    // Sorting is live from the start, so code that writes cells has to suspend it first, as
    // _remplir_lignes does.
    table->setSortingEnabled(true);
    // Resize modes are set per section, which works here because the constructor above already
    // created the columns. An etirer outside the range leaves every column sized to its contents.
    for (int col = 0; col < entetes.size(); ++col)
        table->horizontalHeader()->setSectionResizeMode(col, col == etirer ? QHeaderView::Stretch
                                                                           : QHeaderView::ResizeToContents);
    colonnes::equiper(table);
    return table;
}

// A null value becomes an empty cell. The item has no owner until the caller places it in a table,
// which then deletes it.
w::ItemTri *_texte(const QVariant &valeur, const std::optional<std::variant<qint64, double, QString>> &cle)
{
    return new w::ItemTri(valeur.isNull() ? QString() : commun::texte_valeur(valeur), cle);
}

QWidget *_bloc(const QString &titre, const QString &aide, QWidget *widget)
{
    auto *bloc = new QWidget;
    auto *disposition = new QVBoxLayout(bloc);
    disposition->setContentsMargins(0, 0, 0, 0);
    auto *etiquette = new QLabel(titre);
    etiquette->setStyleSheet(QStringLiteral("font-weight: 600; font-size: 12pt;"));
    disposition->addWidget(etiquette);
    if (!aide.isEmpty()) {
        auto *ligne_aide = new QLabel(aide);
        ligne_aide->setWordWrap(true);
        ligne_aide->setStyleSheet(QStringLiteral("color: #777;"));
        disposition->addWidget(ligne_aide);
    }
    // Adding the widget to this layout makes bloc its parent, so the caller no longer has to
    // delete it.
    disposition->addWidget(widget);
    return bloc;
}

QWidget *_page_defilante(const QList<QWidget *> &blocs)
{
    auto *contenu = new QWidget;
    auto *disposition = new QVBoxLayout(contenu);
    for (QWidget *bloc : blocs)
        disposition->addWidget(bloc);
    // The stretch takes the spare height; without it, the blocks would spread out over a tall
    // window.
    disposition->addStretch(1);
    auto *zone = new QScrollArea;
    zone->setWidgetResizable(true);
    // The layout is already installed on contenu at this point; QScrollArea requires that, or the
    // content may stay invisible. The area also takes ownership of contenu.
    zone->setWidget(contenu);
    zone->setFrameShape(QFrame::NoFrame);
    return zone;
}

void OngletInformations::_remplir_lignes(QTableWidget *table, int nombre,
                                         const std::function<QList<QTableWidgetItem *>(int)> &cellules)
{
    // With sorting on, writing a cell in the sorted column would move its row at once, and the
    // next cells of the same element would land on another row.
    table->setSortingEnabled(false);
    // Shrinking the table deletes the surplus rows with their items; rows that remain are
    // overwritten below, as setItem deletes the item it replaces.
    table->setRowCount(nombre);
    for (int rang = 0; rang < nombre; ++rang) {
        const QList<QTableWidgetItem *> ligne = cellules(rang);
        for (int col = 0; col < ligne.size(); ++col)
            table->setItem(rang, col, ligne.at(col));
    }
    // Turning sorting back on also re-sorts at once by the column and direction in the header, so
    // the user's chosen order survives a refresh.
    table->setSortingEnabled(true);
}

// --- Page ---

OngletInformations::OngletInformations(QWidget *parent) : QWidget(parent)
{
    sous_onglets = new QTabWidget;
    sous_onglets->addTab(_page_clients(), QStringLiteral("Clients"));
    sous_onglets->addTab(_page_articles(), QStringLiteral("Articles et stock"));
    sous_onglets->addTab(_page_tendances(), QStringLiteral("Tendances"));

    auto *bouton = new QPushButton(QStringLiteral("Actualiser"));
    connect(bouton, &QPushButton::clicked, this, [this] { diagnostic::garder([this] { rafraichir(); }); });

    auto *entete = new QHBoxLayout;
    auto *titre = new QLabel(QStringLiteral("Informations"));
    titre->setStyleSheet(QStringLiteral("font-size: 15pt; font-weight: 700;"));
    entete->addWidget(titre);
    entete->addStretch(1);
    entete->addWidget(bouton);

    auto *page = new QVBoxLayout(this);
    page->addLayout(entete);
    page->addWidget(sous_onglets, 1);

    // Must come after the tabs are built. Unlike the button, this call does not go through
    // diagnostic::garder, so an exception raised while loading leaves the constructor.
    rafraichir();
}

// The years come before the seasonal figures: _remplir_annees rebuilds the list with its signals
// blocked, so the last call is what brings that table up to date.
void OngletInformations::rafraichir()
{
    _remplir_clients();
    _remplir_articles();
    _remplir_annees();
    _rafraichir_saison();
}

// --- Clients ---

QWidget *OngletInformations::_page_clients()
{
    // The order of these headings must match the order of the cells built in _remplir_clients,
    // since cells are placed by position.
    tab_inactifs = _tableau({QStringLiteral("Client"), QStringLiteral("Ville"), QStringLiteral("Commercial"),
                             QStringLiteral("Dernière livraison"), QStringLiteral("Depuis (j)"),
                             _avec_devise(QStringLiteral("CA total"))});
    tab_risque = _tableau({QStringLiteral("Client"), QStringLiteral("Impayés"),
                           _avec_devise(QStringLiteral("Montant impayé")), QStringLiteral("Chèques en retard"),
                           _avec_devise(QStringLiteral("Montant en retard")), _avec_devise(QStringLiteral("Solde"))});
    resume_concentration = new QLabel;
    resume_concentration->setWordWrap(true);
    tab_concentration =
        _tableau({QStringLiteral("Client"), _avec_devise(QStringLiteral("CA")), QStringLiteral("Part du CA (%)")});

    // _bloc accepts a single widget, so the summary label and its table are grouped in one
    // container.
    auto *concentration = new QWidget;
    auto *disposition = new QVBoxLayout(concentration);
    disposition->setContentsMargins(0, 0, 0, 0);
    disposition->addWidget(resume_concentration);
    disposition->addWidget(tab_concentration);

    return _page_defilante(
        {_bloc(QStringLiteral("Clients qui ne commandent plus"),
               QStringLiteral("Clients plus livrés depuis au moins ") + QString::number(JOURS_INACTIF)
                   + QStringLiteral(" jours. À relancer."),
               tab_inactifs),
         _bloc(QStringLiteral("Clients à risque"),
               QStringLiteral("Clients avec des chèques impayés ou des chèques en retard d'encaissement."), tab_risque),
         _bloc(QStringLiteral("Concentration du chiffre d'affaires"),
               QStringLiteral("Quelle part de votre chiffre d'affaires vient de vos plus gros clients."),
               concentration)});
}

void OngletInformations::_remplir_clients()
{
    // The query uses the same JOURS_INACTIF as the help text, so both change together. The day
    // count has a numeric key: as text, 100 would sort before 90.
    _remplir_table<inf::ClientInactif>(
        tab_inactifs, inf::clients_inactifs(JOURS_INACTIF), [](const inf::ClientInactif &c) {
            return QList<QTableWidgetItem *>{
                _texte(c.nom),
                _texte(c.ville),
                _texte(c.commercial),
                new w::ItemTri(dates::vers_affichage(c.derniere_livraison), w::CleTri(c.derniere_livraison)),
                new w::ItemTri(QString::number(c.jours), w::CleTri(qint64(c.jours))),
                w::item_montant(c.ca_total),
            };
        });

    _remplir_table<inf::ClientARisque>(tab_risque, inf::clients_a_risque(), [](const inf::ClientARisque &c) {
        // The name turns to the alert colour only when there is an unpaid amount; a client listed
        // just for late cheques keeps the normal colour.
        w::ItemTri *nom = _texte(c.nom);
        if (c.montant_impaye > 0.0)
            nom->setForeground(w::couleur(QStringLiteral("alerte")));
        return QList<QTableWidgetItem *>{
            nom,
            new w::ItemTri(QString::number(c.nb_impayes), w::CleTri(qint64(c.nb_impayes))),
            w::item_montant(c.montant_impaye),
            new w::ItemTri(QString::number(c.nb_en_retard), w::CleTri(qint64(c.nb_en_retard))),
            w::item_montant(c.montant_en_retard),
            w::item_montant(c.solde, {}, true),
        };
    });

    const inf::Concentration cc = inf::concentration_ca();
    QString resume = QStringLiteral("CA total : ") + _nb(cc.total) + QStringLiteral(" ") + config::DEVISE
                     + QStringLiteral(". Vos 5 plus gros clients = ") + _pourcent_entier(cc.part_top5)
                     + QStringLiteral(" % du CA, vos 10 plus gros = ") + _pourcent_entier(cc.part_top10)
                     + QStringLiteral(" %.");
    // The test uses the unrounded share: 59.6 is written as 60 % without the warning, and 60.0
    // adds it.
    if (cc.part_top5 >= 60.0)
        resume += QStringLiteral("  ⚠ Forte dépendance à quelques clients.");
    resume_concentration->setText(resume);
    _remplir_table<inf::PartClient>(tab_concentration, cc.clients, [](const inf::PartClient &p) {
        // The key is the full share, so two clients both shown as 12,2 still sort by their real
        // values.
        return QList<QTableWidgetItem *>{_texte(p.nom), w::item_montant(p.ca),
                                         new w::ItemTri(_un_decimal(p.part), w::CleTri(p.part))};
    });
}

} // namespace app::ui::onglet_informations
