// Page « Devis et commandes » : liste des devis et bons de commande, filtres,
// ouverture, statut, suppression et transformations.
#pragma once

#include "commun/enregistrement.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>
#include <utility>

class QComboBox;
class QDialog;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTableWidget;

namespace app::ui::widgets {
class BoutonPlus;
} // namespace app::ui::widgets

namespace app::ui::onglet_documents {

using commun::Enregistrement;

inline const QStringList COLONNES = {
    QStringLiteral("Date"),   QStringLiteral("Type"),           QStringLiteral("N°"),
    QStringLiteral("Client"), QStringLiteral("Montant"),        QStringLiteral("Statut"),
    QStringLiteral("Reste à livrer"), QStringLiteral("Échéance / livraison"), QStringLiteral("BL lié")};
inline constexpr int COL_DATE = 0;
inline constexpr int COL_TYPE = 1;
inline constexpr int COL_NUMERO = 2;
inline constexpr int COL_CLIENT = 3;
inline constexpr int COL_MONTANT = 4;
inline constexpr int COL_STATUT = 5;
inline constexpr int COL_RESTE = 6;
inline constexpr int COL_LIMITE = 7;
inline constexpr int COL_BL = 8;

// Statut -> nom de couleur du thème
inline const QList<std::pair<QString, QString>> COULEURS_STATUT = {
    {QStringLiteral("Accepté"), QStringLiteral("avance")},
    {QStringLiteral("Transformé en BL"), QStringLiteral("archive")},
    {QStringLiteral("Livrée"), QStringLiteral("archive")},
    {QStringLiteral("Refusé"), QStringLiteral("alerte")},
    {QStringLiteral("Annulée"), QStringLiteral("alerte")},
    {QStringLiteral("En attente"), QStringLiteral("proche")},
    {QStringLiteral("En cours"), QStringLiteral("type_livraison")},
    {QStringLiteral("Partiellement livrée"), QStringLiteral("proche")},
    {QStringLiteral("Partiellement livré"), QStringLiteral("proche")}};

class OngletDocuments : public QWidget {
    Q_OBJECT
public:
    explicit OngletDocuments(QWidget *parent = nullptr);

    // Filtre sur un client (rien : tous) puis rafraîchit.
    void filtrer_client(std::optional<qint64> client_id);
    void nouveau(const QString &genre);
    void modifier();
    void imprimer();
    void _ouvrir_fiche();

    // Pièces listées selon les filtres et l'année de travail.
    QList<Enregistrement> _pieces_affichees() const;
    void rafraichir();
    // La pièce de la rangée courante, relue ; rien sans rangée courante.
    std::optional<Enregistrement> piece_selectionnee() const;
    void _selection_changee();
    void _preparer_menu_statut();
    void _changer_statut(const QString &statut);
    void supprimer();

    // Pièces des rangées choisies, dans l'ordre de la sélection, sans doublon.
    QList<Enregistrement> pieces_selectionnees() const;
    void transformer_en_bl();
    void transformer_en_commande();

    std::optional<qint64> _filtre_client;
    QLineEdit *recherche = nullptr;
    QComboBox *filtre_genre = nullptr;
    QComboBox *filtre_statut = nullptr;
    QLabel *etiquette_client = nullptr;
    QPushButton *bouton_tous_clients = nullptr;
    QPushButton *bouton_en_attente = nullptr;
    QTableWidget *tableau = nullptr;
    QPushButton *bouton_devis = nullptr;
    QPushButton *bouton_commande = nullptr;
    QPushButton *bouton_modifier = nullptr;
    QPushButton *bouton_imprimer = nullptr;
    QPushButton *bouton_transformer = nullptr;
    QPushButton *bouton_en_commande = nullptr;
    QPushButton *bouton_statut = nullptr;
    QPushButton *bouton_fiche = nullptr;
    QPushButton *bouton_supprimer = nullptr;
    QMenu *menu_statut = nullptr;
    widgets::BoutonPlus *bouton_plus = nullptr;
    QLabel *resume = nullptr;

    // Ouvre un dialogue modal ; remplaçable par les tests.
    std::function<int(QDialog &)> _executer;

signals:
    void client_ouvert(qint64 client_id);
    void donnees_modifiees();
    void ouvrir_en_attente(int onglet);
};

} // namespace app::ui::onglet_documents
