// Règlements aux fournisseurs : contrôle commun dans son ordre, date de débit
// selon le mode, chèques et effets à débiter, suppression marquée.
#include "tavustock/depot.h"
#include "app/depot_parametres.h"

#include "fournisseurs_test.h"
#include "support/ecriture_test.h"

#include <gtest/gtest.h>

using namespace tests::stock;
using commun::Enregistrement;

namespace {

// The suppliers are created in a fixed order because the expected journal texts quote their ids: 2
// for f2 and 3 for f3. Most checks go through the static helpers, which read each payment back
// from the database rather than rely on what the writing call returned.
class Reglements : public BaseFournisseurs {
protected:
    void SetUp() override
    {
        BaseFournisseurs::SetUp();
        f1 = depot::creer_fournisseur("Atlas");
        f2 = depot::creer_fournisseur("Bora");
        f3 = depot::creer_fournisseur("Cobalt");
    }
    // Dereferences the result without a check, so the payment must exist; after a deletion, call
    // obtenir_paiement_fournisseur directly.
    static Enregistrement paiement(qint64 id) { return *depot::obtenir_paiement_fournisseur(id); }
    static QString debit(qint64 id) { return paiement(id).valeur("date_debit").toString(); }
    static QList<qint64> ids(const QList<Enregistrement>& lignes)
    {
        QList<qint64> resultat;
        for (const auto& l : lignes)
            resultat.append(l.valeur("id").toLongLong());
        return resultat;
    }
    // Keeps the order of echeances_fournisseurs, which ListesEtEcheancesDansLeurOrdre relies on.
    static QList<qint64> en_attente(std::optional<qint64> fournisseur = std::nullopt)
    {
        return ids(depot::echeances_fournisseurs(fournisseur));
    }
    qint64 f1 = 0, f2 = 0, f3 = 0;
};

TEST_F(Reglements, CreationEtDateDeDebitSelonLeMode)
{
    // Number, reference and notes are given with spaces around them and must come back trimmed;
    // the due date is not touched.
    const qint64 cheque =
        depot::creer_paiement_fournisseur(f3, "2026-02-01", 1500, "Chèque", " 0012 ", " 2026-03-10 ", " FA-1 ", " n ");
    const auto l = paiement(cheque);
    EXPECT_EQ(l.valeur("fournisseur_id").toLongLong(), f3);
    EXPECT_EQ(l.valeur("date_paiement").toString(), "2026-02-01");
    EXPECT_EQ(l.valeur("montant").toDouble(), 1500.0);
    EXPECT_EQ(l.valeur("mode").toString(), QString::fromUtf8("Chèque"));
    EXPECT_EQ(l.valeur("numero").toString(), "0012");
    EXPECT_EQ(l.valeur("date_echeance").toString(), " 2026-03-10 ");  // gardée telle quelle
    EXPECT_EQ(l.valeur("reference").toString(), "FA-1");
    EXPECT_EQ(l.valeur("notes").toString(), "n");
    // No debit date for a cheque: the empty value is what marks it as still to be debited.
    EXPECT_EQ(l.valeur("date_debit").toString(), "");
    EXPECT_EQ(l.valeur("uid").toString().size(), 36);
    EXPECT_TRUE(est_horodatage(l.valeur("cree_le").toString()));
    EXPECT_EQ(l.valeur("modifie_le"), l.valeur("cree_le"));
    EXPECT_EQ(l.valeur("entreprise_id").toString(), depot::entreprise_id());
    EXPECT_EQ(depot::paiement_fournisseur_par_uid(l.valeur("uid").toString())->valeur("id").toLongLong(), cheque);
    // An empty uid must match nothing, since rows with an empty uid can exist.
    EXPECT_FALSE(depot::paiement_fournisseur_par_uid(""));

    const auto j = dernier_journal();
    EXPECT_EQ(j.valeur("action").toString(), "Création");
    EXPECT_EQ(j.valeur("entite").toString(), QString::fromUtf8("règlement fournisseur"));
    EXPECT_EQ(j.valeur("entite_id").toLongLong(), cheque);
    EXPECT_EQ(j.valeur("detail").toString(), QString::fromUtf8("Chèque 1500 (fournisseur 3)"));

    struct Cas {
        const char* quoi;
        QString mode;
        // Not given and given empty differ: without a value the mode decides, while an empty
        // string is stored as it is.
        std::optional<QString> date_debit;
        QString attendu;
        bool a_debiter;
    };
    // With no debit date given, Chèque and Effet stay empty and the other modes, even an empty
    // one, take the payment date. To be pending, a payment needs both an empty debit date and one
    // of those two modes: cash with a debit date forced to empty is not listed.
    const Cas cas[] = {
        {"espèces", "Espèces", std::nullopt, "2026-02-05", false},
        {"virement", "Virement", std::nullopt, "2026-02-05", false},
        {"autre", "Autre", std::nullopt, "2026-02-05", false},
        {"mode vide", "", std::nullopt, "2026-02-05", false},
        {"effet", "Effet", std::nullopt, "", true},
        {"chèque débit vide donné", "Chèque", QString(""), "", true},
        {"espèces débit vide donné", "Espèces", QString(""), "", false},
        {"chèque déjà débité", "Chèque", QString("2026-02-07"), "2026-02-07", false},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.quoi);
        const qint64 id = depot::creer_paiement_fournisseur(f1, "2026-02-05", "100,5", c.mode, "", "", "", "",
                                                            c.date_debit);
        EXPECT_EQ(paiement(id).valeur("mode").toString(), c.mode);
        EXPECT_EQ(paiement(id).valeur("montant").toDouble(), 100.5);
        EXPECT_EQ(debit(id), c.attendu);
        EXPECT_EQ(en_attente().contains(id), c.a_debiter);
    }
    // Le mode par défaut : espèces.
    const qint64 defaut = depot::creer_paiement_fournisseur(f2, "2026-02-06", 10);
    EXPECT_EQ(paiement(defaut).valeur("mode").toString(), QString::fromUtf8("Espèces"));
    EXPECT_EQ(debit(defaut), "2026-02-06");
    EXPECT_EQ(dernier_journal().valeur("detail").toString(), QString::fromUtf8("Espèces 10 (fournisseur 2)"));
}

