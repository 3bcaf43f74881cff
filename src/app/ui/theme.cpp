/*
 * Applies the light or dark look to the whole application and keeps it applied to widgets created
 * later. appliquer() is the centre: it resolves the requested name to a variant, takes that
 * variant's colour table, and derives from it a palette and a style sheet whose templates are
 * filled with colours, image paths and scaled font sizes. The images are drawn once as PNG files
 * and then reused. Existing widgets are finished in a loop, later ones by the Finisseur event
 * filter. The functions share the module variables below, and the system palette must be saved
 * before the first theme replaces it.
 */
#include "app/ui/theme.h"
#include "app/ui/theme_interne.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyle>
#include <QSvgRenderer>
#include <QTableView>
#include <cmath>
#include <optional>
#include <stdexcept>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace app::ui::theme {

// The two tables must define the same names. at() throws on an unknown one, so a colour added to
// only one variant would make the style sheet fail in the other. The first entry also serves as
// the fallback for an unknown variant.
const std::array<std::pair<QString, Jetons>, 2> JETONS{{
    {QStringLiteral("clair"),
     {
         {"fond", "#f3f6f7"},
         {"carte", "#ffffff"},
         {"carte_2", "#f7fafa"},
         {"zebre", "#f6f9f9"},
         {"ligne", "#dfe7e9"},
         {"ligne_forte", "#c6d3d6"},
         {"ligne_douce", "#edf2f3"},
         {"texte", "#0f2a33"},
         {"texte_2", "#4a6169"},
         {"texte_3", "#7d9297"},
         {"primaire", "#00708f"},
         {"primaire_survol", "#005c7b"},
         {"primaire_presse", "#004c66"},
         {"primaire_doux", "#e1f0f3"},
         {"primaire_doux_2", "#cbe5eb"},
         {"sur_primaire", "#ffffff"},
         {"danger", "#c0362c"},
         {"danger_doux", "#fbeceb"},
         {"succes", "#1e8a4c"},
         {"attention", "#b86e00"},
         {"entete", "#f2f6f7"},
         {"infobulle", "#0f2a33"},
         {"sur_infobulle", "#ffffff"},
         {"nav", "#06232c"},
         {"nav_2", "#0b3a47"},
         {"nav_texte", "#b9d3d7"},
         {"nav_actif", "#ffffff"},
         {"nav_actif_fond", "#0f4b5b"},
         {"nav_accent", "#1fb5b8"},
         {"nav_survol", "#0a3240"},
     }},
    {QStringLiteral("sombre"),
     {
         {"fond", "#0a1a1f"},
         {"carte", "#10262d"},
         {"carte_2", "#132d35"},
         {"zebre", "#122a31"},
         {"ligne", "#1f3c45"},
         {"ligne_forte", "#2b4d57"},
         {"ligne_douce", "#17323a"},
         {"texte", "#e4f0f1"},
         {"texte_2", "#a6bec2"},
         {"texte_3", "#7a9599"},
         {"primaire", "#2bb3c4"},
         {"primaire_survol", "#47c4d3"},
         {"primaire_presse", "#1d9aaa"},
         {"primaire_doux", "#123c46"},
         {"primaire_doux_2", "#1a4c58"},
         {"sur_primaire", "#04161b"},
         {"danger", "#ff8a80"},
         {"danger_doux", "#3a1d1d"},
         {"succes", "#6fdc8c"},
         {"attention", "#ffb74d"},
         {"entete", "#0e2228"},
         {"infobulle", "#e4f0f1"},
         {"sur_infobulle", "#0a1a1f"},
         {"nav", "#051216"},
         {"nav_2", "#0a2229"},
         {"nav_texte", "#94b1b6"},
         {"nav_actif", "#ffffff"},
         {"nav_actif_fond", "#123d48"},
         {"nav_accent", "#3cc3cf"},
         {"nav_survol", "#0b252c"},
     }},
}};

