// Conservation des devis et bons de commande dans la table `pieces`.
#include "app/pieces.h"

#include "app/base_donnees.h"
#include "app/bon_livraison.h"
#include "app/calculs.h"
#include "app/dates.h"
#include "app/depot_clients.h"
#include "app/depot_journal.h"
#include "app/depot_parametres.h"
#include "commun/sqlite.h"
#include "commun/texte.h"

#include <QUuid>

namespace app::pieces {

namespace {

using commun::sqlite::TransactionEcriture;

// Shared by exiger, so modifier, changer_statut and dupliquer_en fail with the same text on an
// unknown id.
const QString INTROUVABLE = QStringLiteral("Document introuvable.");

QString texte_de(const Enregistrement& e, const QString& cle)
{
    return commun::texte_valeur(e.valeur(cle));
}

// An absent value and an empty one count alike here. Fields where an empty string must clear the
// stored value don't go through this test; see present_ou_stocke in modifier.
bool non_vide(const std::optional<QString>& valeur)
{
    return valeur && !valeur->isEmpty();
}

// Loads the row or throws ErreurValeur, so callers can read the result without testing it.
// supprimer calls obtenir instead because a missing row is no error there.
Enregistrement exiger(qint64 piece_id)
{
    const auto piece = obtenir(piece_id);
    if (!piece)
        throw commun::ErreurValeur(INTROUVABLE);
    return *piece;
}

// « Devis n° D-2025-0004 » ; le genre inconnu garde son texte.
QString designation(const QString& genre, const QString& numero)
{
    return GENRES.valeur(genre, genre) + QStringLiteral(" n° ") + numero;
}

// Turns the messages of valider into one ErreurValeur, one message per line. creer and modifier
// call it before they open their transaction, so a refused document writes nothing.
void refuser_si_invalide(const QString& genre, std::optional<qint64> client_id,
                         const std::optional<QList<Enregistrement>>& lignes)
{
    const QStringList messages = valider(genre, client_id, lignes);
    if (!messages.isEmpty())
        throw commun::ErreurValeur(messages.join(QLatin1Char('\n')));
}

// Chiffres 0 à 9 seuls, au moins un.
bool chiffres_seuls(QStringView texte)
{
    if (texte.isEmpty())
        return false;
    for (const QChar c : texte)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

}  // namespace

namespace interne {

// Writes the journal entry with the client's name as it stands at that moment. An id of 0 is
// treated as no client and passed on as nullopt; an id whose client can't be found is kept, with
// an empty name.
void _journal(const QString& action, qint64 piece_id, std::optional<qint64> client_id, const QString& detail)
{
    QString nom;
    if (client_id && *client_id != 0) {
        if (const auto client = depot::obtenir_client(*client_id))
            nom = texte_de(*client, QStringLiteral("nom"));
    } else {
        client_id = std::nullopt;
    }
    depot::_journaliser(action, QStringLiteral("piece"), piece_id, client_id, nom, detail);
}

QString _maintenant()
{
    return depot::_maintenant();
}

QString _entreprise_id()
{
    return depot::parametre(QStringLiteral("entreprise_id"), QStringLiteral(""));
}

}  // namespace interne

// Gathers every problem instead of stopping at the first, so the user sees them together; an empty
// list means the document is accepted. An absent list of lines is checked as an empty one and
// gives the « au moins un article » message.
QStringList valider(const QString& genre, std::optional<qint64> client_id,
                    const std::optional<QList<Enregistrement>>& lignes)
{
    QStringList messages;
    if (!GENRES.contient(genre))
        messages << QStringLiteral("Type de document inconnu.");
    if (!client_id || *client_id == 0)
        messages << QStringLiteral("Choisissez le client.");
    // The checks run on the normalised lines, the same form that creer and modifier store, so «
    // Ligne 2 » is the second line after normalisation.
    const QList<Enregistrement> propres = normaliser_lignes(lignes.value_or(QList<Enregistrement>{}));
    if (propres.isEmpty())
        messages << QStringLiteral("Ajoutez au moins un article.");
    for (qsizetype i = 0; i < propres.size(); ++i) {
        const QString debut = QStringLiteral("Ligne %1 : ").arg(i + 1);
        if (texte_de(propres[i], QStringLiteral("article")).isEmpty())
            messages << debut + QStringLiteral("l'article est manquant.");
        // Zero and negative quantities are refused with the same message as a missing one.
        if (propres[i].valeur(QStringLiteral("quantite")).toDouble() <= 0.0)
            messages << debut + QStringLiteral("la quantité est manquante.");
    }
    return messages;
}

// Builds the next number for a genre and a year from the numbers already stored. With a genre
// unknown to PREFIXES and the date 2025-03-01 the prefix is « P-2025- »: a stored P-2025-0012
// offers the counter 0012, while P-2025-12b is passed over because its end isn't made of digits
// alone.
QString prochain_numero(const QString& genre, const QString& date_iso)
{
    const QString annee = (date_iso.isEmpty() ? dates::aujourdhui_iso() : date_iso).left(4);
    const QString prefixe = PREFIXES.valeur(genre, QStringLiteral("P")) + u'-' + annee + u'-';
    // Counters stay text and are compared by _comparer_compteurs, so a long one isn't squeezed
    // into an integer. Starting from "0" also covers a year without any usable number.
    QString plus_grand = QStringLiteral("0");
    // Rows marked in supprime_le are read too, so the number of a deleted document still counts
    // and isn't handed out again.
    const auto lignes = base_donnees::connexion().lignes(
        QStringLiteral("SELECT numero FROM pieces WHERE genre = ? AND numero LIKE ?"), {genre, prefixe + u'%'});
    for (const auto& ligne : lignes) {
        const QString numero = commun::texte::nettoyer(commun::texte_valeur(ligne[0]));
        // LIKE ignores the case of ASCII letters in SQLite by default, so the prefix is tested
        // again exactly before its length is cut off.
        if (!numero.startsWith(prefixe))
            continue;
        const QString chiffres = numero.mid(prefixe.size());
        if (chiffres_seuls(chiffres) && bon_livraison::interne::_comparer_compteurs(chiffres, plus_grand) > 0)
            plus_grand = chiffres;
    }
    return prefixe + bon_livraison::interne::_completer(bon_livraison::interne::_compteur_suivant(plus_grand), 4);
}

// Checks, fills in the defaults, then inserts the row and its journal entry in one transaction. An
// empty date becomes today, an empty number is drawn from prochain_numero and an empty status
// becomes the initial one of the genre. Returns the id of the new row.
qint64 creer(const QString& genre, qint64 client_id, const DonneesPiece& donnees)
{
    refuser_si_invalide(genre, client_id, donnees.lignes);
    const QString date_piece = non_vide(donnees.date_piece) ? *donnees.date_piece : dates::aujourdhui_iso();
    QString numero = commun::texte::nettoyer(donnees.numero.value_or(QString()));
    // The date is settled first because its year goes into the number: a document dated 2024-12-31
    // gets a number of 2024, even when entered in 2025.
    if (numero.isEmpty())
        numero = prochain_numero(genre, date_piece);
    const QList<Enregistrement> lignes = normaliser_lignes(donnees.lignes.value_or(QList<Enregistrement>{}));
    // Read once so that cree_le and modifie_le are identical on a new row.
    const QString maintenant = interne::_maintenant();

    auto& conn = base_donnees::connexion();
    TransactionEcriture tx(conn);
    // supprime_le starts as '' and not NULL, since lister recognises live rows by supprime_le =
    // ''. The uid made here is what par_uid and the exchange between machines use to find the row.
    const qint64 id =
        conn.executer(
                QStringLiteral("INSERT INTO pieces (genre, numero, client_id, date_piece, date_limite, statut, lignes, "
                               "notes, reference, numero_bl, cree_le, modifie_le, supprime_le, uid, entreprise_id) "
                               "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, '', ?, ?, '', ?, ?)"),
                {genre, numero, client_id, date_piece, donnees.date_limite.value_or(QStringLiteral("")),
                 non_vide(donnees.statut) ? *donnees.statut : STATUT_INITIAL.valeur(genre), lignes_en_json(lignes),
                 commun::texte::nettoyer(donnees.notes.value_or(QString())),
                 commun::texte::nettoyer(donnees.reference.value_or(QString())), maintenant, maintenant,
                 QUuid::createUuid().toString(QUuid::WithoutBraces), interne::_entreprise_id()})
            .dernier_id();
    interne::_journal(QStringLiteral("Création"), id, client_id,
                      designation(genre, numero) + QStringLiteral(" — ") + calculs::formater_montant(total(lignes), QStringLiteral("DH")));
    // Comes after the journal entry, so the document and its trace are committed together.
    tx.valider();
    return id;
}

// Merges the given fields into the stored row, then checks and writes the whole. Absent fields
// keep their stored value. An empty string also keeps the number, the date and the status, but it
// clears date_limite, notes and reference.
void modifier(qint64 piece_id, const DonneesPiece& donnees)
{
    const Enregistrement piece = exiger(piece_id);
    const QString genre = texte_de(piece, QStringLiteral("genre"));
    // An id of 0 means no choice was made and keeps the stored client, so a document can't lose
    // its client here.
    const qint64 client_id = donnees.client_id && *donnees.client_id != 0
                                 ? *donnees.client_id
                                 : piece.valeur(QStringLiteral("client_id")).toLongLong();
    // Stored lines go through the same validation as new ones, so changing only the notes of a
    // document still requires its lines to be valid.
    const QList<Enregistrement> saisies = donnees.lignes ? *donnees.lignes : lignes_de(piece);
    refuser_si_invalide(genre, client_id, saisies);

    const QList<Enregistrement> lignes = normaliser_lignes(saisies);
    QString statut = non_vide(donnees.statut) ? *donnees.statut : texte_de(piece, QStringLiteral("statut"));
    // Only the initial, partial, delivered and accepted statuses are worked out again from the
    // lines. Another status, stored or given, is kept as it is, whatever the lines say.
    if (statut == STATUT_INITIAL.valeur(genre) || statut == STATUT_PARTIEL.valeur(genre) ||
        statut == STATUT_LIVRE.valeur(genre) || statut == STATUT_ACCEPTE)
        statut = statut_selon_livraisons(genre, lignes, statut);

    const QString ancien_numero = texte_de(piece, QStringLiteral("numero"));
    // Un numéro laissé vide (ou blanc) garde celui de la pièce.
    QString numero = commun::texte::nettoyer(donnees.numero.value_or(QString()));
    if (numero.isEmpty())
        numero = commun::texte::nettoyer(ancien_numero);
    // Unlike non_vide, this tests presence alone: notes given as "" are written as "", and absent
    // notes are read back from the stored row.
    const auto present_ou_stocke = [&piece](const std::optional<QString>& valeur, const QString& colonne) {
        return valeur ? *valeur : texte_de(piece, colonne);
    };

    auto& conn = base_donnees::connexion();
    TransactionEcriture tx(conn);
    conn.executer(QStringLiteral("UPDATE pieces SET client_id = ?, numero = ?, date_piece = ?, date_limite = ?, "
                                 "statut = ?, lignes = ?, notes = ?, reference = ?, modifie_le = ? WHERE id = ?"),
                  {client_id, numero,
                   non_vide(donnees.date_piece) ? *donnees.date_piece : texte_de(piece, QStringLiteral("date_piece")),
                   present_ou_stocke(donnees.date_limite, QStringLiteral("date_limite")), statut,
                   lignes_en_json(lignes),
                   commun::texte::nettoyer(present_ou_stocke(donnees.notes, QStringLiteral("notes"))),
                   commun::texte::nettoyer(present_ou_stocke(donnees.reference, QStringLiteral("reference"))),
                   interne::_maintenant(), piece_id});
    // The entry names the document by the number it had before the change, which is the one
    // earlier entries carry.
    interne::_journal(QStringLiteral("Modification"), piece_id, client_id, designation(genre, ancien_numero));
    tx.valider();
}

// Sets the status directly, without working it out from the lines as modifier does. An absent
// numero_bl keeps the stored one, an empty one clears it, and only a non-empty one is mentioned in
// the journal.
void changer_statut(qint64 piece_id, const QString& statut, const std::optional<QString>& numero_bl)
{
    const Enregistrement piece = exiger(piece_id);
    QString detail = designation(texte_de(piece, QStringLiteral("genre")), texte_de(piece, QStringLiteral("numero"))) +
                     QStringLiteral(" : ") + statut;
    if (non_vide(numero_bl))
        detail += QStringLiteral(" (BL n° ") + *numero_bl + u')';

    auto& conn = base_donnees::connexion();
    TransactionEcriture tx(conn);
    conn.executer(QStringLiteral("UPDATE pieces SET statut = ?, numero_bl = ?, modifie_le = ? WHERE id = ?"),
                  {statut, numero_bl ? *numero_bl : texte_de(piece, QStringLiteral("numero_bl")),
                   interne::_maintenant(), piece_id});
    interne::_journal(QStringLiteral("Modification"), piece_id, piece.valeur(QStringLiteral("client_id")).toLongLong(),
                      detail);
    tx.valider();
}

// Marks the row in supprime_le instead of removing it, so obtenir and par_uid still return it
// while lister hides it by default. An unknown id is ignored without error.
void supprimer(qint64 piece_id)
{
    const auto piece = obtenir(piece_id);
    if (!piece)
        return;
    const QString maintenant = interne::_maintenant();
    auto& conn = base_donnees::connexion();
    TransactionEcriture tx(conn);
    // modifie_le moves along with supprime_le: the exchange compares modifie_le alone, and without
    // this step other machines would take the deletion for old news and drop it.
    conn.executer(QStringLiteral("UPDATE pieces SET supprime_le = ?, modifie_le = ? WHERE id = ?"),
                  {maintenant, maintenant, piece_id});
    interne::_journal(QStringLiteral("Suppression"), piece_id, piece->valeur(QStringLiteral("client_id")).toLongLong(),
                      designation(texte_de(*piece, QStringLiteral("genre")), texte_de(*piece, QStringLiteral("numero"))));
    tx.valider();
}

// Creates a document of another genre from the client, lines and notes of this one. Status and
// date_limite aren't copied and no number is set, so creer applies its defaults and draws a number
// for the new genre. Returns the id of the new document.
qint64 dupliquer_en(qint64 piece_id, const QString& genre)
{
    const Enregistrement source = exiger(piece_id);
    const QString genre_source = texte_de(source, QStringLiteral("genre"));
    DonneesPiece copie;
    copie.lignes = lignes_de(source);
    copie.notes = texte_de(source, QStringLiteral("notes"));
    // The new document refers back to its source by text, for example « Devis n° D-2025-0004 »;
    // this replaces any reference the source had.
    copie.reference = designation(genre_source, texte_de(source, QStringLiteral("numero")));
    copie.date_piece = dates::aujourdhui_iso();
    const qint64 id = creer(genre, source.valeur(QStringLiteral("client_id")).toLongLong(), copie);
    // A quote that has been turned into another document counts as accepted; other genres keep
    // their status. This runs after creer has committed, each of the two calls opening its own
    // transaction.
    if (genre_source == DEVIS)
        changer_statut(piece_id, STATUT_ACCEPTE);
    return id;
}

// Returns rows marked as deleted too; callers that care must look at supprime_le.
std::optional<Enregistrement> obtenir(qint64 piece_id)
{
    const auto ligne = base_donnees::connexion().premiere_ligne(QStringLiteral("SELECT * FROM pieces WHERE id = ?"),
                                                                {piece_id});
    if (!ligne)
        return std::nullopt;
    return ligne->enregistrement();
}

// The smallest id wins if several rows share the uid, so repeated calls settle on the same row.
std::optional<Enregistrement> par_uid(const QString& uid)
{
    const auto ligne = base_donnees::connexion().premiere_ligne(
        QStringLiteral("SELECT * FROM pieces WHERE uid = ? ORDER BY id LIMIT 1"), {uid});
    if (!ligne)
        return std::nullopt;
    return ligne->enregistrement();
}

// Adds one condition per filter that is set; an empty string or a client id of 0 means no filter.
// The inner join brings in the client's name and uid, and leaves out a document whose client row
// doesn't exist.
QList<Enregistrement> lister(const FiltresPieces& filtres)
{
    // « WHERE 1 = 1 » lets each filter start with AND, whichever comes first. Values are bound by
    // position, so each one must be appended in the same order as its « ? ».
    QString sql = QStringLiteral("SELECT p.*, c.nom AS client_nom, c.uid AS client_uid FROM pieces p "
                                 "JOIN clients c ON c.id = p.client_id WHERE 1 = 1");
    QVariantList parametres;
    if (!filtres.inclure_supprimes)
        sql += QStringLiteral(" AND p.supprime_le = ''");
    if (!filtres.genre.isEmpty()) {
        sql += QStringLiteral(" AND p.genre = ?");
        parametres << filtres.genre;
    }
    if (filtres.client_id != 0) {
        sql += QStringLiteral(" AND p.client_id = ?");
        parametres << filtres.client_id;
    }
    // Dates are compared as text, which follows the calendar for the YYYY-MM-DD form; both bounds
    // are included.
    if (!filtres.debut.isEmpty()) {
        sql += QStringLiteral(" AND p.date_piece >= ?");
        parametres << filtres.debut;
    }
    if (!filtres.fin.isEmpty()) {
        sql += QStringLiteral(" AND p.date_piece <= ?");
        parametres << filtres.fin;
    }
    const QString recherche = commun::texte::nettoyer(filtres.recherche);
    if (!recherche.isEmpty()) {
        // Un seul motif lié : ses « % » et « _ » restent des jokers voulus.
        sql += QStringLiteral(" AND (c.nom LIKE ? OR p.numero LIKE ? OR p.lignes LIKE ?)");
        const QString motif = QStringLiteral("%") + recherche + u'%';
        parametres << motif << motif << motif;
    }
    // The id settles the order of documents of the same day, latest entry first.
    sql += QStringLiteral(" ORDER BY p.date_piece DESC, p.id DESC");
    return base_donnees::connexion().enregistrements(sql, parametres);
}

}  // namespace app::pieces
