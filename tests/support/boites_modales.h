// Réponse aux boîtes modales dans les tests d'écrans : un minuteur à délai nul guette
// la fenêtre modale active et la passe à une action (lire la boîte, cliquer, fermer).
#pragma once
#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>

namespace tests {

class RepondeurModal {
public:
    // action reçoit chaque nouvelle boîte modale, une fois, tant que le répondeur vit
    explicit RepondeurModal(std::function<void(QWidget *)> action) : _action(std::move(action))
    {
        _minuteur.setInterval(0);
        QObject::connect(&_minuteur, &QTimer::timeout, [this] { guetter(); });
        _minuteur.start();
    }
    RepondeurModal(const RepondeurModal &) = delete;
    RepondeurModal &operator=(const RepondeurModal &) = delete;

    // Nombre de boîtes modales vues
    int boites() const { return _boites; }

private:
    void guetter()
    {
        QWidget *modale = QApplication::activeModalWidget();
        if (!modale || modale == _derniere)
            return;
        _derniere = modale;
        ++_boites;
        _action(modale);
    }

    std::function<void(QWidget *)> _action;
    QTimer _minuteur;
    QPointer<QWidget> _derniere;
    int _boites = 0;
};

// Boîtes de message montrées pendant `action` : chacune est lue puis fermée ;
// titre et texte de la dernière, et leur nombre
struct BoiteLue {
    QString titre, texte;
    int nombre = 0;
};

inline BoiteLue lire_et_fermer(const std::function<void()> &action)
{
    BoiteLue vue;
    RepondeurModal repondeur([&](QWidget *w) {
        if (auto *boite = qobject_cast<QMessageBox *>(w)) {
            vue.titre = boite->windowTitle();
            vue.texte = boite->text();
        }
        w->close();
    });
    action();
    vue.nombre = repondeur.boites();
    return vue;
}

} // namespace tests
