// Boîte à outils commune aux écrans des deux applications
#pragma once

#include <QFrame>
#include <QLayout>
#include <QList>
#include <QString>

#include <optional>

class QLabel;

namespace app::ui::widgets {

// ---------------------------------------------------------------------------
// Rangée souple : une rangée horizontale qui passe à la ligne quand la place manque
// ---------------------------------------------------------------------------

class RangeeSouple : public QLayout {
    Q_OBJECT
public:
    explicit RangeeSouple(QWidget *parent = nullptr, int espacement = 8);
    ~RangeeSouple() override;

    // Vocabulaire de QHBoxLayout : facteurs d'étirement et alignements ignorés
    void addWidget(QWidget *widget, int facteur = 0, Qt::Alignment alignement = {});
    void insertWidget(int index, QWidget *widget, int facteur = 0, Qt::Alignment alignement = {});
    // La sous-disposition est posée sur un conteneur placé d'un seul bloc
    void addLayout(QLayout *sous_disposition, int _facteur = 0);
    // Un étirement ne laisse qu'un petit écart fixe de 18 px
    void addStretch(int _facteur = 0);
    void addSpacing(int taille);

    void addItem(QLayoutItem *element) override;
    int count() const override;
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;
    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int largeur) const override;
    void setGeometry(const QRect &rect) override;
    // Taille de la rangée tenue sur une seule ligne
    QSize sizeHint() const override;
    // Le plus grand minimum des éléments : la rangée se rétrécit jusqu'à son élément le plus large
    QSize minimumSize() const override;

private:
    QList<QLayoutItem *> _visibles() const;
    // Range les éléments ligne par ligne dans rect ; rend la hauteur utilisée
    int _disposer(const QRect &rect, bool simuler) const;

    QList<QLayoutItem *> _elements;
    int _esp;
};

// ---------------------------------------------------------------------------
// Carte chiffre : un titre, une valeur en gros, une ligne de détail facultative
// ---------------------------------------------------------------------------

class CarteChiffre : public QFrame {
    Q_OBJECT
public:
    explicit CarteChiffre(const QString &titre, const QString &aide = {}, QWidget *parent = nullptr);

    // detail absent : la ligne de détail reste telle quelle ; vide : elle est masquée
    void definir(const QString &texte, const std::optional<QString> &detail = std::nullopt,
                 const std::optional<QString> &couleur_texte = std::nullopt);

    QLabel *titre;
    QLabel *valeur;
    QLabel *detail;
};

} // namespace app::ui::widgets
