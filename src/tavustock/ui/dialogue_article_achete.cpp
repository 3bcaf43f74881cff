// « Acheter un nouvel article » : fiche de l'article, quantité par dépôt, achat
// et règlement facultatif ; l'article est créé partout par le catalogue commun,
// les quantités n'entrent au stock que par de vraies lignes d'achat.
#include "tavustock/ui/dialogue_article_achete.h"

#include "app/config.h"
#include "app/depot.h"
#include "app/depot_parametres.h"
#include "app/ui/unites.h"
#include "app/ui/widgets.h"
#include "articles_communs.h"
#include "catalogue_articles.h"
#include "commun/erreurs.h"
#include "commun/nombres.h"
#include "commun/texte.h"
#include "diagnostic.h"
#include "tavustock/depot.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace tavustock::ui::dialogue_article_achete {

namespace depot_stock = tavustock::depot;
using app::ui::widgets::ChampDecimal;
using app::ui::widgets::DateSaisie;
using commun::Enregistrement;

namespace {

// These words are compared with the item data of the unit combo, so they have to match what
// app::ui::unites::remplir stores; a word not found there makes the constructor fall back to the
// first unit.
const QString METRE = QStringLiteral("Mètre");
const QString QUANTITE = QStringLiteral("Quantité");

// Blancs réduits à une espace, bouts retirés.
QString nettoye(const QString &texte) { return texte.simplified(); }

// The text is forced to plain because it can contain names typed by the user or messages from an
// exception, and QMessageBox would otherwise detect rich text and render the tags. exec blocks
// until the box is closed, so callers can return or set the focus right after.
void avertir(QWidget *parent, const QString &titre, const QString &texte)
{
    QMessageBox boite(QMessageBox::Warning, titre, texte, QMessageBox::Ok, parent);
    boite.setTextFormat(Qt::PlainText);
    boite.exec();
}

QString unite_par_defaut()
{
    try {
        return app::depot::unite_travail() == app::config::UNITE_METRE ? METRE : QUANTITE;
    } catch (const std::exception &e) {
        // Réglage illisible : le mètre, unité d'usage de la maison.
        diagnostic::ajouter_ligne_trace(QByteArray("unite_travail illisible : ") + e.what());
        return METRE;
    }
}

// The group has no parent yet: the caller adds it to a layout, which gives it one. The fields
// become children of the group through the form layout and are destroyed with it.
QGroupBox *groupe_formulaire(const QString &titre, const QList<std::pair<QString, QWidget *>> &rangees)
{
    auto *groupe = new QGroupBox(titre);
    auto *formulaire = new QFormLayout(groupe);
    for (const auto &[libelle, champ] : rangees)
        formulaire->addRow(libelle, champ);
    return groupe;
}

}  // namespace

// A spin box shows its special text in place of the number when the value equals the minimum. With
// a minimum of 0, « (aucun) » or « rien pour l'instant » thus stands for 0, and value() still
// returns 0. The French locale makes the comma the decimal separator.
ChampDecimal *_nombre(const QString &texte_vide, double minimum)
{
    auto *champ = new ChampDecimal;
    champ->setLocale(QLocale(QLocale::French, QLocale::France));
    champ->setRange(minimum, 999999999.0);
    champ->setDecimals(2);
    if (!texte_vide.isEmpty())
        champ->setSpecialValueText(texte_vide);
    champ->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    champ->setMinimumWidth(120);
    return champ;
}

QString _montant(const QVariant &v)
{
    const double valeur = commun::est_faux(v) ? 0.0 : v.toDouble();
    return commun::nombres::texte_francais(valeur, 2) + QStringLiteral(" DH");
}

// Adds room around the content, then caps it to the screen, so the cap wins over the 660 minimum.
// Content of 700 by 900 on a 1366 by 728 area asks for 740 by 980 and gets 740 by 655, as 728 ×
// 0.9 is cut to 655. Without a known screen nothing is capped.
QSize taille_de_depart(QSize contenu, std::optional<QRect> disponible)
{
    int largeur = std::max(660, contenu.width() + 40);
    int hauteur = contenu.height() + 80;
    if (disponible) {
        largeur = std::min(largeur, static_cast<int>(disponible->width() * 0.95));
        hauteur = std::min(hauteur, static_cast<int>(disponible->height() * 0.9));
    }
    return {largeur, hauteur};
}

