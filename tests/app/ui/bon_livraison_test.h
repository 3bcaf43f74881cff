// Bases des tests de l'éditeur de BL : base client prête, base de stock créée
// à la demande, et accès aux widgets de l'en-tête.
#pragma once

#include "app/liaison_test.h"

#include "app/depot.h"
#include "app/ui/dialogue_bon_livraison.h"
#include "app/ui/widgets.h"
#include "serveur_reseau.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>

namespace tests {

class BaseEditeurBL : public BaseLiaison {
protected:
    void TearDown() override
    {
        serveur_reseau::definir_session_active(nullptr);
        BaseLiaison::TearDown();
    }

    // Base de stock avec les dépôts donnés.
    static void stock_avec_depots(const QStringList &depots)
    {
        creer_base_stock();
        for (const QString &d : depots)
            tavustock::depot::creer_depot(d);
    }

    // Libellés de l'en-tête, de gauche à droite.
    static QStringList libelles_entete(const QDialog &d)
    {
        auto *grille = qobject_cast<QGridLayout *>(d.layout()->itemAt(0)->layout());
        QStringList libelles;
        for (int c = 0; grille && c < grille->columnCount(); ++c)
            if (QLayoutItem *item = grille->itemAtPosition(0, c))
                if (auto *l = qobject_cast<QLabel *>(item->widget()))
                    libelles.append(l->text());
        return libelles;
    }

    static QStringList textes(const QComboBox *combo)
    {
        QStringList t;
        for (int i = 0; i < combo->count(); ++i)
            t.append(combo->itemText(i));
        return t;
    }

    static QString entete_colonne(const QTableWidget *t, int c) { return t->horizontalHeaderItem(c)->text(); }
};

}  // namespace tests
