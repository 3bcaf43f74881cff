#pragma once

#include <QColor>
#include <QHeaderView>
#include <QPointer>
#include <QString>
#include <QTableWidgetItem>
#include <QVariant>

#include <map>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

class QTableWidget;
class QWidget;

// Petits outils des tableaux et des questions des écrans de TavuStock.
// La boîte à outils du client a des fonctions de mêmes noms, mais d'autres
// couleurs et une autre boîte de question : ne pas mélanger les deux.
namespace tavustock::ui::widgets {

// Couleurs d'état : nom -> (thème clair, thème sombre), en "#rrggbb".
extern const std::map<QString, std::pair<QString, QString>> COULEURS;

// Vrai quand la couleur de fond des vues (rôle Base) a une clarté HSL sous 128.
bool est_theme_sombre();

// Couleur d'état « alerte », « proche » ou « ok » pour le thème du moment ;
// un autre nom lève commun::ErreurValeur.
QColor couleur(const QString& nom);

// Question Oui/Non ; vrai seulement si l'utilisateur choisit le bouton oui.
// Entrée choisit « non » sauf avec defaut_oui ; Échap et la fermeture aussi.
bool confirmer(QWidget* parent, const QString& titre, const QString& message,
               bool avertissement = false, bool defaut_oui = false,
               const QString& oui = QStringLiteral("Oui"), const QString& non = QStringLiteral("Non"));

// Garde de portée : pendant le remplissage, toutes les colonnes passent en
// mode Interactive ; à la sortie (normale ou par exception) chaque colonne
// retrouve son mode. Évite le recalcul des largeurs à chaque cellule.
class RemplissageRapide {
public:
    explicit RemplissageRapide(QTableWidget* tableau);
    ~RemplissageRapide();
    RemplissageRapide(const RemplissageRapide&) = delete;
    RemplissageRapide& operator=(const RemplissageRapide&) = delete;

private:
    QPointer<QHeaderView> entete_;
    std::vector<QHeaderView::ResizeMode> modes_;
};

[[nodiscard]] RemplissageRapide remplissage_rapide(QTableWidget* tableau);

// Clé de tri d'une cellule : un nombre ou un texte.
using CleTri = std::variant<double, QString>;

// Cellule triée selon sa clé et non selon son texte. Sans clé, le texte
// replié (casse Unicode complète) ; la clé ne suit pas un setText ultérieur.
class ItemTri : public QTableWidgetItem {
public:
    explicit ItemTri(const QString& texte, std::optional<CleTri> cle_tri = std::nullopt);
    ItemTri(const QString& texte, double cle_tri);

    const CleTri& cle() const { return cle_; }

    // Nombres par valeur, textes par points de code ; un nombre face à un
    // texte : leurs formes texte ("3.0" pour 3).
    bool operator<(const QTableWidgetItem& autre) const override;

private:
    CleTri cle_;
};

// Cellule numérique : « 1 234,50 », alignée à droite, triée sur la valeur
// exacte. Un texte se lit avec un point décimal ; le reste vaut 0.
ItemTri* item_nombre(const QVariant& valeur, int decimales = 2);

}  // namespace tavustock::ui::widgets
