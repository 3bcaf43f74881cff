// Fiche client : vocabulaire des colonnes, clé des titres, page vide, boutons
// et menus, verrou de lecture seule, boîtes de redépôt et d'annulation de BL.
#include "app/ui/onglet_fiche_client.h"

#include "app/config.h"
#include "app/dates.h"
#include "app/depot_parametres.h"
#include "app/depot_test.h"
#include "app/ui/dialogue_livrer_commandes.h"
#include "app/ui/scan_ui.h"
#include "app/ui/widgets.h"
#include "support/guichet.h"
#include "serveur_reseau.h"
#include "support/ecriture_test.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QJsonObject>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace fc = app::ui::onglet_fiche_client;
namespace config = app::config;
using commun::Enregistrement;
using fc::OngletFicheClient;

namespace {

// --- Vocabulaire ---

TEST(VocabulaireFiche, ColonnesEtLeursEntetes)
{
    // Each header sits at the same index as its key in COLONNES, so this list also fixes the
    // display order. Index 9 pairs "N° chèque/effet" with numero_cheque. Inserting a column in the
    // middle shifts every later index, including the fixed ones checked here and in the page
    // tests.
    const QStringList entetes{
        "Date",          "N° BL",           "Type",      "Activité",        "Article",           "Métrage",
        "Prix unitaire", "Montant",         "Mode paiement", "N° chèque/effet", "Échéance",     "Montant payé",
        "Statut",        "Solde client (DH)", "Instance (DH)", "Type livraison", "Type remise",   "Remise",
        "Date impayé",   "Encaissement",    "Notes"};
    // Fatal on purpose: the loop below indexes entetes with i, so a COLONNES longer than 21 would
    // read past the end of that list instead of failing cleanly.
    ASSERT_EQ(fc::COLONNES.size(), 21);
    EXPECT_EQ(fc::COLONNES.indexOf("numero_cheque"), 9);
    EXPECT_EQ(fc::COLONNES.indexOf(fc::CLE_SOLDE), 13);
    EXPECT_EQ(fc::COLONNES.indexOf(fc::CLE_INSTANCE), 14);
    EXPECT_EQ(fc::COLONNES.indexOf("notes"), 20);
    EXPECT_EQ(fc::CLE_SOLDE, "solde_client");
    EXPECT_EQ(fc::CLE_INSTANCE, "instance");
    for (int i = 0; i < fc::COLONNES.size(); ++i) {
        ASSERT_TRUE(fc::LIBELLES_COLONNES().contient(fc::COLONNES[i])) << i;
        EXPECT_EQ(fc::LIBELLES_COLONNES()[fc::COLONNES[i]], entetes[i]) << i;
    }
    // Les 19 champs du formulaire, dans leur ordre, plus les deux soldes
    QStringList champs = fc::COLONNES;
    // Taking out the two balance keys leaves 21 - 2 = 19 keys to match against the form fields.
    // The comparison goes through sets, so it catches a missing or extra field but says nothing
    // about order.
    champs.removeAll(fc::CLE_SOLDE);
    champs.removeAll(fc::CLE_INSTANCE);
    EXPECT_EQ(QSet<QString>(champs.begin(), champs.end()),
              QSet<QString>(config::TOUS_LES_CHAMPS.begin(), config::TOUS_LES_CHAMPS.end()));
    // The source field has a label (checked in the next test) but must not become a visible
    // column.
    EXPECT_FALSE(fc::COLONNES.contains(config::CHAMP_SOURCE));
}

TEST(VocabulaireFiche, LibellesCopiesSansToucherCeuxDeLApplication)
{
    // The card's labels are the application's 27 plus the two balance keys, hence 29.
    // LIBELLES_COLONNES() is called before config's table is inspected, so if building the merged
    // table wrote into the shared one, the 27 and the two absence checks below would fail.
    EXPECT_EQ(fc::LIBELLES_COLONNES().taille(), 29);
    EXPECT_EQ(config::LIBELLES_CHAMPS.taille(), 27);
    EXPECT_FALSE(config::LIBELLES_CHAMPS.contient(fc::CLE_SOLDE));
    EXPECT_FALSE(config::LIBELLES_CHAMPS.contient(fc::CLE_INSTANCE));
    // Labels are kept even for keys that have no column in the table, such as these two.
    EXPECT_EQ(fc::LIBELLES_COLONNES()["source"], "Source");
    EXPECT_EQ(fc::LIBELLES_COLONNES()["instance_initiale"], "Instance initiale");
}

TEST(VocabulaireFiche, ChampsNumeriquesEtTypesProposes)
{
    // Compared as a set, so the order of these keys carries no meaning.
    EXPECT_EQ(fc::CHAMPS_NUMERIQUES,
              (QSet<QString>{"metrage", "prix_unitaire", "remise", "montant_livraison", "montant_paye"}));
    // La liste de l'application elle-même, pas une copie
    EXPECT_EQ(&fc::TYPES_PROPOSES_NOUVELLE, &config::TYPES_OPERATION_NOUVELLE);
    // The default must belong to the offered list, otherwise a new operation would start on a type
    // that the list does not contain. Deliveries are deliberately not among the offered types.
    EXPECT_EQ(fc::TYPE_DEFAUT_NOUVELLE, "Paiement");
    EXPECT_TRUE(fc::TYPES_PROPOSES_NOUVELLE.contains(fc::TYPE_DEFAUT_NOUVELLE));
    EXPECT_FALSE(fc::TYPES_PROPOSES_NOUVELLE.contains(config::TYPE_LIVRAISON));
    // Thousands are grouped, the decimal separator is a comma, and the fraction is padded to two
    // digits: 1234.5 gives 34,50 after the group separator, not 34,5.
    EXPECT_EQ(fc::_deux_decimales(1234.5), "1 234,50");
}

// Builds an operation holding just the two fields the key reads. An invalid QVariant leaves the
// field out entirely, whereas a typed null or an empty string is stored, which lets the tests tell
// an absent field from a null or an empty one.
Enregistrement titre(const QVariant &mode, const QVariant &numero)
{
    Enregistrement op;
    if (mode.isValid())
        op.definir("mode_paiement", mode);
    if (numero.isValid())
        op.definir("numero_cheque", numero);
    return op;
}

TEST(CleTitre, ModeEtNumeroReplies)
{
    // A QVariant built from a type alone is valid but null, so titre() does store it. This stands
    // for a field that is present with no value, unlike the default QVariant() used two lines
    // below.
    const QVariant nul = QVariant(QMetaType::fromType<QString>());
    // The separator stays even when both parts are empty, so absent, null and empty values all
    // give the same key "|". Code that wants to know whether an operation carries a title has to
    // compare with "|", not with an empty string.
    EXPECT_EQ(fc::_cle_titre(Enregistrement{}), "|");
    EXPECT_EQ(fc::_cle_titre(titre(nul, nul)), "|");
    EXPECT_EQ(fc::_cle_titre(titre(QVariant(), QVariant())), "|");
    EXPECT_EQ(fc::_cle_titre(titre("", "")), "|");

    struct Cas {
        QVariant mode_a, numero_a, mode_b, numero_b;
        bool meme;
    };
    // Outer spaces and letter case are ignored, but an inner space counts: "12 a" differs from
    // "12a". The mode is part of the key, so cheque 12 at sight is not cheque 12 at term.
    // "STRASSE" must equal "straße", which toLower() alone would not give, and a number stored as
    // 123 must match the text "123".
    const QList<Cas> cas{
        {" Chèque à vue ", " 12a ", "chèque à vue", "12A", true},
        {"Chèque à vue", "12 a", "Chèque à vue", "12a", false},
        {"Chèque à vue", "12", "Chèque à échéance", "12", false},
        {"Effet", "STRASSE", "effet", "straße", true},
        {"Effet", 123, "Effet", "123", true},
    };
    for (const Cas &c : cas) {
        SCOPED_TRACE((c.mode_a.toString() + "/" + c.numero_a.toString()).toStdString());
        EXPECT_EQ(fc::_cle_titre(titre(c.mode_a, c.numero_a)) == fc::_cle_titre(titre(c.mode_b, c.numero_b)),
                  c.meme);
    }
    // Worked example of the full format: both parts are trimmed and folded, then joined by "|",
    // with the mode first. The accents are kept.
    EXPECT_EQ(fc::_cle_titre(titre(" Chèque à vue ", " 12a ")), "chèque à vue|12a");
    // Ni le montant, ni l'échéance, ni le type n'en font partie
    Enregistrement paiement = titre("Effet", "7");
    // A payment and its unpaid counterpart share a title even when amount, due date and type
    // differ. Adding one of those fields to the key would separate the two lines of the same
    // cheque or bill.
    paiement.definir("montant_paye", 100.0);
    paiement.definir("type_operation", "Paiement");
    Enregistrement impaye = titre("Effet", "7");
    impaye.definir("montant_paye", 250.0);
    impaye.definir("date_echeance", "2026-04-01");
    impaye.definir("type_operation", "Impayé");
    EXPECT_EQ(fc::_cle_titre(paiement), fc::_cle_titre(impaye));
}

// --- Page ---

class PageFiche : public tests::BaseClientPrete {
protected:
    void TearDown() override
    {
        // The active session is global to the process. Without this reset, a role set by compte()
        // would stay in force for the pages built by the following tests.
        serveur_reseau::definir_session_active(nullptr);
        tests::BaseClientPrete::TearDown();
    }

