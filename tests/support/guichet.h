// Répond aux fenêtres modales d'un écran testé, dans l'ordre où elles viennent :
// chaque boîte de message est notée (titre, texte) puis fermée, ou cliquée sur
// le bouton demandé ; chaque boîte de saisie reçoit la réponse suivante de la
// file (rien : annulée) ; les autres dialogues passent au traitement suivant,
// qui peut lui-même ouvrir des boîtes.
#pragma once

#include "support/boites_modales.h"

#include <QAbstractButton>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QMetaObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <optional>

namespace tests {

struct BoiteVue {
    QString titre;
    QString texte;
    QString complement;  // texte informatif d'une boîte de message
    QLineEdit::EchoMode echo = QLineEdit::Normal;  // boîte de saisie
    bool saisie = false;
    QMessageBox::Icon icone = QMessageBox::NoIcon;
    QStringList boutons;  // textes des boutons d'une boîte de message
};

class Guichet {
public:
    Guichet() : repondeur_([this](QWidget* w) { repondre(w); }) {}

    // Réponse de la prochaine boîte de saisie ; rien l'annule.
    void saisir(std::optional<QString> texte) { saisies_.push_back(std::move(texte)); }
    // Bouton à cliquer dans la prochaine boîte de message qui le porte.
    void cliquer(const QString& texte)
    {
        clics_.push_back([texte](QMessageBox* boite) -> QAbstractButton* {
            for (QAbstractButton* b : boite->buttons())
                if (b->text() == texte)
                    return b;
            return nullptr;
        });
    }
    void cliquer(QMessageBox::StandardButton bouton)
    {
        clics_.push_back([bouton](QMessageBox* boite) -> QAbstractButton* { return boite->button(bouton); });
    }
    // Traitement du prochain dialogue qui n'est ni un message ni une saisie.
    void traiter(std::function<void(QWidget*)> action) { autres_.push_back(std::move(action)); }

    const QList<BoiteVue>& vues() const { return vues_; }
    QStringList titres() const
    {
        QStringList t;
        for (const BoiteVue& v : vues_)
            t.append(v.titre);
        return t;
    }
    // Dernière boîte vue de ce titre (vide si aucune).
    BoiteVue vue(const QString& titre) const
    {
        for (auto it = vues_.crbegin(); it != vues_.crend(); ++it)
            if (it->titre == titre)
                return *it;
        return {};
    }
    void oublier() { vues_.clear(); }
    // Appelé à chaque boîte de message, pendant qu'elle est ouverte.
    std::function<void(const BoiteVue&)> pendant_la_boite;

private:
    void repondre(QWidget* w)
    {
        if (auto* saisie = qobject_cast<QInputDialog*>(w)) {
            vues_.append({saisie->windowTitle(), saisie->labelText(), {}, saisie->textEchoMode(), true, {}, {}});
            std::optional<QString> reponse;
            if (!saisies_.empty()) {
                reponse = saisies_.front();
                saisies_.pop_front();
            }
            if (reponse) {
                saisie->setTextValue(*reponse);
                saisie->accept();
            } else {
                saisie->reject();
            }
        } else if (auto* boite = qobject_cast<QMessageBox*>(w)) {
            QStringList boutons;
            for (QAbstractButton* b : boite->buttons())
                boutons.append(b->text());
            vues_.append({boite->windowTitle(), boite->text(), boite->informativeText(), QLineEdit::Normal, false,
                          boite->icon(), boutons});
            if (pendant_la_boite)
                pendant_la_boite(vues_.last());
            if (!clics_.empty())
                if (QAbstractButton* b = clics_.front()(boite)) {
                    clics_.pop_front();
                    b->click();
                    return;
                }
            boite->reject();
        } else if (!autres_.empty()) {
            // Hors du minuteur qui guette : les boîtes que l'action ouvre doivent
            // pouvoir recevoir leur réponse pendant qu'elle tourne.
            auto action = std::move(autres_.front());
            autres_.pop_front();
            QMetaObject::invokeMethod(
                qApp, [action = std::move(action), w = QPointer<QWidget>(w)] {
                    if (w)
                        action(w);
                },
                Qt::QueuedConnection);
        }
    }

    std::deque<std::optional<QString>> saisies_;
    std::deque<std::function<QAbstractButton*(QMessageBox*)>> clics_;
    std::deque<std::function<void(QWidget*)>> autres_;
    QList<BoiteVue> vues_;
    RepondeurModal repondeur_;
};

}  // namespace tests
