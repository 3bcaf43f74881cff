/*
 * Builds the customer page: header with balances, period and sort filters, operations table and a
 * row of actions, plus two dialogs that ask for details before an unpaid title is redeposited or a
 * delivery note is cancelled. The constructor calls four builders, which create the widgets, keep
 * them in members and wire their signals to the page's methods, then stacks the results from top
 * to bottom. The dialogs write nothing themselves: they show a summary and expose the user's
 * answers through accessors. The table's columns, headers and delegates are all placed from the
 * same COLONNES list, so its order governs them together.
 */
#include "app/ui/onglet_fiche_client.h"

#include "app/calculs.h"
#include "app/dates.h"
#include "app/depot_operations.h"
#include "app/depot_parametres.h"
#include "app/ui/widgets.h"
#include "commun/texte.h"
#include "permissions_ecrans.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace app::ui::onglet_fiche_client {

namespace {

using widgets::SEPARATEUR;

// Valeur d'un enregistrement, échappée pour une étiquette en texte riche
QString html(const commun::Valeur &valeur)
{
    // The value becomes text first and is escaped second, so a stored "<" or "&" shows as typed
    // instead of being read as markup by the rich text labels.
    return commun::texte::echapper_html(commun::texte_valeur(valeur));
}

// Bouton de la page ; ceux qui ne vivent que dans un menu restent ainsi à la page
QPushButton *nouveau_bouton(QWidget *page, const QString &texte, const QString &bulle = {},
                            bool actif = true)
{
    // The page is the parent from the start, so a button that is never put in a layout still has
    // an owner that destroys it.
    auto *bouton = new QPushButton(texte, page);
    if (!bulle.isEmpty())
        bouton->setToolTip(bulle);
    // Buttons that depend on the selected row are created with actif false, since nothing is
    // selected when the page is built.
    bouton->setEnabled(actif);
    return bouton;
}

// Boutons OK et Annuler aux textes donnés, reliés à accept et reject
QDialogButtonBox *boutons_dialogue(QDialog *dialogue, const QString &ok, const QString &annuler)
{
    // Both standard buttons are requested here, which is why button() can be used below without a
    // null check.
    auto *boite = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialogue);
    boite->button(QDialogButtonBox::Ok)->setText(ok);
    boite->button(QDialogButtonBox::Cancel)->setText(annuler);
    // The box only emits signals. Without these two links, clicking either button would leave the
    // dialog open.
    QObject::connect(boite, &QDialogButtonBox::accepted, dialogue, &QDialog::accept);
    QObject::connect(boite, &QDialogButtonBox::rejected, dialogue, &QDialog::reject);
    return boite;
}

// The format is forced to rich text rather than guessed from the content, so callers must escape
// any stored value they insert. Word wrap lets long explanations follow the dialog's width.
QLabel *explication(QWidget *parent, const QString &texte)
{
    auto *etiquette = new QLabel(texte, parent);
    etiquette->setWordWrap(true);
    etiquette->setTextFormat(Qt::RichText);
    return etiquette;
}

} // namespace

// --- Vocabulaire du tableau des opérations ---

const commun::TableOrdonnee<QString> &LIBELLES_COLONNES()
{
    // The table is built once, on the first call, and the returned reference stays valid until the
    // program ends. Building it inside the function also means config::LIBELLES_CHAMPS is read at
    // that moment, not during this file's static initialisation.
    static const commun::TableOrdonnee<QString> libelles = [] {
        // Works on a copy so that the two entries set below, for columns specific to this table,
        // do not alter the shared field labels.
        commun::TableOrdonnee<QString> copie = config::LIBELLES_CHAMPS;
        copie.definir(CLE_SOLDE, QStringLiteral("Solde client (") + config::DEVISE + u')');
        copie.definir(CLE_INSTANCE, QStringLiteral("Instance (") + config::DEVISE + u')');
        return copie;
    }();
    return libelles;
}

