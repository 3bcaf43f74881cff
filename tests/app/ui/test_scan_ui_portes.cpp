// Scan : les portes d'entrée (installer, scanner, réglages) d'une fenêtre du client.
#include "app/ui/scan_ui.h"

#include "app/depot.h"
#include "app/depot_test.h"
#include "app/scan.h"
#include "serveur_reseau.h"
#include "support/boites_modales.h"
#include "support/relais_factice.h"

#include <QAbstractButton>
#include <QLabel>
#include <QMainWindow>
#include <QMessageBox>
#include <QTest>

#include <gtest/gtest.h>

namespace scan = app::scan;
namespace su = app::ui::scan_ui;

namespace {

// The relay is built with this key and lier() writes the same one in the settings, so the two
// sides agree.
const QString CLE = QStringLiteral("K-123");

// Each test starts with the manager, one client and no relay; a test that needs a connection calls
// lier(). The pointer g is borrowed from gestionnaire(): the fixture stops the manager but does
// not delete it.
class PortesScan : public tests::BaseClientPrete {
protected:
    void SetUp() override
    {
        BaseClientPrete::SetUp();
        g = su::gestionnaire();
        dupont = app::depot::creer_client({{"nom", QStringLiteral("Dupont")}});
    }
    void TearDown() override
    {
        // The manager stops before the relay is destroyed, as its connection may still be using
        // it. Clearing the session keeps one test's role out of the next.
        g->arreter(true);
        serveur_reseau::definir_session_active(nullptr);
        relais.reset();
        BaseClientPrete::TearDown();
    }
    void lier()
    {
        // The relay comes first because the settings need its address. The token "j1" goes to both
        // sides, the relay and the stored settings.
        relais = std::make_unique<tests::RelaisFactice>(CLE);
        relais->ajouter_liaison(QStringLiteral("j1"));
        scan::definir_reglages(relais->adresse(), CLE);
        app::depot::definir_parametre(scan::P_JETON, QStringLiteral("j1"));
    }
    su::GestionnaireScan* g = nullptr;
    qint64 dupont = 0;
    std::unique_ptr<tests::RelaisFactice> relais;
};

}  // namespace

TEST_F(PortesScan, InstallerInscritEtDemarreAuTourSuivant)
{
    lier();
    auto* fenetre = new QMainWindow;
    su::ReceptionScans* reception = su::installer(fenetre);
    EXPECT_EQ(su::_reception(fenetre), reception);
    EXPECT_EQ(reception->parent(), fenetre);
    // Nothing runs yet when installer() returns: the start waits for the event loop, which
    // qWaitFor turns on the next line.
    EXPECT_FALSE(g->_fil_actif());
    ASSERT_TRUE(QTest::qWaitFor([&] { return g->_fil_actif(); }));
    // This address serves only as a lookup key after the delete and is not dereferenced. The null
    // answer shows that the entry went away with its window.
    const QWidget* adresse = fenetre;
    delete fenetre;
    EXPECT_EQ(su::_reception(adresse), nullptr);
}

TEST_F(PortesScan, ScannerSansDroitOuSansLiaison)
{
    QMainWindow fenetre;
    su::installer(&fenetre);
    // Lecture seule : rien du tout.
    serveur_reseau::definir_session_active(std::make_shared<serveur_reseau::Session>(
        "http://principal", "jeton", QJsonObject{{"nom", "lecteur"}, {"role", "lecture_seule"}}));
    {
        const auto vue = tests::lire_et_fermer([&] { EXPECT_EQ(su::scanner(&fenetre, "cheque", dupont), nullptr); });
        EXPECT_EQ(vue.nombre, 0);
    }
    serveur_reseau::definir_session_active(nullptr);

    // Sans clé (puis sans liaison) : la question, « Non » en avant.
    for (const bool avec_cle : {false, true}) {
        // The first pass has no key; the second has one but still no token. Both must lead to the
        // same question.
        if (avec_cle)
            scan::definir_reglages(std::nullopt, CLE);
        QStringList vus;
        tests::RepondeurModal non([&](QWidget* w) {
            if (auto* boite = qobject_cast<QMessageBox*>(w)) {
                vus << boite->windowTitle() << boite->text() << boite->defaultButton()->text();
            }
            w->close();
        });
        EXPECT_EQ(su::scanner(&fenetre, "cheque", dupont), nullptr);
        // Comparing the whole list also proves that one box appeared per pass, since a second one
        // would add three more texts.
        EXPECT_EQ(vus, QStringList({"Scan par téléphone",
                                    "Aucun téléphone n'est encore associé à ce poste.\n\nOuvrir « Scan par "
                                    "téléphone » pour l'associer ?",
                                    "Non"}));
    }
    // « Oui » : les réglages, puis aucune fenêtre d'attente.
    QStringList ouverts;
    tests::RepondeurModal oui([&](QWidget* w) {
        // The class name carries its namespaces, so only the part after the last "::" is kept:
        // "app::ui::scan_ui::DialogueScanTelephone" gives "DialogueScanTelephone", and
        // "QMessageBox" stays as it is.
        ouverts << QString::fromLatin1(w->metaObject()->className()).section("::", -1);
        if (auto* boite = qobject_cast<QMessageBox*>(w)) {
            for (QAbstractButton* b : boite->buttons())
                if (b->text() == "Oui")
                    b->click();
        } else {
            w->close();
        }
    });
    EXPECT_EQ(su::scanner(&fenetre, "cheque", dupont), nullptr);
    EXPECT_EQ(ouverts, QStringList({"QMessageBox", "DialogueScanTelephone"}));
    EXPECT_EQ(su::_reception(&fenetre)->attente, nullptr);
}

