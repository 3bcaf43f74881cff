// Autorités de certification de test, faites à la volée : une autorité, et un
// certificat « localhost » (et 127.0.0.1) signé par elle, en fichiers PEM.
#pragma once

#include <QString>

namespace tests {

struct CertificatsTest {
    QString autorite;     // certificat de l'autorité (à faire confiance)
    QString certificat;   // certificat du serveur
    QString cle;          // clé privée du serveur
};

// Crée une autorité neuve dans `dossier` (préfixe des fichiers `nom`).
CertificatsTest creer_certificats_test(const QString& dossier, const QString& nom = QStringLiteral("ac"));

}  // namespace tests
