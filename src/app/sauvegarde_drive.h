// Copie des sauvegardes dans un dossier gardé en synchronisation par Google
// Drive pour ordinateur : réglages du poste (« reglages_drive.json »), état de
// la copie et son rappel.
#pragma once

#include "app/sauvegarde_externe.h"

#include <QDate>
#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

namespace app::sauvegarde_drive {

inline constexpr int INTERVALLE_DEFAUT = 1;
inline constexpr int NB_COPIES_DEFAUT = 30;
inline constexpr int NB_COPIES_MIN = 2;
inline constexpr int NB_COPIES_MAX = 365;
inline const QString NOM_REGLAGES = QStringLiteral("reglages_drive.json");

using Reglages = QJsonObject;

// Les cinq clés et leurs valeurs par défaut, dans l'ordre du fichier écrit.
const QList<std::pair<QString, QJsonValue>>& REGLAGES_DEFAUT();

QString _fichier_reglages();
// Lit le fichier à chaque appel ; fichier absent ou illisible : les défauts.
Reglages charger_reglages();
// Lève std::filesystem::filesystem_error.
void enregistrer_reglages(const Reglages& reglages);
// Change les réglages donnés. Un dossier non vide est créé et essayé en
// écriture d'abord : son échec lève std::filesystem::filesystem_error et rien
// n'est enregistré. Rend les réglages enregistrés.
Reglages definir(std::optional<bool> actif = std::nullopt, std::optional<QString> dossier = std::nullopt,
                 std::optional<int> intervalle = std::nullopt, std::optional<int> nb_copies = std::nullopt);
// Note la date d'une copie réussie, sous le verrou du fichier.
void _noter_copie(const QDateTime& moment);

// État de la copie Google Drive, recalculé à chaque demande.
struct EtatCopie {
    bool configure = false;
    QString dossier;
    std::optional<QDate> derniere;
    std::optional<QDateTime> derniere_datetime;
    std::optional<int> jours;
    bool due = false;
    bool en_retard = false;
    int intervalle = INTERVALLE_DEFAUT;
    int nb_copies = NB_COPIES_DEFAUT;
};

EtatCopie etat(std::optional<QDate> aujourdhui = std::nullopt);
// Rappel de la barre du bas ; vide quand il n'y a rien à rappeler.
QString message_barre(const EtatCopie& e);

// --- Dossiers Google Drive de ce poste ---

// Dossiers Google Drive présents ici : « Mon Drive » puis « My Drive » à la
// racine de chaque disque monté (hors « / »), puis sous le dossier personnel
// « Google Drive », « Google Drive/Mon Drive », « Google Drive/My Drive »,
// « Mon Drive », « My Drive ». Sans doublon, dans cet ordre.
QStringList dossiers_drive_probables();
// Vrai quand le chemin a l'air d'être dans Google Drive (indice de nom
// cherché partout, casse repliée) ; un simple indice pour l'écran.
bool ressemble_a_google_drive(const QString& dossier);

// --- Copie dans le dossier Google Drive ---

using ResultatCopie = app::sauvegarde_externe::ResultatCopie;

ResultatCopie _resultat(bool ok, const QString& code, const QString& message,
                        const std::optional<QString>& chemin = std::nullopt, const QStringList& supprimees = {});
// Archive écrite et vérifiée dans un dossier temporaire local, copiée sous
// « tavu_drive_AAAA-MM-JJ.zip » dans le dossier choisi, anciennes copies
// tournées, date notée ; chaque issue revient dans le compte rendu.
ResultatCopie copier_maintenant(std::optional<QDateTime> maintenant = std::nullopt);
// Copie seulement quand elle est due ; rien quand rien n'a été tenté, quand la
// copie n'est pas configurée ou le dossier absent.
std::optional<ResultatCopie> copier_si_necessaire(std::optional<QDateTime> maintenant = std::nullopt);
void _noter_resultat(const ResultatCopie& resultat);
std::optional<ResultatCopie> prendre_resultat_auto();

}  // namespace app::sauvegarde_drive
