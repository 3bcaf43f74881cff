// Écran de connexion : premier compte, connexion en ligne complétée, repli hors ligne.
#include "dialogue_login.h"
#include "dialogue_login_interne.h"

#include "app/depot_apparence.h"
#include "app/depot_parametres.h"
#include "app/depot_utilisateurs.h"
#include "commun/texte.h"
#include "diagnostic.h"
#include "hors_ligne.h"

#include <QApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace sr = serveur_reseau;
using commun::texte::nettoyer;
using namespace dialogue_login_interne;

namespace {

// Bouton désactivé le temps d'un essai ; le curseur d'attente, le texte et le
// bouton sont rendus à toute sortie.
class GardeOccupation {
public:
    // The resting text is saved here, before occuper replaces it, so that rendre can put it back.
    explicit GardeOccupation(QPushButton* bouton) : bouton_(bouton), texte_(bouton->text())
    {
        bouton_->setEnabled(false);
    }
    // rendre may already have been called by hand; a second call is harmless because the cursor
    // flag has been cleared.
    ~GardeOccupation() { rendre(); }
    GardeOccupation(const GardeOccupation&) = delete;
    GardeOccupation& operator=(const GardeOccupation&) = delete;

    // Texte et curseur d'attente visibles avant l'appel qui bloque.
    void occuper()
    {
        bouton_->setText(QStringLiteral("Connexion…"));
        QApplication::setOverrideCursor(Qt::WaitCursor);
        curseur_ = true;
        // The coming call blocks this thread, so pending events are handled now or the new text
        // would not be painted.
        QCoreApplication::processEvents();
    }
    // Bouton au repos (texte, activé) et curseur rendu, avant toute boîte.
    void rendre()
    {
        // Qt stacks override cursors: each restore must answer one set, otherwise it would remove
        // a cursor placed by other code.
        if (curseur_)
            QApplication::restoreOverrideCursor();
        curseur_ = false;
        bouton_->setText(texte_);
        bouton_->setEnabled(true);
    }

private:
    QPushButton* bouton_;
    QString texte_;
    bool curseur_ = false;
};

}  // namespace

std::optional<QString> dialogue_login_interne::demander(QWidget* parent, const QString& titre, const QString& libelle,
                                                       QLineEdit::EchoMode echo)
{
    // The flag separates Cancel, which gives nullopt, from an empty text confirmed with OK, which
    // is returned as such.
    bool ok = false;
    const QString texte = QInputDialog::getText(parent, titre, libelle, echo, QString(), &ok);
    if (!ok)
        return std::nullopt;
    return texte;
}

