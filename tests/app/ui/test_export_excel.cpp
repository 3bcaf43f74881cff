// Export d'un tableau affiché : conversion des textes, capture d'une vue,
// choix du tableau d'une page, classeur relu, noms, boîtes et échecs.
#include "app/ui/export_excel.h"

#include "app/tableur.h"
#include "support/boites_modales.h"
#include "support/donnees_test.h"
#include "support/modaux.h"
#include "support/styles_xlsx.h"

#include <QApplication>
#include <QDate>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QMainWindow>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardItemModel>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

#include <unistd.h>

namespace ex = app::ui::export_excel;
namespace tab = app::tableur;

// Page qui nomme son tableau principal.
class PageAvecTableau : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QTableWidget *tableau MEMBER tableau)
public:
    // Q_PROPERTY exposes this pointer by name through the meta-object, so code that holds a plain
    // QWidget can still read it. It stays null until a test sets it, and it owns nothing: the
    // tables belong to the page as its Qt children.
    QTableWidget *tableau = nullptr;
};

// Page qui fournit ses propres données d'export.
class PageSource : public QWidget, public ex::SourceExport {
    Q_OBJECT
public:
    // The rows hold the awkward cases on purpose: a number, a row of two invalid variants that
    // must survive the export, and a total without quantity. The slashes in the title matter too,
    // as sheet and file names have to replace them.
    ex::DonneesExport donnees_export() const override
    {
        return {QStringLiteral("Inventaire au 15/10/2026"),
                {QStringLiteral("Article"), QStringLiteral("Quantité")},
                {{QStringLiteral("Tube"), 3.0}, {QVariant(), QVariant()}, {QStringLiteral("Total"), QVariant()}}};
    }
};

namespace tavustock {
// Fenêtre du stock : sa classe est de l'espace de noms « tavustock ».
class FenetreFactice : public QMainWindow {
    Q_OBJECT
};
} // namespace tavustock

// Reçoit les adresses que l'export demande d'ouvrir.
class Ouvreur : public QObject {
    Q_OBJECT
public:
    // Kept in order of arrival, so a test can check both how many openings were requested and for
    // which file.
    QList<QUrl> adresses;
public slots:
    // QDesktopServices calls this slot by its name, given as a string to setUrlHandler. It must
    // therefore stay a slot that takes one QUrl, and a rename has to be made in both places.
    void ouvrir(const QUrl &adresse) { adresses << adresse; }
};

