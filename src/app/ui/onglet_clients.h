// Page « Clients » de TavuClient : recherche, filtres, soldes, sélection et impression
#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>
#include <QWidget>

#include "commun/enregistrement.h"

#include <functional>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;

namespace app::ui::widgets {
class BoutonPlus;
class ChampDecimal;
}

namespace app::ui::onglet_clients {

// Première entrée du filtre des villes : aucune ville imposée
inline const QString TOUTES_LES_VILLES = QStringLiteral("Toutes les villes");

inline constexpr int COL_NOM = 0;
inline constexpr int COL_VILLE = 1;
inline constexpr int COL_COMMERCIAL = 2;
inline constexpr int COL_TELEPHONE = 3;
inline constexpr int COL_SOLDE = 4;
inline constexpr int COL_INSTANCE = 5;
inline constexpr int COL_OPERATIONS = 6;

// Fiche d'un client, nouveau ou à modifier : vérifie le nom puis accepte, n'écrit rien
class DialogueClient : public QDialog {
    Q_OBJECT
public:
    explicit DialogueClient(QWidget *parent = nullptr,
                            const std::optional<commun::Enregistrement> &client = std::nullopt);

    // Les onze champs tels que tapés : nom, code_client, ville, telephone, adresse,
    // ice, identifiant_fiscal, commercial, notes, solde_initial, instance_initiale
    commun::Enregistrement valeurs() const;
    // Refuse un nom vide ou déjà porté par un autre client, sinon accepte
    void enregistrer();

    std::optional<commun::Enregistrement> client;
    QLineEdit *nom = nullptr;
    QLineEdit *code_client = nullptr;
    QComboBox *ville = nullptr;
    QLineEdit *telephone = nullptr;
    QLineEdit *adresse = nullptr;
    QLineEdit *ice = nullptr;
    QLineEdit *identifiant_fiscal = nullptr;
    QComboBox *commercial = nullptr;
    QPlainTextEdit *notes = nullptr;
    widgets::ChampDecimal *solde_initial = nullptr;
    widgets::ChampDecimal *instance_initiale = nullptr;

private:
    void _remplir(const commun::Enregistrement &ligne);
};

class OngletClients : public QWidget {
    Q_OBJECT
    Q_CLASSINFO("unite", "app.ui.onglet_clients")
public:
    explicit OngletClients(QWidget *parent = nullptr);

    // En-têtes des sept colonnes, dans l'ordre
    static const QStringList COLONNES;

    // Recharge les villes du filtre en gardant celle choisie ; ne rafraîchit pas la liste
    void recharger_villes();
    // Recharge les commerciaux du filtre ; ne rafraîchit pas la liste
    void recharger_commerciaux();
    // Ville filtrée, "" pour « Toutes les villes »
    QString ville_choisie() const;
    // Ligne d'état de la copie sur clé USB
    void mettre_a_jour_copie();

    // Remplit le tableau et le résumé, resélectionne, adapte les boutons ;
    // sans effet pendant un remplissage
    void rafraichir();
    // Client de la ligne courante, ou rien
    std::optional<qint64> identifiant_selectionne() const;
    // Fiche actuelle de ce client dans la base, ou rien
    std::optional<commun::Enregistrement> client_selectionne() const;
    // Sélectionne la ligne du client quand il est listé
    void _reselectionner(std::optional<qint64> client_id);
    // Après un changement fait depuis la page : filtres, liste, puis signal
    void _apres_modification();
    // Liste imprimable des lignes affichées, chiffres relus à l'instant
    void imprimer();

    // Actions des boutons
    void nouveau_client();
    void modifier_client();
    void archiver_ou_reactiver();
    void supprimer_client();
    void ouvrir_fiche();
    void importer_clients();

    void _archives_changees();
    void _selection_changee();

    bool _remplissage = false;
    QLineEdit *recherche = nullptr;
    QComboBox *filtre_ville = nullptr;
    QComboBox *filtre_commercial = nullptr;
    QCheckBox *afficher_archives = nullptr;
    QTableWidget *tableau = nullptr;
    QPushButton *bouton_nouveau = nullptr;
    QPushButton *bouton_modifier = nullptr;
    QPushButton *bouton_archiver = nullptr;
    QPushButton *bouton_supprimer = nullptr;
    QPushButton *bouton_exporter = nullptr;
    QPushButton *bouton_importer = nullptr;
    QPushButton *bouton_ouvrir = nullptr;
    widgets::BoutonPlus *bouton_plus = nullptr;
    QLabel *resume = nullptr;
    QLabel *etat_copie = nullptr;

    // Nombre de remplissages du tableau, lu par les tests
    int _remplissages = 0;
    // Ouverture de l'aperçu (parent, html, titre), remplaçable par les tests
    std::function<void(QWidget *, const QString &, const QString &)> _ouvrir_apercu;

signals:
    void client_ouvert(qint64 client_id);
    void donnees_modifiees();

private:
    // Remplit tableau et résumé ; rend le client courant d'avant le remplissage
    std::optional<qint64> _remplir();
};

} // namespace app::ui::onglet_clients