DialogueLogin::DialogueLogin(QWidget* parent, const QString& url) : QDialog(parent), url_serveur(url)
{
    setMinimumWidth(400);
    // Settled once for the life of the dialog: it decides which fields exist here and which
    // request valider sends later.
    _mode_creation = sr::aucun_compte_existe(url_serveur);
    const QString mode = app::depot::mode_poste();
    setWindowTitle(_mode_creation ? QStringLiteral("Créer le compte administrateur") : QStringLiteral("Connexion"));

    info = new QLabel(_mode_creation
                          ? QStringLiteral("Aucun compte n'existe encore sur ce poste. Choisissez un nom "
                                           "d'utilisateur, un mot de passe et un numéro de secours — gardez ce "
                                           "numéro confidentiel.")
                          : QStringLiteral("Entrez votre nom d'utilisateur et votre mot de passe."));
    info->setWordWrap(true);

    auto* formulaire = new QFormLayout;
    nom_utilisateur = new QLineEdit;
    nom_utilisateur->setPlaceholderText(QStringLiteral("ex. karim"));
    mot_de_passe = new QLineEdit;
    mot_de_passe->setEchoMode(QLineEdit::Password);
    formulaire->addRow(QStringLiteral("Nom d'utilisateur"), nom_utilisateur);
    formulaire->addRow(QStringLiteral("Mot de passe"), mot_de_passe);
    // Outside creation these two fields stay null, so code that uses them must first test the mode
    // or the pointer.
    if (_mode_creation) {
        numero_secours = new QLineEdit;
        numero_secours->setPlaceholderText(QStringLiteral("ex. 0612345678"));
        confirmation = new QLineEdit;
        confirmation->setEchoMode(QLineEdit::Password);
        formulaire->addRow(QStringLiteral("Numéro de secours"), numero_secours);
        formulaire->addRow(QStringLiteral("Confirmer le mot de passe"), confirmation);
    }

    auto* rangee = new QHBoxLayout;
    auto bouton_plat = [&](const QString& texte) {
        auto* bouton = new QPushButton(texte);
        bouton->setFlat(true);
        rangee->addWidget(bouton);
        return bouton;
    };
    if (!_mode_creation)
        bouton_oublie = bouton_plat(QStringLiteral("Mot de passe oublié ?"));
    if (mode == SECONDAIRE) {
        bouton_adresse = bouton_plat(QStringLiteral("Adresse du poste principal…"));
        bouton_principal = bouton_plat(QStringLiteral("Ce poste redevient le poste principal…"));
    }
    // This case, no account on a main workstation that used to be a secondary one, would otherwise
    // invite the user to create a separate administrator by mistake. The message is replaced and a
    // way back to the secondary role is offered.
    if (_mode_creation && mode == PRINCIPAL && _etait_secondaire()) {
        info->setText(QStringLiteral("Aucun compte n'existe sur ce poste, mais il contient des données et il était "
                                     "relié au poste principal ")
                      + app::depot::adresse_poste_principal()
                      + QStringLiteral(".\n\nS'il doit se connecter à ce poste principal, ne créez PAS de compte : "
                                       "cliquez sur « C'est un poste secondaire… »."));
        bouton_secondaire = new QPushButton(QStringLiteral("C'est un poste secondaire…"));
        rangee->addWidget(bouton_secondaire);
    }
    rangee->addStretch(1);
    bouton_valider = new QPushButton(_mode_creation ? QStringLiteral("Créer mon compte") : QStringLiteral("Se connecter"));
    bouton_valider->setDefault(true);
    rangee->addWidget(bouton_valider);

    auto* disposition = new QVBoxLayout(this);
    disposition->addWidget(info);
    disposition->addLayout(formulaire);
    disposition->addLayout(rangee);

    connect(bouton_valider, &QPushButton::clicked, this, diagnostic::garde([this] { valider(); }));
    // Buttons that this mode did not create are null and are simply passed over, so the four calls
    // below need no condition.
    auto brancher = [this](QPushButton* bouton, void (DialogueLogin::*action)()) {
        if (bouton)
            connect(bouton, &QPushButton::clicked, this, diagnostic::garde([this, action] { (this->*action)(); }));
    };
    brancher(bouton_oublie, &DialogueLogin::mot_de_passe_oublie);
    brancher(bouton_adresse, &DialogueLogin::modifier_adresse);
    brancher(bouton_principal, &DialogueLogin::redevenir_principal);
    brancher(bouton_secondaire, &DialogueLogin::redevenir_secondaire);
    // Entrée valide depuis le mot de passe et sa confirmation, et ne fait rien ailleurs.
    for (QLineEdit* champ : {nom_utilisateur, mot_de_passe, numero_secours, confirmation})
        if (champ)
            champ->installEventFilter(this);
}

bool DialogueLogin::eventFilter(QObject* objet, QEvent* evenement)
{
    // Return and Enter are consumed in every watched field, otherwise QDialog would press the
    // default button from the name field too. Validation starts from the password or its
    // confirmation alone; the latter is tested for null because it exists in creation mode only.
    if (evenement->type() == QEvent::KeyPress) {
        const int touche = static_cast<QKeyEvent*>(evenement)->key();
        if (touche == Qt::Key_Return || touche == Qt::Key_Enter) {
            if (objet == mot_de_passe || (confirmation && objet == confirmation))
                diagnostic::garder([this] { valider(); });
            return true;
        }
    }
    return QDialog::eventFilter(objet, evenement);
}

