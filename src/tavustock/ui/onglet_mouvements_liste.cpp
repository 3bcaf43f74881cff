// Page « Mouvements » : liste des mouvements, filtres, totaux, correction et suppression.
#include "tavustock/ui/onglet_mouvements.h"

#include "app/annee.h"
#include "commun/erreurs.h"
#include "commun/nombres.h"
#include "commun/texte.h"
#include "tavustock/config.h"
#include "tavustock/depot.h"
#include "tavustock/ui/onglet_transferts.h"
#include "tavustock/ui/widgets.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>

namespace tavustock::ui::onglet_mouvements {

namespace config = tavustock::config;
namespace depot_stock = tavustock::depot;
namespace outils = tavustock::ui::widgets;
using commun::Enregistrement;

namespace {

// Au-delà, la liste ne montre que les plus récents
constexpr int LIGNES_AFFICHEES = 1000;
// Passed to lister_mouvements, whereas LIGNES_AFFICHEES bounds only the table. Type and period are
// filtered after the read, so the count and totals in the title are worked out on all the rows
// read, not on the rows shown.
constexpr int LIMITE_LECTURE = 100000;

const QString TITRE_SELECTION = QStringLiteral("Aucune sélection");
const QString TEXTE_SELECTION = QStringLiteral("Sélectionnez un mouvement.");
const QString INTROUVABLE = QStringLiteral("Mouvement introuvable.");

QString texte(const Enregistrement& ligne, const char* colonne)
{
    return commun::texte_valeur(ligne.valeur(QString::fromLatin1(colonne)));
}

QString nombre_fr(double valeur)
{
    return commun::nombres::texte_francais(valeur, 2);
}

// Turns a combo entry's data into an optional id. Without this test, an entry carrying no data
// would give 0 through toLongLong and pass for a real id instead of "no choice".
std::optional<qint64> id_de(const QVariant& donnee)
{
    if (!donnee.isValid() || donnee.isNull())
        return std::nullopt;
    return donnee.toLongLong();
}

}  // namespace

// Reads with the article and depot filters, then applies type and period here, row by row, before
// filling the title and the table. The article comes from the typed text, not from the combo's
// current entry; a text that trouver_article does not resolve leaves article_id empty, just as an
// empty field does.
void OngletMouvements::rafraichir()
{
    std::optional<qint64> article_id;
    const QString article_tape = commun::texte::nettoyer(filtre_article->currentText());
    if (!article_tape.isEmpty())
        if (const auto trouve = depot_stock::trouver_article(article_tape))
            article_id = trouve->valeur(QStringLiteral("id")).toLongLong();
    const std::optional<qint64> depot_id = id_de(filtre_depot->currentData());
    const QString debut = filtre_debut->valeur_iso();
    const QString fin = filtre_fin->valeur_iso();
    const QVariant donnee_type = filtre_type->currentData();
    const QString type = donnee_type.isValid() ? donnee_type.toString() : QString();
    // A single bound is enough to define a period, open on the other side. With neither bound, the
    // list falls back to the year tested by dans_l_annee.
    const bool periode = !debut.isEmpty() || !fin.isEmpty();

    QList<Enregistrement> gardes;
    double entrees = 0.0;
    double sorties = 0.0;
    for (const Enregistrement& m : depot_stock::lister_mouvements(article_id, depot_id, LIMITE_LECTURE)) {
        if (!type.isEmpty() && texte(m, "type_mouvement") != type)
            continue;
        // Only the ten characters yyyy-MM-dd are kept, so comparing texts compares days and both
        // bounds are inclusive. With a time left on, "2024-03-31 18:00" would sort after the end
        // bound "2024-03-31" and the last day would be lost.
        const QString date = texte(m, "date_mouvement").left(10);
        if (periode) {
            if ((!debut.isEmpty() && date < debut) || (!fin.isEmpty() && date > fin))
                continue;
        } else if (!app::annee::dans_l_annee(date)) {
            continue;
        }
        // The effect is signed, and both totals are kept positive: effects of +5, -2 and -1 give 5
        // in and 3 out. A zero effect takes the else branch and changes nothing.
        const double effet =
            depot_stock::_effet(texte(m, "type_mouvement"), depot_stock::nombre(m.valeur(QStringLiteral("quantite"))));
        if (effet > 0)
            entrees += effet;
        else
            sorties -= effet;
        // The order of lister_mouvements is kept; when the list is too long, the table takes the
        // first rows of this list.
        gardes.append(m);
    }

    const qsizetype n = gardes.size();
    QString titre = QStringLiteral("Mouvements — ")
                    + (periode ? QStringLiteral("période choisie") : app::annee::libelle().toLower());
    if (!type.isEmpty())
        titre += QStringLiteral(" · ") + filtre_type->currentText().toLower();
    titre += QStringLiteral(" · ") + QString::number(n) + QStringLiteral(" ligne(s)");
    // Totals appear only when the filter has resolved to one article. They count every kept
    // movement, including those beyond the display cap.
    if (article_id)
        titre += QStringLiteral(" · entrées ") + nombre_fr(entrees) + QStringLiteral(" · sorties ")
                 + nombre_fr(sorties);
    // The figure is written out in the text, so it has to be changed together with
    // LIGNES_AFFICHEES.
    if (n > LIGNES_AFFICHEES)
        titre += QStringLiteral(" (1 000 dernières affichées)");
    titre_liste->setText(titre);

    // The template type is given explicitly because n and the constant have different types. For
    // example, 1500 kept movements give 1000 rows, and 40 give 40.
    const int montrees = static_cast<int>(std::min<qsizetype>(n, LIGNES_AFFICHEES));
    // Kept in a named variable so that it lives until the method returns and covers the whole
    // refill; as a bare temporary it would end on this line.
    const auto garde = outils::remplissage_rapide(tableau);
    // Going through zero rows destroys the old cells and drops the current row, so a selection
    // does not survive a refresh.
    tableau->setRowCount(0);
    tableau->setRowCount(montrees);
    for (int rang = 0; rang < montrees; ++rang) {
        const Enregistrement& m = gardes.at(rang);
        const QString dix = texte(m, "date_mouvement").left(10);
        // The ISO date is passed as the sort key beside the displayed text. Sorted as day-first
        // text, 02/01/2025 would come before 31/12/2024.
        tableau->setItem(rang, COL_DATE, new outils::ItemTri(onglet_transferts::_date_fr(dix), outils::CleTri(dix)));
        auto* cellule_article = new outils::ItemTri(texte(m, "article_nom"));
        // The uid travels with the article cell, which is where modifier_selection and
        // supprimer_selection look for it. They therefore find the right movement whatever its
        // row, and this column must go on carrying it.
        cellule_article->setData(Qt::UserRole, texte(m, "uid"));
        tableau->setItem(rang, COL_ARTICLE, cellule_article);
        tableau->setItem(rang, COL_DEPOT, new outils::ItemTri(texte(m, "depot_nom")));
        tableau->setItem(rang, COL_TYPE, new outils::ItemTri(texte(m, "type_mouvement")));
        tableau->setItem(rang, COL_QUANTITE, outils::item_nombre(m.valeur(QStringLiteral("quantite"))));
        tableau->setItem(rang, COL_NOTES, new outils::ItemTri(texte(m, "notes")));
    }
}

void OngletMouvements::effacer_filtres()
{
    filtre_article->setCurrentIndex(0);
    // Has to follow setCurrentIndex, which copies the chosen entry's text into the edit line;
    // rafraichir reads that text as the article filter.
    filtre_article->setEditText(QString());
    filtre_depot->setCurrentIndex(0);
    filtre_type->setCurrentIndex(0);
    filtre_debut->effacer();
    filtre_fin->effacer();
    rafraichir();
}

// Loads the selected movement into the form for correction. The record is read again by uid rather
// than rebuilt from the cells, and each refusal returns before the edit state or a field is
// touched, so an entry in progress stays as it was.
void OngletMouvements::modifier_selection()
{
    const int rang = tableau->currentRow();
    if (rang < 0 || !tableau->item(rang, COL_ARTICLE)) {
        QMessageBox::information(this, TITRE_SELECTION, TEXTE_SELECTION);
        return;
    }
    const QString uid = tableau->item(rang, COL_ARTICLE)->data(Qt::UserRole).toString();
    const auto mouvement = depot_stock::mouvement_par_uid(uid);
    if (!mouvement) {
        QMessageBox::warning(this, QStringLiteral("Modification impossible"), INTROUVABLE);
        return;
    }
    // A transfer is an exit and an entry that belong together; correcting one of them alone here
    // would leave the two out of step.
    if (depot_stock::est_transfert(*mouvement)) {
        QMessageBox::information(this, QStringLiteral("Transfert"),
                                 QStringLiteral("Cette ligne fait partie d’un transfert entre dépôts.\n\nPour la "
                                                "corriger : onglet Transferts, supprimez le transfert puis "
                                                "refaites-le."));
        return;
    }
    // Le formulaire ne sait montrer ni ce type ni une quantité signée : l'enregistrer
    // changerait l'écart en une entrée de 0,01
    if (texte(*mouvement, "type_mouvement") == config::MOUVEMENT_INVENTAIRE) {
        QMessageBox::information(this, QStringLiteral("Ajustement inventaire"),
                                 QStringLiteral("Cette ligne est un ajustement d’inventaire.\n\nPour corriger le "
                                                "stock : onglet Comptage, comptez à nouveau l’article."));
        return;
    }
    const auto fiche_article =
        depot_stock::obtenir_article(mouvement->valeur(QStringLiteral("article_id")).toLongLong());
    const auto fiche_depot = depot_stock::obtenir_depot(mouvement->valeur(QStringLiteral("depot_id")).toLongLong());
    if (!fiche_article || !fiche_depot) {
        QMessageBox::warning(this, QStringLiteral("Modification impossible"),
                             QStringLiteral("Article ou dépôt introuvable."));
        return;
    }

    // From here on the form stands for this movement: _enregistrer_modification looks it up by
    // this uid until _annuler_edition resets it.
    _mouvement_uid = uid;
    _mode_edition = true;
    // Only the text is set. On saving, _article_id_saisi searches the form's list for that name
    // again, so an article absent from the list is refused at that point.
    article->setEditText(texte(*fiche_article, "nom"));
    const int rang_depot = depot->findText(texte(*fiche_depot, "nom"));
    if (rang_depot >= 0)
        depot->setCurrentIndex(rang_depot);
    const int rang_type = type_mouvement->findText(texte(*mouvement, "type_mouvement"));
    if (rang_type >= 0)
        type_mouvement->setCurrentIndex(rang_type);
    quantite->setValue(depot_stock::nombre(mouvement->valeur(QStringLiteral("quantite"))));
    // The text must match the format exactly: with a time after the day, fromString would return
    // an invalid date and setDate would empty the field.
    date_mouvement->setDate(QDate::fromString(texte(*mouvement, "date_mouvement").left(10), "yyyy-MM-dd"));
    notes->setPlainText(texte(*mouvement, "notes"));
    motif->setEditText(texte(*mouvement, "motif"));

    bouton_enregistrer->setText(QStringLiteral("Enregistrer la modification"));
    bouton_modifier->hide();
    bouton_annuler->show();
}

// Checks everything before the single write, so a refusal changes nothing in the stock. It neither
// leaves edit mode nor refreshes the list; the caller has to do both.
void OngletMouvements::_enregistrer_modification(const std::optional<QString>& iso)
{
    const auto mouvement = depot_stock::mouvement_par_uid(_mouvement_uid.value_or(QString()));
    const std::optional<qint64> article_id = _article_id_saisi();
    const std::optional<qint64> depot_id = id_de(depot->currentData());
    // The movement may have been deleted since it was loaded into the form. The lookup can still
    // return a record whose supprime_le is filled in, hence the separate test.
    if (!mouvement || !texte(*mouvement, "supprime_le").isEmpty() || !article_id || !depot_id)
        throw commun::ErreurValeur(QStringLiteral("Mouvement ou article introuvable."));
    // A date passed by the caller takes precedence; an absent or empty one falls back to the
    // form's field.
    const QString date =
        iso && !iso->isEmpty() ? *iso : date_mouvement->valeur_iso().value_or(QString());
    if (date.isEmpty())
        throw commun::ErreurValeur(QStringLiteral("Indiquez la date du mouvement (JJ/MM/AAAA)."));
    depot_stock::modifier_mouvement(mouvement->valeur(QStringLiteral("id")).toLongLong(), *article_id, *depot_id,
                                    type_mouvement->currentText(), quantite->value(), date,
                                    commun::texte::nettoyer(notes->toPlainText()),
                                    commun::texte::nettoyer(motif->currentText()));
}

// Undoes what modifier_selection set up: the edit state first, then the buttons, then the fields.
// Nothing is written to the stock.
void OngletMouvements::_annuler_edition()
{
    _mode_edition = false;
    _mouvement_uid.reset();
    bouton_enregistrer->setText(QStringLiteral("Enregistrer le mouvement"));
    bouton_modifier->show();
    bouton_annuler->hide();
    _vider_formulaire();
}

// Tests run from the most restrictive case to the simplest: a movement tied to an outside
// operation is refused even if it belongs to a transfer, then a transfer is deleted as a whole,
// and only what remains is deleted alone.
void OngletMouvements::supprimer_selection()
{
    const int rang = tableau->currentRow();
    if (rang < 0 || !tableau->item(rang, COL_ARTICLE)) {
        QMessageBox::information(this, TITRE_SELECTION, TEXTE_SELECTION);
        return;
    }
    const auto mouvement =
        depot_stock::mouvement_par_uid(tableau->item(rang, COL_ARTICLE)->data(Qt::UserRole).toString());
    if (!mouvement) {
        QMessageBox::warning(this, QStringLiteral("Suppression impossible"), INTROUVABLE);
        return;
    }
    if (!texte(*mouvement, "ref_externe").isEmpty()) {
        QMessageBox::warning(this, QStringLiteral("Suppression impossible"),
                             QStringLiteral("Ce mouvement est lié à une opération TavuClient. Supprimez ou "
                                            "modifiez l’opération depuis TavuClient."));
        return;
    }
    // Un motif « Transfert » sans code ne désigne aucun transfert : il se
    // supprime comme un mouvement seul
    const QString code = depot_stock::est_transfert(*mouvement) ? depot_stock::code_transfert(*mouvement) : QString();
    if (!code.isEmpty()) {
        if (outils::confirmer(this, QStringLiteral("Supprimer le transfert"),
                              QStringLiteral("Cette ligne fait partie du transfert ") + code
                                  + QStringLiteral(".\n\nSupprimer tout le transfert (sortie ET entrée) ?"))) {
            depot_stock::supprimer_transfert(code);
            rafraichir();
        }
        // Leaves whether or not the user confirmed. Falling through after a refusal would offer to
        // delete one half of the transfer.
        return;
    }
    if (!outils::confirmer(this, QStringLiteral("Confirmer la suppression"),
                           QStringLiteral("Supprimer ce mouvement ?\n\nSon effet sur le stock sera également "
                                          "annulé.")))
        return;
    try {
        depot_stock::supprimer_mouvement(mouvement->valeur(QStringLiteral("id")).toLongLong());
    } catch (const commun::ErreurValeur& refus) {
        // A refusal from the stock layer is shown with its own message, and the list is left as it
        // is.
        QMessageBox::warning(this, QStringLiteral("Suppression impossible"), refus.message());
        return;
    }
    rafraichir();
}

}  // namespace tavustock::ui::onglet_mouvements
