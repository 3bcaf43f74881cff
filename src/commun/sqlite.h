#pragma once

#include "commun/enregistrement.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <variant>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

// L'unique enveloppe de l'API C de SQLite, pour les deux bases.
//
// Règle des transactions : toute écriture de lignes (INSERT, UPDATE, DELETE,
// REPLACE) se fait dans une TransactionEcriture ; aucune transaction ne
// commence d'elle-même (voir exiger_portees). CREATE, ALTER, PRAGMA et SELECT
// hors transaction prennent effet aussitôt.
namespace commun::sqlite {

// Erreur rapportée par SQLite : son texte et son code de résultat.
class ErreurSqlite : public std::runtime_error {
public:
    ErreurSqlite(int code_etendu, const QString& message);
    // Code primaire (SQLITE_BUSY...) et code étendu (SQLITE_BUSY_SNAPSHOT...).
    int code() const { return code_etendu_ & 0xFF; }
    int code_etendu() const { return code_etendu_; }
    QString message() const;
    // Erreur « opérationnelle » : ERROR, PERM, ABORT, BUSY, LOCKED, READONLY,
    // INTERRUPT, IOERR, FULL, CANTOPEN, PROTOCOL ou SCHEMA (base verrouillée,
    // disque plein, lecture seule...), par opposition à une base corrompue, une
    // contrainte violée ou une erreur d'emploi.
    bool operationnelle() const;
    // Le fichier n'est pas une base (NOTADB) ou la base est endommagée (CORRUPT).
    bool base_illisible() const;

private:
    int code_etendu_;
};

// Paramètres d'une requête : par position (« ? ») ou par nom (« :nom »,
// la clé de l'enregistrement étant le nom sans son préfixe).
class Parametres {
public:
    Parametres() = default;
    Parametres(std::initializer_list<QVariant> valeurs) : valeurs_(QVariantList(valeurs)) {}
    Parametres(const QVariantList& valeurs) : valeurs_(valeurs) {}
    Parametres(const Enregistrement& nommes) : valeurs_(nommes) {}

    const QVariantList* positionnels() const { return std::get_if<QVariantList>(&valeurs_); }
    const Enregistrement* nommes() const { return std::get_if<Enregistrement>(&valeurs_); }

private:
    std::variant<QVariantList, Enregistrement> valeurs_;
};

// Nom de table ou de colonne cité pour le SQL : entre guillemets doubles, ceux
// du nom doublés.
QString identifiant(const QString& nom);

// Une ligne de résultat, lisible par position ou par nom de colonne (sans égard
// à la casse), et convertible en enregistrement.
class Ligne {
public:
    Ligne() = default;
    Ligne(std::shared_ptr<const QStringList> colonnes, QVariantList valeurs);

    qsizetype taille() const { return valeurs_.size(); }
    const QStringList& colonnes() const;
    // Lève ErreurSqlite (SQLITE_RANGE) pour une position ou un nom inconnus.
    QVariant valeur(qsizetype position) const;
    QVariant valeur(const QString& colonne) const;
    QVariant operator[](int position) const { return valeur(position); }
    QVariant operator[](qsizetype position) const { return valeur(position); }
    QVariant operator[](const QString& colonne) const { return valeur(colonne); }
    QVariant operator[](const char* colonne) const { return valeur(QString::fromUtf8(colonne)); }
    const QVariantList& valeurs() const { return valeurs_; }
    Enregistrement enregistrement() const;

private:
    std::shared_ptr<const QStringList> colonnes_;
    QVariantList valeurs_;
};

namespace interne {
class CacheRequetes;
}

// Nombre d'instructions préparées qu'une connexion garde pour les reprendre.
inline constexpr int REQUETES_GARDEES_MAX = 256;

// Résultat d'une requête déjà exécutée : les lignes se lisent une à une.
// Une requête qui modifie la base a fait son effet dès executer(). Finie, en
// échec ou détruite, l'instruction retourne aussitôt à la connexion (remise à
// zéro, sans verrou de lecture gardé).
class Curseur {
public:
    Curseur(Curseur&&) noexcept;
    Curseur& operator=(Curseur&&) noexcept;
    ~Curseur();

