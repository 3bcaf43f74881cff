// Échéancier de tous les clients : chèques, effets et paiements directs en
// attente, par état et par délai, avec encaissement, impayé et impression.
#pragma once

#include "app/depot_echeancier.h"
#include "app/depot_jeton.h"

#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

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
class DateSaisie;
}  // namespace app::ui::widgets

namespace app::ui::onglet_echeancier {

// Libellé de la vue -> états gardés, dans l'ordre de la liste.
extern const QList<std::pair<QString, QStringList>> VUES;
extern const QStringList COLONNES;
inline constexpr int COL_ECHEANCE = 0;
inline constexpr int COL_CLIENT = 1;
inline constexpr int COL_MODE = 2;
inline constexpr int COL_NUMERO = 3;
inline constexpr int COL_MONTANT = 4;
inline constexpr int COL_ETAT = 5;
inline constexpr int COL_REMIS = 6;
inline constexpr int COL_DELAI = 7;

// Délai d'un titre : texte, niveau (« retard », « proche » ou vide) et jours
// signés jusqu'à l'échéance effective ; rien pour un titre sans délai.
struct Delai {
    QString texte;
    QString niveau;
    std::optional<int> jours;
    friend bool operator==(const Delai &, const Delai &) = default;
};
Delai qualifier_delai(const calculs::EtatInstrument &ligne, const QString &aujourdhui_iso);

// Encaissement ou retour impayé d'un chèque ou d'un effet en attente.
class DialogueEncaissementTitre : public QDialog {
    Q_OBJECT
public:
    DialogueEncaissementTitre(QWidget *parent, const QVariantMap &titre);

    QString date_iso() const;

    bool impaye = false;
    widgets::DateSaisie *date = nullptr;
    QPushButton *bouton_encaisse = nullptr;
    QPushButton *bouton_impaye = nullptr;
};

class OngletEcheancier : public QWidget {
    Q_OBJECT
public:
    explicit OngletEcheancier(QWidget *parent = nullptr);

    void rafraichir();
    // Vue, recherche et période remises à zéro : tous les titres en retard se voient.
    void reinitialiser_filtres();
    // « retard », « proche » ou « impayes » : met les titres concernés en évidence et
    // rend leur nombre.
    int montrer(const QString &quoi);
    // Titres en attente en retard des clients non archivés, quels que soient les filtres ;
    // recompté seulement quand le jour ou les données de la base ont changé.
    int nombre_en_retard();

    // Lignes gardées par les filtres, dans l'ordre de l'échéancier.
    QList<depot::LigneEcheancier> _lignes() const;
    // Page imprimée des lignes affichées.
    QString html_impression() const;

    void _selection_changee();
    void action_titre();
    void encaisser();
    void marquer_regle();
    void ouvrir_fiche();
    void imprimer();

    QComboBox *vue = nullptr;
    QLineEdit *recherche = nullptr;
    QCheckBox *inclure_archives = nullptr;
    QCheckBox *filtre_periode = nullptr;
    widgets::ChampDate *date_debut = nullptr;
    widgets::ChampDate *date_fin = nullptr;
    QPushButton *bouton_mois = nullptr;
    QPushButton *bouton_annee = nullptr;
    QTableWidget *tableau = nullptr;
    QLabel *resume = nullptr;
    QPushButton *bouton_exporter = nullptr;
    QPushButton *bouton_regle = nullptr;
    QPushButton *bouton_ouvrir = nullptr;

    QList<depot::LigneEcheancier> _lignes_affichees;

signals:
    void client_ouvert(qint64 client_id);

private:
    // Dernier compte des retards, avec le jour et le jeton des données qui le valent.
    struct CompteRetards {
        QString jour;
        depot::JetonDonnees jeton;
        int nombre = 0;
    };
    std::optional<CompteRetards> _retards;

    std::pair<QString, QString> _dates_filtre() const;
    void _periode_changee();
    void _date_choisie();
    void _fixer_periode(const QString &debut_iso, const QString &fin_iso);
    void _periode_mois();
    void _periode_annee();
    void _alerter_fenetre();
};

}  // namespace app::ui::onglet_echeancier
