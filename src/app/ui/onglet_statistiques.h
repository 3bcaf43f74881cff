// Page « Statistiques » de TavuClient : par client et sur une période, chiffre d'affaires,
// délai de paiement, encaissements, impayés et note sur 100, avec résumé et impression
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include "commun/enregistrement.h"

#include <optional>
#include <utility>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace app::ui::widgets {
class ChampDate;
}

namespace app::ui::onglet_statistiques {

inline const QString TOUTES_LES_VILLES = QStringLiteral("(Toutes)");

inline constexpr int COL_CLIENT = 0;
inline constexpr int COL_VILLE = 1;
inline constexpr int COL_COMMERCIAL = 2;
inline constexpr int COL_CA = 3;
inline constexpr int COL_DELAI = 4;
inline constexpr int COL_ENCAISSES = 5;
inline constexpr int COL_IMPAYES = 6;
inline constexpr int COL_MONTANT_ENCAISSE = 7;
inline constexpr int COL_NOTE = 8;
// Un délai au-delà est montré dans la couleur d'avertissement
inline constexpr int DELAI_LONG_JOURS = 60;

// Les neuf en-têtes, dans l'ordre des colonnes
extern const QStringList COLONNES;

// « 12,2 » : une décimale, moitié vers le pair, virgule ; « — » sans délai
QString _texte_delai(const std::optional<double> &delai);

class OngletStatistiques : public QWidget {
    Q_OBJECT
public:
    explicit OngletStatistiques(QWidget *parent = nullptr);

    // Villes, commerciaux, puis le tableau
    void actualiser_complet();
    void rafraichir();
    // Recharge les villes en gardant celle choisie ; ne rafraîchit pas
    void recharger_villes();
    QString ville_choisie() const;
    // (début, fin) ISO ; un côté vide est ouvert
    std::pair<QString, QString> _dates_filtre() const;
    void _periode_changee();
    void _periode_mois();
    void _periode_annee();
    void _fixer_periode(const QString &debut_iso, const QString &fin_iso);

    void _mettre_a_jour_resume(const QList<commun::Enregistrement> &lignes);
    // Page imprimable des lignes affichées, dans l'ordre de _lignes
    QString _html_impression() const;
    void imprimer();

    QList<commun::Enregistrement> _lignes;
    // Nombre de lectures des statistiques depuis la construction
    int _requetes = 0;

    QLineEdit *recherche = nullptr;
    QComboBox *filtre_ville = nullptr;
    QComboBox *filtre_commercial = nullptr;
    QCheckBox *inclure_archives = nullptr;
    QCheckBox *filtre_periode = nullptr;
    widgets::ChampDate *date_debut = nullptr;
    widgets::ChampDate *date_fin = nullptr;
    QPushButton *bouton_mois = nullptr;
    QPushButton *bouton_annee = nullptr;
    QPushButton *bouton_imprimer = nullptr;
    QTableWidget *tableau = nullptr;
    QLabel *resume = nullptr;
    QLabel *recap = nullptr;
};

} // namespace app::ui::onglet_statistiques
