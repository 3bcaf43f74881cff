// Page d'accueil : étiquette raccourcie, cartes, listes, chiffres du jour et clics.
#include "app/ui/onglet_accueil.h"

#include "app/config.h"
#include "app/dates_interne.h"
#include "app/depot_clients.h"
#include "app/depot_impayes.h"
#include "app/depot_operations.h"
#include "app/depot_test.h"
#include "app/en_attente.h"
#include "app/ui/theme.h"
#include "app/ui/widgets.h"
#include "support/ecriture_test.h"

#include <QApplication>
#include <QImage>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

namespace depot = app::depot;
namespace oa = app::ui::onglet_accueil;
using oa::OngletAccueil;

namespace {

// Long enough to be cut at 60 pixels yet whole at 1000. The drawn page also uses it as the start
// of a client name.
const QString NOM_LONG = QStringLiteral("Établissements Benali Frères");

// Runs each test on a prepared client base with today pinned to 15 March 2026. The current month
// is thus March, the previous one February, and the seven-day window ends on 22 March. A test that
// needs another day must set it before it builds the page.
class Accueil : public tests::BaseClientPrete {
protected:
    void SetUp() override
    {
        BaseClientPrete::SetUp();
        app::dates::_fixer_aujourdhui(QDate(2026, 3, 15));
    }
    void TearDown() override
    {
        // Lifts the pinned date before the base class is torn down, in the reverse order of SetUp,
        // so that it does not carry over into other tests.
        app::dates::_fixer_aujourdhui(std::nullopt);
        BaseClientPrete::TearDown();
    }

    // Returns the id that the other helpers take. A positive opening balance is money the client
    // owes, a negative one an advance.
    static qint64 client(const QString &nom, double solde_initial = 0.0)
    {
        return depot::creer_client({{"nom", nom}, {"solde_initial", solde_initial}});
    }
    static void livraison(qint64 id, const QString &date, double montant)
    {
        depot::creer_operation(id, {{"date_operation", date}, {"type_operation", "Livraison"},
                                    {"montant_livraison", montant}});
    }
    // The operation date stays at 1 March and the due date is what varies. Calling it again with
    // the same number and the type "Impayé" records that cheque as unpaid.
    static qint64 cheque(qint64 id, const QString &numero, const QString &echeance, double montant = 100.0,
                         const QString &type = QStringLiteral("Paiement"))
    {
        return depot::creer_operation(id, {{"date_operation", "2026-03-01"},
                                           {"type_operation", type},
                                           {"mode_paiement", "Chèque à vue"},
                                           {"numero_cheque", numero},
                                           {"montant_paye", montant},
                                           {"date_echeance", echeance},
                                           {"statut_paiement", "En attente"}});
    }

    // An empty couleur means the card still has its starting style, which differs from a card
    // painted in some default colour.
    struct Carte {
        QString valeur, sous_texte;
        std::optional<QString> couleur;
    };
    // Chiffre, détail et couleur commune des trois textes (rien : style de départ)
    static Carte lire(const oa::CarteMetrique *c)
    {
        // Reads the full text of the figure, since the label may show a shortened one when the
        // card is narrow.
        Carte l{c->valeur->texte_complet(), c->sous_texte->text(), std::nullopt};
        const QString style = c->valeur->styleSheet();
        if (style != "font-size: 22px; font-weight: 600;") {
            const qsizetype i = style.indexOf("color: ");
            // "color: " is 7 characters long, so the colour starts at i + 7, and the 7 characters
            // taken are a code such as "#b3261e".
            l.couleur = style.mid(i + 7, 7);
            // Each reading also checks that the title and the detail follow the colour of the
            // figure, so a card with mixed styles fails in whichever test reads it.
            EXPECT_EQ(c->libelle->styleSheet(), "font-size: 12px; color: " + *l.couleur + ";");
            EXPECT_EQ(c->sous_texte->styleSheet(), "font-size: 12px; color: " + *l.couleur + ";");
        } else {
            EXPECT_EQ(c->libelle->styleSheet(), "font-size: 12px;");
            EXPECT_EQ(c->sous_texte->styleSheet(), "font-size: 12px;");
        }
        return l;
    }
    // name() gives the "#rrggbb" form, the same as the one lire cuts out of the style sheet, so
    // the two can be compared as text.
    static QString nom_couleur(const char *jeton) { return app::ui::widgets::couleur(jeton).name(); }

