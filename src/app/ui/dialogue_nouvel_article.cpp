/*
 * Creates an article with its activity, unit and price, and places it in one or more stock sources
 * with an optional starting quantity. _sources ties each source name to its checkbox and quantity
 * field; _ajouter_source is what fills it, both at opening and for a source added by hand. «
 * Toutes les sources » and the individual boxes update each other, with signals blocked in both
 * directions. Nothing is written until enregistrer, which checks the input, calls
 * articles_communs::creer_article_partout and closes the dialog only if that call does not throw,
 * leaving its return value in resultat.
 */
#include "app/ui/dialogue_nouvel_article.h"

#include "app/config.h"
#include "app/depot.h"
#include "app/depot_clients.h"
#include "app/depot_listes.h"
#include "app/depot_parametres.h"
#include "app/ui/unites.h"
#include "app/ui/widgets.h"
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
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QSet>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <exception>

namespace app::ui::dialogue_nouvel_article {

using widgets::ChampDecimal;

namespace {

const QString UNITE_VERROUILLEE = QStringLiteral("L'article existe déjà dans TavuStock : son unité ne change pas ici.");

// La fiche de stock de ce nom, quand TavuStock sert sur ce poste.
std::optional<commun::Enregistrement> fiche_stock(const QString &nom)
{
    // An empty name or an absent stock gives no record, and the stock is then not queried at all.
    // Callers can therefore use this on any text, including while the user is typing.
    if (nom.isEmpty() || !articles_communs::interne::_stock())
        return std::nullopt;
    return tavustock::depot::article_par_nom(nom);
}

ChampDecimal *champ_francais()
{
    auto *champ = new ChampDecimal;
    champ->setLocale(QLocale(QLocale::French, QLocale::France));
    // The minimum of 0 matters beyond validation: a Qt spin box shows its special text when the
    // value equals the minimum, which is how « (facultatif) » and « 0 (plus tard) » appear. The
    // maximum is set because the Qt default stops at 99.99.
    champ->setRange(0, 999999999);
    champ->setDecimals(2);
    return champ;
}

} // namespace

ChampDecimal *_quantite()
{
    ChampDecimal *champ = champ_francais();
    champ->setSpecialValueText(QStringLiteral("0 (plus tard)"));
    champ->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    champ->setMinimumWidth(130);
    return champ;
}

DialogueNouvelArticle::DialogueNouvelArticle(QWidget *parent, const QString &nom_article, const QString &activite_choisie)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Nouvel article"));
    setMinimumWidth(560);

    nom = new QLineEdit(nom_article);
    nom->setPlaceholderText(QStringLiteral("Nom de l'article"));

    activite = new QComboBox;
    // This first entry carries an empty string as data, so « no activity » reaches enregistrer as
    // empty text and not as the label.
    activite->addItem(QStringLiteral("(aucune activité)"), QString());
    for (const QString &a : app::depot::activites(false))
        activite->addItem(a, a);
    // findData returns -1 for an unknown activity; max brings it back to 0, the entry without
    // activity.
    if (!activite_choisie.isEmpty())
        activite->setCurrentIndex(std::max(0, activite->findData(activite_choisie)));

    unite = new QComboBox;
    unites::remplir(unite);
    // Relies on the order in which unites::remplir fills the list: position 0 for « metre »,
    // position 1 for the other working unit. Reordering that list would change the default.
    unite->setCurrentIndex(app::depot::unite_travail() == QStringLiteral("metre") ? 0 : 1);

    prix = champ_francais();
    prix->setSpecialValueText(QStringLiteral("(facultatif)"));
    prix->setToolTip(QStringLiteral("Prix de vente habituel (Tarifs). Facultatif."));

    auto *formulaire = new QFormLayout;
    formulaire->addRow(QStringLiteral("Nom"), nom);
    formulaire->addRow(QStringLiteral("Activité"), activite);
    formulaire->addRow(QStringLiteral("Unité (stock)"), unite);
    formulaire->addRow(QStringLiteral("Prix de vente"), prix);

