/*
 * Turns a table shown on screen, or the data a widget supplies through SourceExport, into an .xlsx
 * workbook. exporter_onglet_courant finds the page and title, then exporter obtains headers and
 * rows, settles the target path, has ecrire_xlsx write the file and reports the outcome in message
 * boxes. Table cells are read as displayed text, and convertir turns them back into numbers and
 * dates so that the sheet can format them. Write failures travel as exceptions up to exporter,
 * which separates refused access from other errors and answers with an empty optional.
 */
#include "app/ui/export_excel.h"

#include "app/ecriture_xlsx.h"
#include "fenetres_gardees.h"

#include <QApplication>
#include <QDate>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QLocale>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTableView>
#include <QUrl>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace app::ui::export_excel {

namespace {

// Suffixes d'unité ôtés avant de reconnaître un nombre, dans cet ordre.
const QStringList _SUFFIXES = {QStringLiteral(" DH"), QStringLiteral(" MAD"), QStringLiteral(" m"),
                               QStringLiteral(" %")};

// Nombre groupé (« 1 234,50 ») ou simple (« 1234.5 »), chiffres Unicode compris.
const QRegularExpression _NOMBRE(QRegularExpression::anchoredPattern(
    QStringLiteral("[-+\\x{2212}]?(?:\\p{Nd}{1,3}(?:[ \\x{00A0}\\x{202F}]\\p{Nd}{3})*(?:,\\p{Nd}+)?"
                   "|\\p{Nd}+(?:[.,]\\p{Nd}+)?)")));
// Date « JJ/MM/AAAA ».
const QRegularExpression _DATE(
    QRegularExpression::anchoredPattern(QStringLiteral("(\\p{Nd}{2})/(\\p{Nd}{2})/(\\p{Nd}{4})")));

const QString TITRE_BOITE = QStringLiteral("Exporter vers Excel");

// Chiffres Unicode ramenés en chiffres ASCII, séparateurs de groupes ôtés.
std::optional<double> lire_nombre(const QString &texte)
{
    // Expects text already accepted by _NOMBRE, which allows one decimal separator at most, so
    // comma and point can both become a point. « 1 234,50 » gives 1234.50. The plus sign is
    // dropped because std::from_chars rejects it.
    std::string ascii;
    for (const QChar c : texte) {
        if (c.isDigit())
            ascii += static_cast<char>('0' + c.digitValue());
        else if (c == u'-' || c == QChar(0x2212))
            ascii += '-';
        else if (c == u',' || c == u'.')
            ascii += '.';
        // « + », espaces et espaces insécables : rien à garder
    }
    double x = 0;
    const auto [fin, erreur] = std::from_chars(ascii.data(), ascii.data() + ascii.size(), x);
    // A value beyond the range of double lands here as an error, and convertir then keeps the
    // text.
    if (erreur != std::errc() || fin != ascii.data() + ascii.size())
        return std::nullopt;
    return x;
}

int groupe(const QRegularExpressionMatch &m, int n)
{
    // The _DATE groups hold two or four digits, so the sum cannot overflow; « 03 » gives 3.
    int v = 0;
    for (const QChar c : m.capturedView(n))
        v = v * 10 + c.digitValue();
    return v;
}

bool est_texte(const QVariant &v)
{
    return v.typeId() == QMetaType::QString;
}

bool est_reel(const QVariant &v)
{
    return v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float;
}

// Bool is left out on purpose of the list: ecrire_case tests for integers before booleans, and a
// bool counted here would be written as a number.
bool est_entier(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return true;
    default:
        return false;
    }
}

// Longueur d'une case pour la largeur de sa colonne, plafonnée à 60.
qsizetype longueur(const QVariant &v)
{
    // Reals are measured as the sheet shows them, with group separators and two decimals: 1234.5
    // counts as « 1,234.50 », 8 characters. An integer zero counts 0, which the minimum column
    // width of 8 absorbs.
    qsizetype n = 0;
    if (!v.isValid() || v.isNull())
        n = 0;
    else if (est_reel(v))
        n = QLocale(QLocale::English, QLocale::UnitedStates).toString(v.toDouble(), 'f', 2).size();
    else if (v.typeId() == QMetaType::QDate)
        n = 10;
    else if (v.typeId() == QMetaType::QDateTime)
        n = 19;
    else if (est_entier(v))
        n = v.toLongLong() == 0 ? 0 : v.toString().size();
    else
        n = v.toString().size();
    return std::min<qsizetype>(n, 60);
}

