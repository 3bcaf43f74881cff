#pragma once

// Rendu PDF, impression et taille de l'aperçu : internes au module,
// exposés pour ses tests.

#include <QSize>
#include <QString>

#include <memory>
#include <optional>

class QDialog;
class QPagedPaintDevice;
class QPrinter;
class QTextDocument;
class QWidget;

namespace tavustock::ui::impression {

// Document mis en page pour l'appareil (QPdfWriter ou QPrinter) : pages de
// la taille de sa zone imprimable, en unités de l'appareil.
std::unique_ptr<QTextDocument> _configurer_document(const QString& html, QPagedPaintDevice* appareil);

// Écrit `html` en PDF A4 portrait, marges de 15 mm, à `resolution` points
// par pouce. Lève commun::ErreurFichier si le fichier ne s'écrit pas.
void _ecrire_pdf(const QString& html, const QString& chemin, int resolution);

// Nouveau fichier « tavustock_apercu_*.pdf » du dossier temporaire, écrit à
// 150 points par pouce ; l'appelant le supprime. Lève commun::ErreurFichier.
QString _creer_pdf_temporaire(const QString& html);

// Aperçu sur le PDF temporaire `chemin_temp` déjà écrit (rien quand son
// écriture a échoué : texte enrichi) ; ce fichier est supprimé à la fin.
void _montrer_apercu(QWidget* parent, const QString& html, const QString& titre_fenetre,
                     const std::optional<QString>& chemin_temp);

// Choix de l'imprimante (« Choisir l'imprimante ») puis impression.
void _imprimer_html(QWidget* parent, const QString& html);

// Impression de `html` sur une imprimante déjà choisie ; un refus est
// signalé par la boîte « Impression impossible ».
void _imprimer_sur(QWidget* parent, const QString& html, QPrinter& imprimante);

struct DimensionsFenetre {
    QSize taille;
    std::optional<QSize> maximum;
};

// Taille de départ et taille maximale pour une surface d'écran disponible
// (rien : pas d'écran).
DimensionsFenetre _dimensions_fenetre(const std::optional<QSize>& disponible);

// Applique _dimensions_fenetre de l'écran principal au dialogue.
void _taille_fenetre(QDialog* dialogue);

}  // namespace tavustock::ui::impression
