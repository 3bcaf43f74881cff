#pragma once

// Rendu PDF, impression et taille de l'aperçu : internes au module,
// exposés pour ses tests. Le rendu est celui de l'aperçu de TavuClient.

#include "app/ui/impression_interne.h"

#include <QString>

#include <memory>
#include <optional>

class QDialog;
class QPagedPaintDevice;
class QPrinter;
class QTextDocument;
class QWidget;

namespace tavustock::ui::impression {

using app::ui::impression::_configurer_document;
using app::ui::impression::_dimensions_fenetre;
using app::ui::impression::_ecrire_pdf;
using app::ui::impression::_taille_fenetre;
using app::ui::impression::DimensionsFenetre;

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

}  // namespace tavustock::ui::impression
