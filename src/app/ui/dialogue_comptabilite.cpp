/*
 * Provides two windows for accounting: one for the settings of the accounting mode, the other for
 * exporting a month to an Excel file. The settings window loads the current values into its fields
 * and stores them only when saving, after checking that the user is an administrator. The export
 * window picks a month and a destination, hands the work to the accounting module and then sums up
 * the result. In both, the main button runs the work first, and the window is accepted only if it
 * succeeds.
 */
#include "app/ui/dialogue_comptabilite.h"

#include "app/bon_livraison.h"
#include "app/calculs.h"
#include "app/comptabilite.h"
#include "app/dates.h"
#include "app/ui/fenetre_principale.h"
#include "app/ui/modele_bouton.h"
#include "app/ui/widgets.h"
#include "commun/erreurs.h"
#include "permissions.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QVBoxLayout>

namespace app::ui::dialogue_comptabilite {

namespace w = app::ui::widgets;
namespace compta = app::comptabilite;

// The label is created without a parent; the layout that receives it at the call site gives it
// one. Word wrap lets the long help texts follow the window's width.
QLabel *_aide(const QString &texte)
{
    auto *etiquette = new QLabel(texte);
    etiquette->setWordWrap(true);
    etiquette->setStyleSheet(QStringLiteral("color: #5f6b7a;"));
    return etiquette;
}

// Fills every field from the stored settings. Nothing is written here, so cancelling leaves the
// settings as they were.
DialogueModeComptable::DialogueModeComptable(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Mode comptable"));
    setMinimumWidth(620);

    case_mode = new QCheckBox(QStringLiteral("Activer le mode comptable sur ce poste"));
    case_mode->setChecked(compta::mode_actif());
    ice = new QLineEdit(compta::ice_entreprise());
    ice->setPlaceholderText(QStringLiteral("15 chiffres"));
    identifiant_fiscal = new QLineEdit(compta::if_entreprise());
    // The number is remembered as first shown, so that enregistrer() can tell whether the user
    // changed it.
    _numero_actuel = bon_livraison::prochain_numero_bl();
    prochain_numero = new QLineEdit(_numero_actuel);
    prochain_numero->setMaximumWidth(140);
    prix_achats = new QComboBox;
    prix_achats->addItems({QStringLiteral("TTC (TVA comprise)"), QStringLiteral("HT (hors taxe)")});
    // Position 0 means prices including tax and 1 excluding tax. enregistrer() reads the choice
    // back by position, so the order of the two entries must not change.
    prix_achats->setCurrentIndex(compta::achats_saisis_ttc() ? 0 : 1);
    tva_achats = new w::ChampDecimal;
    // The French locale makes the rate use a decimal comma, whatever the language of the machine.
    tva_achats->setLocale(QLocale(QLocale::French, QLocale::France));
    tva_achats->setRange(0, 100);
    tva_achats->setDecimals(2);
    tva_achats->setSuffix(QStringLiteral(" %"));
    tva_achats->setValue(compta::taux_tva_achats());

    auto *contenu = new QWidget;
    auto *disposition = new QVBoxLayout(contenu);
    disposition->addWidget(case_mode);
    disposition->addWidget(_aide(QStringLiteral(
        "Pour les clients qui donnent leurs chiffres à un comptable. Une fois activé :\n"
        "• le numéro d'un BL (= numéro de facture) est donné par Tavu et ne se modifie plus ;\n"
        "• un BL ne se supprime plus : on l'annule (« Annuler ce BL »), il garde son numéro ;\n"
        "• l'export comptable du mois est disponible (Outils > Export comptable du mois…).\n"
        "Désactivé : Tavu marche exactement comme avant. À activer sur chaque poste qui fait des BL.")));

    auto *entreprise = new QGroupBox(QStringLiteral("Votre entreprise et vos factures"));
    auto *formulaire = new QFormLayout(entreprise);
    formulaire->addRow(QStringLiteral("ICE de l'entreprise"), ice);
    formulaire->addRow(QStringLiteral("IF de l'entreprise"), identifiant_fiscal);
    formulaire->addRow(QStringLiteral("Prochain numéro de BL"), prochain_numero);
    formulaire->addRow(new QLabel, _aide(QStringLiteral(
                                       "Pour un nouveau client qui avait déjà des factures : mettez le numéro qui "
                                       "suit sa dernière facture (ex. 2600351). Tavu continue ensuite tout seul. "
                                       "On ne peut jamais revenir en arrière.")));
    disposition->addWidget(entreprise);

    auto *achats = new QGroupBox(QStringLiteral("Achats fournisseurs (TavuStock)"));
    auto *formulaire_achats = new QFormLayout(achats);
    formulaire_achats->addRow(QStringLiteral("Les prix d'achat saisis sont"), prix_achats);
    formulaire_achats->addRow(QStringLiteral("TVA sur les achats"), tva_achats);
    formulaire_achats->addRow(new QLabel, _aide(QStringLiteral(
                                              "Sert seulement à séparer le HT et la TVA récupérable dans l'export. "
                                              "Les soldes fournisseurs de TavuStock ne changent pas.")));
    disposition->addWidget(achats);

    auto *groupe_comptes = new QGroupBox(QStringLiteral("Numéros de comptes (") + compta::PLAN_COMPTABLE
                                         + QStringLiteral(")"));
    auto *grille = new QGridLayout(groupe_comptes);
    int rang = 0;
    // Creates one field per known account and files it in comptes under the account's key.
    // Resetting and saving both go through the same list and rely on finding a field for each key.
    for (const compta::Compte &c : compta::COMPTES) {
        grille->addWidget(new QLabel(c.intitule), rang, 0);
        auto *champ = new QLineEdit(compta::compte(c.cle));
        champ->setMaximumWidth(110);
        // The default number stays visible in grey when the field is blank.
        champ->setPlaceholderText(c.defaut);
        grille->addWidget(champ, rang, 1);
        comptes.insert(c.cle, champ);
        ++rang;
    }
    auto *par_defaut = new QPushButton(QStringLiteral("Remettre les comptes par défaut"));
    connect(par_defaut, &QPushButton::clicked, this, [this] { _comptes_par_defaut(); });
    // After the loop rang is the first free row: the button takes it and the help text the next
    // one, both across the two columns.
    grille->addWidget(par_defaut, rang, 0, 1, 2);
    grille->addWidget(_aide(QStringLiteral("Le comptable peut vous demander d'autres numéros (par exemple un compte "
                                           "par client) : changez-les ici.")),
                      rang + 1, 0, 1, 2);
    disposition->addWidget(groupe_comptes);
    disposition->addStretch(1);

    auto *zone = new QScrollArea;
    zone->setWidgetResizable(true);
    // The scroll area takes ownership of the content. The buttons are added outside it and so stay
    // visible however far the user scrolls.
    zone->setWidget(contenu);

    auto *boutons = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Cancel);
    boutons->button(QDialogButtonBox::Save)->setText(QStringLiteral("Enregistrer"));
    boutons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Annuler"));
    // Save is connected to enregistrer() and not to accept(), so a refused value keeps the window
    // open.
    connect(boutons, &QDialogButtonBox::accepted, this, [this] { enregistrer(); });
    connect(boutons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *page = new QVBoxLayout(this);
    page->addWidget(zone);
    page->addWidget(boutons);
    resize(660, 640);
}

// Only rewrites the fields; the default numbers are stored if the user then saves, and cancelling
// drops them.
void DialogueModeComptable::_comptes_par_defaut()
{
    for (const compta::Compte &c : compta::COMPTES)
        comptes.value(c.cle)->setText(c.defaut);
}

// Each refusal returns with the window still open, and the focus goes to the field concerned when
// there is one. accept() is reached only when every check has passed.
void DialogueModeComptable::enregistrer()
{
    if (!permissions::est_admin()) {
        QMessageBox::warning(this, QStringLiteral("Accès refusé"),
                             QStringLiteral("Seul un administrateur peut changer les réglages du mode comptable."));
        return;
    }
    const QString numero = prochain_numero->text().trimmed();
    // The next number is sent only if it is filled in and differs from the one first shown. If
    // 2600351 was displayed and is left alone or cleared, the numbering is not touched.
    if (!numero.isEmpty() && numero != _numero_actuel) {
        try {
            compta::definir_prochain_numero(numero);
        } catch (const commun::ErreurValeur &refus) {
            // The accounting module decides whether the number is acceptable, and its own message
            // is shown as the reason.
            QMessageBox::warning(this, QStringLiteral("Prochain numéro de BL"), refus.message());
            prochain_numero->setFocus();
            return;
        }
    }
    // All accounts are checked in a first pass before any is stored in the second. A wrong third
    // number therefore does not leave the first two changed. A blank field is accepted.
    for (const compta::Compte &c : compta::COMPTES) {
        QLineEdit *champ = comptes.value(c.cle);
        const QString texte = champ->text().trimmed();
        if (!texte.isEmpty() && !compta::est_numero_de_compte(texte)) {
            QMessageBox::warning(this, QStringLiteral("Numéro de compte"),
                                 QStringLiteral("« ") + texte
                                     + QStringLiteral(" » : un numéro de compte ne contient que des chiffres."));
            champ->setFocus();
            return;
        }
    }
    for (const compta::Compte &c : compta::COMPTES)
        compta::definir_compte(c.cle, comptes.value(c.cle)->text());
    compta::definir_identifiants_entreprise(ice->text(), identifiant_fiscal->text());
    // The comparison turns the position in the list into the flag for prices including tax, the
    // reverse of what the constructor does.
    compta::definir_achats(prix_achats->currentIndex() == 0, tva_achats->value());
    compta::definir_mode(case_mode->isChecked());
    accept();
}

// --- Export comptable du mois ---

DialogueExportComptable::DialogueExportComptable(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Export comptable du mois"));
    setMinimumWidth(440);

    const QDate aujourdhui = QDate::fromString(dates::aujourdhui_iso(), Qt::ISODate);
    // Proposes the month that has just ended. In May 2026 this is April 2026; in January 2026 the
    // month becomes 12 and the year 2025, which is why both are worked out together.
    const int mois_propose = aujourdhui.month() > 1 ? aujourdhui.month() - 1 : 12;
    const int annee_proposee = aujourdhui.month() > 1 ? aujourdhui.year() : aujourdhui.year() - 1;

    mois = new QComboBox;
    mois->addItems(compta::MOIS);
    // The list counts from 0 and the month from 1; exporter() adds the 1 back when reading it.
    mois->setCurrentIndex(mois_propose - 1);
    annee = new QSpinBox;
    annee->setRange(2000, 2100);
    annee->setValue(annee_proposee);

    auto *disposition = new QVBoxLayout(this);
    disposition->addWidget(new QLabel(QStringLiteral("Mois à exporter :")));
    auto *rangee = new QHBoxLayout;
    rangee->addWidget(mois);
    rangee->addWidget(annee);
    rangee->addStretch(1);
    disposition->addLayout(rangee);
    disposition->addWidget(_aide(QStringLiteral(
        "Un fichier Excel avec 5 onglets : Récap, Ventes, Encaissements, Achats et fournisseurs, Stock fin de "
        "mois. Une ligne par écriture (date, compte, client ou fournisseur, ICE, débit, crédit) : votre "
        "comptable peut le lire tel quel ou l'importer dans son logiciel.")));

    auto *boutons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    boutons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Créer le fichier…"));
    boutons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Fermer"));
    // The main button runs the export and does not close the window by itself, so a cancelled file
    // choice or a failure lets the user try again.
    connect(boutons, &QDialogButtonBox::accepted, this, [this] { exporter(); });
    connect(boutons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    disposition->addWidget(boutons);
    // Stays empty until an export succeeds, so a value here means that a file was created.
    chemin.reset();
}

// Asks where to save, has the file written, then reports the result. Until the file exists, each
// way out leaves both the window open and chemin unchanged.
void DialogueExportComptable::exporter()
{
    const int an = annee->value();
    const int numero_mois = mois->currentIndex() + 1;
    const QDir maison = QDir::home();
    // Suggests the Documents folder when it exists under the home directory, and otherwise the
    // home directory itself.
    const QString dossier = QFileInfo(maison.filePath(QStringLiteral("Documents"))).isDir()
                                ? maison.filePath(QStringLiteral("Documents"))
                                : maison.path();
    const QString propose = QDir::toNativeSeparators(QDir(dossier).filePath(compta::nom_fichier(an, numero_mois)));
    QString choisi = fenetre_principale::choisir_fichier_a_enregistrer(
        this, {QStringLiteral("Enregistrer l'export comptable"), propose, QStringLiteral("Fichier Excel (*.xlsx)")});
    // An empty path means that the user gave up the file choice.
    if (choisi.isEmpty())
        return;
    // The extension is compared in lower case: "mars" becomes "mars.xlsx", while "Mars.XLSX" is
    // kept as typed.
    if (!choisi.toLower().endsWith(QStringLiteral(".xlsx")))
        choisi += QStringLiteral(".xlsx");

    // Declared outside the try block because the summary below needs the figures once the export
    // has succeeded.
    compta::DonneesMois donnees;
    try {
        donnees = compta::exporter(choisi, an, numero_mois);
    } catch (const compta::ErreurAccesRefuse &) {
        // The refused access is caught ahead of the general case because the user can often cure
        // it by closing the file. The window stays open for another attempt.
        QMessageBox::warning(this, QStringLiteral("Fichier ouvert"),
                             QStringLiteral("Impossible d'écrire le fichier : il est peut-être ouvert dans Excel. "
                                            "Fermez-le puis recommencez."));
        return;
    } catch (const std::exception &e) {
        QMessageBox::critical(this, QStringLiteral("Échec de l'export"),
                              QStringLiteral("L'export a échoué :\n") + QString::fromUtf8(e.what()));
        return;
    }
    // Recorded only now that the file has been written, with the extension that may have been
    // added.
    chemin = choisi;

    QString resume = QStringLiteral("Fichier créé :\n") + choisi + QStringLiteral("\n\n")
                     + QString::number(donnees.resume.factures) + QStringLiteral(" facture(s) — ventes HT ")
                     + calculs::formater_montant(donnees.totaux.ventes_ht) + QStringLiteral(", TVA ")
                     + calculs::formater_montant(donnees.totaux.tva_collectee) + QStringLiteral(".");
    // The summary gives only the number of invoiced clients without an ICE and refers to the
    // workbook for the details, which keeps the message short.
    if (!donnees.resume.clients_sans_ice.isEmpty())
        resume += QStringLiteral("\n\n") + QString::number(donnees.resume.clients_sans_ice.size())
                  + QStringLiteral(" client(s) facturé(s) sans ICE : voir l'onglet Récap.");

    QMessageBox boite(QMessageBox::Information, QStringLiteral("Export terminé"), resume, QMessageBox::NoButton, this);
    QPushButton *ouvrir = boite.addButton(QStringLiteral("Ouvrir le fichier"), QMessageBox::AcceptRole);
    boite.addButton(QStringLiteral("OK"), QMessageBox::RejectRole);
    boite.exec();
    // With custom buttons the value returned by exec() is not a standard button code, so the
    // clicked button is compared directly. Closing the box in another way opens nothing.
    if (boite.clickedButton() == ouvrir)
        modele_bouton::_ouvrir(choisi);
    // The export is done whether or not the file is opened, so the window closes as accepted in
    // both cases.
    accept();
}

} // namespace app::ui::dialogue_comptabilite
