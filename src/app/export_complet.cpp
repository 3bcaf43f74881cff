/*
 * Gathers client, operation, due-date and price data through depot and tarifs and lays it out as
 * the sheets of one Excel workbook. Records are fetched, sorted where a sheet needs it, flattened
 * into lists of cells, then handed to _ecrire_feuille, which picks the kind of each cell. Position
 * alone ties a header to its cells, so the COLONNES_ lists, the LARGEURS_ lists and the _ligne_
 * builders have to change together. The order of the _ecrire_feuille calls is the order of the
 * sheets, and the sizes of the lists give the returned counts.
 */
#include "app/export_complet.h"

#include "app/base_donnees.h"
#include "app/calculs.h"
#include "app/dates.h"
#include "app/depot_echeancier.h"
#include "app/tarifs.h"
#include "commun/erreurs.h"
#include "commun/texte.h"

#include <algorithm>

namespace app::export_complet {

const ecriture_xlsx::Style POLICE = [] {
    ecriture_xlsx::Style s;
    s.taille = 10;
    s.police = QStringLiteral("Arial");
    return s;
}();

// Starts from a copy of POLICE, so size and typeface follow it. Objects at namespace scope are
// initialised in the order of their definitions within a source file, so POLICE has to stay above
// this one.
const ecriture_xlsx::Style POLICE_ENTETE = [] {
    ecriture_xlsx::Style s = POLICE;
    s.gras = true;
    s.couleur = QStringLiteral("FFFFFF");
    s.fond = REMPLISSAGE_ENTETE;
    s.centre_horizontal = true;
    return s;
}();

const QStringList COLONNES_CLIENTS = {
    QStringLiteral("Nom"),           QStringLiteral("Code client"),       QStringLiteral("Ville"),
    QStringLiteral("Commercial"),    QStringLiteral("Téléphone"),         QStringLiteral("Adresse"),
    QStringLiteral("Notes"),         QStringLiteral("Solde initial"),     QStringLiteral("Instance initiale"),
    QStringLiteral("Solde actuel"),  QStringLiteral("Instance actuelle"), QStringLiteral("Statut"),
};

// Index 7, counted from 0, has to remain the « Métrage » column, because construire_classeur
// overwrites that position by number. A column inserted before it shifts that index as well as the
// widths and the cells of _ligne_operation.
const QStringList COLONNES_OPERATIONS = {
    QStringLiteral("Client"),          QStringLiteral("Date"),          QStringLiteral("N° BL"),
    QStringLiteral("Type"),            QStringLiteral("Type livraison"), QStringLiteral("Activité"),
    QStringLiteral("Article"),         QStringLiteral("Métrage"),       QStringLiteral("Prix unitaire"),
    QStringLiteral("Type remise"),     QStringLiteral("Remise"),        QStringLiteral("Montant livraison"),
    QStringLiteral("Mode paiement"),   QStringLiteral("N° chèque/effet"), QStringLiteral("Échéance"),
    QStringLiteral("Date impayé"),     QStringLiteral("Date encaissement"), QStringLiteral("Montant payé"),
    QStringLiteral("Statut paiement"), QStringLiteral("Notes"),         QStringLiteral("Source"),
};

const QStringList COLONNES_ECHEANCIER = {
    QStringLiteral("Client"),   QStringLiteral("Mode"), QStringLiteral("N°"),       QStringLiteral("Montant"),
    QStringLiteral("Échéance"), QStringLiteral("État"), QStringLiteral("Remis le"),
};

namespace {

// Widths are matched to the headers by index. If a list is too short, _ecrire_feuille gives the
// remaining columns 18.
const QList<double> LARGEURS_CLIENTS = {28, 16, 16, 20, 16, 32, 30, 14, 14, 14, 14, 10};
const QList<double> LARGEURS_OPERATIONS = {28, 12, 10, 12, 14, 14, 22, 10, 12, 12, 10,
                                           14, 16, 16, 12, 12, 16, 12, 12, 30, 20};
const QList<double> LARGEURS_ECHEANCIER = {28, 18, 14, 14, 14, 12, 14};

// Valeur d'une case : nulle ou texte vide -> vide, nombre -> nombre, texte tel quel.
ecriture_xlsx::Valeur valeur_case(const QVariant& v)
{
    // The kind of the value decides, not the look of its text: a cheque number stored as text
    // stays text, while integers and reals both become double so that Excel can add them up.
    switch (commun::genre(v)) {
    case commun::Genre::Nul:
        return std::monostate{};
    case commun::Genre::Entier:
    case commun::Genre::Reel:
        return v.toDouble();
    default:
        return commun::texte_valeur(v);
    }
}

// The sheet receives the display text of a date, not an Excel date value, so any sorting by date
// has to happen on the stored value before this call.
QVariant date_affichee(const QVariant& v)
{
    return dates::vers_affichage(v);
}

// Ordre des points de code, non des unités UTF-16.
bool avant(const QList<uint>& a, const QList<uint>& b)
{
    // QString compares UTF-16 units, where U+1F600 starts with the surrogate D83D and would sort
    // before U+FF21. On UCS-4 values FF21 is less than 1F600, so the order is reversed. When one
    // list is the beginning of the other, the shorter comes first.
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end());
}

// Computes the case-folded name of each client once, sorts the (key, record) pairs, then drops the
// keys. Clients whose folded names are equal keep the order given by lister_clients, since the
// sort is stable.
QList<commun::Enregistrement> clients_tries(bool inclure_archives)
{
    // The last argument asks for active clients only, hence the negation of the flag.
    QList<commun::Enregistrement> clients = depot::lister_clients(QString(), QString(), !inclure_archives);
    std::vector<std::pair<QList<uint>, commun::Enregistrement>> cles;
    cles.reserve(clients.size());
    for (const auto& c : clients)
        cles.emplace_back(commun::texte::replier_casse(commun::texte_valeur(c.valeur(QStringLiteral("nom")))).toUcs4(), c);
    std::stable_sort(cles.begin(), cles.end(), [](const auto& a, const auto& b) { return avant(a.first, b.first); });
    QList<commun::Enregistrement> tries;
    // The reference is not const, so the move really takes the record out of its pair; the keys
    // are not read again afterwards.
    for (auto& [cle, c] : cles)
        tries.append(std::move(c));
    return tries;
}

// Fetches the operations of all the given clients in one call, then walks the clients rather than
// the groups, so the rows keep the name order of clients_tries. A client without a group adds no
// row.
QList<QVariantList> lignes_operations(const QList<commun::Enregistrement>& clients)
{
    QList<qint64> ids;
    for (const auto& c : clients)
        ids.append(c.valeur(QStringLiteral("id")).toLongLong());
    const depot::OperationsGroupees groupees = depot::operations_groupees(ids);
    QList<QVariantList> lignes;
    for (const auto& c : clients) {
        const auto it = groupees.find(c.valeur(QStringLiteral("id")).toLongLong());
        if (it == groupees.end())
            continue;
        // A copy is needed because the groups are const and the sort works in place.
        QList<commun::Enregistrement> operations = it->second;
        std::stable_sort(operations.begin(), operations.end(), [](const auto& a, const auto& b) {
            const QString da = commun::texte_valeur(a.valeur(QStringLiteral("date_operation")));
            const QString db = commun::texte_valeur(b.valeur(QStringLiteral("date_operation")));
            if (da != db)
                return da < db;
            // Identifiers break ties between equal dates and are compared as numbers: 9 comes
            // before 10, whereas as text « 10 » would come first.
            return a.valeur(QStringLiteral("id")).toLongLong() < b.valeur(QStringLiteral("id")).toLongLong();
        });
        const QString nom = commun::texte_valeur(c.valeur(QStringLiteral("nom")));
        for (const auto& o : operations)
            lignes.append(_ligne_operation(nom, o));
    }
    return lignes;
}

QList<QVariantList> lignes_echeancier(bool inclure_archives)
{
    QList<depot::LigneEcheancier> etats = depot::echeancier(inclure_archives);
    // Sort key: due date, then client name. An empty date is replaced by « 9999 », which sorts
    // after a text such as « 2025-03-01 » because 9 is greater than 2, so titles without a due
    // date end up last. Names are not case-folded here, unlike in clients_tries: « Zed » precedes
    // « adam ».
    const auto cle = [](const depot::LigneEcheancier& e) {
        return std::pair(e.echeance.isEmpty() ? QStringLiteral("9999").toUcs4() : e.echeance.toUcs4(),
                         e.client_nom.toUcs4());
    };
    std::stable_sort(etats.begin(), etats.end(), [&](const auto& a, const auto& b) {
        const auto ka = cle(a);
        const auto kb = cle(b);
        if (ka.first != kb.first)
            return avant(ka.first, kb.first);
        return avant(ka.second, kb.second);
    });
    QList<QVariantList> lignes;
    for (const auto& e : etats)
        lignes.append(_ligne_echeance(e));
    return lignes;
}

} // namespace

