// Mise à jour automatique : lecture du fichier de version du fabricant,
// téléchargement vérifié de l'installateur, demande d'installation et
// lancement silencieux à la toute fin du programme.
#pragma once

#include "commun/enregistrement.h"

#include <QJsonValue>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

Q_DECLARE_METATYPE(commun::Enregistrement)

namespace app::mise_a_jour {

// Plus grand installateur accepté, en octets (600 Mio).
inline constexpr qint64 TAILLE_MAX = 629145600;
// Options de ligne de commande de l'installateur, dans cet ordre.
inline const QStringList PARAMETRES_INSTALLATION = {
    QStringLiteral("/SILENT"), QStringLiteral("/SUPPRESSMSGBOXES"), QStringLiteral("/NORESTART"),
    QStringLiteral("/CLOSEAPPLICATIONS"), QStringLiteral("/RELANCER=1")};

// Adresse du fichier « version.json » du fabricant et hôtes d'où un
// installateur peut venir (réglages de l'installation).
QString URL_VERSION();
QStringList HOTES_AUTORISES();

// Porte-voix de la mise à jour : ses signaux partent des fils de fond et
// arrivent en file aux écrans du fil principal, l'enregistrement par valeur.
class _Notifieur : public QObject {
    Q_OBJECT
signals:
    // Nouvelle version trouvée (fiche de mise à jour).
    void trouvee(const commun::Enregistrement& infos);
    // Installateur téléchargé et vérifié (fiche avec « chemin »).
    void prete(const commun::Enregistrement& infos);
    // Nouvel état du téléchargement.
    void progression(const commun::Enregistrement& etat);
};

// L'unique porte-voix, créé au premier appel (sur le fil principal, avant la
// vérification) et gardé jusqu'à la fin du processus.
_Notifieur* notifieur();

// --- Vérification -------------------------------------------------------------

// Lit le fichier de version ; rend la fiche de la version plus récente
// (« version », « message », « lien », et « installateur » avec « sha256 »
// quand les deux passent les contrôles), rien sinon. Attend le réseau (3 s au
// plus par étape) ; ne lève jamais pour un souci de réseau ou de fichier.
std::optional<commun::Enregistrement> verifier(const QString& version_installee);
// Valeur décodée d'un texte JSON strict ; sinon les membres texte trouvés un à
// un (fichier écrit à la main avec une virgule de trop ou en moins) ; rien
// quand aucun n'est trouvé.
std::optional<QJsonValue> lire_version_json(const QString& texte);
// Vrai quand `en_ligne` est strictement plus récente que `installee`
// (1.21 et 1.21.0 sont la même version ; nombres de toute taille).
bool plus_recent(const QString& en_ligne, const QString& installee);
// Nombres d'une version, un par partie entre les points, chacun en chiffres
// décimaux sans zéros de tête ("0" pour une partie sans chiffre).
QStringList _nombres(const QString& version);
// Vrai quand un installateur peut être téléchargé depuis cette adresse.
bool adresse_autorisee(const QString& url);
// Vrai pour exactement 64 caractères hexadécimaux minuscules.
bool _empreinte_valide(const QString& texte);
// Dossier des mises à jour, créé au besoin (réservé au propriétaire) ; lève
// std::runtime_error quand il ne peut pas l'être.
QString dossier_mises_a_jour();
// Ajoute une ligne datée au journal « mises_a_jour.log » ; ne lève jamais.
void _noter(const QString& message);
// Efface un fichier ; les erreurs du système sont avalées.
void _supprimer(const QString& chemin);

// --- Téléchargement -----------------------------------------------------------

// Lance le téléchargement de fond, sauf s'il en tourne un ou qu'un
// installateur est déjà prêt.
void preparer_en_fond(const commun::Enregistrement& infos);
// Relance le dernier téléchargement ; vrai quand il a été relancé.
bool reessayer();
// Copie de la fiche de l'installateur prêt (avec « chemin »), rien sinon.
std::optional<commun::Enregistrement> installateur_pret();
// Copie de l'état du téléchargement (« etat » "telechargement" ou "echec"),
// rien quand il n'y a rien à dire.
std::optional<commun::Enregistrement> etat_telechargement();
// Télécharge et vérifie l'installateur (fil de fond) ; rend son chemin.
std::optional<QString> telecharger(const commun::Enregistrement& infos, int essais = 3);
// SHA-256 d'un fichier en hexadécimal minuscule ; lève sur une erreur de fichier.
QString empreinte_fichier(const QString& chemin);
// « Installer_Tavu_ » + chiffres et points de la version + « .exe ».
QString _nom_fichier(const QString& version);
// Remplace l'état du téléchargement et le signale.
void _publier_etat(const commun::Enregistrement& etat);
// Raison en clair d'un échec de téléchargement.
QString _message_erreur(const QString& erreur);

// --- Installation ---------------------------------------------------------------

// (permis, raison) : un poste secondaire attend que son principal ait la version.
std::pair<bool, QString> autorisation_poste(const QString& version);
// Retient la demande (« maintenant » ou « fermeture ») ; faux sans installateur prêt.
bool demander_installation(const QString& quand);
void annuler_demande();
// Demande d'installation en attente (« chemin », « version », « sha256 »,
// « quand ») ; rien quand aucune n'a été faite.
std::optional<commun::Enregistrement> demande_en_cours();
// Vérifie une dernière fois l'installateur demandé et le lance ; vrai quand il
// a démarré. La demande est vidée quoi qu'il arrive.
bool lancer_installation_demandee();
// Options de l'installateur, puis /LOG= et le chemin d'« installation.log ».
QString parametres_ligne();
// Lance l'installateur détaché avec ses options ; lève avec le message du système.
void _lancer_installateur(const QString& chemin, const QString& parametres);
// Efface les installateurs déjà installés et les téléchargements inachevés ;
// ne lève jamais.
void nettoyer_anciens_installateurs(const QString& version_installee);

// --- Vérification de fond -------------------------------------------------------

// Lance la vérification sur un fil de fond et rend la main aussitôt.
void lancer_verification(const QString& version_installee);
// Copie de la fiche de la version plus récente trouvée, rien sinon.
std::optional<commun::Enregistrement> resultat_connu();

}  // namespace app::mise_a_jour
