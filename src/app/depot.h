#pragma once

#include "app/calculs.h"
#include "app/config.h"
#include "commun/enregistrement.h"
#include "commun/erreurs.h"
#include "commun/sqlite.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <map>
#include <optional>
#include <utility>

// Accès aux données de la base client : réglages, journal, mois clôturés...
// Chaque fonction travaille sur la connexion du fil appelant.
namespace app::depot {

// --- Refus d'un mois clôturé ---

// Écriture refusée parce qu'elle touche une opération datée d'un mois clôturé ;
// son texte est le message complet montré à l'utilisateur.
class PeriodeCloturee : public commun::Erreur {
public:
    using commun::Erreur::Erreur;
};

// --- Paramètres et identité du poste ---

// Valeur stockée sous `cle`, sinon `defaut` ; une valeur vide stockée reste vide.
QString parametre(const QString& cle, const QString& defaut = QString());
// Valeur stockée sous `cle`, rien quand la clé n'a pas de ligne.
std::optional<QString> parametre_ou_rien(const QString& cle);
// Remplace la valeur de `cle` et valide, avec ce que ce fil avait en attente.
void definir_parametre(const QString& cle, const QString& valeur);

// Faux tant qu'aucun mode non vide n'est stocké.
bool mode_poste_configure();
// Mode stocké tel quel, « principal » sans ligne.
QString mode_poste();
// Refuse tout autre texte que « principal » ou « secondaire » (ErreurValeur).
void definir_mode_poste(const QString& valeur);
// Stocke l'adresse « IP:port » du principal sans les blancs des deux bouts.
void definir_adresse_poste_principal(const QString& adresse);

// Identifiant de l'installation, créé et stocké s'il manque ou est vide.
QString entreprise_id();
// Identifiant de la base, créé et stocké s'il manque ou est vide.
QString identifiant_base();

// UNITE_METRE ou UNITE_QUANTITE_TRAVAIL ; une valeur inconnue compte comme mètre.
QString unite_travail();
// « Métrage » ou « Quantité » ; avec `court`, « m » ou « Qté ».
QString libelle_metrage(bool court = false);
// « Prix/m » devient « Prix/ » + unité courte ; toute autre valeur revient telle quelle.
QString libelle_type_remise(const QString& valeur);

// --- Réglages d'affichage du poste ---

// Efface la ligne de réglage `cle`, dans une transaction validée aussitôt ;
// sans ligne, rien. Une erreur de la base remonte, la ligne reste alors intacte.
void supprimer_parametre(const QString& cle);

// --- Journal et marques de suppression ---

// Horodatage local « AAAA-MM-JJ HH:MM:SS » de la couche de données.
QString _maintenant();

// Ajoute une ligne au journal dans la transaction en cours du fil, sans valider.
void _journaliser(const QString& action, const QString& entite, std::optional<qint64> entite_id,
                  std::optional<qint64> client_id, const QString& client_nom = QString(),
                  const QString& detail = QString());

// Valeur d'une colonne telle que le journal l'écrit (date JJ/MM/AAAA, nombre
// à la française) ; un nombre nul ou une valeur vide donnent "".
QString _valeur_lisible(const QString& colonne, const commun::Valeur& valeur);
// « Libellé : valeur » des colonnes non vides, joints par " ; ".
QString _decrire(const commun::Enregistrement& donnees, const QStringList& colonnes);
// « Libellé : avant → après » des colonnes dont la forme lisible change.
QString _differences(const commun::Enregistrement& avant, const commun::Enregistrement& apres,
                     const QStringList& colonnes);

// Lignes du journal, les plus récentes d'abord. `recherche` (sans les blancs
// des bouts) filtre le nom du client, le détail et l'action avec LIKE.
QList<commun::Enregistrement> lister_journal(std::optional<qint64> client_id = std::nullopt,
                                            const QString& recherche = QString(), int limite = 2000);

// Journalise un changement local écrasé par la synchronisation, et valide.
void journaliser_conflit_sync(const QString& entite, qint64 entite_id, std::optional<qint64> client_id,
                              const QString& client_nom, const QString& detail);

// Marque une suppression (remplace une marque de même genre et clé), dans la
// transaction de l'appelant s'il en a une ouverte ; rien pour une clé vide.
// Date vide : maintenant. Sans `conn`, la connexion du fil.
void noter_suppression(const QString& type_donnee, const QString& cle, const QString& supprime_le = QString(),
                       commun::sqlite::Connexion* conn = nullptr);
// Date de la marque, rien sans marque ou pour une clé vide.
std::optional<QString> suppression_connue(const QString& type_donnee, const QString& cle);
// Toutes les marques (type_donnee, cle, supprime_le), sans tri.
QList<commun::Enregistrement> lister_suppressions();

// --- Clôture de période ---

inline const QString CLE_CLOTURE_MOIS = QStringLiteral("cloture_mois");
// Ancien réglage : une date jusqu'à laquelle tout était clôturé.
inline const QString CLE_CLOTURE = QStringLiteral("cloture_jusqu_au");

inline const QStringList MOIS_NOMS = {
    QStringLiteral("Janvier"), QStringLiteral("Février"), QStringLiteral("Mars"),
    QStringLiteral("Avril"), QStringLiteral("Mai"), QStringLiteral("Juin"),
    QStringLiteral("Juillet"), QStringLiteral("Août"), QStringLiteral("Septembre"),
    QStringLiteral("Octobre"), QStringLiteral("Novembre"), QStringLiteral("Décembre"),
};

// Mois clôturés « AAAA-MM », croissants et sans doublon ; une liste stockée
// illisible compte comme vide.
QStringList mois_clotures();
// Clôture le mois et le journalise ; rien si le mois l'est déjà.
void cloturer_mois(int annee, int mois);
// Rouvre le mois et le journalise ; rien s'il n'est pas clôturé.
void rouvrir_mois(const QString& cle);
// Vrai quand les sept premiers caractères de la date sont un mois clôturé.
bool periode_close(const commun::Valeur& date_iso);
// Lève PeriodeCloturee quand la date est dans un mois clôturé ; `verbe` entre
// dans le message (« Impossible de supprimer une opération... »).
void _verifier_periode_ouverte(const commun::Valeur& date_iso, const QString& verbe = QStringLiteral("modifier"));
// « Septembre 2026 » pour 2026-09 ; une clé illisible revient telle quelle.
QString libelle_mois(const QString& cle);
// Stocke les mois comme liste JSON triée, et valide.
void _enregistrer_mois(const QSet<QString>& mois);
// Convertit une fois l'ancien réglage en mois clôturés, puis le vide.
void _migrer_ancienne_cloture();

// --- Clients : fiche et identifiants ---

using commun::Enregistrement;
using commun::Valeur;

// Les neuf colonnes de la fiche client, dans l'ordre des textes du journal.
inline const QStringList COLONNES_CLIENT = {
    QStringLiteral("nom"),        QStringLiteral("code_client"),   QStringLiteral("ville"),
    QStringLiteral("telephone"),  QStringLiteral("adresse"),       QStringLiteral("notes"),
    QStringLiteral("commercial"), QStringLiteral("solde_initial"), QStringLiteral("instance_initiale"),
};
inline const QSet<QString> COLONNES_CLIENT_NUMERIQUES = {QStringLiteral("solde_initial"),
                                                         QStringLiteral("instance_initiale")};
// ICE puis IF, écrits à part de la fiche.
inline const QStringList COLONNES_IDENTIFIANTS = {QStringLiteral("ice"), QStringLiteral("identifiant_fiscal")};

// --- Clients : recherche et noms ---

// Clients triés par nom (casse ASCII ignorée). `recherche` est cherché dans le
// nom, la ville et le téléphone (% et _ gardent leur sens de LIKE) ; `ville`
// doit être égale ; `commercial` vaut un nom, FILTRE_TOUS_COMMERCIAUX ou
// FILTRE_SANS_COMMERCIAL.
QList<Enregistrement> lister_clients(const QString& recherche = QString(), const QString& ville = QString(),
                                     bool actifs_seuls = true,
                                     const QString& commercial = config::FILTRE_TOUS_COMMERCIAUX);

std::optional<Enregistrement> obtenir_client(qint64 client_id);
std::optional<Enregistrement> client_par_uid(const QString& uid);

// Forme de comparaison d'un nom : NFC, blancs réduits à une espace, sans
// blancs aux bouts ; casse et accents gardés.
QString normaliser_nom(const Valeur& texte);

// Le client qui porte ce nom, à la casse, aux espaces et à la civilité près,
// archivés compris, le client `sauf_id` mis à part.
std::optional<Enregistrement> client_par_nom(const QString& nom, std::optional<qint64> sauf_id = std::nullopt);
bool nom_existe(const QString& nom, std::optional<qint64> sauf_id = std::nullopt);

// --- Clients : écritures ---

// Aucune de ces écritures ne regarde les mois clôturés. Un nom déjà pris (casse
// ASCII ignorée) laisse passer telle quelle l'erreur de contrainte de la base.

// Crée le client actif (fiche nettoyée, ICE et IF donnés) et rend son id.
qint64 creer_client(const Enregistrement& donnees);
// Réécrit les neuf colonnes de la fiche (une clé absente est vidée) et les
// identifiants donnés ; recalcule les soldes si un solde de départ change.
// Rien pour un id inconnu.
void modifier_client(qint64 client_id, const Enregistrement& donnees);
// Complète la fiche (import) : seules les valeurs non vides des sept textes,
// d'ICE et d'IF sont écrites ; jamais les soldes de départ ni `actif`.
void modifier_client_infos(qint64 client_id, const Enregistrement& donnees);

// Nombre d'opérations du client, tous types (BL annulés compris).
qint64 compter_operations(qint64 client_id);
// Passent `actif` à 0 ou 1 et journalisent, même sans changement d'état.
void archiver_client(qint64 client_id);
void reactiver_client(qint64 client_id);
// Supprime le client et, par cascade, ses opérations, tarifs et pièces, avec
// les marques de suppression ; sans `forcer`, refuse (ErreurValeur) un client
// qui a des opérations. Les mouvements de stock liés sont retirés ensuite.
void supprimer_client(qint64 client_id, bool forcer = false);

// --- Opérations : enregistrement ---

// Les 20 colonnes d'une opération, dans l'ordre des requêtes, du journal et
// de la synchronisation.
inline const QStringList COLONNES_OPERATION = {
    config::CHAMP_DATE,          config::CHAMP_NUMERO_BL,         config::CHAMP_TYPE_OPERATION,
    config::CHAMP_TYPE_LIVRAISON, config::CHAMP_ACTIVITE,         config::CHAMP_ARTICLE,
    config::CHAMP_METRAGE,       config::CHAMP_PRIX_UNITAIRE,     config::CHAMP_TYPE_REMISE,
    config::CHAMP_REMISE,        config::CHAMP_NOTES,             config::CHAMP_MONTANT_LIVRAISON,
    config::CHAMP_MODE_PAIEMENT, config::CHAMP_NUMERO_CHEQUE,     config::CHAMP_DATE_ECHEANCE,
    config::CHAMP_DATE_IMPAYE,   config::CHAMP_DATE_ENCAISSEMENT, config::CHAMP_MONTANT_PAYE,
    config::CHAMP_STATUT_PAIEMENT, config::CHAMP_SOURCE,
};

// Les 15 colonnes texte de COLONNES_OPERATION (toutes sauf les cinq montants).
inline const QSet<QString> COLONNES_TEXTE = [] {
    QSet<QString> textes(COLONNES_OPERATION.cbegin(), COLONNES_OPERATION.cend());
    for (const QString& c : {config::CHAMP_METRAGE, config::CHAMP_PRIX_UNITAIRE, config::CHAMP_REMISE,
                             config::CHAMP_MONTANT_LIVRAISON, config::CHAMP_MONTANT_PAYE})
        textes.remove(c);
    return textes;
}();

// Lien d'un impayé et de ses règlements : hors de l'enregistrement d'opération,
// transmis en plus par la synchronisation.
inline const QStringList COLONNES_LIEN_IMPAYE = {QStringLiteral("impaye_uid"), QStringLiteral("regle_autrement")};

// --- Opérations : requêtes ---

// Opérations par id de client, chaque liste dans l'ordre chronologique.
using OperationsGroupees = std::map<qint64, QList<Enregistrement>>;

// Tout l'historique du client, BL annulés compris : datées d'abord, par date
// puis par id, les non datées ensuite par id.
QList<Enregistrement> lister_operations(qint64 client_id);
// Lignes d'un BL du type donné : numéro comparé sans les espaces des bouts et
// sans égard à la casse ASCII ; [] sans requête pour un numéro vide.
QList<Enregistrement> operations_du_bl(qint64 client_id, const QString& numero_bl,
                                       const QString& type_operation = config::TYPE_LIVRAISON);
// Opérations du jour (date exacte), les dernières saisies d'abord, avec
// `client_nom` et `client_actif` ; sans les clients archivés par défaut.
QList<Enregistrement> operations_par_date(const QString& date_iso, bool actifs_seuls = true);
std::optional<Enregistrement> obtenir_operation(qint64 operation_id);
std::optional<Enregistrement> operation_par_uid(const QString& uid);
// Vrai quand le client a déjà ce chèque ou cet effet : type, mode et échéance
// égaux, numéro à la casse ASCII près, montant à moins d'un demi-centime.
bool operation_existe(qint64 client_id, const QString& type_operation, const QString& mode_paiement,
                      const QString& numero_cheque, std::optional<double> montant_paye,
                      const QString& date_echeance);
// Opérations de ces clients (sans liste : tous, archivés compris), lues en une
// requête ; chaque client demandé a sa clé, même sans opération.
OperationsGroupees operations_groupees(const std::optional<QList<qint64>>& client_ids = std::nullopt);

// --- Soldes enregistrés ---

// Soldes actuels d'un client et nombre de ses opérations (tous types).
struct ResumeClient {
    double solde_client = 0.0;
    double instance = 0.0;
    qint64 nb_operations = 0;
};

// Recalcule les soldes enregistrés du client, dans une transaction à lui.
void recalculer_client(qint64 client_id);
// Recalcule tous les clients en une seule transaction.
void recalculer_tout();
// Soldes après la dernière opération, calculés à l'instant ; sans opération,
// les soldes de départ du client.
calculs::PaireSoldes soldes_client(qint64 client_id);
// Résumé par client demandé (sans liste : tous) ; un id inconnu donne des zéros.
std::map<qint64, ResumeClient> resume_clients(const std::optional<QList<qint64>>& client_ids = std::nullopt);

// --- Chèques et effets : recherche ---

// Un chèque ou un effet est l'ensemble des lignes du client de même mode et de
// même numéro (sans les blancs des bouts) ; sa dernière ligne dit son état.

// Dernière ligne (date puis id décroissants) d'un chèque ou d'un effet du
// client qui porte ce numéro, de tout type ; avec un mode, de ce mode
// seulement. Rien pour un numéro vide.
std::optional<Enregistrement> trouver_instrument(qint64 client_id, const Valeur& numero,
                                                 const Valeur& mode = QString());
// Chèques et effets du client encore en attente, par échéance effective puis
// numéro, comparés comme textes.
QList<calculs::EtatInstrument> titres_en_attente(qint64 client_id);
// La ligne qui a encaissé ce chèque ou cet effet (son dernier état), calculée
// sans la ligne `sauf_operation_id` ; rien s'il n'est pas encaissé.
std::optional<Enregistrement> encaissement_existant(qint64 client_id, const QString& mode, const Valeur& numero,
                                                    std::optional<qint64> sauf_operation_id = std::nullopt);
// id d'une remise en attente -> la ligne de `operations` qui l'a encaissée
// ensuite (un impayé entre les deux défait l'attente). Sans base.
std::map<qint64, Enregistrement> titres_encaisses_depuis(const QList<Enregistrement>& operations);
// Les paiements, encaissements et impayés de même mode et même numéro dont le
// montant (à un demi-centime près) ou l'échéance diffèrent de ceux saisis.
QList<Enregistrement> titres_identiques_differents(qint64 client_id, const QString& mode, const Valeur& numero,
                                                   const Valeur& montant, const Valeur& echeance_iso,
                                                   std::optional<qint64> sauf_operation_id = std::nullopt);

// --- Impayés : règlement ---

// Montant d'un impayé, total de ses règlements liés et reste, arrondi au
// centime et négatif quand le client a payé plus.
struct ResteImpaye {
    double montant = 0.0;
    double paye = 0.0;
    double reste = 0.0;
    friend bool operator==(const ResteImpaye&, const ResteImpaye&) = default;
};

// Pose (ou retire) « réglé autrement » sur un impayé et le journalise ; l'impayé
// quitte (ou retrouve) l'échéancier, aucun solde ne bouge. Rien pour un id inconnu.
void marquer_impaye_regle(qint64 operation_id, bool regle = true);
// Paiements et encaissements liés à l'impayé par son uid, les plus anciens d'abord.
QList<Enregistrement> paiements_de_impaye(qint64 operation_id);
// (0, 0, 0) pour un id inconnu.
ResteImpaye reste_impaye(qint64 operation_id);
// Crée la ligne du règlement (encaissement pour des espèces ou un virement,
// paiement en attente pour un chèque ou un effet numéroté), la lie à l'impayé
// et rend son id. Refuse (ErreurValeur) ce qui n'est pas un impayé et un
// montant nul ; un mois clôturé lève PeriodeCloturee.
qint64 regler_impaye(qint64 operation_id, const Valeur& montant, const QString& mode, const QString& date_iso,
                     const QString& numero = QString(), const QString& echeance = QString(),
                     const QString& notes = QString());
// « Réglé autrement » et marque « paiement saisi à part » : l'impayé n'est plus
// proposé à compléter.
void marquer_paiement_deja_saisi(qint64 operation_id);
// Vrai tant que l'impayé est le dernier état de son titre et qu'il en reste
// plus d'un demi-centime à payer.
bool impaye_a_regler(qint64 operation_id);
// Impayé marqué réglé autrement sans aucun règlement lié ni la marque « à part ».
bool impaye_a_completer(const std::optional<Enregistrement>& operation);
QList<Enregistrement> impayes_a_completer(qint64 client_id);

// --- Impayés : représentation ---

// Vrai quand l'impayé est encore le dernier état de son titre, sans règlement
// lié ni marque « réglé autrement ».
bool impaye_representable(qint64 operation_id);
// Nouvelle remise en attente du même titre, datée `date_depot` (ISO), journalisée
// « Représentation » ; rend son id. Refuse (ErreurValeur) un titre qui n'est
// plus impayé ; un mois clôturé lève PeriodeCloturee.
qint64 representer_titre(qint64 operation_id, const QString& date_depot);

// --- Échéancier et statistiques de tous les clients ---

// Ligne de l'échéancier de toute l'affaire : l'état d'un titre et son client.
struct LigneEcheancier : calculs::EtatInstrument {
    qint64 client_id = 0;
    QString client_nom;
};

// Chèques, effets et paiements directs en attente de tous les clients actifs
// (archivés compris sur demande), groupés par client, sans autre ordre ; deux
// lectures quel que soit le nombre de clients.
QList<LigneEcheancier> echeancier(bool inclure_archives = false);

// Une ligne par client retenu, dans l'ordre des noms : client_id, client_nom,
// ville, commercial, ca, delai_moyen (nul sans mesure), nb_encaisses,
// montant_encaisse, nb_impayes, montant_impaye et note (relative aux autres
// lignes, nulle sans encaissement ni impayé). Bornes ISO, vides = ouvertes ;
// `commercial` : FILTRE_TOUS_COMMERCIAUX, FILTRE_SANS_COMMERCIAL ou un nom.
QList<Enregistrement> statistiques_clients(const QString& date_debut = QString(), const QString& date_fin = QString(),
                                           const QString& ville = QString(),
                                           const QString& commercial = config::FILTRE_TOUS_COMMERCIAUX,
                                           bool actifs_seuls = true);

// --- Identité de la base et adresse du principal ---

// Nouvelle identité de cette base (après la restauration d'une sauvegarde sur
// le principal), retenue aussi comme base connue ; rend son texte.
QString nouvelle_identite_base();
// Identité de la base principale avec laquelle ce poste s'est synchronisé ;
// "" tant qu'aucune n'est connue.
QString base_connue();
// Stockée telle quelle ; un texte nul s'écrit "".
void definir_base_connue(const QString& valeur);
// Vrai dès qu'un client (archivé compris) ou une opération existe.
bool contient_des_donnees();
// Adresse « IP:port » stockée du principal, "" sans adresse.
QString adresse_poste_principal();

// --- Réception de la synchronisation ---

// Lignes reçues d'un autre poste : uid, modifie_le et entreprise_id reçus
// gardés, valeurs écrites telles quelles (une clé absente prend sa valeur par
// défaut, une valeur nulle présente reste nulle), ni mois clôturé ni journal ;
// les soldes sont recalculés ici. Une clé obligatoire absente lève
// ErreurValeur avant toute écriture ; un nom de client déjà pris ou un uid
// déjà connu lèvent l'erreur de contrainte de la base, sans rien laisser.
// À n'exposer qu'aux routes authentifiées et au fil de synchronisation.

// Crée le client reçu (nom, uid et entreprise_id obligatoires) et rend son id.
qint64 inserer_client_depuis_sync(const Enregistrement& enregistrement);
// Remplace la fiche du client local (nom obligatoire) ; uid, entreprise_id et
// cree_le restent.
void ecraser_client_depuis_sync(qint64 client_id, const Enregistrement& enregistrement);
// Crée l'opération reçue (uid et entreprise_id obligatoires) pour le client
// local et rend son id ; le stock suit après la validation.
qint64 inserer_operation_depuis_sync(qint64 client_id, const Enregistrement& enregistrement);
// Remplace l'opération locale ; rien pour un id inconnu. Sans impaye_uid ni
// regle_autrement reçus (ou nuls), le lien local reste.
void ecraser_operation_depuis_sync(qint64 operation_id, const Enregistrement& enregistrement);

// --- Listes de choix ---

// Liste configurée (ou celle par défaut tant que la clé n'a jamais été écrite),
// puis, avec `inclure_utilises`, les valeurs encore portées par les données ;
// sans doublon à la casse près, la première écriture gardée.
QStringList commerciaux(bool inclure_utilises = true);
QStringList activites(bool inclure_utilisees = true);
QStringList types_livraison(bool inclure_utilises = true);
// Stocke les noms non vides, sans leurs blancs aux bouts, un par ligne, et valide.
void definir_commerciaux(const QStringList& noms);
void definir_activites(const QStringList& noms);
void definir_types_livraison(const QStringList& noms);
// Filtre des commerciaux : FILTRE_TOUS_COMMERCIAUX, FILTRE_SANS_COMMERCIAL ou
// un nom comparé sans égard à la casse ni aux blancs des bouts.
bool commercial_correspond(const Valeur& commercial_client, const QString& choix);

// Valeurs d'une catégorie de la table des listes, par ordre alphabétique.
QStringList valeurs_liste(const QString& categorie);
// Ajoute la valeur (sans ses blancs aux bouts) et valide ; rien pour une valeur
// vide, une catégorie inconnue ou une valeur déjà là à la casse ASCII près.
void ajouter_valeur_liste(const QString& categorie, const Valeur& valeur);
// Retire la valeur écrite exactement ainsi, et valide.
void supprimer_valeur_liste(const QString& categorie, const QString& valeur);
// Villes non vides des clients, telles qu'écrites ; actifs seuls par défaut.
QStringList villes_utilisees(bool inclure_archives = false);

// --- Activités : articles et classement ---

// Couples (article, activité) dans l'ordre où ils arrivent : le premier texte
// d'un article est celui qui reste stocké.
using CorrespondanceArticles = QList<std::pair<QString, QString>>;

// Activité associée à l'article (sans ses blancs aux bouts, casse ASCII
// ignorée), "" sans correspondance.
QString activite_pour_article(const QString& article);
// Associe l'activité à l'article, et valide ; rien quand l'un des deux est vide.
void definir_correspondance_article(const QString& article, const QString& activite);
// Écrit tous les couples non vides en une transaction (le dernier l'emporte
// pour un même article) ; rend le nombre de couples reçus, vides compris.
int importer_correspondance_articles(const CorrespondanceArticles& mapping);
// {article, activite} par article, casse ASCII ignorée.
QList<Enregistrement> lister_correspondance_articles();

// Par client ayant des lignes de CA sans activité : {client_id, client_nom,
// nb, montant (livraisons moins avoirs)}, par nom sans égard à la casse ASCII.
QList<Enregistrement> operations_a_classer();
// Donne l'activité (une de `activites()`, telle quelle, sinon ErreurValeur)
// aux lignes de CA du client qui n'en ont pas, et journalise ; rend leur nombre.
int classer_operations(qint64 client_id, const QString& activite);

// --- Opérations : écritures ---

// Chaque écriture refuse d'abord un mois clôturé (PeriodeCloturee), puis fait
// en une transaction la ligne, l'article dans la liste, la ligne du journal,
// l'alignement des lignes `propager_a` du même chèque ou effet et le recalcul
// des soldes ; le stock suit après la validation, sans jamais la défaire.

// Chaque écriture se joint à la transaction de l'appelant quand il en a une
// ouverte ; le stock suit alors après la validation de celle-ci.

// Crée l'opération du client et rend son id.
qint64 creer_operation(qint64 client_id, const Enregistrement& donnees, const QList<qint64>& propager_a = {});
// Crée les opérations du client (plusieurs règlements saisis ensemble) en une
// transaction : toutes ou aucune. Rend leurs ids dans l'ordre.
QList<qint64> creer_operations(qint64 client_id, const QList<Enregistrement>& lignes);
// Réécrit les 20 colonnes (une clé absente est vidée, sauf `source` qui reste
// celle stockée) ; rien pour un id inconnu.
void modifier_operation(qint64 operation_id, const Enregistrement& donnees, const QList<qint64>& propager_a = {});
// Supprime l'opération et marque sa suppression pour les autres postes ; rien
// pour un id inconnu.
void supprimer_operation(qint64 operation_id);

// --- Bons de livraison annulés ---

// {date « JJ/MM/AAAA », motif} lus dans le préfixe d'annulation des notes ;
// vide sans préfixe.
Enregistrement infos_annulation(const Valeur& notes);
// Passe les lignes de livraison du BL en « BL annulé », préfixe de date et de
// motif en tête des notes ; `date_annulation` ISO, vide pour aujourd'hui.
// Rend le nombre de lignes (0 quand le BL n'a pas de livraison).
int annuler_bl(qint64 client_id, const QString& numero_bl, const QString& motif = QString(),
               const QString& date_annulation = QString());
// Rend les lignes annulées du BL à la livraison, notes sans le préfixe.
int retablir_bl(qint64 client_id, const QString& numero_bl);
// Un enregistrement par BL annulé (client_id, client, numero_bl, date_bl,
// montant, lignes, annule_le, motif, operation_id), le plus récent d'abord.
QList<Enregistrement> bl_annules(std::optional<qint64> client_id = std::nullopt);
// --- Contrôle des données et dates stockées ---

inline const QString GRAVITE_ERREUR = QStringLiteral("Erreur");
inline const QString GRAVITE_AVERTISSEMENT = QStringLiteral("Avertissement");

// Anomalies de toute la base, lues sans rien écrire : {gravite, client_id,
// client_nom, operation_id (nul pour le client entier), date (affichée),
// message, corrigeable}. Les erreurs d'abord, puis par nom de client sans
// égard à la casse ; l'ordre de découverte est gardé à égalité.
QList<Enregistrement> controle_donnees();
// Réécrit en AAAA-MM-JJ les dates lisibles stockées sous une autre forme (les
// illisibles restent), sans toucher à `modifie_le` ; recalcule alors tous les
// soldes et journalise, en une transaction. Rend le nombre de dates réécrites.
int normaliser_dates_base();

// --- Comptes utilisateurs ---

// Les seuls rôles stockés.
inline const QStringList ROLES_VALIDES = {QStringLiteral("admin"), QStringLiteral("employe"),
                                          QStringLiteral("lecture_seule")};

// Vrai tant que la table des comptes est vide.
bool aucun_utilisateur_existe();
// Compte dont le nom (sans les blancs des bouts) est égal, casse de A à Z ignorée.
std::optional<commun::Enregistrement> utilisateur_par_nom(const QString& nom_utilisateur);
std::optional<commun::Enregistrement> obtenir_utilisateur(qint64 utilisateur_id);
// Tous les comptes, par nom sans égard à la casse de A à Z.
QList<commun::Enregistrement> lister_utilisateurs();

// Crée le compte et rend son id. Refuse (ErreurValeur) un nom vide, un rôle
// hors de ROLES_VALIDES ou un nom déjà pris. Les mots de passe sont des hachés.
qint64 creer_utilisateur(const QString& nom_utilisateur, const QString& mot_de_passe_hache,
                         const QString& role, const QStringList& acces_modules = {},
                         bool mot_de_passe_provisoire = false,
                         const std::optional<QString>& numero_secours = std::nullopt);
// Remplace le haché ; le drapeau provisoire prend la valeur donnée.
void changer_mot_de_passe(qint64 utilisateur_id, const QString& mot_de_passe_hache,
                          bool provisoire = false);
// Sans valeur, efface le numéro de secours.
void changer_numero_secours(qint64 utilisateur_id, const std::optional<QString>& numero_secours_hache);
// Refuse un rôle inconnu (ErreurValeur) ; les clés vides de la liste sont retirées.
void modifier_acces_utilisateur(qint64 utilisateur_id, const QString& role,
                                const QStringList& acces_modules = {});
void supprimer_utilisateur(qint64 utilisateur_id);

// --- Apparence : accueil et logo des documents ---

inline const QString CLE_FOND_ECRAN = QStringLiteral("apparence_fond_ecran");
inline const QString CLE_LOGO = QStringLiteral("apparence_logo");
// Suffixes d'image acceptés, en minuscules ; seul le nom est examiné.
inline const QStringList EXTENSIONS_IMAGE_AUTORISEES = {
    QStringLiteral(".jpeg"), QStringLiteral(".jpg"), QStringLiteral(".png"),
    QStringLiteral(".webp"), QStringLiteral(".bmp"),
};

// Dossier « apparence » du dossier de données ; la lecture ne le crée pas.
QString dossier_apparence();
// Nom salué par l'accueil, "" quand il n'y en a pas.
QString nom_utilisateur();
void definir_nom_utilisateur(const QString& nom);
// « gauche » ou « droite » ; toute autre valeur stockée lit « droite ».
QString position_logo();
// Stocke « gauche » pour exactement « gauche », « droite » sinon.
void definir_position_logo(const QString& position);

// Copient l'image choisie dans le dossier d'apparence et rendent le chemin de
// la copie ; un suffixe refusé lève ErreurValeur sans rien changer.
QString definir_fond_ecran(const QString& chemin_source);
QString definir_logo(const QString& chemin_source);
// Chemin de l'image stockée, rien sans image ou quand le fichier a disparu.
std::optional<QString> chemin_fond_ecran();
std::optional<QString> chemin_logo();
// Supprime l'image stockée et vide sa clé.
void retirer_fond_ecran();
void retirer_logo();

QString _definir_image_apparence(const QString& cle, const QString& chemin_source);
std::optional<QString> _chemin_image_apparence(const QString& cle);
void _retirer_image_apparence(const QString& cle);

}  // namespace app::depot
