/*
 * Shows a form with two name lists, previews what changing the first name into the second would
 * do, and performs the change once OK is pressed. Each edit in either list goes to _maj_apercu,
 * which asks articles_communs::apercu for the consequences and sets the OK button's label and
 * state. OK leads to appliquer, which reads both fields again and calls renommer_ou_fusionner, so
 * the preview itself is never what gets applied. The dialog closes as accepted only after that
 * call succeeds.
 */
#include "app/ui/dialogue_renommer_article.h"

#include "app/calculs.h"
#include "articles_communs.h"
#include "diagnostic.h"

#include <QComboBox>
#include <QCompleter>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace app::ui::dialogue_renommer_article {

namespace {

const QString AIDE = QStringLiteral(
    "Corrige un nom d'article PARTOUT : opérations déjà saisies, bons de livraison, tarifs, correspondance "
    "article/activité et TavuStock.<br>Si le nouveau nom existe déjà (même article importé deux fois avec deux "
    "écritures), les deux sont <b>fusionnés</b> : stock additionné, historique conservé.");

QString nombre(double valeur) { return app::calculs::formater_nombre(valeur); }

} // namespace

QComboBox *_combo(const QStringList &noms, bool editable)
{
    auto *combo = new QComboBox;
    combo->setEditable(editable);
    combo->setInsertPolicy(QComboBox::NoInsert);
    // The blank entry at index 0 lets a list start without an article chosen; _maj_apercu treats
    // that blank as nothing to do.
    combo->addItem(QString());
    combo->addItems(noms);
    // setEditable remplace le complètement : le régler après.
    if (QCompleter *completion = combo->completer()) {
        // Reached only when editable is true, since a non-editable combo has no completer. The
        // default completer matches the start of a name and completes inline; here typing "bois"
        // also brings up "Petit bois" in a popup.
        completion->setFilterMode(Qt::MatchContains);
        completion->setCompletionMode(QCompleter::PopupCompletion);
    }
    combo->setMinimumWidth(320);
    return combo;
}

DialogueRenommerArticle::DialogueRenommerArticle(QWidget *parent, const QString &article) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Renommer ou fusionner un article"));
    setMinimumWidth(560);
    const QStringList noms = articles_communs::lister_noms();

    auto *aide = new QLabel(AIDE);
    aide->setWordWrap(true);
    ancien = _combo(noms);
    // On an editable combo this writes the text directly, so a name passed by the caller shows
    // even when it is not in the list.
    ancien->setCurrentText(article);
    nouveau = _combo(noms);
    nouveau->setCurrentText(QString());
    apercu = new QLabel;
    apercu->setWordWrap(true);
    apercu->setMinimumHeight(70);

    auto *formulaire = new QFormLayout;
    formulaire->addRow(QStringLiteral("Article à corriger"), ancien);
    formulaire->addRow(QStringLiteral("Nouveau nom (ou article à garder)"), nouveau);

    boutons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    boutons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Annuler"));
    // OK runs appliquer instead of QDialog::accept, so that a refused change can leave the dialog
    // open with what was typed.
    connect(boutons, &QDialogButtonBox::accepted, this, diagnostic::garde([this] { appliquer(); }));
    connect(boutons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *disposition = new QVBoxLayout(this);
    disposition->addWidget(aide);
    disposition->addLayout(formulaire);
    disposition->addWidget(apercu);
    disposition->addWidget(boutons);

    // Both connections come after the initial texts are set and after apercu and boutons exist,
    // because _maj_apercu uses those two pointers. The direct call below then sets the starting
    // state.
    connect(ancien, &QComboBox::currentTextChanged, this, diagnostic::garde([this](const QString &) { _maj_apercu(); }));
    connect(nouveau, &QComboBox::currentTextChanged, this,
            diagnostic::garde([this](const QString &) { _maj_apercu(); }));
    _maj_apercu();
}

void DialogueRenommerArticle::_maj_apercu()
{
    const QString nom_ancien = ancien->currentText().trimmed();
    const QString nom_nouveau = nouveau->currentText().trimmed();
    QPushButton *ok = boutons->button(QDialogButtonBox::Ok);
    // Names are compared after trimming, so "Colle " against "Colle" counts as no change and
    // disables OK. The comparison is case-sensitive: "colle" to "Colle" goes through as a change.
    if (nom_ancien.isEmpty() || nom_nouveau.isEmpty() || nom_ancien == nom_nouveau) {
        apercu->setText(QString());
        ok->setText(QStringLiteral("Renommer"));
        ok->setEnabled(false);
        return;
    }
    const articles_communs::ApercuRenommage a = articles_communs::apercu(nom_ancien, nom_nouveau);
    // The count is inserted first, then both names in a single arg call, so a "%" sequence inside
    // one name is not taken for a placeholder of the other.
    QStringList lignes{QStringLiteral("• %1 opération(s) passeront de « %2 » à « %3 ».")
                           .arg(a.operations)
                           .arg(a.ancien, a.nouveau)};
    if (a.prix_speciaux != 0)
        lignes << QStringLiteral("• %1 prix spécial(aux) client suivront.").arg(a.prix_speciaux);
    if (a.fusion) {
        // The stock line needs both values; with 12 and 5 it reads 12 + 5 = 17. If either is
        // absent, the line is left out and the merge is still offered.
        if (a.stock_ancien && a.stock_nouveau)
            lignes << QStringLiteral("• Stock : %1 + %2 = %3, sous « %4 ».")
                          .arg(nombre(*a.stock_ancien), nombre(*a.stock_nouveau),
                               nombre(*a.stock_ancien + *a.stock_nouveau), a.nouveau);
        if (a.unites && a.unites->first != a.unites->second)
            lignes << QStringLiteral("⚠ Unités différentes (%1 / %2) : fusion impossible.")
                          .arg(a.unites->first, a.unites->second);
        // The heading is prepended last, so it ends up above the detail lines whichever of them
        // were added.
        lignes.prepend(QStringLiteral("<b>FUSION</b> : « %1 » existe déjà, « %2 » disparaîtra.").arg(a.nouveau, a.ancien));
        ok->setText(QStringLiteral("Fusionner"));
    } else {
        lignes.prepend(QStringLiteral("<b>RENOMMAGE</b>"));
        ok->setText(QStringLiteral("Renommer"));
    }
    // Même avec des unités différentes : le refus vient à l'application.
    ok->setEnabled(true);
    apercu->setText(lignes.join(QStringLiteral("<br>")));
}

void DialogueRenommerArticle::appliquer()
{
    const QString nom_ancien = ancien->currentText().trimmed();
    const QString nom_nouveau = nouveau->currentText().trimmed();
    articles_communs::ApercuRenommage r;
    // Declared outside the try block because the final message needs it. Its title, names and
    // count come from the result of the change, not from the earlier preview.
    try {
        r = articles_communs::renommer_ou_fusionner(nom_ancien, nom_nouveau);
    } catch (const articles_communs::ErreurArticle &e) {
        QMessageBox::warning(this, QStringLiteral("Impossible"), e.message());
        return;
    }
    QMessageBox::information(this, r.fusion ? QStringLiteral("Article fusionné") : QStringLiteral("Article renommé"),
                             QStringLiteral("« ") + r.ancien + QStringLiteral(" » → « ") + r.nouveau
                                 + QStringLiteral(" » : ") + QString::number(r.operations)
                                 + QStringLiteral(" opération(s) mise(s) à jour."));
    accept();
}

} // namespace app::ui::dialogue_renommer_article
