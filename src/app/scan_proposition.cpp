// Le client qui a remis un document scanné : règles de la plus sûre à la moins
// sûre, la première qui décide l'emporte.
#include "app/scan.h"
#include "app/scan_interne.h"

#include "app/base_donnees.h"
#include "app/config.h"
#include "app/depot_clients.h"
#include "app/depot_soldes.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <set>

namespace app::scan {

namespace {

// Finds which client handed over a scanned document by trying rules in a fixed order; the first
// that decides returns at once. Explicit choices come first, then remembered links, then an equal
// name, an equal amount and a resembling name. Only the explicit choices are marked as sure, and
// each proposal carries the reason shown for it. The name and amount rules stay silent when
// several clients fit, which lets the next rule try. The resemblance score comes from Comparaison,
// which adds up the characters two texts share in ordered blocks.
constexpr double SEUIL_NOM = 0.86;
// The best score must also lead the second by this much. Scores of 0.95 and 0.90 both pass the
// threshold, but the lead is only 0.05, so nobody is proposed.
constexpr double AVANCE_NOM = 0.08;

// A run of taille characters equal in a from i and in b from j. A taille of 0 means that the
// search found nothing.
struct Bloc {
    qsizetype i = 0;
    qsizetype j = 0;
    qsizetype taille = 0;
};

// Comparaison de deux suites de caractères à la façon de Ratcliff et
// Obershelp : plus long bloc commun (le premier dans a, puis dans b), puis de
// même à sa gauche et à sa droite.
class Comparaison {
public:
    Comparaison(const QString& a, const QString& b, bool rebut) : a_(a), b_(b)
    {
        // Indexes are appended in ascending order for each character; plus_long depends on that
        // order to stop at the first index past its range.
        for (qsizetype j = 0; j < b_.size(); ++j)
            positions_[b_[j]].append(j);
        if (rebut && b_.size() >= 200) {
            // For a text b of 250 characters the limit is 250 / 100 + 1 = 3, so a character found
            // 4 times or more loses its entry. It can no longer seed a block, though the extension
            // loops of plus_long may still take it in.
            const qsizetype limite = b_.size() / 100 + 1;
            for (auto it = positions_.begin(); it != positions_.end();)
                it = it->size() > limite ? positions_.erase(it) : std::next(it);
        }
    }

    qsizetype caracteres_communs() const
    {
        qsizetype total = 0;
        // A stack of ranges {alo, ahi, blo, bhi} replaces recursion. The order in which the ranges
        // are handled does not change the sum.
        QList<std::array<qsizetype, 4>> pile{{0, a_.size(), 0, b_.size()}};
        while (!pile.isEmpty()) {
            const auto [alo, ahi, blo, bhi] = pile.takeLast();
            const Bloc m = plus_long(alo, ahi, blo, bhi);
            if (m.taille == 0)
                continue;
            total += m.taille;
            // A side is searched only if both texts still have characters there; with one of them
            // empty nothing can be in common.
            if (alo < m.i && blo < m.j)
                pile.append({alo, m.i, blo, m.j});
            if (m.i + m.taille < ahi && m.j + m.taille < bhi)
                pile.append({m.i + m.taille, ahi, m.j + m.taille, bhi});
        }
        return total;
    }

private:
    Bloc plus_long(qsizetype alo, qsizetype ahi, qsizetype blo, qsizetype bhi) const
    {
        Bloc meilleur{alo, blo, 0};
        // longueurs[j] is the length of the common run that ends at b[j] and at the previous
        // character of a. A single row is enough, because a run only grows from the row just
        // before it.
        QHash<qsizetype, qsizetype> longueurs;
        for (qsizetype i = alo; i < ahi; ++i) {
            QHash<qsizetype, qsizetype> nouvelles;
            const auto p = positions_.constFind(a_[i]);
            if (p != positions_.cend()) {
                for (const qsizetype j : *p) {
                    if (j < blo)
                        continue;
                    if (j >= bhi)
                        break;
                    const qsizetype k = longueurs.value(j - 1, 0) + 1;
                    nouvelles.insert(j, k);
                    // The strict comparison keeps the first block found among those of equal
                    // length, hence the earliest in a, then in b.
                    if (k > meilleur.taille)
                        meilleur = {i - k + 1, j - k + 1, k};
                }
            }
            longueurs = std::move(nouvelles);
        }
        // Les caractères écartés comme trop fréquents prolongent le bloc trouvé.
        while (meilleur.i > alo && meilleur.j > blo && a_[meilleur.i - 1] == b_[meilleur.j - 1]) {
            --meilleur.i;
            --meilleur.j;
            ++meilleur.taille;
        }
        // The extension stops at ahi and bhi, so a block cannot overlap one that was already
        // counted outside this range.
        while (meilleur.i + meilleur.taille < ahi && meilleur.j + meilleur.taille < bhi
               && a_[meilleur.i + meilleur.taille] == b_[meilleur.j + meilleur.taille])
            ++meilleur.taille;
        return meilleur;
    }

