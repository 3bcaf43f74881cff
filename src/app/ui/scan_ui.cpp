// Portes d'entrée du scan par téléphone dans la fenêtre du client.
#include "app/ui/scan_ui.h"

#include "app/depot.h"
#include "app/scan.h"
#include "app/ui/fenetre_principale.h"
#include "app/ui/onglet_accueil.h"
#include "app/ui/onglet_echeancier.h"
#include "app/ui/onglet_fiche_client.h"
#include "app/ui/widgets.h"
#include "permissions.h"

#include <QApplication>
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
    // Entries hold a QPointer, which turns null by itself once the reception is destroyed, so a
    // lookup cannot return a dangling pointer.
    static QHash<const QObject *, QPointer<ReceptionScans>> table;
    return table;
}

} // namespace

// The window is the parent, so Qt destroys the reception with it, and the connections made with
// `this` as receiver end at the same moment.
ReceptionScans::ReceptionScans(QMainWindow *fenetre_) : QObject(fenetre_), fenetre(fenetre_)
{
    GestionnaireScan *g = gestionnaire();
    // The arguments of both signals are dropped: _voyant rereads state and phone count from the
    // manager, so the two can share one slot.
    connect(g, &GestionnaireScan::etat_change, this, &ReceptionScans::_voyant);
    connect(g, &GestionnaireScan::telephones_change, this, &ReceptionScans::_voyant);
    connect(g, &GestionnaireScan::scan_recu, this, &ReceptionScans::_recu);
    connect(g, &GestionnaireScan::scan_lu, this, [this](const scan_ws::Message &m) { _lecture(QStringLiteral("lu"), m); });
    connect(g, &GestionnaireScan::scan_precise, this,
            [this](const scan_ws::Message &m) { _lecture(QStringLiteral("precise"), m); });
    connect(g, &GestionnaireScan::scan_erreur, this,
            [this](const scan_ws::Message &m) { _lecture(QStringLiteral("erreur"), m); });
    voyant = new QLabel;
    voyant->setObjectName(QStringLiteral("voyantScans"));
    voyant->setCursor(Qt::PointingHandCursor);
    // QLabel has no click signal; the press is caught in eventFilter instead.
    voyant->installEventFilter(this);
    // The status bar owns the label and may destroy it before this object. This QPointer then
    // becomes null, whereas the raw `voyant` would not.
    _label = voyant;
    fenetre->statusBar()->addPermanentWidget(voyant);
    fenetre->installEventFilter(this);
    _voyant();
}

