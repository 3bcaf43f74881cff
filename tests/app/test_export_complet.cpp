// Export de toutes les données : cinq feuilles, valeurs, ordres, archives,
// unité de travail, base vide, échecs et relecture par un tableur.
#include "app/export_complet.h"

#include "app/config.h"
#include "app/depot.h"
#include "app/tableur.h"
#include "operations_test.h"
#include "support/styles_xlsx.h"

#include <QDir>
#include <cmath>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace ec = app::export_complet;
namespace tab = app::tableur;
using commun::Enregistrement;

namespace {

// Writes a small set of clients, operations and prices to a test database, exports it to an xlsx
// workbook and reads the workbook back to check it. A test usually calls remplir(), then
// ec::exporter() on the path given by chemin(), then relire(), and compares the rows read with
// literal values and with the counts in the returned Resume. Styles go through a second reader,
// lire_styles_xlsx, because relire() is used for cell values only. Two tests leave this path: one
// makes the export fail and looks at the file left on disk, the other has LibreOffice convert the
// workbook to CSV.
class ExportComplet : public tests::BaseOperations {
protected:
    // Creates the folder on each call, which does no harm when it exists, so a test can write to
    // the path at once. The default name lets the export and the reading agree on the file without
    // passing it around.
    QString chemin(const QString& nom = QStringLiteral("toutes.xlsx")) const
    {
        QDir().mkpath(tests::dossier_tmp());
        return tests::dossier_tmp() + QLatin1Char('/') + nom;
    }

    // Petite affaire : un nom en minuscules, un archivé, un client sans
    // opération, une opération sans date, deux du même jour, un titre sans
    // échéance, des prix de base et spéciaux.
    void remplir()
    {
        // Clients go in as Alpha, beta, Zeta, Gamma, Delta, so insertion order, code point order
        // (beta last) and folded order (beta second) all differ and a wrong sort shows up.
        alpha = ajouter_client("Alpha", {{"code_client", "C1"}, {"ville", "Fès"}, {"solde_initial", 100.0}});
        beta = ajouter_client("beta");
        zeta = ajouter_client("Zeta", {{"actif", 0}});
        // A text in a numeric field checks the fallback to 0, while the valid 150 next to it must
        // survive. Gamma must keep having no operations, otherwise its current balances would no
        // longer equal the opening ones.
        gamma = ajouter_client("Gamma", {{"solde_initial", "illisible"}, {"instance_initiale", 150.0}});
        delta = ajouter_client("Delta");
        jour1 = ajouter_operation(alpha, {{"date_operation", "2026-01-05"}, {"article", "Tube"}, {"metrage", 10.0},
                                          {"prix_unitaire", 5.0}, {"type_remise", "Prix/m"}, {"remise", 0.5},
                                          {"montant_livraison", 45.0}, {"numero_bl", "12"}});
        // Added after jour1 but expected first for Alpha: an empty date text sorts before any
        // other.
        sans_date = ajouter_operation(alpha, {{"date_operation", ""}, {"article", "Coude"}});
        jour1_bis = ajouter_operation(alpha, {{"date_operation", "2026-01-05"}, {"article", "Vanne"}});
        // Added last of these four but dated earliest, so its expected second place can come only
        // from the date, not from the id.
        ajouter_operation(alpha, {{"date_operation", "2025-12-31"}, {"article", "Joint"}});
        // Chèques : deux à la même échéance (ordre des points de code), un sans échéance.
        const Enregistrement cheque{{"type_operation", "Paiement"}, {"date_operation", "2026-01-10"},
                                    {"mode_paiement", "Chèque à échéance"}, {"montant_paye", 500.0},
                                    {"statut_paiement", "En attente"}};
        // Three cheques share one due date and go in as beta, Alpha, Zeta. By code point the
        // capitals come before the small b, so the schedule must list Alpha, Zeta, beta, unlike
        // the Clients sheet.
        ajouter_operation(beta, avec(cheque, {{"numero_cheque", "B1"}, {"date_echeance", "2026-03-01"}}));
        ajouter_operation(alpha, avec(cheque, {{"numero_cheque", "A1"}, {"date_echeance", "2026-03-01"}}));
        ajouter_operation(zeta, avec(cheque, {{"numero_cheque", "Z1"}, {"date_echeance", "2026-03-01"}}));
        // avec() replaces the payment mode and empties the due date for this cheque only. It must
        // still appear in the schedule, in last place.
        ajouter_operation(delta, avec(cheque, {{"numero_cheque", "D1"}, {"mode_paiement", "Chèque à vue"},
                                               {"date_echeance", ""}}));
        // An unreadable due date and a null quantity on the same row. This operation is not
        // expected in the schedule, where Delta appears once, for cheque D1.
        ajouter_operation(delta, {{"date_operation", "2026-02-01"}, {"date_echeance", "bientôt"},
                                  {"article", "Tube"}, {"metrage", QVariant()}});
        // Tube is stored before coude, and T also precedes c by code point, so the expected order
        // coude, Tube proves a sort on the folded name.
        tests::ecrire(conn(), "INSERT INTO tarifs_articles (article, prix_base, modifie_le) VALUES "
                              "('Tube', 12.5, '2026-01-01'), ('coude', 3, '2026-01-01')");
        // The values bind in order: Zeta gets 10 and Alpha 11. Zeta is stored first so that the
        // sheet's order by client name is really tested.
        tests::ecrire(conn(), "INSERT INTO tarifs_clients (client_id, article, prix_special, modifie_le) VALUES "
                              "(?, 'Tube', 10, '2026-01-01'), (?, 'Tube', 11, '2026-01-01')",
                      {zeta, alpha});
        conn().valider();
    }

