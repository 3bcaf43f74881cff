// Fenêtres du mode comptable : réglages du poste (mode, identifiants, numéro de BL, achats, comptes)
// et export comptable du mois
#pragma once

#include <QDialog>
#include <QMap>
#include <QString>

#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QSpinBox;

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

// Export comptable d'un mois : choix du mois et du fichier, écriture du classeur, résumé
class DialogueExportComptable : public QDialog {
    Q_OBJECT
public:
    // Propose le mois précédent
    explicit DialogueExportComptable(QWidget *parent = nullptr);

    // Demande le fichier, écrit le classeur du mois choisi, montre le résumé puis ferme ;
    // reste ouverte après une annulation ou un échec
    void exporter();

    QComboBox *mois = nullptr;
    QSpinBox *annee = nullptr;
    // Chemin du classeur écrit ; rien avant
    std::optional<QString> chemin;
};

} // namespace app::ui::dialogue_comptabilite
