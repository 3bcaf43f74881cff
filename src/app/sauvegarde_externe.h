// Copie des sauvegardes sur clé USB : réglages du poste (« reglages.json »),
// dossier choisi sur la clé et retrouvé par son repère, état de la copie et
// ses textes.
#pragma once

#include <QDate>
#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <utility>

namespace app::sauvegarde_externe {

inline constexpr int INTERVALLE_DEFAUT = 7;
inline constexpr int NB_COPIES_DEFAUT = 8;
inline constexpr int NB_COPIES_MIN = 2;
inline const QString NOM_REGLAGES = QStringLiteral("reglages.json");
// Fichier repère posé dans le dossier choisi sur la clé.
inline const QString NOM_REPERE = QStringLiteral(".ferolan_sauvegardes");

// Réglages : clé -> valeur, toujours complets une fois chargés ; les types ne
// sont pas vérifiés au chargement.
using Reglages = QJsonObject;

// Les sept clés et leurs valeurs par défaut, dans l'ordre du fichier écrit.
const QList<std::pair<QString, QJsonValue>>& REGLAGES_DEFAUT();

// Chemin de « reglages.json » dans le dossier des données client.
QString _fichier_reglages();
// Lit le fichier à chaque appel ; fichier absent ou illisible : les défauts.
Reglages charger_reglages();
// Écrit les clés connues dans l'ordre, par un fichier « .json.tmp » renommé.
// Lève std::filesystem::filesystem_error.
void enregistrer_reglages(const Reglages& reglages);
// Change les options choisies (intervalle >= 1, copies >= NB_COPIES_MIN) sans
// toucher au dossier ; rend les réglages enregistrés.
Reglages definir_options(std::optional<bool> actif = std::nullopt, std::optional<int> intervalle = std::nullopt,
                         std::optional<int> nb_copies = std::nullopt);
// Note une copie réussie : sa date et le chemin où le dossier a été trouvé,
// relus et écrits sous le verrou du fichier.
void _noter_copie(const QDateTime& moment, const QString& chemin);

// --- Clé USB : dossier choisi et retrouvé ---

// Racines des disques locaux montés (« / » d'abord, puis par chemin).
QStringList racines_candidates();
// Test : racines rendues par racines_candidates ; rien revient au système.
void _definir_racines_de_test(const std::optional<QStringList>& racines);
// Vrai quand le repère du dossier porte exactement cet identifiant.
bool _repere_valide(const QString& dossier, const QString& identifiant);
// Le dossier choisi sur la clé branchée maintenant, ou rien.
std::optional<QString> trouver_dossier_cle();
// Vrai quand le dossier (même pas encore créé) est sur le volume des données.
bool meme_disque_que_les_donnees(const QString& dossier);
// Retient le dossier choisi : le crée, y pose le repère (identifiant gardé
// s'il était lisible) et enregistre les clés du dossier. Lève
// std::filesystem::filesystem_error.
Reglages configurer(const QString& dossier, const std::optional<QStringList>& racines = std::nullopt);

// --- État de la copie ---

// État de la copie sur clé USB, recalculé à chaque demande.
struct EtatCopie {
    bool configure = false;
    std::optional<QDate> derniere;
    std::optional<QDateTime> derniere_datetime;
    std::optional<int> jours;
    bool due = false;
    int intervalle = INTERVALLE_DEFAUT;
    int nb_copies = NB_COPIES_DEFAUT;
};

// État lu des réglages ; sans date, celle du jour.
EtatCopie etat(std::optional<QDate> aujourdhui = std::nullopt);

// (phrase pour l'utilisateur, niveau « info », « alerte » ou « ok »)
std::pair<QString, QString> message_etat(const EtatCopie& e);
// Rappel de la barre du bas ; vide quand il n'y a rien à rappeler.
QString message_barre(const EtatCopie& e);

// --- Copie sur la clé ---

// Compte rendu d'une copie sur clé ou sur Google Drive.
struct ResultatCopie {
    bool ok = false;
    QString code;      // « ok », « non_configure », « cle_absente », « cle_pleine », « dossier_absent », « erreur »
    QString message;   // phrase prête à montrer
    std::optional<QString> chemin;  // la nouvelle copie, seulement quand ok
    QStringList supprimees;         // noms des anciennes copies retirées
};

ResultatCopie _resultat(bool ok, const QString& code, const QString& message,
                        const std::optional<QString>& chemin = std::nullopt, const QStringList& supprimees = {});

// Copie vérifiée « sauvegarde_AAAA-MM-JJ.zip » dans le dossier de la clé,
// rotation des anciennes et date notée ; chaque issue revient dans le compte
// rendu.
ResultatCopie copier_maintenant(std::optional<QDateTime> maintenant = std::nullopt);
// Copie seulement quand elle est due ; rien quand rien n'a été tenté ou quand
// la copie n'est pas configurée ou la clé absente.
std::optional<ResultatCopie> copier_si_necessaire(std::optional<QDateTime> maintenant = std::nullopt);
// Garde le résultat d'une copie automatique pour les fenêtres (remplace celui
// pas encore pris).
void _noter_resultat(const ResultatCopie& resultat);
// Rend le résultat gardé une seule fois, puis rien.
std::optional<ResultatCopie> prendre_resultat_auto();
// Retire du dossier les copies partielles laissées par une copie interrompue.
void _nettoyer_partiels(const QString& dossier);

// Test : place libre annoncée pour tout dossier ; rien revient au système.
void _definir_place_libre_de_test(std::optional<qint64> octets);
// Test : appelé aux étapes « avant_comptage » et « copie_partielle » des
// copies (clé et Google Drive) avec le chemin de la copie partielle.
void _definir_crochet_de_test(std::function<void(const QString& etape, const QString& chemin)> crochet);

// Quand la copie sur clé, celle sur Google Drive ou les deux sont dues et
// qu'aucune tâche ne tourne, confie la tâche « copie-cle » qui les fait l'une
// après l'autre et rend vrai ; sinon faux. N'attend jamais.
bool copier_si_necessaire_en_fond();
// Corps de la tâche « copie-cle », selon ce qui était dû à son lancement.
void _travail_de_copie(bool cle_due, bool drive_due);

}  // namespace app::sauvegarde_externe
