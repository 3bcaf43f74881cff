// Éditeur d'un devis ou d'un bon de commande : en-tête, lignes avec prix
// proposés, chargement, enregistrement et impression.
#include "app/ui/dialogue_piece.h"

#include "app/calculs.h"
#include "app/config.h"
#include "app/dates.h"
#include "app/depot_clients.h"
#include "app/depot_listes.h"
#include "app/depot_parametres.h"
#include "app/export.h"
#include "app/liaison_stock.h"
#include "app/tarifs.h"
#include "app/ui/douchette.h"
#include "app/ui/impression.h"
#include "app/ui/widgets.h"
#include "commun/nombres.h"
#include "commun/texte.h"
#include "permissions_ecrans.h"

#include <QComboBox>
#include <QCompleter>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSet>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace app::ui::dialogue_piece {

namespace {

// Écart sous lequel un prix affiché compte encore comme le prix proposé
constexpr double ECART_PRIX_PROPOSE = 0.005;

QString texte(const Enregistrement &e, const QString &cle) { return commun::texte_valeur(e.valeur(cle)); }

// Builds an editable list whose popup filters on any part of the name. setEditable(true) comes
// first because it creates the completer adjusted below. NoInsert keeps typed text out of the
// list, so the text shown may match no entry: readers take currentText, not the index alone.
QComboBox *combo_cherchable()
{
    auto *combo = new QComboBox;
    combo->setEditable(true);
    combo->setInsertPolicy(QComboBox::NoInsert);
    combo->completer()->setFilterMode(Qt::MatchContains);
    combo->completer()->setCompletionMode(QCompleter::PopupCompletion);
    return combo;
}

// Default and auto-default are both off because, in a QDialog, Enter pressed in a field would
// otherwise click such a button. Without a role, the "role" property is left unset. The button has
// no parent until it is placed in a layout.
QPushButton *bouton(const QString &texte_bouton, const std::optional<QString> &role = std::nullopt)
{
    auto *b = new QPushButton(texte_bouton);
    b->setAutoDefault(false);
    b->setDefault(false);
    if (role)
        b->setProperty("role", *role);
    return b;
}

// « 8,50 (BL A, B) » : somme livrée puis chaque numéro une fois ; "" sans rien.
QString texte_livre(const QList<Enregistrement> &livraisons)
{
    // Deliveries of 5 on A, 2 on A and 1.5 on B add up to 8.5, while A is listed once because its
    // number is already in numeros.
    double somme = 0.0;
    QStringList numeros;
    for (const Enregistrement &l : livraisons) {
        somme += calculs::nombre(l.valeur(QStringLiteral("quantite")));
        const QString bl = texte(l, QStringLiteral("bl"));
        if (!numeros.contains(bl))
            numeros.append(bl);
    }
    // The test is on the sum, not on the list: quantities that cancel out, such as 5 and -5, also
    // give an empty text, even though numbers were collected.
    if (somme == 0.0)
        return QString();
    return calculs::formater_nombre(somme) + QStringLiteral(" (BL ") + numeros.join(QStringLiteral(", "))
           + QLatin1Char(')');
}

} // namespace

namespace interne {

// A variable rather than a plain function, so the preview can be replaced by another callable;
// imprimer() goes through it to show the document.
std::function<void(QWidget *, const QString &, const QString &)> _apercu =
    [](QWidget *parent, const QString &html, const QString &titre) { impression::apercu(parent, html, titre); };

} // namespace interne

widgets::ChampDecimal *_nombre()
{
    auto *champ = new widgets::ChampDecimal;
    champ->setLocale(QLocale(QLocale::French, QLocale::France));
    // The special text below appears only when the value equals the minimum, so the minimum has to
    // stay 0 for an empty quantity or price to look blank. Negative entries are excluded by the
    // same bound.
    champ->setRange(0.0, 999999999.99);
    // The spin box rounds what it is given: a stored price of 12.343 becomes 12.34 here, and that
    // is the value read back when saving.
    champ->setDecimals(2);
    // Un texte vide remettrait « 0,00 » : une espace laisse la case blanche.
    champ->setSpecialValueText(QStringLiteral(" "));
    champ->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return champ;
}

