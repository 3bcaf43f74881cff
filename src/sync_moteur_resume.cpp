// Résumé d'une passe de synchronisation : ce qui a changé, l'avertissement
// d'horloge et les textes montrés par les fenêtres.
#include "sync_moteur.h"

#include <cstdlib>

namespace sync_moteur {

namespace {

// Turns the counters of a synchronisation pass into French text. Two line builders format a
// sent/received pair, and texte() stacks their lines into the full report, then adds conflicts,
// refusals, anomalies and the clock warning when there is something to say. a_change() reduces the
// counters to a yes or no, and texte_court() gives a one-line form. The methods are const: they
// read the summary and leave it as it is.
QString n(int valeur)
{
    return QString::number(valeur);
}

// Agrees the words with a masculine label: « Clients » with 3 and 0 gives « Clients : 3 envoyé(s),
// 0 reçu(s) ».
QString ligne_masculine(const QString& libelle, int envoyes, int recus)
{
    return libelle + QStringLiteral(" : ") + n(envoyes) + QStringLiteral(" envoyé(s), ") + n(recus)
           + QStringLiteral(" reçu(s)");
}

QString ligne_feminine(const QString& libelle, int envoyees, int recues)
{
    return libelle + QStringLiteral(" : ") + n(envoyees) + QStringLiteral(" envoyée(s), ") + n(recues)
           + QStringLiteral(" reçue(s)");
}

// Les avertissements commencent par une ligne vide.
const QString AVERTISSEMENT = QStringLiteral("\n\u26A0 ");
// Caps the detail lines only; the heading above them still gives the full number.
constexpr int ANOMALIES_MONTREES = 10;

}  // namespace

bool ResumeSynchronisation::a_change() const
{
    // Conflicts, refusals and anomalies are not in this list, so a pass that met only those
    // answers false. A counter added to the summary has to be added here too, or its changes go
    // unseen.
    for (const int compte : {clients_envoyes, clients_recus, operations_envoyees, operations_recues, depots_envoyes,
                             depots_recus, articles_envoyes, articles_recus, mouvements_envoyes, mouvements_recus,
                             fournisseurs_envoyes, fournisseurs_recus, achats_envoyes, achats_recus,
                             paiements_fournisseurs_envoyes, paiements_fournisseurs_recus, tarifs_envoyes,
                             tarifs_recus, pieces_envoyees, pieces_recues, suppressions_envoyees,
                             suppressions_recues})
        if (compte != 0)
            return true;
    return false;
}

QString ResumeSynchronisation::alerte_horloge() const
{
    // An unmeasured gap and one equal to the limit both give an empty text, which texte() takes as
    // nothing to show. The absolute value makes the limit hold in both directions.
    if (!ecart_horloge_secondes || std::abs(*ecart_horloge_secondes) <= ECART_HORLOGE_MAX_SECONDES)
        return QString();
    const QString sens = *ecart_horloge_secondes > 0 ? QStringLiteral("en avance") : QStringLiteral("en retard");
    // Whole minutes, rounded down: a gap of -400 s, if beyond the limit, reads « en retard de 6
    // min ».
    const int minutes = std::abs(*ecart_horloge_secondes) / 60;
    return QStringLiteral("L'horloge de ce poste est ") + sens + QStringLiteral(" de ") + n(minutes)
           + QStringLiteral(" min sur le poste principal. Réglez l'heure de Windows : en cas de modification sur "
                            "deux postes, c'est l'heure qui décide quelle version est gardée.");
}

QString ResumeSynchronisation::texte() const
{
    QStringList elements = {
        ligne_masculine(QStringLiteral("Clients"), clients_envoyes, clients_recus),
        ligne_feminine(QStringLiteral("Opérations"), operations_envoyees, operations_recues),
        ligne_masculine(QStringLiteral("Tarifs"), tarifs_envoyes, tarifs_recus),
        ligne_masculine(QStringLiteral("Devis et commandes"), pieces_envoyees, pieces_recues),
        ligne_masculine(QStringLiteral("Dépôts"), depots_envoyes, depots_recus),
        ligne_masculine(QStringLiteral("Articles"), articles_envoyes, articles_recus),
        ligne_masculine(QStringLiteral("Mouvements"), mouvements_envoyes, mouvements_recus),
        ligne_masculine(QStringLiteral("Fournisseurs"), fournisseurs_envoyes, fournisseurs_recus),
        ligne_masculine(QStringLiteral("Achats"), achats_envoyes, achats_recus),
        ligne_masculine(QStringLiteral("Règlements fournisseurs"), paiements_fournisseurs_envoyes,
                        paiements_fournisseurs_recus),
        ligne_feminine(QStringLiteral("Suppressions"), suppressions_envoyees, suppressions_recues),
    };
    if (conflits != 0)
        elements.append(AVERTISSEMENT + n(conflits)
                        + QStringLiteral(" conflit(s) résolu(s) (la modification la plus récente a été conservée)."));
    if (refus != 0)
        elements.append(AVERTISSEMENT + n(refus)
                        + QStringLiteral(" modification(s) non envoyée(s) : le compte connecté n'a pas les droits "
                                         "nécessaires."));
    if (!anomalies.isEmpty()) {
        elements.append(AVERTISSEMENT + n(static_cast<int>(anomalies.size()))
                        + QStringLiteral(" enregistrement(s) n'ont pas pu être appliqués :"));
        // first() needs a length within the list, hence the minimum: 14 anomalies give a heading
        // with 14 and ten lines, 3 give three lines.
        for (const QString& anomalie : anomalies.first(std::min<qsizetype>(anomalies.size(), ANOMALIES_MONTREES)))
            elements.append(QStringLiteral("   \u2013 ") + anomalie);
    }
    const QString horloge = alerte_horloge();
    if (!horloge.isEmpty())
        elements.append(AVERTISSEMENT + horloge);
    // The separator ends the previous line, so the newline that opens a warning leaves a blank one
    // above it.
    return elements.join(QLatin1Char('\n'));
}

QString ResumeSynchronisation::texte_court() const
{
    const auto paire = [](int envoyes, int recus) { return n(envoyes) + QLatin1Char('/') + n(recus); };
    // Covers clients, operations, depots, articles, mouvements and conflits; the other counters
    // are left out.
    return QStringLiteral("ResumeSynchronisation(clients: ") + paire(clients_envoyes, clients_recus)
           + QStringLiteral(", operations: ") + paire(operations_envoyees, operations_recues)
           + QStringLiteral(", depots: ") + paire(depots_envoyes, depots_recus) + QStringLiteral(", articles: ")
           + paire(articles_envoyes, articles_recus) + QStringLiteral(", mouvements: ")
           + paire(mouvements_envoyes, mouvements_recus) + QStringLiteral(", conflits: ") + n(conflits)
           + QLatin1Char(')');
}

}  // namespace sync_moteur
