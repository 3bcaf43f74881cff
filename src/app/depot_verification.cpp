// Contrôle de cohérence de toute la base client, et réécriture des dates
// stockées sous une autre forme que AAAA-MM-JJ.
#include "app/depot_clients.h"
#include "app/depot_journal.h"
#include "app/depot_operations.h"
#include "app/depot_verification.h"
#include "app/depot_interne.h"

#include "app/base_donnees.h"
#include "app/calculs.h"
#include "app/dates.h"
#include "commun/nombres.h"
#include "commun/texte.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace app::depot {

namespace {

using calculs::texte;

// Écart au-delà duquel un solde enregistré est périmé ; l'écart est arrondi
// au milliardième pour qu'un écart de 0,005 exactement ne soit pas compté.
constexpr double ECART_SOLDES = 0.005;

bool ecart_sensible(double attendu, const Valeur& stocke)
{
    return commun::nombres::arrondir(std::fabs(attendu - calculs::nombre(stocke)), 9) > ECART_SOLDES;
}

// Variantes (clés d'instrument) vues pour un même mode et numéro.
struct Variantes {
    QString mode;
    QString numero;
    // Distinct keys in order of discovery. More than one means the same number was seen with
    // different amounts or due dates.
    QStringList cles;
};

// Construit la liste des anomalies d'un passage.
class Controle {
public:
    explicit Controle(const std::map<qint64, Enregistrement>& clients) : clients_(clients) {}

    // Runs the checks for one client and appends what they find. It can be called for several
    // clients in turn; resultat() then sorts the whole.
    void controler_client(qint64 client_id, const QList<Enregistrement>& operations_stockees);
    QList<Enregistrement> resultat();

private:
    // A null operation means the anomaly concerns the client as a whole. corrigeable is passed as
    // true only for dates that normaliser_dates_base would rewrite.
    void signaler(const QString& gravite, qint64 client_id, const Enregistrement* operation, const QString& message,
                  bool corrigeable = false);
    void controler_dates(qint64 client_id, const Enregistrement& op);
    void controler_montants(qint64 client_id, const Enregistrement& op);
    void controler_instrument(qint64 client_id, const Enregistrement& op);
    void controler_soldes(qint64 client_id, const QList<Enregistrement>& operations);