// Case du classeur, avec le style de son genre de valeur.
struct Styles {
    // Style numbers handed out by ajouter_style for the workbook being written; they mean nothing
    // in another workbook.
    int reel = 0;
    int date = 0;
};

// Rows captured from a table hold only doubles, QDate, text or empty values, since convertir
// produces nothing else from text. The integer, date-time and boolean branches serve rows that
// come from elsewhere, such as a SourceExport. Integers pass through double, which is exact up to
// 2^53.
void ecrire_case(ecriture_xlsx::Classeur &c, int ligne, int colonne, const QVariant &v, const Styles &s)
{
    if (!v.isValid() || v.isNull())
        return;
    if (est_reel(v))
        c.ecrire(0, ligne, colonne, v.toDouble(), s.reel);
    else if (est_entier(v))
        c.ecrire(0, ligne, colonne, v.toDouble());
    else if (v.typeId() == QMetaType::QDate)
        c.ecrire(0, ligne, colonne, ecriture_xlsx::numero_date(v.toDate().startOfDay()), s.date);
    else if (v.typeId() == QMetaType::QDateTime)
        c.ecrire(0, ligne, colonne, ecriture_xlsx::numero_date(v.toDateTime()), s.date);
    else if (v.typeId() == QMetaType::Bool)
        c.ecrire(0, ligne, colonne, v.toBool());
    else
        c.ecrire(0, ligne, colonne, v.toString());  // un texte « =… » reste un texte
}

// Le système refuse-t-il d'écrire à `chemin` ? Ouvre la cible (ou la crée
// puis l'ôte) sans rien y changer.
void verifier_acces(const QString &chemin)
{
    const QByteArray nom = QFile::encodeName(chemin);
    const bool existe = QFileInfo::exists(chemin);
    // Without O_TRUNC an existing file keeps its content. O_EXCL makes the call fail if the file
    // appeared since the existence test, so the unlink below removes only a file created here.
    const int fd = ::open(nom.constData(), existe ? O_WRONLY : (O_WRONLY | O_CREAT | O_EXCL), 0666);
    if (fd < 0) {
        // errno is copied at once, because the calls that follow may change it.
        const int e = errno;
        const QString message = QString::fromLocal8Bit(std::strerror(e));
        // These two codes become AccesRefuse, for which exporter suggests closing the file in
        // Excel. Others, such as a missing folder, go out as ErreurFichier with the system's own
        // message.
        if (e == EACCES || e == EPERM)
            throw AccesRefuse(message, chemin);
        throw commun::ErreurFichier(message, chemin);
    }
    ::close(fd);
    // Removes the trial file, so a save that fails afterwards does not leave an empty one from
    // this check.
    if (!existe)
        ::unlink(nom.constData());
}

} // namespace

// Text becomes a double, a QDate, trimmed text or an invalid value when blank; a value that is not
// text comes back unchanged. « 1 234,50 DH » loses its suffix, matches _NOMBRE and gives 1234.5.
QVariant convertir(const QVariant &texte)
{
    if (!texte.isValid() || texte.isNull())
        return {};
    if (!est_texte(texte))
        return texte;
    const QString brut = texte.toString().trimmed();
    if (brut.isEmpty())
        return {};
    QString travail = brut;
    for (const QString &suffixe : _SUFFIXES)
        if (brut.endsWith(suffixe)) {
            // Only the working copy loses the unit, and only one unit: text that turns out to be
            // neither number nor date is returned from brut with its suffix. « 20 % » gives 20,
            // not 0.2.
            travail = brut.chopped(suffixe.size()).trimmed();
            break;
        }
    // Grouped digits must come in threes: « 12 345 » is a number, while « 12 34 » stays text.
    if (_NOMBRE.match(travail).hasMatch()) {
        if (const auto x = lire_nombre(travail))
            return *x;
        return brut;
    }
    if (const auto m = _DATE.match(travail); m.hasMatch()) {
        // The groups are day, month, year, and QDate takes them in reverse. « 31/02/2024 » fits
        // the pattern but is no real day, so it stays text.
        const QDate d(groupe(m, 3), groupe(m, 2), groupe(m, 1));
        return d.isValid() ? QVariant(d) : QVariant(brut);
    }
    return brut;
}

