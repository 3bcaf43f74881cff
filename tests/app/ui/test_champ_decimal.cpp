// Champ décimal : virgule ou point, affixes, deux décimales, champ à zéro vidé à l'entrée.
#include "app/ui/widgets.h"

#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace app::ui::widgets;

namespace {

// Ligne de saisie intérieure du champ
QLineEdit *ligne(QWidget *champ) { return champ->findChild<QLineEdit *>(); }

// One reading case. The affixes are kept as UTF-8 bytes, since one of them is not ASCII, and
// converted when applied to the field.
struct CasLecture {
    const char *prefixe;
    const char *suffixe;
    QString texte;
    double attendu;
};

TEST(ChampDecimal, LitLeTexteAvecOuSansAffixes)
{
    // Both look like a plain space but are other characters, used as thousands separators in
    // French number formats. Building them from their codes keeps the difference visible in the
    // source.
    const QString insecable = QString(QChar(0x00A0));
    const QString fine = QString(QChar(0x202F));
    // A suffix alone reads as zero, plain and no-break spaces between digits are skipped, and an
    // exponent is honoured: 1.5e1 gives 15.
    const std::vector<CasLecture> cas = {
        {"", "", "12.5", 12.5},
        {"", "", "12,5", 12.5},
        {"", " u.", "12.5 u.", 12.5},
        {"", " u.", "12,50 u.", 12.5},
        {"", " u.", "u.", 0.0},
        {"", " DH", "1 234,5 DH", 1234.5},
        {"", " DH", "1" + insecable + "234,5 DH", 1234.5},
        {"", " DH", "1" + fine + "234,5 DH", 1234.5},
        {"", " DH", "-1 234,5 DH", -1234.5},
        {"", " %", "1.5e1 %", 15.0},
        {"≈ ", "", "≈ 3.25", 3.25},
    };
    for (const CasLecture &c : cas) {
        ChampDecimal champ;
        // The default range of a QDoubleSpinBox runs from 0 to 99.99, too narrow for 1234.5 and
        // -1234.5.
        champ.setRange(-1e6, 1e6);
        champ.setPrefix(QString::fromUtf8(c.prefixe));
        champ.setSuffix(QString::fromUtf8(c.suffixe));
        EXPECT_DOUBLE_EQ(champ.valueFromText(c.texte), c.attendu) << c.texte.toStdString();
    }
}

TEST(ChampDecimal, TexteIllisibleAvecAffixeGardeLaValeur)
{
    ChampDecimal champ;
    champ.setRange(0, 1000);
    champ.setSuffix(QStringLiteral(" u."));
    champ.setValue(7);
    EXPECT_DOUBLE_EQ(champ.valueFromText(QStringLiteral("abc u.")), 7.0);
    EXPECT_DOUBLE_EQ(champ.valueFromText(QStringLiteral("inf u.")), 7.0);
}

TEST(ChampDecimal, ValidationLaisseLeTexteTapeAvecAffixes)
{
    ChampDecimal champ;
    champ.setRange(0, 1000);
    champ.setSuffix(QStringLiteral(" u."));
    QString texte = QStringLiteral("u.");
    int position = 2;
    // Intermediate and not Invalid, because a spin box refuses a keystroke that makes its text
    // invalid, and a field reduced to its suffix must remain open to typing.
    EXPECT_EQ(champ.validate(texte, position), QValidator::Intermediate);
    texte = QStringLiteral("12.5 u.");
    position = 4;
    // validate receives the text and the cursor by reference and may rewrite them. With an affix
    // both must come back untouched; without one, the point is replaced by a comma in place.
    EXPECT_EQ(champ.validate(texte, position), QValidator::Acceptable);
    EXPECT_EQ(texte, "12.5 u.");
    EXPECT_EQ(position, 4);

    ChampDecimal sans;
    sans.setRange(0, 1000);
    texte = QStringLiteral("12.5");
    position = 4;
    EXPECT_EQ(sans.validate(texte, position), QValidator::Acceptable);
    EXPECT_EQ(texte, "12,5");
}

TEST(ChampDecimal, ToujoursDeuxDecimales)
{
    ChampDecimal champ;
    // The request for 3 decimals must have no effect, so 1.2345 is shown as 1,23.
    champ.setDecimals(3);
    champ.setValue(1.2345);
    EXPECT_EQ(champ.decimals(), 2);
    EXPECT_EQ(champ.text(), "1,23");
}

// Fenêtre active avec un autre champ, pour entrer dans le champ décimal et le quitter
class ChampDecimalFocus : public ::testing::Test {
protected:
    void SetUp() override
    {
        // autre goes in first so that a single Tab from it lands on champ.
        auto *disposition = new QVBoxLayout(&fenetre);
        disposition->addWidget(autre);
        disposition->addWidget(champ);
        champ->setRange(0, 1e6);
        fenetre.show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&fenetre));
        autre->setFocus();
        QCoreApplication::processEvents();
    }
    void entrer_par_tab()
    {
        QTest::keyClick(autre, Qt::Key_Tab);
        // The field is emptied after the focus event and not during it, so the loop has to run
        // before the text is read.
        QTest::qWait(0);
        QCoreApplication::processEvents();
        // A failed ASSERT leaves this helper only; the calling test carries on with its own
        // checks.
        ASSERT_TRUE(champ->hasFocus());
    }
    void quitter()
    {
        autre->setFocus();
        QCoreApplication::processEvents();
    }

    QWidget fenetre;
    QLineEdit *autre = new QLineEdit;
    ChampDecimal *champ = new ChampDecimal;
};

