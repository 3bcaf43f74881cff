// Fenêtre « Scan par téléphone » : code QR d'association et réglages du poste.
#include "app/ui/scan_ui.h"

#include "app/depot_parametres.h"
#include "app/scan.h"
#include "app/ui/widgets.h"
#include "permissions.h"

#include <QApplication>
#include <QCheckBox>
#include <QFormLayout>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace app::ui::scan_ui {

// --- Code QR ---

DessinQr::DessinQr(QWidget *parent) : QWidget(parent) { setFixedSize(250, 250); }

// Stores the rows and asks for a repaint; update() only queues it, so paintEvent runs later from
// the event loop. An empty list is how dissocier wipes the code: it leaves a plain white square.
void DessinQr::definir(const QVariantList &lignes)
{
    _lignes = lignes;
    update();
}

void DessinQr::paintEvent(QPaintEvent *)
{
    QPainter peintre(this);
    peintre.fillRect(rect(), QColor(QStringLiteral("#ffffff")));
    const qsizetype n = _lignes.size();
    if (n == 0)
        return;
    // The 8 extra modules keep a blank margin of about four on each side, which QR readers need.
    // Integer division keeps the modules square and equal: for n = 33 in 250 pixels, pas = 250 /
    // 41 = 6, the drawing is 198 wide and decalage = (250 - 198) / 2 = 26. The same offset serves
    // both axes because the widget is square.
    const int pas = std::min(width(), height()) / int(n + 8);
    const int decalage = (width() - pas * int(n)) / 2;
    peintre.setPen(Qt::NoPen);
    peintre.setBrush(QColor(QStringLiteral("#000000")));
    for (qsizetype y = 0; y < n; ++y) {
        const QVariant &ligne = _lignes.at(y);
        // Un texte se lit caractère par caractère, une liste élément par élément.
        QVariantList elements;
        // The row "101" becomes the three texts "1", "0" and "1", the same shape as a row received
        // as a list, so a single test below serves both forms.
        if (ligne.metaType() == QMetaType::fromType<QString>()) {
            for (const QChar c : ligne.toString())
                elements.append(QString(c));
        } else if (ligne.canConvert<QVariantList>() && ligne.metaType() != QMetaType::fromType<QByteArray>()) {
            // A row that is neither text nor list, or that is a byte array, leaves elements empty
            // and draws nothing.
            elements = ligne.toList();
        }
        for (qsizetype x = 0; x < elements.size(); ++x) {
            const QVariant &e = elements.at(x);
            // A dark module is the text "1" exactly; any other value leaves the white background
            // showing.
            if (e.metaType() == QMetaType::fromType<QString>() && e.toString() == u"1")
                peintre.drawRect(decalage + int(x) * pas, decalage + int(y) * pas, pas, pas);
        }
    }
}

// --- Fenêtre des réglages ---

namespace {

const QString RESERVE = QStringLiteral("Réservé à l'administrateur");

const QString ASSOCIER = QStringLiteral(
    "<b>Associer un iPhone (une seule fois)</b><ol style='margin-left:-18px'><li>Ouvrez l'appareil photo de "
    "l'iPhone et visez ce QR code.</li><li>Touchez le lien : la page « Tavu Scan » s'ouvre dans Safari. Autorisez "
    "la caméra.</li><li>Touchez <b>Partager</b> (le carré avec une flèche) puis <b>« Sur l'écran d'accueil »</b> et "
    "<b>Ajouter</b>.</li><li>L'icône « Tavu Scan » est sur l'écran d'accueil : elle reste associée à ce "
    "PC.</li></ol>Sur Android : même chose avec Chrome, menu ⋮ puis « Ajouter à l'écran d'accueil ».<br>Pour un "
    "2<sup>e</sup> téléphone : scannez le même QR code.");

// Curseur d'attente rendu quoi qu'il arrive.
class CurseurAttente {
public:
    CurseurAttente() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~CurseurAttente() { QApplication::restoreOverrideCursor(); }
    // Qt keeps override cursors on a stack, so each push needs exactly one pop. A copy would pop a
    // second time in its destructor, hence no copying.
    CurseurAttente(const CurseurAttente &) = delete;
    CurseurAttente &operator=(const CurseurAttente &) = delete;
};

QFrame *ligne_horizontale()
{
    auto *ligne = new QFrame;
    ligne->setFrameShape(QFrame::HLine);
    return ligne;
}

} // namespace

