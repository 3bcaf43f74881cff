/*
 * Shows the guide as a list of sections beside a reading pane, with a search that hides sections
 * and highlights the term. Typing runs _filtrer, which hides rows and then either moves the
 * current row or redraws it; moving it triggers _afficher through the list's signal. _afficher
 * turns the section's light markup into HTML with _html_rubrique, which passes each piece of body
 * text through _surligner. List rows and _rubriques share the same ranks, so rows are hidden and
 * never removed.
 */
#include "app/ui/guide.h"

#include "commun/texte.h"
#include "diagnostic.h"

#include <QClipboard>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QShortcut>
#include <QSplitter>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace app::ui::guide {

using commun::texte::echapper_html;
using commun::texte::lignes;
using commun::texte::nettoyer;
using diagnostic::garde;

QString _surligner(const QString &texte, const QString &motif)
{
    // An empty term is found at every position with length zero, so the loop below would never
    // move forward.
    if (motif.isEmpty())
        return echapper_html(texte);
    // On cherche dans le texte brut puis on échappe chaque morceau à part :
    // un surlignage ne coupe jamais une entité comme « &amp; ».
    QString resultat;
    // Start of the text not yet copied. For "a&b&a" and the term "A", the first match moves it to
    // 1, the next is found at 4, and "&b&" between them is escaped as "&amp;b&amp;". The original
    // case of the text is kept inside the highlight.
    qsizetype position = 0;
    while (true) {
        const qsizetype trouve = texte.indexOf(motif, position, Qt::CaseInsensitive);
        if (trouve < 0)
            break;
        resultat += echapper_html(QStringView(texte).mid(position, trouve - position));
        resultat += QStringLiteral("<span style='background:#ffe58a; color:#000;'>");
        resultat += echapper_html(QStringView(texte).mid(trouve, motif.size()));
        resultat += QStringLiteral("</span>");
        // Resuming after the whole match keeps matches from overlapping: "aa" in "aaa" marks the
        // first two letters only.
        position = trouve + motif.size();
    }
    // Adds what follows the last match, or the whole text when nothing matched.
    return resultat + echapper_html(QStringView(texte).mid(position));
}

QString _html_rubrique(const QString &titre, const QString &corps, const QString &motif)
{
    QStringList morceaux{QStringLiteral("<h2>") + echapper_html(titre) + QStringLiteral("</h2>")};
    // Tells whether a <ul> is waiting for its </ul>, so that consecutive bullets share one list.
    bool liste_ouverte = false;
    for (const QString &brute : lignes(corps)) {
        const QString ligne = nettoyer(brute);
        if (ligne.startsWith(u"- ") || ligne.startsWith(u"• ")) {
            if (!liste_ouverte)
                morceaux.append(QStringLiteral("<ul>"));
            liste_ouverte = true;
            // Both bullet markers are two characters long, hence mid(2); the "## " marker below
            // takes three.
            morceaux.append(QStringLiteral("<li>") + _surligner(ligne.mid(2), motif) + QStringLiteral("</li>"));
            continue;
        }
        // Any line that is not a bullet closes the list, even an empty one. Two groups of bullets
        // separated by a blank line therefore give two lists.
        if (liste_ouverte)
            morceaux.append(QStringLiteral("</ul>"));
        liste_ouverte = false;
        if (ligne.isEmpty())
            continue;
        if (ligne.startsWith(u"## "))
            morceaux.append(QStringLiteral("<h3>") + _surligner(ligne.mid(3), motif) + QStringLiteral("</h3>"));
        else
            morceaux.append(QStringLiteral("<p>") + _surligner(ligne, motif) + QStringLiteral("</p>"));
    }
    // A body that ends on a bullet has no later line to close its list.
    if (liste_ouverte)
        morceaux.append(QStringLiteral("</ul>"));
    return morceaux.join(u'\n');
}

int _rang_initial(const QList<Rubrique> &rubriques, const QString &module)
{
    const QString prefixe = module == u"tavustock" ? QStringLiteral("TavuStock") : QStringLiteral("TavuClient");
    for (qsizetype i = 0; i < rubriques.size(); ++i)
        if (rubriques[i].titre.startsWith(prefixe))
            return int(i);
    // Also returned for an empty list, where rank 0 does not exist; _afficher checks the range for
    // itself.
    return 0;
}

