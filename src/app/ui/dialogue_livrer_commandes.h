// Livraison des devis et bons de commande d'un client en un seul BL pré-rempli
#pragma once

#include "app/pieces.h"
#include "commun/enregistrement.h"
#include "commun/table_ordonnee.h"

#include <QDialog>
#include <QList>
#include <QMap>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>

class QLabel;
class QPushButton;
class QTableWidget;
class QCheckBox;

namespace app::ui::widgets {
class ChampDecimal;
} // namespace app::ui::widgets

namespace app::ui::dialogue_livrer_commandes {

using commun::Enregistrement;
using commun::Valeur;

inline constexpr int COL_DOC = 0;
inline constexpr int COL_ARTICLE = 1;
inline constexpr int COL_COMMANDE = 2;
inline constexpr int COL_LIVRE = 3;
inline constexpr int COL_RESTE = 4;
inline constexpr int COL_A_LIVRER = 5;

// Pièce -> (rang de ligne -> quantité livrée), comme le rend l'éditeur de BL.
using LivraisonsParOrigine = std::map<qint64, pieces::QuantitesLivrees>;

// Ce qu'un BL a livré : son numéro, puis l'état de chaque pièce touchée sous
// son numéro, dans l'ordre de l'enregistrement.
struct ResumeLivraison {
    QString numero_bl;
    commun::TableOrdonnee<pieces::ResultatLivraison> documents;
};

// Une rangée à livrer : la ligne `index` de la pièce, son reste et son champ.
struct LigneALivrer {
    Enregistrement piece;
    int index = 0;
    double reste = 0.0;
    widgets::ChampDecimal *champ = nullptr;
};

// Choix des pièces et, ligne par ligne, de la quantité qui part maintenant.
class DialogueLivrerCommandes : public QDialog {
    Q_OBJECT
public:
    DialogueLivrerCommandes(QWidget *parent, qint64 client_id, const QList<qint64> &preselection = {});

    // (pièce, rang -> quantité) des quantités positives, pièces dans l'ordre de leur première quantité.
    QList<std::pair<Enregistrement, pieces::QuantitesParLigne>> choix() const;

    void _document_coche(qint64 piece_id, bool coche);
    void _tout(bool tout);
    void _recalculer();
    void _valider();

    qint64 client_id = 0;
    QList<Enregistrement> _documents;
    QMap<qint64, QCheckBox *> _cases;
    QList<LigneALivrer> _lignes;
    QTableWidget *tableau = nullptr;
    QPushButton *bouton_tout = nullptr;
    QPushButton *bouton_rien = nullptr;
    QPushButton *bouton_annuler = nullptr;
    QPushButton *bouton_ok = nullptr;
    QLabel *resume = nullptr;
};

// Champ de quantité de 0 à `maximum` (deux décimales).
widgets::ChampDecimal *_quantite(double maximum);

// Choix, BL pré-rempli puis livraisons notées sur les pièces ; rien quand le
// client n'a rien à livrer ou que l'utilisateur renonce.
std::optional<ResumeLivraison> livrer(QWidget *parent, qint64 client_id, const QList<qint64> &preselection = {});

// Note sur chaque pièce encore présente ce que le BL lui a livré.
ResumeLivraison noter_livraisons(const LivraisonsParOrigine &par_origine, const QString &numero_bl,
                                 const QString &date_iso);

// « Bon de livraison n° … enregistré. », une puce par pièce touchée, puis l'état à jour.
QString message_resume(const ResumeLivraison &resume);

namespace interne {

// Ce que livrer lit de l'éditeur de BL une fois lancé.
class EditeurBon {
public:
    virtual ~EditeurBon() = default;
    virtual int executer() = 0;
    virtual LivraisonsParOrigine livraisons_par_origine() const = 0;
    virtual QString numero() const = 0;
    virtual std::optional<QString> date_iso() const = 0;
};

// Fabrique de l'éditeur (par défaut le vrai) et exécution du dialogue de choix
// (par défaut exec) ; remplaçables par les tests.
extern std::function<std::unique_ptr<EditeurBon>(QWidget *, qint64, const QList<pieces::LigneBonPreremplie> &)>
    _creer_editeur;
extern std::function<int(DialogueLivrerCommandes &)> _executer_choix;

} // namespace interne

} // namespace app::ui::dialogue_livrer_commandes
