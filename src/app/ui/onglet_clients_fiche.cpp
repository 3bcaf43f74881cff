/*
 * Builds the form used to create or edit a client, and checks the name before letting it close as
 * accepted. The presence of a record decides the mode: it sets the title, triggers the prefilling
 * and later exempts that client from the duplicate check. Saving goes through enregistrer, which
 * either keeps the form open with a message or accepts it. The caller then reads valeurs() and
 * does the writing itself, since the form only queries the depot.
 */
#include "app/ui/onglet_clients.h"

#include "app/calculs.h"
#include "app/config.h"
#include "app/depot_clients.h"
#include "app/depot_listes.h"
#include "app/ui/widgets.h"
#include "commun/texte.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace app::ui::onglet_clients {

using commun::Enregistrement;

namespace {

QString texte_de(const Enregistrement &ligne, const QString &cle)
{
    return ligne.valeur(cle).toString();
}

// Both starting amounts share these settings: two decimals, the currency as suffix, and a range
// that is the same on both sides of zero, so a negative amount can be entered. The field has no
// parent yet; it gets one when added to the form's layout.
widgets::ChampDecimal *champ_depart()
{
    auto *champ = new widgets::ChampDecimal;
    champ->setLocale(QLocale(QLocale::French, QLocale::France));
    champ->setRange(-99999999.0, 99999999.0);
    champ->setDecimals(2);
    champ->setSuffix(QStringLiteral(" ") + config::DEVISE);
    champ->setValue(0.0);
    return champ;
}

} // namespace

// The record is copied into the member client before the body runs, so the tests below and
// enregistrer work on the dialog's own copy and not on the caller's object.
DialogueClient::DialogueClient(QWidget *parent, const std::optional<Enregistrement> &client_a_modifier)
    : QDialog(parent), client(client_a_modifier)
{
    setWindowTitle(client ? QStringLiteral("Modifier le client") : QStringLiteral("Nouveau client"));
    setMinimumWidth(460);

    nom = new QLineEdit;
    nom->setPlaceholderText(QStringLiteral("Nom ou raison sociale"));
    code_client = new QLineEdit;
    code_client->setPlaceholderText(QStringLiteral("Optionnel — affiché sur les factures"));
    ville = new QComboBox;
    // Editable, so a city missing from the list can be typed. The empty first entry keeps a new
    // form from proposing a city by default.
    ville->setEditable(true);
    ville->addItem(QString());
    ville->addItems(depot::valeurs_liste(QStringLiteral("ville")));
    commercial = new QComboBox;
    // Here the choice is limited to the list, and the empty first entry stands for no commercial.
    commercial->setEditable(false);
    commercial->addItem(QString());
    commercial->addItems(depot::commerciaux());
    commercial->setToolTip(QStringLiteral("Les commerciaux se gèrent dans Outils > Paramètres."));
    telephone = new QLineEdit;
    adresse = new QLineEdit;
    ice = new QLineEdit;
    ice->setPlaceholderText(QStringLiteral("Identifiant commun de l'entreprise (15 chiffres) — optionnel"));
    identifiant_fiscal = new QLineEdit;
    identifiant_fiscal->setPlaceholderText(QStringLiteral("Optionnel"));
    notes = new QPlainTextEdit;
    notes->setFixedHeight(80);

    auto *formulaire = new QFormLayout;
    formulaire->setSpacing(10);
    formulaire->addRow(QStringLiteral("Nom"), nom);
    formulaire->addRow(QStringLiteral("Code client"), code_client);
    formulaire->addRow(QStringLiteral("Ville"), ville);
    formulaire->addRow(QStringLiteral("Téléphone"), telephone);
    formulaire->addRow(QStringLiteral("Adresse"), adresse);
    formulaire->addRow(QStringLiteral("ICE"), ice);
    formulaire->addRow(QStringLiteral("IF (identifiant fiscal)"), identifiant_fiscal);
    formulaire->addRow(QStringLiteral("Commercial"), commercial);
    formulaire->addRow(QStringLiteral("Notes"), notes);

    solde_initial = champ_depart();
    instance_initiale = champ_depart();
    auto *groupe = new QGroupBox(QStringLiteral("Solde de départ (optionnel)"));
    // Given groupe as parent, the layout installs itself in the box, and the fields added below
    // become its children.
    auto *depart = new QFormLayout(groupe);
    depart->addRow(QStringLiteral("Solde initial"), solde_initial);
    depart->addRow(QStringLiteral("Instance initiale"), instance_initiale);
    auto *aide = new QLabel(QStringLiteral(
        "À remplir uniquement pour reprendre un client déjà existant sur papier, sans ressaisir tout son "
        "historique. Laissez à 0 pour un nouveau client normal."));
    aide->setWordWrap(true);
    depart->addRow(QString(), aide);

    auto *boutons = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Cancel);
    QPushButton *bouton_enregistrer = boutons->button(QDialogButtonBox::Save);
    bouton_enregistrer->setText(QStringLiteral("Enregistrer"));
    bouton_enregistrer->setProperty("role", QStringLiteral("primaire"));
    boutons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Annuler"));
    // Connected to enregistrer rather than accept(), so a refused name leaves the form open with
    // what was typed.
    connect(boutons, &QDialogButtonBox::accepted, this, &DialogueClient::enregistrer);
    connect(boutons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *disposition = new QVBoxLayout(this);
    disposition->addLayout(formulaire);
    disposition->addWidget(groupe);
    disposition->addWidget(boutons);

    if (client)
        _remplir(*client);

    // Tailles prises avec le style en vigueur : l'aide de l'ICE se lit en entier, et
    // la hauteur minimale compte l'aide à la ligne du solde de départ (sa hauteur
    // dépend de la largeur), pour que rien ne se chevauche.
    ensurePolished();
    // The text is measured in the field's own font, then 24 pixels are added: a hint 400 pixels
    // wide gives a minimum of 424.
    ice->setMinimumWidth(ice->fontMetrics().horizontalAdvance(ice->placeholderText()) + 24);
    // Comes after the ICE field's minimum, which counts in the layout's width. If the layout needs
    // 520, 520 wins over the 460 set above; if it needs 430, 460 stays. The height is then
    // computed for that width.
    const int largeur = std::max(minimumWidth(), disposition->totalMinimumSize().width());
    setMinimumSize(largeur, disposition->totalHeightForWidth(largeur));
}

