// Fiche client : relevé, bon de livraison ou de retour, facture, et journal du client.
#include "app/ui/onglet_fiche_client.h"

#include "app/config.h"
#include "app/depot_clients.h"
#include "app/depot_operations.h"
#include "app/depot_parametres.h"
#include "app/export.h"
#include "app/ui/dialogues.h"
#include "app/ui/impression.h"
#include "commun/enregistrement.h"

#include <QMessageBox>

namespace app::ui::onglet_fiche_client {

using commun::Enregistrement;

namespace {

// Réglages des documents, relus à chaque page construite
struct ReglagesDocuments {
    // reglages_documents() fills these fields by position, so its list must follow this order.
    // Swapping two of the QString fields would compile and silently swap their texts.
    QString entreprise;
    QString pied_page;
    double tva;
    QString libelle_metrage;
};

ReglagesDocuments reglages_documents()
{
    // The tax rate is stored as text and converted here; "20" is the fallback handed to
    // depot::parametre.
    return {depot::parametre(QStringLiteral("entreprise")), depot::parametre(QStringLiteral("documents_pied_page")),
            export_::tva_depuis_parametre(depot::parametre(QStringLiteral("tva"), QStringLiteral("20"))),
            depot::libelle_metrage()};
}

// Shared refusal for the delivery note and the invoice, which both need a selected delivery row
// with a note number.
void refuser_bl(QWidget *page)
{
    QMessageBox::information(page, QStringLiteral("Aucun BL sélectionné"),
                             QStringLiteral("Sélectionnez une ligne de livraison portant un N° BL."));
}

} // namespace

// Falls back to the word "client" when none is selected or the record no longer exists, so the
// journal window always has a title text to receive.
QString OngletFicheClient::_nom_client() const
{
    const std::optional<Enregistrement> client = client_id ? depot::obtenir_client(*client_id) : std::nullopt;
    if (!client)
        return QStringLiteral("client");
    return commun::texte_valeur(client->valeur(QStringLiteral("nom")));
}

// Returns an empty string when there is no client to print. The sheet is recomputed through
// _fiche(), which applies the period currently set on the page, so the statement covers the same
// dates as the screen.
QString OngletFicheClient::_html_releve()
{
    const std::optional<Enregistrement> client = client_id ? depot::obtenir_client(*client_id) : std::nullopt;
    if (!client)
        return QString();
    const auto [fiche, debut, fin] = _fiche();
    return export_::html_releve(*client, fiche, depot::parametre(QStringLiteral("entreprise")), debut, fin);
}

void OngletFicheClient::imprimer_releve()
{
    if (!client_id)
        return;
    // Client supprimé entre-temps (autre poste) : la page se vide, rien à imprimer
    if (!depot::obtenir_client(*client_id)) {
        rafraichir();
        return;
    }
    const QString html = _html_releve();
    // When _apercu is set, it is called in place of the standard preview, with an empty rebuild
    // function and no masking options.
    if (_apercu)
        _apercu(this, html, QStringLiteral("Relevé de compte"), {}, {});
    else
        impression::apercu(this, html, QStringLiteral("Relevé de compte"));
}

// From one selected row, finds all the operations that share its note number and type for this
// client. Returns nullopt when there is no row, no client, another type or a blank number. A value
// therefore guarantees that client_id is set, which the callers rely on when they dereference it.
std::optional<QList<Enregistrement>> OngletFicheClient::_operations_bl_selectionne(const QString &type_operation) const
{
    const std::optional<Enregistrement> ligne = operation_selectionnee();
    if (!ligne || !client_id)
        return std::nullopt;
    const QString numero = commun::texte_valeur(ligne->valeur(config::CHAMP_NUMERO_BL));
    // Trimming serves only the blank test: a number made of spaces is refused, but the search uses
    // the number exactly as stored.
    if (commun::texte_valeur(ligne->valeur(config::CHAMP_TYPE_OPERATION)) != type_operation || numero.trimmed().isEmpty())
        return std::nullopt;
    return depot::operations_du_bl(*client_id, numero, type_operation);
}

// Prints a return note or a delivery note depending on the type of the selected row. A row has a
// single type, so trying the return first cannot hide a delivery.
void OngletFicheClient::imprimer_bl()
{
    const auto ouvrir = [this](const QString &html, const QString &titre, const Regenerer &regenerer,
                               const OptionsMasquage &options) {
        if (_apercu)
            _apercu(this, html, titre, regenerer, options);
        else
            impression::apercu(this, html, titre, regenerer, options);
    };

    const std::optional<QList<Enregistrement>> retours = _operations_bl_selectionne(config::TYPE_AVOIR_MARCHANDISE);
    if (retours && !retours->isEmpty()) {
        // If the client has vanished since the selection, an empty record is used and the note is
        // still built from its operations.
        const Enregistrement client = depot::obtenir_client(*client_id).value_or(Enregistrement());
        const ReglagesDocuments r = reglages_documents();
        ouvrir(export_::html_bon_retour(client, *retours, r.entreprise, r.pied_page, r.tva, r.libelle_metrage),
               QStringLiteral("Bon de retour"), {}, {});
        return;
    }
    const std::optional<QList<Enregistrement>> operations = _operations_bl_selectionne(config::TYPE_LIVRAISON);
    if (!operations || operations->isEmpty()) {
        refuser_bl(this);
        return;
    }
    const Enregistrement client = depot::obtenir_client(*client_id).value_or(Enregistrement());
    const QList<Enregistrement> lignes = *operations;
    // The client and the lines are captured by value, so the function stays usable after this
    // method's variables are gone. The settings are read inside it, so each rebuild picks up their
    // current values.
    const Regenerer construire = [client, lignes](const QSet<QString> &masquer) {
        const ReglagesDocuments r = reglages_documents();
        return export_::html_bon_livraison(client, lignes, r.entreprise, r.pied_page, r.tva, r.libelle_metrage,
                                           std::nullopt, masquer);
    };
    // The first page is built with an empty set, so nothing is masked; the same function is then
    // handed over to rebuild it with other choices.
    ouvrir(construire({}), QStringLiteral("Bon de livraison"), construire, export_::OPTIONS_MASQUAGE_BL);
}

// Accepts delivery rows only: a selected return row gives nullopt and ends in the same refusal as
// no selection. The invoice covers every line of the note, not just the selected one.
void OngletFicheClient::imprimer_facture()
{
    const std::optional<QList<Enregistrement>> operations = _operations_bl_selectionne(config::TYPE_LIVRAISON);
    if (!operations || operations->isEmpty()) {
        refuser_bl(this);
        return;
    }
    const Enregistrement client = depot::obtenir_client(*client_id).value_or(Enregistrement());
    const ReglagesDocuments r = reglages_documents();
    const QString html = export_::html_facture(client, *operations, r.entreprise, r.pied_page, r.tva, QString(),
                                               QString(), r.libelle_metrage);
    if (_apercu)
        _apercu(this, html, QStringLiteral("Facture"), {}, {});
    else
        impression::apercu(this, html, QStringLiteral("Facture"));
}

void OngletFicheClient::afficher_historique()
{
    if (!client_id)
        return;
    // The dialog is a local object, so it is destroyed when this method returns, even though the
    // page is its parent.
    dialogues::DialogueJournal journal(this, client_id, _nom_client());
    _executer(journal);
}

} // namespace app::ui::onglet_fiche_client
