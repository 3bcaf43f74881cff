// Fenêtre de l'éditeur de BL : état, en-tête, tableau, boutons ; chargement
// d'un bon et construction de ses lignes.
#include "app/ui/dialogue_bon_livraison.h"

#include "app/calculs.h"
#include "app/comptabilite.h"
#include "app/config.h"
#include "app/dates.h"
#include "app/depot_clients.h"
#include "app/depot_listes.h"
#include "app/depot_parametres.h"
#include "app/ui/douchette.h"
#include "app/ui/widgets.h"
#include "commun/texte.h"
#include "permissions_ecrans.h"

#include <QComboBox>
#include <QCompleter>
#include <QFont>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QSet>
#include <QStyle>
#include <QTableWidget>
#include <QVBoxLayout>

namespace app::ui::dialogue_bon_livraison {

namespace {

// Builds the delivery or return note editor and fills it. The constructor settles the document
// kind, creates the header, the line table and the buttons, connects them, then calls _charger.
// That method follows one of two paths: stored operations are shown again as they are, or a new
// note receives a date, a proposed number, prefilled lines and blank ones. Both paths create rows
// through _ajouter_ligne, which puts the cell widgets in the table and the matching LigneEditeur
// in _lignes. Later edits reach _recalculer through signals connected once a row has its values.
const QString MODE_RETOUR = QStringLiteral("retour");
const QString INFOBULLE_NUMERO = QStringLiteral(
    "Proposé automatiquement : année sur 2 chiffres + compteur sur 5 chiffres (2600001, 2600002… puis "
    "2700001 en 2027). Modifiable.");
const QString INFOBULLE_NUMERO_COMPTABLE = QStringLiteral(
    "Mode comptable : le numéro du BL (= numéro de facture) est donné par Tavu et ne se modifie pas.");
const QString STYLE_NUMERO_VERROUILLE = QStringLiteral("background: #eef1f5; color: #334;");

// Ni bouton par défaut, ni bouton par défaut automatique : Entrée dans un champ
// ne déclenche rien.
void sans_defaut(QPushButton *bouton)
{
    // Qt makes a push button auto-default when its parent is a dialog, so without these two calls
    // Enter typed in a field could click one of them.
    bouton->setAutoDefault(false);
    bouton->setDefault(false);
}

// Turns a filled combo into a free text field with suggestions. The typed text may be absent from
// the list, so callers must read currentText and not rely on the index alone.
void rendre_modifiable(QComboBox *combo, const QString &texte)
{
    // Must come first: Qt creates the combo's completer when it becomes editable, and completer()
    // returns null before that.
    combo->setEditable(true);
    // Without NoInsert, pressing Enter would add the typed text to this combo's list as a new
    // item.
    combo->setInsertPolicy(QComboBox::NoInsert);
    QCompleter *completeur = combo->completer();
    // Matches anywhere in the name, ignoring case: typing "bleu" also suggests "Tissu Bleu", which
    // a prefix match would miss.
    completeur->setFilterMode(Qt::MatchContains);
    completeur->setCaseSensitivity(Qt::CaseInsensitive);
    completeur->setCompletionMode(QCompleter::PopupCompletion);
    combo->setCurrentText(texte);
}

// Texte d'un enregistrement, "" pour une valeur nulle.
QString texte(const Enregistrement &e, const QString &cle)
{
    return commun::texte_valeur(e.valeur(cle));
}

} // namespace

namespace interne {

// The returned field has no parent; _ajouter_ligne hands it to the table, which then owns it. The
// spin box clamps and rounds whatever setValue receives: -5 becomes 0, and 12.347 becomes 12.35.
widgets::ChampDecimal *_montant()
{
    auto *champ = new widgets::ChampDecimal;
    champ->setLocale(QLocale(QLocale::French, QLocale::France));
    champ->setRange(0.0, 999999999.99);
    champ->setDecimals(2);
    champ->setSingleStep(1.0);
    champ->setSpecialValueText(QString());
    champ->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return champ;
}

} // namespace interne

// The order matters here: the document kind and the storage locations come first because they
// decide which fields exist, then the widgets, then the connections, and finally _charger, which
// writes into nearly all of them.
DialogueBonLivraison::DialogueBonLivraison(QWidget *parent, std::optional<qint64> client_id,
                                           const QList<Enregistrement> &operations, const QString &date_iso,
                                           const QString &mode, const QList<LigneBonPreremplie> &lignes_initiales,
                                           const QString &numero_initial)
    : QDialog(parent), _client_id(client_id), _existantes(operations), _lignes_initiales(lignes_initiales),
      _numero_initial(numero_initial)
{
    // Des lignes enregistrées d'avoir marchandise font un bon de retour,
    // jamais l'inverse.
    retour = (!_existantes.isEmpty()
              && texte(_existantes.first(), QStringLiteral("type_operation")) == config::TYPE_AVOIR_MARCHANDISE)
             || mode == MODE_RETOUR;
    // retour is fixed before any widget is built, since the titles, the labels, the visible fields
    // and the numbering all depend on it.
    type_operation = retour ? config::TYPE_AVOIR_MARCHANDISE : config::TYPE_LIVRAISON;

    const QString document = retour ? QStringLiteral("bon de retour") : QStringLiteral("bon de livraison");
    if (_existantes.isEmpty())
        setWindowTitle(QStringLiteral("Nouveau ") + document);
    else
        setWindowTitle(QStringLiteral("Modifier le ") + document + QStringLiteral(" N° ")
                       + texte(_existantes.first(), QStringLiteral("numero_bl")));

    // An empty list of locations switches off the stock side of the editor: default source, Source
    // and Stock columns, and the apply button are hidden, and new lines start without a source.
    _emplacements = liaison_stock::emplacements();
    _avec_stock = !_emplacements.isEmpty();
    _couleur_alerte = widgets::couleur(QStringLiteral("proche")).name();

    // En-tête
    auto *entete = new QGridLayout;
    entete->setHorizontalSpacing(16);
    entete->setVerticalSpacing(4);
    int colonne = 0;
    // Stacks a label above its widget and moves one column right, so the order of the calls is the
    // order on screen. A field that is not passed here takes no column, which leaves no gap when
    // one is hidden.
    auto champ = [&](const QString &libelle, QWidget *widget) {
        entete->addWidget(new QLabel(libelle), 0, colonne);
        entete->addWidget(widget, 1, colonne);
        ++colonne;
    };

    // With a client set by the caller, champ_client stays null, so any code using it must test it
    // first, as the connection below does.
    if (_client_id) {
        auto *nom = new QLineEdit;
        nom->setObjectName(QStringLiteral("client_fixe"));
        nom->setReadOnly(true);
        nom->setMinimumWidth(200);
        // If the record is not found the name stays blank, but _client_id keeps the value given by
        // the caller.
        if (const auto client = depot::obtenir_client(*_client_id))
            nom->setText(texte(*client, QStringLiteral("nom")));
        champ(QStringLiteral("Client"), nom);
    } else {
        champ_client = new QComboBox;
        champ_client->setMinimumWidth(220);
        // The blank first entry carries an invalid QVariant instead of an id, so it stands for no
        // client chosen.
        champ_client->addItem(QString(), QVariant());
        for (const Enregistrement &client : depot::lister_clients())
            champ_client->addItem(texte(client, QStringLiteral("nom")), client.valeur(QStringLiteral("id")));
        rendre_modifiable(champ_client, QString());
        champ_client->setCurrentIndex(0);
        champ(QStringLiteral("Client"), champ_client);
    }

    date = new widgets::LigneDate;
    champ(QStringLiteral("Date"), date);

    numero_bl = new QLineEdit;
    numero_bl->setPlaceholderText(QStringLiteral("Obligatoire"));
    numero_bl->setToolTip(INFOBULLE_NUMERO);
    champ(retour ? QStringLiteral("N° bon de retour") : QStringLiteral("N° BL"), numero_bl);

    // Given a parent at once because a return note hides it without placing it in the layout. It
    // must exist in both cases: _charger sets its text when stored lines are opened.
    type_livraison = new QComboBox(this);
    type_livraison->addItem(QString());
    type_livraison->addItems(depot::types_livraison());
    if (retour)
        type_livraison->hide();
    else
        champ(QStringLiteral("Type de livraison"), type_livraison);

    // Same approach as the delivery type: without stock it stays a hidden child of the dialog,
    // outside the layout.
    source_defaut = new QComboBox(this);
    source_defaut->addItem(QString());
    source_defaut->addItems(_emplacements);
    if (_avec_stock)
        champ(retour ? QStringLiteral("Retour vers (par défaut)") : QStringLiteral("Source par défaut"),
              source_defaut);
    else
        source_defaut->hide();

    // Both notes start hidden; _charger shows this one when the stored lines carry more than one
    // date, and the next one when prefilled lines come from other documents.
    note_dates = new QLabel(QStringLiteral("Les lignes de ce bon n'ont pas toutes la même date : elles prendront "
                                           "toutes la date choisie ci-dessus."));
    note_dates->setWordWrap(true);
    note_dates->setStyleSheet(QStringLiteral("color: ") + _couleur_alerte + QStringLiteral(";"));
    note_dates->hide();
    note_origine = new QLabel;
    note_origine->setWordWrap(true);
    note_origine->setProperty("role", QStringLiteral("aide"));
    note_origine->hide();

    // Tableau des lignes
    tableau = new QTableWidget(0, int(ENTETES.size()));
    // Works on a copy because ENTETES is a shared constant; only the displayed titles change,
    // while the COL_ indices stay the same.
    QStringList titres = ENTETES;
    titres[COL_METRAGE] = QStringLiteral("Quantité");
    if (retour)
        titres[COL_SOURCE] = QStringLiteral("Retour vers");
    tableau->setHorizontalHeaderLabels(titres);
    tableau->verticalHeader()->hide();
    tableau->verticalHeader()->setDefaultSectionSize(HAUTEUR_LIGNE);
    tableau->setSelectionMode(QAbstractItemView::NoSelection);
    tableau->setEditTriggers(QAbstractItemView::NoEditTriggers);
    QHeaderView *entetes = tableau->horizontalHeader();
    // Fixed blocks dragging by the user but not setColumnWidth, so _ajuster_largeurs can still
    // shrink these columns.
    for (int c = 0; c < tableau->columnCount(); ++c)
        entetes->setSectionResizeMode(c, c == COL_ARTICLE ? QHeaderView::Interactive : QHeaderView::Fixed);
    for (auto it = LARGEURS.cbegin(); it != LARGEURS.cend(); ++it)
        tableau->setColumnWidth(it.key(), it.value());
    tableau->setColumnWidth(COL_ARTICLE, LARGEUR_ARTICLE);
    // The columns are hidden rather than removed, so that each COL_ constant keeps pointing at the
    // right column.
    if (!_avec_stock) {
        tableau->setColumnHidden(COL_SOURCE, true);
        tableau->setColumnHidden(COL_STOCK, true);
    }

    bouton_ajouter = new QPushButton(QStringLiteral("Ajouter une ligne"));
    bouton_appliquer = new QPushButton(QStringLiteral("Appliquer la source par défaut à toutes les lignes"));
    bouton_appliquer->setVisible(_avec_stock);
    auto *barre_lignes = new QHBoxLayout;
    barre_lignes->addWidget(bouton_ajouter);
    barre_lignes->addWidget(bouton_appliquer);
    barre_lignes->addStretch();

    alerte = new QLabel;
    alerte->setWordWrap(true);
    alerte->setStyleSheet(QStringLiteral("color: ") + _couleur_alerte + QStringLiteral("; font-weight: bold;"));
    alerte->hide();
    totaux = new QLabel;
    QFont gras = totaux->font();
    gras.setBold(true);
    totaux->setFont(gras);

    bouton_enregistrer = new QPushButton(retour ? QStringLiteral("Enregistrer le bon de retour")
                                                : QStringLiteral("Enregistrer le BL"));
    bouton_annuler = new QPushButton(QStringLiteral("Annuler"));
    for (QPushButton *b : {bouton_ajouter, bouton_appliquer, bouton_enregistrer, bouton_annuler})
        sans_defaut(b);

    // Connected after the list has been filled, so that adding the clients does not trigger
    // _client_change.
    if (champ_client)
        connect(champ_client, &QComboBox::currentIndexChanged, this, [this] { _client_change(); });
    connect(bouton_ajouter, &QPushButton::clicked, this, [this] { _ajouter_ligne(); });
    connect(bouton_appliquer, &QPushButton::clicked, this, [this] { _appliquer_source_defaut(); });
    connect(bouton_enregistrer, &QPushButton::clicked, this, [this] { enregistrer(); });
    permissions::verrouiller_pour_lecture_seule({bouton_ajouter, bouton_appliquer, bouton_enregistrer});
    connect(bouton_annuler, &QPushButton::clicked, this, &QDialog::reject);

    auto *barre_bas = new QHBoxLayout;
    barre_bas->addWidget(totaux, 1);
    barre_bas->addWidget(bouton_annuler);
    barre_bas->addWidget(bouton_enregistrer);

    auto *disposition = new QVBoxLayout(this);
    disposition->addLayout(entete);
    disposition->addWidget(note_dates);
    disposition->addWidget(note_origine);
    disposition->addWidget(tableau, 1);
    disposition->addLayout(barre_lignes);
    disposition->addWidget(alerte);
    disposition->addLayout(barre_bas);

    // The nominal column widths add up to 1481 with stock and 1111 without (1481 - 120 - 250).
    // With stock they exceed the 1450 window, so _ajuster_largeurs has to shrink them.
    const int premiere_largeur = _avec_stock ? 1450 : 1150;
    if (_avec_stock)
        setMinimumSize(1180, 560);
    else
        setMinimumSize(900, 560);
    resize(premiere_largeur, 640);
    // Toutes les colonnes visibles à la première largeur : la place du tableau
    // est celle de la fenêtre moins ses marges, le cadre et la barre de défilement.
    const QMargins marges = disposition->contentsMargins();
    _ajuster_largeurs(premiere_largeur - marges.left() - marges.right() - 2 * tableau->frameWidth()
                      - style()->pixelMetric(QStyle::PM_ScrollBarExtent));

    // Needs every widget above, and the list of locations, to be in place, since it fills the
    // header and creates the rows.
    _charger(date_iso);
    _recalculer();

    // The lock waits for _charger to fill in the number. If the field is still blank it stays
    // editable, so that a number can be typed.
    if (_numero_verrouille() && !numero_bl->text().trimmed().isEmpty()) {
        // Read-only stops typing, not setText: on a new note, _date_changee can still replace the
        // number when the date changes.
        numero_bl->setReadOnly(true);
        numero_bl->setStyleSheet(STYLE_NUMERO_VERROUILLE);
        numero_bl->setToolTip(INFOBULLE_NUMERO_COMPTABLE);
    }
}

// --- Chargement ---

void DialogueBonLivraison::_charger(const QString &date_iso)
{
    // The header comes from the first stored line. This branch returns before the date is
    // connected to _date_changee, so changing the date of a stored note leaves its number alone.
    if (!_existantes.isEmpty()) {
        const Enregistrement &premiere = _existantes.first();
        this->date->definir_iso(premiere.valeur(QStringLiteral("date_operation")));
        numero_bl->setText(texte(premiere, QStringLiteral("numero_bl")));

        QString type;
        QSet<QString> dates;
        // Keeps the first delivery type that is not blank: for lines holding "", "A" and "B", the
        // note shows "A". The set gathers the distinct dates to decide on the warning.
        for (const Enregistrement &op : _existantes) {
            if (type.isEmpty())
                type = texte(op, QStringLiteral("type_livraison"));
            dates.insert(texte(op, QStringLiteral("date_operation")));
        }
        // This combo is not editable, so setCurrentText ignores a text missing from its list. A
        // stored type that is no longer offered is therefore added first, or it would not be
        // shown.
        if (!type.isEmpty() && type_livraison->findText(type, Qt::MatchFixedString | Qt::MatchCaseSensitive) < 0)
            type_livraison->addItem(type);
        type_livraison->setCurrentText(type);
        note_dates->setVisible(dates.size() > 1);

        for (const Enregistrement &op : _existantes) {
            LigneBonPreremplie valeurs;
            // The operation id ties the row to its stored record; rows without one are new.
            valeurs.operation_id = op.valeur(QStringLiteral("id")).toLongLong();
            valeurs.article = texte(op, QStringLiteral("article"));
            valeurs.activite = texte(op, QStringLiteral("activite"));
            // Sets the optional even when the text is blank, so _ajouter_ligne keeps a blank
            // stored source instead of putting the default one in its place.
            valeurs.source = texte(op, QStringLiteral("source"));
            valeurs.metrage = calculs::nombre(op.valeur(QStringLiteral("metrage")));
            valeurs.prix = calculs::nombre(op.valeur(QStringLiteral("prix_unitaire")));
            valeurs.type_remise = texte(op, QStringLiteral("type_remise"));
            valeurs.remise = calculs::nombre(op.valeur(QStringLiteral("remise")));
            _ajouter_ligne(valeurs);
        }
        return;
    }

    // The date must be set before the number, because _numero_propose reads it from this field.
    this->date->definir_iso(date_iso.isEmpty() ? dates::aujourdhui_iso() : date_iso);
    QString numero = _numero_initial;
    // In locked mode the caller's number is dropped and the proposed one takes its place.
    if (_numero_verrouille())
        numero.clear();
    if (numero.isEmpty()) {
        numero = _numero_propose();
        // Remembers the proposal so that _date_changee can tell it from a number typed by hand.
        // With a number given by the caller, _numero_auto stays empty and the date no longer
        // affects it.
        _numero_auto = numero;
    }
    numero_bl->setText(numero);
    connect(this->date, &QLineEdit::editingFinished, this, &DialogueBonLivraison::_date_changee);

    for (const LigneBonPreremplie &valeurs : _lignes_initiales)
        _ajouter_ligne(valeurs);
    // Tops the table up to three rows: one prefilled line gets two blank ones, none gets three,
    // and five get no extra.
    for (qsizetype n = _lignes_initiales.size(); n < 3; ++n)
        _ajouter_ligne();

    // Collects each source document once, in order of first appearance: lines from documents 7, 7
    // and 4 give 7, then 4. Documents that cannot be loaded are left out of the note.
    QList<qint64> documents;
    for (const LigneBonPreremplie &l : _lignes_initiales)
        if (l.origine && !documents.contains(l.origine->first))
            documents.append(l.origine->first);
    if (documents.isEmpty())
        return;
    QStringList numeros;
    for (const qint64 id : documents)
        if (const auto piece = pieces::obtenir(id))
            numeros.append(texte(*piece, QStringLiteral("numero")));
    note_origine->setText(QStringLiteral("Ce bon livre : ") + numeros.join(QStringLiteral(", "))
                          + QStringLiteral(". Vous pouvez baisser une quantité (livraison partielle) : le reste "
                                           "restera « à livrer » sur le bon de commande."));
    note_origine->show();
}

// Return notes are never locked, even in accounting mode.
bool DialogueBonLivraison::_numero_verrouille() const
{
    return !retour && comptabilite::mode_actif();
}

// Proposes a number from the date currently in the field, using a separate function for returns. A
// field without a valid date passes an empty string.
QString DialogueBonLivraison::_numero_propose() const
{
    const QString iso = date->valeur_iso().value_or(QString());
    return retour ? bon_livraison::prochain_numero_retour(iso) : bon_livraison::prochain_numero_bl(iso);
}

// Renews the number after a date change, provided the field still shows the last proposal. If
// 2600001 was proposed and the user typed 2600050, nothing changes; if 2600001 is still there and
// the new date gives 2700001, that replaces it.
void DialogueBonLivraison::_date_changee()
{
    if (_numero_auto.isEmpty() || numero_bl->text().trimmed() != _numero_auto)
        return;
    const QString propose = _numero_propose();
    if (propose != _numero_auto) {
        // Both are updated together; otherwise the next date change would take the new number for
        // one typed by hand.
        _numero_auto = propose;
        numero_bl->setText(propose);
    }
}

// --- Listes d'une ligne ---

QStringList DialogueBonLivraison::_noms_articles() const
{
    QStringList noms = depot::valeurs_liste(config::CATEGORIE_ARTICLE);
    QSet<QString> replies;
    for (const QString &nom : noms)
        replies.insert(commun::texte::replier_casse(nom));
    for (const QString &nom : liaison_stock::articles())
        if (!replies.contains(commun::texte::replier_casse(nom)))
            noms.append(nom);
    return noms;
}

// Builds a list with a blank first entry and the current value selected. A value missing from the
// list is added, case included, so a stored value stays visible after being withdrawn from the
// settings.
QComboBox *DialogueBonLivraison::_combo_avec(const QStringList &valeurs, const QString &courante, bool editable)
{
    auto *combo = new QComboBox;
    combo->addItem(QString());
    combo->addItems(valeurs);
    if (!courante.isEmpty() && combo->findText(courante, Qt::MatchFixedString | Qt::MatchCaseSensitive) < 0)
        combo->addItem(courante);
    combo->setCurrentText(courante);
    if (editable)
        rendre_modifiable(combo, courante);
    return combo;
}

// Shows a label but keeps the stored value as item data, so code must read currentData to get the
// value. A blank or unknown value selects the blank first entry.
QComboBox *DialogueBonLivraison::_combo_type_remise(const QString &courante)
{
    auto *combo = new QComboBox;
    combo->addItem(QString(), QString());
    for (const QString &valeur : config::TYPES_REMISE)
        if (!valeur.isEmpty())
            combo->addItem(depot::libelle_type_remise(valeur), valeur);
    const int indice = combo->findData(courante, Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive);
    combo->setCurrentIndex(courante.isEmpty() || indice < 0 ? 0 : indice);
    return combo;
}

// --- Construction d'une ligne ---

std::shared_ptr<LigneEditeur> DialogueBonLivraison::_ajouter_ligne(const LigneBonPreremplie &valeurs)
{
    const int rang = tableau->rowCount();
    tableau->insertRow(rang);

    auto ligne = std::make_shared<LigneEditeur>();
    ligne->operation_id = valeurs.operation_id;
    ligne->origine = valeurs.origine;
    ligne->origine_article = valeurs.origine_article.value_or(QString());

    ligne->article = _combo_avec(_noms_articles(), valeurs.article.value_or(QString()), true);
    ligne->activite = _combo_avec(depot::activites(), valeurs.activite.value_or(QString()));
    // A source that is given wins, even when blank; the default applies just when none was given
    // and stock is in use.
    const QString source =
        valeurs.source ? *valeurs.source : (_avec_stock ? source_defaut->currentText() : QString());
    ligne->source = _combo_avec(_emplacements, source);
    ligne->metrage = interne::_montant();
    ligne->prix = interne::_montant();
    ligne->remise = interne::_montant();
    ligne->type_remise = _combo_type_remise(valeurs.type_remise.value_or(QString()));
    ligne->montant = new QLabel;
    ligne->montant->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    ligne->montant->setStyleSheet(QStringLiteral("font-weight: bold; padding-right: 6px;"));
    ligne->stock = new QLabel;
    ligne->stock->setWordWrap(true);
    ligne->supprimer = new QPushButton(QStringLiteral("×"));
    ligne->supprimer->setToolTip(QStringLiteral("Supprimer cette ligne"));
    // Keeps Tab moving from field to field without stopping on the delete button.
    ligne->supprimer->setFocusPolicy(Qt::ClickFocus);
    sans_defaut(ligne->supprimer);

    ligne->metrage->setValue(valeurs.metrage.value_or(0.0));
    ligne->prix->setValue(valeurs.prix.value_or(0.0));
    ligne->remise->setValue(valeurs.remise.value_or(0.0));

    LigneEditeur *brute = ligne.get();
    // The lambda holds a shared pointer, so the line stays valid while its own deletion runs, even
    // once removed from _lignes. There is no ownership cycle: the line refers to its widgets
    // through QPointer, which owns nothing and turns null when a widget is destroyed.
    connect(ligne->supprimer, &QPushButton::clicked, this, [this, ligne] { _supprimer_ligne(*ligne); });

    auto *numero = new QTableWidgetItem(QString::number(rang + 1));
    numero->setTextAlignment(Qt::AlignCenter);
    tableau->setItem(rang, COL_NUM, numero);
    // setCellWidget gives the table ownership of each widget, so nothing here deletes them.
    tableau->setCellWidget(rang, COL_ARTICLE, ligne->article);
    tableau->setCellWidget(rang, COL_ACTIVITE, ligne->activite);
    tableau->setCellWidget(rang, COL_SOURCE, ligne->source);
    tableau->setCellWidget(rang, COL_METRAGE, ligne->metrage);
    tableau->setCellWidget(rang, COL_PRIX, ligne->prix);
    tableau->setCellWidget(rang, COL_TYPE_REMISE, ligne->type_remise);
    tableau->setCellWidget(rang, COL_REMISE, ligne->remise);
    tableau->setCellWidget(rang, COL_MONTANT, ligne->montant);
    tableau->setCellWidget(rang, COL_STOCK, ligne->stock);
    tableau->setCellWidget(rang, COL_SUPPRIMER, ligne->supprimer);

    // Les valeurs sont en place : aucune connexion ne part pendant la construction.
    connect(ligne->article, &QComboBox::currentTextChanged, this,
            [this, ligne](const QString &t) { _article_change(*ligne, t); });
    douchette::brancher(ligne->article);
    auto recalculer = [this] { _recalculer(); };
    for (QComboBox *combo : {ligne->activite.data(), ligne->source.data(), ligne->type_remise.data()})
        connect(combo, &QComboBox::currentTextChanged, this, recalculer);
    for (widgets::ChampDecimal *champ : {ligne->metrage.data(), ligne->prix.data(), ligne->remise.data()})
        connect(champ, &QDoubleSpinBox::valueChanged, this, recalculer);

    const QString article = ligne->article->currentText().trimmed();
    // Fills a blank activity from the article, for stored lines as well. An activity missing from
    // the list gives index -1 and the field stays blank; an activity already present is kept.
    if (!article.isEmpty() && ligne->activite->currentText().isEmpty()) {
        const QString activite = depot::activite_pour_article(article);
        const int indice = activite.isEmpty() ? -1
                                              : ligne->activite->findText(
                                                    activite, Qt::MatchFixedString | Qt::MatchCaseSensitive);
        if (indice >= 0)
            ligne->activite->setCurrentIndex(indice);
    }

    // Appended before the final _recalculer so that the new line is counted. Choosing an activity
    // just above may already have triggered a calculation, at a moment when _lignes did not yet
    // hold this line.
    _lignes.append(ligne);
    _maj_unite_ligne(*brute);
    _recalculer();
    return ligne;
}

// Shrinks the visible columns to fit and never widens them. It returns early when they already
// fit, or when a width is zero or negative, which also rules out dividing by zero.
void DialogueBonLivraison::_ajuster_largeurs(int largeur_disponible)
{
    int somme = 0;
    for (int c = 0; c < tableau->columnCount(); ++c)
        if (!tableau->isColumnHidden(c))
            somme += tableau->columnWidth(c);
    if (somme <= largeur_disponible || somme <= 0 || largeur_disponible <= 0)
        return;
    // Chaque colonne réduite dans la même proportion ; l'article prend le reste.
    int prises = 0;
    for (int c = 0; c < tableau->columnCount(); ++c) {
        if (tableau->isColumnHidden(c) || c == COL_ARTICLE)
            continue;
        // Multiplies before dividing, because the integer ratio alone would be 0. With 1400
        // available for a sum of 1481, the 250 stock column becomes 350000 / 1481 = 236, rounded
        // down.
        const int largeur = tableau->columnWidth(c) * largeur_disponible / somme;
        tableau->setColumnWidth(c, largeur);
        prises += largeur;
    }
    // Taking the remainder gives the article column the pixels lost by rounding the others down.
    tableau->setColumnWidth(COL_ARTICLE, largeur_disponible - prises);
}

} // namespace app::ui::dialogue_bon_livraison
