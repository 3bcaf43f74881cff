// Côté poste principal : le serveur HTTP/JSON, ses sessions à jeton, la
// limitation des essais, les routes des comptes et de la synchronisation.
#include "serveur_reseau.h"
#include "serveur_reseau_interne.h"

#include "app/base_donnees.h"
#include "app/config.h"
#include "app/depot_apparence.h"
#include "app/depot_cloture.h"
#include "app/depot_journal.h"
#include "app/depot_parametres.h"
#include "app/depot_utilisateurs.h"
#include "commun/sqlite.h"
#include "commun/texte.h"
#include "diagnostic.h"
#include "sync_moteur.h"
#include "tavustock/base_donnees.h"

#include <QJsonValue>

#include <httplib.h>
#include <sqlite3.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <future>
#include <map>
#include <system_error>
#include <thread>

namespace serveur_reseau {

namespace {

namespace depot = app::depot;
using commun::Enregistrement;

const QString SESSION_EXPIREE = QStringLiteral("Session expirée, reconnectez-vous.");
const QString MDP_TROP_COURT = QStringLiteral("Le mot de passe doit contenir au moins 8 caractères.");
const QString ADMIN = QStringLiteral("admin");
// Compared with `longueur`, so an accented letter or an emoji outside the basic plane counts as
// one character each when it is a single code point.
constexpr int LONGUEUR_MIN_MDP = 8;
constexpr int CHIFFRES_MIN_SECOURS = 6;

// Longueur en caractères Unicode, pas en unités UTF-16.
qsizetype longueur(const QString& texte) { return texte.toUcs4().size(); }

// Expects a number that is already normalised, since it counts characters and does not check that
// they are digits. A leading plus is left out: "+12345" has five and is refused, "+123456" has six
// and passes.
bool assez_de_chiffres(const QString& numero_normalise)
{
    const qsizetype sans_plus = numero_normalise.startsWith(QLatin1Char('+')) ? numero_normalise.size() - 1
                                                                              : numero_normalise.size();
    return sans_plus >= CHIFFRES_MIN_SECOURS;
}

QString mot_de_passe_temporaire()
{
    // Nine bytes make exactly 12 Base64 characters with no padding, which is above
    // LONGUEUR_MIN_MDP. The URL alphabet uses "-" and "_" in place of "+" and "/".
    return QString::fromLatin1(_octets_aleatoires(9).toBase64(QByteArray::Base64UrlEncoding));
}

QString nouveau_jeton()
{
    // 32 random bytes give 43 characters once the trailing "=" is dropped. The token is the key of
    // the session table and is sent back in the Authorization header.
    return QString::fromLatin1(
        _octets_aleatoires(32).toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QStringList modules_stockes(const Enregistrement& compte)
{
    // Skipping empty parts makes an empty column give an empty list, not a list holding one empty
    // name.
    return compte[QStringLiteral("acces_modules")].toString().split(QLatin1Char(','), Qt::SkipEmptyParts);
}

// --- Sessions ouvertes ---

struct SessionOuverte {
    // A session is handled as a copy. The id, names, address and login time are set when it opens,
    // while the role, modules and two flags are read again from the account on each authenticated
    // request.
    qint64 id = 0;
    QString nom_utilisateur;
    QString role;
    QStringList acces_modules;
    bool mot_de_passe_provisoire = false;
    bool numero_secours_configure = false;
    QString entreprise_nom;
    QString poste_nom;
    QString adresse_ip;
    QString connecte_le;
    QString derniere_activite;

    // Rôle, droits et drapeaux relus du compte stocké.
    void rafraichir(const Enregistrement& compte)
    {
        role = compte[QStringLiteral("role")].toString();
        acces_modules = modules_stockes(compte);
        mot_de_passe_provisoire = compte[QStringLiteral("mot_de_passe_provisoire")].toLongLong() != 0;
        // Records only whether a number is stored. The stored value itself is not copied into the
        // session.
        numero_secours_configure = !compte[QStringLiteral("numero_secours")].isNull();
    }

    QJsonObject fiche() const
    {
        // The token is not part of this object; `ouvrir_session` adds it to the login answer
        // alone.
        return {{"id", id},
                {"nom_utilisateur", nom_utilisateur},
                {"role", role},
                {"acces_modules", QJsonArray::fromStringList(acces_modules)},
                {"mot_de_passe_provisoire", mot_de_passe_provisoire},
                {"numero_secours_configure", numero_secours_configure},
                {"entreprise_nom", entreprise_nom},
                {"poste_nom", poste_nom},
                {"adresse_ip", adresse_ip},
                {"connecte_le", connecte_le},
                {"derniere_activite", derniere_activite}};
    }
};

// La table des jetons, en mémoire seulement ; un seul verrou pour le fil du
// serveur et le déblocage local fait sur le fil de l'interface.
class TableJetons {
public:
    QString ouvrir(const SessionOuverte& session)
    {
        // Drawn before the lock is taken, so other requests do not wait on the random generator.
        const QString jeton = nouveau_jeton();
        std::lock_guard garde(verrou_);
        sessions_[jeton] = session;
        return jeton;
    }

    std::optional<SessionOuverte> trouver(const QString& jeton) const
    {
        std::lock_guard garde(verrou_);
        const auto it = sessions_.find(jeton);
        if (it == sessions_.end())
            return std::nullopt;
        // Returns a copy, so the caller can read the database and change fields without holding
        // the lock. Changes reach the table only through `remplacer`.
        return it->second;
    }

    // Faux quand le jeton a été révoqué entre-temps.
    bool remplacer(const QString& jeton, const SessionOuverte& session)
    {
        std::lock_guard garde(verrou_);
        const auto it = sessions_.find(jeton);
        // A missing token is never inserted again. Otherwise a request already under way could
        // bring back a session that a logout or a password change had just revoked.
        if (it == sessions_.end())
            return false;
        it->second = session;
        return true;
    }

    void revoquer(const QString& jeton)
    {
        std::lock_guard garde(verrou_);
        sessions_.erase(jeton);
    }

    // Toutes les sessions du compte, sauf celle du jeton `garder`.
    void revoquer_compte(qint64 id, const QString& garder = QString())
    {
        std::lock_guard garde(verrou_);
        // With the default empty `garder`, all sessions of the account go, since no token is
        // empty. `erase` returns the next element, which keeps the loop valid while it removes.
        for (auto it = sessions_.begin(); it != sessions_.end();)
            if (it->second.id == id && it->first != garder)
                it = sessions_.erase(it);
            else
                ++it;
    }

    QList<SessionOuverte> toutes() const
    {
        std::lock_guard garde(verrou_);
        QList<SessionOuverte> liste;
        // The tokens are left behind, so a list meant for display cannot carry them.
        for (const auto& [jeton, session] : sessions_)
            liste.append(session);
        return liste;
    }

private:
    mutable std::mutex verrou_;
    std::map<QString, SessionOuverte> sessions_;
};

// Jamais détruite : le fil du serveur peut encore la lire pendant la sortie.
TableJetons& jetons()
{
    // A function-local static is initialised once even if several threads arrive together.
    static auto* table = new TableJetons;
    return *table;
}

// --- Limitation des essais ---

std::mutex verrou_horloge;
// Called while `verrou_horloge` is held, so an injected clock must not call `_definir_horloge`
// itself.
std::function<double()> horloge_injectee;

double maintenant_secondes()
{
    {
        std::lock_guard garde(verrou_horloge);
        if (horloge_injectee)
            return horloge_injectee();
    }
    // The monotonic clock counts seconds from an arbitrary start and ignores changes to the system
    // time, so moving the date neither lifts nor lengthens a block.
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

QString cle_echecs(const QString& genre, const QString& adresse, const QString& nom)
{
    // The name is cleaned and case-folded, so spellings that reduce to the same text share one
    // count. It comes last because neither the kind nor the address contains a line break, which
    // keeps the three parts distinct.
    return genre + QLatin1Char('\n') + adresse + QLatin1Char('\n')
           + commun::texte::replier_casse(commun::texte::nettoyer(nom));
}

// Échecs récents par clé (genre, adresse du poste, nom replié).
class CompteurEchecs {
public:
    // Lève le refus 429 quand la clé a déjà MAX_ECHECS échecs dans la fenêtre.
    void verifier(const QString& cle)
    {
        // The clock's lock is taken inside this one, in `noter` too. Keep that order in new code.
        std::lock_guard garde(verrou_);
        const double maintenant = maintenant_secondes();
        // Pruning covers all keys, not just this one, so names that are no longer tried do not
        // pile up in memory.
        elaguer(maintenant);
        const auto it = echecs_.find(cle);
        if (it == echecs_.end() || it->second.size() < size_t(MAX_ECHECS))
            return;
        // Le plus ancien des cinq derniers échecs doit sortir de la fenêtre.
        const double libre_a = it->second[it->second.size() - MAX_ECHECS] + FENETRE_ECHECS_SECONDES;
        // The index counts from the end because more dates than the limit may be held: with 7
        // dates and a limit of 5 it is number 2, and once that one expires 4 remain. The wait is
        // rounded up, so 90 seconds left reads as 2 minutes, and it is never shown as 0.
        const int minutes = std::max(1, int(std::ceil((libre_a - maintenant) / 60.0)));
        throw ErreurAuthentification(
            QStringLiteral("Trop d'essais incorrects. Réessayez dans %1 minute(s).").arg(minutes), 429);
    }

    void noter(const QString& cle)
    {
        std::lock_guard garde(verrou_);
        // Creates the list on a first failure. The time is read under the lock, so dates are
        // stored in order, which `elaguer` relies on when it removes from the front.
        echecs_[cle].push_back(maintenant_secondes());
    }

    void effacer(const QString& cle)
    {
        std::lock_guard garde(verrou_);
        echecs_.erase(cle);
    }

private:
    void elaguer(double maintenant)
    {
        for (auto it = echecs_.begin(); it != echecs_.end();) {
            auto& dates = it->second;
            while (!dates.empty() && dates.front() <= maintenant - FENETRE_ECHECS_SECONDES)
                dates.pop_front();
            // A key whose last date has expired is removed, so the size test in `verifier` only
            // meets live entries.
            it = dates.empty() ? echecs_.erase(it) : std::next(it);
        }
    }

    std::mutex verrou_;
    std::map<QString, std::deque<double>> echecs_;
};

CompteurEchecs& echecs()
{
    // Kept until the process exits, for the same reason as the token table.
    static auto* compteur = new CompteurEchecs;
    return *compteur;
}

// Adresse des clés qui comptent les échecs d'un nom depuis toutes les adresses.
const QString TOUTES_ADRESSES = QStringLiteral("*");

// Un essai se refuse quand ce poste, ou l'ensemble des postes, a épuisé les
// essais de ce nom : répartir les essais sur plusieurs adresses ne sert à rien.
void verifier_essais(const QString& genre, const QString& adresse, const QString& nom)
{
    // Either count is enough to refuse. The check records nothing; the caller adds the failure
    // once the secret has proved wrong.
    echecs().verifier(cle_echecs(genre, adresse, nom));
    echecs().verifier(cle_echecs(genre, TOUTES_ADRESSES, nom));
}

void noter_echec(const QString& genre, const QString& adresse, const QString& nom)
{
    // Both counts grow together, so five failures from five different addresses block the name
    // everywhere although each address has only one.
    echecs().noter(cle_echecs(genre, adresse, nom));
    echecs().noter(cle_echecs(genre, TOUTES_ADRESSES, nom));
}

void effacer_echecs(const QString& genre, const QString& adresse, const QString& nom)
{
    // A success must clear both counts. Clearing only the one for the address would leave the name
    // close to its overall limit.
    echecs().effacer(cle_echecs(genre, adresse, nom));
    echecs().effacer(cle_echecs(genre, TOUTES_ADRESSES, nom));
}

// Valeur stockée contre laquelle on vérifie quand le nom est inconnu : la
// réponse coûte alors le même calcul, et sa durée ne dit pas si le nom existe.
// Calculée sur un fil à part dès le démarrage du serveur : la fenêtre de
// connexion n'attend pas ce hachage, seul un nom inconnu l'attend.
const std::shared_future<QString>& _empreinte_factice_en_cours()
{
    // Hashes a random secret that is then thrown away, so no known password matches it. The future
    // is shared because several workers may ask for the result at the same time.
    static const std::shared_future<QString> empreinte = std::async(std::launch::async, [] {
        return hacher_mot_de_passe(QString::fromLatin1(_octets_aleatoires(16).toHex()));
    }).share();
    return empreinte;
}

// Waits until the hash is ready. The reference stays valid because the static future owns the
// text.
const QString& empreinte_factice() { return _empreinte_factice_en_cours().get(); }

// Vérifie le secret contre la valeur stockée, ou contre l'empreinte factice
// quand il n'y en a pas ; faux dans ce second cas.
bool verifier_ou_factice(const QString& secret, const std::optional<QString>& stocke)
{
    // The hash check runs before `stocke` is examined. Putting `stocke &&` in front of it would
    // skip the calculation when nothing is stored, and the response time would show it.
    const bool bon = verifier_mot_de_passe(secret, stocke.value_or(empreinte_factice()));
    return stocke && bon;
}

// Counts the records handed over by posts; atomic because `compteur_receptions` reads it without a
// lock.
std::atomic<qint64> receptions{0};

// --- Tables de synchronisation inscrites ---

std::mutex verrou_tables;

// The caller must hold `verrou_tables`; the function returns the map itself, not a copy.
std::map<QString, TableSync>& tables_inscrites()
{
    static auto* tables = new std::map<QString, TableSync>;
    return *tables;
}

std::optional<TableSync> table_inscrite(const QString& table)
{
    std::lock_guard garde(verrou_tables);
    const auto it = tables_inscrites().find(table);
    if (it == tables_inscrites().end())
        return std::nullopt;
    // Returns a copy, so the table's functions run without the lock, and a table unregistered
    // meanwhile does not disturb a request already using it.
    return it->second;
}

// --- Requêtes ---

QString requete_invalide(const QString& detail) { return QStringLiteral("Requête invalide : ") + detail; }

struct Contexte {
    // A reference to the library's request: a context must not outlive the call to `traiter` that
    // builds it. The other fields are filled in stages, the path suffix by `trouver_route`, the
    // token and session by `authentifier`; on public routes these last two stay empty.
    const httplib::Request& requete;
    QString adresse_ip;
    QString suite_du_chemin;  // la table de « /donnees/<table> »
    QString jeton;
    SessionOuverte session;

    // Le corps : un objet JSON, vide quand rien n'est envoyé.
    QJsonObject corps() const
    {
        // An empty body is not an error here. A route that needs a field reports it missing by
        // name.
        if (requete.body.empty())
            return {};
        QJsonParseError erreur;
        const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(requete.body), &erreur);
        if (erreur.error != QJsonParseError::NoError)
            throw ErreurAuthentification(requete_invalide(QStringLiteral("le corps n'est pas du JSON lisible (")
                                                          + erreur.errorString() + QStringLiteral(").")));
        // Valid JSON that is a list is refused too, since all routes read their fields by name.
        if (!document.isObject())
            throw ErreurAuthentification(requete_invalide(QStringLiteral("un objet JSON est attendu.")));
        return document.object();
    }

    QJsonObject fiche_utilisateur() const
    {
        // Holds just the role and modules, the form in which `peut_lire` and `peut_ecrire` are
        // given the user.
        return {{"role", session.role}, {"acces_modules", QJsonArray::fromStringList(session.acces_modules)}};
    }
};

QString texte_requis(const QJsonObject& corps, const QString& champ)
{
    const QJsonValue valeur = corps.value(champ);
    // Absent and wrongly typed fields get different messages. A JSON null is present but is not
    // text, so it gets the second. An empty text passes, and it is up to the route to refuse it.
    if (valeur.isUndefined())
        throw ErreurAuthentification(requete_invalide(QStringLiteral("champ « %1 » manquant.").arg(champ)));
    if (!valeur.isString())
        throw ErreurAuthentification(requete_invalide(QStringLiteral("champ « %1 » : texte attendu.").arg(champ)));
    return valeur.toString();
}

// Texte facultatif : absent ou nul donne rien.
std::optional<QString> texte_facultatif(const QJsonObject& corps, const QString& champ)
{
    const QJsonValue valeur = corps.value(champ);
    if (valeur.isUndefined() || valeur.isNull())
        return std::nullopt;
    if (!valeur.isString())
        throw ErreurAuthentification(requete_invalide(QStringLiteral("champ « %1 » : texte attendu.").arg(champ)));
    return valeur.toString();
}

// Numéro de secours : le champ doit venir ; nul compte comme vide.
QString numero_requis(const QJsonObject& corps, const QString& champ)
{
    if (!corps.contains(champ))
        throw ErreurAuthentification(requete_invalide(QStringLiteral("champ « %1 » manquant.").arg(champ)));
    // Null becomes an empty text, which `assez_de_chiffres` then refuses on the routes that set a
    // number.
    return texte_facultatif(corps, champ).value_or(QString());
}

qint64 entier_requis(const QJsonObject& corps, const QString& champ)
{
    const QJsonValue valeur = corps.value(champ);
    if (valeur.isUndefined())
        throw ErreurAuthentification(requete_invalide(QStringLiteral("champ « %1 » manquant.").arg(champ)));
    // The NaN default makes a value that is not a number fail the tests. The 9e15 limit lies below
    // 2^53, where a double still holds each whole number exactly. So 12 and 12.0 give 12, while
    // 12.5 and "12" are refused.
    const double nombre = valeur.toDouble(std::nan(""));
    if (!valeur.isDouble() || nombre != std::floor(nombre) || std::abs(nombre) > 9e15)
        throw ErreurAuthentification(requete_invalide(QStringLiteral("champ « %1 » : entier attendu.").arg(champ)));
    return qint64(nombre);
}

// Un champ de nom : « nom », « nom_… » ou « …_nom ».
bool champ_de_nom(const QString& champ)
{
    // Matches "nom_utilisateur" and "poste_nom" but not "prenom", which has no underscore before
    // "nom".
    return champ == QStringLiteral("nom") || champ.startsWith(QStringLiteral("nom_"))
           || champ.endsWith(QStringLiteral("_nom"));
}

// Un nom ne porte aucun caractère de contrôle hors tabulation et saut de ligne :
// un octet nul le couperait à l'enregistrement.
void verifier_nom(const QString& champ, const QString& valeur)
{
    // A carriage return is a control character too and is refused; only the tab and the line feed
    // get through.
    for (const QChar c : valeur)
        if (c.category() == QChar::Other_Control && c != QLatin1Char('\t') && c != QLatin1Char('\n'))
            throw ErreurAuthentification(
                requete_invalide(QStringLiteral("champ « %1 » : caractère de contrôle interdit.").arg(champ)));
}

QString nom_requis(const QJsonObject& corps, const QString& champ)
{
    QString nom = texte_requis(corps, champ);
    verifier_nom(champ, nom);
    return nom;
}

std::optional<QString> nom_facultatif(const QJsonObject& corps, const QString& champ)
{
    auto nom = texte_facultatif(corps, champ);
    if (nom)
        verifier_nom(champ, *nom);
    return nom;
}

// Un enregistrement reçu n'a que des valeurs simples, et des noms sans caractère de contrôle.
void verifier_champs(const QJsonObject& donnees)
{
    // Null, numbers and booleans pass as simple values. The name rule applies to text fields that
    // `champ_de_nom` recognises.
    for (auto it = donnees.begin(); it != donnees.end(); ++it) {
        if (it.value().isArray() || it.value().isObject())
            throw ErreurAuthentification(
                requete_invalide(QStringLiteral("champ « %1 » : valeur simple attendue.").arg(it.key())));
        if (it.value().isString() && champ_de_nom(it.key()))
            verifier_nom(it.key(), it.value().toString());
    }
}

QStringList liste_facultative(const QJsonObject& corps, const QString& champ)
{
    const QJsonValue valeur = corps.value(champ);
    if (valeur.isUndefined() || valeur.isNull())
        return {};
    const QString attendu = QStringLiteral("champ « %1 » : liste de textes attendue.").arg(champ);
    if (!valeur.isArray())
        throw ErreurAuthentification(requete_invalide(attendu));
    QStringList liste;
    // One element that is not text refuses the whole list, so a caller never works with part of
    // what was sent.
    for (const QJsonValue& v : valeur.toArray()) {
        if (!v.isString())
            throw ErreurAuthentification(requete_invalide(attendu));
        liste.append(v.toString());
    }
    return liste;
}

const QJsonObject OK{{"ok", true}};

// --- Sessions et fiche de connexion ---

QString nom_entreprise()
{
    // Copied into the session at login, so a company renamed later shows its new name on the next
    // login.
    const QString nom = commun::texte::nettoyer(depot::parametre(QStringLiteral("entreprise")));
    return nom.isEmpty() ? QStringLiteral("Entreprise non configurée") : nom;
}

QJsonObject ouvrir_session(const Contexte& ctx, const Enregistrement& compte, const QString& poste_nom)
{
    SessionOuverte session;
    session.id = compte[QStringLiteral("id")].toLongLong();
    session.nom_utilisateur = compte[QStringLiteral("nom_utilisateur")].toString();
    // The same function fills these fields at login and on later requests, so both read the
    // account in the same way.
    session.rafraichir(compte);
    session.entreprise_nom = nom_entreprise();
    session.poste_nom = poste_nom;
    session.adresse_ip = ctx.adresse_ip;
    session.connecte_le = depot::_maintenant();
    session.derniere_activite = session.connecte_le;
    // The only place where a token is created. It goes back to the post once, in this answer, and
    // is kept on this side as the table's key.
    const QString jeton = jetons().ouvrir(session);
    QJsonObject fiche = session.fiche();
    fiche.insert(QStringLiteral("jeton"), jeton);
    return fiche;
}

// Vérifie le jeton, relit le compte et met la session à jour dans le contexte.
void authentifier(Contexte& ctx)
{
    QString jeton = commun::texte::nettoyer(QString::fromStdString(ctx.requete.get_header_value("Authorization")));
    // "Bearer " is seven characters long and is matched whatever its case. A header holding the
    // bare token is accepted as well.
    if (jeton.startsWith(QStringLiteral("bearer "), Qt::CaseInsensitive))
        jeton = commun::texte::nettoyer(jeton.mid(7));
    std::optional<SessionOuverte> session;
    if (!jeton.isEmpty())
        session = jetons().trouver(jeton);
    // A missing, unknown or revoked token gets the same message and status, so the post learns
    // only that it must log in again.
    if (!session)
        throw ErreurAuthentification(SESSION_EXPIREE, 401);

    // Une restauration peut avoir redonné cet id à un autre compte.
    const auto compte = depot::obtenir_utilisateur(session->id);
    // The name must match exactly, so a renamed account loses its open sessions. The token is
    // revoked at once, which spares later requests the same lookup.
    if (!compte || (*compte)[QStringLiteral("nom_utilisateur")].toString() != session->nom_utilisateur) {
        jetons().revoquer(jeton);
        throw ErreurAuthentification(SESSION_EXPIREE, 401);
    }
    // Rights come from the account as stored now, not as it was at login, so a role changed
    // elsewhere applies from the next request.
    session->rafraichir(*compte);
    session->derniere_activite = depot::_maintenant();
    // The session may have been revoked since `trouver`, for example by an account deletion. The
    // request then stops here instead of running on an outdated copy.
    if (!jetons().remplacer(jeton, *session))
        throw ErreurAuthentification(SESSION_EXPIREE, 401);
    ctx.jeton = jeton;
    ctx.session = *session;
}

// --- Routes publiques ---

QJsonObject route_sante(Contexte&)
{
    return {{"ok", true},
            {"heure", depot::_maintenant()},
            {"base", depot::identifiant_base()},
            {"version", app::config::VERSION}};
}

QJsonObject route_premier_compte_etat(Contexte&)
{
    return {{"aucun_compte", depot::aucun_utilisateur_existe()}};
}

// Joins the "no account yet" test and the creation into one step: of two simultaneous requests,
// the second finds the first one's account and gets the 403.
std::mutex verrou_premier_compte;

QJsonObject route_premier_compte(Contexte& ctx)
{
    const QJsonObject corps = ctx.corps();
    const QString nom = nom_requis(corps, QStringLiteral("nom_utilisateur"));
    const QString mot_de_passe = texte_requis(corps, QStringLiteral("mot_de_passe"));
    // Normalised before it is hashed. The three routes that take this number must normalise it
    // alike, because two hashes cannot be compared loosely: a change to the normalisation would
    // make numbers already stored impossible to match.
    const QString numero = normaliser_numero_secours(numero_requis(corps, QStringLiteral("numero_secours")));
    const QString poste = nom_facultatif(corps, QStringLiteral("poste_nom")).value_or(QString());

    std::lock_guard garde(verrou_premier_compte);
    // This test is what guards the route, which needs no token. Once an account exists, further
    // accounts go through `route_creer_compte`.
    if (!depot::aucun_utilisateur_existe())
        throw ErreurAuthentification(QStringLiteral("Un compte administrateur existe déjà. Connectez-vous, ou "
                                                    "demandez à l'administrateur de vous créer un compte."),
                                     403);
    if (commun::texte::nettoyer(nom).isEmpty())
        throw ErreurAuthentification(QStringLiteral("Le nom d'utilisateur est obligatoire."));
    if (longueur(mot_de_passe) < LONGUEUR_MIN_MDP)
        throw ErreurAuthentification(MDP_TROP_COURT);
    if (!assez_de_chiffres(numero))
        throw ErreurAuthentification(
            QStringLiteral("Le numéro de secours est obligatoire et doit contenir au moins 6 chiffres."));
    qint64 id = 0;
    try {
        // The account gets both modules, and its password is not provisional because its owner has
        // just chosen it. The emergency number is stored as a hash, like the password.
        id = depot::creer_utilisateur(nom, hacher_mot_de_passe(mot_de_passe), ADMIN,
                                      {QStringLiteral("tavuclient"), QStringLiteral("tavustock")}, false,
                                      hacher_mot_de_passe(numero));
    } catch (const commun::ErreurValeur& e) {
        throw ErreurAuthentification(e.message());
    }
    // Logs the new administrator in straight away, with the same answer as `route_connexion`.
    return ouvrir_session(ctx, depot::obtenir_utilisateur(id).value(), poste);
}

QJsonObject route_connexion(Contexte& ctx)
{
    const QJsonObject corps = ctx.corps();
    const QString nom = nom_requis(corps, QStringLiteral("nom_utilisateur"));
    const QString mot_de_passe = texte_requis(corps, QStringLiteral("mot_de_passe"));
    const QString poste = nom_facultatif(corps, QStringLiteral("poste_nom")).value_or(QString());

    const QString genre = QStringLiteral("connexion");
    // Checked before any hashing, so a blocked name costs no password calculation and its attempt
    // adds no new failure.
    verifier_essais(genre, ctx.adresse_ip, nom);
    const auto compte = depot::utilisateur_par_nom(nom);
    // Stays empty for an unknown name, which sends `verifier_ou_factice` to the dummy hash and
    // always yields false.
    const auto stocke = compte ? std::optional((*compte)[QStringLiteral("mot_de_passe")].toString()) : std::nullopt;
    if (!verifier_ou_factice(mot_de_passe, stocke)) {
        noter_echec(genre, ctx.adresse_ip, nom);
        // The message is the same for an unknown name and for a wrong password.
        throw ErreurAuthentification(QStringLiteral("Nom d'utilisateur ou mot de passe incorrect."));
    }
    effacer_echecs(genre, ctx.adresse_ip, nom);
    // `compte` is set here: the check can succeed only with a stored password, and that comes from
    // an account.
    return ouvrir_session(ctx, *compte, poste);
}

QJsonObject route_mot_de_passe_oublie(Contexte& ctx)
{
    const QJsonObject corps = ctx.corps();
    const QString nom = nom_requis(corps, QStringLiteral("nom_utilisateur"));
    const QString numero = normaliser_numero_secours(numero_requis(corps, QStringLiteral("numero_secours")));

    // Failures here have their own count, so a user blocked at login after forgetting the password
    // can still use this procedure.
    const QString genre = QStringLiteral("secours");
    verifier_essais(genre, ctx.adresse_ip, nom);
    const auto compte = depot::utilisateur_par_nom(nom);
    const bool admin = compte && (*compte)[QStringLiteral("role")].toString() == ADMIN;
    // A null value stands for an unknown name, an account that is not an administrator, or an
    // administrator without a number. All three are checked against the dummy hash.
    const QVariant stocke = admin ? (*compte)[QStringLiteral("numero_secours")] : QVariant();
    const bool bon = verifier_ou_factice(numero, stocke.isNull() ? std::nullopt : std::optional(stocke.toString()));
    if (!admin) {
        noter_echec(genre, ctx.adresse_ip, nom);
        throw ErreurAuthentification(QStringLiteral("Impossible de réinitialiser ce compte avec cette procédure."));
    }
    if (!bon) {
        noter_echec(genre, ctx.adresse_ip, nom);
        throw ErreurAuthentification(QStringLiteral("Numéro de secours incorrect."));
    }
    effacer_echecs(genre, ctx.adresse_ip, nom);
    const qint64 id = (*compte)[QStringLiteral("id")].toLongLong();
    const QString temporaire = mot_de_passe_temporaire();
    // Marked provisional, so after logging in with it `traiter` refuses the routes that are not
    // open to a provisional password until a new one is chosen.
    depot::changer_mot_de_passe(id, hacher_mot_de_passe(temporaire), true);
    // No session is spared: the request carries no token, and whoever was logged in with the old
    // password must log in again.
    jetons().revoquer_compte(id);
    // The temporary password appears in clear in this answer alone; the database receives its
    // hash.
    return {{"mot_de_passe_temporaire", temporaire}};
}

// --- Routes du compte connecté ---

// Le mot de passe du compte connecté ; un mauvais compte comme un échec de connexion.
void verifier_mot_de_passe_actuel(const Contexte& ctx, const QString& saisi, const QString& refus)
{
    // Uses the same count as the login route, so wrong passwords typed here and there add up. This
    // function records failures but does not test the limit; callers must run `verifier_essais`
    // first.
    const QString genre = QStringLiteral("connexion");
    // Read again here because the session does not hold the password hash.
    const auto compte = depot::obtenir_utilisateur(ctx.session.id);
    if (!compte || !verifier_mot_de_passe(saisi, (*compte)[QStringLiteral("mot_de_passe")].toString())) {
        noter_echec(genre, ctx.adresse_ip, ctx.session.nom_utilisateur);
        throw ErreurAuthentification(refus);
    }
    effacer_echecs(genre, ctx.adresse_ip, ctx.session.nom_utilisateur);
}

QJsonObject route_deconnexion(Contexte& ctx)
{
    ctx.corps();  // rien d'attendu, mais un corps illisible reste une requête invalide
    // Ends this session only. Other sessions of the same account stay open.
    jetons().revoquer(ctx.jeton);
    return OK;
}

QJsonObject route_changer_mot_de_passe(Contexte& ctx)
{
    const QJsonObject corps = ctx.corps();
    const QString ancien = texte_requis(corps, QStringLiteral("ancien"));
    const QString nouveau = texte_requis(corps, QStringLiteral("nouveau"));

    // Un mauvais ancien mot de passe compte comme un échec de connexion.
    verifier_essais(QStringLiteral("connexion"), ctx.adresse_ip, ctx.session.nom_utilisateur);
    // Tested before the old password, so a new one that is too short does not count as a failed
    // attempt.
    if (longueur(nouveau) < LONGUEUR_MIN_MDP)
        throw ErreurAuthentification(MDP_TROP_COURT);
    verifier_mot_de_passe_actuel(ctx, ancien, QStringLiteral("Ancien mot de passe incorrect."));
    depot::changer_mot_de_passe(ctx.session.id, hacher_mot_de_passe(nouveau), false);
    // Other posts logged in to this account must start again, while the session that made the
    // change goes on.
    jetons().revoquer_compte(ctx.session.id, ctx.jeton);
    ctx.session.mot_de_passe_provisoire = false;
    // Brings the stored copy up to date without waiting for the next request. If the session was
    // revoked meanwhile, nothing is put back.
    jetons().remplacer(ctx.jeton, ctx.session);
    return OK;
}

// Le numéro de secours rouvre le compte d'un administrateur : le poser ou le
// changer demande le mot de passe actuel, un jeton seul n'y suffit pas.
QJsonObject route_definir_numero_secours(Contexte& ctx)
{
    const QJsonObject corps = ctx.corps();
    const QString numero = normaliser_numero_secours(numero_requis(corps, QStringLiteral("numero_secours")));
    const std::optional<QString> ancien = texte_facultatif(corps, QStringLiteral("ancien_mot_de_passe"));

    verifier_essais(QStringLiteral("connexion"), ctx.adresse_ip, ctx.session.nom_utilisateur);
    if (!assez_de_chiffres(numero))
        throw ErreurAuthentification(QStringLiteral("Le numéro de secours doit contenir au moins 6 chiffres."));
    // The field is read as optional so that its absence gets this message. An empty value stops
    // here too and is not recorded as a failure.
    if (!ancien || ancien->isEmpty())
        throw ErreurAuthentification(
            QStringLiteral("Le mot de passe actuel est demandé pour changer le numéro de secours."));
    verifier_mot_de_passe_actuel(ctx, *ancien, QStringLiteral("Mot de passe actuel incorrect."));
    // The previous number, if any, stops working from here on, since one hash is kept per account.
    depot::changer_numero_secours(ctx.session.id, hacher_mot_de_passe(numero));
    ctx.session.numero_secours_configure = true;
    jetons().remplacer(ctx.jeton, ctx.session);
    return OK;
}

// --- Gestion des comptes (administrateurs) ---

QJsonObject fiche_compte(const Enregistrement& compte)
{
    // Reports whether an emergency number exists, but carries neither its hash nor that of the
    // password.
    return {{"id", compte[QStringLiteral("id")].toLongLong()},
            {"nom_utilisateur", compte[QStringLiteral("nom_utilisateur")].toString()},
            {"role", compte[QStringLiteral("role")].toString()},
            {"acces_modules", QJsonArray::fromStringList(modules_stockes(compte))},
            {"cree_le", compte[QStringLiteral("cree_le")].toString()},
            {"mot_de_passe_provisoire", compte[QStringLiteral("mot_de_passe_provisoire")].toLongLong() != 0},
            {"numero_secours_configure", !compte[QStringLiteral("numero_secours")].isNull()}};
}

Enregistrement compte_existant(qint64 id)
{
    auto compte = depot::obtenir_utilisateur(id);
    if (!compte)
        throw ErreurAuthentification(QStringLiteral("Compte introuvable."), 404);
    return *compte;
}

int nombre_d_admins()
{
    int nombre = 0;
    // The comparison gives 0 or 1, so the sum is the number of administrators.
    for (const auto& compte : depot::lister_utilisateurs())
        nombre += compte[QStringLiteral("role")].toString() == ADMIN;
    return nombre;
}

const QString DERNIER_ADMIN = QStringLiteral("Il doit rester au moins un compte administrateur.");

QJsonObject route_lister_comptes(Contexte&)
{
    QJsonArray comptes;
    for (const auto& compte : depot::lister_utilisateurs())
        comptes.append(fiche_compte(compte));
    return {{"comptes", comptes}};
}

QJsonObject route_creer_compte(Contexte& ctx)
{
    const QJsonObject corps = ctx.corps();
    const QString nom = nom_requis(corps, QStringLiteral("nom_utilisateur"));
    const QString mot_de_passe = texte_requis(corps, QStringLiteral("mot_de_passe"));
    const QString role = texte_requis(corps, QStringLiteral("role"));
    const QStringList acces = liste_facultative(corps, QStringLiteral("acces_modules"));
    if (longueur(mot_de_passe) < LONGUEUR_MIN_MDP)
        throw ErreurAuthentification(MDP_TROP_COURT);
    // A value refused by the storage layer becomes an ordinary refusal carrying its message.
    // Uncaught, it would reach the last handler of `traiter` and come back as a 500.
    try {
        // Un mot de passe choisi par un administrateur est provisoire.
        const qint64 id = depot::creer_utilisateur(nom, hacher_mot_de_passe(mot_de_passe), role, acces, true);
        return {{"ok", true}, {"id", id}};
    } catch (const commun::ErreurValeur& e) {
        throw ErreurAuthentification(e.message());
    }
}

QJsonObject route_modifier_compte(Contexte& ctx)
{
    const QJsonObject corps = ctx.corps();
    const qint64 id = entier_requis(corps, QStringLiteral("id"));
    const QString role = texte_requis(corps, QStringLiteral("role"));
    const QStringList acces = liste_facultative(corps, QStringLiteral("acces_modules"));
    const Enregistrement compte = compte_existant(id);
    // These tests apply only when an administrator loses that role; promoting an account or
    // changing its modules skips them.
    if (role != ADMIN && compte[QStringLiteral("role")].toString() == ADMIN) {
        if (id == ctx.session.id)
            throw ErreurAuthentification(
                QStringLiteral("Vous ne pouvez pas retirer votre propre rôle d'administrateur."));
        // Relies on write routes running one at a time. If A and B are the only administrators and
        // each demotes the other, the first request leaves one, and the second then counts 1 and
        // is refused.
        if (nombre_d_admins() <= 1)
            throw ErreurAuthentification(DERNIER_ADMIN);
    }
    try {
        depot::modifier_acces_utilisateur(id, role, acces);
    } catch (const commun::ErreurValeur& e) {
        throw ErreurAuthentification(e.message());
    }
    // The account's open sessions end, so its user logs in again with the new rights. The caller's
    // own session survives when administrators edit their own modules.
    jetons().revoquer_compte(id, ctx.jeton);
    return OK;
}

QJsonObject route_mot_de_passe_compte(Contexte& ctx)
{
    const QJsonObject corps = ctx.corps();
    const qint64 id = entier_requis(corps, QStringLiteral("id"));
    const QString mot_de_passe = texte_requis(corps, QStringLiteral("mot_de_passe"));
    if (longueur(mot_de_passe) < LONGUEUR_MIN_MDP)
        throw ErreurAuthentification(MDP_TROP_COURT);
    // Called for its 404 alone: the returned account is not needed.
    compte_existant(id);
    // Provisional because someone other than the user chose it. Administrators who reset their own
    // password this way must also change it before going on.
    depot::changer_mot_de_passe(id, hacher_mot_de_passe(mot_de_passe), true);
    jetons().revoquer_compte(id, ctx.jeton);
    return OK;
}

QJsonObject route_supprimer_compte(Contexte& ctx)
{
    const qint64 id = entier_requis(ctx.corps(), QStringLiteral("id"));
    if (id == ctx.session.id)
        throw ErreurAuthentification(QStringLiteral("Vous ne pouvez pas supprimer votre propre compte."));
    const Enregistrement compte = compte_existant(id);
    // As with a role change, the count and the deletion run under the write lock, so two
    // simultaneous deletions cannot remove the last two administrators.
    if (compte[QStringLiteral("role")].toString() == ADMIN && nombre_d_admins() <= 1)
        throw ErreurAuthentification(DERNIER_ADMIN);
    depot::supprimer_utilisateur(id);
    // Without this the sessions would linger in the table, and in the list of connected posts,
    // until their next request.
    jetons().revoquer_compte(id, ctx.jeton);
    return OK;
}

QJsonObject route_postes_connectes(Contexte&)
{
    QJsonArray postes;
    // One entry per open session, not per machine: a post that logged in twice without logging out
    // appears twice.
    for (const SessionOuverte& s : jetons().toutes())
        postes.append(QJsonObject{{"poste_nom", s.poste_nom},
                                  {"adresse_ip", s.adresse_ip},
                                  {"nom_utilisateur", s.nom_utilisateur},
                                  {"role", s.role},
                                  {"entreprise_nom", s.entreprise_nom},
                                  {"connecte_le", s.connecte_le},
                                  {"derniere_activite", s.derniere_activite}});
    return {{"postes", postes}};
}

// --- Routes de synchronisation ---

const QString SUPPRESSIONS = QStringLiteral("suppressions");
// Tables dont les lignes se reconnaissent à leur clé métier, sans uid.
const QStringList TABLES_SANS_UID = {QStringLiteral("tarifs_articles"), QStringLiteral("tarifs_clients")};

TableSync table_connue(const Contexte& ctx)
{
    auto gestion = table_inscrite(ctx.suite_du_chemin);
    if (!gestion)
        throw ErreurAuthentification(QStringLiteral("Table inconnue : ") + ctx.suite_du_chemin);
    return *gestion;
}

// « depuis=<rang> » : un entier positif ; rien sans le paramètre. Une table
// qui ne tient pas de rangs l'ignore et sert toutes ses lignes.
std::optional<qint64> rang_demande(const Contexte& ctx)
{
    // No parameter means "send everything". An empty one, "depuis=", is not the same: it does not
    // read as a number and is refused, as are "12abc" and "-1".
    if (!ctx.requete.has_param("depuis"))
        return std::nullopt;
    bool lu = false;
    const qint64 rang = QString::fromStdString(ctx.requete.get_param_value("depuis")).toLongLong(&lu);
    if (!lu || rang < 0)
        throw ErreurAuthentification(requete_invalide(QStringLiteral("paramètre « depuis » : nombre attendu.")));
    return rang;
}

QJsonObject route_lister_donnees(Contexte& ctx)
{
    const TableSync gestion = table_connue(ctx);
    const QJsonObject utilisateur = ctx.fiche_utilisateur();
    // Deletion marks cover several tables at once, so they are not refused as a whole but filtered
    // one by one below.
    const bool marques = ctx.suite_du_chemin == SUPPRESSIONS;
    if (!marques && !peut_lire(utilisateur, ctx.suite_du_chemin))
        throw ErreurAuthentification(QStringLiteral("Votre compte n'a pas accès à ces données."), 403);
    // The rank-aware function is preferred when the table has one. A table registered without any
    // listing function answers with an empty list.
    QJsonObject reponse = gestion.lister_depuis ? gestion.lister_depuis(rang_demande(ctx))
                                                : QJsonObject{{"items", gestion.lister ? gestion.lister() : QJsonArray()}};
    if (!marques)
        return reponse;
    // Une marque se lit avec le droit de lecture de la table de son genre.
    QJsonArray lisibles;
    for (const QJsonValue& marque : reponse.value(QStringLiteral("items")).toArray())
        if (peut_lire(utilisateur, marque.toObject().value(QStringLiteral("type_donnee")).toString()))
            lisibles.append(marque);
    // Only the items are replaced. Other keys of the answer, such as the rank to ask from next
    // time, stay as the table gave them.
    reponse.insert(QStringLiteral("items"), lisibles);
    return reponse;
}

// La date de modification reçue doit se lire et ne pas dépasser l'horloge d'ici
// de plus que l'écart toléré : une date dans le futur gagnerait ensuite contre
// toute modification d'un autre poste.
void verifier_modifie_le(const QJsonObject& donnees)
{
    const QString champ = QStringLiteral("modifie_le");
    const QJsonValue valeur = donnees.value(champ);
    // A missing, null or empty date passes: this check concerns only dates that are actually
    // given.
    if (valeur.isUndefined() || valeur.isNull() || (valeur.isString() && valeur.toString().isEmpty()))
        return;
    const QString texte = valeur.toString();
    QDateTime moment;
    // The first format that fits wins. None of them carries a time zone, so the text is read as
    // local time, like the clock it is compared with.
    for (const QString& format : {QStringLiteral("yyyy-MM-dd HH:mm:ss"), QStringLiteral("yyyy-MM-ddTHH:mm:ss"),
                                  QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")})
        if (!moment.isValid())
            moment = QDateTime::fromString(texte, format);
    // A number or a boolean turns into an empty text above and so ends here as unreadable.
    if (!moment.isValid() || !valeur.isString())
        throw ErreurAuthentification(
            requete_invalide(QStringLiteral("champ « %1 » : date et heure illisibles.").arg(champ)));
    const QDateTime limite = QDateTime::currentDateTime().addSecs(
        sync_moteur::ResumeSynchronisation::ECART_HORLOGE_MAX_SECONDES);
    // A date exactly at the limit is still accepted.
    if (moment > limite)
        throw ErreurAuthentification(requete_invalide(
            QStringLiteral("champ « %1 » : %2 est dans le futur (horloge du poste en avance ?).").arg(champ, texte)));
}

// L'enregistrement tel que le module de la table le recevra, droits vérifiés.
QJsonObject enregistrement_recevable(const Contexte& ctx, const TableSync& gestion, QJsonObject donnees)
{
    const QString table = ctx.suite_du_chemin;
    const QJsonObject utilisateur = ctx.fiche_utilisateur();
    // The shape of the record is checked before the rights, so a malformed record is reported as
    // such even to an account that could not write it.
    verifier_champs(donnees);
    verifier_modifie_le(donnees);
    if (table == SUPPRESSIONS) {
        const QJsonValue genre = donnees.value(QStringLiteral("type_donnee"));
        const QJsonValue cle = donnees.value(QStringLiteral("cle"));
        // The kind must be one that the deletions table declares, and the key must be a non-empty
        // text, since the mark would otherwise name no row.
        if (!genre.isString() || !gestion.genres_suppression.contains(genre.toString()) || !cle.isString()
            || cle.toString().isEmpty())
            throw ErreurAuthentification(QStringLiteral("Suppression mal formée."));
        // The right needed is the one on the table whose row disappears, not one on "suppressions"
        // itself.
        if (!peut_ecrire(utilisateur, genre.toString()))
            throw ErreurAuthentification(
                QStringLiteral("Votre compte n'a pas l'autorisation de supprimer ces données."), 403);
        const QJsonValue date = donnees.value(QStringLiteral("supprime_le"));
        const QString supprime_le =
            date.isString() && !date.toString().isEmpty() ? date.toString() : depot::_maintenant();
        // Built afresh from three fields, so anything else the post added to the mark is dropped.
        // A missing date has been replaced by the current time.
        return {{"type_donnee", genre}, {"cle", cle}, {"supprime_le", supprime_le}};
    }
    if (!peut_ecrire(utilisateur, table))
        throw ErreurAuthentification(QStringLiteral("Votre compte n'a pas l'autorisation de modifier ces données."),
                                     403);
    if (!TABLES_SANS_UID.contains(table)) {
        const QJsonValue uid = donnees.value(QStringLiteral("uid"));
        // A uid made of blanks counts as missing.
        if (!uid.isString() || commun::texte::nettoyer(uid.toString()).isEmpty())
            throw ErreurAuthentification(QStringLiteral("uid manquant."));
    }
    // Overwrites whatever the post sent, so it cannot choose the value of this field. `donnees` is
    // a copy, and the caller's object is unchanged.
    donnees.insert(QStringLiteral("entreprise_id"), QStringLiteral("local"));
    return donnees;
}

// « NOT NULL constraint failed: clients.nom » -> « nom ».
QString colonne_de_la_contrainte(const QString& message)
{
    // The part after the last colon is " clients.nom", the part after its last dot is "nom", and
    // the trim removes any space left over.
    return message.section(QLatin1Char(':'), -1).section(QLatin1Char('.'), -1).trimmed();
}

QJsonObject route_recevoir_donnee(Contexte& ctx)
{
    const TableSync gestion = table_connue(ctx);
    // Refused before the body is parsed, whichever table is named.
    if (ctx.session.role == QStringLiteral("lecture_seule"))
        throw ErreurAuthentification(QStringLiteral("Compte en lecture seule : les écritures sont interdites."), 403);
    const QJsonObject donnees = enregistrement_recevable(ctx, gestion, ctx.corps());
    bool ignore = false;
    try {
        // True means the record was set aside because its row has been deleted here. A table with
        // no receiving function gives false, and the record is acknowledged.
        ignore = gestion.recevoir && gestion.recevoir(donnees);
    } catch (const commun::sqlite::ErreurSqlite& e) {
        // Other database errors, such as a full disk, are passed on and become a logged 500:
        // sending a different record would not cure them.
        if (e.code() != SQLITE_CONSTRAINT)
            throw;
        // A missing mandatory field is an error in the request, while the other constraints, such
        // as a duplicate, are conflicts with existing data and get a 409.
        if (e.code_etendu() == SQLITE_CONSTRAINT_NOTNULL)
            throw ErreurAuthentification(requete_invalide(
                QStringLiteral("champ « %1 » obligatoire manquant.").arg(colonne_de_la_contrainte(e.message()))));
        throw ErreurAuthentification(QStringLiteral("Conflit avec une donnée déjà présente sur le poste principal "
                                                    "(par exemple deux clients du même nom) : ")
                                         + e.message(),
                                     409);
    } catch (const commun::ErreurValeur& e) {
        throw ErreurAuthentification(requete_invalide(e.message()));
    }
    // Refusals have already left by exception, so they are not counted. A record set aside as
    // deleted is.
    ++receptions;
    // Still a success for the post, which has no reason to send the record again; the extra key
    // tells it that the row was not kept.
    if (ignore)
        return {{"ok", true}, {"ignore", "supprime"}};
    return OK;
}

// --- Aiguillage ---

using Action = QJsonObject (*)(Contexte&);

struct Route {
    // The flags are read by `traiter` before the action runs, so an action does not repeat those
    // checks. A new route that changes a database must set `ecrit`, or it will run alongside other
    // writes.
    const char* methode;
    const char* chemin;  // finissant par « / » : préfixe, la suite va dans le contexte
    bool authentifiee;
    bool admin;
    bool permise_si_provisoire;
    bool ecrit;  // écrit dans une base : une telle route à la fois
    Action action;
};

// Login is not marked as writing, because it only touches the in-memory table; several password
// calculations can therefore run at once. The "admin" flag is looked at only on routes that
// require a session.
const Route ROUTES[] = {
    {"GET", "/sante", false, false, true, false, route_sante},
    {"GET", "/premier-compte", false, false, true, false, route_premier_compte_etat},
    {"POST", "/premier-compte", false, false, true, true, route_premier_compte},
    {"POST", "/connexion", false, false, true, false, route_connexion},
    {"POST", "/mot-de-passe-oublie", false, false, true, true, route_mot_de_passe_oublie},
    {"POST", "/deconnexion", true, false, true, false, route_deconnexion},
    {"POST", "/changer-mot-de-passe", true, false, true, true, route_changer_mot_de_passe},
    {"POST", "/definir-numero-secours", true, false, true, true, route_definir_numero_secours},
    {"GET", "/donnees/", true, false, false, false, route_lister_donnees},
    {"POST", "/donnees/", true, false, false, true, route_recevoir_donnee},
    {"GET", "/comptes", true, true, false, false, route_lister_comptes},
    {"POST", "/comptes", true, true, false, true, route_creer_compte},
    {"POST", "/comptes/modifier", true, true, false, true, route_modifier_compte},
    {"POST", "/comptes/mot-de-passe", true, true, false, true, route_mot_de_passe_compte},
    {"POST", "/comptes/supprimer", true, true, false, true, route_supprimer_compte},
    {"GET", "/postes-connectes", true, true, false, false, route_postes_connectes},
};

// La route du chemin et de la méthode ; `chemin_connu` dit si le chemin existe.
const Route* trouver_route(const std::string& methode, const std::string& chemin, QString& suite, bool& chemin_connu)
{
    chemin_connu = false;
    for (const Route& route : ROUTES) {
        const std::string modele = route.chemin;
        const bool prefixe = modele.back() == '/';
        // "/donnees/clients" matches the prefix and leaves "clients" as the suffix. "/donnees/"
        // alone does not match, since at least one character must follow.
        const bool correspond = prefixe ? chemin.size() > modele.size() && chemin.compare(0, modele.size(), modele) == 0
                                        : chemin == modele;
        if (!correspond)
            continue;
        // Set even when the method differs, so the search goes on to another row with the same
        // path, and a known path with a wrong method gets 405 instead of 404.
        chemin_connu = true;
        if (methode == route.methode) {
            suite = prefixe ? QString::fromStdString(chemin.substr(modele.size())) : QString();
            return &route;
        }
    }
    return nullptr;
}

QJsonObject erreur(const QString& message) { return {{"erreur", message}}; }

// Les écritures restent une à la fois, quel que soit le fil qui sert la requête.
std::mutex verrou_ecritures;

// Un corps doit être du JSON déclaré comme tel : une page web du réseau ne peut
// alors rien poster sans l'accord préalable du navigateur. Vérifié sur les
// en-têtes, avant que le corps ne soit lu.
void verifier_type_de_contenu(const httplib::Request& requete)
{
    // A chunked body announces no length, hence the test on Transfer-Encoding. A missing or
    // unreadable Content-Length gives 0 and counts as no body.
    const bool porte_un_corps = requete.has_header("Transfer-Encoding")
                                || std::atoll(requete.get_header_value("Content-Length").c_str()) > 0;
    if (!porte_un_corps)
        return;
    const QString type = QString::fromStdString(requete.get_header_value("Content-Type"));
    // Parameters after the semicolon are ignored: "application/json; charset=utf-8" becomes
    // "application/json".
    const QString essentiel = commun::texte::nettoyer(type.section(QLatin1Char(';'), 0, 0)).toLower();
    if (essentiel != QStringLiteral("application/json"))
        throw ErreurAuthentification(
            QStringLiteral("Type de contenu non pris en charge : le corps doit être du JSON (application/json)."),
            415);
}

void repondre(httplib::Response& reponse, int statut, const QJsonObject& corps)
{
    reponse.status = statut;
    reponse.set_content(QJsonDocument(corps).toJson(QJsonDocument::Compact).toStdString(), "application/json");
}

// The single entry point for all paths and methods. Each refusal travels as an exception and
// becomes a status and a JSON body here, so actions just return their object or throw. It runs on
// several workers at once, and the context belongs to one request.
void traiter(const httplib::Request& requete, httplib::Response& reponse)
{
    int statut = 200;
    QJsonObject corps;
    try {
        Contexte ctx{requete, QString::fromStdString(requete.remote_addr), {}, {}, {}};
        bool chemin_connu = false;
        const Route* route = trouver_route(requete.method, requete.path, ctx.suite_du_chemin, chemin_connu);
        if (!route)
            throw ErreurAuthentification(chemin_connu ? QStringLiteral("Méthode non autorisée.")
                                                      : QStringLiteral("Route inconnue."),
                                         chemin_connu ? 405 : 404);
        // The order matters: the session must be known before its provisional flag and role can be
        // tested, and both tests come before the action. The provisional rule comes first, so it
        // holds for administrators too.
        if (route->authentifiee) {
            authentifier(ctx);
            if (ctx.session.mot_de_passe_provisoire && !route->permise_si_provisoire)
                throw ErreurAuthentification(QStringLiteral("Changez d'abord votre mot de passe provisoire."), 403);
            if (route->admin && ctx.session.role != ADMIN)
                throw ErreurAuthentification(QStringLiteral("Action réservée à l'administrateur."), 403);
        }
        if (route->ecrit) {
            // Held while the action runs and released even if it throws. Reading routes do not
            // take it and go on beside a write.
            std::lock_guard garde(verrou_ecritures);
            corps = route->action(ctx);
        } else {
            corps = route->action(ctx);
        }
    } catch (const ErreurAuthentification& e) {
        statut = e.statut();
        corps = erreur(e.message());
    } catch (const depot::PeriodeCloturee& e) {
        // Un refus de mois clôturé reviendrait à chaque passe : c'est une anomalie, pas une panne.
        statut = 400;
        // Caught apart from the last handler so that the post receives the explanation itself, not
        // the general message of a 500.
        corps = erreur(e.message());
    } catch (...) {
        // Le détail et la pile vont au journal de traces, jamais au poste ; ni
        // le corps ni les en-têtes de la requête n'y sont écrits.
        statut = 500;
        corps = erreur(QStringLiteral("Erreur interne du poste principal."));
        diagnostic::_trace(QStringLiteral("Serveur local : %1 %2 : %3")
                               .arg(QString::fromStdString(requete.method), QString::fromStdString(requete.path),
                                    diagnostic::rapport_exception(std::current_exception()).texte()));
    }
    repondre(reponse, statut, corps);
}

// Le texte de l'erreur du système pour ce port, en reprenant la liaison.
std::system_error erreur_de_liaison(const QString& hote, int port)
{
    // Kept if the second attempt succeeds, which can happen when the port was freed in between:
    // the first failure still needs a reason.
    int code = EADDRINUSE;
    const int prise = ::socket(AF_INET, SOCK_STREAM, 0);
    if (prise >= 0) {
        // Sets the same option as the real server, so that this attempt meets the same conditions.
        int oui = 1;
        ::setsockopt(prise, SOL_SOCKET, SO_REUSEADDR, &oui, sizeof oui);
        sockaddr_in adresse{};
        adresse.sin_family = AF_INET;
        adresse.sin_port = htons(uint16_t(port));
        // Accepts a numeric IPv4 address; a host name ends up as "address not available".
        if (::inet_pton(AF_INET, hote.toLatin1().constData(), &adresse.sin_addr) != 1)
            code = EADDRNOTAVAIL;
        else if (::bind(prise, reinterpret_cast<sockaddr*>(&adresse), sizeof adresse) != 0)
            code = errno;
        ::close(prise);
    } else {
        code = errno;
    }
    // Built from the saved code and not from errno, which the closing of the socket may have
    // changed. The caller throws it.
    return std::system_error(code, std::generic_category());
}

// Makes starts take turns, so two simultaneous calls end up with the same server.
std::mutex verrou_serveur;

// Le serveur démarré, gardé jusqu'à la fin du processus : son fil ne retient
// pas le programme, et la sortie n'attend pas une requête en cours.
std::shared_ptr<Serveur>& serveur_en_marche()
{
    static auto* serveur = new std::shared_ptr<Serveur>;
    return *serveur;
}

}  // namespace

// --- Interface du module ---

qint64 compteur_receptions() { return receptions.load(); }

void inscrire_table_sync(const QString& table, TableSync gestion)
{
    // Only names in TABLES_SYNC can be registered. Registering one again replaces its functions
    // for the requests that follow.
    if (!TABLES_SYNC.contains(table))
        throw commun::ErreurValeur(QStringLiteral("Table inconnue : ") + table);
    std::lock_guard garde(verrou_tables);
    tables_inscrites()[table] = std::move(gestion);
}

void _desinscrire_table_sync(const QString& table)
{
    std::lock_guard garde(verrou_tables);
    tables_inscrites().erase(table);
}

void _definir_horloge(std::function<double()> horloge)
{
    std::lock_guard garde(verrou_horloge);
    horloge_injectee = std::move(horloge);
}

QString debloquer_admin_localement(const QString& nom_utilisateur)
{
    const auto compte = depot::utilisateur_par_nom(nom_utilisateur);
    // One message covers both an unknown name and an account that is not an administrator.
    if (!compte || (*compte)[QStringLiteral("role")].toString() != ADMIN)
        throw ErreurAuthentification(QStringLiteral("Compte administrateur introuvable."));
    const qint64 id = (*compte)[QStringLiteral("id")].toLongLong();
    const QString temporaire = mot_de_passe_temporaire();
    depot::changer_mot_de_passe(id, hacher_mot_de_passe(temporaire), true);
    // Removes the emergency number, so the forgotten-password route cannot reopen this account
    // until a new number is set.
    depot::changer_numero_secours(id, std::nullopt);
    jetons().revoquer_compte(id);
    // Clears the login failures of the local address and the overall count for the name. Counts
    // tied to other addresses stay until they expire.
    effacer_echecs(QStringLiteral("connexion"), QStringLiteral("127.0.0.1"), nom_utilisateur);
    return temporaire;
}

// Quelques fils : un poste lent n'en retient qu'un, et les calculs de mots de
// passe de plusieurs connexions avancent ensemble.
int nombre_de_fils() { return std::clamp(int(std::thread::hardware_concurrency()), 4, 8); }

struct Serveur::Prive {
    // Its threads start as soon as it is built. It gets between 4 and 8 workers: 2 cores give 4, 6
    // give 6, 16 give 8, and an unknown core count, reported as 0, gives 4.
    ServeurHttpBorne http{nombre_de_fils()};
    std::thread fil;
    // Set when the listening loop ends, so `_demarrer` does not wait forever for a loop that
    // failed to start.
    std::atomic<bool> fil_termine{false};
    int port = 0;
    std::mutex verrou_arret;
    bool arrete = false;
};

Serveur::Serveur() : d_(std::make_unique<Prive>()) {}

Serveur::~Serveur() { arreter(); }

int Serveur::port() const { return d_->port; }

void Serveur::arreter()
{
    // Held to the end, so a second caller returns only when the stop is complete. Do not call this
    // from a route: the worker would end up waiting for itself.
    std::lock_guard garde(d_->verrou_arret);
    if (d_->arrete)
        return;
    d_->arrete = true;
    // The order counts: listening stops, the accepting thread ends, and only then are the waiting
    // sockets closed and the workers joined. Doing the last step first would leave an accepting
    // thread feeding a server whose workers are gone.
    d_->http.stop();
    if (d_->fil.joinable())
        d_->fil.join();
    d_->http.arreter_les_fils();
}

std::shared_ptr<Serveur> _demarrer(const QString& hote, int port)
{
    std::lock_guard garde(verrou_serveur);
    // A server already running is returned as it is, even if another host or port is asked for;
    // the caller should read `port()` for the real one.
    if (auto actuel = serveur_en_marche()) {
        // Waits for a stop in progress, so a server about to close is not handed out as running.
        std::lock_guard garde_arret(actuel->d_->verrou_arret);
        if (!actuel->d_->arrete)
            return actuel;
    }
    // Un principal qui n'a jamais ouvert TavuStock doit quand même servir le stock.
    tavustock::base_donnees::initialiser();

    _empreinte_factice_en_cours();  // lancée d'avance : le premier nom inconnu ne se distingue pas
    std::shared_ptr<Serveur> serveur(new Serveur);
    httplib::Server& http = serveur->d_->http;
    // SO_REUSEADDR seul : avec SO_REUSEPORT, deux serveurs se partageraient le port.
    http.set_socket_options([](socket_t prise) {
        int oui = 1;
        ::setsockopt(prise, SOL_SOCKET, SO_REUSEADDR, &oui, sizeof oui);
    });
    http.set_read_timeout(TIMEOUT_SECONDES, 0);
    http.set_write_timeout(TIMEOUT_SECONDES, 0);
    // The library refuses a larger body with a 413. The limit in `servir` is slightly higher
    // because it counts headers as well.
    http.set_payload_max_length(size_t(TAILLE_MAX_REQUETE));
    http.set_pre_routing_handler([](const httplib::Request& requete, httplib::Response& reponse) {
        try {
            verifier_type_de_contenu(requete);
            // Unhandled lets the library read the body and call `traiter`; Handled sends the
            // refusal as it stands and does neither.
            return httplib::Server::HandlerResponse::Unhandled;
        } catch (const ErreurAuthentification& e) {
            repondre(reponse, e.statut(), erreur(e.message()));
            return httplib::Server::HandlerResponse::Handled;
        }
    });
    // All the methods lead to the same function, so an unexpected one gets the JSON 404 or 405 of
    // `traiter` instead of a bare answer from the library.
    http.Get(".*", traiter);
    http.Post(".*", traiter);
    http.Put(".*", traiter);
    http.Patch(".*", traiter);
    http.Delete(".*", traiter);
    http.Options(".*", traiter);
    // Les refus de la bibliothèque (corps trop gros, requête illisible) en JSON aussi.
    http.set_error_handler([](const httplib::Request&, httplib::Response& reponse) {
        // The library calls this handler for the refusals of `traiter` as well. These already have
        // a body, which must not be replaced.
        if (!reponse.body.empty())
            return;
        // La bibliothèque dit 400 quand notre flux a coupé la lecture.
        const EtatLecture lecture = _etat_lecture_du_fil();
        // The state belongs to the request this worker is serving, so it tells a request that was
        // too big or too slow from one that is simply malformed.
        if (lecture == EtatLecture::TropVolumineuse)
            reponse.status = 413;
        else if (lecture == EtatLecture::DelaiDepasse)
            reponse.status = 408;
        const QString message = reponse.status == 413   ? QStringLiteral("Requête trop volumineuse.")
                                : reponse.status == 408 ? QStringLiteral("Requête trop lente : délai dépassé.")
                                                        : QStringLiteral("Requête invalide.");
        repondre(reponse, reponse.status, erreur(message));
    });

    const std::string hote_std = hote.toStdString();
    // Port 0 lets the system choose, and the call returns the number it picked. Both forms come
    // down to a positive port, or to -1 on failure.
    const int lie = port == 0 ? http.bind_to_any_port(hote_std) : (http.bind_to_port(hote_std, port) ? port : -1);
    // The exception destroys the local server, whose destructor stops the workers already started.
    // The registered server is not touched.
    if (lie <= 0)
        throw erreur_de_liaison(hote, port);
    serveur->d_->port = lie;
    // The thread takes a plain pointer and not the shared one, which would keep the server alive
    // as long as it listens. The pointer stays valid because `arreter` joins the thread before the
    // object goes.
    auto* d = serveur->d_.get();
    d->fil = std::thread([d] {
        d->http.listen_after_bind();
        d->fil_termine = true;
    });
    // L'arrêt doit trouver la boucle d'écoute lancée.
    while (!d->http.is_running() && !d->fil_termine)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Registered only after the listening loop has been waited for, so a start that failed to bind
    // leaves nothing behind.
    serveur_en_marche() = serveur;
    return serveur;
}

std::shared_ptr<Serveur> demarrer_serveur(int port)
{
    // The tables are registered before the port opens, so that the first post to connect does not
    // get "Table inconnue".
    inscrire_tables_sync();
    return _demarrer(QStringLiteral("0.0.0.0"), port);
}

}  // namespace serveur_reseau
