// Page « Inventaire » : stock valorisé d'un jour au prix de revient, par
// source, avec le prix de revient saisi dans le tableau ; son impression et
// son export.
#pragma once

#include "app/ui/export_excel.h"
#include "commun/enregistrement.h"
#include "tavustock/depot.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QWidget>

#include <utility>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QTableWidgetItem;

namespace app::ui::widgets {
class DateSaisie;
}

namespace tavustock::ui::onglet_inventaire {

inline const QString TOUS_LES_DEPOTS = QStringLiteral("(Tous les dépôts)");
inline constexpr int COL_ARTICLE = 0;
inline constexpr int COL_UNITE = 1;
inline constexpr int COL_QTE = 2;
inline constexpr int COL_PRIX = 3;  // la seule colonne modifiable
inline constexpr int COL_VALEUR = 4;
inline const QStringList ENTETES = {QStringLiteral("Article"), QStringLiteral("Unité"),
                                    QStringLiteral("Quantité restante"), QStringLiteral("Prix de revient (DH)"),
                                    QStringLiteral("Valorisation (DH)")};
inline const QString NON_VALORISE = QStringLiteral("—");

// Deux décimales, espace entre milliers, virgule ; « -0,00 » garde son signe.
QString fmt(const QVariant &valeur);

using Lignes = QList<commun::Enregistrement>;

class OngletInventaire : public QWidget, public app::ui::export_excel::SourceExport {
    Q_OBJECT
public:
    explicit OngletInventaire(QWidget *parent = nullptr);

    // Sources actives ; garde la source choisie quand elle existe encore.
    void recharger_sources();
    void actualiser_complet();
    QString date_iso() const;
    QString date_affichee() const;
    // Lignes valorisées de la source, du jour et de la recherche, relues à chaque appel.
    std::pair<Lignes, tavustock::depot::TotauxInventaire> _lignes_valorisees() const;
    // (unité, total) avec « Mètre » d'abord, puis l'ordre des textes.
    static QList<std::pair<QString, double>> totaux_par_unite(const Lignes &lignes);
    static QString texte_total_unite(const QString &unite, double total);
    void rafraichir();
    void _remplir_ligne(int rang, const commun::Enregistrement &ligne);
    // Prix de revient saisi dans le tableau : lu, vérifié, enregistré.
    void _prix_change(QTableWidgetItem *item);

    // Lignes dont la quantité n'est pas nulle (à 1e-9 près), et les totaux.
    std::pair<Lignes, tavustock::depot::TotauxInventaire> lignes_a_imprimer() const;
    QString html_document() const;
    app::ui::export_excel::DonneesExport donnees_export() const override;
    void imprimer();

    QLineEdit *recherche = nullptr;
    QComboBox *source = nullptr;
    app::ui::widgets::DateSaisie *date_inventaire = nullptr;
    QPushButton *imprimer_btn = nullptr;
    QTableWidget *tableau = nullptr;
    QLabel *info = nullptr;
    QLabel *resume = nullptr;
    bool _chargement = false;
};

} // namespace tavustock::ui::onglet_inventaire
