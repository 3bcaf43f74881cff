// Synchronisation d'une fenêtre gardée : passe automatique sur son propre fil
// au rythme d'une minuterie, tick du poste principal, fin et nettoyage de la
// passe, passe manuelle, et les actions du poste et des comptes. Les deux
// fenêtres principales n'y mettent que leurs différences.
#pragma once

#include "fenetres_gardees.h"
#include "sync_moteur.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

class QThread;
class QTimer;

namespace serveur_reseau {
class Session;
}

namespace fenetre_synchronisee {

// Passe jouée par les synchronisations des fenêtres : synchroniser, sauf
// quand un test en donne une autre (rien la remet).
using PasseSynchronisation =
    std::function<sync_moteur::ResumeSynchronisation(const std::shared_ptr<serveur_reseau::Session> &)>;
void _definir_passe(PasseSynchronisation passe);

// Nom du genre d'une erreur dans les messages : son type C++ démêlé.
QString nom_du_genre(std::exception_ptr erreur);

// Une passe de synchronisation automatique, déplacée sur son propre fil.
class _WorkerSynchronisation : public QObject {
    Q_OBJECT
public:
    explicit _WorkerSynchronisation(std::shared_ptr<serveur_reseau::Session> session);

    // Joue la passe avec la session, émet `termine` une fois, puis se rend au
    // fil de l'interface ; aucune erreur n'en sort.
    void run();

    std::shared_ptr<serveur_reseau::Session> session;

signals:
    // (résumé, rien) quand la passe a abouti, (rien, erreur) sinon.
    void termine(std::shared_ptr<sync_moteur::ResumeSynchronisation> resume, std::exception_ptr erreur);
};

// Ce qui change d'une fenêtre à l'autre.
struct ReglesSynchronisation {
    // Pages remises à jour après une passe qui a changé quelque chose, ou
    // quand le poste principal a reçu des enregistrements.
    std::function<void()> rafraichir_apres_passe;
    // Tout remis à jour après « Synchroniser maintenant… ».
    std::function<void()> rafraichir_apres_commande;
    // Mêmes articles partout ; ne laisse sortir aucune erreur.
    std::function<void()> harmoniser;
    // Vrai : l'harmonisation d'une fin de passe attend le tour de boucle suivant.
    bool harmonisation_differee = false;
};

class FenetreSynchronisee : public fenetres_gardees::FenetreGardee {
    Q_OBJECT
public:
    explicit FenetreSynchronisee(QWidget *parent = nullptr);
    // Attend la fin d'une passe automatique encore en cours.
    ~FenetreSynchronisee() override;

    // Fil et travailleur de la passe automatique en cours ; nuls au repos.
    QPointer<QThread> _thread_sync;
    QPointer<_WorkerSynchronisation> _worker_sync;
    // Minuteries des passes automatiques et de l'harmonisation des articles,
    // enfants de la fenêtre (la pause les arrête).
    QTimer *_timer_sync = nullptr;
    QTimer *_timer_articles = nullptr;
    bool _premiere_sync_faite = false;
    // Poste principal : compteur des réceptions lu au tick précédent.
    std::optional<qint64> _receptions_vues;

    // Une passe automatique sur son propre fil, sauf quand une passe tourne,
    // en pause, sans session, ou sur le poste principal.
    void _lancer_sync_auto() override;
    // Vrai sur le poste principal, après avoir rafraîchi ce qu'il fallait.
    bool _poste_principal_a_jour();
    // Fin d'une passe automatique, sur le fil de l'interface.
    void _sync_auto_termine(std::shared_ptr<sync_moteur::ResumeSynchronisation> resume,
                            std::exception_ptr erreur);
    // Fin du fil d'une passe : libère ses objets, oublie la passe si c'est
    // toujours celle en cours.
    void _sync_auto_nettoyer(QPointer<QThread> fil, QPointer<_WorkerSynchronisation> travailleur = {});
    // Attend qu'une passe automatique en cours se termine.
    void _attendre_passe_en_cours();
    // Une passe tout de suite, sur le fil de l'interface, et son bilan
    // (« Non connecté » même en silence).
    void synchroniser_maintenant(bool silencieux = false);

    // --- Poste et comptes ---

    void modifier_adresse_poste();
    void ouvrir_postes_connectes();
    void ouvrir_gestion_comptes();

protected:
    // Règles de la fenêtre, puis les minuteries des passes (15 s, un premier
    // tick au prochain tour de boucle) et de l'harmonisation (60 s).
    void demarrer_synchronisation(ReglesSynchronisation regles);

private:
    void harmoniser_au_tour_suivant();

    ReglesSynchronisation regles_;
};

} // namespace fenetre_synchronisee
