// Page « Mouvements » : date du mouvement, recherche d'article sans accents,
// formulaire de saisie et enregistrement sur une vraie base de stock.
#include "tavustock/ui/onglet_mouvements.h"

#include "app/ui/theme.h"
#include "ecran_mouvements_test.h"
#include "support/captures.h"
#include "support/ecriture_test.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace om = tavustock::ui::onglet_mouvements;
namespace depot = tavustock::depot;
using om::OngletMouvements;
using tests::stock::Boite;
using tests::stock::Enregistreur;

namespace {

// The movement type exactly as stored and displayed. The tests use it both to pick the type in the
// form and to check the saved row.
const QString PERTE = QStringLiteral("Casse/Perte");
const QString MOTIF_OBLIGATOIRE = QStringLiteral("Le motif est obligatoire pour une Casse/Perte.");
const QString TEXTE_DATE_INVALIDE =
    QStringLiteral("Indiquez la date du mouvement (JJ/MM/AAAA), ou choisissez-la dans le calendrier.");

// Closes the topmost popup until none is left, because popups can be stacked. The calendar is
// itself a popup, and the tests close it before sending keys to the field.
void fermer_calendriers()
{
    while (QWidget* menu = QApplication::activePopupWidget())
        menu->close();
}

// Checks the form used to compare article names. Accents go, whether precomposed or written as a
// separate combining mark, and ß becomes ss. Œ is only lowered to œ, since it is a letter of its
// own and not an accented one. Punctuation, digits and spaces stay.
TEST(NormaliserMouvements, AccentsEtCasseRetiresPonctuationGardee)
{
    const struct {
        const char* entree;
        const char* attendu;
    } cas[] = {
        {"Éé ÀÇ", "ee ac"},
        {"ÉTAGÈRE", "etagere"},
        {"etagere", "etagere"},
        {"Straße", "strasse"},
        {"Œuvre", "œuvre"},
        {"Tissu (bleu), 1,5 m - n°2", "tissu (bleu), 1,5 m - n°2"},
        {"e\u0301te\u0301", "ete"},
        {"", ""},
    };
    for (const auto& c : cas)
        EXPECT_EQ(om::_normaliser(QString::fromUtf8(c.entree)), QString::fromUtf8(c.attendu)) << c.entree;
}

TEST(ChampDateMouvement, AujourdHuiAuDepartEtDatesLues)
{
    om::ChampDateMouvement champ;
    EXPECT_EQ(champ.text(), QDate::currentDate().toString("dd/MM/yyyy"));
    EXPECT_EQ(champ.date(), QDate::currentDate());
    EXPECT_GE(champ.minimumWidth(), 130);

    champ.setDate(QDate(2025, 3, 12));
    EXPECT_EQ(champ.text(), "12/03/2025");
    EXPECT_EQ(champ.valeur_iso(), std::optional<QString>("2025-03-12"));
    // An invalid QDate empties the field instead of leaving the previous date in place.
    champ.setDate(QDate());
    EXPECT_EQ(champ.text(), "");
    EXPECT_FALSE(champ.date().isValid());
    // The field accepts an impossible day as text, but date() then gives an invalid date. A caller
    // must therefore test isValid() and not just whether the text is empty.
    champ.setText("31/02/2025");
    EXPECT_FALSE(champ.date().isValid());
    champ.definir_iso("2025-12-31");
    EXPECT_EQ(champ.date(), QDate(2025, 12, 31));
    // An empty ISO text clears the field. The list filters rely on this to mean "no bound".
    champ.definir_iso("");
    EXPECT_EQ(champ.text(), "");
}

// Le clic ouvre le calendrier au tour suivant de la boucle : le premier chiffre
// tapé ensuite repart d'un champ vide.
TEST(ChampDateMouvement, ApresUnClicLePremierChiffreRemplaceLaDate)
{
    om::ChampDateMouvement champ;
    champ.definir_iso("2025-03-12");
    QTest::mouseClick(&champ, Qt::LeftButton);
    // Waits on the event loop, because the calendar opens and the replacement starts only after
    // the click has been handled.
    QTRY_VERIFY(champ.remplacement_en_attente());
    fermer_calendriers();
    QTest::keyClick(&champ, '2');

    // An empty field receives the same keys and serves as the reference: after the first digit,
    // the clicked field must behave exactly like one that was never filled.
    om::ChampDateMouvement vierge;
    vierge.clear();
    QTest::keyClick(&vierge, '2');
    EXPECT_EQ(champ.text(), vierge.text());
    EXPECT_EQ(champ.text(), "2");
    // The replacement serves once. The second digit is added to the first instead of wiping it.
    EXPECT_FALSE(champ.remplacement_en_attente());
    QTest::keyClick(&champ, '5');
    QTest::keyClick(&vierge, '5');
    EXPECT_EQ(champ.text(), vierge.text());
}

// Walks one field through the keys that end, keep or use up the pending replacement. The steps
// follow on from each other: the text and the pending state left by one are the start of the next.
TEST(ChampDateMouvement, SeparateurFlecheEtEffacementPendantLeRemplacement)
{
    om::ChampDateMouvement champ;
    champ.definir_iso("2025-03-12");

    // Un séparateur termine le remplacement et la date reste
    champ.ouvrir_calendrier();
    fermer_calendriers();
    ASSERT_TRUE(champ.remplacement_en_attente());
    QTest::keyClick(&champ, '/');
    EXPECT_FALSE(champ.remplacement_en_attente());
    EXPECT_EQ(champ.text(), "12/03/2025");

    // Une flèche laisse le remplacement en attente
    champ.ouvrir_calendrier();
    fermer_calendriers();
    // Moving the cursor is not typing, so the date stays whole and still waits to be replaced.
    QTest::keyClick(&champ, Qt::Key_Left);
    EXPECT_TRUE(champ.remplacement_en_attente());
    EXPECT_EQ(champ.text(), "12/03/2025");

    // Retour arrière vide le champ, le suivant est ordinaire
    QTest::keyClick(&champ, Qt::Key_Backspace);
    EXPECT_EQ(champ.text(), "");
    EXPECT_FALSE(champ.remplacement_en_attente());
    om::ChampDateMouvement vierge;
    vierge.clear();
    // Both fields are now empty, so the same keys must give the same text. This shows that
    // backspace is back to deleting normally once the replacement is over.
    for (auto* c : {static_cast<QLineEdit*>(&champ), static_cast<QLineEdit*>(&vierge)}) {
        QTest::keyClicks(c, "123");
        QTest::keyClick(c, Qt::Key_Backspace);
    }
    EXPECT_EQ(champ.text(), vierge.text());

    // Suppr vide aussi le champ
    champ.definir_iso("2025-03-12");
    champ.ouvrir_calendrier();
    fermer_calendriers();
    QTest::keyClick(&champ, Qt::Key_Delete);
    EXPECT_EQ(champ.text(), "");

    // Calendrier ouvert sur un champ vide : rien n'est en attente
    champ.ouvrir_calendrier();
    fermer_calendriers();
    EXPECT_FALSE(champ.remplacement_en_attente());

    // Une date posée par le programme arrête l'attente
    champ.definir_iso("2025-03-12");
    champ.ouvrir_calendrier();
    fermer_calendriers();
    // Both ways of setting a date from the program are tried, the today shortcut and setDate. If
    // the wait survived them, the next digit typed would erase a date that had just been set.
    champ.aujourd_hui();
    EXPECT_FALSE(champ.remplacement_en_attente());
    champ.ouvrir_calendrier();
    fermer_calendriers();
    champ.setDate(QDate(2025, 1, 1));
    EXPECT_FALSE(champ.remplacement_en_attente());
}

// Provides two active depots and two articles but no movement, so each test starts from zero
// stock. One article name has accents, for the search tests. The tests build the page after adding
// their own data, then fill the form with remplir and click the save button.
class PageMouvements : public tests::stock::EcranStock {
protected:
    void SetUp() override
    {
        EcranStock::SetUp();
        depot_a = depot::creer_depot("Dépôt A");
        depot_b = depot::creer_depot("Magasin B");
        etagere = depot::creer_article({{"nom", "Étagère métal"}});
        tissu = depot::creer_article({{"nom", "Tissu"}, {"unite", "Mètre"}});
    }

