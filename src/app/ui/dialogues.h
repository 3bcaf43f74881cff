// Dialogues de TavuClient sans module à eux
#pragma once

#include <QDialog>
#include <QString>

#include <functional>
#include <initializer_list>
#include <optional>
#include <variant>

class QCheckBox;
class QComboBox;
class QLabel;
class QLayout;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QTabWidget;
class QWidget;

namespace app::ui::widgets {
class ChampDecimal;
}

namespace app::ui::dialogues {

// Provisoire : import des clients depuis un tableur ; en attendant, une fenêtre
// modale vide qui n'écrit rien.
class DialogueImportClients : public QDialog {
    Q_OBJECT
public:
    explicit DialogueImportClients(QWidget *parent = nullptr);
};

// --- Journal des modifications ---

// Journal d'un client (ou de tous sans client), titré de son nom.
// Provisoire : la fenêtre, son filtre et les en-têtes du tableau, sans lignes.
class DialogueJournal : public QDialog {
    Q_OBJECT
public:
    DialogueJournal(QWidget *parent, std::optional<qint64> client_id, const QString &client_nom = QString());

    std::optional<qint64> client_id;
};

// --- Paramètres ---

// Pages de la fenêtre des paramètres : mêmes marges et espacements, éléments
// tassés en haut, défilement quand la page dépasse.
QScrollArea *_page_parametres(std::initializer_list<std::variant<QWidget *, QLayout *>> elements);
QLabel *_titre_section(const QString &texte);
QLabel *_style_aide(QLabel *etiquette);
QLabel *_aide_parametres(const QString &texte);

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

    void enregistrer();
    void choisir_logo();
    void retirer_logo();
    void choisir_fond();
    void retirer_fond();
    void _actualiser_apercus();

private:
    void _construire_entreprise_champs();
    QWidget *_construire_page_entreprise();
    void _construire_affichage_choix();
    QWidget *_construire_groupe_apparence();
    QWidget *_construire_page_affichage(QWidget *groupe_apparence);
    void _appliquer_acces();
};

} // namespace app::ui::dialogues
