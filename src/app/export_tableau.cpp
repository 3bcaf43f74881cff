// Page imprimable d'un tableau simple, à l'allure du relevé de compte.
#include "app/export.h"

#include "app/calculs.h"
#include "app/export_interne.h"
#include "commun/nombres.h"
#include "commun/texte.h"

#include <QDate>

#include <algorithm>

namespace app::export_ {

namespace interne {

QString _echapper(const QString& texte)
{
    return commun::texte::echapper_html(texte);
}

QString _ligne_entreprise(const QString& entreprise)
{
    if (entreprise.isEmpty())
        return QString();
    return QStringLiteral("<p style='font-size:11pt;'><b>") + _echapper(entreprise) + QStringLiteral("</b></p>");
}

}  // namespace interne

namespace {

QString style_colonne(const QString& alignement)
{
    return alignement == QStringLiteral("droite") ? QStringLiteral(" text-align:right;")
                                                  : QStringLiteral(" text-align:left;");
}

// Texte d'une valeur : un nombre entier en chiffres, un autre nombre sous sa forme courte.
QString texte_cellule(const Valeur& valeur)
{
    if (commun::genre(valeur) == commun::Genre::Reel) {
        const double x = valeur.toDouble();
        if (x == static_cast<double>(static_cast<qint64>(x)) && std::abs(x) < 9.0e15)
            return commun::nombres::texte_entier(static_cast<qint64>(x));
        return calculs::texte(valeur);
    }
    return commun::texte_valeur(valeur);
}

}  // namespace

QString html_tableau(const QString& titre, const QStringList& entetes, const QList<QList<Valeur>>& lignes,
                     const QString& sous_titre, const QString& entreprise, const QString& note,
                     const std::optional<QStringList>& alignements, const QString& date_edition)
{
    using interne::_echapper;
    const QString edition =
        date_edition.isEmpty() ? QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy")) : date_edition;
    const QStringList alignes =
        alignements && !alignements->isEmpty() ? *alignements : QStringList(QList<QString>(entetes.size()));

    QString page = QStringLiteral("<html><body style=\"font-family:'DejaVu Sans', Arial, sans-serif; font-size:9pt;\">");
    page += interne::_ligne_entreprise(entreprise);
    page += QStringLiteral("<h2 style='margin-bottom:2px;'>") + _echapper(titre) + QStringLiteral("</h2>");
    if (!sous_titre.isEmpty())
        page += QStringLiteral("<p style='color:#444;'>") + _echapper(sous_titre) + QStringLiteral("</p>");
    page += QStringLiteral("<p style='color:#444;'>Édité le ") + _echapper(edition) + QStringLiteral("</p>");
    page += QStringLiteral("<table width='100%' cellspacing='0' cellpadding='0' style='border-collapse:collapse;'><tr>");
    for (qsizetype i = 0; i < std::min(entetes.size(), alignes.size()); ++i)
        page += QStringLiteral("<th style='background:#e4e4e4; padding:5px 6px;") + style_colonne(alignes.at(i)) +
                QStringLiteral("'>") + _echapper(entetes.at(i)) + QStringLiteral("</th>");
    page += QStringLiteral("</tr>");
    for (const QList<Valeur>& ligne : lignes) {
        page += QStringLiteral("<tr>");
        for (qsizetype i = 0; i < std::min(ligne.size(), alignes.size()); ++i)
            page += QStringLiteral("<td style='padding:4px 6px; border-bottom:1px solid #d0d0d0;") +
                    style_colonne(alignes.at(i)) + QStringLiteral("'>") + _echapper(texte_cellule(ligne.at(i))) +
                    QStringLiteral("</td>");
        page += QStringLiteral("</tr>");
    }
    if (lignes.isEmpty())
        page += QStringLiteral("<tr><td colspan='%1' style='padding:10px; text-align:center;'><i>Aucune ligne à "
                               "afficher.</i></td></tr>")
                    .arg(entetes.size());
    page += QStringLiteral("</table>");
    if (!note.isEmpty())
        page += QStringLiteral("<p style='font-size:9pt; color:#444;'>") + note + QStringLiteral("</p>");
    return page + QStringLiteral("</body></html>");
}

}  // namespace app::export_
