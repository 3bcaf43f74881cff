// Éditeur de devis et de bons de commande : fenêtre, lignes et prix proposés,
// chargement, enregistrement et impression.
#include "app/ui/dialogue_piece.h"

#include "app/dates.h"
#include "app/depot_listes.h"
#include "app/depot_parametres.h"
#include "app/liaison_test.h"
#include "app/operations_test.h"
#include "app/pieces.h"
#include "app/tarifs.h"
#include "app/ui/widgets.h"
#include "serveur_reseau.h"
#include "support/guichet.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace dp = app::ui::dialogue_piece;
namespace depot = app::depot;
namespace pieces = app::pieces;
using commun::Enregistrement;
using dp::DialoguePiece;

namespace {

// Adds to the operations base the helpers that read the editor's widgets and fill its rows, plus
// one Guichet that records the message boxes of a whole test.
class EditeurPiece : public tests::BaseOperations {
protected:
    void TearDown() override
    {
        // The active session is global. Clearing it here, before the base cleans up, keeps a
        // read-only session from reaching the next test even when an assertion stops the current
        // one early.
        serveur_reseau::definir_session_active(nullptr);
        BaseOperations::TearDown();
    }

    static QStringList textes(const QComboBox *combo)
    {
        QStringList t;
        for (int i = 0; i < combo->count(); ++i)
            t.append(combo->itemText(i));
        return t;
    }
    static QStringList libelles_entete(const QDialog &d)
    {
        // Relies on the header grid being the first item of the dialog's layout. If it is not, the
        // cast gives null, the list stays empty and the comparison fails cleanly.
        auto *grille = qobject_cast<QGridLayout *>(d.layout()->itemAt(0)->layout());
        QStringList libelles;
        for (int c = 0; grille && c < grille->columnCount(); ++c)
            if (auto *l = qobject_cast<QLabel *>(grille->itemAtPosition(0, c)->widget()))
                libelles.append(l->text());
        return libelles;
    }
    static void lecture_seule()
    {
        // Rights come from the role of the active session, so this must run before the dialog
        // under test is built.
        serveur_reseau::definir_session_active(std::make_shared<serveur_reseau::Session>(
            QStringLiteral("http://127.0.0.1:8091"), QStringLiteral("jeton"),
            QJsonObject{{"nom_utilisateur", "lecteur"}, {"role", "lecture_seule"}}, true));
    }
    static void saisir(dp::Ligne &l, const QString &article, double quantite, double prix = 0)
    {
        // The article goes first because choosing it may propose a price; a price passed in then
        // replaces the proposal, while 0 leaves it in place.
        l.article->setCurrentText(article);
        l.quantite->setValue(quantite);
        if (prix != 0)
            l.prix->setValue(prix);
    }