    // A reference, not a copy: the map given to the constructor must outlive this object.
    const std::map<qint64, Enregistrement>& clients_;
    // Accumulates across clients in order of discovery, which the stable sort in resultat() relies
    // on.
    QList<Enregistrement> anomalies_;
    // État du client en cours.
    QSet<QString> cles_vues_;
    // Cleared for each client. A vector rather than a map, so that conflicts are reported in the
    // order the instruments first appear.
    std::vector<Variantes> variantes_;
};

void Controle::signaler(const QString& gravite, qint64 client_id, const Enregistrement* operation,
                        const QString& message, bool corrigeable)
{
    // An unknown client does not throw here; the anomaly simply carries an empty name.
    const auto client = clients_.find(client_id);
    Enregistrement a;
    a.definir(QStringLiteral("gravite"), gravite);
    a.definir(QStringLiteral("client_id"), client_id);
    a.definir(QStringLiteral("client_nom"),
              client == clients_.end() ? QString() : commun::texte_valeur(client->second.valeur(QStringLiteral("nom"))));
    a.definir(QStringLiteral("operation_id"), operation ? operation->valeur(QStringLiteral("id")) : Valeur());
    a.definir(QStringLiteral("date"), operation ? dates::vers_affichage(operation->valeur(config::CHAMP_DATE)) : QString());
    a.definir(QStringLiteral("message"), message);
    a.definir(QStringLiteral("corrigeable"), corrigeable);
    anomalies_.append(a);
}

void Controle::controler_dates(qint64 client_id, const Enregistrement& op)
{
    // The tests form a chain, so a column gives at most one anomaly: unreadable, else wrong
    // format, else improbable year. A date in another format with an odd year is therefore
    // reported for its format first, and for its year once rewritten.
    for (const QString& colonne : config::CHAMPS_DATES) {
        const interne::DateStockee date = interne::_lire_date_stockee(op.valeur(colonne));
        if (date.texte.isEmpty())
            continue;
        const QString libelle = config::LIBELLES_CHAMPS.valeur(colonne, colonne);
        if (!date.iso)
            signaler(GRAVITE_ERREUR, client_id, &op,
                     libelle + QStringLiteral(" illisible : « ") + date.texte + QStringLiteral(" »"));
        else if (date.a_reecrire())
            signaler(GRAVITE_AVERTISSEMENT, client_id, &op,
                     libelle + QStringLiteral(" au format non standard : « ") + date.texte +
                         QStringLiteral(" » (sera enregistrée ") + *date.iso + QStringLiteral(")"),
                     true);
        else if (!dates::annee_plausible(*date.iso))
            signaler(GRAVITE_AVERTISSEMENT, client_id, &op,
                     libelle + QStringLiteral(" improbable : ") + dates::vers_affichage(*date.iso));
    }
    // The loop above skips empty columns, so a missing operation date has to be tested apart. An
    // unreadable date is not empty and gets no second message here.
    if (texte(op.valeur(config::CHAMP_DATE)).isEmpty())
        signaler(GRAVITE_AVERTISSEMENT, client_id, &op,
                 QStringLiteral("Opération sans date : absente de tout filtre de période."));
}

void Controle::controler_montants(qint64 client_id, const Enregistrement& op)
{
    const QString type = texte(op.valeur(config::CHAMP_TYPE_OPERATION));
    if (config::TYPES_AVEC_MONTANT_CALCULE.contains(type) &&
        calculs::nombre(op.valeur(config::CHAMP_MONTANT_LIVRAISON)) == 0.0)
        signaler(GRAVITE_AVERTISSEMENT, client_id, &op,
                 type + QStringLiteral(" sans montant (métrage ou prix manquant) : elle ne compte ni dans le CA "
                                       "ni dans les soldes."));
    // The checks below concern payments and unpaid items only; the amount check above applies to
    // its own list of types.
    if (!config::TYPES_PAIEMENT_IMPAYE.contains(type))
        return;
    // Zero and negative amounts are both errors: -50 is reported just like 0.
    if (calculs::nombre(op.valeur(config::CHAMP_MONTANT_PAYE)) <= 0.0)
        signaler(GRAVITE_ERREUR, client_id, &op, type + QStringLiteral(" sans montant payé."));
    const QString mode = texte(op.valeur(config::CHAMP_MODE_PAIEMENT));
    if (config::MODES_INSTRUMENT.contains(mode) && texte(op.valeur(config::CHAMP_NUMERO_CHEQUE)).isEmpty())
        signaler(GRAVITE_AVERTISSEMENT, client_id, &op,
                 mode + QStringLiteral(" sans numéro : traité comme un paiement direct (sans suivi "
                                       "d'encaissement ni d'impayé)."));
}

// Depends on operations arriving in chronological order, because cles_vues_ stands for what came
// earlier for this client.
void Controle::controler_instrument(qint64 client_id, const Enregistrement& op)
{
    const QString type = texte(op.valeur(config::CHAMP_TYPE_OPERATION));
    const QString mode = texte(op.valeur(config::CHAMP_MODE_PAIEMENT));
    const QString numero = texte(op.valeur(config::CHAMP_NUMERO_CHEQUE));
    if (!config::TYPES_PAIEMENT_IMPAYE.contains(type) || !calculs::est_instrument(mode, numero))
        return;
    // The key covers the amount and due date as well as the mode and number. Cheque 123 for 1000
    // and cheque 123 for 1200 thus give two keys, gathered below under one mode and number.
    const QString cle = calculs::cle_instrument(mode, numero, op.valeur(config::CHAMP_MONTANT_PAYE),
                                                op.valeur(config::CHAMP_DATE_ECHEANCE));
    auto place = std::find_if(variantes_.begin(), variantes_.end(),
                              [&](const Variantes& v) { return v.mode == mode && v.numero == numero; });
    // insert returns an iterator to the new element. It must replace the old one, since growing
    // the vector may invalidate earlier iterators.
    if (place == variantes_.end())
        place = variantes_.insert(variantes_.end(), {mode, numero, {}});
    // A cheque and its unpaid return normally share one key, so the pair counts as a single
    // variant.
    if (!place->cles.contains(cle))
        place->cles.append(cle);

    // The test must come before the insertion below, or an unpaid item would find its own key and
    // the warning could never appear. As unpaid items also record their key, a missing deposit is
    // reported once per key.
    if (type == config::TYPE_IMPAYE && !cles_vues_.contains(cle))
        signaler(GRAVITE_AVERTISSEMENT, client_id, &op,
                 QStringLiteral("Impayé du ") + mode.toLower() + QStringLiteral(" n° ") + numero +
                     QStringLiteral(" sans remise correspondante (même montant et même échéance)."));
    cles_vues_.insert(cle);
}

void Controle::controler_soldes(qint64 client_id, const QList<Enregistrement>& operations)
{
    // at() throws for an unknown client; controle_donnees filters those out before calling
    // controler_client.
    const Enregistrement& client = clients_.at(client_id);
    // The expected balances are recomputed from the client's two opening values over the sorted
    // operations, then compared with what each operation has stored. Nothing is written.
    const calculs::SoldesParOperation attendus =
        calculs::recalculer_soldes(operations, calculs::nombre(client.valeur(QStringLiteral("solde_initial"))),
                                   calculs::nombre(client.valeur(QStringLiteral("instance_initiale"))));
    for (const Enregistrement& op : operations) {
        const Valeur id = op.valeur(QStringLiteral("id"));
        // The results are indexed by optional id, so a null id is looked up as an empty optional
        // and not as 0.
        const auto attendu = attendus.find(id.isNull() ? std::nullopt : std::optional<qint64>(id.toLongLong()));
        if (attendu == attendus.end())
            continue;
        if (ecart_sensible(attendu->second.solde_client, op.valeur(QStringLiteral("solde_client"))) ||
            ecart_sensible(attendu->second.instance, op.valeur(QStringLiteral("instance")))) {
            // Attached to the client, not to the operation, and followed by a return: one stale
            // balance is enough, since the suggested command recalculates them all.
            signaler(GRAVITE_AVERTISSEMENT, client_id, nullptr,
                     QStringLiteral("Soldes enregistrés périmés : utilisez Outils > Recalculer tous les soldes."));
            return;
        }
    }
}

void Controle::controler_client(qint64 client_id, const QList<Enregistrement>& operations_stockees)
{
    // Sorted once for the whole pass: controler_instrument and controler_soldes both depend on
    // this order.
    const QList<Enregistrement> operations = calculs::trier_chronologiquement(operations_stockees);
    // The same cheque number used by two clients is not a conflict, so nothing may carry over from
    // the previous client.
    cles_vues_.clear();
    variantes_.clear();
    qint64 sans_activite = 0;
    for (const Enregistrement& op : operations) {
        controler_dates(client_id, op);
        controler_montants(client_id, op);
        controler_instrument(client_id, op);
        // Only counted here, so that a client with 200 unclassified operations gets one message
        // and not 200.
        if (config::TYPES_CA.contains(texte(op.valeur(config::CHAMP_TYPE_OPERATION))) &&
            texte(op.valeur(config::CHAMP_ACTIVITE)).isEmpty())
            ++sans_activite;
    }

    // Has to wait for the end of the loop, when the variants are complete. Cheque 123 seen for
    // 1000 and 1200 has two keys and gives one error for the client.
    for (const Variantes& v : variantes_)
        if (v.cles.size() > 1)
            signaler(GRAVITE_ERREUR, client_id, nullptr,
                     v.mode + QStringLiteral(" n° ") + v.numero + QStringLiteral(" : ") +
                         QString::number(v.cles.size()) +
                         QStringLiteral(" montants/échéances différents. Chaque variante est comptée comme un "
                                        "titre distinct : risque de double décompte du solde."));
    if (sans_activite != 0)
        signaler(GRAVITE_AVERTISSEMENT, client_id, nullptr,
                 QString::number(sans_activite) +
                     QStringLiteral(" livraison(s)/avoir(s) sans activité : elles n'entrent dans aucune ligne "
                                    "Tissage / Broderie / Tissus importés du CA. Utilisez Outils > Classer les "
                                    "opérations par activité."));
    controler_soldes(client_id, operations);
}

QList<Enregistrement> Controle::resultat()
{
    // Rang de gravité puis nom replié, calculés une fois par anomalie.
    std::vector<std::pair<std::pair<int, QString>, qsizetype>> cles;
    cles.reserve(anomalies_.size());
    // Each entry holds the sort key and the index of its anomaly, so records are not moved while
    // sorting. Errors rank 0 and everything else 1.
    for (qsizetype i = 0; i < anomalies_.size(); ++i)
        cles.push_back({{anomalies_[i].valeur(QStringLiteral("gravite")).toString() == GRAVITE_ERREUR ? 0 : 1,
                         commun::texte::replier_casse(anomalies_[i].valeur(QStringLiteral("client_nom")).toString())},
                        i});
    // Stability matters: anomalies of one client with the same severity have equal keys and must
    // stay in order of discovery.
    std::stable_sort(cles.begin(), cles.end(), [](const auto& a, const auto& b) {
        if (a.first.first != b.first.first)
            return a.first.first < b.first.first;
        return commun::texte::comparer_points_de_code(a.first.second, b.first.second) < 0;
    });
    QList<Enregistrement> tries;
    tries.reserve(anomalies_.size());
    for (const auto& [cle, i] : cles)
        tries.append(anomalies_[i]);
    return tries;
}

}  // namespace