TEST_F(PortesScan, UneSeuleFenetreDAttenteParFenetre)
{
    lier();
    QMainWindow fenetre;
    su::ReceptionScans* reception = su::installer(&fenetre);
    // The two messages received on connection are the base for the counts below: the first wait
    // makes 3, then its end and the second wait make 5.
    ASSERT_TRUE(QTest::qWaitFor([&] { return g->etat == "connecte" && relais->messages().size() == 2; }));

    // The dialog deletes itself on closing, so a QPointer is needed: it turns null at that moment,
    // where a plain pointer would dangle.
    QPointer<su::DialogueAttenteScan> cheque = su::scanner(&fenetre, "cheque", dupont);
    ASSERT_NE(cheque, nullptr);
    EXPECT_FALSE(cheque->isModal());
    EXPECT_TRUE(cheque->isVisible());
    EXPECT_TRUE(cheque->testAttribute(Qt::WA_DeleteOnClose));
    EXPECT_EQ(reception->attente, cheque);
    ASSERT_TRUE(relais->attendre([&] { return relais->messages().size() == 3; }));

    QPointer<su::DialogueAttenteScan> effet = su::scanner(&fenetre, "effet", dupont);
    ASSERT_TRUE(relais->attendre([&] { return relais->messages().size() == 5; }));
    const QStringList messages = relais->messages();
    // The relay must hear the end of the old wait before the new one begins, hence index 3 then
    // index 4.
    EXPECT_EQ(messages[3], R"({"type": "fin_attente"})");
    EXPECT_TRUE(messages[4].startsWith(R"({"type": "attente", "document": "effet")"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return cheque.isNull(); }));
    // This is checked once the first dialog is gone: its late destruction must not clear the
    // field, which already holds the second one.
    EXPECT_EQ(reception->attente, effet);

    effet->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return effet.isNull(); }));
    EXPECT_EQ(reception->attente, nullptr);

    // Fenêtre jamais installée : une attente ouverte, mais suivie par personne.
    QMainWindow autre;
    QPointer<su::DialogueAttenteScan> libre = su::scanner(&autre, "bl");
    ASSERT_NE(libre, nullptr);
    EXPECT_EQ(su::_reception(&autre), nullptr);
    libre->close();
}

TEST_F(PortesScan, VoyantSuitLaConnexionEtLaFenetreCachee)
{
    QMainWindow fenetre;
    su::ReceptionScans* reception = su::installer(&fenetre);
    EXPECT_EQ(reception->voyant->text(), "");
    EXPECT_EQ(reception->voyant->toolTip(), "Scan par téléphone (cliquer pour les réglages)");
    // The key and token are written by hand, with no relay. The states below are played by
    // emitting the manager's signals, and the event loop does not turn in between.
    scan::definir_reglages(std::nullopt, CLE);
    app::depot::definir_parametre(scan::P_JETON, QStringLiteral("j1"));
    const QList<std::tuple<QString, QString, int, QString>> cas = {
        {"connecte", "", 1, "📱 Téléphone connecté  "},
        {"connecte", "", 0, "📱 Scan prêt  "},
        {"erreur", "Pas de connexion au relais (nouvel essai automatique).", 0, "📱 Scan hors ligne  "},
        {"connexion", "Connexion au relais…", 0, "📱 Scan : connexion…  "},
        {"arrete", "", 0, ""},
    };
    for (const auto& [code, message, telephones, texte] : cas) {
        // The indicator combines both signals, so it is read after the second: "connecte" with 1
        // phone and with 0 phones give different texts.
        emit g->etat_change(code, message);
        emit g->telephones_change(telephones);
        EXPECT_EQ(reception->voyant->text(), texte) << code.toStdString();
        EXPECT_EQ(reception->voyant->toolTip(),
                  message.isEmpty() ? "Scan par téléphone (cliquer pour les réglages)" : message);
    }
    // Cachée : la connexion s'arrête ; montrée : elle repart au tour suivant.
    lier();
    fenetre.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return g->etat == "connecte"; }));
    EXPECT_EQ(reception->voyant->text(), "📱 Scan prêt  ");
    fenetre.hide();
    // Hiding takes effect at once, with no turn of the event loop. Showing only plans the restart,
    // so the state is still "arrete" just after show().
    EXPECT_EQ(g->etat, "arrete");
    EXPECT_EQ(reception->voyant->text(), "");
    fenetre.show();
    EXPECT_EQ(g->etat, "arrete");
    ASSERT_TRUE(QTest::qWaitFor([&] { return g->etat == "connecte"; }));

    // Un clic sans scan en attente ouvre les réglages.
    QStringList ouverts;
    tests::RepondeurModal repondeur([&](QWidget* w) {
        ouverts << QString::fromLatin1(w->metaObject()->className()).section("::", -1);
        w->close();
    });
    QTest::mouseClick(reception->voyant, Qt::LeftButton);
    EXPECT_EQ(ouverts, QStringList{"DialogueScanTelephone"});
}
