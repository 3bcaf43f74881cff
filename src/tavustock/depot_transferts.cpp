// Transferts entre dépôts : deux mouvements au motif « Transfert » liés par un
// code « T-XXXXXX » dans leurs notes.
#include "tavustock/depot.h"
#include "tavustock/depot_interne.h"

#include "app/dates.h"
#include "commun/erreurs.h"
#include "commun/nombres.h"
#include "commun/texte.h"
#include "tavustock/base_donnees.h"
#include "tavustock/config.h"

#include <QHash>
#include <QRegularExpression>
#include <QUuid>

#include <cmath>

namespace tavustock::depot {

using commun::sqlite::TransactionEcriture;
namespace cfg = tavustock::config;

namespace {

// Accepts exactly what nouveau_code produces, six uppercase hexadecimal digits, and captures the
// code without its parentheses: "(T-0A1B2C)" gives T-0A1B2C.
const QRegularExpression _MOTIF_CODE_TRANSFERT(QStringLiteral("\\((T-[0-9A-F]{6})\\)"));
// Separates the generated text from the user's own note. transferer writes it and
// lister_transferts cuts on it, so both must use the same constant.
const QString TIRET = QStringLiteral(" — ");

QString texte(const Enregistrement& e, const QString& champ) { return commun::texte_valeur(e.valeur(champ)); }

QString nouveau_code()
{
    // Id128 gives 32 hexadecimal digits without braces or dashes. The first six are put in
    // uppercase because the pattern above accepts no lowercase: 3f9a0c becomes T-3F9A0C.
    return QStringLiteral("T-") + QUuid::createUuid().toString(QUuid::Id128).left(6).toUpper();
}

// Living movements of exactly this transfer, in no set order. There are two after transferer, and
// fewer once a half has been deleted.
QList<Enregistrement> moities(Connexion& conn, const QString& code)
{
    if (code.isEmpty())
        return {};
    // Le LIKE ne fait que dégrossir : une note qui cite un autre code ne doit
    // pas lier les deux transferts.
    QList<Enregistrement> resultat;
    // If the note of T-111111 mentions "(T-222222)", the LIKE for T-222222 brings that row back
    // too, but code_transfert reads T-111111 from it and the comparison drops it.
    for (const Enregistrement& m : conn.enregistrements(
             QStringLiteral("SELECT * FROM mouvements WHERE motif = ? AND notes LIKE ? "
                            "AND COALESCE(supprime_le, '') = ''"),
             {MOTIF_TRANSFERT, QStringLiteral("%(") + code + QStringLiteral(")%")}))
        if (code_transfert(m) == code)
            resultat.append(m);
    return resultat;
}

}  // namespace

bool est_transfert(const Enregistrement& mouvement)
{
    // The presence test comes first so that a record read without its motif column simply counts
    // as no transfer.
    return mouvement.contient(QStringLiteral("motif")) && texte(mouvement, QStringLiteral("motif")) == MOTIF_TRANSFERT;
}

QString code_transfert(const Enregistrement& mouvement)
{
    if (!est_transfert(mouvement))
        return {};
    // Premier code des notes : le nom du dépôt est écrit avant lui.
    const QRegularExpressionMatch trouve = _MOTIF_CODE_TRANSFERT.match(texte(mouvement, QStringLiteral("notes")));
    return trouve.hasMatch() ? trouve.captured(1) : QString();
}

// Moves a quantity by writing an exit at the source and an entry at the destination in one
// transaction, so the total of the article does not change: 4 units give -4 and +4. Returns the
// code that links the two halves.
QString transferer(qint64 article_id, qint64 depuis_id, qint64 vers_id, const Valeur& quantite,
                   const QString& date_transfert, const QString& notes, bool autoriser_stock_negatif)
{
    const double q = std::fabs(nombre(quantite));
    // The sign has already been removed, so this refuses zero, and also NaN, which fails every
    // comparison.
    if (!(q > 0.0))
        throw commun::ErreurValeur(QStringLiteral("La quantité à transférer doit être supérieure à zéro."));
    if (depuis_id == vers_id)
        throw commun::ErreurValeur(QStringLiteral("Choisissez deux dépôts différents."));
    // The three records are read for their names as well as to prove they exist: the notes and the
    // journal quote them.
    const auto article = obtenir_article(article_id);
    const auto depuis = obtenir_depot(depuis_id);
    const auto vers = obtenir_depot(vers_id);
    if (!article || !depuis || !vers)
        throw commun::ErreurValeur(QStringLiteral("Article ou dépôt introuvable."));
    const QString nom_depuis = texte(*depuis, QStringLiteral("nom"));
    const QString nom_vers = texte(*vers, QStringLiteral("nom"));
    const double disponible = stock_article(article_id, depuis_id);
    // The small margin absorbs rounding in binary fractions. A level of 0.7 reduced by 0.4 is held
    // as 0.29999999999999993, and a request for 0.3 must still pass.
    if (q > disponible + 1e-9 && !autoriser_stock_negatif)
        throw commun::ErreurValeur(QStringLiteral("Stock insuffisant à « ") + nom_depuis + QStringLiteral(" » : ") +
                                   commun::nombres::texte_general(disponible) + QStringLiteral(" disponible(s), ") +
                                   commun::nombres::texte_general(q) + QStringLiteral(" demandé(s)."));

    const QString date = date_transfert.isEmpty() ? app::dates::aujourdhui_iso() : date_transfert;
    const QString propres = commun::texte::nettoyer(notes);
    // An empty note adds no dash either, so the generated text ends with the code.
    const QString suffixe = propres.isEmpty() ? QString() : TIRET + propres;
    const QString horodatage = _maintenant();

    Connexion& conn = base_donnees::connexion();
    TransactionEcriture transaction(conn);
    // 24 bits au hasard : tiré à nouveau tant qu'un transfert vivant porte le code.
    QString code = nouveau_code();
    // The search runs inside the write transaction, so no other writer can take the code between
    // this check and the two insertions.
    while (!moities(conn, code).isEmpty())
        code = nouveau_code();
    const QString entre_parentheses = QStringLiteral(" (") + code + QStringLiteral(")");

    // The code is placed before the user's note because code_transfert keeps the first match; a
    // code quoted in the note must come second.
    _inserer_mouvement(conn, date, article_id, depuis_id, cfg::MOUVEMENT_SORTIE, q,
                       QStringLiteral("Transfert vers ") + nom_vers + entre_parentheses + suffixe, MOTIF_TRANSFERT,
                       QString(), horodatage);
    // _effet turns the exit into -q here and leaves the entry below at +q, which keeps the stored
    // levels in line with the two movements.
    _ajuster_stock(conn, article_id, depuis_id, _effet(cfg::MOUVEMENT_SORTIE, q));
    _inserer_mouvement(conn, date, article_id, vers_id, cfg::MOUVEMENT_ENTREE, q,
                       QStringLiteral("Transfert depuis ") + nom_depuis + entre_parentheses + suffixe,
                       MOTIF_TRANSFERT, QString(), horodatage);
    _ajuster_stock(conn, article_id, vers_id, _effet(cfg::MOUVEMENT_ENTREE, q));
    // One journal line covers both halves. It is filed under the article's id, since a transfer
    // has no row of its own.
    _journaliser(QStringLiteral("Création"), QStringLiteral("transfert"), article_id,
                 code + QStringLiteral(" : ") + commun::nombres::texte_general(q) + QLatin1Char(' ') +
                     texte(*article, QStringLiteral("nom")) + QStringLiteral(" de ") + nom_depuis +
                     QStringLiteral(" vers ") + nom_vers);
    transaction.valider();
    return code;
}

QList<Enregistrement> mouvements_du_transfert(const QString& code)
{
    // Deleted halves are left out, and an unknown or empty code gives an empty list.
    return moities(base_donnees::connexion(), code);
}

// Each half goes through supprimer_mouvement, which gives its quantity back to the stock. The
// result is the number of halves deleted: 2 for a whole transfer, 0 for an unknown code or one
// already deleted.
int supprimer_transfert(const QString& code)
{
    const QList<Enregistrement> halves = mouvements_du_transfert(code);
    for (const Enregistrement& m : halves)
        supprimer_mouvement(m.valeur(QStringLiteral("id")).toLongLong());
    return static_cast<int>(halves.size());
}

// Folds the movements back into one record per code. Both bounds are included, and an empty bound
// sets no limit on its side.
QList<Enregistrement> lister_transferts(const QString& debut, const QString& fin)
{
    const auto lignes = base_donnees::connexion().enregistrements(
        QStringLiteral("SELECT m.*, a.nom AS article_nom, d.nom AS depot_nom FROM mouvements m "
                       "JOIN articles a ON a.id = m.article_id JOIN depots d ON d.id = m.depot_id "
                       "WHERE m.motif = ? AND COALESCE(m.supprime_le, '') = '' "
                       "ORDER BY m.date_mouvement DESC, m.id DESC"),
        {MOTIF_TRANSFERT});
    QList<Enregistrement> transferts;
    // Maps each code to its position in the list. A position stays valid when the list grows,
    // which a pointer to an element would not.
    QHash<QString, qsizetype> par_code;
    for (const Enregistrement& m : lignes) {
        const QString code = code_transfert(m);
        const QString date = texte(m, QStringLiteral("date_mouvement")).left(10);
        // ISO dates sort as text in calendar order. Cutting to ten characters drops any time, so a
        // movement on 2024-03-31T09:00:00 is still within a period ending on 2024-03-31.
        if (code.isEmpty() || (!debut.isEmpty() && date < debut) || (!fin.isEmpty() && date > fin))
            continue;
        auto trouve = par_code.constFind(code);
        if (trouve == par_code.constEnd()) {
            trouve = par_code.insert(code, transferts.size());
            // The first half met creates the record, with both depots empty. Each half then fills
            // its own side, so a half left alone shows an empty depot opposite. The quantity comes
            // from this first half; transferer writes the same one in both.
            transferts.append(Enregistrement{{QStringLiteral("code"), code},
                                             {QStringLiteral("date"), date},
                                             {QStringLiteral("article"), texte(m, QStringLiteral("article_nom"))},
                                             {QStringLiteral("article_id"), m.valeur(QStringLiteral("article_id"))},
                                             {QStringLiteral("depuis"), QStringLiteral("")},
                                             {QStringLiteral("vers"), QStringLiteral("")},
                                             {QStringLiteral("quantite"), nombre(m.valeur(QStringLiteral("quantite")))},
                                             {QStringLiteral("notes"), QStringLiteral("")}});
        }
        // Taken after the append, which may move the elements and would invalidate an earlier
        // reference.
        Enregistrement& transfert = transferts[*trouve];
        const bool sortie = texte(m, QStringLiteral("type_mouvement")) == cfg::MOUVEMENT_SORTIE;
        transfert.definir(sortie ? QStringLiteral("depuis") : QStringLiteral("vers"), texte(m, QStringLiteral("depot_nom")));
        const QString notes = texte(m, QStringLiteral("notes"));
        // Keeps what follows the first separator: "Transfert vers Nord (T-0A1B2C) — urgent" gives
        // "urgent". Without a separator the field stays empty.
        if (const qsizetype i = notes.indexOf(TIRET); i >= 0)
            transfert.definir(QStringLiteral("notes"), notes.mid(i + TIRET.size()));
    }
    return transferts;
}

}  // namespace tavustock::depot
