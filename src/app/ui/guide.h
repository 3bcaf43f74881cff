// Fenêtre du guide de TavuGestion (Aide > Guide, F1) : rubriques à gauche,
// rubrique choisie à droite, recherche au-dessus, copie de tout le guide.
#pragma once

#include "app/guide_texte.h"

#include <QDialog>
#include <QList>
#include <QString>

#include <memory>

class QLabel;
class QLineEdit;
class QListWidget;
class QTextBrowser;

namespace app::ui::guide {

using app::guide_texte::Rubrique;

class DialogueGuide : public QDialog {
    Q_OBJECT
public:
    // `module` « tavustock » ouvre sur la première page de TavuStock ; toute
    // autre valeur sur celle de TavuClient.
    explicit DialogueGuide(QWidget *parent = nullptr, const QString &module = QStringLiteral("tavuclient"));

    // Terme cherché : le texte du champ de recherche sans ses blancs aux bouts
    QString _motif() const;
    // Montre la rubrique `rang`, ou vide le volet hors des rangs existants
    void _afficher(int rang);
    // Applique le terme à la liste, à la ligne de résultat et au volet
    void _filtrer();
    // Met tout le guide (en Markdown) dans le presse-papiers, quoi que cache la recherche
    void copier_tout();

    const QList<Rubrique> &rubriques() const { return _rubriques; }
    QLineEdit *recherche() const { return _recherche; }
    QLabel *resultat_recherche() const { return _resultat_recherche; }
    QListWidget *liste() const { return _liste; }
    QTextBrowser *texte() const { return _texte; }

private:
    const QList<Rubrique> _rubriques;
    QLineEdit *_recherche = nullptr;
    QLabel *_resultat_recherche = nullptr;
    QListWidget *_liste = nullptr;
    QTextBrowser *_texte = nullptr;
};

// Ouvre un nouveau guide en modal et le rend une fois fermé
std::unique_ptr<DialogueGuide> ouvrir(QWidget *parent = nullptr, const QString &module = QStringLiteral("tavuclient"));

// Rang de la première rubrique dont le titre commence par « TavuStock »
// (module « tavustock ») ou « TavuClient » (tout autre module) ; 0 sans elle.
int _rang_initial(const QList<Rubrique> &rubriques, const QString &module);

// HTML d'une rubrique : titre en <h2> jamais surligné, puis sous-titres,
// puces et paragraphes du corps, avec le terme surligné.
QString _html_rubrique(const QString &titre, const QString &corps, const QString &motif = QString());

// Le texte brut échappé pour le HTML, chaque occurrence du terme (casse
// ignorée, accents gardés) enveloppée d'un surlignage.
QString _surligner(const QString &texte, const QString &motif);

} // namespace app::ui::guide
