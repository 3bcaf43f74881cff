#pragma once

#include "commun/enregistrement.h"
#include "commun/erreurs.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <map>
#include <optional>
#include <utility>

// Devis et bons de commande : genres, statuts, lignes et leurs livraisons,
// conservation dans la table `pieces`. Une pièce ne change ni le solde, ni le
// chiffre d'affaires, ni le stock ; seuls les BL faits d'après elle comptent.
namespace app::pieces {

using commun::Enregistrement;
using commun::Valeur;

// --- Genres et statuts ---

inline const QString DEVIS = QStringLiteral("devis");
inline const QString COMMANDE = QStringLiteral("commande");

// Genre -> libellé (tables dans l'ordre devis puis commande), préfixe de numéro, statuts de départ, de livraison partielle
// et de livraison complète ; les deux genres, devis d'abord.
inline const commun::TableOrdonnee<QString> GENRES = {{DEVIS, QStringLiteral("Devis")},
                                              {COMMANDE, QStringLiteral("Bon de commande")}};
inline const commun::TableOrdonnee<QString> PREFIXES = {{DEVIS, QStringLiteral("D")}, {COMMANDE, QStringLiteral("BC")}};
inline const commun::TableOrdonnee<QString> STATUT_INITIAL = {{DEVIS, QStringLiteral("En attente")},
                                                      {COMMANDE, QStringLiteral("En cours")}};
inline const commun::TableOrdonnee<QString> STATUT_PARTIEL = {{DEVIS, QStringLiteral("Partiellement livré")},
                                                      {COMMANDE, QStringLiteral("Partiellement livrée")}};
inline const commun::TableOrdonnee<QString> STATUT_LIVRE = {{DEVIS, QStringLiteral("Transformé en BL")},
                                                    {COMMANDE, QStringLiteral("Livrée")}};

inline const QString STATUT_ACCEPTE = QStringLiteral("Accepté");
inline const QString STATUT_REFUSE = QStringLiteral("Refusé");
inline const QString STATUT_ANNULEE = QStringLiteral("Annulée");

// Statuts de chaque genre, dans l'ordre des menus.
inline const commun::TableOrdonnee<QStringList> STATUTS = {
    {DEVIS,
     {QStringLiteral("En attente"), STATUT_ACCEPTE, QStringLiteral("Partiellement livré"), STATUT_REFUSE,
      QStringLiteral("Transformé en BL")}},
    {COMMANDE,
     {QStringLiteral("En cours"), QStringLiteral("Partiellement livrée"), QStringLiteral("Livrée"), STATUT_ANNULEE}}};

// Statuts d'une pièce dont on n'attend plus rien.
inline const QStringList STATUTS_FERMES = {QStringLiteral("Transformé en BL"), QStringLiteral("Livrée"),
                                           STATUT_REFUSE, STATUT_ANNULEE};

// Les dix champs synchronisés d'une pièce, dans leur ordre.
inline const QStringList CHAMPS = {
    QStringLiteral("genre"),    QStringLiteral("numero"), QStringLiteral("date_piece"),
    QStringLiteral("date_limite"), QStringLiteral("statut"), QStringLiteral("lignes"),
    QStringLiteral("notes"),    QStringLiteral("reference"), QStringLiteral("numero_bl"),
    QStringLiteral("supprime_le")};

// --- Lignes d'une pièce ---
//
// Ligne : article, activite (textes sans blancs aux bouts), quantite,
// prix_unitaire (tels que convertis), montant (arrondi à 2 décimales),
// livraisons (liste de livraisons, seulement quand elle n'est pas vide),
// livre (somme livrée arrondie à 4 décimales). Livraison : bl, quantite (jamais
// 0), date. La ligne est désignée par son rang dans la liste, depuis 0.

// Lignes d'une pièce illisibles (un élément qui n'est pas une ligne...).
class ErreurLignes : public commun::Erreur {
public:
    using commun::Erreur::Erreur;
};

// Lignes saisies ou stockées (liste d'enregistrements ou valeur lue du JSON)
// mises en forme : lignes vides retirées, nombres convertis, montant et livré
// recalculés, toute autre clé oubliée. ErreurLignes pour un élément qui n'est
// pas un enregistrement.
QList<Enregistrement> normaliser_lignes(const Valeur& lignes);
QList<Enregistrement> normaliser_lignes(const QList<Enregistrement>& lignes);

// Lignes du JSON stocké sous `lignes` ; [] pour un texte vide ou illisible.
QList<Enregistrement> lignes_de(const Enregistrement& piece);

// Livraisons d'une ligne mise en forme, dans leur ordre.
QList<Enregistrement> livraisons_de(const Enregistrement& ligne);

// Texte JSON d'une liste de lignes, sur une ligne : « , » et « : » suivis
// d'une espace, lettres non ASCII écrites telles quelles.
QString lignes_en_json(const QList<Enregistrement>& lignes);

// Total des montants, arrondi à 2 décimales ; une liste est prise telle quelle.
double total(const QList<Enregistrement>& lignes);
double total(const Enregistrement& piece);

// Reste à livrer d'une ligne, arrondi à 4 décimales, jamais négatif.
double reste_ligne(const Enregistrement& ligne);
double reste_a_livrer(const QList<Enregistrement>& lignes);
double reste_a_livrer(const Enregistrement& piece);
double deja_livre(const QList<Enregistrement>& lignes);
double deja_livre(const Enregistrement& piece);

// Vrai quand la pièce n'est ni supprimée, ni fermée, et qu'il reste à livrer.
bool est_ouverte(const std::optional<Enregistrement>& piece);

// Statut qui suit des livraisons ; « Refusé » et « Annulée » ne bougent pas.
QString statut_selon_livraisons(const QString& genre, const QList<Enregistrement>& lignes,
                                const QString& statut_actuel);

// --- Conservation ---

// Champs d'une pièce saisis dans l'éditeur ; un champ absent diffère d'un
// champ vide pour modifier(). client_id n'est lu que par modifier().
struct DonneesPiece {
    std::optional<qint64> client_id{};
    std::optional<QString> numero{};
    std::optional<QString> date_piece{};
    std::optional<QString> date_limite{};
    std::optional<QString> statut{};
    std::optional<QList<Enregistrement>> lignes{};
    std::optional<QString> notes{};
    std::optional<QString> reference{};
};

// Messages de refus, dans l'ordre ; [] quand la pièce peut être enregistrée.
QStringList valider(const QString& genre, std::optional<qint64> client_id,
                    const std::optional<QList<Enregistrement>>& lignes);

// Numéro suivant de ce genre pour l'année de la date (vide : aujourd'hui).
QString prochain_numero(const QString& genre, const QString& date_iso = QString());

// Les écritures lèvent ErreurValeur avec le texte montré tel quel.
qint64 creer(const QString& genre, qint64 client_id, const DonneesPiece& donnees);
void modifier(qint64 piece_id, const DonneesPiece& donnees);
// `numero_bl` donné (vide compris) remplace les numéros de BL liés.
void changer_statut(qint64 piece_id, const QString& statut,
                    const std::optional<QString>& numero_bl = std::nullopt);
// Marque la pièce supprimée ; rien pour un id inconnu.
void supprimer(qint64 piece_id);
// Copie la pièce en une pièce de `genre` datée du jour ; un devis copié devient « Accepté ».
qint64 dupliquer_en(qint64 piece_id, const QString& genre);

// La pièce de cet id ou de cet uid, marquée supprimée ou non ; rien sans ligne.
std::optional<Enregistrement> obtenir(qint64 piece_id);
std::optional<Enregistrement> par_uid(const QString& uid);

// Filtres de lister() ; un champ vide ou nul ne filtre pas.
struct FiltresPieces {
    QString genre{};
    qint64 client_id = 0;
    QString debut{};
    QString fin{};
    QString recherche{};
    bool inclure_supprimes = false;
};

// Pièces avec client_nom et client_uid, les plus récentes d'abord.
QList<Enregistrement> lister(const FiltresPieces& filtres = {});

// --- Échange entre postes ---

// Les CHAMPS de la ligne, puis uid, modifie_le et cree_le, valeurs telles que
// stockées ; sans client_uid.
Enregistrement vers_sync(const Enregistrement& piece);

// Applique une pièce reçue d'un autre poste au client local `client_id` : insérée
// quand son uid est inconnu ici, remplacée quand son modifie_le est plus récent.
// Vrai quand la table a changé ; rien de vérifié ni de journalisé.
bool appliquer_depuis_sync(const Enregistrement& enregistrement, qint64 client_id);

namespace interne {

// Livraisons propres : enregistrements seuls, quantité non nulle.
QList<Enregistrement> _livraisons_propres(const Valeur& livraisons);

// Ligne de journal « piece » dans la transaction de l'appelant.
void _journal(const QString& action, qint64 piece_id, std::optional<qint64> client_id, const QString& detail);
QString _maintenant();
QString _entreprise_id();

}  // namespace interne

// --- Livraisons ---

// Ligne livrée d'une pièce : (id de la pièce, rang de la ligne depuis 0).
using Origine = std::pair<qint64, int>;

// Ligne pré-remplie d'un nouveau BL ; chaque champ est facultatif, l'éditeur
// complète ce qui manque. `source` absente : la source par défaut du BL.
struct LigneBonPreremplie {
    std::optional<QString> article;
    std::optional<QString> activite;
    std::optional<QString> source;
    std::optional<double> metrage;
    std::optional<double> prix;
    std::optional<QString> type_remise;
    std::optional<double> remise;
    std::optional<qint64> operation_id;
    std::optional<Origine> origine;
    std::optional<QString> origine_article;
};

// Quantité livrée par un BL sur chaque ligne d'une pièce (rang -> quantité).
using QuantitesLivrees = std::map<int, double>;

// Quantités choisies ou livrées par ligne, dans l'ordre de l'appelant :
// (rang de ligne, quantité), l'un et l'autre nombres ou textes lus comme nombres.
using QuantitesParLigne = QList<std::pair<Valeur, Valeur>>;

// Ce qu'un BL a laissé sur une pièce : son statut et ce qu'il reste à livrer.
struct ResultatLivraison {
    QString statut;
    double reste = 0.0;
};

// Devis et bons de commande du client encore ouverts avec quelque chose à livrer.
QList<Enregistrement> a_livrer(qint64 client_id);

// Lignes d'un nouveau BL d'après les quantités choisies sur chaque pièce ; une
// quantité de 0 ou moins, un rang hors des lignes ne donnent rien.
QList<LigneBonPreremplie> lignes_pour_livraison(const QList<std::pair<Enregistrement, QuantitesParLigne>>& choix);

// Note ce que le BL enregistré a livré sur chaque ligne de la pièce, lie son
// numéro à la pièce et en suit le statut. ErreurValeur « Document introuvable. ».
ResultatLivraison enregistrer_livraison(qint64 piece_id, const QuantitesParLigne& quantites, const QString& numero_bl,
                                        const QString& date_bl = QString());
ResultatLivraison enregistrer_livraison(qint64 piece_id, const QuantitesLivrees& quantites, const QString& numero_bl,
                                        const QString& date_bl = QString());

// Devis et bons de commande dont une livraison porte ce numéro de BL ; aucun pour un numéro vide.
QList<Enregistrement> documents_du_bl(qint64 client_id, const QString& numero_bl);
// Retire des pièces du client ce que ce BL leur avait livré, pièce par pièce ;
// rend les numéros des pièces changées.
QStringList oublier_bl(qint64 client_id, const QString& numero_bl);
// Après l'annulation d'un BL : ce qu'il livrait redevient à livrer ; avec
// `annuler_documents`, les pièces passent « Refusé » / « Annulée ». Rend leurs numéros.
QStringList apres_annulation_bl(qint64 client_id, const QString& numero_bl, bool annuler_documents = false);
// Après la suppression d'une opération : rouvre les pièces d'un BL qui n'a plus
// de ligne « Livraison ». Rend les numéros des pièces rouvertes.
QStringList apres_suppression_operation(qint64 client_id, const QString& numero_bl,
                                        const QString& type_operation = QStringLiteral("Livraison"));

namespace interne {

// Numéros de BL liés, nettoyés, avec `numero` ajouté à la fin s'il n'y est pas.
QString _ajouter_numero_bl(const QString& numeros, const QString& numero);

}  // namespace interne

}  // namespace app::pieces