interne::DateStockee interne::_lire_date_stockee(const Valeur& valeur)
{
    DateStockee date;
    date.texte = texte(valeur);
    // Three states come out of this: an empty text gives an empty iso, a readable date gives its
    // ISO form, and an unreadable one gives no value. Callers can thus tell a missing date from a
    // faulty one.
    date.iso = date.texte.isEmpty() ? std::optional<QString>(QString()) : dates::vers_iso(date.texte);
    return date;
}

QList<Enregistrement> controle_donnees()
{
    std::map<qint64, Enregistrement> clients;
    QList<qint64> ids;
    for (const Enregistrement& c : lister_clients(QString(), QString(), false)) {
        const qint64 id = c.valeur(QStringLiteral("id")).toLongLong();
        clients.emplace(id, c);
        ids.append(id);
    }
    if (ids.isEmpty())
        return {};

    Controle controle(clients);
    // The contains() test guarantees that clients_.at() in controler_soldes finds the client.
    for (const auto& [client_id, operations] : operations_groupees(ids))
        if (clients.contains(client_id))
            controle.controler_client(client_id, operations);
    return controle.resultat();
}

int normaliser_dates_base()
{
    auto& conn = base_donnees::connexion();
    // Lecture et réécriture dans la même transaction, verrou d'écriture pris.
    commun::sqlite::TransactionEcriture transaction(conn);

    // colonnes and valeurs run in parallel: fragment i, such as "x = ?", takes value i. The id is
    // added to valeurs only when the UPDATE is built.
    struct Reecriture {
        qint64 id;
        QStringList colonnes;
        QVariantList valeurs;
    };
    QList<Reecriture> reecritures;
    {
        // The rewrites are gathered first and applied after this block closes the cursor, so the
        // table is not modified while it is being read.
        auto curseur = conn.executer(QStringLiteral("SELECT * FROM operations"));
        while (const auto ligne = curseur.suivante()) {
            Reecriture r{ligne->valeur(QStringLiteral("id")).toLongLong(), {}, {}};
            for (const QString& colonne : config::CHAMPS_DATES) {
                const interne::DateStockee date = interne::_lire_date_stockee(ligne->valeur(colonne));
                // The dereference of iso below relies on this test having turned away unreadable
                // dates.
                if (!date.a_reecrire())
                    continue;
                r.colonnes.append(colonne + QStringLiteral(" = ?"));
                r.valeurs.append(*date.iso);
            }
            if (!r.colonnes.isEmpty())
                reecritures.append(r);
        }
    }

    int nombre = 0;
    for (Reecriture& r : reecritures) {
        // Counts dates, not operations: an operation with two rewritten columns adds 2.
        nombre += static_cast<int>(r.colonnes.size());
        // Must come last, because the WHERE placeholder follows those of the columns.
        r.valeurs.append(r.id);
        // modifie_le garde sa valeur : seules les dates changent.
        conn.executer(QStringLiteral("UPDATE operations SET ") + r.colonnes.join(QStringLiteral(", ")) +
                          QStringLiteral(" WHERE id = ?"),
                      r.valeurs);
    }
    // With nothing rewritten, the transaction is closed without recalculating balances or adding a
    // journal entry, so a second run leaves no trace.
    if (nombre == 0) {
        transaction.valider();
        return 0;
    }

    QList<qint64> clients;
    {
        auto curseur = conn.executer(QStringLiteral("SELECT id FROM clients"));
        while (const auto ligne = curseur.suivante())
            clients.append(ligne->valeur(0).toLongLong());
    }
    // Rewritten dates can change the chronological order on which running balances depend. Every
    // client is recalculated, not only those whose dates changed.
    for (const qint64 id : clients)
        interne::_recalculer(id);
    // Written before valider(), so the journal entry is committed together with the rewrites it
    // describes.
    _journaliser(QStringLiteral("Correction"), QStringLiteral("base"), std::nullopt, std::nullopt, QString(),
                 QString::number(nombre) + QStringLiteral(" date(s) réécrite(s) au format AAAA-MM-JJ"));
    transaction.valider();
    return nombre;
}

}  // namespace app::depot
