// Règlement d'un impayé, ou paiement manquant d'un impayé déjà marqué réglé
#pragma once

#include "commun/enregistrement.h"

#include <QDialog>
#include <QString>

class QComboBox;
class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace app::ui::widgets {
class ChampDecimal;
class DateSaisie;
}  // namespace app::ui::widgets

namespace app::ui::dialogue_reglement_impaye {

// Ce que le client a payé pour l'impayé, tel que saisi.
struct ValeursReglement {
    double montant = 0.0;
    QString mode;
    QString date_iso;
    QString numero;
    QString echeance;
    QString notes;
};

class DialogueReglementImpaye : public QDialog {
    Q_OBJECT
public:
    // Résultat du bouton « Le paiement est déjà dans la fiche »
    static constexpr int DEJA_SAISI = 2;

    DialogueReglementImpaye(QWidget *parent, const commun::Enregistrement &impaye, bool correction = false);

    ValeursReglement valeurs() const;

    bool _instrument() const;
    void _mode_change();
    void _montant_change();
    void _valider();
    void _deja_saisi();

    commun::Enregistrement impaye;
    bool correction = false;
    double reste = 0.0;
    widgets::ChampDecimal *champ_montant = nullptr;
    QComboBox *champ_mode = nullptr;
    widgets::DateSaisie *champ_date = nullptr;
    QLineEdit *champ_numero = nullptr;
    QLabel *etiquette_numero = nullptr;
    widgets::DateSaisie *champ_echeance = nullptr;
    QLabel *etiquette_echeance = nullptr;
    QLineEdit *champ_notes = nullptr;
    QLabel *etiquette_reste = nullptr;
    QDialogButtonBox *boutons = nullptr;
    QPushButton *bouton_deja = nullptr;
};

// Ouvre le règlement de l'impayé (sa correction quand `correction`), enregistre
// le choix et rend vrai quand quelque chose a changé. Un refus de valeur du
// règlement est montré (« Marquer réglé ») et rend faux ; PeriodeCloturee et
// toute autre erreur passent à l'appelant.
bool regler(QWidget *parent, qint64 operation_id, bool correction = false);

}  // namespace app::ui::dialogue_reglement_impaye
