/*
 * Shows the listed articles in a table and turns the checked rows into a PDF sheet of barcode
 * labels. The table holds the working state: the constructor fills it, the filter and the check
 * buttons act on its rows, and etiquettes() reads the cells back into a flat list with one record
 * per copy. imprimer() starts from that list, settles the output path, has the PDF written there
 * and then opens it. Filtering hides rows without unchecking them, so a checked row that is out of
 * sight still prints.
 */
#include "tavustock/ui/dialogue_etiquettes.h"

#include "app/calculs.h"
#include "app/tarifs.h"
#include "commun/texte.h"
#include "diagnostic.h"
#include "tavustock/codes_barres.h"
#include "tavustock/depot.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSet>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryFile>
#include <QUrl>
#include <QVBoxLayout>

namespace tavustock::ui::dialogue_etiquettes {

namespace depot_stock = tavustock::depot;

namespace {

// The 3 × 8 layout quoted here must stay in step with the 3 and 8 that imprimer() passes to
// planche_pdf. The sizes fill an A4 page: 3 × 70 = 210 mm across and 8 × 37 = 296 mm down, out of
// 297.
const QString AIDE = QStringLiteral(
    "Cochez les articles et le nombre d'étiquettes. Le fichier PDF s'ouvre ensuite : imprimez-le sur une planche "
    "autocollante A4 (3 × 8 étiquettes de 70 × 37 mm) ou sur une feuille normale à découper.");

// The flags given replace Qt's default set, so a cell made here can be edited only if the caller
// asks for it.
QTableWidgetItem *cellule(const QString &texte, Qt::ItemFlags drapeaux)
{
    auto *item = new QTableWidgetItem(texte);
    item->setFlags(drapeaux);
    return item;
}

} // namespace

std::optional<QString> _prix_de_vente(const QString &nom)
{
    // The constructor calls this for each article; an exception that escaped would stop the dialog
    // from being built because of a single price.
    try {
        const std::optional<double> prix = app::tarifs::obtenir_prix_base(nom);
        // A missing price gives nothing, while a price of 0 is still a value and gets formatted.
        if (!prix)
            return std::nullopt;
        return app::calculs::formater_montant(*prix, QStringLiteral("DH"));
    } catch (...) {
        // Sans tarif lisible, l'étiquette se fait sans prix.
        return std::nullopt;
    }
}

// Without a list, or with an empty one, the dialog opens with no row checked.
DialogueEtiquettes::DialogueEtiquettes(QWidget *parent, const std::optional<QList<qint64>> &articles_coches)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Imprimer des étiquettes code-barres"));
    resize(820, 560);
    auto *aide = new QLabel(AIDE);
    aide->setWordWrap(true);
    aide->setProperty("role", QStringLiteral("aide"));
    recherche = new QLineEdit;
    recherche->setPlaceholderText(QStringLiteral("Rechercher un article…"));
    tableau = new QTableWidget(0, 5);
    tableau->setHorizontalHeaderLabels({QString(), QStringLiteral("Article"), QStringLiteral("Code-barres"),
                                        QStringLiteral("Prix affiché"), QStringLiteral("Nombre")});
    tableau->setSelectionBehavior(QAbstractItemView::SelectRows);
    tableau->verticalHeader()->setVisible(false);
    for (int c = 0; c < 5; ++c)
        tableau->horizontalHeader()->setSectionResizeMode(
            c, c == COL_NOM ? QHeaderView::Stretch : QHeaderView::ResizeToContents);
    avec_prix = new QCheckBox(QStringLiteral("Afficher le prix sur l'étiquette"));
    avec_prix->setChecked(true);
    bouton_tout = new QPushButton(QStringLiteral("Tout cocher"));
    bouton_rien = new QPushButton(QStringLiteral("Tout décocher"));
    auto *bouton_fermer = new QPushButton(QStringLiteral("Fermer"));
    bouton_enregistrer = new QPushButton(QStringLiteral("Enregistrer le PDF sous…"));
    bouton_imprimer = new QPushButton(QStringLiteral("Créer le PDF et l'ouvrir"));
    bouton_imprimer->setProperty("role", QStringLiteral("primaire"));

    auto *disposition = new QVBoxLayout(this);
    disposition->addWidget(aide);
    disposition->addWidget(recherche);
    disposition->addWidget(tableau, 1);
    auto *bas = new QHBoxLayout;
    bas->addWidget(bouton_tout);
    bas->addWidget(bouton_rien);
    bas->addWidget(avec_prix);
    bas->addStretch();
    bas->addWidget(bouton_fermer);
    bas->addWidget(bouton_enregistrer);
    bas->addWidget(bouton_imprimer);
    disposition->addLayout(bas);

