// Journal des modifications : lignes du journal de la base client, filtrées
#include "app/ui/dialogues.h"

#include "app/depot_journal.h"
#include "app/ui/widgets.h"

#include <QDateTime>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <QVBoxLayout>

namespace app::ui::dialogues {

namespace w = app::ui::widgets;

// Lists the entries of the modification log, for one client or for all, narrowed by a search text.
// The constructor builds the widgets and calls charger(), which then runs again at each change of
// the search field. The filtering is done by depot::lister_journal(); this code formats the
// returned records, highlights deletions and counts the lines.
const QStringList DialogueJournal::COLONNES = {QStringLiteral("Date"), QStringLiteral("Action"),
                                               QStringLiteral("Élément"), QStringLiteral("Client"),
                                               QStringLiteral("Détail")};

namespace {

// « 07/03/2025 14:05 » pour « 2025-03-07 14:05:09 » ; tout autre texte revient tel quel
QString horodatage_lisible(const QString &texte)
{
    // Built once and kept for later calls. One-digit parts are accepted too: « 2025-3-7 4:05:09 »
    // becomes « 07/03/2025 04:05 », the seconds being dropped.
    static const QRegularExpression forme(
        QStringLiteral("^(\\d{4})-(\\d{1,2})-(\\d{1,2}) (\\d{1,2}):(\\d{1,2}):(\\d{1,2})$"));
    const QRegularExpressionMatch m = forme.match(texte);
    if (!m.hasMatch())
        return texte;
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    const QTime heure(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt());
    // The pattern checks the shape and not the values: « 2025-02-30 10:00:00 » matches but is no
    // real date, so it is shown as stored instead of as an empty text.
    if (!date.isValid() || !heure.isValid())
        return texte;
    return QDateTime(date, heure).toString(QStringLiteral("dd/MM/yyyy HH:mm"));
}

} // namespace

// client limits the log when it holds a value; client_nom only serves the title and is ignored
// without it.
DialogueJournal::DialogueJournal(QWidget *parent, std::optional<qint64> client, const QString &client_nom)
    : QDialog(parent), client_id(client)
{
    QString titre = QStringLiteral("Journal des modifications");
    if (client_id)
        titre += QStringLiteral(" — ") + client_nom;
    setWindowTitle(titre);
    resize(1100, 600);

    recherche = new QLineEdit;
    recherche->setPlaceholderText(QStringLiteral("Filtrer par client, action ou contenu…"));
    recherche->setClearButtonEnabled(true);
    connect(recherche, &QLineEdit::textChanged, this, [this] { charger(); });

    tableau = new QTableWidget(0, static_cast<int>(COLONNES.size()));
    tableau->setHorizontalHeaderLabels(COLONNES);
    tableau->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tableau->setSelectionBehavior(QAbstractItemView::SelectRows);
    tableau->setAlternatingRowColors(true);
    tableau->setWordWrap(true);
    tableau->verticalHeader()->setVisible(false);
    for (int col = 0; col < 4; ++col)
        tableau->horizontalHeader()->setSectionResizeMode(col, QHeaderView::ResizeToContents);
    tableau->horizontalHeader()->setSectionResizeMode(4, QHeaderView::Stretch);

    resume = new QLabel;
    // Close has the reject role in Qt, so a click arrives as rejected() and not as accepted().
    auto *boutons = new QDialogButtonBox(QDialogButtonBox::Close);
    boutons->button(QDialogButtonBox::Close)->setText(QStringLiteral("Fermer"));
    connect(boutons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *disposition = new QVBoxLayout(this);
    disposition->addWidget(recherche);
    disposition->addWidget(tableau, 1);
    disposition->addWidget(resume);
    disposition->addWidget(boutons);

    // charger() reads recherche and writes to tableau and resume, so it has to wait until all
    // three exist.
    charger();
}

void DialogueJournal::charger()
{
    const QList<commun::Enregistrement> lignes = depot::lister_journal(client_id, recherche->text());
    // The table is resized to the new result, and setItem() below deletes the item it replaces, so
    // repeated searches do not pile up rows or cells.
    tableau->setRowCount(static_cast<int>(lignes.size()));
    {
        const auto garde = w::remplissage_rapide(tableau);
        for (int rang = 0; rang < lignes.size(); ++rang) {
            const commun::Enregistrement &l = lignes.at(rang);
            const QString action = l.valeur(QStringLiteral("action")).toString();
            // Same order as COLONNES; the five values and the loop bound below must change
            // together with it. action is kept apart because the colour test needs it too.
            const QString valeurs[] = {horodatage_lisible(l.valeur(QStringLiteral("horodatage")).toString()), action,
                                       l.valeur(QStringLiteral("entite")).toString(),
                                       l.valeur(QStringLiteral("client_nom")).toString(),
                                       l.valeur(QStringLiteral("detail")).toString()};
            for (int col = 0; col < 5; ++col) {
                auto *item = new QTableWidgetItem(valeurs[col]);
                if (col == 1 && action == QStringLiteral("Suppression"))
                    item->setForeground(QBrush(w::couleur(QStringLiteral("alerte"))));
                tableau->setItem(rang, col, item);
            }
        }
    }
    tableau->resizeRowsToContents();
    resume->setText(QString::number(lignes.size())
                    + QStringLiteral(" ligne(s). Le contenu d'une opération supprimée reste lisible ici, ce qui "
                                     "permet de la ressaisir en cas d'erreur."));
}

} // namespace app::ui::dialogues
