#pragma once

#include "commun/enregistrement.h"
#include "commun/erreurs.h"
#include "commun/sqlite.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <utility>

// Catalogue d'articles commun aux deux applications : un article est écrit
// dans la base client (liste, activités, tarifs, opérations) et dans la base
// de stock (sa fiche) ; ce module garde ces endroits sur les mêmes articles.
// Le stock n'est atteint que par interne::_stock ou stock_disponible, pour que
// tout marche aussi sur un poste sans TavuStock.
namespace articles_communs {

using commun::Enregistrement;
using commun::sqlite::Connexion;

// Refus du catalogue : son texte est le message montré tel quel.
class ErreurArticle : public commun::ErreurValeur {
public:
    using commun::ErreurValeur::ErreurValeur;
};

inline const QString NOTE_MISE_EN_STOCK = QStringLiteral("Article de la liste TavuClient mis en stock (1.18.1)");
// Réglages du poste (base client, jamais synchronisés) des premières passes
// de l'harmonisation : vides tant que l'étape n'a pas fini une fois.
inline const QString CLE_PREMIERE_HARMONISATION = QStringLiteral("articles_harmonises_1_18_2");
inline const QString CLE_PREMIERES_FICHES = QStringLiteral("fiches_articles_creees_1_18_3");

// Interrupteurs du module, lus et écrits sur le fil de l'interface ; faux au
// chargement. Sans _automatique, harmoniser_sans_erreur ne fait rien ; sans
// _creation_fiches_autorisee, l'harmonisation ne crée aucune fiche de stock.
inline bool _automatique = false;
inline bool _creation_fiches_autorisee = false;

void activer_automatique(bool valeur = true);
void autoriser_creation_fiches(bool valeur = true);

// Le dépôt de stock prêt à servir : rendu seulement quand la base de stock
// existe sur ce poste et a été préparée.
class DepotStock {
public:
    // La connexion de stock du fil appelant.
    Connexion& connexion() const;
    QList<Enregistrement> lister_articles(bool actifs_seuls = true) const;
    QList<Enregistrement> lister_depots(bool actifs_seuls = true) const;
    // Crée la fiche (refus en ErreurValeur) ; rend son id.
    qint64 creer_article(const Enregistrement& donnees) const;
};

namespace interne {

// Clé de comparaison d'un nom d'article, la même partout : le nom normalisé
// (NFC, espaces spéciales et suites de blancs réduites à une espace, bouts
// retirés) puis replié en casse Unicode complète ; les accents restent.
QString _cle(const QString& nom);

// Le dépôt de stock quand le stock sert sur ce poste, sinon rien ; redemandé
// à chaque appel, la base étant préparée au besoin (ses erreurs remontent).
std::optional<DepotStock> _stock();

// Table clé -> valeur qui garde l'ordre de première insertion, avec un index
// haché pour les recherches.
template <typename V>
class IndexParCle {
public:
    using Paire = std::pair<QString, V>;

