// Échéancier de tous les clients : délais, filtres, remplissage, actions,
// alerte de la fenêtre et page imprimée.
#include "app/ui/onglet_echeancier.h"

#include "app/config.h"
#include "app/depot_cloture.h"
#include "app/depot_impayes.h"
#include "app/depot_operations.h"
#include "app/operations_test.h"
#include "app/ui/dialogue_reglement_impaye.h"
#include "app/ui/widgets.h"
#include "serveur_reseau.h"
#include "support/guichet.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QHeaderView>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

namespace oe = app::ui::onglet_echeancier;
namespace depot = app::depot;
using commun::Enregistrement;
using oe::OngletEcheancier;

// Fenêtre d'essai qui compte les demandes de recalcul de l'alerte
class FenetreAlerte : public QWidget {
    Q_OBJECT
public:
    // Q_INVOKABLE lets the window be called by method name through the meta-object system, without
    // the caller including this class. It depends on Q_OBJECT and on the .moc include at the end
    // of the file.
    Q_INVOKABLE void mettre_a_jour_alerte() { ++alertes; }
    // Running total, never reset within a test: expected values add up from one action to the
    // next.
    int alertes = 0;
};

namespace {

// ISO text counted from today, so that expectations such as "dans 7 j" hold on whatever day the
// tests run. jour(-3) is three days ago.
QString jour(int decalage) { return QDate::currentDate().addDays(decalage).toString("yyyy-MM-dd"); }

// Shared setting for the tab tests: rows are written through the depot, ouvrir() builds the tab
// over them, and guichet answers the dialogues that the actions open.
class Echeancier : public tests::BaseOperations {
protected:
    void TearDown() override
    {
        // The tab goes before its window. The layout made it a child of the window, so destroying
        // the window first would delete the tab while onglet still owned it.
        onglet.reset();
        fenetre.reset();
        // The active session outlives the fixture object; clearing it keeps a role set by compte()
        // from reaching the next test.
        serveur_reseau::definir_session_active(nullptr);
        tests::BaseOperations::TearDown();
    }

    // Chèque à échéance en attente remis il y a dix jours, dû dans `decalage` jours
    static qint64 cheque(qint64 client, const QString &numero, double montant, int decalage,
                         const QString &mode = "Chèque à échéance")
    {
        return depot::creer_operation(client, {{"type_operation", "Paiement"},
                                               {"date_operation", jour(-10)},
                                               {"mode_paiement", mode},
                                               {"numero_cheque", numero},
                                               {"montant_paye", montant},
                                               {"statut_paiement", "En attente"},
                                               {"date_echeance", jour(decalage)}});
    }

    // Unpaid title dated two days ago, both as operation and as return. No due date or status is
    // given, so it serves as the row without a delay.
    static qint64 impaye(qint64 client, const QString &numero, double montant)
    {
        return depot::creer_operation(client, {{"type_operation", "Impayé"},
                                               {"date_operation", jour(-2)},
                                               {"mode_paiement", "Effet"},
                                               {"numero_cheque", numero},
                                               {"montant_paye", montant},
                                               {"date_impaye", jour(-2)}});
    }

    // Call it once per test, normally after the rows are written: later writes appear in the table
    // only after a refresh. A second call would delete the old window together with the tab that
    // onglet still holds.
    OngletEcheancier &ouvrir()
    {
        fenetre = std::make_unique<FenetreAlerte>();
        auto *disposition = new QVBoxLayout(fenetre.get());
        onglet = std::make_unique<OngletEcheancier>();
        // Adding to the layout makes the window the parent of the tab, which puts the alert
        // counter within reach of the tab's actions.
        disposition->addWidget(onglet.get());
        return *onglet;
    }

    // Texts of one column from top to bottom as displayed, so comparing the list checks the sort
    // order as well as the content. Each cell must hold an item.
    QStringList colonne(int c) const
    {
        QStringList t;
        for (int r = 0; r < onglet->tableau->rowCount(); ++r)
            t << onglet->tableau->item(r, c)->text();
        return t;
    }

    // First displayed row with this number, or -1 if none. The answer is valid only until the next
    // sort or refresh, so tests ask again instead of keeping it.
    int rang_de(const QString &numero) const
    {
        for (int r = 0; r < onglet->tableau->rowCount(); ++r)
            if (onglet->tableau->item(r, oe::COL_NUMERO)->text() == numero)
                return r;
        return -1;
    }