    // Choisit l'article (texte tapé), le dépôt (nom), le type et la quantité.
    static void remplir(OngletMouvements& page, const QString& article, const QString& depot_nom,
                        const QString& type, double quantite)
    {
        // The name is set as typed text, not as a chosen row, so the page has to find the article
        // from the text when it saves.
        page.article->setEditText(article);
        // findText gives -1 for a depot that is not offered, which leaves the combo without a
        // selection.
        page.depot->setCurrentIndex(page.depot->findText(depot_nom));
        // Leaving Casse/Perte clears the reason, so tests that need one must fill it after calling
        // remplir. The date is not touched here either.
        page.type_mouvement->setCurrentText(type);
        page.quantite->setValue(quantite);
    }

    qint64 depot_a = 0, depot_b = 0, etagere = 0, tissu = 0;
};

TEST_F(PageMouvements, ArticleTapeRetrouveSansCasseNiAccents)
{
    // Archived before the page is built, so its name must not be recognised even when typed
    // exactly.
    depot::archiver_article(depot::creer_article({{"nom", "Rideau"}}));
    OngletMouvements page;
    // Outer spaces are ignored, as are case and accents. A doubled inner space or a partial name
    // does not match: the whole name is needed.
    const struct {
        const char* tape;
        std::optional<qint64> attendu;
    } cas[] = {
        {" ETAGERE metal ", etagere},
        {"étagère métal", etagere},
        {"tissu", tissu},
        {"étagère", std::nullopt},
        {"etagere  metal", std::nullopt},
        {"Rideau", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cas) {
        page.article->setEditText(QString::fromUtf8(c.tape));
        EXPECT_EQ(page._article_id_saisi(), c.attendu) << c.tape;
    }
}

TEST_F(PageMouvements, DeuxNomsPareilsUneFoisNormalisesLePremierDeLaListe)
{
    // Both names reduce to "etagere metal", so the typed text alone cannot tell them apart.
    const qint64 majuscules = article_sql("ETAGERE METAL");
    OngletMouvements page;
    // Confirms the order in the list first, since the expected winner depends on it.
    ASSERT_LT(page.article->findText("ETAGERE METAL"), page.article->findText("Étagère métal"));
    page.article->setEditText("etagere metal");
    EXPECT_EQ(page._article_id_saisi(), majuscules);
}

TEST_F(PageMouvements, FiltreEtComplementSansAccents)
{
    depot::creer_article({{"nom", "Tablette"}});
    OngletMouvements page;
    ASSERT_TRUE(page._article_proxy);
    ASSERT_EQ(page.article->completer(), page._article_completer.data());
    EXPECT_EQ(page._article_completer->filterMode(), Qt::MatchContains);
    // The typed text is normalised before being matched, so "ÉTAG" finds the same rows as "etag".
    EXPECT_EQ(page._article_completer->splitPath("ÉTAG"), QStringList{"etag"});

    // Reads the model through the page at each call, so it still works after the reload below has
    // replaced that model.
    auto noms = [&] {
        QStringList sortie;
        for (int i = 0; i < page._article_proxy->rowCount(); ++i)
            sortie.append(page._article_proxy->index(i, 0).data().toString());
        return sortie;
    };
    EXPECT_EQ(noms().size(), 3);
    page._article_proxy->setFilterFixedString("étag");
    EXPECT_EQ(noms(), QStringList{"Étagère métal"});
    page._article_proxy->setFilterFixedString("TA");
    // "TA" is found in Tablette and in métal, but not in Tissu: the match may fall anywhere in the
    // name, in either case.
    EXPECT_EQ(noms(), (QStringList{"Tablette", "Étagère métal"}));

    // La frappe de l'utilisateur filtre le dernier modèle ; les listes rechargées
    // remplacent le modèle et le complément
    QPointer<om::_ModeleArticles> ancien = page._article_proxy;
    page.recharger_listes();
    EXPECT_NE(page._article_proxy, ancien);
    // The old model may be destroyed later by the event loop, hence the wait instead of an
    // immediate check.
    QTRY_VERIFY(ancien.isNull());
    page.article->lineEdit()->clear();
    // The accented letter is sent as a key event carrying its own text; the remaining letters are
    // plain ASCII.
    QTest::sendKeyEvent(QTest::Click, page.article->lineEdit(), Qt::Key_Eacute, QStringLiteral("é"), Qt::NoModifier);
    QTest::keyClicks(page.article->lineEdit(), "tag");
    EXPECT_EQ(page._article_proxy->motif(), "étag");
    EXPECT_EQ(noms(), QStringList{"Étagère métal"});
    // La liste proposée montre les lignes du filtre, accentuées comprises
    QAbstractItemModel* propose = page._article_completer->completionModel();
    ASSERT_EQ(propose->rowCount(), 1);
    EXPECT_EQ(propose->index(0, 0).data().toString(), "Étagère métal");
}

TEST_F(PageMouvements, SortiePlusGrandeQueLeStockEnregistreeSansAvertissement)
{
    // Only 2 are in stock and 5 go out, so the stock must end at -3 with no message box.
    depot::creer_mouvement(tissu, depot_a, "Entrée", 2);
    // Created before the page so that it records the boxes shown during the whole test; an empty
    // list proves that there was none.
    Enregistreur boites;
    OngletMouvements page;
    remplir(page, "Tissu", "Dépôt A", "Sortie", 5);
    page.notes->setPlainText("  livraison  ");
    page.bouton_enregistrer->click();

    EXPECT_TRUE(boites.boites().empty());
    EXPECT_DOUBLE_EQ(stock(tissu, depot_a), -3);
    // The list gives the newest movement first, so index 0 is the exit just saved and not the
    // entry of 2 made above.
    const auto m = depot::lister_mouvements().value(0);
    EXPECT_EQ(m.valeur("type_mouvement").toString(), "Sortie");
    EXPECT_DOUBLE_EQ(m.valeur("quantite").toDouble(), 5);
    EXPECT_EQ(m.valeur("notes").toString(), "livraison");
    EXPECT_EQ(m.valeur("date_mouvement").toString(), QDate::currentDate().toString("yyyy-MM-dd"));

    // Formulaire vidé, choix gardés ; la quantité vide, jamais un nombre non tapé
    EXPECT_DOUBLE_EQ(page.quantite->value(), 0);
    // The value is 0 but the field shows nothing, so the user never sees a number they did not
    // type.
    EXPECT_EQ(page.quantite->text(), "");
    EXPECT_EQ(page.notes->toPlainText(), "");
    EXPECT_EQ(page.motif->currentText(), "");
    EXPECT_EQ(page.bouton_enregistrer->text(), "Enregistrer le mouvement");
    // The page is never shown, so isVisible() would be false for each widget. isHidden() tells
    // whether the button itself was hidden.
    EXPECT_TRUE(page.bouton_annuler->isHidden());
    EXPECT_FALSE(page.bouton_modifier->isHidden());
    EXPECT_FALSE(page._mode_edition);
    EXPECT_EQ(page.article->currentText(), "Tissu");
    EXPECT_EQ(page.depot->currentText(), "Dépôt A");
    EXPECT_EQ(page.type_mouvement->currentText(), "Sortie");
    EXPECT_EQ(page.date_mouvement->date(), QDate::currentDate());
}

TEST_F(PageMouvements, EntreeEtPerteALaDateTapee)
{
    Enregistreur boites;
    OngletMouvements page;
    remplir(page, "étagère MÉTAL", "Magasin B", "Entrée", 12.5);
    // The date is set once. remplir does not change it and saving keeps it, so the loss recorded
    // next must carry the same day, three days ago.
    page.date_mouvement->definir_iso(QDate::currentDate().addDays(-3).toString("yyyy-MM-dd"));
    page.bouton_enregistrer->click();
    remplir(page, "étagère MÉTAL", "Magasin B", PERTE, 1.25);
    // Filled after remplir, because changing the type can clear it. The outer spaces must be gone
    // in the saved row.
    page.motif->setEditText(" Rouille ");
    page.bouton_enregistrer->click();

    EXPECT_TRUE(boites.boites().empty());
    // 12.5 in, minus 1.25 lost, leaves 11.25.
    EXPECT_DOUBLE_EQ(stock(etagere, depot_b), 11.25);
    const auto perte = depot::lister_mouvements().value(0);
    EXPECT_EQ(perte.valeur("type_mouvement").toString(), PERTE);
    EXPECT_EQ(perte.valeur("motif").toString(), "Rouille");
    EXPECT_EQ(perte.valeur("date_mouvement").toString(),
              QDate::currentDate().addDays(-3).toString("yyyy-MM-dd"));
    // Le motif reste visible et vide pour la perte suivante
    EXPECT_FALSE(page.motif->isHidden());
    EXPECT_EQ(page.motif->currentText(), "");
}

TEST_F(PageMouvements, RefusSansRienEcrire)
{
    depot::archiver_article(depot::creer_article({{"nom", "Rideau"}}));
    const QString champs_manquants = QStringLiteral("Sélectionnez un article et un dépôt.");
    // The cases also fix the order of the checks: article and depot first, then the date, then the
    // reason. With both article and date missing, only the missing fields are reported. A reason
    // made of spaces counts as empty.
    const struct {
        const char* quoi;
        const char* article;
        const char* type;
        const char* motif;
        bool date_vide;
        Boite attendue;
    } cas[] = {
        {"article inconnu", "Chaise", "Entrée", "", false,
         {"Champs manquants", champs_manquants, QMessageBox::Warning}},
        {"nom partiel", "Tiss", "Entrée", "", false, {"Champs manquants", champs_manquants, QMessageBox::Warning}},
        {"article archivé", "Rideau", "Entrée", "", false,
         {"Champs manquants", champs_manquants, QMessageBox::Warning}},
        {"article et date manquants", "", "Entrée", "", true,
         {"Champs manquants", champs_manquants, QMessageBox::Warning}},
        {"date vide", "Tissu", "Entrée", "", true, {"Date invalide", TEXTE_DATE_INVALIDE, QMessageBox::Warning}},
        {"motif blanc", "Tissu", "Casse/Perte", "  ", false,
         {"Impossible", MOTIF_OBLIGATOIRE, QMessageBox::Warning}},
        {"motif vide", "Tissu", "Casse/Perte", "", false, {"Impossible", MOTIF_OBLIGATOIRE, QMessageBox::Warning}},
    };
    // A snapshot of the data before any attempt. Comparing it after each refusal shows that
    // nothing was written.
    const QStringList depart = etat();
    Enregistreur boites;
    OngletMouvements page;
    for (const auto& c : cas) {
        SCOPED_TRACE(c.quoi);
        // Forgets the boxes of the previous case, so that exactly one is expected each time.
        boites.oublier();
        remplir(page, QString::fromUtf8(c.article), "Dépôt A", QString::fromUtf8(c.type), 3);
        page.motif->setEditText(QString::fromUtf8(c.motif));
        page.notes->setPlainText("gardé");
        if (c.date_vide)
            page.date_mouvement->clear();
        else
            page.date_mouvement->aujourd_hui();
        page.bouton_enregistrer->click();
        ASSERT_EQ(boites.boites().size(), 1u);
        EXPECT_EQ(boites.boites()[0], c.attendue);
        EXPECT_EQ(etat(), depart);
        // Rien de ce qui a été tapé ne se perd
        EXPECT_EQ(page.notes->toPlainText(), "gardé");
        EXPECT_DOUBLE_EQ(page.quantite->value(), 3);
        EXPECT_EQ(page.article->currentText(), QString::fromUtf8(c.article));
    }
}

TEST_F(PageMouvements, QuantiteVideAuDepartEtRefuseeAZero)
{
    const QStringList depart = etat();
    Enregistreur boites;
    OngletMouvements page;
    // The page is shown because the steps below move the keyboard focus from field to field.
    page.show();
    EXPECT_DOUBLE_EQ(page.quantite->value(), 0);
    EXPECT_EQ(page.quantite->text(), "");
    // Entrée dans le champ vide n'enregistre rien, et le champ quitté reste vide
    page.quantite->setFocus();
    QTest::keyClick(page.quantite, Qt::Key_Return);
    // Leaving the field makes a spin box read its text again. The empty text must survive that and
    // not turn into 0,00.
    page.notes->setFocus();
    EXPECT_EQ(page.quantite->text(), "");
    EXPECT_TRUE(boites.boites().empty());

    // Sets 0 explicitly. The field accepts it, and the refusal comes only when saving, with the
    // notes kept.
    remplir(page, "Tissu", "Dépôt A", "Entrée", 0);
    page.notes->setPlainText("gardé");
    page.bouton_enregistrer->click();
    ASSERT_EQ(boites.boites().size(), 1u);
    EXPECT_EQ(boites.boites()[0],
              (Boite{"Impossible", "La quantité doit être différente de zéro.", QMessageBox::Warning}));
    EXPECT_EQ(etat(), depart);
    EXPECT_EQ(page.notes->toPlainText(), "gardé");

    // Une quantité tapée s'affiche à la française
    page.quantite->setValue(2.5);
    EXPECT_EQ(page.quantite->text(), "2,50");
}

TEST_F(PageMouvements, CapturesDeLaSaisie)
{
    if (qEnvironmentVariable("TAVU_CAPTURES").isEmpty())
        GTEST_SKIP() << "TAVU_CAPTURES absent";
    // The date is fixed so that this row does not change from one day to the next in the images.
    depot::creer_mouvement(tissu, depot_a, "Entrée", 12.5, "2026-01-05");
    for (const QString theme : {"clair", "sombre"}) {
        // The theme is applied before each page is built, so the page is created with the right
        // colours.
        app::ui::theme::appliquer(theme);
        OngletMouvements page;
        page.resize(1366, 700);
        tests::capturer(page, QStringLiteral("mouvements_saisie_") + theme);
    }
}

TEST_F(PageMouvements, SansDepotActifChampsManquantsEtFocusSurLaDateInvalide)
{
    Enregistreur boites;
    OngletMouvements page;
    page.show();
    // Focus is only given reliably in an active window, so the test stops here if the window does
    // not become active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&page));
    remplir(page, "Tissu", "Dépôt A", "Entrée", 1);
    page.date_mouvement->setText("31/02/2025");
    page.bouton_enregistrer->click();
    ASSERT_EQ(boites.boites().size(), 1u);
    EXPECT_EQ(boites.boites()[0].titre, "Date invalide");
    // After the message, the cursor must be in the field to correct.
    EXPECT_EQ(page.focusWidget(), page.date_mouvement);

    depot::archiver_depot(depot_a);
    depot::archiver_depot(depot_b);
    // The page keeps its lists until it is told to reload them. Only then does the depot combo
    // become empty.
    page.recharger_listes();
    EXPECT_EQ(page.depot->count(), 0);
    boites.oublier();
    page.article->setEditText("Tissu");
    page.bouton_enregistrer->click();
    ASSERT_EQ(boites.boites().size(), 1u);
    // The date still holds 31/02/2025, yet the missing depot is what gets reported: that check
    // comes before the one on the date.
    EXPECT_EQ(boites.boites()[0].titre, "Champs manquants");
    EXPECT_EQ(nombre_mouvements(), 0);
}

TEST_F(PageMouvements, LigneDuMotifSelonLeType)
{
    OngletMouvements page;
    EXPECT_TRUE(page.motif->isHidden());
    EXPECT_TRUE(page._label_motif->isHidden());
    // The first choice is blank so that no reason is preselected, and the user has to pick or type
    // one.
    EXPECT_EQ(page.motif->count(), 6);
    EXPECT_EQ(page.motif->itemText(0), "");
    EXPECT_EQ(page.motif->itemText(5), "Autre");

    page.type_mouvement->setCurrentText(PERTE);
    EXPECT_FALSE(page.motif->isHidden());
    EXPECT_FALSE(page._label_motif->isHidden());
    page.motif->setCurrentText("Cassé");
    page.type_mouvement->setCurrentText("Sortie");
    EXPECT_TRUE(page.motif->isHidden());
    EXPECT_TRUE(page._label_motif->isHidden());
    // Hiding the reason also empties it; otherwise "Cassé" would be kept with an exit. It must not
    // come back when the type returns to Casse/Perte.
    EXPECT_EQ(page.motif->currentText(), "");
    page.type_mouvement->setCurrentText(PERTE);
    EXPECT_FALSE(page.motif->isHidden());
    EXPECT_EQ(page.motif->currentText(), "");
}

TEST_F(PageMouvements, AvisQuandLaDateSortDeCeQueMontreLaListe)
{
    // A chosen period takes the place of the working year: with 2025 as the year and a start of
    // 2024-01-01, a date in June 2024 raises no notice. Both bounds are inclusive, so the notice
    // appears from the day before the start or the day after the end. The label tells which of the
    // two limits, year or period, leaves the date out.
    const struct {
        const char* quoi;
        const char* annee;
        const char* du;
        const char* au;
        const char* date;
        const char* libelle;  // rien : aucun avis
    } cas[] = {
        {"hors de l'année", "2025", "", "", "2024-12-31", "Année 2025"},
        {"dans l'année", "2025", "", "", "2025-12-31", nullptr},
        {"toutes les années", "toutes", "", "", "2024-12-31", nullptr},
        {"veille du début", "2025", "2025-03-10", "", "2025-03-09", "période choisie"},
        {"jour du début", "2025", "2025-03-10", "", "2025-03-10", nullptr},
        {"période hors de l'année", "2025", "2024-01-01", "", "2024-06-01", nullptr},
        {"jour de la fin", "2025", "", "2025-03-10", "2025-03-10", nullptr},
        {"lendemain de la fin", "toutes", "", "2025-03-10", "2025-03-11", "période choisie"},
    };
    Enregistreur boites;
    OngletMouvements page;
    for (const auto& c : cas) {
        SCOPED_TRACE(c.quoi);
        boites.oublier();
        annee_de_travail(c.annee);
        page.filtre_debut->definir_iso(c.du);
        page.filtre_fin->definir_iso(c.au);
        remplir(page, "Tissu", "Dépôt A", "Entrée", 1);
        page.date_mouvement->definir_iso(c.date);
        page.bouton_enregistrer->click();
        // No label means that the new row is visible in the list, so saving must stay silent.
        if (!c.libelle) {
            EXPECT_TRUE(boites.boites().empty());
            continue;
        }
        ASSERT_EQ(boites.boites().size(), 1u);
        const QString iso = c.date;
        // Turns the ISO date into the form of the message by cutting it up: 2024-12-31 becomes
        // 31/12/2024.
        const QString jour = iso.mid(8, 2) + "/" + iso.mid(5, 2) + "/" + iso.left(4);
        EXPECT_EQ(boites.boites()[0],
                  (Boite{"Mouvement enregistré",
                         "Le mouvement est enregistré au " + jour
                             + " et le stock est à jour.\n\nCette date est en dehors de ce qu'affiche la liste ("
                             + QString::fromUtf8(c.libelle)
                             + ") : pour voir la ligne, choisissez une période (Du / Au) qui la contient, "
                               "au-dessus de la liste.",
                         QMessageBox::Information}));
    }
    // The notice only informs. Each case has saved its movement, with or without a box.
    EXPECT_EQ(nombre_mouvements(), std::size(cas));
}

TEST_F(PageMouvements, ListesRechargeesGardentLeFiltre)
{
    const qint64 vieux = depot::creer_depot("Vieux dépôt");
    depot::archiver_depot(vieux);
    depot::archiver_article(depot::creer_article({{"nom", "Rideau"}}));
    OngletMouvements page;
    // The entry form offers active articles and depots only: two of each.
    EXPECT_EQ(page.article->count(), 2);
    EXPECT_EQ(page.depot->count(), 2);
    // The filters also list what is archived, so that old movements can still be found. That makes
    // a blank, two active articles and Rideau; the depot filter likewise has "Tous les dépôts",
    // two active ones and the old one.
    EXPECT_EQ(page.filtre_article->count(), 4);
    EXPECT_EQ(page.filtre_article->itemText(0), "");
    ASSERT_EQ(page.filtre_depot->count(), 4);
    EXPECT_EQ(page.filtre_depot->itemText(0), "Tous les dépôts");
    // The row for all depots carries no id, which sets it apart from a real depot.
    EXPECT_FALSE(page.filtre_depot->itemData(0).isValid());

    // A partial text that matches no article, so the reload has to restore the text itself and not
    // just a selected row.
    page.filtre_article->setEditText("Tiss");
    page.filtre_depot->setCurrentIndex(page.filtre_depot->findData(vieux));
    depot::creer_article({{"nom", "Bâche"}});
    // The spies start after the filters are set, so they count only the signals sent by the
    // reload. Both must stay at 0, because a signal would make the unchanged filter look like a
    // new choice.
    QSignalSpy depot_change(page.filtre_depot, &QComboBox::currentIndexChanged);
    QSignalSpy article_change(page.filtre_article, &QComboBox::currentIndexChanged);
    page.recharger_listes();
    EXPECT_EQ(page.filtre_article->currentText(), "Tiss");
    EXPECT_EQ(page.filtre_depot->currentData(), QVariant(vieux));
    EXPECT_EQ(page.filtre_article->count(), 5);
    EXPECT_EQ(page.article->count(), 3);
    EXPECT_EQ(depot_change.count(), 0);
    EXPECT_EQ(article_change.count(), 0);

    // Dépôt disparu : retour à « Tous les dépôts »
    tests::ecrire(conn(), "DELETE FROM depots WHERE id = ?", {vieux});
    conn().valider();
    page.recharger_listes();
    EXPECT_EQ(page.filtre_depot->currentIndex(), 0);
    // Even the fallback to the first row happens without a signal.
    EXPECT_EQ(depot_change.count(), 0);
}

TEST_F(PageMouvements, CompteEnLectureSeuleBoutonsDesactivesVisibles)
{
    // Runs the same checks for both roles, so that the employee shows the buttons are disabled by
    // the read-only role and not for everyone.
    for (const char* role : {"lecture_seule", "employe"}) {
        SCOPED_TRACE(role);
        compte(role);
        OngletMouvements page;
        const bool actif = QString(role) != "lecture_seule";
        for (QPushButton* b : {page.bouton_enregistrer, page.bouton_modifier, page.bouton_supprimer}) {
            EXPECT_EQ(b->isEnabled(), actif) << b->text().toStdString();
            // The buttons are greyed but not hidden, so the page keeps the same layout for each
            // role.
            EXPECT_FALSE(b->isHidden());
            EXPECT_EQ(b->toolTip(), "");
        }
        // Les champs restent modifiables
        EXPECT_TRUE(page.article->isEnabled());
        EXPECT_TRUE(page.bouton_effacer_filtres->isEnabled());
    }
}

TEST_F(PageMouvements, ConstructionDeLaPage)
{
    OngletMouvements page;
    EXPECT_EQ(page.groupe->title(), "Nouveau mouvement");
    EXPECT_EQ(page.groupe->maximumWidth(), 480);
    EXPECT_EQ(page.type_mouvement->count(), 3);
    // No negative quantity can be entered. The direction of a movement comes from its type.
    EXPECT_EQ(page.quantite->minimum(), 0);
    EXPECT_EQ(page.quantite->maximum(), 999999);
    // Without NoInsert, pressing Enter on an unknown name would add it to the combo as if it were
    // an article.
    EXPECT_EQ(page.article->insertPolicy(), QComboBox::NoInsert);
    EXPECT_EQ(page.bouton_aujourd_hui->property("role").toString(), "lien");
    EXPECT_EQ(page.bouton_effacer_filtres->property("role").toString(), "lien");
    EXPECT_EQ(page.titre_liste->property("role").toString(), "titre_section");
    EXPECT_EQ(page.tableau->columnCount(), 6);
    EXPECT_EQ(page.tableau->horizontalHeaderItem(om::COL_NOTES)->text(), "Notes");
    // The filter offers "Ajustement inventaire", which is a type of movement to look up; the entry
    // form is limited to three types.
    EXPECT_EQ(page.filtre_type->count(), 5);
    EXPECT_EQ(page.filtre_type->itemData(4).toString(), "Ajustement inventaire");

    // « Aujourd'hui » remet la date du jour
    page.date_mouvement->definir_iso("2024-01-01");
    page.bouton_aujourd_hui->click();
    EXPECT_EQ(page.date_mouvement->date(), QDate::currentDate());
}

}  // namespace
