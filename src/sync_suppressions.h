#pragma once

#include "commun/enregistrement.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// Marques de suppression des lignes effacées pour de bon (clients, opérations,
// prix spéciaux, achats, règlements fournisseurs) : le seul endroit qui connaît
// leurs genres et leur base, les liste, dit si une ligne reçue est bloquée et
// applique une marque reçue. Sert au poste principal comme aux secondaires.
namespace sync_suppressions {

using commun::Enregistrement;

inline const QStringList TYPES_TAVUCLIENT = {QStringLiteral("clients"), QStringLiteral("operations"),
                                             QStringLiteral("tarifs_clients")};
inline const QStringList TYPES_TAVUSTOCK = {QStringLiteral("achats"), QStringLiteral("paiements_fournisseurs")};
inline const QStringList TYPES = TYPES_TAVUCLIENT + TYPES_TAVUSTOCK;

// La base qui garde les marques d'un genre.
enum class Base { Client, Stock };

// Base du genre ; un autre genre est refusé (ErreurValeur « Type de
// suppression inconnu : » suivi du genre).
Base _module(const QString& type_donnee);

// Marques (type_donnee, cle, supprime_le) de la base client puis de la base de
// stock, chacune dans l'ordre de sa table.
QList<Enregistrement> lister_toutes();

// Date de la marque de ce genre et de cette clé (égalité exacte), rien sans
// marque ou pour une clé vide.
std::optional<QString> date_suppression(const QString& type_donnee, const QString& cle);

// Vrai quand une ligne reçue de ce genre et de cette clé doit être ignorée :
// toujours sous une marque, sauf pour un prix spécial daté après elle.
bool bloque(const QString& type_donnee, const QString& cle, const QString& modifie_le = QString());

// Prix spécial du client dont l'article, sans blancs des bouts et replié en
// casse, vaut exactement `article_replie` : article, prix_special, modifie_le.
std::optional<Enregistrement> _trouver_tarif_client(qint64 client_id, const QString& article_replie);

// Ligne modifiée après une marque qui l'efface (le client, ou une de ses opérations).
struct Perte {
    QString entite;  // « client » ou « opération », comme au journal
    qint64 id = 0;
    qint64 client_id = 0;
    QString client_nom;
    QString detail;  // description, puis le contenu d'une opération
};
// Ce que la marque effacerait ici de modifié après elle.
QList<Perte> pertes(const QString& type_donnee, const QString& cle, const QString& supprime_le);

// Applique une marque reçue : note au journal ce qu'elle efface de modifié
// après elle (et le décrit dans `perdues`), efface la ligne locale qu'elle vise
// (un prix spécial plus récent qu'elle reste), puis enregistre la marque avec
// la date reçue dans sa propre transaction. Vrai quand une ligne a été effacée.
// Un échec de l'effacement remonte tel quel et la marque n'est pas enregistrée.
bool appliquer(const QString& type_donnee, const QString& cle, const QString& supprime_le,
               QStringList* perdues = nullptr);

}  // namespace sync_suppressions
