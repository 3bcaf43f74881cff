// Échanges des clients et des opérations : chaque ligne locale plus récente que
// la copie du principal part, puis chaque ligne du principal plus récente que
// la copie locale arrive ; une modification locale perdue depuis le dernier
// tirage complet est notée au journal comme conflit.
#include "sync_moteur.h"

#include "app/base_donnees.h"
#include "app/depot_clients.h"
#include "app/depot_journal.h"
#include "app/depot_operations.h"
#include "app/depot_parametres.h"
#include "app/depot_sync.h"
#include "commun/sqlite.h"
#include "commun/texte.h"
#include "serveur_reseau.h"
#include "sync_suppressions.h"

#include <QJsonArray>

#include <map>

namespace sync_moteur {

namespace {

namespace depot = app::depot;

const QString UID = QStringLiteral("uid");
const QString MODIFIE_LE = QStringLiteral("modifie_le");
const QString CLIENT_UID = QStringLiteral("client_uid");
const QString NOM = QStringLiteral("nom");

QString texte(const Enregistrement& ligne, const QString& champ)
{
    return commun::texte_valeur(ligne.valeur(champ));
}

// Les enregistrements reçus par uid, ceux sans uid laissés de côté ; le
// dernier l'emporte quand deux partagent un uid.
std::map<QString, Enregistrement> par_uid(const QList<Enregistrement>& distants)
{
    std::map<QString, Enregistrement> index;
    for (const Enregistrement& recu : distants)
        if (!texte(recu, UID).isEmpty())
            index[texte(recu, UID)] = recu;
    return index;
}

// Ce que le principal a changé depuis le rang retenu, ou toute la table.
struct Tirage {
    QList<Enregistrement> distants;
    std::map<QString, Enregistrement> index;
    bool partiel = false;  // seulement les lignes changées depuis le rang retenu
    std::optional<qint64> rang;  // à retenir quand toute la liste a été appliquée
    // Lues à la première ligne locale comparée : une passe sans rien à comparer ne les lit pas.
    mutable std::optional<std::map<QString, VersionRecue>> versions;
};

Tirage tirer(const SessionPartagee& session, const QString& table, const QString& cle_rang)
{
    bool lu = false;
    const qint64 retenu = depot::parametre(cle_rang).toLongLong(&lu);
    std::optional<qint64> demande = lu ? std::optional(retenu) : std::nullopt;
    serveur_reseau::ListeDepuis liste = serveur_reseau::lister_donnees_depuis(*session, table, demande);
    // Des rangs plus bas que le retenu : le principal en a repris une autre série, tout relire.
    if (demande && liste.depuis && *liste.depuis < *demande) {
        demande.reset();
        liste = serveur_reseau::lister_donnees_depuis(*session, table, std::nullopt);
    }
    Tirage tirage;
    for (const QJsonValue& valeur : liste.items)
        tirage.distants.append(_depuis_json(valeur.toObject()));
    tirage.index = par_uid(tirage.distants);
    tirage.partiel = demande && liste.depuis;
    tirage.rang = liste.depuis;
    return tirage;
}

// Vrai quand la ligne locale n'a pas à partir : le principal a cette version ou
// une qui l'emporte, ou, sur une liste partielle, elle n'a pas changé depuis la
// dernière version reçue. Une ligne égale à celle du principal va dans
// `communes`, à noter comme version commune.
bool deja_au_principal(const QString& table, const Tirage& tirage, const Enregistrement& locale,
                       QList<Enregistrement>& communes)
{
    const QString uid = texte(locale, UID);
    if (!tirage.versions)
        tirage.versions = _versions_recues(table);
    const auto version = tirage.versions->find(uid);
    const auto distante = tirage.index.find(uid);
    if (distante != tirage.index.end()) {
        if (_l_emporte(table, locale, distante->second))
            return false;
        const bool egales = !_l_emporte(table, distante->second, locale);
        if (egales && (version == tirage.versions->end() || !_meme_version(table, locale, version->second)))
            communes.append(distante->second);
        return true;
    }
    return tirage.partiel && version != tirage.versions->end() && _meme_version(table, locale, version->second);
}

// Écrit le paramètre seulement quand il change : chaque écriture attend le disque.
void changer_parametre(const QString& cle, const QString& valeur)
{
    if (depot::parametre(cle) != valeur)
        depot::definir_parametre(cle, valeur);
}

void retenir_rang(const QString& cle_rang, const Tirage& tirage, bool tout_applique)
{
    if (!tirage.rang)
        changer_parametre(cle_rang, QString());
    else if (tout_applique)
        changer_parametre(cle_rang, QString::number(*tirage.rang));
}

// Le repère du dernier tirage avance quand la liste a apporté quelque chose ;
// gardé plus ancien, il fait compter plus de modifications d'ici, jamais moins.
void avancer_repere(const QString& cle, const Tirage& tirage)
{
    if (!tirage.partiel || !tirage.distants.isEmpty())
        depot::definir_parametre(cle, _maintenant());
}

// Ce que les envois de la table ont à regarder : quand ce poste n'y a rien
// changé depuis la dernière passe dont les envois ont tous réussi, sur une
// liste partielle, seules les lignes qu'elle porte.
struct Envois {
    QString cle;
    QString signature;  // au début de l'étape
    bool seulement_recues = false;
    qsizetype echecs = 0;  // refus et anomalies avant les envois
};

Envois preparer_envois(const SessionPartagee& session, const QString& table, const QString& cle, const Tirage& tirage,
                       const ResumeSynchronisation& resume)
{
    Envois envois{cle, _signature_locale(session, table)};
    envois.seulement_recues = tirage.partiel && depot::parametre(cle) == envois.signature;
    envois.echecs = resume.anomalies.size() + resume.refus;
    return envois;
}

// Après les envois : la signature retenue quand aucun n'a échoué.
void retenir_envois(const Envois& envois, const ResumeSynchronisation& resume)
{
    changer_parametre(envois.cle,
                      resume.anomalies.size() + resume.refus == envois.echecs ? envois.signature : QString());
}

std::optional<QString> repere(const QString& derniere_pull)
{
    return derniere_pull.isEmpty() ? std::nullopt : std::optional(derniere_pull);
}

// Envoie la ligne ; celle que le principal n'avait pas, d'après sa liste
// complète, devient la version commune. Après une liste partielle, c'est la
// ligne que le principal renvoie à la passe suivante qui le devient.
bool envoyer(const SessionPartagee& session, const QString& table, const Tirage& tirage,
             const Enregistrement& pousse, ResumeSynchronisation& resume)
{
    if (!_envoyer(session, table, pousse, resume))
        return false;
    if (!tirage.partiel && tirage.index.find(texte(pousse, UID)) == tirage.index.end())
        _noter_version_recue(table, pousse);
    return true;
}

// Au-delà, les lignes locales et les marques sont lues en une requête chacune
// plutôt qu'une recherche par ligne reçue.
constexpr qsizetype LISTE_LONGUE = 50;

// Ce que la réception demande des lignes locales d'une table : l'id et la date
// de modification par uid.
class LocauxParUid {
public:
    struct Local {
        qint64 id = 0;
        QString modifie_le;
    };

