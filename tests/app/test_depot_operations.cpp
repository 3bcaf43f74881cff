// Enregistrement d'opération, nom du client des lignes du journal et préfixe d'annulation.
#include "app/depot_clients.h"
#include "app/depot_operations.h"
#include "app/depot_interne.h"

#include "depot_test.h"
#include "support/ecriture_test.h"

#include <gtest/gtest.h>

namespace depot = app::depot;
namespace interne = app::depot::interne;
using commun::Enregistrement;
using commun::Valeur;

namespace {

// Checks three helpers behind operation records: _valeurs_operation, which turns loose input into
// a full set of typed column values, _nom_client, which reads a client's name, and
// MARQUE_ANNULATION, which recognises the cancellation prefix in notes. The normalising and prefix
// tests are tables of cases that need no database fixture. The tests on Operations run on a
// prepared client database, and one of them compares the column lists with the real schema. The
// first test takes its expectations from those same lists, so it relies on that comparison.
TEST(EnregistrementOperation, VingtClesNormalisees)
{
    const Valeur nul;
    // Each case names only the columns it is about. Attention to blanks matters: text is trimmed,
    // an empty metrage or remise becomes null while a zero stays a number, and type Encaissement
    // forces the status to Encaissé whatever was given.
    const struct {
        const char* cas;
        Enregistrement donnees;
        Enregistrement attendu;  // colonnes vérifiées ; les autres sont "" ou nulles
    } cas[] = {
        {"notes absentes", {}, {{"notes", ""}, {"metrage", nul}, {"statut_paiement", ""}}},
        {"notes nulles", {{"notes", nul}}, {{"notes", ""}}},
        {"notes nettoyées", {{"notes", "  x "}}, {{"notes", "x"}}},
        {"métrage vide", {{"metrage", ""}, {"remise", ""}}, {{"metrage", nul}, {"remise", nul}}},
        {"zéro gardé", {{"metrage", 0}, {"prix_unitaire", 0.0}}, {{"metrage", 0}, {"prix_unitaire", 0.0}}},
        {"montant tel quel", {{"montant_paye", 1250.5}, {"montant_livraison", "12,5"}},
         {{"montant_paye", 1250.5}, {"montant_livraison", "12,5"}}},
        {"numéro en chiffres", {{"numero_cheque", qint64(1234567)}}, {{"numero_cheque", "1234567"}}},
        {"encaissement", {{"type_operation", " Encaissement "}, {"statut_paiement", "En attente"}},
         {{"type_operation", "Encaissement"}, {"statut_paiement", "Encaissé"}}},
        {"encaissement sans statut", {{"type_operation", "Encaissement"}},
         {{"type_operation", "Encaissement"}, {"statut_paiement", "Encaissé"}}},
        {"paiement sans statut", {{"type_operation", "Paiement"}, {"statut_paiement", ""}},
         {{"type_operation", "Paiement"}, {"statut_paiement", ""}}},
        {"paiement en attente", {{"type_operation", "Paiement"}, {"statut_paiement", " En attente"}},
         {{"type_operation", "Paiement"}, {"statut_paiement", "En attente"}}},
        {"clés en trop", {{"client_id", 7}, {"instance", 100.0}, {"source", " Dépôt 1 "}},
         {{"source", "Dépôt 1"}}},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.cas);
        const Enregistrement valeurs = interne::_valeurs_operation(c.donnees);
        // The keys must match the column list whatever came in: an empty record still yields them
        // all, and extra keys such as client_id or instance drop out.
        EXPECT_EQ(valeurs.cles(), depot::COLONNES_OPERATION);
        for (const QString& colonne : depot::COLONNES_OPERATION) {
            const Valeur obtenu = valeurs.valeur(colonne);
            // A column the case does not mention must hold its neutral value, an empty string for
            // a text column and null for the others, so side effects on other columns also fail.
            const Valeur attendu = c.attendu.contient(colonne)
                                       ? c.attendu.valeur(colonne)
                                       : (depot::COLONNES_TEXTE.contains(colonne) ? Valeur(QString()) : nul);
            // The type is checked apart from the value, so that null, empty text, a number and its
            // text form are not taken for one another.
            EXPECT_EQ(obtenu.typeId(), attendu.typeId()) << colonne.toStdString();
            EXPECT_EQ(obtenu, attendu) << colonne.toStdString() << " : « " << obtenu.toString().toStdString()
                                       << " » au lieu de « " << attendu.toString().toStdString() << " »";
        }
    }
}

class Operations : public tests::BaseClientPrete {};

