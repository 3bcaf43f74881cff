#pragma once

#include "app/ecriture_xlsx.h"
#include "commun/enregistrement.h"
#include "commun/erreurs.h"

#include <QDate>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <tuple>
#include <variant>

// Mode comptable du poste : numérotation des BL verrouillée (le numéro de BL est le numéro
// de facture), suppressions de BL interdites, numéro de départ choisi ; et réglages de
// l'export comptable (comptes, identifiants de l'entreprise, TVA des achats).
namespace app::comptabilite {

// Réglages du poste (jamais synchronisés).
inline const QString CLE_MODE = QStringLiteral("compta_mode");
inline const QString CLE_BL_DEPART = QStringLiteral("compta_bl_depart");
inline const QString CLE_ICE_ENTREPRISE = QStringLiteral("compta_ice_entreprise");
inline const QString CLE_IF_ENTREPRISE = QStringLiteral("compta_if_entreprise");
inline const QString CLE_ACHATS_PRIX = QStringLiteral("compta_achats_prix");
inline const QString CLE_ACHATS_TVA = QStringLiteral("compta_achats_tva");
inline const QString PREFIXE_COMPTE = QStringLiteral("compta_compte_");

// Nom du plan comptable suivi par l'export
inline const QString PLAN_COMPTABLE = QStringLiteral("Plan Comptable Général Marocain");

// --- Mode et numérotation ---

// Vrai quand « compta_mode » vaut exactement « 1 » ; absent compte « 0 ».
bool mode_actif();
// Écrit « 1 » ou « 0 », et valide.
void definir_mode(bool actif);

// Compteur du numéro de départ choisi (2600351 -> 351) quand il est `prefixe` suivi d'au
// moins trois chiffres (tout chiffre décimal Unicode), sinon 0. Ne regarde pas le mode.
qint64 compteur_minimum(const QString& prefixe);

// Garde le numéro de départ choisi (sans ses blancs) ; refuse (ErreurValeur, texte à
// montrer) un numéro mal formé ou plus petit que le prochain numéro proposé.
void definir_prochain_numero(const QString& numero);

// --- Suppression des lignes de BL ---

// Vrai quand le mode est actif et que l'opération est une ligne de BL (« Livraison » ou
// « BL annulé ») qui porte un numéro.
bool suppression_interdite(const commun::Enregistrement& operation);
bool suppression_interdite(const std::optional<commun::Enregistrement>& operation);

// Texte du refus de supprimer une ligne de BL en mode comptable.
inline const QString MESSAGE_SUPPRESSION_BL = QStringLiteral(
    "Le mode comptable est activé : un bon de livraison ne se supprime pas, pour que la suite des "
    "numéros de factures reste complète.\n\n"
    "• Pour retirer une ligne : « Modifier le BL ».\n"
    "• Pour annuler tout le BL : « Annuler ce BL » dans la fiche du client (il garde son numéro, avec "
    "la mention « annulé »).");

// Vrai quand le client a une ligne « Livraison » ou « BL annulé » numérotée, quel que soit le mode.
bool client_a_des_bl(qint64 client_id);

// --- Réglages de l'export ---

struct Compte {
    QString cle;
    QString defaut;
    QString intitule;
};

// Les onze comptes, dans l'ordre de la fenêtre du mode comptable
inline const std::array<Compte, 11> COMPTES = {{
    {QStringLiteral("clients"), QStringLiteral("3421"), QStringLiteral("Clients")},
    {QStringLiteral("titres"), QStringLiteral("3425"), QStringLiteral("Clients - chèques et effets à recevoir")},
    {QStringLiteral("ventes"), QStringLiteral("7111"), QStringLiteral("Ventes de marchandises")},
    {QStringLiteral("remises"), QStringLiteral("7119"), QStringLiteral("Rabais, remises et ristournes accordés")},
    {QStringLiteral("tva_collectee"), QStringLiteral("4455"), QStringLiteral("État - TVA facturée")},
    {QStringLiteral("banque"), QStringLiteral("5141"), QStringLiteral("Banque")},
    {QStringLiteral("caisse"), QStringLiteral("5161"), QStringLiteral("Caisse")},
    {QStringLiteral("achats"), QStringLiteral("6111"), QStringLiteral("Achats de marchandises")},
    {QStringLiteral("tva_recuperable"), QStringLiteral("3455"), QStringLiteral("État - TVA récupérable")},
    {QStringLiteral("fournisseurs"), QStringLiteral("4411"), QStringLiteral("Fournisseurs")},
    {QStringLiteral("effets_a_payer"), QStringLiteral("4415"), QStringLiteral("Fournisseurs - effets à payer")},
}};

// Numéro du compte, son numéro par défaut quand rien (ou du blanc) n'est gardé ;
// une clé inconnue lève ErreurValeur.
QString compte(const QString& cle);
// Garde le numéro sans ses blancs, "" quand il vaut le numéro par défaut ; valide.
// Une clé inconnue lève ErreurValeur et n'écrit rien.
void definir_compte(const QString& cle, const QString& numero);
// Intitulé fixe du compte ; une clé inconnue lève ErreurValeur.
QString intitule(const QString& cle);

// Faux seulement pour « HT » exactement.
bool achats_saisis_ttc();
// Taux de TVA des achats en pour cent ; 20 pour un réglage absent ou illisible.
double taux_tva_achats();
// « TTC » ou « HT », puis le taux « 14,00 » : deux écritures validées l'une après l'autre.
void definir_achats(bool ttc, double taux);

QString ice_entreprise();
QString if_entreprise();
// Les deux identifiants sans leurs blancs : deux écritures validées l'une après l'autre.
void definir_identifiants_entreprise(const QString& ice, const QString& identifiant_fiscal);

// Vrai quand le texte n'est fait que de chiffres (type numérique De ou Di : chiffres ASCII,
// chiffres d'autres écritures, exposants) ; faux pour le texte vide.
bool est_numero_de_compte(const QString& texte);

// --- Écritures ---

inline const QString JOURNAL_VENTES = QStringLiteral("VT");
inline const QString JOURNAL_BANQUE = QStringLiteral("BQ");
inline const QString JOURNAL_CAISSE = QStringLiteral("CA");
inline const QString JOURNAL_ACHATS = QStringLiteral("AC");

// En-têtes des feuilles de journal, dans l'ordre des champs d'une ligne d'écriture
inline const QStringList ENTETES = {
    QStringLiteral("Date"),    QStringLiteral("Journal"), QStringLiteral("N° pièce"),
    QStringLiteral("Compte"),  QStringLiteral("Intitulé du compte"), QStringLiteral("Tiers"),
    QStringLiteral("ICE"),     QStringLiteral("Libellé"), QStringLiteral("Débit"),
    QStringLiteral("Crédit"),
};

// Noms des mois, janvier d'abord (ceux de la base client)
extern const QStringList& MOIS;

// Une ligne de journal ; un montant absent reste distinct d'un 0,00 présent
struct LigneEcriture {
    QDate date;
    QString journal;
    QString piece;
    QString compte;
    QString intitule;
    QString tiers;
    QString ice;
    QString libelle;
    std::optional<double> debit;
    std::optional<double> credit;
    // Ligne d'information d'un BL annulé
    bool annule = false;
};

// Compteurs du mois, remplis par les journaux (montants en centimes)
struct ResumeMois {
    qint64 factures = 0;
    qint64 annules = 0;
    qint64 sans_numero = 0;
    qint64 avoirs_ttc = 0;
    QSet<QString> clients_sans_ice;
    qint64 recus = 0;
    qint64 encaisse_banque = 0;
    qint64 encaisse_caisse = 0;
    qint64 impayes = 0;
    qint64 directs_en_attente = 0;
    qint64 achats_ht = 0;
    qint64 tva_recuperable = 0;
    qint64 achats_ttc = 0;
    qint64 paye_fournisseurs = 0;
};

// Stock de fin de mois : valeur connue, articles valorisés, articles en stock sans prix
struct TotauxStock {
    double valeur = 0.0;
    qint64 nb_articles = 0;
    qint64 nb_sans_prix = 0;
    friend bool operator==(const TotauxStock&, const TotauxStock&) = default;
};

// Ce que l'export lit de l'application de stock du poste (fournisseurs, achats, stock)
class CoteStock {
public:
    virtual ~CoteStock() = default;
    virtual QList<commun::Enregistrement> inventaire_periode(const QString& debut, const QString& fin) = 0;
    // Lignes avec `valeur` (nulle sans prix de revient positif) et leurs totaux
    virtual std::pair<QList<commun::Enregistrement>, TotauxStock>
    valoriser_inventaire(const QList<commun::Enregistrement>& lignes) = 0;
    // Lignes d'achat de la période, les plus récentes d'abord
    virtual QList<commun::Enregistrement> lister_achats(const QString& date_debut, const QString& date_fin) = 0;
    // Tous les paiements aux fournisseurs, les plus récents d'abord
    virtual QList<commun::Enregistrement> lister_paiements_fournisseurs() = 0;
    virtual std::optional<commun::Enregistrement> obtenir_fournisseur(qint64 fournisseur_id) = 0;
};

// Côté stock demandé au calcul du mois : celui du poste quand il sert (StockAuto), aucun
// (nullptr), ou celui donné
struct StockAuto {};
using ChoixStock = std::variant<StockAuto, CoteStock*>;

// Totaux du mois, en DH arrondis à deux décimales
struct TotauxMois {
    double ventes_ht = 0.0;
    double tva_collectee = 0.0;
    double remises_ht = 0.0;
    double factures_ttc = 0.0;
    double stock = 0.0;
    friend bool operator==(const TotauxMois&, const TotauxMois&) = default;
};

// Tout ce que l'export d'un mois écrit
struct DonneesMois {
    int annee = 0;
    int mois = 0;
    QString debut;
    QString fin;
    double taux_tva = 0.0;
    QList<LigneEcriture> ventes;
    QList<LigneEcriture> encaissements;
    QList<LigneEcriture> achats;
    QList<commun::Enregistrement> stock;
    TotauxStock stock_totaux;
    ResumeMois resume;
    TotauxMois totaux;
    bool stock_utilise = false;
};

// Écritures, stock de fin de mois, compteurs et totaux du mois ; un mois hors de 1 à 12
// lève ErreurValeur, une erreur de lecture remonte telle quelle.
DonneesMois calculer(int annee, int mois, const ChoixStock& stock = StockAuto{});

// (premier jour, dernier jour) ISO du mois ; un mois hors de 1 à 12 lève ErreurValeur.
std::pair<QString, QString> bornes_mois(int annee, int mois);

// --- Classeur du mois ---

// Écriture refusée par le système (fichier ouvert ailleurs, droits) : distincte des autres
// échecs d'enregistrement.
class ErreurAccesRefuse : public commun::ErreurFichier {
public:
    using commun::ErreurFichier::ErreurFichier;
};

// Le classeur des cinq feuilles (Récap, journaux, stock), non enregistré, et le mois calculé
// d'où il vient ; une erreur du calcul remonte telle quelle.
std::pair<ecriture_xlsx::Classeur, DonneesMois> construire_classeur(int annee, int mois,
                                                                    const ChoixStock& stock = StockAuto{});
// Calcule le mois, écrit son classeur à `chemin` (remplacé) et rend le mois calculé ; un refus
// d'accès lève ErreurAccesRefuse, tout autre échec d'écriture commun::ErreurFichier.
DonneesMois exporter(const QString& chemin, int annee, int mois);
// « Export comptable 2026-03 Sté A_B.xlsx » ; sans nom d'entreprise, « Export comptable 2026-03.xlsx ».
QString nom_fichier(int annee, int mois);

namespace interne {

// (clé du compte, débit en centimes, crédit en centimes)
using Mouvement = std::tuple<QString, qint64, qint64>;

// Une liste d'écritures équilibrées (chaque pièce : débit = crédit, en centimes).
class Journal {
public:
    // Mouvements à 0 des deux côtés ignorés ; une date illisible lève ErreurValeur dès le
    // premier mouvement non nul, sans rien ajouter.
    void piece(const QString& date_iso, const QString& journal, const QString& numero, const QString& tiers,
               const QString& ice, const QString& libelle, const QList<Mouvement>& mouvements);
    // Ligne d'information à 0 (BL annulé) : garde le numéro dans la suite.
    void note(const QString& date_iso, const QString& journal, const QString& numero, const QString& tiers,
              const QString& ice, const QString& libelle);
    // Tri stable par (date, journal, numéro de pièce en texte)
    void trier();

