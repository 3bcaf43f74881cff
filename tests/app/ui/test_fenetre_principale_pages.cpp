// Fenêtre principale de TavuClient : rafraîchissement des pages, fermeture,
// changements d'état et ouverture des pages à la demande.
#include "app/ui/fenetre_principale.h"

#include "app/annee.h"
#include "app/base_donnees.h"
#include "app/dates.h"
#include "app/depot_clients.h"
#include "app/depot_operations.h"
#include "app/pieces.h"
#include "app/ui/annee_ui.h"
#include "app/ui/dialogue_en_attente.h"
#include "app/ui/etat_fenetre.h"
#include "app/ui/navigation.h"
#include "app/ui/onglet_accueil.h"
#include "app/ui/onglet_articles.h"
#include "app/ui/onglet_chiffre_affaires.h"
#include "app/ui/onglet_clients.h"
#include "app/ui/onglet_documents.h"
#include "app/ui/onglet_echeancier.h"
#include "app/ui/onglet_fiche_client.h"
#include "app/ui/onglet_informations.h"
#include "app/ui/onglet_operation.h"
#include "app/ui/onglet_statistiques.h"
#include "app/ui/onglet_tarifs.h"
#include "app/ui/scan_ui.h"
#include "articles_test.h"
#include "diagnostic.h"
#include "fenetres_gardees.h"
#include "sauvegarde_commune.h"
#include "support/boites_modales.h"
#include "support/ecriture_test.h"
#include "support/modaux.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>

namespace fp = app::ui::fenetre_principale;
namespace depot = app::depot;

namespace {

// Textes des boîtes critiques du gestionnaire des erreurs imprévues.
QStringList &erreurs_signalees()
{
    // A function-local static is built on first use and then shared by the whole test program, so
    // messages outlive a test unless SetUp clears them.
    static QStringList erreurs;
    return erreurs;
}

// Fixture that adds two things to BaseArticles: the critical box is replaced by a recorder, and
// helpers turn each watched page into plain text. A test writes data, takes a snapshot with
// contenus(), acts on the window, then asks changees() which pages were really reread. Data
// written behind the window's back stays invisible until a refresh, and that is what makes the
// comparison meaningful.
class FenetrePages : public tests::BaseArticles {
protected:
    void SetUp() override
    {
        BaseArticles::SetUp();
        erreurs_signalees().clear();
        // The lambda stores the text instead of showing a box, so an unexpected error cannot block
        // the test on a modal window and its count can be checked.
        diagnostic::definir_boite_critique(
            [](const QString &, const QString &texte) { erreurs_signalees().append(texte); });
        // The quit request is global, not tied to a window, so one left by an earlier test would
        // falsify the checks on closing.
        fenetres_gardees::annuler_quitter();
    }
    void TearDown() override
    {
        // The recorder is taken out before the base class tears down, so it does not stay
        // installed for tests of other fixtures.
        diagnostic::definir_boite_critique(nullptr);
        fenetres_gardees::annuler_quitter();
        BaseArticles::TearDown();
    }

    // Fenêtre neuve, les coups à 0 ms de la construction passés.
    static std::unique_ptr<fp::FenetrePrincipale> fenetre()
    {
        auto f = std::make_unique<fp::FenetrePrincipale>();
        // The timers are stopped before the event loop runs; otherwise one could fire during
        // processEvents or later and refresh something between a snapshot and its comparison.
        f->_timer_sync_auto->stop();
        f->_timer_articles->stop();
        QCoreApplication::processEvents();
        return f;
    }

