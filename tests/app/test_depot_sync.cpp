// Réception des clients et des opérations d'un autre poste : valeurs gardées
// telles quelles, clés obligatoires, contraintes de la base, soldes recalculés,
// lien d'impayé, stock après validation et connexion du fil appelant.
#include "app/depot_cloture.h"
#include "app/depot_impayes.h"
#include "app/depot_listes.h"
#include "app/depot_soldes.h"
#include "app/depot_sync.h"
#include "app/depot_interne.h"

#include "ecritures_test.h"

#include <gtest/gtest.h>

namespace depot = app::depot;
using commun::Enregistrement;
using commun::sqlite::ErreurSqlite;

namespace {

// This fixture builds records as another workstation would send them and passes them to the depot
// functions. The tests then read the stored rows back, together with the journal, the value lists
// and the calls recorded in stock, to see what reception changed and what it left alone.
class Reception : public tests::BaseEcritures {
protected:
    // The defaults form a complete, acceptable client, and champs replaces or adds fields. A test
    // can therefore name just the field it is about, but it has to vary nom and uid when it
    // inserts several clients.
    static Enregistrement client_recu(const Enregistrement& champs = {})
    {
        return avec({{"nom", "Dupont"}, {"uid", "c-1"}, {"entreprise_id", "ent-B"},
                     {"modifie_le", "2026-03-05 14:07:09"}},
                    champs);
    }

    // The default is a delivery of 400.0 from "Dépôt A", a source for which the stock is called.
    // Tests that are not about stock pass an empty source instead.
    static Enregistrement operation_recue(const Enregistrement& champs = {})
    {
        return avec({{"date_operation", "2026-03-02"},
                     {"type_operation", "Livraison"},
                     {"article", "Toile"},
                     {"metrage", 10.0},
                     {"montant_livraison", 400.0},
                     {"source", "Dépôt A"},
                     {"uid", "o-1"},
                     {"entreprise_id", "ent-B"},
                     {"modifie_le", "2026-03-05 14:07:09"}},
                    champs);
    }

    // Un état de la base qu'un refus ne doit pas changer.
    static QString empreinte()
    {
        // The four tables are flattened into one string of column=value pairs. Sorting on the
        // first column keeps the order stable, so two equal strings mean that the contents are
        // unchanged, lists and journal included.
        QStringList parties;
        for (const char* table : {"clients", "operations", "listes", "journal"})
            for (const Enregistrement& l : conn().enregistrements(QString("SELECT * FROM %1 ORDER BY 1").arg(table)))
                for (const auto& [colonne, valeur] : l)
                    parties.append(colonne + "=" + commun::texte_valeur(valeur));
        return parties.join('|');
    }

    static Enregistrement client(qint64 id)
    {
        // The row is dereferenced without a check, so the id must exist.
        return conn().premiere_ligne("SELECT * FROM clients WHERE id = ?", {id})->enregistrement();
    }

