#pragma once

#include <random>

#include "commun/enregistrement.h"
#include "commun/sqlite.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <map>
#include <optional>
#include <utility>

// Accès aux données de la base de stock : le seul code qui écrit ses tables
// métier. Chaque fonction travaille sur la connexion du fil appelant
// (tavustock::base_donnees::connexion) ; chaque écriture est une transaction,
// validée quand l'opération finit et annulée quand elle échoue. Les refus sont
// des commun::ErreurValeur dont le texte est le message montré tel quel ; les
// erreurs de la base (unicité, clé étrangère, base occupée) remontent en
// commun::sqlite::ErreurSqlite.
//
// Plusieurs noms (parametre, _journaliser...) existent aussi dans app::depot,
// pour la base client : ne jamais ouvrir les deux espaces de noms ensemble.
namespace tavustock::depot {

using commun::Enregistrement;
using commun::Valeur;
using commun::sqlite::Connexion;

// --- fondations ---

// Horodatage local de la base de stock, à la seconde : « 2026-03-07T09:05:03 ».
QString _maintenant();

// Ajoute une ligne au journal dans la transaction ouverte de l'appelant, sans
// rien valider : la ligne suit le sort du changement qu'elle décrit.
void _journaliser(const QString& action, const QString& entite, std::optional<qint64> entite_id,
                  const QString& detail = QString());

// Lignes du journal, les plus récentes d'abord ; une `recherche` non vide garde
// celles dont `detail` la contient (LIKE : casse ASCII ignorée, % et _ jokers).
QList<Enregistrement> lister_journal(const QString& recherche = QString(), int limite = 2000);

// Valeur stockée sous `cle` (même vide), sinon `defaut`.
QString parametre(const QString& cle, const QString& defaut = QString());
// Écrit ou remplace la valeur de `cle`, et valide.
void definir_parametre(const QString& cle, const QString& valeur);

// Identité de cette base de stock ; créée si la clé manque, dans la
// transaction de l'appelant quand il en a une ouverte.
QString entreprise_id();

// Valeurs d'une catégorie de liste, triées sans égard à la casse ASCII.
QStringList valeurs_liste(const QString& categorie);
// Ajoute la valeur sans ses blancs des bouts ; rien pour une valeur vide ou
// déjà présente à la casse ASCII près.
void ajouter_valeur_liste(const QString& categorie, const QString& valeur);

// Lecteur indulgent des quantités, prix et montants : virgule ou point
// décimal, blancs des bouts ignorés ; 0.0 pour tout ce qui ne se lit pas
// (séparateur de milliers compris).
double nombre(const Valeur& valeur);

// Lecture stricte d'une cellule de tableur. Ni valeur ni message : cellule
// vide. Un message : la cellule n'est pas un nombre.
struct LectureNombre {
    std::optional<double> valeur;
    std::optional<QString> message;
};
// Les blancs (espaces insécables compris) sont retirés partout, la virgule
// vaut un point : « 1 234,5 » donne 1234.5 ; « 12 kg » donne le message
// « « 12 kg » n'est pas un nombre » ; un booléen n'est pas un nombre.
LectureNombre lire_nombre(const Valeur& valeur);

// --- grand livre du stock ---

// Changement du stock stocké causé par un mouvement : + la quantité pour une
// entrée ou un ajustement d'inventaire, - la quantité pour tout autre type.
double _effet(const QString& type_mouvement, double quantite);

// Ajoute `delta` au stock du couple (ligne créée au besoin), dans la
// transaction ouverte de `conn`, sans valider.
void _ajuster_stock(Connexion& conn, qint64 article_id, qint64 depot_id, double delta);
// Fixe le stock du couple (ligne créée au besoin), dans la transaction ouverte
// de `conn`, sans valider.
void _fixer_stock(Connexion& conn, qint64 article_id, qint64 depot_id, double quantite);

// Stock stocké du couple, 0.0 sans ligne.
double stock_article(qint64 article_id, qint64 depot_id);
// Somme des stocks de l'article dans tous les dépôts, archivés compris.
double stock_total_article(qint64 article_id);

// Lignes de stock (article_id, depot_id, quantite, article_nom, unite,
// seuil_reappro, article_actif, depot_actif, depot_nom), triées par article
// puis dépôt sans égard à la casse ASCII. Sans `inclure_stocks_implicites`,
// seulement les couples qui ont une ligne ; avec, chaque article de chaque
// dépôt, à 0 sans ligne.
QList<Enregistrement> lister_stock(std::optional<qint64> depot_id = std::nullopt, bool actifs_seuls = true,
                                   bool inclure_stocks_implicites = false);

// Mouvement manuel « Entrée », « Sortie » ou « Casse/Perte » (avec motif) ;
// quantité lue par nombre, prise en valeur absolue ; date vide : aujourd'hui.
// Rend l'id du mouvement.
qint64 creer_mouvement(qint64 article_id, qint64 depot_id, const QString& type_mouvement, const Valeur& quantite,
                       const QString& date_mouvement = QString(), const QString& notes = QString(),
                       const QString& motif = QString());

// Corrige un mouvement vivant : l'ancien effet est repris à l'ancien couple, le
// nouveau porté au nouveau.
void modifier_mouvement(qint64 mouvement_id, qint64 article_id, qint64 depot_id, const QString& type_mouvement,
                        double quantite, const QString& date_mouvement = QString(),
                        const QString& notes = QString(), const QString& motif = QString());

// Marque un mouvement manuel supprimé (supprime_le, toujours plus récent que
// son dernier modifie_le) et reprend son effet ; un mouvement lié est refusé.
void supprimer_mouvement(qint64 mouvement_id);

// Mouvements avec article_nom, unite et depot_nom, date la plus récente
// d'abord puis id décroissant.
QList<Enregistrement> lister_mouvements(std::optional<qint64> article_id = std::nullopt,
                                        std::optional<qint64> depot_id = std::nullopt, int limite = 2000,
                                        bool inclure_supprimes = false);

// Comptage physique : un « Ajustement inventaire » de l'écart au stock stocké,
// puis le stock fixé au compté. Rend l'id du mouvement.
qint64 enregistrer_inventaire(qint64 article_id, qint64 depot_id, const Valeur& quantite_comptee,
                              const QString& date_mouvement = QString(), const QString& notes = QString());

// --- noms ---

// Tables dont les lignes se cherchent par nom : jamais un nom venu d'ailleurs
// dans le texte de la requête.
enum class TableNommee { Depots, Articles, Fournisseurs };

// Forme propre d'un nom, celle de l'application client : NFC, espaces
// spéciales et suites de blancs réduites à une espace, bouts retirés ; casse
// et accents gardés. Une valeur absente donne "".
QString normaliser_nom(const Valeur& texte);

// La ligne de ce nom, archivées comprises : d'abord à la casse ASCII près
// (plus petit id), sinon la première dont le nom normalisé et replié (casse
// Unicode complète) est le même. Un nom vide ne cherche rien.
std::optional<Enregistrement> _par_nom(TableNommee table, const QString& nom);

// --- dépôts ---

std::optional<Enregistrement> depot_par_nom(const QString& nom);
// Crée un dépôt actif sous le nom normalisé ; un nom déjà pris tel quel est
// refusé (commun::ErreurValeur « Un dépôt porte déjà le nom « … ». »). Rend son id.
qint64 creer_depot(const QString& nom);
// Même refus pour un nom déjà pris par un autre dépôt.
void modifier_depot(qint64 depot_id, const QString& nom);
// Archive (`actif` faux) ou réactive le dépôt ; modifie_le ne change pas.
void archiver_depot(qint64 depot_id, bool actif = false);
std::optional<Enregistrement> obtenir_depot(qint64 depot_id);
std::optional<Enregistrement> depot_par_uid(const QString& uid);
// Dépôts triés par nom sans égard à la casse ASCII.
QList<Enregistrement> lister_depots(bool actifs_seuls = true);
// Version reçue d'un autre poste (nom, actif, modifie_le, uid, entreprise_id),
// écrite telle quelle, sans journal. Rend l'id local.
qint64 inserer_depot_depuis_sync(const Enregistrement& enregistrement);
// Écrase nom, actif et modifie_le ; uid, cree_le et entreprise_id restent.
void ecraser_depot_depuis_sync(qint64 depot_id, const Enregistrement& enregistrement);

// --- articles ---

// `donnees` : nom, unite, seuil_reappro, prix_revient, notes, code_barres,
// chacun facultatif. Rend l'id du nouvel article actif.
qint64 creer_article(const Enregistrement& donnees);
// Réécrit nom, unité, seuil et notes ; le prix de revient et le code-barres
// seulement quand `donnees` porte leur champ.
void modifier_article(qint64 article_id, const Enregistrement& donnees);
// Change le seul prix de revient (lu par nombre, jamais négatif).
void definir_prix_revient(qint64 article_id, const Valeur& prix);
// Archive (`actif` faux) ou réactive l'article ; modifie_le ne change pas.
void archiver_article(qint64 article_id, bool actif = false);
std::optional<Enregistrement> obtenir_article(qint64 article_id);
std::optional<Enregistrement> article_par_uid(const QString& uid);
std::optional<Enregistrement> article_par_nom(const QString& nom);
// Articles triés par nom sans égard à la casse ASCII ; `recherche` est cherché
// tel quel dans le nom (LIKE : casse ASCII ignorée, % et _ jokers).
QList<Enregistrement> lister_articles(bool actifs_seuls = true, const QString& recherche = QString());
// Version reçue d'un autre poste, écrite telle quelle, sans contrôle ni journal.
qint64 inserer_article_depuis_sync(const Enregistrement& enregistrement);
// Écrase la version locale ; un code-barres absent ou nul garde le code local.
void ecraser_article_depuis_sync(qint64 article_id, const Enregistrement& enregistrement);

// --- recherche d'article ---

// L'article désigné par un texte tapé ou lu à la douchette : le texte sans ses
// blancs des bouts est d'abord cherché comme code-barres, puis comme nom
// (article_par_nom : casse ignorée, accents gardés, archivés compris). Rien
// pour un texte vide.
std::optional<Enregistrement> trouver_article(const QString& texte);

// --- codes-barres ---

// Le code sans aucun blanc, où qu'il soit ; "" pour une valeur absente.
QString normaliser_code_barres(const Valeur& code);
// L'article qui porte le code normalisé (comparaison exacte), les actifs avant
// les archivés, puis le plus petit id ; rien pour un code vide.
std::optional<Enregistrement> article_par_code_barres(const Valeur& code);
// Refuse (commun::ErreurValeur) un code non vide porté par un autre article
// que `article_id` (par n'importe lequel quand il n'y en a pas).
void _verifier_code_libre(const QString& code, std::optional<qint64> article_id);
// Chiffre de contrôle EAN des 12 premiers caractères (poids 1, 3, 1… depuis la gauche).
QString cle_ean(const QString& douze_chiffres);
// Vrai quand le code normalisé est un EAN-13 valide.
bool ean13_valide(const Valeur& code);
// Donne à l'article le code normalisé (vide : aucun), avec sa ligne de
// journal ; refuse un code porté par un autre article. Rend le code stocké.
QString definir_code_barres(qint64 article_id, const Valeur& code);
// Le code de l'article, ou un code interne EAN-13 « 2… » tiré au hasard,
// libre, et stocké ; après 200 tirages pris, commun::ErreurValeur.
QString generer_code_barres(qint64 article_id);
// Tirage des codes internes ; les tests en posent un autre.
std::mt19937& _generateur_codes();

// --- mouvements liés ---

// Ce qui se compare d'un mouvement lié : type, article, dépôt, quantité, jour
// et notes. Les quantités se comparent arrondies à 6 décimales (10.0000004
// vaut 10), pour qu'une copie ne soit pas réécrite à chaque passe.
struct EtatMouvementLie {
    QString type;
    qint64 article_id = 0;
    qint64 depot_id = 0;
    double quantite = 0.0;
    QString date;
    QString notes;
    bool operator==(const EtatMouvementLie& autre) const;
};
// L'état d'un mouvement stocké : quantité lue par nombre, date coupée au jour.
EtatMouvementLie etat_mouvement_lie(const Enregistrement& mouvement);

// Le mouvement (toutes colonnes) qui porte exactement ce lien `ref_externe`,
// le plus petit id d'abord, supprimé ou non ; rien sinon.
std::optional<Enregistrement> mouvement_lie(const QString& ref);

// Met le mouvement lié à `ref` dans l'état voulu, en une transaction avec le
// stock et le journal : voulu quand article et dépôt sont donnés (non nuls)
// et que |quantite| (lue par nombre) dépasse 0 ; créé, réécrit sur place ou
// supprimé pour de bon. `nouveau` détache d'abord en « orphelin: » celui qui
// portait déjà le lien, effet gardé. Seuls « Entrée » et « Sortie » sont
// admis. Rend l'id du mouvement qui porte le lien après l'appel, rien sans.
std::optional<qint64> synchroniser_mouvement_lie(const QString& ref, const QString& type_mouvement,
                                                 std::optional<qint64> article_id, std::optional<qint64> depot_id,
                                                 const Valeur& quantite, const QString& date_mouvement = QString(),
                                                 const QString& notes = QString(), bool nouveau = false);
// Le cas d'une livraison : une « Sortie ».
std::optional<qint64> synchroniser_sortie_liee(const QString& ref, std::optional<qint64> article_id,
                                               std::optional<qint64> depot_id, const Valeur& quantite,
                                               const QString& date_mouvement = QString(),
                                               const QString& notes = QString(), bool nouveau = false);
// L'opération n'existe plus : son mouvement lié, sortie ou entrée, est retiré
// et son effet rendu au stock.
void retirer_sortie_liee(const QString& ref);

// --- synchronisation des mouvements ---

// Marque la suppression définitive d'une ligne échangée (« achats »,
// « paiements_fournisseurs », clé : son uid), remplaçant une marque de même
// genre et clé ; rien pour une clé vide. Date vide : maintenant. Écrit sur
// `conn` quand il est donné, sinon sur la connexion du fil, dans la
// transaction de l'appelant s'il en a une ouverte.
void noter_suppression(const QString& type_donnee, const QString& cle, const QString& supprime_le = QString(),
                       Connexion* conn = nullptr);
// Date de la marque ; rien sans marque ou pour une clé vide.
std::optional<QString> suppression_connue(const QString& type_donnee, const QString& cle);
// Toutes les marques (type_donnee, cle, supprime_le), sans ordre.
QList<Enregistrement> lister_suppressions();

// Le mouvement de cet uid, supprimé ou non ; rien pour un uid vide (celui des
// mouvements qui ne voyagent pas).
std::optional<Enregistrement> mouvement_par_uid(const QString& uid);

// Insère un mouvement reçu d'un autre poste, article et dépôt déjà traduits en
// ids locaux ; son effet va au stock sauf s'il arrive supprimé. Champs exigés :
// date_mouvement, type_mouvement, quantite (un nombre), uid, entreprise_id.
// Rend l'id local.
qint64 inserer_mouvement_depuis_sync(qint64 article_id, qint64 depot_id, const Enregistrement& enregistrement);
// Écrase le mouvement local par sa version reçue : l'effet stocké est repris,
// le reçu appliqué, selon que l'un ou l'autre est supprimé. cree_le,
// ref_externe et entreprise_id restent ; rien pour un id inconnu.
void ecraser_mouvement_depuis_sync(qint64 mouvement_id, qint64 article_id, qint64 depot_id,
                                   const Enregistrement& enregistrement);

// --- copies réseau ---

// Lien d'une copie réseau : ce préfixe et l'uid de l'opération client.
inline const QString PREFIXE_REF_RESEAU = QStringLiteral("reseau:");

// Rend les copies réseau égales aux mouvements liés que liste le principal
// (operation_uid, type_mouvement, article_uid, depot_uid, quantite,
// date_mouvement, notes, supprime_le) : créées, réécrites ou retirées, stock
// compris, chacune dans sa transaction. Un enregistrement inapplicable ici est
// laissé de côté et sa copie retirée. Rend le nombre de changements.
int refleter_mouvements_lies(const QList<Enregistrement>& enregistrements);

// --- stock sans mouvement ---

inline const QString NOTE_REPRISE_STOCK = QStringLiteral("Stock initial (repris pour le réseau)");

using CoupleStock = std::pair<qint64, qint64>;  // (article_id, depot_id)

// Stock stocké que n'expliquent ni les mouvements vivants ni les achats :
// écart (stocké - expliqué) arrondi à 4 décimales, pour les couples qui ont
// une ligne de stock et un écart de plus de 0,0005.
std::map<CoupleStock, double> stock_sans_mouvement();
// Fait de chaque écart un « Ajustement inventaire » (stock inchangé), en une
// transaction, daté du premier « Import » du journal. Rend leur nombre.
int reprendre_stock_sans_mouvement();
// Retire pour de bon un mouvement reçu en double d'une livraison, son effet
// rendu au stock ; faux sans rien écrire pour un id inconnu ou un mouvement
// qui porte un lien.
bool retirer_doublon_mouvement(qint64 mouvement_id);

// --- transferts ---

// Motif des deux moitiés de tout transfert.
inline const QString MOTIF_TRANSFERT = QStringLiteral("Transfert");

// Vrai quand le mouvement a le motif « Transfert » ; faux sans champ motif.
bool est_transfert(const Enregistrement& mouvement);
// Code « T-XXXXXX » d'une moitié de transfert, lu dans ses notes ; "" sinon.
QString code_transfert(const Enregistrement& mouvement);

// Déplace |quantite| (lue par nombre) de l'article d'un dépôt à l'autre : une
// « Sortie » puis une « Entrée » au motif « Transfert », leur code dans les
// notes, en une transaction avec le stock et le journal. Refuse une quantité
// nulle, deux dépôts égaux, un article ou un dépôt absent, et un stock source
// insuffisant sauf `autoriser_stock_negatif`. Date vide : aujourd'hui. Rend
// le code du transfert.
QString transferer(qint64 article_id, qint64 depuis_id, qint64 vers_id, const Valeur& quantite,
                   const QString& date_transfert = QString(), const QString& notes = QString(),
                   bool autoriser_stock_negatif = false);
// Les moitiés vivantes du transfert de ce code ; aucune pour un code vide.
QList<Enregistrement> mouvements_du_transfert(const QString& code);
// Supprime chaque moitié (suppression marquée, stock rendu, une transaction
// chacune) ; rend leur nombre.
int supprimer_transfert(const QString& code);
// Un enregistrement par code (code, date, article, article_id, depuis, vers,
// quantite, notes), le plus récent d'abord ; bornes incluses, vides : aucune.
QList<Enregistrement> lister_transferts(const QString& debut = QString(), const QString& fin = QString());

// --- rapports de stock ---

// Une ligne par article (article_id, article_nom, unite, prix_revient,
// quantite : son stock dans le dépôt, ou la somme sur les dépôts retenus),
// triée par nom sans égard à la casse ASCII ; un article sans ligne de stock
// vaut 0. Vide quand aucun dépôt ne passe les conditions.
QList<Enregistrement> inventaire_valorise(std::optional<qint64> depot_id = std::nullopt, bool actifs_seuls = true,
                                          const QString& recherche = QString());

struct TotauxInventaire {
    double valeur = 0.0;   // somme des valeurs connues
    int nb_articles = 0;   // lignes, stock nul compris
    int nb_sans_prix = 0;  // lignes sans valeur dont la quantité n'est pas nulle
};
// Les lignes avec `valeur` = quantité × prix de revient, nulle sans prix
// utilisable (> 0), et leurs totaux.
std::pair<QList<Enregistrement>, TotauxInventaire> valoriser_inventaire(const QList<Enregistrement>& lignes);

struct TotauxPeriode {
    double entrees = 0.0;    // effets positifs ou nuls datés dans la période
    double sorties = 0.0;    // effets négatifs datés dans la période, en positif
    double apres_fin = 0.0;  // effet net de ce qui est daté après la fin
};
// Totaux par article des mouvements vivants et des achats ; sur tous les
// dépôts, les moitiés de transfert s'annulent et ne comptent pas.
std::map<qint64, TotauxPeriode> mouvements_de_periode(const QString& debut, const QString& fin,
                                                       std::optional<qint64> depot_id = std::nullopt,
                                                       bool depots_actifs_seuls = false);
// Les lignes d'inventaire_valorise avec le stock à la fin de la période
// (quantite), au début (stock_debut), entrees et sorties, calculés à rebours
// depuis le stock stocké.
QList<Enregistrement> inventaire_periode(const QString& debut, const QString& fin,
                                         std::optional<qint64> depot_id = std::nullopt, bool actifs_seuls = true,
                                         const QString& recherche = QString());

// Les casses et pertes vivantes de la période (bornes incluses), avec article,
// dépôt et `valeur`, la plus récente d'abord puis l'id le plus haut.
QList<Enregistrement> etat_pertes(const QString& date_debut = QString(), const QString& date_fin = QString());

struct TotauxPertes {
    double valeur = 0.0;
    int nb_lignes = 0;
    int nb_sans_prix = 0;
};
TotauxPertes totaux_pertes(const QList<Enregistrement>& lignes);

// Lignes de lister_stock (tous couples, 0 sans ligne) au seuil ou dessous, et
// tout stock négatif, par écart au seuil croissant (tri stable).
QList<Enregistrement> lister_reapprovisionnement(bool actifs_seuls = true);

// --- historique d'un article ---

struct LigneHistorique {
    QString date;                   // AAAA-MM-JJ
    std::pair<int, qint64> ordre;   // (0, id du mouvement) ou (1, id de l'achat)
    QString depot;
    QString origine;
    QString notes;
    double effet = 0.0;             // 0 pour une ligne interne
    double quantite = 0.0;
    bool interne = false;           // moitié de transfert, tous dépôts confondus
    QString type;
    std::optional<double> prix;     // prix unitaire d'un achat
    QString uid;
    double entree = 0.0;
    double sortie = 0.0;
    double stock_apres = 0.0;
};

struct HistoriqueArticle {
    QList<LigneHistorique> lignes;  // celles de la période, par date
    double stock_debut = 0.0;
    double entrees = 0.0;
    double sorties = 0.0;
    double difference = 0.0;
    double stock_fin = 0.0;
    int transferts = 0;             // lignes internes de la période
    QString unite;
};

// Entrées, sorties et stock d'un article sur une période, dans un dépôt ou
// tous (rien), mouvements vivants et achats ; le stock de début est repris à
// rebours du stock stocké. Refuse un article inconnu.
HistoriqueArticle historique_article(qint64 article_id, std::optional<qint64> depot_id = std::nullopt,
                                     const QString& debut = QString(), const QString& fin = QString());
// Libellé d'origine d'un mouvement : « Transfert », « Livraison client »,
// « Retour client », « Comptage / inventaire », « Casse/Perte — motif »...
QString _origine(const Enregistrement& mouvement);

// --- fournisseurs ---

// Crée un fournisseur actif sous le nom normalisé, refusé quand un autre
// (archivé compris) porte le même nom à la casse, aux blancs et à la forme des
// accents près. Solde initial lu par nombre ; ICE et IF sans leurs blancs des
// bouts, une valeur absente laissant la colonne vide. Sans journal. Rend l'id.
qint64 creer_fournisseur(const QString& nom, const QString& telephone = QString(), const QString& email = QString(),
                         const QString& adresse = QString(), const QString& notes = QString(),
                         const Valeur& solde_initial = 0.0, const std::optional<QString>& ice = QString(),
                         const std::optional<QString>& identifiant_fiscal = QString());
// Réécrit la fiche sous le nom normalisé, refusé vide ou porté par un autre
// fournisseur (même règle que la création) ; coordonnées sans leurs blancs des
// bouts ; sans `solde_initial`, le solde stocké reste (lu par nombre sinon) ;
// ICE / IF écrits seulement quand ils sont donnés ("" efface). Journal
// « Nom : … ». Un id inconnu est refusé « Fournisseur introuvable. ».
void modifier_fournisseur(qint64 fournisseur_id, const QString& nom, const QString& telephone = QString(),
                          const QString& email = QString(), const QString& adresse = QString(),
                          const QString& notes = QString(), const std::optional<Valeur>& solde_initial = std::nullopt,
                          const std::optional<QString>& ice = std::nullopt,
                          const std::optional<QString>& identifiant_fiscal = std::nullopt);
// Archive (`actif` faux) ou réactive, modifie_le renouvelé, journal
// « Archivé » ou « Réactivé » ; achats et règlements restent.
void archiver_fournisseur(qint64 fournisseur_id, bool actif = false);
// Le seul solde initial (lu par nombre), sans journal.
void definir_solde_initial_fournisseur(qint64 fournisseur_id, const Valeur& montant);
std::optional<Enregistrement> obtenir_fournisseur(qint64 fournisseur_id);
std::optional<Enregistrement> fournisseur_par_uid(const QString& uid);
// Fournisseur reçu d'un autre poste (nom et uid exigés), écrit tel quel, sans
// contrôle ni journal : nom non normalisé, solde initial lu par nombre,
// entreprise_id reçu quand la clé est là. Un nom identique octet pour octet à
// un autre est refusé par la base. Rend l'id local.
qint64 inserer_fournisseur_depuis_sync(const Enregistrement& d);
// Écrase la fiche ; sans solde initial ni ICE / IF reçus, les valeurs locales
// restent. uid, cree_le et entreprise_id ne changent pas.
void ecraser_fournisseur_depuis_sync(qint64 fournisseur_id, const Enregistrement& d);
// Même règle de nom que la création, archivés compris.
std::optional<Enregistrement> fournisseur_par_nom(const QString& nom);
// Fournisseurs triés par nom (casse ASCII ignorée) ; `recherche` sans ses
// blancs des bouts est cherchée telle quelle dans le nom (LIKE : % et _ jokers).
QList<Enregistrement> lister_fournisseurs(bool actifs_seuls = true, const QString& recherche = QString());
// Écrit `ice` puis `identifiant_fiscal` quand `d` les porte avec une valeur
// (sans ses blancs des bouts ; "" efface), dans la transaction ouverte de
// `conn`, sans valider ni toucher à modifie_le.
void _ecrire_identifiants_fournisseur(Connexion& conn, qint64 fournisseur_id, const Enregistrement& d);

// --- achats ---

// Une ligne d'achat : le stock du couple monte de la quantité (sans
// mouvement), en une transaction avec son journal. Quantité strictement
// positive ; prix quelconque. Rend l'id.
qint64 creer_achat(qint64 fournisseur_id, qint64 article_id, qint64 depot_id, const QString& date_achat,
                   double quantite, double prix_unitaire, const QString& reference = QString(),
                   const QString& notes = QString());
// Facture de plusieurs articles (lignes : article_id, depot_id, quantite,
// prix_unitaire) : une ligne d'achat par ligne utile, chacune dans sa
// transaction ; un échec retire les lignes déjà écrites puis remonte. Rend
// les ids dans l'ordre.
QList<qint64> creer_achats(std::optional<qint64> fournisseur_id, const QString& date_achat,
                           const QList<Enregistrement>& lignes, const QString& reference = QString(),
                           const QString& notes = QString());
// Réécrit la ligne : l'ancienne quantité est reprise à l'ancien couple, la
// nouvelle portée au nouveau. Sans journal.
void modifier_achat(qint64 achat_id, qint64 fournisseur_id, qint64 article_id, qint64 depot_id,
                    const QString& date_achat, double quantite, double prix_unitaire,
                    const QString& reference = QString(), const QString& notes = QString());
// Retire la ligne et sa quantité du stock (qui peut devenir négatif), marque
// « achats » de son uid. Sans journal.
void supprimer_achat(qint64 achat_id);
// Lignes avec fournisseur_nom, article_nom, depot_nom et montant (non
// arrondi), la plus récente d'abord puis id décroissant ; bornes incluses,
// vides : aucune ; un id absent ou nul ne filtre pas.
QList<Enregistrement> lister_achats(const QString& date_debut = QString(), const QString& date_fin = QString(),
                                    std::optional<qint64> fournisseur_id = std::nullopt,
                                    std::optional<qint64> article_id = std::nullopt);
std::optional<Enregistrement> achat_par_uid(const QString& uid);

// Prix d'achat d'un article sur une période (bornes incluses, vides : aucune).
struct PrixAchatArticle {
    // date_achat, quantite, prix_unitaire, fournisseur_nom, reference ; par date puis id.
    QList<Enregistrement> achats;
    double quantite_achetee = 0.0;              // toutes les lignes, sans prix comprises
    std::optional<double> moyenne_ponderee;     // CMUP des lignes à prix > 0, 4 décimales
    std::optional<double> moyenne_simple;       // 4 décimales
    std::optional<double> premier;
    std::optional<double> dernier;
    std::optional<double> minimum;
    std::optional<double> maximum;
};
PrixAchatArticle prix_achat_article(qint64 article_id, const QString& debut = QString(),
                                    const QString& fin = QString());
// Achat reçu d'un autre poste : fournisseur_uid, article_uid et depot_uid
// traduits en ids locaux (rien écrit ni rendu quand l'un manque ici) ; la
// quantité (exigée, un nombre, même nulle) va une fois au stock avec la ligne.
// Sans journal. Rend l'id local.
std::optional<qint64> inserer_achat_depuis_sync(const Enregistrement& d);
// Réécrit l'achat par modifier_achat (mêmes refus), puis lui donne le
// modifie_le reçu quand il n'est pas vide, dans une seconde transaction. Rien
// quand une référence manque ici.
void ecraser_achat_depuis_sync(qint64 achat_id, const Enregistrement& d);

// --- règlements fournisseurs ---

// Modes d'un règlement fournisseur, dans l'ordre du choix des écrans.
inline const QStringList MODES_REGLEMENT_FOURNISSEUR = {QStringLiteral("Espèces"), QStringLiteral("Chèque"),
                                                        QStringLiteral("Effet"), QStringLiteral("Virement"),
                                                        QStringLiteral("Autre")};
// Modes débités après leur remise : créés « à débiter ».
inline const QStringList MODES_A_ECHEANCE = {QStringLiteral("Chèque"), QStringLiteral("Effet")};

// Contrôle commun des règlements. Refuse, dans cet ordre, un fournisseur
// absent, nul ou inconnu (un archivé passe), une date vide, un montant (lu
// par nombre) nul ou négatif, un mode non vide hors de
// MODES_REGLEMENT_FOURNISSEUR (texte exact).
void _verifier_paiement(std::optional<qint64> fournisseur_id, const QString& date_paiement, const Valeur& montant,
                        const QString& mode);

// Enregistre un règlement ; sans `date_debit`, un chèque ou un effet reste à
// débiter ("") et tout autre mode est débité à la date du règlement. Rend l'id.
qint64 creer_paiement_fournisseur(std::optional<qint64> fournisseur_id, const QString& date_paiement,
                                  const Valeur& montant, const QString& mode = QStringLiteral("Espèces"),
                                  const QString& numero = QString(), const QString& date_echeance = QString(),
                                  const QString& reference = QString(), const QString& notes = QString(),
                                  const std::optional<QString>& date_debit = std::nullopt);
// Réécrit un règlement ; sans `date_debit`, un chèque ou un effet garde la
// date de débit stockée, tout autre mode prend la date du règlement.
void modifier_paiement_fournisseur(qint64 paiement_id, std::optional<qint64> fournisseur_id,
                                   const QString& date_paiement, const Valeur& montant,
                                   const QString& mode = QStringLiteral("Espèces"), const QString& numero = QString(),
                                   const QString& date_echeance = QString(), const QString& reference = QString(),
                                   const QString& notes = QString(),
                                   const std::optional<QString>& date_debit = std::nullopt);
// Pose la date de débit ("" : de nouveau à débiter) ; un id inconnu ne change
// rien. Sans journal.
void marquer_paiement_debite(qint64 paiement_id, const QString& date_debit = QString());
// Retire le règlement, marque « paiements_fournisseurs » de son uid.
void supprimer_paiement_fournisseur(qint64 paiement_id);
std::optional<Enregistrement> obtenir_paiement_fournisseur(qint64 paiement_id);
std::optional<Enregistrement> paiement_fournisseur_par_uid(const QString& uid);
// Règlement reçu d'un autre poste, sans contrôle des règles de saisie ni
// journal : rien écrit ni rendu quand son fournisseur_uid n'est pas ici ;
// montant lu par nombre, textes vides quand ils le sont, entreprise_id de
// cette base quand il est vide. Rend l'id local.
std::optional<qint64> inserer_paiement_fournisseur_depuis_sync(const Enregistrement& d);
// Écrase le règlement (fournisseur compris) ; rien quand le fournisseur manque
// ici. uid, cree_le et entreprise_id ne changent pas.
void ecraser_paiement_fournisseur_depuis_sync(qint64 paiement_id, const Enregistrement& d);
// Règlements avec fournisseur_nom, le plus récent d'abord puis id
// décroissant ; bornes incluses, vides : aucune ; un id absent ou nul ne
// filtre pas.
QList<Enregistrement> lister_paiements_fournisseurs(const QString& date_debut = QString(),
                                                    const QString& date_fin = QString(),
                                                    std::optional<qint64> fournisseur_id = std::nullopt);
// Chèques et effets pas encore débités, par échéance (sinon date du
// règlement) puis id.
QList<Enregistrement> echeances_fournisseurs(std::optional<qint64> fournisseur_id = std::nullopt);

// --- ce que l'on doit aux fournisseurs ---
// Périodes : dates ISO, bornes incluses, vides : aucune. Montants arrondis à
// 2 décimales ; solde positif : dû au fournisseur, négatif : avance.

// Quantité × prix des lignes d'achat de la période.
double total_achats_fournisseur(qint64 fournisseur_id, const QString& debut = QString(),
                                const QString& fin = QString());
// Règlements de la période, débités ou non, datés de leur règlement.
double total_paye_fournisseur(qint64 fournisseur_id, const QString& debut = QString(),
                              const QString& fin = QString());
// Solde initial + achats - règlements datés jusqu'au jour inclus (vide : tout) ;
// 0 pour un fournisseur inconnu.
double solde_fournisseur(qint64 fournisseur_id, const QString& jusqu_au = QString());

struct SituationFournisseur {
    qint64 id = 0;
    QString nom;
    QString telephone;
    double achats = 0.0;    // de la période
    double paye = 0.0;      // de la période
    double solde = 0.0;     // aujourd'hui, toutes dates
    int nb_achats = 0;      // couples (date, référence) distincts de la période
    QString dernier_achat;  // date du dernier achat de la période, "" sans
    double en_attente = 0.0;  // chèques et effets pas encore débités, toutes dates
};
// Une ligne par fournisseur de lister_fournisseurs(actifs_seuls, recherche), dans son ordre.
QList<SituationFournisseur> situation_fournisseurs(const QString& debut = QString(), const QString& fin = QString(),
                                                   bool actifs_seuls = true, const QString& recherche = QString());

struct LigneReleve {
    QString date;
    int ordre = 0;   // 0 achat, 1 règlement : les achats d'un jour d'abord
    qint64 id = 0;
    QString nature;  // « Achat » ou « Règlement »
    QString libelle;
    QString reference;
    double debit = 0.0;
    double credit = 0.0;
    double solde = 0.0;  // après la ligne
};
struct ReleveFournisseur {
    Enregistrement fournisseur;
    double report = 0.0;  // solde de la veille du début, ou solde initial sans début
    QList<LigneReleve> lignes;  // par date, ordre, id
    double total_achats = 0.0;
    double total_paye = 0.0;
    double solde_fin = 0.0;
};
// Relevé de compte de la période ; refuse un fournisseur inconnu et un début
// qui n'est pas une date du calendrier.
ReleveFournisseur releve_fournisseur(qint64 fournisseur_id, const QString& debut = QString(),
                                     const QString& fin = QString());

struct LigneChiffreAffaires {
    qint64 id = 0;
    QString nom;
    QMap<QString, double> par_mois;  // « AAAA-MM » -> montant
    double total = 0.0;
    double part = 0.0;  // % du total général, 1 décimale
};
struct ChiffreAffairesFournisseurs {
    QStringList mois;  // mois qui ont au moins un achat, croissants
    QList<LigneChiffreAffaires> lignes;  // plus gros total d'abord, puis nom sans casse
    double total = 0.0;
};
// Achats de la période par fournisseur (archivés compris) et par mois.
ChiffreAffairesFournisseurs chiffre_affaires_fournisseurs(const QString& debut = QString(),
                                                          const QString& fin = QString());

struct ArticleAchete {
    QString article;
    QString unite;
    double quantite = 0.0;
    double montant = 0.0;
    double prix_moyen = 0.0;
    double dernier_prix = 0.0;  // de la ligne la plus récente, toutes dates
    QString dernier;            // date du dernier achat de la période
};
// Articles achetés au fournisseur sur la période, plus gros montant d'abord.
QList<ArticleAchete> articles_achetes_fournisseur(qint64 fournisseur_id, const QString& debut = QString(),
                                                  const QString& fin = QString());

}  // namespace tavustock::depot
