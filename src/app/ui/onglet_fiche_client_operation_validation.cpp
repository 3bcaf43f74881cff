// Formulaire d'une opération : contrôles de l'enregistrement et opération rendue.
#include "app/ui/onglet_fiche_client.h"

#include "app/calculs.h"
#include "app/dates.h"
#include "app/depot_instruments.h"
#include "app/liaison_stock.h"
#include "app/ui/widgets.h"
#include "commun/texte.h"

#include <QComboBox>
#include <QMessageBox>
#include <QPlainTextEdit>

namespace app::ui::onglet_fiche_client {

namespace {

using commun::Enregistrement;
using commun::Valeur;

// id de l'opération modifiée, rien pour une nouvelle
std::optional<qint64> id_modifie(const std::optional<Enregistrement> &operation)
{
    // An operation without an id is treated like a new one.
    if (!operation || commun::est_nul(operation->valeur(QStringLiteral("id"))))
        return std::nullopt;
    return operation->valeur(QStringLiteral("id")).toLongLong();
}

QString texte(const Enregistrement &donnees, const QString &cle)
{
    return commun::texte_valeur(donnees.valeur(cle));
}

// « montant 1 500,00 DH, échéance 15/03/2026 », « aucune » sans échéance
QString decrire_titre(const Valeur &montant, const Valeur &echeance)
{
    const QString date = dates::vers_affichage(echeance);
    return QStringLiteral("montant ") + calculs::formater_montant(montant, config::DEVISE) +
           QStringLiteral(", échéance ") + (date.isEmpty() ? QStringLiteral("aucune") : date);
}

} // namespace

void DialogueOperation::_refuser(const QString &titre, const QString &message, const QString &champ)
{
    // The warning is modal, so the focus moves only once it is closed. An empty key, or one with
    // no field in this form, shows the message alone.
    QMessageBox::warning(this, titre, message);
    if (champ.isEmpty() || !champs.contient(champ))
        return;
    // QWidget::setFocus is not virtual: the call has to go through the concrete type to reach a
    // version declared by ChoixActivite.
    if (auto *activite = qobject_cast<widgets::ChoixActivite *>(champs[champ]))
        activite->setFocus();
    else
        champs[champ]->setFocus();
}

// Runs the checks in sequence, and each one that fails returns with the dialog still open and the
// input intact. Simple refusals come before the questions about empty amount and stock; the
// payment checks come last and may still complete or change donnees. Nothing is handed over before
// the end.
void DialogueOperation::enregistrer()
{
    using namespace config;
    if (champ_client) {
        const std::optional<qint64> client = _resoudre_client_choisi();
        if (!client) {
            QMessageBox::warning(this, QStringLiteral("Client manquant"),
                                 QStringLiteral("Choisissez un client dans la liste (tapez son nom pour le retrouver)."));
            champ_client->setFocus();
            return;
        }
        // Set before the payment checks, which look for existing titles of this client.
        _client_id = client;
    }

    const QString type = _valeur(CHAMP_TYPE_OPERATION).toString();
    Enregistrement donnees;
    // Every listed field is read, whether active or not; the rules have already emptied the
    // inactive ones. The notes are not part of champs and are read from their own widget.
    for (const QString &cle : TOUS_LES_CHAMPS)
        donnees.definir(cle, cle == CHAMP_NOTES ? commun::texte::nettoyer(notes->toPlainText()) : _valeur(cle));
    // Handled apart because this field is missing when the stock has no location.
    if (champs.contient(CHAMP_SOURCE))
        donnees.definir(CHAMP_SOURCE, _valeur(CHAMP_SOURCE));

    // Must come before the test on the operation date: it replaces the date values in donnees with
    // their ISO form, and that test reads the result.
    if (!_valider_dates(donnees))
        return;
    if (texte(donnees, CHAMP_DATE).isEmpty()) {
        _refuser(QStringLiteral("Date manquante"), QStringLiteral("La date de l'opération est obligatoire."), CHAMP_DATE);
        return;
    }
    const QString type_minuscule = type.toLower();
    if (TYPES_CA.contains(type) && texte(donnees, CHAMP_ACTIVITE).isEmpty()) {
        _refuser(QStringLiteral("Activité manquante"),
                 QStringLiteral("Cochez l'activité de cette opération (%1) : Tissage, Broderie ou Tissus importés."
                                "\n\nElle sert à calculer le chiffre d'affaires par activité.")
                     .arg(type_minuscule),
                 CHAMP_ACTIVITE);
        return;
    }

    if (type == TYPE_AVOIR_FINANCIER) {
        // This amount is typed and not derived, so it is taken from the field, and 0 is refused
        // outright instead of being put to the user as a question.
        const double montant = calculs::nombre(donnees.valeur(CHAMP_MONTANT_LIVRAISON));
        donnees.definir(CHAMP_MONTANT_LIVRAISON, montant);
        if (montant <= 0.0) {
            _refuser(QStringLiteral("Montant manquant"),
                     QStringLiteral("Saisissez le montant de l'avoir financier (supérieur à 0)."),
                     CHAMP_MONTANT_LIVRAISON);
            return;
        }
    } else {
        // Recalculé sans l'arrondi du champ montré
        const std::optional<double> montant = calculs::calculer_montant_livraison(
            type, donnees.valeur(CHAMP_METRAGE), donnees.valeur(CHAMP_PRIX_UNITAIRE),
            donnees.valeur(CHAMP_TYPE_REMISE), donnees.valeur(CHAMP_REMISE));
        // An amount that cannot be computed is saved as null and not as 0.
        donnees.definir(CHAMP_MONTANT_LIVRAISON, montant ? Valeur(*montant) : Valeur());
    }

    QWidget *quantite = champs[CHAMP_METRAGE];
    // A missing amount is not forbidden, only confirmed. Refusing puts the focus on the quantity
    // so that it can be completed.
    if (TYPES_AVEC_MONTANT_CALCULE.contains(type) && commun::est_faux(donnees.valeur(CHAMP_MONTANT_LIVRAISON))) {
        const QString question =
            QStringLiteral("Le métrage ou le prix unitaire n'est pas renseigné : le montant est vide.\n\n"
                           "Cette opération (%1) ne comptera ni dans le chiffre d'affaires ni dans les soldes.\n\n"
                           "Enregistrer quand même ?")
                .arg(type_minuscule);
        if (!widgets::confirmer(this, QStringLiteral("Montant vide"), question, true)) {
            quantite->setFocus();
            return;
        }
    }
    // The test on the type comes first, so the stock is consulted only for the two types that have
    // a source.
    if ((type == TYPE_LIVRAISON || type == TYPE_AVOIR_MARCHANDISE) && !_confirmer_stock(donnees)) {
        quantite->setFocus();
        return;
    }
    if (TYPES_PAIEMENT_IMPAYE.contains(type) && !_valider_paiement(donnees, type))
        return;

    // Done after all the checks: an empty numeric field gives 0.0, and it is saved as null so that
    // a discount nobody entered is not recorded as a discount of 0.
    for (const QString &cle : CHAMPS_NUMERIQUES)
        if (calculs::nombre(donnees.valeur(cle)) == 0.0)
            donnees.definir(cle, Valeur());
    // Filled before accept() closes the dialog, so the result is ready as soon as it ends. After a
    // cancel, this line has not run.
    _donnees = donnees;
    accept();
}

bool DialogueOperation::_valider_dates(Enregistrement &donnees)
{
    for (const QString &cle : config::CHAMPS_DATES) {
        auto *champ = qobject_cast<widgets::LigneDate *>(champs[cle]);
        // A date that is inactive for this type and mode is saved empty, without looking at its
        // text, so a leftover cannot block the saving.
        if (!champ->isEnabled()) {
            donnees.definir(cle, QString());
            continue;
        }
        const std::optional<QString> iso = champ->valeur_iso();
        const QString libelle = config::LIBELLES_CHAMPS.valeur(cle);
        // No value means that the text cannot be read as a date, which differs from an empty one.
        // The message quotes the text as typed.
        if (!iso) {
            _refuser(QStringLiteral("Date invalide"),
                     QStringLiteral("« %1 » n'est pas une date valide pour « %2 ».\n\n"
                                    "Saisissez une date réelle au format JJ/MM/AAAA (ex. 05/01/2026).")
                         .arg(champ->text(), libelle),
                     cle);
            return false;
        }
        if (!dates::annee_plausible(*iso)) {
            _refuser(QStringLiteral("Date improbable"),
                     QStringLiteral("« %1 » : %2 semble comporter une faute de frappe sur l'année.")
                         .arg(libelle, dates::vers_affichage(*iso)),
                     cle);
            return false;
        }
        // donnees keeps the ISO form: 15/03/2026 on screen becomes 2026-03-15.
        donnees.definir(cle, *iso);
    }
    return true;
}

// Checks a payment and completes its status in donnees. The order matters: mode, number and amount
// are known to be present before the lookups use them, and the status is settled before the search
// for an earlier collection tests it.
bool DialogueOperation::_valider_paiement(Enregistrement &donnees, const QString &type)
{
    using namespace config;
    const QString mode = texte(donnees, CHAMP_MODE_PAIEMENT);
    const QString numero = texte(donnees, CHAMP_NUMERO_CHEQUE);
    if (mode.isEmpty()) {
        _refuser(QStringLiteral("Mode de paiement manquant"), QStringLiteral("Choisissez le mode de paiement."),
                 CHAMP_MODE_PAIEMENT);
        return false;
    }
    if (MODES_INSTRUMENT.contains(mode) && numero.isEmpty()) {
        _refuser(QStringLiteral("Numéro manquant"), QStringLiteral("Un chèque ou un effet doit avoir un numéro."),
                 CHAMP_NUMERO_CHEQUE);
        return false;
    }
    if (calculs::nombre(donnees.valeur(CHAMP_MONTANT_PAYE)) <= 0.0) {
        _refuser(QStringLiteral("Montant manquant"), QStringLiteral("Saisissez un montant payé supérieur à 0."),
                 CHAMP_MONTANT_PAYE);
        return false;
    }
    // A payment saved without a status counts as collected. One explicitly marked with another
    // status keeps it.
    if (type == TYPE_PAIEMENT && texte(donnees, CHAMP_STATUT_PAIEMENT).isEmpty())
        donnees.definir(CHAMP_STATUT_PAIEMENT, STATUT_ENCAISSE);
    if (type == TYPE_ENCAISSEMENT) {
        // A collection is collected by definition, whatever the status field shows.
        donnees.definir(CHAMP_STATUT_PAIEMENT, STATUT_ENCAISSE);
        // The exception is the settlement recognised by _reglement_impaye, which may use a mode
        // other than a cheque or an effet.
        if (!MODES_INSTRUMENT.contains(mode) && !_reglement_impaye()) {
            _refuser(QStringLiteral("Encaissement d'un chèque ou d'un effet"),
                     QStringLiteral("« Encaissement » sert à encaisser un chèque ou un effet remis plus tôt.\n\n"
                                    "Un paiement en espèces, par virement ou par versement se saisit directement "
                                    "avec le type « Paiement »."),
                     CHAMP_MODE_PAIEMENT);
            return false;
        }
    }
    // Tested after the default status was applied, so a payment left without a status is checked
    // too. The id of the edited operation goes with the search.
    if (texte(donnees, CHAMP_STATUT_PAIEMENT) == STATUT_ENCAISSE && type != TYPE_IMPAYE && _client_id) {
        const std::optional<Enregistrement> ligne =
            depot::encaissement_existant(*_client_id, mode, numero, id_modifie(operation));
        if (ligne) {
            _refuser(QStringLiteral("Déjà encaissé"),
                     QStringLiteral("Le %1 n° %2 est déjà encaissé (ligne du %3).\n\n"
                                    "Un même chèque ne peut pas être encaissé deux fois.")
                         .arg(mode.toLower(), numero, dates::vers_affichage(ligne->valeur(CHAMP_DATE))),
                     CHAMP_NUMERO_CHEQUE);
            return false;
        }
    }
    // Last, because it may ask a question: the user answers only for input that has passed all the
    // refusals.
    return _confirmer_titre_coherent(donnees);
}

// Returns true to go on saving. It refuses nothing by itself: a problem becomes a question, and
// only the user's answer can stop the saving.
bool DialogueOperation::_confirmer_stock(const Enregistrement &donnees)
{
    using namespace config;
    const QString source = texte(donnees, CHAMP_SOURCE);
    const double quantite = calculs::nombre(donnees.valeur(CHAMP_METRAGE));
    // With no source chosen, or no Source field at all, the text is empty and there is nothing to
    // check. The same goes for a quantity of 0.
    if (source.isEmpty() || quantite <= 0.0)
        return true;
    const QString type = texte(donnees, CHAMP_TYPE_OPERATION);
    const QString article = texte(donnees, CHAMP_ARTICLE);
    const bool retour = type == TYPE_AVOIR_MARCHANDISE;
    // The type goes along with the request because the same source field means an exit for a
    // delivery and a return for an avoir marchandise.
    const Enregistrement verdict =
        liaison_stock::verifier_livraison(article, source, quantite, id_modifie(operation), type);
    const QString statut = verdict.valeur(QStringLiteral("statut")).toString();
    const QString oui = QStringLiteral("Enregistrer quand même");
    const QString non = QStringLiteral("Revenir");

    // Neither case moves any stock, so the question says so, and its wording depends on the
    // direction. A missing article gets its own sentence, since quoting an empty name would tell
    // the user nothing.
    if (statut == QLatin1String("article_inconnu") || statut == QLatin1String("emplacement_inconnu")) {
        QString cause;
        if (statut == QLatin1String("emplacement_inconnu"))
            cause = QStringLiteral("L'emplacement « %1 » n'existe plus dans TavuStock").arg(source);
        else if (article.isEmpty())
            cause = QStringLiteral("Aucun article n'est renseigné");
        else
            cause = QStringLiteral("L'article « %1 » n'existe pas dans TavuStock").arg(article);
        if (retour)
            return widgets::confirmer(
                this, QStringLiteral("Stock non remis"),
                cause + QStringLiteral(" : l'avoir sera enregistré, mais aucun stock ne sera remis.\n\n"
                                       "Enregistrer quand même ?"),
                true, false, oui, non);
        return widgets::confirmer(
            this, QStringLiteral("Stock non déduit"),
            cause + QStringLiteral(" : la livraison sera enregistrée, mais aucun stock ne sera déduit.\n\n"
                                   "Enregistrer quand même ?"),
            true, false, oui, non);
    }
    if (statut == QLatin1String("stock_insuffisant")) {
        const QString unite =
            verdict.valeur(QStringLiteral("unite")).toString() == QStringLiteral("Mètre") ? QStringLiteral("m")
                                                                                         : QStringLiteral("unité(s)");
        const double disponible = calculs::nombre(verdict.valeur(QStringLiteral("disponible")));
        // All values go through a single arg() call, which replaces them in one pass, so a percent
        // sign in an article name is not taken for a placeholder. With 20 available and 35
        // delivered, the message announces a stock of -15; accepting it is allowed.
        const QString message =
            QStringLiteral("« %1 » à « %2 » :\n\nDisponible : %3 %6\nLivraison : %4 %6\n\n"
                           "Le stock passera à %5 %6.\n\nEnregistrer quand même ?")
                .arg(verdict.valeur(QStringLiteral("article")).toString(),
                     verdict.valeur(QStringLiteral("emplacement")).toString(), _deux_decimales(disponible),
                     _deux_decimales(quantite), _deux_decimales(disponible - quantite), unite);
        return widgets::confirmer(this, QStringLiteral("Stock insuffisant"), message, true, false, oui, non);
    }
    // Any other status goes through without a question.
    return true;
}

// A title is known by its client, mode and number, and its rows should agree on amount and due
// date. When others differ, the user decides. False sends them back to the form; true may come
// with ids in _propager_a or with values changed in donnees.
bool DialogueOperation::_confirmer_titre_coherent(Enregistrement &donnees)
{
    using namespace config;
    // Emptied first, so that each way out except "apply to all" leaves no row to update.
    _propager_a.clear();
    const QString mode = texte(donnees, CHAMP_MODE_PAIEMENT);
    const QString numero = texte(donnees, CHAMP_NUMERO_CHEQUE);
    if (!_client_id || !calculs::est_instrument(mode, numero))
        return true;
    const QList<Enregistrement> autres = depot::titres_identiques_differents(
        *_client_id, mode, numero, donnees.valeur(CHAMP_MONTANT_PAYE), donnees.valeur(CHAMP_DATE_ECHEANCE),
        id_modifie(operation));
    if (autres.isEmpty())
        return true;
    QList<qint64> ids;
    for (const Enregistrement &ligne : autres)
        ids.append(ligne.valeur(QStringLiteral("id")).toLongLong());
    // When several rows differ, the first one stands for all of them: its values are shown in the
    // question and are the ones taken over by the second choice for a new operation.
    const Enregistrement &connue = autres.first();
    const qsizetype nb = autres.size();
    // Used for both words, hence %4 twice in the text: 1 gives "1 autre ligne", 3 gives "3 autres
    // lignes".
    const QString pluriel = nb > 1 ? QStringLiteral("s") : QString();
    const QString question =
        QStringLiteral("Le %1 n° %2 apparaît sur %3 autre%4 ligne%4 de ce client avec d'autres valeurs :\n"
                       "   déjà enregistré : %5\n   que vous saisissez : %6\n\n"
                       "Un même titre doit avoir le même montant et la même échéance sur toutes ses lignes, "
                       "sinon il est compté deux fois dans le solde.\n\nQue faire ?")
            .arg(mode.toLower(), numero, QString::number(nb), pluriel,
                 decrire_titre(connue.valeur(CHAMP_MONTANT_PAYE), connue.valeur(CHAMP_DATE_ECHEANCE)),
                 decrire_titre(donnees.valeur(CHAMP_MONTANT_PAYE), donnees.valeur(CHAMP_DATE_ECHEANCE)));

    if (operation) {
        const int choix = widgets::choisir(this, QStringLiteral("Ce chèque figure sur d'autres lignes"), question,
                                           {QStringLiteral("Appliquer à toutes les lignes du chèque"),
                                            QStringLiteral("Cette ligne seulement"), QStringLiteral("Annuler")});
        // Only the ids of the other rows are kept; this method writes nothing to them. The second
        // choice saves this row alone and lets the difference stand, and any other answer cancels.
        if (choix == 0)
            _propager_a = ids;
        return choix == 0 || choix == 1;
    }
    // A new operation gets a different second choice: take over the values already recorded,
    // rather than save a row that disagrees with them.
    const int choix = widgets::choisir(this, QStringLiteral("Ce chèque figure déjà avec d'autres valeurs"), question,
                                       {QStringLiteral("Appliquer ces valeurs à toutes les lignes du chèque"),
                                        QStringLiteral("Reprendre les valeurs déjà enregistrées"),
                                        QStringLiteral("Annuler")});
    if (choix == 0) {
        _propager_a = ids;
        return true;
    }
    if (choix == 1) {
        // Les champs montrés ne changent pas : seul l'enregistrement rendu reprend les valeurs connues
        donnees.definir(CHAMP_MONTANT_PAYE, calculs::nombre(connue.valeur(CHAMP_MONTANT_PAYE)));
        // The due date goes back to ISO form like the other dates in donnees, which _valider_dates
        // has already processed by now.
        donnees.definir(CHAMP_DATE_ECHEANCE, dates::iso_ou_brut(connue.valeur(CHAMP_DATE_ECHEANCE)));
        return true;
    }
    // Reached by the cancel button and by any answer other than the two above: nothing is saved
    // and the form stays open.
    return false;
}

} // namespace app::ui::onglet_fiche_client
