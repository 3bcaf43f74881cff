#pragma once

#include "commun/enregistrement.h"

#include <QString>
#include <QStringList>

#include <array>
#include <optional>

// Mode comptable du poste : numérotation des BL verrouillée (le numéro de BL est le numéro
// de facture), suppressions de BL interdites, numéro de départ choisi ; et réglages de
// l'export comptable (comptes, identifiants de l'entreprise, TVA des achats).
namespace app::comptabilite {

// Réglages du poste (jamais synchronisés).
inline const QString CLE_MODE = QStringLiteral("compta_mode");
inline const QString CLE_BL_DEPART = QStringLiteral("compta_bl_depart");
inline const QString CLE_ICE_ENTREPRISE = QStringLiteral("compta_ice_entreprise");
inline const QString CLE_IF_ENTREPRISE = QStringLiteral("compta_if_entreprise");
inline const QString CLE_ACHATS_PRIX = QStringLiteral("compta_achats_prix");
inline const QString CLE_ACHATS_TVA = QStringLiteral("compta_achats_tva");
inline const QString PREFIXE_COMPTE = QStringLiteral("compta_compte_");

// Nom du plan comptable suivi par l'export
inline const QString PLAN_COMPTABLE = QStringLiteral("Plan Comptable Général Marocain");

// --- Mode et numérotation ---

// Vrai quand « compta_mode » vaut exactement « 1 » ; absent compte « 0 ».
bool mode_actif();
// Écrit « 1 » ou « 0 », et valide.
void definir_mode(bool actif);

// Compteur du numéro de départ choisi (2600351 -> 351) quand il est `prefixe` suivi d'au
// moins trois chiffres (tout chiffre décimal Unicode), sinon 0. Ne regarde pas le mode.
qint64 compteur_minimum(const QString& prefixe);

// Garde le numéro de départ choisi (sans ses blancs) ; refuse (ErreurValeur, texte à
// montrer) un numéro mal formé ou plus petit que le prochain numéro proposé.
void definir_prochain_numero(const QString& numero);

// --- Suppression des lignes de BL ---

// Vrai quand le mode est actif et que l'opération est une ligne de BL (« Livraison » ou
// « BL annulé ») qui porte un numéro.
bool suppression_interdite(const commun::Enregistrement& operation);
bool suppression_interdite(const std::optional<commun::Enregistrement>& operation);

// Texte du refus de supprimer une ligne de BL en mode comptable.
inline const QString MESSAGE_SUPPRESSION_BL = QStringLiteral(
    "Le mode comptable est activé : un bon de livraison ne se supprime pas, pour que la suite des "
    "numéros de factures reste complète.\n\n"
    "• Pour retirer une ligne : « Modifier le BL ».\n"
    "• Pour annuler tout le BL : « Annuler ce BL » dans la fiche du client (il garde son numéro, avec "
    "la mention « annulé »).");

// Vrai quand le client a une ligne « Livraison » ou « BL annulé » numérotée, quel que soit le mode.
bool client_a_des_bl(qint64 client_id);

// --- Réglages de l'export ---

struct Compte {
    QString cle;
    QString defaut;
    QString intitule;
};

// Les onze comptes, dans l'ordre de la fenêtre du mode comptable
inline const std::array<Compte, 11> COMPTES = {{
    {QStringLiteral("clients"), QStringLiteral("3421"), QStringLiteral("Clients")},
    {QStringLiteral("titres"), QStringLiteral("3425"), QStringLiteral("Clients - chèques et effets à recevoir")},
    {QStringLiteral("ventes"), QStringLiteral("7111"), QStringLiteral("Ventes de marchandises")},
    {QStringLiteral("remises"), QStringLiteral("7119"), QStringLiteral("Rabais, remises et ristournes accordés")},
    {QStringLiteral("tva_collectee"), QStringLiteral("4455"), QStringLiteral("État - TVA facturée")},
    {QStringLiteral("banque"), QStringLiteral("5141"), QStringLiteral("Banque")},
    {QStringLiteral("caisse"), QStringLiteral("5161"), QStringLiteral("Caisse")},
    {QStringLiteral("achats"), QStringLiteral("6111"), QStringLiteral("Achats de marchandises")},
    {QStringLiteral("tva_recuperable"), QStringLiteral("3455"), QStringLiteral("État - TVA récupérable")},
    {QStringLiteral("fournisseurs"), QStringLiteral("4411"), QStringLiteral("Fournisseurs")},
    {QStringLiteral("effets_a_payer"), QStringLiteral("4415"), QStringLiteral("Fournisseurs - effets à payer")},
}};

// Numéro du compte, son numéro par défaut quand rien (ou du blanc) n'est gardé ;
// une clé inconnue lève ErreurValeur.
QString compte(const QString& cle);
// Garde le numéro sans ses blancs, "" quand il vaut le numéro par défaut ; valide.
// Une clé inconnue lève ErreurValeur et n'écrit rien.
void definir_compte(const QString& cle, const QString& numero);
// Intitulé fixe du compte ; une clé inconnue lève ErreurValeur.
QString intitule(const QString& cle);

// Faux seulement pour « HT » exactement.
bool achats_saisis_ttc();
// Taux de TVA des achats en pour cent ; 20 pour un réglage absent ou illisible.
double taux_tva_achats();
// « TTC » ou « HT », puis le taux « 14,00 » : deux écritures validées l'une après l'autre.
void definir_achats(bool ttc, double taux);

QString ice_entreprise();
QString if_entreprise();
// Les deux identifiants sans leurs blancs : deux écritures validées l'une après l'autre.
void definir_identifiants_entreprise(const QString& ice, const QString& identifiant_fiscal);

// Vrai quand le texte n'est fait que de chiffres (type numérique De ou Di : chiffres ASCII,
// chiffres d'autres écritures, exposants) ; faux pour le texte vide.
bool est_numero_de_compte(const QString& texte);

}  // namespace app::comptabilite
