#pragma once

// Pièces internes de tavustock::depot, partagées entre ses fichiers et
// ouvertes aux tests.

#include "tavustock/depot.h"

#include <QString>
#include <QStringList>

namespace tavustock::depot {

// Refuse d'écrire hors d'une transaction ouverte : les écritures internes
// appartiennent toujours à celle de l'appelant.
void _exiger_transaction(Connexion& conn, const char* qui);

// Première ligne de la requête sur la connexion du fil, rien sans ligne.
std::optional<Enregistrement> _premiere_ligne(const QString& sql, const commun::sqlite::Parametres& parametres);

// Identité de synchronisation neuve : UUID version 4, 36 caractères minuscules.
QString _nouvel_uid();

// Ajoute un mouvement neuf créé ici (horodatages, uid, entreprise_id, non
// supprimé) dans la transaction ouverte de `conn`, sans toucher au stock ;
// rend son id. `horodatage` : cree_le et modifie_le, maintenant quand vide.
qint64 _inserer_mouvement(Connexion& conn, const QString& date_mouvement, qint64 article_id, qint64 depot_id,
                          const QString& type_mouvement, double quantite, const QString& notes,
                          const QString& motif, const QString& ref_externe = QString(),
                          const QString& horodatage = QString());

// « article 12, dépôt 4 » des lignes de journal des mouvements.
QString _texte_couple(qint64 article_id, qint64 depot_id);

// Forme générale courte (%g) avec son signe, zéro compris : +3, -2.5, +0.
QString _general_signe(double valeur);

// Horodatage de suppression : maintenant, ou la seconde qui suit
// `modifie_le` quand l'horloge n'est pas en avance sur lui (formes avec T ou
// espace). Lève commun::ErreurValeur pour un `modifie_le` illisible.
QString _horodatage_suppression(const QString& modifie_le, const QString& maintenant);

// Nom SQL d'une table nommée, pris dans la liste fermée.
QString _nom_table(TableNommee table);

// Ligne de la table par son id, ou par son uid (plus petit id d'abord).
std::optional<Enregistrement> _ligne_par_id(TableNommee table, qint64 id);
std::optional<Enregistrement> _ligne_par_uid(TableNommee table, const QString& uid);

// Archive (`actif` faux) ou réactive la ligne, journal « Archivé » ou
// « Réactivé » sous `entite` ; modifie_le ne change pas.
void _archiver(TableNommee table, const QString& entite, qint64 id, bool actif);

// Lève commun::ErreurValeur quand l'enregistrement reçu n'a pas l'un de ces champs.
void _exiger_champs(const Enregistrement& enregistrement, const QStringList& champs);

// Les trois lectures d'un champ reçu d'un autre poste.
// Exigé : présent, pris tel quel ; sinon commun::ErreurValeur.
Valeur _recu_exige(const Enregistrement& enregistrement, const QString& champ);
// `defaut` quand le champ manque ; présent, pris tel quel, vide ou nul compris.
Valeur _recu_ou(const Enregistrement& enregistrement, const QString& champ, const Valeur& defaut);
// `defaut` quand le champ manque ou que sa valeur est fausse (nul, 0, faux, "").
Valeur _recu_non_vide_ou(const Enregistrement& enregistrement, const QString& champ, const Valeur& defaut);

// Réel reçu, lu strictement : un nombre, ou un texte qui n'est qu'un littéral
// décimal (« 12,5 » et « abc » refusés) ; sinon commun::ErreurValeur
// « <quoi> illisible : « … » ».
double _reel_recu(const Valeur& valeur, const QString& quoi);

// `actif` reçu : vrai absent, sinon selon sa valeur (nul, faux, 0, "" : faux).
int _actif_recu(const Enregistrement& enregistrement);

// modifie_le reçu quand il est présent et non vide, sinon maintenant.
QString _horodatage_recu(const Enregistrement& enregistrement);
// cree_le reçu quand il est présent et non vide, sinon maintenant.
QString _creation_recue(const Enregistrement& enregistrement);

// Condition « AND colonne = ? » pour le dépôt donné (son id ajouté aux
// paramètres), sinon, avec `actifs_seuls`, celle des dépôts actifs ; rien
// autrement.
QString _filtre_depot(const QString& colonne, std::optional<qint64> depot_id, bool actifs_seuls,
                      QVariantList& parametres);

}  // namespace tavustock::depot
