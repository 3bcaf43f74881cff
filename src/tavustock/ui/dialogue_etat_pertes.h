// Bilan des casses et pertes d'une période, valorisées au prix de revient
// actuel de leur article, et son impression.
#pragma once

#include "tavustock/depot.h"

#include <QDialog>
#include <QString>
#include <QStringList>

#include <utility>

class QCheckBox;
class QLabel;
class QPushButton;
class QTableWidget;

namespace app::ui::widgets {
class DateSaisie;
}

namespace tavustock::ui::dialogue_etat_pertes {

inline constexpr int COL_DATE = 0;
inline constexpr int COL_ARTICLE = 1;
inline constexpr int COL_DEPOT = 2;
inline constexpr int COL_QUANTITE = 3;
inline constexpr int COL_MOTIF = 4;
inline constexpr int COL_VALEUR = 5;
inline const QStringList ENTETES = {QStringLiteral("Date"),     QStringLiteral("Article"),
                                    QStringLiteral("Dépôt"),    QStringLiteral("Quantité"),
                                    QStringLiteral("Motif"),    QStringLiteral("Valeur (DH)")};
inline const QString NON_VALORISE = QStringLiteral("—");

// Deux décimales, espace entre milliers, virgule, sans unité.
QString fmt(double valeur);
// « 2024-05-03 » devient « 03/05/2024 » ; un texte sans trois parties reste tel quel.
QString _affichage_date(const QString &date_iso);

class DialogueEtatPertes : public QDialog {
    Q_OBJECT
public:
    explicit DialogueEtatPertes(QWidget *parent = nullptr);

    void _maj_etat_dates();
    // (début, fin) en AAAA-MM-JJ ; deux textes vides pour tout l'historique.
    std::pair<QString, QString> _periode() const;
    std::pair<QList<commun::Enregistrement>, tavustock::depot::TotauxPertes> _lignes_et_totaux() const;
    void rafraichir();
    QString html_document() const;
    void imprimer();

    QCheckBox *sans_periode = nullptr;
    app::ui::widgets::DateSaisie *date_debut = nullptr;
    app::ui::widgets::DateSaisie *date_fin = nullptr;
    QPushButton *bouton_actualiser = nullptr;
    QTableWidget *tableau = nullptr;
    QLabel *resume = nullptr;
    QPushButton *bouton_imprimer = nullptr;
    QPushButton *bouton_fermer = nullptr;
};

} // namespace tavustock::ui::dialogue_etat_pertes