TEST_F(Reglements, RefusDansLOrdreDuControle)
{
    // Gives the modification cases a real payment, so that the refusal about the supplier cannot
    // come from a missing id.
    const qint64 id = depot::creer_paiement_fournisseur(f1, "2026-02-01", 100, "Chèque");
    tests::ecrire(conn(), "UPDATE fournisseurs SET actif = 0 WHERE id = ?", {f2});
    conn().valider();

    const QString fournisseur = "Choisissez le fournisseur.";
    const QString date = QString::fromUtf8("La date du règlement est obligatoire.");
    const QString montant = QString::fromUtf8("Le montant doit être positif.");
    const QString carte = QString::fromUtf8("Mode de règlement inconnu : Carte");
    // The checks run in the order supplier, date, amount, mode. Several cases break more than one
    // field so that the message shows which check came first: a missing supplier hides the empty
    // date, the 0 and the unknown mode. Text that cannot be read as a number, such as "1 500" with
    // its space, gets the same message as 0. On modification these checks precede the search for
    // the payment, so id 999 with mode Carte is refused for its mode.
    refus_sans_trace({
        {"fournisseur absent", [] { depot::creer_paiement_fournisseur(std::nullopt, "", 0, "Carte"); }, fournisseur},
        {"fournisseur 0", [] { depot::creer_paiement_fournisseur(0, "", 0, "Carte"); }, fournisseur},
        {"fournisseur inconnu", [] { depot::creer_paiement_fournisseur(999, "2026-02-01", 10); }, fournisseur},
        {"date vide", [&] { depot::creer_paiement_fournisseur(f1, "", 0, "Carte"); }, date},
        {"montant nul", [&] { depot::creer_paiement_fournisseur(f1, "2026-02-01", 0, "Carte"); }, montant},
        {"montant négatif", [&] { depot::creer_paiement_fournisseur(f1, "2026-02-01", "-5"); }, montant},
        {"milliers espacés", [&] { depot::creer_paiement_fournisseur(f1, "2026-02-01", "1 500"); }, montant},
        {"montant illisible", [&] { depot::creer_paiement_fournisseur(f1, "2026-02-01", "cent"); }, montant},
        {"mode inconnu", [&] { depot::creer_paiement_fournisseur(f1, "2026-02-01", 10, "Carte"); }, carte},
        {"mode à la casse près", [&] { depot::creer_paiement_fournisseur(f1, "2026-02-01", 10, "chèque"); },
         QString::fromUtf8("Mode de règlement inconnu : chèque")},
        {"modification : contrôle d'abord",
         [&] { depot::modifier_paiement_fournisseur(999, f1, "2026-02-01", 10, "Carte"); }, carte},
        {"modification : fournisseur", [&] { depot::modifier_paiement_fournisseur(id, 0, "2026-02-01", 10); },
         fournisseur},
        {"modification inconnue", [&] { depot::modifier_paiement_fournisseur(999, f1, "2026-02-01", 10); },
         QString::fromUtf8("Règlement introuvable.")},
        {"suppression inconnue", [] { depot::supprimer_paiement_fournisseur(999); },
         QString::fromUtf8("Règlement introuvable.")},
    });

    // Un fournisseur archivé passe ; un mode vide aussi ; l'échéance n'est jamais exigée.
    EXPECT_NO_THROW(depot::creer_paiement_fournisseur(f2, "2026-02-01", 10, "Effet"));
    // The date only has to be non-empty; its format is not checked here.
    EXPECT_NO_THROW(depot::_verifier_paiement(f1, "pas une date", "0,01", ""));
}

