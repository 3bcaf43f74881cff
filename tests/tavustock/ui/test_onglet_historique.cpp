// Page « Historique article » : article désigné par le champ, période,
// lignes avec stock courant, prix d'achat, prix de revient et impression.
#include "tavustock/ui/onglet_historique.h"

#include "app/annee.h"
#include "app/ui/widgets.h"
#include "ecran_mouvements_test.h"
#include "support/guichet.h"
#include "tavustock/depot.h"
#include "tavustock/ui/impression_interne.h"
#include "tavustock/ui/widgets.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QPdfDocument>
#include <QRegularExpression>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace oh = tavustock::ui::onglet_historique;
using namespace tests::stock;
using oh::OngletHistorique;

namespace {

// Fixture for the article history. The cable is measured in metres, so its cards end in "m", while
// the screw is counted by quantity and shows bare numbers. Two depots are needed to tell a
// transfer between them from a real entry or exit.
class Historique : public EcranStock {
protected:
    void SetUp() override
    {
        EcranStock::SetUp();
        annee_de_travail("toutes");
        a = depot::creer_depot("A");
        b = depot::creer_depot("B");
        cable = depot::creer_article({{"nom", "Câble souple"}, {"unite", "Mètre"}, {"code_barres", "3760001"}});
        vis = depot::creer_article({{"nom", "Vis"}, {"unite", "Quantité"}});
        fournisseur_sql("Atlas");
    }
    // Achat, livraison, comptage et transfert A → B en 2025.
    void annee_2025() const
    {
        // Worked example used by several tests. The stock of 20 in A falls to 17 after the exit,
        // and the count of 16 adds an exit of 1. The transfer then leaves 11 in A and 5 in B,
        // still 16 in total.
        achat_sql(cable, a, 20, "2025-02-01", 1, "F-1", 10);
        stock_sql(cable, a, 20);
        depot::creer_mouvement(cable, a, "Sortie", 3, "2025-03-01");
        depot::enregistrer_inventaire(cable, a, 16, "2025-04-01");
        depot::transferer(cable, a, b, 5, "2025-05-01");
    }
    static QStringList colonne(const QTableWidget *t, int c)
    {
        QStringList v;
        // A cell without an item gives an empty string, so the list keeps one entry per row and
        // its positions match the table's.
        for (int r = 0; r < t->rowCount(); ++r)
            v << (t->item(r, c) ? t->item(r, c)->text() : QString());
        return v;
    }
    // Setting the text alone doesn't refresh the page, so the helper does both, as if the user had
    // confirmed the choice.
    static void choisir(OngletHistorique &o, const QString &texte)
    {
        o.article->setEditText(texte);
        o.rafraichir();
    }
    qint64 a = 0, b = 0, cable = 0, vis = 0;
};

TEST_F(Historique, SansArticle)
{
    OngletHistorique o;
    EXPECT_EQ(o.article->currentText(), "");
    // The box lists the two articles with no blank entry, yet starts with no text: the first
    // article must not be picked silently.
    EXPECT_EQ(o.article->count(), 2);
    for (auto *c : {o.carte_debut, o.carte_entrees, o.carte_sorties, o.carte_difference, o.carte_fin})
        EXPECT_EQ(c->valeur->text(), "—");
    EXPECT_EQ(o.prix_moyen->text(), "—");
    EXPECT_EQ(o.prix_detail->text(), "Choisissez un article (ou scannez son code-barres).");
    EXPECT_FALSE(o.bouton_prix_revient->isEnabled());
    tests::Guichet guichet;
    o.imprimer();
    ASSERT_EQ(guichet.vues().size(), 1);
    EXPECT_EQ(guichet.vues()[0].titre, "Aucun article");
    EXPECT_EQ(guichet.vues()[0].texte, "Choisissez d'abord un article.");
}

TEST_F(Historique, PeriodeDeLAnneeDeTravail)
{
    const int courante = QDate::currentDate().year();
    struct Cas {
        QString reglage, debut, fin;
    };
    for (const Cas &c : {Cas{"2024", "2024-01-01", "2024-12-31"},
                         Cas{"auto", QString::number(courante) + "-01-01", QString::number(courante) + "-12-31"},
                         Cas{"toutes", "", ""}}) {
        SCOPED_TRACE(c.reglage.toStdString());
        // The setting must be changed before the page is built, since the opening dates are taken
        // from it.
        annee_de_travail(c.reglage);
        OngletHistorique o;
        EXPECT_EQ(o.date_debut->valeur_iso(), c.debut);
        EXPECT_EQ(o.date_fin->valeur_iso(), c.fin);
        o.periode_tout();
        EXPECT_EQ(o.date_debut->valeur_iso(), "");
        // Returns to the working year after the dates were cleared. With "toutes" there is no year
        // to return to, so both bounds stay empty.
        o.periode_annee();
        EXPECT_EQ(o.date_fin->valeur_iso(), c.fin);
    }
}

TEST_F(Historique, RafraichissementsSeulementQuandIlsLeDoivent)
{
    OngletHistorique o;
    // Refreshing rewrites `prix_detail`, so a marker put there shows whether a refresh took place:
    // it survives if nothing ran and disappears otherwise.
    const QString marque = "·marque·";
    o.prix_detail->setText(marque);
    o.recharger_listes();  // rien tant que l'appelant ne rafraîchit pas
    EXPECT_EQ(o.prix_detail->text(), marque);
    o.date_debut->definir_iso("2025-01-01");
    emit o.date_debut->ligne->editingFinished();  // fin de saisie sans changement
    EXPECT_EQ(o.prix_detail->text(), marque);
    o.periode_tout();
    EXPECT_NE(o.prix_detail->text(), marque);
    // The previous refresh wiped the marker, so it is set again before the next check.
    o.prix_detail->setText(marque);
    o.article->setEditText("Vis");  // taper ne rafraîchit pas
    EXPECT_EQ(o.prix_detail->text(), marque);
    emit o.article->activated(0);
    EXPECT_NE(o.prix_detail->text(), marque);
}

TEST_F(Historique, ArticleDesigneParLeTexte)
{
    // This article's name is the barcode of the next one. Typing "3760002" could mean either, and
    // the barcode must win.
    const qint64 piege = depot::creer_article({{"nom", "3760002"}});
    const qint64 autre = depot::creer_article({{"nom", "Autre"}, {"code_barres", "3760002"}});
    depot::archiver_article(vis);
    depot::archiver_depot(b);
    OngletHistorique o;
    EXPECT_GE(o.article->findText("Vis"), 0);  // archivés compris
    EXPECT_GE(o.depot->findText("B"), 0);
    struct Cas {
        QString texte;
        std::optional<qint64> id;
    };
    // The texts differ from the stored name by case, by a no-break space followed by a space, or
    // by an accent written as a separate combining mark, and all still name the cable. The barcode
    // is accepted with spaces around it.
    const QList<Cas> cas{
        {"câble SOUPLE", cable},
        {"Câble\u00a0 souple", cable},
        {"Ca\u0302ble souple", cable},
        {" 3760001 ", cable},
        {"3760002", autre},  // le code-barres passe avant le nom
        {"Inconnu", std::nullopt},
    };
    for (const Cas &c : cas) {
        SCOPED_TRACE(c.texte.toStdString());
        o.article->setEditText(c.texte);
        EXPECT_EQ(o._article_id(), c.id);
    }
    (void)piege;
    // Un texte qui ne désigne rien survit au rechargement ; le dépôt suit son id.
    o.article->setEditText("Inconnu");
    o.depot->setCurrentIndex(o.depot->findText("B"));
    // The depot is renamed while it is selected. Since the selection is restored by id, the box
    // shows "B bis" after the reload; a search by the old text would have lost it.
    depot::modifier_depot(b, "B bis");
    o.recharger_listes();
    EXPECT_EQ(o.article->currentText(), "Inconnu");
    EXPECT_EQ(o.depot->currentText(), "B bis");
}

TEST_F(Historique, LignesCartesEtResume)
{
    annee_2025();
    OngletHistorique o;
    o.periode_tout();
    o._fixer_periode("2025-01-01", "2025-12-31");
    choisir(o, "Câble souple");
    EXPECT_EQ(o.carte_debut->valeur->text(), "0,00 m");
    EXPECT_EQ(o.carte_entrees->valeur->text(), "20,00 m");
    // 3 from the exit plus 1 from the count, where 17 expected became 16. The transfer of 5 isn't
    // included, as it stays within the whole stock.
    EXPECT_EQ(o.carte_sorties->valeur->text(), "4,00 m");
    EXPECT_EQ(o.carte_difference->valeur->text(), "+16,00 m");
    EXPECT_EQ(o.carte_fin->valeur->text(), "16,00 m");
    // Five rows for four operations after the purchase is counted with them: 1 May appears twice,
    // as the transfer gives one row for the depot it leaves and one for the depot it reaches.
    EXPECT_EQ(colonne(o.tableau, oh::COL_DATE),
              (QStringList{"01/02/2025", "01/03/2025", "01/04/2025", "01/05/2025", "01/05/2025"}));
    EXPECT_EQ(colonne(o.tableau, oh::COL_ENTREE).mid(3), (QStringList{"(interne)", "(interne)"}));
    EXPECT_EQ(o.tableau->item(0, oh::COL_ENTREE)->foreground().color(), tavustock::ui::widgets::couleur("ok"));
    EXPECT_EQ(o.resume->text(), "5 ligne(s), du 01/01/2025 au 31/12/2025 · 2 mouvement(s) de transfert entre dépôts "
                                "(sans effet sur le total)");
    o.depot->setCurrentIndex(o.depot->findText("A"));
    EXPECT_FALSE(o.resume->text().contains("transfert"));
    // Seen from A alone the transfer is a real exit: 20 - 3 - 1 - 5 = 11. The summary therefore
    // stops mentioning transfers without effect.
    EXPECT_EQ(o.carte_difference->valeur->text(), "+11,00 m");
    o._fixer_periode("", "2025-12-31");
    EXPECT_TRUE(o.resume->text().endsWith("du … au 31/12/2025"));
    o._fixer_periode("2025-01-01", "");
    EXPECT_TRUE(o.resume->text().endsWith("du 01/01/2025 au aujourd’hui"));
    o.periode_tout();
    EXPECT_TRUE(o.resume->text().endsWith("tout l'historique"));

    // Différence : le signe d'un positif ajouté, celui d'un négatif écrit par _n.
    depot::creer_mouvement(vis, a, "Entrée", 2, "2025-06-01");
    choisir(o, "Vis");
    EXPECT_EQ(o.carte_difference->valeur->text(), "+2,00");
    o._fixer_periode("2025-07-01", "2025-07-31");
    // No movement falls in July at this point, and a zero difference takes no plus sign.
    EXPECT_EQ(o.carte_difference->valeur->text(), "0,00");
    depot::creer_mouvement(vis, a, "Sortie", 1.5, "2025-07-02");
    o.rafraichir();
    EXPECT_EQ(o.carte_difference->valeur->text(), "-1,50");
}

TEST_F(Historique, CodeScanneRemplaceLeTexteEtRafraichit)
{
    depot::creer_mouvement(cable, a, "Entrée", 7, "2025-03-01");
    OngletHistorique o;
    o.show();
    // Keyboard focus goes to a widget of the active window, so the window must be shown and active
    // before the keys are sent.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&o));
    o.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&o));
    o.article->setFocus();
    // A scanner behaves like a keyboard: it types the code and ends with Return. The code must
    // then give way to the article's name, and the page must refresh without a further call.
    QTest::keyClicks(o.article->lineEdit(), "3760001");
    QTest::keyClick(o.article->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(o.article->currentText(), "Câble souple");
    EXPECT_EQ(o.carte_fin->valeur->text(), "7,00 m");
    EXPECT_TRUE(o.article->lineEdit()->toolTip().contains("douchette"));
}

