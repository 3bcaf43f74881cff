// Fenêtres du mode comptable : réglages du poste (mode, identifiants, numéro de BL, achats, comptes)
#pragma once

#include <QDialog>
#include <QMap>
#include <QString>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;

namespace app::ui::widgets {
class ChampDecimal;
}

namespace app::ui::dialogue_comptabilite {

// Ligne d'aide des fenêtres comptables
QLabel *_aide(const QString &texte);

class DialogueModeComptable : public QDialog {
    Q_OBJECT
public:
    explicit DialogueModeComptable(QWidget *parent = nullptr);

    // Remet dans les champs les numéros par défaut, sans rien garder
    void _comptes_par_defaut();
    // Vérifie et garde tout, puis ferme ; réservé aux administrateurs
    void enregistrer();

    QCheckBox *case_mode = nullptr;
    QLineEdit *ice = nullptr;
    QLineEdit *identifiant_fiscal = nullptr;
    QString _numero_actuel;
    QLineEdit *prochain_numero = nullptr;
    QComboBox *prix_achats = nullptr;
    widgets::ChampDecimal *tva_achats = nullptr;
    // Clé du compte -> son champ, dans l'ordre des comptes
    QMap<QString, QLineEdit *> comptes;
};

// Provisoire : export comptable du mois, en attendant la vraie fenêtre ; une
// fenêtre modale vide qui n'écrit rien.
class DialogueExportComptable : public QDialog {
    Q_OBJECT
public:
    explicit DialogueExportComptable(QWidget *parent = nullptr) : QDialog(parent)
    {
        setWindowTitle(QStringLiteral("Export comptable du mois"));
    }
};

} // namespace app::ui::dialogue_comptabilite
