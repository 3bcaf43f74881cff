// Ce que le poste principal sert et reçoit des tables de la base de stock :
// dépôts, articles, mouvements, fournisseurs, achats et règlements fournisseurs. Les droits, l'uid et les erreurs sont
// vérifiés avant par les routes.
#include "serveur_reseau.h"
#include "serveur_reseau_interne.h"

#include "app/depot_journal.h"
#include "app/depot_operations.h"
#include "app/liaison_stock.h"
#include "commun/enregistrement.h"
#include "sync_moteur.h"
#include "tavustock/depot.h"

#include <QHash>
#include <QJsonArray>

namespace serveur_reseau {

namespace {

namespace stock = tavustock::depot;
using commun::Enregistrement;

// The listing and receiving functions share these keys, so the name served for a link is also the
// one read back.
const QString UID = QStringLiteral("uid");
const QString MODIFIE_LE = QStringLiteral("modifie_le");
const QString ARTICLE_UID = QStringLiteral("article_uid");
const QString DEPOT_UID = QStringLiteral("depot_uid");
const QString MOUVEMENTS = QStringLiteral("mouvements");
const QString INCONNU = QStringLiteral("Article ou dépôt inconnu localement (pas encore synchronisé).");

QString texte(const Enregistrement& ligne, const QString& champ)
{
    return commun::texte_valeur(ligne.valeur(champ));
}

// This is the local key, used to index rows by id and to tell the writers which row to overwrite.
// A missing id reads as 0.
qint64 id_de(const Enregistrement& ligne) { return ligne.valeur(QStringLiteral("id")).toLongLong(); }

// Dates are compared as text, which follows time order as long as the postes write them in one
// sortable format: "2024-05-02" is greater than "2024-05-01". Equal dates give false, so the local
// row stays, and a received row without a date does not win.
bool plus_recent(const Enregistrement& recu, const Enregistrement& local)
{
    return texte(recu, MODIFIE_LE) > texte(local, MODIFIE_LE);
}

// --- dépôts et articles ---

QJsonArray lister_depots()
{
    // The stock:: prefix matters in these functions: without it, the call would name the function
    // of this file itself.
    QJsonArray depots;
    for (const Enregistrement& depot : stock::lister_depots(false))
        depots.append(_servi(QStringLiteral("depots"), depot));
    return depots;
}

QJsonArray lister_articles()
{
    QJsonArray articles;
    for (const Enregistrement& article : stock::lister_articles(false))
        articles.append(_servi(QStringLiteral("articles"), article));
    return articles;
}

// Ajoutée quand l'uid est nouveau ici, écrasée quand la version reçue est
// strictement plus récente ; un nom déjà pris remonte en contrainte (409).
template <typename ParUid, typename Inserer, typename Ecraser>
bool recevoir_ligne(const QString& table, const QJsonObject& donnees, ParUid par_uid, Inserer inserer,
                    Ecraser ecraser)
{
    // The received record supplies the uid and the date, while the writers get the upsert record
    // prepared for the table. For a local row dated "2024-05-01", a version of "2024-05-02"
    // overwrites it, and one of the same date or older changes nothing. The result is false in all
    // these cases, so a caller that must honour deletion marks checks them first, as
    // recevoir_paiement does.
    const Enregistrement recu = sync_moteur::_depuis_json(donnees);
    const Enregistrement upsert = *sync_moteur::_enregistrement_upsert(table, recu);
    const std::optional<Enregistrement> local = par_uid(texte(recu, UID));
    if (!local)
        inserer(upsert);
    else if (plus_recent(recu, *local))
        ecraser(id_de(*local), upsert);
    return false;
}

bool recevoir_depot(const QJsonObject& donnees)
{
    return recevoir_ligne(QStringLiteral("depots"), donnees, stock::depot_par_uid, stock::inserer_depot_depuis_sync,
                          stock::ecraser_depot_depuis_sync);
}

bool recevoir_article(const QJsonObject& donnees)
{
    return recevoir_ligne(QStringLiteral("articles"), donnees, stock::article_par_uid,
                          stock::inserer_article_depuis_sync, stock::ecraser_article_depuis_sync);
}

// --- mouvements ---

// Uid de chaque ligne par son id.
QHash<qint64, QString> uids(const QList<Enregistrement>& lignes)
{
    // Built once per listing, so that each row finds its links in memory instead of querying the
    // base again.
    QHash<qint64, QString> index;
    for (const Enregistrement& ligne : lignes)
        index.insert(id_de(ligne), texte(ligne, UID));
    return index;
}

// Uid de l'opération client d'un mouvement lié « tavuclient:<id> », "" sans elle.
QString uid_operation(const QString& ref_externe)
{
    // With "tavuclient:42", mid() leaves "42" and the operation 42 is looked up. If what follows
    // the prefix is empty or not a number, lu is false and the uid is empty, as it is when the
    // operation no longer exists.
    bool lu = false;
    const qint64 operation_id = ref_externe.mid(app::liaison_stock::PREFIXE_REF.size()).toLongLong(&lu);
    if (!lu)
        return {};
    const std::optional<Enregistrement> operation = app::depot::obtenir_operation(operation_id);
    return operation ? texte(*operation, UID) : QString();
}

QJsonArray lister_mouvements()
{
    const QHash<qint64, QString> articles = uids(stock::lister_articles(false));
    const QHash<qint64, QString> depots = uids(stock::lister_depots(false));
    QJsonArray mouvements;
    for (const Enregistrement& mouvement : stock::lister_mouvements(std::nullopt, std::nullopt, 1000000, true)) {
        // value() gives an empty string for an id not found in the index, so both links are
        // present in the record, possibly empty. The purchases below use lier instead, which
        // leaves such a link out.
        const Enregistrement liens{
            {ARTICLE_UID, articles.value(mouvement.valeur(QStringLiteral("article_id")).toLongLong())},
            {DEPOT_UID, depots.value(mouvement.valeur(QStringLiteral("depot_id")).toLongLong())}};
        QJsonObject objet = _servi(MOUVEMENTS, mouvement, liens);
        const QString ref = texte(mouvement, QStringLiteral("ref_externe"));
        // These two keys are added to the finished JSON, after _servi. The flag is set even when
        // the operation's uid comes out empty, so the receiver can still tell that the movement is
        // linked to an operation.
        if (ref.startsWith(app::liaison_stock::PREFIXE_REF)) {
            objet.insert(QStringLiteral("operation_uid"), uid_operation(ref));
            objet.insert(QStringLiteral("lie_tavuclient"), true);
        }
        mouvements.append(objet);
    }
    return mouvements;
}

bool recevoir_mouvement(const QJsonObject& donnees)
{
    const Enregistrement recu = sync_moteur::_depuis_json(donnees);
    const Enregistrement upsert = *sync_moteur::_enregistrement_upsert(MOUVEMENTS, recu);
    const std::optional<Enregistrement> local = stock::mouvement_par_uid(texte(recu, UID));
    // A deletion travels as an ordinary version of the movement with supprime_le filled in. On a
    // movement known here, it must therefore be more recent than the local version to apply.
    const bool suppression = !texte(recu, QStringLiteral("supprime_le")).isEmpty();
    // Créé puis supprimé sur l'autre poste avant de venir ici : accepté, rien gardé.
    if (!local && suppression)
        return false;
    // Tested before the article and the depot are looked up, so an outdated version is accepted
    // without error even when its links are unknown here.
    if (local && !plus_recent(recu, *local))
        return false;
    const std::optional<Enregistrement> article = stock::article_par_uid(texte(recu, ARTICLE_UID));
    const std::optional<Enregistrement> depot = stock::depot_par_uid(texte(recu, DEPOT_UID));
    if (!local) {
        // A new movement needs both local ids, so it is refused if either is missing. Deletions do
        // not get this far without a local row.
        if (!article || !depot)
            throw ErreurAuthentification(INCONNU);
        stock::inserer_mouvement_depuis_sync(id_de(*article), id_de(*depot), upsert);
        return false;
    }
    // Une suppression s'applique aussi sans l'article ou le dépôt d'ici.
    if (!suppression && (!article || !depot))
        throw ErreurAuthentification(INCONNU);
    // A deletion whose article or depot is unknown keeps the ids already on the local row. Reading
    // local is valid here because the branch without a local row has returned above.
    const qint64 article_id = article ? id_de(*article) : local->valeur(QStringLiteral("article_id")).toLongLong();
    const qint64 depot_id = depot ? id_de(*depot) : local->valeur(QStringLiteral("depot_id")).toLongLong();
    stock::ecraser_mouvement_depuis_sync(id_de(*local), article_id, depot_id, upsert);
    return false;
}

// --- fournisseurs, achats et règlements ---

const QString FOURNISSEURS = QStringLiteral("fournisseurs");
// These names serve as table names for the engine, for the deletion marks and for the registration
// at the end, so the three must stay in step.
const QString ACHATS = QStringLiteral("achats");
const QString PAIEMENTS = QStringLiteral("paiements_fournisseurs");
const QString FOURNISSEUR_UID = QStringLiteral("fournisseur_uid");

QJsonArray lister_fournisseurs()
{
    QJsonArray fournisseurs;
    for (const Enregistrement& f : stock::lister_fournisseurs(false))
        fournisseurs.append(_servi(FOURNISSEURS, f));
    return fournisseurs;
}

bool recevoir_fournisseur(const QJsonObject& donnees)
{
    return recevoir_ligne(FOURNISSEURS, donnees, stock::fournisseur_par_uid, stock::inserer_fournisseur_depuis_sync,
                          stock::ecraser_fournisseur_depuis_sync);
}

// Uid de la ligne visée par `colonne` ; le lien manque quand elle n'est pas ici.
void lier(Enregistrement& liens, const QString& lien, const QHash<qint64, QString>& index, const Enregistrement& ligne,
          const QString& colonne)
{
    // constFind tells an id that is absent from one whose uid is empty, which value() would not.
    // An empty column converts to 0 and so finds nothing unless a row has the id 0.
    const auto trouve = index.constFind(ligne.valeur(colonne).toLongLong());
    if (trouve != index.constEnd())
        liens.definir(lien, *trouve);
}

QJsonArray lister_achats()
{
    const QHash<qint64, QString> fournisseurs = uids(stock::lister_fournisseurs(false));
    const QHash<qint64, QString> articles = uids(stock::lister_articles(false));
    const QHash<qint64, QString> depots = uids(stock::lister_depots(false));
    QJsonArray achats;
    // A fresh liens record is made for each purchase. Sharing one would let a link of the previous
    // purchase remain when lier finds nothing for the current one.
    for (const Enregistrement& achat : stock::lister_achats()) {
        Enregistrement liens;
        lier(liens, FOURNISSEUR_UID, fournisseurs, achat, QStringLiteral("fournisseur_id"));
        lier(liens, ARTICLE_UID, articles, achat, QStringLiteral("article_id"));
        lier(liens, DEPOT_UID, depots, achat, QStringLiteral("depot_id"));
        achats.append(_servi(ACHATS, achat, liens));
    }
    return achats;
}

QJsonArray lister_paiements()
{
    const QHash<qint64, QString> fournisseurs = uids(stock::lister_fournisseurs(false));
    QJsonArray paiements;
    for (const Enregistrement& paiement : stock::lister_paiements_fournisseurs()) {
        // The supplier is the one link of a payment. If it is not in the index, the payment is
        // still listed, without fournisseur_uid coming from the links.
        Enregistrement liens;
        lier(liens, FOURNISSEUR_UID, fournisseurs, paiement, QStringLiteral("fournisseur_id"));
        paiements.append(_servi(PAIEMENTS, paiement, liens));
    }
    return paiements;
}

// Un achat ou un règlement supprimé ici pour de bon ne revient pas.
bool marque(const QString& table, const Enregistrement& recu)
{
    // The existence of the mark is enough: its date is not compared with that of the received row,
    // so a later change made elsewhere does not bring the row back.
    return stock::suppression_connue(table, texte(recu, UID)).has_value();
}

bool recevoir_achat(const QJsonObject& donnees)
{
    const Enregistrement recu = sync_moteur::_depuis_json(donnees);
    // Checked first, because a purchase deleted here has no local row left and would otherwise
    // take the insertion path.
    if (marque(ACHATS, recu))
        return true;
    const Enregistrement upsert = *sync_moteur::_enregistrement_upsert(ACHATS, recu);
    const std::optional<Enregistrement> local = stock::achat_par_uid(texte(recu, UID));
    // Un achat dont le fournisseur, l'article ou le dépôt manque ici attend
    // un prochain envoi : le récepteur n'écrit rien.
    if (!local)
        stock::inserer_achat_depuis_sync(upsert);
    else if (plus_recent(recu, *local))
        stock::ecraser_achat_depuis_sync(id_de(*local), upsert);
    return false;
}

bool recevoir_paiement(const QJsonObject& donnees)
{
    const Enregistrement recu = sync_moteur::_depuis_json(donnees);
    // The mark comes before the supplier check, so a payment deleted here gets true rather than an
    // error when its supplier is gone as well.
    if (marque(PAIEMENTS, recu))
        return true;
    // This check also covers a payment already present here: an update naming an unknown supplier
    // is refused before recevoir_ligne compares the dates.
    if (!stock::fournisseur_par_uid(texte(recu, FOURNISSEUR_UID)))
        throw ErreurAuthentification(QStringLiteral("Fournisseur inconnu localement (pas encore synchronisé)."));
    return recevoir_ligne(PAIEMENTS, donnees, stock::paiement_fournisseur_par_uid,
                          stock::inserer_paiement_fournisseur_depuis_sync,
                          stock::ecraser_paiement_fournisseur_depuis_sync);
}

}  // namespace

void _inscrire_tables_stock()
{
    // The same listing function is given twice: as the full list, and to _liste_par_compteur,
    // which calls it unless depuis equals the table's counter. Both parameters are plain function
    // pointers, so a lambda with captures cannot be passed. The empty third field means that no
    // types are declared for these tables.
    const auto inscrire = [](const QString& table, QJsonArray (*lister)(), bool (*recevoir)(const QJsonObject&)) {
        inscrire_table_sync(table, {lister, recevoir, {}, _liste_par_compteur(table, lister)});
    };
    inscrire(QStringLiteral("depots"), lister_depots, recevoir_depot);
    inscrire(QStringLiteral("articles"), lister_articles, recevoir_article);
    inscrire(MOUVEMENTS, lister_mouvements, recevoir_mouvement);
    inscrire(FOURNISSEURS, lister_fournisseurs, recevoir_fournisseur);
    inscrire(ACHATS, lister_achats, recevoir_achat);
    inscrire(PAIEMENTS, lister_paiements, recevoir_paiement);
}

}  // namespace serveur_reseau
