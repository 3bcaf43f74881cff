// Poste de test lancé par les tests de synchronisation, dans ses propres
// dossiers de données :
//   principal_de_test [--dossier D] [--port N] [--compte nom:mdp[:role[:modules]]]...
//     poste principal : serveur sur la boucle locale (port libre par défaut),
//     annoncé par « PORT n », puis une commande par ligne sur l'entrée
//     (« executer client|stock SQL », « requete client|stock SQL »,
//     « receptions », « base », « fin »), chacune répondue « OK ... » ou
//     « ERREUR message » ; la fin de l'entrée arrête le poste.
//   principal_de_test --dossier D --passe adresse nom mdp
//     poste secondaire : une connexion, une passe, son texte sur la sortie.
#include "app/base_donnees.h"
#include "app/depot_parametres.h"
#include "app/depot_utilisateurs.h"
#include "commun/sqlite.h"
#include "serveur_reseau.h"
#include "serveur_reseau_interne.h"
#include "sync_moteur.h"
#include "tavustock/base_donnees.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <cstdio>
#include <exception>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

namespace {

// std::endl flushes after each line. The parent process reads this output through a pipe, where a
// line left in the buffer would keep both sides waiting, starting with the PORT announcement.
void ecrire(const QString& ligne)
{
    std::cout << ligne.toStdString() << std::endl;
}

// Points every data location at a subfolder of the given folder, so with D the TMPDIR variable
// becomes D/tmp. It has to run before the two databases are initialised, as main does.
void poser_dossiers(const QString& dossier)
{
    const auto poser = [&](const char* variable, const QString& sous_dossier) {
        qputenv(variable, QFile::encodeName(dossier + QLatin1Char('/') + sous_dossier));
    };
    poser("FEROLAN_DONNEES", QStringLiteral("donnees"));
    poser("TAVUSTOCK_DONNEES", QStringLiteral("donnees_tavustock"));
    poser("TAVU_DOSSIER_MAJ", QStringLiteral("mises_a_jour"));
    poser("PROGRAMDATA", QStringLiteral("programdata"));
    // The temporary folder is created here because temporary files cannot be opened in a directory
    // that does not exist.
    QDir().mkpath(dossier + QStringLiteral("/tmp"));
    poser("TMPDIR", QStringLiteral("tmp"));
}

// « nom:mdp[:role[:modules séparés par des virgules]] » ; un compte déjà là
// (redémarrage sur les mêmes dossiers) est gardé tel quel.
void creer_compte(const QString& description)
{
    // A colon inside the password would shift the fields after it, so passwords given here must
    // not contain one.
    const QStringList parties = description.split(QLatin1Char(':'));
    const QString nom = parties.value(0);
    if (app::depot::utilisateur_par_nom(nom))
        return;
    // The default applies only when the field is absent: "a:b" gives the role admin, whereas
    // "a:b::" gives an empty role.
    const QString role = parties.value(2, QStringLiteral("admin"));
    // An absent fourth field grants both modules. A present but empty one, as in "a:b:admin:",
    // grants none, because the empty part is skipped.
    const QStringList modules =
        parties.size() > 3 ? parties[3].split(QLatin1Char(','), Qt::SkipEmptyParts)
                           : QStringList{QStringLiteral("tavuclient"), QStringLiteral("tavustock")};
    app::depot::creer_utilisateur(nom, serveur_reseau::hacher_mot_de_passe(parties.value(1)), role, modules);
    app::base_donnees::connexion().valider();
}

// An unknown name throws, and the loop in principal turns that into an ERREUR line instead of
// ending the process.
commun::sqlite::Connexion& base(const QString& nom)
{
    if (nom == QStringLiteral("stock"))
        return tavustock::base_donnees::connexion();
    if (nom == QStringLiteral("client"))
        return app::base_donnees::connexion();
    throw commun::ErreurValeur(QStringLiteral("Base inconnue : ") + nom);
}

// Uses the conversion that PrincipalDeTest::requete undoes on the other side with _depuis_json.
QJsonArray en_json(const QList<commun::Enregistrement>& lignes)
{
    QJsonArray tableau;
    for (const commun::Enregistrement& ligne : lignes)
        tableau.append(sync_moteur::_vers_json(ligne));
    return tableau;
}

// Une commande de l'entrée ; rend le texte qui suit « OK ».
QString commande(const QString& ligne)
{
    const QString verbe = ligne.section(QLatin1Char(' '), 0, 0);
    if (verbe == QStringLiteral("receptions"))
        return QString::number(serveur_reseau::compteur_receptions());
    if (verbe == QStringLiteral("base"))
        return app::depot::identifiant_base();
    const QString nom_base = ligne.section(QLatin1Char(' '), 1, 1);
    // Everything from the third word on is taken, spaces included: "executer client DELETE FROM t"
    // gives the verb "executer", the base "client" and the SQL "DELETE FROM t".
    const QString sql = ligne.section(QLatin1Char(' '), 2);
    if (verbe == QStringLiteral("executer")) {
        commun::sqlite::Connexion& conn = base(nom_base);
        conn.executer_script(sql);
        conn.valider();
        // An empty result is printed by the caller as a bare "OK", with no trailing space.
        return {};
    }
    // The compact form keeps the whole result on one line, which the one-line-per-reply exchange
    // requires.
    if (verbe == QStringLiteral("requete"))
        return QString::fromUtf8(QJsonDocument(en_json(base(nom_base).enregistrements(sql))).toJson(QJsonDocument::Compact));
    throw commun::ErreurValeur(QStringLiteral("Commande inconnue : ") + verbe);
}

// Accounts and synchronised tables are set up before the server starts, and the port is printed
// only after that, so a parent that has read PORT can connect at once. Returns 2 when the server
// cannot start, 0 after a normal stop.
int principal(int port, const QStringList& comptes)
{
    app::depot::definir_mode_poste(QStringLiteral("principal"));
    for (const QString& compte : comptes)
        creer_compte(compte);
    app::base_donnees::connexion().valider();
    serveur_reseau::inscrire_tables_sync();
    std::shared_ptr<serveur_reseau::Serveur> serveur;
    try {
        serveur = serveur_reseau::_demarrer(QStringLiteral("127.0.0.1"), port);
    } catch (const std::exception& e) {
        std::cerr << "Serveur impossible : " << e.what() << std::endl;
        return 2;
    }
    ecrire(QStringLiteral("PORT %1").arg(serveur->port()));

    std::string texte;
    // The loop also ends when the parent closes its side of the pipe, which is how
    // PrincipalDeTest::arreter stops this process.
    while (std::getline(std::cin, texte)) {
        const QString ligne = QString::fromStdString(texte).trimmed();
        if (ligne == QStringLiteral("fin"))
            break;
        try {
            const QString reponse = commande(ligne);
            ecrire(reponse.isEmpty() ? QStringLiteral("OK") : QStringLiteral("OK ") + reponse);
        } catch (const std::exception& e) {
            // The failed command may have touched either database, so both are rolled back before
            // the next command is read.
            app::base_donnees::connexion().annuler();
            tavustock::base_donnees::connexion().annuler();
            // An error text on several lines would be read as several replies, hence the
            // replacement by spaces.
            ecrire(QStringLiteral("ERREUR ") + QString::fromUtf8(e.what()).replace(QLatin1Char('\n'), QLatin1Char(' ')));
        }
    }
    // The server is stopped before the databases it works on are closed.
    serveur->arreter();
    app::base_donnees::fermer();
    tavustock::base_donnees::fermer();
    return 0;
}

// The summary goes to standard output with code 0, a failure to standard error with code 1.
// passe_secondaire hands both streams and the code to the test.
int secondaire(const QString& adresse, const QString& nom, const QString& mot_de_passe)
{
    try {
        app::depot::definir_mode_poste(QStringLiteral("secondaire"));
        app::depot::definir_adresse_poste_principal(adresse);
        app::base_donnees::connexion().valider();
        const auto session = serveur_reseau::se_connecter(adresse, nom, mot_de_passe);
        ecrire(sync_moteur::synchroniser(session).texte());
    } catch (const std::exception& e) {
        std::cerr << e.what() << std::endl;
        return 1;
    }
    app::base_donnees::fermer();
    tavustock::base_donnees::fermer();
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    commun::sqlite::exiger_portees(true);
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    QString dossier;
    int port = 0;
    QStringList comptes;
    // Holds address, name and password when --passe is given. Its presence alone decides between
    // the secondary and the principal role at the end of main.
    std::optional<QStringList> passe;
    for (int i = 1; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        if (a == QStringLiteral("--dossier") && i + 1 < arguments.size())
            dossier = arguments[++i];
        else if (a == QStringLiteral("--port") && i + 1 < arguments.size())
            port = arguments[++i].toInt();
        else if (a == QStringLiteral("--compte") && i + 1 < arguments.size())
            comptes.append(arguments[++i]);
        else if (a == QStringLiteral("--passe") && i + 3 < arguments.size()) {
            // Takes the three values after the option, then skips them. With --passe at index 3,
            // the values are at 4, 5 and 6, and the loop resumes at 7.
            passe = arguments.mid(i + 1, 3);
            i += 3;
        } else {
            std::cerr << "Argument inconnu : " << a.toStdString() << std::endl;
            return 2;
        }
    }

    // Declared at the level of main so that the temporary folder lives until the chosen role has
    // returned, and is removed afterwards. A folder given by --dossier is kept.
    std::unique_ptr<QTemporaryDir> temporaire;
    if (dossier.isEmpty()) {
        temporaire = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/tavu-principal-XXXXXX"));
        dossier = temporaire->path();
    }
    poser_dossiers(dossier);
    try {
        app::base_donnees::initialiser();
        tavustock::base_donnees::initialiser();
    } catch (const std::exception& e) {
        std::cerr << "Bases impossibles : " << e.what() << std::endl;
        return 2;
    }
    if (passe)
        return secondaire((*passe)[0], (*passe)[1], (*passe)[2]);
    return principal(port, comptes);
}
