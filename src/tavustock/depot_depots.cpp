// Dépôts : création, nouveau nom, archivage, lectures, versions reçues.
#include "tavustock/depot.h"
#include "tavustock/depot_interne.h"

#include "commun/erreurs.h"
#include "tavustock/base_donnees.h"

#include <sqlite3.h>

namespace tavustock::depot {

using commun::sqlite::TransactionEcriture;

namespace {

// Creates, renames, archives and reads depots, and stores the versions received from another
// station. A local write cleans the name, opens a transaction, runs its SQL through nom_libre so
// that a name already taken becomes a readable refusal, then journals and validates. Received
// versions skip the cleaning, nom_libre and the journal, and bring their own uid and company id on
// insertion. Lookups share their helpers with the articles, with TableNommee choosing the table.
const QString DEPOT = QStringLiteral("dépôt");

// Returns the normalised name, which callers must use for the write, the journal and the refusal
// message alike. A name that normalises to nothing is refused before a transaction is opened.
QString nom_obligatoire(const QString& nom)
{
    const QString propre = normaliser_nom(nom);
    if (propre.isEmpty())
        throw commun::ErreurValeur(QStringLiteral("Le nom du dépôt est obligatoire."));
    return propre;
}

// Écrit le nom par `ecrire` ; la colonne nom est unique : le nom déjà porté
// devient un refus en clair plutôt qu'une panne de la base.
template <class F>
auto nom_libre(const QString& propre, F&& ecrire)
{
    try {
        // Serves both uses: the insertion returns the new id, while the renaming returns nothing,
        // which is allowed because auto then deduces void.
        return ecrire();
    } catch (const commun::sqlite::ErreurSqlite& erreur) {
        // Other database errors go up unchanged. The comparison expects the primary result code:
        // an extended one such as SQLITE_CONSTRAINT_UNIQUE is a different number and would be
        // rethrown as it is.
        if (erreur.code() != SQLITE_CONSTRAINT)
            throw;
        throw commun::ErreurValeur(QStringLiteral("Un dépôt porte déjà le nom « %1 ».").arg(propre));
    }
}

}  // namespace

std::optional<Enregistrement> depot_par_nom(const QString& nom) { return _par_nom(TableNommee::Depots, nom); }

qint64 creer_depot(const QString& nom)
{
    const QString propre = nom_obligatoire(nom);
    Connexion& conn = base_donnees::connexion();
    TransactionEcriture transaction(conn);
    const QString maintenant = _maintenant();
    // If the name is taken, the exception leaves from here, so neither the journal entry nor
    // valider() is reached.
    const qint64 id = nom_libre(propre, [&] {
        return conn.executer(QStringLiteral("INSERT INTO depots (nom, actif, cree_le, modifie_le, uid, "
                                            "entreprise_id) VALUES (?, 1, ?, ?, ?, ?)"),
                             {propre, maintenant, maintenant, _nouvel_uid(), entreprise_id()})
            .dernier_id();
    });
    _journaliser(QStringLiteral("Création"), DEPOT, id, QStringLiteral("Nom : ") + propre);
    transaction.valider();
    return id;
}

void modifier_depot(qint64 depot_id, const QString& nom)
{
    const QString propre = nom_obligatoire(nom);
    Connexion& conn = base_donnees::connexion();
    TransactionEcriture transaction(conn);
    // Giving a depot the name it already has is no conflict: the unique column compares it with
    // other rows only.
    nom_libre(propre, [&] {
        conn.executer(QStringLiteral("UPDATE depots SET nom = ?, modifie_le = ? WHERE id = ?"),
                      {propre, _maintenant(), depot_id});
    });
    _journaliser(QStringLiteral("Modification"), DEPOT, depot_id, QStringLiteral("Nom : ") + propre);
    transaction.valider();
}

void archiver_depot(qint64 depot_id, bool actif) { _archiver(TableNommee::Depots, DEPOT, depot_id, actif); }

std::optional<Enregistrement> obtenir_depot(qint64 depot_id)
{
    return _ligne_par_id(TableNommee::Depots, depot_id);
}

std::optional<Enregistrement> depot_par_uid(const QString& uid)
{
    return _ligne_par_uid(TableNommee::Depots, uid);
}

QList<Enregistrement> lister_depots(bool actifs_seuls)
{
    // NOCASE ignores case for ASCII letters only, so a name starting with an accented letter is
    // listed after z.
    return base_donnees::connexion().enregistrements(
        actifs_seuls ? QStringLiteral("SELECT * FROM depots WHERE actif = 1 ORDER BY nom COLLATE NOCASE")
                     : QStringLiteral("SELECT * FROM depots ORDER BY nom COLLATE NOCASE"));
}

// The uid is taken from the record, not generated, so that depot_par_uid finds this depot when a
// later record names it; the name and company id are required with it.
qint64 inserer_depot_depuis_sync(const Enregistrement& enregistrement)
{
    _exiger_champs(enregistrement, {QStringLiteral("nom"), QStringLiteral("uid"), QStringLiteral("entreprise_id")});
    const QString horodatage = _horodatage_recu(enregistrement);
    Connexion& conn = base_donnees::connexion();
    TransactionEcriture transaction(conn);
    // Le nom reçu est écrit tel quel : c'est celui de l'autre poste.
    const qint64 id = conn
        .executer(QStringLiteral("INSERT INTO depots (nom, actif, cree_le, modifie_le, uid, entreprise_id) "
                                 "VALUES (?, ?, ?, ?, ?, ?)"),
                  {enregistrement.valeur(QStringLiteral("nom")), _actif_recu(enregistrement), horodatage,
                   horodatage, enregistrement.valeur(QStringLiteral("uid")),
                   enregistrement.valeur(QStringLiteral("entreprise_id"))})
        .dernier_id();
    transaction.valider();
    return id;
}

// Only the name, the active state and modifie_le are replaced; uid, entreprise_id and cree_le keep
// their local values. The write does not pass through nom_libre, so a name held by another depot
// surfaces as ErreurSqlite, not as ErreurValeur.
void ecraser_depot_depuis_sync(qint64 depot_id, const Enregistrement& enregistrement)
{
    _exiger_champs(enregistrement, {QStringLiteral("nom")});
    const QString horodatage = _horodatage_recu(enregistrement);
    Connexion& conn = base_donnees::connexion();
    TransactionEcriture transaction(conn);
    conn.executer(QStringLiteral("UPDATE depots SET nom = ?, actif = ?, modifie_le = ? WHERE id = ?"),
                  {enregistrement.valeur(QStringLiteral("nom")), _actif_recu(enregistrement), horodatage, depot_id});
    transaction.valider();
}

}  // namespace tavustock::depot