// Builds the key under which lines about the same title can be matched: payment mode, a bar, then
// number, both cleaned and case-folded. For instance "Effet" with "AB12" and "EFFET" with "ab12"
// both give "effet|ab12". Lines of one mode that have no number all share the same key, such as
// "effet|", so a caller must not take equal keys alone as proof of one title.
QString _cle_titre(const commun::Enregistrement &op)
{
    const auto replie = [&op](const QString &champ) {
        return commun::texte::replier_casse(commun::texte::nettoyer(commun::texte_valeur(op[champ])));
    };
    return replie(config::CHAMP_MODE_PAIEMENT) + u'|' + replie(config::CHAMP_NUMERO_CHEQUE);
}

// --- Redépôt d'un chèque ou d'un effet impayé ---

DialogueRepresenter::DialogueRepresenter(QWidget *parent, const commun::Enregistrement &impaye)
    : QDialog(parent)
{
    // Only collects the date of the new deposit. The caller has to create the pending payment line
    // that the text announces, once the dialog has been accepted.
    setWindowTitle(QStringLiteral("Représenter"));
    setMinimumWidth(440);
    auto *disposition = new QVBoxLayout(this);

    // Mode and number come from the record and go through html() because they are placed between
    // tags. The amount is converted to a number and formatted, so it carries no free text.
    QString texte = QStringLiteral("<b>") + html(impaye[config::CHAMP_MODE_PAIEMENT]) + QStringLiteral(" n° ")
                    + html(impaye[config::CHAMP_NUMERO_CHEQUE]) + QStringLiteral("</b> — ")
                    + calculs::formater_montant(calculs::nombre(impaye[config::CHAMP_MONTANT_PAYE]), config::DEVISE);
    // The due date is optional: when its text is empty the whole ", échéance" fragment is left
    // out, which avoids a label with nothing after it.
    const commun::Valeur echeance = impaye[config::CHAMP_DATE_ECHEANCE];
    if (!calculs::texte(echeance).isEmpty())
        texte += QStringLiteral(", échéance ") + commun::texte::echapper_html(dates::vers_affichage(echeance));
    texte += QStringLiteral(
        "<br><br>Le titre est redéposé à la banque. Une ligne « Paiement » <b>En attente</b> est créée avec "
        "le même numéro, le même montant et la même échéance : il sort des impayés et revient dans la liste "
        "de l'encaissement. L'impayé reste dans l'historique.");
    // The text is passed on only once complete, since the optional due date and the fixed
    // explanation are appended to the same string.
    disposition->addWidget(explication(this, texte));

    auto *rangee = new QHBoxLayout;
    rangee->addWidget(new QLabel(QStringLiteral("Date du nouveau dépôt :"), this));
    champ_date = new widgets::DateSaisie(QDate(), this);
    rangee->addWidget(champ_date);
    rangee->addStretch(1);
    disposition->addLayout(rangee);

    disposition->addWidget(boutons_dialogue(this, QStringLiteral("Représenter"), QStringLiteral("Annuler")));
}

// Returns the date in year-month-day order, for example 5 March 2024 as "2024-03-05", a form whose
// alphabetical order is also the date order. An invalid QDate gives an empty string here.
QString DialogueRepresenter::date_depot() const
{
    return champ_date->date().toString(QStringLiteral("yyyy-MM-dd"));
}

// --- Annulation d'un bon de livraison ---

