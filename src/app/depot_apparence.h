// Apparence : nom salué, fond de l'accueil et logo des documents.
#pragma once

#include "app/calculs.h"
#include "app/config.h"
#include "commun/enregistrement.h"
#include "commun/erreurs.h"
#include "commun/sqlite.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <map>
#include <optional>
#include <utility>

namespace app::depot {

using commun::Enregistrement;
using commun::Valeur;

// --- Apparence : accueil et logo des documents ---

inline const QString CLE_FOND_ECRAN = QStringLiteral("apparence_fond_ecran");
inline const QString CLE_LOGO = QStringLiteral("apparence_logo");
// Suffixes d'image acceptés, en minuscules ; seul le nom est examiné.
inline const QStringList EXTENSIONS_IMAGE_AUTORISEES = {
    QStringLiteral(".jpeg"), QStringLiteral(".jpg"), QStringLiteral(".png"),
    QStringLiteral(".webp"), QStringLiteral(".bmp"),
};

// Dossier « apparence » du dossier de données ; la lecture ne le crée pas.
QString dossier_apparence();
// Nom salué par l'accueil, "" quand il n'y en a pas.
QString nom_utilisateur();
void definir_nom_utilisateur(const QString& nom);
// « gauche » ou « droite » ; toute autre valeur stockée lit « droite ».
QString position_logo();
// Stocke « gauche » pour exactement « gauche », « droite » sinon.
void definir_position_logo(const QString& position);

// Copient l'image choisie dans le dossier d'apparence et rendent le chemin de
// la copie ; un suffixe refusé lève ErreurValeur sans rien changer.
QString definir_fond_ecran(const QString& chemin_source);
QString definir_logo(const QString& chemin_source);
// Chemin de l'image stockée, rien sans image ou quand le fichier a disparu.
std::optional<QString> chemin_fond_ecran();
std::optional<QString> chemin_logo();
// Supprime l'image stockée et vide sa clé.
void retirer_fond_ecran();
void retirer_logo();

QString _definir_image_apparence(const QString& cle, const QString& chemin_source);
std::optional<QString> _chemin_image_apparence(const QString& cle);
void _retirer_image_apparence(const QString& cle);

}  // namespace app::depot
