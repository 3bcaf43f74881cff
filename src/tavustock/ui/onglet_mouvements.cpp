// Page « Mouvements » : construction, listes, formulaire de saisie et enregistrement.
#include "tavustock/ui/onglet_mouvements.h"

#include "app/annee.h"
#include "app/ui/douchette.h"
#include "commun/erreurs.h"
#include "commun/texte.h"
#include "permissions_ecrans.h"
#include "tavustock/config.h"
#include "tavustock/depot.h"
#include "tavustock/ui/onglet_transferts.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace tavustock::ui::onglet_mouvements {

namespace config = tavustock::config;
namespace depot_stock = tavustock::depot;
namespace douchette = app::ui::douchette;
using app::ui::widgets::ChampDate;
using app::ui::widgets::ChampDecimal;
using app::ui::widgets::RangeeSouple;

namespace {

// Used when the button is built and again by _vider_formulaire, so leaving edit mode restores
// exactly the first wording.
const QString TEXTE_ENREGISTRER = QStringLiteral("Enregistrer le mouvement");

QPushButton* bouton_lien(const QString& texte)
{
    auto* bouton = new QPushButton(texte);
    bouton->setProperty("role", QStringLiteral("lien"));
    return bouton;
}

}  // namespace

// The two _construire_ methods come first because the layouts below use the widgets they create;
// those widgets have no parent until the layouts adopt them. The lists are filled before the first
// rafraichir, so the filters already hold their entries when the table is loaded.
OngletMouvements::OngletMouvements(QWidget* parent) : QWidget(parent)
{
    _mode_edition = false;
    _mouvement_uid.reset();
    _construire_formulaire();
    _construire_liste();

    auto* page = new QHBoxLayout(this);
    page->setContentsMargins(12, 12, 12, 12);
    page->setSpacing(14);
    page->addWidget(groupe, 0, Qt::AlignTop);
    auto* cote_liste = new QVBoxLayout;
    cote_liste->addWidget(titre_liste);
    auto* rangee = new RangeeSouple(nullptr, 6);
    for (const auto& [libelle, filtre] : std::initializer_list<std::pair<QString, QWidget*>>{
             {QStringLiteral("Article"), filtre_article},
             {QStringLiteral("Dépôt"), filtre_depot},
             {QStringLiteral("Type"), filtre_type},
             {QStringLiteral("Du"), filtre_debut},
             {QStringLiteral("au"), filtre_fin}}) {
        rangee->addWidget(new QLabel(libelle));
        rangee->addWidget(filtre);
    }
    rangee->addWidget(bouton_effacer_filtres);
    cote_liste->addLayout(rangee);
    cote_liste->addWidget(tableau, 1);
    auto* boutons_liste = new QHBoxLayout;
    boutons_liste->addStretch();
    boutons_liste->addWidget(bouton_modifier);
    boutons_liste->addWidget(bouton_supprimer);
    cote_liste->addLayout(boutons_liste);
    page->addLayout(cote_liste, 1);

    permissions::verrouiller_pour_lecture_seule({bouton_enregistrer, bouton_modifier, bouton_supprimer});
    recharger_listes();
    rafraichir();
}

