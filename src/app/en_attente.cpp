// Provisoire : résumé fixé par les tests, des zéros sinon.
#include "app/en_attente.h"

#include "commun/erreurs.h"

namespace app::en_attente {

namespace {

std::optional<Resume> g_resume;
bool g_echouer = false;

}  // namespace

Resume resume(std::optional<QDate> /*aujourd_hui*/)
{
    if (g_echouer)
        throw commun::Erreur(QStringLiteral("Résumé des documents en attente illisible."));
    return g_resume.value_or(Resume{});
}

void _definir_resume_provisoire(const std::optional<Resume>& resume, bool echouer)
{
    g_resume = resume;
    g_echouer = echouer;
}

}  // namespace app::en_attente
