// Articles du stock : création, modification, prix de revient, archivage,
// lectures et versions reçues d'un autre poste.
#include "tavustock/depot.h"
#include "tavustock/depot_interne.h"

#include "commun/erreurs.h"
#include "commun/nombres.h"
#include "commun/texte.h"
#include "tavustock/base_donnees.h"
#include "tavustock/config.h"

namespace tavustock::depot {

using commun::sqlite::TransactionEcriture;

namespace {

// Writes and reads stock articles along two paths. Local input is read into a checked Fiche, with
// price and barcode controlled apart, before a write transaction opens; the row is then written,
// the change journaled and the transaction validated. Records received from another station skip
// those controls and the journal, are dated by _horodatage_recu, and must only contain a few
// required fields. Lookups and archiving hand over to helpers that the depots use too, with
// TableNommee choosing the table.
const QString ARTICLE = QStringLiteral("article");
const QString NOM = QStringLiteral("nom");
const QString UNITE = QStringLiteral("unite");
const QString SEUIL = QStringLiteral("seuil_reappro");
const QString PRIX = QStringLiteral("prix_revient");
const QString NOTES = QStringLiteral("notes");
const QString CODE = QStringLiteral("code_barres");

// Nom, unité, seuil et notes d'une saisie, lus dans l'ordre des contrôles.
struct Fiche {
    QString nom;
    QString unite;
    double seuil = 0.0;
    QString notes;
};

// Callers run this before they read the price and the barcode, so a missing name is the refusal
// shown when several fields are wrong.
Fiche lire_fiche(const Enregistrement& donnees)
{
    Fiche fiche;
    // Tested after normalising, since what counts is the form that will be stored.
    fiche.nom = normaliser_nom(donnees.valeur(NOM));
    if (fiche.nom.isEmpty())
        throw commun::ErreurValeur(QStringLiteral("Le nom de l'article est obligatoire."));
    const Valeur unite = donnees.valeur(UNITE);
    // A unit that counts as false takes the configured default instead of being refused.
    fiche.unite = commun::est_faux(unite) ? config::UNITE_QUANTITE : commun::texte_valeur(unite);
    fiche.seuil = nombre(donnees.valeur(SEUIL));
    fiche.notes = commun::texte::nettoyer(commun::texte_valeur(donnees.valeur(NOTES)));
    return fiche;
}

// Despite the name, 0 is accepted: only values below zero are refused. The converted number is
// returned so that callers store the very value that was checked.
double prix_positif(const Valeur& prix)
{
    const double lu = nombre(prix);
    if (lu < 0.0)
        throw commun::ErreurValeur(QStringLiteral("Le prix de revient ne peut pas être négatif."));
    return lu;
}

// Journal text shared by creation and modification, built from the cleaned Fiche so that it shows
// what is stored. Price, threshold and barcode are not in it.
QString detail(const Fiche& fiche)
{
    return QStringLiteral("Nom : ") + fiche.nom + QStringLiteral(" ; Unité : ") + fiche.unite;
}

}  // namespace

qint64 creer_article(const Enregistrement& donnees)
{
    const Fiche fiche = lire_fiche(donnees);
    const double prix = prix_positif(donnees.valeur(PRIX));
    // Normalised before the check, because codes are compared in that form: « 12 34 » must meet an
    // existing « 1234 ».
    const QString code = normaliser_code_barres(donnees.valeur(CODE));
    // nullopt says that the article has no id yet, so a code found on any article is a refusal. An
    // empty code passes.
    _verifier_code_libre(code, std::nullopt);

    Connexion& conn = base_donnees::connexion();
    TransactionEcriture transaction(conn);
    const QString maintenant = _maintenant();
    const qint64 id =
        conn.executer(QStringLiteral("INSERT INTO articles (nom, unite, seuil_reappro, prix_revient, notes, actif, "
                                     "cree_le, modifie_le, uid, entreprise_id, code_barres) "
                                     "VALUES (?, ?, ?, ?, ?, 1, ?, ?, ?, ?, ?)"),
                      {fiche.nom, fiche.unite, fiche.seuil, prix, fiche.notes, maintenant, maintenant,
                       _nouvel_uid(), entreprise_id(), code})
            .dernier_id();
    _journaliser(QStringLiteral("Création"), ARTICLE, id, detail(fiche));
    transaction.valider();
    return id;
}

// Price and barcode may be left out of the input and then keep their stored value. Name, unit,
// threshold and notes are taken from the input every time, so callers must supply them even when
// they do not change.
void modifier_article(qint64 article_id, const Enregistrement& donnees)
{
    const Fiche fiche = lire_fiche(donnees);
    // The stored row is read only if at least one of the two fields is absent: with the price
    // alone given, it supplies the code; with both given, no query is made here.
    const auto stocke = (donnees.contient(PRIX) && donnees.contient(CODE)) ? std::nullopt
                                                                           : obtenir_article(article_id);
    // Sans son champ, le prix stocké reste tel quel ; seul un prix donné est contrôlé.
    const double prix = donnees.contient(PRIX) ? prix_positif(donnees.valeur(PRIX))
                                               : (stocke ? nombre(stocke->valeur(PRIX)) : 0.0);
    QString code;
    if (donnees.contient(CODE)) {
        code = normaliser_code_barres(donnees.valeur(CODE));
        // Passing article_id lets the article keep its own code: saving article 5 with the code it
        // already has is not a conflict.
        _verifier_code_libre(code, article_id);
    } else if (stocke) {
        // The stored code is written back without the uniqueness check, so an article that shares
        // a code received by sync can still have its name or price edited.
        code = commun::texte_valeur(stocke->valeur(CODE));
    }

    Connexion& conn = base_donnees::connexion();
    TransactionEcriture transaction(conn);
    conn.executer(QStringLiteral("UPDATE articles SET nom = ?, unite = ?, seuil_reappro = ?, prix_revient = ?, "
                                 "notes = ?, code_barres = ?, modifie_le = ? WHERE id = ?"),
                  {fiche.nom, fiche.unite, fiche.seuil, prix, fiche.notes, code, _maintenant(), article_id});
    _journaliser(QStringLiteral("Modification"), ARTICLE, article_id, detail(fiche));
    transaction.valider();
}

void definir_prix_revient(qint64 article_id, const Valeur& prix)
{
    // Converted and checked once; the same number then goes to the table and to the journal.
    const double lu = prix_positif(prix);
    Connexion& conn = base_donnees::connexion();
    TransactionEcriture transaction(conn);
    conn.executer(QStringLiteral("UPDATE articles SET prix_revient = ?, modifie_le = ? WHERE id = ?"),
                  {lu, _maintenant(), article_id});
    _journaliser(QStringLiteral("Modification"), ARTICLE, article_id,
                 QStringLiteral("Prix de revient : ") + commun::nombres::texte_general(lu));
    transaction.valider();
}

void archiver_article(qint64 article_id, bool actif)
{
    _archiver(TableNommee::Articles, ARTICLE, article_id, actif);
}

std::optional<Enregistrement> obtenir_article(qint64 article_id)
{
    return _ligne_par_id(TableNommee::Articles, article_id);
}

std::optional<Enregistrement> article_par_uid(const QString& uid)
{
    return _ligne_par_uid(TableNommee::Articles, uid);
}

std::optional<Enregistrement> article_par_nom(const QString& nom) { return _par_nom(TableNommee::Articles, nom); }

QList<Enregistrement> lister_articles(bool actifs_seuls, const QString& recherche)
{
    // WHERE 1 = 1 lets either filter start with AND, whether or not the other is used.
    QString sql = QStringLiteral("SELECT * FROM articles WHERE 1 = 1");
    QVariantList parametres;
    if (actifs_seuls)
        sql += QStringLiteral(" AND actif = 1");
    if (!recherche.isEmpty()) {
        // Ni nettoyé ni échappé : « % » et « _ » tapés servent de jokers.
        sql += QStringLiteral(" AND nom LIKE ?");
        parametres.append(QStringLiteral("%") + recherche + QStringLiteral("%"));
    }
    // NOCASE folds only ASCII letters: « b » sorts with « B », but names starting with an accented
    // letter come after z.
    sql += QStringLiteral(" ORDER BY nom COLLATE NOCASE");
    return base_donnees::connexion().enregistrements(sql, parametres);
}

// uid and entreprise_id come from the record instead of being generated, so that article_par_uid
// can find the same article again on a later exchange. That is why they are required here along
// with the name.
qint64 inserer_article_depuis_sync(const Enregistrement& enregistrement)
{
    _exiger_champs(enregistrement, {NOM, QStringLiteral("uid"), QStringLiteral("entreprise_id")});
    // This one value fills both cree_le and modifie_le.
    const QString horodatage = _horodatage_recu(enregistrement);
    Connexion& conn = base_donnees::connexion();
    TransactionEcriture transaction(conn);
    // Reçu tel quel, sans contrôle : nom, prix et code sont ceux de l'autre poste.
    const qint64 id = conn
        .executer(QStringLiteral("INSERT INTO articles (nom, unite, seuil_reappro, prix_revient, notes, actif, "
                                 "cree_le, modifie_le, uid, entreprise_id, code_barres) "
                                 "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                  {enregistrement.valeur(NOM), _recu_ou(enregistrement, UNITE, config::UNITE_QUANTITE),
                   _recu_ou(enregistrement, SEUIL, 0.0), _recu_ou(enregistrement, PRIX, 0.0),
                   _recu_ou(enregistrement, NOTES, QStringLiteral("")), _actif_recu(enregistrement), horodatage,
                   horodatage, enregistrement.valeur(QStringLiteral("uid")),
                   enregistrement.valeur(QStringLiteral("entreprise_id")),
                   normaliser_code_barres(enregistrement.valeur(CODE))})
        .dernier_id();
    transaction.valider();
    return id;
}

// uid, entreprise_id and cree_le are outside the UPDATE and stay as they are. _recu_ou is handed a
// default, not the stored value, so among the optional fields the barcode is the one that is
// deliberately kept when none is received.
void ecraser_article_depuis_sync(qint64 article_id, const Enregistrement& enregistrement)
{
    _exiger_champs(enregistrement, {NOM});
    const QString horodatage = _horodatage_recu(enregistrement);
    QString sql = QStringLiteral("UPDATE articles SET nom = ?, unite = ?, seuil_reappro = ?, prix_revient = ?, "
                                 "notes = ?, actif = ?, modifie_le = ?");
    // Same order as the question marks above. The optional code_barres comes after modifie_le, and
    // article_id must be appended last, for the WHERE.
    QVariantList parametres{enregistrement.valeur(NOM),
                            _recu_ou(enregistrement, UNITE, config::UNITE_QUANTITE),
                            _recu_ou(enregistrement, SEUIL, 0.0),
                            _recu_ou(enregistrement, PRIX, 0.0),
                            _recu_ou(enregistrement, NOTES, QStringLiteral("")),
                            _actif_recu(enregistrement),
                            horodatage};
    // Sans code reçu (absent ou nul), le code local reste.
    if (!commun::est_nul(enregistrement.valeur(CODE))) {
        sql += QStringLiteral(", code_barres = ?");
        parametres.append(normaliser_code_barres(enregistrement.valeur(CODE)));
    }
    sql += QStringLiteral(" WHERE id = ?");
    parametres.append(article_id);

    Connexion& conn = base_donnees::connexion();
    TransactionEcriture transaction(conn);
    conn.executer(sql, parametres);
    transaction.valider();
}

}  // namespace tavustock::depot
