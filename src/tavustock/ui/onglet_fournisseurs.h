// Page « Fournisseurs » de TavuStock : ce que l'on achète, à qui, ce que l'on
// a réglé et ce que l'on doit encore, sur la période choisie en haut de page.
#pragma once

#include "commun/enregistrement.h"

#include <QDialog>
#include <QSortFilterProxyModel>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>
#include <utility>

class QComboBox;
class QPlainTextEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTableWidget;

namespace app::ui::widgets {
class CarteChiffre;
class ChampDate;
class ChampDecimal;
class DateSaisie;
class LigneDate;
}  // namespace app::ui::widgets

namespace tavustock::depot {
struct ChiffreAffairesFournisseurs;
}

namespace tavustock::ui::onglet_fournisseurs {

inline const QString DEVISE = QStringLiteral("DH");

// Texte sans accents ni casse (décomposition, marques retirées, casse Unicode
// complète) : « Élève Çà » -> « eleve ca », « Straße » -> « strasse ».
QString norm(const QString &texte);

// Filtre de la complétion : garde les lignes dont le texte, sans accents ni
// casse, contient le filtre ; un filtre vide garde tout.
class _Proxy : public QSortFilterProxyModel {
    Q_OBJECT
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

    QString filtre() const { return filtre_; }

public slots:
    // Le texte tel que tapé (ni motif ni joker).
    void definir_filtre(const QString &texte);

protected:
    bool filterAcceptsRow(int ligne, const QModelIndex &parent) const override;

private:
    QString filtre_;
};

// Montant à deux décimales avec sa devise : 1234567.891 -> « 1 234 567,89 DH ».
// Nul, faux, 0, "" ou illisible (un texte se lit avec un point) : « 0,00 DH ».
QString montant(const QVariant &valeur);
// « AAAA-MM-JJ… » -> « JJ/MM/AAAA » ; moins de dix caractères : tel quel.
QString date_fr(const QVariant &iso);
// Tableau en lecture seule, trié au clic, une ligne sélectionnée entière ;
// `etirer` : la seule colonne qui s'étire.
QTableWidget *_tableau(const QStringList &entetes, std::optional<int> etirer = std::nullopt);
// Champ de montant à la française, 2 décimales, aligné à droite.
app::ui::widgets::ChampDecimal *_decimal(double maximum = 999999999.0, double minimum = 0.0);

// Crée un fournisseur (sans id) ou modifie sa fiche ; Accepted seulement
// après un enregistrement réussi, `fournisseur_id` portant alors son id.
class DialogueFournisseur : public QDialog {
    Q_OBJECT
public:
    explicit DialogueFournisseur(QWidget *parent = nullptr, std::optional<qint64> fournisseur_id = std::nullopt);

    // Enregistre par le grand livre ; un refus s'affiche et le dialogue reste ouvert.
    void enregistrer();

    std::optional<qint64> fournisseur_id;
    QLineEdit *nom = nullptr;
    QLineEdit *telephone = nullptr;
    QLineEdit *email = nullptr;
    QLineEdit *adresse = nullptr;
    QLineEdit *ice = nullptr;
    QLineEdit *identifiant_fiscal = nullptr;
    QPlainTextEdit *notes = nullptr;
    app::ui::widgets::ChampDecimal *solde_initial = nullptr;
};

// Facture ou BL d'un fournisseur de plusieurs articles : une ligne d'achat par
// article, tout ou rien, puis un règlement quand un montant est payé.
class DialogueAchatMultiple : public QDialog {
    Q_OBJECT
public:
    // Les widgets d'une ligne du tableau.
    struct Ligne {
        QComboBox *article = nullptr;
        QComboBox *depot = nullptr;
        app::ui::widgets::ChampDecimal *quantite = nullptr;
        app::ui::widgets::ChampDecimal *prix = nullptr;
        QLabel *total = nullptr;
    };

    explicit DialogueAchatMultiple(QWidget *parent = nullptr, std::optional<qint64> fournisseur_id = std::nullopt);

    // Ajoute une ligne vide en bas du tableau.
    Ligne *_ajouter_ligne();
    // Crée un article par le dialogue du nouvel article et le met sur la facture.
    void nouvel_article();
    // Propose le dernier prix payé à ce fournisseur quand le prix est à 0.
    void _article_change(Ligne *ligne);
    void _retirer(Ligne *ligne);
    // L'article choisi, sinon celui du nom tapé (archivés compris).
    static std::optional<qint64> _article_id(const Ligne &ligne);
    // Réécrit le total de chaque ligne et celui de la facture ; rend ce dernier.
    double _recalculer();
    // Lignes d'achat données à l'enregistrement ; refuse un article inconnu.
    QList<commun::Enregistrement> donnees() const;
    // Enregistre les achats puis le règlement ; un refus s'affiche.
    void enregistrer();

