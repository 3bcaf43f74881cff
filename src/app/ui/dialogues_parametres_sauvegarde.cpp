// Fenêtre « Paramètres » : onglet Sauvegarde et enregistrement de tous les réglages.
#include "app/ui/dialogues.h"

#include "app/depot_apparence.h"
#include "app/depot_listes.h"
#include "app/depot_parametres.h"
#include "app/sante.h"
#include "app/sauvegarde_drive.h"
#include "app/sauvegarde_externe.h"
#include "app/ui/theme.h"
#include "app/ui/widgets.h"
#include "commun/erreurs.h"
#include "permissions.h"
#include "sauvegarde_commune.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QVBoxLayout>

#include <charconv>
#include <filesystem>

namespace app::ui::dialogues {

namespace se = app::sauvegarde_externe;
namespace sd = app::sauvegarde_drive;

namespace {

// Any state other than the two tested, an empty one included, comes out grey, so an unknown state
// is never shown as good or bad.
QString couleur_sante(const QString &etat)
{
    if (etat == QStringLiteral("vert"))
        return QStringLiteral("#2e9e5b");
    if (etat == QStringLiteral("rouge"))
        return QStringLiteral("#d14343");
    return QStringLiteral("#9aa0a6");
}

// The range is set before the value because QSpinBox clamps to the range in force: a stored
// interval of 90 days in a 1 to 60 field shows 60, and 60 is what enregistrer then writes back.
// The field has no parent here; the layout that receives it hands it to its group box.
QSpinBox *nombre(int minimum, int maximum, int valeur, const QString &suffixe = QString())
{
    auto *champ = new QSpinBox;
    champ->setRange(minimum, maximum);
    champ->setValue(valeur);
    champ->setSuffix(suffixe);
    return champ;
}

// A missing key, a null or a number stored as text all give the default, since only a JSON number
// passes isDouble. Decimals are cut, not rounded: 7.9 gives 7.
int entier(const QJsonValue &v, int defaut)
{
    return v.isDouble() ? static_cast<int>(v.toDouble()) : defaut;
}

// Taux écrit avec un point, sans zéro ni point final : 20, 7.5, 19.6, 0.
QString texte_tva(double taux)
{
    char tampon[64];
    // to_chars ignores the locale, so the separator is a point even on a French system, and
    // without a precision it writes the shortest digits that read back as the same double: 19.6
    // stays 19.6.
    const auto fin = std::to_chars(tampon, tampon + sizeof tampon, taux, std::chars_format::fixed).ptr;
    QString texte = QString::fromLatin1(tampon, fin - tampon);
    // The test for a point protects whole numbers: without it, the loop would cut the final zero
    // of 20 and turn the rate into 2.
    if (texte.contains(u'.')) {
        while (texte.endsWith(u'0'))
            texte.chop(1);
        if (texte.endsWith(u'.'))
            texte.chop(1);
    }
    return texte.isEmpty() ? QStringLiteral("0") : texte;
}

// The system message arrives in the local 8-bit encoding and the path in the file name encoding,
// hence two different conversions. The path is added only when the exception carries one, and a
// second path is not shown.
QString texte_systeme(const std::filesystem::filesystem_error &e)
{
    QString texte = QString::fromLocal8Bit(e.code().message());
    if (!e.path1().empty())
        texte += QStringLiteral(" : ") + QFile::decodeName(QByteArray::fromStdString(e.path1().native()));
    return texte;
}

// Lines are returned as typed, blank ones and outer spaces included. An empty field gives a list
// holding one empty string, not an empty list.
QStringList lignes(const QPlainTextEdit *champ)
{
    return champ->toPlainText().split(u'\n');
}

} // namespace

// --- Copie sur clé USB ---

QGroupBox *DialogueParametres::_construire_groupe_usb()
{
    // Builds the widgets from the saved settings but leaves usb_etat blank; _afficher_etat_usb
    // fills it and so can run only after this method.
    const se::Reglages reglages = se::charger_reglages();
    usb_actif = new QCheckBox(QStringLiteral("Copier automatiquement les données (TavuClient et TavuStock) sur une clé USB"));
    usb_actif->setChecked(reglages.value(QStringLiteral("usb_actif")).toBool(false));
    usb_etat = new QLabel;
    usb_etat->setWordWrap(true);
    usb_choisir = new QPushButton(QStringLiteral("Choisir le dossier sur la clé…"));
    connect(usb_choisir, &QPushButton::clicked, this, &DialogueParametres::choisir_dossier_usb);
    usb_intervalle = nombre(1, 60, entier(reglages.value(QStringLiteral("usb_intervalle_jours")), se::INTERVALLE_DEFAUT),
                            QStringLiteral(" jours"));
    usb_copies = nombre(se::NB_COPIES_MIN, 60, entier(reglages.value(QStringLiteral("usb_nb_copies")), se::NB_COPIES_DEFAUT));

    auto *aide_usb = new QLabel(QStringLiteral(
        "La clé n'a pas besoin de rester branchée : la copie se fait toute seule dès que la clé est là (vérifié "
        "chaque minute), et un rappel s'affiche sinon. Les copies les plus anciennes sont supprimées (jamais vos "
        "autres fichiers). Les copies sur l'ordinateur continuent comme avant."));
    // _construire_page_sauvegarde finds the label again by this object name, so both strings must
    // change together.
    aide_usb->setObjectName(QStringLiteral("aide_usb"));
    aide_usb->setWordWrap(true);
    auto *form_usb = new QFormLayout;
    form_usb->addRow(QStringLiteral("Dossier"), usb_etat);
    form_usb->addRow(QString(), usb_choisir);
    form_usb->addRow(QStringLiteral("Copier tous les"), usb_intervalle);
    form_usb->addRow(QStringLiteral("Copies conservées"), usb_copies);
    auto *groupe = new QGroupBox(QStringLiteral("Sauvegarde sur clé USB"));
    // Giving the group to the layout makes it the parent of the widgets added below, form rows
    // included. That ownership is also what lets findChild reach the help label later.
    auto *disposition_usb = new QVBoxLayout(groupe);
    disposition_usb->addWidget(usb_actif);
    disposition_usb->addLayout(form_usb);
    disposition_usb->addWidget(aide_usb);
    return groupe;
}

// Four cases are tried in order: a folder picked but not yet saved, no folder configured, a key
// found now, and a key configured but absent. The pending choice comes first because the saved
// settings still describe the old folder.
void DialogueParametres::_afficher_etat_usb()
{
    if (_nouveau_dossier && !_nouveau_dossier->isEmpty()) {
        usb_etat->setText(*_nouveau_dossier + QStringLiteral("   (nouveau, à enregistrer)"));
        return;
    }
    const se::Reglages r = se::charger_reglages();
    // The saved identifier, not a path, tells whether a key has been configured; the paths below
    // serve only for display.
    if (r.value(QStringLiteral("usb_identifiant")).toString().isEmpty()) {
        usb_etat->setText(QStringLiteral("Aucun dossier choisi."));
        return;
    }
    if (const auto trouve = se::trouver_dossier_cle()) {
        usb_etat->setText(*trouve + QStringLiteral("   (clé détectée)"));
        return;
    }
    // With the key unplugged, the last known full path is shown, and the relative path only when
    // no full path was recorded.
    QString chemin = r.value(QStringLiteral("usb_dernier_chemin")).toString();
    if (chemin.isEmpty())
        chemin = r.value(QStringLiteral("usb_relatif")).toString();
    usb_etat->setText(chemin + QStringLiteral("   (clé non branchée en ce moment)"));
}

// Nothing is written here: the choice waits in _nouveau_dossier until enregistrer passes it to
// se::configurer. Cancelling the picker or refusing the warning leaves an earlier pending choice
// and the check box as they were.
void DialogueParametres::choisir_dossier_usb()
{
    const QString dossier = choisir_dossier(QStringLiteral("Choisir le dossier de sauvegarde sur la clé USB"), QString());
    if (dossier.isEmpty())
        return;
    // The question appears only when the folder shares the disk of the data, because && stops at a
    // false first operand. Any other folder is accepted without asking.
    if (se::meme_disque_que_les_donnees(dossier) &&
        !widgets::confirmer(this, QStringLiteral("Ce dossier n'est pas sur une clé"),
                            QStringLiteral("Ce dossier est sur le même disque que vos données.\n\nUne copie ici ne "
                                           "protège pas d'une panne de ce disque, d'un vol de l'ordinateur ou d'un "
                                           "virus. Choisissez un dossier sur la clé USB.\n\nUtiliser quand même ce "
                                           "dossier ?"),
                            true, false, QStringLiteral("Utiliser quand même"), QStringLiteral("Choisir un autre dossier")))
        return;
    _nouveau_dossier = dossier;
    // Picking a folder also ticks the option, so that the choice takes effect on saving; the user
    // can still untick it before then.
    usb_actif->setChecked(true);
    _afficher_etat_usb();
}

// --- Copie sur Google Drive ---

void DialogueParametres::_construire_groupe_drive()
{
    // Unlike the USB builder, this one returns nothing: it leaves its result in groupe_drive,
    // which _construire_page_sauvegarde reads, so it must run before that method.
    const sd::Reglages reglages = sd::charger_reglages();
    // _dossier_drive is the working copy of the folder. The picker replaces it and enregistrer
    // writes it back even when it has not changed, so there is no separate pending value as there
    // is for the key.
    _dossier_drive = reglages.value(QStringLiteral("drive_dossier")).toString();
    drive_actif = new QCheckBox(QStringLiteral("Copier automatiquement les données (TavuClient et TavuStock) sur Google Drive"));
    drive_actif->setChecked(reglages.value(QStringLiteral("drive_actif")).toBool(false));
    drive_etat = new QLabel;
    drive_etat->setWordWrap(true);
    drive_etat->setTextInteractionFlags(Qt::TextSelectableByMouse);
    drive_choisir = new QPushButton(QStringLiteral("Choisir le dossier dans Google Drive…"));
    connect(drive_choisir, &QPushButton::clicked, this, &DialogueParametres::choisir_dossier_drive);
    drive_intervalle = nombre(1, 60, entier(reglages.value(QStringLiteral("drive_intervalle_jours")), sd::INTERVALLE_DEFAUT),
                              QStringLiteral(" jour(s)"));
    drive_copies = nombre(sd::NB_COPIES_MIN, sd::NB_COPIES_MAX,
                          entier(reglages.value(QStringLiteral("drive_nb_copies")), sd::NB_COPIES_DEFAUT));

    auto *aide_drive = _aide_parametres(QStringLiteral(
        "Il faut l'application gratuite « Google Drive pour ordinateur », installée et connectée au compte Google "
        "voulu : elle crée un lecteur (souvent G:\\Mon Drive). Choisissez un dossier dedans (par exemple "
        "« Sauvegardes Tavu ») : Tavu y dépose une copie vérifiée, l'application l'envoie sur Internet. Les copies "
        "les plus anciennes sont supprimées (jamais vos autres fichiers). À activer sur le poste principal."));
    auto *form_drive = new QFormLayout;
    form_drive->addRow(QStringLiteral("Dossier"), drive_etat);
    form_drive->addRow(QString(), drive_choisir);
    form_drive->addRow(QStringLiteral("Copier tous les"), drive_intervalle);
    form_drive->addRow(QStringLiteral("Copies conservées"), drive_copies);
    groupe_drive = new QGroupBox(QStringLiteral("Sauvegarde sur Google Drive"));
    auto *disposition_drive = new QVBoxLayout(groupe_drive);
    disposition_drive->addWidget(drive_actif);
    disposition_drive->addLayout(form_drive);
    disposition_drive->addWidget(aide_drive);
    // Called last because it needs both the drive_etat label and _dossier_drive.
    _afficher_etat_drive();
}

void DialogueParametres::_afficher_etat_drive()
{
    if (_dossier_drive.isEmpty()) {
        // The probable folders are only a hint in the text: the first one is named, but none is
        // selected for the user.
        const QStringList probables = sd::dossiers_drive_probables();
        drive_etat->setText(QStringLiteral("Aucun dossier choisi.") +
                            (probables.isEmpty()
                                 ? QStringLiteral("   (Google Drive pour ordinateur introuvable sur ce PC)")
                                 : QStringLiteral("   (Google Drive trouvé ici : ") + probables.first() + u')'));
        return;
    }
    // The folder is tested each time the state is displayed. One that cannot be found stays
    // configured and is merely reported, since the Google Drive drive disappears when its
    // application is closed.
    const bool existe = QFileInfo(_dossier_drive).isDir();
    drive_etat->setText(_dossier_drive + QStringLiteral("   ") +
                        (existe ? QStringLiteral("(dossier trouvé)")
                                : QStringLiteral("(introuvable : application Google Drive fermée ?)")));
}

void DialogueParametres::choisir_dossier_drive()
{
    const QStringList probables = sd::dossiers_drive_probables();
    // The picker opens on the current folder, else on the first probable one. value(0) gives an
    // empty string on an empty list, where first() would not be allowed.
    const QString depart = !_dossier_drive.isEmpty() ? _dossier_drive : probables.value(0);
    const QString dossier = choisir_dossier(QStringLiteral("Choisir le dossier de sauvegarde dans Google Drive"), depart);
    if (dossier.isEmpty())
        return;
    // A folder that does not look like Google Drive needs explicit consent; a refusal returns
    // before _dossier_drive is touched, so the previous folder stays.
    if (!sd::ressemble_a_google_drive(dossier) &&
        !widgets::confirmer(this, QStringLiteral("Dossier hors de Google Drive ?"),
                            QStringLiteral("Ce dossier ne semble pas être dans Google Drive (« Mon Drive »).\n\nSeuls "
                                           "les fichiers placés dans le lecteur Google Drive sont envoyés sur "
                                           "Internet. Utiliser quand même ce dossier ?"),
                            true, false, QStringLiteral("Utiliser quand même"), QStringLiteral("Choisir un autre dossier")))
        return;
    _dossier_drive = dossier;
    drive_actif->setChecked(true);
    _afficher_etat_drive();
}

// --- État des sauvegardes ---

QGroupBox *DialogueParametres::_construire_sante()
{
    auto *groupe = new QGroupBox(QStringLiteral("État des sauvegardes"));
    auto *disposition = new QVBoxLayout(groupe);
    // The indicator rows have a layout of their own, so that a refresh can empty it without
    // removing the button placed below.
    _sante_lignes = new QVBoxLayout;
    disposition->addLayout(_sante_lignes);
    auto *ligne = new QHBoxLayout;
    auto *actualiser = new QPushButton(QStringLiteral("Actualiser"));
    connect(actualiser, &QPushButton::clicked, this, &DialogueParametres::_actualiser_sante);
    ligne->addWidget(actualiser);
    ligne->addStretch(1);
    disposition->addLayout(ligne);
    _groupe_sante = groupe;
    // The first fill needs _sante_lignes, which must therefore be created and attached before this
    // call.
    _actualiser_sante();
    return groupe;
}

void DialogueParametres::_actualiser_sante()
{
    // takeAt removes an item from the layout without destroying anything, so the widget and its
    // layout item are released separately. deleteLater puts off the widget's destruction until
    // control is back in the event loop; its labels go with it. The loop ends when takeAt returns
    // null.
    while (QLayoutItem *element = _sante_lignes->takeAt(0)) {
        if (QWidget *w = element->widget())
            w->deleteLater();
        delete element;
    }
    for (const sante::Voyant &v : sante::etats()) {
        auto *voyant = new QLabel(QStringLiteral("●"));
        voyant->setStyleSheet(QStringLiteral("color: ") + couleur_sante(v.etat) + QStringLiteral("; font-size: 14pt;"));
        QString texte = v.titre + QStringLiteral(" : ") + sante::horodatage_affiche(v.datetime);
        if (!v.detail.isEmpty())
            texte += QStringLiteral("  (") + v.detail + u')';
        // Each row is wrapped in a frame so that it is a single widget in _sante_lignes. A bare
        // horizontal layout would give a null element->widget() in the loop above, and its labels
        // would stay on screen after a refresh.
        auto *ligne = new QFrame;
        auto *disposition = new QHBoxLayout(ligne);
        disposition->setContentsMargins(0, 0, 0, 0);
        disposition->addWidget(voyant);
        disposition->addWidget(new QLabel(texte), 1);
        _sante_lignes->addWidget(ligne);
    }
}

QWidget *DialogueParametres::_construire_page_sauvegarde(QGroupBox *groupe_usb)
{
    // The help label was created without the shared style in the USB builder; it is styled here,
    // once it can be reached through its group.
    _style_aide(groupe_usb->findChild<QLabel *>(QStringLiteral("aide_usb")));
    QLabel *info_sauvegardes = _aide_parametres(
        QStringLiteral("Une seule sauvegarde pour TavuClient ET TavuStock (un fichier .zip), pour que clients, "
                       "opérations et stock restent toujours cohérents entre eux. Faite chaque jour à l'ouverture "
                       "(30 jours gardés) et à la fermeture, dans :\n") +
        sauvegarde_commune::dossier());
    info_sauvegardes->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QGroupBox *sante = _construire_sante();
    // The order of this list is the order on the page. groupe_drive is read from the member,
    // whereas the USB group comes in as a parameter.
    return _page_parametres(
        {_titre_section(QStringLiteral("Sauvegardes")), sante, info_sauvegardes, groupe_usb, groupe_drive});
}

// --- Enregistrement ---

void DialogueParametres::enregistrer()
{
    // 1. Passage d'un principal en secondaire.
    if (_admin && !_confirmer_passage_en_secondaire())
        return;
    // 2-4. Copies sur clé et sur Google Drive de ce poste.
    if (_nouveau_dossier) {
        // The folder is configured before any option is stored, so a key that cannot be written to
        // stops the save with the USB options untouched and the window still open.
        // _nouveau_dossier is not cleared afterwards: if a later step fails, the next attempt
        // configures the same folder again.
        try {
            se::configurer(*_nouveau_dossier);
        } catch (const std::filesystem::filesystem_error &e) {
            QMessageBox::warning(this, QStringLiteral("Dossier inutilisable"),
                                 QStringLiteral("Impossible d'écrire dans ce dossier :\n") + texte_systeme(e) +
                                     QStringLiteral("\n\nLa clé est peut-être protégée en écriture ou pleine."));
            return;
        }
    }
    // Runs whether or not a new folder was picked, since the check box, interval and number of
    // copies can change on their own.
    se::definir_options(usb_actif->isChecked(), usb_intervalle->value(), usb_copies->value());
    try {
        // A failure here also keeps the window open, but the USB settings above are already
        // stored: saving goes step by step and nothing is rolled back.
        sd::definir(drive_actif->isChecked(), _dossier_drive, drive_intervalle->value(), drive_copies->value());
    } catch (const std::filesystem::filesystem_error &e) {
        QMessageBox::warning(this, QStringLiteral("Dossier Google Drive inutilisable"),
                             QStringLiteral("Impossible d'écrire dans ce dossier :\n") + texte_systeme(e) +
                                 QStringLiteral("\n\nVérifiez que l'application Google Drive est ouverte et connectée."));
        return;
    }
    // 5. Entreprise et documents.
    if (_admin) {
        depot::definir_parametre(QStringLiteral("entreprise"), entreprise->text().trimmed());
        // The rate is stored as text with a point, so 5.5 is written "5.5" whatever the language
        // of the system.
        depot::definir_parametre(QStringLiteral("tva"), texte_tva(tva->value()));
        depot::definir_parametre(QStringLiteral("documents_pied_page"), pied_documents->toPlainText().trimmed());
        depot::definir_parametre(QStringLiteral("documents_logo"),
                                 logo_documents->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
    }
    // 6. Listes.
    if (_admin || permissions::peut_modifier()) {
        // The three lists go out line by line exactly as typed, blank lines included; this method
        // does no tidying of its own.
        depot::definir_commerciaux(lignes(commerciaux));
        depot::definir_activites(lignes(activites));
        depot::definir_types_livraison(lignes(types_livraison));
    }
    // 7. Affichage, appliqué tout de suite.
    const QString cle_theme = theme->currentData().toString();
    // The stored value is the key attached to the entry, not its visible label, so labels can be
    // reworded without invalidating saved settings. The same holds for the text size and the work
    // unit.
    depot::definir_parametre(QStringLiteral("theme"), cle_theme);
    theme::appliquer(cle_theme);
    const QString cle_taille = taille_texte->currentData().toString();
    depot::definir_parametre(QStringLiteral("taille_texte"), cle_taille);
    theme::definir_echelle_texte(cle_taille);
    depot::definir_parametre(QStringLiteral("unite_travail"), unite_travail->currentData().toString());
    // 8. Réseau.
    if (_admin) {
        // The mode is written only here, long after the confirmation asked at the very start, so a
        // refusal there leaves every setting as it was.
        depot::definir_mode_poste(mode_poste->currentData().toString());
        depot::definir_adresse_poste_principal(adresse_principal->text().trimmed());
    }
    // 9. Écran de bienvenue.
    depot::definir_nom_utilisateur(nom_utilisateur->text().trimmed());
    // This choice is read from the visible text: renaming the "Gauche" entry would silently store
    // "droite". The welcome screen compares the stored word with "gauche" to place the logo.
    depot::definir_position_logo(position_logo->currentText() == QStringLiteral("Gauche") ? QStringLiteral("gauche")
                                                                                           : QStringLiteral("droite"));
    // 10-11. Images.
    try {
        // A requested removal wins over a newly picked image when both are set.
        if (_retirer_fond_demande)
            depot::retirer_fond_ecran();
        else if (_nouveau_fond)
            depot::definir_fond_ecran(*_nouveau_fond);
    } catch (const commun::ErreurValeur &e) {
        // The window stays open so that another image can be picked; all the settings from the
        // steps above have already been stored and the theme applied.
        QMessageBox::warning(this, QStringLiteral("Image de fond invalide"), e.message());
        return;
    }
    try {
        // The logo has its own try block so that the message names the right image. If it is
        // refused, the background change made just before remains.
        if (_retirer_logo_demande)
            depot::retirer_logo();
        else if (_nouveau_logo)
            depot::definir_logo(*_nouveau_logo);
    } catch (const commun::ErreurValeur &e) {
        QMessageBox::warning(this, QStringLiteral("Logo invalide"), e.message());
        return;
    }
    // 12.
    accept();
}

} // namespace app::ui::dialogues
