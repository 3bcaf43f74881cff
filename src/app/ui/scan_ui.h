// Réception des documents photographiés avec le téléphone, dans la fenêtre du client.
#pragma once

#include "app/scan_ws.h"

#include <QDialog>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <tuple>
#include <utility>

class QCheckBox;
class QCloseEvent;
class QEvent;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QTableWidget;
class QMainWindow;
class QPaintEvent;
class QPushButton;
class QScrollArea;

namespace app::ui::widgets {
class ChampDecimal;
}
namespace app::ui::scan_ui {
class ImageScan;
}

namespace app::ui::scan_ui {

// --- Connexion au relais ---

// États de la connexion.
inline const QString ARRETE = QStringLiteral("arrete");
inline const QString CONNEXION = QStringLiteral("connexion");
inline const QString CONNECTE = QStringLiteral("connecte");
inline const QString ERREUR = QStringLiteral("erreur");

// Ce que le poste attend du téléphone ; les trois champs du client sont tous
// présents ou tous absents.
struct AttenteScan {
    QString document;
    std::optional<QString> client;     // nom
    std::optional<QString> client_id;  // uid
    std::optional<QString> reference;  // id local, en décimal
};

// Réglages du fil de connexion, changés par les tests : horloge monotone (s),
// attente réelle pour une attente demandée entre deux essais, écoute d'un tour.
struct ReglagesFilScan {
    std::function<double()> horloge;
    std::function<double(double)> attente;
    double ecoute = 0.3;
};
void _definir_reglages_fil_de_test(const std::optional<ReglagesFilScan>& reglages);

// Garde la connexion au relais dans un fil « tavu-scan » et change chaque
// message du relais en signal, reçu dans le fil des écrans.
class GestionnaireScan : public QObject {
    Q_OBJECT
public:
    explicit GestionnaireScan(QObject *parent = nullptr);
    ~GestionnaireScan() override;

    // Lance le fil s'il ne tourne pas ; « arrete » quand le scan n'est pas en service.
    void demarrer();
    // Demande l'arrêt du fil ; `attendre` (sortie du programme) : 1,5 s au plus.
    void arreter(bool attendre = false);
    void relancer();
    // Le poste attend ce document, de ce client s'il est donné.
    void attendre(const QString &document, std::optional<qint64> client_id = std::nullopt);
    void fin_attente();
    // Id local du client attendu.
    std::optional<qint64> client_attendu() const;
    void envoyer_clients();

    // Met le message dans la file d'envoi, seulement quand la connexion est ouverte.
    void _envoyer(const scan_ws::Message &message);
    // À chaque connexion : la liste des clients, puis l'attente.
    void _tout_renvoyer();
    void _envoyer_attente();
    // Vrai tant que le fil du dernier démarrage tourne.
    bool _fil_actif() const;

    QString etat = ARRETE;
    QString message;
    int telephones = 0;
    std::optional<AttenteScan> _attente;

    struct Canal;

signals:
    void etat_change(const QString &code, const QString &message);
    void telephones_change(int nombre);
    void scan_recu(const app::scan_ws::Message &message);
    void scan_lu(const app::scan_ws::Message &message);
    void scan_precise(const app::scan_ws::Message &message);
    void scan_erreur(const app::scan_ws::Message &message);

private:
    void _noter_etat(const QString &code, const QString &message);
    void _noter_telephones(int nombre);
    void _rapport(quint64 generation, int genre, const QString &code, const QString &texte, int nombre,
                  const app::scan_ws::Message &message);

    std::shared_ptr<Canal> _canal;  // arrêt et file du dernier démarrage
    quint64 _generation = 0;        // celle du fil en cours ; 0 : aucun
    quint64 _derniere = 0;
};

// Le gestionnaire unique du programme, arrêté à la sortie.
GestionnaireScan *gestionnaire();

// --- Fenêtre d'attente ---

// Reste ouverte pendant que l'on scanne pour un client ; sa fermeture met fin
// à l'attente annoncée au relais.
class DialogueAttenteScan : public QDialog {
    Q_OBJECT
public:
    DialogueAttenteScan(QWidget *parent, const QString &document, std::optional<qint64> client_id = std::nullopt);

    // Un document de plus enregistré pendant l'attente.
    void un_de_plus();
    void _actualiser();

    QString document;
    std::optional<qint64> client_id;
    QLabel *titre = nullptr;
    QLabel *etat = nullptr;
    QLabel *compteur = nullptr;
    QPushButton *bouton = nullptr;
    int _nombre = 0;

protected:
    void closeEvent(QCloseEvent *evenement) override;
    // Échap ferme sans passer par closeEvent : l'attente finit ici aussi.
    void done(int resultat) override;

private:
    void _finir_attente();
    bool _finie = false;
};

// --- Réglages du scan par téléphone ---

// Le code QR d'association, déjà calculé par le relais : noir sur blanc,
// centré dans un carré fixe de 250 pixels.
class DessinQr : public QWidget {
    Q_OBJECT
public:
    explicit DessinQr(QWidget *parent = nullptr);
    // Une ligne par rangée de modules (un texte de « 0 » et « 1 », ou une liste) ;
    // seul l'élément texte « 1 » est sombre.
    void definir(const QVariantList &lignes);

    QVariantList _lignes;

protected:
    void paintEvent(QPaintEvent *evenement) override;
};

// Fenêtre « Scan par téléphone » : association par code QR, réglages du poste
// et coût des lectures.
class DialogueScanTelephone : public QDialog {
    Q_OBJECT
public:
    explicit DialogueScanTelephone(QWidget *parent = nullptr);

