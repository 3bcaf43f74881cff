// Année de travail : réglage « annee_travail » de la base client.
#include "app/annee.h"

#include "app/base_donnees.h"
#include "app/calculs.h"
#include "app/dates.h"
#include "app/depot_parametres.h"
#include "commun/texte.h"

#include <QDate>

#include <algorithm>
#include <set>

namespace app::annee {

namespace {

// Compares with 0 to 9 rather than asking Unicode for digits, so digits of other scripts are
// refused.
bool quatre_chiffres(const QString& texte)
{
    return texte.size() == 4
        && std::all_of(texte.cbegin(), texte.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

bool chiffres_seuls(const QString& texte)
{
    // The test for emptiness is needed because all_of is true on an empty text.
    return !texte.isEmpty()
        && std::all_of(texte.cbegin(), texte.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

bool reglage_valide(const QString& valeur)
{
    // The two words must match exactly, capitals included.
    return valeur == AUTO || valeur == TOUTES || quatre_chiffres(valeur);
}

int annee_courante()
{
    return QDate::currentDate().year();
}

// Le réglage brut sans blancs aux bouts ; toute erreur de lecture donne « auto ».
QString _parametre()
{
    try {
        const QString valeur = commun::texte::nettoyer(depot::parametre(CLE, AUTO));
        return valeur.isEmpty() ? AUTO : valeur;
    } catch (...) {
        // Réglage illisible : « auto », et rien n'est écrit.
        return AUTO;
    }
}

}  // namespace

QString reglage()
{
    const QString valeur = _parametre();
    return reglage_valide(valeur) ? valeur : AUTO;
}

void definir(const commun::Valeur& valeur)
{
    // Null is settled before the conversion to text.
    QString texte = commun::est_nul(valeur) ? AUTO : calculs::texte(valeur);
    if (!reglage_valide(texte))
        texte = AUTO;
    depot::definir_parametre(CLE, texte);
}

std::optional<int> annee()
{
    const QString r = reglage();
    if (r == TOUTES)
        return std::nullopt;
    if (r == AUTO)
        return annee_courante();
    // Cannot fail to convert: reglage() lets through only the two words handled above or four
    // digits.
    return r.toInt();
}

Bornes bornes()
{
    const auto a = annee();
    if (!a)
        return {};
    const QString debut = QString::number(*a) + QStringLiteral("-01-01");
    // Leaving the end open keeps operations dated after the current year. If the current year is
    // 2026, 2025 gives 2025-01-01 to 2025-12-31, while 2026 gives only 2026-01-01.
    if (*a >= annee_courante())
        return {debut, QString()};
    return {debut, QString::number(*a) + QStringLiteral("-12-31")};
}

QString libelle()
{
    const auto a = annee();
    return a ? QStringLiteral("Année ") + QString::number(*a) : QStringLiteral("Toutes les années");
}

QList<int> annees_disponibles()
{
    // The set removes duplicates and sorts downwards. Starting with the current year means the
    // list is never empty, even when the read fails.
    std::set<int, std::greater<>> annees{annee_courante()};
    try {
        auto curseur = base_donnees::connexion().executer(QStringLiteral(
            "SELECT DISTINCT substr(date_operation, 1, 4) AS a FROM operations WHERE date_operation <> ''"));
        while (const auto ligne = curseur.suivante()) {
            const QString texte = commun::texte_valeur(ligne->valeur(0));
            // Drops malformed dates: "5/3/2024" yields "5/3/", which is not a year.
            if (!chiffres_seuls(texte))
                continue;
            const int a = texte.toInt();
            if (a >= dates::ANNEE_MIN && a <= dates::ANNEE_MAX)
                annees.insert(a);
        }
    } catch (...) {
        // Base absente, table manquante, fichier verrouillé : on garde ce qui a été lu.
    }
    return QList<int>(annees.cbegin(), annees.cend());
}

bool dans_l_annee(const commun::Valeur& date_iso)
{
    const Bornes b = bornes();
    // With no start there is no filter, so even a blank date passes; under a given year it is
    // refused below.
    if (b.debut.isEmpty())
        return true;
    // ISO dates sort as text. Cutting the time matters on the last day: "2025-12-31 18:00" would
    // otherwise sort after the end "2025-12-31".
    const QString texte = commun::texte_valeur(date_iso).left(10);
    if (texte.isEmpty() || texte < b.debut)
        return false;
    return b.fin.isEmpty() || texte <= b.fin;
}

}  // namespace app::annee
