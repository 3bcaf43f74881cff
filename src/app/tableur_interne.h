#pragma once

#include "app/tableur.h"

#include <QByteArray>
#include <QStringList>

#include <map>

// Lecteurs de chaque format, partagés entre les fichiers du module et ses tests.
namespace app::tableur::interne {

// Décodage d'un fichier texte : UTF-8 strict (marque d'ordre retirée), sinon
// Windows-1252, sinon ISO-8859-1 qui accepte tout octet.
QString decoder_texte(const QByteArray& octets);

// Découpage CSV des lignes déjà coupées, guillemets doublés, guillemets
// égarés gardés tels quels.
Lignes decouper_csv(const QStringList& lignes, QChar separateur);

Lignes lire_texte(const QString& chemin, bool tabulations);
Lignes lire_xls(const QString& chemin);
Lignes lire_ods(const QString& chemin);
Lignes lire_premiere_feuille_xlsx(const QString& chemin);

// Date-heure d'un numéro de jour de tableur (calendrier 1900 ou 1904).
QDateTime date_du_numero(double numero, bool calendrier_1904);

// Membres XML (.xml, .rels) d'une archive zip, par nom ; ErreurFichier quand
// le fichier manque, commun::Erreur quand l'archive est abîmée.
std::map<QString, QByteArray> membres_xml_zip(const QString& chemin);

}  // namespace app::tableur::interne