// Creates the form and also the two buttons that act on the chosen row of the list; the
// constructor places those under the table.
void OngletMouvements::_construire_formulaire()
{
    article = new QComboBox;
    article->setEditable(true);
    // The field is editable for searching only: with NoInsert, pressing Enter on unknown text does
    // not add it to the list as an article.
    article->setInsertPolicy(QComboBox::NoInsert);
    article->lineEdit()->setPlaceholderText(QStringLiteral("Tapez le nom de l’article…"));
    depot = new QComboBox;
    type_mouvement = new QComboBox;
    // These texts are stored as they stand, since enregistrer passes the current text on as the
    // movement type. Changing a label here would change the saved type.
    type_mouvement->addItems({config::MOUVEMENT_ENTREE, config::MOUVEMENT_SORTIE, config::MOUVEMENT_PERTE});
    // Branché après les éléments : la construction n'appelle pas _type_change
    connect(type_mouvement, &QComboBox::currentTextChanged, this, &OngletMouvements::_type_change);
    quantite = new ChampQuantite;
    quantite->setRange(0, 999999);
    quantite->setDecimals(2);
    quantite->setValue(0);
    date_mouvement = new ChampDateMouvement;
    date_mouvement->setToolTip(QStringLiteral(
        "Date du mouvement : tapez-la (JJ/MM/AAAA) ou choisissez-la dans le calendrier (clic, F4)."));
    bouton_aujourd_hui = bouton_lien(QStringLiteral("Aujourd'hui"));
    connect(bouton_aujourd_hui, &QPushButton::clicked, date_mouvement, &ChampDateMouvement::aujourd_hui);
    auto* rangee_date = new QHBoxLayout;
    rangee_date->setContentsMargins(0, 0, 0, 0);
    rangee_date->addWidget(date_mouvement, 1);
    rangee_date->addWidget(bouton_aujourd_hui);
    notes = new QPlainTextEdit;
    notes->setFixedHeight(50);
    motif = new QComboBox;
    motif->setEditable(true);
    // An empty first entry lets the form open without a reason; the field also takes free text
    // besides the listed reasons.
    motif->addItem(QString());
    motif->addItems(config::MOTIFS_PERTE);

    auto* formulaire = new QFormLayout;
    formulaire->addRow(QStringLiteral("Article"), article);
    formulaire->addRow(QStringLiteral("Dépôt"), depot);
    formulaire->addRow(QStringLiteral("Type"), type_mouvement);
    formulaire->addRow(QStringLiteral("Quantité"), quantite);
    formulaire->addRow(QStringLiteral("Date"), rangee_date);
    // The label is kept in a member because it has to be hidden together with its field; hiding
    // the field alone would leave the caption on its own.
    _label_motif = new QLabel(QStringLiteral("Motif de la perte"));
    formulaire->addRow(_label_motif, motif);
    formulaire->addRow(QStringLiteral("Notes"), notes);
    // Set by hand, as _type_change has not run yet and the list starts on an entry, which needs no
    // loss reason.
    _afficher_motif(false);

    bouton_enregistrer = new QPushButton(TEXTE_ENREGISTRER);
    bouton_annuler = new QPushButton(QStringLiteral("Annuler"));
    bouton_modifier = new QPushButton(QStringLiteral("Modifier la ligne choisie"));
    bouton_supprimer = new QPushButton(QStringLiteral("Supprimer la ligne choisie"));
    connect(bouton_enregistrer, &QPushButton::clicked, this, &OngletMouvements::enregistrer);
    connect(bouton_annuler, &QPushButton::clicked, this, &OngletMouvements::_annuler_edition);
    connect(bouton_modifier, &QPushButton::clicked, this, &OngletMouvements::modifier_selection);
    connect(bouton_supprimer, &QPushButton::clicked, this, &OngletMouvements::supprimer_selection);
    // Cancel has a meaning only while an existing movement is being edited; _vider_formulaire
    // hides it again afterwards.
    bouton_annuler->hide();

    groupe = new QGroupBox(QStringLiteral("Nouveau mouvement"));
    auto* contenu = new QVBoxLayout(groupe);
    contenu->addLayout(formulaire);
    auto* boutons = new QHBoxLayout;
    boutons->addWidget(bouton_annuler);
    boutons->addStretch();
    boutons->addWidget(bouton_enregistrer);
    contenu->addLayout(boutons);
    groupe->setMaximumWidth(480);

    douchette::brancher(article);
}

