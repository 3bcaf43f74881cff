// Échanges des tables de la base de stock avec le poste principal : dépôts,
// articles, puis mouvements avec le stock qui les suit.
#include "sync_moteur.h"

#include "commun/texte.h"
#include "tavustock/base_donnees.h"
#include "tavustock/depot.h"

#include <QDateTime>
#include <QHash>

#include <optional>

namespace sync_moteur {

namespace {

namespace stock = tavustock::depot;

// Exchanges depots, articles and stock movements with the main post, matching rows by uid and
// letting the later modifie_le win. Depots and articles share one routine driven by a TableStock
// description; movements have their own push and pull because they point to an article and a
// depot, whose local ids are translated to uids on the way out and back on the way in. Each
// exchange lists the remote rows once, pushes against that list, then pulls from it. Depots and
// articles have to be pulled before movements, since a new movement whose parents are unknown here
// is skipped. Results and failures gather in the shared ResumeSynchronisation.
const QString UID = QStringLiteral("uid");
const QString MODIFIE_LE = QStringLiteral("modifie_le");
const QString SUPPRIME_LE = QStringLiteral("supprime_le");
const QString REF_EXTERNE = QStringLiteral("ref_externe");
const QString ARTICLE_UID = QStringLiteral("article_uid");
const QString DEPOT_UID = QStringLiteral("depot_uid");
const QString MOUVEMENTS = QStringLiteral("mouvements");

// Au-delà, les mouvements les plus anciens ne sont pas lus.
constexpr int LIMITE_MOUVEMENTS = 1000000;

QString texte(const Enregistrement& ligne, const QString& champ)
{
    return commun::texte_valeur(ligne.valeur(champ));
}

qint64 id_de(const Enregistrement& ligne) { return ligne.valeur(QStringLiteral("id")).toLongLong(); }

// Uid -> enregistrement ; le dernier d'un même uid l'emporte.
QHash<QString, Enregistrement> par_uid(const QList<Enregistrement>& lignes)
{
    QHash<QString, Enregistrement> index;
    for (const Enregistrement& ligne : lignes) {
        const QString uid = texte(ligne, UID);
        // Rows without a uid cannot be matched, so they stay out of the index.
        if (!uid.isEmpty())
            index.insert(uid, ligne);
    }
    return index;
}

// Un horodatage « AAAA-MM-JJ HH:MM:SS » ou « AAAA-MM-JJTHH:MM:SS » ; rien sinon.
std::optional<QDateTime> lire_horodatage(QString texte_date)
{
    texte_date = commun::texte::nettoyer(texte_date);
    // Index 10 is the separator after the ten characters of the date; the size test keeps the
    // access within the string.
    if (texte_date.size() > 10 && texte_date[10] == QLatin1Char('T'))
        texte_date[10] = QLatin1Char(' ');
    // The whole text has to fit this pattern: a date alone, or a time followed by fractions or a
    // zone, gives no timestamp.
    const QDateTime moment = QDateTime::fromString(texte_date, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!moment.isValid())
        return std::nullopt;
    return moment;
}

// La ligne locale a changé depuis le dernier tirage complet ; sans repère
// lisible, tout écrasement compte.
bool change_depuis(const QString& repere, const QString& modifie_le_local)
{
    const std::optional<QDateTime> fin_tirage = lire_horodatage(repere);
    if (!fin_tirage)
        return true;
    const std::optional<QDateTime> local = lire_horodatage(modifie_le_local);
    // An unreadable local date counts as unchanged, unlike an unreadable marker. The comparison is
    // strict: with a marker at 10:00:00, a row dated 10:00:00 is unchanged and one dated 10:00:01
    // has changed.
    return local && *local > *fin_tirage;
}

// Ce qui distingue l'échange des dépôts de celui des articles.
struct TableStock {
    QString table;
    // Name of the stock parameter that keeps the time of the last pull; synchroniser_table reads
    // it before pulling and rewrites it afterwards.
    QString cle_repere;
    QString libelle;  // « dépôt », « article »
    QList<Enregistrement> (*lister)();
    std::optional<Enregistrement> (*par_uid)(const QString&);
    qint64 (*inserer)(const Enregistrement&);
    // Takes the local id first, as the id of the main post means nothing in this database.
    void (*ecraser)(qint64, const Enregistrement&);
    // Pointers to members let the shared routine raise the depot or the article counters of
    // whichever summary it is given.
    int ResumeSynchronisation::*envoyes;
    int ResumeSynchronisation::*recus;
};

void synchroniser_table(const SessionPartagee& session, ResumeSynchronisation& resume, const TableStock& t)
{
    const QList<Enregistrement> recus = _lister(session, t.table);
    const QHash<QString, Enregistrement> recus_par_uid = par_uid(recus);

    for (const Enregistrement& ligne : t.lister()) {
        const QString uid = texte(ligne, UID);
        if (uid.isEmpty())
            continue;
        const auto distant = recus_par_uid.constFind(uid);
        // The dates are compared as text, which follows time only while both sides write them in
        // the same format. A row missing from the main post goes out whatever its date; on equal
        // dates nothing is sent.
        if (distant != recus_par_uid.cend() && texte(*distant, MODIFIE_LE) >= texte(ligne, MODIFIE_LE))
            continue;
        if (!_modifiable(session, t.table))
            continue;
        // Counted only once _envoyer reports success; it also receives the summary.
        if (_envoyer(session, t.table, _enregistrement_pousse(t.table, ligne), resume))
            ++(resume.*t.envoyes);
    }

    // Read before the pull, because conflicts are judged against the end of the previous one and
    // the parameter is rewritten below.
    const QString repere = stock::parametre(t.cle_repere, QString());
    for (const Enregistrement& recu : recus) {
        const QString uid = texte(recu, UID);
        if (uid.isEmpty())
            continue;
        // Looked up again for each received row rather than taken from the list used for the push,
        // so a uid received twice finds the row its first occurrence inserted.
        const std::optional<Enregistrement> local = t.par_uid(uid);
        const Enregistrement upsert = *_enregistrement_upsert(t.table, recu);
        const QString description = t.libelle + QStringLiteral(" « ") + texte(recu, QStringLiteral("nom")) +
                                    QStringLiteral(" »");
        if (!local) {
            if (_appliquer(resume, description, [&] { t.inserer(upsert); }))
                ++(resume.*t.recus);
            continue;
        }
        // Strictly newer is required. Together with the >= of the push, equal dates move nothing
        // in either direction, so two posts holding the same version do not keep exchanging it.
        if (texte(recu, MODIFIE_LE) <= texte(*local, MODIFIE_LE))
            continue;
        // Un nom déjà pris ici par une autre ligne reste en anomalie : la passe
        // continue avec les tables suivantes.
        if (!_appliquer(resume, description, [&] { t.ecraser(id_de(*local), upsert); }))
            continue;
        // Reached only after a successful overwrite. With a marker at 10:00, a local row changed
        // at 10:05 and a received one at 10:07, the local change is replaced and counted as a
        // conflict; a local row dated 09:50 is replaced without one.
        if (change_depuis(repere, texte(*local, MODIFIE_LE)))
            ++resume.conflits;
        ++(resume.*t.recus);
    }
    // Written after the loop, including when _appliquer returned false for some rows; an exception
    // that leaves the loop keeps the old marker.
    stock::definir_parametre(t.cle_repere, _maintenant());
}

// Fixes the argument of the listing so that it fits the parameterless lister pointer of
// TableStock.
QList<Enregistrement> tous_les_depots() { return stock::lister_depots(false); }
QList<Enregistrement> tous_les_articles() { return stock::lister_articles(false); }

// --- mouvements ---

bool est_lie(const Enregistrement& recu)
{
    const commun::Valeur lie = recu.valeur(QStringLiteral("lie_tavuclient"));
    // A null or false value means an ordinary movement, and so does a field that reads as null.
    return !commun::est_nul(lie) && !commun::est_faux(lie);
}

// Enlève les copies ordinaires des mouvements liés du principal ; rend les uid
// retirés.
QSet<QString> retirer_copies_ordinaires(const QList<Enregistrement>& lies,
                                        const QHash<QString, Enregistrement>& locaux_par_uid,
                                        ResumeSynchronisation& resume)
{
    QSet<QString> retires;
    for (const Enregistrement& lie : lies) {
        const QString uid = texte(lie, UID);
        const auto local = locaux_par_uid.constFind(uid);
        // A local row that carries a ref_externe is not an ordinary copy and stays.
        if (uid.isEmpty() || local == locaux_par_uid.cend() || !texte(*local, REF_EXTERNE).isEmpty())
            continue;
        if (stock::retirer_doublon_mouvement(id_de(*local))) {
            retires.insert(uid);
            ++resume.mouvements_recus;
        }
    }
    return retires;
}

void pousser_mouvements(const SessionPartagee& session, ResumeSynchronisation& resume,
                        const QList<Enregistrement>& locaux, const QHash<QString, Enregistrement>& recus_par_uid)
{
    for (const Enregistrement& mouvement : locaux) {
        const QString uid = texte(mouvement, UID);
        // Movements with a ref_externe are not pushed from here; only ordinary ones with a uid go
        // out.
        if (uid.isEmpty() || !texte(mouvement, REF_EXTERNE).isEmpty())
            continue;
        if (!_modifiable(session, MOUVEMENTS))
            continue;
        const auto distant = recus_par_uid.constFind(uid);
        if (distant != recus_par_uid.cend() && texte(*distant, MODIFIE_LE) >= texte(mouvement, MODIFIE_LE))
            continue;
        const auto article = stock::obtenir_article(mouvement.valeur(QStringLiteral("article_id")).toLongLong());
        const auto depot = stock::obtenir_depot(mouvement.valeur(QStringLiteral("depot_id")).toLongLong());
        // The main post identifies the parents by uid, so a movement whose article or depot is
        // missing here, or has no uid yet, cannot be described to it and is left for a later pass.
        if (!article || !depot || texte(*article, UID).isEmpty() || texte(*depot, UID).isEmpty())
            continue;
        const Enregistrement liens{{ARTICLE_UID, article->valeur(UID)}, {DEPOT_UID, depot->valeur(UID)}};
        if (_envoyer(session, MOUVEMENTS, _enregistrement_pousse(MOUVEMENTS, mouvement, liens), resume))
            ++resume.mouvements_envoyes;
    }
}

// Id local par uid d'une table de parents : lus en une requête pour une longue
// liste reçue, cherchés ligne par ligne pour une courte.
class IdsParUid {
public:
    IdsParUid(const QString& table, std::optional<Enregistrement> (*par_uid)(const QString&), qsizetype recus)
        : par_uid_(par_uid), charges_(recus > 50)
    {
        if (!charges_)
            return;
        // The table name is put into the SQL text, as a name cannot be a bound parameter; it has
        // to be a fixed name given by the caller, never received data.
        auto curseur = tavustock::base_donnees::connexion().executer(
            QStringLiteral("SELECT uid, id FROM %1 ORDER BY id").arg(table));
        // Le premier d'un même uid, comme la recherche par ligne.
        while (const auto ligne = curseur.suivante())
            if (!ids_.contains(ligne->valeur(0).toString()))
                ids_.insert(ligne->valeur(0).toString(), ligne->valeur(1).toLongLong());
    }
    std::optional<qint64> trouver(const QString& uid) const
    {
        if (!charges_) {
            const std::optional<Enregistrement> ligne = par_uid_(uid);
            return ligne ? std::optional(id_de(*ligne)) : std::nullopt;
        }
        const auto trouve = ids_.constFind(uid);
        return trouve == ids_.cend() ? std::nullopt : std::optional(*trouve);
    }

private:
    std::optional<Enregistrement> (*par_uid_)(const QString&);
    bool charges_;
    QHash<QString, qint64> ids_;
};

void tirer_mouvements(ResumeSynchronisation& resume, const QList<Enregistrement>& recus,
                      const QHash<QString, Enregistrement>& locaux_par_uid)
{
    // Both lookups are built before the loop, so parents have to be present by then: in the loaded
    // form, one added later would not be found.
    const IdsParUid articles(QStringLiteral("articles"), stock::article_par_uid, recus.size());
    const IdsParUid depots(QStringLiteral("depots"), stock::depot_par_uid, recus.size());
    for (const Enregistrement& recu : recus) {
        const QString uid = texte(recu, UID);
        if (uid.isEmpty())
            continue;
        std::optional<Enregistrement> local;
        if (const auto trouve = locaux_par_uid.constFind(uid); trouve != locaux_par_uid.cend())
            local = *trouve;
        else
            // Hors des mouvements lus (base très ancienne) : l'uid reste unique.
            local = stock::mouvement_par_uid(uid);
        const std::optional<qint64> article = articles.trouver(texte(recu, ARTICLE_UID));
        const std::optional<qint64> depot = depots.trouver(texte(recu, DEPOT_UID));
        const bool suppression = !texte(recu, SUPPRIME_LE).isEmpty();
        const Enregistrement upsert = *_enregistrement_upsert(MOUVEMENTS, recu);
        const QString description = QStringLiteral("mouvement du ") + texte(recu, QStringLiteral("date_mouvement"));

        if (!local) {
            // A deletion of a movement unknown here has nothing to delete. A missing parent skips
            // the row without an anomaly, and the next pass sees it again if the main post still
            // lists it.
            if (suppression || !article || !depot)
                continue;
            if (_appliquer(resume, description,
                           [&] { stock::inserer_mouvement_depuis_sync(*article, *depot, upsert); }))
                ++resume.mouvements_recus;
            continue;
        }
        if (texte(recu, MODIFIE_LE) <= texte(*local, MODIFIE_LE))
            continue;
        if (!suppression && (!article || !depot))
            continue;
        // Une suppression s'applique aussi sans l'article ou le dépôt d'ici.
        const qint64 article_id = article ? *article : local->valeur(QStringLiteral("article_id")).toLongLong();
        // When a parent is unknown, which at this point can only be for a deletion, the movement
        // keeps the parent id it already has.
        const qint64 depot_id = depot ? *depot : local->valeur(QStringLiteral("depot_id")).toLongLong();
        if (_appliquer(resume, description,
                       [&] { stock::ecraser_mouvement_depuis_sync(id_de(*local), article_id, depot_id, upsert); }))
            ++resume.mouvements_recus;
    }
}

}  // namespace

void _synchroniser_depots(const SessionPartagee& session, ResumeSynchronisation& resume)
{
    synchroniser_table(session, resume,
                       {QStringLiteral("depots"), CLE_SYNC_PULL_DEPOTS, QStringLiteral("dépôt"), tous_les_depots,
                        stock::depot_par_uid, stock::inserer_depot_depuis_sync, stock::ecraser_depot_depuis_sync,
                        &ResumeSynchronisation::depots_envoyes, &ResumeSynchronisation::depots_recus});
}

void _synchroniser_articles(const SessionPartagee& session, ResumeSynchronisation& resume)
{
    synchroniser_table(session, resume,
                       {QStringLiteral("articles"), CLE_SYNC_PULL_ARTICLES, QStringLiteral("article"),
                        tous_les_articles, stock::article_par_uid, stock::inserer_article_depuis_sync,
                        stock::ecraser_article_depuis_sync, &ResumeSynchronisation::articles_envoyes,
                        &ResumeSynchronisation::articles_recus});
}

void _synchroniser_mouvements(const SessionPartagee& session, ResumeSynchronisation& resume)
{
    QList<Enregistrement> recus = _lister(session, MOUVEMENTS);
    QList<Enregistrement> locaux = stock::lister_mouvements(std::nullopt, std::nullopt, LIMITE_MOUVEMENTS, true);
    // List and index describe the same local rows; whatever leaves one has to leave the other, as
    // both are used below.
    QHash<QString, Enregistrement> locaux_par_uid = par_uid(locaux);

    // Les mouvements liés du principal ne s'appliquent jamais comme ordinaires.
    QList<Enregistrement> lies;
    QList<Enregistrement> ordinaires;
    for (const Enregistrement& recu : recus)
        (est_lie(recu) ? lies : ordinaires).append(recu);

    const QSet<QString> retires = retirer_copies_ordinaires(lies, locaux_par_uid, resume);
    if (!retires.isEmpty()) {
        // The index of received rows built below holds ordinary movements only. A removed copy
        // left in this list would look unknown to the main post and be sent back to it.
        locaux.removeIf([&](const Enregistrement& m) { return retires.contains(texte(m, UID)); });
        for (const QString& uid : retires)
            locaux_par_uid.remove(uid);
    }

    // Un compte qui lit les opérations tire ses mouvements liés des opérations
    // reçues : il ne garde aucune copie réseau.
    const bool copies_voulues = !_lisible(session, QStringLiteral("operations"));
    // Called even with an empty list, so that an account able to read operations also passes
    // through here; the returned number is added to the received count.
    resume.mouvements_recus += stock::refleter_mouvements_lies(copies_voulues ? lies : QList<Enregistrement>());

    const QHash<QString, Enregistrement> recus_par_uid = par_uid(ordinaires);
    // The push works on the local rows read at the start, before the pull writes any received
    // movement.
    pousser_mouvements(session, resume, locaux, recus_par_uid);
    tirer_mouvements(resume, ordinaires, locaux_par_uid);
}

}  // namespace sync_moteur