    groupe_sources = new QGroupBox(QStringLiteral("Où mettre cet article ? (sources TavuStock)"));
    disposition_sources = new QVBoxLayout(groupe_sources);
    auto *aide = new QLabel(QStringLiteral(
        "Choisissez la ou les sources (dépôts / magasins) où l'article sera stocké. La quantité est facultative : "
        "laissez 0 et saisissez-la plus tard dans TavuStock (Comptage, Mouvements ou Achats)."));
    aide->setWordWrap(true);
    aide->setProperty("role", QStringLiteral("aide"));
    disposition_sources->addWidget(aide);
    toutes = new QCheckBox(QStringLiteral("Toutes les sources"));
    toutes->setTristate(false);
    connect(toutes, &QCheckBox::toggled, this, diagnostic::garde([this](bool coche) { _toutes_cochees(coche); }));
    disposition_sources->addWidget(toutes);
    auto *defilement = new QScrollArea;
    defilement->setWidgetResizable(true);
    defilement->setMaximumHeight(220);
    defilement->setFrameShape(QFrame::NoFrame);
    auto *contenu = new QWidget;
    grille = new QGridLayout(contenu);
    grille->setColumnStretch(0, 1);
    defilement->setWidget(contenu);
    disposition_sources->addWidget(defilement);
    aucune_source = new QLabel;
    aucune_source->setWordWrap(true);
    disposition_sources->addWidget(aucune_source);
    auto *ligne_source = new QHBoxLayout;
    bouton_nouvelle_source = new QPushButton(QStringLiteral("Nouvelle source…"));
    // Un rôle vide : sans lui, le thème en ferait un bouton principal.
    bouton_nouvelle_source->setProperty("role", QString());
    connect(bouton_nouvelle_source, &QPushButton::clicked, this, diagnostic::garde([this] { _nouvelle_source(); }));
    ligne_source->addWidget(bouton_nouvelle_source);
    ligne_source->addStretch(1);
    disposition_sources->addLayout(ligne_source);

    // Must come after toutes and grille are created, since _ajouter_source places widgets in the
    // grid and refreshes the « Toutes » box.
    for (const QString &source : articles_communs::sources_disponibles())
        _ajouter_source(source);
    _maj_aucune_source();

    bouton_annuler = new QPushButton(QStringLiteral("Annuler"));
    connect(bouton_annuler, &QPushButton::clicked, this, &QDialog::reject);
    bouton_ok = new QPushButton(QStringLiteral("Ajouter l'article"));
    bouton_ok->setProperty("role", QStringLiteral("primaire"));
    // Enter in the name field triggers this button, so the keyboard alone is enough to add the
    // article.
    bouton_ok->setDefault(true);
    connect(bouton_ok, &QPushButton::clicked, this, diagnostic::garde([this] { enregistrer(); }));
    auto *ligne_boutons = new QHBoxLayout;
    ligne_boutons->addStretch(1);
    ligne_boutons->addWidget(bouton_annuler);
    ligne_boutons->addWidget(bouton_ok);

    auto *disposition = new QVBoxLayout(this);
    disposition->addLayout(formulaire);
    disposition->addWidget(groupe_sources);
    disposition->addLayout(ligne_boutons);

    connect(nom, &QLineEdit::textChanged, this, diagnostic::garde([this](const QString &) { _article_existant(); }));
    // textChanged does not fire for the text given to the QLineEdit constructor, so a name
    // supplied by the caller is checked here once.
    _article_existant();
}

