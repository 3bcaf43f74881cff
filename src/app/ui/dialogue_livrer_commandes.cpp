/*
 * Lets the user pick what leaves now from a client's open documents, opens a delivery note filled
 * with those lines, then records the deliveries on the source documents. livrer drives the
 * sequence: choice dialog, editor, noter_livraisons, and giving up at either window returns before
 * anything is noted. In the dialog the quantity fields hold the truth; the checkboxes, the summary
 * and the OK button are derived from them by _recalculer. Signals are blocked wherever code sets a
 * checkbox to match, otherwise boxes and fields would keep driving each other.
 */
#include "app/ui/dialogue_livrer_commandes.h"

#include "app/calculs.h"
#include "app/dates.h"
#include "app/depot_clients.h"
#include "app/ui/dialogue_bon_livraison.h"
#include "app/ui/widgets.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QSet>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace app::ui::dialogue_livrer_commandes {

namespace {

// Tolerance for comparing quantities held as doubles: a remainder of 1e-12 left by a subtraction
// counts as nothing to deliver, and as a complete delivery rather than a partial one.
constexpr double SEUIL = 1e-9;

QString texte(const Enregistrement &e, const QString &cle) { return commun::texte_valeur(e.valeur(cle)); }

qint64 id_de(const Enregistrement &e) { return e.valeur(QStringLiteral("id")).toLongLong(); }

QPushButton *bouton(const QString &libelle)
{
    auto *b = new QPushButton(libelle);
    // In a QDialog an auto-default button is triggered by Enter, so confirming a typed quantity
    // with that key could otherwise press one of these buttons.
    b->setAutoDefault(false);
    return b;
}

QTableWidgetItem *cellule(const QString &libelle, bool droite)
{
    auto *item = new QTableWidgetItem(libelle);
    if (droite)
        item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return item;
}

// Adapter that gives the real delivery note dialog the small interface livrer needs. The dialog is
// a member, so its values stay readable after exec() returns and until the adapter is destroyed.
class VraiEditeur : public interne::EditeurBon {
public:
    VraiEditeur(QWidget *parent, qint64 client_id, const QList<pieces::LigneBonPreremplie> &lignes)
        : editeur_(parent, client_id, {}, {}, QStringLiteral("livraison"), lignes)
    {
    }
    int executer() override { return editeur_.exec(); }
    LivraisonsParOrigine livraisons_par_origine() const override { return editeur_.livraisons_par_origine(); }
    QString numero() const override { return editeur_.numero(); }
    std::optional<QString> date_iso() const override { return editeur_.date_iso(); }

private:
    dialogue_bon_livraison::DialogueBonLivraison editeur_;
};

} // namespace

namespace interne {

// livrer goes through these two variables instead of building the editor or calling exec() itself,
// so a test can swap in a version that opens no window. Both must hold a callable: invoking an
// empty std::function throws.
std::function<std::unique_ptr<EditeurBon>(QWidget *, qint64, const QList<pieces::LigneBonPreremplie> &)>
    _creer_editeur = [](QWidget *parent, qint64 client_id, const QList<pieces::LigneBonPreremplie> &lignes) {
        return std::unique_ptr<EditeurBon>(new VraiEditeur(parent, client_id, lignes));
    };
std::function<int(DialogueLivrerCommandes &)> _executer_choix = [](DialogueLivrerCommandes &d) { return d.exec(); };

} // namespace interne

widgets::ChampDecimal *_quantite(double maximum)
{
    auto *champ = new widgets::ChampDecimal;
    champ->setLocale(QLocale(QLocale::French, QLocale::France));
    // The maximum is raised to 0 when negative, so the range stays valid. The spin box then clamps
    // by itself: no value above the maximum can be typed or set.
    champ->setRange(0.0, std::max(0.0, maximum));
    champ->setDecimals(2);
    champ->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return champ;
}

// --- Dialogue de choix ---