TEST_F(Historique, DouzeLignesDUnJourGardentLeurOrdre)
{
    // Each quantity equals its rank, so the column shows the order directly. Sorted as text, 10
    // would come before 2; on the same day, the order of entry must hold.
    for (int i = 1; i <= 12; ++i)
        depot::creer_mouvement(vis, a, "Entrée", i, "2025-03-07");
    OngletHistorique o;
    choisir(o, "Vis");
    QStringList entrees = colonne(o.tableau, oh::COL_ENTREE);
    EXPECT_EQ(entrees.value(8), "9,00");
    EXPECT_EQ(entrees.value(9), "10,00");
    EXPECT_EQ(entrees.value(11), "12,00");
}

TEST_F(Historique, PrixDAchatEtPrixDeRevient)
{
    // The average is weighted by quantity: (10 × 12 + 30 × 12.4608) / 40 = 12.3456, shown as
    // 12,35. The purchase at price 0 is left out; counting its 5 units would give about 10.97. The
    // simple average of the two prices is 12.2304, shown as 12,23.
    achat_sql(cable, a, 10, "2025-01-10", 1, "", 12);
    achat_sql(cable, b, 30, "2025-02-10", 1, "", 12.4608);
    achat_sql(cable, a, 5, "2025-02-10", 1, "", 0);
    OngletHistorique o;
    choisir(o, "Câble souple");
    EXPECT_EQ(colonne(o.tableau_prix, 3), (QStringList{"0,00", "12,46", "12,00"}));  // plus récent d'abord
    EXPECT_EQ(o.prix_moyen->text(), "12,35 DH");
    EXPECT_TRUE(o.prix_detail->text().startsWith("Calculé selon les quantités achetées.\nMoyenne simple des prix : "
                                                 "12,23 DH\nPremier prix : 12,00 · dernier : 12,46"));
    EXPECT_TRUE(o.bouton_prix_revient->isEnabled());
    const QString panneau = o.prix_moyen->text();
    o.depot->setCurrentIndex(o.depot->findText("A"));
    // The second purchase was made in B, but choosing A changes nothing: the purchase price is
    // worked out over all depots.
    EXPECT_EQ(o.prix_moyen->text(), panneau);

    {
        tests::Guichet guichet;
        guichet.cliquer("Oui");
        o.appliquer_prix_revient();
        ASSERT_EQ(guichet.vues().size(), 2);
        EXPECT_EQ(guichet.vues()[0].texte, "Mettre 12,35 DH comme prix de revient de cet article ?\nIl sert à calculer "
                                           "la valeur de l'inventaire.");
        EXPECT_EQ(guichet.vues()[1].texte, "Prix de revient mis à jour.");
        // The stored value is the rounded 12.35 that the question announced, not 12.3456.
        EXPECT_EQ(depot::obtenir_article(cable)->valeur("prix_revient").toDouble(), 12.35);
    }
    // Un autre nom tapé sans rafraîchir : rien n'est écrit.
    o.article->setEditText("Vis");
    tests::Guichet guichet;
    // The price on screen still belongs to the cable while the field now names the screw. Writing
    // it would give the screw another article's cost, so the method stops without asking anything.
    o.appliquer_prix_revient();
    EXPECT_TRUE(guichet.vues().isEmpty());
    EXPECT_EQ(depot::obtenir_article(vis)->valeur("prix_revient").toDouble(), 0.0);

    // Seulement des prix nuls.
    achat_sql(vis, a, 4, "2025-01-01", 1, "", 0);
    o.rafraichir();
    // A purchase at price 0 is still listed in the price table, but it can't yield an average, so
    // the button to apply one stays disabled.
    EXPECT_EQ(o.tableau_prix->rowCount(), 1);
    EXPECT_EQ(o.prix_moyen->text(), "—");
    EXPECT_EQ(o.prix_detail->text(), "Aucun achat avec prix sur la période (onglet Fournisseurs).");
    EXPECT_FALSE(o.bouton_prix_revient->isEnabled());

    compte("lecture_seule");
    OngletHistorique lecture;
    choisir(lecture, "Câble souple");
    EXPECT_EQ(lecture.prix_moyen->text(), "12,35 DH");
    EXPECT_FALSE(lecture.bouton_prix_revient->isEnabled());
}

