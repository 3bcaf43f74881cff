// Échanges entre postes : marques de suppression définitive et mouvements
// reçus, le stock gardant l'effet de chaque mouvement vivant une seule fois.
#include "tavustock/depot.h"
#include "tavustock/depot_interne.h"

#include "commun/suppressions_sync.h"
#include "commun/erreurs.h"
#include "commun/nombres.h"
#include "tavustock/base_donnees.h"

namespace tavustock::depot {

using commun::sqlite::TransactionEcriture;

namespace {

QString texte(const Enregistrement& e, const QString& champ) { return commun::texte_valeur(e.valeur(champ)); }

// Le texte reçu quand il n'est ni absent, ni nul, ni vide ; sinon `defaut`.
QString texte_ou(const Enregistrement& e, const QString& champ, const QString& defaut)
{
    const QString t = texte(e, champ);
    return t.isEmpty() ? defaut : t;
}

// Both methods that take in a received movement read its quantity here before opening their
// transaction, so a refusal at this point leaves the database untouched.
double quantite_recue(const Enregistrement& e)
{
    return _reel_recu(e.valeur(QStringLiteral("quantite")), QStringLiteral("Quantité reçue"));
}

}  // namespace

// --- Marques de suppression ------------------------------------------------------

void noter_suppression(const QString& type_donnee, const QString& cle, const QString& supprime_le, Connexion* conn)
{
    // An empty key designates no record, so no mark is written and no transaction is opened.
    if (cle.isEmpty())
        return;
    // A caller already working on a connection passes it so that the mark is written through it;
    // null means the usual connection.
    Connexion& c = conn ? *conn : base_donnees::connexion();
    commun::sqlite::TransactionEcriture portee(c);
    // A known deletion date is kept as received; only an empty one is replaced by the present
    // time.
    commun::suppressions_sync::noter(c, type_donnee, cle, supprime_le.isEmpty() ? _maintenant() : supprime_le);
    portee.valider();
}

std::optional<QString> suppression_connue(const QString& type_donnee, const QString& cle)
{
    return commun::suppressions_sync::connue(base_donnees::connexion(), type_donnee, cle);
}

QList<Enregistrement> lister_suppressions()
{
    // The whole table is returned with no ORDER BY, so callers must not rely on the order of the
    // marks.
    return base_donnees::connexion().enregistrements(
        QStringLiteral("SELECT type_donnee, cle, supprime_le FROM suppressions_sync"));
}

// --- Mouvements reçus --------------------------------------------------------------

std::optional<Enregistrement> mouvement_par_uid(const QString& uid)
{
    // Les mouvements liés ont un uid vide : aucun ne se confond avec un reçu.
    if (uid.isEmpty())
        return std::nullopt;
    // Deleted movements are found as well: a received version must meet its local row even when
    // that row no longer counts in the stock.
    return _premiere_ligne(QStringLiteral("SELECT * FROM mouvements WHERE uid = ?"), {uid});
}

// Adds a movement made on another machine, keeping its uid where _inserer_mouvement would draw a
// new one, so that mouvement_par_uid finds it at the next exchange. The method does not look for
// an existing row: the caller does that first and passes the article and depot ids of this
// database.
qint64 inserer_mouvement_depuis_sync(qint64 article_id, qint64 depot_id, const Enregistrement& enregistrement)
{
    _exiger_champs(enregistrement, {QStringLiteral("date_mouvement"), QStringLiteral("type_mouvement"),
                                    QStringLiteral("quantite"), QStringLiteral("uid"),
                                    QStringLiteral("entreprise_id")});
    const QString type = texte(enregistrement, QStringLiteral("type_mouvement"));
    const double quantite = quantite_recue(enregistrement);
    const QString maintenant = _maintenant();
    const QString cree_le = texte_ou(enregistrement, QStringLiteral("cree_le"), maintenant);
    // The modification date falls back on the creation date, then on now. A record created on
    // 2024-03-01T08:00:00 without modifie_le therefore keeps that date and does not pass for a
    // fresh change.
    const QString modifie_le =
        texte_ou(enregistrement, QStringLiteral("modifie_le"), texte_ou(enregistrement, QStringLiteral("cree_le"), maintenant));
    const QString supprime_le = texte(enregistrement, QStringLiteral("supprime_le"));

    Connexion& conn = base_donnees::connexion();
    TransactionEcriture transaction(conn);
    const qint64 id =
        conn.executer(QStringLiteral("INSERT INTO mouvements (date_mouvement, article_id, depot_id, type_mouvement, "
                                     "quantite, notes, motif, cree_le, uid, entreprise_id, modifie_le, supprime_le) "
                                     "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                      {enregistrement.valeur(QStringLiteral("date_mouvement")), article_id, depot_id, type, quantite,
                       texte(enregistrement, QStringLiteral("notes")), texte(enregistrement, QStringLiteral("motif")),
                       cree_le, enregistrement.valeur(QStringLiteral("uid")),
                       enregistrement.valeur(QStringLiteral("entreprise_id")), modifie_le, supprime_le})
            .dernier_id();
    // Reçu déjà supprimé : gardé comme tel, sans effet.
    if (supprime_le.isEmpty())
        _ajuster_stock(conn, article_id, depot_id, _effet(type, quantite));
    transaction.valider();
    return id;
}

// Replaces a local movement with the received version. The dates of the two versions are not
// compared here: choosing which one wins is up to the caller, and the received one is applied as
// it comes.
void ecraser_mouvement_depuis_sync(qint64 mouvement_id, qint64 article_id, qint64 depot_id,
                                   const Enregistrement& enregistrement)
{
    // Only the type and the quantity are required, since the stock depends on them; the other
    // fields have a fallback or become empty.
    _exiger_champs(enregistrement, {QStringLiteral("type_mouvement"), QStringLiteral("quantite")});
    const QString type = texte(enregistrement, QStringLiteral("type_mouvement"));
    const double quantite = quantite_recue(enregistrement);
    const QString supprime_le = texte(enregistrement, QStringLiteral("supprime_le"));

    Connexion& conn = base_donnees::connexion();
    TransactionEcriture transaction(conn);
    const auto ligne = conn.premiere_ligne(QStringLiteral("SELECT * FROM mouvements WHERE id = ?"), {mouvement_id});
    // The row has gone, so there is nothing to overwrite and the stock stays as it is.
    if (!ligne) {
        transaction.valider();
        return;
    }
    const Enregistrement local = ligne->enregistrement();

    // Effet stocké repris tant que le local comptait ; reçu appliqué s'il compte.
    if (texte(local, QStringLiteral("supprime_le")).isEmpty())
        _ajuster_stock(conn, local.valeur(QStringLiteral("article_id")).toLongLong(),
                       local.valeur(QStringLiteral("depot_id")).toLongLong(),
                       -_effet(local.valeur(QStringLiteral("type_mouvement")).toString(),
                               nombre(local.valeur(QStringLiteral("quantite")))));
    // The two tests are independent and cover four cases. A local entry of 5 against a received
    // exit of 2 gives -5 then -2; if the received one is deleted, only -5; if only the local one
    // was deleted, only -2; if both are, nothing moves.
    if (supprime_le.isEmpty())
        _ajuster_stock(conn, article_id, depot_id, _effet(type, quantite));

    const QString date = QStringLiteral("date_mouvement");
    // A missing date or an empty uid keeps the local value, but missing notes or motif erase the
    // local ones. cree_le and entreprise_id are not rewritten.
    conn.executer(QStringLiteral("UPDATE mouvements SET date_mouvement = ?, article_id = ?, depot_id = ?, "
                                 "type_mouvement = ?, quantite = ?, notes = ?, motif = ?, uid = ?, modifie_le = ?, "
                                 "supprime_le = ? WHERE id = ?"),
                  {enregistrement.contient(date) ? enregistrement.valeur(date) : local.valeur(date), article_id,
                   depot_id, type, quantite, texte(enregistrement, QStringLiteral("notes")),
                   texte(enregistrement, QStringLiteral("motif")),
                   texte_ou(enregistrement, QStringLiteral("uid"), texte(local, QStringLiteral("uid"))),
                   texte_ou(enregistrement, QStringLiteral("modifie_le"), _maintenant()), supprime_le, mouvement_id});
    transaction.valider();
}

}  // namespace tavustock::depot
