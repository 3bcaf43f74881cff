// Export comptable : stock de fin de mois et calcul du mois.
#include "app/comptabilite.h"

#include "app/calculs.h"
#include "app/depot_clients.h"
#include "app/depot_parametres.h"
#include "app/export.h"
#include "app/liaison_stock.h"
#include "diagnostic.h"
#include "tavustock/depot.h"

#include <cmath>
#include <cstdio>
#include <exception>

namespace app::comptabilite {

using commun::Enregistrement;

namespace interne {

namespace {

// Le stock du poste, lu par son dépôt de données
class DepotStock : public CoteStock {
public:
    QList<Enregistrement> inventaire_periode(const QString& debut, const QString& fin) override
    {
        return tavustock::depot::inventaire_periode(debut, fin);
    }
    std::pair<QList<Enregistrement>, TotauxStock> valoriser_inventaire(const QList<Enregistrement>& lignes) override
    {
        const auto [valorisees, t] = tavustock::depot::valoriser_inventaire(lignes);
        // The totals are filled by position, so this order must follow the fields of TotauxStock.
        return {valorisees, {t.valeur, t.nb_articles, t.nb_sans_prix}};
    }
    QList<Enregistrement> lister_achats(const QString& date_debut, const QString& date_fin) override
    {
        return tavustock::depot::lister_achats(date_debut, date_fin);
    }
    QList<Enregistrement> lister_paiements_fournisseurs() override
    {
        return tavustock::depot::lister_paiements_fournisseurs();
    }
    std::optional<Enregistrement> obtenir_fournisseur(qint64 fournisseur_id) override
    {
        return tavustock::depot::obtenir_fournisseur(fournisseur_id);
    }
};

}  // namespace

// A null result means "no stock", either because the link is not ready or because a standard
// exception was caught. The month can then still be computed, as _stock_fin accepts null and
// calculer records it in stock_utilise.
std::unique_ptr<CoteStock> _stock_module()
{
    try {
        if (liaison_stock::_pret())
            return std::make_unique<DepotStock>();
    } catch (const std::exception& e) {
        // Le mois se calcule alors sans stock ; la cause reste dans les traces
        diagnostic::ajouter_ligne_trace((diagnostic::horodatage() + QStringLiteral("  export comptable : stock "
                                                                                   "inutilisable : ")
                                         + QString::fromUtf8(e.what()))
                                            .toUtf8()
                                        + "\r\n");
    }
    return nullptr;
}

// The totals come from the valuation of the full inventory, before the filter below, which only
// shortens the list of lines.
std::pair<QList<Enregistrement>, TotauxStock> _stock_fin(CoteStock* stock, const QString& debut, const QString& fin)
{
    if (!stock)
        return {};
    const auto [lignes, totaux] = stock->valoriser_inventaire(stock->inventaire_periode(debut, fin));
    QList<Enregistrement> gardees;
    // The tolerance drops residues of floating-point sums, such as 0.1 + 0.2 - 0.3, which is about
    // 5.6e-17 and not zero. The absolute value keeps negative quantities in the list.
    for (const Enregistrement& l : lignes)
        if (std::abs(calculs::nombre(l.valeur(QStringLiteral("quantite")))) > 1e-9)
            gardees.append(l);
    return {gardees, totaux};
}

double _arrondi2(double valeur)
{
    // printf arrondit sur la valeur décimale exacte du réel, moitié vers le pair
    char tampon[512];
    // 1.005 is stored slightly below its written value, so it gives 1.00, whereas multiplying by
    // 100 first could round it up. The longest double takes 309 digits before the point, which
    // fits the buffer.
    std::snprintf(tampon, sizeof tampon, "%.2f", valeur);
    return std::strtod(tampon, nullptr);
}

}  // namespace interne

using namespace interne;

// Sets the bounds first, so an impossible month throws before any data is read, then builds the
// entries, and lastly derives the totals from the entries themselves. The same resume passes
// through sales, receipts and purchases in turn.
DonneesMois calculer(int annee, int mois, const ChoixStock& choix)
{
    DonneesMois d;
    d.annee = annee;
    d.mois = mois;
    std::tie(d.debut, d.fin) = bornes_mois(annee, mois);
    d.taux_tva = export_::tva_depuis_parametre(depot::parametre(QStringLiteral("tva"), QStringLiteral("20")));

    // Owns the stock opened here and must live as long as the raw pointer below, hence its
    // declaration outside the branch. A stock supplied by the caller stays the caller's property.
    std::unique_ptr<CoteStock> du_poste;
    CoteStock* stock = nullptr;
    if (std::holds_alternative<StockAuto>(choix)) {
        du_poste = _stock_module();
        stock = du_poste.get();
    } else {
        stock = std::get<CoteStock*>(choix);
    }

    // Read once, so that sales and receipts cover the same clients.
    const QList<Enregistrement> clients = depot::lister_clients(QString(), QString(), false);
    d.ventes = _ventes(clients, d.debut, d.fin, d.taux_tva, d.resume);
    d.encaissements = _encaissements(clients, d.debut, d.fin, d.resume);
    d.achats = _achats_fournisseurs(stock, d.debut, d.fin, d.resume);
    std::tie(d.stock, d.stock_totaux) = _stock_fin(stock, d.debut, d.fin);

    // Adds one side of the lines on a given account, an empty side counting as zero. An empty
    // retenue keeps all the lines of the account.
    const auto somme = [](const QList<LigneEcriture>& lignes, const QString& cle, bool debit,
                          const std::function<bool(const LigneEcriture&)>& retenue = {}) {
        const QString numero = compte(cle);
        double total = 0.0;
        for (const LigneEcriture& l : lignes)
            if (l.compte == numero && (!retenue || retenue(l)))
                total += (debit ? l.debit : l.credit).value_or(0.0);
        return _arrondi2(total);
    };
    // Returns are debited to sales, so 1000.00 invoiced and 200.00 returned give 800.00; financial
    // credit notes sit in remises_ht instead. The difference is rounded again because two rounded
    // numbers may not subtract exactly: 0.3 - 0.1 gives 0.19999999999999998.
    d.totaux.ventes_ht = _arrondi2(somme(d.ventes, QStringLiteral("ventes"), false)
                                   - somme(d.ventes, QStringLiteral("ventes"), true));
    // Here both returns and financial credit notes are deducted, since both debit this account.
    d.totaux.tva_collectee = _arrondi2(somme(d.ventes, QStringLiteral("tva_collectee"), false)
                                       - somme(d.ventes, QStringLiteral("tva_collectee"), true));
    d.totaux.remises_ht = somme(d.ventes, QStringLiteral("remises"), true);
    // Relies on the labels written by _ventes. Cancelled invoices match as well, but their debit
    // is 0.0.
    d.totaux.factures_ttc = somme(d.ventes, QStringLiteral("clients"), true, [](const LigneEcriture& l) {
        return l.libelle.contains(QStringLiteral("Facture")) || l.libelle.contains(QStringLiteral("sans n°"));
    });
    d.totaux.stock = _arrondi2(d.stock_totaux.valeur);
    // Tells a month computed without stock from one whose stock is worth zero.
    d.stock_utilise = stock != nullptr;
    return d;
}

}  // namespace app::comptabilite
