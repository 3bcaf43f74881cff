/*
 * Turns loosely typed values read from a scanned document into comparable text, and keeps a local
 * SQLite memory of what earlier validations taught. A raw value passes through compte_pour_vide
 * and texte_lu, then through normaliser or chiffres, and the result serves as a key. The memoriser
 * functions store such keys with _retenir, and _rappel looks them up later. Both reach the
 * database through _tables, which creates the tables on demand, so no set-up call is needed. The
 * replaceable clock is the one mutable variable shared between threads here, and it sits behind a
 * mutex.
 */
#include "app/scan.h"
#include "app/scan_interne.h"

#include "app/base_donnees.h"
#include "app/depot_clients.h"
#include "app/depot_journal.h"

#include <QDate>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QVariantHash>
#include <QVariantMap>
#include <QDateTime>
#include <QRegularExpression>

#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <mutex>

namespace app::scan {

// Entries must be written as normaliser would leave them, in lowercase and without accents,
// because _coeur compares them with words already normalised; "société" would never match.
const QSet<QString> _MOTS_VIDES = {
    QStringLiteral("au"),   QStringLiteral("de"),     QStringLiteral("el"),      QStringLiteral("et"),
    QStringLiteral("ets"),  QStringLiteral("la"),     QStringLiteral("le"),      QStringLiteral("m"),
    QStringLiteral("mlle"), QStringLiteral("mme"),    QStringLiteral("mr"),      QStringLiteral("sa"),
    QStringLiteral("sarl"), QStringLiteral("sarlau"), QStringLiteral("societe"), QStringLiteral("ste"),
};

namespace {

// The primary key on genre and cle is what the ON CONFLICT clause in _retenir relies on: one
// remembered value per key and genre.
const QString SQL_MEMOIRE = QStringLiteral(
    "CREATE TABLE IF NOT EXISTS scan_memoire (genre TEXT NOT NULL, cle TEXT NOT NULL, valeur TEXT NOT NULL, "
    "nombre INTEGER NOT NULL DEFAULT 1, vu_le TEXT NOT NULL, PRIMARY KEY (genre, cle))");
// fichier holds a path relative to the images folder, month then file name, not an absolute one.
const QString SQL_SCANS = QStringLiteral(
    "CREATE TABLE IF NOT EXISTS scans (id INTEGER PRIMARY KEY AUTOINCREMENT, client_uid TEXT NOT NULL, "
    "document TEXT NOT NULL, fichier TEXT NOT NULL, resume TEXT NOT NULL DEFAULT '', cree_le TEXT NOT NULL)");

// Horloge posée par les tests, lue par tous les fils.
std::mutex verrou_horloge;
// An empty function means the system clock.
std::function<QDateTime()> horloge_posee;

QString horodatage()
{
    // Every part has a fixed width, so sorting these texts also sorts them by time.
    return _maintenant().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss"));
}

int nombre_de_points_de_code(const QString& texte)
{
    // Some digits take two UTF-16 units, so size() would count four of them as eight and wrongly
    // reach the account length tested in cle_compte.
    return int(texte.toUcs4().size());
}

// Valeur d'un champ lu, absente comptant pour nulle.
commun::Valeur champ(const Champs& champs, const char* cle)
{
    return champs.valeur(QString::fromLatin1(cle));
}

}  // namespace

bool _est_nombre(const commun::Valeur& v)
{
    // Booleans are ruled out first so that true is never taken for the number 1.
    if (v.typeId() == QMetaType::Bool)
        return false;
    const commun::Genre g = commun::genre(v);
    return g == commun::Genre::Entier || g == commun::Genre::Reel;
}

// A table already in record form is returned as it stands, in its own order. The Qt forms are
// copied key by key, in whatever order their container iterates.
std::optional<commun::Enregistrement> table_lue(const commun::Valeur& v)
{
    if (v.metaType() == QMetaType::fromType<commun::Enregistrement>())
        return v.value<commun::Enregistrement>();
    auto depuis = [](const auto& table) {
        commun::Enregistrement e;
        for (auto it = table.begin(); it != table.end(); ++it)
            e.definir(it.key(), it.value());
        return e;
    };
    if (v.metaType() == QMetaType::fromType<QVariantMap>())
        return depuis(v.toMap());
    if (v.metaType() == QMetaType::fromType<QVariantHash>())
        return depuis(v.toHash());
    if (v.metaType() == QMetaType::fromType<QJsonObject>())
        return depuis(v.toJsonObject().toVariantMap());
    if (v.metaType() == QMetaType::fromType<QJsonValue>() && v.toJsonValue().isObject())
        return depuis(v.toJsonValue().toObject().toVariantMap());
    return std::nullopt;
}

QVariantList liste_lue(const commun::Valeur& v)
{
    // The exact type is compared, not what QVariant could convert to, so a lone text gives an
    // empty list instead of being turned into one.
    if (v.metaType() == QMetaType::fromType<QVariantList>() || v.metaType() == QMetaType::fromType<QStringList>())
        return v.toList();
    if (v.metaType() == QMetaType::fromType<QJsonArray>())
        return v.toJsonArray().toVariantList();
    if (v.metaType() == QMetaType::fromType<QJsonValue>() && v.toJsonValue().isArray())
        return v.toJsonValue().toArray().toVariantList();
    return {};
}

QString _premiers_caracteres(const QString& texte, qsizetype n)
{
    const QList<uint> points = texte.toUcs4();
    // Cutting by code point keeps a surrogate pair whole. The min returns a shorter text entire; n
    // must not be negative, since fromUcs4 takes -1 as "read up to a zero".
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(points.constData()), std::min(points.size(), n));
}

