// Comptes hors ligne : mémorisation après une connexion en ligne, oubli sur
// refus du principal, connexion quand le principal ne répond pas.
#include "hors_ligne.h"

#include "app/base_donnees.h"
#include "app/depot_journal.h"
#include "commun/texte.h"
#include "diagnostic.h"

#include <QHash>
#include <QJsonArray>
#include <QSysInfo>

namespace hors_ligne {

namespace {

// Must match the text memoriser stores through app::depot::_maintenant(): if the two differ, the
// stored date no longer parses and se_connecter_hors_ligne refuses the account as too old.
const QString FORMAT_DATE = QStringLiteral("yyyy-MM-dd HH:mm:ss");

// Mots de passe faux par clé pendant cette exécution (fil graphique seulement).
QHash<QString, int> essais_rates;

// Empty means the system clock, so maintenant() tests it before the call; calling an empty
// std::function would throw.
std::function<QDateTime()> horloge;

QDateTime maintenant()
{
    return horloge ? horloge() : QDateTime::currentDateTime();
}

// Date et heure murales lues sans fuseau : un changement d'heure ne déplace pas la limite.
QDateTime heure_murale(const QDateTime& moment)
{
    // Both ends of the comparison go through here, so a day counts 86,400 seconds: 30 days across
    // a spring clock change give 2,592,000 seconds, where the real local times would give 3,600
    // fewer.
    return QDateTime(moment.date(), moment.time(), Qt::UTC);
}

serveur_reseau::ErreurConnexion refus(const QString& message)
{
    return serveur_reseau::ErreurConnexion(message);
}

}  // namespace

QString _cle(const QString& nom)
{
    // memoriser, oublier and the count in essais_rates share this key, so a changed rule could
    // leave stored rows under a key nobody looks up.
    return commun::texte::replier_casse(commun::texte::nettoyer(nom));
}

void _definir_horloge(std::function<QDateTime()> nouvelle)
{
    horloge = std::move(nouvelle);
}

void memoriser(const serveur_reseau::Session& session)
{
    const QJsonObject fiche = session.utilisateur();
    const std::optional<QString> mot_de_passe = session._mot_de_passe();
    if (!mot_de_passe || mot_de_passe->isEmpty() || fiche.value(QStringLiteral("mot_de_passe_provisoire")).toBool())
        return;
    const QString nom = fiche.value(QStringLiteral("nom_utilisateur")).toString();
    // Hashed before the write transaction opens, so the transaction does not last as long as the
    // hashing; only the hash goes into the table.
    const QString hache = serveur_reseau::hacher_mot_de_passe(*mot_de_passe);
    auto& conn = app::base_donnees::connexion();
    commun::sqlite::TransactionEcriture portee(conn);
    // Writes role, modules and date afresh, which restarts the DUREE_MAX_JOURS period. The modules
    // become one comma-separated text that se_connecter_hors_ligne splits again, so a module key
    // must not contain a comma.
    conn.executer(QStringLiteral("INSERT OR REPLACE INTO comptes_hors_ligne (nom_cle, nom_utilisateur, "
                                 "mot_de_passe_hache, role, acces_modules, derniere_connexion) "
                                 "VALUES (?, ?, ?, ?, ?, ?)"),
                  {_cle(nom), nom, hache, fiche.value(QStringLiteral("role")).toString(),
                   session.acces_modules().join(QLatin1Char(',')), app::depot::_maintenant()});
    portee.valider();
}

void oublier(const QString& nom)
{
    try {
        auto& conn = app::base_donnees::connexion();
        commun::sqlite::TransactionEcriture portee(conn);
        conn.executer(QStringLiteral("DELETE FROM comptes_hors_ligne WHERE nom_cle = ?"), {_cle(nom)});
        portee.valider();
    } catch (...) {
        diagnostic::_trace(QStringLiteral("compte hors ligne non oublié : ") + diagnostic::rapport_exception(std::current_exception()).message);
    }
}

std::shared_ptr<serveur_reseau::Session> se_connecter_hors_ligne(const QString& url_serveur, const QString& nom,
                                                                 const QString& mot_de_passe)
{
    const QString cle = _cle(nom);
    // Tested before the password: the fifth wrong one still gets the ordinary message, and from
    // the sixth try even the right password is refused. value() gives 0 for a key not yet counted,
    // without adding it.
    if (essais_rates.value(cle) >= MAX_ESSAIS)
        throw refus(QStringLiteral("Trop d'essais incorrects hors ligne. Attendez le retour du poste principal."));

    const auto ligne = app::base_donnees::connexion().premiere_ligne(
        QStringLiteral("SELECT * FROM comptes_hors_ligne WHERE nom_cle = ?"), {cle});
    if (!ligne)
        throw refus(QStringLiteral("Le poste principal est injoignable, et ce compte ne s'est encore jamais "
                                   "connecté sur ce poste : la première connexion demande le poste principal."));

    if (!serveur_reseau::verifier_mot_de_passe(mot_de_passe, ligne->valeur(QStringLiteral("mot_de_passe_hache")).toString())) {
        ++essais_rates[cle];
        throw refus(QStringLiteral("Nom d'utilisateur ou mot de passe incorrect."));
    }

    // Une date illisible ne donne aucun droit : elle compte comme trop ancienne.
    QDateTime derniere =
        QDateTime::fromString(ligne->valeur(QStringLiteral("derniere_connexion")).toString(), FORMAT_DATE);
    if (derniere.isValid())
        derniere = heure_murale(derniere);
    // Checked after the password, so only someone who knows it learns that the period is over.
    // Exactly 30 days still passes; one second more, 2,592,001, is refused.
    if (!derniere.isValid()
        || derniere.secsTo(heure_murale(maintenant())) > qint64(DUREE_MAX_JOURS) * 24 * 3600)
        throw refus(QStringLiteral("Ce compte ne s'est pas connecté au poste principal depuis plus de %1 jours : "
                                   "le mode hors ligne n'est plus autorisé. Allumez le poste principal "
                                   "(et ouvrez Tavu dessus).")
                        .arg(DUREE_MAX_JOURS));

    // Reached only once password and date are both accepted: an account refused for its date keeps
    // its count.
    essais_rates.remove(cle);

    QJsonArray modules;
    // Splitting an empty text gives one empty piece; the test below keeps it out, so an account
    // without modules gets an empty list.
    for (const QString& m : ligne->valeur(QStringLiteral("acces_modules")).toString().split(QLatin1Char(',')))
        if (!m.isEmpty())
            modules.append(m);
    // The provisional flag can be false here because memoriser does not retain an account whose
    // password is provisional.
    const QJsonObject fiche{
        {QStringLiteral("nom_utilisateur"), ligne->valeur(QStringLiteral("nom_utilisateur")).toString()},
        {QStringLiteral("role"), ligne->valeur(QStringLiteral("role")).toString()},
        {QStringLiteral("acces_modules"), modules},
        {QStringLiteral("mot_de_passe_provisoire"), false},
        {QStringLiteral("numero_secours_configure"), true},
        {QStringLiteral("poste_nom"), QSysInfo::machineHostName()},
        {QStringLiteral("entreprise_nom"), QStringLiteral("")},
    };
    auto session = std::make_shared<serveur_reseau::Session>(url_serveur, QString(), fiche, true);
    session->_definir_mot_de_passe(mot_de_passe);
    return session;
}

}  // namespace hors_ligne
