// Fiche client, identifiants ICE et IF, liste des clients et recherche tolérante d'un nom.
#include "app/depot_clients.h"
#include "app/depot_interne.h"

#include "depot_test.h"
#include "support/ecriture_test.h"

#include <sqlite3.h>

#include <gtest/gtest.h>

namespace depot = app::depot;
namespace interne = app::depot::interne;
using commun::Enregistrement;
using commun::Valeur;

namespace {

// Covers client records, the ICE and IF identifiers, the filtered list and the tolerant search by
// name. Clients inserts rows directly, so tests can set up spellings, ids and archived states
// independently of the functions they check. Record and name rules are first tested as plain
// functions without a database, then through client_par_nom and nom_existe, which must agree. The
// u helper builds text from UTF-16 literals, so combining accents and special blanks are compared
// exactly as written.
QString u(const char16_t* t) { return QString::fromUtf16(t); }

class Clients : public tests::BaseClientPrete {
protected:
    // Ajoute un client ; `champs` complète ou remplace les colonnes par défaut.
    static qint64 ajouter(const QString& nom, const Enregistrement& champs = {})
    {
        Enregistrement ligne = {{"nom", nom}, {"cree_le", "2026-01-01 10:00:00"}, {"modifie_le", "2026-01-01 10:00:00"}};
        // Overrides replace a default of the same name and add other columns, including `id`,
        // which some tests need to fix themselves.
        for (const auto& [colonne, valeur] : champs)
            ligne.definir(colonne, valeur);
        const QStringList colonnes = ligne.cles();
        QStringList marques;
        // Each marker bears its column's name, so values are bound by key and a quote in a name
        // needs no escaping.
        for (const QString& c : colonnes)
            marques.append(":" + c);
        auto curseur = tests::ecrire(conn(), "INSERT INTO clients (" + colonnes.join(", ") + ") VALUES (" +
                                           marques.join(", ") + ")",
                                       ligne);
        const qint64 id = curseur.dernier_id();
        conn().valider();
        return id;
    }

    static QStringList noms(const QList<Enregistrement>& clients)
    {
        QStringList resultat;
        for (const auto& c : clients)
            resultat.append(c.valeur("nom").toString());
        return resultat;
    }

