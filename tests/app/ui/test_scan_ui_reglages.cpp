// Scan : la fenêtre « Scan par téléphone », son code QR et son panneau des coûts.
#include "app/ui/scan_ui.h"

#include "app/depot_parametres.h"
#include "app/depot_test.h"
#include "app/scan.h"
#include "app/ui/theme.h"
#include "app/ui/widgets.h"
#include "serveur_reseau.h"
#include "support/boites_modales.h"
#include "support/captures.h"
#include "support/relais_factice.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace scan = app::scan;
using app::ui::scan_ui::DessinQr;
using app::ui::scan_ui::DialogueScanTelephone;
using app::ui::scan_ui::GestionnaireScan;

namespace {

const QString CLE = QStringLiteral("K-123");

// Without a pattern, the result is a full square: rangees(21) gives 21 rows of 21 characters "1",
// so the dark area covers the whole code and its edges can be measured.
QVariantList rangees(int n, const QString& motif = QString())
{
    QVariantList lignes;
    for (int i = 0; i < n; ++i)
        lignes.append(motif.isEmpty() ? QString(n, u'1') : motif);
    return lignes;
}

// Étendue des pixels sombres sur la diagonale (premier, dernier), ou (-1, -1).
std::pair<int, int> etendue_sombre(const QImage& image)
{
    // One pair describes both axes because the drawing is a centred square: the first value is the
    // smallest x or y of a dark pixel, the second the largest. A negative first value means that
    // no dark pixel has been met yet.
    int premier = -1, dernier = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 128) {
                if (premier < 0 || std::min(x, y) < premier)
                    premier = std::min(x, y);
                dernier = std::max({dernier, x, y});
            }
    return {premier, dernier};
}

}  // namespace

TEST(DessinQr, ModulesCentresDansLeCarre)
{
    DessinQr dessin;
    EXPECT_EQ(dessin.size(), QSize(250, 250));
    EXPECT_EQ(etendue_sombre(dessin.grab().toImage()), std::pair(-1, -1));
    // Each case gives the number of modules, then the first and last dark pixel. Modules take a
    // whole number of pixels: 21 modules span 208 - 41 + 1 = 168 pixels, so 8 each; 25 span 175,
    // so 7 each; 177 span 177, so 1 each. The four results agree with 250 / (n + 8) rounded down,
    // which gives 0 for 243, and nothing is drawn.
    const QList<std::tuple<int, int, int>> cas = {{21, 41, 208}, {25, 37, 211}, {177, 36, 212}, {243, -1, -1}};
    for (const auto& [n, premier, dernier] : cas) {
        dessin.definir(rangees(n));
        const QImage image = dessin.grab().toImage();
        EXPECT_EQ(image.size(), QSize(250, 250));
        EXPECT_EQ(etendue_sombre(image), std::pair(premier, dernier)) << n;
    }
    // Une rangée de nombres 0 et 1 n'a rien de sombre ; une liste de textes vaut un texte.
    QVariantList nombres, textes;
    for (int i = 0; i < 21; ++i) {
        // The QVariant wrapper makes the row a single element. Without it, append() would take the
        // list overload and add 21 separate values.
        nombres.append(QVariant(QVariantList(21, 1)));
        textes.append(QVariant(QVariantList(21, QStringLiteral("1"))));
    }
    dessin.definir(nombres);
    EXPECT_EQ(etendue_sombre(dessin.grab().toImage()), std::pair(-1, -1));
    dessin.definir(textes);
    EXPECT_EQ(etendue_sombre(dessin.grab().toImage()), std::pair(41, 208));
    QVariantList lignes = rangees(21);
    dessin.definir(lignes);
    // The caller's list grows after definir(), and grab() paints again. The unchanged result shows
    // that the drawing does not depend on the caller's list any more.
    lignes.append(rangees(4));
    EXPECT_EQ(etendue_sombre(dessin.grab().toImage()), std::pair(41, 208));
    dessin.definir({});
    EXPECT_EQ(etendue_sombre(dessin.grab().toImage()), std::pair(-1, -1));
}

