/*
 * Stores the message as UTF-8 in std::runtime_error, from which message() rebuilds it, and
 * captures the call stack during construction; ErreurFichier adds the path concerned.
 */
#include "commun/erreurs.h"

#include "commun/pile.h"

namespace commun {

Erreur::Erreur(const QString& message)
    : std::runtime_error(message.toStdString()), pile_(pile::capturer(1))
{
}

Erreur::Erreur(const QString& message, const QString& detail)
    : std::runtime_error(message.toStdString()), pile_(pile::capturer(1)), detail_(detail)
{
}

QString Erreur::message() const { return QString::fromUtf8(what()); }

ErreurFichier::ErreurFichier(const QString& message, const QString& chemin)
    : Erreur(message), chemin_(chemin) {}

}  // namespace commun