// Builds the widgets, fills them from the stored settings, sizes the window, locks it for
// non-administrators, then hooks it to the scan manager. The order matters: _actualiser writes
// into etat, and the locking loop dereferences each field it lists, so these must exist first.
DialogueScanTelephone::DialogueScanTelephone(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Scan par téléphone"));
    const bool admin = permissions::est_admin();

    etat = new QLabel;
    etat->setStyleSheet(QStringLiteral("font-weight: 600;"));
    qr = new DessinQr;
    bouton_qr = new QPushButton(QStringLiteral("Afficher le QR code"));
    bouton_dissocier = new QPushButton(QStringLiteral("Dissocier tous les téléphones…"));
    bouton_dissocier->setProperty("role", QStringLiteral("danger"));
    // clicked carries a bool. The lambda drops it so that it cannot land in silencieux, and a
    // click uses the declared default.
    connect(bouton_qr, &QPushButton::clicked, this, [this] { afficher_qr(); });
    connect(bouton_dissocier, &QPushButton::clicked, this, &DialogueScanTelephone::dissocier);

    auto *gauche = new QVBoxLayout;
    gauche->addWidget(qr, 0, Qt::AlignHCenter);
    gauche->addWidget(bouton_qr);
    gauche->addWidget(bouton_dissocier);
    gauche->addStretch(1);
    auto *explication = new QLabel(ASSOCIER);
    explication->setTextFormat(Qt::RichText);
    explication->setWordWrap(true);
    auto *association = new QHBoxLayout;
    association->setSpacing(18);
    association->addLayout(gauche);
    association->addWidget(explication, 1);

    case_actif = new QCheckBox(QStringLiteral("Activer le scan par téléphone sur ce poste"));
    case_actif->setChecked(depot::parametre(scan::P_ACTIF, QStringLiteral("1")) == u"1");
    case_images = new QCheckBox(QStringLiteral("Garder les images scannées dans la fiche du client"));
    case_images->setChecked(scan::garder_images());
    case_clients = new QCheckBox(
        QStringLiteral("Pouvoir choisir le client sur le téléphone (les noms des clients sont envoyés au téléphone)"));
    case_clients->setChecked(scan::clients_sur_telephone());
    champ_cle = new QLineEdit(scan::cle());
    // Masks the key on screen only: text() still returns it in full, and that is what
    // _appliquer_champs passes on.
    champ_cle->setEchoMode(QLineEdit::Password);
    champ_cle->setPlaceholderText(QStringLiteral("Collez ici le contenu du fichier cle.txt (dossier Tavu Scan)"));
    champ_relais = new QLineEdit(scan::relais());
    auto *formulaire = new QFormLayout;
    formulaire->addRow(QStringLiteral("Clé TavuGestion"), champ_cle);
    formulaire->addRow(QStringLiteral("Adresse du relais"), champ_relais);
    auto *note = new QLabel(QStringLiteral("Les images gardées sont rangées sur ce PC, dans le dossier des données "
                                           "(sous-dossier « scans »). Elles ne sont pas dans la sauvegarde .zip."));
    note->setWordWrap(true);
    note->setStyleSheet(QStringLiteral("font-size: 9pt; color: ") + _j().at("texte_2") + u';');

    auto *contenu = new QWidget;
    auto *colonne = new QVBoxLayout(contenu);
    colonne->setContentsMargins(0, 0, 8, 0);
    colonne->addWidget(etat);
    colonne->addLayout(association);
    colonne->addWidget(ligne_horizontale());
    colonne->addWidget(case_actif);
    colonne->addWidget(case_images);
    colonne->addWidget(case_clients);
    colonne->addLayout(formulaire);
    colonne->addWidget(note);
    colonne->addWidget(ligne_horizontale());
    colonne->addWidget(_construire_cout());
    colonne->addStretch(1);

    zone = new QScrollArea;
    zone->setWidgetResizable(true);
    zone->setFrameShape(QFrame::NoFrame);
    zone->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    zone->setWidget(contenu);

    bouton_fermer = new QPushButton(QStringLiteral("Fermer"));
    bouton_enregistrer = new QPushButton(QStringLiteral("Enregistrer"));
    bouton_enregistrer->setProperty("role", QStringLiteral("primaire"));
    connect(bouton_fermer, &QPushButton::clicked, this, &QDialog::reject);
    connect(bouton_enregistrer, &QPushButton::clicked, this, &DialogueScanTelephone::enregistrer);
    // The buttons stay outside the scroll area, so they remain reachable on a small screen while
    // the settings scroll.
    auto *boutons = new QHBoxLayout;
    boutons->addStretch(1);
    boutons->addWidget(bouton_fermer);
    boutons->addWidget(bouton_enregistrer);

    auto *disposition = new QVBoxLayout(this);
    disposition->addWidget(zone, 1);
    disposition->addLayout(boutons);

    setMinimumWidth(760);
    // Comes after the content is complete and the minimum width is set, because the calculation
    // reads both.
    _ajuster_a_l_ecran(contenu);

    // Without administrator rights the window is read-only and just « Fermer » stays usable.
    // bouton_qr has to be locked too, since afficher_qr applies the fields before it asks for the
    // code.
    if (!admin) {
        for (QWidget *w : std::initializer_list<QWidget *>{case_actif, case_images, case_clients, champ_cle,
                                                           champ_relais, bouton_qr, bouton_dissocier,
                                                           bouton_enregistrer, champ_taux, champ_plafond}) {
            w->setEnabled(false);
            w->setToolTip(RESERVE);
        }
    }

    GestionnaireScan *g = gestionnaire();
    // Both signals lead to the same slot, which rereads the manager's state instead of relying on
    // arguments. With this as receiver, Qt drops the connections when the dialog is destroyed.
    connect(g, &GestionnaireScan::etat_change, this, &DialogueScanTelephone::_actualiser);
    connect(g, &GestionnaireScan::telephones_change, this, &DialogueScanTelephone::_actualiser);
    // The signals report later changes, so the current state has to be shown once by hand.
    _actualiser();

    // The zero delay lets the constructor finish and the event loop take over before the request,
    // which holds the interface under a wait cursor. It is silent, so a failure does not greet the
    // user with a message box. Without a key or a jeton nothing is requested until a button is
    // pressed.
    if (admin && !scan::cle().isEmpty() && !scan::jeton().isEmpty())
        QTimer::singleShot(0, this, [this] { afficher_qr(true); });
}

