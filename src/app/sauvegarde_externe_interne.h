// Briques partagées par les copies sur clé et sur Google Drive : fichiers de
// réglages JSON, lecture des dates notées, erreurs du système de fichiers.
#pragma once

#include "app/sauvegarde_externe.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <utility>

namespace app::sauvegarde_externe::interne {

using Defauts = QList<std::pair<QString, QJsonValue>>;

// Réglages du fichier, complétés par les défauts ; ne lève jamais.
QJsonObject charger(const QString& chemin, const Defauts& defauts);
// Enregistre sous le verrou du fichier. Lève std::filesystem::filesystem_error.
void enregistrer(const QString& chemin, const Defauts& defauts, const QJsonObject& reglages);
// Charge, change et enregistre d'un seul tenant sous le verrou du fichier ;
// rend les réglages enregistrés.
QJsonObject modifier(const QString& chemin, const Defauts& defauts, const std::function<void(QJsonObject&)>& changer);
// Texte écrit : accolades seules, deux blancs d'indentation, sans saut final.
QByteArray texte_json(const Defauts& defauts, const QJsonObject& reglages);

// Nombre entier d'un réglage ; une valeur qui n'est pas un nombre vaut `defaut`.
int entier(const QJsonObject& reglages, const QString& cle, int defaut);
// Moment ISO noté (une date seule vaut minuit) ; illisible ou vide : rien.
std::optional<QDateTime> lire_moment(const QString& texte);
// Jours entre deux dates du calendrier.
int jours_entre(const QDate& debut, const QDate& fin);

std::filesystem::path chemin_fs(const QString& chemin);
QString depuis_fs(const std::filesystem::path& chemin);
// Crée le dossier et ses parents ; lève std::filesystem::filesystem_error.
void creer_dossier(const std::filesystem::path& dossier);
// Écrit le fichier en entier (remplace son contenu) ; lève
// std::filesystem::filesystem_error avec le texte du système.
void ecrire_fichier(const std::filesystem::path& fichier, const QByteArray& contenu);
// Contenu du fichier, ou rien quand il ne se lit pas.
std::optional<QByteArray> lire_fichier(const std::filesystem::path& fichier);

}  // namespace app::sauvegarde_externe::interne

namespace app::sauvegarde_externe::interne {

// Points de montage des disques locaux lus dans le texte de
// /proc/self/mountinfo : réseau, optique, boucle, RAM et systèmes virtuels
// écartés ; « / » d'abord puis par chemin. `disque_local` dit si un nom de
// périphérique bloc (« sda1 », « dm-0 ») est un disque de la machine.
QStringList racines_montees(const QByteArray& mountinfo, const std::function<bool(const QString&)>& disque_local);

}  // namespace app::sauvegarde_externe::interne

namespace app::sauvegarde_externe::interne {

// Texte d'une erreur de fichier, de base ou de vérification, pour le message.
QString texte_erreur(const std::exception& erreur);
// Lance le travail ; rend le texte d'une erreur de fichier, de base ou de
// vérification qu'il a levée, rien quand il a réussi. Les autres erreurs passent.
std::optional<QString> essayer(const std::function<void()>& travail);
// Le texte sans son point final, pour le glisser dans une phrase.
QString sans_point_final(const QString& texte);
// Lève app::base_donnees::SauvegardeInvalide quand les comptes de clients et
// d'opérations de la base (connexion du fil) diffèrent de ceux vérifiés.
void comparer_avec_la_base(qint64 clients, qint64 operations);
// Vérifie la copie (erreur d'archive rendue comme erreur de sauvegarde de la
// base client) puis la compare à la base.
void verifier_copie(const QString& chemin);
// Rotation : garde les `a_garder` dernières copies (par nom) du dossier qui
// répondent au motif, jamais `nouvelle` ; une copie qui ne s'efface pas est
// sautée. Rend les noms retirés, dans l'ordre.
QStringList tourner(const QString& dossier, const QRegularExpression& motif, int a_garder, const QString& nouvelle,
                    const std::function<void(const std::filesystem::path&)>& supprimer);
// Efface un fichier s'il existe, sans jamais lever.
void effacer_sans_erreur(const QString& chemin);
// Crochet de test des étapes des copies (voir _definir_crochet_de_test).
void etape(const QString& nom, const QString& chemin);

// Case d'un résultat de copie automatique, gardée sous son verrou.
class CaseResultat {
public:
    void noter(const ResultatCopie& resultat);
    std::optional<ResultatCopie> prendre();

private:
    std::mutex verrou_;
    std::optional<ResultatCopie> resultat_;
};

}  // namespace app::sauvegarde_externe::interne
