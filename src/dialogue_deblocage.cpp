// Codes du déblocage par l'assistance.
#include "dialogue_deblocage.h"

#include "app/config.h"
#include "commun/texte.h"
#include "serveur_reseau_interne.h"

#include <openssl/evp.h>

#include <memory>
#include <optional>

namespace {

// 32 symboles : 5 bits de hasard par caractère, sans biais.
constexpr char ALPHABET_DEMANDE[] = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
constexpr int TAILLE_SIGNATURE = 64;
constexpr int TAILLE_CLE = 32;

QString cle_remplacee;
QString prefixe_remplace;
bool remplacement = false;

// Base32 de la RFC 4648 : lettres et chiffres seulement, en majuscules,
// remplissage facultatif ; rien pour un caractère hors de l'alphabet.
std::optional<QByteArray> decoder_base32(const QString& texte)
{
    QByteArray octets;
    quint32 tampon = 0;
    int bits = 0;
    for (QChar c : texte) {
        if (!c.isLetterOrNumber())
            continue;
        const char16_t u = c.toUpper().unicode();
        int valeur;
        if (u >= u'A' && u <= u'Z')
            valeur = u - u'A';
        else if (u >= u'2' && u <= u'7')
            valeur = 26 + (u - u'2');
        else
            return std::nullopt;
        tampon = (tampon << 5) | quint32(valeur);
        bits += 5;
        if (bits >= 8) {
            bits -= 8;
            octets.append(char((tampon >> bits) & 0xFF));
        }
    }
    return octets;
}

bool signature_valide(const QByteArray& cle, const QByteArray& message, const QByteArray& signature)
{
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> pkey(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(cle.constData()),
                                    size_t(cle.size())),
        &EVP_PKEY_free);
    if (!pkey)
        return false;
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> contexte(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!contexte || EVP_DigestVerifyInit(contexte.get(), nullptr, nullptr, nullptr, pkey.get()) != 1)
        return false;
    return EVP_DigestVerify(contexte.get(), reinterpret_cast<const unsigned char*>(signature.constData()),
                            size_t(signature.size()), reinterpret_cast<const unsigned char*>(message.constData()),
                            size_t(message.size()))
           == 1;
}

}  // namespace

QString nouveau_code_demande()
{
    const QByteArray hasard = serveur_reseau::_octets_aleatoires(12);
    QString code;
    for (int i = 0; i < hasard.size(); ++i) {
        if (i > 0 && i % 4 == 0)
            code.append(QLatin1Char('-'));
        code.append(QLatin1Char(ALPHABET_DEMANDE[quint8(hasard[i]) & 31]));
    }
    return code;
}

bool verifier_code_deblocage(const QString& code_demande, const QString& code_deblocage)
{
    try {
        const QString cle_hex = remplacement ? cle_remplacee : app::config::CLE_PUBLIQUE_DEBLOCAGE;
        const QString prefixe = remplacement ? prefixe_remplace : app::config::PREFIXE_DEBLOCAGE;
        const QString hex = commun::texte::nettoyer(cle_hex);
        if (hex.size() != 2 * TAILLE_CLE || !commun::texte::est_hexadecimal(hex))
            return false;
        const QByteArray cle = QByteArray::fromHex(hex.toLatin1());
        const auto signature = decoder_base32(code_deblocage);
        if (!signature || signature->size() != TAILLE_SIGNATURE)
            return false;
        return signature_valide(cle, (prefixe + code_demande).toUtf8(), *signature);
    } catch (...) {
        return false;
    }
}

void _definir_cle_deblocage(const QString& cle_publique_hex, const QString& prefixe)
{
    remplacement = !cle_publique_hex.isNull() || !prefixe.isNull();
    cle_remplacee = cle_publique_hex;
    prefixe_remplace = prefixe;
}