// Captures what the user sees: hidden rows and columns are left out, and columns follow their
// order on screen. A null view or one without a model gives an empty capture.
Capture donnees_du_tableau(const QTableView *vue)
{
    Capture capture;
    const QAbstractItemModel *modele = vue ? vue->model() : nullptr;
    if (!modele)
        return capture;
    const QHeaderView *entete = vue->horizontalHeader();
    QList<int> colonnes;
    for (int position = 0; position < entete->count(); ++position) {
        // The header maps screen position to model column. If column 2 was dragged to the front,
        // position 0 gives 2, and headers and cells both follow the resulting list.
        const int c = entete->logicalIndex(position);
        if (!vue->isColumnHidden(c))
            colonnes << c;
    }
    for (const int c : colonnes) {
        const QVariant t = modele->headerData(c, Qt::Horizontal, Qt::DisplayRole);
        capture.entetes << (t.isValid() ? t.toString() : QString());
    }
    for (int r = 0; r < modele->rowCount(); ++r) {
        if (vue->isRowHidden(r))
            continue;
        QVariantList ligne;
        bool remplie = false;
        for (const int c : colonnes) {
            QVariant v = modele->data(modele->index(r, c), Qt::DisplayRole);
            // Non-text display values pass through their text so that convertir treats them like
            // the rest: an integer 5 becomes « 5 », then the double 5.
            if (v.isValid() && !v.isNull() && !est_texte(v))
                v = v.toString();
            v = convertir(v);
            // convertir makes blank text invalid, so a row with nothing but spaces is never marked
            // as filled and is dropped.
            remplie = remplie || (v.isValid() && !(est_texte(v) && v.toString().isEmpty()));
            ligne << v;
        }
        if (remplie)
            capture.lignes << ligne;
    }
    return capture;
}

// Picks in order: the table in the page's « tableau » property if visible, the largest visible
// table with a model, the largest hidden one with a model, and last the property's table even when
// hidden, which may be null.
QTableView *tableau_principal(QWidget *page)
{
    if (!page)
        return nullptr;
    // A page without this property yields an invalid QVariant, hence a null pointer, and the
    // search below takes over.
    auto *membre = qvariant_cast<QTableView *>(page->property("tableau"));
    if (membre && membre->isVisible())
        return membre;
    const QList<QTableView *> tous = page->findChildren<QTableView *>();
    QList<QTableView *> candidats;
    for (QTableView *t : tous)
        if (t->isVisible() && t->model())
            candidats << t;
    if (candidats.isEmpty())
        for (QTableView *t : tous)
            if (t->model())
                candidats << t;
    if (candidats.isEmpty())
        return membre;
    QTableView *meilleur = nullptr;
    // Starting at -1 lets a table of zero area still be chosen; the strict comparison below keeps
    // the first found on a tie.
    qint64 aire_max = -1;
    for (QTableView *t : candidats) {
        // Widened before multiplying, so the product cannot overflow an int.
        const qint64 aire = qint64(t->width()) * t->height();
        if (aire > aire_max) {
            aire_max = aire;
            meilleur = t;
        }
    }
    return meilleur;
}

QWidget *_source_personnalisee(QWidget *widget)
{
    // The widget itself is tested first, then its parents, so the nearest source wins.
    // dynamic_cast is used because it can go from QWidget to an interface that the widget's class
    // inherits alongside it.
    for (QWidget *w = widget; w; w = w->parentWidget())
        if (dynamic_cast<SourceExport *>(w))
            return w;
    return nullptr;
}

QTabWidget *onglets_de(QWidget *fenetre)
{
    if (!fenetre)
        return nullptr;
    // A FenetreGardee gives its tabs directly; other windows, or one whose member is null, are
    // searched for a descendant named « onglets ».
    if (auto *gardee = dynamic_cast<fenetres_gardees::FenetreGardee *>(fenetre); gardee && gardee->onglets)
        return gardee->onglets;
    return fenetre->findChild<QTabWidget *>(QStringLiteral("onglets"));
}

QString _nom_feuille(const QString &titre)
{
    // Excel refuses these characters in a sheet name and allows 31 at most. « Stock 01/02 »
    // becomes « Stock 01 02 ».
    QString nom = titre;
    for (const QChar c : QStringLiteral("[]*?/\\:"))
        nom.replace(c, QLatin1Char(' '));
    if (nom.isEmpty())
        nom = QStringLiteral("Tableau");
    nom.truncate(31);
    // The cut at 31 counts UTF-16 units and may split a surrogate pair; the orphan first half is
    // removed.
    if (!nom.isEmpty() && nom.back().isHighSurrogate())
        nom.chop(1);
    return nom;
}

