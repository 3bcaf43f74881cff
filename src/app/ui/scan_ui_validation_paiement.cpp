// Validation d'un chèque ou d'un effet scanné : un paiement au clic.
#include "app/ui/scan_ui.h"

#include "app/calculs.h"
#include "app/config.h"
#include "app/dates.h"
#include "app/depot_clients.h"
#include "app/depot_cloture.h"
#include "app/depot_soldes.h"
#include "app/ui/widgets.h"

#include <QFormLayout>
#include <QGridLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QScopeGuard>
#include <QVBoxLayout>

namespace app::ui::scan_ui {

namespace {

const QString TEXTE_VALIDER_PAIEMENT = QStringLiteral("Valider le paiement");

QString titre_pour(const commun::Enregistrement &message)
{
    // Reads the message rather than the document member, because this runs while the base class
    // arguments are being prepared, before that member exists. Anything other than "effet" gets
    // the cheque title, which agrees with the default type chosen by the base.
    return commun::texte_valeur(message.valeur(QStringLiteral("document"))) == u"effet"
               ? QStringLiteral("Effet scanné — à vérifier")
               : QStringLiteral("Chèque scanné — à vérifier");
}

// Date ISO du champ, "" quand il est vide ou illisible.
QString iso_ou_vide(const widgets::LigneDate *champ)
{
    return champ->valeur_iso().value_or(QString());
}

} // namespace

// Adds the payment fields to the common frame and wires up the tracking of user changes. _modifies
// holds the keys of the fields the user has changed; _remplir(), _mode_change() and
// _ajuster_mode() consult it so as not to overwrite them.
DialogueValidationPaiement::DialogueValidationPaiement(QWidget *parent, const commun::Enregistrement &message_recu)
    : _ValidationBase(parent, message_recu, titre_pour(message_recu), TEXTE_VALIDER_PAIEMENT)
{
    _effet = document == u"effet";

    solde = new QLabel;
    solde->setStyleSheet(QStringLiteral("font-size: 9pt; color: ") + _j().at("texte_2") + u';');
    formulaire->addRow(QString(), solde);

    date_remise = new widgets::LigneDate;
    // Filled before the signals are connected. _ajuster_mode() and _remplir() both use this date
    // as the reference for choosing the payment mode.
    date_remise->definir_iso(dates::aujourdhui_iso());
    mode = new QComboBox;
    // An effet has a single possible mode. A cheque has two, and the choice between them follows
    // from the dates until the user picks one.
    if (_effet)
        mode->addItem(config::MODE_EFFET);
    else
        mode->addItems({config::MODE_CHEQUE_VUE, config::MODE_CHEQUE_ECHEANCE});
    numero = new QLineEdit;
    montant = new widgets::ChampDecimal;
    montant->setRange(0, 999999999.99);
    montant->setDecimals(2);
    montant->setMinimumWidth(140);
    montant->setValue(0);
    date_titre = new widgets::LigneDate;
    statut = new QComboBox;
    statut->addItems(config::STATUTS_PAIEMENT);
    banque = new QLineEdit;
    tireur = new QLineEdit;
    notes = new QLineEdit;

    auto *grille = new QGridLayout;
    grille->setHorizontalSpacing(12);
    grille->setVerticalSpacing(4);
    const std::pair<QString, QWidget *> cases[4][2] = {
        {{QStringLiteral("Montant (") + config::DEVISE + u')', montant},
         {_effet ? QStringLiteral("Échéance") : QStringLiteral("Date écrite sur le chèque"), date_titre}},
        {{_effet ? QStringLiteral("N° de l'effet") : QStringLiteral("N° du chèque"), numero},
         {QStringLiteral("Banque"), banque}},
        {{QStringLiteral("Mode de paiement"), mode}, {QStringLiteral("Statut"), statut}},
        {{QStringLiteral("Date de remise"), date_remise}, {QStringLiteral("Nom écrit sur le document"), tireur}},
    };
    // Each logical row takes two grid rows, the label above its field. With r = 1, the labels go
    // to row 2 and the fields to row 3.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 2; ++c) {
            grille->addWidget(new QLabel(cases[r][c].first), 2 * r, c);
            grille->addWidget(cases[r][c].second, 2 * r + 1, c);
        }
    droite->addLayout(grille);
    droite->addWidget(new QLabel(QStringLiteral("Notes")));
    droite->addWidget(notes);
    droite->addStretch(1);