namespace {

// État du module : thread graphique seulement
QString g_nom_actuel = QStringLiteral("systeme");
// Empty until the first appliquer(). From then on it keeps the original system colours, which
// _variante() needs to decide between light and dark for "systeme".
std::optional<QPalette> g_palette_systeme_initiale;
// Factor applied to the point sizes of the style sheet. Changing it has no visible effect until
// the sheet is built again.
double g_echelle_texte = 1.0;
// The filter belongs to the application object, so this pointer becomes null by itself when the
// application is destroyed, and the next appliquer() creates another filter.
QPointer<Finisseur> g_finisseur;

// Textes entiers des boutons d'icône
constexpr std::array<QStringView, 8> TEXTES_ICONE{
    u"\u00d7", u"\u2715", u"x", u"+", u"\u2212", u"-", u"\u2026", u"\u25be"};
// These words are compared with the start of a text already in lower case, so entries must be in
// lower case too.
constexpr std::array<QStringView, 1> MOTS_DANGER{u"supprimer"};
// The last entry keeps its space: "+ Ligne" is a primary button, while "+" alone is recognised
// earlier as an icon.
constexpr std::array<QStringView, 9> MOTS_PRIMAIRES{
    u"nouveau", u"nouvelle", u"nouveaux", u"nouvelles", u"enregistrer",
    u"valider", u"créer", u"ajouter", u"+ "};

// Les images de la feuille : nom, dessin (« {c} » = couleur), jeton de couleur
// (vide : blanc fixe, le même pour les deux variantes)
struct Image {
    // Used as the key after "@" in the templates and as the start of the PNG file name. It may
    // contain only lower-case letters and underscores, since the marker pattern accepts nothing
    // else there.
    QLatin1String nom;
    // Drawn in a 16 × 16 coordinate space, set by the viewBox that _ressources() wraps around it.
    QLatin1String dessin;
    // Must exist in both colour tables when it is not empty; otherwise the lookup throws and this
    // image is left out.
    QLatin1String jeton;
};
const std::array<Image, 4> IMAGES{{
    {QLatin1String("coche"),
     QLatin1String(R"(<path d="M3.5 8.3l3 3 6-6.6" fill="none" stroke="{c}" stroke-width="2.2" stroke-linecap="round" stroke-linejoin="round"/>)"),
     QLatin1String("sur_primaire")},
    {QLatin1String("fleche"),
     QLatin1String(R"(<path d="M4 6l4 4 4-4" fill="none" stroke="{c}" stroke-width="1.8" stroke-linecap="round" stroke-linejoin="round"/>)"),
     QLatin1String("texte_2")},
    {QLatin1String("fleche_nav"),
     QLatin1String(R"(<path d="M4 6l4 4 4-4" fill="none" stroke="{c}" stroke-width="1.8" stroke-linecap="round" stroke-linejoin="round"/>)"),
     QLatin1String()},
    {QLatin1String("point"), QLatin1String(R"(<circle cx="8" cy="8" r="3.4" fill="{c}"/>)"),
     QLatin1String("sur_primaire")},
}};

// Gabarit de la feuille : « $jeton » pour une couleur, « @image » pour le chemin d'une image.
// Premier bloc (seulement quand des images existent) : indicateurs, flèches, champs de date.
const char *const BLOC_IMAGES = R"(
QCheckBox::indicator, QGroupBox::indicator, QTableView::indicator { width: 16px; height: 16px; border: 1px solid $texte_3; border-radius: 4px; background: $carte; }
QCheckBox::indicator:hover, QTableView::indicator:hover { border-color: $primaire; }
QCheckBox::indicator:checked, QGroupBox::indicator:checked, QTableView::indicator:checked { background: $primaire; border-color: $primaire; image: url(@coche); }
QCheckBox::indicator:disabled { background: $carte_2; border-color: $ligne; }
QRadioButton::indicator { width: 16px; height: 16px; border: 1px solid $texte_3; border-radius: 9px; background: $carte; }
QRadioButton::indicator:checked { background: $primaire; border-color: $primaire; image: url(@point); }
QComboBox::down-arrow, QDateEdit::down-arrow { image: url(@fleche); width: 14px; height: 14px; }
QComboBox#navAnnee::down-arrow { image: url(@fleche_nav); }
QDateEdit[sansFleches="true"]::up-button, QDateEdit[sansFleches="true"]::down-button { width: 0px; height: 0px; border: none; image: none; }
QDateEdit[sansFleches="true"]::up-arrow, QDateEdit[sansFleches="true"]::down-arrow { image: none; width: 0px; height: 0px; }
QDateEdit[sansFleches="true"] QLineEdit { border: none; background: transparent; padding: 0px 0px 0px 2px; min-height: 0px; }
QDateEdit::drop-down { subcontrol-origin: padding; subcontrol-position: center right; width: 26px; border: none; }
)";

// Bloc principal
const char *const BLOC_PRINCIPAL = R"(
* { outline: none; }
QWidget { font-size: 9pt; }
QMainWindow, QDialog { background: $fond; }
QToolTip { background: $infobulle; color: $sur_infobulle; border: none; padding: 6px 9px; border-radius: 6px; }

QMenuBar { background: $carte; border-bottom: 1px solid $ligne; padding: 3px 8px; }
QMenuBar::item { padding: 6px 12px; border-radius: 6px; color: $texte_2; background: transparent; }
QMenuBar::item:selected, QMenuBar::item:pressed { background: $primaire_doux; color: $texte; }
QMenu { background: $carte; border: 1px solid $ligne; padding: 6px; border-radius: 10px; }
QMenu::item { padding: 8px 28px 8px 14px; border-radius: 6px; color: $texte; }
QMenu::item:selected { background: $primaire_doux; }
QMenu::item:disabled { color: $texte_3; }
QMenu::separator { height: 1px; background: $ligne; margin: 5px 8px; }