    void selectionner(const QString &numero)
    {
        const int r = rang_de(numero);
        // ASSERT leaves this helper alone, not the calling test, which goes on with the earlier
        // selection. The number is printed to tell which title was missing.
        ASSERT_GE(r, 0) << numero.toStdString();
        onglet->tableau->setCurrentCell(r, oe::COL_CLIENT);
    }

    // Puts an account with the given role in the active session. The tab is not told, so a row has
    // to be selected afterwards for the button to be worked out again.
    static void compte(const QString &role)
    {
        serveur_reseau::definir_session_active(std::make_shared<serveur_reseau::Session>(
            QStringLiteral("http://127.0.0.1:8091"), QStringLiteral("jeton"),
            QJsonObject{{QStringLiteral("nom_utilisateur"), QStringLiteral("test")}, {QStringLiteral("role"), role}},
            true));
    }

    // Declared before the tab so that, members being destroyed in reverse order, the tab still
    // goes first if TearDown has not released it.
    std::unique_ptr<FenetreAlerte> fenetre;
    std::unique_ptr<OngletEcheancier> onglet;
    // A handler is given through traiter() before the action that opens the dialogue. Messages are
    // then read back with titres() and vues(), where handled dialogues do not appear.
    tests::Guichet guichet;
};

// Fills in just the state, kind and effective due date; everything else keeps its default value.
app::calculs::EtatInstrument titre(const QString &etat, const QString &echeance,
                                   const QString &genre = app::calculs::GENRE_INSTRUMENT)
{
    app::calculs::EtatInstrument l;
    l.etat = etat;
    l.genre = genre;
    l.date_echeance_effective = echeance;
    return l;
}

}  // namespace

TEST(QualifierDelai, NiveauxEtTitresSansDelai)
{
    const QString aujourdhui = jour(0);
    struct Cas {
        app::calculs::EtatInstrument ligne;
        oe::Delai attendu;
    };
    // The limit lies between 7 and 8 days: day 7 is still "proche", day 8 keeps its text but has
    // no level. An empty Delai is expected for a direct payment, a cashed or unpaid title, and a
    // missing or unreadable date.
    const QList<Cas> cas = {
        {titre("En attente", jour(0)), {"aujourd'hui", "proche", 0}},
        {titre("En attente", jour(7)), {"dans 7 j", "proche", 7}},
        {titre("En attente", jour(8)), {"dans 8 j", "", 8}},
        {titre("En attente", jour(-3)), {"en retard de 3 j", "retard", -3}},
        {titre("En attente", jour(-3), app::calculs::GENRE_DIRECT), {}},
        {titre("Encaissé", jour(-3)), {}},
        {titre("Impayé", jour(-3)), {}},
        {titre("En attente", ""), {}},
        {titre("En attente", "pas une date"), {}},
    };
    // EXPECT lets the loop continue after a mismatch, so one run reports all the failing cases,
    // each with its state and date.
    for (const Cas &c : cas)
        EXPECT_EQ(oe::qualifier_delai(c.ligne, aujourdhui), c.attendu)
            << c.ligne.etat.toStdString() << " " << c.ligne.date_echeance_effective.toStdString();
}

