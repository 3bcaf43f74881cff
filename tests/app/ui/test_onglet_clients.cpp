/*
 * Runs the clients page on a test database and reads the result back from its widgets: table,
 * summary line, buttons, filters and printed list. A test usually seeds clients through the depot
 * functions, builds the page, then acts on a filter or on the database. A change made directly in
 * the database reaches the table only after the page is told to refresh, while a filter change
 * refills it by itself. Several tests rely on the page's fill counter to check that one action
 * causes exactly one fill. Printing is caught at the preview hook, and the HTML received there is
 * turned into a PDF whose text is searched.
 */
#include "app/ui/onglet_clients.h"

#include "app/config.h"
#include "app/depot_clients.h"
#include "app/depot_listes.h"
#include "app/depot_operations.h"
#include "app/depot_parametres.h"
#include "app/depot_test.h"
#include "app/sauvegarde_externe.h"
#include "app/ui/impression_interne.h"
#include "app/ui/widgets.h"
#include "serveur_reseau.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QHeaderView>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

namespace depot = app::depot;
namespace oc = app::ui::onglet_clients;
namespace se = app::sauvegarde_externe;
using commun::Enregistrement;
using oc::OngletClients;

namespace {

class PageClients : public tests::BaseClientPrete {
protected:
    // The active session is shared by the whole process. If the one set by the read-only test
    // survived, the pages built by later tests would come up with their editing buttons disabled.
    void TearDown() override
    {
        serveur_reseau::definir_session_active(nullptr);
        BaseClientPrete::TearDown();
    }

    static qint64 client(const QString &nom, const QString &ville, const QString &commercial = {},
                         double solde = 0.0, const QString &telephone = {})
    {
        return depot::creer_client({{"nom", nom},
                                    {"ville", ville},
                                    {"commercial", commercial},
                                    {"telephone", telephone},
                                    {"solde_initial", solde}});
    }

    // A receipt lowers both the balance and the "instance" amount: two of 100 take Dupontel from
    // 450 to 250 and its instance to -200.
    static void encaissement(qint64 client_id, double montant)
    {
        depot::creer_operation(client_id, {{"date_operation", "2026-03-05"},
                                           {"type_operation", "Encaissement"},
                                           {"montant_paye", montant}});
    }

    // Dupont (Rabat, 1 000), Dupontel (Rabat, 250, deux opérations), Martin (Fès),
    // Durand archivé (Tanger)
    struct Fichier {
        qint64 dupont, dupontel, martin, durand;
    };
    // Resulting balances: Dupont 1 000, Dupontel 450 - 200 = 250, martin -20, and Durand 75 once
    // archived clients are shown. The summaries expected below are sums of these.
    static Fichier fichier()
    {
        depot::definir_commerciaux({"Ali", "Karim"});
        Fichier f{};
        f.dupont = client("Dupont", "Rabat", "Ali", 1000.0, "0600");
        f.dupontel = client("Dupontel", "Rabat", "Karim", 450.0);
        encaissement(f.dupontel, 100.0);
        encaissement(f.dupontel, 100.0);
        f.martin = client("martin", "Fès", "", -20.0);
        f.durand = client("Durand", "Tanger", "Ali", 75.0);
        // Archiving comes after creation, as a separate step; Durand is thus the only client of
        // Tanger and the only one hidden by default.
        depot::archiver_client(f.durand);
        return f;
    }

