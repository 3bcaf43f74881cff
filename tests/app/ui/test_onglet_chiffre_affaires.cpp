// Page « Chiffre d'affaires » : construction, filtres, période, remplissage, tri et gardes.
#include "app/ui/onglet_chiffre_affaires.h"

#include "app/annee.h"
#include "app/base_donnees.h"
#include "app/config.h"
#include "app/depot_clients.h"
#include "app/depot_listes.h"
#include "chiffre_affaires_test.h"
#include "app/ui/theme.h"
#include "app/ui/widgets.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>

namespace depot = app::depot;
namespace oca = app::ui::onglet_chiffre_affaires;
using oca::OngletChiffreAffaires;

namespace {

using tests::PageCA;

// Checks the state of a page built on an empty database, before any user action. The other tests
// start from these defaults, notably archives included and no period.
TEST_F(PageCA, NouvellePage)
{
    OngletChiffreAffaires p;
    EXPECT_TRUE(p.inclure_archives->isChecked());
    EXPECT_FALSE(p.filtre_periode->isChecked());
    EXPECT_TRUE(p.date_debut->est_vide());
    EXPECT_TRUE(p.date_fin->est_vide());
    EXPECT_FALSE(p.date_debut->ligne->isEnabled());
    EXPECT_FALSE(p.date_fin->ligne->isEnabled());
    EXPECT_FALSE(p.voir_detail->isChecked());
    EXPECT_TRUE(p.recap_commerciaux->isHidden());
    EXPECT_TRUE(p.recap_activites->isHidden());
    EXPECT_EQ(p.filtre_ville->currentText(), "(Toutes)");
    EXPECT_EQ(p.filtre_commercial->currentText(), "(Tous)");
    EXPECT_EQ(p.filtre_activite->currentText(), "(Toutes)");
    EXPECT_EQ(p.recherche->placeholderText(), "Rechercher un client...");

    QStringList entetes;
    for (int c = 0; c < p.tableau->columnCount(); ++c)
        entetes << p.tableau->horizontalHeaderItem(c)->text();
    EXPECT_EQ(entetes, (QStringList{"Client", "Ville", "Commercial", "Sélectionner", "CA (DH)"}));
    EXPECT_EQ(p.tableau->horizontalHeader()->sortIndicatorSection(), oca::COL_CLIENT);
    EXPECT_EQ(p.tableau->horizontalHeader()->sortIndicatorOrder(), Qt::AscendingOrder);
    // Qt's own sorting stays off although the indicator is shown, because the page orders the rows
    // itself. Automatic sorting would move rows during filling and break the match between row
    // numbers and `identifiants`.
    EXPECT_FALSE(p.tableau->isSortingEnabled());

    EXPECT_EQ(p.filtres_resume->text(), "Toutes les années");
    EXPECT_EQ(entrees_menu(p.bouton_plus), (QStringList{"Imprimer", "Actualiser"}));
    EXPECT_TRUE(p.bouton_exporter->isHidden());
    // A hidden button still answers click(), which the refresh test below uses.
    EXPECT_TRUE(p.bouton_actualiser->isHidden());
    EXPECT_EQ(p.tableau->rowCount(), 0);
    EXPECT_TRUE(p.identifiants.isEmpty());
    // Construction fills the table exactly once. Other tests save this counter and check the
    // difference, to catch double fills.
    EXPECT_EQ(p._remplissages, 1);
}

TEST_F(PageCA, MontantsSignesEtClientArchive)
{
    const qint64 alpha = client("Alpha");
    livraison(alpha, "2026-01-10", 1000.0);
    avoir(alpha, "2026-01-12", 200.0);
    // A payment doesn't touch the turnover: Alpha keeps 1000 - 200 = 800 despite the 500 paid.
    // Beta gets 100 - 300 = -200, and Gamma, without any operation, still has a row at 0.
    operation(alpha, app::config::TYPE_PAIEMENT, "2026-01-15", 500.0);
    const qint64 beta = client("Beta");
    livraison(beta, "2026-01-10", 100.0);
    avoir(beta, "2026-01-11", 300.0);
    const qint64 gamma = client("Gamma");
    const qint64 archive = client("Zorro", "Oujda");
    livraison(archive, "2026-01-10", 50.0);
    depot::archiver_client(archive);

    OngletChiffreAffaires p;
    EXPECT_EQ(colonne(p), (QStringList{"Alpha", "Beta", "Gamma", "Zorro  (archivé)"}));
    // Devise vide : le blanc qui la précède reste
    EXPECT_EQ(cellule(p, rang_de(p, alpha), oca::COL_CA), "800,00 ");
    EXPECT_EQ(cellule(p, rang_de(p, beta), oca::COL_CA), "-200,00 ");
    EXPECT_EQ(cellule(p, rang_de(p, gamma), oca::COL_CA), "0,00 ");
    EXPECT_EQ(p.tableau->item(0, oca::COL_CA)->textAlignment(), int(Qt::AlignRight | Qt::AlignVCenter));

    const int r = rang_de(p, archive);
    // The archive style covers the three text columns only; the amount stays upright, as checked
    // just after.
    for (int col : {oca::COL_CLIENT, oca::COL_VILLE, oca::COL_COMMERCIAL}) {
        EXPECT_EQ(p.tableau->item(r, col)->foreground().color(), app::ui::widgets::couleur("archive"));
        EXPECT_TRUE(p.tableau->item(r, col)->font().italic());
    }
    EXPECT_FALSE(p.tableau->item(r, oca::COL_CA)->font().italic());
    // The total adds the displayed rows: 800 - 200 + 0 + 50 = 650.
    EXPECT_EQ(p.ca_affiche->text(), "650,00 DH");

    // Tri par CA croissant : l'avoir plus fort que les livraisons passe sous les zéros
    p._trier(oca::COL_CA);
    EXPECT_EQ(colonne(p), (QStringList{"Beta", "Gamma", "Zorro  (archivé)", "Alpha"}));

    p.inclure_archives->setChecked(false);
    EXPECT_EQ(rang_de(p, archive), -1);
    // Hiding archived clients only narrows the display. Zorro stays in `_connus` and keeps his 50
    // in `_ca`, yet the displayed total drops from 650 to 600.
    EXPECT_TRUE(p._connus.contains(archive));
    EXPECT_EQ(p._ca.at(archive), 50.0);
    EXPECT_EQ(p.ca_affiche->text(), "600,00 DH");
}

TEST_F(PageCA, ActiviteNeChangeQueLesMontants)
{
    depot::definir_activites({"Tissage", "Teinture"});
    const qint64 a = client("Alpha");
    livraison(a, "2026-01-10", 1000.0, "Tissage");
    livraison(a, "2026-01-11", 300.0, "Teinture");
    // This delivery has no activity. It counts in the unfiltered sum, 1000 + 300 + 40 = 1340, and
    // otherwise only under FILTRE_SANS_ACTIVITE.
    livraison(a, "2026-01-12", 40.0);
    const qint64 b = client("Beta");
    livraison(b, "2026-01-10", 70.0, "Teinture");

    OngletChiffreAffaires p;
    EXPECT_EQ(colonne(p, oca::COL_CA), (QStringList{"1 340,00 ", "70,00 "}));
    // An empty list of amounts marks a value that must be absent from the filter: findData()
    // respects case, so "teinture" gives -1 although "Teinture" exists.
    const struct {
        QString donnee;
        QStringList montants;
    } cas[] = {
        {"Tissage", {"1 000,00 ", "0,00 "}},
        {"teinture", {}},
        {"Teinture", {"300,00 ", "70,00 "}},
        {app::config::FILTRE_SANS_ACTIVITE, {"40,00 ", "0,00 "}},
    };
    for (const auto &c : cas) {
        const int i = p.filtre_activite->findData(c.donnee);
        if (c.montants.isEmpty()) {
            EXPECT_EQ(i, -1);
            continue;
        }
        p.filtre_activite->setCurrentIndex(i);
        // A client without any amount for the chosen activity keeps its row: under "Tissage", Beta
        // shows 0,00 instead of disappearing.
        EXPECT_EQ(p.identifiants, (QList<qint64>{a, b})) << c.donnee.toStdString();
        EXPECT_EQ(colonne(p, oca::COL_CA), c.montants) << c.donnee.toStdString();
    }
}

TEST_F(PageCA, RechercheEtCommercial)
{
    // The four commercial values cover the useful variants: plain, empty, blanks only, and a name
    // surrounded by blanks. Empty and blank both count as having none, and " Nord " is found under
    // "Nord".
    const qint64 ali = client("Ali", "Rabat", "Nord");
    const qint64 vide = client("Bouchra", "Fès", "");
    const qint64 blancs = client("Chama", "Fès", "   ");
    const qint64 autre = client("Driss", "Tanger", " Nord ");
    OngletChiffreAffaires p;
    const int avant = p._remplissages;

    p.recherche->setText("   ");
    EXPECT_EQ(p.identifiants.size(), 4);
    EXPECT_EQ(p._description_filtres(), "Toutes les années");
    // The text did change, so one fill takes place, but blanks alone filter nothing and add
    // nothing to the description.
    EXPECT_EQ(p._remplissages, avant + 1);

    choisir_donnee(p.filtre_commercial, app::config::FILTRE_SANS_COMMERCIAL);
    EXPECT_EQ(p.identifiants, (QList<qint64>{vide, blancs}));
    EXPECT_EQ(p._description_filtres(), "Commercial : (Sans commercial) · Toutes les années");

    choisir(p.filtre_commercial, "Nord");
    EXPECT_EQ(p.identifiants, (QList<qint64>{ali, autre}));

    // The search drops the outer blanks and ignores case, so " ali " finds "Ali". It combines with
    // the commercial filter still set, and the description shows the trimmed text.
    p.recherche->setText(" ali ");
    EXPECT_EQ(p.identifiants, (QList<qint64>{ali}));
    EXPECT_EQ(p._description_filtres(), "Client : ali · Commercial : Nord · Toutes les années");
}

TEST_F(PageCA, VillesDesArchivesEtActualiser)
{
    depot::definir_activites({"Tissage"});
    const qint64 rabat = client("Alpha", "Rabat", "Nord");
    const qint64 oujda = client("Omar", "Oujda");
    depot::archiver_client(oujda);
    OngletChiffreAffaires p;
    // Three entries: "(Toutes)", Rabat and Oujda. Oujda is offered because archived clients are
    // included by default.
    EXPECT_EQ(p.filtre_ville->count(), 3);

    // La ville choisie n'existe que chez un archivé : retour à « (Toutes) », un seul remplissage
    choisir(p.filtre_ville, "Oujda");
    EXPECT_EQ(p.identifiants, (QList<qint64>{oujda}));
    EXPECT_EQ(p._ville(), "Oujda");
    const int avant = p._remplissages;
    p.inclure_archives->setChecked(false);
    // Rebuilding the city list changes the combo box, which could trigger a fill of its own; the
    // counter proves that the single click leads to just one.
    EXPECT_EQ(p._remplissages, avant + 1);
    EXPECT_EQ(p.filtre_ville->currentText(), "(Toutes)");
    EXPECT_EQ(p.filtre_ville->findText("Oujda"), -1);
    EXPECT_EQ(p._ville(), "");
    EXPECT_EQ(p.identifiants, (QList<qint64>{rabat}));

    // « Actualiser » garde ville, commercial, activité et cases
    choisir(p.filtre_ville, "Rabat");
    choisir(p.filtre_commercial, "Nord");
    choisir(p.filtre_activite, "Tissage");
    // Only Alpha passes the three filters at this point, so row 0 is his.
    p._case_ligne(0)->setChecked(true);
    // The client is added directly to the database and the page isn't told; only the click on
    // bouton_actualiser brings it into view.
    client("Nouveau", "Rabat", "Nord");
    const int avant_actualiser = p._remplissages;
    p.bouton_actualiser->click();
    EXPECT_EQ(p._remplissages, avant_actualiser + 1);
    EXPECT_EQ(p.filtre_ville->currentText(), "Rabat");
    EXPECT_EQ(p.filtre_commercial->currentText(), "Nord");
    EXPECT_EQ(p.filtre_activite->currentText(), "Tissage");
    EXPECT_EQ(p.identifiants.size(), 2);
    EXPECT_TRUE(p.selection_ids.contains(rabat));
    // The rows are rebuilt by the refresh, so the checkbox is looked up again from the client id;
    // a row number or pointer kept from before could be wrong.
    EXPECT_TRUE(p._case_ligne(rang_de(p, rabat))->isChecked());
    EXPECT_EQ(p._description_filtres(), "Ville : Rabat · Commercial : Nord · Activité : Tissage · Toutes les années");
}

TEST_F(PageCA, PeriodeEtDescription)
{
    // The dates are relative to today's year because "auto" resolves to the current one; fixed
    // years would make the test expire.
    const int an = QDate::currentDate().year();
    const qint64 a = client("Alpha");
    // The three amounts tell which deliveries were counted: 10 is January of last year alone, 30
    // is all of last year, 400 is this year and 430 is everything.
    livraison(a, QStringLiteral("%1-01-05").arg(an - 1), 10.0);
    livraison(a, QStringLiteral("%1-06-01").arg(an - 1), 20.0);
    livraison(a, QStringLiteral("%1-01-05").arg(an), 400.0);
    OngletChiffreAffaires p;

    // With the period off, the year decides: a past year ends on 31 December, the current one has
    // no end, and typed dates are ignored. With the period on, the dates replace the year: last
    // year chosen with a start on 5 January of this year gives 400, not 30. An empty date means no
    // bound on that side.
    const struct {
        QString annee;
        bool periode;
        QString debut, fin;
        std::pair<QString, QString> attendu;
        QString description;
        double ca;
    } cas[] = {
        {QString::number(an), false, {}, {}, {QStringLiteral("%1-01-01").arg(an), ""},
         QStringLiteral("Année %1").arg(an), 400.0},
        {"auto", false, {}, {}, {QStringLiteral("%1-01-01").arg(an), ""}, QStringLiteral("Année %1").arg(an), 400.0},
        {QString::number(an - 1), false, {}, {},
         {QStringLiteral("%1-01-01").arg(an - 1), QStringLiteral("%1-12-31").arg(an - 1)},
         QStringLiteral("Année %1").arg(an - 1), 30.0},
        {QString::number(an - 1), true, {}, {}, {"", ""}, "du … au aujourd’hui", 430.0},
        {QString::number(an - 1), true, QStringLiteral("%1-01-05").arg(an), {},
         {QStringLiteral("%1-01-05").arg(an), ""}, QStringLiteral("du 05/01/%1 au aujourd’hui").arg(an), 400.0},
        {"toutes", true, QStringLiteral("%1-01-01").arg(an - 1), QStringLiteral("%1-03-31").arg(an - 1),
         {QStringLiteral("%1-01-01").arg(an - 1), QStringLiteral("%1-03-31").arg(an - 1)},
         QStringLiteral("du 01/01/%1 au 31/03/%1").arg(an - 1), 10.0},
        {"toutes", false, QStringLiteral("%1-01-05").arg(an), {}, {"", ""}, "Toutes les années", 430.0},
    };
    for (const auto &c : cas) {
        SCOPED_TRACE(c.description.toStdString());
        app::annee::definir(c.annee);
        p.date_debut->definir_iso(c.debut);
        p.date_fin->definir_iso(c.fin);
        p.filtre_periode->setChecked(c.periode);
        // setChecked() emits nothing when the state is unchanged, so the explicit refresh makes
        // sure that the checks read a fill made with the year, dates and checkbox of this case.
        p.rafraichir();
        EXPECT_EQ(p.date_debut->ligne->isEnabled(), c.periode);
        EXPECT_EQ(p._dates_selectionnees(), c.attendu);
        EXPECT_EQ(p._description_filtres(), c.description);
        EXPECT_EQ(p.filtres_resume->text(), c.description);
        EXPECT_DOUBLE_EQ(p._ca.at(a), c.ca);
    }
    // Décocher garde les dates tapées, dans des champs éteints
    EXPECT_EQ(p.date_debut->valeur_iso(), QStringLiteral("%1-01-05").arg(an));
    EXPECT_FALSE(p.date_debut->ligne->isEnabled());
}

TEST_F(PageCA, ClicsSurLesEnTetes)
{
    const qint64 a = client("straße", "Rabat", "Nord");
    const qint64 b = client("STRASSE Z", "", "");
    const qint64 c = client("Émile", "fès", "  ");
    const qint64 d = client("Aïcha", "Rabat", "est");
    livraison(a, "2026-01-01", 100.0);
    livraison(c, "2026-01-01", 100.0);
    OngletChiffreAffaires p;
    QHeaderView *entete = p.tableau->horizontalHeader();
    // Repli complet : « STRASSE Z » suit « straße » ; « Émile » suit « STRASSE Z » (É après S)
    EXPECT_EQ(p.identifiants, (QList<qint64>{d, a, b, c}));

    // The order of the clicks matters, since each starts from the sort left by the previous one:
    // clicking the same column again reverses it, another column starts ascending. Reversing the
    // city mirrors the whole order, so Aïcha and straße, both in Rabat, swap places. Reversing the
    // turnover keeps ties by name: a and c at 100, then d and b at 0.
    const struct {
        int colonne;
        QList<qint64> ordre;
        bool croissant;
    } clics[] = {
        {oca::COL_VILLE, {b, c, d, a}, true},       // ville vide d'abord, puis ville, puis nom
        {oca::COL_VILLE, {a, d, c, b}, false},      // second clic : sens inverse
        {oca::COL_CLIENT, {d, a, b, c}, true},      // autre colonne : croissant
        {oca::COL_CASE, {d, a, b, c}, true},        // « Sélectionner » ne change rien
        {oca::COL_COMMERCIAL, {d, a, b, c}, true},  // avec commercial d'abord, les sans à la fin
        {oca::COL_CA, {d, b, a, c}, true},          // égalités dans l'ordre des noms
        {oca::COL_CA, {a, c, d, b}, false},         // décroissant stable : égalités toujours par nom
    };
    for (const auto &clic : clics) {
        SCOPED_TRACE(clic.colonne);
        // Emitting the signal skips the header's own mouse handling, which would move the
        // indicator. The indicator read below is therefore the one set by the page.
        emit entete->sectionClicked(clic.colonne);
        EXPECT_EQ(p.identifiants, clic.ordre);
        // A click on COL_CASE must leave the previous sort in place, and in this table the click
        // before it was on COL_CLIENT.
        const int indicateur = clic.colonne == oca::COL_CASE ? oca::COL_CLIENT : clic.colonne;
        EXPECT_EQ(p._tri, std::make_pair(indicateur, clic.croissant));
        EXPECT_EQ(entete->sortIndicatorSection(), indicateur);
        EXPECT_EQ(entete->sortIndicatorOrder(), clic.croissant ? Qt::AscendingOrder : Qt::DescendingOrder);
    }
}

TEST_F(PageCA, GardesEtErreurDeDonnees)
{
    client("Alpha");
    OngletChiffreAffaires p;
    const int avant = p._remplissages;
    // Simulates a refresh already in progress. Each of the four entry points that follow must then
    // return without filling the table, which prevents a refresh from starting another one.
    p._actualisation = true;
    p.rafraichir();
    p.actualiser_complet();
    p._dates_modifiees();
    p.recherche->setText("x");
    EXPECT_EQ(p._remplissages, avant);
    // Reset by hand, otherwise the calls below would return early and never reach the damaged
    // database.
    p._actualisation = false;

    // The connection is closed first, so that the next read has to reopen the file and meets the
    // new content.
    app::base_donnees::fermer();
    {
        // The inner block destroys the QFile at its end, which writes out and closes the file
        // before the page tries to read it.
        QFile fichier(donnees_client() + "/ferolan.db");
        ASSERT_TRUE(fichier.open(QIODevice::WriteOnly | QIODevice::Truncate));
        fichier.write(QByteArray(8192, 'x'));
    }
    EXPECT_ANY_THROW(p.rafraichir());
    // The flag must come down even when an exception leaves the refresh. If it stayed up, every
    // later refresh would be skipped silently, as the first half of this test shows.
    EXPECT_FALSE(p._actualisation);
    EXPECT_ANY_THROW(p.actualiser_complet());
    EXPECT_FALSE(p._actualisation);

    // Closes again before deleting, in case the failed refreshes opened something, then starts
    // over with a new database. Alpha went away with the old file.
    app::base_donnees::fermer();
    ASSERT_TRUE(QFile::remove(donnees_client() + "/ferolan.db"));
    app::base_donnees::initialiser();
    client("Beta");
    // The field still holds the "x" typed while the flag was up, so clearing it is a real change
    // and triggers the fill. The same page must recover after the errors and show Beta alone.
    p.recherche->setText("");
    EXPECT_EQ(p.identifiants.size(), 1);
}

} // namespace

