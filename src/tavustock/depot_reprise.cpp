// Réparations du stock entre postes : le stock que rien n'explique devient des
// ajustements d'inventaire sur le principal ; un doublon reçu d'une livraison
// est retiré.
#include "tavustock/depot.h"
#include "tavustock/depot_interne.h"

#include "app/dates.h"
#include "commun/nombres.h"
#include "tavustock/base_donnees.h"
#include "tavustock/config.h"

#include <cmath>

namespace tavustock::depot {

using commun::sqlite::TransactionEcriture;
namespace cfg = tavustock::config;

namespace {

// Un écart de 0,0005 ou moins n'est qu'un reste de calcul.
constexpr double SEUIL_ECART = 0.0005;

CoupleStock couple_de(const commun::sqlite::Ligne& l)
{
    return {l.valeur(QStringLiteral("article_id")).toLongLong(), l.valeur(QStringLiteral("depot_id")).toLongLong()};
}

// Jour de la reprise : le premier import du journal, sinon le premier
// mouvement, sinon aujourd'hui.
QString date_de_reprise(Connexion& conn)
{
    for (const QString& sql : {QStringLiteral("SELECT MIN(horodatage) FROM journal WHERE action = 'Import'"),
                               QStringLiteral("SELECT MIN(date_mouvement) FROM mouvements")}) {
        const QString premier = commun::texte_valeur(conn.valeur(sql));
        if (!premier.isEmpty())
            return premier.left(10);
    }
    return app::dates::aujourdhui_iso();
}

}  // namespace

std::map<CoupleStock, double> stock_sans_mouvement()
{
    Connexion& conn = base_donnees::connexion();
    std::map<CoupleStock, double> explique;
    for (const auto& l : conn.lignes(QStringLiteral("SELECT article_id, depot_id, type_mouvement, quantite "
                                                    "FROM mouvements WHERE COALESCE(supprime_le, '') = ''")))
        explique[couple_de(l)] +=
            _effet(l.valeur(QStringLiteral("type_mouvement")).toString(), nombre(l.valeur(QStringLiteral("quantite"))));
    // Un achat met sa quantité en stock sans mouvement.
    for (const auto& l : conn.lignes(QStringLiteral("SELECT article_id, depot_id, quantite FROM achats")))
        explique[couple_de(l)] += nombre(l.valeur(QStringLiteral("quantite")));

    std::map<CoupleStock, double> ecarts;
    for (const auto& l : conn.lignes(QStringLiteral("SELECT article_id, depot_id, quantite FROM stock"))) {
        const CoupleStock couple = couple_de(l);
        double attendu = 0.0;
        if (const auto trouve = explique.find(couple); trouve != explique.end()) {
            attendu = trouve->second;
            explique.erase(trouve);
        }
        const double ecart = nombre(l.valeur(QStringLiteral("quantite"))) - attendu;
        if (std::fabs(ecart) > SEUIL_ECART)
            ecarts[couple] = commun::nombres::arrondir(ecart, 4);
    }
    return ecarts;
}

int reprendre_stock_sans_mouvement()
{
    Connexion& conn = base_donnees::connexion();
    // Mesure et reprise dans la même transaction : rien ne change entre les deux.
    TransactionEcriture transaction(conn);
    const std::map<CoupleStock, double> ecarts = stock_sans_mouvement();
    if (ecarts.empty()) {
        transaction.valider();
        return 0;
    }
    const QString date = date_de_reprise(conn);
    const QString horodatage = _maintenant();
    // Le stock n'est pas touché : les mouvements expliquent ce qu'il tient déjà.
    for (const auto& [couple, ecart] : ecarts) {
        const qint64 id = _inserer_mouvement(conn, date, couple.first, couple.second, cfg::MOUVEMENT_INVENTAIRE, ecart,
                                             NOTE_REPRISE_STOCK, QString(), QString(), horodatage);
        _journaliser(QStringLiteral("Inventaire"), QStringLiteral("mouvement"), id,
                     NOTE_REPRISE_STOCK + QStringLiteral(" : ") + _general_signe(ecart) + QStringLiteral(" (") +
                         _texte_couple(couple.first, couple.second) + QStringLiteral(")"));
    }
    const auto resultat = static_cast<int>(ecarts.size());
    transaction.valider();
    return resultat;
}

bool retirer_doublon_mouvement(qint64 mouvement_id)
{
    Connexion& conn = base_donnees::connexion();
    TransactionEcriture transaction(conn);
    const auto ligne = conn.premiere_ligne(QStringLiteral("SELECT * FROM mouvements WHERE id = ?"), {mouvement_id});
    if (!ligne || !commun::texte_valeur(ligne->valeur(QStringLiteral("ref_externe"))).isEmpty()) {
        transaction.valider();
        return false;
    }
    // Un mouvement déjà supprimé n'a plus d'effet à reprendre.
    if (commun::texte_valeur(ligne->valeur(QStringLiteral("supprime_le"))).isEmpty())
        _ajuster_stock(conn, ligne->valeur(QStringLiteral("article_id")).toLongLong(),
                       ligne->valeur(QStringLiteral("depot_id")).toLongLong(),
                       -_effet(ligne->valeur(QStringLiteral("type_mouvement")).toString(),
                               nombre(ligne->valeur(QStringLiteral("quantite")))));
    conn.executer(QStringLiteral("DELETE FROM mouvements WHERE id = ?"), {mouvement_id});
    _journaliser(QStringLiteral("Suppression"), QStringLiteral("mouvement"), mouvement_id,
                 QStringLiteral("Doublon d'une livraison TavuClient retiré (stock rectifié)"));
    transaction.valider();
    return true;
}

}  // namespace tavustock::depot
