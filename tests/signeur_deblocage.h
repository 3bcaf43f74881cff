// Signataire d'essai : une paire de clés Ed25519 faite pendant le test, pour
// produire des codes de déblocage comme l'outil de l'assistance.
#pragma once

#include <QByteArray>
#include <QString>

#include <openssl/evp.h>

#include <memory>
#include <stdexcept>

namespace tests {

class SignataireDeblocage {
public:
    SignataireDeblocage()
    {
        std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(
            EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr), &EVP_PKEY_CTX_free);
        EVP_PKEY* cle = nullptr;
        if (!ctx || EVP_PKEY_keygen_init(ctx.get()) != 1 || EVP_PKEY_keygen(ctx.get(), &cle) != 1)
            throw std::runtime_error("clé Ed25519 impossible");
        cle_.reset(cle);
    }

    // Clé publique brute en hexadécimal, forme du réglage de la construction.
    QString cle_publique_hex() const
    {
        QByteArray brute(32, '\0');
        size_t taille = 32;
        EVP_PKEY_get_raw_public_key(cle_.get(), reinterpret_cast<unsigned char*>(brute.data()), &taille);
        return QString::fromLatin1(brute.toHex());
    }

    QByteArray signer(const QByteArray& message) const
    {
        std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
        QByteArray signature(64, '\0');
        size_t taille = 64;
        EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, cle_.get());
        EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(signature.data()), &taille,
                       reinterpret_cast<const unsigned char*>(message.constData()), size_t(message.size()));
        return signature;
    }

    // Code de déblocage : Base32 (RFC 4648, avec remplissage) de la signature du préfixe et du code.
    QString code(const QString& prefixe, const QString& code_demande) const
    {
        return base32(signer((prefixe + code_demande).toUtf8()));
    }

    static QString base32(const QByteArray& octets)
    {
        static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
        QString texte;
        quint32 tampon = 0;
        int bits = 0;
        for (char c : octets) {
            tampon = (tampon << 8) | quint8(c);
            bits += 8;
            while (bits >= 5) {
                bits -= 5;
                texte.append(QLatin1Char(alphabet[(tampon >> bits) & 31]));
            }
        }
        if (bits > 0)
            texte.append(QLatin1Char(alphabet[(tampon << (5 - bits)) & 31]));
        while (texte.size() % 8 != 0)
            texte.append(QLatin1Char('='));
        return texte;
    }

private:
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> cle_{nullptr, &EVP_PKEY_free};
};

}  // namespace tests
