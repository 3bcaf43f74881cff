// Boîte à outils commune aux écrans des deux applications
#pragma once

#include <QCalendarWidget>
#include <QColor>
#include <QDate>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QFrame>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QList>
#include <QPointer>
#include <QPushButton>
#include <QString>
#include <QStringList>
#include <QStyledItemDelegate>
#include <QTableWidgetItem>
#include <QVariant>

#include "app/depot_cloture.h"

#include <functional>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

class QAction;
class QButtonGroup;
class QComboBox;
class QLabel;
class QRadioButton;
class QTableView;
class QTableWidget;
class QToolButton;

namespace app::ui::widgets {

// ---------------------------------------------------------------------------
// Rangée souple : une rangée horizontale qui passe à la ligne quand la place manque
// ---------------------------------------------------------------------------

class RangeeSouple : public QLayout {
    Q_OBJECT
public:
    explicit RangeeSouple(QWidget *parent = nullptr, int espacement = 8);
    ~RangeeSouple() override;

    // Vocabulaire de QHBoxLayout : facteurs d'étirement et alignements ignorés
    void addWidget(QWidget *widget, int facteur = 0, Qt::Alignment alignement = {});
    void insertWidget(int index, QWidget *widget, int facteur = 0, Qt::Alignment alignement = {});
    // La sous-disposition est posée sur un conteneur placé d'un seul bloc
    void addLayout(QLayout *sous_disposition, int _facteur = 0);
    // Un étirement ne laisse qu'un petit écart fixe de 18 px
    void addStretch(int _facteur = 0);
    void addSpacing(int taille);

    void addItem(QLayoutItem *element) override;
    int count() const override;
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;
    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int largeur) const override;
    void setGeometry(const QRect &rect) override;
    // Taille de la rangée tenue sur une seule ligne
    QSize sizeHint() const override;
    // Le plus grand minimum des éléments : la rangée se rétrécit jusqu'à son élément le plus large
    QSize minimumSize() const override;

private:
    QList<QLayoutItem *> _visibles() const;
    // Range les éléments ligne par ligne dans rect ; rend la hauteur utilisée
    int _disposer(const QRect &rect, bool simuler) const;

    QList<QLayoutItem *> _elements;
    int _esp;
};

// ---------------------------------------------------------------------------
// Carte chiffre : un titre, une valeur en gros, une ligne de détail facultative
// ---------------------------------------------------------------------------

class CarteChiffre : public QFrame {
    Q_OBJECT
public:
    explicit CarteChiffre(const QString &titre, const QString &aide = {}, QWidget *parent = nullptr);

    // detail absent : la ligne de détail reste telle quelle ; vide : elle est masquée
    void definir(const QString &texte, const std::optional<QString> &detail = std::nullopt,
                 const std::optional<QString> &couleur_texte = std::nullopt);

    QLabel *titre;
    QLabel *valeur;
    QLabel *detail;
};

// ---------------------------------------------------------------------------
// Boîtes de question
// ---------------------------------------------------------------------------

// Question oui/non ; vrai seulement pour le bouton « oui ». Avec case_a_cocher, l'état de la
// case est lu puis réécrit sous "cochee" dans etat_case (nullptr : ni lu ni écrit).
bool confirmer(QWidget *parent, const QString &titre, const QString &message,
               bool avertissement = false, bool defaut_oui = false,
               const QString &oui = QStringLiteral("Oui"), const QString &non = QStringLiteral("Non"),
               const QString &case_a_cocher = {}, QVariantMap *etat_case = nullptr);

// Un bouton par choix ; le dernier répond à Échap. Rend l'indice du bouton cliqué, ou -1.
// defaut négatif compte depuis la fin. Liste vide ou defaut hors liste : std::invalid_argument.
int choisir(QWidget *parent, const QString &titre, const QString &message,
            const QStringList &choix, int defaut = 0);

// ---------------------------------------------------------------------------
// Garde des mois clôturés
// ---------------------------------------------------------------------------

