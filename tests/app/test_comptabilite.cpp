// Mode comptable, numéro de départ des BL, suppressions interdites et réglages de l'export.
#include "app/comptabilite.h"

#include "app/bon_livraison.h"
#include "app/dates.h"
#include "app/depot_clients.h"
#include "app/depot_operations.h"
#include "app/depot_parametres.h"
#include "commun/erreurs.h"
#include "depot_test.h"

#include <gtest/gtest.h>

#include <optional>

namespace compta = app::comptabilite;

namespace {

// Adds nothing to the base fixture. It gives these tests their own suite name while setup stays in
// the shared class.
class Comptabilite : public tests::BaseClientPrete {};

TEST_F(Comptabilite, ModeActifSeulementPourUnExact)
{
    // Before the key has been written, the mode is off.
    EXPECT_FALSE(compta::mode_actif());
    // The stored text is compared as it stands: surrounding spaces are not trimmed and "true" is
    // not accepted as a synonym.
    for (const QString valeur : {"0", "true", " 1", "1 ", ""}) {
        app::depot::definir_parametre(compta::CLE_MODE, valeur);
        EXPECT_FALSE(compta::mode_actif()) << valeur.toStdString();
    }
    app::depot::definir_parametre(compta::CLE_MODE, "1");
    EXPECT_TRUE(compta::mode_actif());
}

TEST_F(Comptabilite, CompteurMinimumDuPrefixe)
{
    EXPECT_EQ(compta::compteur_minimum("26"), 0);  // aucune clé

    // The counter is what follows the year prefix: 2600351 gives 351, and so does 26351, so zero
    // padding is not required, although the two digits left by 2612 give 0. Outer spaces are
    // ignored, but an inner space, a dash or another year's prefix yields 0. The last row checks
    // that a long run of leading zeros does not upset the conversion.
    const struct {
        QString stocke;
        qint64 attendu;
    } cas[] = {
        {"2600351", 351}, {"  2600351 ", 351}, {"26351", 351}, {"2612", 0},
        {"2700001", 0},   {"26-00351", 0},     {"26 00351", 0}, {"", 0},
        {"26000000000000000000123", 123},
    };
    for (const auto& c : cas) {
        app::depot::definir_parametre(compta::CLE_BL_DEPART, c.stocke);
        EXPECT_EQ(compta::compteur_minimum("26"), c.attendu) << c.stocke.toStdString();
    }
}

}  // namespace

namespace {

TEST_F(Comptabilite, SuppressionInterditeDesLignesDeBLNumeroteesEnModeComptable)
{
    struct Cas {
        const char* type;
        const char* numero;
        bool attendu;
    };
    // Protection needs both a type of delivery or cancelled note and a number that is not blank. A
    // payment or a goods credit note can carry a number and still be deleted.
    const Cas cas[] = {
        {"Livraison", "0042", true}, {"BL annulé", "7", true},  {"Livraison", "  ", false},
        {"Livraison", "", false},    {"Paiement", "0042", false}, {"Avoir marchandise", "3", false},
    };
    for (const Cas& c : cas) {
        const commun::Enregistrement op{{"type_operation", QString::fromUtf8(c.type)},
                                        {"numero_bl", QString::fromUtf8(c.numero)}};
        // Checked while the mode is off, when no row is protected whatever its number.
        EXPECT_FALSE(compta::suppression_interdite(op)) << c.type;
        app::depot::definir_parametre(compta::CLE_MODE, "1");
        EXPECT_EQ(compta::suppression_interdite(op), c.attendu) << c.type << " " << c.numero;
        // Switching the mode back off is what makes the first check of the next case meaningful.
        app::depot::definir_parametre(compta::CLE_MODE, "0");
    }
    // Sans numéro du tout
    app::depot::definir_parametre(compta::CLE_MODE, "1");
    // A record without the number key is treated like one with a blank number.
    EXPECT_FALSE(compta::suppression_interdite({{"type_operation", "Livraison"}}));
}

}  // namespace

