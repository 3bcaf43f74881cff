// Export comptable : le classeur du mois (Récap, trois journaux, stock de fin de mois).
#include "app/comptabilite.h"

#include "app/calculs.h"
#include "app/dates.h"
#include "app/depot_parametres.h"
#include "app/export.h"
#include "commun/nombres.h"
#include "commun/texte.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <tuple>

namespace app::comptabilite {

namespace x = ecriture_xlsx;

namespace {

const QString POLICE = QStringLiteral("Arial");
// The third section of the format is empty, so a zero amount shows as a blank cell while the cell
// still holds 0.
const QString MONTANT = QStringLiteral("#,##0.00;-#,##0.00;\"\"");
const QString FORMAT_DATE = QStringLiteral("DD/MM/YYYY");
// Marks the cell as text, which keeps long identifiers and leading zeros as they were entered.
const QString FORMAT_TEXTE = QStringLiteral("@");
const QString FORMAT_QUANTITE = QStringLiteral("#,##0.###");
const QString BLEU = QStringLiteral("2F5F8F");

// Les styles du classeur, chaque combinaison créée une fois, en Arial
class Styles {
public:
    explicit Styles(x::Classeur& classeur) : classeur_(classeur) {}

    // Style de base (police, gras, gris...) avec un format de nombre et un fond
    int indice(x::Style style, const QString& format = {}, const QString& fond = {})
    {
        // The font is set before the comparison below, so callers never need to choose it and it
        // cannot create a second copy of a style.
        style.police = POLICE;
        // An empty format or background leaves the style's own value in place; that is how
        // `entete` keeps its blue background.
        if (!format.isEmpty()) style.format_nombre = format;
        if (!fond.isEmpty()) style.fond = fond;
        // The fields that tell two styles apart. A field added to `x::Style` and used here must
        // join this tuple, otherwise two styles that differ only by it would share one index.
        const auto cle = [](const x::Style& s) {
            return std::tuple(s.gras, s.italique, s.taille, s.couleur, s.fond, s.centre, s.format_nombre, s.police,
                              s.centre_horizontal);
        };
        for (const auto& [connu, i] : connus_)
            if (cle(connu) == cle(style)) return i;
        const int i = classeur_.ajouter_style(style);
        connus_.emplace_back(style, i);
        return i;
    }

    static x::Style police() { return taille(10); }
    static x::Style gras()
    {
        x::Style s = police();
        s.gras = true;
        return s;
    }
    static x::Style gris()
    {
        x::Style s = police();
        s.italique = true;
        s.couleur = QStringLiteral("808080");
        return s;
    }
    static x::Style titre(double points)
    {
        x::Style s = taille(points);
        s.gras = true;
        return s;
    }
    static x::Style entete(bool centre)
    {
        x::Style s = gras();
        s.couleur = QStringLiteral("FFFFFF");
        s.fond = BLEU;
        s.centre_horizontal = centre;
        return s;
    }
    static x::Style section()
    {
        x::Style s = gras();
        s.couleur = BLEU;
        return s;
    }
    static inline const QString TOTAL_FOND = QStringLiteral("DCE6F1");

private:
    static x::Style taille(double points)
    {
        x::Style s;
        s.taille = points;
        return s;
    }