namespace {

// The relay exists from the start here, but the client does not know it until lier() writes its
// address, key and token. Tests can therefore count the requests it receives even when nothing
// should be asked.
class FenetreReglages : public tests::BaseClientPrete {
protected:
    void SetUp() override
    {
        BaseClientPrete::SetUp();
        // Some tests compare exact colours, and the last one ends on the dark theme, so the theme
        // is set again before each test.
        app::ui::theme::appliquer(QStringLiteral("clair"));
        relais = std::make_unique<tests::RelaisFactice>(CLE);
        g = app::ui::scan_ui::gestionnaire();
    }
    void TearDown() override
    {
        // The manager stops before the relay it may be connected to is destroyed.
        g->arreter(true);
        serveur_reseau::definir_session_active(nullptr);
        relais.reset();
        BaseClientPrete::TearDown();
    }
    void lier()
    {
        scan::definir_reglages(relais->adresse(), CLE);
        app::depot::definir_parametre(scan::P_JETON, QStringLiteral("j1"));
        relais->ajouter_liaison(QStringLiteral("j1"));
    }
    // Counts the requests for a code, by either of two paths. Each comparison adds 1 when true,
    // and the total covers the whole test, not just the last window.
    int demandes_qr() const
    {
        int n = 0;
        for (const auto& r : relais->requetes())
            n += r.chemin == u"/api/qr" || r.chemin == u"/api/liaisons";
        return n;
    }
    // Ouvre la fenêtre comme la fenêtre du client, le temps de `pendant`.
    void executer(DialogueScanTelephone& d, const std::function<void()>& pendant)
    {
        // exec() blocks, so the work is queued first and runs once the window's own loop turns. A
        // failed ASSERT in `pendant` leaves only that function: reject() still follows and the
        // test cannot hang there. The references stay valid because exec() returns before this
        // method does.
        QTimer::singleShot(0, &d, [&] {
            pendant();
            d.reject();
        });
        d.exec();
    }
    std::unique_ptr<tests::RelaisFactice> relais;
    GestionnaireScan* g = nullptr;
};

}  // namespace

TEST_F(FenetreReglages, AdministrateurLieRecoitSonCodeALOuverture)
{
    lier();
    DialogueScanTelephone d;
    // Building the window asks for nothing; the request comes with its opening.
    EXPECT_EQ(demandes_qr(), 0);
    executer(d, [&] {
        // The change of the button's text is the sign that the code has arrived, so the wait
        // relies on it and not on a fixed delay.
        ASSERT_TRUE(QTest::qWaitFor([&] { return d.bouton_qr->text() == "Actualiser le QR code"; }));
    });
    EXPECT_EQ(demandes_qr(), 1);
    EXPECT_EQ(d.qr->_lignes.size(), 21);
    EXPECT_TRUE(g->_fil_actif());
    EXPECT_EQ(d.windowTitle(), "Scan par téléphone");
    EXPECT_GE(d.width(), 760);
    g->arreter(true);

    // Relais injoignable : aucune boîte, le bouton ne change pas.
    scan::definir_reglages(QStringLiteral("http://127.0.0.1:1"));
    DialogueScanTelephone hors_ligne;
    int boites = 0;
    executer(hors_ligne, [&] {
        tests::RepondeurModal repondeur([&](QWidget* w) {
            boites += qobject_cast<QMessageBox*>(w) != nullptr;
            w->close();
        });
        // Nothing signals that a box will not come, so the test leaves the failure 300 ms to show
        // itself. The responder lives as long as this wait and would close any window that
        // appeared.
        QTest::qWait(300);
    });
    EXPECT_EQ(boites, 0);
    EXPECT_EQ(hors_ligne.bouton_qr->text(), "Afficher le QR code");

    // Une clé sans liaison : rien n'est demandé.
    scan::definir_reglages(relais->adresse());
    app::depot::definir_parametre(scan::P_JETON, QString());
    DialogueScanTelephone sans_liaison;
    executer(sans_liaison, [&] { QTest::qWait(100); });
    // The count is still the 1 of the first opening: the second window addressed another relay,
    // and the third had no token and asked for nothing.
    EXPECT_EQ(demandes_qr(), 1);
}

