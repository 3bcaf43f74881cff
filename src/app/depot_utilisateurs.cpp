// Comptes utilisateurs : lecture, création, mots de passe, rôle et accès.
// Le dépôt ne voit que des hachés et n'applique aucune règle de sécurité :
// c'est le serveur du poste principal qui les applique avant d'appeler.
#include "app/base_donnees.h"
#include "app/depot_apparence.h"
#include "app/depot_journal.h"
#include "app/depot_utilisateurs.h"

#include "commun/erreurs.h"
#include "commun/texte.h"

namespace app::depot {

namespace {

using commun::sqlite::Connexion;
using commun::sqlite::TransactionEcriture;

Connexion& conn() { return base_donnees::connexion(); }

// Both callers run this before opening their transaction, so a refused role writes nothing. The
// comparison is exact: "admin" passes, "Admin" throws.
void verifier_role(const QString& role)
{
    if (!ROLES_VALIDES.contains(role))
        throw commun::ErreurValeur(QStringLiteral("Rôle inconnu : ") + role);
}

// Shared by the two single-account lookups: the first row is turned into a record, and no row
// gives an empty optional rather than an error.
std::optional<commun::Enregistrement> premier(const QString& sql, const commun::sqlite::Parametres& p)
{
    auto ligne = conn().premiere_ligne(sql, p);
    if (!ligne)
        return std::nullopt;
    return ligne->enregistrement();
}

}  // namespace

bool aucun_utilisateur_existe()
{
    // One row is enough to answer, so LIMIT 1 spares a count of the table.
    return !conn().premiere_ligne(QStringLiteral("SELECT 1 FROM utilisateurs LIMIT 1"));
}

std::optional<commun::Enregistrement> utilisateur_par_nom(const QString& nom_utilisateur)
{
    // The argument is cleaned with the same function creer_utilisateur applies before storing, so
    // both sides compare alike. NOCASE folds A to Z only: "PAUL" finds "paul", but "É" and "é"
    // stay distinct.
    return premier(QStringLiteral("SELECT * FROM utilisateurs WHERE nom_utilisateur = ? COLLATE NOCASE"),
                   {commun::texte::nettoyer(nom_utilisateur)});
}

std::optional<commun::Enregistrement> obtenir_utilisateur(qint64 utilisateur_id)
{
    return premier(QStringLiteral("SELECT * FROM utilisateurs WHERE id = ?"), {utilisateur_id});
}

QList<commun::Enregistrement> lister_utilisateurs()
{
    // Without NOCASE, capitals would sort first and "Zoe" would come before "adam".
    return conn().enregistrements(
        QStringLiteral("SELECT * FROM utilisateurs ORDER BY nom_utilisateur COLLATE NOCASE"));
}

qint64 creer_utilisateur(const QString& nom_utilisateur, const QString& mot_de_passe_hache,
                         const QString& role, const QStringList& acces_modules,
                         bool mot_de_passe_provisoire, const std::optional<QString>& numero_secours)
{
    const QString nom = commun::texte::nettoyer(nom_utilisateur);
    // The cleaned name is the one tested, looked up and stored.
    if (nom.isEmpty())
        throw commun::ErreurValeur(QStringLiteral("Le nom d'utilisateur est obligatoire."));
    verifier_role(role);
    // This lookup ignores case, so "Paul" is refused once "paul" exists.
    if (utilisateur_par_nom(nom))
        throw commun::ErreurValeur(QStringLiteral("Le nom d'utilisateur « %1 » existe déjà.").arg(nom));

    Connexion& c = conn();
    TransactionEcriture portee(c);
    // The module keys are stored as one comma-separated text, so a key must not itself contain a
    // comma. A missing numero_secours is bound as NULL, which differs from an empty string.
    const auto curseur = c.executer(
        QStringLiteral("INSERT INTO utilisateurs (nom_utilisateur, mot_de_passe, role, acces_modules, "
                       "cree_le, mot_de_passe_provisoire, numero_secours) VALUES (?, ?, ?, ?, ?, ?, ?)"),
        {nom, mot_de_passe_hache, role, acces_modules.join(QLatin1Char(',')), _maintenant(),
         mot_de_passe_provisoire ? 1 : 0, numero_secours ? QVariant(*numero_secours) : QVariant()});
    const qint64 id = curseur.dernier_id();
    portee.valider();
    return id;
}

void changer_mot_de_passe(qint64 utilisateur_id, const QString& mot_de_passe_hache, bool provisoire)
{
    Connexion& c = conn();
    TransactionEcriture portee(c);
    // The hash and its provisional flag change in the same statement, so neither can be stored
    // without the other. An unknown id matches no row and raises no error.
    c.executer(QStringLiteral("UPDATE utilisateurs SET mot_de_passe=?, mot_de_passe_provisoire=? WHERE id=?"),
               {mot_de_passe_hache, provisoire ? 1 : 0, utilisateur_id});
    portee.valider();
}

void changer_numero_secours(qint64 utilisateur_id, const std::optional<QString>& numero_secours_hache)
{
    Connexion& c = conn();
    TransactionEcriture portee(c);
    // Without a value the column becomes NULL; an empty string that is present is stored as an
    // empty string.
    c.executer(QStringLiteral("UPDATE utilisateurs SET numero_secours=? WHERE id=?"),
               {numero_secours_hache ? QVariant(*numero_secours_hache) : QVariant(), utilisateur_id});
    portee.valider();
}

void modifier_acces_utilisateur(qint64 utilisateur_id, const QString& role, const QStringList& acces_modules)
{
    verifier_role(role);
    QStringList cles;
    // {"a", "", "b"} is stored as "a,b" and not "a,,b", so splitting the text on commas yields no
    // empty key.
    for (const QString& cle : acces_modules)
        if (!cle.isEmpty())
            cles.append(cle);
    Connexion& c = conn();
    TransactionEcriture portee(c);
    // Both columns are replaced, not merged: calling with the default empty list removes the
    // module keys already stored.
    c.executer(QStringLiteral("UPDATE utilisateurs SET role = ?, acces_modules = ? WHERE id = ?"),
               {role, cles.join(QLatin1Char(',')), utilisateur_id});
    portee.valider();
}

void supprimer_utilisateur(qint64 utilisateur_id)
{
    Connexion& c = conn();
    TransactionEcriture portee(c);
    // An unknown id deletes nothing and still commits normally.
    c.executer(QStringLiteral("DELETE FROM utilisateurs WHERE id = ?"), {utilisateur_id});
    portee.valider();
}

}  // namespace app::depot
