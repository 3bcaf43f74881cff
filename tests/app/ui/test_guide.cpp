// Fenêtre du guide : rendu des rubriques, ouverture, recherche et copie.
#include "app/ui/guide.h"

#include "support/modaux.h"

#include <QClipboard>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSet>
#include <QTest>
#include <QTextBrowser>
#include <gtest/gtest.h>

using app::guide_texte::Rubrique;
using app::ui::guide::_html_rubrique;
using app::ui::guide::_rang_initial;
using app::ui::guide::_surligner;
using app::ui::guide::DialogueGuide;

namespace {

// Tests compare this opening tag character for character with the output of _surligner, so any
// change to the highlight style has to be made here too. surligne_dans_volet relies on the same
// #ffe58a colour.
const QString DEBUT = QStringLiteral("<span style='background:#ffe58a; color:#000;'>");
const QString FIN = QStringLiteral("</span>");

// The text goes in as is, so callers pass it already escaped: the expected highlight of "&" is
// written surligne("&amp;").
QString surligne(const QString &texte) { return DEBUT + texte + FIN; }

// Each case renders a section titled "T" and compares the whole string, so the line breaks count
// too: one "\n" between elements and none at the end.
TEST(GuideRendu, LignesDuCorps)
{
    struct Cas {
        const char *nom;
        QString corps;
        QString motif;
        QString attendu;
    };
    // Consecutive bullets share one list whatever their sign ("• x" then "- y"), while a blank
    // line closes it, so "- a", blank, "- b" gives two lists. A marker counts only when a space
    // and some text follow: "-x" stays a paragraph, and "## " loses its trailing space and comes
    // out as the paragraph "##".
    const QList<Cas> cas = {
        {"puce indentée", "  - x", {}, "<h2>T</h2>\n<ul>\n<li>x</li>\n</ul>"},
        {"puce ronde", "• x\n- y", {}, "<h2>T</h2>\n<ul>\n<li>x</li>\n<li>y</li>\n</ul>"},
        {"tiret sans espace et tiret seul", "-x\n-", {}, "<h2>T</h2>\n<p>-x</p>\n<p>-</p>"},
        {"sous-titre après des puces", "- a\n## t", {}, "<h2>T</h2>\n<ul>\n<li>a</li>\n</ul>\n<h3>t</h3>"},
        {"ligne vide entre deux listes", "- a\n\n- b", {},
         "<h2>T</h2>\n<ul>\n<li>a</li>\n</ul>\n<ul>\n<li>b</li>\n</ul>"},
        {"deux lignes, deux paragraphes", "a\nb", {}, "<h2>T</h2>\n<p>a</p>\n<p>b</p>"},
        {"étape numérotée", "1. x", {}, "<h2>T</h2>\n<p>1. x</p>"},
        {"trois dièses et sous-titre vide", "### x\n## ", {}, "<h2>T</h2>\n<p>### x</p>\n<p>##</p>"},
        {"balise montrée telle quelle", "<b>x</b> & \"y\" 'z'", {},
         "<h2>T</h2>\n<p>&lt;b&gt;x&lt;/b&gt; &amp; &quot;y&quot; &#x27;z&#x27;</p>"},
        {"surlignage du corps, pas du titre", "- t\n## t\nt", "t",
         "<h2>T</h2>\n<ul>\n<li>" + surligne("t") + "</li>\n</ul>\n<h3>" + surligne("t") + "</h3>\n<p>"
             + surligne("t") + "</p>"},
        {"corps vide", "", {}, "<h2>T</h2>"},
    };
    for (const Cas &c : cas) {
        SCOPED_TRACE(c.nom);
        EXPECT_EQ(_html_rubrique("T", c.corps, c.motif), c.attendu);
    }
    // The title equals the term apart from case and is still only escaped, while the same word in
    // the body is highlighted.
    EXPECT_EQ(_html_rubrique("<Impayé>", "impayé", "impayé"), "<h2>&lt;Impayé&gt;</h2>\n<p>" + surligne("impayé") + "</p>");
}

TEST(GuideRendu, Surlignage)
{
    struct Cas {
        const char *nom;
        QString texte;
        QString motif;
        QString attendu;
    };
    // Matching works on the raw text and escaping comes with the output. Searching the escaped
    // form would find "amp" inside "&amp;" and cut the entity in two. Matches do not overlap: in
    // "aaa", "aa" takes the first two letters and the single "a" left cannot match again.
    const QList<Cas> cas = {
        {"terme vide : texte échappé seulement", "a<b", "", "a&lt;b"},
        {"sans chevauchement", "aaa", "aa", surligne("aa") + "a"},
        {"casse du texte gardée", "Un É et é", "é", "Un " + surligne("É") + " et " + surligne("é")},
        {"accents non repliés", "impayé", "impaye", "impayé"},
        {"esperluette entière", "a & b & c", "&", "a " + surligne("&amp;") + " b " + surligne("&amp;") + " c"},
        {"jamais dans une entité", "lampe & <x> \"q\"", "amp", "l" + surligne("amp") + "e &amp; &lt;x&gt; &quot;q&quot;"},
        {"lt ni quot ne coupent rien", "a < b \"c\"", "lt", "a &lt; b &quot;c&quot;"},
        {"terme qui s'échappe", "x<y<", "<", "x" + surligne("&lt;") + "y" + surligne("&lt;")},
        {"phrase exacte", "bon de livraison, bon et de", "bon de", surligne("bon de") + " livraison, bon et de"},
    };
    for (const Cas &c : cas) {
        SCOPED_TRACE(c.nom);
        EXPECT_EQ(_surligner(c.texte, c.motif), c.attendu);
    }
}

TEST(GuideRendu, RangInitial)
{
    // "TavuClientX" sits before "TavuClient — Accueil" to show that the start of the title is
    // enough and that the first match wins: "tavuclient" gives 1, not 3.
    const QList<Rubrique> rubriques = {
        {"Bienvenue", "x"}, {"TavuClientX", "x"}, {"TavuStock — Stock", "x"}, {"TavuClient — Accueil", "x"}};
    EXPECT_EQ(_rang_initial(rubriques, "tavustock"), 2);
    EXPECT_EQ(_rang_initial(rubriques, "tavuclient"), 1);
    // An unknown key falls back to the client section, hence the same rank as "tavuclient".
    EXPECT_EQ(_rang_initial(rubriques, "autre"), 1);
    EXPECT_EQ(_rang_initial(rubriques, "TavuStock"), 1); // la clé est comparée telle quelle
    // The key is lower case but the title is not matched in that form: "tavustock" as a title is
    // not found, there is no client section either, and the rank ends at 0.
    EXPECT_EQ(_rang_initial({{"Bienvenue", ""}, {"tavustock", ""}}, "tavustock"), 0);
    // An empty list also gives 0, which is then not a valid index; a caller has to check the size
    // before using it.
    EXPECT_EQ(_rang_initial({}, "tavustock"), 0);
}

// Needs a current row, since the item is dereferenced directly.
QString titre_courant(const DialogueGuide &d) { return d.liste()->currentItem()->text(); }

// A search hides rows without removing them, so row numbers stay equal to the ranks in
// rubriques(). That is what lets this set be compared with the one from contenant.
QSet<int> visibles(const DialogueGuide &d)
{
    QSet<int> resultat;
    for (int i = 0; i < d.liste()->count(); ++i)
        if (!d.liste()->item(i)->isHidden())
            resultat.insert(i);
    return resultat;
}

// Les rubriques dont le titre ou le corps contient `phrase` (minuscules des deux côtés)
QSet<int> contenant(const DialogueGuide &d, const QString &phrase)
{
    // The expected set is computed from the section texts and not from the window, so the search
    // tests keep working when the wording of the guide changes.
    QSet<int> resultat;
    const QString terme = phrase.toLower();
    for (int i = 0; i < d.rubriques().size(); ++i)
        if (d.rubriques()[i].titre.toLower().contains(terme) || d.rubriques()[i].corps.toLower().contains(terme))
            resultat.insert(i);
    return resultat;
}

// Qt rewrites the HTML when it exports the document, so the full DEBUT tag cannot be expected
// here; the colour alone is looked for.
bool surligne_dans_volet(const DialogueGuide &d) { return d.texte()->toHtml().contains("#ffe58a"); }

TEST(GuideFenetre, OuvertureSelonLeModule)
{
    DialogueGuide stock(nullptr, "tavustock");
    EXPECT_EQ(stock.windowTitle(), "Guide de TavuGestion");
    EXPECT_EQ(stock.size(), QSize(980, 680));
    // Number of sections in the real guide. Adding or removing one means updating this figure here
    // and in the search tests that expect the full list.
    EXPECT_EQ(stock.liste()->count(), 32);
    EXPECT_EQ(titre_courant(stock), "TavuStock — Stock");
    EXPECT_TRUE(stock.texte()->toPlainText().startsWith("TavuStock — Stock"));
    EXPECT_TRUE(stock.resultat_recherche()->text().isEmpty());
    EXPECT_TRUE(stock.recherche()->text().isEmpty());

    for (const char *module : {"tavuclient", "autre", ""}) {
        SCOPED_TRACE(module);
        DialogueGuide client(nullptr, module);
        EXPECT_EQ(titre_courant(client), "TavuClient — Accueil");
    }
    DialogueGuide defaut;
    EXPECT_EQ(titre_courant(defaut), "TavuClient — Accueil");
}

TEST(GuideFenetre, RechercheCompteEtSurligne)
{
    DialogueGuide d;
    // setText triggers the filter directly, so the checks can follow without running the event
    // loop.
    d.recherche()->setText("impayé");
    const QSet<int> attendu = contenant(d, "impayé");
    // With several matches, the count shown in the message and the set of visible rows are really
    // put to the test.
    ASSERT_GT(attendu.size(), 1);
    EXPECT_EQ(visibles(d), attendu);
    EXPECT_EQ(d.resultat_recherche()->text(),
              QString::number(attendu.size()) + " rubrique(s) parlent de « impayé ».");
    EXPECT_TRUE(surligne_dans_volet(d));
    // La recherche du volet sélectionne la première occurrence
    EXPECT_EQ(d.texte()->textCursor().selectedText().toLower(), "impayé");

    // Blancs aux bouts et casse : même résultat, terme montré tel que tapé
    d.recherche()->setText(" Impayé ");
    EXPECT_EQ(visibles(d), attendu);
    EXPECT_EQ(d.resultat_recherche()->text(),
              QString::number(attendu.size()) + " rubrique(s) parlent de « Impayé ».");

    // Sans l'accent, rien
    d.recherche()->setText("impaye");
    EXPECT_TRUE(visibles(d).isEmpty());
    EXPECT_EQ(d.resultat_recherche()->text(), "Aucune rubrique ne parle de « impaye ».");

    // Des blancs seulement : tout est listé, sans ligne de résultat ni surlignage
    d.recherche()->setText("   ");
    EXPECT_EQ(visibles(d).size(), 32);
    EXPECT_TRUE(d.resultat_recherche()->text().isEmpty());
    EXPECT_FALSE(surligne_dans_volet(d));
}

TEST(GuideFenetre, PhraseExacte)
{
    DialogueGuide d;
    d.recherche()->setText("bon de");
    const QSet<int> attendu = contenant(d, "bon de");
    EXPECT_EQ(visibles(d), attendu);
    // Des rubriques qui ont « bon » et « de » séparés restent cachées
    const QSet<int> separes = (contenant(d, "bon") & contenant(d, "de")) - attendu;
    // Without at least one such section, the next check would pass on an empty set and prove
    // nothing.
    EXPECT_FALSE(separes.isEmpty());
    EXPECT_TRUE((visibles(d) & separes).isEmpty());
}

TEST(GuideFenetre, TermeIntrouvablePuisEfface)
{
    DialogueGuide d(nullptr, "tavustock");
    // The window opens on the stock section and not on the default one, so that the end of the
    // test can tell a restored row from a reset to the client section.
    const int avant = d.liste()->currentRow();
    d.recherche()->setText("zzqqxx");
    EXPECT_TRUE(visibles(d).isEmpty());
    // When nothing matches, the pane is emptied too, so no hidden section stays on display.
    EXPECT_TRUE(d.texte()->toPlainText().isEmpty());
    EXPECT_EQ(d.resultat_recherche()->text(), "Aucune rubrique ne parle de « zzqqxx ».");

    d.recherche()->clear();
    EXPECT_EQ(visibles(d).size(), 32);
    EXPECT_EQ(d.liste()->currentRow(), avant);
    EXPECT_TRUE(d.texte()->toPlainText().startsWith("TavuStock — Stock"));
    EXPECT_TRUE(d.resultat_recherche()->text().isEmpty());
}

TEST(GuideFenetre, RubriqueCouranteGardeeTantQuElleCorrespond)
{
    DialogueGuide d(nullptr, "tavustock");
    const int stock = d.liste()->currentRow();
    // « dépôt » est dans la page Stock et dans des rubriques plus haut : la page Stock reste
    d.recherche()->setText("dépôt");
    ASSERT_LT(*std::min_element(contenant(d, "dépôt").begin(), contenant(d, "dépôt").end()), stock);
    EXPECT_EQ(d.liste()->currentRow(), stock);
    EXPECT_TRUE(surligne_dans_volet(d));

    // « Préparer le bon de livraison » n'y est pas : la première rubrique qui correspond vient
    d.recherche()->setText("Préparer le bon de livraison");
    const QSet<int> attendu = contenant(d, "Préparer le bon de livraison");
    // Both conditions must hold before going on: if the stock section matched, it would rightly
    // stay current, and an empty set would leave min_element with nothing to dereference.
    ASSERT_FALSE(attendu.contains(stock));
    ASSERT_FALSE(attendu.isEmpty());
    // QSet has no order, so the first matching row is obtained as the smallest rank.
    EXPECT_EQ(d.liste()->currentRow(), *std::min_element(attendu.begin(), attendu.end()));
    EXPECT_TRUE(surligne_dans_volet(d));
}

TEST(GuideFenetre, MarqueursEtTitres)
{
    DialogueGuide d;
    // « ## » trouve les rubriques à sous-titres, mais le marqueur n'est pas affiché
    d.recherche()->setText("##");
    // The final space is on this side only: the equality also requires that "##" appears in the
    // guide only where a space follows it.
    const QSet<int> attendu = contenant(d, "## ");
    EXPECT_EQ(visibles(d), attendu);
    EXPECT_TRUE(attendu.contains(d.liste()->currentRow()));
    // The marker becomes a heading when rendered, so no "##" is left in the pane to highlight.
    EXPECT_FALSE(surligne_dans_volet(d));

    // Un terme du titre seulement : la rubrique est listée, le titre n'est pas surligné
    // mais la recherche du volet le sélectionne
    const QString terme = QStringLiteral("TavuStock — Réappro");
    d.recherche()->setText(terme);
    ASSERT_EQ(visibles(d).size(), 1);
    EXPECT_EQ(titre_courant(d), "TavuStock — Réapprovisionnement");
    EXPECT_FALSE(surligne_dans_volet(d));
    EXPECT_EQ(d.texte()->textCursor().selectedText(), terme);
}

TEST(GuideFenetre, CopierToutLeGuide)
{
    DialogueGuide d;
    // All sections are hidden before the copy, to show that the button takes the whole guide and
    // not the filtered list.
    d.recherche()->setText("zzqqxx");
    QPushButton *copier = nullptr;
    // The button is found by its exact label, so renaming it makes the next assertion stop the
    // test.
    for (QPushButton *b : d.findChildren<QPushButton *>())
        if (b->text() == "Copier tout le guide")
            copier = b;
    ASSERT_NE(copier, nullptr);
    EXPECT_EQ(copier->toolTip(), "Met tout le guide dans le presse-papiers (pour le coller ailleurs).");
    copier->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), app::guide_texte::en_markdown());
    // This label serves both the search and the copy; the copy replaces its message but leaves the
    // term and the filter alone.
    EXPECT_EQ(d.resultat_recherche()->text(), "Tout le guide est copié dans le presse-papiers.");
    EXPECT_TRUE(visibles(d).isEmpty());
    EXPECT_EQ(d.recherche()->text(), "zzqqxx");
    // Le prochain changement de recherche réécrit la ligne
    d.recherche()->setText("zzqqx");
    EXPECT_EQ(d.resultat_recherche()->text(), "Aucune rubrique ne parle de « zzqqx ».");
}