namespace {

// Year first, as in 2026-10-15, because the tests append this text to the titles to build the file
// names they expect.
QString aujourdhui() { return QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")); }

// mkpath also succeeds when the folder already exists, so each test can call this without caring
// about order. The folder is shared, which is why the tests write under different file names.
QString dossier_sortie()
{
    const QString d = tests::racine_temporaire() + QStringLiteral("/sorties");
    QDir().mkpath(d);
    return d;
}

// The column count comes from the headers, so no row may hold more texts than there are headers.
// Positions that a shorter row does not reach keep no item at all. The parent owns the table, and
// the table owns its items.
QTableWidget *table(QWidget *parent, const QStringList &entetes, const QList<QStringList> &lignes)
{
    auto *t = new QTableWidget(int(lignes.size()), int(entetes.size()), parent);
    t->setHorizontalHeaderLabels(entetes);
    for (int r = 0; r < lignes.size(); ++r)
        for (int c = 0; c < lignes[r].size(); ++c)
            t->setItem(r, c, new QTableWidgetItem(lignes[r][c]));
    return t;
}

// Boîte modale vue pendant un export : titre, texte, parent et curseur d'attente.
struct BoiteVue {
    QString titre, texte;
    // Only good for comparing addresses once the action is over, since the widget it points to may
    // have been destroyed by then.
    QWidget *parent = nullptr;
    bool curseur_attente = false;
    int nombre = 0;
};

// Runs an action that may block on a modal box and reports what the box looked like. The fields
// are overwritten on each call of the responder, so with several boxes they describe the last one,
// while the count comes from the responder itself.
BoiteVue pendant(const std::function<void()> &action)
{
    BoiteVue vue;
    // The responder has to exist before the action starts: a modal box runs its own event loop
    // inside the action, which would not return if nothing closed the box.
    tests::RepondeurModal repondeur([&](QWidget *w) {
        vue.titre = w->windowTitle();
        if (auto *b = qobject_cast<QMessageBox *>(w))
            vue.texte = b->text();
        vue.parent = w->parentWidget();
        // Sampled while the box is still on screen. The override cursor belongs to the whole
        // application, so reading it after the action would not tell what the user saw in front of
        // the box.
        vue.curseur_attente = QApplication::overrideCursor() != nullptr;
        // Closing ends the modal loop and lets the action carry on to its return value.
        w->close();
    });
    action();
    vue.nombre = repondeur.boites();
    return vue;
}

// Nom de fichier proposé par le dialogue d'enregistrement, qui est ensuite annulé.
QString proposition(const std::function<std::optional<QString>()> &action, QString *legende = nullptr)
{
    // Filled from inside the dialog callback and returned at the end. It stays empty if no file
    // dialog appears, which makes the caller's comparison fail.
    QString nom;
    tests::quand_modal<QFileDialog>([&](QFileDialog *f) {
        // The dialog gives full paths. value(0) yields an empty string on an empty list instead of
        // reading out of range, and QFileInfo then keeps the last path component.
        nom = QFileInfo(f->selectedFiles().value(0)).fileName();
        if (legende)
            *legende = f->windowTitle() + QStringLiteral(" | ") + f->nameFilters().join(u';');
        f->reject();
    });
    // The action runs here, once the callback is armed. Each caller thus also checks that a
    // cancelled dialog gives nullopt rather than a path.
    EXPECT_EQ(action(), std::nullopt);
    return nom;
}

} // namespace

// --- Conversion des textes affichés ---

TEST(ExportConvertir, NombresDatesEtTextes)
{
    struct Cas {
        QString texte;
        QVariant attendu;
    };
    // No-break space, narrow no-break space and the true minus sign are built from their code
    // points, because in the source they would look like an ordinary space and hyphen.
    const QString nbsp(QChar(0x00A0)), fine(QChar(0x202F)), moins(QChar(0x2212));
    const QString arabe = QString(QChar(0x0661)) + QChar(0x0662);  // « ١٢ » : 12
    // The pairs come in contrasts. "1 234,50 DH" is a number, but "1 23" stays text because its
    // last group has two digits. "1234.5" passes while "1 234.50" does not: a dot is refused next
    // to grouping spaces. "12DH" lacks the space before the unit, and 31/02/2026 has the right
    // shape but is no calendar day. Blank texts must give an invalid variant, not an empty string.
    const std::vector<Cas> cas = {
        {QStringLiteral("1 234,50 DH"), 1234.5},
        {moins + QStringLiteral("1 234,50 DH"), -1234.5},
        {QStringLiteral("-12"), -12.0},
        {QStringLiteral("12 345 678"), 12345678.0},
        {QStringLiteral("1234.5"), 1234.5},
        {QStringLiteral("1234,5"), 1234.5},
        {QStringLiteral("1") + nbsp + QStringLiteral("234,5"), 1234.5},
        {QStringLiteral("1") + fine + QStringLiteral("234") + fine + QStringLiteral("567"), 1234567.0},
        {QStringLiteral("12,5 m"), 12.5},
        {QStringLiteral("3 MAD"), 3.0},
        {QStringLiteral("15 %"), 15.0},
        {QStringLiteral("00123"), 123.0},
        {QStringLiteral("+7"), 7.0},
        {QStringLiteral("  42  "), 42.0},
        {arabe + QStringLiteral(",5"), 12.5},
        {QStringLiteral("15/10/2026"), QDate(2026, 10, 15)},
        {QStringLiteral("29/02/2024"), QDate(2024, 2, 29)},
        {QStringLiteral("12DH"), QStringLiteral("12DH")},
        {QStringLiteral("12 dh"), QStringLiteral("12 dh")},
        {QStringLiteral("1.234,50"), QStringLiteral("1.234,50")},
        {QStringLiteral("1 234.50"), QStringLiteral("1 234.50")},
        {QStringLiteral("1 23"), QStringLiteral("1 23")},
        {QStringLiteral("12,"), QStringLiteral("12,")},
        {QStringLiteral(",5"), QStringLiteral(",5")},
        {QStringLiteral("12 DH DH"), QStringLiteral("12 DH DH")},
        {QStringLiteral("31/02/2026"), QStringLiteral("31/02/2026")},
        {QStringLiteral("29/02/2026"), QStringLiteral("29/02/2026")},
        {QStringLiteral("5/10/2026"), QStringLiteral("5/10/2026")},
        {QStringLiteral("15/10/26"), QStringLiteral("15/10/26")},
        {QStringLiteral("15/10/2026 14:30"), QStringLiteral("15/10/2026 14:30")},
        {QStringLiteral(" Tube PVC "), QStringLiteral("Tube PVC")},
        {QStringLiteral("=1+1"), QStringLiteral("=1+1")},
        {QStringLiteral("   "), QVariant()},
        {nbsp + fine, QVariant()},
        {QString(), QVariant()},
    };
    for (const Cas &c : cas) {
        const QVariant v = ex::convertir(c.texte);
        // The type is compared apart from the value because QVariant equality accepts a match
        // between numeric types: an int 12 would equal 12.0. This line demands a real double, date
        // or string.
        EXPECT_EQ(v.typeId(), c.attendu.typeId()) << c.texte.toStdString();
        EXPECT_EQ(v, c.attendu) << c.texte.toStdString() << " -> " << v.toString().toStdString();
    }
    // An invalid variant must come back invalid, so an empty cell stays empty.
    EXPECT_FALSE(ex::convertir(QVariant()).isValid());
    EXPECT_EQ(ex::convertir(QVariant(7)), QVariant(7));  // pas un texte : rendu tel quel
}

// --- Capture d'une vue ---

TEST(ExportCapture, ColonnesEtLignesCommeAffichees)
{
    QWidget ecran;
    // Four columns by four rows, one row per case: a normal one, one to be hidden, one whose sole
    // content sits in the hidden column, and one with a zero amount. The last header is empty and
    // must still be captured.
    QTableWidget *t = table(&ecran, {QStringLiteral("Client"), QStringLiteral("Solde"), QStringLiteral("Caché"), QString()},
                            {{QStringLiteral("Alami"), QStringLiteral("1 234,50 DH"), QStringLiteral("x"), QStringLiteral("15/10/2026")},
                             {QStringLiteral("Masqué"), QStringLiteral("1"), QString(), QString()},
                             {QString(), QStringLiteral("  "), QStringLiteral("seulement caché"), QString()},
                             {QStringLiteral("Zéro"), QStringLiteral("0,00"), QString(), QString()}});
    // Hiding uses logical indexes, while moveSection below takes visual positions. The two agree
    // until the first move, so column 2 is "Caché" here.
    t->setColumnHidden(2, true);
    t->setRowHidden(1, true);
    t->horizontalHeader()->moveSection(1, 0);  // « Solde » affiché en premier
    const ex::Capture c = ex::donnees_du_tableau(t);
    EXPECT_EQ(c.entetes, (QStringList{QStringLiteral("Solde"), QStringLiteral("Client"), QString()}));
    // Two of four rows remain. "Masqué" is hidden, and the third row is blank once its hidden cell
    // is ignored. "Zéro" stays, since "0,00" becomes the value 0.0 and not an empty cell.
    ASSERT_EQ(c.lignes.size(), 2);
    // Values follow the displayed order, amount before name, and are already converted: a double,
    // a text and a date.
    EXPECT_EQ(c.lignes[0], (QVariantList{1234.5, QStringLiteral("Alami"), QDate(2026, 10, 15)}));
    EXPECT_EQ(c.lignes[1], (QVariantList{0.0, QStringLiteral("Zéro"), QVariant()}));

    // Un modèle qui range un nombre dans le rôle d'affichage.
    QStandardItemModel modele(1, 2);
    // A double placed in the display role must come out unchanged, while the text next to it goes
    // through the conversion and becomes 3.0.
    modele.setData(modele.index(0, 0), 12.5, Qt::DisplayRole);
    modele.setData(modele.index(0, 1), QStringLiteral("3 MAD"), Qt::DisplayRole);
    // Declared after both the screen and the model, the view is destroyed first. It leaves its
    // parent's child list in time, so the parent does not try to delete an object that lives on
    // the stack.
    QTableView vue(&ecran);
    vue.setModel(&modele);
    const ex::Capture n = ex::donnees_du_tableau(&vue);
    // The model has no header labels, so Qt supplies the column numbers, counted from 1.
    EXPECT_EQ(n.entetes, (QStringList{QStringLiteral("1"), QStringLiteral("2")}));
    ASSERT_EQ(n.lignes.size(), 1);
    EXPECT_EQ(n.lignes[0], (QVariantList{12.5, 3.0}));
}

// --- Tableau principal d'une page ---

TEST(ExportTableauPrincipal, MembreVisiblePuisPlusGrandAvecModele)
{
    EXPECT_EQ(ex::tableau_principal(nullptr), nullptr);
    // Gives a view a square size, so its area is the side squared, and a wanted visibility. A
    // child marked visible only counts as visible once its page is shown, hence the show() before
    // each check.
    const auto poser = [](QTableView *t, int cote, bool visible) {
        t->setGeometry(0, 0, cote, cote);
        t->setVisible(visible);
        return t;
    };
    {
        PageAvecTableau page;
        page.resize(800, 800);
        // 100 x 100 is 10,000 against 90,000 for the other table: the named member must win in
        // spite of its smaller area. The cast is needed because the helper returns a QTableView.
        page.tableau = qobject_cast<QTableWidget *>(poser(new QTableWidget(2, 2, &page), 100, true));
        poser(new QTableWidget(2, 2, &page), 300, true);
        page.show();
        EXPECT_EQ(ex::tableau_principal(&page), page.tableau);  // le membre visible gagne
    }
    {
        PageAvecTableau page;
        page.resize(800, 800);
        // The named member is hidden here, so it loses its priority although it is larger than the
        // visible tables that have a model.
        page.tableau = qobject_cast<QTableWidget *>(poser(new QTableWidget(2, 2, &page), 400, false));
        poser(new QTableView(&page), 500, true);  // sans modèle : jamais
        // The expected winner: 150 x 150 gives 22,500, ahead of 14,400 for the side of 120. The
        // view of side 500 is out of the contest for want of a model.
        QTableView *moyen = poser(new QTableWidget(2, 2, &page), 150, true);
        poser(new QTableWidget(2, 2, &page), 150, true);  // même aire : le premier trouvé reste
        poser(new QTableWidget(2, 2, &page), 120, true);
        page.show();
        EXPECT_EQ(ex::tableau_principal(&page), moyen);
    }
    {
        QWidget page;
        page.resize(800, 800);
        poser(new QTableWidget(2, 2, &page), 100, false);
        QTableView *grand = poser(new QTableWidget(2, 2, &page), 200, false);
        // Larger than the two tables but without a model: the rule that excludes such views must
        // hold for hidden ones as well.
        poser(new QTableView(&page), 300, false);
        page.show();
        EXPECT_EQ(ex::tableau_principal(&page), grand);  // rien de visible : le plus grand caché
    }
    {
        QWidget page;
        new QTableView(&page);
        page.show();
        // With no candidate that has a model the answer is null, not the empty view.
        EXPECT_EQ(ex::tableau_principal(&page), nullptr);
    }
}

// Checks that a page able to supply its own data takes over from the table it contains. The search
// goes up from the given widget through its parents, then the workbook is written and read back.
TEST(ExportSourcePersonnalisee, LaPageDonneSonPropreEnregistrement)
{
    QWidget fenetre;
    auto *page = new PageSource;
    // The window becomes the owner of the page and deletes it with its own children.
    page->setParent(&fenetre);
    // An intermediate widget, so that the source is not the direct parent of the table and the
    // search has to climb two levels.
    auto *cadre = new QWidget(page);
    QTableWidget *t = table(cadre, {QStringLiteral("Ignorée")}, {{QStringLiteral("ligne du tableau")}});
    EXPECT_EQ(ex::_source_personnalisee(t), page);
    // The window sits above the page, and the search does not go down into children, so nothing is
    // found from there.
    EXPECT_EQ(ex::_source_personnalisee(&fenetre), nullptr);
    EXPECT_EQ(ex::_source_personnalisee(nullptr), nullptr);

    const QString chemin = dossier_sortie() + QStringLiteral("/source.xlsx");
    // Both the given title and the table's content must be absent from the result: the page's
    // title, headers and rows replace them.
    EXPECT_EQ(ex::exporter(&fenetre, t, QStringLiteral("Titre ignoré"), nullptr, chemin, false), chemin);
    const auto feuilles = tab::classeur_xlsx(chemin);
    ASSERT_EQ(feuilles.size(), 1u);
    // A sheet name may not contain slashes, so each one becomes a space. The title cell below
    // keeps them.
    EXPECT_EQ(feuilles[0].nom, QStringLiteral("Inventaire au 15 10 2026"));
    const tab::Lignes &l = feuilles[0].lignes;
    ASSERT_EQ(l.size(), 7u);  // titre, date, vide, en-têtes, trois lignes (la vide comprise)
    EXPECT_EQ(tab::texte(l[0][0]), QStringLiteral("Inventaire au 15/10/2026"));
    EXPECT_EQ(tab::texte(l[3][0]), QStringLiteral("Article"));
    EXPECT_EQ(tab::texte(l[4][0]), QStringLiteral("Tube"));
    EXPECT_EQ(tab::texte(l[4][1]), QStringLiteral("3"));
    // The reader may return a blank row as no cells or as one empty cell. The size is tested
    // first, otherwise l[5][0] could read out of range.
    EXPECT_TRUE(l[5].empty() || tab::est_vide(l[5][0]));  // la ligne vide est gardée
    EXPECT_EQ(tab::texte(l[6][0]), QStringLiteral("Total"));
}

// --- Classeur écrit ---

TEST(ExportClasseur, MiseEnFormeEtValeursRelues)
{
    // Writes ten data rows of known types, then reads the file twice: once for its values, once
    // for its styles.
    const QString chemin = dossier_sortie() + QStringLiteral("/clients.xlsx");
    QList<QVariantList> lignes;
    for (int i = 0; i < 9; ++i)
        lignes << QVariantList{QStringLiteral("Client %1").arg(i), 1234.5 + i, QDate(2026, 10, 1 + i)};
    // The last row holds the special values: a text that looks like a formula, an integer variant,
    // and a date with a time.
    lignes << QVariantList{QStringLiteral("=1+1"), QVariant(qlonglong(42)), QDateTime(QDate(2026, 10, 15), QTime(14, 30))};
    ex::ecrire_xlsx(chemin, QStringLiteral("TavuClient - Clients"),
                    {QStringLiteral("Nom"), QStringLiteral("Solde"), QStringLiteral("Date")}, lignes);

    const auto feuilles = tab::classeur_xlsx(chemin);
    ASSERT_EQ(feuilles.size(), 1u);
    const tab::Lignes &l = feuilles[0].lignes;
    // Four leading rows (title, export date, blank, headers) plus ten data rows. Data row i is
    // therefore at index 4 + i, and the special row at index 13, which is Excel row 14.
    ASSERT_EQ(l.size(), 14u);
    EXPECT_EQ(tab::texte(l[0][0]), QStringLiteral("TavuClient - Clients"));
    // The time of export changes on each run, so the shape of the line is checked and not its
    // value. The anchors rule out extra text on either side.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Exporté le \\d\\d/\\d\\d/\\d{4} à \\d\\d:\\d\\d$"))
                    .match(tab::texte(l[1][0]))
                    .hasMatch())
        << tab::texte(l[1][0]).toStdString();
    EXPECT_TRUE(l[2].empty() || tab::est_vide(l[2][0]));
    EXPECT_EQ(tab::texte(l[3][2]), QStringLiteral("Date"));
    EXPECT_EQ(l[4][1], tab::Valeur(1234.5));
    // std::get throws if the cell does not hold a date, so this also proves that the date was not
    // written as text.
    EXPECT_EQ(std::get<QDateTime>(l[4][2]).date(), QDate(2026, 10, 1));
    EXPECT_EQ(tab::texte(l[13][0]), QStringLiteral("=1+1"));  // reste un texte
    EXPECT_EQ(tab::texte(l[13][1]), QStringLiteral("42"));
    // The reader returns times in UTC. The expected value is built in UTC as well, because
    // QDateTime compares instants and a local 14:30 could differ.
    EXPECT_EQ(std::get<QDateTime>(l[13][2]), QDateTime(QDate(2026, 10, 15), QTime(14, 30), Qt::UTC));

