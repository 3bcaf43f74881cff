/*
 * Turns a spreadsheet of cheques and bills into pending payments of existing clients. The analysis
 * finds the columns from the header, converts cells according to their type, and marks rows as
 * refused or already imported; the execution then creates one operation per row that remains. A
 * row without a number receives one computed from its own content, so reading the same rows again
 * gives the same numbers and the duplicate search can recognise them. Rows and decisions are
 * linked by line number, so both must come from the same analysis.
 */
#include "app/import_echeances.h"

#include "app/config.h"
#include "app/depot_clients.h"
#include "app/depot_operations.h"
#include "app/import_echeances_interne.h"
#include "app/tableur.h"
#include "commun/nombres.h"
#include "commun/texte.h"

#include <QCryptographicHash>
#include <QDate>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace app::import_echeances {

// mode_connu compares the folded cell with these words for equality, so they must be written in
// folded form, and a spelling with an accent needs its own entry. Several words may lead to the
// same mode.
const std::vector<std::pair<QString, QString>> MODES_CONNUS{
    {QStringLiteral("cheque"), config::MODE_CHEQUE_ECHEANCE},
    {QStringLiteral("chèque"), config::MODE_CHEQUE_ECHEANCE},
    {QStringLiteral("traite"), config::MODE_EFFET},
    {QStringLiteral("effet"), config::MODE_EFFET},
};

namespace interne {

namespace {

// Padding with zeros gives a single spelling per day, which the provisional key and the duplicate
// search rely on.
QString iso(const QDate& d)
{
    return QString::asprintf("%04d-%02d-%02d", d.year(), d.month(), d.day());
}

// Jour de série du tableur : 0 est le 30 décembre 1899 ; vide hors des années 1 à 9999.
std::optional<QString> date_de_serie(double serie)
{
    // The finite test and the bound come before the cast, which would be undefined for a huge
    // value. The bound is loose, since year 9999 ends at serial 2958465; the year test below makes
    // the exact cut.
    if (!std::isfinite(serie) || std::fabs(serie) > 4.0e6) return std::nullopt;
    // The fraction is the time of day and is dropped: 45292.75 gives 2024-01-01, as 45292 does.
    const QDate d = QDate(1899, 12, 30).addDays(static_cast<qint64>(std::trunc(serie)));
    if (!d.isValid() || d.year() < 1 || d.year() > 9999) return std::nullopt;
    return iso(d);
}

// Les motifs admis, dans l'ordre : chaque capture dit l'année, le mois et le jour.
struct Motif {
    // The three integers are capture group numbers, not values: they let one loop read year-first
    // and day-first forms.
    QRegularExpression expression;
    int annee, mois, jour;
    bool siecle_implicite = false;
};

// Except in the year-first forms, the day comes before the month: "03/04/2024" is 3 April 2024.
// The list is static so that the expressions are built once.
const std::vector<Motif>& motifs()
{
    static const std::vector<Motif> liste{
        {QRegularExpression(QStringLiteral("^([0-9]{4})-([0-9]{1,2})-([0-9]{1,2})$")), 1, 2, 3},
        {QRegularExpression(QStringLiteral("^([0-9]{1,2})/([0-9]{1,2})/([0-9]{4})$")), 3, 2, 1},
        {QRegularExpression(QStringLiteral("^([0-9]{1,2})-([0-9]{1,2})-([0-9]{4})$")), 3, 2, 1},
        {QRegularExpression(QStringLiteral("^([0-9]{1,2})/([0-9]{1,2})/([0-9]{2})$")), 3, 2, 1, true},
        {QRegularExpression(QStringLiteral("^([0-9]{4})/([0-9]{1,2})/([0-9]{1,2})$")), 1, 2, 3},
    };
    return liste;
}

QString date_du_texte(const QString& texte)
{
    bool premier = true;
    for (const Motif& m : motifs()) {
        // Le premier motif ne regarde que les dix premiers caractères : une heure peut suivre.
        const auto r = m.expression.match(premier ? texte.left(10) : texte);
        premier = false;
        if (!r.hasMatch()) continue;
        int annee = r.captured(m.annee).toInt();
        // Two-digit years turn at 69: "24" gives 2024, "68" gives 2068 and "69" gives 1969.
        if (m.siecle_implicite) annee += annee < 69 ? 2000 : 1900;
        const QDate d(annee, r.captured(m.mois).toInt(), r.captured(m.jour).toInt());
        // A text can fit a pattern without being a real day, such as "31/02/2024"; the loop then
        // goes on, and the result is empty if nothing else fits.
        if (d.isValid() && annee >= 1) return iso(d);
    }
    return {};
}

}  // namespace

// The type of the cell decides first: date-time, then integer or real read as a serial day. Only
// the other cells go through their text.
QString _date_excel_vers_iso(const tableur::Valeur& valeur)
{
    if (tableur::est_vide(valeur)) return {};
    if (const auto* d = std::get_if<QDateTime>(&valeur)) return d->isValid() ? iso(d->date()) : QString();
    if (const auto* n = std::get_if<qint64>(&valeur)) return date_de_serie(static_cast<double>(*n)).value_or(QString());
    if (const auto* x = std::get_if<double>(&valeur)) return date_de_serie(*x).value_or(QString());
    const QString texte = commun::texte::nettoyer(tableur::texte(valeur));
    if (texte.isEmpty()) return {};
    QString decimal = texte;
    decimal.replace(u',', u'.');
    // A text holding a number is tried as a serial day before the written forms: "45292" gives
    // 2024-01-01. A number outside the accepted range falls through to the patterns.
    if (const auto serie = commun::nombres::lire_decimal(decimal))
        if (const auto d = date_de_serie(*serie)) return *d;
    return date_du_texte(texte);
}

QString _numero_lisible(const tableur::Valeur& brut)
{
    if (tableur::est_vide(brut)) return {};
    // 123456.0 becomes "123456". The bound keeps the cast within qint64; fractions and larger
    // values take the general text below.
    if (const auto* x = std::get_if<double>(&brut); x && std::isfinite(*x) && std::trunc(*x) == *x &&
                                                    std::fabs(*x) < 9.2e18)
        return commun::nombres::texte_entier(static_cast<qint64>(*x));
    return commun::texte::nettoyer(tableur::texte(brut));
}

// The mode is the stored one, so "traite" and "effet" give the same key, and the amount has a
// fixed form: 1500 is written "1500.00". Any change to the parts or their order changes the
// numbers of rows already imported, which would then no longer be recognised.
QString _cle_provisoire(const QString& client_saisi, const QString& date_operation, const QString& mode,
                        double montant, const QString& echeance)
{
    return QStringList{commun::texte::replier_casse(commun::texte::nettoyer(client_saisi)), date_operation, mode,
                       QString::number(montant, 'f', 2), echeance}
        .join(u'|');
}

// The same key and rank give the same number, with the shape "SN-1A2B3C4D-2" for the second row of
// a key.
QString _numero_provisoire(const QString& cle, int occurrence)
{
    const QByteArray empreinte = QCryptographicHash::hash(cle.toUtf8(), QCryptographicHash::Sha256).toHex();
    return PREFIXE_NUMERO_PROVISOIRE + QString::fromLatin1(empreinte.left(8)).toUpper() + u'-' +
           QString::number(occurrence);
}

}  // namespace interne

