// Fenêtre principale de TavuClient : table des pages et travailleur de synchronisation.
#include "app/ui/fenetre_principale.h"

#include "serveur_reseau.h"
#include "sync_moteur.h"

#include <QJsonObject>
#include <QSignalSpy>
#include <QThread>

#include <gtest/gtest.h>

#include <stdexcept>

namespace fp = app::ui::fenetre_principale;
using sync_moteur::ResumeSynchronisation;

namespace {

TEST(PagesTavuClient, OnzePagesDansLOrdreDesOnglets)
{
    struct Ligne {
        int indice;
        const char *icone, *titre, *section;
        QVariant ordre;
    };
    const QList<Ligne> attendu{
        {fp::ONGLET_ACCUEIL, "accueil", "Accueil", "Aujourd'hui", {}},
        {fp::ONGLET_CLIENTS, "clients", "Clients", "Clients", {}},
        {fp::ONGLET_FICHE, "fiche", "Fiche client", "Clients", {}},
        {fp::ONGLET_CA, "ca", "Chiffre d'affaires", "Suivi", 5.0},
        {fp::ONGLET_ECHEANCIER, "echeancier", "Échéancier", "Suivi", 4.0},
        {fp::ONGLET_OPERATION, "operations", "Opérations", "Clients", 2.5},
        {fp::ONGLET_STATISTIQUES, "statistiques", "Statistiques", "Suivi", {}},
        {fp::ONGLET_TARIFS, "tarifs", "Tarifs", "Réglages", {}},
        {fp::ONGLET_DOCUMENTS, "devis", "Devis et commandes", "Clients", 2.7},
        {fp::ONGLET_ARTICLES, "articles", "Articles", "Réglages", 6.9},
        {fp::ONGLET_INFORMATIONS, "informations", "Informations", "Suivi", 5.5},
    };
    ASSERT_EQ(fp::PAGES_TAVUCLIENT.size(), attendu.size());
    for (int i = 0; i < attendu.size(); ++i) {
        const Ligne &l = attendu[i];
        const commun::Enregistrement &page = fp::PAGES_TAVUCLIENT[i];
        SCOPED_TRACE(l.titre);
        EXPECT_EQ(l.indice, i);
        EXPECT_EQ(page["icone"].toString(), QString::fromUtf8(l.icone));
        EXPECT_EQ(page["titre"].toString(), QString::fromUtf8(l.titre));
        EXPECT_EQ(page["section"].toString(), QString::fromUtf8(l.section));
        EXPECT_EQ(page.contient("ordre"), l.ordre.isValid());
        if (l.ordre.isValid()) {
            EXPECT_DOUBLE_EQ(page["ordre"].toDouble(), l.ordre.toDouble());
        }
        EXPECT_FALSE(page["aide"].toString().isEmpty());
    }
    EXPECT_EQ(fp::PAGES_TAVUCLIENT[0]["aide"].toString(),
              "Le résumé de votre activité : ventes du mois, argent dû, chèques à encaisser.");
}

// Une passe sur un vrai fil, la fin reçue sur le fil principal.
class Travailleur : public ::testing::Test {
protected:
    void TearDown() override { sync_moteur::_definir_passe_provisoire({}); }

    struct Fin {
        int fois = 0;
        std::shared_ptr<ResumeSynchronisation> resume;
        std::exception_ptr erreur;
    };

    Fin passer()
    {
        auto session = std::make_shared<serveur_reseau::Session>("http://127.0.0.1:8091", "jeton", QJsonObject{});
        QThread fil;
        auto *travailleur = new fp::_WorkerSynchronisation(session);
        EXPECT_EQ(travailleur->session, session);
        travailleur->moveToThread(&fil);
        Fin fin;
        QObject::connect(&fil, &QThread::started, travailleur, &fp::_WorkerSynchronisation::run);
        QObject::connect(travailleur, &fp::_WorkerSynchronisation::termine, &fil, &QThread::quit);
        QObject::connect(travailleur, &fp::_WorkerSynchronisation::termine, &fil,
                         [&](std::shared_ptr<ResumeSynchronisation> r, std::exception_ptr e) {
                             ++fin.fois;
                             fin.resume = r;
                             fin.erreur = e;
                         });
        QObject::connect(&fil, &QThread::finished, travailleur, &QObject::deleteLater);
        QSignalSpy fini(&fil, &QThread::finished);
        fil.start();
        EXPECT_TRUE(fini.wait(5000));
        QCoreApplication::processEvents();  // la fin arrive en file d'attente
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return fin;
    }
};

TEST_F(Travailleur, PasseReussieDonneLeResume)
{
    sync_moteur::_definir_passe_provisoire([](const auto &) {
        ResumeSynchronisation r;
        r.clients_recus = 3;
        return r;
    });
    const int avant = sync_moteur::_appels_provisoires();
    const Fin fin = passer();
    EXPECT_EQ(fin.fois, 1);
    ASSERT_TRUE(fin.resume);
    EXPECT_EQ(fin.resume->clients_recus, 3);
    EXPECT_FALSE(fin.erreur);
    EXPECT_EQ(sync_moteur::_appels_provisoires(), avant + 1);
}

TEST_F(Travailleur, ToutEchecDonneLErreurSansResume)
{
    const QList<std::function<void()>> echecs{
        [] { throw std::runtime_error("Une synchronisation est déjà en cours."); },
        [] { throw serveur_reseau::ErreurConnexion("Poste principal injoignable"); },
        [] { throw 42; },  // même ce qui n'est pas une exception de la bibliothèque
    };
    for (const auto &echec : echecs) {
        sync_moteur::_definir_passe_provisoire([echec](const auto &) -> ResumeSynchronisation {
            echec();
            return {};
        });
        const Fin fin = passer();
        EXPECT_EQ(fin.fois, 1);
        EXPECT_FALSE(fin.resume);
        EXPECT_TRUE(fin.erreur);
    }
    sync_moteur::_definir_passe_provisoire([](const auto &) -> ResumeSynchronisation {
        throw std::runtime_error("Une synchronisation est déjà en cours.");
    });
    const Fin fin = passer();
    ASSERT_TRUE(fin.erreur);
    try {
        std::rethrow_exception(fin.erreur);
    } catch (const std::runtime_error &e) {
        EXPECT_STREQ(e.what(), "Une synchronisation est déjà en cours.");
    }
}

} // namespace
