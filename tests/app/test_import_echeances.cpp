/*
 * Checks the import of due payments, cheques and bills, from a file into the operations table.
 * analyser_import validates each row, matches its client, converts dates and amounts, and gives
 * unnumbered rows a provisional number computed from their content; executer_import then inserts
 * one payment per accepted row. Clients must exist before the analysis, or their rows are errors.
 * Reading the same file again after an import marks the rows already present, and these are
 * skipped unless a decision asks for them.
 */
#include "app/import_echeances.h"

#include "app/config.h"
#include "app/depot_clients.h"
#include "app/depot_cloture.h"
#include "app/ecriture_xlsx.h"
#include "app/import_echeances_interne.h"
#include "depot_test.h"
#include "tableur_test.h"

#include <QRegularExpression>

#include <gtest/gtest.h>
#include <openssl/evp.h>

namespace ie = app::import_echeances;
namespace iei = app::import_echeances::interne;

namespace {

// Ends with a newline so that rows can be appended directly. Payeur is the one optional column.
const QByteArray ENTETE = "Client;DateSaisie;MontantReg;Mode Reglement;Num;DateEcheance;Payeur\n";

class ImportEcheances : public tests::BaseClientPrete {
protected:
    static qint64 client(const QString& nom)
    {
        commun::Enregistrement e;
        e.definir("nom", nom);
        return app::depot::creer_client(e);
    }
    static std::vector<ie::LigneImport> analyser(const char* nom, const QByteArray& csv)
    {
        return ie::analyser_import(tests::ecrire_octets(nom, csv));
    }
    static QString refus(const QString& chemin)
    {
        try {
            ie::analyser_import(chemin);
        } catch (const ie::FichierImportInvalide& e) {
            return e.message();
        }
        return "(accepté)";
    }
    static QString refus(const char* nom, const QByteArray& csv) { return refus(tests::ecrire_octets(nom, csv)); }
    static qint64 paiements(qint64 client_id)
    {
        return compter("SELECT COUNT(*) FROM operations WHERE client_id = ? AND type_operation = 'Paiement'",
                       {client_id});
    }
};

TEST_F(ImportEcheances, EntetesEtFichiersRefuses)
{
    // Needed by the accepted rows further down, since a row with an unknown client is an error.
    client("Alpha");
    const QString colonnes = "Colonnes attendues introuvables dans la première ligne : Client, DateSaisie, "
                             "MontantReg, Mode Reglement, Num, DateEcheance.";
    // Header matching ignores case and outer spaces, but not accents or inner spaces: "Mode
    // Règlement" and "Date Saisie" both fail, and the message lists the full set of columns
    // whichever one is absent.
    EXPECT_EQ(refus("accent.csv", "Client;DateSaisie;MontantReg;Mode Règlement;Num;DateEcheance\n"), colonnes);
    EXPECT_EQ(refus("espace.csv", "Client;Date Saisie;MontantReg;Mode Reglement;Num;DateEcheance\n"), colonnes);
    EXPECT_EQ(refus("sans_client.csv", "Nom;DateSaisie;MontantReg;Mode Reglement;Num;DateEcheance\n"), colonnes);
    EXPECT_EQ(refus(tests::chemin_tmp("absent.csv")), "Le fichier n'existe pas.");
    EXPECT_EQ(refus(tests::dossier_tmp()), "Le fichier n'existe pas.");
    EXPECT_EQ(refus("x.pdf", "a"),
              "Fichier illisible : Format non reconnu : .pdf. Formats acceptés : .xls, .xlsx, .csv, .ods.");
    // The content starts like a ZIP archive, as an .xlsx does, but is broken: a reader failure
    // must arrive as a refusal too, not as another exception.
    EXPECT_TRUE(refus("abime.xlsx", "PK\x03\x04 rien").startsWith("Fichier illisible : "));
    EXPECT_EQ(refus("blancs.csv", " ; \n\n;;\n"), "Le fichier est vide.");

    // En-tête seul, après des lignes vides : aucune ligne, une exécution vide.
    const auto vide = analyser("entete.csv", "\n;\n" + ENTETE);
    EXPECT_TRUE(vide.empty());
    const auto r = ie::executer_import(vide);
    EXPECT_EQ(std::tie(r.crees, r.ignores, r.erreurs), std::tuple(0, 0, 0));

    // « Nom du client » contient « client », « Numéro » contient « num » ; pas de Payeur.
    const auto lignes = analyser("variantes.csv",
                                 " NOM DU CLIENT ;Numéro;DateSaisie;MontantReg;MODE REGLEMENT;DateEcheance\n"
                                 "alpha;A-12;;15,5;Effet;15/10/2026\n\n"
                                 "Alpha;;;3;cheque;2026-10-16\n");
    ASSERT_EQ(lignes.size(), 2u);
    EXPECT_FALSE(lignes[0].erreur);
    EXPECT_EQ(lignes[0].client_nom, "Alpha");
    EXPECT_EQ(lignes[0].numero, "A-12");
    // When the file gives a number it is used as it is; only an empty one, as in the next row,
    // leads to an "SN-" number.
    EXPECT_EQ(lignes[0].numero_genere, "A-12");
    EXPECT_EQ(lignes[0].montant, 15.5);
    EXPECT_EQ(lignes[0].payeur, "");
    EXPECT_EQ(lignes[1].ligne, 3);  // la ligne vide ne compte pas
    EXPECT_TRUE(lignes[1].numero_genere.startsWith("SN-"));

    // « numero » l'emporte sur une colonne « num » plus à gauche.
    const auto numero = analyser("numero.csv",
                                 "Client;Num interne;DateSaisie;MontantReg;Mode Reglement;Numero;DateEcheance\n"
                                 "Alpha;X;;1;Effet;N7;15/10/2026\n");
    EXPECT_EQ(numero[0].numero, "N7");
}

TEST_F(ImportEcheances, ErreursDeLigne)
{
    // The rows below write "alpha", so the title and the case must be ignored for them to find
    // this client.
    client("Mme Alpha");
    // Each row tries one rule, in the order of the list of errors below. An inner space makes "10
    // 000" unreadable, while an empty amount counts as 0 and a negative one is accepted: the last
    // row fails only because 31 February does not exist.
    const auto lignes = analyser("l.csv", ENTETE +
                                              ";;1;Effet;1;15/10/2026;\n"
                                              "Inconnu;;1;Effet;1;15/10/2026;\n"
                                              "alpha;;1;CHEQUE;1;15/10/2026;\n"
                                              "alpha;;1;Chèque;2;15/10/2026;\n"
                                              "alpha;;1; traite ;3;15/10/2026;\n"
                                              "alpha;;1;effet;4;15/10/2026;\n"
                                              "alpha;;1;Virement;5;15/10/2026;\n"
                                              "alpha;;1;Chèque à échéance;6;15/10/2026;\n"
                                              "alpha;;1;;7;15/10/2026;\n"
                                              "alpha;;10 000;Effet;8;15/10/2026;\n"
                                              "alpha;;douze;Effet;9;15/10/2026;\n"
                                              "alpha;;;Effet;10;15/10/2026;\n"
                                              "alpha;;-5;Effet;11;31/02/2026;\n");
    ASSERT_EQ(lignes.size(), 13u);
    const std::vector<std::optional<QString>> erreurs{
        "Client manquant",
        "Client introuvable dans la base",
        std::nullopt,
        std::nullopt,
        std::nullopt,
        std::nullopt,
        "Mode de règlement inconnu : « Virement »",
        "Mode de règlement inconnu : « Chèque à échéance »",
        "Mode de règlement inconnu : «  »",
        "Montant illisible : « 10 000 »",
        "Montant illisible : « douze »",
        std::nullopt,
        "Date d'échéance manquante ou illisible",
    };
    for (size_t i = 0; i < erreurs.size(); ++i) {
        EXPECT_EQ(lignes[i].erreur, erreurs[i]) << "ligne " << lignes[i].ligne;
        EXPECT_FALSE(lignes[i].deja_importee);
    }
    EXPECT_FALSE(lignes[1].client_id);
    EXPECT_EQ(lignes[2].client_nom, "Mme Alpha");
    // The short words of the file become the application's own modes: cheque gives the cheque with
    // due date, traite and effet give the bill. The full label "Chèque à échéance" is itself
    // refused as input.
    EXPECT_EQ(lignes[2].mode, app::config::MODE_CHEQUE_ECHEANCE);
    EXPECT_EQ(lignes[3].mode, app::config::MODE_CHEQUE_ECHEANCE);
    EXPECT_EQ(lignes[4].mode, app::config::MODE_EFFET);
    EXPECT_EQ(lignes[5].mode, app::config::MODE_EFFET);
    EXPECT_EQ(lignes[11].montant, 0.0);
    EXPECT_EQ(lignes[12].montant, -5.0);
    EXPECT_EQ(lignes[12].numero_genere, "11");  // le numéro est lu avant l'échéance
    // A row without a client stops before its number is read, so this stays empty although the
    // file says 1.
    EXPECT_EQ(lignes[0].numero_genere, "");
}

TEST_F(ImportEcheances, DatesDesCases)
{
    using V = app::tableur::Valeur;
    // A number is a count of days from 1899-12-30, its fraction cut off, so 46300.75 gives
    // 2026-10-05. Text that looks like a number is treated the same way, which makes "2026" a day
    // in 1905, not a year. Two-digit years turn at 69: 69 is 1969 and 68 is 2068. A time is
    // accepted after a date written year first, but not after 15/10/2026. Values out of range,
    // impossible days and booleans give an empty text, not an error.
    const std::vector<std::pair<V, QString>> cas{
        {V(46300.0), "2026-10-05"},
        {V(46300.75), "2026-10-05"},
        {V(qint64{46300}), "2026-10-05"},
        {V(0.0), "1899-12-30"},
        {V(1.0), "1899-12-31"},
        {V(61.0), "1900-03-01"},
        {V(-1.0), "1899-12-29"},
        {V(-0.5), "1899-12-30"},  // tronqué vers zéro
        {V(1e12), ""},
        {V(std::numeric_limits<double>::infinity()), ""},
        {V(QDateTime(QDate(2026, 10, 15), QTime(18, 30))), "2026-10-15"},
        {V(true), ""},
        {V(), ""},
        {V(QString()), ""},
        {V(QStringLiteral("  ")), ""},
        {V(QStringLiteral("46300")), "2026-10-05"},
        {V(QStringLiteral("46300,0")), "2026-10-05"},
        {V(QStringLiteral("2026")), "1905-07-18"},
        {V(QStringLiteral("15/10/2026")), "2026-10-15"},
        {V(QStringLiteral("15-10-2026")), "2026-10-15"},
        {V(QStringLiteral("15/10/26")), "2026-10-15"},
        {V(QStringLiteral("1/2/69")), "1969-02-01"},
        {V(QStringLiteral("5/1/68")), "2068-01-05"},
        {V(QStringLiteral("2026/10/15")), "2026-10-15"},
        {V(QStringLiteral("2026-10-15")), "2026-10-15"},
        {V(QStringLiteral(" 2026-10-15 00:00:00 ")), "2026-10-15"},
        {V(QStringLiteral("2026-1-5")), "2026-01-05"},
        {V(QStringLiteral("31/02/2026")), ""},
        {V(QStringLiteral("15.10.2026")), ""},
        {V(QStringLiteral("20261015")), ""},
        {V(QStringLiteral("15/10/2026 10:00")), ""},
        {V(QStringLiteral("0000-01-01")), ""},
        {V(QStringLiteral("29/02/2028")), "2028-02-29"},
    };
    for (const auto& [valeur, attendu] : cas)
        EXPECT_EQ(iei::_date_excel_vers_iso(valeur), attendu) << app::tableur::texte(valeur).toStdString();

    // A whole number loses its decimal part, so a numeric cell 78323.0 gives 78323, but the same
    // characters typed as text are kept, with only the outer spaces removed.
    const std::vector<std::pair<V, QString>> numeros{
        {V(78323.0), "78323"},          {V(qint64{123456}), "123456"}, {V(12.5), "12.5"},
        {V(QStringLiteral("78323.0")), "78323.0"}, {V(QStringLiteral(" A12 ")), "A12"}, {V(), ""},
        {V(QString()), ""},
    };
    for (const auto& [valeur, attendu] : numeros)
        EXPECT_EQ(iei::_numero_lisible(valeur), attendu) << app::tableur::texte(valeur).toStdString();
}

// Computes the digest directly with OpenSSL, so the expected number does not come from the code
// being tested. taille receives the length in use, as the buffer is sized for the longest digest.
QString sha256_hex(const QByteArray& octets)
{
    unsigned char condense[EVP_MAX_MD_SIZE];
    unsigned int taille = 0;
    EVP_Digest(octets.constData(), static_cast<size_t>(octets.size()), condense, &taille, EVP_sha256(), nullptr);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(condense), static_cast<int>(taille)).toHex());
}

