// Formulaire d'une opération : champs, chargement d'une opération enregistrée
// et règles des champs selon le type et le mode de paiement.
#include "app/ui/onglet_fiche_client.h"

#include "app/calculs.h"
#include "app/comptabilite.h"
#include "app/dates.h"
#include "app/depot_clients.h"
#include "app/depot_listes.h"
#include "app/depot_parametres.h"
#include "app/liaison_stock.h"
#include "app/ui/widgets.h"
#include "commun/texte.h"

#include <QComboBox>
#include <QCompleter>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFormLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace app::ui::onglet_fiche_client {

namespace {

using commun::Enregistrement;
using commun::Valeur;

const QString INFOBULLE_TITRES =
    QStringLiteral("Chèques et effets de ce client remis « En attente » et pas encore encaissés.");
const QString INFOBULLE_BL_VERROUILLE = QStringLiteral("Mode comptable : le numéro du BL ne se modifie pas.");

// Liste modifiable : le texte tapé ne devient jamais un élément, la complétion
// cherche partout dans les noms et montre les correspondances dans une liste
void rendre_modifiable(QComboBox *combo)
{
    // This has to come first: a combo has no line edit and no completer until it is editable, so
    // completer() would give null and the search settings below would be skipped.
    combo->setEditable(true);
    combo->setInsertPolicy(QComboBox::NoInsert);
    if (QCompleter *completion = combo->completer()) {
        completion->setFilterMode(Qt::MatchContains);
        // An inline completion can only extend what was typed, so it could not show a name whose
        // match lies in the middle; the popup can.
        completion->setCompletionMode(QCompleter::PopupCompletion);
        completion->setCaseSensitivity(Qt::CaseInsensitive);
    }
}

// Liste fermée : un élément vide puis les textes donnés
QComboBox *liste_fermee(const QStringList &textes, bool avec_vide = true)
{
    // Built without a parent; the dialog takes ownership once the form layout is installed on it.
    // With avec_vide, index 0 is the empty element that _vider goes back to. Without it, Qt
    // selects the first text as soon as it is added, so the list always shows a real value.
    auto *combo = new QComboBox;
    if (avec_vide)
        combo->addItem(QString());
    combo->addItems(textes);
    return combo;
}

// Choisit l'élément qui porte ce texte ; dans une liste modifiable, un texte
// absent devient le texte tapé ; dans une liste fermée, il ne change rien
void choisir_texte(QComboBox *combo, const QString &texte)
{
    // findText compares exactly and with case by default, so a stored text that differs only by an
    // uppercase letter counts as absent.
    const int indice = combo->findText(texte);
    if (indice >= 0) {
        // In an editable combo the selected index and the shown text are two separate things. The
        // text is compared again after the selection so that the requested one is really
        // displayed.
        combo->setCurrentIndex(indice);
        if (combo->isEditable() && combo->currentText() != texte)
            combo->setEditText(texte);
    } else if (combo->isEditable()) {
        combo->setEditText(texte);
    }
}

} // namespace

// --- Filtre de la touche Entrée ---

_EntreeRemplit::_EntreeRemplit(QWidget *champ, std::function<void()> action)
    : QObject(champ), _action(std::move(action))
{
    // The filter is a child of the field it watches, so it lives exactly as long as that field and
    // nobody else has to delete it. champ must not be null.
    champ->installEventFilter(this);
}

// Returning true stops the key press here: the line edit never sees Enter, and the dialog does not
// click its default button, which would save the operation while the user only wanted the number
// looked up. Every other event goes on to the base class and then to the field.
bool _EntreeRemplit::eventFilter(QObject *objet, QEvent *evenement)
{
    if (evenement->type() != QEvent::KeyPress)
        return QObject::eventFilter(objet, evenement);
    // The cast is valid because the event type was tested just above. Key_Enter is the key of the
    // numeric keypad, Key_Return the main one.
    const int touche = static_cast<QKeyEvent *>(evenement)->key();
    if (touche != Qt::Key_Return && touche != Qt::Key_Enter)
        return QObject::eventFilter(objet, evenement);
    // Qt does not support an exception that crosses its event handling, so whatever _action throws
    // has to stop inside this filter.
    try {
        if (_action)
            _action();
    } catch (...) {
        // La frappe reste consommée : aucune erreur du remplissage ne remonte
    }
    return true;
}

// --- Construction ---

