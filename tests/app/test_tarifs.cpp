// Prix de base et prix spéciaux : lecture des nombres, écritures journalisées,
// marque de suppression et prix proposé.
#include "app/tarifs.h"

#include "ecritures_test.h"
#include "support/ecriture_test.h"

#include <QDateTime>
#include <QVariant>

#include <gtest/gtest.h>

#include <cmath>

namespace tarifs = app::tarifs;
using commun::Enregistrement;

namespace {

// --- Lecture des nombres ---

TEST(Nombre, LectureALaFrancaise)
{
    // When both separators appear, the last one is the decimal mark: "1.234,50" and "1,234.50"
    // both give 1234.5. A single separator is read as decimal even before three digits, so "1.500"
    // is 1.5 and not 1500. The currency suffix is case sensitive: "DH" is dropped, "dh" makes the
    // text unreadable.
    const struct {
        // A QVariant, because the type decides as much as the text: qint64 and double are
        // accepted, while a boolean or a date is refused although it could be converted to a
        // number.
        QVariant valeur;
        std::optional<double> attendu;
    } cas[] = {
        {"1 234,50 DH", 1234.5},
        {"1.234,50", 1234.5},
        {"1,234.50", 1234.5},
        {"12,5", 12.5},
        {"1.500", 1.5},
        {"1,500", 1.5},
        {"1.234.567", std::nullopt},
        {"12 €", 12.0},
        {"12 dh", std::nullopt},
        {"€", std::nullopt},
        {"", std::nullopt},
        {"1\u00A0234,50", std::nullopt},  // milliers en espace insécable : illisible
        {" -3 ", -3.0},
        {qint64(7), 7.0},
        {2.25, 2.25},
        {QVariant(), std::nullopt},
        // Ni booléen, ni date, ni infini : jamais un prix.
        {true, std::nullopt},
        {QDateTime(QDate(2026, 3, 5), QTime(10, 0)), std::nullopt},
        {"inf", std::nullopt},
        {"nan", std::nullopt},
        {"1e999", std::nullopt},
        {std::nan(""), std::nullopt},
        {HUGE_VAL, std::nullopt},
    };
    for (const auto& k : cas)
        EXPECT_EQ(tarifs::_nombre(k.valeur), k.attendu) << k.valeur.toString().toStdString();
}

// _prix_valide narrows _nombre to strictly positive values: "-3" reads as a number but is no
// price, and zero is refused too.
TEST(Nombre, PrixValideEtCelluleDImport)
{
    for (const char* v : {"0", "0,00", "-3", "abc"})
        EXPECT_EQ(tarifs::_prix_valide(QString::fromUtf8(v)), std::nullopt) << v;
    EXPECT_EQ(tarifs::_prix_valide("0,01"), 0.01);

    // A cell has three outcomes: blank gives neither price nor message, a valid one gives a price,
    // and anything else gives a message without a price. Blank must stay distinct from unreadable,
    // because an import may skip the first but has to report the second.
    const struct {
        QVariant cellule;
        std::optional<double> prix;
        std::optional<QString> message;
    } cas[] = {
        {"   ", std::nullopt, std::nullopt},
        {QVariant(), std::nullopt, std::nullopt},
        {"abc", std::nullopt, "Prix illisible : « abc »"},
        {"0", std::nullopt, "Prix nul ou négatif : « 0 »"},
        {" -2,5 ", std::nullopt, "Prix nul ou négatif : « -2,5 »"},
        {" 27,50 ", 27.5, std::nullopt},
        {true, std::nullopt, "Prix illisible : « True »"},
    };
    for (const auto& k : cas) {
        // The message quotes the trimmed text, so " -2,5 " is reported as « -2,5 ». A boolean is
        // quoted as « True », with a capital.
        const tarifs::LecturePrix lu = tarifs::_lire_prix(k.cellule);
        EXPECT_EQ(lu.prix, k.prix) << k.cellule.toString().toStdString();
        EXPECT_EQ(lu.message, k.message) << k.cellule.toString().toStdString();
    }
}

TEST(Cles, CleReseauEnTeteEtPrix)
{
    // The uid goes into the key untouched, outer blanks and capitals included; the article is
    // trimmed and case folded, which turns ß into ss. Accents stay, so "Câble" and "Cable" give
    // different keys.
    EXPECT_EQ(tarifs::cle_tarif_client("7f3c", "  Câble PVC "), "7f3c|câble pvc");
    EXPECT_EQ(tarifs::cle_tarif_client(" U ", "Straße"), " U |strasse");
    EXPECT_EQ(tarifs::cle_tarif_client("u", QString()), "u|");

    // Unlike the key above, _norm also removes accents: "spécial" becomes "special". The two
    // foldings cannot replace each other, since stored keys would no longer match.
    EXPECT_EQ(tarifs::_norm("  Prix spécial "), "prix special");
    EXPECT_EQ(tarifs::_norm("PRIX DE BASE"), "prix de base");
    EXPECT_EQ(tarifs::_norm(QVariant()), "");

    EXPECT_EQ(tarifs::_fmt_prix(std::nullopt), "aucun");
    EXPECT_EQ(tarifs::_fmt_prix(1234.5), "1 234,50");
}

// --- Écritures ---

class Tarifs : public tests::BaseEcritures {
protected:
    static QList<Enregistrement> journal_tarifs() { return journal(QStringLiteral("tarif")); }
    // Reads the raw row, which tells a row with a NULL price from a missing row; obtenir_prix_base
    // answers nullopt for both. NOCASE folds ASCII letters alone, so accented letters must be
    // given in their stored case.
    static std::optional<commun::sqlite::Ligne> ligne_base(const QString& article)
    {
        return conn().premiere_ligne("SELECT * FROM tarifs_articles WHERE article = ? COLLATE NOCASE", {article});
    }
    static qint64 compter_marques()
    {
        return compter("SELECT COUNT(*) FROM suppressions_sync WHERE type_donnee = 'tarifs_clients'");
    }
    // Moves the test clock by one minute. From the 09:00:00 start, each call makes the next write
    // recognisable by its timestamp: 09:01:00, then 09:02:00.
    void avancer_horloge() { instant = instant.addSecs(60); }
};

TEST_F(Tarifs, PrixDeBasePoseRetireEtJournalise)
{
    tarifs::definir_prix_base("Câble 2,5", 12.5);
    // NOCASE ne replie que A à Z : seul « Â » sépare « CÂBLE » de « Câble ».
    EXPECT_EQ(tarifs::obtenir_prix_base(" CâBLE 2,5 "), 12.5);
    EXPECT_EQ(tarifs::obtenir_prix_base("CÂBLE 2,5"), std::nullopt);

    auto lignes = journal_tarifs();
    ASSERT_EQ(lignes.size(), 1);
    EXPECT_EQ(lignes[0].valeur("action"), "Tarif");
    // A base price belongs to no client: both ids are NULL, while the client name is an empty
    // string and not NULL.
    EXPECT_TRUE(lignes[0].valeur("entite_id").isNull());
    EXPECT_TRUE(lignes[0].valeur("client_id").isNull());
    EXPECT_EQ(lignes[0].valeur("client_nom"), "");
    EXPECT_EQ(lignes[0].valeur("detail"), "Prix de base « Câble 2,5 » : aucun → 12,50");
    EXPECT_EQ(lignes[0].valeur("horodatage"), "2026-03-20 09:00:00");

    // Un prix nul retire le prix, garde la ligne et rafraîchit son horodatage.
    avancer_horloge();
    tarifs::definir_prix_base("Câble 2,5", 0);
    const auto ligne = ligne_base("Câble 2,5");
    ASSERT_TRUE(ligne);
    EXPECT_TRUE(ligne->valeur("prix_base").isNull());
    EXPECT_EQ(ligne->valeur("modifie_le"), "2026-03-20 09:01:00");
    EXPECT_EQ(tarifs::obtenir_prix_base("Câble 2,5"), std::nullopt);
    // The row still exists with a NULL price, so the list has to filter on the price and not
    // merely on the presence of a row.
    EXPECT_TRUE(tarifs::tous_les_prix_base().isEmpty());
    lignes = journal_tarifs();
    ASSERT_EQ(lignes.size(), 2);
    EXPECT_EQ(lignes[1].valeur("detail"), "Prix de base « Câble 2,5 » supprimé (était 12,50)");

    // Retirer encore : rien au journal, seulement l'horodatage.
    avancer_horloge();
    // A null value, unreadable text and a negative number all count as « no price » and follow the
    // same removal path as 0 above.
    for (const QVariant& vide : {QVariant(), QVariant("abc"), QVariant(-3)})
        tarifs::definir_prix_base("Câble 2,5", vide);
    EXPECT_EQ(ligne_base("Câble 2,5")->valeur("modifie_le"), "2026-03-20 09:02:00");
    EXPECT_EQ(journal_tarifs().size(), 2);

    // Jamais retiré : ni ligne ni journal.
    tarifs::supprimer_prix_base("Inconnu");
    // The single row is « Câble 2,5 », kept without a price; removing an unknown article must not
    // insert an empty one.
    EXPECT_EQ(compter("SELECT COUNT(*) FROM tarifs_articles"), 1);
    EXPECT_EQ(journal_tarifs().size(), 2);
}

TEST_F(Tarifs, MemePrixNeJournalisePasEtLeNomResteLePremier)
{
    // The text is converted before it is stored, so the 12.5 given next compares equal to "12,50
    // DH" and adds no journal entry.
    tarifs::definir_prix_base("Cable", "12,50 DH");
    EXPECT_EQ(tarifs::obtenir_prix_base("Cable"), 12.5);

    avancer_horloge();
    tarifs::definir_prix_base(" Cable ", 12.5);
    EXPECT_EQ(journal_tarifs().size(), 1);
    EXPECT_EQ(ligne_base("Cable")->valeur("modifie_le"), "2026-03-20 09:01:00");

    // « cable » met à jour la ligne « Cable », le journal garde le texte donné.
    tarifs::definir_prix_base("cable", 15);
    EXPECT_EQ(compter("SELECT COUNT(*) FROM tarifs_articles"), 1);
    EXPECT_EQ(ligne_base("Cable")->valeur("article"), "Cable");
    EXPECT_EQ(journal_tarifs().last().valeur("detail"), "Prix de base « cable » : 12,50 → 15,00");

    // Au-delà de A à Z, la casse compte : « CÂBLE » n'est pas « câble ».
    tarifs::definir_prix_base("câble", 9);
    EXPECT_EQ(tarifs::obtenir_prix_base("CÂBLE"), std::nullopt);
    EXPECT_EQ(tarifs::obtenir_prix_base("câble"), 9.0);

    // Un article vide n'écrit rien.
    tarifs::definir_prix_base("   ", 5);
    // This test adds no client, so a write for client 1 would meet the foreign key. The blank
    // article has to be caught before any insertion for the call to return quietly.
    tarifs::definir_prix_special(1, "  ", 5);
    // The two rows are « Cable » and « câble »: the accent makes them separate articles.
    EXPECT_EQ(compter("SELECT COUNT(*) FROM tarifs_articles"), 2);
    EXPECT_EQ(tarifs::obtenir_prix_base(QString()), std::nullopt);
}

TEST_F(Tarifs, PrixSpecialRetireAvecMarqueEtJournalEnUneTransaction)
{
    // The uid is needed here because the deletion mark is keyed by uid and article, not by the
    // local client id.
    const qint64 client = ajouter_client("Atlas", {{"uid", "u-atlas"}});
    tarifs::definir_prix_special(client, "Câble PVC", 1234.5);
    ASSERT_EQ(tarifs::obtenir_prix_special(client, "câble PVC"), 1234.5);
    auto lignes = journal_tarifs();
    ASSERT_EQ(lignes.size(), 1);
    EXPECT_EQ(lignes[0].valeur("detail"), "Prix spécial « Câble PVC » : aucun → 1 234,50");
    EXPECT_EQ(lignes[0].valeur("client_id"), client);
    EXPECT_EQ(lignes[0].valeur("client_nom"), "Atlas");

    // Un échec forcé de l'effacement : ni journal, ni marque, ni ligne changés.
    conn().executer_script("CREATE TRIGGER refus BEFORE DELETE ON tarifs_clients "
                           "BEGIN SELECT RAISE(ABORT, 'effacement refusé'); END;");
    // In SQLite, RAISE(ABORT) undoes the failing statement but leaves the transaction open.
    // Journal or mark rows written before it would survive unless the whole transaction is rolled
    // back, which the next three checks verify.
    EXPECT_THROW(tarifs::definir_prix_special(client, "Câble PVC", QVariant()), commun::sqlite::ErreurSqlite);
    EXPECT_EQ(journal_tarifs().size(), 1);
    EXPECT_EQ(compter_marques(), 0);
    EXPECT_EQ(tarifs::obtenir_prix_special(client, "Câble PVC"), 1234.5);
    conn().executer_script("DROP TRIGGER refus;");

    avancer_horloge();
    tarifs::definir_prix_special(client, "Câble PVC", QVariant());
    EXPECT_EQ(tarifs::obtenir_prix_special(client, "Câble PVC"), std::nullopt);
    // A special price is deleted outright, unlike a base price, whose row stays with a NULL. The
    // mark is then what records the removal.
    EXPECT_EQ(compter("SELECT COUNT(*) FROM tarifs_clients"), 0);
    const auto marque = conn().premiere_ligne("SELECT * FROM suppressions_sync");
    ASSERT_TRUE(marque);
    EXPECT_EQ(marque->valeur("type_donnee"), "tarifs_clients");
    // Same form as cle_tarif_client: uid as given, a bar, then the folded article, so « Câble PVC
    // » becomes "câble pvc".
    EXPECT_EQ(marque->valeur("cle"), "u-atlas|câble pvc");
    EXPECT_EQ(marque->valeur("supprime_le"), "2026-03-20 09:01:00");
    lignes = journal_tarifs();
    ASSERT_EQ(lignes.size(), 2);
    EXPECT_EQ(lignes[1].valeur("detail"), "Prix spécial « Câble PVC » : 1 234,50 → aucun");
    EXPECT_EQ(lignes[1].valeur("client_nom"), "Atlas");

    // Retirer ce qui n'existe pas : ni journal ni marque de plus.
    tests::ecrire(conn(), "DELETE FROM suppressions_sync");
    conn().valider();
    tarifs::definir_prix_special(client, "Câble PVC", 0);
    EXPECT_EQ(journal_tarifs().size(), 2);
    EXPECT_EQ(compter_marques(), 0);
}

TEST_F(Tarifs, PrixSpecialMemePrixSansClientEtSansUid)
{
    const qint64 sans_uid = ajouter_client("Beta");
    tarifs::definir_prix_special(sans_uid, "Toile", "10");
    avancer_horloge();
    // "TOILE" finds the « Toile » row through ASCII case folding and 10.0 equals the stored "10":
    // the timestamp moves, while the name and the journal stay as they were.
    tarifs::definir_prix_special(sans_uid, "TOILE", 10.0);
    EXPECT_EQ(journal_tarifs().size(), 1);
    const auto ligne = conn().premiere_ligne("SELECT article, modifie_le FROM tarifs_clients");
    EXPECT_EQ(ligne->valeur("article"), "Toile");
    EXPECT_EQ(ligne->valeur("modifie_le"), "2026-03-20 09:01:00");

    // Client sans uid : le retrait ne laisse pas de marque.
    tarifs::definir_prix_special(sans_uid, "Toile", "abc");
    EXPECT_EQ(compter("SELECT COUNT(*) FROM tarifs_clients"), 0);
    EXPECT_EQ(compter_marques(), 0);
    EXPECT_EQ(journal_tarifs().size(), 2);

    // Sans client : rien ; un client inconnu : refus de la clé étrangère.
    for (const std::optional<qint64> aucun : {std::optional<qint64>(), std::optional<qint64>(0)}) {
        // An absent client and the id 0 mean the same thing, and both return before the foreign
        // key could refuse the row. An unknown non-zero id such as 999 does throw.
        tarifs::definir_prix_special(aucun, "Toile", 5);
        EXPECT_EQ(tarifs::obtenir_prix_special(aucun, "Toile"), std::nullopt);
    }
    EXPECT_THROW(tarifs::definir_prix_special(999, "Toile", 5), commun::sqlite::ErreurSqlite);
    EXPECT_EQ(compter("SELECT COUNT(*) FROM tarifs_clients"), 0);
    // The refused write for client 999 must leave no journal entry behind; the two entries are the
    // first price and its removal.
    EXPECT_EQ(journal_tarifs().size(), 2);
}

TEST_F(Tarifs, PrixProposeEtListesCompletes)
{
    // « Beta » and « alpha » are chosen for the sort: in byte order the capital B would come
    // first, so the expected list proves that case is ignored.
    const qint64 beta = ajouter_client("Beta");
    const qint64 alpha = ajouter_client("alpha");
    tarifs::definir_prix_base("Toile", 10);
    tarifs::definir_prix_base("Satin", 20);
    tarifs::definir_prix_special(beta, "Toile", 8);
    tarifs::definir_prix_special(alpha, "velours", 30);
    tarifs::definir_prix_special(alpha, "Toile", 9);

    const struct {
        std::optional<qint64> client;
        QString article;
        std::optional<double> prix;
        QString source;
    } cas[] = {
        {beta, "toile", 8.0, "spécial"},
        {beta, "Satin", 20.0, "base"},
        {std::nullopt, "Toile", 10.0, "base"},
        {alpha, "Lin", std::nullopt, ""},
    };
    // The special price wins over the base price: beta gets 8 for Toile and not 10. Without a
    // special price the base price is used, and with neither the price is absent and the source
    // empty.
    for (const auto& k : cas) {
        const tarifs::PrixPropose p = tarifs::prix_pour_client(k.client, k.article);
        EXPECT_EQ(p.prix, k.prix) << k.article.toStdString();
        EXPECT_EQ(p.source, k.source) << k.article.toStdString();
    }

    const auto base = tarifs::tous_les_prix_base();
    ASSERT_EQ(base.size(), 2);
    EXPECT_EQ(base[0], std::make_pair(QString("Satin"), 20.0));

    QStringList vus;
    for (const auto& s : tarifs::tous_les_prix_speciaux())
        vus.append(s.client_nom + "/" + s.article + "/" + QString::number(s.prix_special));
    // Ordered by client, then by article: alpha's velours was written before alpha's Toile, so
    // insertion order would fail here.
    EXPECT_EQ(vus, QStringList({"alpha/Toile/9", "alpha/velours/30", "Beta/Toile/8"}));
}

}  // namespace
