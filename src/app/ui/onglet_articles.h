// Page « Articles » des deux applications : tout le catalogue commun, filtres,
// prix de base modifiable dans le tableau, archivage, réactivation, suppression.
#pragma once

#include "catalogue_articles.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>
#include <stdexcept>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QTableWidgetItem;

namespace app::ui::onglet_articles {

inline constexpr int COL_ARTICLE = 0;
inline constexpr int COL_CATEGORIE = 1;
inline constexpr int COL_UNITE = 2;
inline constexpr int COL_STOCK = 3;
inline constexpr int COL_SOURCES = 4;
inline constexpr int COL_PRIX = 5;
inline constexpr int COL_SPECIAUX = 6;
inline constexpr int COL_SEUIL = 7;
inline constexpr int COL_REVIENT = 8;
inline constexpr int COL_CODE = 9;

// En-têtes des dix colonnes, dans l'ordre
extern const QStringList ENTETES;
// Filtre d'état : (libellé, clé passée à catalogue_articles::filtrer)
extern const QList<QPair<QString, QString>> ETATS;

inline const QString SUFFIXE_ARCHIVE = QStringLiteral("  (archivé)");
inline const QString AIDE_PRIX = QStringLiteral("Double-cliquez pour changer le prix de base (vide = aucun prix).");

// « 1 234,50 » : deux décimales, arrondi exact (0.125 -> « 0,12 »)
QString _nombre(double v);
// Un texte est lu avec un point décimal ; ce qui ne se lit pas vaut 0
QString _nombre(const QString &v);
// Vrai quand la connexion principale de la base client est ouverte
bool _base_ouverte();
// L'unité telle qu'elle s'écrit dans tous les écrans (« Mètre », « Quantité »),
// « — » pour une unité vide
QString _texte_unite(const QString &unite);

// Prix tapé dans le tableau : rien pour un texte vide, sinon le nombre lu.
// ErreurPrixSaisi avec le message à montrer quand il ne se lit pas ou est négatif.
class ErreurPrixSaisi : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
std::optional<double> _lire_prix(const QString &texte);

class OngletArticles : public QWidget {
    Q_OBJECT
public:
    explicit OngletArticles(QWidget *parent = nullptr);

    // Choix des filtres de catégorie et de source, sans rechargement
    void recharger_listes();
    // Recharge les fiches puis réaffiche
    void rafraichir();
    // « Tout afficher » : filtres et recherche remis à zéro, un seul rechargement
    void effacer_filtres();
    // Fiches chargées que la recherche et les filtres laissent passer
    QList<catalogue_articles::FicheCatalogue> fiches_affichees() const;
    // Reconstruit le tableau et la ligne de résumé depuis les fiches chargées
    void _afficher();
    std::optional<QString> article_selectionne() const;
    // Sélectionne la ligne de ce nom exact ; faux quand aucune ligne ne le porte
    bool selectionner(const QString &nom);
    std::optional<catalogue_articles::FicheCatalogue> _fiche_selectionnee() const;
    void _maj_boutons();
    void _maj_tout_afficher();
    // Après chaque changement : listes, fiches, sélection, puis le signal
    void _apres_modification(const QString &nom = QString());
    void _cellule_modifiee(QTableWidgetItem *item);
    void archiver_selection();
    void supprimer_selection();

    // --- Fiche de l'article ---
    // Écrites dans onglet_articles_fiche.cpp (dialogue de la fiche), qui
    // branche aussi « Nouvel article… », « Modifier… » et le double-clic.
    void _double_clic(QTableWidgetItem *item);
    void nouvel_article();
    void modifier_selection();
    // Branche les trois ouvertures de la fiche (appelée par le constructeur)
    void _brancher_fiche();
    // --- fin de la fiche de l'article ---

    bool _chargement = false;
    QList<catalogue_articles::FicheCatalogue> _fiches;
    QLineEdit *recherche = nullptr;
    QComboBox *filtre_categorie = nullptr;
    QComboBox *filtre_source = nullptr;
    QComboBox *filtre_etat = nullptr;
    QPushButton *bouton_tout_afficher = nullptr;
    QPushButton *bouton_nouveau = nullptr;
    QPushButton *bouton_modifier = nullptr;
    QPushButton *bouton_archiver = nullptr;
    QPushButton *bouton_supprimer = nullptr;
    QTableWidget *tableau = nullptr;
    QLabel *resume = nullptr;
    bool _lecture_seule = false;

signals:
    void donnees_modifiees();

private:
    void _recharger_listes();
    void _rafraichir();
    bool _selectionner(const QString &nom);
};

}  // namespace app::ui::onglet_articles