QPushButton { background: $carte; color: $texte; border: 1px solid $ligne_forte; border-radius: 7px; padding: 5px 12px; min-height: 16px; font-weight: 500; }
QPushButton:hover { border-color: $primaire; background: $primaire_doux; }
QPushButton:pressed { background: $primaire_doux_2; }
QPushButton:checked { background: $primaire_doux_2; border-color: $primaire; }
QPushButton:disabled { color: $texte_3; background: $carte_2; border-color: $ligne; }
QPushButton:default { border-color: $primaire; }
QPushButton[role="primaire"] { background: $primaire; color: $sur_primaire; border: 1px solid $primaire; font-weight: 600; }
QPushButton[role="primaire"]:hover { background: $primaire_survol; border-color: $primaire_survol; }
QPushButton[role="primaire"]:pressed { background: $primaire_presse; }
QPushButton[role="primaire"]:disabled { background: $ligne_forte; border-color: $ligne_forte; color: $carte; }
QPushButton[role="danger"] { color: $danger; }
QPushButton[role="danger"]:hover { background: $danger_doux; border-color: $danger; }
QPushButton[role="danger"]:disabled { color: $texte_3; }
QPushButton[role="icone"] { padding: 0px; min-width: 26px; min-height: 26px; font-size: 12pt; font-weight: 700; color: $texte_2; }
QPushButton[role="icone"]:hover { color: $danger; border-color: $danger; background: $danger_doux; }
QPushButton[role="lien"] { border: none; background: transparent; color: $primaire; padding: 4px 6px; }
QPushButton[role="lien"]:hover { text-decoration: underline; }
QToolButton { border: 1px solid transparent; border-radius: 7px; padding: 4px; background: transparent; }
QToolButton:hover { background: $primaire_doux; border-color: $ligne; }

QLineEdit, QComboBox, QDateEdit, QDateTimeEdit, QTimeEdit, QSpinBox, QDoubleSpinBox { background: $carte; color: $texte; border: 1px solid $ligne_forte; border-radius: 6px; padding: 3px 8px; min-height: 18px; selection-background-color: $primaire; selection-color: $sur_primaire; }
QPlainTextEdit, QTextEdit, QTextBrowser, QListWidget, QListView, QTreeView, QTreeWidget { background: $carte; color: $texte; border: 1px solid $ligne_forte; border-radius: 8px; selection-background-color: $primaire_doux_2; selection-color: $texte; }
QLineEdit:hover, QComboBox:hover, QDateEdit:hover, QSpinBox:hover, QDoubleSpinBox:hover, QPlainTextEdit:hover, QTextEdit:hover { border-color: $texte_3; }
QLineEdit:focus, QComboBox:focus, QDateEdit:focus, QSpinBox:focus, QDoubleSpinBox:focus, QPlainTextEdit:focus, QTextEdit:focus { border: 1px solid $primaire; background: $carte; }
QLineEdit:disabled, QComboBox:disabled, QSpinBox:disabled, QDoubleSpinBox:disabled, QDateEdit:disabled { background: $carte_2; color: $texte_3; border-color: $ligne; }
QLineEdit:read-only { background: $carte_2; }
QComboBox::drop-down { subcontrol-origin: padding; subcontrol-position: center right; width: 26px; border: none; }
QComboBox QAbstractItemView { background: $carte; border: 1px solid $ligne; border-radius: 8px; padding: 4px; selection-background-color: $primaire_doux; selection-color: $texte; outline: 0; }
QSpinBox::up-button, QSpinBox::down-button, QDoubleSpinBox::up-button, QDoubleSpinBox::down-button { width: 0px; border: none; }
QCheckBox, QRadioButton { spacing: 8px; color: $texte; background: transparent; }
QLabel { background: transparent; }

QTableView, QTableWidget { background: $carte; alternate-background-color: $zebre; border: 1px solid $ligne; border-radius: 10px; gridline-color: $ligne_douce; selection-background-color: $primaire_doux_2; selection-color: $texte; }
QTableView::item { padding: 2px 6px; }
QHeaderView { background: transparent; border: none; }
QHeaderView::section { background: $entete; color: $texte_2; padding: 5px 8px; border: none; border-bottom: 1px solid $ligne; border-right: 1px solid $ligne_douce; font-weight: 600; }
QHeaderView::section:hover { color: $texte; }
QTableCornerButton::section { background: $entete; border: none; border-bottom: 1px solid $ligne; }

QCalendarWidget QTableView { border: none; border-radius: 0px; padding: 0px; background: $carte; alternate-background-color: $carte; selection-background-color: $primaire; selection-color: $sur_primaire; outline: 0; }
QCalendarWidget QTableView::item { padding: 0px; }
QCalendarWidget QWidget#qt_calendar_navigationbar { background: $primaire; }
QCalendarWidget QToolButton { color: $sur_primaire; font-weight: 700; padding: 3px 6px; }
QCalendarWidget QToolButton:hover { background: $primaire_survol; border-color: transparent; }
QCalendarWidget QSpinBox { border: none; background: transparent; color: $sur_primaire; }

