/*
 * Turns a spreadsheet of articles into a link from each article to an activity, with optional base
 * prices, stores it, and writes the stored links back out. The work is split in two:
 * analyser_import reads the file and returns an Analyse without storing anything, and
 * executer_import takes plain lists and does the writing. Two layouts are accepted, told apart by
 * the first non-blank row: one row per article under named headings, or one column per activity
 * with articles listed beneath. Export gathers the stored links and prices, then picks a workbook
 * or semicolon-separated text from the file suffix.
 */
#include "app/import_articles.h"

#include "app/config.h"
#include "app/depot_clients.h"
#include "app/depot_listes.h"
#include "app/depot_parametres.h"
#include "app/ecriture_xlsx.h"
#include "app/tableur.h"
#include "app/tarifs.h"
#include "articles_communs.h"
#include "commun/nombres.h"
#include "commun/texte.h"
#include "diagnostic.h"
#include "tavustock/config.h"
#include "tavustock/depot.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <map>

namespace app::import_articles {

namespace {

using tableur::Valeur;
namespace texte = commun::texte;

// Texte « indulgent » : absente, vide, zéro ou faux ne disent rien.
QString texte_indulgent(const Valeur& v)
{
    // A cell holding 0 or false reads as empty here, so in headings and in the column-per-activity
    // layout a filler zero never becomes an article named 0.
    if (const auto* b = std::get_if<bool>(&v); b && !*b) return {};
    if (const auto* n = std::get_if<qint64>(&v); n && *n == 0) return {};
    if (const auto* x = std::get_if<double>(&v); x && *x == 0.0) return {};
    return texte::nettoyer(tableur::texte(v));
}

// Texte « simple » : toute valeur a sa forme écrite, le nombre 0 donne « 0 ».
QString texte_simple(const Valeur& v)
{
    return texte::nettoyer(tableur::texte(v));
}

// En-tête comparé : NFKD, hors ASCII retiré, bouts nettoyés, casse repliée,
// puis « - » et « _ » en espaces (après le nettoyage des bouts).
QString _normaliser(const QString& t)
{
    QString n = tarifs::_norm(t);
    // For example Prix_de-base becomes prix de base and matches the alias, while a leading
    // underscore turns into a leading space that nothing trims afterwards.
    n.replace(u'-', u' ').replace(u'_', u' ');
    return n;
}

tableur::Lignes _lire_lignes(const QString& chemin)
{
    try {
        return tableur::lire(chemin);
    } catch (const commun::Erreur& e) {
        // This handler keeps detail() alongside the message; the general one below has only what()
        // to pass on.
        throw FichierImportInvalide(QStringLiteral("Fichier illisible : %1").arg(e.message()), e.detail());
    } catch (const std::exception& e) {
        throw FichierImportInvalide(QStringLiteral("Fichier illisible : %1").arg(QString::fromUtf8(e.what())));
    }
}

// Table ordonnée de l'analyse : une entrée par texte exact, une valeur
// nouvelle remplaçant l'ancienne à sa place.
template <typename V>
class Ordonnee {
public:
    void definir(const QString& cle, const V& valeur)
    {
        if (const auto i = position_.constFind(cle); i != position_.constEnd()) {
            paires_[*i].second = valeur;
            return;
        }
        // The size before the append is the index the new pair will take. Pairs are only ever
        // appended or overwritten in place, so stored indices stay valid; removing or sorting
        // entries would break them.
        position_.insert(cle, paires_.size());
        paires_.append({cle, valeur});
    }
    const QList<std::pair<QString, V>>& paires() const { return paires_; }

private:
    QList<std::pair<QString, V>> paires_;
    QHash<QString, qsizetype> position_;
};

// Activités du fichier, une par forme repliée, la première écriture gardée.
class ActivitesDuFichier {
public:
    void ajouter(const QString& nom)
    {
        if (vues_.contains(texte::replier_casse(nom))) return;
        vues_.insert(texte::replier_casse(nom));
        noms_ << nom;
    }
    const QStringList& noms() const { return noms_; }

private:
    QStringList noms_;
    QSet<QString> vues_;
};

Valeur cellule(const tableur::Ligne& ligne, int colonne)
{
    // Rows may be shorter than the heading row, and a role that was not found is -1; both give an
    // absent value instead of an out-of-range read.
    if (colonne < 0 || static_cast<size_t>(colonne) >= ligne.size()) return std::monostate{};
    return ligne[static_cast<size_t>(colonne)];
}

// Column indices counted from 0, with -1 for a heading that was not found.
struct Roles {
    int article = -1, activite = -1, prix = -1;
};

Roles reconnaitre(const tableur::Ligne& entete)
{
    std::map<QString, int> colonnes;  // la colonne la plus à droite l'emporte
    for (size_t i = 0; i < entete.size(); ++i)
        if (const QString n = _normaliser(texte_indulgent(entete[i])); !n.isEmpty())
            colonnes[n] = static_cast<int>(i);
    // Aliases are tried in the order given, whatever their position in the sheet: article beats
    // nom article even when the latter stands further left. Headings Prix, Article, Catégorie give
    // article 1, activite 2, prix 0.
    const auto premier = [&](std::initializer_list<const char*> alias) {
        for (const char* a : alias)
            if (const auto it = colonnes.find(QString::fromUtf8(a)); it != colonnes.end()) return it->second;
        return -1;
    };
    return {premier({"article", "nom article"}), premier({"activite", "categorie"}),
            premier({"prix de base", "prix base", "prix"})};
}

void lire_simple(const tableur::Lignes& lignes, const Roles& r, Ordonnee<QString>& correspondance,
                 Ordonnee<double>& prix, ActivitesDuFichier& activites)
{
    // Starts at 1 because row 0 is the heading row.
    for (size_t i = 1; i < lignes.size(); ++i) {
        const auto& l = lignes[i];
        const QString article = texte_simple(cellule(l, r.article));
        const QString activite = texte_simple(cellule(l, r.activite));
        // A row needs both texts; if either is missing its price is ignored too.
        if (article.isEmpty() || activite.isEmpty()) continue;
        // When an article is repeated, the last row decides its activity but it keeps its first
        // position. The activity of the earlier row stays in activites all the same.
        correspondance.definir(article, activite);
        activites.ajouter(activite);
        // A missing or unreadable price leaves an earlier one standing: Vis with activity A and
        // price 2, then Vis with activity B and no price, ends as B at 2.
        if (r.prix >= 0 && static_cast<size_t>(r.prix) < l.size())
            if (const auto p = tarifs::_nombre(tableur::en_variant(l[static_cast<size_t>(r.prix)])))
                prix.definir(article, *p);
    }
}

QStringList lire_large(const tableur::Lignes& lignes, Ordonnee<QString>& correspondance,
                       ActivitesDuFichier& activites)
{
    // Maps the normalised form to the stored spelling, so a heading that differs only in case,
    // accents or hyphens is filed under the existing activity.
    QHash<QString, QString> connues;
    for (const QString& nom : depot::activites()) connues.insert(_normaliser(nom), nom);
    QStringList inconnues;
    std::vector<std::pair<size_t, QString>> colonnes;
    const auto& entete = lignes.front();
    for (size_t i = 0; i < entete.size(); ++i) {
        const QString t = texte_indulgent(entete[i]);
        if (t.isEmpty()) continue;
        QString activite = connues.value(_normaliser(t));
        // value() returns an empty string when nothing matches; the heading then serves as the
        // activity name as written and is also reported as unknown.
        if (activite.isEmpty()) {
            activite = t;
            inconnues << t;
        }
        colonnes.emplace_back(i, activite);
        activites.ajouter(activite);
    }
    // Rows are the outer loop, so for an article present in several columns the lowest row wins,
    // and within one row the rightmost column. An article in the third column of row 2 and the
    // first column of row 3 goes to the first column.
    for (size_t i = 1; i < lignes.size(); ++i)
        for (const auto& [colonne, activite] : colonnes) {
            if (colonne >= lignes[i].size()) continue;
            if (const QString article = texte_indulgent(lignes[i][colonne]); !article.isEmpty())
                correspondance.definir(article, activite);
        }
    return inconnues;
}

}  // namespace

Analyse analyser_import(const QString& chemin)
{
    if (!QFileInfo(chemin).isFile()) throw FichierImportInvalide(QStringLiteral("Le fichier n'existe pas."));
    tableur::Lignes lignes;
    // Blank rows go before anything else, so the heading may sit below empty lines. A row holding
    // only zeros or false counts as blank.
    for (auto& l : _lire_lignes(chemin))
        if (std::any_of(l.begin(), l.end(), [](const Valeur& v) { return !texte_indulgent(v).isEmpty(); }))
            lignes.push_back(std::move(l));
    if (lignes.empty()) throw FichierImportInvalide(QStringLiteral("Le fichier est vide."));

    Analyse a;
    Ordonnee<QString> correspondance;
    Ordonnee<double> prix;
    ActivitesDuFichier activites;
    const Roles roles = reconnaitre(lignes.front());
    // Both headings are required for this layout; a price heading alone changes nothing. Otherwise
    // every non-empty heading is taken as an activity, and prix stays empty.
    if (roles.article >= 0 && roles.activite >= 0) {
        a.format = FORMAT_SIMPLE;
        lire_simple(lignes, roles, correspondance, prix, activites);
    } else {
        a.format = FORMAT_LARGE;
        a.colonnes_inconnues = lire_large(lignes, correspondance, activites);
    }
    // Activities are compared by folded case, so a name differing only in case is not announced as
    // new.
    QSet<QString> connues;
    for (const QString& nom : depot::activites()) connues.insert(texte::replier_casse(nom));
    for (const QString& nom : activites.noms())
        if (!connues.contains(texte::replier_casse(nom))) a.activites_nouvelles << nom;
    a.correspondance = correspondance.paires();
    a.prix_base = prix.paires();
    a.total_articles = static_cast<int>(a.correspondance.size());
    return a;
}

namespace {

void ajouter_activites(const QStringList& nouvelles)
{
    // Begins with the existing names because definir_activites receives the complete list, not
    // just the additions.
    QStringList liste = depot::activites(false);
    QSet<QString> plies;
    for (const QString& nom : liste) plies.insert(texte::replier_casse(nom));
    for (const QString& nom : nouvelles)
        if (!nom.isEmpty() && !plies.contains(texte::replier_casse(nom))) {
            liste << nom;
            // Recording each added name also filters out repeats within nouvelles itself.
            plies.insert(texte::replier_casse(nom));
        }
    depot::definir_activites(liste);
}

void tracer(const QString& message)
{
    diagnostic::ajouter_ligne_trace(
        (diagnostic::horodatage() + QStringLiteral("  import des articles : ") + message).toUtf8() + "\r\n");
}

// Une fiche de stock par article qui n'en a pas, quand le stock sert ici et
// que le catalogue l'autorise ; cette étape ne fait jamais échouer l'import.
void creer_fiches_stock(const Correspondance& correspondance)
{
    try {
        if (!articles_communs::_creation_fiches_autorisee) return;
        const auto stock = articles_communs::interne::_stock();
        if (!stock) return;
        const QString unite = depot::unite_travail() == config::UNITE_METRE ? tavustock::config::UNITE_METRE
                                                                              : tavustock::config::UNITE_QUANTITE;
        for (const auto& [article, activite] : correspondance) {
            const QString nom = depot::normaliser_nom(article);
            // Articles that already have a sheet under the normalised name are skipped, so
            // importing the same file again does not ask for a second one.
            if (nom.isEmpty() || tavustock::depot::article_par_nom(nom)) continue;
            // The inner try confines a failure to one article: it is traced and the loop goes on.
            // The outer one catches what fails around it, such as the lookup, and ends the whole
            // step.
            try {
                stock->creer_article({{QStringLiteral("nom"), nom}, {QStringLiteral("unite"), unite}});
            } catch (const std::exception& e) {
                tracer(QStringLiteral("fiche de stock « %1 » non créée : %2").arg(nom, QString::fromUtf8(e.what())));
            }
        }
    } catch (const std::exception& e) {
        tracer(QStringLiteral("fiches de stock abandonnées : %1").arg(QString::fromUtf8(e.what())));
    }
}

}  // namespace

Resultat executer_import(const Correspondance& correspondance, const PrixBase& prix_base,
                         const QStringList& activites_nouvelles)
{
    Resultat r;
    if (!activites_nouvelles.isEmpty()) ajouter_activites(activites_nouvelles);
    for (const auto& [article, activite] : correspondance) depot::ajouter_valeur_liste(config::CATEGORIE_ARTICLE, article);
    r.articles = depot::importer_correspondance_articles(correspondance);
    creer_fiches_stock(correspondance);
    QSet<QString> articles;
    for (const auto& [article, activite] : correspondance) articles.insert(article);
    for (const auto& [article, prix] : prix_base) {
        // The caller may pass fewer links than prices, so a price without its article in
        // correspondance is dropped, as are NaN and infinities. Prices for A and B with only A
        // linked set one price, and the counter rises by 1.
        if (!articles.contains(article) || !std::isfinite(prix)) continue;
        tarifs::definir_prix_base(article, prix);
        ++r.prix_base;
    }
    r.activites_ajoutees = activites_nouvelles;
    return r;
}

namespace {

struct LigneExport {
    QString article, activite;
    // Empty when the article has no base price, which both writers render as an empty cell rather
    // than 0.
    std::optional<double> prix;
};

std::vector<LigneExport> lignes_export()
{
    std::vector<LigneExport> lignes;
    for (const auto& e : depot::lister_correspondance_articles()) {
        const QString article = commun::texte_valeur(e.valeur(QStringLiteral("article")));
        lignes.push_back({article, commun::texte_valeur(e.valeur(QStringLiteral("activite"))),
                          tarifs::obtenir_prix_base(article)});
    }
    return lignes;
}

void ecrire_classeur(const QString& chemin, const std::vector<LigneExport>& lignes)
{
    ecriture_xlsx::Classeur c;
    const int f = c.ajouter_feuille(QStringLiteral("Articles"));
    // These three headings are ones reconnaitre knows once normalised, so renaming them would stop
    // an exported file from being recognised as one row per article.
    c.ecrire(f, 0, 0, QStringLiteral("Article"));
    c.ecrire(f, 0, 1, QStringLiteral("Activité"));
    c.ecrire(f, 0, 2, QStringLiteral("Prix de base"));
    for (size_t i = 0; i < lignes.size(); ++i) {
        const int l = static_cast<int>(i) + 1;
        c.ecrire(f, l, 0, lignes[i].article);
        c.ecrire(f, l, 1, lignes[i].activite);
        if (lignes[i].prix) c.ecrire(f, l, 2, *lignes[i].prix);
    }
    c.figer(f, 1, 0);
    c.largeur_colonne(f, 0, 34);
    c.largeur_colonne(f, 1, 24);
    c.largeur_colonne(f, 2, 18);
    // Data starts at row 1 under the heading, so the last row index equals the number of lines: 3
    // articles fill rows 1 to 3 and the filter covers 0 to 3.
    c.filtrer(f, 0, 0, static_cast<int>(lignes.size()), 2);
    c.enregistrer(chemin);
}

QString champ_csv(const QString& t)
{
    if (!t.contains(u';') && !t.contains(u'"') && !t.contains(u'\n') && !t.contains(u'\r')) return t;
    // Inner quotes are doubled, then the whole is wrapped: Vis 3" becomes "Vis 3""". The copy is
    // needed because replace() modifies its string and t is const.
    return u'"' + QString(t).replace(QStringLiteral("\""), QStringLiteral("\"\"")) + u'"';
}

void ecrire_texte(const QString& chemin, const std::vector<LigneExport>& lignes)
{
    // The UTF-8 byte order mark helps spreadsheet programs read accents correctly.
    QByteArray octets("\xEF\xBB\xBF");
    const auto ligne = [&](const QStringList& champs) {
        QStringList cites;
        for (const QString& c : champs) cites << champ_csv(c);
        octets += cites.join(u';').toUtf8() + "\r\n";
    };
    ligne({QStringLiteral("Article"), QStringLiteral("Activité"), QStringLiteral("Prix de base")});
    for (const LigneExport& l : lignes)
        ligne({l.article, l.activite, l.prix ? commun::nombres::texte_reel(*l.prix) : QString()});
    // QSaveFile writes to a temporary file and replaces the target only on commit(), so a failed
    // or short write leaves an existing file as it was.
    QSaveFile f(chemin);
    if (!f.open(QIODevice::WriteOnly) || f.write(octets) != octets.size() || !f.commit())
        throw commun::ErreurFichier(QStringLiteral("Impossible d'écrire le fichier : %1").arg(f.errorString()), chemin);
}

}  // namespace

QString exporter_correspondance(const QString& chemin)
{
    // Only the part after the last dot counts, in any case: articles.v2.CSV is text. The check
    // precedes the reading of the data, so a refused name creates no file.
    const QString suffixe = QFileInfo(chemin).suffix().toLower();
    const bool classeur = suffixe == u"xlsx" || suffixe == u"xlsm";
    if (!classeur && suffixe != u"csv" && suffixe != u"txt")
        throw FichierImportInvalide(QStringLiteral("Format non reconnu. Utilisez .xlsx ou .csv."));
    const auto lignes = lignes_export();
    if (classeur)
        ecrire_classeur(chemin, lignes);
    else
        ecrire_texte(chemin, lignes);
    return chemin;
}

}  // namespace app::import_articles