TEST_F(Echeancier, FiltresVueRecherchePeriodeEtArchives)
{
    const qint64 dupont = ajouter_client("DUPONT");
    const qint64 elise = ajouter_client("Élise");
    const qint64 archive = ajouter_client("Zoé", {{"actif", 0}});
    cheque(dupont, "111", 100, 5);
    cheque(elise, "222", 200, 20);
    cheque(archive, "333", 300, -1);
    impaye(dupont, "444", 50);
    OngletEcheancier &e = ouvrir();
    // The starting view leaves out 444, which is unpaid, and 333, whose client is archived.
    EXPECT_EQ(colonne(oe::COL_NUMERO), (QStringList{"111", "222"}));

    // "Tous" brings in 444, making 3 rows; the archive box then adds 333, making 4.
    e.vue->setCurrentText("Tous");
    EXPECT_EQ(e.tableau->rowCount(), 3);
    e.inclure_archives->setChecked(true);
    EXPECT_EQ(e.tableau->rowCount(), 4);

    // Outer spaces and case are ignored, which finds both DUPONT titles, 111 and 444.
    e.recherche->setText("  dupont ");
    EXPECT_EQ(e.tableau->rowCount(), 2);
    // Accents do count: "elise" does not find "Élise".
    e.recherche->setText("elise");
    EXPECT_EQ(e.tableau->rowCount(), 0);
    // The search also looks inside title numbers: "22" is part of 222.
    e.recherche->setText("22");
    EXPECT_EQ(colonne(oe::COL_CLIENT), QStringList{"Élise"});
    e.recherche->clear();

    // Case cochée sans bornes : aucun filtre ; une date choisie coche la case
    e.filtre_periode->setChecked(true);
    EXPECT_EQ(e.tableau->rowCount(), 4);
    e.filtre_periode->setChecked(false);
    // The test emits modifiee itself after setting the value, standing in for a user's choice.
    e.date_debut->definir_iso(jour(0));
    emit e.date_debut->modifiee();
    EXPECT_TRUE(e.filtre_periode->isChecked());
    // Starting today drops 333, due yesterday, and 444, dated two days ago.
    EXPECT_EQ(colonne(oe::COL_NUMERO), (QStringList{"111", "222"}));
    e.date_fin->definir_iso(jour(5));
    emit e.date_fin->modifiee();
    // The end date is included: 111 falls due exactly on day 5.
    EXPECT_EQ(colonne(oe::COL_NUMERO), QStringList{"111"});
    // Start on day 6 with an end on day 5: a reversed period gives an empty table, not an error.
    e.date_debut->definir_iso(jour(6));
    emit e.date_debut->modifiee();
    EXPECT_EQ(e.tableau->rowCount(), 0);
    // With no rows the total is still written, while the late and upcoming parts disappear.
    EXPECT_EQ(e.resume->text(), "0 titre(s)   ·   Total 0,00 DH");

    // Tri par client décroissant gardé au rafraîchissement
    e.filtre_periode->setChecked(false);
    e.tableau->sortByColumn(oe::COL_CLIENT, Qt::DescendingOrder);
    e.rafraichir();
    EXPECT_EQ(e.tableau->horizontalHeader()->sortIndicatorSection(), oe::COL_CLIENT);
    EXPECT_EQ(e.tableau->horizontalHeader()->sortIndicatorOrder(), Qt::DescendingOrder);
    // Just the end of the list is pinned to DUPONT, leaving open which of the two accented names
    // comes first.
    EXPECT_NE(colonne(oe::COL_CLIENT).first(), "DUPONT");
    EXPECT_EQ(colonne(oe::COL_CLIENT).last(), "DUPONT");
}

TEST_F(Echeancier, CellulesCouleursEtResume)
{
    const qint64 c = ajouter_client("Alpha");
    const qint64 i = impaye(c, "77", 5000);
    // Partial settlement: 5000 less 2000 leaves 3000, the amount the row must show, while its
    // state recalls the original 5000.
    depot::regler_impaye(i, 2000, "Espèce", jour(0));
    cheque(c, "1", 100, -3);
    cheque(c, "2", 40, 7);
    OngletEcheancier &e = ouvrir();
    e.vue->setCurrentText("Tous");
    const int r = rang_de("77");
    ASSERT_GE(r, 0);
    EXPECT_EQ(e.tableau->item(r, oe::COL_MONTANT)->text().trimmed(), "3 000,00");
    EXPECT_EQ(e.tableau->item(r, oe::COL_ETAT)->text(), "Impayé (reste sur 5 000,00 DH)");
    const QColor alerte = app::ui::widgets::couleur("alerte");
    const QColor proche = app::ui::widgets::couleur("proche");
    // An unpaid row takes the alert colour even though it has no delay.
    EXPECT_EQ(e.tableau->item(r, oe::COL_CLIENT)->foreground().color(), alerte);
    EXPECT_EQ(e.tableau->item(rang_de("1"), oe::COL_DELAI)->text(), "en retard de 3 j");
    EXPECT_EQ(e.tableau->item(rang_de("1"), oe::COL_MODE)->foreground().color(), alerte);
    EXPECT_EQ(e.tableau->item(rang_de("2"), oe::COL_MODE)->foreground().color(), proche);
    // The due date cell also carries a map describing its title under this role, so the row can be
    // identified without reading the displayed texts.
    const QVariantMap resume = e.tableau->item(rang_de("2"), oe::COL_ECHEANCE)->data(Qt::UserRole + 3).toMap();
    EXPECT_EQ(resume.value("numero").toString(), "2");
    EXPECT_EQ(resume.value("echeance").toString(), jour(7));
    // Total 3000 + 100 + 40 = 3140. The unpaid remainder counts in the total but in neither
    // coloured part, which hold the title 3 days late (100) and the one due in 7 days (40).
    EXPECT_EQ(e.resume->text(), "3 titre(s)   ·   Total 3 140,00 DH   ·   <span style='color:" + alerte.name() +
                                    "'><b>1 en retard (100,00 DH)</b></span>   ·   <span style='color:" +
                                    proche.name() + "'>1 à échéance sous 7 jours (40,00 DH)</span>");

    // Délai trié : le plus en retard d'abord, sans délai à la fin
    e.tableau->sortByColumn(oe::COL_DELAI, Qt::AscendingOrder);
    // Sorting must follow the number of days, -3 then 7 then none. Sorting by text would put "dans
    // 7 j" ahead of "en retard de 3 j", and the empty delay first.
    EXPECT_EQ(colonne(oe::COL_NUMERO), (QStringList{"1", "2", "77"}));
}