    const tests::ClasseurRelu s = tests::lire_styles_xlsx(chemin);
    ASSERT_EQ(s.feuilles.size(), 1u);
    EXPECT_TRUE(s.style(0, "A1").gras);
    EXPECT_EQ(s.style(0, "A1").taille, 13);
    EXPECT_TRUE(s.style(0, "A2").italique);
    EXPECT_EQ(s.style(0, "A2").couleur, QStringLiteral("666666"));
    // Row 4 holds the headers. Each column is checked, so a style applied to the first cell alone
    // would not pass.
    for (const char *ref : {"A4", "B4", "C4"}) {
        const tests::StyleRelu e = s.style(0, ref);
        EXPECT_TRUE(e.gras) << ref;
        EXPECT_EQ(e.couleur, QStringLiteral("FFFFFF")) << ref;
        EXPECT_EQ(e.fond, QStringLiteral("00708F")) << ref;
        EXPECT_EQ(e.vertical, QStringLiteral("center")) << ref;
        EXPECT_TRUE(e.retour_ligne) << ref;
        EXPECT_EQ(e.format, QString()) << ref;
    }
    EXPECT_EQ(s.style(0, "A5").format, QString());
    // Amounts get grouping and two decimals, so 1234.5 shows as a full amount while the stored
    // value stays 1234.5.
    EXPECT_EQ(s.style(0, "B5").format, QStringLiteral("#,##0.00"));
    EXPECT_EQ(s.style(0, "C5").format, QStringLiteral("DD/MM/YYYY"));
    EXPECT_EQ(s.style(0, "B14").format, QString());  // entier : sans format
    // A date with a time gets the same day format. The hour is kept in the value, as checked
    // above, but is not displayed.
    EXPECT_EQ(s.style(0, "C14").format, QStringLiteral("DD/MM/YYYY"));
    // The pane is named by its first scrolling cell: A5 means that rows 1 to 4 stay in view.
    EXPECT_EQ(s.feuilles[0].volet, QStringLiteral("A5"));
    // The filter runs from the header row to the last data row: 4 + 10 = 14.
    EXPECT_EQ(s.feuilles[0].filtre, QStringLiteral("A4:C14"));
    // Excel expects a hidden defined name beside a sheet's filter. The value reader does not show
    // it, so the raw workbook part is searched.
    EXPECT_TRUE(tests::membre_xlsx(chemin, QStringLiteral("xl/workbook.xml")).contains("_xlnm._FilterDatabase"));

