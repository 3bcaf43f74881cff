// Processus enfant de la mesure de mémoire, sur le dossier de données donné par
// FEROLAN_DONNEES. « preparer N » écrit N opérations (un client en tient le
// cinquième, quatre-vingts autres se partagent le reste) avec les fonctions du
// programme pour les soldes ; « fiche » ouvre la fenêtre de TavuClient et la
// fiche du plus gros client ; « plancher » montre seulement les mêmes lignes dans
// un tableau. Les deux derniers écrivent « rss_max_ko N » : leur pic de mémoire.
#include "app/base_donnees.h"
#include "app/depot_soldes.h"
#include "app/ui/fenetre_principale.h"
#include "bench_sauvegarde_donnees.h"
#include "serveur_reseau.h"

#include <QApplication>
#include <QJsonObject>
#include <QTableWidget>

#include <sys/resource.h>

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

using commun::sqlite::Connexion;

constexpr int AUTRES_CLIENTS = 80;

void preparer(qint64 n)
{
    app::base_donnees::initialiser();
    Connexion& conn = app::base_donnees::connexion();
    const qint64 gros = bench_donnees::inserer_clients(conn, 1, QStringLiteral("Grand client"));
    bench_donnees::inserer_operations(conn, gros, n / 5);
    app::depot::recalculer_client(gros);
    const qint64 premier = bench_donnees::inserer_clients(conn, AUTRES_CLIENTS, QStringLiteral("Client"));
    for (qint64 client = premier; client < premier + AUTRES_CLIENTS; ++client) {
        bench_donnees::inserer_operations(conn, client, (n - n / 5) / AUTRES_CLIENTS);
        app::depot::recalculer_client(client);
    }
    app::base_donnees::fermer_tout();
}

qint64 plus_gros_client()
{
    return app::base_donnees::connexion()
        .valeur(QStringLiteral("SELECT client_id FROM operations GROUP BY client_id ORDER BY COUNT(*) DESC LIMIT 1"))
        .toLongLong();
}

// Quelques tours de boucle : affichage et travaux différés faits.
void laisser_afficher()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

void fiche()
{
    app::base_donnees::initialiser();
    serveur_reseau::definir_session_active(std::make_shared<serveur_reseau::Session>(
        QStringLiteral("http://127.0.0.1:1"), QStringLiteral("jeton"),
        QJsonObject{{"nom_utilisateur", "admin"}, {"role", "admin"}}, true));
    app::ui::fenetre_principale::FenetrePrincipale fenetre;
    fenetre.show();
    laisser_afficher();
    fenetre.ouvrir_fiche_client(plus_gros_client());
    laisser_afficher();
}

// Le moins qui montre les mêmes lignes : leurs colonnes en texte dans un tableau.
void plancher()
{
    QTableWidget tableau;
    {
        const QList<commun::sqlite::Ligne> lignes = app::base_donnees::connexion().lignes(
            QStringLiteral("SELECT * FROM operations WHERE client_id = ? ORDER BY date_operation, id"),
            {plus_gros_client()});
        tableau.setRowCount(int(lignes.size()));
        tableau.setColumnCount(lignes.isEmpty() ? 0 : int(lignes.first().taille()));
        for (int rang = 0; rang < tableau.rowCount(); ++rang)
            for (int colonne = 0; colonne < tableau.columnCount(); ++colonne)
                tableau.setItem(rang, colonne, new QTableWidgetItem(lignes[rang].valeur(colonne).toString()));
    }
    tableau.show();
    laisser_afficher();
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    if (std::strcmp(argv[1], "preparer") == 0) {
        QCoreApplication application(argc, argv);
        preparer(argc > 2 ? std::atoll(argv[2]) : 100000);
        return 0;
    }
    QApplication application(argc, argv);
    if (std::strcmp(argv[1], "fiche") == 0)
        fiche();
    else if (std::strcmp(argv[1], "plancher") == 0)
        plancher();
    else
        return 2;
    rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    std::printf("rss_max_ko %ld\n", usage.ru_maxrss);
    std::fflush(stdout);
    std::_Exit(0);
}