    // The keys are those used in _modifies and by libre() in _remplir(). The mode and the status
    // are absent because they carry no doubt mark to remove.
    _widgets = {{QStringLiteral("montant"), montant},
                {QStringLiteral("date"), date_titre},
                {QStringLiteral("numero"), numero},
                {QStringLiteral("banque"), banque},
                {QStringLiteral("tireur"), tireur}};
    // valueChanged also fires when code sets the amount, which is why _touche() checks
    // _remplissage. The text fields use textEdited, which reacts to typing only.
    connect(montant, &QDoubleSpinBox::valueChanged, this, [this] { _touche(QStringLiteral("montant")); });
    connect(numero, &QLineEdit::textEdited, this, [this] { _touche(QStringLiteral("numero")); });
    connect(date_titre, &QLineEdit::textEdited, this, [this] { _touche(QStringLiteral("date")); });
    connect(date_titre, &QLineEdit::editingFinished, this, &DialogueValidationPaiement::_ajuster_mode);
    connect(date_remise, &QLineEdit::editingFinished, this, &DialogueValidationPaiement::_ajuster_mode);
    connect(banque, &QLineEdit::textEdited, this, [this] { _touche(QStringLiteral("banque")); });
    connect(tireur, &QLineEdit::textEdited, this, [this] { _touche(QStringLiteral("tireur")); });
    // activated is emitted for a choice made by the user, whereas currentTextChanged on the next
    // line also follows changes made by code. An automatic mode change therefore updates the
    // status without being recorded as a user choice.
    connect(mode, &QComboBox::activated, this, [this] { _modifies.insert(QStringLiteral("mode")); });
    connect(mode, &QComboBox::currentTextChanged, this, &DialogueValidationPaiement::_mode_change);
    connect(statut, &QComboBox::activated, this, [this] { _modifies.insert(QStringLiteral("statut")); });
    resize(1040, 600);
}

QString DialogueValidationPaiement::_nom_champ(const QString &champ) const
{
    static const QMap<QString, QString> noms = {
        {QStringLiteral("montant_chiffres"), QStringLiteral("Montant")},
        {QStringLiteral("montant_lettres"), QStringLiteral("Montant en lettres")},
        {QStringLiteral("date"), QStringLiteral("Date")},
        {QStringLiteral("date_echeance"), QStringLiteral("Échéance")},
        {QStringLiteral("date_creation"), QStringLiteral("Date de création")},
        {QStringLiteral("numero_cheque"), QStringLiteral("N° du chèque")},
        {QStringLiteral("numero"), QStringLiteral("N° de l'effet")},
        {QStringLiteral("banque"), QStringLiteral("Banque")},
        {QStringLiteral("titulaire"), QStringLiteral("Titulaire")},
        {QStringLiteral("tire"), QStringLiteral("Tiré")},
        {QStringLiteral("beneficiaire"), QStringLiteral("Bénéficiaire")},
        {QStringLiteral("lieu"), QStringLiteral("Lieu")},
    };
    // A key that is not in the table falls back to the label the base class derives from the key
    // itself.
    return noms.value(champ, _ValidationBase::_nom_champ(champ));
}

// Records that the user has taken over a field and removes its doubt mark. Changes made by
// _remplir() are ignored, otherwise a first reading would lock the amount against the verified
// one.
void DialogueValidationPaiement::_touche(const QString &cle)
{
    if (_remplissage)
        return;
    _modifies.insert(cle);
    if (QWidget *w = _widgets.value(cle))
        _style_doute(w, false);
}

// Called by the base class each time _client_change() runs. The balance is fetched again for the
// selected client, and the label is emptied when there is none, so that the previous client's
// balance does not remain.
void DialogueValidationPaiement::_apres_changement_client()
{
    const std::optional<qint64> id = client->client_id();
    if (!id) {
        solde->clear();
        return;
    }
    solde->setText(QStringLiteral("Solde dû par ce client : ")
                   + calculs::formater_montant(depot::soldes_client(*id).solde_client, config::DEVISE));
}

