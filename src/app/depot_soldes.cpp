// Soldes enregistrés sur chaque ligne (instance, solde_client) : recalcul dans
// la transaction de l'écriture, et soldes actuels calculés à la demande.
#include "app/depot_clients.h"
#include "app/depot_operations.h"
#include "app/depot_soldes.h"
#include "app/depot_interne.h"

#include "app/base_donnees.h"
#include "app/calculs_soldes.h"

#include <QRegularExpression>

#include <algorithm>
#include <stdexcept>

namespace app::depot {

namespace {

using calculs::PaireSoldes;

// Soldes de départ du client ; (0, 0) quand il n'existe pas.
PaireSoldes soldes_de_depart(const std::optional<Enregistrement>& client)
{
    if (!client)
        return {};
    return {.instance = calculs::nombre(client->valeur(QStringLiteral("instance_initiale"))),
            .solde_client = calculs::nombre(client->valeur(QStringLiteral("solde_initial")))};
}

PaireSoldes finaux(const QList<Enregistrement>& operations, const PaireSoldes& depart)
{
    return calculs::soldes_finaux(operations, depart.solde_client, depart.instance);
}

using interne::PositionOperation;

// Ordre chronologique en SQL, le même que calculs::trier_chronologiquement
// tant que chaque date est vide ou un jour AAAA-MM-JJ : datées d'abord par
// jour puis id, non datées ensuite par id. date_operation n'est jamais nulle
// (NOT NULL au schéma) : les conditions la comparent telle quelle, pour que
// l'index (client, jour, id) serve.

// Vrai quand une date du client n'est ni vide ni un jour AAAA-MM-JJ : l'ordre
// SQL pourrait alors différer de celui des calculs. L'index partiel de ces
// dates répond sans parcourir l'historique.
bool dates_irregulieres(interne::Connexion& conn, qint64 client_id)
{
    return conn
        .valeur(QStringLiteral("SELECT EXISTS (SELECT 1 FROM operations WHERE client_id = ? AND ") +
                    base_donnees::DATE_IRREGULIERE + QStringLiteral(")"),
                {client_id})
        .toBool();
}

// Vrai quand un numéro de chèque du client pourrait différer de sa forme
// nettoyée ; l'index partiel de ces numéros répond sans parcourir l'historique.
bool numeros_bordes(interne::Connexion& conn, qint64 client_id)
{
    return conn
        .valeur(QStringLiteral("SELECT EXISTS (SELECT 1 FROM operations WHERE client_id = ? AND ") +
                    base_donnees::NUMERO_BORDE + QStringLiteral(")"),
                {client_id})
        .toBool();
}

// Condition « avant la position » et ses paramètres après l'id du client. Le
// « + » écarte l'index des dates : celui des numéros sert le filtre.
std::pair<QString, QVariantList> avant(const PositionOperation& p)
{
    if (p.date.isEmpty())
        return {QStringLiteral("(+date_operation <> '' OR id < ?)"), {p.id}};
    return {QStringLiteral("+date_operation <> '' AND (+date_operation < ? OR (+date_operation = ? AND id < ?))"),
            {p.date, p.date, p.id}};
}

// Les lignes avant la position qui passent le filtre (ses paramètres à la
// suite), dans l'ordre donné.
QList<Enregistrement> lignes_avant(interne::Connexion& conn, qint64 client_id, const PositionOperation& p,
                                   const QString& colonnes, const QString& ordre, const QString& filtre,
                                   const QVariantList& parametres_filtre)
{
    const auto [sql, parametres] = avant(p);
    return conn.enregistrements(QStringLiteral("SELECT ") + colonnes +
                                    QStringLiteral(" FROM operations WHERE client_id = ? AND ") + sql +
                                    QStringLiteral(" AND ") + filtre + QStringLiteral(" ORDER BY ") + ordre,
                                QVariantList{client_id} + parametres + parametres_filtre);
}

// Filtre des lignes passées qui comptent pour les titres de la suite : les
// mêmes numéros, lus par l'index (client, numéro), quand chaque numéro du
// client est stocké sous sa forme nettoyée ; sinon toutes les lignes à numéro.
std::pair<QString, QVariantList> filtre_titres(interne::Connexion& conn, qint64 client_id,
                                               const QList<Enregistrement>& suite)
{
    QSet<QString> numeros;
    for (const Enregistrement& op : suite)
        if (calculs::est_instrument(op.valeur(config::CHAMP_MODE_PAIEMENT), op.valeur(config::CHAMP_NUMERO_CHEQUE)))
            numeros.insert(calculs::texte(op.valeur(config::CHAMP_NUMERO_CHEQUE)));
    if (numeros.size() > interne::TAILLE_LOT_IDS || numeros_bordes(conn, client_id))
        return {QStringLiteral("numero_cheque <> ''"), {}};
    QVariantList valeurs;
    for (const QString& numero : numeros)
        valeurs.append(numero);
    return {QStringLiteral("numero_cheque IN (") + QStringLiteral("?,").repeated(valeurs.size()).chopped(1) +
                QStringLiteral(")"),
            valeurs};
}

const QString CHRONOLOGIQUE = QStringLiteral("(date_operation = ''), date_operation, id");

// Les soldes recalculés (toutes lignes du client depuis `depuis`, ou toutes),
// à comparer aux stockés ; rien quand la reprise n'est pas sûre.
std::optional<std::pair<calculs::SoldesParOperation, QList<Enregistrement>>>
reprise(interne::Connexion& conn, qint64 client_id, const PositionOperation& depuis)
{
    if (dates_irregulieres(conn, client_id))
        return std::nullopt;
    // Soldes enregistrés juste avant la position : le départ de la reprise ;
    // ceux du client quand rien ne la précède.
    PaireSoldes depart;
    QList<Enregistrement> precedente;
    // La ligne juste avant, lue dans l'ordre de l'index (client, jour, id) :
    // d'abord les non datées plus anciennes quand la position n'a pas de date.
    const QString colonnes = QStringLiteral("instance, solde_client");
    if (depuis.date.isEmpty())
        precedente = conn.enregistrements(QStringLiteral("SELECT ") + colonnes +
                                              QStringLiteral(" FROM operations WHERE client_id = ? AND "
                                                             "date_operation = '' AND id < ? ORDER BY id DESC LIMIT 1"),
                                          {client_id, depuis.id});
    if (precedente.isEmpty()) {
        const PositionOperation borne = depuis.date.isEmpty() ? PositionOperation{QStringLiteral("9999-99-99~"), 0}
                                                              : depuis;
        precedente = conn.enregistrements(
            QStringLiteral("SELECT ") + colonnes +
                QStringLiteral(" FROM operations WHERE client_id = ? AND date_operation <> '' AND "
                               "(date_operation < ? OR (date_operation = ? AND id < ?)) "
                               "ORDER BY date_operation DESC, id DESC LIMIT 1"),
            {client_id, borne.date, borne.date, borne.id});
    }
    if (precedente.isEmpty()) {
        depart = soldes_de_depart(obtenir_client(client_id));
    } else {
        const Valeur instance = precedente[0].valeur(QStringLiteral("instance"));
        const Valeur solde = precedente[0].valeur(QStringLiteral("solde_client"));
        if (commun::genre(instance) != commun::Genre::Reel && commun::genre(instance) != commun::Genre::Entier)
            return std::nullopt;
        if (commun::genre(solde) != commun::Genre::Reel && commun::genre(solde) != commun::Genre::Entier)
            return std::nullopt;
        depart = {.instance = instance.toDouble(), .solde_client = solde.toDouble()};
    }
    // La suite dans l'ordre de l'index : les datées à partir de la position,
    // puis les non datées.
    QList<Enregistrement> suite;
    if (!depuis.date.isEmpty())
        suite = conn.enregistrements(
            QStringLiteral("SELECT * FROM operations WHERE client_id = ? AND date_operation >= ? AND "
                           "(date_operation > ? OR id >= ?) ORDER BY date_operation, id"),
            {client_id, depuis.date, depuis.date, depuis.id});
    suite += conn.enregistrements(QStringLiteral("SELECT * FROM operations WHERE client_id = ? AND "
                                                 "date_operation = '' AND id >= ? ORDER BY id"),
                                  {client_id, depuis.date.isEmpty() ? depuis.id : qint64(0)});

    calculs::CumulSoldes cumul(depart);
    // Le dernier état passé des chèques et effets que la suite reprend.
    const bool titres = std::any_of(suite.cbegin(), suite.cend(), [](const Enregistrement& op) {
        return calculs::est_instrument(op.valeur(config::CHAMP_MODE_PAIEMENT), op.valeur(config::CHAMP_NUMERO_CHEQUE));
    });
    if (titres) {
        const QString colonnes = QStringLiteral("type_operation, mode_paiement, numero_cheque, montant_paye, "
                                                "date_echeance, statut_paiement");
        const auto [filtre, numeros] = filtre_titres(conn, client_id, suite);
        for (const Enregistrement& op : lignes_avant(conn, client_id, depuis, colonnes, CHRONOLOGIQUE, filtre, numeros))
            cumul.retenir(op);
    }
    calculs::SoldesParOperation soldes;
    for (const Enregistrement& op : suite)
        soldes[op.valeur(QStringLiteral("id")).toLongLong()] = cumul.ajouter(op);
    return std::pair{soldes, suite};
}

}  // namespace

namespace interne {

std::optional<PositionOperation> _position(const Valeur& date, qint64 id)
{
    static const QRegularExpression JOUR_ISO(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
    const QString texte = commun::texte_valeur(date);
    if (!texte.isEmpty() && !JOUR_ISO.match(texte).hasMatch())
        return std::nullopt;
    return PositionOperation{texte, id};
}

void _exiger_transaction(const Connexion& conn, const char* qui)
{
    if (conn.portees_ouvertes() == 0)
        throw std::logic_error(std::string(qui) + " : appelé hors d'une portée de transaction");
}

void _recalculer(qint64 client_id, const QList<std::optional<PositionOperation>>& depuis)
{
    auto& conn = base_donnees::connexion();
    _exiger_transaction(conn, "_recalculer");

    // La plus ancienne des positions, quand toutes sont connues.
    std::optional<PositionOperation> debut;
    bool complet = depuis.isEmpty();
    for (const auto& p : depuis) {
        if (!p) {
            complet = true;
            break;
        }
        const auto cle = [](const PositionOperation& x) { return std::tuple(x.date.isEmpty(), x.date, x.id); };
        if (!debut || cle(*p) < cle(*debut))
            debut = p;
    }
    std::optional<std::pair<calculs::SoldesParOperation, QList<Enregistrement>>> calcul;
    if (!complet && debut)
        calcul = reprise(conn, client_id, *debut);
    if (!calcul) {
        const PaireSoldes depart = soldes_de_depart(obtenir_client(client_id));
        QList<Enregistrement> operations =
            conn.enregistrements(QStringLiteral("SELECT * FROM operations WHERE client_id = ?"), {client_id});
        if (operations.isEmpty())
            return;
        calculs::SoldesParOperation soldes =
            calculs::recalculer_soldes(operations, depart.solde_client, depart.instance);
        calcul = std::pair{std::move(soldes), std::move(operations)};
    }
    const auto& [soldes, operations] = *calcul;

    // Soldes stockés par ligne, pour n'écrire que ceux qui changent.
    std::map<qint64, PaireSoldes> stockes;
    for (const Enregistrement& op : operations)
        stockes[op.valeur(QStringLiteral("id")).toLongLong()] = {
            .instance = op.valeur(QStringLiteral("instance")).toDouble(),
            .solde_client = op.valeur(QStringLiteral("solde_client")).toDouble()};

    // Valeurs stockées telles que calculées ; modifie_le n'est pas touché.
    std::optional<commun::sqlite::RequetePreparee> ecriture;
    for (const auto& [id, paire] : soldes) {
        if (!id)
            continue;
        if (const auto stocke = stockes.find(*id); stocke != stockes.end() && stocke->second == paire)
            continue;
        if (!ecriture)
            ecriture.emplace(conn, QStringLiteral("UPDATE operations SET instance = ?, solde_client = ? WHERE id = ?"));
        ecriture->executer({paire.instance, paire.solde_client, *id});
    }
}

}  // namespace interne

void recalculer_client(qint64 client_id)
{
    auto& conn = base_donnees::connexion();
    // Écriture immédiate dès la lecture : les soldes écrits viennent des
    // lignes lues dans la même transaction.
    commun::sqlite::TransactionEcriture portee(conn);
    interne::_recalculer(client_id);
    portee.valider();
}

void recalculer_tout()
{
    auto& conn = base_donnees::connexion();
    // Écriture immédiate dès la lecture : les soldes écrits viennent des
    // lignes lues dans la même transaction.
    commun::sqlite::TransactionEcriture portee(conn);
    QList<qint64> ids;
    auto curseur = conn.executer(QStringLiteral("SELECT id FROM clients"));
    while (const auto ligne = curseur.suivante())
        ids.append(ligne->valeur(0).toLongLong());
    for (const qint64 id : ids)
        interne::_recalculer(id);
    portee.valider();
}

calculs::PaireSoldes soldes_client(qint64 client_id)
{
    return finaux(lister_operations(client_id), soldes_de_depart(obtenir_client(client_id)));
}

}  // namespace app::depot
