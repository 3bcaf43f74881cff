// Fiche client : remplissage du tableau (report, textes, marques, couleurs,
// ordre des échéances), ligne choisie, lignes d'un même titre éclairées et
// actions offertes selon la ligne.
#include "app/ui/onglet_fiche_client.h"

#include "app/calculs.h"
#include "app/config.h"
#include "app/depot_operations.h"
#include "app/operations_test.h"
#include "app/ui/widgets.h"
#include "serveur_reseau.h"
#include "support/ecriture_test.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QJsonObject>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace fc = app::ui::onglet_fiche_client;
namespace config = app::config;
namespace widgets = app::ui::widgets;
using commun::Enregistrement;
using fc::OngletFicheClient;

namespace {

// Positions of the columns in the table, which follow fc::COLONNES. Inserting or moving a column
// there means renumbering these constants, or the tests would read the neighbouring cells.
constexpr int C_DATE = 0, C_BL = 1, C_TYPE = 2, C_METRAGE = 5, C_PRIX = 6, C_MONTANT = 7, C_MODE = 8,
              C_NUMERO = 9, C_ECHEANCE = 10, C_PAYE = 11, C_STATUT = 12, C_SOLDE = 13, C_INSTANCE = 14,
              C_REMISE = 17, C_NOTES = 20;

// Base fixture for the table tests. Operations are stored with op(), the page is filled by
// remplir(), and rows are then found by operation id and not by position, because the opening row
// and the sort order move them.
class TableauFiche : public tests::BaseOperations {
protected:
    void SetUp() override
    {
        tests::BaseOperations::SetUp();
        client = ajouter_client("Alpha");
    }
    void TearDown() override
    {
        // The active session is global. It is removed here so that a role set by compte() does not
        // carry over into the next test.
        serveur_reseau::definir_session_active(nullptr);
        tests::BaseOperations::TearDown();
    }

    // Makes a session with the given role the active one, so the page can be tested with limited
    // rights. The rows are stored before this call in the test that uses it.
    static void compte(const QString &role)
    {
        serveur_reseau::definir_session_active(std::make_shared<serveur_reseau::Session>(
            QStringLiteral("http://127.0.0.1:8091"), QStringLiteral("jeton"),
            QJsonObject{{QStringLiteral("nom_utilisateur"), QStringLiteral("test")}, {QStringLiteral("role"), role}},
            true));
    }

    qint64 op(const Enregistrement &champs) { return ajouter_operation(client, champs); }

    // Remplit le tableau comme le rafraîchissement, signaux bloqués, avec la fiche de la période
    void remplir(OngletFicheClient &page, const QString &debut = {}, const QString &fin = {},
                 double solde_initial = 0.0, double instance_initiale = 0.0)
    {
        // Does the work of a refresh by hand, so that a test can choose the period and the
        // starting balances directly and not through the controls of the page.
        page.client_id = client;
        const QList<Enregistrement> operations = app::depot::lister_operations(client);
        // The sheet covers the period, while the unfiltered list of operations is passed along
        // with it to the table.
        const app::calculs::FicheClient fiche =
            app::calculs::preparer_fiche(operations, debut, fin, solde_initial, instance_initiale);
        // Filling must not run the selection handler on a half-built table. The former state is
        // kept and put back afterwards, in case the signals were already blocked.
        const bool bloques = page.tableau->blockSignals(true);
        // The last argument says that there is a starting balance. It gives an opening row even
        // when the period has no start date.
        page._remplir_tableau(fiche, operations, debut, solde_initial != 0.0 || instance_initiale != 0.0);
        page.tableau->blockSignals(bloques);
    }

