// Dialogues de TavuClient sans module à eux
#pragma once

#include <QDialog>
#include <QString>
#include <QList>
#include <QStringList>

#include "app/import_clients.h"
#include "commun/enregistrement.h"

#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLayout;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QGroupBox;
class QScrollArea;
class QSpinBox;
class QVBoxLayout;
class QTabWidget;
class QWidget;

namespace app::ui::widgets {
class ChampDecimal;
}

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace app::ui::dialogues {

// Import des clients depuis un tableur : aperçu de l'analyse, une décision par
// client déjà présent, puis import confirmé et compte rendu.
class DialogueImportClients : public QDialog {
    Q_OBJECT
public:
    explicit DialogueImportClients(QWidget *parent = nullptr);

    static constexpr int COL_LIGNE = 0;
    static constexpr int COL_NOM = 1;
    static constexpr int COL_VILLE = 2;
    static constexpr int COL_COMMERCIAL = 3;
    static constexpr int COL_STATUT = 4;
    static constexpr int COL_ACTION = 5;

    void choisir_fichier();
    // Analyse le fichier ; un refus est montré et l'état précédent reste.
    void charger(const QString &chemin);
    void _remplir_tableau();
    // Statut de la ligne et, pour un client déjà présent, sa liste de décision.
    std::pair<QString, QComboBox *> _statut_et_action(const app::import_clients::LigneImport &entree);
    void importer();

    std::vector<app::import_clients::LigneImport> _lignes;
    std::map<int, QComboBox *> _combos_decision;
    QLineEdit *chemin = nullptr;
    QPushButton *bouton_parcourir = nullptr;
    QLabel *intro = nullptr;
    QTableWidget *tableau = nullptr;
    QLabel *resume = nullptr;
    QPushButton *bouton_importer = nullptr;
    QPushButton *bouton_fermer = nullptr;
};

// --- Journal des modifications ---

// Journal des modifications en lecture seule, le plus récent d'abord : celui d'un client
// (titré de son nom), ou tout le journal sans client ; filtré à chaque frappe.
class DialogueJournal : public QDialog {
    Q_OBJECT
public:
    DialogueJournal(QWidget *parent, std::optional<qint64> client_id, const QString &client_nom = QString());

    static const QStringList COLONNES;

    // Relit les lignes avec le filtre tel que tapé
    void charger();

    std::optional<qint64> client_id;
    QLineEdit *recherche = nullptr;
    QTableWidget *tableau = nullptr;
    QLabel *resume = nullptr;
};

// --- Paramètres ---

// Pages de la fenêtre des paramètres : mêmes marges et espacements, éléments
// tassés en haut, défilement quand la page dépasse.
QScrollArea *_page_parametres(std::initializer_list<std::variant<QWidget *, QLayout *>> elements);
QLabel *_titre_section(const QString &texte);
QLabel *_style_aide(QLabel *etiquette);
QLabel *_aide_parametres(const QString &texte);
// Adresse IPv4 de ce poste sur le réseau local (celle de la route vers
// `sonde`, sans rien envoyer ; sinon celle du nom de la machine), "" sans
// réseau. Ne lève jamais.
QString _adresse_reseau_locale(const QString &sonde = QStringLiteral("10.255.255.255"), quint16 port = 1);

// Fenêtre « Paramètres » des deux applications : entreprise et documents,
// listes, affichage, réseau, sauvegarde ; rien n'est enregistré avant
// « Enregistrer ». Les onglets qu'un compte ne peut pas changer sont cachés.
class DialogueParametres : public QDialog {
    Q_OBJECT
public:
    explicit DialogueParametres(QWidget *parent = nullptr);

    // Onglets : Entreprise, Listes, Affichage, Réseau, Sauvegarde.
    QTabWidget *onglets = nullptr;
    bool _admin = false;
    std::optional<QString> _nouveau_dossier;

    // Entreprise et documents
    QLineEdit *entreprise = nullptr;
    widgets::ChampDecimal *tva = nullptr;
    QPlainTextEdit *pied_documents = nullptr;
    QCheckBox *logo_documents = nullptr;
    QLabel *apercu_logo_entreprise = nullptr;

    // Listes
    QPlainTextEdit *commerciaux = nullptr;
    QPlainTextEdit *activites = nullptr;
    QPlainTextEdit *types_livraison = nullptr;
    QLabel *texte_articles = nullptr;
    QPushButton *bouton_ouvrir_articles = nullptr;

    // Réseau
    QComboBox *mode_poste = nullptr;
    QLineEdit *adresse_principal = nullptr;
    QWidget *_label_adresse_principal = nullptr;
    QLabel *info_adresse_ce_poste = nullptr;

    // Sauvegarde
    QCheckBox *usb_actif = nullptr;
    QLabel *usb_etat = nullptr;
    QPushButton *usb_choisir = nullptr;
    QSpinBox *usb_intervalle = nullptr;
    QSpinBox *usb_copies = nullptr;
    QCheckBox *drive_actif = nullptr;
    QLabel *drive_etat = nullptr;
    QPushButton *drive_choisir = nullptr;
    QSpinBox *drive_intervalle = nullptr;
    QSpinBox *drive_copies = nullptr;
    QGroupBox *groupe_drive = nullptr;
    QString _dossier_drive;
    QGroupBox *_groupe_sante = nullptr;
    QVBoxLayout *_sante_lignes = nullptr;

    // Affichage
    QComboBox *theme = nullptr;
    QComboBox *taille_texte = nullptr;
    QComboBox *unite_travail = nullptr;
    QLineEdit *nom_utilisateur = nullptr;
    QLabel *apercu_fond = nullptr;
    QPushButton *bouton_choisir_fond = nullptr;
    QPushButton *bouton_retirer_fond = nullptr;
    QLabel *apercu_logo = nullptr;
    QPushButton *bouton_choisir_logo = nullptr;
    QPushButton *bouton_retirer_logo = nullptr;
    QComboBox *position_logo = nullptr;

    // Images choisies ou retirées, appliquées seulement à l'enregistrement.
    std::optional<QString> _nouveau_fond;
    bool _retirer_fond_demande = false;
    std::optional<QString> _nouveau_logo;
    bool _retirer_logo_demande = false;

    // Choix d'une image : (titre, filtre) -> chemin, vide si annulé ; la boîte
    // de Qt par défaut.
    std::function<QString(const QString &, const QString &)> choisir_image;
    // Choix d'un dossier : (titre, dossier de départ) -> chemin, vide si annulé.
    std::function<QString(const QString &, const QString &)> choisir_dossier;

    void enregistrer();
    void choisir_logo();
    void retirer_logo();
    void choisir_fond();
    void retirer_fond();
    void _actualiser_apercus();
    void ouvrir_articles();
    void _maj_visibilite_adresse_principal();
    // Vrai quand l'enregistrement peut continuer ; avant qu'un principal qui
    // a des données devienne secondaire : mot de confirmation, adresse
    // essayée, sauvegarde complète et base connue notée.
    bool _confirmer_passage_en_secondaire();
    void _afficher_etat_usb();
    void choisir_dossier_usb();
    void _afficher_etat_drive();
    void choisir_dossier_drive();
    QGroupBox *_construire_sante();
    void _actualiser_sante();

private:
    void _construire_listes_champs();
    QWidget *_construire_page_listes();
    void _construire_reseau_champs();
    QWidget *_construire_page_reseau();
    QGroupBox *_construire_groupe_usb();
    void _construire_groupe_drive();
    QWidget *_construire_page_sauvegarde(QGroupBox *groupe_usb);
    void _construire_entreprise_champs();
    QWidget *_construire_page_entreprise();
    void _construire_affichage_choix();
    QWidget *_construire_groupe_apparence();
    QWidget *_construire_page_affichage(QWidget *groupe_apparence);
    void _appliquer_acces();
};

// --- Classement des opérations par activité ---

// Donne une activité, client par client, aux opérations de chiffre d'affaires qui n'en ont pas
class DialogueClassement : public QDialog {
    Q_OBJECT
public:
    explicit DialogueClassement(QWidget *parent = nullptr);

    static const QStringList COLONNES;

    // Met dans chaque ligne l'activité montrée par « Mettre tous les clients en : »
    void remplir_tout();
    // Confirme puis classe les clients choisis, et ferme
    void enregistrer();

    QList<commun::Enregistrement> _lignes;
    QList<QComboBox *> choix;
    int classees = 0;
    QLabel *intro = nullptr;
    QComboBox *tout_mettre = nullptr;
    QPushButton *bouton_tout = nullptr;
    QTableWidget *tableau = nullptr;
    QLabel *vide = nullptr;
    QPushButton *bouton_enregistrer = nullptr;
    QPushButton *bouton_fermer = nullptr;
};

// --- Contrôle des données ---

// Anomalies de toute la base et correction des dates lisibles mal écrites
class DialogueControle : public QDialog {
    Q_OBJECT
public:
    explicit DialogueControle(QWidget *parent = nullptr);

    static const QStringList COLONNES;

    // Relance le contrôle et refait le tableau et le résumé
    void analyser();
    // Confirme, corrige les dates, puis relance le contrôle
    void corriger_dates();

    // Dates réécrites par cette fenêtre
    int corrections = 0;
    QLabel *intro = nullptr;
    QTableWidget *tableau = nullptr;
    QPushButton *bouton_dates = nullptr;
    QPushButton *bouton_relancer = nullptr;
    QPushButton *bouton_fermer = nullptr;
};

} // namespace app::ui::dialogues
