// Provisoire : actions de la fiche client pas encore écrites. Chacune note son
// appel dans `appels` et ne change rien.
#include "app/ui/onglet_fiche_client.h"

namespace app::ui::onglet_fiche_client {

// The entry is the bare method name, appended at the end, so `appels` keeps the calls in the order
// they were made, repeats included.
void OngletFicheClient::marquer_regle() { appels << QStringLiteral("marquer_regle"); }
void OngletFicheClient::completer_paiement() { appels << QStringLiteral("completer_paiement"); }
void OngletFicheClient::representer() { appels << QStringLiteral("representer"); }
void OngletFicheClient::nouvelle_operation() { appels << QStringLiteral("nouvelle_operation"); }
// The argument joins the name in a single entry after one space: scanner("bl") adds "scanner bl".
// An empty document still leaves the trailing space, so an exact comparison must include it.
void OngletFicheClient::scanner(const QString &document) { appels << QStringLiteral("scanner ") + document; }
void OngletFicheClient::voir_images_scannees() { appels << QStringLiteral("voir_images_scannees"); }
void OngletFicheClient::nouveaux_paiements() { appels << QStringLiteral("nouveaux_paiements"); }
void OngletFicheClient::nouveau_bon() { appels << QStringLiteral("nouveau_bon"); }
void OngletFicheClient::nouveau_bon_retour() { appels << QStringLiteral("nouveau_bon_retour"); }
void OngletFicheClient::livrer_commandes() { appels << QStringLiteral("livrer_commandes"); }
// Same shape as scanner: the genre is part of the entry, which keeps two calls with different
// genres distinguishable.
void OngletFicheClient::nouvelle_piece(const QString &genre) { appels << QStringLiteral("nouvelle_piece ") + genre; }
void OngletFicheClient::modifier_bon() { appels << QStringLiteral("modifier_bon"); }
void OngletFicheClient::modifier_operation() { appels << QStringLiteral("modifier_operation"); }
void OngletFicheClient::supprimer_operation() { appels << QStringLiteral("supprimer_operation"); }
void OngletFicheClient::annuler_bl() { appels << QStringLiteral("annuler_bl"); }
void OngletFicheClient::retablir_bl() { appels << QStringLiteral("retablir_bl"); }
// The record parameter has no name because it is not read; the entry is the same whichever record
// is passed.
void OngletFicheClient::_rouvrir_commandes(const commun::Enregistrement &)
{
    appels << QStringLiteral("_rouvrir_commandes");
}
// The const methods here leave no entry in `appels`; this one and _html_releve hand back a null
// QString, for which isEmpty() is true.
QString OngletFicheClient::_nom_client() const { return QString(); }
QString OngletFicheClient::_html_releve() const { return QString(); }
void OngletFicheClient::imprimer_releve() { appels << QStringLiteral("imprimer_releve"); }
// The answer is "no value", which differs from an empty list: the caller has to test the optional
// before reading it.
std::optional<QList<commun::Enregistrement>> OngletFicheClient::_operations_bl_selectionne(const QString &) const
{
    return std::nullopt;
}
void OngletFicheClient::imprimer_bl() { appels << QStringLiteral("imprimer_bl"); }
void OngletFicheClient::imprimer_facture() { appels << QStringLiteral("imprimer_facture"); }
void OngletFicheClient::afficher_historique() { appels << QStringLiteral("afficher_historique"); }

} // namespace app::ui::onglet_fiche_client
