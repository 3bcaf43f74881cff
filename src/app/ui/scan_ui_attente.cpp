// Fenêtre qui reste ouverte pendant que l'on scanne pour un client.
#include "app/ui/scan_ui.h"

#include "app/depot.h"
#include "app/depot_clients.h"

#include <QCloseEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace app::ui::scan_ui {

namespace {

// Anything other than "effet" or "bl" is worded as a cheque, including an unknown kind.
QString quoi(const QString &document)
{
    if (document == u"effet")
        return QStringLiteral("l'effet");
    if (document == u"bl")
        return QStringLiteral("le bon de livraison");
    return QStringLiteral("le chèque");
}

} // namespace

DialogueAttenteScan::DialogueAttenteScan(QWidget *parent, const QString &document_,
                                         std::optional<qint64> client_id_)
    : QDialog(parent), document(document_), client_id(client_id_)
{
    setWindowTitle(QStringLiteral("Scanner avec le téléphone"));
    // Not being modal matters for the reception: _ouvrir_suivant holds scans back behind an active
    // modal box, so a modal waiting window would block the very documents it waits for.
    setModal(false);
    std::optional<commun::Enregistrement> client;
    // An absent id, an id of 0 or a client not found leaves the title without a name, for example
    // "Scannez le chèque".
    if (client_id && *client_id != 0)
        client = depot::obtenir_client(*client_id);

    QString texte = QStringLiteral("Scannez ") + quoi(document);
    if (client)
        texte += QStringLiteral(" de ") + commun::texte_valeur(client->valeur(QStringLiteral("nom")));
    titre = new QLabel(texte);
    titre->setStyleSheet(QStringLiteral("font-size: 13pt; font-weight: 700;"));
    etat = new QLabel;
    etat->setWordWrap(true);
    auto *aide = new QLabel(QStringLiteral("Ouvrez « Tavu Scan » sur le téléphone et visez le document : il arrive "
                                           "ici tout seul. Vous pouvez en scanner plusieurs à la suite."));
    aide->setWordWrap(true);
    compteur = new QLabel(QString());
    bouton = new QPushButton(QStringLiteral("Terminer"));
    connect(bouton, &QPushButton::clicked, this, &QWidget::close);

    auto *disposition = new QVBoxLayout(this);
    disposition->addWidget(titre);
    disposition->addWidget(etat);
    disposition->addWidget(aide);
    disposition->addWidget(compteur);
    disposition->addWidget(bouton, 0, Qt::AlignRight);
    setMinimumWidth(420);

    GestionnaireScan *g = gestionnaire();
    // Connected before attendre(), so a state change caused by the announcement is shown too. The
    // explicit _actualiser() afterwards fills the label when no signal comes.
    connect(g, &GestionnaireScan::etat_change, this, &DialogueAttenteScan::_actualiser);
    connect(g, &GestionnaireScan::telephones_change, this, &DialogueAttenteScan::_actualiser);
    g->attendre(document, client_id);
    _actualiser();
}

void DialogueAttenteScan::_actualiser()
{
    const GestionnaireScan *g = gestionnaire();
    QString texte;
    // Warning is the default colour; only an open connection with at least one phone switches to
    // success.
    const char *jeton = "attention";
    if (g->etat != CONNECTE) {
        texte = QStringLiteral("⚠ ") + (g->message.isEmpty() ? QStringLiteral("Le scan n'est pas connecté.") : g->message);
    } else if (g->telephones == 0) {
        texte = QStringLiteral("⚠ Aucun téléphone connecté : ouvrez « Tavu Scan » sur le téléphone.");
    } else {
        texte = QStringLiteral("✓ Téléphone connecté — en attente du document…");
        jeton = "succes";
    }
    etat->setText(texte);
    etat->setStyleSheet(QStringLiteral("color: ") + _j().at(jeton) + u';');
}

void DialogueAttenteScan::un_de_plus()
{
    // Called by the reception after an accepted validation, so scans received but refused are not
    // counted.
    ++_nombre;
    compteur->setText(QString::number(_nombre)
                      + QStringLiteral(" document(s) enregistré(s). Scannez le suivant, ou « Terminer »."));
}

void DialogueAttenteScan::_finir_attente()
{
    // Closing a visible QDialog goes through closeEvent and then done(), so this runs twice. The
    // flag lets the first call through only; a late second one cannot end a wait announced since
    // by another window.
    if (_finie)
        return;
    _finie = true;
    if (GestionnaireScan *g = gestionnaire())
        g->fin_attente();
}

void DialogueAttenteScan::closeEvent(QCloseEvent *evenement)
{
    _finir_attente();
    QDialog::closeEvent(evenement);
}

void DialogueAttenteScan::done(int resultat)
{
    // The wait ends before the base class hides the window and emits its finished signals, so
    // slots connected to them find it already over.
    _finir_attente();
    QDialog::done(resultat);
}

} // namespace app::ui::scan_ui