// --- Fenêtre et en-tête ---

DialoguePiece::DialoguePiece(QWidget *parent, const QString &genre_demande, std::optional<qint64> client_id,
                             std::optional<qint64> id)
    : QDialog(parent), genre(genre_demande), piece_id(id), _client_id(client_id)
{
    // The stored document, when found, overrides the genre and client passed as arguments. This
    // has to happen before _construire(), which uses the genre for the statuses and the second
    // date's label, and the client for the initial selection.
    if (piece_id)
        piece = pieces::obtenir(*piece_id);
    if (piece) {
        genre = texte(*piece, QStringLiteral("genre"));
        _client_id = piece->valeur(QStringLiteral("client_id")).toLongLong();
    }
    // The genre itself serves as fallback, so a genre absent from GENRES still gives a usable
    // title.
    const QString nom_genre = pieces::GENRES.valeur(genre, genre);
    setWindowTitle(piece ? nom_genre + QStringLiteral(" n° ") + texte(*piece, QStringLiteral("numero"))
                         : QStringLiteral("Nouveau ") + nom_genre.toLower());
    // The widgets have to exist before _charger() fills them.
    _construire();
    resize(1080, 620);
    _charger();
}

void DialoguePiece::_construire()
{
    client = combo_cherchable();
    client->addItem(QString());
    // The id travels with each entry as item data; _client_actuel() and the search just below rely
    // on it.
    for (const Enregistrement &c : depot::lister_clients())
        client->addItem(texte(c, QStringLiteral("nom")), c.valeur(QStringLiteral("id")).toLongLong());
    if (_client_id) {
        // findData gives -1 when lister_clients() did not return this client. Its record is then
        // fetched and added at the end, so that the document keeps its client; if there is no
        // record either, the blank entry 0 is selected.
        int index = client->findData(*_client_id);
        if (index < 0) {
            if (const auto fiche = depot::obtenir_client(*_client_id)) {
                client->addItem(texte(*fiche, QStringLiteral("nom")), *_client_id);
                index = client->count() - 1;
            } else {
                index = 0;
            }
        }
        client->setCurrentIndex(index);
    }
    client->setMinimumWidth(230);
    // Connected after the initial selection, so opening the window does not count as a change of
    // client and proposes no price.
    connect(client, &QComboBox::currentIndexChanged, this, [this](int) { _client_change(); });

    date = new widgets::LigneDate;
    numero = new QLineEdit;
    date_limite = new widgets::LigneDate;
    reference = new QLineEdit;
    reference->setPlaceholderText(QStringLiteral("Facultatif"));
    statut = new QComboBox;
    // Only the statuses of this genre are offered; _charger() adds the stored one if it is not
    // among them.
    statut->addItems(pieces::STATUTS.valeur(genre));

    auto *entete = new QGridLayout;
    entete->setHorizontalSpacing(14);
    entete->setVerticalSpacing(4);
    // The order of this list is the order of the columns, with the label in row 0 and the field in
    // row 1. The stretch set on column 0 therefore goes to the client.
    const QList<std::pair<QString, QWidget *>> champs = {
        {QStringLiteral("Client"), client},
        {QStringLiteral("Date"), date},
        {QStringLiteral("N°"), numero},
        {genre == pieces::COMMANDE ? QStringLiteral("Livraison prévue le") : QStringLiteral("Valable jusqu'au"),
         date_limite},
        {QStringLiteral("Référence"), reference},
        {QStringLiteral("Statut"), statut}};
    for (int colonne = 0; colonne < champs.size(); ++colonne) {
        entete->addWidget(new QLabel(champs[colonne].first), 0, colonne);
        entete->addWidget(champs[colonne].second, 1, colonne);
    }
    entete->setColumnStretch(0, 2);

    tableau = new QTableWidget(0, 8);
    tableau->setHorizontalHeaderLabels({QStringLiteral("#"), QStringLiteral("Article"), QStringLiteral("Activité"),
                                        depot::libelle_metrage(), QStringLiteral("Prix unitaire"),
                                        QStringLiteral("Montant"), QStringLiteral("Déjà livré"), QString()});
    tableau->verticalHeader()->setVisible(false);
    tableau->verticalHeader()->setDefaultSectionSize(42);
    tableau->setSelectionMode(QAbstractItemView::NoSelection);
    tableau->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Indexed by column, so it has to follow the order of the headers and of the COL_ constants.
    // The article's 0 is not applied: that column stretches over the space left by the fixed ones.
    const int largeurs[] = {34, 0, 140, 110, 120, 130, 150, 42};
    for (int c = 0; c < 8; ++c) {
        if (c == COL_ARTICLE) {
            tableau->horizontalHeader()->setSectionResizeMode(c, QHeaderView::Stretch);
            continue;
        }
        tableau->horizontalHeader()->setSectionResizeMode(c, QHeaderView::Fixed);
        tableau->setColumnWidth(c, largeurs[c]);
    }

    bouton_ajouter = bouton(QStringLiteral("Ajouter une ligne"), QString());
    connect(bouton_ajouter, &QPushButton::clicked, this, [this] { _ajouter_ligne(); });
    notes = new QPlainTextEdit;
    notes->setPlaceholderText(QStringLiteral("Notes imprimées sur le document (délai, conditions de paiement…)"));
    notes->setFixedHeight(58);
    total = new QLabel;
    total->setStyleSheet(QStringLiteral("font-size: 13pt; font-weight: 700;"));
    bouton_annuler = bouton(QStringLiteral("Annuler"));
    connect(bouton_annuler, &QPushButton::clicked, this, &QDialog::reject);
    bouton_imprimer = bouton(QStringLiteral("Enregistrer et imprimer"), QString());
    connect(bouton_imprimer, &QPushButton::clicked, this, [this] { enregistrer(true); });
    bouton_enregistrer = bouton(QStringLiteral("Enregistrer"));
    connect(bouton_enregistrer, &QPushButton::clicked, this, [this] { enregistrer(false); });
    // Cancel is not in this list, since closing without saving changes nothing.
    permissions::verrouiller_pour_lecture_seule({bouton_ajouter, bouton_imprimer, bouton_enregistrer});

    auto *aide = new QLabel(QStringLiteral("Un devis ou un bon de commande ne change ni le solde du client ni le "
                                           "stock. Quand la marchandise part : « Transformer en bon de livraison »."));
    aide->setProperty("role", QStringLiteral("aide"));
    aide->setWordWrap(true);

    // Being installed on the dialog, this layout gives it ownership of the widgets created above
    // without a parent, including those in the nested layouts.
    auto *disposition = new QVBoxLayout(this);
    disposition->addLayout(entete);
    disposition->addWidget(aide);
    disposition->addWidget(tableau, 1);
    auto *rangee_ajout = new QHBoxLayout;
    rangee_ajout->addWidget(bouton_ajouter);
    rangee_ajout->addStretch();
    disposition->addLayout(rangee_ajout);
    disposition->addWidget(notes);
    auto *bas = new QHBoxLayout;
    bas->addWidget(total, 1);
    bas->addWidget(bouton_annuler);
    bas->addWidget(bouton_imprimer);
    bas->addWidget(bouton_enregistrer);
    disposition->addLayout(bas);
}