    // (gauche, droite) des lignes d'un bloc, les lignes retirées déjà détruites
    static QList<std::pair<QString, QString>> lignes(const oa::BlocListe *bloc)
    {
        // Objects passed to deleteLater stay alive until their deferred event is handled, and no
        // event loop runs here. Without this flush, removed rows would still be found as children
        // of the block.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QList<std::pair<QString, QString>> l;
        // Each entry must be a row layout with the shortened label first and the plain label
        // second. The casts rely on that order.
        for (int i = 0; i < bloc->_disposition_lignes->count(); ++i) {
            QLayout *rangee = bloc->_disposition_lignes->itemAt(i)->layout();
            l.append({qobject_cast<oa::LabelTronque *>(rangee->itemAt(0)->widget())->texte_complet(),
                      qobject_cast<QLabel *>(rangee->itemAt(1)->widget())->text()});
        }
        return l;
    }
};

TEST_F(Accueil, EtiquetteRaccourcie)
{
    oa::LabelTronque vide;
    EXPECT_EQ(vide.text(), "");
    EXPECT_EQ(vide.toolTip(), "");

    oa::LabelTronque l(NOM_LONG);
    // Qt holds back the resize event of a hidden widget until it is shown. Showing the label first
    // makes each resize below act at once.
    l.show();
    l.resize(60, 20);
    EXPECT_TRUE(l.text().endsWith("…"));
    // chopped(1) drops the ellipsis; what is left must be the untouched beginning of the name.
    EXPECT_TRUE(NOM_LONG.startsWith(l.text().chopped(1)));
    EXPECT_EQ(l.toolTip(), NOM_LONG);
    EXPECT_EQ(l.texte_complet(), NOM_LONG);
    l.resize(1000, 20);
    EXPECT_EQ(l.text(), NOM_LONG);
    // The tooltip exists while the text is cut and goes away once the whole name fits.
    EXPECT_EQ(l.toolTip(), "");
    l.setText("Court");
    EXPECT_EQ(l.text(), "Court");
    EXPECT_EQ(l.texte_complet(), "Court");
}

TEST_F(Accueil, CarteMetriqueCouleursEtBarreDAccent)
{
    oa::CarteMetrique carte("Titre");
    EXPECT_EQ(carte.minimumHeight(), 108);
    EXPECT_EQ(carte.maximumHeight(), 108);
    carte.definir("3", "", QColor("#b3261e"));
    const Carte lue = lire(&carte);
    EXPECT_EQ(lue.valeur, "3");
    EXPECT_EQ(lue.sous_texte, "");
    EXPECT_EQ(lue.couleur, "#b3261e");
    // Calling definir without a colour must undo the red set just before, and not merely leave it
    // in place.
    carte.definir("4", "détail");
    EXPECT_EQ(lire(&carte).couleur, std::nullopt);
    EXPECT_EQ(carte.height(), 108);

    carte.resize(300, 108);
    QImage image(carte.size(), QImage::Format_ARGB32);
    // Starts from transparent pixels, so a point that nothing paints cannot pass for the accent
    // colour.
    image.fill(Qt::transparent);
    carte.render(&image);
    const QColor primaire(app::ui::theme::jetons().at(u"primaire"));
    // Samples y = 17, 24, and so on up to 87, at x = 2 and 3, which gives 22 points that must all
    // lie on the accent bar.
    for (int y = 17; y <= 90; y += 7)
        for (int x : {2, 3})
            EXPECT_EQ(image.pixelColor(x, y), primaire) << x << "," << y;
    // These points surround the bar: above it, below it, just to its right, and in the middle of
    // the card. They bound its size without fixing the exact edge pixels.
    for (const QPoint p : {QPoint(2, 10), QPoint(2, 97), QPoint(8, 50), QPoint(150, 50)})
        EXPECT_NE(image.pixelColor(p), primaire) << p.x() << "," << p.y();
    EXPECT_EQ(image.pixelColor(150, 60), QColor(app::ui::theme::jetons().at(u"carte")));
}

TEST_F(Accueil, CarteCliquableEtBlocListe)
{
    oa::CarteCliquable carte("Titre", "Aide");
    carte.resize(200, 108);
    EXPECT_EQ(carte.toolTip(), "Aide");
    EXPECT_EQ(oa::CarteCliquable("Titre").toolTip(), "");
    QSignalSpy clics(&carte, &oa::CarteCliquable::clique);
    // A release alone is sent, with no press before it, so the signal must come from the release
    // handler.
    QTest::mouseRelease(&carte, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(clics.count(), 1);
    QTest::mouseRelease(&carte, Qt::RightButton, {}, QPoint(20, 20));
    // The card is 200 pixels wide, so x = 250 falls outside it. Letting go there must count as
    // giving up the click, and the total stays at 1.
    QTest::mouseRelease(&carte, Qt::LeftButton, {}, QPoint(250, 20));
    EXPECT_EQ(clics.count(), 1);

    oa::BlocListe bloc("Liste");
    // The empty message stays hidden until a first list has been given, even an empty one. A block
    // not yet filled therefore does not claim to have no data.
    EXPECT_TRUE(bloc.vide->isHidden());
    bloc.definir_lignes({});
    EXPECT_FALSE(bloc.vide->isHidden());
    EXPECT_EQ(bloc.vide->text(), "Aucune donnée pour l'instant.");
    bloc.definir_lignes({{"a", "1"}, {"b", "2"}, {"c", "3"}});
    EXPECT_TRUE(bloc.vide->isHidden());
    // Going from three rows to two checks that the old rows are replaced and that none is left at
    // the end.
    bloc.definir_lignes({{"d", "4"}, {"e", "5"}});
    EXPECT_EQ(lignes(&bloc), (QList<std::pair<QString, QString>>{{"d", "4"}, {"e", "5"}}));
    // Must come after lignes, which carries out the pending deletions; before it, the labels of
    // the old rows could still be counted.
    EXPECT_EQ(bloc.findChildren<oa::LabelTronque *>().size(), 2);
    bloc.definir_lignes({});
    EXPECT_TRUE(lignes(&bloc).isEmpty());
    EXPECT_TRUE(bloc.findChildren<oa::LabelTronque *>().isEmpty());
    EXPECT_FALSE(bloc.vide->isHidden());
}

TEST_F(Accueil, BaseVide)
{
    OngletAccueil p;
    EXPECT_EQ(p.sous_titre->text(), "15/03/2026");
    EXPECT_TRUE(p.titre->isHidden());
    // One row per card, with the texts expected when the base holds no client. None of the cards
    // may be coloured in that state.
    const struct {
        oa::CarteMetrique *carte;
        QString titre, valeur, sous_texte;
    } cas[] = {
        {p.carte_ca, "CA ce mois-ci", "0,00 DH", "Aucune donnée le mois dernier"},
        {p.carte_solde, "Solde total dû", "0,00 DH", "0 client(s) actif(s)"},
        {p.carte_impayes, "Impayés en cours", "0", "0,00 DH à traiter"},
        {p.carte_echeances, "Échéances 7 jours", "0", "0,00 DH attendus"},
        {p.carte_attente, "Devis / commandes en attente", "0", "0,00 DH"},
        {p.carte_sans_suite, "Sans suite (cette année)", "0", "aucun"},
    };
    for (const auto &c : cas) {
        SCOPED_TRACE(c.titre.toStdString());
        EXPECT_EQ(c.carte->libelle->text(), c.titre);
        const Carte lue = lire(c.carte);
        EXPECT_EQ(lue.valeur, c.valeur);
        EXPECT_EQ(lue.sous_texte, c.sous_texte);
        EXPECT_EQ(lue.couleur, std::nullopt);
    }
    EXPECT_TRUE(lignes(p.bloc_echeances).isEmpty());
    EXPECT_TRUE(lignes(p.bloc_top_clients).isEmpty());
    EXPECT_EQ(p.bloc_echeances->titre->text(), "Prochaines échéances");
    EXPECT_EQ(p.bloc_top_clients->titre->text(), "Top clients (ce mois)");
    EXPECT_EQ(p.zone->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(p.zone->widget()->objectName(), "contenu_accueil");
}

// Calls the card's own method with chosen amounts, so the percentage is tested without any
// operation in the base.
TEST_F(Accueil, VariationDuChiffreEtMois)
{
    OngletAccueil p;
    // The change is (mois - avant) / avant, shown without its sign next to an arrow. For 875
    // against 1000 it is -12.5%, which rounds to the even 12. For 300 against -100 it is 400 /
    // -100, so -400% and a down arrow. A previous month at zero has no ratio and gets a sentence
    // instead.
    const struct {
        double mois, avant;
        QString attendu;
    } cas[] = {
        {1125, 1000, "↑ 12% vs mois dernier"},  // 12,5 : vers le pair
        {875, 1000, "↓ 12% vs mois dernier"},
        {1135, 1000, "↑ 14% vs mois dernier"},  // 13,5 : vers le pair
        {700, 700, "↑ 0% vs mois dernier"},
        {0, 500, "↓ 100% vs mois dernier"},
        {300, -100, "↓ 400% vs mois dernier"},  // avant négatif : diviseur quand même
        {1234, 0, "Aucune donnée le mois dernier"},
    };
    for (const auto &c : cas) {
        p._definir_carte_ca(c.mois, c.avant);
        EXPECT_EQ(p.carte_ca->sous_texte->text(), c.attendu) << c.mois << " / " << c.avant;
    }
    // The figure left on the card is that of the last case in the table.
    EXPECT_EQ(p.carte_ca->valeur->texte_complet(), "1 234,00 DH");

    // 2024 is a leap year, so February must end on the 29th.
    EXPECT_EQ(oa::_premier_et_dernier_jour(2024, 2), std::make_pair(QString("2024-02-01"), QString("2024-02-29")));
    EXPECT_EQ(oa::_premier_et_dernier_jour(2026, 12), std::make_pair(QString("2026-12-01"), QString("2026-12-31")));
    EXPECT_EQ(oa::_mois_precedent(2026, 1), std::make_pair(2025, 12));
    EXPECT_EQ(oa::_mois_precedent(2024, 3), std::make_pair(2024, 2));
}

TEST_F(Accueil, JanvierComparéADecembre)
{
    // Replaces the date pinned by SetUp, and must come before the page is built, since the figures
    // are computed at construction.
    app::dates::_fixer_aujourdhui(QDate(2026, 1, 20));
    const qint64 a = client("Alpha");
    livraison(a, "2025-12-31", 1000.0);
    // The last day of the month lies after today, 20 January, and still counts: the total covers
    // the whole month. The 30 November delivery belongs to neither month, so the change is (500 -
    // 1000) / 1000, a fall of 50%.
    livraison(a, "2026-01-31", 500.0);
    livraison(a, "2025-11-30", 9000.0);
    OngletAccueil p;
    EXPECT_EQ(lire(p.carte_ca).valeur, "500,00 DH");
    EXPECT_EQ(lire(p.carte_ca).sous_texte, "↓ 50% vs mois dernier");
}

TEST_F(Accueil, SoldeDu)
{
    client("Doit", 300.0);
    // An advance is not deducted from what others owe: the total stays at 300 instead of dropping
    // to -200. The client is still counted among the active ones, whereas the archived client adds
    // neither money nor a head.
    client("En avance", -500.0);
    const qint64 archive = client("Archivé", 1000.0);
    depot::archiver_client(archive);
    OngletAccueil p;
    const Carte lue = lire(p.carte_solde);
    EXPECT_EQ(lue.valeur, "300,00 DH");
    EXPECT_EQ(lue.sous_texte, "2 client(s) actif(s)");
}

TEST_F(Accueil, ChiffresDuJour)
{
    const qint64 dupont = client("Dupont");
    livraison(dupont, "2026-02-10", 1000.0);
    livraison(dupont, "2026-03-02", 1000.0);
    // Échéances : aujourd'hui, +1, +2, +3, +7 (deux fois) ; pas +8, hier ni sans échéance
    const QStringList numeros = {"101", "102", "103", "104", "105", "106", "107", "108", "109"};
    // The first six dates fall inside the window, bounds included, at 100 each, hence 6 and 600,00
    // DH. The 23rd is one day too late, the 14th is past, and the last cheque has no due date.
    const QStringList echeances = {"2026-03-15", "2026-03-16", "2026-03-17", "2026-03-18", "2026-03-22",
                                   "2026-03-22", "2026-03-23", "2026-03-14", ""};
    for (int i = 0; i < numeros.size(); ++i)
        cheque(dupont, numeros[i], echeances[i]);

    const qint64 martin = client("Martin");
    livraison(martin, "2026-03-05", 1500.0);
    cheque(martin, "201", "2026-02-05", 1000.0);
    const qint64 impaye = cheque(martin, "201", "2026-02-05", 1000.0, "Impayé");
    // 400 paid out of 1000 leaves 600 to deal with, and the unpaid cheque still counts as one.
    depot::regler_impaye(impaye, 400.0, "Espèce", "2026-03-06");

    const qint64 aline = client("Aline");
    livraison(aline, "2026-03-01", 1000.0);
    client("Zéro");
    const qint64 archive = client("Archivé");
    livraison(archive, "2026-03-03", 500.0);
    // Due inside the window, yet it must not make a seventh entry, because its client is archived.
    cheque(archive, "301", "2026-03-16");
    depot::archiver_client(archive);

    OngletAccueil p;
    // Adds the March deliveries: 1000 for Dupont, 1500 for Martin, 1000 for Aline and 500 for the
    // archived client, whose sales still count here. Against 1000 in February that is a rise of
    // 300%.
    EXPECT_EQ(lire(p.carte_ca).valeur, "4 000,00 DH");
    EXPECT_EQ(lire(p.carte_ca).sous_texte, "↑ 300% vs mois dernier");

    const Carte impayes = lire(p.carte_impayes);
    EXPECT_EQ(impayes.valeur, "1");
    EXPECT_EQ(impayes.sous_texte, "600,00 DH à traiter");
    EXPECT_EQ(impayes.couleur, nom_couleur("alerte"));

    const Carte echeances_carte = lire(p.carte_echeances);
    EXPECT_EQ(echeances_carte.valeur, "6");
    EXPECT_EQ(echeances_carte.sous_texte, "600,00 DH attendus");
    EXPECT_EQ(echeances_carte.couleur, nom_couleur("proche"));
    const auto prochaines = lignes(p.bloc_echeances);
    ASSERT_EQ(prochaines.size(), 5);
    // The list stops at five of the six cheques. Two of them share 22 March, so the fifth is
    // checked by its date alone and not by its number.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(prochaines[i].first, "Dupont — Chèque à vue n° " + numeros[i]);
    EXPECT_EQ(prochaines[0].second, "15/03/2026");
    EXPECT_EQ(prochaines[3].second, "18/03/2026");
    EXPECT_EQ(prochaines[4].second, "22/03/2026");

    // Aline and Dupont tie at 1000 and come out in alphabetical order, although Dupont was created
    // first. Dupont's February delivery is left out, and Zéro, with no sales, does not appear.
    EXPECT_EQ(lignes(p.bloc_top_clients), (QList<std::pair<QString, QString>>{{"1. Martin", "1 500,00 DH"},
                                                                            {"2. Aline", "1 000,00 DH"},
                                                                            {"3. Dupont", "1 000,00 DH"}}));

    // L'impayé réglé autrement sort : la carte reprend son style simple
    depot::marquer_impaye_regle(impaye);
    p.rafraichir();
    const Carte apres = lire(p.carte_impayes);
    EXPECT_EQ(apres.valeur, "0");
    EXPECT_EQ(apres.couleur, std::nullopt);
}

TEST_F(Accueil, CartesDesDocumentsEnAttente)
{
    const qint64 id = client("Documents");
    // Inserts straight into the table, so status and date are taken as given. With a quantity of
    // 1, the price is also the total of the document.
    const auto piece = [&](const QString& genre, const QString& numero, const QString& date, const QString& statut,
                           double prix) {
        tests::ecrire(conn(),
                      "INSERT INTO pieces (genre, numero, client_id, date_piece, statut, lignes, cree_le, modifie_le) "
                      "VALUES (?, ?, ?, ?, ?, ?, '2026-01-01 10:00:00', '2026-01-01 10:00:00')",
                      {genre, numero, id, date, statut,
                       QString(R"([{"article": "A", "quantite": 1, "prix_unitaire": %1}])").arg(prix)});
    };
    piece("devis", "D-2026-0001", "2026-03-03", "En attente", 1000.0);
    piece("commande", "BC-2026-0001", "2026-03-10", "En cours", 2000.0);
    piece("devis", "D-2026-0002", "2026-03-12", "Accepté", 1500.0);
    piece("devis", "D-2026-0003", "2026-02-01", "Refusé", 10.0);
    piece("commande", "BC-2026-0002", "2026-02-01", "Annulée", 10.0);
    depot::creer_operation(id, {{"type_operation", "BL annulé"}, {"numero_bl", "2600009"},
                                {"date_operation", "2026-02-02"}, {"montant_livraison", 10.0}});
    OngletAccueil p;
    const Carte attente = lire(p.carte_attente);
    // The accepted quote still counts as waiting, so the total is 1000 + 2000 + 1500. The oldest
    // document dates from 3 March, 12 days before the pinned day.
    EXPECT_EQ(attente.valeur, "3");
    EXPECT_EQ(attente.sous_texte, "4 500,00 DH · le plus ancien : 12 j");
    EXPECT_EQ(attente.couleur, nom_couleur("proche"));
    EXPECT_EQ(lire(p.carte_sans_suite).sous_texte, "2 devis/BC · 1 BL annulé(s)");
    // Adds the refused quote, the cancelled order and the cancelled delivery note.
    EXPECT_EQ(lire(p.carte_sans_suite).valeur, "3");

    // Résumé en échec : deux cartes « — », tout le reste se rafraîchit
    conn().executer("ALTER TABLE pieces RENAME TO pieces_cachees");
    // Added after the table has gone, so the 250 can appear on the page only if the refresh
    // carries on past the failed summary.
    livraison(client("Alpha"), "2026-03-10", 250.0);
    p.rafraichir();
    for (oa::CarteMetrique *carte : {static_cast<oa::CarteMetrique *>(p.carte_attente),
                                     static_cast<oa::CarteMetrique *>(p.carte_sans_suite)}) {
        const Carte lue = lire(carte);
        EXPECT_EQ(lue.valeur, "—");
        EXPECT_EQ(lue.sous_texte, "");
        // The waiting card was coloured before the failure, so this also checks that the old
        // colour is removed.
        EXPECT_EQ(lue.couleur, std::nullopt);
    }
    EXPECT_EQ(lire(p.carte_ca).valeur, "250,00 DH");
    EXPECT_EQ(lignes(p.bloc_top_clients).size(), 1);
}

TEST_F(Accueil, ClicsDesCartes)
{
    OngletAccueil p;
    QStringList recus;
    QObject::connect(&p, &OngletAccueil::ouvrir_echeancier, [&](const QString &v) { recus << "echeancier:" + v; });
    QObject::connect(&p, &OngletAccueil::ouvrir_en_attente,
                     [&](int onglet) { recus << "attente:" + QString::number(onglet); });
    // Clicks all six cards in order, but expects four signals: turnover and total balance lead
    // nowhere. The last two open the same page on tabs 0 and 1.
    for (oa::CarteMetrique *carte : std::initializer_list<oa::CarteMetrique *>{
             p.carte_ca, p.carte_solde, p.carte_impayes, p.carte_echeances, p.carte_attente, p.carte_sans_suite}) {
        // Gives the card a known size, so that the point (30, 30) lies inside it and the release
        // counts as a click.
        carte->resize(200, 108);
        QTest::mouseRelease(carte, Qt::LeftButton, {}, QPoint(30, 30));
    }
    EXPECT_EQ(recus, (QStringList{"echeancier:impayes", "echeancier:proche", "attente:0", "attente:1"}));
}

} // namespace

namespace {

// La page remplie se dessine dans les deux thèmes ; avec TAVU_CAPTURE, les images
// sont gardées (suffixes -clair et -sombre) pour être regardées
TEST_F(Accueil, PageDessinee)
{
    const qint64 a = client(NOM_LONG + " et associés de la région de Casablanca");
    livraison(a, "2026-03-02", 12345.6);
    livraison(a, "2026-02-02", 10000.0);
    cheque(a, "4512", "2026-03-17", 2500.0);
    livraison(client("Martin"), "2026-03-05", 800.0);
    for (const QString theme : {"clair", "sombre"}) {
        // The theme is applied before the page is built, so each pass draws a new page with its
        // own colours.
        app::ui::theme::appliquer(theme);
        OngletAccueil p;
        p.resize(1100, 700);
        p.show();
        QCoreApplication::processEvents();
        const QImage image = p.grab().toImage();
        ASSERT_FALSE(image.isNull());
        if (const QString chemin = qEnvironmentVariable("TAVU_CAPTURE"); !chemin.isEmpty()) {
            // "accueil.png" becomes "accueil-clair.png", then "accueil-sombre.png". The path must
            // contain ".png": otherwise nothing is replaced and both themes write to the same
            // name.
            EXPECT_TRUE(image.save(QString(chemin).replace(".png", "-" + theme + ".png")));
        }
    }
}

} // namespace
