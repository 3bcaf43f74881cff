// Fenêtre « En attente et sans suite » : pièces en attente de livraison,
// devis refusés et commandes annulées, BL annulés et leur rétablissement.
#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

#include <optional>

class QCheckBox;
class QLabel;
class QPushButton;
class QTabWidget;
class QTableWidget;
class QTableWidgetItem;

namespace app::ui::dialogue_en_attente {

inline constexpr int ONGLET_ATTENTE = 0;
inline constexpr int ONGLET_SANS_SUITE = 1;
inline constexpr int ONGLET_BL_ANNULES = 2;

inline const QStringList COLONNES_ATTENTE = {
    QStringLiteral("Date"),    QStringLiteral("Type"),           QStringLiteral("N°"),
    QStringLiteral("Client"),  QStringLiteral("Montant"),        QStringLiteral("Reste à livrer"),
    QStringLiteral("Statut"),  QStringLiteral("En attente depuis")};
inline const QStringList COLONNES_SANS_SUITE = {QStringLiteral("Date"),   QStringLiteral("Type"),
                                                QStringLiteral("N°"),     QStringLiteral("Client"),
                                                QStringLiteral("Montant"), QStringLiteral("Statut")};
inline const QStringList COLONNES_BL = {QStringLiteral("Date du BL"), QStringLiteral("N° BL"),
                                        QStringLiteral("Client"),     QStringLiteral("Montant"),
                                        QStringLiteral("Annulé le"),  QStringLiteral("Motif")};
// Âge au-delà duquel une pièce en attente est signalée.
inline constexpr int JOURS_ALERTE = 30;

// « aujourd'hui », « depuis 1 jour », « depuis N jours » ; "" sans âge.
QString texte_depuis(std::optional<qint64> jours);

// Tableau en lecture seule, une rangée choisie à la fois, trié ; la colonne
// `etirer` prend la place restante.
QTableWidget *_tableau(const QStringList &colonnes, int etirer);

class DialogueEnAttente : public QDialog {
    Q_OBJECT
public:
    explicit DialogueEnAttente(QWidget *parent = nullptr, int onglet = ONGLET_ATTENTE);

    void rafraichir();
    // Borne basse des onglets « Sans suite » et « BL annulés » : "" pour toutes les années.
    QString _depuis() const;
    QTableWidget *_tableau_courant() const;
    QTableWidgetItem *_ligne_choisie() const;
    void _selection_changee();
    void _ouvrir_fiche();
    void _retablir();

    QTabWidget *onglets = nullptr;
    QTableWidget *tableau_attente = nullptr;
    QTableWidget *tableau_sans_suite = nullptr;
    QTableWidget *tableau_bl = nullptr;
    QLabel *resume_attente = nullptr;
    QLabel *resume_sans_suite = nullptr;
    QLabel *resume_bl = nullptr;
    QCheckBox *case_toutes_annees = nullptr;
    QPushButton *bouton_fiche = nullptr;
    QPushButton *bouton_retablir = nullptr;

signals:
    void client_ouvert(qint64 client_id);
    void donnees_modifiees();
};

} // namespace app::ui::dialogue_en_attente
