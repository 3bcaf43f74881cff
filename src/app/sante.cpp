/*
 * Works out three indicators telling whether the backups are recent enough. The one for the PC
 * comes from the file dates of the local archives, while USB and Google Drive share one template
 * that reads the state of their own module. Read failures become a colour and a text instead of an
 * exception, so one broken source doesn't hide the others. Nothing is cached: each call looks
 * again, and the only shared state is the flag that simulates a failed read.
 */
#include "app/sante.h"

#include "app/sauvegarde_drive.h"
#include "app/sauvegarde_externe.h"
#include "sauvegarde_commune.h"

#include <QFileInfo>

#include <atomic>
#include <cmath>
#include <stdexcept>

namespace app::sante {

namespace {

std::atomic<bool> g_lecture_en_echec{false};

const QString VERT = QStringLiteral("vert");
const QString ROUGE = QStringLiteral("rouge");
const QString GRIS = QStringLiteral("gris");

// Dernière modification parmi les archives du PC ; rien sans archive lisible.
std::optional<QDateTime> derniere_archive()
{
    std::optional<QDateTime> plus_recente;
    try {
        for (const QString& chemin : sauvegarde_commune::lister()) {
            const QFileInfo info(chemin);
            // An archive may disappear between the listing and this point; it is then skipped.
            if (!info.exists())
                continue;
            const QDateTime moment = info.lastModified();
            if (moment.isValid() && (!plus_recente || moment > *plus_recente))
                plus_recente = moment;
        }
    } catch (const std::exception&) {
        // A failed listing drops even the dates already found, and _etat_pc then shows red.
        return std::nullopt;
    }
    return plus_recente;
}

// Starts grey and leaves that state only once a configured copy has been read. A configured copy
// with no date is red, and otherwise en_retard decides between red and green. The two modules have
// different state types, hence the template and the function pointers.
template <typename Etat>
Voyant voyant_copie(const QString& cle, const QString& titre, Etat (*lire)(std::optional<QDate>),
                    bool (*en_retard)(const Etat&))
{
    Voyant v{cle, titre, std::nullopt, GRIS, QStringLiteral("non configurée")};
    std::optional<Etat> e;
    try {
        // Thrown inside the try, so the simulated failure takes the same path as a real one.
        if (g_lecture_en_echec)
            throw std::runtime_error("lecture de l'état impossible");
        e = lire(std::nullopt);
    } catch (const std::exception&) {
        return v;
    }
    if (!e->configure)
        return v;
    if (!e->derniere_datetime) {
        v.etat = ROUGE;
        v.detail = QStringLiteral("aucune copie encore faite");
        return v;
    }
    v.datetime = e->derniere_datetime;
    const bool retard = en_retard(*e);
    v.etat = retard ? ROUGE : VERT;
    v.detail = retard ? QStringLiteral("copie en retard") : QString();
    return v;
}

}  // namespace

void _definir_lecture_en_echec_de_test(bool echec) { g_lecture_en_echec = echec; }

QString horodatage_affiche(const std::optional<QDateTime>& dt)
{
    if (!dt)
        return QStringLiteral("jamais");
    return dt->toString(QStringLiteral("dd/MM/yyyy 'à' HH:mm"));
}

// Starts red with « aucune copie trouvée », which stands if no archive is found.
Voyant _etat_pc()
{
    Voyant v{QStringLiteral("pc"), QStringLiteral("Dernière copie sur le PC"), derniere_archive(), ROUGE,
             QStringLiteral("aucune copie trouvée")};
    if (!v.datetime)
        return v;
    // Jours entiers arrondis vers le bas : un moment futur donne un âge négatif.
    const qint64 secondes = v.datetime->secsTo(QDateTime::currentDateTime());
    // An archive 2 days and 23 hours old is 255600 s, or 2.96 days, and floors to 2: still green.
    // At 259200 s the age is 3 and the indicator turns red. An archive dated one hour ahead gives
    // -1, also green.
    const qint64 age = static_cast<qint64>(std::floor(static_cast<double>(secondes) / 86400.0));
    if (age <= JOURS_PC_OK) {
        v.etat = VERT;
        v.detail.clear();
    } else {
        v.detail = QStringLiteral("rien depuis %1 jours").arg(age);
    }
    return v;
}

// Late here means that a copy is due; the Drive indicator reads en_retard instead.
Voyant _etat_usb()
{
    return voyant_copie<sauvegarde_externe::EtatCopie>(
        QStringLiteral("usb"), QStringLiteral("Dernière copie sur clé USB"), &sauvegarde_externe::etat,
        [](const sauvegarde_externe::EtatCopie& e) { return e.due; });
}

Voyant _etat_drive()
{
    return voyant_copie<sauvegarde_drive::EtatCopie>(
        QStringLiteral("drive"), QStringLiteral("Dernière copie sur Google Drive"), &sauvegarde_drive::etat,
        [](const sauvegarde_drive::EtatCopie& e) { return e.en_retard; });
}

QList<Voyant> etats()
{
    return {_etat_pc(), _etat_usb(), _etat_drive()};
}

}  // namespace app::sante
