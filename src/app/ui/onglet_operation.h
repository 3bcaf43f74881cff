// Page « Opération » : toutes les opérations de tous les clients d'un jour,
// avec leurs totaux, la saisie et la modification par les mêmes formulaires
// que la fiche du client, et l'impression du jour.
#pragma once

#include "commun/enregistrement.h"
#include "commun/table_ordonnee.h"

#include <QDialog>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>
#include <utility>

class QCheckBox;
class QLabel;
class QPushButton;
class QTableWidget;

namespace app::ui::widgets {
class BoutonPlus;
class ChampDate;
} // namespace app::ui::widgets

namespace app::ui::onglet_operation {

// Colonne dont la cellule porte l'opération (UserRole) et le client (UserRole + 1).
inline constexpr int COL_CLIENT = 0;
// « client », puis les colonnes de la fiche du client sans les deux soldes.
extern const QStringList COLONNES_ECRAN;
// En-tête de chaque colonne.
const commun::TableOrdonnee<QString> &LIBELLES_ECRAN();

// (type d'opération, champ du montant, libellé), dans l'ordre de la ligne de résumé.
struct TotalParType {
    QString type;
    QString champ;
    QString libelle;
};
extern const QList<TotalParType> TOTAUX_PAR_TYPE;

class OngletOperation : public QWidget {
    Q_OBJECT
public:
    explicit OngletOperation(QWidget *parent = nullptr);

    // Date ISO de la page : celle du champ, ou aujourd'hui quand il est vide ou illisible.
    QString date_choisie() const;
    void revenir_a_aujourdhui();
    // Les 20 en-têtes, la quantité selon l'unité de travail.
    QStringList _entetes_colonnes() const;
    // Recharge les opérations du jour choisi, le tableau et le résumé.
    void rafraichir();
    // (opération, client) de la ligne courante ; (rien, rien) sans ligne.
    std::pair<std::optional<qint64>, std::optional<qint64>> _ligne_selectionnee() const;

    // --- Actions ---

    void nouvelle_operation();
    void nouveaux_paiements();
    void nouveau_bon();
    void modifier_operation();
    void modifier_bon();
    void supprimer_operation();
    void ouvrir_fiche();
    void afficher_historique();
    void imprimer();
    void imprimer_bl();
    void imprimer_facture();
    // Boutons de la ligne choisie montrés ou cachés selon elle.
    void _selection_changee_documents();
    // (client, lignes du BL) de la ligne choisie quand c'est une livraison numérotée.
    std::pair<std::optional<commun::Enregistrement>, std::optional<QList<commun::Enregistrement>>>
    _operations_bl_selectionne() const;

    widgets::ChampDate *date = nullptr;
    QPushButton *bouton_aujourdhui = nullptr;
    QCheckBox *inclure_archives = nullptr;
    QTableWidget *tableau = nullptr;
    QLabel *resume = nullptr;
    QPushButton *bouton_bon = nullptr;
    QPushButton *bouton_paiements = nullptr;
    QPushButton *bouton_nouveau = nullptr;
    widgets::BoutonPlus *bouton_plus = nullptr;
    QPushButton *bouton_imprimer = nullptr;
    QPushButton *bouton_historique = nullptr;
    QPushButton *bouton_ouvrir = nullptr;
    QPushButton *bouton_modifier = nullptr;
    QPushButton *bouton_modifier_bon = nullptr;
    QPushButton *bouton_bl = nullptr;
    QPushButton *bouton_facture = nullptr;
    QPushButton *bouton_supprimer = nullptr;

    // Exécution des dialogues et ouverture de l'aperçu, remplaçables par les tests.
    std::function<int(QDialog &)> _executer = [](QDialog &dialogue) { return dialogue.exec(); };
    using Regenerer = std::function<QString(const QSet<QString> &)>;
    using OptionsMasquage = QList<std::pair<QString, QString>>;
    std::function<void(QWidget *, const QString &, const QString &, const Regenerer &, const OptionsMasquage &)>
        _apercu;

signals:
    void client_ouvert(qint64 client_id);
    void donnees_modifiees();

private:
    void _construire();
    bool _accepte(QDialog &dialogue);
    void _informer(const QString &titre, const QString &texte);
    void _ouvrir_apercu(const QString &html, const QString &titre, const Regenerer &regenerer = {},
                        const OptionsMasquage &options = {});
    void _apres_ecriture();
    // Le jour montré devient `date_iso` quand il n'est pas vide.
    void _aller_au(const QString &date_iso);
    std::optional<commun::Enregistrement> _operation_choisie() const;
};

} // namespace app::ui::onglet_operation
