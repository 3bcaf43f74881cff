// Vérification d'une sauvegarde de la base client et restauration dans la base ouverte.
#include "app/base_donnees.h"

#include "app/config.h"
#include "commun/dossiers.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QSet>
#include <QStringDecoder>

namespace app::base_donnees {

using commun::Enregistrement;
using commun::sqlite::TransactionEcriture;

namespace {

QSet<QString> colonnes_utilisateurs(Connexion& conn)
{
    QSet<QString> noms;
    for (const auto& ligne : conn.lignes(QStringLiteral("PRAGMA table_info(utilisateurs)")))
        noms.insert(ligne[QStringLiteral("name")].toString());
    return noms;
}

// Remet un compte gardé : ses champs que la table restaurée connaît, dans son
// ordre ; les colonnes qu'il n'a pas prennent leur valeur par défaut.
void remettre_compte(Connexion& conn, const QSet<QString>& colonnes, const Enregistrement& compte)
{
    QStringList noms;
    QVariantList valeurs;
    // Names and values are appended together, so the nth marker always receives the value of the
    // nth column. A field the table lacks is dropped: (id, nom, x) in a table without x inserts
    // only id and nom.
    for (const auto& [cle, valeur] : compte) {
        if (!colonnes.contains(cle))
            continue;
        noms.append(commun::sqlite::identifiant(cle));
        valeurs.append(valeur);
    }
    // SQLite does not accept an empty column list, so an account with no known field needs this
    // other form.
    if (noms.isEmpty()) {
        conn.executer(QStringLiteral("INSERT INTO utilisateurs DEFAULT VALUES"));
        return;
    }
    const QStringList marques(noms.size(), QStringLiteral("?"));
    // Both texts are given to a single arg call, which replaces the markers in one pass; with two
    // chained calls, a « %2 » inside a column name would be taken for a marker.
    conn.executer(QStringLiteral("INSERT INTO utilisateurs (%1) VALUES (%2)")
                      .arg(noms.join(QStringLiteral(", ")), marques.join(QStringLiteral(", "))),
                  valeurs);
}

const QString MESSAGE_INCOHERENTE = QStringLiteral(
    "Sauvegarde incohérente : des lignes y renvoient à des lignes absentes, elle ne peut pas être restaurée. "
    "Choisissez une autre sauvegarde.");

bool utf8_valide(const QByteArray& octets)
{
    // Stateless makes a sequence cut short at the end of the text count as an error, instead of
    // being kept for a following call.
    QStringDecoder decodeur(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // decode() only returns a deferred result; turning it into a QString is what runs the
    // decoding. Without this variable, hasError() would be asked before any byte was read.
    [[maybe_unused]] const QString texte = decodeur.decode(octets);
    return !decodeur.hasError();
}

// Ce que le contrôle d'intégrité ne voit pas dans un fichier aux octets
// altérés : clés étrangères rompues, textes qui ne sont plus de l'UTF-8,
// uid qui n'ont plus la forme d'un UUID. Le premier défaut lève.
void controler_contenu(Connexion& conn)
{
    if (const auto rompue = conn.premiere_ligne(QStringLiteral("PRAGMA foreign_key_check")))
        throw SauvegardeInvalide(MESSAGE_INCOHERENTE,
                                 QStringLiteral("clé étrangère rompue dans ") + rompue->valeur(0).toString());
    static const QRegularExpression forme_uid(QStringLiteral(
        "^[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}$"));
    // Tables reserved by SQLite are left out, and the sort makes the first defect reported the
    // same from one run to the next.
    for (const auto& table : conn.lignes(QStringLiteral(
             "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' ORDER BY name"))) {
        const QString nom = table.valeur(0).toString();
        for (const auto& colonne : conn.lignes(QStringLiteral("SELECT name FROM pragma_table_info(?)"), {nom})) {
            const QString col = colonne.valeur(0).toString();
            // The cast returns the stored bytes: read as text, invalid ones could be replaced
            // during conversion and go unnoticed. The typeof filter is needed because a SQLite
            // column may mix types; numbers, NULL and blobs are not concerned.
            const QString sql = QStringLiteral("SELECT CAST(%1 AS BLOB) FROM %2 WHERE typeof(%1) = 'text'")
                                    .arg(commun::sqlite::identifiant(col), commun::sqlite::identifiant(nom));
            auto curseur = conn.executer(sql);
            while (const auto ligne = curseur.suivante()) {
                const QByteArray octets = ligne->valeur(0).toByteArray();
                if (!utf8_valide(octets))
                    throw SauvegardeInvalide(commun::sqlite::MESSAGE_BASE_ENDOMMAGEE,
                                             QStringLiteral("texte illisible dans %1.%2").arg(nom, col));
                // An empty uid is accepted, being the column's default before _migration_11 fills
                // it.
                if (col == QLatin1String("uid") && !octets.isEmpty()
                    && !forme_uid.match(QString::fromUtf8(octets)).hasMatch())
                    throw SauvegardeInvalide(commun::sqlite::MESSAGE_BASE_ENDOMMAGEE,
                                             QStringLiteral("uid altéré dans %1").arg(nom));
            }
        }
    }
}

}  // namespace

ResumeSauvegarde verifier_sauvegarde(const QString& fichier_source)
{
    const auto controle = commun::sqlite::controler_sauvegarde(
        fichier_source, {QStringLiteral("clients"), QStringLiteral("operations")},
        QStringLiteral("Ce fichier ne contient pas les tables clients et operations."));
    // No connection means the file was refused by the first control; its message and detail are
    // passed on in the exception.
    if (!controle.connexion)
        throw SauvegardeInvalide(controle.refus, controle.detail);
    Connexion& conn = *controle.connexion;
    // Comes before the counts, so that the summary is built only from contents that passed.
    controler_contenu(conn);
    ResumeSauvegarde resume;
    resume.clients = conn.valeur(QStringLiteral("SELECT COUNT(*) FROM clients")).toLongLong();
    resume.operations = conn.valeur(QStringLiteral("SELECT COUNT(*) FROM operations")).toLongLong();
    resume.version = commun::sqlite::version_du_schema(conn);
    // With VERSION_SCHEMA at 15, a backup at 16 is refused, because no step leads backwards; one
    // at 9 is accepted and restaurer upgrades it.
    if (resume.version > VERSION_SCHEMA)
        throw SauvegardeInvalide(commun::schema::MESSAGE_BASE_PLUS_RECENTE);
    return resume;
}

void _copier_dans_la_base(const QString& fichier_source)
{
    // Attente brève d'une base occupée : aucun appelant ne sait en faire plus.
    commun::sqlite::copier_fichier_dans_base(fichier_source, connexion());
}

CeQuiReste _lire_ce_qui_reste(Connexion& conn)
{
    CeQuiReste garde;
    // Selecting from a missing table would fail; in that case the list of accounts stays empty.
    if (!colonnes_utilisateurs(conn).isEmpty())
        garde.comptes = conn.enregistrements(QStringLiteral("SELECT * FROM utilisateurs"));
    const QStringList marques(PARAMETRES_DU_POSTE.size(), QStringLiteral("?"));
    const QVariantList cles(PARAMETRES_DU_POSTE.cbegin(), PARAMETRES_DU_POSTE.cend());
    // One marker per setting, « ?,? » for the two keys. A key the workstation does not have
    // returns no row, so it is not written back later and the backup's own value, if any, stays.
    for (const auto& ligne :
         conn.lignes(QStringLiteral("SELECT cle, valeur FROM parametres WHERE cle IN (%1)").arg(marques.join(u',')),
                     cles))
        garde.reglages.definir(ligne[0].toString(), ligne[1]);
    return garde;
}

void _remettre_ce_qui_reste(Connexion& conn, const CeQuiReste& garde)
{
    const QSet<QString> colonnes = colonnes_utilisateurs(conn);
    // Opened before the DELETE: if an account cannot be inserted, valider() is not reached and the
    // removal does not stay either.
    TransactionEcriture portee(conn);
    conn.executer(QStringLiteral("DELETE FROM utilisateurs"));
    for (const Enregistrement& compte : garde.comptes)
        remettre_compte(conn, colonnes, compte);
    // Updates a setting that came with the backup, or adds it when the backup had none.
    for (const auto& [cle, valeur] : garde.reglages)
        conn.executer(QStringLiteral("INSERT INTO parametres (cle, valeur) VALUES (?, ?) "
                                     "ON CONFLICT(cle) DO UPDATE SET valeur = excluded.valeur"),
                      {cle, valeur});
    portee.valider();
}

QString _chemin_avant_restauration(const QString& horodatage)
{
    return commun::dossiers::premier_nom_libre(config::DOSSIER_SAUVEGARDES(),
                                               QStringLiteral("avant_restauration_") + horodatage,
                                               QStringLiteral(".db"));
}

QString restaurer(const QString& fichier_source, bool garder_comptes)
{
    // Throws before anything is written, so a refused file leaves the open base and the backup
    // folder as they were.
    verifier_sauvegarde(fichier_source);
    // The quotes make h a plain letter, otherwise it would be read as an hour: 14:05:07 gives «
    // 14h0507 », with no colon, which Windows forbids in file names.
    const QString horodatage = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd_HH'h'mmss"));
    const QString surete = sauvegarder(_chemin_avant_restauration(horodatage));
    std::optional<CeQuiReste> garde;
    // Must be read before the copy, which replaces the accounts and settings by those of the
    // backup.
    if (garder_comptes)
        garde = _lire_ce_qui_reste(connexion());
    _copier_dans_la_base(fichier_source);
    // The contents now have the backup's version. Upgrading them before the accounts return gives
    // `utilisateurs` its current columns; otherwise remettre_compte would drop the fields an older
    // table lacks.
    initialiser();
    // Un poste sans compte ne remet rien, pas même ses réglages.
    if (garde && !garde->comptes.isEmpty())
        _remettre_ce_qui_reste(connexion(), *garde);
    return surete;
}

}  // namespace app::base_donnees
