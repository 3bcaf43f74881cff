// Écritures des clients : création, modification complète ou par import,
// archivage, réactivation et suppression avec ses marques et le stock.
#include "app/depot_clients.h"
#include "app/depot_cloture.h"
#include "app/depot_journal.h"
#include "app/depot_listes.h"
#include "app/depot_operations.h"
#include "app/depot_parametres.h"
#include "app/depot_interne.h"

#include "ecritures_test.h"
#include "support/ecriture_test.h"

#include <sqlite3.h>

#include <gtest/gtest.h>

namespace depot = app::depot;
using commun::Enregistrement;

namespace {

// Drives the functions that write clients in the depot through a real SQLite connection, then
// reads the database back to check what they left. A test builds a sheet with fiche, calls one
// depot function, and compares the client row with the journal, the city list and the deletion
// marks. Timestamps come from the shared clock instant, which stands at 2026-03-20 09:00:00 until
// avancer moves it. The stock double records the calls it receives, so the deletion tests can
// check both which operations reach it and when.
class ClientsEcritures : public tests::BaseEcritures {
protected:
    static Enregistrement fiche(const Enregistrement& champs = {})
    {
        // The given fields replace or extend these defaults. ICE and the tax identifier are left
        // out on purpose: a test that omits them exercises the absent key, which modifier_client
        // treats differently from an empty value.
        return avec({{"nom", "Dupont"},
                     {"code_client", "C-12"},
                     {"ville", "Rabat"},
                     {"telephone", "0661"},
                     {"adresse", ""},
                     {"notes", ""},
                     {"commercial", "Ali"},
                     {"solde_initial", 0.0},
                     {"instance_initiale", 0.0}},
                    champs);
    }

    static Enregistrement client(qint64 id)
    {
        // The first row is dereferenced without a check, so the client must exist. Tests that
        // delete a client count rows instead of calling this.
        return conn().premiere_ligne("SELECT * FROM clients WHERE id = ?", {id})->enregistrement();
    }

    static QString champ(qint64 id, const char* colonne) { return client(id).valeur(colonne).toString(); }

    // Keeps the order of the lines received, so a comparison checks the sequence of actions as
    // well as their number.
    static QStringList actions(const QList<Enregistrement>& lignes)
    {
        QStringList resultat;
        for (const auto& l : lignes)
            resultat.append(l.valeur("action").toString());
        return resultat;
    }

    // Le métrage et le prix font le montant ; l'instance vient du chèque en attente.
    static qint64 cheque(qint64 client_id, const QString& date)
    {
        // The pending status is what makes the 300 count as instance. No source is given, so
        // deleting this operation must not reach the stock.
        return depot::creer_operation(client_id, {{"date_operation", date},
                                                  {"type_operation", "Paiement"},
                                                  {"mode_paiement", "Chèque à vue"},
                                                  {"numero_cheque", "845"},
                                                  {"montant_paye", 300.0},
                                                  {"statut_paiement", "En attente"}});
    }

    // The source decides whether the stock is involved: an empty one keeps the delivery out of it,
    // a depot name brings it in. The default date falls in March 2026, the month that several
    // tests close.
    static qint64 livraison(qint64 client_id, const QString& source, const QString& date = "2026-03-05")
    {
        return depot::creer_operation(client_id, {{"date_operation", date},
                                                  {"type_operation", "Livraison"},
                                                  {"article", "Toile"},
                                                  {"metrage", 10.0},
                                                  {"montant_livraison", 400.0},
                                                  {"source", source}});
    }