TEST_F(Echeancier, BoutonSelonLaLigneEtLeCompte)
{
    const qint64 c = ajouter_client("Alpha");
    cheque(c, "1", 100, 3);
    impaye(c, "2", 50);
    // A cashing with the same mode, number, amount and due date as cheque 1 marks that cheque as
    // cashed.
    depot::creer_operation(c, {{"type_operation", "Encaissement"}, {"date_operation", jour(0)},
                               {"mode_paiement", "Chèque à échéance"}, {"numero_cheque", "1"},
                               {"montant_paye", 100.0}, {"date_echeance", jour(3)},
                               {"date_encaissement", jour(0)}});
    cheque(c, "3", 10, 3);
    OngletEcheancier &e = ouvrir();
    e.vue->setCurrentText("Tous");
    selectionner("1");
    // A row with nothing to do keeps the cashing label but is disabled, and the tooltip says what
    // to choose.
    EXPECT_EQ(e.bouton_regle->text(), "Encaisser…");
    EXPECT_FALSE(e.bouton_regle->isEnabled());
    EXPECT_EQ(e.bouton_regle->toolTip(), "Choisissez un chèque ou un effet en attente, ou un impayé.");
    selectionner("2");
    EXPECT_EQ(e.bouton_regle->text(), "Marquer réglé");
    EXPECT_TRUE(e.bouton_regle->isEnabled());
    selectionner("3");
    EXPECT_TRUE(e.bouton_regle->isEnabled());

    compte("lecture_seule");
    // Row 3 is current at this point, so starting from 1 changes the current row at each step and
    // makes the button follow the new role. Rows 2 and 3 were enabled before it.
    for (const QString numero : {"1", "2", "3"}) {
        selectionner(numero);
        EXPECT_FALSE(e.bouton_regle->isEnabled()) << numero.toStdString();
    }
}