// Builds the widgets first, then fills the depots, then connects the signals, and last computes
// the initial state. Connecting after the fill keeps slots from running on a half-built dialog,
// but states normally set by a signal then have to be set by hand. The purchase and payment fields
// are created in both modes and placed in the window just when avec_achat is true.
DialogueArticleAchete::DialogueArticleAchete(QWidget *parent, std::optional<qint64> fournisseur_id,
                                             const QString &nom_depart, bool avec_achat_, std::optional<qint64> depot_defaut_id)
    : QDialog(parent), avec_achat(avec_achat_)
{
    setWindowTitle(QStringLiteral("Acheter un nouvel article"));
    setMinimumWidth(640);

    fournisseur = new QComboBox;
    for (const Enregistrement &f : depot_stock::lister_fournisseurs())
        fournisseur->addItem(commun::texte_valeur(f.valeur(QStringLiteral("nom"))),
                             f.valeur(QStringLiteral("id")).toLongLong());
    // An id of 0 is treated like no id. findData returns -1 for an unknown supplier, which max
    // turns into the first entry rather than an empty selection.
    if (fournisseur_id.value_or(0) != 0)
        fournisseur->setCurrentIndex(std::max(0, fournisseur->findData(*fournisseur_id)));
    date = new DateSaisie(QDate::currentDate());
    reference = new QLineEdit;
    reference->setPlaceholderText(QStringLiteral("N° de facture / BL du fournisseur"));
    nom = new QLineEdit(nom_depart);
    nom->setPlaceholderText(QStringLiteral("Nom du nouvel article"));
    activite = new QComboBox;
    activite->setEditable(true);
    activite->addItem(QString());
    activite->addItems(catalogue_articles::categories());
    activite->setCurrentIndex(0);
    activite->lineEdit()->setPlaceholderText(QStringLiteral("(aucune)"));
    activite->setToolTip(QStringLiteral("Activité de l'article (Tissage, Broderie…) : elle se coche toute seule quand "
                                        "on choisit l'article dans une livraison (correspondance)."));
    unite = new QComboBox;
    app::ui::unites::remplir(unite);
    unite->setCurrentIndex(std::max(0, unite->findData(unite_par_defaut())));
    prix_achat = _nombre();
    prix_achat->setToolTip(QStringLiteral("Prix payé au fournisseur, par mètre ou par unité. Il devient aussi le prix "
                                          "de revient de l'article."));
    prix_vente = _nombre(QStringLiteral("(aucun)"));
    prix_vente->setToolTip(QStringLiteral("Prix de vente habituel (onglet Tarifs de TavuClient). Facultatif."));
    seuil = _nombre(QStringLiteral("(aucun)"));
    seuil->setToolTip(QStringLiteral("En dessous de ce stock total, l'article apparaît dans Réapprovisionnement."));
    code_barres = new QLineEdit;
    code_barres->setPlaceholderText(QStringLiteral("(facultatif)"));
    reglement = _nombre(QStringLiteral("rien pour l'instant"));
    mode = new QComboBox;
    mode->addItems(depot_stock::MODES_REGLEMENT_FOURNISSEUR);

    avertissement = new QLabel;
    avertissement->setWordWrap(true);
    avertissement->setTextFormat(Qt::PlainText);
    avertissement->setProperty("role", QStringLiteral("aide"));
    avertissement->setStyleSheet(QStringLiteral("color: #c0392b;"));
    avertissement->hide();

    auto *contenu = new QWidget;
    auto *colonne = new QVBoxLayout(contenu);
    colonne->setContentsMargins(0, 0, 6, 0);
    if (avec_achat)
        colonne->addWidget(groupe_formulaire(QStringLiteral("L'achat"), {{QStringLiteral("Fournisseur"), fournisseur},
                                                                         {QStringLiteral("Date"), date},
                                                                         {QStringLiteral("Référence"), reference}}));
    QGroupBox *article = groupe_formulaire(QStringLiteral("Le nouvel article"),
                                           {{QStringLiteral("Nom"), nom},
                                            {QStringLiteral("Activité"), activite},
                                            {QStringLiteral("Unité"), unite},
                                            {QStringLiteral("Prix d'achat unitaire (DH)"), prix_achat},
                                            {QStringLiteral("Prix de vente (DH)"), prix_vente},
                                            {QStringLiteral("Seuil de réappro"), seuil},
                                            {QStringLiteral("Code-barres"), code_barres},
                                            {QString(), avertissement}});
    colonne->addWidget(article);

    auto *depots = new QGroupBox(QStringLiteral("Quantité achetée dans chaque dépôt / magasin"));
    auto *depots_colonne = new QVBoxLayout(depots);
    auto *aide = new QLabel(QStringLiteral("Cochez les dépôts où l'article sera stocké et indiquez la quantité qui y "
                                           "entre. Coché avec 0 : l'article y est présent, rien n'y entre pour "
                                           "l'instant."));
    aide->setWordWrap(true);
    aide->setProperty("role", QStringLiteral("aide"));
    depots_colonne->addWidget(aide);
    grille = new QGridLayout;
    grille->setColumnStretch(0, 1);
    depots_colonne->addLayout(grille);
    aucune_source = new QLabel(QStringLiteral("Aucun dépôt n'existe encore : « Nouveau dépôt… » pour créer le premier."));
    aucune_source->setWordWrap(true);
    depots_colonne->addWidget(aucune_source);
    bouton_nouvelle_source = new QPushButton(QStringLiteral("Nouveau dépôt…"));
    // Buttons in a QDialog are auto-default unless told otherwise, so Enter could press this one
    // once it has the focus. Turning that off here and on « Annuler » leaves Enter to bouton_ok.
    bouton_nouvelle_source->setAutoDefault(false);
    total = new QLabel;
    total->setStyleSheet(QStringLiteral("font-weight: 700;"));
    auto *rangee_depots = new QHBoxLayout;
    rangee_depots->addWidget(bouton_nouvelle_source);
    rangee_depots->addStretch(1);
    rangee_depots->addWidget(total);
    depots_colonne->addLayout(rangee_depots);
    colonne->addWidget(depots);
    if (avec_achat)
        colonne->addWidget(groupe_formulaire(QStringLiteral("Règlement (facultatif)"),
                                             {{QStringLiteral("Payé maintenant"), reglement},
                                              {QStringLiteral("Mode de règlement"), mode}}));
    colonne->addStretch(1);

    // Only the form scrolls: the two buttons are laid out outside the zone and stay in view on a
    // small screen. setWidget hands contenu over to the scroll area, which then owns it.
    zone = new QScrollArea;
    zone->setWidget(contenu);
    zone->setWidgetResizable(true);
    zone->setFrameShape(QFrame::NoFrame);
    zone->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    bouton_annuler = new QPushButton(QStringLiteral("Annuler"));
    bouton_annuler->setAutoDefault(false);
    bouton_ok = new QPushButton(avec_achat ? QStringLiteral("Créer l'article et enregistrer l'achat")
                                           : QStringLiteral("Créer l'article et l'ajouter à la facture"));
    bouton_ok->setDefault(true);
    bouton_ok->setProperty("role", QStringLiteral("primaire"));
    auto *disposition = new QVBoxLayout(this);
    disposition->addWidget(zone, 1);
    auto *boutons = new QHBoxLayout;
    boutons->addStretch(1);
    boutons->addWidget(bouton_annuler);
    boutons->addWidget(bouton_ok);
    disposition->addLayout(boutons);

    // Each depot gets a row, and the one matching depot_defaut_id is ticked. If none matches, the
    // test below ticks the first, so the dialog opens with at least one depot ticked whenever one
    // exists.
    for (const Enregistrement &d : depot_stock::lister_depots())
        _ajouter_source(commun::texte_valeur(d.valeur(QStringLiteral("nom"))),
                        depot_defaut_id && d.valeur(QStringLiteral("id")).toLongLong() == *depot_defaut_id);
    if (!_sources.empty() && std::none_of(_sources.begin(), _sources.end(),
                                          [](const Source &s) { return s.case_cochee->isChecked(); }))
        _sources.front().case_cochee->setChecked(true);  // son signal n'est pas encore branché
    // _ajouter_source set this field's state from the cochee it was given, before the box could be
    // ticked above. No toggled connection exists yet to bring the field in line, so it is done by
    // hand.
    if (!_sources.empty())
        _sources.front().quantite->setEnabled(_sources.front().case_cochee->isChecked());
    aucune_source->setVisible(_sources.empty());

    // Makes a slot that calls a member through diagnostic::garder. The lambda takes no argument,
    // so the same helper fits clicked, toggled and valueChanged, whose parameters Qt drops.
    const auto garde = [this](void (DialogueArticleAchete::*action)()) {
        return [this, action] { diagnostic::garder([this, action] { (this->*action)(); }); };
    };
    // Written out because _verifier_nom returns bool and garde accepts just pointers to void
    // methods.
    connect(nom, &QLineEdit::textChanged, this, [this] { diagnostic::garder([this] { _verifier_nom(); }); });
    connect(prix_achat, &QDoubleSpinBox::valueChanged, this, garde(&DialogueArticleAchete::_maj_total));
    connect(unite, &QComboBox::currentIndexChanged, this, garde(&DialogueArticleAchete::_maj_total));
    // Covers the depots present now; _nouvelle_source makes the same three connections for a depot
    // added later, so a change here must be repeated there.
    for (const Source &s : _sources) {
        connect(s.case_cochee, &QCheckBox::toggled, s.quantite, &QWidget::setEnabled);
        connect(s.case_cochee, &QCheckBox::toggled, this, garde(&DialogueArticleAchete::_maj_total));
        connect(s.quantite, &QDoubleSpinBox::valueChanged, this, garde(&DialogueArticleAchete::_maj_total));
    }
    connect(bouton_nouvelle_source, &QPushButton::clicked, this, garde(&DialogueArticleAchete::_nouvelle_source));
    connect(bouton_annuler, &QPushButton::clicked, this, &QDialog::reject);
    connect(bouton_ok, &QPushButton::clicked, this, garde(&DialogueArticleAchete::enregistrer));
    // nom_depart may already be the name of an existing article and no signal has fired for it, so
    // the warning, the button and the total are set once here. The size comes last, when the depot
    // rows count in the content's size hint.
    _verifier_nom();
    _maj_total();
    _taille_de_depart();
}

