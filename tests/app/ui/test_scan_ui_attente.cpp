// Scan : la fenêtre qui attend les documents d'un client.
#include "app/ui/scan_ui.h"

#include "app/depot_clients.h"
#include "app/depot_parametres.h"
#include "app/depot_test.h"
#include "app/scan.h"
#include "app/ui/theme.h"
#include "support/captures.h"
#include "support/relais_factice.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace scan = app::scan;
using app::ui::scan_ui::DialogueAttenteScan;
using app::ui::scan_ui::GestionnaireScan;

namespace {

// The fake relay and the saved settings get this same key in connecter(), so that the relay
// accepts the connection.
const QString CLE = QStringLiteral("K-123");

// Opens the waiting window on the shared manager returned by gestionnaire(). Most checks need no
// relay: the manager's fields are read directly or its signals are emitted by hand. A test that
// must see real messages calls connecter() first.
class FenetreAttente : public tests::BaseClientPrete {
protected:
    void SetUp() override
    {
        BaseClientPrete::SetUp();
        app::ui::theme::appliquer(QStringLiteral("clair"));
        g = app::ui::scan_ui::gestionnaire();
        dupont = app::depot::creer_client({{"nom", QStringLiteral("Dupont")}});
    }
    void TearDown() override
    {
        // The manager is shared and outlives the test, so it is stopped while the relay it may be
        // connected to still exists.
        g->arreter(true);
        relais.reset();
        BaseClientPrete::TearDown();
    }
    void connecter()
    {
        relais = std::make_unique<tests::RelaisFactice>(CLE);
        relais->ajouter_liaison(QStringLiteral("j1"));
        scan::definir_reglages(relais->adresse(), CLE);
        app::depot::definir_parametre(scan::P_JETON, QStringLiteral("j1"));
        g->demarrer();
        // Two messages follow a connection: the client list, then the state of the wait. Waiting
        // for both gives the tests a fixed starting count of 2.
        ASSERT_TRUE(QTest::qWaitFor([&] { return g->etat == "connecte" && relais->messages().size() == 2; }));
    }
    GestionnaireScan* g = nullptr;
    qint64 dupont = 0;
    std::unique_ptr<tests::RelaisFactice> relais;
};

}  // namespace

TEST_F(FenetreAttente, TitreSelonDocumentEtClient)
{
    // Client 999 does not exist: the title then falls back to the form without a name, as it does
    // when no client is given.
    const QList<std::tuple<QString, std::optional<qint64>, QString>> cas = {
        {"effet", dupont, "Scannez l'effet de Dupont"},
        {"bl", std::nullopt, "Scannez le bon de livraison"},
        {"cheque", 999, "Scannez le chèque"},
    };
    for (const auto& [document, client, titre] : cas) {
        DialogueAttenteScan d(nullptr, document, client);
        EXPECT_EQ(d.windowTitle(), "Scanner avec le téléphone");
        EXPECT_FALSE(d.isModal());
        EXPECT_EQ(d.minimumWidth(), 420);
        EXPECT_EQ(d.titre->text(), titre);
        EXPECT_EQ(d.titre->styleSheet(), "font-size: 13pt; font-weight: 700;");
        EXPECT_EQ(d.compteur->text(), "");
        // Building the window is enough to record the wait in the manager, even with no
        // connection.
        ASSERT_TRUE(g->_attente.has_value());
        EXPECT_EQ(g->_attente->document, document);
        // Comparing the optional with dupont is false for both nullopt and 999, so an unknown id
        // must not be kept as the awaited client.
        EXPECT_EQ(g->_attente->client.has_value(), client == dupont);
        d.close();
    }
    EXPECT_FALSE(g->_attente.has_value());
}

