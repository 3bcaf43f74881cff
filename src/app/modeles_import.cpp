/*
 * Produces example Excel workbooks that users fill in and import, one for each kind of data.
 * Everything rests on constant tables sharing the same text keys: one gives the display order, one
 * the file name, sheet title, headers and example rows, and one the help sentences. Writing looks
 * the key up, fills a first sheet with the headers and examples, adds a second sheet of
 * instructions, then saves to the path supplied by the caller. No state changes between calls, so
 * a new kind of template is mainly a matter of adding its key to the tables.
 */
#include "app/modeles_import.h"

#include "app/ecriture_xlsx.h"
#include "commun/erreurs.h"
#include "commun/nombres.h"

#include <QFile>


#include <algorithm>
#include <stdexcept>

namespace app::modeles_import {

namespace {

// Ordre d'affichage des types (la table est rangée par clé).
const QStringList ORDRE{QStringLiteral("clients"), QStringLiteral("echeances"), QStringLiteral("articles"),
                        QStringLiteral("tarifs"), QStringLiteral("stock")};

// Short builders that keep the tables below readable and fix the type of each cell: t gives text,
// decoded as UTF-8 for the accents, and n gives an integer.
ValeurExemple t(const char* texte) { return QString::fromUtf8(texte); }
ValeurExemple n(qint64 valeur) { return valeur; }

// Used for measuring column widths; ecrire does not go through it, so numbers stay numeric in the
// workbook.
QString en_texte(const ValeurExemple& v)
{
    if (const auto* s = std::get_if<QString>(&v)) return *s;
    return commun::nombres::texte_entier(std::get<qint64>(v));
}

// min(max(14, L + 3), 40), L comptée en points de code.
double largeur_colonne(const Modele& m, int colonne)
{
    // Starts from the header, then takes the longest example. In the clients' first column,
    // "Client Exemple SARL" has 19 characters and gives a width of 22; under "Ville", "Casablanca"
    // gives 13, raised to 14. Counting UCS-4 units makes a character stored as a surrogate pair
    // count once.
    qsizetype longueur = m.entetes[colonne].toUcs4().size();
    for (const auto& ligne : m.exemples)
        if (colonne < static_cast<int>(ligne.size()))
            longueur = std::max(longueur, en_texte(ligne[colonne]).toUcs4().size());
    return static_cast<double>(std::clamp<qsizetype>(longueur + 3, 14, 40));
}

}  // namespace

// Cells are matched to headers by position alone, so adding or moving a column means changing each
// example row in the same way. Telephone numbers are text because a numeric cell would lose the
// leading zero of "0600000000". An unknown price is t("") and not n(0), which would write a real
// zero.
const std::map<QString, Modele> MODELES{
    {QStringLiteral("clients"),
     {QStringLiteral("Modele_clients.xlsx"), QStringLiteral("Clients"),
      {QStringLiteral("Nom"), QStringLiteral("Code client"), QStringLiteral("Ville"), QStringLiteral("Commercial"),
       QStringLiteral("Téléphone"), QStringLiteral("Adresse"), QStringLiteral("Notes"),
       QStringLiteral("Solde initial"), QStringLiteral("Instance initiale")},
      {{t("Client Exemple SARL"), t("C001"), t("Casablanca"), t("Karim"), t("0600000000"), t("Rue Exemple, n°1"),
        t("À remplacer par vos clients"), n(0), n(0)},
       {t("Boutique Exemple"), t("C002"), t("Rabat"), t("Salma"), t("0600000001"), t(""), t(""), n(0), n(0)}}}},
    {QStringLiteral("echeances"),
     {QStringLiteral("Modele_echeances.xlsx"), QStringLiteral("Echeances"),
      {QStringLiteral("Client"), QStringLiteral("DateSaisie"), QStringLiteral("MontantReg"),
       QStringLiteral("Mode Reglement"), QStringLiteral("Num"), QStringLiteral("DateEcheance"),
       QStringLiteral("Payeur")},
      {{t("Client Exemple SARL"), t("01/09/2026"), n(10000), t("Cheque"), n(123456), t("30/11/2026"),
        t("Client Exemple SARL")},
       {t("Boutique Exemple"), t("05/09/2026"), n(5000), t("Traite"), n(789012), t("31/12/2026"),
        t("Boutique Exemple")}}}},
    {QStringLiteral("articles"),
     {QStringLiteral("Modele_articles_activites.xlsx"), QStringLiteral("Articles"),
      {QStringLiteral("Article"), QStringLiteral("Activité"), QStringLiteral("Prix de base")},
      {{t("ARTICLE EXEMPLE A"), t("Tissage"), n(150)},
       {t("ARTICLE EXEMPLE B"), t("Broderie"), n(260)},
       {t("ARTICLE EXEMPLE C"), t("Tissus importés"), t("")}}}},
    {QStringLiteral("tarifs"),
     {QStringLiteral("Modele_tarifs.xlsx"), QStringLiteral("Tarifs"),
      {QStringLiteral("Client"), QStringLiteral("Article"), QStringLiteral("Prix de base"),
       QStringLiteral("Prix spécial")},
      {{t(""), t("ARTICLE EXEMPLE A"), n(150), t("")},
       {t("Client Exemple SARL"), t("ARTICLE EXEMPLE A"), t(""), n(135)}}}},
    {QStringLiteral("stock"),
     {QStringLiteral("Modele_stock_initial.xlsx"), QStringLiteral("Stock"),
      {QStringLiteral("Article"), QStringLiteral("Dépôt"), QStringLiteral("Quantité"), QStringLiteral("Unité"),
       QStringLiteral("Seuil"), QStringLiteral("Prix de revient")},
      {{t("ARTICLE EXEMPLE A"), t("Dépôt Central"), n(500), t("Mètre"), n(100), n(95)},
       {t("ARTICLE EXEMPLE A"), t("Showroom"), n(40), t("Mètre"), n(100), n(95)},
       {t("ARTICLE EXEMPLE B"), t("Dépôt Central"), n(120), t("Quantité"), n(20), n(160)}}}},
};

// Each sentence takes one row of the help sheet, in this order. The sentences quote column headers
// and accepted values, so they must follow any change to the headers above.
const std::map<QString, QStringList> AIDES{
    {QStringLiteral("clients"),
     {QStringLiteral("Seul « Nom » est obligatoire. Laissez une case vide si l'information manque."),
      QStringLiteral("Solde initial et Instance initiale : montants de départ du client (0 si rien)."),
      QStringLiteral("Un commercial absent de vos paramètres sera ajouté automatiquement à l'import.")}},
    {QStringLiteral("echeances"),
     {QStringLiteral("Un chèque ou un effet par ligne. Le client est rattaché par son nom : importez vos "
                     "clients d'abord."),
      QStringLiteral("Mode Reglement : « Cheque » ou « Traite ». DateEcheance est obligatoire."),
      QStringLiteral("Num : le numéro du chèque (laissez vide si inconnu, un numéro provisoire sera donné)."),
      QStringLiteral("Payeur : seulement si celui qui paie n'est pas le client.")}},
    {QStringLiteral("articles"),
     {QStringLiteral("Un article par ligne, avec son activité. Les activités nouvelles sont créées "
                     "automatiquement."),
      QStringLiteral("Prix de base facultatif : laissez vide si le prix n'est pas encore fixé.")}},
    {QStringLiteral("tarifs"),
     {QStringLiteral("Sans client : le prix met à jour le PRIX DE BASE de l'article."),
      QStringLiteral("Avec client : le prix met à jour le PRIX SPÉCIAL de ce client."),
      QStringLiteral("L'import ne supprime jamais un tarif absent du fichier.")}},
    {QStringLiteral("stock"),
     {QStringLiteral("Article, Dépôt et Quantité sont obligatoires. Les articles et dépôts manquants sont créés."),
      QStringLiteral("Unité : « Mètre » ou « Quantité ». Seuil : alerte de réapprovisionnement (0 = pas "
                     "d'alerte)."),
      QStringLiteral("Une même quantité par article ET par dépôt : une ligne par dépôt.")}},
};

QStringList types_disponibles()
{
    // A template missing from ORDRE would not be listed here, even though ecrire would accept its
    // key. Conversely, a key listed here must exist in MODELES or nom_fichier will throw.
    return ORDRE;
}

QString nom_fichier(const QString& type_modele)
{
    // An unknown type raises std::out_of_range here, whereas ecrire raises ErreurValeur with a
    // message naming the type.
    return MODELES.at(type_modele).nom_fichier;
}

// Returns the path exactly as received. The type is checked before the workbook is built, so an
// unknown one writes nothing.
QString ecrire(const QString& type_modele, const QString& chemin)
{
    const auto it = MODELES.find(type_modele);
    if (it == MODELES.end()) throw commun::ErreurValeur(QStringLiteral("Modèle inconnu : ") + type_modele);
    const Modele& m = it->second;

    ecriture_xlsx::Classeur classeur;
    const int feuille = classeur.ajouter_feuille(m.titre_feuille);
    ecriture_xlsx::Style entete;
    entete.gras = true;
    entete.couleur = QStringLiteral("FFFFFF");
    entete.fond = QStringLiteral("1F4E78");
    entete.centre = true;
    const int style_entete = classeur.ajouter_style(entete);
    // Rows and columns count from 0: the headers take row 0, so example r goes to row r + 1.
    for (int c = 0; c < m.entetes.size(); ++c) classeur.ecrire(feuille, 0, c, m.entetes[c], style_entete);
    for (size_t r = 0; r < m.exemples.size(); ++r) {
        const auto& ligne = m.exemples[r];
        for (size_t c = 0; c < ligne.size(); ++c) {
            // The type held by the cell decides how it is written: text stays text, and an integer
            // is converted to double to give a number that the spreadsheet can calculate with.
            if (const auto* texte = std::get_if<QString>(&ligne[c]))
                classeur.ecrire(feuille, static_cast<int>(r + 1), static_cast<int>(c), *texte);
            else
                classeur.ecrire(feuille, static_cast<int>(r + 1), static_cast<int>(c),
                                static_cast<double>(std::get<qint64>(ligne[c])));
        }
    }
    // Widths are computed from the tables and not from the sheet, so this loop does not depend on
    // the cells already written.
    for (int c = 0; c < m.entetes.size(); ++c) classeur.largeur_colonne(feuille, c, largeur_colonne(m, c));
    classeur.figer(feuille, 1, 0);

    const int aide = classeur.ajouter_feuille(QStringLiteral("Mode d'emploi"));
    classeur.largeur_colonne(aide, 0, 90);
    ecriture_xlsx::Style titre;
    titre.gras = true;
    titre.taille = 12;
    titre.couleur = QStringLiteral("1F4E78");
    ecriture_xlsx::Style italique;
    italique.italique = true;
    classeur.ecrire(aide, 0, 0, QStringLiteral("Comment remplir ce fichier"), classeur.ajouter_style(titre));
    classeur.ecrire(aide, 1, 0,
                    QStringLiteral("Remplacez les lignes d'exemple de la 1re feuille par vos données, puis importez "
                                   "ce fichier dans TavuGestion."),
                    classeur.ajouter_style(italique));
    // Help starts at row 3, after the title in row 0, the instruction in row 1 and an empty row;
    // the three sentences for clients fill rows 3 to 5. A type without help still gets the title
    // and the general instruction.
    if (const auto aides = AIDES.find(type_modele); aides != AIDES.end())
        for (int i = 0; i < aides->second.size(); ++i)
            classeur.ecrire(aide, 3 + i, 0, QStringLiteral("•  ") + aides->second[i]);
    classeur.enregistrer(chemin);
    return chemin;
}

}  // namespace app::modeles_import
