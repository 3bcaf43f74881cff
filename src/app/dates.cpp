/*
 * Turns dates typed in several forms into ISO text, and ISO text into the displayed form. The
 * public functions go through vers_iso, which sets blank values aside and hands cleaned text to
 * _convertir; that asks the memo first and parses only what it does not know. The parser tries two
 * fixed layouts by position, then the accepted patterns in order, and a result counts only if the
 * calendar has that day. The memo is shared between threads under its own mutex, whereas the
 * imposed current date is a plain global to be set before other threads read it.
 */
#include "app/dates.h"

#include "app/dates_interne.h"
#include "commun/nombres.h"
#include "commun/texte.h"

#include <QDate>
#include <QHash>

#include <list>
#include <mutex>
#include <utility>

namespace app::dates {

namespace {

// Zero marks a part not read yet. It is never a valid month or day, so a date with a part left out
// is refused by en_iso.
struct Parties {
    int annee = 0;
    int mois = 0;
    int jour = 0;
};

// ASCII digits only. QChar::isDigit would also accept digits of other scripts, and the subtraction
// of '0' in chiffres would then give wrong values.
bool est_chiffre(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// Exactement `n` chiffres ASCII à partir de `debut`.
std::optional<int> chiffres(QStringView t, qsizetype debut, qsizetype n)
{
    // Must come before the loop, which indexes the text without any further check.
    if (debut + n > t.size())
        return std::nullopt;
    int valeur = 0;
    for (qsizetype i = debut; i < debut + n; ++i) {
        if (!est_chiffre(t[i]))
            return std::nullopt;
        // For "026" the value goes 0, 2, 26. Callers ask for four digits at most, so an int cannot
        // overflow.
        valeur = valeur * 10 + (t[i].unicode() - '0');
    }
    return valeur;
}

std::optional<QString> en_iso(const Parties& p)
{
    // QDate accepts years outside 1 to 9999, but the ISO text has exactly four year digits, hence
    // the separate bounds. isValid refuses days such as 30 February.
    if (p.annee < 1 || p.annee > 9999 || !QDate::isValid(p.annee, p.mois, p.jour))
        return std::nullopt;
    const QChar zero = QLatin1Char('0');
    // Zero padding keeps the fixed width that the position reads and text sorting depend on: 2026,
    // 1, 5 gives 2026-01-05.
    return QStringLiteral("%1-%2-%3")
        .arg(p.annee, 4, 10, zero)
        .arg(p.mois, 2, 10, zero)
        .arg(p.jour, 2, 10, zero);
}

// Le texte entier suit-il le motif à partir de (im, it) ? %Y : 4 chiffres,
// %y : 2 chiffres, %m et %d : 2 chiffres puis 1, dans leurs bornes.
bool suit_motif(QStringView motif, qsizetype im, QStringView t, qsizetype it, Parties p, Parties& trouve)
{
    // The pattern and the text must end together. This is why %d/%m/%y does not take "05/01/2026"
    // as the year 20 followed by leftovers.
    if (im == motif.size()) {
        if (it != t.size())
            return false;
        trouve = p;
        return true;
    }
    if (motif[im] != QLatin1Char('%') || im + 1 == motif.size()) {
        return it < t.size() && t[it] == motif[im] && suit_motif(motif, im + 1, t, it + 1, p, trouve);
    }
    const char code = static_cast<char>(motif[im + 1].unicode());
    if (code == 'Y' || code == 'y') {
        const qsizetype n = code == 'Y' ? 4 : 2;
        const auto v = chiffres(t, it, n);
        if (!v)
            return false;
        // Two-digit years turn at 68: 68 becomes 2068 and 69 becomes 1969. The parts are passed by
        // value, so an attempt that fails later leaves nothing behind in the caller.
        p.annee = code == 'Y' ? *v : (*v <= 68 ? 2000 + *v : 1900 + *v);
        return suit_motif(motif, im + 2, t, it + n, p, trouve);
    }
    if (code == 'm' || code == 'd') {
        const int maximum = code == 'm' ? 12 : 31;
        // Tries two digits, then one if the rest of the pattern does not fit. In "5/1/26" the
        // second character is a slash, so the day is read as 5. In "32/01/2026", 32 is out of
        // range and reading 3 leaves a 2 where a slash is needed, so both attempts fail.
        for (qsizetype n : {2, 1}) {
            const auto v = chiffres(t, it, n);
            if (!v || *v < 1 || *v > maximum)
                continue;
            (code == 'm' ? p.mois : p.jour) = *v;
            if (suit_motif(motif, im + 2, t, it + n, p, trouve))
                return true;
        }
        return false;
    }
    return false;
}

// Lecture par position d'un texte de 10 caractères : (début, longueur) de
// l'année, du mois et du jour.
std::optional<QString> lire_par_position(QStringView t, qsizetype a, qsizetype m, qsizetype j)
{
    const auto annee = chiffres(t, a, 4);
    const auto mois = chiffres(t, m, 2);
    const auto jour = chiffres(t, j, 2);
    if (!annee || !mois || !jour)
        return std::nullopt;
    return en_iso({*annee, *mois, *jour});
}

std::optional<QString> analyser(QString t)
{
    // Un horodatage se lit comme sa date.
    if (t.size() > 10 && t[4] == QLatin1Char('-') && (t[10] == QLatin1Char(' ') || t[10] == QLatin1Char('T')))
        t.truncate(10);

    // Les deux formes de presque tous les appels, lues sans motif.
    if (t.size() == 10 && t[4] == QLatin1Char('-') && t[7] == QLatin1Char('-')) {
        // A failure is not final here: the text goes on to the patterns, which refuse an
        // impossible day such as 2026-02-30 in their turn.
        if (auto iso = lire_par_position(t, 0, 5, 8))
            return iso;
    }
    if (t.size() == 10 && t[2] == QLatin1Char('/') && t[5] == QLatin1Char('/')) {
        // Here the year starts at 6, the month at 3 and the day at 0.
        if (auto iso = lire_par_position(t, 6, 3, 0))
            return iso;
    }

    // A pattern that fits is not enough: "31/02/26" fits %d/%m/%y, but en_iso refuses the day and
    // the search goes on with the next pattern.
    for (const QString& motif : FORMATS_ACCEPTES) {
        Parties p;
        if (suit_motif(motif, 0, t, 0, Parties{}, p))
            if (auto iso = en_iso(p))
                return iso;
    }
    return std::nullopt;
}

// Mémoire des conversions : le moins récemment servi part en premier.
class Memo {
public:
    // Two levels of optional: the outer one is empty when the text is unknown, the inner one when
    // the text is known not to be a date. Refused texts are thus remembered too and not parsed
    // again.
    std::optional<std::optional<QString>> chercher(const QString& texte)
    {
        std::lock_guard verrou(mutex_);
        const auto it = index_.constFind(texte);
        if (it == index_.cend())
            return std::nullopt;
        // splice moves the node to the front without copying it or invalidating iterators, so the
        // ones held in index_ stay usable.
        ordre_.splice(ordre_.begin(), ordre_, *it);
        return (*it)->second;
    }

    void retenir(const QString& texte, const std::optional<QString>& resultat)
    {
        std::lock_guard verrou(mutex_);
        // A second node for the same text would have no index entry of its own, and evicting it
        // would remove the entry of the node still in use.
        if (index_.contains(texte))
            return;  // un autre fil l'a calculé en même temps
        ordre_.emplace_front(texte, resultat);
        index_.insert(texte, ordre_.begin());
        if (ordre_.size() > static_cast<size_t>(TAILLE_MEMO)) {
            // The index entry goes first, because its key is read from the node that pop_back
            // destroys.
            index_.remove(ordre_.back().first);
            ordre_.pop_back();
        }
    }

    qsizetype taille()
    {
        std::lock_guard verrou(mutex_);
        return index_.size();
    }

private:
    using Entree = std::pair<QString, std::optional<QString>>;
    std::mutex mutex_;
    std::list<Entree> ordre_;
    // Points into ordre_; the list and the index must change together under mutex_, with one entry
    // per text in each.
    QHash<QString, std::list<Entree>::iterator> index_;
};

Memo& memo()
{
    // A function-local static is built at the first call, and the language makes that safe when
    // several threads arrive together.
    static Memo instance;
    return instance;
}

}  // namespace

std::optional<QString> _convertir(const QString& texte)
{
    if (auto connu = memo().chercher(texte))
        return *connu;
    // Parsing runs outside the lock, so two threads may work on the same text at once; both get
    // the same answer and retenir keeps the first.
    const auto resultat = analyser(texte);
    memo().retenir(texte, resultat);
    return resultat;
}

qsizetype _taille_memo()
{
    return memo().taille();
}

std::optional<QString> vers_iso(const commun::Valeur& valeur)
{
    if (commun::est_nul(valeur))
        return QString(QLatin1String(""));
    const QString texte = commun::texte::nettoyer(commun::texte_valeur(valeur));
    if (texte.isEmpty())
        return QString(QLatin1String(""));
    return _convertir(texte);
}

QString vers_affichage(const commun::Valeur& valeur)
{
    const auto iso = vers_iso(valeur);
    if (!iso)
        return commun::texte_valeur(valeur);
    if (iso->isEmpty())
        return QString(QLatin1String(""));
    // Relies on the fixed ISO width: 2026-01-05 is cut into 05, 01 and 2026.
    return iso->mid(8, 2) + QLatin1Char('/') + iso->mid(5, 2) + QLatin1Char('/') + iso->left(4);
}

QString iso_ou_brut(const commun::Valeur& valeur)
{
    const auto iso = vers_iso(valeur);
    if (!iso)
        return commun::texte::nettoyer(commun::texte_valeur(valeur));
    return *iso;
}

bool annee_plausible(const commun::Valeur& iso)
{
    const QString texte = commun::texte_valeur(iso);
    if (texte.isEmpty())
        return true;
    // Only the first four characters are examined; month and day are not checked here, so the
    // argument should already have been through vers_iso.
    const auto annee = commun::nombres::lire_entier(QStringView(texte).left(4));
    return annee && *annee >= ANNEE_MIN && *annee <= ANNEE_MAX;
}

namespace {
// While empty, aujourdhui_iso follows the system clock.
std::optional<QDate> g_aujourdhui_fixe;
}  // namespace

void _fixer_aujourdhui(const std::optional<QDate>& date)
{
    g_aujourdhui_fixe = date;
}

QString aujourdhui_iso()
{
    return g_aujourdhui_fixe.value_or(QDate::currentDate()).toString(QStringLiteral("yyyy-MM-dd"));
}

}  // namespace app::dates
