// Page Articles : filtres et « Tout afficher », cellules du tableau, résumé,
// prix tapé dans le tableau, boutons selon la sélection, archivage,
// réactivation et suppression.
#include "app/ui/onglet_articles.h"

#include "articles_test.h"

#include "app/base_donnees.h"
#include "app/ui/theme.h"
#include "app/ui/widgets.h"
#include "serveur_reseau.h"
#include "support/boites_modales.h"
#include "support/ecriture_test.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDir>
#include <QHeaderView>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace oa = app::ui::onglet_articles;
namespace ca = catalogue_articles;
using oa::OngletArticles;

namespace {

// Une boîte vue : titre, texte, icône ; puis la réponse donnée
struct Boite {
    QString titre, texte;
    QMessageBox::Icon icone = QMessageBox::NoIcon;
};

// Adds to the articles fixture a fake user session, a ready-made article, readers for the table
// and an automatic answer to message boxes. The tests drive the page through its widgets, then
// check both the screen and the stored record.
class PageArticles : public tests::BaseArticles {
protected:
    void TearDown() override
    {
        // Drops the session set by compte, so that a role chosen in one test does not restrict the
        // page in the next.
        serveur_reseau::definir_session_active(nullptr);
        tests::BaseArticles::TearDown();
    }

    // Must be called before the page is created in tests that depend on the role. Tests that do
    // not call it run without any session.
    static void compte(const QString &role, bool en_ligne = true)
    {
        serveur_reseau::definir_session_active(std::make_shared<serveur_reseau::Session>(
            QStringLiteral("http://127.0.0.1:8091"), QStringLiteral("jeton"),
            QJsonObject{{QStringLiteral("nom_utilisateur"), QStringLiteral("test")}, {QStringLiteral("role"), role}},
            en_ligne));
    }

    // Tube 20 : 12 dans « Dépôt A », 3,5 dans « Magasin », prix 27,5, trois prix spéciaux, seuil 20
    void tube_20()
    {
        // The stock base has to exist before depots, records and quantities can be written to it.
        creer_base_stock();
        const qint64 a = depot("Dépôt A");
        const qint64 m = depot("Magasin");
        // lister makes the article known on the client side, while fiche below creates its record
        // in the stock base. An article may have just one of the two.
        lister("Tube 20");
        prix_base("Tube 20", 27.5);
        for (const char *c : {"Atlas", "Baraka", "Cèdre"})
            prix_special(ajouter_client(c), "Tube 20", 25);
        // The threshold of 20 is above the total of 12 + 3.5 = 15.5, so this article counts as
        // under its threshold.
        const qint64 t = fiche("Tube 20", true, {{"unite", "Mètre"}, {"seuil_reappro", 20}});
        quantite(t, a, 12);
        quantite(t, m, 3.5);
    }

    // Looks for the name kept in the cell's data and not for its text, because an archived article
    // is displayed with a suffix. Gives -1 when the article is not in the table.
    static int rang(const OngletArticles &page, const QString &nom)
    {
        for (int r = 0; r < page.tableau->rowCount(); ++r)
            if (page.tableau->item(r, oa::COL_ARTICLE)->data(Qt::UserRole).toString() == nom)
                return r;
        return -1;
    }
    // The article must be present in the table, since the row found is used without a check for
    // -1.
    static QStringList ligne(const OngletArticles &page, const QString &nom)
    {
        QStringList textes;
        const int r = rang(page, nom);
        for (int c = 0; c < page.tableau->columnCount(); ++c)
            textes << page.tableau->item(r, c)->text();
        return textes;
    }
    // Every cell of a row carries the article name as its data, so this returns names in displayed
    // order whichever column is asked for.
    static QStringList colonne(const OngletArticles &page, int col)
    {
        QStringList textes;
        for (int r = 0; r < page.tableau->rowCount(); ++r)
            textes << page.tableau->item(r, col)->data(Qt::UserRole).toString();
        return textes;
    }
    // isVisible would be false for each button as long as the page itself is not shown. isHidden
    // tells whether the button was hidden explicitly.
    static bool visible(QWidget *w) { return !w->isHidden(); }

