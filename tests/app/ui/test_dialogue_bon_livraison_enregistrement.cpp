// Éditeur de BL : chaîne d'enregistrement (refus, confirmations, écriture) et
// résultats lus par l'appelant.
#include "bon_livraison_test.h"
#include "app/depot_cloture.h"
#include "app/depot_listes.h"
#include "app/depot_operations.h"

#include "support/boites_modales.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QTest>

using namespace tests;
namespace depot = app::depot;
namespace stock = tavustock::depot;
namespace bl = app::ui::dialogue_bon_livraison;
namespace blv = app::bon_livraison;
using bl::DialogueBonLivraison;
using app::pieces::LigneBonPreremplie;
using commun::Enregistrement;

namespace {

// Ce qu'une boîte a montré.
struct Boite {
    // Everything is copied as plain values while the box is open, because the box may be gone by
    // the time the test reads them. defaut and echap stay empty when the box has no such button.
    QString titre, texte;
    QMessageBox::Icon icone = QMessageBox::NoIcon;
    QStringList boutons;
    QString defaut, echap;
};

// Lit chaque boîte puis clique le bouton de ce texte (vide : le bouton par défaut,
// sinon le premier).
class Boites {
public:
    // Must be constructed before the call that opens a box, because that call waits for an answer.
    // The callback captures this, so the object has to stay where it was created.
    explicit Boites(QString reponse = {})
        : _reponse(std::move(reponse)), _repondeur([this](QWidget *w) { repondre(w); })
    {
    }
    // Boxes are listed in the order they appeared and accumulate over several saves. Tests that
    // expect an exact count therefore use a fresh object for each attempt.
    QList<Boite> vues;

private:
    // Records the box first and clicks afterwards, since the click closes it. Windows other than
    // message boxes are ignored and left unanswered.
    void repondre(QWidget *w)
    {
        auto *m = qobject_cast<QMessageBox *>(w);
        if (!m)
            return;
        Boite b{m->windowTitle(), m->text(), m->icon(), {}, {}, {}};
        for (QAbstractButton *bouton : m->buttons())
            b.boutons.append(bouton->text());
        b.defaut = m->defaultButton() ? m->defaultButton()->text() : QString();
        b.echap = m->escapeButton() ? m->escapeButton()->text() : QString();
        vues.append(b);
        // value(0) gives a null pointer on an empty list, which the test before the click takes
        // care of. If no button bears the requested text, this default choice stands, so a
        // misspelled answer shows up as the default button's result.
        QAbstractButton *clic = m->defaultButton() ? m->defaultButton() : m->buttons().value(0);
        for (QAbstractButton *bouton : m->buttons())
            if (!_reponse.isEmpty() && bouton->text() == _reponse)
                clic = bouton;
        if (clic)
            clic->click();
    }
    // Members are initialised in the order of declaration, so the answer is ready before the
    // responder that uses it is set up.
    QString _reponse;
    RepondeurModal _repondeur;
};

// Builds a row that passes the line checks as long as the article is not empty. The activity is
// the one SetUp declares. An empty source leaves the optional unset instead of storing an empty
// text.
LigneBonPreremplie pre(const QString &article, double metrage, double prix, const QString &source = {})
{
    LigneBonPreremplie l;
    l.article = article;
    l.activite = "Tissu";
    l.metrage = metrage;
    l.prix = prix;
    if (!source.isEmpty())
        l.source = source;
    return l;
}

// Two clients are needed to tell a number used by the same client from one used by another. Stock
// is not set up here, so tests that depend on it have to call avec_stock() before building a
// dialog.
class EnregistrementBL : public BaseEditeurBL {
protected:
    void SetUp() override
    {
        BaseEditeurBL::SetUp();
        depot::definir_activites({"Tissu"});
        dupont = ajouter_client("Dupont");
        martin = ajouter_client("Martin");
    }
    // The default date is fixed, which makes the proposed numbers predictable: with an empty table
    // the first one is 2600001. An empty list of operations means a new note.
    std::unique_ptr<DialogueBonLivraison> bon(const QList<LigneBonPreremplie> &lignes, const QString &mode = "livraison",
                                              const QString &date = "2026-03-03")
    {
        return std::make_unique<DialogueBonLivraison>(nullptr, dupont, QList<Enregistrement>{}, date, mode, lignes);
    }
    // Counts the operations of all clients, so a row written under the wrong client would be
    // noticed too.
    static qint64 operations() { return compter("SELECT COUNT(*) FROM operations"); }
    // Puts 70 m of "Toile" into a single depot. The quantities used in the stock tests are chosen
    // around that figure.
    void avec_stock()
    {
        stock_avec_depots({"Dépôt"});
        depot_id = stock::depot_par_nom("Dépôt")->valeur("id").toLongLong();
        toile = stock::creer_article({{"nom", "Toile"}, {"unite", "Mètre"}});
        stock::creer_mouvement(toile, depot_id, "Entrée", 70);
    }
    // depot_id and toile stay at 0 until avec_stock() has run.
    qint64 dupont = 0, martin = 0, depot_id = 0, toile = 0;
};

// Each case starts from a valid note, spoils one thing and expects exactly one warning, no result
// and a dialog that has not been accepted.
TEST_F(EnregistrementBL, RefusSansRienEcrire)
{
    ajouter_client("Ancien", {{"actif", 0}});
    struct Cas {
        QString nom;
        std::function<void(DialogueBonLivraison &)> preparer;
        QString mode;
        QString titre, texte;
    };
    // These rows have a quantity and a price but no article, so they count as incomplete and not
    // as blank.
    QList<LigneBonPreremplie> douze;
    for (int i = 0; i < 12; ++i)
        douze.append(pre("", 1, 1));
    const QList<Cas> cas{
        {"client archivé", [](DialogueBonLivraison &d) { d.champ_client->setEditText("Ancien"); }, "livraison",
         "Client manquant", "Choisissez un client dans la liste (tapez son nom pour le retrouver)."},
        {"date impossible", [](DialogueBonLivraison &d) { d.date->setText("31/02/2026"); }, "livraison",
         "Date invalide",
         "« 31/02/2026 » n'est pas une date valide.\n\nSaisissez une date réelle au format JJ/MM/AAAA (ex. "
         "05/01/2026)."},
        {"date vide", [](DialogueBonLivraison &d) { d.date->setText(""); }, "livraison", "Date manquante",
         "La date du bon est obligatoire."},
        {"année 0026", [](DialogueBonLivraison &d) { d.date->setText("05/01/0026"); }, "livraison",
         "Date improbable", "05/01/0026 semble comporter une faute de frappe sur l'année."},
        {"numéro blanc", [](DialogueBonLivraison &d) { d.numero_bl->setText("   "); }, "livraison",
         "N° BL manquant", "Indiquez le numéro du bon : c'est lui qui regroupe les lignes."},
        {"numéro de retour blanc", [](DialogueBonLivraison &d) { d.numero_bl->setText(""); }, "retour",
         "N° manquant", "Indiquez le numéro du bon : c'est lui qui regroupe les lignes."},
        {"douze erreurs",
         [&douze](DialogueBonLivraison &d) {
             for (const auto &l : douze)
                 d._ajouter_ligne(l);
         },
         "livraison", "Bon de livraison incomplet",
         "Ligne 4 : l'article est manquant.\nLigne 5 : l'article est manquant.\nLigne 6 : l'article est "
         "manquant.\nLigne 7 : l'article est manquant.\nLigne 8 : l'article est manquant.\nLigne 9 : l'article "
         "est manquant.\nLigne 10 : l'article est manquant.\nLigne 11 : l'article est manquant."},
    };
    for (const Cas &c : cas) {
        // Only this case opens with a client list. In the others the client is fixed and
        // champ_client is null, so the name of the case must match this text exactly or its
        // preparation would dereference a null pointer.
        const bool liste = c.nom == "client archivé";
        DialogueBonLivraison d(nullptr, liste ? std::nullopt : std::optional<qint64>(dupont), {}, "2026-03-03",
                               c.mode, {pre("Toile", 2, 3)});
        c.preparer(d);
        Boites boites;
        d.enregistrer();
        // A single box shows that the chain stops at the first refusal instead of reporting
        // several in a row.
        ASSERT_EQ(boites.vues.size(), 1) << c.nom.toStdString();
        EXPECT_EQ(boites.vues[0].titre, c.titre) << c.nom.toStdString();
        EXPECT_EQ(boites.vues[0].texte, c.texte) << c.nom.toStdString();
        EXPECT_EQ(boites.vues[0].icone, QMessageBox::Warning) << c.nom.toStdString();
        EXPECT_EQ(d.result(), 0);
        EXPECT_FALSE(d.resultat());
    }
    // Checked once after the loop, so it covers all the cases together.
    EXPECT_EQ(operations(), 0);
}

TEST_F(EnregistrementBL, LeFocusVaAuChampFautif)
{
    struct Cas {
        std::function<void(DialogueBonLivraison &)> preparer;
        std::function<QWidget *(DialogueBonLivraison &)> champ;
    };
    const QList<Cas> cas{
        {[](DialogueBonLivraison &d) { d.champ_client->setEditText("Personne"); },
         [](DialogueBonLivraison &d) -> QWidget * { return d.champ_client; }},
        {[](DialogueBonLivraison &d) {
             // The client is checked before the date and the number. This case and the next have
             // to choose a valid client first, otherwise they would stop at the client and not
             // reach the field they are about.
             d.champ_client->setEditText("Dupont");
             d.date->setText("");
         },
         [](DialogueBonLivraison &d) -> QWidget * { return d.date; }},
        {[](DialogueBonLivraison &d) {
             d.champ_client->setEditText("Dupont");
             d.numero_bl->setText("");
         },
         [](DialogueBonLivraison &d) -> QWidget * { return d.numero_bl; }},
    };
    for (const Cas &c : cas) {
        DialogueBonLivraison d(nullptr, std::nullopt, {}, "2026-03-03", "livraison", {pre("Toile", 2, 3)});
        d.show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
        c.preparer(d);
        // Focus is first placed somewhere else, so the field at fault cannot pass just because it
        // already had it.
        d._lignes[0]->metrage->setFocus();
        Boites boites;
        d.enregistrer();
        QWidget *attendu = c.champ(d);
        QWidget *focus = d.focusWidget();
        // A child of the expected widget is accepted as well, because a compound widget such as an
        // editable list may hold the focus through its inner text field.
        EXPECT_TRUE(focus == attendu || (focus && attendu->isAncestorOf(focus)));
    }
}

// A proposed number is checked again at the time of saving. If it has been taken since the dialog
// opened, the next one is used without asking, whereas a number typed by hand is respected.
TEST_F(EnregistrementBL, NumeroProposePrisEntreTemps)
{
    auto d = bon({pre("Toile", 2, 3)});
    ASSERT_EQ(d->numero_bl->text(), "2600001");
    // Another client takes 2600001 while the dialog is open. That is enough to move a proposed
    // delivery number on to 2600002.
    ajouter_operation(martin, {{"numero_bl", "2600001"}, {"date_operation", "2026-03-01"}});
    Boites boites;
    d->enregistrer();
    EXPECT_TRUE(boites.vues.isEmpty());
    EXPECT_EQ(d->result(), QDialog::Accepted);
    EXPECT_EQ(d->numero(), "2600002");
    EXPECT_EQ(compter("SELECT COUNT(*) FROM operations WHERE client_id = ? AND numero_bl = '2600002'", {dupont}), 1);

    // Tapé à la main : enregistré tel quel malgré l'autre client.
    auto tape = bon({pre("Toile", 2, 3)});
    // The surrounding blanks are removed before saving: the row is found under the bare number. It
    // also differs from the proposal, so it is not replaced even though Martin already uses it.
    tape->numero_bl->setText(" 2600001 ");
    tape->enregistrer();
    EXPECT_TRUE(boites.vues.isEmpty());
    EXPECT_EQ(tape->numero(), "2600001");
    EXPECT_EQ(compter("SELECT COUNT(*) FROM operations WHERE client_id = ? AND numero_bl = '2600001'", {dupont}), 1);

    // Retour : seuls les retours de ce client sous ce numéro comptent.
    auto r = bon({pre("Toile", 1, 3)}, "retour");
    const QString propose = r->numero();
    // The same number on another client's return changes nothing, unlike the delivery note above.
    ajouter_operation(martin, {{"numero_bl", propose}, {"type_operation", "Avoir marchandise"}});
    r->enregistrer();
    EXPECT_EQ(r->numero(), propose);
    auto r2 = bon({pre("Toile", 1, 3)}, "retour");
    const QString repris = r2->numero();
    // This time the return belongs to the same client, so the proposed number has to change.
    ajouter_operation(dupont, {{"numero_bl", repris}, {"type_operation", "Avoir marchandise"}});
    r2->enregistrer();
    EXPECT_NE(r2->numero(), repris);
    EXPECT_TRUE(boites.vues.isEmpty());
}

TEST_F(EnregistrementBL, NumeroDejaUtiliseParCeClient)
{
    // The values a row needs to pass the line checks. Without them, reopening and saving the
    // stored note would stop on incomplete lines instead of reaching the number check.
    const Enregistrement complete{{"article", "Toile"}, {"activite", "Tissu"}, {"metrage", 1}, {"prix_unitaire", 1}};
    // The later date is stored first, so the date quoted in the question, 03/03/2026, cannot
    // simply be that of the first row created.
    const qint64 a = ajouter_operation(dupont, avec({{"numero_bl", "2600007"}, {"date_operation", "2026-03-04"}},
                                                    complete));
    const qint64 b = ajouter_operation(dupont, avec({{"numero_bl", "2600007"}, {"date_operation", "2026-03-03"}},
                                                    complete));
    // Les lignes du bon modifié ne comptent jamais.
    {
        DialogueBonLivraison e(nullptr, dupont, {ligne(b), ligne(a)});
        Boites boites;
        e.enregistrer();
        EXPECT_TRUE(boites.vues.isEmpty());
        EXPECT_EQ(e.result(), QDialog::Accepted);
    }
    // Taken after the stored note has been saved again, so the comparisons below measure only the
    // second dialog.
    const qint64 avant = operations();
    auto d = bon({pre("Toile", 2, 3)});
    d->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(d.get()));
    d->numero_bl->setText("2600007");
    {
        // No answer is given, so the default button "Revenir" is clicked. The save must stop
        // there, with nothing written, the window still open and the focus back on the number.
        Boites boites;
        d->enregistrer();
        ASSERT_EQ(boites.vues.size(), 1);
        const Boite &v = boites.vues[0];
        EXPECT_EQ(v.titre, "N° BL déjà utilisé");
        EXPECT_EQ(v.icone, QMessageBox::Warning);
        EXPECT_EQ(v.texte, "Le N° BL « 2600007 » existe déjà pour ce client : 2 ligne(s), du 03/03/2026.\n\nLes "
                           "lignes que vous enregistrez seront regroupées avec elles sous ce numéro.\n\nEnregistrer "
                           "quand même ?");
        EXPECT_TRUE(v.boutons.contains("Enregistrer quand même"));
        EXPECT_EQ(v.defaut, "Revenir");
        EXPECT_EQ(v.echap, "Revenir");
        EXPECT_EQ(d->focusWidget(), d->numero_bl);
        EXPECT_EQ(operations(), avant);
        EXPECT_TRUE(d->isVisible());
    }
    // The same dialog is saved a second time with the other answer, which shows that going back
    // left it usable.
    Boites boites("Enregistrer quand même");
    d->enregistrer();
    EXPECT_EQ(boites.vues.size(), 1);
    EXPECT_EQ(d->result(), QDialog::Accepted);
    // One more operation only: the two blank rows of the dialog are not written.
    EXPECT_EQ(operations(), avant + 1);
}

