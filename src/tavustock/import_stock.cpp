/*
 * Turns a spreadsheet of opening stock into parsed rows, then writes the accepted rows to the
 * stock database and checks the result. Reading and writing are two separate calls joined by a
 * list of LigneAnalysee. analyser_import picks a reader by file extension, finds the columns in
 * the first non-blank row and parses each later row, keeping problems as text inside the row.
 * executer_import takes that list, skips rows that carry an error and writes the others in order
 * through the depot functions. Order matters, since a later row for the same article and depot
 * replaces an earlier one.
 */
#include "tavustock/import_stock.h"

#include "app/tarifs.h"
#include "commun/nombres.h"
#include "commun/sqlite.h"
#include "commun/texte.h"
#include "tavustock/base_donnees.h"
#include "tavustock/config.h"
#include "tavustock/depot.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

namespace tavustock::import_stock {

namespace tableur = app::tableur;

// Aliases are compared whole with the normalised header, so « Qté » matches as qte but « Qté
// totale » matches nothing. A new alias must be written as _normaliser returns it, without accents
// or capitals, or it cannot match; the second value must be one of the field names analyser_ligne
// looks up.
const std::vector<std::pair<QString, QString>> ALIAS_ENTETES{
    {QStringLiteral("article"), QStringLiteral("article")},
    {QStringLiteral("nom article"), QStringLiteral("article")},
    {QStringLiteral("depot"), QStringLiteral("depot")},
    {QStringLiteral("magasin"), QStringLiteral("depot")},
    {QStringLiteral("entrepot"), QStringLiteral("depot")},
    {QStringLiteral("quantite"), QStringLiteral("quantite")},
    {QStringLiteral("stock"), QStringLiteral("quantite")},
    {QStringLiteral("seuil"), QStringLiteral("seuil")},
    {QStringLiteral("seuil reappro"), QStringLiteral("seuil")},
    {QStringLiteral("seuil de reapprovisionnement"), QStringLiteral("seuil")},
    {QStringLiteral("unite"), QStringLiteral("unite")},
    {QStringLiteral("prix de revient"), QStringLiteral("prix_revient")},
    {QStringLiteral("prix revient"), QStringLiteral("prix_revient")},
    {QStringLiteral("prix de cout"), QStringLiteral("prix_revient")},
    {QStringLiteral("prix de coutant"), QStringLiteral("prix_revient")},
    {QStringLiteral("cout"), QStringLiteral("prix_revient")},
    {QStringLiteral("cout de revient"), QStringLiteral("prix_revient")},
    {QStringLiteral("cout unitaire"), QStringLiteral("prix_revient")},
    {QStringLiteral("qte"), QStringLiteral("quantite")},
};

namespace {

using Colonnes = std::map<QString, size_t>;  // champ -> indice de colonne

// Une case en valeur d'enregistrement ; un réel entier devient un entier, pour
// qu'un article nommé 123 ne s'écrive pas « 123.0 ».
commun::Valeur en_valeur(const tableur::Valeur& valeur)
{
    // Whole numbers such as 12.0 become the integer 12, while 12.5 stays a double. The bound sits
    // just under the qint64 limit of about 9.22e18, because casting a larger double would be
    // undefined; isfinite keeps infinities and NaN out of the cast.
    if (const auto* x = std::get_if<double>(&valeur)) {
        if (std::isfinite(*x) && std::floor(*x) == *x && std::fabs(*x) < 9.2e18)
            return static_cast<qint64>(*x);
        return *x;
    }
    if (const auto* n = std::get_if<qint64>(&valeur)) return *n;
    if (const auto* b = std::get_if<bool>(&valeur)) return *b;
    if (std::holds_alternative<std::monostate>(valeur)) return {};
    return tableur::texte(valeur);
}

QString texte_case(const tableur::Valeur& valeur) { return commun::texte_valeur(en_valeur(valeur)); }

// A row counts as blank when each cell cleans down to empty text. A row with no cells at all is
// blank too, as all_of is true on an empty range.
bool est_blanche(const tableur::Ligne& ligne)
{
    return std::all_of(ligne.begin(), ligne.end(),
                       [](const tableur::Valeur& v) { return commun::texte::nettoyer(tableur::texte(v)).isEmpty(); });
}

tableur::Lignes sans_lignes_blanches(tableur::Lignes lignes)
{
    lignes.erase(std::remove_if(lignes.begin(), lignes.end(), est_blanche), lignes.end());
    return lignes;
}

// Maps each recognised header to its position and ignores unknown ones. With « Stock » at index 2
// and « Quantité » at index 5, both feed quantite and the map ends with 5.
Colonnes colonnes_de(const tableur::Ligne& entete)
{
    Colonnes colonnes;
    for (size_t i = 0; i < entete.size(); ++i) {
        const QString cle = _normaliser(texte_case(entete[i]));
        const auto it = std::find_if(ALIAS_ENTETES.begin(), ALIAS_ENTETES.end(),
                                     [&](const auto& alias) { return alias.first == cle; });
        // La colonne la plus à droite l'emporte.
        if (it != ALIAS_ENTETES.end()) colonnes[it->second] = i;
    }
    return colonnes;
}

bool colonnes_requises(const Colonnes& colonnes)
{
    return colonnes.count(QStringLiteral("article")) && colonnes.count(QStringLiteral("depot")) &&
           colonnes.count(QStringLiteral("quantite"));
}

// Keeps the dot and lowers the case, so « Stock.v2.XLSX » gives .xlsx. A name without a dot gives
// an empty string, which _lire_lignes reports as having no extension.
QString extension(const QString& chemin)
{
    const QString nom = QFileInfo(chemin).fileName();
    const qsizetype point = nom.lastIndexOf(u'.');
    return point < 0 ? QString() : nom.mid(point).toLower();
}

// La feuille qui porte les trois colonnes, celle nommée pour le stock d'abord.
LignesLues feuille_de_stock(const QString& chemin)
{
    struct Candidate {
        QString nom;
        tableur::Lignes lignes;
        int score;
    };
    std::vector<Candidate> candidates;
    QStringList noms;
    for (tableur::Feuille& feuille : tableur::classeur_xlsx(chemin)) {
        noms << feuille.nom;
        for (tableur::Ligne& ligne : feuille.lignes)
            for (tableur::Valeur& v : ligne)
                if (std::holds_alternative<std::monostate>(v)) v = QString();
        // Blank rows go first because the header is looked for in the first row left. Blank rows
        // above the header therefore do no harm, but a title line above it makes the sheet
        // incompatible.
        tableur::Lignes lignes = sans_lignes_blanches(std::move(feuille.lignes));
        if (lignes.empty() || !colonnes_requises(colonnes_de(lignes.front()))) continue;
        const QString nom = _normaliser(feuille.nom);
        const int score = nom.contains(u"stock") || nom.contains(u"inventaire") ? 0 : 1;
        candidates.push_back({feuille.nom, std::move(lignes), score});
    }
    if (candidates.empty())
        throw FichierImportInvalide(
            QStringLiteral("Aucune feuille de stock compatible trouvée. Le fichier doit contenir une feuille avec les "
                           "colonnes Article, Dépôt et Quantité. Feuilles trouvées : %1.")
                .arg(noms.join(QStringLiteral(", "))));
    // Score 0, for a name containing stock or inventaire, beats 1. min_element returns the first
    // of equal scores, so between two sheets with the same score the one read first is chosen.
    auto choisie = std::min_element(candidates.begin(), candidates.end(),
                                    [](const Candidate& a, const Candidate& b) { return a.score < b.score; });
    return {std::move(choisie->lignes), choisie->nom};
}

tableur::Lignes lire_ou_refuser(const QString& chemin, const QString& prefixe)
{
    try {
        return tableur::lire(chemin);
    } catch (const std::exception& e) {
        throw FichierImportInvalide(prefixe + QString::fromUtf8(e.what()));
    }
}

// Le nombre d'une case, ou le message noté sous `libelle`.
std::optional<double> lire_champ(const tableur::Valeur& valeur, const QString& libelle, QStringList& erreurs)
{
    const depot::LectureNombre lu = depot::lire_nombre(en_valeur(valeur));
    if (lu.message) erreurs << libelle + *lu.message;
    return lu.valeur;
}

LigneAnalysee analyser_ligne(const tableur::Ligne& cellules, const Colonnes& colonnes, int numero,
                             const std::optional<QString>& feuille)
{
    static const tableur::Valeur VIDE = QString();
    const auto brute = [&](const QString& champ) -> const tableur::Valeur& {
        const auto it = colonnes.find(champ);
        // A row can have fewer cells than the header; the bounds check makes the fields beyond its
        // end read as VIDE, the same as a column that is absent from the file.
        return it == colonnes.end() || it->second >= cellules.size() ? VIDE : cellules[it->second];
    };
    LigneAnalysee l;
    l.ligne = numero;
    l.feuille = feuille;
    l.article = depot::normaliser_nom(en_valeur(brute(QStringLiteral("article"))));
    l.depot = depot::normaliser_nom(en_valeur(brute(QStringLiteral("depot"))));
    QStringList erreurs;
    if (l.article.isEmpty() || l.depot.isEmpty()) erreurs << QStringLiteral("Article ou dépôt manquant");
    l.quantite = lire_champ(brute(QStringLiteral("quantite")), QStringLiteral("Quantité illisible : "), erreurs);
    l.seuil = lire_champ(brute(QStringLiteral("seuil")), QStringLiteral("Seuil illisible : "), erreurs);
    l.prix_revient =
        lire_champ(brute(QStringLiteral("prix_revient")), QStringLiteral("Prix de revient illisible : "), erreurs);
    if (l.prix_revient && *l.prix_revient < 0)
        erreurs << QStringLiteral("Prix de revient négatif");
    l.unite = commun::texte::nettoyer(texte_case(brute(QStringLiteral("unite"))));
    if (!erreurs.isEmpty()) l.erreur = erreurs.join(QStringLiteral(" ; "));
    // An absent quantity is allowed: the article and depot are still written, but no stock is. The
    // note is set just for rows without an error, since a rejected row writes nothing at all.
    if (!l.erreur && !l.quantite) l.note = QStringLiteral("quantité vide : stock inchangé");
    return l;
}

// Une ligne remplacée par une ligne plus loin du même article dans le même
// dépôt le dit ; seules comptent les lignes importables avec une quantité.
void noter_lignes_remplacees(std::vector<LigneAnalysee>& lignes)
{
    using Cle = std::pair<QString, QString>;
    const auto participe = [](const LigneAnalysee& l) { return !l.erreur && l.quantite.has_value(); };
    const auto cle = [](const LigneAnalysee& l) {
        return Cle{commun::texte::replier_casse(l.article), commun::texte::replier_casse(l.depot)};
    };
    // Both passes use the same test and key, so the lookup in the second finds an entry made by
    // the first. With rows 2, 5 and 9 for the same pair, derniere holds 9; rows 2 and 5 are marked
    // as replaced by row 9, which keeps its empty note.
    std::map<Cle, int> derniere;
    for (const LigneAnalysee& l : lignes)
        if (participe(l)) derniere[cle(l)] = l.ligne;
    for (LigneAnalysee& l : lignes)
        if (participe(l))
            if (const int fin = derniere[cle(l)]; fin != l.ligne)
                l.note = QStringLiteral("remplacée par la ligne %1").arg(fin);
}

}  // namespace

QString _normaliser(const QString& texte) { return app::tarifs::_norm(texte); }

LignesLues _lire_lignes(const QString& chemin)
{
    // The extension alone picks the reader; the content is not examined here. Only the .xlsx and
    // .xlsm branch chooses among sheets, so the others leave feuille empty.
    const QString ext = extension(chemin);
    if (ext == u".ods") return {lire_ou_refuser(chemin, QStringLiteral("Fichier ODS illisible : ")), std::nullopt};
    // Le lecteur .xls ne rend que la première feuille ; ses erreurs remontent telles quelles.
    if (ext == u".xls") return {tableur::lire(chemin), std::nullopt};
    if (ext == u".xlsx" || ext == u".xlsm") return feuille_de_stock(chemin);
    if (ext == u".csv" || ext == u".txt" || ext == u".tsv")
        return {lire_ou_refuser(chemin, QStringLiteral("Fichier texte illisible : ")), std::nullopt};
    throw FichierImportInvalide(
        QStringLiteral("Format non reconnu (%1).").arg(ext.isEmpty() ? QStringLiteral("aucune extension") : ext));
}

std::vector<LigneAnalysee> analyser_import(const QString& chemin)
{
    if (!QFileInfo(chemin).isFile()) throw FichierImportInvalide(QStringLiteral("Le fichier n'existe pas."));
    LignesLues lues = _lire_lignes(chemin);
    const tableur::Lignes lignes = sans_lignes_blanches(std::move(lues.lignes));
    if (lignes.empty()) throw FichierImportInvalide(QStringLiteral("Le fichier est vide."));
    const Colonnes colonnes = colonnes_de(lignes.front());
    if (!colonnes_requises(colonnes))
        throw FichierImportInvalide(QStringLiteral("Colonnes attendues introuvables : Article, Dépôt, Quantité "
                                                   "(Prix de revient, Seuil et Unité facultatifs)."));
    std::vector<LigneAnalysee> resultat;
    // The empty case has been refused above, so size() - 1 cannot wrap around; a file with just a
    // header gives an empty result.
    resultat.reserve(lignes.size() - 1);
    // Index 1 is the first data row and gets number 2. As blank rows are gone, the number can be
    // lower than the row shown by the spreadsheet: data in rows 2 and 4 with row 3 blank get 2 and
    // 3.
    for (size_t i = 1; i < lignes.size(); ++i)
        resultat.push_back(analyser_ligne(lignes[i], colonnes, static_cast<int>(i) + 1, lues.feuille));
    noter_lignes_remplacees(resultat);
    return resultat;
}

namespace {

// Differences up to this size between the file and the stored record count as equal, so importing
// the same figures again does not trigger an update.
constexpr double TOLERANCE_FICHE = 1e-9;
constexpr double TOLERANCE_RELECTURE = 1e-6;

qint64 id_depot(const QString& nom)
{
    if (const auto trouve = depot::depot_par_nom(nom)) return trouve->valeur(QStringLiteral("id")).toLongLong();
    return depot::creer_depot(nom);
}

// L'article du nom, créé au besoin ; un article trouvé ne prend du fichier que
// l'unité, le seuil et le prix de revient donnés et différents.
qint64 id_article(const LigneAnalysee& l)
{
    const auto trouve = depot::article_par_nom(l.article);
    if (!trouve) {
        return depot::creer_article({{QStringLiteral("nom"), l.article},
                                     {QStringLiteral("unite"), l.unite.isEmpty() ? config::UNITE_QUANTITE : l.unite},
                                     {QStringLiteral("seuil_reappro"), l.seuil.value_or(0.0)},
                                     {QStringLiteral("prix_revient"), l.prix_revient.value_or(0.0)}});
    }
    const qint64 id = trouve->valeur(QStringLiteral("id")).toLongLong();
    QString unite = commun::texte_valeur(trouve->valeur(QStringLiteral("unite")));
    double seuil = depot::nombre(trouve->valeur(QStringLiteral("seuil_reappro")));
    double prix = depot::nombre(trouve->valeur(QStringLiteral("prix_revient")));
    bool change = false;
    if (!l.unite.isEmpty() && l.unite != unite) {
        unite = l.unite;
        change = true;
    }
    // A 0 in the file is a real value and replaces a stored threshold of 5; an empty cell leaves
    // l.seuil absent and keeps the 5.
    if (l.seuil && std::fabs(*l.seuil - seuil) > TOLERANCE_FICHE) {
        seuil = *l.seuil;
        change = true;
    }
    if (l.prix_revient && std::fabs(*l.prix_revient - prix) > TOLERANCE_FICHE) {
        prix = *l.prix_revient;
        change = true;
    }
    // Name, notes and barcode are sent back as found, so they go through the update unchanged and
    // the spelling of the name in the file does not rename the article.
    if (change)
        depot::modifier_article(id, {{QStringLiteral("nom"), trouve->valeur(QStringLiteral("nom"))},
                                     {QStringLiteral("unite"), unite},
                                     {QStringLiteral("seuil_reappro"), seuil},
                                     {QStringLiteral("prix_revient"), prix},
                                     {QStringLiteral("notes"), trouve->valeur(QStringLiteral("notes"))},
                                     {QStringLiteral("code_barres"),
                                      commun::texte_valeur(trouve->valeur(QStringLiteral("code_barres")))}});
    return id;
}

void journaliser_import(qint64 article_id, qint64 depot_id, double quantite)
{
    commun::sqlite::TransactionEcriture transaction(base_donnees::connexion());
    depot::_journaliser(QStringLiteral("Import"), QStringLiteral("stock"), article_id,
                        QStringLiteral("Stock initial %1 (article %2, dépôt %3)")
                            .arg(commun::nombres::texte_general(quantite))
                            .arg(article_id)
                            .arg(depot_id));
    transaction.valider();
}

}  // namespace

Resultat executer_import(const std::vector<LigneAnalysee>& lignes_analysees)
{
    struct Ecrit {
        depot::CoupleStock couple;
        double attendu;
        int ligne;
    };
    std::vector<Ecrit> ecrits;  // dans l'ordre de la première écriture de chaque couple
    std::map<depot::CoupleStock, size_t> place;
    Resultat r;
    for (const LigneAnalysee& l : lignes_analysees) {
        if (l.erreur) {
            ++r.erreurs;
            continue;
        }
        // Depot and article are resolved before the quantity is looked at, so a row without a
        // quantity can still create both. It then counts in crees and in inchangees alike.
        const qint64 depot_id = id_depot(l.depot);
        const qint64 article_id = id_article(l);
        ++r.crees;
        if (!l.quantite) {
            ++r.inchangees;
            continue;
        }
        depot::enregistrer_inventaire(article_id, depot_id, *l.quantite, QString(),
                                      QStringLiteral("Stock initial importé"));
        journaliser_import(article_id, depot_id, *l.quantite);
        const depot::CoupleStock couple{article_id, depot_id};
        // A repeated pair updates its expected value instead of adding a second check. If row 2
        // gives 5 and row 9 gives 8, the inventory is written twice, crees rises by 2, and one
        // check expects 8 and reports row 9 on a mismatch.
        if (const auto it = place.find(couple); it != place.end()) {
            ecrits[it->second].attendu = *l.quantite;
            ecrits[it->second].ligne = l.ligne;
        } else {
            place[couple] = ecrits.size();
            ecrits.push_back({couple, *l.quantite, l.ligne});
        }
    }
    // Runs after all the writes because only the last quantity of a pair can match the stock. The
    // tolerance absorbs floating-point rounding in the stock read back: 12.3 against 12.3000000004
    // passes, 12.3 against 12.31 is a discrepancy.
    for (const Ecrit& e : ecrits) {
        if (std::fabs(depot::stock_article(e.couple.first, e.couple.second) - e.attendu) > TOLERANCE_RELECTURE) {
            ++r.erreurs;
            r.ecarts.push_back(e.ligne);
        } else {
            ++r.verifies;
        }
    }
    return r;
}

}  // namespace tavustock::import_stock