// Finds the client from the text shown, because the field is editable and its current entry may
// lag behind what was typed. Gives nothing for a blank text or an unknown name, which
// enregistrer() refuses and _proposer_prix() passes on to the tariff lookup.
std::optional<qint64> DialoguePiece::_client_actuel() const
{
    const QString nom = commun::texte::nettoyer(client->currentText());
    if (nom.isEmpty())
        return std::nullopt;
    const QVariant donnee = client->currentData();
    // The entry's id counts only if its record still bears the name shown. With "Dupont" selected
    // and the text then changed to "Durand", the data may still point to Dupont: the names differ,
    // and the search by name decides.
    if (donnee.isValid())
        if (const auto fiche = depot::obtenir_client(donnee.toLongLong()); fiche && texte(*fiche, QStringLiteral("nom")) == nom)
            return fiche->valeur(QStringLiteral("id")).toLongLong();
    if (const auto trouve = depot::client_par_nom(nom))
        return trouve->valeur(QStringLiteral("id")).toLongLong();
    return std::nullopt;
}

void DialoguePiece::_client_change()
{
    // Iterates over a copy of the shared pointers, so the loop stays valid even if _lignes changes
    // while price updates set off signals. Prices typed by hand are left alone by
    // _proposer_prix().
    for (const auto &ligne : std::vector(_lignes))
        _proposer_prix(*ligne);
}

