// Horodatage, journal des changements en français lisible et marques de suppression.
#include "app/depot_journal.h"
#include "app/depot_interne.h"

#include "app/base_donnees.h"
#include "app/calculs.h"
#include "app/config.h"
#include "app/dates.h"
#include "commun/suppressions_sync.h"
#include "commun/texte.h"

#include <QDateTime>

#include <mutex>

namespace app::depot {

namespace {

// Lets an absent id reach the journal as NULL rather than as 0, which would read like a real id.
QVariant valeur_ou_nulle(std::optional<qint64> v)
{
    return v ? QVariant(*v) : QVariant();
}

QString libelle(const QString& colonne)
{
    // A column without a label falls back to its own name, so a change to it still shows in the
    // journal.
    return config::LIBELLES_CHAMPS.valeur(colonne, colonne);
}

// Horloge posée par les tests, lue par tous les fils.
std::mutex verrou_horloge;
// Read and written only under verrou_horloge; while it is empty, instant_present uses the system
// clock.
std::function<QDateTime()> horloge_posee;

QDateTime instant_present()
{
    std::function<QDateTime()> horloge;
    {
        // The function is copied under the lock but called after its release, so a clock that
        // itself calls _definir_horloge cannot deadlock on this non-recursive mutex.
        std::lock_guard garde(verrou_horloge);
        horloge = horloge_posee;
    }
    return horloge ? horloge() : QDateTime::currentDateTime();
}

}  // namespace

void interne::_definir_horloge(std::function<QDateTime()> horloge)
{
    std::lock_guard garde(verrou_horloge);
    horloge_posee = std::move(horloge);
}

QString _maintenant()
{
    // The fixed-width form, largest unit first, makes text order match time order; the system
    // clock is read in local time.
    return instant_present().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// Missing ids are stored as NULL, while a null name or detail is replaced by an empty string so
// that those two columns receive text.
void _journaliser(const QString& action, const QString& entite, std::optional<qint64> entite_id,
                  std::optional<qint64> client_id, const QString& client_nom, const QString& detail)
{
    // Ne valide rien : la ligne suit le sort de la transaction de l'appelant.
    base_donnees::connexion().executer(
        QStringLiteral("INSERT INTO journal (horodatage, action, entite, entite_id, client_id, client_nom, detail) "
                       "VALUES (?, ?, ?, ?, ?, ?, ?)"),
        {_maintenant(), action, entite, valeur_ou_nulle(entite_id), valeur_ou_nulle(client_id),
         client_nom.isNull() ? QStringLiteral("") : client_nom, detail.isNull() ? QStringLiteral("") : detail});
}

QString _valeur_lisible(const QString& colonne, const commun::Valeur& valeur)
{
    const commun::Genre g = commun::genre(valeur);
    if (g == commun::Genre::Nul || (g == commun::Genre::Texte && valeur.toString().isEmpty()))
        return QString();
    // Dates are handled before the numeric test, so a date column never goes through number
    // formatting, whatever the kind of its stored value.
    if (config::CHAMPS_DATES.contains(colonne))
        return dates::vers_affichage(valeur);
    if (g == commun::Genre::Entier || g == commun::Genre::Reel)
        // Un zéro compte comme vide, le texte "0" non.
        return valeur.toDouble() == 0.0 ? QString() : calculs::formater_nombre(valeur);
    return commun::texte_valeur(valeur);
}

// Columns appear in the order of the list given, and those whose readable form is empty, a numeric
// zero included, leave no trace.
QString _decrire(const commun::Enregistrement& donnees, const QStringList& colonnes)
{
    QStringList morceaux;
    for (const QString& colonne : colonnes) {
        const QString texte = _valeur_lisible(colonne, donnees.valeur(colonne));
        if (!texte.isEmpty())
            morceaux.append(libelle(colonne) + QStringLiteral(" : ") + texte);
    }
    return morceaux.join(QStringLiteral(" ; "));
}

// Compares readable forms, not raw values: a number going from 0 to empty gives "" on both sides
// and is left out, while an empty text becoming "abc" is written "(vide) → abc".
QString _differences(const commun::Enregistrement& avant, const commun::Enregistrement& apres,
                     const QStringList& colonnes)
{
    const QString vide = QStringLiteral("(vide)");
    QStringList morceaux;
    for (const QString& colonne : colonnes) {
        const QString a = _valeur_lisible(colonne, avant.valeur(colonne));
        const QString b = _valeur_lisible(colonne, apres.valeur(colonne));
        if (a != b)
            morceaux.append(libelle(colonne) + QStringLiteral(" : ") + (a.isEmpty() ? vide : a) +
                            QStringLiteral(" → ") + (b.isEmpty() ? vide : b));
    }
    return morceaux.join(QStringLiteral(" ; "));
}

QList<commun::Enregistrement> lister_journal(std::optional<qint64> client_id, const QString& recherche, int limite)
{
    // The always-true condition lets each optional filter below be appended with a plain AND.
    QString sql = QStringLiteral("SELECT * FROM journal WHERE 1 = 1");
    QVariantList parametres;
    // With a client given, entries whose client_id is NULL drop out too, since NULL never equals
    // the bound id.
    if (client_id) {
        sql += QStringLiteral(" AND client_id = ?");
        parametres.append(*client_id);
    }
    const QString texte = commun::texte::nettoyer(recherche);
    if (!texte.isEmpty()) {
        // Non échappé : « % » et « _ » tapés servent de jokers.
        const QString motif = QStringLiteral("%") + texte + QStringLiteral("%");
        sql += QStringLiteral(" AND (client_nom LIKE ? COLLATE NOCASE OR detail LIKE ? COLLATE NOCASE"
                              " OR action LIKE ? COLLATE NOCASE)");
        // The same pattern is bound three times, once for each "?" in the condition just added.
        parametres << motif << motif << motif;
    }
    // Ordering by id gives the latest insertions first, even when several share the same second.
    // SQLite treats a negative limit as no limit.
    sql += QStringLiteral(" ORDER BY id DESC LIMIT ?");
    parametres.append(limite);
    return base_donnees::connexion().enregistrements(sql, parametres);
}

void journaliser_conflit_sync(const QString& entite, qint64 entite_id, std::optional<qint64> client_id,
                              const QString& client_nom, const QString& detail)
{
    auto& conn = base_donnees::connexion();
    // _journaliser commits nothing itself, so this function opens its own scope and must validate
    // it after the insert.
    commun::sqlite::TransactionEcriture portee(conn);
    _journaliser(QStringLiteral("Conflit de synchronisation"), entite, entite_id, client_id, client_nom, detail);
    portee.valider();
}

void noter_suppression(const QString& type_donnee, const QString& cle, const QString& supprime_le,
                       commun::sqlite::Connexion* conn)
{
    // A deletion mark is found again by its key, so a row without one leaves no mark.
    if (cle.isEmpty())
        return;
    auto& c = conn ? *conn : base_donnees::connexion();
    // The scope must be opened on the same connection that noter writes to, whether it is the
    // caller's or the shared one.
    commun::sqlite::TransactionEcriture portee(c);
    // An empty date means the deletion happens now, stamped by _maintenant and so by the test
    // clock when one is set.
    commun::suppressions_sync::noter(c, type_donnee, cle, supprime_le.isEmpty() ? _maintenant() : supprime_le);
    portee.valider();
}

std::optional<QString> suppression_connue(const QString& type_donnee, const QString& cle)
{
    return commun::suppressions_sync::connue(base_donnees::connexion(), type_donnee, cle);
}

// The query has no ORDER BY, so callers must not rely on the order of the rows.
QList<commun::Enregistrement> lister_suppressions()
{
    return base_donnees::connexion().enregistrements(
        QStringLiteral("SELECT type_donnee, cle, supprime_le FROM suppressions_sync"));
}

}  // namespace app::depot