// Both styles are registered in this workbook first, because the cells refer to them by the index
// ajouter_style returns. Row 0 takes the headers and data row r goes to r + 1. Each data row is
// written to its own length, while the widths follow the number of headers.
int _ecrire_feuille(ecriture_xlsx::Classeur& classeur, const QString& titre, const QStringList& entetes,
                    const QList<QVariantList>& lignes, const QList<double>& largeurs)
{
    const int feuille = classeur.ajouter_feuille(titre);
    const int entete = classeur.ajouter_style(POLICE_ENTETE);
    const int police = classeur.ajouter_style(POLICE);
    for (int c = 0; c < entetes.size(); ++c)
        classeur.ecrire(feuille, 0, c, entetes[c], entete);
    for (int r = 0; r < lignes.size(); ++r)
        for (int c = 0; c < lignes[r].size(); ++c)
            classeur.ecrire(feuille, r + 1, c, valeur_case(lignes[r][c]), police);
    for (int c = 0; c < entetes.size(); ++c)
        classeur.largeur_colonne(feuille, c, largeurs.isEmpty() ? 18.0 : largeurs.value(c, 18.0));
    classeur.figer(feuille, 1, 0);
    return feuille;
}

// The cells follow COLONNES_CLIENTS: seven stored fields, two opening amounts, two current
// balances, then the status. The balances are asked from depot for each client, so building this
// sheet costs one soldes_client call per row.
QVariantList _ligne_client(const commun::Enregistrement& client)
{
    const calculs::PaireSoldes soldes = depot::soldes_client(client.valeur(QStringLiteral("id")).toLongLong());
    QVariantList ligne;
    for (const char* champ : {"nom", "code_client", "ville", "commercial", "telephone", "adresse", "notes"})
        ligne.append(client.valeur(QString::fromLatin1(champ)));
    // Opening amounts go through calculs::nombre so that they reach the sheet as numbers, like the
    // balances beside them.
    ligne << calculs::nombre(client.valeur(QStringLiteral("solde_initial")))
          << calculs::nombre(client.valeur(QStringLiteral("instance_initiale"))) << soldes.solde_client
          << soldes.instance
          << (commun::est_faux(client.valeur(QStringLiteral("actif"))) ? QStringLiteral("Archivé")
                                                                        : QStringLiteral("Actif"));
    return ligne;
}