    static QString clients_tarifs(const fp::FenetrePrincipale &f)
    {
        QStringList noms;
        for (int i = 0; i < f.onglet_tarifs->client->count(); ++i)
            noms << f.onglet_tarifs->client->itemText(i);
        return noms.join('|');
    }
    // Flattens the table row by row. A cell without an item counts as empty text, so a 2 by 2
    // table holding a, b, nothing, d gives "a|b||d", and a table without rows gives an empty
    // string.
    static QString cellules(const QTableWidget *tableau)
    {
        QStringList textes;
        for (int r = 0; r < tableau->rowCount(); ++r)
            for (int c = 0; c < tableau->columnCount(); ++c)
                textes << (tableau->item(r, c) ? tableau->item(r, c)->text() : QString());
        return textes.join('|');
    }
    // Ce que montrent l'accueil, le chiffre d'affaires, les statistiques et les
    // devis et commandes, par nom de page.
    static std::map<QString, QString> contenus(const fp::FenetrePrincipale &f)
    {
        // The map is sorted by key, so the pages come out alphabetically whatever their order
        // here. The lists expected from changees() must follow that same order.
        return {{"accueil", f.onglet_accueil->carte_ca->valeur->texte_complet() + '|'
                                + f.onglet_accueil->carte_solde->valeur->texte_complet()},
                {"ca", cellules(f.onglet_ca->tableau)},
                {"statistiques", cellules(f.onglet_statistiques->tableau)},
                {"documents", cellules(f.onglet_documents->tableau)},
                {"echeancier", cellules(f.onglet_echeancier->tableau)},
                {"tarifs", clients_tarifs(f) + '|' + cellules(f.onglet_tarifs->tableau)}};
    }
    // Pages dont le contenu a changé depuis `avant`.
    static QStringList changees(const std::map<QString, QString> &avant, const fp::FenetrePrincipale &f)
    {
        // Both maps come from contenus() and hold the same keys, which at() relies on: it would
        // throw for a page absent from the snapshot.
        QStringList pages;
        for (const auto &[page, contenu] : contenus(f))
            if (avant.at(page) != contenu)
                pages << page;
        return pages;
    }
    // Une livraison du jour et un devis neufs, que ces pages montrent une fois
    // rafraîchies.
    static void livraison_et_devis(qint64 client_id)
    {
        // The counter lasts for the whole program, so each call gives a new quote number and a
        // different amount: 100 for the first delivery, 200 for the second. A reread page
        // therefore cannot show the same text by chance.
        static int numero = 0;
        ++numero;
        depot::creer_operation(client_id, {{"date_operation", app::dates::aujourdhui_iso()},
                                           {"type_operation", "Livraison"},
                                           {"montant_livraison", 100.0 * numero}});
        app::pieces::creer(app::pieces::DEVIS, client_id,
                           {.numero = QStringLiteral("D-%1").arg(numero),
                            .date_piece = app::dates::aujourdhui_iso(),
                            .lignes = QList<commun::Enregistrement>{
                                {{"article", "Tube"}, {"quantite", 1}, {"prix_unitaire", 10}}}});
    }

