// Barre de navigation de gauche des fenêtres principales des deux applications :
// elle remplace la barre d'onglets d'un QTabWidget et lui ajoute un en-tête de page.
#pragma once

#include "commun/enregistrement.h"

#include <QList>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QWidget>

class QButtonGroup;
class QFrame;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QTabWidget;
class QToolButton;
class QVBoxLayout;

namespace app::ui::navigation {

inline constexpr int LARGEUR_OUVERTE = 220;
inline constexpr int LARGEUR_RANGEE = 62;
// Réglage du poste : « 1 » barre rangée, « 0 » ressortie.
inline const QString CLE_RANGEE = QStringLiteral("navigation_rangee");

// Vrai quand le réglage dit la barre rangée ; faux pour toute erreur.
bool _lire_reglage();
// Enregistre l'état ; une erreur est ignorée.
void _ecrire_reglage(bool rangee);

// Barre de gauche (marque, boutons des pages par section, pied) et en-tête de
// la page montrée, autour des pages d'un QTabWidget. Une fiche de page par
// onglet : `titre` et `icone` obligatoires, `aide`, `section` et `ordre`
// (clé de tri, l'indice de l'onglet sinon) facultatifs.
class CadreNavigation : public QWidget {
    Q_OBJECT
public:
    // Lève ErreurValeur pour une fiche sans `titre` ou sans `icone`.
    CadreNavigation(QTabWidget *onglets, const QString &module, const QString &sous_titre,
                    const QList<commun::Enregistrement> &pages, QWidget *parent = nullptr);

    // Range (icônes seules) ou ressort la barre ; `memoriser` enregistre l'état.
    void ranger(bool rangee, bool memoriser = true);
    // Ajoute un widget au pied, au-dessus du bouton d'accueil : tout en haut du
    // pied avec `en_haut`, sinon juste au-dessus du bouton. Caché barre rangée.
    void ajouter_au_pied(QWidget *widget, bool en_haut = true);
    // Ajoute un widget à droite de l'en-tête de page.
    void ajouter_a_l_entete(QWidget *widget);
    // Montre les seuls boutons des onglets visibles, et les sections qui en gardent un.
    void synchroniser_visibilite();
    // L'en-tête et le bouton coché suivent la page courante.
    void _page_changee(int index);

    QTabWidget *onglets = nullptr;
    QList<commun::Enregistrement> pages;
    // Étiquette de chaque section et les onglets montrés sous elle.
    QList<QPair<QLabel *, QList<int>>> _sections;
    // Marque puis widgets ajoutés au pied, cachés barre rangée.
    QList<QPointer<QWidget>> _a_cacher_si_rangee;
    bool rangee = false;

    QFrame *barre = nullptr;
    // Largeur de la barre ressortie : LARGEUR_OUVERTE, ou plus quand un titre
    // en gras (entrée choisie) ou le sous-titre n'y tiendrait pas.
    int largeur_ouverte = LARGEUR_OUVERTE;
    QLabel *logo = nullptr;
    QWidget *_bloc_textes = nullptr;
    QButtonGroup *groupe = nullptr;
    QList<QPushButton *> boutons;  // par indice d'onglet
    QFrame *pied = nullptr;
    QVBoxLayout *disposition_pied = nullptr;
    QPushButton *bouton_accueil = nullptr;
    QFrame *entete = nullptr;
    QToolButton *bouton_ranger = nullptr;
    QLabel *titre = nullptr;
    QLabel *aide = nullptr;
    QHBoxLayout *zone_droite_entete = nullptr;

signals:
    void retour_accueil();

private:
    QWidget *construire_barre(const QString &module, const QString &sous_titre);
    QWidget *construire_liste();
    void construire_pied();
    void construire_entete();
    bool section_visible(const QList<int> &indices) const;
};

} // namespace app::ui::navigation
