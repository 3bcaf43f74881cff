// Réglages du scan par téléphone, et secrets gardés chiffrés sur le poste.
#include "app/scan.h"
#include "app/scan_interne.h"

#include "app/depot_parametres.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <memory>

#include <openssl/evp.h>
#include <openssl/rand.h>

#ifndef TAVU_RELAIS_SCAN
// Reads and writes the settings of the phone scan and encrypts the secrets among them. A secret
// passes through _proteger before it is stored and through _deproteger when it is read; both
// depend on a key file kept on the machine, which the first protection creates and a read does
// not. The other getters apply a default or trim the stored text, so callers need not do it. The
// scan counts as active only when its switch is on and both the key and the token can be read.
#define TAVU_RELAIS_SCAN "https://relais.tavugestion.invalid"
#endif

namespace app::scan {

// Used by relais() when no address is stored; a build can define the macro to supply another one.
const QString RELAIS_PAR_DEFAUT = QStringLiteral(TAVU_RELAIS_SCAN);

const commun::TableOrdonnee<QString> DOCUMENTS = {
    {QStringLiteral("cheque"), QStringLiteral("Chèque")},
    {QStringLiteral("effet"), QStringLiteral("Effet (LCN)")},
    {QStringLiteral("bl"), QStringLiteral("Bon de livraison")},
};

namespace {

// The prefix is what tells an encrypted value from a plain one. If it changed, values already
// stored would no longer match it and _deproteger would hand them back still encrypted.
const QString PREFIXE_PROTEGE = QStringLiteral("protege:1:");
constexpr int TAILLE_CLE = 32;
// The stored bytes are the nonce, the encrypted text and the tag, in that order. Changing one of
// these sizes would make existing values unreadable.
constexpr int TAILLE_NONCE = 12;
constexpr int TAILLE_ETIQUETTE = 16;

QString sans_barres_finales(QString texte)
{
    texte = texte.trimmed();
    // _appel appends paths that begin with "/", so a slash left here would be doubled.
    while (texte.endsWith(u'/'))
        texte.chop(1);
    return texte;
}

bool lire_booleen(const QString& cle_)
{
    // A setting that was not stored yet reads as true, and a stored text other than "1" reads as
    // false.
    return depot::parametre(cle_, QStringLiteral("1")) == u"1";
}

QString booleen(bool v)
{
    return v ? QStringLiteral("1") : QStringLiteral("0");
}

// Clé du poste : 32 octets aléatoires dans un fichier de l'utilisateur (0600),
// hors du dossier de données et donc hors des sauvegardes. `creer` faux : une
// clé absente reste absente.
QByteArray cle_poste(bool creer)
{
    const QString chemin = _fichier_cle_poste();
    QFile f(chemin);
    if (f.open(QIODevice::ReadOnly)) {
        const QByteArray cle_ = f.readAll();
        // A file of another size counts as no key. A read then gives up, while a protection writes
        // a new key over it, and secrets encrypted with a different key come back empty.
        if (cle_.size() == TAILLE_CLE)
            return cle_;
    }
    if (!creer)
        return {};
    QByteArray cle_(TAILLE_CLE, Qt::Uninitialized);
    if (RAND_bytes(reinterpret_cast<unsigned char*>(cle_.data()), TAILLE_CLE) != 1)
        throw commun::ErreurFichier(QStringLiteral("Impossible de créer la clé de protection du poste."), chemin);
    QDir().mkpath(QFileInfo(chemin).absolutePath());
    QFile sortie(chemin);
    // The rights are narrowed before the write, so the key bytes do not go into a file that still
    // has the default rights. A short write or a failed flush is an error, because a secret
    // encrypted with a key that is not on disk could not be read again.
    if (!sortie.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || !sortie.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)
        || sortie.write(cle_) != TAILLE_CLE || !sortie.flush())
        throw commun::ErreurFichier(QStringLiteral("Impossible d'écrire la clé de protection du poste."), chemin);
    return cle_;
}

using Contexte = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

}  // namespace

QString _fichier_cle_poste()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
        .filePath(QStringLiteral("TavuGestion/cle_scan.bin"));
}