widgets::ChampDecimal *DialogueOperation::_montant(QWidget *parent)
{
    auto *champ = new widgets::ChampDecimal(parent);
    champ->setLocale(QLocale(QLocale::French, QLocale::France));
    // The spin box clamps to this range: a negative value passed to setValue becomes 0. The
    // minimum must stay 0, because Qt shows the special text set below only when the value equals
    // the minimum.
    champ->setRange(0.0, 999999999.99);
    // The field rounds what it receives: 3.333 is kept and read back as 3.33. This is why
    // enregistrer computes the delivery amount again instead of reading this kind of field.
    champ->setDecimals(2);
    champ->setSingleStep(1.0);
    // Un texte vide éteindrait le texte spécial de Qt : une espace montre 0 vide
    champ->setSpecialValueText(QStringLiteral(" "));
    return champ;
}

// Without operation_ the form creates a new operation; with it, it edits that one. Without
// client_id a client list is added to the form, and _client_id stays empty until a name is
// resolved.
DialogueOperation::DialogueOperation(QWidget *parent, const std::optional<Enregistrement> &operation_,
                                     std::optional<qint64> client_id)
    : QDialog(parent), operation(operation_), _client_id(client_id)
{
    setWindowTitle(operation ? QStringLiteral("Modifier l'opération") : QStringLiteral("Nouvelle opération"));
    setMinimumWidth(760);
    // The order counts. _relier casts fields that must already exist, and the connections must be
    // in place before _charger so that loaded values trigger their consequences. The rules then
    // run once more explicitly, because setting a value that is already shown emits no signal, and
    // the quantity label would likewise never be set on a new form.
    _creer_champs();
    _relier();
    _charger(operation);
    mettre_a_jour_regles();
    _maj_libelle_quantite();
}