DialogueAnnulerBL::DialogueAnnulerBL(QWidget *parent, const QString &numero, int nb_lignes, double total,
                                     const QList<commun::Enregistrement> &documents)
    : QDialog(parent)
{
    // The note's number, line count and total are supplied by the caller and only displayed, so
    // they must already describe the note about to be cancelled. The cancellation itself is left
    // to the caller after acceptance.
    setWindowTitle(QStringLiteral("Annuler le BL"));
    setMinimumWidth(460);
    auto *disposition = new QVBoxLayout(this);

    // The number is escaped because it sits inside bold tags. The count and the formatted total
    // are generated from numbers and need no escaping.
    const QString texte =
        QStringLiteral("<b>BL n° ") + commun::texte::echapper_html(numero) + QStringLiteral("</b> — ")
        + QString::number(nb_lignes) + QStringLiteral(" ligne(s), ") + calculs::formater_montant(total, config::DEVISE)
        + QStringLiteral(
            "<br><br>Le client s'est désisté et la marchandise n'est pas partie :<br>• le BL <b>garde son "
            "numéro</b> (pas de trou dans la suite des BL) ;<br>• il ne compte plus dans le solde du client "
            "ni dans le chiffre d'affaires ;<br>• la marchandise <b>revient dans le stock</b>.<br><br>On peut "
            "le rétablir plus tard si besoin.");
    disposition->addWidget(explication(this, texte));

    disposition->addWidget(new QLabel(QStringLiteral("Motif (facultatif) :"), this));
    champ_motif = new QLineEdit(this);
    champ_motif->setPlaceholderText(QStringLiteral("ex. le client a annulé sa commande"));
    disposition->addWidget(champ_motif);

    // La case existe toujours ; sans document lié elle reste vide, cachée et hors de la boîte
    case_documents = new QCheckBox(this);
    // The checkbox text stays empty in this branch, and annuler_documents() relies on that to
    // answer false when no document is linked.
    if (documents.isEmpty()) {
        case_documents->hide();
    } else {
        // Texte simple : le numéro s'affiche tel quel, sans échappement
        QStringList numeros;
        // Collects the numbers in the order received, so documents 12 and 13 end up in the label
        // as "(12, 13)".
        for (const commun::Enregistrement &document : documents)
            numeros << commun::texte_valeur(document[QStringLiteral("numero")]);
        case_documents->setText(QStringLiteral("Annuler aussi le document lié (") + numeros.join(QStringLiteral(", "))
                                + u')');
        case_documents->setToolTip(
            QStringLiteral("Coché : le devis / bon de commande passe en « Refusé » / « Annulée ».\nDécoché : ce que "
                           "livrait le BL redevient « à livrer »."));
        // Cancelling the linked documents too is the default, so the user has to untick the box to
        // keep them.
        case_documents->setChecked(true);
        disposition->addWidget(case_documents);
    }

    disposition->addWidget(boutons_dialogue(this, QStringLiteral("Annuler le BL"), QStringLiteral("Ne rien changer")));
}

// The reason is optional and nothing in the dialog blocks an empty entry, so callers must accept
// an empty result.
QString DialogueAnnulerBL::motif() const
{
    return commun::texte::nettoyer(champ_motif->text());
}

// Tests the text rather than the visibility: once the dialog has closed its children are no longer
// visible, so isVisible() would answer false even for a ticked box. When documents exist the text
// holds at least its fixed words, so the first test passes and the tick decides.
bool DialogueAnnulerBL::annuler_documents() const
{
    return !case_documents->text().isEmpty() && case_documents->isChecked();
}

// --- Page « Fiche client » ---

OngletFicheClient::OngletFicheClient(QWidget *parent) : QWidget(parent)
{
    // The builders run before the page has a layout. Header, filter and table widgets are created
    // without a parent and get the page as parent when their layout or the table is added below,
    // so whatever a builder returns must be added here.
    QLayout *entete = _creer_entete();
    QLayout *filtres = _creer_filtres();
    _creer_tableau();
    QLayout *actions = _creer_boutons();

    auto *disposition = new QVBoxLayout(this);
    disposition->setContentsMargins(12, 12, 12, 12);
    disposition->addLayout(entete);
    disposition->addLayout(filtres);
    // The stretch of 1 gives the table the spare height, while header, filters and actions keep
    // their own.
    disposition->addWidget(tableau, 1);
    disposition->addLayout(actions);
}

