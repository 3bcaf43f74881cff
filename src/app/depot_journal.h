// Journal des changements et marques de suppression pour les autres postes.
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

// --- Journal et marques de suppression ---

// Horodatage local « AAAA-MM-JJ HH:MM:SS » de la couche de données.
QString _maintenant();

// Ajoute une ligne au journal dans la transaction en cours du fil, sans valider.
void _journaliser(const QString& action, const QString& entite, std::optional<qint64> entite_id,
                  std::optional<qint64> client_id, const QString& client_nom = QString(),
                  const QString& detail = QString());

// Lignes du journal, les plus récentes d'abord. `recherche` (sans les blancs
// des bouts) filtre le nom du client, le détail et l'action avec LIKE.
QList<commun::Enregistrement> lister_journal(std::optional<qint64> client_id = std::nullopt,
                                            const QString& recherche = QString(), int limite = 2000);

// Journalise un changement local écrasé par la synchronisation, et valide.
void journaliser_conflit_sync(const QString& entite, qint64 entite_id, std::optional<qint64> client_id,
                              const QString& client_nom, const QString& detail);

// Marque une suppression (remplace une marque de même genre et clé), dans la
// transaction de l'appelant s'il en a une ouverte ; rien pour une clé vide.
// Date vide : maintenant. Sans `conn`, la connexion du fil.
void noter_suppression(const QString& type_donnee, const QString& cle, const QString& supprime_le = QString(),
                       commun::sqlite::Connexion* conn = nullptr);
// Date de la marque, rien sans marque ou pour une clé vide.
std::optional<QString> suppression_connue(const QString& type_donnee, const QString& cle);
// Toutes les marques (type_donnee, cle, supprime_le), sans tri.
QList<commun::Enregistrement> lister_suppressions();

}  // namespace app::depot
