#pragma once

#include <QByteArray>
#include <QString>

// Un seul exemplaire du programme par utilisateur : un nouveau lancement
// demande à l'exemplaire en cours, par un canal local propre à l'utilisateur,
// de se montrer, puis s'arrête.
namespace instance_unique {

// Le seul message du canal, envoyé tel quel (ni longueur ni fin de ligne).
inline const QByteArray MESSAGE_MONTRER = QByteArrayLiteral("montrer");

// « TavuGestion-instance- » suivi du nom de connexion de l'utilisateur.
QString nom_canal();
// Même règle pour un nom de connexion donné : tout caractère hors A-Z, a-z,
// 0-9, « _ » et « - » devient « _ » ; sans nom, « utilisateur ».
QString nom_canal(const QString& nom_connexion);

// Chemin de la prise locale du canal `nom`, dans un dossier que seul
// l'utilisateur peut ouvrir (XDG_RUNTIME_DIR, sinon un dossier privé du
// dossier temporaire) ; vide quand aucun dossier sûr n'existe.
QString chemin_canal(const QString& nom);

// Vrai quand un exemplaire en cours a répondu et reçu « montrer ». Un nom vide
// désigne nom_canal(). Bloque au plus deux fois `delai_ms`.
bool deja_ouvert(const QString& nom = QString(), int delai_ms = 800);

// Écoute le canal (une prise restée d'un exemplaire mort est retirée) ; faux
// quand l'écoute est impossible.
bool devenir_instance(const QString& nom = QString());

// Cesse d'écouter.
void liberer();

// Ramène devant la fenêtre visible de cet exemplaire (dialogue modal, fenêtre
// active ou dernière fenêtre visible), hors réduction, et la signale 3 s.
void montrer_fenetre_ouverte();

}  // namespace instance_unique