// --- Lignes ---

std::shared_ptr<Ligne> DialoguePiece::_ajouter_ligne(const Enregistrement &valeurs, bool)
{
    // The row goes last in the table and the line last in _lignes, so a line's position in _lignes
    // is also its row number. _supprimer_ligne() depends on this match.
    const int rang = tableau->rowCount();
    tableau->insertRow(rang);
    auto ligne = std::make_shared<Ligne>();

    ligne->article = combo_cherchable();
    ligne->article->addItem(QString());
    ligne->article->addItems(_noms_articles());
    // As the field is editable, this sets the text even when the article is in neither list, so an
    // old document keeps its article names.
    ligne->article->setCurrentText(texte(valeurs, QStringLiteral("article")));

    ligne->activite = new QComboBox;
    ligne->activite->addItem(QString());
    ligne->activite->addItems(depot::activites());
    const QString activite = texte(valeurs, QStringLiteral("activite"));
    // Unlike the article, this list is not editable: an activity it lacks has to be added,
    // otherwise the blank entry would be selected and the next save would lose the stored
    // activity. The comparison is exact, case included.
    if (!activite.isEmpty() && ligne->activite->findText(activite, Qt::MatchFixedString | Qt::MatchCaseSensitive) < 0)
        ligne->activite->addItem(activite);
    ligne->activite->setCurrentIndex(
        std::max(0, ligne->activite->findText(activite, Qt::MatchFixedString | Qt::MatchCaseSensitive)));

    ligne->quantite = _nombre();
    ligne->quantite->setValue(calculs::nombre(valeurs.valeur(QStringLiteral("quantite"))));
    ligne->prix = _nombre();
    // prix_auto is not set here, so a non-zero price loaded from a document counts as typed by
    // hand: changing the client or the article will not replace it.
    ligne->prix->setValue(calculs::nombre(valeurs.valeur(QStringLiteral("prix_unitaire"))));

    ligne->montant = new QLabel;
    ligne->montant->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    ligne->montant->setStyleSheet(QStringLiteral("font-weight: bold; padding-right: 6px;"));
    ligne->supprimer = new QPushButton(QStringLiteral("×"));
    // Tab skips this button, so moving through the fields by keyboard does not stop on a deletion.
    ligne->supprimer->setFocusPolicy(Qt::ClickFocus);
    ligne->supprimer->setAutoDefault(false);

    // Deliveries are kept on the line as records, both for the label and for donnees_lignes(),
    // which hands them back when saving.
    for (const QVariant &l : valeurs.valeur(QStringLiteral("livraisons")).toList())
        ligne->livraisons.append(l.value<Enregistrement>());
    ligne->livre = new QLabel(texte_livre(ligne->livraisons));
    ligne->livre->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    auto *numero_rangee = new QTableWidgetItem(QString::number(rang + 1));
    numero_rangee->setTextAlignment(Qt::AlignCenter);
    tableau->setItem(rang, COL_NUM, numero_rangee);
    // The table takes ownership of each cell widget. The pointers held by the line are therefore
    // valid only as long as its row exists.
    tableau->setCellWidget(rang, COL_ARTICLE, ligne->article);
    tableau->setCellWidget(rang, COL_ACTIVITE, ligne->activite);
    tableau->setCellWidget(rang, COL_QUANTITE, ligne->quantite);
    tableau->setCellWidget(rang, COL_PRIX, ligne->prix);
    tableau->setCellWidget(rang, COL_MONTANT, ligne->montant);
    tableau->setCellWidget(rang, COL_LIVRE, ligne->livre);
    tableau->setCellWidget(rang, COL_SUPPRIMER, ligne->supprimer);

    // Branchée après ses valeurs : remplir la rangée ne propose rien.
    const std::weak_ptr<Ligne> faible = ligne;
    // The weak pointer keeps the connection from prolonging the line's life: once the line is
    // gone, lock() gives null and the signal is ignored.
    connect(ligne->article, &QComboBox::currentTextChanged, this, [this, faible] {
        if (const auto l = faible.lock())
            _article_change(*l);
    });
    connect(ligne->quantite, &QDoubleSpinBox::valueChanged, this, [this] { _recalculer(); });
    connect(ligne->prix, &QDoubleSpinBox::valueChanged, this, [this] { _recalculer(); });
    connect(ligne->supprimer, &QPushButton::clicked, this, [this, faible] {
        if (const auto l = faible.lock())
            _supprimer_ligne(l);
    });
    douchette::brancher(ligne->article);
    // Added before the calculation so that the new line's amount is shown and counted in the
    // total.
    _lignes.push_back(ligne);
    _recalculer();
    return ligne;
}

