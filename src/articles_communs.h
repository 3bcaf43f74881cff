#pragma once

#include <QString>
#include <QStringList>

#include <atomic>

// Catalogue d'articles commun aux deux applications.
namespace articles_communs {

// Vrai quand l'harmonisation des listes d'articles peut créer sur ce poste les
// fiches d'articles qui manquent à TavuStock.
inline std::atomic<bool> _creation_fiches_autorisee{false};

void autoriser_creation_fiches(bool valeur);

// Clé de comparaison d'un nom d'article commune aux deux applications : le nom
// normalisé (NFC, espaces spéciales et suites de blancs réduites à une espace,
// bouts retirés) puis replié en casse ; les accents restent.
QString _cle(const QString& nom);

// Noms de la liste d'articles du client, un par clé (le premier rencontré),
// sans les noms vides une fois normalisés, triés par leur forme repliée ;
// chacun tel que stocké. Lecture seule.
QStringList catalogue();

// Ce que l'harmonisation a changé.
struct ResultatHarmonisation {
    QStringList ajoutes_liste;
    QStringList retires_liste;
    QStringList fiches_creees;
};

// Provisoire : met les mêmes articles dans la liste du client, les tarifs et
// le stock ; pour l'instant ne change rien et rend trois listes vides.
ResultatHarmonisation harmoniser(bool creer_fiches_stock);

}  // namespace articles_communs