// Runs at the end of construction, when the fields and their lists exist. It reads the same keys
// that valeurs() writes, so a field added to one must be added to the other or editing would lose
// it.
void DialogueClient::_remplir(const Enregistrement &ligne)
{
    nom->setText(texte_de(ligne, QStringLiteral("nom")));
    code_client->setText(texte_de(ligne, QStringLiteral("code_client")));
    // On an editable list this sets the text even if no entry matches, so a city that is no longer
    // offered is kept.
    ville->setCurrentText(texte_de(ligne, QStringLiteral("ville")));
    telephone->setText(texte_de(ligne, QStringLiteral("telephone")));
    adresse->setText(texte_de(ligne, QStringLiteral("adresse")));
    // The record may come without this key, and the same goes for the tax identifier below; the
    // field is then left empty.
    ice->setText(ligne.contient(QStringLiteral("ice")) ? texte_de(ligne, QStringLiteral("ice")) : QString());
    identifiant_fiscal->setText(ligne.contient(QStringLiteral("identifiant_fiscal"))
                                    ? texte_de(ligne, QStringLiteral("identifiant_fiscal"))
                                    : QString());
    // Un commercial qui n'est plus proposé reste affiché et revient tel quel
    const QString nom_commercial = commun::texte::nettoyer(texte_de(ligne, QStringLiteral("commercial")));
    // With the entries "", "A" and "B" and a record holding "C", findText gives -1, "C" is added
    // at index 3 and the next line selects it. Without this, the selection would be -1 and saving
    // would erase the name.
    if (!nom_commercial.isEmpty() && commercial->findText(nom_commercial, Qt::MatchExactly | Qt::MatchCaseSensitive) < 0)
        commercial->addItem(nom_commercial);
    // An empty name matches the empty first entry, which shows no commercial.
    commercial->setCurrentIndex(commercial->findText(nom_commercial, Qt::MatchExactly | Qt::MatchCaseSensitive));
    notes->setPlainText(texte_de(ligne, QStringLiteral("notes")));
    solde_initial->setValue(calculs::nombre(ligne.valeur(QStringLiteral("solde_initial"))));
    instance_initiale->setValue(calculs::nombre(ligne.valeur(QStringLiteral("instance_initiale"))));
}

// Carries neither the id nor the "actif" state: the caller supplies the id when editing. Texts are
// returned without cleaning and the two starting amounts as numbers.
Enregistrement DialogueClient::valeurs() const
{
    return Enregistrement{
        {QStringLiteral("nom"), nom->text()},
        {QStringLiteral("code_client"), code_client->text()},
        {QStringLiteral("ville"), ville->currentText()},
        {QStringLiteral("telephone"), telephone->text()},
        {QStringLiteral("adresse"), adresse->text()},
        {QStringLiteral("ice"), ice->text()},
        {QStringLiteral("identifiant_fiscal"), identifiant_fiscal->text()},
        {QStringLiteral("commercial"), commercial->currentText()},
        {QStringLiteral("notes"), notes->toPlainText()},
        {QStringLiteral("solde_initial"), solde_initial->value()},
        {QStringLiteral("instance_initiale"), instance_initiale->value()},
    };
}

// Checks the cheap condition first, then asks the depot. Either refusal puts the focus back on the
// name and returns without closing.
void DialogueClient::enregistrer()
{
    // The cleaned name serves the checks and the message; the field itself is not changed.
    const QString nom_tape = commun::texte::nettoyer(nom->text());
    if (nom_tape.isEmpty()) {
        QMessageBox::warning(this, QStringLiteral("Nom manquant"),
                             QStringLiteral("Saisissez le nom du client pour enregistrer la fiche."));
        nom->setFocus();
        return;
    }
    // Stays empty for a new client, so any holder of the name blocks it. When editing client 7, 7
    // is passed as the exception; otherwise saving with an unchanged name would collide with the
    // client itself.
    std::optional<qint64> sauf_id;
    if (client)
        sauf_id = client->valeur(QStringLiteral("id")).toLongLong();
    if (const auto existant = depot::client_par_nom(nom_tape, sauf_id)) {
        QString message = QStringLiteral("Un client nommé « ") + nom_tape +
                          QStringLiteral(" » existe déjà.\nChoisissez un nom différent.");
        // An archived holder does not appear in the list while the box is unticked, so the message
        // says where to find it.
        if (existant->valeur(QStringLiteral("actif")).toLongLong() == 0)
            message += QStringLiteral("\n\nCe client est archivé : cochez « Afficher les archivés » dans la "
                                      "liste, puis réactivez-le.");
        QMessageBox::warning(this, QStringLiteral("Nom déjà utilisé"), message);
        nom->setFocus();
        return;
    }
    // Reached only when both checks pass. It makes exec() return Accepted, the result the page
    // waits for before writing.
    accept();
}

} // namespace app::ui::onglet_clients
