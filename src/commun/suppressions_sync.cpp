/*
 * Stores and reads deletion marks in the suppressions_sync table, with one function writing the
 * date and the other giving it back as text. Both treat an empty key as naming nothing and leave
 * before any SQL runs.
 */
#include "commun/suppressions_sync.h"

namespace commun::suppressions_sync {

void noter(sqlite::Connexion& connexion, const QString& type_donnee, const QString& cle, const QString& supprime_le)
{
    if (cle.isEmpty())
        return;
    connexion.executer(QStringLiteral("INSERT OR REPLACE INTO suppressions_sync (type_donnee, cle, supprime_le) "
                                      "VALUES (?, ?, ?)"),
                       {type_donnee, cle, supprime_le});
}

std::optional<QString> connue(sqlite::Connexion& connexion, const QString& type_donnee, const QString& cle)
{
    if (cle.isEmpty())
        return std::nullopt;
    const auto ligne = connexion.premiere_ligne(
        QStringLiteral("SELECT supprime_le FROM suppressions_sync WHERE type_donnee = ? AND cle = ?"),
        {type_donnee, cle});
    // No row gives nullopt, so an unmarked key stays distinct from a mark whose stored date is an
    // empty text.
    if (!ligne)
        return std::nullopt;
    return ligne->valeur(0).toString();
}

}  // namespace commun::suppressions_sync
