// Provisoire : relevé, bon de retour, devis et bon de commande réduits au client et
// au document, en attendant leurs pages complètes ; libellé d'une opération.
#include "app/export.h"

#include "app/calculs.h"
#include "app/config.h"
#include "app/dates.h"
#include "commun/nombres.h"
#include "commun/texte.h"

#include <QStringList>

namespace app::export_ {

namespace {

// Trimming makes a field holding only spaces count as empty, which the isEmpty tests of the
// callers rely on.
QString texte(const Enregistrement& ligne, const QString& cle)
{
    return commun::texte_valeur(ligne.valeur(cle)).trimmed();
}

// Common frame of the pages built here: optional company, title, client name, then one paragraph
// per entry of corps. Escaping happens in this function, so callers pass plain text; text escaped
// beforehand would show its entities, « & » being printed as « &amp; ».
QString html(const QString& titre, const Enregistrement& client, const QString& entreprise, const QStringList& corps)
{
    QString page = QStringLiteral("<html><body>");
    if (!entreprise.isEmpty())
        page += QStringLiteral("<p><b>") + commun::texte::echapper_html(entreprise) + QStringLiteral("</b></p>");
    page += QStringLiteral("<h1>") + commun::texte::echapper_html(titre) + QStringLiteral("</h1><p>")
            + commun::texte::echapper_html(texte(client, QStringLiteral("nom"))) + QStringLiteral("</p>");
    for (const QString& ligne : corps)
        page += QStringLiteral("<p>") + commun::texte::echapper_html(ligne) + QStringLiteral("</p>");
    return page + QStringLiteral("</body></html>");
}

} // namespace

// Collects the parts in reading order and joins them at the end, so an omitted part leaves no
// stray separator. The type picks the branch: payment and unpaid types describe how the money was
// paid and end with the amount paid, others describe the goods and end with the delivery amount. A
// cheque numbered 123 without a due date gives type · mode · n° 123 · amount.
QString libelle_operation(const Enregistrement& operation)
{
    const QString type = texte(operation, config::CHAMP_TYPE_OPERATION);
    QStringList parties{type};
    // The comparison is exact apart from the outer spaces that texte removes, so a type spelled
    // differently from the config list is described as goods.
    if (config::TYPES_PAIEMENT_IMPAYE.contains(type)) {
        const QString mode = texte(operation, config::CHAMP_MODE_PAIEMENT);
        const QString numero = texte(operation, config::CHAMP_NUMERO_CHEQUE);
        const QString echeance = texte(operation, config::CHAMP_DATE_ECHEANCE);
        if (!mode.isEmpty())
            parties << mode;
        if (!numero.isEmpty())
            parties << QStringLiteral("n° ") + numero;
        if (!echeance.isEmpty())
            parties << QStringLiteral("éch. ") + dates::vers_affichage(echeance);
        parties << calculs::formater_montant(operation.valeur(config::CHAMP_MONTANT_PAYE));
    } else {
        const QString article = texte(operation, config::CHAMP_ARTICLE);
        if (!article.isEmpty())
            parties << article;
        // Presence is tested on the text of the metrage, not on its value, and the unit price
        // depends on the same test: without a metrage, neither is shown. The discount below is
        // tested as a number instead, so a discount of zero is left out.
        if (!texte(operation, config::CHAMP_METRAGE).isEmpty())
            parties << calculs::formater_nombre(operation.valeur(config::CHAMP_METRAGE)) + QStringLiteral(" × ")
                           + calculs::formater_nombre(operation.valeur(config::CHAMP_PRIX_UNITAIRE));
        if (calculs::nombre(operation.valeur(config::CHAMP_REMISE)) != 0.0)
            parties << QStringLiteral("remise ") + calculs::formater_nombre(operation.valeur(config::CHAMP_REMISE));
        parties << calculs::formater_montant(operation.valeur(config::CHAMP_MONTANT_LIVRAISON));
    }
    return parties.join(QStringLiteral(" · "));
}

// Builds the period sentence and the edition date, then leaves the page to html.
QString html_releve(const Enregistrement& client, const calculs::FicheClient&, const QString& entreprise,
                    const QString& date_debut, const QString& date_fin, const QString& date_edition)
{
    QString periode = QStringLiteral("Toutes les opérations");
    // One bound is enough to print a range, and the missing side gets a wording of its own: with
    // only an end date the text begins « Du l'origine au », with only a start date it finishes
    // with « au ce jour ». With neither, the default sentence stays.
    if (!date_debut.isEmpty() || !date_fin.isEmpty())
        periode = QStringLiteral("Du ")
                  + (date_debut.isEmpty() ? QStringLiteral("l'origine") : dates::vers_affichage(date_debut))
                  + QStringLiteral(" au ")
                  + (date_fin.isEmpty() ? QStringLiteral("ce jour") : dates::vers_affichage(date_fin));
    // Today's date is taken in ISO form, so both cases pass through the same conversion; a caller
    // gives date_edition in stored form, not already formatted.
    const QString edition = dates::vers_affichage(date_edition.isEmpty() ? dates::aujourdhui_iso() : date_edition);
    return html(QStringLiteral("Relevé de compte"), client, entreprise,
                {periode, QStringLiteral("Édité le ") + edition});
}

// Turns the document into plain lines for html: number, date, VAT rate and metrage label, then one
// line per article, then the optional texts. The number appears twice, in the title and in the
// first line.
QString html_piece(const QString& genre, const Enregistrement& client, const QList<Enregistrement>& lignes,
                   const QString& numero, const QString& date_iso, const QString& entreprise, const QString&,
                   const Valeur& tva, const QString& libelle_metrage, const QString& date_limite,
                   const QString& notes, const QString& reference, const std::optional<QString>&)
{
    const QString titre = genre == QStringLiteral("commande") ? QStringLiteral("Bon de commande")
                          : genre == QStringLiteral("retour") ? QStringLiteral("Bon de retour")
                                                              : QStringLiteral("Devis");
    QStringList corps{QStringLiteral("N° ") + numero, QStringLiteral("Date : ") + dates::vers_affichage(date_iso),
                      QStringLiteral("TVA ") + commun::nombres::texte_francais(_tva_valeur(tva), 2) + QStringLiteral(" %"),
                      libelle_metrage};
    // An article line shows quantity × unit price as factors; the product is not computed here.
    for (const Enregistrement& ligne : lignes)
        corps << texte(ligne, QStringLiteral("article")) + QStringLiteral(" · ")
                     + calculs::formater_nombre(ligne.valeur(QStringLiteral("quantite"))) + QStringLiteral(" × ")
                     + calculs::formater_nombre(ligne.valeur(QStringLiteral("prix_unitaire")));
    // The order in the braces is the printed order, and an empty text adds no paragraph.
    for (const QString& extra : {date_limite, reference, notes})
        if (!extra.isEmpty())
            corps << extra;
    return html(titre + QStringLiteral(" n° ") + numero, client, entreprise, corps);
}

// Each returned line is described by libelle_operation, so a change to that label also changes
// this page.
QString html_bon_retour(const Enregistrement& client, const QList<Enregistrement>& operations,
                        const QString& entreprise, const QString&, const Valeur&, const QString&,
                        const std::optional<QString>&)
{
    QStringList corps;
    // first() requires a non-empty list; without operations the page keeps only its title, company
    // and client.
    if (!operations.isEmpty())
        corps << QStringLiteral("N° ") + texte(operations.first(), config::CHAMP_NUMERO_BL);
    for (const Enregistrement& ligne : operations)
        corps << libelle_operation(ligne);
    return html(QStringLiteral("Bon de retour"), client, entreprise, corps);
}

} // namespace app::export_