    // Keeps "no client" distinct from a client whose id is 0, which a plain integer could not do.
    static std::optional<qint64> id_de(const std::optional<Enregistrement>& client)
    {
        if (!client)
            return std::nullopt;
        return client->valeur("id").toLongLong();
    }
};

// --- Fiche client ---

TEST(ValeursClient, SeptTextesEtDeuxSoldes)
{
    // An empty input still yields a complete record, with the columns in order, so a later write
    // never meets a missing one.
    const Enregistrement vide = interne::_valeurs_client({});
    EXPECT_EQ(vide.cles(), depot::COLONNES_CLIENT);
    for (const QString& colonne : depot::COLONNES_CLIENT) {
        const Valeur v = vide.valeur(colonne);
        if (depot::COLONNES_CLIENT_NUMERIQUES.contains(colonne)) {
            // The type is checked as well as the value, because an invalid value would also
            // convert to 0.0.
            EXPECT_EQ(v.typeId(), QMetaType::Double) << colonne.toStdString();
            EXPECT_EQ(v.toDouble(), 0.0);
        } else {
            EXPECT_EQ(v.typeId(), QMetaType::QString) << colonne.toStdString();
            EXPECT_EQ(v.toString(), "");
        }
    }

    // In text columns false, 0 and null become empty while 661 becomes "661"; the no-break space
    // is trimmed like an ordinary one. A decimal comma is read, so "12,5" gives 12.5, an
    // unreadable number gives 0, and the unknown key is dropped.
    const Enregistrement valeurs = interne::_valeurs_client({
        {"nom", "  Dupont Frères \u00a0"},
        {"ville", false},
        {"telephone", qint64(661)},
        {"adresse", qint64(0)},
        {"notes", QVariant()},
        {"commercial", " Ali"},
        {"solde_initial", "12,5"},
        {"instance_initiale", "abc"},
        {"autre", "ignoré"},
    });
    EXPECT_EQ(valeurs.cles(), depot::COLONNES_CLIENT);
    EXPECT_EQ(valeurs.valeur("nom").toString(), "Dupont Frères");
    EXPECT_EQ(valeurs.valeur("ville").toString(), "");
    EXPECT_EQ(valeurs.valeur("telephone").toString(), "661");
    EXPECT_EQ(valeurs.valeur("adresse").toString(), "");
    EXPECT_EQ(valeurs.valeur("notes").toString(), "");
    EXPECT_EQ(valeurs.valeur("commercial").toString(), "Ali");
    EXPECT_EQ(valeurs.valeur("solde_initial").toDouble(), 12.5);
    EXPECT_EQ(valeurs.valeur("instance_initiale").toDouble(), 0.0);

    // Negative balances are kept, and a number given as text may have blanks around it.
    const Enregistrement nombres =
        interne::_valeurs_client({{"solde_initial", -250.75}, {"instance_initiale", " 1000.5 "}});
    EXPECT_EQ(nombres.valeur("solde_initial").toDouble(), -250.75);
    EXPECT_EQ(nombres.valeur("instance_initiale").toDouble(), 1000.5);
}

// --- Identifiants ICE et IF ---

TEST_F(Clients, IdentifiantsEcritsSeulementQuandDonnesEtJournalises)
{
    // A null or missing identifier means "leave it", whereas an empty or blank one means "erase
    // it". `ecrit` tells whether the database must change, and `detail` is empty when nothing may
    // be journalled: either no value differs or no name was given for the journal.
    const struct {
        const char* cas;
        QString ice_depart, if_depart;
        Enregistrement donnees;
        QString journal_nom;
        QString ice, ident;
        bool ecrit;
        std::optional<QString> detail;
    } cas[] = {
        {"ICE vidé", "ICE1", "IF1", {{"ice", ""}}, "Dupont", "", "IF1", true, "ICE : ICE1 -> —"},
        {"ICE blanc vidé", "ICE1", "IF1", {{"ice", "  "}}, "Dupont", "", "IF1", true, "ICE : ICE1 -> —"},
        {"ICE nul, IF changé", "ICE1", "IF1", {{"ice", QVariant()}, {"identifiant_fiscal", "IF2"}}, "Dupont",
         "ICE1", "IF2", true, "IF : IF1 -> IF2"},
        {"rien de donné", "ICE1", "IF1", {{"nom", "Autre"}}, "Dupont", "ICE1", "IF1", false, std::nullopt},
        {"ICE nettoyé", "ICE1", "IF1", {{"ice", " X "}}, "Dupont", "X", "IF1", true, "ICE : ICE1 -> X"},
        {"égaux après nettoyage", "ICE1", "IF1", {{"ice", " ICE1 "}, {"identifiant_fiscal", "IF1"}}, "Dupont",
         "ICE1", "IF1", false, std::nullopt},
        {"sans nom de journal", "ICE1", "IF1", {{"ice", "A"}, {"identifiant_fiscal", "B"}}, "", "A", "B", true,
         std::nullopt},
        {"un seul des deux change", "ICE1", "IF1", {{"ice", "ICE1"}, {"identifiant_fiscal", ""}}, "Dupont", "ICE1",
         "", true, "IF : IF1 -> —"},
        {"les deux changent", "", "IF1", {{"ice", qint64(1234)}, {"identifiant_fiscal", "IF 9"}}, "Dupont", "1234",
         "IF 9", true, "ICE : — -> 1234 ; IF : IF1 -> IF 9"},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.cas);
        const qint64 id = ajouter(QString("Client %1").arg(c.cas), {{"ice", c.ice_depart}, {"identifiant_fiscal", c.if_depart}});
        const qint64 journal_avant = compter("SELECT COUNT(*) FROM journal");
        // The connection's count of changes reveals an UPDATE that rewrites the same value, which
        // re-reading the row would not show.
        const qint64 changements_avant = conn().changements_totaux();

        // The function joins a transaction opened by its caller, so the test has to open and
        // commit one itself.
        commun::sqlite::TransactionEcriture transaction(conn());
        interne::_ecrire_identifiants_client(conn(), id, c.donnees, c.journal_nom);
        const qint64 changements = conn().changements_totaux() - changements_avant;
        transaction.valider();

        const auto ligne = conn().premiere_ligne("SELECT ice, identifiant_fiscal FROM clients WHERE id = ?", {id});
        EXPECT_EQ(ligne->valeur("ice").toString(), c.ice);
        EXPECT_EQ(ligne->valeur("identifiant_fiscal").toString(), c.ident);
        EXPECT_EQ(changements > 0, c.ecrit);
        const auto journal = conn().lignes("SELECT * FROM journal ORDER BY id");
        // The journal grows from case to case, hence the comparison with the count taken at the
        // start of this one.
        ASSERT_EQ(journal.size() - journal_avant, c.detail ? 1 : 0);
        if (c.detail) {
            const auto& l = journal.last();
            EXPECT_EQ(l["action"].toString(), "Modification");
            EXPECT_EQ(l["entite"].toString(), "client");
            EXPECT_EQ(l["entite_id"].toLongLong(), id);
            EXPECT_EQ(l["client_id"].toLongLong(), id);
            EXPECT_EQ(l["client_nom"].toString(), c.journal_nom);
            EXPECT_EQ(l["detail"].toString(), *c.detail);
        }
    }
}

