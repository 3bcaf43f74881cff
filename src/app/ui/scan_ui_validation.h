// Écrans de validation d'un document scanné : marques de doute, bandeaux,
// choix du client et image du document.
#pragma once

#include "app/scan.h"
#include "app/ui/theme.h"

#include <QComboBox>
#include <QDialog>
#include <QSet>
#include <QLabel>
#include <QPixmap>
#include <QSize>
#include <QString>

#include <optional>

class QCheckBox;
class QFormLayout;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QVBoxLayout;

namespace app::ui::widgets {
class ChampDecimal;
class LigneDate;
} // namespace app::ui::widgets

namespace app::ui::scan_ui {

// --- Aides communes aux écrans du scan ---

// Jetons de couleur du thème en vigueur, relus à chaque appel.
const theme::Jetons &_j();

// Pose (cadre orange et infobulle) ou retire la marque d'une lecture incertaine ;
// retirer la marque efface toute feuille de style du widget.
void _style_doute(QWidget *widget, bool doute, const QString &infobulle = QString());

enum class GenreBandeau { attention, succes, info };
// Bandeau encadré « ⚠ », « ✓ » ou « … » suivi du texte, sans parent.
QLabel *_bandeau(const QString &texte, GenreBandeau genre);

// Choix du client : liste des clients actifs, saisie avec proposition des noms
// qui contiennent le texte tapé.
class ChoixClient : public QComboBox {
    Q_OBJECT
public:
    explicit ChoixClient(QWidget *parent = nullptr);

    // Sélectionne ce client (ajouté au bout de la liste s'il n'y est pas) ;
    // rien, 0 ou un id inconnu : l'entrée vide.
    void definir(std::optional<qint64> client_id);
    // Le client que désigne le champ, ou rien.
    std::optional<qint64> client_id() const;
};

// --- Image du document scanné ---

// Tailles de la vue agrandie pour une image et la surface disponible de l'écran.
struct TaillesAgrandies {
    QSize image;
    QSize dialogue;
};
TaillesAgrandies _tailles_agrandies(const QSize &image, const QSize &disponible);

// Photographie du document, toujours montrée entière ; un clic gauche l'agrandit.
class ImageScan : public QLabel {
    Q_OBJECT
public:
    explicit ImageScan(QWidget *parent = nullptr);

    void definir_base64(const QString &image_base64);
    void definir_fichier(const QString &chemin);
    // Un quart de tour dans le sens des aiguilles d'une montre.
    void tourner();
    // Vue agrandie modale ; rend la main à sa fermeture.
    void agrandir();
    // Ni image ni texte, comme avant le premier chargement.
    void vider();

    // Image en pleine résolution (nulle sans image).
    const QPixmap &image() const { return _pixmap; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void _afficher();

    QPixmap _pixmap;
};

// --- Cadre commun des dialogues de validation ---

// Image à gauche, champs lus à droite, client proposé et marques de doute ;
// rien n'est enregistré avant `valider`, que chaque dialogue concret fournit.
class _ValidationBase : public QDialog {
    Q_OBJECT
public:
    _ValidationBase(QWidget *parent, const commun::Enregistrement &message_recu, const QString &titre,
                    const QString &texte_valider = QStringLiteral("Valider"));

    // Une lecture du document (`precise` : la relecture attentive).
    void recevoir_lecture(const commun::Enregistrement &message, bool precise = false);
    void recevoir_erreur(const commun::Enregistrement &message);
    // Vérifie, enregistre puis appelle _apres_validation.
    virtual void valider() = 0;

    QVariant scan_id;
    QString document;
    // client_id, puis operation_id ou numero_bl ; rien tant que rien n'est validé.
    std::optional<commun::Enregistrement> resultat;

    ImageScan *image = nullptr;
    QVBoxLayout *zone_alertes = nullptr;
    QLabel *etat_lecture = nullptr;
    ChoixClient *client = nullptr;
    QLabel *raison_client = nullptr;
    QFormLayout *formulaire = nullptr;
    QVBoxLayout *droite = nullptr;
    QCheckBox *case_image = nullptr;
    QPushButton *bouton_valider = nullptr;
    QPushButton *bouton_annuler = nullptr;

protected:
    // Remplit les champs depuis _champs sans écraser ce que l'utilisateur a corrigé.
    virtual void _remplir(bool precise) = 0;
    virtual QString _nom_champ(const QString &champ) const;
    virtual void _apres_changement_client() {}

    // Le client choisi, ou rien après avoir averti l'utilisateur.
    std::optional<qint64> _client_obligatoire();
    // Apprend le client, garde l'image si demandé, puis accepte le dialogue.
    void _apres_validation(qint64 client_id, const QString &resume);

    QString _image_base64;
    scan::Champs _champs;
    std::optional<qint64> _client_demande;
    QString _client_tel;
    bool _client_touche = false;
    bool _lu = false;

private:
    void _client_tape(const QString &texte);
    void _client_change(int index);
    void _proposer_client();
    void _afficher_alertes(const QVariant &controles, bool relecture_en_cours, const commun::Enregistrement &autres);
};

// Forme texte simple d'une valeur lue : un texte tel quel, un nombre sous sa
// forme la plus courte (sans décimales quand il est entier).
QString _texte_simple(const QVariant &valeur);

// --- Chèque ou effet scanné ---

class DialogueValidationPaiement : public _ValidationBase {
    Q_OBJECT
public:
    DialogueValidationPaiement(QWidget *parent, const commun::Enregistrement &message_recu);

    void valider() override;

    QLabel *solde = nullptr;
    widgets::LigneDate *date_remise = nullptr;
    QComboBox *mode = nullptr;
    QLineEdit *numero = nullptr;
    widgets::ChampDecimal *montant = nullptr;
    widgets::LigneDate *date_titre = nullptr;
    QComboBox *statut = nullptr;
    QLineEdit *banque = nullptr;
    QLineEdit *tireur = nullptr;
    QLineEdit *notes = nullptr;

protected:
    QString _nom_champ(const QString &champ) const override;
    void _apres_changement_client() override;
    void _remplir(bool precise) override;

private:
    void _touche(const QString &cle);
    void _mode_change();
    void _ajuster_mode();
    QString _bulle(const QString &champ, const commun::Enregistrement &autres) const;

    bool _effet = false;
    QMap<QString, QWidget *> _widgets;
    QSet<QString> _modifies;
    bool _remplissage = false;
};

// --- Bon de livraison scanné ---

inline constexpr int COL_LU = 0;
inline constexpr int COL_ARTICLE = 1;
inline constexpr int COL_QUANTITE = 2;
inline constexpr int COL_PRIX = 3;

// Lignes lues rapprochées des articles du poste ; la validation ouvre le bon
// de livraison prérempli, et le scan ne compte qu'une fois le bon enregistré.
class DialogueValidationBL : public _ValidationBase {
    Q_OBJECT
public:
    DialogueValidationBL(QWidget *parent, const commun::Enregistrement &message_recu);

    void valider() override;
    // Lignes du tableau : article, metrage, prix, designation.
    QList<commun::Enregistrement> _lignes() const;

    widgets::LigneDate *date = nullptr;
    QLineEdit *numero = nullptr;
    QTableWidget *tableau = nullptr;

protected:
    QString _nom_champ(const QString &champ) const override;
    void _remplir(bool precise) override;

private:
    QStringList _noms_articles;
    bool _deja_rempli = false;
};

} // namespace app::ui::scan_ui