QTabWidget::pane { border: 1px solid $ligne; border-radius: 10px; background: $carte; top: -1px; }
QTabBar::tab { background: transparent; color: $texte_2; padding: 6px 14px; margin-right: 4px; border: 1px solid transparent; border-top-left-radius: 8px; border-top-right-radius: 8px; }
QTabBar::tab:hover { color: $texte; background: $primaire_doux; }
QTabBar::tab:selected { color: $primaire; background: $carte; border-color: $ligne; border-bottom-color: $carte; font-weight: 600; }
QTabWidget#ongletsPrincipaux::pane { border: none; background: transparent; }

QGroupBox { background: $carte; border: 1px solid $ligne; border-radius: 10px; margin-top: 22px; padding: 14px 12px 12px 12px; font-weight: 600; color: $texte; }
QGroupBox::title { subcontrol-origin: margin; subcontrol-position: top left; left: 12px; top: 2px; padding: 0 4px; color: $texte_2; }
QFrame#carte, QFrame[carte="true"] { background: $carte; border: 1px solid $ligne; border-radius: 12px; }
QScrollArea { border: none; background: transparent; }
QScrollArea > QWidget > QWidget { background: transparent; }
QSplitter::handle { background: $ligne; }
QStatusBar { background: $carte; border-top: 1px solid $ligne; color: $texte_2; }
QStatusBar::item { border: none; }
QProgressBar { border: 1px solid $ligne; border-radius: 6px; background: $carte_2; text-align: center; }
QProgressBar::chunk { background: $primaire; border-radius: 5px; }

QScrollBar:vertical { background: transparent; width: 12px; margin: 2px; }
QScrollBar:horizontal { background: transparent; height: 12px; margin: 2px; }
QScrollBar::handle:vertical { background: $ligne_forte; border-radius: 4px; min-height: 30px; margin: 0 2px; }
QScrollBar::handle:horizontal { background: $ligne_forte; border-radius: 4px; min-width: 30px; margin: 2px 0; }
QScrollBar::handle:hover { background: $texte_3; }
QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; }
QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }

QFrame#barreLaterale { background: $nav; border: none; }
QLabel#marqueLogo { background: qlineargradient(x1:0, y1:0, x2:1, y2:1, stop:0 #4fd2d4, stop:1 #00708f); color: #ffffff; border-radius: 10px; font-size: 15pt; font-weight: 800; }
QLabel#marqueNom { color: #ffffff; font-size: 11pt; font-weight: 700; }
QLabel#marqueSous { color: $nav_texte; font-size: 8.5pt; }
QLabel#navSection { color: $nav_texte; font-size: 7.5pt; font-weight: 700; letter-spacing: 1px; padding: 7px 10px 2px 10px; }
QPushButton#navigation { text-align: left; padding: 6px 10px; border: none; border-radius: 7px; color: $nav_texte; background: transparent; font-size: 9.5pt; font-weight: 500; }
QPushButton#navigation[compact="true"] { text-align: center; padding: 7px 0px; }
QScrollArea#navDefilement, QWidget#navListe { background: transparent; border: none; }
QPushButton#navigation:hover { background: $nav_survol; color: #ffffff; }
QPushButton#navigation:checked { background: $nav_actif_fond; color: $nav_actif; font-weight: 600; }
QFrame#navPied { background: transparent; border-top: 1px solid $nav_2; }
QLabel#navPiedTexte { color: $nav_texte; font-size: 8.5pt; }
QComboBox#navAnnee { background: $nav_2; color: #ffffff; border: 1px solid $nav_actif_fond; border-radius: 6px; padding: 3px 8px; font-weight: 600; }
QComboBox#navAnnee QAbstractItemView { color: $texte; }

QFrame#entetePage { background: $carte; border: none; border-bottom: 1px solid $ligne; }
QLabel#titrePage { color: $texte; font-size: 12pt; font-weight: 700; }
QLabel#aidePage { color: $texte_3; font-size: 8.5pt; }
QToolButton#boutonRanger { font-size: 13pt; color: $texte_2; padding: 0px 7px; border-radius: 6px; }
QToolButton#boutonRanger:hover { background: $primaire_doux; color: $primaire; }
QLabel#pastilleAnnee { background: $primaire_doux; color: $primaire; border-radius: 9px; padding: 2px 10px; font-weight: 600; font-size: 8.5pt; }
QWidget#contenuPage { background: $fond; }
QLabel[role="titre_section"] { font-size: 12pt; font-weight: 700; color: $texte; }
QLabel[role="aide"] { color: $texte_2; }
)";

