// Provisoire : réglages, identité de la base et horodatage, en attendant leur module.
#include "app/base_donnees.h"
#include "app/depot.h"

#include <QDateTime>
#include <QUuid>

namespace app::depot {

// Reads settings from the parametres table and keeps the database identifier there as an ordinary
// setting, looked up first and generated only when the lookup gives an empty text. A key with no
// row yields the caller's default. The current moment is given as local-time text, cut to the
// second.
QString parametre(const QString& cle, const QString& defaut)
{
    auto ligne = base_donnees::connexion().premiere_ligne(
        QStringLiteral("SELECT valeur FROM parametres WHERE cle = ?"), {cle});
    return ligne ? ligne->valeur(0).toString() : defaut;
}

QString identifiant_base()
{
    auto& conn = base_donnees::connexion();
    QString valeur = parametre(QStringLiteral("identifiant_base"));
    // A missing row and a stored empty value both go on to the generation below.
    if (!valeur.isEmpty())
        return valeur;
    valeur = QUuid::createUuid().toString(QUuid::WithoutBraces);
    commun::sqlite::PorteeTransaction portee(conn);
    conn.executer(QStringLiteral("INSERT OR REPLACE INTO parametres (cle, valeur) VALUES (?, ?)"),
                  {QStringLiteral("identifiant_base"), valeur});
    return valeur;
}

QString _maintenant()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

}  // namespace app::depot