TEST_F(Echeancier, EncaisserOuRevenuImpaye)
{
    const qint64 c = ajouter_client("Alpha");
    cheque(c, "1234", 500, -2);
    cheque(c, "99", 70, 2, "Effet");
    OngletEcheancier &e = ouvrir();
    selectionner("1234");
    guichet.traiter([](QWidget *w) { w->close(); });  // Échap : rien
    e.action_titre();
    EXPECT_EQ(compter("SELECT COUNT(*) FROM operations"), 2);
    EXPECT_EQ(fenetre->alertes, 0);
    // The date is left alone, so the cashing must be recorded as of today.
    guichet.traiter([](QWidget *w) { qobject_cast<oe::DialogueEncaissementTitre *>(w)->bouton_encaisse->click(); });
    e.action_titre();
    const auto encaissement = conn().premiere_ligne(
        "SELECT * FROM operations WHERE type_operation = 'Encaissement'", {});
    // Without a row the reads below would have nothing to work on, hence ASSERT and not EXPECT.
    ASSERT_TRUE(encaissement);
    const Enregistrement l = encaissement->enregistrement();
    EXPECT_EQ(l.valeur("mode_paiement").toString(), "Chèque à échéance");
    EXPECT_EQ(l.valeur("numero_cheque").toString(), "1234");
    EXPECT_DOUBLE_EQ(l.valeur("montant_paye").toDouble(), 500.0);
    // The due date is copied from the cheque, whereas the cashing and operation dates both take
    // the day chosen in the dialogue.
    EXPECT_EQ(l.valeur("date_echeance").toString(), jour(-2));
    EXPECT_EQ(l.valeur("date_encaissement").toString(), jour(0));
    EXPECT_EQ(l.valeur("date_operation").toString(), jour(0));
    // The table was refreshed after the write: 1234 is no longer pending and leaves the view.
    EXPECT_EQ(colonne(oe::COL_NUMERO), QStringList{"99"});
    EXPECT_EQ(fenetre->alertes, 1);

    selectionner("99");
    guichet.traiter([](QWidget *w) {
        auto *d = qobject_cast<oe::DialogueEncaissementTitre *>(w);
        // Yesterday instead of the default shows that the chosen date goes into both date_impaye
        // and date_operation.
        d->date->setDate(QDate::currentDate().addDays(-1));
        d->bouton_impaye->click();
    });
    e.encaisser();
    const auto retour = conn().premiere_ligne("SELECT * FROM operations WHERE type_operation = 'Impayé'", {});
    ASSERT_TRUE(retour);
    EXPECT_EQ(retour->enregistrement().valeur("date_impaye").toString(), jour(-1));
    EXPECT_EQ(retour->enregistrement().valeur("date_operation").toString(), jour(-1));
    // Returned unpaid, 99 leaves the pending view and turns up under "Impayés".
    EXPECT_EQ(e.tableau->rowCount(), 0);
    e.vue->setCurrentText("Impayés");
    EXPECT_EQ(colonne(oe::COL_NUMERO), QStringList{"99"});
    // One recalculation per write: the closed dialogue added none, the cashing and the return one
    // each.
    EXPECT_EQ(fenetre->alertes, 2);
    EXPECT_TRUE(guichet.vues().isEmpty());
}

TEST_F(Echeancier, DejaEncaisseEtMoisClotureNEcriventRien)
{
    const qint64 c = ajouter_client("Alpha");
    cheque(c, "1234", 500, 3);
    cheque(c, "55", 80, 3);
    OngletEcheancier &e = ouvrir();
    // Encaissé ailleurs entre-temps
    depot::creer_operation(c, {{"type_operation", "Encaissement"}, {"date_operation", jour(0)},
                               {"mode_paiement", "Chèque à échéance"}, {"numero_cheque", "1234"},
                               {"montant_paye", 500.0}, {"date_echeance", jour(3)},
                               {"date_encaissement", jour(0)}});
    // Counted after the outside cashing, so any later difference could come only from the tab.
    const qint64 avant = compter("SELECT COUNT(*) FROM operations");
    // The tab has not been refreshed, so 1234 is still displayed and can be selected although it
    // is already cashed.
    selectionner("1234");
    guichet.traiter([](QWidget *w) { qobject_cast<oe::DialogueEncaissementTitre *>(w)->bouton_encaisse->click(); });
    e.encaisser();
    EXPECT_EQ(guichet.titres(), QStringList{"Déjà encaissé"});
    EXPECT_EQ(guichet.vues()[0].texte, "Le titre n° 1234 est déjà encaissé.");
    // Nothing is written, yet the table is reread so that the outdated row goes away.
    EXPECT_EQ(colonne(oe::COL_NUMERO), QStringList{"55"});
    EXPECT_EQ(compter("SELECT COUNT(*) FROM operations"), avant);
    EXPECT_EQ(fenetre->alertes, 0);

    // Mois clôturé : refus montré, ni écriture ni rafraîchissement
    const QDate mois_passe = QDate::currentDate().addMonths(-1);
    depot::cloturer_mois(mois_passe.year(), mois_passe.month());
    // Forgets the "Déjà encaissé" message, so that the checks below see the second refusal alone.
    guichet.oublier();
    selectionner("55");
    guichet.traiter([&](QWidget *w) {
        auto *d = qobject_cast<oe::DialogueEncaissementTitre *>(w);
        // The first of the month exists in every month and surely falls inside the closed one.
        d->date->setDate(QDate(mois_passe.year(), mois_passe.month(), 1));
        d->bouton_encaisse->click();
    });
    e.encaisser();
    EXPECT_EQ(guichet.titres(), QStringList{"Période clôturée"});
    // The rest of the text names a month that depends on the day of the run, so the start alone is
    // compared.
    EXPECT_TRUE(guichet.vues()[0].texte.startsWith("Le mois de ")) << guichet.vues()[0].texte.toStdString();
    EXPECT_EQ(compter("SELECT COUNT(*) FROM operations"), avant);
    // The selection stays on 55, as there was no refresh to lose it.
    EXPECT_EQ(e.tableau->currentRow(), rang_de("55"));
    EXPECT_EQ(fenetre->alertes, 0);
}

