// Fiches fournisseurs : nom propre et unique à la casse, aux blancs et à la
// forme des accents près, identifiants, liste filtrée.
#include "tavustock/depot.h"
#include "app/depot_parametres.h"

#include "fournisseurs_test.h"
#include "support/ecriture_test.h"

#include <gtest/gtest.h>

using namespace tests::stock;
using commun::Enregistrement;

namespace {

// Checks how supplier records are created, found, listed, edited and archived. The first fixture
// starts without suppliers of its own, while ModificationFournisseur further down begins with two.
// Calls go through the depot functions, and the stored row is then read back to see what was
// cleaned, kept or defaulted. Where a test needs a state quickly, such as an archived supplier, it
// writes SQL directly and commits it before the next call. Refusals and simulated failures are
// given as tables of cases, with the expected message or the trigger event beside the call.
class Fournisseurs : public BaseFournisseurs {
protected:
    // Keeps the order of the rows, so comparing its result checks the sorting as well as the
    // selection.
    static QStringList noms(const QList<Enregistrement>& lignes)
    {
        QStringList n;
        for (const auto& l : lignes)
            n.append(l.valeur("nom").toString());
        return n;
    }
};

TEST_F(Fournisseurs, CreationNomPropreSoldeEtIdentifiants)
{
    // The name loses its outer blanks, and the inner run of a no-break space and two ordinary ones
    // shrinks to a single space. The balance is given as text with a decimal comma.
    const qint64 id = depot::creer_fournisseur(QString::fromUtf8(" Tissus\u00A0  du Nord "), " 06 12 ", "", "",
                                               " à noter ", "12,5", QString(" 001 "));
    const auto f = depot::obtenir_fournisseur(id);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->valeur("nom").toString(), "Tissus du Nord");
    EXPECT_EQ(f->valeur("solde_initial").toDouble(), 12.5);
    // The identifier is trimmed but stays text, so its leading zeros survive.
    EXPECT_EQ(f->valeur("ice").toString(), "001");
    EXPECT_EQ(f->valeur("identifiant_fiscal").toString(), "");
    // Les autres textes restent tels quels.
    EXPECT_EQ(f->valeur("telephone").toString(), " 06 12 ");
    EXPECT_EQ(f->valeur("notes").toString(), " à noter ");
    EXPECT_EQ(f->valeur("actif").toLongLong(), 1);
    EXPECT_EQ(f->valeur("uid").toString().size(), 36);
    EXPECT_TRUE(est_horodatage(f->valeur("cree_le").toString()));
    // One and the same time serves for both columns, so a new record counts as not yet modified.
    EXPECT_EQ(f->valeur("modifie_le"), f->valeur("cree_le"));
    EXPECT_EQ(f->valeur("entreprise_id").toString(), depot::entreprise_id());
    // Creating a supplier writes no journal entry, unlike modifying or archiving one.
    EXPECT_TRUE(journal().isEmpty());

    EXPECT_EQ(depot::fournisseur_par_uid(f->valeur("uid").toString())->valeur("id").toLongLong(), id);
    // An empty uid finds nothing, and neither does the id after the one just created, in both
    // cases without an exception.
    EXPECT_FALSE(depot::fournisseur_par_uid(""));
    EXPECT_FALSE(depot::obtenir_fournisseur(id + 1));

    // Solde illisible ou vide : 0 ; identifiants absents : colonnes vides.
    struct Cas {
        const char* nom;
        QVariant solde;
        std::optional<QString> ice;
        std::optional<QString> identifiant;
        double solde_attendu;
        QString ice_attendu;
        QString identifiant_attendu;
    };
    // The balance follows the indulgent number reading: "douze", an empty text and an absent value
    // give 0, while a negative amount such as -3.25 is kept. An identifier that is absent, null or
    // blank reads back as an empty text.
    const Cas cas[] = {
        {"B", "", std::nullopt, std::nullopt, 0.0, "", ""},
        {"C", "douze", QString(""), QString(" IF 9 "), 0.0, "", "IF 9"},
        {"D", -3.25, QString("  "), QString(), -3.25, "", ""},
        {"E", QVariant(), QString("7"), std::nullopt, 0.0, "7", ""},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        const auto l = depot::obtenir_fournisseur(depot::creer_fournisseur(c.nom, "", "", "", "", c.solde, c.ice,
                                                                           c.identifiant));
        EXPECT_EQ(l->valeur("solde_initial").toDouble(), c.solde_attendu);
        EXPECT_EQ(l->valeur("ice").toString(), c.ice_attendu);
        EXPECT_EQ(l->valeur("identifiant_fiscal").toString(), c.identifiant_attendu);
    }
}

