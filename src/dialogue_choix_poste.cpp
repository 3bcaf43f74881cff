// Choix du rôle du poste et adresse du poste principal.
#include "dialogue_choix_poste.h"

#include "app/depot_parametres.h"
#include "commun/texte.h"
#include "diagnostic.h"
#include "serveur_reseau.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QVBoxLayout>

#include <optional>

namespace {

// Adresse normalisée du champ ; rien après avoir averti d'un champ vide ou
// d'une adresse refusée.
std::optional<QString> adresse_du_champ(QWidget* parent, const QLineEdit* champ)
{
    // The emptiness test below runs on the cleaned text rather than on the raw field, and that
    // same cleaned text is what gets normalised.
    const QString texte = commun::texte::nettoyer(champ->text());
    if (texte.isEmpty()) {
        QMessageBox::warning(parent, QStringLiteral("Adresse manquante"),
                             QStringLiteral("Indiquez l'adresse du poste principal."));
        return std::nullopt;
    }
    // Only a refused value becomes a warning here; an exception of another type leaves the
    // function and ends in the diagnostic::garde wrapper around the button's slot.
    try {
        return serveur_reseau::normaliser_adresse_serveur(texte);
    } catch (const commun::ErreurValeur& e) {
        QMessageBox::warning(parent, QStringLiteral("Adresse invalide"), e.message());
        return std::nullopt;
    }
}

// « Tester la connexion » : essaie l'adresse tapée et dit ce qu'il en est.
void tester(QWidget* parent, const QLineEdit* champ)
{
    std::pair<bool, QString> resultat;
    {
        // The inner block limits the wait cursor to the attempt itself: the guard restores the
        // normal cursor before a message box opens, and also when tester_adresse throws. Without
        // it the override would stay on the whole application.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        const auto rendre = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
        resultat = serveur_reseau::tester_adresse(champ->text());
    }
    if (resultat.first)
        QMessageBox::information(parent, QStringLiteral("Connexion réussie"), resultat.second);
    else
        QMessageBox::warning(parent, QStringLiteral("Poste principal injoignable"), resultat.second);
}

// The layout is returned without a parent. The caller must add it to the dialog's layout, which is
// what makes the dialog own both the form and the field.
QFormLayout* formulaire_adresse(QLineEdit* champ)
{
    champ->setPlaceholderText(QStringLiteral("ex. 192.168.1.50:8091"));
    auto* formulaire = new QFormLayout;
    formulaire->addRow(QStringLiteral("Adresse du poste principal"), champ);
    return formulaire;
}

QDialogButtonBox* boutons_ok_annuler(QDialog* dialogue, QPushButton*& bouton_tester)
{
    auto* boutons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    // A button with ActionRole triggers neither accepted nor rejected, so testing an address
    // leaves the dialog open. The caller receives the button through the reference and connects it
    // itself.
    bouton_tester = boutons->addButton(QStringLiteral("Tester la connexion"), QDialogButtonBox::ActionRole);
    // Only Cancel is connected here. Each dialog connects accepted to its own valider, because OK
    // must save before it closes anything.
    QObject::connect(boutons, &QDialogButtonBox::rejected, dialogue, &QDialog::reject);
    return boutons;
}

}  // namespace

DialogueChoixPoste::DialogueChoixPoste(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Rôle de ce poste"));
    setMinimumWidth(520);
    auto* explication = new QLabel(QStringLiteral("Ce poste garde-t-il les données, ou se connecte-t-il au poste "
                                                  "qui les garde ?"));
    explication->setWordWrap(true);
    choix_principal = new QRadioButton(QStringLiteral("Ce poste héberge les données (principal)"));
    choix_secondaire = new QRadioButton(QStringLiteral("Ce poste se connecte à un autre poste (secondaire)"));
    // Set before the toggled connection exists, so this default does not call suivre_choix.
    choix_principal->setChecked(true);
    adresse = new QLineEdit;
    auto* formulaire = formulaire_adresse(adresse);
    // Fills bouton_tester, which suivre_choix dereferences; this call must therefore stay ahead of
    // the first suivre_choix().
    boutons = boutons_ok_annuler(this, bouton_tester);

    auto* disposition = new QVBoxLayout(this);
    disposition->addWidget(explication);
    disposition->addWidget(choix_principal);
    disposition->addWidget(choix_secondaire);
    disposition->addLayout(formulaire);
    disposition->addWidget(boutons);

    // L'adresse ne sert qu'à un poste secondaire.
    auto suivre_choix = [this] {
        adresse->setEnabled(choix_secondaire->isChecked());
        bouton_tester->setEnabled(choix_secondaire->isChecked());
    };
    connect(choix_secondaire, &QRadioButton::toggled, this, suivre_choix);
    // toggled fires only on a change, so the initial state has to be applied by hand: the main
    // role is checked, hence the address and its test button start disabled.
    suivre_choix();
    // clicked carries one bool that the lambda does not take: garde tries one argument, then zero,
    // and calls it with none. An exception from the test is reported instead of travelling through
    // Qt's event loop.
    connect(bouton_tester, &QPushButton::clicked, this, diagnostic::garde([this] { tester(this, adresse); }));
    connect(boutons, &QDialogButtonBox::accepted, this, diagnostic::garde([this] { valider(); }));
}

void DialogueChoixPoste::valider()
{
    // The main role needs no address, so the field is not read and a previously stored address is
    // left as it is.
    if (choix_principal->isChecked()) {
        app::depot::definir_mode_poste(QStringLiteral("principal"));
        accept();
        return;
    }
    const auto normalisee = adresse_du_champ(this, adresse);
    // The user has already been warned at this point; returning without accept() keeps the dialog
    // open with the typed text.
    if (!normalisee)
        return;
    // Le mode en dernier : un échec laisse la question ouverte au prochain démarrage.
    app::depot::definir_adresse_poste_principal(*normalisee);
    app::depot::definir_mode_poste(QStringLiteral("secondaire"));
    // Reached only if both writes returned. If one throws, garde reports it and the dialog stays
    // open.
    accept();
}

DialogueAdressePoste::DialogueAdressePoste(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Modifier l'adresse du poste"));
    setMinimumWidth(520);
    auto* explication = new QLabel(QStringLiteral("Indiquez l'adresse réseau du poste principal auquel ce poste doit "
                                                  "se connecter. Cette adresse est utilisée pour la connexion et la "
                                                  "synchronisation."));
    explication->setWordWrap(true);
    // Starts from the stored address, so that confirming without typing submits the current value
    // again.
    adresse = new QLineEdit(app::depot::adresse_poste_principal());
    auto* formulaire = formulaire_adresse(adresse);
    boutons = boutons_ok_annuler(this, bouton_tester);

    auto* disposition = new QVBoxLayout(this);
    disposition->addWidget(explication);
    disposition->addLayout(formulaire);
    disposition->addWidget(boutons);

    connect(bouton_tester, &QPushButton::clicked, this, diagnostic::garde([this] { tester(this, adresse); }));
    connect(boutons, &QDialogButtonBox::accepted, this, diagnostic::garde([this] { valider(); }));
}

void DialogueAdressePoste::valider()
{
    // Goes through the same check as the role dialog, so an empty or refused address is never
    // stored from here either.
    const auto normalisee = adresse_du_champ(this, adresse);
    if (!normalisee)
        return;
    app::depot::definir_adresse_poste_principal(*normalisee);
    // Puts the normalised form back in the field, so code reading adresse after acceptance sees
    // exactly what was stored.
    adresse->setText(*normalisee);
    accept();
}
