// Formulaire d'une opération : rangées, listes, chargement d'une opération,
// règles des champs par type et mode, filtre de la touche Entrée.
#include "app/ui/onglet_fiche_client.h"

#include "app/comptabilite.h"
#include "app/config.h"
#include "app/dates.h"
#include "app/depot_clients.h"
#include "app/depot_listes.h"
#include "app/depot_operations.h"
#include "app/depot_parametres.h"
#include "app/liaison_test.h"
#include "formulaire_operation_test.h"
#include "app/ui/widgets.h"

#include <QComboBox>
#include <QCompleter>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

namespace fc = app::ui::onglet_fiche_client;
namespace config = app::config;
namespace stock = tavustock::depot;
using commun::Enregistrement;
using fc::DialogueOperation;

namespace {

using tests::FormulaireOperation;

// --- Rangées, titres et listes ---

TEST_F(FormulaireOperation, NouvelleOperationAvecSonClient)
{
    // The client is given to the dialog, so no client list is built: champ_client is null and the
    // date takes the first row. Code that uses champ_client has to allow for null.
    const qint64 client = app::depot::creer_client({{"nom", "Dupont"}});
    auto d = ouvrir(std::nullopt, client);
    EXPECT_EQ(d->windowTitle(), "Nouvelle opération");
    EXPECT_GE(d->minimumWidth(), 760);
    EXPECT_EQ(d->champ_client, nullptr);
    EXPECT_EQ(d->formulaire->itemAt(0, QFormLayout::FieldRole)->widget(), d->champs[config::CHAMP_DATE]);
    // Eighteen is the number without the source field, which is added when the stock has an active
    // depot.
    EXPECT_EQ(d->champs.taille(), 18);
    EXPECT_FALSE(d->champs.contient(config::CHAMP_SOURCE));
    EXPECT_EQ(d->_valeur(config::CHAMP_DATE).toString(), app::dates::vers_affichage(app::dates::aujourdhui_iso()));
    EXPECT_EQ(textes(combo(*d, config::CHAMP_TYPE_OPERATION)), config::TYPES_OPERATION_NOUVELLE);
    EXPECT_EQ(d->_valeur(config::CHAMP_TYPE_OPERATION).toString(), "Paiement");
    // Amounts start blank rather than at 0, so a value not entered can be told from a typed zero.
    for (const QString &cle : {config::CHAMP_METRAGE, config::CHAMP_PRIX_UNITAIRE, config::CHAMP_REMISE,
                               config::CHAMP_MONTANT_LIVRAISON, config::CHAMP_MONTANT_PAYE}) {
        EXPECT_TRUE(vide(montant(*d, cle))) << cle.toStdString();
        EXPECT_EQ(montant(*d, cle)->maximum(), 999999999.99);
    }
    EXPECT_TRUE(d->notes->toPlainText().isEmpty());
    EXPECT_EQ(d->notes->placeholderText(), "Notes éventuelles");
    EXPECT_EQ(libelle(*d, d->champs[config::CHAMP_METRAGE]), "Métrage");
    EXPECT_EQ(libelle(*d, d->titre_a_encaisser), "Chèque / effet à encaisser");
    // The empty first entry lets the user leave the mode or the status unset.
    EXPECT_EQ(textes(combo(*d, config::CHAMP_MODE_PAIEMENT)), QStringList{""} + config::MODES_PAIEMENT);
    EXPECT_EQ(textes(combo(*d, config::CHAMP_STATUT_PAIEMENT)), QStringList{""} + config::STATUTS_PAIEMENT);
    QPushButton *enregistrer = d->boutons->button(QDialogButtonBox::Save);
    EXPECT_EQ(enregistrer->text(), "Enregistrer");
    EXPECT_TRUE(enregistrer->isDefault());
    EXPECT_EQ(d->boutons->button(QDialogButtonBox::Cancel)->text(), "Annuler");
    // Nothing has been saved yet, so the dialog has no values to hand over and nothing to
    // propagate.
    EXPECT_TRUE(d->valeurs().vide());
    EXPECT_TRUE(d->propager_a().isEmpty());
    // With no list on screen, client_choisi() returns the client passed at opening.
    EXPECT_EQ(d->client_choisi(), client);
}

// The list of types depends on the operation being edited. A delivery needs the full list, since a
// list without its own type could not show it; an unpaid item gets the same list as a new
// operation.
TEST_F(FormulaireOperation, TypesProposesSelonLOperationModifiee)
{
    auto livraison = ouvrir(Enregistrement{{"id", 4}, {"type_operation", "Livraison"}}, 1);
    EXPECT_EQ(livraison->windowTitle(), "Modifier l'opération");
    EXPECT_EQ(textes(combo(*livraison, config::CHAMP_TYPE_OPERATION)), config::TYPES_OPERATION);
    EXPECT_EQ(livraison->_valeur(config::CHAMP_TYPE_OPERATION).toString(), "Livraison");
    auto paiement = ouvrir(Enregistrement{{"id", 5}, {"type_operation", "Impayé"}}, 1);
    EXPECT_EQ(textes(combo(*paiement, config::CHAMP_TYPE_OPERATION)), config::TYPES_OPERATION_NOUVELLE);
    EXPECT_EQ(paiement->_valeur(config::CHAMP_TYPE_OPERATION).toString(), "Impayé");
}

TEST_F(FormulaireOperation, SansClientLeChoixDesClientsActifs)
{
    // Clients are created out of order and in mixed case, so the sorted result shows that the
    // order ignores case: albert comes before Dupont.
    app::depot::creer_client({{"nom", "Zoé"}});
    const qint64 dupont = app::depot::creer_client({{"nom", "Dupont"}});
    app::depot::creer_client({{"nom", "albert"}});
    app::depot::archiver_client(app::depot::creer_client({{"nom", "Archivé Ponce"}}));
    auto d = ouvrir();
    ASSERT_NE(d->champ_client, nullptr);
    EXPECT_EQ(d->formulaire->itemAt(0, QFormLayout::FieldRole)->widget(), d->champ_client);
    EXPECT_EQ(libelle(*d, d->champ_client), "Client");
    EXPECT_EQ(textes(d->champ_client), (QStringList{"", "albert", "Dupont", "Zoé"}));
    EXPECT_EQ(d->champ_client->currentIndex(), 0);
    // The blank entry carries no id, which is how client_choisi() can report that no client has
    // been picked.
    EXPECT_FALSE(d->champ_client->itemData(0).isValid());
    EXPECT_EQ(d->champ_client->itemData(2).toLongLong(), dupont);
    // The field can be typed in to search, but typed text must not become a new entry, as it would
    // have no client id.
    EXPECT_EQ(d->champ_client->insertPolicy(), QComboBox::NoInsert);
    EXPECT_FALSE(d->client_choisi().has_value());

    // The dialog has to be shown for the completion popup to become visible.
    d->show();
    // "pon" sits in the middle of Dupont, so completion searches inside names and not just at
    // their start. It would also match "Archivé Ponce", so a single result confirms again that
    // archived clients are left out.
    QTest::keyClicks(d->champ_client->lineEdit(), "pon");
    QCompleter *completion = d->champ_client->completer();
    EXPECT_TRUE(completion->popup()->isVisible());
    ASSERT_EQ(completion->completionCount(), 1);
    EXPECT_EQ(completion->currentCompletion(), "Dupont");
}

TEST_F(FormulaireOperation, ArticlesDeLaListePuisDuStockSansDoublon)
{
    app::depot::ajouter_valeur_liste(config::CATEGORIE_ARTICLE, "tissu A");
    app::depot::ajouter_valeur_liste(config::CATEGORIE_ARTICLE, "Bouton");
    // The stock has its own database, which must exist before articles can be created in it.
    creer_base_stock();
    stock::creer_article({{"nom", "Velours"}});
    // Differs from the list's "tissu A" by case alone, so it must not appear a second time. The
    // spelling from the list is the one kept.
    stock::creer_article({{"nom", "Tissu a"}});
    stock::creer_article({{"nom", "Agrafe"}});
    auto d = ouvrir(std::nullopt, 1);
    const QStringList attendus{"", "Bouton", "tissu A", "Agrafe", "Velours"};
    QStringList vus = textes(combo(*d, config::CHAMP_ARTICLE));
    // L'ordre du stock est celui de sa liste d'articles : seuls comptent les noms et leur place après la liste
    EXPECT_EQ(vus.mid(0, 3), attendus.mid(0, 3));
    // Both lists are sorted the same way to compare their contents without relying on the order of
    // the stock's articles.
    vus.sort(Qt::CaseInsensitive);
    QStringList tries = attendus;
    tries.sort(Qt::CaseInsensitive);
    EXPECT_EQ(vus, tries);
    // The user may type an article that isn't listed; it stays in the field without being added to
    // the choices.
    EXPECT_EQ(combo(*d, config::CHAMP_ARTICLE)->insertPolicy(), QComboBox::NoInsert);
    EXPECT_TRUE(combo(*d, config::CHAMP_ARTICLE)->isEditable());
}

// Opens the dialog in three situations: no depot, one active and one archived depot, then an
// operation that already uses the archived one.
TEST_F(FormulaireOperation, SourceSeulementAvecUnDepotActif)
{
    creer_base_stock();
    // A stock database without any depot isn't enough for the field to appear.
    auto sans_depot = ouvrir(std::nullopt, 1);
    EXPECT_FALSE(sans_depot->champs.contient(config::CHAMP_SOURCE));

    stock::creer_depot("Nord");
    stock::archiver_depot(stock::creer_depot("Ancien"));
    auto nouvelle = ouvrir(std::nullopt, 1);
    ASSERT_EQ(nouvelle->champs.taille(), 19);
    // The position is checked through the order of the keys, which therefore has to follow the
    // order in which the fields are laid out.
    EXPECT_EQ(nouvelle->champs.cles().indexOf(config::CHAMP_SOURCE), nouvelle->champs.cles().indexOf("article") + 1);
    EXPECT_EQ(textes(combo(*nouvelle, config::CHAMP_SOURCE)), (QStringList{"", "Nord"}));

    // An archived depot is no longer offered for new operations, but an operation that uses it
    // must still show it. It is added after the active ones, otherwise editing the operation would
    // lose its source.
    const Enregistrement ancienne{{"id", 3}, {"type_operation", "Livraison"}, {"source", "Ancien"}};
    auto d = ouvrir(ancienne, 1);
    EXPECT_EQ(textes(combo(*d, config::CHAMP_SOURCE)), (QStringList{"", "Nord", "Ancien"}));
    EXPECT_EQ(d->_valeur(config::CHAMP_SOURCE).toString(), "Ancien");
    EXPECT_EQ(libelle(*d, d->champs[config::CHAMP_SOURCE]), "Source");
}

TEST_F(FormulaireOperation, TypeDeLivraisonRetireDesReglagesMaisEmploye)
{
    const qint64 client = app::depot::creer_client({{"nom", "Dupont"}});
    // The operation is stored before the settings are reduced to "Camion", so its delivery type is
    // in use but no longer configured.
    app::depot::creer_operation(client, {{"date_operation", "2026-02-03"},
                                         {"type_operation", "Livraison"},
                                         {"type_livraison", "Coursier"},
                                         {"activite", "Tissage"}});
    app::depot::definir_types_livraison({"Camion"});
    auto d = ouvrir(Enregistrement{{"id", 1}, {"type_operation", "Livraison"}, {"type_livraison", "Coursier"}}, client);
    EXPECT_EQ(textes(combo(*d, config::CHAMP_TYPE_LIVRAISON)), (QStringList{"", "Camion", "Coursier"}));
    EXPECT_EQ(d->_valeur(config::CHAMP_TYPE_LIVRAISON).toString(), "Coursier");
    // The list can't be typed in, so a type missing from it could not be shown at all. That is why
    // "Coursier" is added after the configured types.
    EXPECT_FALSE(combo(*d, config::CHAMP_TYPE_LIVRAISON)->isEditable());
}

// --- Chargement ---

TEST_F(FormulaireOperation, ChargementDUneLivraison)
{
    // The work unit is set before the dialog opens, because it decides the quantity label and the
    // wording of the discount types checked below.
    app::depot::definir_parametre("unite_travail", config::UNITE_QUANTITE_TRAVAIL);
    // The record mixes awkward inputs: null and empty amounts, an activity in another case and an
    // article unknown to the lists. Null and empty amounts must both load as blank fields, not as
    // 0.
    const Enregistrement op{{"id", 9},
                            {"date_operation", "2026-01-05"},
                            {"numero_bl", "0042"},
                            {"type_operation", "Livraison"},
                            {"activite", "broderie"},
                            {"article", "Soie inconnue"},
                            {"metrage", 12.5},
                            {"prix_unitaire", QVariant()},
                            {"type_remise", "Prix/m"},
                            {"remise", ""},
                            {"montant_paye", QVariant()},
                            {"notes", "à livrer le matin"}};
    auto d = ouvrir(op, 1);
    EXPECT_EQ(d->_valeur(config::CHAMP_DATE).toString(), "05/01/2026");
    EXPECT_EQ(d->_valeur(config::CHAMP_NUMERO_BL).toString(), "0042");
    // The stored "broderie" is matched to the known activity whatever its case, and the known
    // spelling is the one returned.
    EXPECT_EQ(d->_valeur(config::CHAMP_ACTIVITE).toString(), "Broderie");
    EXPECT_EQ(combo(*d, config::CHAMP_ARTICLE)->currentText(), "Soie inconnue");
    EXPECT_DOUBLE_EQ(montant(*d, config::CHAMP_METRAGE)->value(), 12.5);
    for (const QString &cle : {config::CHAMP_PRIX_UNITAIRE, config::CHAMP_REMISE, config::CHAMP_MONTANT_PAYE})
        EXPECT_TRUE(vide(montant(*d, cle))) << cle.toStdString();
    // The wording on screen follows the work unit while the value read back stays "Prix/m". The
    // stored value must not vary with the display, or old and new operations would stop matching.
    EXPECT_EQ(combo(*d, config::CHAMP_TYPE_REMISE)->currentText(), "Prix/Qté");
    EXPECT_EQ(d->_valeur(config::CHAMP_TYPE_REMISE).toString(), "Prix/m");
    EXPECT_EQ(d->notes->toPlainText(), "à livrer le matin");
    EXPECT_EQ(libelle(*d, d->champs[config::CHAMP_METRAGE]), "Quantité");
    EXPECT_FALSE(ligne(*d, config::CHAMP_NUMERO_BL)->isReadOnly());
    EXPECT_TRUE(combo(*d, config::CHAMP_TYPE_OPERATION)->isEnabled());

    // An unknown discount type falls back to the first, blank entry instead of being shown as it
    // is.
    auto inconnue = ouvrir(Enregistrement{{"id", 2}, {"type_operation", "Livraison"}, {"type_remise", "Bizarre"}}, 1);
    EXPECT_EQ(combo(*inconnue, config::CHAMP_TYPE_REMISE)->currentIndex(), 0);
    EXPECT_EQ(inconnue->_valeur(config::CHAMP_TYPE_REMISE).toString(), "");
    // The value is an empty string and not an invalid QVariant, so callers can tell a blank choice
    // from a missing value.
    EXPECT_TRUE(inconnue->_valeur(config::CHAMP_TYPE_REMISE).isValid());
}

TEST_F(FormulaireOperation, ModeComptableVerrouilleLeNumeroEtLeTypeDUnBLNumerote)
{
    // The accounting mode is a stored parameter and is set before the dialog opens.
    app::depot::definir_parametre(app::comptabilite::CLE_MODE, "1");
    const Enregistrement numerotee{{"id", 9}, {"type_operation", "Livraison"}, {"numero_bl", "0042"}};
    auto d = ouvrir(numerotee, 1);
    QLineEdit *bl = ligne(*d, config::CHAMP_NUMERO_BL);
    EXPECT_TRUE(bl->isReadOnly());
    EXPECT_EQ(bl->toolTip(), "Mode comptable : le numéro du BL ne se modifie pas.");
    EXPECT_FALSE(combo(*d, config::CHAMP_TYPE_OPERATION)->isEnabled());
    // Changing the payment mode applies the field rules again, and these also enable and disable
    // fields. The loop makes sure that they don't unlock the type; the null string stands for no
    // mode.
    for (const QString &mode : {QString("Effet"), QString("Espèce"), QString()}) {
        choisir(*d, config::CHAMP_MODE_PAIEMENT, mode);
        d->mettre_a_jour_regles();
        EXPECT_FALSE(combo(*d, config::CHAMP_TYPE_OPERATION)->isEnabled()) << mode.toStdString();
    }
    // A number made of a single space counts as no number, so neither the number nor the type is
    // locked.
    auto sans_numero = ouvrir(Enregistrement{{"id", 9}, {"type_operation", "Livraison"}, {"numero_bl", " "}}, 1);
    EXPECT_FALSE(ligne(*sans_numero, config::CHAMP_NUMERO_BL)->isReadOnly());
    EXPECT_TRUE(combo(*sans_numero, config::CHAMP_TYPE_OPERATION)->isEnabled());
}

// --- Règles par type et mode ---

// y : montré et saisissable ; h : masqué, grisé et vidé ; c : montré mais grisé
// (montant calculé) ; k : masqué, valeur gardée ; m : selon le mode
struct EtatsParType {
    // Must be spelled exactly like the dialog's entry, since it is used to choose the type in the
    // list.
    const char *type;
    const char *etats;  // un caractère par champ de CHAMPS_REGLES
};
// The order matters: position i here is read with character i of each row in ETATS. Adding,
// removing or moving a field means changing the same position in all the rows.
const QStringList CHAMPS_REGLES = {
    config::CHAMP_DATE,         config::CHAMP_NUMERO_BL,      config::CHAMP_TYPE_LIVRAISON,
    config::CHAMP_ACTIVITE,     config::CHAMP_ARTICLE,        config::CHAMP_METRAGE,
    config::CHAMP_PRIX_UNITAIRE, config::CHAMP_TYPE_REMISE,   config::CHAMP_REMISE,
    config::CHAMP_MONTANT_LIVRAISON, config::CHAMP_MODE_PAIEMENT, config::CHAMP_NUMERO_CHEQUE,
    config::CHAMP_DATE_ECHEANCE, config::CHAMP_DATE_IMPAYE,   config::CHAMP_DATE_ENCAISSEMENT,
    config::CHAMP_MONTANT_PAYE, config::CHAMP_STATUT_PAIEMENT,
};
// Reading example for "Encaissement": date y, BL number h, and so on to the tenth character, k,
// for the delivery amount, hidden with its value kept. Then come y for the mode, m for the number
// and the due date, h for the unpaid date, y for the collection date and the amount, and h for the
// status.
const EtatsParType ETATS[] = {
    //                        d bl tl ac ar me pu tr re ml mp nc de di de mp st
    {"Livraison",            "yyyyyyyyychhhhhhh"},
    {"Avoir marchandise",    "yyhyyyyyychhhhhhh"},
    {"Avoir financier",      "yyhyyhhhhyhhhhhhh"},
    {"Paiement",             "yyhhhhhhhkymmhyyy"},
    {"Encaissement",         "yhhhhhhhhkymmhyyh"},
    {"Impayé",               "yyhhhhhhhkymmmhyy"},
};

// Saisissable selon le mode, pour le numéro, l'échéance et la date d'impayé
bool selon_mode(const QString &mode, const QString &cle)
{
    // Direct modes need none of the three fields.
    if (config::MODES_DIRECTS.contains(mode))
        return false;
    // A sight cheque has a number and an unpaid date but no due date.
    if (mode == config::MODE_CHEQUE_VUE)
        return cle != config::CHAMP_DATE_ECHEANCE;
    // The remaining modes, and the empty one, leave all three fields open, so nothing is hidden
    // before a mode has been chosen.
    return true;
}

// Runs every row of ETATS with five payment modes, 30 combinations in one dialog. The fields are
// filled again before each one, because the previous combination has cleared some of them and an
// already empty field would not show that the rules clear it.
TEST_F(FormulaireOperation, ReglesDesRangeesParTypeEtMode)
{
    // Une ligne de livraison modifiée : les six types sont offerts
    auto d = ouvrir(Enregistrement{{"id", 1}, {"type_operation", "Livraison"}}, 1);
    const QStringList modes{"", "Espèce", "Chèque à vue", "Chèque à échéance", "Effet"};
    for (const EtatsParType &e : ETATS) {
        for (const QString &mode : modes) {
            // The table holds UTF-8 text with accents, so it is decoded explicitly before being
            // compared with the dialog's entries.
            const QString type = QString::fromUtf8(e.type);
            const std::string cas = e.type + std::string(" / ") + mode.toStdString();
            // Tout rempli d'abord, sans règle
            for (const auto &[cle, w] : d->champs) {
                // Signals are blocked while a field is being filled, so the rules don't run on a
                // half-filled form. The type is left out here because it is chosen below, and date
                // fields are tested before plain line edits so that they receive a date and not
                // "77".
                const QSignalBlocker blocage(w);
                if (auto *c = qobject_cast<QComboBox *>(w); c && cle != config::CHAMP_TYPE_OPERATION)
                    c->setCurrentIndex(c->count() - 1);
                else if (auto *m = qobject_cast<app::ui::widgets::ChampDecimal *>(w))
                    m->setValue(7);
                else if (auto *l = qobject_cast<app::ui::widgets::LigneDate *>(w))
                    l->definir_iso("2026-03-04");
                else if (auto *l = qobject_cast<QLineEdit *>(w))
                    l->setText("77");
                else if (auto *a = qobject_cast<app::ui::widgets::ChoixActivite *>(w))
                    a->setText("Tissage");
            }
            choisir(*d, config::CHAMP_TYPE_OPERATION, type);
            choisir(*d, config::CHAMP_MODE_PAIEMENT, mode);
            // Called explicitly because choosing a type or mode that is already current may emit
            // no change, and the fields have just been filled behind the rules' back.
            d->mettre_a_jour_regles();
            for (int i = 0; i < CHAMPS_REGLES.size(); ++i) {
                const QString &cle = CHAMPS_REGLES[i];
                QWidget *w = d->champs[cle];
                char etat = e.etats[i];
                // Turns m into y or h for the current mode. For instance, an unpaid item by sight
                // cheque shows the number and hides the due date.
                if (etat == 'm')
                    etat = selon_mode(mode, cle) ? 'y' : 'h';
                const bool vu = visible(*d, cle);
                // Two forms of empty are accepted, since amount fields read back as 0.0 and the
                // others as an empty string.
                const bool vide_ = d->_valeur(cle).toString().isEmpty() || d->_valeur(cle) == QVariant(0.0);
                switch (etat) {
                case 'y':
                    EXPECT_TRUE(vu && w->isEnabled()) << cas << " " << cle.toStdString();
                    break;
                case 'c':
                    EXPECT_TRUE(vu && !w->isEnabled()) << cas << " " << cle.toStdString();
                    break;
                // The value isn't checked for k, which just requires the row to be hidden.
                case 'k':
                    EXPECT_FALSE(vu) << cas << " " << cle.toStdString();
                    break;
                case 'h':
                    // Hiding isn't enough: the field must also be disabled and cleared, so a value
                    // typed for another type can't remain unseen in the operation.
                    EXPECT_TRUE(!vu && !w->isEnabled() && vide_) << cas << " " << cle.toStdString();
                    break;
                }
            }
            EXPECT_TRUE(visible(*d, config::CHAMP_TYPE_OPERATION));
            EXPECT_EQ(d->formulaire->isRowVisible(d->titre_a_encaisser), type == config::TYPE_ENCAISSEMENT) << cas;
            // A financial credit note has no quantity or price to calculate from, so its amount is
            // typed in. For the other types the amount field stays read-only.
            const bool montant_saisi = type == config::TYPE_AVOIR_FINANCIER;
            EXPECT_EQ(montant(*d, config::CHAMP_MONTANT_LIVRAISON)->isReadOnly(), !montant_saisi) << cas;
        }
    }
}

// Goes back and forth between types to check that values cleared by one type don't return with the
// next, even though their rows do.
TEST_F(FormulaireOperation, ChangerDeTypeVideEtNeRendRien)
{
    creer_base_stock();
    // The dialog needs an active depot to have a source field, so it is created before opening.
    stock::creer_depot("Nord");
    auto d = ouvrir(std::nullopt, 1);
    choisir(*d, config::CHAMP_TYPE_OPERATION, "Avoir marchandise");
    EXPECT_EQ(libelle(*d, d->champs[config::CHAMP_SOURCE]), "Retour vers");
    EXPECT_TRUE(visible(*d, config::CHAMP_SOURCE));
    combo(*d, config::CHAMP_ARTICLE)->setEditText("Toile");
    qobject_cast<app::ui::widgets::ChoixActivite *>(d->champs[config::CHAMP_ACTIVITE])->setText("Tissage");
    montant(*d, config::CHAMP_METRAGE)->setValue(3);
    montant(*d, config::CHAMP_PRIX_UNITAIRE)->setValue(4);
    combo(*d, config::CHAMP_TYPE_REMISE)->setCurrentIndex(2);
    montant(*d, config::CHAMP_REMISE)->setValue(1);
    choisir(*d, config::CHAMP_SOURCE, "Nord");

    const QStringList videes{config::CHAMP_ARTICLE, config::CHAMP_ACTIVITE,    config::CHAMP_METRAGE,
                             config::CHAMP_PRIX_UNITAIRE, config::CHAMP_TYPE_REMISE, config::CHAMP_REMISE,
                             config::CHAMP_SOURCE};
    // A payment has none of these goods fields, so the change of type hides and empties them.
    choisir(*d, config::CHAMP_TYPE_OPERATION, "Paiement");
    for (const QString &cle : videes) {
        EXPECT_FALSE(visible(*d, cle)) << cle.toStdString();
        EXPECT_TRUE(d->_valeur(cle) == QVariant(0.0) || d->_valeur(cle).toString().isEmpty()) << cle.toStdString();
    }
    // The label returns to its usual wording even while the row is hidden, so "Retour vers"
    // doesn't linger for the next type.
    EXPECT_EQ(libelle(*d, d->champs[config::CHAMP_SOURCE]), "Source");
    // Returning to the first type shows the rows again, but blank: the earlier entries aren't
    // remembered.
    choisir(*d, config::CHAMP_TYPE_OPERATION, "Avoir marchandise");
    for (const QString &cle : videes) {
        EXPECT_TRUE(visible(*d, cle)) << cle.toStdString();
        EXPECT_TRUE(d->_valeur(cle) == QVariant(0.0) || d->_valeur(cle).toString().isEmpty()) << cle.toStdString();
    }

    choisir(*d, config::CHAMP_TYPE_OPERATION, "Paiement");
    choisir(*d, config::CHAMP_MODE_PAIEMENT, "Effet");
    choisir(*d, config::CHAMP_STATUT_PAIEMENT, "Encaissé");
    // A financial credit note takes no payment, so the mode and status chosen just before go back
    // to their blank entry.
    choisir(*d, config::CHAMP_TYPE_OPERATION, "Avoir financier");
    EXPECT_EQ(combo(*d, config::CHAMP_MODE_PAIEMENT)->currentIndex(), 0);
    EXPECT_EQ(combo(*d, config::CHAMP_STATUT_PAIEMENT)->currentIndex(), 0);
    auto *ml = montant(*d, config::CHAMP_MONTANT_LIVRAISON);
    EXPECT_TRUE(ml->isEnabled() && !ml->isReadOnly() && visible(*d, config::CHAMP_MONTANT_LIVRAISON));
    // Key presses need a visible, focused field. Selecting all first makes the typed digits
    // replace whatever the field shows.
    d->show();
    ml->setFocus();
    ml->selectAll();
    QTest::keyClicks(ml, "125");
    EXPECT_DOUBLE_EQ(ml->value(), 125.0);
}

TEST_F(FormulaireOperation, EncaissementDateParDefautEtReglementDImpaye)
{
    auto d = ouvrir(std::nullopt, 1);
    auto *date = qobject_cast<app::ui::widgets::LigneDate *>(d->champs[config::CHAMP_DATE]);
    auto *encaissement = qobject_cast<app::ui::widgets::LigneDate *>(d->champs[config::CHAMP_DATE_ENCAISSEMENT]);
    struct Cas {
        const char *date;
        const char *encaissement;
        QString attendu;
    };
    const QString aujourdhui = app::dates::vers_affichage(app::dates::aujourdhui_iso());
    // Four outcomes: a valid operation date is copied; an empty one gives today; a date that can't
    // be read, such as 31 February, also gives today; and a collection date already present is
    // kept.
    const Cas cas[] = {
        {"2026-02-10", "", "10/02/2026"},
        {"", "", aujourdhui},
        {"31/02/2026", "", aujourdhui},
        {"2026-02-10", "2026-03-01", "01/03/2026"},
    };
    for (const Cas &c : cas) {
        // Going back to "Paiement" first makes the later choice of "Encaissement" a real change of
        // type, which is what fills in the default date.
        choisir(*d, config::CHAMP_TYPE_OPERATION, "Paiement");
        date->definir_iso(QString::fromUtf8(c.date));
        // Set on each pass, even to an empty value, so the date filled in by the previous case
        // doesn't count as already present.
        encaissement->definir_iso(QString::fromUtf8(c.encaissement));
        choisir(*d, config::CHAMP_TYPE_OPERATION, "Encaissement");
        EXPECT_TRUE(d->formulaire->isRowVisible(d->titre_a_encaisser));
        EXPECT_EQ(encaissement->text(), c.attendu) << c.date << " " << c.encaissement;
    }

    // The link to an unpaid item makes this a settlement and not a cheque to collect, so the title
    // row is hidden and no collection date is proposed.
    auto reglement = ouvrir(Enregistrement{{"id", 8}, {"type_operation", "Encaissement"}, {"impaye_uid", "u-123"}}, 1);
    EXPECT_FALSE(reglement->formulaire->isRowVisible(reglement->titre_a_encaisser));
    EXPECT_TRUE(reglement->_reglement_impaye());
    EXPECT_EQ(reglement->_valeur(config::CHAMP_DATE_ENCAISSEMENT).toString(), "");

    // This text sits in the same field as the link but isn't one. The operation is therefore
    // treated as an ordinary collection and receives its own date, 10/02/2026, as the default.
    auto a_part = ouvrir(Enregistrement{{"id", 8},
                                        {"date_operation", "2026-02-10"},
                                        {"type_operation", "Encaissement"},
                                        {"impaye_uid", "paiement saisi à part"}},
                         1);
    EXPECT_FALSE(a_part->_reglement_impaye());
    EXPECT_TRUE(a_part->formulaire->isRowVisible(a_part->titre_a_encaisser));
    EXPECT_EQ(a_part->_valeur(config::CHAMP_DATE_ENCAISSEMENT).toString(), "10/02/2026");
}

// The label follows the unit of the stock article when the article is known, and the general work
// unit otherwise.
TEST_F(FormulaireOperation, LibelleDeLaQuantiteSelonLArticleDuStock)
{
    creer_base_stock();
    stock::creer_article({{"nom", "Bouton"}, {"unite", "Quantité"}});
    stock::creer_article({{"nom", "Toile"}, {"unite", "Mètre"}});
    auto d = ouvrir(Enregistrement{{"id", 1}, {"type_operation", "Livraison"}, {"article", "Bouton"}}, 1);
    QWidget *quantite = d->champs[config::CHAMP_METRAGE];
    EXPECT_EQ(libelle(*d, quantite), "Quantité");
    // An unknown article has no unit of its own, so the label falls back to the work unit, which
    // hasn't been changed yet.
    combo(*d, config::CHAMP_ARTICLE)->setEditText("Inconnu");
    EXPECT_EQ(libelle(*d, quantite), "Métrage");
    // Changed while the dialog is open: the new unit is taken into account at the next change of
    // article, with no need to reopen.
    app::depot::definir_parametre("unite_travail", config::UNITE_QUANTITE_TRAVAIL);
    combo(*d, config::CHAMP_ARTICLE)->setEditText("Toile");
    // "Toile" is measured in metres, and its own unit wins over the general setting, which now
    // says quantity.
    EXPECT_EQ(libelle(*d, quantite), "Métrage");
    combo(*d, config::CHAMP_ARTICLE)->setEditText("Autre");
    EXPECT_EQ(libelle(*d, quantite), "Quantité");
}

// --- Touche Entrée ---

TEST_F(FormulaireOperation, EntreeDansLeNumeroNeValidePasMaisDansLeBLOui)
{
    auto d = ouvrir(std::nullopt, 1);
    d->show();
    QSignalSpy enregistre(d->boutons, &QDialogButtonBox::accepted);
    int actions = 0;
    // The real action is replaced by one that counts its calls and then throws, to check that a
    // failure in it stays inside the key filter.
    d->_entree_numero->_action = [&] {
        ++actions;
        throw std::runtime_error("échec du remplissage");
    };
    QLineEdit *numero = ligne(*d, config::CHAMP_NUMERO_CHEQUE);
    // With the number field as its parent, the filter is destroyed along with it and can't outlive
    // the field it watches.
    EXPECT_EQ(d->_entree_numero->parent(), numero);
    // Return and the numeric keypad's Enter are two distinct Qt keys, so both are tried.
    for (const Qt::Key touche : {Qt::Key_Return, Qt::Key_Enter})
        QTest::keyClick(numero, touche);
    EXPECT_EQ(actions, 2);
    // Save is the default button, so an Enter key that got past the filter would have submitted
    // the form while a number was being entered.
    EXPECT_EQ(enregistre.count(), 0);
    // Other keys must go through untouched: the letter is typed and the action doesn't run again.
    QTest::keyClick(numero, Qt::Key_A);
    EXPECT_EQ(numero->text(), "a");
    EXPECT_EQ(actions, 2);

    // L'enregistrement refuse ce paiement sans mode : sa boîte est fermée
    tests::RepondeurModal fermer([](QWidget *boite) { boite->close(); });
    // The BL number has no such filter, so Enter reaches the default button and the form is
    // submitted once.
    QTest::keyClick(ligne(*d, config::CHAMP_NUMERO_BL), Qt::Key_Return);
    EXPECT_EQ(enregistre.count(), 1);
}

} // namespace