TEST_F(Clients, IdentifiantsDansLaTransactionDeLAppelant)
{
    const qint64 id = ajouter("Dupont", {{"ice", "ICE1"}});
    {
        commun::sqlite::TransactionEcriture transaction(conn());
        interne::_ecrire_identifiants_client(conn(), id, {{"ice", "ICE2"}}, "Dupont");
        // The function must not commit on its own, or the rollback at the end of the block would
        // come too late.
        EXPECT_TRUE(conn().en_transaction());
    }  // sans valider : annulée avec la transaction de l'appelant
    EXPECT_EQ(conn().valeur("SELECT ice FROM clients WHERE id = ?", {id}).toString(), "ICE1");
    // The journal entry belongs to the same transaction, so it disappears along with the change it
    // describes.
    EXPECT_EQ(compter("SELECT COUNT(*) FROM journal"), 0);

    // Un id sans client : rien d'écrit, rien de levé.
    {
        commun::sqlite::TransactionEcriture transaction(conn());
        interne::_ecrire_identifiants_client(conn(), id + 100, {{"ice", "X"}}, "Fantôme");
        transaction.valider();
    }
    EXPECT_FALSE(conn().en_transaction());
    EXPECT_EQ(compter("SELECT COUNT(*) FROM journal"), 0);
}

// --- Liste des clients ---

TEST_F(Clients, ListeFiltreeTrieeEtParametresLies)
{
    ajouter("Dupont", {{"ville", "Bordeaux"}, {"telephone", "0661 22"}, {"commercial", "Ali"}});
    // The blank commercial must count as none, and "Bordeaux Sud" must not answer to a filter on
    // "bordeaux".
    ajouter("dupontel", {{"ville", "Bordeaux Sud"}, {"commercial", "   "}});
    // Has "dupont" only in the city, which proves that the search also looks beyond the name.
    ajouter("Martin", {{"ville", "Dupontville"}, {"telephone", "0522 51"}});
    ajouter("axb");
    ajouter("Élodie", {{"commercial", "Samir"}});
    ajouter("Hélène", {{"commercial", "ALI"}});
    ajouter("O'Neil");
    ajouter("Archivé", {{"actif", 0}, {"ville", "bordeaux"}});

    // Case is ignored for ASCII letters only, so "Élodie" comes after "O'Neil" instead of near the
    // letter E.
    const QStringList actifs = {"axb", "Dupont", "dupontel", "Hélène", "Martin", "O'Neil", "Élodie"};
    // The search matches part of the name, city or telephone, while city and commercial must match
    // whole, ignoring blanks around them and ASCII case. "é" finds "Hélène" but not "Élodie", as
    // an accented capital is not folded. "a_b" finds "axb" because _ and % act as wildcards. The
    // inputs with quotes are taken as plain text, so they match nobody, except "O'Neil", which
    // finds its client.
    const struct {
        QString recherche, ville;
        bool actifs_seuls;
        QString commercial;
        QStringList attendus;
    } cas[] = {
        {"", "", true, "", actifs},
        {"", "", false, "", {"Archivé", "axb", "Dupont", "dupontel", "Hélène", "Martin", "O'Neil", "Élodie"}},
        {" \t ", "", true, "", actifs},
        {"dupont", "", true, "", {"Dupont", "dupontel", "Martin"}},
        {"661", "", true, "", {"Dupont"}},
        {"é", "", true, "", {"Hélène"}},
        {"5%", "", true, "", {"Martin"}},
        {"a_b", "", true, "", {"axb"}},
        {"", " bordeaux ", true, "", {"Dupont"}},
        {"", "BORDEAUX", false, "", {"Archivé", "Dupont"}},
        {"", "", true, app::config::FILTRE_SANS_COMMERCIAL, {"axb", "dupontel", "Martin", "O'Neil"}},
        {"", "", true, " ", actifs},
        {"", "", true, " ali ", {"Dupont", "Hélène"}},
        {"O'Neil", "", true, "", {"O'Neil"}},
        {"' OR 1=1 --", "", true, "", {}},
        {"", "x' OR '1'='1", true, "", {}},
        {"", "", true, "' OR ''='", {}},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE((c.recherche + "|" + c.ville + "|" + c.commercial).toStdString());
        EXPECT_EQ(noms(depot::lister_clients(c.recherche, c.ville, c.actifs_seuls, c.commercial)), c.attendus);
    }
}

