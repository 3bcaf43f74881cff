#pragma once

#include "commun/enregistrement.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QVariantList>

#include <map>
#include <optional>
#include <utility>

namespace commun::sqlite {
class Connexion;
}

// Indicateurs de la page « Informations » : clients qui ne sont plus livrés, clients
// à risque, concentration du chiffre, articles, stock qui dort, marges et saisons.
// Lecture seule : chaque appel relit les bases, rien n'est gardé.
namespace app::informations {

using commun::Valeur;

struct ClientInactif {
    qint64 client_id = 0;
    QString nom;
    Valeur ville;
    Valeur commercial;
    // Date de la dernière livraison telle qu'écrite
    QString derniere_livraison;
    int jours = 0;
    double ca_total = 0.0;
};

struct ClientARisque {
    qint64 client_id = 0;
    QString nom;
    int nb_impayes = 0;
    double montant_impaye = 0.0;
    int nb_en_retard = 0;
    double montant_en_retard = 0.0;
    double solde = 0.0;
};

struct PartClient {
    QString nom;
    double ca = 0.0;
    // Pourcentage du total, non arrondi
    double part = 0.0;
};

struct Concentration {
    double total = 0.0;
    QList<PartClient> clients;
    double part_top5 = 0.0;
    double part_top10 = 0.0;
};

struct ArticleVendu {
    QString article;
    QString activite;
    double quantite = 0.0;
    qint64 nb_livraisons = 0;
    double ca = 0.0;
};

struct StockDormant {
    QString article;
    double quantite_stock = 0.0;
    double prix_revient = 0.0;
    double valeur = 0.0;
    // Rien : jamais livré
    std::optional<QString> derniere_livraison;
    std::optional<int> jours;
};

struct MargeArticle {
    QString article;
    double ca = 0.0;
    double quantite = 0.0;
    double cout = 0.0;
    double marge = 0.0;
    double marge_pct = 0.0;
};

struct MoisSaison {
    int numero = 0;
    QString nom;
    double ca = 0.0;
    double ca_precedent = 0.0;
};

struct Saisonnalite {
    int annee = 0;
    QList<MoisSaison> mois;
    double total = 0.0;
    double total_precedent = 0.0;
};


// Clients actifs dont la dernière livraison a au moins `jours` jours, les plus anciens d'abord.
QList<ClientInactif> clients_inactifs(int jours = 90, int limite = 30);
// Clients actifs avec un chèque ou un effet impayé ou en retard, les plus gros montants d'abord.
QList<ClientARisque> clients_a_risque(int limite = 30);
// Chiffre des livraisons par client (archivés compris) et parts des plus gros.
Concentration concentration_ca(const QString& date_debut = QString(), const QString& date_fin = QString());

// Articles les plus livrés sur la période, par chiffre décroissant.
QList<ArticleVendu> articles_qui_marchent(const QString& date_debut = QString(), const QString& date_fin = QString(),
                                          int limite = 20);
// Articles en stock non livrés depuis `jours` jours (ou jamais), par valeur immobilisée ;
// vide sans le stock.
QList<StockDormant> stock_qui_dort(int jours = 90, int limite = 30);
// Marge estimée par article (prix de revient du stock), par marge décroissante ; vide sans le stock.
QList<MargeArticle> marge_par_article(const QString& date_debut = QString(), const QString& date_fin = QString(),
                                      int limite = 30);

// Chiffre des livraisons mois par mois de l'année (0 ou rien : l'année du jour) et de la précédente.
Saisonnalite saisonnalite(std::optional<int> annee = std::nullopt);
// Années des livraisons, la plus récente d'abord ; l'année du jour quand il n'y en a aucune.
QList<int> annees_disponibles();

namespace interne {

commun::sqlite::Connexion& _conn();
// La seule horloge du module
QDate _aujourdhui();
// Jours de la date (dix premiers caractères « AAAA-M-J ») à la référence (aujourd'hui
// par défaut) ; 0 pour ce qui ne se lit pas.
int _jours_depuis(const Valeur& date_iso, const std::optional<QDate>& reference = std::nullopt);
// Conditions « AND o.date_operation ... » de la période et leurs valeurs.
std::pair<QString, QVariantList> _bornes_sql(const QString& date_debut, const QString& date_fin);
// Vrai quand le stock sert sur ce poste et se prépare ; une erreur est tracée et compte comme absent.
bool _stock();
// Nom d'article nettoyé et replié -> (prix de revient, stock total) des articles actifs du stock ;
// vide sans stock ou quand sa lecture échoue (erreur tracée).
std::map<QString, std::pair<double, double>> _revient_par_article();
// Activité de l'article, "" quand la recherche échoue.
QString _activite(const QString& article);

}  // namespace interne

}  // namespace app::informations