    // Looks for the id stored under Qt::UserRole in the first column and returns -1 when the
    // operation is not shown. Validity is tested first because the opening row has no id, and an
    // invalid value would convert to 0.
    static int rang(OngletFicheClient &page, qint64 id)
    {
        for (int r = 0; r < page.tableau->rowCount(); ++r)
            if (QTableWidgetItem *item = page.tableau->item(r, 0))
                if (item->data(Qt::UserRole).isValid() && item->data(Qt::UserRole).toLongLong() == id)
                    return r;
        return -1;
    }
    // Reports a missing row as a test failure and returns nullptr. This suits rows that must be
    // shown; to check that a row is absent, rang() is compared with -1.
    static QTableWidgetItem *cellule(OngletFicheClient &page, qint64 id, int col)
    {
        const int r = rang(page, id);
        EXPECT_GE(r, 0) << "opération " << id << " absente";
        return r < 0 ? nullptr : page.tableau->item(r, col);
    }
    static QString texte(OngletFicheClient &page, qint64 id, int col)
    {
        QTableWidgetItem *item = cellule(page, id, col);
        // A marker, not an empty text, because many tests expect empty cells and would otherwise
        // accept a missing one.
        return item ? item->text() : QStringLiteral("<absente>");
    }
    // Ids from top to bottom, as displayed. The opening row has no id and is skipped.
    static QList<qint64> ordre(OngletFicheClient &page)
    {
        QList<qint64> ids;
        for (int r = 0; r < page.tableau->rowCount(); ++r)
            if (QTableWidgetItem *item = page.tableau->item(r, 0); item && item->data(Qt::UserRole).isValid())
                ids << item->data(Qt::UserRole).toLongLong();
        return ids;
    }
    // Choisit la ligne comme un clic : le gestionnaire de sélection s'exécute
    static void choisir(OngletFicheClient &page, qint64 id)
    {
        const int r = rang(page, id);
        ASSERT_GE(r, 0);
        // ClearAndSelect with Rows replaces the previous selection by the whole row. The signals
        // are not blocked here, so the buttons and the highlighting follow the new choice.
        page.tableau->setCurrentCell(r, 0, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    // Colours are looked up by name in the application's own palette, so the tests check the role
    // of a colour and not its exact value.
    static QColor teinte(const char *nom) { return widgets::couleur(QString::fromUtf8(nom)); }

    // Le menu reconstruit comme à l'ouverture : textes, « | » pour un séparateur, « (x) » désactivé
    static QStringList entrees(QPushButton *bouton)
    {
        QMenu *menu = bouton->menu();
        if (!menu)
            return {QStringLiteral("<pas de menu>")};
        // The entries are built when the menu is about to open. Sending the signal is enough to
        // rebuild them for the chosen row without putting a popup on screen.
        emit menu->aboutToShow();
        QStringList textes;
        for (QAction *a : menu->actions())
            textes << (a->isSeparator() ? QStringLiteral("|") : a->isEnabled() ? a->text() : "(" + a->text() + ")");
        return textes;
    }

    qint64 client = 0;
};

// --- Report et lignes ---

TEST_F(TableauFiche, ReportSelonLaPeriodeEtLeSoldeDeDepart)
{
    // A delivery of 1 000 in January and a payment of 300 in February: the balance is 1 000 before
    // February and 700 after the payment. The table below relies on both figures.
    op({{"date_operation", "2026-01-10"}, {"montant_livraison", 1000.0}, {"numero_bl", "1"}});
    const qint64 paiement = op({{"type_operation", "Paiement"}, {"date_operation", "2026-02-10"},
                                {"mode_paiement", "Espèce"}, {"montant_paye", 300.0}, {"statut_paiement", "Encaissé"}});

    // One period and its starting balance, with the expected number of rows and the content of the
    // opening row. A premiere of 0 means that the position of the first operation is not checked.
    struct Cas {
        const char *nom;
        QString debut, fin;
        double solde_initial;
        int lignes;
        QString report;  // vide : pas de report
        QString solde, instance;
        qint64 premiere;
    };
    // June has no operation, so the opening row stands alone with 1 000 - 300 = 700. February
    // opens at 1 000 and shows the payment under it. Without a start date, an opening row appears
    // only if there is a starting balance, here 250, followed by the two operations.
    const QList<Cas> cas{
        {"période vide", "2026-06-01", "2026-06-30", 0.0, 1, "Report à l'ouverture", "700,00 DH", "700,00 DH", 0},
        {"période de février", "2026-02-01", "2026-02-28", 0.0, 2, "Report à l'ouverture", "1 000,00 DH",
         "1 000,00 DH", paiement},
        {"toutes les années, solde de départ", "", "", 250.0, 3, "Solde de départ", "250,00 DH", "250,00 DH", 0},
        {"ni début ni départ", "", "", 0.0, 2, "", "", "", 0},
    };
    for (const Cas &c : cas) {
        SCOPED_TRACE(c.nom);
        OngletFicheClient page;
        remplir(page, c.debut, c.fin, c.solde_initial, c.solde_initial);
        QTableWidget *t = page.tableau;
        ASSERT_EQ(t->rowCount(), c.lignes);
        if (c.report.isEmpty()) {
            // Without an opening row, the first row is already an operation and so carries an id.
            ASSERT_TRUE(t->item(0, 0)->data(Qt::UserRole).isValid());
            continue;
        }
        for (int col = 0; col < t->columnCount(); ++col) {
            QTableWidgetItem *item = t->item(0, col);
            ASSERT_NE(item, nullptr);
            // Enabled and nothing else: these cells can be neither selected nor edited.
            EXPECT_EQ(item->flags(), Qt::ItemIsEnabled);
            EXPECT_TRUE(item->font().bold());
            EXPECT_EQ(item->background().color(), teinte("fond_report"));
            EXPECT_EQ(item->foreground().color(), page.palette().color(QPalette::Text));
            EXPECT_FALSE(item->data(Qt::UserRole).isValid());
            if (col != C_TYPE && col != C_SOLDE && col != C_INSTANCE) {
                // Apart from the label and the two balances, the opening row stays blank.
                EXPECT_TRUE(item->text().isEmpty()) << col;
            }
        }
        EXPECT_EQ(t->item(0, C_TYPE)->text(), c.report);
        EXPECT_EQ(t->item(0, C_SOLDE)->text(), c.solde);
        EXPECT_EQ(t->item(0, C_INSTANCE)->text(), c.instance);
        EXPECT_EQ(t->item(0, C_SOLDE)->textAlignment(), int(Qt::AlignRight | Qt::AlignVCenter));
        if (c.premiere) {
            EXPECT_EQ(rang(page, c.premiere), 1);
        }

        // La ligne de report ne désigne aucune opération
        t->setCurrentCell(0, 0);
        // The row can become the current one from code. What matters is that it yields no
        // operation, so an action cannot apply to it.
        EXPECT_EQ(t->currentRow(), 0);
        EXPECT_FALSE(page._id_operation_selectionnee().has_value());
        EXPECT_FALSE(page.operation_selectionnee().has_value());
    }
}

// Checks the text of ordinary cells, then their alignment and colours, on three rows: a complete
// delivery, a row whose values are unreadable or empty, and a cancelled delivery note.
TEST_F(TableauFiche, TextesEtAlignementsDesCellules)
{
    const qint64 livraison = op({{"date_operation", "2026-01-05"},
                                 {"numero_bl", "12"},
                                 {"article", "Tissu"},
                                 {"metrage", 10.0},
                                 {"prix_unitaire", 150.0},
                                 {"remise", 0.0},
                                 {"montant_livraison", 1500.0},
                                 {"notes", "à livrer"}});
    // Three ways of having no amount are mixed on purpose: zero, null and empty text. They must
    // look the same in the table.
    const qint64 nul = op({{"date_operation", "bientôt"}, {"type_operation", "Avoir financier"},
                           {"metrage", 0.0}, {"montant_livraison", QVariant()}, {"montant_paye", ""}});
    const qint64 annule = op({{"date_operation", "2026-01-06"}, {"type_operation", "BL annulé"},
                              {"numero_bl", "13"}, {"montant_livraison", 200.0}});
    OngletFicheClient page;
    remplir(page);

    EXPECT_EQ(texte(page, livraison, C_DATE), "05/01/2026");
    EXPECT_EQ(texte(page, livraison, C_BL), "12");
    EXPECT_EQ(texte(page, livraison, C_METRAGE), "10,00");
    EXPECT_EQ(texte(page, livraison, C_PRIX), "150,00");
    EXPECT_EQ(texte(page, livraison, C_MONTANT), "1 500,00 DH");
    EXPECT_EQ(texte(page, livraison, C_REMISE), "");
    EXPECT_EQ(texte(page, livraison, C_SOLDE), "1 500,00 DH");
    EXPECT_EQ(texte(page, livraison, C_INSTANCE), "1 500,00 DH");
    EXPECT_EQ(texte(page, livraison, C_NOTES), "à livrer");
    // Une date illisible telle que stockée ; zéros et vides sans texte
    EXPECT_EQ(texte(page, nul, C_DATE), "bientôt");
    for (int col : {C_METRAGE, C_MONTANT, C_PAYE, C_PRIX})
        EXPECT_EQ(texte(page, nul, col), "") << col;
    // Un BL annulé n'a ni solde ni instance
    EXPECT_EQ(texte(page, annule, C_SOLDE), "");
    EXPECT_EQ(texte(page, annule, C_INSTANCE), "");
    // The amount of a cancelled note remains readable; it is left out of the balances, whose cells
    // stay empty.
    EXPECT_EQ(texte(page, annule, C_MONTANT), "200,00 DH");

    const int droite = int(Qt::AlignRight | Qt::AlignVCenter);
    for (int col = 0; col < fc::COLONNES.size(); ++col) {
        // Numeric columns and the two balances are right-aligned. Comparing the two booleans also
        // catches a text column that would be right-aligned by mistake.
        const bool a_droite = fc::CHAMPS_NUMERIQUES.contains(fc::COLONNES[col]) || col == C_SOLDE || col == C_INSTANCE;
        EXPECT_EQ(cellule(page, livraison, col)->textAlignment() == droite, a_droite) << col;
        // Cellules ordinaires, la mise en ordre est celle du tableau
        EXPECT_TRUE(cellule(page, livraison, col)->flags() & Qt::ItemIsSelectable) << col;
    }

    // Couleurs : type en gras de sa couleur, solde en couleur de dette, bande sur la première cellule
    QTableWidgetItem *type = cellule(page, livraison, C_TYPE);
    EXPECT_EQ(type->foreground().color(), teinte("type_livraison"));
    EXPECT_TRUE(type->font().bold());
    EXPECT_EQ(cellule(page, livraison, C_SOLDE)->foreground().color(), teinte("dette"));
    // The coloured band is stored as a colour name, hence the comparison with name().
    EXPECT_EQ(cellule(page, livraison, 0)->data(widgets::ROLE_BANDE).toString(), teinte("type_livraison").name());
    EXPECT_EQ(cellule(page, livraison, 0)->data(Qt::UserRole).toLongLong(), livraison);
    // A row without a cheque number has no title key, so it cannot be linked to other rows.
    EXPECT_FALSE(cellule(page, livraison, C_NUMERO)->data(fc::ROLE_CLE_TITRE).isValid());
}

// A cheque handed in as pending keeps that status in the database even after it is cashed by a
// later row. The table has to show both facts, and must not mark a cheque that came back unpaid.
TEST_F(TableauFiche, ChequeEncaisseApresCoupMarqueEnGris)
{
    const qint64 remise = op({{"date_operation", "2026-01-02"}, {"type_operation", "Paiement"},
                              {"mode_paiement", "Chèque à échéance"}, {"numero_cheque", "111"},
                              {"montant_paye", 500.0}, {"statut_paiement", "En attente"}});
    // The number has spaces around it and must still match 111. The operation date and the cashing
    // date differ by a day so that the test can tell which one is displayed: 05/01 is the cashing
    // date.
    const qint64 encaissement = op({{"date_operation", "2026-01-04"}, {"type_operation", "Encaissement"},
                                    {"mode_paiement", "Chèque à échéance"}, {"numero_cheque", " 111 "},
                                    {"montant_paye", 500.0}, {"date_encaissement", "2026-01-05"},
                                    {"statut_paiement", "Encaissé"}});
    // Revenu impayé avant tout encaissement : pas de marque
    const qint64 revenu = op({{"date_operation", "2026-01-02"}, {"type_operation", "Paiement"},
                              {"mode_paiement", "Chèque à vue"}, {"numero_cheque", "222"}, {"montant_paye", 80.0},
                              {"statut_paiement", "En attente"}});
    op({{"date_operation", "2026-01-03"}, {"type_operation", "Impayé"}, {"mode_paiement", "Chèque à vue"},
        {"numero_cheque", "222"}, {"montant_paye", 80.0}, {"uid", "u-222"}});
    OngletFicheClient page;
    remplir(page);

    EXPECT_EQ(texte(page, remise, C_STATUT), "En attente ✓ Encaissé le 05/01/2026");
    for (int col = 0; col < fc::COLONNES.size(); ++col) {
        QTableWidgetItem *item = cellule(page, remise, col);
        // The mark covers the whole row: grey, italic and with the same tooltip in each cell.
        EXPECT_EQ(item->foreground().color(), teinte("regle")) << col;
        EXPECT_TRUE(item->font().italic()) << col;
        EXPECT_EQ(item->toolTip(), "Encaissé le 05/01/2026 : ce chèque est réglé. Cette ligne garde son statut « En "
                                   "attente » pour l'historique.");
    }
    // The italic is added to the bold of the type and does not replace it.
    EXPECT_TRUE(cellule(page, remise, C_TYPE)->font().bold());
    EXPECT_EQ(texte(page, encaissement, C_STATUT), "Encaissé");
    // The cashing row is the one that settles the cheque, so it gets no mark itself.
    EXPECT_EQ(cellule(page, encaissement, C_STATUT)->toolTip(), "");
    // Le statut « En attente » seul est en italique, sans autre marque
    EXPECT_EQ(texte(page, revenu, C_STATUT), "En attente");
    EXPECT_TRUE(cellule(page, revenu, C_STATUT)->font().italic());
    // Here the italic is limited to the status cell, which is how a pending cheque differs from a
    // settled one.
    EXPECT_FALSE(cellule(page, revenu, C_DATE)->font().italic());
    EXPECT_EQ(cellule(page, revenu, C_STATUT)->toolTip(), "");
}

TEST_F(TableauFiche, EtatsDesImpayes)
{
    // One unpaid cheque of 1 000 and the payments attached to it. A null couleur means that no
    // state is shown and that the status keeps the red of the row.
    struct Cas {
        const char *nom;
        QList<double> reglements;
        int regle_autrement;
        QString marque;
        QString texte;
        const char *couleur;  // nullptr : rouge de la ligne, sans état
        bool gras;
        QString bulle;
    };
    const QString bulle_regle = "Cet impayé est entièrement réglé (encaissement rattaché).";
    // 600 + 399.996 = 999.996, which is 0.004 short and still counts as settled; 400 leaves 600 to
    // pay; 1 200 is more than enough. Flagged as settled without any payment, the row warns that
    // one is missing, unless the mark for a separate payment explains it.
    const QList<Cas> cas{
        {"réglé au demi-centime", {600.0, 399.996}, 0, "", "✓ Réglé", "avance", false, bulle_regle},
        {"acompte", {400.0}, 0, "", "Reste 600,00 DH", "proche", true,
         "Acompte(s) reçu(s) : il reste ce montant à payer."},
        {"payé plus", {1200.0}, 0, "", "✓ Réglé", "avance", false, bulle_regle},
        {"réglé sans paiement", {}, 1, "", "⚠ Réglé sans paiement", "alerte", true,
         "Marqué réglé sans que le paiement soit enregistré : « Effet impayé ▾ » › « Ajouter le paiement manquant… »"},
        {"paiement à part", {}, 1, app::calculs::MARQUE_PAIEMENT_A_PART, "✓ Réglé (paiement à part)", "avance", false,
         bulle_regle},
        {"rien de réglé", {}, 0, "", "", nullptr, false, ""},
    };
    QList<qint64> impayes;
    int n = 0;
    for (const Cas &c : cas) {
        // The cases share one client and one table. A distinct uid and cheque number for each
        // prevents the payments of one from counting for another.
        const QString uid = QStringLiteral("u-%1").arg(++n);
        // On the unpaid row, impaye_uid holds the mark of a separate payment. On the settlement
        // rows added below, the same field holds the uid of the unpaid row they pay.
        impayes << op({{"date_operation", "2026-01-10"}, {"type_operation", "Impayé"},
                       {"mode_paiement", "Chèque à échéance"}, {"numero_cheque", QString::number(100 + n)},
                       {"montant_paye", 1000.0}, {"uid", uid}, {"regle_autrement", c.regle_autrement},
                       {"impaye_uid", c.marque}});
        for (double montant : c.reglements)
            op({{"date_operation", "2026-01-20"}, {"type_operation", "Encaissement"}, {"mode_paiement", "Espèce"},
                {"montant_paye", montant}, {"impaye_uid", uid}, {"statut_paiement", "Encaissé"}});
    }
    OngletFicheClient page;
    remplir(page);
    for (int i = 0; i < cas.size(); ++i) {
        const Cas &c = cas[i];
        SCOPED_TRACE(c.nom);
        const qint64 id = impayes[i];
        QTableWidgetItem *statut = cellule(page, id, C_STATUT);
        EXPECT_EQ(statut->text(), c.texte);
        EXPECT_EQ(statut->foreground().color(), c.couleur ? teinte(c.couleur) : teinte("alerte"));
        EXPECT_EQ(statut->font().bold(), c.gras);
        EXPECT_EQ(statut->toolTip(), c.bulle);
        // Ligne rouge, sauf le type (sa couleur, en gras) et le solde (sa couleur)
        EXPECT_EQ(cellule(page, id, C_TYPE)->foreground().color(), teinte("type_impaye"));
        EXPECT_TRUE(cellule(page, id, C_TYPE)->font().bold());
        for (int col : {C_DATE, C_MODE, C_NUMERO, C_PAYE, C_INSTANCE, C_NOTES})
            EXPECT_EQ(cellule(page, id, col)->foreground().color(), teinte("alerte")) << col;
        // The expected colour depends on the balance shown, so the displayed text is turned back
        // into a number: « 1 600,00 DH » becomes 1600.00. couleur_solde may return no colour, and
        // the check is then skipped.
        const std::optional<QColor> solde = widgets::couleur_solde(
            app::calculs::nombre(QString(texte(page, id, C_SOLDE)).remove(" DH").remove(' ').replace(',', '.')));
        if (solde) {
            EXPECT_EQ(cellule(page, id, C_SOLDE)->foreground().color(), *solde);
        }
    }
}

// A cash settlement has no number of its own. It borrows the number and due date of the unpaid
// title named by its impaye_uid, so that the reader sees what was paid.
TEST_F(TableauFiche, PaiementSansNumeroQuiRegleUnImpaye)
{
    const qint64 impaye = op({{"date_operation", "2026-01-10"}, {"type_operation", "Impayé"},
                              {"mode_paiement", "Chèque à échéance"}, {"numero_cheque", "1234567"},
                              {"date_echeance", "2026-03-01"}, {"montant_paye", 900.0}, {"uid", "u-imp"}});
    const qint64 reglement = op({{"date_operation", "2026-01-15"}, {"type_operation", "Paiement"},
                                 {"mode_paiement", "Espèce"}, {"montant_paye", 900.0}, {"impaye_uid", "u-imp"},
                                 {"statut_paiement", "Encaissé"}});
    // Lien vers un impayé inconnu : ligne ordinaire
    const qint64 orphelin = op({{"date_operation", "2026-01-16"}, {"type_operation", "Paiement"},
                                {"mode_paiement", "Espèce"}, {"montant_paye", 10.0}, {"impaye_uid", "u-absent"}});
    OngletFicheClient page;
    remplir(page);

    EXPECT_EQ(texte(page, reglement, C_NUMERO), "1234567");
    EXPECT_EQ(texte(page, reglement, C_ECHEANCE), "01/03/2026");
    for (int col : {C_NUMERO, C_ECHEANCE})
        EXPECT_EQ(cellule(page, reglement, col)->toolTip(), "Règlement du chèque à échéance impayé n° 1234567");
    // The settlement carries the key of the title it pays, which allows the two rows to be
    // highlighted together.
    EXPECT_EQ(cellule(page, reglement, C_NUMERO)->data(fc::ROLE_CLE_TITRE).toString(),
              fc::_cle_titre(*app::depot::obtenir_operation(impaye)));
    // The key joins the payment mode in lower case and the number, so two titles with the same
    // number but different modes remain distinct.
    EXPECT_EQ(cellule(page, impaye, C_NUMERO)->data(fc::ROLE_CLE_TITRE).toString(), "chèque à échéance|1234567");
    EXPECT_EQ(texte(page, impaye, C_STATUT), "✓ Réglé");
    // When the uid leads to no unpaid row, nothing is borrowed: no number, no tooltip and no key.
    EXPECT_EQ(texte(page, orphelin, C_NUMERO), "");
    EXPECT_EQ(cellule(page, orphelin, C_NUMERO)->toolTip(), "");
    EXPECT_FALSE(cellule(page, orphelin, C_NUMERO)->data(fc::ROLE_CLE_TITRE).isValid());
}

// Rows of one delivery note share a background when at least two of them are displayed, and a
// cancelled note is struck through with its reason in a tooltip.
TEST_F(TableauFiche, BLAnnuleEtBLDePlusieursLignes)
{
    // The trailing space and the lower case must not separate this row from « BL12 » below.
    const qint64 a1 = op({{"date_operation", "2026-01-02"}, {"numero_bl", "bl12 "}, {"montant_livraison", 100.0}});
    const qint64 a2 = op({{"date_operation", "2026-01-02"}, {"numero_bl", "BL12"}, {"montant_livraison", 50.0}});
    const qint64 seul = op({{"date_operation", "2026-01-03"}, {"numero_bl", "13"}, {"montant_livraison", 70.0}});
    // Same number as the next row but dated in the previous year, so that the choice of period
    // decides whether the note has one or two visible rows.
    const qint64 hors = op({{"date_operation", "2025-12-20"}, {"numero_bl", "14"}, {"montant_livraison", 10.0}});
    const qint64 dedans = op({{"date_operation", "2026-01-04"}, {"numero_bl", "14"}, {"montant_livraison", 10.0}});
    const qint64 annule = op({{"date_operation", "2026-01-03"}, {"numero_bl", "20"}, {"montant_livraison", 80.0}});
    // The return value is the number of rows cancelled. Going through the repository also records
    // the date and the reason that appear in the tooltip.
    ASSERT_EQ(app::depot::annuler_bl(client, "20", "le client a annulé sa commande", "2026-01-05"), 1);
    // Stored as cancelled directly, with an ordinary note in place of a recorded reason, so the
    // tooltip falls back to its general wording.
    const qint64 sans_marque = op({{"date_operation", "2026-01-03"}, {"type_operation", "BL annulé"},
                                   {"numero_bl", "21"}, {"notes", "vu"}});

    OngletFicheClient page;
    remplir(page);
    EXPECT_EQ(cellule(page, a1, C_NOTES)->background().color(), teinte("fond_bl"));
    EXPECT_EQ(cellule(page, a2, C_DATE)->background().color(), teinte("fond_bl"));
    // The style is compared and not the colour, because a brush that was never set still returns a
    // colour.
    for (qint64 id : {seul, annule})
        EXPECT_EQ(cellule(page, id, C_DATE)->background().style(), Qt::NoBrush) << id;
    EXPECT_EQ(cellule(page, dedans, C_DATE)->background().color(), teinte("fond_bl"));
    EXPECT_EQ(cellule(page, hors, C_DATE)->background().color(), teinte("fond_bl"));
    // Seules les lignes montrées comptent
    remplir(page, "2026-01-01", "2026-01-31");
    EXPECT_EQ(rang(page, hors), -1);
    // Its companion of December is now hidden, so this row counts as a single one and loses the
    // background.
    EXPECT_EQ(cellule(page, dedans, C_DATE)->background().style(), Qt::NoBrush);
    EXPECT_EQ(cellule(page, a1, C_DATE)->background().color(), teinte("fond_bl"));

    const QString bulle = "BL annulé le 05/01/2026 : le client a annulé sa commande. Il ne compte plus dans le solde "
                          "ni dans le chiffre d'affaires.";
    for (int col = 0; col < fc::COLONNES.size(); ++col) {
        QTableWidgetItem *item = cellule(page, annule, col);
        EXPECT_EQ(item->foreground().color(), teinte("regle")) << col;
        EXPECT_TRUE(item->font().italic()) << col;
        // The type is the one cell that is not struck through, so that « BL annulé » stays easy to
        // read.
        EXPECT_EQ(item->font().strikeOut(), col != C_TYPE) << col;
        EXPECT_EQ(item->toolTip(), bulle) << col;
    }
    EXPECT_EQ(texte(page, annule, C_TYPE), "BL annulé");
    EXPECT_EQ(texte(page, annule, C_SOLDE), "");
    EXPECT_EQ(cellule(page, annule, 0)->data(widgets::ROLE_BANDE).toString(), teinte("regle").name());
    EXPECT_EQ(cellule(page, sans_marque, C_NOTES)->toolTip(),
              "BL annulé. Il ne compte plus dans le solde ni dans le chiffre d'affaires.");
}

// Sorts by due date with both kinds of odd value: a blank one and one written in the French
// format. Rows without a due date stay at the bottom in both directions.
TEST_F(TableauFiche, OrdreDesEcheances)
{
    const qint64 sans1 = op({{"date_operation", "2026-01-01"}, {"montant_livraison", 1.0}});
    const qint64 mars_a = op({{"date_operation", "2026-01-02"}, {"type_operation", "Paiement"},
                              {"date_echeance", "2026-03-01"}, {"montant_paye", 1.0}});
    const qint64 avril = op({{"date_operation", "2026-01-03"}, {"type_operation", "Paiement"},
                             {"date_echeance", "2026-04-01"}, {"montant_paye", 1.0}});
    // A due date made of spaces counts as none.
    const qint64 sans2 = op({{"date_operation", "2026-01-04"}, {"montant_livraison", 1.0}, {"date_echeance", "  "}});
    // The same day as mars_a, written differently: it has to be parsed, since a comparison of the
    // texts would put it elsewhere.
    const qint64 mars_b = op({{"date_operation", "2026-01-05"}, {"type_operation", "Paiement"},
                              {"date_echeance", "01/03/2026"}, {"montant_paye", 1.0}});
    const qint64 fevrier = op({{"date_operation", "2026-01-06"}, {"type_operation", "Paiement"},
                               {"date_echeance", "2026-02-01"}, {"montant_paye", 1.0}});
    struct Cas {
        int index;
        QList<qint64> attendu;
    };
    // Index 0 is chronological, 1 puts the latest due date first and 2 the earliest. The two rows
    // of 1 March keep their chronological order in both directions, so the descending order is not
    // simply the ascending one reversed.
    const QList<Cas> cas{
        {0, {sans1, mars_a, avril, sans2, mars_b, fevrier}},
        {1, {avril, mars_a, mars_b, fevrier, sans1, sans2}},
        {2, {fevrier, mars_a, mars_b, avril, sans1, sans2}},
    };
    OngletFicheClient page;
    for (const Cas &c : cas) {
        // Changing the sort must not start a refresh of the page itself; remplir() then fills the
        // table with the chosen index.
        page.tri->blockSignals(true);
        page.tri->setCurrentIndex(c.index);
        page.tri->blockSignals(false);
        remplir(page);
        EXPECT_EQ(ordre(page), c.attendu) << c.index;
    }
}

// With nothing to sort by, the choice of a due-date order changes nothing.
TEST_F(TableauFiche, SansAucuneEcheanceOrdreChronologique)
{
    QList<qint64> ids;
    for (const char *date : {"2026-01-03", "2026-01-01", "", "2026-01-02"})
        ids << op({{"date_operation", date}, {"montant_livraison", 5.0}});
    OngletFicheClient page;
    page.tri->blockSignals(true);
    page.tri->setCurrentIndex(1);
    page.tri->blockSignals(false);
    remplir(page);
    // Rows were created out of order on purpose: 1, 2 and 3 January come first, then the row
    // without a date.
    EXPECT_EQ(ordre(page), (QList<qint64>{ids[1], ids[3], ids[0], ids[2]}));
}

// --- Ligne choisie ---

TEST_F(TableauFiche, OperationSelectionneeRelueEnBase)
{
    const qint64 id = op({{"date_operation", "2026-01-02"}, {"notes", "avant"}});
    OngletFicheClient page;
    remplir(page);
    EXPECT_FALSE(page._id_operation_selectionnee().has_value());
    choisir(page, id);
    ASSERT_EQ(page._id_operation_selectionnee(), id);
    // Written straight to the database, behind the page's back. The table is not refilled, so
    // getting the new note proves that the operation is read again and not rebuilt from the cells.
    tests::ecrire(conn(), "UPDATE operations SET notes = 'après' WHERE id = ?", {id});
    conn().valider();
    ASSERT_TRUE(page.operation_selectionnee().has_value());
    EXPECT_EQ((*page.operation_selectionnee())["notes"].toString(), "après");
    tests::ecrire(conn(), "DELETE FROM operations WHERE id = ?", {id});
    conn().valider();
    // The row is still displayed and selected, but the operation no longer exists. Callers must
    // therefore expect an empty result even when a row is selected.
    EXPECT_FALSE(page.operation_selectionnee().has_value());
}

// Showing operations means finding their rows, scrolling to them and choosing the first, while
// leaving the page untouched if none of them is displayed.
TEST_F(TableauFiche, MontrerOperations)
{
    const qint64 hors = op({{"date_operation", "2025-12-01"}, {"montant_livraison", 1.0}});
    QList<qint64> bl;
    for (int i = 0; i < 3; ++i)
        bl << op({{"date_operation", "2026-01-10"}, {"numero_bl", "7"}, {"montant_livraison", 1.0}});
    // These 40 rows are dated earlier and come first, which pushes the delivery note below the
    // visible part of a window 400 pixels high.
    for (int i = 0; i < 40; ++i)
        op({{"date_operation", "2026-01-01"}, {"montant_livraison", 1.0}});
    OngletFicheClient page;
    page.resize(1000, 400);
    page.show();
    // Scrolling and cell rectangles depend on a real layout, so the window must be on screen
    // before anything is measured.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    remplir(page, "2026-01-01", "2026-12-31");
    QTest::qWait(50);
    page.tableau->scrollToTop();
    const int defilement = page.tableau->verticalScrollBar()->value();

    // Nothing requested, a row hidden by the period, an unknown id: in the three cases the answer
    // is false, and neither the selection nor the scrolling moves.
    for (const QList<qint64> &rien : {QList<qint64>{}, QList<qint64>{hors}, QList<qint64>{999}}) {
        EXPECT_FALSE(page.montrer_operations(rien));
        EXPECT_EQ(page.tableau->currentRow(), -1);
        EXPECT_EQ(page.tableau->verticalScrollBar()->value(), defilement);
        EXPECT_TRUE(page.bouton_supprimer->isHidden());
    }
    // Dans le désordre, avec une ligne cachée par la période : la plus haute montrée est choisie
    EXPECT_TRUE(page.montrer_operations({bl[2], hors, bl[0], bl[1]}));
    // Called with the third row first, yet the choice goes to the one displayed highest.
    EXPECT_EQ(page._id_operation_selectionnee(), bl[0]);
    EXPECT_EQ(page.tableau->selectionModel()->selectedRows().size(), 1);
    // The second condition covers environments where the window never becomes active, so that no
    // widget has the focus.
    EXPECT_TRUE(page.tableau->hasFocus() || !QApplication::focusWidget());
    // Le gestionnaire de sélection a tourné : les actions de la ligne sont là
    EXPECT_FALSE(page.bouton_supprimer->isHidden());
    EXPECT_FALSE(page.menu_bl->isHidden());
    // The three rows of the note must be visible, not just the selected one. visualItemRect uses
    // the coordinates of the viewport, hence the comparison with its rectangle.
    const QRect vue = page.tableau->viewport()->rect();
    for (qint64 id : bl)
        EXPECT_TRUE(vue.contains(page.tableau->visualItemRect(cellule(page, id, 0)).center())) << id;
}

// --- Actions offertes ---

TEST_F(TableauFiche, ActionsSelonLaLigne)
{
    const qint64 livraison = op({{"date_operation", "2026-01-02"}, {"numero_bl", "12"}, {"montant_livraison", 10.0}});
    // A number made of spaces counts as missing: there is no note to print or to modify, so the
    // menu stays hidden.
    const qint64 sans_numero = op({{"date_operation", "2026-01-02"}, {"numero_bl", "  "}, {"montant_livraison", 10.0}});
    const qint64 retour = op({{"date_operation", "2026-01-02"}, {"type_operation", "Avoir marchandise"},
                              {"numero_bl", "R1"}, {"montant_livraison", 5.0}});
    const qint64 annule = op({{"date_operation", "2026-01-02"}, {"type_operation", "BL annulé"}, {"numero_bl", "9"}});
    const qint64 effet = op({{"date_operation", "2026-01-03"}, {"type_operation", "Impayé"}, {"mode_paiement", "Effet"},
                             {"numero_cheque", "E1"}, {"montant_paye", 300.0}, {"uid", "u-e1"}});
    // The payment stored just after it, with the same mode and number, shows that this cheque was
    // handed in again. It is therefore no longer waiting for an action.
    const qint64 represente = op({{"date_operation", "2026-01-03"}, {"type_operation", "Impayé"},
                                  {"mode_paiement", "Chèque à vue"}, {"numero_cheque", "C1"}, {"montant_paye", 50.0},
                                  {"uid", "u-c1"}});
    op({{"date_operation", "2026-01-04"}, {"type_operation", "Paiement"}, {"mode_paiement", "Chèque à vue"},
        {"numero_cheque", "C1"}, {"montant_paye", 50.0}, {"statut_paiement", "En attente"}});
    // Flagged as settled without a payment, so the one useful action is to add the missing
    // payment.
    const qint64 a_completer = op({{"date_operation", "2026-01-03"}, {"type_operation", "Impayé"},
                                   {"mode_paiement", "Chèque à vue"}, {"numero_cheque", "C2"}, {"montant_paye", 60.0},
                                   {"uid", "u-c2"}, {"regle_autrement", 1}});
    const qint64 especes = op({{"date_operation", "2026-01-05"}, {"type_operation", "Paiement"},
                               {"mode_paiement", "Espèce"}, {"montant_paye", 20.0}, {"statut_paiement", "Encaissé"}});

    // Expected buttons and menus for one type of row. The text of a menu button is checked even
    // when the button is hidden, so a label cannot stay behind from the previous row.
    struct Cas {
        const char *nom;
        qint64 id;
        bool modifier, supprimer;
        QString texte_bl;
        QStringList menu_bl;  // vide : menu caché
        QString texte_impaye;
        QStringList menu_impaye;
    };
    const QString bl = "Bon de livraison", cheque = "Chèque impayé";
    // A cancelled note can be restored or deleted but not modified. A return has no invoice and no
    // cancellation. An unpaid effect still due can be presented again or marked as settled, and
    // its button says « Effet » and not « Chèque ».
    const QList<Cas> cas{
        {"BL numéroté", livraison, true, true, bl,
         {"Modifier le BL complet", "Imprimer le BL", "Imprimer la facture", "|", "Annuler ce BL"}, cheque, {}},
        {"livraison sans numéro", sans_numero, true, true, bl, {}, cheque, {}},
        {"bon de retour", retour, true, true, "Bon de retour",
         {"Modifier le bon de retour", "Imprimer le bon de retour"}, cheque, {}},
        {"BL annulé", annule, false, true, bl, {"Rétablir ce BL"}, cheque, {}},
        {"effet impayé dû", effet, true, true, bl, {}, "Effet impayé", {"Représenter cet effet", "Marquer réglé"}},
        {"chèque représenté", represente, true, true, bl, {}, cheque, {}},
        {"réglé sans paiement", a_completer, true, true, bl, {}, cheque, {"Ajouter le paiement manquant…"}},
        {"espèces", especes, true, true, bl, {}, cheque, {}},
    };
    // The same page serves for the whole table, so each case also checks that the state left by
    // the previous row is cleared.
    OngletFicheClient page;
    remplir(page);
    for (const Cas &c : cas) {
        SCOPED_TRACE(c.nom);
        choisir(page, c.id);
        // isHidden() gives the page's own decision. isVisible() would be false everywhere here,
        // because the page is never put on screen.
        EXPECT_EQ(!page.bouton_modifier->isHidden(), c.modifier);
        EXPECT_EQ(!page.bouton_supprimer->isHidden(), c.supprimer);
        EXPECT_EQ(page.menu_bl->text(), c.texte_bl);
        EXPECT_EQ(page.menu_impaye->text(), c.texte_impaye);
        EXPECT_EQ(page.menu_bl->isHidden(), c.menu_bl.isEmpty());
        EXPECT_EQ(page.menu_impaye->isHidden(), c.menu_impaye.isEmpty());
        if (!c.menu_bl.isEmpty()) {
            EXPECT_EQ(entrees(page.menu_bl), c.menu_bl);
        }
        if (!c.menu_impaye.isEmpty()) {
            EXPECT_EQ(entrees(page.menu_impaye), c.menu_impaye);
        }
        EXPECT_EQ(page.bouton_modifier->toolTip(),
                  "Modifier la ligne choisie (une seule ligne : un article du BL, un paiement, un encaissement...)");
    }

    // Plus rien de choisi : tout caché, textes de départ
    choisir(page, retour);
    // After the return and then the effect, both menu labels have been changed, so the check that
    // they return to their starting texts means something.
    choisir(page, effet);
    page.tableau->clearSelection();
    page.tableau->setCurrentCell(-1, -1);
    // Called directly so that the result does not depend on which signals the two previous lines
    // send.
    page._selection_changee();
    for (QWidget *w : std::initializer_list<QWidget *>{page.bouton_modifier, page.bouton_supprimer, page.menu_bl,
                                                        page.menu_impaye})
        EXPECT_TRUE(w->isHidden());
    EXPECT_EQ(page.menu_bl->text(), bl);
    EXPECT_EQ(page.menu_impaye->text(), cheque);
    EXPECT_EQ(page.bouton_modifier_bon->text(), "Modifier le BL complet");
    EXPECT_EQ(page.bouton_bl->text(), "Imprimer le BL");
    // These buttons exist alongside the menus and must be disabled as well, not just the menus
    // hidden.
    for (QPushButton *b : {page.bouton_modifier_bon, page.bouton_bl, page.bouton_facture, page.bouton_regle,
                           page.bouton_completer})
        EXPECT_FALSE(b->isEnabled()) << b->text().toStdString();
}

// A read-only account still sees which actions exist, but those that change data are disabled.
// Printing changes nothing and stays available.
TEST_F(TableauFiche, LectureSeuleListeSansActiver)
{
    const qint64 effet = op({{"date_operation", "2026-01-03"}, {"type_operation", "Impayé"}, {"mode_paiement", "Effet"},
                             {"numero_cheque", "E1"}, {"montant_paye", 300.0}, {"uid", "u-e1"}});
    const qint64 livraison = op({{"date_operation", "2026-01-02"}, {"numero_bl", "12"}, {"montant_livraison", 10.0}});
    // Set once the rows are stored and before the page is built, so the page starts out with the
    // limited role.
    compte("lecture_seule");
    OngletFicheClient page;
    remplir(page);
    choisir(page, effet);
    EXPECT_EQ(entrees(page.menu_impaye), (QStringList{"(Représenter cet effet)", "(Marquer réglé)"}));
    EXPECT_FALSE(page.bouton_regle->isEnabled());
    choisir(page, livraison);
    EXPECT_EQ(entrees(page.menu_bl), (QStringList{"(Modifier le BL complet)", "Imprimer le BL", "Imprimer la facture",
                                                  "|", "(Annuler ce BL)"}));
    // Visible but disabled: the type of row decides what is shown, the role decides what can be
    // used.
    EXPECT_FALSE(page.bouton_modifier->isHidden());
    EXPECT_FALSE(page.bouton_modifier->isEnabled());
    EXPECT_FALSE(page.bouton_supprimer->isEnabled());
}

// --- Lignes d'un même titre ---

TEST_F(TableauFiche, LignesDuMemeTitreEclairees)
{
    // Without a number: each row below adds its own, to try the different ways of belonging to the
    // same title.
    const Enregistrement cheque{{"mode_paiement", "Chèque à échéance"}, {"montant_paye", 400.0}};
    const qint64 depot_ = op(avec(cheque, {{"date_operation", "2026-01-02"}, {"type_operation", "Paiement"},
                                           {"numero_cheque", "555"}, {"statut_paiement", "En attente"}}));
    // The space before the number must not break the link with the hand-in.
    const qint64 impaye = op(avec(cheque, {{"date_operation", "2026-01-05"}, {"type_operation", "Impayé"},
                                           {"numero_cheque", " 555"}, {"uid", "u-555"}}));
    // Linked by the uid of the unpaid row only, since it has neither a number nor the same mode.
    const qint64 reglement = op({{"date_operation", "2026-01-07"}, {"type_operation", "Encaissement"},
                                 {"mode_paiement", "Espèce"}, {"montant_paye", 400.0}, {"impaye_uid", "u-555"}});
    // Same number but another mode, so another title: this row must never light up with the
    // cheque.
    const qint64 effet = op({{"date_operation", "2026-01-08"}, {"type_operation", "Paiement"}, {"mode_paiement", "Effet"},
                             {"numero_cheque", "555"}, {"montant_paye", 1.0}});
    const qint64 seul = op(avec(cheque, {{"date_operation", "2026-01-09"}, {"type_operation", "Paiement"},
                                         {"numero_cheque", "777"}}));
    const qint64 bl1 = op({{"date_operation", "2026-01-09"}, {"numero_bl", "3"}, {"montant_livraison", 1.0}});
    op({{"date_operation", "2026-01-09"}, {"numero_bl", "3"}, {"montant_livraison", 1.0}});

    OngletFicheClient page;
    remplir(page);
    QTableWidget *t = page.tableau;
    QColor ambre(widgets::COULEUR_TITRE_LIE);
    // Part of the comparison: QColor equality includes the alpha, so the tint must match exactly.
    ambre.setAlpha(70);
    // True when the whole row is tinted; a single cell left out is enough to fail.
    const auto eclairee = [&](qint64 id) {
        for (int col = 0; col < t->columnCount(); ++col)
            if (cellule(page, id, col)->background().color() != ambre)
                return false;
        return true;
    };
    const auto lie = [&](qint64 id) { return cellule(page, id, C_NUMERO)->data(widgets::ROLE_NUMERO_LIE).toBool(); };

    choisir(page, depot_);
    // The chosen row already shows the selection, so it gets no tint, but its number is marked
    // like those of the linked rows.
    EXPECT_FALSE(eclairee(depot_));
    EXPECT_TRUE(eclairee(impaye));
    EXPECT_TRUE(eclairee(reglement));
    EXPECT_EQ(cellule(page, impaye, C_DATE)->background().style(), Qt::SolidPattern);
    for (qint64 id : {depot_, impaye, reglement})
        EXPECT_TRUE(lie(id)) << id;
    EXPECT_FALSE(lie(effet));
    EXPECT_EQ(cellule(page, effet, C_DATE)->background().style(), Qt::NoBrush);

    // Le choix suivant rend d'abord tous les fonds ; un titre seul n'a rien
    choisir(page, seul);
    for (qint64 id : {depot_, impaye, reglement, effet, seul}) {
        EXPECT_FALSE(lie(id)) << id;
        // The role itself must be empty again. Painting the cells in a neutral colour would leave
        // a value behind and hide the normal background.
        for (int col = 0; col < t->columnCount(); ++col)
            EXPECT_FALSE(cellule(page, id, col)->data(Qt::BackgroundRole).isValid()) << id << " " << col;
    }
    EXPECT_TRUE(page._titre_en_evidence.isEmpty());

    // Le règlement sans numéro éclaire l'impayé qu'il règle ; le fond d'un BL revient tel quel
    choisir(page, reglement);
    // Choosing the settlement reaches the unpaid row by its uid, then the hand-in, which has the
    // same title key.
    EXPECT_TRUE(eclairee(impaye));
    EXPECT_TRUE(eclairee(depot_));
    choisir(page, bl1);
    EXPECT_FALSE(eclairee(impaye));
    EXPECT_EQ(cellule(page, bl1, C_DATE)->background().color(), teinte("fond_bl"));

    // Un nouveau remplissage oublie l'éclairage sans toucher aux cellules détruites
    choisir(page, impaye);
    EXPECT_FALSE(page._titre_en_evidence.isEmpty());
    // Refilling destroys the cells whose background was remembered. The memory must be emptied at
    // the same time, or the next restore would write to cells that no longer exist.
    remplir(page);
    EXPECT_TRUE(page._titre_en_evidence.isEmpty());
    // Run once more after the refill: it must work on the new cells without a crash and leave this
    // row without a tint.
    page._mettre_en_evidence_titre();
    EXPECT_FALSE(eclairee(depot_));
}

// --- Volume ---

TEST_F(TableauFiche, DeuxMilleLignesRemplisEnQuelquesSecondes)
{
    // One transaction for the 2 000 inserts, since a commit for each would take most of the time
    // of the test.
    commun::sqlite::TransactionEcriture ecriture(conn());
    for (int i = 0; i < 2000; ++i) {
        // Every third row is a payment, 667 in all. Their numbers run over 50 values, so each
        // title has more than ten rows, and the delivery notes group a few rows each; both
        // groupings are thus exercised at this size. Days stop at 28, so the dates are valid in
        // every month.
        const bool paiement = i % 3 == 0;
        conn().executer(
            "INSERT INTO operations (client_id, type_operation, date_operation, numero_bl, numero_cheque, "
            "mode_paiement, montant_livraison, montant_paye, statut_paiement, uid, cree_le, modifie_le) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, '2026-01-01 10:00:00', '2026-01-01 10:00:00')",
            {client, paiement ? "Paiement" : "Livraison", QString("2026-%1-%2").arg(1 + i % 12, 2, 10, QChar('0')).arg(1 + i % 28, 2, 10, QChar('0')),
             paiement ? QString() : QString::number(i / 4), paiement ? QString::number(i % 50) : QString(),
             paiement ? "Chèque à vue" : "", paiement ? 0.0 : 100.0, paiement ? 90.0 : 0.0,
             paiement ? "En attente" : "", QString("u-%1").arg(i)});
    }
    ecriture.valider();
    OngletFicheClient page;
    page.resize(1200, 700);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    remplir(page);
    QElapsedTimer chrono;
    chrono.start();
    // The second fill is the one measured: it also has to replace the 2 000 rows already there.
    remplir(page);
    EXPECT_EQ(page.tableau->rowCount(), 2000);
    // In milliseconds. The limit is wide so that a slow machine passes, while a cost that explodes
    // with the number of rows is still caught.
    EXPECT_LT(chrono.elapsed(), 30000);
    // Column 7 is C_MONTANT. Its automatic width must be in force once the table is filled.
    EXPECT_EQ(page.tableau->horizontalHeader()->sectionResizeMode(7), QHeaderView::ResizeToContents);
}

} // namespace

namespace {

// --- Capture (avec TAVU_CAPTURE_FICHE = dossier de sortie) ---

TEST_F(TableauFiche, CaptureDuTableauRempli)
{
    // Runs on demand: without this variable the test is skipped. The folder must already exist,
    // because saving the image does not create it.
    const QString dossier = qEnvironmentVariable("TAVU_CAPTURE_FICHE");
    if (dossier.isEmpty())
        GTEST_SKIP() << "sans TAVU_CAPTURE_FICHE";
    op({{"date_operation", "2026-01-02"}, {"numero_bl", "12"}, {"article", "Tissu"}, {"metrage", 10.0},
        {"prix_unitaire", 150.0}, {"montant_livraison", 1500.0}});
    // Second row of note 12, so that the picture shows the shared background.
    op({{"date_operation", "2026-01-02"}, {"numero_bl", "12"}, {"article", "Doublure"}, {"metrage", 5.0},
        {"prix_unitaire", 40.0}, {"montant_livraison", 200.0}});
    const qint64 remise = op({{"date_operation", "2026-01-03"}, {"type_operation", "Paiement"},
                              {"mode_paiement", "Chèque à échéance"}, {"numero_cheque", "555"},
                              {"date_echeance", "2026-02-01"}, {"montant_paye", 900.0},
                              {"statut_paiement", "En attente"}});
    op({{"date_operation", "2026-02-02"}, {"type_operation", "Impayé"}, {"mode_paiement", "Chèque à échéance"},
        {"numero_cheque", "555"}, {"date_echeance", "2026-02-01"}, {"montant_paye", 900.0}, {"uid", "u-555"}});
    // 400 paid out of 900, which leaves 500 due and shows the « Reste » state.
    op({{"date_operation", "2026-02-10"}, {"type_operation", "Encaissement"}, {"mode_paiement", "Espèce"},
        {"montant_paye", 400.0}, {"impaye_uid", "u-555"}});
    op({{"date_operation", "2026-02-11"}, {"numero_bl", "13"}, {"montant_livraison", 300.0}});
    app::depot::annuler_bl(client, "13", "le client a annulé sa commande", "2026-02-12");
    OngletFicheClient page;
    page.resize(1366, 600);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    // The period has a start date and there are starting balances, so the picture begins with an
    // opening row.
    remplir(page, "2026-01-01", "2026-12-31", 100.0, 100.0);
    // Choosing the hand-in tints the other rows of cheque 555 in the picture.
    choisir(page, remise);
    // Leaves the event loop time to lay out and paint the page before it is captured.
    QTest::qWait(300);
    page.grab().save(dossier + "/fiche_tableau.png");
}

} // namespace