TEST_F(Fournisseurs, NomsRefusesSansRienEcrire)
{
    depot::creer_fournisseur("Tissus du Nord");
    depot::creer_fournisseur(QString::fromUtf8("étoile"));
    depot::creer_fournisseur(QString::fromUtf8("Café Rouge"));
    // An archived supplier still holds its name, as the "archivé" case below shows.
    const qint64 archive = depot::creer_fournisseur("Ancien");
    tests::ecrire(conn(), "UPDATE fournisseurs SET actif = 0 WHERE id = ?", {archive});
    conn().valider();

    // A plain e followed by the combining accent U+0301 displays as é but is a different sequence
    // of characters. Together with the small r it must still be recognised as the stored "Café
    // Rouge".
    const QString decompose = QString::fromUtf8("Cafe\u0301 rouge");
    // The message quotes the name as typed once its blanks are cleaned, not the stored spelling: "
    // TISSUS  DU NORD" is reported as « TISSUS DU NORD ». "ÉTOILE" against "étoile" shows that
    // case is ignored beyond ASCII too, which the filter of the list does not need to do.
    refus_sans_trace({
        {"vide", [] { depot::creer_fournisseur("  "); }, "Le nom du fournisseur est obligatoire."},
        {"insécables seules", [] { depot::creer_fournisseur(QString::fromUtf8("\u00A0\u202F")); },
         "Le nom du fournisseur est obligatoire."},
        {"casse", [] { depot::creer_fournisseur(" TISSUS  DU NORD"); },
         QString::fromUtf8("Le fournisseur « TISSUS DU NORD » existe déjà.")},
        {"capitale accentuée", [] { depot::creer_fournisseur(QString::fromUtf8("ÉTOILE")); },
         QString::fromUtf8("Le fournisseur « ÉTOILE » existe déjà.")},
        {"archivé", [] { depot::creer_fournisseur("ancien"); },
         QString::fromUtf8("Le fournisseur « ancien » existe déjà.")},
        {"accent décomposé", [&] { depot::creer_fournisseur(decompose); },
         QString::fromUtf8("Le fournisseur « Café rouge » existe déjà.")},
    });

    // Un autre accent fait un autre nom.
    const qint64 autre = depot::creer_fournisseur(QString::fromUtf8("Tissus du Nörd"));
    // Case and the form of an accent are ignored, but not the accent itself: "Nörd" can live
    // beside "Nord", and the lookup in small letters returns the right one of the two.
    EXPECT_EQ(depot::fournisseur_par_nom(QString::fromUtf8("tissus du nörd"))->valeur("id").toLongLong(), autre);
    EXPECT_EQ(depot::fournisseur_par_nom("ANCIEN")->valeur("id").toLongLong(), archive);
    // For the same reason "Etoile" does not find "étoile".
    EXPECT_FALSE(depot::fournisseur_par_nom(QString::fromUtf8("Etoile")));
    EXPECT_FALSE(depot::fournisseur_par_nom("   "));
}

TEST_F(Fournisseurs, PanneDansLaCreationNeLaisseRien)
{
    // The identity of the base may be created on first use. Asking for it now keeps that row from
    // appearing as a change left behind by the failed creations.
    depot::entreprise_id();
    // The first trigger stops the row itself. The second fires once the row is in and its ICE is
    // being updated, so the insertion already made has to be undone as well.
    pannes_sans_trace({
        {"insertion", "BEFORE INSERT ON fournisseurs", [] { depot::creer_fournisseur("Atlas"); }},
        // Les identifiants s'écrivent dans la même transaction que la ligne.
        {"identifiants", "AFTER UPDATE OF ice ON fournisseurs",
         [] { depot::creer_fournisseur("Atlas", "", "", "", "", 0, QString("1")); }},
    });
}

