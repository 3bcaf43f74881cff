// Validation d'un bon de livraison scanné : lignes lues, articles du poste,
// puis le bon de livraison prérempli.
#include "app/ui/scan_ui.h"

#include "app/bon_livraison.h"
#include "app/config.h"
#include "app/dates.h"
#include "app/ui/dialogue_bon_livraison.h"
#include "app/ui/widgets.h"

#include <QCompleter>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QMessageBox>
#include <QTableWidget>
#include <QVBoxLayout>

namespace app::ui::scan_ui {

namespace {

using dialogue_bon_livraison::DialogueBonLivraison;
using pieces::LigneBonPreremplie;

// Dynamic property on the table, true once the user has changed a cell. _remplir reads it to
// decide whether a new reading may replace the rows.
const char *const TOUCHE = "touche";

widgets::ChampDecimal *champ_nombre(double valeur)
{
    auto *champ = new widgets::ChampDecimal;
    // Range and decimals come before the value, because a spin box fits what it receives to its
    // current limits. A negative reading such as -3 ends up as 0.
    champ->setRange(0, 99999999);
    champ->setDecimals(2);
    champ->setValue(valeur);
    return champ;
}

} // namespace

DialogueValidationBL::DialogueValidationBL(QWidget *parent, const commun::Enregistrement &message_recu)
    : _ValidationBase(parent, message_recu, QStringLiteral("Bon de livraison scanné — à vérifier"),
                      QStringLiteral("Continuer : créer le BL…"))
{
    date = new widgets::LigneDate;
    // Today's date is a starting value; _remplir replaces it when the document's date can be read.
    date->definir_iso(dates::aujourdhui_iso());
    numero = new QLineEdit;
    numero->setPlaceholderText(QStringLiteral("Vide = numéro automatique"));
    auto *entete = new QHBoxLayout;
    entete->addWidget(new QLabel(QStringLiteral("Date du BL")));
    entete->addWidget(date);
    entete->addSpacing(12);
    entete->addWidget(new QLabel(QStringLiteral("N° du BL")));
    entete->addWidget(numero, 1);
    droite->addLayout(entete);

    tableau = new QTableWidget(0, 4);
    tableau->setHorizontalHeaderLabels({QStringLiteral("Lu sur le document"), QStringLiteral("Article (votre liste)"),
                                        QStringLiteral("Quantité"),
                                        QStringLiteral("Prix (") + config::DEVISE + u')'});
    tableau->verticalHeader()->setVisible(false);
    tableau->setSelectionMode(QAbstractItemView::NoSelection);
    QHeaderView *colonnes = tableau->horizontalHeader();
    colonnes->setSectionResizeMode(COL_LU, QHeaderView::Stretch);
    colonnes->setSectionResizeMode(COL_ARTICLE, QHeaderView::Stretch);
    colonnes->setSectionResizeMode(COL_QUANTITE, QHeaderView::ResizeToContents);
    colonnes->setSectionResizeMode(COL_PRIX, QHeaderView::ResizeToContents);
    droite->addWidget(tableau, 1);

    auto *aide = new QLabel(QStringLiteral("Une ligne en orange = article non reconnu ou quantité incertaine. Vous "
                                           "pourrez encore tout modifier (prix, dépôt, remise) dans le bon de "
                                           "livraison, à l'étape suivante."));
    aide->setWordWrap(true);
    aide->setStyleSheet(QStringLiteral("font-size: 9pt; color: ") + _j().at("texte_2") + u';');
    droite->addWidget(aide);

    // Loaded once for the dialog. _remplir copies this list into the combo box of each row, so it
    // must be ready before the first reading arrives.
    _noms_articles = scan::noms_articles();
    resize(1120, 640);
}

QString DialogueValidationBL::_nom_champ(const QString &champ) const
{
    static const QMap<QString, QString> noms = {
        {QStringLiteral("numero_bl"), QStringLiteral("N° du BL")},
        {QStringLiteral("date"), QStringLiteral("Date")},
        {QStringLiteral("destinataire"), QStringLiteral("Client")},
        {QStringLiteral("total_ht"), QStringLiteral("Total HT")},
        {QStringLiteral("lignes"), QStringLiteral("Lignes")},
    };
    // Labels of a delivery note take precedence; other field names go to the base class.
    return noms.value(champ, _ValidationBase::_nom_champ(champ));
}

void DialogueValidationBL::_remplir(bool)
{
    // A later reading may refill the form, but once a cell has been edited the whole refill is
    // skipped, date and number included, so corrections are not lost.
    if (_deja_rempli && tableau->property(TOUCHE).toBool())
        return;
    QStringList douteux;
    for (const QVariant &d : scan::liste_lue(_champs.valeur(QStringLiteral("champs_douteux"))))
        douteux << commun::texte_valeur(d);

    const QString lue = scan::date_iso(_champs.valeur(QStringLiteral("date")));
    // An unreadable date leaves the one already in the field; the doubt mark is set separately,
    // from the list of doubtful fields.
    if (!lue.isEmpty())
        date->definir_iso(lue);
    _style_doute(date, douteux.contains(QStringLiteral("date")));
    numero->setText(commun::texte_valeur(_champs.valeur(QStringLiteral("numero_bl"))).trimmed());
    _style_doute(numero, douteux.contains(QStringLiteral("numero_bl")));

    // Removing the rows also destroys their cell widgets and the connections attached to them, so
    // nothing from the previous reading can fire.
    tableau->setRowCount(0);
    const QList<commun::Enregistrement> lignes = scan::lignes_pour_bl(_champs);
    for (int r = 0; r < lignes.size(); ++r) {
        const commun::Enregistrement &l = lignes[r];
        const QString designation = l.valeur(QStringLiteral("designation")).toString();
        const QString article = l.valeur(QStringLiteral("article")).toString();
        const double metrage = l.valeur(QStringLiteral("metrage")).toDouble();
        tableau->insertRow(r);
        auto *lu = new QTableWidgetItem(designation);
        // Enabled but not editable: _lignes returns this text as the designation, and valider uses
        // it to learn which article it stands for, so it must stay as read.
        lu->setFlags(Qt::ItemIsEnabled);
        tableau->setItem(r, COL_LU, lu);

        auto *choix = new QComboBox;
        choix->setEditable(true);
        choix->setInsertPolicy(QComboBox::NoInsert);
        choix->addItem(QString());
        choix->addItems(_noms_articles);
        choix->completer()->setFilterMode(Qt::MatchContains);
        choix->completer()->setCompletionMode(QCompleter::PopupCompletion);
        choix->completer()->setCaseSensitivity(Qt::CaseInsensitive);
        // An unrecognised article shows the text read from the document, which the user can
        // replace or keep as a new name.
        choix->setCurrentText(article.isEmpty() ? designation : article);
        auto *quantite = champ_nombre(metrage);
        auto *prix = champ_nombre(l.valeur(QStringLiteral("prix")).toDouble());
        tableau->setCellWidget(r, COL_ARTICLE, choix);
        tableau->setCellWidget(r, COL_QUANTITE, quantite);
        tableau->setCellWidget(r, COL_PRIX, prix);

        // Row numbers start at 0. For r = 1, rang is "lignes[1]": it matches itself and
        // "lignes[1].prix", but not "lignes[12]", thanks to the closing bracket. A doubt on any
        // field of the row is shown on its quantity.
        const QString rang = QStringLiteral("lignes[") + QString::number(r) + u']';
        const bool ligne_douteuse = std::any_of(douteux.cbegin(), douteux.cend(), [&](const QString &d) {
            return d == rang || d.startsWith(rang + u'.');
        });
        _style_doute(choix, article.isEmpty(),
                     QStringLiteral("Article absent de votre liste : choisissez-en un, ou gardez ce nom pour le "
                                    "créer"));
        // A quantity of zero or less is marked even if the reading raised no doubt, since the
        // field would simply show 0.
        _style_doute(quantite, ligne_douteuse || metrage <= 0.0);

        auto toucher = [this] { tableau->setProperty(TOUCHE, true); };
        // Connected after the initial values are set, so filling a row does not count as an edit
        // by the user.
        connect(choix, &QComboBox::currentTextChanged, this, toucher);
        connect(quantite, &QDoubleSpinBox::valueChanged, this, toucher);
        connect(prix, &QDoubleSpinBox::valueChanged, this, toucher);
    }
    // The fresh rows start as untouched, which lets the next reading replace them.
    tableau->setProperty(TOUCHE, false);
    _deja_rempli = true;
}

QList<commun::Enregistrement> DialogueValidationBL::_lignes() const
{
    QList<commun::Enregistrement> resultat_lignes;
    for (int r = 0; r < tableau->rowCount(); ++r) {
        // The casts are unchecked: they rely on _remplir having put a combo box in COL_ARTICLE and
        // spin boxes in COL_QUANTITE and COL_PRIX for each row. Changing a column's widget there
        // means changing it here.
        const QString article = static_cast<QComboBox *>(tableau->cellWidget(r, COL_ARTICLE))->currentText().trimmed();
        const double quantite = static_cast<QDoubleSpinBox *>(tableau->cellWidget(r, COL_QUANTITE))->value();
        // A row is dropped when it has neither article nor quantity. An article with quantity 0,
        // or a quantity without an article, is kept for the user to settle in the editor.
        if (article.isEmpty() && quantite == 0.0)
            continue;
        resultat_lignes.append({
            {QStringLiteral("article"), article},
            {QStringLiteral("metrage"), quantite},
            {QStringLiteral("prix"), static_cast<QDoubleSpinBox *>(tableau->cellWidget(r, COL_PRIX))->value()},
            {QStringLiteral("designation"), tableau->item(r, COL_LU)->text()},
        });
    }
    return resultat_lignes;
}

// Checks client, date and lines in turn, stopping at the first problem, then opens the delivery
// note editor prefilled. Learning articles and closing this dialog wait until that editor is
// accepted.
void DialogueValidationBL::valider()
{
    const std::optional<qint64> client_id = _client_obligatoire();
    if (!client_id)
        return;
    const QString jour = date->valeur_iso().value_or(QString());
    if (jour.isEmpty()) {
        QMessageBox::warning(this, QStringLiteral("Date manquante"),
                             QStringLiteral("La date du bon est obligatoire (JJ/MM/AAAA)."));
        date->setFocus();
        return;
    }
    const QList<commun::Enregistrement> lignes = _lignes();
    if (lignes.isEmpty()) {
        QMessageBox::warning(this, QStringLiteral("Aucune ligne"), QStringLiteral("Aucune ligne de produit à enregistrer."));
        return;
    }
    QString n = numero->text().trimmed();
    if (!n.isEmpty() && bon_livraison::numero_bl_utilise(n)) {
        QMessageBox::information(this, QStringLiteral("Numéro déjà utilisé"),
                                 QStringLiteral("Le BL n° ") + n
                                     + QStringLiteral(" existe déjà : le logiciel proposera le numéro suivant."));
        // An empty number is the same as leaving the field blank, so a number already taken does
        // not block the validation.
        n.clear();
    }
    QList<LigneBonPreremplie> initiales;
    // The designation is not passed to the editor; it stays in lignes for the learning step after
    // acceptance.
    for (const commun::Enregistrement &l : lignes) {
        LigneBonPreremplie ligne;
        ligne.article = l.valeur(QStringLiteral("article")).toString();
        ligne.metrage = l.valeur(QStringLiteral("metrage")).toDouble();
        ligne.prix = l.valeur(QStringLiteral("prix")).toDouble();
        initiales.append(ligne);
    }

    DialogueBonLivraison editeur(this, *client_id, {}, jour, QStringLiteral("livraison"), initiales, n);
    // Cancelling the editor returns to this dialog with its rows intact, so the user can correct
    // them and try again.
    if (editeur.exec() != QDialog::Accepted)
        return;
    // Taken from the editor and not from n, which may be empty or may have been changed there.
    const QString numero_enregistre = editeur.numero();
    // Pairs each text read with the article chosen in this table, as it stood before the editor
    // opened.
    for (const commun::Enregistrement &l : lignes)
        scan::memoriser_article(l.valeur(QStringLiteral("designation")).toString(),
                                l.valeur(QStringLiteral("article")).toString());
    _apres_validation(*client_id, QStringLiteral("BL n° ") + numero_enregistre);
    // Must follow _apres_validation: resultat is an optional that this method does not fill
    // itself, and it needs a value before it is dereferenced.
    resultat->definir(QStringLiteral("numero_bl"), numero_enregistre);
}

} // namespace app::ui::scan_ui
