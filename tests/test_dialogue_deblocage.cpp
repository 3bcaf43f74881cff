// Codes de demande et de déblocage de l'assistance.
#include "dialogue_deblocage.h"

#include "signeur_deblocage.h"

#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

namespace {

const QString PREFIXE = "TAVU-DEBLOCAGE-ADMIN:";

class CodesDeblocage : public ::testing::Test {
protected:
    void SetUp() override { _definir_cle_deblocage(signataire.cle_publique_hex(), PREFIXE); }
    void TearDown() override { _definir_cle_deblocage(QString(), QString()); }
    tests::SignataireDeblocage signataire;
};

TEST(CodeDemande, FormeEtHasard)
{
    const QRegularExpression forme("^[A-HJ-NP-Z2-9]{4}-[A-HJ-NP-Z2-9]{4}-[A-HJ-NP-Z2-9]{4}$");
    QSet<QString> vus;
    QSet<QChar> symboles;
    for (int i = 0; i < 200; ++i) {
        const QString code = nouveau_code_demande();
        EXPECT_TRUE(forme.match(code).hasMatch()) << code.toStdString();
        vus.insert(code);
        for (QChar c : code)
            symboles.insert(c);
    }
    EXPECT_EQ(vus.size(), 200);
    // Les 32 symboles et le tiret finissent tous par sortir.
    EXPECT_EQ(symboles.size(), 33);
}

TEST_F(CodesDeblocage, BonCodeSousSesFormesCollees)
{
    const QString demande = "K7QX-M2ZD-9HTA";
    const QString code = signataire.code(PREFIXE, demande);
    ASSERT_EQ(code.size(), 104);
    QString sans_remplissage = code;
    sans_remplissage.remove('=');
    QString groupe;
    for (int i = 0; i < sans_remplissage.size(); ++i)
        groupe += (i && i % 4 == 0 ? "-" : "") + QString(sans_remplissage[i]);
    for (const QString& forme : {code, sans_remplissage, code.toLower(), "  " + groupe + "\n",
                                 sans_remplissage.left(50) + " \t " + sans_remplissage.mid(50)})
        EXPECT_TRUE(verifier_code_deblocage(demande, forme)) << forme.toStdString();
}

TEST_F(CodesDeblocage, CodesRefuses)
{
    const QString demande = "K7QX-M2ZD-9HTA";
    const QString bon = signataire.code(PREFIXE, demande);
    tests::SignataireDeblocage autre;
    QString abime = bon;
    abime[10] = abime[10] == 'A' ? 'B' : 'A';
    struct Cas {
        const char* nom;
        QString demande;
        QString code;
    };
    const QList<Cas> cas = {
        {"vide", demande, ""},
        {"tronqué", demande, bon.left(80)},
        {"un caractère de trop", demande, bon.left(103) + "A"},
        {"autre demande", "K7QX-M2ZD-9HTB", bon},
        {"demande sans tirets", "K7QXM2ZD9HTA", bon},
        {"autre clé", demande, autre.code(PREFIXE, demande)},
        {"autre préfixe", demande, signataire.code("AUTRE:", demande)},
        {"signature abîmée", demande, abime},
        {"hors Base32", demande, bon.left(20) + "0" + bon.mid(21)},
        {"lettre accentuée", demande, bon.left(20) + "É" + bon.mid(21)},
    };
    for (const Cas& c : cas)
        EXPECT_FALSE(verifier_code_deblocage(c.demande, c.code)) << c.nom;

    _definir_cle_deblocage("", PREFIXE);
    EXPECT_FALSE(verifier_code_deblocage(demande, bon)) << "réglage vide";
    _definir_cle_deblocage(signataire.cle_publique_hex().left(62) + "zz", PREFIXE);
    EXPECT_FALSE(verifier_code_deblocage(demande, bon)) << "clé illisible";
}

}  // namespace