namespace {

class Numerotation : public tests::BaseClientPrete {
protected:
    // The prefix comes from the application rather than a literal, so the numbering tests do not
    // depend on the year in which they run.
    static QString p() { return app::bon_livraison::prefixe_annee_bl(); }
    // Writes one operation dated today and returns its id. The amounts and payment mode are the
    // same whatever the type, so the type and the number are what distinguish the rows.
    static qint64 ligne(qint64 client, const QString& type, const QVariant& numero)
    {
        return app::depot::creer_operation(client, {{"date_operation", app::dates::aujourdhui_iso()},
                                                    {"type_operation", type},
                                                    {"numero_bl", numero},
                                                    {"montant_livraison", 10.0},
                                                    {"mode_paiement", "Espèce"},
                                                    {"montant_paye", 10.0}});
    }
};

TEST_F(Numerotation, ModeEtCompteurEnChiffresArabesIndiens)
{
    // The setter has to write exactly "1" or "0", since reading the mode accepts no other text as
    // on.
    compta::definir_mode(true);
    EXPECT_EQ(app::depot::parametre(compta::CLE_MODE), "1");
    EXPECT_TRUE(compta::mode_actif());
    compta::definir_mode(false);
    EXPECT_EQ(app::depot::parametre(compta::CLE_MODE), "0");
    // « ٢٦ » puis « ٠٠٣٥١ » : des chiffres lus par leur valeur
    app::depot::definir_parametre(compta::CLE_BL_DEPART, "26\u0660\u0660\u0663\u0665\u0661");
    // The five digits after the ASCII prefix are Arabic-Indic. They are read by numeric value, so
    // they give the same 351 as ordinary digits.
    EXPECT_EQ(compta::compteur_minimum("26"), 351);
}

TEST_F(Numerotation, ProchainNumeroChoisi)
{
    const qint64 client = app::depot::creer_client({{"nom", "Alpha"}});
    // With 15 already used, 16 becomes the smallest number that may be chosen next, and both
    // expected messages are built around it.
    ligne(client, "Livraison", p() + "00015");
    const QString message_forme = "Le numéro doit commencer par " + p() + " (l'année) puis 5 chiffres, par exemple "
                                  + p() + "00016.";
    const QString message_utilise = "Le prochain numéro ne peut pas être plus petit que " + p()
                                    + "00016 : ce numéro ou un plus grand a déjà été utilisé.";
    // The modulo and the padding keep a valid two-digit prefix at the turn of a century: 99 is
    // followed by 00.
    const QString autre_annee = QString::number((p().toInt() + 1) % 100).rightJustified(2, '0') + "00001";
    const struct {
        QString numero, message;
    } refus[] = {
        {p() + "00015", message_utilise}, {p() + "1001", message_forme}, {p() + "000351", message_forme},
        {autre_annee, message_forme},     {"", message_forme},           {p() + "-0351", message_forme},
    };
    for (const auto& r : refus) {
        // EXPECT_THROW cannot compare the text of the message, hence the explicit catch and the
        // recorded failure when nothing is thrown.
        try {
            compta::definir_prochain_numero(r.numero);
            ADD_FAILURE() << "accepté : " << r.numero.toStdString();
        } catch (const commun::ErreurValeur& e) {
            EXPECT_EQ(e.message(), r.message) << r.numero.toStdString();
        }
        // A refused number must leave no trace in the settings. This holds as a check because no
        // number has been accepted before the loop ends.
        EXPECT_FALSE(app::depot::parametre_ou_rien(compta::CLE_BL_DEPART)) << r.numero.toStdString();
    }
    compta::definir_prochain_numero(p() + "00016");
    EXPECT_EQ(app::depot::parametre(compta::CLE_BL_DEPART), p() + "00016");
    // Outer spaces are removed before saving, so the stored value is the bare number.
    compta::definir_prochain_numero(" " + p() + "00351 ");
    EXPECT_EQ(app::depot::parametre(compta::CLE_BL_DEPART), p() + "00351");
    // The chosen start takes over from the highest number used: after 15 the next is 351, not 16.
    // Once 351 has been used, the sequence simply continues with 352.
    EXPECT_EQ(app::bon_livraison::prochain_numero_bl(), p() + "00351");
    ligne(client, "Livraison", p() + "00351");
    EXPECT_EQ(app::bon_livraison::prochain_numero_bl(), p() + "00352");
}

TEST_F(Numerotation, ClientADesBL)
{
    const qint64 annule = app::depot::creer_client({{"nom", "Annulé"}});
    ligne(annule, "BL annulé", "2600007");
    const qint64 sans_numero = app::depot::creer_client({{"nom", "Sans numéro"}});
    ligne(sans_numero, "Livraison", "  ");
    const qint64 paiements = app::depot::creer_client({{"nom", "Paiements"}});
    ligne(paiements, "Paiement", "2600009");
    // Having delivery notes is a fact about the client's rows, so the answer must be the same in
    // both modes. A cancelled note counts, while a blank number or a numbered payment does not.
    for (const bool mode : {false, true}) {
        compta::definir_mode(mode);
        EXPECT_TRUE(compta::client_a_des_bl(annule));
        EXPECT_FALSE(compta::client_a_des_bl(sans_numero));
        EXPECT_FALSE(compta::client_a_des_bl(paiements));
    }
    // The loop ends with the mode on, and the two checks here depend on that. An absent operation
    // is not protected even then, whereas the cancelled note is.
    EXPECT_FALSE(compta::suppression_interdite(std::optional<commun::Enregistrement>()));
    EXPECT_TRUE(compta::suppression_interdite(app::depot::obtenir_operation(
        conn().valeur("SELECT id FROM operations WHERE client_id = ?", {annule}).toLongLong())));
}

TEST_F(Numerotation, ReglagesDeLExport)
{
    EXPECT_EQ(compta::compte("banque"), "5141");
    EXPECT_EQ(compta::compte("fournisseurs"), "4411");
    EXPECT_EQ(compta::intitule("banque"), "Banque");
    EXPECT_EQ(compta::intitule("fournisseurs"), "Fournisseurs");
    compta::definir_compte("banque", "5161");
    EXPECT_EQ(compta::compte("banque"), "5161");
    // Two keys may answer with the same account number; uniqueness is not enforced.
    EXPECT_EQ(compta::compte("caisse"), "5161");
    // Entering the default number, even with spaces around it, is stored as an empty text just
    // like clearing the field. The "absent" fallback proves that the key exists and is empty, and
    // reading it then yields the default.
    for (const QString numero : {" 5141 ", ""}) {
        compta::definir_compte("banque", numero);
        EXPECT_EQ(app::depot::parametre(compta::PREFIXE_COMPTE + "banque", "absent"), "");
        EXPECT_EQ(compta::compte("banque"), "5141");
    }
    // Written directly to bypass the setter: a stored value made of spaces also falls back to the
    // default.
    app::depot::definir_parametre(compta::PREFIXE_COMPTE + "ventes", "   ");
    EXPECT_EQ(compta::compte("ventes"), "7111");
    // An unknown key is refused on writing and on reading, and the failed write stores nothing.
    EXPECT_THROW(compta::definir_compte("inconnu", "1"), commun::ErreurValeur);
    EXPECT_FALSE(app::depot::parametre_ou_rien(compta::PREFIXE_COMPTE + "inconnu"));
    EXPECT_THROW(compta::compte("inconnu"), commun::ErreurValeur);

    const struct {
        std::optional<QString> prix;
        // The case without a stored value must come first, because later cases write the key and
        // nothing removes it. Prices count as tax-inclusive unless the text is exactly "HT", in
        // capitals.
        bool ttc;
    } prix[] = {{std::nullopt, true}, {"TTC", true}, {"", true}, {"ht", true}, {"HT", false}};
    for (const auto& c : prix) {
        if (c.prix)
            app::depot::definir_parametre(compta::CLE_ACHATS_PRIX, *c.prix);
        EXPECT_EQ(compta::achats_saisis_ttc(), c.ttc) << c.prix.value_or("absent").toStdString();
    }
    EXPECT_EQ(compta::taux_tva_achats(), 20.0);
    const struct {
        QString stocke;
        double taux;
    } taux[] = {{"20,00", 20.0}, {"7,00", 7.0}, {"", 20.0}, {"abc", 20.0}, {"-5", 0.0}};
    for (const auto& c : taux) {
        app::depot::definir_parametre(compta::CLE_ACHATS_TVA, c.stocke);
        EXPECT_EQ(compta::taux_tva_achats(), c.taux) << c.stocke.toStdString();
    }
    compta::definir_achats(false, 14);
    EXPECT_EQ(app::depot::parametre(compta::CLE_ACHATS_PRIX), "HT");
    // The setter writes two decimals and a comma, the same form that the reader accepts above.
    EXPECT_EQ(app::depot::parametre(compta::CLE_ACHATS_TVA), "14,00");
    compta::definir_achats(true, 20.5);
    EXPECT_EQ(app::depot::parametre(compta::CLE_ACHATS_PRIX), "TTC");
    EXPECT_EQ(app::depot::parametre(compta::CLE_ACHATS_TVA), "20,50");
    compta::definir_achats(true, 0);
    // Zero is a real rate and must not be mistaken for a missing one, which would give 20.
    EXPECT_EQ(compta::taux_tva_achats(), 0.0);

    // The identifier is trimmed but kept as text; converting it to a number would lose its leading
    // zeros.
    compta::definir_identifiants_entreprise("  001234567000089 ", "");
    EXPECT_EQ(compta::ice_entreprise(), "001234567000089");
    EXPECT_EQ(compta::if_entreprise(), "");

    // Digits are not limited to ASCII: superscripts and Arabic-Indic digits pass too. Separators,
    // letters and empty text are refused.
    for (const QString ok : {"3421", "\u00b3\u00b2", "\u0663\u0664"})
        EXPECT_TRUE(compta::est_numero_de_compte(ok));
    for (const QString non : {"34-21", "34 21", "34.2", "", "34a"})
        EXPECT_FALSE(compta::est_numero_de_compte(non)) << non.toStdString();
}

}  // namespace
