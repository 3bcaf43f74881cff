// Saisie d'un devis ou d'un bon de commande, et son impression
#pragma once

#include <QDialog>
#include <QList>
#include <QString>

#include <optional>

namespace app::ui::dialogue_piece {

// Provisoire : fenêtre modale vide qui n'enregistre rien ; un test fixe
// piece_id et imprimer_apres avant de l'accepter.
class DialoguePiece : public QDialog {
    Q_OBJECT
public:
    // genre « devis » ou « commande » ; sans piece_id, une nouvelle pièce du client
    DialoguePiece(QWidget *parent, const QString &genre, std::optional<qint64> client_id,
                  std::optional<qint64> piece_id = std::nullopt);

    QString genre;
    std::optional<qint64> client_id;
    // Après l'enregistrement : la pièce enregistrée, et vrai pour « Enregistrer et imprimer »
    std::optional<qint64> piece_id;
    bool imprimer_apres = false;
};

// Provisoire : note l'id reçu dans _impressions_provisoires() sans rien montrer.
void imprimer(QWidget *parent, qint64 piece_id);
QList<qint64> &_impressions_provisoires();

} // namespace app::ui::dialogue_piece