// Boîte « Période clôturée » montrant le texte du refus, sur l'écran
void _avertir_periode_cloturee(QWidget *ecran, const app::depot::PeriodeCloturee &refus);

// Appelle action(ecran, args...). Un refus PeriodeCloturee devient un avertissement sur
// l'écran et l'appel ne rend rien (std::nullopt, ou false pour une action sans résultat) ;
// toute autre exception passe telle quelle.
template <typename Ecran, typename Action, typename... Args>
auto garde_cloture(Ecran *ecran, Action &&action, Args &&...args)
{
    using Resultat = std::invoke_result_t<Action, Ecran *, Args...>;
    if constexpr (std::is_void_v<Resultat>) {
        try {
            std::invoke(std::forward<Action>(action), ecran, std::forward<Args>(args)...);
            return true;
        } catch (const app::depot::PeriodeCloturee &refus) {
            _avertir_periode_cloturee(ecran, refus);
            return false;
        }
    } else {
        using Valeur = std::remove_cvref_t<Resultat>;
        try {
            return std::optional<Valeur>(
                std::invoke(std::forward<Action>(action), ecran, std::forward<Args>(args)...));
        } catch (const app::depot::PeriodeCloturee &refus) {
            _avertir_periode_cloturee(ecran, refus);
            return std::optional<Valeur>();
        }
    }
}

// Forme enveloppe : rend l'action gardée, à appeler avec l'écran puis les mêmes arguments
template <typename Action>
auto garde_cloture(Action action)
{
    return [action](auto *ecran, auto &&...args) {
        return garde_cloture(ecran, action, std::forward<decltype(args)>(args)...);
    };
}

// ---------------------------------------------------------------------------
// Bouton « Plus » et menu contextuel
// ---------------------------------------------------------------------------

// Élément du menu : un bouton de l'écran (gardé), un texte avec sa fonction, ou un séparateur
using ActionMenu = std::pair<QString, std::function<void()>>;
using ElementMenu = std::variant<QPointer<QPushButton>, ActionMenu, std::monostate>;
inline constexpr std::monostate SEPARATEUR{};

// Bouton qui rassemble les actions secondaires de l'écran (boutons masqués) dans un menu
// reconstruit à chaque ouverture
class BoutonPlus : public QPushButton {
    Q_OBJECT
public:
    explicit BoutonPlus(const std::vector<ElementMenu> &elements,
                        const QString &texte = QStringLiteral("Plus"), QWidget *parent = nullptr);

protected:
    // Reconstruit le menu à partir des éléments
    virtual void _remplir();
    void _remplir_avec(const std::vector<ElementMenu> &elements);

    std::vector<ElementMenu> _elements;
    QMenu *_menu;
};

// Bouton de menu qui ne montre que les boutons proposés pour la sélection en cours,
// et n'est visible que s'il en propose au moins un
class MenuContextuel : public BoutonPlus {
    Q_OBJECT
public:
    MenuContextuel(const std::vector<ElementMenu> &elements, const QString &texte,
                   QWidget *parent = nullptr);

    // Tous les boutons de la liste, proposés ou non (les boutons détruits en moins)
    QList<QPushButton *> boutons() const;
    // Montre le bouton de menu si l'un de ses boutons est proposé, le masque sinon
    void actualiser();

    // Marque le bouton comme proposé ou non ; l'affichage attend actualiser()
    static void proposer_si(QPushButton *bouton, bool condition);
    static bool est_propose(const QPushButton *bouton);

protected:
    void _remplir() override;
};

// Montre le bouton quand la condition tient, le masque sinon
void montrer_si(QWidget *bouton, bool condition);

// ---------------------------------------------------------------------------
// Champ décimal : montants, prix, quantités et taux
// ---------------------------------------------------------------------------

// Toujours deux décimales à la française ; la virgule et le point valent séparateur ;
// un champ à zéro se vide quand on y entre
class ChampDecimal : public QDoubleSpinBox {
    Q_OBJECT
public:
    explicit ChampDecimal(QWidget *parent = nullptr);

    // Le nombre demandé est ignoré : toujours 2
    void setDecimals(int _nombre);