// The table keeps at least one row: the last one is emptied instead of removed. Clearing its
// article already goes through _article_change(), which withdraws a proposed price; the explicit
// zero also clears a price typed by hand.
void DialoguePiece::_supprimer_ligne(const std::shared_ptr<Ligne> &ligne)
{
    if (_lignes.size() <= 1) {
        ligne->article->setCurrentText(QString());
        ligne->quantite->setValue(0.0);
        ligne->prix->setValue(0.0);
        return;
    }
    // The search compares pointers, so two lines with the same contents are not confused. A line
    // already removed is not found, and nothing happens.
    const auto place = std::find(_lignes.begin(), _lignes.end(), ligne);
    if (place == _lignes.end())
        return;
    // The position gives the row: the second line of three is at offset 1, hence row 1. The row
    // goes first because erase() invalidates the iterator used to compute it.
    tableau->removeRow(static_cast<int>(place - _lignes.begin()));
    _lignes.erase(place);
    _renumeroter();
    _recalculer();
}

// Needed after a removal: taking out row 2 of 3 leaves the numbers 1 and 3, which become 1 and 2.
void DialoguePiece::_renumeroter()
{
    for (int r = 0; r < tableau->rowCount(); ++r)
        if (QTableWidgetItem *item = tableau->item(r, COL_NUM))
            item->setText(QString::number(r + 1));
}

// Runs on each change of the text, so also while the user is typing, with names still incomplete.
// The activity is filled in only when blank, which preserves a choice already made.
void DialoguePiece::_article_change(Ligne &ligne)
{
    const QString article = commun::texte::nettoyer(ligne.article->currentText());
    if (ligne.activite->currentText().isEmpty()) {
        const QString activite = depot::activite_pour_article(article);
        // An activity missing from the list gives -1 and is ignored; nothing is added to the list
        // here.
        const int index = activite.isEmpty()
                              ? -1
                              : ligne.activite->findText(activite, Qt::MatchFixedString | Qt::MatchCaseSensitive);
        if (index >= 0)
            ligne.activite->setCurrentIndex(index);
    }
    _proposer_prix(ligne);
    _recalculer();
}

void DialoguePiece::_proposer_prix(Ligne &ligne)
{
    const double courant = ligne.prix->value();
    const std::optional<double> autom = ligne.prix_auto;
    if (courant != 0.0 && (!autom || std::abs(courant - *autom) >= ECART_PRIX_PROPOSE))
        return;
    const QString article = commun::texte::nettoyer(ligne.article->currentText());
    // A blank article is not looked up. The client may be absent: the lookup is made all the same,
    // with an empty optional.
    const std::optional<double> prix =
        article.isEmpty() ? std::nullopt : tarifs::prix_pour_client(_client_actuel(), article).prix;
    if (!prix) {
        // With no tariff for the new choice, the former proposal no longer applies and is
        // withdrawn along with its memory. Without a memory the price is already zero at this
        // point, given the test at the top, so there is nothing to clear.
        if (autom) {
            ligne.prix_auto.reset();
            ligne.prix->setValue(0.0);
        }
        return;
    }
    // La mémoire d'abord : l'écriture du champ relance le calcul.
    ligne.prix_auto = *prix == 0.0 ? std::nullopt : prix;
    ligne.prix->setValue(*prix);
}

