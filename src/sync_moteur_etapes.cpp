// Étapes sautées quand rien n'a changé : chaque liste d'une étape est demandée
// au principal avec le rang retenu de sa table ; quand il répond « rien de
// changé » pour toutes et que les compteurs de ce poste n'ont pas bougé
// depuis la dernière fois que l'étape a tout réussi, l'étape ne fait rien.
// Sinon les listes complètes reçues servent à l'étape, sans les redemander.
#include "sync_moteur.h"

#include "app/depot_parametres.h"
#include "serveur_reseau.h"
#include "sync_compteurs.h"

#include <map>

namespace sync_moteur {

namespace {

// Listes complètes déjà reçues pour l'étape en cours, par table, et les refus
// du principal, que l'étape reçoit comme si elle avait demandé elle-même.
thread_local std::map<QString, QJsonArray> g_listes_recues;
thread_local std::map<QString, serveur_reseau::ErreurConnexion> g_refus;

QString cle(const QString& table) { return QStringLiteral("sync_pull_etape_") + table; }

}  // namespace

QString _signature_locale(const SessionPartagee& session, const QString& table)
{
    QString droits;
    for (const QString& t : serveur_reseau::TABLES_SYNC)
        droits += QString(_lisible(session, t) ? QLatin1Char('l') : QLatin1Char('-'))
                  + (_modifiable(session, t) ? QLatin1Char('m') : QLatin1Char('-'));
    return QString::number(sync_compteurs::rang(table)) + QLatin1Char('|') + droits + QLatin1Char('|')
           + app::depot::base_connue();
}

bool _etape_inchangee(const SessionPartagee& session, const QStringList& tables, EtapeSuivie& suivi)
{
    g_listes_recues.clear();
    g_refus.clear();
    bool inchangee = true;
    for (const QString& table : tables) {
        const QString locale = _signature_locale(session, table);
        const QString retenu = app::depot::parametre(cle(table));
        bool lu = false;
        const qint64 rang = retenu.section(QLatin1Char('|'), 0, 0).toLongLong(&lu);
        std::optional<qint64> demande;
        if (lu && retenu.section(QLatin1Char('|'), 1) == locale)
            demande = rang;
        serveur_reseau::ListeDepuis liste;
        try {
            liste = serveur_reseau::lister_donnees_depuis(*session, table, demande);
        } catch (const serveur_reseau::ErreurConnexion& e) {
            if (!_liste_non_servie(e))
                throw;
            g_refus.insert_or_assign(table, e);
            suivi.tables.emplace(table, EtapeSuivie::Table{std::nullopt, locale});
            inchangee = false;
            continue;
        }
        suivi.tables.emplace(table, EtapeSuivie::Table{liste.depuis, locale});
        if (demande && liste.depuis == demande && liste.items.isEmpty())
            continue;
        inchangee = false;
        if (!demande || liste.depuis != demande)
            g_listes_recues[table] = liste.items;
    }
    if (inchangee)
        g_listes_recues.clear();
    return inchangee;
}

void _retenir_etape(const EtapeSuivie& suivi, bool reussie)
{
    g_listes_recues.clear();
    g_refus.clear();
    for (const auto& [table, etat] : suivi.tables) {
        const QString valeur =
            reussie && etat.rang ? QString::number(*etat.rang) + QLatin1Char('|') + etat.locale : QString();
        // Une écriture de moins par étape : chacune attend le disque.
        if (app::depot::parametre(cle(table)) != valeur)
            app::depot::definir_parametre(cle(table), valeur);
    }
}

QJsonArray _lister_json(const SessionPartagee& session, const QString& table)
{
    if (const auto refus = g_refus.find(table); refus != g_refus.end()) {
        const serveur_reseau::ErreurConnexion e = refus->second;
        g_refus.erase(refus);
        throw e;
    }
    if (const auto recue = g_listes_recues.find(table); recue != g_listes_recues.end()) {
        QJsonArray liste = std::move(recue->second);
        g_listes_recues.erase(recue);
        return liste;
    }
    return serveur_reseau::lister_donnees(*session, table);
}

}  // namespace sync_moteur