void DialogueLogin::_avertir(const QString& titre, const QString& texte)
{
    QMessageBox::warning(this, titre, texte);
}

// Checks the input, opens a session with the server and hands over to _finaliser_connexion. The
// dialog closes only through that method or through _connexion_hors_ligne; every other exit leaves
// it open with the typed text.
void DialogueLogin::valider()
{
    const QString nom = nettoyer(nom_utilisateur->text());
    // The password is taken exactly as typed, unlike the name and the number, which go through
    // nettoyer.
    const QString mdp = mot_de_passe->text();
    if (nom.isEmpty()) {
        _avertir(QStringLiteral("Champ manquant"), QStringLiteral("Indiquez un nom d'utilisateur."));
        return;
    }
    {
        // The inner block ends the guard before _finaliser_connexion opens its own prompts, so
        // these appear with a normal cursor and an active button.
        GardeOccupation garde(bouton_valider);
        try {
            if (_mode_creation) {
                const QString numero = nettoyer(numero_secours->text());
                if (numero.isEmpty()) {
                    garde.rendre();
                    _avertir(QStringLiteral("Champ manquant"), QStringLiteral("Indiquez un numéro de secours."));
                    return;
                }
                if (mdp != confirmation->text()) {
                    garde.rendre();
                    _avertir(QStringLiteral("Mots de passe différents"),
                             QStringLiteral("Les deux mots de passe saisis ne correspondent pas."));
                    return;
                }
                // Called after the local checks, so the waiting state shows only when a request
                // really leaves.
                garde.occuper();
                session = sr::creer_premier_compte(url_serveur, nom, mdp, numero);
            } else {
                garde.occuper();
                session = sr::se_connecter(url_serveur, nom, mdp);
            }
        } catch (const sr::ErreurConnexion& e) {
            garde.rendre();
            // Pas de réponse utilisable du principal : un poste secondaire passe hors ligne.
            if (!e.code() && !_mode_creation && app::depot::mode_poste() == SECONDAIRE) {
                _connexion_hors_ligne(nom, mdp);
                return;
            }
            _avertir(QStringLiteral("Connexion impossible"), e.message());
            return;
        }
    }
    // Reached only with a session obtained online: each failure and the offline path have already
    // returned.
    _finaliser_connexion(mdp);
}

// Completes an online session before it becomes active: backup number first, then the replacement
// of a provisional password, then the offline copy. The password just typed is needed as the old
// one for that replacement. Giving up or failing at a required step drops the session and leaves
// the dialog open, so the user has to log in again.
bool DialogueLogin::_finaliser_connexion(const QString& mot_de_passe_saisi)
{
    auto abandonner = [this] {
        session.reset();
        return false;
    };
    // A missing key reads as false, so the number is also asked for when the server did not send
    // this field. For the provisional password below, a missing key means nothing is asked.
    if (!session->utilisateur().value(QStringLiteral("numero_secours_configure")).toBool()
        && !_demander_numero_secours())
        return abandonner();

    if (session->utilisateur().value(QStringLiteral("mot_de_passe_provisoire")).toBool()) {
        const auto nouveau = demander(this, QStringLiteral("Nouveau mot de passe obligatoire"),
                                      QStringLiteral("Choisissez votre nouveau mot de passe (8 caractères minimum) :"),
                                      QLineEdit::Password);
        if (!nouveau)
            return abandonner();
        const auto repete = demander(this, QStringLiteral("Confirmation"),
                                     QStringLiteral("Confirmez le nouveau mot de passe :"), QLineEdit::Password);
        if (!repete)
            return abandonner();
        if (*nouveau != *repete) {
            _avertir(QStringLiteral("Mots de passe différents"),
                     QStringLiteral("Les deux mots de passe ne correspondent pas."));
            return abandonner();
        }
        // The minimum length announced in the prompt is not tested here; a refusal comes back as
        // an ErreurConnexion whose message is shown.
        try {
            sr::changer_mot_de_passe(*session, mot_de_passe_saisi, *nouveau);
        } catch (const sr::ErreurConnexion& e) {
            _avertir(QStringLiteral("Changement impossible"), e.message());
            return abandonner();
        }
        // The server has accepted the change; the session's own copy of the user is brought in
        // line before it is retained for offline use.
        session->modifier_utilisateur(QStringLiteral("mot_de_passe_provisoire"), false);
    }

    // Placed after the required steps, so an abandoned login is not memorised. The session is made
    // active before accept, so it is in place when the caller resumes.
    _retenir_pour_hors_ligne();
    sr::definir_session_active(session);
    accept();
    return true;
}