DialogueLivrerCommandes::DialogueLivrerCommandes(QWidget *parent, qint64 client, const QList<qint64> &preselection)
    : QDialog(parent), client_id(client)
{
    // The client may not be found; the title then simply ends after the dash.
    const auto fiche = depot::obtenir_client(client_id);
    setWindowTitle(QStringLiteral("Livrer des bons de commande — ") +
                   (fiche ? texte(*fiche, QStringLiteral("nom")) : QString()));
    _documents = pieces::a_livrer(client_id);
    // A set, because membership is tested for each document and again for each line.
    const QSet<qint64> choisis(preselection.begin(), preselection.end());

    auto *aide = new QLabel(QStringLiteral(
        "Cochez les documents à livrer. Dans « À livrer », indiquez ce qui part maintenant : tout le reste (livraison "
        "complète) ou moins (livraison partielle — le reste restera à livrer). Plusieurs bons de commande cochés = un "
        "seul bon de livraison."));
    aide->setWordWrap(true);
    aide->setProperty("role", QStringLiteral("aide"));

    auto *cases = new QVBoxLayout;
    for (const Enregistrement &p : _documents) {
        const QString genre = texte(p, QStringLiteral("genre"));
        auto *c = new QCheckBox(pieces::GENRES.valeur(genre, genre) + QStringLiteral(" n° ") +
                                texte(p, QStringLiteral("numero")) + QStringLiteral(" du ") +
                                dates::vers_affichage(p.valeur(QStringLiteral("date_piece"))) + QStringLiteral(" — ") +
                                texte(p, QStringLiteral("statut")) + QStringLiteral(" — reste ") +
                                calculs::formater_nombre(pieces::reste_a_livrer(p)));
        // Ticked before the signal is connected: _document_coche would otherwise run while
        // _lignes, resume and bouton_ok are not filled yet.
        c->setChecked(choisis.contains(id_de(p)));
        // The slot captures the id by value, since the loop reference p does not outlive the
        // constructor.
        const qint64 id = id_de(p);
        connect(c, &QCheckBox::toggled, this, [this, id](bool coche) { _document_coche(id, coche); });
        _cases.insert(id, c);
        cases->addWidget(c);
    }
    if (_documents.isEmpty())
        cases->addWidget(new QLabel(QStringLiteral("Aucun devis ni bon de commande à livrer pour ce client.")));

    tableau = new QTableWidget(0, 6);
    tableau->setHorizontalHeaderLabels({QStringLiteral("Document"), QStringLiteral("Article"), QStringLiteral("Commandé"),
                                        QStringLiteral("Déjà livré"), QStringLiteral("Reste"), QStringLiteral("À livrer")});
    tableau->verticalHeader()->setVisible(false);
    tableau->verticalHeader()->setDefaultSectionSize(36);
    tableau->setSelectionMode(QAbstractItemView::NoSelection);
    tableau->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tableau->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    tableau->horizontalHeader()->setSectionResizeMode(COL_ARTICLE, QHeaderView::Stretch);
    // A fixed section keeps the width of 130 set below; a column resized to its contents would
    // ignore it.
    tableau->horizontalHeader()->setSectionResizeMode(COL_A_LIVRER, QHeaderView::Fixed);
    tableau->setColumnWidth(COL_A_LIVRER, 130);

    for (const Enregistrement &p : _documents) {
        const QList<Enregistrement> lignes = pieces::lignes_de(p);
        for (int index = 0; index < lignes.size(); ++index) {
            const Enregistrement &ligne = lignes[index];
            const double reste = pieces::reste_ligne(ligne);
            if (reste <= SEUIL)
                continue;
            const int r = tableau->rowCount();
            tableau->insertRow(r);
            tableau->setItem(r, COL_DOC, cellule(texte(p, QStringLiteral("numero")), false));
            tableau->setItem(r, COL_ARTICLE, cellule(texte(ligne, QStringLiteral("article")), false));
            tableau->setItem(r, COL_COMMANDE, cellule(calculs::formater_nombre(ligne.valeur(QStringLiteral("quantite"))), true));
            tableau->setItem(r, COL_LIVRE,
                             cellule(calculs::formater_nombre(calculs::nombre(ligne.valeur(QStringLiteral("livre")))), true));
            tableau->setItem(r, COL_RESTE, cellule(calculs::formater_nombre(reste), true));
            widgets::ChampDecimal *champ = _quantite(reste);
            // The initial value is set before connecting valueChanged, because _recalculer uses
            // resume and bouton_ok, both still null at this point.
            champ->setValue(choisis.contains(id_de(p)) ? reste : 0.0);
            connect(champ, &QDoubleSpinBox::valueChanged, this, [this] { _recalculer(); });
            tableau->setCellWidget(r, COL_A_LIVRER, champ);
            _lignes.append({p, index, reste, champ});
        }
    }

    bouton_tout = bouton(QStringLiteral("Tout livrer"));
    connect(bouton_tout, &QPushButton::clicked, this, [this] { _tout(true); });
    bouton_rien = bouton(QStringLiteral("Tout mettre à zéro"));
    connect(bouton_rien, &QPushButton::clicked, this, [this] { _tout(false); });
    bouton_annuler = bouton(QStringLiteral("Annuler"));
    connect(bouton_annuler, &QPushButton::clicked, this, &QDialog::reject);
    bouton_ok = bouton(QStringLiteral("Préparer le bon de livraison"));
    bouton_ok->setProperty("role", QStringLiteral("primaire"));
    connect(bouton_ok, &QPushButton::clicked, this, &DialogueLivrerCommandes::_valider);
    resume = new QLabel;
    resume->setStyleSheet(QStringLiteral("font-weight: 600;"));

    auto *disposition = new QVBoxLayout(this);
    disposition->addWidget(aide);
    disposition->addLayout(cases);
    disposition->addWidget(tableau, 1);
    auto *rangee = new QHBoxLayout;
    rangee->addWidget(bouton_tout);
    rangee->addWidget(bouton_rien);
    rangee->addStretch();
    rangee->addWidget(resume);
    disposition->addLayout(rangee);
    auto *bas = new QHBoxLayout;
    bas->addStretch();
    bas->addWidget(bouton_annuler);
    bas->addWidget(bouton_ok);
    disposition->addLayout(bas);
    resize(900, 560);
    // First real computation, once all the widgets exist: it sets the summary and the OK button,
    // and unticks a preselected document that has no line left to deliver.
    _recalculer();
}

