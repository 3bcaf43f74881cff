// Activité de chaque article, et classement par activité des lignes de CA qui
// n'en ont pas.
#include "app/depot_journal.h"
#include "app/depot_listes.h"
#include "app/depot_interne.h"

#include "app/base_donnees.h"
#include "commun/texte.h"

namespace app::depot {

namespace {

using commun::sqlite::TransactionEcriture;
namespace texte = commun::texte;

// Un article déjà là (casse ASCII près) garde son texte et prend l'activité.
const QString ECRIRE_CORRESPONDANCE = QStringLiteral(
    "INSERT INTO correspondance_articles (article, activite) VALUES (?, ?) "
    "ON CONFLICT(article) DO UPDATE SET activite = excluded.activite");

// Types des lignes de CA, dans un ordre fixe pour les marques « ? ».
const QVariantList& types_ca()
{
    // Built at the first call, once the configuration constants exist, and then kept. Sorting
    // gives Avoir financier, Avoir marchandise, Livraison, whatever order the set is walked in.
    static const QVariantList types = [] {
        QStringList tries(config::TYPES_CA.cbegin(), config::TYPES_CA.cend());
        tries.sort();
        QVariantList liste;
        for (const QString& t : tries)
            liste.append(t);
        return liste;
    }();
    return types;
}

QString marques_types_ca()
{
    // Three types give "?, ?, ?, ", and dropping the last two characters leaves "?, ?, ?". The
    // count comes from types_ca(), so the marks and the bound values stay in step when a type is
    // added.
    return QStringLiteral("?, ").repeated(types_ca().size()).chopped(2);
}

}  // namespace

// --- Activités : articles et classement ---

QString activite_pour_article(const QString& article)
{
    const QString nom = texte::nettoyer(article);
    if (nom.isEmpty())
        return QString();
    // In SQLite NOCASE folds ASCII letters only: "Drap" finds "DRAP", but É and é remain
    // different.
    const QVariant activite = base_donnees::connexion().valeur(
        QStringLiteral("SELECT activite FROM correspondance_articles WHERE article = ? COLLATE NOCASE"), {nom});
    return activite.isNull() ? QString() : activite.toString();
}

void definir_correspondance_article(const QString& article, const QString& activite)
{
    // Goes through the import with a single pair and so follows its rules: a blank activity leaves
    // an existing link untouched.
    importer_correspondance_articles({{article, activite}});
}

int importer_correspondance_articles(const CorrespondanceArticles& mapping)
{
    auto& conn = base_donnees::connexion();
    // All pairs are written in one transaction. An exception on the way skips valider, so the
    // import is not confirmed half done.
    TransactionEcriture portee(conn);
    std::optional<commun::sqlite::RequetePreparee> ecriture;
    for (const auto& [article, activite] : mapping) {
        const QString a = texte::nettoyer(article);
        const QString v = texte::nettoyer(activite);
        // Une activité vide n'efface jamais une correspondance.
        if (a.isEmpty() || v.isEmpty())
            continue;
        // The statement is prepared at the first usable pair and reused for the rest; a mapping
        // with nothing to write prepares none.
        if (!ecriture)
            ecriture.emplace(conn, ECRIRE_CORRESPONDANCE);
        ecriture->executer({a, v});
    }
    // Counts the pairs received, skipped ones included: three pairs of which one has a blank
    // activity give 3.
    const auto resultat = static_cast<int>(mapping.size());
    portee.valider();
    return resultat;
}

QList<Enregistrement> lister_correspondance_articles()
{
    return base_donnees::connexion().enregistrements(
        QStringLiteral("SELECT article, activite FROM correspondance_articles ORDER BY article COLLATE NOCASE"));
}

QList<Enregistrement> operations_a_classer()
{
    // Values are bound in the order of the marks in the SQL text. The mark in the CASE comes
    // before those of the IN list, so Livraison must come first. A delivery of 1000 and a credit
    // of 200 for one client give nb 2 and montant 800; TOTAL yields 0.0 rather than null when
    // there is nothing to add.
    QVariantList parametres{config::TYPE_LIVRAISON};
    parametres += types_ca();
    return base_donnees::connexion().enregistrements(
        QStringLiteral("SELECT c.id AS client_id, c.nom AS client_nom, COUNT(*) AS nb, "
                       "TOTAL(CASE WHEN o.type_operation = ? THEN COALESCE(o.montant_livraison, 0) "
                       "ELSE -COALESCE(o.montant_livraison, 0) END) AS montant "
                       "FROM operations o JOIN clients c ON c.id = o.client_id "
                       "WHERE TRIM(o.activite) = '' AND o.type_operation IN (") +
            marques_types_ca() +
            QStringLiteral(") GROUP BY c.id ORDER BY c.nom COLLATE NOCASE"),
        parametres);
}

// Fills in the activity on the same rows that operations_a_classer counts for this client; rows
// that already have one are left alone. The name is checked before the transaction opens, so an
// unknown activity changes nothing. The two WHERE clauses must stay alike, or the number announced
// and the number classified will differ.
int classer_operations(qint64 client_id, const QString& activite)
{
    // Comparaison exacte : « Tissage » entouré de blancs n'est pas « Tissage ».
    if (!activites().contains(activite))
        throw commun::ErreurValeur(QStringLiteral("Activité inconnue : ") + activite);

    auto& conn = base_donnees::connexion();
    TransactionEcriture portee(conn);
    // Order of the marks: new activity, modification time, client, then the types of the IN list.
    QVariantList parametres{activite, _maintenant(), client_id};
    parametres += types_ca();
    const qint64 classees =
        conn.executer(QStringLiteral("UPDATE operations SET activite = ?, modifie_le = ? "
                                     "WHERE client_id = ? AND TRIM(activite) = '' AND type_operation IN (") +
                          marques_types_ca() + QStringLiteral(")"),
                      parametres)
            .lignes_modifiees();
    // The journal entry belongs to the same transaction as the update, and a call that changes no
    // row leaves no entry.
    if (classees != 0)
        _journaliser(QStringLiteral("Modification"), QStringLiteral("opérations"), std::nullopt, client_id,
                     interne::_nom_client(client_id),
                     QString::number(classees) + QStringLiteral(" opération(s) sans activité classée(s) en ") +
                         activite);
    const auto resultat = static_cast<int>(classees);
    portee.valider();
    return resultat;
}

}  // namespace app::depot
