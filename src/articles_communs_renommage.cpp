// Renommage ou fusion d'un article dans les deux bases : le côté stock d'abord
// (fiche renommée, ou historique et quantités passés à la fiche gardée), puis
// le côté client (opérations, liste, activité, prix).
#include "articles_communs.h"

#include "app/base_donnees.h"
#include "app/config.h"
#include "app/depot_clients.h"
#include "app/depot_journal.h"
#include "app/tarifs.h"
#include "tavustock/base_donnees.h"
#include "tavustock/depot.h"

namespace articles_communs {

namespace stock_depot = tavustock::depot;
using commun::sqlite::Ligne;
using commun::sqlite::TransactionEcriture;

namespace {

const QString ID = QStringLiteral("id");

qint64 id_de(const Enregistrement& fiche) { return fiche.valeur(ID).toLongLong(); }

// Stock de la fiche dans tous les dépôts, archivés compris.
double stock_de(Connexion& conn, qint64 article_id)
{
    // A fiche with no stock row gives 0, so apercu shows a stock of 0 for it and keeps the empty
    // optional for the case where there is no fiche.
    double total = 0.0;
    auto curseur = conn.executer(QStringLiteral("SELECT quantite FROM stock WHERE article_id = ?"), {article_id});
    while (const auto ligne = curseur.suivante())
        total += stock_depot::nombre(ligne->valeur(0));
    return total;
}

// The query must hold a single placeholder, for the name, and return its count in the first
// column.
qint64 compter(Connexion& conn, const QString& sql, const QString& nom)
{
    return conn.valeur(sql, {nom}).toLongLong();
}

// Égaux pour NOCASE de SQLite (seules les lettres A à Z sont repliées).
bool egaux_nocase(const QString& a, const QString& b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        const char16_t x = a[i].unicode();
        const char16_t y = b[i].unicode();
        // Adding 32 turns 'A' (65) into 'a' (97). Other characters pass unchanged, so « VIS »
        // equals « vis » but « É » differs from « é », as in SQLite.
        const auto plier = [](char16_t c) { return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c; };
        if (plier(x) != plier(y))
            return false;
    }
    return true;
}

// Fusion des fiches en une transaction de stock : historique et stock passés
// à la fiche gardée, prix de revient et seuil repris s'il lui en manque,
// ancienne fiche archivée sous un nom qu'aucune autre ne peut porter.
void fusionner_fiches(const QString& ancien, const QString& nouveau, const Enregistrement& vieille,
                      const Enregistrement& gardee)
{
    Connexion& conn = tavustock::base_donnees::connexion();
    const QString maintenant = stock_depot::_maintenant();
    // The two ids must differ, which _appliquer_tavustock checks beforehand. With the same id
    // twice, the steps below would delete the stock of the kept fiche and then archive it.
    const qint64 ancien_id = id_de(vieille);
    const qint64 garde_id = id_de(gardee);
    TransactionEcriture transaction(conn);
    conn.executer(QStringLiteral("UPDATE mouvements SET article_id = ?, modifie_le = ? WHERE article_id = ?"),
                  {garde_id, maintenant, ancien_id});
    conn.executer(QStringLiteral("UPDATE achats SET article_id = ?, modifie_le = ? WHERE article_id = ?"),
                  {garde_id, maintenant, ancien_id});
    // The rows are read into a list first, because the loop then changes the stock of the kept
    // fiche while going through them.
    const QList<Ligne> stocks =
        conn.lignes(QStringLiteral("SELECT depot_id, quantite FROM stock WHERE article_id = ?"), {ancien_id});
    for (const Ligne& l : stocks)
        stock_depot::_ajuster_stock(conn, garde_id, l.valeur(0).toLongLong(), stock_depot::nombre(l.valeur(1)));
    // The old rows go once their quantities have been handed over; left in place, the same goods
    // would be counted under both fiches.
    conn.executer(QStringLiteral("DELETE FROM stock WHERE article_id = ?"), {ancien_id});

    // Each field is decided separately, and a value that reads as 0 counts as missing. If the kept
    // fiche has a prix_revient of 0 and a seuil_reappro of 10, and the old one has 4.5 and 6, the
    // kept fiche takes 4.5 and keeps 10.
    for (const QString& champ : {QStringLiteral("prix_revient"), QStringLiteral("seuil_reappro")}) {
        if (stock_depot::nombre(gardee.valeur(champ)) == 0.0 && stock_depot::nombre(vieille.valeur(champ)) != 0.0)
            conn.executer(QStringLiteral("UPDATE articles SET ") + champ + QStringLiteral(" = ?, modifie_le = ? WHERE id = ?"),
                          {vieille.valeur(champ), maintenant, garde_id});
    }
    // The id makes the archived name distinct: « Vis », id 12, merged into « Vis inox » becomes «
    // Vis (fusionné dans Vis inox #12) ». The old name is thereby free for another fiche.
    const QString nom_archive = ancien + QStringLiteral(" (fusionné dans ") + nouveau + QStringLiteral(" #") +
                                QString::number(ancien_id) + QStringLiteral(")");
    conn.executer(QStringLiteral("UPDATE articles SET nom = ?, actif = 0, modifie_le = ? WHERE id = ?"),
                  {nom_archive, maintenant, ancien_id});
    // The journal entry is written before the validation, so it belongs to the same transaction as
    // the merge it describes.
    stock_depot::_journaliser(QStringLiteral("Fusion"), QStringLiteral("article"), ancien_id,
                              QStringLiteral("« ") + ancien + QStringLiteral(" » fusionné dans « ") + nouveau +
                                  QStringLiteral(" »"));
    transaction.valider();
}

// Activité : celle de l'article gardé reste ; sinon il prend celle de l'ancien.
void reprendre_activite(Connexion& conn, const QString& ancien, const QString& nouveau)
{
    // Both activities are read before the deletion. The names must differ by more than ASCII case:
    // otherwise both queries find the same row, the DELETE removes it, and the insertion is
    // skipped because gardee was found. The caller's egaux_nocase test prevents that.
    const QString sql = QStringLiteral("SELECT activite FROM correspondance_articles WHERE article = ? COLLATE NOCASE");
    const auto gardee = conn.premiere_ligne(sql, {nouveau});
    const auto autre = conn.premiere_ligne(sql, {ancien});
    conn.executer(QStringLiteral("DELETE FROM correspondance_articles WHERE article = ? COLLATE NOCASE"), {ancien});
    if (!gardee && autre)
        conn.executer(QStringLiteral("INSERT INTO correspondance_articles (article, activite) VALUES (?, ?)"),
                      {nouveau, autre->valeur(0)});
}

// Prix de base : celui de l'article gardé reste ; l'ancien sert s'il lui en
// manque, et la ligne de l'ancien reste sans prix, datée, pour voyager.
void reprendre_prix_base(Connexion& conn, const QString& ancien, const QString& nouveau, const QString& maintenant)
{
    const auto gardee = conn.premiere_ligne(
        QStringLiteral("SELECT prix_base FROM tarifs_articles WHERE article = ? COLLATE NOCASE"), {nouveau});
    const auto autre = conn.premiere_ligne(
        QStringLiteral("SELECT article, prix_base FROM tarifs_articles WHERE article = ? COLLATE NOCASE"), {ancien});
    // Without a row for the old name there is no price to take over and nothing to date.
    if (!autre)
        return;
    // A row whose price is null counts as having no price, just like a missing row.
    const bool gardee_sans_prix = !gardee || commun::est_nul(gardee->valeur(0));
    // The kept article may already have a row with a null price, which a plain INSERT would
    // collide with; the conflict clause fills that row instead. If the old price is 12 and the
    // kept one is null, the kept one becomes 12; if the kept one is 15, this step is skipped.
    if (gardee_sans_prix && !commun::est_nul(autre->valeur(1)))
        conn.executer(QStringLiteral("INSERT INTO tarifs_articles (article, prix_base, modifie_le) VALUES (?, ?, ?) "
                                     "ON CONFLICT(article) DO UPDATE SET prix_base = excluded.prix_base, "
                                     "modifie_le = excluded.modifie_le"),
                      {nouveau, autre->valeur(1), maintenant});
    // The row is designated by the spelling read from the table, not by the name received.
    conn.executer(QStringLiteral("UPDATE tarifs_articles SET prix_base = NULL, modifie_le = ? WHERE article = ?"),
                  {maintenant, autre->valeur(0)});
}

// Prix spéciaux : un client qui en a déjà un pour l'article gardé le garde ;
// les lignes de l'ancien nom partent, avec une marque de suppression.
void reprendre_prix_speciaux(Connexion& conn, const QString& ancien, const QString& nouveau, const QString& maintenant)
{
    // The rows are collected before the loop because it inserts into and deletes from the same
    // table. The join supplies the client's uid, needed for the deletion mark.
    const QList<Ligne> lignes = conn.lignes(
        QStringLiteral("SELECT tc.client_id, tc.article, tc.prix_special, c.uid FROM tarifs_clients tc "
                       "JOIN clients c ON c.id = tc.client_id WHERE TRIM(tc.article) = ? COLLATE NOCASE"),
        {ancien});
    for (const Ligne& l : lignes) {
        const QVariant client_id = l.valeur(0);
        const QVariant article = l.valeur(1);
        // The test is repeated for each row, since an earlier turn may have just inserted the
        // price. If a client has both « Vis » and « Vis » followed by a space, the first row read
        // supplies the price and the second finds it already there.
        const bool deja = conn.premiere_ligne(
                                  QStringLiteral("SELECT 1 FROM tarifs_clients WHERE client_id = ? AND article = ? COLLATE NOCASE"),
                                  {client_id, nouveau})
                              .has_value();
        // A null special price is not carried over, but its row is still removed below.
        if (!deja && !commun::est_nul(l.valeur(2)))
            conn.executer(QStringLiteral("INSERT INTO tarifs_clients (client_id, article, prix_special, modifie_le) "
                                         "VALUES (?, ?, ?, ?)"),
                          {client_id, nouveau, l.valeur(2), maintenant});
        // The mark's key is built from the client's uid and the stored spelling of the article, so
        // a client without a uid gets no mark.
        const QString uid = l.valeur(3).toString();
        if (!uid.isEmpty())
            app::depot::noter_suppression(QStringLiteral("tarifs_clients"),
                                          app::tarifs::cle_tarif_client(uid, article.toString()), QString(), &conn);
        // The stored spelling is used again, including any surrounding spaces that TRIM ignored in
        // the search.
        conn.executer(QStringLiteral("DELETE FROM tarifs_clients WHERE client_id = ? AND article = ?"),
                      {client_id, article});
    }
}

}  // namespace

