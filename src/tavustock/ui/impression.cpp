#include "tavustock/ui/impression.h"
#include "tavustock/ui/impression_interne.h"

#include "app/ui/zoom_apercu.h"
#include "commun/enregistrement.h"
#include "commun/erreurs.h"
#include "commun/texte.h"

#include <QAbstractTextDocumentLayout>
#include <QCoreApplication>
#include <QDate>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfDocument>
#include <QPdfView>
#include <QPdfWriter>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryFile>
#include <QTextBrowser>
#include <QTextDocument>
#include <QVBoxLayout>

#include <algorithm>

namespace tavustock::ui::impression {

namespace {

using commun::texte::echapper_html;

QLatin1String alignement(qsizetype colonne, int colonnes_gauche)
{
    return colonne < colonnes_gauche ? QLatin1String("left") : QLatin1String("right");
}

QString message_erreur(const std::exception& erreur)
{
    return QString::fromUtf8(erreur.what());
}

// Même mise en page pour le PDF et l'imprimante : A4 portrait, 15 mm partout.
template <class Appareil>
void mettre_en_page_a4(Appareil& appareil)
{
    appareil.setPageSize(QPageSize(QPageSize::A4));
    appareil.setPageOrientation(QPageLayout::Portrait);
    appareil.setPageMargins(QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter);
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
    page += echapper_html(sous_titre);
    page += QStringLiteral("</div><div style='color:#444;'>Édité le ");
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
    for (const QString& note : notes) {
        page += QLatin1String("<p style='font-size:9pt;color:#444;'>");
        page += echapper_html(note);
        page += QLatin1String("</p>");
    }
    page += QLatin1String("</body></html>");
    return page;
}

std::unique_ptr<QTextDocument> _configurer_document(const QString& html, QPagedPaintDevice* appareil)
{
    auto document = std::make_unique<QTextDocument>();
    // L'appareil d'abord : la page est mesurée dans ses unités.
    document->documentLayout()->setPaintDevice(appareil);
    document->setHtml(html);
    document->setPageSize(QSizeF(appareil->width(), appareil->height()));
    return document;
}

void _ecrire_pdf(const QString& html, const QString& chemin, int resolution)
{
    // QPdfWriter ne signale aucun échec : le fichier est ouvert et vérifié ici.
    QFile fichier(chemin);
    if (!fichier.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw commun::ErreurFichier(QStringLiteral("Impossible d'écrire le fichier « %1 » : %2")
                                        .arg(QDir::toNativeSeparators(chemin), fichier.errorString()),
                                    chemin);
    {
        QPdfWriter ecrivain(&fichier);
        ecrivain.setResolution(resolution);
        mettre_en_page_a4(ecrivain);
        const auto document = _configurer_document(html, &ecrivain);
        document->print(&ecrivain);
    }
    const bool ecrit = fichier.flush() && fichier.error() == QFileDevice::NoError && fichier.size() > 0;
    const QString erreur = fichier.errorString();
    fichier.close();
    if (!ecrit || fichier.error() != QFileDevice::NoError)
        throw commun::ErreurFichier(QStringLiteral("Le fichier « %1 » n'a pas pu être écrit : %2")
                                        .arg(QDir::toNativeSeparators(chemin), erreur),
                                    chemin);
}

QString _creer_pdf_temporaire(const QString& html)
{
    // Création exclusive : deux aperçus ouverts ne partagent jamais un fichier.
    QTemporaryFile fichier(QDir::tempPath() + QStringLiteral("/tavustock_apercu_XXXXXX.pdf"));
    fichier.setAutoRemove(false);
    if (!fichier.open())
        throw commun::ErreurFichier(
            QStringLiteral("Impossible de créer le fichier temporaire de l'aperçu : %1").arg(fichier.errorString()),
            QDir::tempPath());
    const QString chemin = fichier.fileName();
    fichier.close();
    try {
        _ecrire_pdf(html, chemin, 150);
    } catch (...) {
        QFile::remove(chemin);
        throw;
    }
    return chemin;
}

DimensionsFenetre _dimensions_fenetre(const std::optional<QSize>& disponible)
{
    if (!disponible)
        return {QSize(1000, 760), std::nullopt};
    const int l = disponible->width();
    const int h = disponible->height();
    return {QSize(std::min(1100, std::max(760, l - 80)), std::min(820, std::max(620, h - 80))),
            QSize(std::max(760, l - 20), std::max(620, h - 20))};
}

void _taille_fenetre(QDialog* dialogue)
{
    const QScreen* ecran = QGuiApplication::primaryScreen();
    const auto dimensions =
        _dimensions_fenetre(ecran ? std::optional(ecran->availableGeometry().size()) : std::nullopt);
    dialogue->resize(dimensions.taille);
    if (dimensions.maximum)
        dialogue->setMaximumSize(*dimensions.maximum);
}

void _imprimer_sur(QWidget* parent, const QString& html, QPrinter& imprimante)
{
    try {
        if (!imprimante.isValid())
            throw commun::Erreur(QStringLiteral("l'imprimante choisie n'est pas disponible."));
        const auto document = _configurer_document(html, &imprimante);
        document->print(&imprimante);
        if (imprimante.printerState() == QPrinter::Error || imprimante.printerState() == QPrinter::Aborted)
            throw commun::Erreur(QStringLiteral("l'impression n'a pas abouti."));
        // Impression dans un fichier : il doit exister et ne pas être vide.
        const QString sortie = imprimante.outputFileName();
        if (!sortie.isEmpty() && QFileInfo(sortie).size() == 0)
            throw commun::ErreurFichier(QStringLiteral("le fichier « %1 » n'a pas pu être écrit.")
                                            .arg(QDir::toNativeSeparators(sortie)),
                                        sortie);
    } catch (const std::exception& erreur) {
        QMessageBox::warning(
            parent, QStringLiteral("Impression impossible"),
            QStringLiteral("Windows a refusé l'impression.\n\nDétail : ") + message_erreur(erreur)
                + QStringLiteral("\n\nVous pouvez utiliser « Enregistrer en PDF » puis imprimer "
                                 "le PDF avec Windows ou Adobe Reader."));
    }
}

void _imprimer_html(QWidget* parent, const QString& html)
{
    QPrinter imprimante(QPrinter::HighResolution);
    mettre_en_page_a4(imprimante);
    QPrintDialog dialogue(&imprimante, parent);
    dialogue.setWindowTitle(QStringLiteral("Choisir l'imprimante"));
    if (dialogue.exec() != QDialog::Accepted)
        return;
    // Mise en page après le dialogue : papier et orientation choisis comptent.
    _imprimer_sur(parent, html, imprimante);
}

namespace {

// Libère la vue et le document PDF avant de supprimer le fichier qu'ils lisent ;
// chaque étape a lieu même si la précédente a échoué.
struct NettoyageApercu {
    QPointer<QPdfView>& vue;
    QPointer<QPdfDocument>& document;
    const std::optional<QString>& chemin;

    ~NettoyageApercu()
    {
        try {
            if (vue) {
                vue->setDocument(nullptr);
                vue->deleteLater();
            }
        } catch (...) {
        }
        try {
            if (document) {
                document->close();
                document->deleteLater();
            }
        } catch (...) {
        }
        try {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::processEvents();
            delete vue.data();
            delete document.data();
        } catch (...) {
        }
        if (chemin)
            QFile::remove(*chemin);  // déjà parti ou verrouillé : tant pis
    }
};

// Vue PDF sur le fichier temporaire ; rien (vue et document gardés pour le
// nettoyage) quand le fichier ne se charge pas.
QWidget* vue_pdf(const QString& chemin, QPointer<QPdfDocument>& document, QPointer<QPdfView>& vue)
{
    document = new QPdfDocument(nullptr);
    const auto etat = document->load(chemin);
    vue = new QPdfView(nullptr);
    vue->setDocument(document);
    vue->setZoomMode(QPdfView::ZoomMode::FitInView);
    vue->setPageMode(QPdfView::PageMode::MultiPage);
    if (etat != QPdfDocument::Error::None)
        return nullptr;
    return vue;
}

}  // namespace

void _montrer_apercu(QWidget* parent, const QString& html, const QString& titre_fenetre,
                     const std::optional<QString>& chemin_temp)
{
    QPointer<QPdfDocument> document_pdf;
    QPointer<QPdfView> vue;
    std::unique_ptr<QDialog> dialogue;
    const NettoyageApercu nettoyage{vue, document_pdf, chemin_temp};

    QWidget* contenu = chemin_temp ? vue_pdf(*chemin_temp, document_pdf, vue) : nullptr;
    std::unique_ptr<QTextBrowser> texte;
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
    const auto sauver_pdf = [fenetre, &html] {
        QString nom = QFileDialog::getSaveFileName(fenetre, QStringLiteral("Enregistrer le document en PDF"),
                                                   QStringLiteral("document.pdf"), QStringLiteral("PDF (*.pdf)"));
        if (nom.isEmpty())
            return;
        if (!nom.toLower().endsWith(QLatin1String(".pdf")))
            nom += QLatin1String(".pdf");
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
    texte.release();  // désormais au dialogue
    disposition->addLayout(bas);

    app::ui::zoom_apercu::installer(contenu, disposition);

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
    _montrer_apercu(parent, html, titre_fenetre, chemin_temp);
}

}  // namespace tavustock::ui::impression