TEST_F(Echeancier, MarquerRegleParLeDialogueDeReglement)
{
    const qint64 c = ajouter_client("Alpha");
    const qint64 i = impaye(c, "8", 300);
    OngletEcheancier &e = ouvrir();
    e.vue->setCurrentText("Impayés");
    selectionner("8");
    guichet.traiter([](QWidget *w) { w->close(); });
    e.action_titre();
    EXPECT_EQ(fenetre->alertes, 0);
    guichet.traiter([](QWidget *w) {
        auto *d = qobject_cast<app::ui::dialogue_reglement_impaye::DialogueReglementImpaye *>(w);
        ASSERT_NE(d, nullptr);
        // Validated with the dialogue's proposed values, which settle the whole 300: the remainder
        // drops to 0.
        d->_valider();
    });
    e.action_titre();
    EXPECT_EQ(depot::reste_impaye(i).reste, 0.0);
    EXPECT_EQ(e.tableau->rowCount(), 0);
    EXPECT_EQ(fenetre->alertes, 1);
    // The settled title has left the view, so no row remains for the button to act on.
    EXPECT_FALSE(e.bouton_regle->isEnabled());
}

TEST_F(Echeancier, NombreEnRetardEtMontrer)
{
    const qint64 c = ajouter_client("Alpha");
    const qint64 archive = ajouter_client("Zoé", {{"actif", 0}});
    cheque(c, "hier", 10, -1);
    cheque(c, "auj", 20, 0);
    cheque(c, "j7", 30, 7);
    cheque(c, "j8", 40, 8);
    cheque(archive, "vieux", 50, -4);
    OngletEcheancier &e = ouvrir();
    // A search that matches nothing and the archive box both change the table, but not the count:
    // it still finds "hier" alone and ignores the archived "vieux".
    e.recherche->setText("rien de tel");
    e.inclure_archives->setChecked(true);
    EXPECT_EQ(e.nombre_en_retard(), 1);

    e.tableau->sortByColumn(oe::COL_MONTANT, Qt::DescendingOrder);
    // "auj" (day 0) and "j7" (day 7) are counted; "j8" is just past the limit. The search is
    // cleared, otherwise it would hide them.
    EXPECT_EQ(e.montrer("proche"), 2);
    EXPECT_TRUE(e.recherche->text().isEmpty());
    // The first match in displayed order becomes current. By descending amount, "j7" (30) comes
    // before "auj" (20).
    EXPECT_EQ(e.tableau->currentRow(), rang_de("j7"));
    EXPECT_TRUE(e.tableau->item(rang_de("auj"), oe::COL_CLIENT)->font().bold());
    EXPECT_FALSE(e.tableau->item(rang_de("j8"), oe::COL_CLIENT)->font().bold());
    EXPECT_EQ(e.montrer("retard"), 2);  // l'archivé compte ici, pas dans l'alerte
    EXPECT_EQ(e.nombre_en_retard(), 1);

    // The view changes even when there is nothing to show.
    EXPECT_EQ(e.montrer("impayes"), 0);
    EXPECT_EQ(e.vue->currentText(), "Impayés");
}

TEST_F(Echeancier, NombreEnRetardRecompteSeulementApresUneEcriture)
{
    const qint64 c = ajouter_client("Alpha");
    cheque(c, "hier", 10, -1);
    OngletEcheancier &e = ouvrir();
    EXPECT_EQ(e.nombre_en_retard(), 1);
    {
        // Rien d'écrit : le compte gardé sert, sans relire l'échéancier.
        tests::CompteurRequetes compteur(conn());
        EXPECT_EQ(e.nombre_en_retard(), 1);
        EXPECT_EQ(e.nombre_en_retard(), 1);
        // SQLite's data_version changes when another connection commits to the database, so this
        // small query is enough to know whether the kept count is still good.
        for (const QString &requete : compteur.requetes())
            EXPECT_TRUE(requete.startsWith("PRAGMA data_version")) << requete.toStdString();
    }

    // Written on the test's own connection, whose commits do not move its own data_version: the
    // change has to be noticed by another route.
    cheque(c, "avant-hier", 20, -2);
    EXPECT_EQ(e.nombre_en_retard(), 2);

    // Écrit par la connexion d'un autre fil (synchronisation).
    sur_un_autre_fil([&] { cheque(c, "semaine", 30, -7); });
    EXPECT_EQ(e.nombre_en_retard(), 3);

    // Le compte suit aussi un titre qui sort du retard.
    const qint64 demain = cheque(c, "demain", 40, 1);
    EXPECT_EQ(e.nombre_en_retard(), 3);
    // Direct SQL, bypassing the depot: the due date moves from tomorrow to three days ago, which
    // takes the count from 3 to 4 once committed.
    tests::ecrire(conn(), "UPDATE operations SET date_echeance = ? WHERE id = ?", {jour(-3), demain});
    conn().valider();
    EXPECT_EQ(e.nombre_en_retard(), 4);
}

