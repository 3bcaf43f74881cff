// La passe de synchronisation d'un poste secondaire : verrou du programme,
// reconnexion silencieuse, contrôles d'identité et d'horloge, ordre des tables
// et les deux primitives d'envoi et d'application.
#include "sync_moteur.h"

#include "app/base_donnees.h"
#include "app/depot_cloture.h"
#include "app/depot_journal.h"
#include "app/depot_parametres.h"
#include "commun/sqlite.h"
#include "serveur_reseau.h"
#include "tavustock/base_donnees.h"

#include <QDateTime>
#include <QJsonValue>

#include <atomic>

#include <sqlite3.h>

namespace sync_moteur {

namespace {

// Verrou de toutes les passes du programme. Un booléen atomique plutôt qu'un
// mutex : la passe tourne aussi sur le fil de l'interface, et un second essai
// par le fil qui tient déjà le verrou doit échouer, pas se bloquer.
std::atomic<bool> g_sync_lock{false};

const QString FORMAT_HEURE = QStringLiteral("yyyy-MM-dd HH:mm:ss");

// Libère le verrou et ferme les connexions du fil, quelle que soit la sortie.
struct FinDePasse {
    ~FinDePasse()
    {
        _fermer_connexions_du_fil();
        g_sync_lock.store(false);
    }
};

bool mot_de_passe_retenu(const serveur_reseau::Session& session)
{
    const std::optional<QString> mot_de_passe = session._mot_de_passe();
    return mot_de_passe && !mot_de_passe->isEmpty();
}

using Echange = void (*)(const SessionPartagee&, ResumeSynchronisation&);

struct Etape {
    const char* table;  // table dont le droit de lecture est demandé
    Echange echange;
    QStringList listes;  // listes suivies par leur rang d'étape ; aucune : l'étape suit ses lignes elle-même
};

// Les parents passent avant les lignes qui les nomment par leur uid.
const Etape ETAPES[] = {
    {"clients", _synchroniser_clients, {}},
    {"depots", _synchroniser_depots, {QStringLiteral("depots")}},
    {"articles", _synchroniser_articles, {QStringLiteral("articles")}},
    {"operations", _synchroniser_operations, {}},
    {"mouvements", _synchroniser_mouvements, {QStringLiteral("mouvements")}},
    {"fournisseurs", _synchroniser_fournisseurs, {QStringLiteral("fournisseurs")}},
    {"achats", _synchroniser_achats, {QStringLiteral("achats")}},
    {"paiements_fournisseurs", _synchroniser_paiements_fournisseurs, {QStringLiteral("paiements_fournisseurs")}},
    {"tarifs_articles", _synchroniser_tarifs, {QStringLiteral("tarifs_articles"), QStringLiteral("tarifs_clients")}},
    {"pieces", _synchroniser_pieces, {QStringLiteral("pieces")}},
};

// L'étape, sautée quand rien n'a changé depuis sa dernière réussite ; elle
// réussit quand elle n'ajoute ni refus ni anomalie.
void jouer(const SessionPartagee& session, ResumeSynchronisation& resume, Echange echange,
           const QStringList& listes)
{
    if (listes.isEmpty()) {
        echange(session, resume);
        return;
    }
    EtapeSuivie suivi;
    if (_etape_inchangee(session, listes, suivi))
        return;
    const qsizetype anomalies = resume.anomalies.size();
    const int refus = resume.refus;
    // Un échec laisse les rangs d'une réussite d'avant : ils ne valent que si rien n'a bougé depuis.
    echange(session, resume);
    _retenir_etape(suivi, resume.anomalies.size() == anomalies && resume.refus == refus);
}

}  // namespace

BaseDifferente::BaseDifferente(const QString& base_locale, const QString& base_serveur)
    : commun::Erreur(QStringLiteral("Ce poste n'a pas les données du poste principal auquel il est relié "
                                    "(autre installation, ou poste principal restauré depuis une sauvegarde). "
                                    "Par sécurité, rien n'a été synchronisé.")),
      base_locale_(base_locale),
      base_serveur_(base_serveur)
{
}

ErreurCle::ErreurCle(const QString& champ)
    : commun::Erreur(QStringLiteral("Champ manquant dans l'enregistrement reçu : ") + champ)
{
}

ResumeSynchronisation synchroniser(const SessionPartagee& session)
{
    bool libre = false;
    if (!g_sync_lock.compare_exchange_strong(libre, true))
        throw commun::Erreur(QStringLiteral("Une synchronisation est déjà en cours."));
    const FinDePasse fin;

    if (!session)
        throw serveur_reseau::ErreurConnexion(QStringLiteral("Session expirée, reconnectez-vous."), 401);
    if (session->hors_ligne())
        serveur_reseau::retablir_session(*session);

    std::optional<ResumeSynchronisation> resume;
    try {
        resume = _synchroniser_tout(session);
    } catch (const serveur_reseau::ErreurConnexion& e) {
        // Jeton oublié par le principal (redémarré) : une reconnexion, une passe de plus.
        if (e.code() != 401 || !mot_de_passe_retenu(*session))
            throw;
    }
    if (!resume) {
        serveur_reseau::retablir_session(*session);
        resume = _synchroniser_tout(session);
    }
    serveur_reseau::definir_derniere_synchro(QDateTime::currentDateTime());
    return *resume;
}

ResumeSynchronisation _synchroniser_tout(const SessionPartagee& session)
{
    ResumeSynchronisation resume;
    _verifier_identite(session, resume);
    // Les marques d'abord, quels que soient les droits : le principal ne
    // liste que celles des tables que le compte peut lire.
    jouer(session, resume, _synchroniser_suppressions, {QStringLiteral("suppressions")});
    for (const Etape& etape : ETAPES)
        if (_lisible(session, QString::fromLatin1(etape.table)))
            jouer(session, resume, etape.echange, etape.listes);
    return resume;
}

void _verifier_identite(const SessionPartagee& session, ResumeSynchronisation& resume)
{
    const QJsonObject identite = serveur_reseau::identite_serveur(*session);
    const QString base_serveur = identite.value(QStringLiteral("base")).toString();
    if (!base_serveur.isEmpty()) {
        const QString base_locale = app::depot::base_connue();
        if (!base_locale.isEmpty() && base_locale != base_serveur)
            throw BaseDifferente(base_locale, base_serveur);
        if (base_locale.isEmpty())
            app::depot::definir_base_connue(base_serveur);
    }
    const QJsonValue heure = identite.value(QStringLiteral("heure"));
    _mesurer_horloge(session, resume, heure.isString() ? std::optional(heure.toString()) : std::nullopt);
}

void _mesurer_horloge(const SessionPartagee& session, ResumeSynchronisation& resume,
                      const std::optional<QString>& heure)
{
    const std::optional<QString> lue = heure ? heure : serveur_reseau::heure_serveur(*session);
    if (!lue || lue->isEmpty())
        return;
    const QDateTime principal = QDateTime::fromString(*lue, FORMAT_HEURE);
    if (!principal.isValid())
        return;
    // Division entière : tronquée vers zéro, dans les deux sens.
    resume.ecart_horloge_secondes = int(principal.msecsTo(QDateTime::currentDateTime()) / 1000);
}

bool _envoyer(const SessionPartagee& session, const QString& table, const Enregistrement& donnees,
              ResumeSynchronisation& resume)
{
    try {
        serveur_reseau::envoyer_donnee(*session, table, _vers_json(donnees));
        return true;
    } catch (const serveur_reseau::ErreurConnexion& e) {
        if (e.code() == 403) {
            ++resume.refus;
            return false;
        }
        if (e.code() == 400 || e.code() == 409) {
            resume.anomalies.append(table + QStringLiteral(" : ") + e.message());
            return false;
        }
        throw;
    }
}

bool _appliquer(ResumeSynchronisation& resume, const QString& description, const std::function<void()>& action)
{
    const auto noter = [&](const QString& message) {
        resume.anomalies.append(description + QStringLiteral(" : ") + message);
        return false;
    };
    try {
        action();
        return true;
    } catch (const commun::sqlite::ErreurSqlite& e) {
        if (e.code() != SQLITE_CONSTRAINT)
            throw;
        return noter(e.message());
    } catch (const ErreurCle& e) {
        return noter(e.message());
    } catch (const commun::ErreurValeur& e) {
        return noter(e.message());
    } catch (const app::depot::PeriodeCloturee& e) {
        // Un mois clôturé ici refuserait le même enregistrement à chaque passe.
        return noter(e.message());
    }
}

void _fermer_connexions_du_fil()
{
    if (commun::sqlite::est_fil_principal())
        return;
    app::base_donnees::fermer_connexion_du_fil();
    tavustock::base_donnees::fermer_connexion_du_fil();
}

QString _maintenant() { return QDateTime::currentDateTime().toString(FORMAT_HEURE); }

Enregistrement _depuis_json(const QJsonObject& objet)
{
    Enregistrement enregistrement;
    for (auto it = objet.begin(); it != objet.end(); ++it)
        enregistrement.definir(it.key(), it->isNull() || it->isUndefined() ? commun::Valeur() : it->toVariant());
    return enregistrement;
}

QJsonObject _vers_json(const Enregistrement& enregistrement)
{
    QJsonObject objet;
    for (const auto& [cle, valeur] : enregistrement)
        objet.insert(cle, commun::est_nul(valeur) ? QJsonValue(QJsonValue::Null) : QJsonValue::fromVariant(valeur));
    return objet;
}

commun::Valeur _champ(const Enregistrement& recu, const QString& champ)
{
    if (!recu.contient(champ))
        throw ErreurCle(champ);
    return recu.valeur(champ);
}

}  // namespace sync_moteur
