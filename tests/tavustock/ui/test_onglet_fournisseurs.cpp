// Page « Fournisseurs » : outils communs, barre de période, rafraîchissements,
// rechargement des listes, complétion et verrou des comptes en lecture seule.
#include "tavustock/ui/onglet_fournisseurs.h"

#include "app/ui/widgets.h"
#include "ecran_mouvements_test.h"
#include "pages_stock_test.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QCompleter>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace of = tavustock::ui::onglet_fournisseurs;
using of::OngletFournisseurs;
using namespace tests::stock;

namespace {

// Tests the supplier page from its small tools up to the whole window: amounts, dates and text
// folding first, then the period bar, refreshes, lists, completion and access rights. The page
// reads the working year and the account when it is built, so tests set them first. Its refresh
// counter is used to prove that one cause brings one refresh. The page fixture also collects error
// boxes, and its TearDown fails a test that caused one, even if its own checks passed.
TEST(OutilsFournisseurs, MontantDateEtForme)
{
    // Text is read with a decimal point only: "12.5" gives 12,50, while "12,5" is not a number and
    // falls back to zero like an empty, missing or unreadable value. The pair 0.125 and 0.375 is
    // exact in binary and shows that a half goes to the even digit: 0,12 and 0,38.
    const struct {
        QVariant valeur;
        const char* texte;
    } montants[] = {
        {1234567.891, "1 234 567,89 DH"}, {-1234.5, "-1 234,50 DH"}, {QVariant(), "0,00 DH"},
        {0, "0,00 DH"},                   {"", "0,00 DH"},            {"12.5", "12,50 DH"},
        {"12,5", "0,00 DH"},              {"abc", "0,00 DH"},         {0.125, "0,12 DH"},
        {0.375, "0,38 DH"},               {999999999, "999 999 999,00 DH"}, {false, "0,00 DH"},
    };
    for (const auto& c : montants)
        EXPECT_EQ(of::montant(c.valeur), QString::fromUtf8(c.texte)) << c.valeur.toString().toStdString();

    // The time part is dropped. A text that is not in the full yyyy-MM-dd form, such as
    // "2025-3-7", comes back unchanged instead of being lost, and a null value gives an empty
    // text.
    EXPECT_EQ(of::date_fr("2025-03-07 14:05:00"), "07/03/2025");
    EXPECT_EQ(of::date_fr("2025-03-07"), "07/03/2025");
    EXPECT_EQ(of::date_fr("2025-3-7"), "2025-3-7");
    EXPECT_EQ(of::date_fr(QVariant()), "");

    EXPECT_EQ(of::norm(QString::fromUtf8("Élève Çà")), "eleve ca");
    // Plain lower case would leave the ß alone; it has to become "ss" so that both spellings meet
    // on the same key.
    EXPECT_EQ(of::norm(QString::fromUtf8("Straße")), "strasse");
    EXPECT_EQ(of::norm("STRASSE"), "strasse");
}

TEST(OutilsFournisseurs, ProxySansAccents)
{
    QStandardItemModel modele;
    for (const char* nom : {"Élève", "Tube PVC 20", "Ruban"})
        modele.appendRow(new QStandardItem(QString::fromUtf8(nom)));
    of::_Proxy proxy;
    proxy.setSourceModel(&modele);
    EXPECT_EQ(proxy.rowCount(), 3);
    // The filter is typed without accents and still finds "Élève", because names are compared in
    // their folded form. The displayed text keeps its accents.
    proxy.definir_filtre("ele");
    ASSERT_EQ(proxy.rowCount(), 1);
    EXPECT_EQ(proxy.index(0, 0).data().toString(), QString::fromUtf8("Élève"));
    proxy.definir_filtre("");
    EXPECT_EQ(proxy.rowCount(), 3);
}

class PageFournisseurs : public EcranStock {
protected:
    void SetUp() override
    {
        EcranStock::SetUp();
        // Replaces the blocking error box by a list, so an error met while a page is working is
        // recorded and the test does not wait for a click.
        diagnostic::definir_boite_critique([](const QString&, const QString& texte) {
            erreurs_signalees().append(texte);
        });
        // The list is shared between tests, so it is emptied before each one.
        erreurs_signalees().clear();
    }
    void TearDown() override
    {
        // The handler is removed before the list is checked and before the base cleanup, so it
        // does not remain in place for the tests that follow.
        diagnostic::definir_boite_critique(nullptr);
        EXPECT_TRUE(erreurs_signalees().isEmpty()) << erreurs_signalees().join('\n').toStdString();
        EcranStock::TearDown();
    }
    // Returns the visible labels in their order, so that comparing the lists also checks the
    // sorting.
    static QStringList textes(const QComboBox* c)
    {
        QStringList t;
        for (int i = 0; i < c->count(); ++i)
            t.append(c->itemText(i));
        return t;
    }
};

TEST_F(PageFournisseurs, VuesEtPeriodeDeLAnneeDeTravail)
{
    // The year is chosen before the page is built, because the constructor already fills the two
    // dates from it.
    annee_de_travail("2025");
    OngletFournisseurs page;
    QStringList onglets;
    for (int i = 0; i < page.sous_onglets->count(); ++i)
        onglets.append(page.sous_onglets->tabText(i));
    EXPECT_EQ(onglets, QStringList({"Fournisseurs", "Achats", QString::fromUtf8("Règlements"), "Fiche fournisseur",
                                    "Chiffre d'affaires"}));
    EXPECT_EQ(page.periode(), std::make_pair(QString("2025-01-01"), QString("2025-12-31")));
    EXPECT_EQ(page.periode_info->text(), "du 01/01/2025 au 31/12/2025");
    EXPECT_EQ(page.periode_info->property("role").toString(), "aide");

    annee_de_travail("toutes");
    page.appliquer_annee();
    // All years means two empty bounds, not a very wide range; the label then says so in words.
    EXPECT_EQ(page.periode(), std::make_pair(QString(), QString()));
    EXPECT_EQ(page.periode_info->text(), "toutes dates");

    const struct {
        const char* debut;
        const char* fin;
        const char* libelle;
    } cas[] = {
        {"", "2025-06-30", "du début au 30/06/2025"},
        {"2025-03-01", "", "du 01/03/2025 au aujourd’hui"},
    };
    for (const auto& c : cas) {
        // Each case leaves one side open. The call to rafraichir rewrites the label, which is why
        // it comes after both dates are set.
        page.date_debut->definir_iso(c.debut);
        page.date_fin->definir_iso(c.fin);
        page.rafraichir();
        EXPECT_EQ(page.periode_info->text(), QString::fromUtf8(c.libelle));
    }
    // Une date illisible vaut une borne ouverte.
    page.date_debut->effacer();
    // The text is typed straight into the line, as a user could do, because 31 February cannot be
    // expressed as a valid date.
    page.date_debut->ligne->setText("31/02/2025");
    EXPECT_EQ(page.periode().first, "");
}

TEST_F(PageFournisseurs, UnRafraichissementParCauseEtAucunPourRien)
{
    annee_de_travail("2025");
    OngletFournisseurs page;
    // Building the page counts as the first refresh; the numbers below go on from there.
    EXPECT_EQ(page.rafraichissements(), 1);
    page.sous_onglets->setCurrentIndex(2);
    EXPECT_EQ(page.rafraichissements(), 2);

    // Quitter un champ sans changer sa date ne rafraîchit rien.
    page.show();
    page.date_debut->ligne->setFocus();
    QCoreApplication::processEvents();
    // The signal is sent by hand to imitate leaving the field. The date is the same as before, so
    // the counter must stay at 2.
    emit page.date_debut->ligne->editingFinished();
    EXPECT_EQ(page.rafraichissements(), 2);
    // With false, the year is applied to the dates but the refresh is left to the caller.
    page.appliquer_annee(false);
    EXPECT_EQ(page.rafraichissements(), 2);
    emit page.date_fin->modifiee();
    EXPECT_EQ(page.rafraichissements(), 3);
    // Reloading refills many lists, and each change of selection could ask for a refresh; a single
    // one must come out of it.
    page.recharger();
    EXPECT_EQ(page.rafraichissements(), 4);
}

TEST_F(PageFournisseurs, RechargerGardeLesChoixEncorePresents)
{
    const qint64 atlas = depot::creer_fournisseur("Atlas");
    const qint64 beta = depot::creer_fournisseur("Beta");
    const qint64 tissu = depot::creer_article({{"nom", "Tissu"}});
    depot::creer_article({{"nom", "Aiguille"}});
    depot::creer_depot("Central");
    OngletFournisseurs page;
    EXPECT_EQ(textes(page.fournisseur), QStringList({"Atlas", "Beta"}));
    // Filters begin with "Tous", the absence of a choice, whereas the entry lists hold only real
    // suppliers. This difference decides what each falls back to below.
    EXPECT_EQ(textes(page.fournisseur_filter), QStringList({"Tous", "Atlas", "Beta"}));
    EXPECT_EQ(textes(page.article_filter), QStringList({"Tous", "Aiguille", "Tissu"}));
    EXPECT_EQ(textes(page.depot), QStringList({"Central"}));
    EXPECT_TRUE(page.article->isEditable());

    QList<QComboBox*> supports = {page.fournisseur, page.paiement_fournisseur, page.fiche_fournisseur,
                                  page.fournisseur_filter, page.paiement_filtre};
    // Beta is chosen because it is not first: a list that forgot its choice would return to Atlas
    // or "Tous" and be noticed.
    for (QComboBox* c : supports)
        c->setCurrentIndex(c->findData(beta));
    page.article->setCurrentIndex(1);
    page.article_filter->setCurrentIndex(page.article_filter->findData(tissu));
    const int avant = page.rafraichissements();
    page.recharger();
    EXPECT_EQ(page.rafraichissements(), avant + 1);
    for (QComboBox* c : supports)
        EXPECT_EQ(c->currentData().toLongLong(), beta) << c->itemText(0).toStdString();
    // The article being entered is the exception: it returns to the first one, while the article
    // filter keeps Tissu.
    EXPECT_EQ(page.article->currentIndex(), 0);
    EXPECT_EQ(page.article_filter->currentData().toLongLong(), tissu);

    // Archiving removes the chosen entries from the lists. The entry lists then move to the first
    // supplier left, Atlas, and the filters return to "Tous" at index 0.
    depot::archiver_fournisseur(beta);
    depot::archiver_article(tissu);
    page.recharger();
    for (QComboBox* c : {page.fournisseur, page.paiement_fournisseur, page.fiche_fournisseur})
        EXPECT_EQ(c->currentData().toLongLong(), atlas);
    for (QComboBox* c : {page.fournisseur_filter, page.paiement_filtre, page.article_filter})
        EXPECT_EQ(c->currentIndex(), 0);

    // With no supplier left, the entry lists are empty and their current data is invalid, which
    // code reading an identifier must expect. The filters still offer "Tous".
    depot::archiver_fournisseur(atlas);
    page.recharger();
    for (QComboBox* c : {page.fournisseur, page.paiement_fournisseur, page.fiche_fournisseur}) {
        EXPECT_EQ(c->count(), 0);
        EXPECT_FALSE(c->currentData().isValid());
    }
    for (QComboBox* c : {page.fournisseur_filter, page.paiement_filtre})
        EXPECT_EQ(textes(c), QStringList({"Tous"}));
}

TEST_F(PageFournisseurs, ComplétionDesArticlesSansCasseNiAccents)
{
    depot::creer_article({{"nom", "Tube PVC 20"}});
    depot::creer_article({{"nom", QString::fromUtf8("Élève")}});
    depot::creer_article({{"nom", "Ruban"}});
    OngletFournisseurs page;
    page.show();
    // The completion popup needs a visible window, the tab holding the field and the focus in it,
    // hence these steps before typing.
    page.sous_onglets->setCurrentIndex(1);
    page.article->setFocus();
    page.article->lineEdit()->clear();
    // Simulated keys go through the same path as a user's typing, which is what updates the
    // filter.
    QTest::keyClicks(page.article->lineEdit(), "tube pvc");
    QCompleter* completeur = page.article->completer();
    ASSERT_NE(completeur, nullptr);
    EXPECT_EQ(completeur->filterMode(), Qt::MatchContains);
    EXPECT_TRUE(completeur->popup()->isVisible());
    EXPECT_EQ(completeur->completionCount(), 1);
    EXPECT_EQ(completeur->currentCompletion(), "Tube PVC 20");
    // The filter lives in the proxy that serves as the completer's model, so it can be read back
    // to see which text was last applied.
    auto* proxy = qobject_cast<of::_Proxy*>(completeur->model());
    ASSERT_NE(proxy, nullptr);
    EXPECT_EQ(proxy->filtre(), "tube pvc");
    // Un texte écrit par le programme ne touche pas au filtre.
    page.article->lineEdit()->setText("ele");
    EXPECT_EQ(proxy->filtre(), "tube pvc");
}

TEST_F(PageFournisseurs, BoutonsDEcritureEteintsEnLectureSeule)
{
    // The two roles are compared on the same buttons: the employee shows that a disabled button
    // comes from the lock and not from the page itself.
    for (const char* role : {"lecture_seule", "employe"}) {
        SCOPED_TRACE(role);
        compte(role);
        OngletFournisseurs page;
        page.show();
        const QList<QPushButton*> boutons = {
            page.bouton_achat,           page.modifier,
            page.supprimer,              page.bouton_nouveau_fournisseur,
            page.bouton_modifier_fournisseur, page.bouton_archiver_fournisseur,
            page.bouton_achat_multiple,  page.bouton_achat_multiple_2,
            page.bouton_paiement,        page.bouton_modifier_paiement,
            page.bouton_supprimer_paiement, page.bouton_debite,
            page.bouton_fiche_paiement,  page.bouton_nouvel_article};
        const bool verrou = QString(role) == "lecture_seule";
        // Modifier… et Archiver attendent aussi une ligne choisie.
        const QList<QPushButton*> selon_choix = {page.bouton_modifier_fournisseur, page.bouton_archiver_fournisseur};
        for (QPushButton* b : boutons) {
            ASSERT_NE(b, nullptr);
            // The lock disables the buttons but does not hide them, so the page keeps the same
            // layout for every role.
            EXPECT_FALSE(b->isHidden()) << b->text().toStdString();
            EXPECT_EQ(b->isEnabled(), !verrou && !selon_choix.contains(b)) << b->text().toStdString();
            // Le verrou n'ajoute aucune bulle : seule reste celle du bouton.
            const bool bulle_propre = b == page.bouton_nouvel_article || b == page.bouton_debite;
            EXPECT_EQ(b->toolTip().isEmpty(), !bulle_propre) << b->text().toStdString();
        }
        // Two names lead to the same button, so changing the state of one changes the other.
        EXPECT_EQ(page.bouton_ajouter_fournisseur, page.bouton_nouveau_fournisseur);
    }
}

TEST_F(PageFournisseurs, Capture)
{
    depot::creer_fournisseur("Atlas");
    depot::creer_depot("Central");
    OngletFournisseurs page;
    page.resize(1100, 600);
    page.show();
    QCoreApplication::processEvents();
    const QImage image = page.grab().toImage();
    // The page is drawn in full on each run, which checks that it can be painted; the image is
    // saved only if a folder is named.
    EXPECT_FALSE(image.isNull());
    if (const QString dossier = qEnvironmentVariable("TAVU_CAPTURES"); !dossier.isEmpty()) {
        QDir().mkpath(dossier);
        image.save(QDir(dossier).filePath("fournisseurs_cadre.png"));
    }
}

}  // namespace