// Box and quantity are read together: a ticked depot with 0 is included, and an unticked one is
// left out even if its field still holds a number from before. The order is that of the rows on
// screen.
std::vector<std::pair<QString, double>> DialogueArticleAchete::quantites() const
{
    std::vector<std::pair<QString, double>> q;
    for (const Source &s : _sources)
        if (s.case_cochee->isChecked())
            q.emplace_back(s.nom, s.quantite->value());
    return q;
}

// Looks the typed name up in the catalogue, archived articles included, and blocks bouton_ok on a
// match. An empty name returns true, so true does not mean the name is usable; enregistrer tests
// for emptiness itself.
bool DialogueArticleAchete::_verifier_nom()
{
    const QString n = nom->text().trimmed();
    const auto fiche = n.isEmpty() ? std::nullopt : catalogue_articles::fiche(n);
    if (fiche) {
        avertissement->setText(QStringLiteral("« ") + fiche->nom + QStringLiteral(" » existe déjà") +
                               (fiche->actif ? QStringLiteral(" : choisissez-le simplement dans la liste « Article » "
                                                              "de l'achat.")
                                             : QStringLiteral(" (archivé : réactivez-le dans l'onglet Articles).")));
        avertissement->show();
    } else {
        avertissement->hide();
    }
    bouton_ok->setEnabled(!fiche);
    return !fiche;
}