// The page opens with no customer, so the three amounts start from the same formatted zero and the
// matching zero style, rather than blank.
QLayout *OngletFicheClient::_creer_entete()
{
    const QString zero = calculs::formater_montant(0.0, config::DEVISE);
    nom = new QLabel(QStringLiteral("Aucun client sélectionné"));
    nom->setStyleSheet(QStringLiteral("font-size: 17px; font-weight: bold;"));
    coordonnees = new QLabel;
    titre_solde = new QLabel(QStringLiteral("Solde client"));
    titre_instance = new QLabel(QStringLiteral("Instance"));
    solde = new QLabel(zero);
    solde->setStyleSheet(widgets::style_solde(0.0));
    instance = new QLabel(zero);
    instance->setStyleSheet(widgets::style_solde(0.0));
    titre_impaye = new QLabel(QStringLiteral("Total impayé"));
    impaye = new QLabel(zero);
    impaye->setStyleSheet(widgets::style_solde(0.0));
    detail_impaye = new QLabel;
    detail_impaye->setStyleSheet(QStringLiteral("font-size: 11px;"));
    detail_impaye->setTextFormat(Qt::RichText);
    // Links react to the mouse, but the text itself cannot be selected or edited.
    detail_impaye->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    // The link target carried by the label's text is handed over unchanged, so whoever fills this
    // label decides what montrer_impayes() receives.
    connect(detail_impaye, &QLabel::linkActivated, this, [this](const QString &lien) { montrer_impayes(lien); });
    legende = new QLabel;
    legende->setStyleSheet(QStringLiteral("font-size: 11px;"));
    report = new QLabel;

    auto *entete = new QGridLayout;
    // The name and contact details span the two left columns. The amounts take columns 2 to 4,
    // with the title in row 0 and the figure below it in row 1.
    entete->addWidget(nom, 0, 0, 1, 2);
    entete->addWidget(coordonnees, 1, 0, 1, 2);
    entete->addWidget(titre_solde, 0, 2);
    entete->addWidget(solde, 1, 2);
    entete->addWidget(legende, 2, 2);
    entete->addWidget(titre_instance, 0, 3);
    entete->addWidget(instance, 1, 3);
    entete->addWidget(titre_impaye, 0, 4);
    entete->addWidget(impaye, 1, 4);
    entete->addWidget(detail_impaye, 2, 4);
    entete->addWidget(report, 2, 0, 1, 4);
    // Column 0 absorbs the extra width, and the minimum of 220 pixels set below keeps the amount
    // columns from shifting as figures get longer or shorter.
    entete->setColumnStretch(0, 1);
    for (int colonne : {2, 3, 4})
        entete->setColumnMinimumWidth(colonne, 220);
    return entete;
}

QLayout *OngletFicheClient::_creer_filtres()
{
    filtre_periode = new QCheckBox(QStringLiteral("Filtrer par période"));
    // The new state is dropped, so _periode_changee() has to read the checkbox itself.
    connect(filtre_periode, &QCheckBox::stateChanged, this, [this](int) { _periode_changee(); });
    date_debut = new widgets::ChampDate;
    date_fin = new widgets::ChampDate;
    for (widgets::ChampDate *champ : {date_debut, date_fin}) {
        // Both dates start disabled to agree with the unticked period box, and a change in either
        // one leads to the same handler.
        champ->setEnabled(false);
        connect(champ, &widgets::ChampDate::modifiee, this, [this] { _dates_modifiees(); });
    }
    bouton_mois = new QPushButton(QStringLiteral("Ce mois"));
    connect(bouton_mois, &QPushButton::clicked, this, [this] { _periode_mois(); });
    bouton_annee = new QPushButton(QStringLiteral("Cette année"));
    connect(bouton_annee, &QPushButton::clicked, this, [this] { _periode_annee(); });
    avertissement = new QLabel;

    // Entrées posées avant la connexion : remplir la liste ne rafraîchit pas
    tri = new QComboBox;
    // The second argument is a key stored with the entry, so a label can be reworded without
    // touching code that compares keys. The first entry added becomes the current one, which makes
    // "date" the starting order. The table has not been created yet at this stage, another reason
    // for the connection to come last.
    tri->addItem(QStringLiteral("Date de l'opération"), QStringLiteral("date"));
    tri->addItem(QStringLiteral("Échéance : la plus proche d'abord"), QStringLiteral("echeance_desc"));
    tri->addItem(QStringLiteral("Échéance : la plus ancienne d'abord"), QStringLiteral("echeance_asc"));
    tri->setToolTip(QStringLiteral("Les lignes sans échéance sont placées à la fin."));
    connect(tri, &QComboBox::currentIndexChanged, this, [this](int) { rafraichir(); });

    // Display order is set here and is independent of creation order. The stretch before "Trier
    // par :" pushes the sort choice to the far end of the row.
    auto *filtres = new widgets::RangeeSouple;
    filtres->addWidget(filtre_periode);
    filtres->addWidget(new QLabel(QStringLiteral("Du")));
    filtres->addWidget(date_debut);
    filtres->addWidget(new QLabel(QStringLiteral("au")));
    filtres->addWidget(date_fin);
    filtres->addWidget(bouton_mois);
    filtres->addWidget(bouton_annee);
    filtres->addSpacing(12);
    filtres->addWidget(avertissement);
    filtres->addStretch(1);
    filtres->addWidget(new QLabel(QStringLiteral("Trier par :")));
    filtres->addWidget(tri);
    return filtres;
}

