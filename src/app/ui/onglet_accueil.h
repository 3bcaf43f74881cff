// Page d'accueil de TavuClient : tableau de bord des chiffres du mois, de l'argent dû,
// des chèques et effets à suivre, des devis en attente et deux courtes listes
#pragma once

#include <QColor>
#include <QFrame>
#include <QLabel>
#include <QList>
#include <QString>
#include <QWidget>

#include <optional>
#include <utility>

class QScrollArea;
class QVBoxLayout;

namespace app::ui::onglet_accueil {

// Jours après aujourd'hui des échéances proches de la page
inline constexpr int NB_JOURS_PROCHES = 7;
// Lignes au plus de chaque liste
inline constexpr int NB_LIGNES_LISTES = 5;

// Étiquette qui raccourcit son texte par « … » à droite quand la place manque,
// le texte entier en bulle d'aide
class LabelTronque : public QLabel {
    Q_OBJECT
public:
    explicit LabelTronque(const QString &texte = {}, QWidget *parent = nullptr);

    // Masque QLabel::setText : tout texte passe par le raccourci
    void setText(const QString &texte);
    QString texte_complet() const { return _texte_complet; }

protected:
    void resizeEvent(QResizeEvent *evenement) override;

private:
    void _raccourcir();

    QString _texte_complet;
};

// Tuile du tableau de bord : légende, chiffre en gros, ligne de détail, barre d'accent
class CarteMetrique : public QFrame {
    Q_OBJECT
public:
    explicit CarteMetrique(const QString &titre, QWidget *parent = nullptr);

    // Chiffre déjà mis en forme ; une couleur teinte les trois textes, sans couleur ils
    // reprennent leur style de départ
    void definir(const QString &valeur_texte, const QString &sous_texte = {},
                 const std::optional<QColor> &couleur_texte = std::nullopt);

    QLabel *libelle = nullptr;
    LabelTronque *valeur = nullptr;
    QLabel *sous_texte = nullptr;

protected:
    void paintEvent(QPaintEvent *evenement) override;
};

// Tuile qui signale un clic gauche
class CarteCliquable : public CarteMetrique {
    Q_OBJECT
public:
    explicit CarteCliquable(const QString &titre, const QString &aide = {}, QWidget *parent = nullptr);

signals:
    void clique();

protected:
    void mouseReleaseEvent(QMouseEvent *evenement) override;
};

// Carte titrée d'une courte liste : texte à gauche, valeur en gras à droite
class BlocListe : public QFrame {
    Q_OBJECT
public:
    explicit BlocListe(const QString &titre, QWidget *parent = nullptr);

    // Remplace toutes les lignes ; liste vide : « Aucune donnée pour l'instant. »
    void definir_lignes(const QList<std::pair<QString, QString>> &paires);

    QLabel *titre = nullptr;
    QVBoxLayout *_disposition_lignes = nullptr;
    QLabel *vide = nullptr;
};

// (premier jour, dernier jour) ISO du mois
std::pair<QString, QString> _premier_et_dernier_jour(int annee, int mois);
// (année, mois) du mois d'avant
std::pair<int, int> _mois_precedent(int annee, int mois);

class OngletAccueil : public QWidget {
    Q_OBJECT
public:
    explicit OngletAccueil(QWidget *parent = nullptr);

    // Relit tous les chiffres et les deux listes
    void rafraichir();
    void _definir_carte_ca(double ca_mois, double ca_mois_precedent);
    void _definir_cartes_en_attente();

    QLabel *sous_titre = nullptr;
    QLabel *titre = nullptr;
    CarteMetrique *carte_ca = nullptr;
    CarteMetrique *carte_solde = nullptr;
    CarteCliquable *carte_impayes = nullptr;
    CarteCliquable *carte_echeances = nullptr;
    CarteCliquable *carte_attente = nullptr;
    CarteCliquable *carte_sans_suite = nullptr;
    BlocListe *bloc_echeances = nullptr;
    BlocListe *bloc_top_clients = nullptr;
    QScrollArea *zone = nullptr;

signals:
    // « impayes » ou « proche »
    void ouvrir_echeancier(const QString &quoi);
    // 0 : devis et commandes en attente, 1 : sans suite
    void ouvrir_en_attente(int onglet);
};

} // namespace app::ui::onglet_accueil