// Sums the ticked depots and multiplies before rounding. With 10 and 5.5 at 12.50 the quantity is
// 15.5 and the amount 193.75. Changing the unit alters the word after the quantity, not the
// figures.
void DialogueArticleAchete::_maj_total()
{
    double quantite = 0.0;
    for (const auto &[depot, q] : quantites())
        quantite += q;
    const QString mot = unite->currentData().toString() == METRE ? QStringLiteral("m") : QStringLiteral("unité(s)");
    const double somme = commun::nombres::arrondir(quantite * prix_achat->value(), 2);
    total->setText(QStringLiteral("Total : ") + commun::nombres::texte_general(quantite) + QLatin1Char(' ') + mot +
                   QStringLiteral(" · ") + _montant(somme));
}

// The number of sources before the addition serves as the grid row, so rows follow the order of
// _sources. The pointers kept there do not own the widgets, which get their Qt parent through the
// grid. No signal is connected here; that is left to the constructor and _nouvelle_source.
void DialogueArticleAchete::_ajouter_source(const QString &nom_source, bool cochee)
{
    const int rang = static_cast<int>(_sources.size());
    auto *case_cochee = new QCheckBox(nom_source);
    ChampDecimal *quantite = _nombre(QStringLiteral("0"));
    case_cochee->setChecked(cochee);
    quantite->setEnabled(cochee);
    grille->addWidget(case_cochee, rang, 0);
    grille->addWidget(new QLabel(QStringLiteral("Quantité achetée")), rang, 1);
    grille->addWidget(quantite, rang, 2);
    _sources.push_back({nom_source, case_cochee, quantite});
}