TEST_F(ImportEcheances, NumerosProvisoiresStables)
{
    client("Alpha");
    // The first two rows differ only in writing: case, a trailing space, 10000 against 10000,00,
    // Chèque against cheque. They share one key and are told apart by rank. The third row changes
    // the mode and the fourth has no entry date, so each has its own key and starts again at rank
    // 1.
    const QByteArray csv = ENTETE +
                           "Alpha ;01/10/2026;10000;Chèque;;15/10/2026;\n"
                           "ALPHA;01/10/2026;10000,00;cheque;;15/10/2026;\n"
                           "Alpha;01/10/2026;10000;Effet;;15/10/2026;\n"
                           "Alpha;;10000;Chèque;;15/10/2026;\n";
    const auto premiere = analyser("p.csv", csv);
    // A second analysis with no import in between must give the same numbers, so they cannot
    // depend on time or chance.
    const auto seconde = analyser("p.csv", csv);
    ASSERT_EQ(premiere.size(), 4u);
    const QRegularExpression forme(QStringLiteral("^SN-[0-9A-F]{8}-[0-9]+$"));
    for (size_t i = 0; i < premiere.size(); ++i) {
        EXPECT_TRUE(forme.match(premiere[i].numero_genere).hasMatch()) << premiere[i].numero_genere.toStdString();
        EXPECT_EQ(premiere[i].numero_genere, seconde[i].numero_genere);
        EXPECT_EQ(premiere[i].numero, "");
    }
    // Même clé (casse et blancs du client, écriture du montant) : rangs 1 et 2.
    EXPECT_EQ(premiere[0].numero_genere.chopped(2), premiere[1].numero_genere.chopped(2));
    EXPECT_TRUE(premiere[0].numero_genere.endsWith("-1"));
    EXPECT_TRUE(premiere[1].numero_genere.endsWith("-2"));
    EXPECT_TRUE(premiere[2].numero_genere.endsWith("-1"));
    // Skips "SN-" and takes the eight hexadecimal characters that follow.
    EXPECT_NE(premiere[0].numero_genere.mid(3, 8), premiere[2].numero_genere.mid(3, 8));
    EXPECT_NE(premiere[0].numero_genere.mid(3, 8), premiere[3].numero_genere.mid(3, 8));

    // The key joins the lower-case client name, the entry date, the full mode label, the amount
    // with two decimals and the due date. The first eight hexadecimal digits of its SHA-256 form
    // the number. Any change to this text, even the label of the mode, would give numbers other
    // than those already stored.
    const QString attendu =
        sha256_hex(QStringLiteral("alpha|2026-10-01|Chèque à échéance|10000.00|2026-10-15").toUtf8()).left(8).toUpper();
    EXPECT_EQ(premiere[0].numero_genere, "SN-" + attendu + "-1");
}