// Stock problems raise a question and do not block the save. Each case lists the rows, the mode
// and the single line expected in the box.
TEST_F(EnregistrementBL, StockAVerifier)
{
    avec_stock();
    struct Cas {
        QList<LigneBonPreremplie> lignes;
        QString mode;
        QString liste;  // vide : aucune question
    };
    const QList<Cas> cas{
        {{pre("Toile", 40, 1, "Dépôt"), pre("Toile", 50, 1, "Dépôt")},
         "livraison",
         "• « Toile » à « Dépôt » (ligne 2) : disponible 70,00 m, nécessaire 90,00 m."},
        {{pre("X", 1, 1, "Dépôt"), pre("Toile", 1, 1, "Dépôt"), pre("x", 1, 1, "Dépôt")},
         "livraison",
         "• L'article « X » n'existe pas dans TavuStock (lignes 1, 3) : aucun stock ne sera déduit."},
        {{pre("Toile", 90, 1, "Dépôt")}, "retour", {}},
        {{pre("X", 90, 1, "Dépôt")}, "retour",
         "• L'article « X » n'existe pas dans TavuStock (ligne 1) : aucun stock ne sera déduit."},
        {{pre("Toile", 1, 1, "Fermé")}, "livraison",
         "• L'emplacement « Fermé » n'existe plus dans TavuStock (ligne 1) : aucun stock ne sera déduit."},
    };
    for (const Cas &c : cas) {
        auto d = bon(c.lignes, c.mode);
        Boites boites;
        d->enregistrer();
        // An empty list means that the note must go through without any box, so the checks on the
        // question are skipped.
        if (c.liste.isEmpty()) {
            EXPECT_TRUE(boites.vues.isEmpty());
            EXPECT_EQ(d->result(), QDialog::Accepted);
            continue;
        }
        ASSERT_EQ(boites.vues.size(), 1) << c.liste.toStdString();
        EXPECT_EQ(boites.vues[0].titre, "Stock à vérifier");
        EXPECT_EQ(boites.vues[0].texte, c.liste + "\n\nVous pouvez enregistrer quand même : pour un manque, le stock "
                                                  "passera en négatif.\n\nEnregistrer quand même ?");
        EXPECT_EQ(boites.vues[0].defaut, "Revenir");
        // The responder clicked "Revenir", so the note was not saved and the next case finds the
        // stock unchanged.
        EXPECT_EQ(d->result(), 0);
    }
    EXPECT_EQ(operations(), 1);  // le seul retour sans question
}

