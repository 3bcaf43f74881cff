#pragma once

#include "app/ui/widgets.h"
#include "commun/enregistrement.h"

#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

// Page « Transferts » de TavuStock : déplacer une quantité d'un article d'un
// dépôt à un autre en une fois, lister les transferts de l'année de travail
// et supprimer un transfert entier.
namespace tavustock::ui::onglet_transferts {

// En-têtes du tableau
inline const QStringList COLONNES = {QStringLiteral("Date"), QStringLiteral("N°"),     QStringLiteral("Article"),
                                     QStringLiteral("De"),   QStringLiteral("Vers"),   QStringLiteral("Quantité"),
                                     QStringLiteral("Notes")};

// « AAAA-MM-JJ… » -> « JJ/MM/AAAA » ; un texte qui n'a pas dix caractères
// après coupure reste tel quel. Même règle sur la page Mouvements.
QString _date_fr(const QVariant& date);

class OngletTransferts : public QWidget {
    Q_OBJECT
public:
    explicit OngletTransferts(QWidget* parent = nullptr);

    // Articles et dépôts actifs, sans article choisi, premier dépôt au départ,
    // deuxième à l'arrivée ; puis le tableau.
    void recharger_listes();
    // Transferts de l'année de travail et leur nombre
    void rafraichir();
    void enregistrer();
    void supprimer();

    // Article désigné par le texte du champ (code-barres, sinon nom), rien sinon
    std::optional<commun::Enregistrement> _article() const;
    void _afficher_disponible();

    QComboBox* article;
    QComboBox* depuis;
    QComboBox* vers;
    app::ui::widgets::ChampDecimal* quantite;
    app::ui::widgets::DateSaisie* date;
    QLineEdit* notes;
    QLabel* disponible;
    QGroupBox* groupe;
    QPushButton* bouton_enregistrer;
    QTableWidget* tableau;
    QLabel* titre;
    QLabel* resume;
    QPushButton* bouton_supprimer;
};

}  // namespace tavustock::ui::onglet_transferts