TEST(GuideFenetre, CtrlFVaALaRecherche)
{
    DialogueGuide d;
    d.show();
    d.activateWindow();
    // A widget reports the focus only in an active window, so the test stops here if activation
    // fails.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
    // The shortcut is tried from the list and from the text pane, as each handles keys of its own.
    // The casts give the two pointers the common type the braced list needs.
    for (QWidget *depart : {static_cast<QWidget *>(d.liste()), static_cast<QWidget *>(d.texte())}) {
        depart->setFocus();
        ASSERT_TRUE(depart->hasFocus());
        QTest::keyClick(depart, Qt::Key_F, Qt::ControlModifier);
        EXPECT_TRUE(d.recherche()->hasFocus());
    }
}

TEST(GuideFenetre, OuvrirEnModalPuisFermer)
{
    bool vu = false;
    // The callback has to be in place before ouvrir(), which returns only once the dialog is
    // closed; the click on "Fermer" is what lets the test continue.
    tests::quand_modal<DialogueGuide>([&](DialogueGuide *d) {
        vu = true;
        EXPECT_EQ(titre_courant(*d), "TavuStock — Stock");
        auto *boutons = d->findChild<QDialogButtonBox *>();
        ASSERT_NE(boutons, nullptr);
        QPushButton *fermer = boutons->button(QDialogButtonBox::Close);
        EXPECT_EQ(fermer->text(), "Fermer");
        fermer->click();
    });
    const auto dialogue = app::ui::guide::ouvrir(nullptr, "tavustock");
    // Proves that the callback ran; otherwise its own checks could be skipped without any failure.
    EXPECT_TRUE(vu);
    ASSERT_NE(dialogue, nullptr);
    EXPECT_FALSE(dialogue->isVisible());
    // The Close button of a QDialogButtonBox has the reject role, hence this result. The returned
    // pointer keeps the closed dialog alive so that it can be read.
    EXPECT_EQ(dialogue->result(), QDialog::Rejected);

    // Échap ferme aussi, et chaque appel bâtit un nouveau dialogue sur une recherche vide
    tests::quand_modal<DialogueGuide>([](DialogueGuide *d) {
        EXPECT_TRUE(d->recherche()->text().isEmpty());
        QTest::keyClick(d, Qt::Key_Escape);
    });
    const auto second = app::ui::guide::ouvrir();
    // The first dialog is still held by its pointer, so its address cannot have been reused and
    // different addresses do mean two objects.
    EXPECT_NE(second.get(), dialogue.get());
    EXPECT_EQ(titre_courant(*second), "TavuClient — Accueil");
}

} // namespace
