/*
 * Shows the price rows read from a spreadsheet in a read-only table, then hands them to
 * tarifs::importer_lignes when the user agrees. Data goes from choisir, which asks for a path, to
 * charger, which parses the file into _lignes and fills the table, then to importer, which sends
 * that same _lignes and shows a report. The table is a view: nothing is read back from it, so
 * changing its display does not change what is imported. The import button stays off until a load
 * has produced at least one row.
 */
#include "app/ui/dialogue_import_tarifs.h"

#include "app/calculs.h"
#include "app/ui/modele_bouton.h"
#include "commun/erreurs.h"
#include "commun/nombres.h"
#include "diagnostic.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStringList>
#include <QTableWidget>
#include <QVBoxLayout>

namespace app::ui::dialogue_import_tarifs {

namespace {

constexpr int ERREURS_MONTREES = 12;

// Vide : absente, texte vide, zéro ou faux.
bool est_vide(const tableur::Valeur &v)
{
    // The cell types are tested one by one. A number 0, 0.0 or false counts as empty, so in the
    // preview a prix_base of 0 gives way to prix.
    if (tableur::est_vide(v))
        return true;
    if (const auto *b = std::get_if<bool>(&v))
        return !*b;
    if (const auto *n = std::get_if<qint64>(&v))
        return *n == 0;
    if (const auto *x = std::get_if<double>(&v))
        return *x == 0.0;
    // Text that tableur::est_vide did not catch ends up here and counts as filled.
    return false;
}

QString message_erreur(const std::exception &e)
{
    // The pointer form of dynamic_cast gives null instead of throwing, so another std::exception
    // falls through to what(), decoded as UTF-8.
    if (const auto *erreur = dynamic_cast<const commun::Erreur *>(&e))
        return erreur->message();
    return QString::fromUtf8(e.what());
}

QString rapport(const tarifs::ResultatImportPrix &r)
{
    QStringList lignes{QStringLiteral("Prix de base mis à jour : %1").arg(r.base),
                       QStringLiteral("Prix spéciaux mis à jour : %1").arg(r.special)};
    if (r.ignores != 0)
        lignes << QStringLiteral("%1 ligne(s) sans prix : rien n'a été modifié pour elles.").arg(r.ignores);
    if (!r.erreurs.isEmpty()) {
        lignes << QString() << QStringLiteral("Erreurs :");
        // With 15 errors the loop writes the first 12 and the line after it says « … et 3
        // autre(s). ». With exactly 12 that closing line is absent.
        for (qsizetype i = 0; i < r.erreurs.size() && i < ERREURS_MONTREES; ++i)
            lignes << QStringLiteral("Ligne %1 : %2").arg(r.erreurs[i].first).arg(r.erreurs[i].second);
        if (r.erreurs.size() > ERREURS_MONTREES)
            lignes << QStringLiteral("… et %1 autre(s).").arg(r.erreurs.size() - ERREURS_MONTREES);
    }
    return lignes.join(u'\n');
}

} // namespace

QString _prix(const tableur::Valeur &valeur)
{
    if (tableur::est_vide(valeur))
        return QString();
    // The text is kept intact for the fallback return. The comma becomes a point on a copy,
    // because QString::replace works in place.
    const QString texte = tableur::texte(valeur);
    // « nan » et « inf » ne sont pas des prix : montrés tels que tapés.
    const auto lu = commun::nombres::lire_decimal(QString(texte).replace(u',', u'.'));
    if (!lu)
        return texte;
    return calculs::formater_nombre(*lu);
}

DialogueImportTarifs::DialogueImportTarifs(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Importer / mettre à jour les tarifs"));
    resize(900, 560);

    chemin = new QLineEdit;
    chemin->setReadOnly(true);
    auto *parcourir = new QPushButton(QStringLiteral("Choisir un fichier…"));
    connect(parcourir, &QPushButton::clicked, this, diagnostic::garde([this] { choisir(); }));
    auto *barre = new QHBoxLayout;
    barre->addWidget(chemin, 1);
    barre->addWidget(modele_bouton::creer_bouton(this, QStringLiteral("tarifs")));
    barre->addWidget(parcourir);

    auto *intro = new QLabel(QStringLiteral(
        "Format : Article, Prix (ou Prix de base) ; Client et Prix spécial sont facultatifs. Sans client, le prix "
        "met à jour le prix de base. Avec client, il met à jour le prix spécial. L'import ne supprime jamais les "
        "tarifs absents du fichier."));
    intro->setWordWrap(true);

    tableau = new QTableWidget(0, 5);
    tableau->setHorizontalHeaderLabels({QStringLiteral("Ligne"), QStringLiteral("Client"), QStringLiteral("Article"),
                                        QStringLiteral("Prix de base"), QStringLiteral("Prix spécial")});
    tableau->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tableau->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);