// Ticking a document fills its lines with their full remainder, unticking sets them to 0. Each
// setValue that changes a field already runs _recalculer. While a three-line document is being
// unticked, its box is therefore ticked again as long as one line is above 0, and settles on the
// last one.
void DialogueLivrerCommandes::_document_coche(qint64 piece_id, bool coche)
{
    for (const LigneALivrer &l : _lignes)
        if (id_de(l.piece) == piece_id)
            l.champ->setValue(coche ? l.reste : 0.0);
    // Needed when no field changed, for instance for a document without rows: the box the user has
    // just ticked is put back in line with the quantities.
    _recalculer();
}

void DialogueLivrerCommandes::_tout(bool tout)
{
    for (QCheckBox *c : std::as_const(_cases)) {
        // Without the blocker, each box would call _document_coche and the fields would be set
        // twice.
        const QSignalBlocker bloque(c);
        c->setChecked(tout);
    }
    for (const LigneALivrer &l : _lignes)
        l.champ->setValue(tout ? l.reste : 0.0);
    _recalculer();
}

// Rebuilds all derived state from the quantity fields. With remainders 5, 3 and 10 over two
// documents and quantities 5, 3 and 4, it shows « 3 ligne(s), 2 document(s) — livraison partielle
// ».
void DialogueLivrerCommandes::_recalculer()
{
    int lignes = 0;
    QSet<qint64> documents;
    bool partielle = false;
    for (const LigneALivrer &l : _lignes) {
        const double valeur = l.champ->value();
        if (valeur > 0.0) {
            ++lignes;
            documents.insert(id_de(l.piece));
        }
        // Only a line that leaves in part makes the delivery partial: 4 out of 10 does, a line
        // left at 0 does not.
        if (valeur > 0.0 && valeur < l.reste - SEUIL)
            partielle = true;
    }
    for (auto it = _cases.cbegin(); it != _cases.cend(); ++it) {
        // This tick reflects the quantities and is not a user action. Unblocked, typing 4 out of
        // 10 would tick the box, and _document_coche would overwrite the 4 with 10.
        const QSignalBlocker bloque(it.value());
        it.value()->setChecked(documents.contains(it.key()));
    }
    resume->setText(QStringLiteral("%1 ligne(s), %2 document(s)").arg(lignes).arg(documents.size()) +
                    (partielle ? QStringLiteral(" — livraison partielle") : QString()));
    bouton_ok->setEnabled(lignes > 0);
}

