// Fiche d'un client : ses opérations avec le report et les soldes, les
// impayés, et toutes les actions sur une ligne ; les deux petites boîtes du
// redépôt d'un impayé et de l'annulation d'un BL.
#pragma once

#include "app/calculs.h"
#include "app/config.h"
#include "commun/enregistrement.h"
#include "commun/table_ordonnee.h"

#include <QBrush>
#include <QDate>
#include <QDialog>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>
#include <tuple>
#include <utility>

class QCheckBox;
class QComboBox;
class QLabel;
class QLayout;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QTableWidgetItem;

namespace app::ui::widgets {
class BoutonPlus;
class ChampDate;
class DateSaisie;
class MenuContextuel;
}

namespace app::ui::onglet_fiche_client {

// --- Vocabulaire du tableau des opérations ---

// Clés des deux colonnes de soldes calculés
inline const QString CLE_SOLDE = QStringLiteral("solde_client");
inline const QString CLE_INSTANCE = QStringLiteral("instance");

// Une clé par colonne, dans l'ordre des colonnes
inline const QStringList COLONNES = {
    config::CHAMP_DATE,           config::CHAMP_NUMERO_BL,        config::CHAMP_TYPE_OPERATION,
    config::CHAMP_ACTIVITE,       config::CHAMP_ARTICLE,          config::CHAMP_METRAGE,
    config::CHAMP_PRIX_UNITAIRE,  config::CHAMP_MONTANT_LIVRAISON, config::CHAMP_MODE_PAIEMENT,
    config::CHAMP_NUMERO_CHEQUE,  config::CHAMP_DATE_ECHEANCE,    config::CHAMP_MONTANT_PAYE,
    config::CHAMP_STATUT_PAIEMENT, CLE_SOLDE,                     CLE_INSTANCE,
    config::CHAMP_TYPE_LIVRAISON, config::CHAMP_TYPE_REMISE,      config::CHAMP_REMISE,
    config::CHAMP_DATE_IMPAYE,    config::CHAMP_DATE_ENCAISSEMENT, config::CHAMP_NOTES,
};

// Intitulés des champs de l'application et des deux soldes (copie : LIBELLES_CHAMPS
// reste tel quel). La colonne du métrage prend le libellé de l'unité de travail.
const commun::TableOrdonnee<QString> &LIBELLES_COLONNES();

// Champs numériques d'une opération (ni les soldes, ni les numéros de BL et de chèque)
inline const QSet<QString> CHAMPS_NUMERIQUES = {config::CHAMP_METRAGE, config::CHAMP_PRIX_UNITAIRE,
                                                config::CHAMP_REMISE, config::CHAMP_MONTANT_LIVRAISON,
                                                config::CHAMP_MONTANT_PAYE};

// Types proposés par le formulaire pour une nouvelle opération : la liste de l'application
inline const QStringList &TYPES_PROPOSES_NOUVELLE = config::TYPES_OPERATION_NOUVELLE;
inline const QString &TYPE_DEFAUT_NOUVELLE = config::TYPE_PAIEMENT;

// Nombre à deux décimales, pour les avertissements de stock du formulaire
inline QString _deux_decimales(const commun::Valeur &valeur) { return calculs::formater_nombre(valeur); }

// Rôle de la clé du titre (_cle_titre) sur la cellule du numéro de chèque
inline constexpr int ROLE_CLE_TITRE = Qt::UserRole + 7;

// Identité d'un chèque ou d'un effet parmi les lignes d'un client : mode et numéro
// sans blancs aux bouts, casse repliée, joints par « | »
QString _cle_titre(const commun::Enregistrement &op);

// --- Redépôt d'un chèque ou d'un effet impayé ---

class DialogueRepresenter : public QDialog {
    Q_OBJECT
    Q_CLASSINFO("unite", "app.ui.onglet_fiche_client")
public:
    // impaye : la ligne « Impayé » à redéposer
    DialogueRepresenter(QWidget *parent, const commun::Enregistrement &impaye);

    // Date du nouveau dépôt, "AAAA-MM-JJ"
    QString date_depot() const;

