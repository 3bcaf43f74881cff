/*
 * Brings a spreadsheet of clients into the client store in two steps. The analysis reads the file,
 * ties its header cells to client fields, and marks rows as refused, matching an existing client,
 * or new; it reads the database without writing to it. The execution takes those rows with the
 * user's decisions, first completes the list of commercials, then creates or updates clients. The
 * line number links a decision to its row, so the decisions must come from the same analysis.
 * Amounts travel as text through both steps.
 */
#include "app/import_clients.h"

#include "app/depot_clients.h"
#include "app/depot_listes.h"
#include "app/tableur.h"
#include "app/tarifs.h"
#include "commun/nombres.h"
#include "commun/texte.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace app::import_clients {

// These nine names are also the targets of the alias table, the names tested in champ and the keys
// written by executer_import, so a new field has to be added in all of these places.
const QStringList COLONNES_IMPORTABLES{
    QStringLiteral("nom"),     QStringLiteral("code_client"), QStringLiteral("ville"),
    QStringLiteral("commercial"), QStringLiteral("telephone"), QStringLiteral("adresse"),
    QStringLiteral("notes"),   QStringLiteral("solde_initial"), QStringLiteral("instance_initiale")};
const QStringList COLONNES_NUMERIQUES{QStringLiteral("solde_initial"), QStringLiteral("instance_initiale")};

namespace {

// Header spelling to field name. The lookup uses the header after app::tarifs::_norm, so a key
// must be written in the form that function returns; the ones here have no capitals and no
// accents.
const std::map<QString, QString>& alias_entetes()
{
    static const std::map<QString, QString> alias{
        {"nom", "nom"}, {"client", "nom"}, {"nom client", "nom"}, {"nom du client", "nom"},
        {"code client", "code_client"}, {"code", "code_client"},
        {"ville", "ville"}, {"commercial", "commercial"},
        {"telephone", "telephone"}, {"tel", "telephone"},
        {"adresse", "adresse"}, {"notes", "notes"}, {"note", "notes"},
        {"solde", "solde_initial"}, {"solde initial", "solde_initial"}, {"solde initiale", "solde_initial"},
        {"intitule solde", "solde_initial"},
        {"instance", "instance_initiale"}, {"instance initial", "instance_initiale"},
        {"instance initiale", "instance_initiale"},
    };
    return alias;
}

// Un réel entier s'écrit sans « .0 » ; un booléen ne dit rien.
QString _texte_cellule(const tableur::Valeur& valeur)
{
    if (std::holds_alternative<bool>(valeur) || std::holds_alternative<std::monostate>(valeur)) return {};
    // A number typed in a cell can arrive as a real: 612345678.0 becomes "612345678". The bound
    // stays just under 2^63 (about 9.22e18), beyond which the cast to qint64 would be undefined.
    if (const auto* x = std::get_if<double>(&valeur); x && std::isfinite(*x) && std::floor(*x) == *x &&
                                                      std::fabs(*x) < 9.2e18)
        return commun::nombres::texte_entier(static_cast<qint64>(*x));
    return commun::texte::nettoyer(tableur::texte(valeur));
}

// Rows whose cells are all blank are dropped, so the header is the first row with content and
// later indexes count kept rows. Any standard exception from the reader becomes a
// FichierImportInvalide with a sentence for the user.
tableur::Lignes lire_fichier(const QString& chemin)
{
    tableur::Lignes lignes;
    try {
        lignes = tableur::lire(chemin);
    } catch (const std::exception& e) {
        throw FichierImportInvalide(QStringLiteral("Fichier illisible : %1. Formats acceptés : .csv, .tsv, .txt, "
                                                   ".xlsx, .xlsm, .xls, .ods.")
                                        .arg(QString::fromUtf8(e.what())));
    }
    tableur::Lignes gardees;
    for (auto& l : lignes) {
        const bool pleine = std::any_of(l.begin(), l.end(), [](const tableur::Valeur& v) {
            return !commun::texte::nettoyer(tableur::texte(v)).isEmpty();
        });
        if (pleine) gardees.push_back(std::move(l));
    }
    return gardees;
}

// Pairs a column index with a field; unrecognised headers are left out. If two columns lead to the
// same field, such as "Client" and "Nom", the one further right wins because analyser_import fills
// fields in this order.
std::vector<std::pair<int, QString>> _mapper_entetes(const tableur::Ligne& entetes)
{
    std::vector<std::pair<int, QString>> colonnes;
    for (size_t i = 0; i < entetes.size(); ++i) {
        const QString cle = app::tarifs::_norm(tableur::texte(entetes[i]));
        if (const auto it = alias_entetes().find(cle); it != alias_entetes().end())
            colonnes.emplace_back(static_cast<int>(i), it->second);
    }
    return colonnes;
}

// The pointer aims inside l and is valid as long as l is. The last field is the fallback for any
// other name, so a new alias target needs its own test here.
QString* champ(LigneImport& l, const QString& nom)
{
    if (nom == u"nom") return &l.nom;
    if (nom == u"code_client") return &l.code_client;
    if (nom == u"ville") return &l.ville;
    if (nom == u"commercial") return &l.commercial;
    if (nom == u"telephone") return &l.telephone;
    if (nom == u"adresse") return &l.adresse;
    if (nom == u"notes") return &l.notes;
    if (nom == u"solde_initial") return &l.solde_initial;
    return &l.instance_initiale;
}

// Works on its own copy: "1 250,50" gives "1250.50". The result is still text and may not be a
// number.
QString montant(QString texte)
{
    return texte.remove(u' ').replace(u',', u'.');
}

}  // namespace