void DialogueOperation::_creer_champs()
{
    using namespace config;
    QList<std::pair<QString, QWidget *>> rangees;
    // Registers the widget under its key and queues its row. Only what passes through here enters
    // champs, so the client list and the list of titles, appended to rangees directly, are left
    // alone by the loops that load, enable and empty the fields.
    const auto ajouter = [&](const QString &libelle, const QString &cle, QWidget *widget) {
        champs.definir(cle, widget);
        rangees.append({libelle, widget});
    };

    if (!_client_id) {
        champ_client = new QComboBox;
        rendre_modifiable(champ_client);
        champ_client->addItem(QString());
        for (const Enregistrement &client : depot::lister_clients())
            champ_client->addItem(client.valeur(QStringLiteral("nom")).toString(),
                                  client.valeur(QStringLiteral("id")).toLongLong());
        // Selected before the connections below, so building the list does not trigger a client
        // resolution.
        champ_client->setCurrentIndex(0);
        // Two signals are needed: the index changes when a client is picked in the list, while a
        // name that is typed and then left may only end the editing.
        connect(champ_client, &QComboBox::currentIndexChanged, this, [this] { _maj_client_choisi(); });
        connect(champ_client->lineEdit(), &QLineEdit::editingFinished, this, [this] { _maj_client_choisi(); });
        rangees.append({QStringLiteral("Client"), champ_client});
    }

    ajouter(QStringLiteral("Date"), CHAMP_DATE, new widgets::LigneDate);
    ajouter(QStringLiteral("N° BL"), CHAMP_NUMERO_BL, new QLineEdit);
    // The type list is closed and has no empty element, so choisir_texte would ignore a recorded
    // type that is missing from it and leave the first type shown. A recorded delivery therefore
    // gets TYPES_OPERATION; new operations and other recorded types get TYPES_PROPOSES_NOUVELLE.
    const bool ligne_livraison =
        operation && operation->valeur(CHAMP_TYPE_OPERATION).toString() == TYPE_LIVRAISON;
    ajouter(QStringLiteral("Type d'opération"), CHAMP_TYPE_OPERATION,
            liste_fermee(ligne_livraison ? TYPES_OPERATION : TYPES_PROPOSES_NOUVELLE, false));

    titre_a_encaisser = new QComboBox;
    titre_a_encaisser->setToolTip(INFOBULLE_TITRES);
    // activated is emitted only for a choice made by the user. Reselecting a title from code
    // therefore does not copy it into the payment fields again.
    connect(titre_a_encaisser, &QComboBox::activated, this, [this] { _titre_choisi(); });
    rangees.append({QStringLiteral("Chèque / effet à encaisser"), titre_a_encaisser});

    ajouter(QStringLiteral("Type de livraison"), CHAMP_TYPE_LIVRAISON, liste_fermee(depot::types_livraison()));
    ajouter(QStringLiteral("Activité"), CHAMP_ACTIVITE, new widgets::ChoixActivite);

    auto *article = new QComboBox;
    rendre_modifiable(article);
    _remplir_articles(article);
    ajouter(QStringLiteral("Article"), CHAMP_ARTICLE, article);
    // Connected after the list is filled, so filling it suggests nothing. The signal then fires
    // for each keystroke as well as for a selection, and during loading. The activity row must
    // already exist, since _suggerer_activite looks it up in champs.
    connect(article, &QComboBox::currentTextChanged, this, [this](const QString &texte) {
        _suggerer_activite(texte);
        _maj_libelle_quantite(texte);
    });
    connect(article->lineEdit(), &QLineEdit::editingFinished, this,
            [this, article] { _suggerer_activite(article->currentText()); });

    const QStringList emplacements = liaison_stock::emplacements();
    // The Source field exists only when there is at least one location. Code that uses it must
    // first check that it is there, as the rules do with a cast and enregistrer with contient.
    if (!emplacements.isEmpty()) {
        auto *source = new QComboBox;
        _remplir_sources(source, emplacements);
        ajouter(QStringLiteral("Source"), CHAMP_SOURCE, source);
    }

    ajouter(depot::libelle_metrage(), CHAMP_METRAGE, _montant());
    ajouter(QStringLiteral("Prix unitaire"), CHAMP_PRIX_UNITAIRE, _montant());
    auto *type_remise = new QComboBox;
    // The combo shows a label but carries the stored value as item data. _charger and _valeur must
    // therefore go through the data for this field, not through the text as they do for the other
    // combos.
    for (const QString &valeur : TYPES_REMISE)
        type_remise->addItem(depot::libelle_type_remise(valeur), valeur);
    ajouter(QStringLiteral("Type de remise"), CHAMP_TYPE_REMISE, type_remise);
    ajouter(QStringLiteral("Remise / prix m"), CHAMP_REMISE, _montant());
    auto *montant_livraison = _montant();
    // Computed by recalculer_montant, so it is not typed; mettre_a_jour_regles opens it for the
    // one type whose amount is entered by hand.
    montant_livraison->setReadOnly(true);
    ajouter(QStringLiteral("Montant livraison"), CHAMP_MONTANT_LIVRAISON, montant_livraison);
    ajouter(QStringLiteral("Mode de paiement"), CHAMP_MODE_PAIEMENT, liste_fermee(MODES_PAIEMENT));
    ajouter(QStringLiteral("N° chèque / effet"), CHAMP_NUMERO_CHEQUE, new QLineEdit);
    ajouter(QStringLiteral("Date échéance"), CHAMP_DATE_ECHEANCE, new widgets::LigneDate);
    ajouter(QStringLiteral("Date impayé"), CHAMP_DATE_IMPAYE, new widgets::LigneDate);
    ajouter(QStringLiteral("Date encaissement"), CHAMP_DATE_ENCAISSEMENT, new widgets::LigneDate);
    ajouter(QStringLiteral("Montant payé"), CHAMP_MONTANT_PAYE, _montant());
    ajouter(QStringLiteral("Statut paiement"), CHAMP_STATUT_PAIEMENT, liste_fermee(STATUTS_PAIEMENT));

    notes = new QPlainTextEdit;
    notes->setPlaceholderText(QStringLiteral("Notes éventuelles"));
    notes->setFixedHeight(70);
    formulaire = new QFormLayout;
    formulaire->setSpacing(7);
    for (const auto &[libelle, widget] : rangees)
        formulaire->addRow(libelle, widget);
    formulaire->addRow(QStringLiteral("Notes"), notes);

    // Sans parent d'abord : la chaîne du focus suit ainsi l'ordre des rangées
    boutons = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Cancel);
    boutons->button(QDialogButtonBox::Save)->setText(QStringLiteral("Enregistrer"));
    boutons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Annuler"));
    // As the default button, Save answers to Enter pressed in the fields. The number field escapes
    // this through its _EntreeRemplit filter.
    boutons->button(QDialogButtonBox::Save)->setDefault(true);
    // Connected to enregistrer and not to accept, so that the dialog closes only once the checks
    // have passed.
    connect(boutons, &QDialogButtonBox::accepted, this, &DialogueOperation::enregistrer);
    connect(boutons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *disposition = new QVBoxLayout(this);
    disposition->addLayout(formulaire);
    disposition->addWidget(boutons);
}