// The order of this list is the order of COLONNES_OPERATIONS; swapping two entries would put
// values under the wrong header without any error.
QVariantList _ligne_operation(const QString& client_nom, const commun::Enregistrement& operation)
{
    const auto v = [&](const char* champ) { return operation.valeur(QString::fromLatin1(champ)); };
    return {client_nom,
            date_affichee(v("date_operation")),
            v("numero_bl"),
            v("type_operation"),
            v("type_livraison"),
            v("activite"),
            v("article"),
            v("metrage"),
            v("prix_unitaire"),
            v("type_remise"),
            v("remise"),
            v("montant_livraison"),
            v("mode_paiement"),
            v("numero_cheque"),
            date_affichee(v("date_echeance")),
            date_affichee(v("date_impaye")),
            date_affichee(v("date_encaissement")),
            v("montant_paye"),
            v("statut_paiement"),
            v("notes"),
            v("source")};
}

QVariantList _ligne_echeance(const depot::LigneEcheancier& etat)
{
    return {etat.client_nom, etat.mode,    etat.numero, etat.montant, date_affichee(etat.echeance),
            etat.etat,       date_affichee(etat.date_remise)};
}

std::pair<ecriture_xlsx::Classeur, Resume> construire_classeur(bool inclure_archives)
{
    const QList<commun::Enregistrement> clients = clients_tries(inclure_archives);
    const QList<QVariantList> operations = lignes_operations(clients);

    // Un classeur neuf n'a aucune feuille : « Clients » est la première.
    ecriture_xlsx::Classeur classeur;
    QList<QVariantList> lignes_clients;
    for (const auto& c : clients)
        lignes_clients.append(_ligne_client(c));
    _ecrire_feuille(classeur, QStringLiteral("Clients"), COLONNES_CLIENTS, lignes_clients, LARGEURS_CLIENTS);

    // Works on a copy, since COLONNES_OPERATIONS is const and shared; only the metrage heading
    // takes the label chosen in the settings.
    QStringList entetes_operations = COLONNES_OPERATIONS;
    entetes_operations[7] = depot::libelle_metrage();
    _ecrire_feuille(classeur, QStringLiteral("Opérations"), entetes_operations, operations, LARGEURS_OPERATIONS);

    const QList<QVariantList> echeances = lignes_echeancier(inclure_archives);
    _ecrire_feuille(classeur, QStringLiteral("Échéancier"), COLONNES_ECHEANCIER, echeances, LARGEURS_ECHEANCIER);

    // The price lists are written in the order tarifs returns them, and inclure_archives has no
    // effect on them.
    QList<QVariantList> prix_base;
    for (const auto& [article, prix] : tarifs::tous_les_prix_base())
        prix_base.append({article, prix});
    _ecrire_feuille(classeur, QStringLiteral("Prix de base"), {QStringLiteral("Article"), QStringLiteral("Prix de base")},
                    prix_base, {32, 16});

    QList<QVariantList> prix_speciaux;
    for (const tarifs::PrixSpecialClient& p : tarifs::tous_les_prix_speciaux())
        prix_speciaux.append({p.client_nom, p.article, p.prix_special});
    _ecrire_feuille(classeur, QStringLiteral("Prix spéciaux"),
                    {QStringLiteral("Client"), QStringLiteral("Article"), QStringLiteral("Prix spécial")}, prix_speciaux,
                    {28, 32, 16});

    // These are counts of data rows, without the header row: a sheet holding only its headers
    // counts as 0.
    Resume resume{{QStringLiteral("clients"), clients.size()},
                  {QStringLiteral("operations"), operations.size()},
                  {QStringLiteral("echeances"), echeances.size()},
                  {QStringLiteral("prix_base"), prix_base.size()},
                  {QStringLiteral("prix_speciaux"), prix_speciaux.size()}};
    // A local named inside braces would be copied into the pair; the move hands over the workbook
    // instead.
    return {std::move(classeur), resume};
}

// The counts are returned only after enregistrer has come back, so a caller that receives a Resume
// knows that neither the building nor the writing threw.
Resume exporter(const QString& chemin, bool inclure_archives)
{
    auto [classeur, resume] = construire_classeur(inclure_archives);
    classeur.enregistrer(chemin);
    return resume;
}

}  // namespace app::export_complet
