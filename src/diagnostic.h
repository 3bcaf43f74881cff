#pragma once

#include <QString>

#include <chrono>
#include <cstddef>
#include <exception>
#include <tuple>
#include <type_traits>
#include <utility>

// Diagnostics du processus : journal de traces du démarrage, journal des
// plantages (piles de tous les fils), journal des erreurs de démarrage et
// rapport des erreurs imprévues. Rien ici ne lève vers l'appelant.
namespace diagnostic {

// --- Dossiers et fichiers ----------------------------------------------------

// Dossier des diagnostics : le dossier commun « Tavu » de la machine.
QString dossier_diagnostic();
// Dossier de secours : TEMP, sinon TMPDIR, sinon le dossier courant ("").
QString dossier_temporaire();

inline const QString FICHIER_TRACE = QStringLiteral("tavu_trace.log");
inline const QString FICHIER_PLANTAGE = QStringLiteral("tavu_plantage.log");
inline const QString FICHIER_DEMARRAGE = QStringLiteral("tavu_demarrage.log");
inline const QString FICHIER_ERREURS = QStringLiteral("erreurs.log");
// Au-delà de cette taille, le journal de traces repart d'un fichier vide.
inline constexpr qint64 TAILLE_MAX_TRACE = 200000;

// Heure locale « AAAA-MM-JJ HH:MM:SS » des journaux.
QString horodatage();

// --- Démarrage du processus -----------------------------------------------------

// Rouvre sur /dev/null la sortie ou l'erreur standard fermée, pour qu'aucun
// fichier ouvert plus tard ne prenne leur place. Le terminal de lancement,
// s'il y en a un, est gardé : les traces s'y affichent.
void _ouvrir_flux_manquants();

// Une ligne « heure  message » au journal de traces, et « [Tavu] ligne » sur la
// sortie standard. Sans `creer_dossier`, un dossier « Tavu » absent n'est pas
// créé : la ligne va au dossier temporaire. Sûr depuis tout fil ; ne lève jamais.
void _trace(const QString& message, bool creer_dossier = true);

// Repère du démarrage au journal de traces : « demarrage +N ms : etape », N
// compté depuis l'initialisation du programme, juste avant main. Ne lève jamais.
void marquer_demarrage(const QString& etape);
// Repère de la première fenêtre affichée, que les mesures du démarrage attendent.
inline const QString ETAPE_PREMIERE_FENETRE = QStringLiteral("premiere fenetre affichee");

// Ajoute une ligne déjà formée (fin de ligne comprise) au journal de traces du
// dossier des diagnostics, sans dossier de secours ni écho, sans suivre un lien
// symbolique à la place du fichier ; faux quand la ligne est perdue. Ne lève jamais.
bool ajouter_ligne_trace(const QByteArray& ligne);

// Ce que _fin_diagnostic doit remettre en place.
struct Origine {
    bool tracage_avant = false;
};

inline constexpr std::chrono::milliseconds DELAI_BLOCAGE = std::chrono::seconds(45);

// Ouvre le journal des plantages (en-tête « lancement »), installe le
// gestionnaire de plantage, arme le relevé des piles unique après `delai` et
// commence le traçage des chargements.
Origine _activer_diagnostic(std::chrono::milliseconds delai = DELAI_BLOCAGE);
// Arrête le traçage des chargements et annule le relevé en attente.
void _fin_diagnostic(const Origine& origine);

// Étape de chargement nommée (« app.base_donnees ») : tracée « chargement : »
// une seule fois, pendant le traçage, si son premier segment est suivi.
void tracer_chargement(const QString& nom);

// Ordre du lanceur : flux manquants, « === lancement de Tavu === », puis
// _activer_diagnostic.
Origine preparer_processus(std::chrono::milliseconds delai = DELAI_BLOCAGE);

// Ajoute l'entrée au journal des erreurs de démarrage (diagnostics, dossier
// temporaire, dossier courant) ; rend le chemin écrit, vide si aucun.
QString ecrire_journal_demarrage(const QString& detail);

// --- Erreurs imprévues ---------------------------------------------------------

// Rapport complet d'une exception : type démêlé, message et pile.
struct RapportErreur {
    QString type;
    QString message;
    QString pile;
    // Pile, puis « type : message ».
    QString texte() const;
};

RapportErreur rapport_exception(std::exception_ptr erreur);

// Chemin de « erreurs.log » dans le dossier de données du client.
QString chemin_journal_erreurs();

// Gestionnaire des erreurs imprévues : entrée dans « erreurs.log », puis la
// boîte critique quand l'application graphique existe, sinon l'erreur standard.
void _signaler_erreur(const QString& type_erreur, const QString& erreur, const QString& trace);
void signaler_exception(std::exception_ptr erreur);

// Boîte critique (titre, texte) fournie par la couche des écrans.
using BoiteCritique = void (*)(const QString& titre, const QString& texte);
void definir_boite_critique(BoiteCritique boite);

// Fait de _signaler_erreur le dernier recours des exceptions que rien n'attrape
// (std::terminate) : l'erreur est rapportée, puis le processus s'arrête.
void installer_gestionnaire_erreurs();

// Exécute `f` ; une exception qui en sort est signalée et ne va pas plus loin.
// À employer dans les slots, minuteries et gestionnaires d'événements.
template <class F>
void garder(F&& f) noexcept
{
    try {
        std::forward<F>(f)();
    } catch (...) {
        signaler_exception(std::current_exception());
    }
}

namespace detail {

template <class F, class Tuple, class Suite>
struct AppelablePrefixe;
template <class F, class Tuple, std::size_t... I>
struct AppelablePrefixe<F, Tuple, std::index_sequence<I...>>
    : std::is_invocable<F&, std::tuple_element_t<I, Tuple>...> {};

// Appelle `f` avec les premiers arguments qu'il accepte (un signal Qt en passe
// parfois plus que le rappel n'en prend).
template <std::size_t N, class F, class Tuple>
void appeler_prefixe(F& f, Tuple& arguments)
{
    if constexpr (AppelablePrefixe<F, Tuple, std::make_index_sequence<N>>::value) {
        [&]<std::size_t... I>(std::index_sequence<I...>) {
            f(std::get<I>(std::move(arguments))...);
        }(std::make_index_sequence<N>{});
    } else {
        static_assert(N > 0, "rappel impossible à appeler avec ces arguments");
        if constexpr (N > 0)
            appeler_prefixe<N - 1>(f, arguments);
    }
}

}  // namespace detail

// Le rappel `f` enveloppé dans garder (pour connect et QTimer::singleShot).
template <class F>
auto garde(F f)
{
    return [f = std::move(f)](auto&&... arguments) mutable {
        garder([&] {
            auto paquet = std::forward_as_tuple(std::forward<decltype(arguments)>(arguments)...);
            detail::appeler_prefixe<sizeof...(arguments)>(f, paquet);
        });
    };
}

}  // namespace diagnostic