    static qint64 client(const QString &nom) { return depot::creer_client({{"nom", nom}}); }
    static QString sauvegarde_fermeture()
    {
        return QDir(sauvegarde_commune::dossier()).filePath(sauvegarde_commune::NOM_FERMETURE);
    }
    static void paiement(qint64 client_id)
    {
        // Cheque numbers start at 7001 and never repeat. The due date is 30 days ahead, so these
        // payments add a line to the schedule without being overdue.
        static int numero = 0;
        depot::creer_operation(client_id, {{"date_operation", app::dates::aujourdhui_iso()},
                                           {"type_operation", "Paiement"},
                                           {"mode_paiement", "Chèque à échéance"}, {"statut_paiement", "En attente"},
                                           {"numero_cheque", QString::number(7000 + ++numero)},
                                           {"date_echeance", QDate::currentDate().addDays(30).toString(Qt::ISODate)},
                                           {"montant_paye", 100.0}});
    }
    // Un chèque en attente échu d'hier : l'alerte en compte un.
    static void cheque_en_retard(qint64 client_id)
    {
        depot::creer_operation(client_id, {{"date_operation", QDate::currentDate().addDays(-20).toString(Qt::ISODate)},
                                           {"type_operation", "Paiement"},
                                           {"mode_paiement", "Chèque à échéance"}, {"statut_paiement", "En attente"},
                                           {"numero_cheque", "9001"},
                                           {"date_echeance", QDate::currentDate().addDays(-1).toString(Qt::ISODate)},
                                           {"montant_paye", 50.0}});
    }
};

// --- Page montrée ---

TEST_F(FenetrePages, ChaquePageMontreeSeRafraichitPuisLAlerte)
{
    auto f = fenetre();
    const qint64 dupont = client("Dupont");
    // The client is loaded before any operation exists, so the sheet has something to reread and
    // its row count must grow once it is shown.
    f->onglet_fiche->charger_client(dupont);
    struct Cas {
        int indice;
        QStringList rafraichies{};  // pages écrites montrées à neuf
        // The rows below fill these flags by position, after the list of pages: clients, sheet,
        // articles, operation. Flags left out stay false, so {}, false, true means that the sheet
        // alone is expected to change.
        bool clients = false, fiche = false, articles = false, operation = false;
    };
    // The last two rows expect no page to be reread: the Informations page, and the bare index 11,
    // which has no named constant here.
    const QList<Cas> cas{
        {fp::ONGLET_ACCUEIL, {"accueil"}},
        {fp::ONGLET_CLIENTS, {}, true},
        {fp::ONGLET_FICHE, {}, false, true},
        {fp::ONGLET_CA, {"ca"}},
        {fp::ONGLET_ECHEANCIER, {"echeancier"}},
        {fp::ONGLET_OPERATION, {}, false, false, false, true},
        {fp::ONGLET_STATISTIQUES, {"statistiques"}},
        {fp::ONGLET_TARIFS, {"tarifs"}},
        {fp::ONGLET_DOCUMENTS, {"documents"}},
        {fp::ONGLET_ARTICLES, {}, false, false, true},
        {fp::ONGLET_INFORMATIONS, {}},
        {11, {}},
    };
    int numero = 0;
    for (const Cas &c : cas) {
        SCOPED_TRACE(c.indice);
        // Des données neuves que seule la page concernée montre après coup.
        paiement(dupont);
        livraison_et_devis(dupont);
        lister(QStringLiteral("Article %1").arg(++numero));
        // These pages are not covered by contenus(). The clients page is followed through its fill
        // counter, the other three through their row counts.
        const int remplissages = f->onglet_clients->_remplissages;
        const int lignes_fiche = f->onglet_fiche->tableau->rowCount();
        const int lignes_articles = f->onglet_articles->tableau->rowCount();
        const int lignes_jour = f->onglet_operation->tableau->rowCount();
        // Taken after the data is written and just before the call, so any difference comes from
        // _onglet_change alone.
        const auto avant = contenus(*f);

        // The handler is called directly, so the current tab does not move and an index needs no
        // matching tab to be tried.
        f->_onglet_change(c.indice);

        // Comparing the whole list proves two things at once: the expected page was reread and the
        // others kept their old content.
        EXPECT_EQ(changees(avant, *f), c.rafraichies);
        EXPECT_EQ(f->onglet_clients->_remplissages, remplissages + (c.clients ? 1 : 0));
        // Growth is tested rather than an exact number, because operations pile up over the turns
        // before this page is finally shown. When the flag is false, the row count must not have
        // grown.
        EXPECT_EQ(f->onglet_fiche->tableau->rowCount() > lignes_fiche, c.fiche);
        EXPECT_EQ(f->onglet_articles->tableau->rowCount() > lignes_articles, c.articles);
        EXPECT_EQ(f->onglet_operation->tableau->rowCount() > lignes_jour, c.operation);
    }
}

TEST_F(FenetrePages, ChaqueAffichageRafraichitDeNouveau)
{
    auto f = fenetre();
    const qint64 dupont = client("Dupont");
    // The turnover page comes back a second time to show that a refresh is not limited to the
    // first display. Neighbours in the list differ because setCurrentIndex signals nothing when
    // the index stays the same.
    const QList<std::pair<int, QStringList>> affichages{
        {fp::ONGLET_CA, {"ca"}}, {fp::ONGLET_ACCUEIL, {"accueil"}}, {fp::ONGLET_CA, {"ca"}}};
    for (const auto &[indice, rafraichies] : affichages) {
        SCOPED_TRACE(indice);
        livraison_et_devis(dupont);
        const auto avant = contenus(*f);
        f->onglets->setCurrentIndex(indice);
        EXPECT_EQ(changees(avant, *f), rafraichies);
    }
    // L'alerte suit chaque page montrée : un titre échu paraît au prochain affichage.
    cheque_en_retard(dupont);
    f->onglets->setCurrentIndex(fp::ONGLET_ACCUEIL);
    EXPECT_EQ(f->alerte->text(), "⚠ 1 chèque(s)/effet(s) en retard d'encaissement  ");
}

TEST_F(FenetrePages, RafraichissementEnEchecNeRecalculePasLAlerteEtEstSignale)
{
    auto f = fenetre();
    // With its table renamed, reading the clients fails, which makes the refresh of that page
    // throw an error.
    tests::ecrire(conn(), "ALTER TABLE clients RENAME TO clients_cache");
    // Marker text: if it is still there afterwards, the alert was not recomputed.
    f->alerte->setText("avant");
    f->onglets->setCurrentIndex(fp::ONGLET_CLIENTS);
    EXPECT_EQ(f->onglets->currentIndex(), fp::ONGLET_CLIENTS);
    EXPECT_EQ(f->alerte->text(), "avant");
    EXPECT_EQ(erreurs_signalees().size(), 1);
}

// --- Données changées, année, tout rafraîchir ---

TEST_F(FenetrePages, DonneesModifieesRecalculeSeulementLAlerte)
{
    auto f = fenetre();
    livraison_et_devis(client("Dupont"));
    const auto avant = contenus(*f);
    const int remplissages = f->onglet_clients->_remplissages;
    // Emitting the signal by hand plays the part of a change made in the operation page, without
    // filling in its form.
    emit f->onglet_operation->donnees_modifiees();
    EXPECT_EQ(changees(avant, *f), QStringList{});
    EXPECT_EQ(f->onglet_clients->_remplissages, remplissages);
}

TEST_F(FenetrePages, ToutRafraichirNeufPagesMemeCacheesSansArticles)
{
    auto f = fenetre();
    const qint64 dupont = client("Dupont");
    f->onglet_fiche->charger_client(dupont);
    // Informations becomes current before the tabs are hidden. Hiding the current tab would make
    // Qt select another one, and the last check of this test needs the index to stay put.
    f->onglets->setCurrentIndex(fp::ONGLET_INFORMATIONS);
    for (const int cachee : {fp::ONGLET_CA, fp::ONGLET_TARIFS, fp::ONGLET_FICHE})
        f->onglets->setTabVisible(cachee, false);
    paiement(dupont);
    livraison_et_devis(dupont);
    lister("Nouveau fil");
    // The other operations are dated today, so the one extra year expected in the selector comes
    // from this date.
    depot::creer_operation(dupont, {{"date_operation", "2031-05-01"}, {"type_operation", "Paiement"}});
    const int remplissages = f->onglet_clients->_remplissages;
    const int lignes_fiche = f->onglet_fiche->tableau->rowCount();
    const int lignes_articles = f->onglet_articles->tableau->rowCount();
    const int lignes_jour = f->onglet_operation->tableau->rowCount();
    const int annees = f->selecteur_annee->liste->count();
    const auto avant = contenus(*f);

    f->tout_rafraichir();

    // La page des tarifs, cachée, est relue aussi (clients et tableau).
    EXPECT_EQ(changees(avant, *f), (QStringList{"accueil", "ca", "documents", "echeancier", "statistiques", "tarifs"}));
    EXPECT_EQ(f->onglet_clients->_remplissages, remplissages + 1);
    EXPECT_GT(f->onglet_fiche->tableau->rowCount(), lignes_fiche);
    EXPECT_GT(f->onglet_operation->tableau->rowCount(), lignes_jour);
    EXPECT_EQ(f->onglet_articles->tableau->rowCount(), lignes_articles);  // au prochain affichage
    EXPECT_EQ(f->selecteur_annee->liste->count(), annees + 1);            // 2031 ajoutée
    EXPECT_EQ(f->onglets->currentIndex(), fp::ONGLET_INFORMATIONS);
}

TEST_F(FenetrePages, ChangerDAnneeRafraichitToutEtLAnnonce)
{
    auto f = fenetre();
    const qint64 dupont = client("Dupont");
    const QString courante = QString::number(QDate::currentDate().year());
    struct Cas {
        QString donnee, pastille, message;
    };
    // All years comes first so that going to AUTO is a real change of selection; choosing the
    // entry already selected would emit nothing.
    for (const Cas &c : {Cas{app::annee::TOUTES, "Toutes les années", "Affichage : toutes les années"},
                         Cas{app::annee::AUTO, "Année " + courante, "Affichage : année " + courante}}) {
        SCOPED_TRACE(c.message.toStdString());
        livraison_et_devis(dupont);
        const auto avant = contenus(*f);
        QComboBox *liste = f->selecteur_annee->liste;
        f->alerte->setText("avant");
        // The entry is looked up by its stored value, not by its label, so the test does not
        // depend on the order or the wording of the list.
        liste->setCurrentIndex(liste->findData(c.donnee));
        EXPECT_EQ(f->pastille_annee->text(), c.pastille);
        EXPECT_EQ(f->statusBar()->currentMessage(), c.message);
        const QStringList rafraichies = changees(avant, *f);
        // Inclusion is enough here: other pages may change as well, depending on the year chosen.
        EXPECT_TRUE(rafraichies.contains("accueil"));
        EXPECT_TRUE(rafraichies.contains("documents"));
        EXPECT_NE(f->alerte->text(), "avant");
    }
}

// --- Fermeture ---

TEST_F(FenetrePages, QuatreFermetures)
{
    // `quitter` is the expected quit request and `fermee` tells a real close from a mere hiding.
    // Closing by the window box hides the window and asks to quit; with `definitive` set, the same
    // close() really closes it and asks nothing.
    struct Cas {
        const char *nom;
        bool definitive;
        std::function<void(fp::FenetrePrincipale &)> geste;
        bool quitter, fermee;
    };
    const QList<Cas> cas{
        {"retour à l'accueil", false, [](fp::FenetrePrincipale &f) { f.retour_accueil(); }, false, false},
        {"case de fermeture", false, [](fp::FenetrePrincipale &f) { f.close(); }, true, false},
        {"fin du programme", true, [](fp::FenetrePrincipale &f) { f.close(); }, false, true},
        {"navigation : retour", false, [](fp::FenetrePrincipale &f) { emit f.navigation->retour_accueil(); },
         false, false},
    };
    client("Client de fermeture");  // une base sans client n'est pas sauvegardée
    for (const Cas &c : cas) {
        SCOPED_TRACE(c.nom);
        // The second case leaves a quit request behind; without this reset the third, which
        // expects none, would fail.
        fenetres_gardees::annuler_quitter();
        // The definitive close of the third case leaves the main connection closed, and the fourth
        // needs it again to build its window.
        app::base_donnees::connexion();
        auto f = fenetre();
        f->_garder_en_memoire = true;
        f->_fermeture_definitive = c.definitive;
        f->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(f.get()));
        // Created after the window is shown, so it counts only the signals caused by the gesture.
        QSignalSpy masquee(f.get(), &fp::FenetrePrincipale::masquee);
        // Removes the archive of the previous turn; otherwise its mere presence would satisfy the
        // check further down.
        QFile::remove(sauvegarde_fermeture());

        c.geste(*f);

        EXPECT_FALSE(f->isVisible());
        // A hidden window announces it exactly once and goes on pause; a window that really closes
        // does neither, and it is also the one case where the main connection is closed.
        EXPECT_EQ(masquee.count(), c.fermee ? 0 : 1);
        EXPECT_EQ(f->_en_pause, !c.fermee);
        EXPECT_EQ(fenetres_gardees::quitter_demande(), c.quitter);
        EXPECT_FALSE(f->_retour_demande);
        // La sauvegarde de fermeture est faite à chaque fois.
        EXPECT_TRUE(QFile::exists(sauvegarde_fermeture()));
        EXPECT_EQ(app::base_donnees::connexion_principale_ouverte(), !c.fermee);
    }
}