// Remplit un gabarit : couleurs des jetons, chemins des images (url() vide si l'image manque)
QString remplir(const char *gabarit, const Jetons &j, const QMap<QString, QString> &images)
{
    // One pass with whole names avoids the trap of successive replacements, where "$primaire"
    // would also match the start of "$primaire_doux". Digits are allowed after "$" for names such
    // as "texte_2", but not after "@".
    static const QRegularExpression marque(QStringLiteral(R"(\$([a-z0-9_]+)|@([a-z_]+))"));
    const QString texte = QString::fromUtf8(gabarit);
    QString resultat;
    resultat.reserve(texte.size() + texte.size() / 4);
    qsizetype debut = 0;
    for (auto it = marque.globalMatch(texte); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        // Copies the plain text between the previous marker and this one. debut then moves past
        // the marker, and the text after the last one is added once the loop is over.
        resultat += QStringView(texte).mid(debut, m.capturedStart() - debut);
        // The two kinds of marker fail differently: an unknown colour throws from at(), while an
        // unknown image simply gives an empty path.
        if (m.hasCaptured(1))
            resultat += j.at(m.capturedView(1));
        else
            resultat += images.value(m.captured(2));
        debut = m.capturedEnd();
    }
    resultat += QStringView(texte).mid(debut);
    return resultat;
}

