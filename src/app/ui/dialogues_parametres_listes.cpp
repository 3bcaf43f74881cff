// Fenêtre « Paramètres » : onglets Listes et Réseau.
#include "app/ui/dialogues.h"

#include "app/config.h"
#include "app/depot_listes.h"
#include "app/depot_parametres.h"
#include "app/ui/onglet_articles.h"
#include "app/ui/widgets.h"
#include "articles_communs.h"
#include "diagnostic.h"
#include "sauvegarde_commune.h"
#include "serveur_reseau.h"

#include <QComboBox>
#include <QDateTime>
#include <QDialog>
#include <QDir>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace app::ui::dialogues {

namespace {

// Handles the list and network tabs of the settings window. The list fields hold one value per
// line in plain text boxes, while articles are only counted here and are edited in a window of
// their own. On the network tab, the choice in mode_poste decides whether the user sees a field
// for the main workstation's address or the address of this one, looked up through the routing
// table and then through the machine name. Before a main workstation holding data becomes
// secondary, _confirmer_passage_en_secondaire() asks for a typed confirmation and calls for a
// backup.
QPlainTextEdit *liste(const QStringList &valeurs, const QString &aide)
{
    auto *champ = new QPlainTextEdit(valeurs.join(u'\n'));
    champ->setFixedHeight(90);
    champ->setToolTip(aide);
    return champ;
}

QGroupBox *groupe_liste(const QString &titre, QPlainTextEdit *champ, const QString &aide)
{
    auto *groupe = new QGroupBox(titre);
    auto *disposition = new QVBoxLayout(groupe);
    disposition->addWidget(champ);
    disposition->addWidget(_aide_parametres(aide));
    return groupe;
}

// Finds the local IPv4 address that would be used to reach sonde. Failures give an empty text: no
// socket, sonde not written as a dotted IPv4 address, or no route to it.
QString adresse_par_route(const QString &sonde, quint16 port)
{
    const int s = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (s < 0)
        return QString();
    QString adresse;
    sockaddr_in cible{};
    cible.sin_family = AF_INET;
    cible.sin_port = htons(port);
    // Un « connect » UDP choisit la route et l'interface sans rien envoyer.
    if (::inet_pton(AF_INET, sonde.toLatin1().constData(), &cible.sin_addr) == 1 &&
        ::connect(s, reinterpret_cast<sockaddr *>(&cible), sizeof cible) == 0) {
        // Once the socket is connected, the system has bound it to a local address, and
        // getsockname() reads that one back.
        sockaddr_in locale{};
        socklen_t taille = sizeof locale;
        char texte[INET_ADDRSTRLEN] = {};
        if (::getsockname(s, reinterpret_cast<sockaddr *>(&locale), &taille) == 0 &&
            ::inet_ntop(AF_INET, &locale.sin_addr, texte, sizeof texte))
            adresse = QString::fromLatin1(texte);
    }
    ::close(s);
    return adresse == QStringLiteral("0.0.0.0") ? QString() : adresse;
}

QString adresse_par_nom_de_machine()
{
    // The array starts zeroed and gethostname() is given one byte less, so the name ends in a zero
    // even if it is cut.
    char nom[256] = {};
    if (::gethostname(nom, sizeof nom - 1) != 0)
        return QString();
    addrinfo indices{};
    // Restricting the answer to IPv4 is what makes the cast to sockaddr_in below correct. Only the
    // first address of the list is used.
    indices.ai_family = AF_INET;
    addrinfo *resultats = nullptr;
    if (::getaddrinfo(nom, nullptr, &indices, &resultats) != 0 || !resultats)
        return QString();
    char texte[INET_ADDRSTRLEN] = {};
    const auto *adresse = reinterpret_cast<const sockaddr_in *>(resultats->ai_addr);
    // The text is written out before freeaddrinfo(), since adresse points into the list being
    // freed.
    const bool ok = ::inet_ntop(AF_INET, &adresse->sin_addr, texte, sizeof texte) != nullptr;
    ::freeaddrinfo(resultats);
    return ok ? QString::fromLatin1(texte) : QString();
}

const QString TEXTE_CONFIRMATION = QStringLiteral(
    "ATTENTION : ce poste est le POSTE PRINCIPAL et contient vos données.\n\nS'il se connecte à un autre poste :\n"
    "• les autres postes qui se connectent à lui ne le trouveront plus ;\n"
    "• ses données ne seront PAS mélangées avec celles de l'autre poste : la\n"
    "  synchronisation s'arrêtera et vous demandera quoi faire.\n\n"
    "Une sauvegarde complète sera faite avant le changement.\n\nPour confirmer, tapez CONFIRMER :");

} // namespace

// The route is asked first because a machine with several interfaces has several addresses, and
// the route names the one in use towards sonde. The machine name is resolved only when that yields
// nothing.
QString _adresse_reseau_locale(const QString &sonde, quint16 port)
{
    const QString par_route = adresse_par_route(sonde, port);
    return par_route.isEmpty() ? adresse_par_nom_de_machine() : par_route;
}

