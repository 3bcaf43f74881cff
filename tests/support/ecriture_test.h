// Écritures de préparation d'un test.
#pragma once

#include "commun/sqlite.h"

namespace tests {

// Une instruction dans sa propre portée de transaction, validée aussitôt.
inline commun::sqlite::Curseur ecrire(commun::sqlite::Connexion& conn, const QString& sql,
                                      const commun::sqlite::Parametres& parametres = {})
{
    commun::sqlite::TransactionEcriture transaction(conn);
    commun::sqlite::Curseur curseur = conn.executer(sql, parametres);
    transaction.valider();
    return curseur;
}

// Écriture laissée en attente dans une transaction ouverte à la main (BEGIN),
// jusqu'à une validation ou une annulation explicite de la connexion.
inline commun::sqlite::Curseur en_attente(commun::sqlite::Connexion& conn, const QString& sql,
                                          const commun::sqlite::Parametres& parametres = {})
{
    if (!conn.en_transaction())
        conn.executer(QStringLiteral("BEGIN"));
    return conn.executer(sql, parametres);
}

}  // namespace tests
