#pragma once

#include "app/tableur.h"
#include "commun/enregistrement.h"

#include <QList>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

// Prix de base des articles et prix spéciaux des clients (tables
// `tarifs_articles` et `tarifs_clients` de la base client), prix proposé d'une
// ligne et listes de la page Tarifs. Un prix valide est strictement positif ;
// une valeur vide, illisible, nulle ou négative veut dire « pas de prix ».
// Les articles se comparent sans leurs blancs des bouts, casse de A à Z ignorée.
namespace app::tarifs {

using commun::Valeur;

// --- Lectures ---

// Prix de base de l'article, rien sans prix ou pour un article vide.
std::optional<double> obtenir_prix_base(const QString& article);
// Prix spécial du client pour l'article ; rien sans client (id absent ou 0),
// pour un article vide ou sans prix.
std::optional<double> obtenir_prix_special(std::optional<qint64> client_id, const QString& article);

// Prix proposé d'une ligne et sa source : « spécial », « base », ou "" sans prix.
struct PrixPropose {
    std::optional<double> prix;
    QString source;
};
// Le prix spécial du client d'abord, puis le prix de base ; relu à chaque appel.
PrixPropose prix_pour_client(std::optional<qint64> client_id, const QString& article);

// (article, prix_base) des prix présents, par article sans égard à la casse ASCII.
QList<std::pair<QString, double>> tous_les_prix_base();

struct PrixSpecialClient {
    QString client_nom;
    QString article;
    double prix_special = 0.0;
};
// Prix spéciaux des clients existants, par nom de client puis par article,
// sans égard à la casse ASCII.
QList<PrixSpecialClient> tous_les_prix_speciaux();

// --- Écritures ---

// Chaque écriture est une transaction avec sa ligne de journal (seulement quand
// le prix change) ; `modifie_le` est rafraîchi même sans changement. Le nom
// d'article stocké reste celui de la première écriture. Un article vide ne
// change rien ; les erreurs de la base remontent et tout est annulé.

// Pose, change ou retire (prix sans valeur valide) le prix de base.
void definir_prix_base(const QString& article, const Valeur& prix);
// Retire le prix de base ; la ligne reste, sans prix. Aucune marque de suppression.
void supprimer_prix_base(const QString& article);
// Pose, change ou retire le prix spécial ; un retrait efface la ligne et marque
// sa suppression pour les autres postes. Rien sans client (id absent ou 0).
void definir_prix_special(std::optional<qint64> client_id, const QString& article, const Valeur& prix);

// --- Clés et lectures partagées ---

// Clé réseau d'un prix spécial : l'uid du client tel quel, « | », l'article
// sans ses blancs des bouts et replié en casse (« 7f3c|câble pvc »).
QString cle_tarif_client(const QString& client_uid, const QString& article);

// Nombre écrit à la française (« 1 234,50 DH », « 1.234,50 », « 12 € ») ; rien
// pour ce qui ne se lit pas, un booléen, une date, l'infini ou NaN.
std::optional<double> _nombre(const Valeur& valeur);
// Le nombre lu quand il est strictement positif.
std::optional<double> _prix_valide(const Valeur& valeur);

// Lecture d'une cellule d'import : un prix, ou rien et rien pour une cellule
// vide, ou rien et le message du refus.
struct LecturePrix {
    std::optional<double> prix;
    std::optional<QString> message;
};
LecturePrix _lire_prix(const Valeur& valeur);

// En-tête de colonne replié pour comparaison : NFKD, hors ASCII retiré,
// bouts nettoyés, casse repliée (« Prix spécial » -> « prix special »).
QString _norm(const Valeur& valeur);

// « aucun » sans prix, sinon le nombre à la française (« 1 234,50 »).
QString _fmt_prix(std::optional<double> prix);

// Ligne de journal « Tarif » sur l'entité « tarif », dans la transaction en
// cours ; le nom du client est relu quand un id non nul est donné.
void _ecrire_journal(const QString& action, const QString& detail,
                     std::optional<qint64> client_id = std::nullopt);

// --- Listes de la page Tarifs ---

struct LigneArticle {
    QString article;
    std::optional<double> prix_base;
};

struct LigneTarifClient {
    QString article;
    std::optional<double> prix_base;
    std::optional<double> prix_special;
};

// Les articles de la liste d'articles du client (après harmonisation, qui peut
// écrire dans la base), chacun avec son prix de base ; filtrés par `recherche`
// (sans blancs des bouts, casse repliée, contenue dans le nom). Quand cette
// construction échoue, l'ancienne liste sert, sans rien signaler.
QList<LigneArticle> lister_articles(const QString& recherche = QString());
// Ancienne liste : les noms des prix de base, des opérations, des prix
// spéciaux, de la correspondance article/activité et des articles actifs du
// stock, triés par nom replié.
QList<LigneArticle> _lister_articles_avant_1_18_2(const QString& recherche = QString());

// Les lignes de lister_articles avec le prix spécial du client (rien partout
// sans client).
QList<LigneTarifClient> lister_tarifs_client(std::optional<qint64> client_id, const QString& recherche = QString());

// --- Import et export de fichiers de prix ---

// Une ligne de prix lue dans un fichier : chaque case telle que le lecteur de
// tableur l'a donnée (ni nettoyée ni convertie), le texte vide sans colonne.
struct LigneImportPrix {
    tableur::Valeur client = QString();
    tableur::Valeur article = QString();
    tableur::Valeur prix = QString();
    tableur::Valeur prix_base = QString();
    tableur::Valeur prix_special = QString();
};

struct ResultatImportPrix {
    int base = 0;     // prix de base écrits
    int special = 0;  // prix spéciaux écrits
    QList<std::pair<int, QString>> erreurs;  // (numéro de ligne, message), l'en-tête étant la ligne 1
    int ignores = 0;  // lignes valables sans aucun prix à écrire
};

// Lignes d'un fichier de prix (.csv, .tsv, .txt, .xls, .xlsx, .xlsm, .ods),
// colonnes trouvées par leur en-tête, lignes vides écartées. N'écrit rien.
// ErreurValeur « Fichier illisible : … », « Le fichier est vide. » ou
// « La colonne Article est obligatoire. ».
std::vector<LigneImportPrix> lire_fichier(const QString& chemin);

// Écrit les prix des lignes, un par transaction, sans jamais en retirer ; les
// lignes refusées vont dans `erreurs`. Une erreur de la base arrête l'import.
ResultatImportPrix importer_lignes(const std::vector<LigneImportPrix>& lignes);

// CSV « ; » en UTF-8 avec BOM : tous les articles et leur prix de base, ou,
// pour un client (id non nul), ses prix. Les lignes sont prêtes avant que le
// fichier soit remplacé. Rend le chemin écrit.
QString exporter_csv(const QString& chemin, std::optional<qint64> client_id);

// Texte d'une case d'article ou de client : vide pour une case vide, un zéro
// ou faux ; un réel entier sans « .0 » (1200.0 -> « 1200 ») ; sans blancs aux bouts.
QString _texte_case(const tableur::Valeur& valeur);

}  // namespace app::tarifs
