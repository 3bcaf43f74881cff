// Compteurs pour les tests d'écrans : événements reçus par un objet, finitions d'un style.
#pragma once
#include <QEvent>
#include <QObject>
#include <QProxyStyle>

namespace tests {

// Compte les événements d'un type reçus par les objets qu'il filtre
class CompteurEvenements : public QObject {
public:
    explicit CompteurEvenements(QEvent::Type type) : type(type) {}
    bool eventFilter(QObject *, QEvent *e) override
    {
        n += e->type() == type;
        return false;
    }
    QEvent::Type type;
    int n = 0;
};

// Style qui compte les widgets qu'il finit (polish)
class StyleCompteur : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    void polish(QWidget *widget) override
    {
        ++finitions;
        QProxyStyle::polish(widget);
    }
    using QProxyStyle::polish;
    int finitions = 0;
};

} // namespace tests
