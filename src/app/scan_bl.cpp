// Lignes d'un bon de livraison scanné et article que chacune désigne.
#include "app/scan.h"
#include "app/scan_interne.h"

#include "app/depot_listes.h"
#include "app/liaison_stock.h"

#include <QMap>

#include <algorithm>

#include <unicode/unistr.h>

namespace app::scan {

namespace {

constexpr double SEUIL_ARTICLE = 0.8;
// Lead the best article must have over the second. Scores 0.91 and 0.85 are too close and give no
// article; 0.91 and 0.82 give the first.
constexpr double AVANCE_ARTICLE = 0.08;

// Pliage complet de la casse : « STRASSE » et « straße » se confondent.
QString plie(const QString& texte)
{
    icu::UnicodeString u(reinterpret_cast<const UChar*>(texte.utf16()), int32_t(texte.size()));
    u.foldCase();
    return QString(reinterpret_cast<const QChar*>(u.getBuffer()), u.length());
}

// Scores every known key against the one read and keeps those at or above SEUIL_ARTICLE. A single
// survivor is accepted as it is; with several, a doubtful lead returns "" and leaves the choice
// open.
QString article_proche(const QString& cle, const QMap<QString, QString>& par_cle)
{
    if (cle.isEmpty() || par_cle.isEmpty())
        return QString();
    QList<std::pair<double, QString>> retenus;
    for (auto it = par_cle.cbegin(); it != par_cle.cend(); ++it) {
        const double r = _ressemblance(cle, it.key(), false);
        if (r >= SEUIL_ARTICLE)
            retenus.append({r, it.key()});
    }
    // Descending order on score, then on key, puts the best candidate at index 0 and its closest
    // rival at index 1.
    std::sort(retenus.begin(), retenus.end(), std::greater<>());
    if (retenus.isEmpty())
        return QString();
    if (retenus.size() > 1 && retenus[0].first - retenus[1].first < AVANCE_ARTICLE)
        return QString();
    return par_cle.value(retenus[0].second);
}

double nombre_lu(const commun::Valeur& v)
{
    // A number written as text is not parsed: it gives 0.0.
    return _est_nombre(v) ? v.toDouble() : 0.0;
}

}  // namespace

QStringList noms_articles()
{
    QStringList noms = depot::valeurs_liste(QStringLiteral("article"));
    QSet<QString> plies;
    for (const QString& n : noms)
        plies.insert(plie(n));
    // Only case is folded here, so two names that differ by an accent both stay in the list.
    for (const QString& n : liaison_stock::articles())
        if (!plies.contains(plie(n)))
            noms.append(n);
    return noms;
}

QString proposer_article(const QString& designation, const QString& reference, const std::optional<QStringList>& noms)
{
    const QStringList liste = noms ? *noms : noms_articles();
    QMap<QString, QString> par_cle;
    // When two names share a normalised form, the later one in the list replaces the earlier.
    for (const QString& n : liste)
        par_cle.insert(normaliser(n), n);

    // Each text is tried in turn, first against the learnt memory and then for an exact match, so
    // a hit on the designation wins over the reference. Approximate matching comes last and uses
    // the designation alone.
    for (const QString& texte : {designation, reference, reference + u' ' + designation}) {
        const QString cle = normaliser(texte);
        if (cle.isEmpty())
            continue;
        const QString appris = _rappel(QStringLiteral("article"), cle);
        if (!appris.isEmpty())
            if (const auto it = par_cle.constFind(normaliser(appris)); it != par_cle.cend())
                return *it;
        if (const auto it = par_cle.constFind(cle); it != par_cle.cend())
            return *it;
    }
    return article_proche(normaliser(designation), par_cle);
}

QList<commun::Enregistrement> lignes_pour_bl(const Champs& champs)
{
    // Read once and passed to each proposer_article call, which would otherwise rebuild the list
    // for every line.
    const QStringList noms = noms_articles();
    QList<commun::Enregistrement> resultat;
    for (const QVariant& element : liste_lue(champs.valeur(QStringLiteral("lignes")))) {
        // An element that is not a table becomes an empty record, which the test below then skips.
        const commun::Enregistrement ligne = table_lue(element).value_or(commun::Enregistrement());
        const QString designation = texte_lu(ligne.valeur(QStringLiteral("designation"))).trimmed();
        const commun::Valeur quantite = ligne.valeur(QStringLiteral("quantite"));
        // Either value is enough to keep the line: a designation without quantity stays, with a
        // metrage of 0.
        if (designation.isEmpty() && compte_pour_vide(quantite))
            continue;
        resultat.append({
            {QStringLiteral("designation"), designation},
            {QStringLiteral("article"),
             proposer_article(designation, texte_lu(ligne.valeur(QStringLiteral("reference"))), noms)},
            {QStringLiteral("metrage"), nombre_lu(quantite)},
            {QStringLiteral("prix"), nombre_lu(ligne.valeur(QStringLiteral("prix_unitaire")))},
        });
    }
    return resultat;
}

}  // namespace app::scan
