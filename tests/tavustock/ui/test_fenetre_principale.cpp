// Fenêtre principale de TavuStock : table des pages, navigation, fenêtre
// gardée et travailleur de synchronisation.
#include "tavustock/ui/fenetre_principale.h"

#include "app/ui/icones.h"
#include "app/ui/navigation.h"
#include "app/ui/onglet_articles.h"
#include "ecran_mouvements_test.h"
#include "serveur_reseau.h"
#include "sync_moteur.h"

#include <QDir>
#include <QEventLoop>
#include <QJsonObject>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <stdexcept>

namespace fp = tavustock::ui::fenetre_principale;
using namespace tests::stock;
using sync_moteur::ResumeSynchronisation;

namespace {

TEST(PagesTavuStock, NeufPagesDansLOrdreDesOnglets)
{
    struct Ligne {
        int indice;
        const char *icone, *titre, *section;
        QVariant ordre;
        const char *aide;
    };
    const QList<Ligne> attendu{
        {fp::ONGLET_STOCK, "stock", "Stock", "Stock", {},
         "Ce qu'il vous reste de chaque article, dans chaque dépôt ou magasin."},
        {fp::ONGLET_MOUVEMENTS, "mouvements", "Mouvements", "Stock", {},
         "Les entrées et sorties de marchandise. Enregistrez ici un arrivage, une sortie ou une casse."},
        {fp::ONGLET_REAPPRO, "reappro", "Réapprovisionnement", "Suivi", {},
         "Les articles qui passent sous le seuil choisi : il est temps d'en racheter."},
        {fp::ONGLET_INVENTAIRE, "inventaire", "Inventaire", "Suivi", {},
         "La valeur de votre stock (quantité × prix de revient), sur la période choisie."},
        {fp::ONGLET_COMPTAGE, "comptage", "Comptage", "Suivi", {},
         "Comptez ce qu'il y a réellement en rayon : le logiciel corrige le stock."},
        {fp::ONGLET_FOURNISSEURS, "fournisseurs", "Fournisseurs", "Achats", 7.0,
         "Vos fournisseurs et vos achats (quantités, prix d'achat)."},
        {fp::ONGLET_TRANSFERTS, "transfert", "Transferts", "Stock", 1.5,
         "Déplacer de la marchandise d'un dépôt à un autre (magasin → dépôt, dépôt → magasin)."},
        {fp::ONGLET_HISTORIQUE, "historique", "Historique article", "Suivi", 2.5,
         "Tout ce qui est entré et sorti pour un article, sur la période choisie, et son prix moyen d'achat."},
        {fp::ONGLET_ARTICLES, "articles", "Articles", "Stock", 0.5,
         "Tous vos articles au même endroit : catégorie, stock de chaque source, prix. Modifié ici, changé partout."},
    };
    ASSERT_EQ(fp::PAGES_TAVUSTOCK.size(), attendu.size());
    const QStringList dessins = app::ui::icones::noms();
    for (int i = 0; i < attendu.size(); ++i) {
        const Ligne &l = attendu[i];
        const commun::Enregistrement &page = fp::PAGES_TAVUSTOCK[i];
        SCOPED_TRACE(l.titre);
        EXPECT_EQ(l.indice, i);
        EXPECT_EQ(page.cles(), l.ordre.isValid() ? (QStringList{"icone", "titre", "section", "ordre", "aide"})
                                                 : (QStringList{"icone", "titre", "section", "aide"}));
        EXPECT_EQ(page["icone"].toString(), QString::fromUtf8(l.icone));
        EXPECT_EQ(page["titre"].toString(), QString::fromUtf8(l.titre));
        EXPECT_EQ(page["section"].toString(), QString::fromUtf8(l.section));
        EXPECT_EQ(page["aide"].toString(), QString::fromUtf8(l.aide));
        if (l.ordre.isValid()) {
            EXPECT_DOUBLE_EQ(page["ordre"].toDouble(), l.ordre.toDouble());
        }
        // Un dessin du jeu, pas l'image de repli d'un nom inconnu
        EXPECT_TRUE(dessins.contains(page["icone"].toString()));
        EXPECT_FALSE(app::ui::icones::icone(page["icone"].toString()).isNull());
    }
}

// Une passe sur un vrai fil, la fin reçue sur le fil principal en file d'attente.
class Travailleur : public ::testing::Test {
protected:
    void TearDown() override { sync_moteur::_definir_passe_provisoire({}); }