TEST_F(ImportEcheances, ExecutionPuisSecondPassage)
{
    const qint64 alpha = client("Alpha");
    const qint64 beta = client("Beta");
    // The two Beta rows differ only in the payer, which is not part of the key, so the second gets
    // rank 2 and both are created. The unknown client on row 5 stays an error.
    const QString chemin = tests::ecrire_octets("e.csv", ENTETE +
                                                             "alpha;01/10/2026;1500,5;Chèque;78323;05/11/2026;ALPHA\n"
                                                             "Beta;;200;Traite;;15/11/2026;Société Gamma\n"
                                                             "Beta;;200;Traite;;15/11/2026;\n"
                                                             "Inconnu;;1;Effet;1;15/11/2026;\n");
    const auto lignes = ie::analyser_import(chemin);
    ASSERT_EQ(lignes.size(), 4u);
    // Une décision pour une ligne neuve ou en erreur ne change rien.
    auto r = ie::executer_import(lignes, {{2, ie::IGNORER}, {5, ie::IMPORTER_QUAND_MEME}});
    EXPECT_EQ(std::tie(r.crees, r.ignores, r.erreurs), std::tuple(3, 0, 1));
    EXPECT_EQ(paiements(alpha), 1);
    EXPECT_EQ(paiements(beta), 2);

    const auto op = conn().premiere_ligne("SELECT * FROM operations WHERE client_id = ?", {alpha});
    ASSERT_TRUE(op);
    EXPECT_EQ((*op)["date_operation"].toString(), "2026-10-01");
    EXPECT_EQ((*op)["type_operation"].toString(), app::config::TYPE_PAIEMENT);
    EXPECT_EQ((*op)["mode_paiement"].toString(), app::config::MODE_CHEQUE_ECHEANCE);
    EXPECT_EQ((*op)["numero_cheque"].toString(), "78323");
    EXPECT_EQ((*op)["montant_paye"].toDouble(), 1500.5);
    EXPECT_EQ((*op)["date_echeance"].toString(), "2026-11-05");
    EXPECT_EQ((*op)["statut_paiement"].toString(), app::config::STATUT_EN_ATTENTE);
    // The payer ALPHA is the client itself in another case, so no note is written.
    EXPECT_EQ((*op)["notes"].toString(), "");
    const auto notes = conn().lignes("SELECT notes, numero_cheque FROM operations WHERE client_id = ? ORDER BY id",
                                     {beta});
    ASSERT_EQ(notes.size(), 2);
    EXPECT_EQ(notes[0]["notes"].toString(), "Payeur : Société Gamma");
    EXPECT_EQ(notes[1]["notes"].toString(), "");
    EXPECT_TRUE(notes[1]["numero_cheque"].toString().endsWith("-2"));

    // Le même fichier relu : tout est déjà là ; seule la ligne 3 est recréée sur demande.
    const auto relues = ie::analyser_import(chemin);
    EXPECT_TRUE(relues[0].deja_importee);
    EXPECT_TRUE(relues[1].deja_importee);
    EXPECT_TRUE(relues[2].deja_importee);
    EXPECT_FALSE(relues[3].deja_importee);
    // Row 4 has no decision and is skipped by default, hence two skipped rows. Row 5 is counted as
    // an error on each run.
    r = ie::executer_import(relues, {{2, ie::IGNORER}, {3, ie::IMPORTER_QUAND_MEME}});
    EXPECT_EQ(std::tie(r.crees, r.ignores, r.erreurs), std::tuple(1, 2, 1));
    EXPECT_EQ(paiements(alpha), 1);
    EXPECT_EQ(paiements(beta), 3);
}