// Crée le dossier des images en 0700 et vérifie qu'il est bien à nous (ni lien, ni autrui)
bool preparer_dossier(const QString &dossier)
{
    // Only the parents are created here. The last level is left to mkdir() below, so that it gets
    // its restricted mode from the moment it exists.
    if (!QDir().mkpath(QFileInfo(dossier).absolutePath()))
        return false;
#ifdef Q_OS_UNIX
    const QByteArray chemin = QFile::encodeName(dossier);
    // An existing entry is not an error at this point, because a previous launch normally created
    // it. What it really is gets checked after opening.
    if (::mkdir(chemin.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    // O_NOFOLLOW makes the opening fail if the last component is a symbolic link, and O_DIRECTORY
    // if it is not a directory. The later checks use this descriptor, so they concern the object
    // that was opened even if the path changes meanwhile.
    const int fd = ::open(chemin.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat etat {};
    // The directory must belong to the effective user; one owned by another account is refused and
    // no images are used.
    bool sur = ::fstat(fd, &etat) == 0 && S_ISDIR(etat.st_mode) && etat.st_uid == ::geteuid();
    // The mask 077 covers the rights of the group and of others. For mode 0755 it gives 055, so
    // the mode is brought back to 0700; for 0700 it gives 0 and nothing is changed.
    if (sur && (etat.st_mode & 077) != 0)
        sur = ::fchmod(fd, 0700) == 0;
    ::close(fd);
    return sur;
#else
    return QDir().mkpath(dossier);
#endif
}

// Dessine une image 32 × 32 et l'écrit dans un fichier neuf ; false si rien n'est écrit
bool dessiner_image(const QString &svg, const QString &chemin)
{
    QImage image(32, 32, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    {
        // The inner block ends the painter before the image is saved, as an image should not be
        // written out while a painter is still active on it. The 16-unit drawing fills the 32
        // pixels, so each unit covers two.
        QPainter peintre(&image);
        QSvgRenderer rendu(svg.toUtf8());
        rendu.render(&peintre);
    }
    QFile fichier(chemin);
    // NewOnly refuses a file that already exists, for instance one another instance has just
    // created. Nothing is overwritten, and the caller leaves this image out for the current style
    // sheet.
    if (!fichier.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return false;
    if (!image.save(&fichier, "PNG")) {
        // Un fichier à moitié écrit serait repris tel quel aux lancements suivants
        fichier.close();
        fichier.remove();
        return false;
    }
    return true;
}

QString normaliser_texte_bouton(const QString &texte)
{
    // The "&" that marks a keyboard shortcut is removed before comparing: "&Supprimer" becomes
    // "supprimer". Case folding makes the word lists independent of capitals.
    QString t = texte;
    t.remove(QLatin1Char('&'));
    return t.trimmed().toCaseFolded();
}

// The size is a template parameter so that the same function accepts word lists of different
// lengths. It is a plain prefix test, with no check that the word ends there.
template <std::size_t N>
bool commence_par_un(const QString &texte, const std::array<QStringView, N> &mots)
{
    for (QStringView mot : mots)
        if (texte.startsWith(mot))
            return true;
    return false;
}

void finir_tableau(QTableView *vue)
{
    // La grille des jours d'un calendrier garde son propre aspect
    for (QWidget *parent = vue->parentWidget(); parent; parent = parent->parentWidget())
        if (qobject_cast<QCalendarWidget *>(parent))
            return;
    // The row height is only ever raised to 28. A view that already uses taller rows keeps them.
    if (vue->verticalHeader()->defaultSectionSize() < 28)
        vue->verticalHeader()->setDefaultSectionSize(28);
    vue->horizontalHeader()->setHighlightSections(false);
    // La grille n'est posée qu'au premier passage : un écran peut l'enlever ensuite
    if (!vue->property("_tavu_fini").isValid()) {
        // The property is stored on the view itself, so the mark lasts as long as the view and
        // survives changes of theme.
        vue->setProperty("_tavu_fini", true);
        vue->setShowGrid(true);
    }
}

void finir_bouton(QPushButton *bouton)
{
    // These buttons are styled through their object name in the style sheet, so a role deduced
    // from their text would only interfere.
    if (bouton->objectName() == QLatin1String("navigation"))
        return;
    // Un rôle déjà posé, même vide, est celui que l'écran a voulu
    if (bouton->property("role").isValid())
        return;
    // When no role is found the property is left unset. A button whose text is changed later can
    // therefore still receive a role on the next pass.
    const QString role = role_bouton(bouton->text());
    if (role.isEmpty())
        return;
    bouton->setProperty("role", role);
    // A selector on a dynamic property is not evaluated again when the property changes. Removing
    // and reapplying the style makes the new role visible.
    bouton->style()->unpolish(bouton);
    bouton->style()->polish(bouton);
}

} // namespace

// A linear search that returns a pointer into the table, or null when the name is absent. at() and
// contient() both rely on it, so they agree on what exists.
const Jetons::Entree *Jetons::trouver(QAnyStringView nom) const
{
    for (const Entree &e : m_entrees)
        if (QAnyStringView(e.first) == nom)
            return &e;
    return nullptr;
}

const QString &Jetons::at(QAnyStringView nom) const
{
    if (const Entree *e = trouver(nom))
        return e->second;
    // Throwing makes a misspelt colour name show up at once, instead of producing an empty colour
    // in the style sheet or the palette. The reference returned on success points into the table
    // and lives as long as it does.
    throw std::out_of_range("jeton de couleur inconnu : " + nom.toString().toStdString());
}

bool Jetons::contient(QAnyStringView nom) const { return trouver(nom) != nullptr; }

// Reduces any theme name to "clair" or "sombre". Those two pass through unchanged; everything
// else, "systeme" included, is decided from the system's window colour.
QString _variante(const QString &nom)
{
    if (nom == QLatin1String("clair") || nom == QLatin1String("sombre"))
        return nom;
    // Sans application graphique, Qt n'a aucune palette à lire (et planterait) : le clair
    if (!g_palette_systeme_initiale && !qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return QStringLiteral("clair");
    // The saved palette has priority because, once a theme is applied, the application's palette
    // holds the theme's own colours. Reading it then would make "systeme" follow the previous
    // theme.
    const QPalette palette =
        g_palette_systeme_initiale ? *g_palette_systeme_initiale : QGuiApplication::palette();
    // Lightness runs from 0 to 255, and 128 splits it in the middle. A window colour #202020 has
    // lightness 32 and gives "sombre"; #f0f0f0 has 240 and gives "clair".
    return palette.color(QPalette::Window).lightness() < 128 ? QStringLiteral("sombre")
                                                              : QStringLiteral("clair");
}

const Jetons &_jetons_variante(const QString &variante)
{
    for (const auto &[nom, table] : JETONS)
        if (nom == variante)
            return table;
    // An unknown variant gets the first table, the light one, so the returned reference is always
    // valid.
    return JETONS.front().second;
}

// The variant is worked out again on every call, so the result follows g_nom_actuel. Callers that
// keep the reference will not see a later change of theme.
const Jetons &jetons() { return _jetons_variante(_variante(g_nom_actuel)); }

QPalette _palette(const Jetons &j)
{
    struct Role {
        QPalette::ColorRole role;
        const char *jeton;
    };
    // Each name must exist in the table passed in, because at() throws. This list covers the
    // normal state and also gives the disabled state its starting colours.
    static constexpr Role ROLES[] = {
        {QPalette::Window, "fond"},
        {QPalette::WindowText, "texte"},
        {QPalette::Base, "carte"},
        {QPalette::AlternateBase, "zebre"},
        {QPalette::Text, "texte"},
        {QPalette::Button, "carte"},
        {QPalette::ButtonText, "texte"},
        {QPalette::BrightText, "danger"},
        {QPalette::ToolTipBase, "infobulle"},
        {QPalette::ToolTipText, "sur_infobulle"},
        {QPalette::Highlight, "primaire"},
        {QPalette::HighlightedText, "sur_primaire"},
        {QPalette::Link, "primaire"},
        {QPalette::PlaceholderText, "texte_3"},
        {QPalette::Light, "carte"},
        {QPalette::Midlight, "ligne_douce"},
        {QPalette::Mid, "ligne_forte"},
        {QPalette::Dark, "ligne_forte"},
        {QPalette::Shadow, "ligne_forte"},
    };
    // Only the roles that differ when a widget is disabled are listed; the others keep the colour
    // set by the first list.
    static constexpr Role ROLES_DESACTIVES[] = {
        {QPalette::Text, "texte_3"},
        {QPalette::WindowText, "texte_3"},
        {QPalette::ButtonText, "texte_3"},
        {QPalette::Base, "carte_2"},
        {QPalette::Button, "carte_2"},
    };
    QPalette palette;
    for (const Role &r : ROLES) {
        const QColor couleur(j.at(r.jeton));
        // All three groups are filled first, including Disabled. The second loop must come
        // afterwards: it replaces the disabled text colour with "texte_3" and the disabled
        // background with "carte_2", which this loop would otherwise overwrite.
        for (auto groupe : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
            palette.setColor(groupe, r.role, couleur);
    }
    for (const Role &r : ROLES_DESACTIVES)
        palette.setColor(QPalette::Disabled, r.role, QColor(j.at(r.jeton)));
    return palette;
}

QString _dossier_images()
{
#ifdef Q_OS_UNIX
    // Le dossier temporaire est commun à tous les comptes : on se range chez l'utilisateur
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // A relative path is ignored, since it would depend on the current directory and could point
    // somewhere else from one launch to the next.
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime))
        return QDir::cleanPath(QDir::fromNativeSeparators(runtime)) + QStringLiteral("/tavu_theme_117");
    // The user number in the name gives each account its own directory under the shared temporary
    // one. It is the same effective user that preparer_dossier() expects as owner.
    return QDir::cleanPath(QDir::tempPath()) + QStringLiteral("/tavu_theme_117-") +
           QString::number(::geteuid());
#else
    return QDir::cleanPath(QDir::tempPath()) + QStringLiteral("/tavu_theme_117");
#endif
}

// Returns the path of each image that is available for this colour table, drawing the missing
// ones. An empty map is a normal result when the directory cannot be used; feuille_de_style() then
// does without images.
QMap<QString, QString> _ressources(const Jetons &j)
{
    QMap<QString, QString> images;
    const QString dossier = _dossier_images();
    if (!preparer_dossier(dossier))
        return images;
    for (const Image &image : IMAGES) {
        try {
            // An empty token means fixed white. It is tested before the lookup because at() would
            // throw on an empty name.
            const QString couleur =
                image.jeton.isEmpty() ? QStringLiteral("#ffffff") : j.at(image.jeton);
            QString sans_diese = couleur;
            if (sans_diese.startsWith(QLatin1Char('#')))
                sans_diese.remove(0, 1);
            // The colour is part of the file name, so both variants can stay side by side: "coche"
            // gives coche_ffffff.png in light and coche_04161b.png in dark. The drawing is not
            // part of it, so a modified drawing needs another name to be rendered again while the
            // old file remains.
            const QString chemin = dossier + QLatin1Char('/') + image.nom + QLatin1Char('_') +
                                   sans_diese + QStringLiteral(".png");
            // An existing file is reused without being opened or compared, which keeps a change of
            // theme from redrawing everything.
            if (!QFileInfo::exists(chemin)) {
                QString dessin = image.dessin;
                dessin.replace(QStringLiteral("{c}"), couleur);
                const QString svg =
                    QStringLiteral(R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 16 16">)") +
                    dessin + QStringLiteral("</svg>");
                if (!dessiner_image(svg, chemin))
                    continue;
            }
            // Reached only when the file exists or has just been written in full, so a path in the
            // map refers to an image that was there at this moment.
            images.insert(image.nom, chemin);
        } catch (const std::exception &) {
            // Cette image manque ; les autres suivent
        }
    }
    return images;
}

QString feuille_de_style(const Jetons &j)
{
    const QMap<QString, QString> images = _ressources(j);
    QString feuille;
    // Without any image the whole block is dropped, and check boxes and arrows keep their default
    // drawing instead of an empty frame. If only some images are missing, the block stays. It is
    // placed first so that, at equal precedence, the rules of the main block win.
    if (!images.isEmpty())
        feuille = remplir(BLOC_IMAGES, j, images);
    return feuille + remplir(BLOC_PRINCIPAL, j, images);
}

// Multiplies the font sizes given in points and leaves everything else alone, pixel margins
// included. With a factor of 1.2, "font-size: 9pt" becomes "font-size: 10.8pt" and 8.5pt becomes
// 10.2pt.
QString _mettre_a_l_echelle(const QString &feuille, double facteur)
{
    // A factor of 1 returns the text untouched. Otherwise it would be rewritten with one decimal,
    // "9pt" becoming "9.0pt", for no visible change.
    if (std::abs(facteur - 1.0) < 0.000001)
        return feuille;
    static const QRegularExpression taille(QStringLiteral(R"(font-size:\s*([0-9.]+)pt)"));
    QString resultat;
    resultat.reserve(feuille.size());
    qsizetype debut = 0;
    for (auto it = taille.globalMatch(feuille); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        bool ok = false;
        const double valeur = m.capturedView(1).toDouble(&ok);
        resultat += QStringView(feuille).mid(debut, m.capturedStart() - debut);
        // The pattern also accepts sequences such as "1.2.3", which are not numbers. In that case
        // the original text is copied back as it was.
        if (ok)
            resultat += QStringLiteral("font-size: ") + QString::number(valeur * facteur, 'f', 1) +
                        QStringLiteral("pt");
        else
            resultat += m.capturedView(0);
        debut = m.capturedEnd();
    }
    resultat += QStringView(feuille).mid(debut);
    return resultat;
}

QString _mettre_a_l_echelle(const QString &feuille)
{
    // Uses the current text scale, so that a style sheet passed here gets the same factor as the
    // one appliquer() builds.
    return _mettre_a_l_echelle(feuille, g_echelle_texte);
}

QString nom_actuel() { return g_nom_actuel; }
double echelle_texte() { return g_echelle_texte; }
// Null until the first successful appliquer(), and again once the application has been destroyed.
Finisseur *finisseur() { return g_finisseur.data(); }

// Switches the whole application to a theme, and can be called again at any time. The order
// matters: save the system palette, record the name, resolve the colours from both, then apply the
// palette and sheet before finishing the existing widgets.
void appliquer(const QString &nom)
{
    // Without a graphical application nothing happens at all: the requested name is not remembered
    // either.
    auto *application = qobject_cast<QApplication *>(QCoreApplication::instance());
    if (!application)
        return;
    // La palette du système n'est lue qu'une fois, avant que le thème la remplace
    if (!g_palette_systeme_initiale)
        g_palette_systeme_initiale = QApplication::palette();
    // Any unknown name is stored as "systeme", so nom_actuel() returns one of three values.
    g_nom_actuel = (nom == QLatin1String("clair") || nom == QLatin1String("sombre"))
                       ? nom
                       : QStringLiteral("systeme");
    const Jetons &j = jetons();
    const QPalette palette = _palette(j);
    // Installed once only. A second filter would do the finishing work twice for each event.
    if (!g_finisseur) {
        g_finisseur = new Finisseur(application);
        application->installEventFilter(g_finisseur);
    }
    QApplication::setPalette(palette);
    const QString feuille = _mettre_a_l_echelle(feuille_de_style(j));
    // Poser la même feuille repolirait tous les widgets pour rien
    if (application->styleSheet() != feuille)
        application->setStyleSheet(feuille);
    const QWidgetList tous = QApplication::allWidgets();
    // Finishing a widget can run other code that destroys widgets from the list. Guarded pointers
    // turn null in that case, hence the test at the start of each turn and the one before
    // update().
    const QList<QPointer<QWidget>> widgets(tous.begin(), tous.end());
    for (const QPointer<QWidget> &widget : widgets) {
        if (!widget)
            continue;
        // Set on each widget directly, so that those carrying their own palette take the new
        // colours too.
        widget->setPalette(palette);
        try {
            finir_widget(widget);
        } catch (...) {
            // Un widget mal fini n'empêche pas les autres
        }
        if (widget)
            widget->update();
    }
}

void definir_echelle_texte(const QString &cle)
{
    preparer_echelle_texte(cle);
    // Going through appliquer() with the current name rebuilds the sheet with the new factor. The
    // sheet text then differs, so it is actually applied.
    appliquer(g_nom_actuel.isEmpty() ? QStringLiteral("systeme") : g_nom_actuel);
}

// Only stores the factor, which allows it to be chosen before the first appliquer() without
// building the sheet twice.
void preparer_echelle_texte(const QString &cle)
{
    // Resetting first means that an unknown key gives normal size rather than keeping the previous
    // factor.
    g_echelle_texte = 1.0;
    for (const auto &[nom, facteur] : ECHELLES_TEXTE)
        if (nom == cle)
            g_echelle_texte = facteur;
}

// Deduces a button's role from its text, in a fixed order: an icon needs the whole text to match,
// then the danger words are tried, then the primary ones. "Supprimer la ligne" gives "danger",
// "&Valider" gives "primaire", and a text that matches nothing gives an empty string.
QString role_bouton(const QString &texte)
{
    const QString t = normaliser_texte_bouton(texte);
    for (QStringView icone : TEXTES_ICONE)
        if (t == icone)
            return QStringLiteral("icone");
    if (commence_par_un(t, MOTS_DANGER))
        return QStringLiteral("danger");
    if (commence_par_un(t, MOTS_PRIMAIRES))
        return QStringLiteral("primaire");
    return QString();
}

// Common entry point for the loop in appliquer() and for the event filter. It may run many times
// on the same widget, so both finishing functions are written to be repeated without undoing what
// a screen has set.
void finir_widget(QWidget *widget)
{
    if (auto *vue = qobject_cast<QTableView *>(widget))
        finir_tableau(vue);
    else if (auto *bouton = qobject_cast<QPushButton *>(widget))
        finir_bouton(bouton);
}

bool Finisseur::eventFilter(QObject *objet, QEvent *evenement)
{
    // Appelé pour chaque événement de l'application : le type d'abord
    const QEvent::Type type = evenement->type();
    // Polish comes before a widget is first shown, and Show each time it appears. Handling both
    // gives a button whose text was set or changed in between another chance to get its role.
    if (type != QEvent::Polish && type != QEvent::Show)
        return false;
    // This test accepts more than is finished: check boxes and tool buttons also pass, and
    // finir_widget() then does nothing for them. Both types are widgets, which makes the
    // static_cast below valid.
    if (objet && (qobject_cast<QTableView *>(objet) || qobject_cast<QAbstractButton *>(objet))) {
        try {
            finir_widget(static_cast<QWidget *>(objet));
        } catch (...) {
            // La finition ne doit jamais gêner l'événement
        }
    }
    // Returning false lets the event continue to its widget. Returning true would swallow it, and
    // the widget would not be polished or shown properly.
    return false;
}

} // namespace app::ui::theme