    void afficher_qr(bool silencieux = false);
    void dissocier();
    void enregistrer();
    void _actualiser();
    void _appliquer_champs();
    void _ajuster_a_l_ecran(QWidget *contenu);
    QWidget *_construire_cout();
    void _actualiser_cout();
    // Taux et plafond des champs, enregistrés.
    void _enregistrer_cout();

    QLabel *etat = nullptr;
    DessinQr *qr = nullptr;
    QPushButton *bouton_qr = nullptr;
    QPushButton *bouton_dissocier = nullptr;
    QCheckBox *case_actif = nullptr;
    QCheckBox *case_images = nullptr;
    QCheckBox *case_clients = nullptr;
    QLineEdit *champ_cle = nullptr;
    QLineEdit *champ_relais = nullptr;
    QScrollArea *zone = nullptr;
    QPushButton *bouton_fermer = nullptr;
    QPushButton *bouton_enregistrer = nullptr;
    QList<std::pair<QString, QLabel *>> etiquettes_cout;
    QLabel *etiquette_moyenne = nullptr;
    widgets::ChampDecimal *champ_taux = nullptr;
    widgets::ChampDecimal *champ_plafond = nullptr;
    QPushButton *bouton_detail = nullptr;
};

// Le texte de chaque genre de document des coûts du mois, dans l'ordre donné :
// « Chèque : 2 (0,0100 $) » ; un genre inconnu par sa clé.
QStringList resumes_par_document(const QList<std::tuple<QString, qint64, double>> &par_document);

// Le détail des 500 dernières lectures comptées, sous le résumé du mois.
class DialogueCoutsScans : public QDialog {
    Q_OBJECT
public:
    explicit DialogueCoutsScans(QWidget *parent = nullptr);

    static const QStringList ENTETES;
    QLabel *entete = nullptr;
    QTableWidget *tableau = nullptr;
};

// Les images gardées d'un client : la liste, l'image choisie, l'ouvrir ou la supprimer.
class DialogueImagesScannees : public QDialog {
    Q_OBJECT
public:
    DialogueImagesScannees(QWidget *parent, qint64 client_id);

    void charger();
    void _choisie(QListWidgetItem *element, QListWidgetItem *_ancien = nullptr);
    void ouvrir();
    void supprimer();

    qint64 _client_id = 0;
    QListWidget *liste = nullptr;
    ImageScan *image = nullptr;
    QLabel *vide = nullptr;
    QPushButton *bouton_ouvrir = nullptr;
    QPushButton *bouton_supprimer = nullptr;
};

// --- Réception ---

class _ValidationBase;

// La réception d'une fenêtre du client : son voyant dans la barre d'état, la
// file des scans reçus, ouverts un à un dans un dialogue de validation, et les
// lectures qui les suivent ; la connexion s'arrête quand la fenêtre est cachée.
class ReceptionScans : public QObject {
    Q_OBJECT
public:
    explicit ReceptionScans(QMainWindow *fenetre);

    bool eventFilter(QObject *objet, QEvent *evenement) override;
    // Le voyant rafraîchi ; une erreur (voyant déjà parti) est sans suite.
    void _voyant();
    void _actualiser_voyant();
    // Un clic sur le voyant : le scan suivant, sinon les réglages du scan.
    void clic_voyant();
    // Un scan reçu : mis en file, ouvert au tour suivant.
    void _recu(const scan_ws::Message &message);
    // « lu », « precise » ou « erreur » : au dialogue ouvert de ce scan, sinon gardé.
    void _lecture(const QString &genre, const scan_ws::Message &message);
    void _compter_cout(const QString &genre, const scan_ws::Message &message);
    static void _appliquer(_ValidationBase *dialogue, const QString &genre, const scan_ws::Message &message);
    // Ouvre le plus ancien scan en file (boucle modale) ; `force` : même sur une autre boîte modale.
    void _ouvrir_suivant(bool force = false);
    void _apres_enregistrement(const commun::Enregistrement &resultat);
    // La fiche du client ouverte sur l'opération ou les lignes du bon enregistrés.
    void montrer_dans_fiche(qint64 client_id, const commun::Enregistrement &resultat);

    QMainWindow *fenetre = nullptr;
    // Scans reçus et pas encore ouverts, le plus ancien d'abord.
    QList<scan_ws::Message> _en_attente;
    // Lectures d'un scan dont le dialogue n'était pas ouvert, dans l'ordre d'arrivée.
    QList<std::pair<QVariant, QList<std::pair<QString, scan_ws::Message>>>> _lectures;
    QPointer<_ValidationBase> _dialogue;
    // La fenêtre d'attente ouverte pour cette fenêtre, ou nulle.
    QPointer<DialogueAttenteScan> attente;
    QLabel *voyant = nullptr;

private:
    QPointer<QLabel> _label;
};

// La réception d'une fenêtre installée, ou nulle.
ReceptionScans *_reception(const QWidget *fenetre);
// Réglages du scan par téléphone (dialogue modal), puis le voyant de la
// réception de la fenêtre.
void ouvrir_reglages(QWidget *fenetre);

// --- Portes d'entrée ---

// Branche le scan sur une fenêtre du client : sa réception, inscrite sous la
// fenêtre ; la connexion démarre au tour suivant de la boucle d'événements.
ReceptionScans *installer(QMainWindow *fenetre);
// Attend du téléphone ce document (« cheque », « effet » ou « bl ») pour ce
// client : la fenêtre d'attente ouverte, ou nulle (lecture seule, pas de liaison).
DialogueAttenteScan *scanner(QWidget *fenetre, const QString &document, std::optional<qint64> client_id = std::nullopt);
// Images scannées gardées du client (dialogue modal).
void voir_images(QWidget *fenetre, qint64 client_id);

} // namespace app::ui::scan_ui

#include "app/ui/scan_ui_validation.h"