// Fits the window to its content within the screen. With a 900 x 800 hint and 1366 x 728
// available, the width is max(760, min(940, 1326)) = 940 and the height max(320, min(890, 668)) =
// 668; the rest scrolls. The lower bounds win over the screen: on one 600 pixels wide the window
// still takes 760. With no screen at all, the size is left alone.
void DialogueScanTelephone::_ajuster_a_l_ecran(QWidget *contenu)
{
    QScreen *ecran = screen() ? screen() : QGuiApplication::primaryScreen();
    if (!ecran)
        return;
    const QRect disponible = ecran->availableGeometry();
    const QSize indication = contenu->sizeHint();
    // contenu does not include the button row or the window's margins, so the height needs this
    // extra room.
    const int voulue = indication.height() + 90;
    const int largeur = std::max(minimumWidth(), std::min(indication.width() + 40, disponible.width() - 40));
    const int hauteur = std::max(320, std::min(voulue, disponible.height() - 60));
    resize(largeur, hauteur);
}

void DialogueScanTelephone::_actualiser()
{
    const GestionnaireScan *g = gestionnaire();
    QString texte;
    // Name of a theme colour, unrelated to scan::jeton().
    const char *jeton = "texte_2";
    // The order of the tests counts. A missing key hides whatever state the manager reports, and
    // the case with phones must precede the plain CONNECTE case, which would otherwise catch it.
    if (scan::cle().isEmpty()) {
        texte = QStringLiteral("Pour commencer : collez la clé TavuGestion ci-dessous, puis « Enregistrer ».");
        jeton = "attention";
    } else if (g->etat == CONNECTE && g->telephones != 0) {
        texte = QStringLiteral("✓ Connecté — %1 téléphone(s) prêt(s) à scanner").arg(g->telephones);
        jeton = "succes";
    } else if (g->etat == CONNECTE) {
        texte = QStringLiteral("✓ Connecté au relais — aucun téléphone ouvert pour l'instant");
        jeton = "succes";
    } else if (g->etat == CONNEXION) {
        texte = QStringLiteral("Connexion au relais…");
    } else if (g->etat == ERREUR) {
        texte = QStringLiteral("⚠ ") + g->message;
        jeton = "attention";
    } else {
        texte = QStringLiteral("Scan arrêté sur ce poste.");
    }
    etat->setText(texte);
    // setStyleSheet replaces the whole sheet, so the weight set in the constructor has to be
    // repeated with the colour.
    etat->setStyleSheet(QStringLiteral("font-weight: 600; color: ") + _j().at(jeton) + u';');
}

