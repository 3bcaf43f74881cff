// Fenêtre principale de TavuClient : ses onze pages derrière la barre de
// navigation, et le travailleur de la synchronisation automatique.
#pragma once

#include "commun/enregistrement.h"
#include "sync_moteur.h"

#include <QList>
#include <QObject>

#include <exception>
#include <memory>

namespace serveur_reseau {
class Session;
}

namespace app::ui::fenetre_principale {

// Indices des pages, dans l'ordre des onglets et de PAGES_TAVUCLIENT.
inline constexpr int ONGLET_ACCUEIL = 0;
inline constexpr int ONGLET_CLIENTS = 1;
inline constexpr int ONGLET_FICHE = 2;
inline constexpr int ONGLET_CA = 3;
inline constexpr int ONGLET_ECHEANCIER = 4;
inline constexpr int ONGLET_OPERATION = 5;
inline constexpr int ONGLET_STATISTIQUES = 6;
inline constexpr int ONGLET_TARIFS = 7;
inline constexpr int ONGLET_DOCUMENTS = 8;
inline constexpr int ONGLET_ARTICLES = 9;
inline constexpr int ONGLET_INFORMATIONS = 10;

// Une fiche par page, dans l'ordre des onglets : `icone`, `titre`, `section`,
// `ordre` (quand la page en a un) et `aide`.
extern const QList<commun::Enregistrement> PAGES_TAVUCLIENT;

// Une passe de synchronisation automatique, déplacée sur son propre fil.
class _WorkerSynchronisation : public QObject {
    Q_OBJECT
public:
    explicit _WorkerSynchronisation(std::shared_ptr<serveur_reseau::Session> session);

    // Appelle synchroniser avec la session, puis émet `termine` une fois ;
    // aucune erreur n'en sort.
    void run();

    std::shared_ptr<serveur_reseau::Session> session;

signals:
    // (résumé, rien) quand la passe a abouti, (rien, erreur) sinon.
    void termine(std::shared_ptr<sync_moteur::ResumeSynchronisation> resume, std::exception_ptr erreur);
};

} // namespace app::ui::fenetre_principale