TEST_F(FenetreReglages, CompteNonAdministrateur)
{
    lier();
    serveur_reseau::definir_session_active(std::make_shared<serveur_reseau::Session>(
        "http://principal", "jeton", QJsonObject{{"nom", "emma"}, {"role", "employe"}}));
    DialogueScanTelephone d;
    // The machine is linked, so only the account's role can explain the locked widgets and the
    // absence of requests.
    const QList<QWidget*> verrouilles = {d.case_actif, d.case_images, d.case_clients, d.champ_cle,
                                         d.champ_relais, d.bouton_qr, d.bouton_dissocier, d.bouton_enregistrer,
                                         d.champ_taux, d.champ_plafond};
    for (QWidget* w : verrouilles) {
        EXPECT_FALSE(w->isEnabled());
        EXPECT_EQ(w->toolTip(), "Réservé à l'administrateur");
    }
    EXPECT_TRUE(d.bouton_fermer->isEnabled());
    executer(d, [&] {
        QTest::qWait(100);
        // The status line must keep following the manager for an account that cannot change
        // anything.
        emit g->etat_change("connexion", "Connexion au relais…");
        EXPECT_EQ(d.etat->text(), "Connexion au relais…");
        // The window is closed here by its own button, and executer() then calls reject() again;
        // the result is Rejected either way.
        d.bouton_fermer->click();
    });
    EXPECT_EQ(demandes_qr(), 0);
    EXPECT_EQ(d.result(), QDialog::Rejected);
}

TEST_F(FenetreReglages, LigneDEtat)
{
    DialogueScanTelephone d;
    EXPECT_EQ(d.etat->text(), "Pour commencer : collez la clé TavuGestion ci-dessous, puis « Enregistrer ».");
    emit g->etat_change("connecte", "");
    emit g->telephones_change(2);
    // As long as there is no key, the advice to enter one wins over whatever the manager
    // announces, even a connection with 2 phones.
    EXPECT_EQ(d.etat->text(), "Pour commencer : collez la clé TavuGestion ci-dessous, puis « Enregistrer ».");
    EXPECT_EQ(d.etat->styleSheet(), "font-weight: 600; color: #b86e00;");
    // The window is already open: the new key must count from the next signal on, without
    // rebuilding the window.
    scan::definir_reglages(std::nullopt, CLE);
    // Each case gives the state, its message, the number of phones, then the expected text and
    // colour. The message is shown as it is for "connexion" and after a warning sign for "erreur";
    // "connecte" and "arrete" have their own texts, and only "connecte" uses the number of phones.
    const QList<std::tuple<QString, QString, int, QString, QString>> cas = {
        {"connecte", "", 2, "✓ Connecté — 2 téléphone(s) prêt(s) à scanner", "#1e8a4c"},
        {"connecte", "", 0, "✓ Connecté au relais — aucun téléphone ouvert pour l'instant", "#1e8a4c"},
        {"connexion", "Connexion au relais…", 0, "Connexion au relais…", "#4a6169"},
        {"erreur", "Clé TavuGestion refusée par le relais.", 0, "⚠ Clé TavuGestion refusée par le relais.", "#b86e00"},
        {"arrete", "", 0, "Scan arrêté sur ce poste.", "#4a6169"},
    };
    for (const auto& [code, message, telephones, texte, couleur] : cas) {
        emit g->etat_change(code, message);
        emit g->telephones_change(telephones);
        EXPECT_EQ(d.etat->text(), texte);
        EXPECT_EQ(d.etat->styleSheet(), "font-weight: 600; color: " + couleur + ";");
    }
}

