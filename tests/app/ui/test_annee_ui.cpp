// Choix de l'année de travail et pastille de l'en-tête, sur une vraie base client.
#include "app/ui/annee_ui.h"

#include "app/annee.h"
#include "app/config.h"
#include "app/depot_parametres.h"
#include "app/depot_test.h"
#include "support/ecriture_test.h"

#include <QComboBox>
#include <QDate>
#include <QFile>
#include <QLabel>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace annee = app::annee;
using app::ui::annee_ui::PastilleAnnee;
using app::ui::annee_ui::SelecteurAnnee;

namespace {

// Runs the year picker and the header badge against a real client database: which entries are
// listed, which one a stored setting selects, what a choice writes and announces, and what remains
// when tables are missing. Both widgets read the setting when they are built, so tests seed
// operations and settings first, or call recharger or actualiser afterwards. The stored value is
// then read back separately from what the widget displays.
class AnneeUi : public tests::BaseClientPrete {
protected:
    // Expected labels are derived from the current year, so the tests hold whatever year they run
    // in.
    const int Y = QDate::currentDate().year();
    QString an(int a) const { return QString::number(a); }
    // The default tells a setting that was never written from any stored value.
    static QString stocke() { return app::depot::parametre(annee::CLE, "<absent>"); }

    static void operations_en(const QList<int> &annees)
    {
        // The operations below refer to client 1, the id the first client gets in a new database.
        tests::ecrire(conn(), "INSERT INTO clients (nom, cree_le, modifie_le) VALUES ('Ali', '', '')");
        for (const int a : annees)
            tests::ecrire(conn(), "INSERT INTO operations (client_id, date_operation, type_operation, cree_le, modifie_le) "
                            "VALUES (1, ?, 'Paiement', '', '')",
                            {QString::number(a) + "-06-01"});
        conn().valider();
    }