QString _chemin_propose(const QString &titre)
{
    // Replaces characters that Windows forbids in file names: « A/B » gives « A-B » followed by
    // the date of the day. This shapes only the name proposed in the dialog; a path given by the
    // caller does not pass through here.
    QString racine = titre;
    for (const QChar c : QStringLiteral("<>:/\\|?*\""))
        racine.replace(c, QLatin1Char('-'));
    racine = racine.trimmed();
    if (racine.isEmpty())
        racine = QStringLiteral("tableau");
    const QDir maison = QDir::home();
    const QFileInfo documents(maison.filePath(QStringLiteral("Documents")));
    // Falls back to the home folder when it has no Documents folder.
    const QDir dossier = documents.isDir() ? QDir(documents.absoluteFilePath()) : maison;
    return dossier.filePath(racine + QLatin1Char(' ') + QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")) +
                            QStringLiteral(".xlsx"));
}

// Rows are numbered from 0 here: title in 0, export date in 1, nothing in 2, headers in 3, data
// from 4. The freeze and the filter range below depend on this layout and must move with it.
void ecrire_xlsx(const QString &chemin, const QString &titre, const QStringList &entetes,
                 const QList<QVariantList> &lignes)
{
    ecriture_xlsx::Classeur c;
    ecriture_xlsx::Style titre_style;
    titre_style.gras = true;
    titre_style.taille = 13;
    ecriture_xlsx::Style date_style;
    date_style.italique = true;
    date_style.couleur = QStringLiteral("666666");
    ecriture_xlsx::Style entete_style;
    entete_style.gras = true;
    entete_style.couleur = QStringLiteral("FFFFFF");
    entete_style.fond = QStringLiteral("00708F");
    entete_style.centre_vertical = true;
    entete_style.retour_ligne = true;
    ecriture_xlsx::Style reel_style;
    reel_style.format_nombre = QStringLiteral("#,##0.00");
    ecriture_xlsx::Style jour_style;
    jour_style.format_nombre = QStringLiteral("DD/MM/YYYY");
    const int s_titre = c.ajouter_style(titre_style);
    const int s_date = c.ajouter_style(date_style);
    const int s_entete = c.ajouter_style(entete_style);
    // Values between braces are evaluated left to right, in the order of the fields: reel, then
    // date.
    const Styles styles{c.ajouter_style(reel_style), c.ajouter_style(jour_style)};

    c.ajouter_feuille(_nom_feuille(titre));
    c.ecrire(0, 0, 0, titre, s_titre);
    c.ecrire(0, 1, 0,
             QStringLiteral("Exporté le ") +
                 QDateTime::currentDateTime().toString(QStringLiteral("dd/MM/yyyy 'à' HH:mm")),
             s_date);
    for (int col = 0; col < entetes.size(); ++col)
        c.ecrire(0, 3, col, entetes[col], s_entete);
    for (int r = 0; r < lignes.size(); ++r)
        for (int col = 0; col < lignes[r].size(); ++col)
            ecrire_case(c, 4 + r, col, lignes[r][col], styles);
    for (int col = 0; col < entetes.size(); ++col) {
        qsizetype mesure = entetes[col].size();
        for (const QVariantList &ligne : lignes)
            if (col < ligne.size())
                mesure = std::max(mesure, longueur(ligne[col]));
        // Two characters of margin, never under 8: a longest text of 12 gives 14, while 4 gives 8.
        // Cells are capped at 60 by longueur, but a long header is not.
        c.largeur_colonne(0, col, static_cast<double>(std::max<qsizetype>(mesure + 2, 8)));
    }
    // 4 is the number of rows above the data, from title to headers.
    c.figer(0, 4, 0);
    // Excel counts rows from 1, so the headers are in row 4 and the last data row is the row count
    // plus 4: 3 columns and 10 rows give A4:C14. With no rows or no headers, no filter is set.
    if (!lignes.isEmpty() && !entetes.isEmpty())
        c.filtrer(0, QStringLiteral("A4:%1%2").arg(ecriture_xlsx::lettre_colonne(int(entetes.size()) - 1))
                         .arg(lignes.size() + 4));
    // Done just before saving, so that a refusal is reported as AccesRefuse before the save
    // touches the target.
    verifier_acces(chemin);
    try {
        c.enregistrer(chemin);
    } catch (const commun::ErreurFichier &e) {
        // Un fichier rendu inaccessible entre la vérification et l'écriture.
        if (QFileInfo::exists(chemin) && !QFileInfo(chemin).isWritable())
            throw AccesRefuse(e.message(), chemin);
        // The bare throw keeps the exception's original type and message.
        throw;
    }
}

