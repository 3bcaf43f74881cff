// Échange des prix de base puis des prix spéciaux, reconnus par leur article
// (et leur client) plutôt que par un uid ; la date la plus récente l'emporte.
#include "sync_moteur.h"

#include "app/base_donnees.h"
#include "app/depot_clients.h"
#include "app/depot_journal.h"
#include "app/tarifs.h"
#include "commun/sqlite.h"
#include "commun/texte.h"
#include "sync_suppressions.h"

#include <map>
#include <utility>

namespace sync_moteur {

namespace {

namespace texte = commun::texte;
using commun::sqlite::TransactionEcriture;

// Exchanges base prices, then client prices, with the main post. Each half lists the remote rows,
// indexes them by folded article name (with the client uid for client prices), sends the local
// rows that are newer or unknown there, then writes the received ones inside one transaction. The
// two _ecrire_ functions decide between insertion, update and refusal by date, and their return
// value drives the received counter. Article names are trimmed before being looked up or written.
const QString ARTICLE = QStringLiteral("article");
const QString MODIFIE_LE = QStringLiteral("modifie_le");
const QString CLIENT_UID = QStringLiteral("client_uid");

QString champ(const Enregistrement& ligne, const QString& nom)
{
    return commun::texte_valeur(ligne.valeur(nom));
}

// Nom d'article sans ses blancs des bouts.
QString nom_net(const Enregistrement& ligne)
{
    return texte::nettoyer(champ(ligne, ARTICLE));
}

// La date reçue, ou maintenant pour un prix reçu sans date.
QString date_ecrite(const QString& recue)
{
    // Used on insertion only; an undated price never gets as far as an update.
    return recue.isEmpty() ? _maintenant() : recue;
}

// Vrai quand l'index tient déjà cette version de la ligne, ou une plus récente.
template <typename Cle>
bool deja_au_principal(const std::map<Cle, Enregistrement>& index, const Cle& cle, const Enregistrement& locale)
{
    const auto distant = index.find(cle);
    // Equal dates count as already there, so an unchanged price is not sent again. The comparison
    // is on text and needs the same date format on both sides.
    return distant != index.end() && champ(distant->second, MODIFIE_LE) >= champ(locale, MODIFIE_LE);
}

void synchroniser_prix_base(const SessionPartagee& session, ResumeSynchronisation& resume)
{
    const QString table = QStringLiteral("tarifs_articles");
    const QList<Enregistrement> distants = _lister(session, table);
    // Clé : le nom reçu replié tel quel, sans en retirer les blancs.
    std::map<QString, Enregistrement> index;
    for (const Enregistrement& recu : distants)
        if (!nom_net(recu).isEmpty())
            index[texte::replier_casse(champ(recu, ARTICLE))] = recu;

    auto& conn = app::base_donnees::connexion();
    for (const Enregistrement& ligne :
         conn.enregistrements(QStringLiteral("SELECT article, prix_base, modifie_le FROM tarifs_articles"))) {
        const QString nom = nom_net(ligne);
        // The right is tested last, so it is asked only for rows that would otherwise be sent.
        if (nom.isEmpty() || deja_au_principal(index, texte::replier_casse(nom), ligne) || !_modifiable(session, table))
            continue;
        if (_envoyer(session, table, _enregistrement_pousse(table, ligne), resume))
            ++resume.tarifs_envoyes;
    }

    // Opened after the sends, so the write transaction does not span the network exchange. The
    // received base prices share it, and an exception before valider() means none of them reaches
    // that validation.
    TransactionEcriture portee(conn);
    for (const Enregistrement& recu : distants) {
        const QString nom = nom_net(recu);
        // False means the price here is at least as recent; it is not an error, and the loop goes
        // on.
        if (!nom.isEmpty() && _ecrire_prix_base(nom, recu.valeur(QStringLiteral("prix_base")), champ(recu, MODIFIE_LE)))
            ++resume.tarifs_recus;
    }
    portee.valider();
}

void synchroniser_prix_speciaux(const SessionPartagee& session, ResumeSynchronisation& resume)
{
    const QString table = QStringLiteral("tarifs_clients");
    const QList<Enregistrement> distants = _lister(session, table);
    using Cle = std::pair<QString, QString>;  // uid du client, article replié
    std::map<Cle, Enregistrement> index;
    for (const Enregistrement& recu : distants)
        if (!champ(recu, CLIENT_UID).isEmpty() && !nom_net(recu).isEmpty())
            index[{champ(recu, CLIENT_UID), texte::replier_casse(champ(recu, ARTICLE))}] = recu;

    auto& conn = app::base_donnees::connexion();
    // The uid comes from the clients table, as tarifs_clients knows only the local client id; a
    // price whose client row is missing drops out of the join.
    const QList<Enregistrement> locaux = conn.enregistrements(
        QStringLiteral("SELECT c.uid AS client_uid, t.article, t.prix_special, t.modifie_le "
                       "FROM tarifs_clients t JOIN clients c ON c.id = t.client_id"));
    for (const Enregistrement& ligne : locaux) {
        const QString nom = nom_net(ligne);
        const QString client_uid = texte::nettoyer(champ(ligne, CLIENT_UID));
        if (nom.isEmpty() || client_uid.isEmpty()
            || deja_au_principal(index, Cle{client_uid, texte::replier_casse(nom)}, ligne)
            || !_modifiable(session, table))
            continue;
        if (_envoyer(session, table, _enregistrement_pousse(table, ligne, {{CLIENT_UID, client_uid}}), resume))
            ++resume.tarifs_envoyes;
    }

    TransactionEcriture portee(conn);
    for (const Enregistrement& recu : distants) {
        // The received uid is turned back into a local client. A price for a client unknown here
        // is skipped, so clients have to be synchronised first for it to be written.
        const std::optional<Enregistrement> client = app::depot::client_par_uid(champ(recu, CLIENT_UID));
        const QString nom = nom_net(recu);
        if (!client || nom.isEmpty())
            continue;
        const QString modifie_le = champ(recu, MODIFIE_LE);
        // A deletion mark can hold back a received price, which keeps a price deleted here from
        // returning. The key uses the stored client uid and the trimmed name, and the received
        // date is handed over for the decision.
        if (sync_suppressions::bloque(table, app::tarifs::cle_tarif_client(champ(*client, QStringLiteral("uid")), nom),
                                      modifie_le))
            continue;
        if (_ecrire_prix_special(client->valeur(QStringLiteral("id")).toLongLong(), nom,
                                 recu.valeur(QStringLiteral("prix_special")), modifie_le))
            ++resume.tarifs_recus;
    }
    portee.valider();
}

}  // namespace

bool _ecrire_prix_base(const QString& article, const commun::Valeur& prix, const QString& modifie_le)
{
    auto& conn = app::base_donnees::connexion();
    // NOCASE makes « Vis » and « VIS » the same article, so a difference in letter case leads to
    // an update rather than a second row.
    const auto local = conn.premiere_ligne(
        QStringLiteral("SELECT article, modifie_le FROM tarifs_articles WHERE article = ? COLLATE NOCASE"), {article});
    // No local price: the received one is inserted whatever its date, an empty date being replaced
    // by the current time.
    if (!local) {
        conn.executer(QStringLiteral("INSERT INTO tarifs_articles (article, prix_base, modifie_le) VALUES (?, ?, ?)"),
                      {article, prix, date_ecrite(modifie_le)});
        return true;
    }
    const Enregistrement ligne = local->enregistrement();
    // Only a strictly later date overwrites. A price received without a date therefore never
    // replaces an existing one, as no text sorts before an empty one.
    if (!(champ(ligne, MODIFIE_LE) < modifie_le))
        return false;
    // L'orthographe stockée du nom reste.
    conn.executer(QStringLiteral("UPDATE tarifs_articles SET prix_base = ?, modifie_le = ? WHERE article = ?"),
                  {prix, modifie_le, ligne.valeur(ARTICLE)});
    return true;
}

bool _ecrire_prix_special(qint64 client_id, const QString& article, const commun::Valeur& prix,
                          const QString& modifie_le)
{
    auto& conn = app::base_donnees::connexion();
    // Same rule as for base prices, but within one client: the same article may have a different
    // price for another client.
    const auto local = conn.premiere_ligne(QStringLiteral("SELECT article, modifie_le FROM tarifs_clients "
                                                          "WHERE client_id = ? AND article = ? COLLATE NOCASE"),
                                           {client_id, article});
    if (!local) {
        conn.executer(QStringLiteral("INSERT INTO tarifs_clients (client_id, article, prix_special, modifie_le) "
                                     "VALUES (?, ?, ?, ?)"),
                      {client_id, article, prix, date_ecrite(modifie_le)});
        return true;
    }
    const Enregistrement ligne = local->enregistrement();
    if (!(champ(ligne, MODIFIE_LE) < modifie_le))
        return false;
    // The stored name is used in the condition because this comparison, unlike the search above,
    // is case-sensitive: with « Vis » stored and « VIS » received, the received spelling would
    // update nothing.
    conn.executer(
        QStringLiteral("UPDATE tarifs_clients SET prix_special = ?, modifie_le = ? WHERE client_id = ? AND article = ?"),
        {prix, modifie_le, client_id, ligne.valeur(ARTICLE)});
    return true;
}

void _synchroniser_tarifs(const SessionPartagee& session, ResumeSynchronisation& resume)
{
    // Deux points de validation : les prix de base restent même quand les
    // prix spéciaux échouent ensuite.
    synchroniser_prix_base(session, resume);
    synchroniser_prix_speciaux(session, resume);
}

}  // namespace sync_moteur
