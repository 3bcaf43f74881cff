// Portes d'entrée du scan par téléphone dans la fenêtre du client.
#include "app/ui/scan_ui.h"

#include "app/scan.h"
#include "app/ui/widgets.h"
#include "permissions.h"

#include <QEvent>
#include <QHash>
#include <QLabel>
#include <QMainWindow>
#include <QStatusBar>
#include <QTimer>

namespace app::ui::scan_ui {

namespace {

// Réception de chaque fenêtre installée, sous l'adresse de la fenêtre.
QHash<const QObject *, QPointer<ReceptionScans>> &receptions()
{
    static QHash<const QObject *, QPointer<ReceptionScans>> table;
    return table;
}

} // namespace

ReceptionScans::ReceptionScans(QMainWindow *fenetre_) : QObject(fenetre_), fenetre(fenetre_)
{
    GestionnaireScan *g = gestionnaire();
    connect(g, &GestionnaireScan::etat_change, this, &ReceptionScans::_voyant);
    connect(g, &GestionnaireScan::telephones_change, this, &ReceptionScans::_voyant);
    voyant = new QLabel;
    voyant->setObjectName(QStringLiteral("voyantScans"));
    voyant->setCursor(Qt::PointingHandCursor);
    voyant->installEventFilter(this);
    _label = voyant;
    fenetre->statusBar()->addPermanentWidget(voyant);
    fenetre->installEventFilter(this);
    _voyant();
}

bool ReceptionScans::eventFilter(QObject *objet, QEvent *evenement)
{
    if (objet == fenetre) {
        if (evenement->type() == QEvent::Hide) {
            gestionnaire()->arreter();
        } else if (evenement->type() == QEvent::Show) {
            GestionnaireScan *g = gestionnaire();
            QTimer::singleShot(0, g, [g] { g->demarrer(); });
        }
    } else if (objet == _label && evenement->type() == QEvent::MouseButtonPress) {
        clic_voyant();
    }
    return false;
}

void ReceptionScans::_voyant()
{
    if (!_label)
        return;
    try {
        _actualiser_voyant();
    } catch (const std::exception &) {
        // Réglages illisibles un instant : le voyant garde son dernier état.
    }
}

void ReceptionScans::_actualiser_voyant()
{
    const GestionnaireScan *g = gestionnaire();
    QString texte;
    const char *jeton = "texte_3";
    // L'arrêt d'abord : à la fermeture de la fenêtre, la base n'est plus relue.
    if (g->etat == ARRETE || scan::cle().isEmpty() || scan::jeton().isEmpty()) {
        texte = QString();
    } else if (g->etat == CONNECTE && g->telephones != 0) {
        texte = QStringLiteral("📱 Téléphone connecté  ");
        jeton = "succes";
    } else if (g->etat == CONNECTE) {
        texte = QStringLiteral("📱 Scan prêt  ");
        jeton = "texte_2";
    } else if (g->etat == ERREUR) {
        texte = QStringLiteral("📱 Scan hors ligne  ");
        jeton = "attention";
    } else {
        texte = QStringLiteral("📱 Scan : connexion…  ");
    }
    _label->setText(texte);
    _label->setStyleSheet(QStringLiteral("color: ") + _j().at(jeton) + u';');
    _label->setToolTip(!g->message.isEmpty() ? g->message
                                             : QStringLiteral("Scan par téléphone (cliquer pour les réglages)"));
}

void ReceptionScans::clic_voyant() { ouvrir_reglages(fenetre); }

ReceptionScans *_reception(const QWidget *fenetre)
{
    return receptions().value(fenetre);
}

void ouvrir_reglages(QWidget *fenetre)
{
    DialogueScanTelephone dialogue(fenetre);
    dialogue.exec();
    if (ReceptionScans *reception = _reception(fenetre))
        reception->_voyant();
}

ReceptionScans *installer(QMainWindow *fenetre)
{
    auto *reception = new ReceptionScans(fenetre);
    const QObject *cle = fenetre;
    receptions().insert(cle, reception);
    // La clé prise ici : la fenêtre en cours de destruction n'est plus relue.
    QObject::connect(fenetre, &QObject::destroyed, [cle] { receptions().remove(cle); });
    GestionnaireScan *g = gestionnaire();
    QTimer::singleShot(0, g, [g] { g->demarrer(); });
    return reception;
}

DialogueAttenteScan *scanner(QWidget *fenetre, const QString &document, std::optional<qint64> client_id)
{
    if (!permissions::peut_modifier())
        return nullptr;
    if (scan::cle().isEmpty() || scan::jeton().isEmpty()) {
        if (widgets::confirmer(fenetre, QStringLiteral("Scan par téléphone"),
                               QStringLiteral("Aucun téléphone n'est encore associé à ce poste.\n\n"
                                              "Ouvrir « Scan par téléphone » pour l'associer ?")))
            ouvrir_reglages(fenetre);
        return nullptr;
    }
    gestionnaire()->demarrer();
    ReceptionScans *reception = _reception(fenetre);
    // L'ancienne attente finit avant que la nouvelle ne soit annoncée.
    if (reception && reception->attente)
        reception->attente->close();
    auto *attente = new DialogueAttenteScan(fenetre, document, client_id);
    attente->setAttribute(Qt::WA_DeleteOnClose);
    if (reception)
        reception->attente = attente;
    attente->show();
    return attente;
}

} // namespace app::ui::scan_ui
