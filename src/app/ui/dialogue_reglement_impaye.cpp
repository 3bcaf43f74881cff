/*
 * Settles an unpaid item, either by recording the payment received or by noting that it was
 * already entered separately. regler() loads the operation, runs the dialogue and then asks the
 * repository for the write; the dialogue itself only reads the amounts due, checks the form and
 * hands over its values. It ends in one of three ways: accepted with values, cancelled, or closed
 * with the code DEJA_SAISI, for which the form's values are not used.
 */
#include "app/ui/dialogue_reglement_impaye.h"

#include "app/calculs.h"
#include "app/config.h"
#include "app/depot_impayes.h"
#include "app/depot_operations.h"
#include "app/ui/widgets.h"
#include "commun/erreurs.h"
#include "commun/nombres.h"

#include <QComboBox>
#include <QDate>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace app::ui::dialogue_reglement_impaye {

namespace depot = app::depot;

namespace {

QString montant_dh(double valeur) { return calculs::formater_montant(valeur, config::DEVISE); }

}  // namespace

// correction changes only the title and the explanation at the top; the form, its checks and the
// values returned stay the same.
DialogueReglementImpaye::DialogueReglementImpaye(QWidget *parent, const commun::Enregistrement &impaye_,
                                                 bool correction_)
    : QDialog(parent), impaye(impaye_), correction(correction_)
{
    setWindowTitle(correction ? QStringLiteral("Paiement manquant") : QStringLiteral("Marquer réglé"));
    setMinimumWidth(480);
    // The amounts come from the repository and not from the record passed in. reste is read once,
    // and _montant_change() measures every typed amount against it.
    const depot::ResteImpaye sommes = depot::reste_impaye(impaye.valeur(QStringLiteral("id")).toLongLong());
    reste = sommes.reste;
    const QString titre = (impaye.valeur(QStringLiteral("mode_paiement")).toString() + QStringLiteral(" n° ") +
                           impaye.valeur(QStringLiteral("numero_cheque")).toString())
                              .trimmed();

    // The label renders rich text, so the title, built from stored values, is escaped; a « < » in
    // a number would otherwise be read as markup.
    QString entete = QStringLiteral("<b>") + titre.toHtmlEscaped() + QStringLiteral("</b> — ") + montant_dh(sommes.montant);
    if (correction) {
        entete += QStringLiteral(
            "<br><br>Cet impayé a été marqué réglé <b>sans que le paiement soit enregistré</b> : il n'apparaît "
            "nulle part et le solde du client compte encore ce montant comme dû.<br><br>Indiquez ce que le client a "
            "payé : une ligne « Encaissement » est ajoutée à la date choisie et le solde baisse d'autant.<br>Si ce "
            "paiement est <b>déjà</b> dans la fiche, cliquez « Le paiement est déjà dans la fiche ».");
    } else {
        if (sommes.paye != 0.0)
            entete += QStringLiteral("<br>Déjà reçu : ") + montant_dh(sommes.paye) +
                      QStringLiteral(" — <b>reste à payer : ") + montant_dh(sommes.reste) + QStringLiteral("</b>");
        entete += QStringLiteral(
            "<br><br>Le client a réglé par un autre moyen (espèces, virement…). Un encaissement est enregistré dans "
            "la fiche et le solde baisse d'autant. Un montant plus petit = un acompte : l'impayé reste avec ce qu'il "
            "reste à payer.");
    }
    auto *etiquette_entete = new QLabel(entete, this);
    etiquette_entete->setTextFormat(Qt::RichText);
    etiquette_entete->setWordWrap(true);

    auto *formulaire = new QFormLayout;
    champ_montant = new widgets::ChampDecimal(this);
    champ_montant->setRange(0.0, 999999999.0);
    champ_montant->setSuffix(QStringLiteral(" ") + config::DEVISE);
    // Proposes to settle the whole remainder. A zero or negative remainder gives 0, which
    // _valider() refuses until an amount is typed.
    champ_montant->setValue(reste > 0 ? reste : 0.0);
    formulaire->addRow(QStringLiteral("Montant reçu :"), champ_montant);
    champ_mode = new QComboBox(this);
    champ_mode->addItems(config::MODES_PAIEMENT);
    champ_mode->setCurrentText(config::MODE_ESPECE);
    formulaire->addRow(QStringLiteral("Mode de paiement :"), champ_mode);
    champ_date = new widgets::DateSaisie(QDate::currentDate(), this);
    formulaire->addRow(QStringLiteral("Date du paiement :"), champ_date);
    champ_numero = new QLineEdit(this);
    champ_numero->setPlaceholderText(QStringLiteral("n° du nouveau chèque / effet"));
    etiquette_numero = new QLabel(QStringLiteral("Numéro :"), this);
    formulaire->addRow(etiquette_numero, champ_numero);
    champ_echeance = new widgets::DateSaisie(QDate::currentDate(), this);
    etiquette_echeance = new QLabel(QStringLiteral("Échéance :"), this);
    formulaire->addRow(etiquette_echeance, champ_echeance);
    champ_notes = new QLineEdit(this);
    champ_notes->setPlaceholderText(QStringLiteral("facultatif"));
    formulaire->addRow(QStringLiteral("Commentaire :"), champ_notes);

    etiquette_reste = new QLabel(this);
    etiquette_reste->setWordWrap(true);
    etiquette_reste->setTextFormat(Qt::RichText);

    boutons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    boutons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Enregistrer le paiement"));
    boutons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Annuler"));
    // With ResetRole the button box emits neither accepted nor rejected for this button, so its
    // own clicked signal is connected below.
    bouton_deja = boutons->addButton(QStringLiteral("Le paiement est déjà dans la fiche"), QDialogButtonBox::ResetRole);
    bouton_deja->setToolTip(QStringLiteral("Le règlement a déjà été saisi à part : l'impayé sort de l'échéancier, "
                                           "rien n'est ajouté, le solde ne bouge pas."));

    auto *disposition = new QVBoxLayout(this);
    disposition->addWidget(etiquette_entete);
    disposition->addLayout(formulaire);
    disposition->addWidget(etiquette_reste);
    disposition->addWidget(boutons);

    connect(bouton_deja, &QPushButton::clicked, this, &DialogueReglementImpaye::_deja_saisi);
    connect(boutons, &QDialogButtonBox::accepted, this, &DialogueReglementImpaye::_valider);
    connect(boutons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(champ_mode, &QComboBox::currentTextChanged, this, [this] { _mode_change(); });
    connect(champ_montant, &QDoubleSpinBox::valueChanged, this, [this] { _montant_change(); });
    // The fields were filled before the signals were connected, so both handlers run once to set
    // the initial visibility and message.
    _mode_change();
    _montant_change();
}

bool DialogueReglementImpaye::_instrument() const { return config::MODES_INSTRUMENT.contains(champ_mode->currentText()); }

void DialogueReglementImpaye::_mode_change()
{
    const bool visible = _instrument();
    // Hiding keeps the typed text, so it is back if the user returns to a cheque; valeurs() leaves
    // hidden entries out of the result.
    for (QWidget *w : {static_cast<QWidget *>(champ_numero), static_cast<QWidget *>(etiquette_numero),
                       static_cast<QWidget *>(champ_echeance), static_cast<QWidget *>(etiquette_echeance)})
        w->setVisible(visible);
}

void DialogueReglementImpaye::_montant_change()
{
    const double m = champ_montant->value();
    // Rounded to two decimals, then compared with half a centime, so that binary residue is not
    // announced as a tiny debt. With 1 000 left, typing 400 announces 600 still due, 1 000 a full
    // settlement, and 1 200 an excess of 200.
    const double r = commun::nombres::arrondir(reste - m, 2);
    if (m <= 0)
        etiquette_reste->clear();
    else if (r > 0.005)
        etiquette_reste->setText(QStringLiteral("Acompte : il restera <b>") + montant_dh(r) +
                                 QStringLiteral("</b> à payer sur cet impayé."));
    else if (r < -0.005)
        etiquette_reste->setText(QStringLiteral("Le montant dépasse le reste à payer de ") + montant_dh(-r) +
                                 QStringLiteral(" : la différence ira en avance sur le compte du client."));
    else
        etiquette_reste->setText(QStringLiteral("L'impayé sera entièrement réglé et sortira de l'échéancier."));
}

void DialogueReglementImpaye::_valider()
{
    if (champ_montant->value() <= 0) {
        QMessageBox::warning(this, QStringLiteral("Montant"), QStringLiteral("Indiquez le montant reçu."));
        return;
    }
    // Trimmed as in valeurs(), so a number made only of spaces counts as missing.
    if (_instrument() && champ_numero->text().trimmed().isEmpty()) {
        QMessageBox::warning(this, QStringLiteral("Numéro"),
                             QStringLiteral("Indiquez le numéro du nouveau chèque / effet."));
        return;
    }
    accept();
}

// Ends exec() with its own code and bypasses _valider(), so an empty or incomplete form does not
// block this choice.
void DialogueReglementImpaye::_deja_saisi() { done(DEJA_SAISI); }

ValeursReglement DialogueReglementImpaye::valeurs() const
{
    const bool instrument = _instrument();
    // Values are matched to fields by position, so their order must follow ValeursReglement. Dates
    // are in ISO form.
    return {champ_montant->value(),
            champ_mode->currentText(),
            champ_date->date().toString(QStringLiteral("yyyy-MM-dd")),
            instrument ? champ_numero->text().trimmed() : QString(),
            instrument ? champ_echeance->date().toString(QStringLiteral("yyyy-MM-dd")) : QString(),
            champ_notes->text().trimmed()};
}

// Returns true only after a repository call has gone through; an unknown operation, a cancel and a
// refused payment give false.
bool regler(QWidget *parent, qint64 operation_id, bool correction)
{
    const std::optional<commun::Enregistrement> impaye = depot::obtenir_operation(operation_id);
    if (!impaye)
        return false;
    // Declared outside the block because the dialogue is destroyed at its end, before the payment
    // is written or a refusal shown.
    ValeursReglement v;
    {
        DialogueReglementImpaye dialogue(parent, *impaye, correction);
        const int resultat = dialogue.exec();
        // Must come before the Accepted test, which would treat this code as a cancel.
        if (resultat == DialogueReglementImpaye::DEJA_SAISI) {
            depot::marquer_paiement_deja_saisi(operation_id);
            return true;
        }
        if (resultat != QDialog::Accepted)
            return false;
        v = dialogue.valeurs();
    }
    // The repository can still refuse values that passed the form's checks; its message is then
    // shown over the parent window.
    try {
        depot::regler_impaye(operation_id, v.montant, v.mode, v.date_iso, v.numero, v.echeance, v.notes);
    } catch (const commun::ErreurValeur &refus) {
        QMessageBox::warning(parent, QStringLiteral("Marquer réglé"), refus.message());
        return false;
    }
    return true;
}

}  // namespace app::ui::dialogue_reglement_impaye