TEST_F(Fournisseurs, IdentifiantsEcritsSeulementQuandDonnes)
{
    const qint64 id = depot::creer_fournisseur("Atlas", "", "", "", "", 0, QString("ICE-1"), QString("IF-1"));
    // Read before the marker replaces it, so that the end of the test can tell that the real value
    // was something else.
    const QString modifie = ligne("fournisseurs", id).valeur("modifie_le").toString();
    // The marker cannot be mistaken for a time. Had the function touched modifie_le, even within
    // the same second, the marker would be gone.
    tests::ecrire(conn(), "UPDATE fournisseurs SET modifie_le = 'repère' WHERE id = ?", {id});
    conn().valider();

    struct Cas {
        const char* quoi;
        Enregistrement d;
        QString ice;
        QString identifiant;
    };
    // The cases build on one another: "ICE-2", written by the third, is what the fourth expects to
    // find. A missing key and a key with a null value both mean "leave as is", whereas an empty
    // text erases. The number 42 is stored as the text "42".
    const Cas cas[] = {
        {"rien", {}, "ICE-1", "IF-1"},
        {"valeurs absentes", {{"ice", QVariant()}, {"identifiant_fiscal", QVariant()}}, "ICE-1", "IF-1"},
        {"ICE seul", {{"ice", " ICE-2 "}}, "ICE-2", "IF-1"},
        {"vide efface", {{"identifiant_fiscal", ""}}, "ICE-2", ""},
        {"nombre", {{"ice", 42}, {"identifiant_fiscal", "  IF 3"}}, "42", "IF 3"},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.quoi);
        {
            // The function does not open a transaction itself, so the caller does. Without one it
            // throws std::logic_error, which the last line of the test checks.
            commun::sqlite::TransactionEcriture t(conn());
            depot::_ecrire_identifiants_fournisseur(conn(), id, c.d);
            t.valider();
        }
        const auto l = ligne("fournisseurs", id);
        EXPECT_EQ(l.valeur("ice").toString(), c.ice);
        EXPECT_EQ(l.valeur("identifiant_fiscal").toString(), c.identifiant);
        EXPECT_EQ(l.valeur("modifie_le").toString(), "repère");
    }
    EXPECT_NE(modifie, "repère");
    EXPECT_THROW(depot::_ecrire_identifiants_fournisseur(conn(), id, {{"ice", "x"}}), std::logic_error);
}

TEST_F(Fournisseurs, ListeFiltreeEtTriee)
{
    // The names are created out of order, so the sorted result cannot come from the order of
    // insertion.
    for (const char* nom : {"zénith", "Alpha", "beta", "Bazar", "A_b", "Axb"})
        depot::creer_fournisseur(QString::fromUtf8(nom));
    const qint64 archive = depot::creer_fournisseur("Archivé");
    tests::ecrire(conn(), "UPDATE fournisseurs SET actif = 0 WHERE id = ?", {archive});
    conn().valider();

    // "A_b" precedes "Alpha" because the underscore, code 95, comes before the small l, code 108.
    const QStringList actifs{"A_b", "Alpha", "Axb", "Bazar", "beta", QString::fromUtf8("zénith")};
    EXPECT_EQ(noms(depot::lister_fournisseurs()), actifs);
    // A search made of blanks is trimmed to nothing and then filters nothing.
    EXPECT_EQ(noms(depot::lister_fournisseurs(true, "   ")), actifs);
    EXPECT_EQ(noms(depot::lister_fournisseurs(false)),
              (QStringList{"A_b", "Alpha", QString::fromUtf8("Archivé"), "Axb", "Bazar", "beta",
                           QString::fromUtf8("zénith")}));
    // « _ » vaut un caractère, casse ASCII ignorée, blancs des bouts retirés.
    EXPECT_EQ(noms(depot::lister_fournisseurs(true, " A_B ")), (QStringList{"A_b", "Axb"}));
    EXPECT_EQ(noms(depot::lister_fournisseurs(true, "BA")), (QStringList{"Bazar"}));
    // The percent sign stands for any run of characters: in "Archivé" it covers what lies between
    // the A and the v. The first argument is false, so archived suppliers are included.
    EXPECT_EQ(noms(depot::lister_fournisseurs(false, "a%v")), (QStringList{QString::fromUtf8("Archivé")}));
    // The same supplier stays hidden when archived ones are excluded, even if the search matches
    // its name.
    EXPECT_TRUE(depot::lister_fournisseurs(true, "ARCH").isEmpty());
}

}  // namespace

