#include "app/ui/sauvegarde_ui.h"

#include "app/sauvegarde_drive.h"
#include "app/sauvegarde_externe.h"
#include "fenetres_gardees.h"

#include <QStatusBar>
#include <QTimer>

#include <algorithm>
#include <functional>

namespace app::ui::sauvegarde_ui {

namespace {

constexpr int DUREE_SUCCES_MS = 10000;
constexpr int DUREE_ECHEC_MS = 60000;
constexpr int PERIODE_RESULTAT_MS = 3000;
constexpr int DELAI_APRES_LANCEMENT_MS = 1500;

struct CopieRapportee {
    std::function<std::optional<sauvegarde_externe::ResultatCopie>()> prendre;
    QString nom;
    QStringList codes_tus;
};

const QList<CopieRapportee> &copies_rapportees()
{
    static const QList<CopieRapportee> copies = {
        {sauvegarde_externe::prendre_resultat_auto, QStringLiteral("la clé USB"),
         {QStringLiteral("cle_absente"), QStringLiteral("non_configure")}},
        {sauvegarde_drive::prendre_resultat_auto, QStringLiteral("Google Drive"),
         {QStringLiteral("dossier_absent"), QStringLiteral("non_configure")}},
    };
    return copies;
}

void verifier_plus_tard(fenetres_gardees::FenetreGardee *fenetre, int delai_ms)
{
    // Une minuterie nommée, enfant de la fenêtre : elle part avec elle.
    auto *coup = new QTimer(fenetre);
    coup->setObjectName(QStringLiteral("_verification_copie"));
    coup->setSingleShot(true);
    coup->setInterval(delai_ms);
    QObject::connect(coup, &QTimer::timeout, fenetre, [fenetre, coup] {
        coup->deleteLater();
        _verifier_resultat(fenetre);
    });
    coup->start();
}

} // namespace

void installer_copie_automatique(fenetres_gardees::FenetreGardee *fenetre, int toutes_les_secondes)
{
    auto *copie = new QTimer(fenetre);
    copie->setObjectName(QStringLiteral("_minuterie_copie_cle"));
    copie->setInterval(toutes_les_secondes * 1000);
    QObject::connect(copie, &QTimer::timeout, fenetre, [fenetre] { _lancer(fenetre); });
    copie->start();

    auto *resultat = new QTimer(fenetre);
    resultat->setObjectName(QStringLiteral("_minuterie_resultat_cle"));
    resultat->setInterval(PERIODE_RESULTAT_MS);
    QObject::connect(resultat, &QTimer::timeout, fenetre, [fenetre] { _verifier_resultat(fenetre); });
    resultat->start();

    verifier_plus_tard(fenetre, 0);
}

void _lancer(fenetres_gardees::FenetreGardee *fenetre)
{
    if (fenetre->_en_pause)
        return;
    if (sauvegarde_externe::copier_si_necessaire_en_fond())
        verifier_plus_tard(fenetre, DELAI_APRES_LANCEMENT_MS);
}

void _verifier_resultat(fenetres_gardees::FenetreGardee *fenetre)
{
    QStringList textes;
    int duree = 0;
    for (const CopieRapportee &copie : copies_rapportees()) {
        const auto r = copie.prendre();
        if (!r)
            continue;
        if (r->ok) {
            textes << QStringLiteral("Copie automatique sur ") + copie.nom + QStringLiteral(" effectuée.");
            duree = std::max(duree, DUREE_SUCCES_MS);
        } else if (!copie.codes_tus.contains(r->code)) {
            textes << QStringLiteral("⚠ ") + (r->message.isEmpty()
                                                  ? QStringLiteral("Copie sur ") + copie.nom + QStringLiteral(" impossible.")
                                                  : r->message);
            duree = DUREE_ECHEC_MS;
        }
    }
    if (textes.isEmpty())
        return;
    try {
        fenetre->mettre_a_jour_copie();
    } catch (const std::exception &) {
        // Le rappel restera l'ancien ; le compte rendu de la copie passe quand même.
    }
    fenetre->statusBar()->showMessage(textes.join(QStringLiteral("   ")), duree);
}

} // namespace app::ui::sauvegarde_ui