// --- Listes ---

void DialogueParametres::_construire_listes_champs()
{
    commerciaux = liste(depot::commerciaux(false), QStringLiteral("Un commercial par ligne."));
    activites = liste(depot::activites(false), QStringLiteral("Une activité par ligne."));
    types_livraison = liste(depot::types_livraison(false), QStringLiteral("Un type de livraison par ligne."));
    // Runs before the count below, so the number shown is read after any change the harmonisation
    // makes.
    try {
        articles_communs::harmoniser(false);
    } catch (const std::exception &e) {
        // La fenêtre s'ouvre quand même, avec la liste telle qu'elle est.
        diagnostic::_trace(QStringLiteral("harmonisation des articles en echec : ") + QString::fromUtf8(e.what()),
                           false);
    }
    const qsizetype nombre = depot::valeurs_liste(config::CATEGORIE_ARTICLE).size();
    texte_articles = new QLabel(
        QString::number(nombre) +
        QStringLiteral(" article(s). Les articles se créent, se modifient, s'archivent et se suppriment dans "
                       "l'onglet « Articles » (TavuClient et TavuStock) : nom, catégorie, stock de chaque source, "
                       "prix… Tout ce qui est changé là-bas s'applique partout."));
    texte_articles->setWordWrap(true);
    bouton_ouvrir_articles = new QPushButton(QStringLiteral("Ouvrir les articles…"));
    connect(bouton_ouvrir_articles, &QPushButton::clicked, this, &DialogueParametres::ouvrir_articles);
}

QWidget *DialogueParametres::_construire_page_listes()
{
    auto *cote_a_cote = new QHBoxLayout;
    cote_a_cote->addWidget(
        groupe_liste(QStringLiteral("Commerciaux"), commerciaux,
                     QStringLiteral("Un commercial par ligne. Il devient disponible dans la fiche client et dans les "
                                    "filtres du chiffre d'affaires.\nRetirer un nom de la liste ne détache pas les "
                                    "clients déjà affectés : il reste visible tant qu'un client y est rattaché.")),
        1);
    cote_a_cote->addWidget(
        groupe_liste(QStringLiteral("Activités"), activites,
                     QStringLiteral("Une activité par ligne. Elle devient disponible à la saisie d'une opération et "
                                    "dans le filtre du chiffre d'affaires.\nRetirer une activité de la liste ne "
                                    "détache pas les opérations déjà classées avec elle.")),
        1);
    cote_a_cote->addWidget(
        groupe_liste(QStringLiteral("Types de livraison"), types_livraison,
                     QStringLiteral("Un type par ligne (ex. Camion, CTM, Ghazala, Retrait sur place). Il est proposé "
                                    "dans « Type de livraison » d'une opération et d'un bon de livraison.\nRetirer un "
                                    "type ne modifie pas les opérations déjà saisies.")),
        1);

    auto *groupe_articles = new QGroupBox(QStringLiteral("Articles"));
    auto *disposition_articles = new QVBoxLayout(groupe_articles);
    disposition_articles->addWidget(texte_articles);
    auto *ligne_ouvrir = new QHBoxLayout;
    ligne_ouvrir->addWidget(bouton_ouvrir_articles);
    ligne_ouvrir->addStretch(1);
    disposition_articles->addLayout(ligne_ouvrir);
    return _page_parametres({cote_a_cote, groupe_articles});
}

// The window is modal and lives on the stack: exec() returns when it closes, and its children, the
// article tab included, are then destroyed with it.
void DialogueParametres::ouvrir_articles()
{
    QDialog fenetre(this);
    fenetre.setWindowTitle(QStringLiteral("Articles"));
    fenetre.resize(1150, 650);
    auto *disposition = new QVBoxLayout(&fenetre);
    disposition->addWidget(new onglet_articles::OngletArticles(&fenetre));
    auto *ligne = new QHBoxLayout;
    ligne->addStretch(1);
    auto *fermer = new QPushButton(QStringLiteral("Fermer"));
    connect(fermer, &QPushButton::clicked, &fenetre, &QDialog::accept);
    ligne->addWidget(fermer);
    disposition->addLayout(ligne);
    fenetre.exec();
}

// --- Réseau ---

void DialogueParametres::_construire_reseau_champs()
{
    mode_poste = new QComboBox;
    mode_poste->addItem(QStringLiteral("Ce poste héberge les données (principal)"), QStringLiteral("principal"));
    mode_poste->addItem(QStringLiteral("Ce poste se connecte à un autre poste (secondaire)"), QStringLiteral("secondaire"));
    const int index_mode = mode_poste->findData(depot::mode_poste());
    // An empty or unknown stored mode selects the first entry, the main workstation. For an empty
    // mode this agrees with _confirmer_passage_en_secondaire().
    mode_poste->setCurrentIndex(index_mode >= 0 ? index_mode : 0);
    mode_poste->setToolTip(QStringLiteral("« Principal » : ce poste garde les données, les autres s'y connectent. "
                                          "« Secondaire » : ce poste se connecte au poste principal du réseau local."));
    // Connected after the initial selection: the slot uses adresse_principal, which is created
    // just below, so an earlier signal would reach a pointer that is not set.
    connect(mode_poste, &QComboBox::currentIndexChanged, this,
            &DialogueParametres::_maj_visibilite_adresse_principal);
    adresse_principal = new QLineEdit(depot::adresse_poste_principal());
    adresse_principal->setPlaceholderText(QStringLiteral("ex. 192.168.1.50:8091"));
}