TEST_F(Clients, ClientParIdOuUid)
{
    const qint64 id = ajouter("Dupont", {{"uid", "8f0c2a6e-0000-4000-8000-000000000001"}, {"solde_initial", 12.5}});
    const auto par_id = depot::obtenir_client(id);
    ASSERT_TRUE(par_id);
    EXPECT_EQ(par_id->valeur("nom").toString(), "Dupont");
    EXPECT_EQ(par_id->valeur("solde_initial").toDouble(), 12.5);
    EXPECT_EQ(par_id->valeur("actif").toLongLong(), 1);
    EXPECT_EQ(id_de(depot::client_par_uid("8f0c2a6e-0000-4000-8000-000000000001")), id);
    // The row after the only client: an unknown id gives an empty optional, not an exception.
    EXPECT_FALSE(depot::obtenir_client(id + 1));
    EXPECT_FALSE(depot::client_par_uid("inconnu"));
}

// --- Comparaison des noms ---

TEST(NomsNormalises, BlancsReduitsEtFormeComposee)
{
    // All kinds of blanks, tabs and line breaks are reduced to single spaces, and letters with
    // combining accents are composed. Case is kept, so normalising alone does not make "DUPONT"
    // equal "Dupont". The number 0 counts as empty, but 42 gives "42".
    const struct {
        Valeur entree;
        QString attendu;
    } cas[] = {
        {QVariant(), ""},
        {"", ""},
        {false, ""},
        {qint64(0), ""},
        {u(u"  A\u00a0\u00a0B  "), "A B"},
        {u(u"He\u0301le\u0300ne"), u(u"H\u00e9l\u00e8ne")},
        {"Dupont\tFr\u00e8res\nSA", u(u"Dupont Fr\u00e8res SA")},
        {u(u"\u2007X\u202fY\u2009Z\u3000"), "X Y Z"},
        {"DUPONT et Fils", "DUPONT et Fils"},
        {qint64(42), "42"},
    };
    for (const auto& c : cas)
        EXPECT_EQ(depot::normaliser_nom(c.entree), c.attendu) << c.entree.toString().toStdString();
}

TEST(NomsNormalises, CiviliteDeTeteSeulement)
{
    // A dot or a blank must follow the title, so "Marc Dupont" and a lone "Mr" stay whole. Only
    // one title goes, and the rest is returned untrimmed. A leading blank hides the title, so
    // callers should trim first.
    const struct {
        QString nom, attendu;
    } cas[] = {
        {"Mme. Dupont", "Dupont"},
        {"MME Dupont", "Dupont"},
        {"Mlle  Dupont", "Dupont"},
        {"M.Dupont", "Dupont"},
        {"melle Dupont", "Dupont"},
        {"Mde\u00a0Dupont", "Dupont"},
        {"Mr. Dupont", "Dupont"},
        {"M. ", ""},
        {"Marc Dupont", "Marc Dupont"},
        {"Mr", "Mr"},
        {" M. Dupont", " M. Dupont"},
        {"Mme Mme Dupont", "Mme Dupont"},
        {"Mme.  Dupont  ", "Dupont  "},
    };
    for (const auto& c : cas)
        EXPECT_EQ(interne::_sans_civilite(c.nom), c.attendu) << c.nom.toStdString();
}