    // Nombre lu (le lecteur rend un réel entier comme un entier) ; NaN sinon.
    static double num(const tab::Valeur& v)
    {
        if (const auto* e = std::get_if<qint64>(&v))
            return double(*e);
        if (const auto* r = std::get_if<double>(&v))
            return *r;
        // NaN equals nothing, itself included, so EXPECT_EQ fails on a text or an empty cell
        // instead of taking it for 0.
        return std::nan("");
    }
    static std::vector<tab::Feuille> relire(const QString& fichier) { return tab::classeur_xlsx(fichier); }
    // Skips the header row, so entry k of the result is row k + 1 of the sheet. A row too short
    // for the column still adds an empty text, which keeps that shift constant.
    static QStringList colonne(const tab::Lignes& lignes, size_t c)
    {
        QStringList r;
        for (size_t i = 1; i < lignes.size(); ++i)
            r << (c < lignes[i].size() ? tab::texte(lignes[i][c]) : QString());
        return r;
    }
    // Case lue, absente au-delà de la fin de sa ligne.
    static tab::Valeur cas(const tab::Lignes& lignes, size_t r, size_t c)
    {
        // Both bounds are tested before indexing, so a missing row is treated like a missing cell:
        // an empty Valeur.
        return r < lignes.size() && c < lignes[r].size() ? lignes[r][c] : tab::Valeur();
    }

