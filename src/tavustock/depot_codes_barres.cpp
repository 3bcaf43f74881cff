// Codes-barres des articles : forme stockée, recherche par code et contrôle
// qu'un code n'est porté que par un article.
#include "tavustock/depot.h"
#include "tavustock/depot_interne.h"

#include "commun/erreurs.h"
#include "commun/texte.h"
#include "tavustock/base_donnees.h"

namespace tavustock::depot {

using commun::sqlite::TransactionEcriture;

// Brings barcodes to one stored form and uses it for lookups, checks and writes. Blanks are
// removed inside the code as well as at its ends, so « 12 34 » becomes « 1234 ».
// definir_code_barres refuses a code carried by another article before writing it; generation
// draws random digits, adds the check digit and passes the first candidate found free to that same
// function. An empty code means no code and is neither searched for nor checked.
QString normaliser_code_barres(const Valeur& code)
{
    QString propre;
    for (QChar c : commun::texte_valeur(code))
        if (!commun::texte::est_blanc(c))
            propre.append(c);
    return propre;
}

std::optional<Enregistrement> article_par_code_barres(const Valeur& code)
{
    const QString propre = normaliser_code_barres(code);
    if (propre.isEmpty())
        return std::nullopt;
    // Rien n'empêche deux articles reçus de partager un code : ordre fixe.
    return _premiere_ligne(QStringLiteral("SELECT * FROM articles WHERE code_barres = ? AND code_barres <> '' "
                                          "ORDER BY actif DESC, id LIMIT 1"),
                           {propre});
}

// Archived articles count as carriers too, since the lookup does not filter on actif. The
// article's own id excuses it; nullopt excuses none.
void _verifier_code_libre(const QString& code, std::optional<qint64> article_id)
{
    if (code.isEmpty())
        return;
    const auto porteur = article_par_code_barres(code);
    if (porteur && (!article_id || porteur->valeur(QStringLiteral("id")).toLongLong() != *article_id))
        throw commun::ErreurValeur(QStringLiteral("Ce code-barres est déjà utilisé par l'article « ") +
                                   porteur->valeur(QStringLiteral("nom")).toString() + QStringLiteral(" »."));
}

// Weights alternate 1 and 3 from the left, and the key brings the sum up to a multiple of 10:
// 123456789012 sums to 92 and gives 8. The last % 10 turns 10 into 0 when the sum is already a
// multiple.
QString cle_ean(const QString& douze_chiffres)
{
    int somme = 0;
    const QString chiffres = douze_chiffres.left(12);
    for (qsizetype i = 0; i < chiffres.size(); ++i)
        somme += (chiffres[i].unicode() - u'0') * (i % 2 == 0 ? 1 : 3);
    return QString::number((10 - somme % 10) % 10);
}

bool ean13_valide(const Valeur& code)
{
    const QString propre = normaliser_code_barres(code);
    if (propre.size() != 13)
        return false;
    // Must come before cle_ean, which subtracts u'0' without checking that it has a digit.
    for (QChar c : propre)
        if (c < u'0' || c > u'9')
            return false;
    return cle_ean(propre) == propre.right(1);
}

QString definir_code_barres(qint64 article_id, const Valeur& code)
{
    const QString propre = normaliser_code_barres(code);
    _verifier_code_libre(propre, article_id);
    Connexion& conn = base_donnees::connexion();
    TransactionEcriture transaction(conn);
    conn.executer(QStringLiteral("UPDATE articles SET code_barres = ?, modifie_le = ? WHERE id = ?"),
                  {propre, _maintenant(), article_id});
    _journaliser(QStringLiteral("Modification"), QStringLiteral("article"), article_id,
                 QStringLiteral("Code-barres : ") + (propre.isEmpty() ? QStringLiteral("(aucun)") : propre));
    transaction.valider();
    return propre;
}

// Returned by reference so that each draw advances the one shared state; drawing from a copy would
// repeat the same digits.
std::mt19937& _generateur_codes()
{
    static std::mt19937 generateur{std::random_device{}()};
    return generateur;
}

QString generer_code_barres(qint64 article_id)
{
    if (const auto article = obtenir_article(article_id)) {
        const QString actuel = article->valeur(QStringLiteral("code_barres")).toString();
        if (!commun::texte::nettoyer(actuel).isEmpty())
            return actuel;
    }
    std::uniform_int_distribution<int> chiffre(0, 9);
    for (int essai = 0; essai < 200; ++essai) {
        QString candidat = QStringLiteral("2");
        for (int i = 0; i < 11; ++i)
            candidat += QChar(u'0' + chiffre(_generateur_codes()));
        // The leading 2 and 11 digits make the 12 characters that cle_ean reads; the key is the
        // 13th.
        candidat += cle_ean(candidat);
        if (!article_par_code_barres(candidat))
            return definir_code_barres(article_id, candidat);
    }
    throw commun::ErreurValeur(QStringLiteral("Impossible de créer un code-barres unique."));
}

}  // namespace tavustock::depot
