// Réglages clé -> valeur de la base client, mode et identité du poste.
#include "app/depot_parametres.h"

#include "app/base_donnees.h"
#include "app/config.h"
#include "commun/texte.h"

#include <QUuid>

namespace app::depot {

namespace {

const QString MODE_POSTE = QStringLiteral("mode_poste");
const QString MODE_PRINCIPAL = QStringLiteral("principal");
const QString MODE_SECONDAIRE = QStringLiteral("secondaire");

// Lit l'identifiant de `cle` ; s'il manque ou est vide, en écrit un neuf sans
// écraser celui qu'un autre fil aurait posé entre-temps, puis relit.
QString identifiant(const QString& cle)
{
    // An identifier already present is returned without opening a write transaction, so after the
    // first call this is a plain read.
    const QString present = parametre(cle);
    if (!present.isEmpty())
        return present;
    auto& conn = base_donnees::connexion();
    {
        commun::sqlite::TransactionEcriture portee(conn);
        // Three cases are settled in one statement: no row, the new UUID is inserted; an empty
        // value, it is replaced; a non-empty value, the WHERE makes the update do nothing.
        conn.executer(QStringLiteral("INSERT INTO parametres (cle, valeur) VALUES (?, ?) "
                                     "ON CONFLICT (cle) DO UPDATE SET valeur = excluded.valeur "
                                     "WHERE parametres.valeur = ''"),
                      {cle, QUuid::createUuid().toString(QUuid::WithoutBraces)});
        portee.valider();
    }
    // The value is read again rather than returning the UUID generated above, because the
    // statement may have kept one written by another thread since the first read.
    return parametre(cle);
}

}  // namespace

std::optional<QString> parametre_ou_rien(const QString& cle)
{
    const auto ligne = base_donnees::connexion().premiere_ligne(
        QStringLiteral("SELECT valeur FROM parametres WHERE cle = ?"), {cle});
    // No row gives nullopt, whereas an empty stored value gives an empty string; liste_parametree
    // relies on this difference.
    if (!ligne)
        return std::nullopt;
    return ligne->valeur(0).toString();
}

QString parametre(const QString& cle, const QString& defaut)
{
    // The default replaces only a missing row. With "" stored and "x" as default, the result is
    // "".
    return parametre_ou_rien(cle).value_or(defaut);
}

void definir_parametre(const QString& cle, const QString& valeur)
{
    auto& conn = base_donnees::connexion();
    commun::sqlite::TransactionEcriture portee(conn);
    // La colonne refuse la valeur nulle : un QString nul s'écrit vide.
    conn.executer(QStringLiteral("INSERT OR REPLACE INTO parametres (cle, valeur) VALUES (?, ?)"),
                  {cle, valeur.isNull() ? QStringLiteral("") : valeur});
    portee.valider();
}

bool mode_poste_configure()
{
    // An empty stored mode counts as not configured here, although mode_poste then returns that
    // empty text and not the principal mode.
    return !parametre(MODE_POSTE).isEmpty();
}

QString mode_poste()
{
    return parametre(MODE_POSTE, MODE_PRINCIPAL);
}

void definir_mode_poste(const QString& valeur)
{
    // The check precedes the write, so a refused value leaves the stored mode unchanged. The
    // comparison is exact, case and blanks included.
    if (valeur != MODE_PRINCIPAL && valeur != MODE_SECONDAIRE)
        throw commun::ErreurValeur(QStringLiteral("mode_poste inconnu : ") + valeur);
    definir_parametre(MODE_POSTE, valeur);
}

void definir_adresse_poste_principal(const QString& adresse)
{
    definir_parametre(QStringLiteral("adresse_poste_principal"), commun::texte::nettoyer(adresse));
}

QString entreprise_id()
{
    return identifiant(QStringLiteral("entreprise_id"));
}

QString identifiant_base()
{
    return identifiant(QStringLiteral("identifiant_base"));
}

QString unite_travail()
{
    const QString unite = parametre(QStringLiteral("unite_travail"), config::UNITE_METRE);
    // A missing row has already become the metre through the default above; this test covers
    // stored text that is not a known unit, so libelle_metrage always looks up an existing entry.
    return config::UNITES_TRAVAIL.contient(unite) ? unite : config::UNITE_METRE;
}

QString libelle_metrage(bool court)
{
    const auto libelles = config::UNITES_TRAVAIL.valeur(unite_travail());
    return court ? libelles.court : libelles.champ;
}

QString libelle_type_remise(const QString& valeur)
{
    // Only the displayed label follows the unit; the value passed in remains the one to store and
    // compare. With the quantity unit, the label becomes "Prix/Qté".
    if (valeur == config::REMISE_PRIX_M)
        return QStringLiteral("Prix/") + libelle_metrage(true);
    return valeur;
}

}  // namespace app::depot