// Follows a note from a typed client name to the stored operations and the stock movements, then
// reads the results the caller relies on once the dialog has closed.
TEST_F(EnregistrementBL, SuccesEtResultats)
{
    avec_stock();
    DialogueBonLivraison d(nullptr, std::nullopt, {}, "2026-03-03", "livraison",
                           {pre("Toile", 40, 10, "Dépôt"), pre("Toile", 5, 10, "Dépôt")});
    // Typing the exact name is enough to select the client: client_choisi() must then return the
    // id behind it.
    d.champ_client->setEditText("Martin");
    d.numero_bl->setText("  2600042 ");
    // The entry is added first because setCurrentText() on a list that is not editable only
    // selects a text already present.
    d.type_livraison->addItem("Express");
    d.type_livraison->setCurrentText("Express");
    Boites boites;
    d.enregistrer();
    EXPECT_TRUE(boites.vues.isEmpty());
    EXPECT_EQ(d.result(), QDialog::Accepted);
    ASSERT_TRUE(d.resultat());
    // Two rows were filled in, so two ids come back. The remaining blank row creates nothing.
    EXPECT_EQ(d.resultat()->crees.size(), 2);
    EXPECT_EQ(d.client_choisi(), martin);
    EXPECT_EQ(d.numero(), "2600042");
    EXPECT_EQ(d.date_iso(), "2026-03-03");
    const auto resultat = d.resultat();  // copie gardée : la boucle ne lit pas un temporaire détruit
    for (const qint64 id : resultat->crees) {
        const Enregistrement op = ligne(id);
        EXPECT_EQ(op.valeur("client_id").toLongLong(), martin);
        EXPECT_EQ(op.valeur("numero_bl").toString(), "2600042");
        EXPECT_EQ(op.valeur("type_livraison").toString(), "Express");
        EXPECT_EQ(op.valeur("type_operation").toString(), "Livraison");
    }
    const auto sorties = stock::lister_mouvements(toile);
    int nb_sorties = 0;
    // The comparison yields 0 or 1, so adding it up counts the outgoing movements and ignores the
    // initial entry of 70.
    for (const Enregistrement &m : sorties)
        nb_sorties += m.valeur("type_mouvement").toString() == "Sortie";
    EXPECT_EQ(nb_sorties, 2);
    // 70 came in and the two rows took 40 and 5, which leaves 25.
    EXPECT_EQ(stock::stock_article(toile, depot_id), 25.0);
}