    // Ids set by remplir(); they stay 0 in a test that does not call it.
    qint64 alpha = 0, beta = 0, zeta = 0, gamma = 0, delta = 0, jour1 = 0, sans_date = 0, jour1_bis = 0;
};

TEST_F(ExportComplet, CinqFeuillesValeursEtOrdres)
{
    remplir();
    const ec::Resume r = ec::exporter(chemin());
    const auto f = relire(chemin());
    // Stops the test here if a sheet is missing, since f[0] to f[4] are indexed below.
    ASSERT_EQ(f.size(), 5u);
    QStringList noms;
    for (const auto& x : f)
        noms << x.nom;
    EXPECT_EQ(noms, (QStringList{"Clients", "Opérations", "Échéancier", "Prix de base", "Prix spéciaux"}));
    EXPECT_EQ(r.cles(), (QStringList{"clients", "operations", "echeances", "prix_base", "prix_speciaux"}));
    // The header row is not counted in the summary. The literal counts further down keep these
    // comparisons from passing when rows are missing on both sides.
    EXPECT_EQ(r["clients"], qint64(f[0].lignes.size() - 1));
    EXPECT_EQ(r["operations"], qint64(f[1].lignes.size() - 1));
    EXPECT_EQ(r["echeances"], qint64(f[2].lignes.size() - 1));
    EXPECT_EQ(r["prix_base"], 2);
    EXPECT_EQ(r["prix_speciaux"], 2);
    EXPECT_EQ(r["clients"], 5);

    // Clients : par nom replié, soldes actuels, statut.
    const tab::Lignes& clients = f[0].lignes;
    EXPECT_EQ(tab::texte(clients[0][11]), "Statut");
    EXPECT_EQ(colonne(clients, 0), (QStringList{"Alpha", "beta", "Delta", "Gamma", "Zeta"}));
    EXPECT_EQ(colonne(clients, 11), (QStringList{"Actif", "Actif", "Actif", "Actif", "Archivé"}));
    EXPECT_EQ(tab::texte(clients[1][1]), "C1");
    EXPECT_EQ(tab::texte(clients[1][2]), "Fès");
    EXPECT_EQ(num(clients[1][7]), 100.0);
    // The current balances are compared with what the depot computes for the same client, so the
    // sheet must agree with the application and not with a figure copied here.
    const auto soldes = app::depot::soldes_client(alpha);
    EXPECT_EQ(num(clients[1][9]), soldes.solde_client);
    EXPECT_EQ(num(clients[1][10]), soldes.instance);
    // Gamma, sans opération : solde de départ illisible -> 0, soldes actuels = ceux de départ.
    EXPECT_EQ(num(clients[4][7]), 0.0);
    EXPECT_EQ(num(clients[4][8]), 150.0);
    EXPECT_EQ(num(clients[4][10]), 150.0);

    // Opérations : par client, puis date texte et id ; la sans-date d'abord.
    const tab::Lignes& ops = f[1].lignes;
    EXPECT_EQ(tab::texte(ops[0][7]), "Métrage");
    // Alpha has five operations; the fifth is cheque A1, which has no article, hence the final
    // empty text.
    const QStringList articles_alpha = colonne(ops, 6).mid(0, 5);
    EXPECT_EQ(articles_alpha, (QStringList{"Coude", "Joint", "Tube", "Vanne", ""}));
    EXPECT_EQ(colonne(ops, 0).mid(0, 5), QStringList(5, "Alpha"));
    EXPECT_EQ(tab::texte(cas(ops, 1, 1)), "");
    EXPECT_EQ(tab::texte(ops[3][1]), "05/01/2026");
    EXPECT_EQ(tab::texte(ops[3][2]), "12");
    EXPECT_EQ(num(ops[3][7]), 10.0);
    EXPECT_EQ(num(ops[3][8]), 5.0);
    EXPECT_EQ(tab::texte(ops[3][9]), "Prix/m");
    EXPECT_EQ(num(ops[3][11]), 45.0);
    EXPECT_TRUE(tab::est_vide(cas(ops, 1, 7)));  // quantité nulle : case vide, pas 0
    // Delta : l'échéance illisible est écrite telle quelle.
    const QStringList clients_ops = colonne(ops, 0);
    // Delta's rows follow the dates 2026-01-10 then 2026-02-01, so its last row is the one with
    // the unreadable due date. The + 1 makes up for the header dropped by colonne(): Alpha takes
    // rows 1 to 5, beta 6, Delta 7 and 8, so lastIndexOf gives 7 and d is 8.
    const qsizetype d = clients_ops.lastIndexOf("Delta") + 1;
    EXPECT_EQ(tab::texte(ops[d][14]), "bientôt");
    EXPECT_EQ(tab::texte(ops[d][1]), "01/02/2026");

    // Échéancier : par échéance (vide en dernier) puis nom aux points de code.
    const tab::Lignes& ech = f[2].lignes;
    EXPECT_EQ(colonne(ech, 0), (QStringList{"Alpha", "Zeta", "beta", "Delta"}));
    EXPECT_EQ(colonne(ech, 4), (QStringList{"01/03/2026", "01/03/2026", "01/03/2026", ""}));
    EXPECT_EQ(num(ech[1][3]), 500.0);
    EXPECT_EQ(tab::texte(ech[1][5]), "En attente");

    // Prix, dans l'ordre donné.
    EXPECT_EQ(colonne(f[3].lignes, 0), (QStringList{"coude", "Tube"}));
    EXPECT_EQ(num(f[3].lignes[2][1]), 12.5);
    EXPECT_EQ(colonne(f[4].lignes, 0), (QStringList{"Alpha", "Zeta"}));
    EXPECT_EQ(num(f[4].lignes[2][2]), 10.0);
}

TEST_F(ExportComplet, MiseEnFormeRelue)
{
    remplir();
    ec::exporter(chemin());
    const tests::ClasseurRelu s = tests::lire_styles_xlsx(chemin());
    ASSERT_EQ(s.feuilles.size(), 5u);
    // Expected widths by sheet, in the order of the workbook. The length of each list also fixes
    // the number of columns: 12, 21, 7, 2 and 3.
    const std::vector<std::vector<double>> largeurs = {
        {28, 16, 16, 20, 16, 32, 30, 14, 14, 14, 14, 10},
        {28, 12, 10, 12, 14, 14, 22, 10, 12, 12, 10, 14, 16, 16, 12, 12, 16, 12, 12, 30, 20},
        {28, 18, 14, 14, 14, 12, 14},
        {32, 16},
        {28, 32, 16}};
    // Used only for the number of rows in each sheet, which bounds the loop over the styled cells.
    const auto lues = relire(chemin());
    for (size_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(s.feuilles[i].nom.toStdString());
        const tests::FeuilleRelue& f = s.feuilles[i];
        // A freeze at A2 keeps just the header row in view while scrolling.
        EXPECT_EQ(f.volet, "A2");
        EXPECT_EQ(f.filtre, "");
        ASSERT_EQ(f.largeurs.size(), largeurs[i].size());
        for (size_t c = 0; c < largeurs[i].size(); ++c) {
            // lettre_colonne() counts from 0 while the widths read back are keyed from 1: c = 0 is
            // column A with key 1.
            const QString lettre = app::ecriture_xlsx::lettre_colonne(int(c));
            EXPECT_EQ(f.largeurs.at(int(c) + 1), largeurs[i][c]) << c;
            const tests::StyleRelu e = s.style(i, lettre + "1");
            EXPECT_TRUE(e.gras);
            EXPECT_EQ(e.couleur, "FFFFFF");
            EXPECT_EQ(e.fond, "2F5F8F");
            EXPECT_EQ(e.police, "Arial");
            EXPECT_EQ(e.taille, 10);
            EXPECT_EQ(e.horizontal, "center");
            // Chaque case de données est écrite, les vides comprises, en Arial 10 sans format.
            for (size_t r = 2; r <= lues[i].lignes.size(); ++r) {
                const QString ref = lettre + QString::number(r);
                // Checks that the cell exists in the file before reading its style, so that an
                // empty cell left out by the export is reported as such.
                ASSERT_TRUE(s.ecrite(i, ref)) << ref.toStdString();
                const tests::StyleRelu d = s.style(i, ref);
                EXPECT_EQ(d.police, "Arial");
                EXPECT_EQ(d.taille, 10);
                EXPECT_FALSE(d.gras);
                EXPECT_EQ(d.fond, "");
                EXPECT_EQ(d.format, "");
            }
        }
    }
}

TEST_F(ExportComplet, SansArchivesEtEnQuantite)
{
    remplir();
    // Set after the data is stored and before the export. The heading of column 7 changes with it,
    // while the stored discount type must stay Prix/m.
    app::depot::definir_parametre("unite_travail", app::config::UNITE_QUANTITE_TRAVAIL);
    const ec::Resume r = ec::exporter(chemin(), false);
    const auto f = relire(chemin());
    EXPECT_EQ(colonne(f[0].lignes, 0), (QStringList{"Alpha", "beta", "Delta", "Gamma"}));
    EXPECT_FALSE(colonne(f[1].lignes, 0).contains("Zeta"));
    // With Zeta's cheque gone, Alpha and beta share the due date and Delta, without one, stays
    // last.
    EXPECT_EQ(colonne(f[2].lignes, 0), (QStringList{"Alpha", "beta", "Delta"}));
    EXPECT_EQ(colonne(f[4].lignes, 0), (QStringList{"Alpha", "Zeta"}));  // ses prix spéciaux restent
    EXPECT_EQ(r["clients"], 4);
    EXPECT_EQ(r["echeances"], 3);
    EXPECT_EQ(r["prix_speciaux"], 2);
    EXPECT_EQ(tab::texte(f[1].lignes[0][7]), "Quantité");
    EXPECT_EQ(tab::texte(f[1].lignes[0][9]), "Type remise");
    EXPECT_TRUE(colonne(f[1].lignes, 9).contains("Prix/m"));
}

TEST_F(ExportComplet, BaseSansClient)
{
    // One base price and no client: the price sheet must be filled even when the client sheets
    // hold nothing but their headers.
    tests::ecrire(conn(), "INSERT INTO tarifs_articles (article, prix_base, modifie_le) VALUES ('Tube', 12.5, '')");
    const ec::Resume r = ec::exporter(chemin());
    const auto f = relire(chemin());
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(f[i].lignes.size(), 1u) << f[i].nom.toStdString();
    EXPECT_EQ(tab::texte(f[0].lignes[0][0]), "Nom");
    EXPECT_EQ(r["clients"], 0);
    EXPECT_EQ(r["operations"], 0);
    EXPECT_EQ(r["echeances"], 0);
    EXPECT_EQ(r["prix_base"], 1);
    EXPECT_EQ(f[3].lignes.size(), 2u);
}

TEST_F(ExportComplet, EchecsSansToucherAuFichier)
{
    remplir();
    // An ordinary file is then used as if it were a folder, so no file can be created under it.
    const QString ordinaire = chemin("ordinaire");
    {
        QFile f(ordinaire);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    EXPECT_THROW(ec::exporter(ordinaire + "/toutes.xlsx"), commun::ErreurFichier);

    // Une lecture qui échoue en cours de construction : le fichier en place reste.
    const QString existant = chemin();
    {
        // The inner block matters: the QFile destructor flushes and closes the file, so the old
        // content is on disk before the export runs.
        QFile f(existant);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("ancien");
    }
    // Renaming the table makes the reading of special prices fail. The type of the exception is
    // left open; what counts is that the old bytes are still there afterwards.
    tests::ecrire(conn(), "ALTER TABLE tarifs_clients RENAME TO tarifs_clients_cache");
    EXPECT_ANY_THROW(ec::exporter(existant));
    QFile f(existant);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "ancien");
}

TEST_F(ExportComplet, ChaqueFeuilleRelueParCalc)
{
    if (QStandardPaths::findExecutable("soffice").isEmpty())
        GTEST_SKIP() << "LibreOffice absent";
    remplir();
    const QString dossier = tests::racine_temporaire() + "/calc";
    QDir().mkpath(dossier);
    const QString fichier = dossier + "/toutes.xlsx";
    ec::exporter(fichier);
    // Jeton 12 à -1 : une feuille par fichier CSV, « toutes-<feuille>.csv ».
    QProcess p;
    // A private profile folder keeps this run apart from a LibreOffice already open under the same
    // account, which could otherwise take over the command.
    p.start("soffice", {"-env:UserInstallation=file://" + tests::racine_temporaire() + "/profil_lo", "--headless",
                        "--convert-to", "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false,false,-1",
                        "--outdir", dossier, fichier});
    ASSERT_TRUE(p.waitForFinished(110000));
    // Uses EXPECT because ASSERT returns without a value and cannot be used in a lambda that
    // returns a list. A missing CSV reports the converter's error output and gives an empty list,
    // which the size checks then catch.
    const auto lire = [&](const QString& feuille) {
        QFile f(dossier + "/toutes-" + feuille + ".csv");
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << feuille.toStdString() << " "
                                                 << p.readAllStandardError().toStdString();
        return QString::fromUtf8(f.readAll()).split(QRegularExpression("\r?\n"), Qt::SkipEmptyParts);
    };
    const QStringList clients = lire("Clients");
    ASSERT_EQ(clients.size(), 6);
    EXPECT_TRUE(clients[0].startsWith("Nom,Code client,Ville,Commercial")) << clients[0].toStdString();
    EXPECT_TRUE(clients[1].startsWith("Alpha,C1,Fès,")) << clients[1].toStdString();
    EXPECT_TRUE(clients[5].endsWith(",Archivé")) << clients[5].toStdString();
    // One header and nine operations: five for Alpha, one for beta, one for Zeta and two for
    // Delta.
    EXPECT_EQ(lire("Opérations").size(), 1 + 9);
    const QStringList ech = lire("Échéancier");
    ASSERT_EQ(ech.size(), 5);
    EXPECT_EQ(ech[1], "Alpha,Chèque à échéance,A1,500,01/03/2026,En attente,10/01/2026");
    EXPECT_EQ(lire("Prix de base"), (QStringList{"Article,Prix de base", "coude,3", "Tube,12.5"}));
    EXPECT_EQ(lire("Prix spéciaux"), (QStringList{"Client,Article,Prix spécial", "Alpha,Tube,11", "Zeta,Tube,10"}));
}

}  // namespace