    bool contient(const QString& cle) const { return position_.contains(cle); }
    const V* trouver(const QString& cle) const
    {
        const auto i = position_.constFind(cle);
        return i == position_.constEnd() ? nullptr : &paires_[*i].second;
    }
    // Ajoute la clé à la fin ; faux (rien changé) quand elle y est déjà.
    bool ajouter_si_absente(const QString& cle, const V& valeur)
    {
        if (contient(cle))
            return false;
        position_.insert(cle, paires_.size());
        paires_.append({cle, valeur});
        return true;
    }
    // Remplace la valeur à sa place, ou l'ajoute à la fin.
    void definir(const QString& cle, const V& valeur)
    {
        if (const auto i = position_.constFind(cle); i != position_.constEnd())
            paires_[*i].second = valeur;
        else
            ajouter_si_absente(cle, valeur);
    }
    QList<V> valeurs() const
    {
        QList<V> resultat;
        resultat.reserve(paires_.size());
        for (const auto& p : paires_)
            resultat.append(p.second);
        return resultat;
    }
    const QList<Paire>& paires() const { return paires_; }
    qsizetype taille() const { return paires_.size(); }
    auto begin() const { return paires_.cbegin(); }
    auto end() const { return paires_.cend(); }

private:
    QList<Paire> paires_;
    QHash<QString, qsizetype> position_;
};

// Tri stable par forme repliée, point de code par point de code.
void _trier_par_forme_repliee(QStringList& noms);

// Fiches de stock par clé : `actives` donne le nom normalisé de la première
// fiche active de chaque clé ; `archivees`, les clés qui n'ont que des fiches
// archivées.
struct FichesStock {
    IndexParCle<QString> actives;
    QSet<QString> archivees;
};
FichesStock _fiches_stock(const DepotStock& stock);

// Noms bruts qui justifient un article hors de la liste : prix de base et
// prix spéciaux, puis, avec `avec_operations`, activités et opérations ;
// doublons gardés.
QStringList _noms_hors_liste(Connexion& conn, bool avec_operations);

// Remplaçant de la création de fiche posé par les tests ; sans lui, le dépôt
// de stock crée la fiche.
void _installer_creation_fiche(std::function<qint64(const Enregistrement&)> creation);

}  // namespace interne

using interne::_cle;

// Tous les noms d'articles connus des deux applications (liste, opérations,
// tarifs, activités, fiches actives), normalisés, sans doublon exact, triés
// par forme repliée. Ne crée pas la base de stock.
QStringList lister_noms();

// Noms de la liste d'articles du client, un par clé (le premier dans l'ordre
// de la liste), sans les noms vides une fois normalisés, triés par leur forme
// repliée ; chacun tel que stocké. Lecture seule.
QStringList catalogue();

// Le dépôt de stock ; avec `creer_si_absent`, la base de stock est d'abord
// créée quand elle manque sur ce poste.
std::optional<DepotStock> stock_disponible(bool creer_si_absent = false);

// Noms des dépôts actifs, triés sans égard à la casse ASCII ; vide sans stock.
QStringList sources_disponibles();

// Ce que l'harmonisation a changé.
struct ResultatHarmonisation {
    QStringList ajoutes_liste;  // noms normalisés, dans l'ordre d'ajout
    QStringList retires_liste;  // valeurs telles que stockées
    QStringList fiches_creees;  // valeurs de la liste mises en fiche de stock
    bool vide() const { return ajoutes_liste.isEmpty() && retires_liste.isEmpty() && fiches_creees.isEmpty(); }
};

// Met la liste d'articles du poste en accord avec les tarifs et les fiches de
// stock, et, quand c'est permis, donne une fiche de stock aux articles de la
// liste. Les erreurs remontent (les écritures de la liste sont alors annulées),
// sauf le refus d'une création de fiche, passé.
ResultatHarmonisation harmoniser(bool creer_fiches_stock = true);

// La même passe pour les fenêtres : rien tant que le mode automatique n'est
// pas activé ou que la connexion client du fil principal n'est pas ouverte,
// rien non plus en cas d'erreur. Ne lève jamais.
std::optional<ResultatHarmonisation> harmoniser_sans_erreur(bool creer_fiches_stock = true);

// --- Mise en stock ---

// Article de la liste du client absent du stock de tout dépôt actif, tel que
// le dialogue le montre : enregistrement « nom » (celui de la fiche de stock
// quand elle existe, sinon la valeur de la liste normalisée), « unite » (celle
// de la fiche, nulle sans fiche) et « unite_modifiable » (vrai sans fiche ou
// quand la fiche n'a aucun mouvement).
QList<Enregistrement> articles_absents_du_stock();

// Met l'article dans chaque source nommée à la quantité 0 (un comptage de 0),
// sa fiche de stock créée au besoin dans `unite`, ou l'unité de travail du
// client quand `unite` n'en est pas une ; l'unité d'une fiche sans mouvement
// suit `unite`. Une source qui a déjà l'article est passée. Rend l'id de la
// fiche ; refus en ErreurArticle, ce qui est écrit avant un refus reste.
qint64 mettre_en_stock(const QString& nom, const QStringList& sources, const QString& unite = QString(),
                       const QString& date_iso = QString());

// Choix du dialogue pour un article : sources cochées, unité (vide : aucun choix).
struct ChoixMiseEnStock {
    QStringList sources;
    QString unite;
    bool operator==(const ChoixMiseEnStock&) const = default;
};
// Nom d'article tel que le dialogue le montre -> ses choix, dans l'ordre du dialogue.
using Affectations = commun::TableOrdonnee<ChoixMiseEnStock>;

struct ResultatMiseEnStock {
    QStringList mis_en_stock;               // dans l'ordre des affectations
    commun::TableOrdonnee<QString> erreurs;  // nom -> message de l'échec
};

namespace interne {
// Unité d'une nouvelle fiche de stock : « Mètre » quand l'unité de travail du
// client est le mètre, « Quantité » sinon.
QString _unite_stock_de_travail();
}  // namespace interne

// Met en stock chaque article qui a au moins une source ; les autres sont
// laissés de côté. L'échec d'un article est noté et n'arrête pas les suivants.
ResultatMiseEnStock mettre_en_stock_plusieurs(const Affectations& affectations, const QString& date_iso = QString());

// --- Création d'un article ---

// Ce que la création a fait.
struct ResultatCreation {
    QString nom;                               // nom normalisé
    std::optional<qint64> article_stock_id;    // rien quand aucune fiche n'a été touchée
    commun::TableOrdonnee<double> sources;     // source (nom nettoyé) -> quantité de départ notée
    bool deja_en_stock = false;                // une fiche de même clé existait (active ou archivée)
};

namespace interne {
// Unité d'une fiche créée : « Mètre » ou « Quantité » tels quels, sinon celle
// du travail du poste client.
QString _unite_creation(const QString& unite);
}  // namespace interne

// Ajoute l'article à la liste du client, avec son activité et son prix de base
// quand ils sont donnés, puis, pour chaque source choisie (nom -> quantité de
// départ, vide ou 0 pour 0), lui donne une fiche de stock et sa quantité de
// départ ; la base de stock est créée au besoin. Chaque étape est validée
// seule. ErreurArticle pour un nom vide.
ResultatCreation creer_article_partout(const QString& nom, const QString& activite = QString(),
                                       const QString& unite = QString(), const Enregistrement& sources = {},
                                       const commun::Valeur& prix_base = {}, const QString& date_iso = QString());

// --- Renommage et fusion ---

// Ce qu'un renommage changerait.
struct ApercuRenommage {
    QString ancien;   // normalisé
    QString nouveau;  // normalisé
    qint64 operations = 0;
    qint64 prix_speciaux = 0;
    bool fusion = false;  // le nouveau nom est déjà un autre article connu
    std::optional<double> stock_ancien;
    std::optional<double> stock_nouveau;  // seulement pour une autre fiche que l'ancienne
    std::optional<std::pair<QString, QString>> unites;  // ancienne fiche, nouvelle fiche
};

// Aperçu du renommage ; lit les deux bases sans rien écrire.
ApercuRenommage apercu(const QString& ancien, const QString& nouveau);

// Renomme l'article, ou le fusionne dans celui qui porte déjà le nouveau nom,
// dans la base de stock puis dans la base client ; rend l'aperçu calculé juste
// avant. ErreurArticle quand c'est refusé, avant toute écriture.
ApercuRenommage renommer_ou_fusionner(const QString& ancien, const QString& nouveau);

namespace interne {
// Les deux côtés du renommage, sur des noms déjà normalisés.
void _appliquer_tavustock(const QString& ancien, const QString& nouveau);
void _appliquer_tavuclient(const QString& ancien, const QString& nouveau);
}  // namespace interne

// --- Retrait et archivage ---

// Ce qu'un retrait toucherait, pour la question de confirmation.
struct ApercuRetrait {
    QString nom;  // tel que reçu
    std::optional<double> prix_base;
    qint64 prix_speciaux = 0;
    qint64 operations = 0;
    std::optional<double> stock;  // total de la fiche active ; rien sans fiche active ou sans stock
};

ApercuRetrait apercu_retrait(const QString& nom);

// Retire l'article de la liste, des activités et des tarifs du client (le prix
// de base reste sans prix, daté), puis archive sa fiche de stock active.
// L'historique reste. Rien pour un nom vide.
void retirer_article_partout(const QString& nom);

// Archive la fiche active ou réactive la fiche archivée, la liste du client
// suivant ; rend vrai quand elle est maintenant active. ErreurArticle sans
// stock sur ce poste ou pour une fiche inconnue.
bool archiver_ou_reactiver_fiche(qint64 article_id);

namespace interne {
// Archive (`actif` faux) ou réactive la fiche, datée et journalisée, en une
// transaction de stock validée.
void _archiver_fiche(const DepotStock& stock, qint64 article_id, bool actif);
}  // namespace interne

using interne::_archiver_fiche;

}  // namespace articles_communs