TEST_F(Clients, NomTrouveParLesTroisRegles)
{
    struct Cas {
        QString nom;
        std::optional<qint64> attendu;
    };
    const qint64 dupont = ajouter("Dupont");
    // Stored with its title, to check that the title is ignored on both sides: "Martin" and "Mme
    // Martin" must both find it.
    const qint64 m_martin = ajouter("M. Martin");
    const qint64 elise = ajouter(u(u"\u00e9lise"));
    const qint64 helene = ajouter(u(u"H\u00e9l\u00e8ne"));
    // Archived, yet still found: a name stays taken after its client is archived.
    const qint64 freres = ajouter(u(u"Durand Fr\u00e8res"), {{"actif", 0}});
    const qint64 strasse = ajouter(u(u"Stra\u00dfe"));
    // Case folding covers accented letters and turns ß into ss, so "STRASSE" finds its client.
    // Accents still count, so "Helene" finds nobody. "M. " is empty once the title is gone and
    // must not match, nor may "Martine" match "Martin".
    const Cas cas[] = {
        {"dupont", dupont},
        {"  DUPONT\t", dupont},
        {"Mme Dupont", dupont},
        {"Martin", m_martin},
        {"Mme Martin", m_martin},
        {u(u"\u00c9LISE"), elise},
        {u(u"He\u0301le\u0300ne"), helene},
        {"Helene", std::nullopt},
        {u(u"Durand  Fr\u00e8res"), freres},
        {u(u"durand\u00a0fr\u00e8res"), freres},
        {"STRASSE", strasse},
        {"Mme", std::nullopt},
        {"M. ", std::nullopt},
        {"Martine", std::nullopt},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom.toStdString());
        EXPECT_EQ(id_de(depot::client_par_nom(c.nom)), c.attendu);
        // nom_existe must give the same answer as the search, since it tells whether a name is
        // already taken.
        EXPECT_EQ(depot::nom_existe(c.nom), c.attendu.has_value());
    }
}

TEST_F(Clients, NomExactPuisNormaliseAvantLaCivilite)
{
    ajouter("Mme Dupont", {{"id", 3}});
    ajouter("dupont", {{"id", 9}});
    // Id 3 is smaller but matches only without its title; the direct match on 9 takes precedence.
    EXPECT_EQ(id_de(depot::client_par_nom("Dupont ")), 9);

    tests::ecrire(conn(), "DELETE FROM clients WHERE id = 9");
    conn().valider();
    // Stored with a trailing no-break space, so the name matches only once normalised.
    ajouter(u(u"DUPONT\u00a0"), {{"id", 9}});
    // Le 3 est vu d'abord comme candidat par la civilité, le 9 gagne par la forme normalisée.
    EXPECT_EQ(id_de(depot::client_par_nom("Dupont ")), 9);

    // Deux candidats par la civilité : le plus petit id.
    tests::ecrire(conn(), "DELETE FROM clients");
    conn().valider();
    ajouter("M. Durand", {{"id", 7}});
    // Inserted second but with the smaller id, so the answer 5 can't come from insertion order.
    ajouter("Mme Durand", {{"id", 5}});
    EXPECT_EQ(id_de(depot::client_par_nom("Durand")), 5);
}

TEST_F(Clients, NomSaufLeClientModifie)
{
    ajouter("Dupont", {{"id", 4}});
    ajouter("Mme Martin", {{"id", 0}});
    // The second argument leaves out the client being edited, so saving a record under its own
    // name is not seen as a duplicate.
    EXPECT_FALSE(depot::client_par_nom("Dupont", 4));
    EXPECT_FALSE(depot::nom_existe("Dupont", 4));
    EXPECT_FALSE(depot::nom_existe(u(u"DUPONT\u00a0"), 4));
    // The exclusion must hold for every rule, including the match that ignores the title.
    EXPECT_FALSE(depot::nom_existe("Mme Dupont", 4));
    EXPECT_TRUE(depot::nom_existe("dupont"));
    // Excluding another id must not hide the client that really has the name.
    EXPECT_TRUE(depot::nom_existe("Dupont", 5));
    // 0 est un id comme un autre.
    EXPECT_TRUE(depot::nom_existe("Martin"));
    EXPECT_FALSE(depot::nom_existe("Martin", 0));
}

// SQLite calls this for each statement it starts; `compteur` is the pointer given at registration,
// here the test's local counter.
int compter_requetes(unsigned, void* compteur, void*, void*)
{
    ++*static_cast<int*>(compteur);
    return 0;
}

TEST_F(Clients, NomVideSansRequete)
{
    ajouter("Dupont");
    int requetes = 0;
    // Registered after the insertion, so only statements run by the searches are counted.
    sqlite3_trace_v2(conn().poignee(), SQLITE_TRACE_STMT, compter_requetes, &requetes);
    for (const QString& nom : {QString(), QString(""), QString(" \t\u00a0 ")}) {
        EXPECT_FALSE(depot::client_par_nom(nom));
        EXPECT_FALSE(depot::nom_existe(nom));
    }
    EXPECT_EQ(requetes, 0);
    EXPECT_TRUE(depot::client_par_nom("Dupont"));
    // A count of exactly 1 proves that the trace works, so the 0 above means something, and that a
    // direct match stops the search after one query.
    EXPECT_EQ(requetes, 1);
    // The connection holds a pointer to the local counter, so the trace must be removed before the
    // function returns.
    sqlite3_trace_v2(conn().poignee(), 0, nullptr, nullptr);
}

}  // namespace