    static qint64 lignes_journal() { return compter("SELECT COUNT(*) FROM journal"); }
};

TEST_F(Reception, ClientInsereTelQuelSansJournal)
{
    // The received id 77 and cree_le of 2020 must both be ignored: the row takes a local id, and
    // its creation time is copied from modifie_le.
    const qint64 id = depot::inserer_client_depuis_sync(
        client_recu({{"cree_le", "2020-01-01 00:00:00"}, {"ville", " Fès "}, {"ice", "001"}, {"id", 77}}));
    const Enregistrement c = client(id);
    EXPECT_NE(id, 77);
    EXPECT_EQ(c.valeur("nom").toString(), "Dupont");
    for (const char* vide : {"code_client", "telephone", "adresse", "notes", "commercial", "identifiant_fiscal"})
        EXPECT_EQ(c.valeur(vide).toString(), "") << vide;
    EXPECT_EQ(c.valeur("ville").toString(), " Fès ");  // sans nettoyage
    EXPECT_EQ(c.valeur("ice").toString(), "001");
    EXPECT_EQ(c.valeur("actif").toLongLong(), 1);
    EXPECT_EQ(c.valeur("solde_initial").toDouble(), 0.0);
    EXPECT_EQ(c.valeur("cree_le").toString(), "2026-03-05 14:07:09");
    EXPECT_EQ(c.valeur("modifie_le").toString(), "2026-03-05 14:07:09");
    EXPECT_EQ(c.valeur("uid").toString(), "c-1");
    EXPECT_EQ(c.valeur("entreprise_id").toString(), "ent-B");
    // The column keeps " Fès " with its spaces, while the list of towns receives the trimmed
    // "Fès".
    EXPECT_EQ(depot::valeurs_liste("ville"), QStringList{"Fès"});
    // Receiving a client leaves no journal entry, unlike what one might expect of a write.
    EXPECT_EQ(lignes_journal(), 0);
    EXPECT_FALSE(conn().en_transaction());
}

TEST_F(Reception, HeureDeModificationManquanteEtActifSelonSaVerite)
{
    // An empty heure stands for the default time of client_recu. A missing, empty or null
    // modifie_le gives the fallback 2026-03-20 09:00:00. For actif, an absent key means 1 but a
    // null means 0, and the text "0" counts as true because it is not empty.
    const struct {
        QString nom;
        Enregistrement champs;
        QString heure;
        qint64 actif;
    } cas[] = {
        {"absente", {}, "2026-03-20 09:00:00", 1},
        {"vide", {{"modifie_le", ""}}, "2026-03-20 09:00:00", 1},
        {"nulle", {{"modifie_le", QVariant()}}, "2026-03-20 09:00:00", 1},
        {"actif faux", {{"actif", false}}, "", 0},
        {"actif 0", {{"actif", 0}}, "", 0},
        {"actif 0.0", {{"actif", 0.0}}, "", 0},
        {"actif vide", {{"actif", ""}}, "", 0},
        {"actif nul", {{"actif", QVariant()}}, "", 0},
        {"actif texte 0", {{"actif", "0"}}, "", 1},
        {"actif vrai", {{"actif", true}}, "", 1},
    };
    int n = 0;
    for (const auto& c : cas) {
        // The case label serves as the name and the counter makes the uid, so that no case
        // collides with an earlier one on either constraint.
        Enregistrement recu = avec(client_recu({{"nom", c.nom}, {"uid", QString("c-%1").arg(++n)}}), c.champs);
        // avec() can replace or add a field but not take one away, so the absent key has to be
        // removed by hand.
        if (c.nom == "absente")
            recu.retirer("modifie_le");
        const Enregistrement stocke = client(depot::inserer_client_depuis_sync(recu));
        const QString heure = c.heure.isEmpty() ? "2026-03-05 14:07:09" : c.heure;
        EXPECT_EQ(stocke.valeur("modifie_le").toString(), heure) << c.nom.toStdString();
        // cree_le follows modifie_le in the fallback cases too, so both columns hold the same
        // time.
        EXPECT_EQ(stocke.valeur("cree_le").toString(), heure) << c.nom.toStdString();
        EXPECT_EQ(stocke.valeur("actif").toLongLong(), c.actif) << c.nom.toStdString();
    }
}

TEST_F(Reception, RefusSansRienEcrire)
{
    // This client is the one that the later duplicates run into, by name with "dupont" and by uid
    // with "c-0". It is inserted before the snapshot so that the snapshot covers it.
    depot::inserer_client_depuis_sync(client_recu({{"nom", "DUPONT"}, {"uid", "c-0"}}));
    const QString avant = empreinte();

    for (const char* cle : {"nom", "uid", "entreprise_id"}) {
        // "Agadir" is not in the base yet. If a refused client still added its town to the lists,
        // the snapshot would show it.
        Enregistrement recu = client_recu({{"nom", "Martin"}, {"uid", "c-9"}, {"ville", "Agadir"}});
        recu.retirer(cle);
        EXPECT_THROW(depot::inserer_client_depuis_sync(recu), commun::ErreurValeur) << cle;
    }
    // Le nom à la casse près, puis un uid non vide déjà connu.
    for (const Enregistrement& recu :
         {client_recu({{"nom", "dupont"}, {"uid", "c-2"}, {"ville", "Agadir"}}),
          client_recu({{"nom", "Martin"}, {"uid", "c-0"}, {"ville", "Agadir"}})}) {
        // EXPECT_THROW would check the type alone; the try block gives access to the SQLite code,
        // which shows that a database constraint made the refusal and not an earlier check on the
        // value.
        try {
            depot::inserer_client_depuis_sync(recu);
            ADD_FAILURE() << "client accepté : " << recu.valeur("nom").toString().toStdString();
        } catch (const ErreurSqlite& e) {
            EXPECT_EQ(e.code(), SQLITE_CONSTRAINT);
        }
    }
    // Five refusals have taken place by now, three for a missing key and two for a duplicate, and
    // the four tables must be as they were.
    EXPECT_EQ(empreinte(), avant);
    EXPECT_FALSE(conn().en_transaction());

    // Deux uid vides ne se gênent pas.
    depot::inserer_client_depuis_sync(client_recu({{"nom", "A"}, {"uid", ""}}));
    // Uniqueness applies to non-empty uids, so two clients without one can exist side by side.
    EXPECT_NO_THROW(depot::inserer_client_depuis_sync(client_recu({{"nom", "B"}, {"uid", ""}})));

    // L'opération aussi exige son uid et son entreprise.
    const qint64 c = ajouter_client("Alpha");
    for (const char* cle : {"uid", "entreprise_id"}) {
        Enregistrement recu = operation_recue();
        recu.retirer(cle);
        EXPECT_THROW(depot::inserer_operation_depuis_sync(c, recu), commun::ErreurValeur) << cle;
    }
    depot::inserer_operation_depuis_sync(c, operation_recue());
    // Receiving the same uid a second time is refused by the database, not merged into the
    // existing row. The count of 1 below also confirms that the two incomplete records left
    // nothing.
    EXPECT_THROW(depot::inserer_operation_depuis_sync(c, operation_recue()), ErreurSqlite);
    EXPECT_EQ(compter("SELECT COUNT(*) FROM operations"), 1);
}

TEST_F(Reception, ClientEcraseGardeSonIdentiteEtRecalcule)
{
    const qint64 id = depot::inserer_client_depuis_sync(client_recu({{"ville", "Fès"}}));
    const qint64 op = ajouter_operation(id, {{"date_operation", "2026-03-01"}, {"montant_livraison", 100.0}});
    // The balance is brought up to date by hand to give a known starting point of 100.0, before
    // the overwrite changes the opening balance.
    depot::recalculer_client(id);
    EXPECT_EQ(ligne(op).valeur("solde_client").toDouble(), 100.0);

    // The uid, entreprise_id and cree_le sent here must be ignored: an overwrite changes the
    // client's data but not its identity or its creation time.
    depot::ecraser_client_depuis_sync(id, {{"nom", "Dupont SARL"},
                                           {"ville", "Tanger"},
                                           {"solde_initial", 250.0},
                                           {"uid", "autre"},
                                           {"entreprise_id", "autre"},
                                           {"cree_le", "2000-01-01 00:00:00"},
                                           {"identifiant_fiscal", "IF-9"},
                                           {"modifie_le", "2026-03-06 08:00:00"}});
    const Enregistrement c = client(id);
    EXPECT_EQ(c.valeur("nom").toString(), "Dupont SARL");
    EXPECT_EQ(c.valeur("ville").toString(), "Tanger");
    EXPECT_EQ(c.valeur("uid").toString(), "c-1");
    EXPECT_EQ(c.valeur("entreprise_id").toString(), "ent-B");
    EXPECT_EQ(c.valeur("cree_le").toString(), "2026-03-05 14:07:09");
    EXPECT_EQ(c.valeur("modifie_le").toString(), "2026-03-06 08:00:00");
    EXPECT_EQ(c.valeur("identifiant_fiscal").toString(), "IF-9");
    // The new opening balance of 250.0 plus the delivery of 100.0 gives 350.0. No explicit call to
    // recalculer_client comes before this check, so the overwrite itself must update the
    // operations.
    EXPECT_EQ(ligne(op).valeur("solde_client").toDouble(), 350.0);
    // Unlike an insertion, an overwrite does not feed the lists: "Tanger" is stored on the client
    // but not added to the towns.
    EXPECT_EQ(depot::valeurs_liste("ville"), QStringList{"Fès"});
    EXPECT_EQ(lignes_journal(), 0);

    // A record holding nothing but a town is refused, and the next line checks that the stored
    // town was not touched.
    EXPECT_THROW(depot::ecraser_client_depuis_sync(id, {{"ville", "Oujda"}}), commun::ErreurValeur);
    EXPECT_EQ(client(id).valeur("ville").toString(), "Tanger");
}

TEST_F(Reception, OperationInsereeTelleQuelleEtStockApresValidation)
{
    const qint64 c = ajouter_client("Alpha", {{"solde_initial", 100.0}});
    // The operation received below is dated 2 March 2026, inside the month closed here. Reception
    // must accept it all the same.
    depot::cloturer_mois(2026, 3);
    // The journal is counted after the closing, so that entries made during the preparation do not
    // disturb the comparison.
    const qint64 journal_avant = lignes_journal();

    // The client_id argument wins over the 4242 in the record. The instance and solde_client
    // values of 999.0 are there to show that received balances are not trusted.
    const qint64 id = depot::inserer_operation_depuis_sync(
        c, operation_recue({{"notes", " à garder "}, {"instance", 999.0}, {"solde_client", 999.0},
                            {"client_id", 4242}, {"cree_le", "2000-01-01 00:00:00"}, {"impaye_uid", " u1 "},
                            {"regle_autrement", ""}}));
    const Enregistrement l = ligne(id);
    EXPECT_EQ(l.valeur("client_id").toLongLong(), c);
    EXPECT_EQ(l.valeur("uid").toString(), "o-1");
    EXPECT_EQ(l.valeur("entreprise_id").toString(), "ent-B");
    EXPECT_EQ(l.valeur("modifie_le").toString(), "2026-03-05 14:07:09");
    EXPECT_EQ(l.valeur("cree_le").toString(), "2026-03-05 14:07:09");
    // The notes keep their spaces, whereas impaye_uid is stored trimmed, as "u1".
    EXPECT_EQ(l.valeur("notes").toString(), " à garder ");
    EXPECT_EQ(l.valeur("numero_bl").toString(), "");
    EXPECT_TRUE(l.valeur("prix_unitaire").isNull());
    EXPECT_EQ(l.valeur("impaye_uid").toString(), "u1");
    EXPECT_EQ(l.valeur("regle_autrement").toLongLong(), 0);
    // The opening balance of 100.0 plus the delivery of 400.0 gives 500.0.
    EXPECT_EQ(l.valeur("solde_client").toDouble(), 500.0);  // recalculé, pas reçu
    EXPECT_EQ(lignes_journal(), journal_avant);
    // Here the article is not added to its list, in contrast to the town of a client being
    // inserted.
    EXPECT_FALSE(depot::valeurs_liste("article").contains("Toile"));

    ASSERT_EQ(stock.appels.size(), 1);
    EXPECT_EQ(stock.appels[0].operation_id, id);
    EXPECT_TRUE(stock.appels[0].nouveau);
    // The stock has to be called once the transaction is over. Called earlier, it could act on an
    // operation that is later rolled back.
    EXPECT_FALSE(stock.appels[0].en_transaction);
    EXPECT_EQ(stock.appels[0].source, "Dépôt A");
    EXPECT_EQ(stock.appels[0].quantite, 10.0);

    // Un échec du stock laisse l'opération écrite.
    stock.erreur = "stock indisponible";
    // The call must return an id despite the stock error, since the operation is already committed
    // by then.
    const qint64 autre = depot::inserer_operation_depuis_sync(c, operation_recue({{"uid", "o-2"}}));
    EXPECT_EQ(compter("SELECT COUNT(*) FROM operations WHERE id = ?", {autre}), 1);
}

TEST_F(Reception, DrapeauReglementSelonSaVerite)
{
    const qint64 c = ajouter_client("Alpha");
    // The flag is stored as 0 or 1 according to the truth of what was received: empty text, zero
    // and false give 0, while non-empty text gives 1, even "0".
    const struct {
        QVariant recu;
        qint64 stocke;
    } cas[] = {{"", 0}, {0, 0}, {0.0, 0}, {false, 0}, {1, 1}, {"0", 1}, {"oui", 1}, {true, 1}};
    int n = 0;
    for (const auto& cas_ : cas) {
        const qint64 id = depot::inserer_operation_depuis_sync(
            c, operation_recue({{"uid", QString("o-%1").arg(++n)}, {"regle_autrement", cas_.recu}, {"source", ""}}));
        EXPECT_EQ(ligne(id).valeur("regle_autrement").toLongLong(), cas_.stocke) << cas_.recu.toString().toStdString();
    }
}

TEST_F(Reception, OperationEcraseeGardeLeLienLocalSansValeurRecue)
{
    const qint64 c = ajouter_client("Alpha");
    // The uid "u-imp" matters because the payment below refers to it: the link between the two
    // rows is made by uid, not by local id. The flag is set to 1 here so that its survival can be
    // checked later.
    const qint64 impaye = depot::inserer_operation_depuis_sync(
        c, operation_recue({{"type_operation", "Impayé"}, {"mode_paiement", "Effet"}, {"numero_cheque", "845"},
                            {"montant_paye", 1000.0}, {"uid", "u-imp"}, {"source", ""}, {"regle_autrement", 1}}));
    const qint64 reglement = depot::inserer_operation_depuis_sync(
        c, operation_recue({{"type_operation", "Encaissement"}, {"mode_paiement", "Espèce"},
                            {"montant_paye", 400.0}, {"uid", "o-reg"}, {"impaye_uid", "u-imp"}, {"source", ""}}));
    // Of 1000.0 due, 400.0 is paid and 600.0 remains. The flag set on the unpaid item does not
    // alter this calculation.
    EXPECT_EQ(depot::reste_impaye(impaye), (depot::ResteImpaye{1000.0, 400.0, 600.0}));

    // Sans lien reçu (absent ou nul), le lien et le drapeau locaux restent.
    depot::ecraser_operation_depuis_sync(reglement,
                                         operation_recue({{"type_operation", "Encaissement"},
                                                          {"montant_paye", 450.0},
                                                          {"source", ""},
                                                          {"impaye_uid", QVariant()},
                                                          {"modifie_le", "2026-03-07 10:00:00"}}));
    // This record has no regle_autrement key at all, so the local 1 must stay. The previous one
    // carried a null impaye_uid: absent and null are both treated as no value received.
    depot::ecraser_operation_depuis_sync(impaye, operation_recue({{"type_operation", "Impayé"},
                                                                  {"mode_paiement", "Effet"},
                                                                  {"numero_cheque", "845"},
                                                                  {"montant_paye", 1000.0},
                                                                  {"source", ""}}));
    EXPECT_EQ(ligne(reglement).valeur("impaye_uid").toString(), "u-imp");
    EXPECT_EQ(ligne(reglement).valeur("modifie_le").toString(), "2026-03-07 10:00:00");
    // The overwriting record carries the default uid "o-1", and the row nevertheless keeps its
    // own.
    EXPECT_EQ(ligne(reglement).valeur("uid").toString(), "o-reg");
    EXPECT_EQ(ligne(impaye).valeur("regle_autrement").toLongLong(), 1);
    // The payment went from 400.0 to 450.0 and is still linked, so 1000.0 - 450.0 leaves 550.0.
    EXPECT_EQ(depot::reste_impaye(impaye).reste, 550.0);

    // Un lien vide reçu le défait.
    depot::ecraser_operation_depuis_sync(reglement, operation_recue({{"type_operation", "Encaissement"},
                                                                     {"montant_paye", 450.0},
                                                                     {"source", ""},
                                                                     {"impaye_uid", ""},
                                                                     {"regle_autrement", 0}}));
    // Empty text is a value, unlike a null: it breaks the link, and the item no longer has any
    // payments.
    EXPECT_TRUE(depot::paiements_de_impaye(impaye).isEmpty());
}

TEST_F(Reception, OperationEcraseeDeplaceLeStockEtSAnnuleEnEntier)
{
    const qint64 c = ajouter_client("Alpha");
    const qint64 id = depot::inserer_operation_depuis_sync(c, operation_recue());
    // The insertion has already called the stock, so the list is emptied in order to see just the
    // calls made by the overwrite.
    stock.appels.clear();

    depot::ecraser_operation_depuis_sync(id, operation_recue({{"source", "Dépôt B"}, {"montant_livraison", 300.0}}));
    ASSERT_EQ(stock.appels.size(), 1);
    EXPECT_EQ(stock.appels[0].source, "Dépôt B");
    // nouveau is false because the row existed already, which lets the stock tell a correction
    // from a new movement.
    EXPECT_FALSE(stock.appels[0].nouveau);
    EXPECT_FALSE(stock.appels[0].en_transaction);
    // The amount fell from 400.0 to 300.0, and the balance follows without a separate
    // recalculation.
    EXPECT_EQ(ligne(id).valeur("solde_client").toDouble(), 300.0);
    EXPECT_EQ(ligne(id).valeur("client_id").toLongLong(), c);

    // Retirée de son dépôt : l'ancien dépôt fait encore appeler le stock, qui défait le mouvement.
    stock.appels.clear();
    depot::ecraser_operation_depuis_sync(id, operation_recue({{"source", ""}}));
    ASSERT_EQ(stock.appels.size(), 1);
    EXPECT_EQ(stock.appels[0].source, "");

    // Nul dans une colonne texte NOT NULL : refus, rien ne change.
    const Enregistrement avant = ligne(id);
    stock.appels.clear();
    // A null is not treated as "keep the local value" here, as it is for impaye_uid: it reaches
    // the column and the database rejects it.
    EXPECT_THROW(depot::ecraser_operation_depuis_sync(id, operation_recue({{"notes", QVariant()}})), ErreurSqlite);
    // Comparing the whole record shows that no other field was changed before the refusal. The
    // stock must not be called either, since nothing was committed.
    EXPECT_EQ(ligne(id), avant);
    EXPECT_FALSE(conn().en_transaction());
    EXPECT_TRUE(stock.appels.isEmpty());

    // Id inconnu : rien.
    EXPECT_NO_THROW(depot::ecraser_operation_depuis_sync(9999, operation_recue()));
    // An unknown id is ignored quietly and does not turn into an insertion, so the single
    // operation is still alone.
    EXPECT_EQ(compter("SELECT COUNT(*) FROM operations"), 1);
    EXPECT_TRUE(stock.appels.isEmpty());
}

TEST_F(Reception, SurLeFilDeSynchronisation)
{
    qint64 client_id = 0;
    qint64 operation_id = 0;
    // The address is taken on the main thread, because conn() called inside the lambda could
    // return the connection of the other thread.
    const commun::sqlite::Connexion* principale = &conn();
    sur_un_autre_fil([&] {
        // Connexion propre au fil, distincte de celle du fil principal.
        EXPECT_NE(&app::base_donnees::connexion(), principale);
        // The ids are written through captured references and read after the thread's work is
        // done.
        client_id = depot::inserer_client_depuis_sync(client_recu());
        operation_id = depot::inserer_operation_depuis_sync(client_id, operation_recue());
    });
    // If the insertion on the other thread failed, the id would still be 0, and client() would
    // have no row to read.
    ASSERT_NE(client_id, 0);
    // This read goes through the main thread's connection, so it also proves that the other
    // thread's writes were committed.
    EXPECT_EQ(client(client_id).valeur("uid").toString(), "c-1");
    EXPECT_EQ(ligne(operation_id).valeur("solde_client").toDouble(), 400.0);
}

}  // namespace