void DialogueOperation::_remplir_articles(QComboBox *article)
{
    // Valeurs de la liste d'abord ; un article du stock n'est ajouté que si
    // aucune d'elles ne l'écrit déjà, casse repliée
    const QStringList liste = depot::valeurs_liste(config::CATEGORIE_ARTICLE);
    QSet<QString> connus;
    for (const QString &nom : liste)
        connus.insert(commun::texte::replier_casse(nom));
    article->addItem(QString());
    article->addItems(liste);
    for (const QString &nom : liaison_stock::articles())
        if (!connus.contains(commun::texte::replier_casse(nom)))
            article->addItem(nom);
}

void DialogueOperation::_remplir_sources(QComboBox *source, const QStringList &emplacements)
{
    source->addItem(QString());
    source->addItems(emplacements);
    // Un dépôt désactivé depuis reste montré sur les opérations qui le portent
    if (operation && operation->contient(config::CHAMP_SOURCE)) {
        const QString stocke = commun::texte_valeur(operation->valeur(config::CHAMP_SOURCE));
        if (!stocke.isEmpty() && !emplacements.contains(stocke))
            source->addItem(stocke);
    }
}

// Called once, after _creer_champs: the casts are used without a null check, so each of these keys
// must already hold the expected kind of widget.
void DialogueOperation::_relier()
{
    using namespace config;
    auto *type = qobject_cast<QComboBox *>(champs[CHAMP_TYPE_OPERATION]);
    auto *mode = qobject_cast<QComboBox *>(champs[CHAMP_MODE_PAIEMENT]);
    auto *type_remise = qobject_cast<QComboBox *>(champs[CHAMP_TYPE_REMISE]);
    // A new type or mode changes which fields are active, so all the rules run again, and they end
    // by computing the amount. The discount type, quantity, price and discount only affect the
    // amount, so they go straight to recalculer_montant.
    connect(type, &QComboBox::currentTextChanged, this, [this] { mettre_a_jour_regles(); });
    connect(mode, &QComboBox::currentTextChanged, this, [this] { mettre_a_jour_regles(); });
    connect(type_remise, &QComboBox::currentTextChanged, this, [this] { recalculer_montant(); });
    for (const QString &cle : {CHAMP_METRAGE, CHAMP_PRIX_UNITAIRE, CHAMP_REMISE})
        connect(qobject_cast<widgets::ChampDecimal *>(champs[cle]), &QDoubleSpinBox::valueChanged, this,
                [this] { recalculer_montant(); });
    auto *numero = qobject_cast<QLineEdit *>(champs[CHAMP_NUMERO_CHEQUE]);
    // editingFinished covers leaving the field with Tab or the mouse. Enter is handled by the
    // filter below, which consumes the key before the line edit can react to it.
    connect(numero, &QLineEdit::editingFinished, this, [this] { autoremplir_instrument(); });
    _entree_numero = new _EntreeRemplit(numero, [this] { _entree_sur_numero(); });
}

// --- Chargement ---

void DialogueOperation::_rafraichir_types_livraison()
{
    auto *combo = qobject_cast<QComboBox *>(champs[config::CHAMP_TYPE_LIVRAISON]);
    // Read before clear(), which loses the selection. The blocker keeps signals silent while the
    // list is rebuilt, and std::max turns the -1 of a text that is no longer listed into index 0,
    // the empty element.
    const QString montre = combo->currentText();
    const QSignalBlocker blocage(combo);
    combo->clear();
    combo->addItem(QString());
    combo->addItems(depot::types_livraison());
    combo->setCurrentIndex(std::max(0, combo->findText(montre)));
}