TEST_F(FenetreReglages, EnregistrerSelonLaCaseEtLaLiaison)
{
    {
        // Case décochée : tout est enregistré, le scan s'arrête, la fenêtre se ferme sans message.
        DialogueScanTelephone d;
        d.case_actif->setChecked(false);
        d.case_images->setChecked(false);
        // The spaces around the key and the final slash of the address must be gone from what is
        // stored, as the checks below compare with the bare values.
        d.champ_cle->setText(" " + CLE + " ");
        d.champ_relais->setText(relais->adresse() + "/");
        const auto vue = tests::lire_et_fermer([&] { d.enregistrer(); });
        EXPECT_EQ(vue.nombre, 0);
        EXPECT_EQ(d.result(), QDialog::Accepted);
        EXPECT_EQ(scan::cle(), CLE);
        EXPECT_EQ(scan::relais(), relais->adresse());
        // The default passed here is "1", so reading "0" proves that the value was really written.
        EXPECT_EQ(app::depot::parametre(scan::P_ACTIF, "1"), "0");
        EXPECT_FALSE(scan::garder_images());
        EXPECT_EQ(g->etat, "arrete");
    }
    {
        // Case cochée, clé vide : la clé est effacée, pas de code demandé, « Clé manquante ».
        DialogueScanTelephone d;
        // The stored settings carry over from one block to the next. The block above saved the box
        // as unticked, so it must be ticked again, and it saved a key that this one erases.
        d.case_actif->setChecked(true);
        d.champ_cle->clear();
        const auto vue = tests::lire_et_fermer([&] { d.enregistrer(); });
        EXPECT_EQ(vue.titre, "Clé manquante");
        EXPECT_EQ(vue.nombre, 1);
        EXPECT_EQ(scan::cle(), "");
        EXPECT_EQ(demandes_qr(), 0);
    }
    {
        // Une clé, pas de liaison, relais injoignable : l'erreur du code, rien d'autre.
        DialogueScanTelephone d;
        d.champ_cle->setText(CLE);
        d.champ_relais->setText("http://127.0.0.1:1");
        const auto vue = tests::lire_et_fermer([&] { d.enregistrer(); });
        EXPECT_EQ(vue.titre, "QR code indisponible");
        EXPECT_TRUE(vue.texte.startsWith("Le relais Tavu Scan ne répond pas.")) << vue.texte.toStdString();
        // The count of 1 matters as much as the title: the error must not be followed by the
        // message that confirms saving.
        EXPECT_EQ(vue.nombre, 1);
    }
    {
        // Clé et liaison : code rafraîchi sans bruit, puis « Réglages enregistrés », même en échec.
        lier();
        DialogueScanTelephone d;
        // lier() has just restored a relay that answers; only the field points to a dead address.
        // Saving takes the field's value, so the code cannot be refreshed, and the confirmation
        // must still come alone.
        d.champ_relais->setText("http://127.0.0.1:1");
        const auto vue = tests::lire_et_fermer([&] { d.enregistrer(); });
        EXPECT_EQ(vue.titre, "Réglages enregistrés");
        EXPECT_EQ(vue.nombre, 1);
    }
}

