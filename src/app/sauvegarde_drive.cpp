// Copie Google Drive : réglages du poste, état de la copie et son rappel.
#include "app/sauvegarde_drive.h"

#include "app/config.h"
#include "app/sauvegarde_externe_interne.h"
#include "commun/dossiers.h"
#include "commun/texte.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace app::sauvegarde_drive {

namespace in = app::sauvegarde_externe::interne;

namespace {

const QString SONDE = QStringLiteral(".tavu_essai_ecriture");

// Crée le dossier, y écrit puis efface la sonde ; lève l'erreur du système.
void essayer_dossier(const QString& dossier)
{
    const std::filesystem::path chemin = in::chemin_fs(dossier);
    in::creer_dossier(chemin);
    const std::filesystem::path sonde = chemin / in::chemin_fs(SONDE);
    in::ecrire_fichier(sonde, QByteArrayLiteral("ok"));
    std::filesystem::remove(sonde);
}

}  // namespace

const QList<std::pair<QString, QJsonValue>>& REGLAGES_DEFAUT()
{
    static const QList<std::pair<QString, QJsonValue>> defauts = {
        {QStringLiteral("drive_actif"), false},
        {QStringLiteral("drive_dossier"), QString()},
        {QStringLiteral("drive_derniere_copie"), QString()},
        {QStringLiteral("drive_intervalle_jours"), INTERVALLE_DEFAUT},
        {QStringLiteral("drive_nb_copies"), NB_COPIES_DEFAUT},
    };
    return defauts;
}

QString _fichier_reglages()
{
    return commun::dossiers::joindre(config::DOSSIER_DONNEES(), NOM_REGLAGES);
}

Reglages charger_reglages()
{
    return in::charger(_fichier_reglages(), REGLAGES_DEFAUT());
}

void enregistrer_reglages(const Reglages& reglages)
{
    in::enregistrer(_fichier_reglages(), REGLAGES_DEFAUT(), reglages);
}

Reglages definir(std::optional<bool> actif, std::optional<QString> dossier, std::optional<int> intervalle,
                 std::optional<int> nb_copies)
{
    const std::optional<QString> nettoye = dossier ? std::optional(dossier->trimmed()) : std::nullopt;
    if (nettoye && !nettoye->isEmpty())
        essayer_dossier(*nettoye);
    return in::modifier(_fichier_reglages(), REGLAGES_DEFAUT(), [&](Reglages& r) {
        if (nettoye)
            r.insert(QStringLiteral("drive_dossier"), *nettoye);
        if (actif)
            r.insert(QStringLiteral("drive_actif"), *actif);
        if (intervalle)
            r.insert(QStringLiteral("drive_intervalle_jours"), std::max(1, *intervalle));
        if (nb_copies)
            r.insert(QStringLiteral("drive_nb_copies"), std::clamp(*nb_copies, NB_COPIES_MIN, NB_COPIES_MAX));
    });
}

void _noter_copie(const QDateTime& moment)
{
    in::modifier(_fichier_reglages(), REGLAGES_DEFAUT(), [&](Reglages& r) {
        r.insert(QStringLiteral("drive_derniere_copie"), moment.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss")));
    });
}

EtatCopie etat(std::optional<QDate> aujourdhui)
{
    const Reglages r = charger_reglages();
    const QDate jour = aujourdhui.value_or(QDate::currentDate());
    EtatCopie e;
    e.dossier = r.value(QStringLiteral("drive_dossier")).toString();
    e.configure = r.value(QStringLiteral("drive_actif")).toBool(false) && !e.dossier.isEmpty();
    e.derniere_datetime = in::lire_moment(r.value(QStringLiteral("drive_derniere_copie")).toString());
    if (e.derniere_datetime) {
        e.derniere = e.derniere_datetime->date();
        e.jours = in::jours_entre(*e.derniere, jour);
    }
    e.intervalle = in::entier(r, QStringLiteral("drive_intervalle_jours"), INTERVALLE_DEFAUT);
    e.nb_copies = in::entier(r, QStringLiteral("drive_nb_copies"), NB_COPIES_DEFAUT);
    e.due = e.configure && (!e.derniere || *e.jours >= e.intervalle);
    e.en_retard = e.configure && (!e.derniere || *e.jours > e.intervalle);
    return e;
}

QString message_barre(const EtatCopie& e)
{
    if (!e.configure || !e.en_retard)
        return QString();
    if (!e.derniere)
        return QStringLiteral("⚠ Aucune copie Google Drive");
    return QStringLiteral("⚠ Copie Google Drive en retard (%1 j)").arg(e.jours.value_or(0));
}

}  // namespace app::sauvegarde_drive

namespace app::sauvegarde_drive {

QStringList dossiers_drive_probables()
{
    QStringList candidats;
    for (const QString& racine : app::sauvegarde_externe::racines_candidates()) {
        if (racine == QStringLiteral("/"))
            continue;
        for (const QString& nom : {QStringLiteral("Mon Drive"), QStringLiteral("My Drive")})
            candidats << commun::dossiers::joindre(racine, nom);
    }
    const QString maison = QDir::homePath();
    for (const QString& nom : {QStringLiteral("Google Drive"), QStringLiteral("Google Drive/Mon Drive"),
                               QStringLiteral("Google Drive/My Drive"), QStringLiteral("Mon Drive"),
                               QStringLiteral("My Drive")})
        candidats << commun::dossiers::joindre(maison, nom);
    QStringList presents;
    for (const QString& candidat : candidats) {
        if (QFileInfo(candidat).isDir() && !presents.contains(candidat))
            presents << candidat;
    }
    return presents;
}

bool ressemble_a_google_drive(const QString& dossier)
{
    static const QStringList indices = {QStringLiteral("mon drive"),   QStringLiteral("my drive"),
                                        QStringLiteral("google drive"), QStringLiteral("googledrive"),
                                        QStringLiteral("drive partag"), QStringLiteral("shared drive")};
    const QString replie = commun::texte::replier_casse(dossier);
    for (const QString& indice : indices) {
        if (replie.contains(indice))
            return true;
    }
    return false;
}

}  // namespace app::sauvegarde_drive