void OngletFicheClient::_creer_tableau()
{
    // Starts with no rows and one column per key of COLONNES. The headers walk the same list, so a
    // column added there gets its place and its title together.
    tableau = new QTableWidget(0, int(COLONNES.size()));
    tableau->setHorizontalHeaderLabels(_entetes_colonnes());
    tableau->setSelectionBehavior(QAbstractItemView::SelectRows);
    // One whole row at a time, so actions that work on the selection have a single operation to
    // deal with.
    tableau->setSelectionMode(QAbstractItemView::SingleSelection);
    // Cells cannot be typed into. Changes go through modifier_operation(), which a double click
    // also triggers.
    tableau->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tableau->setAlternatingRowColors(true);
    tableau->verticalHeader()->setVisible(false);
    // L'ordre des lignes vient du choix de tri
    tableau->setSortingEnabled(false);
    // Widths follow the content, and in this mode the user cannot drag them.
    tableau->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // The view does not take ownership of a delegate, so the table is passed as parent to have it
    // destroyed along with it.
    tableau->setItemDelegateForColumn(0, new widgets::DelegueBande(tableau));
    // The position is looked up by key instead of written as a number, so the delegate follows the
    // cheque number column if COLONNES is reordered. The key must remain in that list.
    tableau->setItemDelegateForColumn(int(COLONNES.indexOf(config::CHAMP_NUMERO_CHEQUE)),
                                      new widgets::DelegueNumeroLie(tableau));
    connect(tableau, &QTableWidget::doubleClicked, this, [this](const QModelIndex &) { modifier_operation(); });
    // No title is highlighted at the start. This is set before the selection signal is connected,
    // so the handler never runs ahead of it.
    _titre_en_evidence.clear();
    connect(tableau, &QTableWidget::itemSelectionChanged, this, [this] { _selection_changee(); });
}