void OngletMouvements::_construire_liste()
{
    tableau = new QTableWidget(0, 6);
    tableau->setHorizontalHeaderLabels({QStringLiteral("Date"), QStringLiteral("Article"), QStringLiteral("Dépôt"),
                                        QStringLiteral("Type"), QStringLiteral("Quantité"),
                                        QStringLiteral("Notes")});
    tableau->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Cells cannot be typed in; a movement is changed through modifier_selection and the form.
    tableau->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tableau->setAlternatingRowColors(true);
    QHeaderView* entete = tableau->horizontalHeader();
    // The loop stops before COL_NOTES: the other columns fit their contents and the notes take the
    // remaining width.
    for (int colonne = COL_DATE; colonne < COL_NOTES; ++colonne)
        entete->setSectionResizeMode(colonne, QHeaderView::ResizeToContents);
    entete->setSectionResizeMode(COL_NOTES, QHeaderView::Stretch);

    titre_liste = new QLabel(QStringLiteral("Historique récent"));
    titre_liste->setProperty("role", QStringLiteral("titre_section"));

    filtre_article = new QComboBox;
    filtre_article->setEditable(true);
    filtre_article->setInsertPolicy(QComboBox::NoInsert);
    filtre_article->setMinimumWidth(200);
    filtre_article->lineEdit()->setPlaceholderText(QStringLiteral("Tous les articles"));
    filtre_depot = new QComboBox;
    filtre_type = new QComboBox;
    // This entry has no data, which sets it apart from the types below, whose data is the config
    // value and not the label shown.
    filtre_type->addItem(QStringLiteral("Tous"));
    filtre_type->addItem(QStringLiteral("Entrées"), config::MOUVEMENT_ENTREE);
    filtre_type->addItem(QStringLiteral("Sorties"), config::MOUVEMENT_SORTIE);
    filtre_type->addItem(QStringLiteral("Casse/Perte"), config::MOUVEMENT_PERTE);
    // Inventory adjustments can be filtered here although the form does not offer them as a type.
    filtre_type->addItem(QStringLiteral("Ajustements inventaire"), config::MOUVEMENT_INVENTAIRE);
    filtre_type->setToolTip(QStringLiteral(
        "Entrées : arrivages, retours, transferts reçus. Sorties : ventes, livraisons, transferts envoyés."));
    filtre_debut = new ChampDate;
    filtre_fin = new ChampDate;
    bouton_effacer_filtres = bouton_lien(QStringLiteral("Tout afficher"));

    // activated reports a choice made by the user and not a change made by code; text typed
    // without picking an entry is caught by editingFinished on the next line, on Enter or when the
    // field loses focus.
    connect(filtre_article, &QComboBox::activated, this, [this] { rafraichir(); });
    connect(filtre_article->lineEdit(), &QLineEdit::editingFinished, this, &OngletMouvements::rafraichir);
    // Unlike activated, this signal also fires when code moves the index, so recharger_listes has
    // to block it while it refills the list.
    connect(filtre_depot, &QComboBox::currentIndexChanged, this, [this] { rafraichir(); });
    connect(filtre_type, &QComboBox::currentIndexChanged, this, [this] { rafraichir(); });
    connect(filtre_debut, &ChampDate::modifiee, this, &OngletMouvements::rafraichir);
    connect(filtre_fin, &ChampDate::modifiee, this, &OngletMouvements::rafraichir);
    connect(bouton_effacer_filtres, &QPushButton::clicked, this, &OngletMouvements::effacer_filtres);
    douchette::brancher(filtre_article, {}, [this](const QString&) { rafraichir(); });
}