namespace {

// Starts each test with one supplier that has a balance and both identifiers, so that losing them
// would show, and a second one whose name can be used for a clash.
class ModificationFournisseur : public BaseFournisseurs {
protected:
    void SetUp() override
    {
        BaseFournisseurs::SetUp();
        dupont = depot::creer_fournisseur("Dupont SARL", "05 22", "", "", "", 300.0, QString("ICE-1"), QString("IF-1"));
        martin = depot::creer_fournisseur("Martin et fils");
    }
    qint64 dupont = 0, martin = 0;
};

TEST_F(ModificationFournisseur, NomPropreCoordonneesEtJournal)
{
    const auto avant = ligne("fournisseurs", dupont);
    // The new name differs from the stored "Dupont SARL" by case and blanks alone and is accepted,
    // so the check for duplicates leaves out the supplier being modified. Here the telephone,
    // address and notes are trimmed, which creation does not do.
    depot::modifier_fournisseur(dupont, "  dupont   sarl ", " 06 11 ", QString(), " rue ", " note ");
    const auto l = ligne("fournisseurs", dupont);
    EXPECT_EQ(l.valeur("nom").toString(), "dupont sarl");
    EXPECT_EQ(l.valeur("telephone").toString(), "06 11");
    EXPECT_EQ(l.valeur("email").toString(), "");
    // A null text is stored as an empty one, not as a database null. The check is needed because
    // toString() gives an empty text in both cases.
    EXPECT_FALSE(l.valeur("email").isNull());
    EXPECT_EQ(l.valeur("adresse").toString(), "rue");
    EXPECT_EQ(l.valeur("notes").toString(), "note");
    EXPECT_TRUE(est_horodatage(l.valeur("modifie_le").toString()));
    // The balance and the identifiers were not passed to the call, so they must stay the same,
    // along with the columns that identify the row.
    for (const char* garde : {"id", "uid", "cree_le", "entreprise_id", "solde_initial", "ice", "identifiant_fiscal"})
        EXPECT_EQ(l.valeur(garde), avant.valeur(garde)) << garde;
    const auto j = dernier_journal();
    EXPECT_EQ(j.valeur("action").toString(), "Modification");
    EXPECT_EQ(j.valeur("entite").toString(), "fournisseur");
    EXPECT_EQ(j.valeur("entite_id").toLongLong(), dupont);
    // The entry carries the cleaned name, not the text as typed.
    EXPECT_EQ(j.valeur("detail").toString(), "Nom : dupont sarl");
}

TEST_F(ModificationFournisseur, SoldeEtIdentifiantsSelonCeQuiEstDonne)
{
    // Each case starts from what the previous one left, so the expected columns accumulate: 300
    // becomes 1250.5, stays so for two cases, then falls to 0. An absent optional means "do not
    // change", while an empty ICE erases the stored one. An unreadable balance is not refused but
    // replaces the old one with 0.
    const struct {
        const char* quoi;
        std::optional<commun::Valeur> solde;
        std::optional<QString> ice;
        std::optional<QString> identifiant;
        double solde_attendu;
        const char* ice_attendu;
        const char* if_attendu;
    } cas[] = {
        {"rien de donné", std::nullopt, std::nullopt, std::nullopt, 300.0, "ICE-1", "IF-1"},
        {"solde à virgule", QVariant("1250,5"), std::nullopt, std::nullopt, 1250.5, "ICE-1", "IF-1"},
        {"identifiants sans blancs", std::nullopt, QString(" ICE-2 "), QString(" IF-2 "), 1250.5, "ICE-2", "IF-2"},
        {"ICE vidé", std::nullopt, QString(""), std::nullopt, 1250.5, "", "IF-2"},
        {"solde illisible", QVariant("abc"), std::nullopt, std::nullopt, 0.0, "", "IF-2"},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.quoi);
        depot::modifier_fournisseur(dupont, "Dupont SARL", "", "", "", "", c.solde, c.ice, c.identifiant);
        const auto l = ligne("fournisseurs", dupont);
        EXPECT_EQ(l.valeur("solde_initial").toDouble(), c.solde_attendu);
        EXPECT_EQ(l.valeur("ice").toString(), c.ice_attendu);
        EXPECT_EQ(l.valeur("identifiant_fiscal").toString(), c.if_attendu);
    }
}

