// Vue « Fournisseurs » de la page et fiche d'un fournisseur : situation sur la
// période, cartes, recherche, boutons selon le choix et les droits, archivage.
#include "tavustock/ui/onglet_fournisseurs.h"

#include "app/ui/widgets.h"
#include "ecran_mouvements_test.h"
#include "pages_stock_test.h"
#include "support/boites_modales.h"
#include "support/modaux.h"
#include "tavustock/ui/widgets.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>

#include <gtest/gtest.h>

namespace of = tavustock::ui::onglet_fournisseurs;
using of::DialogueFournisseur;
using of::OngletFournisseurs;
using namespace tests::stock;

namespace {

// Accès aux outils de lecture des tableaux de PageStock.
struct Outils : tests::stock::PageStock {
    using tests::stock::PageStock::colonne;
    using tests::stock::PageStock::couleur_texte;
    using tests::stock::PageStock::entetes;
};

// Fixture for the supplier list tests. Critical error texts reported while a test runs are
// collected in a shared list, and TearDown fails the test if that list isn't empty, even when no
// assertion of the test looked for an error. `article` and `central` are recreated by SetUp, so a
// test can record purchases without preparing them itself.
class VueFournisseurs : public EcranStock {
protected:
    void SetUp() override
    {
        EcranStock::SetUp();
        // The list outlives a single test, so it is emptied here; otherwise an error left by an
        // earlier test would fail this one in TearDown.
        erreurs_signalees().clear();
        diagnostic::definir_boite_critique([](const QString&, const QString& texte) {
            erreurs_signalees().append(texte);
        });
        // The tests use fixed dates in 2025 and 2026. Without a limit on the working year, their
        // totals don't depend on the year in which they run.
        annee_de_travail("toutes");
        article = depot::creer_article({{"nom", "Tissu"}});
        central = depot::creer_depot("Central");
    }
    void TearDown() override
    {
        diagnostic::definir_boite_critique(nullptr);
        // The collected texts are joined into the failure message, so the output shows what was
        // reported and not just that something was.
        EXPECT_TRUE(erreurs_signalees().isEmpty()) << erreurs_signalees().join('\n').toStdString();
        EcranStock::TearDown();
    }
    // Fournisseur dont le solde vaut `solde` (solde initial seul).
    static qint64 fournisseur(const QString& nom, double solde = 0.0)
    {
        // The opening balance is the sixth argument; the empty strings before it leave the text
        // fields blank. With no purchase or payment, this amount is the whole balance due.
        return depot::creer_fournisseur(nom, "", "", "", "", solde);
    }
    // Finds a row by the exact text of column 0 and returns -1 if the name isn't displayed. Rows
    // move with sorting and filtering, so a row number should be looked up again after either. The
    // tests pass the result straight to item(), so the name must be in the table.
    static int ligne_de(const OngletFournisseurs& page, const QString& nom)
    {
        for (int r = 0; r < page.table_fournisseurs->rowCount(); ++r)
            if (page.table_fournisseurs->item(r, 0)->text() == nom)
                return r;
        return -1;
    }
    // Names come back in displayed order, so the same call checks both the filter and the sort.
    static QStringList noms(const OngletFournisseurs& page) { return Outils::colonne(page.table_fournisseurs, 0); }
    qint64 article = 0, central = 0;
};

TEST_F(VueFournisseurs, ColonnesCouleurEtTri)
{
    // Atlas ends at 0.006 + 1234.5 - 1234.5 = 0.006 due, and Beta at 0.004. The pair brackets the
    // colouring threshold: 0.006 rounds to one centime and is shown as an alert, 0.004 rounds to
    // zero and is not. Gamma, at -500, shows that an advance isn't an alert either.
    const qint64 atlas = fournisseur("Atlas", 0.006);
    fournisseur("Beta", 0.004);
    fournisseur("Gamma", -500);
    depot::creer_achat(atlas, article, central, "2026-03-01", 1234.5, 1, "FA-1");
    // A second line of the same purchase: same supplier, date and number FA-1, at price 0. It
    // leaves the amount at 1234.50 and must not raise the number of purchases, expected to be 1
    // below.
    depot::creer_achat(atlas, article, central, "2026-03-01", 1, 0, "FA-1");
    depot::creer_paiement_fournisseur(atlas, "2026-03-02", 1234.5);
    OngletFournisseurs page;
    QTableWidget* t = page.table_fournisseurs;
    ASSERT_EQ(t->columnCount(), 8);
    EXPECT_EQ(Outils::entetes(t),
              QStringList({"Fournisseur", QString::fromUtf8("Téléphone"), QString::fromUtf8("Achats (période)"),
                           QString::fromUtf8("Réglé (période)"), QString::fromUtf8("Solde dû"),
                           QString::fromUtf8("Chèques/effets en attente"), "Nb d'achats", "Dernier achat"}));
    ASSERT_EQ(t->rowCount(), 3);
    const int a = ligne_de(page, "Atlas");
    EXPECT_EQ(t->item(a, 0)->data(Qt::UserRole).toLongLong(), atlas);
    EXPECT_EQ(t->item(a, 2)->text(), "1 234,50");
    EXPECT_EQ(t->item(a, 2)->textAlignment(), int(Qt::AlignRight | Qt::AlignVCenter));
    EXPECT_EQ(t->item(a, 6)->text(), "1");
    EXPECT_EQ(t->item(a, 7)->text(), "01/03/2026");
    const QString alerte = tavustock::ui::widgets::couleur("alerte").name();
    EXPECT_EQ(Outils::couleur_texte(t->item(a, 4)), alerte);
    EXPECT_EQ(Outils::couleur_texte(t->item(ligne_de(page, "Beta"), 4)), "");
    EXPECT_EQ(Outils::couleur_texte(t->item(ligne_de(page, "Gamma"), 4)), "");

    // Tri par valeur, choisi sur « Solde dû », gardé au rafraîchissement ; date vide d'abord.
    t->sortItems(4, Qt::AscendingOrder);
    EXPECT_EQ(noms(page), QStringList({"Gamma", "Beta", "Atlas"}));
    // Refreshing reloads the table, so this checks that the sort chosen on the balance column is
    // applied again to the reloaded rows.
    page.rafraichir();
    EXPECT_EQ(noms(page), QStringList({"Gamma", "Beta", "Atlas"}));
    t->sortItems(7, Qt::AscendingOrder);
    // Just the last row is checked: Beta and Gamma both lack a purchase date, so their order
    // relative to each other says nothing.
    EXPECT_EQ(t->item(2, 0)->text(), "Atlas");
}

TEST_F(VueFournisseurs, CartesRechercheEtArchivage)
{
    const qint64 dupont = fournisseur("Dupont", -500);
    const qint64 atlas = fournisseur("Atlas", 100);
    depot::creer_achat(atlas, article, central, "2026-03-01", 2, 50);
    depot::creer_paiement_fournisseur(atlas, "2026-03-02", 30, QString::fromUtf8("Chèque"));
    depot::creer_paiement_fournisseur(dupont, "2026-03-02", 20, "Effet");
    // Zeta pays 5 by cheque and is then archived. It must leave the list, the amount paid (30 + 20
    // = 50) and the balance due, yet its cheque still has to be debited and so stays in the
    // pending card: 30 + 20 + 5 = 55, three items.
    const qint64 archive = fournisseur("Zeta");
    depot::creer_paiement_fournisseur(archive, "2025-01-01", 5, QString::fromUtf8("Chèque"));
    depot::archiver_fournisseur(archive);
    OngletFournisseurs page;
    EXPECT_EQ(page.carte_achats->valeur->text(), "100,00 DH");
    EXPECT_EQ(page.carte_paye->valeur->text(), "50,00 DH");
    EXPECT_EQ(page.carte_du->valeur->text(), "-350,00 DH");  // 100 + 100 - 30 et -500 - 20
    EXPECT_EQ(page.carte_du->detail->text(), QString::fromUtf8("à ce jour, toutes années"));
    EXPECT_EQ(page.carte_attente->valeur->text(), "55,00 DH");
    EXPECT_EQ(page.carte_attente->detail->text(), QString::fromUtf8("3 chèque(s)/effet(s)"));

    page.recherche_fournisseur->setText("atl");
    EXPECT_EQ(noms(page), QStringList({"Atlas"}));
    // The search narrows the balance card to the displayed suppliers, here Atlas alone at 100 +
    // 100 - 30 = 170. The pending card ignores the search and keeps its 55.
    EXPECT_EQ(page.carte_du->valeur->text(), "170,00 DH");
    EXPECT_EQ(page.carte_attente->valeur->text(), "55,00 DH");
    page.recherche_fournisseur->clear();
    EXPECT_EQ(noms(page).size(), 2);

    // Archivage : la question porte l'avance ; Non ne change rien, Oui archive.
    page.table_fournisseurs->selectRow(ligne_de(page, "Dupont"));
    // The helper runs the action, reads the box that opens and closes it without agreeing, which
    // must count as a refusal: both suppliers are still listed afterwards.
    tests::BoiteLue vue = tests::lire_et_fermer([&] { page.archiver_fournisseur(); });
    EXPECT_EQ(vue.titre, "Archiver");
    // The warning paragraph also appears for a negative balance: -500 at the start, less the bill
    // of 20, gives -520.
    EXPECT_EQ(vue.texte.toStdString(), QString::fromUtf8("Archiver « Dupont » ? Il n'apparaîtra plus dans les listes ; ses achats "
                                           "et règlements restent.\n\nAttention : solde encore dû de -520,00 DH.").toStdString());
    EXPECT_EQ(noms(page).size(), 2);
    // The responder must exist before the action, because the message box blocks until it is
    // answered. It clicks Yes in message boxes and ignores other modal windows.
    tests::RepondeurModal oui([](QWidget* w) {
        if (auto* b = qobject_cast<QMessageBox*>(w))
            b->button(QMessageBox::Yes)->click();
    });
    page.archiver_fournisseur();
    EXPECT_EQ(noms(page), QStringList({"Atlas"}));
    // Archiving must also take the supplier out of the page's selection box; findData gives -1
    // when no entry carries that id.
    EXPECT_EQ(page.fournisseur->findData(dupont), -1);
    EXPECT_EQ(page.carte_du->valeur->text(), "170,00 DH");
    // Dupont's -520 has left the balance card, but its bill of 20 is still pending, so this total
    // doesn't move.
    EXPECT_EQ(page.carte_attente->valeur->text(), "55,00 DH");
}

TEST_F(VueFournisseurs, BoutonsSelonLeChoixEtLesDroits)
{
    fournisseur("Atlas");
    for (const char* role : {"employe", "lecture_seule"}) {
        SCOPED_TRACE(role);
        // The role is set before the page is built, and a new page is made on each turn, so the
        // button states come from that role and not from the previous one.
        compte(role);
        OngletFournisseurs page;
        EXPECT_FALSE(page.bouton_ouvrir_fiche->isEnabled());
        EXPECT_FALSE(page.bouton_modifier_fournisseur->isEnabled());
        EXPECT_FALSE(page.bouton_archiver_fournisseur->isEnabled());
        const bool ecriture = QString(role) == "employe";
        EXPECT_EQ(page.bouton_nouveau_fournisseur->isEnabled(), ecriture);
        EXPECT_EQ(page.bouton_achat_multiple->isEnabled(), ecriture);
        EXPECT_EQ(page.bouton_fiche_paiement->isEnabled(), ecriture);
        page.table_fournisseurs->selectRow(0);
        // Opening a supplier's card needs a selected row but no write permission, unlike editing
        // and archiving, which need both.
        EXPECT_TRUE(page.bouton_ouvrir_fiche->isEnabled());
        EXPECT_EQ(page.bouton_modifier_fournisseur->isEnabled(), ecriture);
        EXPECT_EQ(page.bouton_archiver_fournisseur->isEnabled(), ecriture);
    }
}

TEST_F(VueFournisseurs, DialogueCreeUneFoisApresUnRefus)
{
    fournisseur("Dupont");
    DialogueFournisseur d;
    EXPECT_EQ(d.windowTitle(), "Nouveau fournisseur");
    EXPECT_EQ(d.solde_initial->value(), 0.0);
    EXPECT_EQ(d.solde_initial->minimum(), -999999999.0);
    EXPECT_EQ(d.solde_initial->maximum(), 999999999.0);
    EXPECT_FALSE(d.solde_initial->toolTip().isEmpty());
    EXPECT_TRUE(d.nom->text().isEmpty());

    // Both refusals concern the name once trimmed: three spaces count as empty, and " dupont "
    // clashes with the existing "Dupont" because case is ignored too. The message quotes the
    // trimmed text.
    const struct {
        const char* nom;
        const char* message;
    } refus[] = {{"   ", "Le nom du fournisseur est obligatoire."},
                 {" dupont ", "Le fournisseur « dupont » existe déjà."}};
    for (const auto& c : refus) {
        d.nom->setText(QString::fromUtf8(c.nom));
        d.telephone->setText(" 06 ");
        const tests::BoiteLue vue = tests::lire_et_fermer([&] { d.enregistrer(); });
        EXPECT_EQ(vue.titre, "Impossible");
        EXPECT_EQ(vue.texte, QString::fromUtf8(c.message));
        // Rejected is also the result a dialog starts with, so this proves that the refused save
        // didn't accept the dialog, not that it was closed.
        EXPECT_EQ(d.result(), QDialog::Rejected);
        // A refusal must not touch what was typed, so the spaces are still there. Trimming applies
        // to the saved values: the same field ends up as "06" in the record.
        EXPECT_EQ(d.telephone->text(), " 06 ");
        EXPECT_FALSE(d.fournisseur_id.has_value());
    }
    d.nom->setText("  Sahara  ");
    d.ice->setText(" AB12 ");
    d.solde_initial->setValue(-250.5);
    d.enregistrer();
    EXPECT_EQ(d.result(), QDialog::Accepted);
    ASSERT_TRUE(d.fournisseur_id.has_value());
    const auto f = depot::obtenir_fournisseur(*d.fournisseur_id);
    EXPECT_EQ(f->valeur("nom").toString(), "Sahara");
    EXPECT_EQ(f->valeur("telephone").toString(), "06");
    EXPECT_EQ(f->valeur("ice").toString(), "AB12");
    EXPECT_EQ(f->valeur("solde_initial").toDouble(), -250.5);
    // Dupont plus Sahara: the two refused attempts wrote nothing, and the accepted one wrote a
    // single record.
    EXPECT_EQ(depot::lister_fournisseurs().size(), 2);
}

TEST_F(VueFournisseurs, DialogueModifieOuTrouveLaFicheDisparue)
{
    const qint64 id = depot::creer_fournisseur("Dupont", "05", "", "", "note", 300.0, QString("ICE-1"), QString("IF-1"));
    DialogueFournisseur d(nullptr, id);
    EXPECT_EQ(d.windowTitle(), "Modifier le fournisseur");
    EXPECT_EQ(d.nom->text(), "Dupont");
    EXPECT_EQ(d.ice->text(), "ICE-1");
    EXPECT_EQ(d.identifiant_fiscal->text(), "IF-1");
    EXPECT_EQ(d.notes->toPlainText(), "note");
    EXPECT_EQ(d.solde_initial->value(), 300.0);
    // Emptying a field must overwrite the stored value, not be taken as "unchanged". The tax
    // identifier, left alone, has to come through the same save intact.
    d.ice->clear();
    d.solde_initial->setValue(12);
    d.enregistrer();
    EXPECT_EQ(d.result(), QDialog::Accepted);
    const auto f = depot::obtenir_fournisseur(id);
    EXPECT_EQ(f->valeur("ice").toString(), "");
    EXPECT_EQ(f->valeur("identifiant_fiscal").toString(), "IF-1");
    EXPECT_EQ(f->valeur("solde_initial").toDouble(), 12.0);

    // No supplier has the id 999, so the dialog opens blank with the creation title. It still
    // remembers that it was asked to edit: saving reports the missing supplier and doesn't create
    // "Neuf", which is why one record remains at the end.
    DialogueFournisseur disparu(nullptr, 999);
    EXPECT_EQ(disparu.windowTitle(), "Nouveau fournisseur");
    EXPECT_TRUE(disparu.nom->text().isEmpty());
    disparu.nom->setText("Neuf");
    const tests::BoiteLue vue = tests::lire_et_fermer([&] { disparu.enregistrer(); });
    EXPECT_EQ(vue.texte, "Fournisseur introuvable.");
    EXPECT_EQ(depot::lister_fournisseurs().size(), 1);
}

TEST_F(VueFournisseurs, NouveauFournisseurRechargeLaPage)
{
    OngletFournisseurs page;
    // Registered before the call, since nouveau_fournisseur opens a modal dialog and doesn't
    // return until it ends. The callback fills in the name and saves from inside that dialog.
    tests::quand_modal<DialogueFournisseur>([](DialogueFournisseur* d) {
        d->nom->setText("Atlas");
        d->enregistrer();
    });
    page.nouveau_fournisseur();
    EXPECT_EQ(noms(page), QStringList({"Atlas"}));
    // The test never refreshes the page itself, so the new entry shows that the page reloads after
    // the dialog. The count of 1 also means that the box has no blank entry.
    EXPECT_EQ(page.fournisseur->count(), 1);
}

TEST_F(VueFournisseurs, Captures)
{
    const qint64 atlas = fournisseur("Atlas", 1200);
    fournisseur("Beta", -50);
    depot::creer_achat(atlas, article, central, "2026-03-01", 10, 12.5, "FA-1");
    depot::creer_paiement_fournisseur(atlas, "2026-03-02", 100, QString::fromUtf8("Chèque"), "0042");
    OngletFournisseurs page;
    page.resize(1100, 600);
    page.show();
    QCoreApplication::processEvents();
    DialogueFournisseur d(nullptr, atlas);
    d.show();
    QCoreApplication::processEvents();
    // The first element spells out the pair type because the type of a braced list can't be
    // deduced from a bare `{&d, ...}`; the second element then converts to it. Without
    // TAVU_CAPTURES the loop still checks that both widgets can be drawn, but writes no file.
    for (auto [w, nom] : {std::pair<QWidget*, const char*>{&page, "fournisseurs_liste"}, {&d, "fiche_fournisseur"}}) {
        const QImage image = w->grab().toImage();
        EXPECT_FALSE(image.isNull());
        if (const QString dossier = qEnvironmentVariable("TAVU_CAPTURES"); !dossier.isEmpty()) {
            QDir().mkpath(dossier);
            image.save(QDir(dossier).filePath(QString::fromLatin1(nom) + ".png"));
        }
    }
}

}  // namespace