    widgets::DateSaisie *champ_date;
};

// --- Annulation d'un bon de livraison ---

class DialogueAnnulerBL : public QDialog {
    Q_OBJECT
    Q_CLASSINFO("unite", "app.ui.onglet_fiche_client")
public:
    // documents : devis et bons de commande livrés par ce BL (leur « numero »)
    DialogueAnnulerBL(QWidget *parent, const QString &numero, int nb_lignes, double total,
                      const QList<commun::Enregistrement> &documents = {});

    // Motif tapé, sans blancs aux bouts
    QString motif() const;
    // Faux sans document lié ; sinon l'état de la case
    bool annuler_documents() const;

    QLineEdit *champ_motif;
    QCheckBox *case_documents;
};

// --- Page « Fiche client » ---

class OngletFicheClient : public QWidget {
    Q_OBJECT
    Q_CLASSINFO("unite", "app.ui.onglet_fiche_client")
public:
    explicit OngletFicheClient(QWidget *parent = nullptr);

    // Filtre de période
    std::pair<QString, QString> _dates_filtre() const;
    void _periode_changee();
    void _dates_modifiees();
    void _fixer_periode(const QDate &debut, const QDate &fin);
    void _periode_mois();
    void _periode_annee();
    void _reinitialiser_periode();

    // Chargement et rafraîchissement
    void charger_client(qint64 client_id);
    void reinitialiser();
    // Fiche de la période montrée, avec ses bornes ISO ; la seconde forme
    // reprend la fiche et l'historique déjà lus.
    std::tuple<calculs::FicheClient, QString, QString> _fiche();
    std::tuple<calculs::FicheClient, QString, QString> _fiche(const std::optional<commun::Enregistrement> &client,
                                                              const QList<commun::Enregistrement> &operations);

    // Impayés (total et nombre jusqu'à `fin`), sur l'historique lu ou donné
    std::pair<double, int> total_impaye(const QString &fin = QString());
    static std::pair<double, int> total_impaye(const QString &fin, const QList<commun::Enregistrement> &operations);
    void _afficher_total_impaye(const QString &fin, const QString &suffixe,
                                const QList<commun::Enregistrement> &operations);
    void montrer_impayes(const QString &quoi = QStringLiteral("impayes"));

    // En-têtes des colonnes, celui du métrage selon l'unité de travail du moment
    QStringList _entetes_colonnes() const;
    void rafraichir();

    // Tableau et sélection
    void _remplir_tableau(const calculs::FicheClient &fiche, const QList<commun::Enregistrement> &operations,
                          const QString &debut, bool a_un_depart = false);
    bool montrer_operations(const QList<qint64> &ids);
    std::optional<qint64> _id_operation_selectionnee() const;
    std::optional<commun::Enregistrement> operation_selectionnee() const;
    void _mettre_en_evidence_titre();
    void _selection_changee();

    // Actions
    void marquer_regle();
    void completer_paiement();
    void representer();
    void nouvelle_operation();
    void scanner(const QString &document);
    void voir_images_scannees();
    void nouveaux_paiements();
    void nouveau_bon();
    void nouveau_bon_retour();
    void livrer_commandes();
    void nouvelle_piece(const QString &genre);
    void modifier_bon();
    // Sert aussi au double-clic : l'indice reçu ne compte pas
    void modifier_operation();
    void supprimer_operation();
    void annuler_bl();
    void retablir_bl();
    void _rouvrir_commandes(const commun::Enregistrement &operation);
    QString _nom_client() const;
    QString _html_releve();
    void imprimer_releve();
    std::optional<QList<commun::Enregistrement>>
    _operations_bl_selectionne(const QString &type_operation = config::TYPE_LIVRAISON) const;
    void imprimer_bl();
    void imprimer_facture();
    void afficher_historique();

    // Date du jour des périodes rapides « Ce mois » et « Cette année » ; remplaçable par les tests
    std::function<QDate()> _aujourdhui = [] { return QDate::currentDate(); };

