// Provisoire : état de la copie sur clé lu depuis une valeur posée en mémoire.
#include "app/sauvegarde_externe.h"

#include "taches_fond.h"

#include <atomic>

namespace app::sauvegarde_externe {

namespace {

// Keeps one optional copy state in process memory and turns a state into French wording for the
// user. _definir_etat_provisoire writes that slot and etat() reads it back, while message_etat and
// message_barre work only from the EtatCopie they are given. copier_si_necessaire_en_fond reads
// the same slot to decide whether to hand a task to taches_fond.
std::optional<EtatCopie>& etat_pose()
{
    static std::optional<EtatCopie> e;
    return e;
}

QString quand(int jours)
{
    if (jours <= 0)
        return QStringLiteral("aujourd'hui");
    if (jours == 1)
        return QStringLiteral("hier");
    return QStringLiteral("il y a %1 jours").arg(jours);
}

}  // namespace

EtatCopie etat(std::optional<QDate>)
{
    return etat_pose().value_or(EtatCopie{});
}

void _definir_etat_provisoire(const std::optional<EtatCopie>& e)
{
    etat_pose() = e;
}

std::pair<QString, QString> message_etat(const EtatCopie& e)
{
    // The tests run in order: once this one and the next are passed, derniere is known to hold a
    // date and can be dereferenced.
    if (!e.configure)
        return {QStringLiteral("Copie sur clé USB non configurée : Outils > Paramètres."), QStringLiteral("info")};
    if (!e.derniere)
        return {QStringLiteral("⚠ Aucune copie sur clé n'a encore été faite. Branchez la clé "
                               "(Fichier > Copier maintenant sur la clé)."),
                QStringLiteral("alerte")};
    QString texte_derniere = e.derniere->toString(QStringLiteral("dd/MM/yyyy"));
    // Text between single quotes is literal in a Qt date format, so a copy of 5 March 2024 at
    // 14:07 reads "05/03/2024 à 14:07".
    if (e.derniere_datetime)
        texte_derniere += e.derniere_datetime->toString(QStringLiteral(" 'à' HH:mm"));
    const int jours = e.jours.value_or(0);
    if (e.due) {
        // quand() does not fit after "depuis": 9 must give "depuis 9 jours", not "depuis il y a 9
        // jours".
        const QString delai = jours == 1 ? QStringLiteral("hier") : QStringLiteral("%1 jours").arg(jours);
        return {QStringLiteral("⚠ Aucune copie sur clé depuis %1 (dernière : %2). Branchez la clé : "
                               "la copie se fera toute seule.")
                    .arg(delai, texte_derniere),
                QStringLiteral("alerte")};
    }
    return {QStringLiteral("Dernière copie sur clé : %1, %2.").arg(quand(jours), texte_derniere),
            QStringLiteral("ok")};
}

}  // namespace app::sauvegarde_externe

namespace app::sauvegarde_externe {

namespace {

std::atomic<int> g_copies_en_fond{0};

}  // namespace

int _copies_en_fond_provisoires() { return g_copies_en_fond.load(); }

bool copier_si_necessaire_en_fond()
{
    // Counted before the tests, so calls that start no task count too.
    ++g_copies_en_fond;
    bool due = false;
    try {
        due = etat().due;
    } catch (...) {
        // Un état illisible compte pour « pas due ».
    }
    if (!due || taches_fond::en_cours())
        return false;
    // Provisoire : la copie elle-même viendra avec le module des copies externes.
    taches_fond::lancer(QStringLiteral("copie-cle"), [] {});
    return true;
}

QString message_barre(const EtatCopie& e)
{
    if (!e.configure || !e.due)
        return QString();
    if (!e.derniere)
        return QStringLiteral("⚠ Aucune copie sur clé");
    return QStringLiteral("⚠ Copie sur clé en retard (%1 j)").arg(e.jours.value_or(0));
}

}  // namespace app::sauvegarde_externe