namespace {

using tableur::Valeur;

const QString MESSAGE_COLONNES = QStringLiteral(
    "Colonnes attendues introuvables dans la première ligne : Client, DateSaisie, MontantReg, Mode Reglement, "
    "Num, DateEcheance.");

// Checks the path first, so that a missing file or a folder gets its own sentence. Rows with no
// content are dropped, which makes the first remaining row the header.
tableur::Lignes lire_fichier(const QString& chemin)
{
    if (!QFileInfo(chemin).isFile()) throw FichierImportInvalide(QStringLiteral("Le fichier n'existe pas."));
    tableur::Lignes lignes;
    try {
        // The commun::Erreur handler stands first because it can pass on the message and the
        // detail separately; the general one has just what().
        lignes = tableur::lire(chemin);
    } catch (const commun::Erreur& e) {
        throw FichierImportInvalide(
            QStringLiteral("Fichier illisible : %1. Formats acceptés : .xls, .xlsx, .csv, .ods.").arg(e.message()),
            e.detail());
    } catch (const std::exception& e) {
        throw FichierImportInvalide(QStringLiteral("Fichier illisible : %1. Formats acceptés : .xls, .xlsx, .csv, "
                                                   ".ods.")
                                        .arg(QString::fromUtf8(e.what())));
    }
    tableur::Lignes gardees;
    for (auto& l : lignes) {
        const bool pleine = std::any_of(l.begin(), l.end(), [](const Valeur& v) {
            return !commun::texte::nettoyer(tableur::texte(v)).isEmpty();
        });
        if (pleine) gardees.push_back(std::move(l));
    }
    return gardees;
}

// Colonnes trouvées dans l'en-tête, -1 pour une colonne absente.
struct Colonnes {
    int client = -1, date_saisie = -1, montant = -1, mode = -1, numero = -1, echeance = -1, payeur = -1;
};

// A column is recognised when its folded header contains the word, and the leftmost match wins:
// "Nom client" serves as the client column. A missing required column refuses the whole file.
Colonnes localiser(const tableur::Ligne& entete)
{
    QStringList entetes;
    for (const Valeur& v : entete) entetes << commun::texte::replier_casse(commun::texte::nettoyer(tableur::texte(v)));
    const auto premiere = [&](const QString& cle) {
        for (qsizetype i = 0; i < entetes.size(); ++i)
            if (entetes[i].contains(cle)) return static_cast<int>(i);
        return -1;
    };
    Colonnes c;
    c.client = premiere(QStringLiteral("client"));
    c.date_saisie = premiere(QStringLiteral("datesaisie"));
    c.montant = premiere(QStringLiteral("montantreg"));
    c.mode = premiere(QStringLiteral("mode reglement"));
    c.numero = premiere(QStringLiteral("numero"));
    // The short word is a fallback because it is also contained in "numero": with "Num ligne"
    // followed by "Numero", the second column is the right one.
    if (c.numero < 0) c.numero = premiere(QStringLiteral("num"));
    c.echeance = premiere(QStringLiteral("dateecheance"));
    c.payeur = premiere(QStringLiteral("payeur"));
    // The payer is absent from this list because its column is optional; it then stays at -1.
    for (const int requise : {c.client, c.date_saisie, c.montant, c.mode, c.numero, c.echeance})
        if (requise < 0) throw FichierImportInvalide(MESSAGE_COLONNES);
    return c;
}

// An absent column (-1) or a row shorter than the header gives an empty value, so callers need no
// bounds test of their own.
Valeur cellule(const tableur::Ligne& ligne, int colonne)
{
    if (colonne < 0 || static_cast<size_t>(colonne) >= ligne.size()) return std::monostate{};
    return ligne[static_cast<size_t>(colonne)];
}

// Texte d'une case, sans blancs aux bouts ; vide pour le nombre zéro.
QString texte_cellule(const Valeur& v)
{
    // Because zero counts as empty, a 0 in the client column leads to "Client manquant" and a 0 as
    // payer means no payer.
    if (const auto* n = std::get_if<qint64>(&v); n && *n == 0) return {};
    if (const auto* x = std::get_if<double>(&v); x && *x == 0.0) return {};
    return commun::texte::nettoyer(tableur::texte(v));
}

// Montant d'une case ; rien pour une case remplie qui ne se lit pas comme un
// nombre (« 10 000 », des lettres) : elle serait sinon importée à 0 sans le dire.
std::optional<double> montant_cellule(const Valeur& v)
{
    // Three outcomes: the number, 0.0 for an empty cell, or nothing when the content is not a
    // number. "1500,75" gives 1500.75; a boolean or a date gives nothing.
    if (const auto* n = std::get_if<qint64>(&v)) return static_cast<double>(*n);
    if (const auto* x = std::get_if<double>(&v)) return std::isfinite(*x) ? std::optional(*x) : std::nullopt;
    if (tableur::est_vide(v)) return 0.0;
    if (!std::holds_alternative<QString>(v)) return std::nullopt;
    QString t = commun::texte::nettoyer(std::get<QString>(v));
    if (t.isEmpty()) return 0.0;
    t.replace(u',', u'.');
    return commun::nombres::lire_decimal(t);
}

std::optional<QString> mode_connu(const QString& texte)
{
    const QString plie = commun::texte::replier_casse(texte);
    for (const auto& [mot, mode] : MODES_CONNUS)
        if (mot == plie) return mode;
    return std::nullopt;
}

}  // namespace

