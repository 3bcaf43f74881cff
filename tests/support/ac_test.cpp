/*
 * Builds a throwaway certificate authority and a server certificate signed by it, then writes both
 * certificates and the server's private key as PEM files. Each certificate gets its own P-256 key
 * and goes through the same steps: basic fields, issuer name, extensions, signature. The authority
 * comes first because its name, key and certificate are all needed to issue the server's. OpenSSL
 * objects sit in smart pointers, so a step that throws releases what was built before it.
 */
#include "ac_test.h"

#include <QDir>
#include <QFile>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>
#include <stdexcept>

namespace tests {

namespace {

using Cle = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using Certificat = std::unique_ptr<X509, decltype(&X509_free)>;

Cle nouvelle_cle()
{
    Cle cle(EVP_EC_gen("P-256"), &EVP_PKEY_free);
    if (!cle)
        throw std::runtime_error("clé de test impossible");
    return cle;
}

// The extension's value is given in OpenSSL's configuration syntax, such as "critical,CA:TRUE".
// Call it before signing, since the signature covers the extensions.
void ajouter_extension(X509* cert, X509* emetteur, int nid, const char* valeur)
{
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    // Some values are computed from the certificates in this context: "hash" reads the subject's
    // public key, which must therefore already be set.
    X509V3_set_ctx(&ctx, emetteur, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, valeur);
    if (!ext)
        throw std::runtime_error("extension de test impossible");
    // X509_add_ext stores a copy, so the extension created here still has to be freed.
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

Certificat nouveau_certificat(EVP_PKEY* cle, const char* nom, long serie)
{
    Certificat cert(X509_new(), &X509_free);
    // Versions are encoded from zero: 2 means X.509 v3, the version that allows extensions.
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serie);
    // Starting an hour in the past tolerates small clock differences; the end is 30 days from now.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 3600L * 24 * 30);
    X509_set_pubkey(cert.get(), cle);
    X509_NAME* sujet = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(sujet, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(nom), -1, -1, 0);
    return cert;
}

void ecrire(const QString& chemin, const std::function<int(BIO*)>& ecrit)
{
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), &BIO_free);
    if (ecrit(bio.get()) != 1)
        throw std::runtime_error("écriture PEM impossible");
    char* donnees = nullptr;
    const long taille = BIO_get_mem_data(bio.get(), &donnees);
    QFile f(chemin);
    if (!f.open(QIODevice::WriteOnly) || f.write(donnees, taille) != taille)
        throw std::runtime_error("fichier PEM impossible");
}

}  // namespace

CertificatsTest creer_certificats_test(const QString& dossier, const QString& nom, const QString& noms_serveur)
{
    QDir().mkpath(dossier);
    Cle cle_ac = nouvelle_cle();
    Certificat ac = nouveau_certificat(cle_ac.get(), "Autorite de test Tavu", 1);
    // Subject and issuer are the same name, and the authority's own key signs below: the
    // certificate is self-signed.
    X509_set_issuer_name(ac.get(), X509_get_subject_name(ac.get()));
    ajouter_extension(ac.get(), ac.get(), NID_basic_constraints, "critical,CA:TRUE");
    ajouter_extension(ac.get(), ac.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
    ajouter_extension(ac.get(), ac.get(), NID_subject_key_identifier, "hash");
    X509_sign(ac.get(), cle_ac.get(), EVP_sha256());

    Cle cle_serveur = nouvelle_cle();
    // Nom commun « localhost » seulement quand les noms le portent.
    Certificat serveur = nouveau_certificat(
        cle_serveur.get(), noms_serveur.contains(QStringLiteral("localhost")) ? "localhost" : "serveur-test", 2);
    X509_set_issuer_name(serveur.get(), X509_get_subject_name(ac.get()));
    ajouter_extension(serveur.get(), ac.get(), NID_basic_constraints, "CA:FALSE");
    const QByteArray noms = noms_serveur.toUtf8();
    ajouter_extension(serveur.get(), ac.get(), NID_subject_alt_name, noms.constData());
    ajouter_extension(serveur.get(), ac.get(), NID_ext_key_usage, "serverAuth");
    // Signed with the authority's key, not the server's, so that trusting the authority's file is
    // enough to verify this certificate.
    X509_sign(serveur.get(), cle_ac.get(), EVP_sha256());

    CertificatsTest r;
    r.autorite = QDir(dossier).filePath(nom + QStringLiteral("_autorite.pem"));
    r.certificat = QDir(dossier).filePath(nom + QStringLiteral("_serveur.pem"));
    r.cle = QDir(dossier).filePath(nom + QStringLiteral("_serveur.key"));
    ecrire(r.autorite, [&](BIO* b) { return PEM_write_bio_X509(b, ac.get()); });
    ecrire(r.certificat, [&](BIO* b) { return PEM_write_bio_X509(b, serveur.get()); });
    ecrire(r.cle, [&](BIO* b) {
        return PEM_write_bio_PrivateKey(b, cle_serveur.get(), nullptr, nullptr, 0, nullptr, nullptr);
    });
    return r;
}

}  // namespace tests