TEST_F(Reglements, ModificationGardeOuPrendLaDateDeDebit)
{
    // Three starting points: a cheque still pending, a bill debited on a given date, and cash
    // debited on its payment date, 2026-02-01.
    const qint64 attente = depot::creer_paiement_fournisseur(f1, "2026-02-01", 100, "Chèque");
    const qint64 debite = depot::creer_paiement_fournisseur(f1, "2026-02-01", 100, "Effet", "", "", "", "",
                                                            QString("2026-02-20"));
    const qint64 especes = depot::creer_paiement_fournisseur(f1, "2026-02-01", 100, "Espèces");
    const auto avant = paiement(attente);

    depot::modifier_paiement_fournisseur(attente, f2, "2026-02-02", "250", "Chèque", " 7 ", "2026-04-01", " r ", " n ");
    // No debit date is passed in either call: the pending cheque stays pending and the bill keeps
    // its 2026-02-20.
    depot::modifier_paiement_fournisseur(debite, f1, "2026-02-01", 300, "Effet");
    EXPECT_EQ(debit(attente), "");
    EXPECT_EQ(debit(debite), "2026-02-20");
    const auto l = paiement(attente);
    EXPECT_EQ(l.valeur("fournisseur_id").toLongLong(), f2);
    EXPECT_EQ(l.valeur("date_paiement").toString(), "2026-02-02");
    EXPECT_EQ(l.valeur("montant").toDouble(), 250.0);
    EXPECT_EQ(l.valeur("numero").toString(), "7");
    EXPECT_EQ(l.valeur("date_echeance").toString(), "2026-04-01");
    EXPECT_EQ(l.valeur("reference").toString(), "r");
    EXPECT_EQ(l.valeur("notes").toString(), "n");
    // A modification leaves the creation time, the uid and the company as they were.
    EXPECT_EQ(l.valeur("cree_le"), avant.valeur("cree_le"));
    EXPECT_EQ(l.valeur("uid"), avant.valeur("uid"));
    EXPECT_EQ(l.valeur("entreprise_id"), avant.valeur("entreprise_id"));
    EXPECT_TRUE(est_horodatage(l.valeur("modifie_le").toString()));

    // Chèque devenu virement : débité à la date du règlement ; espèces devenues
    // chèque : gardent leur débit ; une date donnée est prise telle quelle.
    depot::modifier_paiement_fournisseur(attente, f2, "2026-02-03", 250, "Virement");
    EXPECT_EQ(debit(attente), "2026-02-03");
    depot::modifier_paiement_fournisseur(especes, f1, "2026-02-01", 100, "Chèque");
    EXPECT_EQ(debit(especes), "2026-02-01");
    // An explicit empty date is the way to make an already debited payment pending again; changing
    // the mode alone did not do it.
    depot::modifier_paiement_fournisseur(especes, f1, "2026-02-01", 100, "Chèque", "", "", "", "", QString(""));
    EXPECT_EQ(debit(especes), "");

    const auto j = dernier_journal();
    EXPECT_EQ(j.valeur("action").toString(), "Modification");
    EXPECT_EQ(j.valeur("entite").toString(), QString::fromUtf8("règlement fournisseur"));
    EXPECT_EQ(j.valeur("entite_id").toLongLong(), especes);
    // Unlike the creation text, this one does not name the supplier.
    EXPECT_EQ(j.valeur("detail").toString(), QString::fromUtf8("Chèque 100"));
}

