// Page « Opération » : saisies, modifications, suppression, fiche du client,
// journal, boutons de la ligne choisie et impressions.
#include "app/ui/onglet_operation.h"

#include "app/calculs.h"
#include "app/comptabilite.h"
#include "app/config.h"
#include "app/dates.h"
#include "app/depot_clients.h"
#include "app/depot_operations.h"
#include "app/depot_parametres.h"
#include "app/export.h"
#include "app/pieces.h"
#include "app/ui/dialogue_bon_livraison.h"
#include "app/ui/dialogue_reglement.h"
#include "app/ui/dialogues.h"
#include "app/ui/impression.h"
#include "app/ui/onglet_fiche_client.h"
#include "app/ui/widgets.h"

#include <QCheckBox>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>

namespace app::ui::onglet_operation {

using commun::Enregistrement;
using dialogue_bon_livraison::DialogueBonLivraison;
using onglet_fiche_client::DialogueOperation;

namespace {

// Plain text of one field; the comparisons and printed cells of this file go through it.
QString texte(const Enregistrement &ligne, const QString &cle) { return commun::texte_valeur(ligne.valeur(cle)); }

// True only for a delivery whose N° BL holds more than spaces: a number of "  " trims to nothing
// and fails. An absent operation also gives false, so callers can pass a lookup result straight in
// and dereference it once this has returned true.
bool est_bl(const std::optional<Enregistrement> &operation)
{
    return operation && texte(*operation, config::CHAMP_TYPE_OPERATION) == config::TYPE_LIVRAISON
           && !texte(*operation, config::CHAMP_NUMERO_BL).trimmed().isEmpty();
}

// Gives an empty string both when there is no id and when the client is not found, so callers can
// put the result in a text without testing it.
QString nom_client(std::optional<qint64> client_id)
{
    if (!client_id)
        return QString();
    const std::optional<Enregistrement> client = depot::obtenir_client(*client_id);
    return client ? texte(*client, QStringLiteral("nom")) : QString();
}

// Settings shared by the delivery note and the invoice. It is filled by position, and the two
// leading fields are both strings: swapping them would still compile but would exchange the texts.
struct ReglagesDocuments {
    QString entreprise;
    QString pied_page;
    double tva;
    QString libelle_metrage;
};

// Relus à chaque document.
ReglagesDocuments reglages_documents()
{
    // The VAT setting is stored as text: "20" is handed over as the default value, and the result
    // is converted to a number before it reaches the document builders.
    return {depot::parametre(QStringLiteral("entreprise")), depot::parametre(QStringLiteral("documents_pied_page")),
            export_::tva_depuis_parametre(depot::parametre(QStringLiteral("tva"), QStringLiteral("20"))),
            depot::libelle_metrage()};
}

} // namespace

// --- Outils ---

bool OngletOperation::_accepte(QDialog &dialogue) { return _executer(dialogue) == QDialog::Accepted; }

// This box opens directly and does not go through _executer, so replacing that function does not
// intercept these messages.
void OngletOperation::_informer(const QString &titre, const QString &message)
{
    QMessageBox::information(this, titre, message);
}

void OngletOperation::_ouvrir_apercu(const QString &html, const QString &titre, const Regenerer &regenerer,
                                     const OptionsMasquage &options)
{
    // An empty std::function tests as false, and calling it would throw. As long as nothing has
    // been assigned to _apercu, the normal preview is therefore used.
    if (_apercu)
        _apercu(this, html, titre, regenerer, options);
    else
        impression::apercu(this, html, titre, regenerer, options);
}

// Final step of each successful write. The page reloads before the signal goes out, so directly
// connected slots run when the table is already up to date. A method that also changes the day
// must call _aller_au first, because the reload reads the date field.
void OngletOperation::_apres_ecriture()
{
    rafraichir();
    emit donnees_modifiees();
}

void OngletOperation::_aller_au(const QString &date_iso)
{
    // An empty date leaves the page on its current day instead of clearing the field.
    if (!date_iso.isEmpty())
        date->definir_iso(date_iso);
}

// Reads the operation again through the depot instead of relying on the table cells. The result
// can be empty even with a row selected, if the operation has gone since the last reload.
std::optional<Enregistrement> OngletOperation::_operation_choisie() const
{
    const auto [operation_id, client_id] = _ligne_selectionnee();
    return operation_id ? depot::obtenir_operation(*operation_id) : std::nullopt;
}

// --- Saisies ---

void OngletOperation::nouvelle_operation()
{
    // The actions that write run entirely inside widgets::garde_cloture, from opening the dialog
    // to saving. The lambda captures nothing and receives the page as its argument. A new writing
    // action should follow the same pattern.
    widgets::garde_cloture(this, [](OngletOperation *page) {
        DialogueOperation formulaire(page);
        if (!page->_accepte(formulaire))
            return;
        const std::optional<qint64> client = formulaire.client_choisi();
        const Enregistrement valeurs = formulaire.valeurs();
        const QList<qint64> propager_a = formulaire.propager_a();
        // An accepted form can still come back without a client. The operation has to belong to
        // one, so nothing is written and the page is not reloaded.
        if (!client)
            return;
        depot::creer_operation(*client, valeurs, propager_a);
        // Go to the day of the new operation before reloading. With the page on the 3rd and an
        // operation dated the 5th, the page moves to the 5th and the new row is visible; staying
        // on the 3rd would hide it.
        page->_aller_au(texte(valeurs, config::CHAMP_DATE));
        page->_apres_ecriture();
    });
}

void OngletOperation::nouveaux_paiements()
{
    widgets::garde_cloture(this, [](OngletOperation *page) {
        // No client is imposed here; only the day shown on the page is passed on as a starting
        // date.
        dialogue_reglement::DialogueReglements dialogue(page, std::nullopt, page->date_choisie());
        if (!page->_accepte(dialogue))
            return;
        // No depot write is made here: after acceptance this method only follows the date of the
        // dialog and reloads.
        page->_aller_au(dialogue.date_iso());
        page->_apres_ecriture();
    });
}

void OngletOperation::nouveau_bon()
{
    widgets::garde_cloture(this, [](OngletOperation *page) {
        // No client and an empty list of lines: the editor starts from a blank note, with the day
        // of the page. modifier_bon uses the same editor but gives it both.
        DialogueBonLivraison editeur(page, std::nullopt, {}, page->date_choisie());
        if (!page->_accepte(editeur))
            return;
        // A missing date becomes an empty string, which _aller_au ignores, so the page then stays
        // where it is.
        page->_aller_au(editeur.date_iso().value_or(QString()));
        page->_apres_ecriture();
    });
}

// --- Modification et suppression ---

void OngletOperation::modifier_operation()
{
    widgets::garde_cloture(this, [](OngletOperation *page) {
        const auto [operation_id, client_id] = page->_ligne_selectionnee();
        if (!operation_id) {
            page->_informer(QStringLiteral("Aucune sélection"), QStringLiteral("Sélectionnez une opération à modifier."));
            return;
        }
        // The table may be older than the data, so the operation is read again before the form is
        // filled.
        const std::optional<Enregistrement> operation = depot::obtenir_operation(*operation_id);
        if (!operation) {
            page->rafraichir();  // supprimée entre-temps
            return;
        }
        // Le formulaire n'a pas ce type : l'enregistrer en ferait un paiement.
        if (texte(*operation, config::CHAMP_TYPE_OPERATION) == config::TYPE_BL_ANNULE) {
            page->_informer(QStringLiteral("BL annulé"),
                            QStringLiteral("Ce BL est annulé. Rétablissez-le depuis la fiche du client (« Rétablir "
                                           "ce BL ») pour pouvoir le modifier."));
            return;
        }
        DialogueOperation formulaire(page, operation, client_id);
        if (!page->_accepte(formulaire))
            return;
        // The id read before the dialog opened is reused, so the same operation is updated. Unlike
        // after a creation, the page keeps its day: an operation moved to another date leaves the
        // table at the reload.
        depot::modifier_operation(*operation_id, formulaire.valeurs(), formulaire.propager_a());
        page->_apres_ecriture();
    });
}

void OngletOperation::modifier_bon()
{
    widgets::garde_cloture(this, [](OngletOperation *page) {
        const auto [operation_id, client_id] = page->_ligne_selectionnee();
        const std::optional<Enregistrement> operation =
            operation_id ? depot::obtenir_operation(*operation_id) : std::nullopt;
        // This test also protects the code below, which dereferences both the operation and the
        // client.
        if (!est_bl(operation) || !client_id) {
            page->_informer(QStringLiteral("Aucun bon sélectionné"),
                            QStringLiteral("Sélectionnez une ligne de livraison qui porte un N° BL."));
            return;
        }
        // A note can span several operations. They are fetched by client and number together, so
        // the editor gets the whole note and not just the selected line. The number is passed as
        // stored; est_bl trims it only for its own test.
        const QList<Enregistrement> lignes =
            depot::operations_du_bl(*client_id, texte(*operation, config::CHAMP_NUMERO_BL));
        DialogueBonLivraison editeur(page, client_id, lignes);
        if (page->_accepte(editeur))
            page->_apres_ecriture();
    });
}

void OngletOperation::supprimer_operation()
{
    widgets::garde_cloture(this, [](OngletOperation *page) {
        const auto [operation_id, client_id] = page->_ligne_selectionnee();
        if (!operation_id) {
            page->_informer(QStringLiteral("Aucune sélection"), QStringLiteral("Sélectionnez une opération à supprimer."));
            return;
        }
        const std::optional<Enregistrement> operation = depot::obtenir_operation(*operation_id);
        if (!operation) {
            page->rafraichir();
            return;
        }
        // Checked before the confirmation, so the user is never asked to confirm a deletion that
        // would then be refused.
        if (comptabilite::suppression_interdite(*operation)) {
            page->_informer(QStringLiteral("Mode comptable"), comptabilite::MESSAGE_SUPPRESSION_BL);
            return;
        }
        QString date_op = dates::vers_affichage(operation->valeur(config::CHAMP_DATE));
        if (date_op.isEmpty())
            date_op = QStringLiteral("sans date");
        // Client, date and label identify the operation in the question. The name part is empty if
        // the client cannot be found.
        const QString resume = nom_client(client_id) + QStringLiteral(" — ") + date_op + QStringLiteral(" — ")
                               + export_::libelle_operation(*operation);
        if (!widgets::confirmer(page, QStringLiteral("Supprimer l'opération"),
                                resume + QStringLiteral("\n\nCette opération sera supprimée et les soldes recalculés.\n"
                                                        "Son contenu reste consultable dans l'Historique.\n\n"
                                                        "Continuer ?"),
                                false, false, QStringLiteral("Supprimer"), QStringLiteral("Annuler")))
            return;
        // The deletion comes first, then the follow-up on the documents. The number and type
        // passed to that follow-up come from the copy read earlier, since the operation can no
        // longer be looked up at this point. Without a client the follow-up is skipped, but the
        // page still reloads.
        depot::supprimer_operation(*operation_id);
        if (client_id)
            pieces::apres_suppression_operation(*client_id, texte(*operation, config::CHAMP_NUMERO_BL),
                                                texte(*operation, config::CHAMP_TYPE_OPERATION));
        page->_apres_ecriture();
    });
}

// --- Fiche du client et journal ---

void OngletOperation::ouvrir_fiche()
{
    const auto [operation_id, client_id] = _ligne_selectionnee();
    if (!client_id) {
        _informer(QStringLiteral("Aucune sélection"),
                  QStringLiteral("Sélectionnez une opération pour ouvrir la fiche du client."));
        return;
    }
    // The page does not open the client's record itself; it only announces which client is wanted
    // and leaves the rest to whoever is connected to the signal.
    emit client_ouvert(*client_id);
}

void OngletOperation::afficher_historique()
{
    // A selection is optional here: without one, the journal receives no client and an empty name.
    // The result of the dialog is ignored and nothing is reloaded.
    const auto [operation_id, client_id] = _ligne_selectionnee();
    dialogues::DialogueJournal journal(this, client_id, nom_client(client_id));
    _executer(journal);
}

// --- Boutons de la ligne choisie ---

void OngletOperation::_selection_changee_documents()
{
    const bool bl = est_bl(_operation_choisie());
    // Both tests are needed: in Qt the current row is independent of the selection, so it can
    // remain set after the selection has been cleared.
    const bool choisie = tableau->currentRow() >= 0 && !tableau->selectedItems().isEmpty();
    bouton_bl->setEnabled(bl);
    bouton_facture->setEnabled(bl);
    // Any selected row shows open, modify and delete. The other three buttons also need a numbered
    // delivery, so a payment row shows three buttons and a numbered delivery shows six.
    for (QPushButton *b : {bouton_ouvrir, bouton_modifier, bouton_supprimer})
        widgets::montrer_si(b, choisie);
    for (QPushButton *b : {bouton_modifier_bon, bouton_bl, bouton_facture})
        widgets::montrer_si(b, bl);
}

// --- Impressions ---

std::pair<std::optional<Enregistrement>, std::optional<QList<Enregistrement>>>
OngletOperation::_operations_bl_selectionne() const
{
    const auto [operation_id, client_id] = _ligne_selectionnee();
    const std::optional<Enregistrement> operation =
        operation_id ? depot::obtenir_operation(*operation_id) : std::nullopt;
    // Without a numbered delivery or a client, both halves of the pair are empty. Otherwise the
    // list is always set, though the client may still be empty if it is not found; this is why
    // callers test the list.
    if (!est_bl(operation) || !client_id)
        return {};
    return {depot::obtenir_client(*client_id),
            depot::operations_du_bl(*client_id, texte(*operation, config::CHAMP_NUMERO_BL))};
}

void OngletOperation::imprimer()
{
    const QString date_iso = date_choisie();
    // Printing queries the day again instead of reading the table. The flag is inverted because
    // the box says "include archived" while the parameter asks to leave them out.
    const QList<Enregistrement> operations = depot::operations_par_date(date_iso, !inclure_archives->isChecked());
    // Blank and zero amounts both print as an empty cell, so a payment does not show a delivery
    // amount of 0. The blank test comes first, before any conversion to a number.
    const auto montant = [](const commun::Valeur &v) {
        return commun::texte_valeur(v).trimmed().isEmpty() || calculs::nombre(v) == 0.0
                   ? QString()
                   : calculs::formater_montant(v, QString()).trimmed();
    };
    QList<QList<commun::Valeur>> lignes;
    // Seven cells per operation, in the same order as the headers and alignments below; a column
    // added to one list must be added to all three.
    for (const Enregistrement &op : operations)
        lignes << QList<commun::Valeur>{texte(op, QStringLiteral("client_nom")),
                                        texte(op, config::CHAMP_TYPE_OPERATION),
                                        texte(op, config::CHAMP_MODE_PAIEMENT),
                                        texte(op, config::CHAMP_NUMERO_CHEQUE),
                                        montant(op.valeur(config::CHAMP_MONTANT_LIVRAISON)),
                                        montant(op.valeur(config::CHAMP_MONTANT_PAYE)),
                                        texte(op, config::CHAMP_STATUT_PAIEMENT)};
    const QStringList entetes{QStringLiteral("Client"),
                              QStringLiteral("Type"),
                              QStringLiteral("Mode"),
                              QStringLiteral("N°"),
                              QStringLiteral("Montant (") + config::DEVISE + QStringLiteral(")"),
                              QStringLiteral("Montant payé (") + config::DEVISE + QStringLiteral(")"),
                              QStringLiteral("Statut")};
    // The count is substituted in the second literal alone, before the concatenation, so the date
    // text is never searched for a placeholder.
    const QString sous_titre =
        dates::vers_affichage(date_iso) + QStringLiteral(" — %1 opération(s)").arg(operations.size());
    const QStringList alignements{QString(), QString(), QString(), QString(),
                                  QStringLiteral("droite"), QStringLiteral("droite"), QString()};
    const QString html = export_::html_tableau(QStringLiteral("Opérations du jour"), entetes, lignes, sous_titre,
                                               depot::parametre(QStringLiteral("entreprise")), QString(), alignements);
    _ouvrir_apercu(html, QStringLiteral("Opérations du jour"));
}

void OngletOperation::imprimer_bl()
{
    const auto [client, lignes] = _operations_bl_selectionne();
    if (!lignes || lignes->isEmpty()) {
        _informer(QStringLiteral("Aucun BL sélectionné"), QStringLiteral("Sélectionnez une livraison avec un N° BL."));
        return;
    }
    // An unknown client gives a blank record, so the note can still be built from its lines.
    const Enregistrement fiche_client = client.value_or(Enregistrement());
    const QList<Enregistrement> operations = *lignes;
    // The lambda keeps its own copies of the client and the lines, so it stays usable after this
    // method has returned. It reads the settings on each call, so a rebuilt preview picks up a
    // changed setting.
    const Regenerer construire = [fiche_client, operations](const QSet<QString> &masquer) {
        const ReglagesDocuments r = reglages_documents();
        return export_::html_bon_livraison(fiche_client, operations, r.entreprise, r.pied_page, r.tva,
                                           r.libelle_metrage, std::nullopt, masquer);
    };
    // The first rendering hides nothing. The preview also receives the function and the list of
    // hideable items, so it can ask for the note again with some of them left out.
    _ouvrir_apercu(construire({}), QStringLiteral("Bon de livraison"), construire, export_::OPTIONS_MASQUAGE_BL);
}

void OngletOperation::imprimer_facture()
{
    const auto [client, lignes] = _operations_bl_selectionne();
    if (!lignes || lignes->isEmpty()) {
        _informer(QStringLiteral("Aucun BL sélectionné"), QStringLiteral("Sélectionnez une livraison avec un N° BL."));
        return;
    }
    // The invoice is rendered once and passed without a rebuild function or hiding options, unlike
    // the delivery note.
    const ReglagesDocuments r = reglages_documents();
    _ouvrir_apercu(export_::html_facture(client.value_or(Enregistrement()), *lignes, r.entreprise, r.pied_page, r.tva,
                                         QString(), QString(), r.libelle_metrage),
                   QStringLiteral("Facture"));
}

} // namespace app::ui::onglet_operation