TEST_F(FenetrePages, SauvegardeDeFermetureEnEchecNeRetientPasLaFenetre)
{
    client("Dupont");
    // Un dossier à la place de l'archive : elle ne peut pas être écrite.
    QFile::remove(sauvegarde_fermeture());
    // The folder gets a child so that it is not empty: neither a file deletion nor a rename can
    // then clear the way for the archive.
    ASSERT_TRUE(QDir().mkpath(sauvegarde_fermeture() + "/occupe"));
    auto f = fenetre();
    f->_fermeture_definitive = true;
    f->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(f.get()));
    EXPECT_TRUE(f->close());
    EXPECT_FALSE(f->isVisible());
    EXPECT_FALSE(app::base_donnees::connexion_principale_ouverte());
    EXPECT_TRUE(erreurs_signalees().isEmpty());
    // The folder is still in place, which proves that the backup did fail and that the close went
    // through in spite of it.
    EXPECT_TRUE(QFileInfo(sauvegarde_fermeture()).isDir());
}

// --- Changement d'état ---

// Compte les réaffichages complets.
class FenetreComptee : public fp::FenetrePrincipale {
public:
    int reaffichages = 0;
    // Counts, then calls the real method, so the window behaves as usual while being observed.
    void _forcer_reaffichage_complet() override
    {
        ++reaffichages;
        fp::FenetrePrincipale::_forcer_reaffichage_complet();
    }
};

