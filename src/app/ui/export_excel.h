// Export d'un tableau affiché vers un classeur Excel mis en forme : ce que
// l'écran montre (colonnes visibles dans leur ordre, lignes non filtrées),
// montants, quantités et dates rendus en vrais nombres et vraies dates.
#pragma once
#include "commun/erreurs.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>

class QTabWidget;
class QTableView;
class QWidget;

namespace app::ui::export_excel {

// Ce qu'une page exporte à la place de son tableau affiché : titre, en-têtes
// et lignes. Une case est absente (QVariant vide), un texte, un réel, un
// entier, une date (QDate) ou une date et heure (QDateTime).
struct DonneesExport {
    QString titre;
    QStringList entetes;
    QList<QVariantList> lignes;
};

// Page qui fournit ses propres données d'export ; l'export la cherche en
// remontant les parents du tableau exporté.
class SourceExport {
public:
    virtual ~SourceExport() = default;
    virtual DonneesExport donnees_export() const = 0;
};

// Une page nomme son tableau principal par la propriété Qt « tableau »
// (un QTableView ou un QTableWidget) :
//     Q_PROPERTY(QTableWidget *tableau MEMBER tableau)
// Une fenêtre montre ses pages dans `onglets` (FenetreGardee) ou dans un
// QTabWidget enfant nommé « onglets » ; celle du stock a une classe de
// l'espace de noms « tavustock:: ».

// Ce que capture donnees_du_tableau : en-têtes et lignes de cases.
struct Capture {
    QStringList entetes;
    QList<QVariantList> lignes;
};

// Texte affiché rendu en réel, en date (QDate) ou en texte rogné ; un blanc
// donne une case absente ; une valeur qui n'est pas un texte revient telle quelle.
QVariant convertir(const QVariant &texte);

// Colonnes visibles dans l'ordre affiché, lignes visibles non vides, cases converties.
Capture donnees_du_tableau(const QTableView *vue);

// Tableau à exporter pour la page : son « tableau » visible, sinon le plus
// grand tableau visible qui a un modèle, sinon le plus grand caché ; nul sinon.
QTableView *tableau_principal(QWidget *page);

// Le plus proche widget, `widget` compris puis ses parents, qui est une SourceExport.
QWidget *_source_personnalisee(QWidget *widget);

// Conteneur des pages de la fenêtre, nul quand elle n'en a pas.
QTabWidget *onglets_de(QWidget *fenetre);

// Accès au fichier refusé par le système (fichier ouvert dans un autre programme...).
class AccesRefuse : public commun::ErreurFichier {
public:
    using commun::ErreurFichier::ErreurFichier;
};

// Écrit le classeur (titre, ligne de date, en-têtes, lignes) à `chemin`, en
// remplaçant un fichier existant ; AccesRefuse ou commun::ErreurFichier sinon.
void ecrire_xlsx(const QString &chemin, const QString &titre, const QStringList &entetes,
                 const QList<QVariantList> &lignes);

// Exporte la source personnalisée, le tableau `vue` ou celui de `page` ; sans
// `chemin`, le demande à l'utilisateur. Rend le chemin écrit, rien sur
// abandon, échec (annoncé) ou absence de tableau (annoncée).
std::optional<QString> exporter(QWidget *parent, QTableView *vue = nullptr,
                                const QString &titre = QStringLiteral("Tableau"), QWidget *page = nullptr,
                                const std::optional<QString> &chemin = std::nullopt, bool ouvrir_apres = true);

// Exporte la page montrée par `fenetre`, titrée « TavuClient - <onglet> »
// ou « TavuStock - <onglet> ».
std::optional<QString> exporter_onglet_courant(QWidget *fenetre);

// Nom de feuille tiré du titre, et fichier proposé pour un titre à la date du jour.
QString _nom_feuille(const QString &titre);
QString _chemin_propose(const QString &titre);

} // namespace app::ui::export_excel
