// Formulaire d'une opération : montant calculé, client choisi, activité et
// prix proposés, choix et remplissage du chèque ou de l'effet.
#include "app/ui/onglet_fiche_client.h"

#include "app/calculs.h"
#include "app/dates.h"
#include "app/depot_clients.h"
#include "app/depot_instruments.h"
#include "app/depot_listes.h"
#include "app/tarifs.h"
#include "app/ui/widgets.h"
#include "commun/texte.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>

#include <cmath>

namespace app::ui::onglet_fiche_client {

namespace {

// Écart sous lequel le prix montré est celui que le formulaire a proposé
constexpr double TOLERANCE_PRIX = 0.005;
// Pas de la chaîne du focus regardés au plus après le numéro
constexpr int PAS_FOCUS_MAX = 60;

// Choisit l'élément qui porte exactement ce texte ; rien quand il manque
void choisir_par_texte(QComboBox *combo, const QString &texte)
{
    const int indice = combo->findText(texte);
    if (indice >= 0)
        combo->setCurrentIndex(indice);
}

} // namespace

// --- Montant calculé ---

void DialogueOperation::recalculer_montant()
{
    using namespace config;
    // Reads the current content of the fields, so it can be called at any moment. The target field
    // is not connected back to this method, so writing to it starts no loop.
    const QString type = _valeur(CHAMP_TYPE_OPERATION).toString();
    // Le montant d'un avoir financier se tape
    if (type == TYPE_AVOIR_FINANCIER)
        return;
    const std::optional<double> montant =
        calculs::calculer_montant_livraison(type, _valeur(CHAMP_METRAGE), _valeur(CHAMP_PRIX_UNITAIRE),
                                            _valeur(CHAMP_TYPE_REMISE), _valeur(CHAMP_REMISE));
    // No computable amount is written as 0, which the field shows as blank. The shown value is
    // rounded to two decimals and serves for display.
    qobject_cast<widgets::ChampDecimal *>(champs[CHAMP_MONTANT_LIVRAISON])->setValue(montant.value_or(0.0));
}

// --- Client ---

std::optional<qint64> DialogueOperation::_resoudre_client_choisi() const
{
    // Without a client list the client was given to the constructor and cannot change.
    if (!champ_client)
        return _client_id;
    const QString tape = commun::texte::nettoyer(champ_client->currentText());
    if (tape.isEmpty())
        return std::nullopt;
    // La sélection ne vaut que tant que le texte montre exactement son nom
    const QVariant donnee = champ_client->currentData();
    // The index can lag behind the text. With "Client A" selected and "Client AB" now typed, the
    // data still gives the id of "Client A"; its name differs from the text, so that id is dropped
    // and the search by name below decides.
    if (donnee.isValid()) {
        const qint64 id = donnee.toLongLong();
        const std::optional<commun::Enregistrement> client = depot::obtenir_client(id);
        if (client && client->valeur(QStringLiteral("nom")).toString() == tape)
            return id;
    }
    const std::optional<commun::Enregistrement> trouve = depot::client_par_nom(tape);
    // A client found by name is accepted only when it is active; otherwise the result is empty, as
    // for an unknown name.
    if (trouve && !commun::est_faux(trouve->valeur(QStringLiteral("actif"))))
        return trouve->valeur(QStringLiteral("id")).toLongLong();
    return std::nullopt;
}

void DialogueOperation::_maj_client_choisi()
{
    const std::optional<qint64> id = _resoudre_client_choisi();
    if (!id)
        return;
    // Stored before the titles are listed, since that list is read from _client_id. A text that
    // resolves to nobody leaves the earlier id in place, but enregistrer resolves the name again
    // and refuses to save without a client.
    _client_id = id;
    _suggerer_prix();
    if (_valeur(config::CHAMP_TYPE_OPERATION).toString() == config::TYPE_ENCAISSEMENT)
        _remplir_titres_a_encaisser();
}

std::optional<qint64> DialogueOperation::_client_actuel_pour_tarif() const
{
    // Resolved from the text shown now and not from _client_id, so that no price is proposed for
    // the previously chosen client while another name is being typed.
    return champ_client ? _resoudre_client_choisi() : _client_id;
}

// --- Activité et prix proposés ---

void DialogueOperation::_suggerer_activite(const QString &texte_article)
{
    auto *activite = qobject_cast<widgets::ChoixActivite *>(champs[config::CHAMP_ACTIVITE]);
    // Une activité cochée n'est jamais remplacée
    if (activite && activite->isEnabled() && activite->text().isEmpty()) {
        const QString associee = depot::activite_pour_article(texte_article);
        if (!associee.isEmpty())
            activite->setText(associee);
    }
    // Runs even when no activity was suggested, because the price depends on the article itself.
    _suggerer_prix();
}

void DialogueOperation::_suggerer_prix()
{
    // An operation being edited keeps its recorded price, including while _charger sets its
    // article.
    if (operation)
        return;
    auto *prix = qobject_cast<widgets::ChampDecimal *>(champs[config::CHAMP_PRIX_UNITAIRE]);
    if (!prix->isEnabled())
        return;
    // Un prix tapé à la main reste : seul un prix vide ou proposé se remplace
    const double courant = prix->value();
    // _prix_auto is the last price proposed by the form. If 45.00 was proposed and 47.00 is shown,
    // the gap of 2 marks a typed price, which stays. If 12.344 was proposed, the field shows 12.34
    // and the gap of 0.004 is only rounding, so the price may still be replaced.
    if (courant != 0.0 && (!_prix_auto || std::abs(courant - *_prix_auto) >= TOLERANCE_PRIX))
        return;
    const QString article = _valeur(config::CHAMP_ARTICLE).toString();
    std::optional<double> propose;
    if (!article.isEmpty())
        propose = tarifs::prix_pour_client(_client_actuel_pour_tarif(), article).prix;
    if (!propose) {
        // Without a tariff for the new article, a price proposed for the previous one is erased.
        // At this point a nonzero price can only be a proposed one.
        if (_prix_auto) {
            _prix_auto.reset();
            prix->setValue(0.0);
        }
        return;
    }
    // A proposal of 0 is not remembered, since an empty price can be replaced anyway. The setValue
    // that follows also updates the amount through valueChanged.
    _prix_auto = *propose == 0.0 ? std::nullopt : propose;
    prix->setValue(*propose);
}

// --- Chèques et effets en attente ---

void DialogueOperation::_remplir_titres_a_encaisser()
{
    // Read before clear() destroys the item. The blocker then keeps the rebuilding silent.
    const QVariant avant = titre_a_encaisser->currentData();
    const QSignalBlocker blocage(titre_a_encaisser);
    titre_a_encaisser->clear();
    // This entry carries no data, which is how _titre_choisi recognises that no title is selected.
    // It is also why the search below starts at 1.
    titre_a_encaisser->addItem(QStringLiteral("— Choisir le chèque / effet —"));
    if (_client_id) {
        for (const calculs::EtatInstrument &titre : depot::titres_en_attente(*_client_id)) {
            QString texte = titre.mode + QStringLiteral(" n° ") + titre.numero + QStringLiteral(" — ") +
                            calculs::formater_montant(titre.montant, config::DEVISE);
            const QString echeance = dates::vers_affichage(titre.echeance);
            if (!echeance.isEmpty())
                texte += QStringLiteral(" — échéance ") + echeance;
            titre_a_encaisser->addItem(texte, QVariant::fromValue(titre));
        }
    }
    if (titre_a_encaisser->count() == 1)
        titre_a_encaisser->setItemText(0, QStringLiteral("Aucun chèque / effet en attente pour ce client"));
    if (!avant.isValid())
        return;
    // Le choix survit tant qu'un titre de même mode et même numéro attend
    const auto choisi = avant.value<calculs::EtatInstrument>();
    for (int i = 1; i < titre_a_encaisser->count(); ++i) {
        const auto titre = titre_a_encaisser->itemData(i).value<calculs::EtatInstrument>();
        // Compared by mode and number rather than by position, since the list may have gained or
        // lost titles in the meantime.
        if (titre.mode == choisi.mode && titre.numero == choisi.numero) {
            titre_a_encaisser->setCurrentIndex(i);
            break;
        }
    }
}

void DialogueOperation::_titre_choisi()
{
    using namespace config;
    const QVariant donnee = titre_a_encaisser->currentData();
    if (!donnee.isValid())
        return;
    const auto titre = donnee.value<calculs::EtatInstrument>();
    // The mode goes first because changing it runs the rules, which empty the fields inactive
    // under the mode then shown. Number, amount and due date are written afterwards so that they
    // are not wiped. setText does not emit editingFinished, so the search by number is not
    // started.
    choisir_par_texte(qobject_cast<QComboBox *>(champs[CHAMP_MODE_PAIEMENT]), titre.mode);
    qobject_cast<QLineEdit *>(champs[CHAMP_NUMERO_CHEQUE])->setText(titre.numero);
    qobject_cast<widgets::ChampDecimal *>(champs[CHAMP_MONTANT_PAYE])->setValue(titre.montant);
    if (!titre.echeance.isEmpty())
        qobject_cast<widgets::LigneDate *>(champs[CHAMP_DATE_ECHEANCE])->definir_iso(titre.echeance);
    // Needed when the mode was already the right one: no signal was then emitted and the rules did
    // not run.
    mettre_a_jour_regles();
}

// --- Remplissage par le numéro ---

void DialogueOperation::autoremplir_instrument()
{
    using namespace config;
    if (!_client_id)
        return;
    const QString numero = commun::texte::nettoyer(qobject_cast<QLineEdit *>(champs[CHAMP_NUMERO_CHEQUE])->text());
    const QString mode = _valeur(CHAMP_MODE_PAIEMENT).toString();
    if (numero.isEmpty())
        return;
    // The mode may still be empty here; it is then taken from the record found.
    const std::optional<commun::Enregistrement> trouve = depot::trouver_instrument(*_client_id, numero, mode);
    if (!trouve)
        return;
    // Seuls les champs vides se remplissent ; le mode seulement quand aucun n'est choisi
    if (mode.isEmpty())
        choisir_par_texte(qobject_cast<QComboBox *>(champs[CHAMP_MODE_PAIEMENT]),
                          commun::texte_valeur(trouve->valeur(CHAMP_MODE_PAIEMENT)));
    auto *montant = qobject_cast<widgets::ChampDecimal *>(champs[CHAMP_MONTANT_PAYE]);
    // An amount of 0 means an empty field. With 1 500,00 already typed, the amount of the record
    // found is ignored.
    if (montant->value() == 0.0)
        montant->setValue(calculs::nombre(trouve->valeur(CHAMP_MONTANT_PAYE)));
    auto *echeance = qobject_cast<widgets::LigneDate *>(champs[CHAMP_DATE_ECHEANCE]);
    const QString echeance_trouvee = commun::texte_valeur(trouve->valeur(CHAMP_DATE_ECHEANCE));
    if (commun::texte::nettoyer(echeance->text()).isEmpty() && !echeance_trouvee.isEmpty())
        echeance->definir_iso(echeance_trouvee);
    mettre_a_jour_regles();
}

void DialogueOperation::_entree_sur_numero()
{
    // The client comes first: autoremplir_instrument gives up without a _client_id, and a name
    // that was just typed may not be resolved yet. It also comes before the focus search, because
    // the rules it runs can show or hide the fields that follow.
    if (champ_client)
        _maj_client_choisi();
    autoremplir_instrument();
    // Focus au champ suivant visible, actif et atteint par Tab, bouton exclu
    QWidget *numero = champs[config::CHAMP_NUMERO_CHEQUE];
    QWidget *suivant = numero->nextInFocusChain();
    // The focus chain is circular, so the walk stops when it is back at the number field, or after
    // PAS_FOCUS_MAX steps.
    for (int pas = 0; pas < PAS_FOCUS_MAX && suivant && suivant != numero; ++pas) {
        // StrongFocus and WheelFocus contain the TabFocus bit along with others, so the bit is
        // isolated instead of comparing the whole policy.
        const bool par_tab = (suivant->focusPolicy() & Qt::TabFocus) == Qt::TabFocus;
        if (suivant->isVisible() && suivant->isEnabled() && par_tab && !qobject_cast<QDialogButtonBox *>(suivant) &&
            !qobject_cast<QPushButton *>(suivant)) {
            suivant->setFocus(Qt::TabFocusReason);
            return;
        }
        suivant = suivant->nextInFocusChain();
    }
}

} // namespace app::ui::onglet_fiche_client