void DialogueOperation::_charger(const std::optional<Enregistrement> &op)
{
    using namespace config;
    _rafraichir_types_livraison();
    // For a new operation only the date and the type are set; the other fields keep the empty
    // state they were created with.
    if (!op) {
        notes->clear();
        qobject_cast<widgets::LigneDate *>(champs[CHAMP_DATE])->definir_iso(dates::aujourdhui_iso());
        choisir_texte(qobject_cast<QComboBox *>(champs[CHAMP_TYPE_OPERATION]), TYPE_DEFAUT_NOUVELLE);
        return;
    }
    // Aucun signal bloqué : chaque champ posé lance ses suites, dans l'ordre des rangées
    for (const auto &[cle, widget] : champs) {
        const Valeur valeur = op->valeur(cle, QString());
        const QString texte = commun::texte_valeur(valeur);
        if (auto *combo = qobject_cast<QComboBox *>(widget)) {
            // An unknown or missing discount type gives -1 and falls back to the first entry of
            // the list.
            if (cle == CHAMP_TYPE_REMISE)
                combo->setCurrentIndex(std::max(0, combo->findData(texte)));
            else
                choisir_texte(combo, texte);
        } else if (auto *montant = qobject_cast<widgets::ChampDecimal *>(widget)) {
            montant->setValue(calculs::nombre(valeur));
        } else if (auto *date = qobject_cast<widgets::LigneDate *>(widget)) {
            date->definir_iso(valeur);
        } else if (auto *ligne = qobject_cast<QLineEdit *>(widget)) {
            ligne->setText(texte);
        } else if (auto *activite = qobject_cast<widgets::ChoixActivite *>(widget)) {
            activite->setText(texte);
        }
    }
    notes->setPlainText(commun::texte_valeur(op->valeur(CHAMP_NOTES)));
    // _type_verrouille has to be remembered on top of setEnabled(false): mettre_a_jour_regles sets
    // the enabled state of every field on each pass and would otherwise unlock the type.
    if (comptabilite::suppression_interdite(*op)) {
        auto *numero_bl = qobject_cast<QLineEdit *>(champs[CHAMP_NUMERO_BL]);
        numero_bl->setReadOnly(true);
        numero_bl->setToolTip(INFOBULLE_BL_VERROUILLE);
        champs[CHAMP_TYPE_OPERATION]->setEnabled(false);
        _type_verrouille = true;
    }
}

// The kind of widget decides the result: stored data for the discount type, a double for amounts,
// cleaned text for the rest, and an empty string for any other widget. The enabled state is not
// looked at, so a disabled field still returns its content. For the dates, _valider_dates later
// replaces this value.
Valeur DialogueOperation::_valeur(const QString &cle) const
{
    QWidget *widget = champs[cle];
    if (auto *combo = qobject_cast<QComboBox *>(widget)) {
        if (cle == config::CHAMP_TYPE_REMISE) {
            const QVariant donnee = combo->currentData();
            return donnee.isValid() ? donnee.toString() : QString();
        }
        return commun::texte::nettoyer(combo->currentText());
    }
    if (auto *montant = qobject_cast<widgets::ChampDecimal *>(widget))
        return montant->value();
    if (auto *ligne = qobject_cast<QLineEdit *>(widget))
        return commun::texte::nettoyer(ligne->text());
    if (auto *activite = qobject_cast<widgets::ChoixActivite *>(widget))
        return commun::texte::nettoyer(activite->text());
    return QString();
}

// --- Règles des champs ---

void DialogueOperation::_vider(QWidget *widget)
{
    if (auto *combo = qobject_cast<QComboBox *>(widget)) {
        // Assumes that index 0 is the neutral element, which is why the caller excludes the
        // operation type, whose list has none. An editable combo can still show typed text, hence
        // the second test.
        combo->setCurrentIndex(0);
        if (combo->isEditable() && !combo->currentText().isEmpty())
            combo->setEditText(combo->itemText(0));
    } else if (auto *montant = qobject_cast<widgets::ChampDecimal *>(widget)) {
        montant->setValue(0.0);
    } else if (auto *ligne = qobject_cast<QLineEdit *>(widget)) {
        ligne->clear();
    } else if (auto *activite = qobject_cast<widgets::ChoixActivite *>(widget)) {
        activite->clear();
    }
}

// True when the operation being edited carries an impaye_uid other than the marker
// MARQUE_PAIEMENT_A_PART. Such a collection needs no pending title: the list of titles is hidden
// for it and _valider_paiement accepts a mode that is neither a cheque nor an effet. A new
// operation always answers false.
bool DialogueOperation::_reglement_impaye() const
{
    if (!operation)
        return false;
    const QString lien = commun::texte_valeur(operation->valeur(QStringLiteral("impaye_uid")));
    return !lien.isEmpty() && lien != calculs::MARQUE_PAIEMENT_A_PART;
}