    // Sans ligne : titre, date et en-têtes, aucun filtre.
    const QString vide = dossier_sortie() + QStringLiteral("/vide.xlsx");
    // An empty title and no data. The four leading rows are still written, the sheet falls back to
    // a default name, and the pane keeps its place.
    ex::ecrire_xlsx(vide, QString(), {QStringLiteral("Nom")}, {});
    EXPECT_EQ(tab::classeur_xlsx(vide)[0].lignes.size(), 4u);
    const tests::ClasseurRelu sv = tests::lire_styles_xlsx(vide);
    EXPECT_EQ(sv.feuilles[0].nom, QStringLiteral("Tableau"));
    EXPECT_EQ(sv.feuilles[0].filtre, QString());
    EXPECT_EQ(sv.feuilles[0].volet, QStringLiteral("A5"));
}

TEST(ExportClasseur, LargeursDesColonnes)
{
    const QString chemin = dossier_sortie() + QStringLiteral("/largeurs.xlsx");
    const QString long_entete(80, u'E');
    // Each column isolates one case: a header longer than the texts' limit, a short header over
    // empty cells, a very long text, an amount, a date, an integer zero and a decimal zero.
    ex::ecrire_xlsx(chemin, QStringLiteral("Largeurs"),
                    {long_entete, QStringLiteral("N°"), QStringLiteral("Texte"), QStringLiteral("M"),
                     QStringLiteral("J"), QStringLiteral("Z"), QStringLiteral("Zéro")},
                    {{QString(), QVariant(), QString(100, u'x'), 1234.5, QDate(2026, 10, 15), QVariant(qlonglong(0)), 0.0},
                     {QString(), QString(), QStringLiteral("court"), -1.0, QVariant(), QVariant(qlonglong(0)), QVariant()}});
    const auto largeurs = tests::lire_styles_xlsx(chemin).feuilles.at(0).largeurs;
    // Keys are column numbers from 1. The widths fit a length plus 2: header 80 gives 82, the text
    // of 100 is held to 60 and gives 62, an amount shown in eight characters gives 10, a
    // ten-character date gives 12. Short contents are raised to 8.
    const std::map<int, double> attendu = {{1, 82}, {2, 8}, {3, 62}, {4, 10}, {5, 12}, {6, 8}, {7, 8}};
    EXPECT_EQ(largeurs, attendu);
}

