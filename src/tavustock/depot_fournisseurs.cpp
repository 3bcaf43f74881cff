// Fiches fournisseurs : création sous un nom propre et unique, lectures,
// identifiants ICE / IF et versions reçues d'un autre poste.
#include "tavustock/depot.h"
#include "tavustock/depot_interne.h"

#include "commun/erreurs.h"
#include "commun/texte.h"
#include "tavustock/base_donnees.h"

namespace tavustock::depot {

using commun::sqlite::TransactionEcriture;

namespace {

const QString ICE = QStringLiteral("ice");
const QString IDENTIFIANT_FISCAL = QStringLiteral("identifiant_fiscal");

Valeur valeur_ou_rien(const std::optional<QString>& texte) { return texte ? Valeur(*texte) : Valeur(); }

const QString VIDE = QStringLiteral("");
const QString ENTITE = QStringLiteral("fournisseur");

// Texte saisi sans ses blancs des bouts ; jamais nul.
QString nettoye(const QString& texte)
{
    const QString t = commun::texte::nettoyer(texte);
    return t.isNull() ? VIDE : t;
}

// La fiche, sinon le refus : aucune ligne de journal ne décrit un
// changement qui n'a pas eu lieu.
Enregistrement fournisseur_existant(qint64 fournisseur_id)
{
    const auto fiche = obtenir_fournisseur(fournisseur_id);
    if (!fiche)
        throw commun::ErreurValeur(QStringLiteral("Fournisseur introuvable."));
    return *fiche;
}

// Coordonnées reçues, chacune vide quand elle manque.
QVariantList coordonnees_recues(const Enregistrement& d)
{
    QVariantList valeurs;
    for (const char* champ : {"telephone", "email", "adresse", "notes"})
        valeurs.append(_recu_ou(d, QString::fromLatin1(champ), VIDE));
    return valeurs;
}

}  // namespace

qint64 creer_fournisseur(const QString& nom, const QString& telephone, const QString& email,
                         const QString& adresse, const QString& notes, const Valeur& solde_initial,
                         const std::optional<QString>& ice, const std::optional<QString>& identifiant_fiscal)
{
    const QString propre = normaliser_nom(nom);
    if (propre.isEmpty())
        throw commun::ErreurValeur(QStringLiteral("Le nom du fournisseur est obligatoire."));

    Connexion& conn = base_donnees::connexion();
    // Contrôle du nom et insertion sous le même verrou d'écriture : un autre
    // fil ne glisse pas un homonyme entre les deux.
    TransactionEcriture transaction(conn);
    if (fournisseur_par_nom(propre))
        throw commun::ErreurValeur(QStringLiteral("Le fournisseur « ") + propre + QStringLiteral(" » existe déjà."));
    const QString maintenant = _maintenant();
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
        if (commun::est_nul(v))
            continue;
        colonnes.append(colonne + QStringLiteral(" = ?"));
        parametres.append(commun::texte::nettoyer(commun::texte_valeur(v)));
    }
    if (colonnes.isEmpty())
        return;
    parametres.append(fournisseur_id);
    conn.executer(QStringLiteral("UPDATE fournisseurs SET %1 WHERE id = ?").arg(colonnes.join(QStringLiteral(", "))),
                  parametres);
}

void modifier_fournisseur(qint64 fournisseur_id, const QString& nom, const QString& telephone, const QString& email,
                          const QString& adresse, const QString& notes, const std::optional<Valeur>& solde_initial,
                          const std::optional<QString>& ice, const std::optional<QString>& identifiant_fiscal)
{
    const QString propre = normaliser_nom(nom);
    if (propre.isEmpty())
        throw commun::ErreurValeur(QStringLiteral("Le nom du fournisseur est obligatoire."));
    const auto homonyme = fournisseur_par_nom(propre);
    if (homonyme && homonyme->valeur(QStringLiteral("id")).toLongLong() != fournisseur_id)
        throw commun::ErreurValeur(QStringLiteral("Un autre fournisseur s'appelle déjà « ") + propre +
                                   QStringLiteral(" »."));
    const Enregistrement actuel = fournisseur_existant(fournisseur_id);
    const double solde = nombre(solde_initial ? *solde_initial : actuel.valeur(QStringLiteral("solde_initial")));

    Connexion& conn = base_donnees::connexion();
    TransactionEcriture transaction(conn);
    conn.executer(QStringLiteral("UPDATE fournisseurs SET nom = ?, telephone = ?, email = ?, adresse = ?, notes = ?, "
                                 "solde_initial = ?, modifie_le = ? WHERE id = ?"),
                  {propre, nettoye(telephone), nettoye(email), nettoye(adresse), nettoye(notes), solde, _maintenant(),
                   fournisseur_id});
    Enregistrement identifiants;
    identifiants.definir(ICE, valeur_ou_rien(ice));
    identifiants.definir(IDENTIFIANT_FISCAL, valeur_ou_rien(identifiant_fiscal));
    _ecrire_identifiants_fournisseur(conn, fournisseur_id, identifiants);
    _journaliser(QStringLiteral("Modification"), ENTITE, fournisseur_id, QStringLiteral("Nom : ") + propre);
    transaction.valider();
}