// Returns false in all cases, so the window and the label still handle the events observed here.
bool ReceptionScans::eventFilter(QObject *objet, QEvent *evenement)
{
    if (objet == fenetre) {
        if (evenement->type() == QEvent::Hide) {
            gestionnaire()->arreter();
        } else if (evenement->type() == QEvent::Show) {
            GestionnaireScan *g = gestionnaire();
            // Starting waits for the next turn of the event loop, once the Show event has been
            // handled. With `g` as context, the call is dropped if the manager is gone.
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

// The branches are ordered by priority: with 2 scans queued and the connection in error, the label
// still shows "2 scan(s) à valider", because waiting scans need an action whatever the connection
// does.
void ReceptionScans::_actualiser_voyant()
{
    const GestionnaireScan *g = gestionnaire();
    QString texte;
    // A colour key looked up in _j() below, unrelated to the pairing value returned by
    // scan::jeton().
    const char *jeton = "texte_3";
    if (!_en_attente.isEmpty()) {
        texte = QStringLiteral("📄 %1 scan(s) à valider — cliquer  ").arg(_en_attente.size());
        jeton = "attention";
    // L'arrêt ensuite : à la fermeture de la fenêtre, la base n'est plus relue.
    } else if (g->etat == ARRETE || scan::cle().isEmpty() || scan::jeton().isEmpty()) {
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

void ReceptionScans::clic_voyant()
{
    // The forced opening works even above another modal box, which then becomes the parent of the
    // validation dialog.
    if (!_en_attente.isEmpty())
        _ouvrir_suivant(true);
    else
        ouvrir_reglages(fenetre);
}

void ReceptionScans::_recu(const scan_ws::Message &message)
{
    _en_attente.append(message);
    // The count is refreshed at once, since the scan may stay queued for a while if a modal box is
    // open or the window is hidden.
    _voyant();
    // Jamais de dialogue depuis le signal lui-même.
    QTimer::singleShot(0, this, [this] { _ouvrir_suivant(); });
}

void ReceptionScans::_lecture(const QString &genre, const scan_ws::Message &message)
{
    const QVariant id = message.valeur(QStringLiteral("id"));
    // Le coût d'abord : le dialogue le montre avec cette lecture.
    if (genre != QLatin1String("erreur"))
        _compter_cout(genre, message);
    // The id ties a reading to its scan. A reading that arrives while its dialog runs is applied
    // directly; any other is kept until _ouvrir_suivant takes that scan.
    if (_dialogue && _dialogue->scan_id == id) {
        _appliquer(_dialogue, genre, message);
        return;
    }
    // Readings are grouped by scan: "lu" then "precise" for id 7 give one entry, 7 with two
    // readings, replayed later in that order.
    for (auto &[cle, liste] : _lectures) {
        if (cle == id) {
            liste.append({genre, message});
            return;
        }
    }
    _lectures.append({id, {{genre, message}}});
}

void ReceptionScans::_compter_cout(const QString &genre, const scan_ws::Message &message)
{
    QString alerte;
    // A failure while recording the cost only skips the alert; _lecture goes on and still delivers
    // the reading.
    try {
        scan::enregistrer_cout(message, genre == QLatin1String("precise") ? QStringLiteral("relecture")
                                                                          : QStringLiteral("lecture"));
        alerte = scan::alerte_plafond();
    } catch (const std::exception &) {
        return;
    }
    if (!alerte.isEmpty())
        fenetre->statusBar()->showMessage(QStringLiteral("⚠ ") + alerte + QStringLiteral(" (Outils › Scan par téléphone)"),
                                          30000);
}

void ReceptionScans::_appliquer(_ValidationBase *dialogue, const QString &genre, const scan_ws::Message &message)
{
    if (genre == QLatin1String("erreur"))
        dialogue->recevoir_erreur(message);
    else
        dialogue->recevoir_lecture(message, genre == QLatin1String("precise"));
}

void ReceptionScans::_ouvrir_suivant(bool force)
{
    // Boucle modale imbriquée : un appel venu pendant un dialogue ouvert s'arrête ici.
    if (_dialogue || _en_attente.isEmpty())
        return;
    // Without `force`, the scan stays in the queue when another modal box is active, so a
    // validation does not interrupt it.
    QWidget *modale = QApplication::activeModalWidget();
    if (modale && !force)
        return;
    if (!fenetre->isVisible())
        return;
    // The scan leaves the queue before its dialog opens and is not put back, even if the dialog is
    // closed without being accepted.
    const scan_ws::Message message = _en_attente.takeFirst();
    _voyant();
    QWidget *parent = modale ? modale : fenetre;
    // Un pointeur gardé : la fenêtre détruite pendant la boucle modale emporte le dialogue.
    QPointer<_ValidationBase> dialogue;
    if (message.valeur(QStringLiteral("document")).toString() == QLatin1String("bl"))
        dialogue = new DialogueValidationBL(parent, message);
    else
        dialogue = new DialogueValidationPaiement(parent, message);
    // Set before exec(), because the nested event loop keeps delivering signals: _lecture finds
    // the dialog here, and a second call to this method stops at the first test.
    _dialogue = dialogue;
    const QVariant id = message.valeur(QStringLiteral("id"));
    // Readings that came before the dialog are replayed now, oldest first. takeAt removes the
    // entry, and the loop must stop there since the indexes have shifted; _lecture keeps one entry
    // per id, so nothing is missed.
    for (qsizetype i = 0; i < _lectures.size(); ++i) {
        if (_lectures[i].first == id) {
            const auto gardees = _lectures.takeAt(i).second;
            for (const auto &[genre, lu] : gardees)
                _appliquer(dialogue, genre, lu);
            break;
        }
    }
    // The nested loop may destroy the window and this object with it. After exec() no member may
    // be touched until this guard has been checked.
    const QPointer<ReceptionScans> soi(this);
    const bool accepte = dialogue->exec() == QDialog::Accepted;
    if (!soi)
        return;
    _dialogue = nullptr;
    commun::Enregistrement resultat;
    // The result is copied out because the dialog that holds it is deleted just below, before the
    // copy is used.
    if (dialogue && dialogue->resultat)
        resultat = *dialogue->resultat;
    delete dialogue.data();
    if (accepte)
        _apres_enregistrement(resultat);
    // Each closed dialog schedules the next one, accepted or not, so a queue of three scans
    // empties one dialog at a time without recursion.
    QTimer::singleShot(0, this, [this] { _ouvrir_suivant(); });
}

void ReceptionScans::_apres_enregistrement(const commun::Enregistrement &resultat)
{
    try {
        // A window of another type gets no tab refresh, but the status message and the waiting
        // count below still apply.
        if (auto *f = qobject_cast<fenetre_principale::FenetrePrincipale *>(fenetre)) {
            if (f->onglet_fiche && f->onglet_fiche->client_id)
                f->onglet_fiche->rafraichir();
            if (f->onglet_accueil)
                f->onglet_accueil->rafraichir();
            if (f->onglet_echeancier)
                f->onglet_echeancier->rafraichir();
            f->_donnees_modifiees();
        }
        // A record without a client, or whose client is no longer found, shows neither file nor
        // message.
        const QVariant id = resultat.valeur(QStringLiteral("client_id"));
        if (id.isValid() && !id.isNull()) {
            if (const auto client = depot::obtenir_client(id.toLongLong())) {
                montrer_dans_fiche(client->valeur(QStringLiteral("id")).toLongLong(), resultat);
                fenetre->statusBar()->showMessage(
                    QStringLiteral("Scan enregistré pour ") + client->valeur(QStringLiteral("nom")).toString(), 6000);
            }
        }
    } catch (const std::exception &) {
        // Rafraîchir la fenêtre a échoué : l'enregistrement est fait, on compte quand même.
    }
    // Outside the try block, so a failed refresh cannot make the count miss a saved document. It
    // counts only while the waiting window is still on screen.
    if (attente && attente->isVisible())
        attente->un_de_plus();
}

void ReceptionScans::montrer_dans_fiche(qint64 client_id, const commun::Enregistrement &resultat)
{
    QList<qint64> ids;
    // A single operation id wins over the delivery note number. Otherwise the number is expanded
    // into the ids of its lines: a note with three lines selects three operations.
    const QVariant operation = resultat.valeur(QStringLiteral("operation_id"));
    const QString numero = resultat.valeur(QStringLiteral("numero_bl")).toString();
    if (operation.isValid() && !operation.isNull())
        ids << operation.toLongLong();
    else if (!numero.isEmpty())
        for (const auto &ligne : depot::operations_du_bl(client_id, numero))
            ids << ligne.valeur(QStringLiteral("id")).toLongLong();
    auto *f = qobject_cast<fenetre_principale::FenetrePrincipale *>(fenetre);
    if (!f)
        return;
    f->ouvrir_fiche_client(client_id);
    if (!ids.isEmpty()) {
        QPointer<onglet_fiche_client::OngletFicheClient> fiche = f->onglet_fiche;
        // The selection runs on the next turn, after the client file has been opened. The tab is
        // held by a QPointer because it may disappear in between.
        QTimer::singleShot(0, this, [fiche, ids] {
            if (fiche)
                fiche->montrer_operations(ids);
        });
    }
}

ReceptionScans *_reception(const QWidget *fenetre)
{
    // An unknown window yields a default QPointer, hence null; callers must test the result.
    return receptions().value(fenetre);
}

void ouvrir_reglages(QWidget *fenetre)
{
    DialogueScanTelephone dialogue(fenetre);
    dialogue.exec();
    // The dialog can change the pairing, which decides whether the label shows any text, and no
    // manager signal is relied on for that.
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
        // Null is returned even when the user has just paired a phone; the scan must then be
        // requested again.
        return nullptr;
    }
    gestionnaire()->demarrer();
    ReceptionScans *reception = _reception(fenetre);
    // L'ancienne attente finit avant que la nouvelle ne soit annoncée.
    if (reception && reception->attente)
        reception->attente->close();
    // The constructor itself announces the new wait to the manager, which is why the old window
    // had to be closed first: its closing calls fin_attente and would otherwise cancel this one.
    auto *attente = new DialogueAttenteScan(fenetre, document, client_id);
    // The window deletes itself once closed, and `attente` in the reception, a QPointer, then
    // becomes null without further work.
    attente->setAttribute(Qt::WA_DeleteOnClose);
    if (reception)
        reception->attente = attente;
    attente->show();
    return attente;
}

} // namespace app::ui::scan_ui
