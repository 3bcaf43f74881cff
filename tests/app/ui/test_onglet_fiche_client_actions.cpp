// Fiche client : nouvelles saisies, impayés, modification, suppression,
// annulation et rétablissement d'un BL, impressions et journal.
#include "app/ui/onglet_fiche_client.h"

#include "app/comptabilite.h"
#include "app/config.h"
#include "app/depot_clients.h"
#include "app/depot_cloture.h"
#include "app/depot_operations.h"
#include "app/depot_parametres.h"
#include "app/export.h"
#include "app/operations_test.h"
#include "app/pieces.h"
#include "app/ui/dialogue_bon_livraison.h"
#include "app/ui/dialogue_livrer_commandes.h"
#include "app/ui/dialogue_piece.h"
#include "app/ui/dialogue_reglement_impaye.h"
#include "app/ui/dialogues.h"
#include "app/ui/impression_interne.h"
#include "app/ui/widgets.h"
#include "serveur_reseau.h"
#include "support/guichet.h"
#include "support/ecriture_test.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QFile>
#include <QJsonObject>
#include <QPdfDocument>
#include <QRegularExpression>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTableWidget>

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>

namespace fc = app::ui::onglet_fiche_client;
namespace depot = app::depot;
using commun::Enregistrement;
using fc::OngletFicheClient;

namespace {

using Reponse = std::function<int(QDialog &)>;

// Keeps the four arguments of one print preview, so a test can compare the html afterwards and
// call regenerer itself to rebuild the page with some parts masked.
struct Apercu {
    QString html;
    QString titre;
    OngletFicheClient::Regenerer regenerer;
    OngletFicheClient::OptionsMasquage options;
};

// Runs a real OngletFicheClient against the test database without showing its windows. Dialogues
// passed to _executer take their answer from reponses, previews land in apercus, and the message
// boxes and remaining dialogues are seen through guichet. A test loads the client with choisir(),
// queues its replies, calls the action, then checks the database, the boxes and the number of
// donnees_modifiees signals.
class ActionsFiche : public tests::BaseOperations {
protected:
    // The order matters: the base fixture comes first because ajouter_client() relies on it, then
    // the page and its hooks, and the signal spy last so that it counts from a finished page.
    void SetUp() override
    {
        tests::BaseOperations::SetUp();
        // The document editor has a preview hook of its own, separate from the page's. Its titles
        // go to pieces_imprimees, so printing a quote or an order never shows up in apercus.
        app::ui::dialogue_piece::interne::_apercu = [this](QWidget *, const QString &, const QString &titre) {
            pieces_imprimees.append(titre);
        };
        client = ajouter_client("Alpha");
        page = std::make_unique<OngletFicheClient>();
        // Stands in for the modal exec(): the dialogue is noted, then the next scripted reply
        // fills it in and gives the result code. With no reply left the dialogue counts as
        // cancelled, so a test that expects a refusal need not queue anything.
        page->_executer = [this](QDialog &dialogue) {
            // The pointers are kept for counting only; a dialogue may be gone once the action
            // returns, so do not dereference them later.
            ouverts.append(&dialogue);
            // className() carries the namespaces; the last section is kept, so
            // "app::ui::onglet_fiche_client::DialogueOperation" is recorded as
            // "DialogueOperation".
            classes << QString::fromLatin1(dialogue.metaObject()->className()).section("::", -1);
            if (reponses.empty())
                return int(QDialog::Rejected);
            // The reply is copied and removed before it is called: pop_front() destroys the stored
            // function, and a dialogue opened from inside the reply must get the following entry,
            // not this one again.
            Reponse r = reponses.front();
            reponses.pop_front();
            return r(dialogue);
        };
        // Captures the preview instead of opening it. The regenerer function is copied along with
        // the html, so it can still be called after the action has returned.
        page->_apercu = [this](QWidget *, const QString &html, const QString &titre,
                               const OngletFicheClient::Regenerer &regenerer,
                               const OngletFicheClient::OptionsMasquage &options) {
            apercus.append({html, titre, regenerer, options});
        };
        // Counts how often the page announces changed data. Most tests use it to tell a real write
        // (one more signal) from a cancelled or refused action (no signal).
        signal = std::make_unique<QSignalSpy>(page.get(), &OngletFicheClient::donnees_modifiees);
    }
    // The page goes before the base fixture is torn down, so it never outlives what it was built
    // on. The session is cleared too, otherwise a role set by compte() would still apply to the
    // next test in the same process.
    void TearDown() override
    {
        page.reset();
        serveur_reseau::definir_session_active(nullptr);
        tests::BaseOperations::TearDown();
    }

    // Makes a session with the given role the active one. It can be called after the page is
    // loaded, as the read-only test does, and TearDown() removes it.
    static void compte(const QString &role)
    {
        serveur_reseau::definir_session_active(std::make_shared<serveur_reseau::Session>(
            QStringLiteral("http://127.0.0.1:8091"), QStringLiteral("jeton"),
            QJsonObject{{QStringLiteral("nom_utilisateur"), QStringLiteral("test")}, {QStringLiteral("role"), role}},
            true));
    }

    // Adds the operation straight to the database for the fixture's client. The page is not told,
    // so the row stays out of the table until the page loads again.
    qint64 op(const Enregistrement &champs) { return ajouter_operation(client, champs); }

    // Pièce d'une ligne de 10 A, dont le BL `bl` (s'il est donné) a livré 4.
    qint64 piece(const QString &genre, const QString &numero, const QString &date, const QString &bl = QString())
    {
        // The default line asks for 10 at a price of 2. Key 0 below is the index of that line:
        // with 4 delivered out of 10, 6 remain, so the document is still open while being tied to
        // the BL.
        const qint64 id = app::pieces::creer(
            genre, client,
            {.numero = numero,
             .date_piece = date,
             .lignes = QList<Enregistrement>{{{"article", "A"}, {"quantite", 10}, {"prix_unitaire", 2}}}});
        if (!bl.isEmpty())
            app::pieces::enregistrer_livraison(id, app::pieces::QuantitesLivrees{{0, 4}}, bl, "2026-02-01");
        return id;
    }
    // Reads the document afresh from the database. The optional is dereferenced unchecked, so the
    // id must exist.
    static Enregistrement piece_lue(qint64 id) { return *app::pieces::obtenir(id); }

    // Charge le client et choisit la ligne
    void choisir(std::optional<qint64> id = std::nullopt)
    {
        // Reloading the client makes the table match the database. Operations added after this
        // call stay invisible until the page refreshes, which several tests use to detect a
        // refresh.
        page->charger_client(client);
        if (id) {
            // An ASSERT inside a helper leaves only the helper: if the row cannot be selected the
            // test is marked as failed but carries on.
            ASSERT_TRUE(page->montrer_operations({*id}));
        }
    }