// Separates two kinds of failure: a closed month gives a warning with the message of the exception
// itself, any other error gives a critical box that says nothing was saved.
TEST_F(EnregistrementBL, EchecsDeLEnregistrement)
{
    // March 2026 contains the default date of bon(), so the very first write is refused.
    depot::cloturer_mois(2026, 3);
    auto d = bon({pre("Toile", 2, 3)});
    {
        Boites boites;
        d->enregistrer();
        ASSERT_EQ(boites.vues.size(), 1);
        EXPECT_EQ(boites.vues[0].titre, "Période clôturée");
        EXPECT_EQ(boites.vues[0].icone, QMessageBox::Warning);
        QString message;
        // The same refusal is provoked directly to obtain the expected wording without copying it
        // here. If nothing were thrown, the message would stay empty and the check after the block
        // would fail.
        try {
            depot::creer_operation(dupont, {{"date_operation", "2026-03-03"}, {"type_operation", "Livraison"}});
        } catch (const depot::PeriodeCloturee &e) {
            message = e.message();
        }
        EXPECT_FALSE(message.isEmpty());
        EXPECT_EQ(boites.vues[0].texte, message);
        EXPECT_FALSE(d->resultat());
        EXPECT_EQ(d->result(), 0);
    }
    // The month has to be open again, or the cases below would stop on the closed period before
    // reaching the broken write.
    depot::rouvrir_mois("2026-03");

    struct Cas {
        // Replaces one of the write functions with one that throws. The others keep their real
        // behaviour.
        std::function<void(blv::interne::Ecritures &)> casser;
        std::optional<qint64> operation;  // une ligne enregistrée retirée du bon
        QString texte;
    };
    // This row exists during both cases and explains the count of 1 expected at the end of each:
    // it must neither disappear nor be joined by another.
    const qint64 retiree = ajouter_operation(dupont, {{"numero_bl", "2600100"}, {"date_operation", "2026-03-03"}});
    const QList<Cas> cas{
        {[](blv::interne::Ecritures &e) { e.creer = [](qint64, const Enregistrement &) -> qint64 {
             throw commun::Erreur("disque plein");
         }; },
         std::nullopt,
         "Le bon n'a pas pu être enregistré : disque plein\n\nRien n'a été enregistré : les lignes déjà créées ont "
         "été annulées."},
        {[](blv::interne::Ecritures &e) { e.supprimer = [](qint64) { throw commun::Erreur("base verrouillée"); }; },
         retiree,
         "Le bon n'a pas pu être enregistré : base verrouillée\n\nRien n'a été enregistré : les lignes déjà créées "
         "ont été annulées."},
    };
    for (const Cas &c : cas) {
        // Starts from the real functions, so each case breaks only what it means to test.
        blv::interne::Ecritures ecritures = blv::interne::ecritures_depot();
        c.casser(ecritures);
        blv::interne::_installer_ecritures(ecritures);
        std::unique_ptr<DialogueBonLivraison> e;
        if (c.operation) {
            e = std::make_unique<DialogueBonLivraison>(nullptr, dupont, QList<Enregistrement>{ligne(*c.operation)});
            // The stored row has no article, quantity, price or activity. They are filled in so
            // that the line checks pass and the save gets as far as the deletion.
            e->_lignes[0]->article->setCurrentText("Toile");
            e->_lignes[0]->metrage->setValue(1);
            e->_lignes[0]->prix->setValue(1);
            e->_lignes[0]->activite->setCurrentText("Tissu");
            e->_lignes[0]->operation_id.reset();  // la ligne devient nouvelle, l'ancienne est à supprimer
        } else {
            e = bon({pre("Toile", 2, 3)});
        }
        Boites boites;
        e->enregistrer();
        // The real functions are put back before the assertions. A failing ASSERT leaves the test
        // at once and would otherwise leave the broken functions installed for the tests that
        // follow.
        blv::interne::_installer_ecritures(std::nullopt);
        ASSERT_EQ(boites.vues.size(), 1);
        EXPECT_EQ(boites.vues[0].titre, "Enregistrement impossible");
        EXPECT_EQ(boites.vues[0].icone, QMessageBox::Critical);
        EXPECT_EQ(boites.vues[0].texte, c.texte);
        EXPECT_FALSE(e->resultat());
        EXPECT_EQ(e->result(), 0);
        // Tout ou rien : la ligne à retirer est toujours là, aucune n'est ajoutée.
        EXPECT_EQ(operations(), 1);
    }
}