    // Répond à chaque boîte par le bouton de ce texte (vide : Échap) et note ce qu'elle montrait
    static QList<Boite> repondre(const QString &bouton, const std::function<void()> &action)
    {
        QList<Boite> vues;
        // Installed before the action runs, because a modal box blocks the action until something
        // answers it.
        tests::RepondeurModal repondeur([&](QWidget *w) {
            auto *boite = qobject_cast<QMessageBox *>(w);
            // Any other window is closed without being noted, so it cannot keep the test waiting.
            if (!boite) {
                w->close();
                return;
            }
            // Noted before the answer is given, while the box still exists.
            vues.append({boite->windowTitle(), boite->text(), boite->icon()});
            if (bouton.isEmpty()) {
                QTest::keyClick(boite, Qt::Key_Escape);
                return;
            }
            for (QAbstractButton *b : boite->buttons())
                if (b->text() == bouton) {
                    b->click();
                    return;
                }
            // No button has the requested text: the box is closed so the action can return, and
            // the assertions on the result show the mismatch.
            boite->close();
        });
        action();
        return vues;
    }
};

TEST_F(PageArticles, NouvellePageEtToutAfficher)
{
    lister("Coton");
    activite("Coton", "Mode");
    OngletArticles page;
    QStringList entetes;
    for (int c = 0; c < page.tableau->columnCount(); ++c)
        entetes << page.tableau->horizontalHeaderItem(c)->text();
    EXPECT_EQ(entetes, oa::ENTETES);
    ASSERT_EQ(page.filtre_etat->count(), 6);
    EXPECT_EQ(page.filtre_etat->itemText(5), "Archivés");
    EXPECT_EQ(page.filtre_etat->itemData(5).toString(), "archives");
    EXPECT_EQ(page.filtre_categorie->itemText(0), "Toutes");
    EXPECT_EQ(page.filtre_categorie->itemText(1), "Mode");
    EXPECT_EQ(page.filtre_source->count(), 1);
    EXPECT_EQ(page.filtre_source->itemText(0), "Toutes");
    EXPECT_FALSE(visible(page.bouton_tout_afficher));
    EXPECT_EQ(page.tableau->horizontalHeader()->sectionResizeMode(oa::COL_SOURCES), QHeaderView::Stretch);
    EXPECT_EQ(page.tableau->horizontalHeader()->sectionResizeMode(oa::COL_PRIX), QHeaderView::ResizeToContents);

    // Blanks alone are not a search, so nothing is filtered and the button stays hidden.
    page.recherche->setText("   ");
    EXPECT_FALSE(visible(page.bouton_tout_afficher));
    page.recherche->setText("x");
    EXPECT_TRUE(visible(page.bouton_tout_afficher));
    EXPECT_EQ(page.tableau->rowCount(), 0);
    page.recherche->clear();
    EXPECT_FALSE(visible(page.bouton_tout_afficher));

    // Un article ajouté ensuite n'apparaît qu'après un rechargement
    page.filtre_categorie->setCurrentIndex(1);
    EXPECT_TRUE(visible(page.bouton_tout_afficher));
    page.recherche->setText("co");
    // Written to the base behind the page's back. Finding it in the list after the click proves
    // that the button rereads the articles and does more than reset the filters.
    lister("Lin");
    page.bouton_tout_afficher->click();
    EXPECT_EQ(page.filtre_categorie->currentIndex(), 0);
    EXPECT_EQ(page.recherche->text(), "");
    EXPECT_FALSE(visible(page.bouton_tout_afficher));
    EXPECT_EQ(colonne(page, oa::COL_ARTICLE), (QStringList{"Coton", "Lin"}));
}

TEST_F(PageArticles, ChoixDisparuOuAutreCasseRevientAToutes)
{
    lister("Coton");
    activite("Coton", "Mode");
    OngletArticles page;
    page.filtre_categorie->setCurrentIndex(1);
    // Changes the case alone. The comparison is exact, so the chosen "Mode" no longer exists and
    // the filter goes back to its first entry instead of picking "MODE".
    tests::ecrire(conn(), "UPDATE correspondance_articles SET activite = 'MODE'");
    conn().valider();
    page.recharger_listes();
    EXPECT_EQ(page.filtre_categorie->currentIndex(), 0);
    EXPECT_EQ(page.filtre_categorie->itemText(1), "MODE");
}

TEST_F(PageArticles, BaseFermeePageVide)
{
    lister("Coton");
    app::base_donnees::fermer();
    // Makes sure the page is really built without an open base; otherwise the checks below would
    // prove nothing.
    ASSERT_FALSE(oa::_base_ouverte());
    OngletArticles page;
    // Even "Toutes" is missing, as this list is filled from the base. The six states are fixed and
    // stay available.
    EXPECT_EQ(page.filtre_categorie->count(), 0);
    EXPECT_EQ(page.filtre_source->count(), 0);
    EXPECT_EQ(page.filtre_etat->count(), 6);
    EXPECT_EQ(page.tableau->rowCount(), 0);
    EXPECT_EQ(page.resume->text(), "0 article(s) affiché(s) sur 0");
}

TEST_F(PageArticles, LigneDeTube20)
{
    tube_20();
    lister("Vis");
    // This record ends up with -2 in stock, to tell a negative quantity apart from an article that
    // has no source at all.
    const qint64 negatif = fiche("Écrou", true, {{"unite", "Quantité"}});
    lister("Écrou");
    quantite(negatif, depot("Réserve"), -2);
    OngletArticles page;

    // The stock column shows the sum of the depots, 12 + 3.5, and the sources column the share of
    // each. Three special prices are summed up as a number of clients.
    EXPECT_EQ(ligne(page, "Tube 20"), (QStringList{"Tube 20", "", "Mètre", "15,50", "Dépôt A (12,00) · Magasin (3,50)",
                                                   "27,50", "3 client(s)", "20,00", "", ""}));
    // Without a source the stock is a dash and not 0,00, which would mean a counted quantity of
    // zero.
    EXPECT_EQ(ligne(page, "Vis"), (QStringList{"Vis", "", "—", "—", "aucune source", "", "", "", "", ""}));
    const int r = rang(page, "Tube 20");
    const QColor proche = app::ui::widgets::couleur("proche");
    for (int c = 0; c < oa::ENTETES.size(); ++c) {
        QTableWidgetItem *item = page.tableau->item(r, c);
        // The warning colour marks the name, the stock and the sources; the other columns keep
        // their usual colour. In the same loop, the price must be the one column open to typing.
        const bool alerte = c == oa::COL_ARTICLE || c == oa::COL_STOCK || c == oa::COL_SOURCES;
        EXPECT_EQ(item->foreground().color() == proche, alerte) << c;
        EXPECT_EQ(bool(item->flags() & Qt::ItemIsEditable), c == oa::COL_PRIX) << c;
        EXPECT_EQ(item->data(Qt::UserRole).toString(), "Tube 20");
    }
    EXPECT_EQ(page.tableau->item(r, oa::COL_STOCK)->toolTip(), "Sous le seuil de réapprovisionnement");
    EXPECT_EQ(page.tableau->item(r, oa::COL_PRIX)->toolTip(), oa::AIDE_PRIX);
    EXPECT_EQ(page.tableau->item(rang(page, "Écrou"), oa::COL_STOCK)->foreground().color(),
              app::ui::widgets::couleur("alerte"));

    // Sans source avant un stock négatif ; le prix absent avant tout prix
    page.tableau->sortItems(oa::COL_STOCK, Qt::AscendingOrder);
    // The sort follows the value and not the text: no source first, then -2, then 15.5.
    EXPECT_EQ(colonne(page, 0), (QStringList{"Vis", "Écrou", "Tube 20"}));
    page.tableau->sortItems(oa::COL_PRIX, Qt::DescendingOrder);
    EXPECT_EQ(colonne(page, 0).first(), "Tube 20");
    // Le tri choisi survit à la reconstruction, la sélection suit l'article
    page.selectionner("Vis");
    // Rebuilds the table directly. The price sort must still hold, with Tube 20 first as the one
    // priced article, while the selection stays on Vis even if its row changes.
    page._afficher();
    EXPECT_EQ(page.article_selectionne(), "Vis");
    EXPECT_EQ(colonne(page, 0).first(), "Tube 20");
}

TEST_F(PageArticles, ResumeEtArchives)
{
    creer_base_stock();
    const qint64 d = depot("Dépôt");
    // Delta gets no stock record at all, so it counts in the four articles but in neither of the
    // two warnings.
    for (const char *nom : {"Alpha", "Bêta", "Gamma", "Delta"})
        lister(nom);
    quantite(fiche("Alpha"), d, 0);                           // rupture
    quantite(fiche("Bêta", true, {{"seuil_reappro", 5}}), d, 2);  // sous le seuil
    quantite(fiche("Gamma"), d, 9);
    fiche("Vieux", false);
    OngletArticles page;
    // Alpha at 0 is out of stock, Bêta with 2 against a threshold of 5 is under it, and Gamma with
    // 9 has no threshold set.
    EXPECT_EQ(page.resume->text(), "4 article(s) affiché(s) sur 4 · 1 en rupture · 1 sous le seuil");
    page.recherche->setText("gamma");
    // The warnings count the displayed rows, and a count of zero is left out of the sentence.
    EXPECT_EQ(page.resume->text(), "1 article(s) affiché(s) sur 4");

    page.recherche->clear();
    page.filtre_etat->setCurrentIndex(5);
    ASSERT_EQ(page.tableau->rowCount(), 1);
    // The second number counts the active articles, so it stays at 4 even when the one row shown
    // is an archived article.
    EXPECT_EQ(page.resume->text(), "1 article(s) affiché(s) sur 4");
    const QColor gris = app::ui::widgets::couleur("archive");
    EXPECT_EQ(page.tableau->item(0, oa::COL_ARTICLE)->text(), "Vieux  (archivé)");
    for (int c = 0; c < oa::ENTETES.size(); ++c) {
        EXPECT_EQ(page.tableau->item(0, c)->foreground().color(), gris) << c;
        // An archived article cannot be given a price from the table, not even in the price
        // column.
        EXPECT_FALSE(page.tableau->item(0, c)->flags() & Qt::ItemIsEditable) << c;
    }
}

TEST_F(PageArticles, LectureDuPrixTape)
{
    // An empty erreur means the text must be accepted. An empty prix then means that no price is
    // set, which is not the same as a price of 0.
    struct Cas {
        QString texte;
        std::optional<double> prix;
        QString erreur;
    };
    const QString nombre = "Entrez un nombre, par exemple 27 ou 27,50.";
    // Comma and point both work as the decimal mark. The ordinary space and U+202F may separate
    // thousands, but U+00A0 is refused. "inf", "nan" and the overflowing "1e999" are refused too,
    // so a stored price is a finite number.
    const QList<Cas> cas = {
        {"1 234,50", 1234.5, {}},
        {QString("1\u202F234,50"), 1234.5, {}},
        {" 27,5 ", 27.5, {}},
        {" 27.5", 27.5, {}},
        {"", std::nullopt, {}},
        {"  ", std::nullopt, {}},
        {"0", 0.0, {}},
        {"2e3", 2000.0, {}},
        {QString("1\u00A0234,50"), std::nullopt, nombre},
        {"abc", std::nullopt, nombre},
        {"27,5,0", std::nullopt, nombre},
        {"inf", std::nullopt, nombre},
        {"nan", std::nullopt, nombre},
        {"1e999", std::nullopt, nombre},
        {"-5", std::nullopt, "Le prix ne peut pas être négatif."},
    };
    for (const auto &c : cas) {
        SCOPED_TRACE(c.texte.toStdString());
        try {
            EXPECT_EQ(oa::_lire_prix(c.texte), c.prix);
            // Reached when nothing was thrown, so it fails for a case that should have been
            // refused. In the other direction, an unexpected refusal fails in the catch, where its
            // message is compared with an empty text.
            EXPECT_TRUE(c.erreur.isEmpty());
        } catch (const oa::ErreurPrixSaisi &e) {
            EXPECT_EQ(QString::fromUtf8(e.what()), c.erreur);
        }
    }
}

TEST_F(PageArticles, PrixTapeDansLeTableau)
{
    tube_20();
    lister("Vis");
    OngletArticles page;
    QSignalSpy signal(&page, &OngletArticles::donnees_modifiees);
    page.selectionner("Tube 20");

    // Refusé : rien d'écrit, le prix stocké revient, aucun signal
    const auto vues = repondre("OK", [&] {
        // Setting the text of the cell fires the same change signal as typing in it, so the whole
        // path of reading, refusing and storing is run.
        page.tableau->item(rang(page, "Tube 20"), oa::COL_PRIX)->setText("abc");
    });
    ASSERT_EQ(vues.size(), 1);
    EXPECT_EQ(vues[0].titre, "Prix invalide");
    EXPECT_EQ(vues[0].texte, "Entrez un nombre, par exemple 27 ou 27,50.");
    EXPECT_EQ(ca::fiche("Tube 20")->prix_base, 27.5);
    EXPECT_EQ(page.tableau->item(rang(page, "Tube 20"), oa::COL_PRIX)->text(), "27,50");
    EXPECT_EQ(signal.count(), 0);

    // The row is looked up again at each step, because the table may have been rebuilt after the
    // previous entry.
    page.tableau->item(rang(page, "Tube 20"), oa::COL_PRIX)->setText("1 234,5");
    EXPECT_EQ(ca::fiche("Tube 20")->prix_base, 1234.5);
    // The cell shows the stored price in the page's own format, "1 234,50", and not the text that
    // was typed.
    EXPECT_EQ(page.tableau->item(rang(page, "Tube 20"), oa::COL_PRIX)->text(), "1 234,50");
    EXPECT_EQ(signal.count(), 1);
    EXPECT_EQ(page.article_selectionne(), "Tube 20");

    // Clearing the cell removes the base price. It counts as a change, so the signal goes out a
    // second time.
    page.tableau->item(rang(page, "Tube 20"), oa::COL_PRIX)->setText("");
    EXPECT_EQ(ca::fiche("Tube 20")->prix_base, std::nullopt);
    EXPECT_EQ(signal.count(), 2);

    // Les reconstructions n'écrivent jamais de prix
    page.recherche->setText("t");
    page.rafraichir();
    EXPECT_EQ(signal.count(), 2);
    // The flag must be down again after a rebuild; left up, it would mark the page as still
    // loading.
    EXPECT_FALSE(page._chargement);
}

TEST_F(PageArticles, BoutonsSelonLaSelection)
{
    creer_base_stock();
    lister("Actif");
    fiche("Ancien", false);
    OngletArticles page;
    // With nothing selected, the three actions on an article are hidden and not merely greyed out,
    // whereas creating one stays possible.
    EXPECT_FALSE(visible(page.bouton_modifier));
    EXPECT_FALSE(visible(page.bouton_archiver));
    EXPECT_FALSE(visible(page.bouton_supprimer));
    EXPECT_EQ(page.bouton_archiver->text(), "Archiver");
    EXPECT_TRUE(page.bouton_nouveau->isEnabled());

    page.selectionner("Actif");
    EXPECT_TRUE(visible(page.bouton_modifier));
    EXPECT_TRUE(page.bouton_modifier->isEnabled());
    EXPECT_TRUE(page.bouton_archiver->isEnabled());

    // Entry 5 is the archived list. Ancien has no row in the default view, so it cannot be
    // selected before this change.
    page.filtre_etat->setCurrentIndex(5);
    EXPECT_FALSE(page.selectionner("ancien"));  // casse exacte
    ASSERT_TRUE(page.selectionner("Ancien"));
    EXPECT_EQ(page.bouton_archiver->text(), "Réactiver");
    EXPECT_TRUE(page.bouton_archiver->isEnabled());
    EXPECT_TRUE(page.bouton_supprimer->isEnabled());
    // An archived article can be reactivated or deleted but not edited. The button remains on
    // screen, disabled.
    EXPECT_FALSE(page.bouton_modifier->isEnabled());
}

TEST_F(PageArticles, LectureSeule)
{
    lister("Coton");
    lister("Lin");
    // Set before the page is built, which then takes the read-only role into account in its
    // buttons and its table.
    compte("lecture_seule");
    OngletArticles page;
    EXPECT_TRUE(page._lecture_seule);
    EXPECT_EQ(page.tableau->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_TRUE(visible(page.bouton_nouveau));
    EXPECT_FALSE(page.bouton_nouveau->isEnabled());
    page.selectionner("Coton");
    for (QPushButton *b : {page.bouton_modifier, page.bouton_archiver, page.bouton_supprimer}) {
        // A read-only user sees the actions but cannot use them: visibility follows the selection,
        // and the role decides whether they are enabled.
        EXPECT_TRUE(visible(b));
        EXPECT_FALSE(b->isEnabled());
    }
    EXPECT_FALSE(page.tableau->item(0, oa::COL_PRIX)->flags() & Qt::ItemIsEditable);
    EXPECT_EQ(page.tableau->item(0, oa::COL_PRIX)->toolTip(), oa::AIDE_PRIX);
    // Searching writes nothing, so it keeps working for a read-only user.
    page.recherche->setText("lin");
    EXPECT_EQ(colonne(page, 0), QStringList{"Lin"});
}

TEST_F(PageArticles, ArchiverAvecStockPuisReactiver)
{
    tube_20();
    tests::ecrire(conn(), "UPDATE tarifs_clients SET article = 'Tube 20'");
    conn().valider();
    const qint64 t = stock().valeur("SELECT id FROM articles WHERE nom = 'Tube 20'").toLongLong();
    // Replaces the two quantities of tube_20 by a single one of 12.5, the remainder that the
    // question must mention.
    tests::ecrire(stock(), "DELETE FROM stock WHERE article_id = ?", {t});
    quantite(t, depot("Dépôt B"), 12.5);
    OngletArticles page;
    QSignalSpy signal(&page, &OngletArticles::donnees_modifiees);
    page.selectionner("Tube 20");

    const QString attendu =
        "Archiver « Tube 20 » ?\n\nIl disparaît PARTOUT : liste des articles, Tarifs (son prix de base, 3 prix "
        "spécial(aux) retirés) et TavuStock.\nSon stock et tout son historique (opérations, mouvements, achats) sont "
        "conservés ; « Afficher : Archivés » puis « Réactiver » le remet partout.\n\nAttention : il reste 12,50 en "
        "stock.";
    // An empty answer presses Escape, which must leave the article active and send no signal.
    auto vues = repondre({}, [&] { page.bouton_archiver->click(); });
    ASSERT_EQ(vues.size(), 1);
    EXPECT_EQ(vues[0].titre, "Archiver l'article");
    EXPECT_EQ(vues[0].texte, attendu);
    // The icon is a warning because stock remains. An article without stock gets a plain question,
    // as the next test shows.
    EXPECT_EQ(vues[0].icone, QMessageBox::Warning);
    EXPECT_TRUE(ca::fiche("Tube 20")->actif);
    EXPECT_EQ(signal.count(), 0);

    vues = repondre("Archiver partout", [&] { page.bouton_archiver->click(); });
    ASSERT_EQ(vues.size(), 1);
    EXPECT_FALSE(ca::fiche("Tube 20")->actif);
    // Once archived, the article leaves the current list, and the selection is emptied instead of
    // moving to a neighbouring row.
    EXPECT_EQ(rang(page, "Tube 20"), -1);
    EXPECT_EQ(page.article_selectionne(), std::nullopt);
    EXPECT_EQ(signal.count(), 1);

    page.filtre_etat->setCurrentIndex(5);
    ASSERT_TRUE(page.selectionner("Tube 20"));
    vues = repondre("OK", [&] { page.bouton_archiver->click(); });
    // Reactivating asks for nothing, so the prepared "OK" is not used.
    EXPECT_TRUE(vues.isEmpty());
    // The filter returns to its first entry, as the article has just left the archived list;
    // without that it could not be shown selected.
    EXPECT_EQ(page.filtre_etat->currentIndex(), 0);
    EXPECT_TRUE(ca::fiche("Tube 20")->actif);
    EXPECT_EQ(page.article_selectionne(), "Tube 20");
    EXPECT_EQ(page.bouton_archiver->text(), "Archiver");
    EXPECT_EQ(signal.count(), 2);
}

TEST_F(PageArticles, ArchiverSansPrixNiStock)
{
    lister("Vis");
    OngletArticles page;
    page.selectionner("Vis");
    // Calls the method directly, without the button. With no price and no stock, the text drops
    // both the price count and the final remark about the remainder.
    const auto vues = repondre("Archiver partout", [&] { page.archiver_selection(); });
    ASSERT_EQ(vues.size(), 1);
    EXPECT_EQ(vues[0].texte, "Archiver « Vis » ?\n\nIl disparaît PARTOUT : liste des articles, Tarifs et TavuStock.\n"
                             "Son stock et tout son historique (opérations, mouvements, achats) sont conservés ; "
                             "« Afficher : Archivés » puis « Réactiver » le remet partout.");
    EXPECT_EQ(vues[0].icone, QMessageBox::Question);
    EXPECT_EQ(page.tableau->rowCount(), 0);
}

TEST_F(PageArticles, SupprimerAvecHistorique)
{
    creer_base_stock();
    lister("Tube 20");
    fiche("Tube 20");
    const qint64 c = ajouter_client("Atlas");
    // Four operations name this article, which gives the "4 opération(s)" of the refusal.
    for (int i = 0; i < 4; ++i)
        ajouter_operation(c, {{"article", "Tube 20"}});
    OngletArticles page;
    QSignalSpy signal(&page, &OngletArticles::donnees_modifiees);
    page.selectionner("Tube 20");

    // Deleting is refused at once and archiving is offered instead. Escape turns that offer down
    // too, so nothing is changed.
    auto vues = repondre({}, [&] { page.bouton_supprimer->click(); });
    ASSERT_EQ(vues.size(), 1);
    EXPECT_EQ(vues[0].titre, "Suppression impossible");
    EXPECT_EQ(vues[0].texte, "« Tube 20 » ne peut pas être supprimé définitivement.\n\nIl a déjà un historique : 4 "
                             "opération(s) TavuClient. Archivez-le à la place.\n\nL'archiver ?");
    EXPECT_EQ(signal.count(), 0);

    // repondre clicks this text in each box that appears, so the check bears on the result and not
    // on how many boxes were needed.
    vues = repondre("Archiver partout", [&] { page.bouton_supprimer->click(); });
    EXPECT_FALSE(ca::fiche("Tube 20")->actif);
    EXPECT_EQ(signal.count(), 1);

    // Archivé : la boîte d'information seule
    page.filtre_etat->setCurrentIndex(5);
    ASSERT_TRUE(page.selectionner("Tube 20"));
    vues = repondre("OK", [&] { page.bouton_supprimer->click(); });
    ASSERT_EQ(vues.size(), 1);
    // The article is already archived, so the offer to archive goes away and the reason remains,
    // as plain information.
    EXPECT_EQ(vues[0].texte, "Il a déjà un historique : 4 opération(s) TavuClient. Archivez-le à la place.");
    EXPECT_EQ(vues[0].icone, QMessageBox::Information);
    EXPECT_EQ(signal.count(), 1);
}

TEST_F(PageArticles, SupprimerSansHistorique)
{
    creer_base_stock();
    lister("Vis");
    fiche("Vis");
    // Gives the article a price as well, to check that deleting it also clears the price table and
    // leaves no orphan row.
    prix_base("Vis", 3);
    OngletArticles page;
    QSignalSpy signal(&page, &OngletArticles::donnees_modifiees);
    page.selectionner("Vis");

    auto vues = repondre("Supprimer", [&] { page.bouton_supprimer->click(); });
    ASSERT_EQ(vues.size(), 1);
    EXPECT_EQ(vues[0].titre, "Supprimer l'article");
    EXPECT_EQ(vues[0].icone, QMessageBox::Warning);
    EXPECT_FALSE(ca::fiche("Vis").has_value());
    // The article must be gone from the stock base too, not just from the client side.
    EXPECT_TRUE(noms_fiches().isEmpty());
    EXPECT_EQ(conn().valeur("SELECT COUNT(*) FROM tarifs_articles").toInt(), 0);
    EXPECT_EQ(page.tableau->rowCount(), 0);
    EXPECT_EQ(signal.count(), 1);
}

TEST_F(PageArticles, SupprimerEnReseauOffreLArchivage)
{
    lister("Vis");
    // This role may write, unlike the read-only one. The refusal comes from the network session
    // and not from the article, which has no history.
    compte("employe");
    OngletArticles page;
    page.selectionner("Vis");
    const auto vues = repondre({}, [&] { page.bouton_supprimer->click(); });
    ASSERT_EQ(vues.size(), 1);
    EXPECT_TRUE(vues[0].texte.contains("En réseau, un article ne peut pas être effacé")) << vues[0].texte.toStdString();
    EXPECT_TRUE(ca::fiche("Vis").has_value());
}

TEST_F(PageArticles, RefusTardifDeLaSuppression)
{
    lister("Vis");
    OngletArticles page;
    QSignalSpy signal(&page, &OngletArticles::donnees_modifiees);
    page.selectionner("Vis");
    // The client is created in advance, so that the responder has just the operation to add while
    // the box is open.
    const qint64 c = ajouter_client("Atlas");
    QList<Boite> vues;
    // repondre gives the same answer to each box. Here the first box must change the base before
    // it is accepted, and the second one just has to be closed.
    tests::RepondeurModal repondeur([&](QWidget *w) {
        auto *boite = qobject_cast<QMessageBox *>(w);
        ASSERT_TRUE(boite);
        vues.append({boite->windowTitle(), boite->text(), boite->icon()});
        if (vues.size() == 1) {
            // L'article reçoit un historique entre la question et la suppression
            ajouter_operation(c, {{"article", "Vis"}});
            for (QAbstractButton *b : boite->buttons())
                if (b->text() == "Supprimer")
                    b->click();
        } else {
            boite->close();
        }
    });
    page.bouton_supprimer->click();
    // The history must be checked again at the moment of deletion: the state read before the
    // question is out of date by then. The second box reports the refusal, and the article, the
    // selection and the signal count are unchanged.
    ASSERT_EQ(vues.size(), 2);
    EXPECT_EQ(vues[1].titre, "Suppression impossible");
    EXPECT_EQ(vues[1].texte, "Il a déjà un historique : 1 opération(s) TavuClient. Archivez-le à la place.");
    EXPECT_TRUE(ca::fiche("Vis").has_value());
    EXPECT_EQ(signal.count(), 0);
    EXPECT_EQ(page.article_selectionne(), "Vis");
}

TEST_F(PageArticles, NombreDeLaPage)
{
    // 0.125 is exact in binary and lies halfway between two cents, so "0,12" shows rounding to the
    // even digit.
    const QList<QPair<double, QString>> cas = {
        {12, "12,00"}, {1234.5, "1 234,50"}, {1234567.891, "1 234 567,89"}, {-2.5, "-2,50"}, {0.125, "0,12"}};
    for (const auto &[v, texte] : cas)
        EXPECT_EQ(oa::_nombre(v), texte);
    // The function also takes a number held as text, with a decimal point, and formats it in the
    // same way.
    EXPECT_EQ(oa::_nombre(QString("1234.5")), "1 234,50");
    EXPECT_EQ(oa::_texte_unite("Mètre"), "Mètre");
    EXPECT_EQ(oa::_texte_unite("Quantité"), "Quantité");
    // An empty unit becomes a dash, whereas an unknown one such as "Kilo" is passed through
    // unchanged.
    EXPECT_EQ(oa::_texte_unite(""), "—");
    EXPECT_EQ(oa::_texte_unite("Kilo"), "Kilo");
}

// Images de la page à 1366 et 700 px, thèmes clair et sombre, gardées quand
// TAVU_CAPTURES nomme un dossier.
// L'en-tête « Sources (quantité) » se lit en entier, même quand les autres colonnes prennent la place.
TEST_F(PageArticles, EnTeteDesSourcesJamaisCoupe)
{
    tube_20();
    app::ui::theme::appliquer("clair");
    OngletArticles page;
    QHeaderView *entete = page.tableau->horizontalHeader();
    // Measures the header in its own font, so the limit follows the machine's fonts instead of a
    // fixed pixel count.
    const int texte = entete->fontMetrics().horizontalAdvance(oa::ENTETES[oa::COL_SOURCES]);
    // The page shrinks, then returns to its first width. The last step catches a column that would
    // stay at the fixed width it needed when space was short.
    for (const int largeur : {1366, 700, 500, 1366}) {
        SCOPED_TRACE(largeur);
        page.resize(largeur, 520);
        page.show();
        // Column widths are final only after the window has been laid out, so they are read once
        // it is exposed and the pending events are handled.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
        QCoreApplication::processEvents();
        EXPECT_GE(entete->sectionSize(oa::COL_SOURCES), texte);
    }
    // De nouveau large : la colonne s'étire.
    EXPECT_EQ(entete->sectionResizeMode(oa::COL_SOURCES), QHeaderView::Stretch);
}

TEST_F(PageArticles, Captures)
{
    const QString dossier = qEnvironmentVariable("TAVU_CAPTURES");
    // Without the variable the test is skipped, since it makes images to be looked at and does not
    // compare them with anything.
    if (dossier.isEmpty())
        GTEST_SKIP() << "TAVU_CAPTURES absent";
    tube_20();
    for (const char *nom : {"Vis", "Écrou 8", "Câble 2,5 mm²"})
        lister(nom);
    const qint64 e = fiche("Écrou 8", true, {{"unite", "Quantité"}, {"code_barres", "611000123"}});
    // A quantity of 0 puts an out-of-stock row in the image, next to the row under its threshold
    // and those without a source.
    quantite(e, depot("Réserve"), 0);
    activite("Tube 20", "Plomberie");
    for (const QString theme : {"clair", "sombre"}) {
        app::ui::theme::appliquer(theme);
        OngletArticles page;
        page.selectionner("Tube 20");
        for (const int largeur : {1366, 700}) {
            page.resize(largeur, 520);
            page.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
            QTest::qWait(200);
            // Gives one file per theme and width, for example "articles_clair_1366.png". The
            // folder must already exist, as save does not create it.
            page.grab().save(QStringLiteral("%1/articles_%2_%3.png").arg(dossier, theme).arg(largeur));
        }
    }
}

}  // namespace