    QList<Ligne *> lignes;
    QComboBox *fournisseur = nullptr;
    app::ui::widgets::DateSaisie *date = nullptr;
    QLineEdit *reference = nullptr;
    QComboBox *depot_defaut = nullptr;
    QList<commun::Enregistrement> _depots;
    QLineEdit *notes = nullptr;
    app::ui::widgets::ChampDecimal *reglement = nullptr;
    QComboBox *mode = nullptr;
    QTableWidget *tableau = nullptr;
    QPushButton *bouton_nouvel_article = nullptr;
    QLabel *total = nullptr;
    // Noms des articles créés depuis ce dialogue.
    QStringList articles_crees;

private:
    // Relit les dépôts (un dépôt a pu naître avec un nouvel article) ; chaque
    // liste garde son dépôt par son id.
    void _relire_depots();

    std::vector<std::unique_ptr<Ligne>> lignes_possedees_;
};

class OngletFournisseurs : public QWidget {
    Q_OBJECT
public:
    explicit OngletFournisseurs(QWidget *parent = nullptr);

    // (debut, fin) en ISO, "" pour une borne ouverte.
    std::pair<QString, QString> periode() const;
    // La période devient l'année de travail.
    void appliquer_annee(bool rafraichir_ensuite = true);
    // Relit fournisseurs, articles et dépôts en gardant les choix encore
    // présents, puis rafraîchit la page.
    void recharger();
    // Écrit la période en clair et rafraîchit les cinq vues.
    void rafraichir();

    // Complétion sans accents ni casse sur une liste modifiable.
    void _completer(QComboBox *combo);

    // Vue « Fournisseurs ».
    // Id du fournisseur de la ligne courante, rien sans ligne courante.
    std::optional<qint64> fournisseur_selectionne() const;
    void _maj_boutons_fournisseur();
    void nouveau_fournisseur();
    // L'id donné, sinon la sélection, sinon le fournisseur de la fiche.
    void modifier_fournisseur(std::optional<qint64> fournisseur_id = std::nullopt);
    // Archive le fournisseur sélectionné après confirmation.
    void archiver_fournisseur();

    // Vue « Achats ».
    // Enregistre le formulaire : crée une ligne d'achat ou corrige celle chargée.
    void ajouter_ou_modifier_achat();
    // Charge la ligne courante de l'historique dans le formulaire.
    void charger_selection();
    // Quitte la correction ; les champs gardent leur contenu.
    void annuler();
    // Supprime la ligne courante de l'historique après confirmation.
    void supprimer_selection();
    // Achète un article qui n'existe encore nulle part.
    void acheter_nouvel_article();
    // Après des articles créés : tout se recharge, `nom` devient l'article choisi.
    void _apres_nouvel_article(const std::optional<QString> &nom);
    // Facture de plusieurs articles pour ce fournisseur.
    void nouvel_achat_multiple(std::optional<qint64> fournisseur_id = std::nullopt);

    // Vue « Règlements ».
    // N° et échéance selon le mode choisi.
    void _maj_mode();
    // Ligne « Solde dû actuellement : … » du fournisseur choisi.
    void _maj_du();
    // Montre la vue, prête à régler ce fournisseur (solde dû proposé).
    void preparer_paiement(std::optional<qint64> fournisseur_id = std::nullopt);
    void enregistrer_paiement();
    // Vide le formulaire et revient à la création.
    void annuler_paiement();
    // Le règlement de la ligne courante, relu par son uid.
    std::optional<commun::Enregistrement> _paiement_selectionne() const;
    void charger_paiement();
    // Débité aujourd'hui, ou de nouveau à débiter.
    void basculer_debite();
    void supprimer_paiement();

    // Vue « Fiche fournisseur ».
    // Montre la fiche de ce fournisseur (sinon du fournisseur sélectionné).
    void ouvrir_fiche(std::optional<qint64> fournisseur_id = std::nullopt);
    // Relevé imprimable du fournisseur choisi, "" sans fournisseur.
    QString html_releve() const;
    void imprimer_releve();

    // Vue « Chiffre d'affaires ».
    // « 2026-03 » -> « mars 2026 ».
    static QString _libelle_mois(const QString &m);
    void _ca_ouvrir(const QModelIndex &index);
    void imprimer_ca();

    QLineEdit *recherche_fournisseur = nullptr;
    app::ui::widgets::CarteChiffre *carte_achats = nullptr;
    app::ui::widgets::CarteChiffre *carte_paye = nullptr;
    app::ui::widgets::CarteChiffre *carte_du = nullptr;
    app::ui::widgets::CarteChiffre *carte_attente = nullptr;
    QTableWidget *table_fournisseurs = nullptr;
    QPushButton *bouton_ouvrir_fiche = nullptr;