QString _proteger(const QString& secret)
{
    // An empty secret stays empty, which is how a secret is erased, and no key file is created for
    // it.
    if (secret.isEmpty())
        return QString();
    const QByteArray cle_ = cle_poste(true);
    const QByteArray clair = secret.toUtf8();
    // GCM requires a nonce that is not reused with the same key, so a new one is drawn at each
    // call. Protecting the same secret twice therefore gives two different texts.
    QByteArray nonce(TAILLE_NONCE, Qt::Uninitialized);
    QByteArray chiffre(clair.size(), Qt::Uninitialized);
    QByteArray etiquette(TAILLE_ETIQUETTE, Qt::Uninitialized);
    Contexte ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    int n = 0;
    int fin = 0;
    const auto* cle_u = reinterpret_cast<const unsigned char*>(cle_.constData());
    // The order is imposed by GCM: the tag can be read only after the final step. The chain stops
    // at the first call that fails.
    if (!ctx || RAND_bytes(reinterpret_cast<unsigned char*>(nonce.data()), TAILLE_NONCE) != 1
        || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, cle_u,
                              reinterpret_cast<const unsigned char*>(nonce.constData())) != 1
        || EVP_EncryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(chiffre.data()), &n,
                             reinterpret_cast<const unsigned char*>(clair.constData()), int(clair.size())) != 1
        || EVP_EncryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(chiffre.data()) + n, &fin) != 1
        || EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, TAILLE_ETIQUETTE, etiquette.data()) != 1)
        throw commun::Erreur(QStringLiteral("Impossible de protéger le réglage du scan."));
    return PREFIXE_PROTEGE + QString::fromLatin1((nonce + chiffre + etiquette).toBase64());
}

QString _deproteger(const QString& stocke)
{
    if (!stocke.startsWith(PREFIXE_PROTEGE))
        return stocke;
    const QByteArray octets = QByteArray::fromBase64(stocke.mid(PREFIXE_PROTEGE.size()).toLatin1());
    const QByteArray cle_ = cle_poste(false);
    // Fewer than 12 + 16 = 28 bytes cannot hold a nonce and a tag, and the size computed for
    // chiffre would be negative.
    if (cle_.isEmpty() || octets.size() < TAILLE_NONCE + TAILLE_ETIQUETTE)
        return QString();
    const QByteArray nonce = octets.left(TAILLE_NONCE);
    QByteArray etiquette = octets.right(TAILLE_ETIQUETTE);
    const QByteArray chiffre = octets.mid(TAILLE_NONCE, octets.size() - TAILLE_NONCE - TAILLE_ETIQUETTE);
    QByteArray clair(chiffre.size(), Qt::Uninitialized);
    Contexte ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    int n = 0;
    int fin = 0;
    // The tag must be set before the final step, which checks it. With altered bytes or another
    // key that step fails, and the result is an empty text rather than a partly decrypted one.
    if (!ctx
        || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr,
                              reinterpret_cast<const unsigned char*>(cle_.constData()),
                              reinterpret_cast<const unsigned char*>(nonce.constData())) != 1
        || EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(clair.data()), &n,
                             reinterpret_cast<const unsigned char*>(chiffre.constData()), int(chiffre.size())) != 1
        || EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, TAILLE_ETIQUETTE, etiquette.data()) != 1
        || EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(clair.data()) + n, &fin) != 1)
        return QString();
    return QString::fromUtf8(clair.left(n + fin));
}

QString relais()
{
    QString stocke = depot::parametre(P_RELAIS);
    if (stocke.isEmpty())
        stocke = RELAIS_PAR_DEFAUT;
    return sans_barres_finales(stocke);
}

QString cle()
{
    return _deproteger(depot::parametre(P_CLE)).trimmed();
}

QString jeton()
{
    return _deproteger(depot::parametre(P_JETON)).trimmed();
}

QString adresse_telephone()
{
    return depot::parametre(P_ADRESSE_TEL).trimmed();
}

bool garder_images()
{
    return lire_booleen(P_GARDER_IMAGES);
}

bool clients_sur_telephone()
{
    return lire_booleen(P_CLIENTS_TEL);
}

bool actif()
{
    // A secret that cannot be decrypted reads as empty, so the scan then turns inactive even with
    // its switch on.
    return lire_booleen(P_ACTIF) && !cle().isEmpty() && !jeton().isEmpty();
}

// An absent value leaves its setting as it is, whereas an empty text is stored: an empty address
// brings back the default relay, and an empty key makes the scan inactive.
void definir_reglages(const std::optional<QString>& relais_, const std::optional<QString>& cle_,
                      std::optional<bool> garder_images_, std::optional<bool> clients_tel,
                      std::optional<bool> actif_)
{
    if (relais_)
        depot::definir_parametre(P_RELAIS, sans_barres_finales(*relais_));
    if (cle_)
        depot::definir_parametre(P_CLE, _proteger(cle_->trimmed()));
    if (garder_images_)
        depot::definir_parametre(P_GARDER_IMAGES, booleen(*garder_images_));
    if (clients_tel)
        depot::definir_parametre(P_CLIENTS_TEL, booleen(*clients_tel));
    if (actif_)
        depot::definir_parametre(P_ACTIF, booleen(*actif_));
}

}  // namespace app::scan
