// Remise en accord des mouvements liés avec les opérations client : ce que le
// lien immédiat n'a pas pu faire (stock absent, écriture échouée, base
// restaurée, dépôt ou article créé après coup) est rattrapé ici.
#include "app/liaison_stock.h"

#include "app/base_donnees.h"
#include "app/depot_interne.h"
#include "commun/texte.h"
#include "tavustock/base_donnees.h"
#include "tavustock/config.h"
#include "tavustock/depot.h"

#include <QFileInfo>
#include <QHash>

namespace app::liaison_stock {

namespace stock = tavustock::depot;

namespace {

// Cache d'une passe : nom sans blancs aux bouts et replié -> ligne ou rien,
// les absences comprises.
class Cache {
public:
    explicit Cache(std::optional<Enregistrement> (*chercher)(const QString&)) : chercher_(chercher) {}
    std::optional<Enregistrement> ligne(const QString& nom)
    {
        const QString cle = commun::texte::replier_casse(commun::texte::nettoyer(nom));
        if (cle.isEmpty())
            return std::nullopt;
        const auto trouve = lignes_.constFind(cle);
        if (trouve != lignes_.constEnd())
            return *trouve;
        return *lignes_.insert(cle, chercher_(nom));
    }

private:
    std::optional<Enregistrement> (*chercher_)(const QString&);
    QHash<QString, std::optional<Enregistrement>> lignes_;
};

// Le lien immédiat ne compare pas les notes ; le jour seulement quand
// l'opération en a un.
stock::EtatMouvementLie etat_du_mouvement(const Enregistrement& m, bool avec_date)
{
    stock::EtatMouvementLie etat = stock::etat_mouvement_lie(m);
    etat.notes.clear();
    if (!avec_date)
        etat.date.clear();
    return etat;
}

qint64 id_de(const Enregistrement& ligne) { return ligne.valeur(QStringLiteral("id")).toLongLong(); }

}  // namespace

int reconcilier()
{
    if (!base_donnees::connexion_principale_ouverte() && !QFileInfo::exists(config::FICHIER_BASE()))
        return 0;
    if (!_pret())
        return 0;

    // Lien -> mouvement, dans l'ordre des ids ; un lien répété garde sa place
    // et prend la dernière ligne.
    QStringList ordre;
    QHash<QString, Enregistrement> lies;
    for (const Enregistrement& m : tavustock::base_donnees::connexion().enregistrements(
             QStringLiteral("SELECT * FROM mouvements WHERE ref_externe LIKE ? ORDER BY id"),
             {PREFIXE_REF + QStringLiteral("%")})) {
        const QString ref = commun::texte_valeur(m.valeur(QStringLiteral("ref_externe")));
        if (!lies.contains(ref))
            ordre.append(ref);
        lies.insert(ref, m);
    }

    Cache articles(&stock::article_par_nom);
    Cache depots(&stock::depot_par_nom);
    int corrections = 0;
    for (const Enregistrement& operation :
         base_donnees::connexion().enregistrements(QStringLiteral("SELECT * FROM operations"))) {
        const qint64 id = id_de(operation);
        const std::optional<Enregistrement> mouvement =
            lies.contains(_ref(id)) ? std::optional(lies.take(_ref(id))) : std::nullopt;

        // Les règles du lien immédiat : seules les livraisons et avoirs
        // marchandise qui nomment un dépôt et un article connus du stock.
        const LienVoulu lien = _lien_voulu(operation);
        const auto article = lien.source.isEmpty() ? std::nullopt : articles.ligne(lien.article);
        const auto depot = article ? depots.ligne(lien.source) : std::nullopt;
        const double quantite = article && depot ? lien.quantite() : 0.0;

        if (quantite > 0.0) {
            const QString date = commun::texte_valeur(operation.valeur(config::CHAMP_DATE)).left(10);
            const stock::EtatMouvementLie voulu{_type_mouvement(lien.type_operation), id_de(*article),
                                                id_de(*depot), quantite, date, QString()};
            if (mouvement && etat_du_mouvement(*mouvement, !date.isEmpty()) == voulu)
                continue;
        } else if (!mouvement) {
            continue;
        }
        // « x » : le lien est appelé même sans dépôt, pour retirer le mouvement.
        const QString source = commun::texte_valeur(operation.valeur(config::CHAMP_SOURCE));
        depot::interne::_repercuter_sur_stock(id, operation.valeur(QStringLiteral("client_id")).toLongLong(), operation,
                                              source.isEmpty() ? QStringLiteral("x") : source);
        ++corrections;
    }

    // Ce qui reste n'a plus d'opération.
    for (const QString& ref : ordre) {
        if (!lies.contains(ref))
            continue;
        stock::synchroniser_mouvement_lie(ref, tavustock::config::MOUVEMENT_SORTIE, std::nullopt, std::nullopt, 0.0);
        ++corrections;
    }
    return corrections;
}

int reconcilier_sans_erreur()
{
    try {
        return reconcilier();
    } catch (...) {
        // Rien n'est perdu : la remise en accord suivante reprend chaque opération.
        return 0;
    }
}

}  // namespace app::liaison_stock