    static void compte(const QString &role)
    {
        // Installs a session carrying the given role. The tests call it before constructing the
        // page, because they check the locks on a freshly built page and not on one whose role
        // changes afterwards.
        serveur_reseau::definir_session_active(std::make_shared<serveur_reseau::Session>(
            QStringLiteral("http://127.0.0.1:8091"), QStringLiteral("jeton"),
            QJsonObject{{QStringLiteral("nom_utilisateur"), QStringLiteral("test")}, {QStringLiteral("role"), role}},
            true));
    }

    static QStringList entetes(QTableWidget *t)
    {
        // Reads the header items really installed in the table, so it can be compared with
        // _entetes_colonnes() without both sides coming from the same call.
        QStringList textes;
        for (int i = 0; i < t->columnCount(); ++i)
            textes << t->horizontalHeaderItem(i)->text();
        return textes;
    }

    // Le menu ouvert (ce qui le reconstruit) : textes des entrées, « | » pour un séparateur
    static QStringList entrees(QPushButton *bouton)
    {
        // This helper returns a value, so a fatal ASSERT cannot be used in it. The non-fatal check
        // is followed by an explicit return, and the caller then compares against an empty list.
        QMenu *menu = bouton->menu();
        EXPECT_NE(menu, nullptr);
        if (!menu)
            return {};
        // Emitting the signal triggers the rebuild without putting a popup on screen, so no window
        // has to be closed afterwards. Reading actions() without it could return entries from an
        // earlier state.
        emit menu->aboutToShow();
        QStringList textes;
        for (QAction *a : menu->actions())
            textes << (a->isSeparator() ? QStringLiteral("|") : a->text());
        return textes;
    }