TEST_F(FenetreReglages, DissocierPuisAfficherEtFermer)
{
    lier();
    DialogueScanTelephone d;
    executer(d, [&] {
        ASSERT_TRUE(QTest::qWaitFor([&] { return d.bouton_qr->text() == "Actualiser le QR code"; }));
        // « Non » : rien ne change.
        tests::RepondeurModal non([](QWidget* w) { QTest::keyClick(w, Qt::Key_Escape); });
        // The responder sends Escape to the question, which must count as a refusal: the token
        // stays.
        d.dissocier();
        EXPECT_EQ(scan::jeton(), "j1");
    });
    DialogueScanTelephone e;
    executer(e, [&] {
        ASSERT_TRUE(QTest::qWaitFor([&] { return e.bouton_qr->text() == "Actualiser le QR code"; }));
        tests::RepondeurModal oui([](QWidget* w) {
            if (auto* boite = qobject_cast<QMessageBox*>(w))
                for (QAbstractButton* b : boite->buttons())
                    if (b->text() == "Oui")
                        b->click();
        });
        // After a "Oui", everything tied to the link is reset in the open window: token, phone
        // address, drawing, button text and status line. The window itself stays open.
        e.dissocier();
        EXPECT_EQ(scan::jeton(), "");
        EXPECT_EQ(scan::adresse_telephone(), "");
        EXPECT_TRUE(e.qr->_lignes.isEmpty());
        EXPECT_EQ(e.bouton_qr->text(), "Afficher le QR code");
        EXPECT_EQ(e.etat->text(), "Scan arrêté sur ce poste.");
        EXPECT_TRUE(e.isVisible());
    });
    bool supprime = false;
    // Erasing the token locally is not enough: the relay must also have been asked to delete the
    // link, and for this very token.
    for (const auto& r : relais->requetes())
        supprime = supprime || (r.chemin == u"/api/supprimer" && r.parametres.value("jeton") == "j1");
    EXPECT_TRUE(supprime);

    // « Afficher », puis « Fermer » : la clé, l'adresse et les cases restent ; pas le taux.
    DialogueScanTelephone f;
    f.champ_cle->setText("K-123");
    f.case_clients->setChecked(false);
    f.champ_taux->setValue(12.5);
    // Asking for a code saves the key, the address and the boxes first, but leaves the rate out.
    // "Fermer" then adds nothing, so the rate typed above is lost.
    f.afficher_qr();
    f.bouton_fermer->click();
    EXPECT_FALSE(scan::clients_sur_telephone());
    // The default "absent" tells a setting that was never written from one that holds a value.
    EXPECT_EQ(app::depot::parametre("scan_taux_dh", "absent"), "absent");
    EXPECT_FALSE(scan::jeton().isEmpty());
}

TEST_F(FenetreReglages, TailleSelonLEcranEtContenuQuiDefile)
{
    // L'écran hors écran des tests (800 × 600) est plus bas que le contenu.
    DialogueScanTelephone d;
    const QRect disponible = QGuiApplication::primaryScreen()->availableGeometry();
    const QSize contenu = d.zone->widget()->sizeHint();
    // This is the condition for the sizes below: with contents that fit, the height would not be
    // set by the screen.
    ASSERT_GT(contenu.height() + 90, disponible.height() - 60);
    // With 800 × 600 available, the height is max(320, 600 - 60) = 540. The width is capped at 800
    // - 40 = 760, which is also the minimum, so it is 760 whatever the contents ask for.
    EXPECT_EQ(d.height(), std::max(320, disponible.height() - 60));
    EXPECT_EQ(d.width(), std::max(760, std::min(contenu.width() + 40, disponible.width() - 40)));
    EXPECT_GE(d.width(), 760);
    d.show();
    // The scroll bar gets its range when the window is shown and laid out, so the event loop must
    // turn before it is read.
    QTest::qWait(50);
    EXPECT_GT(d.zone->verticalScrollBar()->maximum(), 0);
    EXPECT_EQ(d.zone->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
}

TEST_F(FenetreReglages, CapturesClairEtSombre)
{
    lier();
    for (const QString& variante : {QStringLiteral("clair"), QStringLiteral("sombre")}) {
        app::ui::theme::appliquer(variante);
        DialogueScanTelephone d;
        // Called directly, without opening the window: the code is already drawn when the call
        // returns, so the capture needs no wait.
        d.afficher_qr(true);
        ASSERT_EQ(d.qr->_lignes.size(), 21);
        const QImage image = tests::capturer(d, "scan_telephone_" + variante);
        EXPECT_GE(image.width(), 760);
        d.reject();
    }
}