// Un bon refusé en cours de route (une ligne gardée d'un mois clôturé) reste
// tel qu'il était : un nouvel essai ne voit pas son numéro « déjà utilisé »,
// et le bon enregistré ensuite a chaque ligne une seule fois.
TEST_F(EnregistrementBL, RefusEnCoursDeRouteLeBonResteTelQuel)
{
    // Stored while February is still open, since a closed month refuses operations.
    const qint64 gardee = ajouter_operation(dupont, {{"numero_bl", "2600100"}, {"date_operation", "2026-02-10"},
                                                     {"article", "Toile"}, {"activite", "Tissu"}, {"metrage", 1.0},
                                                     {"prix_unitaire", 1.0}, {"montant_livraison", 1.0}});
    depot::cloturer_mois(2026, 2);
    auto e = std::make_unique<DialogueBonLivraison>(nullptr, dupont, QList<Enregistrement>{ligne(gardee)});
    // The note moves to March, which is open, but its stored row is still dated in February.
    // Updating that row is what gets refused.
    e->date->definir_iso("2026-03-03");
    // This new row would be accepted on its own, being dated in March. It is the one that must not
    // be left behind when the kept row is refused.
    e->_ajouter_ligne(pre("Toile", 2, 3));
    // The second attempt proves that the first left no trace: a leftover row would raise the count
    // or bring up the question about a number already used.
    for (int essai = 0; essai < 2; ++essai) {
        SCOPED_TRACE(essai);
        Boites boites;
        e->enregistrer();
        ASSERT_EQ(boites.vues.size(), 1);
        EXPECT_EQ(boites.vues[0].titre, "Période clôturée");
        EXPECT_EQ(operations(), 1);
        EXPECT_EQ(ligne(gardee).valeur("date_operation").toString(), "2026-02-10");
    }
    depot::rouvrir_mois("2026-02");
    Boites boites;
    e->enregistrer();
    // Other boxes would be tolerated here; only the question about the number is excluded.
    for (const Boite &b : boites.vues)
        EXPECT_NE(b.titre, "N° BL déjà utilisé");
    // The kept row and the added one make two. The next check finds the added row by its quantity
    // of 2 and makes sure that the failed attempts did not store it as well.
    EXPECT_EQ(compter("SELECT COUNT(*) FROM operations WHERE numero_bl = '2600100'"), 2);
    EXPECT_EQ(compter("SELECT COUNT(*) FROM operations WHERE numero_bl = '2600100' AND metrage = 2"), 1);
}

