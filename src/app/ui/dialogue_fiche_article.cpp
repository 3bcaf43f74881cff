/*
 * Edits the card of one article and its stock per source, or creates the article when no card is
 * found. The constructor copies the card into the fields and builds one LigneSource per known
 * source, which remembers the quantity at opening. enregistrer checks the input, asks before
 * emptying a source, then calls _creer or _modifier, which write through the catalogue functions.
 * _modifier compares each source with its opening quantity, so an untouched stock gets no
 * adjustment. The window closes only once nom_final holds the name under which the article ended
 * up.
 */
#include "app/ui/dialogue_fiche_article.h"

#include "app/config.h"
#include "app/depot.h"
#include "app/depot_clients.h"
#include "app/depot_parametres.h"
#include "app/ui/unites.h"
#include "app/ui/widgets.h"
#include "articles_communs.h"
#include "commun/erreurs.h"
#include "commun/nombres.h"
#include "commun/texte.h"
#include "diagnostic.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDate>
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
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

namespace app::ui::dialogue_fiche_article {

using widgets::ChampDecimal;
using widgets::LigneDate;
namespace ca = catalogue_articles;

namespace {

// Two quantities closer than this are taken as equal, so rounding noise does not create an
// inventory adjustment.
constexpr double TOLERANCE = 1e-9;

}  // namespace

ChampDecimal *_champ_nombre(const QString &texte_vide)
{
    auto *champ = new ChampDecimal;
    champ->setLocale(QLocale(QLocale::French, QLocale::France));
    champ->setRange(0, 999999999);
    champ->setDecimals(2);
    // The special text replaces the number when the field is at its minimum, here 0, so a price of
    // 0 reads "(aucun)". Without a text, the field simply shows its zero.
    if (!texte_vide.isEmpty())
        champ->setSpecialValueText(texte_vide);
    champ->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    champ->setMinimumWidth(130);
    return champ;
}

QString nombre_general(double valeur)
{
    return commun::nombres::texte_general(valeur);
}

// With an empty name, or a name for which no card is found, the window works in creation mode on a
// blank card.
DialogueFicheArticle::DialogueFicheArticle(QWidget *parent, const QString &nom_article) : QDialog(parent)
{
    if (!nom_article.isEmpty())
        fiche = ca::fiche(nom_article);
    creation = !fiche.has_value();
    const ca::FicheCatalogue carte = fiche.value_or(ca::FicheCatalogue{});

    setWindowTitle(creation ? QStringLiteral("Nouvel article") : QStringLiteral("Article — ") + carte.nom);
    setMinimumWidth(620);

    nom = new QLineEdit(carte.nom);
    nom->setPlaceholderText(QStringLiteral("Nom de l'article"));

    categorie = new QComboBox;
    categorie->setEditable(true);
    categorie->addItem(QString());
    categorie->addItems(ca::categories());
    categorie->setCurrentText(carte.categorie);
    categorie->lineEdit()->setPlaceholderText(QStringLiteral("(aucune)"));
    categorie->setToolTip(QStringLiteral("La catégorie est l'activité de l'article : elle se coche toute seule "
                                         "quand on choisit l'article dans une livraison."));

    unite = new QComboBox;
    unites::remplir(unite);
    QString unite_montree = carte.unite;
    // An article without a unit gets the one matching the working unit: metre if the shop works in
    // metres, quantity otherwise.
    if (unite_montree.isEmpty())
        unite_montree = app::depot::unite_travail() == app::config::UNITE_METRE ? UNITE_METRE : UNITE_QUANTITE;
    // findData gives -1 for a unit missing from the list; the max turns that into the first entry
    // instead of an empty selection.
    unite->setCurrentIndex(std::max(0, unite->findData(unite_montree)));
    // Changing the unit would alter the meaning of the movements already recorded. The disabled
    // state is also read by _modifier, which then leaves the unit out of the changes.
    if (!creation && ca::historique(carte.nom).mouvements != 0) {
        unite->setEnabled(false);
        unite->setToolTip(QStringLiteral("L'article a déjà des mouvements de stock : son unité ne change plus."));
    }

    prix = _champ_nombre(QStringLiteral("(aucun)"));
    // A missing price is shown as 0, hence "(aucun)", and _champs turns 0 back into no price when
    // saving.
    prix->setValue(carte.prix_base.value_or(0.0));
    prix->setToolTip(QStringLiteral("Prix de vente habituel (Tarifs). 0 = aucun prix de base."));
    seuil = _champ_nombre(QStringLiteral("(aucun)"));
    seuil->setValue(carte.seuil);
    seuil->setToolTip(QStringLiteral("En dessous de ce stock total, l'article apparaît dans Réapprovisionnement."));
    prix_revient = _champ_nombre(QStringLiteral("(aucun)"));
    prix_revient->setValue(carte.prix_revient);
    code_barres = new QLineEdit(carte.code_barres);
    code_barres->setPlaceholderText(QStringLiteral("(facultatif)"));

    auto *formulaire = new QFormLayout;
    formulaire->addRow(QStringLiteral("Nom"), nom);
    formulaire->addRow(QStringLiteral("Catégorie"), categorie);
    formulaire->addRow(QStringLiteral("Unité"), unite);
    formulaire->addRow(QStringLiteral("Prix de base (DH)"), prix);
    formulaire->addRow(QStringLiteral("Seuil de réappro"), seuil);
    formulaire->addRow(QStringLiteral("Prix de revient (DH)"), prix_revient);
    formulaire->addRow(QStringLiteral("Code-barres"), code_barres);
    if (!creation && carte.prix_speciaux != 0) {
        auto *speciaux = new QLabel(QString::number(carte.prix_speciaux) +
                                    QStringLiteral(" client(s) ont un prix spécial pour cet article (onglet Tarifs)."));
        speciaux->setProperty("role", QStringLiteral("aide"));
        formulaire->addRow(QString(), speciaux);
    }

    groupe_stock = new QGroupBox(QStringLiteral("Stock par source"));
    auto *disposition_stock = new QVBoxLayout(groupe_stock);
    auto *aide = new QLabel(QStringLiteral(
        "Cochez les sources où l'article est stocké et corrigez la quantité si besoin : chaque changement est "
        "enregistré comme un ajustement d'inventaire à la date choisie (visible dans TavuStock > Mouvements)."));
    aide->setWordWrap(true);
    aide->setProperty("role", QStringLiteral("aide"));
    disposition_stock->addWidget(aide);
    auto *defilement = new QScrollArea;
    defilement->setWidgetResizable(true);
    defilement->setFrameShape(QFrame::NoFrame);
    defilement->setMaximumHeight(220);
    auto *contenu = new QWidget;
    grille = new QGridLayout(contenu);
    grille->setColumnStretch(0, 1);
    defilement->setWidget(contenu);
    disposition_stock->addWidget(defilement);
    aucune_source =
        new QLabel(QStringLiteral("Aucune source n'existe encore : « Nouvelle source… » pour créer la première."));
    aucune_source->setWordWrap(true);
    disposition_stock->addWidget(aucune_source);
    auto *rangee_date = new QHBoxLayout;
    bouton_nouvelle_source = new QPushButton(QStringLiteral("Nouvelle source…"));
    connect(bouton_nouvelle_source, &QPushButton::clicked, this,
            [this] { diagnostic::garder([this] { _nouvelle_source(); }); });
    rangee_date->addWidget(bouton_nouvelle_source);
    rangee_date->addStretch(1);
    rangee_date->addWidget(new QLabel(QStringLiteral("Date des ajustements")));
    date = new LigneDate;
    // Adjustments are dated today unless the user picks another day.
    date->definir_iso(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
    date->setMaximumWidth(150);
    rangee_date->addWidget(date);
    disposition_stock->addLayout(rangee_date);

    std::vector<std::pair<QString, double>> quantites;
    for (const ca::SourceFiche &s : carte.sources)
        quantites.emplace_back(s.source, s.quantite);
    // Every known source gets a row, whether or not the article is kept there. If the sources are
    // A and B and the card holds 12 in A only, A is ticked with 12 and B is unticked with no
    // opening quantity. That absence differs from a recorded 0, which is ticked.
    for (const QString &source : ca::sources()) {
        std::optional<double> quantite;
        for (const auto &[nom_source, q] : quantites)
            if (nom_source == source) {
                quantite = q;
                break;
            }
        _ajouter_source(source, quantite);
    }
    aucune_source->setVisible(_sources.empty());

    bouton_annuler = new QPushButton(QStringLiteral("Annuler"));
    connect(bouton_annuler, &QPushButton::clicked, this, &QDialog::reject);
    bouton_ok = new QPushButton(creation ? QStringLiteral("Créer l'article") : QStringLiteral("Enregistrer"));
    bouton_ok->setProperty("role", QStringLiteral("primaire"));
    bouton_ok->setDefault(true);
    connect(bouton_ok, &QPushButton::clicked, this, [this] { diagnostic::garder([this] { enregistrer(); }); });
    auto *boutons = new QHBoxLayout;
    boutons->addStretch(1);
    boutons->addWidget(bouton_annuler);
    boutons->addWidget(bouton_ok);

    auto *disposition = new QVBoxLayout(this);
    disposition->addLayout(formulaire);
    disposition->addWidget(groupe_stock);
    disposition->addLayout(boutons);
}

// Adds one row to the grid and to _sources. Unless cochee decides, the box is ticked exactly when
// a quantity was given. That quantity is stored as the opening value, the reference for the later
// comparison.
void DialogueFicheArticle::_ajouter_source(const QString &nom_source, std::optional<double> quantite,
                                           std::optional<bool> cochee)
{
    // The number of existing rows serves as the grid row, so the grid and _sources stay in the
    // same order.
    const int rang = int(_sources.size());
    auto *case_source = new QCheckBox(nom_source);
    auto *champ = _champ_nombre();
    case_source->setChecked(cochee.value_or(quantite.has_value()));
    // Une quantité négative enregistrée reste lisible et inchangée tant qu'on n'y touche pas
    if (quantite && *quantite < 0)
        champ->setMinimum(*quantite);
    // Must come after the minimum is lowered: with a minimum of 0, an opening quantity of -3 would
    // be raised to 0 and then saved as a change.
    champ->setValue(quantite.value_or(0.0));
    champ->setEnabled(case_source->isChecked());
    // Unticking only disables the field; its value is kept and is back in use if the box is ticked
    // again.
    connect(case_source, &QCheckBox::toggled, champ, &QWidget::setEnabled);
    grille->addWidget(case_source, rang, 0);
    grille->addWidget(new QLabel(QStringLiteral("Quantité")), rang, 1);
    grille->addWidget(champ, rang, 2);
    _sources.push_back({nom_source, case_source, champ, quantite});
    if (aucune_source)
        aucune_source->setVisible(false);
}

// Only adds a row to the window; the source reaches the stock when the card is saved, and is
// forgotten if the user cancels.
void DialogueFicheArticle::_nouvelle_source()
{
    bool accepte = false;
    const QString saisi = QInputDialog::getText(this, QStringLiteral("Nouvelle source"),
                                                QStringLiteral("Nom du dépôt ou du magasin :"), QLineEdit::Normal,
                                                QString(), &accepte);
    // Cancelling and typing a blank name both end as an empty name, so one test covers the two
    // cases.
    const QString nom_source = accepte ? app::depot::normaliser_nom(saisi) : QString();
    if (nom_source.isEmpty())
        return;
    // Names are compared without regard to case, so "Magasin" and "MAGASIN" cannot both appear in
    // the list.
    const QString cle = commun::texte::replier_casse(nom_source);
    for (const LigneSource &ligne : _sources)
        if (commun::texte::replier_casse(ligne.nom) == cle) {
            QMessageBox::information(this, QStringLiteral("Source déjà présente"),
                                     QStringLiteral("« ") + nom_source + QStringLiteral(" » est déjà dans la liste."));
            return;
        }
    // The row is ticked but has no opening quantity, which makes _modifier write it even if the
    // quantity stays at 0.
    _ajouter_source(nom_source, std::nullopt, true);
}

// A ticked source with a quantity of 0 is included: the tick decides, not the amount.
std::vector<std::pair<QString, double>> DialogueFicheArticle::sources_choisies() const
{
    std::vector<std::pair<QString, double>> choisies;
    for (const LigneSource &ligne : _sources)
        if (ligne.case_source->isChecked())
            choisies.emplace_back(ligne.nom, ligne.quantite->value());
    return choisies;
}

commun::Enregistrement DialogueFicheArticle::_champs() const
{
    const double base = prix->value();
    // A base price of 0 is sent as a null value, meaning no price. The unit is the data stored
    // behind the entry, not the label shown.
    return commun::Enregistrement{
        {QStringLiteral("categorie"), categorie->currentText().trimmed()},
        {QStringLiteral("prix_base"), base == 0.0 ? QVariant() : QVariant(base)},
        {QStringLiteral("unite"), unite->currentData()},
        {QStringLiteral("seuil"), seuil->value()},
        {QStringLiteral("prix_revient"), prix_revient->value()},
        {QStringLiteral("code_barres"), code_barres->text().trimmed()},
    };
}

// The checks run before anything is written, and each refusal returns with the window still open
// and the input intact.
void DialogueFicheArticle::enregistrer()
{
    const QString nom_article = app::depot::normaliser_nom(nom->text());
    if (nom_article.isEmpty()) {
        QMessageBox::warning(this, QStringLiteral("Nom manquant"), QStringLiteral("Indiquez le nom de l'article."));
        nom->setFocus();
        return;
    }
    const std::optional<QString> date_iso = date->valeur_iso();
    if (!date_iso || date_iso->isEmpty()) {
        QMessageBox::warning(this, QStringLiteral("Date invalide"),
                             QStringLiteral("Indiquez la date des ajustements (JJ/MM/AAAA)."));
        return;
    }
    // Stock counts as in use if the stock is available or if the window lists at least one source.
    // Only a creation then requires a ticked source; an existing article may end up with none.
    const bool stock_utilise = articles_communs::interne::_stock().has_value() || !_sources.empty();
    const auto choisies = sources_choisies();
    if (stock_utilise && choisies.empty() && creation) {
        QMessageBox::warning(this, QStringLiteral("Source manquante"),
                             QStringLiteral("Cochez au moins une source (dépôt ou magasin) où mettre cet article. "
                                            "La quantité peut rester à 0."));
        return;
    }
    QStringList lignes_a_vider;
    for (const LigneSource &ligne : _sources)
        if (!ligne.case_source->isChecked() && ligne.ouverture && std::abs(*ligne.ouverture) > TOLERANCE)
            lignes_a_vider.append(QStringLiteral("• ") + ligne.nom + QStringLiteral(" : ") +
                                  nombre_general(*ligne.ouverture));
    if (!lignes_a_vider.isEmpty()) {
        const QString texte = QStringLiteral("Il reste du stock dans les sources décochées :\n") + lignes_a_vider.join(QStringLiteral("\n")) +
                              QStringLiteral("\n\nMettre ces quantités à 0 (ajustement d'inventaire) et retirer "
                                             "l'article de ces sources ?");
        if (!widgets::confirmer(this, QStringLiteral("Retirer de sources"), texte, true, false,
                                QStringLiteral("Mettre à 0 et retirer"), QStringLiteral("Revenir")))
            return;
    }
    try {
        // _creer gives a name or throws, while _modifier can also return nothing, when the user
        // declines a merge.
        nom_final = creation ? std::optional<QString>(_creer(nom_article, choisies, *date_iso))
                             : _modifier(nom_article, choisies, *date_iso);
    } catch (const commun::ErreurValeur &refus) {
        QMessageBox::warning(this, QStringLiteral("Enregistrement impossible"), refus.message());
        return;
    }
    // The merge was declined: the window stays open so that the name can be changed.
    if (!nom_final)
        return;
    accept();
}

QString DialogueFicheArticle::_creer(const QString &nom_article,
                                     const std::vector<std::pair<QString, double>> &choisies,
                                     const QString &date_iso)
{
    // Checked before any write. An archived article blocks the name too, and the message then
    // tells the user to reactivate it.
    if (const auto existant = ca::fiche(nom_article))
        throw articles_communs::ErreurArticle(QStringLiteral("« ") + existant->nom + QStringLiteral(" » existe déjà") +
                                              (existant->actif ? QString() : QStringLiteral(" (archivé : réactivez-le)")) +
                                              QStringLiteral("."));
    const commun::Enregistrement champs = _champs();
    ca::creer(nom_article, champs.valeur(QStringLiteral("categorie")).toString(),
              champs.valeur(QStringLiteral("unite")).toString(), {}, champs.valeur(QStringLiteral("prix_base")));
    // The creation call takes only the category, the unit and the price, so the stock settings
    // follow in a second call, and only if stock is in use or a source was ticked.
    if (articles_communs::interne::_stock().has_value() || !choisies.empty()) {
        commun::Enregistrement stock;
        for (const char *cle : {"seuil", "prix_revient", "code_barres", "unite"})
            stock.definir(QString::fromLatin1(cle), champs.valeur(QString::fromLatin1(cle)));
        ca::modifier(nom_article, stock);
    }
    // Each ticked source is written, even at 0, so that the article is attached to it from the
    // start; the note marks these quantities as opening stock.
    for (const auto &[source, quantite] : choisies)
        ca::definir_quantite(nom_article, source, quantite, date_iso, NOTE_STOCK_DEPART);
    return nom_article;
}

// Returns the final name, or nothing if the user refuses to merge with an existing article. In
// that case nothing has been written yet.
std::optional<QString> DialogueFicheArticle::_modifier(const QString &nom_article,
                                                       const std::vector<std::pair<QString, double>> &choisies,
                                                       const QString &date_iso)
{
    const QString ancien = fiche->nom;
    commun::Enregistrement changements = _champs();
    // Without an article_id and with no source ticked, the stock settings are left out, and only
    // the category, the base price and a possible new name are sent.
    if (!fiche->article_id && choisies.empty())
        for (const char *cle : {"unite", "seuil", "prix_revient", "code_barres"})
            changements.retirer(QString::fromLatin1(cle));
    // A locked unit is not sent at all, so saving the other fields cannot touch it.
    if (!unite->isEnabled())
        changements.retirer(QStringLiteral("unite"));
    if (nom_article != ancien) {
        const articles_communs::ApercuRenommage infos = articles_communs::apercu(ancien, nom_article);
        // The new name already belongs to another article, so renaming would merge the two; this
        // needs an explicit agreement.
        if (infos.fusion) {
            const QString texte = QStringLiteral("« ") + nom_article + QStringLiteral(" » existe déjà.\n\nFusionner « ") +
                                  ancien + QStringLiteral(" » dans « ") + nom_article +
                                  QStringLiteral(" » ? Les opérations, prix et stock passent sur « ") + nom_article +
                                  QStringLiteral(" » (stock additionné source par source). Les autres réglages de "
                                                 "cette fiche ne sont pas repris.");
            if (!widgets::confirmer(this, QStringLiteral("Fusionner deux articles"), texte, true, false,
                                    QStringLiteral("Fusionner"), QStringLiteral("Revenir")))
                return std::nullopt;
        }
        changements.definir(QStringLiteral("nom"), nom_article);
    }
    // The article is still known by its old name here; from this call on, the name given by the
    // result must be used.
    const ca::ResultatModification resultat = ca::modifier(ancien, changements);
    const QString final_ = resultat.nom;
    // After a merge the stocks have been added together, so the quantities of this window no
    // longer apply. With 5 here and 8 in the target, the source holds 13, and writing 5 would lose
    // the rest.
    if (resultat.fusion)
        return final_;
    for (const LigneSource &ligne : _sources) {
        const double valeur = ligne.quantite->value();
        if (ligne.case_source->isChecked()) {
            // From an opening of 10, a field at 12 writes 12 and a field still at 10 writes
            // nothing. A source without an opening quantity is written whatever its value, because
            // that attaches the article to it.
            if (!ligne.ouverture || std::abs(valeur - *ligne.ouverture) > TOLERANCE)
                ca::definir_quantite(final_, ligne.nom, valeur, date_iso);
        } else if (ligne.ouverture) {
            // The stock is brought to 0 first, so the quantity leaves through a dated adjustment,
            // and only then is the source removed. A source already at 0 is removed directly, and
            // one that was never attached is skipped.
            if (std::abs(*ligne.ouverture) > TOLERANCE)
                ca::definir_quantite(final_, ligne.nom, 0.0, date_iso);
            ca::retirer_source(final_, ligne.nom);
        }
    }
    return final_;
}

}  // namespace app::ui::dialogue_fiche_article
