// Fondations de la base de stock : horodatage, journal, réglages, identité de
// la base, listes de valeurs et lecture des nombres.
#include "tavustock/depot.h"
#include "tavustock/depot_interne.h"

#include "commun/erreurs.h"
#include "commun/nombres.h"
#include "commun/texte.h"
#include "tavustock/base_donnees.h"

#include <QDateTime>
#include <QUuid>

#include <stdexcept>

namespace tavustock::depot {

using commun::sqlite::TransactionEcriture;

namespace {

// Key of the row in parametres that holds the identity of this database. entreprise_id() writes it
// on first use, and creer_fournisseur stamps the same value on the rows it inserts.
const QString CLE_ENTREPRISE = QStringLiteral("entreprise_id");

// La colonne refuse la valeur nulle : un texte nul s'écrit vide.
QString texte_non_nul(const QString& t) { return t.isNull() ? QStringLiteral("") : t; }

// An empty optional means that the row is missing, not that its value is empty. parametre()
// therefore returns its default only for an absent key, and a setting stored as "" comes back as
// "".
std::optional<QString> parametre_ou_rien(Connexion& conn, const QString& cle)
{
    const auto ligne = conn.premiere_ligne(QStringLiteral("SELECT valeur FROM parametres WHERE cle = ?"), {cle});
    if (!ligne)
        return std::nullopt;
    return ligne->valeur(0).toString();
}

}  // namespace

void _exiger_transaction(Connexion& conn, const char* qui)
{
    // A call outside a transaction is a programming error, hence std::logic_error and not the
    // ErreurValeur used for bad input; `qui` names the function in the message.
    if (!conn.en_transaction())
        throw std::logic_error(std::string(qui) + " appelé hors transaction");
}

std::optional<Enregistrement> _premiere_ligne(const QString& sql, const commun::sqlite::Parametres& parametres)
{
    const auto ligne = base_donnees::connexion().premiere_ligne(sql, parametres);
    if (!ligne)
        return std::nullopt;
    return ligne->enregistrement();
}

QString _nouvel_uid() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

void _exiger_champs(const Enregistrement& enregistrement, const QStringList& champs)
{
    // Only presence is tested, so a field holding null passes. The message names the first missing
    // field in the order of `champs`.
    for (const QString& champ : champs)
        if (!enregistrement.contient(champ))
            throw commun::ErreurValeur(QStringLiteral("Champ manquant dans l'enregistrement reçu : ") + champ);
}

Valeur _recu_exige(const Enregistrement& enregistrement, const QString& champ)
{
    _exiger_champs(enregistrement, {champ});
    return enregistrement.valeur(champ);
}

Valeur _recu_ou(const Enregistrement& enregistrement, const QString& champ, const Valeur& defaut)
{
    return enregistrement.contient(champ) ? enregistrement.valeur(champ) : defaut;
}

Valeur _recu_non_vide_ou(const Enregistrement& enregistrement, const QString& champ, const Valeur& defaut)
{
    // There is no separate presence test: a missing field is expected to read as a false value and
    // so takes the default through the same check.
    const Valeur v = enregistrement.valeur(champ);
    return commun::est_faux(v) ? defaut : v;
}

double _reel_recu(const Valeur& valeur, const QString& quoi)
{
    const commun::Genre genre = commun::genre(valeur);
    if (genre == commun::Genre::Entier || genre == commun::Genre::Reel)
        return valeur.toDouble();
    // Text is passed on as received, without the blank removal and comma replacement done by
    // lire_nombre: « 12,5 » is refused here but read as 12.5 there.
    if (genre == commun::Genre::Texte)
        if (const auto lu = commun::nombres::lire_decimal(valeur.toString()))
            return *lu;
    throw commun::ErreurValeur(quoi + QStringLiteral(" illisible : « ") + commun::texte_valeur(valeur) +
                               QStringLiteral(" »"));
}

int _actif_recu(const Enregistrement& enregistrement)
{
    const QString actif = QStringLiteral("actif");
    // The ?: applies to the whole condition: a missing field gives 1, a present true value gives
    // 1, and a present false or null value gives 0.
    return !enregistrement.contient(actif) || !commun::est_faux(enregistrement.valeur(actif)) ? 1 : 0;
}

QString _horodatage_recu(const Enregistrement& enregistrement)
{
    const Valeur recu = enregistrement.valeur(QStringLiteral("modifie_le"));
    return commun::est_faux(recu) ? _maintenant() : commun::texte_valeur(recu);
}

QString _creation_recue(const Enregistrement& enregistrement)
{
    // This reads the clock separately from _horodatage_recu, so when both fields are missing
    // cree_le and modifie_le may differ by a second.
    return commun::texte_valeur(_recu_non_vide_ou(enregistrement, QStringLiteral("cree_le"), _maintenant()));
}

QString _maintenant()
{
    // Local time to the second, without a UTC offset. The fixed width, from year down to second,
    // makes text order follow clock order.
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss"));
}

void _journaliser(const QString& action, const QString& entite, std::optional<qint64> entite_id,
                  const QString& detail)
{
    Connexion& conn = base_donnees::connexion();
    // The entry shares the transaction of the change it describes, so both are committed or both
    // are dropped.
    _exiger_transaction(conn, "_journaliser");
    // An absent entite_id is written as SQL NULL, while a null detail is written as empty text.
    conn.executer(QStringLiteral("INSERT INTO journal (horodatage, action, entite, entite_id, detail) "
                                 "VALUES (?, ?, ?, ?, ?)"),
                  {_maintenant(), action, entite, entite_id ? QVariant(*entite_id) : QVariant(),
                   texte_non_nul(detail)});
}

QList<Enregistrement> lister_journal(const QString& recherche, int limite)
{
    Connexion& conn = base_donnees::connexion();
    // Without search text the LIKE is left out and no row is filtered. Highest ids come first, and
    // SQLite takes a negative limit as no limit.
    if (recherche.isEmpty())
        return conn.enregistrements(QStringLiteral("SELECT * FROM journal ORDER BY id DESC LIMIT ?"), {limite});
    // Non échappé : « % » et « _ » tapés servent de jokers.
    return conn.enregistrements(
        QStringLiteral("SELECT * FROM journal WHERE detail LIKE ? ORDER BY id DESC LIMIT ?"),
        {QStringLiteral("%") + recherche + QStringLiteral("%"), limite});
}

QString parametre(const QString& cle, const QString& defaut)
{
    return parametre_ou_rien(base_donnees::connexion(), cle).value_or(defaut);
}

void definir_parametre(const QString& cle, const QString& valeur)
{
    Connexion& conn = base_donnees::connexion();
    TransactionEcriture transaction(conn);
    // A null `valeur` is stored as empty text, so a later parametre() returns "" and not its
    // default; this call cannot remove a key.
    conn.executer(QStringLiteral("INSERT OR REPLACE INTO parametres (cle, valeur) VALUES (?, ?)"),
                  {cle, texte_non_nul(valeur)});
    transaction.valider();
}

QString entreprise_id()
{
    Connexion& conn = base_donnees::connexion();
    // The usual path ends here with a plain read, without opening a write transaction once the
    // identity exists.
    if (auto present = parametre_ou_rien(conn, CLE_ENTREPRISE))
        return *present;
    TransactionEcriture transaction(conn);
    // Relu dans la transaction : un autre fil a pu la créer entre-temps.
    if (auto present = parametre_ou_rien(conn, CLE_ENTREPRISE)) {
        transaction.valider();
        return *present;
    }
    const QString neuf = _nouvel_uid();
    conn.executer(QStringLiteral("INSERT OR REPLACE INTO parametres (cle, valeur) VALUES (?, ?)"),
                  {CLE_ENTREPRISE, neuf});
    transaction.valider();
    return neuf;
}

QStringList valeurs_liste(const QString& categorie)
{
    QStringList valeurs;
    // SQLite's NOCASE folds ASCII letters only, so « a » and « A » sort together but « é » and « É
    // » do not.
    for (const auto& ligne : base_donnees::connexion().lignes(
             QStringLiteral("SELECT valeur FROM listes WHERE categorie = ? ORDER BY valeur COLLATE NOCASE"),
             {categorie}))
        valeurs.append(ligne.valeur(0).toString());
    return valeurs;
}

void ajouter_valeur_liste(const QString& categorie, const QString& valeur)
{
    // Cleaning comes before the insert so that the unique index compares cleaned texts. A value
    // left empty is dropped silently, before any transaction is opened.
    const QString propre = commun::texte::nettoyer(valeur);
    if (propre.isEmpty())
        return;
    Connexion& conn = base_donnees::connexion();
    TransactionEcriture transaction(conn);
    // L'index unique (categorie, valeur NOCASE) écarte le doublon.
    conn.executer(QStringLiteral("INSERT OR IGNORE INTO listes (categorie, valeur) VALUES (?, ?)"),
                  {texte_non_nul(categorie), propre});
    transaction.valider();
}

double nombre(const Valeur& valeur)
{
    return commun::nombre(valeur);
}

// The result has three shapes: both parts empty for a null or blank value, a number alone, or a
// message alone. A caller has to look at the message to tell a blank field from a bad one.
LectureNombre lire_nombre(const Valeur& valeur)
{
    if (commun::est_nul(valeur))
        return {};
    // Booleans are turned away before the numeric branch, so true gives an error message and is
    // never read as 1.
    if (valeur.typeId() == QMetaType::Bool)
        return {std::nullopt, QStringLiteral("« %1 » n'est pas un nombre")
                                  .arg(valeur.toBool() ? QStringLiteral("True") : QStringLiteral("False"))};
    const commun::Genre genre = commun::genre(valeur);
    if (genre == commun::Genre::Entier || genre == commun::Genre::Reel)
        return {nombre(valeur), std::nullopt};

    const QString texte = commun::texte::nettoyer(commun::texte_valeur(valeur));
    if (texte.isEmpty())
        return {};
    // Les espaces de milliers, insécables compris, disparaissent.
    QString compact;
    compact.reserve(texte.size());
    // « 1 234,5 » becomes « 1234.5 ». A comma is always taken as the decimal mark, so « 1,234 »
    // becomes « 1.234 » and not 1234.
    for (QChar c : texte)
        if (!commun::texte::est_blanc(c))
            compact.append(c == QLatin1Char(',') ? QLatin1Char('.') : c);
    if (const auto lu = commun::nombres::lire_decimal(compact))
        return {*lu, std::nullopt};
    // The message quotes the cleaned text, not `compact`, so the user sees the spaces and commas
    // that were typed.
    return {std::nullopt, QStringLiteral("« ") + texte + QStringLiteral(" » n'est pas un nombre")};
}

}  // namespace tavustock::depot
