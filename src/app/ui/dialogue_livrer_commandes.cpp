#include "app/ui/dialogue_livrer_commandes.h"

#include "commun/enregistrement.h"

#include <QStringList>

namespace app::ui::dialogue_livrer_commandes {

ProvisoireLivraison &_provisoire()
{
    static ProvisoireLivraison etat;
    return etat;
}

std::optional<commun::Enregistrement> livrer(QWidget *, qint64, const QList<qint64> &preselection)
{
    _provisoire().preselections.append(preselection);
    return _provisoire().resume;
}

QString message_resume(const commun::Enregistrement &resume)
{
    QStringList lignes{QStringLiteral("Bon de livraison n° ") + commun::texte_valeur(resume.valeur(QStringLiteral("numero_bl")))
                       + QStringLiteral(" enregistré.")};
    for (const QVariant &document : resume.valeur(QStringLiteral("documents")).toList())
        lignes << QStringLiteral("• ") + document.toString();
    lignes << QString() << QStringLiteral("Le solde du client et le stock sont à jour.");
    return lignes.join(QLatin1Char('\n'));
}

} // namespace app::ui::dialogue_livrer_commandes
