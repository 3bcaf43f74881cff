// Enregistrement : ordre des colonnes, colonne absente, genres des valeurs.
#include "commun/enregistrement.h"

#include <gtest/gtest.h>

using commun::Enregistrement;
using commun::Genre;

namespace {

TEST(Enregistrement, GardeLOrdreEtLitUneCleAbsenteCommeNulle)
{
    Enregistrement e{{"nom", "Dupont"}, {"ville", "Fès"}};
    e.definir("actif", qint64(1));
    e.definir("nom", "Durand");  // remplacée à sa place
    EXPECT_EQ(e.cles(), QStringList({"nom", "ville", "actif"}));
    EXPECT_EQ(e["nom"].toString(), "Durand");
    EXPECT_TRUE(commun::est_nul(e["absente"]));
    EXPECT_FALSE(e.contient("absente"));  // la lecture n'ajoute rien
    EXPECT_EQ(e.taille(), 3);
    EXPECT_TRUE(e.retirer("ville"));
    EXPECT_FALSE(e.retirer("ville"));
    EXPECT_EQ(e.cles(), QStringList({"nom", "actif"}));
}

TEST(Enregistrement, GenresDistincts)
{
    const struct {
        QVariant valeur;
        Genre attendu;
    } cas[] = {
        {QVariant(), Genre::Nul},
        {QVariant::fromValue(nullptr), Genre::Nul},
        {QVariant(qint64(1)), Genre::Entier},
        {QVariant(1), Genre::Entier},
        {QVariant(true), Genre::Entier},
        {QVariant(1.0), Genre::Reel},
        {QVariant(QString()), Genre::Texte},
        {QVariant(QStringLiteral("1")), Genre::Texte},
        {QVariant(QByteArray()), Genre::Blob},
        {QVariant(QByteArray("1")), Genre::Blob},
        {QVariant(QDate(2026, 1, 1)), Genre::Autre},
    };
    for (const auto& c : cas)
        EXPECT_EQ(commun::genre(c.valeur), c.attendu) << c.valeur.typeName();
}

}  // namespace