TEST_F(FenetrePages, ChangementDEtatRetenuPuisMiseEnPageRefaite)
{
    namespace ef = app::ui::etat_fenetre;
    FenetreComptee f;
    f.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
    struct Cas {
        const char *nom;
        std::function<void()> geste;
        QString etat;
    };
    // The order matters. The minimised case expects the maximised state because that is what the
    // previous step left recorded; run alone, it would prove nothing.
    const QList<Cas> cas{
        {"agrandie", [&] { f.showMaximized(); }, ef::AGRANDI},
        {"réduite : rien de retenu", [&] { f.showMinimized(); }, ef::AGRANDI},
        {"normale", [&] { f.showNormal(); }, ef::NORMAL},
    };
    for (const Cas &c : cas) {
        SCOPED_TRACE(c.nom);
        // Empties the queue before the counter is reset, so a redisplay left over from an earlier
        // step is not charged to this one.
        QCoreApplication::processEvents();
        f.reaffichages = 0;
        c.geste();
        EXPECT_EQ(f.reaffichages, 0);  // au tour suivant de la boucle
        // The state is recorded at once, during the gesture, whereas the redisplay waits for the
        // event loop: the count goes from 0 to 1 across processEvents.
        EXPECT_EQ(ef::etat_actuel(), c.etat);
        QCoreApplication::processEvents();
        EXPECT_EQ(f.reaffichages, 1);
    }
}