    struct Fin {
        int fois = 0;
        std::shared_ptr<ResumeSynchronisation> resume;
        std::exception_ptr erreur;
        bool sur_le_fil_principal = false;
    };

    Fin passer()
    {
        auto session = std::make_shared<serveur_reseau::Session>("http://127.0.0.1:8091", "jeton", QJsonObject{});
        QThread fil;
        auto *travailleur = new fp::_WorkerSynchronisation(session);
        EXPECT_EQ(travailleur->session, session);
        travailleur->moveToThread(&fil);
        Fin fin;
        QObject recepteur;  // vit sur le fil principal : connexion en file d'attente
        QObject::connect(&fil, &QThread::started, travailleur, &fp::_WorkerSynchronisation::run);
        QObject::connect(travailleur, &fp::_WorkerSynchronisation::termine, &fil, &QThread::quit);
        QObject::connect(travailleur, &fp::_WorkerSynchronisation::termine, &recepteur,
                         [&](std::shared_ptr<ResumeSynchronisation> r, std::exception_ptr e) {
                             ++fin.fois;
                             fin.resume = r;
                             fin.erreur = e;
                             fin.sur_le_fil_principal = QThread::currentThread() == qApp->thread();
                         });
        QObject::connect(&fil, &QThread::finished, travailleur, &QObject::deleteLater);
        QSignalSpy fini(&fil, &QThread::finished);
        fil.start();
        EXPECT_TRUE(fini.wait(5000));
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return fin;
    }
};

TEST_F(Travailleur, ResumeOuErreurUneFoisSurLeFilPrincipal)
{
    sync_moteur::_definir_passe_provisoire([](const auto &) {
        ResumeSynchronisation r;
        r.depots_recus = 2;
        return r;
    });
    Fin fin = passer();
    EXPECT_EQ(fin.fois, 1);
    EXPECT_TRUE(fin.sur_le_fil_principal);
    ASSERT_TRUE(fin.resume);
    EXPECT_EQ(fin.resume->depots_recus, 2);
    EXPECT_FALSE(fin.erreur);

    for (const auto &echec : QList<std::function<void()>>{
             [] { throw std::runtime_error("Une synchronisation est déjà en cours."); },
             [] { throw 7; }}) {
        sync_moteur::_definir_passe_provisoire([echec](const auto &) -> ResumeSynchronisation {
            echec();
            return {};
        });
        fin = passer();
        EXPECT_EQ(fin.fois, 1);
        EXPECT_TRUE(fin.sur_le_fil_principal);
        EXPECT_FALSE(fin.resume);
        EXPECT_TRUE(fin.erreur);
    }
}

// --- La fenêtre sur de vraies bases ---

class Fenetre : public EcranStock {
protected:
    // Textes de la barre de gauche, de haut en bas : sections et boutons
    static QStringList liste(const app::ui::navigation::CadreNavigation &cadre)
    {
        QStringList textes;
        const QLayout *disposition = cadre.findChild<QWidget *>("navListe")->layout();
        for (int i = 0; i < disposition->count(); ++i) {
            QWidget *w = disposition->itemAt(i)->widget();
            if (auto *l = qobject_cast<QLabel *>(w))
                textes << l->text();
            else if (auto *b = qobject_cast<QPushButton *>(w))
                textes << b->property("titre_complet").toString().mid(2);
        }
        return textes;
    }

