#include "app/ui/fenetre_principale.h"

#include "serveur_reseau.h"

#include <QMetaType>

namespace app::ui::fenetre_principale {

namespace {

commun::Enregistrement page(const char *icone, const char *titre, const char *section, const char *aide)
{
    return {{QStringLiteral("icone"), QString::fromUtf8(icone)},
            {QStringLiteral("titre"), QString::fromUtf8(titre)},
            {QStringLiteral("section"), QString::fromUtf8(section)},
            {QStringLiteral("aide"), QString::fromUtf8(aide)}};
}

commun::Enregistrement page(const char *icone, const char *titre, const char *section, double ordre, const char *aide)
{
    commun::Enregistrement p = page(icone, titre, section, aide);
    p.definir(QStringLiteral("ordre"), ordre);
    return p;
}

} // namespace

const QList<commun::Enregistrement> PAGES_TAVUCLIENT = {
    page("accueil", "Accueil", "Aujourd'hui",
         "Le résumé de votre activité : ventes du mois, argent dû, chèques à encaisser."),
    page("clients", "Clients", "Clients",
         "Tous vos clients et ce que chacun vous doit. Double-cliquez sur un client pour ouvrir sa fiche."),
    page("fiche", "Fiche client", "Clients",
         "L'historique d'un client : livraisons, paiements et chèques. On y saisit les bons de livraison."),
    page("ca", "Chiffre d'affaires", "Suivi", 5,
         "Combien vous avez vendu, par client, ville, commercial ou activité, sur la période choisie."),
    page("echeancier", "Échéancier", "Suivi", 4,
         "Tous les chèques et effets pas encore encaissés, avec leur date. En rouge : en retard."),
    page("operations", "Opérations", "Clients", 2.5,
         "Toutes les opérations de tous les clients, à la suite. Pratique pour retrouver une saisie."),
    page("statistiques", "Statistiques", "Suivi",
         "Les chiffres clés : meilleurs clients, délais de paiement, évolution des ventes."),
    page("tarifs", "Tarifs", "Réglages",
         "Le prix normal de chaque article et les prix spéciaux accordés à certains clients."),
    page("devis", "Devis et commandes", "Clients", 2.7,
         "Vos devis et bons de commande. Quand la marchandise part, transformez-les en bon de livraison."),
    page("articles", "Articles", "Réglages", 6.9,
         "Tous vos articles au même endroit : catégorie, stock de chaque source, prix. Modifié ici, changé partout."),
    page("informations", "Informations", "Suivi", 5.5,
         "Clients qui ne commandent plus, clients à risque, articles qui marchent, stock qui dort, marge, "
         "saisonnalité."),
};

_WorkerSynchronisation::_WorkerSynchronisation(std::shared_ptr<serveur_reseau::Session> session)
    : session(std::move(session))
{
    // La fin de passe traverse les fils : ses deux types doivent être connus.
    qRegisterMetaType<std::shared_ptr<sync_moteur::ResumeSynchronisation>>();
    qRegisterMetaType<std::exception_ptr>();
}

void _WorkerSynchronisation::run()
{
    std::shared_ptr<sync_moteur::ResumeSynchronisation> resume;
    std::exception_ptr erreur;
    try {
        resume = std::make_shared<sync_moteur::ResumeSynchronisation>(sync_moteur::synchroniser(session));
    } catch (...) {
        erreur = std::current_exception();
    }
    emit termine(resume, erreur);
}

} // namespace app::ui::fenetre_principale
