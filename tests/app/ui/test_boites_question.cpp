// Boîtes de question : confirmer, choisir, et la garde des mois clôturés.
#include "app/depot_cloture.h"
#include "app/ui/widgets.h"
#include "support/boites_modales.h"

#include <QCheckBox>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using app::depot::PeriodeCloturee;
using app::ui::widgets::choisir;
using app::ui::widgets::confirmer;
using app::ui::widgets::garde_cloture;
using tests::RepondeurModal;

namespace {

// Façons de quitter une boîte
enum class Geste { Entree, Echap, FermerFenetre, Cliquer };

QMessageBox *boite_de(QWidget *w)
{
    auto *boite = qobject_cast<QMessageBox *>(w);
    // EXPECT is used because ASSERT macros return without a value and so don't compile in a
    // function that returns one.
    EXPECT_NE(boite, nullptr);
    return boite;
}

// The text must match exactly. A missing button is recorded as a test failure and gives null,
// which faire checks before clicking.
QPushButton *bouton_de(QMessageBox *boite, const QString &texte)
{
    for (QAbstractButton *b : boite->buttons())
        if (b->text() == texte)
            return qobject_cast<QPushButton *>(b);
    ADD_FAILURE() << "pas de bouton " << texte.toStdString();
    return nullptr;
}

// Runs while the box is open. The Return and Escape keys go to the box and not to a button, so the
// box itself has to find its default or escape button; that is what the tests measure.
void faire(QMessageBox *boite, Geste geste, const QString &a_cliquer = {})
{
    switch (geste) {
    case Geste::Entree: QTest::keyClick(boite, Qt::Key_Return); break;
    case Geste::Echap: QTest::keyClick(boite, Qt::Key_Escape); break;
    case Geste::FermerFenetre: boite->close(); break;
    case Geste::Cliquer:
        if (QPushButton *b = bouton_de(boite, a_cliquer))
            b->click();
        break;
    }
}

// Ce que la boîte montrait au moment de répondre
struct Vu {
    // Values are copied out of the box while it is open, because the tests read them after the
    // call has returned and the box may be gone by then.
    QMessageBox::Icon icone = QMessageBox::NoIcon;
    QString titre, texte, defaut, echap;
    QStringList boutons;
    QStringList rejet; // boutons de rôle RejectRole
    bool case_presente = false;
    bool case_cochee = false;
    // Kept only to compare addresses; it owns nothing.
    QWidget *parent = nullptr;
};

Vu observer(QMessageBox *boite)
{
    Vu vu;
    vu.icone = boite->icon();
    vu.titre = boite->windowTitle();
    vu.texte = boite->text();
    // A box may have no default or escape button. The text then stays empty and a later comparison
    // fails with a readable message instead of a null access.
    if (boite->defaultButton())
        vu.defaut = boite->defaultButton()->text();
    if (boite->escapeButton())
        vu.echap = boite->escapeButton()->text();
    for (QAbstractButton *b : boite->buttons()) {
        vu.boutons.append(b->text());
        if (boite->buttonRole(b) == QMessageBox::RejectRole)
            vu.rejet.append(b->text());
    }
    vu.case_presente = boite->checkBox() != nullptr;
    // The && stops the evaluation when there is no check box, so the null pointer is not used.
    vu.case_cochee = vu.case_presente && boite->checkBox()->isChecked();
    vu.parent = boite->parentWidget();
    return vu;
}

// --- confirmer ---

TEST(Confirmer, ReponsesSelonDefautEtGeste)
{
    // Each row is one full dialogue: options passed, gesture made, answer expected. The rows with
    // `defaut_oui` show that this flag moves only the Enter key, as Escape and closing the window
    // still answer no.
    const struct {
        const char *nom;
        bool avertissement, defaut_oui;
        Geste geste;
        QString clic;
        bool attendu;
    } cas[] = {
        {"défaut, Entrée", false, false, Geste::Entree, {}, false},
        {"défaut, clic Oui", false, false, Geste::Cliquer, "Oui", true},
        {"défaut, clic Non", false, false, Geste::Cliquer, "Non", false},
        {"défaut, Échap", false, false, Geste::Echap, {}, false},
        {"défaut, fermeture", false, false, Geste::FermerFenetre, {}, false},
        {"defaut_oui, Entrée", false, true, Geste::Entree, {}, true},
        {"defaut_oui, Échap", false, true, Geste::Echap, {}, false},
        {"defaut_oui, fermeture", false, true, Geste::FermerFenetre, {}, false},
        {"avertissement, Entrée", true, false, Geste::Entree, {}, false},
        {"avertissement, clic Oui", true, false, Geste::Cliquer, "Oui", true},
    };
    QWidget ecran;
    for (const auto &c : cas) {
        SCOPED_TRACE(c.nom);
        Vu vu;
        // The answer must be prepared before confirmer is called, since that call returns only
        // once the box has been answered. The lambda runs meanwhile and fills `vu`, which is read
        // after the call.
        RepondeurModal repondeur([&](QWidget *w) {
            QMessageBox *boite = boite_de(w);
            vu = observer(boite);
            faire(boite, c.geste, c.clic);
        });
        const bool reponse = confirmer(&ecran, "Supprimer", "Supprimer ce client ?", c.avertissement,
                                       c.defaut_oui);
        EXPECT_EQ(reponse, c.attendu);
        // Exactly one box per call; a second one would mean that the question was asked again.
        EXPECT_EQ(repondeur.boites(), 1);
        EXPECT_EQ(vu.icone, c.avertissement ? QMessageBox::Warning : QMessageBox::Question);
        EXPECT_EQ(vu.titre, "Supprimer");
        EXPECT_EQ(vu.texte, "Supprimer ce client ?");
        EXPECT_EQ(vu.boutons.size(), 2);
        EXPECT_TRUE(vu.boutons.contains("Oui") && vu.boutons.contains("Non"));
        EXPECT_EQ(vu.defaut, c.defaut_oui ? "Oui" : "Non");
        // "Non" stays the escape button and the only one with the reject role, whichever button is
        // the default.
        EXPECT_EQ(vu.echap, "Non");
        EXPECT_EQ(vu.rejet, QStringList{"Non"});
        EXPECT_FALSE(vu.case_presente);
        EXPECT_EQ(vu.parent, &ecran);
    }
}

TEST(Confirmer, TextesDesBoutonsChoisis)
{
    // Clicking "Restaurer" must give true, which shows that the first custom label belongs to the
    // positive answer. Had the label been ignored, bouton_de would find no such button and fail
    // the test.
    RepondeurModal repondeur([](QWidget *w) { faire(boite_de(w), Geste::Cliquer, "Restaurer"); });
    EXPECT_TRUE(confirmer(nullptr, "Restauration", "Restaurer ?", false, false, "Restaurer", "Annuler"));
}

// The optional separates two cases that look alike: nullopt means that a null pointer is passed,
// while an empty map means a record that exists but holds nothing yet.
TEST(Confirmer, CaseACocherEtSonEnregistrement)
{
    using Etat = std::optional<QVariantMap>;
    const struct {
        const char *nom;
        Etat etat; // absent : aucun enregistrement passé
        // The box starts checked unless the record says otherwise: an empty map gives true,
        // {"cochee": false} gives false.
        bool cochee_au_depart;
        bool cocher; // état donné à la case avant de répondre
        QString clic;
        // The state of the box is stored whatever the answer, as the "Non" row shows by expecting
        // cochee = false. Other keys of the record must survive: "autre" is still 3 afterwards.
        Etat attendu;
    } cas[] = {
        {"sans enregistrement", std::nullopt, true, false, "Oui", std::nullopt},
        {"enregistrement vide, Oui", QVariantMap(), true, true, "Oui", QVariantMap{{"cochee", true}}},
        {"enregistrement vide, Non", QVariantMap(), true, false, "Non", QVariantMap{{"cochee", false}}},
        {"décochée au départ, cochée puis Oui", QVariantMap{{"cochee", false}, {"autre", 3}}, false, true,
         "Oui", QVariantMap{{"cochee", true}, {"autre", 3}}},
    };
    for (const auto &c : cas) {
        SCOPED_TRACE(c.nom);
        // The table is const and confirmer writes into the record, so each case works on its own
        // copy.
        Etat etat = c.etat;
        Vu vu;
        RepondeurModal repondeur([&](QWidget *w) {
            QMessageBox *boite = boite_de(w);
            vu = observer(boite);
            // Without a check box the lambda still answers, so the dialogue ends and the failure
            // shows up in the check on `case_presente`.
            if (boite->checkBox())
                boite->checkBox()->setChecked(c.cocher);
            faire(boite, Geste::Cliquer, c.clic);
        });
        // `&*etat` points at the map inside the local optional, so what confirmer writes is
        // visible in `etat` after the call.
        confirmer(nullptr, "Restauration", "Restaurer la sauvegarde ?", false, false, "Oui", "Non",
                  "Garder les comptes de ce poste", etat ? &*etat : nullptr);
        EXPECT_TRUE(vu.case_presente);
        EXPECT_EQ(vu.case_cochee, c.cochee_au_depart);
        EXPECT_EQ(etat, c.attendu);
    }
}

TEST(Confirmer, SansTexteDeCaseEnregistrementIntact)
{
    QVariantMap etat{{"cochee", false}};
    Vu vu;
    RepondeurModal repondeur([&](QWidget *w) {
        vu = observer(boite_de(w));
        faire(boite_de(w), Geste::Echap);
    });
    // A null label means no check box, even though a record is supplied. The record must then stay
    // untouched, because there is no state to store.
    EXPECT_FALSE(confirmer(nullptr, "T", "M", false, false, "Oui", "Non", QString(), &etat));
    EXPECT_FALSE(vu.case_presente);
    // The extra parentheses are needed because the preprocessor would otherwise split the macro
    // argument at the comma inside the braces.
    EXPECT_EQ(etat, (QVariantMap{{"cochee", false}}));
}

// --- choisir ---

TEST(Choisir, ReponsesSelonLaListe)
{
    const QStringList deux{"Supprimer", "Annuler"};
    const QStringList trois{"Remplacer", "Fusionner", "Annuler"};
    // `attendu` is the index of the chosen entry. The last entry also answers Escape and closing
    // the window: index 1 of two, 2 of three. A default of -1 counts from the end, so with three
    // entries it selects index 2. A single entry is both default and escape, so every gesture
    // gives 0.
    const struct {
        const char *nom;
        QStringList choix;
        int defaut;
        Geste geste;
        QString clic;
        int attendu;
        QString bouton_defaut;
    } cas[] = {
        {"deux, Entrée", deux, 0, Geste::Entree, {}, 0, "Supprimer"},
        {"deux, Échap", deux, 0, Geste::Echap, {}, 1, "Supprimer"},
        {"deux, clic Annuler", deux, 0, Geste::Cliquer, "Annuler", 1, "Supprimer"},
        {"deux, fermeture", deux, 0, Geste::FermerFenetre, {}, 1, "Supprimer"},
        {"trois, défaut 1, Entrée", trois, 1, Geste::Entree, {}, 1, "Fusionner"},
        {"trois, défaut 1, Échap", trois, 1, Geste::Echap, {}, 2, "Fusionner"},
        {"trois, clic premier", trois, 1, Geste::Cliquer, "Remplacer", 0, "Fusionner"},
        {"trois, défaut -1", trois, -1, Geste::Entree, {}, 2, "Annuler"},
        {"un seul, Entrée", {"Fermer"}, 0, Geste::Entree, {}, 0, "Fermer"},
        {"un seul, Échap", {"Fermer"}, 0, Geste::Echap, {}, 0, "Fermer"},
        {"un seul, fermeture", {"Fermer"}, 0, Geste::FermerFenetre, {}, 0, "Fermer"},
    };
    for (const auto &c : cas) {
        SCOPED_TRACE(c.nom);
        Vu vu;
        RepondeurModal repondeur([&](QWidget *w) {
            QMessageBox *boite = boite_de(w);
            vu = observer(boite);
            faire(boite, c.geste, c.clic);
        });
        EXPECT_EQ(choisir(nullptr, "Article", "Que faire ?", c.choix, c.defaut), c.attendu);
        EXPECT_EQ(vu.icone, QMessageBox::Warning);
        EXPECT_EQ(vu.titre, "Article");
        EXPECT_EQ(vu.texte, "Que faire ?");
        EXPECT_EQ(vu.boutons.size(), c.choix.size());
        EXPECT_EQ(vu.defaut, c.bouton_defaut);
        // The last entry takes both the escape and the reject role, whatever the default is.
        // Callers must therefore put the harmless choice at the end of the list.
        EXPECT_EQ(vu.echap, c.choix.last());
        EXPECT_EQ(vu.rejet, QStringList{c.choix.last()});
    }
}

TEST(Choisir, ListeInvalideRefuseeAvantToutBoite)
{
    // With two entries the valid positive indexes are 0 and 1, so 2 is one too far, and -3 falls
    // before the start even when counted from the end. An empty list is refused even with the
    // default 0.
    const struct { const char *nom; QStringList choix; int defaut; } cas[] = {
        {"liste vide", {}, 0},
        {"défaut après la fin", {"Supprimer", "Annuler"}, 2},
        {"défaut avant le début", {"Supprimer", "Annuler"}, -3},
    };
    for (const auto &c : cas) {
        SCOPED_TRACE(c.nom);
        // No box is expected here. Should one open all the same, it gets an Escape instead of
        // waiting for a user.
        RepondeurModal repondeur([](QWidget *w) { faire(boite_de(w), Geste::Echap); });
        EXPECT_THROW(choisir(nullptr, "T", "M", c.choix, c.defaut), std::invalid_argument);
        // Pending events are processed before counting, so a box opened with a delay would still
        // be noticed.
        QApplication::processEvents();
        EXPECT_EQ(repondeur.boites(), 0);
    }
}

// --- garde des mois clôturés ---

const QString REFUS = QStringLiteral(
    "Le mois de Mars 2024 est clôturé. Impossible de créer une opération datée du 15/03/2024. "
    "Un administrateur peut rouvrir ce mois dans Outils > « Clôture de période… ».");

// Écran d'essai : ses actions appellent une couche de données qui peut refuser
class EcranEssai : public QWidget {
public:
    // Chooses how the next write ends: normally, with the closed-period exception, or with an
    // unrelated error.
    enum class Reponse { Accepter, Cloture, Autre };
    Reponse reponse = Reponse::Accepter;
    QStringList recu;
    // Set only after ecrire has returned, so it stays false when the write throws. It shows
    // whether the rest of the action ran.
    bool suite_executee = false;

