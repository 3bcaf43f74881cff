/*
 * Turns a spreadsheet file into rows of values: lire picks a reader from the extension, and the
 * helpers here do the work the formats share. Text files go through decoder_texte, which settles
 * the encoding, then decouper_csv, which cuts fields with a small state machine. For zipped
 * formats, membres_xml_zip loads the XML members into memory and the readers work from that map.
 * texte, est_vide and en_variant convert single values afterwards. No state is kept between calls,
 * and failures leave as exceptions.
 */
#include "app/tableur.h"

#include "app/tableur_interne.h"
#include "commun/erreurs.h"
#include "commun/nombres.h"
#include "commun/texte.h"

#include <QFile>
#include <QFileInfo>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>

#include <cmath>

namespace app::tableur {

namespace {

// Longueur d'une suite UTF-8 commençant par `c`, 0 pour un octet de tête interdit.
int longueur_suite(unsigned char c)
{
    // 0x80 to 0xBF only continue a sequence, 0xC0 and 0xC1 could only start overlong forms, and
    // 0xF5 upwards would pass U+10FFFF; these fall through to 0.
    if (c < 0x80) return 1;
    if (c >= 0xC2 && c <= 0xDF) return 2;
    if (c >= 0xE0 && c <= 0xEF) return 3;
    if (c >= 0xF0 && c <= 0xF4) return 4;
    return 0;
}

// UTF-8 bien formé : ni forme trop longue, ni moitié de paire UTF-16, ni
// point de code au-delà de U+10FFFF.
bool est_utf8_strict(const QByteArray& octets)
{
    const auto* p = reinterpret_cast<const unsigned char*>(octets.constData());
    const qsizetype n = octets.size();
    for (qsizetype i = 0; i < n;) {
        const int l = longueur_suite(p[i]);
        // The length is checked before the continuation bytes are read, so a text cut in the
        // middle of a character is refused without reading past the buffer.
        if (l == 0 || i + l > n) return false;
        for (int k = 1; k < l; ++k)
            if ((p[i + k] & 0xC0) != 0x80) return false;
        // The second byte is enough to spot the bad forms: 0xE0 0x9F 0xBF would encode U+07FF,
        // which fits in two bytes, and 0xF4 0x90 0x80 0x80 would be U+110000.
        if (l == 3) {
            if (p[i] == 0xE0 && p[i + 1] < 0xA0) return false;  // trop longue
            if (p[i] == 0xED && p[i + 1] >= 0xA0) return false;  // U+D800 à U+DFFF
        } else if (l == 4) {
            if (p[i] == 0xF0 && p[i + 1] < 0x90) return false;
            if (p[i] == 0xF4 && p[i + 1] >= 0x90) return false;
        }
        i += l;
    }
    return true;
}

// Windows-1252 de 0x80 à 0x9F ; 0 pour les cinq octets sans caractère.
constexpr char16_t CP1252_80_9F[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Gives up at the first byte without a character, which sends decoder_texte on to ISO-8859-1.
// Outside 0x80 to 0x9F the byte value is the code point: 0xE9 becomes U+00E9.
std::optional<QString> decoder_cp1252(const QByteArray& octets)
{
    QString texte;
    texte.reserve(octets.size());
    for (const char o : octets) {
        const auto c = static_cast<unsigned char>(o);
        if (c >= 0x80 && c <= 0x9F) {
            const char16_t u = CP1252_80_9F[c - 0x80];
            if (u == 0) return std::nullopt;
            texte.append(QChar(u));
        } else {
            texte.append(QChar(char16_t(c)));
        }
    }
    return texte;
}

// The file name is isolated first so that a dot in a folder name does not count. The dot is kept
// and case folded: "Prix.v2.CSV" gives ".csv".
QString extension(const QString& chemin)
{
    const QString nom = QFileInfo(chemin).fileName();
    const qsizetype point = nom.lastIndexOf(u'.');
    return point < 0 ? QString() : nom.mid(point).toLower();
}

}  // namespace

namespace interne {

QString decoder_texte(const QByteArray& octets)
{
    // UTF-8 is tried first because it is the selective test: nearly any bytes would also decode as
    // Windows-1252. Plain ASCII and empty input pass here.
    if (est_utf8_strict(octets)) {
        QByteArray utile = octets;
        if (utile.startsWith("\xEF\xBB\xBF")) utile.remove(0, 3);
        return QString::fromUtf8(utile);
    }
    if (auto texte = decoder_cp1252(octets)) return *texte;
    return QString::fromLatin1(octets);
}

Lignes decouper_csv(const QStringList& lignes, QChar separateur)
{
    // A quote opens a quoted field only in DebutChamp; in DansChamp it is ordinary text.
    // GuillemetDansGuillemets waits for the next character to tell a doubled quote from a closing
    // one.
    enum class Etat { DebutChamp, DansChamp, DansGuillemets, GuillemetDansGuillemets };
    Lignes resultat;
    Ligne courante;
    QString champ;
    Etat etat = Etat::DebutChamp;
    bool enregistrement_ouvert = false;
    const auto ranger = [&] {
        courante.emplace_back(champ);
        champ.clear();
    };
    for (const QString& ligne : lignes) {
        // While a quoted field is open, etat, champ and courante carry over from the previous
        // line, and an empty line does not count as a record.
        if (!enregistrement_ouvert) {
            courante.clear();
            etat = Etat::DebutChamp;
            if (ligne.isEmpty()) {
                resultat.emplace_back();
                continue;
            }
        }
        for (const QChar c : ligne) {
            switch (etat) {
            case Etat::DebutChamp:
                if (c == u'"') etat = Etat::DansGuillemets;
                else if (c == separateur) ranger();
                else {
                    champ.append(c);
                    etat = Etat::DansChamp;
                }
                break;
            case Etat::DansChamp:
                if (c == separateur) {
                    ranger();
                    etat = Etat::DebutChamp;
                } else {
                    champ.append(c);
                }
                break;
            case Etat::DansGuillemets:
                if (c == u'"') etat = Etat::GuillemetDansGuillemets;
                else champ.append(c);
                break;
            case Etat::GuillemetDansGuillemets:
                if (c == u'"') {
                    champ.append(c);
                    etat = Etat::DansGuillemets;
                } else if (c == separateur) {
                    ranger();
                    etat = Etat::DebutChamp;
                } else {
                    // Guillemet égaré : le texte qui suit reste dans le champ.
                    champ.append(c);
                    etat = Etat::DansChamp;
                }
                break;
            }
        }
        // Un champ entre guillemets encore ouvert continue sur la ligne suivante.
        enregistrement_ouvert = etat == Etat::DansGuillemets;
        if (!enregistrement_ouvert) {
            // The last field has no separator after it, so it is stored here: "a;" cut at ";"
            // gives "a" and "".
            ranger();
            resultat.push_back(std::move(courante));
            courante = {};
        }
    }
    // A quote never closed before the end of the text: what was read is kept as a last record.
    if (enregistrement_ouvert) {
        ranger();
        resultat.push_back(std::move(courante));
    }
    return resultat;
}

Lignes lire_texte(const QString& chemin, bool tabulations)
{
    QFile fichier(chemin);
    if (!fichier.open(QIODevice::ReadOnly)) throw commun::ErreurFichier(fichier.errorString(), chemin);
    const QString texte = decoder_texte(fichier.readAll());
    QChar separateur = u'\t';
    // The count covers the whole text, quoted fields included, and a tie goes to the comma:
    // "a;b;c,d" has two semicolons against one comma and is cut at ";".
    if (!tabulations) separateur = texte.count(u';') > texte.count(u',') ? u';' : u',';
    return decouper_csv(commun::texte::lignes(texte), separateur);
}

QDateTime date_du_numero(double numero, bool calendrier_1904)
{
    // From 1899-12-30, number 61 falls on 1 March 1900. Number 1 would fall on 1899-12-31, so the
    // correction below moves it to 1900-01-01.
    const QDate origine = calendrier_1904 ? QDate(1904, 1, 1) : QDate(1899, 12, 30);
    // floor keeps the fraction between 0 and 1 for negative numbers too: -0.25 becomes day -1 plus
    // 0.75, that is 18:00.
    double jours = std::floor(numero);
    const double fraction = numero - jours;
    // Le 29 février 1900 fictif du calendrier 1900 : avant lui, un jour de plus.
    if (!calendrier_1904 && numero > 0 && numero < 60) jours += 1;
    QDateTime resultat(origine.addDays(static_cast<qint64>(jours)), QTime(0, 0), Qt::UTC);
    return resultat.addMSecs(static_cast<qint64>(std::llround(fraction * 86400000.0)));
}

std::map<QString, QByteArray> membres_xml_zip(const QString& chemin)
{
    if (!QFileInfo(chemin).isFile())
        throw commun::ErreurFichier(QStringLiteral("Fichier introuvable : %1").arg(chemin), chemin);
    QuaZip archive(chemin);
    if (!archive.open(QuaZip::mdUnzip))
        throw commun::Erreur(QStringLiteral("Fichier illisible : %1 n'est pas une archive zip valide.")
                                 .arg(QFileInfo(chemin).fileName()));
    std::map<QString, QByteArray> membres;
    for (bool encore = archive.goToFirstFile(); encore; encore = archive.goToNextFile()) {
        const QString nom = archive.getCurrentFileName();
        if (!nom.endsWith(u".xml", Qt::CaseInsensitive) && !nom.endsWith(u".rels", Qt::CaseInsensitive))
            continue;
        QuaZipFile membre(&archive);
        if (!membre.open(QIODevice::ReadOnly))
            throw commun::Erreur(QStringLiteral("Fichier illisible : membre %1 abîmé.").arg(nom));
        membres[nom] = membre.readAll();
        membre.close();
        // The checksum of a member is verified on closing, so damage can show up here even after
        // readAll has returned data.
        if (membre.getZipError() != UNZ_OK)
            throw commun::Erreur(QStringLiteral("Fichier illisible : membre %1 abîmé.").arg(nom));
    }
    // goToNextFile also returns false on failure; the status tells the end of the list from an
    // error.
    if (archive.getZipError() != UNZ_OK)
        throw commun::Erreur(QStringLiteral("Fichier illisible : archive zip abîmée."));
    return membres;
}

}  // namespace interne

QString texte(const Valeur& valeur)
{
    struct Visiteur {
        QString operator()(std::monostate) const { return {}; }
        QString operator()(const QString& t) const { return t; }
        QString operator()(qint64 n) const { return commun::nombres::texte_entier(n); }
        QString operator()(double x) const { return commun::nombres::texte_reel(x); }
        QString operator()(bool b) const { return b ? QStringLiteral("True") : QStringLiteral("False"); }
        QString operator()(const QDateTime& d) const
        {
            QString t = d.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
            // Milliseconds are written as six digits of microseconds, and only when not zero: 5 ms
            // gives ".005000".
            if (const int ms = d.time().msec(); ms != 0)
                t += u'.' + QStringLiteral("%1").arg(ms * 1000, 6, 10, QChar(u'0'));
            return t;
        }
    };
    return std::visit(Visiteur{}, valeur);
}

bool est_vide(const Valeur& valeur)
{
    if (std::holds_alternative<std::monostate>(valeur)) return true;
    const auto* t = std::get_if<QString>(&valeur);
    return t && t->isEmpty();
}

QVariant en_variant(const Valeur& valeur)
{
    struct Visiteur {
        QVariant operator()(std::monostate) const { return {}; }
        QVariant operator()(const QString& t) const { return t; }
        QVariant operator()(qint64 n) const { return n; }
        QVariant operator()(double x) const { return x; }
        QVariant operator()(bool b) const { return b; }
        QVariant operator()(const QDateTime& d) const { return d; }
    };
    return std::visit(Visiteur{}, valeur);
}

Lignes lire(const QString& chemin)
{
    const QString ext = extension(chemin);
    if (ext == u".csv" || ext == u".tsv" || ext == u".txt") return interne::lire_texte(chemin, ext == u".tsv");
    if (ext == u".xlsx" || ext == u".xlsm") {
        // The xlsx reader leaves empty cells absent, as classeur_xlsx needs; here they become
        // empty text, which the other readers already produce.
        Lignes lignes = interne::lire_premiere_feuille_xlsx(chemin);
        for (Ligne& ligne : lignes)
            for (Valeur& v : ligne)
                if (std::holds_alternative<std::monostate>(v)) v = QString();
        return lignes;
    }
    if (ext == u".xls") return interne::lire_xls(chemin);
    if (ext == u".ods") return interne::lire_ods(chemin);
    throw commun::ErreurValeur(QStringLiteral("Format non reconnu : ") + ext);
}

}  // namespace app::tableur