// The quantities are read from the rows as they stand, without saving the note. A row counts for
// its order only if it has an origin, a quantity above zero and still the article that was
// ordered.
TEST_F(EnregistrementBL, LivraisonsParOrigine)
{
    // article is what the row shows now, commande what the order asked for. Comparing the two
    // decides whether the row counts as a delivery of that order line.
    auto origine = [](const QString &article, double metrage, app::pieces::Origine o, const QString &commande) {
        LigneBonPreremplie l = pre(article, metrage, 1);
        l.origine = o;
        l.origine_article = commande;
        return l;
    };
    auto d = bon({
        pre("Toile", 5, 1),                                   // sans origine
        origine(" TOILE ", 3, {7, 0}, "Toile"),               // casse et blancs : compte
        origine("Toile", 2, {7, 0}, "toile"),                 // même ligne : additionnée
        origine("Velours", 4, {7, 1}, "Toile"),               // article changé
        origine("Soie", 0, {8, 0}, "Soie"),                   // quantité nulle
        origine("Straße", 1.5, {9, 2}, "STRASSE"),            // repli complet de la casse
    });
    const bl::LivraisonsParOrigine attendu{{7, {{0, 5.0}}}, {9, {{2, 1.5}}}};
    EXPECT_EQ(d->livraisons_par_origine(), attendu);
    EXPECT_TRUE(bon({pre("Toile", 5, 1)})->livraisons_par_origine().empty());
}

