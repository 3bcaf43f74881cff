// Fournisseurs, achats et règlements reçus d'un autre poste : valeurs gardées
// ou mises par défaut, références par uid, stock porté une fois.
#include "tavustock/depot.h"
#include "app/depot_parametres.h"

#include "fournisseurs_test.h"

#include <gtest/gtest.h>

using namespace tests::stock;
using commun::Enregistrement;
using commun::sqlite::ErreurSqlite;

namespace {

// Checks the functions that insert or overwrite suppliers, purchases and payments received from
// another post. Records name their supplier, article and depot by uid, which is looked up locally;
// when one is not found the row is left unwritten, without an error. Insertions and overwrites
// commit on their own, add no journal entry and, for a purchase, adjust the stock. The received
// times are kept, so two fixed ones are used throughout: T1 for a record as first received, T2 for
// its later version.
const QString T1 = QStringLiteral("2026-03-01T10:00:00");
const QString T2 = QStringLiteral("2026-03-02T10:00:00");

// Sets up the local rows that received records refer to, and builds complete records from which a
// test changes or removes a field. A second depot is there for a purchase that moves from one to
// the other.
class Recus : public BaseFournisseurs {
protected:
    void SetUp() override
    {
        BaseFournisseurs::SetUp();
        f = depot::creer_fournisseur("Atlas");
        a = depot::creer_article({{"nom", "Tissu"}});
        da = depot::creer_depot("A");
        db = depot::creer_depot("B");
    }
    static QString uid_de(const QString& table, qint64 id) { return ligne(table, id).valeur("uid").toString(); }