    std::optional<Ligne> suivante();
    QList<Ligne> toutes();
    const QStringList& colonnes() const { return *colonnes_; }
    // Lignes touchées par un INSERT, UPDATE, DELETE ou REPLACE, -1 sinon.
    qint64 lignes_modifiees() const { return lignes_modifiees_; }
    // Rowid de la dernière ligne insérée sur la connexion après la requête.
    qint64 dernier_id() const { return dernier_id_; }

private:
    friend class Connexion;
    // Prend l'instruction sans la mener ; `cache` nul : finalisée à la fin,
    // sinon rendue sous le texte `sql`. `colonnes` : les noms lus à la
    // compilation numéro `repreparations`, repris s'il n'y en a pas eu d'autre.
    Curseur(sqlite3_stmt* requete, bool modifie, std::shared_ptr<interne::CacheRequetes> cache = {},
            QString sql = {}, std::shared_ptr<const QStringList> colonnes = {}, int repreparations = 0);
    // Premier pas, puis noms des colonnes (une instruction reprise peut avoir
    // été recompilée par ce pas) et lignes touchées.
    void demarrer();
    void avancer();
    void liberer() noexcept;

    sqlite3_stmt* requete_ = nullptr;
    std::shared_ptr<interne::CacheRequetes> cache_;
    QString sql_;
    std::shared_ptr<const QStringList> colonnes_;
    int repreparations_ = 0;
    bool modifie_ = false;
    bool ligne_prete_ = false;
    qint64 lignes_modifiees_ = -1;
    qint64 dernier_id_ = 0;
};

// Une connexion à un fichier de base, utilisée par le seul fil qui l'a ouverte.
// Elle garde les instructions SELECT, INSERT, UPDATE, DELETE, REPLACE, WITH et
// VALUES qu'elle a préparées (par texte SQL, REQUETES_GARDEES_MAX au plus, les
// moins récentes lâchées d'abord) pour les reprendre ; une instruction encore
// menée par un curseur n'est jamais reprise : la même requête lancée pendant
// ce temps a la sienne. Les autres (PRAGMA, ATTACH, CREATE...) sont préparées
// à chaque fois.
class Connexion {
public:
    enum class Mode { LectureEcriture, LectureSeule };

    // Ouvre (et crée en lecture-écriture) le fichier ; lève ErreurSqlite.
    explicit Connexion(const QString& chemin, Mode mode = Mode::LectureEcriture);
    ~Connexion();
    Connexion(const Connexion&) = delete;
    Connexion& operator=(const Connexion&) = delete;

    const QString& chemin() const { return chemin_; }
    bool ouverte() const { return base_ != nullptr; }
    sqlite3* poignee() const { return base_; }

    // Exécute une seule instruction.
    Curseur executer(const QString& sql, const Parametres& parametres = {});
    // Première ligne, ou rien.
    std::optional<Ligne> premiere_ligne(const QString& sql, const Parametres& parametres = {});
    QList<Ligne> lignes(const QString& sql, const Parametres& parametres = {});
    QList<Enregistrement> enregistrements(const QString& sql, const Parametres& parametres = {});
    // Première colonne de la première ligne ; valeur nulle sans ligne.
    QVariant valeur(const QString& sql, const Parametres& parametres = {});

    // Exécute les instructions du script une à une : dans la transaction en
    // cours s'il y en a une, sinon chacune prenant effet aussitôt.
    void executer_script(const QString& script);

    // Valide ou annule une transaction ouverte hors portée (BEGIN explicite) ;
    // sans transaction ouverte, ne font rien. Dans une portée ouverte, lèvent
    // (la portée décide seule).
    void valider();
    void annuler();
    bool en_transaction() const;