// --- Noms de feuille et de fichier ---

TEST(ExportNoms, FeuilleEtFichierProposes)
{
    struct Cas {
        QString titre, feuille, fichier;
    };
    const QString date = QLatin1Char(' ') + aujourdhui() + QStringLiteral(".xlsx");
    // Sheet and file names follow different rules. Brackets become spaces in the sheet but stay in
    // the file name, where the other forbidden characters turn into dashes. The sheet is cut at 31
    // characters, the file name is not. A title of three spaces stays as it is for the sheet,
    // whereas the file name trims it and falls back to "tableau".
    const std::vector<Cas> cas = {
        {QStringLiteral("Stock / dépôt"), QStringLiteral("Stock   dépôt"), QStringLiteral("Stock - dépôt") + date},
        {QStringLiteral("a[b]c*d?e\\f:g"), QStringLiteral("a b c d e f g"), QStringLiteral("a[b]c-d-e-f-g") + date},
        {QStringLiteral("  <Relevé>|\"x\"  "), QStringLiteral("  <Relevé>|\"x\"  "), QStringLiteral("-Relevé---x-") + date},
        {QString(40, u'a'), QString(31, u'a'), QString(40, u'a') + date},
        {QString(), QStringLiteral("Tableau"), QStringLiteral("tableau") + date},
        {QStringLiteral("   "), QStringLiteral("   "), QStringLiteral("tableau") + date},
    };
    QTemporaryDir maison(tests::dossier_tmp() + QStringLiteral("/maison-XXXXXX"));
    // The proposed folder depends on HOME, so the test points it at an empty directory and does
    // not depend on the account that runs it.
    tests::VariableTemporaire home("HOME", maison.path());
    for (const Cas &c : cas) {
        EXPECT_EQ(ex::_nom_feuille(c.titre), c.feuille) << c.titre.toStdString();
        EXPECT_EQ(ex::_chemin_propose(c.titre), maison.path() + QLatin1Char('/') + c.fichier) << c.titre.toStdString();
    }
    // Created after the loop, as the order is part of the test: without a Documents folder the
    // proposal lies directly in the home, and with one it moves inside.
    ASSERT_TRUE(QDir(maison.path()).mkdir(QStringLiteral("Documents")));
    EXPECT_EQ(ex::_chemin_propose(QStringLiteral("TavuClient - Clients")),
              maison.path() + QStringLiteral("/Documents/TavuClient - Clients ") + aujourdhui() + QStringLiteral(".xlsx"));
}

