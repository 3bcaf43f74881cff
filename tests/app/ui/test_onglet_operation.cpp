// Page « Opération » : le jour choisi, son tableau, ses totaux, ses actions et son impression.
#include "app/ui/onglet_operation.h"

#include "app/config.h"
#include "app/dates.h"
#include "app/depot_clients.h"
#include "app/depot_cloture.h"
#include "app/depot_operations.h"
#include "app/depot_parametres.h"
#include "app/depot_test.h"
#include "app/ui/dialogue_bon_livraison.h"
#include "app/ui/dialogue_reglement.h"
#include "app/ui/dialogues.h"
#include "app/ui/onglet_fiche_client.h"
#include "app/ui/widgets.h"
#include "serveur_reseau.h"
#include "support/boites_modales.h"
#include "support/captures.h"
#include "support/principal_test.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>

#include <gtest/gtest.h>

namespace oo = app::ui::onglet_operation;
namespace depot = app::depot;
using commun::Enregistrement;

namespace {

// Fixed day that the helpers and most tests work on. It appears on screen as 05/01/2026, and it
// falls in the month that PeriodeClotureeRienNeChange closes, so changing it means changing the
// expected strings and that closing call too.
const QString JOUR = QStringLiteral("2026-01-05");

// Shared ground for the tests: the helpers write rows straight through the depot, then page()
// builds the widget and loads them. Rows written after page() are not in its table until
// rafraichir() runs.
class PageOperation : public tests::AvecBaseStock<tests::BaseClientPrete> {
protected:
    void TearDown() override
    {
        // LectureSeule installs a global session; it is removed here, before the base fixture is
        // torn down, so that the next test does not start with a read-only role.
        serveur_reseau::definir_session_active(nullptr);
        AvecBaseStock::TearDown();
    }

    static qint64 client(const QString &nom) { return depot::creer_client({{"nom", nom}}); }
    // Starts from a record dated JOUR and then lays the given fields over it, so a caller can
    // leave the date out, or pass its own date_operation to replace it. Returns the id of the new
    // operation.
    static qint64 op(qint64 client_id, const Enregistrement &champs)
    {
        Enregistrement donnees{{"date_operation", JOUR}};
        for (const auto &[cle, valeur] : champs)
            donnees.definir(cle, valeur);
        return depot::creer_operation(client_id, donnees);
    }
    static qint64 paiement(qint64 client_id, double montant, const QString &statut = QString())
    {
        return op(client_id, {{"type_operation", "Paiement"}, {"mode_paiement", "Espèces"},
                              {"montant_paye", montant}, {"statut_paiement", statut}});
    }
    // The unit price is derived so that the three figures agree: 10 metres at montant / 10. For
    // 1250 that gives 125 a metre, and 10 × 125 = 1250.
    static qint64 livraison(qint64 client_id, const QString &numero, double montant = 100.0)
    {
        return op(client_id, {{"type_operation", "Livraison"}, {"numero_bl", numero}, {"article", "Fil"},
                              {"metrage", 10.0}, {"prix_unitaire", montant / 10.0}, {"montant_livraison", montant}});
    }