// Disposition dont l'invalidation échoue sur commande ; widget qui compte ses dessins.
class DispositionFragile : public QVBoxLayout {
public:
    using QVBoxLayout::QVBoxLayout;
    bool echouer = false;
    // Fails once: the flag is lowered before the throw, so later calls made by Qt go through
    // normally, and a lowered flag tells the test that the failure took place.
    void invalidate() override
    {
        if (echouer) {
            echouer = false;
            throw std::runtime_error("mise en page impossible");
        }
        QVBoxLayout::invalidate();
    }
};
// Counts paint events, the only trace a repaint leaves that a test can read.
class Sonde : public QWidget {
public:
    int dessins = 0;

protected:
    void paintEvent(QPaintEvent *) override { ++dessins; }
};

TEST_F(FenetrePages, MiseEnPageEnEchecRedessineSansMessage)
{
    fp::FenetrePrincipale f;
    auto *cadre = new QWidget;
    cadre->setMinimumSize(40, 16);
    auto *disposition = new DispositionFragile(cadre);
    auto *sonde = new Sonde;  // hors de toute disposition : seul un update() la redessine
    sonde->setParent(cadre);
    sonde->setGeometry(0, 0, 20, 10);
    // The status bar becomes the parent of the frame, which in turn owns its layout and the probe;
    // none of them needs to be deleted here.
    f.statusBar()->addPermanentWidget(cadre);
    f.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
    QCoreApplication::processEvents();
    sonde->dessins = 0;
    // Armed only once the window is shown and its events are processed, so the exception falls
    // inside the call under test and not in Qt's own layout work.
    disposition->echouer = true;
    EXPECT_NO_THROW(f._forcer_reaffichage_complet());
    EXPECT_FALSE(disposition->echouer);
    // update() merely schedules the painting, so the check lets the event loop run until the probe
    // has been drawn.
    QTRY_VERIFY(sonde->dessins > 0);
    EXPECT_TRUE(erreurs_signalees().isEmpty());
}

// --- Ouverture des pages ---

TEST_F(FenetrePages, FicheClientChargeePuisMontree)
{
    auto f = fenetre();
    const qint64 dupont = client("Dupont");
    const qint64 ancien = client("Ancien");
    depot::archiver_client(ancien);
    // The archived client goes through the same steps: being archived does not prevent the sheet
    // from opening.
    for (const auto &[id, nom] : {std::pair{dupont, QString("Dupont")}, std::pair{ancien, QString("Ancien")}}) {
        SCOPED_TRACE(nom.toStdString());
        // Going back to the home page forces each turn to really switch tabs.
        f->onglets->setCurrentIndex(fp::ONGLET_ACCUEIL);
        emit f->onglet_clients->client_ouvert(id);
        EXPECT_EQ(f->onglets->currentIndex(), fp::ONGLET_FICHE);
        EXPECT_EQ(f->onglet_fiche->client_id, id);
        EXPECT_EQ(f->statusBar()->currentMessage(), "Fiche de " + nom);
    }

    // Client inconnu, ou fiche cachée par les droits : rien ne bouge.
    f->onglets->setCurrentIndex(fp::ONGLET_ACCUEIL);
    f->statusBar()->showMessage("avant");
    f->ouvrir_fiche_client(9999);
    EXPECT_EQ(f->onglets->currentIndex(), fp::ONGLET_ACCUEIL);
    EXPECT_EQ(f->onglet_fiche->client_id, ancien);
    EXPECT_EQ(f->statusBar()->currentMessage(), "avant");
    f->onglets->setTabVisible(fp::ONGLET_FICHE, false);
    // The hidden tab blocks the loading as well as the switch: the sheet keeps the archived client
    // from the loop.
    f->ouvrir_fiche_client(dupont);
    EXPECT_EQ(f->onglets->currentIndex(), fp::ONGLET_ACCUEIL);
    EXPECT_EQ(f->onglet_fiche->client_id, ancien);
}

