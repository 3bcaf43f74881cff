// Éditeur de BL : suivi des lignes, lignes de bon, totaux et stock.
#include "app/ui/dialogue_bon_livraison.h"

#include "app/ui/widgets.h"

#include <QComboBox>
#include <QLabel>

namespace app::ui::dialogue_bon_livraison {

namespace interne {

QString _unite(const QString &)
{
    return {};
}

} // namespace interne

void DialogueBonLivraison::_article_change(LigneEditeur &, const QString &) {}
void DialogueBonLivraison::_maj_unite_ligne(LigneEditeur &) {}
std::optional<qint64> DialogueBonLivraison::_client_actuel() const { return _client_id; }
void DialogueBonLivraison::_suggerer_prix_ligne(LigneEditeur &) {}
void DialogueBonLivraison::_client_change() {}
void DialogueBonLivraison::_supprimer_ligne(LigneEditeur &) {}
void DialogueBonLivraison::_appliquer_source_defaut() {}
std::optional<qint64> DialogueBonLivraison::_resoudre_client() const { return _client_id; }
QList<Enregistrement> DialogueBonLivraison::_donnees_lignes() const { return {}; }
void DialogueBonLivraison::_recalculer() {}
void DialogueBonLivraison::_afficher_stock(QLabel *, const Enregistrement &, double) {}

} // namespace app::ui::dialogue_bon_livraison
