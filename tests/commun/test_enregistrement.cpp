// Enregistrement : ordre des colonnes, colonne absente, genres des valeurs.
#include "commun/enregistrement.h"

#include <QDateTime>

#include <gtest/gtest.h>

using commun::Enregistrement;
using commun::Genre;

namespace {

// Insertion order is the rule checked here: redefining "nom" changes its value in first position,
// so the keys read nom, ville, actif instead of moving the replaced key to the end.
TEST(Enregistrement, GardeLOrdreEtLitUneCleAbsenteCommeNulle)
{
    Enregistrement e{{"nom", "Dupont"}, {"ville", "Fès"}};
    e.definir("actif", qint64(1));
    e.definir("nom", "Durand");  // remplacée à sa place
    EXPECT_EQ(e.cles(), QStringList({"nom", "ville", "actif"}));
    EXPECT_EQ(e["nom"].toString(), "Durand");
    // A missing key reads as a null value rather than an error, so callers need contient() to tell
    // an absent key from one that holds null.
    EXPECT_TRUE(commun::est_nul(e["absente"]));
    EXPECT_FALSE(e.contient("absente"));  // la lecture n'ajoute rien
    EXPECT_EQ(e.taille(), 3);
    EXPECT_TRUE(e.retirer("ville"));
    // retirer() reports whether a key was really there, so removing the same key twice is harmless
    // and returns false the second time.
    EXPECT_FALSE(e.retirer("ville"));
    EXPECT_EQ(e.cles(), QStringList({"nom", "actif"}));
}

TEST(Enregistrement, GenresDistincts)
{
    // Only an invalid variant or a nullptr counts as Nul. A null QString stays Texte and an empty
    // QByteArray stays Blob, and bool is classed with the integers.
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

TEST(Enregistrement, ValeursFaussesCommeDansUnEnregistrementRecu)
{
    for (const QVariant& faux : {QVariant(), QVariant::fromValue(nullptr), QVariant(false), QVariant(0),
                                 QVariant(qint64(0)), QVariant(0.0), QVariant(QString()), QVariant(QString("")),
                                 QVariant(QByteArray())})
        EXPECT_TRUE(commun::est_faux(faux)) << faux.typeName();
    // Falseness depends on the type: the number 0 is false, but the text "0" and a single space
    // are true because they are not empty.
    for (const QVariant& vrai : {QVariant(true), QVariant(-1), QVariant(0.5), QVariant(QString("0")),
                                 QVariant(QString(" ")), QVariant(QByteArray("x")), QVariant(QDate(2026, 1, 1))})
        EXPECT_FALSE(commun::est_faux(vrai)) << vrai.typeName();
}

TEST(Enregistrement, TexteValeurSansLocale)
{
    // Reals keep a decimal part (12.0 gives "12.0", while integer -12 gives "-12"), years are
    // padded to four digits, and the 250 ms of the date-time are dropped.
    const struct {
        QVariant valeur;
        const char* attendu;
    } cas[] = {
        {QVariant(), ""},
        {QVariant(QStringLiteral(" 12,5 ")), " 12,5 "},
        {QVariant(qint64(-12)), "-12"},
        {QVariant(true), "1"},
        {QVariant(12.0), "12.0"},
        {QVariant(1e16), "1e+16"},
        {QVariant(1234.5), "1234.5"},
        {QVariant(QDate(26, 1, 5)), "0026-01-05"},
        {QVariant(QDateTime(QDate(2026, 1, 5), QTime(14, 30, 7, 250))), "2026-01-05 14:30:07"},
        {QVariant(QByteArray("Fès")), "Fès"},
    };
    for (const auto& c : cas)
        EXPECT_EQ(commun::texte_valeur(c.valeur), QString::fromUtf8(c.attendu)) << c.attendu;
}

}  // namespace
