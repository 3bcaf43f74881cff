// Noms des dépôts, articles et fournisseurs : une seule forme écrite, et une
// recherche qui ignore casse, espaces et forme des accents, jamais les accents.
#include "tavustock/depot.h"
#include "tavustock/depot_interne.h"

#include "commun/texte.h"
#include "tavustock/base_donnees.h"

#include <stdexcept>

namespace tavustock::depot {

namespace {

QString forme_comparee(const Valeur& nom) { return commun::texte::replier_casse(normaliser_nom(nom)); }

}  // namespace

// Le nom de table vient de cette liste fermée, jamais de l'appelant.
QString _nom_table(TableNommee table)
{
    switch (table) {
    case TableNommee::Depots:
        return QStringLiteral("depots");
    case TableNommee::Articles:
        return QStringLiteral("articles");
    case TableNommee::Fournisseurs:
        return QStringLiteral("fournisseurs");
    }
    throw std::invalid_argument("table nommée inconnue");
}

std::optional<Enregistrement> _ligne_par_id(TableNommee table, qint64 id)
{
    return _premiere_ligne(QStringLiteral("SELECT * FROM %1 WHERE id = ?").arg(_nom_table(table)), {id});
}

std::optional<Enregistrement> _ligne_par_uid(TableNommee table, const QString& uid)
{
    return _premiere_ligne(QStringLiteral("SELECT * FROM %1 WHERE uid = ? ORDER BY id LIMIT 1").arg(_nom_table(table)),
                           {uid});
}

void _archiver(TableNommee table, const QString& entite, qint64 id, bool actif)
{
    Connexion& conn = base_donnees::connexion();
    commun::sqlite::TransactionEcriture transaction(conn);
    conn.executer(QStringLiteral("UPDATE %1 SET actif = ? WHERE id = ?").arg(_nom_table(table)),
                  {actif ? 1 : 0, id});
    _journaliser(QStringLiteral("Modification"), entite, id,
                 actif ? QStringLiteral("Réactivé") : QStringLiteral("Archivé"));
    transaction.valider();
}

QString normaliser_nom(const Valeur& texte)
{
    // Mêmes règles que les noms de l'application client.
    if (commun::est_faux(texte))
        return QString();
    return commun::texte::normaliser_nom(commun::texte_valeur(texte));
}

std::optional<Enregistrement> _par_nom(TableNommee table, const QString& nom)
{
    const QString propre = normaliser_nom(nom);
    if (propre.isEmpty())
        return std::nullopt;
    const QString t = _nom_table(table);
    Connexion& conn = base_donnees::connexion();
    if (const auto exact = conn.premiere_ligne(
            QStringLiteral("SELECT * FROM %1 WHERE nom = ? COLLATE NOCASE ORDER BY id LIMIT 1").arg(t), {propre}))
        return exact->enregistrement();

    // NOCASE ne replie que l'ASCII : on relit la table dans l'ordre des id,
    // jusqu'au premier nom de même forme.
    const QString cle = commun::texte::replier_casse(propre);
    auto curseur = conn.executer(QStringLiteral("SELECT * FROM %1 ORDER BY id").arg(t));
    while (const auto ligne = curseur.suivante())
        if (forme_comparee(ligne->valeur(QStringLiteral("nom"))) == cle)
            return ligne->enregistrement();
    return std::nullopt;
}

}  // namespace tavustock::depot
