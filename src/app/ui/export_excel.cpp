// Provisoire : l'export vers Excel n'existe pas encore ; la demande est
// retenue et rien n'est écrit.
#include "app/ui/export_excel.h"

#include <QTableView>
#include <QWidget>

namespace app::ui::export_excel {

namespace {
std::optional<DemandeExport> g_derniere;
} // namespace

std::optional<QString> exporter(QWidget *parent, QTableView *vue, const QString &titre, QWidget *page,
                                const std::optional<QString> &chemin, bool ouvrir_apres)
{
    g_derniere = DemandeExport{parent, vue, titre, page, chemin, ouvrir_apres};
    return std::nullopt;
}

std::optional<QString> exporter_onglet_courant(QWidget *fenetre) { return exporter(fenetre); }

const std::optional<DemandeExport> &_derniere_demande() { return g_derniere; }

} // namespace app::ui::export_excel
