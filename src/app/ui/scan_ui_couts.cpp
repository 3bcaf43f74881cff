// Coût des lectures dans la fenêtre « Scan par téléphone ».
#include "app/ui/scan_ui.h"

#include "app/scan.h"
#include "app/ui/scan_ui_interne.h"
#include "app/ui/widgets.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

namespace app::ui::scan_ui {

// Provisoire : le registre des coûts des lectures (app::scan) n'est pas encore
// là ; ces remplaçants ont sa forme et rendent un registre vide.
namespace couts_provisoires {

struct Bilan {
    qint64 scans = 0;
    qint64 relectures = 0;
    double usd = 0.0;
    double dh = 0.0;
    double moyen_usd = 0.0;
};
struct ResumeCouts {
    Bilan aujourdhui, mois, mois_dernier, total;
};
double taux_dh() { return 10.0; }
double plafond_dh() { return 0.0; }
void definir_reglages_cout(double, double) {}
ResumeCouts resume_couts() { return {}; }
QString formater_usd(double usd) { return QString::number(usd, 'f', 4) + QStringLiteral(" $"); }
QString formater_dh(double dh) { return QString::number(dh, 'f', 2) + QStringLiteral(" DH"); }

} // namespace couts_provisoires

namespace couts = couts_provisoires;

namespace {

const QList<std::pair<QString, QString>> PERIODES = {
    {QStringLiteral("aujourdhui"), QStringLiteral("Aujourd'hui")},
    {QStringLiteral("mois"), QStringLiteral("Ce mois-ci")},
    {QStringLiteral("mois_dernier"), QStringLiteral("Mois dernier")},
    {QStringLiteral("total"), QStringLiteral("Depuis le début")},
};

const couts::Bilan &bilan_de(const couts::ResumeCouts &resume, const QString &cle)
{
    if (cle == u"aujourdhui")
        return resume.aujourdhui;
    if (cle == u"mois")
        return resume.mois;
    if (cle == u"mois_dernier")
        return resume.mois_dernier;
    return resume.total;
}

} // namespace

QWidget *DialogueScanTelephone::_construire_cout()
{
    auto *cadre = new QWidget;
    auto *grille = new QGridLayout(cadre);
    grille->setContentsMargins(0, 0, 0, 0);
    grille->setHorizontalSpacing(18);
    auto *titre = new QLabel(
        QStringLiteral("<b>Coût des scans</b> (lectures faites sur votre clé Anthropic, reçues sur ce poste)"));
    titre->setTextFormat(Qt::RichText);
    grille->addWidget(titre, 0, 0, 1, 4);
    etiquettes_cout.clear();
    int rang = 1;
    for (const auto &[cle, libelle] : PERIODES) {
        grille->addWidget(new QLabel(libelle), rang, 0);
        auto *valeur = new QLabel;
        valeur->setTextInteractionFlags(Qt::TextSelectableByMouse);
        if (cle == u"mois")
            valeur->setStyleSheet(QStringLiteral("font-weight: 600;"));
        grille->addWidget(valeur, rang, 1, 1, 3);
        etiquettes_cout.append({cle, valeur});
        ++rang;
    }
    const QString texte_2 = _jeton("texte_2");
    etiquette_moyenne = new QLabel;
    etiquette_moyenne->setStyleSheet(QStringLiteral("color: ") + texte_2 + u';');
    grille->addWidget(etiquette_moyenne, 5, 0, 1, 4);

    champ_taux = new widgets::ChampDecimal;
    champ_taux->setRange(0.01, 1000);
    champ_taux->setValue(couts::taux_dh());
    champ_taux->setSuffix(QStringLiteral(" DH"));
    champ_taux->setToolTip(QStringLiteral("Pour convertir le coût en dirhams (votre carte est débitée en dollars)."));
    champ_plafond = new widgets::ChampDecimal;
    champ_plafond->setRange(0, 9999999);
    champ_plafond->setValue(couts::plafond_dh());
    champ_plafond->setSuffix(QStringLiteral(" DH"));
    champ_plafond->setToolTip(QStringLiteral("Un message prévient (une fois par mois) quand le coût du mois dépasse "
                                             "ce montant. 0 = pas de plafond."));
    grille->addWidget(new QLabel(QStringLiteral("1 $ =")), 6, 0);
    grille->addWidget(champ_taux, 6, 1);
    grille->addWidget(new QLabel(QStringLiteral("Prévenir au-delà de (par mois)")), 6, 2);
    grille->addWidget(champ_plafond, 6, 3);

    bouton_detail = new QPushButton(QStringLiteral("Voir le détail…"));
    connect(bouton_detail, &QPushButton::clicked, this, [this] {
        DialogueCoutsScans detail(this);
        detail.exec();
    });
    grille->addWidget(bouton_detail, 7, 3);
    auto *note = new QLabel(QStringLiteral(
        "Estimation d'après les tarifs Anthropic : lecture Claude Haiku 5.5 (0,10 $ / 0,50 $ par million de jetons), "
        "relecture Claude Sonnet 5.5 en cas de doute (2 $ / 10 $). Le montant exact facturé est sur la console "
        "Anthropic. Un scan ignoré est quand même compté : la lecture a eu lieu."));
    note->setWordWrap(true);
    note->setStyleSheet(QStringLiteral("font-size: 9pt; color: ") + texte_2 + u';');
    grille->addWidget(note, 8, 0, 1, 4);
    grille->setColumnStretch(1, 1);
    _actualiser_cout();
    return cadre;
}

void DialogueScanTelephone::_actualiser_cout()
{
    couts::ResumeCouts resume;
    try {
        resume = couts::resume_couts();
    } catch (const std::exception &) {
        // Registre illisible : le panneau garde ses textes, la fenêtre reste utilisable.
        return;
    }
    for (const auto &[cle, etiquette] : etiquettes_cout) {
        const couts::Bilan &bilan = bilan_de(resume, cle);
        if (bilan.scans == 0) {
            etiquette->setText(QStringLiteral("aucun scan"));
            continue;
        }
        QString texte = QString::number(bilan.scans) + QStringLiteral(" scan(s) — ") + couts::formater_usd(bilan.usd)
                        + QStringLiteral(" (≈ ") + couts::formater_dh(bilan.dh) + u')';
        if (bilan.relectures != 0)
            texte += QStringLiteral(" — dont ") + QString::number(bilan.relectures) + QStringLiteral(" relecture(s)");
        etiquette->setText(texte);
    }
    if (resume.total.scans == 0)
        etiquette_moyenne->setText(QStringLiteral("Le compteur démarre au premier scan reçu avec cette version."));
    else
        etiquette_moyenne->setText(QStringLiteral("Coût moyen d'un scan : ") + couts::formater_usd(resume.total.moyen_usd)
                                   + QStringLiteral(" (≈ ") + couts::formater_dh(resume.total.moyen_usd * couts::taux_dh())
                                   + QStringLiteral(")."));
}

void DialogueScanTelephone::_enregistrer_cout()
{
    couts::definir_reglages_cout(champ_taux->value(), champ_plafond->value());
}

DialogueCoutsScans::DialogueCoutsScans(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Coût des scans — détail"));
}

} // namespace app::ui::scan_ui