// Refills the form's lists and the filters from the database. The filters keep their state, while
// the form's article and depot are not restored. The table is not reloaded here: a caller that
// needs it must call rafraichir afterwards, as the constructor does.
void OngletMouvements::recharger_listes()
{
    article->clear();
    for (const auto& a : depot_stock::lister_articles(true))
        article->addItem(a.valeur("nom").toString(), a.valeur("id"));

    // Seuls le dernier filtre et le dernier complément restent en service
    if (_article_proxy) {
        // deleteLater destroys the old proxy only once control is back in the event loop. Until
        // then it would go on receiving the typed text, hence the explicit disconnect.
        disconnect(article->lineEdit(), nullptr, _article_proxy, nullptr);
        _article_proxy->deleteLater();
    }
    if (_article_completer)
        _article_completer->deleteLater();
    _article_proxy = new _ModeleArticles(article);
    // The proxy reads the combo box's own model, so the suggestions come from the articles just
    // loaded and need no second list.
    _article_proxy->setSourceModel(article->model());
    _article_completer = new _CompleterAccents(_article_proxy, article);
    _article_completer->setFilterMode(Qt::MatchContains);
    // Le filtre fait déjà le tri sans accents : la liste montre ses lignes telles quelles
    _article_completer->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
    article->setCompleter(_article_completer);
    // textEdited is sent for typing but not for text set by code, so picking an article or
    // refilling the list does not narrow the suggestions.
    connect(article->lineEdit(), &QLineEdit::textEdited, _article_proxy, &_ModeleArticles::setFilterFixedString);

    depot->clear();
    for (const auto& d : depot_stock::lister_depots(true))
        depot->addItem(d.valeur("nom").toString(), d.valeur("id"));

    // Both filter values must be read before the clear calls below, which would lose them.
    const QString texte_filtre = filtre_article->currentText();
    const QVariant depot_filtre = filtre_depot->currentData();
    const QSignalBlocker bloque_article(filtre_article);
    // Blocked until the method returns; otherwise clearing and refilling would run rafraichir on a
    // list still being built.
    const QSignalBlocker bloque_depot(filtre_depot);
    filtre_article->clear();
    filtre_article->addItem(QString());
    // Asked with false, where the form above uses true, so the filters can offer entries that are
    // not open to new movements.
    for (const auto& a : depot_stock::lister_articles(false))
        filtre_article->addItem(a.valeur("nom").toString(), a.valeur("id"));
    // Filling the list alters the edit text, so it is put back last. Text that matches no article
    // is kept too.
    filtre_article->setEditText(texte_filtre);
    filtre_depot->clear();
    filtre_depot->addItem(QStringLiteral("Tous les dépôts"));
    for (const auto& d : depot_stock::lister_depots(false))
        filtre_depot->addItem(d.valeur("nom").toString(), d.valeur("id"));
    // Invalid data means "Tous les dépôts", at index 0. A depot that has disappeared gives -1 from
    // findData and also ends on 0; one found at index 3 stays chosen even if its name has changed.
    const int choix = depot_filtre.isValid() ? filtre_depot->findData(depot_filtre) : 0;
    filtre_depot->setCurrentIndex(choix < 0 ? 0 : choix);
}

void OngletMouvements::_type_change(const QString& t)
{
    const bool perte = t == config::MOUVEMENT_PERTE;
    _afficher_motif(perte);
    // enregistrer sends the reason whatever the type is, so a reason typed for a loss has to be
    // cleared once the field is hidden, or it would be saved with an entry or an exit.
    if (!perte)
        motif->setEditText(QString());
}

void OngletMouvements::_afficher_motif(bool visible)
{
    _label_motif->setVisible(visible);
    motif->setVisible(visible);
}

