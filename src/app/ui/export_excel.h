// Export d'un tableau vers un classeur Excel.
#pragma once
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>

class QMainWindow;
class QTableView;
class QWidget;

namespace app::ui::export_excel {

// Ce qu'une page exporte à la place de son tableau affiché : titre, en-têtes
// et lignes ; une cellule est un texte, un nombre ou absente (QVariant vide).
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

// Exporte le tableau (ou la page) dans un nouveau classeur .xlsx ; sans `chemin`,
// le demande à l'utilisateur. Rend le chemin écrit, rien sur abandon ou échec.
std::optional<QString> exporter(QWidget *parent, QTableView *vue = nullptr,
                                const QString &titre = QStringLiteral("Tableau"), QWidget *page = nullptr,
                                const std::optional<QString> &chemin = std::nullopt, bool ouvrir_apres = true);

// Provisoire : exporte le tableau de la page montrée par `fenetre` ; en
// attendant, la demande est seulement retenue (parent : la fenêtre).
std::optional<QString> exporter_onglet_courant(QWidget *fenetre);

// Provisoire : la dernière demande d'export reçue, tant que l'export lui-même
// n'existe pas ; les tests la lisent.
struct DemandeExport {
    QPointer<QWidget> parent;
    QPointer<QTableView> vue;
    QString titre;
    QPointer<QWidget> page;
    std::optional<QString> chemin;
    bool ouvrir_apres = true;
};
const std::optional<DemandeExport> &_derniere_demande();


} // namespace app::ui::export_excel
