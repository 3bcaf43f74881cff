// Fiches fournisseurs : création sous un nom propre et unique, lectures et
// identifiants ICE / IF.
#include "tavustock/depot.h"
#include "tavustock/depot_interne.h"

#include "commun/erreurs.h"
#include "commun/texte.h"
#include "tavustock/base_donnees.h"

namespace tavustock::depot {

using commun::sqlite::TransactionEcriture;

namespace {

// These two names serve both as keys of the Enregistrement and as column names pasted into the
// UPDATE, so they must match the columns of fournisseurs exactly.
const QString ICE = QStringLiteral("ice");
const QString IDENTIFIANT_FISCAL = QStringLiteral("identifiant_fiscal");

// An identifier that was not given becomes a null Valeur, which _ecrire_identifiants_fournisseur
// skips.
Valeur valeur_ou_rien(const std::optional<QString>& texte) { return texte ? Valeur(*texte) : Valeur(); }

}  // namespace

qint64 creer_fournisseur(const QString& nom, const QString& telephone, const QString& email,
                         const QString& adresse, const QString& notes, const Valeur& solde_initial,
                         const std::optional<QString>& ice, const std::optional<QString>& identifiant_fiscal)
{
    // The normalised name is the one checked, searched for and stored. A name that normalises to
    // nothing is refused before the write lock is taken.
    const QString propre = normaliser_nom(nom);
    if (propre.isEmpty())
        throw commun::ErreurValeur(QStringLiteral("Le nom du fournisseur est obligatoire."));

    Connexion& conn = base_donnees::connexion();
    // Contrôle du nom et insertion sous le même verrou d'écriture : un autre
    // fil ne glisse pas un homonyme entre les deux.
    TransactionEcriture transaction(conn);
    if (fournisseur_par_nom(propre))
        throw commun::ErreurValeur(QStringLiteral("Le fournisseur « ") + propre + QStringLiteral(" » existe déjà."));
    // The clock is read once so that cree_le and modifie_le are identical on a new row.
    const QString maintenant = _maintenant();
    // The new row is active from the start. ICE and IF are not part of this INSERT: they need the
    // id it returns and follow in an UPDATE.
    const qint64 id =
        conn.executer(QStringLiteral("INSERT INTO fournisseurs (nom, telephone, email, adresse, notes, actif, "
                                     "cree_le, modifie_le, uid, entreprise_id, solde_initial) "
                                     "VALUES (?, ?, ?, ?, ?, 1, ?, ?, ?, ?, ?)"),
                      {propre, telephone, email, adresse, notes, maintenant, maintenant, _nouvel_uid(),
                       entreprise_id(), nombre(solde_initial)})
            .dernier_id();
    Enregistrement identifiants;
    identifiants.definir(ICE, valeur_ou_rien(ice));
    identifiants.definir(IDENTIFIANT_FISCAL, valeur_ou_rien(identifiant_fiscal));
    // Still inside the same transaction, so other connections never see the supplier without its
    // identifiers.
    _ecrire_identifiants_fournisseur(conn, id, identifiants);
    transaction.valider();
    return id;
}

void _ecrire_identifiants_fournisseur(Connexion& conn, qint64 fournisseur_id, const Enregistrement& d)
{
    _exiger_transaction(conn, "_ecrire_identifiants_fournisseur");
    QStringList colonnes;
    QVariantList parametres;
    for (const QString& colonne : {ICE, IDENTIFIANT_FISCAL}) {
        const Valeur v = d.valeur(colonne);
        // Null means that the column keeps its value, so a null cannot erase an identifier already
        // stored.
        if (commun::est_nul(v))
            continue;
        colonnes.append(colonne + QStringLiteral(" = ?"));
        parametres.append(commun::texte::nettoyer(commun::texte_valeur(v)));
    }
    // With both identifiers null the SET list would be empty and the SQL invalid.
    if (colonnes.isEmpty())
        return;
    // The id goes last to match the final « ? ». With only ICE given, the statement is « SET ice =
    // ? WHERE id = ? » and the parameters are the ICE, then the id. modifie_le is left unchanged.
    parametres.append(fournisseur_id);
    conn.executer(QStringLiteral("UPDATE fournisseurs SET %1 WHERE id = ?").arg(colonnes.join(QStringLiteral(", "))),
                  parametres);
}

std::optional<Enregistrement> obtenir_fournisseur(qint64 fournisseur_id)
{
    return _ligne_par_id(TableNommee::Fournisseurs, fournisseur_id);
}

std::optional<Enregistrement> fournisseur_par_uid(const QString& uid)
{
    return _ligne_par_uid(TableNommee::Fournisseurs, uid);
}

std::optional<Enregistrement> fournisseur_par_nom(const QString& nom)
{
    return _par_nom(TableNommee::Fournisseurs, nom);
}

QList<Enregistrement> lister_fournisseurs(bool actifs_seuls, const QString& recherche)
{
    // The condition that is always true lets each optional filter start with AND, whichever ones
    // are present.
    QString sql = QStringLiteral("SELECT * FROM fournisseurs WHERE 1 = 1");
    QVariantList parametres;
    if (actifs_seuls)
        sql += QStringLiteral(" AND actif = 1");
    // A search made only of blanks is cleaned to empty and filters nothing.
    const QString cherche = commun::texte::nettoyer(recherche);
    if (!cherche.isEmpty()) {
        // Non échappé : « % » et « _ » tapés servent de jokers.
        sql += QStringLiteral(" AND nom LIKE ? COLLATE NOCASE");
        // The wildcards go into the bound value: « sud » becomes « %sud% » and matches anywhere in
        // the name.
        parametres.append(QStringLiteral("%") + cherche + QStringLiteral("%"));
    }
    sql += QStringLiteral(" ORDER BY nom COLLATE NOCASE");
    return base_donnees::connexion().enregistrements(sql, parametres);
}

}  // namespace tavustock::depot