    QList<LigneEcriture> lignes;
};

// Date ISO d'une date stockée ou saisie, "" sinon.
QString _iso(const commun::Valeur& valeur);
// Centimes d'un montant (nombre ou texte), arrondis au pair ; 0 pour l'illisible et l'infini.
qint64 _cent(const commun::Valeur& valeur);

// Journal des ventes du mois, trié ; ajoute ses compteurs à `resume`.
QList<LigneEcriture> _ventes(const QList<commun::Enregistrement>& clients, const QString& debut, const QString& fin,
                             double taux_tva, ResumeMois& resume);

// (compte de trésorerie, journal) d'un paiement direct : la caisse pour « Espèce », la banque sinon.
std::pair<QString, QString> _tresorerie(const QString& mode);

// Journaux de banque et de caisse des règlements clients du mois, triés ; ajoute ses
// compteurs à `resume`.
QList<LigneEcriture> _encaissements(const QList<commun::Enregistrement>& clients, const QString& debut,
                                    const QString& fin, ResumeMois& resume);

// Journal des achats et paiements aux fournisseurs du mois, trié ; sans côté stock
// (nullptr), rien. Ajoute ses compteurs à `resume`.
QList<LigneEcriture> _achats_fournisseurs(CoteStock* stock, const QString& debut, const QString& fin,
                                          ResumeMois& resume);

// Le stock du poste quand il sert et se prépare, sinon rien ; ne lève jamais.
std::unique_ptr<CoteStock> _stock_module();
// Lignes de stock de fin de mois dont la quantité n'est pas nulle, et les totaux sur tous
// les articles valorisés ; sans côté stock, rien et des totaux nuls.
std::pair<QList<commun::Enregistrement>, TotauxStock> _stock_fin(CoteStock* stock, const QString& debut,
                                                                const QString& fin);
// Arrondi à deux décimales, moitié vers le pair sur la valeur exacte du réel
double _arrondi2(double valeur);

// Taux pour les remarques du Récap : 20 -> « 20 », 5.5 -> « 5,5 ».
QString _taux(double valeur);

// Enregistrement du classeur par `exporter` ; les tests y simulent un refus d'accès.
using Enregistreur = std::function<void(const ecriture_xlsx::Classeur& classeur, const QString& chemin)>;
// Vide : l'enregistrement réel.
void _definir_enregistreur(Enregistreur enregistreur);

}  // namespace interne

}  // namespace app::comptabilite