    LocauxParUid(const QString& table, qsizetype recus) : table_(table), charges_(recus > LISTE_LONGUE)
    {
        if (!charges_)
            return;
        auto curseur = app::base_donnees::connexion().executer(
            QStringLiteral("SELECT uid, id, modifie_le FROM %1 WHERE uid <> ''").arg(table));
        while (const auto ligne = curseur.suivante())
            index_[ligne->valeur(0).toString()] = {ligne->valeur(1).toLongLong(), commun::texte_valeur(ligne->valeur(2))};
    }

    std::optional<Local> trouver(const QString& uid) const
    {
        if (charges_) {
            const auto trouve = index_.find(uid);
            return trouve == index_.end() ? std::nullopt : std::optional(trouve->second);
        }
        const auto ligne = app::base_donnees::connexion().premiere_ligne(
            QStringLiteral("SELECT id, modifie_le FROM %1 WHERE uid = ?").arg(table_), {uid});
        if (!ligne)
            return std::nullopt;
        return Local{ligne->valeur(0).toLongLong(), commun::texte_valeur(ligne->valeur(1))};
    }

    // Une ligne écrite par la réception, qu'un même uid reçu deux fois retrouve.
    void noter(const QString& uid, qint64 id, const QString& modifie_le)
    {
        if (charges_)
            index_[uid] = {id, modifie_le};
    }

private:
    QString table_;
    bool charges_;
    std::map<QString, Local> index_;
};

// Vrai quand une marque de suppression bloque l'uid reçu ; les marques de la
// table lues une fois pour une longue liste.
class Marques {
public:
    Marques(const QString& table, qsizetype recus) : table_(table), chargees_(recus > LISTE_LONGUE)
    {
        if (!chargees_)
            return;
        for (const Enregistrement& marque : sync_suppressions::lister_toutes())
            if (texte(marque, QStringLiteral("type_donnee")) == table)
                cles_.insert(texte(marque, QStringLiteral("cle")));
    }
    bool bloque(const QString& uid) const
    {
        return chargees_ ? cles_.contains(uid) : sync_suppressions::bloque(table_, uid);
    }

private:
    QString table_;
    bool chargees_;
    QSet<QString> cles_;
};

QString description_client(const Enregistrement& recu)
{
    return QStringLiteral("client « ") + texte(recu, NOM)
           + QStringLiteral(" » (un client du même nom existe déjà sur ce poste ?)");
}

QString description_operation(const Enregistrement& recu, const Enregistrement& client)
{
    return QStringLiteral("opération du ") + texte(recu, QStringLiteral("date_operation")) + QStringLiteral(" (client « ")
           + texte(client, NOM) + QStringLiteral(" »)");
}

QList<Enregistrement> tous_les_clients()
{
    return depot::lister_clients(QString(), QString(), false);
}

QString nom_replie(const Enregistrement& client) { return commun::texte::replier_casse(commun::texte::nettoyer(texte(client, NOM))); }

// Un client créé ici et, sous le même nom, sur un autre poste avant que l'un
// ait reçu l'autre : celui d'ici, que le principal ne connaît pas, prend l'uid
// de celui du réseau. Les deux n'en font plus qu'un, ses opérations gardées, et
// le rapprochement est noté au journal.
void reunir_les_homonymes(const std::map<QString, Enregistrement>& index)
{
    std::map<QString, Enregistrement> distants_par_nom;
    for (const auto& [uid, recu] : index)
        if (!depot::client_par_uid(uid))
            distants_par_nom.emplace(nom_replie(recu), recu);
    if (distants_par_nom.empty())
        return;
    for (const Enregistrement& local : tous_les_clients()) {
        const QString uid_local = texte(local, UID);
        const auto homonyme = distants_par_nom.find(nom_replie(local));
        if (homonyme == distants_par_nom.end() || index.count(uid_local))
            continue;
        const QString uid_reseau = texte(homonyme->second, UID);
        const qint64 id = local.valeur(QStringLiteral("id")).toLongLong();
        // Le premier arrivé au principal garde sa fiche ; celle d'ici reste au journal.
        auto& conn = app::base_donnees::connexion();
        {
            commun::sqlite::TransactionEcriture tx(conn);
            conn.executer(QStringLiteral("UPDATE clients SET uid = ? WHERE id = ?"), {uid_reseau, id});
            depot::ecraser_client_depuis_sync(id, *_enregistrement_upsert(QStringLiteral("clients"), homonyme->second));
            tx.valider();
        }
        _noter_version_recue(QStringLiteral("clients"), homonyme->second);
        QStringList fiche;
        for (const QString& champ : CHAMPS_CLIENT)
            if (!commun::texte::nettoyer(texte(local, champ)).isEmpty())
                fiche.append(champ + QStringLiteral(" = ") + commun::texte::nettoyer(texte(local, champ)));
        depot::journaliser_conflit_sync(
            QStringLiteral("client"), id, id, texte(local, NOM),
            QStringLiteral("Client créé ici et sur un autre poste sous le même nom : réuni au client du réseau "
                           "(uid %1 devenu %2), ses opérations gardées, sa fiche remplacée par celle du réseau. "
                           "Fiche d'ici : %3")
                .arg(uid_local, uid_reseau, fiche.join(QStringLiteral(" ; "))));
        distants_par_nom.erase(homonyme);
    }
}

}  // namespace

QString _detail_conflit(const QString& locale, const QString& recue)
{
    return QStringLiteral("Modification locale du ") + locale + QStringLiteral(" écrasée par la version du réseau du ")
           + recue + QStringLiteral(" (la plus récente l'emporte).");
}

QList<Enregistrement> _lister(const SessionPartagee& session, const QString& table)
{
    QList<Enregistrement> liste;
    for (const QJsonValue& valeur : _lister_json(session, table))
        liste.append(_depuis_json(valeur.toObject()));
    return liste;
}

void _synchroniser_clients(const SessionPartagee& session, ResumeSynchronisation& resume)
{
    const QString table = QStringLiteral("clients");
    const Tirage tirage = tirer(session, table, CLE_SYNC_PULL_RANG_CLIENTS);
    // Avant les rapprochements d'homonymes, qui écrivent ici.
    const Envois envois = preparer_envois(session, table, CLE_SYNC_PULL_ENVOI_CLIENTS, tirage, resume);
    if (_modifiable(session, table))
        reunir_les_homonymes(tirage.index);
    QList<Enregistrement> communes;

    QList<Enregistrement> locaux;
    if (envois.seulement_recues) {
        for (const auto& [uid, recu] : tirage.index)
            if (const std::optional<Enregistrement> local = depot::client_par_uid(uid))
                locaux.append(*local);
    } else {
        locaux = tous_les_clients();
    }
    for (const Enregistrement& client : locaux) {
        if (texte(client, UID).isEmpty() || deja_au_principal(table, tirage, client, communes)
            || !_modifiable(session, table))
            continue;
        if (envoyer(session, table, tirage, _enregistrement_pousse(table, client), resume))
            ++resume.clients_envoyes;
    }
    retenir_envois(envois, resume);

    const QString derniere_pull = depot::parametre(CLE_SYNC_PULL_CLIENTS);
    bool tout_applique = true;
    auto& conn = app::base_donnees::connexion();
    commun::sqlite::TransactionEcriture tx(conn);
    for (const Enregistrement& commune : communes)
        _noter_version_recue(table, commune);
    LocauxParUid connus(table, tirage.distants.size());
    const Marques marques(table, tirage.distants.size());
    depot::SoldesDifferes soldes;
    for (const Enregistrement& recu : tirage.distants) {
        const QString uid = texte(recu, UID);
        if (uid.isEmpty() || marques.bloque(uid))
            continue;
        const Enregistrement upsert = *_enregistrement_upsert(table, recu);
        const std::optional<LocauxParUid::Local> connu = connus.trouver(uid);
        if (!connu) {
            qint64 id = 0;
            if (_appliquer(resume, description_client(recu), [&] { id = depot::inserer_client_depuis_sync(upsert); })) {
                connus.noter(uid, id, texte(recu, MODIFIE_LE));
                _noter_version_recue(table, recu);
                ++resume.clients_recus;
            } else {
                tout_applique = false;
            }
            continue;
        }
        if (texte(recu, MODIFIE_LE) < connu->modifie_le)
            continue;
        const std::optional<Enregistrement> local = depot::client_par_uid(uid);
        if (!local || !_l_emporte(table, recu, *local))
            continue;
        const qint64 id = local->valeur(QStringLiteral("id")).toLongLong();
        if (_perd_une_modification_locale(table, *local, recu, repere(derniere_pull))) {
            depot::journaliser_conflit_sync(QStringLiteral("client"), id, id, texte(*local, NOM),
                                            _detail_conflit(texte(*local, MODIFIE_LE), texte(recu, MODIFIE_LE)));
            ++resume.conflits;
        }
        // Par la primitive : un nom déjà pris ici n'arrête pas la passe.
        if (_appliquer(resume, description_client(recu),
                       [&] { depot::ecraser_client_depuis_sync(id, upsert, &soldes); })) {
            connus.noter(uid, id, texte(recu, MODIFIE_LE));
            _noter_version_recue(table, recu);
            ++resume.clients_recus;
        } else {
            tout_applique = false;
        }
    }
    soldes.recalculer();
    avancer_repere(CLE_SYNC_PULL_CLIENTS, tirage);
    // Une ligne non appliquée revient à la passe suivante : le rang reste.
    retenir_rang(CLE_SYNC_PULL_RANG_CLIENTS, tirage, tout_applique);
    tx.valider();
}

void _synchroniser_operations(const SessionPartagee& session, ResumeSynchronisation& resume)
{
    const QString table = QStringLiteral("operations");
    const Tirage tirage = tirer(session, table, CLE_SYNC_PULL_RANG_OPERATIONS);
    QList<Enregistrement> communes;

    const auto examiner = [&](const Enregistrement& operation, const QString& client_uid) {
        if (texte(operation, UID).isEmpty() || client_uid.isEmpty()
            || deja_au_principal(table, tirage, operation, communes) || !_modifiable(session, table))
            return;
        if (envoyer(session, table, tirage, _enregistrement_pousse(table, operation, {{CLIENT_UID, client_uid}}),
                    resume))
            ++resume.operations_envoyees;
    };
    const Envois envois = preparer_envois(session, table, CLE_SYNC_PULL_ENVOI_OPERATIONS, tirage, resume);
    if (envois.seulement_recues) {
        // Dans l'ordre de la liste reçue, qui suit chaque client chronologiquement.
        for (const Enregistrement& recu : tirage.distants) {
            const std::optional<Enregistrement> locale = depot::operation_par_uid(texte(recu, UID));
            if (!locale)
                continue;
            const auto client = depot::obtenir_client(locale->valeur(QStringLiteral("client_id")).toLongLong());
            examiner(*locale, client ? texte(*client, UID) : QString());
        }
    } else {
        // Client par client, chacun de sa plus ancienne opération à la plus récente.
        for (const Enregistrement& client : tous_les_clients())
            for (const Enregistrement& operation :
                 depot::lister_operations(client.valeur(QStringLiteral("id")).toLongLong()))
                examiner(operation, texte(client, UID));
    }
    retenir_envois(envois, resume);

    const QString derniere_pull = depot::parametre(CLE_SYNC_PULL_OPERATIONS);
    bool tout_applique = true;
    auto& conn = app::base_donnees::connexion();
    commun::sqlite::TransactionEcriture tx(conn);
    for (const Enregistrement& commune : communes)
        _noter_version_recue(table, commune);
    const qsizetype recus = tirage.distants.size();
    LocauxParUid locales(table, recus);
    const Marques marques(table, recus);
    std::map<QString, Enregistrement> clients_par_uid;
    if (recus > LISTE_LONGUE)
        for (const Enregistrement& client : tous_les_clients())
            clients_par_uid.emplace(texte(client, UID), client);
    const auto client_de = [&](const QString& uid) -> std::optional<Enregistrement> {
        if (recus <= LISTE_LONGUE)
            return depot::client_par_uid(uid);
        const auto trouve = clients_par_uid.find(uid);
        return trouve == clients_par_uid.end() || uid.isEmpty() ? std::nullopt : std::optional(trouve->second);
    };
    // Un recalcul des soldes par client touché, à la fin de la liste.
    depot::SoldesDifferes soldes;
    for (const Enregistrement& recu : tirage.distants) {
        const QString uid = texte(recu, UID);
        if (uid.isEmpty() || marques.bloque(uid))
            continue;
        // Un client pas encore arrivé : l'opération attend une passe suivante.
        const std::optional<Enregistrement> client = client_de(texte(recu, CLIENT_UID));
        if (!client) {
            tout_applique = false;
            continue;
        }
        const qint64 client_id = client->valeur(QStringLiteral("id")).toLongLong();
        const std::optional<LocauxParUid::Local> connue = locales.trouver(uid);
        if (!connue) {
            const Enregistrement upsert = *_enregistrement_upsert(table, recu);
            qint64 id = 0;
            if (_appliquer(resume, description_operation(recu, *client),
                           [&] { id = depot::inserer_operation_depuis_sync(client_id, upsert, &soldes); })) {
                locales.noter(uid, id, texte(recu, MODIFIE_LE));
                _noter_version_recue(table, recu);
                ++resume.operations_recues;
            } else {
                tout_applique = false;
            }
            continue;
        }
        // Plus ancienne que la ligne d'ici : elle ne l'emporte pas, inutile de lire celle-ci.
        if (texte(recu, MODIFIE_LE) < connue->modifie_le)
            continue;
        const std::optional<Enregistrement> local = depot::operation_par_uid(uid);
        if (!local || !_l_emporte(table, recu, *local))
            continue;
        const Enregistrement upsert = *_enregistrement_upsert(table, recu);
        const qint64 id = local->valeur(QStringLiteral("id")).toLongLong();
        if (_perd_une_modification_locale(table, *local, recu, repere(derniere_pull))) {
            depot::journaliser_conflit_sync(QStringLiteral("opération"), id, client_id, texte(*client, NOM),
                                            _detail_conflit(texte(*local, MODIFIE_LE), texte(recu, MODIFIE_LE)));
            ++resume.conflits;
        }
        if (_appliquer(resume, description_operation(recu, *client),
                       [&] { depot::ecraser_operation_depuis_sync(id, upsert, &soldes); })) {
            locales.noter(uid, id, texte(recu, MODIFIE_LE));
            _noter_version_recue(table, recu);
            ++resume.operations_recues;
        } else {
            tout_applique = false;
        }
    }
    soldes.recalculer();
    avancer_repere(CLE_SYNC_PULL_OPERATIONS, tirage);
    retenir_rang(CLE_SYNC_PULL_RANG_OPERATIONS, tirage, tout_applique);
    tx.valider();
}

}  // namespace sync_moteur
