/*
 * Shows the opening window, where the user picks one of two modules, and keeps a clock and an
 * update banner current. The chosen module ends up in choix, which stays empty when the window
 * closes without a choice. The background and the logo lie outside the layout and are placed by
 * hand on each resize. Update news comes from results already known and from signals, and goes
 * through afficher_maj, which rebuilds the whole banner from the record kept in _infos_maj; clicks
 * on its links come back through _lien_maj.
 */
#include "app/ui/ecran_bienvenue.h"

#include "app/config.h"
#include "app/depot_apparence.h"
#include "app/depot_parametres.h"
#include "app/mise_a_jour.h"
#include "app/ui/etat_fenetre.h"
#include "diagnostic.h"
#include "permissions.h"

#include <cmath>

#include <QGraphicsDropShadowEffect>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QDesktopServices>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QPixmap>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

namespace app::ui::ecran_bienvenue {

namespace {

// Qt dessine des angles droits quand le rayon (22 px) dépasse la demi-hauteur :
// min-height 24 px et 2 × 10 px de marge intérieure font 44 px.
const QString STYLE_BOUTON = QStringLiteral(
    "QPushButton {  font-size: 15px; font-weight: 600; padding: 10px 30px;  border-radius: 22px; min-height: 24px; "
    "background: white; color: #1b1b1b;}QPushButton:hover { background: #e6e6e6; }"
    "QPushButton:pressed { background: #cfcfcf; }");
const QString STYLE_PANNEAU = QStringLiteral("background: rgba(20,20,20,0.45); border-radius: 18px;");
const QString STYLE_DEGRADE = QStringLiteral(
    "background: qlineargradient(x1:0, y1:0, x2:1, y2:1, stop:0 #1b2a3a, stop:1 #0d1620);");
const QString STYLE_BANNIERE = QStringLiteral("background: #0d6e5a; color: #ffffff; padding: 10px 16px; font-weight: 600;");
const QString REFUS_MODULE = QStringLiteral("Accès non autorisé pour ce compte.");
constexpr int MARGE_LOGO = 24;

QLabel* etiquette(QWidget* parent, const QString& texte, const QString& style)
{
    auto* label = new QLabel(texte, parent);
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet(style);
    return label;
}

}  // namespace

// The locale is set to French rather than taken from the system. French day names start in lower
// case, so the first letter is raised: "lundi 3 mars 2025 — 09:05:07" becomes "Lundi 3 mars 2025 —
// 09:05:07". An invalid date gives an empty text, which the test keeps from being indexed.
QString texte_horloge(const QDateTime& moment)
{
    QString texte = QLocale(QLocale::French, QLocale::France).toString(moment, QStringLiteral("dddd d MMMM yyyy — hh:mm:ss"));
    if (!texte.isEmpty())
        texte[0] = texte[0].toUpper();
    return texte;
}

EcranBienvenue::EcranBienvenue(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(config::NOM_APPLICATION);
    resize(1500, 850);
    setModal(true);

    // The background is a plain child, not a layout item, so that the other widgets can lie over
    // it; lower() puts it beneath its siblings.
    fond = new QLabel(this);
    fond->setScaledContents(true);
    _charger_fond();
    fond->lower();

    logo = new QLabel(this);
    logo->setFixedSize(TAILLE_LOGO, TAILLE_LOGO);
    logo->setScaledContents(true);
    _charger_logo();
    auto* ombre = new QGraphicsDropShadowEffect(logo);
    ombre->setBlurRadius(18);
    ombre->setOffset(0, 2);
    logo->setGraphicsEffect(ombre);

    const QString entreprise = depot::parametre(QStringLiteral("entreprise"));
    nom_entreprise = etiquette(this, entreprise.isEmpty() ? config::NOM_APPLICATION : entreprise,
                               QStringLiteral("font-size: 40px; font-weight: 700; color: white; background: transparent;"));
    const QString nom = depot::nom_utilisateur();
    bienvenue = etiquette(this, nom.isEmpty() ? QStringLiteral("Bienvenue") : QStringLiteral("Bienvenue, ") + nom,
                          QStringLiteral("font-size: 20px; color: rgba(255,255,255,0.92); background: transparent;"));
    horloge = etiquette(this, QString(),
                        QStringLiteral("font-size: 13px; color: rgba(255,255,255,0.75); background: transparent;"));
    choix.reset();

    bouton_tavuclient = new QPushButton(QStringLiteral("TavuClient"), this);
    bouton_tavuclient->setDefault(true);
    bouton_tavuclient->setAutoDefault(true);
    bouton_tavustock = new QPushButton(QStringLiteral("TavuStock"), this);
    const std::pair<QPushButton*, QString> boutons[] = {{bouton_tavuclient, QStringLiteral("tavuclient")},
                                                        {bouton_tavustock, QStringLiteral("tavustock")}};
    for (const auto& [bouton, module] : boutons) {
        bouton->setCursor(Qt::PointingHandCursor);
        bouton->setStyleSheet(STYLE_BOUTON);
        // module is copied into the closure because the loop variable refers to an array that is
        // gone once the constructor returns.
        connect(bouton, &QPushButton::clicked, this, diagnostic::garde([this, module = module] { _choisir(module); }));
        if (!permissions::a_acces_module(module)) {
            // Disabling the button blocks the keyboard route too, because keyPressEvent checks
            // isEnabled before choosing TavuClient.
            bouton->setEnabled(false);
            bouton->setToolTip(REFUS_MODULE);
        }
    }

    auto* rangee = new QHBoxLayout;
    rangee->setSpacing(16);
    rangee->addStretch(1);
    rangee->addWidget(bouton_tavuclient);
    rangee->addWidget(bouton_tavustock);
    rangee->addStretch(1);

    auto* panneau = new QWidget(this);
    auto* contenu = new QVBoxLayout(panneau);
    contenu->setContentsMargins(48, 40, 48, 40);
    contenu->setSpacing(14);
    contenu->addWidget(nom_entreprise);
    contenu->addWidget(bienvenue);
    contenu->addWidget(horloge);
    contenu->addSpacing(10);
    contenu->addLayout(rangee);
    // A style sheet without a selector also applies to child widgets, which is why the labels in
    // the panel declare their own transparent background.
    panneau->setStyleSheet(STYLE_PANNEAU);

    banniere_maj = new QLabel(this);
    banniere_maj->setWordWrap(true);
    // With external links off, Qt emits linkActivated instead of opening the address itself, and
    // _lien_maj decides what each link does.
    banniere_maj->setOpenExternalLinks(false);
    banniere_maj->setAlignment(Qt::AlignCenter);
    banniere_maj->setStyleSheet(STYLE_BANNIERE);
    banniere_maj->hide();
    _infos_maj = {};

    auto* mise_en_page = new QVBoxLayout(this);
    mise_en_page->setContentsMargins(0, 0, 0, 0);
    mise_en_page->addWidget(banniere_maj);
    // The stretches of 2 above and 3 below set the panel slightly above the middle: of 500 free
    // pixels, 200 go above and 300 below.
    mise_en_page->addStretch(2);
    auto* centre = new QHBoxLayout;
    centre->addStretch(1);
    centre->addWidget(panneau);
    centre->addStretch(1);
    mise_en_page->addLayout(centre);
    mise_en_page->addStretch(3);

    _minuteur = new QTimer(this);
    _minuteur->setInterval(1000);
    connect(_minuteur, &QTimer::timeout, this, diagnostic::garde([this] { _actualiser_horloge(); }));
    _minuteur->start();
    // The timer first fires after one second; this direct call avoids an empty clock until then.
    _actualiser_horloge();
    _positionner_logo();
    _animer_entree();

    connect(banniere_maj, &QLabel::linkActivated, this, diagnostic::garde([this](const QString& lien) { _lien_maj(lien); }));
    namespace maj = app::mise_a_jour;
    // A result obtained before this window existed will not be signalled again to it, so it is
    // read directly; the connections below cover what arrives later.
    if (const auto connu = maj::resultat_connu())
        afficher_maj(*connu);
    // L'écran sert de contexte : signaux en file depuis les fils de fond,
    // coupés quand l'écran disparaît.
    maj::_Notifieur* porte_voix = maj::notifieur();
    connect(porte_voix, &maj::_Notifieur::trouvee, this, [this](const commun::Enregistrement& i) { afficher_maj(i); });
    connect(porte_voix, &maj::_Notifieur::prete, this, [this](const commun::Enregistrement& i) { afficher_maj(i); });
    connect(porte_voix, &maj::_Notifieur::progression, this,
            [this](const commun::Enregistrement& e) { _progression_maj(e); });
    // Comes last so that an installer already prepared has the final word over the result shown
    // above.
    if (const auto pret = maj::installateur_pret())
        afficher_maj(*pret);
}

namespace {

const QString ENTETE_PROGRESSION = QStringLiteral("Téléchargement de la mise à jour… ");
const QString SEPARATEUR_LIENS = QStringLiteral(" &nbsp;·&nbsp; ");

QString mega_octets(qint64 octets)
{
    // Bytes are divided by 1024 × 1024 and rounded to a whole number: 1572864 bytes are 1.5, shown
    // as 2. In the default rounding mode an exact half goes to the even neighbour, so 2.5 is also
    // shown as 2.
    return QString::number(static_cast<qint64>(std::nearbyint(static_cast<double>(octets) / 1048576.0)));
}

qint64 entier_ou_zero(const commun::Enregistrement& e, const QString& cle)
{
    const QVariant v = e.valeur(cle);
    return v.isNull() ? 0 : v.toLongLong();
}

QString lien_banniere(const QString& cible, const QString& libelle)
{
    // Escaping the target keeps a quote or an ampersand in an address from breaking the href
    // attribute. The label is inserted as it is; the callers pass fixed texts.
    return QStringLiteral("<a style=\"color:#d8fff3;\" href=\"") + cible.toHtmlEscaped() + QStringLiteral("\">") +
           libelle + QStringLiteral("</a>");
}

QString texte_de(const commun::Enregistrement& e, const QString& cle)
{
    return commun::texte_valeur(e.valeur(cle));
}

}  // namespace

// The text depends on what is known. With 25 percent, 5242880 bytes received and 20971520 in
// total, it ends in "25 % (5 Mo sur 20 Mo)"; with a total of zero it stops at "25 %"; without a
// percentage it gives only the amount received, thus "0 Mo" when there is no state at all.
QString texte_progression(const std::optional<commun::Enregistrement>& etat)
{
    const commun::Enregistrement e = etat.value_or(commun::Enregistrement{});
    const QVariant pourcent = e.valeur(QStringLiteral("pourcent"));
    const qint64 recu = entier_ou_zero(e, QStringLiteral("recu"));
    const qint64 total = entier_ou_zero(e, QStringLiteral("total"));
    if (pourcent.isNull())
        return ENTETE_PROGRESSION + mega_octets(recu) + QStringLiteral(" Mo");
    const QString p = QString::number(pourcent.toLongLong());
    if (total == 0)
        return ENTETE_PROGRESSION + p + QStringLiteral(" %");
    return ENTETE_PROGRESSION + p + QStringLiteral(" % (") + mega_octets(recu) + QStringLiteral(" Mo sur ") +
           mega_octets(total) + QStringLiteral(" Mo)");
}

void EcranBienvenue::afficher_maj(const commun::Enregistrement& recu)
{
    namespace maj = app::mise_a_jour;
    // An empty record leaves the banner as it is, hidden or not.
    if (recu.vide())
        return;
    commun::Enregistrement infos = recu;
    // When the prepared installer has the same version as the news received, its record replaces
    // the news, so that a repeated announcement does not take the banner back to an earlier stage.
    // For another version the received record is kept.
    if (const auto pret = maj::installateur_pret();
        pret && texte_de(*pret, QStringLiteral("version")) == texte_de(infos, QStringLiteral("version")))
        infos = *pret;
    // Kept because _progression_maj redraws from it and _lien_maj reads the version to install
    // from it.
    _infos_maj = infos;
    const QString message = texte_de(infos, QStringLiteral("message"));
    QString texte = QStringLiteral("🔔 ") +
                    (message.isEmpty() ? QStringLiteral("Une nouvelle version de TavuGestion est disponible.") : message);
    const QString lien = texte_de(infos, QStringLiteral("lien"));
    // The fields present decide the banner: chemin gives the installation choices, else
    // installateur gives the download progress or its failure, else lien gives a plain download
    // link. With none of them only the message appears. The order matters, since one record may
    // carry several of these fields.
    if (!texte_de(infos, QStringLiteral("chemin")).isEmpty()) {
        const QString v = texte_de(infos, QStringLiteral("version"));
        const std::optional<commun::Enregistrement> demande = maj::demande_en_cours();
        const auto [permis, raison] = maj::autorisation_poste(v);
        // A refusal is tested first, so a workstation that may not install sees the reason and no
        // installation link, even if a request is pending.
        if (!permis)
            texte += QStringLiteral("<br>La version ") + v + QStringLiteral(" est prête. ") + raison;
        else if (demande && texte_de(*demande, QStringLiteral("quand")) == QLatin1String("fermeture"))
            texte += QStringLiteral("<br>La version ") + v +
                     QStringLiteral(" s'installera à la fermeture de TavuGestion. ") +
                     lien_banniere(QStringLiteral("tavu:annuler"), QStringLiteral("Annuler"));
        else
            texte += QStringLiteral("<br>La version ") + v + QStringLiteral(" est prête : ") +
                     lien_banniere(QStringLiteral("tavu:maintenant"), QStringLiteral("Installer maintenant")) +
                     SEPARATEUR_LIENS + lien_banniere(QStringLiteral("tavu:fermeture"), QStringLiteral("À la fermeture"));
    } else if (!texte_de(infos, QStringLiteral("installateur")).isEmpty()) {
        const commun::Enregistrement etat = maj::etat_telechargement().value_or(commun::Enregistrement{});
        // Only a declared failure offers a retry. Any other state, including none yet, is shown as
        // progress.
        if (texte_de(etat, QStringLiteral("etat")) == QLatin1String("echec")) {
            texte += QStringLiteral("<br>Le téléchargement automatique n'a pas abouti : ") +
                     texte_de(etat, QStringLiteral("erreur")) + QStringLiteral(". ") +
                     lien_banniere(QStringLiteral("tavu:reessayer"), QStringLiteral("Réessayer"));
            if (!lien.isEmpty())
                texte += SEPARATEUR_LIENS + lien_banniere(lien, QStringLiteral("Télécharger depuis le site"));
        } else {
            texte += QStringLiteral("<br>") + texte_progression(etat);
        }
    } else if (!lien.isEmpty()) {
        texte += QStringLiteral("  ") + lien_banniere(lien, QStringLiteral("Télécharger"));
    }
    banniere_maj->setTextFormat(Qt::AutoText);
    banniere_maj->setText(texte);
    banniere_maj->show();
}

// The signal's content is ignored: afficher_maj reads the current download state itself, so
// redrawing from the stored record is enough. Before any announcement there is nothing to redraw.
void EcranBienvenue::_progression_maj(const commun::Enregistrement&)
{
    if (!_infos_maj.vide())
        afficher_maj(_infos_maj);
}

void EcranBienvenue::_lien_maj(const QString& lien)
{
    namespace maj = app::mise_a_jour;
    if (!lien.startsWith(QLatin1String("tavu:"))) {
        // Le lien vient du fichier de version téléchargé : seule une page web
        // s'ouvre, jamais un fichier ni un autre programme.
        const QUrl adresse(lien);
        const QString schema = adresse.scheme().toLower();
        if (schema == QLatin1String("http") || schema == QLatin1String("https"))
            QDesktopServices::openUrl(adresse);
        return;
    }
    // The prefix "tavu:" is five characters long, so "tavu:annuler" leaves "annuler". These action
    // names must match the targets written by afficher_maj.
    const QString action = lien.mid(5);
    if (action == QLatin1String("reessayer")) {
        maj::reessayer();
    } else if (action == QLatin1String("annuler")) {
        maj::annuler_demande();
    } else if (action == QLatin1String("maintenant") || action == QLatin1String("fermeture")) {
        const QString v = texte_de(_infos_maj, QStringLiteral("version"));
        // Permission is asked again at the click, because it may have changed since the banner was
        // drawn.
        const auto [permis, raison] = maj::autorisation_poste(v);
        if (!permis) {
            QMessageBox::information(this, QStringLiteral("Mise à jour"), raison);
        } else if (action == QLatin1String("fermeture")) {
            maj::demander_installation(QStringLiteral("fermeture"));
        } else {
            const QString question =
                QStringLiteral("TavuGestion va se fermer pour installer la version ") + v +
                QStringLiteral(", puis se rouvrir tout seul (environ une minute).\n\n"
                               "Une sauvegarde est faite avant. Windows va demander « Autoriser cette application ? » : "
                               "cliquez sur Oui.\n\nInstaller maintenant ?");
            // The request is made only after a Yes, and the window closes only if it is accepted.
            // An answer of No or a rejected request falls through to the redraw below.
            if (QMessageBox::question(this, QStringLiteral("Installer la mise à jour"), question,
                                      QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes &&
                maj::demander_installation(QStringLiteral("maintenant"))) {
                // Clearing choix before reject makes the window close without a module, so that
                // nothing is opened while the installation is about to start.
                choix.reset();
                reject();
                return;
            }
        }
    }
    // Every internal action that does not close the window ends here, so the banner reflects the
    // new state at once, for instance the installation links again after a cancellation.
    afficher_maj(_infos_maj);
}

void EcranBienvenue::_choisir(const QString& module)
{
    // Set before accept so that the choice is already readable when the dialog ends.
    choix = module;
    accept();
}

void EcranBienvenue::_charger_fond()
{
    const std::optional<QString> chemin = depot::chemin_fond_ecran();
    // No configured path and a file that cannot be read both end in a null pixmap, so one test
    // sends both cases to the gradient.
    const QPixmap image = chemin ? QPixmap(*chemin) : QPixmap();
    if (!image.isNull()) {
        fond->setPixmap(image);
        fond->setStyleSheet(QString());
    } else {
        // The old image is removed first, otherwise it would go on covering the gradient.
        fond->setPixmap(QPixmap());
        fond->setStyleSheet(STYLE_DEGRADE);
    }
    fond->setGeometry(0, 0, width(), height());
}

void EcranBienvenue::_charger_logo()
{
    const std::optional<QString> chemin = depot::chemin_logo();
    const QPixmap image = chemin ? QPixmap(*chemin) : QPixmap();
    if (!image.isNull()) {
        logo->setPixmap(image);
        logo->show();
    } else {
        logo->clear();
        // Without a usable image the label is hidden, so that its fixed square leaves no trace on
        // the background.
        logo->hide();
    }
}

void EcranBienvenue::_positionner_logo()
{
    // On the right, the logo ends 24 pixels from the edge: in a window 1500 wide its right side is
    // at 1476. Any stored word other than "gauche" means right.
    const int x = depot::position_logo() == QLatin1String("gauche") ? MARGE_LOGO : width() - TAILLE_LOGO - MARGE_LOGO;
    logo->move(x, MARGE_LOGO);
}

void EcranBienvenue::_actualiser_horloge() { horloge->setText(texte_horloge(QDateTime::currentDateTime())); }

// The opacity is set to zero before the animation starts, so the window does not flash fully drawn
// before fading in over 650 ms. setGraphicsEffect gives the effect to the window, and the
// animation has the window as parent.
void EcranBienvenue::_animer_entree()
{
    auto* opacite = new QGraphicsOpacityEffect(this);
    opacite->setOpacity(0.0);
    setGraphicsEffect(opacite);
    _animation = new QPropertyAnimation(opacite, "opacity", this);
    _animation->setDuration(650);
    _animation->setStartValue(0.0);
    _animation->setEndValue(1.0);
    _animation->start();
}

// The layout does not manage the background and the logo, so both must follow the new size here; a
// logo on the right would otherwise stay at its old abscissa.
void EcranBienvenue::resizeEvent(QResizeEvent* evenement)
{
    QDialog::resizeEvent(evenement);
    fond->setGeometry(0, 0, width(), height());
    _positionner_logo();
}

void EcranBienvenue::changeEvent(QEvent* evenement)
{
    QDialog::changeEvent(evenement);
    // changeEvent also reports other changes, such as fonts or activation; only a change of window
    // state, like maximising or full screen, is remembered.
    if (evenement->type() == QEvent::WindowStateChange)
        etat_fenetre::memoriser(this);
}

void EcranBienvenue::keyPressEvent(QKeyEvent* evenement)
{
    switch (evenement->key()) {
    case Qt::Key_F11:
        etat_fenetre::basculer_plein_ecran(this);
        evenement->accept();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Enter is accepted even when TavuClient is disabled, so it has no effect then instead of
        // reaching the default handling of QDialog. Other keys keep that handling, including
        // Escape, which rejects the window.
        if (bouton_tavuclient->isEnabled())
            _choisir(QStringLiteral("tavuclient"));
        evenement->accept();
        return;
    default:
        QDialog::keyPressEvent(evenement);
    }
}

}  // namespace app::ui::ecran_bienvenue
