/*
 * Lets the user save an example Excel file for an import, then offers to open it. A click on the
 * button leads to telecharger, which asks for a path, has the template written there and, if the
 * user agrees, passes the path to _ouvrir. Opening goes through a single replaceable action shared
 * by the whole process. A write failure is shown to the user, while an exception during opening
 * only goes to the trace.
 */
#include "app/ui/modele_bouton.h"

#include "app/modeles_import.h"
#include "diagnostic.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>

#include <exception>

namespace app::ui::modele_bouton {

namespace {

bool ouvrir_systeme(const QString& chemin_natif)
{
    return QDesktopServices::openUrl(QUrl::fromLocalFile(chemin_natif));
}

// The static is built on first use, so it does not depend on the initialisation order of other
// files; returning a reference lets definir_action_ouvrir replace it.
ActionOuvrir& action_ouvrir()
{
    static ActionOuvrir action = ouvrir_systeme;
    return action;
}

// Rethrowing is what gives access to the exception's type again. `erreur` must not be null;
// anything not derived from std::exception gets the fixed text.
QString message_echec(std::exception_ptr erreur)
{
    try {
        std::rethrow_exception(erreur);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("erreur inconnue");
    }
}

}  // namespace

QPushButton* creer_bouton(QWidget* parent, const QString& type_modele, const QString& texte)
{
    auto* bouton = new QPushButton(texte);
    bouton->setToolTip(QStringLiteral("Enregistre un fichier Excel d'exemple, avec les bonnes colonnes et "
                                      "quelques lignes à remplacer par vos données."));
    // The type is copied, but `parent` is kept as a plain pointer and must still exist when the
    // button is clicked.
    QObject::connect(bouton, &QPushButton::clicked, bouton, [parent, type_modele] {
        diagnostic::garder([&] { telecharger(parent, type_modele); });
    });
    return bouton;
}

void telecharger(QWidget* parent, const QString& type_modele)
{
    // Un type inconnu échoue ici, hors du rapport à l'utilisateur.
    const QString nom = app::modeles_import::nom_fichier(type_modele);
    QString chemin = QFileDialog::getSaveFileName(parent, QStringLiteral("Enregistrer le modèle"), nom,
                                                  QStringLiteral("Fichier Excel (*.xlsx)"));
    if (chemin.isEmpty()) return;
    // "stock" becomes "stock.xlsx", while "stock.XLSX" stays as typed.
    if (!chemin.endsWith(QStringLiteral(".xlsx"), Qt::CaseInsensitive)) chemin += QStringLiteral(".xlsx");
    try {
        app::modeles_import::ecrire(type_modele, chemin);
    } catch (...) {
        QMessageBox::warning(parent, QStringLiteral("Modèle"),
                             QStringLiteral("Impossible de créer le modèle : ") + message_echec(std::current_exception()));
        // Stops here so that a file that could not be written is not offered for opening.
        return;
    }
    const auto reponse = QMessageBox::question(
        parent, QStringLiteral("Modèle enregistré"),
        QStringLiteral("Le modèle a été enregistré :\n%1\n\nVoulez-vous l'ouvrir dans Excel ?").arg(chemin),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
    if (reponse == QMessageBox::Yes) _ouvrir(chemin);
}

void _ouvrir(const QString& chemin)
{
    try {
        action_ouvrir()(QDir::toNativeSeparators(chemin));
    } catch (const std::exception& e) {
        // Un échec d'ouverture est sans suite pour l'utilisateur ; on le garde au journal.
        diagnostic::ajouter_ligne_trace(QByteArray("Ouverture du modèle impossible : ") + e.what());
    }
}

void definir_action_ouvrir(ActionOuvrir action)
{
    // An empty action restores the system one, since calling an empty std::function would throw.
    action_ouvrir() = action ? std::move(action) : ActionOuvrir(ouvrir_systeme);
}

}  // namespace app::ui::modele_bouton
