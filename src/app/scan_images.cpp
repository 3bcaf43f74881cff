// Images scannées gardées avec le client, dans un dossier par mois.
#include "app/scan.h"
#include "app/scan_interne.h"

#include "app/config.h"
#include "app/depot_clients.h"
#include "app/depot_journal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace app::scan {

namespace {

// Counted in code points, as _premiers_caracteres cuts.
constexpr int LONGUEUR_RESUME = 200;

bool dans_alphabet(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') || u == u'+'
           || u == u'/';
}

// trouve is reported apart from the uid because a client can exist with an empty uid; callers test
// trouve, not the text.
QString uid_du_client(qint64 client_id, bool* trouve)
{
    const std::optional<commun::Enregistrement> client = depot::obtenir_client(client_id);
    *trouve = client.has_value();
    return client ? commun::texte_valeur(client->valeur(QStringLiteral("uid"))) : QString();
}

// Chemin d'un fichier de la table, seulement s'il reste sous le dossier des
// images (une base restaurée pourrait en nommer un ailleurs).
std::optional<QString> chemin_sous_dossier(const QString& fichier)
{
    const QString dossier = QDir::cleanPath(QFileInfo(dossier_images()).absoluteFilePath());
    const QString chemin = QDir::cleanPath(QFileInfo(QDir(dossier), fichier).absoluteFilePath());
    // cleanPath has already resolved any "..", so "2024-05/../../x.jpg" shows up as outside the
    // folder. The added slash stops a sibling folder such as "scans2" from passing as "scans".
    if (QDir::isAbsolutePath(fichier) || !chemin.startsWith(dossier + u'/'))
        return std::nullopt;
    return chemin;
}

}  // namespace

// Characters outside the alphabet, such as line breaks, are skipped, and "=" signs are only
// counted, wherever they stand.
std::optional<QByteArray> _decoder_base64(const QString& texte)
{
    QByteArray propre;
    propre.reserve(texte.size());
    qsizetype complements = 0;
    for (const QChar c : texte) {
        if (dans_alphabet(c))
            propre += char(c.unicode());
        else if (c == u'=')
            ++complements;
    }
    const qsizetype reste = propre.size() % 4;
    // Four characters carry three bytes, so a remainder of 2 needs two "=" and a remainder of 3
    // needs one; a remainder of 1 cannot encode a byte. "QUI=" leaves 3 characters and one "=",
    // and decodes to "AB", while "QUI" alone is refused.
    if (reste == 1 || (reste == 2 && complements < 2) || (reste == 3 && complements < 1))
        return std::nullopt;
    return QByteArray::fromBase64(propre);
}

QString dossier_images()
{
    return QDir(config::DOSSIER_DONNEES()).filePath(QStringLiteral("scans"));
}

std::optional<QString> enregistrer_image(qint64 client_id, const QString& document, const QString& image_base64,
                                         const QString& resume)
{
    bool trouve = false;
    const QString uid = uid_du_client(client_id, &trouve);
    // The genre goes into the file name, so it must be a known one before any path is built.
    if (!trouve || image_base64.isEmpty() || !DOCUMENTS.contient(document))
        return std::nullopt;

    // One reading of the clock serves the month folder, the file name and cree_le, so they agree
    // even when midnight passes during the call.
    const QDateTime instant = _maintenant();
    const QString mois = instant.toString(QStringLiteral("yyyy-MM"));
    const QString dossier_mois = QDir(dossier_images()).filePath(mois);
    if (!QDir().mkpath(dossier_mois))
        throw commun::ErreurFichier(QStringLiteral("Impossible de créer le dossier des images scannées."),
                                    dossier_mois);
    // Les millisecondes sont celles de l'horloge, tronquées.
    const QString nom = instant.toString(QStringLiteral("yyyyMMdd-HHmmss-zzz")) + u'_' + document
                        + QStringLiteral(".jpg");
    // Decoding comes before the file is opened, so a refused image leaves no empty file, though
    // the month folder may already have been created.
    const std::optional<QByteArray> octets = _decoder_base64(image_base64);
    if (!octets)
        throw ErreurScan(QStringLiteral("Image scannée illisible : base64 mal complété."));

    const QString chemin = QDir(dossier_mois).filePath(nom);
    QFile f(chemin);
    // flush is checked as well because write may only fill a buffer, and a full disk can show up
    // only when that buffer is written out.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(*octets) != octets->size() || !f.flush())
        throw commun::ErreurFichier(QStringLiteral("Impossible d'écrire l'image scannée."), chemin);
    f.close();

    commun::sqlite::Connexion& conn = _tables();
    commun::sqlite::TransactionEcriture tx(conn);
    // The row is added last, once the file is complete, so a failed write never leaves a row
    // pointing to a missing image. The stored path is relative, for example
    // "2024-05/20240531-142233-045_cheque.jpg".
    conn.executer(
        QStringLiteral("INSERT INTO scans (client_uid, document, fichier, resume, cree_le) VALUES (?, ?, ?, ?, ?)"),
        {uid, document, mois + u'/' + nom, _premiers_caracteres(resume, LONGUEUR_RESUME),
         instant.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss"))});
    tx.valider();
    return chemin;
}

QList<commun::Enregistrement> images_du_client(qint64 client_id)
{
    bool trouve = false;
    const QString uid = uid_du_client(client_id, &trouve);
    if (!trouve)
        return {};
    const QDir dossier(dossier_images());
    QList<commun::Enregistrement> resultat;
    // cree_le stops at the second, so id DESC settles the order of images saved within the same
    // one.
    for (const commun::sqlite::Ligne& l :
         _tables().lignes(QStringLiteral("SELECT id, document, fichier, resume, cree_le FROM scans "
                                         "WHERE client_uid = ? ORDER BY cree_le DESC, id DESC"),
                          {uid})) {
        resultat.append({
            {QStringLiteral("id"), l["id"]},
            {QStringLiteral("document"), l["document"]},
            {QStringLiteral("chemin"), dossier.filePath(l["fichier"].toString())},
            {QStringLiteral("resume"), l["resume"]},
            {QStringLiteral("cree_le"), l["cree_le"]},
        });
    }
    return resultat;
}

// An unknown id does nothing. The file goes first and the row second: if the deletion of the row
// fails, the image is still listed and the call can be repeated, since removing a file already
// gone merely returns false.
void supprimer_image(qint64 image_id)
{
    commun::sqlite::Connexion& conn = _tables();
    const QVariant fichier = conn.valeur(QStringLiteral("SELECT fichier FROM scans WHERE id = ?"), {image_id});
    if (fichier.isNull())
        return;
    // Fichier absent, refusé ou hors du dossier : seule la ligne part.
    if (const std::optional<QString> chemin = chemin_sous_dossier(fichier.toString()))
        QFile::remove(*chemin);
    commun::sqlite::TransactionEcriture tx(conn);
    conn.executer(QStringLiteral("DELETE FROM scans WHERE id = ?"), {image_id});
    tx.valider();
}

}  // namespace app::scan
