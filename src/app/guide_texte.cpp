/*
 * Turns the guide's line-based text into two independent outputs: a list of titled sections, and
 * one Markdown document. Both functions clean the whole text first, then decide line by line from
 * the leading « # ». They share no state, and neither calls the other.
 */
#include "app/guide_texte.h"

#include "commun/texte.h"

namespace app::guide_texte {

using commun::texte::lignes;
using commun::texte::nettoyer;

// Example: "intro\n# A\nx\n## s\n# B" gives A with body "x\n## s" and B with an empty body.
// Sections with the same title stay separate entries.
QList<Rubrique> rubriques(QStringView texte)
{
    QList<Rubrique> resultat;
    // Runs parallel to resultat: corps[i] holds the raw lines of resultat[i], so both lists must
    // grow together.
    QList<QStringList> corps;
    for (const QString &ligne : lignes(nettoyer(texte))) {
        // The space matters: « ## » has a second « # » there, so a subtitle stays in the body of
        // its section.
        if (ligne.startsWith(u"# ")) {
            resultat.append({nettoyer(QStringView(ligne).mid(2)), QString()});
            corps.append(QStringList());
        } else if (!corps.isEmpty()) {
            // Les lignes du corps restent telles quelles : seuls les bouts du corps sont nettoyés
            corps.last().append(ligne);
        }
    }
    // Bodies are joined only once all lines are read, because a section ends only at the next
    // title or at the end of the text.
    for (qsizetype i = 0; i < resultat.size(); ++i)
        resultat[i].corps = nettoyer(corps[i].join(u'\n'));
    return resultat;
}

// Unlike rubriques, this keeps lines placed before the first title. « # Bienvenue » becomes « ##
// Bienvenue » and « ## Ouverture » becomes « ### Ouverture », which leaves the first level to the
// document title.
QString en_markdown(QStringView texte)
{
    QStringList sortie;
    for (const QString &ligne : lignes(nettoyer(texte)))
        sortie.append(ligne.startsWith(u'#') ? u'#' + ligne : ligne);
    // join puts no separator after the last line, so the final line break is added by hand.
    return QStringLiteral("# Guide de TavuGestion\n\n") + sortie.join(u'\n') + u'\n';
}

} // namespace app::guide_texte
