// Mois clôturés : liste, clôture, réouverture, et le refus d'écrire dans l'un d'eux.
#pragma once

#include "app/calculs.h"
#include "app/config.h"
#include "commun/enregistrement.h"
#include "commun/erreurs.h"
#include "commun/sqlite.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <map>
#include <optional>
#include <utility>

namespace app::depot {

using commun::Enregistrement;
using commun::Valeur;

// --- Refus d'un mois clôturé ---

// Écriture refusée parce qu'elle touche une opération datée d'un mois clôturé ;
// son texte est le message complet montré à l'utilisateur.
class PeriodeCloturee : public commun::Erreur {
public:
    using commun::Erreur::Erreur;
};

// --- Clôture de période ---

inline const QString CLE_CLOTURE_MOIS = QStringLiteral("cloture_mois");
// Ancien réglage : une date jusqu'à laquelle tout était clôturé.
inline const QString CLE_CLOTURE = QStringLiteral("cloture_jusqu_au");

inline const QStringList MOIS_NOMS = {
    QStringLiteral("Janvier"), QStringLiteral("Février"), QStringLiteral("Mars"),
    QStringLiteral("Avril"), QStringLiteral("Mai"), QStringLiteral("Juin"),
    QStringLiteral("Juillet"), QStringLiteral("Août"), QStringLiteral("Septembre"),
    QStringLiteral("Octobre"), QStringLiteral("Novembre"), QStringLiteral("Décembre"),
};

// Mois clôturés « AAAA-MM », croissants et sans doublon ; une liste stockée
// illisible compte comme vide.
QStringList mois_clotures();
// Clôture le mois et le journalise ; rien si le mois l'est déjà.
void cloturer_mois(int annee, int mois);
// Rouvre le mois et le journalise ; rien s'il n'est pas clôturé.
void rouvrir_mois(const QString& cle);
// Vrai quand les sept premiers caractères de la date sont un mois clôturé.
bool periode_close(const commun::Valeur& date_iso);
// « Septembre 2026 » pour 2026-09 ; une clé illisible revient telle quelle.
QString libelle_mois(const QString& cle);

}  // namespace app::depot