// --- Dialogue, confirmation et ouverture ---

TEST(ExportCommande, DialogueEnregistrementEtExtension)
{
    QWidget ecran;
    QTableWidget *t = table(&ecran, {QStringLiteral("Nom")}, {{QStringLiteral("Alami")}});
    QTemporaryDir maison(tests::dossier_tmp() + QStringLiteral("/maison-XXXXXX"));
    tests::VariableTemporaire home("HOME", maison.path());

    QString legende;
    EXPECT_EQ(proposition([&] { return ex::exporter(&ecran, t, QStringLiteral("Clients")); }, &legende),
              QStringLiteral("Clients ") + aujourdhui() + QStringLiteral(".xlsx"));
    EXPECT_EQ(legende, QStringLiteral("Exporter vers Excel | Excel (*.xlsx)"));
    // A cancelled dialog must leave no file behind in the proposed folder.
    EXPECT_TRUE(QDir(maison.path()).entryList(QDir::Files).isEmpty());

    // Le nom choisi sans extension la reçoit ; « .XLSX » est gardé.
    const QString choisi = dossier_sortie() + QStringLiteral("/rapport");
    QString titre_fin;
    tests::quand_modal<QFileDialog>([&](QFileDialog *f) {
        f->selectFile(choisi);
        // Armed inside the file dialog's callback, because the confirmation box appears only after
        // that dialog has been accepted.
        tests::quand_modal<QMessageBox>([&](QMessageBox *b) {
            titre_fin = b->windowTitle();
            b->close();
        });
        // accept is protected in QFileDialog, so it is reached by name through the meta-object.
        // The queued call runs after this callback has returned, back in the dialog's event loop.
        QMetaObject::invokeMethod(f, "accept", Qt::QueuedConnection);
    });
    // The returned path is that of the file really written, with the extension added, not the name
    // chosen in the dialog.
    EXPECT_EQ(ex::exporter(&ecran, t, QStringLiteral("Clients")), choisi + ".xlsx");
    EXPECT_EQ(titre_fin, QStringLiteral("Exporté vers Excel"));
    EXPECT_TRUE(QFileInfo::exists(choisi + ".xlsx"));
    EXPECT_EQ(ex::exporter(&ecran, t, QStringLiteral("Clients"), nullptr, choisi + ".XLSX", false), choisi + ".XLSX");
}