QWidget *DialogueParametres::_construire_page_reseau()
{
    auto *form_reseau = new QFormLayout;
    form_reseau->addRow(QStringLiteral("Ce poste"), mode_poste);
    form_reseau->addRow(QStringLiteral("Adresse du poste principal"), adresse_principal);
    // addRow() created this label itself, so it has to be fetched from the form to be hidden
    // together with its field.
    _label_adresse_principal = form_reseau->labelForField(adresse_principal);
    info_adresse_ce_poste = new QLabel;
    info_adresse_ce_poste->setWordWrap(true);
    info_adresse_ce_poste->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QWidget *page = _page_parametres(
        {_titre_section(QStringLiteral("Réseau local")),
         _aide_parametres(QStringLiteral("Un seul poste « principal » garde les données ; les autres postes "
                                         "(« secondaires ») s'y connectent avec son adresse.")),
         form_reseau, info_adresse_ce_poste});
    // Needs the label and info_adresse_ce_poste set above. It puts the page in the state matching
    // the initial mode, for which no selection signal was received.
    _maj_visibilite_adresse_principal();
    return page;
}

// Reads the choice in the box, not the stored mode, so the tab follows the selection before
// anything is saved.
void DialogueParametres::_maj_visibilite_adresse_principal()
{
    const bool secondaire = mode_poste->currentData().toString() == QStringLiteral("secondaire");
    adresse_principal->setVisible(secondaire);
    if (_label_adresse_principal)
        _label_adresse_principal->setVisible(secondaire);
    if (!info_adresse_ce_poste)
        return;
    if (secondaire) {
        info_adresse_ce_poste->setText(
            QStringLiteral("Saisissez l'adresse affichée dans Paramètres > Réseau sur le poste principal."));
        return;
    }
    // Looked up again each time main mode is shown, and skipped in secondary mode by the return
    // above.
    const QString ip = _adresse_reseau_locale();
    info_adresse_ce_poste->setText(
        ip.isEmpty() ? QStringLiteral("Adresse de ce poste introuvable (pas de réseau ?).")
                     : QStringLiteral("Adresse à saisir sur les autres postes : <b>%1:%2</b>")
                           .arg(ip)
                           .arg(serveur_reseau::PORT_DEFAUT));
}

// Returns true when the change may go ahead, including when there is nothing to confirm. It
// compares the stored mode with the one selected in the box, so it has to be called before the new
// mode is stored.
bool DialogueParametres::_confirmer_passage_en_secondaire()
{
    // Un mode enregistré vide compte pour « principal » : un poste qui a des
    // données est toujours protégé et sauvegardé.
    const QString enregistre = depot::mode_poste();
    if (enregistre != QStringLiteral("principal") && !enregistre.isEmpty())
        return true;
    if (mode_poste->currentData().toString() != QStringLiteral("secondaire"))
        return true;
    if (!depot::contient_des_donnees())
        return true;

    bool ok = false;
    const QString mot = QInputDialog::getText(this, QStringLiteral("Ce poste garde actuellement les données"),
                                              TEXTE_CONFIRMATION, QLineEdit::Normal, QString(), &ok);
    // Case and surrounding spaces are ignored: « confirmer » in lower case is accepted, while an
    // empty answer or the Cancel button refuses the change.
    if (!ok || mot.trimmed().toUpper() != QStringLiteral("CONFIRMER"))
        return false;

    const auto [joignable, message] = serveur_reseau::tester_adresse(adresse_principal->text().trimmed());
    // An unreachable main workstation does not block the change but needs a second agreement. When
    // it answers, the && stops at its first operand and no question is shown.
    if (!joignable &&
        !widgets::confirmer(this, QStringLiteral("Poste principal injoignable"),
                            message + QStringLiteral("\n\nChanger quand même ?"), true, false,
                            QStringLiteral("Changer quand même"), QStringLiteral("Annuler")))
        return false;

    // Placed after the last refusal, so a cancelled change leaves no archive behind. The time in
    // the name keeps archives apart: 14:05:09 on 2026-01-05 gives « 2026-01-05_14h0509 », the
    // quoted h being literal.
    sauvegarde_commune::creer(QDir(sauvegarde_commune::dossier())
                                  .filePath(QStringLiteral("tavu_avant_passage_secondaire_") +
                                            QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd_HH'h'mmss")) +
                                            QStringLiteral(".zip")));
    // Reached only when the change is agreed and creer() has returned, so a refused change does
    // not touch the known base.
    depot::definir_base_connue(depot::identifiant_base());
    return true;
}

} // namespace app::ui::dialogues