    app::ui::widgets::ChampDecimal *qte = nullptr;
    app::ui::widgets::ChampDecimal *prix = nullptr;
    app::ui::widgets::DateSaisie *date = nullptr;
    QLineEdit *ref = nullptr;
    QLineEdit *notes = nullptr;
    QPushButton *bouton_annuler = nullptr;
    QTableWidget *table = nullptr;
    QLabel *total_achats = nullptr;

    QLabel *paiement_du = nullptr;
    app::ui::widgets::DateSaisie *paiement_date = nullptr;
    app::ui::widgets::ChampDecimal *paiement_montant = nullptr;
    QComboBox *paiement_mode = nullptr;
    QLineEdit *paiement_numero = nullptr;
    app::ui::widgets::LigneDate *paiement_echeance = nullptr;
    QLineEdit *paiement_reference = nullptr;
    QLineEdit *paiement_notes = nullptr;
    QPushButton *bouton_annuler_paiement = nullptr;
    QComboBox *paiement_a_debiter = nullptr;
    QTableWidget *table_paiements = nullptr;
    QLabel *total_paiements = nullptr;

    QLabel *fiche_coordonnees = nullptr;
    QLabel *fiche_solde = nullptr;
    app::ui::widgets::CarteChiffre *carte_report = nullptr;
    app::ui::widgets::CarteChiffre *carte_fiche_achats = nullptr;
    app::ui::widgets::CarteChiffre *carte_fiche_paye = nullptr;
    app::ui::widgets::CarteChiffre *carte_fiche_solde = nullptr;
    QTableWidget *releve_table = nullptr;
    QTableWidget *table_articles_fournisseur = nullptr;
    QPushButton *bouton_fiche_reglement = nullptr;
    QPushButton *bouton_fiche_achat = nullptr;
    QPushButton *bouton_fiche_modifier = nullptr;
    QPushButton *bouton_imprimer_releve = nullptr;

    app::ui::widgets::CarteChiffre *ca_total = nullptr;
    app::ui::widgets::CarteChiffre *ca_premier = nullptr;
    app::ui::widgets::CarteChiffre *ca_nombre = nullptr;
    QTableWidget *table_ca = nullptr;
    // Le dernier chiffre d'affaires montré, pour l'impression.
    std::shared_ptr<const tavustock::depot::ChiffreAffairesFournisseurs> _ca;

    app::ui::widgets::ChampDate *date_debut = nullptr;
    app::ui::widgets::ChampDate *date_fin = nullptr;
    QLabel *periode_info = nullptr;
    QTabWidget *sous_onglets = nullptr;
    std::optional<qint64> _achat_id;
    std::optional<qint64> _paiement_id;

    // Listes que recharger remplit.
    QComboBox *fournisseur = nullptr;
    QComboBox *paiement_fournisseur = nullptr;
    QComboBox *fiche_fournisseur = nullptr;
    QComboBox *fournisseur_filter = nullptr;
    QComboBox *paiement_filtre = nullptr;
    QComboBox *article = nullptr;
    QComboBox *article_filter = nullptr;
    QComboBox *depot = nullptr;

    // Boutons d'écriture, éteints pour un compte en lecture seule.
    QPushButton *bouton_achat = nullptr;
    QPushButton *modifier = nullptr;
    QPushButton *supprimer = nullptr;
    QPushButton *bouton_nouveau_fournisseur = nullptr;
    QPushButton *bouton_modifier_fournisseur = nullptr;
    QPushButton *bouton_archiver_fournisseur = nullptr;
    QPushButton *bouton_achat_multiple = nullptr;
    QPushButton *bouton_achat_multiple_2 = nullptr;
    QPushButton *bouton_paiement = nullptr;
    QPushButton *bouton_modifier_paiement = nullptr;
    QPushButton *bouton_supprimer_paiement = nullptr;
    QPushButton *bouton_debite = nullptr;
    QPushButton *bouton_fiche_paiement = nullptr;
    QPushButton *bouton_nouvel_article = nullptr;
    // Le bouton « Nouveau fournisseur… », sous le nom que la fenêtre verrouille.
    QPushButton *bouton_ajouter_fournisseur = nullptr;

    // Rafraîchissements complets de la page depuis sa construction.
    int rafraichissements() const { return rafraichissements_; }

private:
    QWidget *_vue_fournisseurs();
    QWidget *_vue_achats();
    QWidget *_vue_paiements();
    QWidget *_vue_fiche();
    QWidget *_vue_ca();

    void _rafraichir_fournisseurs();
    void _rafraichir_achats();
    void _rafraichir_paiements();
    void _rafraichir_fiche();
    void _rafraichir_ca();

    int rafraichissements_ = 0;
};

}  // namespace tavustock::ui::onglet_fournisseurs