bool DialogueLogin::_demander_numero_secours()
{
    const auto saisi = demander(this, QStringLiteral("Numéro de secours"),
                                QStringLiteral("Entrez votre numéro de secours :"), QLineEdit::Normal);
    if (!saisi)
        return false;
    const QString numero = nettoyer(*saisi);
    // This normalised form serves for counting only, with leading '+' signs removed: "+12345"
    // leaves 5 characters and is refused, "+123456" passes. The number sent to the server is
    // `numero`, as cleaned but not normalised.
    QString chiffres = sr::normaliser_numero_secours(numero);
    while (chiffres.startsWith(QLatin1Char('+')))
        chiffres.remove(0, 1);
    if (chiffres.size() < 6) {
        _avertir(QStringLiteral("Numéro invalide"), QStringLiteral("Le numéro doit contenir au moins 6 chiffres."));
        return false;
    }
    try {
        sr::definir_numero_secours(*session, numero);
    } catch (const sr::ErreurConnexion& e) {
        _avertir(QStringLiteral("Enregistrement impossible"), e.message());
        return false;
    }
    // Updated only after the server has stored the number, so a failed attempt leaves the flag as
    // it was.
    session->modifier_utilisateur(QStringLiteral("numero_secours_configure"), true);
    return true;
}

void DialogueLogin::_retenir_pour_hors_ligne()
{
    // La connexion continue quoi qu'il arrive ici.
    try {
        // Only a secondary workstation can fall back to an offline login, so the others keep
        // nothing.
        if (session && app::depot::mode_poste() == SECONDAIRE)
            hors_ligne::memoriser(*session);
    } catch (...) {
        diagnostic::_trace(QStringLiteral("compte hors ligne non retenu : ")
                           + diagnostic::rapport_exception(std::current_exception()).message);
    }
}

// Opens a session from what this workstation has memorised, after the main one failed to answer.
// On failure it warns and leaves the dialog open.
bool DialogueLogin::_connexion_hors_ligne(const QString& nom, const QString& mdp)
{
    try {
        session = hors_ligne::se_connecter_hors_ligne(url_serveur, nom, mdp);
    } catch (const sr::ErreurConnexion& e) {
        // The case of an account never used here is recognised by these words in the message, so
        // rewording the message at its source means changing this test too. The user is then told
        // that the main workstation cannot be reached, since this is the cause they can act on.
        if (e.message().contains(QStringLiteral("jamais connecté")))
            _avertir(QStringLiteral("Poste principal injoignable"),
                     sr::message_principal_injoignable(url_serveur)
                         + QStringLiteral("\n\nLe bouton « Adresse du poste principal… » permet de corriger "
                                          "l'adresse et de tester la connexion."));
        else
            _avertir(QStringLiteral("Connexion hors ligne impossible"), e.message());
        return false;
    }
    QMessageBox::information(
        this, QStringLiteral("Mode hors ligne"),
        QStringLiteral("Le poste principal ne répond pas : vous travaillez HORS LIGNE.\n\nTout ce que vous saisissez "
                       "est enregistré sur ce poste, et sera envoyé automatiquement au poste principal dès qu'il "
                       "sera de nouveau allumé (avec Tavu ouvert). Vous recevrez aussi ce qui a été fait ailleurs."));
    // The steps of _finaliser_connexion are skipped here: the number and password changes go
    // through the server, and the session already comes from the local copy.
    sr::definir_session_active(session);
    accept();
    return true;
}
