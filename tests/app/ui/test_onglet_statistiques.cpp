// Page « Statistiques » : construction, période, recherche et notes, cellules, filtres,
// résumé, impression et base illisible.
#include "app/ui/onglet_statistiques.h"

#include "app/annee.h"
#include "app/base_donnees.h"
#include "app/config.h"
#include "app/dates_interne.h"
#include "app/depot_clients.h"
#include "app/depot_listes.h"
#include "app/depot_operations.h"
#include "app/depot_test.h"
#include "app/ui/impression_interne.h"
#include "app/ui/theme.h"
#include "app/ui/widgets.h"
#include "support/modaux.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPdfDocument>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTextDocument>

namespace depot = app::depot;
namespace os = app::ui::onglet_statistiques;
namespace w = app::ui::widgets;
using commun::Enregistrement;
using os::OngletStatistiques;

namespace {

// Checks the client statistics page by storing clients and operations through the depot, building
// an OngletStatistiques on top, and reading back its table, its `_lignes`, its summary labels and
// its printed HTML. Data mostly goes in before the page is constructed, because the tests read the
// table straight after construction without a refresh. The working year and the forced current
// date live outside the page, so SetUp fixes the first and TearDown clears the second. The summary
// test differs: it hands made-up rows directly to the page instead of going through the database.
class PageStatistiques : public tests::BaseClientPrete {
protected:
    void SetUp() override
    {
        BaseClientPrete::SetUp();
        // With "toutes" both period bounds are empty, so operations dated 2025 are counted
        // whatever year the tests run in.
        app::annee::definir(QStringLiteral("toutes"));
    }
    void TearDown() override
    {
        // Done here rather than at the end of a test, so that a failed assertion cannot leave a
        // forced date behind for the next one.
        app::dates::_fixer_aujourdhui(std::nullopt);
        BaseClientPrete::TearDown();
    }

