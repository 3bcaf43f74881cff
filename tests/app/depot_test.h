// Base client prête à l'emploi dans le dossier temporaire du test.
#pragma once

#include "app/base_donnees.h"
#include "support/donnees_test.h"

#include <QString>
#include <QVariant>

#include <gtest/gtest.h>

#include <exception>
#include <functional>
#include <thread>

namespace tests {

class BaseClientPrete : public TestAvecDonnees {
protected:
    void SetUp() override
    {
        app::base_donnees::fermer();
        app::base_donnees::initialiser();
    }
    void TearDown() override { app::base_donnees::fermer(); }

    static commun::sqlite::Connexion& conn() { return app::base_donnees::connexion(); }
    static qint64 compter(const QString& sql, const commun::sqlite::Parametres& p = {})
    {
        return conn().valeur(sql, p).toLongLong();
    }

    // Exécute `travail` sur un autre fil, avec sa propre connexion, fermée à la fin.
    static void sur_un_autre_fil(const std::function<void()>& travail)
    {
        std::thread fil([&] {
            try {
                travail();
            } catch (const std::exception& e) {
                ADD_FAILURE() << "exception sur l'autre fil : " << e.what();
            }
            app::base_donnees::fermer_connexion_du_fil();
        });
        fil.join();
    }
};

}  // namespace tests
