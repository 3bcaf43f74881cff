// Comptes des employés, leurs droits et leurs mots de passe ; postes connectés.
#include "dialogue_comptes.h"

#include "app/dates.h"
#include "app/ui/widgets.h"
#include "diagnostic.h"
#include "permissions.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace sr = serveur_reseau;

namespace {

// Pairs of stored key and displayed label. The same table feeds libelle_role and the role combo
// box, whose entries follow this order, so a role added here appears in both.
const QList<std::pair<QString, QString>> ROLES = {
    {permissions::ADMIN, QStringLiteral("Administrateur")},
    {permissions::EMPLOYE, QStringLiteral("Employé")},
    {permissions::LECTURE_SEULE, QStringLiteral("Lecture seule")},
};

// A missing or non-array value gives an empty list, because toArray() then returns an empty array.
// A new account, built from an empty object, therefore starts with no module ticked.
QStringList textes(const QJsonValue& liste)
{
    QStringList t;
    for (const QJsonValue& v : liste.toArray())
        t.append(v.toString());
    return t;
}

// An administrator is shown as having everything without reading acces_modules. For other roles
// the loop runs over permissions::MODULES rather than over the account's keys, so labels keep the
// order of that table and a key it does not contain is not displayed. An account with no module
// gives an empty cell.
QString libelles_modules(const QJsonObject& compte)
{
    if (compte.value(QStringLiteral("role")).toString() == permissions::ADMIN)
        return QStringLiteral("Tout");
    const QStringList cles = textes(compte.value(QStringLiteral("acces_modules")));
    QStringList libelles;
    for (const permissions::Module& m : permissions::MODULES)
        if (cles.contains(m.cle))
            libelles.append(m.libelle);
    return libelles.join(QStringLiteral(", "));
}

// Tableau en lecture seule, une ligne par objet.
void remplir(QTableWidget* table, const QJsonArray& lignes,
             const std::function<QStringList(const QJsonObject&)>& colonnes)
{
    // Adjusts the table to the new list, dropping surplus rows on a reload. Row i shows element i
    // of the array, and compte_choisi relies on this match to get from a row back to its account,
    // so enabling sorting on the table would break it.
    table->setRowCount(int(lignes.size()));
    for (int i = 0; i < lignes.size(); ++i) {
        const QStringList valeurs = colonnes(lignes.at(i).toObject());
        // The position in the returned list is the column number, so colonnes must give its values
        // in the order of the headers. setItem takes ownership of the item and deletes the one it
        // replaces.
        for (int j = 0; j < valeurs.size(); ++j)
            table->setItem(i, j, new QTableWidgetItem(valeurs.at(j)));
    }
}

// Built without a parent; the table belongs to the dialog once it is added to that dialog's
// layout. Whole-row, single selection means the selected cells all share one row, which
// compte_choisi depends on.
QTableWidget* nouvelle_table(const QStringList& entetes)
{
    auto* table = new QTableWidget(0, int(entetes.size()));
    table->setHorizontalHeaderLabels(entetes);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->verticalHeader()->hide();
    table->horizontalHeader()->setStretchLastSection(true);
    return table;
}

void refus(QWidget* parent, const sr::ErreurConnexion& e)
{
    QMessageBox::warning(parent, QStringLiteral("Enregistrement impossible"), e.message());
}

}  // namespace

// A role outside the table is returned unchanged, so an unexpected value from the server stays
// visible in the list instead of becoming an empty cell.
QString libelle_role(const QString& role)
{
    for (const auto& [cle, libelle] : ROLES)
        if (cle == role)
            return libelle;
    return role;
}

// --- Formulaire d'un compte ---