    // Lives as long as the test, so a test that counts boxes over several cases has to call
    // oublier() between them.
    tests::Guichet guichet;
};

TEST_F(EditeurPiece, NouveauDevisEtNouvelleCommande)
{
    // Two active clients in reverse order and one archived: the list must sort without regard to
    // case, leave out the archived one and start with an empty entry.
    ajouter_client("Zoé");
    ajouter_client("alain");
    ajouter_client("Archivé", {{"actif", 0}});
    const QString annee = app::dates::aujourdhui_iso().left(4);
    struct Cas {
        QString genre, titre, seconde_date, numero;
        QStringList statuts;
    };
    const QList<Cas> cas = {
        {"devis", "Nouveau devis", "Valable jusqu'au", "D-" + annee + "-0001",
         {"En attente", "Accepté", "Partiellement livré", "Refusé", "Transformé en BL"}},
        {"commande", "Nouveau bon de commande", "Livraison prévue le", "BC-" + annee + "-0001",
         {"En cours", "Partiellement livrée", "Livrée", "Annulée"}}};
    // Nothing is saved in this loop, so both kinds of document are offered number 0001, each with
    // its own prefix.
    for (const Cas &c : cas) {
        DialoguePiece d(nullptr, c.genre);
        EXPECT_EQ(d.windowTitle(), c.titre);
        EXPECT_EQ(libelles_entete(d), (QStringList{"Client", "Date", "N°", c.seconde_date, "Référence", "Statut"}));
        EXPECT_EQ(textes(d.statut), c.statuts);
        EXPECT_EQ(d.statut->currentIndex(), 0);
        EXPECT_EQ(textes(d.client), (QStringList{"", "alain", "Zoé"}));
        EXPECT_EQ(d.client->currentIndex(), 0);
        EXPECT_EQ(d.date->valeur_iso(), app::dates::aujourdhui_iso());
        EXPECT_EQ(d.numero->text(), c.numero);
        EXPECT_EQ(d.tableau->rowCount(), 3);
        EXPECT_EQ(d._lignes.size(), 3u);
        // The delivered column appears only when a row has deliveries to show, which a new
        // document cannot have.
        EXPECT_TRUE(d.tableau->isColumnHidden(dp::COL_LIVRE));
        EXPECT_EQ(d.total->text(), "Total : 0,00 DH");
        EXPECT_EQ(d.tableau->horizontalHeaderItem(dp::COL_QUANTITE)->text(), "Métrage");
        EXPECT_EQ(d.tableau->horizontalHeader()->sectionResizeMode(dp::COL_ARTICLE), QHeaderView::Stretch);
        EXPECT_EQ(d.size(), QSize(1080, 620));
        // Une rangée neuve ne montre aucun chiffre.
        EXPECT_EQ(d._lignes[0]->quantite->text().trimmed(), "");
        // The text is trimmed because the field may show blanks for zero; what matters is that no
        // digit is visible.
        EXPECT_EQ(d._lignes[0]->prix->text().trimmed(), "");
        EXPECT_EQ(d._lignes[0]->montant->text(), "");
        EXPECT_FALSE(d.piece_id);
    }
    depot::definir_parametre("unite_travail", "quantite");
    // The column title is checked on a new dialog, built after the working unit was changed.
    DialoguePiece q(nullptr);
    EXPECT_EQ(q.tableau->horizontalHeaderItem(dp::COL_QUANTITE)->text(), "Quantité");
}

TEST_F(EditeurPiece, PieceEnregistreeEtClientChoisi)
{
    const qint64 archive = ajouter_client("Archivé", {{"actif", 0}});
    const qint64 actif = ajouter_client("Actif");
    // The stored order gathers values that the lists no longer offer: an archived client, a
    // foreign status and an old activity. Opening it must lose none of them.
    const qint64 id = pieces::creer(
        "commande", archive,
        {.numero = "BC-9",
         .date_piece = "2026-02-03",
         .date_limite = "2026-03-01",
         .statut = "Statut d'ailleurs",
         .lignes = QList<Enregistrement>{
             {{"article", "A"}, {"activite", "Ancienne activité"}, {"quantite", 10}, {"prix_unitaire", 2},
              {"livraisons", QVariantList{QVariant::fromValue(Enregistrement{{"bl", "A"}, {"quantite", 5}}),
                                          QVariant::fromValue(Enregistrement{{"bl", "B"}, {"quantite", 1}}),
                                          QVariant::fromValue(Enregistrement{{"bl", "A"}, {"quantite", 2.5}})}}},
             {{"article", "B"}, {"quantite", 1}, {"prix_unitaire", 3}}},
         .notes = "Notes",
         .reference = "Réf"});
    // The kind and client passed here contradict the stored document on purpose. The document
    // wins: the window opens as an order for "Archivé".
    DialoguePiece d(nullptr, "devis", actif, id);
    EXPECT_EQ(d.windowTitle(), "Bon de commande n° BC-9");
    EXPECT_EQ(d.genre, "commande");
    EXPECT_EQ(d.client->currentText(), "Archivé");
    // An archived client is missing from the usual list, so it is added at the end just for this
    // document.
    EXPECT_EQ(d.client->currentIndex(), d.client->count() - 1);
    EXPECT_EQ(d.statut->currentText(), "Statut d'ailleurs");
    // The four usual statuses of an order plus the unknown one, which is added rather than
    // replaced by a default.
    EXPECT_EQ(d.statut->count(), 5);
    EXPECT_EQ(d.date->valeur_iso(), "2026-02-03");
    EXPECT_EQ(d.date_limite->valeur_iso(), "2026-03-01");
    EXPECT_EQ(d.reference->text(), "Réf");
    EXPECT_EQ(d.notes->toPlainText(), "Notes");
    // A stored document shows just its own lines, without being filled up to the three rows of a
    // new one.
    ASSERT_EQ(d._lignes.size(), 2u);
    EXPECT_EQ(d._lignes[0]->activite->currentText(), "Ancienne activité");
    // The deliveries are 5 + 1 + 2.5 = 8.5. Note A occurs twice and is named once, in order of
    // first appearance.
    EXPECT_EQ(d._lignes[0]->livre->text(), "8,50 (BL A, B)");
    EXPECT_EQ(d._lignes[1]->livre->text(), "");
    EXPECT_FALSE(d.tableau->isColumnHidden(dp::COL_LIVRE));
    // 10 × 2 + 1 × 3 = 23; the delivered quantities play no part in the total.
    EXPECT_EQ(d.total->text(), "Total : 23,00 DH");

    // Sans ligne : une rangée vide ; un client inconnu : l'entrée vide.
    tests::ecrire(conn(), "UPDATE pieces SET lignes = '[]' WHERE id = ?", {id});
    DialoguePiece vide(nullptr, "devis", std::nullopt, id);
    EXPECT_EQ(vide._lignes.size(), 1u);
    DialoguePiece inconnu(nullptr, "devis", qint64(999));
    EXPECT_EQ(inconnu.client->currentIndex(), 0);
    DialoguePiece choisi(nullptr, "devis", actif);
    EXPECT_EQ(choisi.client->currentText(), "Actif");
}

// Follows the automatic price of a row: a proposal may be replaced when the client or article
// changes, whereas a typed price other than zero must survive both.
TEST_F(EditeurPiece, PrixProposes)
{
    const qint64 alpha = ajouter_client("Alpha");
    const qint64 beta = ajouter_client("Beta");
    // Tube costs 10 for everyone except Alpha, who has a special price of 8, so the price shown
    // tells which rule was applied.
    app::tarifs::definir_prix_base("Tube", 10.0);
    app::tarifs::definir_prix_special(alpha, "Tube", 8.0);
    app::tarifs::definir_prix_base("Gratuit", 0.0);
    depot::definir_activites({"Plomberie", "Autre"});
    depot::definir_correspondance_article("Tube", "Plomberie");

    // Un client choisi d'avance ne fait rien proposer à la construction.
    DialoguePiece d(nullptr, "devis", alpha);
    dp::Ligne &l = *d._lignes[0];
    l.article->setCurrentText("Tube");
    EXPECT_DOUBLE_EQ(l.prix->value(), 8.0);
    EXPECT_EQ(l.activite->currentText(), "Plomberie");
    d.client->setCurrentIndex(d.client->findText("Beta"));
    // Beta has no special price, so changing the client falls back from 8 to the base price of 10.
    EXPECT_DOUBLE_EQ(l.prix->value(), 10.0);
    l.article->setCurrentText("Inconnu");
    // The earlier proposal of 10 must not linger on an article without a price: it returns to 0
    // and the row is no longer marked automatic.
    EXPECT_DOUBLE_EQ(l.prix->value(), 0.0);
    EXPECT_FALSE(l.prix_auto);
    // A base price of 0 is treated like no price at all, so it does not mark the row automatic
    // either.
    l.article->setCurrentText("Gratuit");
    EXPECT_DOUBLE_EQ(l.prix->value(), 0.0);
    EXPECT_FALSE(l.prix_auto);

    // Un prix tapé reste ; 0 laisse revenir la proposition ; retaper la proposition la rend automatique.
    l.article->setCurrentText("Tube");
    l.prix->setValue(12.0);
    d.client->setCurrentIndex(d.client->findText("Alpha"));
    // The trailing space changes the article's text, and so prompts another look at the price,
    // while still meaning Tube; the typed 12 has to stay.
    l.article->setCurrentText("Tube ");
    EXPECT_DOUBLE_EQ(l.prix->value(), 12.0);
    l.prix->setValue(0.0);
    // Called directly because Alpha is already selected: choosing the same index again would emit
    // no signal and nothing would be proposed.
    d._client_change();
    EXPECT_DOUBLE_EQ(l.prix->value(), 8.0);
    l.prix->setValue(8.0);
    d.client->setCurrentIndex(d.client->findText("Beta"));
    EXPECT_DOUBLE_EQ(l.prix->value(), 10.0);

    // Lignes rendues : un prix non nul reste, un prix nul prend celui du client.
    const qint64 id = pieces::creer("devis", beta,
                                    {.lignes = QList<Enregistrement>{{{"article", "Tube"}, {"quantite", 1}, {"prix_unitaire", 5}},
                                                                     {{"article", "Tube"}, {"quantite", 1}}}});
    DialoguePiece r(nullptr, "devis", std::nullopt, id);
    // Opening a document does not propose prices: the second line stays at 0 although Beta would
    // pay 10, so merely viewing a document leaves its amounts alone.
    EXPECT_DOUBLE_EQ(r._lignes[1]->prix->value(), 0.0);
    r.client->setCurrentIndex(r.client->findText("Alpha"));
    EXPECT_DOUBLE_EQ(r._lignes[0]->prix->value(), 5.0);
    // Once the client changes, the line without a price takes Alpha's 8, while the stored price of
    // 5 on the other line is kept.
    EXPECT_DOUBLE_EQ(r._lignes[1]->prix->value(), 8.0);
}

TEST_F(EditeurPiece, MontantsSuppressionEtArticles)
{
    DialoguePiece d(nullptr);
    saisir(*d._lignes[0], "A", 2.5, 0.25);
    saisir(*d._lignes[1], "B", 3, 33.33);
    saisir(*d._lignes[2], "C", 1, 1);
    // 2.5 × 0.25 is exactly 0.625, a tie that is shown as 0,62 and not rounded up.
    EXPECT_EQ(d._lignes[0]->montant->text(), "0,62 DH");
    EXPECT_EQ(d._lignes[1]->montant->text(), "99,99 DH");
    // The total agrees with the amounts displayed: 0.62 + 99.99 + 1.00 = 101.61.
    EXPECT_EQ(d.total->text(), "Total : 101,61 DH");

    // The row is copied out of the list first, because the click on its own button removes it and
    // index 1 then designates another row.
    const auto deuxieme = d._lignes[1];
    deuxieme->supprimer->click();
    ASSERT_EQ(d.tableau->rowCount(), 2);
    // The rows below a deleted one are renumbered: C moves from 3 to 2.
    EXPECT_EQ(d.tableau->item(1, dp::COL_NUM)->text(), "2");
    EXPECT_EQ(d._lignes[1]->article->currentText(), "C");
    EXPECT_EQ(d.total->text(), "Total : 1,62 DH");
    d._lignes[0]->supprimer->click();
    // The value is added to the list first so that setCurrentText has an entry to select.
    d._lignes[0]->activite->addItem("Gardée");
    d._lignes[0]->activite->setCurrentText("Gardée");
    // This is the last remaining row, so the button empties it instead of removing it. The table
    // keeps one row to type in, and the activity is carried over.
    d._lignes[0]->supprimer->click();
    ASSERT_EQ(d.tableau->rowCount(), 1);
    EXPECT_EQ(d._lignes[0]->article->currentText(), "");
    EXPECT_EQ(d._lignes[0]->quantite->value(), 0.0);
    EXPECT_EQ(d._lignes[0]->activite->currentText(), "Gardée");
    // donnees_lignes returns blank rows as well, so leaving them out is a matter for the saving
    // step.
    EXPECT_EQ(d.donnees_lignes(),
              (QList<Enregistrement>{{{"article", ""}, {"activite", "Gardée"}, {"quantite", 0.0},
                                      {"prix_unitaire", 0.0}, {"livraisons", QVariantList{}}}}));
}

using ArticlesPiece = tests::BaseLiaison;

TEST_F(ArticlesPiece, ListeDuPostePuisArticlesDuStock)
{
    // These names live in the workstation's own list, which must be enough while there is no stock
    // database.
    depot::ajouter_valeur_liste("article", "Straße");
    depot::ajouter_valeur_liste("article", "Toile");
    DialoguePiece sans_stock(nullptr);
    EXPECT_EQ(sans_stock._noms_articles(), (QStringList{"Straße", "Toile"}));

    creer_base_stock();
    // "STRASSE" and "toile" equal local names once case is folded (ß becomes ss), so the local
    // spelling stays and no duplicate appears. Only Acier and Zinc are added, sorted among
    // themselves after the local names.
    for (const char *nom : {"STRASSE", "toile", "Zinc", "Acier"})
        tavustock::depot::creer_article({{"nom", QString::fromUtf8(nom)}, {"unite", "Mètre"}});
    DialoguePiece d(nullptr);
    EXPECT_EQ(d._noms_articles(), (QStringList{"Straße", "Toile", "Acier", "Zinc"}));
    QStringList items;
    for (int i = 0; i < d._lignes[0]->article->count(); ++i)
        items << d._lignes[0]->article->itemText(i);
    EXPECT_EQ(items, (QStringList{"", "Straße", "Toile", "Acier", "Zinc"}));
}

TEST_F(EditeurPiece, ClientActuel)
{
    const qint64 helene = ajouter_client("Hélène Durand");
    const qint64 archive = ajouter_client("Vieux Client", {{"actif", 0}});
    // Opened on Hélène so that a client is already selected: the cases expecting no client show
    // that the typed text counts, not the index chosen earlier.
    DialoguePiece d(nullptr, "devis", helene);
    const struct {
        QString texte;
        std::optional<qint64> attendu;
    } cas[] = {
        {"   ", std::nullopt},
        {"Hélène Durand", helene},
        {"HÉLÈNE durand", helene},
        {QString("Hélène\u00a0 Durand"), helene},
        {QString("He\u0301le\u0300ne Durand"), helene},
        {"vieux client", archive},
        {"Helene Durand", std::nullopt},
    };
    // A no-break space is treated as an ordinary one, and combining accents match their composed
    // letters. Removing the accents gives a different name, though. An archived client is still
    // recognised despite being absent from the list.
    for (const auto &c : cas) {
        d.client->setEditText(c.texte);
        EXPECT_EQ(d._client_actuel(), c.attendu) << c.texte.toStdString();
    }
}

TEST_F(EditeurPiece, EnregistrementRefuseOuAccepte)
{
    const qint64 alpha = ajouter_client("Alpha");
    // Each preparer spoils one field of a dialog that already has a valid client and date, so a
    // single box is expected.
    struct Cas {
        std::function<void(DialoguePiece &)> preparer;
        QString titre, texte;
    };
    const QList<Cas> cas = {
        {[](DialoguePiece &d) { d.client->setEditText("Personne"); }, "Client manquant",
         "Choisissez un client dans la liste."},
        {[](DialoguePiece &d) { d.date->setText(""); }, "Date", "Indiquez une date valide (JJ/MM/AAAA)."},
        {[](DialoguePiece &d) { d.date->setText("31/02/2026"); }, "Date", "Indiquez une date valide (JJ/MM/AAAA)."},
        {[](DialoguePiece &d) { d.date_limite->setText("45/13/2026"); }, "Date",
         "La seconde date n'est pas valide (JJ/MM/AAAA)."},
        {[](DialoguePiece &) {}, "Document incomplet", "Ajoutez au moins un article."},
    };
    // The rows are blank in each of these cases, yet only the last one reports a missing article:
    // the client and both dates are checked before the lines. That case needs no preparation.
    for (const Cas &c : cas) {
        guichet.oublier();
        DialoguePiece d(nullptr, "devis", alpha);
        c.preparer(d);
        d.enregistrer();
        EXPECT_EQ(guichet.titres(), QStringList{c.titre});
        EXPECT_EQ(guichet.vues().value(0).texte, c.texte);
        EXPECT_NE(d.result(), QDialog::Accepted);
        EXPECT_FALSE(d.piece_id);
    }
    // A refused save must leave no partial document in the database.
    EXPECT_EQ(compter("SELECT COUNT(*) FROM pieces"), 0);

    // « Enregistrer et imprimer » d'une nouvelle commande au numéro vidé.
    DialoguePiece n(nullptr, "commande", alpha);
    // Only the middle row is filled; the blank rows around it must be dropped, leaving a single
    // stored line.
    saisir(*n._lignes[1], "Tube", 2, 5);
    // With the number erased, saving assigns the next free one instead of storing an empty number.
    n.numero->clear();
    n.bouton_imprimer->click();
    ASSERT_TRUE(n.piece_id);
    EXPECT_EQ(n.result(), QDialog::Accepted);
    // The print button saves like the ordinary one and also raises this flag, which a direct call
    // to enregistrer leaves false further down.
    EXPECT_TRUE(n.imprimer_apres);
    const Enregistrement p = *pieces::obtenir(*n.piece_id);
    EXPECT_EQ(p["statut"].toString(), "En cours");
    EXPECT_EQ(p["numero"].toString(), "BC-" + app::dates::aujourdhui_iso().left(4) + "-0001");
    EXPECT_EQ(pieces::lignes_de(p).size(), 1);

    // Modification : un numéro vidé garde le sien ; « Livrée » sans livraison
    // donne « En cours » ; une pièce disparue est refusée.
    DialoguePiece m(nullptr, "devis", std::nullopt, *n.piece_id);
    m.numero->clear();
    m.statut->setCurrentText("Livrée");
    m.enregistrer();
    EXPECT_EQ(m.result(), QDialog::Accepted);
    EXPECT_FALSE(m.imprimer_apres);
    EXPECT_EQ(pieces::obtenir(*n.piece_id)->valeur("numero"), p["numero"]);
    EXPECT_EQ(pieces::obtenir(*n.piece_id)->valeur("statut").toString(), "En cours");

    guichet.oublier();
    DialoguePiece perdue(nullptr, "devis", alpha, qint64(999));
    EXPECT_EQ(perdue.windowTitle(), "Nouveau devis");
    saisir(*perdue._lignes[0], "Tube", 1, 1);
    // No document 999 exists, so the window looks like that of a new quote. It still remembers the
    // requested id, and saving must be refused rather than silently create another document.
    perdue.enregistrer();
    EXPECT_EQ(guichet.vue("Document incomplet").texte, "Document introuvable.");
}

TEST_F(EditeurPiece, LectureSeuleEtToucheEntree)
{
    lecture_seule();
    DialoguePiece d(nullptr);
    EXPECT_FALSE(d.bouton_ajouter->isEnabled());
    EXPECT_FALSE(d.bouton_imprimer->isEnabled());
    EXPECT_FALSE(d.bouton_enregistrer->isEnabled());
    EXPECT_TRUE(d.bouton_annuler->isEnabled());
    // Qt makes push buttons in a dialog autoDefault unless told otherwise, and Enter in a text
    // field would then press one. The row's delete button is included for the same reason.
    for (QPushButton *b : {d.bouton_ajouter, d.bouton_imprimer, d.bouton_enregistrer, d.bouton_annuler,
                           d._lignes[0]->supprimer})
        EXPECT_FALSE(b->autoDefault() || b->isDefault()) << b->text().toStdString();
    EXPECT_EQ(d.bouton_ajouter->property("role").toString(), "");
    EXPECT_EQ(d.bouton_imprimer->property("role").toString(), "");
    EXPECT_FALSE(d.bouton_enregistrer->property("role").isValid());

    // The second half needs write access: with the save button disabled, Enter would do nothing
    // and the check would prove nothing.
    serveur_reseau::definir_session_active(nullptr);
    DialoguePiece e(nullptr, "devis", ajouter_client("Alpha"));
    // The document is complete, so a save set off by Enter would succeed and show up in the count
    // below.
    saisir(*e._lignes[0], "Tube", 1, 1);
    e.show();
    QTest::keyClick(e.numero, Qt::Key_Return);
    // Return and the keypad's Enter are distinct key codes in Qt, so both are tried; neither may
    // close the window or save.
    QTest::keyClick(e.reference, Qt::Key_Enter);
    EXPECT_TRUE(e.isVisible());
    EXPECT_EQ(compter("SELECT COUNT(*) FROM pieces"), 0);
}

TEST_F(EditeurPiece, Impression)
{
    QStringList titres, pages;
    // Replacing the preview hook lets imprimer run without opening a window, and keeps the title
    // and HTML it would have shown.
    dp::interne::_apercu = [&](QWidget *, const QString &html, const QString &titre) {
        titres << titre;
        pages << html;
    };
    const qint64 alpha = ajouter_client("Alpha");
    const qint64 id = pieces::creer("commande", alpha,
                                    {.numero = "BC-7", .lignes = QList<Enregistrement>{{{"article", "Tube"}, {"quantite", 1}}}});
    // A missing or unreadable rate falls back to 20, while "20,5" with a decimal comma is
    // accepted; the rate is printed with two decimals.
    for (const auto &[tva, attendu] : {std::pair{QString(), "TVA 20,00 %"}, std::pair{QString("abc"), "TVA 20,00 %"},
                                       std::pair{QString("20,5"), "TVA 20,50 %"}}) {
        depot::definir_parametre("tva", tva);
        dp::imprimer(nullptr, id);
        EXPECT_TRUE(pages.last().contains(attendu)) << tva.toStdString();
    }
    EXPECT_EQ(titres.last(), "Bon de commande n° BC-7");
    depot::definir_parametre("unite_travail", "quantite");
    EXPECT_TRUE(dp::html_piece(id).contains("Quantité"));
    dp::imprimer(nullptr, 999);
    // The three titles come from the loop above: printing an unknown document must not open a
    // preview.
    EXPECT_EQ(titres.size(), 3);
}

}  // namespace