TEST_F(Reglements, MarquerDebiteSortEtRamene)
{
    const qint64 cheque = depot::creer_paiement_fournisseur(f1, "2026-02-01", 100, "Chèque");
    const int lignes_journal = journal().size();
    // A marker that is not a timestamp proves that the next call rewrites modifie_le; two real
    // timestamps taken close together could be equal.
    tests::ecrire(conn(), "UPDATE paiements_fournisseurs SET modifie_le = 'repère' WHERE id = ?", {cheque});
    conn().valider();

    depot::marquer_paiement_debite(cheque, "2026-02-15");
    EXPECT_EQ(debit(cheque), "2026-02-15");
    EXPECT_TRUE(est_horodatage(paiement(cheque).valeur("modifie_le").toString()));
    EXPECT_TRUE(en_attente().isEmpty());
    // Without a date the debit is cleared, and the cheque returns to the pending list.
    depot::marquer_paiement_debite(cheque);
    EXPECT_EQ(en_attente(), QList<qint64>{cheque});

    const QStringList avant = tout();
    // An unknown id is silently ignored here, whereas modification and deletion throw for it.
    EXPECT_NO_THROW(depot::marquer_paiement_debite(999, "2026-02-15"));
    EXPECT_EQ(tout(), avant);
    // Marking or clearing a debit adds no journal line, so the count is still the one taken after
    // the creation.
    EXPECT_EQ(journal().size(), lignes_journal);
}

TEST_F(Reglements, SuppressionMarqueEtJournal)
{
    const qint64 cheque = depot::creer_paiement_fournisseur(f3, "2026-02-01", "1500,5", "Chèque");
    // Read before the deletion, because afterwards only the deletion mark still holds the uid.
    const QString uid = paiement(cheque).valeur("uid").toString();
    depot::supprimer_paiement_fournisseur(cheque);
    EXPECT_FALSE(depot::obtenir_paiement_fournisseur(cheque));
    EXPECT_EQ(marques("paiements_fournisseurs"), QStringList{uid});
    auto j = dernier_journal();
    EXPECT_EQ(j.valeur("action").toString(), "Suppression");
    EXPECT_EQ(j.valeur("entite").toString(), QString::fromUtf8("règlement fournisseur"));
    EXPECT_EQ(j.valeur("entite_id").toLongLong(), cheque);
    // The amount was typed with a comma but is logged with a point.
    EXPECT_EQ(j.valeur("detail").toString(), QString::fromUtf8("Chèque 1500.5"));

    // Sans uid : pas de marque, mais la ligne de journal.
    const qint64 sans_uid = depot::creer_paiement_fournisseur(f1, "2026-02-01", 20, "");
    // The uid is emptied by SQL because creation always fills it in the cases seen here; a mark
    // needs a uid to name the deleted row.
    tests::ecrire(conn(), "UPDATE paiements_fournisseurs SET uid = '' WHERE id = ?", {sans_uid});
    conn().valider();
    depot::supprimer_paiement_fournisseur(sans_uid);
    // Still only the first payment's uid: the second deletion left no mark.
    EXPECT_EQ(marques("paiements_fournisseurs"), QStringList{uid});
    j = dernier_journal();
    EXPECT_EQ(j.valeur("action").toString(), "Suppression");
    // The text is the mode, a space and the amount, so an empty mode leaves a leading space.
    EXPECT_EQ(j.valeur("detail").toString(), " 20");
}

