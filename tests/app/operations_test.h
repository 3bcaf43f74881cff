// Base client prête avec de quoi poser des clients et des opérations en SQL
// direct, et compter les requêtes qu'une fonction envoie.
#pragma once

#include "depot_test.h"

#include "commun/enregistrement.h"
#include "support/ecriture_test.h"

#include <QStringList>

#include <sqlite3.h>

namespace tests {

// Puts clients and operations straight into the client database with SQL, and counts the
// statements run on a connection. The two insertion helpers supply default columns, let the test's
// fields override them through avec, and meet in inserer, which writes the row, commits it and
// returns its id. CompteurRequetes hooks SQLite's trace callback for as long as it lives, so a
// test creates it after preparing its rows and just before the call it measures.
class BaseOperations : public BaseClientPrete {
protected:
    // `base` dont `champs` complète ou remplace les valeurs.
    static commun::Enregistrement avec(commun::Enregistrement base, const commun::Enregistrement& champs)
    {
        // base was received by value, so the caller's record stays as it was and one model can
        // serve for several rows.
        for (const auto& [colonne, valeur] : champs)
            base.definir(colonne, valeur);
        return base;
    }

    // Insère une ligne et valide ; `champs` complète ou remplace `ligne`.
    static qint64 inserer(const QString& table, commun::Enregistrement ligne, const commun::Enregistrement& champs)
    {
        ligne = avec(ligne, champs);
        QStringList marques;
        // Each column gets a marker of the same name, nom giving :nom, so values are bound by
        // name. Table and column names go into the text as they are and must be valid SQL
        // identifiers.
        for (const QString& c : ligne.cles())
            marques.append(":" + c);
        const qint64 id = tests::ecrire(conn(), "INSERT INTO " + table + " (" + ligne.cles().join(", ") + ") VALUES (" +
                                              marques.join(", ") + ")",
                                          ligne)
                              .dernier_id();
        // The commit leaves no open transaction behind, so the code under test starts from settled
        // data that other connections can see too.
        conn().valider();
        return id;
    }

    static qint64 ajouter_client(const QString& nom, const commun::Enregistrement& champs = {})
    {
        return inserer("clients",
                       {{"nom", nom}, {"cree_le", "2026-01-01 10:00:00"}, {"modifie_le", "2026-01-01 10:00:00"}},
                       champs);
    }

    static qint64 ajouter_operation(qint64 client_id, const commun::Enregistrement& champs = {})
    {
        return inserer("operations",
                       {{"client_id", client_id},
                        {"type_operation", "Livraison"},
                        {"cree_le", "2026-01-01 10:00:00"},
                        {"modifie_le", "2026-01-01 10:00:00"}},
                       champs);
    }

    static QList<qint64> ids(const QList<commun::Enregistrement>& lignes)
    {
        QList<qint64> resultat;
        for (const auto& l : lignes)
            resultat.append(l.valeur("id").toLongLong());
        return resultat;
    }

    static commun::Enregistrement ligne(qint64 operation_id)
    {
        // The result is dereferenced without a check, so the operation must exist.
        return conn().premiere_ligne("SELECT * FROM operations WHERE id = ?", {operation_id})->enregistrement();
    }
};

// Compte les instructions exécutées sur la connexion du fil tant qu'il vit.
class CompteurRequetes {
public:
    explicit CompteurRequetes(commun::sqlite::Connexion& c) : base_(c.poignee())
    {
        // SQLite keeps a single trace callback per connection: a second counter on the same
        // connection would replace this one. The connection must also stay open until the
        // destructor has run.
        sqlite3_trace_v2(base_, SQLITE_TRACE_STMT, &CompteurRequetes::noter, this);
    }
    ~CompteurRequetes() { sqlite3_trace_v2(base_, 0, nullptr, nullptr); }
    // SQLite holds the address of this object, so a copy would not receive any statement, and its
    // destructor would cut the trace of the original.
    CompteurRequetes(const CompteurRequetes&) = delete;
    CompteurRequetes& operator=(const CompteurRequetes&) = delete;

    const QStringList& requetes() const { return requetes_; }
    // Instructions dont le texte commence ainsi (« SELECT », « UPDATE »...).
    qsizetype nombre(const QString& debut) const
    {
        qsizetype n = 0;
        // Leading blanks and case are ignored, but only the first words count: a query opening
        // with WITH is not found under SELECT.
        for (const QString& r : requetes_)
            n += r.trimmed().startsWith(debut, Qt::CaseInsensitive) ? 1 : 0;
        return n;
    }

private:
    static int noter(unsigned, void* soi, void* requete, void*)
    {
        // This is the text as prepared, with its placeholders rather than the bound values.
        const char* sql = sqlite3_sql(static_cast<sqlite3_stmt*>(requete));
        static_cast<CompteurRequetes*>(soi)->requetes_.append(QString::fromUtf8(sql ? sql : ""));
        return 0;
    }

    sqlite3* base_;
    QStringList requetes_;
};

}  // namespace tests