QStringList DialoguePiece::_noms_articles() const
{
    // The application's own list comes first and its spelling wins: with "Coton" here and "COTON"
    // in the stock, the folded names are equal and only "Coton" is offered.
    QStringList noms = depot::valeurs_liste(config::CATEGORIE_ARTICLE);
    QSet<QString> replies;
    for (const QString &nom : noms)
        replies.insert(commun::texte::replier_casse(nom));
    for (const QString &nom : liaison_stock::articles())
        if (!replies.contains(commun::texte::replier_casse(nom)))
            noms.append(nom);
    return noms;
}

void DialoguePiece::_recalculer()
{
    // Guards against a call made before _construire() has created the total's label.
    if (!total)
        return;
    double somme = 0.0;
    for (const auto &ligne : _lignes) {
        // Each amount is rounded before being added, so the total matches the amounts displayed.
        // Three lines of 0.25 at 1.49 give 0.3725 each, shown as 0.37, and a total of 1.11;
        // rounding only at the end would give 1.12.
        const double montant = commun::nombres::arrondir(ligne->quantite->value() * ligne->prix->value(), 2);
        ligne->montant->setText(montant == 0.0 ? QString() : calculs::formater_montant(montant, config::DEVISE));
        somme += montant;
    }
    total->setText(QStringLiteral("Total : ") + calculs::formater_montant(somme, config::DEVISE));
}

// Returns the rows in display order without filtering, blank ones included. The keys are those
// _ajouter_ligne() reads, so a saved line can be loaded back into the same fields.
QList<Enregistrement> DialoguePiece::donnees_lignes() const
{
    QList<Enregistrement> lignes;
    for (const auto &ligne : _lignes) {
        // The deliveries are not editable here, but they go back with their line so that its link
        // to them follows it through reordering or removal of other rows.
        QVariantList livraisons;
        for (const Enregistrement &l : ligne->livraisons)
            livraisons.append(QVariant::fromValue(l));
        lignes.append({{QStringLiteral("article"), commun::texte::nettoyer(ligne->article->currentText())},
                       {QStringLiteral("activite"), commun::texte::nettoyer(ligne->activite->currentText())},
                       {QStringLiteral("quantite"), ligne->quantite->value()},
                       {QStringLiteral("prix_unitaire"), ligne->prix->value()},
                       {QStringLiteral("livraisons"), livraisons}});
    }
    return lignes;
}

// --- Chargement et enregistrement ---

void DialoguePiece::_charger()
{
    if (!piece) {
        const QString aujourdhui = dates::aujourdhui_iso();
        // Today's date serves both as the document's date and, with the genre, to obtain the
        // proposed number, which the user can still edit.
        date->definir_iso(aujourdhui);
        numero->setText(pieces::prochain_numero(genre, aujourdhui));
        for (int i = 0; i < 3; ++i)
            _ajouter_ligne();
    } else {
        date->definir_iso(piece->valeur(QStringLiteral("date_piece")));
        numero->setText(texte(*piece, QStringLiteral("numero")));
        // A document without a second date leaves the field as it was created.
        if (const QString limite = texte(*piece, QStringLiteral("date_limite")); !limite.isEmpty())
            date_limite->definir_iso(limite);
        reference->setText(texte(*piece, QStringLiteral("reference")));
        const QString stocke = texte(*piece, QStringLiteral("statut"));
        // setCurrentText on a list that is not editable does nothing for an unknown text. Without
        // this addition, the first status would stay selected and be saved in place of the stored
        // one.
        if (statut->findText(stocke) < 0)
            statut->addItem(stocke);
        statut->setCurrentText(stocke);
        notes->setPlainText(texte(*piece, QStringLiteral("notes")));
        for (const Enregistrement &l : pieces::lignes_de(*piece))
            _ajouter_ligne(l, false);
        // A document stored without lines still opens with one row to fill in.
        if (_lignes.empty())
            _ajouter_ligne();
    }
    // Decided once the lines are loaded: a single line with deliveries is enough to show the
    // column, and a new document hides it.
    const bool livraisons = std::any_of(_lignes.begin(), _lignes.end(),
                                        [](const auto &l) { return !l->livraisons.isEmpty(); });
    tableau->setColumnHidden(COL_LIVRE, !livraisons);
    _recalculer();
}

