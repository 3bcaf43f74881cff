// Barre de navigation : ordre et sections des pages, en-tête qui suit la page,
// barre rangée et mémorisée, pied et visibilité selon les onglets.
#include "app/ui/navigation.h"

#include "app/base_donnees.h"
#include "app/depot_parametres.h"
#include "app/depot_test.h"
#include "app/ui/fenetre_principale.h"
#include "commun/erreurs.h"

#include <QApplication>
#include <QButtonGroup>
#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

namespace nav = app::ui::navigation;
using commun::Enregistrement;
using nav::CadreNavigation;

namespace {

// Builds a page record. An argument left out is an invalid QVariant, and its key is then absent
// rather than empty, which is how the tests reach the default order and the pages without section.
Enregistrement page(const QString &titre, const QVariant &section = {}, const QVariant &ordre = {},
                    const QVariant &aide = {})
{
    Enregistrement p{{"icone", "clients"}, {"titre", titre}};
    if (section.isValid())
        p.definir("section", section);
    if (ordre.isValid())
        p.definir("ordre", ordre);
    if (aide.isValid())
        p.definir("aide", aide);
    return p;
}

// Tests the frame against a real database, where its folded state is stored. The helpers rebuild
// what the user sees in the list, and read the setting and the number of writes.
class Navigation : public tests::BaseClientPrete {
protected:
    // Un onglet par fiche, puis la barre autour
    std::unique_ptr<CadreNavigation> construire(const QList<Enregistrement> &pages)
    {
        // The tabs are created in the order of the records, so index i means the same page in the
        // tab widget, in the records and in boutons.
        auto *tabs = new QTabWidget;
        for (const Enregistrement &p : pages)
            tabs->addTab(new QWidget, p["titre"].toString());
        return std::make_unique<CadreNavigation>(tabs, "TavuClient", "Sous-titre", pages);
    }

    // Textes de la liste de gauche, de haut en bas : sections et boutons (sans les deux blancs)
    static QStringList liste(const CadreNavigation &cadre)
    {
        QStringList textes;
        const QLayout *disposition = cadre.findChild<QWidget *>("navListe")->layout();
        for (int i = 0; i < disposition->count(); ++i) {
            // Null for a layout item that isn't a widget, such as a spacer. Both casts then give
            // null and the item is skipped.
            QWidget *w = disposition->itemAt(i)->widget();
            if (auto *l = qobject_cast<QLabel *>(w))
                textes << l->text();
            else if (auto *b = qobject_cast<QPushButton *>(w))
                textes << b->property("titre_complet").toString().mid(2);
        }
        return textes;
    }

