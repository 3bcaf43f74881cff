// Portes d'entrée du scan par téléphone dans la fenêtre du client.
#include "app/ui/scan_ui.h"

#include "app/scan.h"
#include "app/ui/widgets.h"
#include "permissions.h"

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

ReceptionScans::ReceptionScans(QMainWindow *fenetre) : QObject(fenetre)
{
    voyant = new QLabel;
    voyant->setObjectName(QStringLiteral("voyantScans"));
    fenetre->statusBar()->addPermanentWidget(voyant);
}

void ReceptionScans::_voyant() {}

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