TEST_F(Historique, PageImprimeeDansLOrdreAffiche)
{
    annee_2025();
    OngletHistorique o;
    o.periode_tout();
    choisir(o, "Câble souple");
    // Sorting on screen by exit, largest first, puts 3 ahead of 1. The printed page must follow
    // this displayed order and not the order of dates.
    o.tableau->sortItems(oh::COL_SORTIE, Qt::DescendingOrder);
    const QString premiere_sortie = o.tableau->item(0, oh::COL_SORTIE)->text();
    ASSERT_EQ(premiere_sortie, "3,00");
    const QString html = o._html_impression();
    EXPECT_TRUE(html.contains("Historique — Câble souple"));
    EXPECT_TRUE(html.contains("Tous les dépôts · 5 ligne(s), tout l"));  // l'apostrophe est échappée
    EXPECT_TRUE(html.contains("Stock au début : 0,00 m · Entrées : 20,00 m · Sorties : 4,00 m"));
    EXPECT_TRUE(html.contains("achat : 10,00 DH"));
    EXPECT_LT(html.indexOf("3,00"), html.indexOf("1,00"));  // la sortie de 3 avant celle de 1, comme à l'écran
    const QString pdf = tavustock::ui::impression::_creer_pdf_temporaire(html);
    QPdfDocument document;
    ASSERT_EQ(document.load(pdf), QPdfDocument::Error::None);
    // Text extracted from a PDF may have spaces and line breaks in unexpected places, so all
    // whitespace is removed before comparing with a title written without any.
    EXPECT_TRUE(document.getAllText(0).text().remove(QRegularExpression("\\s")).contains("Historique—Câblesouple"));
    // The document is closed before the temporary file is deleted, because a file still held open
    // can't be removed on some systems.
    document.close();
    QFile::remove(pdf);
}

