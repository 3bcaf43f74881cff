// Export comptable : achats et paiements aux fournisseurs (journaux d'achats, de banque et de caisse).
#include "app/comptabilite.h"

#include "app/calculs.h"
#include "commun/texte.h"

#include <QHash>

#include <algorithm>
#include <cmath>

namespace app::comptabilite::interne {

using commun::Enregistrement;

namespace {

// One purchase entry in the making: the lines that share supplier, date and reference add up here
// and become a single piece. The first three fields form the key; `centimes` stays HT or TTC as
// typed until the entry is written.
struct Groupe {
    qint64 fournisseur_id = 0;
    QString date;
    QString reference;
    qint64 centimes = 0;
};

QString texte_de(const Enregistrement& e, const QString& champ)
{
    return commun::texte_valeur(e.valeur(champ)).trimmed();
}

qint64 arrondi(double centimes)
{
    // With the default rounding mode a half goes to the even neighbour: 2.5 gives 2 and 3.5 gives
    // 4.
    return static_cast<qint64>(std::nearbyint(centimes));
}

}  // namespace

// Purchases are grouped and posted first, then the payments, all into one `Journal` that is sorted
// at the end. The same pass fills the purchase and payment counters of `resume`.
QList<LigneEcriture> _achats_fournisseurs(CoteStock* stock, const QString& debut, const QString& fin,
                                          ResumeMois& resume)
{
    Journal journal;
    if (!stock)
        return journal.lignes;
    const bool ttc = achats_saisis_ttc();
    const double taux = taux_tva_achats();

    // Suppliers already read during this call, so that a supplier with many entries is fetched
    // once. An unknown id is kept too, under the name "?" with no ICE.
    QHash<qint64, std::pair<QString, QString>> fournisseurs;
    const auto fournisseur = [&](qint64 fid) {
        if (!fournisseurs.contains(fid)) {
            const std::optional<Enregistrement> f = stock->obtenir_fournisseur(fid);
            fournisseurs.insert(fid, f ? std::pair{f->valeur(QStringLiteral("nom")).toString(),
                                                   f->valeur(QStringLiteral("ice")).toString()}
                                       : std::pair{QStringLiteral("?"), QString()});
        }
        return fournisseurs.value(fid);
    };

    QList<Groupe> groupes;
    for (const Enregistrement& achat : stock->lister_achats(debut, fin)) {
        const Groupe cle{achat.valeur(QStringLiteral("fournisseur_id")).toLongLong(),
                         achat.valeur(QStringLiteral("date_achat")).toString(), texte_de(achat, QStringLiteral("reference"))};
        // An empty reference counts as a value like any other: two purchases without reference
        // from one supplier on the same day end up in the same piece.
        auto it = std::find_if(groupes.begin(), groupes.end(), [&](const Groupe& g) {
            return g.fournisseur_id == cle.fournisseur_id && g.date == cle.date && g.reference == cle.reference;
        });
        if (it == groupes.end()) {
            groupes.append(cle);
            it = std::prev(groupes.end());
        }
        // Each line is rounded to centimes before it is added, so the group total is the sum of
        // the rounded lines.
        it->centimes += _cent(calculs::nombre(achat.valeur(QStringLiteral("quantite")))
                              * calculs::nombre(achat.valeur(QStringLiteral("prix_unitaire"))));
    }
    // The purchases arrive newest first; this puts the groups in ascending order of date, then
    // reference. Being stable, it leaves groups equal on both, such as two suppliers on one day,
    // in their order of arrival.
    std::stable_sort(groupes.begin(), groupes.end(), [](const Groupe& a, const Groupe& b) {
        if (const int c = commun::texte::comparer_points_de_code(a.date, b.date); c != 0)
            return c < 0;
        return commun::texte::comparer_points_de_code(a.reference, b.reference) < 0;
    });
    for (const Groupe& g : std::as_const(groupes)) {
        qint64 ht = g.centimes;
        qint64 brut = g.centimes;
        // At 20 %, a TTC total of 10001 gives ht = 8334 (from 8334.17) and tva = 1667; an HT total
        // of 10000 gives brut = 12000 and tva = 2000.
        if (ttc)
            ht = taux > 0.0 ? arrondi(double(brut) / (1.0 + taux / 100.0)) : brut;
        else
            brut = arrondi(double(ht) * (1.0 + taux / 100.0));
        // The VAT is taken as the difference, not rounded on its own, so that ht + tva equals brut
        // to the centime and the piece balances.
        const qint64 tva = brut - ht;
        const auto [nom, ice] = fournisseur(g.fournisseur_id);
        // A zero VAT movement is dropped by `piece`. A date that `_iso` cannot read makes it throw
        // as soon as one movement is not zero, which ends the whole calculation.
        journal.piece(_iso(g.date), JOURNAL_ACHATS, g.reference, nom, ice,
                      g.reference.isEmpty() ? QStringLiteral("Achat")
                                            : QStringLiteral("Achat (réf. ") + g.reference + QStringLiteral(")"),
                      {{QStringLiteral("achats"), ht, 0},
                       {QStringLiteral("tva_recuperable"), tva, 0},
                       {QStringLiteral("fournisseurs"), 0, brut}});
        resume.achats_ht += ht;
        resume.tva_recuperable += tva;
        resume.achats_ttc += brut;
    }

    const QString effet = QStringLiteral("Effet");
    // The list covers all dates, so the month is chosen here. An "Effet" can give two pieces:
    // handed over on 10 March and debited on 10 May, it moves the debt to `effets_a_payer` in
    // March and takes the money from `banque` in May.
    for (const Enregistrement& p : stock->lister_paiements_fournisseurs()) {
        const qint64 m = _cent(p.valeur(QStringLiteral("montant")));
        // Unreadable amounts also come out of `_cent` as 0 and are skipped here.
        if (m == 0)
            continue;
        const auto [nom, ice] = fournisseur(p.valeur(QStringLiteral("fournisseur_id")).toLongLong());
        const QString mode = texte_de(p, QStringLiteral("mode"));
        const QString numero = texte_de(p, QStringLiteral("numero"));
        const QString titre = !numero.isEmpty() ? mode + QStringLiteral(" n° ") + numero
                              : !mode.isEmpty() ? mode
                                                : QStringLiteral("Règlement");
        const QString date = _iso(p.valeur(QStringLiteral("date_paiement")));
        // ISO dates compare as text in calendar order, both bounds included. A payment whose date
        // is unreadable is left out without an error.
        if (!date.isEmpty() && date >= debut && date <= fin) {
            // The mode is compared exactly. Whatever is neither "Espèces" nor "Effet", an empty
            // mode included, is posted to the bank.
            if (mode == QStringLiteral("Espèces"))
                journal.piece(date, JOURNAL_CAISSE, numero, nom, ice, QStringLiteral("Paiement ") + titre.toLower(),
                              {{QStringLiteral("fournisseurs"), m, 0}, {QStringLiteral("caisse"), 0, m}});
            else if (mode == effet)
                journal.piece(date, JOURNAL_BANQUE, numero, nom, ice, titre + QStringLiteral(" remis au fournisseur"),
                              {{QStringLiteral("fournisseurs"), m, 0}, {QStringLiteral("effets_a_payer"), 0, m}});
            else
                journal.piece(date, JOURNAL_BANQUE, numero, nom, ice, QStringLiteral("Paiement ") + titre,
                              {{QStringLiteral("fournisseurs"), m, 0}, {QStringLiteral("banque"), 0, m}});
            // Counted at the payment date only; the later debit of an "Effet" settles the same
            // payment and must not add to it again.
            resume.paye_fournisseurs += m;
        }
        const QString debit = _iso(p.valeur(QStringLiteral("date_debit")));
        // Tested apart from the payment date, because the debit may fall in this month for an
        // "Effet" handed over in an earlier one.
        if (mode == effet && !debit.isEmpty() && debit >= debut && debit <= fin)
            journal.piece(debit, JOURNAL_BANQUE, numero, nom, ice, titre + QStringLiteral(" débité"),
                          {{QStringLiteral("effets_a_payer"), m, 0}, {QStringLiteral("banque"), 0, m}});
    }
    journal.trier();
    return journal.lignes;
}

}  // namespace app::comptabilite::interne