// Gives one LigneImport per row after the header, refused rows included, so that the user sees
// them all. Problems with the file as a whole throw instead.
std::vector<LigneImport> analyser_import(const QString& chemin)
{
    const tableur::Lignes lignes = lire_fichier(chemin);
    if (lignes.empty()) throw FichierImportInvalide(QStringLiteral("Le fichier est vide."));
    const auto colonnes = _mapper_entetes(lignes.front());
    // Only the name is required; a field without a column stays empty in the rows.
    if (std::none_of(colonnes.begin(), colonnes.end(), [](const auto& c) { return c.second == u"nom"; }))
        throw FichierImportInvalide(QStringLiteral("Aucune colonne « Nom » reconnue dans la première ligne du "
                                                   "fichier. Colonnes attendues : Nom, Ville, Commercial, "
                                                   "Téléphone, Adresse, Notes."));
    std::set<QString> connus;
    for (const QString& c : depot::commerciaux(true)) connus.insert(commun::texte::replier_casse(c));
    // Folded name of a new client to the line where it was first accepted.
    std::map<QString, int> nouveaux;
    std::vector<LigneImport> resultat;
    for (size_t i = 1; i < lignes.size(); ++i) {
        const auto& cellules = lignes[i];
        LigneImport l;
        l.ligne = static_cast<int>(i) + 1;
        // A row may hold fewer cells than the header; the fields beyond its end stay empty.
        for (const auto& [indice, nom] : colonnes)
            if (static_cast<size_t>(indice) < cellules.size()) *champ(l, nom) = _texte_cellule(cellules[indice]);
        l.solde_initial = montant(l.solde_initial);
        l.instance_initiale = montant(l.instance_initiale);
        if (l.nom.isEmpty()) {
            l.erreur = QStringLiteral("Nom manquant");
            resultat.push_back(l);
            continue;
        }
        const QString plie = commun::texte::replier_casse(l.nom);
        const auto client = depot::client_par_nom(l.nom);
        if (!client) {
            if (const auto it = nouveaux.find(plie); it != nouveaux.end()) {
                l.erreur = QStringLiteral("Nom en double dans le fichier (déjà à la ligne %1)").arg(it->second);
                resultat.push_back(l);
                continue;
            }
            // Un montant illisible serait créé à 0 sans le dire : la ligne est refusée.
            for (const QString* m : {&l.solde_initial, &l.instance_initiale})
                if (!m->isEmpty() && !commun::nombres::lire_decimal(*m)) {
                    l.erreur = QStringLiteral("Montant illisible : « %1 »").arg(*m);
                    break;
                }
            // The break above leaves just the inner loop, hence this second test. A refused row is
            // not put in nouveaux, so a later row with the same name can still be accepted.
            if (l.erreur) {
                resultat.push_back(l);
                continue;
            }
            nouveaux[plie] = l.ligne;
        } else {
            l.existe = true;
            l.client_id = client->valeur(QStringLiteral("id")).toLongLong();
        }
        // An unknown commercial is flagged without being an error, since executer_import adds it
        // to the list.
        if (!l.commercial.isEmpty() && !connus.count(commun::texte::replier_casse(l.commercial)))
            l.commercial_connu = false;
        resultat.push_back(l);
    }
    return resultat;
}

// Runs two passes: commercials first, then clients. In the second pass a row ends in exactly one
// of the four counters.
Resultat executer_import(const std::vector<LigneImport>& lignes_analysees, const std::map<int, QString>& decisions)
{
    Resultat r;
    QStringList liste = depot::commerciaux(false);
    std::set<QString> connus;
    for (const QString& c : liste) connus.insert(commun::texte::replier_casse(c));
    for (const LigneImport& l : lignes_analysees) {
        const QString c = commun::texte::nettoyer(l.commercial);
        // The insertion both tests and records the name, so a commercial met on several rows is
        // added once, with the spelling of its first row.
        if (!c.isEmpty() && connus.insert(commun::texte::replier_casse(c)).second) {
            liste << c;
            r.commerciaux_ajoutes << c;
        }
    }
    if (!r.commerciaux_ajoutes.isEmpty()) depot::definir_commerciaux(liste);
    for (const LigneImport& l : lignes_analysees) {
        if (l.erreur) {
            ++r.erreurs;
            continue;
        }
        commun::Enregistrement donnees;
        donnees.definir(QStringLiteral("nom"), l.nom);
        donnees.definir(QStringLiteral("code_client"), l.code_client);
        donnees.definir(QStringLiteral("ville"), l.ville);
        donnees.definir(QStringLiteral("commercial"), commun::texte::nettoyer(l.commercial));
        donnees.definir(QStringLiteral("telephone"), l.telephone);
        donnees.definir(QStringLiteral("adresse"), l.adresse);
        donnees.definir(QStringLiteral("notes"), l.notes);
        donnees.definir(QStringLiteral("solde_initial"), l.solde_initial);
        donnees.definir(QStringLiteral("instance_initiale"), l.instance_initiale);
        if (l.existe) {
            // An existing client changes only on an explicit METTRE_A_JOUR for its line; no
            // decision, or any other one, counts as ignored.
            const auto d = decisions.find(l.ligne);
            if (d != decisions.end() && d->second == METTRE_A_JOUR && l.client_id) {
                depot::modifier_client_infos(*l.client_id, donnees);
                ++r.mis_a_jour;
            } else {
                ++r.ignores;
            }
        } else {
            depot::creer_client(donnees);
            ++r.crees;
        }
    }
    return r;
}

}  // namespace app::import_clients