DialogueGuide::DialogueGuide(QWidget *parent, const QString &module)
    : QDialog(parent), _rubriques(app::guide_texte::rubriques())
{
    setWindowTitle(QStringLiteral("Guide de TavuGestion"));
    resize(980, 680);

    _recherche = new QLineEdit(this);
    _recherche->setPlaceholderText(
        QStringLiteral("Rechercher dans le guide (ex. impayé, inventaire, sauvegarde)…"));
    _recherche->setClearButtonEnabled(true);
    connect(_recherche, &QLineEdit::textChanged, this, garde([this] { _filtrer(); }));

    _resultat_recherche = new QLabel(this);
    _resultat_recherche->setStyleSheet(QStringLiteral("color: #888;"));

    // Le volet existe avant la liste : remplir la liste peut déjà changer la ligne courante
    _texte = new QTextBrowser(this);
    _texte->setOpenExternalLinks(false);

    _liste = new QListWidget(this);
    _liste->setMinimumWidth(240);
    // Connected before the list is filled, so _afficher can run during the filling; it needs
    // _recherche and _texte, both already created.
    connect(_liste, &QListWidget::currentRowChanged, this, garde([this](int rang) { _afficher(rang); }));
    for (const Rubrique &rubrique : _rubriques)
        _liste->addItem(rubrique.titre);

    auto *separateur = new QSplitter(Qt::Horizontal, this);
    separateur->addWidget(_liste);
    separateur->addWidget(_texte);
    // Extra width goes to the reading pane when the window grows.
    separateur->setStretchFactor(1, 1);
    separateur->setSizes({260, 720});

    auto *copier = new QPushButton(QStringLiteral("Copier tout le guide"), this);
    copier->setToolTip(QStringLiteral("Met tout le guide dans le presse-papiers (pour le coller ailleurs)."));
    connect(copier, &QPushButton::clicked, this, garde([this] { copier_tout(); }));
    auto *boutons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    boutons->button(QDialogButtonBox::Close)->setText(QStringLiteral("Fermer"));
    connect(boutons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *bas = new QHBoxLayout;
    bas->addWidget(copier);
    bas->addStretch();
    bas->addWidget(boutons);

    auto *disposition = new QVBoxLayout(this);
    disposition->addWidget(_recherche);
    disposition->addWidget(_resultat_recherche);
    disposition->addWidget(separateur, 1);
    disposition->addLayout(bas);

    auto *chercher = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_F), this);
    connect(chercher, &QShortcut::activated, this, garde([this] { _recherche->setFocus(Qt::ShortcutFocusReason); }));

    // Choosing the row emits the signal that draws the first page, so this comes after the list
    // has been filled and connected.
    _liste->setCurrentRow(_rang_initial(_rubriques, module));
}

QString DialogueGuide::_motif() const { return nettoyer(_recherche->text()); }

void DialogueGuide::_afficher(int rang)
{
    if (rang < 0 || rang >= _rubriques.size()) {
        _texte->clear();
        return;
    }
    const QString motif = _motif();
    const Rubrique &rubrique = _rubriques[rang];
    _texte->setHtml(_html_rubrique(rubrique.titre, rubrique.corps, motif));
    // La recherche du volet sélectionne et montre la première occurrence, titre compris
    if (!motif.isEmpty())
        _texte->find(motif);
}

void DialogueGuide::_filtrer()
{
    // The term is kept as typed for the result line, and in lower case for the comparison.
    const QString tel_quel = _motif();
    const QString terme = tel_quel.toLower();
    int visibles = 0;
    // Rank of the first section left visible, or -1 when none matches.
    int premiere = -1;
    for (qsizetype i = 0; i < _rubriques.size(); ++i) {
        const Rubrique &rubrique = _rubriques[i];
        const bool visible = terme.isEmpty() || rubrique.titre.toLower().contains(terme)
                             || rubrique.corps.toLower().contains(terme);
        _liste->item(int(i))->setHidden(!visible);
        if (visible) {
            ++visibles;
            if (premiere < 0)
                premiere = int(i);
        }
    }

    if (terme.isEmpty())
        _resultat_recherche->clear();
    else if (visibles > 0)
        _resultat_recherche->setText(QString::number(visibles) + QStringLiteral(" rubrique(s) parlent de « ")
                                     + tel_quel + QStringLiteral(" »."));
    else
        _resultat_recherche->setText(QStringLiteral("Aucune rubrique ne parle de « ") + tel_quel + QStringLiteral(" »."));

    // If the current row has been hidden, selecting the first visible one draws it through the
    // signal. With no visible row the pane is emptied, and the hidden row stays current. If the
    // row is still visible no signal would come, so it is redrawn by hand to update the
    // highlighting.
    const int courante = _liste->currentRow();
    if (courante < 0 || _liste->item(courante)->isHidden()) {
        if (premiere >= 0)
            _liste->setCurrentRow(premiere);
        else
            _texte->clear();
    } else {
        _afficher(courante);
    }
}

void DialogueGuide::copier_tout()
{
    // The text comes from guide_texte and not from the pane, so it carries no highlighting. The
    // confirmation takes the place of the search result until the term changes again.
    QGuiApplication::clipboard()->setText(app::guide_texte::en_markdown());
    _resultat_recherche->setText(QStringLiteral("Tout le guide est copié dans le presse-papiers."));
}

std::unique_ptr<DialogueGuide> ouvrir(QWidget *parent, const QString &module)
{
    // The dialog has a Qt parent and is also owned by the returned pointer, so the caller must
    // release it before that parent is destroyed. Its fields can still be read after closing.
    auto dialogue = std::make_unique<DialogueGuide>(parent, module);
    dialogue->exec();
    return dialogue;
}

} // namespace app::ui::guide
