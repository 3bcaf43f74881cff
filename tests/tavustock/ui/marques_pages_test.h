// Ce que les fenêtres de TavuStock font recharger aux pages Inventaire,
// Comptage et Historique, lu sur des marques que leur rechargement efface.
#pragma once

#include "app/ui/widgets.h"
#include "tavustock/ui/onglet_comptage.h"
#include "tavustock/ui/onglet_historique.h"
#include "tavustock/ui/onglet_inventaire.h"

#include <QComboBox>
#include <QLabel>
#include <QSignalBlocker>
#include <QStringList>

namespace tests::stock {

inline const QString MARQUE_PAGE = QStringLiteral("·marque·");
inline const QString JOUR_MARQUE = QStringLiteral("1999-01-01");

// Une entrée en trop dans les listes, un texte dans les résumés, une date de
// début impossible : posés sans signal.
template <class Fenetre>
void marquer(Fenetre &f)
{
    {
        const QSignalBlocker bloque(f.onglet_inventaire->source);
        f.onglet_inventaire->source->addItem(MARQUE_PAGE);
    }
    f.onglet_inventaire->resume->setText(MARQUE_PAGE);
    {
        const QSignalBlocker bloque(f.onglet_comptage->article);
        f.onglet_comptage->article->addItem(MARQUE_PAGE);
    }
    {
        const QSignalBlocker bloque(f.onglet_historique->article);
        f.onglet_historique->article->addItem(MARQUE_PAGE);
    }
    f.onglet_historique->prix_detail->setText(MARQUE_PAGE);
    f.onglet_historique->date_debut->definir_iso(JOUR_MARQUE);
}

// {"actualiser_complet"} quand sources et tableau ont été rechargés,
// {"rafraichir"} pour le tableau seul, {} sinon.
inline QStringList vu_inventaire(const tavustock::ui::onglet_inventaire::OngletInventaire *inventaire)
{
    const bool sources = inventaire->source->findText(MARQUE_PAGE) < 0;
    const bool tableau = inventaire->resume->text() != MARQUE_PAGE;
    if (sources && tableau)
        return {QStringLiteral("actualiser_complet")};
    return tableau ? QStringList{QStringLiteral("rafraichir")} : QStringList{};
}

inline QStringList vu_comptage(const tavustock::ui::onglet_comptage::OngletComptage *comptage)
{
    return comptage->article->findText(MARQUE_PAGE) < 0 ? QStringList{QStringLiteral("recharger_listes")}
                                                         : QStringList{};
}

// Dans l'ordre : periode_annee, recharger_listes, rafraichir, pour ce qui a eu lieu.
inline QStringList vu_historique(const tavustock::ui::onglet_historique::OngletHistorique *historique)
{
    QStringList vu;
    if (historique->date_debut->valeur_iso() != JOUR_MARQUE)
        vu << QStringLiteral("periode_annee");
    if (historique->article->findText(MARQUE_PAGE) < 0)
        vu << QStringLiteral("recharger_listes");
    if (historique->prix_detail->text() != MARQUE_PAGE)
        vu << QStringLiteral("rafraichir");
    return vu;
}

}  // namespace tests::stock