// Works out what a rename would affect without writing anything, so it can be called before asking
// for confirmation. It normalizes the names itself and does not require them to differ.
ApercuRenommage apercu(const QString& ancien, const QString& nouveau)
{
    ApercuRenommage a;
    a.ancien = app::depot::normaliser_nom(ancien);
    a.nouveau = app::depot::normaliser_nom(nouveau);
    Connexion& conn = app::base_donnees::connexion();
    a.operations = compter(conn, QStringLiteral("SELECT COUNT(*) FROM operations WHERE TRIM(article) = ? COLLATE NOCASE"),
                           a.ancien);
    a.prix_speciaux = compter(
        conn, QStringLiteral("SELECT COUNT(*) FROM tarifs_clients WHERE TRIM(article) = ? COLLATE NOCASE"), a.ancien);

    const QString cle_ancien = _cle(a.ancien);
    const QString cle_nouveau = _cle(a.nouveau);
    // Names with the same key designate one article, so a change of spelling is not reported as a
    // merge.
    if (cle_nouveau != cle_ancien)
        for (const QString& nom : lister_noms())
            if (_cle(nom) == cle_nouveau) {
                a.fusion = true;
                break;
            }

    // Without a stock, the stock figures and the units stay unset, and the unit check in
    // renommer_ou_fusionner then has nothing to compare.
    const auto stock = interne::_stock();
    if (!stock)
        return a;
    const auto vieille = stock_depot::article_par_nom(a.ancien);
    const auto autre = stock_depot::article_par_nom(a.nouveau);
    if (vieille)
        a.stock_ancien = stock_de(stock->connexion(), id_de(*vieille));
    // Comparing ids matters when both names lead to the same fiche: that is a rename, and its
    // stock must not be shown a second time as that of the new name.
    const bool deux_fiches = vieille && autre && id_de(*vieille) != id_de(*autre);
    // The new name's stock is given when its fiche is the sole one found, or when it is distinct
    // from the old one.
    if (autre && (!vieille || deux_fiches))
        a.stock_nouveau = stock_de(stock->connexion(), id_de(*autre));
    if (deux_fiches)
        a.unites = std::pair{vieille->valeur(QStringLiteral("unite")).toString(),
                             autre->valeur(QStringLiteral("unite")).toString()};
    return a;
}