TEST_F(ImportEcheances, MoisClotureArreteLImport)
{
    const qint64 alpha = client("Alpha");
    app::depot::cloturer_mois(2026, 3);
    // Only the third data row falls in the closed month. The one after it is valid and shows that
    // the import stops at the failure instead of moving on; the one without an entry date goes
    // through.
    const QString chemin = tests::ecrire_octets("c.csv", ENTETE +
                                                             "Alpha;02/04/2026;10;Effet;1;15/05/2026;\n"
                                                             "Alpha;;11;Effet;2;15/05/2026;\n"
                                                             "Alpha;15/03/2026;12;Effet;3;15/05/2026;\n"
                                                             "Alpha;03/04/2026;13;Effet;4;15/05/2026;\n");
    const auto lignes = ie::analyser_import(chemin);
    EXPECT_THROW(ie::executer_import(lignes), app::depot::PeriodeCloturee);
    // The inner query sorts the rows first, so that the joined text follows the order of
    // insertion.
    const QString numeros =
        conn().valeur("SELECT group_concat(numero_cheque, ',') FROM (SELECT numero_cheque FROM operations "
                      "WHERE client_id = ? ORDER BY id)",
                      {alpha})
            .toString();
    // Payments inserted before the exception remain: the import is not undone as a whole.
    EXPECT_EQ(numeros, "1,2");
    // Because the first two rows are now marked as present, running the file again skips them by
    // default and does not create them twice.
    const auto relues = ie::analyser_import(chemin);
    EXPECT_TRUE(relues[0].deja_importee);
    EXPECT_TRUE(relues[1].deja_importee);
    EXPECT_FALSE(relues[2].deja_importee);
    EXPECT_FALSE(relues[3].deja_importee);
}