QLayout *OngletFicheClient::_creer_boutons()
{
    // The buttons are created before any row or menu is assembled, because the menus below receive
    // them as pointers and read-only locking needs them to exist.
    bouton_bon = nouveau_bouton(this, QStringLiteral("Nouveau bon de livraison"));
    bouton_nouveau = nouveau_bouton(this, QStringLiteral("Nouvelle opération"));
    bouton_paiements = nouveau_bouton(this, QStringLiteral("Nouveaux paiements"),
                                      QStringLiteral("Saisir plusieurs chèques / paiements de ce client en une fois"));
    bouton_modifier = nouveau_bouton(this, QStringLiteral("Modifier"));
    bouton_modifier_bon = nouveau_bouton(this, QStringLiteral("Modifier le BL complet"), {}, false);
    bouton_supprimer = nouveau_bouton(this, QStringLiteral("Supprimer"));
    bouton_regle = nouveau_bouton(this, QStringLiteral("Marquer réglé"), {}, false);
    bouton_completer = nouveau_bouton(
        this, QStringLiteral("Ajouter le paiement manquant…"),
        QStringLiteral("Cet impayé a été marqué réglé sans que le paiement soit enregistré : indiquer ce que le "
                       "client a payé"));
    bouton_representer = nouveau_bouton(
        this, QStringLiteral("Représenter"),
        QStringLiteral("Le chèque / effet impayé est redéposé à la banque : il redevient « En attente » sans tout "
                       "ressaisir"));
    bouton_releve = nouveau_bouton(this, QStringLiteral("Imprimer le relevé"));
    bouton_bl = nouveau_bouton(this, QStringLiteral("Imprimer le BL"), {}, false);
    bouton_facture = nouveau_bouton(this, QStringLiteral("Imprimer la facture"), {}, false);
    bouton_historique = nouveau_bouton(this, QStringLiteral("Historique"));
    bouton_annuler_bl = nouveau_bouton(
        this, QStringLiteral("Annuler ce BL"),
        QStringLiteral("Le client s'est désisté : le BL garde son numéro mais ne compte plus (solde, chiffre "
                       "d'affaires) et la marchandise revient en stock"));
    bouton_retablir_bl = nouveau_bouton(this, QStringLiteral("Rétablir ce BL"),
                                        QStringLiteral("Le BL annulé redevient un BL normal"));
    bouton_retour = nouveau_bouton(this, QStringLiteral("Revenir à la liste des clients"));
    bouton_bon_retour = nouveau_bouton(this, QStringLiteral("Nouveau bon de retour"),
                                       QStringLiteral("Le client rend de la marchandise : son solde baisse et le "
                                                      "stock remonte"));

    // The lambdas discard the checked flag sent by clicked, so the page's methods are called with
    // no argument.
    connect(bouton_bon_retour, &QPushButton::clicked, this, [this] { nouveau_bon_retour(); });
    connect(bouton_bon, &QPushButton::clicked, this, [this] { nouveau_bon(); });
    connect(bouton_nouveau, &QPushButton::clicked, this, [this] { nouvelle_operation(); });
    connect(bouton_paiements, &QPushButton::clicked, this, [this] { nouveaux_paiements(); });
    connect(bouton_modifier, &QPushButton::clicked, this, [this] { modifier_operation(); });
    connect(bouton_modifier_bon, &QPushButton::clicked, this, [this] { modifier_bon(); });
    connect(bouton_supprimer, &QPushButton::clicked, this, [this] { supprimer_operation(); });
    connect(bouton_regle, &QPushButton::clicked, this, [this] { marquer_regle(); });
    connect(bouton_completer, &QPushButton::clicked, this, [this] { completer_paiement(); });
    connect(bouton_representer, &QPushButton::clicked, this, [this] { representer(); });
    connect(bouton_releve, &QPushButton::clicked, this, [this] { imprimer_releve(); });
    connect(bouton_bl, &QPushButton::clicked, this, [this] { imprimer_bl(); });
    connect(bouton_facture, &QPushButton::clicked, this, [this] { imprimer_facture(); });
    connect(bouton_historique, &QPushButton::clicked, this, [this] { afficher_historique(); });
    connect(bouton_annuler_bl, &QPushButton::clicked, this, [this] { annuler_bl(); });
    connect(bouton_retablir_bl, &QPushButton::clicked, this, [this] { retablir_bl(); });
    // Signal linked to signal: the page does not leave by itself, it asks whoever listens to
    // retour_clients to go back to the list.
    connect(bouton_retour, &QPushButton::clicked, this, &OngletFicheClient::retour_clients);

    // Lists the buttons that create, change or remove data. Printing, history and the return to
    // the customer list are left out, so this call does not touch them. A new button that changes
    // data must be added here or to one of the later calls.
    permissions::verrouiller_pour_lecture_seule({bouton_bon, bouton_nouveau, bouton_paiements, bouton_modifier,
                                                 bouton_modifier_bon, bouton_supprimer, bouton_regle,
                                                 bouton_completer, bouton_representer, bouton_bon_retour,
                                                 bouton_annuler_bl, bouton_retablir_bl});

    bouton_nouveau_devis = nouveau_bouton(this, QStringLiteral("Nouveau devis…"));
    connect(bouton_nouveau_devis, &QPushButton::clicked, this, [this] { nouvelle_piece(QStringLiteral("devis")); });
    bouton_nouvelle_commande = nouveau_bouton(this, QStringLiteral("Nouveau bon de commande…"));
    connect(bouton_nouvelle_commande, &QPushButton::clicked, this,
            [this] { nouvelle_piece(QStringLiteral("commande")); });
    bouton_livrer_commandes = nouveau_bouton(this, QStringLiteral("Livrer des bons de commande…"));
    connect(bouton_livrer_commandes, &QPushButton::clicked, this, [this] { livrer_commandes(); });
    bouton_voir_pieces = nouveau_bouton(this, QStringLiteral("Voir les devis et commandes du client"));
    connect(bouton_voir_pieces, &QPushButton::clicked, this, [this] {
        // An empty client_id and the value 0 both mean that no customer is shown. In either case
        // nothing is emitted.
        if (client_id && *client_id != 0)
            emit ouvrir_documents(*client_id);
    });
    bouton_images_scannees = nouveau_bouton(this, QStringLiteral("Documents scannés…"));
    connect(bouton_images_scannees, &QPushButton::clicked, this, [this] { voir_images_scannees(); });
    // These buttons appear in no layout of this page and are reached through this one, with
    // separators dividing creation, printing and consultation, and navigation.
    bouton_plus = new widgets::BoutonPlus({bouton_bon_retour, SEPARATEUR, bouton_nouveau_devis,
                                           bouton_nouvelle_commande, bouton_livrer_commandes, bouton_voir_pieces,
                                           SEPARATEUR, bouton_releve, bouton_historique, bouton_images_scannees,
                                           SEPARATEUR, bouton_retour});
    // A second call is needed because these three buttons did not exist at the first one. Viewing
    // documents and scanned images is not included.
    permissions::verrouiller_pour_lecture_seule({bouton_nouveau_devis, bouton_nouvelle_commande,
                                                 bouton_livrer_commandes});

    // Rôle vide : l'aspect simple, sans rôle tiré du texte
    bouton_scanner = nouveau_bouton(this, QStringLiteral("Scanner"),
                                    QStringLiteral("Scanner un chèque, un effet ou un bon de livraison avec le "
                                                   "téléphone"));
    bouton_scanner->setProperty("role", QVariant(QStringLiteral("")));
    // setMenu() does not take ownership of the menu, so the button is made its parent to have both
    // destroyed together.
    auto *menu_scanner = new QMenu(bouton_scanner);
    // The three entries share scanner() and differ only in the key passed: "cheque", "effet" or
    // "bl". These strings must match what that method expects.
    connect(menu_scanner->addAction(QStringLiteral("Un chèque…")), &QAction::triggered, this,
            [this] { scanner(QStringLiteral("cheque")); });
    connect(menu_scanner->addAction(QStringLiteral("Un effet (LCN)…")), &QAction::triggered, this,
            [this] { scanner(QStringLiteral("effet")); });
    connect(menu_scanner->addAction(QStringLiteral("Un bon de livraison…")), &QAction::triggered, this,
            [this] { scanner(QStringLiteral("bl")); });
    bouton_scanner->setMenu(menu_scanner);
    permissions::verrouiller_pour_lecture_seule({bouton_scanner});

    auto *actions = new widgets::RangeeSouple(nullptr, 6);
    actions->addWidget(bouton_bon);
    actions->addWidget(bouton_paiements);
    actions->addWidget(bouton_nouveau);
    actions->addWidget(bouton_scanner);
    actions->addWidget(bouton_plus);
    actions->addSpacing(18);

    // Groups the delivery note actions under one element. The buttons inside keep their own
    // enabled state, which is why printing and editing the note were created disabled.
    menu_bl = new widgets::MenuContextuel({bouton_modifier_bon, bouton_bl, bouton_facture, SEPARATEUR,
                                           bouton_annuler_bl, bouton_retablir_bl},
                                          QStringLiteral("Bon de livraison"));
    menu_impaye = new widgets::MenuContextuel({bouton_representer, bouton_regle, bouton_completer},
                                              QStringLiteral("Chèque impayé"));
    // Cachés jusqu'à ce que la sélection d'une ligne les montre
    for (QWidget *element : std::initializer_list<QWidget *>{bouton_modifier, menu_bl, menu_impaye, bouton_supprimer}) {
        // Placed in the row once and then hidden, so showing an element later needs no change to
        // the layout. The list type is spelled out because the pointers have different classes and
        // no common type would be deduced.
        actions->addWidget(element);
        element->hide();
    }
    return actions;
}

QStringList OngletFicheClient::_entetes_colonnes() const
{
    QStringList entetes;
    // Titles come out in the order of COLONNES, as setHorizontalHeaderLabels() assigns them by
    // position. The CHAMP_METRAGE title is requested from depot at each call, whereas the others
    // come from the table built once, so calling this again can pick up a changed label for that
    // column only.
    for (const QString &cle : COLONNES)
        entetes << (cle == config::CHAMP_METRAGE ? depot::libelle_metrage() : LIBELLES_COLONNES()[cle]);
    return entetes;
}

} // namespace app::ui::onglet_fiche_client
