// Formulaire d'une opération : chaîne des refus, questions sur le montant, le
// stock et le même chèque sur d'autres lignes, et l'opération rendue.
#include "app/ui/onglet_fiche_client.h"

#include "app/config.h"
#include "app/depot_clients.h"
#include "app/depot_operations.h"
#include "app/ui/widgets.h"
#include "formulaire_operation_test.h"

#include "app/dates.h"

#include <QFile>
#include <QPlainTextEdit>

#include <gtest/gtest.h>

#include <functional>

namespace config = app::config;
namespace stock = tavustock::depot;
using commun::Enregistrement;
using tests::BoiteVue;
using tests::DialogueOperation;
using tests::FormulaireOperation;

namespace {

// Base fixture for the form tests. It stores one client, then offers helpers that either fill an
// open dialog or write a row straight to the database. The dialog itself is driven through
// enregistrer, which returns the message boxes seen during the save, so a test can check both what
// was asked and what the dialog ended up returning.
class Validation : public FormulaireOperation {
protected:
    void SetUp() override
    {
        // The parent set-up comes first, before the client is created through the repository. Each
        // test gets a new fixture object, so client is filled again for each of them.
        FormulaireOperation::SetUp();
        client = app::depot::creer_client({{"nom", "Dupont"}});
    }
    // Paiement prêt à enregistrer
    void paiement(DialogueOperation &d, const QString &mode, const QString &numero, double montant_paye)
    {
        // Callers may pass an empty mode, an empty number or an amount of 0 to build a payment
        // that lacks one thing. Due date and status are not touched here: a test that needs them
        // sets them after this call.
        choisir(d, config::CHAMP_TYPE_OPERATION, "Paiement");
        choisir(d, config::CHAMP_MODE_PAIEMENT, mode);
        ligne(d, config::CHAMP_NUMERO_CHEQUE)->setText(numero);
        montant(d, config::CHAMP_MONTANT_PAYE)->setValue(montant_paye);
    }
    // Writes a row through the repository, without going through the dialog, so that the form
    // under test finds earlier operations of the client. Returns the id of the new row.
    qint64 ligne_client(const Enregistrement &champs)
    {
        // Default date, applied before the caller's fields so that a date_operation given in
        // champs replaces it. The expected text « ligne du 12/01/2026 » in the refusal of an
        // already cashed title comes from this value.
        Enregistrement donnees{{"date_operation", "2026-01-12"}};
        for (const auto &[cle, valeur] : champs)
            donnees.definir(cle, valeur);
        return app::depot::creer_operation(client, donnees);
    }
    // Refus unique attendu : dialogue resté ouvert, rien de rendu
    void refus_attendu(DialogueOperation &d, const QString &titre, const QString &debut, const QString &champ)
    {
        // No answer is supplied, because a refusal is a plain message and not a question.
        const QList<BoiteVue> vues = enregistrer(d);
        // Exactly one box shows that the chain stops at its first refusal. The ASSERT also
        // protects vues[0] below; it leaves this helper only, and the calling test goes on with
        // its next case.
        ASSERT_EQ(vues.size(), 1) << titre.toStdString();
        EXPECT_EQ(vues[0].titre, titre);
        // Just the start is compared, so a case can give the whole message or its first sentence.
        EXPECT_TRUE(vues[0].texte.startsWith(debut)) << vues[0].texte.toStdString();
        EXPECT_NE(d.result(), QDialog::Accepted) << titre.toStdString();
        EXPECT_TRUE(d.valeurs().vide());
        // The cursor must land on the field to correct, so champ has to be a key of the dialog's
        // champs map.
        EXPECT_TRUE(focus_sur(d, d.champs[champ])) << titre.toStdString();
    }
    qint64 client = 0;
};

// --- Refus, dans l'ordre de la chaîne ---

TEST_F(Validation, RefusDansLOrdreDeLaChaine)
{
    // Title already cashed, needed by the last case of the table. The other cases use the number
    // 1, a blank or none, so this row does not interfere with them.
    ligne_client({{"type_operation", "Paiement"}, {"mode_paiement", "Effet"}, {"numero_cheque", "42"},
                  {"montant_paye", 300.0}, {"statut_paiement", "Encaissé"}});
    // One refusal: saisir fills a new dialog, the other members say which message must appear and
    // which field gets the focus. The texts are UTF-8 literals, converted when they are compared.
    struct Cas {
        const char *nom;
        std::function<void(DialogueOperation &)> saisir;
        const char *titre;
        const char *debut;
        QString champ;
    };
    // The cases follow the order of the chain. Each one has to satisfy the checks that come before
    // the one it aims at, otherwise an earlier refusal would show up in its place.
    const std::vector<Cas> cas = {
        {"échéance impossible",
         [&](DialogueOperation &d) {
             // The payment is complete apart from the due date, so the impossible date is the one
             // thing left to refuse.
             paiement(d, "Effet", "1", 10);
             date(d, config::CHAMP_DATE_ECHEANCE)->setText("31/02/2026");
         },
         "Date invalide",
         "« 31/02/2026 » n'est pas une date valide pour « Échéance ».\n\nSaisissez une date réelle au format "
         "JJ/MM/AAAA (ex. 05/01/2026).",
         config::CHAMP_DATE_ECHEANCE},
        {"année improbable", [&](DialogueOperation &d) { date(d, config::CHAMP_DATE)->setText("05/01/0026"); },
         "Date improbable", "« Date » : 05/01/0026 semble comporter une faute de frappe sur l'année.",
         config::CHAMP_DATE},
        {"date vide, échéance valide",
         [&](DialogueOperation &d) {
             paiement(d, "Effet", "1", 10);
             // A new dialog already holds a date, as the cases that never touch this field get
             // past the check; it has to be cleared to provoke the refusal. The valid due date
             // shows that the message concerns the operation date.
             date(d, config::CHAMP_DATE)->clear();
             date(d, config::CHAMP_DATE_ECHEANCE)->setText("15/03/2026");
         },
         "Date manquante", "La date de l'opération est obligatoire.", config::CHAMP_DATE},
        {"avoir sans activité", [&](DialogueOperation &d) { choisir(d, config::CHAMP_TYPE_OPERATION, "Avoir financier"); },
         "Activité manquante",
         "Cochez l'activité de cette opération (avoir financier) : Tissage, Broderie ou Tissus importés.\n\n"
         "Elle sert à calculer le chiffre d'affaires par activité.",
         config::CHAMP_ACTIVITE},
        {"avoir sans montant",
         [&](DialogueOperation &d) {
             choisir(d, config::CHAMP_TYPE_OPERATION, "Avoir financier");
             // With the activity given, the check of the previous case passes and the missing
             // amount becomes the reason for the refusal.
             qobject_cast<app::ui::widgets::ChoixActivite *>(d.champs[config::CHAMP_ACTIVITE])->setText("Tissage");
         },
         "Montant manquant", "Saisissez le montant de l'avoir financier (supérieur à 0).",
         config::CHAMP_MONTANT_LIVRAISON},
        {"sans mode", [&](DialogueOperation &d) { paiement(d, "", "", 10); }, "Mode de paiement manquant",
         "Choisissez le mode de paiement.", config::CHAMP_MODE_PAIEMENT},
        {"effet sans numéro", [&](DialogueOperation &d) { paiement(d, "Effet", " ", 10); }, "Numéro manquant",
         "Un chèque ou un effet doit avoir un numéro.", config::CHAMP_NUMERO_CHEQUE},
        {"paiement sans montant", [&](DialogueOperation &d) { paiement(d, "Espèce", "", 0); }, "Montant manquant",
         "Saisissez un montant payé supérieur à 0.", config::CHAMP_MONTANT_PAYE},
        {"encaissement en espèces",
         [&](DialogueOperation &d) {
             // Filled by hand because paiement() would set the type to « Paiement », for which
             // cash is accepted.
             choisir(d, config::CHAMP_TYPE_OPERATION, "Encaissement");
             choisir(d, config::CHAMP_MODE_PAIEMENT, "Espèce");
             // A positive amount keeps the missing amount from being the reason for the refusal.
             montant(d, config::CHAMP_MONTANT_PAYE)->setValue(10);
         },
         "Encaissement d'un chèque ou d'un effet",
         "« Encaissement » sert à encaisser un chèque ou un effet remis plus tôt.\n\nUn paiement en espèces, par "
         "virement ou par versement se saisit directement avec le type « Paiement ».",
         config::CHAMP_MODE_PAIEMENT},
        {"effet déjà encaissé",
         [&](DialogueOperation &d) {
             // Same mode, number and amount as the row stored at the top of the test, so the form
             // recognises the same title.
             paiement(d, "Effet", "42", 300);
             choisir(d, config::CHAMP_STATUT_PAIEMENT, "Encaissé");
         },
         "Déjà encaissé",
         "Le effet n° 42 est déjà encaissé (ligne du 12/01/2026).\n\nUn même chèque ne peut pas être encaissé deux fois.",
         config::CHAMP_NUMERO_CHEQUE},
    };
    for (const Cas &c : cas) {
        SCOPED_TRACE(c.nom);
        // A new dialog per case: nothing typed for one case can influence the next. std::nullopt
        // opens the form for a new operation, not for an existing row.
        auto d = ouvrir(std::nullopt, client);
        c.saisir(*d);
        refus_attendu(*d, QString::fromUtf8(c.titre), QString::fromUtf8(c.debut), c.champ);
    }
}

// Counterpart of the two cashing refusals above: two situations that look alike but must be saved
// without any box.
TEST_F(Validation, ExceptionsAuxRefusDEncaissement)
{
    // Le règlement d'un impayé peut être en espèces
    const Enregistrement reglement{{"id", 50},        {"date_operation", "2026-02-01"}, {"type_operation", "Encaissement"},
                                   {"mode_paiement", "Espèce"}, {"montant_paye", 120.0}, {"impaye_uid", "u-1"}};
    // This record is handed to the dialog without being stored. Unlike the cash « Encaissement »
    // refused in the table, it is an existing row with an impaye_uid, which marks it as the
    // settlement of an unpaid title.
    auto d = ouvrir(reglement, client);
    EXPECT_TRUE(enregistrer(*d).isEmpty());
    EXPECT_EQ(d->result(), QDialog::Accepted);
    // The record carries no status, so this value is set by the form.
    EXPECT_EQ(d->valeurs()[config::CHAMP_STATUT_PAIEMENT].toString(), "Encaissé");

    // Encaissé, revenu impayé puis représenté : plus compté comme encaissé
    const Enregistrement effet{{"mode_paiement", "Effet"}, {"numero_cheque", "42"}, {"montant_paye", 300.0},
                               {"date_echeance", "2026-03-31"}};
    // Takes the template by value: each call completes its own copy and leaves effet unchanged for
    // the next one.
    auto avec = [&](Enregistrement e, const Enregistrement &plus) {
        for (const auto &[cle, valeur] : plus)
            e.definir(cle, valeur);
        return e;
    };
    // The three rows tell the story of one title by date: cashed on 12 January (the default date),
    // returned unpaid on the 20th, handed in again on the 25th. The first row alone would lead to
    // the « Déjà encaissé » refusal; the later ones cancel it.
    ligne_client(avec(effet, {{"type_operation", "Paiement"}, {"statut_paiement", "Encaissé"}}));
    ligne_client(avec(effet, {{"date_operation", "2026-01-20"}, {"type_operation", "Impayé"}, {"date_impaye", "2026-01-20"}}));
    ligne_client(avec(effet, {{"date_operation", "2026-01-25"}, {"type_operation", "Paiement"}, {"statut_paiement", "En attente"}}));
    auto encaissement = ouvrir(std::nullopt, client);
    choisir(*encaissement, config::CHAMP_TYPE_OPERATION, "Encaissement");
    choisir(*encaissement, config::CHAMP_MODE_PAIEMENT, "Effet");
    ligne(*encaissement, config::CHAMP_NUMERO_CHEQUE)->setText("42");
    montant(*encaissement, config::CHAMP_MONTANT_PAYE)->setValue(300);
    // Amount and due date repeat the stored ones, so the question about the same title with other
    // values has no reason to appear either.
    date(*encaissement, config::CHAMP_DATE_ECHEANCE)->definir_iso("2026-03-31");
    EXPECT_TRUE(enregistrer(*encaissement).isEmpty());
    EXPECT_EQ(encaissement->result(), QDialog::Accepted);
}

// --- Questions ---

TEST_F(Validation, QuantiteNulleDemandeSiLeMontantVidePasse)
{
    creer_base_stock();
    stock::creer_depot("Nord");
    auto d = ouvrir(std::nullopt, client);
    choisir(*d, config::CHAMP_TYPE_OPERATION, "Avoir marchandise");
    qobject_cast<app::ui::widgets::ChoixActivite *>(d->champs[config::CHAMP_ACTIVITE])->setText("Tissage");
    // Typed as free text and unknown in the stock. With a quantity this would raise a stock
    // question, which is what makes the absence of one meaningful further down.
    combo(*d, config::CHAMP_ARTICLE)->setEditText("Inconnu du stock");
    choisir(*d, config::CHAMP_SOURCE, "Nord");
    // A price without a length: the amount cannot be computed and stays empty, which triggers the
    // question.
    montant(*d, config::CHAMP_PRIX_UNITAIRE)->setValue(10);

    // « Non » leaves the dialog open with what was typed, and the same dialog is saved again below
    // with « Oui ».
    QList<BoiteVue> vues = enregistrer(*d, {"Non"});
    ASSERT_EQ(vues.size(), 1);
    EXPECT_EQ(vues[0].titre, "Montant vide");
    EXPECT_EQ(vues[0].texte, "Le métrage ou le prix unitaire n'est pas renseigné : le montant est vide.\n\n"
                             "Cette opération (avoir marchandise) ne comptera ni dans le chiffre d'affaires ni "
                             "dans les soldes.\n\nEnregistrer quand même ?");
    EXPECT_NE(d->result(), QDialog::Accepted);
    EXPECT_TRUE(focus_sur(*d, d->champs[config::CHAMP_METRAGE]));

    // « Oui » : enregistré sans montant, et sans question de stock (quantité nulle)
    vues = enregistrer(*d, {"Oui"});
    ASSERT_EQ(vues.size(), 1);
    EXPECT_EQ(d->result(), QDialog::Accepted);
    EXPECT_TRUE(d->valeurs().contient(config::CHAMP_MONTANT_LIVRAISON));
    // The key is present with a null value, not 0 and not left out, so an amount that was not
    // entered stays distinct from an amount of zero.
    EXPECT_TRUE(d->valeurs()[config::CHAMP_MONTANT_LIVRAISON].isNull());
}

// Adds a stock database with known quantities at « Nord ». The questions compare the quantity of
// the operation with what is available there, so the figures in the expected texts depend on this
// set-up.
class QuestionsDeStock : public Validation {
protected:
    void SetUp() override
    {
        Validation::SetUp();
        creer_base_stock();
        const qint64 nord = stock::creer_depot("Nord");
        const qint64 toile = stock::creer_article({{"nom", "Toile"}, {"unite", "Mètre"}});
        const qint64 bouton = stock::creer_article({{"nom", "Bouton"}, {"unite", "Quantité"}});
        // 5 m of « Toile » and 2 « Bouton » are available. Changing these quantities changes the
        // expected messages, as in 5 - 8 = -3 and 2 - 3 = -1.
        stock::creer_mouvement(toile, nord, "Entrée", 5);
        stock::creer_mouvement(bouton, nord, "Entrée", 2);
    }
    // Ligne de livraison (ou de retour) à modifier, prête à enregistrer
    std::unique_ptr<DialogueOperation> ligne_stock(const char *type, const char *article, const char *source,
                                                   double quantite, qint64 id = 999)
    {
        // Activity, date and price are filled so that only stock can raise a question. The default
        // id 999 matches no row created by these tests, so no earlier movement is credited to it;
        // passing the id of a stored row makes its own movement count as available.
        auto d = ouvrir(Enregistrement{{"id", id},
                                       {"date_operation", "2026-02-03"},
                                       {"type_operation", QString::fromUtf8(type)},
                                       {"activite", "Tissage"},
                                       {"article", QString::fromUtf8(article)},
                                       {"source", QString::fromUtf8(source)},
                                       {"metrage", quantite},
                                       {"prix_unitaire", 10.0}},
                        client);
        return d;
    }
};

// For each stock question, checks both ways out: going back keeps the form open on the length,
// insisting saves the operation.
TEST_F(QuestionsDeStock, ArticleOuDepotInconnuEtStockInsuffisant)
{
    struct Cas {
        const char *type, *article, *source;
        double quantite;
        const char *titre, *texte;
    };
    // Unknown article, no article, unknown place, then two shortages. A delivery takes stock out
    // and a return puts it back, hence « non déduit » and « non remis ». The unit of the article
    // decides the wording: « Mètre » gives « m » and « Quantité » gives « unité(s) ».
    const Cas cas[] = {
        {"Livraison", "Soie", "Nord", 3, "Stock non déduit",
         "L'article « Soie » n'existe pas dans TavuStock : la livraison sera enregistrée, mais aucun stock ne sera "
         "déduit.\n\nEnregistrer quand même ?"},
        {"Livraison", "", "Nord", 3, "Stock non déduit",
         "Aucun article n'est renseigné : la livraison sera enregistrée, mais aucun stock ne sera déduit.\n\n"
         "Enregistrer quand même ?"},
        {"Avoir marchandise", "Toile", "Fantôme", 3, "Stock non remis",
         "L'emplacement « Fantôme » n'existe plus dans TavuStock : l'avoir sera enregistré, mais aucun stock ne sera "
         "remis.\n\nEnregistrer quand même ?"},
        {"Livraison", "Toile", "Nord", 8, "Stock insuffisant",
         "« Toile » à « Nord » :\n\nDisponible : 5,00 m\nLivraison : 8,00 m\n\nLe stock passera à -3,00 m.\n\n"
         "Enregistrer quand même ?"},
        {"Livraison", "Bouton", "Nord", 3, "Stock insuffisant",
         "« Bouton » à « Nord » :\n\nDisponible : 2,00 unité(s)\nLivraison : 3,00 unité(s)\n\n"
         "Le stock passera à -1,00 unité(s).\n\nEnregistrer quand même ?"},
    };
    for (const Cas &c : cas) {
        // Several cases share a title, so the article is added to tell them apart in a failure.
        SCOPED_TRACE(c.titre + std::string(" ") + c.article);
        auto d = ligne_stock(c.type, c.article, c.source, c.quantite);
        QList<BoiteVue> vues = enregistrer(*d, {"Revenir"});
        ASSERT_EQ(vues.size(), 1);
        EXPECT_EQ(vues[0].titre, QString::fromUtf8(c.titre));
        EXPECT_EQ(vues[0].texte.toStdString(), c.texte);
        EXPECT_NE(d->result(), QDialog::Accepted);
        EXPECT_TRUE(focus_sur(*d, d->champs[config::CHAMP_METRAGE]));
        // Going back does not silence the question: the second save of the same dialog asks it
        // again, and this time the answer lets it through.
        vues = enregistrer(*d, {"Enregistrer quand même"});
        EXPECT_EQ(vues.size(), 1);
        EXPECT_EQ(d->result(), QDialog::Accepted);
    }
    // Un retour n'est jamais à court de stock
    auto retour = ligne_stock("Avoir marchandise", "Toile", "Nord", 80);
    // 80 m come back where 5 m are available, yet there is no question, because a return adds to
    // the stock.
    EXPECT_TRUE(enregistrer(*retour).isEmpty());
    EXPECT_EQ(retour->result(), QDialog::Accepted);
}

// A row being edited has already taken its quantity out of stock. That quantity has to be given
// back before comparing, otherwise saving a row without changing it could report a shortage.
TEST_F(QuestionsDeStock, LeMouvementDeLaLigneModifieeCompteCommeDisponible)
{
    // Creating the operation through the repository also moves the stock, so the 5 m of the set-up
    // drop to 1 m.
    const qint64 id = ligne_client({{"type_operation", "Livraison"}, {"activite", "Tissage"}, {"article", "Toile"},
                                    {"source", "Nord"}, {"metrage", 4.0}, {"prix_unitaire", 10.0}});
    // Il reste 1 m ; la ligne en avait pris 4 : 5 m pour elle
    auto d = ligne_stock("Livraison", "Toile", "Nord", 5, id);
    EXPECT_TRUE(enregistrer(*d).isEmpty());
    EXPECT_EQ(d->result(), QDialog::Accepted);
    auto nouvelle_quantite = ligne_stock("Livraison", "Toile", "Nord", 5);
    // The same 5 m asked by a row without a movement of its own: only 1 m is available, so the
    // question comes up.
    EXPECT_EQ(enregistrer(*nouvelle_quantite, {"Revenir"}).size(), 1);
}

TEST_F(QuestionsDeStock, SansBaseDeStockAucuneQuestion)
{
    // The same entry raises « Stock non déduit » in the table above when the stock database
    // exists. The form is opened first, so the check concerns the state found at the time of
    // saving.
    auto d = ligne_stock("Livraison", "Soie", "Nord", 3);
    // The connection is closed before the file is removed, since some systems refuse to delete an
    // open file.
    tavustock::base_donnees::fermer();
    // If the file stayed in place, the rest of the test would prove nothing, hence the ASSERT.
    ASSERT_TRUE(QFile::remove(tavustock::config::FICHIER_BASE()));
    EXPECT_TRUE(enregistrer(*d).isEmpty());
    EXPECT_EQ(d->result(), QDialog::Accepted);
}

// --- Même chèque sur d'autres lignes ---

class MemeCheque : public Validation {
protected:
    // Stores one cheque on two rows, its hand-in and its return as unpaid. A new entry therefore
    // sees two other rows, while editing the hand-in sees one.
    void SetUp() override
    {
        Validation::SetUp();
        const Enregistrement cheque{{"mode_paiement", "Chèque à échéance"}, {"numero_cheque", "900"},
                                    {"montant_paye", 1000.0}, {"date_echeance", "2026-06-30"}};
        // Completes a copy of the common fields, so both rows carry the same mode, number, amount
        // and due date, which makes them the same title with the same values.
        const auto avec = [&](const Enregistrement &plus) {
            Enregistrement e = cheque;
            for (const auto &[cle, valeur] : plus)
                e.definir(cle, valeur);
            return e;
        };
        remise = ligne_client(avec({{"type_operation", "Paiement"}, {"statut_paiement", "En attente"}}));
        impaye = ligne_client(avec({{"date_operation", "2026-02-01"}, {"type_operation", "Impayé"},
                                    {"date_impaye", "2026-02-01"}}));
    }
    // Repeats the number and due date of the stored cheque, so that the amount is the one value
    // that can differ.
    void saisir(DialogueOperation &d, double montant_paye)
    {
        paiement(d, "Chèque à échéance", "900", montant_paye);
        date(d, config::CHAMP_DATE_ECHEANCE)->definir_iso("2026-06-30");
        choisir(d, config::CHAMP_STATUT_PAIEMENT, "En attente");
    }
    qint64 remise = 0, impaye = 0;
};

// On a new entry whose values differ, the user either takes over the stored values or imposes the
// new ones on the other rows. The dialog reports the second choice through propager_a, which lists
// the rows to update.
TEST_F(MemeCheque, NouvelleLigneReprendOuAppliqueLesValeurs)
{
    auto d = ouvrir(std::nullopt, client);
    saisir(*d, 1200);
    QList<BoiteVue> vues = enregistrer(*d, {"Annuler"});
    ASSERT_EQ(vues.size(), 1);
    EXPECT_EQ(vues[0].titre, "Ce chèque figure déjà avec d'autres valeurs");
    EXPECT_EQ(vues[0].texte,
              "Le chèque à échéance n° 900 apparaît sur 2 autres lignes de ce client avec d'autres valeurs :\n"
              "   déjà enregistré : montant 1 000,00 DH, échéance 30/06/2026\n"
              "   que vous saisissez : montant 1 200,00 DH, échéance 30/06/2026\n\n"
              "Un même titre doit avoir le même montant et la même échéance sur toutes ses lignes, sinon il est "
              "compté deux fois dans le solde.\n\nQue faire ?");
    EXPECT_NE(d->result(), QDialog::Accepted);
    enregistrer(*d, {""});  // boîte fermée
    EXPECT_NE(d->result(), QDialog::Accepted);

    // The stored amount of 1 000 replaces the 1 200 typed, but in the returned record only: the
    // input field still shows 1 200, as checked below.
    enregistrer(*d, {"Reprendre les valeurs déjà enregistrées"});
    ASSERT_EQ(d->result(), QDialog::Accepted);
    EXPECT_DOUBLE_EQ(d->valeurs()[config::CHAMP_MONTANT_PAYE].toDouble(), 1000.0);
    EXPECT_EQ(d->valeurs()[config::CHAMP_DATE_ECHEANCE].toString(), "2026-06-30");
    // The other rows already hold these values, so there is nothing to pass on to them.
    EXPECT_TRUE(d->propager_a().isEmpty());
    EXPECT_DOUBLE_EQ(montant(*d, config::CHAMP_MONTANT_PAYE)->value(), 1200.0);

    // The first dialog has been accepted, so the other answer needs a new one.
    auto appliquer = ouvrir(std::nullopt, client);
    saisir(*appliquer, 1200);
    enregistrer(*appliquer, {"Appliquer ces valeurs à toutes les lignes du chèque"});
    ASSERT_EQ(appliquer->result(), QDialog::Accepted);
    EXPECT_DOUBLE_EQ(appliquer->valeurs()[config::CHAMP_MONTANT_PAYE].toDouble(), 1200.0);
    EXPECT_EQ(appliquer->propager_a(), (QList<qint64>{remise, impaye}));
}

// When a stored row is edited, its change may be meant for that row alone. The three answers are
// tried in turn, each on a new dialog opened from the same record.
TEST_F(MemeCheque, LigneModifieeSeuleOuToutesLesLignes)
{
    const Enregistrement stockee = *app::depot::obtenir_operation(remise);
    for (const char *reponse : {"Cette ligne seulement", "Appliquer à toutes les lignes du chèque", "Annuler"}) {
        auto d = ouvrir(stockee, client);
        montant(*d, config::CHAMP_MONTANT_PAYE)->setValue(1300);
        const QList<BoiteVue> vues = enregistrer(*d, {reponse});
        ASSERT_EQ(vues.size(), 1);
        EXPECT_EQ(vues[0].titre, "Ce chèque figure sur d'autres lignes");
        EXPECT_TRUE(vues[0].texte.startsWith("Le chèque à échéance n° 900 apparaît sur 1 autre ligne de ce client"));
        const QString r = QString::fromUtf8(reponse);
        // Compares two booleans, so one line covers the accepting answers and « Annuler ».
        EXPECT_EQ(d->result() == QDialog::Accepted, r != "Annuler") << reponse;
        // The edited row is not listed among the rows to update, since it is saved through
        // valeurs(); what remains is impaye, and only when the change is applied to the whole
        // title.
        EXPECT_EQ(d->propager_a(), r.startsWith("Appliquer") ? QList<qint64>{impaye} : QList<qint64>{}) << reponse;
    }
}

// --- Opération rendue ---

TEST_F(Validation, OperationRendue)
{
    auto d = ouvrir(std::nullopt, client);
    // Entered in the display format and returned in ISO form below.
    date(*d, config::CHAMP_DATE)->setText("05/01/2026");
    paiement(*d, "Espèce", "", 150);
    // The spaces around the text must be gone from the returned value.
    d->notes->setPlainText("  reçu au comptoir ");
    EXPECT_TRUE(enregistrer(*d).isEmpty());
    ASSERT_EQ(d->result(), QDialog::Accepted);
    const Enregistrement v = d->valeurs();
    // The record has the complete set of keys, including those that a payment does not use.
    EXPECT_EQ(v.cles(), config::TOUS_LES_CHAMPS);
    EXPECT_EQ(v[config::CHAMP_DATE].toString(), "2026-01-05");
    EXPECT_EQ(v[config::CHAMP_TYPE_OPERATION].toString(), "Paiement");
    // The test never chooses a status: a cash payment is returned as already cashed.
    EXPECT_EQ(v[config::CHAMP_STATUT_PAIEMENT].toString(), "Encaissé");
    EXPECT_EQ(v[config::CHAMP_NOTES].toString(), "reçu au comptoir");
    EXPECT_DOUBLE_EQ(v[config::CHAMP_MONTANT_PAYE].toDouble(), 150.0);
    // Unused numeric fields come back null, whereas the unused dates below come back as empty
    // text. Code that reads the record has to expect both forms.
    for (const QString &cle : {config::CHAMP_METRAGE, config::CHAMP_PRIX_UNITAIRE, config::CHAMP_REMISE,
                               config::CHAMP_MONTANT_LIVRAISON})
        EXPECT_TRUE(v[cle].isNull()) << cle.toStdString();
    for (const QString &cle : {config::CHAMP_DATE_ECHEANCE, config::CHAMP_DATE_ENCAISSEMENT, config::CHAMP_DATE_IMPAYE})
        EXPECT_EQ(v[cle].toString(), "") << cle.toStdString();
    EXPECT_EQ(d->client_choisi(), client);

    // Avec un dépôt actif : 20 clés ; montant exact, non arrondi
    creer_base_stock();
    stock::creer_depot("Nord");
    auto retour = ouvrir(std::nullopt, client);
    choisir(*retour, config::CHAMP_TYPE_OPERATION, "Avoir marchandise");
    qobject_cast<app::ui::widgets::ChoixActivite *>(retour->champs[config::CHAMP_ACTIVITE])->setText("Broderie");
    montant(*retour, config::CHAMP_METRAGE)->setValue(12.5);
    montant(*retour, config::CHAMP_PRIX_UNITAIRE)->setValue(33.33);
    EXPECT_TRUE(enregistrer(*retour).isEmpty());
    ASSERT_EQ(retour->result(), QDialog::Accepted);
    EXPECT_EQ(retour->valeurs().taille(), 20);
    // The key of the place is returned even though none was chosen, with an empty value.
    EXPECT_EQ(retour->valeurs()[config::CHAMP_SOURCE].toString(), "");
    // 12.5 × 33.33 = 416.625. Rounding to two decimals would lose the last half centime.
    EXPECT_DOUBLE_EQ(retour->valeurs()[config::CHAMP_MONTANT_LIVRAISON].toDouble(), 416.625);
    EXPECT_TRUE(retour->valeurs()[config::CHAMP_MONTANT_PAYE].isNull());
    EXPECT_EQ(retour->valeurs()[config::CHAMP_STATUT_PAIEMENT].toString(), "");

    // Un encaissement est toujours « Encaissé »
    auto encaissement = ouvrir(std::nullopt, client);
    choisir(*encaissement, config::CHAMP_TYPE_OPERATION, "Encaissement");
    choisir(*encaissement, config::CHAMP_MODE_PAIEMENT, "Chèque à vue");
    ligne(*encaissement, config::CHAMP_NUMERO_CHEQUE)->setText("31");
    montant(*encaissement, config::CHAMP_MONTANT_PAYE)->setValue(80);
    EXPECT_TRUE(enregistrer(*encaissement).isEmpty());
    ASSERT_EQ(encaissement->result(), QDialog::Accepted);
    EXPECT_EQ(encaissement->valeurs()[config::CHAMP_STATUT_PAIEMENT].toString(), "Encaissé");
    // Neither the status nor the cashing date was entered: the form fills the date with the
    // current day.
    EXPECT_EQ(encaissement->valeurs()[config::CHAMP_DATE_ENCAISSEMENT].toString(),
              app::dates::aujourdhui_iso());
}

} // namespace