// --- Capture de la question de stock (sous Xvfb, avec TAVU_CAPTURE_BL) ---

TEST_F(EnregistrementBL, CaptureStockAVerifier)
{
    const QString dossier = qEnvironmentVariable("TAVU_CAPTURE_BL");
    if (dossier.isEmpty())
        GTEST_SKIP() << "sans TAVU_CAPTURE_BL";
    avec_stock();
    // The first two rows exceed the 70 in stock and the third names an unknown article, so the
    // picture shows both kinds of message in one box.
    auto d = bon({pre("Toile", 40, 1, "Dépôt"), pre("Toile", 50, 1, "Dépôt"), pre("X", 1, 1, "Dépôt")});
    d->show();
    QTest::qWait(300);
    // Both pictures are taken while the question is open, the second one showing the dialog
    // beneath it. The default button has to be clicked afterwards, otherwise the box would stay
    // open and the save would not return.
    RepondeurModal repondeur([&](QWidget *w) {
        QTest::qWait(300);
        w->grab().save(dossier + "/bl_stock_a_verifier.png");
        d->grab().save(dossier + "/bl_sous_la_question.png");
        if (auto *m = qobject_cast<QMessageBox *>(w))
            m->defaultButton()->click();
    });
    d->enregistrer();
}

}  // namespace
