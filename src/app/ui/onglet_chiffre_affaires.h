// Page « Chiffre d'affaires » de TavuClient : CA par client sur une période, filtres,
// clients cochés, récapitulatifs par commercial et par activité, rapport imprimable
#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QWidget>

#include "commun/enregistrement.h"

#include <map>
#include <utility>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace app::ui::widgets {
class BoutonPlus;
class ChampDate;
}

namespace app::ui::onglet_chiffre_affaires {

// Première entrée du filtre des villes : aucune ville imposée
inline const QString TOUTES_LES_VILLES = QStringLiteral("(Toutes)");

inline constexpr int COL_CLIENT = 0;
inline constexpr int COL_VILLE = 1;
inline constexpr int COL_COMMERCIAL = 2;
inline constexpr int COL_CASE = 3;
inline constexpr int COL_CA = 4;

// Une ligne du récapitulatif par commercial
struct LigneRecapCommercial {
    QString nom;
    double ca = 0.0;
    int nb_clients = 0;
    friend bool operator==(const LigneRecapCommercial &, const LigneRecapCommercial &) = default;
};
using RecapCommerciaux = QList<LigneRecapCommercial>;
// (activité, CA), « Non classé » en dernier
using RecapActivites = QList<std::pair<QString, double>>;

class OngletChiffreAffaires : public QWidget {
    Q_OBJECT
public:
    explicit OngletChiffreAffaires(QWidget *parent = nullptr);

    // Recharge les villes du filtre en gardant celle choisie ; ne rafraîchit pas
    void recharger_villes();
    // Rechargement complet : listes des filtres puis tableau
    void actualiser_complet();
    void _periode_changee();
    void _dates_modifiees();
    // (début, fin) ISO ; un côté vide est ouvert
    std::pair<QString, QString> _dates_selectionnees() const;
    void _montrer_detail(bool visible);
    // Ce que couvre le chiffre affiché : filtres actifs puis période, joints par « · »
    QString _description_filtres() const;
    // Ville du filtre, "" pour toutes
    QString _ville() const;

    // Clic sur un en-tête : tri par cette colonne, sens inversé au second clic
    void _trier(int colonne);
    // Rafraîchissement gardé : rien pendant un autre
    void rafraichir();
    void _rafraichir_tableau();

    // Case de la ligne, nullptr quand la cellule n'en a pas
    QCheckBox *_case_ligne(int rang) const;
    void _capturer_selection();
    void _gerer_tout(bool coche);
    void _selection_changee(int rang, qint64 client_id);
    void _synchroniser_tout();

    // Chaque client réparti sur toutes les activités, hors filtre d'activité
    static RecapActivites _calculer_recap_activites(const QList<commun::Enregistrement> &clients,
                                                    const std::map<qint64, QList<commun::Enregistrement>> &groupes,
                                                    const QString &date_debut, const QString &date_fin);
    // CA de _ca par commercial, avec le nombre de clients
    RecapCommerciaux _calculer_recap(const QList<commun::Enregistrement> &clients) const;
    void _mettre_a_jour_resume();

    // Page imprimable des clients affichés, dans l'ordre de l'écran
    QString _html_rapport() const;
    void imprimer();

    // État de la page
    QList<qint64> identifiants;
    QSet<qint64> selection_ids;
    bool _actualisation = false;
    std::map<qint64, double> _ca;
    QSet<qint64> _connus;
    std::pair<int, bool> _tri{COL_CLIENT, true};
    RecapCommerciaux _recap;
    RecapActivites _recap_activites;
    // Nombre de remplissages du tableau depuis la construction
    int _remplissages = 0;

    QLineEdit *recherche = nullptr;
    QComboBox *filtre_ville = nullptr;
    QComboBox *filtre_commercial = nullptr;
    QComboBox *filtre_activite = nullptr;
    QCheckBox *inclure_archives = nullptr;
    QCheckBox *filtre_periode = nullptr;
    widgets::ChampDate *date_debut = nullptr;
    widgets::ChampDate *date_fin = nullptr;
    QCheckBox *tout_selectionner = nullptr;
    QPushButton *bouton_actualiser = nullptr;
    QPushButton *bouton_exporter = nullptr;
    widgets::BoutonPlus *bouton_plus = nullptr;
    QTableWidget *tableau = nullptr;
    QLabel *resume = nullptr;
    QLabel *recap_commerciaux = nullptr;
    QLabel *recap_activites = nullptr;
    QLabel *ca_affiche = nullptr;
    QLabel *ca_selectionne = nullptr;
    QLabel *titre_ca_affiche = nullptr;
    QLabel *filtres_resume = nullptr;
    QLabel *titre_selection = nullptr;
    QCheckBox *voir_detail = nullptr;
    QWidget *bloc_selection = nullptr;

private:
    double _ca_de(qint64 client_id) const;
    void _remplir_ligne(int rang, const commun::Enregistrement &client);
};

} // namespace app::ui::onglet_chiffre_affaires