QList<std::pair<Enregistrement, pieces::QuantitesParLigne>> DialogueLivrerCommandes::choix() const
{
    QList<std::pair<Enregistrement, pieces::QuantitesParLigne>> resultat;
    // ordre runs parallel to resultat: the position of an id here is the position of its document
    // there, so both must be appended together.
    QList<qint64> ordre;
    for (const LigneALivrer &l : _lignes) {
        const double valeur = l.champ->value();
        if (valeur <= 0.0)
            continue;
        const qint64 id = id_de(l.piece);
        qsizetype place = ordre.indexOf(id);
        if (place < 0) {
            ordre.append(id);
            resultat.append({l.piece, {}});
            place = resultat.size() - 1;
        }
        resultat[place].second.append({Valeur(qint64(l.index)), Valeur(valeur)});
    }
    return resultat;
}

void DialogueLivrerCommandes::_valider()
{
    // The OK button is already off when nothing is chosen; this check also covers a direct call to
    // the method.
    if (choix().isEmpty()) {
        QMessageBox::information(this, QStringLiteral("Rien à livrer"),
                                 QStringLiteral("Indiquez au moins une quantité à livrer."));
        return;
    }
    accept();
}

// --- Déroulé, enregistrement et résumé ---

std::optional<ResumeLivraison> livrer(QWidget *parent, qint64 client_id, const QList<qint64> &preselection)
{
    // Tested before the dialog is built, so the user gets a message instead of an empty choice.
    if (pieces::a_livrer(client_id).isEmpty()) {
        QMessageBox::information(parent, QStringLiteral("Rien à livrer"),
                                 QStringLiteral("Ce client n'a aucun devis ni bon de commande avec quelque chose à "
                                                "livrer."));
        return std::nullopt;
    }
    DialogueLivrerCommandes dialogue(parent, client_id, preselection);
    if (interne::_executer_choix(dialogue) != QDialog::Accepted)
        return std::nullopt;
    const QList<pieces::LigneBonPreremplie> lignes = pieces::lignes_pour_livraison(dialogue.choix());
    const std::unique_ptr<interne::EditeurBon> editeur = interne::_creer_editeur(parent, client_id, lignes);
    if (editeur->executer() != QDialog::Accepted)
        return std::nullopt;
    // The quantities recorded are those reported by the editor after it was accepted, not those of
    // the choice dialog, which only served to fill it in. A missing date is passed on as an empty
    // string.
    return noter_livraisons(editeur->livraisons_par_origine(), editeur->numero(),
                            editeur->date_iso().value_or(QString()));
}

ResumeLivraison noter_livraisons(const LivraisonsParOrigine &par_origine, const QString &numero_bl,
                                 const QString &date_iso)
{
    ResumeLivraison resume{numero_bl, {}};
    // std::map iterates by ascending id, which sets the order in which deliveries are saved and
    // then listed in the summary.
    for (const auto &[piece_id, quantites] : par_origine) {
        const auto piece = pieces::obtenir(piece_id);
        // A document that can no longer be found is skipped and does not appear in the summary;
        // the others are still recorded.
        if (!piece)
            continue;
        resume.documents.definir(texte(*piece, QStringLiteral("numero")),
                                 pieces::enregistrer_livraison(piece_id, quantites, numero_bl, date_iso));
    }
    return resume;
}

QString message_resume(const ResumeLivraison &resume)
{
    QStringList lignes{QStringLiteral("Bon de livraison n° ") + resume.numero_bl + QStringLiteral(" enregistré.")};
    for (const auto &[numero, etat] : resume.documents) {
        QString ligne = QStringLiteral("• ") + numero + QStringLiteral(" : ") + etat.statut;
        // The remainder is shown only above the tolerance, so a complete delivery gives just the
        // number and the status.
        if (etat.reste > SEUIL)
            ligne += QStringLiteral(" — reste à livrer ") + calculs::formater_nombre(etat.reste);
        lignes << ligne;
    }
    lignes << QString() << QStringLiteral("Le solde du client et le stock sont à jour.");
    return lignes.join(QLatin1Char('\n'));
}

} // namespace app::ui::dialogue_livrer_commandes
