// Réception des clients et des opérations d'un autre poste : la ligne reçue est
// écrite telle quelle, avec l'uid et l'heure de modification de son poste.
#include "app/depot_journal.h"
#include "app/depot_operations.h"
#include "app/depot_sync.h"
#include "app/depot_interne.h"

#include "app/base_donnees.h"
#include "commun/texte.h"

namespace app::depot {

namespace {

using commun::sqlite::TransactionEcriture;

// Writes received clients and operations into the local tables, by inserting a row or overwriting
// a given one. Each record is first turned into a parameter list whose order must match the SQL
// placeholders, then written inside a write transaction. Writes that can change balances either
// recompute them before that transaction is validated or, when a SoldesDifferes is given, add the
// touched positions to it; the caller must then run its recalculer inside an open transaction
// scope. Operations reach the stock step only after their own transaction block has closed.
const QString UID = QStringLiteral("uid");
const QString ENTREPRISE_ID = QStringLiteral("entreprise_id");
const QString MODIFIE_LE = QStringLiteral("modifie_le");

// Colonnes de la fiche reçue, dans l'ordre des requêtes, avec leur valeur par défaut.
const QList<std::pair<QString, Valeur>> CHAMPS_CLIENT_RECUS = {
    {QStringLiteral("nom"), Valeur()},  // obligatoire
    {QStringLiteral("code_client"), QStringLiteral("")},
    {QStringLiteral("ville"), QStringLiteral("")},
    {QStringLiteral("telephone"), QStringLiteral("")},
    {QStringLiteral("adresse"), QStringLiteral("")},
    {QStringLiteral("notes"), QStringLiteral("")},
    {QStringLiteral("commercial"), QStringLiteral("")},
    {QStringLiteral("solde_initial"), 0},
    {QStringLiteral("instance_initiale"), 0},
};

// Valeur d'une clé que l'enregistrement reçu doit porter.
Valeur requise(const Enregistrement& recu, const QString& cle)
{
    // Only the presence of the key is checked: a null value stored under it is returned as it is.
    if (!recu.contient(cle))
        throw commun::ErreurValeur(QStringLiteral("Champ manquant dans l'enregistrement reçu : ") + cle);
    return recu.valeur(cle);
}

// La valeur reçue, nulle comprise ; `defaut` seulement quand la clé manque.
Valeur recue(const Enregistrement& recu, const QString& cle, const Valeur& defaut)
{
    return recu.contient(cle) ? recu.valeur(cle) : defaut;
}

// modifie_le reçu, ou maintenant quand il manque ou est vide.
QString horodatage(const Enregistrement& recu)
{
    const Valeur v = recu.valeur(MODIFIE_LE);
    return commun::est_faux(v) ? _maintenant() : commun::texte_valeur(v);
}

// Les neuf colonnes de la fiche (nom obligatoire) puis actif, vrai par défaut.
QVariantList valeurs_client(const Enregistrement& recu)
{
    // The first field goes through requise, so the loop starts at 1 and the null default beside
    // "nom" is never used.
    QVariantList valeurs{requise(recu, CHAMPS_CLIENT_RECUS.first().first)};
    for (qsizetype i = 1; i < CHAMPS_CLIENT_RECUS.size(); ++i)
        valeurs.append(recue(recu, CHAMPS_CLIENT_RECUS[i].first, CHAMPS_CLIENT_RECUS[i].second));
    const QString actif = QStringLiteral("actif");
    valeurs.append(!recu.contient(actif) || !commun::est_faux(recu.valeur(actif)) ? 1 : 0);
    return valeurs;
}

// Names and valeurs_client's values are paired by position in the SQL. A field added to
// CHAMPS_CLIENT_RECUS reaches both lists, but anything appended by hand, like actif, must be
// appended to both at the same place.
QStringList colonnes_client()
{
    QStringList colonnes;
    for (const auto& [colonne, defaut] : CHAMPS_CLIENT_RECUS)
        colonnes.append(colonne);
    colonnes.append(QStringLiteral("actif"));
    return colonnes;
}

// Les 20 colonnes d'opération reçues : "" pour un texte absent, nulle pour un montant absent.
QVariantList valeurs_operation(const Enregistrement& recu)
{
    QVariantList valeurs;
    // A key present with a null value stays null even in a text column; the empty text replaces
    // only a missing key.
    for (const QString& colonne : COLONNES_OPERATION)
        valeurs.append(recue(recu, colonne, COLONNES_TEXTE.contains(colonne) ? Valeur(QStringLiteral("")) : Valeur()));
    return valeurs;
}

// Vrai quand le lien reçu est celui d'une ligne neuve : aucun impayé, pas réglé autrement.
bool lien_par_defaut(const Enregistrement& recu)
{
    // The link is cleaned as _ecrire_lien_impaye cleans it before storing, so a text that would be
    // stored empty counts as no link.
    const Valeur lien = recu.valeur(COLONNES_LIEN_IMPAYE[0]);
    const Valeur regle = recu.valeur(COLONNES_LIEN_IMPAYE[1]);
    return (commun::est_nul(lien) || commun::texte::nettoyer(commun::texte_valeur(lien)).isEmpty())
           && (commun::est_nul(regle) || commun::est_faux(regle));
}

// Position de l'opération telle qu'elle vient d'être écrite.
std::optional<interne::PositionOperation> position_stockee(interne::Connexion& conn, qint64 operation_id)
{
    // Reads the row back, so it must run after the write. A stored date that is neither empty nor
    // shaped like AAAA-MM-JJ gives an unknown position, hence a full recalculation.
    return interne::_position(
        conn.valeur(QStringLiteral("SELECT date_operation FROM operations WHERE id = ?"), {operation_id}),
        operation_id);
}

// Recalcule tout de suite, ou note les positions pour le recalcul du lot.
void recalculer_ou_noter(qint64 client_id, const QList<std::optional<interne::PositionOperation>>& positions,
                         SoldesDifferes* differes);

}  // namespace

// A client may gather several positions, and _recalculer starts from the earliest: with 2024-03-05
// (id 12) and 2024-01-10 (id 40), it resumes at 2024-01-10. A single unknown position outweighs
// all the others.
struct SoldesDifferes::Prive {
    // Positions changées par client ; une position inconnue : tout le client.
    std::map<qint64, QList<std::optional<interne::PositionOperation>>> positions;
};

SoldesDifferes::SoldesDifferes() : d_(std::make_unique<Prive>()) {}
// Defined here because Prive must be a complete type to be destroyed. Positions still pending are
// dropped without any recalculation.
SoldesDifferes::~SoldesDifferes() = default;

void SoldesDifferes::recalculer()
{
    // _recalculer throws std::logic_error outside a transaction scope. The positions are cleared
    // only after the loop, so an exception midway keeps them all and a new call starts again from
    // the first client.
    for (const auto& [client_id, positions] : d_->positions)
        interne::_recalculer(client_id, positions);
    d_->positions.clear();
}

namespace {

// For _recalculer an empty list means the whole history, but added to a pending list it would
// leave no trace. One unknown position is added instead, which forces the full recalculation even
// beside dated positions.
void recalculer_ou_noter(qint64 client_id, const QList<std::optional<interne::PositionOperation>>& positions,
                         SoldesDifferes* differes)
{
    if (!differes) {
        interne::_recalculer(client_id, positions);
        return;
    }
    // Un recalcul complet s'écrit comme une position inconnue.
    differes->prive().positions[client_id] += positions.isEmpty() ? QList<std::optional<interne::PositionOperation>>{
                                                                        std::nullopt}
                                                                  : positions;
}

}  // namespace

namespace interne {

void _ecrire_lien_impaye(Connexion& conn, qint64 operation_id, const Enregistrement& enregistrement)
{
    _exiger_transaction(conn, "_ecrire_lien_impaye");
    QStringList affectations;
    QVariantList parametres;
    // Absente ou nulle : la valeur locale reste.
    if (const Valeur lien = enregistrement.valeur(COLONNES_LIEN_IMPAYE[0]); !commun::est_nul(lien)) {
        affectations.append(QStringLiteral("impaye_uid = ?"));
        // A received text that is empty once cleaned is still written, and so erases the local
        // link.
        parametres.append(commun::texte::nettoyer(commun::texte_valeur(lien)));
    }
    if (const Valeur regle = enregistrement.valeur(COLONNES_LIEN_IMPAYE[1]); !commun::est_nul(regle)) {
        affectations.append(QStringLiteral("regle_autrement = ?"));
        parametres.append(commun::est_faux(regle) ? 0 : 1);
    }
    // With no column to set, the UPDATE would have an empty SET list and be invalid SQL.
    if (affectations.isEmpty())
        return;
    parametres.append(operation_id);
    conn.executer(QStringLiteral("UPDATE operations SET ") + affectations.join(QStringLiteral(", ")) +
                      QStringLiteral(" WHERE id = ?"),
                  parametres);
}

}  // namespace interne

qint64 inserer_client_depuis_sync(const Enregistrement& enregistrement)
{
    // Values are gathered before the transaction opens, so a missing required key throws before
    // anything is written.
    QVariantList parametres = valeurs_client(enregistrement);
    const QString moment = horodatage(enregistrement);
    // The same moment fills cree_le and modifie_le; this order follows the column names added just
    // below.
    parametres << moment << moment << requise(enregistrement, UID) << requise(enregistrement, ENTREPRISE_ID);
    const QStringList colonnes = colonnes_client() + QStringList{QStringLiteral("cree_le"), MODIFIE_LE, UID,
                                                                 ENTREPRISE_ID};

    auto& conn = base_donnees::connexion();
    TransactionEcriture portee(conn);
    // One "?, " per column, less the last two characters: 14 columns give 42 characters, cut to
    // 40, ending on a "?".
    const qint64 client_id =
        conn.executer(QStringLiteral("INSERT INTO clients (") + colonnes.join(QStringLiteral(", ")) +
                          QStringLiteral(") VALUES (") + QStringLiteral("?, ").repeated(colonnes.size()).chopped(2) +
                          QStringLiteral(")"),
                      parametres)
            .dernier_id();
    interne::_ajouter_liste(config::CATEGORIE_VILLE, recue(enregistrement, QStringLiteral("ville"), QString()));
    interne::_ecrire_identifiants_client(conn, client_id, enregistrement);
    portee.valider();
    return client_id;
}

void ecraser_client_depuis_sync(qint64 client_id, const Enregistrement& enregistrement, SoldesDifferes* differes)
{
    // This replaces the whole row content rather than merging it: a key missing from the record
    // resets its column to the default, so a record without telephone empties the stored one.
    // cree_le, uid and entreprise_id are not in this UPDATE.
    QVariantList parametres = valeurs_client(enregistrement);
    parametres << horodatage(enregistrement) << client_id;
    QStringList affectations;
    // Eleven assignments, ten from colonnes_client and then modifie_le, followed by the id for the
    // WHERE clause: twelve parameters in that order.
    for (const QString& colonne : colonnes_client() + QStringList{MODIFIE_LE})
        affectations.append(colonne + QStringLiteral(" = ?"));

    auto& conn = base_donnees::connexion();
    TransactionEcriture portee(conn);
    conn.executer(QStringLiteral("UPDATE clients SET ") + affectations.join(QStringLiteral(", ")) +
                      QStringLiteral(" WHERE id = ?"),
                  parametres);
    interne::_ecrire_identifiants_client(conn, client_id, enregistrement);
    // Les soldes de départ ont pu changer.
    recalculer_ou_noter(client_id, {}, differes);
    portee.valider();
}

qint64 inserer_operation_depuis_sync(qint64 client_id, const Enregistrement& enregistrement, SoldesDifferes* differes)
{
    const QString moment = horodatage(enregistrement);
    QVariantList parametres{client_id};
    parametres += valeurs_operation(enregistrement);
    parametres << moment << moment << requise(enregistrement, UID) << requise(enregistrement, ENTREPRISE_ID);

    auto& conn = base_donnees::connexion();
    qint64 operation_id = 0;
    {
        TransactionEcriture portee(conn);
        operation_id = conn.executer(interne::_insertion_operation(), parametres).dernier_id();
        if (!lien_par_defaut(enregistrement))
            interne::_ecrire_lien_impaye(conn, operation_id, enregistrement);
        // Runs after the insertion because the position is read from the new row. One position is
        // enough, as a new row changes balances only from its own place onward.
        recalculer_ou_noter(client_id, {position_stockee(conn, operation_id)}, differes);
        portee.valider();
    }
    // The row is read again so that the stock step receives what was stored, not what was
    // received. The empty text stands where an overwrite passes the previous source.
    if (const auto stockee = obtenir_operation(operation_id))
        interne::_repercuter_sur_stock(operation_id, client_id, *stockee, QString(), true);
    return operation_id;
}

void ecraser_operation_depuis_sync(qint64 operation_id, const Enregistrement& enregistrement,
                                   SoldesDifferes* differes)
{
    // Read before the UPDATE, since the old date and source are needed afterwards and would be
    // lost. An unknown id ends the call with nothing written.
    const std::optional<Enregistrement> locale = obtenir_operation(operation_id);
    if (!locale)
        return;
    const qint64 client_id = locale->valeur(QStringLiteral("client_id")).toLongLong();
    QVariantList parametres = valeurs_operation(enregistrement);
    parametres << horodatage(enregistrement) << operation_id;

    auto& conn = base_donnees::connexion();
    {
        TransactionEcriture portee(conn);
        conn.executer(interne::_mise_a_jour_operation(), parametres);
        // Unlike on insertion, no test for a default link: the existing row may hold another value
        // that a received 0 or empty text has to replace.
        interne::_ecrire_lien_impaye(conn, operation_id, enregistrement);
        // Both the old and the new place count. If the date moves from 2024-02-01 to 2024-03-10,
        // the rows in between no longer include this operation, so the recalculation must start at
        // 2024-02-01; the new position alone would leave them stale.
        recalculer_ou_noter(client_id,
                            {interne::_position(locale->valeur(config::CHAMP_DATE), operation_id),
                             position_stockee(conn, operation_id)},
                            differes);
        portee.valider();
    }
    if (const auto stockee = obtenir_operation(operation_id))
        interne::_repercuter_sur_stock(operation_id, client_id, *stockee,
                                       commun::texte_valeur(locale->valeur(config::CHAMP_SOURCE)));
}

}  // namespace app::depot
