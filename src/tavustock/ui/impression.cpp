/*
 * Builds printable HTML table pages and shows them in a modal preview that does not depend on a
 * printer. The preview first renders the HTML to a temporary PDF, then displays that file, or the
 * HTML itself as rich text when there is no usable PDF. Printing and saving start again from the
 * HTML, so the temporary file serves the screen alone. Rendering, printing and release of the
 * preview are delegated to app::ui::impression, to which this code adds its own file prefix and
 * advice text.
 */
#include "tavustock/ui/impression.h"
#include "tavustock/ui/impression_interne.h"

#include "app/ui/zoom_apercu.h"
#include "commun/enregistrement.h"
#include "commun/erreurs.h"
#include "commun/texte.h"

#include <QCoreApplication>
#include <QDate>
#include <QDialog>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QPdfDocument>
#include <QPdfView>
#include <QPointer>
#include <QPrinter>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

#include <algorithm>

namespace tavustock::ui::impression {

namespace {

using commun::texte::echapper_html;

// Headers and cells share this rule, so a column title lines up with its values. With
// colonnes_gauche = 2, columns 0 and 1 go left and column 2 onwards goes right; with 0, every
// column goes right.
QLatin1String alignement(qsizetype colonne, int colonnes_gauche)
{
    return colonne < colonnes_gauche ? QLatin1String("left") : QLatin1String("right");
}

// Dernier paragraphe de la boîte « Impression impossible » de TavuStock.
const QString CONSEIL_STOCK =
    QStringLiteral("Vous pouvez utiliser « Enregistrer en PDF » puis imprimer le PDF avec Windows ou Adobe Reader.");

QString message_erreur(const std::exception& erreur)
{
    return QString::fromUtf8(erreur.what());
}

}  // namespace

QString html_tableau(const QString& titre, const QVariantList& entetes,
                     const QList<QVariantList>& lignes, const QString& sous_titre,
                     const QStringList& notes, int colonnes_gauche)
{
    // Le moteur de texte de Qt ignore les sélecteurs : chaque style est posé
    // sur son élément.
    QString page = QStringLiteral(
        "<html><body style=\"font-family:'DejaVu Sans',Arial,sans-serif;font-size:9pt;\">"
        "<h2 style='margin-bottom:2px;'>");
    page += echapper_html(titre);
    page += QLatin1String("</h2><div style='color:#444;'>");
    // An empty subtitle still leaves its div in the page, with nothing in it.
    page += echapper_html(sous_titre);
    page += QStringLiteral("</div><div style='color:#444;'>Édité le ");
    // The C locale with an explicit pattern keeps the date independent of the system language: 5
    // March 2026 gives 05/03/2026.
    page += QLocale::c().toString(QDate::currentDate(), QStringLiteral("dd/MM/yyyy"));
    page += QLatin1String(
        "</div><table width='100%' cellspacing='0' cellpadding='0' "
        "style='border-collapse:collapse;margin-top:10px;'><tr>");
    for (qsizetype c = 0; c < entetes.size(); ++c) {
        page += QLatin1String("<th style='border:1px solid #777;background:#eee;padding:5px;text-align:");
        page += alignement(c, colonnes_gauche);
        page += QLatin1String(";'>");
        page += echapper_html(commun::texte_valeur(entetes[c]));
        page += QLatin1String("</th>");
    }
    page += QLatin1String("</tr>");
    for (const QVariantList& ligne : lignes) {
        page += QLatin1String("<tr>");
        // The loop follows the row's own length, not the number of headers, so a shorter row
        // simply produces fewer cells.
        for (qsizetype c = 0; c < ligne.size(); ++c) {
            page += QLatin1String("<td style='border:1px solid #777;padding:5px;text-align:");
            page += alignement(c, colonnes_gauche);
            page += QLatin1String(";'>");
            page += echapper_html(commun::texte_valeur(ligne[c]));
            page += QLatin1String("</td>");
        }
        page += QLatin1String("</tr>");
    }
    page += QLatin1String("</table>");
    // Notes come after the table in list order, one paragraph each; an empty list adds nothing.
    for (const QString& note : notes) {
        page += QLatin1String("<p style='font-size:9pt;color:#444;'>");
        page += echapper_html(note);
        page += QLatin1String("</p>");
    }
    page += QLatin1String("</body></html>");
    return page;
}

QString _creer_pdf_temporaire(const QString& html)
{
    return app::ui::impression::_pdf_temporaire(html, QStringLiteral("tavustock_apercu_"));
}

void _imprimer_sur(QWidget* parent, const QString& html, QPrinter& imprimante)
{
    app::ui::impression::_imprimer_sur(parent, html, imprimante, CONSEIL_STOCK);
}

void _imprimer_html(QWidget* parent, const QString& html)
{
    app::ui::impression::_imprimer_html(parent, html, CONSEIL_STOCK);
}

namespace {

// Libère vue, document et fichier temporaire à la sortie de l'aperçu.
struct NettoyageApercu {
    // These are references because the guard is built while the pointers are still null; the
    // destructor sees whatever they hold on exit.
    QPointer<QPdfView>& vue;
    QPointer<QPdfDocument>& document;
    const std::optional<QString>& chemin;

