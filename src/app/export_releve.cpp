// Relevé de compte d'un client et libellé d'une opération sur une ligne.
#include "app/export.h"

#include "app/calculs.h"
#include "app/config.h"
#include "app/dates.h"
#include "app/export_interne.h"
#include "commun/texte.h"

#include <QDate>
#include <QStringList>

namespace app::export_ {

namespace {

constexpr double SEUIL = 0.004;

QString texte(const Enregistrement& ligne, const QString& cle)
{
    return commun::texte::nettoyer(commun::texte_valeur(ligne.valeur(cle)));
}

struct ColonneReleve {
    QString titre;
    QString largeur;
    bool droite;
};

const QList<ColonneReleve>& colonnes_releve()
{
    static const QList<ColonneReleve> colonnes = {
        {QStringLiteral("Date"), QStringLiteral("14%"), false},
        {QStringLiteral("N° BL"), QStringLiteral("8%"), false},
        {QStringLiteral("Opération"), QStringLiteral("25%"), false},
        {QStringLiteral("Statut"), QStringLiteral("11%"), false},
        {QStringLiteral("Débit (") + config::DEVISE + u')', QStringLiteral("14%"), true},
        {QStringLiteral("Crédit (") + config::DEVISE + u')', QStringLiteral("14%"), true},
        {QStringLiteral("Solde (") + config::DEVISE + u')', QStringLiteral("14%"), true}};
    return colonnes;
}

QString cellule(int position, const QString& contenu, bool droite = false, bool gras = false)
{
    QString style = QStringLiteral("padding:4px 6px; border-bottom:1px solid #d0d0d0;");
    if (position != 2)
        style += QStringLiteral(" white-space:nowrap;");
    if (droite)
        style += QStringLiteral(" text-align:right;");
    return QStringLiteral("<td width='%1' style='%2'>%3</td>")
        .arg(colonnes_releve().at(position).largeur, style,
             gras ? QStringLiteral("<b>") + contenu + QStringLiteral("</b>") : contenu);
}

QString montant_cellule(const std::optional<double>& valeur)
{
    return valeur ? _n(*valeur) : QString();
}

}  // namespace

QString libelle_operation(const Enregistrement& operation)
{
    const QString type = texte(operation, config::CHAMP_TYPE_OPERATION);
    QStringList parties{type};
    if (type == config::TYPE_LIVRAISON || type == config::TYPE_AVOIR_MARCHANDISE) {
        parties << texte(operation, config::CHAMP_ARTICLE);
        const QString metrage = calculs::formater_nombre(operation.valeur(config::CHAMP_METRAGE));
        const QString prix = calculs::formater_nombre(operation.valeur(config::CHAMP_PRIX_UNITAIRE));
        if (!metrage.isEmpty() && !prix.isEmpty())
            parties << metrage + QStringLiteral(" m × ") + prix;
        const QString genre_remise = texte(operation, config::CHAMP_TYPE_REMISE).toLower();
        const QString remise = calculs::formater_nombre(operation.valeur(config::CHAMP_REMISE));
        if (!genre_remise.isEmpty() && !remise.isEmpty())
            parties << QStringLiteral("remise ") + genre_remise + u' ' + remise;
    } else if (config::TYPES_PAIEMENT_IMPAYE.contains(type)) {
        parties << texte(operation, config::CHAMP_MODE_PAIEMENT).toLower();
        if (const QString numero = texte(operation, config::CHAMP_NUMERO_CHEQUE); !numero.isEmpty())
            parties << QStringLiteral("n° ") + numero;
        if (const QString echeance = dates::vers_affichage(operation.valeur(config::CHAMP_DATE_ECHEANCE));
            !echeance.isEmpty())
            parties << QStringLiteral("éch. ") + echeance;
    }
    parties.removeAll(QString());
    return parties.join(QStringLiteral(" · "));
}

QList<LigneReleve> lignes_releve(const calculs::FicheClient& fiche)
{
    QList<LigneReleve> lignes;
    double precedent = fiche.ouverture.solde_client;
    for (const calculs::LigneFiche& l : fiche.lignes) {
        const double ecart = l.solde_client - precedent;
        precedent = l.solde_client;
        LigneReleve ligne;
        ligne.date = dates::vers_affichage(l.operation.valeur(config::CHAMP_DATE));
        ligne.bl = texte(l.operation, config::CHAMP_NUMERO_BL);
        ligne.libelle = libelle_operation(l.operation);
        ligne.statut = texte(l.operation, QStringLiteral("statut_paiement"));
        if (ecart > SEUIL)
            ligne.debit = ecart;
        if (ecart < -SEUIL)
            ligne.credit = -ecart;
        ligne.solde = l.solde_client;
        lignes.append(ligne);
    }
    return lignes;
}

QString _m(double valeur)
{
    return interne::_echapper(calculs::formater_montant(valeur, config::DEVISE)).replace(u' ', QStringLiteral("&nbsp;"));
}

QString _n(double valeur)
{
    return commun::texte::nettoyer(interne::_echapper(calculs::formater_montant(valeur, QString())))
        .replace(u' ', QStringLiteral("&nbsp;"));
}

QString html_releve(const Enregistrement& client, const calculs::FicheClient& fiche, const QString& entreprise,
                    const QString& date_debut, const QString& date_fin, const QString& date_edition)
{
    using interne::_echapper;
    const QString edition =
        date_edition.isEmpty() ? QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy")) : date_edition;
    QString periode = QStringLiteral("Toutes les opérations");
    if (!date_debut.isEmpty() || !date_fin.isEmpty()) {
        const QString debut = dates::vers_affichage(date_debut);
        const QString fin = dates::vers_affichage(date_fin);
        periode = QStringLiteral("Du ") + (debut.isEmpty() ? QStringLiteral("l'origine") : debut) +
                  QStringLiteral(" au ") + (fin.isEmpty() ? QStringLiteral("ce jour") : fin);
    }
    QStringList contact;
    for (const QString& cle : {QStringLiteral("ville"), QStringLiteral("telephone")})
        if (const QString valeur = commun::texte_valeur(client.valeur(cle)); !valeur.isEmpty())
            contact << _echapper(valeur);

    QString corps;
    if (!date_debut.isEmpty())
        corps += QStringLiteral("<tr bgcolor='#f0f0f0'>") + cellule(0, QString()) + cellule(1, QString()) +
                 cellule(2, QStringLiteral("<i>Report à l'ouverture</i>")) + cellule(3, QString()) +
                 cellule(4, QString()) + cellule(5, QString()) +
                 cellule(6, _n(fiche.ouverture.solde_client), true, true) + QStringLiteral("</tr>");
    const QList<LigneReleve> lignes = lignes_releve(fiche);
    for (const LigneReleve& l : lignes)
        corps += QStringLiteral("<tr>") + cellule(0, _echapper(l.date)) + cellule(1, _echapper(l.bl)) +
                 cellule(2, _echapper(l.libelle)) + cellule(3, _echapper(l.statut)) +
                 cellule(4, montant_cellule(l.debit), true) + cellule(5, montant_cellule(l.credit), true) +
                 cellule(6, _n(l.solde), true, true) + QStringLiteral("</tr>");
    if (lignes.isEmpty())
        corps += QStringLiteral("<tr><td colspan='7' style='padding:10px; text-align:center;'><i>Aucune opération "
                                "sur cette période.</i></td></tr>");

    const double en_attente = fiche.cloture.instance - fiche.cloture.solde_client;
    const QString note_attente =
        en_attente > SEUIL
            ? QStringLiteral("<p style='font-size:9pt; color:#444;'>Dont ") + _m(en_attente) +
                  QStringLiteral(" de chèques, effets ou paiements remis mais pas encore encaissés (déjà déduits du "
                                 "solde ci-dessus).</p>")
            : QString();
    const double solde = fiche.cloture.solde_client;
    const QString sens = solde > SEUIL    ? QStringLiteral(" (à régler)")
                         : solde < -SEUIL ? QStringLiteral(" (en votre faveur)")
                                          : QString();

    QString entetes;
    for (int i = 0; i < colonnes_releve().size(); ++i) {
        const ColonneReleve& c = colonnes_releve().at(i);
        entetes += QStringLiteral("<th width='%1' style='background:#e4e4e4; padding:5px 6px; %2'>%3</th>")
                       .arg(c.largeur, c.droite ? QStringLiteral("text-align:right;") : QStringLiteral("text-align:left;"),
                            c.titre);
    }

    QString page = QStringLiteral("<html><body style=\"font-family:'DejaVu Sans', Arial, sans-serif; font-size:9pt;\">");
    page += interne::_ligne_entreprise(entreprise);
    page += QStringLiteral("<h2 style='margin-bottom:2px;'>Relevé de compte</h2>");
    page += QStringLiteral("<p style='margin-top:0;'><b style='font-size:12pt;'>") +
            _echapper(commun::texte_valeur(client.valeur(QStringLiteral("nom")))) + QStringLiteral("</b><br>") +
            contact.join(QStringLiteral(" · ")) + QStringLiteral("</p>");
    page += QStringLiteral("<p style='color:#444;'>") + _echapper(periode) + QStringLiteral(" — édité le ") +
            _echapper(edition) + QStringLiteral("</p>");
    page += QStringLiteral("<table width='100%' cellspacing='0' cellpadding='0' style='border-collapse:collapse;'><tr>") +
            entetes + QStringLiteral("</tr>") + corps + QStringLiteral("</table>");
    page += QStringLiteral("<p style='font-size:11pt; margin-top:14px;'><b>Solde à la clôture : ") + _m(solde) + sens +
            QStringLiteral("</b></p>");
    page += note_attente;
    return page + QStringLiteral("</body></html>");
}

}  // namespace app::export_
