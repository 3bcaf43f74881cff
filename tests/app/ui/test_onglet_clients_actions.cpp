/*
 * Drives the client page through its create, edit, archive, delete, import and open actions,
 * against a database prepared by the fixture. The actions open modal windows that block, so jouer
 * installs a responder first, runs the action, and returns the message boxes that appeared on the
 * way. Tests then compare three outcomes: what the database holds, which client the page has
 * selected, and how often the page signalled a change or refilled its list. Signal spies and
 * refill counts are taken after the page is built, so construction does not weigh on them.
 */
#include "app/ui/onglet_clients.h"

#include "app/comptabilite.h"
#include "app/depot_clients.h"
#include "app/depot_operations.h"
#include "app/depot_parametres.h"
#include "app/depot_test.h"
#include "app/ui/dialogues.h"
#include "app/ui/theme.h"
#include "support/boites_modales.h"
#include "support/captures.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <functional>
#include <vector>

namespace depot = app::depot;
namespace oc = app::ui::onglet_clients;
using commun::Enregistrement;
using oc::DialogueClient;
using oc::OngletClients;

namespace {

// Une boîte vue pendant l'action, et le bouton à y cliquer (vide : fermer)
struct Boite {
    QString titre, texte;
    QMessageBox::Icon icone = QMessageBox::NoIcon;
    QStringList boutons;
};

// Fixture shared by the page tests: short helpers write clients and operations straight through
// the depot, bypassing the page, and jouer plays the user in front of the modal windows.
class ActionsClients : public tests::BaseClientPrete {
protected:
    // Puts accounting mode back to "0" whatever the test did. gtest also calls TearDown after a
    // failed ASSERT, so a test stopped while the mode was "1" does not leave it on.
    void TearDown() override
    {
        depot::definir_parametre(app::comptabilite::CLE_MODE, "0");
        BaseClientPrete::TearDown();
    }

    static qint64 client(const QString &nom, const QString &ville = {})
    {
        return depot::creer_client({{"nom", nom}, {"ville", ville}});
    }
    // Gives the client an operation that is not a delivery note, which is what separates the two
    // refusal messages when a client is deleted.
    static void paiement(qint64 client_id)
    {
        depot::creer_operation(client_id, {{"date_operation", "2026-03-05"},
                                           {"type_operation", "Paiement"},
                                           {"mode_paiement", "Espèce"},
                                           {"montant_paye", 10.0}});
    }
    // The amount is written by hand and has to agree with the other fields: 2.0 at 5.0 makes 10.0.
    static void livraison(qint64 client_id, const QString &numero)
    {
        depot::creer_operation(client_id, {{"date_operation", "2026-03-05"},
                                           {"type_operation", "Livraison"},
                                           {"numero_bl", numero},
                                           {"article", "Tissu"},
                                           {"metrage", 2.0},
                                           {"prix_unitaire", 5.0},
                                           {"montant_livraison", 10.0}});
    }
    static bool existe(qint64 id) { return depot::obtenir_client(id).has_value(); }