// Applies the type and the mode to the whole form: enabled state and visibility first, then the
// list of titles, the emptying of inactive fields, the amount, and the source. It can re-enter
// itself, since emptying the mode emits the signal that calls it. The inner pass ends because a
// field that is already empty emits nothing more.
void DialogueOperation::mettre_a_jour_regles()
{
    using namespace config;
    const QString type = _valeur(CHAMP_TYPE_OPERATION).toString();
    const QString mode = _valeur(CHAMP_MODE_PAIEMENT).toString();
    const commun::TableOrdonnee<bool> actifs = calculs::champs_actifs(type, mode);
    // Copie : une règle imbriquée (le mode vidé) peut repasser pendant la boucle
    const QList<std::pair<QString, QWidget *>> liste(champs.begin(), champs.end());

    for (const auto &[cle, widget] : liste) {
        // A key unknown to champs_actifs counts as active, here as in the emptying loop below.
        const bool actif = actifs.valeur(cle, true);
        widget->setEnabled(cle == CHAMP_TYPE_OPERATION && _type_verrouille ? false : actif);
        bool visible = actif;
        if (cle == CHAMP_TYPE_OPERATION)
            visible = true;
        else if (cle == CHAMP_MONTANT_LIVRAISON)
            visible = TYPES_AVEC_MONTANT_CALCULE.contains(type) || type == TYPE_AVOIR_FINANCIER;
        else if (cle == CHAMP_SOURCE)
            visible = type == TYPE_LIVRAISON || type == TYPE_AVOIR_MARCHANDISE;
        formulaire->setRowVisible(widget, visible);
    }

    const bool a_encaisser = type == TYPE_ENCAISSEMENT && !_reglement_impaye();
    formulaire->setRowVisible(titre_a_encaisser, a_encaisser);
    if (a_encaisser) {
        _remplir_titres_a_encaisser();
        auto *encaissement = qobject_cast<widgets::LigneDate *>(champs[CHAMP_DATE_ENCAISSEMENT]);
        // Only an empty collection date is filled, so a typed or stored one survives each pass. It
        // takes the operation date, for example 15/03/2026, or today when that date is empty or
        // unreadable.
        if (commun::texte::nettoyer(encaissement->text()).isEmpty()) {
            const std::optional<QString> date =
                qobject_cast<widgets::LigneDate *>(champs[CHAMP_DATE])->valeur_iso();
            encaissement->definir_iso(date && !date->isEmpty() ? *date : dates::aujourdhui_iso());
        }
    }
    adjustSize();

    // enregistrer reads disabled and hidden fields too, so an inactive field that kept its content
    // would be saved unseen. The delivery amount is left out because it is either computed again
    // below or typed by the user.
    for (const auto &[cle, widget] : liste)
        if (!actifs.valeur(cle, true) && cle != CHAMP_TYPE_OPERATION && cle != CHAMP_MONTANT_LIVRAISON)
            _vider(widget);

    auto *montant = qobject_cast<widgets::ChampDecimal *>(champs[CHAMP_MONTANT_LIVRAISON]);
    // Overrides the state given by the loop above: the amount of an avoir financier must be open
    // for typing. For the other types the field goes back to read-only and the final computation
    // replaces whatever was typed.
    if (type == TYPE_AVOIR_FINANCIER) {
        montant->setEnabled(true);
        montant->setReadOnly(false);
    } else {
        montant->setReadOnly(true);
    }

    // Null when the stock offers no location, as the row was then never created. The same field
    // serves both directions, so its label follows the type: where the goods leave from, or where
    // they come back to.
    if (auto *source = qobject_cast<QComboBox *>(champs[CHAMP_SOURCE])) {
        const bool avec_stock = type == TYPE_LIVRAISON || type == TYPE_AVOIR_MARCHANDISE;
        source->setEnabled(avec_stock);
        if (!avec_stock)
            source->setCurrentIndex(0);
        if (auto *libelle = qobject_cast<QLabel *>(formulaire->labelForField(source)))
            libelle->setText(type == TYPE_AVOIR_MARCHANDISE ? QStringLiteral("Retour vers")
                                                             : QStringLiteral("Source"));
    }
    // Last, because the emptied quantity, price and discount must already be at 0 when the amount
    // is computed.
    recalculer_montant();
}

void DialogueOperation::_maj_libelle_quantite(const std::optional<QString> &texte_article)
{
    // The article signal passes its new text; the constructor passes nothing, and the text is then
    // read from the field.
    const QString article = texte_article ? *texte_article : _valeur(config::CHAMP_ARTICLE).toString();
    auto *libelle = qobject_cast<QLabel *>(formulaire->labelForField(champs[config::CHAMP_METRAGE]));
    if (!libelle)
        return;
    libelle->setText(liaison_stock::libelle_quantite(article, depot::libelle_metrage()));
}

} // namespace app::ui::onglet_fiche_client
