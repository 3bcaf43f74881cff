// Grand livre du stock : stock stocké par article et dépôt, mouvements
// manuels, corrections, suppressions et comptages physiques. Chaque écriture
// change le stock dans la transaction du mouvement qui le cause.
#include "tavustock/depot.h"
#include "tavustock/depot_interne.h"

#include "app/dates.h"
#include "commun/erreurs.h"
#include "commun/nombres.h"
#include "commun/texte.h"
#include "tavustock/base_donnees.h"
#include "tavustock/config.h"

#include <QDateTime>

#include <cmath>

namespace tavustock::depot {

using commun::sqlite::TransactionEcriture;
namespace cfg = tavustock::config;

namespace {

// The quoted T is copied as is, and the form has neither fraction nor zone: 2024-03-05T14:07:09.
// _horodatage_suppression writes its shifted stamp in this form, and lire_horodatage can read it
// back.
const QString FORME_HORODATAGE = QStringLiteral("yyyy-MM-dd'T'HH:mm:ss");

// Inventory movements are left out because their quantity is a signed gap, while creer_mouvement
// and modifier_mouvement store a positive quantity and let the type give the direction.
bool type_manuel(const QString& type)
{
    return type == cfg::MOUVEMENT_ENTREE || type == cfg::MOUVEMENT_SORTIE || type == cfg::MOUVEMENT_PERTE;
}

// Only an empty date is replaced. Any other text goes to the database unchanged, with no check of
// its form here.
QString date_ou_aujourdhui(const QString& date) { return date.isEmpty() ? app::dates::aujourdhui_iso() : date; }

// Un mouvement vivant, lu dans la transaction ouverte ; sinon le refus.
Enregistrement mouvement_vivant(Connexion& conn, qint64 mouvement_id)
{
    const auto ligne = conn.premiere_ligne(QStringLiteral("SELECT * FROM mouvements WHERE id = ?"), {mouvement_id});
    // A missing row and a deleted one get the same refusal. This keeps an effect from being taken
    // back twice: once supprime_le is filled, neither modifier_mouvement nor supprimer_mouvement
    // can reach the row.
    if (!ligne || !commun::texte_valeur(ligne->valeur(QStringLiteral("supprime_le"))).isEmpty())
        throw commun::ErreurValeur(QStringLiteral("Mouvement introuvable."));
    return ligne->enregistrement();
}

// Signed effect of the movement as stored. Callers negate it to undo the movement: a stored exit
// of 3 gives -3, so the undo adds 3 back.
double effet_de(const Enregistrement& mouvement)
{
    return _effet(mouvement.valeur(QStringLiteral("type_mouvement")).toString(),
                  nombre(mouvement.valeur(QStringLiteral("quantite"))));
}

// Date et heure sans fuseau d'un horodatage, pour compter en secondes sans
// changement d'heure ; invalide quand il ne se lit pas.
QDateTime lire_horodatage(QString texte)
{
    // Both separators are accepted: "2024-03-05 14:07:09" is read exactly like
    // "2024-03-05T14:07:09".
    if (texte.size() > 10 && texte[10] == QLatin1Char(' '))
        texte[10] = QLatin1Char('T');
    const QDate date = QDate::fromString(texte.left(10), QStringLiteral("yyyy-MM-dd"));
    // A date without a time counts as midnight. Beyond ten characters a separator and a readable
    // time are required, otherwise the whole stamp is invalid.
    QTime heure(0, 0);
    if (texte.size() > 10) {
        if (texte[10] != QLatin1Char('T'))
            return {};
        heure = QTime::fromString(texte.mid(11), Qt::ISODateWithMs);
    }
    if (!date.isValid() || !heure.isValid())
        return {};
    return QDateTime(date, heure, Qt::UTC);
}

}  // namespace

QString _texte_couple(qint64 article_id, qint64 depot_id)
{
    return QStringLiteral("article %1, dépôt %2").arg(article_id).arg(depot_id);
}

// Writes a gap with its sign always visible: a negative text already has its minus, and everything
// else, zero included, gets a plus.
QString _general_signe(double valeur)
{
    const QString texte = commun::nombres::texte_general(valeur);
    return texte.startsWith(QLatin1Char('-')) ? texte : QStringLiteral("+") + texte;
}

// Inserts the row and returns its id, but leaves the stock alone. The caller must hold a write
// transaction and, in that same transaction, call _ajuster_stock or _fixer_stock, unless the
// stored stock already includes the quantity, as in the stock recovery.
qint64 _inserer_mouvement(Connexion& conn, const QString& date_mouvement, qint64 article_id, qint64 depot_id,
                          const QString& type_mouvement, double quantite, const QString& notes,
                          const QString& motif, const QString& ref_externe, const QString& horodatage)
{
    _exiger_transaction(conn, "_inserer_mouvement");
    // A caller that writes several rows passes one stamp so that they share it, as transferer does
    // for its two halves. The same value fills cree_le and modifie_le.
    const QString maintenant = horodatage.isEmpty() ? _maintenant() : horodatage;
    // The values follow the column list, where ref_externe comes before motif, the reverse of the
    // parameters. The empty supprime_le marks the row as alive for every filter on that column.
    return conn
        .executer(QStringLiteral("INSERT INTO mouvements (date_mouvement, article_id, depot_id, type_mouvement, "
                                 "quantite, notes, cree_le, ref_externe, motif, uid, entreprise_id, modifie_le, "
                                 "supprime_le) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, '')"),
                  {date_mouvement, article_id, depot_id, type_mouvement, quantite, notes, maintenant, ref_externe,
                   motif, _nouvel_uid(), entreprise_id(), maintenant})
        .dernier_id();
}

// Returns a stamp strictly later than modifie_le, even when the clock of this machine is behind
// the one that wrote the last version.
QString _horodatage_suppression(const QString& modifie_le, const QString& maintenant)
{
    if (modifie_le.isEmpty())
        return maintenant;
    const QDateTime dernier = lire_horodatage(modifie_le);
    // Without a readable last version no later stamp can be worked out. The exception leaves
    // supprimer_mouvement before it validates its transaction.
    if (!dernier.isValid())
        throw commun::ErreurValeur(QStringLiteral("Date de modification illisible : « %1 ».").arg(modifie_le));
    // Equality is not enough, since stamps are compared to the second. Last version 10:00:05 and
    // now 10:00:05 gives 10:00:06; last version 10:05:00 and now 10:00:05 gives 10:05:01.
    if (lire_horodatage(maintenant) > dernier)
        return maintenant;
    // The output form drops milliseconds, but a full second added still leaves a later stamp:
    // 10:00:05.400 becomes 10:00:06.
    return dernier.addSecs(1).toString(FORME_HORODATAGE);
}

// --- Stock stocké ---------------------------------------------------------------

double _effet(const QString& type_mouvement, double quantite)
{
    // An inventory quantity already has its sign, so a gap of -2 stays -2. An exit or a loss of 2
    // becomes -2, and so does any type not named here.
    if (type_mouvement == cfg::MOUVEMENT_INVENTAIRE || type_mouvement == cfg::MOUVEMENT_ENTREE)
        return quantite;
    return -quantite;
}

// Adds a signed delta to the stored level, creating the row on first use. There is no floor at
// zero: the level may become negative, and callers that refuse this must check beforehand, as
// transferer does.
void _ajuster_stock(Connexion& conn, qint64 article_id, qint64 depot_id, double delta)
{
    _exiger_transaction(conn, "_ajuster_stock");
    // In the conflict branch, quantite is the stored level and excluded.quantite the delta. A
    // stored 5 with a delta of -2 gives 3; without a row, the delta itself becomes the level. The
    // clause needs a uniqueness rule on the article and depot pair.
    conn.executer(QStringLiteral("INSERT INTO stock (article_id, depot_id, quantite) VALUES (?, ?, ?) "
                                 "ON CONFLICT (article_id, depot_id) DO UPDATE SET quantite = quantite + excluded.quantite"),
                  {article_id, depot_id, delta});
}

// Unlike _ajuster_stock, this replaces the level: a stored 5 fixed at 8 becomes 8, not 13. Only a
// value known in full, such as a physical count, belongs here.
void _fixer_stock(Connexion& conn, qint64 article_id, qint64 depot_id, double quantite)
{
    _exiger_transaction(conn, "_fixer_stock");
    conn.executer(QStringLiteral("INSERT INTO stock (article_id, depot_id, quantite) VALUES (?, ?, ?) "
                                 "ON CONFLICT (article_id, depot_id) DO UPDATE SET quantite = excluded.quantite"),
                  {article_id, depot_id, quantite});
}

double stock_article(qint64 article_id, qint64 depot_id)
{
    const auto ligne = base_donnees::connexion().premiere_ligne(
        QStringLiteral("SELECT quantite FROM stock WHERE article_id = ? AND depot_id = ?"), {article_id, depot_id});
    // A pair that has never had stock has no row and reads as zero, so this result cannot tell "no
    // row" from "level zero".
    return ligne ? nombre(ligne->valeur(0)) : 0.0;
}

double stock_total_article(qint64 article_id)
{
    // SUM over no rows is NULL in SQL, which COALESCE turns into zero. Inactive depots count in
    // the total as well.
    return nombre(base_donnees::connexion().valeur(
        QStringLiteral("SELECT COALESCE(SUM(quantite), 0.0) FROM stock WHERE article_id = ?"), {article_id}));
}

// Lists levels in one of two shapes. With implicit stocks, every article is paired with every
// depot and a missing level shows as zero; otherwise only stored rows come out. With 3 articles, 2
// depots and 4 stock rows, that makes 6 rows against 4 before filtering.
QList<Enregistrement> lister_stock(std::optional<qint64> depot_id, bool actifs_seuls, bool inclure_stocks_implicites)
{
    const QString colonnes = QStringLiteral(
        "SELECT a.id AS article_id, d.id AS depot_id, %1 AS quantite, a.nom AS article_nom, a.unite, "
        "a.seuil_reappro, a.actif AS article_actif, d.actif AS depot_actif, d.nom AS depot_nom ");
    QString sql = inclure_stocks_implicites
                      ? colonnes.arg(QStringLiteral("COALESCE(s.quantite, 0.0)")) +
                            QStringLiteral("FROM articles a CROSS JOIN depots d "
                                           "LEFT JOIN stock s ON s.article_id = a.id AND s.depot_id = d.id ")
                      : colonnes.arg(QStringLiteral("s.quantite")) +
                            QStringLiteral("FROM stock s JOIN articles a ON a.id = s.article_id "
                                           "JOIN depots d ON d.id = s.depot_id ");
    // A condition that is always true lets each optional filter start with AND, whichever ones are
    // present.
    sql += QStringLiteral("WHERE 1 = 1");
    QVariantList parametres;
    // The filters bear on a and d, never on s: a condition on s would drop the pairs without a
    // stock row that the LEFT JOIN keeps.
    if (depot_id) {
        sql += QStringLiteral(" AND d.id = ?");
        parametres.append(*depot_id);
    }
    if (actifs_seuls)
        sql += QStringLiteral(" AND a.actif = 1 AND d.actif = 1");
    // NOCASE in SQLite folds only the ASCII letters, so names starting with an accented capital
    // sort after the plain ones.
    sql += QStringLiteral(" ORDER BY a.nom COLLATE NOCASE, d.nom COLLATE NOCASE");
    return base_donnees::connexion().enregistrements(sql, parametres);
}

// --- Mouvements -------------------------------------------------------------------

qint64 creer_mouvement(qint64 article_id, qint64 depot_id, const QString& type_mouvement, const Valeur& quantite,
                       const QString& date_mouvement, const QString& notes, const QString& motif)
{
    // The typed sign is ignored because the type decides the direction: an exit of -4 is stored as
    // 4 and takes 4 out of stock.
    const double q = std::fabs(nombre(quantite));
    if (q == 0.0)
        throw commun::ErreurValeur(QStringLiteral("La quantité doit être différente de zéro."));
    if (!type_manuel(type_mouvement))
        throw commun::ErreurValeur(QStringLiteral("Type de mouvement inconnu pour creer_mouvement : ") +
                                   type_mouvement);
    const bool perte = type_mouvement == cfg::MOUVEMENT_PERTE;
    // A reason is kept only for a loss. Entries and exits store an empty one, whatever the caller
    // passes, so est_transfert does not take them for halves of a transfer.
    const QString motif_retenu = perte ? commun::texte::nettoyer(motif) : QString();
    if (perte && motif_retenu.isEmpty())
        throw commun::ErreurValeur(QStringLiteral("Le motif est obligatoire pour une Casse/Perte."));

    Connexion& conn = base_donnees::connexion();
    TransactionEcriture transaction(conn);
    const qint64 id = _inserer_mouvement(conn, date_ou_aujourdhui(date_mouvement), article_id, depot_id,
                                         type_mouvement, q, notes, motif_retenu);
    // Uses the same q as the row just inserted. stock_sans_mouvement recomputes the level from the
    // movements and would report any difference as unexplained stock.
    _ajuster_stock(conn, article_id, depot_id, _effet(type_mouvement, q));
    QString detail = type_mouvement + QStringLiteral(" de ") + commun::nombres::texte_reel(q) +
                     QStringLiteral(" (") + _texte_couple(article_id, depot_id) + QStringLiteral(")");
    if (perte)
        detail += QStringLiteral(" — motif : ") + motif_retenu;
    _journaliser(QStringLiteral("Création"), QStringLiteral("mouvement"), id, detail);
    transaction.valider();
    return id;
}

// Takes back the old effect, then applies the new one, so article, depot, type and quantity can
// all change at once. An entry of 5 turned into an exit of 2 on the same pair moves the stock by
// -5, then -2, hence -7.
void modifier_mouvement(qint64 mouvement_id, qint64 article_id, qint64 depot_id, const QString& type_mouvement,
                        double quantite, const QString& date_mouvement, const QString& notes,
                        const QString& motif)
{
    // Written as a negation so that NaN is refused too. A negative quantity is an error here,
    // whereas creer_mouvement drops the sign.
    if (!(quantite > 0.0))
        throw commun::ErreurValeur(QStringLiteral("La quantité doit être positive."));
    if (!type_manuel(type_mouvement))
        throw commun::ErreurValeur(QStringLiteral("Type de mouvement inconnu."));

    Connexion& conn = base_donnees::connexion();
    TransactionEcriture transaction(conn);
    const Enregistrement ancien = mouvement_vivant(conn, mouvement_id);
    // The old pair comes from the stored row, not from the parameters: the quantity must leave the
    // depot where it was counted, even if the movement now goes elsewhere.
    _ajuster_stock(conn, ancien.valeur(QStringLiteral("article_id")).toLongLong(),
                   ancien.valeur(QStringLiteral("depot_id")).toLongLong(), -effet_de(ancien));

    const bool perte = type_mouvement == cfg::MOUVEMENT_PERTE;
    const QString motif_retenu = perte ? commun::texte::nettoyer(motif) : QString();
    if (perte && motif_retenu.isEmpty())
        throw commun::ErreurValeur(QStringLiteral("Un motif est obligatoire pour une Casse/Perte."));

    // uid and cree_le stay as they were, so the row keeps its identity between machines; only
    // modifie_le moves forward.
    conn.executer(QStringLiteral("UPDATE mouvements SET date_mouvement = ?, article_id = ?, depot_id = ?, "
                                 "type_mouvement = ?, quantite = ?, notes = ?, motif = ?, modifie_le = ? "
                                 "WHERE id = ?"),
                  {date_ou_aujourdhui(date_mouvement), article_id, depot_id, type_mouvement, quantite, notes,
                   motif_retenu, _maintenant(), mouvement_id});
    _ajuster_stock(conn, article_id, depot_id, _effet(type_mouvement, quantite));
    _journaliser(QStringLiteral("Modification"), QStringLiteral("mouvement"), mouvement_id,
                 type_mouvement + QLatin1Char(' ') + commun::nombres::texte_general(quantite) +
                     QStringLiteral(" (") + _texte_couple(article_id, depot_id) + QStringLiteral(")"));
    transaction.valider();
}

// The row is marked and not erased, so the deletion can still be passed on to other machines,
// while its effect leaves the stock in the same transaction.
void supprimer_mouvement(qint64 mouvement_id)
{
    Connexion& conn = base_donnees::connexion();
    TransactionEcriture transaction(conn);
    const Enregistrement mouvement = mouvement_vivant(conn, mouvement_id);
    if (!commun::texte_valeur(mouvement.valeur(QStringLiteral("ref_externe"))).isEmpty())
        throw commun::ErreurValeur(QStringLiteral("Ce mouvement est lié à une opération TavuClient. Supprimez ou "
                                                  "modifiez l'opération depuis TavuClient."));
    _ajuster_stock(conn, mouvement.valeur(QStringLiteral("article_id")).toLongLong(),
                   mouvement.valeur(QStringLiteral("depot_id")).toLongLong(), -effet_de(mouvement));
    // Toujours plus récent que la dernière version : la synchronisation le garde.
    const QString horodatage = _horodatage_suppression(
        commun::texte_valeur(mouvement.valeur(QStringLiteral("modifie_le"))), _maintenant());
    // One stamp serves both columns, so the deletion is also the latest version of the row.
    conn.executer(QStringLiteral("UPDATE mouvements SET supprime_le = ?, modifie_le = ? WHERE id = ?"),
                  {horodatage, horodatage, mouvement_id});
    _journaliser(QStringLiteral("Suppression"), QStringLiteral("mouvement"), mouvement_id,
                 QStringLiteral("Mouvement supprimé et effet stock annulé"));
    transaction.valider();
}

// The joins are inner ones: a movement whose article or depot no longer exists is not listed.
// Deleted movements appear only on request.
QList<Enregistrement> lister_mouvements(std::optional<qint64> article_id, std::optional<qint64> depot_id, int limite,
                                        bool inclure_supprimes)
{
    QString sql = QStringLiteral("SELECT m.*, a.nom AS article_nom, a.unite, d.nom AS depot_nom FROM mouvements m "
                                 "JOIN articles a ON a.id = m.article_id JOIN depots d ON d.id = m.depot_id "
                                 "WHERE 1 = 1");
    QVariantList parametres;
    if (!inclure_supprimes)
        sql += QStringLiteral(" AND COALESCE(m.supprime_le, '') = ''");
    if (article_id) {
        sql += QStringLiteral(" AND m.article_id = ?");
        parametres.append(*article_id);
    }
    if (depot_id) {
        sql += QStringLiteral(" AND m.depot_id = ?");
        parametres.append(*depot_id);
    }
    // The id settles the order within a same date, latest insertion first. The limit is bound last
    // because its marker closes the query; SQLite reads a negative limit as no limit.
    sql += QStringLiteral(" ORDER BY m.date_mouvement DESC, m.id DESC LIMIT ?");
    parametres.append(limite);
    return base_donnees::connexion().enregistrements(sql, parametres);
}

// --- Comptage physique ------------------------------------------------------------

qint64 enregistrer_inventaire(qint64 article_id, qint64 depot_id, const Valeur& quantite_comptee,
                              const QString& date_mouvement, const QString& notes)
{
    // The count is taken with its sign, without the absolute value used for manual movements.
    const double compte = nombre(quantite_comptee);
    const QString date = date_ou_aujourdhui(date_mouvement);

    Connexion& conn = base_donnees::connexion();
    TransactionEcriture transaction(conn);
    // Read inside the write transaction, so the level cannot change before it is fixed. With 10
    // stored and 8 counted, the gap is -2.
    const double ecart = compte - stock_article(article_id, depot_id);
    // The signed gap is stored as the quantity, which _effet returns unchanged. A gap of zero is
    // recorded too, leaving a trace that the count took place.
    const qint64 id =
        _inserer_mouvement(conn, date, article_id, depot_id, cfg::MOUVEMENT_INVENTAIRE, ecart, notes, QString());
    // Le stock est fixé au compté : un niveau qui avait dérivé est corrigé aussi.
    _fixer_stock(conn, article_id, depot_id, compte);
    _journaliser(QStringLiteral("Inventaire"), QStringLiteral("mouvement"), id,
                 QStringLiteral("Comptage ") + commun::nombres::texte_reel(compte) + QStringLiteral(" (écart ") +
                     _general_signe(ecart) + QStringLiteral(") — ") + _texte_couple(article_id, depot_id));
    transaction.valider();
    return id;
}

}  // namespace tavustock::depot
