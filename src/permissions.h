#pragma once

#include <QList>
#include <QString>

// Ce que le compte connecté sur ce poste peut faire, lu à chaque appel dans la
// session courante. Sans session, tout est permis (aucun écran n'existe avant
// la connexion).
namespace permissions {

inline const QString ADMIN = QStringLiteral("admin");
inline const QString EMPLOYE = QStringLiteral("employe");
inline const QString LECTURE_SEULE = QStringLiteral("lecture_seule");

// Une clé de module des comptes et son libellé dans les écrans.
struct Module {
    QString cle;
    QString libelle;
};

// Les applications, puis les pages de chacune, puis la page Articles commune.
inline const QList<Module> MODULES = {
    {QStringLiteral("tavuclient"), QStringLiteral("TavuClient")},
    {QStringLiteral("tavustock"), QStringLiteral("TavuStock")},
    {QStringLiteral("accueil"), QStringLiteral("Accueil")},
    {QStringLiteral("clients"), QStringLiteral("Clients")},
    {QStringLiteral("fiche"), QStringLiteral("Fiche client")},
    {QStringLiteral("chiffre_affaires"), QStringLiteral("Chiffre d'affaires")},
    {QStringLiteral("echeancier"), QStringLiteral("Échéancier")},
    {QStringLiteral("operations"), QStringLiteral("Opération")},
    {QStringLiteral("statistiques"), QStringLiteral("Statistiques")},
    {QStringLiteral("informations"), QStringLiteral("Informations")},
    {QStringLiteral("tarifs"), QStringLiteral("Tarifs")},
    {QStringLiteral("stock"), QStringLiteral("Stock")},
    {QStringLiteral("mouvements"), QStringLiteral("Mouvements")},
    {QStringLiteral("reapprovisionnement"), QStringLiteral("Réapprovisionnement")},
    {QStringLiteral("inventaire"), QStringLiteral("Inventaire")},
    {QStringLiteral("comptage"), QStringLiteral("Comptage")},
    {QStringLiteral("fournisseurs"), QStringLiteral("Fournisseurs")},
    {QStringLiteral("articles"), QStringLiteral("Articles")},
};

// Rôle du compte connecté ; ADMIN sans session.
QString role_actuel();
bool est_admin();
// Faux pour le seul rôle lecture seule.
bool peut_modifier();
// Vrai sans session ou pour un administrateur, sinon quand la clé (à la casse
// près) est dans les accès du compte.
bool a_acces_module(const QString& nom_module);

}  // namespace permissions
