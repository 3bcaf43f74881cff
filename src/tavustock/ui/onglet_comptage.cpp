/*
 * Lets the user enter the counted quantity of an article in a depot, shows the gap with the
 * recorded stock and saves the count. Choosing another article or depot updates the stock label
 * and then the gap; changing the quantity updates the gap alone. The lists carry record ids as
 * item data, and a missing id on either side disables the calculation and the save. The stock is
 * read again from the depot layer at each step, never taken back from the label.
 */
#include "tavustock/ui/onglet_comptage.h"

#include "app/calculs.h"
#include "app/ui/widgets.h"
#include "commun/enregistrement.h"
#include "diagnostic.h"
#include "permissions_ecrans.h"
#include "tavustock/depot.h"
#include "tavustock/ui/widgets.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace tavustock::ui::onglet_comptage {

namespace depot_stock = tavustock::depot;

namespace {

// Half of 0.01, the smallest step the quantity field can express. Floating-point residue such as
// 0.1 + 0.2 - 0.3 stays below it, while a real gap of 0.01 exceeds it.
constexpr double TOLERANCE = 0.005;

QString nombre(double valeur) { return app::calculs::formater_nombre(valeur); }

// « +2,50 », « +0,00 », « -1,00 ».
QString texte_ecart(double valeur) { return (valeur >= 0 ? QStringLiteral("+") : QString()) + nombre(valeur); }

// An empty list has no current item, so currentData() is invalid and the result is empty; callers
// must test it before using the id.
std::optional<qint64> choix(const QComboBox *liste)
{
    const QVariant donnee = liste->currentData();
    if (!donnee.isValid() || donnee.isNull())
        return std::nullopt;
    return donnee.toLongLong();
}

} // namespace

OngletComptage::OngletComptage(QWidget *parent) : QWidget(parent)
{
    article = new QComboBox;
    depot = new QComboBox;
    stock_theorique = new QLabel(QStringLiteral("—"));
    stock_theorique->setStyleSheet(QStringLiteral("font-weight: 600;"));
    quantite_comptee = new app::ui::widgets::ChampDecimal;
    // A count cannot be negative, although the gap computed from it can.
    quantite_comptee->setRange(0, 999999);
    quantite_comptee->setDecimals(2);
    quantite_comptee->setValue(0);
    ecart = new QLabel(QStringLiteral("—"));
    date_inventaire = new app::ui::widgets::DateSaisie(QDate::currentDate());
    date_inventaire->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    notes = new QPlainTextEdit;
    notes->setFixedHeight(50);
    bouton_enregistrer = new QPushButton(QStringLiteral("Enregistrer l'inventaire"));

    auto *groupe = new QGroupBox(QStringLiteral("Comptage"));
    auto *dans_groupe = new QVBoxLayout(groupe);
    auto *formulaire = new QFormLayout;
    formulaire->addRow(QStringLiteral("Article"), article);
    formulaire->addRow(QStringLiteral("Dépôt"), depot);
    formulaire->addRow(QStringLiteral("Stock théorique"), stock_theorique);
    formulaire->addRow(QStringLiteral("Quantité comptée"), quantite_comptee);
    formulaire->addRow(QStringLiteral("Écart"), ecart);
    formulaire->addRow(QStringLiteral("Date"), date_inventaire);
    formulaire->addRow(QStringLiteral("Notes"), notes);
    dans_groupe->addLayout(formulaire);
    dans_groupe->addWidget(bouton_enregistrer);
    auto *disposition = new QVBoxLayout(this);
    disposition->addWidget(groupe);
    disposition->addStretch(1);

    // The handlers are connected before the lists are filled, so filling them already triggers
    // updates. While one list is still empty, those updates just show a dash.
    connect(article, &QComboBox::currentIndexChanged, this,
            diagnostic::garde([this](int) { _actualiser_stock_theorique(); }));
    connect(depot, &QComboBox::currentIndexChanged, this,
            diagnostic::garde([this](int) { _actualiser_stock_theorique(); }));
    connect(quantite_comptee, &QDoubleSpinBox::valueChanged, this, diagnostic::garde([this](double) { _actualiser_ecart(); }));
    connect(bouton_enregistrer, &QPushButton::clicked, this, diagnostic::garde([this] { enregistrer(); }));

    permissions::verrouiller_pour_lecture_seule({bouton_enregistrer});
    // Must stay last: it needs the lists, the labels and the quantity field to exist.
    recharger_listes();
}

