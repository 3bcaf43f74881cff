/*
 * Offers the working years in a combo box, stores the pick through annee::definir and then emits
 * change; a separate label shows the text of annee::libelle(). recharger() rebuilds the list from
 * the stored setting with the combo's signals blocked, so refilling it never counts as a pick. The
 * label reads its text only at construction and in actualiser(), which therefore has to be called
 * again once the year has changed.
 */
#include "app/ui/annee_ui.h"

#include "app/annee.h"
#include "diagnostic.h"

#include <QComboBox>
#include <QDate>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace app::ui::annee_ui {

SelecteurAnnee::SelecteurAnnee(QWidget *parent) : QWidget(parent)
{
    auto *titre = new QLabel(QStringLiteral("ANNÉE DE TRAVAIL"));
    titre->setObjectName(QStringLiteral("navSection"));
    titre->setContentsMargins(0, 0, 0, 0);

    liste = new QComboBox;
    liste->setObjectName(QStringLiteral("navAnnee"));
    liste->setToolTip(QStringList{
        QStringLiteral("Seules les opérations de cette année sont affichées (fiche client, chiffre d'affaires, "
                       "statistiques, mouvements de stock)."),
        QStringLiteral("Ce que le client doit est reporté automatiquement sur l'année suivante."),
        QStringLiteral("Pour voir plusieurs années ensemble : cochez « Filtrer par période » et choisissez vos dates."),
    }.join(u'\n'));

    auto *disposition = new QVBoxLayout(this);
    disposition->setContentsMargins(0, 0, 0, 0);
    disposition->setSpacing(4);
    disposition->addWidget(titre);
    disposition->addWidget(liste);

    recharger();
    // Branché après le premier remplissage : la construction n'enregistre rien.
    connect(liste, &QComboBox::currentIndexChanged, this, diagnostic::garde([this](int index) { _choisi(index); }));
}

void SelecteurAnnee::recharger()
{
    // clear, addItem and setCurrentIndex move the current index; unblocked, each move would reach
    // _choisi and overwrite the setting.
    const QSignalBlocker bloqueur(liste);
    liste->clear();
    const int courante = QDate::currentDate().year();
    liste->addItem(QString::number(courante) + QStringLiteral(" (année en cours)"), annee::AUTO);
    for (const int a : annee::annees_disponibles())
        if (a != courante)
            liste->addItem(QString::number(a), QString::number(a));
    liste->addItem(QStringLiteral("Toutes les années"), annee::TOUTES);

    QString valeur = annee::reglage();
    // With 2026 stored during 2026, no entry carries "2026" as data, so the lookup has to use AUTO
    // instead.
    if (valeur == QString::number(courante))
        valeur = annee::AUTO;  // la valeur stockée reste l'année
    int indice = liste->findData(valeur);
    // A stored year absent from the list goes just before the last entry: with four entries it
    // takes index 3.
    if (indice < 0) {
        liste->insertItem(liste->count() - 1, valeur, valeur);
        indice = liste->findData(valeur);
    }
    liste->setCurrentIndex(indice < 0 ? 0 : indice);
}

void SelecteurAnnee::_choisi(int)
{
    // Stored before the signal, so that slots reading the setting already get the new year.
    annee::definir(liste->currentData().toString());
    emit change();
}

PastilleAnnee::PastilleAnnee(QWidget *parent) : QLabel(parent)
{
    setObjectName(QStringLiteral("pastilleAnnee"));
    setAlignment(Qt::AlignCenter);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setToolTip(QStringLiteral("Année de travail : à changer en bas de la barre de gauche"));
    actualiser();
}

void PastilleAnnee::actualiser() { setText(annee::libelle()); }

} // namespace app::ui::annee_ui