ApercuRenommage renommer_ou_fusionner(const QString& ancien, const QString& nouveau)
{
    const QString a = app::depot::normaliser_nom(ancien);
    const QString n = app::depot::normaliser_nom(nouveau);
    if (a.isEmpty() || n.isEmpty())
        throw ErreurArticle(QStringLiteral("Choisissez l'article et indiquez le nouveau nom."));
    // The comparison is exact after normalization, so changing « vis » to « Vis » is accepted as a
    // rename.
    if (a == n)
        throw ErreurArticle(QStringLiteral("Le nouveau nom est identique à l'ancien."));

    // The preview must be taken before the writes, while the old name still has its operations,
    // prices and fiche. It is also what the caller receives, so its figures describe the state
    // before the rename.
    const ApercuRenommage vu = apercu(a, n);
    // Units are present when two distinct fiches would be merged. Adding metres to pieces would
    // make no sense, so the merge is refused here, before either database is changed.
    if (vu.unites && vu.unites->first != vu.unites->second)
        throw ErreurArticle(QStringLiteral("Fusion impossible : « ") + a + QStringLiteral(" » est compté en ") +
                            vu.unites->first.toLower() + QStringLiteral(" et « ") + n + QStringLiteral(" » en ") +
                            vu.unites->second.toLower() +
                            QStringLiteral(". Corrigez d'abord l'unité dans TavuStock (Outils > Gérer les articles)."));
    // The stock side goes first: if it throws, the client side is not started. Each side has its
    // own writes, with no transaction spanning both databases.
    interne::_appliquer_tavustock(a, n);
    interne::_appliquer_tavuclient(a, n);
    return vu;
}

