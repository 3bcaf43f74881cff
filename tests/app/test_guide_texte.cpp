// Texte du guide intégré : ses 32 rubriques, leur découpage et la copie en Markdown.
#include "app/guide_texte.h"

#include "commun/texte.h"

#include <gtest/gtest.h>

using app::guide_texte::en_markdown;
using app::guide_texte::GUIDE;
using app::guide_texte::Rubrique;
using app::guide_texte::rubriques;

namespace {

// Les sous-titres « ## » d'un corps, dans l'ordre
QStringList sous_titres(const QString &corps)
{
    QStringList resultat;
    // The space in the prefix is what excludes deeper headings, whose third character is another
    // sign; mid(3) then drops the two signs and that space.
    for (const QString &ligne : commun::texte::lignes(corps))
        if (ligne.startsWith(u"## "))
            resultat.append(ligne.mid(3));
    return resultat;
}

// One expected chapter. Its place in the list is its place in the guide, and an empty list means
// that the chapter must have no subheadings.
struct Attendu {
    const char *titre;
    QStringList sous_titres;
};

TEST(GuideTexte, LesTrenteDeuxRubriquesEtLeursSousTitres)
{
    // Titles and subheadings are compared word for word and in order, so any heading added,
    // renamed or moved in the guide must be changed here too. The other tests pick chapters by
    // index, which also depends on this order.
    const QList<Attendu> attendus = {
        {"Bienvenue", {"Comment lire ce guide"}},
        {"Démarrer TavuGestion",
         {"Ouverture", "Écran d'accueil (choix du module)", "Se déplacer", "Les menus du haut", "Raccourcis clavier"}},
        {"Notions de base",
         {"Solde client et Instance", "Les types d'opération (fiche client)", "Numéros", "Année de travail",
          "Saisir des nombres et des dates", "Tableaux", "Douchette (codes-barres)"}},
        {"TavuClient — Accueil", {}},
        {"TavuClient — Clients", {}},
        {"TavuClient — Fiche client",
         {"En haut", "Boutons de tous les jours", "Quand on choisit une ligne", "Colonne Statut des impayés"}},
        {"TavuClient — Opérations", {}},
        {"TavuClient — Échéancier", {}},
        {"TavuClient — Chiffre d'affaires", {}},
        {"TavuClient — Statistiques", {}},
        {"TavuClient — Tarifs", {}},
        {"TavuClient — Devis et commandes", {}},
        {"TavuClient et TavuStock — Articles", {}},
        {"TavuClient — Informations", {}},
        {"TavuStock — Stock", {}},
        {"TavuStock — Mouvements", {}},
        {"TavuStock — Transferts", {}},
        {"TavuStock — Réapprovisionnement", {}},
        {"TavuStock — Inventaire", {}},
        {"TavuStock — Comptage", {}},
        {"TavuStock — Fournisseurs", {}},
        {"TavuStock — Historique article", {}},
        {"Fenêtre Fichier", {"Onglet Sauvegarde", "Onglet Importer", "Onglet Exporter", "En bas"}},
        {"Fenêtre Outils", {"TavuClient", "TavuStock"}},
        {"Paramètres", {}},
        {"Sauvegardes", {}},
        {"Plusieurs ordinateurs (réseau)", {}},
        {"Scan par téléphone", {}},
        {"Mode comptable et export comptable", {}},
        {"Mises à jour", {}},
        {"Comment faire…",
         {"Enregistrer une livraison", "Imprimer un BL ou une facture", "Enregistrer un chèque ou un effet reçu",
          "Encaisser un chèque", "Un chèque revient impayé", "Le client redépose un chèque impayé",
          "Le client règle un impayé autrement (espèces, virement, acompte)", "Le client annule après le BL",
          "Le client rend de la marchandise", "Faire un devis puis le livrer", "Corriger le nom d'un article partout",
          "Faire l'inventaire", "Déplacer du stock d'un dépôt à un autre", "Acheter un article qui n'existe pas encore",
          "Payer un fournisseur", "Ajouter un employé", "Envoyer les chiffres au comptable",
          "Récupérer des données perdues"}},
        {"Problèmes fréquents", {}},
    };
    const QList<Rubrique> guide = rubriques();
    // Both sizes are checked before the loop, which indexes the two lists with the same counter.
    ASSERT_EQ(guide.size(), 32);
    ASSERT_EQ(attendus.size(), 32);
    for (qsizetype i = 0; i < guide.size(); ++i) {
        SCOPED_TRACE(i + 1);
        EXPECT_EQ(guide[i].titre, QString::fromUtf8(attendus[i].titre));
        EXPECT_EQ(sous_titres(guide[i].corps), attendus[i].sous_titres);
        // Aucun corps vide, aucun corps qui commence ou finit par une ligne vide
        EXPECT_FALSE(guide[i].corps.isEmpty());
        // A body that cleaning leaves unchanged has no blank at either end, so this covers blank
        // first and last lines as well as stray spaces.
        EXPECT_EQ(guide[i].corps, commun::texte::nettoyer(guide[i].corps));
    }
}

TEST(GuideTexte, FormeDuTexte)
{
    // The text opens with a line break, so its first heading starts on the second line and the
    // splitting has to pass over an empty line first.
    EXPECT_TRUE(GUIDE.startsWith(u'\n'));
    const QList<Rubrique> guide = rubriques();
    EXPECT_TRUE(guide[5].corps.contains(u"1.26.2"));
    // La seule syntaxe : « # » et « ## » suivis d'un texte, puces « - » seulement, pas d'indentation
    for (const QString &ligne : commun::texte::lignes(GUIDE)) {
        SCOPED_TRACE(ligne.toStdString());
        // A sign stuck to its word would be taken for body text by rubriques(), yet en_markdown()
        // would still add a sign to it. Headings deeper than two levels are refused as well.
        if (ligne.startsWith(u'#')) {
            EXPECT_TRUE(ligne.startsWith(u"# ") || ligne.startsWith(u"## "));
            EXPECT_FALSE(ligne.startsWith(u"###"));
        }
        EXPECT_FALSE(ligne.startsWith(u"• "));
        // No line may start or end with blanks, which rules out indented lists.
        EXPECT_EQ(ligne, commun::texte::nettoyer(ligne));
    }
    // Les étapes numérotées de l'ouverture sont des lignes de texte qui portent leur numéro
    const QString demarrer = guide[1].corps;
    // The leading line break in each pattern requires the number to start a line; a number inside
    // a sentence does not count.
    for (const char *etape : {"\n1. ", "\n2. ", "\n3. ", "\n4. "})
        EXPECT_TRUE(demarrer.contains(QString::fromUtf8(etape))) << etape;
    // Les dossiers nommés sont ceux de ce système, jamais ceux de Windows
    EXPECT_FALSE(GUIDE.contains(u"C:\\"));
    // Index 25 is the chapter on backups and 31 the one on common problems.
    EXPECT_TRUE(guide[25].corps.contains(u"~/.local/share/Tavu"));
    EXPECT_TRUE(guide[31].corps.contains(u"tavu_trace.log"));
    EXPECT_TRUE(guide[31].corps.contains(u"~/.local/share/Tavu"));
}

TEST(GuideTexte, DecoupageEnRubriques)
{
    struct Cas {
        const char *nom;
        QString texte;
        QList<Rubrique> attendu;
    };
    // Only a sign in the first column followed by a space opens a chapter; anything before the
    // first one is dropped. A chapter with an empty title or a repeated one is kept, not merged.
    // Cleaning applies to the two ends of the body: in the case with blanks, the spaces after x
    // and before y stay because they are inside it.
    const QList<Cas> cas = {
        {"prose avant la première rubrique", "prose\n# A\nx", {{"A", "x"}}},
        {"dièse collé ou précédé d'espaces : ligne du corps", "# T\n#A\n  # A\n## s",
         {{"T", "#A\n  # A\n## s"}}},
        {"titre nettoyé", "#   A  \nb", {{"A", "b"}}},
        {"titre vide", "# A\n# \nz", {{"A", ""}, {"", "z"}}},
        {"titres répétés gardés", "# A\nx\n# A\ny", {{"A", "x"}, {"A", "y"}}},
        {"CR et CRLF comme LF", "# A\r\nx\ry\r\n\r\nz\r# B", {{"A", "x\ny\n\nz"}, {"B", ""}}},
        {"bouts du corps nettoyés, lignes vides intérieures gardées", "# A\n\n   x  \n\n y \n\n",
         {{"A", "x  \n\n y"}}},
        {"texte vide", "", {}},
        {"blancs seulement", " \n\t\n", {}},
    };
    for (const Cas &c : cas) {
        SCOPED_TRACE(c.nom);
        const QList<Rubrique> obtenu = rubriques(c.texte);
        // A wrong number of chapters stops the test before the loop can index past the shorter
        // list.
        ASSERT_EQ(obtenu.size(), c.attendu.size());
        for (qsizetype i = 0; i < obtenu.size(); ++i) {
            EXPECT_EQ(obtenu[i].titre, c.attendu[i].titre);
            EXPECT_EQ(obtenu[i].corps, c.attendu[i].corps);
        }
    }
}

TEST(GuideTexte, CopieEnMarkdown)
{
    // An empty guide still gets its title: two line breaks follow it, then the empty body, then
    // the final line break.
    EXPECT_EQ(en_markdown(u""), QStringLiteral("# Guide de TavuGestion\n\n\n"));
    // Each line starting with the sign gets one more, which moves every heading down one level
    // under the document title. The rule does not look for a space, so #x becomes ##x although it
    // is not a heading. Blank lines at both ends go, and the inner one stays.
    EXPECT_EQ(en_markdown(u"\n# A\n## s\n- b\n\n#x\ntexte\n\n"),
              QStringLiteral("# Guide de TavuGestion\n\n## A\n### s\n- b\n\n##x\ntexte\n"));
    // CRLF and a lone CR both come out as LF.
    EXPECT_EQ(en_markdown(u"# A\r\nx\ry"), QStringLiteral("# Guide de TavuGestion\n\n## A\nx\ny\n"));

    // Le guide entier : toutes les rubriques en deuxième niveau, un seul saut de ligne final
    const QString document = en_markdown();
    EXPECT_TRUE(document.startsWith(u"# Guide de TavuGestion\n\n## Bienvenue\nTavuGestion "));
    EXPECT_TRUE(document.endsWith(u'\n'));
    EXPECT_FALSE(document.endsWith(u"\n\n"));
    // Subheadings now have three signs and do not match this prefix, and the document title has
    // only one, so the count is that of the chapters.
    qsizetype rubriques_copiees = 0;
    for (const QString &ligne : commun::texte::lignes(document))
        if (ligne.startsWith(u"## "))
            ++rubriques_copiees;
    EXPECT_EQ(rubriques_copiees, 32);
    EXPECT_TRUE(document.contains(u"\n### Comment lire ce guide\n"));
}

} // namespace