    // Tells whether the table currently shows the operation, by looking for its id in the UserRole
    // data of column 0. It reads the widget and not the database, which is what lets a test see
    // whether the page has refreshed.
    bool affichee(qint64 id) const
    {
        for (int r = 0; r < page->tableau->rowCount(); ++r)
            if (QTableWidgetItem *item = page->tableau->item(r, 0))
                if (item->data(Qt::UserRole).isValid() && item->data(Qt::UserRole).toLongLong() == id)
                    return true;
        return false;
    }

    // Builds a reply that runs avant on the dialogue and then returns Accepted. The dialogue's own
    // OK button is not pressed, so whatever that button would check or collect has to be set by
    // avant.
    static Reponse accepter(std::function<void(QDialog &)> avant = {})
    {
        return [avant](QDialog &d) {
            if (avant)
                avant(d);
            return int(QDialog::Accepted);
        };
    }

    // Reads the type from the stored row and not from the table, so it shows what was written
    // whether or not the page refreshed.
    QString type_de(qint64 id) { return ligne(id).valeur("type_operation").toString(); }

    qint64 client = 0;
    std::unique_ptr<OngletFicheClient> page;
    std::unique_ptr<QSignalSpy> signal;
    // Consumed from the front, one per dialogue that goes through _executer. Queue the replies in
    // the order in which the dialogues will open.
    std::deque<Reponse> reponses;
    QList<QDialog *> ouverts;
    QStringList classes;
    QList<Apercu> apercus;
    QStringList pieces_imprimees;
    // Message boxes are recorded here with title, text and buttons. cliquer() prepares the answer
    // to a coming question, traiter() handles a coming window by hand, and oublier() empties the
    // record between two steps.
    tests::Guichet guichet;
};

// --- Nouvelles saisies ---

TEST_F(ActionsFiche, SansClientLesSaisiesNeFontRien)
{
    // charger_client() has not been called, so the page has no client. Every action is run in
    // turn, and the checks after the loop cover them all together: no dialogue, no message box, no
    // preview, no journal entry for a document and no signal.
    for (const auto &action : std::initializer_list<std::function<void()>>{
             [&] { page->nouvelle_operation(); }, [&] { page->nouveaux_paiements(); }, [&] { page->nouveau_bon(); },
             [&] { page->nouveau_bon_retour(); }, [&] { page->livrer_commandes(); },
             [&] { page->nouvelle_piece("devis"); }, [&] { page->scanner("cheque"); },
             [&] { page->voir_images_scannees(); }, [&] { page->imprimer_releve(); },
             [&] { page->afficher_historique(); }})
        action();
    EXPECT_TRUE(classes.isEmpty()) << classes.join(", ").toStdString();
    EXPECT_TRUE(guichet.vues().isEmpty());
    EXPECT_TRUE(apercus.isEmpty());
    EXPECT_EQ(compter("SELECT COUNT(*) FROM journal WHERE entite = 'piece'"), 0);
    EXPECT_EQ(signal->count(), 0);
}

TEST_F(ActionsFiche, NouvelleOperationEcritLaLigneDuFormulaire)
{
    // Same cheque number 12 as the payment typed in below, but 50 instead of 80: this is the row
    // to which the new amount must spread.
    const qint64 autre = op({{"date_operation", "2026-02-01"}, {"type_operation", "Paiement"},
                             {"mode_paiement", "Chèque à vue"}, {"numero_cheque", "12"}, {"montant_paye", 50.0}});
    choisir();
    reponses.push_back(accepter([&](QDialog &d) {
        auto &f = dynamic_cast<fc::DialogueOperation &>(d);
        EXPECT_EQ(f.client_choisi(), client);
        // An empty operation is how the form knows it is creating a row; when modifying, the same
        // field holds the selected one.
        EXPECT_FALSE(f.operation.has_value());
        // The form's results are set directly, as if the user had validated it: the values to
        // write, and the ids of the other rows that should receive them.
        f._donnees = {{"date_operation", "2026-02-10"}, {"type_operation", "Paiement"},
                      {"mode_paiement", "Chèque à vue"}, {"numero_cheque", "12"}, {"montant_paye", 80.0}};
        f._propager_a = {autre};
    }));
    page->nouvelle_operation();
    // Two rows, the old one and the new one: spreading the amount updates the existing payment and
    // must not insert a copy of it.
    ASSERT_EQ(compter("SELECT COUNT(*) FROM operations"), 2);
    const qint64 cree = conn().valeur("SELECT MAX(id) FROM operations").toLongLong();
    // The row did not exist when the client was loaded, so seeing it proves that the page
    // refreshed itself after writing.
    EXPECT_TRUE(affichee(cree));
    EXPECT_DOUBLE_EQ(ligne(cree).valeur("montant_paye").toDouble(), 80.0);
    EXPECT_DOUBLE_EQ(ligne(autre).valeur("montant_paye").toDouble(), 80.0);  // propagé
    EXPECT_EQ(signal->count(), 1);
    EXPECT_TRUE(guichet.vues().isEmpty());
}

TEST_F(ActionsFiche, NouvelleOperationDansUnMoisClotureNEcritRien)
{
    // January 2026 is closed, and the form below gives 10 January, so the write has to be refused
    // even though the dialogue was accepted.
    depot::cloturer_mois(2026, 1);
    choisir();
    const qint64 cachee = op({{"date_operation", "2026-03-01"}});  // posée après le chargement
    reponses.push_back(accepter([](QDialog &d) {
        dynamic_cast<fc::DialogueOperation &>(d)._donnees = {
            {"date_operation", "2026-01-10"}, {"type_operation", "Paiement"}, {"mode_paiement", "Espèce"},
            {"montant_paye", 80.0}};
    }));
    page->nouvelle_operation();
    // The one remaining row is the March operation added by the test itself; the January payment
    // was not written.
    EXPECT_EQ(compter("SELECT COUNT(*) FROM operations"), 1);
    ASSERT_EQ(guichet.titres(), QStringList{"Période clôturée"});
    EXPECT_FALSE(guichet.vues()[0].texte.isEmpty());
    EXPECT_FALSE(affichee(cachee));  // pas de rafraîchissement
    EXPECT_EQ(signal->count(), 0);
}

// These dialogues do their own saving, so the page has only to react to the result: refresh and
// signal when accepted, do nothing when cancelled. The three entry points go through the same
// checks.
TEST_F(ActionsFiche, DialoguesQuiEnregistrentEuxMemes)
{
    struct Cas {
        const char *nom;
        std::function<void(OngletFicheClient &)> action;
        const char *classe;
        const char *titre;
    };
    const QList<Cas> cas{
        {"paiements", [](OngletFicheClient &p) { p.nouveaux_paiements(); }, "DialogueReglements", "Nouveaux paiements"},
        {"bon", [](OngletFicheClient &p) { p.nouveau_bon(); }, "DialogueBonLivraison", "Nouveau bon de livraison"},
        {"retour", [](OngletFicheClient &p) { p.nouveau_bon_retour(); }, "DialogueBonLivraison",
         "Nouveau bon de retour"},
    };
    for (const Cas &c : cas) {
        SCOPED_TRACE(c.nom);
        choisir();
        // The spy lives through the whole loop, so it is emptied to make each case count from
        // zero.
        signal->clear();
        // Added after the load and therefore not shown. It serves as a marker for both halves: it
        // must stay hidden after a cancel and appear after an acceptance.
        const qint64 refusee = op({{"date_operation", "2026-03-01"}});
        // Replaces the fixture's hook for the rest of the test, so reponses and classes are not
        // used here.
        page->_executer = [](QDialog &) { return int(QDialog::Rejected); };
        c.action(*page);
        EXPECT_FALSE(affichee(refusee));
        EXPECT_EQ(signal->count(), 0);

        QString vu;
        // The class name alone cannot tell a delivery note from a return note, as both use
        // DialogueBonLivraison; the window title is recorded with it to separate them.
        page->_executer = [&vu](QDialog &d) {
            vu = QString::fromLatin1(d.metaObject()->className()).section("::", -1) + " " + d.windowTitle();
            return int(QDialog::Accepted);
        };
        c.action(*page);
        EXPECT_EQ(vu, QString(c.classe) + " " + QString::fromUtf8(c.titre));
        EXPECT_TRUE(affichee(refusee));
        EXPECT_EQ(signal->count(), 1);
    }
}

TEST_F(ActionsFiche, LivraisonDesCommandesPreselectionneLaPremiereCommande)
{
    namespace lc = app::ui::dialogue_livrer_commandes;
    // Le choix note les pièces cochées d'avance ; accepté, il livre tout.
    QList<QList<qint64>> cochees;
    // Hides the fixture's accepter() inside this test. The hook below reads it by reference, so
    // changing it later switches the same hook from cancelling to delivering.
    bool accepter = false;
    // Runs in place of the choice dialogue. The boxes are read before anything is touched, so
    // cochees holds the selection proposed by the page and not the one made by the test.
    lc::interne::_executer_choix = [&](lc::DialogueLivrerCommandes &d) {
        QList<qint64> c;
        for (auto it = d._cases.cbegin(); it != d._cases.cend(); ++it)
            if (it.value()->isChecked())
                c << it.key();
        cochees << c;
        if (!accepter)
            return int(QDialog::Rejected);
        // Everything is ticked, then the dialogue's own validation decides the result; returning
        // d.result() keeps a refusal by _valider() visible.
        d._tout(true);
        d._valider();
        return d.result();
    };
    // L'éditeur de BL « enregistre » les lignes reçues sous le n° 2600009.
    struct FauxEditeur : lc::interne::EditeurBon {
        lc::LivraisonsParOrigine livrees;
        int executer() override { return QDialog::Accepted; }
        lc::LivraisonsParOrigine livraisons_par_origine() const override { return livrees; }
        QString numero() const override { return "2600009"; }
        std::optional<QString> date_iso() const override { return QString("2026-03-05"); }
    };
    lc::interne::_creer_editeur = [](QWidget *, qint64, const QList<app::pieces::LigneBonPreremplie> &lignes) {
        auto editeur = std::make_unique<FauxEditeur>();
        // Each prefilled line is filed under its origin, a pair whose two parts become the outer
        // and inner keys. Both origine and metrage are dereferenced, so a line lacking either
        // would break the test here.
        for (const auto &l : lignes)
            editeur->livrees[l.origine->first][l.origine->second] = *l.metrage;
        // livrees is filled before this point because the base type that is handed back does not
        // give access to it.
        return std::unique_ptr<lc::interne::EditeurBon>(std::move(editeur));
    };

    choisir();
    // The dates go down from D-1 to C-3. D-1 is the most recent but is a quote, so the expected
    // selection is C-2: being first by date is not enough, the document must be an order.
    piece("devis", "D-1", "2026-03-03");
    const qint64 premiere = piece("commande", "C-2", "2026-03-02");
    const qint64 seconde = piece("commande", "C-3", "2026-03-01");
    page->livrer_commandes();
    // One order is cancelled and the other delivered, so neither can be proposed any more. D-1 is
    // still open, yet the second pass must find nothing ticked.
    app::pieces::changer_statut(premiere, "Annulée");
    app::pieces::changer_statut(seconde, "Livrée");
    page->livrer_commandes();
    ASSERT_EQ(cochees.size(), 2);
    EXPECT_EQ(cochees[0], QList<qint64>{premiere});
    EXPECT_TRUE(cochees[1].isEmpty());
    EXPECT_EQ(signal->count(), 0);  // abandon : rien
    EXPECT_TRUE(guichet.vues().isEmpty());

    // Same action, now accepted. Only D-1 is still deliverable, which is why the final message
    // lists it alone although all the boxes were ticked.
    accepter = true;
    page->livrer_commandes();
    EXPECT_EQ(signal->count(), 1);
    ASSERT_EQ(guichet.titres(), QStringList{"Bon de livraison enregistré"});
    EXPECT_EQ(guichet.vues()[0].texte, "Bon de livraison n° 2600009 enregistré.\n• D-1 : Transformé en BL\n\nLe "
                                       "solde du client et le stock sont à jour.");
}

// A document is not an operation, so saving one emits the signal but leaves the table as it was.
// Printing depends on what the editor was asked to do, not on the kind of document.
TEST_F(ActionsFiche, NouveauDevisImprimeSansRafraichir)
{
    choisir();
    // Added after the load; it must still be hidden at the end of the first save, which shows that
    // the table was not reloaded.
    const qint64 cachee = op({{"date_operation", "2026-03-01"}});
    // L'éditeur s'ouvre sur le client de la fiche ; on y saisit une ligne.
    const auto saisir = [](bool imprimer) {
        // Unlike the operation form, the editor saves by itself through enregistrer(). The
        // Accepted code returned afterwards merely tells the page that something was saved.
        return accepter([imprimer](QDialog &d) {
            auto &piece = dynamic_cast<app::ui::dialogue_piece::DialoguePiece &>(d);
            piece._lignes[0]->article->setCurrentText("Tissu");
            piece._lignes[0]->quantite->setValue(2);
            piece.enregistrer(imprimer);
        });
    };
    reponses.push_back(saisir(true));
    page->nouvelle_piece("devis");
    // The expected number contains the current year and a counter starting at 0001, the database
    // holding no other quote.
    const QString annee = QDate::currentDate().toString("yyyy");
    EXPECT_EQ(pieces_imprimees, QStringList{"Devis n° D-" + annee + "-0001"});
    EXPECT_EQ(signal->count(), 1);
    EXPECT_FALSE(affichee(cachee));
    // Sans impression demandée, ni refusé : rien d'imprimé
    reponses.push_back(saisir(false));
    page->nouvelle_piece("commande");
    // No reply is queued for this second call, so it is cancelled. Hence a single order in the
    // database and two signals in total, one for the quote and one for the accepted order.
    page->nouvelle_piece("commande");
    EXPECT_EQ(pieces_imprimees.size(), 1);
    EXPECT_EQ(compter("SELECT COUNT(*) FROM pieces WHERE genre = 'commande' AND client_id = ?", {client}), 1);
    EXPECT_EQ(signal->count(), 2);
}

// --- Impayés ---

TEST_F(ActionsFiche, MarquerRegleEtPaiementManquant)
{
    using app::ui::dialogue_reglement_impaye::DialogueReglementImpaye;
    const qint64 paiement = op({{"date_operation", "2026-02-01"}, {"type_operation", "Paiement"},
                                {"mode_paiement", "Espèce"}, {"montant_paye", 10.0}});
    // The uid is what links a payment to the unpaid operation: the payment created further down is
    // found through impaye_uid = 'u-1'.
    const qint64 impaye = op({{"date_operation", "2026-02-02"}, {"type_operation", "Impayé"}, {"uid", "u-1"},
                              {"mode_paiement", "Effet"}, {"numero_cheque", "55"}, {"montant_paye", 300.0}});
    choisir(paiement);
    // The selected row is an ordinary payment, so the action explains what to select instead of
    // opening its dialogue.
    page->marquer_regle();
    ASSERT_EQ(guichet.titres(), QStringList{"Aucune sélection"});
    EXPECT_EQ(guichet.vues()[0].texte, "Sélectionnez une opération Impayé à marquer réglée.");

    page->completer_paiement();  // rien à compléter : silence
    EXPECT_EQ(guichet.vues().size(), 1);

    QStringList titres;
    ASSERT_TRUE(page->montrer_operations({impaye}));
    // This dialogue is answered through guichet and not through reponses. Closing the window
    // amounts to cancelling, so nothing may be written.
    guichet.traiter([&](QWidget *w) {
        titres << w->windowTitle();
        w->close();
    });
    page->marquer_regle();
    EXPECT_EQ(signal->count(), 0);  // annulé : rien changé
    guichet.traiter([&](QWidget *w) {
        auto *d = qobject_cast<DialogueReglementImpaye *>(w);
        ASSERT_NE(d, nullptr);
        // Only 100 of the 300 is paid, so the check below also proves that the amount typed in is
        // written and not the full amount due.
        d->champ_montant->setValue(100.0);
        d->_valider();
    });
    page->marquer_regle();
    EXPECT_EQ(signal->count(), 1);
    // Still one title, because the second handler does not record any; the list is only used to
    // check the wording.
    EXPECT_EQ(titres, QStringList{"Marquer réglé"});
    EXPECT_EQ(compter("SELECT COUNT(*) FROM operations WHERE impaye_uid = 'u-1' AND montant_paye = 100"), 1);

    // Impayé marqué réglé sans paiement : la correction, réglée « déjà dans la fiche »
    const qint64 oublie = op({{"date_operation", "2026-02-03"}, {"type_operation", "Impayé"}, {"uid", "u-2"},
                              {"mode_paiement", "Effet"}, {"numero_cheque", "56"}, {"montant_paye", 80.0}});
    // Puts the row in the state to repair: flagged as settled, with no payment carrying its uid.
    // It is written and committed directly because the page must read it as already stored.
    tests::ecrire(conn(), "UPDATE operations SET regle_autrement = 1 WHERE id = ?", {oublie});
    conn().valider();
    choisir(oublie);
    guichet.traiter([&](QWidget *w) {
        titres << w->windowTitle();
        // DEJA_SAISI is a result code beyond accept and reject: it says the payment is already in
        // the sheet, so none has to be created.
        qobject_cast<QDialog *>(w)->done(DialogueReglementImpaye::DEJA_SAISI);
    });
    page->completer_paiement();
    EXPECT_EQ(titres.last(), "Paiement manquant");
    EXPECT_EQ(signal->count(), 2);
    // The column then holds a fixed phrase instead of a uid, which marks the row as dealt with
    // without pointing to any particular payment.
    EXPECT_EQ(ligne(oublie).valeur("impaye_uid").toString(), "paiement saisi à part");
}

// Presenting an effect again creates a new pending payment and keeps the unpaid row. Three
// attempts are made in order: a date in a closed month, a valid date, then a second presentation
// of the same effect.
TEST_F(ActionsFiche, RepresenterUnEffet)
{
    const qint64 impaye = op({{"date_operation", "2026-02-20"}, {"type_operation", "Impayé"}, {"uid", "u-1"},
                              {"mode_paiement", "Effet"}, {"numero_cheque", "55"}, {"montant_paye", 300.0},
                              {"date_echeance", "2026-02-15"}});
    // The unpaid operation is from February, outside the closed month. The first refusal below can
    // therefore come only from the deposit date, 20 January.
    depot::cloturer_mois(2026, 1);
    choisir(impaye);
    // Dépôt daté d'un mois clôturé : l'avertissement seul
    reponses.push_back(accepter([](QDialog &d) {
        dynamic_cast<fc::DialogueRepresenter &>(d).champ_date->setDate(QDate(2026, 1, 20));
    }));
    page->representer();
    EXPECT_EQ(guichet.titres(), QStringList{"Période clôturée"});
    EXPECT_EQ(compter("SELECT COUNT(*) FROM operations"), 1);
    EXPECT_EQ(signal->count(), 0);
    // Clears the recorded boxes so that the next check on the titles sees only those of the second
    // attempt.
    guichet.oublier();

    reponses.push_back(accepter([](QDialog &d) {
        dynamic_cast<fc::DialogueRepresenter &>(d).champ_date->setDate(QDate(2026, 3, 5));
    }));
    page->representer();
    // There are just two rows at this point, so excluding the unpaid one leaves the payment that
    // was created. The dereference relies on that row existing.
    const Enregistrement nouvelle = conn().premiere_ligne("SELECT * FROM operations WHERE id <> ?", {impaye})->enregistrement();
    EXPECT_EQ(nouvelle.valeur("type_operation").toString(), "Paiement");
    EXPECT_EQ(nouvelle.valeur("statut_paiement").toString(), "En attente");
    EXPECT_EQ(nouvelle.valeur("date_operation").toString(), "2026-03-05");
    EXPECT_EQ(signal->count(), 1);
    ASSERT_EQ(guichet.titres(), QStringList{"Représenté"});
    EXPECT_EQ(guichet.vues()[0].texte,
              "Le effet n° 55 est de nouveau « En attente ». Il apparaît dans la liste de l'encaissement : "
              "encaissez-le quand la banque l'a payé.");
    guichet.oublier();

    // Déjà représenté : refus avant tout dialogue
    ASSERT_TRUE(page->montrer_operations({impaye}));
    page->representer();
    EXPECT_EQ(guichet.titres(), QStringList{"Aucun impayé à représenter"});
    // Two dialogues for three calls: the last one was refused before its form opened.
    EXPECT_EQ(classes, (QStringList{"DialogueRepresenter", "DialogueRepresenter"}));
}

// --- Modification ---

TEST_F(ActionsFiche, ModifierRefusEtLectureSeule)
{
    // A cancelled BL cannot be modified directly; the message must send the user to the restore
    // action first.
    const qint64 annule = op({{"date_operation", "2026-02-01"}, {"type_operation", "BL annulé"}, {"numero_bl", "7"}});
    choisir();
    page->modifier_operation();
    ASSERT_EQ(guichet.titres(), QStringList{"Aucune sélection"});
    EXPECT_EQ(guichet.vues()[0].texte, "Sélectionnez une opération à modifier.");
    guichet.oublier();
    ASSERT_TRUE(page->montrer_operations({annule}));
    page->modifier_operation();
    ASSERT_EQ(guichet.titres(), QStringList{"BL annulé"});
    EXPECT_EQ(guichet.vues()[0].texte, "Ce BL est annulé. Cliquez sur « Rétablir ce BL » pour pouvoir le modifier.");
    guichet.oublier();

    const qint64 paiement = op({{"date_operation", "2026-02-02"}, {"type_operation", "Paiement"},
                                {"mode_paiement", "Espèce"}, {"montant_paye", 10.0}});
    choisir(paiement);
    // The role is changed once the row is already selected, so the refusal that follows comes from
    // the role and not from a missing selection.
    compte("lecture_seule");
    page->modifier_operation();
    // Double-clicking is the other way into the modification, so it must obey the read-only role
    // as well. Both ways stay silent: no dialogue and no message.
    emit page->tableau->doubleClicked(page->tableau->currentIndex());
    EXPECT_TRUE(classes.isEmpty());
    EXPECT_TRUE(guichet.vues().isEmpty());
}

// The closed month is checked against the date typed in, not just the date already stored: a
// February payment cannot be moved to 15 January.
TEST_F(ActionsFiche, ModifierEcritOuGardeLaLigneDansUnMoisCloture)
{
    const qint64 paiement = op({{"date_operation", "2026-02-02"}, {"type_operation", "Paiement"},
                                {"mode_paiement", "Espèce"}, {"montant_paye", 10.0}});
    depot::cloturer_mois(2026, 1);
    choisir(paiement);
    const auto valeurs = [](const QString &date, double montant) {
        return accepter([date, montant](QDialog &d) {
            auto &f = dynamic_cast<fc::DialogueOperation &>(d);
            // When modifying, the form receives the selected row, so its operation is present and
            // carries a real id.
            EXPECT_EQ(f.operation->valeur("id").toLongLong() > 0, true);
            f._donnees = {{"date_operation", date}, {"type_operation", "Paiement"}, {"mode_paiement", "Espèce"},
                          {"montant_paye", montant}};
        });
    };
    reponses.push_back(valeurs("2026-01-15", 99.0));
    page->modifier_operation();
    EXPECT_EQ(guichet.titres(), QStringList{"Période clôturée"});
    EXPECT_EQ(ligne(paiement).valeur("date_operation").toString(), "2026-02-02");
    EXPECT_DOUBLE_EQ(ligne(paiement).valeur("montant_paye").toDouble(), 10.0);
    EXPECT_EQ(signal->count(), 0);

    reponses.push_back(valeurs("2026-02-03", 25.0));
    // The refusal left both the table and the selection untouched, so the current index still
    // points to the same payment. This time the form is opened by a double click, to cover that
    // path with a successful write.
    emit page->tableau->doubleClicked(page->tableau->currentIndex());
    EXPECT_DOUBLE_EQ(ligne(paiement).valeur("montant_paye").toDouble(), 25.0);
    EXPECT_EQ(signal->count(), 1);
}

TEST_F(ActionsFiche, ModifierLeBonCompletOuvreToutLeBon)
{
    const qint64 a = op({{"date_operation", "2026-02-01"}, {"numero_bl", "BL7"}, {"montant_livraison", 100.0}});
    // Same note as "BL7" despite the case and the spaces around it: numbers are compared after
    // trimming and without regard to case. Both rows must open together.
    const qint64 b = op({{"date_operation", "2026-02-01"}, {"numero_bl", " bl7 "}, {"montant_livraison", 50.0}});
    const qint64 retour = op({{"date_operation", "2026-02-03"}, {"type_operation", "Avoir marchandise"},
                              {"numero_bl", "R1"}, {"montant_livraison", -5.0}});
    // A number made only of spaces counts as no number, so this row belongs to no note.
    const qint64 blanc = op({{"date_operation", "2026-02-02"}, {"numero_bl", "  "}});
    const qint64 annule = op({{"date_operation", "2026-02-02"}, {"type_operation", "BL annulé"}, {"numero_bl", "BL8"}});
    // Neither row can open the editor, the first for want of a number and the second because its
    // BL is cancelled. Both get the same message.
    for (qint64 id : {blanc, annule}) {
        choisir(id);
        page->modifier_bon();
    }
    EXPECT_EQ(guichet.titres(), (QStringList{"Aucun bon sélectionné", "Aucun bon sélectionné"}));
    EXPECT_EQ(guichet.vues()[0].texte, "Sélectionnez une ligne de livraison (ou de retour) qui porte un numéro.");
    EXPECT_TRUE(classes.isEmpty());

    using app::ui::dialogue_bon_livraison::DialogueBonLivraison;
    QList<qint64> charges;
    // Starts at true so that the first check, which expects false, proves the value was really
    // read from the editor.
    bool en_retour = true;
    const auto lire = [&](QDialog &d) {
        auto &editeur = dynamic_cast<DialogueBonLivraison &>(d);
        charges = ids(editeur._existantes);
        en_retour = editeur.retour;
    };
    // The second row of the note is selected, yet both a and b must be loaded: the editor works on
    // the whole note whichever line was picked.
    choisir(b);
    reponses.push_back([&](QDialog &d) {
        lire(d);
        return int(QDialog::Rejected);
    });
    page->modifier_bon();
    EXPECT_EQ(charges, (QList<qint64>{a, b}));
    EXPECT_FALSE(en_retour);
    EXPECT_EQ(signal->count(), 0);

    ASSERT_TRUE(page->montrer_operations({retour}));
    // A return note opens in the same editor with retour set. Accepting gives the only signal of
    // the test, the earlier cancel having given none.
    reponses.push_back(accepter(lire));
    page->modifier_bon();
    EXPECT_EQ(charges, QList<qint64>{retour});
    EXPECT_TRUE(en_retour);
    EXPECT_EQ(signal->count(), 1);
}

// --- Suppression ---

TEST_F(ActionsFiche, SuppressionRefuseeEnModeComptable)
{
    // In this mode a BL may not be deleted, whether it is live or already cancelled. The refusal
    // comes before the question, so "Mode comptable" is the only box shown.
    depot::definir_parametre(app::comptabilite::CLE_MODE, "1");
    const qint64 livraison = op({{"date_operation", "2026-01-05"}, {"numero_bl", "BL1"}});
    const qint64 annule = op({{"date_operation", "2026-01-05"}, {"type_operation", "BL annulé"}, {"numero_bl", "BL2"}});
    for (qint64 id : {livraison, annule}) {
        choisir(id);
        page->supprimer_operation();
        ASSERT_EQ(guichet.titres(), QStringList{"Mode comptable"});
        EXPECT_EQ(guichet.vues()[0].texte, app::comptabilite::MESSAGE_SUPPRESSION_BL);
        guichet.oublier();
    }
    EXPECT_EQ(compter("SELECT COUNT(*) FROM operations"), 2);

    // Un retour de marchandise se supprime après la question
    const qint64 retour = op({{"date_operation", "2026-01-05"}, {"type_operation", "Avoir marchandise"},
                              {"numero_bl", "R1"}, {"article", "Tissu"}, {"montant_livraison", 30.0}});
    // The order carries the number of the return on purpose: if deletion looked at the number
    // alone, it would reopen this order by mistake.
    const qint64 commande = piece("commande", "C-1", "2026-01-02", "R1");
    const Enregistrement commande_avant = piece_lue(commande);
    choisir(retour);
    page->supprimer_operation();  // Échap : « Annuler »
    ASSERT_EQ(guichet.titres(), QStringList{"Supprimer l'opération"});
    // The label is computed while the row still exists, since it has to be compared with the text
    // of the question.
    const QString libelle = app::export_::libelle_operation(ligne(retour));
    EXPECT_EQ(guichet.vues()[0].texte,
              "05/01/2026 — " + libelle
                  + "\n\nCette opération sera supprimée et les soldes recalculés.\nSon contenu reste consultable "
                    "dans l'Historique.\n\nContinuer ?");
    EXPECT_EQ(guichet.vues()[0].boutons, (QStringList{"Supprimer", "Annuler"}));
    // Still three rows: the delivery, the cancelled BL and the return that was not confirmed.
    EXPECT_EQ(compter("SELECT COUNT(*) FROM operations"), 3);
    // Prepares the answer to the next question; the same call made just before without it counted
    // as a cancel.
    guichet.cliquer("Supprimer");
    page->supprimer_operation();
    EXPECT_EQ(compter("SELECT COUNT(*) FROM operations WHERE id = ?", {retour}), 0);
    EXPECT_EQ(signal->count(), 1);
    // Un avoir supprimé ne rend rien aux pièces.
    EXPECT_EQ(piece_lue(commande), commande_avant);
}

// Deleting a delivery gives back what it had delivered. The order and the quote both drew on BL7,
// so both must be named in the message and the order must lose the BL number.
TEST_F(ActionsFiche, SuppressionSansDateEtCommandesRouvertes)
{
    const qint64 livraison = op({{"date_operation", "2026-02-01"}, {"numero_bl", "BL7"}, {"montant_livraison", 100.0}});
    const qint64 commande = piece("commande", "C-7", "2026-01-20", "BL7");
    piece("devis", "D-2", "2026-01-10", "BL7");
    choisir(livraison);
    // La ligne est relue au moment d'agir : sa date effacée entre-temps donne « sans date »
    tests::ecrire(conn(), "UPDATE operations SET date_operation = '' WHERE id = ?", {livraison});
    conn().valider();
    guichet.cliquer("Supprimer");
    page->supprimer_operation();
    // The second box comes after the deletion and reports its effect; it is not another question.
    ASSERT_EQ(guichet.titres(), (QStringList{"Supprimer l'opération", "Bons de commande rouverts"}));
    EXPECT_TRUE(guichet.vues()[0].texte.startsWith("sans date — "));
    EXPECT_EQ(guichet.vues()[1].texte,
              "Le BL n° BL7 n'existe plus : ce qu'il livrait est de nouveau « à livrer » sur : C-7, D-2.");
    EXPECT_EQ(compter("SELECT COUNT(*) FROM operations"), 0);
    EXPECT_EQ(signal->count(), 1);
    EXPECT_FALSE(affichee(livraison));
    EXPECT_EQ(piece_lue(commande).valeur("numero_bl").toString(), "");
}

// Deletion must be all or nothing: when the closed month blocks it, the order that the BL
// delivered must not be reopened either.
TEST_F(ActionsFiche, SuppressionDansUnMoisClotureNeRouvreRien)
{
    const qint64 livraison = op({{"date_operation", "2026-01-05"}, {"numero_bl", "BL7"}});
    depot::cloturer_mois(2026, 1);
    const qint64 commande = piece("commande", "C-7", "2026-01-02", "BL7");
    const Enregistrement commande_avant = piece_lue(commande);
    choisir(livraison);
    guichet.cliquer("Supprimer");
    page->supprimer_operation();
    // The question is asked first and the closed month is found afterwards, so confirming is not
    // enough to delete the row.
    EXPECT_EQ(guichet.titres(), (QStringList{"Supprimer l'opération", "Période clôturée"}));
    EXPECT_EQ(compter("SELECT COUNT(*) FROM operations"), 1);
    // The whole record is compared, so any change to its status, quantities or BL number would
    // show.
    EXPECT_EQ(piece_lue(commande), commande_avant);
    EXPECT_EQ(signal->count(), 0);
}

// --- Annulation et rétablissement d'un BL ---

TEST_F(ActionsFiche, AnnulerPuisRetablirUnBl)
{
    // One run of the cancel and restore cycle: the linked documents, whether their box is ticked,
    // and the ending expected after the common message.
    struct Cas {
        const char *nom;
        QStringList documents;
        QStringList touches;
        bool cocher;
        QString suite;
    };
    // The number is written as on the selected row, trimmed: row a holds "bl7 ", hence "bl7" here,
    // while the restore question further down, asked from row b, says "BL7".
    const QString phrase = "Le BL n° bl7 est annulé. Il garde son numéro, mais ne compte plus dans le solde ni dans "
                           "le chiffre d'affaires. La marchandise est revenue dans le stock.";
    const QList<Cas> cas{
        {"cochee", {"C-7"}, {"C-7"}, true, "\n\nDocument(s) annulé(s) aussi : C-7."},
        {"decochee", {"C-7"}, {"C-7"}, false, "\n\nDe nouveau « à livrer » sur : C-7."},
        {"sans document", {}, {}, false, ""},
    };
    for (const Cas &c : cas) {
        SCOPED_TRACE(c.nom);
        // Every case uses the same BL number, so the rows of the previous case must go or they
        // would be counted as part of the same note.
        tests::ecrire(conn(), "DELETE FROM operations");
        conn().valider();
        // Two spellings of one number, which must be handled as one BL. The dialogue announces 2
        // lines and 100 + 50.5 = 150,50.
        const qint64 a = op({{"date_operation", "2026-02-01"}, {"numero_bl", "bl7 "}, {"montant_livraison", 100.0}});
        const qint64 b = op({{"date_operation", "2026-02-01"}, {"numero_bl", "BL7"}, {"montant_livraison", 50.5}});
        tests::ecrire(conn(), "DELETE FROM pieces");
        std::optional<qint64> document;
        for (const QString &n : c.documents)
            document = piece("commande", n, "2026-01-15", "bl7");
        signal->clear();
        guichet.oublier();
        choisir(a);
        QString etiquette;
        reponses.push_back(accepter([&](QDialog &d) {
            auto &annulation = dynamic_cast<fc::DialogueAnnulerBL &>(d);
            // The label is found by the start of its text. If none matches, etiquette stays empty
            // and the startsWith check fails.
            for (QLabel *l : d.findChildren<QLabel *>())
                if (l->text().startsWith("<b>BL n°"))
                    etiquette = l->text();
            // The spaces around the reason must not be kept: the note is expected to contain ":
            // désisté]".
            annulation.champ_motif->setText("  désisté  ");
            annulation.case_documents->setChecked(c.cocher);
        }));
        page->annuler_bl();
        EXPECT_TRUE(etiquette.startsWith("<b>BL n° bl7</b> — 2 ligne(s), 150,50")) << etiquette.toStdString();
        EXPECT_EQ(type_de(a), "BL annulé");
        EXPECT_EQ(type_de(b), "BL annulé");
        EXPECT_TRUE(ligne(a).valeur("notes").toString().contains(": désisté]"));
        if (document) {
            // Ticked, the order is cancelled together with the BL; unticked, it goes back to "En
            // cours". In both cases it loses the BL number, since that BL no longer delivers
            // anything.
            EXPECT_EQ(piece_lue(*document).valeur("statut").toString(), c.cocher ? "Annulée" : "En cours");
            EXPECT_EQ(piece_lue(*document).valeur("numero_bl").toString(), "");
        }
        ASSERT_EQ(guichet.titres(), QStringList{"BL annulé"});
        EXPECT_EQ(guichet.vues()[0].texte, phrase + c.suite);
        EXPECT_EQ(signal->count(), 1);
        guichet.oublier();

        // Rétablir : la question, puis les lignes redeviennent des livraisons, sans message
        ASSERT_TRUE(page->montrer_operations({b}));
        // No answer has been prepared, so the question counts as refused and the rows stay
        // cancelled.
        page->retablir_bl();  // refusé
        EXPECT_EQ(type_de(a), "BL annulé");
        guichet.cliquer("Rétablir");
        page->retablir_bl();
        // Both titles are questions, one per call. A message after the successful restore would
        // add a third.
        ASSERT_EQ(guichet.titres(), (QStringList{"Rétablir le BL", "Rétablir le BL"}));
        EXPECT_EQ(guichet.vues()[0].texte, "Le BL n° BL7 redevient un BL normal : il compte de nouveau dans le solde du "
                                           "client et la marchandise sort de nouveau du stock.\n\nContinuer ?");
        EXPECT_EQ(type_de(a), "Livraison");
        EXPECT_EQ(type_de(b), "Livraison");
        // One signal for the cancellation and one for the restore; the refused attempt adds none.
        EXPECT_EQ(signal->count(), 2);
    }
}

TEST_F(ActionsFiche, AnnulerBlRefusesEtMoisCloture)
{
    // This row is an ordinary delivery with a blank number. It cannot be cancelled for want of a
    // number, nor restored as it is not a cancelled BL.
    const qint64 blanc = op({{"date_operation", "2026-02-01"}, {"numero_bl", " "}});
    const qint64 ancien = op({{"date_operation", "2026-01-10"}, {"numero_bl", "BL3"}});
    choisir(blanc);
    page->annuler_bl();
    // Restoring stays silent where cancelling explains itself, so only one box is expected after
    // both calls.
    page->retablir_bl();  // silence
    ASSERT_EQ(guichet.titres(), QStringList{"Aucun BL sélectionné"});
    EXPECT_EQ(guichet.vues()[0].texte, "Sélectionnez une ligne du BL à annuler.");
    guichet.oublier();

    // Closed after the January delivery was added, so that the row exists inside a closed month.
    depot::cloturer_mois(2026, 1);
    const qint64 commande = piece("commande", "C-1", "2026-01-02", "BL3");
    const Enregistrement commande_avant = piece_lue(commande);
    choisir(ancien);
    // The dialogue is accepted as it stands, so the refusal comes after it. Neither the BL nor the
    // order it delivered may have changed.
    reponses.push_back(accepter());
    page->annuler_bl();
    EXPECT_EQ(guichet.titres(), QStringList{"Période clôturée"});
    EXPECT_EQ(type_de(ancien), "Livraison");
    EXPECT_EQ(piece_lue(commande), commande_avant);
    EXPECT_EQ(signal->count(), 0);
}

// --- Impressions et journal ---

TEST_F(ActionsFiche, ImprimerBonsEtFacture)
{
    depot::definir_parametre("entreprise", "Tissus Nord");
    depot::definir_parametre("tva", "");
    const qint64 livraison = op({{"date_operation", "2026-02-01"}, {"numero_bl", "BL5"}, {"article", "Tissu"},
                                 {"metrage", 2.0}, {"prix_unitaire", 50.0}, {"montant_livraison", 100.0}});
    const qint64 retour = op({{"date_operation", "2026-02-02"}, {"type_operation", "Avoir marchandise"},
                              {"numero_bl", "R2"}, {"montant_livraison", -20.0}});
    const qint64 annule = op({{"date_operation", "2026-02-03"}, {"type_operation", "BL annulé"}, {"numero_bl", "BL6"}});
    const qint64 blanc = op({{"date_operation", "2026-02-04"}, {"numero_bl", "  "}});
    const Enregistrement alpha = *depot::obtenir_client(client);

    // A return prints under its own title and offers nothing to mask, so it has neither options
    // nor a regenerer. It cannot be invoiced either.
    choisir(retour);
    page->imprimer_bl();
    ASSERT_EQ(apercus.size(), 1);
    EXPECT_EQ(apercus[0].titre, "Bon de retour");
    EXPECT_TRUE(apercus[0].options.isEmpty());
    EXPECT_FALSE(apercus[0].regenerer);
    page->imprimer_facture();
    EXPECT_EQ(guichet.titres(), QStringList{"Aucun BL sélectionné"});
    guichet.oublier();

    ASSERT_TRUE(page->montrer_operations({livraison}));
    page->imprimer_bl();
    ASSERT_EQ(apercus.size(), 2);
    // This reference is valid only until the next preview: appending to apercus may move its
    // elements. All checks on bl are therefore done before the invoice is printed.
    const Apercu &bl = apercus[1];
    EXPECT_EQ(bl.titre, "Bon de livraison");
    EXPECT_EQ(bl.options, app::export_::OPTIONS_MASQUAGE_BL);
    ASSERT_EQ(bl.options.size(), 5);
    const QList<Enregistrement> lignes = depot::operations_du_bl(client, "BL5");
    // Builds the expected note from the same client and lines, varying only what is masked. It
    // serves for the first html and for each regenerated one.
    const auto attendu = [&](const QSet<QString> &masquer) {
        return app::export_::html_bon_livraison(alpha, lignes, "Tissus Nord", "", 20.0, "Métrage", std::nullopt,
                                                masquer);
    };
    EXPECT_EQ(bl.html, attendu({}));
    ASSERT_TRUE(bl.regenerer);
    EXPECT_EQ(bl.regenerer({"prix"}), attendu({"prix"}));
    // Guards against a regenerer that ignores its argument: masking the price has to change the
    // page, and masking nothing has to give the first one back.
    EXPECT_NE(bl.regenerer({"prix"}), bl.html);
    EXPECT_EQ(bl.regenerer({}), bl.html);

    page->imprimer_facture();
    ASSERT_EQ(apercus.size(), 3);
    EXPECT_EQ(apercus[2].titre, "Facture");
    EXPECT_EQ(apercus[2].html, app::export_::html_facture(alpha, lignes, "Tissus Nord", "", 20.0, "", "", "Métrage"));
    EXPECT_TRUE(apercus[2].options.isEmpty());

    // Two rows, each tried with both actions, give the four boxes checked below, and the number of
    // previews stays at 3.
    for (qint64 id : {annule, blanc}) {
        ASSERT_TRUE(page->montrer_operations({id}));
        page->imprimer_bl();
        page->imprimer_facture();
    }
    EXPECT_EQ(apercus.size(), 3);
    ASSERT_EQ(guichet.vues().size(), 4);
    for (const tests::BoiteVue &v : guichet.vues()) {
        EXPECT_EQ(v.titre, "Aucun BL sélectionné");
        EXPECT_EQ(v.texte, "Sélectionnez une ligne de livraison portant un N° BL.");
    }
}

// Goes beyond comparing html: the captured pages are turned into real PDF files and read back, to
// make sure that the client and the number survive the conversion.
TEST_F(ActionsFiche, LePdfDuBonPorteLeClientEtLeNumero)
{
    const qint64 livraison = op({{"date_operation", "2026-02-01"}, {"numero_bl", "BL-4417"}, {"article", "Tissu"},
                                 {"metrage", 2.0}, {"prix_unitaire", 50.0}, {"montant_livraison", 100.0}});
    choisir(livraison);
    page->imprimer_bl();
    page->imprimer_facture();
    ASSERT_EQ(apercus.size(), 2);
    for (const Apercu &a : apercus) {
        SCOPED_TRACE(a.titre.toStdString());
        const QString chemin = app::ui::impression::_creer_pdf_temporaire(a.html);
        QPdfDocument document(nullptr);
        ASSERT_EQ(document.load(chemin), QPdfDocument::Error::None);
        QString texte;
        for (int p = 0; p < document.pageCount(); ++p)
            texte += document.getAllText(p).text();
        // Text extracted from a PDF can contain spaces or line breaks that depend on the layout.
        // Removing them all lets "BL-4417" be found even if it was split.
        texte.remove(QRegularExpression("\\s"));
        EXPECT_TRUE(texte.contains("Alpha")) << texte.toStdString();
        EXPECT_TRUE(texte.contains("BL-4417")) << texte.toStdString();
        // Closed before the deletion, as some systems refuse to remove a file that is still open.
        document.close();
        QFile::remove(chemin);
    }
}

TEST_F(ActionsFiche, ReleveSurLaPeriodeMontreeEtClientDisparu)
{
    op({{"date_operation", "2026-02-01"}, {"montant_livraison", 100.0}});
    choisir();
    page->filtre_periode->setChecked(true);
    // The statement must follow the period shown on the page, here 1 to 28 February 2026, so the
    // filter is switched on before its bounds are set.
    page->_fixer_periode(QDate(2026, 2, 1), QDate(2026, 2, 28));
    page->imprimer_releve();
    ASSERT_EQ(apercus.size(), 1);
    EXPECT_EQ(apercus[0].titre, "Relevé de compte");
    // The expected statement is built from what the page itself displays, which ties the printed
    // rows and dates to those on screen.
    const auto [fiche, debut, fin] = page->_fiche();
    EXPECT_EQ(debut, "2026-02-01");
    EXPECT_EQ(fin, "2026-02-28");
    EXPECT_EQ(apercus[0].html, app::export_::html_releve(*depot::obtenir_client(client), fiche, "", debut, fin));

    // Client supprimé par un autre poste : la page se vide, aucun relevé
    tests::ecrire(conn(), "DELETE FROM operations");
    tests::ecrire(conn(), "DELETE FROM clients WHERE id = ?", {client});
    conn().valider();
    page->imprimer_releve();
    EXPECT_EQ(apercus.size(), 1);
    // Asking for the statement made the page look the client up again. Finding none, it drops its
    // client_id without a message or a preview.
    EXPECT_FALSE(page->client_id.has_value());
    EXPECT_TRUE(guichet.vues().isEmpty());
}

TEST_F(ActionsFiche, HistoriqueDuClient)
{
    choisir();
    page->afficher_historique();
    // No reply is queued, so the journal is closed as soon as it opens; that is enough, since the
    // test only checks which dialogue was opened and for which client.
    ASSERT_EQ(ouverts.size(), 1);
    EXPECT_EQ(classes, QStringList{"DialogueJournal"});
    EXPECT_EQ(page->_nom_client(), "Alpha");
}

} // namespace
