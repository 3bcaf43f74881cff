// Appui des tests de la mise à jour : faux site du fabricant, réglages du
// module pointés sur lui, pauses notées au lieu d'être attendues.
#pragma once

#include "app/mise_a_jour.h"
#include "app/mise_a_jour_interne.h"
#include "support/donnees_test.h"
#include "support/site_factice.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <httplib.h>

#include <gtest/gtest.h>

#include <mutex>

namespace tests {

// Gives update tests a local site and settings that keep them fast. SetUp points the update
// module's shared settings at that site, cuts its three delays to 500 ms and replaces its wait
// function by one that only notes the requested seconds. A test then publishes content with
// servir, runs the module, and checks the outcome through pauses, the log lines and attendre_que,
// which keeps Qt events flowing meanwhile.
class AvecSiteMaj : public TestAvecDonnees {
protected:
    void SetUp() override
    {
        namespace maj = app::mise_a_jour;
        maj::reglages().url_version = site.adresse() + QStringLiteral("/version.json");
        maj::reglages().hotes_autorises = {QStringLiteral("allowed.test")};
        maj::reglages().delai_version = std::chrono::milliseconds(500);
        maj::reglages().delai_connexion = std::chrono::milliseconds(500);
        maj::reglages().delai_lecture = std::chrono::milliseconds(500);
        // The callback captures this, so it is usable only while the fixture lives. The lock lets
        // it be called from a thread other than the test's own.
        maj::reglages().attendre = [this](int s) {
            const std::lock_guard v(verrou_pauses);
            pauses.append(s);
        };
    }

    // Sert `corps` sous `chemin` (statut 200).
    void servir(const QString& chemin, const QByteArray& corps, const char* type = "application/octet-stream")
    {
        // The handler runs after servir has returned, so the body is captured by value. Only the
        // pointer is kept for type, which must therefore outlive the route, as a string literal
        // does.
        site.route(chemin, [corps, type](const httplib::Request&, httplib::Response& r) {
            r.set_content(corps.toStdString(), type);
        });
    }

    static QString sha(const QByteArray& octets)
    {
        return QString::fromLatin1(QCryptographicHash::hash(octets, QCryptographicHash::Sha256).toHex());
    }

    static QStringList journal()
    {
        QFile f(QDir(app::mise_a_jour::dossier_mises_a_jour()).filePath(QStringLiteral("mises_a_jour.log")));
        // A log that cannot be opened, for instance because nothing was written yet, reads as an
        // empty list.
        if (!f.open(QIODevice::ReadOnly))
            return {};
        QStringList lignes;
        // The date takes 10 characters, the space 1 and the time 8, so with the separator that
        // follows, the text starts at index 20.
        for (const QString& l : QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts))
            lignes.append(l.mid(20));  // sans « AAAA-MM-JJ HH:MM:SS »
        return lignes;
    }

    // Fait tourner la boucle jusqu'à `condition`, 5 s au plus.
    static bool attendre_que(const std::function<bool()>& condition)
    {
        QElapsedTimer chrono;
        chrono.start();
        while (!condition()) {
            if (chrono.elapsed() > 5000)
                return false;
            QCoreApplication::processEvents();
            QThread::msleep(2);
        }
        // One last pass delivers events that were queued while the condition was becoming true.
        QCoreApplication::processEvents();
        return true;
    }

    SiteFactice site;
    std::mutex verrou_pauses;
    QList<int> pauses;
};

}  // namespace tests
