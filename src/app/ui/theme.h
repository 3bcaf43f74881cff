// Thème commun aux deux applications : jetons de couleur, palette, feuille de style,
// taille du texte et finition des tableaux et des boutons.
#pragma once
#include <QString>
#include <QAnyStringView>
#include <QStringView>
#include <array>
#include <initializer_list>
#include <utility>
#include <vector>

class QWidget;

namespace app::ui::theme {

// Table ordonnée des couleurs d'une variante : nom du jeton -> « #rrggbb »
class Jetons {
public:
    using Entree = std::pair<QString, QString>;

    Jetons() = default;
    Jetons(std::initializer_list<Entree> entrees) : m_entrees(entrees) {}
    explicit Jetons(std::vector<Entree> entrees) : m_entrees(std::move(entrees)) {}

    // Couleur du jeton ; std::out_of_range quand la table ne l'a pas
    const QString &at(QAnyStringView nom) const;
    bool contient(QAnyStringView nom) const;
    qsizetype size() const { return qsizetype(m_entrees.size()); }
    auto begin() const { return m_entrees.begin(); }
    auto end() const { return m_entrees.end(); }

private:
    const Entree *trouver(QAnyStringView nom) const;
    std::vector<Entree> m_entrees;
};

// Les deux variantes, « clair » puis « sombre », de 30 jetons chacune
extern const std::array<std::pair<QString, Jetons>, 2> JETONS;

// Tailles du texte, dans l'ordre de la fenêtre des réglages
inline constexpr std::array<std::pair<QStringView, double>, 4> ECHELLES_TEXTE{{
    {u"petit", 0.85},
    {u"normal", 1.0},
    {u"grand", 1.2},
    {u"tres_grand", 1.45},
}};
inline constexpr std::array<std::pair<QStringView, QStringView>, 4> LIBELLES_TEXTE{{
    {u"petit", u"Petit"},
    {u"normal", u"Normal"},
    {u"grand", u"Grand"},
    {u"tres_grand", u"Très grand"},
}};

// Jetons de la variante en vigueur (la table elle-même, sans copie)
const Jetons &jetons();

// Feuille de style globale écrite à partir des jetons (dessine les images manquantes)
QString feuille_de_style(const Jetons &j);

// Applique le thème « systeme », « clair » ou « sombre » (tout autre nom vaut « systeme »)
// à toute l'application ; sans QApplication, ne fait rien.
void appliquer(const QString &nom);

// Change la taille du texte (clé de ECHELLES_TEXTE, sinon 1.0) et réapplique le thème
void definir_echelle_texte(const QString &cle);
// Retient la taille du texte pour le prochain appliquer, sans rien réappliquer
void preparer_echelle_texte(const QString &cle);

// Rôle visuel d'un bouton d'après son texte : « primaire », « danger », « icone » ou vide
QString role_bouton(const QString &texte);

// Finit un tableau (lignes, en-tête, grille) ou un bouton poussoir (rôle) ; rien pour le reste
void finir_widget(QWidget *widget);

} // namespace app::ui::theme
