#pragma once

#include "app/calculs.h"
#include "commun/enregistrement.h"

#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

// Documents commerciaux imprimés : chiffres (TVA, totaux en centimes, prix
// unitaires, montants en lettres) et pages HTML des bons et factures.
// « export » est un mot réservé du C++ : l'espace de noms est export_.
namespace app::export_ {

using commun::Enregistrement;
using commun::Valeur;

// --- Chiffres des documents ---

// Mots de zéro à seize.
extern const QStringList UNITE_NOMBRES;

// Totaux d'un document : HT + TVA = TTC au centime près ; `taux` en pour cent.
struct Totaux {
    double ht = 0.0;
    double montant_tva = 0.0;
    double ttc = 0.0;
    double taux = 0.0;
    friend bool operator==(const Totaux&, const Totaux&) = default;
};

// Taux lu dans le texte d'un réglage (« 20 », « 20,5 % »...) ; `defaut` pour un
// texte vide ou illisible, 0 pour un taux négatif. Ne lève jamais.
double tva_depuis_parametre(const Valeur& valeur, double defaut = 20.0);
// Taux d'un document donné en texte ou en nombre ; 0 quand il ne se lit pas.
double _tva_valeur(const Valeur& tva);
// Totaux des montants TTC des lignes (`montant_livraison`), en centimes entiers.
Totaux _totaux_ttc(const QList<Enregistrement>& operations, const Valeur& tva);
// Total d'un document, la règle unique de l'écran et du papier : la somme des
// montants de ses lignes arrondis chacun au centime.
double total_des_lignes(const QList<double>& montants);
// Prix unitaire qui redonne le montant de la ligne : deux décimales, trois ou
// quatre quand la ligne en a besoin ; la remise y est déjà comprise.
QString _prix_unitaire_facture(double quantite, double montant, double prix_unitaire);
// « 1 234,50 » avec exactement `decimales` décimales.
QString _format_prix_unitaire(double prix, int decimales);
// Montant du cadre des totaux, sans devise ; "" pour une valeur vide.
QString _fmt(const Valeur& valeur);
// « Mille deux cents dirhams et cinquante centimes ».
QString montant_en_lettres(const Valeur& valeur);
QString _entier_en_lettres(qint64 n);
// `accord` faux devant « mille » : ni « quatre-vingts » ni « cents ».
QString _moins_de_mille(int n, bool accord = true);
QString _moins_de_cent(int n, bool accord = true);
// Logo des documents selon « documents_logo » et l'apparence ; "" sans logo
// ou sur toute erreur.
QString _parametres_documents();

// --- Bon de livraison et facture ---

// (clé, libellé) des parties d'un bon que l'aperçu permet de masquer.
using OptionMasquage = std::pair<QString, QString>;
extern const QList<OptionMasquage> OPTIONS_MASQUAGE_BL;

// Page d'un bon de livraison. Sans `logo`, le logo des réglages ; un logo vide :
// aucun. `masquer` : clés de OPTIONS_MASQUAGE_BL à laisser de côté.
QString html_bon_livraison(const Enregistrement& client, const QList<Enregistrement>& operations,
                           const QString& entreprise = QString(), const QString& pied_page = QString(),
                           const Valeur& tva = 20.0, const QString& libelle_metrage = QStringLiteral("Métrage"),
                           const std::optional<QString>& logo = std::nullopt, const QSet<QString>& masquer = {});

// Page d'une facture calculée sur les lignes d'un bon ; sans numéro de facture,
// celui du bon.
QString html_facture(const Enregistrement& client, const QList<Enregistrement>& operations,
                     const QString& entreprise = QString(), const QString& pied_page = QString(),
                     const Valeur& tva = 20.0, const QString& numero_facture = QString(),
                     const QString& numero_bc = QString(), const QString& libelle_metrage = QStringLiteral("Métrage"),
                     const std::optional<QString>& logo = std::nullopt);

// « ICE : … » toujours, puis « IF : … » quand le client en a un.
QStringList _lignes_identifiants(const Enregistrement& client);
// Nom utilisable dans un nom de fichier ; « client » quand rien ne reste.
QString nom_fichier_sur(const QString& texte);

// --- Tableau imprimable ---

// Page d'un tableau simple : entreprise en gras, titre, sous-titre, « Édité le »,
// en-têtes sur fond gris, une rangée par ligne, puis la note. `alignements` :
// « droite » aligne la colonne à droite, tout autre texte à gauche ; les
// rangées et les en-têtes sont coupés à la plus courte des listes.
// La note est du HTML inséré tel quel : l'appelant échappe ses propres textes.
QString html_tableau(const QString& titre, const QStringList& entetes, const QList<QList<Valeur>>& lignes,
                     const QString& sous_titre = QString(), const QString& entreprise = QString(),
                     const QString& note = QString(),
                     const std::optional<QStringList>& alignements = std::nullopt,
                     const QString& date_edition = QString());

// --- Devis, bon de commande et bon de retour ---

// Genre -> (titre, phrase avant le montant en lettres) : « devis », « commande », « retour ».
extern const QMap<QString, std::pair<QString, QString>> TITRES_PIECES;

// Page A4 d'un devis, d'un bon de commande ou d'un bon de retour ; montants TTC.
// Un autre genre : ErreurValeur, avant toute lecture du logo.
QString html_piece(const QString& genre, const Enregistrement& client, const QList<Enregistrement>& lignes,
                   const QString& numero = QString(), const QString& date_iso = QString(),
                   const QString& entreprise = QString(), const QString& pied_page = QString(),
                   const Valeur& tva = 20.0, const QString& libelle_metrage = QStringLiteral("Métrage"),
                   const QString& date_limite = QString(), const QString& notes = QString(),
                   const QString& reference = QString(), const std::optional<QString>& logo = std::nullopt);

// Bon de retour des lignes « Avoir marchandise » d'un même numéro ; numéro,
// date et notes pris sur la première.
QString html_bon_retour(const Enregistrement& client, const QList<Enregistrement>& operations,
                        const QString& entreprise = QString(), const QString& pied_page = QString(),
                        const Valeur& tva = 20.0, const QString& libelle_metrage = QStringLiteral("Métrage"),
                        const std::optional<QString>& logo = std::nullopt);

// --- Relevé de compte et libellé d'opération ---

// Description d'une opération sur une ligne : type, puis article, métrage ×
// prix et remise, ou mode, « n° » et échéance ; parties jointes par « · ».
QString libelle_operation(const Enregistrement& operation);

// Ligne du relevé : débit ou crédit d'après le mouvement du solde du client
// (au-delà de 0,004), solde après la ligne.
struct LigneReleve {
    QString date;
    QString bl;
    QString libelle;
    QString statut;
    std::optional<double> debit;
    std::optional<double> credit;
    double solde = 0.0;
};
QList<LigneReleve> lignes_releve(const calculs::FicheClient& fiche);

// Montant en HTML dans une phrase (« 12&nbsp;345,60&nbsp;DH »), puis sans devise pour une cellule.
QString _m(double valeur);
QString _n(double valeur);

// Relevé de compte du client sur la feuille `fiche` de la période ; sans date
// d'édition, celle du jour.
QString html_releve(const Enregistrement& client, const calculs::FicheClient& fiche,
                    const QString& entreprise = QString(), const QString& date_debut = QString(),
                    const QString& date_fin = QString(), const QString& date_edition = QString());

}  // namespace app::export_