void OngletComptage::recharger_listes()
{
    article->clear();
    for (const commun::Enregistrement &a : depot_stock::lister_articles(true))
        article->addItem(a.valeur(QStringLiteral("nom")).toString(), a.valeur(QStringLiteral("id")));
    depot->clear();
    for (const commun::Enregistrement &d : depot_stock::lister_depots(true))
        depot->addItem(d.valeur(QStringLiteral("nom")).toString(), d.valeur(QStringLiteral("id")));
    // Brings both labels up to date once the two lists are complete, including when they are empty
    // and no index change was signalled.
    _actualiser_stock_theorique();
}

std::optional<double> OngletComptage::_stock_theorique_actuel() const
{
    const std::optional<qint64> article_id = choix(article);
    const std::optional<qint64> depot_id = choix(depot);
    if (!article_id || !depot_id)
        return std::nullopt;
    return depot_stock::stock_article(*article_id, *depot_id);
}

void OngletComptage::_actualiser_stock_theorique()
{
    const std::optional<double> theorique = _stock_theorique_actuel();
    stock_theorique->setText(theorique ? nombre(*theorique) : QStringLiteral("—"));
    // The gap depends on the recorded stock, so it is recomputed whenever that stock is shown
    // again.
    _actualiser_ecart();
}

void OngletComptage::_actualiser_ecart()
{
    const std::optional<double> theorique = _stock_theorique_actuel();
    if (!theorique) {
        ecart->setText(QStringLiteral("—"));
        return;
    }
    // Counted minus recorded: 7.50 counted against 10.00 recorded shows -2.50, a shortage; a
    // surplus gets a plus sign.
    ecart->setText(texte_ecart(quantite_comptee->value() - *theorique));
}

void OngletComptage::enregistrer()
{
    const std::optional<qint64> article_id = choix(article);
    const std::optional<qint64> depot_id = choix(depot);
    if (!article_id || !depot_id) {
        QMessageBox::warning(this, QStringLiteral("Champs manquants"),
                             QStringLiteral("Ajoutez au moins un article et un dépôt dans Outils avant de faire un "
                                            "inventaire."));
        return;
    }
    // Read again at the moment of saving, so the confirmation compares the count with the current
    // stock and not with an older display.
    const double theorique = depot_stock::stock_article(*article_id, *depot_id);
    const double compte = quantite_comptee->value();
    const double difference = compte - theorique;
    // With 12 recorded, a count of 12 is saved without a question, while 11.50 gives -0.50 and
    // asks first. Refusing leaves the method before anything is written.
    if (std::abs(difference) > TOLERANCE) {
        const QString message = QStringLiteral("Stock théorique : ") + nombre(theorique)
                                + QStringLiteral("\nQuantité comptée : ") + nombre(compte)
                                + QStringLiteral("\nÉcart : ") + texte_ecart(difference)
                                + QStringLiteral("\n\nEnregistrer cet ajustement ?");
        if (!widgets::confirmer(this, QStringLiteral("Confirmer l'écart"), message, false, false,
                                QStringLiteral("Enregistrer"), QStringLiteral("Annuler")))
            return;
    }
    // The counted quantity itself is passed, not the gap. The date goes out as yyyy-MM-dd even
    // though the field displays dd/MM/yyyy.
    depot_stock::enregistrer_inventaire(*article_id, *depot_id, compte,
                                        date_inventaire->date().toString(QStringLiteral("yyyy-MM-dd")),
                                        notes->toPlainText().trimmed());
    QMessageBox::information(this, QStringLiteral("Comptage enregistré"),
                             QStringLiteral("Stock ajusté à ") + nombre(compte) + QStringLiteral(" (écart ")
                                 + texte_ecart(difference) + QStringLiteral(")."));
    // Reached only after a save that did not throw, so notes are kept if it fails. The quantity
    // stays in place, and the gap is computed again from the stock just adjusted.
    notes->clear();
    _actualiser_stock_theorique();
}

} // namespace tavustock::ui::onglet_comptage