    QValidator::State validate(QString &texte, int &position) const override;
    double valueFromText(const QString &texte) const override;
    void fixup(QString &texte) const override;

protected:
    void focusInEvent(QFocusEvent *evenement) override;
    void focusOutEvent(QFocusEvent *evenement) override;

private:
    static QString _virgule(const QString &texte);
    // Partie nombre du texte, sans préfixe ni suffixe
    QString _nettoyer(const QString &texte) const;
    bool _a_des_affixes() const;
    void _vider_si_toujours_zero();
};

// ---------------------------------------------------------------------------
// Calendrier du mois, commun à tous les champs de date
// ---------------------------------------------------------------------------

// Calendrier qui ne montre que les jours du mois affiché : les autres cases restent
// blanches et ne réagissent pas
class CalendrierMois : public QCalendarWidget {
    Q_OBJECT
public:
    explicit CalendrierMois(QWidget *parent = nullptr);

    // Date peinte dans une case de la grille ; rien pour l'en-tête et hors des 7 colonnes
    std::optional<QDate> _date_de_la_case(const QModelIndex &index) const;

    bool eventFilter(QObject *objet, QEvent *evenement) override;

protected:
    void paintCell(QPainter *peintre, const QRect &rect, QDate date) const override;

private:
    bool _hors_du_mois(QDate date) const;

    QPointer<QTableView> _vue;
    QPointer<QWidget> _viewport;
};

// Menu surgissant du calendrier : chiffres, séparateurs, Retour arrière et Suppr le ferment
// et passent au champ de saisie
class _MenuCalendrier : public QMenu {
    Q_OBJECT
public:
    explicit _MenuCalendrier(QWidget *champ, QWidget *parent = nullptr);

    QPointer<CalendrierMois> _calendrier;

    // Suit aussi la frappe dans la grille des jours, qui a le focus dès que la souris la survole
    bool eventFilter(QObject *objet, QEvent *evenement) override;

protected:
    void keyPressEvent(QKeyEvent *evenement) override;

private:
    // Vrai quand la touche est passée au champ (le menu est alors fermé)
    bool _transmettre(QKeyEvent *evenement);

    QPointer<QWidget> _champ;
};

// Montre le calendrier sous l'ancre, la date valeur_iso ("yyyy-MM-dd") choisie, aujourd'hui
// sinon ; choisi reçoit la date cliquée du mois affiché. Attend la fermeture, sauf sur la
// plateforme « offscreen » où l'appel rend la main aussitôt.
_MenuCalendrier *ouvrir_calendrier(QWidget *ancre, const QString &valeur_iso,
                                   std::function<void(const QString &)> choisi,
                                   QWidget *champ_clavier = nullptr);

// ---------------------------------------------------------------------------
// Ligne de date : JJ/MM/AAAA tapé avec barres automatiques, calendrier commun
// ---------------------------------------------------------------------------

class LigneDate : public QLineEdit {
    Q_OBJECT
public:
    explicit LigneDate(QWidget *parent = nullptr, bool calendrier = true);

    // "AAAA-MM-JJ", "" pour un champ vide ou blanc, rien pour une date illisible
    std::optional<QString> valeur_iso() const;
    // Montre la date en JJ/MM/AAAA ; une valeur illisible est montrée telle quelle.
    // Virtuelle : le jour choisi dans le calendrier passe par elle.
    virtual void definir_iso(const QVariant &valeur);

    QAction *action_calendrier = nullptr;

public slots:
    // Virtuelle : l'icône, F4, Alt+Bas et le clic passent tous par elle
    virtual void ouvrir_calendrier();

signals:
    void date_choisie(const QString &iso);

protected:
    void mousePressEvent(QMouseEvent *evenement) override;
    void keyPressEvent(QKeyEvent *evenement) override;

private:
    void _reformater();
    void _marquer();
    // Texte que la frappe prolonge à sa fin ; rien quand elle tombe au milieu
    std::optional<QString> _base_de_frappe() const;
    bool _frappe_auto_slash(QKeyEvent *evenement);

