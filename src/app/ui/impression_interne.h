#pragma once

#include <QDate>

// Rendu en PDF et sur l'imprimante, taille de l'aperçu et points de
// substitution des dialogues : internes au module, partagés avec l'aperçu de
// TavuStock et exposés pour les tests.

#include "app/ui/impression.h"

#include <QPointer>
#include <QSize>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QDialog;
class QFrame;
class QPagedPaintDevice;
class QPdfDocument;
class QPdfView;
class QPrinter;
class QTextDocument;
class QWidget;

namespace app::ui::impression {

// --- Rendu ---

// A4 portrait, marges de 15 mm sur les quatre côtés.
void _mettre_en_page_a4(QPagedPaintDevice& appareil);

// Document mis en page pour l'appareil (QPdfWriter ou QPrinter) : pages de
// la taille de sa zone imprimable, en unités de l'appareil.
std::unique_ptr<QTextDocument> _configurer_document(const QString& html, QPagedPaintDevice* appareil);

// Écrit `html` en PDF A4 à `resolution` points par pouce ; le fichier est
// complet au retour. Lève commun::ErreurFichier s'il ne s'écrit pas.
void _ecrire_pdf(const QString& html, const QString& chemin, int resolution);

// Nouveau fichier `prefixe` + partie unique + « .pdf » du dossier temporaire,
// écrit à 150 points par pouce ; il appartient à l'appelant. Lève
// commun::ErreurFichier.
QString _pdf_temporaire(const QString& html, const QString& prefixe);

// Fichier « tavu_apercu_*.pdf » de l'aperçu.
QString _creer_pdf_temporaire(const QString& html);

// PDF choisi par l'utilisateur, à 300 points par pouce.
void _enregistrer_pdf(const QString& html, const QString& chemin);

// --- Imprimante ---

// Dernier paragraphe de la boîte « Impression impossible ».
inline const QString CONSEIL_IMPRESSION = QStringLiteral(
    "Vous pouvez utiliser « Enregistrer en PDF » puis imprimer le PDF avec Windows/Adobe Reader. "
    "Si Windows affiche le code 0x80004005, le problème vient de la configuration du "
    "pilote/imprimante, pas du document.");

// Dialogue « Choisir l'imprimante » ; vrai quand l'utilisateur l'accepte.
// Remplaçable par les tests.
extern std::function<bool(QWidget* parent, QPrinter& imprimante)> _dialogue_imprimante;

// Choix de l'imprimante, mise en page A4 préréglée, puis impression.
void _imprimer_html(QWidget* parent, const QString& html, const QString& conseil = CONSEIL_IMPRESSION);

// Impression sur une imprimante déjà choisie, mise en page pour son papier ;
// un échec est montré dans la boîte « Impression impossible » et ne remonte pas.
void _imprimer_sur(QWidget* parent, const QString& html, QPrinter& imprimante,
                   const QString& conseil = CONSEIL_IMPRESSION);

// --- Fenêtre d'aperçu ---

struct DimensionsFenetre {
    QSize taille;
    std::optional<QSize> maximum;
};

// Taille de départ et taille maximale pour la surface disponible de l'écran
// principal (rien : pas d'écran).
DimensionsFenetre _dimensions_fenetre(const std::optional<QSize>& disponible);

// Applique _dimensions_fenetre de l'écran principal au dialogue.
void _taille_fenetre(QDialog* dialogue);

// Nom du PDF à enregistrer, "" quand l'utilisateur renonce. Remplaçable par
// les tests.
extern std::function<QString(QWidget* parent)> _demander_fichier_pdf;
// Nom proposé pour le PDF : le titre du document (caractères interdits des
// noms de fichiers remplacés par « _ »), le jour, « .pdf » ; « document » sans titre.
QString _nom_fichier_pdf(const QString& titre, const QDate& jour);

// Vue PDF sur le document ; lève quand les modules PDF manquent. Remplaçable
// par les tests.
extern std::function<QPdfView*(QPdfDocument* document)> _creer_vue_pdf;

// Fin d'un aperçu : la vue lâche le document, puis vue et document sont
// détruits sur-le-champ (sans tour de boucle : rien d'autre ne s'exécute
// pendant le nettoyage), puis `fichier` qu'ils lisaient est supprimé ("" :
// aucun). Chaque étape a lieu même si la précédente a échoué.
void _liberer_apercu(QPointer<QPdfView>& vue, QPointer<QPdfDocument>& document, const QString& fichier) noexcept;

// Barre « Masquer à l'impression : » : une case par option ; chaque coche
// ajoute ou retire sa clé de `coches`, puis appelle `au_changement`.
QFrame* _barre_masquage(const OptionsMasquage& options, QSet<QString>& coches,
                        const std::function<void()>& au_changement);

}  // namespace app::ui::impression
