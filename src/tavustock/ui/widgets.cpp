/*
 * Gives the stock screens theme-dependent state colours, a yes/no question, and table cells that
 * sort on a key instead of their text. A page takes a RemplissageRapide for the time of the fill,
 * creates its cells with ItemTri or item_nombre, and lets the guard go so that the column modes
 * return. Sorting then goes through ItemTri::operator<, which compares the keys fixed when the
 * cells were built. Colours are chosen at the moment of the call, so cells already coloured need a
 * new fill to follow a theme change.
 */
#include "tavustock/ui/widgets.h"

#include "commun/enregistrement.h"
#include "commun/erreurs.h"
#include "commun/nombres.h"
#include "commun/texte.h"

#include <QApplication>
#include <QMessageBox>
#include <QPalette>
#include <QPushButton>
#include <QTableWidget>

namespace tavustock::ui::widgets {

const std::map<QString, std::pair<QString, QString>> COULEURS = {
    {QStringLiteral("alerte"), {QStringLiteral("#b3261e"), QStringLiteral("#ff8a80")}},
    {QStringLiteral("proche"), {QStringLiteral("#a85f00"), QStringLiteral("#ffb74d")}},
    {QStringLiteral("ok"), {QStringLiteral("#1b7f3b"), QStringLiteral("#6fdc8c")}},
};

bool est_theme_sombre()
{
    // Relu à chaque appel : un changement de thème en cours de route compte.
    return QApplication::palette().color(QPalette::Base).lightness() < 128;
}

QColor couleur(const QString& nom)
{
    const auto trouve = COULEURS.find(nom);
    if (trouve == COULEURS.end())
        throw commun::ErreurValeur(QStringLiteral("Couleur d'état inconnue : « %1 ».").arg(nom));
    return QColor(est_theme_sombre() ? trouve->second.second : trouve->second.first);
}

bool confirmer(QWidget* parent, const QString& titre, const QString& message,
               bool avertissement, bool defaut_oui, const QString& oui, const QString& non)
{
    QMessageBox boite(parent);
    boite.setIcon(avertissement ? QMessageBox::Warning : QMessageBox::Question);
    boite.setWindowTitle(titre);
    boite.setText(message);
    QPushButton* bouton_oui = boite.addButton(oui, QMessageBox::AcceptRole);
    QPushButton* bouton_non = boite.addButton(non, QMessageBox::RejectRole);
    boite.setDefaultButton(defaut_oui ? bouton_oui : bouton_non);
    // Named explicitly because the buttons are custom ones; Escape and closing the window then
    // count as a click on the "non" button.
    boite.setEscapeButton(bouton_non);
    boite.exec();
    // With custom buttons the value returned by exec() does not identify the answer, so the
    // clicked button itself is compared.
    return boite.clickedButton() == bouton_oui;
}

RemplissageRapide::RemplissageRapide(QTableWidget* tableau)
    : entete_(tableau->horizontalHeader())
{
    const int colonnes = tableau->columnCount();
    modes_.reserve(static_cast<size_t>(colonnes));
    for (int c = 0; c < colonnes; ++c)
        modes_.push_back(entete_->sectionResizeMode(c));
    for (int c = 0; c < colonnes; ++c)
        entete_->setSectionResizeMode(c, QHeaderView::Interactive);
}

RemplissageRapide::~RemplissageRapide()
{
    // The QPointer becomes null if the header was destroyed during the fill; there is then nothing
    // to restore.
    if (!entete_)
        return;
    // Une colonne retirée pendant le remplissage n'est plus touchée.
    const int colonnes = std::min<int>(static_cast<int>(modes_.size()), entete_->count());
    for (int c = 0; c < colonnes; ++c)
        entete_->setSectionResizeMode(c, modes_[static_cast<size_t>(c)]);
}

// The guard can be neither copied nor moved. Returning it works only because the object is built
// directly in the caller's variable, so it must stay an unnamed temporary here.
RemplissageRapide remplissage_rapide(QTableWidget* tableau)
{
    return RemplissageRapide(tableau);
}

namespace {

QString forme_texte(const CleTri& cle)
{
    if (const auto* nombre = std::get_if<double>(&cle))
        return commun::nombres::texte_reel(*nombre);
    return std::get<QString>(cle);
}

// Text that cannot be read as a number, like any kind not listed, gives 0.0 rather than an error.
double valeur_numerique(const QVariant& valeur)
{
    switch (commun::genre(valeur)) {
    case commun::Genre::Entier:
    case commun::Genre::Reel:
        return valeur.toDouble();
    case commun::Genre::Texte:
        return commun::nombres::lire_reel(valeur.toString()).value_or(0.0);
    default:
        return 0.0;
    }
}

}  // namespace

ItemTri::ItemTri(const QString& texte, std::optional<CleTri> cle_tri)
    : QTableWidgetItem(texte),
      cle_(cle_tri ? std::move(*cle_tri) : CleTri(commun::texte::replier_casse(texte)))
{
}

ItemTri::ItemTri(const QString& texte, double cle_tri)
    : QTableWidgetItem(texte), cle_(cle_tri)
{
}

bool ItemTri::operator<(const QTableWidgetItem& autre) const
{
    const auto* droite = dynamic_cast<const ItemTri*>(&autre);
    // A plain table item has no key, so Qt's own comparison decides.
    if (!droite)
        return QTableWidgetItem::operator<(autre);
    const auto* a = std::get_if<double>(&cle_);
    const auto* b = std::get_if<double>(&droite->cle_);
    if (a && b)
        return *a < *b;
    if (!a && !b)
        return commun::texte::comparer_points_de_code(std::get<QString>(cle_),
                                                      std::get<QString>(droite->cle_)) < 0;
    return commun::texte::comparer_points_de_code(forme_texte(cle_), forme_texte(droite->cle_)) < 0;
}

ItemTri* item_nombre(const QVariant& valeur, int decimales)
{
    const double v = valeur_numerique(valeur);
    // Only the text is rounded: 2.004 shows two decimals but keeps 2.004 as its key, and so sorts
    // after 2.001.
    auto* item = new ItemTri(commun::nombres::texte_francais(v, decimales), v);
    item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return item;
}

}  // namespace tavustock::ui::widgets