// Adds a depot to the dialog alone; nothing is stored at this point. Its name reaches the
// catalogue when enregistrer passes the ticked sources to creer, so cancelling the dialog leaves
// no trace of it.
void DialogueArticleAchete::_nouvelle_source()
{
    bool ok = false;
    const QString saisi = QInputDialog::getText(this, QStringLiteral("Nouveau dépôt"),
                                                QStringLiteral("Nom du dépôt ou du magasin :"), QLineEdit::Normal,
                                                QString(), &ok);
    if (!ok)
        return;
    const QString propre = nettoye(saisi);
    if (propre.isEmpty())
        return;
    const QString cle = commun::texte::replier_casse(propre);
    for (const Source &s : _sources)
        if (commun::texte::replier_casse(s.nom) == cle) {
            QMessageBox boite(QMessageBox::Information, QStringLiteral("Déjà présent"),
                              QStringLiteral("« ") + propre + QStringLiteral(" » est déjà dans la liste."),
                              QMessageBox::Ok, this);
            boite.setTextFormat(Qt::PlainText);
            boite.exec();
            return;
        }
    _ajouter_source(propre, true);
    const Source &s = _sources.back();
    connect(s.case_cochee, &QCheckBox::toggled, s.quantite, &QWidget::setEnabled);
    connect(s.case_cochee, &QCheckBox::toggled, this, [this] { diagnostic::garder([this] { _maj_total(); }); });
    connect(s.quantite, &QDoubleSpinBox::valueChanged, this, [this] { diagnostic::garder([this] { _maj_total(); }); });
    aucune_source->hide();
}

void DialogueArticleAchete::_taille_de_depart()
{
    QScreen *ecran = screen() ? screen() : QGuiApplication::primaryScreen();
    const std::optional<QRect> disponible = ecran ? std::optional<QRect>(ecran->availableGeometry()) : std::nullopt;
    // Measures the content rather than the scroll area, whose own size hint is limited by Qt and
    // could open the window too small for the form.
    const QSize taille = taille_de_depart(zone->widget()->sizeHint(), disponible);
    setMinimumHeight(0);
    resize(taille);
}