namespace interne {

// Does nothing when there is no stock or no fiche for the old name; the client side is then
// renamed alone. Otherwise it renames the fiche or merges it, depending on whether the new name
// belongs to another one.
void _appliquer_tavustock(const QString& ancien, const QString& nouveau)
{
    if (!_stock())
        return;
    const auto vieille = stock_depot::article_par_nom(ancien);
    if (!vieille)
        return;
    const auto autre = stock_depot::article_par_nom(nouveau);
    if (!autre || id_de(*autre) == id_de(*vieille)) {
        // The record is rebuilt with the listed fields taken from the current fiche, then the name
        // is replaced, so that the rename passes on the existing unit, threshold, price, notes and
        // bar code.
        Enregistrement donnees;
        for (const QString& champ : {QStringLiteral("nom"), QStringLiteral("unite"), QStringLiteral("seuil_reappro"),
                                     QStringLiteral("prix_revient"), QStringLiteral("notes"),
                                     QStringLiteral("code_barres")})
            donnees.definir(champ, vieille->valeur(champ));
        donnees.definir(QStringLiteral("nom"), nouveau);
        stock_depot::modifier_article(id_de(*vieille), donnees);
        return;
    }
    fusionner_fiches(ancien, nouveau, *vieille, *autre);
}

void _appliquer_tavuclient(const QString& ancien, const QString& nouveau)
{
    Connexion& conn = app::base_donnees::connexion();
    const QString maintenant = app::depot::_maintenant();
    TransactionEcriture transaction(conn);
    // Counted before the UPDATE, after which the old name would no longer find these operations.
    // The number is used in the journal text below.
    const qint64 nombre =
        conn.lignes(QStringLiteral("SELECT id FROM operations WHERE TRIM(article) = ? COLLATE NOCASE"), {ancien}).size();
    // Écrites directement : les mouvements liés viennent de passer à la fiche gardée.
    conn.executer(
        QStringLiteral("UPDATE operations SET article = ?, modifie_le = ? WHERE TRIM(article) = ? COLLATE NOCASE"),
        {nouveau, maintenant, ancien});
    // The deletion must precede the insertion: when « vis » becomes « Vis », a NOCASE deletion
    // made afterwards would also remove the new value. If the new name is already in the list, OR
    // IGNORE leaves it as it is.
    conn.executer(QStringLiteral("DELETE FROM listes WHERE categorie = ? AND valeur = ? COLLATE NOCASE"),
                  {app::config::CATEGORIE_ARTICLE, ancien});
    conn.executer(QStringLiteral("INSERT OR IGNORE INTO listes (categorie, valeur) VALUES (?, ?)"),
                  {app::config::CATEGORIE_ARTICLE, nouveau});
    // Les clés de ces tables ignorent la casse ASCII : elles répondent déjà au
    // nouveau nom quand seule cette casse change.
    if (!egaux_nocase(ancien, nouveau)) {
        // These three steps rely on old and new names finding different rows, which the condition
        // above guarantees. Each keeps what the kept article already has and fills in what it
        // lacks.
        reprendre_activite(conn, ancien, nouveau);
        reprendre_prix_base(conn, ancien, nouveau, maintenant);
        reprendre_prix_speciaux(conn, ancien, nouveau, maintenant);
    }
    // Journaled before the validation, so that the entry and the rename are kept or undone
    // together.
    app::depot::_journaliser(QStringLiteral("Modification"), QStringLiteral("article"), std::nullopt, std::nullopt,
                             QStringLiteral(""),
                             QStringLiteral("Article « ") + ancien + QStringLiteral(" » renommé en « ") + nouveau +
                                 QStringLiteral(" » (") + QString::number(nombre) + QStringLiteral(" opération(s))"));
    transaction.valider();
}

}  // namespace interne

}  // namespace articles_communs
