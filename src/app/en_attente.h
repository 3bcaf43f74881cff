#pragma once

#include "commun/enregistrement.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// Ce qui n'a pas abouti : devis et bons de commande encore à livrer (toutes
// années), devis refusés et commandes annulées, BL annulés. Lecture seule.
namespace app::en_attente {

using commun::Enregistrement;
using commun::Valeur;

// Statuts d'une pièce restée sans suite, quel que soit son genre.
inline const QStringList STATUTS_SANS_SUITE = {QStringLiteral("Refusé"), QStringLiteral("Annulée")};

// Ligne de vue d'une pièce : piece_id, client_id, client, genre, type, numero,
// date, date_limite, statut, montant, reste, depuis (jours, nulle sans date
// lisible), bl_lies. `aujourd_hui` absent : la date du jour.

// Pièces ouvertes, les plus anciennes d'abord ; tous les clients sans `client_id`.
QList<Enregistrement> documents_en_attente(std::optional<qint64> client_id = std::nullopt,
                                           std::optional<QDate> aujourd_hui = std::nullopt);

// Devis refusés et commandes annulées datés de `depuis` ou après (vide : tous),
// les plus récents d'abord.
QList<Enregistrement> documents_sans_suite(std::optional<qint64> client_id = std::nullopt,
                                           const QString& depuis = QString(),
                                           std::optional<QDate> aujourd_hui = std::nullopt);

// BL annulés datés de `depuis` ou après (vide : tous, ceux sans date compris),
// les plus récents d'abord.
QList<Enregistrement> bl_annules(std::optional<qint64> client_id = std::nullopt, const QString& depuis = QString());

// Chiffres des deux cartes de l'accueil : nb_attente, montant_attente,
// plus_ancien_jours (nulle sans âge), nb_sans_suite, nb_documents_sans_suite,
// nb_bl_annules ; les deux derniers depuis le 1er janvier de l'année.
Enregistrement resume(std::optional<QDate> aujourd_hui = std::nullopt);

namespace interne {

Enregistrement _ligne_piece(const Enregistrement& p, std::optional<QDate> aujourd_hui = std::nullopt);
// Jours entre la date (dix premiers caractères, AAAA-MM-JJ) et le jour de
// référence ; rien quand elle ne se lit pas.
std::optional<qint64> _jours_depuis(const QString& date_iso, std::optional<QDate> aujourd_hui = std::nullopt);

}  // namespace interne

}  // namespace app::en_attente