TEST_F(ChampDecimalFocus, ZeroVideALEntreeParTabOuClic)
{
    // Vidé, il ne garde que son suffixe, le curseur devant
    champ->setSuffix(QStringLiteral(" u."));
    entrer_par_tab();
    EXPECT_EQ(ligne(champ)->text(), " u.");
    EXPECT_EQ(ligne(champ)->cursorPosition(), 0);
    // With the cursor at 0 the digit lands before the suffix and gives 3 u.; the two decimals
    // appear only on leaving.
    QTest::keyClicks(ligne(champ), QStringLiteral("3"));
    EXPECT_EQ(ligne(champ)->text(), "3 u.");
    quitter();
    EXPECT_DOUBLE_EQ(champ->value(), 3.0);
    EXPECT_EQ(champ->text(), "3,00 u.");

    champ->setSuffix(QString());
    champ->setValue(0);
    QTest::mouseClick(ligne(champ), Qt::LeftButton);
    QCoreApplication::processEvents();
    ASSERT_TRUE(champ->hasFocus());
    EXPECT_EQ(ligne(champ)->text(), "");
}

TEST_F(ChampDecimalFocus, QuantiteTapeeAvecPointGardeeEnSortant)
{
    champ->setSuffix(QStringLiteral(" u."));
    entrer_par_tab();
    // With a suffix the point stays as typed, so the reading done on leaving must understand it,
    // or the quantity would be lost.
    QTest::keyClicks(ligne(champ), QStringLiteral("12.5"));
    quitter();
    EXPECT_DOUBLE_EQ(champ->value(), 12.5);
    EXPECT_EQ(champ->text(), "12,50 u.");
}

TEST_F(ChampDecimalFocus, PointTapeDevientVirguleSansAffixe)
{
    entrer_par_tab();
    QTest::keyClicks(ligne(champ), QStringLiteral("12.5"));
    EXPECT_EQ(ligne(champ)->text(), "12,5");
    EXPECT_DOUBLE_EQ(champ->value(), 12.5);
}