// Adds one grid row for a source and registers its widgets. The name must not be in _sources yet:
// _nouvelle_source checks this before calling.
void DialogueNouvelArticle::_ajouter_source(const QString &nom_source, bool cochee)
{
    // The size is read before the source is registered, so it is the index of the next free row: 0
    // for the first source, 3 when three exist.
    const int ligne = static_cast<int>(_sources.taille());
    auto *case_source = new QCheckBox(nom_source);
    ChampDecimal *quantite = _quantite();
    // Set by hand because the box is ticked before its signal is connected; from then on, the
    // toggled connection keeps the field enabled only while the box is ticked.
    quantite->setEnabled(cochee);
    case_source->setChecked(cochee);
    connect(case_source, &QCheckBox::toggled, quantite, &QWidget::setEnabled);
    connect(case_source, &QCheckBox::toggled, this, diagnostic::garde([this](bool) { _maj_toutes(); }));
    grille->addWidget(case_source, ligne, 0);
    grille->addWidget(new QLabel(QStringLiteral("Quantité de départ")), ligne, 1);
    grille->addWidget(quantite, ligne, 2);
    _sources.definir(nom_source, {case_source, quantite});
    // Called after registration so that the new source counts: adding an unticked one also unticks
    // « Toutes les sources ».
    _maj_toutes();
}

void DialogueNouvelArticle::_toutes_cochees(bool coche)
{
    for (const auto &[source, ligne] : _sources) {
        // Blocked so that _maj_toutes does not run after each box and untick « Toutes » while only
        // part of the list has been ticked.
        const QSignalBlocker bloque(ligne.first);
        ligne.first->setChecked(coche);
    }
    // The blocked signals also drove the enabling of the quantity fields, so it is redone here for
    // each source.
    for (const auto &[source, ligne] : _sources)
        ligne.second->setEnabled(ligne.first->isChecked());
}

void DialogueNouvelArticle::_maj_toutes()
{
    // Starts at false when there is no source, otherwise an empty list would count as entirely
    // ticked.
    bool tout = !_sources.vide();
    for (const auto &[source, ligne] : _sources)
        tout = tout && ligne.first->isChecked();
    // Without this blocker, unticking one source would untick « Toutes », whose signal would then
    // untick all the other sources.
    const QSignalBlocker bloque(toutes);
    toutes->setChecked(tout);
}

void DialogueNouvelArticle::_maj_aucune_source()
{
    // The box and the hint are exclusive: « Toutes » makes sense once a source exists, the hint
    // only before that. Call this after any change to _sources that may end the empty state.
    toutes->setVisible(!_sources.vide());
    aucune_source->setVisible(_sources.vide());
    aucune_source->setText(QStringLiteral("Aucune source n'existe encore dans TavuStock. Cliquez sur « Nouvelle "
                                          "source… » pour créer la première (ex. Magasin, Dépôt central)."));
}

// Adds a source to the dialog only. Its name leaves the dialog through enregistrer, and only if
// its box is still ticked at that time.
void DialogueNouvelArticle::_nouvelle_source()
{
    bool ok = false;
    const QString saisi = QInputDialog::getText(this, QStringLiteral("Nouvelle source"),
                                                QStringLiteral("Nom du dépôt ou du magasin :"), QLineEdit::Normal,
                                                QString(), &ok);
    // Cancelling and typing a name that normalises to nothing both lead to an empty string, and so
    // to the same silent return.
    const QString nom_source = ok ? app::depot::normaliser_nom(saisi) : QString();
    if (nom_source.isEmpty())
        return;
    // Both sides go through replier_casse, so the comparison ignores case: « magasin » is refused
    // when « Magasin » is listed.
    const QString cle = commun::texte::replier_casse(nom_source);
    for (const QString &existante : _sources.cles()) {
        if (commun::texte::replier_casse(existante) == cle) {
            QMessageBox::information(this, QStringLiteral("Source déjà présente"),
                                     QStringLiteral("« ") + nom_source + QStringLiteral(" » est déjà dans la liste."));
            return;
        }
    }
    // Added already ticked, since the user has just asked for it.
    _ajouter_source(nom_source, true);
    _maj_aucune_source();
}

void DialogueNouvelArticle::_article_existant()
{
    const std::optional<commun::Enregistrement> existant = fiche_stock(nom->text().trimmed());
    // An article already in stock imposes its unit: the list shows it and is locked. If that unit
    // is not in the list, findData gives -1 and the first entry is selected.
    if (existant) {
        unite->setCurrentIndex(std::max(0, unite->findData(existant->valeur(QStringLiteral("unite")).toString())));
        unite->setEnabled(false);
        unite->setToolTip(UNITE_VERROUILLEE);
        return;
    }
    // Runs at each change of name, so the lock is lifted as soon as the text no longer matches an
    // existing article.
    unite->setEnabled(true);
    unite->setToolTip(QString());
}