TEST_F(Historique, NombresEtDates)
{
    EXPECT_EQ(oh::_n(std::nullopt), "0,00");
    EXPECT_EQ(oh::_n(1234567.891), "1 234 567,89");
    EXPECT_EQ(oh::_n(-3), "-3,00");
    // A time after the date is dropped, while a date without its leading zeros isn't recognised
    // and comes back unchanged.
    for (const auto &[iso, texte] : std::initializer_list<std::pair<const char *, const char *>>{
             {"", ""}, {"2025-03-07", "07/03/2025"}, {"2025-03-07 14:02:11", "07/03/2025"}, {"2025-3-7", "2025-3-7"}})
        EXPECT_EQ(oh::_date_fr(iso), texte) << iso;
}

TEST_F(Historique, Capture)
{
    annee_2025();
    achat_sql(cable, a, 10, "2025-06-10", 1, "", 12);
    OngletHistorique o;
    choisir(o, "Câble souple");
    o.resize(1300, 600);
    if (const QString dossier = qEnvironmentVariable("TAVU_CAPTURES"); !dossier.isEmpty()) {
        o.show();
        QCoreApplication::processEvents();
        QDir().mkpath(dossier);
        o.grab().save(QDir(dossier).filePath("onglet_historique.png"));
    }
    // The five rows of the 2025 example plus the June purchase. This check runs even when no
    // capture folder is set.
    EXPECT_EQ(o.tableau->rowCount(), 6);
}

}  // namespace