    // The default "<absent>" can't be confused with a stored "0", so a test can tell a setting
    // never written from one that says unfolded.
    static QString reglage() { return app::depot::parametre(nav::CLE_RANGEE, "<absent>"); }
    // Reads the change counter of the main connection. Comparing it before and after an operation
    // shows whether that operation wrote anything, even the same value again.
    static qint64 ecritures() { return app::base_donnees::changements_connexion_principale().value_or(-1); }
};

TEST_F(Navigation, PagesDeTavuClientParSections)
{
    const auto cadre = construire(app::ui::fenetre_principale::PAGES_TAVUCLIENT);
    EXPECT_EQ(liste(*cadre), (QStringList{"AUJOURD'HUI", "Accueil", "CLIENTS", "Clients", "Fiche client", "Opérations",
                                          "Devis et commandes", "SUIVI", "Échéancier", "Chiffre d'affaires",
                                          "Informations", "Statistiques", "RÉGLAGES", "Articles", "Tarifs"}));
    ASSERT_EQ(cadre->_sections.size(), 4);
    // Sections hold tab indices in display order, not positions in the list. Here 1, 2, 5 and 8
    // are Clients, Fiche client, Opérations and Devis et commandes.
    EXPECT_EQ(cadre->_sections[1].second, (QList<int>{1, 2, 5, 8}));
    EXPECT_EQ(cadre->_sections[2].second, (QList<int>{4, 3, 10, 6}));
    // Les boutons restent rangés par indice d'onglet.
    EXPECT_EQ(cadre->boutons[5]->text(), "  Opérations");
    // The group's ids are tab indices as well, so a checked id can be used directly as a page
    // number.
    EXPECT_EQ(cadre->groupe->id(cadre->boutons[5]), 5);
    EXPECT_EQ(cadre->onglets->objectName(), "ongletsPrincipaux");
    // The navigation bar replaces the tab headers, which would otherwise offer the same pages
    // twice.
    EXPECT_TRUE(cadre->onglets->tabBar()->isHidden());
    EXPECT_TRUE(cadre->onglets->documentMode());
}

TEST_F(Navigation, OrdreEtSectionsDePetitesListes)
{
    {
        // A page without an order takes its tab index as key, so C gets 2 and ties with A.
        const auto cadre = construire({page("A", {}, 2), page("B", {}, 1), page("C")});
        EXPECT_EQ(liste(*cadre), (QStringList{"B", "A", "C"}));  // clés 1, 2, 2 : l'égalité va à l'onglet 0
        EXPECT_TRUE(cadre->_sections.isEmpty());
    }
    {
        // Orders may be fractional: 2.5 places B between 2 and 3 without renumbering the others.
        const auto cadre = construire({page("A", {}, 3), page("B", {}, 2.5), page("C", {}, 2)});
        EXPECT_EQ(liste(*cadre), (QStringList{"C", "B", "A"}));
    }
    {
        // A page without section stays under the heading already open. B therefore belongs to
        // CLIENTS, and C, in the same section, doesn't repeat the heading.
        const auto cadre = construire({page("A", "Clients"), page("B"), page("C", "Clients")});
        EXPECT_EQ(liste(*cadre), (QStringList{"CLIENTS", "A", "B", "C"}));
        ASSERT_EQ(cadre->_sections.size(), 1);
        EXPECT_EQ(cadre->_sections[0].second, (QList<int>{0, 1, 2}));
    }
    {
        // A heading is added whenever the section changes along the list. Pages of one section
        // separated by another are not regrouped, so CLIENTS appears twice.
        const auto cadre = construire({page("A", "Clients"), page("B", "Suivi"), page("C", "Clients")});
        EXPECT_EQ(liste(*cadre), (QStringList{"CLIENTS", "A", "SUIVI", "B", "CLIENTS", "C"}));
        EXPECT_EQ(cadre->_sections.size(), 3);
    }
    {
        const auto cadre = construire({page("A"), page("B", "Suivi")});
        EXPECT_EQ(liste(*cadre), (QStringList{"A", "SUIVI", "B"}));
        EXPECT_EQ(cadre->_sections[0].second, QList<int>{1});  // A n'est sous aucune section
    }
}

TEST_F(Navigation, FicheSansTitreOuSansIconeRefusee)
{
    for (const char *cle : {"titre", "icone"}) {
        // The incomplete record comes second, so checking the first page alone would not be enough
        // to refuse the list.
        Enregistrement incomplete = page("B");
        incomplete.retirer(cle);
        EXPECT_THROW(construire({page("A"), incomplete}), commun::ErreurValeur) << cle;
    }
}

TEST_F(Navigation, EnTeteEtBoutonSuiventLaPageCourante)
{
    const auto cadre = construire({page("A", {}, {}, "Aide de A"), page("B"), page("C", {}, {}, "Aide de C")});
    EXPECT_EQ(cadre->titre->text(), "A");
    EXPECT_TRUE(cadre->boutons[0]->isChecked());
    EXPECT_EQ(cadre->boutons[0]->toolTip(), "A — Aide de A");
    EXPECT_EQ(cadre->boutons[1]->toolTip(), "B — ");

    // The click goes through the tab widget: the current index changes, and the heading, the help
    // and the checked button follow it.
    cadre->boutons[2]->click();
    EXPECT_EQ(cadre->onglets->currentIndex(), 2);
    EXPECT_EQ(cadre->titre->text(), "C");
    EXPECT_EQ(cadre->aide->text(), "Aide de C");
    EXPECT_EQ(cadre->aide->toolTip(), "Aide de C");
    EXPECT_TRUE(cadre->boutons[2]->isChecked());
    EXPECT_FALSE(cadre->boutons[0]->isChecked());

    cadre->onglets->setCurrentIndex(1);  // la fenêtre change de page elle-même
    EXPECT_EQ(cadre->titre->text(), "B");
    // B has no help, so the text left by C must be cleared rather than kept.
    EXPECT_EQ(cadre->aide->text(), "");
    EXPECT_TRUE(cadre->boutons[1]->isChecked());
    EXPECT_FALSE(cadre->boutons[2]->isChecked());

    cadre->_page_changee(7);  // hors des pages : rien ne bouge
    EXPECT_EQ(cadre->titre->text(), "B");

    QSignalSpy retour(cadre.get(), &CadreNavigation::retour_accueil);
    cadre->bouton_accueil->click();
    EXPECT_EQ(retour.count(), 1);
    // Going home is not a page. The button emits its signal but never stays pressed, and the
    // current tab remains 1 until the window reacts.
    EXPECT_FALSE(cadre->bouton_accueil->isChecked());
    EXPECT_FALSE(cadre->bouton_accueil->isCheckable());
    EXPECT_EQ(cadre->onglets->currentIndex(), 1);
}

TEST_F(Navigation, SansPageCouranteEnTeteVide)
{
    // Two records but no tab at all, so the heading can't simply show the first record.
    const QList<Enregistrement> pages{page("A", {}, {}, "Aide"), page("B")};
    CadreNavigation cadre(new QTabWidget, "TavuClient", "", pages);  // aucun onglet : indice -1
    EXPECT_EQ(cadre.titre->text(), "");
    EXPECT_EQ(cadre.aide->text(), "");
    EXPECT_EQ(cadre.groupe->checkedButton(), nullptr);
}

// L'entrée choisie, en gras, tient dans la barre : elle s'élargit pour le titre le plus long.
TEST_F(Navigation, BarreAssezLargePourLeTitreEnGras)
{
    // A short title leaves the standard width in place, which acts as a minimum.
    const auto courte = construire({page("A", "Clients")});
    EXPECT_EQ(courte->largeur_ouverte, nav::LARGEUR_OUVERTE);

    const QString titre = QStringLiteral("Réapprovisionnement des articles du dépôt");
    const auto longue = construire({page(titre, "Stock"), page("B", "Stock")});
    // Rebuilds the font of the chosen entry. Bold text is wider than normal text, so measuring the
    // normal font would cut off the title once its page is selected.
    QFont gras = QApplication::font();
    gras.setPointSizeF(9.5);
    gras.setWeight(QFont::DemiBold);
    const int texte = QFontMetrics(gras).horizontalAdvance("  " + titre);
    EXPECT_GT(longue->largeur_ouverte, nav::LARGEUR_OUVERTE);
    // Takes 58 pixels off the bar's width, and what remains must hold the title with its two
    // leading spaces.
    EXPECT_GE(longue->largeur_ouverte - 20 - 20 - 18, texte);  // marges, bord du bouton, icône
    EXPECT_EQ(longue->barre->maximumWidth(), longue->largeur_ouverte);
    // Folding and unfolding must bring back the width computed for this title, not the standard
    // constant.
    longue->ranger(true, false);
    longue->ranger(false, false);
    EXPECT_EQ(longue->barre->maximumWidth(), longue->largeur_ouverte);
}

TEST_F(Navigation, RangerPuisRessortirEtLeReglageSuit)
{
    const auto cadre = construire({page("A", "Clients"), page("B", "Clients")});
    auto *reglage_annee = new QWidget;
    cadre->ajouter_au_pied(reglage_annee);
    // A neutral text until the bar is first folded. After that, the tooltip names what the next
    // click will do.
    EXPECT_EQ(cadre->bouton_ranger->toolTip(), "Ranger / ressortir le menu de gauche");

    cadre->bouton_ranger->click();
    EXPECT_TRUE(cadre->rangee);
    EXPECT_EQ(cadre->barre->width(), nav::LARGEUR_RANGEE);
    EXPECT_EQ(cadre->barre->maximumWidth(), nav::LARGEUR_RANGEE);
    // The home button is folded along with the page buttons, though it isn't in boutons.
    for (QPushButton *b : {cadre->boutons[0], cadre->boutons[1], cadre->bouton_accueil}) {
        EXPECT_EQ(b->text(), "");
        EXPECT_TRUE(b->property("compact").toBool());
    }
    EXPECT_EQ(cadre->boutons[0]->toolTip(), "A — ");  // la bulle nomme toujours la page
    EXPECT_TRUE(cadre->_bloc_textes->isHidden());
    // Widgets added to the foot are too wide for the folded bar, so they are hidden with the
    // section headings, while the logo stays.
    EXPECT_TRUE(reglage_annee->isHidden());
    EXPECT_TRUE(cadre->_sections[0].first->isHidden());
    EXPECT_FALSE(cadre->logo->isHidden());
    EXPECT_EQ(cadre->bouton_ranger->toolTip(), "Ressortir le menu");
    // The click saves the state at once, as "1" for folded and "0" for unfolded.
    EXPECT_EQ(reglage(), "1");

    cadre->bouton_ranger->click();
    EXPECT_FALSE(cadre->rangee);
    EXPECT_EQ(cadre->barre->maximumWidth(), nav::LARGEUR_OUVERTE);
    EXPECT_EQ(cadre->boutons[1]->text(), "  B");
    EXPECT_EQ(cadre->bouton_accueil->text(), "  Retour à l'accueil");
    EXPECT_FALSE(cadre->boutons[1]->property("compact").toBool());
    EXPECT_FALSE(cadre->_bloc_textes->isHidden());
    EXPECT_FALSE(reglage_annee->isHidden());
    EXPECT_FALSE(cadre->_sections[0].first->isHidden());
    EXPECT_EQ(cadre->bouton_ranger->toolTip(), "Ranger le menu (plus de place pour le tableau)");
    EXPECT_EQ(reglage(), "0");
}

TEST_F(Navigation, EtatMemoriseRelaALaConstructionSansRienEcrire)
{
    struct Cas {
        QString stocke;
        bool rangee;
    };
    // A stored value that is neither "1" nor "0", such as "oui", is read as unfolded and is left
    // in the database unchanged.
    for (const Cas &c : QList<Cas>{{"1", true}, {"0", false}, {"oui", false}}) {
        SCOPED_TRACE(c.stocke.toStdString());
        app::depot::definir_parametre(nav::CLE_RANGEE, c.stocke);
        // Counted after the setting has been stored, so that this write isn't blamed on the
        // construction.
        const qint64 avant = ecritures();
        const auto cadre = construire({page("A")});
        EXPECT_EQ(cadre->rangee, c.rangee);
        EXPECT_EQ(cadre->barre->maximumWidth(), c.rangee ? nav::LARGEUR_RANGEE : nav::LARGEUR_OUVERTE);
        // A bar restored as folded already has the tooltip for unfolding, while an unfolded one
        // keeps the neutral text.
        EXPECT_EQ(cadre->bouton_ranger->toolTip(),
                  c.rangee ? "Ressortir le menu" : "Ranger / ressortir le menu de gauche");
        EXPECT_EQ(ecritures(), avant);
        EXPECT_EQ(reglage(), c.stocke);
    }
    // Removes the setting before building the frame, which must then start unfolded without
    // writing that default.
    const auto sans_reglage = [&] {
        app::depot::supprimer_parametre(nav::CLE_RANGEE);
        return construire({page("A")});
    }();
    EXPECT_FALSE(sans_reglage->rangee);
    EXPECT_EQ(reglage(), "<absent>");
}

TEST_F(Navigation, BaseIllisibleOuEnLectureSeuleSansGene)
{
    // In the first case reading still works and writing fails; in the second neither does. The
    // order matters, since the dropped table doesn't come back for a later round.
    for (const char *panne : {"PRAGMA query_only = ON", "DROP TABLE parametres"}) {
        SCOPED_TRACE(panne);
        app::depot::definir_parametre(nav::CLE_RANGEE, "1");
        conn().executer(panne);
        const auto cadre = construire({page("A")});
        if (QString(panne).startsWith("DROP")) {
            EXPECT_FALSE(cadre->rangee);  // illisible : ressortie
        }
        // Brings both cases to the same starting point, because the read-only one begins folded
        // from the stored "1" and the other doesn't.
        cadre->ranger(false);
        cadre->bouton_ranger->click();
        EXPECT_TRUE(cadre->rangee);
        EXPECT_EQ(cadre->barre->maximumWidth(), nav::LARGEUR_RANGEE);
        // The bar must obey in both directions even though neither state can be saved.
        cadre->bouton_ranger->click();
        EXPECT_FALSE(cadre->rangee);
        // Undoes the first failure, otherwise storing the setting at the start of the second round
        // would be refused.
        conn().executer("PRAGMA query_only = OFF");
        if (!QString(panne).startsWith("DROP")) {
            // The last click left the bar unfolded, which would have stored "0" had the write been
            // possible.
            EXPECT_EQ(reglage(), "1");  // rien n'a pu s'écrire
        }
    }
}

TEST_F(Navigation, PiedEtEnTeteGardentLOrdreDesAjouts)
{
    const auto cadre = construire({page("A")});
    auto *haut1 = new QWidget, *haut2 = new QWidget, *bas1 = new QWidget, *bas2 = new QWidget;
    cadre->ajouter_au_pied(haut1);
    cadre->ajouter_au_pied(haut2, true);
    cadre->ajouter_au_pied(bas1, false);
    cadre->ajouter_au_pied(bas2, false);
    QList<QWidget *> ordre;
    for (int i = 0; i < cadre->disposition_pied->count(); ++i)
        ordre << cadre->disposition_pied->itemAt(i)->widget();
    // By default a widget goes to the top of the foot, so haut2 lands above haut1. With false it
    // goes to the bottom but before the home button, which stays last, so bas1 and bas2 keep their
    // order.
    EXPECT_EQ(ordre, (QList<QWidget *>{haut2, haut1, bas1, bas2, cadre->bouton_accueil}));

    cadre->ranger(true);
    auto *tardif = new QWidget;
    cadre->ajouter_au_pied(tardif);
    // A widget added while the bar is folded must be hidden at once, then come back with the
    // others on unfolding.
    EXPECT_TRUE(tardif->isHidden());
    cadre->ranger(false);
    EXPECT_FALSE(tardif->isHidden());

    auto *gauche = new QLabel, *droite = new QLabel;
    cadre->ajouter_a_l_entete(gauche);
    cadre->ajouter_a_l_entete(droite);
    EXPECT_EQ(cadre->zone_droite_entete->indexOf(gauche), 0);
    EXPECT_EQ(cadre->zone_droite_entete->indexOf(droite), 1);
    // Adding to the header also hands over ownership: the label becomes a child of entete and is
    // destroyed with it.
    EXPECT_EQ(gauche->parentWidget(), cadre->entete);
}

TEST_F(Navigation, VisibiliteSuitLesOngletsCaches)
{
    const auto cadre = construire({page("A", "Clients"), page("B", "Suivi"), page("C", "Suivi")});
    QLabel *suivi = cadre->_sections[1].first;
    cadre->onglets->setTabVisible(1, false);
    cadre->onglets->setTabVisible(2, false);
    // Hiding tabs is not enough by itself; this call copies their visibility to the buttons. A
    // heading is hidden once all its pages are, as SUIVI is here.
    cadre->synchroniser_visibilite();
    EXPECT_TRUE(cadre->boutons[1]->isHidden());
    EXPECT_TRUE(cadre->boutons[2]->isHidden());
    EXPECT_TRUE(suivi->isHidden());
    EXPECT_FALSE(cadre->_sections[0].first->isHidden());

    // Folding hides headings and unfolding shows them again, so unfolding has to take the hidden
    // tabs into account.
    cadre->ranger(true);
    cadre->ranger(false);  // ressortir ne remontre pas une page cachée par les droits
    EXPECT_TRUE(cadre->boutons[1]->isHidden());
    EXPECT_TRUE(suivi->isHidden());

    cadre->onglets->setTabVisible(2, true);
    cadre->synchroniser_visibilite();
    EXPECT_FALSE(cadre->boutons[2]->isHidden());
    EXPECT_TRUE(cadre->boutons[1]->isHidden());
    // One visible page, C, is enough to bring the heading back, even though B remains hidden.
    EXPECT_FALSE(suivi->isHidden());
}

} // namespace