    // Joue l'action : chaque apparition du formulaire appelle le pas suivant de
    // `formulaire` (faux : « Annuler ») ; chaque boîte est lue puis reçoit le
    // clic du bouton de `reponses` à son rang (vide ou absent : fermée).
    static std::vector<Boite> jouer(const std::function<void()> &action,
                                    std::vector<std::function<bool(DialogueClient *)>> formulaire = {},
                                    QStringList reponses = {})
    {
        std::vector<Boite> vues;
        // Counts appearances of the form separately from the boxes, so a refusal box between two
        // appearances does not shift the steps.
        size_t pas = 0;
        // The responder must exist before the action starts, because the action does not return
        // until its windows are closed. It captures the local variables by reference and is
        // destroyed with them, also when the action throws.
        tests::RepondeurModal repondeur([&](QWidget *w) {
            if (auto *d = qobject_cast<DialogueClient *>(w)) {
                // Once the steps are used up the form is cancelled. A form that comes back
                // unexpectedly therefore ends the action instead of blocking the test.
                const bool enregistrer = pas < formulaire.size() && formulaire[pas](d);
                ++pas;
                // Hors du minuteur du répondeur, qui doit voir la boîte suivante
                QTimer::singleShot(0, d, [d, enregistrer] { enregistrer ? d->enregistrer() : d->reject(); });
                return;
            }
            auto *boite = qobject_cast<QMessageBox *>(w);
            // A window that is neither the client form nor a message box is closed without being
            // recorded, so the action can finish but the caller gets no trace of it.
            if (!boite) {
                w->close();
                return;
            }
            // The contents are copied now because the box may no longer exist when the test
            // examines them.
            Boite vue{boite->windowTitle(), boite->text(), boite->icon(), {}};
            for (QAbstractButton *b : boite->buttons())
                vue.boutons << b->text();
            // The number of boxes already seen is the rank of this one, so the answer has to be
            // looked up before the push below. With answers {"Archiver"}, the first box finds size
            // 0 and gets "Archiver"; a second finds size 1 and gets an empty string.
            const QString clic = vues.size() < size_t(reponses.size()) ? reponses[int(vues.size())] : QString();
            vues.push_back(vue);
            // Buttons are matched by their exact visible text. An answer that matches no button
            // falls through to the rejection below, as an empty one does.
            for (QAbstractButton *b : boite->buttons())
                if (!clic.isEmpty() && b->text() == clic) {
                    QTimer::singleShot(0, b, [b] { b->click(); });
                    return;
                }
            QTimer::singleShot(0, boite, [boite] { boite->reject(); });
        });
        // The modal windows run their own event loops inside this call, so the list is complete
        // when it returns.
        action();
        return vues;
    }
};

// Goes from the cancelled form to a client hidden by the search. The signal count runs through the
// whole test: 0 after the two abandoned attempts, 1 after Zeta, 2 after Omega.
TEST_F(ActionsClients, CreationEcritRechargeEtSelectionne)
{
    const qint64 dupont = client("Dupont", "Rabat");
    OngletClients p;
    p.show();
    QSignalSpy modifiees(&p, &OngletClients::donnees_modifiees);

    // Formulaire annulé : rien
    auto vues = jouer([&] { p.nouveau_client(); }, {[](DialogueClient *) { return false; }});
    EXPECT_TRUE(vues.empty());
    EXPECT_EQ(modifiees.count(), 0);
    EXPECT_EQ(compter("SELECT COUNT(*) FROM clients"), 1);

    // Nom refusé puis « Annuler » : rien d'écrit
    vues = jouer([&] { p.nouveau_client(); },
                 {[](DialogueClient *d) {
                      // Differs from the existing "Dupont" by case alone, which is enough to be
                      // refused. The form then comes back, hence the second step that cancels it.
                      d->nom->setText("dupont");
                      return true;
                  },
                  [](DialogueClient *) { return false; }});
    ASSERT_EQ(vues.size(), 1u);
    EXPECT_EQ(vues[0].titre, "Nom déjà utilisé");
    EXPECT_EQ(modifiees.count(), 0);
    EXPECT_EQ(compter("SELECT COUNT(*) FROM clients"), 1);

    // Création : filtres rechargés, nouveau client choisi, un signal
    vues = jouer([&] { p.nouveau_client(); }, {[](DialogueClient *d) {
                     // The surrounding spaces check the trimming: the name is read back from the
                     // database as "Zeta".
                     d->nom->setText("  Zeta ");
                     // No client lives in Agadir yet, so finding it in the filter afterwards
                     // proves that the filter was reloaded.
                     d->ville->setCurrentText("Agadir");
                     return true;
                 }});
    EXPECT_TRUE(vues.empty());
    const auto zeta = depot::client_par_nom("Zeta");
    ASSERT_TRUE(zeta);
    EXPECT_EQ(zeta->valeur("nom"), "Zeta");
    EXPECT_EQ(p.identifiant_selectionne(), zeta->valeur("id").toLongLong());
    EXPECT_NE(p.filtre_ville->findText("Agadir"), -1);
    EXPECT_EQ(modifiees.count(), 1);

    // Caché par la recherche : écrit, la sélection d'avant reste
    p.recherche->setText("Dup");
    // Zeta was selected by the creation and does not match "Dup". Dupont is chosen explicitly so
    // there is a known selection to keep.
    p._reselectionner(dupont);
    jouer([&] { p.nouveau_client(); }, {[](DialogueClient *d) {
              d->nom->setText("Omega");
              return true;
          }});
    EXPECT_TRUE(depot::client_par_nom("Omega"));
    EXPECT_EQ(p.identifiant_selectionne(), dupont);
    // The signal reports the write, not the display: Omega counts although the search hides it.
    EXPECT_EQ(modifiees.count(), 2);
}

// Un homonyme arrivé (par la synchro) entre la vérification et l'écriture :
// l'erreur de la base remonte telle quelle, rien ne suit
TEST_F(ActionsClients, HomonymeArriveApresLeFormulaire)
{
    OngletClients p;
    QSignalSpy modifiees(&p, &OngletClients::donnees_modifiees);
    const int remplissages = p._remplissages;
    EXPECT_ANY_THROW(jouer([&] { p.nouveau_client(); }, {[](DialogueClient *d) {
                               d->nom->setText("Zeta");
                               // The accepted signal comes after the form has checked the name and
                               // before the page writes. Adding "ZETA" at that moment lets "Zeta"
                               // pass the check and then collide in the database.
                               QObject::connect(d, &QDialog::accepted, [] { client("ZETA"); });
                               return true;
                           }}));
    // The one row is the "ZETA" added by the signal handler; the page's own insertion left nothing
    // behind.
    EXPECT_EQ(compter("SELECT COUNT(*) FROM clients"), 1);
    EXPECT_EQ(modifiees.count(), 0);
    EXPECT_EQ(p._remplissages, remplissages);
}

// A second client gives the selection check its meaning: with a single row, falling back to that
// row would pass as well.
TEST_F(ActionsClients, ModificationEcritEtGardeLaSelection)
{
    client("Alpha");
    const qint64 dupont = client("Dupont", "Rabat");
    OngletClients p;
    p.show();
    p._reselectionner(dupont);
    QSignalSpy modifiees(&p, &OngletClients::donnees_modifiees);
    QString titre;
    jouer([&] { p.modifier_client(); }, {[&](DialogueClient *d) {
              // The title is copied out because the form is no longer available once jouer
              // returns, while the prefilled name is checked on the spot.
              titre = d->windowTitle();
              EXPECT_EQ(d->nom->text(), "Dupont");
              d->telephone->setText("0611");
              d->ville->setCurrentText("Fès");
              return true;
          }});
    EXPECT_EQ(titre, "Modifier le client");
    EXPECT_EQ(depot::obtenir_client(dupont)->valeur("telephone"), "0611");
    EXPECT_EQ(p.identifiant_selectionne(), dupont);
    // Fès comes from this edit and from no other client, so its presence shows that an edit
    // reloads the filters too.
    EXPECT_NE(p.filtre_ville->findText("Fès"), -1);
    EXPECT_EQ(modifiees.count(), 1);
}

// Follows one client from active to archived and back. Archiving asks for confirmation,
// reactivating does not.
TEST_F(ActionsClients, ArchivageEtReactivation)
{
    const qint64 dupont = client("Dupont");
    OngletClients p;
    p.show();
    p._reselectionner(dupont);
    QSignalSpy modifiees(&p, &OngletClients::donnees_modifiees);

    // Both ways of declining must leave the client active: a click on the button, then an empty
    // answer that makes jouer reject the box.
    for (const QString &refus : {QString("Annuler"), QString()}) {  // bouton ou Échap
        const auto vues = jouer([&] { p.archiver_ou_reactiver(); }, {}, {refus});
        ASSERT_EQ(vues.size(), 1u);
        EXPECT_EQ(vues[0].titre, "Archiver le client");
        EXPECT_EQ(vues[0].icone, QMessageBox::Question);
        EXPECT_EQ(vues[0].texte,
                  "« Dupont » sera retiré de la liste.\nSes 0 opération(s) sont conservées, restent comptées dans "
                  "le chiffre d'affaires et le client peut être réactivé à tout moment (case « Afficher les "
                  "archivés »).\n\nArchiver ce client ?");
        EXPECT_TRUE(vues[0].boutons.contains("Archiver"));
        EXPECT_EQ(depot::obtenir_client(dupont)->valeur("actif").toLongLong(), 1);
    }
    // Checked after both refusals, so neither of them may have signalled a change.
    EXPECT_EQ(modifiees.count(), 0);

    jouer([&] { p.archiver_ou_reactiver(); }, {}, {"Archiver"});
    EXPECT_EQ(depot::obtenir_client(dupont)->valeur("actif").toLongLong(), 0);
    // The archived client leaves the list at once, since the box that shows archived clients is
    // not ticked.
    EXPECT_EQ(p.tableau->rowCount(), 0);
    EXPECT_EQ(modifiees.count(), 1);

    p.afficher_archives->setChecked(true);
    // The row had disappeared with the archiving, so the client has to be selected again once
    // archived clients are shown.
    p._reselectionner(dupont);
    EXPECT_EQ(p.bouton_archiver->text(), "Réactiver");
    const auto vues = jouer([&] { p.archiver_ou_reactiver(); });
    // An empty list means that no box was opened: the reactivation took effect directly.
    EXPECT_TRUE(vues.empty());
    EXPECT_EQ(depot::obtenir_client(dupont)->valeur("actif").toLongLong(), 1);
    EXPECT_EQ(p.bouton_archiver->text(), "Archiver");
    EXPECT_EQ(modifiees.count(), 2);
}

// Deletion is refused as soon as the client has operations, and the message depends on their kind
// and on the mode. Without operations, a confirmation decides.
TEST_F(ActionsClients, SuppressionSelonLesOperationsEtLeModeComptable)
{
    const struct {
        const char *nom;
        bool comptable;
        std::function<void(qint64)> operations;
        // An empty texte means that the wording is not compared for that case; the title and the
        // icon still are.
        QString titre, texte;
    } cas[] = {
        {"BL annulé en mode comptable", true,
         [](qint64 id) {
             livraison(id, "BL7");
             // The note is cancelled on purpose: even then it blocks the deletion under the
             // accounting title.
             depot::annuler_bl(id, "BL7");
         },
         "Mode comptable",
         "« Client » a des bons de livraison : en mode comptable, ses factures doivent rester dans la suite des "
         "numéros.\n\nUtilisez plutôt « Archiver »."},
        {"paiements en mode comptable", true,
         [](qint64 id) {
             // Two payments and no delivery note: the general refusal is expected although
             // accounting mode is on, with "2 opération(s)" in its text.
             paiement(id);
             paiement(id);
         },
         "Suppression impossible",
         "« Client » a 2 opération(s) : la suppression les détruirait avec leur historique.\n\nUtilisez plutôt "
         "« Archiver » : le client disparaît de la liste mais rien n'est perdu."},
        {"BL hors mode comptable", false, [](qint64 id) { livraison(id, "BL8"); }, "Suppression impossible", {}},
    };
    for (const auto &c : cas) {
        depot::definir_parametre(app::comptabilite::CLE_MODE, c.comptable ? "1" : "0");
        const qint64 id = client("Client");
        c.operations(id);
        OngletClients p;
        p._reselectionner(id);
        QSignalSpy modifiees(&p, &OngletClients::donnees_modifiees);
        // No answer is supplied, so the information box is simply rejected.
        const auto vues = jouer([&] { p.supprimer_client(); });
        ASSERT_EQ(vues.size(), 1u) << c.nom;
        EXPECT_EQ(vues[0].titre, c.titre) << c.nom;
        EXPECT_EQ(vues[0].icone, QMessageBox::Information) << c.nom;
        if (!c.texte.isEmpty()) {
            EXPECT_EQ(vues[0].texte, c.texte) << c.nom;
        }
        EXPECT_TRUE(existe(id)) << c.nom;
        EXPECT_EQ(modifiees.count(), 0) << c.nom;
        // Removes the client despite its operations, so the next pass can create "Client" again
        // without meeting a namesake, and the list ends up empty for the last part.
        depot::supprimer_client(id, true);
    }

    // Sans opération : question avec l'icône d'avertissement, puis suppression
    const qint64 seul = client("Seul");
    // A new page is built after the loop, with the mode left at "0" by the last case.
    OngletClients p;
    p._reselectionner(seul);
    auto vues = jouer([&] { p.supprimer_client(); }, {}, {"Annuler"});
    ASSERT_EQ(vues.size(), 1u);
    EXPECT_EQ(vues[0].titre, "Supprimer le client");
    EXPECT_EQ(vues[0].icone, QMessageBox::Warning);
    EXPECT_EQ(vues[0].texte, "Supprimer définitivement « Seul » ?\nCe client n'a aucune opération.");
    EXPECT_TRUE(existe(seul));
    vues = jouer([&] { p.supprimer_client(); }, {}, {"Supprimer"});
    EXPECT_FALSE(existe(seul));
    // Zero rows is expected because the clients of the loop were removed as they went, which left
    // Seul alone.
    EXPECT_EQ(p.tableau->rowCount(), 0);
}

// Covers the actions called with nothing selected, which answer with one box and their own
// sentence, then the opening of a client by double-click.
TEST_F(ActionsClients, SansSelectionEtOuvertureDeLaFiche)
{
    const qint64 dupont = client("Dupont");
    OngletClients p;
    p.show();
    // Removes the current cell explicitly, so the test does not depend on what the page selects
    // when it loads.
    p.tableau->setCurrentCell(-1, -1);
    const struct {
        std::function<void()> action;
        QString texte;
    } cas[] = {
        {[&] { p.modifier_client(); }, "Sélectionnez un client dans la liste, puis cliquez sur Modifier."},
        {[&] { p.archiver_ou_reactiver(); }, "Sélectionnez d'abord un client."},
        {[&] { p.supprimer_client(); }, "Sélectionnez le client à supprimer."},
        {[&] { p.ouvrir_fiche(); }, "Sélectionnez un client pour ouvrir sa fiche."},
    };
    for (const auto &c : cas) {
        const auto vues = jouer(c.action);
        ASSERT_EQ(vues.size(), 1u);
        EXPECT_EQ(vues[0].titre, "Aucune sélection");
        EXPECT_EQ(vues[0].texte, c.texte);
    }

    // Double-clic : la fiche du client de la ligne, sans rafraîchir
    QSignalSpy ouvert(&p, &OngletClients::client_ouvert);
    const int remplissages = p._remplissages;
    // The rectangle is in viewport coordinates, which is why the mouse events below go to the
    // viewport and not to the table.
    const QRect cellule = p.tableau->visualItemRect(p.tableau->item(0, oc::COL_NOM));
    // Qt's item view accepts a double-click on an item when that same item was the last one
    // pressed, so a plain click at the same point comes first.
    QTest::mouseClick(p.tableau->viewport(), Qt::LeftButton, {}, cellule.center());
    QTest::mouseDClick(p.tableau->viewport(), Qt::LeftButton, {}, cellule.center());
    ASSERT_EQ(ouvert.count(), 1);
    EXPECT_EQ(ouvert.at(0).at(0).toLongLong(), dupont);
    // An unchanged counter shows that opening a client does not refill the list.
    EXPECT_EQ(p._remplissages, remplissages);
}

// Closing the import window without importing still reloads the page, but signals no change since
// the page itself wrote nothing.
TEST_F(ActionsClients, ImportAnnuleRechargeFiltresEtListe)
{
    OngletClients p;
    p.show();
    QSignalSpy modifiees(&p, &OngletClients::donnees_modifiees);
    client("Arrivé", "Oujda");  // écrit par un autre chemin pendant que la page est ouverte
    const int remplissages = p._remplissages;
    bool vu = false;
    // Uses its own responder because jouer would close this window without recording it. The flag
    // stays false if no window appears.
    tests::RepondeurModal repondeur([&](QWidget *w) {
        vu = qobject_cast<app::ui::dialogues::DialogueImportClients *>(w) != nullptr &&
             w->windowTitle() == "Importer des clients";
        QTimer::singleShot(0, w, [w] { w->close(); });
    });
    p.importer_clients();
    EXPECT_TRUE(vu);
    // Exactly one more refill: reloading the filters must not trigger a second one on top of the
    // list's own.
    EXPECT_EQ(p._remplissages, remplissages + 1);
    EXPECT_NE(p.filtre_ville->findText("Oujda"), -1);
    EXPECT_EQ(p.tableau->rowCount(), 1);
    EXPECT_EQ(modifiees.count(), 0);
}

// Nouveau client à sa plus petite taille : rien ne se chevauche, l'aide de l'ICE se lit en entier.
TEST_F(ActionsClients, FicheClientToutVisibleALaPlusPetiteTaille)
{
    for (const char *theme : {"clair", "sombre"}) {
        SCOPED_TRACE(theme);
        // The theme is applied before the form is built, so its sizes are computed with that
        // theme's style.
        app::ui::theme::appliquer(theme);
        DialogueClient d(nullptr);
        d.show();
        d.resize(d.minimumSize());
        // Lets the layout settle at the new size; the geometry read below would otherwise be that
        // of the previous one.
        QCoreApplication::processEvents();
        tests::capturer(d, QStringLiteral("fiche_client_nouveau_") + theme);
        auto *groupe = d.findChild<QGroupBox *>();
        ASSERT_NE(groupe, nullptr);
        // Both rectangles are converted to the form's coordinates, without which widgets with
        // different parents could not be compared.
        const QRect notes(d.notes->mapTo(&d, QPoint(0, 0)), d.notes->size());
        const QRect depart(groupe->mapTo(&d, QPoint(0, 0)), groupe->size());
        EXPECT_FALSE(notes.intersects(depart)) << "notes et solde de départ se chevauchent";
        for (QLabel *aide : groupe->findChildren<QLabel *>())
            if (aide->wordWrap()) {
                // A wrapped label needs more height as it gets narrower; a height below the one Qt
                // computes for its current width would cut off text.
                EXPECT_GE(aide->height(), aide->heightForWidth(aide->width()));
            }
        // The hint must fit in the field's width less 12 pixels: a text 300 pixels wide needs a
        // field of at least 312.
        EXPECT_GE(d.ice->width() - 12, d.ice->fontMetrics().horizontalAdvance(d.ice->placeholderText()));
    }
}

} // namespace