// Les listes de colonnes suivent la table : les 15 textes sont les colonnes TEXT.
TEST_F(Operations, ColonnesDeLaTable)
{
    ASSERT_EQ(depot::COLONNES_OPERATION.size(), 20);
    ASSERT_EQ(depot::COLONNES_TEXTE.size(), 15);
    // Column name to declared type, as SQLite reports it. A column missing from the table reads
    // back as an empty type in the checks below.
    QHash<QString, QString> types;
    for (const auto& l : conn().lignes("PRAGMA table_info(operations)"))
        types.insert(l["name"].toString(), l["type"].toString());
    for (const QString& colonne : depot::COLONNES_OPERATION + depot::COLONNES_LIEN_IMPAYE)
        EXPECT_TRUE(types.contains(colonne)) << colonne.toStdString();
    // The check works both ways: a TEXT column left out of COLONNES_TEXTE fails just like a listed
    // column that is not TEXT.
    for (const QString& colonne : depot::COLONNES_OPERATION)
        EXPECT_EQ(types.value(colonne) == "TEXT", depot::COLONNES_TEXTE.contains(colonne)) << colonne.toStdString();

    QHash<QString, QString> types_clients;
    for (const auto& l : conn().lignes("PRAGMA table_info(clients)"))
        types_clients.insert(l["name"].toString(), l["type"].toString());
    // Client columns must be exactly REAL or TEXT, so a missing column fails here without a
    // separate existence check.
    for (const QString& colonne : depot::COLONNES_CLIENT + depot::COLONNES_IDENTIFIANTS)
        EXPECT_EQ(types_clients.value(colonne), depot::COLONNES_CLIENT_NUMERIQUES.contains(colonne) ? "REAL" : "TEXT")
            << colonne.toStdString();
}

TEST_F(Operations, NomDuClientMemeNonValide)
{
    tests::en_attente(conn(), "INSERT INTO clients (nom, cree_le, modifie_le) VALUES ('Dupont', '', '')");
    const qint64 id = conn().valeur("SELECT id FROM clients WHERE nom = 'Dupont'").toLongLong();
    // The insert is still uncommitted at this point, so the name found next comes from the pending
    // row.
    EXPECT_TRUE(conn().en_transaction());
    EXPECT_EQ(interne::_nom_client(id), "Dupont");
    conn().annuler();
    // After the rollback the same id no longer exists, and an unknown id gives an empty name
    // rather than an error. Id 0 behaves the same way.
    EXPECT_EQ(interne::_nom_client(id), "");
    EXPECT_EQ(interne::_nom_client(0), "");
}

TEST(MarqueAnnulation, PrefixeEnTeteSeulement)
{
    // The length covers the mark plus at most one following space: 22 characters for the bare
    // dated mark, 23 with one space and still 23 with two. The reason stops at the first closing
    // bracket, so "a]b" gives "a" and a length of 26 (21 up to the date, 3 for the separator, 1
    // for the reason, 1 for the bracket).
    const struct {
        QString notes;
        bool trouve;
        QString date, motif;
        qsizetype longueur = 0;
    } cas[] = {
        {"[Annulé le 05/03/2026 : client absent] suite", true, "05/03/2026", "client absent", 39},
        {"[Annulé le 05/03/2026] suite", true, "05/03/2026", "", 23},
        {"[Annulé le 05/03/2026]suite", true, "05/03/2026", "", 22},
        {"[Annulé le 05/03/2026]  suite", true, "05/03/2026", "", 23},
        {"[Annulé le 05/03/2026 : ]", true, "05/03/2026", "", 25},
        {"Note [Annulé le 05/03/2026] suite", false, "", ""},
        {" [Annulé le 05/03/2026] suite", false, "", ""},
        {"[annulé le 05/03/2026] suite", false, "", ""},
        {"[Annulé le 5/03/2026] suite", false, "", ""},
        {"[Annulé le 05/3/2026] suite", false, "", ""},
        {"[Annulé le 05/03/26] suite", false, "", ""},
        {"[Annulé le 05/03/2026 : a]b] suite", true, "05/03/2026", "a", 26},
        {"[Annulé le 05/03/2026 :motif] suite", false, "", ""},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.notes.toStdString());
        const auto m = interne::MARQUE_ANNULATION.match(c.notes);
        ASSERT_EQ(m.hasMatch(), c.trouve);
        // Captures mean nothing without a match, so refused notes stop here and their length keeps
        // its default of 0.
        if (!c.trouve)
            continue;
        EXPECT_EQ(m.captured(1), c.date);
        EXPECT_EQ(m.captured(2), c.motif);
        // The match must start at 0, so that removing the matched length from the front leaves
        // just the user's own notes.
        EXPECT_EQ(m.capturedStart(), 0);
        EXPECT_EQ(m.capturedLength(), c.longueur);
    }
}

}  // namespace
