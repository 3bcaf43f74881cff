// Page des tarifs : choix du client, tableau modifiable sur place, import,
// export CSV et impression.
#include "app/ui/onglet_tarifs.h"

#include "app/depot_clients.h"
#include "app/depot_parametres.h"
#include "app/tarifs.h"
#include "app/ui/dialogue_import_tarifs.h"
#include "app/ui/impression_interne.h"
#include "app/tableur_test.h"
#include "articles_test.h"
#include "serveur_reseau.h"
#include "support/boites_modales.h"
#include "support/captures.h"
#include "support/modaux.h"

#include <QComboBox>
#include <QCompleter>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPdfDocument>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace ot = app::ui::onglet_tarifs;
namespace tarifs = app::tarifs;
using ot::OngletTarifs;

namespace {

// Drives the price page the way a user would, on a test database holding the client Dupont, and
// checks the table, the stored prices, the CSV file and the printed HTML. The helpers choose a
// client, find an article's row and write into a cell, which makes the page save the price itself.
// Dialogs block the call that opens them, so the code that answers them is always set up
// beforehand. The network session lives outside the page: the read-only test sets it before
// building the page, and TearDown removes it.
class PageTarifs : public tests::BaseArticles {
protected:
    void SetUp() override
    {
        BaseArticles::SetUp();
        dupont = ajouter_client("Dupont");
    }
    void TearDown() override
    {
        // Without this, a read-only session would stay active for the tests that follow.
        serveur_reseau::definir_session_active(nullptr);
        BaseArticles::TearDown();
    }
    // Opens a session whose role allows reading only. Call it before building the page, as the
    // edit triggers and the import button are checked right after construction.
    static void lecture_seule()
    {
        serveur_reseau::definir_session_active(std::make_shared<serveur_reseau::Session>(
            "http://principal", "jeton", QJsonObject{{"nom", "lecteur"}, {"role", "lecture_seule"}}));
    }
    // Reads the cells from top to bottom; every row must have an item in that column.
    static QStringList colonne(QTableWidget *t, int c)
    {
        QStringList l;
        for (int r = 0; r < t->rowCount(); ++r)
            l << t->item(r, c)->text();
        return l;
    }
    // The name must match the entry exactly. An unknown name gives index -1, which leaves the
    // combo box with no selection.
    static void choisir(OngletTarifs &p, const QString &nom) { p.client->setCurrentIndex(p.client->findText(nom)); }
    // Gives -1 when the article is not shown, for instance when the search hides it, so look it up
    // again after each change to the table.
    static int rangee(OngletTarifs &p, const QString &article)
    {
        return colonne(p.tableau, ot::COL_ARTICLE).indexOf(article);
    }
    // Tape `texte` dans une case de prix, comme l'éditeur le ferait.
    static void taper(OngletTarifs &p, const QString &article, int colonne_prix, const QString &texte)
    {
        p.tableau->item(rangee(p, article), colonne_prix)->setText(texte);
    }
    // Export vers `chemin` (rien : annulé) ; ce que la boîte de fichier proposait
    // et la boîte qui suit.
    struct Export {
        QString legende, propose;
        QStringList filtres;
        // `nombre` stays at 0 when no message box followed, which is how a cancelled export is
        // recognised.
        tests::BoiteLue boite;
    };
    // Runs a whole export. `p.exporter()` blocks on the file dialog, whose handler notes the
    // title, suggested name and filters, then cancels or accepts. The handlers write into the
    // local `e`, which is safe to capture by reference because they run before `p.exporter()`
    // returns.
    static Export exporter(OngletTarifs &p, const QString &chemin)
    {
        Export e;
        tests::quand_modal<QFileDialog>([&](QFileDialog *f) {
            e.legende = f->windowTitle();
            e.propose = QFileInfo(f->selectedFiles().value(0)).fileName();
            e.filtres = f->nameFilters();
            if (chemin.isEmpty()) {
                f->reject();
                return;
            }
            f->selectFile(chemin);
            // The message box opens once the file dialog has been accepted, so its handler must be
            // in place before that happens.
            tests::quand_modal<QMessageBox>([&](QMessageBox *b) {
                e.boite.titre = b->windowTitle();
                e.boite.texte = b->text();
                ++e.boite.nombre;
                b->close();
            });
            // `accept` is protected in QFileDialog, so it is called by name through the
            // meta-object.
            QMetaObject::invokeMethod(f, "accept");
        });
        p.exporter();
        return e;
    }
    qint64 dupont = 0;
};

TEST(PrixTexte, DeuxDecimalesSansMilliers)
{
    // No price gives an empty text, not "0,00", so a cell without a price looks blank.
    EXPECT_EQ(ot::_fmt(std::nullopt), "");
    EXPECT_EQ(ot::_fmt(27.0), "27,00");
    EXPECT_EQ(ot::_fmt(1234.5), "1234,50");
    EXPECT_EQ(ot::_fmt(1500.0), "1500,00");
    EXPECT_EQ(ot::_fmt(2.675), "2,67");  // la valeur binaire est sous 2,675
    // 0.125 is exact in binary, so this is a true tie and it goes to the even digit.
    EXPECT_EQ(ot::_fmt(0.125), "0,12");
}

TEST_F(PageTarifs, DispositionEtResume)
{
    // The numbers are padded to two digits, "Toile 01" to "Toile 10". Nine of them contain "toile
    // 0", the figure expected from the search at the end; with Satin and Batiste the table holds
    // 12 articles.
    for (int i = 1; i <= 10; ++i)
        lister(QStringLiteral("Toile %1").arg(i, 2, 10, QChar('0')));
    lister("Satin");
    lister("Batiste");
    prix_base("Satin", 12.5);
    prix_special(dupont, "Batiste", 7);

    OngletTarifs p;
    // Barre du haut dans l'ordre.
    auto *barre = qobject_cast<QHBoxLayout *>(p.layout()->itemAt(0)->layout());
    ASSERT_NE(barre, nullptr);
    QStringList textes;
    // Turns the bar into a list of texts so that its order can be compared in one go. A stretch
    // has no widget, so the casts give null and it ends up as "_".
    for (int i = 0; i < barre->count(); ++i) {
        QWidget *w = barre->itemAt(i)->widget();
        if (auto *l = qobject_cast<QLabel *>(w))
            textes << l->text();
        else if (auto *b = qobject_cast<QPushButton *>(w))
            textes << b->text();
        else if (w == p.recherche)
            textes << "[recherche]";
        else if (w == p.client)
            textes << "[client]";
        else if (barre->itemAt(i)->spacerItem())
            textes << "_";
    }
    EXPECT_EQ(textes, (QStringList{"Article :", "[recherche]", "_", "Client :", "[client]", "_", "Importer des tarifs…",
                                   "Exporter", "Imprimer"}));
    EXPECT_EQ(p.recherche->placeholderText(), "Rechercher un article…");
    auto *aide = qobject_cast<QLabel *>(p.layout()->itemAt(1)->widget());
    ASSERT_NE(aide, nullptr);
    EXPECT_EQ(aide->text(),
              "Double-cliquez sur un prix pour le modifier. Les changements sont enregistrés immédiatement.");
    QStringList entetes;
    for (int c = 0; c < 3; ++c)
        entetes << p.tableau->horizontalHeaderItem(c)->text();
    EXPECT_EQ(entetes, (QStringList{"Article", "Prix de base (DH)", "Prix spécial (DH)"}));
    // Sorting stays off: with it on, changing a cell could move its row during an edit.
    EXPECT_FALSE(p.tableau->isSortingEnabled());
    EXPECT_EQ(p.tableau->horizontalHeader()->sectionResizeMode(ot::COL_ARTICLE), QHeaderView::Stretch);

    // Tous les clients : tiret partout, non modifiable.
    ASSERT_EQ(p.tableau->rowCount(), 12);
    EXPECT_EQ(p.resume->text(), "12 article(s) affiché(s) — prix de base.");
    EXPECT_EQ(colonne(p.tableau, ot::COL_SPECIAL), QStringList(12, "—"));
    EXPECT_FALSE(p.tableau->item(0, ot::COL_SPECIAL)->flags() & Qt::ItemIsEditable);
    EXPECT_FALSE(p.tableau->item(0, ot::COL_ARTICLE)->flags() & Qt::ItemIsEditable);
    EXPECT_TRUE(p.tableau->item(0, ot::COL_BASE)->flags() & Qt::ItemIsEditable);
    EXPECT_EQ(p.tableau->item(rangee(p, "Satin"), ot::COL_BASE)->text(), "12,50");
    // The base price cell carries the article name as data, so the article can be known from the
    // edited cell alone.
    EXPECT_EQ(p.tableau->item(rangee(p, "Satin"), ot::COL_BASE)->data(Qt::UserRole), "Satin");

    // Un client : ses prix spéciaux.
    choisir(p, "Dupont");
    EXPECT_EQ(p.client_id(), dupont);
    EXPECT_EQ(p.resume->text(), "12 article(s) affiché(s) — prix spéciaux.");
    EXPECT_EQ(p.tableau->item(rangee(p, "Batiste"), ot::COL_SPECIAL)->text(), "7,00");
    // With a client chosen, a missing special price is an empty cell ready for typing; the dash is
    // kept for "Tous les clients", where no special price can be entered.
    EXPECT_EQ(p.tableau->item(rangee(p, "Satin"), ot::COL_SPECIAL)->text(), "");
    EXPECT_TRUE(p.tableau->item(0, ot::COL_SPECIAL)->flags() & Qt::ItemIsEditable);
    p.resize(1100, 520);
    tests::capturer(p, QStringLiteral("onglet_tarifs"));

    // Outer spaces and case are ignored, and the space inside the text counts: "Toile 10" does not
    // match.
    p.recherche->setText(" TOILE 0");
    EXPECT_EQ(p.tableau->rowCount(), 9);
    p.recherche->setText("zzz");
    // The wording follows the chosen client, still Dupont, even when no row is left.
    EXPECT_EQ(p.resume->text(), "0 article(s) affiché(s) — prix spéciaux.");
}

TEST_F(PageTarifs, ChoixDuClient)
{
    // Archived clients stay in the list, so their prices can still be consulted.
    const qint64 archive = ajouter_client("Archivé");
    app::depot::archiver_client(archive);
    ajouter_client("Dupontel");
    OngletTarifs p;
    QStringList noms;
    for (int i = 0; i < p.client->count(); ++i)
        noms << p.client->itemText(i);
    EXPECT_EQ(noms, (QStringList{"Tous les clients", "Archivé", "Dupont", "Dupontel"}));
    // The first entry carries no id, and that is what makes `client_id()` empty for "Tous les
    // clients".
    EXPECT_FALSE(p.client->itemData(0).isValid());
    // The combo box is editable; without this policy, pressing Enter on an unknown name would add
    // it to the list as if it were a client.
    EXPECT_EQ(p.client->insertPolicy(), QComboBox::NoInsert);
    EXPECT_EQ(p.client->completer()->filterMode(), Qt::MatchContains);
    EXPECT_EQ(p.client->completer()->completionMode(), QCompleter::PopupCompletion);

    // Nom complet dans une autre casse puis Entrée : choisi.
    p.client->setEditText("  DUPONT ");
    QTest::keyClick(p.client->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(p.client->currentText(), "Dupont");
    EXPECT_EQ(p.client_id(), dupont);
    // Un bout de nom ne change rien.
    p.client->setEditText("Dup");
    // "Dup" is the start of both Dupont and Dupontel, so the page must not guess: the earlier
    // choice stays.
    p._client_texte_change();
    EXPECT_EQ(p.client_id(), dupont);

    // Renommé ailleurs : retour à « Tous les clients », sans relire le tableau.
    lister("Nouveau");
    // Written straight to the database, so the page is not told and its list still holds the old
    // name.
    tests::ecrire(conn(), "UPDATE clients SET nom = 'Durand' WHERE id = ?", {dupont});
    conn().valider();
    choisir(p, "Dupont");
    const int lignes = p.tableau->rowCount();
    p.recharger_clients();
    EXPECT_EQ(p.client->currentIndex(), 0);
    EXPECT_EQ(p.client_id(), std::nullopt);
    EXPECT_EQ(p.tableau->rowCount(), lignes);
    // Still zero although "Nouveau" is now listed, and still "prix spéciaux" although no client is
    // chosen: reloading the clients resets the choice without reading the prices again.
    EXPECT_EQ(p.resume->text(), "0 article(s) affiché(s) — prix spéciaux.");
}

TEST_F(PageTarifs, SaisieDesPrix)
{
    lister("Satin");
    prix_base("Satin", 10);
    OngletTarifs p;
    // The cases run in order on the same cell, so each starts from the price left by the one
    // before. After " 1 234,5 " stores 1234.5, the four refused entries must all leave that value
    // in place. "0" removes the price, then "12" puts one back so that the empty text has
    // something to remove.
    const struct {
        const char *tape;
        std::optional<double> stocke;
        QString titre, message;
    } cas[] = {
        {"27,5", 27.5, {}, {}},
        {"27.5", 27.5, {}, {}},
        {" 1 234,5 ", 1234.5, {}, {}},
        {"1.234,50", 1234.5, "Prix invalide", "Entrez un nombre, par exemple 27 ou 27,50."},
        {"abc", 1234.5, "Prix invalide", "Entrez un nombre, par exemple 27 ou 27,50."},
        {"inf", 1234.5, "Prix invalide", "Entrez un nombre, par exemple 27 ou 27,50."},
        {"-1", 1234.5, "Prix invalide", "Le prix ne peut pas être négatif."},
        {"0", std::nullopt, {}, {}},
        {"12", 12.0, {}, {}},
        {"", std::nullopt, {}, {}},
    };
    for (const auto &k : cas) {
        SCOPED_TRACE(k.tape);
        // An accepted entry opens no box, so the title and message read back are empty, as in the
        // table above.
        const tests::BoiteLue boite = tests::lire_et_fermer([&] { taper(p, "Satin", ot::COL_BASE, k.tape); });
        EXPECT_EQ(boite.titre, k.titre);
        EXPECT_EQ(boite.texte, k.message);
        EXPECT_EQ(tarifs::obtenir_prix_base("Satin"), k.stocke);
        // The cell is rewritten from the stored price in every case: "27.5" becomes "27,50", and
        // after "abc" the cell goes back to "1234,50".
        EXPECT_EQ(p.tableau->item(rangee(p, "Satin"), ot::COL_BASE)->text(), ot::_fmt(k.stocke));
    }
    EXPECT_EQ(p.tableau->item(rangee(p, "Satin"), ot::COL_BASE)->text(), "");

    // Prix spécial de Dupont : sa ligne et sa ligne de journal.
    choisir(p, "Dupont");
    taper(p, "Satin", ot::COL_SPECIAL, "8,25");
    // 8.25 is exact in binary, so comparing it with "=" in SQL is reliable.
    EXPECT_EQ(compter("SELECT COUNT(*) FROM tarifs_clients WHERE client_id = ? AND article = 'Satin' "
                      "AND prix_special = 8.25",
                      {dupont}),
              1);
    // The journal keeps the old and the new value; with no earlier price the old one is written
    // "aucun".
    EXPECT_EQ(compter("SELECT COUNT(*) FROM journal WHERE entite = 'tarif' AND client_id = ? AND client_nom = 'Dupont' "
                      "AND detail = 'Prix spécial « Satin » : aucun → 8,25'",
                      {dupont}),
              1);
    EXPECT_EQ(p.tableau->item(rangee(p, "Satin"), ot::COL_SPECIAL)->text(), "8,25");
    // Le prix de base reste modifiable avec un client choisi.
    taper(p, "Satin", ot::COL_BASE, "3");
    EXPECT_EQ(tarifs::obtenir_prix_base("Satin"), 3.0);
}

TEST_F(PageTarifs, EchecDeLectureNeBloquePasLesSaisies)
{
    lister("Satin");
    OngletTarifs p;
    // Renaming the table makes the next read fail without losing any data, and the reverse rename
    // repairs it.
    conn().executer_script("ALTER TABLE tarifs_articles RENAME TO tarifs_caches;");
    EXPECT_ANY_THROW(p.rafraichir());
    // The flag has to be lowered even when the read throws. Left raised, it would make later edits
    // look like part of a loading table, and the price typed below would not be saved.
    EXPECT_FALSE(p._chargement);
    conn().executer_script("ALTER TABLE tarifs_caches RENAME TO tarifs_articles;");
    // A full read after the repair, so the row is there to type into.
    p.rafraichir();
    taper(p, "Satin", ot::COL_BASE, "5");
    EXPECT_EQ(tarifs::obtenir_prix_base("Satin"), 5.0);
}

TEST_F(PageTarifs, LectureSeule)
{
    lister("Satin");
    prix_base("Satin", 4);
    // Comes after the prices are written and before the page is built: the data needs normal
    // rights, the page must see the restricted session.
    lecture_seule();
    OngletTarifs p;
    EXPECT_EQ(p.tableau->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_FALSE(p.bouton_importer->isEnabled());
    // Import is greyed out but stays visible, so the layout of the bar does not change with the
    // role.
    EXPECT_FALSE(p.bouton_importer->isHidden());
    // Export and print only read prices, so they stay available; the two buttons are found by
    // their caption.
    for (auto *b : p.findChildren<QPushButton *>())
        if (b->text() == "Exporter" || b->text() == "Imprimer") {
            EXPECT_TRUE(b->isEnabled()) << b->text().toStdString();
        }
    int apercus = 0;
    // Replaces the preview window with a counter, so that printing does not open a dialog that
    // would block the test.
    p._ouvrir_apercu = [&](QWidget *, const QString &, const QString &) { ++apercus; };
    p.imprimer();
    EXPECT_EQ(apercus, 1);
    const QString chemin = tests::chemin_tmp("lecture.csv");
    EXPECT_EQ(exporter(p, chemin).boite.titre, "Export terminé");
    EXPECT_TRUE(QFileInfo::exists(chemin));
}

TEST_F(PageTarifs, ExportDeTousLesArticlesOuDUnClient)
{
    lister("Satin");
    lister("Toile");
    prix_base("Satin", 4);
    prix_special(dupont, "Toile", 6);
    OngletTarifs p;
    // The search leaves only Satin on screen, while the export must still contain both articles.
    p.recherche->setText("sat");

    for (const QString &client : {QStringLiteral("Tous les clients"), QStringLiteral("Dupont")}) {
        SCOPED_TRACE(client.toStdString());
        choisir(p, client);
        const QString chemin = tests::chemin_tmp(client == "Dupont" ? "d.csv" : "g.csv");
        const Export e = exporter(p, chemin);
        EXPECT_EQ(e.legende, "Exporter les tarifs");
        // The suggested name comes from the client, or is a general one when none is chosen.
        EXPECT_EQ(e.propose, client == "Dupont" ? "Dupont.csv" : "tarifs_generaux.csv");
        EXPECT_EQ(e.filtres, QStringList{"CSV (*.csv)"});
        EXPECT_EQ(e.boite.titre, "Export terminé");
        EXPECT_EQ(e.boite.texte, "Fichier créé :\n" + chemin);
        // Toute la liste, malgré la recherche.
        const auto lignes = tarifs::lire_fichier(chemin);
        // Two rows for two articles: the heading line is not counted by the reader. The check
        // comes before `lignes[1]`, which would be out of range in a shorter list.
        ASSERT_EQ(lignes.size(), 2u);
        EXPECT_EQ(app::tableur::texte(lignes[1].article), "Toile");
    }

    // Annuler n'écrit rien.
    const QString annule = tests::chemin_tmp("tarifs_generaux.csv");
    choisir(p, "Tous les clients");
    // An empty path makes the helper cancel the file dialog; no message box must follow.
    EXPECT_EQ(exporter(p, QString()).boite.nombre, 0);
    EXPECT_FALSE(QFileInfo::exists(annule));
}

TEST_F(PageTarifs, ClientSupprimeEntreTemps)
{
    lister("Satin");
    OngletTarifs p;
    choisir(p, "Dupont");
    // Deleted behind the page's back, so the combo box still offers Dupont with an id that no
    // longer exists.
    tests::ecrire(conn(), "DELETE FROM clients WHERE id = ?", {dupont});
    conn().valider();
    int apercus = 0;
    p._ouvrir_apercu = [&](QWidget *, const QString &, const QString &) { ++apercus; };
    // Export and print must react alike: one message, then a reloaded client list without Dupont
    // and a return to "Tous les clients". In both cases the check has to come before any file
    // dialog or preview opens.
    for (const auto &action : {std::function<void()>([&] { p.exporter(); }), std::function<void()>([&] { p.imprimer(); })}) {
        choisir(p, "Dupont");
        // Makes sure the stale client really is selected; otherwise the action would run for all
        // clients and the message would never appear.
        ASSERT_EQ(p.client_id(), dupont);
        const tests::BoiteLue boite = tests::lire_et_fermer(action);
        EXPECT_EQ(boite.titre, "Client introuvable");
        EXPECT_EQ(boite.nombre, 1);
        EXPECT_EQ(p.client_id(), std::nullopt);
        EXPECT_EQ(p.client->findText("Dupont"), -1);
        // La liste relue ne l'a plus : on le remet pour le tour suivant.
        p.client->addItem("Dupont", dupont);
    }
    // The preview is never reached, as printing stops at the message.
    EXPECT_EQ(apercus, 0);
}

TEST_F(PageTarifs, Impression)
{
    // The company name comes from the settings and is expected in the printed page.
    app::depot::definir_parametre("entreprise", "Tissus Atlas");
    lister("Satin");
    lister("Toile");
    lister("Batiste");
    prix_base("Satin", 4);
    prix_special(dupont, "Toile", 6);
    OngletTarifs p;
    QStringList html, titres;
    // Stands in for the preview and keeps the HTML and title of each print, so `html[n]` is the
    // print number n + 1. The parent must be the page itself.
    p._ouvrir_apercu = [&](QWidget *parent, const QString &h, const QString &t) {
        EXPECT_EQ(parent, &p);
        html << h;
        titres << t;
    };
    // Renders the HTML to a real PDF and returns its text without whitespace, which is why the
    // expected words below are joined up. `pdf` is declared after `dossier`, so it is destroyed
    // first and releases the file before the folder is deleted.
    const auto texte_pdf = [](const QString &h) {
        QTemporaryDir dossier;
        const QString chemin = dossier.filePath("tarifs.pdf");
        app::ui::impression::_ecrire_pdf(h, chemin, 150);
        QPdfDocument pdf(nullptr);
        EXPECT_EQ(pdf.load(chemin), QPdfDocument::Error::None);
        QString lu;
        for (int i = 0; i < pdf.pageCount(); ++i)
            lu += pdf.getAllText(i).text();
        return lu.remove(QRegularExpression("\\s"));
    };

    choisir(p, "Dupont");
    p.imprimer();
    // Stops here if nothing was printed, since `html[0]` is read next.
    ASSERT_EQ(html.size(), 1);
    EXPECT_EQ(titres[0], "Tarifs — Dupont");
    const QString client = texte_pdf(html[0]);
    for (const char *attendu : {"TissusAtlas", "Dupont", "Prixdebaseetprixspécialclient", "Prixspécial(DH)", "Batiste",
                                "Satin", "Toile", "4,00", "6,00"})
        EXPECT_TRUE(client.contains(QString::fromUtf8(attendu))) << attendu << "\n" << client.toStdString();
    // Satin : prix de base, pas de prix spécial ; Toile : case de base vide.
    EXPECT_TRUE(html[0].contains(QRegularExpression("Satin</td>\\s*<td[^>]*>4,00</td>\\s*<td[^>]*>—</td>")))
        << html[0].toStdString();
    EXPECT_TRUE(html[0].contains(QRegularExpression("Toile</td>\\s*<td[^>]*></td>\\s*<td[^>]*>6,00</td>")));

    choisir(p, "Tous les clients");
    // Unlike the export, the print follows the search. "ti" is found in Satin and Batiste but not
    // in Toile.
    p.recherche->setText(" TI ");
    p.imprimer();
    ASSERT_EQ(html.size(), 2);
    EXPECT_EQ(titres[1], "Tarifs généraux");
    EXPECT_TRUE(html[1].contains("Prix de base par article"));
    // In the general list a missing base price is printed as a dash, whereas the client's list
    // leaves that cell blank.
    EXPECT_TRUE(html[1].contains(QRegularExpression("Batiste</td>\\s*<td[^>]*>—</td>")));
    EXPECT_TRUE(html[1].contains(QRegularExpression("Satin</td>\\s*<td[^>]*>4,00</td>")));
    EXPECT_FALSE(html[1].contains("Toile"));
    // Without a client there is no special price column at all.
    EXPECT_FALSE(html[1].contains("Prix spécial"));

    p.recherche->setText("zzz");
    p.imprimer();
    ASSERT_EQ(html.size(), 3);
    // An empty result still opens the preview, with a message in place of the rows.
    EXPECT_TRUE(html[2].contains("Aucune ligne à afficher."));
    EXPECT_TRUE(texte_pdf(html[2]).contains("Aucuneligneàa"));  // « ffi » en ligature dans le PDF
}

TEST_F(PageTarifs, ImportRechargeQuoiQueReponde)
{
    lister("Satin");
    OngletTarifs p;
    // Fermé sans rien importer : clients et tableau relus quand même.
    ajouter_client("Nouveau client");
    // Both additions come after the page was built, so they can only appear if the page reads
    // clients and prices again.
    lister("Toile");
    tests::quand_modal<app::ui::dialogue_import_tarifs::DialogueImportTarifs>(
        [](app::ui::dialogue_import_tarifs::DialogueImportTarifs *d) {
            EXPECT_EQ(d->windowTitle(), "Importer / mettre à jour les tarifs");
            d->reject();
        });
    // Returns once the handler has rejected the dialog; the reload must not depend on the dialog's
    // answer.
    p.importer();
    EXPECT_NE(p.client->findText("Nouveau client"), -1);
    EXPECT_EQ(p.tableau->rowCount(), 2);

    // Un import réel : les prix paraissent aussitôt.
    const QString chemin = tests::ecrire_octets("import.csv", "Article;Prix\nSatin;9\n");
    tests::quand_modal<app::ui::dialogue_import_tarifs::DialogueImportTarifs>(
        [&](app::ui::dialogue_import_tarifs::DialogueImportTarifs *d) {
            // Loads the file directly, without going through a file chooser.
            d->charger(chemin);
            // The import shows a message box of its own, which has to be closed for `importer()`
            // to return.
            tests::lire_et_fermer([d] { d->importer(); });
        });
    p.importer();
    // The new price is visible with no call to `rafraichir` from the test: the page refreshed
    // itself after the dialog.
    EXPECT_EQ(p.tableau->item(rangee(p, "Satin"), ot::COL_BASE)->text(), "9,00");
}

} // namespace
