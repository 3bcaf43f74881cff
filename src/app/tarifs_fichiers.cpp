// Import des prix depuis un tableur et export des prix en CSV.
#include "app/tarifs.h"

#include "app/depot_clients.h"
#include "commun/erreurs.h"
#include "commun/nombres.h"
#include "commun/texte.h"

#include <QSaveFile>

#include <algorithm>
#include <cmath>
#include <map>

namespace app::tarifs {

namespace {

namespace texte = commun::texte;

// Imports prices from a spreadsheet and exports them as CSV. lire_fichier matches the header cells
// to fields and copies the cells untouched into LigneImportPrix rows, without writing to the
// database. importer_lignes takes those rows, converts the cells, and sends accepted prices to
// definir_prix_special and definir_prix_base, collecting refusals row by row. Each price is
// committed separately, so those written before a database error stay in place. exporter_csv works
// the other way: it builds the whole content in memory from the article lists, then replaces the
// target file in one go.
enum class Champ { Client, Article, Prix, PrixBase, PrixSpecial };

// En-têtes reconnus, une fois repliés par _norm.
const std::map<QString, Champ>& entetes_connus()
{
    // The keys must have the exact form _norm produces, lower case and without accents: a key
    // spelled « prix spécial » would never match, since the heading arrives as « prix special ».
    static const std::map<QString, Champ> entetes{
        {QStringLiteral("client"), Champ::Client},          {QStringLiteral("nom client"), Champ::Client},
        {QStringLiteral("article"), Champ::Article},        {QStringLiteral("nom article"), Champ::Article},
        {QStringLiteral("prix"), Champ::Prix},              {QStringLiteral("prix de base"), Champ::PrixBase},
        {QStringLiteral("prix base"), Champ::PrixBase},     {QStringLiteral("prix special"), Champ::PrixSpecial},
        {QStringLiteral("prix client"), Champ::PrixSpecial},
    };
    return entetes;
}

// Returns a pointer into the given row so that lire_fichier can assign through it; it is valid
// only as long as that row lives. The switch covers every Champ, and the final return merely gives
// the function a value on all paths.
tableur::Valeur* champ(LigneImportPrix& ligne, Champ c)
{
    switch (c) {
    case Champ::Client: return &ligne.client;
    case Champ::Article: return &ligne.article;
    case Champ::Prix: return &ligne.prix;
    case Champ::PrixBase: return &ligne.prix_base;
    case Champ::PrixSpecial: return &ligne.prix_special;
    }
    return &ligne.article;
}

// A row without cells counts as blank too, because all_of is true on an empty range.
bool ligne_vide(const tableur::Ligne& ligne)
{
    return std::all_of(ligne.begin(), ligne.end(),
                       [](const tableur::Valeur& v) { return texte::nettoyer(tableur::texte(v)).isEmpty(); });
}

// Une case du lecteur sous la forme des valeurs d'enregistrement.
Valeur vers_valeur(const tableur::Valeur& valeur)
{
    // An empty cell becomes a null value, which _lire_prix takes as no price. A boolean keeps its
    // type, so that _nombre can refuse it instead of reading it as 1 or 0.
    struct Visiteur {
        Valeur operator()(std::monostate) const { return {}; }
        Valeur operator()(const QString& t) const { return t; }
        Valeur operator()(qint64 n) const { return n; }
        Valeur operator()(double x) const { return x; }
        Valeur operator()(bool b) const { return b; }
        Valeur operator()(const QDateTime& d) const { return d; }
    };
    return std::visit(Visiteur{}, valeur);
}

// Champ CSV, entre guillemets seulement quand il le faut.
QString champ_csv(const QString& valeur)
{
    if (!valeur.contains(u';') && !valeur.contains(u'"') && !valeur.contains(u'\r') && !valeur.contains(u'\n'))
        return valeur;
    // Inner quotes are doubled before the field is wrapped: Câble 3" becomes "Câble 3""".
    QString double_guillemets = valeur;
    double_guillemets.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    return u'"' + double_guillemets + u'"';
}

// A missing price gives an empty cell, not the « aucun » of _fmt_prix, so that reading it back
// means no price rather than an unreadable one.
QString texte_prix(std::optional<double> prix)
{
    return prix ? commun::nombres::texte_reel(*prix) : QString();
}

void ajouter_rangee(QByteArray& contenu, const QStringList& champs)
{
    // Each field is quoted before the join; afterwards a « ; » inside a name could no longer be
    // told from a separator.
    QStringList sortie;
    for (const QString& c : champs)
        sortie.append(champ_csv(c));
    contenu += sortie.join(u';').toUtf8();
    contenu += "\r\n";
}

// Le lecteur de classeurs commence parfois lui-même par « Fichier illisible : ».
QString fichier_illisible(const QString& message)
{
    const QString prefixe = QStringLiteral("Fichier illisible : ");
    return message.startsWith(prefixe) ? message : prefixe + message;
}

}  // namespace

QString _texte_case(const tableur::Valeur& valeur)
{
    if (const auto* b = std::get_if<bool>(&valeur))
        return *b ? QStringLiteral("True") : QString();
    if (const auto* n = std::get_if<qint64>(&valeur))
        return *n == 0 ? QString() : commun::nombres::texte_entier(*n);
    // Only whole numbers within the qint64 range are cast, as converting a larger double is
    // undefined; 9.2e18 lies just under 2^63. Others, such as 1200.5, go on to the general text
    // form below.
    if (const auto* x = std::get_if<double>(&valeur)) {
        if (*x == 0.0)
            return QString();
        // Le tableur rend 1200 en 1200.0 : l'article « 1200 » reste « 1200 ».
        if (std::isfinite(*x) && std::floor(*x) == *x && std::fabs(*x) < 9.2e18)
            return commun::nombres::texte_entier(static_cast<qint64>(*x));
    }
    return texte::nettoyer(tableur::texte(valeur));
}

std::vector<LigneImportPrix> lire_fichier(const QString& chemin)
{
    tableur::Lignes brutes;
    try {
        brutes = tableur::lire(chemin);
    } catch (const commun::Erreur& e) {
        throw commun::ErreurValeur(fichier_illisible(e.message()));
    } catch (const std::exception& e) {
        throw commun::ErreurValeur(fichier_illisible(QString::fromUtf8(e.what())));
    }
    tableur::Lignes lignes;
    // Blank rows go before the header is chosen, so the header is the first row with any content,
    // even if the file starts with empty lines.
    for (tableur::Ligne& l : brutes)
        if (!ligne_vide(l))
            lignes.push_back(std::move(l));
    if (lignes.empty())
        throw commun::ErreurValeur(QStringLiteral("Le fichier est vide."));

    // La colonne la plus à droite l'emporte pour un même champ.
    std::map<Champ, size_t> colonnes;
    const tableur::Ligne& entete = lignes.front();
    for (size_t i = 0; i < entete.size(); ++i) {
        // Headings that match no known name are skipped, so extra columns do no harm to the
        // import.
        const auto it = entetes_connus().find(_norm(tableur::texte(entete[i])));
        if (it != entetes_connus().end())
            colonnes[it->second] = i;
    }
    // Article is the only required column. A file without any price column is accepted here, and
    // its rows then end up without a price to write.
    if (!colonnes.contains(Champ::Article))
        throw commun::ErreurValeur(QStringLiteral("La colonne Article est obligatoire."));

    std::vector<LigneImportPrix> resultat;
    resultat.reserve(lignes.size() - 1);
    for (size_t r = 1; r < lignes.size(); ++r) {
        LigneImportPrix ligne;
        // A row can be shorter than the header. Its missing cells keep the empty text set by
        // LigneImportPrix, which reads as no price or no name.
        for (const auto& [c, indice] : colonnes)
            if (indice < lignes[r].size())
                *champ(ligne, c) = lignes[r][indice];
        resultat.push_back(std::move(ligne));
    }
    return resultat;
}

ResultatImportPrix importer_lignes(const std::vector<LigneImportPrix>& lignes)
{
    ResultatImportPrix resultat;
    int numero = 1;
    for (const LigneImportPrix& ligne : lignes) {
        // Incremented before any check, so that rows left by a continue are counted too; the first
        // data row is number 2.
        ++numero;
        const QString article = _texte_case(ligne.article);
        if (article.isEmpty()) {
            resultat.erreurs.append({numero, QStringLiteral("Article manquant")});
            continue;
        }
        const QString nom_client = _texte_case(ligne.client);

        // Le premier refus, dans l'ordre base, spécial, prix, rejette toute la ligne.
        const LecturePrix base = _lire_prix(vers_valeur(ligne.prix_base));
        const LecturePrix special = _lire_prix(vers_valeur(ligne.prix_special));
        const LecturePrix prix = _lire_prix(vers_valeur(ligne.prix));
        // The three cells are read before anything is written, so a bad cell cannot leave half of
        // its row in the database.
        const std::optional<QString> refus = base.message ? base.message : special.message ? special.message
                                                                                          : prix.message;
        if (refus) {
            resultat.erreurs.append({numero, *refus});
            continue;
        }

        if (nom_client.isEmpty()) {
            // Without a client, the plain « prix » column stands for the base price, unless « prix
            // de base » is filled in. A special price alone has no client to go to, and the row
            // counts as ignored.
            const std::optional<double> p = base.prix ? base.prix : prix.prix;
            if (!p) {
                ++resultat.ignores;
                continue;
            }
            // The value has passed _lire_prix and is therefore above zero, which keeps
            // definir_prix_base out of its withdrawal path: an import never removes a price.
            definir_prix_base(article, *p);
            ++resultat.base;
            continue;
        }

        // With a client, the plain price becomes the special one. A row with prix 10 and prix de
        // base 12 writes both, 10 for the client and 12 as base; with prix 10 alone, the base
        // price is left untouched.
        const std::optional<double> p_special = special.prix ? special.prix : prix.prix;
        const auto client = depot::client_par_nom(nom_client);
        // Tested before the missing price, so an unknown client is reported even on a row that has
        // nothing to write.
        if (!client) {
            resultat.erreurs.append({numero, QStringLiteral("Client introuvable : ") + nom_client});
            continue;
        }
        if (!p_special && !base.prix) {
            ++resultat.ignores;
            continue;
        }
        if (p_special) {
            definir_prix_special(client->valeur(QStringLiteral("id")).toLongLong(), article, *p_special);
            ++resultat.special;
        }
        if (base.prix) {
            definir_prix_base(article, *base.prix);
            ++resultat.base;
        }
    }
    return resultat;
}

QString exporter_csv(const QString& chemin, std::optional<qint64> client_id)
{
    // The UTF-8 byte order mark lets spreadsheet programs recognise the encoding and show accents
    // correctly.
    QByteArray contenu("\xEF\xBB\xBF");
    if (client_id && *client_id != 0) {
        const auto client = depot::obtenir_client(*client_id);
        // Jamais de lignes sans le nom du client.
        if (!client)
            throw commun::ErreurValeur(QStringLiteral("Client introuvable : ce client n'existe plus."));
        const QString nom = client->valeur(QStringLiteral("nom")).toString();
        // Once folded by _norm, these headings are all keys of entetes_connus, so lire_fichier
        // recognises the columns of an exported file.
        ajouter_rangee(contenu, {QStringLiteral("Client"), QStringLiteral("Article"), QStringLiteral("Prix de base"),
                                 QStringLiteral("Prix spécial")});
        // Every listed article gets a row, including those without a special price for this
        // client, whose last cell stays empty.
        for (const LigneTarifClient& l : lister_tarifs_client(*client_id))
            ajouter_rangee(contenu, {nom, l.article, texte_prix(l.prix_base), texte_prix(l.prix_special)});
    } else {
        ajouter_rangee(contenu, {QStringLiteral("Article"), QStringLiteral("Prix de base")});
        for (const LigneArticle& l : lister_articles())
            ajouter_rangee(contenu, {l.article, texte_prix(l.prix_base)});
    }

    // Tout est prêt : le fichier existant n'est remplacé qu'à la validation.
    QSaveFile fichier(chemin);
    if (!fichier.open(QIODevice::WriteOnly))
        throw commun::ErreurFichier(fichier.errorString(), chemin);
    // A short write is caught before commit. Leaving without a successful commit makes QSaveFile
    // drop its temporary file, and the previous file at this path stays intact.
    if (fichier.write(contenu) != contenu.size() || !fichier.commit())
        throw commun::ErreurFichier(fichier.errorString(), chemin);
    return chemin;
}

}  // namespace app::tarifs
