#pragma once

#include "commun/enregistrement.h"
#include "commun/sqlite.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// Accès aux données de la base de stock : le seul code qui écrit ses tables
// métier. Chaque fonction travaille sur la connexion du fil appelant
// (tavustock::base_donnees::connexion) ; chaque écriture est une transaction,
// validée quand l'opération finit et annulée quand elle échoue. Les refus sont
// des commun::ErreurValeur dont le texte est le message montré tel quel ; les
// erreurs de la base (unicité, clé étrangère, base occupée) remontent en
// commun::sqlite::ErreurSqlite.
//
// Plusieurs noms (parametre, _journaliser...) existent aussi dans app::depot,
// pour la base client : ne jamais ouvrir les deux espaces de noms ensemble.
namespace tavustock::depot {

using commun::Enregistrement;
using commun::Valeur;
using commun::sqlite::Connexion;

// --- fondations ---

// Horodatage local de la base de stock, à la seconde : « 2026-03-07T09:05:03 ».
QString _maintenant();

// Ajoute une ligne au journal dans la transaction ouverte de l'appelant, sans
// rien valider : la ligne suit le sort du changement qu'elle décrit.
void _journaliser(const QString& action, const QString& entite, std::optional<qint64> entite_id,
                  const QString& detail = QString());

// Lignes du journal, les plus récentes d'abord ; une `recherche` non vide garde
// celles dont `detail` la contient (LIKE : casse ASCII ignorée, % et _ jokers).
QList<Enregistrement> lister_journal(const QString& recherche = QString(), int limite = 2000);

// Valeur stockée sous `cle` (même vide), sinon `defaut`.
QString parametre(const QString& cle, const QString& defaut = QString());
// Écrit ou remplace la valeur de `cle`, et valide.
void definir_parametre(const QString& cle, const QString& valeur);

// Identité de cette base de stock ; créée si la clé manque, dans la
// transaction de l'appelant quand il en a une ouverte.
QString entreprise_id();

// Valeurs d'une catégorie de liste, triées sans égard à la casse ASCII.
QStringList valeurs_liste(const QString& categorie);
// Ajoute la valeur sans ses blancs des bouts ; rien pour une valeur vide ou
// déjà présente à la casse ASCII près.
void ajouter_valeur_liste(const QString& categorie, const QString& valeur);

// Lecteur indulgent des quantités, prix et montants : virgule ou point
// décimal, blancs des bouts ignorés ; 0.0 pour tout ce qui ne se lit pas
// (séparateur de milliers compris).
double nombre(const Valeur& valeur);

// Lecture stricte d'une cellule de tableur. Ni valeur ni message : cellule
// vide. Un message : la cellule n'est pas un nombre.
struct LectureNombre {
    std::optional<double> valeur;
    std::optional<QString> message;
};
// Les blancs (espaces insécables compris) sont retirés partout, la virgule
// vaut un point : « 1 234,5 » donne 1234.5 ; « 12 kg » donne le message
// « « 12 kg » n'est pas un nombre » ; un booléen n'est pas un nombre.
LectureNombre lire_nombre(const Valeur& valeur);

}  // namespace tavustock::depot
