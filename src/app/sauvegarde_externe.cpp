// Copie sur clé USB : réglages du poste, état de la copie et ses textes.
#include "app/sauvegarde_externe.h"

#include "app/config.h"
#include "app/sauvegarde_drive.h"
#include "app/sauvegarde_externe_interne.h"
#include "commun/dossiers.h"
#include "taches_fond.h"


namespace app::sauvegarde_externe {

namespace in = interne;

namespace {

QString quand(int jours)
{
    if (jours <= 0)
        return QStringLiteral("aujourd'hui");
    if (jours == 1)
        return QStringLiteral("hier");
    return QStringLiteral("il y a %1 jours").arg(jours);
}

}  // namespace

const QList<std::pair<QString, QJsonValue>>& REGLAGES_DEFAUT()
{
    static const QList<std::pair<QString, QJsonValue>> defauts = {
        {QStringLiteral("usb_actif"), false},
        {QStringLiteral("usb_identifiant"), QString()},
        {QStringLiteral("usb_relatif"), QString()},
        {QStringLiteral("usb_dernier_chemin"), QString()},
        {QStringLiteral("usb_derniere_copie"), QString()},
        {QStringLiteral("usb_intervalle_jours"), INTERVALLE_DEFAUT},
        {QStringLiteral("usb_nb_copies"), NB_COPIES_DEFAUT},
    };
    return defauts;
}

QString _fichier_reglages()
{
    return commun::dossiers::joindre(config::DOSSIER_DONNEES(), NOM_REGLAGES);
}

Reglages charger_reglages()
{
    return in::charger(_fichier_reglages(), REGLAGES_DEFAUT());
}

void enregistrer_reglages(const Reglages& reglages)
{
    in::enregistrer(_fichier_reglages(), REGLAGES_DEFAUT(), reglages);
}

Reglages definir_options(std::optional<bool> actif, std::optional<int> intervalle, std::optional<int> nb_copies)
{
    return in::modifier(_fichier_reglages(), REGLAGES_DEFAUT(), [&](Reglages& r) {
        if (actif)
            r.insert(QStringLiteral("usb_actif"), *actif);
        if (intervalle)
            r.insert(QStringLiteral("usb_intervalle_jours"), std::max(1, *intervalle));
        if (nb_copies)
            r.insert(QStringLiteral("usb_nb_copies"), std::max(NB_COPIES_MIN, *nb_copies));
    });
}

void _noter_copie(const QDateTime& moment, const QString& chemin)
{
    in::modifier(_fichier_reglages(), REGLAGES_DEFAUT(), [&](Reglages& r) {
        r.insert(QStringLiteral("usb_derniere_copie"), moment.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss")));
        r.insert(QStringLiteral("usb_dernier_chemin"), chemin);
    });
}

EtatCopie etat(std::optional<QDate> aujourdhui)
{
    const Reglages r = charger_reglages();
    const QDate jour = aujourdhui.value_or(QDate::currentDate());
    EtatCopie e;
    e.configure = r.value(QStringLiteral("usb_actif")).toBool(false) &&
                  !r.value(QStringLiteral("usb_identifiant")).toString().isEmpty();
    e.derniere_datetime = in::lire_moment(r.value(QStringLiteral("usb_derniere_copie")).toString());
    if (e.derniere_datetime) {
        e.derniere = e.derniere_datetime->date();
        e.jours = in::jours_entre(*e.derniere, jour);
    }
    e.intervalle = in::entier(r, QStringLiteral("usb_intervalle_jours"), INTERVALLE_DEFAUT);
    e.nb_copies = in::entier(r, QStringLiteral("usb_nb_copies"), NB_COPIES_DEFAUT);
    e.due = e.configure && (!e.derniere || *e.jours >= e.intervalle);
    return e;
}

std::pair<QString, QString> message_etat(const EtatCopie& e)
{
    if (!e.configure)
        return {QStringLiteral("Copie sur clé USB non configurée : Outils > Paramètres."), QStringLiteral("info")};
    if (!e.derniere)
        return {QStringLiteral("⚠ Aucune copie sur clé n'a encore été faite. Branchez la clé "
                               "(Fichier > Copier maintenant sur la clé)."),
                QStringLiteral("alerte")};
    QString texte_derniere = e.derniere->toString(QStringLiteral("dd/MM/yyyy"));
    if (e.derniere_datetime)
        texte_derniere += e.derniere_datetime->toString(QStringLiteral(" 'à' HH:mm"));
    const int jours = e.jours.value_or(0);
    if (e.due) {
        const QString delai = jours == 1 ? QStringLiteral("hier") : QStringLiteral("%1 jours").arg(jours);
        return {QStringLiteral("⚠ Aucune copie sur clé depuis %1 (dernière : %2). Branchez la clé : "
                               "la copie se fera toute seule.")
                    .arg(delai, texte_derniere),
                QStringLiteral("alerte")};
    }
    return {QStringLiteral("Dernière copie sur clé : %1, %2.").arg(quand(jours), texte_derniere),
            QStringLiteral("ok")};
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

namespace app::sauvegarde_externe {

namespace {

template <typename Etat>
bool due_sans_erreur(Etat (*lire)(std::optional<QDate>))
{
    try {
        return lire(std::nullopt).due;
    } catch (const std::exception& e) {
        // Un état illisible compte pour « pas due » ; la barre d'état le rappelle.
        taches_fond::_noter(QStringLiteral("etat de copie illisible : ") + QString::fromUtf8(e.what()));
        return false;
    }
}

}  // namespace

void _travail_de_copie(bool cle_due, bool drive_due)
{
    if (cle_due) {
        if (const auto resultat = copier_si_necessaire())
            _noter_resultat(*resultat);
    }
    if (drive_due) {
        if (const auto resultat = sauvegarde_drive::copier_si_necessaire())
            sauvegarde_drive::_noter_resultat(*resultat);
    }
}

bool copier_si_necessaire_en_fond()
{
    const bool cle_due = due_sans_erreur(&etat);
    const bool drive_due = due_sans_erreur(&sauvegarde_drive::etat);
    if (!cle_due && !drive_due)
        return false;
    if (taches_fond::en_cours())
        return false;
    taches_fond::lancer(QStringLiteral("copie-cle"), [cle_due, drive_due] { _travail_de_copie(cle_due, drive_due); });
    return true;
}

}  // namespace app::sauvegarde_externe