    // Montants sans devise : le texte garde l'espace qui la précède
    static QString texte(const OngletClients &p, int rang, int col)
    {
        return p.tableau->item(rang, col)->text().trimmed();
    }
    // The client id is stored in the name cell, so the search remains right after a sort. Returns
    // -1 when the client is not displayed; callers use the result without testing it and must make
    // sure the row is there.
    static int rang_de(const OngletClients &p, qint64 id)
    {
        for (int r = 0; r < p.tableau->rowCount(); ++r)
            if (p.tableau->item(r, oc::COL_NOM)->data(Qt::UserRole).toLongLong() == id)
                return r;
        return -1;
    }
    static QStringList noms(const OngletClients &p)
    {
        QStringList l;
        for (int r = 0; r < p.tableau->rowCount(); ++r)
            l << texte(p, r, oc::COL_NOM);
        return l;
    }
    // Reads the hidden flag of each button, which works even before the page is shown. The order
    // is that of the list below, not necessarily that of the screen.
    static QStringList visibles(const OngletClients &p)
    {
        QStringList l;
        for (QPushButton *b : {p.bouton_nouveau, p.bouton_ouvrir, p.bouton_modifier, p.bouton_archiver,
                               p.bouton_supprimer, p.bouton_exporter, p.bouton_importer})
            if (!b->isHidden())
                l << b->text();
        return l;
    }
    // The city must be in the list at this moment: findText() returns -1 otherwise, and the combo
    // box would be left with no choice.
    static void choisir_ville(OngletClients &p, const QString &ville)
    {
        p.filtre_ville->setCurrentIndex(p.filtre_ville->findText(ville));
    }
};

// State of a fresh page on an empty database, before any action; the order of the column headers
// is part of what is checked.
TEST_F(PageClients, ConstructionFiltresEnTetesEtBoutons)
{
    OngletClients p;
    EXPECT_EQ(p.recherche->placeholderText(), "Rechercher un client par nom, ville ou téléphone");
    EXPECT_TRUE(p.recherche->isClearButtonEnabled());
    EXPECT_EQ(p.afficher_archives->text(), "Afficher les archivés");
    EXPECT_FALSE(p.afficher_archives->isChecked());
    EXPECT_EQ(p.filtre_ville->itemText(0), oc::TOUTES_LES_VILLES);
    EXPECT_EQ(p.filtre_commercial->itemText(0), "(Tous)");
    // The entry for all cities is reported as an empty string, not as its label, so the label can
    // never be taken for a city name.
    EXPECT_EQ(p.ville_choisie(), "");
    QStringList entetes;
    for (int c = 0; c < p.tableau->columnCount(); ++c)
        entetes << p.tableau->horizontalHeaderItem(c)->text();
    EXPECT_EQ(entetes, QStringList({"Client", "Ville", "Commercial", "Téléphone", "Solde client (DH)",
                                    "Instance (DH)", "Opérations"}));
    EXPECT_EQ(p.tableau->horizontalHeader()->sortIndicatorSection(), oc::COL_NOM);
    EXPECT_EQ(p.tableau->horizontalHeader()->sortIndicatorOrder(), Qt::AscendingOrder);
    EXPECT_EQ(p.tableau->horizontalHeader()->sectionResizeMode(oc::COL_NOM), QHeaderView::Stretch);
    EXPECT_EQ(p.tableau->horizontalHeader()->sectionResizeMode(oc::COL_OPERATIONS), QHeaderView::ResizeToContents);
    // With no row selected, only the creation button is offered beside "Plus", whose menu gives
    // access to the other actions.
    EXPECT_EQ(visibles(p), QStringList({"Nouveau client"}));
    EXPECT_FALSE(p.bouton_plus->isHidden());
    EXPECT_EQ(p.bouton_plus->text(), "Plus");
    EXPECT_EQ(p.bouton_plus->toolTip(), "Autres actions");
    EXPECT_EQ(p.resume->text(), "Aucun client enregistré. Commencez par « Nouveau client ».");
    EXPECT_EQ(p.etat_copie->text(), "Copie sur clé USB non configurée : Outils > Paramètres.");
    EXPECT_EQ(p.etat_copie->styleSheet(), "font-size: 11px;");
}

TEST_F(PageClients, ArchivesSoldesColoresEtTriNumerique)
{
    const Fichier f = fichier();
    OngletClients p;
    EXPECT_EQ(noms(p), QStringList({"Dupont", "Dupontel", "martin"}));
    p.afficher_archives->setChecked(true);
    EXPECT_EQ(noms(p), QStringList({"Dupont", "Dupontel", "Durand  (archivé)", "martin"}));

    const int d = rang_de(p, f.durand);
    // Read from the page's own palette, so the test follows a change of shade.
    const QColor gris = app::ui::widgets::couleur("archive");
    // Only the text columns take the archived look; the numeric cells are checked separately
    // below.
    for (int col : {oc::COL_NOM, oc::COL_VILLE, oc::COL_COMMERCIAL, oc::COL_TELEPHONE}) {
        EXPECT_TRUE(p.tableau->item(d, col)->font().italic()) << col;
        EXPECT_EQ(p.tableau->item(d, col)->foreground().color(), gris) << col;
    }
    EXPECT_EQ(texte(p, d, oc::COL_SOLDE), "75,00");
    // No brush means the default text colour: the 75 owed by an archived client is not highlighted
    // as a debt, unlike the 1 000 of Dupont.
    EXPECT_EQ(p.tableau->item(d, oc::COL_SOLDE)->foreground().style(), Qt::NoBrush);
    EXPECT_FALSE(p.tableau->item(rang_de(p, f.dupont), oc::COL_NOM)->font().italic());
    EXPECT_EQ(p.tableau->item(rang_de(p, f.dupont), oc::COL_SOLDE)->foreground().color(),
              app::ui::widgets::couleur("dette"));
    // A negative balance (-20) takes the colour of an advance, a positive one that of a debt.
    EXPECT_EQ(p.tableau->item(rang_de(p, f.martin), oc::COL_SOLDE)->foreground().color(),
              app::ui::widgets::couleur("avance"));
    EXPECT_EQ(texte(p, rang_de(p, f.dupontel), oc::COL_SOLDE), "250,00");
    EXPECT_EQ(texte(p, rang_de(p, f.dupontel), oc::COL_OPERATIONS), "2");
    EXPECT_EQ(p.tableau->item(rang_de(p, f.dupontel), oc::COL_SOLDE)->textAlignment(),
              int(Qt::AlignRight | Qt::AlignVCenter));
    // Here the archived client counts: 1 000 + 250 - 20 + 75 = 1 305. The instance of -200 comes
    // from Dupontel's two receipts.
    EXPECT_EQ(p.resume->text().toStdString(), "4 client(s)   ·   Solde cumulé 1 305,00 DH   ·   Instance cumulée -200,00 DH");

    // The order must follow the values. Sorted as text, "1 000,00" would come before "250,00" and
    // "75,00".
    p.tableau->sortByColumn(oc::COL_SOLDE, Qt::AscendingOrder);
    QStringList soldes;
    for (int r = 0; r < p.tableau->rowCount(); ++r)
        soldes << texte(p, r, oc::COL_SOLDE);
    EXPECT_EQ(soldes, QStringList({"-20,00", "75,00", "250,00", "1 000,00"}));
    // Dupontel is the only client with operations, so a descending sort puts it first.
    p.tableau->sortByColumn(oc::COL_OPERATIONS, Qt::DescendingOrder);
    EXPECT_EQ(texte(p, 0, oc::COL_NOM), "Dupontel");
}

// Each case sets the four filters, so nothing carries over from one to the next. The totals cover
// the displayed rows only.
TEST_F(PageClients, ResumeSelonLesFiltres)
{
    fichier();
    OngletClients p;
    struct Cas {
        QString recherche, ville, commercial;
        bool archives;
        QString attendu;
    };
    // Two different sentences: one invites the user to create a first client, the other says that
    // the search or the city filter matched nothing.
    const QString aucun_enregistre = "Aucun client enregistré. Commencez par « Nouveau client ».";
    const QString aucun_trouve = "Aucun client ne correspond à cette recherche.";
    // "dupont" finds Dupont and Dupontel, whatever the case, for 1 000 + 250. The special value
    // "__sans_commercial__" leaves only martin, whose commercial is empty.
    const QList<Cas> cas = {
        {"dupont", "", "", false, "2 client(s)   ·   Solde cumulé 1 250,00 DH   ·   Instance cumulée -200,00 DH"},
        {"zzz", "", "", false, aucun_trouve},
        {"   ", "Fès", "Karim", false, aucun_trouve},
        {"", "Rabat", "__sans_commercial__", false, aucun_trouve},
        {"", "", "__sans_commercial__", false, "1 client(s)   ·   Solde cumulé -20,00 DH   ·   Instance cumulée 0,00 DH"},
        {"", "Tanger", "", true, "1 client(s)   ·   Solde cumulé 75,00 DH   ·   Instance cumulée 0,00 DH"},
    };
    for (const Cas &c : cas) {
        // Must come before the choice of city, because Tanger is offered only while archived
        // clients are shown.
        p.afficher_archives->setChecked(c.archives);
        p.recherche->setText(c.recherche);
        choisir_ville(p, c.ville.isEmpty() ? oc::TOUTES_LES_VILLES : c.ville);
        // An empty value selects the entry for all commercials; the search is on the data, as the
        // displayed text is "(Tous)".
        p.filtre_commercial->setCurrentIndex(p.filtre_commercial->findData(c.commercial));
        EXPECT_EQ(p.resume->text().toStdString(), c.attendu.toStdString()) << c.recherche.toStdString() << "/" << c.ville.toStdString();
    }
    // Seul le filtre des commerciaux, rien de listé : le registre paraît vide
    p.afficher_archives->setChecked(false);
    p.recherche->clear();
    choisir_ville(p, oc::TOUTES_LES_VILLES);
    depot::definir_commerciaux({"Ali", "Karim", "Personne"});
    // The combo box has to be reloaded before "Personne" can be found in it; the commercial was
    // added to the list after the page was built.
    p.recharger_commerciaux();
    p.filtre_commercial->setCurrentIndex(p.filtre_commercial->findData("Personne"));
    EXPECT_EQ(p.resume->text(), aucun_enregistre);
}

// Counts fills rather than looking at the content, since a double fill gives the same table and
// would otherwise pass unnoticed.
TEST_F(PageClients, NombreDeRemplissages)
{
    const Fichier f = fichier();
    OngletClients p;
    p.show();
    // The counter is read as a starting point because building the page already fills the table;
    // later checks are all differences from it.
    const int depart = p._remplissages;
    QTest::keyClicks(p.recherche, "du");
    // One fill per key typed, so two for "du".
    EXPECT_EQ(p._remplissages, depart + 2);
    p.recherche->clear();  // ce que fait le bouton d'effacement
    EXPECT_EQ(p._remplissages, depart + 3);

    // Reloading lists that have not changed must not refill the table. Of the three calls only
    // rafraichir() does, hence a single step from 3 to 4.
    p.recharger_villes();
    p.recharger_commerciaux();
    p.rafraichir();
    EXPECT_EQ(p._remplissages, depart + 4);

    // La seule cliente de Fès archivée : retour à « Toutes les villes » en un remplissage
    choisir_ville(p, "Fès");
    EXPECT_EQ(p.ville_choisie(), "Fès");
    const int avant = p._remplissages;
    depot::archiver_client(f.martin);
    // Plays the part of the page's own follow-up to a change: the city list loses Fès, the filter
    // falls back, and both effects must share one fill.
    p._apres_modification();
    EXPECT_EQ(p.filtre_ville->currentText(), oc::TOUTES_LES_VILLES);
    EXPECT_EQ(p._remplissages, avant + 1);

    // La case ajoute les villes des archivés et garde la ville choisie
    choisir_ville(p, "Rabat");
    EXPECT_EQ(p.filtre_ville->findText("Tanger"), -1);
    p.afficher_archives->setChecked(true);
    EXPECT_NE(p.filtre_ville->findText("Tanger"), -1);
    EXPECT_EQ(p.ville_choisie(), "Rabat");
    // Dupont and Dupontel; the archived client lives in Tanger and stays out because the Rabat
    // filter survived the tick.
    EXPECT_EQ(p.tableau->rowCount(), 2);
    p.afficher_archives->setChecked(false);
    EXPECT_EQ(p.filtre_ville->findText("Tanger"), -1);

    // Un commercial renommé : retour à « (Tous) »
    p.filtre_commercial->setCurrentIndex(p.filtre_commercial->findData("Karim"));
    depot::definir_commerciaux({"Ali", "Karima"});
    // The client moves to the new name too, so "Karim" is then neither in the list nor attached to
    // a client.
    depot::modifier_client(f.dupontel, {{"nom", "Dupontel"}, {"ville", "Rabat"}, {"commercial", "Karima"},
                                        {"solde_initial", 450.0}});
    p.recharger_commerciaux();
    EXPECT_EQ(p.filtre_commercial->currentText(), "(Tous)");
    EXPECT_NE(p.filtre_commercial->findText("Karima"), -1);

    // Pendant un remplissage, rafraichir ne fait rien
    const int pendant = p._remplissages;
    // The flag marks a fill in progress. It prevents a signal emitted while the table is being
    // filled from starting another fill inside the first.
    p._remplissage = true;
    p.rafraichir();
    EXPECT_EQ(p._remplissages, pendant);
    p._remplissage = false;
}

// Checks that selection follows the client and not the row number, and that the buttons follow the
// selection.
TEST_F(PageClients, SelectionGardeeEtBoutonsContextuels)
{
    const Fichier f = fichier();
    OngletClients p;
    p.show();
    p.tableau->sortByColumn(oc::COL_SOLDE, Qt::DescendingOrder);
    p._reselectionner(f.dupontel);
    EXPECT_EQ(visibles(p), QStringList({"Nouveau client", "Ouvrir la fiche", "Modifier", "Archiver", "Supprimer"}));
    // Each key refills the table, yet the sort column, its direction and the selected client must
    // all survive.
    QTest::keyClicks(p.recherche, "dup");
    EXPECT_EQ(noms(p), QStringList({"Dupont", "Dupontel"}));  // 1 000 puis 250 : ordre du solde gardé
    EXPECT_EQ(p.identifiant_selectionne(), f.dupontel);
    p.tableau->sortByColumn(oc::COL_SOLDE, Qt::AscendingOrder);
    EXPECT_EQ(noms(p), QStringList({"Dupontel", "Dupont"}));

    p.recherche->clear();
    // Durand has no row until archived clients are shown, so it could not be selected before this.
    p.afficher_archives->setChecked(true);
    p._reselectionner(f.durand);
    EXPECT_EQ(p.bouton_archiver->text(), "Réactiver");
    p._reselectionner(f.martin);
    EXPECT_EQ(p.bouton_archiver->text(), "Archiver");

    // Client filtré : rien de resélectionné
    p.recherche->setText("Dupont");
    EXPECT_NE(p.identifiant_selectionne(), f.martin);

    // Client supprimé entre-temps : boutons masqués au changement suivant
    p._reselectionner(f.dupont);
    // A fatal check: the rest would prove nothing if Dupont were not the selected client at the
    // moment it is deleted.
    ASSERT_EQ(p.identifiant_selectionne(), f.dupont);
    depot::supprimer_client(f.dupont);
    // Called directly, without refilling: the table still shows a row for a client no longer in
    // the database. The handler must notice it, hide the buttons and put the default label back.
    p._selection_changee();
    EXPECT_EQ(visibles(p), QStringList({"Nouveau client"}));
    EXPECT_EQ(p.bouton_archiver->text(), "Archiver");
}

TEST_F(PageClients, LectureSeule)
{
    const Fichier f = fichier();
    // Set before the page is built, since the creation button is checked right after construction.
    serveur_reseau::definir_session_active(std::make_shared<serveur_reseau::Session>(
        "http://principal", "jeton", QJsonObject{{"nom", "lecteur"}, {"role", "lecture_seule"}}));
    OngletClients p;
    p.show();
    EXPECT_FALSE(p.bouton_nouveau->isEnabled());
    p._reselectionner(f.dupont);
    // In read-only mode the editing buttons stay in place but greyed, so the user sees that the
    // actions exist. Opening a client remains possible.
    for (QPushButton *b : {p.bouton_modifier, p.bouton_archiver, p.bouton_supprimer}) {
        EXPECT_TRUE(b->isVisible()) << b->text().toStdString();
        EXPECT_FALSE(b->isEnabled()) << b->text().toStdString();
    }
    EXPECT_TRUE(p.bouton_ouvrir->isEnabled());
    auto *menu = p.bouton_plus->menu();
    ASSERT_NE(menu, nullptr);
    // The signal is emitted by hand because the menu is never opened here, and its entries must be
    // up to date before they are read.
    emit menu->aboutToShow();
    QStringList entrees;
    for (QAction *a : menu->actions())
        entrees << a->text() + (a->isEnabled() ? "" : " (grisé)");
    EXPECT_EQ(entrees, QStringList({"Imprimer", "Importer… (grisé)"}));

    QList<qint64> ouverts;
    // Collects the ids announced by the page; the order and the number of openings are both
    // compared at the end.
    QObject::connect(&p, &OngletClients::client_ouvert, [&](qint64 id) { ouverts << id; });
    p.bouton_ouvrir->click();
    const int r = rang_de(p, f.martin);
    // The rectangle is in viewport coordinates, which is why the clicks below target the viewport
    // and not the table. The cell used is the city, so a double click opens the client from a
    // column other than the name.
    const QRect zone = p.tableau->visualItemRect(p.tableau->item(r, oc::COL_VILLE));
    QTest::mouseClick(p.tableau->viewport(), Qt::LeftButton, {}, zone.center());
    QTest::mouseDClick(p.tableau->viewport(), Qt::LeftButton, {}, zone.center());
    // Two entries only: one from the button and one from the double click. The single click that
    // comes before it opens nothing.
    EXPECT_EQ(ouverts, QList<qint64>({f.dupont, f.martin}));
}

// The line takes three states in turn: copy enabled but never made, copy made today, copy turned
// off. Both mettre_a_jour_copie() and rafraichir() must bring it up to date.
TEST_F(PageClients, LigneDeCopieSelonLeNiveau)
{
    OngletClients p;
    se::enregistrer_reglages({{"usb_actif", true}, {"usb_identifiant", "0123456789abcdef0123456789abcdef"}});
    p.mettre_a_jour_copie();
    EXPECT_TRUE(p.etat_copie->text().startsWith("⚠ Aucune copie sur clé"));
    // The warning style has to go away as well, so the style is compared in full after each
    // change.
    EXPECT_EQ(p.etat_copie->styleSheet(), "font-size: 11px; font-weight: bold; color: #b3261e;");

    // Records a copy dated now, which is what makes the text say "aujourd'hui".
    se::_noter_copie(QDateTime::currentDateTime(), "/media/cle");
    p.rafraichir();
    EXPECT_TRUE(p.etat_copie->text().startsWith("Dernière copie sur clé : aujourd'hui"));
    EXPECT_EQ(p.etat_copie->styleSheet(), "font-size: 11px;");

    // Turning the option off brings back the initial message even though a copy was recorded just
    // before.
    se::definir_options(false);
    p.mettre_a_jour_copie();
    EXPECT_EQ(p.etat_copie->text(), "Copie sur clé USB non configurée : Outils > Paramètres.");
    EXPECT_EQ(p.etat_copie->styleSheet(), "font-size: 11px;");
}

// Texte du PDF rendu depuis le HTML saisi à l'aperçu
QString texte_pdf(const QString &html)
{
    // Needs the pdftotext program. If it cannot run, the returned text is empty and the checks of
    // the caller fail while printing it.
    QTemporaryDir dossier;
    const QString pdf = dossier.filePath("liste.pdf");
    app::ui::impression::_ecrire_pdf(html, pdf, 150);
    QProcess p;
    // The layout option keeps cells of a row on the same line, and the final dash sends the text
    // to standard output, read below.
    p.start("pdftotext", {"-layout", pdf, "-"});
    p.waitForFinished(20000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

TEST_F(PageClients, ImpressionDeLaListe)
{
    const Fichier f = fichier();
    depot::definir_parametre("entreprise", "Tissus Atlas");
    OngletClients p;
    QStringList html, titres;
    // Replaces the preview window: the page hands over its HTML and title, and nothing opens. It
    // must be in place before imprimer() is called.
    p._ouvrir_apercu = [&](QWidget *parent, const QString &h, const QString &t) {
        EXPECT_EQ(parent, &p);
        html << h;
        titres << t;
    };
    // The surrounding blanks must disappear both from the filter and from the subtitle, which
    // quotes « dupont ».
    p.recherche->setText("  dupont ");
    choisir_ville(p, "Rabat");
    // Chiffres lus au moment d'imprimer, pas au dernier remplissage
    encaissement(f.dupont, 100.0);
    p.imprimer();
    ASSERT_EQ(html.size(), 1);
    EXPECT_EQ(titres.at(0), "Liste des clients");
    EXPECT_TRUE(html.at(0).contains("2 client(s) — recherche « dupont », ville : Rabat"));
    // Two clients are listed: 3 + 2 × 3 = 9. Adding a numeric column or a client to the data
    // changes this number.
    EXPECT_EQ(html.at(0).count("text-align:right;"), 9);  // trois en-têtes et trois cellules par ligne
    const QString texte = texte_pdf(html.at(0));
    // Dupont shows 1 000 - 100 = 900 and an instance of -100, although the table on screen was
    // filled before that receipt. The -200 belongs to Dupontel.
    for (const char *attendu : {"Tissus Atlas", "Liste des clients", "Solde (DH)", "Instance (DH)", "900,00 DH", "-100,00 DH",
                                   "-200,00 DH", "Dupontel"})
        EXPECT_TRUE(texte.contains(QString::fromUtf8(attendu))) << attendu << "\n" << texte.toStdString();

    // The Rabat filter is still active, so the empty report must quote both criteria.
    p.recherche->setText("zzz");
    p.imprimer();
    ASSERT_EQ(html.size(), 2);
    const QString vide = texte_pdf(html.at(1));
    EXPECT_TRUE(vide.contains("0 client(s) — recherche « zzz », ville : Rabat")) << vide.toStdString();
    EXPECT_TRUE(vide.contains("Aucune ligne à a")) << vide.toStdString();  // « ffi » en ligature dans le PDF
}

} // namespace

namespace {

// La page remplie se dessine ; avec TAVU_CAPTURE, l'image est gardée pour être regardée
TEST_F(PageClients, PageDessinee)
{
    // Seeds the data before the page is built, so the table has rows; the selection made further
    // down needs row 0 to exist.
    fichier();
    OngletClients p;
    p.resize(1100, 520);
    p.afficher_archives->setChecked(true);
    p.show();
    // Selecting the first row brings up the contextual buttons, so the image shows the page in its
    // fullest state.
    p._reselectionner(p.tableau->item(0, oc::COL_NOM)->data(Qt::UserRole).toLongLong());
    // Lets pending layout and paint events run before the page is captured.
    QCoreApplication::processEvents();
    const QImage image = p.grab().toImage();
    ASSERT_FALSE(image.isNull());
    // The image is measured in physical pixels: on a screen with a ratio of 2, the expected width
    // is 2 200.
    EXPECT_EQ(image.width(), 1100 * image.devicePixelRatio());
    if (const QString chemin = qEnvironmentVariable("TAVU_CAPTURE"); !chemin.isEmpty()) {
        EXPECT_TRUE(image.save(chemin));
    }
}

} // namespace
