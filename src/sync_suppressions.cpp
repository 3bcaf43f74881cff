/*
 * Handles deletion marks, each made of a kind, a key and a date. A received mark enters through
 * appliquer: _module picks the database, pertes reads what was modified after the mark, effacer
 * removes the row, the losses are journalled, and the mark is stored last. In the other direction,
 * bloque looks up the stored mark through date_suppression to decide whether an incoming row may
 * enter. Dates are compared as plain text, so they must share one format whose alphabetical order
 * is also chronological.
 */
#include "sync_suppressions.h"

#include "app/base_donnees.h"
#include "app/config.h"
#include "app/dates.h"
#include "app/depot_clients.h"
#include "app/depot_journal.h"
#include "app/depot_operations.h"
#include "commun/erreurs.h"
#include "commun/nombres.h"
#include "commun/sqlite.h"
#include "commun/texte.h"
#include "tavustock/base_donnees.h"
#include "tavustock/depot.h"

namespace sync_suppressions {

namespace {

using commun::sqlite::Connexion;
using commun::sqlite::TransactionEcriture;
namespace texte = commun::texte;

QString texte_de(const Enregistrement& ligne, const QString& colonne)
{
    return commun::texte_valeur(ligne.valeur(colonne));
}

// Id de la ligne trouvée par son uid ; rien pour un uid vide.
std::optional<qint64> id_par_uid(const QString& uid,
                                 std::optional<Enregistrement> (*chercher)(const QString&))
{
    if (uid.isEmpty())
        return std::nullopt;
    const std::optional<Enregistrement> ligne = chercher(uid);
    if (!ligne)
        return std::nullopt;
    return ligne->valeur(QStringLiteral("id")).toLongLong();
}

// Efface le prix spécial que vise la clé « uid|article replié » quand il
// n'est pas plus récent que la marque.
bool effacer_tarif_client(const QString& cle, const QString& supprime_le)
{
    // The key is cut at its first bar: « u1|vis|6 » gives the uid « u1 » and the article « vis|6
    // ». Without a bar the whole key is the uid and the article is empty, which can match only a
    // price whose cleaned article is empty too.
    const qsizetype barre = cle.indexOf(QLatin1Char('|'));
    const QString uid = barre < 0 ? cle : cle.left(barre);
    const QString article = barre < 0 ? QString() : cle.mid(barre + 1);
    const std::optional<qint64> client_id = id_par_uid(uid, app::depot::client_par_uid);
    if (!client_id)
        return false;
    const std::optional<Enregistrement> tarif = _trouver_tarif_client(*client_id, article);
    // The comparison is strict: a price modified at the very date of the mark is deleted, in
    // agreement with bloque, which refuses an incoming price of that same date. A price with an
    // empty modifie_le sorts before any date and is deleted as well.
    if (!tarif || texte_de(*tarif, QStringLiteral("modifie_le")) > supprime_le)
        return false;
    auto& conn = app::base_donnees::connexion();
    TransactionEcriture portee(conn);
    // L'article tel que stocké ; la colonne compare sans égard à la casse ASCII.
    conn.executer(QStringLiteral("DELETE FROM tarifs_clients WHERE client_id = ? AND article = ?"),
                  {*client_id, tarif->valeur(QStringLiteral("article"))});
    portee.valider();
    return true;
}

// --- Ce qu'une marque efface de plus récent qu'elle ---

const QString MODIFIE_LE = QStringLiteral("modifie_le");

QString montant_de(const Enregistrement& operation)
{
    namespace c = app::config;
    // The delivered amount wins and the paid one is the fallback: 0 delivered and 250 paid shows
    // 250, while 100 delivered and 250 paid shows 100. An unset field converts to 0.
    const double livre = operation.valeur(c::CHAMP_MONTANT_LIVRAISON).toDouble();
    const double paye = operation.valeur(c::CHAMP_MONTANT_PAYE).toDouble();
    return commun::nombres::texte_francais(livre != 0.0 ? livre : paye, 2) + QStringLiteral(" DH");
}

// Toutes les valeurs non vides de l'opération, pour qu'on puisse la ressaisir.
QString contenu_de(const Enregistrement& operation)
{
    // Fields follow the order of COLONNES_OPERATION. Each value is cleaned before the test, so a
    // field holding only blanks is left out.
    QStringList valeurs;
    for (const QString& champ : app::depot::COLONNES_OPERATION) {
        const QString valeur = texte::nettoyer(commun::texte_valeur(operation.valeur(champ)));
        if (!valeur.isEmpty())
            valeurs.append(champ + QStringLiteral(" = ") + valeur);
    }
    return valeurs.join(QStringLiteral(" ; "));
}

Perte perte_operation(const Enregistrement& operation, const Enregistrement& client, const QString& supprime_le)
{
    const QString description =
        QStringLiteral("opération du %1 (%2, %3, client « %4 »)")
            .arg(app::dates::vers_affichage(operation.valeur(app::config::CHAMP_DATE)),
                 texte_de(operation, app::config::CHAMP_TYPE_OPERATION), montant_de(operation),
                 texte_de(client, QStringLiteral("nom")));
    // The text « Contenu : » is also the place where appliquer cuts the detail, so both must
    // change together. Each arg call fills its markers in one pass and applies only to its own
    // literal, so a « %1 » typed in a client name or a field is kept as it is.
    return {QStringLiteral("opération"), operation.valeur(QStringLiteral("id")).toLongLong(),
            client.valeur(QStringLiteral("id")).toLongLong(), texte_de(client, QStringLiteral("nom")),
            description + QStringLiteral(", modifiée le %1, effacée par une suppression du %2 faite sur un autre "
                                         "poste. Contenu : %3")
                              .arg(texte_de(operation, MODIFIE_LE), supprime_le, contenu_de(operation))};
}

std::optional<Perte> perte_client(const Enregistrement& client, const QString& supprime_le)
{
    // A client whose date equals that of the mark is not a loss; only a later change counts.
    if (texte_de(client, MODIFIE_LE) <= supprime_le)
        return std::nullopt;
    const QString nom = texte_de(client, QStringLiteral("nom"));
    const qint64 id = client.valeur(QStringLiteral("id")).toLongLong();
    return Perte{QStringLiteral("client"), id, id, nom,
                 QStringLiteral("client « %1 », modifié le %2, effacé par une suppression du %3 faite sur un autre "
                                "poste.")
                     .arg(nom, texte_de(client, MODIFIE_LE), supprime_le)};
}

// Efface la ligne visée par la marque ; vrai quand elle existait.
bool effacer(const QString& type_donnee, const QString& cle, const QString& supprime_le)
{
    // Each kind is looked up before it is deleted, so a mark for a row that is not here, or one
    // received twice, deletes nothing and gives false. Only the special price weighs the date: the
    // other kinds go even when modified later, which is why pertes has to be read beforehand.
    if (type_donnee == QStringLiteral("clients")) {
        const auto id = id_par_uid(cle, app::depot::client_par_uid);
        if (id)
            app::depot::supprimer_client(*id, true);
        return id.has_value();
    }
    if (type_donnee == QStringLiteral("operations")) {
        const auto id = id_par_uid(cle, app::depot::operation_par_uid);
        if (id)
            app::depot::supprimer_operation(*id);
        return id.has_value();
    }
    if (type_donnee == QStringLiteral("tarifs_clients"))
        return effacer_tarif_client(cle, supprime_le);
    if (type_donnee == QStringLiteral("paiements_fournisseurs")) {
        const auto id = id_par_uid(cle, tavustock::depot::paiement_fournisseur_par_uid);
        if (id)
            tavustock::depot::supprimer_paiement_fournisseur(*id);
        return id.has_value();
    }
    // Purchases are the remaining case, with no test of the kind. This relies on appliquer having
    // called _module first, which refuses unknown kinds; a new kind added to the lists needs its
    // own branch above, or its key would be searched among purchases.
    const auto id = id_par_uid(cle, tavustock::depot::achat_par_uid);
    if (id)
        tavustock::depot::supprimer_achat(*id);
    return id.has_value();
}

}  // namespace

Base _module(const QString& type_donnee)
{
    if (TYPES_TAVUCLIENT.contains(type_donnee))
        return Base::Client;
    if (TYPES_TAVUSTOCK.contains(type_donnee))
        return Base::Stock;
    throw commun::ErreurValeur(QStringLiteral("Type de suppression inconnu : ") + type_donnee);
}

QList<Enregistrement> lister_toutes()
{
    return app::depot::lister_suppressions() + tavustock::depot::lister_suppressions();
}

std::optional<QString> date_suppression(const QString& type_donnee, const QString& cle)
{
    if (_module(type_donnee) == Base::Client)
        return app::depot::suppression_connue(type_donnee, cle);
    return tavustock::depot::suppression_connue(type_donnee, cle);
}

bool bloque(const QString& type_donnee, const QString& cle, const QString& modifie_le)
{
    const std::optional<QString> date = date_suppression(type_donnee, cle);
    if (!date)
        return false;
    // Un uid ne revient jamais ; un prix spécial remis après la marque passe.
    if (type_donnee != QStringLiteral("tarifs_clients"))
        return true;
    // An equal date still blocks. The default empty modifie_le sorts before any date, so a marked
    // special price given without a date is blocked too.
    return modifie_le <= *date;
}

std::optional<Enregistrement> _trouver_tarif_client(qint64 client_id, const QString& article_replie)
{
    // The match is made here rather than in SQL because the column ignores case for ASCII letters
    // only, while replier_casse is applied to both sides. The caller must pass the article already
    // folded. If two stored articles fold to the same text, the first row returned wins, and the
    // query sets no order.
    const QList<Enregistrement> tarifs = app::base_donnees::connexion().enregistrements(
        QStringLiteral("SELECT article, prix_special, modifie_le FROM tarifs_clients WHERE client_id = ?"),
        {client_id});
    for (const Enregistrement& tarif : tarifs)
        if (texte::replier_casse(texte::nettoyer(texte_de(tarif, QStringLiteral("article")))) == article_replie)
            return tarif;
    return std::nullopt;
}

QList<Perte> pertes(const QString& type_donnee, const QString& cle, const QString& supprime_le)
{
    // This only reads. Kinds other than clients and operations give an empty list; for a special
    // price there is nothing to report, since effacer spares the more recent one.
    QList<Perte> liste;
    if (type_donnee == QStringLiteral("clients")) {
        const std::optional<Enregistrement> client = app::depot::client_par_uid(cle);
        if (!client)
            return liste;
        if (auto perte = perte_client(*client, supprime_le))
            liste.append(*perte);
        // Operations are weighed one by one, whatever the date of the client: an unchanged client
        // with two operations, one of them modified after the mark, gives exactly one loss.
        for (const Enregistrement& operation :
             app::depot::lister_operations(client->valeur(QStringLiteral("id")).toLongLong()))
            if (texte_de(operation, MODIFIE_LE) > supprime_le)
                liste.append(perte_operation(operation, *client, supprime_le));
    } else if (type_donnee == QStringLiteral("operations")) {
        const std::optional<Enregistrement> operation = app::depot::operation_par_uid(cle);
        if (!operation || texte_de(*operation, MODIFIE_LE) <= supprime_le)
            return liste;
        // When the client cannot be found, an empty record stands in, so the loss is still
        // reported, with client id 0 and no name.
        const auto client = app::depot::obtenir_client(operation->valeur(QStringLiteral("client_id")).toLongLong());
        liste.append(perte_operation(*operation, client.value_or(Enregistrement()), supprime_le));
    }
    return liste;
}

bool appliquer(const QString& type_donnee, const QString& cle, const QString& supprime_le, QStringList* perdues)
{
    // Resolved first so that an unknown kind throws before anything is read, deleted or
    // journalled.
    const Base base = _module(type_donnee);
    // Ce qui a changé après la suppression part avec elle, mais pas en silence :
    // le journal en garde le contenu.
    const QList<Perte> perdues_ici = pertes(type_donnee, cle, supprime_le);
    // The losses were collected just above because the rows are gone after this call. They are
    // journalled only afterwards, so a deletion that throws leaves no entry about data that is
    // still there.
    const bool efface = effacer(type_donnee, cle, supprime_le);
    for (const Perte& perte : perdues_ici) {
        app::depot::journaliser_conflit_sync(perte.entite, perte.id, perte.client_id, perte.client_nom, perte.detail);
        // Keeps what precedes « Contenu : »: the caller gets the sentence alone, while the journal
        // has the full field values. A client loss has no such part and passes whole.
        if (perdues)
            perdues->append(perte.detail.section(QStringLiteral(" Contenu : "), 0, 0));
    }

    // La marque, avec la date reçue, dans sa propre transaction sur sa base.
    Connexion& conn = base == Base::Client ? app::base_donnees::connexion() : tavustock::base_donnees::connexion();
    // The mark is stored even when no row was found or a newer special price was spared; bloque
    // needs it to refuse the row if another machine sends it later.
    TransactionEcriture portee(conn);
    if (base == Base::Client)
        app::depot::noter_suppression(type_donnee, cle, supprime_le, &conn);
    else
        tavustock::depot::noter_suppression(type_donnee, cle, supprime_le, &conn);
    portee.valider();
    return efface;
}

}  // namespace sync_suppressions