TEST_F(Reglements, ListesEtEcheancesDansLeurOrdre)
{
    // The rows are created out of date order, so that insertion order cannot pass for the expected
    // sorting. Two of the pending ones have a due date and two have none.
    const qint64 effet = depot::creer_paiement_fournisseur(f1, "2026-01-05", 10, "Effet", "", "2026-03-10");
    const qint64 cheque = depot::creer_paiement_fournisseur(f2, "2026-02-01", 10, "Chèque");
    const qint64 meme_date = depot::creer_paiement_fournisseur(f1, "2026-02-01", 10, "Effet");
    const qint64 especes = depot::creer_paiement_fournisseur(f1, "2026-02-01", 10, "Espèces");
    const qint64 ancien = depot::creer_paiement_fournisseur(f2, "2025-12-31", 10, "Chèque", "", "2026-12-31");
    const qint64 debite = depot::creer_paiement_fournisseur(f1, "2026-01-01", 10, "Chèque", "", "", "", "",
                                                            QString("2026-01-02"));
    // Autre mode sans débit : n'attend pas.
    const qint64 virement = depot::creer_paiement_fournisseur(f1, "2026-01-01", 10, "Virement", "", "", "", "",
                                                              QString(""));

    // Not the order of payment: ancien was paid first, on 2025-12-31, but comes last with its due
    // date of 2026-12-31. The two without a due date, both paid on 2026-02-01, come first and in
    // ascending id.
    EXPECT_EQ(en_attente(), (QList<qint64>{cheque, meme_date, effet, ancien}));
    EXPECT_EQ(en_attente(f1), (QList<qint64>{meme_date, effet}));
    // A supplier of 0 means no filter, like no value at all.
    EXPECT_EQ(en_attente(0), en_attente());
    // value(0) gives a default record if the list is empty, so the test fails on the name instead
    // of stopping on a bad index.
    EXPECT_EQ(depot::echeances_fournisseurs().value(0).valeur("fournisseur_nom").toString(), "Bora");

    struct Cas {
        const char* quoi;
        // An empty bound leaves that side of the period open.
        QString debut, fin;
        std::optional<qint64> fournisseur;
        QList<qint64> attendu;
    };
    // Sorted by payment date, latest first, then by descending id: the three payments of
    // 2026-02-01 come out in reverse order of creation. Both bounds are inclusive: the case ending
    // on 2026-01-05 contains effet, paid that very day, and the one-day case uses the same date
    // twice.
    const Cas cas[] = {
        {"tout", "", "", std::nullopt, {especes, meme_date, cheque, effet, virement, debite, ancien}},
        {"un jour", "2026-02-01", "2026-02-01", 0, {especes, meme_date, cheque}},
        {"jusqu'à", "", "2026-01-05", std::nullopt, {effet, virement, debite, ancien}},
        {"depuis et fournisseur", "2026-01-01", "", f2, {cheque}},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.quoi);
        EXPECT_EQ(ids(depot::lister_paiements_fournisseurs(c.debut, c.fin, c.fournisseur)), c.attendu);
    }
    // The most recent payment of f2 is cheque, ahead of ancien.
    const auto l = depot::lister_paiements_fournisseurs("", "", f2).value(0);
    EXPECT_EQ(l.valeur("fournisseur_nom").toString(), "Bora");
    EXPECT_EQ(l.valeur("uid"), paiement(cheque).valeur("uid"));
}

TEST_F(Reglements, PanneDansChaqueEcritureNeLaisseRien)
{
    const qint64 id = depot::creer_paiement_fournisseur(f1, "2026-02-01", 100, "Chèque");
    // Each case names the SQL event at which the write is made to fail. Failing on the journal
    // shows that the payment and its journal line are written together or not at all. Marking a
    // debit writes no journal line, so its failure is placed on the payment itself. A deletion
    // writes both a journal line and a mark, and is tested at each.
    pannes_sans_trace({
        {"création", "BEFORE INSERT ON journal", [&] { depot::creer_paiement_fournisseur(f1, "2026-02-01", 5); }},
        {"modification", "BEFORE INSERT ON journal",
         [&] { depot::modifier_paiement_fournisseur(id, f2, "2026-02-02", 7, "Virement"); }},
        {"débit", "BEFORE UPDATE ON paiements_fournisseurs", [&] { depot::marquer_paiement_debite(id, "2026-03-01"); }},
        {"suppression : journal", "BEFORE INSERT ON journal", [&] { depot::supprimer_paiement_fournisseur(id); }},
        {"suppression : marque", "BEFORE INSERT ON suppressions_sync",
         [&] { depot::supprimer_paiement_fournisseur(id); }},
    });
}

}  // namespace
