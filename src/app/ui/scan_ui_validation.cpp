/*
 * Provides the parts shared by the scan validation screens: doubt marks, banners, a client picker
 * and a document view, all coloured from the theme through _j. The picker loads its list at
 * construction, and client_id later checks the visible text against the depot instead of trusting
 * the selected row. The view keeps one full-resolution pixmap. Loading and turning change it, then
 * _afficher derives the scaled copy on the label; a resize rebuilds that copy, and a left click
 * opens a larger modal view.
 */
#include "app/ui/scan_ui.h"

#include "app/depot_clients.h"

#include <QCompleter>
#include <QDialog>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScreen>
#include <QScrollArea>
#include <QTransform>
#include <QVBoxLayout>

#include <cmath>

namespace app::ui::scan_ui {

namespace {

QString texte_client(const commun::Enregistrement &client, const char *cle)
{
    return commun::texte_valeur(client.valeur(QString::fromLatin1(cle)));
}

} // namespace

const theme::Jetons &_j() { return theme::jetons(); }

void _style_doute(QWidget *widget, bool doute, const QString &infobulle)
{
    const theme::Jetons &j = _j();
    if (doute) {
        widget->setStyleSheet(QStringLiteral("border: 2px solid ") + j.at("attention")
                              + QStringLiteral("; border-radius: 6px;"));
        widget->setToolTip(infobulle.isEmpty() ? QStringLiteral("À vérifier : lecture incertaine") : infobulle);
    } else {
        widget->setStyleSheet(QString());
        widget->setToolTip(QString());
    }
}

QLabel *_bandeau(const QString &texte, GenreBandeau genre)
{
    const theme::Jetons &j = _j();
    QString signe;
    QString couleur;
    switch (genre) {
    case GenreBandeau::attention:
        signe = QStringLiteral("⚠");
        couleur = j.at("attention");
        break;
    case GenreBandeau::succes:
        signe = QStringLiteral("✓");
        couleur = j.at("succes");
        break;
    case GenreBandeau::info:
        signe = QStringLiteral("…");
        couleur = j.at("texte_2");
        break;
    }
    auto *etiquette = new QLabel(signe + QStringLiteral("  ") + texte);
    etiquette->setWordWrap(true);
    etiquette->setStyleSheet(QStringLiteral("color: ") + couleur + QStringLiteral("; border: 1px solid ") + couleur
                             + QStringLiteral("; border-radius: 6px; padding: 6px 8px;"));
    return etiquette;
}

// --- Choix du client ---

ChoixClient::ChoixClient(QWidget *parent) : QComboBox(parent)
{
    // Must come first: completer() and lineEdit() return null while a combo box is not editable.
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    completer()->setFilterMode(Qt::MatchContains);
    completer()->setCompletionMode(QCompleter::PopupCompletion);
    completer()->setCaseSensitivity(Qt::CaseInsensitive);
    // Row 0 is empty and carries no id; definir falls back on it for "no client".
    addItem(QString());
    for (const commun::Enregistrement &client : depot::lister_clients())
        addItem(texte_client(client, "nom"), client.valeur(QStringLiteral("id")).toLongLong());
    setMinimumWidth(240);
    lineEdit()->setPlaceholderText(QStringLiteral("Tapez le nom du client"));
}

void ChoixClient::definir(std::optional<qint64> client_id)
{
    // findData gives -1 for a client missing from the list. If the depot knows the id, the client
    // is appended and selected; if not, the -1 is raised to 0 at the end and the empty row is
    // chosen.
    int indice = 0;
    if (client_id && *client_id != 0) {
        indice = findData(*client_id);
        if (indice < 0) {
            if (const auto client = depot::obtenir_client(*client_id)) {
                addItem(texte_client(*client, "nom"), *client_id);
                indice = count() - 1;
            }
        }
    }
    setCurrentIndex(std::max(indice, 0));
}

std::optional<qint64> ChoixClient::client_id() const
{
    const QString texte = currentText().trimmed();
    const QVariant donnee = currentData();
    // Typing does not move the current row: pick « Alpha », type « Beta », and currentData still
    // holds Alpha's id. The id therefore counts only if that client's name equals the text. Trying
    // it first also keeps the right one of two clients with the same name.
    if (donnee.isValid() && !donnee.isNull()) {
        const qint64 id = donnee.toLongLong();
        if (const auto client = depot::obtenir_client(id); client && texte_client(*client, "nom") == texte)
            return id;
    }
    if (texte.isEmpty())
        return std::nullopt;
    // Free text must match a client by name, and that client must be active.
    const auto trouve = depot::client_par_nom(texte);
    if (!trouve || !trouve->valeur(QStringLiteral("actif")).toBool())
        return std::nullopt;
    return trouve->valeur(QStringLiteral("id")).toLongLong();
}

// --- Image du document ---

TaillesAgrandies _tailles_agrandies(const QSize &image, const QSize &disponible)
{
    // The box may be taller than the screen so that text stays legible, and the dialog scrolls. A
    // 3000 x 4000 image on 1920 x 1040 gets a 1728 x 1664 box, so a 1248 x 1664 view in a 1278 x
    // 936 dialog.
    const QSize boite(int(std::floor(disponible.width() * 0.9)), int(std::floor(disponible.height() * 1.6)));
    const QSize vue = image.scaled(boite, Qt::KeepAspectRatio);
    const QSize dialogue(std::min(vue.width() + 30, int(std::floor(disponible.width() * 0.95))),
                         std::min(vue.height() + 30, int(std::floor(disponible.height() * 0.9))));
    return {vue, dialogue};
}

ImageScan::ImageScan(QWidget *parent) : QLabel(parent)
{
    setAlignment(Qt::AlignCenter);
    // An explicit minimum overrides the label's own, which follows its pixmap; without it the
    // label could not shrink again after showing a large image.
    setMinimumSize(320, 220);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setCursor(Qt::PointingHandCursor);
    setToolTip(QStringLiteral("Cliquer pour agrandir"));
    const theme::Jetons &j = _j();
    setStyleSheet(QStringLiteral("background: ") + j.at("carte_2") + QStringLiteral("; border: 1px solid ")
                  + j.at("ligne") + QStringLiteral("; border-radius: 8px;"));
}

void ImageScan::definir_base64(const QString &image_base64)
{
    QPixmap image;
    const QByteArray octets = QByteArray::fromBase64(image_base64.toLatin1());
    if (!octets.isEmpty())
        image.loadFromData(octets);
    // Data that cannot be decoded replaces the old image with a null one, so a previous document
    // is not left on view.
    _pixmap = image;
    _afficher();
}

void ImageScan::definir_fichier(const QString &chemin)
{
    _pixmap = QPixmap(chemin);
    _afficher();
}

void ImageScan::tourner()
{
    if (_pixmap.isNull())
        return;
    _pixmap = _pixmap.transformed(QTransform().rotate(90), Qt::SmoothTransformation);
    _afficher();
}

void ImageScan::agrandir()
{
    if (_pixmap.isNull())
        return;
    // The parent is the window and not this label, whose style sheet would otherwise spread to the
    // dialog.
    QDialog vue(window());
    vue.setWindowTitle(QStringLiteral("Document scanné"));
    QScreen *ecran = screen() ? screen() : QGuiApplication::primaryScreen();
    const TaillesAgrandies tailles = _tailles_agrandies(_pixmap.size(), ecran->availableGeometry().size());
    auto *etiquette = new QLabel;
    etiquette->setPixmap(_pixmap.scaled(tailles.image, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    auto *defilement = new QScrollArea;
    // Keeps the label at the size of its pixmap, so scroll bars appear when it exceeds the dialog.
    defilement->setWidgetResizable(false);
    defilement->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    defilement->setWidget(etiquette);
    auto *disposition = new QVBoxLayout(&vue);
    disposition->setContentsMargins(0, 0, 0, 0);
    disposition->addWidget(defilement);
    vue.resize(tailles.dialogue);
    vue.exec();
}

void ImageScan::vider()
{
    _pixmap = QPixmap();
    clear();
}

void ImageScan::_afficher()
{
    if (_pixmap.isNull()) {
        setText(QStringLiteral("Image indisponible"));
        return;
    }
    // Scaled from _pixmap each time, so repeated resizes do not add up losses. The floor of 1
    // avoids an empty box.
    const QSize boite(std::max(width() - 10, 1), std::max(height() - 10, 1));
    setPixmap(_pixmap.scaled(boite, Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

void ImageScan::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    // Without this test, resizing an emptied label would bring up « Image indisponible ».
    if (!_pixmap.isNull())
        _afficher();
}

void ImageScan::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && !_pixmap.isNull())
        agrandir();
}

} // namespace app::ui::scan_ui
