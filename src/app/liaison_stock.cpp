// Lien des opérations client vers le stock : préparation de la base de stock,
// noms de ses dépôts et articles, mouvement lié de chaque opération.
#include "app/liaison_stock.h"

#include "commun/erreurs.h"
#include "commun/nombres.h"
#include "commun/texte.h"
#include "tavustock/base_donnees.h"
#include "tavustock/config.h"
#include "tavustock/depot.h"

#include <QFileInfo>

#include <cmath>
#include <mutex>

namespace app::liaison_stock {

namespace stock = tavustock::depot;

namespace {

// Fichier de la base de stock et ouverture de sa connexion partagée lors de
// la dernière préparation.
struct Marque {
    QString chemin;
    // An empty value makes _pret prepare the base again on each call, even when the path has not
    // changed.
    std::optional<quint64> connexion;
    bool operator==(const Marque&) const = default;
};

// Guards _deja_prepare and is held during the whole preparation, so a second thread waits for a
// ready base. It is not recursive: nothing called under it may call _pret again.
std::mutex _verrou_pret;
// Empty until a first preparation succeeds; an empty optional differs from every Marque, so the
// first call always prepares.
std::optional<Marque> _deja_prepare;

Marque marque_actuelle()
{
    return {tavustock::config::FICHIER_BASE(), tavustock::base_donnees::_identite_connexion()};
}

std::optional<Remplacant>& remplacant()
{
    static std::optional<Remplacant> r;
    return r;
}

QString champ(const Enregistrement& operation, const QString& colonne)
{
    return commun::texte_valeur(operation.valeur(colonne));
}

// Valeur absolue du métrage ; un texte se lit avec virgule ou point, un texte
// illisible est refusé.
double quantite_operation(const Valeur& metrage)
{
    switch (commun::genre(metrage)) {
    case commun::Genre::Nul:
        return 0.0;
    case commun::Genre::Entier:
    case commun::Genre::Reel:
        return std::fabs(metrage.toDouble());
    case commun::Genre::Texte: {
        QString t = commun::texte::nettoyer(metrage.toString());
        // Blank text counts as 0, like null, and is not refused.
        if (t.isEmpty())
            return 0.0;
        // A comma is always a decimal mark here: "1,234" is read as 1.234, not as 1234.
        t.replace(QLatin1Char(','), QLatin1Char('.'));
        if (const auto v = commun::nombres::lire_reel(t); v && std::isfinite(*v))
            return std::fabs(*v);
        break;
    }
    default:
        break;
    }
    // Reached by unreadable or non-finite text and by the other kinds of value. Returning 0
    // instead would ask for the linked movement to be removed.
    throw commun::ErreurValeur(QStringLiteral("Quantité illisible pour le stock : « ") +
                               commun::texte_valeur(metrage) + QStringLiteral(" »."));
}

QString libelle(const QString& type_operation, const QString& client_nom, const QString& numero_bl)
{
    // Any type other than the avoir marchandise gets the delivery wording. Client and BL are added
    // only when filled, for example "Livraison TavuClient — Client A — BL n° 12".
    QString texte = type_operation == config::TYPE_AVOIR_MARCHANDISE
                        ? QStringLiteral("Retour TavuClient (avoir marchandise)")
                        : QStringLiteral("Livraison TavuClient");
    if (!client_nom.isEmpty())
        texte += QStringLiteral(" — ") + client_nom;
    if (!numero_bl.isEmpty())
        texte += QStringLiteral(" — BL n° ") + numero_bl;
    return texte;
}

std::optional<qint64> id_de(const std::optional<Enregistrement>& ligne)
{
    if (!ligne)
        return std::nullopt;
    return ligne->valeur(QStringLiteral("id")).toLongLong();
}

QStringList noms(const QList<Enregistrement>& lignes)
{
    QStringList resultat;
    for (const Enregistrement& ligne : lignes)
        resultat.append(ligne.valeur(QStringLiteral("nom")).toString());
    return resultat;
}

}  // namespace

// The sole key between an operation and its movement, such as "tavuclient:42". Writing, removal
// and the checks all go through it, so a changed format would no longer find the movements already
// stored.
QString _ref(qint64 operation_id) { return PREFIXE_REF + QString::number(operation_id); }

bool _pret()
{
    std::lock_guard<std::mutex> garde(_verrou_pret);
    // Le fichier est testé, jamais ouvert : sans lui, rien n'est créé.
    if (!QFileInfo(tavustock::config::FICHIER_BASE()).isFile())
        return false;
    const Marque marque = marque_actuelle();
    // Prepares when no shared connection is open, or when the path or the connection differs from
    // the last preparation.
    if (!marque.connexion || _deja_prepare != marque) {
        tavustock::base_donnees::initialiser();
        // The mark is read again because the preparation may itself open the connection; keeping
        // the earlier mark would make the next call prepare once more. If initialiser throws, this
        // line is skipped and the next call retries.
        _deja_prepare = marque_actuelle();
    }
    return true;
}

QStringList emplacements()
{
    if (!_pret())
        return {};
    return noms(stock::lister_depots(true));
}

QStringList articles()
{
    if (!_pret())
        return {};
    return noms(stock::lister_articles(true));
}

std::optional<QString> unite_article(const QString& article)
{
    // _pret runs first, so a preparation error surfaces even for a blank name.
    if (!_pret() || commun::texte::nettoyer(article).isEmpty())
        return std::nullopt;
    const auto ligne = stock::article_par_nom(article);
    if (!ligne)
        return std::nullopt;
    return ligne->valeur(QStringLiteral("unite")).toString();
}

QString libelle_quantite(const QString& article, const QString& defaut)
{
    const std::optional<QString> unite = unite_article(article);
    if (unite == tavustock::config::UNITE_METRE)
        return QStringLiteral("Métrage");
    if (unite == tavustock::config::UNITE_QUANTITE)
        return QStringLiteral("Quantité");
    return defaut;
}

Cibles _cibles(const QString& article, const QString& source)
{
    // Does not call _pret: the caller must have done so. The two searches are independent, so one
    // may succeed without the other.
    Cibles cibles;
    if (!commun::texte::nettoyer(article).isEmpty())
        cibles.article = stock::article_par_nom(article);
    if (!commun::texte::nettoyer(source).isEmpty())
        cibles.depot = stock::depot_par_nom(source);
    return cibles;
}

LienVoulu _lien_voulu(const Enregistrement& operation)
{
    LienVoulu lien;
    const QString type = champ(operation, config::CHAMP_TYPE_OPERATION);
    lien.type_operation = type.isEmpty() ? config::TYPE_LIVRAISON : type;
    lien.article = champ(operation, config::CHAMP_ARTICLE);
    const QString source = champ(operation, config::CHAMP_SOURCE);
    // The test uses the raw type, not the default set above: an operation without a type is
    // labelled as a delivery but leaves the stock alone.
    const bool actif = (type == config::TYPE_LIVRAISON || type == config::TYPE_AVOIR_MARCHANDISE) &&
                       !source.isEmpty() && !lien.article.isEmpty();
    if (actif) {
        lien.source = source;
        // Kept unread, so an unreadable metrage throws in quantite() and only for an operation
        // that touches the stock.
        lien.metrage = operation.valeur(config::CHAMP_METRAGE);
    }
    return lien;
}

double LienVoulu::quantite() const { return source.isEmpty() ? 0.0 : quantite_operation(metrage); }

QString _type_mouvement(const QString& type_operation)
{
    return type_operation == config::TYPE_AVOIR_MARCHANDISE ? tavustock::config::MOUVEMENT_ENTREE
                                                           : tavustock::config::MOUVEMENT_SORTIE;
}

void _installer_remplacant(std::optional<Remplacant> r) { remplacant() = std::move(r); }

bool synchroniser_livraison(qint64 operation_id, const QString& article, const QString& source, double quantite,
                            const QString& date_iso, const QString& client_nom, const QString& numero_bl,
                            bool nouveau, const QString& type_operation)
{
    // Each function is tested separately: a replacement that sets only one leaves the other to the
    // real link. Coming before _pret, it needs no stock file.
    if (remplacant() && remplacant()->synchroniser)
        return remplacant()->synchroniser(operation_id, article, source, quantite, date_iso, client_nom, numero_bl,
                                          nouveau, type_operation);
    if (!_pret())
        return false;
    const Cibles cibles = _cibles(article, source);
    // Article ou dépôt inconnus du stock : le mouvement lié n'a pas lieu d'être.
    const double q = cibles.article && cibles.depot ? quantite : 0.0;
    // Called even with a quantity of 0 or missing ids, since that is how a movement left by an
    // earlier state of the operation gets removed. Returning early would leave it in the stock.
    stock::synchroniser_mouvement_lie(_ref(operation_id), _type_mouvement(type_operation), id_de(cibles.article),
                                      id_de(cibles.depot), q, date_iso,
                                      libelle(type_operation, client_nom, numero_bl), nouveau);
    // True means that the stock is in use and the call succeeded, not that a movement exists.
    return true;
}

bool retirer_livraison(qint64 operation_id)
{
    if (remplacant() && remplacant()->retirer)
        return remplacant()->retirer(operation_id);
    if (!_pret())
        return false;
    stock::retirer_sortie_liee(_ref(operation_id));
    return true;
}

}  // namespace app::liaison_stock