    // Page montrée sur JOUR.
    static std::unique_ptr<oo::OngletOperation> page()
    {
        // A new page opens on today's date, so it must be moved to JOUR before it is read; the
        // refresh then loads that day's rows. The caller owns the page.
        auto p = std::make_unique<oo::OngletOperation>();
        p->date->definir_iso(JOUR);
        p->rafraichir();
        return p;
    }
    // Reads the cells from top to bottom as displayed, so the result also checks the sort order.
    // Every row must have an item in that column, since the pointer is used without a test.
    static QStringList colonne(const QTableWidget *t, int c)
    {
        QStringList v;
        for (int r = 0; r < t->rowCount(); ++r)
            v << t->item(r, c)->text();
        return v;
    }
    // Finds a column by its field key, so the tests survive a reordering of the columns. An
    // unknown key gives -1, which is no valid column for item().
    static int colonne_de(const QString &cle) { return oo::COLONNES_ECRAN.indexOf(cle); }
    // Looks a row up by the operation id kept in Qt::UserRole of the client cell, because sorting
    // makes row numbers unreliable. If the id is absent the test is marked failed but goes on,
    // with the selection as it was.
    static void choisir(oo::OngletOperation &p, qint64 operation_id)
    {
        for (int r = 0; r < p.tableau->rowCount(); ++r)
            if (p.tableau->item(r, oo::COL_CLIENT)->data(Qt::UserRole).toLongLong() == operation_id) {
                p.tableau->selectRow(r);
                return;
            }
        ADD_FAILURE() << "ligne absente " << operation_id;
    }
};

TEST_F(PageOperation, PageNeuve)
{
    oo::OngletOperation p;
    EXPECT_EQ(p.date->valeur_iso(), app::dates::aujourdhui_iso());
    EXPECT_EQ(p.bouton_aujourdhui->text(), "Aujourd'hui");
    EXPECT_EQ(p.inclure_archives->text(), "Inclure les clients archivés");
    EXPECT_FALSE(p.inclure_archives->isChecked());
    const QStringList entetes = p._entetes_colonnes();
    ASSERT_EQ(entetes.size(), 20);
    EXPECT_EQ(entetes.first(), "Client");
    EXPECT_EQ(entetes.last(), "Notes");
    EXPECT_EQ(entetes[6], app::depot::libelle_metrage());
    // Joining the headers lets one search cover all of them; the match is on part of the text, so
    // a longer title containing "Solde" would fail as well.
    EXPECT_FALSE(entetes.join('|').contains("Solde"));
    // The page is not shown in this test, so isVisible() would be false for every button.
    // isHidden() tells apart those that were hidden on purpose.
    for (QPushButton *b : {p.bouton_bon, p.bouton_paiements, p.bouton_nouveau})
        EXPECT_FALSE(b->isHidden()) << b->text().toStdString();
    EXPECT_EQ(p.bouton_plus->text(), "Plus");
    for (QPushButton *b : {p.bouton_imprimer, p.bouton_historique, p.bouton_ouvrir, p.bouton_modifier,
                           p.bouton_modifier_bon, p.bouton_bl, p.bouton_facture, p.bouton_supprimer})
        EXPECT_TRUE(b->isHidden()) << b->text().toStdString();
    // With no row chosen these two are disabled as well as hidden; BoutonsSelonLaLigne follows
    // both states once a row is picked.
    EXPECT_FALSE(p.bouton_bl->isEnabled());
    EXPECT_FALSE(p.bouton_facture->isEnabled());
    EXPECT_EQ(p.bouton_paiements->toolTip(), "Saisir plusieurs chèques / paiements d'un client en une fois");
}

TEST_F(PageOperation, ResumeDuJour)
{
    const qint64 dupont = client("Dupont");
    auto p = page();
    EXPECT_EQ(p->resume->text(), "Aucune opération saisie le 05/01/2026.");

    for (int i = 0; i < 3; ++i)
        paiement(dupont, 500.0);
    // Des montants qui ne font pas un centime : pas de total.
    op(dupont, {{"type_operation", "Encaissement"}, {"montant_paye", 0.001}});
    // Un BL annulé compte dans le nombre, dans aucun total.
    op(dupont, {{"type_operation", "BL annulé"}, {"numero_bl", "9"}, {"montant_livraison", 80.0}});
    p->rafraichir();
    // Five rows: three payments, the 0.001 receipt and the cancelled BL. The total is 3 × 500 =
    // 1500; neither the 0.001 nor the 80 of the cancelled BL leaves a trace in the amounts.
    EXPECT_EQ(p->resume->text(), "5 opération(s) le 05/01/2026   ·   Total payé 1 500,00 DH");
    const int type = colonne_de(app::config::CHAMP_TYPE_OPERATION);
    for (int r = 0; r < p->tableau->rowCount(); ++r)
        if (p->tableau->item(r, type)->text() == "BL annulé") {
            EXPECT_TRUE(p->tableau->item(r, type)->font().bold());
            EXPECT_EQ(p->tableau->item(r, type)->foreground().color(), app::ui::widgets::couleur("regle"));
        }

    // Un champ vide ou illisible : le jour d'aujourd'hui.
    p->date->effacer();
    p->rafraichir();
    // No operation exists for today, so the short sentence is used, and it ends with the date and
    // a full stop. On a day with rows the totals would follow the date.
    EXPECT_TRUE(p->resume->text().endsWith("le " + app::dates::vers_affichage(app::dates::aujourdhui_iso()) + "."));
}

TEST_F(PageOperation, ClientsArchivesSeulementCoches)
{
    const qint64 ancien = client("Ancien");
    paiement(ancien, 10.0);
    // Archived after the payment is saved, so the client has a row on JOUR that the page must
    // leave out by default.
    depot::archiver_client(ancien);
    auto p = page();
    EXPECT_EQ(p->tableau->rowCount(), 0);
    // Ticking the box is enough to reload the table; no call to rafraichir() is needed here.
    p->inclure_archives->setChecked(true);
    EXPECT_EQ(colonne(p->tableau, oo::COL_CLIENT), QStringList{"Ancien  (archivé)"});
    // Once shown, an archived client's rows count in the number and in the total like the others.
    EXPECT_EQ(p->resume->text(), "1 opération(s) le 05/01/2026   ·   Total payé 10,00 DH");
}

TEST_F(PageOperation, CouleursItaliqueEtMontantsVides)
{
    const qint64 dupont = client("Dupont");
    paiement(dupont, 50.0, "En attente");
    // Same pending status as the payment above, on purpose: it shows that the type decides the
    // look. The unpaid row turns to the alert colour without italics, while the pending payment
    // gets an italic status and no alert colour.
    op(dupont, {{"type_operation", "Impayé"}, {"mode_paiement", "Chèque"}, {"numero_cheque", "7"},
                {"montant_paye", 50.0}, {"statut_paiement", "En attente"}});
    livraison(dupont, "12");
    auto p = page();
    const QColor alerte = app::ui::widgets::couleur("alerte");
    const int type = colonne_de(app::config::CHAMP_TYPE_OPERATION);
    const int statut = colonne_de(app::config::CHAMP_STATUT_PAIEMENT);
    const int paye = colonne_de(app::config::CHAMP_MONTANT_PAYE);
    for (int r = 0; r < p->tableau->rowCount(); ++r) {
        const QString t = p->tableau->item(r, type)->text();
        SCOPED_TRACE(t.toStdString());
        EXPECT_TRUE(p->tableau->item(r, type)->font().bold());
        if (t == "Impayé") {
            // The type cell is left out of this check; the other cells of an unpaid row must each
            // carry the alert colour.
            for (int c = 0; c < p->tableau->columnCount(); ++c)
                if (c != type) {
                    EXPECT_EQ(p->tableau->item(r, c)->foreground().color(), alerte) << c;
                }
            EXPECT_FALSE(p->tableau->item(r, statut)->font().italic());
        } else if (t == "Paiement") {
            EXPECT_TRUE(p->tableau->item(r, statut)->font().italic());
            EXPECT_NE(p->tableau->item(r, oo::COL_CLIENT)->foreground().color(), alerte);
        } else {
            EXPECT_EQ(p->tableau->item(r, paye)->text(), "");  // zéro : vide
            EXPECT_EQ(p->tableau->item(r, colonne_de("montant_livraison"))->text(), "100,00 DH");
            // textAlignment() returns an int, hence the cast of the combined flags.
            EXPECT_EQ(p->tableau->item(r, colonne_de("montant_livraison"))->textAlignment(),
                      int(Qt::AlignRight | Qt::AlignVCenter));
        }
    }
}

TEST_F(PageOperation, TriInitialGardeEtNumerique)
{
    const qint64 alain = client("Alain");
    const qint64 zoe = client("Zoé");
    // The two clients' entries are interleaved so that creation order, plain name order and the
    // expected order all differ: created a1, z1, a2, expected z1, a2, a1.
    const qint64 a1 = paiement(alain, 1000.0);
    const qint64 z1 = paiement(zoe, 200.0);
    const qint64 a2 = paiement(alain, 30.0);
    auto p = page();
    QList<qint64> ordre;
    for (int r = 0; r < p->tableau->rowCount(); ++r)
        ordre << p->tableau->item(r, oo::COL_CLIENT)->data(Qt::UserRole).toLongLong();
    EXPECT_EQ(ordre, (QList<qint64>{z1, a2, a1}));  // noms décroissants, plus récentes d'abord

    // Un clic sur « Montant payé » : tri par valeur, gardé au rafraîchissement.
    const int paye = colonne_de(app::config::CHAMP_MONTANT_PAYE);
    p->tableau->sortItems(paye, Qt::AscendingOrder);
    p->rafraichir();
    // Compared as text, "1 000,00 DH" would come first and "30,00 DH" last. Sorting by value gives
    // 30, 200, 1000, and the refresh must keep the chosen column and direction.
    EXPECT_EQ(colonne(p->tableau, paye), (QStringList{"30,00 DH", "200,00 DH", "1 000,00 DH"}));
    // Row 1 is now the 200,00 DH payment, Zoé's. The column does not matter: the pair of operation
    // id and client id comes from the row.
    p->tableau->setCurrentCell(1, 3);
    EXPECT_EQ(p->_ligne_selectionnee(), (std::pair<std::optional<qint64>, std::optional<qint64>>{z1, zoe}));
    // With no current cell, both ids come back empty, which is how the page's actions know that
    // nothing is chosen.
    p->tableau->setCurrentCell(-1, -1);
    EXPECT_EQ(p->_ligne_selectionnee(), (std::pair<std::optional<qint64>, std::optional<qint64>>{}));
}

TEST_F(PageOperation, BoutonsSelonLaLigne)
{
    const qint64 dupont = client("Dupont");
    const qint64 pay = paiement(dupont, 10.0);
    const qint64 bl = livraison(dupont, "12");
    // A number made of spaces counts as no number, so this delivery gets no BL or invoice button.
    const qint64 sans_numero = livraison(dupont, "  ");
    // Has a number but is a goods return, not a delivery: the BL actions need both the right type
    // and a number.
    const qint64 retour = op(dupont, {{"type_operation", "Avoir marchandise"}, {"numero_bl", "R1"},
                                      {"montant_livraison", 20.0}});
    auto p = page();
    // isVisible() is true only when the parents are shown too, so the page must really be
    // displayed before these checks.
    p->show();
    struct Cas {
        qint64 id;
        bool bl;
    };
    for (const Cas &c : {Cas{pay, false}, Cas{bl, true}, Cas{sans_numero, false}, Cas{retour, false}}) {
        SCOPED_TRACE(c.id);
        choisir(*p, c.id);
        for (QPushButton *b : {p->bouton_ouvrir, p->bouton_modifier, p->bouton_supprimer})
            EXPECT_TRUE(b->isVisible()) << b->text().toStdString();
        for (QPushButton *b : {p->bouton_modifier_bon, p->bouton_bl, p->bouton_facture})
            EXPECT_EQ(b->isVisible(), c.bl) << b->text().toStdString();
        EXPECT_EQ(p->bouton_bl->isEnabled(), c.bl);
        EXPECT_EQ(p->bouton_facture->isEnabled(), c.bl);
    }
    p->tableau->clearSelection();
    // clearSelection() leaves the current cell in place, so it has to be reset as well for the
    // page to see no chosen row.
    p->tableau->setCurrentCell(-1, -1);
    for (QPushButton *b : {p->bouton_ouvrir, p->bouton_modifier, p->bouton_supprimer, p->bouton_modifier_bon})
        EXPECT_FALSE(b->isVisible());

    // Le retour numéroté n'est pas un BL ici.
    choisir(*p, retour);
    // The methods are called directly although their buttons are hidden: each one checks the row
    // itself and answers with a message. The helper reads the box and closes it, as an open modal
    // box would block the test.
    tests::BoiteLue boite = tests::lire_et_fermer([&] { p->modifier_bon(); });
    EXPECT_EQ(boite.titre, "Aucun bon sélectionné");
    EXPECT_EQ(boite.texte, "Sélectionnez une ligne de livraison qui porte un N° BL.");
    boite = tests::lire_et_fermer([&] { p->imprimer_bl(); });
    EXPECT_EQ(boite.texte, "Sélectionnez une livraison avec un N° BL.");
    boite = tests::lire_et_fermer([&] { p->imprimer_facture(); });
    EXPECT_EQ(boite.titre, "Aucun BL sélectionné");
}

TEST_F(PageOperation, LectureSeule)
{
    // The role acts on the page's buttons; the depot calls just below still write their rows.
    // TearDown removes this session.
    serveur_reseau::definir_session_active(std::make_shared<serveur_reseau::Session>(
        "http://127.0.0.1:8091", "jeton", QJsonObject{{"nom_utilisateur", "lecteur"}, {"role", "lecture_seule"}},
        true));
    const qint64 dupont = client("Dupont");
    const qint64 bl = livraison(dupont, "12");
    auto p = page();
    p->show();
    int formulaires = 0;
    // Stands in for running a dialog and counts the attempts, so a form that opens by mistake is
    // noticed without blocking the test.
    p->_executer = [&](QDialog &) {
        ++formulaires;
        return int(QDialog::Rejected);
    };
    choisir(*p, bl);
    for (QPushButton *b : {p->bouton_bon, p->bouton_nouveau, p->bouton_paiements, p->bouton_modifier,
                           p->bouton_modifier_bon, p->bouton_supprimer})
        EXPECT_FALSE(b->isEnabled()) << b->text().toStdString();
    // For a read-only user the button stays in view but disabled, while printing the BL and the
    // invoice stays possible.
    EXPECT_TRUE(p->bouton_modifier_bon->isVisible());
    EXPECT_TRUE(p->bouton_bl->isEnabled());
    EXPECT_TRUE(p->bouton_facture->isEnabled());
    // The signal is emitted by hand in place of a real double click. That path bypasses the
    // disabled buttons, so it needs its own check for read-only users.
    emit p->tableau->itemDoubleClicked(p->tableau->item(p->tableau->currentRow(), 0));
    EXPECT_EQ(formulaires, 0);
}

TEST_F(PageOperation, SaisiesEtModification)
{
    const qint64 dupont = client("Dupont");
    auto p = page();
    QSignalSpy signal(p.get(), &oo::OngletOperation::donnees_modifiees);

    // Nouvelle opération par le formulaire : enregistrée, la page va à sa date.
    p->_executer = [&](QDialog &d) {
        // Casting to a reference throws if the page opens another kind of dialog, so the cast is
        // also a check. A new operation starts without a client; the lambda fills in the client
        // and the fields as a user would, then accepts.
        auto &f = dynamic_cast<app::ui::onglet_fiche_client::DialogueOperation &>(d);
        EXPECT_FALSE(f._client_id.has_value());
        f._client_id = dupont;
        f._donnees = {{"date_operation", "2026-01-09"}, {"type_operation", "Paiement"},
                      {"mode_paiement", "Espèces"}, {"montant_paye", 70.0}};
        return int(QDialog::Accepted);
    };
    p->nouvelle_operation();
    EXPECT_EQ(p->date_choisie(), "2026-01-09");
    EXPECT_EQ(p->tableau->rowCount(), 1);
    EXPECT_EQ(signal.count(), 1);

    // Les paiements reçoivent la date de la page.
    QString date_recue;
    p->_executer = [&](QDialog &d) {
        date_recue = dynamic_cast<app::ui::dialogue_reglement::DialogueReglements &>(d).date->valeur_iso().value_or("");
        return int(QDialog::Rejected);
    };
    p->nouveaux_paiements();
    EXPECT_EQ(date_recue, "2026-01-09");
    // The dialog was rejected, so the count stays at 1: nothing was saved and no change is
    // announced.
    EXPECT_EQ(signal.count(), 1);

    // Une modification ne déplace pas la date.
    choisir(*p, p->tableau->item(0, 0)->data(Qt::UserRole).toLongLong());
    const qint64 id = p->_ligne_selectionnee().first.value();
    p->_executer = [&](QDialog &d) {
        auto &f = dynamic_cast<app::ui::onglet_fiche_client::DialogueOperation &>(d);
        // Only the date is replaced; the other fields stay as the page loaded them into the form.
        f._donnees.definir("date_operation", "2026-02-01");
        return int(QDialog::Accepted);
    };
    p->modifier_operation();
    EXPECT_EQ(p->date_choisie(), "2026-01-09");
    EXPECT_EQ(p->tableau->rowCount(), 0);  // la ligne est partie à son nouveau jour
    EXPECT_EQ(depot::obtenir_operation(id)->valeur("date_operation").toString(), "2026-02-01");
    // One signal for the creation and one for the edit; the cancelled payments in between added
    // none.
    EXPECT_EQ(signal.count(), 2);
}

TEST_F(PageOperation, LigneDisparueEtBLAnnule)
{
    const qint64 dupont = client("Dupont");
    const qint64 pay = paiement(dupont, 10.0);
    const qint64 annule = op(dupont, {{"type_operation", "BL annulé"}, {"numero_bl", "9"}});
    auto p = page();
    QSignalSpy signal(p.get(), &oo::OngletOperation::donnees_modifiees);
    int formulaires = 0;
    p->_executer = [&](QDialog &) {
        // Accepts on purpose: were a form to open, the page would go on to save, and the counter,
        // the signal and the stored type would show it.
        ++formulaires;
        return int(QDialog::Accepted);
    };
    choisir(*p, pay);
    // Deleted after being selected, so the table still shows a row that the base no longer has.
    depot::supprimer_operation(pay);  // par un autre poste
    tests::BoiteLue boite = tests::lire_et_fermer([&] { p->modifier_operation(); });
    // The edit finds the operation gone, shows no box and reloads the table, which drops from two
    // rows to one.
    EXPECT_EQ(boite.nombre, 0);
    EXPECT_EQ(p->tableau->rowCount(), 1);  // rafraîchie
    choisir(*p, annule);
    boite = tests::lire_et_fermer([&] { p->modifier_operation(); });
    // A cancelled BL gets a message in place of the form, and its stored type is left alone.
    EXPECT_EQ(boite.titre, "BL annulé");
    EXPECT_EQ(formulaires, 0);
    EXPECT_EQ(signal.count(), 0);
    EXPECT_EQ(depot::obtenir_operation(annule)->valeur("type_operation").toString(), "BL annulé");
}

TEST_F(PageOperation, SuppressionFicheEtHistorique)
{
    const qint64 dupont = client("Dupont");
    const qint64 pay = paiement(dupont, 10.0);
    auto p = page();
    QSignalSpy ouvert(p.get(), &oo::OngletOperation::client_ouvert);
    tests::BoiteLue boite = tests::lire_et_fermer([&] { p->ouvrir_fiche(); });
    EXPECT_EQ(boite.texte, "Sélectionnez une opération pour ouvrir la fiche du client.");
    // Starts at -1 so that an empty value at the end proves the journal dialog was opened and
    // given no client.
    std::optional<qint64> journal_client = -1;
    p->_executer = [&](QDialog &d) {
        journal_client = dynamic_cast<app::ui::dialogues::DialogueJournal &>(d).client_id;
        return int(QDialog::Rejected);
    };
    p->afficher_historique();
    EXPECT_FALSE(journal_client.has_value());  // tout le journal

    choisir(*p, pay);
    p->ouvrir_fiche();
    ASSERT_EQ(ouvert.count(), 1);
    // The signal carries the client's id, not that of the selected operation.
    EXPECT_EQ(ouvert[0][0].toLongLong(), dupont);

    QString question;
    // Must be in place before supprimer_operation(), which waits on a modal question. It keeps the
    // text and clicks the button by its label, so renaming "Supprimer" would leave the question
    // unanswered.
    tests::RepondeurModal repondeur([&](QWidget *w) {
        if (auto *b = qobject_cast<QMessageBox *>(w)) {
            question = b->text();
            for (QAbstractButton *bouton : b->buttons())
                if (bouton->text() == "Supprimer")
                    bouton->click();
        }
    });
    p->supprimer_operation();
    EXPECT_TRUE(question.startsWith("Dupont — 05/01/2026 — ")) << question.toStdString();
    EXPECT_FALSE(depot::obtenir_operation(pay).has_value());
    EXPECT_EQ(p->tableau->rowCount(), 0);
}

TEST_F(PageOperation, ImpressionDuJour)
{
    const qint64 dupont = client("Dupont");
    paiement(dupont, 1500.0);
    livraison(dupont, "12", 300.0);
    auto p = page();
    QString html, titre;
    // Replaces the print preview and keeps the HTML and title it would have received, so nothing
    // opens on screen.
    p->_apercu = [&](QWidget *, const QString &h, const QString &t, const auto &, const auto &) {
        html = h;
        titre = t;
    };
    p->imprimer();
    EXPECT_EQ(titre, "Opérations du jour");
    EXPECT_TRUE(html.contains("Opérations du jour"));
    EXPECT_TRUE(html.contains("05/01/2026 — 2 opération(s)"));
    EXPECT_TRUE(html.contains("Montant payé (DH)"));
    EXPECT_TRUE(html.contains("1 500,00"));
    // On paper the unit stands in the column header, so the amounts must not repeat it as the
    // screen cells do.
    EXPECT_FALSE(html.contains("1 500,00 DH"));
}

TEST_F(PageOperation, PeriodeClotureeRienNeChange)
{
    const qint64 dupont = client("Dupont");
    auto p = page();
    // Closes January 2026 while the page is already open; the form below then returns a date
    // inside that month.
    depot::cloturer_mois(2026, 1);
    p->_executer = [&](QDialog &d) {
        auto &f = dynamic_cast<app::ui::onglet_fiche_client::DialogueOperation &>(d);
        f._client_id = dupont;
        f._donnees = {{"date_operation", JOUR}, {"type_operation", "Paiement"}, {"montant_paye", 5.0}};
        return int(QDialog::Accepted);
    };
    // The form is accepted, but saving is refused: the page must turn the refusal into a message
    // and add no row.
    const tests::BoiteLue boite = tests::lire_et_fermer([&] { p->nouvelle_operation(); });
    EXPECT_EQ(boite.titre, "Période clôturée");
    EXPECT_EQ(p->tableau->rowCount(), 0);
}

TEST_F(PageOperation, CaptureJourRempli)
{
    const qint64 dupont = client("Dupont");
    const qint64 martin = client("Martin");
    // The three rows cover the different looks in one picture: pending payment, ordinary delivery
    // and unpaid cheque.
    paiement(dupont, 500.0, "En attente");
    livraison(martin, "12", 1250.0);
    op(martin, {{"type_operation", "Impayé"}, {"mode_paiement", "Chèque"}, {"numero_cheque", "7"},
                {"montant_paye", 300.0}});
    auto p = page();
    // A set size keeps the picture's dimensions independent of the default window size. The test
    // checks that an image was produced, not what it shows.
    p->resize(1366, 600);
    const QImage image = tests::capturer(*p, "onglet_operation_jour");
    EXPECT_FALSE(image.isNull());
}

} // namespace