// Gives the path written, or nothing when there is no table, the user cancels or writing fails. In
// the first and last cases the user has already been told by a box, so the caller need not repeat
// it.
std::optional<QString> exporter(QWidget *parent, QTableView *vue, const QString &titre, QWidget *page,
                                const std::optional<QString> &chemin, bool ouvrir_apres)
{
    QString titre_export = titre;
    QStringList entetes;
    QList<QVariantList> lignes;
    // A SourceExport wins even over an explicit table, when it is that table or one of its
    // parents. Its title then replaces the one passed in.
    if (QWidget *w = _source_personnalisee(vue ? vue : page)) {
        DonneesExport d = dynamic_cast<SourceExport *>(w)->donnees_export();
        titre_export = d.titre;
        entetes = d.entetes;
        lignes = d.lignes;
    } else {
        QTableView *table = vue ? vue : tableau_principal(page);
        if (!table) {
            QMessageBox::information(parent, TITRE_BOITE, QStringLiteral("Il n'y a pas de tableau à exporter sur cet écran."));
            return std::nullopt;
        }
        Capture capture = donnees_du_tableau(table);
        entetes = capture.entetes;
        lignes = capture.lignes;
    }

    QString cible = chemin.value_or(QString());
    // An absent path opens the dialog; a supplied one skips it, whatever its content.
    if (!chemin) {
        cible = QFileDialog::getSaveFileName(parent, TITRE_BOITE, _chemin_propose(titre_export),
                                             QStringLiteral("Excel (*.xlsx)"));
        if (cible.isEmpty())
            return std::nullopt;
    }
    // Case is ignored: « a.XLSX » is kept, « a » becomes « a.xlsx ».
    if (!cible.endsWith(QStringLiteral(".xlsx"), Qt::CaseInsensitive))
        cible += QStringLiteral(".xlsx");

    // Qt stacks override cursors, so each way out must restore exactly once. The handlers do it
    // before their box opens, or the wait cursor would stay over it.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        ecrire_xlsx(cible, titre_export, entetes, lignes);
    } catch (const AccesRefuse &) {
        QApplication::restoreOverrideCursor();
        QMessageBox::warning(parent, TITRE_BOITE,
                             QStringLiteral("Impossible d'écrire le fichier : il est peut-être déjà ouvert dans Excel. "
                                            "Fermez-le puis recommencez."));
        return std::nullopt;
    } catch (const std::exception &e) {
        QApplication::restoreOverrideCursor();
        // Errors of the program's own type carry a QString message; for other exceptions what() is
        // read as UTF-8.
        const auto *erreur = dynamic_cast<const commun::Erreur *>(&e);
        QMessageBox::warning(parent, TITRE_BOITE,
                             QStringLiteral("L'export a échoué : ") +
                                 (erreur ? erreur->message() : QString::fromUtf8(e.what())));
        return std::nullopt;
    }
    QApplication::restoreOverrideCursor();

    if (!ouvrir_apres)
        return cible;
    QMessageBox boite(parent);
    boite.setWindowTitle(QStringLiteral("Exporté vers Excel"));
    boite.setText(QString::number(lignes.size()) + QStringLiteral(" ligne(s) exportée(s) :\n") + cible);
    QPushButton *ouvrir = boite.addButton(QStringLiteral("Ouvrir dans Excel"), QMessageBox::AcceptRole);
    boite.addButton(QStringLiteral("Fermer"), QMessageBox::RejectRole);
    boite.exec();
    if (boite.clickedButton() == ouvrir)
        QDesktopServices::openUrl(QUrl::fromLocalFile(cible));
    // Reached whichever button was used: the file is already written, so closing the box is not a
    // cancellation.
    return cible;
}

// The window must not be null: its title and class name are read below. No table is passed on, so
// exporter searches the page for one.
std::optional<QString> exporter_onglet_courant(QWidget *fenetre)
{
    QWidget *page = nullptr;
    QString titre;
    if (QTabWidget *onglets = onglets_de(fenetre)) {
        // With no tab open the page is null and the title empty, and exporter ends with its « no
        // table » message.
        page = onglets->currentWidget();
        titre = onglets->tabText(onglets->currentIndex());
    } else {
        auto *principale = qobject_cast<QMainWindow *>(fenetre);
        page = principale ? principale->centralWidget() : fenetre;
        titre = fenetre->windowTitle();
    }
    // Qt's class name includes the namespace, which decides the title prefix. A window class
    // without Q_OBJECT would report its base class's name instead.
    const bool stock = QString::fromLatin1(fenetre->metaObject()->className()).startsWith(QStringLiteral("tavustock::"));
    const QString prefixe = stock ? QStringLiteral("TavuStock") : QStringLiteral("TavuClient");
    return exporter(fenetre, nullptr, prefixe + QStringLiteral(" - ") + titre, page);
}

} // namespace app::ui::export_excel