    // Nombre de lignes changées depuis l'ouverture (toutes requêtes confondues).
    qint64 changements_totaux() const;

    // Portées TransactionEcriture ouvertes sur cette connexion et pas encore
    // terminées.
    int portees_ouvertes() const { return portees_; }

    // Mène `action` une fois validé ce que les portées ouvertes écrivent :
    // aussitôt sans portée ouverte ; sinon juste après la validation de la
    // portée extérieure, et jamais quand la portée en cours annule. Sert aux
    // écritures d'une autre base qui suivent celle-ci.
    void apres_validation(std::function<void()> action);

    // Ferme la connexion (sans valider) ; sans effet si elle l'est déjà.
    void fermer();

private:
    friend class TransactionEcriture;
    friend class RequetePreparee;
    [[noreturn]] void lever() const;
    bool ecriture_refusee() const;
    void controler_ecriture(const char* sql) const;
    void controler_ecriture(const QString& sql) const;
    void refuser_dans_portee(const char* action) const;
    Curseur mener(Curseur curseur, const QString& sql, const Parametres& parametres);

    QString chemin_;
    sqlite3* base_ = nullptr;
    std::shared_ptr<interne::CacheRequetes> requetes_;
    int portees_ = 0;
    std::vector<std::function<void()>> apres_validation_;
};

// Une instruction préparée une fois et exécutée autant de fois qu'il faut,
// avec d'autres paramètres à chaque fois (liée, menée au bout, remise à zéro).
// Même règle des écritures hors portée que Connexion::executer.
class RequetePreparee {
public:
    RequetePreparee(Connexion& connexion, const QString& sql);
    ~RequetePreparee();
    RequetePreparee(const RequetePreparee&) = delete;
    RequetePreparee& operator=(const RequetePreparee&) = delete;

    // Exécute jusqu'au bout (les lignes rendues sont ignorées) ; rend le
    // nombre de lignes modifiées, -1 pour une instruction qui n'en modifie pas.
    qint64 executer(const Parametres& parametres = {});

private:
    Connexion& connexion_;
    sqlite3_stmt* requete_ = nullptr;
    bool modifie_ = false;
};

// Transaction d'une opération d'écriture qui peut en appeler d'autres.
// Hors transaction, elle commence par BEGIN IMMEDIATE : ce qu'elle lit avant
// d'écrire en fait partie, et l'attente d'un autre écrivain se fait là.
// Ouverte dans une transaction déjà en cours sur la connexion, elle s'y joint
// par un point de sauvegarde : seule la portée extérieure valide.
// Sans valider(), la sortie de portée annule ce que la portée a écrit (toute
// la transaction pour l'extérieure, le point de sauvegarde pour une intérieure)
// et ne lève jamais.
class TransactionEcriture {
public:
    explicit TransactionEcriture(Connexion& connexion);
    ~TransactionEcriture() noexcept;
    TransactionEcriture(const TransactionEcriture&) = delete;
    TransactionEcriture& operator=(const TransactionEcriture&) = delete;

    // Vrai pour la portée qui a ouvert la transaction et la validera.
    bool exterieure() const { return exterieure_; }

    // Fin heureuse de la portée : la portée extérieure valide (un échec annule
    // toute la transaction et lève), une portée intérieure libère son point de
    // sauvegarde. La sortie de portée ne fait alors plus rien.
    void valider();
    // Annule tout de suite ce que la portée a écrit ; une erreur de SQLite lève.
    void annuler();

private:
    void terminer();