// Un lot reçu sans recalcul par ligne : un seul recalcul par client à la fin
// donne les soldes d'un recalcul complet, même dans le désordre, avec des
// dates déplacées, un solde de départ changé et une ligne refusée en route.
TEST_F(Reception, LotRecalculeUneFoisParClientCommeUnRecalculComplet)
{
    const qint64 a = depot::inserer_client_depuis_sync(client_recu({{"solde_initial", 100.0}}));
    const qint64 b = depot::inserer_client_depuis_sync(client_recu({{"nom", "Martin"}, {"uid", "c-2"}}));
    // Each operation becomes "uid=instance/solde". Sorting by uid rather than by date keeps the
    // lists comparable whatever the dates, and a difference shows which operation is wrong.
    const auto soldes = [](qint64 client) {
        QStringList lignes;
        for (const Enregistrement& op : conn().enregistrements(
                 "SELECT uid, instance, solde_client FROM operations WHERE client_id = ? ORDER BY uid", {client}))
            lignes.append(op.valeur("uid").toString() + "=" + QString::number(op.valeur("instance").toDouble()) + "/"
                          + QString::number(op.valeur("solde_client").toDouble()));
        return lignes;
    };
    // An empty date stands for an undated operation, and the type decides which column the amount
    // goes into.
    struct Recue {
        qint64 client;
        const char* uid;
        const char* date;
        double montant;
        const char* type;
    };
    // Des dates dans le désordre, des paiements entre des livraisons, une ligne sans date.
    const Recue recues[] = {
        {a, "o-5", "2026-03-09", 300.0, "Livraison"}, {a, "o-1", "2026-03-01", 200.0, "Livraison"},
        {b, "o-7", "2026-02-10", 50.0, "Livraison"},  {a, "o-3", "2026-03-04", 120.0, "Paiement"},
        {a, "o-4", "", 80.0, "Livraison"},            {b, "o-8", "2026-01-15", 30.0, "Paiement"},
        {a, "o-2", "2026-03-02", 40.0, "Livraison"},
    };
    // A payment puts its amount in montant_paye and leaves montant_livraison null; a delivery does
    // the reverse. The article and the payment method follow the same split.
    const auto operation = [&](const Recue& r) {
        const bool paiement = QString(r.type) == "Paiement";
        return operation_recue({{"uid", r.uid},
                                {"date_operation", r.date},
                                {"type_operation", r.type},
                                {"article", paiement ? "" : "Toile"},
                                {"montant_livraison", paiement ? QVariant() : QVariant(r.montant)},
                                {"montant_paye", paiement ? QVariant(r.montant) : QVariant()},
                                {"mode_paiement", paiement ? "Espèces" : ""}});
    };
    // Une insertion refusée par la base au milieu du lot.
    tests::ecrire(conn(), "CREATE TEMP TRIGGER refus BEFORE INSERT ON operations WHEN NEW.uid = 'o-4' "
                          "BEGIN SELECT RAISE(ABORT, 'refus de test'); END");
    {
        // One transaction surrounds the whole batch, so the rows and the balances worked out at
        // the end are committed together.
        commun::sqlite::TransactionEcriture lot(conn());
        // Passing this object to a reception function postpones the recalculation. The affected
        // clients are then handled by the single recalculer() call below.
        depot::SoldesDifferes differes;
        for (const Recue& r : recues) {
            // RAISE(ABORT) cancels the refused statement without ending the surrounding
            // transaction, so the loop can go on with "o-8" and "o-2". The check in the catch
            // makes sure that no other row was refused.
            try {
                depot::inserer_operation_depuis_sync(r.client, operation(r), &differes);
            } catch (const ErreurSqlite&) {
                EXPECT_EQ(QString(r.uid), "o-4");
            }
        }
        // Une date déplacée avant toutes les autres, et le solde de départ d'un client changé.
        const qint64 o5 = conn().valeur("SELECT id FROM operations WHERE uid = 'o-5'").toLongLong();
        // "o-5" moves from 9 March to 1 February and so passes ahead of the client's other dated
        // rows. Balances that run in date order would be wrong if the recalculation started at its
        // old date.
        depot::ecraser_operation_depuis_sync(
            o5, operation({a, "o-5", "2026-02-01", 300.0, "Livraison"}), &differes);
        // The opening balance goes from 0 to 7.0, which affects this client's operations although
        // none of them is touched here.
        depot::ecraser_client_depuis_sync(b, client_recu({{"nom", "Martin"}, {"uid", "c-2"}, {"solde_initial", 7.0}}),
                                          &differes);
        // Rien n'est recalculé avant la fin du lot.
        EXPECT_EQ(compter("SELECT COUNT(*) FROM operations WHERE solde_client IS NOT NULL AND instance IS NOT NULL "
                          "AND solde_client <> 0"),
                  0);
        // This must run before valider(): afterwards the transaction is closed, and the rows would
        // have been committed without their balances.
        differes.recalculer();
        lot.valider();
    }
    // Seven rows were received and one was refused, which leaves six; the two overwrites add none.
    EXPECT_EQ(compter("SELECT COUNT(*) FROM operations"), 6);
    // The results of the batch are saved before the full recalculation overwrites them. That
    // recalculation then acts as the reference for the comparison.
    const QStringList lot_a = soldes(a);
    const QStringList lot_b = soldes(b);
    depot::recalculer_client(a);
    depot::recalculer_client(b);
    EXPECT_EQ(lot_a, soldes(a));
    EXPECT_EQ(lot_b, soldes(b));
    // The first client was sent five operations and lost "o-4". This count also rules out a
    // comparison of two empty lists.
    EXPECT_EQ(lot_a.size(), 4);
}
