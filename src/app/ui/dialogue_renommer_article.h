// Provisoire : renommer ou fusionner un article partout, en attendant la vraie
// fenêtre ; une fenêtre modale vide qui ne change rien.
#pragma once

#include <QDialog>
#include <QString>

namespace app::ui::dialogue_renommer_article {

// `article` : l'article proposé d'abord (vide : aucun).
class DialogueRenommerArticle : public QDialog {
    Q_OBJECT
public:
    explicit DialogueRenommerArticle(QWidget *parent = nullptr, const QString &article_initial = QString())
        : QDialog(parent), article(article_initial)
    {
        setWindowTitle(QStringLiteral("Renommer ou fusionner un article"));
    }

    QString article;
};

} // namespace app::ui::dialogue_renommer_article
