#pragma once

#include "commun/erreurs.h"

#include <QString>
#include <QStringList>

#include <optional>

// Accès aux données de la base client : réglages, journal, mois clôturés...
// Chaque fonction travaille sur la connexion du fil appelant.
namespace app::depot {

// --- Refus d'un mois clôturé ---

// Écriture refusée parce qu'elle touche une opération datée d'un mois clôturé ;
// son texte est le message complet montré à l'utilisateur.
class PeriodeCloturee : public commun::Erreur {
public:
    using commun::Erreur::Erreur;
};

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

}  // namespace app::depot
