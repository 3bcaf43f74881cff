/*
 * Checks the client import in its two stages. analyser_import reads a file into one record per
 * non-blank row, marking errors, duplicates, clients already in the database and known sales
 * agents; executer_import then creates, updates or skips clients, guided by a map of decisions
 * keyed by row number. Existing clients and agents must therefore be set up before the analysis,
 * since the records already carry the result of that lookup.
 */
#include "app/import_clients.h"

#include "app/depot_clients.h"
#include "app/depot_listes.h"
#include "app/ecriture_xlsx.h"
#include "depot_test.h"
#include "tableur_test.h"

#include <gtest/gtest.h>

namespace ic = app::import_clients;

namespace {

class ImportClients : public tests::BaseClientPrete {
protected:
    // The opening balance is 100 for each client made here, so a test can tell whether an import
    // has overwritten it.
    static qint64 client(const QString& nom, const QString& telephone = {}, const QString& notes = {})
    {
        commun::Enregistrement e;
        e.definir("nom", nom);
        e.definir("telephone", telephone);
        e.definir("notes", notes);
        e.definir("solde_initial", 100.0);
        return app::depot::creer_client(e);
    }
    static std::vector<ic::LigneImport> analyser(const char* nom, const QByteArray& csv)
    {
        return ic::analyser_import(tests::ecrire_octets(nom, csv));
    }
    static QString refus(const char* nom, const QByteArray& csv)
    {
        try {
            analyser(nom, csv);
        } catch (const ic::FichierImportInvalide& e) {
            return e.message();
        }
        return "(accepté)";
    }
};

TEST_F(ImportClients, EntetesReconnusEtFichiersRefuses)
{
    // Téléphone, TEL and Tél all name the phone, and the rightmost cell present wins: t3 for A,
    // but t2 for B, whose row stops earlier. "Tél." and "Nom  client" with two spaces are not
    // recognised, so x and y are ignored.
    const auto lignes = analyser("e.csv", "Nom;Téléphone; TEL ;Tél;Tél.;Nom  client\nA;t1;t2;t3;x;y\nB;t1;t2\n");
    ASSERT_EQ(lignes.size(), 2u);
    EXPECT_EQ(lignes[0].telephone, "t3");
    EXPECT_EQ(lignes[0].nom, "A");
    EXPECT_EQ(lignes[1].telephone, "t2");

    EXPECT_EQ(refus("sans_nom.csv", "Ville;Téléphone\nRabat;06\n"),
              "Aucune colonne « Nom » reconnue dans la première ligne du fichier. Colonnes attendues : Nom, Ville, "
              "Commercial, Téléphone, Adresse, Notes.");
    EXPECT_EQ(refus("blancs.csv", " ; \n\n;\n"), "Le fichier est vide.");
    EXPECT_TRUE(refus("x.pdf", "").startsWith("Fichier illisible : Format non reconnu : .pdf. Formats acceptés"));
    EXPECT_TRUE(analyser("entete.csv", "\n ; \nNom;Ville\n").empty());
    const auto apres_blanc = analyser("b.csv", "Nom\n\nSeul\n");
    ASSERT_EQ(apres_blanc.size(), 1u);
    // Blank rows are not counted, so Seul is row 2 although it stands on the third line.
    EXPECT_EQ(apres_blanc[0].ligne, 2);

    // Nom puis Client : la colonne de droite l'emporte, même vide.
    const auto deux = analyser("deux.csv", "Nom;Client\nA;\nB\n");
    EXPECT_EQ(deux[0].erreur, "Nom manquant");
    EXPECT_EQ(deux[1].nom, "B");
}

TEST_F(ImportClients, CasesNumeriquesDUnClasseur)
{
    app::ecriture_xlsx::Classeur c;
    const int f = c.ajouter_feuille("C");
    c.ecrire(f, 0, 0, QStringLiteral("Nom"));
    c.ecrire(f, 0, 1, QStringLiteral("Téléphone"));
    c.ecrire(f, 0, 2, QStringLiteral("Code"));
    c.ecrire(f, 1, 0, QStringLiteral("A"));
    // A phone stored as a number comes back without ".0", and its leading zero is already lost;
    // only a text cell keeps it. The boolean below reads as an empty text.
    c.ecrire(f, 1, 1, 612345678.0);
    c.ecrire(f, 1, 2, true);
    c.ecrire(f, 2, 0, QStringLiteral("B"));
    c.ecrire(f, 2, 1, QStringLiteral("0612345678"));
    c.ecrire(f, 2, 2, 12.5);
    const QString chemin = tests::chemin_tmp("num.xlsx");
    c.enregistrer(chemin);
    const auto lignes = ic::analyser_import(chemin);
    ASSERT_EQ(lignes.size(), 2u);
    EXPECT_EQ(lignes[0].telephone, "612345678");
    EXPECT_EQ(lignes[0].code_client, "");
    EXPECT_EQ(lignes[1].telephone, "0612345678");
    EXPECT_EQ(lignes[1].code_client, "12.5");
}

TEST_F(ImportClients, MemesFichesDansLesQuatreFormats)
{
    app::ecriture_xlsx::Classeur c;
    const int f = c.ajouter_feuille("Clients");
    const QList<QList<QVariant>> table{{"Nom", "Téléphone", "Ville", "Solde initial"},
                                       {"Alpha", 612345678.0, "Fès", 1250.5},
                                       {"Beta", "0612345678", "Rabat", QString()}};
    for (int l = 0; l < table.size(); ++l)
        for (int k = 0; k < table[l].size(); ++k) {
            const QVariant& v = table[l][k];
            // Numbers and texts are written as different cell types, and empty values are not
            // written at all, so that the four formats are compared on mixed cells.
            if (v.typeId() == QMetaType::Double) c.ecrire(f, l, k, v.toDouble());
            else if (!v.toString().isEmpty()) c.ecrire(f, l, k, v.toString());
        }
    const QString xlsx = tests::chemin_tmp("clients.xlsx");
    c.enregistrer(xlsx);
    const QString csv = tests::ecrire_octets("clients.csv", "Nom;Téléphone;Ville;Solde initial\n"
                                                            "Alpha;612345678;Fès;1250.5\nBeta;0612345678;Rabat;\n");
    // Les .xls et .ods sont faits par LibreOffice (voir tests/app/donnees).
    for (const QString& chemin : {csv, xlsx, QStringLiteral(TAVU_DONNEES_TESTS_APP "/clients.xls"),
                                  QStringLiteral(TAVU_DONNEES_TESTS_APP "/clients.ods")}) {
        const auto lignes = ic::analyser_import(chemin);
        ASSERT_EQ(lignes.size(), 2u) << chemin.toStdString();
        EXPECT_EQ(lignes[0].nom, "Alpha") << chemin.toStdString();
        EXPECT_EQ(lignes[0].telephone, "612345678") << chemin.toStdString();
        EXPECT_EQ(lignes[0].ville, "Fès") << chemin.toStdString();
        EXPECT_EQ(lignes[0].solde_initial, "1250.5") << chemin.toStdString();
        EXPECT_EQ(lignes[1].telephone, "0612345678") << chemin.toStdString();
        EXPECT_EQ(lignes[1].solde_initial, "") << chemin.toStdString();
        EXPECT_FALSE(lignes[0].erreur || lignes[1].erreur) << chemin.toStdString();
    }
}

TEST_F(ImportClients, DoublonsClientsExistantsEtCommerciaux)
{
    // Titles and case are ignored when looking up a client, so dupont and M.Dupont both find Mme
    // Dupont. Mrsmith is left whole, because no dot or space separates "Mr" from the rest.
    const qint64 dupont = client("Mme Dupont");
    app::depot::definir_commerciaux({"Karim"});
    const auto lignes = analyser("d.csv",
                                 "Nom;Commercial;Solde\nNouveau;karim;\ndupont;Inconnu;\nM.Dupont;;\nMrsmith;;\n"
                                 "NOUVEAU;;\nAutre;;12abc\n");
    ASSERT_EQ(lignes.size(), 6u);
    EXPECT_FALSE(lignes[0].erreur);
    EXPECT_TRUE(lignes[0].commercial_connu);
    EXPECT_TRUE(lignes[1].existe);
    EXPECT_EQ(lignes[1].client_id, dupont);
    EXPECT_FALSE(lignes[1].commercial_connu);
    EXPECT_TRUE(lignes[2].existe);
    EXPECT_EQ(lignes[2].client_id, dupont);
    EXPECT_FALSE(lignes[3].existe);
    // The header is row 1, so the first Nouveau is row 2. Case is ignored here too.
    EXPECT_EQ(lignes[4].erreur, "Nom en double dans le fichier (déjà à la ligne 2)");
    EXPECT_FALSE(lignes[4].existe);
    EXPECT_EQ(lignes[5].erreur, "Montant illisible : « 12abc »");
}

TEST_F(ImportClients, ExecutionCreeMetAJourEtAjouteLesCommerciaux)
{
    const qint64 a = client("Alpha", "0611", "note gardée");
    const qint64 b = client("Beta");
    app::depot::definir_commerciaux({"Karim"});
    const auto lignes = analyser("x.csv",
                                 "Nom;Ville;Téléphone;Notes;Commercial;Solde initial\n"
                                 "ALPHA;Fès;;;salma;999\n"
                                 "Beta;Tanger;0700;;SALMA;5\n"
                                 "Gamma;Rabat;;;Salma;1 250,50\n"
                                 ";;;;Youssef;\n");
    ASSERT_EQ(lignes.size(), 4u);
    EXPECT_EQ(lignes[2].solde_initial, "1250.50");
    // The keys are file rows, not positions in the vector: 2 is ALPHA and 3 is Beta. Gamma needs
    // no decision because it is new.
    const auto r = ic::executer_import(lignes, {{2, ic::METTRE_A_JOUR}, {3, ic::IGNORER}});
    EXPECT_EQ(r.crees, 1);
    EXPECT_EQ(r.mis_a_jour, 1);
    EXPECT_EQ(r.ignores, 1);
    EXPECT_EQ(r.erreurs, 1);
    // The three spellings of salma add one agent, under the first spelling met, though Gamma keeps
    // its own "Salma". Youssef is added even though his row is in error for lack of a name.
    EXPECT_EQ(r.commerciaux_ajoutes, (QStringList{"salma", "Youssef"}));
    EXPECT_EQ(app::depot::commerciaux(false), (QStringList{"Karim", "salma", "Youssef"}));

    // An update takes the filled cells, including the new case of the name, and leaves the phone
    // and notes alone where the file is empty. The balance stays at 100 despite the 999 in the
    // file.
    const auto alpha = *app::depot::obtenir_client(a);
    EXPECT_EQ(alpha["nom"].toString(), "ALPHA");
    EXPECT_EQ(alpha["ville"].toString(), "Fès");
    EXPECT_EQ(alpha["telephone"].toString(), "0611");
    EXPECT_EQ(alpha["notes"].toString(), "note gardée");
    EXPECT_EQ(alpha["solde_initial"].toDouble(), 100.0);
    EXPECT_EQ((*app::depot::obtenir_client(b))["ville"].toString(), "");
    const auto gamma = app::depot::client_par_nom("Gamma");
    ASSERT_TRUE(gamma);
    EXPECT_EQ((*gamma)["solde_initial"].toDouble(), 1250.5);
    EXPECT_EQ((*gamma)["commercial"].toString(), "Salma");
}

}  // namespace