    // Only references are kept: both texts must outlive the object, as they do in _ressemblance,
    // where it lasts for one expression.
    const QString& a_;
    const QString& b_;
    QHash<QChar, QList<qsizetype>> positions_;
};

QString nom_normalise(const commun::Enregistrement& client)
{
    return normaliser(client.valeur(QStringLiteral("nom")));
}

qint64 id_de(const commun::Enregistrement& client)
{
    return client.valeur(QStringLiteral("id")).toLongLong();
}

PropositionClient proposition(const commun::Enregistrement& client, const QString& raison, bool sur = false)
{
    return {id_de(client), raison, sur};
}

std::optional<PropositionClient> par_montant(const Champs& champs)
{
    const commun::Valeur montant = champs.valeur(QStringLiteral("montant_chiffres"));
    if (!_est_nombre(montant) || montant.toDouble() <= 0.0)
        return std::nullopt;
    // A set of clients, not of matches: a delivery note and a balance of the same client with the
    // same amount still point to one client. Two different clients make the rule give up.
    std::set<qint64> clients;
    QString premier;
    for (const MontantClient& m : _montants_des_clients()) {
        // Half a cent of tolerance absorbs the rounding of sums of doubles, while amounts one cent
        // apart stay distinct.
        if (std::fabs(m.montant - montant.toDouble()) < 0.005) {
            if (clients.empty())
                premier = m.libelle;
            clients.insert(m.client_id);
        }
    }
    if (clients.size() != 1)
        return std::nullopt;
    return PropositionClient{*clients.begin(), QStringLiteral("Même montant que ") + premier, false};
}

std::optional<PropositionClient> par_ressemblance(const QList<commun::Enregistrement>& actifs,
                                                  const QString& ecrit_normalise, const QString& ecrit)
{
    QList<std::pair<double, qint64>> scores;
    const QString coeur_ecrit = _coeur(ecrit_normalise);
    // The client's name is the first text and the written name the second. The order matters, as
    // the discarding of frequent characters looks at the second text only.
    for (const commun::Enregistrement& c : actifs)
        scores.append({_ressemblance(_coeur(nom_normalise(c)), coeur_ecrit, true), id_de(c)});
    // Best score first. Two clients with equal scores have a lead of 0 and are turned down by the
    // test on AVANCE_NOM.
    std::sort(scores.begin(), scores.end(), std::greater<>());
    if (scores.isEmpty() || scores[0].first < SEUIL_NOM)
        return std::nullopt;
    if (scores.size() > 1 && scores[0].first - scores[1].first < AVANCE_NOM)
        return std::nullopt;
    return PropositionClient{scores[0].second, QStringLiteral("Nom ressemblant à « ") + ecrit + QStringLiteral(" »"),
                             false};
}

}  // namespace

double _ressemblance(const QString& a, const QString& b, bool rebut)
{
    const qsizetype total = a.size() + b.size();
    // Two empty texts count as identical, which also avoids dividing by zero.
    if (total == 0)
        return 1.0;
    // Example: "abxcd" and "abcd" share "ab", then "cd" to its right, so 4 characters out of 5 + 4
    // give 8 / 9, about 0.89.
    return 2.0 * double(Comparaison(a, b, rebut).caracteres_communs()) / double(total);
}

std::optional<commun::Enregistrement> _client_actif_par_uid(const QString& uid)
{
    // An empty uid is the usual "no choice" case, so proposer_client can pass its values without
    // testing them first.
    if (uid.isEmpty())
        return std::nullopt;
    std::optional<commun::Enregistrement> client = depot::client_par_uid(uid);
    if (!client || client->valeur(QStringLiteral("actif")).toLongLong() == 0)
        return std::nullopt;
    return client;
}

QList<MontantClient> _montants_des_clients()
{
    QList<MontantClient> resultat;
    // The lines of one delivery note are added up per client and number: lines of 400 and 600
    // under one number give a single amount of 1000.
    for (const commun::sqlite::Ligne& l : base_donnees::connexion().lignes(
             QStringLiteral("SELECT o.client_id AS client_id, o.numero_bl AS numero_bl, "
                            "SUM(o.montant_livraison) AS total FROM operations o "
                            "JOIN clients c ON c.id = o.client_id "
                            "WHERE o.type_operation = ? AND TRIM(o.numero_bl) <> '' AND c.actif = 1 "
                            "GROUP BY o.client_id, o.numero_bl"),
             {config::TYPE_LIVRAISON})) {
        if (l["total"].isNull() || l["total"].toDouble() == 0.0)
            continue;
        resultat.append({l["client_id"].toLongLong(), QStringLiteral("BL n° ") + l["numero_bl"].toString(),
                         l["total"].toDouble()});
    }
    // Balances come after the delivery notes, so when both match, par_montant quotes the note in
    // its reason. A zero or negative balance is left out.
    for (const auto& [client_id, resume] : depot::resume_clients())
        if (resume.solde_client > 0.0)
            resultat.append({client_id, QStringLiteral("son solde"), resume.solde_client});
    return resultat;
}

PropositionClient proposer_client(const QString& document, const Champs& champs,
                                  std::optional<qint64> attente_client_id, const QString& client_tel_uid)
{
    // An id of 0 counts as no choice, and an id that finds no client lets the following rules go
    // on.
    if (attente_client_id && *attente_client_id != 0)
        if (const auto client = depot::obtenir_client(*attente_client_id))
            return proposition(*client, QStringLiteral("Choisi sur le PC (fiche client)"), true);
    if (const auto client = _client_actif_par_uid(client_tel_uid))
        return proposition(*client, QStringLiteral("Choisi sur le téléphone"), true);
    if (const auto client = _client_actif_par_uid(_rappel(QStringLiteral("compte"), cle_compte(champs))))
        return proposition(*client, QStringLiteral("Reconnu par son n° de compte (déjà scanné)"));

    const QString ecrit = nom_sur_document(document, champs);
    const QString ecrit_normalise = normaliser(ecrit);
    if (const auto client = _client_actif_par_uid(_rappel(QStringLiteral("nom"), ecrit_normalise)))
        return proposition(*client,
                           QStringLiteral("« ") + ecrit + QStringLiteral(" » a déjà été rattaché à ce client"));

    // This list must stay alive and unchanged while memes is in use, since memes holds pointers to
    // its elements.
    const QList<commun::Enregistrement> actifs = depot::lister_clients();
    if (!ecrit_normalise.isEmpty()) {
        const QString coeur_ecrit = _coeur(ecrit_normalise);
        QList<const commun::Enregistrement*> memes;
        for (const commun::Enregistrement& c : actifs) {
            const QString nom = nom_normalise(c);
            if (nom == ecrit_normalise || _coeur(nom) == coeur_ecrit)
                memes.append(&c);
        }
        // Two clients with the same name are not told apart here; the amount may still decide
        // between them.
        if (memes.size() == 1)
            return proposition(*memes[0], QStringLiteral("Même nom que sur le document"));
    }
    // A delivery note skips the amount rule and goes straight on to the resemblance.
    if (document == u"cheque" || document == u"effet")
        if (const auto p = par_montant(champs))
            return *p;
    if (!ecrit_normalise.isEmpty())
        if (const auto p = par_ressemblance(actifs, ecrit_normalise, ecrit))
            return *p;
    return {};
}

}  // namespace app::scan
