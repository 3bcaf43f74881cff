// Mois clôturés : liste stockée en JSON, clôture et réouverture journalisées,
// contrôle appelé avant les écritures d'opérations.
#include "app/depot_cloture.h"
#include "app/depot_interne.h"
#include "app/depot_journal.h"
#include "app/depot_parametres.h"

#include "app/base_donnees.h"
#include "app/dates.h"
#include "commun/nombres.h"
#include "commun/texte.h"

#include <QDate>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QRegularExpression>

#include <algorithm>

namespace app::depot {

namespace {

// Zero-padded to four and two digits, so (2026, 9) gives "2026-09": keys sort as text in date
// order and compare equal to the first seven characters of an ISO date.
QString cle_mois(int annee, int mois)
{
    return QStringLiteral("%1-%2").arg(annee, 4, 10, QLatin1Char('0')).arg(mois, 2, 10, QLatin1Char('0'));
}

// Tableau JSON stocké sous cloture_mois ; rien quand le texte n'en est pas un.
std::optional<QJsonArray> tableau_stocke()
{
    QJsonParseError erreur;
    // With no stored value the fallback "[]" parses as an empty array, which callers can tell
    // apart from nullopt, the result for unreadable text.
    const QJsonDocument doc =
        QJsonDocument::fromJson(parametre(CLE_CLOTURE_MOIS, QStringLiteral("[]")).toUtf8(), &erreur);
    if (erreur.error != QJsonParseError::NoError || !doc.isArray())
        return std::nullopt;
    return doc.array();
}

// Texte d'un élément de la liste ; une valeur nulle ou composée n'en a pas.
QString texte_element(const QJsonValue& v)
{
    switch (v.type()) {
    case QJsonValue::String:
        return v.toString();
    case QJsonValue::Double:
        // 202609 s'écrit en chiffres, comme il a été stocké.
        return commun::texte_valeur(v.toVariant());
    default:
        return QString();
    }
}

bool est_vide_ou_blanc(const QString& texte)
{
    return commun::texte::nettoyer(texte).isEmpty();
}

void journaliser_cloture(const QString& detail)
{
    auto& conn = base_donnees::connexion();
    commun::sqlite::TransactionEcriture portee(conn);
    _journaliser(QStringLiteral("Clôture"), QStringLiteral("période"), std::nullopt, std::nullopt, QString(),
                 detail);
    portee.valider();
}

QString mois_de(const commun::Valeur& date)
{
    return commun::texte_valeur(date).left(7);
}

}  // namespace

QStringList mois_clotures()
{
    // Must come before the read, since the conversion may add months to the stored list; once the
    // old setting is empty it returns at once.
    _migrer_ancienne_cloture();
    const auto tableau = tableau_stocke();
    if (!tableau)
        return {};
    // The set merges elements that share their first seven characters, such as "2026-09" and
    // "2026-09-15"; having no order of its own, it is sorted afterwards.
    QSet<QString> cles;
    for (const QJsonValue& element : *tableau) {
        const QString texte = texte_element(element);
        if (!est_vide_ou_blanc(texte))
            cles.insert(texte.left(7));
    }
    QStringList resultat(cles.begin(), cles.end());
    std::sort(resultat.begin(), resultat.end());
    return resultat;
}

void _enregistrer_mois(const QSet<QString>& mois)
{
    QStringList tries(mois.begin(), mois.end());
    std::sort(tries.begin(), tries.end());
    // Écrit à la main : la forme compacte de Qt ne met pas de blanc après la virgule.
    QStringList elements;
    for (const QString& cle : tries) {
        // Qt does the quoting and escaping: ["2026-09"] is 11 characters, and mid(1, 9) drops the
        // brackets to leave the quoted key. Joined, two keys read ["2026-08", "2026-09"].
        const QString seul = QString::fromUtf8(QJsonDocument(QJsonArray{cle}).toJson(QJsonDocument::Compact));
        elements.append(seul.mid(1, seul.size() - 2));
    }
    definir_parametre(CLE_CLOTURE_MOIS, QStringLiteral("[") + elements.join(QStringLiteral(", ")) +
                                            QStringLiteral("]"));
}

void cloturer_mois(int annee, int mois)
{
    const QString cle = cle_mois(annee, mois);
    const QStringList actuels = mois_clotures();
    if (actuels.contains(cle))
        return;
    QSet<QString> nouveaux(actuels.begin(), actuels.end());
    nouveaux.insert(cle);
    _enregistrer_mois(nouveaux);
    journaliser_cloture(QStringLiteral("Mois clôturé : ") + libelle_mois(cle));
}

void rouvrir_mois(const QString& cle)
{
    const QStringList actuels = mois_clotures();
    if (!actuels.contains(cle))
        return;
    QSet<QString> restants(actuels.begin(), actuels.end());
    restants.remove(cle);
    _enregistrer_mois(restants);
    journaliser_cloture(QStringLiteral("Mois rouvert : ") + libelle_mois(cle));
}

bool periode_close(const commun::Valeur& date_iso)
{
    // An operation without a date belongs to no month, so it is not refused.
    if (commun::texte_valeur(date_iso).isEmpty())
        return false;
    return mois_clotures().contains(mois_de(date_iso));
}

// Throws PeriodeCloturee when the month is closed and returns silently otherwise. The operation
// functions call it before opening their own transaction, so a refusal leaves nothing of theirs to
// undo.
void _verifier_periode_ouverte(const commun::Valeur& date_iso, const QString& verbe)
{
    if (!periode_close(date_iso))
        return;
    // « de » s'élide devant une voyelle : « Impossible d'annuler ».
    const bool elision = !verbe.isEmpty() && QStringLiteral("aeéèêiouy").contains(verbe.front().toLower());
    throw PeriodeCloturee(QStringLiteral("Le mois de ") + libelle_mois(mois_de(date_iso)) +
                          QStringLiteral(" est clôturé. Impossible ") +
                          (elision ? QStringLiteral("d'") : QStringLiteral("de ")) + verbe +
                          QStringLiteral(" une opération datée du ") + dates::vers_affichage(date_iso) +
                          QStringLiteral(". Un administrateur peut rouvrir ce mois dans Outils > "
                                         "« Clôture de période… »."));
}

QString libelle_mois(const QString& cle)
{
    const QStringList parties = cle.split(QLatin1Char('-'));
    if (parties.size() != 2)
        return cle;
    const auto numero = commun::nombres::lire_entier(parties[1]);
    // The bounds guard the index below: "2026-09" gives 9, hence MOIS_NOMS[8] and "Septembre
    // 2026", while "2026-13" comes back unchanged.
    if (!numero || *numero < 1 || *numero > 12)
        return cle;
    return MOIS_NOMS[static_cast<int>(*numero) - 1] + QLatin1Char(' ') + parties[0];
}

// Turns the old single date into month keys, merged with those already listed: "2026-03-31" adds
// 2026-01, 2026-02 and 2026-03.
void _migrer_ancienne_cloture()
{
    const QString ancienne = parametre(CLE_CLOTURE);
    if (ancienne.isEmpty())
        return;
    // Une date illisible ou une liste stockée illisible : la conversion est abandonnée.
    static const QRegularExpression forme_iso(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
    const QString debut = ancienne.left(10);
    const QDate date = QDate::fromString(debut, QStringLiteral("yyyy-MM-dd"));
    // Reads the raw array and not mois_clotures, which calls this function and would recurse
    // without end while the old setting is still filled.
    const auto tableau = tableau_stocke();
    // The pattern fixes the shape and isValid the calendar: "2026-02-30" passes the first and
    // fails the second.
    if (forme_iso.match(debut).hasMatch() && date.isValid() && tableau) {
        QSet<QString> cles;
        bool lisible = true;
        for (const QJsonValue& element : *tableau) {
            // Stricter than mois_clotures, which also reads numbers: one element that is not a
            // string leaves the whole stored list as it is.
            if (!element.isString()) {
                lisible = false;
                break;
            }
            cles.insert(element.toString());
        }
        if (lisible) {
            for (int m = 1; m <= date.month(); ++m)
                cles.insert(cle_mois(date.year(), m));
            _enregistrer_mois(cles);
        }
    }
    // Cleared whether or not the conversion took place, so it is tried once. Coming last, it keeps
    // the old date if saving the list throws.
    definir_parametre(CLE_CLOTURE, QStringLiteral(""));
}

}  // namespace app::depot