TEST(ExportCommande, ConfirmationEtOuvertureDuFichier)
{
    QWidget ecran;
    QList<QStringList> lignes;
    for (int i = 0; i < 12; ++i)
        lignes << QStringList{QStringLiteral("Client %1").arg(i)};
    QTableWidget *t = table(&ecran, {QStringLiteral("Nom")}, lignes);
    const QString chemin = dossier_sortie() + QStringLiteral("/confirme.xlsx");
    Ouvreur ouvreur;
    // Diverts file addresses to the test object, so that no spreadsheet program is launched.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &ouvreur, "ouvrir");

    // Same export twice, with one button each time. Closing must open nothing and the other button
    // must open the file once, which is why a single address is expected after both rounds.
    for (const QString &bouton : {QStringLiteral("Fermer"), QStringLiteral("Ouvrir dans Excel")}) {
        QString titre, texte;
        QStringList boutons;
        tests::quand_modal<QMessageBox>([&](QMessageBox *b) {
            titre = b->windowTitle();
            texte = b->text();
            // Texts and roles are collected in a first pass, since a click in the second one
            // closes the box.
            for (QAbstractButton *a : b->buttons())
                boutons << a->text() + QLatin1Char(':') + QString::number(b->buttonRole(a));
            for (QAbstractButton *a : b->buttons())
                if (a->text() == bouton)
                    a->click();
        });
        EXPECT_EQ(ex::exporter(&ecran, t, QStringLiteral("Clients"), nullptr, chemin, true), chemin);
        EXPECT_EQ(titre, QStringLiteral("Exporté vers Excel"));
        // The count is that of the data rows; the header is not included.
        EXPECT_EQ(texte, QStringLiteral("12 ligne(s) exportée(s) :\n") + chemin);
        EXPECT_EQ(boutons, (QStringList{QStringLiteral("Ouvrir dans Excel:%1").arg(QMessageBox::AcceptRole),
                                        QStringLiteral("Fermer:%1").arg(QMessageBox::RejectRole)}));
    }
    // The handler holds a pointer to the local object, so it must be removed before that object
    // goes out of scope.
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    EXPECT_EQ(ouvreur.adresses, (QList<QUrl>{QUrl::fromLocalFile(chemin)}));

    // Sans confirmation : le chemin, aucune boîte.
    const BoiteVue rien = pendant([&] { EXPECT_EQ(ex::exporter(&ecran, t, "Clients", nullptr, chemin, false), chemin); });
    EXPECT_EQ(rien.nombre, 0);
}

TEST(ExportCommande, EchecsAnnoncesSansCurseurDAttente)
{
    QWidget ecran;
    QTableWidget *t = table(&ecran, {QStringLiteral("Nom")}, {{QStringLiteral("Alami")}});
    const QString fichier = dossier_sortie() + QStringLiteral("/ordinaire");
    {
        // An ordinary file that the export then treats as a folder. Creating x.xlsx under it fails
        // for every account, root included, unlike a simple permission.
        QFile f(fichier);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    const BoiteVue sous = pendant([&] {
        EXPECT_EQ(ex::exporter(&ecran, t, "T", nullptr, fichier + QStringLiteral("/x.xlsx"), false), std::nullopt);
    });
    EXPECT_EQ(sous.titre, QStringLiteral("Exporter vers Excel"));
    // The rest of the message comes from the underlying error, so only the fixed start is
    // compared.
    EXPECT_TRUE(sous.texte.startsWith(QStringLiteral("L'export a échoué : "))) << sous.texte.toStdString();
    EXPECT_EQ(sous.parent, &ecran);
    EXPECT_FALSE(sous.curseur_attente);
    // Checked a second time after the return: the wait cursor must be gone both in front of the
    // box and once the export has ended.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    const BoiteVue sans = pendant([&] {
        // A page without a table, combined with a null table, leaves the export nothing to write.
        // It must say so and create no file.
        QWidget vide(&ecran);
        EXPECT_EQ(ex::exporter(&ecran, nullptr, "T", &vide, dossier_sortie() + "/rien.xlsx", false), std::nullopt);
    });
    EXPECT_EQ(sans.titre, QStringLiteral("Exporter vers Excel"));
    EXPECT_EQ(sans.texte, QStringLiteral("Il n'y a pas de tableau à exporter sur cet écran."));
    EXPECT_FALSE(QFileInfo::exists(dossier_sortie() + "/rien.xlsx"));
}

TEST(ExportCommande, AccesRefuseAuFichier)
{
    QWidget ecran;
    QTableWidget *t = table(&ecran, {QStringLiteral("Nom")}, {{QStringLiteral("Alami")}});
    const QString chemin = dossier_sortie() + QStringLiteral("/ouvert.xlsx");
    {
        // The block closes the file, so the old content is on disk before the protection is
        // applied.
        QFile f(chemin);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("ancien");
    }
    // Hors root, un fichier en lecture seule ; root passe outre : fichier immuable.
    const bool root = ::geteuid() == 0;
    if (root) {
        // The immutable flag depends on the file system and on the rights of the process. If it
        // cannot be set the case cannot be reproduced, so the test is skipped rather than failed.
        if (QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), chemin}) != 0)
            GTEST_SKIP() << "chattr indisponible";
    } else {
        QFile::setPermissions(chemin, QFileDevice::ReadOwner);
    }
    const BoiteVue vue = pendant([&] { EXPECT_EQ(ex::exporter(&ecran, t, "T", nullptr, chemin, false), std::nullopt); });
    // Removed before the checks, because an ASSERT that fails leaves the function at once and
    // would leave a file that cannot be deleted.
    if (root)
        QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), chemin});
    EXPECT_EQ(vue.titre, QStringLiteral("Exporter vers Excel"));
    EXPECT_EQ(vue.texte, QStringLiteral("Impossible d'écrire le fichier : il est peut-être déjà ouvert dans Excel. "
                                        "Fermez-le puis recommencez."));
    EXPECT_FALSE(vue.curseur_attente);
    QFile f(chemin);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // A refused write must not have truncated the file: the previous content is still whole.
    EXPECT_EQ(f.readAll(), "ancien");
}

