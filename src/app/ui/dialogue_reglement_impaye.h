// Règlement d'un impayé, ou paiement manquant d'un impayé déjà marqué réglé
#pragma once

#include <QList>
#include <QString>

class QWidget;

namespace app::ui::dialogue_reglement_impaye {

// Ouvre le règlement de l'impayé (sa correction quand `correction`), enregistre
// le choix et rend vrai quand quelque chose a changé.
// Provisoire : ne montre rien, note l'appel et rend _provisoire().resultat.
bool regler(QWidget *parent, qint64 operation_id, bool correction = false);

struct ProvisoireReglement {
    bool resultat = false;
    QList<QString> appels;  // « id » ou « id correction »
};
ProvisoireReglement &_provisoire();

} // namespace app::ui::dialogue_reglement_impaye
