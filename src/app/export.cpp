// Chiffres et pages des documents commerciaux imprimés.
#include "app/export.h"

#include "app/calculs.h"
#include "app/config.h"
#include "app/dates.h"
#include "app/depot_apparence.h"
#include "app/depot_parametres.h"
#include "app/documents_html.h"
#include "commun/nombres.h"
#include "commun/texte.h"

#include <QMap>
#include <QRegularExpression>

#include <cmath>
#include <limits>

namespace app::export_ {

namespace html = app::documents_html;
using commun::nombres::arrondir;

// The position in the list is the number itself, from 0 to 16. _moins_de_cent indexes it directly,
// so the order must not change.
const QStringList UNITE_NOMBRES = {
    QStringLiteral("zéro"),   QStringLiteral("un"),      QStringLiteral("deux"),   QStringLiteral("trois"),
    QStringLiteral("quatre"), QStringLiteral("cinq"),    QStringLiteral("six"),    QStringLiteral("sept"),
    QStringLiteral("huit"),   QStringLiteral("neuf"),    QStringLiteral("dix"),    QStringLiteral("onze"),
    QStringLiteral("douze"),  QStringLiteral("treize"),  QStringLiteral("quatorze"), QStringLiteral("quinze"),
    QStringLiteral("seize"),
};

// The first text of each entry is the key that html_bon_livraison looks up in its "masquer" set,
// the second is the label. A key changed here must be changed there as well.
const QList<OptionMasquage> OPTIONS_MASQUAGE_BL = {
    {QStringLiteral("prix"), QStringLiteral("Prix et montants")},
    {QStringLiteral("tva"), QStringLiteral("TVA")},
    {QStringLiteral("logo"), QStringLiteral("Logo")},
    {QStringLiteral("entreprise"), QStringLiteral("Nom de l'entreprise")},
    {QStringLiteral("pied"), QStringLiteral("Pied de page")},
};

namespace {

// Montant en centimes entiers, égalité au pair ; un montant infini ou
// indéfini compte zéro.
qint64 en_centimes(double montant)
{
    // The finite test comes after the multiplication, so an amount that overflows to infinity when
    // multiplied by 100 also counts as zero.
    const double c = arrondir(montant * 100.0, 0);
    if (!std::isfinite(c))
        return 0;
    // Converting a double outside the range of qint64 is undefined behaviour. The bound sits just
    // under the maximum, about 9.22e18.
    constexpr double limite = 9.2e18;
    return static_cast<qint64>(std::clamp(c, -limite, limite));
}

bool est_texte(const Valeur& v)
{
    return commun::genre(v) == commun::Genre::Texte;
}

QString ligne_tva(double taux)
{
    return QStringLiteral("TVA ") + calculs::formater_nombre(taux) + QStringLiteral(" %");
}

}  // namespace

// --- Chiffres des documents ---

double tva_depuis_parametre(const Valeur& valeur, double defaut)
{
    // Null, blank or unreadable values give the default, whereas a readable negative rate gives 0:
    // "5,5 %" returns 5.5, "abc" returns the default and "-3" returns 0.
    if (commun::est_nul(valeur))
        return defaut;
    QString texte = commun::texte_valeur(valeur);
    if (commun::texte::nettoyer(texte).isEmpty())
        return defaut;
    // Both kinds of space and the percent sign go, and the comma becomes a point. "1,000.5"
    // therefore turns into "1.000.5", which the pattern below rejects.
    texte.remove(u'%').remove(QChar(0x00A0)).remove(u' ').replace(u',', u'.');
    texte = commun::texte::nettoyer(texte);
    // Forme décimale stricte : ni « inf », ni « nan », ni hexadécimal.
    static const QRegularExpression forme(
        QStringLiteral("^[+-]?([0-9]+\\.?[0-9]*|\\.[0-9]+)([eE][+-]?[0-9]+)?$"));
    if (!forme.match(texte).hasMatch())
        return defaut;
    const auto lu = commun::nombres::lire_reel(texte);
    // The pattern lets through an exponent too large for a double, such as "1e999"; this test
    // sends it back to the default.
    if (!lu || !std::isfinite(*lu))
        return defaut;
    return std::max(0.0, *lu);
}

// Text goes through the same parser as the setting, with 0 as default. Whatever the input, the
// rate returned is finite and not negative, so the divisor in _totaux_ttc is at least 1.
double _tva_valeur(const Valeur& tva)
{
    if (est_texte(tva))
        return tva_depuis_parametre(tva, 0.0);
    const double taux = calculs::nombre(tva);
    return std::isfinite(taux) ? std::max(0.0, taux) : 0.0;
}

double total_des_lignes(const QList<double>& montants)
{
    // Each amount is rounded to the cent before it is added, and the sum is done on integers. The
    // total thus matches the rounded lines: three amounts of 0.004 give 0.00, not 0.01.
    qint64 centimes = 0;
    for (const double montant : montants)
        centimes += en_centimes(montant);
    return static_cast<double>(centimes) / 100.0;
}

Totaux _totaux_ttc(const QList<Enregistrement>& operations, const Valeur& tva)
{
    // The amounts already include tax, so the net is worked out backwards from the total.
    const double taux = _tva_valeur(tva);
    QList<double> montants;
    for (const Enregistrement& op : operations)
        montants.append(calculs::nombre(op.valeur(config::CHAMP_MONTANT_LIVRAISON)));
    const qint64 ttc = en_centimes(total_des_lignes(montants));
    // Only the net is rounded; the tax is what remains, so that net plus tax always equals the
    // total. For 100.00 at 20 %, 10000 / 1.2 rounds to 8333 cents, leaving 1667: 83.33 and 16.67.
    // A zero rate makes the net equal to the total.
    const qint64 ht = taux > 0.0 ? static_cast<qint64>(arrondir(static_cast<double>(ttc) / (1.0 + taux / 100.0), 0))
                                 : ttc;
    return {ht / 100.0, (ttc - ht) / 100.0, ttc / 100.0, taux};
}

QString _format_prix_unitaire(double prix, int decimales)
{
    return commun::nombres::texte_francais(std::isfinite(prix) ? prix : 0.0, decimales);
}

QString _prix_unitaire_facture(double quantite, double montant, double prix_unitaire)
{
    // The price is recomputed from the amount so that quantity times printed price leads back to
    // the printed amount. The stored price serves only when the quantity or the amount is not
    // positive.
    const double prix = quantite > 0 && montant > 0 ? montant / quantite : prix_unitaire;
    // 0,005 + 1e-9 : un demi-centime d'écart, au double près.
    constexpr double tolerance = 0.005 + 1e-9;
    // Takes the fewest decimals that land within half a cent of the amount. For 3 units at 10.00,
    // 3.33 gives 9.99 and fails, 3.333 gives 9.999 and is kept. Without a positive quantity and
    // amount there is nothing to check, and two decimals are used at once.
    for (int decimales : {2, 3, 4}) {
        const double arrondi = arrondir(prix, decimales);
        if (std::fabs(arrondi * quantite - montant) <= tolerance || quantite <= 0 || montant <= 0)
            return _format_prix_unitaire(arrondi, decimales);
    }
    // Reached when even four decimals miss the amount, as with large quantities: 1000 units for
    // 333.33 give 0.3333, hence 333.30. The price is then only approximate.
    return _format_prix_unitaire(arrondir(prix, 4), 4);
}

QString _fmt(const Valeur& valeur)
{
    return commun::texte::nettoyer(calculs::formater_montant(valeur, QString()));
}

// Expects 0 to 99. The "accord" flag matters only for exactly 80, which takes an "s" unless
// another numeral follows. The recursive calls all stay below 20, so they can leave the flag out.
QString _moins_de_cent(int n, bool accord)
{
    if (n < 17)
        return UNITE_NOMBRES.value(n);
    // 17 to 19 are built on ten: 18 gives "dix-huit".
    if (n < 20)
        return QStringLiteral("dix-") + UNITE_NOMBRES.value(n - 10);
    const int dizaines = n / 10;
    const int unite = n % 10;
    // The seventies continue from sixty with 10 to 19: 75 is "soixante-" plus 15,
    // "soixante-quinze". Only 71 takes "et".
    if (dizaines == 7)
        return n == 71 ? QStringLiteral("soixante et onze") : QStringLiteral("soixante-") + _moins_de_cent(n - 60);
    if (dizaines == 8) {
        if (unite == 0)
            return accord ? QStringLiteral("quatre-vingts") : QStringLiteral("quatre-vingt");
        // No "et" here, unlike 21 or 71: 81 is "quatre-vingt-un".
        return QStringLiteral("quatre-vingt-") + _moins_de_cent(unite);
    }
    // The nineties continue from eighty in the same way: 97 passes 17 down and gives
    // "quatre-vingt-dix-sept".
    if (dizaines == 9)
        return QStringLiteral("quatre-vingt-") + _moins_de_cent(n - 80);
    // Indexed by the tens digit; the two empty entries only hold places 0 and 1. The list stops at
    // sixty, so the cases for 7, 8 and 9 have to return before it is read.
    static const QStringList DIZAINES = {QString(), QString(), QStringLiteral("vingt"), QStringLiteral("trente"),
                                         QStringLiteral("quarante"), QStringLiteral("cinquante"),
                                         QStringLiteral("soixante")};
    const QString mot = DIZAINES.value(dizaines);
    if (unite == 0)
        return mot;
    if (unite == 1)
        return mot + QStringLiteral(" et un");
    return mot + u'-' + _moins_de_cent(unite);
}

QString _moins_de_mille(int n, bool accord)
{
    // Expects 0 to 999, since the hundreds digit is looked up as a single unit.
    if (n < 100)
        return _moins_de_cent(n, accord);
    const int centaines = n / 100;
    const int reste = n % 100;
    // One hundred is "cent" alone, not "un cent".
    QString prefixe = centaines == 1 ? QStringLiteral("cent") : UNITE_NOMBRES.value(centaines) + QStringLiteral(" cent");
    // "Cent" takes its "s" only when multiplied and last: 200 is "deux cents", 201 is "deux cent
    // un", and 200 before "mille" stays "deux cent".
    if (reste == 0 && centaines > 1 && accord)
        prefixe += u's';
    return reste == 0 ? prefixe : prefixe + u' ' + _moins_de_cent(reste, accord);
}

QString _entier_en_lettres(qint64 n)
{
    // A negative number is read as 0 and gives "zéro". This is also the only path that can write
    // "zéro", since empty groups are skipped further down.
    if (n < 1000)
        return _moins_de_mille(static_cast<int>(std::max<qint64>(n, 0)));
    const qint64 milliards = n / 1000000000;
    // Cuts the number into groups of three digits. 1234567 gives 1 million, 234 thousands and 567,
    // hence "un million deux cent trente-quatre mille cinq cent soixante-sept".
    const int millions = static_cast<int>(n % 1000000000 / 1000000);
    const int milliers = static_cast<int>(n % 1000000 / 1000);
    const int reste = static_cast<int>(n % 1000);
    QStringList groupes;
    // Au-delà de 999 milliards, le compte des milliards s'écrit lui-même en lettres.
    if (milliards)
        groupes << _entier_en_lettres(milliards) + QStringLiteral(" milliard") + (milliards > 1 ? "s" : "");
    if (millions)
        groupes << _moins_de_mille(millions) + QStringLiteral(" million") + (millions > 1 ? "s" : "");
    // A single thousand is "mille" without "un". The flag is false because "mille" is itself a
    // numeral and blocks the plural before it: 80000 is "quatre-vingt mille", without "s".
    if (milliers)
        groupes << (milliers == 1 ? QStringLiteral("mille") : _moins_de_mille(milliers, false) + QStringLiteral(" mille"));
    if (reste)
        groupes << _moins_de_mille(reste);
    return groupes.join(u' ');
}

QString montant_en_lettres(const Valeur& valeur)
{
    // A negative, infinite or undefined amount is written as zero, "Zéro dirham".
    const double lu = calculs::nombre(valeur);
    const double montant = std::isfinite(lu) ? std::max(0.0, lu) : 0.0;
    // Rounding comes before the split into dirhams and centimes. 1.999 becomes 200 cents and reads
    // "Deux dirhams"; splitting first could leave 100 centimes over.
    const qint64 total = en_centimes(montant);
    const qint64 entier = total / 100;
    const qint64 centimes = total % 100;
    const auto mot_centimes = [&] {
        return _entier_en_lettres(centimes) + (centimes == 1 ? QStringLiteral(" centime") : QStringLiteral(" centimes"));
    };
    QString texte;
    // Below one dirham only the centimes are named: 0.50 gives "Cinquante centimes". An exact zero
    // takes the other branch.
    if (entier == 0 && centimes != 0) {
        texte = mot_centimes();
    } else {
        texte = _entier_en_lettres(entier);
        // French puts "de" after a round number of millions or milliards: 2000000 gives "deux
        // millions de dirhams", but 1500000 gives "un million cinq cent mille dirhams".
        if (entier != 0 && entier % 1000000 == 0)
            texte += QStringLiteral(" de");
        // Zero and one both take the singular.
        texte += entier < 2 ? QStringLiteral(" dirham") : QStringLiteral(" dirhams");
        if (centimes != 0)
            texte += QStringLiteral(" et ") + mot_centimes();
    }
    // Both branches above have written at least one word, so the first character exists.
    texte[0] = texte[0].toUpper();
    return texte;
}

QString _parametres_documents()
{
    // An empty result means no logo. That is the case when the setting is "0", when no logo path
    // is found, or when reading fails; printing goes on in all three.
    try {
        if (depot::parametre(QStringLiteral("documents_logo"), QStringLiteral("1")) == QStringLiteral("0"))
            return QString();
        return depot::chemin_logo().value_or(QString());
    } catch (...) {
        // Base ou fichier illisible : le document part sans logo.
        return QString();
    }
}

// --- Bon de livraison et facture ---

namespace {

Enregistrement premiere(const QList<Enregistrement>& operations)
{
    // Calling first() on an empty list is not allowed, so an empty record stands in and the
    // heading is built without values.
    return operations.isEmpty() ? Enregistrement() : operations.first();
}

QString total_quantite(const QString& libelle_metrage)
{
    return QStringLiteral("Total ") + libelle_metrage.toLower();
}

}  // namespace

QString html_bon_livraison(const Enregistrement& client, const QList<Enregistrement>& operations,
                           const QString& entreprise, const QString& pied_page, const Valeur& tva,
                           const QString& libelle_metrage, const std::optional<QString>& logo,
                           const QSet<QString>& masquer)
{
    // Number, date and delivery type come from the first operation alone, so the caller must pass
    // operations that belong to the same delivery note.
    const Enregistrement tete = premiere(operations);
    // A logo passed by the caller wins, even an empty one; the settings are read only when none is
    // passed. Masking is applied last and overrides both.
    QString image = logo ? *logo : _parametres_documents();
    if (masquer.contains(QStringLiteral("logo")))
        image.clear();
    // The footer uses this name too, so masking the company removes it from both places.
    const QString nom_affiche = masquer.contains(QStringLiteral("entreprise")) ? QString() : entreprise;
    const bool sans_prix = masquer.contains(QStringLiteral("prix"));
    const bool sans_tva = masquer.contains(QStringLiteral("tva"));

    QList<QStringList> lignes;
    double quantite_totale = 0.0;
    for (const Enregistrement& op : operations) {
        const double quantite = calculs::nombre(op.valeur(config::CHAMP_METRAGE));
        quantite_totale += quantite;
        // The row number is the current size plus one, so it starts at 1. Each operation counts as
        // one piece, which is why the number of rows serves as the piece count in the totals.
        lignes.append({QString::number(lignes.size() + 1), html::_e(op.valeur(config::CHAMP_ARTICLE)),
                       QStringLiteral("1"), calculs::formater_nombre(quantite)});
    }

    const Totaux t = _totaux_ttc(operations, tva);
    QList<html::LigneTotal> lignes_totaux = {
        {total_quantite(libelle_metrage), calculs::formater_nombre(quantite_totale)},
        {QStringLiteral("Nombre de pièces"), QString::number(lignes.size())},
    };
    // Hiding the prices hides the tax lines as well. Hiding only the tax leaves "Net à payer",
    // which still shows the amount with tax included.
    if (!sans_prix && !sans_tva) {
        lignes_totaux.append({QStringLiteral("Base HT"), _fmt(t.ht)});
        lignes_totaux.append({ligne_tva(t.taux), _fmt(t.montant_tva)});
    }
    if (!sans_prix)
        lignes_totaux.append({QStringLiteral("Net à payer"), _fmt(t.ttc), true});

    const QList<html::Info> infos = {
        {QStringLiteral("N°"), tete.valeur(config::CHAMP_NUMERO_BL)},
        {QStringLiteral("Date"), dates::vers_affichage(tete.valeur(config::CHAMP_DATE))},
        {QStringLiteral("Code client"), client.valeur(QStringLiteral("code_client"))},
        {QStringLiteral("Livraison"), tete.valeur(config::CHAMP_TYPE_LIVRAISON)},
    };
    // The widths add up to 100 and must keep doing so if a column is added or resized.
    const QList<html::Colonne> colonnes = {
        {QStringLiteral("N°"), 7, QStringLiteral("center")},
        {QStringLiteral("Désignation"), 57, QStringLiteral("left")},
        {QStringLiteral("NbPcs"), 12, QStringLiteral("right")},
        {libelle_metrage, 24, QStringLiteral("right")},
    };

    QString contenu = html::entete(QStringLiteral("BON DE LIVRAISON"), nom_affiche, infos, image);
    contenu += html::cadre_client(client, QStringLiteral("Livré à"));
    contenu += html::tableau(colonnes, lignes, html::remplissage(static_cast<int>(lignes.size())));
    contenu += html::totaux(lignes_totaux);
    // The amount in words would reveal the total, so it goes along with the prices.
    if (!sans_prix)
        contenu += html::en_lettres(montant_en_lettres(t.ttc), QStringLiteral("Arrêté le présent bon à la somme de"));
    contenu += html::signatures(QStringLiteral("Signature et cachet de l'entreprise"),
                                QStringLiteral("Reçu par le client (nom et signature)"));
    if (!masquer.contains(QStringLiteral("pied")))
        contenu += html::pied(nom_affiche, pied_page);
    return html::page(contenu);
}

QString html_facture(const Enregistrement& client, const QList<Enregistrement>& operations,
                     const QString& entreprise, const QString& pied_page, const Valeur& tva,
                     const QString& numero_facture, const QString& numero_bc, const QString& libelle_metrage,
                     const std::optional<QString>& logo)
{
    const Enregistrement tete = premiere(operations);
    const QString image = logo ? *logo : _parametres_documents();
    const QString numero_propre = commun::texte::nettoyer(numero_facture);
    const QString numero_bl = commun::texte_valeur(tete.valeur(config::CHAMP_NUMERO_BL));
    // An invoice without a number of its own takes that of the delivery note. The separate "N° BL"
    // entry is then left empty, so the same number is not shown twice.
    const QString numero = numero_propre.isEmpty() ? numero_bl : numero_propre;
    const Totaux t = _totaux_ttc(operations, tva);

    QList<QStringList> lignes;
    double quantite_totale = 0.0;
    for (const Enregistrement& op : operations) {
        const double quantite = calculs::nombre(op.valeur(config::CHAMP_METRAGE));
        quantite_totale += quantite;
        // The amount is rounded to the cent before the unit price is sought, because that price
        // must agree with the amount as printed in the row.
        const double montant = arrondir(calculs::nombre(op.valeur(config::CHAMP_MONTANT_LIVRAISON)), 2);
        const QString prix =
            _prix_unitaire_facture(quantite, montant, calculs::nombre(op.valeur(config::CHAMP_PRIX_UNITAIRE)));
        lignes.append({html::_e(op.valeur(config::CHAMP_ARTICLE)), calculs::formater_nombre(quantite), prix,
                       calculs::formater_montant(montant, QString())});
    }

    const QList<html::Info> infos = {
        {QStringLiteral("N°"), numero},
        {QStringLiteral("Date"), dates::vers_affichage(tete.valeur(config::CHAMP_DATE))},
        {QStringLiteral("Code client"), client.valeur(QStringLiteral("code_client"))},
        {QStringLiteral("N° BL"), numero_propre.isEmpty() ? QString() : numero_bl},
        {QStringLiteral("N° BC"), numero_bc},
    };
    // These widths too must add up to 100: 46 + 16 + 18 + 20.
    const QList<html::Colonne> colonnes = {
        {QStringLiteral("Désignation"), 46, QStringLiteral("left")},
        {libelle_metrage, 16, QStringLiteral("right")},
        {QStringLiteral("Prix unitaire"), 18, QStringLiteral("right")},
        {QStringLiteral("Montant TTC"), 20, QStringLiteral("right")},
    };
    const QList<html::LigneTotal> lignes_totaux = {
        {total_quantite(libelle_metrage), calculs::formater_nombre(quantite_totale)},
        {QStringLiteral("Nombre de pièces"), QString::number(lignes.size())},
        {QStringLiteral("Total HT"), _fmt(t.ht)},
        {ligne_tva(t.taux), _fmt(t.montant_tva)},
        {QStringLiteral("Total TTC"), _fmt(t.ttc), true},
    };

    QString contenu = html::entete(QStringLiteral("FACTURE"), entreprise, infos, image);
    // Unlike the delivery note, the invoice adds the client's identifiers to the address box.
    contenu += html::cadre_client(client, QStringLiteral("Facturé à"), _lignes_identifiants(client));
    contenu += html::tableau(colonnes, lignes, html::remplissage(static_cast<int>(lignes.size())));
    contenu += html::totaux(lignes_totaux);
    contenu += html::en_lettres(montant_en_lettres(t.ttc), QStringLiteral("Arrêtée la présente facture à la somme de"));
    contenu += html::pied(entreprise, pied_page);
    return html::page(contenu);
}

QStringList _lignes_identifiants(const Enregistrement& client)
{
    const QString ice = calculs::texte(client.valeur(QStringLiteral("ice")));
    const QString identifiant_fiscal = calculs::texte(client.valeur(QStringLiteral("identifiant_fiscal")));
    // The ICE line is kept even when the number is unknown, with nothing after the colon, whereas
    // the IF line appears only when it is filled in.
    QStringList lignes{ice.isEmpty() ? QStringLiteral("ICE :") : QStringLiteral("ICE : ") + ice};
    if (!identifiant_fiscal.isEmpty())
        lignes.append(QStringLiteral("IF : ") + identifiant_fiscal);
    return lignes;
}

QString nom_fichier_sur(const QString& texte)
{
    // A run of forbidden characters becomes a single underscore: "a//b:c" gives "a_b_c". These are
    // the characters Windows refuses in file names.
    static const QRegularExpression interdits(QStringLiteral("[\\\\/:*?\"<>|]+"));
    QString nom = QString(texte).replace(interdits, QStringLiteral("_"));
    qsizetype debut = 0;
    qsizetype fin = nom.size();
    // Spaces and dots are trimmed at both ends, in any mix. Windows drops them at the end of a
    // name, and a leading dot hides the file on Unix systems.
    while (debut < fin && (nom[debut] == u' ' || nom[debut] == u'.'))
        ++debut;
    while (fin > debut && (nom[fin - 1] == u' ' || nom[fin - 1] == u'.'))
        --fin;
    nom = nom.mid(debut, fin - debut);
    // A name made only of dots and spaces ends up empty and gets this fallback.
    return nom.isEmpty() ? QStringLiteral("client") : nom;
}

// --- Devis, bon de commande et bon de retour ---

const QMap<QString, std::pair<QString, QString>> TITRES_PIECES = {
    {QStringLiteral("devis"), {QStringLiteral("DEVIS"), QStringLiteral("Arrêté le présent devis à la somme de")}},
    {QStringLiteral("commande"),
     {QStringLiteral("BON DE COMMANDE"), QStringLiteral("Arrêté le présent bon de commande à la somme de")}},
    {QStringLiteral("retour"),
     {QStringLiteral("BON DE RETOUR"), QStringLiteral("Arrêté le présent bon de retour à la somme de")}}};

QString html_piece(const QString& genre, const Enregistrement& client, const QList<Enregistrement>& lignes,
                   const QString& numero, const QString& date_iso, const QString& entreprise, const QString& pied_page,
                   const Valeur& tva, const QString& libelle_metrage, const QString& date_limite,
                   const QString& notes, const QString& reference, const std::optional<QString>& logo)
{
    // An unknown kind must stop here: value() would otherwise return a pair of empty texts and the
    // page would have no title.
    if (!TITRES_PIECES.contains(genre))
        throw commun::ErreurValeur(QStringLiteral("Type de document inconnu : ") + genre);
    // value() returns a temporary pair; binding it to a const reference keeps it alive to the end
    // of the function, so both names stay valid.
    const auto& [titre, phrase] = TITRES_PIECES.value(genre);
    const QString image = logo ? *logo : _parametres_documents();

    QList<QStringList> rangees;
    QList<Enregistrement> montants;
    double quantite_totale = 0.0;
    for (const Enregistrement& ligne : lignes) {
        const double quantite = calculs::nombre(ligne.valeur(QStringLiteral("quantite")));
        quantite_totale += quantite;
        const double montant = commun::nombres::arrondir(calculs::nombre(ligne.valeur(QStringLiteral("montant"))), 2);
        rangees.append({html::_e(ligne.valeur(QStringLiteral("article"))), calculs::formater_nombre(quantite),
                        _prix_unitaire_facture(quantite, montant,
                                               calculs::nombre(ligne.valeur(QStringLiteral("prix_unitaire")))),
                        calculs::formater_montant(montant, QString())});
        // _totaux_ttc reads its amounts under the field name used by operations, so each line is
        // wrapped again under that key. The tax calculation is thus the same as for invoices.
        montants.append({{config::CHAMP_MONTANT_LIVRAISON, ligne.valeur(QStringLiteral("montant"))}});
    }
    const Totaux t = _totaux_ttc(montants, tva);

    // A return has no deadline, so its label stays empty. The test on the kind is repeated for the
    // signature and the last total, so a new kind in TITRES_PIECES must be handled there too.
    const QString libelle_delai = genre == QStringLiteral("devis")      ? QStringLiteral("Valable jusqu'au")
                                  : genre == QStringLiteral("commande") ? QStringLiteral("Livraison prévue")
                                                                        : QString();
    const QList<html::Info> infos = {
        {QStringLiteral("N°"), numero},
        {QStringLiteral("Date"), dates::vers_affichage(date_iso)},
        {QStringLiteral("Code client"), client.valeur(QStringLiteral("code_client"))},
        {libelle_delai, date_limite.isEmpty() ? QString() : dates::vers_affichage(date_limite)},
        {QStringLiteral("Référence"), reference},
    };
    const QList<html::Colonne> colonnes = {
        {QStringLiteral("Désignation"), 46, QStringLiteral("left")},
        {libelle_metrage, 16, QStringLiteral("right")},
        {QStringLiteral("Prix unitaire"), 18, QStringLiteral("right")},
        {QStringLiteral("Montant TTC"), 20, QStringLiteral("right")},
    };
    const QList<html::LigneTotal> lignes_totaux = {
        {total_quantite(libelle_metrage), calculs::formater_nombre(quantite_totale)},
        {QStringLiteral("Total HT"), _fmt(t.ht)},
        {ligne_tva(t.taux), _fmt(t.montant_tva)},
        {genre == QStringLiteral("retour") ? QStringLiteral("Montant de l'avoir") : QStringLiteral("Total TTC"),
         _fmt(t.ttc), true},
    };
    const QString signature_client =
        genre == QStringLiteral("devis")      ? QStringLiteral("Bon pour accord (date, signature et cachet du client)")
        : genre == QStringLiteral("commande") ? QStringLiteral("Signature et cachet du client")
                                              : QStringLiteral("Marchandise rendue par (nom et signature)");

    QString contenu = html::entete(titre, entreprise, infos, image);
    contenu += html::cadre_client(client, QStringLiteral("Client"));
    contenu += html::tableau(colonnes, rangees, html::remplissage(static_cast<int>(rangees.size())));
    contenu += html::totaux(lignes_totaux);
    contenu += html::en_lettres(montant_en_lettres(t.ttc), phrase);
    contenu += html::note(notes);
    contenu += html::signatures(QStringLiteral("Signature et cachet de l'entreprise"), signature_client);
    contenu += html::pied(entreprise, pied_page);
    return html::page(contenu);
}

QString html_bon_retour(const Enregistrement& client, const QList<Enregistrement>& operations,
                        const QString& entreprise, const QString& pied_page, const Valeur& tva,
                        const QString& libelle_metrage, const std::optional<QString>& logo)
{
    const Enregistrement tete = premiere(operations);
    QList<Enregistrement> lignes;
    // Renames the operation fields to the keys html_piece reads. A key misspelt here would not
    // fail to compile; the column would simply lose its values.
    for (const Enregistrement& op : operations)
        lignes.append({{QStringLiteral("article"), op.valeur(config::CHAMP_ARTICLE)},
                       {QStringLiteral("quantite"), op.valeur(config::CHAMP_METRAGE)},
                       {QStringLiteral("prix_unitaire"), op.valeur(config::CHAMP_PRIX_UNITAIRE)},
                       {QStringLiteral("montant"), op.valeur(config::CHAMP_MONTANT_LIVRAISON)}});
    // The number, date and notes come from the first operation. The two empty texts are the
    // deadline and the reference, on either side of the notes; as all are strings, swapping them
    // would go unnoticed by the compiler.
    return html_piece(QStringLiteral("retour"), client, lignes, commun::texte_valeur(tete.valeur(config::CHAMP_NUMERO_BL)),
                      commun::texte_valeur(tete.valeur(config::CHAMP_DATE)), entreprise, pied_page, tva,
                      libelle_metrage, QString(), commun::texte_valeur(tete.valeur(QStringLiteral("notes"))), QString(),
                      logo);
}

}  // namespace app::export_
