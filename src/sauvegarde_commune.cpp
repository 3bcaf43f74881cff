/*
 * Builds a zip archive from copies of the client and stock databases plus a small JSON summary,
 * and checks such an archive before it is used. Creation gathers the copies and the summary in a
 * temporary folder, zips that folder beside the target under a partial name, then renames it.
 * Verification runs the other way: the known members are extracted to a temporary folder and each
 * database is handed to its own module for checking. Disk trouble is reported as ErreurFichier and
 * an unusable archive as SauvegardeInvalide. The temporary folder goes away with its owner, on
 * success as on exception.
 */
#include "sauvegarde_commune.h"

#include "app/base_donnees.h"
#include "app/config.h"
#include "commun/dossiers.h"
#include "commun/sqlite.h"
#include "diagnostic.h"
#include "tavustock/base_donnees.h"
#include "tavustock/config.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QSet>
#include <QStringDecoder>
#include <QTemporaryDir>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipfileinfo.h>
#include <quazip/quazipnewinfo.h>

#include <zlib.h>

#include <filesystem>
#include <system_error>
#include <utility>

namespace sauvegarde_commune {

using commun::ErreurFichier;
using commun::TableOrdonnee;

namespace {

// Le texte technique d'un refus (celui de SQLite) va à la trace seulement.
void tracer_refus(const commun::Erreur& e)
{
    // A refusal without technical text leaves nothing in the trace.
    if (!e.detail().isEmpty())
        diagnostic::_trace(QStringLiteral("sauvegarde refusee : ") + e.detail());
}

// Shared by the failures met while opening, listing or extracting the zip, so the user reads the
// same sentence wherever the damage shows.
const QString MESSAGE_ZIP_ILLISIBLE = QStringLiteral("Fichier endommagé ou incomplet (zip illisible).");
// 1 << 20 is 1,048,576 bytes: files are copied one block at a time, so memory use does not grow
// with the size of a database.
constexpr qint64 TAILLE_BLOC = 1 << 20;

// Dossier temporaire « <prefixe>XXXXXX » effacé avec son contenu à la destruction.
std::unique_ptr<QTemporaryDir> dossier_de_travail(const QString& prefixe)
{
    // QTemporaryDir replaces the six X with random characters, so two runs do not share a folder.
    // The unique_ptr hands the folder to the caller without triggering its deletion.
    auto dossier = std::make_unique<QTemporaryDir>(QDir::tempPath() + u'/' + prefixe + QStringLiteral("XXXXXX"));
    // The constructor does not throw; a failed creation shows only through isValid.
    if (!dossier->isValid())
        throw ErreurFichier(QStringLiteral("Impossible de créer le dossier temporaire : %1").arg(dossier->errorString()),
                            QDir::tempPath());
    return dossier;
}

// --- Résumé « contenu.json » --------------------------------------------------

// Texte JSON d'une chaîne ; les caractères non ASCII restent tels quels.
QString chaine_json(const QString& texte)
{
    QString sortie = QStringLiteral("\"");
    for (const QChar c : texte) {
        // Quotes and backslashes would end or distort the JSON string, so they are escaped: a"b
        // becomes "a\"b" once wrapped.
        switch (c.unicode()) {
        case '"': sortie += QStringLiteral("\\\""); break;
        case '\\': sortie += QStringLiteral("\\\\"); break;
        case '\n': sortie += QStringLiteral("\\n"); break;
        case '\r': sortie += QStringLiteral("\\r"); break;
        case '\t': sortie += QStringLiteral("\\t"); break;
        default:
            if (c.unicode() < 0x20)
                sortie += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            else
                sortie += c;
        }
    }
    return sortie + u'"';
}

// Champs du résumé, dans leur ordre, chacun sous sa forme JSON.
class Resume {
public:
    // The setters store values already encoded as JSON, which lets json() join them without
    // knowing their types.
    void texte(const QString& cle, const QString& valeur) { champs_.definir(cle, chaine_json(valeur)); }
    void entier(const QString& cle, qint64 valeur) { champs_.definir(cle, QString::number(valeur)); }
    void booleen(const QString& cle, bool valeur)
    {
        champs_.definir(cle, valeur ? QStringLiteral("true") : QStringLiteral("false"));
    }

