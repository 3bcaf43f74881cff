// Réponses aux boîtes des fenêtres d'import : chaque boîte est notée (titre,
// texte), puis le bouton voulu est cliqué ou la boîte fermée.
#pragma once

#include "support/boites_modales.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QStringList>
#include <QTimer>

#include <memory>

namespace tests {

struct BoitesNotees {
    QStringList titres, textes;
};

// `bouton` : texte du bouton à cliquer dans une boîte qui l'a ; les autres sont fermées.
inline std::unique_ptr<RepondeurModal> repondre(BoitesNotees &notees, const QString &bouton)
{
    return std::make_unique<RepondeurModal>([&notees, bouton](QWidget *w) {
        auto *boite = qobject_cast<QMessageBox *>(w);
        if (!boite) {
            QTimer::singleShot(0, w, [w] { w->close(); });
            return;
        }
        notees.titres << boite->windowTitle();
        notees.textes << boite->text();
        for (QAbstractButton *b : boite->buttons())
            if (b->text() == bouton) {
                QTimer::singleShot(0, b, [b] { b->click(); });
                return;
            }
        QTimer::singleShot(0, boite, [boite] { boite->close(); });
    });
}

} // namespace tests
