/*
 * Wraps the SQLite C interface with connections, cursors, reusable statements, nested write
 * scopes, online copies and one connection per thread. A query goes from Connexion::executer,
 * which takes a resting statement from the cache or compiles one, to mener, which binds, checks
 * the write and takes the first step; the cursor then stays one row ahead of its reader and gives
 * the statement back as soon as it ends. The cache is shared by the connection and its cursors, so
 * a cursor may outlive the connection's closing. Write scopes share a depth counter and a queue of
 * actions on the connection, and the outermost one decides when both the data and the actions take
 * effect. Failures surface as ErreurSqlite.
 */
#include "commun/sqlite.h"

#include "commun/dossiers.h"
#include "commun/nombres.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QScopeGuard>
#include <QSet>

#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <cmath>
#include <exception>
#include <list>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace commun::sqlite {

namespace {

// Fil qui a lancé le programme : celui des initialisations statiques.
const std::thread::id fil_principal = std::this_thread::get_id();

// Reads the state left by the latest call on this handle, so it must run before any other SQLite
// call. Callers that also have a statement to release build the error first for that reason.
ErreurSqlite erreur_de(sqlite3* base)
{
    return ErreurSqlite(sqlite3_extended_errcode(base), QString::fromUtf8(sqlite3_errmsg(base)));
}

// For misuse detected by this code itself, where the SQLite handle holds no matching error
// message.
ErreurSqlite erreur_emploi(int code, const QString& message)
{
    return ErreurSqlite(code, message);
}

// Saute blancs, points-virgules et commentaires SQL.
const char* sauter_blancs(const char* p, const char* fin)
{
    // Returns fin when nothing but separators and comments remains, which is how callers tell a
    // lone statement from several.
    while (p < fin) {
        const char c = *p;
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v' || c == ';') {
            ++p;
        } else if (c == '-' && p + 1 < fin && p[1] == '-') {
            // Stops on the newline itself; the next turn skips it as a blank.
            while (p < fin && *p != '\n')
                ++p;
        } else if (c == '/' && p + 1 < fin && p[1] == '*') {
            p += 2;
            while (p + 1 < fin && !(p[0] == '*' && p[1] == '/'))
                ++p;
            p = std::min(p + 2, fin);
        } else {
            break;
        }
    }
    return p;
}

