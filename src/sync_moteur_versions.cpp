// Versions reçues du réseau : pour chaque ligne synchronisée, la dernière
// version écrite ici depuis le réseau. Ce qu'une ligne locale en diffère est
// une modification faite sur ce poste : la perdre en l'écrasant se note au journal.
#include "sync_moteur.h"

#include "app/base_donnees.h"
#include "commun/sqlite.h"

namespace sync_moteur {

namespace {

const QString MODIFIE_LE = QStringLiteral("modifie_le");
const QChar SEPARATEUR(0x1f);

QString texte(const Enregistrement& ligne, const QString& champ) { return commun::texte_valeur(ligne.valeur(champ)); }

commun::sqlite::Connexion& base()
{
    auto& conn = app::base_donnees::connexion();
    conn.executer(QStringLiteral("CREATE TABLE IF NOT EXISTS sync_versions_recues ("
                                 "table_sync TEXT NOT NULL, uid TEXT NOT NULL, modifie_le TEXT NOT NULL, "
                                 "valeurs TEXT NOT NULL, PRIMARY KEY (table_sync, uid))"));
    return conn;
}

}  // namespace

void _noter_version_recue(const QString& table, const Enregistrement& recu)
{
    const QString uid = texte(recu, QStringLiteral("uid"));
    if (uid.isEmpty())
        return;
    auto& conn = base();
    commun::sqlite::TransactionEcriture tx(conn);
    conn.executer(QStringLiteral("INSERT INTO sync_versions_recues (table_sync, uid, modifie_le, valeurs) "
                                 "VALUES (?, ?, ?, ?) ON CONFLICT (table_sync, uid) DO UPDATE SET "
                                 "modifie_le = excluded.modifie_le, valeurs = excluded.valeurs"),
                  {table, uid, texte(recu, MODIFIE_LE), _valeurs_comparees(table, recu).join(SEPARATEUR)});
    tx.valider();
}

std::optional<VersionRecue> _version_recue(const QString& table, const QString& uid)
{
    const auto ligne = base().premiere_ligne(
        QStringLiteral("SELECT modifie_le, valeurs FROM sync_versions_recues WHERE table_sync = ? AND uid = ?"),
        {table, uid});
    if (!ligne)
        return std::nullopt;
    const Enregistrement version = ligne->enregistrement();
    return VersionRecue{texte(version, MODIFIE_LE), texte(version, QStringLiteral("valeurs")).split(SEPARATEUR)};
}

std::map<QString, VersionRecue> _versions_recues(const QString& table)
{
    std::map<QString, VersionRecue> versions;
    for (const Enregistrement& version : base().enregistrements(
             QStringLiteral("SELECT uid, modifie_le, valeurs FROM sync_versions_recues WHERE table_sync = ?"), {table}))
        versions.emplace(texte(version, QStringLiteral("uid")),
                         VersionRecue{texte(version, MODIFIE_LE), texte(version, QStringLiteral("valeurs")).split(SEPARATEUR)});
    return versions;
}

bool _meme_version(const QString& table, const Enregistrement& ligne, const VersionRecue& version)
{
    return texte(ligne, MODIFIE_LE) == version.modifie_le && _valeurs_comparees(table, ligne) == version.valeurs;
}

bool _perd_une_modification_locale(const QString& table, const Enregistrement& local, const Enregistrement& recu,
                                   const std::optional<QString>& repere)
{
    const std::optional<VersionRecue> base_commune = _version_recue(table, texte(local, QStringLiteral("uid")));
    if (!base_commune)
        // Ligne écrite avant que les versions reçues ne soient notées.
        return !repere || texte(local, MODIFIE_LE) > *repere;
    // Les valeurs, pas la date : une modification dans la seconde de la version reçue garde sa date.
    const QStringList ici = _valeurs_comparees(table, local);
    const QStringList arrivee = _valeurs_comparees(table, recu);
    for (qsizetype i = 0; i < ici.size(); ++i)
        if (ici[i] != base_commune->valeurs.value(i) && arrivee.value(i) != ici[i])
            return true;
    return false;
}

}  // namespace sync_moteur
