// Planche d'étiquettes code-barres : les articles cochés, leur nombre
// d'étiquettes, puis un PDF A4 ouvert dans la visionneuse.
#pragma once

#include "commun/enregistrement.h"

#include <QDialog>
#include <QList>
#include <QString>

#include <optional>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace tavustock::ui::dialogue_etiquettes {

inline constexpr int COL_CHOIX = 0;
inline constexpr int COL_NOM = 1;
inline constexpr int COL_CODE = 2;
inline constexpr int COL_PRIX = 3;
inline constexpr int COL_NOMBRE = 4;

// Prix de base de l'article en « 12 345,60 DH » ; rien sans prix ou sur erreur.
std::optional<QString> _prix_de_vente(const QString &nom);

class DialogueEtiquettes : public QDialog {
    Q_OBJECT
public:
    explicit DialogueEtiquettes(QWidget *parent = nullptr,
                                const std::optional<QList<qint64>> &articles_coches = std::nullopt);

    // Une étiquette par exemplaire des lignes cochées ; les codes manquants
    // sont créés et enregistrés au passage.
    QList<commun::Enregistrement> etiquettes();
    // Fait la planche : fichier temporaire, ou choisi quand `choisir_fichier`.
    void imprimer(bool choisir_fichier = false);
    void _filtrer(const QString &texte);
    // Coche ou décoche les lignes affichées.
    void _cocher_tout(bool etat);

    QLineEdit *recherche = nullptr;
    QTableWidget *tableau = nullptr;
    QCheckBox *avec_prix = nullptr;
    QPushButton *bouton_tout = nullptr;
    QPushButton *bouton_rien = nullptr;
    QPushButton *bouton_imprimer = nullptr;
    QPushButton *bouton_enregistrer = nullptr;
};

} // namespace tavustock::ui::dialogue_etiquettes