    Connexion& connexion_;
    bool exterieure_;
    int profondeur_;
    std::size_t actions_a_l_entree_;
    bool terminee_ = false;
};

// Contrôle des écritures hors portée : actif, une écriture hors de toute
// transaction lève une ErreurSqlite qui cite son SQL ; inactif, elle prend
// effet aussitôt, sans garder de transaction ouverte. Actif par défaut dans
// une compilation de mise au point, et dans les exécutables de test.
void exiger_portees(bool actif);
bool portees_exigees();

// Vrai quand la base de `conn` a une table de ce nom (nom exact).
bool table_existe(Connexion& conn, const QString& nom);

// Version du schéma d'une base ouverte (la vivante comme un fichier de
// sauvegarde) : 0 sans table `parametres` (base neuve ou étrangère), 1 sans
// clé « version_schema » ou sans nombre lisible, sinon ce nombre (un réel
// tronqué, ou le texte d'un entier décimal).
int version_du_schema(Connexion& conn);

// Ouvre le fichier d'une base du programme avec ses réglages : clés étrangères,
// journal WAL, synchronisation complète, attente de 5000 ms sur un verrou.
// Un fichier qui n'est pas une base échoue ici, au premier accès.
std::unique_ptr<Connexion> ouvrir_base_reglee(const QString& chemin);

// Juste avant de fermer la connexion partagée d'une base du programme : valide
// une transaction ouverte hors portée, puis vide le journal WAL dans la base.
// Un échec de l'un ou de l'autre n'empêche pas la fermeture ; ne lève jamais.
void preparer_fermeture(Connexion& conn) noexcept;

// Copie en ligne de toute la base principale de `source` dans celle de
// `destination` (API de sauvegarde, toutes les pages en une étape). Tant que
// SQLite répond BUSY ou LOCKED, attend 250 ms et réessaie, jusqu'à
// `attente_max` ; au-delà, l'erreur BUSY ou LOCKED remonte. En cas d'échec,
// `destination` reste telle qu'avant et l'erreur porte son texte.
void copier_base(Connexion& source, Connexion& destination,
                 std::chrono::milliseconds attente_max = std::chrono::seconds(5));

// Attente sans fin de copier_base : réessayer tant que la base est occupée.
inline constexpr std::chrono::milliseconds SANS_LIMITE = std::chrono::milliseconds::max();

// Copie la base de `source`, ouverte et en service, dans un fichier autonome :
// valide d'abord la transaction de `source`, crée les dossiers manquants,
// remplace toute base à `destination`, laisse la copie en journal DELETE et
// efface ses fichiers -wal, -shm et -journal. La connexion sur la copie
// (attente de 5 s sur les verrous) est fermée aussi en cas d'échec.
// Rend `destination`.
QString copier_dans_fichier(Connexion& source, const QString& destination,
                            std::chrono::milliseconds attente_max = std::chrono::seconds(5));

// --- Fichiers de sauvegarde : ouverture, contrôle et restauration ---------------

// Connexion simple sur un fichier hors de la base vivante, par son chemin absolu
// (jamais lu comme une URI : un « ? » ou un « # » du nom ne désigne pas un autre
// fichier), avec une attente de 5 secondes sur les verrous.
std::unique_ptr<Connexion> ouvrir_fichier(const QString& chemin,
                                          Connexion::Mode mode = Connexion::Mode::LectureEcriture);

// Un fichier de sauvegarde contrôlé : la connexion en lecture seule sur lui
// quand il est accepté, sinon le message de refus (connexion nulle).
struct SauvegardeControlee {
    std::unique_ptr<Connexion> connexion;
    QString refus;
    QString detail;  // texte technique du refus, pour la trace
};

extern const QString MESSAGE_BASE_ENDOMMAGEE;

// Contrôle un fichier sans le modifier : fichier ordinaire (« Le fichier n'existe
// pas. »), ouvert en lecture seule (« Fichier illisible : » + texte de SQLite),
// lisible (« Ce fichier n'est pas une base SQLite. »), intègre (MESSAGE_BASE_ENDOMMAGEE,
// la première ligne du rapport de SQLite dans `detail`), portant chacune des
// `tables` (noms exacts ; sinon `refus_tables`). Une connexion refusée est déjà fermée.
SauvegardeControlee controler_sauvegarde(const QString& fichier, const QStringList& tables,
                                         const QString& refus_tables);

// Remplace le contenu de la base ouverte `cible` par celui du fichier, en une
// transaction d'écriture : valide d'abord `cible`, puis copie depuis une
// connexion en lecture seule sur le fichier. Quand cette copie échoue d'une
// erreur opérationnelle (sous WAL, des tailles de page différentes donnent
// READONLY), le fichier (avec son journal WAL s'il en a un) est copié dans un
// dossier temporaire « tavu_restauration_XXXXXX », reconstruit à la taille de
// page de `cible`, puis copié ; ce dossier disparaît dans tous les cas. Toute
// autre erreur remonte telle quelle ; après un échec, `cible` garde son contenu.
void copier_fichier_dans_base(const QString& fichier_source, Connexion& cible,
                              std::chrono::milliseconds attente_max = std::chrono::seconds(5));

// Vrai sur le fil principal du programme (celui qui a lancé le processus).
bool est_fil_principal();

// Empreinte de la connexion partagée d'une base : son numéro d'ouverture, les
// lignes changées par elle et « PRAGMA data_version » (qui bouge quand une
// autre connexion valide). Deux empreintes égales : rien n'a été écrit entre-temps.
struct EmpreinteConnexion {
    quint64 identite = 0;
    qint64 changements = 0;
    qint64 version_donnees = 0;
    friend bool operator==(const EmpreinteConnexion&, const EmpreinteConnexion&) = default;
};

// Connexions d'une base par fil : une connexion partagée pour le fil principal,
// une par autre fil, ouverte à la première demande et gardée par ce fil.
class ConnexionsParFil {
public:
    using Ouvreur = std::function<std::unique_ptr<Connexion>()>;