    int creer(int client_id, const QString &date, double montant)
    {
        // The arguments are recorded before the write, so they can be checked even when the write
        // is refused.
        recu = {QString::number(client_id), date, QString::number(montant)};
        ecrire();
        suite_executee = true;
        // The result differs from each argument, so a returned value can't be mistaken for one
        // passed through: client 1 gives 42, client 3 gives 44.
        return 41 + client_id;
    }
    void supprimer(int id)
    {
        recu = {QString::number(id)};
        ecrire();
        suite_executee = true;
    }

private:
    void ecrire() const
    {
        if (reponse == Reponse::Cloture)
            throw PeriodeCloturee(REFUS);
        if (reponse == Reponse::Autre)
            throw std::runtime_error("disque plein");
    }
};

class GardeCloture : public ::testing::Test {
protected:
    EcranEssai ecran;
    Vu vu;
    // Declared last on purpose: its lambda uses `vu`, and members are destroyed in reverse order,
    // so the responder goes away before the data it writes to.
    RepondeurModal repondeur{[this](QWidget *w) {
        QMessageBox *boite = boite_de(w);
        vu = observer(boite);
        faire(boite, Geste::Entree);
    }};
};

TEST_F(GardeCloture, ReussiteRendLeResultatAvecTousLesArguments)
{
    // The result comes back in an optional, which leaves nullopt free to mean a refused action.
    const std::optional<int> resultat = garde_cloture(&ecran, &EcranEssai::creer, 1, QStringLiteral("2024-03-15"), 12.5);
    EXPECT_EQ(resultat, 42);
    EXPECT_EQ(ecran.recu, (QStringList{"1", "2024-03-15", "12.5"}));
    // `supprimer` returns nothing, so the guard reports success as a plain true.
    EXPECT_TRUE(garde_cloture(&ecran, &EcranEssai::supprimer, 7));
    EXPECT_EQ(ecran.recu, QStringList{"7"});
    // Forme enveloppe, et une action lambda qui reçoit l'écran en premier
    auto creer_garde = garde_cloture(&EcranEssai::creer);
    EXPECT_EQ(creer_garde(&ecran, 3, QStringLiteral("2024-04-01"), 0.0), 44);
    // The lambda receives the screen as a pointer and would return 0 if that were null, so 5 * 2 =
    // 10 also proves that the screen was passed on.
    EXPECT_EQ(garde_cloture(&ecran, [](EcranEssai *e, int n) { return e == nullptr ? 0 : n * 2; }, 5), 10);
    QApplication::processEvents();
    EXPECT_EQ(repondeur.boites(), 0);
}

TEST_F(GardeCloture, RefusDevientUnAvertissement)
{
    ecran.reponse = EcranEssai::Reponse::Cloture;
    // The exception is absorbed and becomes a warning box with the exception's own message, while
    // the caller gets nullopt.
    EXPECT_EQ(garde_cloture(&ecran, &EcranEssai::creer, 1, QStringLiteral("2024-03-15"), 12.5), std::nullopt);
    EXPECT_EQ(repondeur.boites(), 1);
    EXPECT_EQ(vu.titre, "Période clôturée");
    EXPECT_EQ(vu.texte, REFUS);
    EXPECT_EQ(vu.icone, QMessageBox::Warning);
    EXPECT_EQ(vu.parent, &ecran);
    EXPECT_FALSE(ecran.suite_executee);

    EXPECT_FALSE(garde_cloture(&ecran, &EcranEssai::supprimer, 7));
    // The wrapped form must behave like the direct call. Together with the two refusals before it,
    // that makes three boxes in all.
    EXPECT_FALSE(garde_cloture(&EcranEssai::supprimer)(&ecran, 8));
    QApplication::processEvents();
    EXPECT_EQ(repondeur.boites(), 3);
    EXPECT_FALSE(ecran.suite_executee);
}

TEST_F(GardeCloture, AutreErreurPasseSansBoite)
{
    ecran.reponse = EcranEssai::Reponse::Autre;
    // Only the closed-period refusal is turned into a box. A different error must reach the
    // caller, for methods with and without a result alike.
    EXPECT_THROW(garde_cloture(&ecran, &EcranEssai::creer, 1, QStringLiteral("2024-03-15"), 1.0),
                 std::runtime_error);
    EXPECT_THROW(garde_cloture(&ecran, &EcranEssai::supprimer, 2), std::runtime_error);
    QApplication::processEvents();
    EXPECT_EQ(repondeur.boites(), 0);
}

} // namespace