    bool _avec_calendrier;
    bool _ouverture_en_cours = false;
};

// ---------------------------------------------------------------------------
// Champ de date facultatif : borne de filtre, vide veut dire « sans borne »
// ---------------------------------------------------------------------------

class ChampDate : public QWidget {
    Q_OBJECT
public:
    explicit ChampDate(QWidget *parent = nullptr);

    // "AAAA-MM-JJ", ou "" pour un champ vide comme pour un texte illisible
    QString valeur_iso() const;
    bool est_vide() const;
    // Sans signal : la valeur posée par le programme ne revient pas comme un changement
    void definir_iso(const QString &valeur_iso);
    void effacer();
    void setEnabled(bool actif);

    QSize sizeHint() const override;

    LigneDate *ligne;
    QToolButton *bouton;

signals:
    // La borne a vraiment changé
    void modifiee();

private slots:
    void _fin_saisie();
    void _ouvrir_calendrier();

private:
    QString _derniere;
};

// ---------------------------------------------------------------------------
// Date toujours remplie : calendrier commun et frappe rapide sans séparateur
// ---------------------------------------------------------------------------

class DateSaisie : public QDateEdit {
    Q_OBJECT
public:
    explicit DateSaisie(const QDate &date = QDate(), QWidget *parent = nullptr);

    // Le calendrier de Qt reste éteint, quoi qu'on demande
    void setCalendarPopup(bool _actif);

    bool eventFilter(QObject *objet, QEvent *evenement) override;

    QAction *action_calendrier = nullptr;

public slots:
    void ouvrir_calendrier();

protected:
    void mousePressEvent(QMouseEvent *evenement) override;
    void keyPressEvent(QKeyEvent *evenement) override;
    void focusInEvent(QFocusEvent *evenement) override;
    void showEvent(QShowEvent *evenement) override;

private:
    // Éteint le calendrier de Qt allumé par un appel passé par QDateTimeEdit
    void _sans_calendrier_qt();
    void _oublier_frappe();

    bool _ouverture_en_cours = false;
    std::optional<QDateTimeEdit::Section> _section_tapee;
    QString _chiffres_tapes;
    bool _dans_frappe = false;
};

// ---------------------------------------------------------------------------
// Cellules de tableau et couleurs de solde
// ---------------------------------------------------------------------------

// Vrai quand la base de la palette de l'application est sombre (luminosité TSL sous 128)
bool est_theme_sombre();

// Couleur nommée de config::COULEURS dans sa version pour le thème du moment ;
// un nom inconnu lève std::out_of_range
QColor couleur(const QString &nom);

// Clé de tri d'une cellule : nombre, texte replié ou date ISO
using CleTri = std::variant<qint64, double, QString>;

// Cellule triée par sa clé plutôt que par le texte montré ; sans clé, le texte sans casse
class ItemTri : public QTableWidgetItem {
public:
    explicit ItemTri(const QString &texte, const std::optional<CleTri> &cle_tri = std::nullopt);

    bool operator<(const QTableWidgetItem &autre) const override;

    const CleTri &cle() const { return _cle; }

private:
    CleTri _cle;
};

// Couleur « dette » pour un solde positif, « avance » pour un négatif, rien sous 0.005
std::optional<QColor> couleur_solde(double valeur);

// Montant aligné à droite, trié par valeur ; colorer : teinte du solde selon le signe
ItemTri *item_montant(const QVariant &valeur, const QString &devise = {}, bool colorer = false);

// Texte trié sans égard à la casse ; police changée seulement si gras ou italique
ItemTri *item_texte(const QString &texte, bool gras = false, bool italique = false,
                    const std::optional<QColor> &coul = std::nullopt);

// Feuille de style de l'étiquette qui montre un solde
QString style_solde(double valeur);

// « dette du client », « avance du client » ou ""
QString legende_solde(double valeur);

// Garde de remplissage : colonnes en Interactive le temps du remplissage, modes rendus à la fin
class GardeRemplissage {
public:
    explicit GardeRemplissage(QTableWidget *tableau);
    ~GardeRemplissage();
    GardeRemplissage(const GardeRemplissage &) = delete;
    GardeRemplissage &operator=(const GardeRemplissage &) = delete;

private:
    QPointer<QTableWidget> _tableau;
    QList<int> _modes;
};