TEST_F(FenetrePages, DocumentsDuClientFiltresAvantDEtreMontres)
{
    auto f = fenetre();
    const qint64 dupont = client("Dupont");
    const qint64 martin = client("Martin");
    livraison_et_devis(dupont);
    livraison_et_devis(martin);
    emit f->onglet_fiche->ouvrir_documents(dupont);
    EXPECT_EQ(f->onglets->currentIndex(), fp::ONGLET_DOCUMENTS);
    // Seules les pièces du client, montrées à jour.
    EXPECT_EQ(f->onglet_documents->_filtre_client, dupont);
    EXPECT_EQ(f->onglet_documents->etiquette_client->text(), "Client : Dupont");
    EXPECT_EQ(f->onglet_documents->tableau->rowCount(), 1);

    f->onglets->setCurrentIndex(fp::ONGLET_ACCUEIL);
    f->onglets->setTabVisible(fp::ONGLET_DOCUMENTS, false);
    // Martin now has two quotes and Dupont one, so the single row expected below also shows that
    // the filter did not move to Martin.
    livraison_et_devis(martin);
    f->ouvrir_documents_client(martin);
    EXPECT_EQ(f->onglets->currentIndex(), fp::ONGLET_ACCUEIL);
    EXPECT_EQ(f->onglet_documents->_filtre_client, dupont);
    EXPECT_EQ(f->onglet_documents->tableau->rowCount(), 1);
}

TEST_F(FenetrePages, EcheancierMontreSurLesTitresDemandes)
{
    auto f = fenetre();
    struct Cas {
        const char *nom;
        std::function<void()> geste;
        QString quoi;
    };
    const QList<Cas> cas{
        {"clic sur l'alerte", [&] { QTest::mousePress(f->alerte, Qt::LeftButton); }, "retard"},
        {"déjà courante", [&] { f->aller_aux_echeances_en_retard(); }, "retard"},
        {"carte des impayés", [&] { emit f->onglet_accueil->ouvrir_echeancier("impayes"); }, "impayes"},
        {"carte des 7 jours", [&] { emit f->onglet_accueil->ouvrir_echeancier("proche"); }, "proche"},
    };
    for (const Cas &c : cas) {
        SCOPED_TRACE(c.nom);
        // View 2 is never an expected result: overdue and upcoming titles lead to view 0, unpaid
        // ones to view 1. If the filters were not reset, the 2 would remain and the check would
        // fail.
        f->onglet_echeancier->vue->setCurrentIndex(2);
        c.geste();
        EXPECT_EQ(f->onglets->currentIndex(), fp::ONGLET_ECHEANCIER);
        // `montrer` a remis les filtres, sur la vue des impayés pour les impayés.
        EXPECT_EQ(f->onglet_echeancier->vue->currentIndex(), c.quoi == "impayes" ? 1 : 0);
    }

    f->onglets->setCurrentIndex(fp::ONGLET_ACCUEIL);
    f->onglets->setTabVisible(fp::ONGLET_ECHEANCIER, false);
    f->onglet_echeancier->vue->setCurrentIndex(2);
    f->aller_aux_echeances_en_retard();
    EXPECT_EQ(f->onglets->currentIndex(), fp::ONGLET_ACCUEIL);
    EXPECT_EQ(f->onglet_echeancier->vue->currentIndex(), 2);
}

