// Vérification d'un fichier de base de stock et restauration dans la base ouverte.
#include "tavustock/base_donnees.h"

#include "commun/dossiers.h"
#include "tavustock/base_donnees_interne.h"
#include "tavustock/config.h"

#include <QDateTime>

namespace tavustock::base_donnees {

ResumeSauvegarde verifier_sauvegarde(const QString& fichier_source)
{
    const auto controle = commun::sqlite::controler_sauvegarde(
        fichier_source, {QStringLiteral("articles"), QStringLiteral("depots"), QStringLiteral("stock")},
        QStringLiteral("Ce fichier ne contient pas les tables articles, depots et stock."));
    // Without a connection the file was refused, and the control carries the reason. Otherwise
    // controle owns the connection, so the reference below is valid only as long as controle
    // lives.
    if (!controle.connexion)
        throw SauvegardeInvalide(controle.refus, controle.detail);
    Connexion& conn = *controle.connexion;
    ResumeSauvegarde resume;
    resume.articles = conn.valeur(QStringLiteral("SELECT COUNT(*) FROM articles")).toLongLong();
    resume.depots = conn.valeur(QStringLiteral("SELECT COUNT(*) FROM depots")).toLongLong();
    resume.version = commun::sqlite::version_du_schema(conn);
    // Migrations only go upward: with a current version of 10, a file at 11 is refused, while one
    // at 9 is accepted and upgraded later by initialiser.
    if (resume.version > VERSION_SCHEMA)
        throw SauvegardeInvalide(commun::schema::MESSAGE_BASE_PLUS_RECENTE);
    return resume;
}

void _copier_dans_la_base(const QString& fichier_source)
{
    commun::sqlite::copier_fichier_dans_base(fichier_source, connexion(), commun::sqlite::SANS_LIMITE);
}

QString _chemin_avant_restauration(const QString& horodatage)
{
    // A free name is needed because sauvegarder replaces an existing destination; two restorations
    // in the same second would otherwise share one copy.
    return commun::dossiers::premier_nom_libre(config::DOSSIER_SAUVEGARDES(),
                                               QStringLiteral("avant_restauration_") + horodatage,
                                               QStringLiteral(".db"));
}

QString restaurer(const QString& fichier_source)
{
    // A refused file throws here, before anything is written. The current content is then copied
    // aside before being overwritten, and initialiser comes last because the restored content may
    // have an older schema.
    verifier_sauvegarde(fichier_source);
    const QString horodatage = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd_HH'h'mmss"));
    const QString surete = sauvegarder(_chemin_avant_restauration(horodatage));
    _copier_dans_la_base(fichier_source);
    initialiser();
    return surete;
}

}  // namespace tavustock::base_donnees