// Checks come first and write nothing; each refusal returns with the dialog still open and the
// entries kept. The writes follow in a fixed order: create the article, complete its record, read
// it back for its id, build the purchase lines, then record the purchase if avec_achat is set.
void DialogueArticleAchete::enregistrer()
{
    const QString n = nettoye(nom->text());
    if (n.isEmpty()) {
        avertir(this, QStringLiteral("Nom manquant"), QStringLiteral("Indiquez le nom du nouvel article."));
        nom->setFocus();
        return;
    }
    // Looks the name up again, since the article may have been added elsewhere since the last
    // keystroke. The method shows its own warning, so no box is opened.
    if (!_verifier_nom())
        return;
    if (avec_achat && !fournisseur->currentData().isValid()) {
        avertir(this, QStringLiteral("Fournisseur manquant"),
                QStringLiteral("Choisissez le fournisseur. (Un nouveau fournisseur se crée dans l'onglet « Fournisseurs » "
                               "> « Nouveau fournisseur… ».)"));
        return;
    }
    const auto q = quantites();
    if (q.empty()) {
        avertir(this, QStringLiteral("Dépôt manquant"),
                QStringLiteral("Cochez au moins un dépôt ou magasin où mettre cet article."));
        return;
    }
    double somme = 0.0;
    for (const auto &[depot, quantite] : q)
        somme += quantite;
    // The sum is tested, not each depot: 20 and 0 pass, 0 and 0 are refused. The test also applies
    // when avec_achat is false.
    if (!(somme > 0.0)) {
        avertir(this, QStringLiteral("Quantité manquante"),
                QStringLiteral("Indiquez la quantité achetée dans au moins un dépôt."));
        return;
    }
    if (!(prix_achat->value() > 0.0)) {
        QMessageBox question(QMessageBox::Question, QStringLiteral("Prix d'achat"),
                             QStringLiteral("Le prix d'achat est à 0. Enregistrer quand même ?"),
                             QMessageBox::Yes | QMessageBox::No, this);
        if (question.exec() != QMessageBox::Yes)
            return;
    }

    const QString code = depot_stock::normaliser_code_barres(code_barres->text().trimmed());
    try {
        // Le code d'abord : un refus après la création laisserait un article à moitié fait.
        depot_stock::_verifier_code_libre(code, std::nullopt);
        // Lists the ticked depots with a quantity of 0, including those where nothing enters for
        // now. The real quantities go into lignes further down; entering them here as well could
        // count them twice.
        Enregistrement sources;
        for (const auto &[depot, quantite] : q)
            sources.definir(depot, 0.0);
        // A selling price of 0 is the « (aucun) » display, so it is passed as a null value and not
        // as a price of zero.
        catalogue_articles::creer(n, activite->currentText().trimmed(), unite->currentData().toString(), sources,
                                  prix_vente->value() > 0.0 ? QVariant(prix_vente->value()) : QVariant());
        catalogue_articles::modifier(n, {{QStringLiteral("unite"), unite->currentData().toString()},
                                         {QStringLiteral("seuil"), seuil->value()},
                                         {QStringLiteral("prix_revient"), prix_achat->value()},
                                         {QStringLiteral("code_barres"), code_barres->text().trimmed()}});
    } catch (const commun::ErreurValeur &e) {
        avertir(this, QStringLiteral("Création impossible"), e.message());
        return;
    }

    // The catalogue calls above work by name, while the purchase lines need the article's id, so
    // the article is read back; this also confirms that it exists in TavuStock.
    const auto article = depot_stock::article_par_nom(n);
    if (!article) {
        avertir(this, QStringLiteral("Création impossible"),
                QStringLiteral("« ") + n + QStringLiteral(" » n'a pas pu être créé dans TavuStock."));
        return;
    }
    nom_cree = commun::texte_valeur(article->valeur(QStringLiteral("nom")));
    lignes.clear();
    for (const auto &[depot, quantite] : q) {
        if (!(quantite > 0.0))
            continue;
        const auto d = depot_stock::depot_par_nom(depot);
        if (!d)
            continue;
        lignes.append(Enregistrement{{QStringLiteral("article_id"), article->valeur(QStringLiteral("id")).toLongLong()},
                                     {QStringLiteral("depot_id"), d->valeur(QStringLiteral("id")).toLongLong()},
                                     {QStringLiteral("quantite"), quantite},
                                     {QStringLiteral("prix_unitaire"), prix_achat->value()}});
    }
    // _enregistrer_achat reports its own failures and returns nothing, so the dialog is accepted
    // in each case: the article exists by now, and a second try would be stopped by the name
    // check. Without avec_achat, nom_cree and lignes are filled and no purchase is recorded here.
    if (avec_achat)
        _enregistrer_achat();
    accept();
}

// Needs nom_cree and lignes already set by enregistrer, as the messages dereference nom_cree. The
// purchase goes first and the payment depends on it: a failure of the first returns before any
// payment is created.
void DialogueArticleAchete::_enregistrer_achat()
{
    const qint64 fid = fournisseur->currentData().toLongLong();
    const QString jour = date->date().toString(QStringLiteral("yyyy-MM-dd"));
    const QString ref = reference->text().trimmed();
    try {
        depot_stock::creer_achats(fid, jour, lignes, ref, QString());
    } catch (const std::exception &e) {
        const QString message = dynamic_cast<const commun::Erreur *>(&e)
                                    ? static_cast<const commun::Erreur &>(e).message()
                                    : QString::fromUtf8(e.what());
        avertir(this, QStringLiteral("Achat non enregistré"),
                QStringLiteral("L'article « ") + *nom_cree +
                    QStringLiteral(" » a bien été créé, mais l'achat n'a pas pu être enregistré :\n\n") + message +
                    QStringLiteral("\n\nSaisissez l'achat normalement : l'article est maintenant dans la liste."));
        return;
    }
    // 0 is the « rien pour l'instant » display and means that no payment is recorded.
    if (!(reglement->value() > 0.0))
        return;
    try {
        depot_stock::creer_paiement_fournisseur(fid, jour, reglement->value(), mode->currentText(), QString(),
                                                QString(), ref);
    } catch (const std::exception &e) {
        // L'achat est enregistré : seul le règlement manque, le dire tel quel.
        const QString message = dynamic_cast<const commun::Erreur *>(&e)
                                    ? static_cast<const commun::Erreur &>(e).message()
                                    : QString::fromUtf8(e.what());
        avertir(this, QStringLiteral("Règlement non enregistré"),
                QStringLiteral("L'article « ") + *nom_cree +
                    QStringLiteral(" » et son achat sont enregistrés, mais le règlement n'a pas pu l'être :") +
                    QStringLiteral("\n\n") + message);
    }
}

}  // namespace tavustock::ui::dialogue_article_achete