TEST_F(ChampDecimalFocus, PasVideQuandNonNulOuNonModifiable)
{
    struct Cas {
        double valeur;
        bool lecture_seule;
        bool actif;
        const char *texte;
    };
    const std::vector<Cas> cas = {
        {0.01, false, true, "0,01"},
        {-0.01, false, true, "-0,01"},
        {0.0, true, true, "0,00"},
    };
    // SetUp put the minimum at 0, which would clamp -0.01 to 0 and make the field empty itself on
    // entry.
    champ->setMinimum(-10);
    for (const Cas &c : cas) {
        quitter();
        champ->setValue(c.valeur);
        champ->setReadOnly(c.lecture_seule);
        entrer_par_tab();
        EXPECT_EQ(ligne(champ)->text(), c.texte) << c.valeur;
    }
    // Inactif : même recevoir le focus ne le vide pas
    quitter();
    champ->setReadOnly(false);
    champ->setValue(0);
    champ->setEnabled(false);
    // A disabled widget cannot take the focus by the usual means, so the event is sent straight to
    // it to reach its focus handling.
    QFocusEvent entree(QEvent::FocusIn, Qt::TabFocusReason);
    QCoreApplication::sendEvent(champ, &entree);
    QCoreApplication::processEvents();
    EXPECT_EQ(ligne(champ)->text(), "0,00");
}

TEST_F(ChampDecimalFocus, QuitteAussitotNeVidePasApres)
{
    entrer_par_tab();
    // Le vidage différé retrouve un champ qui n'a plus le focus : rien ne bouge
    champ->setValue(0);
    QFocusEvent entree(QEvent::FocusIn, Qt::TabFocusReason);
    // sendEvent runs the handler at once, which only schedules the emptying. quitter then moves
    // the focus away before the loop runs, so the postponed step finds the field already left.
    QCoreApplication::sendEvent(champ, &entree);
    quitter();
    QCoreApplication::processEvents();
    EXPECT_EQ(ligne(champ)->text(), "0,00");
}

TEST_F(ChampDecimalFocus, VideALEntreeEtQuitteSansFrappeDonneZero)
{
    // A spin box shows its special text in place of the number when the value equals the minimum.
    // Here 0 is the minimum, so Aucun replaces the whole text, suffix included.
    const std::vector<std::pair<const char *, const char *>> cas = {{"", "0,00 u."}, {"Aucun", "Aucun"}};
    champ->setSuffix(QStringLiteral(" u."));
    for (const auto &[special, attendu] : cas) {
        quitter();
        champ->setSpecialValueText(QString::fromUtf8(special));
        champ->setValue(0);
        entrer_par_tab();
        // Makes sure the field was really emptied, as the checks after leaving would also pass on
        // a field that never changed.
        ASSERT_EQ(ligne(champ)->text(), " u.");
        quitter();
        EXPECT_EQ(ligne(champ)->text(), QString::fromUtf8(attendu));
        EXPECT_DOUBLE_EQ(champ->value(), 0.0);
    }
}

TEST_F(ChampDecimalFocus, VideEnSortantDonneZeroBorne)
{
    struct Cas {
        double minimum;
        const char *special;
        const char *suffixe;
        const char *attendu;
        double valeur;
    };
    // An empty line counts as zero, then is brought into the range: with a minimum of 1 the value
    // becomes 1 and shows 1,00 DH, or the special text if there is one.
    const std::vector<Cas> cas = {
        {0, "", " u.", "0,00 u.", 0.0},
        {0, "Aucun", " u.", "Aucun", 0.0},
        {1, "", " DH", "1,00 DH", 1.0},
        {1, "Aucun", "", "Aucun", 1.0},
    };
    for (const Cas &c : cas) {
        quitter();
        champ->setMinimum(c.minimum);
        champ->setSpecialValueText(QString::fromUtf8(c.special));
        champ->setSuffix(QString::fromUtf8(c.suffixe));
        // 5 is above both minimums and not zero, so entering leaves it alone and clear is what
        // empties the line. It also differs from the expected values, so a field that kept its old
        // value would fail.
        champ->setValue(5);
        entrer_par_tab();
        // Effacé par l'écran : la base laisse la ligne vide en sortant
        champ->clear();
        quitter();
        EXPECT_EQ(ligne(champ)->text(), QString::fromUtf8(c.attendu)) << c.attendu;
        EXPECT_DOUBLE_EQ(champ->value(), c.valeur) << c.attendu;
    }
}

} // namespace