    // Client montré (rien : page vide) et état du rafraîchissement
    std::optional<qint64> client_id;
    bool _actualisation = false;
    std::optional<qint64> _client_affiche;
    // Cellules éclairées comme lignes du même titre, avec leur fond d'avant ;
    // repérées par leur place, jamais par un pointeur qu'un remplissage détruit
    struct CelluleEclairee {
        int rang;
        int colonne;
        QBrush fond;
    };
    QList<CelluleEclairee> _titre_en_evidence;

    // En-tête
    QLabel *nom;
    QLabel *coordonnees;
    QLabel *titre_solde;
    QLabel *titre_instance;
    QLabel *solde;
    QLabel *instance;
    QLabel *titre_impaye;
    QLabel *impaye;
    QLabel *detail_impaye;
    QLabel *legende;
    QLabel *report;

    // Filtre et tri
    QCheckBox *filtre_periode;
    widgets::ChampDate *date_debut;
    widgets::ChampDate *date_fin;
    QPushButton *bouton_mois;
    QPushButton *bouton_annee;
    QLabel *avertissement;
    QComboBox *tri;

    QTableWidget *tableau;

    // Boutons : ceux des menus ne sont jamais posés dans une disposition
    QPushButton *bouton_bon;
    QPushButton *bouton_nouveau;
    QPushButton *bouton_paiements;
    QPushButton *bouton_modifier;
    QPushButton *bouton_modifier_bon;
    QPushButton *bouton_supprimer;
    QPushButton *bouton_regle;
    QPushButton *bouton_completer;
    QPushButton *bouton_representer;
    QPushButton *bouton_releve;
    QPushButton *bouton_bl;
    QPushButton *bouton_facture;
    QPushButton *bouton_historique;
    QPushButton *bouton_annuler_bl;
    QPushButton *bouton_retablir_bl;
    QPushButton *bouton_retour;
    QPushButton *bouton_bon_retour;
    QPushButton *bouton_nouveau_devis;
    QPushButton *bouton_nouvelle_commande;
    QPushButton *bouton_livrer_commandes;
    QPushButton *bouton_voir_pieces;
    QPushButton *bouton_images_scannees;
    widgets::BoutonPlus *bouton_plus;
    QPushButton *bouton_scanner;

    widgets::MenuContextuel *menu_bl;
    widgets::MenuContextuel *menu_impaye;

    // Passage de chaque dialogue modal que la page ouvre (formulaire, éditeur de
    // BL, paiements, redépôt, annulation, pièce, journal) ; remplaçable par les tests
    std::function<int(QDialog &)> _executer = [](QDialog &dialogue) { return dialogue.exec(); };
    // Aperçu avant impression (parent, html, titre, reconstruction, options) ; remplaçable par les tests
    using Regenerer = std::function<QString(const QSet<QString> &)>;
    using OptionsMasquage = QList<std::pair<QString, QString>>;
    std::function<void(QWidget *, const QString &, const QString &, const Regenerer &, const OptionsMasquage &)>
        _apercu;

signals:
    void retour_clients();
    void donnees_modifiees();
    void ouvrir_documents(qint64 client_id);

private:
    // Information simple sur la page
    void _informer(const QString &titre, const QString &texte);
    // Ouvre le dialogue par _executer ; vrai quand il est accepté
    bool _accepte(QDialog &dialogue);
    // Rafraîchit la page puis prévient les autres pages
    void _apres_ecriture();

    // Étapes de la construction ; chacune rend sa disposition, posée à la fin
    QLayout *_creer_entete();
    QLayout *_creer_filtres();
    void _creer_tableau();
    QLayout *_creer_boutons();
};

} // namespace app::ui::onglet_fiche_client

// --- formulaire d'opération ---

#include <functional>

class QDialogButtonBox;
class QFormLayout;
class QPlainTextEdit;

namespace app::ui::widgets {
class ChampDecimal;
class ChoixActivite;
class LigneDate;
}

namespace app::ui::onglet_fiche_client {

// Filtre de la touche Entrée d'un champ : Retour ou Entrée lance l'action et
// s'arrête là (ni le champ ni le bouton par défaut du dialogue ne la voient).
class _EntreeRemplit : public QObject {
    Q_OBJECT
public:
    // Enfant du champ : vit aussi longtemps que lui
    _EntreeRemplit(QWidget *champ, std::function<void()> action);

