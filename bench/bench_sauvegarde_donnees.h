// Données des mesures de la sauvegarde et de la mémoire : clients et opérations
// écrits en SQL selon le schéma, aux valeurs variées comme celles d'un vrai
// commerce (livraisons numérotées, paiements de plusieurs modes, notes), pour
// que l'archive se compresse comme une vraie base.
#pragma once

#include "commun/sqlite.h"

#include <QString>

namespace bench_donnees {

inline const QString HORODATAGE = QStringLiteral("2026-01-01 10:00:00");

// `n` clients « <prefixe> 1 » à « <prefixe> n » ; rend l'id du premier, les autres suivent.
inline qint64 inserer_clients(commun::sqlite::Connexion& conn, int n, const QString& prefixe)
{
    commun::sqlite::TransactionEcriture transaction(conn);
    qint64 premier = 0;
    for (int i = 1; i <= n; ++i) {
        const qint64 id = conn.executer(QStringLiteral("INSERT INTO clients (nom, ville, telephone, cree_le, "
                                                       "modifie_le, uid) VALUES (?, ?, ?, ?, ?, lower(hex(randomblob(16))))"),
                                        {QStringLiteral("%1 %2").arg(prefixe).arg(i),
                                         QStringLiteral("Ville %1").arg(i % 17),
                                         QStringLiteral("06%1").arg(10000000 + i * 7919), HORODATAGE, HORODATAGE})
                              .dernier_id();
        if (i == 1)
            premier = id;
    }
    transaction.valider();
    return premier;
}

// `n` opérations du client `client`, datées de 2016 à 2026 dans l'ordre de
// leur rang : deux livraisons pour un paiement (espèce ou virement).
inline void inserer_operations(commun::sqlite::Connexion& conn, qint64 client, qint64 n)
{
    commun::sqlite::TransactionEcriture transaction(conn);
    conn.executer(QStringLiteral(R"(
        INSERT INTO operations (client_id, date_operation, numero_bl, type_operation, activite, article,
                                metrage, prix_unitaire, montant_livraison, mode_paiement, montant_paye,
                                statut_paiement, notes, cree_le, modifie_le, uid)
        WITH RECURSIVE rang(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM rang WHERE i + 1 < ?2),
        valeurs AS (SELECT i, 1 + abs(random() % 400) AS metrage, 20 + abs(random() % 180) AS prix,
                           date('2016-01-01', '+' || (i * 3650 / ?2) || ' days') AS jour FROM rang)
        SELECT ?1, jour,
               CASE WHEN i % 3 = 2 THEN '' ELSE printf('BL-%07d', ?1 * 100000 + i) END,
               CASE WHEN i % 3 = 2 THEN 'Paiement' ELSE 'Livraison' END,
               CASE WHEN i % 3 = 2 THEN '' ELSE 'Activité ' || (i % 7) END,
               CASE WHEN i % 3 = 2 THEN '' ELSE 'Article ' || (i % 53) END,
               CASE WHEN i % 3 = 2 THEN NULL ELSE metrage END,
               CASE WHEN i % 3 = 2 THEN NULL ELSE prix END,
               CASE WHEN i % 3 = 2 THEN NULL ELSE metrage * prix END,
               CASE WHEN i % 3 != 2 THEN '' WHEN i % 2 = 0 THEN 'Espèce' ELSE 'Virement' END,
               CASE WHEN i % 3 = 2 THEN metrage * prix * 2 ELSE NULL END,
               CASE WHEN i % 3 = 2 THEN 'Encaissé' ELSE '' END,
               CASE WHEN i % 5 = 0 THEN 'Livré au chantier ' || hex(randomblob(3)) ELSE '' END,
               ?3, ?3, lower(hex(randomblob(16)))
        FROM valeurs)"),
                  {client, n, HORODATAGE});
    transaction.valider();
}

}  // namespace bench_donnees