    // Call it before the write under test, otherwise an updated modifie_le would equal the
    // creation date and prove nothing.
    void avancer(int secondes) { instant = instant.addSecs(secondes); }
};

// --- Création ---

TEST_F(ClientsEcritures, CreationLigneCompleteJournalEtVille)
{
    // The balance arrives as text with a decimal comma and the ICE with spaces around it. They
    // must be stored as the number 12.5 and as "X".
    const qint64 id = depot::creer_client(fiche({{"solde_initial", "12,5"}, {"ice", " X "}}));

    const Enregistrement c = client(id);
    EXPECT_EQ(c.valeur("actif").toLongLong(), 1);
    EXPECT_EQ(c.valeur("cree_le").toString(), "2026-03-20 09:00:00");
    EXPECT_EQ(c.valeur("modifie_le").toString(), "2026-03-20 09:00:00");
    const QString uid = c.valeur("uid").toString();
    // 36 characters is the length of a UUID in text form: 32 hexadecimal digits and 4 hyphens. The
    // next check requires lower case, which matters because the uid is later compared as text.
    EXPECT_EQ(uid.size(), 36);
    EXPECT_EQ(uid, uid.toLower());
    EXPECT_FALSE(c.valeur("entreprise_id").toString().isEmpty());
    EXPECT_EQ(c.valeur("entreprise_id").toString(), depot::entreprise_id());
    EXPECT_EQ(c.valeur("solde_initial").toDouble(), 12.5);
    EXPECT_EQ(c.valeur("ice").toString(), "X");
    // The sheet has no such key, and the column still receives an empty string.
    EXPECT_EQ(c.valeur("identifiant_fiscal").toString(), "");
    // Creating a client also feeds the list of cities, in addition to the client row.
    EXPECT_TRUE(depot::valeurs_liste("ville").contains("Rabat"));
    EXPECT_FALSE(conn().en_transaction());

    const auto lignes = journal("client");
    ASSERT_EQ(lignes.size(), 1);
    EXPECT_EQ(lignes[0].valeur("action").toString(), "Création");
    EXPECT_EQ(lignes[0].valeur("entite_id").toLongLong(), id);
    EXPECT_EQ(lignes[0].valeur("client_id").toLongLong(), id);
    EXPECT_EQ(lignes[0].valeur("client_nom").toString(), "Dupont");
    // Empty fields and the zero opening instance are left out, and the amount is rewritten with
    // two decimals, so 12.5 becomes 12,50. The ICE was filled in but is not part of this
    // description.
    EXPECT_EQ(lignes[0].valeur("detail").toString(),
              "Nom : Dupont ; code_client : C-12 ; Ville : Rabat ; Téléphone : 0661 ; Commercial : Ali ; "
              "Solde initial : 12,50");
    // Counts the whole journal, not just the client lines: adding Rabat to the list of cities must
    // not write a line of its own.
    EXPECT_EQ(compter("SELECT COUNT(*) FROM journal"), 1);

    // Deux créations, deux uid.
    const qint64 autre = depot::creer_client(fiche({{"nom", "Martin"}}));
    EXPECT_NE(champ(autre, "uid"), uid);
}

TEST_F(ClientsEcritures, NomEnDoubleSelonLaCasseAscii)
{
    depot::creer_client(fiche({{"nom", "DUPONT"}, {"ville", "Fès"}}));
    // Taken after the first client so that the refused creation can be compared with it.
    const qint64 clients_avant = compter("SELECT COUNT(*) FROM clients");

    try {
        // The name differs from the stored one only by ASCII case, which is enough to collide. The
        // new city and the ICE are there to reveal a partial write.
        depot::creer_client(fiche({{"nom", "Dupont"}, {"ville", "Tanger"}, {"ice", "123"}}));
        FAIL() << "doublon accepté";
    } catch (const commun::sqlite::ErreurSqlite& e) {
        // The refusal comes from the database's uniqueness constraint and reaches the caller as an
        // SQLite error, not as a business error such as ErreurValeur.
        EXPECT_EQ(e.code(), SQLITE_CONSTRAINT) << e.what();
    }
    EXPECT_EQ(compter("SELECT COUNT(*) FROM clients"), clients_avant);
    // The city belongs to the same unit of work as the client: if the insertion fails, Tanger must
    // not remain in the list.
    EXPECT_FALSE(depot::valeurs_liste("ville").contains("Tanger"));
    EXPECT_EQ(journal("client").size(), 1);
    EXPECT_FALSE(conn().en_transaction());

    // NOCASE ne replie que A à Z : É et é sont deux noms.
    depot::creer_client(fiche({{"nom", "élise"}}));
    EXPECT_NO_THROW(depot::creer_client(fiche({{"nom", "Élise"}})));

    // La modification vers un nom pris échoue de même, sans rien laisser.
    const qint64 martin = depot::creer_client(fiche({{"nom", "Martin"}}));
    // Both ways of modifying are tried with a new city, since each could leave it in the list
    // after the name is refused.
    EXPECT_THROW(depot::modifier_client(martin, fiche({{"nom", "dupont"}, {"ville", "Oujda"}})),
                 commun::sqlite::ErreurSqlite);
    EXPECT_THROW(depot::modifier_client_infos(martin, {{"nom", "dupont"}, {"ville", "Oujda"}}),
                 commun::sqlite::ErreurSqlite);
    EXPECT_EQ(champ(martin, "nom"), "Martin");
    EXPECT_FALSE(depot::valeurs_liste("ville").contains("Oujda"));
}

// --- Modification complète ---

TEST_F(ClientsEcritures, ModificationSansChangementBougeSeulementLaDate)
{
    const qint64 id = depot::creer_client(fiche({{"ice", "A1"}}));
    // 65 seconds carries over into the minutes, so the expected time is 09:01:05.
    avancer(65);
    depot::modifier_client(id, fiche({{"ice", "A1"}}));
    EXPECT_EQ(champ(id, "modifie_le"), "2026-03-20 09:01:05");
    EXPECT_EQ(champ(id, "cree_le"), "2026-03-20 09:00:00");
    // Saving an identical sheet moves modifie_le but adds no journal line, so the journal still
    // holds just the creation.
    EXPECT_EQ(actions(journal("client")), QStringList{"Création"});
}

TEST_F(ClientsEcritures, ModificationJournaliseIdentifiantsPuisFiche)
{
    const qint64 id = depot::creer_client(fiche({{"ice", "a"}}));

    // ICE seul : une ligne, celle de l'identifiant.
    depot::modifier_client(id, fiche({{"ice", "b"}}));
    auto lignes = journal("client");
    // Creation plus one line: when nothing else in the sheet changed, no second, empty line is
    // written for it.
    ASSERT_EQ(lignes.size(), 2);
    EXPECT_EQ(lignes[1].valeur("action").toString(), "Modification");
    EXPECT_EQ(lignes[1].valeur("detail").toString(), "ICE : a -> b");
    EXPECT_EQ(champ(id, "ice"), "b");

    // Nom et IF : la ligne des identifiants d'abord, au nouveau nom.
    depot::modifier_client(id, fiche({{"nom", "Dupont SARL"}, {"identifiant_fiscal", "IF9"}}));
    lignes = journal("client");
    ASSERT_EQ(lignes.size(), 4);
    // Identifier lines have their own notation: a dash for an empty value and "->" as the arrow.
    // Sheet lines use "(vide)" and "→". Both formats are compared exactly.
    EXPECT_EQ(lignes[2].valeur("detail").toString(), "IF : — -> IF9");
    // The identifier line is written first, yet it already carries the name that this same call is
    // giving to the client.
    EXPECT_EQ(lignes[2].valeur("client_nom").toString(), "Dupont SARL");
    EXPECT_EQ(lignes[3].valeur("detail").toString(), "Nom : Dupont → Dupont SARL");
    EXPECT_EQ(lignes[3].valeur("client_nom").toString(), "Dupont SARL");
    EXPECT_EQ(champ(id, "ice"), "b");  // clé absente : inchangé

    // Une fiche sans ville vide la ville stockée.
    Enregistrement sans_ville = fiche({{"nom", "Dupont SARL"}});
    // Removing the key is not the same as for the ICE above: a missing city is read as empty and
    // erases Rabat, whereas a missing ICE keeps its value. A caller must therefore pass the
    // complete sheet.
    sans_ville.retirer("ville");
    depot::modifier_client(id, sans_ville);
    EXPECT_EQ(champ(id, "ville"), "");
    EXPECT_EQ(journal("client").last().valeur("detail").toString(), "Ville : Rabat → (vide)");
}

TEST_F(ClientsEcritures, ChangementDeSoldeDeDepartRecalculeSeul)
{
    const qint64 id = depot::creer_client(fiche());
    // Three operations, the last without a date, so that the recalculation is checked on dated and
    // undated rows.
    const QList<qint64> ops = {livraison(id, ""), cheque(id, "2026-03-06"), cheque(id, "")};
    // The correct values are noted before they are falsified below; they serve as the reference
    // for the shift of 100.
    QList<double> instances;
    for (const qint64 op : ops)
        instances.append(ligne(op).valeur("instance").toDouble());

    // Une autre colonne ne recalcule pas : les valeurs faussées restent.
    tests::ecrire(conn(), "UPDATE operations SET instance = 999, solde_client = 999 WHERE client_id = ?", {id});
    // Commits the direct UPDATE before modifier_client writes on the same connection.
    conn().valider();
    // City and notes change but neither opening amount does. If a recalculation ran, it would
    // replace the 999 values.
    depot::modifier_client(id, fiche({{"ville", "Salé"}, {"notes", "VIP"}}));
    for (const qint64 op : ops)
        EXPECT_EQ(ligne(op).valeur("instance").toDouble(), 999.0);

    // City and notes repeat what is stored, so the opening instance is the only change. It is
    // given as text and must still be recognised as the number 100.
    depot::modifier_client(id, fiche({{"ville", "Salé"}, {"notes", "VIP"}, {"instance_initiale", "100"}}));
    // An instance that was 300 before the falsification must now be 400. Since the rows held 999,
    // this also shows that the values are rebuilt and not merely increased by the difference.
    for (qsizetype i = 0; i < ops.size(); ++i)
        EXPECT_EQ(ligne(ops[i]).valeur("instance").toDouble(), instances[i] + 100.0) << i;
    // The previous value was 0.0, which the journal shows as empty and not as 0,00.
    EXPECT_EQ(journal("client").last().valeur("detail").toString(), "Instance initiale : (vide) → 100,00");

    // Le solde initial aussi, même dans un mois clôturé.
    const double solde_avant = ligne(ops[2]).valeur("solde_client").toDouble();
    depot::cloturer_mois(2026, 3);
    // The opening instance is repeated at 100; leaving the default 0 would change both amounts at
    // once and blur the result.
    depot::modifier_client(id, fiche({{"ville", "Salé"}, {"notes", "VIP"}, {"instance_initiale", 100.0},
                                      {"solde_initial", -50.0}}));
    // The opening balance moves solde_client by -50 and leaves the instance where the previous
    // step put it: the two amounts are carried separately.
    EXPECT_EQ(ligne(ops[2]).valeur("solde_client").toDouble(), solde_avant - 50.0);
    EXPECT_EQ(ligne(ops[2]).valeur("instance").toDouble(), instances[2] + 100.0);
}

TEST_F(ClientsEcritures, IdInconnuNeFaitRien)
{
    // The table may already hold values, so the test compares against this count and not against
    // zero.
    const qint64 listes = compter("SELECT COUNT(*) FROM listes");
    // The sheet contains a city on purpose: if the list were fed before the client is looked up,
    // the count of listes would grow.
    depot::modifier_client(999, fiche());
    depot::modifier_client_infos(999, {{"ville", "Rabat"}});
    depot::archiver_client(999);
    depot::reactiver_client(999);
    // Even when forced, deleting an unknown client leaves no mark, since there is no row from
    // which to take a uid.
    depot::supprimer_client(999, true);
    EXPECT_EQ(compter("SELECT COUNT(*) FROM journal"), 0);
    EXPECT_EQ(compter("SELECT COUNT(*) FROM listes"), listes);
    EXPECT_EQ(compter("SELECT COUNT(*) FROM suppressions_sync"), 0);
    EXPECT_EQ(depot::compter_operations(999), 0);
    EXPECT_FALSE(conn().en_transaction());
}

// --- Modification par import ---

TEST_F(ClientsEcritures, InfosVidesNeChangentRien)
{
    const qint64 id = depot::creer_client(fiche({{"ice", "A1"}}));
    // Without this step an unwanted update of modifie_le would go unnoticed.
    avancer(60);
    // Empty text, blanks and null all mean "no information" here, and the two opening amounts are
    // ignored even when filled in. Nothing is left to write, so the date does not move either,
    // unlike in modifier_client.
    depot::modifier_client_infos(id, {{"nom", ""},
                                      {"ville", "   "},
                                      {"telephone", QVariant()},
                                      {"ice", ""},
                                      {"solde_initial", 500.0},
                                      {"instance_initiale", 200.0}});
    const Enregistrement c = client(id);
    EXPECT_EQ(c.valeur("modifie_le").toString(), "2026-03-20 09:00:00");
    EXPECT_EQ(c.valeur("ice").toString(), "A1");
    EXPECT_EQ(c.valeur("solde_initial").toDouble(), 0.0);
    EXPECT_EQ(journal("client").size(), 1);
}

TEST_F(ClientsEcritures, InfosCompletentSansToucherAuxSoldes)
{
    const qint64 id = depot::creer_client(fiche());
    // This delivery of 400 is the witness: if the import let the opening balance of 500 through,
    // its solde_client would become 900.
    const qint64 op = livraison(id, "");
    avancer(60);

    // Mixes values to be kept after trimming, a telephone identical to the stored one, and three
    // columns an import must not touch: the two opening amounts and actif, whose 0 would archive
    // the client.
    Enregistrement import = {{"ville", " Meknès "},     {"solde_initial", 500.0}, {"instance_initiale", 200.0},
                             {"ice", "ICE-77"},         {"identifiant_fiscal", " IF-3 "},
                             {"telephone", "0661"},     {"actif", qint64(0)}};
    depot::modifier_client_infos(id, import);

    const Enregistrement c = client(id);
    EXPECT_EQ(c.valeur("ville").toString(), "Meknès");
    EXPECT_EQ(c.valeur("modifie_le").toString(), "2026-03-20 09:01:00");
    EXPECT_EQ(c.valeur("ice").toString(), "ICE-77");
    EXPECT_EQ(c.valeur("identifiant_fiscal").toString(), "IF-3");
    EXPECT_EQ(c.valeur("solde_initial").toDouble(), 0.0);
    EXPECT_EQ(c.valeur("instance_initiale").toDouble(), 0.0);
    EXPECT_EQ(c.valeur("actif").toLongLong(), 1);
    EXPECT_EQ(c.valeur("nom").toString(), "Dupont");  // absent : gardé
    EXPECT_EQ(ligne(op).valeur("solde_client").toDouble(), 400.0);
    EXPECT_TRUE(depot::valeurs_liste("ville").contains("Meknès"));

    // Seule la ville change parmi les colonnes décrites.
    const auto lignes = journal("client");
    // The ICE and the tax identifier were written too, but an import gives them no journal line,
    // whereas modifier_client does.
    ASSERT_EQ(lignes.size(), 2);
    EXPECT_EQ(lignes[1].valeur("action").toString(), "Modification");
    EXPECT_EQ(lignes[1].valeur("detail").toString(), "Ville : Rabat → Meknès");
    EXPECT_EQ(lignes[1].valeur("client_nom").toString(), "Dupont");

    // Un nouveau nom donne le nom de la ligne.
    depot::modifier_client_infos(id, {{"nom", "Dupont & Fils"}});
    // The line carries the name as it stands after the change, as for a complete modification.
    EXPECT_EQ(journal("client").last().valeur("client_nom").toString(), "Dupont & Fils");
}

// --- Archivage et réactivation ---

TEST_F(ClientsEcritures, ArchivageEtReactivationRepetes)
{
    const qint64 id = depot::creer_client(fiche());
    // An operation in a closed month must not prevent archiving: only the client row is concerned,
    // not its operations.
    livraison(id, "", "2026-02-10");
    depot::cloturer_mois(2026, 2);

    // Each function appears twice in a row. The repeat finds the client already in the requested
    // state and must still move the date and write its line.
    const struct {
        void (*ecrire)(qint64);
        qint64 actif;
        const char* action;
    } cas[] = {
        {depot::archiver_client, 0, "Archivage"},
        {depot::archiver_client, 0, "Archivage"},
        {depot::reactiver_client, 1, "Réactivation"},
        {depot::reactiver_client, 1, "Réactivation"},
    };
    for (const auto& k : cas) {
        avancer(10);
        // Computed after the clock has moved, so each pass expects its own time: 09:00:10 for the
        // first, 09:00:20 for the second.
        const QString attendu = instant.toString("yyyy-MM-dd HH:mm:ss");
        EXPECT_NO_THROW(k.ecrire(id));
        EXPECT_EQ(client(id).valeur("actif").toLongLong(), k.actif);
        EXPECT_EQ(champ(id, "modifie_le"), attendu);
        const Enregistrement l = journal("client").last();
        EXPECT_EQ(l.valeur("action").toString(), k.action);
        EXPECT_EQ(l.valeur("entite_id").toLongLong(), id);
        EXPECT_EQ(l.valeur("client_nom").toString(), "Dupont");
        EXPECT_EQ(l.valeur("detail").toString(), "");
    }
    // One creation and four state changes, repeats included.
    EXPECT_EQ(journal("client").size(), 5);
}

// --- Suppression ---

class SuppressionClient : public ClientsEcritures {
protected:
    // Prepares a client with everything a deletion has to take away: operations with and without a
    // depot, a special price and a document.
    void SetUp() override
    {
        // Must come first: the client and its operations are created on the connection that the
        // base class prepares.
        ClientsEcritures::SetUp();
        id = depot::creer_client(fiche());
        // The order matters to the tests: positions 0 and 2 have a depot and concern the stock,
        // position 1 is a cheque without one.
        operations = {livraison(id, "Dépôt A"), cheque(id, "2026-03-06"), livraison(id, "Dépôt B")};
        // The price and the document below are inserted directly. They are there to check that the
        // rows attached to the client disappear with it.
        inserer("tarifs_clients", {{"client_id", id}, {"article", "Toile"}, {"prix_special", 38.0},
                                   {"modifie_le", "2026-01-01 10:00:00"}}, {});
        inserer("pieces", {{"genre", "devis"}, {"client_id", id}, {"cree_le", "2026-01-01 10:00:00"},
                           {"modifie_le", "2026-01-01 10:00:00"}}, {});
        // Forgets calls recorded while the operations were being created, so that the list holds
        // just those of the deletion under test.
        stock.appels.clear();
        // Read last, after the lines written by the creations, so that a refused deletion can be
        // shown to add none.
        journal_avant = compter("SELECT COUNT(*) FROM journal");
    }

