// Ce que se partagent les fichiers de l'écran de connexion.
#pragma once

#include <QLineEdit>
#include <QString>

#include <optional>

class QWidget;

namespace dialogue_login_interne {

inline const QString SECONDAIRE = QStringLiteral("secondaire");
inline const QString PRINCIPAL = QStringLiteral("principal");

// Texte d'une boîte de saisie d'une ligne ; rien si elle est annulée.
std::optional<QString> demander(QWidget* parent, const QString& titre, const QString& libelle,
                                QLineEdit::EchoMode echo);

}  // namespace dialogue_login_interne
