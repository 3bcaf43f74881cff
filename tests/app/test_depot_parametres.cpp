// Réglages de la base client, mode et identité du poste, unité de travail.
#include "app/depot_parametres.h"

#include "app/config.h"
#include "depot_test.h"
#include "support/ecriture_test.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace depot = app::depot;
using commun::sqlite::ErreurSqlite;

namespace {

// Exercises the key/value settings of the client database and the typed accessors built on them:
// workstation mode, main workstation address, generated identifiers and unit labels. Most tests
// write through one accessor and read back through the raw parametre calls, which shows what is
// really stored and not only what the accessor returns. Writes are expected to be committed on
// return unless the caller already holds a transaction, in which case they share its fate.
class Parametres : public tests::BaseClientPrete {};

TEST_F(Parametres, CleAbsenteDonneLeDefautEtValeurVideResteVide)
{
    EXPECT_EQ(depot::parametre("absente", "defaut"), "defaut");
    EXPECT_EQ(depot::parametre("absente"), "");
    // parametre cannot tell a missing key from a stored empty value when no default is given;
    // parametre_ou_rien can, since it returns no value at all.
    EXPECT_FALSE(depot::parametre_ou_rien("absente").has_value());

    depot::definir_parametre("vide", "");
    // The default replaces a missing row only: a stored empty string wins over it.
    EXPECT_EQ(depot::parametre("vide", "defaut"), "");
    EXPECT_EQ(depot::parametre_ou_rien("vide"), QString(""));
}

TEST_F(Parametres, CleEcriteDeuxFoisGardeUneLigneAvecLaSecondeValeur)
{
    depot::definir_parametre("cle", "un");
    depot::definir_parametre("cle", "deux");
    EXPECT_EQ(depot::parametre("cle"), "deux");
    EXPECT_EQ(compter("SELECT COUNT(*) FROM parametres WHERE cle = 'cle'"), 1);
    // No transaction may stay open after a plain write, otherwise the connection would keep the
    // write lock.
    EXPECT_FALSE(conn().en_transaction());
}

TEST_F(Parametres, UnAutreFilVoitLaValeurAussitot)
{
    depot::definir_parametre("partage", "principal");
    // The value crosses threads in both directions, so each write must be committed before
    // definir_parametre returns.
    sur_un_autre_fil([] {
        EXPECT_EQ(depot::parametre("partage"), "principal");
        depot::definir_parametre("partage", "fil");
    });
    EXPECT_EQ(depot::parametre("partage"), "fil");
}

TEST_F(Parametres, EchecDeLEcritureGardeLAncienneValeurEtAnnuleLesLignesEnAttente)
{
    depot::definir_parametre("cle", "ancienne");
    // The trigger is temporary, hence limited to this connection, and aimed at one key so that
    // other settings stay writable. ABORT undoes only the failing statement; the pending row in
    // listes goes away because the exception leaves the block before valider.
    conn().executer("CREATE TEMP TRIGGER refus BEFORE INSERT ON parametres WHEN NEW.cle = 'cle' "
                    "BEGIN SELECT RAISE(ABORT, 'refusé'); END");
    // Ligne écrite dans la transaction de l'appelant : elle suit le sort du paramètre.
    EXPECT_THROW(
        {
            commun::sqlite::TransactionEcriture appelant(conn());
            conn().executer("INSERT INTO listes (categorie, valeur) VALUES ('ville', 'Fès')");
            depot::definir_parametre("cle", "nouvelle");
            appelant.valider();
        },
        ErreurSqlite);

    EXPECT_FALSE(conn().en_transaction());
    EXPECT_EQ(depot::parametre("cle"), "ancienne");
    EXPECT_EQ(compter("SELECT COUNT(*) FROM listes WHERE valeur = 'Fès'"), 0);
}

TEST_F(Parametres, ModeDuPosteNeufPuisSecondaire)
{
    // A new workstation already reads as principal, so mode_poste alone does not say whether a
    // choice was made; mode_poste_configure does.
    EXPECT_FALSE(depot::mode_poste_configure());
    EXPECT_EQ(depot::mode_poste(), "principal");

    depot::definir_mode_poste("secondaire");
    EXPECT_TRUE(depot::mode_poste_configure());
    EXPECT_EQ(depot::mode_poste(), "secondaire");

    depot::definir_mode_poste("principal");
    EXPECT_EQ(depot::mode_poste(), "principal");
}

TEST_F(Parametres, ModeInconnuRefuseSansRienEcrire)
{
    // Values are compared as they are, with no trimming or change of case, so near misses are
    // refused too.
    for (const QString& refuse : {QString("Principal"), QString("SECONDAIRE"), QString(""), QString(" principal")}) {
        try {
            depot::definir_mode_poste(refuse);
            ADD_FAILURE() << "accepté : " << refuse.toStdString();
        } catch (const commun::ErreurValeur& e) {
            // The message quotes the refused value unchanged, including its leading space or its
            // emptiness.
            EXPECT_EQ(e.message(), "mode_poste inconnu : " + refuse);
        }
    }
    EXPECT_FALSE(depot::parametre_ou_rien("mode_poste").has_value());
}

TEST_F(Parametres, AdresseDuPrincipalStockeeSansBlancsAutour)
{
    // The blanks include a tab, a newline and a no-break space, so trimming plain spaces would not
    // be enough.
    depot::definir_adresse_poste_principal(" \t192.168.1.20:8765\u00A0\n");
    EXPECT_EQ(depot::parametre("adresse_poste_principal"), "192.168.1.20:8765");
}

TEST_F(Parametres, IdentifiantsStablesEtRemplacesQuandIlsSontVides)
{
    // Lowercase version 4 UUID without braces: the third group starts with 4 and the fourth with
    // 8, 9, a or b.
    const QRegularExpression forme("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
    const struct {
        const char* cle;
        QString (*lire)();
    } cas[] = {{"entreprise_id", depot::entreprise_id}, {"identifiant_base", depot::identifiant_base}};
    for (const auto& c : cas) {
        SCOPED_TRACE(c.cle);
        // The first read creates the identifier and stores it; the second must return the stored
        // one.
        const QString premier = c.lire();
        EXPECT_TRUE(forme.match(premier).hasMatch()) << premier.toStdString();
        EXPECT_EQ(c.lire(), premier);
        EXPECT_EQ(depot::parametre(c.cle), premier);

        // An empty stored value counts as missing, so the next read makes a new identifier and
        // saves it over the blank.
        depot::definir_parametre(c.cle, "");
        const QString neuf = c.lire();
        EXPECT_TRUE(forme.match(neuf).hasMatch());
        EXPECT_NE(neuf, premier);
        EXPECT_EQ(depot::parametre(c.cle), neuf);
    }
    // The two identifiers are generated separately and must not share one value.
    EXPECT_NE(depot::entreprise_id(), depot::identifiant_base());
}

TEST_F(Parametres, LibellesSelonLUniteDeTravail)
{
    // The case with no stored value has to stay first, because later cases write the key and
    // nothing removes it. Unknown values, including "Metre" with a capital, fall back to metre.
    const struct {
        std::optional<QString> stockee;
        QString unite, champ, court, remise;
    } cas[] = {
        {std::nullopt, "metre", "Métrage", "m", "Prix/m"},
        {QString("metre"), "metre", "Métrage", "m", "Prix/m"},
        {QString("Metre"), "metre", "Métrage", "m", "Prix/m"},
        {QString("litre"), "metre", "Métrage", "m", "Prix/m"},
        {QString("quantite"), "quantite", "Quantité", "Qté", "Prix/Qté"},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.stockee.value_or("(absente)").toStdString());
        if (c.stockee)
            depot::definir_parametre("unite_travail", *c.stockee);
        EXPECT_EQ(depot::unite_travail(), c.unite);
        EXPECT_EQ(depot::libelle_metrage(), c.champ);
        EXPECT_EQ(depot::libelle_metrage(true), c.court);
        // Only the price-per-unit discount follows the unit, from Prix/m to Prix/Qté; other
        // discount labels come back unchanged, even an empty one.
        EXPECT_EQ(depot::libelle_type_remise(app::config::REMISE_PRIX_M), c.remise);
        EXPECT_EQ(depot::libelle_type_remise("Montant"), "Montant");
        EXPECT_EQ(depot::libelle_type_remise(""), "");
    }
}

}  // namespace
