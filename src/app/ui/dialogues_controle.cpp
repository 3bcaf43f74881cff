// Contrôle des données : anomalies de toute la base, correction des dates lisibles
#include "app/ui/dialogues.h"

#include "app/depot_verification.h"
#include "app/ui/widgets.h"
#include "diagnostic.h"
#include "permissions.h"
#include "permissions_ecrans.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace app::ui::dialogues {

namespace w = app::ui::widgets;

// Shows the anomalies found in the data as a four-column table and offers to rewrite the dates
// that can be repaired. The constructor builds the widgets and then runs analyser(), which reloads
// the table, the summary sentence and the state of the correction button from
// depot::controle_donnees(). corriger_dates() changes the data through the depot and then goes
// back through analyser(), so the window shows the result of a fresh check. The order of these
// headings is the order in which analyser() fills the cells.
const QStringList DialogueControle::COLONNES = {QStringLiteral("Gravité"), QStringLiteral("Client"),
                                                QStringLiteral("Date opération"), QStringLiteral("Problème")};

DialogueControle::DialogueControle(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Contrôle des données"));
    resize(1000, 560);
    intro = new QLabel;
    intro->setWordWrap(true);
    tableau = new QTableWidget(0, static_cast<int>(COLONNES.size()));
    tableau->setHorizontalHeaderLabels(COLONNES);
    tableau->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tableau->setSelectionBehavior(QAbstractItemView::SelectRows);
    tableau->setAlternatingRowColors(true);
    tableau->setWordWrap(true);
    tableau->verticalHeader()->setVisible(false);
    // The first three columns fit their text and column 3 takes the remaining width. These indexes
    // are fixed numbers, unlike the column count, so a new heading in COLONNES also means changing
    // them here and in analyser().
    for (int col = 0; col < 3; ++col)
        tableau->horizontalHeader()->setSectionResizeMode(col, QHeaderView::ResizeToContents);
    tableau->horizontalHeader()->setSectionResizeMode(3, QHeaderView::Stretch);

    bouton_dates = new QPushButton(QStringLiteral("Corriger automatiquement les dates lisibles"));
    bouton_relancer = new QPushButton(QStringLiteral("Relancer le contrôle"));
    bouton_fermer = new QPushButton(QStringLiteral("Fermer"));
    connect(bouton_dates, &QPushButton::clicked, this, [this] { diagnostic::garder([this] { corriger_dates(); }); });
    connect(bouton_relancer, &QPushButton::clicked, this, [this] { diagnostic::garder([this] { analyser(); }); });
    connect(bouton_fermer, &QPushButton::clicked, this, &QDialog::accept);
    auto *boutons = new QHBoxLayout;
    boutons->addWidget(bouton_dates);
    boutons->addWidget(bouton_relancer);
    boutons->addStretch(1);
    boutons->addWidget(bouton_fermer);

    auto *disposition = new QVBoxLayout(this);
    disposition->addWidget(intro);
    disposition->addWidget(tableau, 1);
    disposition->addLayout(boutons);

    permissions::verrouiller_pour_lecture_seule({bouton_dates});
    // Comes last because it writes to tableau, intro and bouton_dates, and it sets the enabled
    // state of bouton_dates again after the read-only lock.
    analyser();
}

void DialogueControle::analyser()
{
    const QList<commun::Enregistrement> anomalies = depot::controle_donnees();
    tableau->setRowCount(static_cast<int>(anomalies.size()));
    int erreurs = 0;
    int corrigeables = 0;
    {
        // The guard lasts until the closing brace of this block, so it is released before the row
        // heights are computed from the filled cells.
        const auto garde = w::remplissage_rapide(tableau);
        for (int rang = 0; rang < anomalies.size(); ++rang) {
            const commun::Enregistrement &a = anomalies.at(rang);
            const QString gravite = a.valeur(QStringLiteral("gravite")).toString();
            // Only the exact text « Erreur » counts as an error; other severities are still listed
            // but take the « proche » colour. With two « Erreur » rows and one other, of which one
            // is correctable, the summary reads 3 points, 2 errors, 1 date.
            const bool erreur = gravite == QStringLiteral("Erreur");
            erreurs += erreur ? 1 : 0;
            corrigeables += a.valeur(QStringLiteral("corrigeable")).toBool() ? 1 : 0;
            const QString valeurs[] = {gravite, a.valeur(QStringLiteral("client_nom")).toString(),
                                       a.valeur(QStringLiteral("date")).toString(),
                                       a.valeur(QStringLiteral("message")).toString()};
            for (int col = 0; col < 4; ++col) {
                auto *item = new QTableWidgetItem(valeurs[col]);
                if (col == 0)
                    item->setForeground(w::couleur(erreur ? QStringLiteral("alerte") : QStringLiteral("proche")));
                tableau->setItem(rang, col, item);
            }
        }
    }
    tableau->resizeRowsToContents();
    // The right to modify is tested here because this line runs at every check and would otherwise
    // re-enable the button for a read-only user. Once no correctable date is left, the button is
    // disabled for everyone.
    bouton_dates->setEnabled(corrigeables > 0 && permissions::peut_modifier());
    if (anomalies.isEmpty())
        intro->setText(QStringLiteral("✔ Aucune anomalie détectée. Les données sont cohérentes."));
    else
        intro->setText(QString::number(anomalies.size()) + QStringLiteral(" point(s) à vérifier dont ")
                       + QString::number(erreurs) + QStringLiteral(" erreur(s). ") + QString::number(corrigeables)
                       + QStringLiteral(" date(s) peuvent être corrigées automatiquement ; le reste demande une "
                                        "vérification manuelle dans la fiche du client."));
}

void DialogueControle::corriger_dates()
{
    if (!w::confirmer(this, QStringLiteral("Corriger les dates"),
                      QStringLiteral("Les dates lisibles mais mal formatées (ex. 05/01/2026) seront réécrites au "
                                     "format standard (2026-01-05) et les soldes recalculés.\n\nUne copie de sécurité "
                                     "de la base est conseillée avant (Ctrl+S).\n\nContinuer ?"),
                      false, false, QStringLiteral("Corriger"), QStringLiteral("Annuler")))
        return;
    // Adds up over successive passes: one returning 3 and a later one returning 2 raise the
    // counter by 5.
    corrections += depot::normaliser_dates_base();
    analyser();
}

} // namespace app::ui::dialogues
