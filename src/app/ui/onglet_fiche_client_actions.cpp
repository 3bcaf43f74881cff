// Fiche client : nouvelles saisies, impayés, modification, suppression,
// annulation et rétablissement d'un BL.
#include "app/ui/onglet_fiche_client.h"

#include "app/calculs.h"
#include "app/comptabilite.h"
#include "app/config.h"
#include "app/dates.h"
#include "app/depot_impayes.h"
#include "app/depot_operations.h"
#include "app/export.h"
#include "app/pieces.h"
#include "app/ui/dialogue_bon_livraison.h"
#include "app/ui/dialogue_livrer_commandes.h"
#include "app/ui/dialogue_piece.h"
#include "app/ui/dialogue_reglement.h"
#include "app/ui/dialogue_reglement_impaye.h"
#include "app/ui/scan_ui.h"
#include "app/ui/widgets.h"
#include "commun/enregistrement.h"
#include "permissions.h"

#include <QCheckBox>
#include <QMessageBox>

namespace app::ui::onglet_fiche_client {

using commun::Enregistrement;
using dialogue_bon_livraison::DialogueBonLivraison;

namespace {

// Reads one field of a row as text. Surrounding blanks are not dealt with here: numerotee,
// annuler_bl and retablir_bl call trimmed() themselves on the BL number.
QString texte(const Enregistrement &operation, const QString &cle)
{
    return commun::texte_valeur(operation.valeur(cle));
}

// Serves for operations and for order documents alike, since both carry their identifier under the
// key "id".
qint64 id_de(const Enregistrement &operation) { return operation.valeur(QStringLiteral("id")).toLongLong(); }

// Ligne qui porte un numéro de BL (des blancs seuls ne comptent pas)
bool numerotee(const Enregistrement &operation) { return !texte(operation, config::CHAMP_NUMERO_BL).trimmed().isEmpty(); }

} // namespace

// The static QMessageBox call blocks until the user closes the box, so whatever follows _informer
// runs afterwards. It does not go through _executer: replacing that function leaves these boxes in
// place.
void OngletFicheClient::_informer(const QString &titre, const QString &message)
{
    QMessageBox::information(this, titre, message);
}

// Only the exact value QDialog::Accepted counts as a yes; any other result, including one from a
// replaced _executer, is a cancellation. The dialogue is taken by reference and stays owned by the
// caller, who can still read its fields after it has closed.
bool OngletFicheClient::_accepte(QDialog &dialogue) { return _executer(dialogue) == QDialog::Accepted; }

// To be called once the data is written. The page is reread before the signal goes out, so the
// slots connected to donnees_modifiees run when this page has already been refreshed.
void OngletFicheClient::_apres_ecriture()
{
    rafraichir();
    emit donnees_modifiees();
}

// --- Nouvelles saisies ---

void OngletFicheClient::nouvelle_operation()
{
    // An empty client_id means an empty page. Leaving here is what allows the lambda below to
    // dereference page->client_id without testing it again.
    if (!client_id)
        return;
    widgets::garde_cloture(this, [](OngletFicheClient *page) {
        // No operation is passed, so the form opens on the values of a new one, with the client
        // already set.
        DialogueOperation formulaire(page, std::nullopt, page->client_id);
        if (!page->_accepte(formulaire))
            return;
        // The form writes nothing itself; the record is created here from what it collected.
        // valeurs() and propager_a() return references into the form, so this call has to stay
        // within its scope.
        depot::creer_operation(*page->client_id, formulaire.valeurs(), formulaire.propager_a());
        page->_apres_ecriture();
    });
}

void OngletFicheClient::nouveaux_paiements()
{
    if (!client_id)
        return;
    widgets::garde_cloture(this, [](OngletFicheClient *page) {
        dialogue_reglement::DialogueReglements dialogue(page, page->client_id);
        // Unlike nouvelle_operation, nothing is written here after acceptance: the page only
        // refreshes and tells the others. nouveau_bon, nouveau_bon_retour and modifier_bon follow
        // the same pattern.
        if (page->_accepte(dialogue))
            page->_apres_ecriture();
    });
}

void OngletFicheClient::nouveau_bon()
{
    if (!client_id)
        return;
    widgets::garde_cloture(this, [](OngletFicheClient *page) {
        DialogueBonLivraison editeur(page, page->client_id);
        if (page->_accepte(editeur))
            page->_apres_ecriture();
    });
}

void OngletFicheClient::nouveau_bon_retour()
{
    if (!client_id)
        return;
    widgets::garde_cloture(this, [](OngletFicheClient *page) {
        // The third argument is the list of lines to edit, as modifier_bon uses it; it is left
        // empty here because the return note is new. The two empty arguments are needed to reach
        // the last one, which selects the return.
        DialogueBonLivraison editeur(page, page->client_id, {}, {}, QStringLiteral("retour"));
        if (page->_accepte(editeur))
            page->_apres_ecriture();
    });
}

void OngletFicheClient::livrer_commandes()
{
    if (!client_id)
        return;
    QList<qint64> preselection;
    // Preselects at most one document: the first order in the sequence given by a_livrer, other
    // kinds being skipped. With a quote 8, then orders 12 and 15, the list is [12]. Without any
    // order it stays empty and the dialogue still opens.
    for (const Enregistrement &document : pieces::a_livrer(*client_id))
        if (texte(document, QStringLiteral("genre")) == pieces::COMMANDE) {
            preselection.append(id_de(document));
            break;
        }
    const auto resume = dialogue_livrer_commandes::livrer(this, *client_id, preselection);
    // No summary means there is nothing to announce, so neither the refresh nor the signal takes
    // place.
    if (!resume)
        return;
    // Refreshed before the message, which blocks: the user sees the new rows behind the box while
    // reading it.
    _apres_ecriture();
    _informer(QStringLiteral("Bon de livraison enregistré"), dialogue_livrer_commandes::message_resume(*resume));
}

void OngletFicheClient::nouvelle_piece(const QString &genre)
{
    if (!client_id)
        return;
    dialogue_piece::DialoguePiece dialogue(this, genre, client_id);
    if (!_accepte(dialogue))
        return;
    // Printing needs both the request made in the dialogue and an identifier, which is
    // dereferenced just after.
    if (dialogue.imprimer_apres && dialogue.piece_id)
        dialogue_piece::imprimer(this, *dialogue.piece_id);
    // Only the signal is sent here, without the rafraichir() that _apres_ecriture would add.
    emit donnees_modifiees();
}

void OngletFicheClient::scanner(const QString &document)
{
    if (!client_id)
        return;
    // The parent is the top-level window rather than this page; voir_images_scannees does the
    // same.
    scan_ui::scanner(window(), document, *client_id);
}

void OngletFicheClient::voir_images_scannees()
{
    if (!client_id)
        return;
    scan_ui::voir_images(window(), *client_id);
}

// --- Impayés ---

void OngletFicheClient::marquer_regle()
{
    widgets::garde_cloture(this, [](OngletFicheClient *page) {
        // operation_selectionnee returns its own copy of the row, so ligne stays usable after a
        // dialogue, a write or a refresh of the table. The other actions on a row rely on this
        // too.
        const std::optional<Enregistrement> ligne = page->operation_selectionnee();
        if (!ligne || texte(*ligne, config::CHAMP_TYPE_OPERATION) != config::TYPE_IMPAYE) {
            page->_informer(QStringLiteral("Aucune sélection"),
                            QStringLiteral("Sélectionnez une opération Impayé à marquer réglée."));
            return;
        }
        if (dialogue_reglement_impaye::regler(page, id_de(*ligne)))
            page->_apres_ecriture();
    });
}

void OngletFicheClient::completer_paiement()
{
    widgets::garde_cloture(this, [](OngletFicheClient *page) {
        const std::optional<Enregistrement> ligne = page->operation_selectionnee();
        // The optional is passed as it is, empty when nothing is selected. impaye_a_completer must
        // answer false in that case, because the row is dereferenced right below. The refusal is
        // silent.
        if (!depot::impaye_a_completer(ligne))
            return;
        // The extra true is the only difference from the call in marquer_regle: same dialogue
        // function, same row identifier.
        if (dialogue_reglement_impaye::regler(page, id_de(*ligne), true))
            page->_apres_ecriture();
    });
}

void OngletFicheClient::representer()
{
    widgets::garde_cloture(this, [](OngletFicheClient *page) {
        const std::optional<Enregistrement> ligne = page->operation_selectionnee();
        // The order of the tests matters: the row must exist before its type is read, and
        // impaye_representable is asked only about a row already known to be an Impayé.
        if (!ligne || texte(*ligne, config::CHAMP_TYPE_OPERATION) != config::TYPE_IMPAYE
            || !depot::impaye_representable(id_de(*ligne))) {
            page->_informer(QStringLiteral("Aucun impayé à représenter"),
                            QStringLiteral("Sélectionnez la ligne Impayé du chèque ou de l'effet à redéposer."));
            return;
        }
        DialogueRepresenter dialogue(page, *ligne);
        if (!page->_accepte(dialogue))
            return;
        depot::representer_titre(id_de(*ligne), dialogue.date_depot());
        page->_apres_ecriture();
        // The mode and number come from the copy taken before the write. Both are given to a
        // single arg() call, which replaces the markers in one pass: a number that itself
        // contained "%1" would be shown unchanged. A mode "Chèque" with number 123 gives "Le
        // chèque n° 123".
        page->_informer(QStringLiteral("Représenté"),
                        QStringLiteral("Le %1 n° %2 est de nouveau « En attente ». Il apparaît dans la liste de "
                                       "l'encaissement : encaissez-le quand la banque l'a payé.")
                            .arg(texte(*ligne, config::CHAMP_MODE_PAIEMENT).toLower(),
                                 texte(*ligne, config::CHAMP_NUMERO_CHEQUE)));
    });
}

// --- Modification et suppression ---

void OngletFicheClient::modifier_operation()
{
    // Tested before anything else and without a message, whether the call comes from the button or
    // from a double-click on a row.
    if (!permissions::peut_modifier())
        return;
    widgets::garde_cloture(this, [](OngletFicheClient *page) {
        const std::optional<Enregistrement> ligne = page->operation_selectionnee();
        if (!ligne) {
            page->_informer(QStringLiteral("Aucune sélection"), QStringLiteral("Sélectionnez une opération à modifier."));
            return;
        }
        // A cancelled BL has to go through retablir_bl first; until then its lines cannot be
        // opened in the form.
        if (texte(*ligne, config::CHAMP_TYPE_OPERATION) == config::TYPE_BL_ANNULE) {
            page->_informer(QStringLiteral("BL annulé"),
                            QStringLiteral("Ce BL est annulé. Cliquez sur « Rétablir ce BL » pour pouvoir le modifier."));
            return;
        }
        DialogueOperation formulaire(page, ligne, page->client_id);
        if (!page->_accepte(formulaire))
            return;
        depot::modifier_operation(id_de(*ligne), formulaire.valeurs(), formulaire.propager_a());
        page->_apres_ecriture();
    });
}

void OngletFicheClient::modifier_bon()
{
    widgets::garde_cloture(this, [](OngletFicheClient *page) {
        const std::optional<Enregistrement> ligne = page->operation_selectionnee();
        // The type stays empty when no row is selected, so the comparisons below can be evaluated
        // without touching an absent row.
        const QString type = ligne ? texte(*ligne, config::CHAMP_TYPE_OPERATION) : QString();
        if (!ligne || (type != config::TYPE_LIVRAISON && type != config::TYPE_AVOIR_MARCHANDISE) || !numerotee(*ligne)
            || !page->client_id) {
            page->_informer(QStringLiteral("Aucun bon sélectionné"),
                            QStringLiteral("Sélectionnez une ligne de livraison (ou de retour) qui porte un numéro."));
            return;
        }
        // One selected line is enough to open the whole note: all its lines are looked up by
        // client, number and type. The type is passed because this action accepts both deliveries
        // and goods returns.
        const QList<Enregistrement> lignes =
            depot::operations_du_bl(*page->client_id, texte(*ligne, config::CHAMP_NUMERO_BL), type);
        DialogueBonLivraison editeur(page, page->client_id, lignes);
        if (page->_accepte(editeur))
            page->_apres_ecriture();
    });
}

void OngletFicheClient::supprimer_operation()
{
    widgets::garde_cloture(this, [](OngletFicheClient *page) {
        const std::optional<Enregistrement> ligne = page->operation_selectionnee();
        if (!ligne) {
            page->_informer(QStringLiteral("Aucune sélection"), QStringLiteral("Sélectionnez une opération à supprimer."));
            return;
        }
        // Checked before the confirmation, so the user is not asked to confirm a deletion that
        // would then be refused.
        if (comptabilite::suppression_interdite(*ligne)) {
            page->_informer(QStringLiteral("Mode comptable"), comptabilite::MESSAGE_SUPPRESSION_BL);
            return;
        }
        // A date that cannot be shown gets a replacement text; otherwise the summary would start
        // with a bare dash. It then reads "sans date — " followed by the operation's label.
        QString date = dates::vers_affichage(ligne->valeur(config::CHAMP_DATE));
        if (date.isEmpty())
            date = QStringLiteral("sans date");
        const QString resume = date + QStringLiteral(" — ") + export_::libelle_operation(*ligne);
        if (!widgets::confirmer(page, QStringLiteral("Supprimer l'opération"),
                                resume + QStringLiteral("\n\nCette opération sera supprimée et les soldes recalculés.\n"
                                                        "Son contenu reste consultable dans l'Historique.\n\n"
                                                        "Continuer ?"),
                                false, false, QStringLiteral("Supprimer"), QStringLiteral("Annuler")))
            return;
        // The deletion comes first, since _rouvrir_commandes then deals with the orders as they
        // stand without this row. It works from the copy in ligne, which still holds the number
        // and type of the deleted operation.
        depot::supprimer_operation(id_de(*ligne));
        page->_rouvrir_commandes(*ligne);
        page->_apres_ecriture();
    });
}

void OngletFicheClient::_rouvrir_commandes(const Enregistrement &operation)
{
    if (!client_id)
        return;
    const QString numero = texte(operation, config::CHAMP_NUMERO_BL);
    const QStringList rouverts =
        pieces::apres_suppression_operation(*client_id, numero, texte(operation, config::CHAMP_TYPE_OPERATION));
    // Nothing reopened, nothing said: deleting an operation that affects no order ends without
    // this message. With two documents returned, their names are joined as "A, B".
    if (rouverts.isEmpty())
        return;
    _informer(QStringLiteral("Bons de commande rouverts"),
              QStringLiteral("Le BL n° %1 n'existe plus : ce qu'il livrait est de nouveau « à livrer » sur : %2.")
                  .arg(numero, rouverts.join(QStringLiteral(", "))));
}

// --- Annulation et rétablissement d'un BL ---

void OngletFicheClient::annuler_bl()
{
    widgets::garde_cloture(this, [](OngletFicheClient *page) {
        const std::optional<Enregistrement> ligne = page->operation_selectionnee();
        // Any line of the BL will do, but it must be a delivery with a number; returns and already
        // cancelled notes are turned away here.
        if (!ligne || texte(*ligne, config::CHAMP_TYPE_OPERATION) != config::TYPE_LIVRAISON || !numerotee(*ligne)
            || !page->client_id) {
            page->_informer(QStringLiteral("Aucun BL sélectionné"), QStringLiteral("Sélectionnez une ligne du BL à annuler."));
            return;
        }
        const qint64 client = *page->client_id;
        const QString numero = texte(*ligne, config::CHAMP_NUMERO_BL).trimmed();
        const QList<Enregistrement> lignes = depot::operations_du_bl(client, numero);
        double total = 0.0;
        // Sums the whole BL and not just the selected line, to show in the dialogue what is about
        // to be cancelled. Two lines of 1200.50 and 300 give a total of 1500.50 for 2 lines.
        for (const Enregistrement &l : lignes)
            total += calculs::nombre(l.valeur(config::CHAMP_MONTANT_LIVRAISON));
        const QList<Enregistrement> documents = pieces::documents_du_bl(client, numero);

        DialogueAnnulerBL dialogue(page, numero, static_cast<int>(lignes.size()), total, documents);
        if (!page->_accepte(dialogue))
            return;
        const QString motif = dialogue.motif();
        // False when no document is linked, whatever the box shows, so the flag can be passed on
        // below without looking at documents again.
        const bool annuler_documents = dialogue.annuler_documents();
        // The BL is cancelled before its documents are handled. The flag then decides their fate:
        // cancelled along with it, or returned to delivery. The names returned in touches feed the
        // message below.
        depot::annuler_bl(client, numero, motif);
        const QStringList touches = pieces::apres_annulation_bl(client, numero, annuler_documents);
        page->_apres_ecriture();

        QString message = QStringLiteral("Le BL n° %1 est annulé. Il garde son numéro, mais ne compte plus dans le solde "
                                         "ni dans le chiffre d'affaires. La marchandise est revenue dans le stock.")
                              .arg(numero);
        // The same list is announced in two ways, depending on the flag: true gives "Document(s)
        // annulé(s) aussi : A, B.", false gives "De nouveau « à livrer » sur : A, B.". An empty
        // list adds no paragraph.
        if (!touches.isEmpty())
            message += QStringLiteral("\n\n")
                       + (annuler_documents ? QStringLiteral("Document(s) annulé(s) aussi : ")
                                            : QStringLiteral("De nouveau « à livrer » sur : "))
                       + touches.join(QStringLiteral(", ")) + QStringLiteral(".");
        page->_informer(QStringLiteral("BL annulé"), message);
    });
}

void OngletFicheClient::retablir_bl()
{
    widgets::garde_cloture(this, [](OngletFicheClient *page) {
        const std::optional<Enregistrement> ligne = page->operation_selectionnee();
        // The mirror of the test in annuler_bl: only a cancelled, numbered BL passes. Here a wrong
        // selection is ignored without a message.
        if (!ligne || texte(*ligne, config::CHAMP_TYPE_OPERATION) != config::TYPE_BL_ANNULE || !numerotee(*ligne)
            || !page->client_id)
            return;
        const QString numero = texte(*ligne, config::CHAMP_NUMERO_BL).trimmed();
        if (!widgets::confirmer(page, QStringLiteral("Rétablir le BL"),
                                QStringLiteral("Le BL n° %1 redevient un BL normal : il compte de nouveau dans le solde "
                                               "du client et la marchandise sort de nouveau du stock.\n\nContinuer ?")
                                    .arg(numero),
                                false, false, QStringLiteral("Rétablir"), QStringLiteral("Annuler")))
            return;
        // Works on the client and number, not on the selected row's identifier, so the request
        // concerns the BL as a whole.
        depot::retablir_bl(*page->client_id, numero);
        page->_apres_ecriture();
    });
}

} // namespace app::ui::onglet_fiche_client
