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

// Crée une autorité neuve dans `dossier` (préfixe des fichiers `nom`) ; le
// certificat du serveur vaut pour les noms `noms_serveur` (forme subjectAltName).
CertificatsTest creer_certificats_test(const QString& dossier, const QString& nom = QStringLiteral("ac"),
                                       const QString& noms_serveur = QStringLiteral("DNS:localhost,IP:127.0.0.1"));

}  // namespace tests
