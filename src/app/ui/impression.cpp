/*
 * Previews an HTML document as PDF pages, and prints it or saves it as a PDF file. apercu writes a
 * temporary PDF and shows it in a dialog, falling back on rich text when the file or the view
 * cannot be made. Preview, printing and saving all start from the HTML kept in EtatApercu, which
 * the hiding checkboxes regenerate, so the three follow the same choices. The temporary file
 * belongs to the preview: it is replaced after each change and deleted when the dialog ends, once
 * the view and the document have let go of it.
 */
#include "app/ui/impression.h"
#include "app/ui/impression_interne.h"

#include "app/ui/zoom_apercu.h"
#include "commun/erreurs.h"
#include "diagnostic.h"

#include <QAbstractTextDocumentLayout>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QRegularExpression>
#include <QFileInfo>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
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
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryFile>
#include <QTextBrowser>
#include <QTextDocument>
#include <QVBoxLayout>

#include <algorithm>

namespace app::ui::impression {

namespace {

QString message_erreur(const std::exception& erreur)
{
    // The text is read as UTF-8, so accented messages stay readable in the dialogs.
    return QString::fromUtf8(erreur.what());
}

}  // namespace

// --- Rendu ---

void _mettre_en_page_a4(QPagedPaintDevice& appareil)
{
    // A4 is 210 × 297 mm, so margins of 15 mm leave 180 × 267 mm for the content.
    appareil.setPageSize(QPageSize(QPageSize::A4));
    appareil.setPageOrientation(QPageLayout::Portrait);
    appareil.setPageMargins(QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter);
}

std::unique_ptr<QTextDocument> _configurer_document(const QString& html, QPagedPaintDevice* appareil)
{
    // The document keeps a pointer to the device, which must outlive it. The callers declare the
    // device first, so it is destroyed last.
    auto document = std::make_unique<QTextDocument>();
    // L'appareil d'abord : la page est mesurée dans ses unités.
    document->documentLayout()->setPaintDevice(appareil);
    document->setHtml(html);
    // The page takes the device's printable area: at 300 dots per inch, 180 mm gives about 2126
    // units of width. With a finite page height the document is already paginated, and print()
    // keeps those pages instead of laying them out again.
    document->setPageSize(QSizeF(appareil->width(), appareil->height()));
    return document;
}

// Une seule mise en page pour l'aperçu et le PDF enregistré.
constexpr int RESOLUTION_SORTIE = 300;

void _ecrire_pdf(const QString& html, const QString& chemin, int resolution)
{
    // QPdfWriter ne signale aucun échec : le fichier est ouvert et vérifié ici.
    QFile fichier(chemin);
    // An existing file is emptied at once, so its former content is lost even if the rendering
    // then fails.
    if (!fichier.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw commun::ErreurFichier(QStringLiteral("Impossible d'écrire le fichier « %1 » : %2")
                                        .arg(QDir::toNativeSeparators(chemin), fichier.errorString()),
                                    chemin);
    {
        // The inner block destroys the document and then the writer before the file is checked, so
        // nothing is left to write when the size is read.
        QPdfWriter ecrivain(&fichier);
        ecrivain.setResolution(resolution);
        _mettre_en_page_a4(ecrivain);
        const auto document = _configurer_document(html, &ecrivain);
        document->print(&ecrivain);
    }
    // Three signs of success are required: the buffer went out, no error was recorded, and the
    // file is not empty.
    const bool ecrit = fichier.flush() && fichier.error() == QFileDevice::NoError && fichier.size() > 0;
    // Read before close(), which can replace the error text.
    const QString erreur = fichier.errorString();
    fichier.close();
    // The state is tested again because a write can also fail at the moment of closing.
    if (!ecrit || fichier.error() != QFileDevice::NoError)
        throw commun::ErreurFichier(QStringLiteral("Le fichier « %1 » n'a pas pu être écrit : %2")
                                        .arg(QDir::toNativeSeparators(chemin), erreur),
                                    chemin);
}

QString _pdf_temporaire(const QString& html, const QString& prefixe)
{
    // Un dossier temporaire absent donne un chemin vide : le fichier irait à
    // la racine du disque.
    const QString dossier = QDir::tempPath();
    if (dossier.isEmpty())
        throw commun::ErreurFichier(QStringLiteral("Le dossier temporaire n'existe pas."), dossier);
    // Création exclusive : deux aperçus ouverts ne partagent jamais un fichier.
    QTemporaryFile fichier(dossier + u'/' + prefixe + QStringLiteral("XXXXXX.pdf"));
    // The file must survive this object, which is only used to reserve the name. From here on,
    // deleting it falls to this function on failure and to the caller on success.
    fichier.setAutoRemove(false);
    if (!fichier.open())
        throw commun::ErreurFichier(
            QStringLiteral("Impossible de créer le fichier temporaire de l'aperçu : %1").arg(fichier.errorString()),
            dossier);
    // The real name is known only after opening, when the X characters have been replaced.
    const QString chemin = fichier.fileName();
    // Closed before _ecrire_pdf opens the same path for itself.
    fichier.close();
    try {
        // La résolution de la sortie : l'aperçu montre, réduites, les pages
        // mêmes qui seront enregistrées.
        _ecrire_pdf(html, chemin, RESOLUTION_SORTIE);
    } catch (...) {
        // A failed rendering leaves no temporary file behind, and the original error continues to
        // the caller.
        QFile::remove(chemin);
        throw;
    }
    return chemin;
}

QString _creer_pdf_temporaire(const QString& html)
{
    return _pdf_temporaire(html, QStringLiteral("tavu_apercu_"));
}

void _enregistrer_pdf(const QString& html, const QString& chemin)
{
    _ecrire_pdf(html, chemin, RESOLUTION_SORTIE);
}

// --- Imprimante ---

std::function<bool(QWidget*, QPrinter&)> _dialogue_imprimante = [](QWidget* parent, QPrinter& imprimante) {
    // The dialog writes the chosen printer, paper and options into imprimante. A false result
    // means the user gave up.
    QPrintDialog dialogue(&imprimante, parent);
    dialogue.setWindowTitle(QStringLiteral("Choisir l'imprimante"));
    return dialogue.exec() == QDialog::Accepted;
};

void _imprimer_sur(QWidget* parent, const QString& html, QPrinter& imprimante, const QString& conseil)
{
    try {
        // Checked before layout, since the page measurements come from the printer. The exception
        // is caught below and shown like any other printing failure.
        if (!imprimante.isValid())
            throw commun::Erreur(QStringLiteral("l'imprimante choisie n'est pas disponible."));
        const auto document = _configurer_document(html, &imprimante);
        document->print(&imprimante);
        // print() ne rend compte de rien : l'état de l'imprimante dit l'échec.
        if (imprimante.printerState() == QPrinter::Error || imprimante.printerState() == QPrinter::Aborted)
            throw commun::Erreur(QStringLiteral("l'impression n'a pas abouti."));
        // Impression dans un fichier : il doit exister et ne pas être vide.
        const QString sortie = imprimante.outputFileName();
        // The name is empty for a real printer, which skips this test. QFileInfo gives a size of 0
        // for a missing file as well as an empty one, so one comparison covers both.
        if (!sortie.isEmpty() && QFileInfo(sortie).size() == 0)
            throw commun::ErreurFichier(QStringLiteral("le fichier « %1 » n'a pas pu être écrit.")
                                            .arg(QDir::toNativeSeparators(sortie)),
                                        sortie);
    } catch (const std::exception& erreur) {
        // Standard exceptions stop here and become a warning, so the caller learns nothing of the
        // failure. The advice text closes the message.
        QMessageBox::warning(parent, QStringLiteral("Impression impossible"),
                             QStringLiteral("Windows a refusé l'impression.\n\nDétail : ") + message_erreur(erreur)
                                 + QStringLiteral("\n\n") + conseil);
    }
}

void _imprimer_html(QWidget* parent, const QString& html, const QString& conseil)
{
    QPrinter imprimante(QPrinter::HighResolution);
    // A4 portrait is only the starting proposal: the dialog receives this printer and may change
    // it.
    _mettre_en_page_a4(imprimante);
    if (!_dialogue_imprimante(parent, imprimante))
        return;
    // Mise en page après le dialogue : papier et orientation choisis comptent.
    _imprimer_sur(parent, html, imprimante, conseil);
}

// --- Fenêtre d'aperçu ---

DimensionsFenetre _dimensions_fenetre(const std::optional<QSize>& disponible)
{
    // Without a known screen the window gets a fixed size and no maximum.
    if (!disponible)
        return {QSize(1000, 760), std::nullopt};
    const int l = disponible->width();
    const int h = disponible->height();
    // The window leaves 80 pixels free, within 760 to 1100 wide and 620 to 820 high. An area of
    // 1920 × 1040 gives 1100 × 820 with a maximum of 1900 × 1020; an area of 1000 × 800 gives 920
    // × 720 with a maximum of 980 × 780.
    return {QSize(std::min(1100, std::max(760, l - 80)), std::min(820, std::max(620, h - 80))),
            QSize(std::max(760, l - 20), std::max(620, h - 20))};
}

void _taille_fenetre(QDialog* dialogue)
{
    const QScreen* ecran = QGuiApplication::primaryScreen();
    // The available area leaves out the space taken by the taskbar.
    const auto dimensions =
        _dimensions_fenetre(ecran ? std::optional(ecran->availableGeometry().size()) : std::nullopt);
    dialogue->resize(dimensions.taille);
    if (dimensions.maximum)
        dialogue->setMaximumSize(*dimensions.maximum);
}

QString _nom_fichier_pdf(const QString& titre, const QDate& jour)
{
    // Done first, so tabs and line breaks become single spaces instead of the underscores given to
    // control characters. "Facture  12/3." becomes "Facture 12_3" after the steps below, then
    // receives the day and the extension.
    QString nom = titre.simplified();
    static const QRegularExpression interdits(QStringLiteral("[\\\\/:*?\"<>|\\x00-\\x1f]"));
    nom.replace(interdits, QStringLiteral("_"));
    // Dots and spaces are removed in any mixture from the end. A title made only of dots ends up
    // empty and takes the default name.
    while (nom.endsWith(QLatin1Char('.')) || nom.endsWith(QLatin1Char(' ')))
        nom.chop(1);
    if (nom.isEmpty())
        nom = QStringLiteral("document");
    return nom + QLatin1Char(' ') + jour.toString(Qt::ISODate) + QStringLiteral(".pdf");
}

std::function<QString(QWidget*)> _demander_fichier_pdf = [](QWidget* parent) {
    // The suggested name comes from the title of the preview window, or from the default when
    // there is no parent. An empty result means the user cancelled.
    return QFileDialog::getSaveFileName(parent, QStringLiteral("Enregistrer le document en PDF"),
                                        _nom_fichier_pdf(parent ? parent->windowTitle() : QString(),
                                                         QDate::currentDate()),
                                        QStringLiteral("PDF (*.pdf)"));
};

std::function<QPdfView*(QPdfDocument*)> _creer_vue_pdf = [](QPdfDocument* document) {
    // Created without a parent; the layout of the dialog adopts it later.
    auto* vue = new QPdfView(nullptr);
    vue->setDocument(document);
    return vue;
};

QFrame* _barre_masquage(const OptionsMasquage& options, QSet<QString>& coches,
                        const std::function<void()>& au_changement)
{
    // La ligne défile quand elle est plus large que la fenêtre : le dialogue ne
    // dépasse jamais son maximum ni l'écran.
    auto* barre = new QFrame;
    auto* cadre = new QHBoxLayout(barre);
    cadre->setContentsMargins(0, 0, 0, 0);
    auto* defilement = new QScrollArea;
    defilement->setFrameShape(QFrame::NoFrame);
    defilement->setWidgetResizable(true);
    defilement->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    defilement->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto* contenu = new QWidget;
    auto* ligne = new QHBoxLayout(contenu);
    ligne->setContentsMargins(4, 2, 4, 2);
    ligne->addWidget(new QLabel(QStringLiteral("Masquer à l'impression :")));
    for (const auto& [cle, libelle] : options) {
        // A checked box means its key is in coches, so a key already present shows as ticked when
        // the bar opens.
        auto* caseACocher = new QCheckBox(libelle);
        // L'état d'abord, le branchement ensuite : rien ne part à l'ouverture.
        caseACocher->setChecked(coches.contains(cle));
        QObject::connect(caseACocher, &QCheckBox::toggled, caseACocher,
                         // Une erreur de la reconstruction ne sort jamais du slot.
                         diagnostic::garde([&coches, au_changement, cle = cle](bool coche) {
                             if (coche)
                                 coches.insert(cle);
                             else
                                 coches.remove(cle);
                             // Called after the set has been updated, because the regeneration
                             // reads the set to know what to hide.
                             au_changement();
                         }));
        ligne->addWidget(caseACocher);
    }
    ligne->addStretch(1);
    defilement->setWidget(contenu);
    // The height of the scroll bar is reserved in advance, so the checkboxes stay fully visible
    // when it appears.
    defilement->setFixedHeight(contenu->sizeHint().height() + defilement->horizontalScrollBar()->sizeHint().height());
    cadre->addWidget(defilement);
    return barre;
}

void _liberer_apercu(QPointer<QPdfView>& vue, QPointer<QPdfDocument>& document, const QString& fichier) noexcept
{
    // The order matters: the view lets go of the document, the document closes its file, and then
    // the file can be removed, which Windows refuses while it is open. Each step has its own try
    // so that a failure does not prevent the next. A QPointer is null if Qt has already destroyed
    // its object, which avoids a second delete.
    try {
        if (vue) {
            vue->setDocument(nullptr);
            delete vue.data();
        }
    } catch (...) {
        diagnostic::_trace(QStringLiteral("aperçu : vue PDF non libérée"));
    }
    try {
        if (document) {
            document->close();
            delete document.data();
        }
    } catch (...) {
        diagnostic::_trace(QStringLiteral("aperçu : document PDF non libéré"));
    }
    if (!fichier.isEmpty())
        QFile::remove(fichier);  // déjà parti ou verrouillé : tant pis
}

namespace {

// État d'un aperçu, partagé par les gestionnaires du dialogue.
struct EtatApercu {
    // The latest HTML, read when a button is clicked: printing and saving therefore follow the
    // boxes ticked so far.
    QString html;
    QSet<QString> coches;
    // The first temporary file, deleted on closing when there is no hiding bar.
    QString chemin_temp;
    // The file now on display when there is a hiding bar; it changes with each successful refresh.
    QString temp_courant;
    // Decides which of the two paths above fermer() deletes.
    bool barre = false;
    Regenerer regenerer;
    // Null when rich text replaces the PDF view; rafraichir_pdf relies on this to choose what to
    // update.
    QPointer<QPdfDocument> document;
    QPointer<QPdfView> vue;
    QPointer<QTextBrowser> navigateur;
    // Not owned here: the dialog belongs to the function that runs the preview.
    QDialog* dialogue = nullptr;

    void sauver_pdf()
    {
        QString chemin = _demander_fichier_pdf(dialogue);
        if (chemin.isEmpty())
            return;
        // The comparison ignores case: "facture" becomes "facture.pdf", while "facture.PDF" is
        // kept.
        if (!chemin.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive))
            chemin += QStringLiteral(".pdf");
        try {
            // Rendu à nouveau, jamais la copie du fichier de l'aperçu.
            _enregistrer_pdf(html, chemin);
        } catch (const std::exception& erreur) {
            QMessageBox::critical(dialogue, QStringLiteral("Échec du PDF"),
                                  QStringLiteral("Impossible de créer le PDF :\n") + message_erreur(erreur));
            // Leaves before the success message below.
            return;
        }
        QMessageBox::information(dialogue, QStringLiteral("PDF enregistré"),
                                 QStringLiteral("Document enregistré :\n") + chemin);
    }

    void rafraichir_pdf()
    {
        // The HTML is replaced before the PDF is attempted, so printing uses the new choices even
        // if the view has to keep its earlier rendering.
        html = regenerer(coches);
        if (!document) {
            navigateur->setHtml(html);
            return;
        }
        QString nouveau;
        try {
            nouveau = _creer_pdf_temporaire(html);
        } catch (const std::exception&) {
            return;  // la vue garde le rendu précédent
        }
        // Loading into the same document object lets the view follow without being rebuilt.
        document->load(nouveau);
        // L'ancien fichier part seulement une fois le nouveau chargé.
        const QString ancien = temp_courant;
        temp_courant = nouveau;
        if (!ancien.isEmpty() && ancien != nouveau)
            QFile::remove(ancien);
    }

    void rafraichir_html()
    {
        html = regenerer(coches);
        navigateur->setHtml(html);
    }

    // With a hiding bar the first file may already have been replaced and removed, so the current
    // one is the one to delete.
    void fermer() noexcept { _liberer_apercu(vue, document, barre ? temp_courant : chemin_temp); }
};

std::unique_ptr<QDialog> nouveau_dialogue(QWidget* parent, const QString& titre)
{
    auto dialogue = std::make_unique<QDialog>(parent);
    dialogue->setWindowTitle(titre);
    _taille_fenetre(dialogue.get());
    return dialogue;
}

QPushButton* bouton_imprimer(EtatApercu& etat)
{
    auto* bouton = new QPushButton(QStringLiteral("Imprimer"));
    // The state is captured by reference and read at the click, not when the button is made. It
    // must therefore outlive the dialog.
    QObject::connect(bouton, &QPushButton::clicked, etat.dialogue,
                     diagnostic::garde([&etat] { _imprimer_html(etat.dialogue, etat.html); }));
    return bouton;
}

QPushButton* bouton_fermer(EtatApercu& etat)
{
    auto* bouton = new QPushButton(QStringLiteral("Fermer"));
    QObject::connect(bouton, &QPushButton::clicked, etat.dialogue, &QDialog::accept);
    return bouton;
}

// Vue PDF du premier fichier ; le texte enrichi quand elle ne peut être montée
// (le document est alors nul).
QWidget* vue_du_document(EtatApercu& etat)
{
    try {
        // Held without a parent, so _liberer_apercu can delete it at a chosen moment, after the
        // view.
        etat.document = new QPdfDocument(nullptr);
        etat.document->load(etat.chemin_temp);  // un chargement raté montre ce qu'il peut
        etat.vue = _creer_vue_pdf(etat.document);
        // Each page is fitted to the visible area, and all pages are reached by scrolling.
        etat.vue->setZoomMode(QPdfView::ZoomMode::FitInView);
        etat.vue->setPageMode(QPdfView::PageMode::MultiPage);
        return etat.vue;
    } catch (...) {
        // Vue impossible : le texte enrichi la remplace ; rien n'est écrit.
        delete etat.vue.data();
        delete etat.document.data();
    }
    etat.navigateur = new QTextBrowser;
    etat.navigateur->setOpenExternalLinks(false);
    etat.navigateur->setHtml(etat.html);
    return etat.navigateur;
}

// Dialogue de repli quand le premier PDF n'a pas pu naître : le texte
// enrichi, « Imprimer » et « Fermer », rien à nettoyer ensuite.
void apercu_sans_pdf(QWidget* parent, const QString& titre, EtatApercu& etat, const OptionsMasquage& options)
{
    const auto dialogue = nouveau_dialogue(parent, titre);
    // Set before the buttons are made, because they use it as the context of their connections.
    etat.dialogue = dialogue.get();
    etat.navigateur = new QTextBrowser;
    etat.navigateur->setOpenExternalLinks(true);
    etat.navigateur->setHtml(etat.html);

    auto* bas = new QHBoxLayout;
    bas->addStretch(1);
    bas->addWidget(bouton_imprimer(etat));
    bas->addWidget(bouton_fermer(etat));

    auto* disposition = new QVBoxLayout(dialogue.get());
    // Here a ticked box rewrites the rich text directly, with no PDF to produce.
    if (!options.isEmpty())
        disposition->addWidget(_barre_masquage(options, etat.coches, [&etat] { etat.rafraichir_html(); }));
    disposition->addWidget(etat.navigateur, 1);
    disposition->addLayout(bas);
    zoom_apercu::installer(etat.navigateur, disposition);
    dialogue->exec();
}

// Lance fermer() quelle que soit la sortie de la boucle du dialogue.
struct Fermeture {
    EtatApercu& etat;
    // Runs during normal exit and when an exception passes through, which is why fermer() must not
    // throw.
    ~Fermeture() { etat.fermer(); }
};

}  // namespace

void apercu(QWidget* parent, const QString& html, const QString& titre_fenetre, const Regenerer& regenerer,
            const OptionsMasquage& options_masquage)
{
    // Declared first and so destroyed last: the handlers of the dialog hold references to it until
    // the end.
    EtatApercu etat;
    etat.html = html;
    etat.regenerer = regenerer;
    // Without a way to regenerate the HTML a ticked box could change nothing, so the options are
    // dropped and no bar is shown.
    const OptionsMasquage options = regenerer ? options_masquage : OptionsMasquage();
    try {
        etat.chemin_temp = _creer_pdf_temporaire(html);
    } catch (const std::exception&) {
        // Pas de PDF : l'aperçu montre le texte enrichi, sans message.
        apercu_sans_pdf(parent, titre_fenetre, etat, options);
        return;
    }

    // Declared before fermeture although it is filled after it. Destruction goes in reverse, so
    // the view, the document and the file are released while the dialog still exists.
    std::unique_ptr<QDialog> dialogue;
    const Fermeture fermeture{etat};  // avant la destruction du dialogue
    dialogue = nouveau_dialogue(parent, titre_fenetre);
    etat.dialogue = dialogue.get();
    QWidget* widget_apercu = vue_du_document(etat);

    auto* bouton_pdf = new QPushButton(QStringLiteral("Enregistrer en PDF"));
    QObject::connect(bouton_pdf, &QPushButton::clicked, etat.dialogue, diagnostic::garde([&etat] { etat.sauver_pdf(); }));
    auto* information = new QLabel(QStringLiteral(
        "Aperçu indépendant de l'imprimante — vous pouvez vérifier le document avant d'imprimer."));
    information->setStyleSheet(QStringLiteral("color: #666;"));
    // Sur un écran étroit, le texte passe à la ligne plutôt que d'élargir le dialogue.
    information->setWordWrap(true);

    auto* bas = new QHBoxLayout;
    bas->addWidget(information, 1);
    bas->addWidget(bouton_pdf);
    bas->addWidget(bouton_imprimer(etat));
    bas->addWidget(bouton_fermer(etat));

    auto* disposition = new QVBoxLayout(dialogue.get());
    if (!options.isEmpty()) {
        // Both fields are set together: from here fermer() deletes temp_courant, which must
        // already name the first file in case no box is ever ticked.
        etat.barre = true;
        etat.temp_courant = etat.chemin_temp;
        disposition->addWidget(_barre_masquage(options, etat.coches, [&etat] { etat.rafraichir_pdf(); }));
    }
    // The preview takes the spare height, while the bar and the buttons keep their own.
    disposition->addWidget(widget_apercu, 1);
    disposition->addLayout(bas);
    zoom_apercu::installer(widget_apercu, disposition);

    // Blocks until the dialog is closed; the cleanup then follows from the destruction of the
    // local objects.
    dialogue->exec();
}

}  // namespace app::ui::impression
