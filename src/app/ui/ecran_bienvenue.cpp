#include "app/ui/ecran_bienvenue.h"

#include "app/config.h"
#include "app/depot.h"
#include "app/ui/etat_fenetre.h"
#include "diagnostic.h"
#include "permissions.h"

#include <QGraphicsDropShadowEffect>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QPixmap>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace app::ui::ecran_bienvenue {

namespace {

const QString STYLE_BOUTON = QStringLiteral(
    "QPushButton {  font-size: 15px; font-weight: 600; padding: 10px 30px;  border-radius: 22px; "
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
        connect(bouton, &QPushButton::clicked, this, diagnostic::garde([this, module = module] { _choisir(module); }));
        if (!permissions::a_acces_module(module)) {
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
    panneau->setStyleSheet(STYLE_PANNEAU);

    banniere_maj = new QLabel(this);
    banniere_maj->setWordWrap(true);
    banniere_maj->setOpenExternalLinks(false);
    banniere_maj->setAlignment(Qt::AlignCenter);
    banniere_maj->setStyleSheet(STYLE_BANNIERE);
    banniere_maj->hide();
    _infos_maj = {};

    auto* mise_en_page = new QVBoxLayout(this);
    mise_en_page->setContentsMargins(0, 0, 0, 0);
    mise_en_page->addWidget(banniere_maj);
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
    _actualiser_horloge();
    _positionner_logo();
    _animer_entree();
}

void EcranBienvenue::_choisir(const QString& module)
{
    choix = module;
    accept();
}

void EcranBienvenue::_charger_fond()
{
    const std::optional<QString> chemin = depot::chemin_fond_ecran();
    const QPixmap image = chemin ? QPixmap(*chemin) : QPixmap();
    if (!image.isNull()) {
        fond->setPixmap(image);
        fond->setStyleSheet(QString());
    } else {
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
        logo->hide();
    }
}

void EcranBienvenue::_positionner_logo()
{
    const int x = depot::position_logo() == QLatin1String("gauche") ? MARGE_LOGO : width() - TAILLE_LOGO - MARGE_LOGO;
    logo->move(x, MARGE_LOGO);
}

void EcranBienvenue::_actualiser_horloge() { horloge->setText(texte_horloge(QDateTime::currentDateTime())); }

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

void EcranBienvenue::resizeEvent(QResizeEvent* evenement)
{
    QDialog::resizeEvent(evenement);
    fond->setGeometry(0, 0, width(), height());
    _positionner_logo();
}

void EcranBienvenue::changeEvent(QEvent* evenement)
{
    QDialog::changeEvent(evenement);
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
        if (bouton_tavuclient->isEnabled())
            _choisir(QStringLiteral("tavuclient"));
        evenement->accept();
        return;
    default:
        QDialog::keyPressEvent(evenement);
    }
}

}  // namespace app::ui::ecran_bienvenue