TEST_F(FenetreAttente, LigneDEtatSuitLeGestionnaire)
{
    DialogueAttenteScan d(nullptr, "cheque", dupont);
    // The manager has not been started here, and the window already shows the text of the "arrete"
    // case before any signal.
    EXPECT_EQ(d.etat->text(), "⚠ Le scan n'est pas connecté.");
    EXPECT_EQ(d.etat->styleSheet(), "color: #b86e00;");
    struct Cas {
        QString code, message;
        int telephones;
        QString texte, couleur;
    };
    // The code alone does not settle the line: "connecte" stays a warning with 0 phones and turns
    // green with 2.
    const QList<Cas> cas = {
        {"erreur", "Pas de connexion au relais (nouvel essai automatique).", 0,
         "⚠ Pas de connexion au relais (nouvel essai automatique).", "#b86e00"},
        {"connexion", "Connexion au relais…", 0, "⚠ Connexion au relais…", "#b86e00"},
        {"connecte", "", 0, "⚠ Aucun téléphone connecté : ouvrez « Tavu Scan » sur le téléphone.", "#b86e00"},
        {"connecte", "", 2, "✓ Téléphone connecté — en attente du document…", "#1e8a4c"},
        {"arrete", "", 0, "⚠ Le scan n'est pas connecté.", "#b86e00"},
    };
    for (const Cas& c : cas) {
        emit g->etat_change(c.code, c.message);
        // With 0 phones nothing is emitted, so the window must show the "no phone" warning from
        // the state signal alone.
        if (c.telephones)
            emit g->telephones_change(c.telephones);
        EXPECT_EQ(d.etat->text(), c.texte);
        EXPECT_EQ(d.etat->styleSheet(), "color: " + c.couleur + ";") << c.texte.toStdString();
    }
    // The window is already open when the theme changes; the next signals must bring the dark
    // colours.
    app::ui::theme::appliquer(QStringLiteral("sombre"));
    emit g->etat_change("connecte", "");
    emit g->telephones_change(1);
    EXPECT_EQ(d.etat->styleSheet(), "color: #6fdc8c;");
    emit g->etat_change("arrete", "");
    EXPECT_EQ(d.etat->styleSheet(), "color: #ffb74d;");

    d.un_de_plus();
    d.un_de_plus();
    EXPECT_EQ(d.compteur->text(), "2 document(s) enregistré(s). Scannez le suivant, ou « Terminer ».");
}

TEST_F(FenetreAttente, AttenteAnnonceeEtFinieDeChaqueFacon)
{
    connecter();
    const QString uid = app::depot::obtenir_client(dupont)->valeur("uid").toString();
    const QList<std::function<void(DialogueAttenteScan&)>> fermetures = {
        [](DialogueAttenteScan& d) { d.bouton->click(); },
        [](DialogueAttenteScan& d) { d.close(); },
        [](DialogueAttenteScan& d) { QTest::keyClick(&d, Qt::Key_Escape); },
    };
    for (const auto& fermer : fermetures) {
        // Allocated on the heap because WA_DeleteOnClose makes Qt delete it; the QPointer turns
        // null when that happens.
        auto* d = new DialogueAttenteScan(nullptr, "effet", dupont);
        d->setAttribute(Qt::WA_DeleteOnClose);
        QPointer<DialogueAttenteScan> garde(d);
        d->show();
        // One round adds two messages, the announcement and the end. In the first round avant is
        // 2, so the counts awaited are 3 and then 4.
        const qsizetype avant = relais->messages().size();
        ASSERT_TRUE(relais->attendre([&] { return relais->messages().size() == avant + 1; }));
        // The relay gets the client's uid as client_id and the local row number as reference. The
        // comparison stops there because the message goes on.
        EXPECT_TRUE(relais->messages().last().startsWith(
            R"({"type": "attente", "document": "effet", "client": "Dupont", "client_id": ")" + uid
            + R"(", "reference": ")" + QString::number(dupont) + "\""));
        EXPECT_EQ(g->client_attendu(), std::optional<qint64>(dupont));
        fermer(*d);
        ASSERT_TRUE(relais->attendre([&] { return relais->messages().size() == avant + 2; }));
        EXPECT_EQ(relais->messages().last(), R"({"type": "fin_attente"})");
        EXPECT_EQ(g->client_attendu(), std::nullopt);
        // Deletion on close is deferred to the event loop, so the test has to let it run.
        ASSERT_TRUE(QTest::qWaitFor([&] { return garde.isNull(); }));
    }
    QTest::qWait(100);
    // One "fin_attente" came with the connection and three with the closings: 1 + 3 = 4. The pause
    // leaves time for a duplicate to show up.
    EXPECT_EQ(relais->messages().count(R"({"type": "fin_attente"})"), 4);

    // Fenêtre détruite : les signaux du gestionnaire passent sans elle.
    emit g->etat_change("erreur", "x");
    // There is nothing to compare: the test passes if emitting to the destroyed windows does no
    // harm.
    emit g->telephones_change(3);
}

TEST_F(FenetreAttente, CapturesClairEtSombre)
{
    for (const QString& variante : {QStringLiteral("clair"), QStringLiteral("sombre")}) {
        // The theme is applied before the window is built, so the capture shows it from the start.
        app::ui::theme::appliquer(variante);
        DialogueAttenteScan d(nullptr, "effet", dupont);
        emit g->etat_change("connecte", "");
        emit g->telephones_change(1);
        d.un_de_plus();
        const QImage image = tests::capturer(d, "attente_scan_" + variante);
        EXPECT_GE(image.width(), 420);
        d.close();
    }
}