    connect(recherche, &QLineEdit::textChanged, this, diagnostic::garde([this](const QString &t) { _filtrer(t); }));
    connect(bouton_tout, &QPushButton::clicked, this, diagnostic::garde([this] { _cocher_tout(true); }));
    connect(bouton_rien, &QPushButton::clicked, this, diagnostic::garde([this] { _cocher_tout(false); }));
    connect(bouton_imprimer, &QPushButton::clicked, this, diagnostic::garde([this] { imprimer(false); }));
    connect(bouton_enregistrer, &QPushButton::clicked, this, diagnostic::garde([this] { imprimer(true); }));
    connect(bouton_fermer, &QPushButton::clicked, this, &QDialog::reject);

    // The set gives one quick lookup per row. Duplicate ids merge, and an id that is not among the
    // listed articles has no effect.
    QSet<qint64> a_cocher;
    for (qint64 id : articles_coches.value_or(QList<qint64>{}))
        a_cocher.insert(id);
    const QList<commun::Enregistrement> articles = depot_stock::lister_articles(true);
    tableau->setRowCount(static_cast<int>(articles.size()));
    for (int r = 0; r < articles.size(); ++r) {
        const commun::Enregistrement &a = articles[r];
        const qint64 id = a.valeur(QStringLiteral("id")).toLongLong();
        const QString nom = a.valeur(QStringLiteral("nom")).toString();
        // ItemIsUserCheckable and ItemIsEnabled are both needed for the box to react to clicks.
        // The cell can be neither selected nor edited.
        auto *choix = cellule(QString(), Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
        // The article id travels in the check box cell; etiquettes() reads it back when it has to
        // create a code.
        choix->setData(Qt::UserRole, id);
        choix->setCheckState(a_cocher.contains(id) ? Qt::Checked : Qt::Unchecked);
        tableau->setItem(r, COL_CHOIX, choix);
        tableau->setItem(r, COL_NOM, cellule(nom, Qt::ItemIsEnabled | Qt::ItemIsSelectable));
        tableau->setItem(r, COL_CODE, cellule(commun::texte_valeur(a.valeur(QStringLiteral("code_barres"))),
                                              Qt::ItemIsEnabled | Qt::ItemIsSelectable));
        // Made without cellule(), this cell keeps Qt's default flags and stays editable. A price
        // typed here goes onto the label, since etiquettes() reads the cell, and nothing in this
        // dialog writes it back to the tariff.
        tableau->setItem(r, COL_PRIX, new QTableWidgetItem(_prix_de_vente(nom).value_or(QString())));
        auto *nombre = new QSpinBox;
        // The minimum of 1 means a checked row yields at least one label; to get none, the row is
        // unchecked.
        nombre->setRange(1, 500);
        nombre->setValue(1);
        // The table takes ownership of the spin box. No item exists in this column, so the count
        // has to be read through cellWidget().
        tableau->setCellWidget(r, COL_NOMBRE, nombre);
    }
}

void DialogueEtiquettes::_filtrer(const QString &texte)
{
    // The search text is cleaned and case-folded once, then compared with the folded name or with
    // the code as shown. Blanks alone clean down to an empty text, which shows all rows again.
    const QString cherche = commun::texte::replier_casse(commun::texte::nettoyer(texte));
    for (int r = 0; r < tableau->rowCount(); ++r) {
        const bool montre = cherche.isEmpty()
                            || commun::texte::replier_casse(tableau->item(r, COL_NOM)->text()).contains(cherche)
                            || tableau->item(r, COL_CODE)->text().contains(cherche);
        // Hiding keeps the row's index, check mark and count, so the choice survives a change of
        // search.
        tableau->setRowHidden(r, !montre);
    }
}

void DialogueEtiquettes::_cocher_tout(bool etat)
{
    // Skipping hidden rows lets the user build a selection over several searches: with 12 rows
    // showing, « Tout cocher » checks those 12 and leaves the others as they were. In the same
    // way, « Tout décocher » leaves hidden checked rows checked.
    for (int r = 0; r < tableau->rowCount(); ++r)
        if (!tableau->isRowHidden(r))
            tableau->item(r, COL_CHOIX)->setCheckState(etat ? Qt::Checked : Qt::Unchecked);
}

// Walks the rows in table order, hidden ones included. Two checked rows with counts 3 and 2 give 5
// records, the copies of one article side by side.
QList<commun::Enregistrement> DialogueEtiquettes::etiquettes()
{
    QList<commun::Enregistrement> liste;
    for (int r = 0; r < tableau->rowCount(); ++r) {
        QTableWidgetItem *choix = tableau->item(r, COL_CHOIX);
        if (choix->checkState() != Qt::Checked)
            continue;
        QString code = commun::texte::nettoyer(tableau->item(r, COL_CODE)->text());
        if (code.isEmpty()) {
            code = depot_stock::generer_code_barres(choix->data(Qt::UserRole).toLongLong());
            // Writing the new code into the cell makes the next call find it there, so a second
            // print reuses it instead of generating another.
            tableau->item(r, COL_CODE)->setText(code);
        }
        // The cast relies on the constructor having put a QSpinBox in each row; any other widget
        // in this column would give a null pointer.
        const int nombre = qobject_cast<QSpinBox *>(tableau->cellWidget(r, COL_NOMBRE))->value();
        const commun::Enregistrement etiquette{{QStringLiteral("nom"), tableau->item(r, COL_NOM)->text()},
                                               {QStringLiteral("code"), code},
                                               {QStringLiteral("prix"),
                                                commun::texte::nettoyer(tableau->item(r, COL_PRIX)->text())}};
        for (int i = 0; i < nombre; ++i)
            liste << etiquette;
    }
    return liste;
}

void DialogueEtiquettes::imprimer(bool choisir_fichier)
{
    // The list is built before a file is chosen, so codes created for articles that had none
    // remain even if the user then cancels.
    const QList<commun::Enregistrement> liste = etiquettes();
    if (liste.isEmpty()) {
        QMessageBox::information(this, QStringLiteral("Aucun article"), QStringLiteral("Cochez au moins un article."));
        return;
    }
    QString chemin;
    if (choisir_fichier) {
        chemin = QFileDialog::getSaveFileName(this, QStringLiteral("Enregistrer les étiquettes"),
                                              QStringLiteral("etiquettes.pdf"), QStringLiteral("Fichier PDF (*.pdf)"));
        if (chemin.isEmpty())
            return;
    } else {
        // Qt replaces the XXXXXX with a unique part, so successive prints do not overwrite each
        // other. Auto-removal is turned off because the file must outlive this object: the PDF is
        // written and opened after the block ends.
        QTemporaryFile fichier(QDir::temp().filePath(QStringLiteral("tavu_etiquettes_XXXXXX.pdf")));
        fichier.setAutoRemove(false);
        // The file has to be opened before its name is read, since the unique name is settled at
        // that moment. It is closed again below so that the PDF can be written to that path.
        if (!fichier.open()) {
            QMessageBox::critical(this, QStringLiteral("Échec"),
                                  QStringLiteral("Impossible de créer les étiquettes :\n") + fichier.errorString());
            return;
        }
        chemin = fichier.fileName();
        fichier.close();
    }
    int pages = 0;
    try {
        // 3 across and 8 down make 24 labels a page, so 25 labels need a second one.
        pages = tavustock::codes_barres::planche_pdf(chemin, liste, 3, 8, avec_prix->isChecked());
    } catch (...) {
        // Whatever the failure, the user gets its message and the method stops here, before a
        // missing or partial PDF could be opened.
        QMessageBox::critical(this, QStringLiteral("Échec"),
                              QStringLiteral("Impossible de créer les étiquettes :\n")
                                  + diagnostic::rapport_exception(std::current_exception()).message);
        return;
    }
    // With Qt's offscreen platform there is no desktop session to show a viewer, so the opening is
    // skipped. The message below appears in both cases.
    if (qEnvironmentVariable("QT_QPA_PLATFORM") != QStringLiteral("offscreen"))
        QDesktopServices::openUrl(QUrl::fromLocalFile(chemin));
    // Actual size matters because a print scaled to fit the page would shift the labels off their
    // 70 × 37 mm cells.
    QMessageBox::information(this, QStringLiteral("Étiquettes prêtes"),
                             QString::number(liste.size()) + QStringLiteral(" étiquette(s) sur ") + QString::number(pages)
                                 + QStringLiteral(" page(s).\n\nDans la fenêtre d'impression, gardez la taille réelle "
                                                  "(100 %, « Taille réelle »)."));
}

} // namespace tavustock::ui::dialogue_etiquettes
