// Réponse aux fenêtres modales des écrans testés : une minuterie attend que
// la fenêtre voulue soit la fenêtre modale active, puis agit sur elle.
#pragma once
#include <QApplication>
#include <QDeadlineTimer>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <gtest/gtest.h>

namespace tests {

// Dès que la fenêtre modale active est un T (et que `filtre` l'accepte),
// `action` est appelée une fois sur elle. Échec du test au bout de 10 s.
template <class T>
void quand_modal(std::function<void(T*)> action, std::function<bool(T*)> filtre = {})
{
    auto* minuterie = new QTimer;
    minuterie->setInterval(5);
    const QDeadlineTimer limite(10000);
    QObject::connect(minuterie, &QTimer::timeout, [=] {
        T* fenetre = qobject_cast<T*>(QApplication::activeModalWidget());
        if (fenetre && (!filtre || filtre(fenetre))) {
            minuterie->stop();
            minuterie->deleteLater();
            action(fenetre);
        } else if (limite.hasExpired()) {
            minuterie->stop();
            minuterie->deleteLater();
            ADD_FAILURE() << "fenêtre modale attendue absente";
            if (QWidget* autre = QApplication::activeModalWidget())
                autre->close();
        }
    });
    minuterie->start();
}

} // namespace tests