    explicit ConnexionsParFil(Ouvreur ouvrir);
    ~ConnexionsParFil();
    ConnexionsParFil(const ConnexionsParFil&) = delete;
    ConnexionsParFil& operator=(const ConnexionsParFil&) = delete;

    // La connexion du fil appelant ; une erreur d'ouverture remonte telle
    // quelle et rien n'est gardé.
    Connexion& connexion();

    // La connexion partagée du fil principal, nulle tant qu'elle n'est pas ouverte.
    Connexion* principale() const { return principale_.get(); }
    bool principale_ouverte() const { return principale_ != nullptr; }
    // Nombre d'ouvertures de la connexion partagée : deux ouvertures ne se
    // confondent jamais, même quand la nouvelle reprend l'adresse de l'ancienne.
    quint64 ouvertures_principale() const { return ouvertures_principale_; }
    // Empreinte de la connexion partagée, rien quand elle est fermée ; n'en
    // ouvre aucune. Lève ErreurSqlite quand la version ne se lit pas.
    std::optional<EmpreinteConnexion> empreinte_principale() const;

    // Ferme la connexion partagée après `avant` (une erreur de la fermeture
    // remonte et la laisse en place) ; sans effet si elle n'est pas ouverte.
    void fermer_principale(const std::function<void(Connexion&)>& avant = {});

    // Ferme la connexion propre au fil appelant (autre que le principal) et
    // vide sa place ; les erreurs de fermeture sont ignorées.
    void fermer_ce_fil();
    // Fin du programme, quand plus aucun autre fil n'écrit : ferme les
    // connexions encore ouvertes des autres fils, puis la partagée après
    // `avant` (la dernière fermeture vide le journal WAL dans la base).
    void fermer_tout(const std::function<void(Connexion&)>& avant = {});
    // Vrai quand le fil appelant a sa connexion ouverte (la partagée pour le
    // fil principal).
    bool ouverte_pour_ce_fil() const;

private:
    Ouvreur ouvrir_;
    std::unique_ptr<Connexion> principale_;
    quint64 ouvertures_principale_ = 0;
};

}  // namespace commun::sqlite
