// Postes de test des synchronisations, sur la boucle locale :
// - PrincipalDeTest : un vrai poste principal dans son propre processus et ses
//   propres dossiers (l'exécutable « principal_de_test »), qu'on interroge et
//   modifie par des commandes, et qu'on peut redémarrer sur le même port ;
// - passe_secondaire : une passe d'un autre poste secondaire, dans son processus ;
// - BouchonPrincipal : un faux principal aux réponses choisies route par route,
//   qui note chaque requête reçue.
#pragma once

#include "commun/enregistrement.h"
#include "serveur_reseau.h"
#include "tavustock/base_donnees.h"

#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace httplib {
class Server;
}

namespace tests {

// Une base de test qui prépare la base client, plus une base de stock neuve :
// une passe lit et écrit les deux.
template <typename Base>
class AvecBaseStock : public Base {
protected:
    void SetUp() override
    {
        Base::SetUp();
        tavustock::base_donnees::fermer();
        tavustock::base_donnees::initialiser();
    }
    void TearDown() override
    {
        tavustock::base_donnees::fermer();
        Base::TearDown();
    }
};

// Un compte créé au démarrage du principal (s'il n'existe pas déjà).
struct CompteDeTest {
    QString nom = QStringLiteral("admin");
    QString mot_de_passe = QStringLiteral("motdepasse1");
    QString role = QStringLiteral("admin");
    QStringList modules = {QStringLiteral("tavuclient"), QStringLiteral("tavustock")};
};

class PrincipalDeTest {
public:
    explicit PrincipalDeTest(QList<CompteDeTest> comptes = {CompteDeTest{}});
    ~PrincipalDeTest();
    PrincipalDeTest(const PrincipalDeTest&) = delete;
    PrincipalDeTest& operator=(const PrincipalDeTest&) = delete;

    // Lance le poste (port libre par défaut) et attend son « PORT n » ; lève
    // std::runtime_error s'il ne démarre pas.
    void demarrer(int port = 0);
    // Ferme son entrée et attend sa fin (le processus est tué après 10 s).
    void arreter();
    // Arrêt puis démarrage sur le même port et les mêmes dossiers.
    void redemarrer();

    int port() const { return port_; }
    QString adresse() const;
    QString dossier() const { return dossier_.path(); }

    // Une commande ; rend ce qui suit « OK », lève std::runtime_error sur « ERREUR ».
    QString commande(const QString& ligne);
    // SQL sur la base « client » ou « stock » du principal.
    void executer(const QString& base, const QString& sql);
    QList<commun::Enregistrement> requete(const QString& base, const QString& sql);
    qint64 receptions();
    QString identite_base();

    // Session ouverte sur ce principal (mot de passe retenu).
    std::shared_ptr<serveur_reseau::Session> connecter(const QString& nom = QStringLiteral("admin"),
                                                       const QString& mot_de_passe = QStringLiteral("motdepasse1"));

private:
    QList<CompteDeTest> comptes_;
    QTemporaryDir dossier_;
    std::unique_ptr<QProcess> processus_;
    int port_ = 0;
};

struct ResultatPasse {
    int code = -1;
    QString sortie;   // texte du résumé
    QString erreurs;  // message de l'échec
};

// Une passe d'un poste secondaire dont les données sont dans `dossier`
// (gardées d'une passe à l'autre), contre le principal à `adresse`.
ResultatPasse passe_secondaire(const QString& dossier, const QString& adresse,
                               const QString& nom = QStringLiteral("admin"),
                               const QString& mot_de_passe = QStringLiteral("motdepasse1"));

// Requête reçue par le bouchon.
struct RequeteRecue {
    QString methode;
    QString chemin;
    QJsonObject corps;
    QString jeton;  // sans « Bearer »
};

struct ReponseBouchon {
    int statut = 200;
    QJsonObject corps;
    int delai_ms = 0;  // attente avant de répondre
};

class BouchonPrincipal {
public:
    using Script = std::function<ReponseBouchon(const RequeteRecue&)>;

    // Réponses par défaut : « /sante » (ok, heure actuelle, `base`, version),
    // « /connexion » (un nouveau jeton « jeton-N » à chaque fois), listes vides
    // sur GET « /donnees/... », succès sur POST « /donnees/... ».
    BouchonPrincipal();
    ~BouchonPrincipal();
    BouchonPrincipal(const BouchonPrincipal&) = delete;
    BouchonPrincipal& operator=(const BouchonPrincipal&) = delete;

    QString adresse() const;
    // Remplace la réponse d'une méthode et d'un chemin exacts.
    void script(const QString& methode, const QString& chemin, Script script);
    // Réponse fixe.
    void repondre(const QString& methode, const QString& chemin, int statut, const QJsonObject& corps,
                  int delai_ms = 0);
    // Identité annoncée par « /sante » ; vide : pas de « base ».
    void definir_base(const QString& base);

    // « GET /sante », « POST /donnees/clients »..., dans l'ordre d'arrivée.
    QStringList journal() const;
    QList<RequeteRecue> requetes() const;
    void vider_journal();

    // Session d'un compte (administrateur par défaut) sur ce bouchon.
    std::shared_ptr<serveur_reseau::Session> session(const QJsonObject& utilisateur = {},
                                                     const QString& mot_de_passe = QStringLiteral("motdepasse1"),
                                                     bool hors_ligne = false) const;

private:
    ReponseBouchon traiter(const RequeteRecue& requete);

    std::unique_ptr<httplib::Server> http_;
    std::thread fil_;
    int port_ = 0;
    mutable std::mutex verrou_;
    std::map<std::pair<QString, QString>, Script> scripts_;
    QList<RequeteRecue> requetes_;
    QString base_ = QStringLiteral("base-principal");
    int jetons_ = 0;
};

// Joue `pendant` tandis qu'une passe contre le bouchon attend, sur un autre
// fil, la liste des marques (retardée de `delai_ms`) ; rend, une fois cette
// passe finie, vrai quand elle a réussi.
bool pendant_une_passe(BouchonPrincipal& bouchon, const std::function<void()>& pendant, int delai_ms = 1500);

}  // namespace tests
