// Livraisons des devis et bons de commande : ce que chaque BL a livré sur
// chaque ligne, et ce qui revient aux pièces quand un BL disparaît.
#include "app/pieces.h"

#include "app/base_donnees.h"
#include "app/calculs.h"
#include "app/config.h"
#include "app/dates.h"
#include "app/depot_journal.h"
#include "app/depot_operations.h"
#include "commun/nombres.h"
#include "commun/sqlite.h"
#include "commun/texte.h"

#include <cmath>

namespace app::pieces {

namespace {

using commun::sqlite::TransactionEcriture;

QString texte_de(const Enregistrement& e, const QString& cle)
{
    return commun::texte_valeur(e.valeur(cle));
}

// Rang de ligne d'une clé : entier, réel entier ou texte d'un entier.
std::optional<qint64> rang(const Valeur& cle, qsizetype nb_lignes)
{
    // Stays empty when the key cannot be read as an integer, which gives the same result as a rank
    // out of range.
    std::optional<qint64> r;
    switch (commun::genre(cle)) {
    case commun::Genre::Entier:
        r = cle.toLongLong();
        break;
    case commun::Genre::Reel: {
        const double x = cle.toDouble();
        // 2.0 is accepted as rank 2, while 2.5 is refused rather than truncated to a neighbouring
        // line.
        if (std::isfinite(x) && x == std::trunc(x) && std::abs(x) < 9.0e15)
            r = static_cast<qint64>(x);
        break;
    }
    case commun::Genre::Texte:
        r = commun::nombres::lire_entier(cle.toString());
        break;
    default:
        break;
    }
    // For 3 lines, only ranks 0 to 2 pass. Callers index the list directly with the result and
    // rely on this check.
    if (!r || *r < 0 || *r >= nb_lignes)
        return std::nullopt;
    return r;
}

// The comparison is exact: `numero` must already be cleaned, as normaliser_lignes has done for the
// stored numbers.
bool livre_par(const Enregistrement& ligne, const QString& numero)
{
    for (const Enregistrement& l : livraisons_de(ligne))
        if (texte_de(l, QStringLiteral("bl")) == numero)
            return true;
    return false;
}

bool livre_par(const QList<Enregistrement>& lignes, const QString& numero)
{
    for (const Enregistrement& ligne : lignes)
        if (livre_par(ligne, numero))
            return true;
    return false;
}

// Replaces the whole list but leaves `livre` as it was. Until normaliser_lignes runs again, the
// delivered and remaining quantities of the line are out of date.
void definir_livraisons(Enregistrement& ligne, const QList<Enregistrement>& livraisons)
{
    QVariantList liste;
    for (const Enregistrement& l : livraisons)
        liste.append(QVariant::fromValue(l));
    ligne.definir(QStringLiteral("livraisons"), liste);
}

// Réécrit lignes, statut et BL liés de la pièce, avec sa ligne de journal, en
// une transaction.
void ecrire_livraisons(const Enregistrement& piece, const QList<Enregistrement>& lignes, const QString& statut,
                       const QString& numeros_bl, qint64 client_id, const QString& detail)
{
    const qint64 id = piece.valeur(QStringLiteral("id")).toLongLong();
    auto& conn = base_donnees::connexion();
    TransactionEcriture tx(conn);
    // `modifie_le` is renewed with the rest because the exchange between machines keeps the most
    // recent version of a piece; without it, this change would not replace the copy held
    // elsewhere.
    conn.executer(QStringLiteral("UPDATE pieces SET lignes = ?, statut = ?, numero_bl = ?, modifie_le = ? WHERE id = ?"),
                  {lignes_en_json(lignes), statut, numeros_bl, interne::_maintenant(), id});
    interne::_journal(QStringLiteral("Modification"), id, client_id, detail);
    // Comes after both writes, so that the change and its journal line are validated together.
    tx.valider();
}

// Ends right after "BL n° ": callers append the BL number and the new status.
QString en_tete_journal(const Enregistrement& piece)
{
    const QString genre = texte_de(piece, QStringLiteral("genre"));
    return GENRES.valeur(genre, genre) + QStringLiteral(" n° ") + texte_de(piece, QStringLiteral("numero")) +
           QStringLiteral(" : BL n° ");
}

}  // namespace

namespace interne {

// Blank entries disappear and a number already present is not added again: "12, ,15" with "15"
// gives "12, 15". An empty `numero` just returns the cleaned list.
QString _ajouter_numero_bl(const QString& numeros, const QString& numero)
{
    QStringList elements;
    for (const QString& e : numeros.split(u','))
        if (const QString propre = commun::texte::nettoyer(e); !propre.isEmpty())
            elements.append(propre);
    const QString nouveau = commun::texte::nettoyer(numero);
    if (!nouveau.isEmpty() && !elements.contains(nouveau))
        elements.append(nouveau);
    return elements.join(QStringLiteral(", "));
}

}  // namespace interne

// lister leaves deleted pieces out by default; est_ouverte then parses the lines of each remaining
// piece that is not closed.
QList<Enregistrement> a_livrer(qint64 client_id)
{
    QList<Enregistrement> ouvertes;
    for (const Enregistrement& piece : lister({.client_id = client_id}))
        if (est_ouverte(piece))
            ouvertes.append(piece);
    return ouvertes;
}

QList<LigneBonPreremplie> lignes_pour_livraison(const QList<std::pair<Enregistrement, QuantitesParLigne>>& choix)
{
    QList<LigneBonPreremplie> resultat;
    for (const auto& [piece, quantites] : choix) {
        // Ranks are resolved against the normalised lines, the same list that
        // enregistrer_livraison will index later.
        const QList<Enregistrement> lignes = lignes_de(piece);
        for (const auto& [cle, valeur] : quantites) {
            const double quantite = calculs::nombre(valeur);
            const auto r = rang(cle, lignes.size());
            if (quantite <= 0.0 || !r)
                continue;
            const Enregistrement& ligne = lignes[*r];
            LigneBonPreremplie l;
            l.article = texte_de(ligne, QStringLiteral("article"));
            l.activite = texte_de(ligne, QStringLiteral("activite"));
            // The chosen quantity is taken as is and is not limited to what remains on the line.
            l.metrage = quantite;
            l.prix = ligne.valeur(QStringLiteral("prix_unitaire")).toDouble();
            l.type_remise = QStringLiteral("");
            l.remise = 0.0;
            // Ties the BL line to the piece and the rank it came from, the two values needed to
            // record the delivery on the right line afterwards.
            l.origine = Origine{piece.valeur(QStringLiteral("id")).toLongLong(), static_cast<int>(*r)};
            l.origine_article = l.article;
            resultat.append(l);
        }
    }
    return resultat;
}

// Deliveries are added to those already there, never replaced, even for the same BL number:
// calling it twice with 4 records 8.
ResultatLivraison enregistrer_livraison(qint64 piece_id, const QuantitesParLigne& quantites, const QString& numero_bl,
                                        const QString& date_bl)
{
    const auto piece = obtenir(piece_id);
    if (!piece)
        throw commun::ErreurValeur(QStringLiteral("Document introuvable."));
    QList<Enregistrement> lignes = lignes_de(*piece);
    const QString date = date_bl.isEmpty() ? dates::aujourdhui_iso() : date_bl;
    for (const auto& [cle, valeur] : quantites) {
        const double quantite = calculs::nombre(valeur);
        const auto r = rang(cle, lignes.size());
        // Only zero is skipped. Unlike in lignes_pour_livraison, a negative quantity is recorded
        // and lowers what was delivered.
        if (quantite == 0.0 || !r)
            continue;
        QList<Enregistrement> livraisons = livraisons_de(lignes[*r]);
        livraisons.append({{QStringLiteral("bl"), numero_bl.isNull() ? QStringLiteral("") : numero_bl},
                           {QStringLiteral("quantite"), quantite},
                           {QStringLiteral("date"), date}});
        definir_livraisons(lignes[*r], livraisons);
    }
    // Must run after the loop, so ranks stay valid while deliveries are added, and before the
    // status, which reads the recomputed `livre`. With 10 ordered, 4 delivered and 6 added,
    // `livre` becomes 10 and nothing remains.
    lignes = normaliser_lignes(lignes);
    const QString statut = statut_selon_livraisons(texte_de(*piece, QStringLiteral("genre")), lignes,
                                                   texte_de(*piece, QStringLiteral("statut")));
    // The BL number is linked to the piece even when every quantity was skipped.
    ecrire_livraisons(*piece, lignes, statut,
                      interne::_ajouter_numero_bl(texte_de(*piece, QStringLiteral("numero_bl")), numero_bl),
                      piece->valeur(QStringLiteral("client_id")).toLongLong(),
                      en_tete_journal(*piece) + numero_bl + QStringLiteral(" — ") + statut);
    return {statut, reste_a_livrer(lignes)};
}

ResultatLivraison enregistrer_livraison(qint64 piece_id, const QuantitesLivrees& quantites, const QString& numero_bl,
                                        const QString& date_bl)
{
    // The map is walked by increasing rank, and each int is widened to qint64 so that rang reads
    // it as an integer.
    QuantitesParLigne paires;
    for (const auto& [r, quantite] : quantites)
        paires.append({Valeur(qint64(r)), Valeur(quantite)});
    return enregistrer_livraison(piece_id, paires, numero_bl, date_bl);
}

// Looks at the deliveries inside the lines, not at the piece's `numero_bl` text: a BL that is
// linked but delivered nothing does not match.
QList<Enregistrement> documents_du_bl(qint64 client_id, const QString& numero_bl)
{
    const QString numero = commun::texte::nettoyer(numero_bl);
    if (numero.isEmpty())
        return {};
    QList<Enregistrement> documents;
    for (const Enregistrement& piece : lister({.client_id = client_id}))
        if (livre_par(lignes_de(piece), numero))
            documents.append(piece);
    return documents;
}

// Each piece is written in its own transaction, so if one fails, those handled before it stay
// changed.
QStringList oublier_bl(qint64 client_id, const QString& numero_bl)
{
    const QString numero = commun::texte::nettoyer(numero_bl);
    if (numero.isEmpty())
        return {};
    QStringList numeros;
    for (const Enregistrement& piece : lister({.client_id = client_id})) {
        QList<Enregistrement> lignes = lignes_de(piece);
        // A piece without a delivery from this BL is left alone: no write, no journal line, and
        // its number is not returned.
        if (!livre_par(lignes, numero))
            continue;
        for (Enregistrement& ligne : lignes) {
            QList<Enregistrement> gardees;
            for (const Enregistrement& l : livraisons_de(ligne))
                if (texte_de(l, QStringLiteral("bl")) != numero)
                    gardees.append(l);
            definir_livraisons(ligne, gardees);
        }
        // Recomputes `livre` without the removed deliveries before the status is chosen. A line of
        // 10 delivered as 4 and 6 drops to 4 when the second BL goes, and the piece becomes
        // partially delivered again.
        lignes = normaliser_lignes(lignes);
        QStringList liees;
        for (const QString& e : texte_de(piece, QStringLiteral("numero_bl")).split(u','))
            if (const QString propre = commun::texte::nettoyer(e); !propre.isEmpty() && propre != numero)
                liees.append(propre);
        const QString statut = statut_selon_livraisons(texte_de(piece, QStringLiteral("genre")), lignes,
                                                       texte_de(piece, QStringLiteral("statut")));
        ecrire_livraisons(piece, lignes, statut, liees.join(QStringLiteral(", ")), client_id,
                          en_tete_journal(piece) + numero + QStringLiteral(" supprimé — ") + statut);
        numeros.append(texte_de(piece, QStringLiteral("numero")));
    }
    return numeros;
}

// oublier_bl must come first, as it is what tells which pieces were affected. The pieces are then
// listed afresh, and those whose number was returned get the closing status of their genre.
QStringList apres_annulation_bl(qint64 client_id, const QString& numero_bl, bool annuler_documents)
{
    const QStringList numeros = oublier_bl(client_id, numero_bl);
    if (annuler_documents && !numeros.isEmpty())
        for (const Enregistrement& piece : lister({.client_id = client_id}))
            if (numeros.contains(texte_de(piece, QStringLiteral("numero"))))
                changer_statut(piece.valeur(QStringLiteral("id")).toLongLong(),
                               texte_de(piece, QStringLiteral("genre")) == DEVIS ? STATUT_REFUSE : STATUT_ANNULEE);
    return numeros;
}

QStringList apres_suppression_operation(qint64 client_id, const QString& numero_bl, const QString& type_operation)
{
    if (commun::texte::nettoyer(numero_bl).isEmpty() || type_operation != config::TYPE_LIVRAISON)
        return {};
    // While operations of this BL are still found, its deliveries stand. Call this after the
    // operation has been deleted, otherwise that operation would itself prevent the reopening.
    if (!depot::operations_du_bl(client_id, numero_bl).isEmpty())
        return {};
    return oublier_bl(client_id, numero_bl);
}

}  // namespace app::pieces