    // Held by reference: the workbook must outlive this object, and the indices returned are meant
    // for that workbook alone.
    x::Classeur& classeur_;
    std::vector<std::pair<x::Style, int>> connus_;
};

QString ligne_xl(int ligne)
{
    return QString::number(ligne);
}

// Une feuille de journal ; lignes et colonnes comptées dès 1 comme dans le tableur
void feuille_journal(x::Classeur& c, Styles& st, const QString& nom, const QString& titre, const QString& periode,
                     const DonneesMois& d, const QList<LigneEcriture>& lignes)
{
    const int f = c.ajouter_feuille(nom);
    // Turns the 1-based rows and columns used in this function into the 0-based ones of the
    // workbook. The calls for widths, frozen rows and filter do not go through it and take 0-based
    // positions directly.
    const auto ecrire = [&](int ligne, int colonne, const x::Valeur& v, int style) {
        c.ecrire(f, ligne - 1, colonne - 1, v, style);
    };
    ecrire(1, 1, titre, st.indice(Styles::titre(12)));
    ecrire(2, 1,
           QStringLiteral("Période : ") + periode + QStringLiteral(" — du ") + dates::vers_affichage(d.debut)
               + QStringLiteral(" au ") + dates::vers_affichage(d.fin),
           st.indice(Styles::gris()));
    const double largeurs[] = {11, 8, 13, 9, 30, 26, 17, 40, 14, 14};
    for (int col = 0; col < 10; ++col) {
        c.largeur_colonne(f, col, largeurs[col]);
        ecrire(4, col + 1, ENTETES.value(col), st.indice(Styles::entete(true)));
    }

    int ligne = 5;
    for (const LigneEcriture& l : lignes) {
        // The information line of a cancelled BL is shown in grey italics, with the same formats
        // as the others.
        const x::Style base = l.annule ? Styles::gris() : Styles::police();
        const int simple = st.indice(base);
        const int texte = st.indice(base, FORMAT_TEXTE);
        const int montant = st.indice(base, MONTANT);
        // An absent amount gives an empty cell, whereas a present 0.00 is written as a number.
        const auto somme = [](const std::optional<double>& v) { return v ? x::Valeur(*v) : x::Valeur(); };
        ecrire(ligne, 1, l.date, st.indice(base, FORMAT_DATE));
        ecrire(ligne, 2, l.journal, simple);
        ecrire(ligne, 3, l.piece, texte);
        ecrire(ligne, 4, l.compte, texte);
        ecrire(ligne, 5, l.intitule, simple);
        ecrire(ligne, 6, l.tiers, simple);
        ecrire(ligne, 7, l.ice, texte);
        ecrire(ligne, 8, l.libelle, simple);
        ecrire(ligne, 9, somme(l.debit), montant);
        ecrire(ligne, 10, somme(l.credit), montant);
        ++ligne;
    }
    // The message takes row 5 and pushes the total to row 6. Without this the total would sit on
    // row 5 with the range I5:I4, which a spreadsheet reads as I4:I5, and the formula would
    // include itself.
    if (lignes.isEmpty()) {
        ecrire(5, 8, QStringLiteral("Aucune écriture ce mois-ci."), st.indice(Styles::gris()));
        ligne = 6;
    }

    // `t` is the total row and `p` the last row above it. With three entries they fill rows 5 to
    // 7, so t = 8, the sum covers I5:I7 and the balance check goes on row 9.
    const int t = ligne;
    const QString p = ligne_xl(t - 1);
    const int fond = st.indice(Styles::police(), {}, Styles::TOTAL_FOND);
    // The background is laid over the ten columns first; the label and the two sums then take
    // their own cells, so this loop has to stay ahead of them.
    for (int col = 1; col <= 10; ++col) ecrire(t, col, {}, fond);
    ecrire(t, 8, QStringLiteral("TOTAL"), st.indice(Styles::gras(), {}, Styles::TOTAL_FOND));
    const int total = st.indice(Styles::gras(), MONTANT, Styles::TOTAL_FOND);
    ecrire(t, 9, x::Formule{QStringLiteral("=SUM(I5:I") + p + QStringLiteral(")")}, total);
    ecrire(t, 10, x::Formule{QStringLiteral("=SUM(J5:J") + p + QStringLiteral(")")}, total);
    ecrire(t + 1, 8, QStringLiteral("Équilibré (Débit = Crédit) ?"), st.indice(Styles::police()));
    // Debits and credits are summed as floating-point numbers, so the difference is rounded to two
    // decimals before it is compared with 0.
    ecrire(t + 1, 9,
           x::Formule{QStringLiteral("=IF(ROUND(I%1-J%1,2)=0,\"OUI\",\"NON\")").arg(t)},
           st.indice(Styles::gras()));

    // Keeps the title, the period, the blank row and the headings visible while scrolling.
    c.figer(f, 4, 0);
    // The filter runs from the heading row to the last entry and leaves out the total. With three
    // entries the 0-based end row is 6, which is row 7 on screen.
    c.filtrer(f, 3, 0, std::max(t - 1, 4) - 1, 9);
}

// Feuille du stock de fin de mois ; rend la ligne de son TOTAL
int feuille_stock(x::Classeur& c, Styles& st, const DonneesMois& d)
{
    // Same layout as the journals: headings on row 4, data from row 5, then the total. Here too
    // `ecrire` takes 1-based positions.
    const int f = c.ajouter_feuille(QStringLiteral("Stock fin de mois"));
    const auto ecrire = [&](int ligne, int colonne, const x::Valeur& v, int style) {
        c.ecrire(f, ligne - 1, colonne - 1, v, style);
    };
    const int police = st.indice(Styles::police());
    const int gris = st.indice(Styles::gris());
    const int montant = st.indice(Styles::police(), MONTANT);
    ecrire(1, 1, QStringLiteral("Valeur du stock au ") + dates::vers_affichage(d.fin), st.indice(Styles::titre(12)));
    ecrire(2, 1, QStringLiteral("Quantité de tous les dépôts × prix de revient de l'article (TavuStock)."), gris);
    const QStringList entetes = {QStringLiteral("Article"), QStringLiteral("Unité"), QStringLiteral("Quantité"),
                                 QStringLiteral("Prix de revient"), QStringLiteral("Valeur")};
    const double largeurs[] = {34, 10, 13, 16, 16};
    for (int col = 0; col < 5; ++col) {
        c.largeur_colonne(f, col, largeurs[col]);
        ecrire(4, col + 1, entetes[col], st.indice(Styles::entete(false)));
    }

    int ligne = 5;
    for (const commun::Enregistrement& s : d.stock) {
        const double prix = calculs::nombre(s.valeur(QStringLiteral("prix_revient")));
        ecrire(ligne, 1, commun::texte_valeur(s.valeur(QStringLiteral("article_nom"))), police);
        ecrire(ligne, 2, commun::texte_valeur(s.valeur(QStringLiteral("unite"))), police);
        // The quantity is rounded to three decimals before it is written, and the value formula
        // multiplies this rounded cell.
        ecrire(ligne, 3, commun::nombres::arrondir(calculs::nombre(s.valeur(QStringLiteral("quantite"))), 3),
               st.indice(Styles::police(), FORMAT_QUANTITE));
        // Without a positive cost price the row gets a text and an empty value, so the article
        // stays listed but adds nothing to the sum.
        if (prix > 0) {
            ecrire(ligne, 4, prix, montant);
            // The value is a formula, so correcting a quantity or a price in the workbook updates
            // the row, the total and the Récap.
            ecrire(ligne, 5, x::Formule{QStringLiteral("=C%1*D%1").arg(ligne)}, montant);
        } else {
            ecrire(ligne, 4, QStringLiteral("sans prix"), gris);
            ecrire(ligne, 5, {}, police);
        }
        ++ligne;
    }
    // As in the journals, the message occupies row 5 so that the sum never covers its own cell.
    if (d.stock.isEmpty()) {
        ecrire(5, 1,
               d.stock_utilise ? QStringLiteral("Aucun stock (ou TavuStock n'est pas utilisé).")
                               : QStringLiteral("TavuStock n'est pas utilisé sur ce poste."),
               gris);
        ligne = 6;
    }

    const int s = ligne;
    for (int col = 2; col <= 4; ++col) ecrire(s, col, {}, st.indice(Styles::police(), {}, Styles::TOTAL_FOND));
    ecrire(s, 1, QStringLiteral("TOTAL"), st.indice(Styles::gras(), {}, Styles::TOTAL_FOND));
    ecrire(s, 5, x::Formule{QStringLiteral("=SUM(E5:E%1)").arg(s - 1)},
           st.indice(Styles::gras(), MONTANT, Styles::TOTAL_FOND));
    // Tells the reader that the total is incomplete; the same count comes back among the remarks
    // of the Récap.
    if (d.stock_totaux.nb_sans_prix != 0)
        ecrire(s + 1, 1,
               QString::number(d.stock_totaux.nb_sans_prix)
                   + QStringLiteral(" article(s) en stock sans prix de revient : non comptés dans le total."),
               gris);
    c.figer(f, 4, 0);
    // The Récap points at column E of this row, whose position depends on the number of articles.
    return s;
}

// Solde d'un compte sur une feuille de journal : crédits moins débits pour « credit »
QString net(const QString& feuille, const QString& cle, const QString& sens)
{
    // The account number goes inside a quoted string of the formula, so a quote in it has to be
    // doubled or the formula would break.
    const QString numero = QString(compte(cle)).replace(QLatin1Char('"'), QStringLiteral("\"\""));
    const auto somme = [&](QChar colonne) {
        // Whole columns are used, so the formula does not depend on the number of entries. The
        // total row is not counted, because its account cell in column D is empty.
        return QStringLiteral("SUMIFS(%1!%2:%2,%1!D:D,\"%3\")").arg(feuille, QString(colonne), numero);
    };
    const bool credit = sens == QStringLiteral("credit");
    return QStringLiteral("=") + somme(credit ? u'J' : u'I') + QStringLiteral("-") + somme(credit ? u'I' : u'J');
}

// Remarques du Récap, dans l'ordre, sans la puce
QStringList remarques(const DonneesMois& d)
{
    QStringList r;
    const ResumeMois& s = d.resume;
    if (!s.clients_sans_ice.isEmpty()) {
        QStringList noms(s.clients_sans_ice.begin(), s.clients_sans_ice.end());
        // A `QSet` has no fixed order. Names are compared without case first, then exactly, so
        // that names differing only by case also come out in a stable order.
        std::sort(noms.begin(), noms.end(), [](const QString& a, const QString& b) {
            const int plis = commun::texte::comparer_points_de_code(commun::texte::replier_casse(a),
                                                                     commun::texte::replier_casse(b));
            return plis != 0 ? plis < 0 : commun::texte::comparer_points_de_code(a, b) < 0;
        });
        // The count is the full one but only fifteen names are listed: with 17 clients the text
        // says 17, gives 15 names and ends the list with "…".
        r << QString::number(noms.size()) + QStringLiteral(" client(s) facturé(s) sans ICE : ")
                 + noms.mid(0, 15).join(QStringLiteral(", ")) + (noms.size() > 15 ? QStringLiteral(" …") : QString())
                 + QStringLiteral(" (à compléter dans la fiche client).");
    }
    if (s.sans_numero != 0)
        r << QString::number(s.sans_numero) + QStringLiteral(" livraison(s) sans numéro de BL.");
    if (s.directs_en_attente != 0)
        r << QString::number(s.directs_en_attente)
                 + QStringLiteral(" paiement(s) en espèces / virement encore « En attente » : non comptés.");
    if (d.stock_totaux.nb_sans_prix != 0)
        r << QString::number(d.stock_totaux.nb_sans_prix) + QStringLiteral(" article(s) en stock sans prix de revient.");
    // This remark and the next are present for every month; those above appear only when their
    // counter is not zero. The sales rate comes from the calculated month, the purchase settings
    // are read again here.
    r << QStringLiteral("Prix de vente saisis TTC, TVA ") + interne::_taux(d.taux_tva)
             + QStringLiteral(" %. Prix d'achat considérés ")
             + (achats_saisis_ttc() ? QStringLiteral("TTC") : QStringLiteral("HT")) + QStringLiteral(", TVA ")
             + interne::_taux(taux_tva_achats()) + QStringLiteral(" %.");
    r << QStringLiteral("N° de facture = N° de BL. Numéros de comptes : ") + PLAN_COMPTABLE
             + QStringLiteral(", modifiables dans Outils > Mode comptable.");
    return r;
}

// Une ligne du Récap : libellé seul (titre de section), ou libellé et valeur
struct LigneRecap {
    QString libelle;
    // Left empty (`std::monostate`) for a section title. An empty text is still a value, so a
    // missing ICE keeps its ordinary row.
    x::Valeur valeur;
    // Set for a number of documents, which would otherwise get the two decimals of an amount.
    bool compteur = false;
};

void feuille_recap(x::Classeur& c, Styles& st, const QString& periode, const DonneesMois& d, int ligne_total_stock)
{
    // The Récap is the first sheet added by `construire_classeur`, hence index 0.
    const int f = 0;
    c.largeur_colonne(f, 0, 46);
    c.largeur_colonne(f, 1, 20);
    c.ecrire(f, 0, 0, QStringLiteral("Export comptable — TavuGestion"), st.indice(Styles::titre(14)));
    c.ecrire(f, 1, 0, QStringLiteral("Période : ") + periode, st.indice(Styles::gris()));

    const auto formule = [](const QString& texte) { return x::Valeur(x::Formule{texte}); };
    const QString achats = QStringLiteral("'Achats et fournisseurs'");
    // Quotes are doubled as in `net`. The line "Payé aux fournisseurs" sums only the debits of
    // this account, since its credits are the purchases; a net balance would mix the two.
    const QString fournisseurs = QString(compte(QStringLiteral("fournisseurs"))).replace(u'"', QStringLiteral("\"\""));
    const std::optional<LigneRecap> blanc;
    // The order of this list fixes the rows, starting at row 4, and an empty optional leaves a
    // blank one. The sheet names inside the formulas must match those given in
    // `construire_classeur`; the ones with spaces need single quotes.
    const QList<std::optional<LigneRecap>> lignes = {
        LigneRecap{QStringLiteral("Entreprise"), depot::parametre(QStringLiteral("entreprise"))},
        LigneRecap{QStringLiteral("ICE"), ice_entreprise()},
        LigneRecap{QStringLiteral("IF"), if_entreprise()},
        blanc,
        LigneRecap{QStringLiteral("VENTES"), {}},
        LigneRecap{QStringLiteral("Ventes HT (après retours)"),
                   formule(net(QStringLiteral("Ventes"), QStringLiteral("ventes"), QStringLiteral("credit")))},
        LigneRecap{QStringLiteral("Remises et avoirs financiers HT"),
                   formule(net(QStringLiteral("Ventes"), QStringLiteral("remises"), QStringLiteral("debit")))},
        LigneRecap{QStringLiteral("TVA collectée"),
                   formule(net(QStringLiteral("Ventes"), QStringLiteral("tva_collectee"), QStringLiteral("credit")))},
        LigneRecap{QStringLiteral("Nombre de factures"), static_cast<double>(d.resume.factures), true},
        LigneRecap{QStringLiteral("Factures annulées (gardent leur numéro)"), static_cast<double>(d.resume.annules),
                   true},
        blanc,
        LigneRecap{QStringLiteral("ENCAISSEMENTS CLIENTS"), {}},
        LigneRecap{QStringLiteral("Banque (chèques, effets, virements, versements)"),
                   formule(net(QStringLiteral("Encaissements"), QStringLiteral("banque"), QStringLiteral("debit")))},
        LigneRecap{QStringLiteral("Caisse (espèces)"),
                   formule(net(QStringLiteral("Encaissements"), QStringLiteral("caisse"), QStringLiteral("debit")))},
        LigneRecap{QStringLiteral("Chèques et effets reçus, pas encore encaissés"),
                   formule(net(QStringLiteral("Encaissements"), QStringLiteral("titres"), QStringLiteral("debit")))},
        LigneRecap{QStringLiteral("Impayés du mois"),
                   commun::nombres::arrondir(static_cast<double>(d.resume.impayes) / 100.0, 2)},
        blanc,
        LigneRecap{QStringLiteral("ACHATS ET FOURNISSEURS"), {}},
        LigneRecap{QStringLiteral("Achats HT"), formule(net(achats, QStringLiteral("achats"), QStringLiteral("debit")))},
        LigneRecap{QStringLiteral("TVA récupérable"),
                   formule(net(achats, QStringLiteral("tva_recuperable"), QStringLiteral("debit")))},
        LigneRecap{QStringLiteral("Payé aux fournisseurs"),
                   formule(QStringLiteral("=SUMIFS(%1!I:I,%1!D:D,\"%2\")").arg(achats, fournisseurs))},
        blanc,
        LigneRecap{QStringLiteral("STOCK"), {}},
        LigneRecap{QStringLiteral("Valeur du stock au ") + dates::vers_affichage(d.fin),
                   formule(QStringLiteral("='Stock fin de mois'!E%1").arg(ligne_total_stock))},
        blanc,
    };

    QMap<QString, int> positions;
    int ligne = 4;
    for (const std::optional<LigneRecap>& l : lignes) {
        if (l) {
            // Remembers the row of each label for the VAT formula below. Labels therefore have to
            // stay distinct, at least for the two that are looked up.
            positions.insert(l->libelle, ligne);
            if (std::holds_alternative<std::monostate>(l->valeur)) {
                c.ecrire(f, ligne - 1, 0, l->libelle, st.indice(Styles::section()));
            } else {
                // Rows 4 to 6 are the company's name, ICE and IF, shown in bold. A row inserted at
                // the top of the list would shift this test.
                c.ecrire(f, ligne - 1, 0, l->libelle, st.indice(ligne <= 6 ? Styles::gras() : Styles::police()));
                QString format;
                // Formulas and amounts get the money format, in which a zero shows blank; counters
                // keep the general one.
                if (std::holds_alternative<x::Formule>(l->valeur)
                    || (std::holds_alternative<double>(l->valeur) && !l->compteur))
                    format = MONTANT;
                else if (l->libelle == QStringLiteral("ICE") || l->libelle == QStringLiteral("IF"))
                    format = FORMAT_TEXTE;
                c.ecrire(f, ligne - 1, 1, l->valeur, st.indice(Styles::police(), format));
            }
        }
        ++ligne;
    }
    // Dernière ligne : la TVA du mois, collectée moins récupérable
    const int tva = ligne;
    // With the present list this is row 29 and the formula reads =B11-B23. The two labels must be
    // spelled exactly as in the list: one that is not found gives row 0, which is no valid cell.
    c.ecrire(f, tva - 1, 0, QStringLiteral("TVA DU MOIS (collectée − récupérable)"), st.indice(Styles::gras()));
    c.ecrire(f, tva - 1, 1,
             x::Formule{QStringLiteral("=B%1-B%2").arg(positions.value(QStringLiteral("TVA collectée")))
                            .arg(positions.value(QStringLiteral("TVA récupérable")))},
             st.indice(Styles::gras(), MONTANT));

    // Leaves one blank row after the VAT line; the remarks then take one row each.
    ligne = tva + 2;
    c.ecrire(f, ligne - 1, 0, QStringLiteral("REMARQUES"), st.indice(Styles::section()));
    for (const QString& remarque : remarques(d)) {
        ++ligne;
        c.ecrire(f, ligne - 1, 0, QStringLiteral("• ") + remarque, st.indice(Styles::gris()));
    }
}

// Le vrai enregistrement : un refus du système se distingue des autres échecs
void enregistrer_classeur(const x::Classeur& classeur, const QString& chemin)
{
    try {
        classeur.enregistrer(chemin);
    } catch (const commun::ErreurFichier& e) {
        const QFileInfo fichier(chemin);
        const QFileInfo dossier(fichier.absolutePath());
        // The cause is worked out after the failure from the state of the disk: either the file
        // exists and is not writable, or it does not exist and its existing folder is not
        // writable.
        const bool refuse = (fichier.exists() && !fichier.isWritable())
                            || (!fichier.exists() && dossier.isDir() && !dossier.isWritable());
        if (refuse) throw ErreurAccesRefuse(e.message(), chemin);
        // Rethrows the caught exception itself, with its own type and message.
        throw;
    }
}

interne::Enregistreur& enregistreur()
{
    // Created at the first call and shared by the whole program. It starts empty, and a function
    // stored in it stays in force until `_definir_enregistreur` is called again.
    static interne::Enregistreur e;
    return e;
}

}  // namespace

namespace interne {

QString _taux(double valeur)
{
    return commun::nombres::texte_general(valeur, 6).replace(QLatin1Char('.'), QLatin1Char(','));
}

void _definir_enregistreur(Enregistreur e)
{
    enregistreur() = std::move(e);
}

}  // namespace interne

std::pair<x::Classeur, DonneesMois> construire_classeur(int annee, int mois, const ChoixStock& stock)
{
    // Done before anything else: a month outside 1 to 12 throws here, so `mois - 1` is a valid
    // index in `MOIS` on the next line.
    DonneesMois d = calculer(annee, mois, stock);
    const QString periode = MOIS.value(mois - 1) + QStringLiteral(" ") + QString::number(annee);

    x::Classeur c;
    Styles st(c);
    // Added first to be sheet 0 and the first tab, but filled last, because one of its formulas
    // needs the total row returned by `feuille_stock`.
    c.ajouter_feuille(QStringLiteral("Récap"));
    c.activer(0);
    feuille_journal(c, st, QStringLiteral("Ventes"), QStringLiteral("Journal des ventes (factures = bons de livraison)"),
                    periode, d, d.ventes);
    feuille_journal(c, st, QStringLiteral("Encaissements"), QStringLiteral("Journal des encaissements clients"),
                    periode, d, d.encaissements);
    feuille_journal(c, st, QStringLiteral("Achats et fournisseurs"),
                    QStringLiteral("Journal des achats et paiements fournisseurs"), periode, d, d.achats);
    const int ligne_total_stock = feuille_stock(c, st, d);
    feuille_recap(c, st, periode, d, ligne_total_stock);
    // The totals are formulas, so the spreadsheet is asked to work them out when it opens the
    // file.
    c.calculer_a_l_ouverture(true);
    // `st` still refers to `c`, so no style may be requested once the workbook has been moved out.
    return {std::move(c), std::move(d)};
}

DonneesMois exporter(const QString& chemin, int annee, int mois)
{
    auto [classeur, donnees] = construire_classeur(annee, mois);
    // A function set through `_definir_enregistreur` replaces the real save entirely, including
    // the sorting of access refusals; its exceptions go straight to the caller.
    if (enregistreur())
        enregistreur()(classeur, chemin);
    else
        enregistrer_classeur(classeur, chemin);
    return donnees;
}

QString nom_fichier(int annee, int mois)
{
    const QString entreprise = depot::parametre(QStringLiteral("entreprise"));
    // The month is padded to two digits, 3 giving "03", so that file names sort in calendar order
    // within a year.
    const QString base = QStringLiteral("Export comptable %1-%2").arg(annee).arg(mois, 2, 10, QLatin1Char('0'));
    if (entreprise.isEmpty()) return base + QStringLiteral(".xlsx");
    // Un seul passage : trois blancs en donnent deux
    QString nom = base + QStringLiteral(" ") + export_::nom_fichier_sur(entreprise) + QStringLiteral(".xlsx");
    return nom.replace(QStringLiteral("  "), QStringLiteral(" "));
}

}  // namespace app::comptabilite