namespace {

// La page remplie se dessine dans les deux thèmes ; avec TAVU_CAPTURE, les images
// sont gardées (suffixes -clair et -sombre) pour être regardées
TEST_F(PageCA, PageDessinee)
{
    depot::definir_activites({"Tissage"});
    const qint64 a = client("Établissements Benali Frères", "Rabat", "Nord");
    livraison(a, "2026-01-10", 12345.6, "Tissage");
    livraison(client("Martin", "Fès"), "2026-01-11", 800.0);
    const qint64 z = client("Zorro", "Oujda", "Sud");
    livraison(z, "2026-01-12", 50.0);
    depot::archiver_client(z);
    for (const QString theme : {"clair", "sombre"}) {
        // The theme is applied before the page is built, and each theme gets a new page, so no
        // colour set by the previous pass remains.
        app::ui::theme::appliquer(theme);
        OngletChiffreAffaires p;
        p.resize(1366, 600);
        // The detail is off by default, with both summaries hidden; it is ticked so the drawing
        // isn't limited to the starting state.
        p.voir_detail->setChecked(true);
        p.show();
        p._case_ligne(0)->setChecked(true);
        // Lets the pending layout and paint events run before the capture.
        QCoreApplication::processEvents();
        const QImage image = p.grab().toImage();
        // Without the environment variable, this is the only check on the image: it proves that
        // the page can be drawn, not that it looks right.
        ASSERT_FALSE(image.isNull());
        if (const QString chemin = qEnvironmentVariable("TAVU_CAPTURE"); !chemin.isEmpty()) {
            // replace() modifies the string in place, hence the copy. With "page.png" the two
            // passes write "page-clair.png" and "page-sombre.png"; the path must contain ".png"
            // for the names to differ.
            EXPECT_TRUE(image.save(QString(chemin).replace(".png", "-" + theme + ".png")));
        }
    }
}

} // namespace
