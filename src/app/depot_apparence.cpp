// Réglages d'apparence : nom salué, côté du logo, fond d'écran et logo copiés
// dans le dossier « apparence » des données.
#include "app/depot_apparence.h"
#include "app/depot_parametres.h"

#include "app/config.h"
#include "commun/dossiers.h"
#include "commun/erreurs.h"
#include "commun/texte.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <filesystem>
#include <system_error>

namespace app::depot {

namespace {

using commun::dossiers::en_chemin;

// Keys handed to parametre and definir_parametre. Changing one of these texts would leave the
// value already stored under the old key unread.
const QString CLE_NOM_UTILISATEUR = QStringLiteral("apparence_nom_utilisateur");
const QString CLE_POSITION_LOGO = QStringLiteral("apparence_logo_position");
const QString GAUCHE = QStringLiteral("gauche");
const QString DROITE = QStringLiteral("droite");

// Suffixe du dernier composant, point compris, en minuscules ; "" sans point.
QString suffixe(const QString& chemin)
{
    // fileName() comes first so that a dot in a folder name does not count: "a.b/photo" gives "",
    // "Photo.PNG" gives ".png" and "x.tar.gz" gives ".gz".
    const QString nom = QFileInfo(chemin).fileName();
    const qsizetype point = nom.lastIndexOf(u'.');
    return point < 0 ? QString() : nom.mid(point).toLower();
}

// Seul un nom que le programme écrit lui-même est suivi : la clé, un point et
// un suffixe accepté. Le réglage voyage dans les sauvegardes : un nom comme
// « ../ferolan.db » ne doit jamais désigner un autre fichier.
bool nom_d_image_sur(const QString& cle, const QString& nom)
{
    // The comparison is exact, case included: for the key "apparence_logo", "apparence_logo.png"
    // passes, while "apparence_logo.PNG" and "x/apparence_logo.png" are refused.
    for (const QString& ext : EXTENSIONS_IMAGE_AUTORISEES)
        if (nom == cle + ext)
            return true;
    return false;
}

// Compares the files on disk, not the path texts, so two spellings of one path, or a link and its
// target, count as the same file. The error_code form does not throw when a file cannot be found:
// the answer is then false, as on a first choice, when the destination does not exist yet.
bool meme_fichier(const QString& a, const QString& b)
{
    std::error_code erreur;
    return std::filesystem::equivalent(en_chemin(a), en_chemin(b), erreur) && !erreur;
}

// Supprime le fichier ; un fichier déjà parti n'est pas une erreur.
void supprimer(const QString& chemin)
{
    std::error_code erreur;
    // For a missing file, remove returns false and leaves the error code clear, so only a real
    // failure reaches the throw.
    std::filesystem::remove(en_chemin(chemin), erreur);
    if (erreur)
        throw commun::ErreurFichier(QStringLiteral("Impossible de supprimer « %1 » : %2")
                                        .arg(QDir::toNativeSeparators(chemin),
                                             QString::fromStdString(erreur.message())),
                                    chemin);
}

// Copie le contenu seul (ni dates ni droits) par blocs.
void copier_contenu(const QString& source, const QString& destination)
{
    // The source is opened before the destination, so an unreadable image throws before the
    // destination is created or truncated.
    QFile entree(source);
    if (!entree.open(QIODevice::ReadOnly))
        throw commun::ErreurFichier(QStringLiteral("Impossible de lire l'image « %1 » : %2")
                                        .arg(QDir::toNativeSeparators(source), entree.errorString()),
                                    source);
    QFile sortie(destination);
    if (!sortie.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw commun::ErreurFichier(QStringLiteral("Impossible d'écrire l'image « %1 » : %2")
                                        .arg(QDir::toNativeSeparators(destination), sortie.errorString()),
                                    destination);
    while (!entree.atEnd()) {
        // Blocks of at most 65536 bytes: a file of 150000 bytes is copied as 65536, 65536 and
        // 18928. An empty source skips the loop and gives an empty copy.
        const QByteArray bloc = entree.read(1 << 16);
        if (bloc.isEmpty() && entree.error() != QFileDevice::NoError)
            break;
        if (sortie.write(bloc) != bloc.size())
            break;
    }
    // Both breaks above arrive here, so success is judged from the state of the two files. flush()
    // hands over the bytes still buffered, so that a late write failure is seen before the copy is
    // accepted.
    const bool lu = entree.error() == QFileDevice::NoError;
    const bool ecrit = sortie.flush() && sortie.error() == QFileDevice::NoError;
    if (!lu || !ecrit) {
        // The message is taken while both files still hold their error; a read error wins over a
        // write error. The partial copy is closed before removal because Windows refuses to delete
        // an open file.
        const QString detail = lu ? sortie.errorString() : entree.errorString();
        sortie.close();
        QFile::remove(destination);
        throw commun::ErreurFichier(QStringLiteral("La copie de l'image « %1 » a échoué : %2")
                                        .arg(QDir::toNativeSeparators(source), detail),
                                    destination);
    }
}

}  // namespace

QString dossier_apparence()
{
    return commun::dossiers::joindre(config::DOSSIER_DONNEES(), QStringLiteral("apparence"));
}

QString nom_utilisateur()
{
    return parametre(CLE_NOM_UTILISATEUR);
}

void definir_nom_utilisateur(const QString& nom)
{
    definir_parametre(CLE_NOM_UTILISATEUR, commun::texte::nettoyer(nom));
}

QString position_logo()
{
    const QString position = parametre(CLE_POSITION_LOGO, DROITE);
    return position == GAUCHE ? GAUCHE : DROITE;
}

void definir_position_logo(const QString& position)
{
    definir_parametre(CLE_POSITION_LOGO, position == GAUCHE ? GAUCHE : DROITE);
}

QString _definir_image_apparence(const QString& cle, const QString& chemin_source)
{
    const QString ext = suffixe(chemin_source);
    if (!EXTENSIONS_IMAGE_AUTORISEES.contains(ext))
        throw commun::ErreurValeur(QStringLiteral("Format d'image non reconnu : ")
                                   + (ext.isEmpty() ? QStringLiteral("(aucun)") : ext));
    const QString dossier = dossier_apparence();
    commun::dossiers::creer_dossier(dossier);
    // The suffix is already lowercase, so "Photo.JPG" under "apparence_logo" is stored as
    // "apparence_logo.jpg", a form that nom_d_image_sur accepts when it is read back.
    const QString nom = cle + ext;
    const QString destination = commun::dossiers::joindre(dossier, nom);

    // L'image déjà stockée choisie à nouveau : elle reste en place.
    if (!meme_fichier(chemin_source, destination)) {
        // Une seule image par clé ; la source, si elle en est une, attend la copie.
        bool source_a_retirer = false;
        const QStringList anciens = QDir(dossier).entryList({cle + QStringLiteral(".*")},
                                                            QDir::Files | QDir::Hidden | QDir::System);
        for (const QString& ancien : anciens) {
            // QDir name filters ignore case by default, so the pattern can also return
            // "Apparence_Logo.png"; this exact test leaves such a file alone.
            if (!ancien.startsWith(cle + u'.'))
                continue;
            const QString chemin = commun::dossiers::joindre(dossier, ancien);
            // Example on a case-sensitive disk: choosing "apparence_logo.PNG" from this very
            // folder targets "apparence_logo.png", another file. Deleting the source here would
            // leave nothing to copy, so it is only flagged and goes after the copy.
            if (meme_fichier(chemin, chemin_source))
                source_a_retirer = true;
            else
                supprimer(chemin);
        }
        copier_contenu(chemin_source, destination);
        if (source_a_retirer)
            supprimer(chemin_source);
    }
    // Written last, so an exception above leaves the setting as it was. Only the file name is
    // stored; the folder is added at each read.
    definir_parametre(cle, nom);
    return destination;
}

std::optional<QString> _chemin_image_apparence(const QString& cle)
{
    const QString nom = parametre(cle);
    if (nom.isEmpty() || !nom_d_image_sur(cle, nom))
        return std::nullopt;
    const QString chemin = commun::dossiers::joindre(dossier_apparence(), nom);
    if (!QFileInfo(chemin).isFile())
        return std::nullopt;
    return chemin;
}

void _retirer_image_apparence(const QString& cle)
{
    // A refused name or a vanished file deletes nothing, yet the key is still emptied. If the
    // deletion throws, the key keeps its value.
    if (const auto chemin = _chemin_image_apparence(cle))
        supprimer(*chemin);
    definir_parametre(cle, QStringLiteral(""));
}

QString definir_fond_ecran(const QString& chemin_source)
{
    return _definir_image_apparence(CLE_FOND_ECRAN, chemin_source);
}

std::optional<QString> chemin_fond_ecran()
{
    return _chemin_image_apparence(CLE_FOND_ECRAN);
}

void retirer_fond_ecran()
{
    _retirer_image_apparence(CLE_FOND_ECRAN);
}

QString definir_logo(const QString& chemin_source)
{
    return _definir_image_apparence(CLE_LOGO, chemin_source);
}

std::optional<QString> chemin_logo()
{
    return _chemin_image_apparence(CLE_LOGO);
}

void retirer_logo()
{
    _retirer_image_apparence(CLE_LOGO);
}

}  // namespace app::depot
