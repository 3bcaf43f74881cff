// Annulation et rétablissement d'un bon de livraison, et liste des BL annulés.
#include "app/depot_journal.h"
#include "app/depot_operations.h"
#include "app/depot_interne.h"

#include "app/base_donnees.h"
#include "app/dates.h"
#include "commun/texte.h"

#include <QHash>

#include <algorithm>
#include <functional>

namespace app::depot {

namespace {

using commun::sqlite::TransactionEcriture;
namespace texte = commun::texte;

const QString ENTITE = QStringLiteral("bon de livraison");

// Gives any column as text, so that numbers and texts can be handled alike by the callers.
QString champ(const Enregistrement& ligne, const QString& colonne)
{
    return commun::texte_valeur(ligne.valeur(colonne));
}

// Motif sans crochets (ils fermeraient le préfixe) ni blancs en trop.
QString motif_propre(const QString& motif)
{
    // "erreur [client]  saisie" becomes "erreur (client) saisie".
    QString m = motif;
    m.replace(QLatin1Char('['), QLatin1Char('(')).replace(QLatin1Char(']'), QLatin1Char(')'));
    return texte::mots(m).join(QLatin1Char(' '));
}

// Date ISO de l'annulation : aujourd'hui quand elle est vide ; une date qui
// n'en est pas une est refusée avant toute écriture.
QString date_iso_annulation(const QString& date_annulation)
{
    // The blank case has to be settled first, because vers_iso answers a blank with an empty text
    // and not with a refusal.
    if (texte::nettoyer(date_annulation).isEmpty())
        return dates::aujourdhui_iso();
    // Accepts the same forms as other typed dates, so 5/1/26 is taken as 2026-01-05.
    const std::optional<QString> iso = dates::vers_iso(date_annulation);
    if (!iso || iso->isEmpty())
        throw commun::ErreurValeur(QStringLiteral("Date d'annulation invalide : « ") + date_annulation +
                                   QStringLiteral(" »."));
    return *iso;
}

// Checks each line by its own date, since the lines of one note each carry a date column. Both
// callers run it before writing, so a closed month stops the whole note and not just part of it.
void verifier_mois(const QList<Enregistrement>& lignes, const QString& verbe)
{
    for (const Enregistrement& l : lignes)
        _verifier_periode_ouverte(l.valeur(config::CHAMP_DATE), verbe);
}

// Réécrit type et notes de chaque ligne, journalise et recalcule, en une
// transaction ; `notes_de` donne les nouvelles notes d'une ligne.
void reecrire(qint64 client_id, const QList<Enregistrement>& lignes, const QString& type,
              const std::function<QString(const Enregistrement&)>& notes_de, const QString& action,
              const QString& detail)
{
    auto& conn = base_donnees::connexion();
    TransactionEcriture portee(conn);
    // Prepared once and run for each line. Only type, notes and modification time change; the
    // amount stays in the row, which is what lets retablir_bl bring the note back.
    commun::sqlite::RequetePreparee maj(
        conn, QStringLiteral("UPDATE operations SET type_operation = ?, notes = ?, modifie_le = ? WHERE id = ?"));
    for (const Enregistrement& l : lignes)
        maj.executer({type, notes_de(l), _maintenant(), l.valeur(QStringLiteral("id"))});
    // first() needs a non-empty list, which both callers ensure by returning 0 early. One entry
    // stands for the whole note, under the id of its first line.
    _journaliser(action, ENTITE, lignes.first().valeur(QStringLiteral("id")).toLongLong(), client_id,
                 interne::_nom_client(client_id), detail);
    // Runs after the rows have their new type and before valider, so the recalculated figures are
    // confirmed together with the change.
    interne::_recalculer(client_id);
    portee.valider();
}

// Après la validation : chaque ligne relue suit au stock depuis son dépôt d'avant.
void repercuter(qint64 client_id, const QList<Enregistrement>& lignes)
{
    // lignes still holds the rows as read before the change. Each is read again to pass on its new
    // type, while the depot comes from the old copy. A row that can no longer be found is skipped.
    for (const Enregistrement& l : lignes) {
        const qint64 id = l.valeur(QStringLiteral("id")).toLongLong();
        if (const auto relue = obtenir_operation(id))
            interne::_repercuter_sur_stock(id, client_id, *relue, champ(l, config::CHAMP_SOURCE));
    }
}

}  // namespace

// Reads back the mark that annuler_bl puts at the head of the notes. Notes without that mark give
// an empty record, not an error.
Enregistrement infos_annulation(const Valeur& notes)
{
    const QRegularExpressionMatch prefixe = interne::MARQUE_ANNULATION.match(commun::texte_valeur(notes));
    if (!prefixe.hasMatch())
        return {};
    return {{QStringLiteral("date"), prefixe.captured(1)}, {QStringLiteral("motif"), texte::nettoyer(prefixe.captured(2))}};
}

// Works in a fixed order: read the lines, check the months and the date, write, then update the
// stock. Everything that can refuse the request comes before the first write. Returns the number
// of lines changed, or 0 when no line of type Livraison has this number, as when the note is
// already cancelled.
int annuler_bl(qint64 client_id, const QString& numero_bl, const QString& motif, const QString& date_annulation)
{
    const QList<Enregistrement> lignes = operations_du_bl(client_id, numero_bl, config::TYPE_LIVRAISON);
    if (lignes.isEmpty())
        return 0;
    verifier_mois(lignes, QStringLiteral("annuler"));
    const QString date = date_iso_annulation(date_annulation);
    const QString affichee = date.mid(8, 2) + QLatin1Char('/') + date.mid(5, 2) + QLatin1Char('/') + date.left(4);
    const QString raison = motif_propre(motif);
    // With the reason "doublon" this gives "[Annulé le 05/01/2026 : doublon] ", and without one
    // "[Annulé le 05/01/2026] ".
    const QString prefixe = QStringLiteral("[Annulé le ") + affichee +
                            (raison.isEmpty() ? QString() : QStringLiteral(" : ") + raison) + QStringLiteral("] ");

    // This total serves only the journal text; no stored amount depends on it.
    double total = 0.0;
    for (const Enregistrement& l : lignes)
        total += calculs::nombre(l.valeur(config::CHAMP_MONTANT_LIVRAISON));
    QString detail = QStringLiteral("BL n° ") + texte::nettoyer(numero_bl) + QStringLiteral(" annulé (") +
                     QString::number(lignes.size()) + QStringLiteral(" ligne(s), ") +
                     calculs::formater_montant(total, config::DEVISE) + QStringLiteral(")");
    if (!raison.isEmpty())
        detail += QStringLiteral(" — motif : ") + raison;

    // Un préfixe plus ancien est remplacé, jamais empilé.
    reecrire(
        client_id, lignes, config::TYPE_BL_ANNULE,
        [&](const Enregistrement& l) {
            // The final cleaning removes the space that ends the prefix when the line has no notes
            // of its own.
            return texte::nettoyer(prefixe + interne::_notes_sans_annulation(l.valeur(config::CHAMP_NOTES)));
        },
        QStringLiteral("Annulation"), detail);
    // Has to follow reecrire, because it reads the rows again and must find their new type.
    repercuter(client_id, lignes);
    return static_cast<int>(lignes.size());
}

// The reverse of annuler_bl, on rows of type BL annulé. Removing the mark leaves the line's own
// notes, so the cancellation date and reason then survive only in the journal entry made earlier.
int retablir_bl(qint64 client_id, const QString& numero_bl)
{
    const QList<Enregistrement> lignes = operations_du_bl(client_id, numero_bl, config::TYPE_BL_ANNULE);
    if (lignes.isEmpty())
        return 0;
    verifier_mois(lignes, QStringLiteral("rétablir"));
    const QString detail = QStringLiteral("BL n° ") + texte::nettoyer(numero_bl) + QStringLiteral(" rétabli (") +
                           QString::number(lignes.size()) + QStringLiteral(" ligne(s))");
    reecrire(
        client_id, lignes, config::TYPE_LIVRAISON,
        [](const Enregistrement& l) { return interne::_notes_sans_annulation(l.valeur(config::CHAMP_NOTES)); },
        QStringLiteral("Rétablissement"), detail);
    repercuter(client_id, lignes);
    return static_cast<int>(lignes.size());
}

// Groups the cancelled lines into one record per note, for one client or, without client_id, for
// all of them.
QList<Enregistrement> bl_annules(std::optional<qint64> client_id)
{
    QString sql = QStringLiteral("SELECT o.*, c.nom AS client_nom FROM operations o "
                                 "JOIN clients c ON c.id = o.client_id WHERE o.type_operation = ?");
    QVariantList parametres{config::TYPE_BL_ANNULE};
    if (client_id) {
        sql += QStringLiteral(" AND o.client_id = ?");
        parametres.append(*client_id);
    }
    // The reading order decides what a note shows: its date, reason and operation_id come from its
    // first line, the one with the earliest date and then the lowest id.
    sql += QStringLiteral(" ORDER BY o.date_operation, o.id");

    QList<Enregistrement> bons;
    // Maps client and case-folded number to a position in bons, so "bl-12" and "BL-12" of one
    // client are one note while the same number at two clients stays two. A position remains valid
    // when the list grows, unlike a pointer.
    QHash<std::pair<qint64, QString>, qsizetype> places;
    auto curseur = base_donnees::connexion().executer(sql, parametres);
    while (const auto ligne = curseur.suivante()) {
        const Enregistrement l = ligne->enregistrement();
        const qint64 client = l.valeur(QStringLiteral("client_id")).toLongLong();
        const QString numero = texte::nettoyer(champ(l, config::CHAMP_NUMERO_BL));
        const auto cle = std::make_pair(client, texte::replier_casse(numero));
        auto place = places.constFind(cle);
        if (place == places.cend()) {
            const Enregistrement infos = infos_annulation(l.valeur(config::CHAMP_NOTES));
            // Amount and line count start at zero because the code below adds every line, the
            // first included; starting from the first line's values would count it twice.
            bons.append({{QStringLiteral("client_id"), client},
                         {QStringLiteral("client"), champ(l, QStringLiteral("client_nom"))},
                         {QStringLiteral("numero_bl"), numero},
                         {QStringLiteral("date_bl"), champ(l, config::CHAMP_DATE)},
                         {QStringLiteral("montant"), 0.0},
                         {QStringLiteral("lignes"), qint64(0)},
                         {QStringLiteral("annule_le"), infos.valeur(QStringLiteral("date")).toString()},
                         {QStringLiteral("motif"), infos.valeur(QStringLiteral("motif")).toString()},
                         {QStringLiteral("operation_id"), l.valeur(QStringLiteral("id"))}});
            place = places.insert(cle, bons.size() - 1);
        }
        // Taken after any append, which could move the elements. Two lines of 100 and 50 end with
        // montant 150 and lignes 2.
        Enregistrement& bon = bons[*place];
        bon.definir(QStringLiteral("montant"), bon.valeur(QStringLiteral("montant")).toDouble() +
                                                   calculs::nombre(l.valeur(config::CHAMP_MONTANT_LIVRAISON)));
        bon.definir(QStringLiteral("lignes"), bon.valeur(QStringLiteral("lignes")).toLongLong() + 1);
    }

    // Le plus récent d'abord, puis le plus grand numéro ; égaux : ordre de lecture.
    auto cle_tri = [](const Enregistrement& b, const QString& colonne) { return b.valeur(colonne).toString(); };
    // Dates are ISO text, so comparing them as text follows the calendar. Both comparisons are
    // strict: equal notes must answer false, as the sort requires, and stable_sort then keeps them
    // in reading order.
    std::stable_sort(bons.begin(), bons.end(), [&](const Enregistrement& a, const Enregistrement& b) {
        if (const int c = texte::comparer_points_de_code(cle_tri(a, QStringLiteral("date_bl")),
                                                         cle_tri(b, QStringLiteral("date_bl")));
            c != 0)
            return c > 0;
        return texte::comparer_points_de_code(cle_tri(a, QStringLiteral("numero_bl")),
                                              cle_tri(b, QStringLiteral("numero_bl"))) > 0;
    });
    return bons;
}

}  // namespace app::depot