    static QImage capturer(QWidget &fenetre, const QString &nom)
    {
        fenetre.show();
        QCoreApplication::processEvents();
        const QImage image = fenetre.grab().toImage();
        if (const QString dossier = qEnvironmentVariable("TAVU_CAPTURES"); !dossier.isEmpty()) {
            QDir().mkpath(dossier);
            image.save(QDir(dossier).filePath(nom + QStringLiteral(".png")));
        }
        return image;
    }
};

TEST_F(Fenetre, NavigationParSectionsEtIndicesDOnglets)
{
    fp::FenetrePrincipale f;
    ASSERT_NE(f.navigation, nullptr);
    EXPECT_EQ(f.centralWidget(), f.navigation);
    EXPECT_TRUE(f.onglets->tabBar()->isHidden());
    EXPECT_EQ(liste(*f.navigation),
              (QStringList{"STOCK", "Stock", "Articles", "Mouvements", "Transferts", "SUIVI", "Réapprovisionnement",
                           "Historique article", "Inventaire", "Comptage", "ACHATS", "Fournisseurs"}));
    ASSERT_EQ(f.navigation->boutons.size(), 9);

    struct Clic {
        int bouton;  // indice d'onglet de la fiche du bouton
        int onglet;
    };
    for (const Clic c : {Clic{fp::ONGLET_ARTICLES, 8}, Clic{fp::ONGLET_FOURNISSEURS, 5}, Clic{fp::ONGLET_STOCK, 0}}) {
        QTest::mouseClick(f.navigation->boutons[c.bouton], Qt::LeftButton);
        EXPECT_EQ(f.onglets->currentIndex(), c.onglet);
        EXPECT_EQ(f.navigation->titre->text(), fp::PAGES_TAVUSTOCK[c.onglet]["titre"].toString());
        EXPECT_EQ(f.navigation->aide->text(), fp::PAGES_TAVUSTOCK[c.onglet]["aide"].toString());
    }
    EXPECT_EQ(f.navigation->boutons[fp::ONGLET_ARTICLES]->toolTip(),
              "Articles — Tous vos articles au même endroit : catégorie, stock de chaque source, prix. "
              "Modifié ici, changé partout.");
    EXPECT_EQ(f.navigation->boutons[fp::ONGLET_TRANSFERTS]->text(), "  Transferts");
    EXPECT_EQ(f.navigation->findChild<QLabel *>("marqueNom")->text(), "TavuStock");
    EXPECT_EQ(f.navigation->findChild<QLabel *>("marqueSous")->text(), "Stock et dépôts · 1.28.1");
}

TEST_F(Fenetre, RetourALAccueilCacheEtRendLaMain)
{
    fp::FenetrePrincipale f;
    f._garder_en_memoire = true;
    fenetres_gardees::annuler_quitter();
    QSignalSpy masquee(&f, &fenetres_gardees::FenetreGardee::masquee);
    // La boucle locale du lanceur : elle finit sur `masquee`.
    QEventLoop boucle;
    QObject::connect(&f, &fenetres_gardees::FenetreGardee::masquee, &boucle, &QEventLoop::quit);
    f.show();
    QTimer::singleShot(0, f.navigation->bouton_accueil, [&] { f.navigation->bouton_accueil->click(); });
    QTimer::singleShot(5000, &boucle, [&] { boucle.exit(1); });
    EXPECT_EQ(boucle.exec(), 0);
    EXPECT_EQ(masquee.count(), 1);
    EXPECT_FALSE(f.isVisible());
    EXPECT_TRUE(f._en_pause);
    EXPECT_FALSE(fenetres_gardees::quitter_demande());
}

TEST_F(Fenetre, CaptureAvecLesNeufPages)
{
    fp::FenetrePrincipale f;
    EXPECT_FALSE(capturer(f, QStringLiteral("fenetre_stock")).isNull());
}

}  // namespace