    // Returns the new id, which the operation helpers below need. An omitted city or salesperson
    // is stored as an empty text.
    static qint64 client(const QString &nom, const QString &ville = {}, const QString &commercial = {})
    {
        return depot::creer_client({{"nom", nom}, {"ville", ville}, {"commercial", commercial}});
    }
    static void livraison(qint64 id, const QString &date, double montant)
    {
        depot::creer_operation(id, {{"date_operation", date}, {"type_operation", "Livraison"},
                                    {"montant_livraison", montant}});
    }
    static void encaissement(qint64 id, const QString &date, double montant)
    {
        depot::creer_operation(id, {{"date_operation", date}, {"type_operation", "Encaissement"},
                                    {"mode_paiement", "Espèce"}, {"montant_paye", montant}});
    }
    // An unpaid cheque takes two operations: the payment, then an "Impayé" with the same cheque
    // number and amount. The pair counts as one unpaid item on the page, so two calls give a count
    // of 2, not 4.
    static void impaye(qint64 id, const QString &numero, double montant)
    {
        for (const char *type : {"Paiement", "Impayé"})
            depot::creer_operation(id, {{"date_operation", "2025-03-01"},
                                        {"type_operation", type},
                                        {"mode_paiement", "Chèque à vue"},
                                        {"numero_cheque", numero},
                                        {"montant_paye", montant},
                                        {"date_echeance", "2025-03-05"},
                                        {"statut_paiement", "En attente"}});
    }
    // Rows move with the sort order, so cells are found by client name rather than by a fixed
    // index. An absent name gives -1, for which QTableWidget returns a null item; callers that
    // dereference it must pass a name that is on screen.
    static int rang_de(const OngletStatistiques &p, const QString &nom)
    {
        for (int r = 0; r < p.tableau->rowCount(); ++r)
            if (p.tableau->item(r, os::COL_CLIENT)->text() == nom)
                return r;
        return -1;
    }
    // Follows the order on screen, so comparing the list checks the sort as well as the content.
    // Trimming keeps cell padding out of the comparison.
    static QStringList colonne(const OngletStatistiques &p, int c)
    {
        QStringList l;
        for (int r = 0; r < p.tableau->rowCount(); ++r)
            l << p.tableau->item(r, c)->text().trimmed();
        return l;
    }
    // Builds one row with the keys the summary reads. An invalid QVariant for `delai` or `note`
    // stands for "none". The number of receipts follows from the amount: 1 when something was
    // received, otherwise 0.
    static Enregistrement ligne(const QString &nom, const QString &commercial, double ca, const QVariant &delai,
                                double encaisse, qint64 impayes, const QVariant &note)
    {
        return {{"client_nom", nom}, {"ville", ""}, {"commercial", commercial}, {"ca", ca},
                {"delai_moyen", delai}, {"nb_encaisses", qint64(encaisse > 0 ? 1 : 0)},
                {"montant_encaisse", encaisse}, {"nb_impayes", impayes}, {"montant_impaye", 0.0}, {"note", note}};
    }
};

TEST_F(PageStatistiques, NouvellePage)
{
    // The smaller turnover is inserted first, so the expected order "Gros", "Petit" cannot come
    // from insertion order.
    livraison(client("Petit"), "2025-01-01", 100.0);
    livraison(client("Gros"), "2025-01-01", 900.0);
    OngletStatistiques p;
    QStringList entetes;
    for (int c = 0; c < p.tableau->columnCount(); ++c)
        entetes << p.tableau->horizontalHeaderItem(c)->text();
    EXPECT_EQ(entetes, (QStringList{"Client", "Ville", "Commercial", "CA (DH)", "Délai de paiement (j)",
                                    "Encaissements", "Impayés", "Encaissé (DH)", "Note /100"}));
    EXPECT_TRUE(p.tableau->horizontalHeaderItem(os::COL_DELAI)->toolTip().startsWith("Jours entre la date"));
    EXPECT_TRUE(p.tableau->horizontalHeaderItem(os::COL_NOTE)->toolTip().startsWith("Note sur 100, à parts"));
    EXPECT_EQ(p.tableau->horizontalHeader()->sortIndicatorSection(), os::COL_CA);
    EXPECT_EQ(p.tableau->horizontalHeader()->sortIndicatorOrder(), Qt::DescendingOrder);
    EXPECT_EQ(colonne(p, os::COL_CLIENT), (QStringList{"Gros", "Petit"}));
    // The date fields stay disabled until the period box is ticked.
    EXPECT_FALSE(p.date_debut->ligne->isEnabled());
    EXPECT_FALSE(p.inclure_archives->isChecked());
    EXPECT_EQ(p.recherche->placeholderText(), "Rechercher un client…");
    EXPECT_EQ(p.filtre_ville->currentText(), "(Toutes)");
    EXPECT_EQ(p.filtre_commercial->currentText(), "(Tous)");
}

TEST_F(PageStatistiques, Periode)
{
    OngletStatistiques p;
    const int an = QDate::currentDate().year();
    app::annee::definir(QString::number(an));
    // The current year gives only a start bound; its end stays open as an empty string.
    EXPECT_EQ(p._dates_filtre(), std::make_pair(QStringLiteral("%1-01-01").arg(an), QString()));
    app::annee::definir("toutes");
    EXPECT_EQ(p._dates_filtre(), std::make_pair(QString(), QString()));
    p.filtre_periode->setChecked(true);
    EXPECT_TRUE(p.date_debut->ligne->isEnabled());
    // Ticking the box while the dates are blank limits nothing: both bounds stay empty.
    EXPECT_EQ(p._dates_filtre(), std::make_pair(QString(), QString()));
    p.filtre_periode->setChecked(false);

    // « Cette année » suit le jour, pas l'année de travail
    app::annee::definir("2023");
    app::dates::_fixer_aujourdhui(QDate(2025, 6, 15));
    p._periode_annee();
    // The chosen period wins over the working year 2023 and runs to 31 December, not just to the
    // forced date of 15 June.
    EXPECT_EQ(p._dates_filtre(), std::make_pair(QString("2025-01-01"), QString("2025-12-31")));

    // « Ce mois » : deux lectures depuis une case décochée, une depuis une case cochée
    app::dates::_fixer_aujourdhui(QDate(2024, 2, 10));
    p.filtre_periode->setChecked(false);
    // `_requetes` counts reads since the page was built, so only differences are compared.
    int avant = p._requetes;
    p.bouton_mois->click();
    // 2024 is a leap year, so the last day must be computed as the 29th.
    EXPECT_EQ(p._dates_filtre(), std::make_pair(QString("2024-02-01"), QString("2024-02-29")));
    EXPECT_EQ(p._requetes, avant + 2);
    // The first click left the box ticked, which is the starting state needed for the single-read
    // case.
    avant = p._requetes;
    p.bouton_mois->click();
    EXPECT_EQ(p._requetes, avant + 1);
}

TEST_F(PageStatistiques, RechercheEtNotesRecalculees)
{
    const qint64 dupont = client("DUPONT");
    livraison(dupont, "2025-01-01", 1000.0);
    encaissement(dupont, "2025-01-31", 1000.0);
    const qint64 ledupont = client("Ledupont");
    livraison(ledupont, "2025-01-01", 1000.0);
    encaissement(ledupont, "2025-01-11", 500.0);
    // Martin has the shortest delay (1 day against 10 and 30) and the largest receipts (2000).
    // Notes are relative to the clients listed, so leaving him out of the search has to move
    // DUPONT's note.
    const qint64 martin = client("Martin");
    livraison(martin, "2025-01-01", 1000.0);
    encaissement(martin, "2025-01-02", 2000.0);
    OngletStatistiques p;
    const QString note_avant = p.tableau->item(rang_de(p, "DUPONT"), os::COL_NOTE)->text();
    // The search ignores outer spaces and case and matches inside a name, which is why "Ledupont"
    // is found too.
    p.recherche->setText(" dup ");
    EXPECT_EQ(p._lignes.size(), 2);
    EXPECT_EQ(p._lignes[0].valeur("client_nom").toString(), "DUPONT");
    EXPECT_EQ(p._lignes[1].valeur("client_nom").toString(), "Ledupont");
    EXPECT_NE(p.tableau->item(rang_de(p, "DUPONT"), os::COL_NOTE)->text(), note_avant);
}

TEST_F(PageStatistiques, TexteDuDelai)
{
    // One decimal with a comma and no thousands separator. 12.25 is an exact tie and goes to the
    // even digit, 12,2; 0.45 is stored slightly above its decimal value and goes up to 0,5. A tiny
    // negative keeps its sign, and no delay gives a dash.
    const struct {
        std::optional<double> delai;
        QString texte;
    } cas[] = {{3, "3,0"},     {12.25, "12,2"},         {0.45, "0,5"}, {-1.5, "-1,5"},
               {-0.04, "-0,0"}, {1000000, "1000000,0"}, {std::nullopt, "—"}};
    for (const auto &c : cas)
        EXPECT_EQ(os::_texte_delai(c.delai), c.texte) << c.texte.toStdString();
}

TEST_F(PageStatistiques, CellulesCouleursEtTri)
{
    // Délais pondérés : 60 ; 59,96 ; 60,04 ; -0,5 ; aucun
    const struct {
        const char *nom;
        // Each delay is weighted by the amount received. "Juste sous": (59 × 4 + 60 × 96) / 100 =
        // 59.96. "Juste au-dessus": (60 × 96 + 61 × 4) / 100 = 60.04. "En avance": (-1 × 50 + 0 ×
        // 50) / 100 = -0.5.
        QList<std::pair<int, double>> encaissements;  // (jour après la livraison, montant)
    } clients[] = {{"Soixante", {{60, 100}}},
                   {"Juste sous", {{59, 4}, {60, 96}}},
                   {"Juste au-dessus", {{60, 96}, {61, 4}}},
                   {"En avance", {{-1, 50}, {0, 50}}},
                   {"Sans délai", {}}};
    const QDate livre(2025, 1, 2);
    for (const auto &c : clients) {
        const qint64 id = client(c.nom);
        livraison(id, livre.toString(Qt::ISODate), 100.0);
        for (const auto &[jour, montant] : c.encaissements)
            encaissement(id, livre.addDays(jour).toString(Qt::ISODate), montant);
    }
    const qint64 deux_impayes = client("Deux impayés");
    impaye(deux_impayes, "1", 1000.0);
    impaye(deux_impayes, "2", 500.0);

    OngletStatistiques p;
    // The ordinary text colour is read from a cell with no delay instead of being written here, so
    // the comparison does not depend on the theme.
    const QColor normal = p.tableau->item(rang_de(p, "Sans délai"), os::COL_DELAI)->foreground().color();
    // The colour depends on the exact delay, not on the rounded text: three clients show "60,0",
    // but only 60.04 is past the limit and gets the "proche" colour. Exactly 60 stays ordinary,
    // and a negative delay gets "avance".
    const struct {
        const char *nom;
        QString texte;
        std::optional<QColor> couleur;
    } attendus[] = {{"Soixante", "60,0", std::nullopt},
                    {"Juste sous", "60,0", std::nullopt},
                    {"Juste au-dessus", "60,0", w::couleur("proche")},
                    {"En avance", "-0,5", w::couleur("avance")},
                    {"Sans délai", "—", std::nullopt}};
    for (const auto &a : attendus) {
        SCOPED_TRACE(a.nom);
        const QTableWidgetItem *item = p.tableau->item(rang_de(p, a.nom), os::COL_DELAI);
        EXPECT_EQ(item->text(), a.texte);
        EXPECT_EQ(item->foreground().color(), a.couleur.value_or(normal));
    }
    // The cell shows how many items are unpaid and the tooltip their total, 1000 + 500. A client
    // with none has an empty tooltip.
    const QTableWidgetItem *impayes = p.tableau->item(rang_de(p, "Deux impayés"), os::COL_IMPAYES);
    EXPECT_EQ(impayes->text(), "2");
    EXPECT_EQ(impayes->foreground().color(), w::couleur("alerte"));
    EXPECT_EQ(impayes->toolTip(), "1 500,00 DH");
    EXPECT_EQ(p.tableau->item(rang_de(p, "Soixante"), os::COL_IMPAYES)->toolTip(), "");

    // Missing values go to the unfavourable end: a missing delay sorts after the longest one, a
    // missing note before the lowest.
    p.tableau->sortItems(os::COL_DELAI, Qt::AscendingOrder);
    EXPECT_EQ(colonne(p, os::COL_DELAI).last(), "—");
    p.tableau->sortItems(os::COL_NOTE, Qt::AscendingOrder);
    EXPECT_EQ(colonne(p, os::COL_NOTE).first(), "—");
}

TEST_F(PageStatistiques, FiltresVillesEtCommerciaux)
{
    depot::definir_commerciaux({"Nord"});
    client("Alpha", "Rabat", "Nord");
    // A salesperson made only of spaces must count as none, so Beta is the row expected under the
    // "no salesperson" filter below.
    client("Beta", "Fès", "  ");
    const qint64 archive = client("Omar", "Oujda");
    depot::archiver_client(archive);
    OngletStatistiques p;
    EXPECT_EQ(p.ville_choisie(), "");
    // The city list is drawn from the clients on view: while archives are excluded, the city of an
    // archived client is not offered.
    EXPECT_EQ(p.filtre_ville->findText("Oujda"), -1);

    p.filtre_commercial->setCurrentIndex(p.filtre_commercial->findData(app::config::FILTRE_SANS_COMMERCIAL));
    EXPECT_EQ(w::commercial_choisi(p.filtre_commercial), app::config::FILTRE_SANS_COMMERCIAL);
    EXPECT_EQ(colonne(p, os::COL_CLIENT), QStringList{"Beta"});
    // Without this reset, the final count of 2 would fail, since the filter would still hide
    // Alpha.
    p.filtre_commercial->setCurrentIndex(0);

    p.inclure_archives->setChecked(true);
    p.filtre_ville->setCurrentIndex(p.filtre_ville->findText("Oujda"));
    EXPECT_EQ(p.ville_choisie(), "Oujda");
    EXPECT_EQ(colonne(p, os::COL_CLIENT), QStringList{"Omar"});
    // Unticking the box removes Oujda from the city list, so the city filter falls back to
    // "(Toutes)" as well. Both changes must cost a single read, and the two active clients, Alpha
    // and Beta, come back.
    const int avant = p._requetes;
    p.inclure_archives->setChecked(false);
    EXPECT_EQ(p._requetes, avant + 1);
    EXPECT_EQ(p.filtre_ville->currentText(), "(Toutes)");
    EXPECT_EQ(p.tableau->rowCount(), 2);
}

TEST_F(PageStatistiques, Resume)
{
    // With no clients the count is still written, but the recap stays empty.
    OngletStatistiques p;
    EXPECT_EQ(p.resume->text(), "0 client(s) affiché(s)");
    EXPECT_EQ(p.recap->text(), "");

    // The best client is the one with the highest note, 80, even though Beta has more turnover.
    // Nord adds up to 3000 + 500 = 3500. The average delay is weighted by receipts: (10 × 800 + 40
    // × 200) / 1000 = 16; Gamma has no delay and received nothing, so it does not weigh in.
    p._mettre_a_jour_resume({ligne("Alpha Bois", "  ", 1000, 10.0, 800, 0, qint64(80)),
                             ligne("Beta Fer", "Nord", 3000, 40.0, 200, 1, qint64(55)),
                             ligne("Gamma Plast", "Nord", 500, QVariant(), 0, 2, qint64(12))});
    EXPECT_EQ(p.resume->text(), "3 client(s) affiché(s)");
    EXPECT_EQ(p.recap->text(), "Meilleur client : <b>Alpha Bois</b> (note 80/100, encaissé 800,00 DH, délai 10,0 j, "
                               "0 impayé(s))   ·   Meilleur commercial : <b>Nord</b> (3 500,00 DH)   ·   Délai de "
                               "paiement moyen : <b>16,0 j</b>");

    // Aucune note, totaux égaux (le premier rencontré), délais sans encaissement
    p._mettre_a_jour_resume({ligne("A", "Sud", 100, 5.0, 0, 0, QVariant()),
                             ligne("B", "Nord", 100, QVariant(), 0, 0, QVariant())});
    // Each part of the recap vanishes when it has nothing to show. A has a delay of 5 but no
    // receipts, so the total weight is zero and no average can be computed.
    EXPECT_EQ(p.recap->text(), "Meilleur commercial : <b>Sud</b> (100,00 DH)");

    // Noms échappés : « Fer <Bois> » s'affiche tel quel
    p._mettre_a_jour_resume({ligne("Fer <Bois>", "A&B", 100, QVariant(), 0, 0, qint64(50))});
    // The recap is rich text, so a raw "<Bois>" would be taken for a tag and disappear. The delay
    // is also left out of the brackets for a client that has none.
    EXPECT_TRUE(p.recap->text().startsWith("Meilleur client : <b>Fer &lt;Bois&gt;</b> (note 50/100, encaissé 0,00 DH, "
                                           "0 impayé(s))"));
    EXPECT_TRUE(p.recap->text().contains("<b>A&amp;B</b>"));
}

TEST_F(PageStatistiques, Impression)
{
    livraison(client("Alpha", "Rabat", "Nord"), "2025-01-01", 500.0);
    livraison(client("Beta"), "2025-01-01", 1500.0);
    const int an = QDate::currentDate().year();
    OngletStatistiques p;
    QTextDocument document;
    document.setHtml(p._html_impression());
    const QString texte = document.toPlainText();
    EXPECT_TRUE(texte.contains("Statistiques clients"));
    // With no period in force, the line ends right after the count.
    EXPECT_TRUE(texte.contains("2 client(s)\n"));
    // L'ordre de _lignes (les noms), pas le tri de l'écran (CA décroissant)
    EXPECT_EQ(colonne(p, os::COL_CLIENT), (QStringList{"Beta", "Alpha"}));
    EXPECT_LT(texte.indexOf("Alpha"), texte.indexOf("Beta"));
    EXPECT_TRUE(texte.contains("500,00 DH"));
    EXPECT_TRUE(texte.contains("—"));
    EXPECT_TRUE(texte.contains("Meilleur commercial"));

    app::annee::definir(QString::number(an));
    document.setHtml(p._html_impression());
    // The period is worked out when the HTML is built: changing the working year is enough, with
    // no call to `rafraichir` here. The open end is printed as "…".
    EXPECT_TRUE(document.toPlainText().contains(QStringLiteral("2 client(s) — Du 01/01/%1 au …\n").arg(an)));

    QTemporaryDir dossier;
    const QString chemin = dossier.filePath("stat.pdf");
    app::ui::impression::_ecrire_pdf(p._html_impression(), chemin, 150);
    QPdfDocument pdf(nullptr);
    ASSERT_EQ(pdf.load(chemin), QPdfDocument::Error::None);
    QString lu;
    for (int i = 0; i < pdf.pageCount(); ++i)
        lu += pdf.getAllText(i).text();
    // Text extracted from a PDF can carry layout spaces and line breaks, so all whitespace goes
    // and the expected words are written joined up.
    lu.remove(QRegularExpression("\\s"));
    EXPECT_TRUE(lu.contains("Alpha"));
    EXPECT_TRUE(lu.contains("Beta"));
    EXPECT_TRUE(lu.contains("Meilleurcommercial"));

    QString titre;
    // Prepared before the click, because the print dialog blocks until it is closed; rejecting it
    // lets `click()` return.
    tests::quand_modal<QDialog>([&](QDialog *d) {
        titre = d->windowTitle();
        d->reject();
    });
    p.bouton_imprimer->click();
    EXPECT_EQ(titre, "Statistiques");
}

TEST_F(PageStatistiques, BaseIllisible)
{
    livraison(client("Alpha"), "2025-01-01", 500.0);
    OngletStatistiques p;
    const QString recap = p.recap->text();
    // Closes the connection so that the next read has to open the file again and meets the damaged
    // content.
    app::base_donnees::fermer();
    {
        QFile fichier(donnees_client() + "/ferolan.db");
        ASSERT_TRUE(fichier.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // Filler bytes that do not form a database, so reading must fail instead of returning an
        // empty result.
        fichier.write(QByteArray(8192, 'x'));
    }
    // The error reaches the caller, and the page must keep what it showed before: the row,
    // `_lignes`, the recap and the count. A refresh therefore has to finish reading before it
    // changes anything.
    EXPECT_ANY_THROW(p.rafraichir());
    EXPECT_EQ(p.tableau->rowCount(), 1);
    EXPECT_EQ(p._lignes.size(), 1);
    EXPECT_EQ(p.recap->text(), recap);
    EXPECT_EQ(p.resume->text(), "1 client(s) affiché(s)");
    // Drops any connection the failed read opened on the damaged file before TearDown runs.
    app::base_donnees::fermer();
}

// La page remplie se dessine dans les deux thèmes ; avec TAVU_CAPTURE, les images sont
// gardées (suffixes -clair et -sombre) pour être regardées
TEST_F(PageStatistiques, PageDessinee)
{
    // Three different situations to draw: a payment 77 days after delivery, one after 10 days, and
    // an unpaid cheque.
    const qint64 a = client("Établissements Benali Frères", "Rabat", "Nord");
    livraison(a, "2025-01-02", 12345.6);
    encaissement(a, "2025-03-20", 10000.0);
    const qint64 b = client("Martin", "Fès");
    livraison(b, "2025-01-02", 800.0);
    encaissement(b, "2025-01-12", 800.0);
    impaye(client("Zorro", "Oujda", "Sud"), "9", 450.0);
    for (const QString theme : {"clair", "sombre"}) {
        // Applied before the page is built, so that colours chosen during construction belong to
        // the right theme.
        app::ui::theme::appliquer(theme);
        OngletStatistiques p;
        p.resize(1366, 600);
        p.show();
        // Lets the pending show and layout events run before the image is taken.
        QCoreApplication::processEvents();
        const QImage image = p.grab().toImage();
        ASSERT_FALSE(image.isNull());
        if (const QString chemin = qEnvironmentVariable("TAVU_CAPTURE"); !chemin.isEmpty()) {
            // The theme goes in front of the extension: "page.png" becomes "page-sombre.png". The
            // given path must contain ".png", otherwise both themes would write to the same name.
            EXPECT_TRUE(image.save(QString(chemin).replace(".png", "-" + theme + ".png")));
        }
    }
}

} // namespace
