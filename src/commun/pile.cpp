/*
 * Captures the current thread's call stack as raw addresses and turns such addresses into readable
 * text later. The two halves are separate: capturer only records addresses and decrire resolves
 * them when a report is wanted, so taking a stack stays cheap. Names pass through demeler, which
 * nom_de_type also uses for C++ types.
 */
#include "commun/pile.h"

#include <cxxabi.h>
#include <execinfo.h>

#include <cstdlib>
#include <memory>

namespace commun::pile {

namespace {

// Upper limit on recorded frames; a deeper stack loses its oldest calls, since backtrace fills
// from the most recent one.
constexpr int CADRES_MAX = 64;

QString demeler(const char* nom)
{
    int etat = 0;
    // The demangled buffer comes from malloc, hence free as deleter. A name that cannot be
    // demangled gives a non-zero status and is returned unchanged.
    std::unique_ptr<char, decltype(&std::free)> clair(abi::__cxa_demangle(nom, nullptr, nullptr, &etat),
                                                     &std::free);
    return QString::fromUtf8(etat == 0 && clair ? clair.get() : nom);
}

// « module(symbole+0x12) [0x...] » devient « symbole démêlé (module) ».
QString decrire_cadre(const char* brut)
{
    const QString ligne = QString::fromUtf8(brut);
    const qsizetype ouvrante = ligne.indexOf(u'(');
    const qsizetype fermante = ligne.indexOf(u')', ouvrante + 1);
    // A line without both parentheses is returned whole rather than dropped.
    if (ouvrante < 0 || fermante < 0)
        return ligne;
    const QString module = ligne.left(ouvrante);
    QString symbole = ligne.mid(ouvrante + 1, fermante - ouvrante - 1);
    const qsizetype plus = symbole.indexOf(u'+');
    // The offset is cut off because the demangler accepts only the bare symbol, then put back
    // after the name: "prog(_ZN1a1bEv+0x12) [0x55]" gives "a::b()+0x12 (prog)".
    const QString decalage = plus >= 0 ? symbole.mid(plus) : QString();
    symbole = plus >= 0 ? symbole.left(plus) : symbole;
    // No exported symbol, as in "prog(+0x12) [0x55]": the module and the address after the
    // parenthesis remain, giving "prog [0x55]".
    if (symbole.isEmpty())
        return QStringLiteral("%1 %2").arg(module, ligne.mid(fermante + 1).trimmed());
    return QStringLiteral("%1%2 (%3)").arg(demeler(symbole.toUtf8().constData()), decalage, module);
}

}  // namespace

std::vector<void*> capturer(int sauter)
{
    void* adresses[CADRES_MAX];
    const int n = ::backtrace(adresses, CADRES_MAX);
    // Frame 0 is this function, so one more than requested is skipped; a negative request counts
    // as 0. With n = 10 and sauter = 2, debut is 3 and 7 addresses remain. The cap at n yields an
    // empty vector instead of a reversed range.
    const int debut = std::min(n, 1 + std::max(0, sauter));
    return std::vector<void*>(adresses + debut, adresses + n);
}

QString decrire(const std::vector<void*>& adresses)
{
    if (adresses.empty())
        return QString();
    // backtrace_symbols returns one allocated block holding the array and its strings, so only the
    // outer pointer is freed.
    std::unique_ptr<char*, decltype(&std::free)> symboles(
        ::backtrace_symbols(adresses.data(), static_cast<int>(adresses.size())), &std::free);
    QString texte;
    for (size_t i = 0; i < adresses.size(); ++i) {
        // When the symbol table could not be allocated, the bare addresses in hexadecimal still
        // make a usable report.
        const QString cadre = symboles ? decrire_cadre(symboles.get()[i])
                                       : QStringLiteral("0x%1").arg(quintptr(adresses[i]), 0, 16);
        // The frame text is substituted last, so a percent sign inside it is not taken for a
        // placeholder.
        texte += QStringLiteral("  #%1 %2\n").arg(i).arg(cadre);
    }
    return texte;
}

QString nom_de_type(const std::type_info& type) { return demeler(type.name()); }

}  // namespace commun::pile
