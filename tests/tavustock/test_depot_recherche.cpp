// Article désigné par un texte tapé ou scanné : code d'abord, nom ensuite.
#include "depot_test.h"

namespace {

using tests::stock::BaseDepot;
namespace depot = tavustock::depot;

// Checks how a typed or scanned text finds an article: the barcode is tried first, then the full
// name. Each case compares the id found, or nothing, with the one expected.
class RechercheArticle : public BaseDepot {};

TEST_F(RechercheArticle, CodePuisNom)
{
    const qint64 etagere = depot::creer_article({{"nom", "Étagère métal"}, {"code_barres", "4006381333931"}});
    const qint64 nom_chiffres = depot::creer_article({{"nom", "12345670"}});
    // Its code equals the name of the article created just before, so the lookup of "12345670"
    // shows that the code wins over the name, whatever the order of creation.
    const qint64 code_chiffres = depot::creer_article({{"nom", "Ruban"}, {"code_barres", "12345670"}});
    const qint64 archive = depot::creer_article({{"nom", "Rideau"}});
    depot::archiver_article(archive);

    const struct {
        const char* texte;
        std::optional<qint64> attendu;
    } cas[] = {
        {" 4006381333931 ", etagere},
        {"4006 3813 33931", etagere},
        {"ÉTAGÈRE  métal", etagere},
        {"\u00a0étagère métal\t", etagere},
        {"etagere metal", std::nullopt},
        {"Étagère", std::nullopt},
        {"12345670", code_chiffres},
        {"rideau", archive},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"Inconnu", std::nullopt},
    };
    // Spaces are ignored in codes and collapsed in names, as is case, but accents and the whole
    // name must match.
    for (const auto& c : cas) {
        const auto trouve = depot::trouver_article(QString::fromUtf8(c.texte));
        EXPECT_EQ(trouve ? std::optional(trouve->valeur("id").toLongLong()) : std::nullopt, c.attendu) << c.texte;
    }
    EXPECT_NE(nom_chiffres, code_chiffres);
}

}  // namespace
