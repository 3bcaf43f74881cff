// Fichiers de tableur fabriqués pour les tests de lecture et d'import.
#pragma once

#include "support/donnees_test.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>

#include <utility>
#include <vector>

namespace tests {

// Builds small files in the test's temporary folder and reads zip members back. The layers rest on
// one another: ecrire_ods wraps a sheet body in XML and hands it to ecrire_zip, which, like
// ecrire_octets, gets its path from chemin_tmp. The writers return the full path, and reusing a
// name replaces the earlier file.
inline QString chemin_tmp(const QString& nom)
{
    return QDir(dossier_tmp()).filePath(nom);
}

inline QString ecrire_octets(const QString& nom, const QByteArray& octets)
{
    const QString chemin = chemin_tmp(nom);
    QFile f(chemin);
    // A failed opening marks the test as failed but does not stop it, so the path is returned even
    // then.
    EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(octets);
    return chemin;
}

// Archive zip des membres donnés (nom, contenu).
inline QString ecrire_zip(const QString& nom, const std::vector<std::pair<QString, QByteArray>>& membres)
{
    const QString chemin = chemin_tmp(nom);
    QFile::remove(chemin);
    QuaZip zip(chemin);
    EXPECT_TRUE(zip.open(QuaZip::mdCreate));
    for (const auto& [membre, contenu] : membres) {
        QuaZipFile f(&zip);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly, QuaZipNewInfo(membre)));
        f.write(contenu);
        // A zip archive takes one member at a time, so each is closed before the next is opened.
        f.close();
    }
    // Closing writes the central directory, without which the archive could not be read.
    zip.close();
    return chemin;
}

// Membre d'une archive zip, vide quand il manque.
inline QByteArray lire_membre_zip(const QString& chemin, const QString& membre)
{
    QuaZip zip(chemin);
    // An unreadable archive, a missing member and an empty member all give the same empty result.
    if (!zip.open(QuaZip::mdUnzip) || !zip.setCurrentFile(membre)) return {};
    QuaZipFile f(&zip);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

// Document .ods minimal autour du corps de feuille donné.
inline QString ecrire_ods(const QString& nom, const QByteArray& corps)
{
    // The body is inserted unescaped, so it must be well-formed XML and may use only the office,
    // table and text prefixes declared here.
    const QByteArray contenu =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
        "<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
        "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
        "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\">"
        "<office:body><office:spreadsheet>" +
        corps + "</office:spreadsheet></office:body></office:document-content>";
    // Members are written in list order, which puts mimetype first, where the OpenDocument format
    // expects it.
    return ecrire_zip(nom, {{QStringLiteral("mimetype"), "application/vnd.oasis.opendocument.spreadsheet"},
                            {QStringLiteral("content.xml"), contenu}});
}

}  // namespace tests
