#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

#include <array>
#include <optional>

class QEvent;
class QHBoxLayout;
class QLabel;
class QPdfView;
class QPushButton;
class QShortcut;
class QVBoxLayout;
class QWidget;

// Zoom des aperçus avant impression : barre « Zoom : − 100 % + Page entière
// Largeur », Ctrl + molette et raccourcis clavier, sur une vue PDF (facteur de
// la vue) ou sur le texte enrichi de repli (taille de sa police).
namespace app::ui::zoom_apercu {

// Paliers croissants ; le premier et le dernier bornent tout facteur.
inline constexpr std::array<double, 15> PALIERS = {0.25, 0.33, 0.5, 0.67, 0.75, 0.9, 1.0, 1.1,
                                                   1.25, 1.5, 1.75, 2.0, 2.5, 3.0, 4.0};

class Zoom : public QObject {
    Q_OBJECT
public:
    // Sans parent, la vue possède le contrôleur. Les raccourcis vont à la
    // fenêtre de la vue : la vue doit déjà y être placée.
    explicit Zoom(QWidget* vue, QObject* parent = nullptr);
    ~Zoom() override;

    // La barre de zoom, à placer au-dessus du document.
    QHBoxLayout* barre();

    void zoomer();
    void dezoomer();
    void page_entiere();
    void largeur();

    // Ctrl + molette sur la vue : un palier par cran, sans défilement.
    bool eventFilter(QObject* objet, QEvent* evenement) override;

    QWidget* vue;
    double facteur = 1.0;
    QLabel* etiquette;
    QPushButton* bouton_moins;
    QPushButton* bouton_plus;
    QPushButton* bouton_page;
    QPushButton* bouton_largeur;

private:
    void _appliquer(double facteur);
    void _afficher(const QString& texte = QString());

    QPdfView* _pdf;  // nul en mode texte
    std::optional<double> _taille_base;
    QList<QPointer<QShortcut>> _raccourcis;
    QList<QPointer<QWidget>> _commandes;
};

// Crée le contrôleur de `vue`, insère sa barre en première ligne de
// `disposition` et le rend ; il vit autant que la vue.
Zoom* installer(QWidget* vue, QVBoxLayout* disposition);

}  // namespace app::ui::zoom_apercu