// À garder le temps de la boucle qui remplit un tableau déjà affiché :
// const auto garde = remplissage_rapide(tableau);
[[nodiscard]] GardeRemplissage remplissage_rapide(QTableWidget *tableau);

// ---------------------------------------------------------------------------
// Bandes de ligne, numéros liés et mise en évidence
// ---------------------------------------------------------------------------

// Couleur "#rrggbb" de la bande, sur la cellule de la première colonne
inline constexpr int ROLE_BANDE = Qt::UserRole + 5;
// true (booléen) quand le numéro est lié à la ligne choisie
inline constexpr int ROLE_NUMERO_LIE = Qt::UserRole + 6;
inline const QString COULEUR_TITRE_LIE = QStringLiteral("#f2b84b");
inline const QString COULEUR_TITRE_LIE_CLAIR = QStringLiteral("#a85d00");
inline const QString COULEUR_EVIDENCE = QStringLiteral("#f2b84b");

// Fine bande colorée à gauche de la cellule ; le texte est décalé d'autant
class DelegueBande : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    static constexpr int LARGEUR = 5;
    static constexpr int MARGE = 4;

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void paint(QPainter *peintre, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;

    // Fond que la vue donnerait à la cellule
    static QBrush _fond(const QStyleOptionViewItem &option, const QModelIndex &index);
    static int _decalage() { return LARGEUR + MARGE; }
};

// Numéro de chèque ou d'effet en gras ambré quand il est lié à la ligne choisie
class DelegueNumeroLie : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *peintre, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
};

// Lignes en ambre et en gras, la première sélectionnée et amenée au milieu ;
// faux (rien ne change) quand aucun rang n'est dans le tableau
bool mettre_en_evidence_lignes(QTableWidget *tableau, const QList<int> &rangs);

// ---------------------------------------------------------------------------
// Choix de l'activité et listes de filtre par activité ou par commercial
// ---------------------------------------------------------------------------

// Choix exclusif de l'activité d'une opération : un bouton rond par nom. Se lit,
// s'écrit, se vide et prend le focus comme un champ texte d'un formulaire.
class ChoixActivite : public QWidget {
    Q_OBJECT
public:
    // Sans `noms`, les activités de la couche de données (depot::activites)
    explicit ChoixActivite(QWidget *parent = nullptr, const std::optional<QStringList> &noms = std::nullopt);

    // Nom du bouton coché tel qu'écrit dans la liste, "" quand aucun ne l'est
    QString text() const;
    // Coche le nom égal à la valeur sans ses blancs aux bouts, casse repliée
    // (accents comptés) ; rien de coché quand aucun ne correspond
    void setText(const QString &valeur);
    void clear();
    // Focus au premier bouton (masque celui de QWidget) ; sans bouton, au widget
    void setFocus();
    void setFocus(Qt::FocusReason raison);

    // Bague mêlant texte et fond, point de l'accent des livraisons, d'après la
    // palette de l'application au moment de l'appel
    static QString _feuille_de_style();

    QButtonGroup *_groupe = nullptr;
    std::vector<std::pair<QString, QRadioButton *>> _boutons;
};

// Listes de filtre : « tous » (donnée ""), chaque nom, puis « aucun » (le
// marqueur FILTRE_SANS_...). Un nouveau remplissage garde le choix encore
// offert (même texte exact), sinon revient à « tous », sans signal de changement.
void remplir_filtre_activite(QComboBox *combo, const QString &texte_tous = QStringLiteral("(Toutes)"));
void remplir_filtre_commercial(QComboBox *combo, const QString &texte_tous = QStringLiteral("(Tous)"));
// "" pour tous (liste vide comprise), le marqueur « aucun » ou le nom choisi
QString activite_choisie(const QComboBox *combo);
QString commercial_choisi(const QComboBox *combo);

} // namespace app::ui::widgets