    // (texte, donnée) de chaque entrée
    static QList<QPair<QString, QString>> entrees(const SelecteurAnnee &s)
    {
        QList<QPair<QString, QString>> resultat;
        for (int i = 0; i < s.liste->count(); ++i)
            resultat.append({s.liste->itemText(i), s.liste->itemData(i).toString()});
        return resultat;
    }
};

TEST_F(AnneeUi, ListeAnneeCouranteAnneesDesOperationsPuisToutes)
{
    // Inserted out of order on purpose: the current year comes first and is not repeated, then the
    // others from newest to oldest.
    operations_en({Y + 1, Y - 1, Y});
    SelecteurAnnee s;
    const QList<QPair<QString, QString>> attendu{{an(Y) + " (année en cours)", "auto"},
                                                 {an(Y + 1), an(Y + 1)},
                                                 {an(Y - 1), an(Y - 1)},
                                                 {"Toutes les années", "toutes"}};
    EXPECT_EQ(entrees(s), attendu);
    EXPECT_EQ(s.liste->currentIndex(), 0);
    EXPECT_EQ(s.liste->objectName(), "navAnnee");
    const auto *titre = s.findChild<QLabel *>("navSection");
    ASSERT_NE(titre, nullptr);
    EXPECT_EQ(titre->text(), "ANNÉE DE TRAVAIL");
    EXPECT_EQ(stocke(), "<absent>");  // la construction n'écrit rien
}

TEST_F(AnneeUi, ReglageStockeSelectionne)
{
    operations_en({Y - 1});
    struct Cas {
        QString reglage;
        int indice;       // entrée choisie
        QString texte;    // son texte
        int entrees;      // nombre d'entrées
    };
    // With operations in Y - 1 only, the usual list has three entries: current year, Y - 1, all
    // years. An unknown year such as 2019 is inserted at index 2 and pushes the last entry to 3.
    // The current year stored as a number still selects the first entry, whose data is "auto".
    const QList<Cas> cas{
        {"toutes", 2, "Toutes les années", 3},
        {an(Y - 1), 1, an(Y - 1), 3},
        {an(Y), 0, an(Y) + " (année en cours)", 3},   // l'année courante : la première entrée
        {"2019", 2, "2019", 4},                       // inconnue : juste avant « Toutes les années »
        {"n'importe quoi", 0, an(Y) + " (année en cours)", 3},
    };
    for (const Cas &c : cas) {
        SCOPED_TRACE(c.reglage.toStdString());
        app::depot::definir_parametre(annee::CLE, c.reglage);
        SelecteurAnnee s;
        EXPECT_EQ(s.liste->count(), c.entrees);
        EXPECT_EQ(s.liste->currentIndex(), c.indice);
        EXPECT_EQ(s.liste->currentText(), c.texte);
        EXPECT_EQ(s.liste->itemText(s.liste->count() - 1), "Toutes les années");
        EXPECT_EQ(stocke(), c.reglage);  // jamais réécrit
    }
}

TEST_F(AnneeUi, BaseIlisibleDeuxEntreesSeulement)
{
    // Neither the years nor the setting can be read now, so only the two entries that need no
    // table remain, and the current year is the fallback.
    conn().executer("DROP TABLE operations");
    conn().executer("DROP TABLE parametres");
    SelecteurAnnee s;
    const QList<QPair<QString, QString>> attendu{{an(Y) + " (année en cours)", "auto"},
                                                 {"Toutes les années", "toutes"}};
    EXPECT_EQ(entrees(s), attendu);
    EXPECT_EQ(s.liste->currentIndex(), 0);
    PastilleAnnee p;
    EXPECT_EQ(p.text(), "Année " + an(Y));
}

TEST_F(AnneeUi, RechargerNEcritRienNiNAnnonce)
{
    operations_en({Y - 1});
    app::depot::definir_parametre(annee::CLE, "toutes");
    SelecteurAnnee s;
    QSignalSpy change(&s, &SelecteurAnnee::change);
    // The connection's change count also reveals a rewrite of the same value, which reading the
    // setting back would not show.
    const qint64 avant = app::base_donnees::changements_connexion_principale().value_or(-1);
    s.recharger();
    s.recharger();
    EXPECT_EQ(change.count(), 0);
    EXPECT_EQ(app::base_donnees::changements_connexion_principale().value_or(-1), avant);
    EXPECT_EQ(s.liste->currentText(), "Toutes les années");
}

TEST_F(AnneeUi, ChoisirEnregistrePuisAnnonceUneFois)
{
    operations_en({Y - 1});
    app::depot::definir_parametre(annee::CLE, "toutes");
    SelecteurAnnee s;
    QSignalSpy change(&s, &SelecteurAnnee::change);

    // The index is set from code, so the picker reacts to any index change, not only to a user's
    // click. The list is current year, Y - 1, all years, and starts at index 2.
    s.liste->setCurrentIndex(1);  // l'année passée : fixée telle quelle
    EXPECT_EQ(stocke(), an(Y - 1));
    EXPECT_EQ(change.count(), 1);

    s.liste->setCurrentIndex(0);  // l'année en cours : « auto », qui suit le calendrier
    EXPECT_EQ(stocke(), "auto");
    EXPECT_EQ(change.count(), 2);
}

TEST_F(AnneeUi, EchecDEnregistrementSignaleSansAnnonce)
{
    SelecteurAnnee s;
    QSignalSpy change(&s, &SelecteurAnnee::change);
    // Dropped after the picker is built, so that loading succeeds and only the save fails.
    conn().executer("DROP TABLE parametres");
    // Without operations the list has just two entries, hence index 1. The choice stays displayed
    // although it was not saved.
    s.liste->setCurrentIndex(1);  // « Toutes les années »
    EXPECT_EQ(change.count(), 0);
    EXPECT_EQ(s.liste->currentText(), "Toutes les années");
    QFile journal(app::config::DOSSIER_DONNEES() + "/erreurs.log");
    ASSERT_TRUE(journal.open(QIODevice::ReadOnly));
    EXPECT_TRUE(journal.readAll().contains("parametres"));
}

TEST_F(AnneeUi, PastilleSuitLeReglage)
{
    PastilleAnnee p;
    EXPECT_EQ(p.text(), "Année " + an(Y));
    EXPECT_EQ(p.objectName(), "pastilleAnnee");
    EXPECT_EQ(p.toolTip(), "Année de travail : à changer en bas de la barre de gauche");
    app::depot::definir_parametre(annee::CLE, "toutes");
    // The badge rereads the setting here. It shows a fixed year such as 2025 even though no
    // operation exists for it.
    p.actualiser();
    EXPECT_EQ(p.text(), "Toutes les années");
    app::depot::definir_parametre(annee::CLE, "2025");
    p.actualiser();
    EXPECT_EQ(p.text(), "Année 2025");
}

} // namespace
