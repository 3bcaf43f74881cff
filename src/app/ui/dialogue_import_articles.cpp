/*
 * Shows an import dialog for a table that links articles to activities, with optional base prices.
 * Choosing a file leads to charger(), which has the file analysed, keeps the result in the
 * dialog's members and has _remplir_tableau() rebuild the preview, the summary and the state of
 * the import button. importer() then works from those members, not from the table, so the preview
 * is display only. Nothing is handed to executer_import() before the user has confirmed. The
 * export is a separate path that neither reads nor changes the loaded analysis.
 */
#include "app/ui/dialogue_import_articles.h"

#include "app/config.h"
#include "app/ui/dialogue_import_cadre.h"
#include "app/ui/widgets.h"
#include "commun/texte.h"
#include "diagnostic.h"
#include "permissions.h"

#include <QFileDialog>
#include <QHash>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>

#include <algorithm>

namespace app::ui::dialogue_import_articles {

namespace ia = app::import_articles;
namespace cadre = app::ui::dialogue_import_cadre;

namespace {

// Comparaison point de code par point de code des formes repliées : « É »
// vient après toutes les lettres de a à z.
bool avant(const QString &a, const QString &b)
{
    // UCS-4 makes each list element a whole code point. Comparing QString directly goes by UTF-16
    // units, where a character beyond U+FFFF starts with a surrogate (D800 to DBFF) and would sort
    // before U+E000 to U+FFFF.
    const QList<uint> x = commun::texte::replier_casse(a).toUcs4();
    const QList<uint> y = commun::texte::replier_casse(b).toUcs4();
    return std::lexicographical_compare(x.begin(), x.end(), y.begin(), y.end());
}

QString texte_prix(double prix)
{
    // QString::number ignores the locale and writes a point with no thousands separator, so
    // replacing the point is enough: 1234.5 gives "1234.50", then "1234,50".
    return QString::number(prix, 'f', 2).replace(u'.', u',');
}

} // namespace

DialogueImportArticles::DialogueImportArticles(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Importer la correspondance article / activité"));
    resize(820, 600);

    // Widgets made here without a parent are adopted by the dialog once cadre::disposer() installs
    // the layout that holds them.
    chemin = new QLabel(QStringLiteral("Aucun fichier choisi"));
    chemin->setWordWrap(true);
    bouton_exporter = new QPushButton(QStringLiteral("Exporter la liste actuelle…"));
    bouton_exporter->setToolTip(
        QStringLiteral("Crée un Excel Article / Activité / Prix de base prêt à modifier puis réimporter."));
    // bouton_parcourir is created by this call, through the reference argument; it is null until
    // then, so the connection below must come after.
    auto *haut = cadre::barre_du_haut(this, QStringLiteral("articles"), chemin, bouton_parcourir, bouton_exporter);
    intro = cadre::introduction(QStringLiteral(
        "Format recommandé : <b>Article | Activité | Prix de base</b>. Le prix de base est facultatif. Vous pouvez "
        "modifier les prix dans Excel, puis réimporter le fichier : les tarifs sont mis à jour sans supprimer les "
        "autres. Les activités absentes de Paramètres sont ajoutées automatiquement."));
    intro->setTextFormat(Qt::RichText);
    tableau = cadre::creer_apercu(
        {QStringLiteral("Article"), QStringLiteral("Activité"), QStringLiteral("Prix de base (DH)")}, COL_ARTICLE);
    // barre_du_bas() is evaluated as an argument, so bouton_importer and bouton_fermer are set
    // before the connections below. It also connects bouton_fermer, which is why that button has
    // no connect() here.
    resume = cadre::disposer(this, haut, intro, tableau, cadre::barre_du_bas(this, bouton_importer, bouton_fermer));

    connect(bouton_parcourir, &QPushButton::clicked, this, diagnostic::garde([this] { choisir_fichier(); }));
    connect(bouton_exporter, &QPushButton::clicked, this, diagnostic::garde([this] { exporter_liste(); }));
    connect(bouton_importer, &QPushButton::clicked, this, diagnostic::garde([this] { importer(); }));
}

void DialogueImportArticles::choisir_fichier()
{
    const QString choisi = cadre::choisir_tableur(this, QStringLiteral("Choisir le fichier des articles"));
    if (!choisi.isEmpty())
        charger(choisi);
}

void DialogueImportArticles::charger(const QString &chemin_fichier)
{
    // The result goes into a local first, so an exception thrown by the analysis leaves the
    // members, the path and the preview as they were.
    ia::Analyse analyse;
    try {
        analyse = ia::analyser_import(chemin_fichier);
    } catch (const ia::FichierImportInvalide &e) {
        QMessageBox::warning(this, QStringLiteral("Fichier incompatible"), e.message());
        return;
    }
    chemin->setText(chemin_fichier);
    // These members are replaced together because importer() passes them on as one set; keeping
    // one from an earlier file would mix two imports.
    _correspondance = analyse.correspondance;
    _prix_base = analyse.prix_base;
    _activites_nouvelles = analyse.activites_nouvelles;
    _format = analyse.format;
    _remplir_tableau();
}

void DialogueImportArticles::_remplir_tableau()
{
    // The sort works on a copy, so _correspondance keeps the order given by the analysis for
    // executer_import(). Being stable, it leaves names with the same folded form in their original
    // relative order.
    ia::Correspondance lignes = _correspondance;
    std::stable_sort(lignes.begin(), lignes.end(), [](const auto &a, const auto &b) { return avant(a.first, b.first); });
    // Prices are looked up by exact article text, without case folding. If an article occurs twice
    // in _prix_base, the later price replaces the earlier one in the preview.
    QHash<QString, double> prix;
    for (const auto &[article, valeur] : _prix_base)
        prix.insert(article, valeur);

    // When a new file has fewer rows, this call drops the surplus ones with their items; the rows
    // that remain are overwritten below.
    tableau->setRowCount(static_cast<int>(lignes.size()));
    {
        // The returned object must stay in a named variable: it lives until the end of the block,
        // so it covers the whole filling loop and is gone before the summary is written.
        const auto garde = widgets::remplissage_rapide(tableau);
        for (int rang = 0; rang < lignes.size(); ++rang) {
            const auto &[article, activite] = lignes[rang];
            tableau->setItem(rang, COL_ARTICLE, new QTableWidgetItem(article));
            tableau->setItem(rang, COL_ACTIVITE, new QTableWidgetItem(activite));
            const auto p = prix.constFind(article);
            // An article without a price gets an empty cell rather than "0,00", which keeps it
            // distinct from a real price of zero.
            tableau->setItem(rang, COL_PRIX, new QTableWidgetItem(p == prix.constEnd() ? QString() : texte_prix(*p)));
        }
    }

    QString texte = QString::number(lignes.size()) + QStringLiteral(" article(s) reconnu(s) — format ") +
                    (_format.isEmpty() ? QStringLiteral("inconnu") : _format) + u'.';
    // This counts the entries of _prix_base, not the filled price cells, so a price whose article
    // has no row is still included.
    if (!_prix_base.isEmpty())
        texte += u' ' + QString::number(_prix_base.size()) + QStringLiteral(" prix de base lu(s).");
    if (!_activites_nouvelles.isEmpty()) {
        QStringList noms;
        for (const QString &nom : _activites_nouvelles)
            noms << QStringLiteral("« ") + nom + QStringLiteral(" »");
        texte += u' ' + QString::number(_activites_nouvelles.size()) +
                 QStringLiteral(" nouvelle(s) activité(s) seront ajoutée(s) automatiquement dans Outils > "
                                "Paramètres : ") +
                 noms.join(QStringLiteral(", ")) + u'.';
    }
    resume->setText(texte);
    // The state is set anew at each load: a file that yields no article disables the button again,
    // even if the previous one had enabled it. The right to modify is tested here too, since this
    // call decides the state by itself.
    bouton_importer->setEnabled(!lignes.isEmpty() && permissions::peut_modifier());
}

void DialogueImportArticles::exporter_liste()
{
    const QString choisi =
        QFileDialog::getSaveFileName(this, QStringLiteral("Exporter la correspondance article / activité"),
                                     QStringLiteral("correspondance_articles.xlsx"),
                                     QStringLiteral("Excel (*.xlsx);;CSV (*.csv)"));
    if (choisi.isEmpty())
        return;
    try {
        // The export receives just the path. A file that is loaded in the preview but not yet
        // imported is not passed to it.
        ia::exporter_correspondance(choisi);
    } catch (const commun::Erreur &e) {
        QMessageBox::warning(this, QStringLiteral("Export impossible"), e.message());
        return;
    } catch (const std::exception &e) {
        QMessageBox::warning(this, QStringLiteral("Export impossible"), QString::fromUtf8(e.what()));
        return;
    }
    QMessageBox::information(this, QStringLiteral("Export terminé"),
                             QStringLiteral("Le fichier contient les colonnes Article, Activité et Prix de base. "
                                            "Vous pouvez modifier les prix dans Excel puis réimporter ce même "
                                            "fichier."));
}

void DialogueImportArticles::importer()
{
    QStringList question{QString::number(_correspondance.size()) + QStringLiteral(" article(s) vont être enregistrés.")};
    if (!_prix_base.isEmpty())
        question << QString::number(_prix_base.size()) + QStringLiteral(" prix de base seront créés ou mis à jour.");
    if (!_activites_nouvelles.isEmpty())
        question << QString::number(_activites_nouvelles.size()) +
                        QStringLiteral(" nouvelle(s) activité(s) seront ajoutée(s) aux Paramètres.");
    // The empty string becomes a blank line once the list is joined with line breaks, which sets
    // the final question apart.
    question << QString() << QStringLiteral("Continuer ?");
    // A refusal leaves the dialog open with its analysis intact, so the user can try again without
    // reloading the file.
    if (!widgets::confirmer(this, QStringLiteral("Importer la correspondance"), question.join(u'\n'), false, false,
                            QStringLiteral("Importer"), QStringLiteral("Annuler")))
        return;

    // An exception thrown here leaves the method before the report and before accept(), so no
    // success message is shown.
    const ia::Resultat r = ia::executer_import(_correspondance, _prix_base, _activites_nouvelles);
    // The report uses the counts returned by the import, which may differ from those announced in
    // the question.
    QStringList rapport{QString::number(r.articles) + QStringLiteral(" article(s) enregistré(s).")};
    if (r.prix_base != 0)
        rapport << QString::number(r.prix_base) + QStringLiteral(" prix de base créés ou mis à jour.");
    if (!r.activites_ajoutees.isEmpty())
        rapport << QStringLiteral("Activités ajoutées automatiquement : ") + r.activites_ajoutees.join(QStringLiteral(", ")) +
                       u'.';
    QMessageBox::information(this, QStringLiteral("Import terminé"), rapport.join(u'\n'));
    accept();
}

} // namespace app::ui::dialogue_import_articles
