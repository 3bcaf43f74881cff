// Corrige le nom d'un article partout, ou fusionne deux écritures du même
// article ; l'aperçu dit ce que le changement fera avant de l'appliquer.
#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

class QComboBox;
class QDialogButtonBox;
class QLabel;

namespace app::ui::dialogue_renommer_article {

// Liste déroulante modifiable des noms (une entrée vide d'abord) : le texte
// tapé n'y entre jamais et propose les noms qui le contiennent.
QComboBox *_combo(const QStringList &noms, bool editable = true);

class DialogueRenommerArticle : public QDialog {
    Q_OBJECT
public:
    explicit DialogueRenommerArticle(QWidget *parent = nullptr, const QString &article = QString());

    // Recalcule l'aperçu et le bouton OK à chaque frappe.
    void _maj_apercu();
    // Applique le changement ; un refus reste affiché, le dialogue ouvert.
    void appliquer();

    QComboBox *ancien = nullptr;
    QComboBox *nouveau = nullptr;
    QLabel *apercu = nullptr;
    QDialogButtonBox *boutons = nullptr;
};

} // namespace app::ui::dialogue_renommer_article
