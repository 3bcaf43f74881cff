// Fiche client : remplissage du tableau des opérations, ligne choisie, lignes
// d'un même titre éclairées et actions offertes pour la ligne choisie.
#include "app/ui/onglet_fiche_client.h"

#include "app/calculs.h"
#include "app/dates.h"
#include "app/depot_impayes.h"
#include "app/depot_instruments.h"
#include "app/depot_operations.h"
#include "app/ui/widgets.h"
#include "commun/texte.h"
#include "permissions.h"

#include <QComboBox>
#include <QHash>
#include <QPalette>
#include <QPushButton>
#include <QTableWidget>
#include <QTableWidgetItem>

#include <algorithm>
#include <map>

namespace app::ui::onglet_fiche_client {

namespace {

using commun::Enregistrement;
using commun::Valeur;

const QString CHAMP_ID = QStringLiteral("id");
const QString CHAMP_UID = QStringLiteral("uid");
const QString CHAMP_IMPAYE_UID = QStringLiteral("impaye_uid");
const QString CHAMP_REGLE_AUTREMENT = QStringLiteral("regle_autrement");

// Positions are looked up in COLONNES, so reordering the columns needs no change here. A key
// absent from the list would give -1, which matches no column. COLONNES must already be built when
// these constants are initialised.
const int COL_TYPE = int(COLONNES.indexOf(config::CHAMP_TYPE_OPERATION));
const int COL_NUMERO_CHEQUE = int(COLONNES.indexOf(config::CHAMP_NUMERO_CHEQUE));
const int COL_ECHEANCE = int(COLONNES.indexOf(config::CHAMP_DATE_ECHEANCE));
const int COL_STATUT = int(COLONNES.indexOf(config::CHAMP_STATUT_PAIEMENT));
const int COL_SOLDE = int(COLONNES.indexOf(CLE_SOLDE));
const int COL_INSTANCE = int(COLONNES.indexOf(CLE_INSTANCE));

constexpr Qt::Alignment A_DROITE = Qt::AlignRight | Qt::AlignVCenter;
// Opacity out of 255: 70 is about 27 %, a light tint rather than a solid fill.
constexpr int ALPHA_TITRE_LIE = 70;

// Begins with " : " because habiller_cellule puts it straight after info_regle, as in "Encaissé le
// … : ce chèque est réglé."
const QString BULLE_ENCAISSE = QStringLiteral(" : ce chèque est réglé. Cette ligne garde son statut « En attente » pour "
                                              "l'historique.");
// Begins with a full stop because it closes the sentence built by bulle_bl_annule, which ends
// without punctuation.
const QString SUITE_BL_ANNULE = QStringLiteral(". Il ne compte plus dans le solde ni dans le chiffre d'affaires.");

// Numéro de BL tel qu'on le compare : sans blancs aux bouts, casse repliée
QString cle_bl(const Valeur &numero)
{
    // A blank number gives an empty key; both the counting loop and habiller_cellule skip it,
    // otherwise deliveries without a number would be grouped as one BL.
    return commun::texte::replier_casse(commun::texte::nettoyer(commun::texte_valeur(numero)));
}

bool est_date(const QString &cle)
{
    return config::CHAMPS_DATES.contains(cle);
}

// Les lignes dans l'ordre du choix de tri : chronologique, ou échéances d'abord
// (tri stable, lignes sans échéance à la fin dans l'ordre chronologique)
QList<const calculs::LigneFiche *> ordonner(const QList<calculs::LigneFiche> &lignes, const QString &tri)
{
    // The result holds pointers into `lignes`, not copies: that list must outlive it and stay
    // unchanged while it is used.
    QList<const calculs::LigneFiche *> ordre;
    ordre.reserve(lignes.size());
    for (const calculs::LigneFiche &ligne : lignes)
        ordre.append(&ligne);
    // Any value other than the two "echeance" choices, an empty string included, keeps the order
    // received.
    const bool descendant = tri == QStringLiteral("echeance_desc");
    if (!descendant && tri != QStringLiteral("echeance_asc"))
        return ordre;

    QList<std::pair<QString, const calculs::LigneFiche *>> datees;
    QList<const calculs::LigneFiche *> sans_echeance;
    for (const calculs::LigneFiche *ligne : ordre) {
        // Due dates are compared as text. For ISO dates this is calendar order: "2024-03-01" comes
        // before "2024-11-15". Other text would be placed by its characters.
        const QString echeance = dates::iso_ou_brut(ligne->operation[config::CHAMP_DATE_ECHEANCE]);
        if (echeance.isEmpty())
            sans_echeance.append(ligne);
        else
            datees.append({echeance, ligne});
    }
    // Both comparisons are strict, as std::stable_sort requires. Lines with the same due date
    // therefore keep their order of arrival, whether the sort goes up or down.
    std::stable_sort(datees.begin(), datees.end(), [descendant](const auto &a, const auto &b) {
        return descendant ? a.first > b.first : a.first < b.first;
    });
    ordre.clear();
    for (const auto &[echeance, ligne] : datees)
        ordre.append(ligne);
    // Appended after the sort, so lines without a due date stay last in descending order too.
    ordre.append(sans_echeance);
    return ordre;
}

// Ce qui se calcule une fois par remplissage, avant les lignes
struct Contexte {
    // Counts delivery lines per cle_bl among the displayed lines, while the three maps below are
    // built from the client's whole history.
    QHash<QString, int> decompte_bl;
    // Key: id of the title that was collected. Value: the operation that collected it, from which
    // valeurs_ligne takes the date.
    std::map<qint64, Enregistrement> regles;
    QHash<QString, Enregistrement> impayes_par_uid;
    // Total already paid on an unpaid title, by its uid; an absent uid is read as 0.0.
    QHash<QString, double> regle_par_impaye;
    QBrush texte_normal, fond_report, rouge, fond_bl, gris;
};

// Valeurs d'une ligne d'opération
struct ValeursLigne {
    QString type_op;
    bool est_impaye = false;
    // The unpaid title this payment settles, filled when the payment has no cheque number of its
    // own.
    std::optional<Enregistrement> titre_regle;
    std::optional<QString> nom_couleur;
    // Empty means the title has not been collected later; habiller_cellule uses that as its test.
    QString info_regle;
    // "regle", "partiel" or "a_completer", written by texte_cellule when it handles the status
    // column; it stays empty for other lines and for an unpaid title with nothing received and no
    // settled mark.
    QString etat_impaye;
};

// Gathers what several cells of the line share, so that the lookups in the context are done once
// per line instead of once per cell.
ValeursLigne valeurs_ligne(const Enregistrement &op, const Contexte &ctx)
{
    ValeursLigne v;
    v.type_op = commun::texte_valeur(op[config::CHAMP_TYPE_OPERATION]);
    v.est_impaye = v.type_op == config::TYPE_IMPAYE;
    // A payment with its own cheque number shows that number. Without one, it borrows the title
    // found through impaye_uid; an empty uid finds nothing, since _remplir_tableau does not index
    // empty uids.
    if (config::TYPES_REGLEMENT.contains(v.type_op) && calculs::texte(op[config::CHAMP_NUMERO_CHEQUE]).isEmpty()) {
        const auto trouve = ctx.impayes_par_uid.constFind(commun::texte_valeur(op[CHAMP_IMPAYE_UID]));
        if (trouve != ctx.impayes_par_uid.constEnd())
            v.titre_regle = *trouve;
    }
    if (config::COULEUR_TYPE.contient(v.type_op))
        v.nom_couleur = config::COULEUR_TYPE[v.type_op];
    const auto encaissee_par = ctx.regles.find(op[CHAMP_ID].toLongLong());
    if (encaissee_par != ctx.regles.end()) {
        const Enregistrement &encaissement = encaissee_par->second;
        // The collection date is preferred; when it is blank, the date of the collecting operation
        // stands in.
        Valeur date = encaissement[config::CHAMP_DATE_ENCAISSEMENT];
        if (calculs::texte(date).isEmpty())
            date = encaissement[config::CHAMP_DATE];
        v.info_regle = QStringLiteral("Encaissé le ") + dates::vers_affichage(date);
    }
    return v;
}

// Texte de la cellule `cle` d'une ligne ; fixe l'état de l'impayé au passage
QString texte_cellule(const QString &cle, const calculs::LigneFiche &ligne, ValeursLigne &v, const Contexte &ctx)
{
    const Enregistrement &op = ligne.operation;
    // These two columns are not fields of the operation: their amounts come from the computed
    // line. A cancelled BL leaves them blank.
    if (cle == CLE_SOLDE || cle == CLE_INSTANCE) {
        if (v.type_op == config::TYPE_BL_ANNULE)
            return QString();
        return calculs::formater_montant(cle == CLE_SOLDE ? ligne.solde_client : ligne.instance, config::DEVISE);
    }

    const Valeur valeur = op[cle];
    QString texte;
    if (est_date(cle)) {
        texte = dates::vers_affichage(valeur);
    } else if (CHAMPS_NUMERIQUES.contains(cle)) {
        // Empty and zero both give a blank cell. The delivery and paid amounts are shown with the
        // currency, the other numeric columns as plain numbers.
        if (!calculs::texte(valeur).isEmpty() && calculs::nombre(valeur) != 0.0)
            texte = (cle == config::CHAMP_MONTANT_LIVRAISON || cle == config::CHAMP_MONTANT_PAYE)
                        ? calculs::formater_montant(valeur, config::DEVISE)
                        : calculs::formater_nombre(valeur);
    } else {
        texte = commun::texte_valeur(valeur);
    }

    // The collection note is added to the stored status, whereas an unpaid title's state replaces
    // the whole text, note included.
    if (cle == config::CHAMP_STATUT_PAIEMENT) {
        if (!v.info_regle.isEmpty())
            texte += QStringLiteral(" ✓ ") + v.info_regle;
        if (v.est_impaye) {
            const double montant_titre = calculs::nombre(op[config::CHAMP_MONTANT_PAYE]);
            const double deja = ctx.regle_par_impaye.value(commun::texte_valeur(op[CHAMP_UID]), 0.0);
            const bool regle_autrement = !commun::est_faux(op[CHAMP_REGLE_AUTREMENT]);
            // Half a cent of tolerance absorbs rounding in the doubles. For a title of 1000,
            // 999.996 received leaves 0.004 and counts as settled; 600 received gives "Reste" 400.
            // An overpayment gives a negative remainder and is settled as well.
            if (deja != 0.0 && montant_titre - deja <= 0.005) {
                v.etat_impaye = QStringLiteral("regle");
                texte = QStringLiteral("✓ Réglé");
            } else if (deja != 0.0) {
                v.etat_impaye = QStringLiteral("partiel");
                texte = QStringLiteral("Reste ") + calculs::formater_montant(montant_titre - deja, config::DEVISE);
            } else if (regle_autrement
                       && commun::texte_valeur(op[CHAMP_IMPAYE_UID]) != calculs::MARQUE_PAIEMENT_A_PART) {
                // Marked settled although no payment is attached. When impaye_uid holds
                // MARQUE_PAIEMENT_A_PART instead, the next branch treats the title as settled by a
                // separate payment.
                v.etat_impaye = QStringLiteral("a_completer");
                texte = QStringLiteral("⚠ Réglé sans paiement");
            } else if (regle_autrement) {
                v.etat_impaye = QStringLiteral("regle");
                texte = QStringLiteral("✓ Réglé (paiement à part)");
            }
        }
    }

    // The borrowed number replaces the cell's text, which was blank by the condition in
    // valeurs_ligne; the due date is borrowed when the payment has none itself.
    if (v.titre_regle) {
        if (cle == config::CHAMP_NUMERO_CHEQUE)
            texte = commun::texte_valeur((*v.titre_regle)[config::CHAMP_NUMERO_CHEQUE]);
        else if (cle == config::CHAMP_DATE_ECHEANCE && texte.isEmpty())
            texte = dates::vers_affichage((*v.titre_regle)[config::CHAMP_DATE_ECHEANCE]);
    }
    return texte;
}

// An attribute passed as nullopt keeps its current value. The change starts from the item's own
// font, so successive calls add up: a type cell made bold can then become italic without losing
// the bold.
void changer_police(QTableWidgetItem *item, std::optional<bool> gras, std::optional<bool> italique = std::nullopt,
                    std::optional<bool> barre = std::nullopt)
{
    QFont police = item->font();
    if (gras)
        police.setBold(*gras);
    if (italique)
        police.setItalic(*italique);
    if (barre)
        police.setStrikeOut(*barre);
    item->setFont(police);
}

// Date and reason are each optional. With both, the text reads "BL annulé le <date> : <motif>. Il
// ne compte plus…"; with neither, the closing sentence follows "BL annulé" directly.
QString bulle_bl_annule(const Valeur &notes)
{
    const Enregistrement infos = depot::infos_annulation(notes);
    QString bulle = QStringLiteral("BL annulé");
    const QString date = commun::texte_valeur(infos[QStringLiteral("date")]);
    const QString motif = commun::texte_valeur(infos[QStringLiteral("motif")]);
    if (!date.isEmpty())
        bulle += QStringLiteral(" le ") + date;
    if (!motif.isEmpty())
        bulle += QStringLiteral(" : ") + motif;
    return bulle + SUITE_BL_ANNULE;
}

// Couleurs, polices, bulles et données de la cellule, dans l'ordre où elles se remplacent
void habiller_cellule(QTableWidgetItem *item, int col, const QString &cle, const calculs::LigneFiche &ligne,
                      const ValeursLigne &v, const Contexte &ctx)
{
    const Enregistrement &op = ligne.operation;
    // Set first, so a collected title, a payment state or a cancellation further down can replace
    // this tooltip.
    if (v.titre_regle && (col == COL_NUMERO_CHEQUE || col == COL_ECHEANCE))
        item->setToolTip(QStringLiteral("Règlement du ")
                         + commun::texte_valeur((*v.titre_regle)[config::CHAMP_MODE_PAIEMENT]).toLower()
                         + QStringLiteral(" impayé n° ")
                         + commun::texte_valeur((*v.titre_regle)[config::CHAMP_NUMERO_CHEQUE]));

    if (CHAMPS_NUMERIQUES.contains(cle) || col == COL_SOLDE || col == COL_INSTANCE)
        item->setTextAlignment(A_DROITE);

    // One branch applies per cell. On an unpaid line the balance column therefore keeps its own
    // colour rule and the type column its type colour, while the other cells turn red.
    if (col == COL_SOLDE) {
        if (const std::optional<QColor> teinte = widgets::couleur_solde(ligne.solde_client))
            item->setForeground(*teinte);
    } else if (col == COL_TYPE && v.nom_couleur) {
        item->setForeground(widgets::couleur(*v.nom_couleur));
        changer_police(item, true);
    } else if (v.est_impaye) {
        item->setForeground(ctx.rouge);
    } else if (col == COL_STATUT && item->text() == config::STATUT_EN_ATTENTE) {
        // The text must equal the status exactly. Once a collection note has been appended it no
        // longer matches, and the next block sets the italics instead.
        changer_police(item, std::nullopt, true);
    }

    // Tested without looking at the column, so the whole line turns grey and italic, over the
    // colours chosen above.
    if (!v.info_regle.isEmpty()) {
        item->setForeground(ctx.gris);
        changer_police(item, std::nullopt, true);
        item->setToolTip(v.info_regle + BULLE_ENCAISSE);
    }

    // Comes after the grey and the red so that the state's colour and tooltip win in the status
    // cell.
    if (col == COL_STATUT && !v.etat_impaye.isEmpty()) {
        const bool regle = v.etat_impaye == QStringLiteral("regle");
        const bool partiel = v.etat_impaye == QStringLiteral("partiel");
        item->setForeground(widgets::couleur(regle ? QStringLiteral("avance")
                                             : partiel ? QStringLiteral("proche")
                                                       : QStringLiteral("alerte")));
        changer_police(item, !regle);
        item->setToolTip(regle ? QStringLiteral("Cet impayé est entièrement réglé (encaissement rattaché).")
                         : partiel
                             ? QStringLiteral("Acompte(s) reçu(s) : il reste ce montant à payer.")
                             : QStringLiteral("Marqué réglé sans que le paiement soit enregistré : « Effet impayé ▾ » "
                                              "› « Ajouter le paiement manquant… »"));
    }

    // Last of the text colours, so it overrides them. Every column is struck through except the
    // type, which stays readable.
    if (v.type_op == config::TYPE_BL_ANNULE) {
        item->setForeground(ctx.gris);
        changer_police(item, std::nullopt, true, col != COL_TYPE);
        item->setToolTip(bulle_bl_annule(op[config::CHAMP_NOTES]));
    }

    // Several lines with the same number are articles of one BL and share a background; a number
    // displayed once gets none. Since the count covers displayed lines, a period filter can change
    // the result.
    if (v.type_op == config::TYPE_LIVRAISON) {
        const QString numero = cle_bl(op[config::CHAMP_NUMERO_BL]);
        if (!numero.isEmpty() && ctx.decompte_bl.value(numero) > 1)
            item->setBackground(ctx.fond_bl);
    }

    // _mettre_en_evidence_titre links rows by this key. A payment without its own number carries
    // the key of the title it settles, which is what ties the two rows together.
    if (col == COL_NUMERO_CHEQUE) {
        if (!calculs::texte(op[config::CHAMP_NUMERO_CHEQUE]).isEmpty())
            item->setData(ROLE_CLE_TITRE, _cle_titre(op));
        else if (v.titre_regle)
            item->setData(ROLE_CLE_TITRE, _cle_titre(*v.titre_regle));
    } else if (col == 0) {
        // Selection and montrer_operations find the operation through this id in column 0. As this
        // is the else branch of the cheque number test, that column must not become the first one,
        // or the id would no longer be stored.
        item->setData(Qt::UserRole, op[CHAMP_ID].toLongLong());
        if (v.nom_couleur)
            item->setData(widgets::ROLE_BANDE, widgets::couleur(*v.nom_couleur).name());
    }
}

} // namespace

// --- Tableau des opérations ---

// operations : tout l'historique du client, celui dont la fiche a été préparée.
void OngletFicheClient::_remplir_tableau(const calculs::FicheClient &fiche, const QList<Enregistrement> &operations,
                                         const QString &debut, bool a_un_depart)
{
    // Without a sort box the chronological order applies, because "date" is neither of the two
    // values ordonner recognises.
    const QString choix_tri = tri ? tri->currentData().toString() : QStringLiteral("date");
    const QList<const calculs::LigneFiche *> lignes = ordonner(fiche.lignes, choix_tri);

    // One extra row on top carries the opening amounts, either because a start date cuts the
    // history or because there is a starting balance; the start date decides the label when both
    // hold.
    const bool avec_report = !debut.isEmpty() || a_un_depart;
    // The remembered cells are row and column positions in the old content. Kept any longer, they
    // would make the next highlight restore old backgrounds onto unrelated rows.
    _titre_en_evidence.clear();
    // Going through zero rows deletes the old items, so no text, colour or stored id survives into
    // the new content.
    tableau->setRowCount(0);
    tableau->setRowCount(int(lignes.size()) + (avec_report ? 1 : 0));

    Contexte ctx;
    // This count has to be complete before any cell is dressed: the first line of a BL must
    // already know that others follow.
    for (const calculs::LigneFiche *ligne : lignes)
        if (commun::texte_valeur(ligne->operation[config::CHAMP_TYPE_OPERATION]) == config::TYPE_LIVRAISON) {
            const QString numero = cle_bl(ligne->operation[config::CHAMP_NUMERO_BL]);
            if (!numero.isEmpty())
                ++ctx.decompte_bl[numero];
        }
    // Built from the whole history, not the displayed lines: a payment in the period may settle a
    // title that lies outside it.
    ctx.regles = depot::titres_encaisses_depuis(operations);
    for (const Enregistrement &op : operations) {
        const QString uid = commun::texte_valeur(op[CHAMP_UID]);
        if (commun::texte_valeur(op[config::CHAMP_TYPE_OPERATION]) == config::TYPE_IMPAYE && !uid.isEmpty())
            ctx.impayes_par_uid.insert(uid, op);
    }
    for (const auto &[uid, montant] : calculs::montants_regles_par_impaye(operations))
        ctx.regle_par_impaye.insert(uid, montant);
    ctx.texte_normal = QBrush(palette().color(QPalette::Text));
    ctx.fond_report = QBrush(widgets::couleur(QStringLiteral("fond_report")));
    ctx.rouge = QBrush(widgets::couleur(QStringLiteral("alerte")));
    ctx.fond_bl = QBrush(widgets::couleur(QStringLiteral("fond_bl")));
    ctx.gris = QBrush(widgets::couleur(QStringLiteral("regle")));

    // The returned object has to stay in a named local: it then lives until the method ends, while
    // an unnamed temporary would be destroyed before the first row is filled.
    const auto garde = widgets::remplissage_rapide(tableau);
    int rang = 0;
    if (avec_report) {
        QFont gras = tableau->font();
        gras.setBold(true);
        for (int col = 0; col < COLONNES.size(); ++col) {
            auto *item = new QTableWidgetItem;
            item->setBackground(ctx.fond_report);
            item->setForeground(ctx.texte_normal);
            item->setFont(gras);
            // Enabled but neither selectable nor editable. The row also stores no id, so
            // _id_operation_selectionnee finds no operation on it.
            item->setFlags(Qt::ItemIsEnabled);
            if (col == COL_TYPE) {
                item->setText(debut.isEmpty() ? QStringLiteral("Solde de départ")
                                              : QStringLiteral("Report à l'ouverture"));
            } else if (col == COL_SOLDE || col == COL_INSTANCE) {
                item->setText(calculs::formater_montant(
                    col == COL_SOLDE ? fiche.ouverture.solde_client : fiche.ouverture.instance, config::DEVISE));
                item->setTextAlignment(A_DROITE);
            }
            tableau->setItem(rang, col, item);
        }
        ++rang;
    }

    for (const calculs::LigneFiche *ligne : lignes) {
        // Not const: texte_cellule writes the payment state into it and habiller_cellule reads it
        // afterwards.
        ValeursLigne v = valeurs_ligne(ligne->operation, ctx);
        // Le texte du statut fixe l'état de l'impayé : tous les textes avant l'habillage
        QStringList textes;
        for (const QString &cle : COLONNES)
            textes << texte_cellule(cle, *ligne, v, ctx);
        for (int col = 0; col < COLONNES.size(); ++col) {
            auto *item = new QTableWidgetItem(textes[col]);
            habiller_cellule(item, col, COLONNES[col], *ligne, v, ctx);
            // setItem hands ownership of the item to the table, which is why nothing here deletes
            // it.
            tableau->setItem(rang, col, item);
        }
        ++rang;
    }
}

std::optional<qint64> OngletFicheClient::_id_operation_selectionnee() const
{
    // The row is -1 when the table has no current cell.
    const int rang = tableau->currentRow();
    if (rang < 0)
        return std::nullopt;
    const QTableWidgetItem *item = tableau->item(rang, 0);
    if (!item)
        return std::nullopt;
    // An item without stored data returns an invalid QVariant, as on the opening row. Converting
    // it directly would give 0, which looks like a real id.
    const QVariant id = item->data(Qt::UserRole);
    if (!id.isValid())
        return std::nullopt;
    return id.toLongLong();
}

std::optional<commun::Enregistrement> OngletFicheClient::operation_selectionnee() const
{
    const std::optional<qint64> id = _id_operation_selectionnee();
    if (!id)
        return std::nullopt;
    // The record is looked up by id rather than rebuilt from the cells, whose text is formatted
    // for display and may be borrowed from another operation.
    return depot::obtenir_operation(*id);
}

// Selects the first displayed row among the ids and returns true. If none is displayed it returns
// false and leaves selection, scrolling and focus as they were.
bool OngletFicheClient::montrer_operations(const QList<qint64> &ids)
{
    const QSet<qint64> voulus(ids.begin(), ids.end());
    QList<int> rangs;
    for (int rang = 0; rang < tableau->rowCount(); ++rang) {
        const QTableWidgetItem *item = tableau->item(rang, 0);
        if (!item)
            continue;
        const QVariant id = item->data(Qt::UserRole);
        if (id.isValid() && voulus.contains(id.toLongLong()))
            rangs.append(rang);
    }
    if (rangs.isEmpty())
        return false;
    // Scrolling to the last row and then to the first shows as much of the group as fits, with the
    // first row certain to be in view.
    tableau->scrollToItem(tableau->item(rangs.last(), 0));
    tableau->setCurrentCell(rangs.first(), 0, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    tableau->scrollToItem(tableau->item(rangs.first(), 0));
    tableau->setFocus();
    return true;
}

// --- Ligne choisie ---

void OngletFicheClient::_mettre_en_evidence_titre()
{
    // Undoes the previous highlight before looking for a new one, so the early returns below leave
    // the table plain.
    for (const CelluleEclairee &cellule : std::as_const(_titre_en_evidence)) {
        QTableWidgetItem *item = tableau->item(cellule.rang, cellule.colonne);
        if (!item)
            continue;
        // Un fond jamais posé le redevient : la vue garde ses couleurs alternées
        if (cellule.fond.style() == Qt::NoBrush)
            item->setData(Qt::BackgroundRole, QVariant());
        else
            item->setBackground(cellule.fond);
        item->setData(widgets::ROLE_NUMERO_LIE, QVariant());
    }
    _titre_en_evidence.clear();

    // The current row can outlive the selection, for instance after a deselection, hence the
    // second test.
    const int courant = tableau->currentRow();
    if (courant < 0 || tableau->selectedItems().isEmpty())
        return;
    const QTableWidgetItem *numero = tableau->item(courant, COL_NUMERO_CHEQUE);
    const QString cle = numero ? numero->data(ROLE_CLE_TITRE).toString() : QString();
    if (cle.isEmpty())
        return;

    QList<int> lies;
    for (int rang = 0; rang < tableau->rowCount(); ++rang) {
        const QTableWidgetItem *item = tableau->item(rang, COL_NUMERO_CHEQUE);
        if (item && item->data(ROLE_CLE_TITRE).toString() == cle)
            lies.append(rang);
    }
    // The chosen row is itself in the list, so fewer than two means that no other row shares the
    // title.
    if (lies.size() < 2)
        return;

    QColor ambre(widgets::COULEUR_TITRE_LIE);
    ambre.setAlpha(ALPHA_TITRE_LIE);
    const QBrush evidence(ambre, Qt::SolidPattern);
    for (int rang : lies) {
        for (int col = 0; col < tableau->columnCount(); ++col) {
            QTableWidgetItem *item = tableau->item(rang, col);
            if (!item)
                continue;
            // Other rows have each background saved before it is tinted. The chosen row keeps its
            // own, yet its number cell is recorded too, because the next pass clears
            // ROLE_NUMERO_LIE only on recorded cells.
            if (rang != courant) {
                _titre_en_evidence.append(CelluleEclairee{rang, col, item->background()});
                item->setBackground(evidence);
            } else if (col == COL_NUMERO_CHEQUE) {
                _titre_en_evidence.append(CelluleEclairee{rang, col, item->background()});
            }
        }
        if (QTableWidgetItem *item = tableau->item(rang, COL_NUMERO_CHEQUE))
            item->setData(widgets::ROLE_NUMERO_LIE, true);
    }
}

void OngletFicheClient::_selection_changee()
{
    using widgets::MenuContextuel;
    _mettre_en_evidence_titre();
    // Un compte en lecture seule n'active jamais un bouton qui écrit
    const bool modifiable = permissions::peut_modifier();

    const std::optional<Enregistrement> operation = operation_selectionnee();
    const QString type = operation ? calculs::texte((*operation)[config::CHAMP_TYPE_OPERATION]) : QString();
    // The 0 used without an operation does not reach the depot: the calls taking this id come
    // after est_impaye, which is then false.
    const qint64 id = operation ? (*operation)[CHAMP_ID].toLongLong() : 0;
    const bool est_impaye = operation && type == config::TYPE_IMPAYE;
    const bool a_regler = est_impaye && depot::impaye_a_regler(id);
    const bool a_completer = est_impaye && depot::impaye_a_completer(operation);
    // Enabling needs both the state of the title and the right to write; the proposer_si calls
    // below receive the state alone.
    bouton_regle->setEnabled(a_regler && modifiable);
    bouton_completer->setEnabled(a_completer && modifiable);

    // Slip actions need a BL number, so a delivery line without one is offered neither printing
    // nor full editing.
    const bool avec_numero = operation && !calculs::texte((*operation)[config::CHAMP_NUMERO_BL]).isEmpty();
    const bool est_bl = avec_numero && type == config::TYPE_LIVRAISON;
    const bool est_retour = avec_numero && type == config::TYPE_AVOIR_MARCHANDISE;
    bouton_modifier_bon->setEnabled((est_bl || est_retour) && modifiable);
    bouton_modifier_bon->setText(est_retour ? QStringLiteral("Modifier le bon de retour")
                                            : QStringLiteral("Modifier le BL complet"));
    // Printing writes nothing, so the right to modify is not part of the condition here or for the
    // invoice.
    bouton_bl->setEnabled(est_bl || est_retour);
    bouton_bl->setText(est_retour ? QStringLiteral("Imprimer le bon de retour") : QStringLiteral("Imprimer le BL"));
    bouton_facture->setEnabled(est_bl);

    widgets::montrer_si(bouton_modifier, operation.has_value());
    widgets::montrer_si(bouton_supprimer, operation.has_value());

    MenuContextuel::proposer_si(bouton_modifier_bon, est_bl || est_retour);
    MenuContextuel::proposer_si(bouton_bl, est_bl || est_retour);
    MenuContextuel::proposer_si(bouton_facture, est_bl);
    MenuContextuel::proposer_si(bouton_regle, a_regler);
    MenuContextuel::proposer_si(bouton_completer, a_completer);

    const bool representable = est_impaye && depot::impaye_representable(id);
    MenuContextuel::proposer_si(bouton_representer, representable);
    const bool est_effet = operation && calculs::texte((*operation)[config::CHAMP_MODE_PAIEMENT]) == config::MODE_EFFET;
    // The label is changed only when the action is proposed; otherwise it keeps its previous
    // wording.
    if (representable)
        bouton_representer->setText(est_effet ? QStringLiteral("Représenter cet effet")
                                              : QStringLiteral("Représenter ce chèque"));

    // The type has a single value, so cancelling and restoring a BL are never proposed together.
    const bool est_annule = avec_numero && type == config::TYPE_BL_ANNULE;
    MenuContextuel::proposer_si(bouton_annuler_bl, est_bl);
    MenuContextuel::proposer_si(bouton_retablir_bl, est_annule);

    menu_bl->setText(est_retour ? QStringLiteral("Bon de retour") : QStringLiteral("Bon de livraison"));
    menu_impaye->setText(est_effet ? QStringLiteral("Effet impayé") : QStringLiteral("Chèque impayé"));
    // Called after the labels and the proposer_si choices are set, so that both menus are
    // refreshed from the new row's state.
    menu_bl->actualiser();
    menu_impaye->actualiser();

    // Replaces the visibility set earlier for this button: a cancelled BL is still an operation,
    // but it is not offered for single-line editing.
    widgets::montrer_si(bouton_modifier, operation && !est_annule);
    bouton_modifier->setToolTip(QStringLiteral(
        "Modifier la ligne choisie (une seule ligne : un article du BL, un paiement, un encaissement...)"));
}

} // namespace app::ui::onglet_fiche_client