// Gives one result per row after the header, with the first problem met: client missing, client
// unknown, mode, amount, then due date. Dates, amount and payer are read before these tests so
// that a refused row still shows them.
std::vector<LigneImport> analyser_import(const QString& chemin)
{
    const tableur::Lignes lignes = lire_fichier(chemin);
    if (lignes.empty()) throw FichierImportInvalide(QStringLiteral("Le fichier est vide."));
    const Colonnes col = localiser(lignes.front());
    // Number of rows seen so far for each provisional key.
    std::map<QString, int> occurrences;
    std::vector<LigneImport> resultat;
    for (size_t i = 1; i < lignes.size(); ++i) {
        const tableur::Ligne& cellules = lignes[i];
        LigneImport l;
        l.ligne = static_cast<int>(i) + 1;
        l.client_saisi = texte_cellule(cellule(cellules, col.client));
        l.date_operation = interne::_date_excel_vers_iso(cellule(cellules, col.date_saisie));
        const Valeur brut_montant = cellule(cellules, col.montant);
        const std::optional<double> montant = montant_cellule(brut_montant);
        // An unreadable amount is held as 0 here; the optional keeps the difference until the test
        // further down refuses the row.
        l.montant = montant.value_or(0.0);
        l.echeance = interne::_date_excel_vers_iso(cellule(cellules, col.echeance));
        l.payeur = texte_cellule(cellule(cellules, col.payeur));
        // Records the row with its error; the caller must follow with continue, or the row would
        // be added twice.
        const auto fin = [&](const QString& erreur) {
            l.erreur = erreur;
            resultat.push_back(l);
        };
        if (l.client_saisi.isEmpty()) {
            fin(QStringLiteral("Client manquant"));
            continue;
        }
        const auto client = depot::client_par_nom(l.client_saisi);
        if (!client) {
            fin(QStringLiteral("Client introuvable dans la base"));
            continue;
        }
        l.client_id = client->valeur(QStringLiteral("id")).toLongLong();
        // The stored name may differ from the typed one; executer_import compares the payer with
        // it.
        l.client_nom = commun::texte_valeur(client->valeur(QStringLiteral("nom")));
        const QString mode_saisi = texte_cellule(cellule(cellules, col.mode));
        const auto mode = mode_connu(mode_saisi);
        if (!mode) {
            fin(QStringLiteral("Mode de règlement inconnu : « %1 »").arg(mode_saisi));
            continue;
        }
        l.mode = *mode;
        if (!montant) {
            fin(QStringLiteral("Montant illisible : « %1 »").arg(commun::texte::nettoyer(tableur::texte(brut_montant))));
            continue;
        }
        l.numero = interne::_numero_lisible(cellule(cellules, col.numero));
        if (!l.numero.isEmpty()) {
            l.numero_genere = l.numero;
        } else {
            const QString cle =
                interne::_cle_provisoire(l.client_saisi, l.date_operation, l.mode, l.montant, l.echeance);
            // The counter starts at 0 and is raised first, so two identical rows without a number
            // end in "-1" and "-2" and remain distinct. Reading them again gives the same ranks.
            l.numero_genere = interne::_numero_provisoire(cle, ++occurrences[cle]);
        }
        if (l.echeance.isEmpty()) {
            fin(QStringLiteral("Date d'échéance manquante ou illisible"));
            continue;
        }
        // This comes last because it needs the client, the mode, the final number, the amount and
        // the due date.
        l.deja_importee = depot::operation_existe(*l.client_id, config::TYPE_PAIEMENT, l.mode, l.numero_genere,
                                                  l.montant, l.echeance);
        resultat.push_back(l);
    }
    return resultat;
}

