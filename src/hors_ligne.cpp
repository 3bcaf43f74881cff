// Provisoire : mémorisation et oubli des comptes hors ligne.
#include "hors_ligne.h"

#include "app/base_donnees.h"
#include "app/depot.h"
#include "commun/texte.h"

#include <QJsonArray>

namespace hors_ligne {

QString _cle(const QString& nom)
{
    return commun::texte::replier_casse(commun::texte::nettoyer(nom));
}

void memoriser(const serveur_reseau::Session& session)
{
    const QJsonObject fiche = session.utilisateur();
    const std::optional<QString> mot_de_passe = session._mot_de_passe();
    if (!mot_de_passe || mot_de_passe->isEmpty() || fiche.value(QStringLiteral("mot_de_passe_provisoire")).toBool())
        return;
    const QString nom = fiche.value(QStringLiteral("nom_utilisateur")).toString();
    auto& conn = app::base_donnees::connexion();
    commun::sqlite::PorteeTransaction portee(conn);
    conn.executer(QStringLiteral("INSERT OR REPLACE INTO comptes_hors_ligne (nom_cle, nom_utilisateur, "
                                 "mot_de_passe_hache, role, acces_modules, derniere_connexion) "
                                 "VALUES (?, ?, ?, ?, ?, ?)"),
                  {_cle(nom), nom, serveur_reseau::hacher_mot_de_passe(*mot_de_passe),
                   fiche.value(QStringLiteral("role")).toString(), session.acces_modules().join(QLatin1Char(',')),
                   app::depot::_maintenant()});
}

void oublier(const QString& nom)
{
    try {
        auto& conn = app::base_donnees::connexion();
        commun::sqlite::PorteeTransaction portee(conn);
        conn.executer(QStringLiteral("DELETE FROM comptes_hors_ligne WHERE nom_cle = ?"), {_cle(nom)});
    } catch (...) {
    }
}

}  // namespace hors_ligne
