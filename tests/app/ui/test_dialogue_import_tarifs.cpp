// Fenêtre d'import des tarifs : aperçu d'un vrai fichier, chargements ratés,
// compte rendu de l'import.
#include "app/ui/dialogue_import_tarifs.h"

#include "app/ecriture_xlsx.h"
#include "app/operations_test.h"
#include "app/tableur_test.h"
#include "app/tarifs.h"
#include "support/boites_modales.h"
#include "support/captures.h"
#include "support/modaux.h"

#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

#include <gtest/gtest.h>

#include <cmath>

namespace dit = app::ui::dialogue_import_tarifs;
using dit::DialogueImportTarifs;

namespace {

// Fixture with one known client, Dupont, added once the base fixture is ready. The id is kept so
// that a special price, stored per client, can be looked up after an import.
class FenetreImportTarifs : public tests::BaseOperations {
protected:
    void SetUp() override
    {
        BaseOperations::SetUp();
        dupont = ajouter_client("Dupont");
    }
    // A cell with no item reads as (rien), so a cell the dialog never filled cannot pass for an
    // empty price.
    static QStringList rangee(QTableWidget *t, int r)
    {
        QStringList l;
        for (int c = 0; c < t->columnCount(); ++c)
            l << (t->item(r, c) ? t->item(r, c)->text() : QStringLiteral("(rien)"));
        return l;
    }
    static QString fichier(const char *nom, const QByteArray &contenu) { return tests::ecrire_octets(nom, contenu); }
    qint64 dupont = 0;
};

// _prix gives two decimals, a decimal comma and a space between thousands to numbers and to text
// that reads as a number; other text comes back as typed.
TEST(PrixAffiche, DeuxDecimalesOuTelQueTape)
{
    // Both 12,5 and 12.5 give 12,50, and the spaces around 7 are ignored. Qt's own number parsing
    // accepts nan and inf, so they have their own cases: they must stay as text. A boolean shows
    // as True, not as 1,00.
    const struct {
        app::tableur::Valeur valeur;
        QString attendu;
    } cas[] = {
        {1200.0, "1 200,00"},      {qint64(1200), "1 200,00"}, {QStringLiteral("12,5"), "12,50"},
        {QStringLiteral("12.5"), "12,50"}, {0.0, "0,00"},      {QStringLiteral(""), ""},
        {std::monostate{}, ""},    {QStringLiteral("1 200,50"), "1 200,50"}, {QStringLiteral("12 DH"), "12 DH"},
        {QStringLiteral("nan"), "nan"}, {QStringLiteral("inf"), "inf"}, {std::nan(""), "nan"},
        {QStringLiteral(" 7 "), "7,00"}, {true, "True"},
    };
    for (const auto &k : cas)
        EXPECT_EQ(dit::_prix(k.valeur), k.attendu) << app::tableur::texte(k.valeur).toStdString();
}

TEST_F(FenetreImportTarifs, FenetreVideALaConstruction)
{
    DialogueImportTarifs d;
    EXPECT_EQ(d.windowTitle(), "Importer / mettre à jour les tarifs");
    EXPECT_EQ(d.size(), QSize(900, 560));
    EXPECT_TRUE(d.chemin->isReadOnly());
    EXPECT_TRUE(d.chemin->text().isEmpty());
    ASSERT_EQ(d.tableau->columnCount(), 5);
    QStringList entetes;
    for (int c = 0; c < 5; ++c)
        entetes << d.tableau->horizontalHeaderItem(c)->text();
    EXPECT_EQ(entetes, (QStringList{"Ligne", "Client", "Article", "Prix de base", "Prix spécial"}));
    EXPECT_EQ(d.tableau->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_EQ(d.tableau->horizontalHeader()->sectionResizeMode(2), QHeaderView::Stretch);
    EXPECT_FALSE(d.importer_btn->isEnabled());
    EXPECT_EQ(d.importer_btn->text(), "Importer / mettre à jour");
    EXPECT_TRUE(d.resume->text().isEmpty());
}

TEST_F(FenetreImportTarifs, ApercuDUnVraiFichier)
{
    // Classeur à cases numériques, une ligne vide au milieu.
    app::ecriture_xlsx::Classeur c;
    const int f = c.ajouter_feuille("Tarifs");
    // The rows combine the price columns in different ways. The last has a number as article and
    // two competing prices, the text 3 under Prix and 1200 under Prix de base.
    const QList<QList<app::ecriture_xlsx::Valeur>> lignes{
        {QStringLiteral("Client"), QStringLiteral("Article"), QStringLiteral("Prix"), QStringLiteral("Prix de base"),
         QStringLiteral("Prix spécial")},
        {QStringLiteral("Dupont"), QStringLiteral("Câble"), 27.5, QString(), QString()},
        {QString(), QStringLiteral("Vis"), QString(), QString(), 4.0},
        {},
        {QStringLiteral("Dupont"), QStringLiteral("Fil"), 0.0, QString(), QString()},
        {QString(), 1200.0, QStringLiteral("3"), 1200.0, QString()},
    };
    for (int r = 0; r < lignes.size(); ++r)
        for (int k = 0; k < lignes[r].size(); ++k)
            c.ecrire(f, r, k, lignes[r][k]);
    const QString chemin = tests::chemin_tmp("apercu.xlsx");
    c.enregistrer(chemin);

    DialogueImportTarifs d;
    d.charger(chemin);
    EXPECT_EQ(d.chemin->text(), chemin);
    ASSERT_EQ(d.tableau->rowCount(), 4);
    // Client et prix seul : sous les deux colonnes de prix.
    EXPECT_EQ(rangee(d.tableau, 0), (QStringList{"2", "Dupont", "Câble", "27,50", "27,50"}));
    // Sans client, prix spécial seul : sous « Prix spécial » seulement.
    EXPECT_EQ(rangee(d.tableau, 1), (QStringList{"3", "", "Vis", "", "4,00"}));
    // La ligne vide n'est pas comptée ; un prix 0 est vide pour le prix de base.
    EXPECT_EQ(rangee(d.tableau, 2), (QStringList{"4", "Dupont", "Fil", "", "0,00"}));
    // Prix de base wins over the general Prix, so 1200 is shown and 3 is ignored. The numeric
    // article gets no decimals while the price gets two. The row sits on sheet row 6 but is
    // numbered 5, as the blank row is skipped in the count.
    EXPECT_EQ(rangee(d.tableau, 3), (QStringList{"5", "", "1200", "1 200,00", ""}));
    EXPECT_EQ(d.resume->text(), "4 ligne(s) prête(s) à importer.");
    EXPECT_TRUE(d.importer_btn->isEnabled());
    tests::capturer(d, QStringLiteral("dialogue_import_tarifs"));
}

TEST_F(FenetreImportTarifs, ChargementRateGardeLApercuPrecedent)
{
    DialogueImportTarifs d;
    const QString bon = fichier("bon.csv", "Article;Prix\nCâble;12\n");
    d.charger(bon);
    // A missing column, a file with nothing but blank cells and an unsupported extension. The
    // three run in turn on the same dialog, so each refusal must also leave intact what the
    // previous one kept.
    for (const auto &[nom, contenu, message] :
         {std::tuple{"sans.csv", QByteArray("Client;Prix\nDupont;3\n"), QStringLiteral("La colonne Article est obligatoire.")},
          std::tuple{"vide.csv", QByteArray(" ;\n"), QStringLiteral("Le fichier est vide.")},
          std::tuple{"prix.pdf", QByteArray("x"), QStringLiteral("Fichier illisible : Format non reconnu : .pdf")}}) {
        const QString chemin = fichier(nom, contenu);
        const tests::BoiteLue boite = tests::lire_et_fermer([&] { d.charger(chemin); });
        EXPECT_EQ(boite.titre, "Fichier incompatible");
        EXPECT_EQ(boite.texte, message);
        EXPECT_EQ(d.chemin->text(), bon);
        EXPECT_EQ(d.tableau->rowCount(), 1);
        EXPECT_EQ(d.resume->text(), "1 ligne(s) prête(s) à importer.");
        EXPECT_TRUE(d.importer_btn->isEnabled());
    }
    // L'import écrit le dernier fichier bien chargé.
    tests::lire_et_fermer([&] { d.importer(); });
    EXPECT_EQ(app::tarifs::obtenir_prix_base("Câble"), 12.0);

    // En-tête seul : aperçu vidé, bouton éteint.
    DialogueImportTarifs e;
    // The good file comes first so that there is a row to clear. A header alone is a successful
    // load, unlike the refusals above: it replaces the preview, and no box is awaited around the
    // call.
    e.charger(bon);
    e.charger(fichier("entete.csv", "Article;Prix\n"));
    EXPECT_EQ(e.tableau->rowCount(), 0);
    EXPECT_EQ(e.resume->text(), "0 ligne(s) prête(s) à importer.");
    EXPECT_FALSE(e.importer_btn->isEnabled());
}

TEST_F(FenetreImportTarifs, ChoixDuFichier)
{
    DialogueImportTarifs d;
    // The reaction is registered before choisir(), which blocks while the chooser is open.
    // Rejecting it must leave the path and the table empty.
    tests::quand_modal<QFileDialog>([](QFileDialog *f) {
        EXPECT_EQ(f->windowTitle(), "Choisir le fichier de tarifs");
        f->reject();
    });
    d.choisir();
    EXPECT_TRUE(d.chemin->text().isEmpty());
    EXPECT_EQ(d.tableau->rowCount(), 0);

    const QString chemin = fichier("choisi.csv", "Article;Prix\nVis;2\n");
    tests::quand_modal<QFileDialog>([&](QFileDialog *f) {
        f->selectFile(chemin);
        // accept() is protected in QFileDialog, so it is called by name through the meta-object.
        QMetaObject::invokeMethod(f, "accept");
    });
    d.choisir();
    EXPECT_EQ(d.chemin->text(), chemin);
    EXPECT_EQ(d.tableau->rowCount(), 1);
}

TEST_F(FenetreImportTarifs, CompteRenduEtFermeture)
{
    // Three outcomes: Dupont gets a special price of 9 for Câble, Vis gets a base price of 5, and
    // Tube has a special price but no client to attach it to, so it counts as a row without price.
    QByteArray csv("Client;Article;Prix;Prix spécial\nDupont;Câble;;9\n;Vis;5\n;Tube;;3\n");
    DialogueImportTarifs d;
    d.charger(fichier("petit.csv", csv));
    tests::BoiteLue boite = tests::lire_et_fermer([&] { d.importer(); });
    EXPECT_EQ(boite.titre, "Import terminé");
    EXPECT_EQ(boite.texte, "Prix de base mis à jour : 1\nPrix spéciaux mis à jour : 1\n"
                           "1 ligne(s) sans prix : rien n'a été modifié pour elles.");
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(app::tarifs::obtenir_prix_special(dupont, "Câble"), 9.0);

    // Douze erreurs toutes montrées ; à treize, la dernière est résumée.
    for (const int n : {12, 13}) {
        QByteArray erreurs("Article;Prix\n");
        // Each row has a price but an empty article, so each yields an error and no price is
        // updated.
        for (int i = 0; i < n; ++i)
            erreurs += ";5\n";
        DialogueImportTarifs e;
        e.charger(fichier("erreurs.csv", erreurs));
        boite = tests::lire_et_fermer([&] { e.importer(); });
        QStringList attendu{"Prix de base mis à jour : 0", "Prix spéciaux mis à jour : 0", "", "Erreurs :"};
        for (int i = 0; i < 12; ++i)
            attendu << QStringLiteral("Ligne %1 : Article manquant").arg(i + 2);
        if (n == 13)
            attendu << "… et 1 autre(s).";
        EXPECT_EQ(boite.texte, attendu.join('\n')) << n;
        // The window closes as accepted even when no row could be imported.
        EXPECT_EQ(e.result(), QDialog::Accepted);
    }
}

} // namespace
