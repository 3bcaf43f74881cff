// Harmonisation des articles de la fenêtre de TavuClient ; le reste de la
// synchronisation est celui de FenetreSynchronisee.
#include "app/ui/fenetre_principale.h"

#include "app/liaison_stock.h"
#include "articles_communs.h"
#include "diagnostic.h"

namespace app::ui::fenetre_principale {

void FenetrePrincipale::_harmoniser_articles()
{
    // Les deux passes avalent déjà leurs erreurs ; rien ne doit sortir d'une minuterie.
    try {
        articles_communs::harmoniser_sans_erreur(true);
    } catch (...) {
        diagnostic::_trace(QStringLiteral("harmonisation des articles : ") + diagnostic::rapport_exception(std::current_exception()).message);
    }
    try {
        app::liaison_stock::reconcilier_sans_erreur();
    } catch (...) {
        diagnostic::_trace(QStringLiteral("mise en accord du stock : ") + diagnostic::rapport_exception(std::current_exception()).message);
    }
}

} // namespace app::ui::fenetre_principale