// Premier mot de l'instruction, en capitales.
QByteArray mot_initial(const char* p, const char* fin)
{
    p = sauter_blancs(p, fin);
    QByteArray mot;
    // Only ASCII letters count, so "  insert into t" gives "INSERT", and text starting with a
    // parenthesis gives an empty word.
    while (p < fin && ((*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z')))
        mot.append(*p++);
    return mot.toUpper();
}

bool modifie_des_lignes(const QByteArray& mot)
{
    return mot == "INSERT" || mot == "UPDATE" || mot == "DELETE" || mot == "REPLACE";
}

bool modifie_des_lignes(const char* p, const char* fin) { return modifie_des_lignes(mot_initial(p, fin)); }

// Instruction qu'on peut reprendre telle quelle. Un PRAGMA qui règle agit dès
// sa compilation, un ATTACH ou un BEGIN ne servent qu'une fois : ceux-là sont
// préparés à chaque fois.
bool gardable(const QByteArray& mot)
{
    return modifie_des_lignes(mot) || mot == "SELECT" || mot == "WITH" || mot == "VALUES";
}

// Positions start at 1, as SQLite numbers them. A value of an unsupported kind is refused rather
// than converted silently.
void lier_valeur(sqlite3_stmt* requete, int position, const QVariant& v)
{
    int rc = SQLITE_OK;
    switch (genre(v)) {
    case Genre::Nul:
        rc = sqlite3_bind_null(requete, position);
        break;
    case Genre::Entier:
        rc = sqlite3_bind_int64(requete, position, v.toLongLong());
        break;
    case Genre::Reel:
        rc = sqlite3_bind_double(requete, position, v.toDouble());
        break;
    case Genre::Texte: {
        // Un pointeur nul lierait NULL : le texte vide doit rester un texte.
        const QByteArray octets = v.toString().toUtf8();
        // SQLITE_TRANSIENT makes SQLite take its own copy, needed because octets dies at the end
        // of this block while the statement runs later.
        rc = sqlite3_bind_text64(requete, position, octets.isEmpty() ? "" : octets.constData(),
                                 static_cast<sqlite3_uint64>(octets.size()), SQLITE_TRANSIENT, SQLITE_UTF8);
        break;
    }
    case Genre::Blob: {
        const QByteArray octets = v.toByteArray();
        // As for text, a non-null pointer keeps an empty blob distinct from NULL.
        rc = sqlite3_bind_blob64(requete, position, octets.isEmpty() ? "" : octets.constData(),
                                 static_cast<sqlite3_uint64>(octets.size()), SQLITE_TRANSIENT);
        break;
    }
    case Genre::Autre:
        throw erreur_emploi(SQLITE_MISMATCH, QStringLiteral("Type de valeur non pris en charge : %1")
                                                 .arg(QString::fromLatin1(v.typeName())));
    }
    if (rc != SQLITE_OK)
        throw erreur_de(sqlite3_db_handle(requete));
}

// Binds either a list by position or a record by name. A list must have exactly the expected size,
// while a record may hold extra keys, which are ignored. Parameters are checked along the way, so
// a named binding can fail with earlier values already bound; the statement's reset and clearing
// then discard them.
void lier(sqlite3_stmt* requete, const Parametres& parametres)
{
    const int attendus = sqlite3_bind_parameter_count(requete);
    if (const QVariantList* valeurs = parametres.positionnels()) {
        if (valeurs->size() != attendus)
            throw erreur_emploi(SQLITE_RANGE,
                                QStringLiteral("Nombre de paramètres incorrect : la requête en attend %1, %2 donnés.")
                                    .arg(attendus)
                                    .arg(valeurs->size()));
        for (int i = 0; i < attendus; ++i)
            lier_valeur(requete, i + 1, valeurs->at(i));
        return;
    }
    const Enregistrement& nommes = *parametres.nommes();
    // A name used several times in the SQL is one parameter for SQLite, so it is bound once.
    for (int i = 1; i <= attendus; ++i) {
        const char* nom = sqlite3_bind_parameter_name(requete, i);
        // A plain "?" has no name and a numbered one such as "?2" has a name starting with "?";
        // neither can be looked up in a record.
        if (nom == nullptr || nom[0] == '?')
            throw erreur_emploi(SQLITE_RANGE, QStringLiteral("Paramètre « ? » mêlé à des paramètres nommés."));
        // Drops the prefix character: ":id", "@id" and "$id" all look up the key "id".
        const QString cle = QString::fromUtf8(nom + 1);
        if (!nommes.contient(cle))
            throw erreur_emploi(SQLITE_RANGE,
                                QStringLiteral("Aucune valeur pour le paramètre %1.").arg(QString::fromUtf8(nom)));
        lier_valeur(requete, i, nommes.valeur(cle));
    }
}

// Copies one value out of the current row. The copies matter because SQLite's pointers become
// invalid at the next step or reset. NULL comes back as an invalid QVariant.
QVariant lire_colonne(sqlite3_stmt* requete, int i)
{
    switch (sqlite3_column_type(requete, i)) {
    case SQLITE_INTEGER:
        return QVariant(static_cast<qint64>(sqlite3_column_int64(requete, i)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(requete, i));
    case SQLITE_TEXT: {
        // The text is requested before its length, so that the length is that of the UTF-8 form.
        // Giving the length explicitly also preserves embedded zero characters.
        const auto* octets = reinterpret_cast<const char*>(sqlite3_column_text(requete, i));
        return QVariant(QString::fromUtf8(octets, sqlite3_column_bytes(requete, i)));
    }
    case SQLITE_BLOB: {
        const auto* octets = static_cast<const char*>(sqlite3_column_blob(requete, i));
        return QVariant(QByteArray(octets, sqlite3_column_bytes(requete, i)));
    }
    default:
        return QVariant();
    }
}

// Connexions des autres fils encore ouvertes, par propriétaire : la fin du
// programme les ferme. Jamais détruit : un fil peut finir après main().
struct Registre {
    // Guards ouvertes, which is touched by each thread that opens or closes a connection and by
    // the closing of the whole program.
    std::mutex verrou;
    // These pointers do not own anything: each connection belongs to its thread's places and must
    // be withdrawn here before it is destroyed.
    std::vector<std::pair<const ConnexionsParFil*, Connexion*>> ouvertes;

    void ajouter(const ConnexionsParFil* proprietaire, Connexion* c)
    {
        std::lock_guard garde(verrou);
        ouvertes.emplace_back(proprietaire, c);
    }
    void retirer(Connexion* c)
    {
        std::lock_guard garde(verrou);
        // Removing an absent connection does nothing, which happens when fermer_tout has already
        // taken it out.
        std::erase_if(ouvertes, [c](const auto& p) { return p.second == c; });
    }
};

Registre& registre()
{
    static auto* instance = new Registre;
    return *instance;
}

// Place de chaque base dans le fil courant (fils autres que le principal).
// Les connexions restantes sont fermées à la fin du fil.
struct PlacesDuFil {
    std::vector<std::pair<const ConnexionsParFil*, std::unique_ptr<Connexion>>> places;

    // This body runs before the member vector is destroyed, so connections leave the registry
    // while they still exist. The reverse order would let fermer_tout reach a destroyed object. A
    // place emptied by fermer_ce_fil is skipped.
    ~PlacesDuFil()
    {
        for (auto& [p, c] : places)
            if (c)
                registre().retirer(c.get());
    }

    // Finds the owner's place or creates an empty one. The reference lasts only until another
    // place is added in the same thread, since the vector may then move its elements.
    std::unique_ptr<Connexion>& place(const ConnexionsParFil* proprietaire)
    {
        for (auto& [p, c] : places)
            if (p == proprietaire)
                return c;
        places.emplace_back(proprietaire, nullptr);
        return places.back().second;
    }
};

thread_local PlacesDuFil places_du_fil;

// The final 0 leaves SQLite's counter running instead of clearing it, so callers compare it with a
// remembered value.
int repreparations(sqlite3_stmt* requete)
{
    return sqlite3_stmt_status(requete, SQLITE_STMTSTATUS_REPREPARE, 0);
}

}  // namespace

// --- Instructions gardées ---------------------------------------------------

namespace interne {

// Instruction au repos : remise à zéro, sans valeur liée, avec les noms de
// colonnes lus à sa dernière compilation.
struct RequeteLibre {
    // Owned by whoever holds this structure; there is no destructor, so it must end in either the
    // cache or sqlite3_finalize.
    sqlite3_stmt* requete = nullptr;
    bool modifie = false;
    // Shared with the cursors and rows that use them, so reusing a statement does not rebuild the
    // list of names.
    std::shared_ptr<const QStringList> colonnes;
    // Recompilation counter at the time the names were read. A later difference means SQLite
    // recompiled the statement, for example after a column was added under a "SELECT *", and the
    // names must be read again.
    int repreparations = 0;
};

// Les instructions au repos d'une connexion, par texte SQL, de la plus
// récemment servie à la plus ancienne. Une instruction prise en sort jusqu'à
// ce que son curseur la rende : deux curseurs n'en partagent jamais une.
class CacheRequetes {
public:
    CacheRequetes() = default;
    // A copy would finalize the same statements twice and its index would point into the other
    // object's list.
    CacheRequetes(const CacheRequetes&) = delete;
    CacheRequetes& operator=(const CacheRequetes&) = delete;
    ~CacheRequetes() { vider(); }

    // Hands over the statement most recently returned for this text, or nothing when none is at
    // rest. The text's entry stays in place even once emptied, and moves to the front as the
    // latest used.
    std::optional<RequeteLibre> prendre(const QString& sql)
    {
        const auto trouve = index_.find(sql);
        if (trouve == index_.end() || trouve.value()->libres.empty())
            return std::nullopt;
        Texte& texte = *trouve.value();
        RequeteLibre libre = std::move(texte.libres.back());
        texte.libres.pop_back();
        --libres_;
        // Splicing moves the list node without copying it, so the iterators stored in index_ stay
        // valid.
        ordre_.splice(ordre_.begin(), ordre_, trouve.value());
        return libre;
    }

    // Remet l'instruction au repos, ou la finalise quand la connexion est
    // fermée ou que ce texte en a déjà assez au repos.
    void rendre(const QString& sql, RequeteLibre libre) noexcept
    {
        // Reset ends the execution and its locks but keeps the bound values, hence the separate
        // clearing. Its result is ignored because it only repeats the error of the last step,
        // already reported.
        sqlite3_reset(libre.requete);
        sqlite3_clear_bindings(libre.requete);
        // A cursor can finish after its connection was closed; storing the statement then would
        // hold SQLite's handle open.
        if (ferme_) {
            sqlite3_finalize(libre.requete);
            return;
        }
        auto trouve = index_.find(sql);
        // The text may be unknown because this is its first use, or because its entry was evicted
        // while the statement was out.
        if (trouve == index_.end()) {
            ordre_.push_front(Texte{sql, {}});
            trouve = index_.insert(sql, ordre_.begin());
        } else {
            ordre_.splice(ordre_.begin(), ordre_, trouve.value());
        }
        std::vector<RequeteLibre>& libres = trouve.value()->libres;
        // With four statements of this text already resting, a fifth is finalized; the entry keeps
        // its new place at the front.
        if (libres.size() >= LIBRES_PAR_TEXTE) {
            sqlite3_finalize(libre.requete);
            return;
        }
        libres.push_back(std::move(libre));
        ++libres_;
        // Eviction removes a whole text at a time, and one with nothing at rest lowers the count
        // by zero, hence a loop rather than a single removal.
        while (libres_ > REQUETES_GARDEES_MAX)
            lacher_la_plus_ancienne();
    }

    // Finalise tout ce qui est au repos ; ce que des curseurs mènent encore
    // sera finalisé à leur fin.
    void fermer() noexcept
    {
        // Set before emptying and never cleared: from then on rendre finalizes what comes back.
        ferme_ = true;
        vider();
    }

private:
    // Au-delà, une imbrication plus profonde prépare et finalise les siennes.
    static constexpr std::size_t LIBRES_PAR_TEXTE = 4;

    struct Texte {
        // Kept beside the statements so that eviction, which starts from the list, can find the
        // index entry to remove.
        QString sql;
        std::vector<RequeteLibre> libres;
    };

    // Requires a non-empty list. The index entry goes first because texte refers to the node that
    // pop_back destroys.
    void lacher_la_plus_ancienne() noexcept
    {
        Texte& texte = ordre_.back();
        for (RequeteLibre& libre : texte.libres)
            sqlite3_finalize(libre.requete);
        libres_ -= static_cast<int>(texte.libres.size());
        index_.remove(texte.sql);
        ordre_.pop_back();
    }

    void vider() noexcept
    {
        while (!ordre_.empty())
            lacher_la_plus_ancienne();
    }

    // Most recently used first. A std::list is required because index_ holds iterators that must
    // survive insertions, moves and removals of other entries.
    std::list<Texte> ordre_;
    QHash<QString, std::list<Texte>::iterator> index_;
    // Statements at rest across all texts; those held by cursors are not counted, so the limit
    // does not bound them.
    int libres_ = 0;
    bool ferme_ = false;
};

}  // namespace interne

// --- ErreurSqlite -----------------------------------------------------------

ErreurSqlite::ErreurSqlite(int code_etendu, const QString& message)
    : std::runtime_error(message.toStdString()), code_etendu_(code_etendu)
{
}

// The constructor stored the text as UTF-8, so accents survive the round trip through what().
QString ErreurSqlite::message() const { return QString::fromUtf8(what()); }

// Groups failures of the environment or of execution, such as a busy database, a full disk or a
// read-only file. Other codes, including constraint violations and misuse, give false.
bool ErreurSqlite::operationnelle() const
{
    switch (code()) {
    case SQLITE_ERROR: case SQLITE_PERM: case SQLITE_ABORT: case SQLITE_BUSY:
    case SQLITE_LOCKED: case SQLITE_READONLY: case SQLITE_INTERRUPT: case SQLITE_IOERR:
    case SQLITE_FULL: case SQLITE_CANTOPEN: case SQLITE_PROTOCOL: case SQLITE_SCHEMA:
        return true;
    default:
        return false;
    }
}

bool ErreurSqlite::base_illisible() const { return code() == SQLITE_NOTADB || code() == SQLITE_CORRUPT; }

// --- Ligne ------------------------------------------------------------------

Ligne::Ligne(std::shared_ptr<const QStringList> colonnes, QVariantList valeurs)
    : colonnes_(std::move(colonnes)), valeurs_(std::move(valeurs))
{
}

const QStringList& Ligne::colonnes() const
{
    // A row without a column list still has to return a reference, so it gets this lasting empty
    // list.
    static const QStringList aucune;
    return colonnes_ ? *colonnes_ : aucune;
}

// A position outside the row throws, so an invalid QVariant from here means the stored value was
// NULL.
QVariant Ligne::valeur(qsizetype position) const
{
    if (position < 0 || position >= valeurs_.size())
        throw erreur_emploi(SQLITE_RANGE, QStringLiteral("Pas de colonne en position %1.").arg(position));
    return valeurs_[position];
}

QVariant Ligne::valeur(const QString& colonne) const
{
    const QStringList& noms = colonnes();
    // Names are compared without regard to case, and with duplicate names the first column wins.
    for (qsizetype i = 0; i < noms.size(); ++i)
        if (noms[i].compare(colonne, Qt::CaseInsensitive) == 0)
            return valeurs_[i];
    throw erreur_emploi(SQLITE_RANGE, QStringLiteral("Pas de colonne « %1 ».").arg(colonne));
}

Enregistrement Ligne::enregistrement() const
{
    Enregistrement resultat;
    const QStringList& noms = colonnes();
    for (qsizetype i = 0; i < noms.size(); ++i)
        resultat.definir(noms[i], valeurs_[i]);
    return resultat;
}

// --- Curseur ----------------------------------------------------------------

Curseur::Curseur(sqlite3_stmt* requete, bool modifie, std::shared_ptr<interne::CacheRequetes> cache, QString sql,
                 std::shared_ptr<const QStringList> colonnes, int repreparations)
    : requete_(requete),
      cache_(std::move(cache)),
      sql_(std::move(sql)),
      colonnes_(std::move(colonnes)),
      repreparations_(repreparations),
      modifie_(modifie)
{
    // Text holding only blanks or comments compiles to no statement; the empty list still lets
    // such a cursor be read as having no columns and no rows.
    if (requete_ == nullptr)
        colonnes_ = std::make_shared<const QStringList>();
}

// Takes the first step at once, so a write is carried out even if the caller discards the cursor,
// and errors appear at execution rather than at the first read.
void Curseur::demarrer()
{
    sqlite3* base = sqlite3_db_handle(requete_);
    const int rc = sqlite3_step(requete_);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
        // The error is copied before liberer, whose calls on the same handle could change its
        // message.
        const ErreurSqlite erreur = erreur_de(base);
        liberer();
        throw erreur;
    }
    // Après le pas, qui a pu recompiler l'instruction, et avant de la rendre.
    if (!colonnes_ || repreparations(requete_) != repreparations_) {
        auto noms = std::make_shared<QStringList>();
        const int n = sqlite3_column_count(requete_);
        noms->reserve(n);
        for (int i = 0; i < n; ++i)
            noms->append(QString::fromUtf8(sqlite3_column_name(requete_, i)));
        colonnes_ = std::move(noms);
        repreparations_ = repreparations(requete_);
    }
    // These counters belong to the connection and the next write replaces them, so the cursor
    // keeps its own copy.
    if (modifie_) {
        lignes_modifiees_ = sqlite3_changes64(base);
        dernier_id_ = sqlite3_last_insert_rowid(base);
    }
    ligne_prete_ = rc == SQLITE_ROW;
    // A statement without rows goes back immediately and is available again even while the cursor
    // object lives on.
    if (!ligne_prete_)
        liberer();
}

// The source is left with no statement and no pending row; otherwise both destructors would give
// back the same statement.
Curseur::Curseur(Curseur&& autre) noexcept
    : requete_(std::exchange(autre.requete_, nullptr)),
      cache_(std::move(autre.cache_)),
      sql_(std::move(autre.sql_)),
      colonnes_(std::move(autre.colonnes_)),
      repreparations_(autre.repreparations_),
      modifie_(autre.modifie_),
      ligne_prete_(std::exchange(autre.ligne_prete_, false)),
      lignes_modifiees_(autre.lignes_modifiees_),
      dernier_id_(autre.dernier_id_)
{
}

Curseur& Curseur::operator=(Curseur&& autre) noexcept
{
    if (this != &autre) {
        // The statement already held is released before being overwritten, or it would be lost.
        // The self-assignment test keeps that release from destroying the very value being moved.
        liberer();
        requete_ = std::exchange(autre.requete_, nullptr);
        cache_ = std::move(autre.cache_);
        sql_ = std::move(autre.sql_);
        colonnes_ = std::move(autre.colonnes_);
        repreparations_ = autre.repreparations_;
        modifie_ = autre.modifie_;
        ligne_prete_ = std::exchange(autre.ligne_prete_, false);
        lignes_modifiees_ = autre.lignes_modifiees_;
        dernier_id_ = autre.dernier_id_;
    }
    return *this;
}

Curseur::~Curseur() { liberer(); }

// Rend l'instruction à la connexion qui la garde, sinon la finalise.
void Curseur::liberer() noexcept
{
    // Emptying the member first makes a second call harmless, and the destructor does call this
    // again after a cursor has ended by itself.
    sqlite3_stmt* requete = std::exchange(requete_, nullptr);
    ligne_prete_ = false;
    if (requete == nullptr)
        return;
    if (!cache_) {
        sqlite3_finalize(requete);
        return;
    }
    // The column names are copied here, not moved, because suivante still needs them for the last
    // row after the statement has gone.
    cache_->rendre(sql_, interne::RequeteLibre{requete, modifie_, colonnes_, repreparations_});
}

// Un pas de la requête ; finie ou en échec, elle est rendue aussitôt pour
// ne pas garder de verrou de lecture.
void Curseur::avancer()
{
    const int rc = sqlite3_step(requete_);
    if (rc == SQLITE_ROW) {
        ligne_prete_ = true;
        return;
    }
    if (rc == SQLITE_DONE) {
        liberer();
        return;
    }
    // The error is taken before release, while the handle still describes this step.
    const ErreurSqlite erreur = erreur_de(sqlite3_db_handle(requete_));
    liberer();
    throw erreur;
}

// The values are read before moving on, since the move invalidates them and may release the
// statement. With two rows, the second call returns row 2 and has already freed the statement. If
// the move fails, the exception replaces the row just read.
std::optional<Ligne> Curseur::suivante()
{
    if (!ligne_prete_)
        return std::nullopt;
    const int n = static_cast<int>(colonnes_->size());
    QVariantList valeurs;
    valeurs.reserve(n);
    for (int i = 0; i < n; ++i)
        valeurs.append(lire_colonne(requete_, i));
    avancer();
    return Ligne(colonnes_, std::move(valeurs));
}

QList<Ligne> Curseur::toutes()
{
    QList<Ligne> resultat;
    while (auto ligne = suivante())
        resultat.append(std::move(*ligne));
    return resultat;
}

// Quotes a name for use in SQL, where parameters cannot stand for identifiers. Inner quotes are
// doubled: a"b becomes "a""b".
QString identifiant(const QString& nom)
{
    QString cite = nom;
    return u'"' + cite.replace(u'"', QStringLiteral("\"\"")) + u'"';
}

// --- Connexion --------------------------------------------------------------

Connexion::Connexion(const QString& chemin, Mode mode) : chemin_(chemin)
{
    const int drapeaux = mode == Mode::LectureSeule ? SQLITE_OPEN_READONLY
                                                    : (SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    const int rc = sqlite3_open_v2(chemin.toUtf8().constData(), &base_, drapeaux, nullptr);
    if (rc != SQLITE_OK) {
        // SQLite usually supplies a handle even when opening fails, and the detailed message is on
        // it. Without one, for lack of memory, only the generic text of the code is available.
        const ErreurSqlite erreur = base_ ? erreur_de(base_)
                                          : ErreurSqlite(rc, QString::fromUtf8(sqlite3_errstr(rc)));
        // The destructor does not run when a constructor throws, so the handle must be closed
        // here.
        sqlite3_close_v2(std::exchange(base_, nullptr));
        throw erreur;
    }
    // Makes calls return extended codes directly, which matters where a result code is used as
    // such, as in copier_base.
    sqlite3_extended_result_codes(base_, 1);
    // Avant tout pragma : même le passage en WAL peut attendre un verrou.
    sqlite3_busy_timeout(base_, 5000);
    requetes_ = std::make_shared<interne::CacheRequetes>();
}

Connexion::~Connexion()
{
    // Resting statements are finalized now, and cursors still running finalize theirs later.
    // sqlite3_close_v2 accepts this order: it postpones the real closing until the last statement
    // is gone.
    if (requetes_)
        requetes_->fermer();
    sqlite3_close_v2(base_);
}

// Never returns normally. A closed connection has its own message, because there is no handle left
// to ask.
void Connexion::lever() const
{
    if (base_ == nullptr)
        throw erreur_emploi(SQLITE_MISUSE, QStringLiteral("Connexion fermée."));
    throw erreur_de(base_);
}

// Runs one statement up to its first row. Parameters are bound anew even for a reused statement,
// since the cache returns it without values.
Curseur Connexion::executer(const QString& sql, const Parametres& parametres)
{
    if (base_ == nullptr)
        lever();
    if (auto libre = requetes_->prendre(sql))
        return mener(Curseur(libre->requete, libre->modifie, requetes_, sql, std::move(libre->colonnes),
                             libre->repreparations),
                     sql, parametres);
    // Must outlive the checks below, because reste and fin point into it.
    const QByteArray texte = sql.toUtf8();
    const char* fin = texte.constData() + texte.size();
    const QByteArray mot = mot_initial(texte.constData(), fin);
    const bool garder = gardable(mot);
    sqlite3_stmt* brute = nullptr;
    const char* reste = nullptr;
    if (sqlite3_prepare_v3(base_, texte.constData(), static_cast<int>(texte.size()),
                           garder ? SQLITE_PREPARE_PERSISTENT : 0, &brute, &reste) != SQLITE_OK)
        lever();
    // Le curseur rend ou libère la requête, même quand la suite échoue.
    Curseur curseur(brute, modifie_des_lignes(mot), garder ? requetes_ : nullptr, sql);
    // The tail may hold separators and comments only: "SELECT 1; -- end" passes, while "SELECT 1;
    // SELECT 2" is refused before its first half runs.
    if (sauter_blancs(reste, fin) != fin) {
        // Detaches the cache so the statement is finalized. If it were kept under the full text,
        // the next identical call would find it and run the first half without reaching this
        // check.
        curseur.cache_.reset();
        throw erreur_emploi(SQLITE_MISUSE, QStringLiteral("Une seule instruction à la fois."));
    }
    if (brute == nullptr)
        return curseur;
    return mener(std::move(curseur), sql, parametres);
}

// Lie les paramètres, contrôle l'écriture, fait le premier pas.
Curseur Connexion::mener(Curseur curseur, const QString& sql, const Parametres& parametres)
{
    // The cursor is held by value, so if binding or the write check throws, its destructor gives
    // the statement back.
    lier(curseur.requete_, parametres);
    if (curseur.modifie_)
        controler_ecriture(sql);
    curseur.demarrer();
    return curseur;
}

std::optional<Ligne> Connexion::premiere_ligne(const QString& sql, const Parametres& parametres)
{
    // The temporary cursor dies at the end of this expression, which resets the statement even if
    // more rows were waiting.
    return executer(sql, parametres).suivante();
}

QList<Ligne> Connexion::lignes(const QString& sql, const Parametres& parametres)
{
    return executer(sql, parametres).toutes();
}

QList<Enregistrement> Connexion::enregistrements(const QString& sql, const Parametres& parametres)
{
    QList<Enregistrement> resultat;
    Curseur curseur = executer(sql, parametres);
    const QStringList noms = curseur.colonnes();
    // Des noms en double se fondent en une clé, comme dans Ligne::enregistrement.
    if (QSet<QString>(noms.begin(), noms.end()).size() != noms.size()) {
        while (auto ligne = curseur.suivante())
            resultat.append(ligne->enregistrement());
        return resultat;
    }
    // Sinon chaque ligne se lit droit dans son enregistrement, sans chercher ses clés.
    const int n = static_cast<int>(noms.size());
    // Does the work of suivante without building an intermediate row. Values must be read before
    // avancer, which may release the statement.
    while (curseur.ligne_prete_) {
        Enregistrement enregistrement;
        enregistrement.reserver(n);
        for (int i = 0; i < n; ++i)
            enregistrement.ajouter_absente(noms[i], lire_colonne(curseur.requete_, i));
        resultat.append(std::move(enregistrement));
        curseur.avancer();
    }
    return resultat;
}

QVariant Connexion::valeur(const QString& sql, const Parametres& parametres)
{
    const auto ligne = premiere_ligne(sql, parametres);
    // No row and a NULL in the first column both give an invalid QVariant; a caller that must tell
    // them apart uses premiere_ligne.
    return ligne && ligne->taille() > 0 ? ligne->valeur(0) : QVariant();
}

// Runs several statements in sequence and stops at the first failure. Outside a transaction the
// earlier ones stay applied, so callers wanting all or nothing open a scope first. This path uses
// neither the statement cache nor the write check.
void Connexion::executer_script(const QString& script)
{
    if (base_ == nullptr)
        lever();
    char* message = nullptr;
    if (sqlite3_exec(base_, script.toUtf8().constData(), nullptr, nullptr, &message) != SQLITE_OK) {
        // Copied before sqlite3_free, since the message belongs to SQLite's allocator.
        const QString texte = QString::fromUtf8(message ? message : sqlite3_errmsg(base_));
        sqlite3_free(message);
        throw ErreurSqlite(sqlite3_extended_errcode(base_), texte);
    }
}

// A direct COMMIT or ROLLBACK would end the transaction beneath the open scopes, whose savepoints
// would vanish with it.
void Connexion::refuser_dans_portee(const char* action) const
{
    if (portees_ > 0)
        throw erreur_emploi(SQLITE_MISUSE,
                            QStringLiteral("%1 refusé dans une portée de transaction ouverte.").arg(QLatin1String(action)));
}

void Connexion::valider()
{
    if (base_ == nullptr)
        lever();
    refuser_dans_portee("COMMIT");
    // Autocommit is on when no transaction is open; the call then does nothing instead of failing.
    if (!sqlite3_get_autocommit(base_) && sqlite3_exec(base_, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
        lever();
}

void Connexion::annuler()
{
    if (base_ == nullptr)
        lever();
    refuser_dans_portee("ROLLBACK");
    if (!sqlite3_get_autocommit(base_) && sqlite3_exec(base_, "ROLLBACK", nullptr, nullptr, nullptr) != SQLITE_OK)
        lever();
}

bool Connexion::en_transaction() const { return base_ != nullptr && !sqlite3_get_autocommit(base_); }

// Counts rows changed through this connection since it was opened; a closed one gives 0.
qint64 Connexion::changements_totaux() const { return base_ ? sqlite3_total_changes64(base_) : 0; }

// Repeated calls are harmless. Once base_ is null, later statements through this connection throw
// "Connexion fermée.".
void Connexion::fermer()
{
    if (base_ == nullptr)
        return;
    requetes_->fermer();
    if (sqlite3_close_v2(base_) != SQLITE_OK)
        lever();
    base_ = nullptr;
}

// --- RequetePreparee ----------------------------------------------------------

RequetePreparee::RequetePreparee(Connexion& connexion, const QString& sql) : connexion_(connexion)
{
    if (connexion_.base_ == nullptr)
        connexion_.lever();
    const QByteArray texte = sql.toUtf8();
    const char* fin = texte.constData() + texte.size();
    const char* reste = nullptr;
    if (sqlite3_prepare_v2(connexion_.base_, texte.constData(), static_cast<int>(texte.size()), &requete_,
                           &reste) != SQLITE_OK)
        connexion_.lever();
    // Text without any statement is refused too, unlike in Connexion::executer, so requete_ is
    // non-null once construction succeeds.
    if (sauter_blancs(reste, fin) != fin || requete_ == nullptr) {
        // Finalized by hand because the destructor will not run after this throw.
        sqlite3_finalize(std::exchange(requete_, nullptr));
        throw erreur_emploi(SQLITE_MISUSE, QStringLiteral("Une seule instruction à la fois."));
    }
    modifie_ = modifie_des_lignes(texte.constData(), fin);
}

RequetePreparee::~RequetePreparee() { sqlite3_finalize(requete_); }

// Runs the statement to its end with new values and discards any rows. Returns the number of rows
// changed, or -1 when the statement is not classed as a write.
qint64 RequetePreparee::executer(const Parametres& parametres)
{
    sqlite3* base = connexion_.base_;
    if (base == nullptr)
        connexion_.lever();
    // SQLite refuses to bind on a statement in mid-execution, and clearing keeps values from one
    // call from reaching the next.
    sqlite3_reset(requete_);
    sqlite3_clear_bindings(requete_);
    lier(requete_, parametres);
    if (modifie_)
        connexion_.controler_ecriture(sqlite3_sql(requete_));
    int rc = SQLITE_ROW;
    while (rc == SQLITE_ROW)
        rc = sqlite3_step(requete_);
    if (rc != SQLITE_DONE) {
        // Captured before the reset so that the message still describes the failed step.
        const ErreurSqlite erreur = erreur_de(base);
        sqlite3_reset(requete_);
        throw erreur;
    }
    const qint64 modifiees = modifie_ ? sqlite3_changes64(base) : -1;
    // Remise à zéro aussitôt : pas de verrou de lecture gardé entre deux appels.
    sqlite3_reset(requete_);
    return modifiees;
}

// --- TransactionEcriture ------------------------------------------------------

namespace {

// On by default in builds with assertions and off when NDEBUG is defined. Atomic because a single
// setting serves the connections of all threads.
std::atomic<bool> portees_obligatoires{
#ifdef NDEBUG
    false
#else
    true
#endif
};

// Goes straight to sqlite3_exec, which accepts several statements in one text; annuler relies on
// that to undo and drop a savepoint together.
void executer_brut(Connexion& connexion, const QByteArray& sql)
{
    sqlite3* base = connexion.poignee();
    if (base == nullptr)
        throw erreur_emploi(SQLITE_MISUSE, QStringLiteral("Connexion fermée."));
    if (sqlite3_exec(base, sql.constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
        throw erreur_de(base);
}

// Un nom par profondeur : chaque portée intérieure retrouve le sien.
QByteArray point_de_sauvegarde(int profondeur)
{
    return QByteArray("tavu_ecriture_") + QByteArray::number(profondeur);
}

}  // namespace

void exiger_portees(bool actif) { portees_obligatoires = actif; }

bool portees_exigees() { return portees_obligatoires; }

// Une écriture de lignes hors transaction : refusée sous contrôle, sinon
// laissée à l'auto-validation de SQLite (aucun verrou gardé).
bool Connexion::ecriture_refusee() const { return portees_obligatoires && sqlite3_get_autocommit(base_); }

// Tests before converting, so a prepared statement run many times does not build a QString for
// each permitted write.
void Connexion::controler_ecriture(const char* sql) const
{
    if (ecriture_refusee())
        controler_ecriture(QString::fromUtf8(sql));
}

void Connexion::controler_ecriture(const QString& sql) const
{
    if (ecriture_refusee())
        throw erreur_emploi(SQLITE_MISUSE, QStringLiteral("Écriture hors transaction : %1").arg(sql.simplified()));
}

// With no scope open the action runs at once. Inside one it waits for the outermost COMMIT, and is
// dropped if the scope that queued it is undone.
void Connexion::apres_validation(std::function<void()> action)
{
    if (portees_ == 0)
        action();
    else
        apres_validation_.push_back(std::move(action));
}

// Becomes the outer scope if no transaction is open, otherwise a savepoint inside the current one.
// The queue length on entry is remembered so that undoing this scope drops only the actions added
// since.
TransactionEcriture::TransactionEcriture(Connexion& connexion)
    : connexion_(connexion), exterieure_(!connexion.en_transaction()), profondeur_(connexion.portees_ + 1),
      actions_a_l_entree_(connexion.apres_validation_.size())
{
    // IMMEDIATE takes the write lock at the start, so contention shows up here, before any work,
    // rather than at the first write after some reads.
    executer_brut(connexion_, exterieure_ ? QByteArray("BEGIN IMMEDIATE")
                                          : "SAVEPOINT " + point_de_sauvegarde(profondeur_));
    // Incremented only after success: if the opening throws, the destructor does not run and the
    // counter stays right.
    ++connexion_.portees_;
}

TransactionEcriture::~TransactionEcriture() noexcept
{
    if (terminee_)
        return;
    // Leaving a scope without valider, including through an exception, undoes it. Exceptions are
    // stopped here because the destructor is noexcept.
    try {
        annuler();
    } catch (const std::exception&) {
        // Un ROLLBACK qui échoue laisse SQLite annuler de lui-même à la
        // fermeture : rien de la portée n'est validé.
        terminer();
    }
}

void TransactionEcriture::terminer()
{
    // Counts each scope down once, however many paths lead here.
    if (!terminee_)
        --connexion_.portees_;
    terminee_ = true;
}

void TransactionEcriture::annuler()
{
    if (terminee_)
        return;
    // Marked finished before the SQL runs, so the depth stays correct even if the rollback throws.
    terminer();
    // Drops what was queued within this scope: with 2 actions on entry and 5 now, the last 3 go.
    connexion_.apres_validation_.resize(actions_a_l_entree_);
    if (exterieure_) {
        if (connexion_.en_transaction())
            executer_brut(connexion_, "ROLLBACK");
        return;
    }
    // Une erreur grave de SQLite a pu annuler toute la transaction déjà.
    if (!connexion_.en_transaction())
        return;
    const QByteArray nom = point_de_sauvegarde(profondeur_);
    // ROLLBACK TO undoes the changes but leaves the savepoint in place; RELEASE then removes it.
    executer_brut(connexion_, "ROLLBACK TO " + nom + "; RELEASE " + nom);
}

void TransactionEcriture::valider()
{
    if (terminee_)
        return;
    if (!exterieure_) {
        // Thrown while the scope is still marked open, so its destructor closes the count.
        // Returning quietly would let the caller believe its writes were kept.
        if (!connexion_.en_transaction())
            throw erreur_emploi(SQLITE_ABORT, QStringLiteral("La transaction englobante a déjà été annulée."));
        // Releasing merges the changes into the enclosing transaction; nothing is durable yet, so
        // queued actions stay queued. If this throws, the destructor undoes the scope.
        executer_brut(connexion_, "RELEASE " + point_de_sauvegarde(profondeur_));
        terminer();
        return;
    }
    // From here the destructor no longer rolls back, which is why a failed COMMIT is undone
    // explicitly below.
    terminer();
    if (!connexion_.en_transaction())
        throw erreur_emploi(SQLITE_ABORT, QStringLiteral("La transaction a déjà été annulée."));
    // Taken out before the COMMIT, so a failure discards them. The queue is then empty and the
    // depth back to zero when they run, which lets an action open a scope of its own.
    std::vector<std::function<void()>> actions = std::exchange(connexion_.apres_validation_, {});
    try {
        executer_brut(connexion_, "COMMIT");
    } catch (const ErreurSqlite&) {
        // Ne pas laisser la base verrouillée par une transaction à moitié finie.
        if (connexion_.en_transaction())
            sqlite3_exec(connexion_.poignee(), "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
    // Toutes menées, même après un échec de l'une : la première erreur remonte.
    std::exception_ptr premiere;
    for (auto& action : actions) {
        try {
            action();
        } catch (...) {
            if (!premiere)
                premiere = std::current_exception();
        }
    }
    // The data is already committed at this point, so an exception from here does not mean the
    // writes were lost.
    if (premiere)
        std::rethrow_exception(premiere);
}

// --- Copie en ligne -----------------------------------------------------------

bool table_existe(Connexion& conn, const QString& nom)
{
    return conn.premiere_ligne(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?"),
                               {nom})
        .has_value();
}

namespace {

// Version lue d'une valeur stockée : nombre tronqué, ou texte d'un entier décimal.
std::optional<int> lire_version(const QVariant& valeur)
{
    std::optional<qint64> entier;
    switch (genre(valeur)) {
    case Genre::Entier:
        entier = valeur.toLongLong();
        break;
    case Genre::Reel:
        // Rejects infinities and NaN and keeps the value well inside 64 bits, where the conversion
        // is defined. 2.9 gives 2 and -2.9 gives -2.
        if (std::isfinite(valeur.toDouble()) && std::fabs(valeur.toDouble()) < 1e18)
            entier = static_cast<qint64>(std::trunc(valeur.toDouble()));
        break;
    case Genre::Texte:
        entier = commun::nombres::lire_entier(valeur.toString());
        break;
    default:
        break;
    }
    // Values that do not fit an int are treated as unreadable rather than wrapped around.
    if (!entier || *entier < INT_MIN || *entier > INT_MAX)
        return std::nullopt;
    return static_cast<int>(*entier);
}

}  // namespace

// Gives 0 when the settings table does not exist, and 1 when it exists but the version is absent
// or unreadable. A stored 12 or "12" gives 12.
int version_du_schema(Connexion& conn)
{
    if (!table_existe(conn, QStringLiteral("parametres")))
        return 0;
    const auto ligne = conn.premiere_ligne(QStringLiteral("SELECT valeur FROM parametres WHERE cle = 'version_schema'"));
    return ligne ? lire_version(ligne->valeur(0)).value_or(1) : 1;
}

std::unique_ptr<Connexion> ouvrir_base_reglee(const QString& chemin)
{
    auto conn = std::make_unique<Connexion>(chemin);
    // Foreign key enforcement belongs to the connection, not the file, so it must be switched on
    // at each opening. SQLite ignores this setting inside a transaction, hence its place right
    // after opening.
    conn->executer(QStringLiteral("PRAGMA foreign_keys = ON"));
    conn->executer(QStringLiteral("PRAGMA journal_mode = WAL"));
    conn->executer(QStringLiteral("PRAGMA synchronous = FULL"));
    conn->executer(QStringLiteral("PRAGMA busy_timeout = 5000"));
    return conn;
}

void preparer_fermeture(Connexion& conn) noexcept
{
    try {
        // Comes before the checkpoint, which cannot run while this connection has a write
        // transaction open.
        conn.valider();
    } catch (const std::exception&) {
        // Transaction restée ouverte : annulée par la fermeture, rien n'était validé.
    }
    try {
        conn.executer(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    } catch (const std::exception&) {
        // La dernière fermeture vide de toute façon le journal dans la base.
    }
}

// Copies the main database over the destination's content and retries while either side is locked,
// up to attente_max or without end for SANS_LIMITE.
void copier_base(Connexion& source, Connexion& destination, std::chrono::milliseconds attente_max)
{
    sqlite3* dest = destination.poignee();
    // L'attente se fait ici, pas à pas jusqu'à `attente_max` : sans attente
    // propre à la destination le temps de la copie.
    const int attente_destination = destination.valeur(QStringLiteral("PRAGMA busy_timeout")).toInt();
    sqlite3_busy_timeout(dest, 0);
    // Restores the destination's own delay on every way out, including the exceptions below.
    const auto remettre_attente = qScopeGuard([&] { sqlite3_busy_timeout(dest, attente_destination); });
    sqlite3_backup* copie = sqlite3_backup_init(dest, "main", source.poignee(), "main");
    if (copie == nullptr)
        throw erreur_de(dest);
    const bool sans_limite = attente_max == SANS_LIMITE;
    const auto limite = sans_limite ? std::chrono::steady_clock::time_point::max()
                                    : std::chrono::steady_clock::now() + attente_max;
    int rc = SQLITE_OK;
    for (;;) {
        // -1 asks for all remaining pages in a single step.
        rc = sqlite3_backup_step(copie, -1);
        // Success and lasting errors leave at once; only locks are retried. The deadline is
        // checked after a try, so a zero wait still makes one attempt, and a long wait may overrun
        // by about one pause.
        if ((rc != SQLITE_BUSY && rc != SQLITE_LOCKED) || std::chrono::steady_clock::now() >= limite)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    // Called whatever the outcome: it frees the copy and its locks, and reports a lasting error on
    // the destination handle.
    sqlite3_backup_finish(copie);
    if (rc != SQLITE_DONE) {
        // A lock that ran out the wait may leave no error on the destination, whose message would
        // then speak of success; the text of rc is used instead.
        const bool message_pose = sqlite3_errcode(dest) != SQLITE_OK;
        throw ErreurSqlite(rc, QString::fromUtf8(message_pose ? sqlite3_errmsg(dest) : sqlite3_errstr(rc)));
    }
}

QString copier_dans_fichier(Connexion& source, const QString& destination, std::chrono::milliseconds attente_max)
{
    // La copie doit tenir tout ce que cette connexion a écrit.
    source.valider();
    // The preceding commit throws if a write scope is open on the source, so this function must be
    // called outside one.
    dossiers::creer_dossier(QFileInfo(destination).absolutePath());
    {
        // The inner block ends this connection before the side files are removed, as they must not
        // be deleted under an open database.
        Connexion copie(destination);
        copie.executer(QStringLiteral("PRAGMA busy_timeout = 5000"));
        copier_base(source, copie, attente_max);
        // La copie hérite du mode WAL : un fichier seul doit être en journal classique.
        copie.executer(QStringLiteral("PRAGMA journal_mode = DELETE"));
        // An explicit close reports its failure, whereas the destructor would ignore it.
        copie.fermer();
    }
    for (const char* suffixe : {"-wal", "-shm", "-journal"}) {
        const QString annexe = destination + QLatin1String(suffixe);
        if (QFileInfo::exists(annexe))
            QFile::remove(annexe);  // un fichier retenu reste en place, sans erreur
    }
    return destination;
}

// --- Connexions par fil -------------------------------------------------------

bool est_fil_principal() { return std::this_thread::get_id() == fil_principal; }

ConnexionsParFil::ConnexionsParFil(Ouvreur ouvrir) : ouvrir_(std::move(ouvrir)) {}

ConnexionsParFil::~ConnexionsParFil() = default;

// Returns the calling thread's own connection, opening it on first use. If the opener throws, the
// place stays empty and the next call tries again. The main thread's connection lives in this
// object; others live in thread-local storage and are registered so that fermer_tout can find
// them.
Connexion& ConnexionsParFil::connexion()
{
    const bool principal = est_fil_principal();
    std::unique_ptr<Connexion>& place = principal ? principale_ : places_du_fil.place(this);
    if (!place) {
        place = ouvrir_();
        if (principal)
            ++ouvertures_principale_;
        else
            registre().ajouter(this, place.get());
    }
    return *place;
}

// Two equal fingerprints mean no change was seen in between. The change total covers this
// connection's own writes, data_version covers commits made by others, and the opening count tells
// apart two successive connections whose counters both restart.
std::optional<EmpreinteConnexion> ConnexionsParFil::empreinte_principale() const
{
    if (!principale_)
        return std::nullopt;
    const QVariant version = principale_->valeur(QStringLiteral("PRAGMA data_version"));
    if (!version.isValid())
        throw ErreurSqlite(1, QStringLiteral("PRAGMA data_version illisible"));
    return EmpreinteConnexion{ouvertures_principale_, principale_->changements_totaux(), version.toLongLong()};
}

void ConnexionsParFil::fermer_principale(const std::function<void(Connexion&)>& avant)
{
    if (!principale_)
        return;
    // Runs while the connection is still usable. If it throws, the connection stays open and in
    // place.
    if (avant)
        avant(*principale_);
    principale_->fermer();
    principale_.reset();
}

void ConnexionsParFil::fermer_ce_fil()
{
    if (est_fil_principal())
        return;
    std::unique_ptr<Connexion>& place = places_du_fil.place(this);
    if (!place)
        return;
    // Withdrawn before destruction so that the registry does not keep a dangling pointer.
    registre().retirer(place.get());
    try {
        place->fermer();
    } catch (const ErreurSqlite&) {
        // Une requête encore ouverte : SQLite ferme dès qu'elle est finie.
    }
    // The place remains, empty, and connexion() reopens into it if the thread asks again.
    place.reset();
}

void ConnexionsParFil::fermer_tout(const std::function<void(Connexion&)>& avant)
{
    {
        // Held for the whole loop: a thread that is ending waits in retirer before destroying its
        // connection, so the pointers stay valid here.
        std::lock_guard garde(registre().verrou);
        auto& ouvertes = registre().ouvertes;
        for (auto it = ouvertes.begin(); it != ouvertes.end();) {
            if (it->first != this) {
                ++it;
                continue;
            }
            try {
                // Closes the connection but leaves the object to its thread, where later calls
                // throw. Connexion takes no lock itself, so the other threads must have stopped
                // using theirs by now.
                it->second->fermer();
            } catch (const ErreurSqlite&) {
                // Une requête encore ouverte : SQLite ferme dès qu'elle est finie.
            }
            it = ouvertes.erase(it);
        }
    }
    // The main connection goes last, after the others are closed, so that avant acts once they no
    // longer hold the database through idle statements.
    fermer_principale(avant);
}

bool ConnexionsParFil::ouverte_pour_ce_fil() const
{
    if (est_fil_principal())
        return principale_ != nullptr;
    // Searches the places directly instead of calling place(), which would add an empty entry
    // merely for asking.
    for (const auto& [proprietaire, connexion] : places_du_fil.places)
        if (proprietaire == this)
            return connexion != nullptr;
    return false;
}

}  // namespace commun::sqlite
