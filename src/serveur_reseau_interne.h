// Ce que les fichiers du serveur des postes partagent, et les prises des tests.
#pragma once

#include "serveur_reseau.h"

#include "commun/enregistrement.h"

#include <QByteArray>
#include <QString>

#include <httplib.h>

#include <functional>
#include <memory>

namespace serveur_reseau {

// Octets du générateur aléatoire cryptographique.
QByteArray _octets_aleatoires(int nombre);

// Démarre le serveur sur l'hôte donné (« 0.0.0.0 » pour toutes les interfaces) ;
// le port 0 en prend un libre.
std::shared_ptr<Serveur> _demarrer(const QString& hote, int port);

// Retire une table inscrite (tests).
void _desinscrire_table_sync(const QString& table);

// Enregistrement qu'il sert d'une ligne d'ici : celui qu'un secondaire
// enverrait (sync_moteur::_enregistrement_pousse), plus cree_le.
QJsonObject _servi(const QString& table, const commun::Enregistrement& ligne,
                   const commun::Enregistrement& liens = {});

// Réponses du GET des clients et des opérations avec leurs rangs de
// changement : « items » (lignes de rang supérieur à `depuis`, ou `toutes`
// sans lui) et « depuis » (le plus grand rang donné).
QJsonObject _lister_clients_depuis(const std::optional<qint64>& depuis, const std::function<QJsonArray()>& toutes);
QJsonObject _lister_operations_depuis(const std::optional<qint64>& depuis, const std::function<QJsonArray()>& toutes);
// Donne à la ligne un rang nouveau : un secondaire dont la version a perdu
// reçoit ainsi celle d'ici à sa passe suivante.
void _toucher_rang(const QString& table, const QString& uid);
// Réponse du GET d'une table suivie par son compteur de changements
// (sync_compteurs) : rien quand `depuis` est son rang, sinon `toutes` ; avec
// le rang à redemander.
std::function<QJsonObject(std::optional<qint64>)> _liste_par_compteur(const QString& table,
                                                                      std::function<QJsonArray()> toutes);

// Inscrit les tables de la base de stock (dépôts, articles, mouvements,
// fournisseurs, achats, règlements fournisseurs).
void _inscrire_tables_stock();

// Horloge des échecs de connexion, en secondes ; rien remet l'horloge monotone.
void _definir_horloge(std::function<double()> horloge);

// --- Connexions du serveur ---

// Temps laissé à une connexion pour envoyer toute sa requête (en-têtes et corps).
inline constexpr int DELAI_REQUETE_SECONDES = 5;

// Comment la lecture de la requête en cours sur ce fil s'est terminée.
enum class EtatLecture { Complete, TropVolumineuse, DelaiDepasse };
EtatLecture _etat_lecture_du_fil();

// Délai de lecture d'une requête (tests) ; 0 remet DELAI_REQUETE_SECONDES.
void _definir_delai_requete(int millisecondes);

// Délai des appels HTTP sortants de ce processus (tests), à la place de celui
// que chaque appel demande ; 0 remet les délais demandés.
void _definir_delai_appels(int millisecondes);

// Le serveur HTTP de la bibliothèque, aux connexions servies par nos fils : une
// connexion muette attend sans occuper de fil, chaque fil lit une requête entière
// dans le délai et la taille permis, puis ferme la connexion.
class ServeurHttpBorne : public httplib::Server {
public:
    explicit ServeurHttpBorne(int fils_de_travail);
    ~ServeurHttpBorne() override;
    // Après stop() : ferme les connexions en attente et attend les fils.
    void arreter_les_fils();

private:
    bool process_and_close_socket(socket_t prise) override;
    void reveiller();
    void surveiller_l_attente();
    void travailler();
    void servir(int prise);

    struct Prive;
    std::unique_ptr<Prive> d_;
};

// Les clients HTTP créés ensuite font confiance à ce seul fichier d'autorités
// (vide : celles du système).
void _definir_autorites_de_test(const QString& fichier);
// Le fichier d'autorités de test en vigueur (vide : aucun).
QString _autorites_de_test();

}  // namespace serveur_reseau