TEST_F(FenetrePages, ArticlesSansDroitRefuse)
{
    auto f = fenetre();
    lister("Fil inox");
    lister("Fil cuivre");
    f->ouvrir_onglet_articles("Fil cuivre");
    EXPECT_EQ(f->onglets->currentIndex(), fp::ONGLET_ARTICLES);
    EXPECT_EQ(f->onglet_articles->article_selectionne(), "Fil cuivre");
    f->ouvrir_onglet_articles();
    EXPECT_EQ(f->onglet_articles->article_selectionne(), "Fil cuivre");  // sélection gardée

    f->onglets->setCurrentIndex(fp::ONGLET_ACCUEIL);
    f->onglets->setTabVisible(fp::ONGLET_ARTICLES, false);
    // The refusal box is modal and holds up the call until it is closed, so the helper runs the
    // call itself, reads the box and dismisses it.
    const tests::BoiteLue boite = tests::lire_et_fermer([&] { f->ouvrir_onglet_articles("Fil inox"); });
    EXPECT_EQ(boite.nombre, 1);
    EXPECT_EQ(boite.titre, "Accès refusé");
    EXPECT_EQ(boite.texte, "Votre compte n'a pas accès à l'onglet « Articles ».");
    EXPECT_EQ(f->onglets->currentIndex(), fp::ONGLET_ACCUEIL);
}

TEST_F(FenetrePages, FenetreEnAttenteSurSonOngletEtSonClientOuvert)
{
    using app::ui::dialogue_en_attente::DialogueEnAttente;
    auto f = fenetre();
    const qint64 dupont = client("Dupont");
    struct Cas {
        const char *nom;
        std::function<void()> geste;
        int onglet;
    };
    const QList<Cas> cas{
        {"sans argument", [&] { f->ouvrir_en_attente(); }, 0},
        {"carte sans suite", [&] { emit f->onglet_accueil->ouvrir_en_attente(1); }, 1},
        {"bouton de la page des devis", [&] { emit f->onglet_documents->ouvrir_en_attente(0); }, 0},
    };
    for (const Cas &c : cas) {
        SCOPED_TRACE(c.nom);
        // Starts at -1, which is no tab, so a dialog that never opens makes the comparison fail.
        int onglet = -1;
        // The reaction is set up before the gesture, because the gesture does not return until the
        // dialog is closed. Without reject() the test would stay stuck in it.
        tests::quand_modal<DialogueEnAttente>([&](DialogueEnAttente *d) {
            onglet = d->onglets->currentIndex();
            EXPECT_EQ(d->parent(), f.get());
            d->reject();
        });
        c.geste();
        EXPECT_EQ(onglet, c.onglet);
    }

    // Un client choisi dans la fenêtre : elle se ferme et sa fiche s'ouvre.
    livraison_et_devis(dupont);
    f->alerte->setText("avant");
    tests::quand_modal<DialogueEnAttente>([&](DialogueEnAttente *d) {
        emit d->donnees_modifiees();
        EXPECT_EQ(d->tableau_attente->rowCount(), 1);
        // EXPECT_EQ records a failure but does not stop the function, so an empty table needs its
        // own way out: with no row to open, the dialog would otherwise stay on screen.
        if (d->tableau_attente->rowCount() == 0) {
            d->reject();
            return;
        }
        // The row must be current before the sheet is requested, since no client is passed to
        // _ouvrir_fiche().
        d->tableau_attente->setCurrentCell(0, 0);
        d->_ouvrir_fiche();
    });
    f->ouvrir_en_attente();
    EXPECT_EQ(f->onglets->currentIndex(), fp::ONGLET_FICHE);
    EXPECT_EQ(f->onglet_fiche->client_id, dupont);
    EXPECT_NE(f->alerte->text(), "avant");
}

TEST_F(FenetrePages, ReglagesDuScanParTelephone)
{
    auto f = fenetre();
    QStringList ouverts;
    tests::RepondeurModal repondeur([&](QWidget *w) {
        // The class name comes with its namespaces; section("::", -1) keeps what follows the last
        // "::", then the window title is added after a space.
        ouverts << QString::fromLatin1(w->metaObject()->className()).section("::", -1) + " " + w->windowTitle();
        // Closing the window lets ouvrir_scan_telephone() return. Comparing the full list
        // afterwards also shows that exactly one window was opened.
        w->close();
    });
    f->ouvrir_scan_telephone();
    EXPECT_EQ(ouverts, (QStringList{"DialogueScanTelephone Scan par téléphone"}));
}

} // namespace