TEST_F(ModificationFournisseur, RefusSansTrace)
{
    // The doubled blank and the capitals in "martin  ET FILS" do not hide the clash with "Martin
    // et fils". For the unknown id 999 the name "Neuf" is free, so the refusal can only come from
    // the missing row.
    refus_sans_trace({
        {"nom blanc", [&] { depot::modifier_fournisseur(dupont, "   "); },
         "Le nom du fournisseur est obligatoire."},
        {"nom d'un autre", [&] { depot::modifier_fournisseur(dupont, "martin  ET FILS"); },
         QString::fromUtf8("Un autre fournisseur s'appelle déjà « martin ET FILS ».")},
        {"id inconnu", [] { depot::modifier_fournisseur(999, "Neuf"); }, "Fournisseur introuvable."},
        {"archivage inconnu", [] { depot::archiver_fournisseur(999); }, "Fournisseur introuvable."},
        {"solde inconnu", [] { depot::definir_solde_initial_fournisseur(999, 5); }, "Fournisseur introuvable."},
    });
    // The failure strikes while the journal is being written. The row and its entry must therefore
    // share one transaction, or the supplier would stay changed with no trace of it. The first
    // case also passes a balance and identifiers, so that they are covered too.
    pannes_sans_trace({
        {"journal de la modification", "BEFORE INSERT ON journal",
         [&] { depot::modifier_fournisseur(dupont, "Dupont", "", "", "", "", 5.0, QString(""), QString("")); }},
        {"journal de l'archivage", "BEFORE INSERT ON journal", [&] { depot::archiver_fournisseur(dupont); }},
    });
}

TEST_F(ModificationFournisseur, ArchivageEtSoldeInitial)
{
    const qint64 a = depot::creer_article({{"nom", "Tissu"}});
    const qint64 d = depot::creer_depot("A");
    // A purchase and a payment are attached so that the test can see that archiving leaves them
    // alone.
    depot::creer_achat(dupont, a, d, "2026-03-01", 2, 10);
    depot::creer_paiement_fournisseur(dupont, "2026-03-02", 5);
    const int lignes_journal = journal().size();

    depot::archiver_fournisseur(dupont);
    // Archiving a supplier twice is accepted, and the second call writes its own entry although
    // the state does not change.
    depot::archiver_fournisseur(dupont);
    EXPECT_EQ(ligne("fournisseurs", dupont).valeur("actif").toLongLong(), 0);
    // The second argument turns the call round: the supplier becomes active again.
    depot::archiver_fournisseur(dupont, true);
    EXPECT_EQ(ligne("fournisseurs", dupont).valeur("actif").toLongLong(), 1);
    QStringList details;
    // The journal is read with the newest entry first, so the entries added since the count was
    // taken are at the front. Prepending each detail puts them back in the order of the calls.
    for (const auto& j : journal().mid(0, journal().size() - lignes_journal))
        details.prepend(j.valeur("detail").toString());
    EXPECT_EQ(details, QStringList({QString::fromUtf8("Archivé"), QString::fromUtf8("Archivé"),
                                    QString::fromUtf8("Réactivé")}));
    EXPECT_EQ(depot::lister_achats().size(), 1);
    EXPECT_EQ(depot::lister_paiements_fournisseurs().size(), 1);

    // An old date makes the renewal visible; two calls within the same second could otherwise
    // leave equal times.
    tests::ecrire(conn(), "UPDATE fournisseurs SET modifie_le = '2020-01-01T00:00:00' WHERE id = ?", {dupont});
    const int avant = journal().size();
    depot::definir_solde_initial_fournisseur(dupont, "12,5");
    const auto l = ligne("fournisseurs", dupont);
    EXPECT_EQ(l.valeur("solde_initial").toDouble(), 12.5);
    EXPECT_NE(l.valeur("modifie_le").toString(), "2020-01-01T00:00:00");
    // Setting the opening balance renews modifie_le but adds no journal entry.
    EXPECT_EQ(journal().size(), avant);
}

}  // namespace