// --- Page courante d'une fenêtre ---

TEST(ExportOngletCourant, TitreSelonLaFenetreEtSaPage)
{
    const QString date = QLatin1Char(' ') + aujourdhui() + QStringLiteral(".xlsx");
    {
        // The application prefix comes from the namespace of the class: this one gives
        // "TavuStock", while the plain QMainWindow below gives "TavuClient".
        tavustock::FenetreFactice f;
        auto *onglets = new QTabWidget;
        // The tab widget is found by this object name. Without it the export would work on the
        // central widget and the window title, as in the second block.
        onglets->setObjectName(QStringLiteral("onglets"));
        f.setCentralWidget(onglets);
        onglets->addTab(new QWidget, QStringLiteral("Articles"));
        auto *stock = new QWidget;
        table(stock, {QStringLiteral("Article")}, {{QStringLiteral("Tube")}});
        onglets->addTab(stock, QStringLiteral("Stock"));
        onglets->setCurrentIndex(1);
        f.setWindowTitle(QStringLiteral("Ignoré"));
        f.show();
        // The name joins the prefix and the tab's label. The window title is set to a different
        // text to prove that it plays no part.
        EXPECT_EQ(proposition([&] { return ex::exporter_onglet_courant(&f); }), QStringLiteral("TavuStock - Stock") + date);

        // Une page qui fournit ses données : son titre l'emporte.
        auto *source = new PageSource;
        table(source, {QStringLiteral("Article")}, {{QStringLiteral("Tube")}});
        onglets->addTab(source, QStringLiteral("Inventaire"));
        onglets->setCurrentIndex(2);
        // Neither the prefix nor the tab label remains, and the slashes of the page's title become
        // dashes in the file name.
        EXPECT_EQ(proposition([&] { return ex::exporter_onglet_courant(&f); }),
                  QStringLiteral("Inventaire au 15-10-2026") + date);
    }
    {
        QMainWindow f;  // sans « onglets » : la zone centrale et le titre de la fenêtre
        auto *centre = new QWidget;
        table(centre, {QStringLiteral("Date")}, {{QStringLiteral("15/10/2026")}});
        f.setCentralWidget(centre);
        f.setWindowTitle(QStringLiteral("Relevé"));
        f.show();
        EXPECT_EQ(proposition([&] { return ex::exporter_onglet_courant(&f); }), QStringLiteral("TavuClient - Relevé") + date);
    }
}

// --- Relecture par un tableur ---

TEST(ExportLibreOffice, NombresEtDatesRelusParCalc)
{
    if (QStandardPaths::findExecutable(QStringLiteral("soffice")).isEmpty())
        GTEST_SKIP() << "LibreOffice absent";
    QWidget ecran;
    QTableWidget *t = table(&ecran, {QStringLiteral("Nom"), QStringLiteral("Solde"), QStringLiteral("Date")},
                            {{QStringLiteral("=1+1"), QStringLiteral("1 234,50 DH"), QStringLiteral("15/10/2026")},
                             {QStringLiteral("Zéro"), QStringLiteral("0,00"), QString()}});
    const QString dossier = dossier_sortie();
    const QString chemin = dossier + QStringLiteral("/calc.xlsx");
    ASSERT_EQ(ex::exporter(&ecran, t, QStringLiteral("Calc"), nullptr, chemin, false), chemin);
    QProcess p;
    // A separate user profile keeps the conversion away from the settings and from a LibreOffice
    // session that may already be running.
    p.start(QStringLiteral("soffice"),
            {QStringLiteral("-env:UserInstallation=file://") + tests::racine_temporaire() + QStringLiteral("/profil_lo"),
             QStringLiteral("--headless"), QStringLiteral("--convert-to"),
             // UTF-8, cases écrites comme affichées
             QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,true"), QStringLiteral("--outdir"),
             dossier, chemin});
    ASSERT_TRUE(p.waitForFinished(110000));
    // The converter names its output after the input's base name, so calc.xlsx gives calc.csv in
    // the same folder.
    QFile csv(dossier + QStringLiteral("/calc.csv"));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly)) << p.readAllStandardError().toStdString();
    const QStringList lignes = QString::fromUtf8(csv.readAll()).split(QRegularExpression(QStringLiteral("\r?\n")));
    ASSERT_GE(lignes.size(), 6);
    EXPECT_EQ(lignes[0], QStringLiteral("Calc,,"));
    EXPECT_EQ(lignes[3], QStringLiteral("Nom,Solde,Date"));
    // The formula-like text comes back as written and not as 2. The amount is quoted because its
    // displayed form contains a comma, which is also the separator.
    EXPECT_EQ(lignes[4], QStringLiteral("=1+1,\"1,234.50\",15/10/2026"));
    EXPECT_EQ(lignes[5], QStringLiteral("Zéro,0.00,"));
}

#include "test_export_excel.moc"
