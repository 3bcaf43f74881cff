// Contrôle du stock d'une livraison ou d'un BL avant l'enregistrement : lu
// seulement, jamais bloquant.
#include "app/liaison_stock.h"

#include "commun/texte.h"
#include "tavustock/depot.h"

#include <QHash>

#include <cmath>

namespace app::liaison_stock {

namespace stock = tavustock::depot;

namespace {

// Un manque doit dépasser le disponible de plus que cette marge.
constexpr double TOLERANCE = 1e-9;

// These texts are compared again in problemes_bon, so both sides must share the same constants.
const QString STATUT = QStringLiteral("statut");
const QString INDISPONIBLE = QStringLiteral("indisponible");
const QString ARTICLE_INCONNU = QStringLiteral("article_inconnu");
const QString EMPLACEMENT_INCONNU = QStringLiteral("emplacement_inconnu");
const QString STOCK_INSUFFISANT = QStringLiteral("stock_insuffisant");

using Couple = QPair<qint64, qint64>;

Enregistrement statut(const QString& valeur) { return Enregistrement{{STATUT, valeur}}; }

qint64 id_de(const Enregistrement& ligne) { return ligne.valeur(QStringLiteral("id")).toLongLong(); }

// Article first, then depot: the same order as the pairs built from _cibles, otherwise the
// comparisons and hash lookups would miss.
Couple couple_du_mouvement(const Enregistrement& mouvement)
{
    return {mouvement.valeur(QStringLiteral("article_id")).toLongLong(),
            mouvement.valeur(QStringLiteral("depot_id")).toLongLong()};
}

// Signed change that the movement made to the stock, negative for a sortie; subtracting it undoes
// the movement.
double effet_du_mouvement(const Enregistrement& mouvement)
{
    return stock::_effet(mouvement.valeur(QStringLiteral("type_mouvement")).toString(),
                         stock::nombre(mouvement.valeur(QStringLiteral("quantite"))));
}

// Tests presence rather than content, so a field absent from the result stays distinct from an
// empty one.
std::optional<QString> texte_ou_rien(const Enregistrement& resultat, const QString& champ)
{
    if (!resultat.contient(champ))
        return std::nullopt;
    return commun::texte_valeur(resultat.valeur(champ));
}

std::optional<double> nombre_ou_rien(const Enregistrement& resultat, const QString& champ)
{
    if (!resultat.contient(champ))
        return std::nullopt;
    return resultat.valeur(champ).toDouble();
}

// Used for grouping keys only; the names given back keep their own spelling.
QString plier(const Enregistrement& resultat, const QString& champ)
{
    return commun::texte::replier_casse(commun::texte_valeur(resultat.valeur(champ)));
}

}  // namespace

Enregistrement verifier_livraison(const QString& article, const QString& source, const Valeur& quantite,
                                  std::optional<qint64> operation_id, const QString& type_operation)
{
    if (!_pret())
        return statut(INDISPONIBLE);
    const Cibles cibles = _cibles(article, source);
    // The article is tested first: when both names are unknown, only the article is reported.
    if (!cibles.article)
        return statut(ARTICLE_INCONNU);
    if (!cibles.depot)
        return statut(EMPLACEMENT_INCONNU);

    const double q = std::fabs(stock::nombre(quantite));
    const Couple couple{id_de(*cibles.article), id_de(*cibles.depot)};
    double disponible = stock::stock_article(couple.first, couple.second);
    if (operation_id) {
        // Ce que l'opération a déjà pris (ou rendu) ici compte comme disponible.
        const auto lie = stock::mouvement_lie(_ref(*operation_id));
        // Only a movement on the same article and depot is given back; what was taken from another
        // depot does not help this one. With 10 left after a sortie of 4, the effect is -4 and 10
        // - (-4) gives 14 available.
        if (lie && couple_du_mouvement(*lie) == couple)
            disponible -= effet_du_mouvement(*lie);
    }
    // A return brings goods in, so it can never be short. The margin absorbs floating-point noise:
    // 0.1 + 0.2 asked from 0.3 is not a shortage.
    const bool manque = type_operation != config::TYPE_AVOIR_MARCHANDISE && q > disponible + TOLERANCE;
    return Enregistrement{
        {STATUT, manque ? STOCK_INSUFFISANT : QStringLiteral("ok")},
        {QStringLiteral("disponible"), disponible},
        {QStringLiteral("unite"), cibles.article->valeur(QStringLiteral("unite"))},
        {QStringLiteral("quantite"), q},
        {QStringLiteral("article"), cibles.article->valeur(QStringLiteral("nom"))},
        {QStringLiteral("emplacement"), cibles.depot->valeur(QStringLiteral("nom"))},
    };
}

QList<Enregistrement> analyser_bon(const QList<Enregistrement>& lignes, const QList<qint64>& ids_existants)
{
    QList<Enregistrement> resultats;
    if (!_pret()) {
        // One result per line even here, so that positions still match those of the input.
        for (qsizetype i = 0; i < lignes.size(); ++i)
            resultats.append(statut(INDISPONIBLE));
        return resultats;
    }

    // Les mouvements des lignes déjà enregistrées seront refaits : défaits ici.
    QHash<Couple, double> rendu;
    // Effects add up per pair, starting from 0: two sorties of 4 and 3 on the same pair give back
    // 7.
    for (const qint64 id : ids_existants) {
        const auto lie = stock::mouvement_lie(_ref(id));
        if (lie)
            rendu[couple_du_mouvement(*lie)] -= effet_du_mouvement(*lie);
    }

    // Quantity already asked for by the lines read so far, per article and depot; the order of the
    // lines therefore decides which one runs short.
    QHash<Couple, double> pris;
    for (const Enregistrement& ligne : lignes) {
        const QString article = commun::texte::nettoyer(commun::texte_valeur(ligne.valeur(QStringLiteral("article"))));
        const QString source = commun::texte::nettoyer(commun::texte_valeur(ligne.valeur(QStringLiteral("source"))));
        const double q = std::fabs(stock::nombre(ligne.valeur(QStringLiteral("quantite"))));
        // Tested before the source, so a line with neither article nor source is "vide", not
        // "sans_source". Lines that leave through one of these early exits add nothing to pris.
        if (article.isEmpty() || q <= 0.0) {
            resultats.append(statut(QStringLiteral("vide")));
            continue;
        }
        if (source.isEmpty()) {
            resultats.append(statut(QStringLiteral("sans_source")));
            continue;
        }
        const Cibles cibles = _cibles(article, source);
        if (!cibles.article) {
            // The stock has no name to offer here, so the cleaned input names are returned.
            resultats.append(Enregistrement{{STATUT, ARTICLE_INCONNU},
                                            {QStringLiteral("article"), article},
                                            {QStringLiteral("emplacement"), source}});
            continue;
        }
        if (!cibles.depot) {
            resultats.append(Enregistrement{{STATUT, EMPLACEMENT_INCONNU},
                                            {QStringLiteral("article"), cibles.article->valeur(QStringLiteral("nom"))},
                                            {QStringLiteral("emplacement"), source}});
            continue;
        }
        const Couple couple{id_de(*cibles.article), id_de(*cibles.depot)};
        // The same for every line of a pair, as nothing is written during the analysis.
        const double initial = stock::stock_article(couple.first, couple.second) + rendu.value(couple, 0.0);
        const double avant = initial - pris.value(couple, 0.0);
        // Must stay between avant and apres. With 10 in stock and lines of 6 then 5, the first
        // goes from 10 to 4, the second from 4 to -1: it is short, with necessaire at 11. A short
        // line still counts, so later lines of that pair are short too.
        pris[couple] += q;
        const double apres = initial - pris[couple];
        resultats.append(Enregistrement{
            {STATUT, apres < -TOLERANCE ? STOCK_INSUFFISANT : QStringLiteral("ok")},
            {QStringLiteral("avant"), avant},
            {QStringLiteral("apres"), apres},
            {QStringLiteral("initial"), initial},
            {QStringLiteral("necessaire"), pris[couple]},
            {QStringLiteral("unite"), cibles.article->valeur(QStringLiteral("unite"))},
            {QStringLiteral("article"), cibles.article->valeur(QStringLiteral("nom"))},
            {QStringLiteral("emplacement"), cibles.depot->valeur(QStringLiteral("nom"))},
        });
    }
    return resultats;
}

QList<ProblemeStock> problemes_bon(const QList<Enregistrement>& analyse)
{
    QList<ProblemeStock> problemes;
    // Holds positions in problemes rather than pointers, because an append may move the elements.
    QHash<QString, qsizetype> par_cle;
    for (qsizetype i = 0; i < analyse.size(); ++i) {
        const Enregistrement& resultat = analyse[i];
        const QString genre = commun::texte_valeur(resultat.valeur(STATUT));
        // Séparateur qu'aucun nom ne contient.
        const QChar sep(0x1F);
        // The key decides what merges: an unknown article is one problem whatever its depots, an
        // unknown depot one problem whatever its articles, while a shortage needs both names to
        // match. Other statuses are skipped.
        QString cle;
        if (genre == ARTICLE_INCONNU)
            cle = genre + sep + plier(resultat, QStringLiteral("article"));
        else if (genre == EMPLACEMENT_INCONNU)
            cle = genre + sep + plier(resultat, QStringLiteral("emplacement"));
        else if (genre == STOCK_INSUFFISANT)
            cle = genre + sep + plier(resultat, QStringLiteral("article")) + sep +
                  plier(resultat, QStringLiteral("emplacement"));
        else
            continue;

        auto trouve = par_cle.constFind(cle);
        if (trouve == par_cle.constEnd()) {
            ProblemeStock nouveau;
            nouveau.genre = genre;
            nouveau.article = texte_ou_rien(resultat, QStringLiteral("article"));
            nouveau.emplacement = texte_ou_rien(resultat, QStringLiteral("emplacement"));
            nouveau.initial = nombre_ou_rien(resultat, QStringLiteral("initial"));
            nouveau.unite = texte_ou_rien(resultat, QStringLiteral("unite"));
            // The size is read before the append, so it is the index that the new problem is about
            // to take.
            trouve = par_cle.insert(cle, problemes.size());
            problemes.append(nouveau);
        }
        ProblemeStock& probleme = problemes[*trouve];
        // Skipped lines still count in the numbering, so the analysis must be passed whole and in
        // order.
        probleme.lignes.append(static_cast<int>(i + 1));
        // Each result already carries a running total, so the last one replaces the others instead
        // of being added: 11 then 14 gives 14. It includes earlier lines that were still "ok" and
        // are not listed in lignes.
        if (genre == STOCK_INSUFFISANT)
            probleme.necessaire = nombre_ou_rien(resultat, QStringLiteral("necessaire"));
    }
    return problemes;
}

}  // namespace app::liaison_stock
