// Création et modification d'un client, archivage, réactivation et suppression.
#include "app/depot_clients.h"
#include "app/depot_journal.h"
#include "app/depot_parametres.h"
#include "app/depot_interne.h"

#include "app/base_donnees.h"
#include "app/calculs.h"

#include <QUuid>

namespace app::depot {

namespace {

using commun::sqlite::TransactionEcriture;

// Entity name for the journal, in the singular; the deletion marks in supprimer_client use the
// table names "clients" and "operations" instead.
const QString ENTITE = QStringLiteral("client");
const QString NOM = QStringLiteral("nom");
const QString VILLE = QStringLiteral("ville");

// Colonnes que l'import peut compléter, dans cet ordre : jamais les soldes.
const QStringList COLONNES_INFOS = {
    QStringLiteral("nom"),        QStringLiteral("code_client"), QStringLiteral("ville"),
    QStringLiteral("telephone"),  QStringLiteral("adresse"),     QStringLiteral("notes"),
    QStringLiteral("commercial"), QStringLiteral("ice"),         QStringLiteral("identifiant_fiscal"),
};

QString texte(const Enregistrement& valeurs, const QString& colonne)
{
    return commun::texte_valeur(valeurs.valeur(colonne));
}

// Follows COLONNES_CLIENT, like insertion() and mise_a_jour(), so each value meets its own
// question mark. Callers then append the remaining parameters in the order of the SQL text.
QVariantList valeurs_fiche(const Enregistrement& valeurs)
{
    QVariantList liste;
    for (const QString& c : COLONNES_CLIENT)
        liste.append(valeurs.valeur(c));
    return liste;
}

const QString& insertion()
{
    // Built once, at the first call. Thirteen values are bound: the nine columns of the fiche,
    // then cree_le, modifie_le, uid and entreprise_id; actif is the literal 1 and takes none.
    static const QString sql =
        QStringLiteral("INSERT INTO clients (") + COLONNES_CLIENT.join(QStringLiteral(", ")) +
        QStringLiteral(", actif, cree_le, modifie_le, uid, entreprise_id) VALUES (") +
        QStringLiteral("?, ").repeated(COLONNES_CLIENT.size()) + QStringLiteral("1, ?, ?, ?, ?)");
    return sql;
}

const QString& mise_a_jour()
{
    // The lambda runs only at the first call. Eleven values are expected: the nine columns, then
    // modifie_le and the id.
    static const QString sql = [] {
        QStringList affectations;
        for (const QString& c : COLONNES_CLIENT)
            affectations.append(c + QStringLiteral(" = ?"));
        return QStringLiteral("UPDATE clients SET ") + affectations.join(QStringLiteral(", ")) +
               QStringLiteral(", modifie_le = ? WHERE id = ?");
    }();
    return sql;
}

// Un solde de départ a changé (comparaison exacte) : les soldes enregistrés suivent.
bool soldes_de_depart_changes(const Enregistrement& stocke, const Enregistrement& valeurs)
{
    // The new values are already numbers thanks to _valeurs_client, while the stored ones go
    // through calculs::nombre. With no tolerance, going from 100 to 100.01 is enough to answer
    // true.
    for (const QString& c : COLONNES_CLIENT_NUMERIQUES)
        if (valeurs.valeur(c).toDouble() != calculs::nombre(stocke.valeur(c)))
            return true;
    return false;
}

}  // namespace

qint64 creer_client(const Enregistrement& donnees)
{
    auto& conn = base_donnees::connexion();
    // Read once and bound twice, so a new client has the same cree_le and modifie_le.
    const QString maintenant = _maintenant();
    const Enregistrement valeurs = interne::_valeurs_client(donnees);
    TransactionEcriture portee(conn);
    QVariantList parametres = valeurs_fiche(valeurs);
    // The uid is a fresh random UUID in lowercase, 36 characters with its dashes and without
    // braces.
    parametres << maintenant << maintenant << QUuid::createUuid().toString(QUuid::WithoutBraces).toLower()
               << entreprise_id();
    // The id is taken from the insert itself, before the steps below run their own queries; the
    // journal and the identifiers both need it.
    const qint64 client_id = conn.executer(insertion(), parametres).dernier_id();
    interne::_ajouter_liste(config::CATEGORIE_VILLE, valeurs.valeur(VILLE));
    _journaliser(QStringLiteral("Création"), ENTITE, client_id, client_id, texte(valeurs, NOM),
                 _decrire(valeurs, COLONNES_CLIENT));
    // Receives the raw donnees, since _valeurs_client has dropped ice and identifiant_fiscal, and
    // comes after the insert because it updates the existing row.
    interne::_ecrire_identifiants_client(conn, client_id, donnees);
    portee.valider();
    return client_id;
}

void modifier_client(qint64 client_id, const Enregistrement& donnees)
{
    auto& conn = base_donnees::connexion();
    // This copy from before the UPDATE is the reference for both the balance test and the journal
    // differences; read later, it would show no change.
    const std::optional<Enregistrement> stocke = obtenir_client(client_id);
    if (!stocke)
        return;
    const Enregistrement valeurs = interne::_valeurs_client(donnees);
    const QString nom = texte(valeurs, NOM);

    TransactionEcriture portee(conn);
    QVariantList parametres = valeurs_fiche(valeurs);
    parametres << _maintenant() << client_id;
    conn.executer(mise_a_jour(), parametres);
    interne::_ajouter_liste(config::CATEGORIE_VILLE, valeurs.valeur(VILLE));
    // Writes its own journal entry under the new name, so one call can leave two "Modification"
    // entries: one for the identifiers, one for the fiche.
    interne::_ecrire_identifiants_client(conn, client_id, donnees, nom);
    // Placed after the UPDATE so that the new starting balances are already in the table when the
    // recalculation runs.
    if (soldes_de_depart_changes(*stocke, valeurs))
        interne::_recalculer(client_id);
    const QString changements = _differences(*stocke, valeurs, COLONNES_CLIENT);
    // Saving an unchanged fiche adds no entry here, although modifie_le has moved forward.
    if (!changements.isEmpty())
        _journaliser(QStringLiteral("Modification"), ENTITE, client_id, client_id, nom, changements);
    portee.valider();
}

void modifier_client_infos(qint64 client_id, const Enregistrement& donnees)
{
    auto& conn = base_donnees::connexion();
    const std::optional<Enregistrement> stocke = obtenir_client(client_id);
    if (!stocke)
        return;

    // Une valeur vide ne doit jamais effacer ce qui est déjà rempli.
    Enregistrement gardees;
    // Given an empty ville and a telephone "0500", only telephone is kept, and the stored town
    // stays.
    for (const QString& c : COLONNES_INFOS) {
        const Valeur v = donnees.valeur(c);
        if (commun::est_nul(v))
            continue;
        if (const QString t = calculs::texte(v); !t.isEmpty())
            gardees.definir(c, t);
    }
    // With nothing to complete, the function leaves before any write, so modifie_le does not move
    // either.
    if (gardees.vide())
        return;

    QStringList affectations;
    QVariantList parametres;
    // Starts from the stored record and receives only the kept values. Comparing gardees directly
    // would make the columns that were not given look emptied in the journal.
    Enregistrement apres = *stocke;
    // The SQL fragments and the values come from the same pass, which keeps them aligned;
    // modifie_le and the id follow, as in the statement below.
    for (const auto& [colonne, valeur] : gardees) {
        affectations.append(colonne + QStringLiteral(" = ?"));
        parametres.append(valeur);
        apres.definir(colonne, valeur);
    }
    parametres << _maintenant() << client_id;

    TransactionEcriture portee(conn);
    conn.executer(QStringLiteral("UPDATE clients SET ") + affectations.join(QStringLiteral(", ")) +
                      QStringLiteral(", modifie_le = ? WHERE id = ?"),
                  parametres);
    // The town list is touched only when a non-empty town was given.
    if (gardees.contient(VILLE))
        interne::_ajouter_liste(config::CATEGORIE_VILLE, gardees.valeur(VILLE));
    // ICE et IF ne font pas partie des colonnes décrites : écrits, pas journalisés.
    const QString changements = _differences(*stocke, apres, COLONNES_CLIENT);
    if (!changements.isEmpty())
        _journaliser(QStringLiteral("Modification"), ENTITE, client_id, client_id, texte(apres, NOM), changements);
    portee.valider();
}

qint64 compter_operations(qint64 client_id)
{
    return base_donnees::connexion()
        .valeur(QStringLiteral("SELECT COUNT(*) AS n FROM operations WHERE client_id = ?"), {client_id})
        .toLongLong();
}

// Shared by archiving and reactivation, which differ only in the value of actif and the journal
// word. The client is read first for its name, and an unknown id ends the call without a write or
// an entry.
void interne::_changer_etat_client(qint64 client_id, int actif, const QString& action)
{
    auto& conn = base_donnees::connexion();
    const std::optional<Enregistrement> client = obtenir_client(client_id);
    if (!client)
        return;
    TransactionEcriture portee(conn);
    conn.executer(QStringLiteral("UPDATE clients SET actif = ?, modifie_le = ? WHERE id = ?"),
                  {actif, _maintenant(), client_id});
    _journaliser(action, ENTITE, client_id, client_id, texte(*client, NOM));
    portee.valider();
}

void archiver_client(qint64 client_id)
{
    interne::_changer_etat_client(client_id, 0, QStringLiteral("Archivage"));
}

void reactiver_client(qint64 client_id)
{
    interne::_changer_etat_client(client_id, 1, QStringLiteral("Réactivation"));
}

void supprimer_client(qint64 client_id, bool forcer)
{
    auto& conn = base_donnees::connexion();
    const std::optional<Enregistrement> client = obtenir_client(client_id);
    if (!client)
        return;

    // Declared outside the block because the list is filled inside the transaction and used after
    // it has been validated.
    QList<qint64> lies;
    {
        // Verrou d'écriture pris d'entrée : aucune opération ne peut s'ajouter
        // entre le compte, la liste des lignes liées au stock et la cascade.
        TransactionEcriture transaction(conn);
        const qint64 nombre = compter_operations(client_id);
        // With 3 operations and no forcer, the exception carries that number and leaves before the
        // first write. A client without operations passes whatever forcer says.
        if (nombre != 0 && !forcer)
            throw commun::ErreurValeur(QStringLiteral("Ce client a %1 opération(s). Archivez-le plutôt que de le "
                                                      "supprimer.")
                                           .arg(nombre));
        // These ids must be read before the DELETE, since the cascade takes the rows away. The
        // condition leaves out an empty source, and a NULL one too.
        auto curseur =
            conn.executer(QStringLiteral("SELECT id FROM operations WHERE client_id = ? AND source <> ''"), {client_id});
        while (const auto ligne = curseur.suivante())
            lies.append(ligne->valeur(0).toLongLong());

        _journaliser(QStringLiteral("Suppression"), ENTITE, client_id, client_id, texte(*client, NOM),
                     QStringLiteral("%1 opération(s) supprimée(s) avec le client").arg(nombre));
        // The uids are all gathered before the first mark is noted, so no write happens while this
        // cursor is still being read. This too must precede the DELETE, after which the rows can
        // no longer be found.
        QStringList uids;
        auto lecture = conn.executer(QStringLiteral("SELECT uid FROM operations WHERE client_id = ?"), {client_id});
        while (const auto ligne = lecture.suivante())
            uids.append(ligne->valeur(0).toString());
        for (const QString& uid : uids)
            noter_suppression(QStringLiteral("operations"), uid, QString(), &conn);
        // The client gets its own mark besides those of its operations, with the uid from the
        // record read at the start.
        noter_suppression(QStringLiteral("clients"), texte(*client, QStringLiteral("uid")), QString(), &conn);
        // Only the client is named here; its operations leave by the cascade, which is why their
        // ids, uids and number were collected above.
        conn.executer(QStringLiteral("DELETE FROM clients WHERE id = ?"), {client_id});
        transaction.valider();
    }
    // Après la validation : un échec du stock est journalisé et n'arrête pas la suite.
    for (const qint64 operation_id : lies)
        interne::_retirer_du_stock(operation_id, client_id);
}

}  // namespace app::depot