    resume = new QLabel;

    importer_btn = new QPushButton(QStringLiteral("Importer / mettre à jour"));
    // Off until charger has rows to offer, so a click cannot start an import on an empty _lignes.
    importer_btn->setEnabled(false);
    connect(importer_btn, &QPushButton::clicked, this, diagnostic::garde([this] { importer(); }));
    auto *fermer = new QPushButton(QStringLiteral("Fermer"));
    connect(fermer, &QPushButton::clicked, this, &QDialog::accept);
    auto *bas = new QHBoxLayout;
    bas->addStretch(1);
    bas->addWidget(importer_btn);
    bas->addWidget(fermer);

    auto *lay = new QVBoxLayout(this);
    lay->addLayout(barre);
    lay->addWidget(intro);
    lay->addWidget(tableau, 1);
    lay->addWidget(resume);
    lay->addLayout(bas);
}

void DialogueImportTarifs::choisir()
{
    const QString choisi = QFileDialog::getOpenFileName(
        this, QStringLiteral("Choisir le fichier de tarifs"), QString(),
        QStringLiteral("Tableurs (*.csv *.tsv *.txt *.xlsx *.xlsm *.xls *.ods);;Tous les fichiers (*)"));
    if (!choisi.isEmpty())
        charger(choisi);
}

void DialogueImportTarifs::charger(const QString &chemin_fichier)
{
    std::vector<tarifs::LigneImportPrix> lignes;
    try {
        // Read into a local list first: if lire_fichier throws, _lignes, the path and the table
        // have not been touched yet and still agree with each other.
        lignes = tarifs::lire_fichier(chemin_fichier);
    } catch (const std::exception &e) {
        QMessageBox::warning(this, QStringLiteral("Fichier incompatible"), message_erreur(e));
        return;
    }
    _lignes = std::move(lignes);
    chemin->setText(chemin_fichier);

    // Drops the surplus rows of an earlier, longer file. The setItem calls below replace, and
    // delete, the items still in place.
    tableau->setRowCount(static_cast<int>(_lignes.size()));
    for (size_t i = 0; i < _lignes.size(); ++i) {
        const tarifs::LigneImportPrix &l = _lignes[i];
        const bool avec_client = !est_vide(l.client);
        QString base;
        // prix_base wins over prix: with 10 and 12 the column shows 10,00.
        if (!est_vide(l.prix_base))
            base = _prix(l.prix_base);
        else if (!est_vide(l.prix))
            base = _prix(l.prix);
        QString special;
        if (!est_vide(l.prix_special))
            special = _prix(l.prix_special);
        else if (avec_client)
            special = _prix(l.prix);
        // Client et article comme l'import les lira (1200.0 montré « 1200 »).
        const QStringList textes{QString::number(i + 2), avec_client ? tarifs::_texte_case(l.client) : QString(),
                                 est_vide(l.article) ? QString() : tarifs::_texte_case(l.article), base, special};
        const int r = static_cast<int>(i);
        // The order of textes must follow the header labels set in the constructor.
        for (int c = 0; c < textes.size(); ++c)
            tableau->setItem(r, c, new QTableWidgetItem(textes[c]));
    }
    resume->setText(QStringLiteral("%1 ligne(s) prête(s) à importer.").arg(_lignes.size()));
    // A file without rows turns the button off again, even after an earlier good load.
    importer_btn->setEnabled(!_lignes.empty());
}

void DialogueImportTarifs::importer()
{
    // Ignored rows and row errors come back in the result, so the dialog closes even when the
    // report lists some.
    const tarifs::ResultatImportPrix resultat = tarifs::importer_lignes(_lignes);
    QMessageBox::information(this, QStringLiteral("Import terminé"), rapport(resultat));
    accept();
}

} // namespace app::ui::dialogue_import_tarifs
