// Création, modification et suppression d'une opération, et le stock qui suit
// après la validation.
#include "app/depot_journal.h"
#include "app/depot_operations.h"
#include "app/depot_parametres.h"
#include "app/depot_interne.h"

#include "app/base_donnees.h"
#include "app/liaison_stock.h"

#include <QUuid>

#include <exception>

namespace app::depot {

namespace {

using commun::sqlite::TransactionEcriture;

const QString ENTITE = QStringLiteral("opération");

QString texte(const Enregistrement& valeurs, const QString& colonne)
{
    return commun::texte_valeur(valeurs.valeur(colonne));
}

// Values are bound by position, so they must follow COLONNES_OPERATION, the same list that builds
// the column part of both SQL statements below.
QVariantList valeurs_en_ordre(const Enregistrement& valeurs)
{
    QVariantList liste;
    for (const QString& c : COLONNES_OPERATION)
        liste.append(valeurs.valeur(c));
    return liste;
}

// Opens its own transaction because it runs from the deferred stock callbacks, once the
// transaction that wrote the operation is over.
void journaliser_erreur_stock(qint64 operation_id, qint64 client_id, const std::exception& erreur)
{
    auto& conn = base_donnees::connexion();
    TransactionEcriture portee(conn);
    _journaliser(QStringLiteral("Erreur liaison stock"), ENTITE, operation_id, client_id,
                 interne::_nom_client(client_id), QString::fromUtf8(erreur.what()));
    portee.valider();
}

}  // namespace

namespace interne {

// Built once, on the first call. The order is client_id, the operation columns, then cree_le,
// modifie_le, uid and entreprise_id; creer_operation must bind its parameters in exactly this
// order.
const QString& _insertion_operation()
{
    static const QString sql = [] {
        QStringList colonnes{QStringLiteral("client_id")};
        colonnes += COLONNES_OPERATION;
        colonnes += {QStringLiteral("cree_le"), QStringLiteral("modifie_le"), QStringLiteral("uid"),
                     QStringLiteral("entreprise_id")};
        // One placeholder per column: for three columns the repeat gives "?, ?, ?, " and
        // chopped(2) removes the last comma and blank.
        return QStringLiteral("INSERT INTO operations (") + colonnes.join(QStringLiteral(", ")) +
               QStringLiteral(") VALUES (") + QStringLiteral("?, ").repeated(colonnes.size()).chopped(2) +
               QStringLiteral(")");
    }();
    return sql;
}

// Sets the operation columns and modifie_le, leaving cree_le and uid out of the additions made for
// the insertion. The date of change and the id are bound last, in that order.
const QString& _mise_a_jour_operation()
{
    static const QString sql = [] {
        QStringList affectations;
        for (const QString& c : COLONNES_OPERATION)
            affectations.append(c + QStringLiteral(" = ?"));
        return QStringLiteral("UPDATE operations SET ") + affectations.join(QStringLiteral(", ")) +
               QStringLiteral(", modifie_le = ? WHERE id = ?");
    }();
    return sql;
}

// Called after the operation's own transaction block. source_precedente is the depot before the
// change, empty for a new row; it lets a row that has just lost its depot still reach the stock.
void _repercuter_sur_stock(qint64 operation_id, qint64 client_id, const Enregistrement& valeurs,
                           const QString& source_precedente, bool nouveau)
{
    const QString source = texte(valeurs, config::CHAMP_SOURCE);
    // Ni avant ni après sur un dépôt : le stock n'est pas concerné.
    if (source.isEmpty() && source_precedente.isEmpty())
        return;
    // Dans l'enregistrement d'un ensemble (bon, règlements), le stock ne suit
    // qu'une fois l'ensemble validé : rien n'y reste d'un ensemble annulé.
    base_donnees::connexion().apres_validation([=] {
        // An exception must stop here: the operation is already committed, so the failure is
        // written to the journal instead of reaching the caller as if the save had failed.
        try {
            // Même règle que la remise en accord du stock : une seule fonction.
            const liaison_stock::LienVoulu lien = liaison_stock::_lien_voulu(valeurs);
            liaison_stock::synchroniser_livraison(operation_id, lien.article, lien.source, lien.quantite(),
                                                  texte(valeurs, config::CHAMP_DATE), _nom_client(client_id),
                                                  texte(valeurs, config::CHAMP_NUMERO_BL), nouveau,
                                                  lien.type_operation);
        } catch (const std::exception& e) {
            // L'opération reste validée ; le stock sera remis d'aplomb plus tard.
            journaliser_erreur_stock(operation_id, client_id, e);
        }
    });
}

// Takes only the two ids, by copy, because the row no longer exists when the callback runs.
// Deferred like the update, so a cancelled group leaves the stock movement in place.
void _retirer_du_stock(qint64 operation_id, qint64 client_id)
{
    base_donnees::connexion().apres_validation([=] {
        try {
            liaison_stock::retirer_livraison(operation_id);
        } catch (const std::exception& e) {
            journaliser_erreur_stock(operation_id, client_id, e);
        }
    });
}

QString _notes_sans_annulation(const Valeur& notes)
{
    QString t = commun::texte_valeur(notes);
    // The removal runs from the first character to the end of the match, so it counts on the
    // pattern matching at the head of the notes. Notes without the mark come back unchanged.
    const QRegularExpressionMatch prefixe = MARQUE_ANNULATION.match(t);
    if (prefixe.hasMatch())
        t.remove(0, prefixe.capturedEnd());
    return t;
}

}  // namespace interne

qint64 creer_operation(qint64 client_id, const Enregistrement& donnees, const QList<qint64>& propager_a)
{
    auto& conn = base_donnees::connexion();
    const QString maintenant = _maintenant();
    const Enregistrement valeurs = interne::_valeurs_operation(donnees);
    // Checks the date from the prepared values, the one that will be stored, and does so before
    // the first write.
    _verifier_periode_ouverte(valeurs.valeur(config::CHAMP_DATE), QStringLiteral("créer"));

    qint64 operation_id = 0;
    {
        // Insertion, article list, journal entry, propagation and recalculation share one
        // transaction, so a failure in one of them keeps none.
        TransactionEcriture portee(conn);
        QVariantList parametres{client_id};
        parametres += valeurs_en_ordre(valeurs);
        // The same instant serves for cree_le and modifie_le, so a row never modified has both
        // equal.
        parametres << maintenant << maintenant << QUuid::createUuid().toString(QUuid::WithoutBraces)
                   << entreprise_id();
        operation_id = conn.executer(interne::_insertion_operation(), parametres).dernier_id();
        interne::_ajouter_liste(config::CATEGORIE_ARTICLE, valeurs.valeur(config::CHAMP_ARTICLE));
        _journaliser(QStringLiteral("Création"), ENTITE, operation_id, client_id, interne::_nom_client(client_id),
                     _decrire(valeurs, COLONNES_OPERATION));
        interne::_propager_titre(client_id, propager_a, valeurs);
        // Des lignes du même titre alignées : recalcul depuis le début.
        QList<std::optional<interne::PositionOperation>> depuis;
        if (propager_a.isEmpty())
            depuis = {interne::_position(valeurs.valeur(config::CHAMP_DATE), operation_id)};
        // An empty list asks for a recalculation from the start; otherwise it begins at the place
        // of the new row, given by its date and id.
        interne::_recalculer(client_id, depuis);
        portee.valider();
    }
    interne::_repercuter_sur_stock(operation_id, client_id, valeurs, QString(), true);
    return operation_id;
}

QList<qint64> creer_operations(qint64 client_id, const QList<Enregistrement>& lignes)
{
    // Each creer_operation opens its own transaction inside this one. If the third of five lines
    // falls in a closed month, the exception skips the final validation and the first two are not
    // kept either. The ids come back in the order of the lines.
    TransactionEcriture transaction(base_donnees::connexion());
    QList<qint64> crees;
    for (const Enregistrement& ligne : lignes)
        crees.append(creer_operation(client_id, ligne));
    transaction.valider();
    return crees;
}

void modifier_operation(qint64 operation_id, const Enregistrement& donnees, const QList<qint64>& propager_a)
{
    auto& conn = base_donnees::connexion();
    const std::optional<Enregistrement> ancienne = obtenir_operation(operation_id);
    if (!ancienne)
        return;
    Enregistrement completees = donnees;
    // A source absent from donnees means unchanged, so the stored one is put back. A source that
    // is present but empty is taken as given, which is how a row leaves its depot.
    if (!donnees.contient(config::CHAMP_SOURCE))
        completees.definir(config::CHAMP_SOURCE, ancienne->valeur(config::CHAMP_SOURCE));
    const Enregistrement valeurs = interne::_valeurs_operation(completees);
    // La date stockée d'abord : une ligne d'un mois clôturé n'en sort pas.
    _verifier_periode_ouverte(ancienne->valeur(config::CHAMP_DATE), QStringLiteral("modifier"));
    // The new date is checked as well, so a row cannot be moved into a closed month: going from
    // 2026-08-10 to 2026-09-02 needs both August and September open.
    _verifier_periode_ouverte(valeurs.valeur(config::CHAMP_DATE), QStringLiteral("modifier"));
    const qint64 client_id = ancienne->valeur(QStringLiteral("client_id")).toLongLong();

    {
        TransactionEcriture portee(conn);
        QVariantList parametres = valeurs_en_ordre(valeurs);
        parametres << _maintenant() << operation_id;
        conn.executer(interne::_mise_a_jour_operation(), parametres);
        interne::_ajouter_liste(config::CATEGORIE_ARTICLE, valeurs.valeur(config::CHAMP_ARTICLE));
        const QString changements = _differences(*ancienne, valeurs, COLONNES_OPERATION);
        // Saving without a change adds no journal entry, although the UPDATE above has still
        // renewed modifie_le.
        if (!changements.isEmpty())
            _journaliser(QStringLiteral("Modification"), ENTITE, operation_id, client_id,
                         interne::_nom_client(client_id), changements);
        interne::_propager_titre(client_id, propager_a, valeurs);
        // Both the old and the new place are given, since a changed date affects the rows around
        // each of them. With propagation the list stays empty, as in creer_operation.
        QList<std::optional<interne::PositionOperation>> depuis;
        if (propager_a.isEmpty())
            depuis = {interne::_position(ancienne->valeur(config::CHAMP_DATE), operation_id),
                      interne::_position(valeurs.valeur(config::CHAMP_DATE), operation_id)};
        interne::_recalculer(client_id, depuis);
        portee.valider();
    }
    interne::_repercuter_sur_stock(operation_id, client_id, valeurs, texte(*ancienne, config::CHAMP_SOURCE), false);
}

void supprimer_operation(qint64 operation_id)
{
    auto& conn = base_donnees::connexion();
    // Read before the deletion, because the journal entry, the uid, the client, the recalculation
    // and the stock test all need values that the DELETE removes.
    const std::optional<Enregistrement> ancienne = obtenir_operation(operation_id);
    if (!ancienne)
        return;
    _verifier_periode_ouverte(ancienne->valeur(config::CHAMP_DATE), QStringLiteral("supprimer"));
    const qint64 client_id = ancienne->valeur(QStringLiteral("client_id")).toLongLong();

    {
        TransactionEcriture portee(conn);
        _journaliser(QStringLiteral("Suppression"), ENTITE, operation_id, client_id, interne::_nom_client(client_id),
                     _decrire(*ancienne, COLONNES_OPERATION));
        // Uses the same connection inside the transaction, so the note of the deletion and the
        // DELETE itself are kept or dropped together.
        noter_suppression(QStringLiteral("operations"), texte(*ancienne, QStringLiteral("uid")), QString(), &conn);
        conn.executer(QStringLiteral("DELETE FROM operations WHERE id = ?"), {operation_id});
        interne::_recalculer(client_id, {interne::_position(ancienne->valeur(config::CHAMP_DATE), operation_id)});
        portee.valider();
    }
    // Une ligne sans dépôt n'a pas de mouvement lié.
    if (!texte(*ancienne, config::CHAMP_SOURCE).isEmpty())
        interne::_retirer_du_stock(operation_id, client_id);
}

}  // namespace app::depot