    // Les seize boutons verrouillés pour un compte en lecture seule
    static QList<QPushButton *> verrouilles(OngletFicheClient &p)
    {
        // The order matters: the read-only test pairs the buttons of two different pages by index
        // in this list. A new write button must be added here, and the expected count of 16 in
        // that test raised with it.
        return {p.bouton_bon,          p.bouton_nouveau,        p.bouton_paiements,         p.bouton_modifier,
                p.bouton_modifier_bon, p.bouton_supprimer,      p.bouton_regle,             p.bouton_completer,
                p.bouton_representer,  p.bouton_bon_retour,     p.bouton_annuler_bl,        p.bouton_retablir_bl,
                p.bouton_nouveau_devis, p.bouton_nouvelle_commande, p.bouton_livrer_commandes, p.bouton_scanner};
    }
    static QList<QPushButton *> de_lecture(OngletFicheClient &p)
    {
        // Buttons that a read-only account keeps. Their state is compared with a page built
        // without a session, not with "enabled", because printing a BL or an invoice is disabled
        // there too while no row is chosen.
        return {p.bouton_releve,      p.bouton_bl,     p.bouton_facture, p.bouton_historique,
                p.bouton_voir_pieces, p.bouton_images_scannees, p.bouton_retour};
    }
};

TEST_F(PageFiche, PageVideALaConstruction)
{
    // Declared before the page so that it is already recording while the constructor runs. The
    // last check of this test relies on that to prove that no box was opened.
    tests::Guichet guichet;
    OngletFicheClient page;
    EXPECT_EQ(page.nom->text(), "Aucun client sélectionné");
    EXPECT_EQ(page.nom->styleSheet(), "font-size: 17px; font-weight: bold;");
    // The three amounts start with the style of a zero balance, taken from the same function
    // rather than copied, so a change of colours does not break this test.
    for (QLabel *montant : {page.solde, page.instance, page.impaye}) {
        EXPECT_EQ(montant->text(), "0,00 DH");
        EXPECT_EQ(montant->styleSheet(), app::ui::widgets::style_solde(0.0));
    }
    EXPECT_EQ(page.titre_solde->text(), "Solde client");
    EXPECT_EQ(page.titre_instance->text(), "Instance");
    EXPECT_EQ(page.titre_impaye->text(), "Total impayé");
    // Empty labels and not placeholders: with no client loaded, nothing may suggest that there is
    // information to read.
    for (QLabel *vide : {page.coordonnees, page.legende, page.report, page.avertissement, page.detail_impaye})
        EXPECT_TRUE(vide->text().isEmpty());
    EXPECT_EQ(page.detail_impaye->textFormat(), Qt::RichText);
    EXPECT_EQ(page.detail_impaye->textInteractionFlags(), Qt::LinksAccessibleByMouse);
    EXPECT_FALSE(page.client_id.has_value());
    EXPECT_FALSE(page._actualisation);
    EXPECT_TRUE(page._titre_en_evidence.isEmpty());

    EXPECT_FALSE(page.filtre_periode->isChecked());
    EXPECT_EQ(page.filtre_periode->text(), "Filtrer par période");
    for (auto *champ : {page.date_debut, page.date_fin}) {
        EXPECT_TRUE(champ->valeur_iso().isEmpty());
        EXPECT_FALSE(champ->isEnabled());
    }
    EXPECT_EQ(page.bouton_mois->text(), "Ce mois");
    EXPECT_EQ(page.bouton_annee->text(), "Cette année");

    ASSERT_EQ(page.tri->count(), 3);
    EXPECT_EQ(page.tri->currentIndex(), 0);
    const QStringList textes{"Date de l'opération", "Échéance : la plus proche d'abord",
                             "Échéance : la plus ancienne d'abord"};
    // The sort key lives in the item data and the text is only for display, so the wording can
    // change without touching the sort as long as these three keys stay.
    const QStringList donnees{"date", "echeance_desc", "echeance_asc"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(page.tri->itemText(i), textes[i]);
        EXPECT_EQ(page.tri->itemData(i).toString(), donnees[i]);
    }
    EXPECT_EQ(page.tri->toolTip(), "Les lignes sans échéance sont placées à la fin.");

    QTableWidget *t = page.tableau;
    EXPECT_EQ(t->rowCount(), 0);
    EXPECT_EQ(entetes(t), page._entetes_colonnes());
    EXPECT_EQ(entetes(t)[5], "Métrage");
    EXPECT_EQ(entetes(t)[13], "Solde client (DH)");
    EXPECT_EQ(t->selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_EQ(t->selectionMode(), QAbstractItemView::SingleSelection);
    EXPECT_EQ(t->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_TRUE(t->alternatingRowColors());
    // The page is not shown in this test, so isVisible() would be false for any child.
    // isVisibleTo() asks whether the header would appear if the page did, which is the real
    // question here.
    EXPECT_FALSE(t->verticalHeader()->isVisibleTo(&page));
    EXPECT_FALSE(t->isSortingEnabled());
    EXPECT_EQ(t->horizontalHeader()->sectionResizeMode(7), QHeaderView::ResizeToContents);
    // Column 0 has the band delegate and column 9, numero_cheque, the linked number delegate. Both
    // are set by index, so moving a column in COLONNES means moving its delegate. qobject_cast
    // gives null for a delegate of another class, hence the fatal checks before using them.
    auto *bande = qobject_cast<app::ui::widgets::DelegueBande *>(t->itemDelegateForColumn(0));
    auto *lie = qobject_cast<app::ui::widgets::DelegueNumeroLie *>(t->itemDelegateForColumn(9));
    ASSERT_NE(bande, nullptr);
    ASSERT_NE(lie, nullptr);
    // A view does not take ownership of the delegates given to it. Having the table as parent is
    // what frees them along with it.
    EXPECT_EQ(bande->parent(), t);
    EXPECT_EQ(lie->parent(), t);
    // Null means that no delegate was set for this column, so it falls back to the table's default
    // one.
    EXPECT_EQ(t->itemDelegateForColumn(1), nullptr);
    // La construction n'ouvre aucune boîte
    EXPECT_TRUE(guichet.vues().isEmpty());
}

TEST_F(PageFiche, ColonneDuMetrageSelonLUniteDeTravail)
{
    // The setting is written before the page is built, since the headers are read straight after
    // construction. Only the label at index 5 is expected to change; the neighbouring unit price
    // keeps its own.
    app::depot::definir_parametre("unite_travail", "quantite");
    OngletFicheClient page;
    EXPECT_EQ(entetes(page.tableau)[5], "Quantité");
    EXPECT_EQ(page._entetes_colonnes()[6], "Prix unitaire");
}

TEST_F(PageFiche, RangeeVisibleEtBoutonsDesMenus)
{
    OngletFicheClient page;
    page.resize(1200, 700);
    page.show();
    // isVisible() is true only for a widget whose window is shown, so the visibility checks below
    // would mean nothing before this wait has succeeded.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));

    // Les boutons de la rangée, dans l'ordre, qu'ils soient visibles ou non
    QLayout *actions = page.layout()->itemAt(3)->layout();
    // The row of buttons is found by position, as the fourth item of the page's main layout.
    // Adding or removing a section above it shifts that index, and layout() gives null when the
    // item is a widget, so this check reports the move instead of crashing.
    ASSERT_NE(actions, nullptr);
    QStringList rangee, visibles;
    // Spacers and stretches have no widget and are skipped. A widget that is not a button would
    // appear as an empty string in rangee, which makes the comparison below fail.
    for (int i = 0; i < actions->count(); ++i)
        if (QWidget *w = actions->itemAt(i)->widget()) {
            auto *b = qobject_cast<QPushButton *>(w);
            rangee << (b ? b->text() : QString());
            if (w->isVisible())
                visibles << b->text();
        }
    EXPECT_EQ(visibles, (QStringList{"Nouveau bon de livraison", "Nouveaux paiements", "Nouvelle opération",
                                     "Scanner", "Plus"}));
    // Nine buttons are in the row but only the first five show while no row is selected. The last
    // four remain in the layout, hidden, so their place is fixed when they do appear.
    EXPECT_EQ(rangee, (QStringList{"Nouveau bon de livraison", "Nouveaux paiements", "Nouvelle opération",
                                   "Scanner", "Plus", "Modifier", "Bon de livraison", "Chèque impayé", "Supprimer"}));
    for (QWidget *cache : std::initializer_list<QWidget *>{page.bouton_modifier, page.menu_bl, page.menu_impaye,
                                                           page.bouton_supprimer})
        EXPECT_FALSE(cache->isVisible());

    // Les boutons des menus : à la page, hors de toute disposition, jamais montrés
    const QList<QPushButton *> des_menus{
        page.bouton_modifier_bon,   page.bouton_regle,        page.bouton_completer,         page.bouton_representer,
        page.bouton_releve,         page.bouton_bl,           page.bouton_facture,           page.bouton_historique,
        page.bouton_annuler_bl,     page.bouton_retablir_bl,  page.bouton_retour,            page.bouton_bon_retour,
        page.bouton_nouveau_devis,  page.bouton_nouvelle_commande, page.bouton_livrer_commandes, page.bouton_voir_pieces,
        page.bouton_images_scannees};
    // These buttons belong to the page and feed the menus, but no layout places them. If one were
    // shown, it would sit in the top left corner over the rest of the page, hence the check on
    // visibility as well as on both layouts.
    for (QPushButton *b : des_menus) {
        SCOPED_TRACE(b->text().toStdString());
        EXPECT_EQ(b->parentWidget(), &page);
        EXPECT_FALSE(b->isVisible());
        EXPECT_LT(actions->indexOf(b), 0);
        EXPECT_LT(page.layout()->indexOf(b), 0);
    }
    EXPECT_EQ(entrees(page.bouton_plus),
              (QStringList{"Nouveau bon de retour", "|", "Nouveau devis…", "Nouveau bon de commande…",
                           "Livrer des bons de commande…", "Voir les devis et commandes du client", "|",
                           "Imprimer le relevé", "Historique", "Documents scannés…", "|",
                           "Revenir à la liste des clients"}));
    EXPECT_EQ(page.bouton_plus->toolTip(), "Autres actions");
    // Checked a second time because entrees() has just had the menu rebuilt from these buttons,
    // and that must not make any of them appear.
    for (QPushButton *b : des_menus)
        EXPECT_FALSE(b->isVisible()) << b->text().toStdString();

    // Menus contextuels : leurs entrées marquées proposées seulement
    EXPECT_EQ(page.menu_bl->text(), "Bon de livraison");
    EXPECT_EQ(page.menu_bl->toolTip(), "");
    // boutons() gives the complete set in menu order, whether or not each entry is currently
    // offered. Annuler and Rétablir are therefore both listed.
    EXPECT_EQ(page.menu_bl->boutons(), (QList<QPushButton *>{page.bouton_modifier_bon, page.bouton_bl,
                                                              page.bouton_facture, page.bouton_annuler_bl,
                                                              page.bouton_retablir_bl}));
    EXPECT_EQ(page.menu_impaye->boutons(),
              (QList<QPushButton *>{page.bouton_representer, page.bouton_regle, page.bouton_completer}));

    // « Scanner » : aspect simple et son propre menu
    const QVariant role = page.bouton_scanner->property("role");
    // An empty role is not the same as no role: property() returns an invalid QVariant when the
    // property was never set, so both checks are needed to prove that it was set to an empty
    // string.
    EXPECT_TRUE(role.isValid());
    EXPECT_EQ(role.toString(), "");
    EXPECT_EQ(page.bouton_scanner->toolTip(),
              "Scanner un chèque, un effet ou un bon de livraison avec le téléphone");
    ASSERT_NE(page.bouton_scanner->menu(), nullptr);
    EXPECT_EQ(page.bouton_scanner->menu()->parent(), page.bouton_scanner);
    EXPECT_EQ(entrees(page.bouton_scanner),
              (QStringList{"Un chèque…", "Un effet (LCN)…", "Un bon de livraison…"}));
}

TEST_F(PageFiche, EtatsEtBullesDesBoutons)
{
    OngletFicheClient page;
    struct Cas {
        QPushButton *bouton;
        const char *texte;
        bool actif;
        const char *bulle;
    };
    // With no row selected, four buttons start disabled: editing the BL, marking as settled and
    // the two prints. The others start enabled, and the ones that need a row deal with its absence
    // when clicked, as the next test shows.
    const QList<Cas> cas{
        {page.bouton_modifier_bon, "Modifier le BL complet", false, ""},
        {page.bouton_regle, "Marquer réglé", false, ""},
        {page.bouton_bl, "Imprimer le BL", false, ""},
        {page.bouton_facture, "Imprimer la facture", false, ""},
        {page.bouton_paiements, "Nouveaux paiements", true, "Saisir plusieurs chèques / paiements de ce client en une fois"},
        {page.bouton_completer, "Ajouter le paiement manquant…", true,
         "Cet impayé a été marqué réglé sans que le paiement soit enregistré : indiquer ce que le client a payé"},
        {page.bouton_representer, "Représenter", true,
         "Le chèque / effet impayé est redéposé à la banque : il redevient « En attente » sans tout ressaisir"},
        {page.bouton_annuler_bl, "Annuler ce BL", true,
         "Le client s'est désisté : le BL garde son numéro mais ne compte plus (solde, chiffre d'affaires) et la "
         "marchandise revient en stock"},
        {page.bouton_retablir_bl, "Rétablir ce BL", true, "Le BL annulé redevient un BL normal"},
        {page.bouton_bon_retour, "Nouveau bon de retour", true,
         "Le client rend de la marchandise : son solde baisse et le stock remonte"},
        {page.bouton_bon, "Nouveau bon de livraison", true, ""},
        {page.bouton_modifier, "Modifier", true, ""},
        {page.bouton_supprimer, "Supprimer", true, ""},
        {page.bouton_retour, "Revenir à la liste des clients", true, ""},
    };
    for (const Cas &c : cas) {
        SCOPED_TRACE(c.texte);
        EXPECT_EQ(c.bouton->text(), QString::fromUtf8(c.texte));
        EXPECT_EQ(c.bouton->isEnabled(), c.actif);
        EXPECT_EQ(c.bouton->toolTip(), QString::fromUtf8(c.bulle));
    }
}

TEST_F(PageFiche, ChaqueBoutonLanceSonAction)
{
    // Sans ligne choisie, chaque action laisse une trace qui la nomme : le
    // dialogue qu'elle ouvre, sa boîte de refus, sa demande ou son aperçu.
    const qint64 client = tests::ecrire(conn(), "INSERT INTO clients (nom, cree_le, modifie_le) VALUES ('Alpha', "
                                          "'2026-01-01 10:00:00', '2026-01-01 10:00:00')")
                              .dernier_id();
    conn().valider();
    tests::Guichet guichet;
    OngletFicheClient page;
    // The client is set directly, without going through a load, so the page knows whom it is about
    // while the table still has no row to select.
    page.client_id = client;
    QStringList traces;
    // Replaces the running of dialogs: nothing is displayed, and the trace is the class name
    // without its namespaces followed by the window title. Returning Rejected makes the caller
    // take the cancelled path, so no action writes anything after its dialog.
    page._executer = [&traces](QDialog &dialogue) {
        traces << QString::fromLatin1(dialogue.metaObject()->className()).section("::", -1) + " "
                      + dialogue.windowTitle();
        return int(QDialog::Rejected);
    };
    page._apercu = [&traces](QWidget *, const QString &, const QString &titre, const auto &, const auto &) {
        traces << "apercu " + titre;
    };
    // Gives the trace of one action and starts afresh. Boxes seen by the guichet are added after
    // dialogs and previews, then both records are emptied, otherwise each button would also carry
    // the traces of the ones before it.
    const auto suivre = [&] {
        for (const tests::BoiteVue &v : guichet.vues())
            traces << "boite " + v.titre;
        guichet.oublier();
        const QStringList t = traces;
        traces.clear();
        return t;
    };
    struct Cas {
        QPushButton *bouton;
        QStringList trace;
    };
    // An empty trace is an expected result: completing a payment and restoring a BL do nothing at
    // all without a selected row, whereas the other actions that need one explain the refusal in a
    // box.
    const QList<Cas> cas{
        {page.bouton_bon, {"DialogueBonLivraison Nouveau bon de livraison"}},
        {page.bouton_nouveau, {"DialogueOperation Nouvelle opération"}},
        {page.bouton_paiements, {"DialogueReglements Nouveaux paiements"}},
        {page.bouton_modifier, {"boite Aucune sélection"}},
        {page.bouton_modifier_bon, {"boite Aucun bon sélectionné"}},
        {page.bouton_supprimer, {"boite Aucune sélection"}},
        {page.bouton_regle, {"boite Aucune sélection"}},
        {page.bouton_completer, {}},
        {page.bouton_representer, {"boite Aucun impayé à représenter"}},
        {page.bouton_releve, {"apercu Relevé de compte"}},
        {page.bouton_bl, {"boite Aucun BL sélectionné"}},
        {page.bouton_facture, {"boite Aucun BL sélectionné"}},
        {page.bouton_historique, {"DialogueJournal Journal des modifications — Alpha"}},
        {page.bouton_annuler_bl, {"boite Aucun BL sélectionné"}},
        {page.bouton_retablir_bl, {}},
        {page.bouton_bon_retour, {"DialogueBonLivraison Nouveau bon de retour"}},
        {page.bouton_nouveau_devis, {"DialoguePiece Nouveau devis"}},
        {page.bouton_nouvelle_commande, {"DialoguePiece Nouveau bon de commande"}},
        {page.bouton_livrer_commandes, {"boite Rien à livrer"}},
        {page.bouton_images_scannees, {"DialogueImagesScannees Documents scannés — Alpha"}},
    };
    for (const Cas &c : cas) {
        // This window is caught through the guichet and not through _executer, so it needs its own
        // handler, registered just before the click. The handler notes the class and title in the
        // same format as the others, then closes the window.
        if (c.bouton == page.bouton_images_scannees)
            guichet.traiter([&traces](QWidget *w) {
                traces << QString::fromLatin1(w->metaObject()->className()).section("::", -1) + " " + w->windowTitle();
                w->close();
            });
        // The signal is emitted directly because some of these buttons are disabled at this point,
        // and click() does nothing on a disabled button. What is tested is the connection, not the
        // state.
        emit c.bouton->clicked();
        EXPECT_EQ(suivre(), c.trace) << c.bouton->text().toStdString();
    }
    // Les textes distinguent les deux « Aucune sélection » de modifier et supprimer
    emit page.bouton_supprimer->clicked();
    ASSERT_EQ(guichet.vues().size(), 1);
    EXPECT_EQ(guichet.vues()[0].texte, "Sélectionnez une opération à supprimer.");
    // Called for its side effect: it empties the guichet so that the next comparison starts from
    // nothing.
    suivre();
    // Aucun téléphone associé : chaque scan demande d'abord d'ouvrir les réglages.
    const QStringList scans_attendus(3, QStringLiteral("boite Scan par téléphone"));
    const QList<QAction *> entrees = page.bouton_scanner->menu()->actions();
    // Fatal because the loop indexes the three actions directly. They are read without emitting
    // aboutToShow, so this menu must be filled from construction, unlike the one under "Plus".
    ASSERT_EQ(entrees.size(), 3);
    for (int i = 0; i < 3; ++i) {
        entrees[i]->trigger();
        EXPECT_EQ(suivre(), QStringList{scans_attendus[i]});
    }
    // Double-clic sur une ligne : modifier la ligne choisie, l'indice ne compte pas
    emit page.tableau->doubleClicked(QModelIndex());
    // The index sent is invalid and the answer is still the refusal of the edit action, which
    // shows that the slot works from the table's selection and not from the index it receives.
    ASSERT_EQ(guichet.vues().size(), 1);
    EXPECT_EQ(guichet.vues()[0].texte, "Sélectionnez une opération à modifier.");
}

TEST_F(PageFiche, SignauxEtTri)
{
    OngletFicheClient page;
    QSignalSpy documents(&page, &OngletFicheClient::ouvrir_documents);
    QSignalSpy retour(&page, &OngletFicheClient::retour_clients);
    QSignalSpy modifiees(&page, &OngletFicheClient::donnees_modifiees);

    // Sans client, ou avec l'identifiant 0 : rien
    emit page.bouton_voir_pieces->clicked();
    // client_id is optional, yet a value of 0 is treated like no value: the signal stays silent in
    // both cases, and only 7 gets through.
    page.client_id = 0;
    emit page.bouton_voir_pieces->clicked();
    EXPECT_EQ(documents.count(), 0);
    page.client_id = 7;
    emit page.bouton_voir_pieces->clicked();
    ASSERT_EQ(documents.count(), 1);
    EXPECT_EQ(documents.at(0).at(0).toLongLong(), 7);

    emit page.bouton_retour->clicked();
    EXPECT_EQ(retour.count(), 1);

    // Changing the sort only affects the display, so it must not announce modified data, which
    // would make listeners reload for nothing.
    page.tri->setCurrentIndex(2);
    EXPECT_EQ(modifiees.count(), 0);
}

TEST_F(PageFiche, FiltreRelieASesOperations)
{
    OngletFicheClient page;
    // The clock is replaced to make the result independent of the day the test runs. February 2024
    // has 29 days, so the end of the month must be computed and not assumed to be the 28th.
    page._aujourdhui = [] { return QDate(2024, 2, 15); };
    page.filtre_periode->setChecked(true);
    EXPECT_TRUE(page.date_debut->isEnabled());
    EXPECT_TRUE(page.date_fin->isEnabled());
    emit page.bouton_mois->clicked();
    // The bounds are inclusive ISO dates: from 15 February 2024, the month button gives 1 to 29
    // February and the year button 1 January to 31 December of the same year.
    EXPECT_EQ(page._dates_filtre(), (std::pair<QString, QString>{"2024-02-01", "2024-02-29"}));
    emit page.bouton_annee->clicked();
    EXPECT_EQ(page._dates_filtre(), (std::pair<QString, QString>{"2024-01-01", "2024-12-31"}));
    // Unticking the box disables the date fields again.
    page.filtre_periode->setChecked(false);
    EXPECT_FALSE(page.date_debut->isEnabled());
}

TEST_F(PageFiche, LectureSeuleVerrouilleLesBoutonsDEcriture)
{
    QStringList bulles;
    QList<bool> etats_lecture;
    {
        // The reference page lives in its own block and is destroyed before the role is set. Only
        // copies of its tooltips and states are kept, because its buttons no longer exist when the
        // comparison is made.
        OngletFicheClient normale;
        for (QPushButton *b : verrouilles(normale)) {
            // These two are disabled for everybody while no row is selected, so they are the only
            // exceptions allowed among the write buttons.
            EXPECT_TRUE(b->isEnabled() || b == normale.bouton_modifier_bon || b == normale.bouton_regle)
                << b->text().toStdString();
            bulles << b->toolTip();
        }
        for (QPushButton *b : de_lecture(normale))
            etats_lecture << b->isEnabled();
    }
    compte("lecture_seule");
    OngletFicheClient page;
    const QList<QPushButton *> liste = verrouilles(page);
    ASSERT_EQ(liste.size(), 16);
    for (int i = 0; i < liste.size(); ++i) {
        SCOPED_TRACE(liste[i]->text().toStdString());
        EXPECT_FALSE(liste[i]->isEnabled());
        // The lock must leave the tooltip as it was, so a locked button still explains what it is
        // for. Index i designates the same button on both pages thanks to the fixed order of
        // verrouilles().
        EXPECT_EQ(liste[i]->toolTip(), bulles[i]);
    }
    const QList<QPushButton *> lecture = de_lecture(page);
    for (int i = 0; i < lecture.size(); ++i)
        EXPECT_EQ(lecture[i]->isEnabled(), etats_lecture[i]) << lecture[i]->text().toStdString();
    EXPECT_TRUE(page.tri->isEnabled());
    EXPECT_TRUE(page.filtre_periode->isEnabled());
    EXPECT_TRUE(page.tableau->isEnabled());

    // Les entrées du menu « Plus » suivent l'état de leurs boutons
    QMenu *menu = page.bouton_plus->menu();
    // The menu is rebuilt here, after the lock, so its entries are expected to copy the current
    // state of the buttons. Without this, a locked action could still be started from the menu.
    emit menu->aboutToShow();
    for (QAction *a : menu->actions()) {
        if (a->isSeparator())
            continue;
        // Four entries of this menu write data and must be greyed out; viewing, printing, history
        // and going back stay available. A new write entry has to be added to this condition.
        const bool ecriture = a->text() == "Nouveau bon de retour" || a->text() == "Nouveau devis…"
                              || a->text() == "Nouveau bon de commande…" || a->text() == "Livrer des bons de commande…";
        EXPECT_EQ(a->isEnabled(), !ecriture) << a->text().toStdString();
    }
}

TEST_F(PageFiche, EmployeGardeSesBoutons)
{
    compte("employe");
    OngletFicheClient page;
    // An employee gets exactly the state of a page without a session: all write buttons enabled,
    // apart from the two that wait for a selected row.
    for (QPushButton *b : verrouilles(page))
        EXPECT_EQ(b->isEnabled(), b != page.bouton_modifier_bon && b != page.bouton_regle) << b->text().toStdString();
}

// --- Boîtes ---

QLabel *explication(QDialog &d)
{
    // The explanation is recognised as the first label with word wrap, since the dialogs do not
    // expose it. Adding another wrapped label to a dialog could make this helper return the wrong
    // one.
    for (QLabel *l : d.findChildren<QLabel *>())
        if (l->wordWrap())
            return l;
    ADD_FAILURE() << "pas d'explication";
    return nullptr;
}

QDialogButtonBox *boutons(QDialog &d)
{
    return d.findChild<QDialogButtonBox *>();
}

// Sample unpaid cheque of 1500. An invalid QVariant omits the due date, while an empty or
// unreadable text is stored as it is, which is what the cases below vary.
Enregistrement impaye(const QVariant &echeance)
{
    Enregistrement op;
    op.definir("mode_paiement", "Chèque à échéance");
    op.definir("numero_cheque", "123");
    op.definir("montant_paye", 1500.0);
    op.definir("type_operation", "Impayé");
    if (echeance.isValid())
        op.definir("date_echeance", echeance);
    return op;
}

const QString SUITE_REPRESENTER = QStringLiteral(
    "<br><br>Le titre est redéposé à la banque. Une ligne « Paiement » <b>En attente</b> est créée avec le même "
    "numéro, le même montant et la même échéance : il sort des impayés et revient dans la liste de "
    "l'encaissement. L'impayé reste dans l'historique.");

TEST(DialogueRepresenter, ExplicationSelonLEcheance)
{
    struct Cas {
        QVariant echeance;
        QString attendu;
    };
    const QString debut = QStringLiteral("<b>Chèque à échéance n° 123</b> — 1 500,00 DH");
    // A valid ISO date is turned into day/month/year. An absent, empty or blank one removes the
    // whole mention, comma included. A text that is not a date is shown unchanged, and so is
    // 31/02/2026, a day that does not exist, so the user sees what is really stored.
    const QList<Cas> cas{
        {"2026-03-15", debut + ", échéance 15/03/2026"},
        {QVariant(), debut},
        {"", debut},
        {"   ", debut},
        {"bientôt", debut + ", échéance bientôt"},
        {"31/02/2026", debut + ", échéance 31/02/2026"},
    };
    for (const Cas &c : cas) {
        SCOPED_TRACE(c.echeance.toString().toStdString());
        fc::DialogueRepresenter d(nullptr, impaye(c.echeance));
        ASSERT_NE(explication(d), nullptr);
        EXPECT_EQ(explication(d)->text(), c.attendu + SUITE_REPRESENTER);
    }
}

TEST(DialogueRepresenter, BoutonsEtDateDuJour)
{
    fc::DialogueRepresenter d(nullptr, impaye("2026-03-15"));
    EXPECT_EQ(d.windowTitle(), "Représenter");
    EXPECT_GE(d.minimumWidth(), 440);
    EXPECT_EQ(explication(d)->textFormat(), Qt::RichText);
    ASSERT_NE(boutons(d), nullptr);
    EXPECT_EQ(boutons(d)->button(QDialogButtonBox::Ok)->text(), "Représenter");
    EXPECT_EQ(boutons(d)->button(QDialogButtonBox::Cancel)->text(), "Annuler");
    QStringList etiquettes;
    for (QLabel *l : d.findChildren<QLabel *>())
        etiquettes << l->text();
    EXPECT_TRUE(etiquettes.contains("Date du nouveau dépôt :"));
    ASSERT_NE(d.champ_date, nullptr);

    // exec() blocks in its own event loop, so the click has to be queued beforehand: the zero
    // timer fires once that loop is running. Passing d as context cancels the timer if the dialog
    // is destroyed first.
    QTimer::singleShot(0, &d, [&d] { boutons(d)->button(QDialogButtonBox::Ok)->click(); });
    EXPECT_EQ(d.exec(), QDialog::Accepted);
    // The date starts on today's date, and it can still be read after exec() has returned because
    // the dialog lives on the stack.
    EXPECT_EQ(d.date_depot(), app::dates::aujourdhui_iso());

    // date_depot() reads the field at the moment of the call, in ISO form, so a change made after
    // acceptance is seen too.
    d.champ_date->setDate(QDate(2026, 1, 5));
    EXPECT_EQ(d.date_depot(), "2026-01-05");
    QTimer::singleShot(0, &d, [&d] { boutons(d)->button(QDialogButtonBox::Cancel)->click(); });
    EXPECT_EQ(d.exec(), QDialog::Rejected);
}

TEST(DialogueRepresenter, ValeursStockeesEchappees)
{
    // The label is in rich text, so stored values must be escaped before being inserted: otherwise
    // "<i>" would be taken as a tag and vanish from the text, and "A&B" could be misread as an
    // entity.
    Enregistrement op = impaye("2026-03-15");
    op.definir("mode_paiement", "Effet <i>");
    op.definir("numero_cheque", "A&B");
    fc::DialogueRepresenter d(nullptr, op);
    EXPECT_TRUE(explication(d)->text().startsWith("<b>Effet &lt;i&gt; n° A&amp;B</b> — 1 500,00 DH"));
}

const QString SUITE_ANNULER = QStringLiteral(
    "<br><br>Le client s'est désisté et la marchandise n'est pas partie :<br>• le BL <b>garde son numéro</b> "
    "(pas de trou dans la suite des BL) ;<br>• il ne compte plus dans le solde du client ni dans le chiffre "
    "d'affaires ;<br>• la marchandise <b>revient dans le stock</b>.<br><br>On peut le rétablir plus tard si "
    "besoin.");

TEST(DialogueAnnulerBL, SansDocumentLie)
{
    fc::DialogueAnnulerBL d(nullptr, "12", 1, 0.0);
    EXPECT_EQ(d.windowTitle(), "Annuler le BL");
    EXPECT_GE(d.minimumWidth(), 460);
    EXPECT_EQ(explication(d)->text(), "<b>BL n° 12</b> — 1 ligne(s), 0,00 DH" + SUITE_ANNULER);
    EXPECT_EQ(explication(d)->textFormat(), Qt::RichText);
    EXPECT_EQ(d.champ_motif->placeholderText(), "ex. le client a annulé sa commande");
    ASSERT_NE(d.case_documents, nullptr);
    EXPECT_TRUE(d.case_documents->text().isEmpty());
    // isHidden() looks at the box's own state. isVisible() would prove nothing here, being false
    // for every child of a dialog that has not been shown.
    EXPECT_TRUE(d.case_documents->isHidden());
    // A negative index means that the box is not in the layout at all, so it leaves no gap. It
    // still exists, which lets callers query the dialog without testing for null.
    EXPECT_LT(d.layout()->indexOf(d.case_documents), 0);
    EXPECT_FALSE(d.annuler_documents());
    // Même cochée par programme, une case sans document ne vaut rien
    d.case_documents->setChecked(true);
    EXPECT_FALSE(d.annuler_documents());
    EXPECT_EQ(boutons(d)->button(QDialogButtonBox::Ok)->text(), "Annuler le BL");
    EXPECT_EQ(boutons(d)->button(QDialogButtonBox::Cancel)->text(), "Ne rien changer");

    // The reason is trimmed at both ends, tabs included, so a blank entry is the same as no
    // reason. The example text in the placeholder is never returned as a value.
    const QList<std::pair<QString, QString>> motifs{{"   ", ""}, {"", ""}, {"  changé d'avis \t", "changé d'avis"}};
    for (const auto &[tape, attendu] : motifs) {
        d.champ_motif->setText(tape);
        EXPECT_EQ(d.motif(), attendu);
    }
}

TEST(DialogueAnnulerBL, AvecDocumentsLies)
{
    Enregistrement devis, commande;
    devis.definir("numero", "D-3");
    commande.definir("numero", "C-7");
    // The BL number is text and gets escaped like any stored value: "BL<5>" must appear as typed.
    // The amount 12345.6 is displayed as 12 345,60, and the numbers of the linked documents are
    // joined by a comma in the order given.
    fc::DialogueAnnulerBL d(nullptr, "BL<5>", 3, 12345.6, {devis, commande});
    EXPECT_TRUE(explication(d)->text().startsWith("<b>BL n° BL&lt;5&gt;</b> — 3 ligne(s), 12 345,60 DH<br>"));
    EXPECT_EQ(d.case_documents->text(), "Annuler aussi le document lié (D-3, C-7)");
    EXPECT_EQ(d.case_documents->toolTip(),
              "Coché : le devis / bon de commande passe en « Refusé » / « Annulée ».\nDécoché : ce que livrait le BL "
              "redevient « à livrer ».");
    EXPECT_FALSE(d.case_documents->isHidden());
    // Sous le motif, avant les boutons
    EXPECT_EQ(d.layout()->indexOf(d.case_documents), d.layout()->indexOf(d.champ_motif) + 1);
    // With linked documents the box starts ticked, so they are cancelled too unless the user
    // unticks it. The answer then follows the box, unlike the case without documents, where it
    // stays false whatever its state.
    EXPECT_TRUE(d.case_documents->isChecked());
    EXPECT_TRUE(d.annuler_documents());
    d.case_documents->setChecked(false);
    EXPECT_FALSE(d.annuler_documents());

    // The same dialog is run twice, and the second result must come from the second click, not
    // remain from the first.
    QTimer::singleShot(0, &d, [&d] { boutons(d)->button(QDialogButtonBox::Ok)->click(); });
    EXPECT_EQ(d.exec(), QDialog::Accepted);
    QTimer::singleShot(0, &d, [&d] { boutons(d)->button(QDialogButtonBox::Cancel)->click(); });
    EXPECT_EQ(d.exec(), QDialog::Rejected);
}

// --- Captures (sous Xvfb, avec TAVU_CAPTURE_FICHE = dossier de sortie) ---

TEST_F(PageFiche, Captures)
{
    const QString dossier = qEnvironmentVariable("TAVU_CAPTURE_FICHE");
    // Nothing is asserted about the images: this test produces pictures to look at, so it is
    // skipped unless an output folder is given through the environment.
    if (dossier.isEmpty())
        GTEST_SKIP() << "sans TAVU_CAPTURE_FICHE";
    OngletFicheClient page;
    page.resize(1280, 720);
    page.show();
    // Lets the event loop run so that the window is laid out and painted before being captured;
    // the same wait follows each opening below.
    QTest::qWait(300);
    page.grab().save(dossier + "/fiche_vide.png");
    // popup() returns at once, whereas exec() would block until an entry is chosen and the capture
    // could not be taken. The menu is hidden afterwards so that it is closed before the dialogs
    // open.
    page.bouton_plus->menu()->popup(page.bouton_plus->mapToGlobal(QPoint(0, 0)));
    QTest::qWait(300);
    page.bouton_plus->menu()->grab().save(dossier + "/fiche_plus.png");
    page.bouton_plus->menu()->hide();

    fc::DialogueRepresenter r(&page, impaye("2026-03-15"));
    // show() instead of exec() for the same reason: the test must keep control to take the
    // picture.
    r.show();
    QTest::qWait(300);
    r.grab().save(dossier + "/dialogue_representer.png");
    Enregistrement devis;
    devis.definir("numero", "D-3");
    // One linked document is passed so that the optional tick box appears in the capture.
    fc::DialogueAnnulerBL a(&page, "12", 2, 1500.0, {devis});
    a.show();
    QTest::qWait(300);
    a.grab().save(dossier + "/dialogue_annuler_bl.png");
}

} // namespace
