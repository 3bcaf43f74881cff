// Outils des tests des pages de mouvements et de transferts : bases client et
// de stock neuves, enregistreur des boîtes de message.
#pragma once

#include "app/annee.h"
#include "app/base_donnees.h"
#include "serveur_reseau.h"
#include "support/boites_modales.h"
#include "tavustock/depot_test.h"

#include <QAbstractButton>
#include <QPushButton>
#include <QApplication>
#include <QJsonObject>
#include <QMessageBox>

#include <memory>
#include <ostream>
#include <vector>

// Textes lisibles dans les messages d'échec
inline void PrintTo(const QString& texte, std::ostream* os) { *os << '"' << texte.toStdString() << '"'; }

namespace tests::stock {

// Une boîte de message vue pendant un test.
struct Boite {
    QString titre;
    QString texte;
    QMessageBox::Icon icone;
    // Texte du bouton par défaut d'une question, "" sinon
    QString defaut = {};
    friend bool operator==(const Boite& a, const Boite& b)
    {
        return a.titre == b.titre && a.texte == b.texte && a.icone == b.icone;
    }
};

inline void PrintTo(const Boite& b, std::ostream* os)
{
    *os << "{" << b.titre.toStdString() << " | " << b.texte.toStdString() << " | icône " << int(b.icone) << "}";
}

// Note chaque boîte de message puis la ferme : une question reçoit `reponse`
// (Non par défaut ; boutons standard ou Oui/Non d'acceptation et de refus),
// les autres boîtes leur bouton OK.
class Enregistreur {
public:
    explicit Enregistreur(QMessageBox::StandardButton reponse = QMessageBox::No)
        : reponse_(reponse), repondeur_([this](QWidget* w) { noter(w); })
    {
    }

    void repondre(QMessageBox::StandardButton reponse) { reponse_ = reponse; }
    const std::vector<Boite>& boites() const { return boites_; }
    std::vector<std::pair<QString, QString>> titres_et_textes() const
    {
        std::vector<std::pair<QString, QString>> sortie;
        for (const auto& b : boites_)
            sortie.emplace_back(b.titre, b.texte);
        return sortie;
    }
    void oublier() { boites_.clear(); }

private:
    void noter(QWidget* w)
    {
        auto* boite = qobject_cast<QMessageBox*>(w);
        if (!boite) {
            ADD_FAILURE() << "fenêtre modale inattendue : " << w->metaObject()->className();
            w->close();
            return;
        }
        QAbstractButton* bouton = boite->button(reponse_);
        const auto role_voulu = reponse_ == QMessageBox::Yes ? QMessageBox::AcceptRole : QMessageBox::RejectRole;
        for (QAbstractButton* b : boite->buttons())
            if (!bouton && boite->buttons().size() > 1 && boite->buttonRole(b) == role_voulu)
                bouton = b;
        const QString defaut =
            boite->buttons().size() > 1 && boite->defaultButton() ? boite->defaultButton()->text() : QString();
        boites_.push_back({boite->windowTitle(), boite->text(), boite->icon(), defaut});
        if (!bouton)
            bouton = boite->button(QMessageBox::Ok);
        if (!bouton)
            bouton = boite->escapeButton();
        if (bouton)
            bouton->click();
        else
            boite->reject();
    }

    QMessageBox::StandardButton reponse_;
    RepondeurModal repondeur_;
    std::vector<Boite> boites_;
};

// Bases client et de stock neuves, aucune session.
class EcranStock : public BaseDepot {
protected:
    void SetUp() override
    {
        BaseDepot::SetUp();
        app::base_donnees::fermer();
        app::base_donnees::initialiser();
        serveur_reseau::definir_session_active(nullptr);
    }
    void TearDown() override
    {
        serveur_reseau::definir_session_active(nullptr);
        app::base_donnees::fermer();
        BaseDepot::TearDown();
    }

    static void annee_de_travail(const QString& reglage) { app::annee::definir(reglage); }

    static void compte(const QString& role)
    {
        serveur_reseau::definir_session_active(std::make_shared<serveur_reseau::Session>(
            QStringLiteral("http://127.0.0.1:8091"), QStringLiteral("jeton"),
            QJsonObject{{QStringLiteral("nom_utilisateur"), QStringLiteral("test")},
                        {QStringLiteral("role"), role}},
            true));
    }

    static double stock(qint64 article_id, qint64 depot_id) { return depot::stock_article(article_id, depot_id); }
    static qint64 nombre_mouvements()
    {
        return conn().valeur(QStringLiteral("SELECT COUNT(*) FROM mouvements")).toLongLong();
    }
};

}  // namespace tests::stock
