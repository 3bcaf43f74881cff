/*
 * Shows the state of the update in a status bar label and turns clicks on its links into calls to
 * the update module. The label keeps no update state of its own: each refresh has texte_barre
 * rebuild the text from that module, after a notifier signal or a link click, and an empty text
 * hides the label. The "tavu:" targets that texte_barre writes into the links are the strings
 * _lien compares, so both sides must change together.
 */
#include "app/ui/maj_barre.h"

#include "app/mise_a_jour.h"
#include "app/ui/ecran_bienvenue.h"
#include "diagnostic.h"

#include <QMainWindow>
#include <QMessageBox>
#include <QStatusBar>

namespace app::ui::maj_barre {

namespace maj = app::mise_a_jour;

namespace {

// Both arguments go into the markup as they are, so callers must pass text that is already valid
// HTML.
QString lien(const QString& cible, const QString& libelle)
{
    return QStringLiteral("<a ") + STYLE_LIEN + QStringLiteral(" href=\"") + cible + QStringLiteral("\">") + libelle +
           QStringLiteral("</a>");
}

QString texte_de(const commun::Enregistrement& e, const QString& cle) { return commun::texte_valeur(e.valeur(cle)); }

}  // namespace

BarreMiseAJour::BarreMiseAJour(QWidget* parent) : QLabel(parent)
{
    setTextFormat(Qt::RichText);
    // With external links off, QLabel emits linkActivated instead of handing the address to the
    // system; _lien depends on that signal.
    setOpenExternalLinks(false);
    connect(this, &QLabel::linkActivated, this, diagnostic::garde([this](const QString& cible) { _lien(cible); }));
    setContentsMargins(6, 0, 10, 0);
    hide();
    // La barre sert de contexte : signaux en file depuis les fils de fond,
    // coupés quand elle disparaît avec sa fenêtre.
    maj::_Notifieur* porte_voix = maj::notifieur();
    connect(porte_voix, &maj::_Notifieur::trouvee, this, [this] { actualiser(); });
    connect(porte_voix, &maj::_Notifieur::prete, this, [this] { actualiser(); });
    connect(porte_voix, &maj::_Notifieur::progression, this, [this] { actualiser(); });
    // Picks up a state reached before this window existed, for which no signal will come.
    actualiser();
}

void BarreMiseAJour::actualiser()
{
    const QString texte = texte_barre();
    setText(texte);
    setVisible(!texte.isEmpty());
}

void BarreMiseAJour::_lien(const QString& cible)
{
    if (cible == QLatin1String("tavu:fermeture")) {
        // Looked up again at click time, because the displayed text may be older than the current
        // state; without an installer the version passed on is empty.
        const std::optional<commun::Enregistrement> pret = maj::installateur_pret();
        const QString version = pret ? texte_de(*pret, QStringLiteral("version")) : QString();
        const auto [permis, raison] = maj::autorisation_poste(version);
        if (!permis)
            QMessageBox::information(this, QStringLiteral("Mise à jour"), raison);
        else
            maj::demander_installation(QStringLiteral("fermeture"));
    } else if (cible == QLatin1String("tavu:annuler")) {
        maj::annuler_demande();
    } else if (cible == QLatin1String("tavu:reessayer")) {
        maj::reessayer();
    }
    // Runs after each branch, a refusal included, so the text follows the click without waiting
    // for a signal.
    actualiser();
}

QString texte_barre()
{
    // Tested before the download state, so a ready installer takes precedence over progress or a
    // failure.
    if (const std::optional<commun::Enregistrement> pret = maj::installateur_pret()) {
        const QString version = texte_de(*pret, QStringLiteral("version"));
        const std::optional<commun::Enregistrement> demande = maj::demande_en_cours();
        const QString quand = demande ? texte_de(*demande, QStringLiteral("quand")) : QString();
        // Both values announce the installation at closing and offer to cancel; with no request,
        // or another value, the link to request it is shown instead.
        if (quand == QLatin1String("fermeture") || quand == QLatin1String("maintenant"))
            return QStringLiteral("✔ La mise à jour ") + version +
                   QStringLiteral(" s'installera à la fermeture de TavuGestion. ") +
                   lien(QStringLiteral("tavu:annuler"), QStringLiteral("Annuler"));
        return QStringLiteral("✔ Mise à jour ") + version + QStringLiteral(" prête : ") +
               lien(QStringLiteral("tavu:fermeture"), QStringLiteral("Installer à la fermeture")) +
               QStringLiteral(" (ou « Installer maintenant » sur l'écran d'accueil)");
    }
    const std::optional<commun::Enregistrement> etat = maj::etat_telechargement();
    if (!etat)
        return {};
    const QString version = texte_de(*etat, QStringLiteral("version"));
    if (texte_de(*etat, QStringLiteral("etat")) == QLatin1String("echec"))
        return QStringLiteral("⚠ Mise à jour ") + version + QStringLiteral(" : le téléchargement n'a pas abouti (") +
               texte_de(*etat, QStringLiteral("erreur")) + QStringLiteral("). ") +
               lien(QStringLiteral("tavu:reessayer"), QStringLiteral("Réessayer"));
    QString progression = ecran_bienvenue::texte_progression(etat);
    // The line already begins with "Mise à jour" and the version, so the long wording is
    // shortened; a text without that exact wording is left unchanged.
    progression.replace(QStringLiteral("Téléchargement de la mise à jour…"), QStringLiteral("téléchargement…"));
    return QStringLiteral("⬇ Mise à jour ") + version + QStringLiteral(" : ") + progression;
}

BarreMiseAJour* installer(QMainWindow* fenetre)
{
    auto* barre = new BarreMiseAJour(fenetre);
    fenetre->statusBar()->addWidget(barre, 1);
    return barre;
}

}  // namespace app::ui::maj_barre