// Hands the five settings over together, as they stand in the window. afficher_qr calls it as well
// as enregistrer, so asking for the QR code also applies edits that were not saved yet.
void DialogueScanTelephone::_appliquer_champs()
{
    scan::definir_reglages(champ_relais->text(), champ_cle->text(), case_images->isChecked(),
                           case_clients->isChecked(), case_actif->isChecked());
}

void DialogueScanTelephone::afficher_qr(bool silencieux)
{
    _appliquer_champs();
    QJsonObject reponse;
    try {
        // The cursor object dies when the try block is left, even by an exception, so the normal
        // pointer is back before the warning opens.
        const CurseurAttente curseur;
        reponse = scan::qr_code();
    } catch (const scan::ErreurScan &e) {
        if (!silencieux)
            QMessageBox::warning(this, QStringLiteral("QR code indisponible"), e.message());
        // On failure the previous code stays on display and the manager is not started from here;
        // silencieux hides the message and changes nothing else.
        return;
    }
    // A reply whose "qr" is absent or not an array gives an empty list, hence a blank square.
    qr->definir(reponse.value(QStringLiteral("qr")).toArray().toVariantList());
    bouton_qr->setText(QStringLiteral("Actualiser le QR code"));
    gestionnaire()->demarrer();
}

void DialogueScanTelephone::dissocier()
{
    if (!widgets::confirmer(this, QStringLiteral("Dissocier les téléphones"),
                            QStringLiteral("Tous les téléphones associés ne pourront plus envoyer de scan à ce PC.\n"
                                           "Il faudra rescanner un nouveau QR code sur chaque téléphone (et refaire "
                                           "l'icône)."),
                            true))
        return;
    // The manager is stopped before the association is removed. The code on screen is then
    // cleared, so nobody scans the old one.
    gestionnaire()->arreter();
    scan::dissocier();
    qr->definir({});
    bouton_qr->setText(QStringLiteral("Afficher le QR code"));
    _actualiser();
}

void DialogueScanTelephone::enregistrer()
{
    _appliquer_champs();
    // Done before the branch below, so these values are handled even when scanning is switched
    // off.
    _enregistrer_cout();
    _actualiser_cout();
    GestionnaireScan *g = gestionnaire();
    // Switching off needs no key: the manager stops and the dialog closes. The active path further
    // down leaves it open, with the QR code in view.
    if (!case_actif->isChecked()) {
        g->arreter();
        _actualiser();
        accept();
        return;
    }
    // With a jeton already present a failed request stays quiet; without one the user sees why no
    // code appears.
    if (!scan::cle().isEmpty())
        afficher_qr(!scan::jeton().isEmpty());
    g->relancer();
    _actualiser();
    // Read again after afficher_qr, so the message reflects what is stored now. With a key but
    // still no jeton, neither message is shown.
    const bool cle = !scan::cle().isEmpty();
    if (cle && !scan::jeton().isEmpty())
        QMessageBox::information(
            this, QStringLiteral("Réglages enregistrés"),
            QStringLiteral("C'est enregistré. Pour associer un téléphone, visez le QR code avec son appareil photo."));
    else if (!cle)
        QMessageBox::warning(this, QStringLiteral("Clé manquante"),
                             QStringLiteral("Collez la clé TavuGestion pour activer le scan."));
}

} // namespace app::ui::scan_ui
