// Vues de la page « Fournisseurs » : fiche et chiffre d'affaires, et les
// pièces communes aux vues.
#include "tavustock/ui/onglet_fournisseurs.h"
#include "tavustock/ui/onglet_fournisseurs_interne.h"

#include "app/ui/widgets.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace tavustock::ui::onglet_fournisseurs {

using app::ui::widgets::RangeeSouple;


// Addition order is display order. The layout makes the container the parent of the buttons, so
// they are destroyed with it; the container itself has no parent until the caller places it.
QWidget *_rangee_de_boutons(const QList<QPushButton *> &boutons)
{
    auto *conteneur = new QWidget;
    auto *rangee = new RangeeSouple(conteneur, 6);
    for (QPushButton *b : boutons)
        rangee->addWidget(b);
    return conteneur;
}

// Plain text is imposed because QMessageBox otherwise guesses the format, and a message containing
// markup characters could be shown as rich text. The call returns only once the box is closed.
void _avertir(QWidget *parent, const QString &titre, const QString &texte)
{
    QMessageBox boite(QMessageBox::Warning, titre, texte, QMessageBox::Ok, parent);
    boite.setTextFormat(Qt::PlainText);
    boite.exec();
}

QWidget *OngletFournisseurs::_vue_fiche()
{
    fiche_fournisseur = new QComboBox;
    auto *vue = new QWidget;
    auto *formulaire = new QFormLayout(vue);
    formulaire->addRow(QStringLiteral("Fournisseur"), fiche_fournisseur);
    return vue;
}

QWidget *OngletFournisseurs::_vue_ca() { return new QWidget; }

void OngletFournisseurs::_rafraichir_fiche() {}
void OngletFournisseurs::_rafraichir_ca() {}

}  // namespace tavustock::ui::onglet_fournisseurs