    // Starts from a record that can be inserted as it is, then lays the given fields over it, so a
    // case states only what makes it different.
    static Enregistrement fournisseur(const Enregistrement& champs = {})
    {
        Enregistrement e{{"uid", "f-recu"}, {"nom", "Sahara"}, {"cree_le", T1}, {"modifie_le", T1}};
        for (const auto& [cle, valeur] : champs)
            e.definir(cle, valeur);
        return e;
    }
    // Not static, unlike the supplier builder, because it needs the rows of the current test:
    // their local ids are turned into the uids that a received record carries.
    Enregistrement achat(const Enregistrement& champs = {}) const
    {
        Enregistrement e{{"uid", "h-recu"},
                         {"fournisseur_uid", uid_de("fournisseurs", f)},
                         {"article_uid", uid_de("articles", a)},
                         {"depot_uid", uid_de("depots", da)},
                         {"date_achat", "2026-03-01"},
                         {"quantite", 10},
                         {"prix_unitaire", 4.5},
                         {"cree_le", T1},
                         {"modifie_le", T1}};
        for (const auto& [cle, valeur] : champs)
            e.definir(cle, valeur);
        return e;
    }
    Enregistrement paiement(const Enregistrement& champs = {}) const
    {
        Enregistrement e{{"uid", "p-recu"},
                         {"fournisseur_uid", uid_de("fournisseurs", f)},
                         {"date_paiement", "2026-03-05"},
                         {"montant", 250},
                         {"mode", "Espèces"},
                         {"cree_le", T1},
                         {"modifie_le", T1}};
        for (const auto& [cle, valeur] : champs)
            e.definir(cle, valeur);
        return e;
    }
    // Copies the record without the given keys. A missing key and an empty value are treated
    // differently by the functions under test, so setting the field to an empty text would not do.
    static Enregistrement sans(Enregistrement e, const QStringList& cles)
    {
        Enregistrement resultat;
        for (const auto& [cle, valeur] : e)
            if (!cles.contains(cle))
                resultat.definir(cle, valeur);
        return resultat;
    }
    qint64 f = 0, a = 0, da = 0, db = 0;
};

TEST_F(Recus, ChampExigeManquantNEcritRien)
{
    const auto message = [](const char* champ) {
        return QStringLiteral("Champ manquant dans l'enregistrement reçu : ") + champ;
    };
    // A real purchase and a real payment serve as targets for the overwrites, so that those
    // refusals come from the record and not from a row that does not exist.
    const qint64 h = depot::creer_achat(f, a, da, "2026-02-01", 3, 1);
    const qint64 p = depot::creer_paiement_fournisseur(f, "2026-03-01", 10);
    // A received quantity is read strictly: "12,5" with a comma is refused, though the same text
    // is accepted as a supplier's balance or as the amount of a payment. The overwrites demand the
    // same fields as the insertions and also refuse an unreadable price.
    refus_sans_trace({
        {"fournisseur sans nom", [&] { depot::inserer_fournisseur_depuis_sync(sans(fournisseur(), {"nom"})); },
         message("nom")},
        {"fournisseur sans uid", [&] { depot::inserer_fournisseur_depuis_sync(sans(fournisseur(), {"uid"})); },
         message("uid")},
        {"écrasement sans nom", [&] { depot::ecraser_fournisseur_depuis_sync(f, sans(fournisseur(), {"nom"})); },
         message("nom")},
        {"achat sans date", [&] { depot::inserer_achat_depuis_sync(sans(achat(), {"date_achat"})); },
         message("date_achat")},
        {"achat sans quantité", [&] { depot::inserer_achat_depuis_sync(sans(achat(), {"quantite"})); },
         message("quantite")},
        {"achat sans uid", [&] { depot::inserer_achat_depuis_sync(sans(achat(), {"uid"})); }, message("uid")},
        {"quantité illisible", [&] { depot::inserer_achat_depuis_sync(achat({{"quantite", "abc"}})); },
         QString::fromUtf8("Quantité reçue illisible : « abc »")},
        {"quantité à virgule", [&] { depot::inserer_achat_depuis_sync(achat({{"quantite", "12,5"}})); },
         QString::fromUtf8("Quantité reçue illisible : « 12,5 »")},
        {"écrasement sans quantité", [&] { depot::ecraser_achat_depuis_sync(h, sans(achat(), {"quantite"})); },
         message("quantite")},
        {"écrasement, prix illisible", [&] { depot::ecraser_achat_depuis_sync(h, achat({{"prix_unitaire", "abc"}})); },
         QString::fromUtf8("Prix reçu illisible : « abc »")},
        {"règlement sans date", [&] { depot::inserer_paiement_fournisseur_depuis_sync(sans(paiement(), {"date_paiement"})); },
         message("date_paiement")},
        {"règlement sans uid", [&] { depot::inserer_paiement_fournisseur_depuis_sync(sans(paiement(), {"uid"})); },
         message("uid")},
        {"écrasement de règlement sans date",
         [&] { depot::ecraser_paiement_fournisseur_depuis_sync(p, sans(paiement(), {"date_paiement"})); },
         message("date_paiement")},
    });
}

TEST_F(Recus, FournisseurInsereTelQuel)
{
    const QString local = depot::entreprise_id();
    const qsizetype lignes_journal = journal().size();
    // The name is stored with its blanks as received, but the ICE is trimmed. An absent "actif"
    // gives 1, whereas false or an empty text gives 0. An absent "entreprise_id" takes the local
    // identity, while an empty one is kept empty, so absent and empty must not be merged.
    const struct {
        const char* quoi;
        Enregistrement champs;
        QStringList retires;
        const char* colonne;
        QVariant attendu;
    } cas[] = {
        {"nom non normalisé", {{"nom", "  Sahara  Bleu "}}, {}, "nom", "  Sahara  Bleu "},
        {"actif absent", {}, {}, "actif", 1},
        {"actif faux", {{"actif", false}}, {}, "actif", 0},
        {"actif \"\"", {{"actif", ""}}, {}, "actif", 0},
        {"solde absent", {}, {}, "solde_initial", 0.0},
        {"solde illisible", {{"solde_initial", "abc"}}, {}, "solde_initial", 0.0},
        {"solde à virgule", {{"solde_initial", "12,5"}}, {}, "solde_initial", 12.5},
        {"sans ICE", {}, {}, "ice", ""},
        {"ICE reçu", {{"ice", " 0012 "}}, {}, "ice", "0012"},
        {"téléphone absent", {}, {}, "telephone", ""},
        {"entreprise absente", {}, {}, "entreprise_id", local},
        {"entreprise vide", {{"entreprise_id", ""}}, {}, "entreprise_id", ""},
        {"entreprise « local »", {{"entreprise_id", "local"}}, {}, "entreprise_id", "local"},
        {"horodatages reçus", {}, {}, "cree_le", T1},
    };
    int n = 0;
    for (const auto& c : cas) {
        SCOPED_TRACE(c.quoi);
        Enregistrement d = fournisseur(c.champs);
        // A new uid and a new name for each case, since the rows pile up in the same table and the
        // base refuses two identical names.
        d.definir("uid", "f-" + QString::number(++n));
        if (!c.champs.contient("nom"))
            d.definir("nom", "Sahara " + QString::number(n));
        const qint64 id = depot::inserer_fournisseur_depuis_sync(d);
        // The insertion commits by itself and leaves no transaction open for the next case.
        EXPECT_FALSE(conn().en_transaction());
        EXPECT_EQ(ligne("fournisseurs", id).valeur(c.colonne), c.attendu);
    }
    EXPECT_EQ(journal().size(), lignes_journal);

    // Sans horodatages : maintenant pour les deux.
    const qint64 id = depot::inserer_fournisseur_depuis_sync(sans(fournisseur(), {"cree_le", "modifie_le"}));
    const auto l = ligne("fournisseurs", id);
    EXPECT_TRUE(est_horodatage(l.valeur("cree_le").toString()));
    EXPECT_EQ(l.valeur("modifie_le"), l.valeur("cree_le"));
}

TEST_F(Recus, FournisseurEcraseGardeCeQuiNEstPasRecu)
{
    const qint64 id = depot::creer_fournisseur("Sahara", "", "", "", "", 300.0, QString("ICE-1"), QString("IF-1"));
    const auto avant = ligne("fournisseurs", id);

    // The record carries neither balance nor identifiers, and the stored ones stay. An insertion
    // would have given 0 and empty texts for the same gaps, so the two paths do not share their
    // defaults.
    depot::ecraser_fournisseur_depuis_sync(id, {{"nom", "Sahara SARL"}, {"modifie_le", T2}, {"actif", 0}});
    auto l = ligne("fournisseurs", id);
    EXPECT_EQ(l.valeur("nom").toString(), "Sahara SARL");
    EXPECT_EQ(l.valeur("actif").toLongLong(), 0);
    EXPECT_EQ(l.valeur("modifie_le").toString(), T2);
    EXPECT_EQ(l.valeur("solde_initial").toDouble(), 300.0);
    EXPECT_EQ(l.valeur("ice").toString(), "ICE-1");
    EXPECT_EQ(l.valeur("identifiant_fiscal").toString(), "IF-1");
    for (const char* garde : {"uid", "cree_le", "entreprise_id"})
        EXPECT_EQ(l.valeur(garde), avant.valeur(garde)) << garde;

    // Fields that are present replace the stored ones even when empty, so both identifiers are
    // erased. There is no modifie_le this time, so the local time takes the place of T2.
    depot::ecraser_fournisseur_depuis_sync(
        id, {{"nom", "Sahara SARL"}, {"solde_initial", 50}, {"ice", ""}, {"identifiant_fiscal", ""}});
    l = ligne("fournisseurs", id);
    EXPECT_EQ(l.valeur("solde_initial").toDouble(), 50.0);
    EXPECT_EQ(l.valeur("ice").toString(), "");
    EXPECT_EQ(l.valeur("identifiant_fiscal").toString(), "");
    EXPECT_TRUE(est_horodatage(l.valeur("modifie_le").toString()));
    EXPECT_NE(l.valeur("modifie_le").toString(), T2);
}

// Received names do not pass through the checks made on creation. Only the base itself stops an
// identical name, hence ErreurSqlite and not a message for the user, while "ATLAS" beside "Atlas"
// goes through, though creer_fournisseur() would refuse it.
TEST_F(Recus, NomIdentiqueRefuseParLaBaseCasseDifferenteAdmise)
{
    const qint64 sahara = depot::inserer_fournisseur_depuis_sync(fournisseur());
    const QStringList depart = tout();
    EXPECT_THROW(depot::inserer_fournisseur_depuis_sync(fournisseur({{"uid", "autre"}, {"nom", "Atlas"}})),
                 ErreurSqlite);
    // The ICE is changed too, so the comparison with the earlier state would also show a
    // half-written overwrite.
    EXPECT_THROW(depot::ecraser_fournisseur_depuis_sync(sahara, fournisseur({{"nom", "Atlas"}, {"ice", "X"}})),
                 ErreurSqlite);
    EXPECT_FALSE(conn().en_transaction());
    EXPECT_EQ(tout(), depart);

    const qint64 casse = depot::inserer_fournisseur_depuis_sync(fournisseur({{"uid", "autre"}, {"nom", "ATLAS"}}));
    EXPECT_NE(casse, f);
    // The three are "Atlas" from the fixture, "Sahara" and "ATLAS".
    EXPECT_EQ(depot::lister_fournisseurs().size(), 3);
}

TEST_F(Recus, AchatAttendSesReferencesPuisPorteSonStockUneFois)
{
    // The supplier named here has not been received yet, so the same record can be tried before
    // and after its arrival.
    const Enregistrement recu = achat({{"fournisseur_uid", "f-recu"}});
    const qsizetype lignes_journal = journal().size();
    const QStringList depart = tout();
    // An unresolved reference gives an empty result, not an exception, so the caller can present
    // the record again later. A missing depot uid and an unknown article are handled in the same
    // way.
    EXPECT_FALSE(depot::inserer_achat_depuis_sync(recu).has_value());
    EXPECT_FALSE(depot::inserer_achat_depuis_sync(sans(achat(), {"depot_uid"})).has_value());
    EXPECT_FALSE(depot::inserer_achat_depuis_sync(achat({{"article_uid", "inconnu"}})).has_value());
    EXPECT_EQ(tout(), depart);

    depot::inserer_fournisseur_depuis_sync(fournisseur());
    const auto id = depot::inserer_achat_depuis_sync(recu);
    ASSERT_TRUE(id.has_value());
    // The two earlier attempts with this depot and the one without it left the stock alone, so it
    // holds 10 and not a multiple of it.
    EXPECT_EQ(depot::stock_article(a, da), 10.0);
    const auto l = ligne("achats", *id);
    EXPECT_EQ(l.valeur("fournisseur_id").toLongLong(), depot::fournisseur_par_uid("f-recu")->valeur("id"));
    EXPECT_EQ(l.valeur("prix_unitaire").toDouble(), 4.5);
    EXPECT_EQ(l.valeur("reference").toString(), "");
    // The time received is kept, not the time of insertion; otherwise the row would look newer
    // here than where it came from.
    EXPECT_EQ(l.valeur("modifie_le").toString(), T1);
    EXPECT_EQ(l.valeur("entreprise_id").toString(), depot::entreprise_id());
    EXPECT_EQ(journal().size(), lignes_journal);
    // The purchase acts on the stock directly and adds no row to the movements.
    EXPECT_EQ(conn().valeur("SELECT COUNT(*) FROM mouvements").toLongLong(), 0);

    // Quantité nulle : écrite, sans effet au stock ; prix manquant : 0.
    const auto nul = depot::inserer_achat_depuis_sync(
        sans(achat({{"uid", "h-nul"}, {"quantite", "0"}, {"entreprise_id", ""}}), {"prix_unitaire"}));
    ASSERT_TRUE(nul.has_value());
    EXPECT_EQ(depot::stock_article(a, da), 10.0);
    EXPECT_EQ(ligne("achats", *nul).valeur("quantite").toDouble(), 0.0);
    EXPECT_EQ(ligne("achats", *nul).valeur("prix_unitaire").toDouble(), 0.0);
    EXPECT_EQ(ligne("achats", *nul).valeur("entreprise_id").toString(), "");
}

TEST_F(Recus, AchatEcraseReprendLAncienEffet)
{
    const qint64 id = *depot::inserer_achat_depuis_sync(achat());
    // The old effect is taken back where it was and the new one applied where it now belongs:
    // depot A goes from 10 to 0, and depot B from 0 to 7.
    depot::ecraser_achat_depuis_sync(
        id, achat({{"depot_uid", uid_de("depots", db)}, {"quantite", 7}, {"modifie_le", T2}, {"reference", "FA-2"}}));
    EXPECT_EQ(depot::stock_article(a, da), 0.0);
    EXPECT_EQ(depot::stock_article(a, db), 7.0);
    auto l = ligne("achats", id);
    EXPECT_EQ(l.valeur("depot_id").toLongLong(), db);
    EXPECT_EQ(l.valeur("reference").toString(), "FA-2");
    EXPECT_EQ(l.valeur("modifie_le").toString(), T2);
    EXPECT_EQ(l.valeur("cree_le").toString(), T1);
    EXPECT_EQ(l.valeur("uid").toString(), "h-recu");

    // Sans horodatage reçu : l'heure locale du changement reste.
    depot::ecraser_achat_depuis_sync(id, sans(achat({{"depot_uid", uid_de("depots", db)}, {"quantite", 8}}),
                                              {"modifie_le"}));
    l = ligne("achats", id);
    EXPECT_EQ(depot::stock_article(a, db), 8.0);
    EXPECT_TRUE(est_horodatage(l.valeur("modifie_le").toString()));
    EXPECT_NE(l.valeur("modifie_le").toString(), T2);

    // Référence absente ici : rien ne change.
    const QStringList depart = tout();
    // With an unknown article the overwrite returns quietly. The quantity of 1 must not be applied
    // on its own, as row and stock would then disagree.
    depot::ecraser_achat_depuis_sync(id, achat({{"article_uid", "inconnu"}, {"quantite", 1}}));
    EXPECT_EQ(tout(), depart);

    // A purchase inserted and then deleted gives an id that was valid once, as when a row
    // disappears between its lookup and the overwrite.
    const qint64 supprime = *depot::inserer_achat_depuis_sync(achat({{"uid", "h-2"}}));
    depot::supprimer_achat(supprime);
    // Overwriting refuses a quantity of 0 by the rule for typed purchases, although the insertion
    // of a received purchase accepts it.
    refus_sans_trace({
        {"quantité nulle", [&] { depot::ecraser_achat_depuis_sync(id, achat({{"quantite", 0}})); },
         QString::fromUtf8("La quantité doit être positive.")},
        {"achat supprimé entre-temps", [&] { depot::ecraser_achat_depuis_sync(supprime, achat()); },
         "Achat introuvable."},
    });
}

TEST_F(Recus, ReglementRecuSansReglesDeSaisie)
{
    const qsizetype lignes_journal = journal().size();
    const QStringList depart = tout();
    // As for purchases, a supplier that is unknown or not named gives an empty result and writes
    // nothing.
    EXPECT_FALSE(depot::inserer_paiement_fournisseur_depuis_sync(paiement({{"fournisseur_uid", "inconnu"}})));
    EXPECT_FALSE(depot::inserer_paiement_fournisseur_depuis_sync(sans(paiement(), {"fournisseur_uid"})));
    EXPECT_EQ(tout(), depart);

    // A cheque without a due date is accepted, and its dates stay empty. An empty "entreprise_id"
    // becomes the local identity here, whereas received suppliers and purchases keep it empty.
    const qint64 cheque = *depot::inserer_paiement_fournisseur_depuis_sync(
        paiement({{"mode", "Chèque"}, {"montant", "1 200,50"}, {"entreprise_id", ""}}));
    auto l = ligne("paiements_fournisseurs", cheque);
    EXPECT_EQ(l.valeur("date_echeance").toString(), "");
    EXPECT_EQ(l.valeur("date_debit").toString(), "");
    EXPECT_EQ(l.valeur("montant").toDouble(), 0.0);  // séparateur de milliers : illisible
    EXPECT_EQ(l.valeur("entreprise_id").toString(), depot::entreprise_id());
    EXPECT_EQ(l.valeur("cree_le").toString(), T1);

    // A mode such as "Troc" is stored as received, and the amount is read with its decimal comma.
    // The null number reads back as an empty text, and "local" is kept as it is.
    const qint64 autre = *depot::inserer_paiement_fournisseur_depuis_sync(
        paiement({{"uid", "p-2"}, {"mode", "Troc"}, {"montant", "12,5"}, {"numero", QVariant()},
                  {"entreprise_id", "local"}}));
    l = ligne("paiements_fournisseurs", autre);
    EXPECT_EQ(l.valeur("mode").toString(), "Troc");
    EXPECT_EQ(l.valeur("montant").toDouble(), 12.5);
    EXPECT_EQ(l.valeur("numero").toString(), "");
    EXPECT_EQ(l.valeur("entreprise_id").toString(), "local");
    EXPECT_EQ(journal().size(), lignes_journal);

    const qint64 g = depot::creer_fournisseur("Gamma");
    // The payment moves to another supplier, and an amount of 0 is accepted. The record built here
    // has the uid "p-recu", yet the row keeps "p-2": the id passed to the call decides which row
    // is written, and its identity is not replaced.
    depot::ecraser_paiement_fournisseur_depuis_sync(
        autre, paiement({{"fournisseur_uid", uid_de("fournisseurs", g)}, {"montant", 0}, {"modifie_le", T2},
                         {"date_debit", "2026-03-09"}}));
    l = ligne("paiements_fournisseurs", autre);
    EXPECT_EQ(l.valeur("fournisseur_id").toLongLong(), g);
    EXPECT_EQ(l.valeur("montant").toDouble(), 0.0);
    // The record carries "Espèces" by default, so it replaces "Troc".
    EXPECT_EQ(l.valeur("mode").toString(), QString::fromUtf8("Espèces"));
    EXPECT_EQ(l.valeur("date_debit").toString(), "2026-03-09");
    EXPECT_EQ(l.valeur("modifie_le").toString(), T2);
    EXPECT_EQ(l.valeur("entreprise_id").toString(), "local");
    EXPECT_EQ(l.valeur("uid").toString(), "p-2");

    const QStringList avant = tout();
    depot::ecraser_paiement_fournisseur_depuis_sync(autre, paiement({{"fournisseur_uid", "inconnu"}}));
    EXPECT_EQ(tout(), avant);
}

TEST_F(Recus, PanneLaisseLignesEtStockInchanges)
{
    // This first purchase leaves a stock of 10 for the article in depot A, so the next one updates
    // an existing stock row and meets the trigger.
    const qint64 h = *depot::inserer_achat_depuis_sync(achat());
    // The triggers strike at different stages: while a purchase changes the stock, while the
    // identifiers follow the inserted supplier, and on the payment row itself. In the first two
    // groups rows may already have been written, and they must disappear with the failure.
    pannes_sans_trace({
        {"stock d'un achat reçu", "BEFORE UPDATE ON stock",
         [&] { depot::inserer_achat_depuis_sync(achat({{"uid", "h-2"}})); }},
        {"identifiants d'un fournisseur reçu", "BEFORE UPDATE OF ice ON fournisseurs",
         [&] { depot::inserer_fournisseur_depuis_sync(fournisseur({{"ice", "X"}})); }},
        {"écrasement d'un achat", "BEFORE UPDATE ON stock",
         [&] { depot::ecraser_achat_depuis_sync(h, achat({{"quantite", 3}, {"modifie_le", T2}})); }},
        {"règlement reçu", "BEFORE INSERT ON paiements_fournisseurs",
         [&] { depot::inserer_paiement_fournisseur_depuis_sync(paiement()); }},
    });

    // La seconde transaction échoue : les nouvelles valeurs restent, avec
    // l'heure locale.
    conn().executer_script("CREATE TEMP TRIGGER panne BEFORE UPDATE OF modifie_le ON achats "
                           "WHEN NEW.modifie_le = '2026-03-02T10:00:00' BEGIN SELECT RAISE(ABORT, 'panne'); END;");
    // The trigger lets the local time pass and stops the write that sets modifie_le to T2. By then
    // the first transaction is committed, so the exception reaches the caller although the new
    // quantity is in place. A caller cannot take this error to mean that nothing has changed.
    EXPECT_THROW(depot::ecraser_achat_depuis_sync(h, achat({{"quantite", 3}, {"modifie_le", T2}})), ErreurSqlite);
    EXPECT_FALSE(conn().en_transaction());
    // Row and stock were changed together in the first transaction, so they agree on 3: the former
    // 10 was taken back and 3 added.
    EXPECT_EQ(depot::stock_article(a, da), 3.0);
    const auto l = ligne("achats", h);
    EXPECT_EQ(l.valeur("quantite").toDouble(), 3.0);
    EXPECT_TRUE(est_horodatage(l.valeur("modifie_le").toString()));
    // The row keeps the local time of the change, since the received one could not be written.
    EXPECT_NE(l.valeur("modifie_le").toString(), T2);
}

}  // namespace
