// Déblocage d'un administrateur par l'assistance : dialogue et codes.
#include "dialogue_deblocage.h"

#include "app/config.h"
#include "app/depot_utilisateurs.h"
#include "commun/texte.h"
#include "diagnostic.h"
#include "serveur_reseau.h"
#include "serveur_reseau_interne.h"

#include <QClipboard>
#include <QComboBox>
#include <QFormLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <openssl/evp.h>

#include <memory>
#include <optional>

namespace {

// 32 symboles : 5 bits de hasard par caractère, sans biais.
constexpr char ALPHABET_DEMANDE[] = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
// Raw Ed25519 sizes in bytes: a signature is exactly 64 and a public key exactly 32, so the key is
// expected as 64 hexadecimal digits.
constexpr int TAILLE_SIGNATURE = 64;
constexpr int TAILLE_CLE = 32;

// State shared by _definir_cle_deblocage, which writes it, and verifier_code_deblocage, which
// reads it on each call. The flag is separate from the texts, so a replacement that is empty but
// not null still counts as one.
QString cle_remplacee;
QString prefixe_remplace;
bool remplacement = false;

// Base32 de la RFC 4648 : lettres et chiffres seulement, en majuscules,
// remplissage facultatif ; rien pour un caractère hors de l'alphabet.
std::optional<QByteArray> decoder_base32(const QString& texte)
{
    // Bits are queued in `tampon`, five per character, and a byte leaves as soon as eight are
    // waiting. At most 7 bits wait between two characters, so the old bits pushed off the top of
    // the 32 have already been output. For "MY": M is 12 and Y is 24, giving 12 * 32 + 24 = 408 on
    // 10 bits; 2 bits stay behind and 408 >> 2 = 102 is the byte 'f'.
    QByteArray octets;
    quint32 tampon = 0;
    int bits = 0;
    for (QChar c : texte) {
        // Dashes, spaces, line breaks and '=' are skipped, so a code pasted over several lines
        // still decodes. The digits 0, 1, 8 and 9 are not skipped: they reach the last branch and
        // reject the whole text.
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
    // Fewer than 8 leftover bits are dropped: a 64-byte signature is 512 bits, which takes 103
    // characters or 515 bits, and 3 remain. A text without letters or digits gives an empty array
    // rather than nullopt, so the caller must check the size.
    return octets;
}

// Checks a detached Ed25519 signature with OpenSSL. Both OpenSSL objects sit in unique_ptr with
// their own release function, so every early return frees them.
bool signature_valide(const QByteArray& cle, const QByteArray& message, const QByteArray& signature)
{
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> pkey(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(cle.constData()),
                                    size_t(cle.size())),
        &EVP_PKEY_free);
    if (!pkey)
        return false;
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> contexte(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    // The digest argument stays null because Ed25519 does its own hashing; naming one here would
    // make the initialisation fail.
    if (!contexte || EVP_DigestVerifyInit(contexte.get(), nullptr, nullptr, nullptr, pkey.get()) != 1)
        return false;
    // The whole message goes in one call, as Ed25519 has no incremental form. Just 1 means a
    // match: a mismatch gives 0 and other failures may give a negative number, which a plain truth
    // test would take for success.
    return EVP_DigestVerify(contexte.get(), reinterpret_cast<const unsigned char*>(signature.constData()),
                            size_t(signature.size()), reinterpret_cast<const unsigned char*>(message.constData()),
                            size_t(message.size()))
           == 1;
}

}  // namespace

QString nouveau_code_demande()
{
    // One random byte is drawn for each symbol of the code.
    const QByteArray hasard = serveur_reseau::_octets_aleatoires(12);
    QString code;
    for (int i = 0; i < hasard.size(); ++i) {
        // A dash goes before symbols 4 and 8 but not before the first, which makes 14 characters
        // in total.
        if (i > 0 && i % 4 == 0)
            code.append(QLatin1Char('-'));
        // The mask keeps the low five bits, an index from 0 to 31: byte 71 gives 7, hence 'H'. The
        // alphabet must keep exactly 32 symbols, or the mask would no longer match it.
        code.append(QLatin1Char(ALPHABET_DEMANDE[quint8(hasard[i]) & 31]));
    }
    return code;
}

bool verifier_code_deblocage(const QString& code_demande, const QString& code_deblocage)
{
    try {
        // Key and prefix are chosen by the same flag, so a replaced key is never paired with the
        // built-in prefix, or the reverse.
        const QString cle_hex = remplacement ? cle_remplacee : app::config::CLE_PUBLIQUE_DEBLOCAGE;
        const QString prefixe = remplacement ? prefixe_remplace : app::config::PREFIXE_DEBLOCAGE;
        const QString hex = commun::texte::nettoyer(cle_hex);
        // The check comes before the conversion because QByteArray::fromHex skips invalid
        // characters instead of reporting them.
        if (hex.size() != 2 * TAILLE_CLE || !commun::texte::est_hexadecimal(hex))
            return false;
        const QByteArray cle = QByteArray::fromHex(hex.toLatin1());
        const auto signature = decoder_base32(code_deblocage);
        if (!signature || signature->size() != TAILLE_SIGNATURE)
            return false;
        // The signed message is the prefix directly followed by the request code, dashes included,
        // in UTF-8. Case and punctuation are forgiven in the reply alone; changing the format of
        // the request code changes what has to be signed.
        return signature_valide(cle, (prefixe + code_demande).toUtf8(), *signature);
    } catch (...) {
        // Code illisible : refusé, rien n'est débloqué.
        return false;
    }
}

void _definir_cle_deblocage(const QString& cle_publique_hex, const QString& prefixe)
{
    // One non-null text is enough to switch both values over; the other is then used as given,
    // even null, and does not fall back to the built-in one.
    remplacement = !cle_publique_hex.isNull() || !prefixe.isNull();
    cle_remplacee = cle_publique_hex;
    prefixe_remplace = prefixe;
}

// --- Dialogue ---

DialogueDeblocageAdmin::DialogueDeblocageAdmin(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Débloquer le compte administrateur"));
    setMinimumWidth(520);
    // Drawn before the widgets because the label, the copy button and the final check all use this
    // one value.
    code_demande = nouveau_code_demande();

    // The contact details are escaped because the label is shown as rich text, where a '<' or '&'
    // in them would be read as markup.
    auto* explication = new QLabel(
        QStringLiteral("Mot de passe <b>et</b> numéro de secours perdus ? L'assistance peut débloquer le compte.<br><br>"
                       "1. Envoyez le code ci-dessous au <b>")
        + commun::texte::echapper_html(app::config::TELEPHONE_CONTACT) + QStringLiteral("</b> ou à <b>")
        + commun::texte::echapper_html(app::config::EMAIL_CONTACT)
        + QStringLiteral("</b>.<br>2. Collez le code de déblocage reçu, puis validez."));
    explication->setWordWrap(true);
    explication->setTextFormat(Qt::RichText);

    affichage_demande = new QLabel(code_demande);
    affichage_demande->setStyleSheet(QStringLiteral("font-size: 22px; font-weight: 700; letter-spacing: 2px;"));
    bouton_copier = new QPushButton(QStringLiteral("Copier"));
    auto* rangee_demande = new QHBoxLayout;
    rangee_demande->addWidget(affichage_demande);
    rangee_demande->addStretch(1);
    rangee_demande->addWidget(bouton_copier);

    compte = new QComboBox;
    // The list may end up empty; valider tests for that before anything else.
    for (const commun::Enregistrement& u : app::depot::lister_utilisateurs())
        if (u.valeur(QStringLiteral("role")).toString() == QStringLiteral("admin"))
            compte->addItem(u.valeur(QStringLiteral("nom_utilisateur")).toString());

    code_deblocage = new QPlainTextEdit;
    code_deblocage->setPlaceholderText(QStringLiteral("Collez ici le code de déblocage reçu"));
    code_deblocage->setFixedHeight(80);

    auto* formulaire = new QFormLayout;
    formulaire->addRow(QStringLiteral("Code de demande"), rangee_demande);
    formulaire->addRow(QStringLiteral("Compte à débloquer"), compte);
    formulaire->addRow(QStringLiteral("Code de déblocage"), code_deblocage);

    bouton_annuler = new QPushButton(QStringLiteral("Annuler"));
    bouton_debloquer = new QPushButton(QStringLiteral("Débloquer"));
    bouton_debloquer->setDefault(true);
    auto* rangee_boutons = new QHBoxLayout;
    rangee_boutons->addStretch(1);
    rangee_boutons->addWidget(bouton_annuler);
    rangee_boutons->addWidget(bouton_debloquer);

    auto* disposition = new QVBoxLayout(this);
    disposition->addWidget(explication);
    disposition->addLayout(formulaire);
    disposition->addLayout(rangee_boutons);

    connect(bouton_copier, &QPushButton::clicked, this,
            [this] { QGuiApplication::clipboard()->setText(code_demande); });
    connect(bouton_annuler, &QPushButton::clicked, this, &QDialog::reject);
    connect(bouton_debloquer, &QPushButton::clicked, this, diagnostic::garde([this] { valider(); }));
}

void DialogueDeblocageAdmin::valider()
{
    if (compte->count() == 0) {
        QMessageBox::warning(this, QStringLiteral("Aucun administrateur"),
                             QStringLiteral("Aucun compte administrateur sur ce poste."));
        return;
    }
    // The pasted text is passed on as it is, since the decoder does its own skipping of spaces and
    // line breaks. A refusal leaves the dialog open with the same request code, so another paste
    // can still match.
    if (!verifier_code_deblocage(code_demande, code_deblocage->toPlainText())) {
        QMessageBox::warning(this, QStringLiteral("Code refusé"),
                             QStringLiteral("Ce code de déblocage n'est pas valable pour ce code de demande.\n\n"
                                            "Vérifiez qu'il a été copié en entier, et que cette fenêtre n'a pas été "
                                            "fermée entre-temps (le code de demande change à chaque ouverture)."));
        return;
    }
    // Un compte qui n'est plus administrateur lève ici : l'erreur part au gestionnaire des imprévus.
    const QString nom = compte->currentText();
    // Both results are filled in only once the unlocking has returned. If it throws, they stay
    // empty and the dialog is not accepted, so a caller can rely on them after an accepted dialog.
    mot_de_passe_temporaire = serveur_reseau::debloquer_admin_localement(nom);
    nom_debloque = nom;
    QMessageBox::information(this, QStringLiteral("Compte débloqué"),
                             QStringLiteral("Compte « ") + nom + QStringLiteral(" » débloqué.\n\nMot de passe temporaire :\n")
                                 + *mot_de_passe_temporaire
                                 + QStringLiteral("\n\nÀ la connexion, vous choisirez un nouveau mot de passe et un "
                                                  "nouveau numéro de secours."));
    accept();
}