// A row ends in one counter: refused, ignored or created. The duplicate mark is the one set by the
// analysis; it is not searched again here.
Resultat executer_import(const std::vector<LigneImport>& lignes_analysees, const std::map<int, QString>& decisions)
{
    Resultat r;
    for (const LigneImport& l : lignes_analysees) {
        // The test on client_id also protects the dereference made when the operation is created.
        if (l.erreur || !l.client_id) {
            ++r.erreurs;
            continue;
        }
        if (l.deja_importee) {
            const auto d = decisions.find(l.ligne);
            // A row already in the database is created again only on an explicit
            // IMPORTER_QUAND_MEME for its line; no decision means ignored.
            if (d == decisions.end() || d->second != IMPORTER_QUAND_MEME) {
                ++r.ignores;
                continue;
            }
        }
        // The payer goes into the notes only when it differs from the stored client name by more
        // than case.
        const bool autre_payeur = !l.payeur.isEmpty() && commun::texte::replier_casse(l.payeur) !=
                                                             commun::texte::replier_casse(l.client_nom);
        commun::Enregistrement op;
        op.definir(config::CHAMP_DATE, l.date_operation);
        op.definir(QStringLiteral("type_operation"), config::TYPE_PAIEMENT);
        op.definir(QStringLiteral("mode_paiement"), l.mode);
        op.definir(QStringLiteral("numero_cheque"), l.numero_genere);
        op.definir(QStringLiteral("montant_paye"), l.montant);
        op.definir(QStringLiteral("date_echeance"), l.echeance);
        op.definir(QStringLiteral("statut_paiement"), config::STATUT_EN_ATTENTE);
        op.definir(QStringLiteral("notes"), autre_payeur ? QStringLiteral("Payeur : ") + l.payeur : QString());
        depot::creer_operation(*l.client_id, op);
        ++r.crees;
    }
    return r;
}

}  // namespace app::import_echeances