FormulaireCompte::FormulaireCompte(QWidget* parent, Usage u, const QJsonObject& compte,
                                   std::function<void(FormulaireCompte&)> enregistrer)
    : QDialog(parent), usage(u), enregistrer_(std::move(enregistrer))
{
    // Empty for a creation, where the account passed in is an empty object; the title then does
    // not use it.
    const QString nom_compte = compte.value(QStringLiteral("nom_utilisateur")).toString();
    setWindowTitle(usage == Usage::Creation    ? QStringLiteral("Nouveau compte")
                   : usage == Usage::Droits    ? QStringLiteral("Droits de ") + nom_compte
                                               : QStringLiteral("Mot de passe de ") + nom_compte);
    auto* formulaire = new QFormLayout;
    // Each usage builds only the fields it needs: the name for a creation, the passwords except
    // for rights, the role and modules except for a password reset. The save callback must read
    // only the fields of its own usage.
    if (usage == Usage::Creation) {
        nom = new QLineEdit;
        formulaire->addRow(QStringLiteral("Nom d'utilisateur"), nom);
    }
    if (usage != Usage::Droits) {
        mot_de_passe = new QLineEdit;
        mot_de_passe->setEchoMode(QLineEdit::Password);
        confirmation = new QLineEdit;
        confirmation->setEchoMode(QLineEdit::Password);
        formulaire->addRow(QStringLiteral("Mot de passe (provisoire)"), mot_de_passe);
        formulaire->addRow(QStringLiteral("Confirmer le mot de passe"), confirmation);
    }
    auto* disposition = new QVBoxLayout(this);
    disposition->addLayout(formulaire);
    if (usage != Usage::MotDePasse) {
        role = new QComboBox;
        for (const auto& [cle, libelle] : ROLES)
            role->addItem(libelle, cle);
        // The default applies when the account has no role, as in a creation, so a new account is
        // offered as an employee.
        const QString actuel = compte.value(QStringLiteral("role")).toString(permissions::EMPLOYE);
        role->setCurrentIndex(std::max(0, role->findData(actuel)));
        // The form is already placed in the dialog's layout, yet a row added now still lands
        // inside it: the role appears under the name and passwords, above the module grid.
        formulaire->addRow(QStringLiteral("Rôle"), role);

        const QStringList acces = textes(compte.value(QStringLiteral("acces_modules")));
        auto* grille = new QGridLayout;
        for (const permissions::Module& m : permissions::MODULES) {
            auto* case_module = new QCheckBox(m.libelle);
            // The box carries the module's key next to its visible label. modules_choisis reads
            // this property back, so both places must use the same property name.
            case_module->setProperty("cle", m.cle);
            case_module->setChecked(acces.contains(m.cle));
            // The number of boxes already stored is the index of this one, filling rows of three:
            // with 4 boxes stored, the fifth goes to row 1, column 1. The append must come after
            // this line, or each box would shift by one cell.
            grille->addWidget(case_module, int(modules.size()) / 3, int(modules.size()) % 3);
            modules.append(case_module);
        }
        disposition->addWidget(new QLabel(QStringLiteral("Accès (un administrateur a accès à tout) :")));
        disposition->addLayout(grille);
    }
    auto* boutons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    disposition->addWidget(boutons);
    connect(boutons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(boutons, &QDialogButtonBox::accepted, this, diagnostic::garde([this] { valider(); }));
}

// Keys come out in the order the boxes were created. In a password reset no box exists and the
// list is empty.
QStringList FormulaireCompte::modules_choisis() const
{
    QStringList cles;
    for (const QCheckBox* c : modules)
        if (c->isChecked())
            cles.append(c->property("cle").toString());
    return cles;
}

// The role box does not exist in a password reset, hence the test and the empty string. Otherwise
// the result is the key stored as item data, not the label.
QString FormulaireCompte::role_choisi() const
{
    return role ? role->currentData().toString() : QString();
}

void FormulaireCompte::valider()
{
    // Both password fields are created together, so testing one pointer covers the other; for a
    // change of rights they do not exist and the comparison is skipped.
    if (mot_de_passe && mot_de_passe->text() != confirmation->text()) {
        QMessageBox::warning(this, QStringLiteral("Mots de passe différents"),
                             QStringLiteral("Les deux mots de passe ne correspondent pas."));
        return;
    }
    try {
        // The save runs while the form is still open. If the server refuses, the warning is shown
        // and the input remains for another try. Callers can thus take an Accepted result as proof
        // that the callback finished without throwing.
        enregistrer_(*this);
    } catch (const sr::ErreurConnexion& e) {
        refus(this, e);
        return;
    }
    accept();
}

// --- Gestion des comptes ---

DialogueGestionComptes::DialogueGestionComptes(QWidget* parent, std::shared_ptr<sr::Session> session)
    : QDialog(parent), session_(std::move(session))
{
    setWindowTitle(QStringLiteral("Gestion des comptes"));
    resize(860, 420);
    table = nouvelle_table({QStringLiteral("Nom d'utilisateur"), QStringLiteral("Rôle"), QStringLiteral("Accès"),
                            QStringLiteral("Mot de passe provisoire"), QStringLiteral("Créé le")});
    bouton_nouveau = new QPushButton(QStringLiteral("Nouveau compte…"));
    bouton_droits = new QPushButton(QStringLiteral("Modifier les droits…"));
    bouton_mot_de_passe = new QPushButton(QStringLiteral("Réinitialiser le mot de passe…"));
    bouton_supprimer = new QPushButton(QStringLiteral("Supprimer…"));
    bouton_postes = new QPushButton(QStringLiteral("Postes connectés…"));
    bouton_fermer = new QPushButton(QStringLiteral("Fermer"));

    auto* rangee = new QHBoxLayout;
    for (QPushButton* b : {bouton_nouveau, bouton_droits, bouton_mot_de_passe, bouton_supprimer, bouton_postes})
        rangee->addWidget(b);
    // The stretch separates the action buttons on the left from the close button, which stays at
    // the right edge.
    rangee->addStretch(1);
    rangee->addWidget(bouton_fermer);
    auto* disposition = new QVBoxLayout(this);
    disposition->addWidget(table);
    disposition->addLayout(rangee);

    connect(bouton_nouveau, &QPushButton::clicked, this, diagnostic::garde([this] { nouveau_compte(); }));
    connect(bouton_droits, &QPushButton::clicked, this, diagnostic::garde([this] { modifier_droits(); }));
    connect(bouton_mot_de_passe, &QPushButton::clicked, this,
            diagnostic::garde([this] { reinitialiser_mot_de_passe(); }));
    connect(bouton_supprimer, &QPushButton::clicked, this, diagnostic::garde([this] { supprimer(); }));
    connect(bouton_postes, &QPushButton::clicked, this, diagnostic::garde([this] { postes_connectes(); }));
    connect(bouton_fermer, &QPushButton::clicked, this, &QDialog::accept);
    connect(table, &QTableWidget::itemSelectionChanged, this, [this] { suivre_selection(); });

    // Must come last: charger fills the table and then sets the state of three buttons, so all of
    // these widgets have to exist.
    charger();
}

void DialogueGestionComptes::charger()
{
    try {
        comptes = sr::lister_comptes(*session_);
    } catch (const sr::ErreurConnexion& e) {
        // After a failure the list is emptied, and so is the table below: no stale account can be
        // selected and edited.
        comptes = {};
        QMessageBox::warning(this, QStringLiteral("Impossible de charger les comptes"), e.message());
    }
    // comptes is replaced before the table is refilled, and both end up holding the same elements
    // in the same order.
    remplir(table, comptes, [](const QJsonObject& c) {
        // Five values, in the order of the headers given in the constructor. For the creation date
        // only the first ten characters are kept, the length of a YYYY-MM-DD date, before
        // conversion for display.
        return QStringList{c.value(QStringLiteral("nom_utilisateur")).toString(),
                           libelle_role(c.value(QStringLiteral("role")).toString()), libelles_modules(c),
                           c.value(QStringLiteral("mot_de_passe_provisoire")).toBool() ? QStringLiteral("Oui")
                                                                                       : QStringLiteral("Non"),
                           app::dates::vers_affichage(c.value(QStringLiteral("cree_le")).toString().left(10))};
    });
    // Called directly because the selection signal does not fire when nothing was selected, as on
    // the first load; the buttons would otherwise keep their initial enabled state.
    suivre_selection();
}

void DialogueGestionComptes::suivre_selection()
{
    // Only the three actions that work on an existing account depend on the selection; creating an
    // account and listing the workstations remain available.
    const bool choisi = compte_choisi().has_value();
    for (QPushButton* b : {bouton_droits, bouton_mot_de_passe, bouton_supprimer})
        b->setEnabled(choisi);
}

std::optional<QJsonObject> DialogueGestionComptes::compte_choisi() const
{
    const QList<QTableWidgetItem*> choix = table->selectedItems();
    if (choix.isEmpty())
        return std::nullopt;
    // One selected row returns several cells, all with the same row number, so the first is
    // enough.
    const int ligne = choix.first()->row();
    // While charger is refilling the table, comptes already holds the new list and the old rows
    // may still be there, so a row number can be past the end.
    if (ligne < 0 || ligne >= comptes.size())
        return std::nullopt;
    return comptes.at(ligne).toObject();
}

void DialogueGestionComptes::nouveau_compte()
{
    // The callback runs inside exec(), from the form's valider, so capturing this and reading the
    // form's fields is valid: both outlive the call. A connection error goes back to the form,
    // which stays open.
    FormulaireCompte formulaire(this, FormulaireCompte::Usage::Creation, {}, [this](FormulaireCompte& f) {
        sr::creer_compte(*session_, f.nom->text(), f.mot_de_passe->text(), f.role_choisi(), f.modules_choisis());
    });
    if (formulaire.exec() == QDialog::Accepted)
        charger();
}

void DialogueGestionComptes::modifier_droits()
{
    const auto compte = compte_choisi();
    if (!compte)
        return;
    // Copied into the callback, so the change targets the account chosen when the form opened,
    // whatever the selection becomes.
    const qint64 id = compte->value(QStringLiteral("id")).toInteger();
    FormulaireCompte formulaire(this, FormulaireCompte::Usage::Droits, *compte, [this, id](FormulaireCompte& f) {
        sr::modifier_compte(*session_, id, f.role_choisi(), f.modules_choisis());
    });
    if (formulaire.exec() == QDialog::Accepted)
        charger();
}

void DialogueGestionComptes::reinitialiser_mot_de_passe()
{
    const auto compte = compte_choisi();
    if (!compte)
        return;
    const qint64 id = compte->value(QStringLiteral("id")).toInteger();
    // The account passed in only supplies the name in the title here; the callback sends the
    // identifier and the new password.
    FormulaireCompte formulaire(this, FormulaireCompte::Usage::MotDePasse, *compte, [this, id](FormulaireCompte& f) {
        sr::definir_mot_de_passe_compte(*session_, id, f.mot_de_passe->text());
    });
    // The reload also refreshes the provisional password column.
    if (formulaire.exec() == QDialog::Accepted)
        charger();
}

void DialogueGestionComptes::supprimer()
{
    const auto compte = compte_choisi();
    if (!compte)
        return;
    // Taken only for the question; the deletion itself goes by identifier.
    const QString nom = compte->value(QStringLiteral("nom_utilisateur")).toString();
    if (!app::ui::widgets::confirmer(this, QStringLiteral("Supprimer le compte"),
                                     QStringLiteral("Supprimer le compte « ") + nom + QStringLiteral(" » ?"), true))
        return;
    try {
        sr::supprimer_compte(*session_, compte->value(QStringLiteral("id")).toInteger());
    } catch (const sr::ErreurConnexion& e) {
        refus(this, e);
    }
    // Runs after a refusal as well as after a success, so the table shows what the server holds
    // now, for instance when the account had already been removed elsewhere.
    charger();
}

void DialogueGestionComptes::postes_connectes()
{
    QJsonArray postes;
    try {
        postes = sr::lister_postes_connectes(*session_);
    } catch (const sr::ErreurConnexion& e) {
        QMessageBox::warning(this, QStringLiteral("Impossible de charger les postes"), e.message());
        // The list is fetched before the window is built, so a failure shows just the warning and
        // no empty window.
        return;
    }
    QDialog fenetre(this);
    fenetre.setWindowTitle(QStringLiteral("Postes connectés"));
    fenetre.resize(760, 360);
    auto* liste = nouvelle_table({QStringLiteral("Poste"), QStringLiteral("Adresse IP"), QStringLiteral("Utilisateur"),
                                  QStringLiteral("Rôle"), QStringLiteral("Entreprise")});
    // Same filling as for the accounts, with the columns in the order of the headers above.
    remplir(liste, postes, [](const QJsonObject& p) {
        return QStringList{p.value(QStringLiteral("poste_nom")).toString(),
                           p.value(QStringLiteral("adresse_ip")).toString(),
                           p.value(QStringLiteral("nom_utilisateur")).toString(),
                           libelle_role(p.value(QStringLiteral("role")).toString()),
                           p.value(QStringLiteral("entreprise_nom")).toString()};
    });
    auto* note = new QLabel(QStringLiteral("Cette liste correspond aux postes actuellement connectés à CE serveur. "
                                           "L'entreprise affichée permet de distinguer deux entreprises présentes sur "
                                           "le même réseau."));
    note->setWordWrap(true);
    auto* boutons = new QDialogButtonBox(QDialogButtonBox::Close);
    // The Close button has the reject role, so it emits rejected and never accepted.
    connect(boutons, &QDialogButtonBox::rejected, &fenetre, &QDialog::reject);
    auto* disposition = new QVBoxLayout(&fenetre);
    disposition->addWidget(liste);
    disposition->addWidget(note);
    disposition->addWidget(boutons);
    // Blocks until the window closes. The content is a snapshot taken before opening and is not
    // refreshed meanwhile; the widgets go away with fenetre at the end of the method.
    fenetre.exec();
}
