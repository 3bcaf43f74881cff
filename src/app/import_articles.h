#pragma once

#include "commun/erreurs.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <utility>

// Correspondance article -> activité (et prix de base) tenue dans un tableur :
// analyse sans rien écrire, exécution de ce qu'elle a trouvé, et export de la
// correspondance enregistrée dans la disposition recommandée.
namespace app::import_articles {

// Fichier inutilisable (ou export dans une forme inconnue) ; le message est
// une phrase montrée telle quelle.
class FichierImportInvalide : public commun::Erreur {
public:
    using commun::Erreur::Erreur;
};

inline const QString FORMAT_SIMPLE = QStringLiteral("simple");  // Article, Activité, Prix de base
inline const QString FORMAT_LARGE = QStringLiteral("large");    // une colonne par activité

// Couples dans l'ordre de première apparition, une entrée par texte exact.
using Correspondance = QList<std::pair<QString, QString>>;
using PrixBase = QList<std::pair<QString, double>>;

struct Analyse {
    Correspondance correspondance;
    PrixBase prix_base;
    QStringList colonnes_inconnues;
    QStringList activites_nouvelles;
    int total_articles = 0;
    QString format;
};

struct Resultat {
    int articles = 0;
    int prix_base = 0;
    QStringList activites_ajoutees;
};

// Lève FichierImportInvalide ; lit les activités connues, n'écrit rien.
Analyse analyser_import(const QString& chemin);

// Activités, liste des articles, correspondance, fiches de stock (quand le
// stock sert ici et que le catalogue le permet), puis prix de base ; chaque
// écriture est validée seule, une erreur arrête la suite.
Resultat executer_import(const Correspondance& correspondance, const PrixBase& prix_base = {},
                         const QStringList& activites_nouvelles = {});

// Écrit la correspondance enregistrée en .xlsx/.xlsm ou .csv/.txt (selon le
// suffixe, casse ignorée) et rend le chemin ; FichierImportInvalide sinon.
QString exporter_correspondance(const QString& chemin);

}  // namespace app::import_articles