// One button serves both creation and editing, told apart by _mode_edition. On either path a
// refusal leaves the form as typed so it can be corrected; on success the form is cleared, the
// list reloaded, and the user told if the date falls outside the list.
void OngletMouvements::enregistrer()
{
    if (_mode_edition) {
        // No message is needed when the date is missing: _date_iso has already shown it.
        const std::optional<QString> iso = _date_iso();
        if (!iso)
            return;
        try {
            _enregistrer_modification(*iso);
        } catch (const commun::ErreurValeur& refus) {
            QMessageBox::warning(this, QStringLiteral("Modification impossible"), refus.message());
            return;
        }
        // Leaves edit mode as well, so the next click creates a movement instead of changing the
        // same one again.
        _vider_formulaire();
        rafraichir();
        _signaler_hors_annee(*iso);
        return;
    }

    const std::optional<qint64> article_id = _article_id_saisi();
    const QVariant depot_id = depot->currentData();
    // An empty depot list gives invalid data and is refused here, before toLongLong could turn it
    // into 0.
    if (!article_id || !depot_id.isValid()) {
        QMessageBox::warning(this, QStringLiteral("Champs manquants"),
                             QStringLiteral("Sélectionnez un article et un dépôt."));
        return;
    }
    const std::optional<QString> iso = _date_iso();
    if (!iso)
        return;
    try {
        depot_stock::creer_mouvement(*article_id, depot_id.toLongLong(), type_mouvement->currentText(),
                                     quantite->value(), *iso, commun::texte::nettoyer(notes->toPlainText()),
                                     commun::texte::nettoyer(motif->currentText()));
    } catch (const commun::ErreurValeur& refus) {
        QMessageBox::warning(this, QStringLiteral("Impossible"), refus.message());
        return;
    }
    _vider_formulaire();
    rafraichir();
    // Comes after the refresh because the message box holds up this method until it is closed; the
    // list behind it is already up to date.
    _signaler_hors_annee(*iso);
}

// Treats "no value" and an empty text alike. When the date is missing it warns and puts the focus
// back on the field, so callers just have to return on nullopt.
std::optional<QString> OngletMouvements::_date_iso()
{
    const QString iso = date_mouvement->valeur_iso().value_or(QString());
    if (!iso.isEmpty())
        return iso;
    QMessageBox::warning(
        this, QStringLiteral("Date invalide"),
        QStringLiteral("Indiquez la date du mouvement (JJ/MM/AAAA), ou choisissez-la dans le calendrier."));
    date_mouvement->setFocus();
    return std::nullopt;
}

// Article, depot, type and date are left alone, so several movements of the same day can be
// entered in a row. Resetting the mode and the uid together keeps the form from pointing at the
// movement last edited.
void OngletMouvements::_vider_formulaire()
{
    quantite->setValue(0);
    notes->clear();
    motif->setEditText(QString());
    _mode_edition = false;
    _mouvement_uid.reset();
    bouton_enregistrer->setText(TEXTE_ENREGISTRER);
    bouton_modifier->show();
    bouton_annuler->hide();
}

void OngletMouvements::_signaler_hors_annee(const QString& iso)
{
    const QString debut = filtre_debut->valeur_iso();
    const QString fin = filtre_fin->valeur_iso();
    // One bound is enough to make a period; with neither, the list's range is the year handled by
    // app::annee.
    const bool periode = !debut.isEmpty() || !fin.isEmpty();
    if (periode) {
        // Dates written year first, with fixed width, sort as text in calendar order. With a start
        // of 2024-03-01 and no end, 2024-03-05 passes and 2024-02-28 leads to the message. Both
        // bounds are included.
        if ((debut.isEmpty() || iso >= debut) && (fin.isEmpty() || iso <= fin))
            return;
    } else if (app::annee::dans_l_annee(iso)) {
        return;
    }
    QMessageBox::information(
        this, QStringLiteral("Mouvement enregistré"),
        QStringLiteral("Le mouvement est enregistré au ") + onglet_transferts::_date_fr(iso)
            + QStringLiteral(" et le stock est à jour.\n\nCette date est en dehors de ce qu'affiche la liste (")
            + (periode ? QStringLiteral("période choisie") : app::annee::libelle())
            + QStringLiteral(") : pour voir la ligne, choisissez une période (Du / Au) qui la contient, "
                             "au-dessus de la liste."));
}

}  // namespace tavustock::ui::onglet_mouvements
