// Appels HTTP au relais du scan par téléphone, et ce que le poste lui envoie.
#include "app/scan.h"
#include "app/scan_interne.h"

#include "app/depot_clients.h"
#include "app/depot_parametres.h"
#include "serveur_reseau.h"

#include <QHostAddress>
#include <QJsonDocument>
#include <QUrl>

namespace app::scan {

namespace {

// Talks to the relay over HTTP to create, show and delete the link with the phone, and builds the
// client list and reading hints meant for it. Requests go through _appel, which checks the
// address, adds the key and reports transport failures and error statuses as ErreurScan. The
// stored token is the state that these functions share: creer_liaison replaces it, dissocier
// clears it, and qr_code reuses it or asks for a new link.
constexpr int DELAI_RELAIS = 12;
// Shared by all calls; when empty, DELAI_RELAIS applies.
std::optional<int> g_delai_de_test;

const QString SANS_REPONSE = QStringLiteral(
    "Le relais Tavu Scan ne répond pas. Vérifiez la connexion internet et l'adresse du relais.");
const QString CLE_REFUSEE = QStringLiteral(
    "La clé TavuGestion est refusée par le relais. Vérifiez qu'elle est recopiée en entier "
    "(fichier cle.txt du dossier Tavu Scan).");
const QString SANS_CLE = QStringLiteral("Indiquez d'abord la clé TavuGestion.");
const QString INATTENDUE = QStringLiteral("Réponse du relais inattendue.");

ErreurScan sans_reponse(const QString& genre)
{
    return ErreurScan(SANS_REPONSE + QStringLiteral("\n\n(") + genre + QStringLiteral(")"));
}

bool boucle_locale(const QString& hote)
{
    if (hote.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    // A host name other than localhost is not resolved, so it counts as remote even if it leads
    // back to this machine.
    const QHostAddress adresse(hote);
    return !adresse.isNull() && adresse.isLoopback();
}

// La clé irait en clair sur « http » : seulement vers ce poste lui-même.
void controler_schema(const QString& base)
{
    const QUrl url(base);
    if (url.scheme().compare(QStringLiteral("http"), Qt::CaseInsensitive) == 0 && !boucle_locale(url.host()))
        throw ErreurScan(QStringLiteral("L'adresse du relais doit commencer par https://."));
}

// Supprime une liaison au relais ; un échec ne change rien pour le poste.
void supprimer_au_relais(const QString& ancien)
{
    if (ancien.isEmpty())
        return;
    try {
        _appel(QStringLiteral("POST"), QStringLiteral("/api/supprimer"), {{QStringLiteral("jeton"), ancien}});
    } catch (const ErreurScan&) {
        // La liaison oubliée du poste ne reçoit plus rien : le relais la perdra.
    }
}

}  // namespace

void _definir_delai_de_test(std::optional<int> secondes)
{
    g_delai_de_test = secondes;
}

QJsonObject _appel(const QString& methode, const QString& chemin, const ParametresRelais& parametres)
{
    serveur_reseau::ReponseHttp reponse;
    try {
        // The settings are read inside the try because a failure there, raised as commun::Erreur,
        // is reported below as unreadable settings.
        const QString base = relais();
        controler_schema(base);
        serveur_reseau::EntetesHttp requete;
        for (const auto& p : parametres)
            requete.append(p);
        reponse = serveur_reseau::_session_http().envoyer(
            methode, base + chemin, {{QStringLiteral("X-Cle-Tavu"), cle()}},
            parametres.isEmpty() ? std::nullopt : std::optional(requete), g_delai_de_test.value_or(DELAI_RELAIS));
    } catch (const ErreurScan&) {
        // This handler comes first so that the message of controler_schema reaches the caller
        // unchanged.
        throw;
    } catch (const serveur_reseau::ErreurTransport& e) {
        // Le genre seulement : l'adresse peut porter le jeton.
        throw sans_reponse(e.nom_du_genre());
    } catch (const commun::Erreur&) {
        throw sans_reponse(QStringLiteral("réglages illisibles"));
    }
    // Tested before the body is read: a refused key gets its own message, whatever text the relay
    // sent.
    if (reponse.statut == 401)
        throw ErreurScan(CLE_REFUSEE);
    // A body that is not a JSON object gives an empty object. Under status 400 it is returned as
    // such, so callers must check the fields they need.
    const QJsonObject objet = QJsonDocument::fromJson(reponse.corps).object();
    if (reponse.statut >= 400) {
        const QString erreur = objet.value(QStringLiteral("erreur")).toString();
        throw ErreurScan(!erreur.isEmpty() ? erreur
                                           : QStringLiteral("Le relais a répondu une erreur (%1).").arg(reponse.statut));
    }
    return objet;
}

QJsonObject creer_liaison()
{
    if (cle().isEmpty())
        throw ErreurScan(SANS_CLE);
    const QString ancien = jeton();
    const QJsonObject reponse = _appel(QStringLiteral("POST"), QStringLiteral("/api/liaisons"));
    const QString nouveau = reponse.value(QStringLiteral("jeton")).toString().trimmed();
    const QString adresse = reponse.value(QStringLiteral("adresse_telephone")).toString().trimmed();
    // Both values are required before anything is stored, so an incomplete reply leaves the former
    // link in place.
    if (nouveau.isEmpty() || adresse.isEmpty())
        throw ErreurScan(INATTENDUE);
    // The new token is stored before the former link is deleted. If the deletion fails,
    // supprimer_au_relais swallows the error and the new link still holds.
    depot::definir_parametre(P_JETON, _proteger(nouveau));
    depot::definir_parametre(P_ADRESSE_TEL, adresse);
    supprimer_au_relais(ancien);
    return reponse;
}

QJsonObject qr_code()
{
    const QString actuel = jeton();
    if (actuel.isEmpty())
        return creer_liaison();
    try {
        return _appel(QStringLiteral("GET"), QStringLiteral("/api/qr"), {{QStringLiteral("jeton"), actuel}});
    } catch (const ErreurScan& e) {
        const QString texte = e.message().toLower();
        // Only a message saying that the link is unknown or deleted leads to a new one; "supprim"
        // matches the various endings of the word. Other failures, such as a relay that does not
        // answer, are passed on so that a network cut does not replace a working link.
        if (texte.contains(QStringLiteral("inconnue")) || texte.contains(QStringLiteral("supprim")))
            return creer_liaison();
        throw;
    }
}

void dissocier()
{
    // The token is read before it is erased, since the relay needs it to delete the link. Erasing
    // comes before the call, so the machine forgets the link even when the relay is silent.
    const QString ancien = jeton();
    depot::definir_parametre(P_JETON, QString());
    depot::definir_parametre(P_ADRESSE_TEL, QString());
    supprimer_au_relais(ancien);
}

QString adresse_ws()
{
    return relais() + QStringLiteral("/ws/pc?jeton=") + jeton();
}

QList<ClientTelephone> liste_clients_pour_telephone()
{
    QList<ClientTelephone> liste;
    // With the sharing setting off the list is empty, so no client name is handed over here.
    if (!clients_sur_telephone())
        return liste;
    for (const commun::Enregistrement& client : depot::lister_clients()) {
        const QString uid = commun::texte_valeur(client.valeur(QStringLiteral("uid")));
        // A client without a uid is left out, because a choice made on the phone is matched by uid
        // and an empty one is refused.
        if (!uid.isEmpty())
            liste.append({uid, commun::texte_valeur(client.valeur(QStringLiteral("nom")))});
    }
    return liste;
}

Indices indices()
{
    Indices resultat;
    for (const commun::Enregistrement& client : depot::lister_clients()) {
        // At most 200 names are given, the first ones in the order of lister_clients.
        if (resultat.noms.size() >= 200)
            break;
        resultat.noms.append(commun::texte_valeur(client.valeur(QStringLiteral("nom"))));
    }
    for (const commun::Enregistrement& ligne : _tables().enregistrements(QStringLiteral(
             "SELECT valeur FROM scan_memoire WHERE genre = 'banque' ORDER BY nombre DESC LIMIT 60")))
        resultat.banques.append(ligne.valeur(QStringLiteral("valeur")).toString());
    return resultat;
}

}  // namespace app::scan
