// Page « Chiffre d'affaires » prête à tester : base client neuve, toutes les années,
// clients et opérations écrits par les vraies écritures.
#pragma once

#include "app/ui/onglet_chiffre_affaires.h"

#include "app/annee.h"
#include "app/config.h"
#include "app/depot_clients.h"
#include "app/depot_operations.h"
#include "app/depot_test.h"

#include <QAction>
#include <QComboBox>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>

namespace tests {

namespace oca = app::ui::onglet_chiffre_affaires;

// Seeds a client database through the application's own write functions, then reads the turnover
// page back through its table, its id list and its menus. A test creates a client first, because
// an operation needs the id that comes back, and then checks the page by row and column. The
// helpers are static and keep no state of their own: what they write goes to the database.
class PageCA : public tests::BaseClientPrete {
protected:
    void SetUp() override
    {
        // The base must be set up first, so that the year setting applies to this test's database.
        BaseClientPrete::SetUp();
        app::annee::definir(QStringLiteral("toutes"));
    }

    static qint64 client(const QString &nom, const QString &ville = {}, const QString &commercial = {})
    {
        return app::depot::creer_client({{"nom", nom}, {"ville", ville}, {"commercial", commercial}});
    }
    static void operation(qint64 client_id, const QString &type, const QString &date, double montant,
                          const QString &activite = {})
    {
        commun::Enregistrement donnees{{"date_operation", date}, {"type_operation", type}, {"activite", activite}};
        // Only a payment fills montant_paye, along with its mode. Any other type, credit notes
        // included, stores its amount under montant_livraison with the sign it was given.
        if (type == app::config::TYPE_PAIEMENT) {
            donnees.definir("mode_paiement", "Espèce");
            donnees.definir("montant_paye", montant);
        } else {
            donnees.definir("montant_livraison", montant);
        }
        app::depot::creer_operation(client_id, donnees);
    }
    static void livraison(qint64 id, const QString &date, double montant, const QString &activite = {})
    {
        operation(id, app::config::TYPE_LIVRAISON, date, montant, activite);
    }
    static void avoir(qint64 id, const QString &date, double montant, const QString &activite = {})
    {
        operation(id, app::config::TYPE_AVOIR_FINANCIER, date, montant, activite);
    }

    static QString cellule(const oca::OngletChiffreAffaires &p, int rang, int col)
    {
        return p.tableau->item(rang, col)->text();
    }
    static QStringList colonne(const oca::OngletChiffreAffaires &p, int col = oca::COL_CLIENT)
    {
        QStringList l;
        for (int r = 0; r < p.tableau->rowCount(); ++r)
            l << cellule(p, r, col);
        return l;
    }
    static int rang_de(const oca::OngletChiffreAffaires &p, qint64 id)
    {
        // Usable as a row for cellule only while identifiants follows the table's order; an absent
        // id gives -1.
        return static_cast<int>(p.identifiants.indexOf(id));
    }
    static void choisir(QComboBox *combo, const QString &texte)
    {
        const int i = combo->findText(texte);
        // A fatal assertion leaves only this helper: the calling test goes on with the previous
        // selection.
        ASSERT_GE(i, 0) << texte.toStdString();
        combo->setCurrentIndex(i);
    }
    static void choisir_donnee(QComboBox *combo, const QString &donnee)
    {
        const int i = combo->findData(donnee);
        ASSERT_GE(i, 0) << donnee.toStdString();
        combo->setCurrentIndex(i);
    }
    static QStringList entrees_menu(QPushButton *bouton)
    {
        // Emitted by hand so that entries filled in on opening exist without showing the menu.
        emit bouton->menu()->aboutToShow();
        QStringList l;
        for (QAction *a : bouton->menu()->actions())
            l << a->text();
        return l;
    }
};

} // namespace tests
