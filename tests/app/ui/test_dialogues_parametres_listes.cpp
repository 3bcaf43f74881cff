// Fenêtre « Paramètres » : onglets Listes et Réseau, garde avant qu'un
// principal qui a des données devienne secondaire.
#include "app/ui/dialogues.h"

#include "app/base_donnees.h"
#include "app/config.h"
#include "app/depot_clients.h"
#include "app/depot_listes.h"
#include "app/depot_parametres.h"
#include "sauvegarde_commune.h"
#include "serveur_reseau_test.h"
#include "support/boites_modales.h"
#include "support/donnees_test.h"
#include "support/ecriture_test.h"

#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>

#include <gtest/gtest.h>

namespace depot = app::depot;
namespace dlg = app::ui::dialogues;

namespace {

// Runs the settings window against a local database, reading its fields once built and answering
// its modal boxes through a RepondeurModal. A responder has to be in place before the call that
// opens a box, because that call returns only when the box is closed. The list tests store raw
// text and compare it with the cleaned text displayed. The last test replays a table of starting
// states and checks three effects of the confirmation: its result, the number of boxes and the
// traces left on disk and in the settings.
class ParametresListes : public tests::TestAvecDonnees {
protected:
    void SetUp() override
    {
        app::base_donnees::fermer();
        app::base_donnees::initialiser();
    }
    void TearDown() override { app::base_donnees::fermer(); }
};

TEST_F(ParametresListes, ListesLuesNettoyees)
{
    {
        // On a new database the delivery types come from the built-in list, while the other two
        // lists start empty.
        dlg::DialogueParametres f;
        EXPECT_EQ(f.commerciaux->toPlainText(), "");
        EXPECT_EQ(f.activites->toPlainText(), "");
        EXPECT_EQ(f.types_livraison->toPlainText(), app::config::TYPES_LIVRAISON.join('\n'));
        EXPECT_TRUE(f.texte_articles->text().startsWith("0 article(s). Les articles se créent"));
    }
    // Blank lines go, spaces are trimmed and duplicates are compared without regard to case, so
    // these three lines leave the single "Tissage", spelled as it first appears.
    depot::definir_parametre("activites", "Tissage\n\n tissage");
    // An empty stored value is not the same as an absent one: the list stays empty and the
    // built-in types do not come back.
    depot::definir_parametre("types_livraison", "");
    // The salesperson of a client is not added to the list, which must still be empty below.
    depot::creer_client({{"nom", "Dupont"}, {"commercial", "Karim"}});
    dlg::DialogueParametres f;
    EXPECT_EQ(f.activites->toPlainText(), "Tissage");
    EXPECT_EQ(f.types_livraison->toPlainText(), "");
    EXPECT_EQ(f.commerciaux->toPlainText(), "");
    EXPECT_EQ(f.commerciaux->height(), 90);
}

TEST_F(ParametresListes, HarmonisationALOuvertureMemeEnEchec)
{
    auto &conn = app::base_donnees::connexion();
    // The article is known by its price alone. Opening the window is what should add it to the
    // list of articles.
    tests::ecrire(conn, "INSERT INTO tarifs_articles (article, prix_base, modifie_le) VALUES ('Soie', 12, '2026-01-01')");
    // The trigger makes every insertion into listes fail. Being temporary, it exists on this
    // connection alone, so it works because the window writes through the same one.
    conn.executer("CREATE TEMP TRIGGER refus BEFORE INSERT ON listes BEGIN SELECT RAISE(ABORT, 'refus'); END");
    {
        // The failed insertion must not stop the window from opening; the article is simply not
        // counted yet.
        dlg::DialogueParametres f;
        EXPECT_TRUE(f.texte_articles->text().startsWith("0 article(s)."));
    }
    conn.executer("DROP TRIGGER refus");
    // The next opening tries again, and the count goes from 0 to 1.
    dlg::DialogueParametres f;
    EXPECT_TRUE(f.texte_articles->text().startsWith("1 article(s)."));
}

TEST_F(ParametresListes, FenetreDesArticlesGardeLaSaisie)
{
    dlg::DialogueParametres f;
    // This text is typed but not saved, so it would be lost if the articles window made the
    // settings window reload its fields.
    f.commerciaux->setPlainText("Karim\nSalma");
    QString titre;
    QSize taille;
    bool page = false;
    // The callback copies what it needs into outer variables, since the articles window can no
    // longer be inspected once click() returns. Pressing "Fermer" is what lets click() return.
    tests::RepondeurModal repondeur([&](QWidget *w) {
        titre = w->windowTitle();
        taille = w->size();
        page = w->findChild<QWidget *>() != nullptr;
        for (auto *b : w->findChildren<QPushButton *>())
            if (b->text() == "Fermer")
                b->click();
    });
    f.bouton_ouvrir_articles->click();
    EXPECT_EQ(titre, "Articles");
    EXPECT_EQ(taille, QSize(1150, 650));
    EXPECT_TRUE(page);
    EXPECT_EQ(f.commerciaux->toPlainText(), "Karim\nSalma");
}

TEST_F(ParametresListes, AdresseSelonLeRole)
{
    // An empty or unknown stored role counts as "principal".
    for (const char *stocke : {"", "x"}) {
        depot::definir_parametre("mode_poste", stocke);
        dlg::DialogueParametres f;
        EXPECT_EQ(f.mode_poste->currentData().toString(), "principal") << stocke;
    }
    // The database still holds "x" from the loop, so this window starts as "principal" with the
    // address field hidden.
    dlg::DialogueParametres f;
    EXPECT_TRUE(f.adresse_principal->isHidden());
    EXPECT_TRUE(f._label_adresse_principal->isHidden());
    // The address depends on the machine, so the expected text is built from the same function,
    // with a separate sentence for a machine that has none.
    const QString ip = dlg::_adresse_reseau_locale();
    EXPECT_EQ(f.info_adresse_ce_poste->text(),
              ip.isEmpty() ? "Adresse de ce poste introuvable (pas de réseau ?)."
                           : "Adresse à saisir sur les autres postes : <b>" + ip + ":8091</b>");
    // The fields and the help text follow the choice at once, before any saving.
    f.mode_poste->setCurrentIndex(1);
    EXPECT_FALSE(f.adresse_principal->isHidden());
    EXPECT_FALSE(f._label_adresse_principal->isHidden());
    EXPECT_EQ(f.info_adresse_ce_poste->text(),
              "Saisissez l'adresse affichée dans Paramètres > Réseau sur le poste principal.");
}

TEST(AdresseLocale, ParLaRouteSansRienEnvoyer)
{
    // The local end of a route to the loopback address is the loopback address itself, so this
    // result holds even without a network.
    EXPECT_EQ(dlg::_adresse_reseau_locale("127.0.0.1", 9), "127.0.0.1");
    // Une sonde illisible fait passer par le nom de la machine, sans lever.
    const QString repli = dlg::_adresse_reseau_locale("pas une adresse", 1);
    // The fallback depends on the machine: either nothing or a dotted address with three points is
    // accepted.
    EXPECT_TRUE(repli.isEmpty() || repli.count('.') == 3) << repli.toStdString();
}

TEST_F(ParametresListes, GardeAvantDeDevenirSecondaire)
{
    // A small local server plays the reachable main computer by answering /sante.
    tests::Bouchon principal;
    principal.http.Get("/sante", [](const httplib::Request &, httplib::Response &r) {
        r.set_content(R"({"ok": true})", "application/json");
    });
    // Nothing listens on this port, which gives an address that is well formed but cannot be
    // reached.
    const QString ferme = QStringLiteral("127.0.0.1:%1").arg(tests::port_ferme());
    // The folder is read again at each call, so the count reflects the moment of the check.
    auto sauvegardes = [] {
        return QDir(sauvegarde_commune::dossier()).entryList({"tavu_avant_passage_secondaire_*.zip"});
    };
    struct Cas {
        const char *nom;
        QString stocke;
        bool donnees;
        QString adresse;
        std::optional<QString> mot;  // rien : boîte annulée
        // Answer to the second box, left empty in the cases where that box should not appear.
        std::optional<bool> changer_quand_meme;
        bool attendu;
        int questions;
        bool sauvegarde;
    };
    // An already secondary computer or one without data passes with no question. The typed word is
    // trimmed and compared without regard to case: " confirmer " passes, "CONFIRMER." does not.
    // The address matters only once the word is accepted, so a wrong word stops after one box and
    // an unreachable address gives two. A backup exists only where data was present and the change
    // was accepted.
    const QList<Cas> cas = {
        {"déjà secondaire", "secondaire", true, principal.adresse(), QString("CONFIRMER"), {}, true, 0, false},
        {"sans données", "principal", false, principal.adresse(), QString("CONFIRMER"), {}, true, 0, false},
        {"mot refusé", "principal", true, principal.adresse(), QString("CONFIRME"), {}, false, 1, false},
        {"mot avec point", "principal", true, principal.adresse(), QString("CONFIRMER."), {}, false, 1, false},
        {"mot vide", "principal", true, principal.adresse(), QString(""), {}, false, 1, false},
        {"annulé", "principal", true, principal.adresse(), std::nullopt, {}, false, 1, false},
        {"injoignable, annulé", "principal", true, ferme, QString("confirmer"), false, false, 2, false},
        {"adresse vide, annulé", "principal", true, "", QString("confirmer"), false, false, 2, false},
        {"joignable", "principal", true, principal.adresse(), QString(" confirmer "), {}, true, 1, true},
        {"injoignable, changé quand même", "", true, ferme, QString("CONFIRMER"), true, true, 2, true},
    };
    for (const Cas &c : cas) {
        SCOPED_TRACE(c.nom);
        // Each case starts from nothing. The database is closed before its file is removed, and
        // old backups are deleted so that the count below starts at zero.
        app::base_donnees::fermer();
        QFile::remove(app::config::FICHIER_BASE());
        QDir(sauvegarde_commune::dossier()).removeRecursively();
        app::base_donnees::initialiser();
        // A single client is enough for the computer to count as holding data.
        if (c.donnees)
            depot::creer_client({{"nom", "Dupont"}});
        depot::definir_parametre("mode_poste", c.stocke);
        dlg::DialogueParametres f;
        // The new role is chosen in the window but not saved, so the stored role is still the one
        // the case set up.
        f.mode_poste->setCurrentIndex(f.mode_poste->findData("secondaire"));
        f.adresse_principal->setText(c.adresse);
        QString texte_injoignable;
        // The type of the box tells the two questions apart: an input dialog for the word, a
        // message box for the address.
        tests::RepondeurModal repondeur([&](QWidget *w) {
            if (auto *saisie = qobject_cast<QInputDialog *>(w)) {
                EXPECT_EQ(saisie->windowTitle(), "Ce poste garde actuellement les données");
                EXPECT_TRUE(saisie->labelText().contains("\n  synchronisation s'arrêtera"));
                if (c.mot) {
                    saisie->setTextValue(*c.mot);
                    saisie->accept();
                } else {
                    saisie->reject();
                }
            } else if (auto *boite = qobject_cast<QMessageBox *>(w)) {
                texte_injoignable = boite->text();
                for (auto *b : boite->buttons())
                    if (b->text() == (c.changer_quand_meme.value_or(false) ? "Changer quand même" : "Annuler"))
                        b->click();
            }
        });
        // Both boxes open inside this call, so texte_injoignable is filled by the time it returns.
        EXPECT_EQ(f._confirmer_passage_en_secondaire(), c.attendu);
        EXPECT_EQ(repondeur.boites(), c.questions);
        if (c.questions == 2) {
            EXPECT_TRUE(texte_injoignable.endsWith("\n\nChanger quand même ?")) << texte_injoignable.toStdString();
        }
        if (c.adresse.isEmpty() && c.questions == 2) {
            EXPECT_EQ(texte_injoignable, "Aucune adresse indiquée.\n\nChanger quand même ?");
        }
        EXPECT_EQ(sauvegardes().size(), c.sauvegarde ? 1 : 0);
        if (c.sauvegarde) {
            // The name ends with the date, the hour, an "h" and four digits, for example
            // 2026-03-05_14h0509.
            EXPECT_TRUE(QRegularExpression("^tavu_avant_passage_secondaire_\\d{4}-\\d\\d-\\d\\d_\\d\\dh\\d{4}\\.zip$")
                            .match(sauvegardes().value(0))
                            .hasMatch());
            // An accepted change also records the identifier of the current base. The other cases
            // leave the setting empty, including the two that pass without a question.
            EXPECT_EQ(depot::parametre("base_connue"), depot::identifiant_base());
        } else {
            EXPECT_EQ(depot::parametre("base_connue"), "");
        }
    }
}

}  // namespace
