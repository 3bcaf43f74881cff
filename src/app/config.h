/*
 * Supplies the shared vocabulary of the client application: the texts stored in the database, the
 * names of the columns, and the labels and colours shown for them. Single constants come first and
 * the lists, sets and tables are built from them, so a constant must stay declared above the
 * collections that use it. The data functions bind these texts as SQL parameters and use the
 * column names to read records. The folders are reached through functions, while the extern values
 * are set for each installation.
 */
#pragma once

#include "commun/table_ordonnee.h"

#include <QSet>
#include <QString>
#include <QStringList>

// Listes de choix et valeurs fixes de l'application client, et ses dossiers.
// Beaucoup de ces textes sont stockés tels quels dans la base : ne jamais les
// reformuler.
namespace app::config {

// --- Identité du programme et nombres fixes ----------------------------------

inline const QString NOM_APPLICATION = QStringLiteral("TavuGestion");
inline const QString VERSION = QStringLiteral("1.28.1");
// annuler_bl hands this to the amount formatter, so it also ends up inside the text of journal
// entries.
inline const QString DEVISE = QStringLiteral("DH");
inline constexpr int JOURS_SAUVEGARDES_AUTO = 30;
inline constexpr int JOURS_ECHEANCE_PROCHE = 7;
// Coordonnées du fabricant, réglages de l'installation (fixés à la compilation).
extern const QString TELEPHONE_CONTACT;
extern const QString EMAIL_CONTACT;
// Déblocage par l'assistance : clé publique Ed25519 (hexadécimal, vide : aucun
// code accepté) et préfixe du texte signé, réglages de l'installation.
extern const QString CLE_PUBLIQUE_DEBLOCAGE;
extern const QString PREFIXE_DEBLOCAGE;

// --- Dossiers de données, calculés une fois à la première lecture ------------

// Faux seulement dans une construction de développement lancée depuis les sources.
extern const bool DANS_UN_EXE;
// A function and not a constant, so the path is worked out when first asked for and not during
// static initialisation.
const QString& DOSSIER_RACINE();
// FEROLAN_DONNEES quand la variable est posée (même vide), sinon racine / "donnees".
const QString& DOSSIER_DONNEES();
const QString& DOSSIER_SAUVEGARDES();
const QString& FICHIER_BASE();

// --- Types d'opération (texte de type_operation) ------------------------------

inline const QString TYPE_LIVRAISON = QStringLiteral("Livraison");
inline const QString TYPE_PAIEMENT = QStringLiteral("Paiement");
inline const QString TYPE_ENCAISSEMENT = QStringLiteral("Encaissement");
inline const QString TYPE_IMPAYE = QStringLiteral("Impayé");
inline const QString TYPE_AVOIR_FINANCIER = QStringLiteral("Avoir financier");
inline const QString TYPE_AVOIR_MARCHANDISE = QStringLiteral("Avoir marchandise");
// A cancelled note keeps its rows: annuler_bl changes their type from Livraison to this text, and
// retablir_bl changes it back. Amounts stay in the rows, so a query that must ignore cancelled
// notes has to filter on the type.
inline const QString TYPE_BL_ANNULE = QStringLiteral("BL annulé");

// BL annulé is not in this list, although rows can hold it: annuler_bl writes that type. Code that
// must cover every stored type cannot rely on this list alone.
inline const QStringList TYPES_OPERATION = {TYPE_LIVRAISON, TYPE_PAIEMENT, TYPE_ENCAISSEMENT,
                                            TYPE_IMPAYE, TYPE_AVOIR_FINANCIER, TYPE_AVOIR_MARCHANDISE};
// Types proposés pour une nouvelle opération isolée.
inline const QStringList TYPES_OPERATION_NOUVELLE = {TYPE_PAIEMENT, TYPE_ENCAISSEMENT, TYPE_IMPAYE,
                                                     TYPE_AVOIR_FINANCIER, TYPE_AVOIR_MARCHANDISE};
// The two states of a delivery note: annuler_bl looks for rows of the first type and retablir_bl
// for rows of the second, under the same number.
inline const QStringList TYPES_NUMERO_BL = {TYPE_LIVRAISON, TYPE_BL_ANNULE};
inline const QStringList TYPES_REGLEMENT = {TYPE_PAIEMENT, TYPE_ENCAISSEMENT};
inline const QStringList TYPES_PAIEMENT_IMPAYE = {TYPE_PAIEMENT, TYPE_ENCAISSEMENT, TYPE_IMPAYE};
inline const QSet<QString> TYPES_AVOIR = {TYPE_AVOIR_FINANCIER, TYPE_AVOIR_MARCHANDISE};
// Differs from TYPES_CA by one entry: a financial credit belongs to TYPES_CA but is absent here.
inline const QSet<QString> TYPES_AVEC_MONTANT_CALCULE = {TYPE_LIVRAISON, TYPE_AVOIR_MARCHANDISE};
// A QSet has no fixed iteration order, so code that turns it into SQL parameters must sort it
// first, as types_ca() does. Within this set the sign depends on the type: in operations_a_classer
// a delivery of 1000 and a credit of 200 give 800.
inline const QSet<QString> TYPES_CA = {TYPE_LIVRAISON, TYPE_AVOIR_FINANCIER, TYPE_AVOIR_MARCHANDISE};

// --- Types de livraison, activités et commerciaux par défaut ------------------

// Un transporteur (réglage de l'installation), puis « Camion ».
extern const QStringList TYPES_LIVRAISON;
inline const QStringList ACTIVITES_PAR_DEFAUT = {};
inline const QStringList COMMERCIAUX_PAR_DEFAUT = {};

// --- Valeurs spéciales des filtres -------------------------------------------

inline const QString FILTRE_TOUTES_ACTIVITES = QString();
// Marker that differs from an activity name only by its text, so no real activity may be given
// this name.
inline const QString FILTRE_SANS_ACTIVITE = QStringLiteral("__sans_activite__");
inline const QString FILTRE_TOUS_COMMERCIAUX = QString();
// Same rule as for activities: no real salesperson may be entered under this text.
inline const QString FILTRE_SANS_COMMERCIAL = QStringLiteral("__sans_commercial__");

// --- Modes de paiement (texte de mode_paiement) ------------------------------

inline const QString MODE_ESPECE = QStringLiteral("Espèce");
inline const QString MODE_VIREMENT = QStringLiteral("Virement");
inline const QString MODE_VERSEMENT_ESPECE = QStringLiteral("Versement espèce");
inline const QString MODE_CHEQUE_VUE = QStringLiteral("Chèque à vue");
inline const QString MODE_CHEQUE_ECHEANCE = QStringLiteral("Chèque à échéance");
inline const QString MODE_EFFET = QStringLiteral("Effet");

// These six modes are exactly the three of MODES_INSTRUMENT plus the three of MODES_DIRECTS, with
// none in both. A new mode has to be added here and to one of the two sets, or code that tests the
// sets will treat it as neither.
inline const QStringList MODES_PAIEMENT = {MODE_ESPECE, MODE_VIREMENT, MODE_VERSEMENT_ESPECE,
                                           MODE_CHEQUE_VUE, MODE_CHEQUE_ECHEANCE, MODE_EFFET};
// Instruments suivis jusqu'à l'encaissement ou l'impayé.
inline const QSet<QString> MODES_INSTRUMENT = {MODE_CHEQUE_VUE, MODE_CHEQUE_ECHEANCE, MODE_EFFET};
inline const QSet<QString> MODES_DIRECTS = {MODE_ESPECE, MODE_VIREMENT, MODE_VERSEMENT_ESPECE};

// --- Statuts stockés et états calculés (mêmes textes) ------------------------

inline const QString STATUT_ENCAISSE = QStringLiteral("Encaissé");
inline const QString STATUT_EN_ATTENTE = QStringLiteral("En attente");
// Only these two are stored statuses. An unpaid instrument has a computed state, ETAT_IMPAYE, with
// no matching entry here.
inline const QStringList STATUTS_PAIEMENT = {STATUT_ENCAISSE, STATUT_EN_ATTENTE};
// The same text as STATUT_EN_ATTENTE, as ETAT_ENCAISSE matches STATUT_ENCAISSE, so a computed
// state can be compared directly with a stored status. Changing one of a pair alone breaks that
// comparison.
inline const QString ETAT_EN_ATTENTE = QStringLiteral("En attente");
inline const QString ETAT_ENCAISSE = QStringLiteral("Encaissé");
// Also the same text as TYPE_IMPAYE, though one is a state and the other an operation type; the
// context has to tell them apart.
inline const QString ETAT_IMPAYE = QStringLiteral("Impayé");

// --- Genres de remise (texte de type_remise) ---------------------------------

inline const QString REMISE_AUCUNE = QString();
inline const QString REMISE_PRIX_M = QStringLiteral("Prix/m");
inline const QString REMISE_MONTANT = QStringLiteral("Montant");
inline const QStringList TYPES_REMISE = {REMISE_AUCUNE, REMISE_PRIX_M, REMISE_MONTANT};

// --- Catégories de la table listes --------------------------------------------

inline const QString CATEGORIE_VILLE = QStringLiteral("ville");
inline const QString CATEGORIE_ARTICLE = QStringLiteral("article");
// The text type_livraison has three unrelated uses: this list category, the column
// CHAMP_TYPE_LIVRAISON, and the key in COULEURS for operations of type Livraison. Renaming one
// must not carry over to the others.
inline const QString CATEGORIE_TYPE_LIVRAISON = QStringLiteral("type_livraison");
inline const QStringList CATEGORIES_LISTES = {CATEGORIE_VILLE, CATEGORIE_ARTICLE, CATEGORIE_TYPE_LIVRAISON};

// --- Thèmes : clé stockée -> libellé -----------------------------------------

inline const commun::TableOrdonnee<QString> THEMES = {
    {QStringLiteral("systeme"), QStringLiteral("Suivre le thème de Windows")},
    {QStringLiteral("clair"), QStringLiteral("Clair")},
    {QStringLiteral("sombre"), QStringLiteral("Sombre")},
};

// --- Unités de travail -----------------------------------------------------------

struct LibellesUnite {
    QString champ;  // libellé du champ de quantité
    QString court;  // unité écrite après un nombre
};

inline const QString UNITE_METRE = QStringLiteral("metre");
inline const QString UNITE_QUANTITE_TRAVAIL = QStringLiteral("quantite");
// The key selects both texts at once: metre gives the field label Métrage and the suffix m,
// quantite gives Quantité and Qté. Both units concern the same measured quantity, so the choice
// changes the wording and not the column names.
inline const commun::TableOrdonnee<LibellesUnite> UNITES_TRAVAIL = {
    {UNITE_METRE, {QStringLiteral("Métrage"), QStringLiteral("m")}},
    {UNITE_QUANTITE_TRAVAIL, {QStringLiteral("Quantité"), QStringLiteral("Qté")}},
};

// --- Champs d'une opération (colonnes de la table operations) ------------------

inline const QString CHAMP_DATE = QStringLiteral("date_operation");
inline const QString CHAMP_NUMERO_BL = QStringLiteral("numero_bl");
inline const QString CHAMP_TYPE_OPERATION = QStringLiteral("type_operation");
inline const QString CHAMP_TYPE_LIVRAISON = QStringLiteral("type_livraison");
inline const QString CHAMP_ACTIVITE = QStringLiteral("activite");
inline const QString CHAMP_ARTICLE = QStringLiteral("article");
// The depot a line draws on. Cancelling or restoring a note passes the value read before the
// change to the stock update, so the movement can start from the former depot.
inline const QString CHAMP_SOURCE = QStringLiteral("source");
inline const QString CHAMP_METRAGE = QStringLiteral("metrage");
inline const QString CHAMP_PRIX_UNITAIRE = QStringLiteral("prix_unitaire");
inline const QString CHAMP_TYPE_REMISE = QStringLiteral("type_remise");
inline const QString CHAMP_REMISE = QStringLiteral("remise");
// Not purely free text: annuler_bl puts a bracketed cancellation mark with the date and reason at
// the head, and infos_annulation reads it back. Code that rewrites notes must keep that head on
// cancelled rows.
inline const QString CHAMP_NOTES = QStringLiteral("notes");
// Holds the amount of credits as well as deliveries. The code that sums it takes the sign from the
// operation type, not from the stored number.
inline const QString CHAMP_MONTANT_LIVRAISON = QStringLiteral("montant_livraison");
inline const QString CHAMP_MODE_PAIEMENT = QStringLiteral("mode_paiement");
inline const QString CHAMP_NUMERO_CHEQUE = QStringLiteral("numero_cheque");
inline const QString CHAMP_DATE_ECHEANCE = QStringLiteral("date_echeance");
inline const QString CHAMP_DATE_IMPAYE = QStringLiteral("date_impaye");
inline const QString CHAMP_DATE_ENCAISSEMENT = QStringLiteral("date_encaissement");
inline const QString CHAMP_MONTANT_PAYE = QStringLiteral("montant_paye");
inline const QString CHAMP_STATUT_PAIEMENT = QStringLiteral("statut_paiement");

// Les 19 champs du formulaire d'opération, dans son ordre (sans « source »).
inline const QStringList TOUS_LES_CHAMPS = {
    CHAMP_DATE, CHAMP_NUMERO_BL, CHAMP_TYPE_OPERATION, CHAMP_TYPE_LIVRAISON, CHAMP_ACTIVITE,
    CHAMP_ARTICLE, CHAMP_METRAGE, CHAMP_PRIX_UNITAIRE, CHAMP_TYPE_REMISE, CHAMP_REMISE,
    CHAMP_NOTES, CHAMP_MONTANT_LIVRAISON, CHAMP_MODE_PAIEMENT, CHAMP_NUMERO_CHEQUE,
    CHAMP_DATE_ECHEANCE, CHAMP_DATE_IMPAYE, CHAMP_DATE_ENCAISSEMENT, CHAMP_MONTANT_PAYE,
    CHAMP_STATUT_PAIEMENT,
};

// These columns hold ISO text, whose alphabetical order is also date order; that is what allows a
// plain ORDER BY or text comparison. CHAMP_DATE is the one checked against closed months before a
// note is cancelled or restored.
inline const QStringList CHAMPS_DATES = {CHAMP_DATE, CHAMP_DATE_ECHEANCE, CHAMP_DATE_IMPAYE,
                                         CHAMP_DATE_ENCAISSEMENT};

// Libellé français de chaque champ : les 20 d'une opération, puis 7 d'un client.
inline const commun::TableOrdonnee<QString> LIBELLES_CHAMPS = {
    {CHAMP_DATE, QStringLiteral("Date")},
    {CHAMP_NUMERO_BL, QStringLiteral("N° BL")},
    {CHAMP_TYPE_OPERATION, QStringLiteral("Type")},
    {CHAMP_TYPE_LIVRAISON, QStringLiteral("Type livraison")},
    {CHAMP_ACTIVITE, QStringLiteral("Activité")},
    {CHAMP_ARTICLE, QStringLiteral("Article")},
    {CHAMP_SOURCE, QStringLiteral("Source")},
    {CHAMP_METRAGE, QStringLiteral("Métrage")},
    {CHAMP_PRIX_UNITAIRE, QStringLiteral("Prix unitaire")},
    {CHAMP_TYPE_REMISE, QStringLiteral("Type remise")},
    {CHAMP_REMISE, QStringLiteral("Remise")},
    {CHAMP_NOTES, QStringLiteral("Notes")},
    {CHAMP_MONTANT_LIVRAISON, QStringLiteral("Montant")},
    {CHAMP_MODE_PAIEMENT, QStringLiteral("Mode paiement")},
    {CHAMP_NUMERO_CHEQUE, QStringLiteral("N° chèque/effet")},
    {CHAMP_DATE_ECHEANCE, QStringLiteral("Échéance")},
    {CHAMP_DATE_IMPAYE, QStringLiteral("Date impayé")},
    {CHAMP_DATE_ENCAISSEMENT, QStringLiteral("Encaissement")},
    {CHAMP_MONTANT_PAYE, QStringLiteral("Montant payé")},
    {CHAMP_STATUT_PAIEMENT, QStringLiteral("Statut")},
    {QStringLiteral("nom"), QStringLiteral("Nom")},
    {QStringLiteral("ville"), QStringLiteral("Ville")},
    {QStringLiteral("telephone"), QStringLiteral("Téléphone")},
    {QStringLiteral("adresse"), QStringLiteral("Adresse")},
    {QStringLiteral("commercial"), QStringLiteral("Commercial")},
    {QStringLiteral("solde_initial"), QStringLiteral("Solde initial")},
    {QStringLiteral("instance_initiale"), QStringLiteral("Instance initiale")},
};

// --- Couleurs : clé -> couleur du thème clair et du thème sombre ---------------

struct PaireCouleurs {
    // Colour as #rrggbb text, for use on a light background.
    QString clair;
    // Counterpart for a dark background. Text colours are lighter here than in clair, while the
    // fond_ entries go the other way and become darker.
    QString sombre;
};

// Several keys repeat the same pair: dette, alerte and type_impaye are equal, and so are archive
// and regle. Each is its own entry, so changing one leaves the others as they were. The values of
// COULEUR_TYPE must exist here as keys.
inline const commun::TableOrdonnee<PaireCouleurs> COULEURS = {
    {QStringLiteral("dette"), {QStringLiteral("#b3261e"), QStringLiteral("#ff8a80")}},
    {QStringLiteral("avance"), {QStringLiteral("#1b7f3b"), QStringLiteral("#6fdc8c")}},
    {QStringLiteral("alerte"), {QStringLiteral("#b3261e"), QStringLiteral("#ff8a80")}},
    {QStringLiteral("proche"), {QStringLiteral("#a85f00"), QStringLiteral("#ffb74d")}},
    {QStringLiteral("archive"), {QStringLiteral("#6b6b6b"), QStringLiteral("#a0a0a0")}},
    {QStringLiteral("type_livraison"), {QStringLiteral("#1f5fae"), QStringLiteral("#7db4ff")}},
    {QStringLiteral("type_paiement"), {QStringLiteral("#1e7d46"), QStringLiteral("#6fdc8c")}},
    {QStringLiteral("type_encaissement"), {QStringLiteral("#00796b"), QStringLiteral("#4dd0c4")}},
    {QStringLiteral("regle"), {QStringLiteral("#6b6b6b"), QStringLiteral("#a0a0a0")}},
    {QStringLiteral("type_impaye"), {QStringLiteral("#b3261e"), QStringLiteral("#ff8a80")}},
    {QStringLiteral("type_avoir_financier"), {QStringLiteral("#7b3fa0"), QStringLiteral("#d0a8f0")}},
    {QStringLiteral("type_avoir_marchandise"), {QStringLiteral("#a85f00"), QStringLiteral("#ffb266")}},
    {QStringLiteral("fond_report"), {QStringLiteral("#e6e6e6"), QStringLiteral("#454545")}},
    {QStringLiteral("fond_bl"), {QStringLiteral("#e3edf8"), QStringLiteral("#26323f")}},
};

// Clé de COULEURS de chaque type d'opération.
inline const commun::TableOrdonnee<QString> COULEUR_TYPE = {
    {TYPE_LIVRAISON, QStringLiteral("type_livraison")},
    {TYPE_PAIEMENT, QStringLiteral("type_paiement")},
    {TYPE_ENCAISSEMENT, QStringLiteral("type_encaissement")},
    {TYPE_IMPAYE, QStringLiteral("type_impaye")},
    {TYPE_AVOIR_FINANCIER, QStringLiteral("type_avoir_financier")},
    {TYPE_AVOIR_MARCHANDISE, QStringLiteral("type_avoir_marchandise")},
    {TYPE_BL_ANNULE, QStringLiteral("regle")},
};

}  // namespace app::config