TEST_F(Echeancier, PageImprimee)
{
    const qint64 b = ajouter_client("bravo");
    const qint64 a = ajouter_client("Alpha");
    const qint64 i = impaye(a, "77", 5000);
    depot::regler_impaye(i, 2000, "Espèce", jour(0));
    cheque(b, "1", 100, -5);
    cheque(a, "2", 40, -5);
    cheque(a, "3", 60, 3);
    OngletEcheancier &e = ouvrir();
    e.vue->setCurrentText("Tous");
    // A table order opposite to the expected one shows that the page sorts for itself.
    e.tableau->sortByColumn(oe::COL_CLIENT, Qt::DescendingOrder);
    const QString html = e.html_impression();
    EXPECT_TRUE(html.contains("Échéancier"));
    EXPECT_TRUE(html.contains("Tous — 4 titre(s)"));
    // Par échéance puis nom sans casse : Alpha avant bravo le même jour
    const qsizetype p2 = html.indexOf(">2<"), p1 = html.indexOf(">1<"), p3 = html.indexOf(">3<");
    // indexOf gives -1 for a missing text. Once p2 is known to be found, the two strict
    // comparisons also prove that 1 and 3 are on the page.
    ASSERT_GE(p2, 0);
    EXPECT_LT(p2, p1);
    EXPECT_LT(p1, p3);
    // The page gives the original amount of the unpaid title, without the "reste sur" wording used
    // in the table.
    EXPECT_TRUE(html.contains("5 000,00 DH"));
    EXPECT_TRUE(html.contains("⚠ en retard de 5 j"));
    EXPECT_TRUE(html.contains("dans 3 j"));
    // The warning sign is kept for late titles.
    EXPECT_FALSE(html.contains("⚠ dans"));
    EXPECT_FALSE(html.contains("reste sur"));

    e.date_debut->definir_iso("2026-03-01");
    e.filtre_periode->setChecked(true);
    e.date_debut->definir_iso("2026-03-01");
    const QString periode = e.html_impression();
    // A missing bound is printed as "…", here for the end and below for the start.
    EXPECT_TRUE(periode.contains(" titre(s) — Échéance du 01/03/2026 au …")) << periode.toStdString();
    e.date_debut->definir_iso("");
    // No modifiee follows: the page must take up the current bounds when it is built.
    e.date_fin->definir_iso("2026-03-31");
    EXPECT_TRUE(e.html_impression().contains("Échéance du … au 31/03/2026"));

    e.filtre_periode->setChecked(false);
    e.recherche->setText("personne");
    const QString vide = e.html_impression();
    EXPECT_TRUE(vide.contains("Tous — 0 titre(s)"));
    EXPECT_TRUE(vide.contains("Aucune ligne à afficher."));
}

TEST_F(Echeancier, OuvrirLaFiche)
{
    const qint64 c = ajouter_client("Alpha");
    cheque(c, "1", 100, 3);
    OngletEcheancier &e = ouvrir();
    QSignalSpy ouverts(&e, &OngletEcheancier::client_ouvert);
    // Row -1 removes the current cell, so the action has no title to work from.
    e.tableau->setCurrentCell(-1, -1);
    e.ouvrir_fiche();
    EXPECT_EQ(guichet.titres(), QStringList{"Aucune sélection"});
    selectionner("1");
    emit e.tableau->cellDoubleClicked(0, 0);
    // Exactly one signal: the attempt without a selection emitted none, and the double click
    // emitted one with the client's id.
    ASSERT_EQ(ouverts.count(), 1);
    EXPECT_EQ(ouverts[0][0].toLongLong(), c);
}

#include "test_onglet_echeancier.moc"
