/*
 * Lets an administrator close a month or reopen a closed one. The window shows a month and year
 * chooser above a list of closed months, each with its own reopen button. Closing and reopening
 * follow the same path: check the right, ask for confirmation, write through the depot, then
 * rebuild the list from it. The dialog keeps no copy of the closed months, so the depot remains
 * the reference. Months are identified by a zero-padded year-month key.
 */
#include "app/ui/dialogue_cloture.h"

#include "app/dates.h"
#include "app/depot_cloture.h"
#include "app/ui/widgets.h"
#include "permissions.h"

#include <QComboBox>
#include <QDate>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace app::ui::dialogue_cloture {

DialogueCloture::DialogueCloture(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Clôture de période"));
    resize(560, 460);

    auto *explication = new QLabel(QStringLiteral(
        "Clôturer un mois empêche de créer, modifier ou supprimer une opération datée de ce mois. C'est un "
        "garde-fou contre les erreurs. Vous pouvez rouvrir un mois quand vous voulez, indépendamment des autres."));
    explication->setWordWrap(true);
    explication->setStyleSheet(QStringLiteral("color: #666;"));

    const QDate aujourdhui = QDate::fromString(dates::aujourdhui_iso(), Qt::ISODate);
    mois = new QComboBox;
    // The month number from 1 to 12 is stored as the entry's data, while the names are indexed
    // from 0.
    for (int m = 1; m <= 12; ++m)
        mois->addItem(depot::MOIS_NOMS.at(m - 1), m);
    annee = new QComboBox;
    // Offers the current year and the seven before it: in 2026, from 2026 down to 2019.
    for (int an = aujourdhui.year(); an >= aujourdhui.year() - 7; --an)
        annee->addItem(QString::number(an), an);
    const bool janvier = aujourdhui.month() == 1;
    // Preselects the month that has just ended. In March the index is (3 - 1) - 1 = 1, February;
    // in January it is 12 - 1 = 11, December, with the previous year selected below.
    mois->setCurrentIndex((janvier ? 12 : aujourdhui.month() - 1) - 1);
    if (const int i = annee->findData(janvier ? aujourdhui.year() - 1 : aujourdhui.year()); i >= 0)
        annee->setCurrentIndex(i);

    auto *bouton_cloturer = new QPushButton(QStringLiteral("Clôturer ce mois"));
    connect(bouton_cloturer, &QPushButton::clicked, this, [this] { _cloturer(); });
    auto *choix = new QHBoxLayout;
    choix->addWidget(new QLabel(QStringLiteral("Clôturer :")));
    choix->addWidget(mois);
    choix->addWidget(annee);
    choix->addWidget(bouton_cloturer);
    choix->addStretch(1);

    titre_liste = new QLabel;
    liste = new QListWidget;
    liste->setSpacing(2);

    auto *bouton_fermer = new QPushButton(QStringLiteral("Fermer"));
    // Closing the window simply accepts, because each change has already been written when it was
    // confirmed.
    connect(bouton_fermer, &QPushButton::clicked, this, &QDialog::accept);
    auto *bas = new QHBoxLayout;
    bas->addStretch(1);
    bas->addWidget(bouton_fermer);

    auto *disposition = new QVBoxLayout(this);
    disposition->addWidget(explication);
    disposition->addLayout(choix);
    disposition->addWidget(titre_liste);
    disposition->addWidget(liste, 1);
    disposition->addLayout(bas);

    _rafraichir();
}

void DialogueCloture::_rafraichir()
{
    QStringList cles = depot::mois_clotures();
    titre_liste->setText(cles.isEmpty()
                             ? QStringLiteral("Aucun mois n'est clôturé pour l'instant.")
                             : QStringLiteral("Mois actuellement clôturés (cliquez « Rouvrir » pour en débloquer un) :"));
    liste->clear();
    // Newest month first. Sorting the keys as text follows the calendar only because they are
    // zero-padded: "2025-12" comes before "2025-09".
    std::sort(cles.begin(), cles.end(), std::greater<>());
    for (const QString &cle : std::as_const(cles)) {
        // Giving the list as parent adds the item to it, so no separate insertion is needed.
        auto *item = new QListWidgetItem(liste);
        auto *rangee = new QWidget;
        auto *disposition = new QHBoxLayout(rangee);
        disposition->setContentsMargins(8, 2, 8, 2);
        disposition->addWidget(new QLabel(QStringLiteral("🔒  ") + depot::libelle_mois(cle)));
        disposition->addStretch(1);
        auto *rouvrir = new QPushButton(QStringLiteral("Rouvrir ce mois"));
        // The key is captured by value, since the button is clicked long after the loop variable
        // is gone.
        connect(rouvrir, &QPushButton::clicked, this, [this, cle] { _rouvrir(cle); });
        disposition->addWidget(rouvrir);
        // The item has no text of its own, so it must be given the height of the widget placed
        // over it.
        item->setSizeHint(rangee->sizeHint());
        liste->setItemWidget(item, rangee);
    }
}

// Shows the refusal itself, so callers only have to return. The right is tested at each action,
// not when the window opens.
bool DialogueCloture::_autorise()
{
    if (permissions::est_admin())
        return true;
    QMessageBox::warning(this, QStringLiteral("Accès refusé"),
                         QStringLiteral("Seul un administrateur peut clôturer ou rouvrir un mois."));
    return false;
}

void DialogueCloture::_cloturer()
{
    if (!_autorise())
        return;
    const int an = annee->currentData().toInt();
    const int m = mois->currentData().toInt();
    // Year 2026 and month 3 give "2026-03". The padding must match the stored keys, or the search
    // for an already closed month would miss.
    const QString cle = QStringLiteral("%1-%2").arg(an, 4, 10, QLatin1Char('0')).arg(m, 2, 10, QLatin1Char('0'));
    const QString libelle = depot::libelle_mois(cle);
    // Tested before the question, so the user is not asked to confirm something that would change
    // nothing.
    if (depot::mois_clotures().contains(cle)) {
        QMessageBox::information(this, QStringLiteral("Déjà clôturé"), libelle + QStringLiteral(" est déjà clôturé."));
        return;
    }
    if (!widgets::confirmer(this, QStringLiteral("Clôturer le mois"),
                            QStringLiteral("Clôturer ") + libelle + QStringLiteral(" ?\n\nLes opérations de ce mois ne "
                                                                                   "pourront plus être modifiées (vous "
                                                                                   "pourrez le rouvrir plus tard si "
                                                                                   "besoin).")))
        return;
    depot::cloturer_mois(an, m);
    // The list is read again from the depot, which makes the new month appear with its reopen
    // button.
    _rafraichir();
}

void DialogueCloture::_rouvrir(const QString &cle)
{
    if (!_autorise())
        return;
    if (!widgets::confirmer(this, QStringLiteral("Rouvrir le mois"),
                            QStringLiteral("Rouvrir ") + depot::libelle_mois(cle)
                                + QStringLiteral(" ? Ses opérations redeviendront modifiables.")))
        return;
    // Takes the key as it came from the list, whereas closing passes year and month as numbers.
    depot::rouvrir_mois(cle);
    _rafraichir();
}

} // namespace app::ui::dialogue_cloture