void archiver_fournisseur(qint64 fournisseur_id, bool actif)
{
    fournisseur_existant(fournisseur_id);
    Connexion& conn = base_donnees::connexion();
    TransactionEcriture transaction(conn);
    conn.executer(QStringLiteral("UPDATE fournisseurs SET actif = ?, modifie_le = ? WHERE id = ?"),
                  {actif ? 1 : 0, _maintenant(), fournisseur_id});
    _journaliser(QStringLiteral("Modification"), ENTITE, fournisseur_id,
                 actif ? QStringLiteral("Réactivé") : QStringLiteral("Archivé"));
    transaction.valider();
}

void definir_solde_initial_fournisseur(qint64 fournisseur_id, const Valeur& montant)
{
    fournisseur_existant(fournisseur_id);
    Connexion& conn = base_donnees::connexion();
    TransactionEcriture transaction(conn);
    conn.executer(QStringLiteral("UPDATE fournisseurs SET solde_initial = ?, modifie_le = ? WHERE id = ?"),
                  {nombre(montant), _maintenant(), fournisseur_id});
    transaction.valider();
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
    QString sql = QStringLiteral("SELECT * FROM fournisseurs WHERE 1 = 1");
    QVariantList parametres;
    if (actifs_seuls)
        sql += QStringLiteral(" AND actif = 1");
    const QString cherche = commun::texte::nettoyer(recherche);
    if (!cherche.isEmpty()) {
        // Non échappé : « % » et « _ » tapés servent de jokers.
        sql += QStringLiteral(" AND nom LIKE ? COLLATE NOCASE");
        parametres.append(QStringLiteral("%") + cherche + QStringLiteral("%"));
    }
    sql += QStringLiteral(" ORDER BY nom COLLATE NOCASE");
    return base_donnees::connexion().enregistrements(sql, parametres);
}

qint64 inserer_fournisseur_depuis_sync(const Enregistrement& d)
{
    // Le nom reçu est écrit tel quel : c'est celui de l'autre poste ; seul
    // l'homonyme exact est refusé, par la base.
    QVariantList parametres{_recu_exige(d, QStringLiteral("nom"))};
    parametres += coordonnees_recues(d);
    parametres += QVariantList{_actif_recu(d),
                               _creation_recue(d),
                               _horodatage_recu(d),
                               _recu_exige(d, QStringLiteral("uid")),
                               _recu_ou(d, QStringLiteral("entreprise_id"), entreprise_id()),
                               nombre(d.valeur(QStringLiteral("solde_initial")))};
    Connexion& conn = base_donnees::connexion();
    TransactionEcriture transaction(conn);
    const qint64 id = conn.executer(QStringLiteral("INSERT INTO fournisseurs (nom, telephone, email, adresse, notes, "
                                                   "actif, cree_le, modifie_le, uid, entreprise_id, solde_initial) "
                                                   "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                                    parametres)
                          .dernier_id();
    _ecrire_identifiants_fournisseur(conn, id, d);
    transaction.valider();
    return id;
}

void ecraser_fournisseur_depuis_sync(qint64 fournisseur_id, const Enregistrement& d)
{
    QString sql = QStringLiteral("UPDATE fournisseurs SET nom = ?, telephone = ?, email = ?, adresse = ?, notes = ?, "
                                 "actif = ?, modifie_le = ?");
    QVariantList parametres{_recu_exige(d, QStringLiteral("nom"))};
    parametres += coordonnees_recues(d);
    parametres += QVariantList{_actif_recu(d), _horodatage_recu(d)};
    // Un poste qui ne connaît pas le solde initial ne l'efface pas ici.
    const Valeur solde = d.valeur(QStringLiteral("solde_initial"));
    if (!commun::est_nul(solde)) {
        sql += QStringLiteral(", solde_initial = ?");
        parametres.append(solde);
    }
    sql += QStringLiteral(" WHERE id = ?");
    parametres.append(fournisseur_id);
    Connexion& conn = base_donnees::connexion();
    TransactionEcriture transaction(conn);
    conn.executer(sql, parametres);
    _ecrire_identifiants_fournisseur(conn, fournisseur_id, d);
    transaction.valider();
}

}  // namespace tavustock::depot
