// Page « Fournisseurs » : outils communs des vues, barre de période, cinq vues,
// rechargement des listes et verrou des comptes en lecture seule.
#include "tavustock/ui/onglet_fournisseurs.h"
#include "tavustock/ui/onglet_fournisseurs_interne.h"

#include "app/annee.h"
#include "app/ui/widgets.h"
#include "commun/enregistrement.h"
#include "commun/nombres.h"
#include "commun/texte.h"
#include "diagnostic.h"
#include "permissions_ecrans.h"
#include "tavustock/depot.h"

#include <QComboBox>
#include <QCompleter>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>
#include <vector>

namespace tavustock::ui::onglet_fournisseurs {

namespace depot_stock = tavustock::depot;
using app::ui::widgets::ChampDate;
using app::ui::widgets::ChampDecimal;
using app::ui::widgets::RangeeSouple;
using commun::Enregistrement;

// --- outils communs ---

QString norm(const QString &texte)
{
    const QString decompose = texte.normalized(QString::NormalizationForm_D);
    QString sans_marques;
    // The decomposed length is an upper bound, since the loop only drops characters.
    sans_marques.reserve(decompose.size());
    for (const QChar c : decompose)
        if (c.category() != QChar::Mark_NonSpacing)
            sans_marques.append(c);
    return commun::texte::replier_casse(sans_marques);
}

void _Proxy::definir_filtre(const QString &texte)
{
    filtre_ = texte;
    // Makes the proxy run filterAcceptsRow again on its rows; storing the text alone would leave
    // the visible rows unchanged.
    invalidateFilter();
}

bool _Proxy::filterAcceptsRow(int ligne, const QModelIndex &parent) const
{
    if (filtre_.isEmpty())
        return true;
    // ligne is a row of the source model, so the index has to come from that model and not from
    // the proxy.
    const QModelIndex index = sourceModel()->index(ligne, filterKeyColumn(), parent);
    // Both sides are normalised, so typing "ele" finds "Élève" and typing "ÉLÈ" finds "eleve".
    return norm(index.data().toString()).contains(norm(filtre_));
}

QString montant(const QVariant &valeur)
{
    double v = 0.0;
    // v is already 0.0, so false-like values, unreadable text and other kinds of value all reach
    // the formatting line as zero.
    if (!commun::est_faux(valeur)) {
        switch (commun::genre(valeur)) {
        case commun::Genre::Entier:
        case commun::Genre::Reel:
            v = valeur.toDouble();
            break;
        case commun::Genre::Texte:
            v = commun::nombres::lire_reel(valeur.toString()).value_or(0.0);
            break;
        default:
            break;
        }
    }
    return commun::nombres::texte_francais(v, 2) + QLatin1Char(' ') + DEVISE;
}

QString date_fr(const QVariant &iso)
{
    // Keeps the date part of a longer timestamp: "2026-03-05T10:00" becomes "2026-03-05", whose
    // pieces at 8, 5 and 0 give 05/03/2026.
    const QString debut = commun::texte_valeur(iso).left(10);
    if (debut.size() != 10)
        return debut;
    return debut.mid(8, 2) + QLatin1Char('/') + debut.mid(5, 2) + QLatin1Char('/') + debut.left(4);
}

QTableWidget *_tableau(const QStringList &entetes, std::optional<int> etirer)
{
    // Created with no rows and no parent; the caller fills it and places it in a layout, which
    // then takes ownership.
    auto *t = new QTableWidget(0, static_cast<int>(entetes.size()));
    t->setHorizontalHeaderLabels(entetes);
    // With sorting on, Qt may move a row as soon as its cell in the sorted column is set. Code
    // that fills the table has to switch sorting off during the insertion, or later cells can land
    // in the wrong row.
    t->setSortingEnabled(true);
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    t->setSelectionMode(QAbstractItemView::SingleSelection);
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->setAlternatingRowColors(true);
    t->verticalHeader()->setVisible(false);
    // Applies to every column, so it must come before the single-column stretch below, which it
    // would otherwise overwrite.
    t->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    if (etirer)
        t->horizontalHeader()->setSectionResizeMode(*etirer, QHeaderView::Stretch);
    return t;
}

ChampDecimal *_decimal(double maximum, double minimum)
{
    auto *champ = new ChampDecimal;
    champ->setLocale(QLocale(QLocale::French, QLocale::France));
    // The function takes the maximum first, but setRange expects the minimum first.
    champ->setRange(minimum, maximum);
    champ->setDecimals(2);
    champ->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return champ;
}

// --- la page ---

namespace {

// Remplit `combos` des lignes (nom, id) ; chaque filtre commence par « Tous ».
// Chacun retrouve l'id noté quand il est encore là ; sinon une liste reste
// sur sa première entrée, un filtre sur « Tous ».
void remplir(const QList<QComboBox *> &listes, const QList<QComboBox *> &filtres, const QList<Enregistrement> &lignes)
{
    // The ids are noted before clear(), which loses the selection. The order is lists then
    // filters, the same as in tous below, so notes[i] belongs to tous[i].
    std::vector<std::optional<qint64>> notes;
    for (QComboBox *c : listes + filtres)
        notes.push_back(_id_choisi(c));
    // The blockers live until the function returns, so clearing, filling and restoring emit no
    // signal from these combos; the caller refreshes once afterwards.
    std::vector<std::unique_ptr<QSignalBlocker>> bloqueurs;
    for (QComboBox *c : listes + filtres) {
        bloqueurs.push_back(std::make_unique<QSignalBlocker>(c));
        c->clear();
    }
    // "Tous" carries no id, so findData can never match it, and it stays at index 0 because it is
    // added before the records.
    for (QComboBox *f : filtres)
        f->addItem(QStringLiteral("Tous"));
    for (const Enregistrement &l : lignes) {
        const QString nom = commun::texte_valeur(l.valeur(QStringLiteral("nom")));
        const qint64 id = l.valeur(QStringLiteral("id")).toLongLong();
        for (QComboBox *c : listes + filtres)
            c->addItem(nom, id);
    }
    const QList<QComboBox *> tous = listes + filtres;
    for (qsizetype i = 0; i < tous.size(); ++i) {
        // A noted id 7 now found at index 3 selects entry 3. When the id has gone, findData gives
        // -1: a filter returns to index 0, and a plain list keeps the first entry, which Qt
        // selects when an empty combo receives an item.
        const int index = notes[i] ? tous[i]->findData(*notes[i]) : -1;
        if (index >= 0)
            tous[i]->setCurrentIndex(index);
        else if (filtres.contains(tous[i]))
            tous[i]->setCurrentIndex(0);
    }
}

}  // namespace

OngletFournisseurs::OngletFournisseurs(QWidget *parent) : QWidget(parent)
{
    date_debut = new ChampDate;
    date_fin = new ChampDate;
    // Editing either date refreshes the whole page, through diagnostic::garder like the tab change
    // below.
    for (ChampDate *d : {date_debut, date_fin})
        connect(d, &ChampDate::modifiee, this, [this] { diagnostic::garder([this] { rafraichir(); }); });
    periode_info = new QLabel;
    periode_info->setProperty("role", QStringLiteral("aide"));

    auto *barre_conteneur = new QWidget;
    auto *barre = new RangeeSouple(barre_conteneur);
    barre->addWidget(new QLabel(QStringLiteral("Période : du")));
    barre->addWidget(date_debut);
    barre->addWidget(new QLabel(QStringLiteral("au")));
    barre->addWidget(date_fin);
    barre->addWidget(periode_info);

    sous_onglets = new QTabWidget;
    // The builders create the widgets of each view, so they must run before the lock, the first
    // reload and anything else that uses those pointers.
    sous_onglets->addTab(_vue_fournisseurs(), QStringLiteral("Fournisseurs"));
    sous_onglets->addTab(_vue_achats(), QStringLiteral("Achats"));
    sous_onglets->addTab(_vue_paiements(), QStringLiteral("Règlements"));
    sous_onglets->addTab(_vue_fiche(), QStringLiteral("Fiche fournisseur"));
    sous_onglets->addTab(_vue_ca(), QStringLiteral("Chiffre d'affaires"));
    // Two names for one button. The copy has to follow the builders, since the pointer is null
    // until then.
    bouton_ajouter_fournisseur = bouton_nouveau_fournisseur;
    // Connected after the tabs are added, because QTabWidget signals a current change for its
    // first tab and that would refresh views not yet built.
    connect(sous_onglets, &QTabWidget::currentChanged, this,
            [this](int) { diagnostic::garder([this] { rafraichir(); }); });

    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(12, 12, 12, 12);
    page->setSpacing(8);
    page->addWidget(barre_conteneur);
    page->addWidget(sous_onglets, 1);

    // The pointers are passed by value, so the buttons must already exist at this point.
    permissions::verrouiller_pour_lecture_seule({bouton_achat, modifier, supprimer, bouton_nouveau_fournisseur,
                                    bouton_modifier_fournisseur, bouton_archiver_fournisseur, bouton_achat_multiple,
                                    bouton_achat_multiple_2, bouton_paiement, bouton_modifier_paiement,
                                    bouton_supprimer_paiement, bouton_debite, bouton_fiche_paiement,
                                    bouton_nouvel_article});
    // No refresh is requested here because recharger() ends with one, and the lists are still
    // empty at this stage.
    appliquer_annee(false);
    recharger();
}

std::pair<QString, QString> OngletFournisseurs::periode() const
{
    return {date_debut->valeur_iso(), date_fin->valeur_iso()};
}

void OngletFournisseurs::appliquer_annee(bool rafraichir_ensuite)
{
    const app::annee::Bornes b = app::annee::bornes();
    const std::pair<ChampDate *, QString> champs[] = {{date_debut, b.debut}, {date_fin, b.fin}};
    for (const auto &[champ, valeur] : champs) {
        // An empty bound clears the field, leaving that side of the period open.
        if (valeur.isEmpty())
            champ->effacer();
        else
            champ->definir_iso(valeur);
    }
    if (rafraichir_ensuite)
        rafraichir();
}

void OngletFournisseurs::recharger()
{
    remplir({fournisseur, paiement_fournisseur, fiche_fournisseur}, {fournisseur_filter, paiement_filtre},
            depot_stock::lister_fournisseurs());

    // L'article de la saisie repart de la première entrée ; le filtre garde le sien.
    const std::optional<qint64> article_note = _id_choisi(article_filter);
    {
        // The blockers end with this inner block, so both combos signal normally again before the
        // rest of the reload.
        const QSignalBlocker bloque_article(article);
        const QSignalBlocker bloque_filtre(article_filter);
        article->clear();
        article_filter->clear();
        article_filter->addItem(QStringLiteral("Tous"));
        for (const Enregistrement &a : depot_stock::lister_articles()) {
            const QString nom = commun::texte_valeur(a.valeur(QStringLiteral("nom")));
            const qint64 id = a.valeur(QStringLiteral("id")).toLongLong();
            article->addItem(nom, id);
            article_filter->addItem(nom, id);
        }
        // If the noted article has gone, findData returns -1 and max turns it into 0, the "Tous"
        // entry.
        if (article_note)
            article_filter->setCurrentIndex(std::max(article_filter->findData(*article_note), 0));
    }

    depot->clear();
    for (const Enregistrement &d : depot_stock::lister_depots())
        depot->addItem(commun::texte_valeur(d.valeur(QStringLiteral("nom"))), d.valeur(QStringLiteral("id")));

    // A combo has a line edit only when it is editable, and _completer connects to that line edit,
    // so this must come first.
    article->setEditable(true);
    _completer(article);
    // Needed because the lists were refilled with their signals blocked, so the views have not
    // followed the change.
    rafraichir();
}

void OngletFournisseurs::rafraichir()
{
    // Counted before the views are redrawn, so a refresh interrupted by an exception is included.
    ++rafraichissements_;
    const auto [debut, fin] = periode();
    // With both bounds open the label says "toutes dates". With only an end of 2026-03-31 it reads
    // "du début au 31/03/2026".
    if (debut.isEmpty() && fin.isEmpty())
        periode_info->setText(QStringLiteral("toutes dates"));
    else
        periode_info->setText(QStringLiteral("du ") + (debut.isEmpty() ? QStringLiteral("début") : date_fr(debut)) +
                              QStringLiteral(" au ") +
                              (fin.isEmpty() ? QStringLiteral("aujourd’hui") : date_fr(fin)));
    // All the views are redrawn, not just the visible tab, since they share the period and the
    // same records.
    _rafraichir_fournisseurs();
    _rafraichir_achats();
    _rafraichir_paiements();
    _rafraichir_fiche();
    _rafraichir_ca();
}

void OngletFournisseurs::_completer(QComboBox *combo)
{
    // The combo is the parent of both the proxy and the completer, so they are destroyed with it.
    auto *proxy = new _Proxy(combo);
    // The proxy reads the combo's own model, so items added or removed later reach the completion
    // without a second copy.
    proxy->setSourceModel(combo->model());
    auto *completeur = new QCompleter(proxy, combo);
    completeur->setCaseSensitivity(Qt::CaseInsensitive);
    completeur->setFilterMode(Qt::MatchContains);
    combo->setCompleter(completeur);
    // Le filtre suit ce que tape l'utilisateur, pas ce qu'écrit le programme.
    connect(combo->lineEdit(), &QLineEdit::textEdited, proxy, &_Proxy::definir_filtre);
}

}  // namespace tavustock::ui::onglet_fournisseurs