TEST_F(ImportEcheances, ClasseursXlsEtOds)
{
    client("Alpha");
    // Both files must give the same records, so each check carries the file name to show which
    // reader failed.
    for (const char* nom : {"echeances.xls", "echeances.ods"}) {
        const auto lignes = ie::analyser_import(QStringLiteral(TAVU_DONNEES_TESTS_APP "/") + nom);
        ASSERT_EQ(lignes.size(), 2u) << nom;
        EXPECT_FALSE(lignes[0].erreur) << nom;
        EXPECT_EQ(lignes[0].date_operation, "2026-10-01") << nom;
        EXPECT_EQ(lignes[0].montant, 1500.5) << nom;
        EXPECT_EQ(lignes[0].mode, app::config::MODE_CHEQUE_ECHEANCE) << nom;
        EXPECT_EQ(lignes[0].numero, "78323") << nom;
        EXPECT_EQ(lignes[0].echeance, "2026-10-05") << nom;
        EXPECT_EQ(lignes[0].payeur, "Société Gamma") << nom;
        EXPECT_EQ(lignes[1].date_operation, "") << nom;
        EXPECT_EQ(lignes[1].mode, app::config::MODE_EFFET) << nom;
        EXPECT_TRUE(lignes[1].numero_genere.startsWith("SN-")) << nom;
        EXPECT_EQ(lignes[1].echeance, "2026-10-15") << nom;
    }
}

}  // namespace