QDateTime _maintenant()
{
    std::function<QDateTime()> horloge;
    {
        // The function is copied under the lock but called after its release, so a clock that
        // itself calls _definir_horloge cannot deadlock.
        std::lock_guard garde(verrou_horloge);
        horloge = horloge_posee;
    }
    return horloge ? horloge() : QDateTime::currentDateTime();
}

void _definir_horloge(std::function<QDateTime()> horloge)
{
    std::lock_guard garde(verrou_horloge);
    horloge_posee = std::move(horloge);
}

bool compte_pour_vide(const commun::Valeur& valeur)
{
    if (commun::est_nul(valeur))
        return true;
    if (_est_nombre(valeur))
        return valeur.toDouble() == 0.0;
    // false is a real answer, not a missing one: it is not empty, and texte_lu renders it as
    // "false".
    if (valeur.typeId() == QMetaType::Bool)
        return false;
    return commun::texte_valeur(valeur).isEmpty();
}

QString texte_lu(const commun::Valeur& valeur)
{
    if (compte_pour_vide(valeur))
        return QString();
    if (valeur.typeId() == QMetaType::Bool)
        return valeur.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return commun::texte_valeur(valeur);
}

// Works in three passes: decompose and drop accents, lowercase, then keep a-z and 0-9. "Sté
// Élan-Bois n°12" becomes "ste elan bois n 12". A text with no Latin letter or ASCII digit gives
// "", and so does an ICU failure; _retenir ignores such a key.
QString normaliser(const commun::Valeur& texte)
{
    const QString brut = texte_lu(texte);
    if (brut.isEmpty())
        return QString();
    UErrorCode erreur = U_ZERO_ERROR;
    const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(erreur);
    if (U_FAILURE(erreur))
        return QString();
    const icu::UnicodeString source(reinterpret_cast<const UChar*>(brut.utf16()), int32_t(brut.size()));
    const icu::UnicodeString decompose = nfd->normalize(source, erreur);
    if (U_FAILURE(erreur))
        return QString();
    icu::UnicodeString sans_marques;
    for (int32_t i = 0; i < decompose.length();) {
        const UChar32 c = decompose.char32At(i);
        // After decomposition "é" is "e" followed by a combining accent, and only the accent
        // belongs to this category.
        if (u_charType(c) != U_NON_SPACING_MARK)
            sans_marques.append(c);
        i += U16_LENGTH(c);
    }
    // The root locale keeps the result independent of the system language; Turkish rules would
    // turn "I" into a dotless letter that the filter below drops.
    sans_marques.toLower(icu::Locale::getRoot());
    QString resultat;
    resultat.reserve(sans_marques.length());
    bool separer = false;
    for (int32_t i = 0; i < sans_marques.length(); ++i) {
        const UChar c = sans_marques.charAt(i);
        if ((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9')) {
            // A separator is only noted when met and written before the next kept character, so
            // the result has no leading, trailing or doubled space.
            if (separer && !resultat.isEmpty())
                resultat += u' ';
            separer = false;
            resultat += QChar(c);
        } else {
            separer = true;
        }
    }
    return resultat;
}

QString _coeur(const QString& nom_normalise)
{
    QStringList gardes;
    for (const QString& mot : nom_normalise.split(u' ', Qt::SkipEmptyParts))
        if (!_MOTS_VIDES.contains(mot))
            gardes << mot;
    // "ste atlas" gives "atlas", while "la societe" would lose every word and is returned whole,
    // so a non-empty name never yields an empty core.
    return gardes.isEmpty() ? nom_normalise : gardes.join(u' ');
}

QString chiffres(const commun::Valeur& texte)
{
    QString resultat;
    // Digits are kept in their own script, not converted to ASCII; everything else is dropped, so
    // "0123-45 A6" gives "0123456".
    for (const char32_t c : texte_lu(texte).toUcs4())
        if (u_charType(UChar32(c)) == U_DECIMAL_DIGIT_NUMBER)
            resultat += QString::fromUcs4(&c, 1);
    return resultat;
}

QString date_iso(const commun::Valeur& texte)
{
    // The two separators may differ and the year needs four digits: "5/3-2024" gives "2024-03-05".
    static const QRegularExpression forme(
        QStringLiteral("\\A\\s*(\\d{1,2})[/.-](\\d{1,2})[/.-](\\d{4})\\s*\\z"));
    const QRegularExpressionMatch m = forme.match(texte_lu(texte));
    if (!m.hasMatch())
        return QString();
    // \d reconnaît les chiffres de toute écriture : on les lit un à un.
    auto nombre = [](const QString& t) {
        int n = 0;
        for (const char32_t c : t.toUcs4())
            n = n * 10 + u_charDigitValue(UChar32(c));
        return n;
    };
    const int annee = nombre(m.captured(3));
    const QDate date(annee, nombre(m.captured(2)), nombre(m.captured(1)));
    // The pattern alone accepts "31/02/2024"; QDate rejects it, and the result is "" rather than a
    // shifted date.
    if (annee < 1 || !date.isValid())
        return QString();
    return date.toString(QStringLiteral("yyyy-MM-dd"));
}

QString cle_compte(const Champs& champs)
{
    const commun::Valeur numero_compte = champ(champs, "numero_compte");
    // rib is used only when numero_compte is empty. A numero_compte with too few digits leads to
    // the CMC7 line, not to rib.
    const commun::Valeur compte = compte_pour_vide(numero_compte) ? champ(champs, "rib") : numero_compte;
    const QString figures = chiffres(compte);
    if (nombre_de_points_de_code(figures) >= 8)
        return figures;

    const commun::Valeur numero_cheque = champ(champs, "numero_cheque");
    const QString numero = chiffres(compte_pour_vide(numero_cheque) ? champ(champs, "numero") : numero_cheque);
    // Les suites de chiffres de la ligne CMC7, sauf le numéro du document.
    QString suite;
    QString courante;
    int gardees = 0;
    auto fermer = [&] {
        // A run is dropped only if it equals the document number exactly, leading zeros included.
        if (!courante.isEmpty() && courante != numero) {
            suite += courante;
            ++gardees;
        }
        courante.clear();
    };
    for (const char32_t c : texte_lu(champ(champs, "ligne_cmc7")).toUcs4()) {
        if (u_charType(UChar32(c)) == U_DECIMAL_DIGIT_NUMBER)
            courante += QString::fromUcs4(&c, 1);
        else
            fermer();
    }
    // Closes a run that reaches the end of the line, which no separator has ended.
    fermer();
    // Numéro et compte imprimés sans espace entre eux.
    if (!numero.isEmpty() && gardees <= 1 && suite.startsWith(numero))
        suite = suite.mid(numero.size());
    return nombre_de_points_de_code(suite) >= 8 ? suite : QString();
}

QString nom_sur_document(const QString& document, const Champs& champs)
{
    // Any genre other than cheque and effet falls back to destinataire.
    const char* cle = document == u"cheque" ? "titulaire" : document == u"effet" ? "tire" : "destinataire";
    return texte_lu(champ(champs, cle)).trimmed();
}

commun::sqlite::Connexion& _tables()
{
    commun::sqlite::Connexion& conn = base_donnees::connexion();
    conn.executer(SQL_MEMOIRE);
    conn.executer(SQL_SCANS);
    return conn;
}

void _retenir(const QString& genre, const QString& cle_, const QString& valeur)
{
    if (cle_.isEmpty() || valeur.isEmpty())
        return;
    commun::sqlite::Connexion& conn = _tables();
    commun::sqlite::TransactionEcriture tx(conn);
    // The CASE reads the stored valeur before it is replaced. Retaining A, A, B, A for one key
    // leaves nombre at 1, 2, 1, then 1 again.
    conn.executer(QStringLiteral("INSERT INTO scan_memoire (genre, cle, valeur, nombre, vu_le) VALUES (?, ?, ?, 1, ?) "
                                 "ON CONFLICT(genre, cle) DO UPDATE SET "
                                 "nombre = CASE WHEN valeur = excluded.valeur THEN nombre + 1 ELSE 1 END, "
                                 "valeur = excluded.valeur, vu_le = excluded.vu_le"),
                  {genre, cle_, valeur, horodatage()});
    tx.valider();
}

QString _rappel(const QString& genre, const QString& cle_)
{
    // Since _retenir refuses empty keys and values, "" always means that nothing was learnt.
    if (cle_.isEmpty())
        return QString();
    const QVariant v = _tables().valeur(
        QStringLiteral("SELECT valeur FROM scan_memoire WHERE genre = ? AND cle = ?"), {genre, cle_});
    return v.isNull() ? QString() : v.toString();
}

void memoriser_client(qint64 client_id, const QString& document, const Champs& champs)
{
    const std::optional<commun::Enregistrement> client = depot::obtenir_client(client_id);
    if (!client)
        return;
    // Sans uid, _retenir n'écrit ni compte ni nom.
    const QString uid = commun::texte_valeur(client->valeur(QStringLiteral("uid")));
    _retenir(QStringLiteral("compte"), cle_compte(champs), uid);
    const QString nom_ecrit = normaliser(nom_sur_document(document, champs));
    // Only a spelling that differs from the client's own name is learnt: "STE ATLAS" for "Sté
    // Atlas" normalises to the same text and is not stored.
    if (!nom_ecrit.isEmpty() && nom_ecrit != normaliser(client->valeur(QStringLiteral("nom"))))
        _retenir(QStringLiteral("nom"), nom_ecrit, uid);
    const QString banque = texte_lu(champ(champs, "banque")).trimmed();
    // The key is the normalised name and the value its written form, so the latest spelling is the
    // one recalled.
    if (!banque.isEmpty())
        _retenir(QStringLiteral("banque"), normaliser(banque), _premiers_caracteres(banque, 60));
}

void memoriser_article(const QString& designation, const QString& article)
{
    const QString cle = normaliser(designation);
    // A designation that normalises to the article's own name needs no entry, as proposer_article
    // matches it directly against the list.
    if (!article.isEmpty() && cle != normaliser(article))
        _retenir(QStringLiteral("article"), cle, article);
}

}  // namespace app::scan