// Checks the client, then the dates, and stops at the first problem. Each refusal returns before
// accept(), so the window stays open with its input intact.
void DialoguePiece::enregistrer(bool imprimer)
{
    const std::optional<qint64> client_id = _client_actuel();
    if (!client_id) {
        QMessageBox::warning(this, QStringLiteral("Client manquant"), QStringLiteral("Choisissez un client dans la liste."));
        return;
    }
    // Here both an invalid date and a blank one are refused, as the document needs its date.
    const std::optional<QString> jour = date->valeur_iso();
    if (!jour || jour->isEmpty()) {
        QMessageBox::warning(this, QStringLiteral("Date"), QStringLiteral("Indiquez une date valide (JJ/MM/AAAA)."));
        return;
    }
    // Only an invalid entry is refused: a blank second date passes and is saved as such.
    const std::optional<QString> limite = date_limite->valeur_iso();
    if (!limite) {
        QMessageBox::warning(this, QStringLiteral("Date"),
                             QStringLiteral("La seconde date n'est pas valide (JJ/MM/AAAA)."));
        return;
    }
    // Designated initializers have to follow the order in which DonneesPiece declares its fields;
    // a field moved there has to be moved here too.
    const pieces::DonneesPiece donnees{.client_id = client_id,
                                       .numero = commun::texte::nettoyer(numero->text()),
                                       .date_piece = *jour,
                                       .date_limite = *limite,
                                       .statut = statut->currentText(),
                                       .lignes = donnees_lignes(),
                                       .notes = commun::texte::nettoyer(notes->toPlainText()),
                                       .reference = commun::texte::nettoyer(reference->text())};
    try {
        // On creation the new id is stored in piece_id, which is how the caller can find the
        // document after the window closes. A refusal by either call arrives as ErreurValeur and
        // its message is shown; other exceptions pass through.
        if (piece_id)
            pieces::modifier(*piece_id, donnees);
        else
            piece_id = pieces::creer(genre, *client_id, donnees);
    } catch (const commun::ErreurValeur &e) {
        QMessageBox::warning(this, QStringLiteral("Document incomplet"), e.message());
        return;
    }
    // Set only once the save has succeeded, and before accept(), so that it is ready when the
    // caller regains control. Nothing is printed here: the flag only records the request.
    imprimer_apres = imprimer;
    accept();
}

// --- Impression ---

QString html_piece(qint64 piece_id)
{
    // The document is read back from storage, so the output reflects what was saved and not fields
    // still being edited. A missing document or client becomes an empty record, and the page is
    // built with blank values.
    const Enregistrement document = pieces::obtenir(piece_id).value_or(Enregistrement{});
    const Enregistrement client =
        depot::obtenir_client(document.valeur(QStringLiteral("client_id")).toLongLong()).value_or(Enregistrement{});
    // The namespace carries an underscore because export is a reserved word in C++. Genre, number
    // and dates come from the document, while the company, footer and tax settings are read at the
    // time of printing: reprinting an old document uses the current ones.
    return export_::html_piece(texte(document, QStringLiteral("genre")), client, pieces::lignes_de(document),
                               texte(document, QStringLiteral("numero")), texte(document, QStringLiteral("date_piece")),
                               depot::parametre(QStringLiteral("entreprise"), QStringLiteral("")),
                               depot::parametre(QStringLiteral("documents_pied_page"), QStringLiteral("")),
                               export_::tva_depuis_parametre(depot::parametre(QStringLiteral("tva"), QStringLiteral("20"))),
                               depot::libelle_metrage(), texte(document, QStringLiteral("date_limite")),
                               texte(document, QStringLiteral("notes")), texte(document, QStringLiteral("reference")));
}

void imprimer(QWidget *parent, qint64 piece_id)
{
    // This read supplies the title and stops everything if the document no longer exists, so no
    // blank preview opens; html_piece() makes its own read for the contents.
    const auto document = pieces::obtenir(piece_id);
    if (!document)
        return;
    const QString genre = texte(*document, QStringLiteral("genre"));
    interne::_apercu(parent, html_piece(piece_id),
                     pieces::GENRES.valeur(genre, genre) + QStringLiteral(" n° ") + texte(*document, QStringLiteral("numero")));
}

} // namespace app::ui::dialogue_piece
