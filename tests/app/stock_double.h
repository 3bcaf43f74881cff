// Double du lien vers le stock : note chaque appel (et si une transaction de la
// base client était ouverte à ce moment), ou lève l'erreur demandée.
#pragma once

#include "app/base_donnees.h"
#include "app/liaison_stock.h"
#include "commun/erreurs.h"

#include <QList>
#include <QString>

#include <optional>

namespace tests {

struct AppelStock {
    QString genre;  // "synchroniser" ou "retirer"
    qint64 operation_id = 0;
    QString article;
    QString source;
    double quantite = 0.0;
    QString date_iso;
    QString client_nom;
    QString numero_bl;
    bool nouveau = false;
    QString type_operation;
    bool en_transaction = false;
};

class DoubleStock {
public:
    DoubleStock()
    {
        app::liaison_stock::Remplacant r;
        r.synchroniser = [this](qint64 id, const QString& article, const QString& source, double quantite,
                                const QString& date_iso, const QString& client_nom, const QString& numero_bl,
                                bool nouveau, const QString& type_operation) {
            appels.append({"synchroniser", id, article, source, quantite, date_iso, client_nom, numero_bl, nouveau,
                           type_operation, app::base_donnees::connexion().en_transaction()});
            return repondre();
        };
        r.retirer = [this](qint64 id) {
            AppelStock a;
            a.genre = "retirer";
            a.operation_id = id;
            a.en_transaction = app::base_donnees::connexion().en_transaction();
            appels.append(a);
            return repondre();
        };
        app::liaison_stock::_installer_remplacant(r);
    }
    ~DoubleStock() { app::liaison_stock::_installer_remplacant(std::nullopt); }
    DoubleStock(const DoubleStock&) = delete;
    DoubleStock& operator=(const DoubleStock&) = delete;

    QList<AppelStock> appels;
    // Posée, chaque appel lève une erreur de ce texte (après avoir été noté).
    std::optional<QString> erreur;

private:
    bool repondre() const
    {
        if (erreur)
            throw commun::Erreur(*erreur);
        return true;
    }
};

}  // namespace tests