    // Un objet JSON indenté de 2 espaces, les champs dans l'ordre où ils ont été posés.
    QByteArray json() const
    {
        // A field clients set to 3 gives the line "clients": 3 after two spaces. The key is
        // escaped here, while the value was encoded when it was set.
        QStringList lignes;
        for (const auto& [cle, valeur] : champs_)
            lignes.append(QStringLiteral("  ") + chaine_json(cle) + QStringLiteral(": ") + valeur);
        // join puts the comma between lines and none after the last, as JSON requires. Without any
        // field the result is still a valid empty object.
        return (QStringLiteral("{\n") + lignes.join(QStringLiteral(",\n")) + QStringLiteral("\n}")).toUtf8();
    }

private:
    TableOrdonnee<QString> champs_;
};

// Replaces the whole content of the file. QFile buffers its writes, so a full disk may show only
// at flush; a short write and a failed flush both count as failure.
void ecrire_fichier(const QString& chemin, const QByteArray& octets)
{
    QFile fichier(chemin);
    if (!fichier.open(QIODevice::WriteOnly | QIODevice::Truncate) || fichier.write(octets) != octets.size()
        || !fichier.flush())
        throw ErreurFichier(QStringLiteral("Impossible d'écrire « %1 » : %2").arg(chemin, fichier.errorString()), chemin);
}

// Objet JSON d'un texte UTF-8 valide ; vide pour tout autre contenu.
QJsonObject lire_resume(const QString& chemin)
{
    // An absent or damaged summary is not an error: the caller gets an empty object and the fields
    // read from it take their defaults.
    QFile fichier(chemin);
    if (!fichier.open(QIODevice::ReadOnly))
        return {};
    const QByteArray octets = fichier.readAll();
    // Stateless makes a sequence cut off at the end count as an error instead of being held back
    // for a next block.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString texte = utf8.decode(octets);
    if (utf8.hasError())
        return {};
    QJsonParseError erreur;
    const QJsonDocument doc = QJsonDocument::fromJson(texte.toUtf8(), &erreur);
    // Valid JSON that is not an object, such as an array, is also treated as no summary.
    if (erreur.error != QJsonParseError::NoError || !doc.isObject())
        return {};
    return doc.object();
}

// --- Archive zip --------------------------------------------------------------

[[noreturn]] void echec_ecriture_zip(const QString& chemin, int code)
{
    throw ErreurFichier(QStringLiteral("Impossible d'écrire l'archive « %1 » (erreur zip %2).").arg(chemin).arg(code),
                        chemin);
}

// Ajoute le fichier `source` à l'archive ouverte, sous `nom`, compressé (deflate).
void ajouter_membre(QuaZip& zip, const QString& nom, const QString& source)
{
    // Opened before the member, so that an unreadable source throws before an entry is started in
    // the archive.
    QFile entree(source);
    if (!entree.open(QIODevice::ReadOnly))
        throw ErreurFichier(QStringLiteral("Impossible de lire « %1 » : %2").arg(source, entree.errorString()), source);
    QuaZipFile membre(&zip);
    // QuaZipNewInfo takes the entry's modification time from the source file. The null password
    // means that the member is not encrypted.
    if (!membre.open(QIODevice::WriteOnly, QuaZipNewInfo(nom, source), nullptr, 0, Z_DEFLATED, Z_DEFAULT_COMPRESSION))
        echec_ecriture_zip(zip.getZipName(), membre.getZipError());
    while (!entree.atEnd()) {
        const QByteArray bloc = entree.read(TAILLE_BLOC);
        // read returns an empty block for a failure as well as for the end of the file. Without
        // this test a lasting read error could keep the loop turning, since atEnd may stay false.
        if (bloc.isEmpty() && entree.error() != QFileDevice::NoError)
            throw ErreurFichier(QStringLiteral("Impossible de lire « %1 » : %2").arg(source, entree.errorString()),
                                source);
        if (membre.write(bloc) != bloc.size())
            echec_ecriture_zip(zip.getZipName(), membre.getZipError());
    }
    // Closing flushes the last compressed bytes and records the member's size and checksum, so
    // some write errors appear only now. It must also happen before the next member is opened.
    membre.close();
    if (membre.getZipError() != ZIP_OK)
        echec_ecriture_zip(zip.getZipName(), membre.getZipError());
}

void ecrire_zip(const QString& chemin, const QString& dossier_source)
{
    QuaZip zip(chemin);
    // mdCreate starts a new archive, replacing whatever an interrupted attempt left under this
    // name.
    if (!zip.open(QuaZip::mdCreate))
        echec_ecriture_zip(chemin, zip.getZipError());
    for (const QString& nom : {NOM_CONTENU, NOM_CLIENTS, NOM_STOCK}) {
        const QString source = commun::dossiers::joindre(dossier_source, nom);
        // The stock copy is absent when the stock database is not in use; the archive is then
        // written without that member.
        if (QFileInfo(source).isFile())
            ajouter_membre(zip, nom, source);
    }
    // Closing writes the zip's central directory, without which the archive cannot be read, hence
    // the error check after it.
    zip.close();
    if (zip.getZipError() != ZIP_OK)
        echec_ecriture_zip(chemin, zip.getZipError());
}

// Renomme par-dessus la destination en une seule opération.
void remplacer(const QString& source, const QString& destination)
{
    // The error_code overload reports failure without throwing, so it can be turned into an
    // ErreurFichier naming both paths. A rename works only within one file system, which is why
    // creer puts its partial file beside the target.
    std::error_code erreur;
    std::filesystem::rename(std::filesystem::path(QFile::encodeName(source).toStdString()),
                            std::filesystem::path(QFile::encodeName(destination).toStdString()), erreur);
    if (erreur)
        throw ErreurFichier(QStringLiteral("Impossible de renommer « %1 » en « %2 » : %3")
                                .arg(source, destination, QString::fromStdString(erreur.message())),
                            destination);
}

// Extrait le membre courant de l'archive dans `destination` ; faux quand le
// lecteur zip le trouve endommagé. Taille et somme de contrôle sont comparées
// ici : un flux compressé abîmé peut finir avant la fin du membre sans que le
// lecteur ne le signale.
bool extraire_membre(QuaZip& zip, const QString& destination)
{
    // Holds the size and checksum declared by the archive, against which the extracted bytes are
    // compared at the end.
    QuaZipFileInfo64 info;
    if (!zip.getCurrentFileInfo(&info))
        return false;
    QuaZipFile membre(&zip);
    if (!membre.open(QIODevice::ReadOnly))
        return false;
    QFile sortie(destination);
    // A destination that cannot be written throws instead of returning false: the local disk is at
    // fault, and the archive must not be called damaged.
    if (!sortie.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw ErreurFichier(QStringLiteral("Impossible d'écrire « %1 » : %2").arg(destination, sortie.errorString()),
                            destination);
    QByteArray bloc(TAILLE_BLOC, Qt::Uninitialized);
    quint64 total = 0;
    // With a null buffer crc32 returns the starting value, which each block then extends.
    uLong somme = crc32(0L, Z_NULL, 0);
    for (;;) {
        // A negative count is a read error and zero is the end of the stream. The buffer starts
        // uninitialized, so only its first lus bytes have meaning.
        const qint64 lus = membre.read(bloc.data(), bloc.size());
        if (lus < 0)
            return false;
        if (lus == 0)
            break;
        total += quint64(lus);
        somme = crc32(somme, reinterpret_cast<const Bytef*>(bloc.constData()), uInt(lus));
        if (sortie.write(bloc.constData(), lus) != lus)
            throw ErreurFichier(QStringLiteral("Impossible d'écrire « %1 » : %2").arg(destination, sortie.errorString()),
                                destination);
    }
    membre.close();
    // All three must agree. A member declared as 4096 bytes whose stream stops after 1000 gives
    // total 1000 and is refused, even if the reader reported no error.
    return membre.getZipError() == UNZ_OK && total == info.uncompressedSize && somme == info.crc;
}

}  // namespace

QString dossier() { return app::config::DOSSIER_SAUVEGARDES(); }

// The presence of the file is the whole test; creer relies on it to decide whether a stock copy
// joins the archive.
bool _stock_utilise() { return QFileInfo(tavustock::config::FICHIER_BASE()).isFile(); }

TableOrdonnee<qint64> _compter(const QString& fichier, const TableOrdonnee<QString>& requetes)
{
    // Lecture seule : le comptage ne peut rien changer à la copie.
    const auto conn = commun::sqlite::ouvrir_fichier(fichier, commun::sqlite::Connexion::Mode::LectureSeule);
    // Results are set in the order of the queries, which becomes the order of the fields in the
    // summary.
    TableOrdonnee<qint64> nombres;
    for (const auto& [cle, sql] : requetes) {
        qint64 n = 0;
        // Each query has its own try, so one failure does not lose the other counts. Opening the
        // file happens outside it, and an error there reaches the caller.
        try {
            n = conn->valeur(sql).toLongLong();
        } catch (const commun::sqlite::ErreurSqlite&) {
            // Table absente, page endommagée : compté 0, l'archive s'écrit quand même.
        }
        nombres.definir(cle, n);
    }
    return nombres;
}

QString creer(const QString& destination)
{
    // Read once, so the time in the file name and the date in the summary agree.
    const QDateTime maintenant = QDateTime::currentDateTime();
    // The quoted h in the format is a literal letter: 14:05:09 is written 14h0509, which avoids
    // colons, forbidden in Windows file names.
    const QString chemin = !destination.isEmpty()
        ? destination
        : commun::dossiers::joindre(dossier(), QStringLiteral("tavu_%1.zip")
                                                   .arg(maintenant.toString(QStringLiteral("yyyy-MM-dd_HH'h'mmss"))));
    commun::dossiers::creer_dossier(QFileInfo(chemin).absolutePath());
    const auto travail = dossier_de_travail(QStringLiteral("tavu_sauvegarde_"));

    // The counts below are made on this copy rather than on the live database, so they describe
    // what the archive really holds.
    const QString clients = app::base_donnees::sauvegarder(travail->filePath(NOM_CLIENTS));
    Resume resume;
    resume.texte(QStringLiteral("logiciel"), QStringLiteral("Tavu"));
    resume.texte(QStringLiteral("version"), app::config::VERSION);
    resume.texte(QStringLiteral("date"), maintenant.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")));
    for (const auto& [cle, n] : _compter(clients, {{QStringLiteral("clients"), QStringLiteral("SELECT COUNT(*) FROM clients")},
                                                   {QStringLiteral("operations"),
                                                    QStringLiteral("SELECT COUNT(*) FROM operations")}}))
        resume.entier(cle, n);

    // Kept in a variable so that the copy and the summary flag rest on the same answer, even if
    // the file appears meanwhile.
    const bool stock = _stock_utilise();
    if (stock) {
        const QString copie = tavustock::base_donnees::sauvegarder(travail->filePath(NOM_STOCK));
        for (const auto& [cle, n] :
             _compter(copie, {{QStringLiteral("articles"), QStringLiteral("SELECT COUNT(*) FROM articles")},
                              {QStringLiteral("mouvements"), QStringLiteral("SELECT COUNT(*) FROM mouvements")}}))
            resume.entier(cle, n);
    }
    // Written for both answers. When reading an archive back, verifier goes by the presence of the
    // stock member and not by this field.
    resume.booleen(QStringLiteral("tavustock"), stock);
    // Must come before ecrire_zip, which takes in only the files already present in the folder.
    ecrire_fichier(travail->filePath(NOM_CONTENU), resume.json());

    // Aucun lecteur ne voit d'archive à moitié écrite sous le nom final.
    const QString partiel = chemin + QStringLiteral(".partiel");
    ecrire_zip(partiel, travail->path());
    remplacer(partiel, chemin);
    return chemin;
}

QStringList lister()
{
    QDir dossier_sauvegardes(dossier());
    if (!dossier_sauvegardes.exists())
        return {};
    QStringList chemins;
    // The pattern also matches the automatic archives and the safety ones made before a
    // restoration, but not the .partiel files. The order comes from the modification time, not
    // from the time in the name.
    const QFileInfoList archives = dossier_sauvegardes.entryInfoList(
        {QStringLiteral("tavu_*.zip")}, QDir::Files | QDir::Hidden | QDir::CaseSensitive, QDir::Time);
    for (const QFileInfo& archive : archives)
        chemins.append(archive.filePath());
    return chemins;
}

QJsonObject _extraire(const QString& fichier, const QString& cible)
{
    // Opened separately from the zip, so that a file which cannot be read gives ErreurFichier and
    // not a verdict on its content. Declared before zip, it also outlives it.
    QFile entree(fichier);
    if (!entree.open(QIODevice::ReadOnly))
        throw ErreurFichier(QStringLiteral("Impossible de lire « %1 » : %2").arg(fichier, entree.errorString()), fichier);
    QuaZip zip(&entree);
    if (!zip.open(QuaZip::mdUnzip))
        throw SauvegardeInvalide(MESSAGE_ZIP_ILLISIBLE);
    const QStringList liste = zip.getFileNameList();
    // A failed listing can look like an empty one. Checked first, it is reported as damage and not
    // as a missing client database.
    if (zip.getZipError() != UNZ_OK)
        throw SauvegardeInvalide(MESSAGE_ZIP_ILLISIBLE);
    // Names are compared in full and with their case, so a database stored in a subfolder of the
    // zip does not count as present.
    const QSet<QString> membres(liste.cbegin(), liste.cend());
    if (!membres.contains(NOM_CLIENTS))
        throw SauvegardeInvalide(QStringLiteral("Ce fichier n'est pas une sauvegarde Tavu (base TavuClient absente)."));

    // Seuls les noms connus sortent, chacun sous son propre nom dans `cible` :
    // un membre « ../x » ou « dossier/ferolan.db » n'est jamais écrit.
    for (const QString& nom : {NOM_CLIENTS, NOM_STOCK, NOM_CONTENU}) {
        // Only the stock and the summary can be missing here; the client database was required
        // above.
        if (!membres.contains(nom))
            continue;
        // extraire_membre reads whichever member is current, so the selection must come first.
        if (!zip.setCurrentFile(nom, QuaZip::csSensitive)
            || !extraire_membre(zip, commun::dossiers::joindre(cible, nom)))
            throw SauvegardeInvalide(MESSAGE_ZIP_ILLISIBLE);
    }
    zip.close();
    const QString contenu = commun::dossiers::joindre(cible, NOM_CONTENU);
    return QFileInfo(contenu).isFile() ? lire_resume(contenu) : QJsonObject();
}

Verification verifier(const QString& fichier)
{
    const QFileInfo info(fichier);
    // isFile also refuses a folder of that name.
    if (!info.isFile())
        throw SauvegardeInvalide(QStringLiteral("Le fichier n'existe pas."));

    // Filled step by step; fields not reached keep their defaults, such as an empty date for the
    // old format.
    Verification resultat;
    const auto reprendre_client = [&resultat](const app::base_donnees::ResumeSauvegarde& client) {
        resultat.clients = client.clients;
        resultat.operations = client.operations;
        resultat.version = client.version;
    };

    // Ancienne sauvegarde d'avant l'archive commune : la seule base client.
    if (info.suffix().toLower() == QStringLiteral("db")) {
        // The client module throws its own exception type. It is translated into this namespace's
        // SauvegardeInvalide so that callers have one type of refusal to catch.
        try {
            reprendre_client(app::base_donnees::verifier_sauvegarde(fichier));
        } catch (const app::base_donnees::SauvegardeInvalide& e) {
            tracer_refus(e);
            throw SauvegardeInvalide(e.message(), e.detail());
        }
        // restaurer reads this flag to hand the file directly to the client module instead of
        // unzipping it.
        resultat.ancien_format = true;
        return resultat;
    }

    const auto travail = dossier_de_travail(QStringLiteral("tavu_verif_"));
    const QJsonObject resume = _extraire(fichier, travail->path());
    // Same translation as above, with a prefix telling the user which of the two databases was
    // refused.
    try {
        reprendre_client(app::base_donnees::verifier_sauvegarde(travail->filePath(NOM_CLIENTS)));
    } catch (const app::base_donnees::SauvegardeInvalide& e) {
        tracer_refus(e);
        throw SauvegardeInvalide(QStringLiteral("TavuClient : ") + e.message(), e.detail());
    }
    // A missing date, or one that is not text, gives an empty string.
    resultat.date = resume.value(QStringLiteral("date")).toString();

    const QString stock = travail->filePath(NOM_STOCK);
    if (QFileInfo(stock).isFile()) {
        // Any standard exception from the stock check refuses the whole archive, even though the
        // client database has already passed.
        try {
            resultat.articles = tavustock::base_donnees::verifier_sauvegarde(stock).articles;
        } catch (const std::exception& e) {
            throw SauvegardeInvalide(QStringLiteral("TavuStock : ") + QString::fromUtf8(e.what()));
        }
        resultat.tavustock = true;
        const QJsonValue mouvements = resume.value(QStringLiteral("mouvements"));
        // This count is taken from the summary and not recounted. Without a number there it stays
        // unset, which a reader can tell from a real 0.
        if (mouvements.isDouble())
            resultat.mouvements = mouvements.toInteger();
    }
    return resultat;
}

}  // namespace sauvegarde_commune
