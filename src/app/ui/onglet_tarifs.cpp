/*
 * Shows the articles with their base price and, for a chosen client, the special price, and stores
 * a price as soon as its cell is edited. rafraichir() is the one path from the tariff services to
 * the table: the search text, the client choice, an edit and an import lead back to it. While it
 * fills the cells it raises _chargement, so that _prix_modifie() does not take its own writes for
 * typed prices. Export and printing reread the prices from the services instead of the cells, with
 * the client chosen at that moment.
 */
#include "app/ui/onglet_tarifs.h"

#include "app/config.h"
#include "app/depot_clients.h"
#include "app/depot_parametres.h"
#include "app/export.h"
#include "app/tarifs.h"
#include "app/ui/dialogue_import_tarifs.h"
#include "app/ui/impression.h"
#include "app/ui/widgets.h"
#include "commun/nombres.h"
#include "diagnostic.h"
#include "permissions.h"
#include "permissions_ecrans.h"

#include <QComboBox>
#include <QCompleter>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QVBoxLayout>

namespace app::ui::onglet_tarifs {

namespace {

// Marks an absent price on paper, and the special column of the table when no client is chosen.
const QString TIRET = QStringLiteral("—");

// Prix tapé : espaces retirées, virgule en point, nombre décimal fini.
std::optional<double> lire_prix_tape(QString texte)
{
    // "1 500,50" becomes "1500.50" before it is parsed, so a price can be typed with a comma or a
    // point.
    texte.remove(u' ');
    texte.replace(u',', u'.');
    return commun::nombres::lire_decimal(texte);
}

// The article goes into Qt::UserRole of the price cell itself, so _prix_modifie() knows which
// article to update from the edited cell alone.
QTableWidgetItem *item_prix(const QString &texte, const QString &article, bool modifiable)
{
    auto *item = new QTableWidgetItem(texte);
    item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    item->setData(Qt::UserRole, article);
    if (!modifiable)
        item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    return item;
}

// Tests the text, not the amount: a price of zero arrives as "0,00" and is printed, while a
// missing one arrives empty and becomes a dash.
QString ou_tiret(const QString &texte) { return texte.isEmpty() ? TIRET : texte; }

} // namespace

// Keeps "no price" (empty) distinct from zero ("0,00"). The result can be read back by
// lire_prix_tape(), so a cell opened and confirmed unchanged stays valid: 27.5 gives "27,50",
// which is read as 27.5 again.
QString _fmt(const std::optional<double> &prix)
{
    if (!prix)
        return QString();
    return commun::nombres::texte_fixe(*prix, 2).replace(u'.', u',');
}

// Builds the widgets, then fills them last: the handlers connected along the way use tableau and
// resume, which exist only further down.
OngletTarifs::OngletTarifs(QWidget *parent) : QWidget(parent)
{
    _ouvrir_apercu = [](QWidget *parent_apercu, const QString &html, const QString &titre) {
        impression::apercu(parent_apercu, html, titre);
    };

    recherche = new QLineEdit;
    recherche->setPlaceholderText(QStringLiteral("Rechercher un article…"));
    connect(recherche, &QLineEdit::textChanged, this, diagnostic::garde([this] { rafraichir(); }));

    client = new QComboBox;
    client->setEditable(true);
    // The completer adjusted below exists because setEditable(true) ran first; a combo box that is
    // not editable has none.
    client->setMinimumWidth(260);
    // Typed text is never added as an entry, so the list holds just the clients loaded from
    // storage and the "Tous les clients" line.
    client->setInsertPolicy(QComboBox::NoInsert);
    client->completer()->setFilterMode(Qt::MatchContains);
    client->completer()->setCompletionMode(QCompleter::PopupCompletion);
    // Added before currentIndexChanged is connected: the first entry moves the index from -1 to 0,
    // which would otherwise run rafraichir() while tableau is still null. Its null data is what
    // client_id() recognises as "no client".
    client->addItem(QStringLiteral("Tous les clients"), QVariant());
    connect(client, &QComboBox::currentIndexChanged, this, diagnostic::garde([this] { rafraichir(); }));
    // editingFinished comes on Enter or when the field loses focus, so a name is looked up once
    // typed and not at each letter.
    connect(client->lineEdit(), &QLineEdit::editingFinished, this,
            diagnostic::garde([this] { _client_texte_change(); }));

    bouton_importer = new QPushButton(QStringLiteral("Importer des tarifs…"));
    connect(bouton_importer, &QPushButton::clicked, this, diagnostic::garde([this] { importer(); }));
    auto *bouton_exporter = new QPushButton(QStringLiteral("Exporter"));
    connect(bouton_exporter, &QPushButton::clicked, this, diagnostic::garde([this] { exporter(); }));
    auto *bouton_imprimer = new QPushButton(QStringLiteral("Imprimer"));
    connect(bouton_imprimer, &QPushButton::clicked, this, diagnostic::garde([this] { imprimer(); }));

    auto *aide = new QLabel(
        QStringLiteral("Double-cliquez sur un prix pour le modifier. Les changements sont enregistrés immédiatement."));
    aide->setStyleSheet(QStringLiteral("color: #666;"));

    auto *barre = new QHBoxLayout;
    barre->addWidget(new QLabel(QStringLiteral("Article :")));
    barre->addWidget(recherche, 1);
    barre->addSpacing(12);
    barre->addWidget(new QLabel(QStringLiteral("Client :")));
    barre->addWidget(client);
    barre->addSpacing(12);
    barre->addWidget(bouton_importer);
    barre->addWidget(bouton_exporter);
    barre->addWidget(bouton_imprimer);

    tableau = new QTableWidget(0, 3);
    tableau->setHorizontalHeaderLabels(
        {QStringLiteral("Article"), QStringLiteral("Prix de base (DH)"), QStringLiteral("Prix spécial (DH)")});
    tableau->setSelectionBehavior(QAbstractItemView::SelectRows);
    tableau->setAlternatingRowColors(true);

    permissions::verrouiller_pour_lecture_seule({bouton_importer});
    // An edited cell is stored immediately, so an account without the right to modify must not be
    // able to open a cell editor at all.
    if (!permissions::peut_modifier())
        tableau->setEditTriggers(QAbstractItemView::NoEditTriggers);

    tableau->horizontalHeader()->setSectionResizeMode(COL_ARTICLE, QHeaderView::Stretch);
    tableau->horizontalHeader()->setSectionResizeMode(COL_BASE, QHeaderView::ResizeToContents);
    tableau->horizontalHeader()->setSectionResizeMode(COL_SPECIAL, QHeaderView::ResizeToContents);
    connect(tableau, &QTableWidget::itemChanged, this,
            diagnostic::garde([this](QTableWidgetItem *item) { _prix_modifie(item); }));

    resume = new QLabel;

    auto *disposition = new QVBoxLayout(this);
    disposition->addLayout(barre);
    disposition->addWidget(aide);
    disposition->addWidget(tableau, 1);
    disposition->addWidget(resume);

    // recharger_clients() keeps the combo box silent, so the first filling of the table has to be
    // asked for explicitly.
    recharger_clients();
    rafraichir();
}

void OngletTarifs::recharger_clients()
{
    // Read before clear(), which empties the field; the name is what finds the choice again in the
    // new list.
    const QString courant = client->currentText();
    // Emptying and refilling move the current index; without the blocker those moves would run
    // rafraichir() on a half-built list. Callers therefore refresh the table themselves.
    const QSignalBlocker bloqueur(client);
    client->clear();
    client->addItem(QStringLiteral("Tous les clients"), QVariant());
    for (const commun::Enregistrement &c : depot::lister_clients(QString(), QString(), false))
        client->addItem(c.valeur(QStringLiteral("nom")).toString(), c.valeur(QStringLiteral("id")));
    // findText() gives -1 when the name has gone, and max() turns that into 0, the "Tous les
    // clients" line.
    client->setCurrentIndex(std::max(0, client->findText(courant)));
}

void OngletTarifs::_client_texte_change()
{
    // MatchFixedString compares the whole name without regard to case: "dupont" finds "Dupont" but
    // "dup" does not.
    const int trouve = client->findText(client->currentText().trimmed(), Qt::MatchFixedString);
    // With no match the index is left alone, and client_id() with it. With one, the table is
    // refreshed through currentIndexChanged, if the index really changes.
    if (trouve >= 0)
        client->setCurrentIndex(trouve);
}

std::optional<qint64> OngletTarifs::client_id() const
{
    const QVariant donnee = client->currentData();
    // Without this test the null data of "Tous les clients" would convert to 0 and look like an
    // id.
    if (!donnee.isValid() || donnee.isNull())
        return std::nullopt;
    return donnee.toLongLong();
}

void OngletTarifs::rafraichir()
{
    // Remis à faux à toute sortie, même quand un service lève.
    _chargement = true;
    // The flag is raised before the first cell is written, because itemChanged is also emitted for
    // changes made by the program.
    const auto fin_chargement = qScopeGuard([this] { _chargement = false; });

    const std::optional<qint64> cid = client_id();
    // An id of 0 counts as no client here, as it does in exporter() and imprimer().
    const bool avec_client = cid && *cid != 0;
    const QString motif = recherche->text().trimmed();
    QList<tarifs::LigneTarifClient> lignes;
    if (avec_client) {
        lignes = tarifs::lister_tarifs_client(cid, motif);
    } else {
        // General prices are put into the client row type with no special price, so a single loop
        // fills the table in both cases.
        for (const tarifs::LigneArticle &a : tarifs::lister_articles(motif))
            lignes.append({a.article, a.prix_base, std::nullopt});
    }

    // The rows must exist before setItem() is called. The table owns its items and deletes the one
    // a new item replaces.
    tableau->setRowCount(static_cast<int>(lignes.size()));
    {
        const auto garde = widgets::remplissage_rapide(tableau);
        for (int r = 0; r < lignes.size(); ++r) {
            const tarifs::LigneTarifClient &a = lignes[r];
            auto *article = new QTableWidgetItem(a.article);
            article->setData(Qt::UserRole, a.article);
            article->setFlags(article->flags() & ~Qt::ItemIsEditable);
            // The base price stays editable even when a client is chosen; changing it there
            // changes the article's price, not one tied to that client.
            auto *base = item_prix(_fmt(a.prix_base), a.article, true);
            // Without a client there is nobody to attach a special price to, so the cell shows a
            // dash and is locked. With one, a missing price is an empty cell that can be typed
            // into.
            auto *special = item_prix(avec_client ? _fmt(a.prix_special) : TIRET, a.article, avec_client);
            tableau->setItem(r, COL_ARTICLE, article);
            tableau->setItem(r, COL_BASE, base);
            tableau->setItem(r, COL_SPECIAL, special);
        }
    }
    resume->setText(QStringLiteral("%1 article(s) affiché(s) — %2.")
                        .arg(lignes.size())
                        .arg(avec_client ? QStringLiteral("prix spéciaux") : QStringLiteral("prix de base")));
}

void OngletTarifs::_prix_modifie(QTableWidgetItem *item)
{
    if (_chargement || !item || (item->column() != COL_BASE && item->column() != COL_SPECIAL))
        return;
    QString article = item->data(Qt::UserRole).toString();
    if (article.isEmpty()) {
        // Fallback for a price cell that carries no article: the name is read from the first
        // column of the same row.
        if (const QTableWidgetItem *cellule = tableau->item(item->row(), COL_ARTICLE))
            article = cellule->text();
    }
    const QString texte = item->text().trimmed();
    // Stays an invalid QVariant when the cell was emptied, so "no price" reaches the service as
    // something other than zero.
    QVariant valeur;
    if (!texte.isEmpty()) {
        const std::optional<double> lu = lire_prix_tape(texte);
        if (!lu) {
            QMessageBox::warning(this, QStringLiteral("Prix invalide"),
                                 QStringLiteral("Entrez un nombre, par exemple 27 ou 27,50."));
            // Rereads the stored prices, which puts the former value back in place of the refused
            // text.
            rafraichir();
            return;
        }
        // Zero is accepted; only values below it are refused.
        if (*lu < 0) {
            QMessageBox::warning(this, QStringLiteral("Prix invalide"),
                                 QStringLiteral("Le prix ne peut pas être négatif."));
            rafraichir();
            return;
        }
        valeur = *lu;
    }
    if (item->column() == COL_BASE)
        tarifs::definir_prix_base(article, valeur);
    else
        tarifs::definir_prix_special(client_id(), article, valeur);
    // Shows the stored price in its usual form, "27,5" becoming "27,50". This replaces the cells,
    // so item must not be used after the call.
    rafraichir();
}

void OngletTarifs::importer()
{
    {
        // The inner block destroys the window before the lists are reloaded.
        dialogue_import_tarifs::DialogueImportTarifs dialogue(this);
        dialogue.exec();
    }
    // Rechargés quoi que la fenêtre ait répondu.
    recharger_clients();
    rafraichir();
}

std::optional<QString> OngletTarifs::_nom_client_choisi(qint64 id)
{
    // The record is read again instead of trusting the combo box, whose list may be older than the
    // database. An empty result tells exporter() and imprimer() to stop, the user having already
    // been warned.
    if (const auto fiche = depot::obtenir_client(id))
        return fiche->valeur(QStringLiteral("nom")).toString();
    // Supprimé depuis un autre poste : la liste est relue.
    QMessageBox::warning(this, QStringLiteral("Client introuvable"),
                         QStringLiteral("Ce client n'existe plus. Choisissez un autre client."));
    recharger_clients();
    rafraichir();
    return std::nullopt;
}

void OngletTarifs::exporter()
{
    const std::optional<qint64> cid = client_id();
    QString nom = QStringLiteral("tarifs_generaux");
    if (cid && *cid != 0) {
        // Checked before the file dialog, so no file name is asked for a client that no longer
        // exists.
        const auto nom_client = _nom_client_choisi(*cid);
        if (!nom_client)
            return;
        nom = *nom_client;
    }
    const QString chemin = QFileDialog::getSaveFileName(this, QStringLiteral("Exporter les tarifs"),
                                                        nom + QStringLiteral(".csv"), QStringLiteral("CSV (*.csv)"));
    if (chemin.isEmpty())
        return;
    // Receives the client but not the search text, so the filter typed above the table is not
    // applied here, unlike in imprimer(). Without a client, cid is empty.
    tarifs::exporter_csv(chemin, cid);
    QMessageBox::information(this, QStringLiteral("Export terminé"), QStringLiteral("Fichier créé :\n") + chemin);
}

void OngletTarifs::imprimer()
{
    const std::optional<qint64> cid = client_id();
    const QString motif = recherche->text().trimmed();
    QString titre, sous_titre;
    QStringList entetes{QStringLiteral("Article"), QStringLiteral("Prix de base (%1)").arg(config::DEVISE)};
    // One entry per column, in step with entetes; the client branch adds a third to both lists.
    QStringList alignements{QString(), QStringLiteral("droite")};
    QList<QList<commun::Valeur>> rangees;
    if (cid && *cid != 0) {
        const auto nom_client = _nom_client_choisi(*cid);
        if (!nom_client)
            return;
        titre = QStringLiteral("Tarifs — ") + *nom_client;
        sous_titre = QStringLiteral("Prix de base et prix spécial client");
        entetes << QStringLiteral("Prix spécial (%1)").arg(config::DEVISE);
        alignements << QStringLiteral("droite");
        // The same search text as the table is used, so the printed rows follow the filter on
        // screen.
        for (const tarifs::LigneTarifClient &l : tarifs::lister_tarifs_client(cid, motif))
            rangees.append({l.article, _fmt(l.prix_base), ou_tiret(_fmt(l.prix_special))});
    } else {
        titre = QStringLiteral("Tarifs généraux");
        sous_titre = QStringLiteral("Prix de base par article");
        for (const tarifs::LigneArticle &l : tarifs::lister_articles(motif))
            rangees.append({l.article, ou_tiret(_fmt(l.prix_base))});
    }
    const QString html = export_::html_tableau(titre, entetes, rangees, sous_titre,
                                               depot::parametre(QStringLiteral("entreprise")), QString(), alignements);
    _ouvrir_apercu(this, html, titre);
}

} // namespace app::ui::onglet_tarifs