void DialogueValidationPaiement::_mode_change()
{
    if (_modifies.contains(QStringLiteral("statut")))
        return;
    // The status follows the mode as long as the user has not chosen a status: a cheque payable at
    // sight is marked as cashed, any other mode as pending.
    statut->setCurrentText(mode->currentText() == config::MODE_CHEQUE_VUE ? config::STATUT_ENCAISSE
                                                                           : config::STATUT_EN_ATTENTE);
}

void DialogueValidationPaiement::_ajuster_mode()
{
    // There is nothing to decide for an effet, which has one mode, or once the user has picked the
    // mode.
    if (_effet || _modifies.contains(QStringLiteral("mode")))
        return;
    const QString jour = iso_ou_vide(date_titre);
    QString remise = iso_ou_vide(date_remise);
    if (remise.isEmpty())
        remise = dates::aujourdhui_iso();
    // ISO dates sort like plain text, so comparing strings is enough. A cheque dated 2025-03-10
    // and handed over on 2025-03-01 is a deferred one; with equal dates, or no cheque date, it is
    // payable at sight. An empty handover date has been replaced by today's just above.
    mode->setCurrentText(!jour.isEmpty() && jour > remise ? config::MODE_CHEQUE_ECHEANCE : config::MODE_CHEQUE_VUE);
}

QString DialogueValidationPaiement::_bulle(const QString &champ, const commun::Enregistrement &autres) const
{
    // When another reading exists for this key, its value is shown so that the user can compare.
    // Otherwise the tooltip only says that the reading is uncertain.
    if (autres.contient(champ))
        return QStringLiteral("À vérifier : une autre lecture donne « ") + _texte_simple(autres.valeur(champ))
               + QStringLiteral(" »");
    return QStringLiteral("À vérifier : lecture incertaine");
}

// Fills the fields the user has not touched, for the first reading as well as for a later one. The
// argument is ignored: both kinds of reading are handled alike, and _modifies alone decides what
// may be replaced.
void DialogueValidationPaiement::_remplir(bool)
{
    QSet<QString> douteux;
    for (const QVariant &champ : scan::liste_lue(_champs.valeur(QStringLiteral("champs_douteux"))))
        douteux.insert(commun::texte_valeur(champ));
    const scan::Champs autres =
        scan::table_lue(_champs.valeur(QStringLiteral("autres_lectures"))).value_or(scan::Champs());
    const scan::PropositionPaiement p = scan::proposer_paiement(document, _champs, iso_ou_vide(date_remise));
    // The two document types use different keys for the same form fields. These three names let
    // the code below serve both.
    const QString cle_date = _effet ? QStringLiteral("date_echeance") : QStringLiteral("date");
    const QString cle_numero = _effet ? QStringLiteral("numero") : QStringLiteral("numero_cheque");
    const QString cle_nom = _effet ? QStringLiteral("tire") : QStringLiteral("titulaire");
    auto libre = [this](const char *cle) { return !_modifies.contains(QString::fromLatin1(cle)); };

    // Setting the amount emits valueChanged, which reaches _touche(). The flag makes that call
    // return at once, and the scope guard lowers it again even if an exception leaves the
    // function.
    _remplissage = true;
    const auto fin = qScopeGuard([this] { _remplissage = false; });
    if (libre("montant")) {
        montant->setValue(p.montant);
        // The amount is marked if either of its written forms is doubtful, or if no positive value
        // was found. The mark is recomputed on each reading, so a verified one can remove it.
        _style_doute(montant,
                     douteux.contains(QStringLiteral("montant_lettres"))
                         || douteux.contains(QStringLiteral("montant_chiffres")) || p.montant <= 0.0,
                     _bulle(QStringLiteral("montant_chiffres"), autres));
    }
    if (libre("date")) {
        date_titre->definir_iso(scan::date_iso(_champs.valeur(cle_date)));
        _style_doute(date_titre, douteux.contains(cle_date), _bulle(cle_date, autres));
    }
    if (libre("numero")) {
        numero->setText(p.numero);
        // An empty number is marked even when the reading did not call it doubtful. An empty date,
        // by contrast, is marked only when its key is in the doubtful list.
        _style_doute(numero, douteux.contains(cle_numero) || p.numero.isEmpty(), _bulle(cle_numero, autres));
    }
    if (libre("banque")) {
        banque->setText(scan::texte_lu(_champs.valeur(QStringLiteral("banque"))));
        _style_doute(banque, douteux.contains(QStringLiteral("banque")));
    }
    if (libre("tireur")) {
        tireur->setText(scan::texte_lu(_champs.valeur(cle_nom)));
        _style_doute(tireur, douteux.contains(cle_nom));
    }
    // The mode must be set before the status. Changing it triggers _mode_change(), which may write
    // a default status; the proposed one then replaces it. In the reverse order the proposal could
    // be lost.
    if (libre("mode"))
        mode->setCurrentText(p.mode);
    if (libre("statut"))
        statut->setCurrentText(p.statut);
}