    qint64 id = 0;
    // In creation order, which is also the order expected for the calls to the stock.
    QList<qint64> operations;
    qint64 journal_avant = 0;
};

TEST_F(SuppressionClient, RefuseeSansForcerEtRienNEstEcrit)
{
    try {
        // The second argument is left at its default: without forcing, a client that still has
        // operations is refused.
        depot::supprimer_client(id);
        FAIL() << "suppression acceptée";
    } catch (const commun::ErreurValeur& e) {
        EXPECT_EQ(e.message(), "Ce client a 3 opération(s). Archivez-le plutôt que de le supprimer.");
    }
    EXPECT_EQ(compter("SELECT COUNT(*) FROM clients"), 1);
    EXPECT_EQ(compter("SELECT COUNT(*) FROM operations"), 3);
    EXPECT_EQ(compter("SELECT COUNT(*) FROM suppressions_sync"), 0);
    EXPECT_EQ(compter("SELECT COUNT(*) FROM journal"), journal_avant);
    // The refusal comes before any contact with the stock, which no rollback of this database
    // could undo.
    EXPECT_TRUE(stock.appels.isEmpty());
    EXPECT_FALSE(conn().en_transaction());

    // Un BL annulé compte comme toute opération.
    const qint64 autre = depot::creer_client(fiche({{"nom", "Martin"}}));
    depot::creer_operation(autre, {{"date_operation", "2026-03-01"}, {"numero_bl", "7"}, {"type_operation", "Livraison"}});
    // Makes sure the delivery note really was cancelled; otherwise the count below would only
    // prove the ordinary case.
    ASSERT_EQ(depot::annuler_bl(autre, "7"), 1);
    EXPECT_EQ(depot::compter_operations(autre), 1);
    EXPECT_THROW(depot::supprimer_client(autre), commun::ErreurValeur);
}

TEST_F(SuppressionClient, ForceeMarquesJournalCascadeEtStock)
{
    // The uids have to be read now: after the deletion the marks are the only place where they
    // remain.
    QStringList uids_operations;
    for (const qint64 op : operations)
        uids_operations.append(ligne(op).valeur("uid").toString());
    const QString uid_client = champ(id, "uid");
    depot::cloturer_mois(2026, 3);  // sans effet sur la suppression

    depot::supprimer_client(id, true);

    EXPECT_EQ(compter("SELECT COUNT(*) FROM clients"), 0);
    for (const char* table : {"operations", "tarifs_clients", "pieces"})
        EXPECT_EQ(compter(QString("SELECT COUNT(*) FROM ") + table), 0) << table;

    // Sorting by rowid gives the order of insertion: the operations are marked first and the
    // client last.
    const auto marques =
        conn().enregistrements("SELECT type_donnee, cle, supprime_le FROM suppressions_sync ORDER BY rowid");
    ASSERT_EQ(marques.size(), 4);
    QStringList marquees;
    for (qsizetype i = 0; i < 3; ++i) {
        EXPECT_EQ(marques[i].valeur("type_donnee").toString(), "operations");
        marquees.append(marques[i].valeur("cle").toString());
    }
    // The order among the three operations is not a rule, so both lists are sorted before being
    // compared.
    marquees.sort();
    uids_operations.sort();
    EXPECT_EQ(marquees, uids_operations);
    EXPECT_EQ(marques[3].valeur("type_donnee").toString(), "clients");
    EXPECT_EQ(marques[3].valeur("cle").toString(), uid_client);
    EXPECT_EQ(marques[3].valeur("supprime_le").toString(), "2026-03-20 09:00:00");

    // Le journal garde le nom du client disparu.
    const auto lignes = depot::lister_journal(id);
    // The journal is searched by the id of a client that no longer exists: its lines must survive
    // the cascade. This list starts with the most recent line, hence index 0 for the deletion.
    ASSERT_FALSE(lignes.isEmpty());
    EXPECT_EQ(lignes[0].valeur("action").toString(), "Suppression");
    EXPECT_EQ(lignes[0].valeur("entite").toString(), "client");
    EXPECT_EQ(lignes[0].valeur("client_nom").toString(), "Dupont");
    EXPECT_EQ(lignes[0].valeur("detail").toString(), "3 opération(s) supprimée(s) avec le client");

    // Seules les lignes avec un dépôt vont au stock, après la validation.
    ASSERT_EQ(stock.appels.size(), 2);
    EXPECT_EQ(stock.appels[0].genre, "retirer");
    EXPECT_EQ(stock.appels[0].operation_id, operations[0]);
    EXPECT_EQ(stock.appels[1].operation_id, operations[2]);
    // The double notes whether a transaction was open at the moment of the call. It must be
    // closed, so that the stock is not touched for a deletion that could still be rolled back.
    for (const auto& a : stock.appels)
        EXPECT_FALSE(a.en_transaction);
}

TEST_F(SuppressionClient, StockEnPanneNArretePasLaSuite)
{
    // Makes the calls to the stock fail with this message.
    stock.erreur = "Base de stock verrouillée";
    // The failure must not reach the caller: the deletion is already committed when the stock is
    // called.
    depot::supprimer_client(id, true);

    EXPECT_EQ(compter("SELECT COUNT(*) FROM clients"), 0);
    // The second withdrawal is attempted although the first one failed.
    ASSERT_EQ(stock.appels.size(), 2);
    EXPECT_EQ(stock.appels[1].operation_id, operations[2]);
    const auto erreurs = conn().enregistrements(
        "SELECT * FROM journal WHERE action = 'Erreur liaison stock' ORDER BY id");
    // Each failed withdrawal leaves its own line, attached to the operation and not to the client,
    // with the message of the stock as detail.
    ASSERT_EQ(erreurs.size(), 2);
    EXPECT_EQ(erreurs[0].valeur("entite_id").toLongLong(), operations[0]);
    EXPECT_EQ(erreurs[1].valeur("entite_id").toLongLong(), operations[2]);
    EXPECT_EQ(erreurs[0].valeur("detail").toString(), "Base de stock verrouillée");
}

TEST_F(ClientsEcritures, SuppressionSansOperationOuSansUid)
{
    const qint64 seul = depot::creer_client(fiche());
    // Without any operation, forcing is not needed. The journal line is written all the same and
    // announces 0.
    depot::supprimer_client(seul);
    EXPECT_EQ(journal("client").last().valeur("detail").toString(), "0 opération(s) supprimée(s) avec le client");
    EXPECT_EQ(compter("SELECT COUNT(*) FROM suppressions_sync WHERE type_donnee = 'clients'"), 1);
    // Together with the count above, this shows that the client's own mark is the only one.
    EXPECT_EQ(compter("SELECT COUNT(*) FROM suppressions_sync"), 1);

    // Une ligne sans uid part avec son client sans laisser de marque.
    const qint64 ancien = ajouter_client("Ancien");
    // One operation without a uid and one with: both rows go, but a mark needs a key, so only u-1
    // leaves one.
    ajouter_operation(ancien, {{"uid", ""}});
    ajouter_operation(ancien, {{"uid", "u-1"}});
    depot::supprimer_client(ancien, true);
    EXPECT_EQ(compter("SELECT COUNT(*) FROM operations"), 0);
    EXPECT_EQ(compter("SELECT COUNT(*) FROM suppressions_sync WHERE type_donnee = 'operations'"), 1);
    // Le client inséré sans uid ne laisse pas de marque non plus.
    EXPECT_EQ(compter("SELECT COUNT(*) FROM suppressions_sync"), 2);
    EXPECT_TRUE(stock.appels.isEmpty());
}

}  // namespace