commun::TableOrdonnee<double> DialogueNouvelArticle::sources_choisies() const
{
    commun::TableOrdonnee<double> choisies;
    for (const auto &[source, ligne] : _sources)
        if (ligne.first->isChecked())
            choisies.definir(source, ligne.second->value());
    return choisies;
}

void DialogueNouvelArticle::enregistrer()
{
    const QString nom_article = app::depot::normaliser_nom(nom->text());
    if (nom_article.isEmpty()) {
        QMessageBox::warning(this, QStringLiteral("Nom manquant"), QStringLiteral("Indiquez le nom de l'article."));
        nom->setFocus();
        return;
    }
    // Known names are stored in folded form, so the lookup further down must fold the entered name
    // in the same way.
    QSet<QString> connus;
    for (const QString &valeur : app::depot::valeurs_liste(app::config::CATEGORIE_ARTICLE))
        connus.insert(commun::texte::replier_casse(valeur));
    const commun::TableOrdonnee<double> choisies = sources_choisies();
    const bool stock_utilise = articles_communs::interne::_stock().has_value();
    // With no source chosen, two cases differ. If the stock is not in use, the user may confirm an
    // article without stock; if it is in use, a source is required. As soon as one source is
    // ticked, neither branch applies.
    if (choisies.vide() && !stock_utilise) {
        if (!widgets::confirmer(this, QStringLiteral("Sans stock"),
                                QStringLiteral("TavuStock n'est pas encore utilisé sur ce poste et aucune source "
                                               "n'est choisie.\n\nAjouter l'article seulement dans TavuClient (sans "
                                               "stock) ?\n(« Nouvelle source… » pour le mettre aussi en stock.)"),
                                false, false, QStringLiteral("Ajouter sans stock"), QStringLiteral("Revenir")))
            return;
    } else if (choisies.vide()) {
        QMessageBox::warning(this, QStringLiteral("Source manquante"),
                             QStringLiteral("Choisissez au moins une source (dépôt ou magasin) où mettre cet article, "
                                            "ou « Toutes les sources ».\n\nLa quantité, elle, peut rester à 0 et être "
                                            "saisie plus tard dans TavuStock."));
        return;
    }
    // Both conditions are needed for the message: the name is in the article list and has a stock
    // record. It only informs, and the save goes on.
    if (connus.contains(commun::texte::replier_casse(nom_article)) && fiche_stock(nom_article))
        QMessageBox::information(this, QStringLiteral("Article déjà présent"),
                                 QStringLiteral("« ") + nom_article
                                     + QStringLiteral(" » existe déjà : il sera ajouté aux sources cochées."));

    commun::Enregistrement sources;
    for (const auto &[source, quantite] : choisies)
        sources.definir(source, quantite);
    const QString donnee_activite = activite->currentData().toString();
    // 0 is the resting value of the price field, so it is sent as an empty value, meaning no price
    // given, rather than as a price of 0.
    const commun::Valeur prix_base = prix->value() == 0 ? commun::Valeur() : commun::Valeur(prix->value());
    try {
        resultat = articles_communs::creer_article_partout(nom_article, donnee_activite,
                                                           unite->currentData().toString(), sources, prix_base);
    } catch (...) {
        // Clears any earlier result so that a caller cannot take it for the outcome of this
        // attempt. The dialog stays open with the input intact, ready for another try.
        resultat.reset();
        QMessageBox::warning(this, QStringLiteral("Ajout impossible"),
                             diagnostic::rapport_exception(std::current_exception()).message);
        return;
    }
    // Reached only after a successful creation, so an accepted dialog implies that resultat was
    // assigned.
    accept();
}

} // namespace app::ui::dialogue_nouvel_article