    bool eventFilter(QObject *objet, QEvent *evenement) override;

    std::function<void()> _action;
};

// Formulaire d'une opération de tout type, nouvelle ou à modifier. Il n'écrit
// rien : accepté, l'appelant lit client_choisi, valeurs et propager_a.
class DialogueOperation : public QDialog {
    Q_OBJECT
    Q_CLASSINFO("unite", "app.ui.onglet_fiche_client")
public:
    // Sans client, il se choisit dans le formulaire ; sans opération, une nouvelle
    explicit DialogueOperation(QWidget *parent = nullptr,
                               const std::optional<commun::Enregistrement> &operation = std::nullopt,
                               std::optional<qint64> client_id = std::nullopt);

    // Champ de montant : 0 à 999 999 999,99, deux décimales, 0 montré vide
    static widgets::ChampDecimal *_montant(QWidget *parent = nullptr);
    // Types de livraison relus des réglages, le type montré gardé
    void _rafraichir_types_livraison();
    // Charge l'opération dans les champs ; rien : valeurs d'une nouvelle opération
    void _charger(const std::optional<commun::Enregistrement> &operation);
    // Valeur brute d'un champ : texte sans blancs aux bouts, ou nombre d'un montant
    commun::Valeur _valeur(const QString &cle) const;

    std::optional<qint64> client_choisi() const { return _client_id; }
    const commun::Enregistrement &valeurs() const { return _donnees; }
    const QList<qint64> &propager_a() const { return _propager_a; }

    // Règles des champs selon le type et le mode de paiement
    void mettre_a_jour_regles();
    // Vrai quand l'opération modifiée règle un impayé
    bool _reglement_impaye() const;
    // Libellé de la quantité selon l'unité de l'article (sans argument : l'article montré)
    void _maj_libelle_quantite(const std::optional<QString> &texte_article = std::nullopt);

    // Chèque ou effet : choix parmi ceux en attente, remplissage par le numéro
    void _remplir_titres_a_encaisser();
    void _titre_choisi();
    void autoremplir_instrument();
    void _entree_sur_numero();

    // Montant calculé, client choisi, activité et prix proposés
    void recalculer_montant();
    std::optional<qint64> _resoudre_client_choisi() const;
    void _maj_client_choisi();
    std::optional<qint64> _client_actuel_pour_tarif() const;
    void _suggerer_activite(const QString &texte_article);
    void _suggerer_prix();

    // Contrôles de l'enregistrement ; seul enregistrer accepte le dialogue
    void enregistrer();
    void _refuser(const QString &titre, const QString &message, const QString &champ = QString());
    bool _confirmer_stock(const commun::Enregistrement &donnees);
    // Peut reprendre dans donnees le montant et l'échéance déjà enregistrés
    bool _confirmer_titre_coherent(commun::Enregistrement &donnees);

    std::optional<commun::Enregistrement> operation;
    std::optional<qint64> _client_id;
    commun::Enregistrement _donnees;
    QList<qint64> _propager_a;
    std::optional<double> _prix_auto;
    // Le mode comptable interdit de changer le type de l'opération chargée
    bool _type_verrouille = false;

    QComboBox *champ_client = nullptr;
    // Champs de l'opération dans l'ordre des rangées, par nom de champ
    commun::TableOrdonnee<QWidget *> champs;
    QComboBox *titre_a_encaisser = nullptr;
    QPlainTextEdit *notes = nullptr;
    QFormLayout *formulaire = nullptr;
    QDialogButtonBox *boutons = nullptr;
    _EntreeRemplit *_entree_numero = nullptr;

private:
    void _creer_champs();
    // Vide un champ par ses setters ordinaires (les signaux partent)
    static void _vider(QWidget *widget);
    void _remplir_articles(QComboBox *article);
    void _remplir_sources(QComboBox *source, const QStringList &emplacements);
    void _relier();
    bool _valider_dates(commun::Enregistrement &donnees);
    bool _valider_paiement(commun::Enregistrement &donnees, const QString &type);
};

} // namespace app::ui::onglet_fiche_client