    // Runs on a normal return and also when an exception unwinds _montrer_apercu. Without a
    // temporary file, the path passed on is an empty string.
    ~NettoyageApercu() { app::ui::impression::_liberer_apercu(vue, document, chemin.value_or(QString())); }
};

// Vue PDF sur le fichier temporaire ; rien (vue et document gardés pour le
// nettoyage) quand le fichier ne se charge pas.
QWidget* vue_pdf(const QString& chemin, QPointer<QPdfDocument>& document, QPointer<QPdfView>& vue)
{
    // Neither the document nor the view gets a parent here; the caller's QPointers keep them
    // reachable until the cleanup.
    document = new QPdfDocument(nullptr);
    const auto etat = document->load(chemin);
    vue = new QPdfView(nullptr);
    vue->setDocument(document);
    vue->setZoomMode(QPdfView::ZoomMode::FitInView);
    vue->setPageMode(QPdfView::PageMode::MultiPage);
    // The load result is tested only now so that both pointers are already set: on failure the
    // caller gets nullptr but its guard can still release the two objects.
    if (etat != QPdfDocument::Error::None)
        return nullptr;
    return vue;
}

}  // namespace

void _montrer_apercu(QWidget* parent, const QString& html, const QString& titre_fenetre,
                     const std::optional<QString>& chemin_temp)
{
    // A QPointer turns null by itself if Qt deletes the object first, for example a view deleted
    // along with its parent dialog.
    QPointer<QPdfDocument> document_pdf;
    QPointer<QPdfView> vue;
    std::unique_ptr<QDialog> dialogue;
    // Locals are destroyed in reverse order, so declaring the guard after the dialog and the two
    // pointers makes the cleanup run while all three still exist. Moving it above them would break
    // that.
    const NettoyageApercu nettoyage{vue, document_pdf, chemin_temp};

    QWidget* contenu = chemin_temp ? vue_pdf(*chemin_temp, document_pdf, vue) : nullptr;
    std::unique_ptr<QTextBrowser> texte;
    // Reached in two cases: no PDF was written, or the PDF was written but did not load.
    if (!contenu) {
        texte = std::make_unique<QTextBrowser>();
        texte->setHtml(html);
        contenu = texte.get();
    }

    dialogue = std::make_unique<QDialog>(parent);
    dialogue->setWindowTitle(titre_fenetre);
    _taille_fenetre(dialogue.get());

    auto* bouton_imprimer = new QPushButton(QStringLiteral("Imprimer"));
    auto* bouton_pdf = new QPushButton(QStringLiteral("Enregistrer en PDF"));
    auto* bouton_fermer = new QPushButton(QStringLiteral("Fermer"));
    auto* information = new QLabel(
        QStringLiteral("Aperçu indépendant de l'imprimante — vérifiez le document avant d'imprimer."));
    information->setStyleSheet(QStringLiteral("color: #888;"));

    QDialog* fenetre = dialogue.get();
    // html is captured by reference, which holds because exec() below keeps this function, and so
    // the caller's string, alive while the buttons can be clicked.
    const auto sauver_pdf = [fenetre, &html] {
        QString nom = QFileDialog::getSaveFileName(fenetre, QStringLiteral("Enregistrer le document en PDF"),
                                                   QStringLiteral("document.pdf"), QStringLiteral("PDF (*.pdf)"));
        // An empty name means the user cancelled the file dialog.
        if (nom.isEmpty())
            return;
        // The test ignores case: "releve.PDF" is kept as it is, while "releve" becomes
        // "releve.pdf".
        if (!nom.toLower().endsWith(QLatin1String(".pdf")))
            nom += QLatin1String(".pdf");
        // A failed write is reported here, inside the slot, because exceptions must not travel
        // through Qt's signal delivery; the preview stays open for another attempt.
        try {
            // Rendu à nouveau en 300 points par pouce, jamais la copie de l'aperçu.
            _ecrire_pdf(html, nom, 300);
            QMessageBox::information(fenetre, QStringLiteral("PDF enregistré"),
                                     QStringLiteral("Document enregistré :\n") + nom);
        } catch (const std::exception& erreur) {
            QMessageBox::critical(fenetre, QStringLiteral("Échec du PDF"),
                                  QStringLiteral("Impossible de créer le PDF :\n") + message_erreur(erreur));
        }
    };
    QObject::connect(bouton_imprimer, &QPushButton::clicked, fenetre, [fenetre, &html] {
        _imprimer_html(fenetre, html);
    });
    QObject::connect(bouton_pdf, &QPushButton::clicked, fenetre, sauver_pdf);
    QObject::connect(bouton_fermer, &QPushButton::clicked, fenetre, &QDialog::accept);

    auto* bas = new QHBoxLayout;
    bas->addWidget(information, 1);
    bas->addWidget(bouton_pdf);
    bas->addWidget(bouton_imprimer);
    bas->addWidget(bouton_fermer);

    auto* disposition = new QVBoxLayout(fenetre);
    disposition->addWidget(contenu, 1);
    // Adding the widget to the dialog's layout made the dialog its parent. Keeping ownership here
    // as well would delete the browser twice; in PDF mode the pointer is empty and this does
    // nothing.
    texte.release();  // désormais au dialogue
    disposition->addLayout(bas);

    app::ui::zoom_apercu::installer(contenu, disposition);

    // Blocks until the dialog is closed; the guard then releases the preview.
    fenetre->exec();
}

void apercu(QWidget* parent, const QString& html, const QString& titre_fenetre)
{
    std::optional<QString> chemin_temp;
    try {
        chemin_temp = _creer_pdf_temporaire(html);
    } catch (const std::exception&) {
        // Pas de PDF : l'aperçu montre le texte enrichi, sans message.
    }
    // Called with or without a path. From here on the temporary file belongs to the guard in
    // _montrer_apercu, even if the PDF turns out not to load.
    _montrer_apercu(parent, html, titre_fenetre, chemin_temp);
}

}  // namespace tavustock::ui::impression