// Checks the client, the handover date and then the document date, each failure returning with the
// dialog still open. Only after that is the payment saved, and _apres_validation() closes the
// dialog.
void DialogueValidationPaiement::valider()
{
    const std::optional<qint64> client_id = _client_obligatoire();
    if (!client_id)
        return;
    const QString remise = iso_ou_vide(date_remise);
    if (remise.isEmpty()) {
        QMessageBox::warning(this, QStringLiteral("Date manquante"),
                             QStringLiteral("La date de remise est obligatoire (JJ/MM/AAAA)."));
        date_remise->setFocus();
        return;
    }
    const QString mode_choisi = mode->currentText();
    // valeur_iso() is used directly here because two cases must stay distinct: no value means the
    // text is not a date, while an empty string means the field is blank. iso_ou_vide() would
    // merge them.
    const std::optional<QString> jour = date_titre->valeur_iso();
    if (!jour) {
        QMessageBox::warning(this, QStringLiteral("Date invalide"),
                             QStringLiteral("« ") + date_titre->text() + QStringLiteral(" » n'est pas une date valide."));
        date_titre->setFocus();
        return;
    }
    // A blank date is accepted only for a cheque payable at sight. The other modes, including that
    // of an effet, need a due date.
    if (mode_choisi != config::MODE_CHEQUE_VUE && jour->isEmpty()) {
        QMessageBox::warning(this, QStringLiteral("Échéance manquante"), QStringLiteral("Indiquez la date d'échéance."));
        date_titre->setFocus();
        return;
    }
    const std::optional<commun::Enregistrement> fiche = depot::obtenir_client(*client_id);
    QStringList details;
    if (const QString b = banque->text().trimmed(); !b.isEmpty())
        details << b;
    const QString nom_ecrit = tireur->text().trimmed();
    // The written name is added to the notes only when it differs from the client's after
    // normalisation. If the client record is not found, the comparison is made with a null value.
    if (!nom_ecrit.isEmpty()
        && scan::normaliser(nom_ecrit) != scan::normaliser(fiche ? fiche->valeur(QStringLiteral("nom")) : QVariant()))
        details << QStringLiteral("au nom de ") + nom_ecrit;
    QStringList parties;
    if (const QString n = notes->text().trimmed(); !n.isEmpty())
        parties << n;
    // The user's notes come first, then the details. Notes "acompte", bank "B1" and name "N1" give
    // "acompte — B1, au nom de N1"; empty parts leave no separator behind.
    if (!details.isEmpty())
        parties << details.join(QStringLiteral(", "));

    const QString num = numero->text().trimmed();
    qint64 operation_id = 0;
    // Both expected refusals show a message and keep the dialog open with its contents, so the
    // user can correct and retry. Other exceptions leave valider() without reaching
    // _apres_validation().
    try {
        operation_id = scan::enregistrer_paiement(*client_id, remise, mode_choisi, num, *jour, montant->value(),
                                                  statut->currentText(), parties.join(QStringLiteral(" — ")));
    } catch (const scan::ErreurScan &e) {
        QMessageBox::warning(this, QStringLiteral("Paiement non enregistré"), QString::fromUtf8(e.what()));
        return;
    } catch (const depot::PeriodeCloturee &e) {
        widgets::_avertir_periode_cloturee(this, e);
        return;
    }
    _apres_validation(*client_id, mode_choisi + QStringLiteral(" n° ") + num + QStringLiteral(" — ")
                                      + calculs::formater_montant(montant->value(), config::DEVISE));
    // Added after _apres_validation() because that call assigns a new record to resultat; an
    // identifier set earlier would be lost.
    resultat->definir(QStringLiteral("operation_id"), operation_id);
}

} // namespace app::ui::scan_ui
