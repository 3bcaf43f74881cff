// Paramètres du poste : réglages stockés, mode et adresse du principal, identités de l'installation et de la base.
#pragma once

#include "app/calculs.h"
#include "app/config.h"
#include "commun/enregistrement.h"
#include "commun/erreurs.h"
#include "commun/sqlite.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <map>
#include <optional>
#include <utility>

namespace app::depot {

using commun::Enregistrement;
using commun::Valeur;

// --- Paramètres et identité du poste ---

// Valeur stockée sous `cle`, sinon `defaut` ; une valeur vide stockée reste vide.
QString parametre(const QString& cle, const QString& defaut = QString());
// Valeur stockée sous `cle`, rien quand la clé n'a pas de ligne.
std::optional<QString> parametre_ou_rien(const QString& cle);
// Remplace la valeur de `cle` et valide, avec ce que ce fil avait en attente.
void definir_parametre(const QString& cle, const QString& valeur);

// Faux tant qu'aucun mode non vide n'est stocké.
bool mode_poste_configure();
// Mode stocké tel quel, « principal » sans ligne.
QString mode_poste();
// Refuse tout autre texte que « principal » ou « secondaire » (ErreurValeur).
void definir_mode_poste(const QString& valeur);
// Stocke l'adresse « IP:port » du principal sans les blancs des deux bouts.
void definir_adresse_poste_principal(const QString& adresse);

// Identifiant de l'installation, créé et stocké s'il manque ou est vide.
QString entreprise_id();
// Identifiant de la base, créé et stocké s'il manque ou est vide.
QString identifiant_base();

// UNITE_METRE ou UNITE_QUANTITE_TRAVAIL ; une valeur inconnue compte comme mètre.
QString unite_travail();
// « Métrage » ou « Quantité » ; avec `court`, « m » ou « Qté ».
QString libelle_metrage(bool court = false);
// « Prix/m » devient « Prix/ » + unité courte ; toute autre valeur revient telle quelle.
QString libelle_type_remise(const QString& valeur);

// --- Réglages d'affichage du poste ---

// Efface la ligne de réglage `cle`, dans une transaction validée aussitôt ;
// sans ligne, rien. Une erreur de la base remonte, la ligne reste alors intacte.
void supprimer_parametre(const QString& cle);

// --- Identité de la base et adresse du principal ---

// Nouvelle identité de cette base (après la restauration d'une sauvegarde sur
// le principal), retenue aussi comme base connue ; rend son texte.
QString nouvelle_identite_base();
// Identité de la base principale avec laquelle ce poste s'est synchronisé ;
// "" tant qu'aucune n'est connue.
QString base_connue();
// Stockée telle quelle ; un texte nul s'écrit "".
void definir_base_connue(const QString& valeur);
// Vrai dès qu'un client (archivé compris) ou une opération existe.
bool contient_des_donnees();
// Adresse « IP:port » stockée du principal, "" sans adresse.
QString adresse_poste_principal();

}  // namespace app::depot
