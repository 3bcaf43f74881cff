#pragma once

#include <QString>

#include <functional>

// Travaux lents (sauvegardes combinées, copies externes) hors du fil graphique :
// une tâche à la fois, dans l'ordre des lancements, chacune sur un fil à elle
// nommé « tavu-<nom> », avec ses propres connexions aux deux bases, fermées à
// sa fin. L'erreur d'une tâche va
// au journal de traces, jamais plus loin. lancer, en_cours et attendre
// s'appellent du fil graphique ; une tâche ne les appelle jamais.
namespace taches_fond {

using Fonction = std::function<void()>;

// Vrai quand QT_QPA_PLATFORM valait « offscreen » à la première lecture : les
// tâches tournent alors sur le fil de l'appelant.
bool SYNCHRONE();

// Lance la tâche et rend la main dès son fil démarré (en mode synchrone, une
// fois la tâche finie). Ne lève jamais à cause de la tâche.
void lancer(const QString& nom, Fonction fonction);

// Vrai tant qu'un fil de tâche vit, en travail ou en attente de son tour.
bool en_cours();

// Attend la fin de toutes les tâches, au plus `delai_max` secondes ; vrai
// quand tout est fini, faux au délai dépassé. N'arrête aucune tâche.
bool attendre(double delai_max = 180.0);

// Une ligne au journal de traces (« Tavu » du dossier commun s'il existe, sinon
// le dossier temporaire) ; ne crée aucun dossier et ne lève jamais.
void _noter(const QString& message);

// Corps de chaque tâche : son tour, la fonction, la note d'échec, la fermeture
// des connexions du fil.
void _executer(const QString& nom, const Fonction& fonction);

// Ferme les connexions propres au fil appelant (bases client et stock) ; rien
// sur le fil principal.
void _fermer_connexions_du_fil();

}  // namespace taches_fond
