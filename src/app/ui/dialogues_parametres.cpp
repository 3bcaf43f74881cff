// Fenêtre « Paramètres » : cadre, règles d'accès, onglets Entreprise et Affichage.
#include "app/ui/dialogues.h"

#include "app/config.h"
#include "app/depot_apparence.h"
#include "app/depot_parametres.h"
#include "app/export.h"
#include "app/ui/theme.h"
#include "app/ui/widgets.h"
#include "permissions.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QVBoxLayout>

namespace app::ui::dialogues {

namespace {

// Builds the settings window and handles its company and display tabs. The constructor creates the
// input fields from the stored parameters first, then the pages that lay them out, then the tabs,
// and applies the access rules to those tabs. Image changes stay pending as a chosen path and a
// removal flag, one pair for the background and one for the logo; the previews read these four
// members, and the Save button leads to enregistrer(). The page and label helpers with a leading
// underscore also serve the other tabs.
const QString FILTRE_IMAGES = QStringLiteral("Images (*.png *.jpg *.jpeg *.bmp *.webp)");

// These numbers are tab positions and must follow the order of the addTab() calls in the
// constructor. A mismatch would make _appliquer_acces() hide the wrong tab.
enum Onglet { ONGLET_ENTREPRISE = 0, ONGLET_LISTES = 1, ONGLET_AFFICHAGE = 2, ONGLET_RESEAU = 3, ONGLET_SAUVEGARDE = 4 };

// Sélectionne l'entrée dont la donnée vaut `valeur`, sinon la première.
void choisir_entree(QComboBox *boite, const QString &valeur)
{
    // findData() gives -1 for a value that is not in the box, such as a stored key that is not
    // offered; the first entry is then selected, so its position makes it the default.
    const int i = boite->findData(valeur);
    boite->setCurrentIndex(i >= 0 ? i : 0);
}

// Picks the image by priority: a requested removal shows nothing, then a newly chosen path wins,
// then the stored one. enregistree is passed as a function so that the depot is asked only in the
// last case.
void montrer_image(QLabel *apercu, bool retiree, const std::optional<QString> &choisie,
                   const std::function<std::optional<QString>()> &enregistree)
{
    // Previews are created at different stages of the constructor, and _actualiser_apercus()
    // already runs while one of them does not exist yet.
    if (!apercu)
        return;
    std::optional<QString> chemin;
    if (!retiree)
        chemin = choisie ? choisie : enregistree();
    // A path whose file is gone or is not a readable image gives a null QPixmap, which ends in the
    // same empty preview as no path at all.
    const QPixmap image = chemin ? QPixmap(*chemin) : QPixmap();
    if (image.isNull())
        apercu->clear();
    else
        apercu->setPixmap(image);
}

// The size is fixed and the content is scaled to it, so a picture with other proportions is
// stretched: a 640×480 image fills a 64×64 preview as a square.
QLabel *apercu_image(int largeur, int hauteur, const QString &style)
{
    auto *apercu = new QLabel;
    apercu->setFixedSize(largeur, hauteur);
    apercu->setScaledContents(true);
    apercu->setStyleSheet(style);
    return apercu;
}

} // namespace

// Stacks widgets and layouts from top to bottom in the order given. The variant lets one braced
// list mix both kinds, which QVBoxLayout takes through two different calls. The elements end up
// under contenu, and contenu belongs to the returned scroll area, which the caller has to place in
// a parent.
QScrollArea *_page_parametres(std::initializer_list<std::variant<QWidget *, QLayout *>> elements)
{
    auto *contenu = new QWidget;
    auto *disposition = new QVBoxLayout(contenu);
    disposition->setContentsMargins(14, 14, 14, 14);
    disposition->setSpacing(12);
    for (const auto &element : elements) {
        if (auto *const *widget = std::get_if<QWidget *>(&element))
            disposition->addWidget(*widget);
        else
            disposition->addLayout(std::get<QLayout *>(element));
    }
    // Takes up the spare height, so a short page stays at the top instead of being spread out.
    disposition->addStretch(1);
    auto *zone = new QScrollArea;
    zone->setWidget(contenu);
    zone->setWidgetResizable(true);
    zone->setFrameShape(QFrame::NoFrame);
    return zone;
}

QLabel *_titre_section(const QString &texte)
{
    auto *titre = new QLabel(texte);
    titre->setStyleSheet(QStringLiteral("font-size: 15px; font-weight: 600;"));
    return titre;
}

// Changes the label in place and returns the same pointer, so it can wrap a creation. The label
// must not be null.
QLabel *_style_aide(QLabel *etiquette)
{
    etiquette->setWordWrap(true);
    etiquette->setStyleSheet(QStringLiteral("font-size: 12px;"));
    return etiquette;
}

QLabel *_aide_parametres(const QString &texte)
{
    return _style_aide(new QLabel(texte));
}

// The numbered steps depend on each other: the page builders place fields that earlier steps
// created, and the access rules need the finished tabs. Moving a step up can make it use pointers
// that are not set yet.
DialogueParametres::DialogueParametres(QWidget *parent) : QDialog(parent)
{
    // 1-2. La fenêtre, puis le dossier de clé en attente.
    setWindowTitle(QStringLiteral("Paramètres"));
    setMinimumWidth(600);
    resize(680, 600);
    _nouveau_dossier.reset();
    // choisir_logo() and choisir_fond() open the file dialog through this member. An empty string
    // means that the user cancelled.
    choisir_image = [this](const QString &titre, const QString &filtre) {
        return QFileDialog::getOpenFileName(this, titre, QString(), filtre);
    };
    choisir_dossier = [this](const QString &titre, const QString &depart) {
        return QFileDialog::getExistingDirectory(this, titre, depart);
    };

    // 3. Entreprise et documents.
    _construire_entreprise_champs();
    // 4. Listes : champs, harmonisation des articles et leur nombre.
    _construire_listes_champs();
    // 5. Thème, taille du texte et unité de travail.
    _construire_affichage_choix();
    // 6. Rôle du poste et adresse du principal.
    _construire_reseau_champs();
    // 7. Images en attente : rien de choisi ni de retiré.
    _nouveau_fond.reset();
    // The pending image state must be settled before the next step, because
    // _construire_groupe_apparence() ends by drawing the previews from it.
    _retirer_fond_demande = false;
    _nouveau_logo.reset();
    _retirer_logo_demande = false;
    // 8. Écran de bienvenue, puis un premier aperçu des images.
    QWidget *groupe_apparence = _construire_groupe_apparence();
    // 9-10. Copies sur clé USB et sur Google Drive.
    QGroupBox *groupe_usb = _construire_groupe_usb();
    _construire_groupe_drive();

    // 11. Les cinq pages, dans l'ordre des onglets.
    QWidget *onglet_entreprise = _construire_page_entreprise();
    QWidget *onglet_listes = _construire_page_listes();
    QWidget *onglet_affichage = _construire_page_affichage(groupe_apparence);
    QWidget *onglet_reseau = _construire_page_reseau();
    QWidget *onglet_sauvegarde = _construire_page_sauvegarde(groupe_usb);

    // 12. Les onglets.
    onglets = new QTabWidget;
    onglets->addTab(onglet_entreprise, QStringLiteral("Entreprise"));
    onglets->addTab(onglet_listes, QStringLiteral("Listes"));
    onglets->addTab(onglet_affichage, QStringLiteral("Affichage"));
    onglets->addTab(onglet_reseau, QStringLiteral("Réseau"));
    onglets->addTab(onglet_sauvegarde, QStringLiteral("Sauvegarde"));

    // 13. Règles d'accès.
    _appliquer_acces();

    // 14. Boutons.
    auto *boutons = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Cancel);
    boutons->button(QDialogButtonBox::Save)->setText(QStringLiteral("Enregistrer"));
    boutons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Annuler"));
    connect(boutons, &QDialogButtonBox::accepted, this, &DialogueParametres::enregistrer);
    connect(boutons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    // 15. Disposition de la fenêtre.
    auto *disposition = new QVBoxLayout(this);
    disposition->addWidget(onglets);
    disposition->addWidget(boutons);

    // 16. État de la copie sur clé.
    _afficher_etat_usb();
}

// Administrators keep all five tabs. Others lose company and network, and those who cannot modify
// lose the lists too, so display and backup remain. The tabs are hidden, not removed, which keeps
// the Onglet positions valid.
void DialogueParametres::_appliquer_acces()
{
    _admin = permissions::est_admin();
    if (_admin)
        return;
    onglets->setTabVisible(ONGLET_ENTREPRISE, false);
    onglets->setTabVisible(ONGLET_RESEAU, false);
    if (!permissions::peut_modifier())
        onglets->setTabVisible(ONGLET_LISTES, false);
    // The first tab has just been hidden, so a visible one is selected: the lists for someone who
    // may modify, display otherwise.
    onglets->setCurrentIndex(permissions::peut_modifier() ? ONGLET_LISTES : ONGLET_AFFICHAGE);
}

// --- Entreprise et documents ---

void DialogueParametres::_construire_entreprise_champs()
{
    entreprise = new QLineEdit(depot::parametre(QStringLiteral("entreprise")));
    entreprise->setPlaceholderText(QStringLiteral("Nom de l'entreprise, affiché sur les documents"));

    tva = new widgets::ChampDecimal;
    tva->setLocale(QLocale(QLocale::French, QLocale::France));
    tva->setRange(0, 100);
    tva->setDecimals(2);
    tva->setSuffix(QStringLiteral(" %"));
    tva->setToolTip(QStringLiteral("TVA utilisée pour les factures et bons de livraison."));
    // The text « 20 » is the fallback when no rate is stored. The 0 to 100 range and the two
    // decimals are set before the value is loaded.
    tva->setValue(export_::tva_depuis_parametre(depot::parametre(QStringLiteral("tva"), QStringLiteral("20"))));

    pied_documents = new QPlainTextEdit(depot::parametre(QStringLiteral("documents_pied_page")));
    pied_documents->setPlaceholderText(
        QStringLiteral("Ex. SARL au capital de ... — RC ... — IF ... — ICE ... — Adresse ... — Tél. ..."));
    pied_documents->setFixedHeight(80);

    logo_documents = new QCheckBox(QStringLiteral("Imprimer ce logo en haut des factures, BL, devis et bons de commande"));
    // Everything but « 0 » counts as yes, so the box starts checked when the parameter was never
    // stored.
    logo_documents->setChecked(depot::parametre(QStringLiteral("documents_logo"), QStringLiteral("1")) !=
                               QStringLiteral("0"));
}

QWidget *DialogueParametres::_construire_page_entreprise()
{
    auto *form_entreprise = new QFormLayout;
    form_entreprise->addRow(QStringLiteral("Nom de l'entreprise"), entreprise);
    form_entreprise->addRow(QStringLiteral("TVA"), tva);
    form_entreprise->addRow(QStringLiteral("Pied de page des documents"), pied_documents);

    apercu_logo_entreprise =
        apercu_image(64, 64, QStringLiteral("border: 1px solid palette(mid); border-radius: 6px;"));
    auto *bouton_logo = new QPushButton(QStringLiteral("Choisir le logo…"));
    auto *bouton_sans_logo = new QPushButton(QStringLiteral("Retirer le logo"));
    // The same two slots serve the logo buttons of the welcome-screen group, so a change made on
    // either tab shows in both previews.
    connect(bouton_logo, &QPushButton::clicked, this, &DialogueParametres::choisir_logo);
    connect(bouton_sans_logo, &QPushButton::clicked, this, &DialogueParametres::retirer_logo);
    auto *ligne_logo_entreprise = new QHBoxLayout;
    ligne_logo_entreprise->addWidget(apercu_logo_entreprise);
    ligne_logo_entreprise->addWidget(bouton_logo);
    ligne_logo_entreprise->addWidget(bouton_sans_logo);
    ligne_logo_entreprise->addStretch(1);
    form_entreprise->addRow(QStringLiteral("Logo de l'entreprise"), ligne_logo_entreprise);
    // The first refresh ran before this preview existed and skipped it; without this second call
    // it would stay empty until an image is changed.
    _actualiser_apercus();
    form_entreprise->addRow(new QLabel(QString()), logo_documents);

    return _page_parametres({_titre_section(QStringLiteral("Entreprise et documents")),
                             _aide_parametres(QStringLiteral(
                                 "Ces informations apparaissent sur les factures et les bons de livraison.")),
                             form_entreprise});
}

// Only the pending state changes here. Choosing cancels an earlier removal and retirer_logo()
// drops an earlier choice, so these two never leave both pending; cancelling the file dialog keeps
// what was there.
void DialogueParametres::choisir_logo()
{
    const QString chemin = choisir_image(QStringLiteral("Choisir un logo"), FILTRE_IMAGES);
    if (chemin.isEmpty())
        return;
    _nouveau_logo = chemin;
    _retirer_logo_demande = false;
    _actualiser_apercus();
}

void DialogueParametres::retirer_logo()
{
    _nouveau_logo.reset();
    _retirer_logo_demande = true;
    _actualiser_apercus();
}

// Choosing and removing both end here. The two logo previews get the same state, and the depot
// functions are passed uncalled so that montrer_image() can skip them.
void DialogueParametres::_actualiser_apercus()
{
    montrer_image(apercu_fond, _retirer_fond_demande, _nouveau_fond, depot::chemin_fond_ecran);
    for (QLabel *apercu : {apercu_logo, apercu_logo_entreprise})
        montrer_image(apercu, _retirer_logo_demande, _nouveau_logo, depot::chemin_logo);
}

// --- Affichage ---

void DialogueParametres::_construire_affichage_choix()
{
    theme = new QComboBox;
    for (const auto &[cle, libelle] : config::THEMES)
        theme->addItem(libelle, cle);
    theme->setToolTip(QStringLiteral("S'applique tout de suite, aux deux modules (TavuClient et TavuStock)."));
    choisir_entree(theme, depot::parametre(QStringLiteral("theme"), QStringLiteral("systeme")));

    taille_texte = new QComboBox;
    // Both parts are converted to QString, so the keys can be matched with the stored parameter,
    // which choisir_entree() receives as a QString as well.
    for (const auto &[cle, libelle] : theme::LIBELLES_TEXTE)
        taille_texte->addItem(libelle.toString(), cle.toString());
    taille_texte->setToolTip(QStringLiteral("Agrandit ou réduit le texte partout. Pratique sur un petit écran ou "
                                            "pour une lecture plus confortable. S'applique tout de suite."));
    choisir_entree(taille_texte, depot::parametre(QStringLiteral("taille_texte"), QStringLiteral("normal")));

    unite_travail = new QComboBox;
    unite_travail->addItem(QStringLiteral("Mètre (") + config::UNITES_TRAVAIL[config::UNITE_METRE].court +
                               QStringLiteral(") — pour un métier au mètre (tissus...)"),
                           config::UNITE_METRE);
    unite_travail->addItem(QStringLiteral("Quantité (") + config::UNITES_TRAVAIL[config::UNITE_QUANTITE_TRAVAIL].court +
                               QStringLiteral(") — pour un métier à la pièce"),
                           config::UNITE_QUANTITE_TRAVAIL);
    unite_travail->setToolTip(QStringLiteral("Change le mot affiché partout dans TavuClient (formulaires, bons de "
                                             "livraison, factures, export) — le calcul des montants ne change jamais."));
    choisir_entree(unite_travail, depot::unite_travail());
}

QWidget *DialogueParametres::_construire_groupe_apparence()
{
    nom_utilisateur = new QLineEdit(depot::nom_utilisateur());
    nom_utilisateur->setPlaceholderText(QStringLiteral("Ex. Karim — affiché « Bienvenue, Karim »"));

    apercu_fond = apercu_image(96, 60, QStringLiteral("border: 1px solid palette(mid);"));
    bouton_choisir_fond = new QPushButton(QStringLiteral("Choisir…"));
    bouton_retirer_fond = new QPushButton(QStringLiteral("Retirer"));
    connect(bouton_choisir_fond, &QPushButton::clicked, this, &DialogueParametres::choisir_fond);
    connect(bouton_retirer_fond, &QPushButton::clicked, this, &DialogueParametres::retirer_fond);
    auto *ligne_fond = new QHBoxLayout;
    ligne_fond->addWidget(apercu_fond);
    ligne_fond->addWidget(bouton_choisir_fond);
    ligne_fond->addWidget(bouton_retirer_fond);
    ligne_fond->addStretch(1);

    apercu_logo = apercu_image(48, 48, QStringLiteral("border: 1px solid palette(mid);"));
    bouton_choisir_logo = new QPushButton(QStringLiteral("Choisir…"));
    bouton_retirer_logo = new QPushButton(QStringLiteral("Retirer"));
    connect(bouton_choisir_logo, &QPushButton::clicked, this, &DialogueParametres::choisir_logo);
    connect(bouton_retirer_logo, &QPushButton::clicked, this, &DialogueParametres::retirer_logo);
    position_logo = new QComboBox;
    position_logo->addItems({QStringLiteral("Droite"), QStringLiteral("Gauche")});
    // Index 1 is the second entry added above. Only « gauche » selects it, so an empty or unknown
    // stored position falls back to the right.
    position_logo->setCurrentIndex(depot::position_logo() == QStringLiteral("gauche") ? 1 : 0);
    auto *ligne_logo = new QHBoxLayout;
    ligne_logo->addWidget(apercu_logo);
    ligne_logo->addWidget(bouton_choisir_logo);
    ligne_logo->addWidget(bouton_retirer_logo);
    ligne_logo->addWidget(new QLabel(QStringLiteral("Position :")));
    ligne_logo->addWidget(position_logo);
    ligne_logo->addStretch(1);

    auto *aide_apparence = new QLabel(
        QStringLiteral("Personnalise l'écran affiché à chaque ouverture du logiciel, avant la fenêtre habituelle."));
    // _construire_page_affichage() finds the label by this name to style it. The two strings must
    // stay equal: otherwise findChild() returns null and _style_aide() would dereference it.
    aide_apparence->setObjectName(QStringLiteral("aide_apparence"));
    aide_apparence->setWordWrap(true);
    auto *form_apparence = new QFormLayout;
    form_apparence->addRow(QStringLiteral("Nom d'utilisateur"), nom_utilisateur);
    form_apparence->addRow(QStringLiteral("Fond d'écran"), ligne_fond);
    form_apparence->addRow(QStringLiteral("Logo"), ligne_logo);

    auto *groupe_apparence = new QGroupBox(QStringLiteral("Apparence (écran de bienvenue)"));
    auto *disposition_apparence = new QVBoxLayout(groupe_apparence);
    disposition_apparence->addWidget(aide_apparence);
    disposition_apparence->addLayout(form_apparence);
    _actualiser_apercus();
    return groupe_apparence;
}

QWidget *DialogueParametres::_construire_page_affichage(QWidget *groupe_apparence)
{
    auto *form_affichage = new QFormLayout;
    form_affichage->addRow(QStringLiteral("Thème"), theme);
    form_affichage->addRow(QStringLiteral("Taille du texte"), taille_texte);
    form_affichage->addRow(QStringLiteral("Unité de travail"), unite_travail);
    _style_aide(groupe_apparence->findChild<QLabel *>(QStringLiteral("aide_apparence")));
    return _page_parametres({_titre_section(QStringLiteral("Affichage")), form_affichage, groupe_apparence});
}

// Works like choisir_logo() with the background's own pair of members, so the two images can be
// changed independently before saving.
void DialogueParametres::choisir_fond()
{
    const QString chemin = choisir_image(QStringLiteral("Choisir une image de fond"), FILTRE_IMAGES);
    if (chemin.isEmpty())
        return;
    _nouveau_fond = chemin;
    _retirer_fond_demande = false;
    _actualiser_apercus();
}

void DialogueParametres::retirer_fond()
{
    // Clearing the path as well as raising the flag keeps later readers of _nouveau_fond from
    // finding a file the user has dropped.
    _nouveau_fond.reset();
    _retirer_fond_demande = true;
    _actualiser_apercus();
}

} // namespace app::ui::dialogues