namespace {

// Image de l'éditeur rempli, gardée quand TAVU_CAPTURES nomme un dossier.
TEST_F(EditeurPiece, Captures)
{
    const QString dossier = qEnvironmentVariable("TAVU_CAPTURES");
    // Skipped rather than passed when no folder is given, so the report shows that no image was
    // made.
    if (dossier.isEmpty())
        GTEST_SKIP() << "TAVU_CAPTURES absent";
    const qint64 alpha = ajouter_client("Tissus Alpha");
    // 20 of the 60 metres of Popeline are already delivered, which makes the delivered column
    // appear in the picture.
    const qint64 id = pieces::creer(
        "commande", alpha,
        {.numero = "BC-2026-0007",
         .date_piece = "2026-03-02",
         .date_limite = "2026-03-20",
         .lignes = QList<Enregistrement>{
             {{"article", "Popeline"}, {"quantite", 60}, {"prix_unitaire", 18},
              {"livraisons", QVariantList{QVariant::fromValue(Enregistrement{{"bl", "2600012"}, {"quantite", 20}})}}},
             {{"article", "Toile"}, {"quantite", 12.5}, {"prix_unitaire", 33.33}}},
         .notes = "Livraison en deux fois"});
    DialoguePiece d(nullptr, "devis", std::nullopt, id);
    d.show();
    // Waits until the window system has really put the window on screen; otherwise the test stops
    // before taking the picture.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
    // Saving does not create directories, so the folder named by the variable has to exist
    // beforehand.
    d.grab().save(dossier + "/dialogue_piece.png");
}

}  // namespace
