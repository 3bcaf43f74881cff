// Cadre commun des dialogues de validation d'un document scanné.
#include "app/ui/scan_ui.h"

#include "app/calculs.h"
#include "app/depot.h"
#include "commun/nombres.h"
#include "diagnostic.h"
#include "permissions_ecrans.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace app::ui::scan_ui {

namespace {

QString style_secondaire(const QString &couleur, bool petit)
{
    // The size rule is written only when petit is true. Otherwise the label keeps the font size it
    // gets from elsewhere and just its colour changes.
    return (petit ? QStringLiteral("font-size: 9pt; ") : QString()) + QStringLiteral("color: ") + couleur
           + QStringLiteral(";");
}

QPushButton *bouton_lien(const QString &texte)
{
    auto *b = new QPushButton(texte);
    // The role property is what the theme's style sheet matches with QPushButton[role="lien"].
    // Because it is set here, finir_bouton() leaves the button alone instead of deducing a role
    // from its text.
    b->setProperty("role", QStringLiteral("lien"));
    return b;
}

} // namespace

// Turns a read value into text for the alert banners. Only floating-point values take the special
// path, where a trailing ".0" is cut: "1500.0" becomes "1500", while "1500.5" stays as it is.
QString _texte_simple(const QVariant &valeur)
{
    if (valeur.typeId() == QMetaType::Double || valeur.typeId() == QMetaType::Float) {
        QString t = commun::nombres::texte_reel(valeur.toDouble());
        if (t.endsWith(QStringLiteral(".0")))
            t.chop(2);
        return t;
    }
    return commun::texte_valeur(valeur);
}

// Builds the part shared by the validation dialogs: image and alerts on the left, reading state
// and client form on the right, actions at the bottom. The derived constructor runs afterwards and
// adds its own fields to formulaire and droite. The client proposal waits for recevoir_lecture()
// or recevoir_erreur(), which arrive later.
_ValidationBase::_ValidationBase(QWidget *parent, const commun::Enregistrement &message_recu, const QString &titre,
                                 const QString &texte_valider)
    : QDialog(parent)
{
    setWindowTitle(titre);
    const QVariant id = message_recu.valeur(QStringLiteral("id"));
    scan_id = id;
    document = commun::texte_valeur(message_recu.valeur(QStringLiteral("document")));
    // An absent or empty document type is treated as a cheque, so the later calls that receive
    // document get a non-empty type.
    if (document.isEmpty())
        document = QStringLiteral("cheque");
    _image_base64 = commun::texte_valeur(message_recu.valeur(QStringLiteral("image")));
    _client_demande = gestionnaire()->client_attendu();
    // table_lue() may yield nothing, in which case _client_tel stays as it was. Both this value
    // and _client_demande are only hints, handed to scan::proposer_client() once the reading ends.
    if (const auto choisi = scan::table_lue(message_recu.valeur(QStringLiteral("client_choisi"))))
        _client_tel = commun::texte_valeur(choisi->valeur(QStringLiteral("id")));

    const theme::Jetons &j = _j();

    image = new ImageScan;
    image->definir_base64(_image_base64);
    auto *tourner = bouton_lien(QStringLiteral("Tourner l'image"));
    auto *agrandir = bouton_lien(QStringLiteral("Agrandir"));
    connect(tourner, &QPushButton::clicked, image, &ImageScan::tourner);
    connect(agrandir, &QPushButton::clicked, image, &ImageScan::agrandir);
    auto *boutons_image = new QHBoxLayout;
    boutons_image->addWidget(tourner);
    boutons_image->addWidget(agrandir);
    boutons_image->addStretch();
    zone_alertes = new QVBoxLayout;
    zone_alertes->setSpacing(6);
    auto *gauche = new QVBoxLayout;
    gauche->addWidget(image, 1);
    gauche->addLayout(boutons_image);
    gauche->addLayout(zone_alertes);

    etat_lecture = new QLabel(QStringLiteral("Lecture du document en cours…"));
    etat_lecture->setStyleSheet(style_secondaire(j.at("texte_2"), false));

    client = new ChoixClient;
    raison_client = new QLabel;
    raison_client->setWordWrap(true);
    raison_client->setStyleSheet(style_secondaire(j.at("texte_2"), true));
    // currentIndexChanged also fires when code changes the selection, which is why
    // _proposer_client() blocks the signals. textEdited on the next line fires for typing only, so
    // filling the field from code does not count as a user choice.
    connect(client, &QComboBox::currentIndexChanged, this, &_ValidationBase::_client_change);
    connect(client->lineEdit(), &QLineEdit::textEdited, this, &_ValidationBase::_client_tape);
    auto *bloc_client = new QVBoxLayout;
    bloc_client->setSpacing(2);
    bloc_client->addWidget(client);
    bloc_client->addWidget(raison_client);
    formulaire = new QFormLayout;
    formulaire->setVerticalSpacing(8);
    formulaire->setLabelAlignment(Qt::AlignLeft);
    formulaire->addRow(QStringLiteral("Client"), bloc_client);
    droite = new QVBoxLayout;
    droite->addWidget(etat_lecture);
    droite->addLayout(formulaire);

    case_image = new QCheckBox(QStringLiteral("Garder l'image dans la fiche du client"));
    // This is just the starting state. The box is read again in _apres_validation(), so what
    // counts is its state at the moment of validation.
    case_image->setChecked(scan::garder_images());
    bouton_valider = new QPushButton(texte_valider);
    bouton_valider->setProperty("role", QStringLiteral("primaire"));
    bouton_valider->setDefault(true);
    // The lambda defers the call to the click, when the derived dialog is fully built and its own
    // valider() is the one that runs.
    connect(bouton_valider, &QPushButton::clicked, this, diagnostic::garde([this] { valider(); }));
    bouton_annuler = new QPushButton(QStringLiteral("Ignorer ce scan"));
    // Without this, the button would become the default one on receiving focus, and Enter would
    // then reject the scan.
    bouton_annuler->setAutoDefault(false);
    connect(bouton_annuler, &QPushButton::clicked, this, &QDialog::reject);
    auto *bas = new QHBoxLayout;
    bas->addWidget(case_image);
    bas->addStretch();
    bas->addWidget(bouton_annuler);
    bas->addWidget(bouton_valider);

    auto *centre = new QHBoxLayout;
    centre->setSpacing(18);
    centre->addLayout(gauche, 5);
    centre->addLayout(droite, 6);
    auto *ligne = new QFrame;
    ligne->setFrameShape(QFrame::HLine);
    auto *principal = new QVBoxLayout(this);
    principal->addLayout(centre, 1);
    principal->addWidget(ligne);
    principal->addLayout(bas);

    permissions::verrouiller_pour_lecture_seule({bouton_valider});
}

QString _ValidationBase::_nom_champ(const QString &champ) const
{
    // Fallback label made from the raw key: "montant_total" gives "Montant total". An empty key
    // gives an empty label.
    const QString nom = QString(champ).replace(u'_', u' ');
    return nom.left(1).toUpper() + nom.mid(1).toLower();
}

// Handles a successful reading, and may run again with precise set when a verified one follows.
// _champs and _lu must be updated first: _remplir() and _proposer_client() read the fields, and
// _client_change() marks a missing client only once _lu is true.
void _ValidationBase::recevoir_lecture(const commun::Enregistrement &message, bool precise)
{
    _champs = scan::table_lue(message.valeur(QStringLiteral("champs"))).value_or(scan::Champs());
    _lu = true;
    // The duration arrives in milliseconds and is shown with one decimal and a comma: 2300 gives
    // 2.3, displayed as "2,3 s".
    const double secondes = calculs::nombre(message.valeur(QStringLiteral("duree_ms"))) / 1000.0;
    QString etat = (precise ? QStringLiteral("Lecture vérifiée") : QStringLiteral("Document lu"))
                   + QStringLiteral(" en ") + commun::nombres::texte_fixe(secondes, 1).replace(u'.', u',')
                   + QStringLiteral(" s — vérifiez puis validez.");
    // The cost is an optional extra on the state line. It is added only when above zero, and a
    // failure to read it is traced so that the alerts and fields below are still filled in.
    try {
        const double cout = scan::cout_du_scan(scan_id);
        if (cout > 0.0)
            etat += QStringLiteral("   Coût de la lecture : ") + scan::formater_usd(cout) + QStringLiteral(" (≈ ")
                    + scan::formater_dh(cout * scan::taux_dh()) + u')';
    } catch (const std::exception &e) {
        // Sans coût, la ligne d'état reste juste.
        diagnostic::_trace(QStringLiteral("scan : coût de la lecture illisible : ") + QString::fromUtf8(e.what()));
    }
    etat_lecture->setText(etat);
    _afficher_alertes(message.valeur(QStringLiteral("controles")),
                      !commun::est_faux(message.valeur(QStringLiteral("relecture_en_cours"))),
                      scan::table_lue(_champs.valeur(QStringLiteral("autres_lectures"))).value_or(scan::Champs()));
    _remplir(precise);
    _proposer_client();
}

// The failure path also sets _lu and proposes a client, so the form can be completed by hand and a
// missing client is marked. No field is filled here, and the banner is added after those already
// displayed.
void _ValidationBase::recevoir_erreur(const commun::Enregistrement &message)
{
    _lu = true;
    etat_lecture->setText(QStringLiteral("Lecture impossible : remplissez les champs à la main."));
    const QString texte = commun::texte_valeur(message.valeur(QStringLiteral("message")));
    zone_alertes->addWidget(
        _bandeau(texte.isEmpty() ? QStringLiteral("Lecture impossible") : texte, GenreBandeau::attention));
    _proposer_client();
}

void _ValidationBase::_afficher_alertes(const QVariant &controles, bool relecture_en_cours,
                                        const commun::Enregistrement &autres)
{
    // takeAt() hands the layout item over to the caller, and deleting that item does not delete
    // its widget. Both therefore have to be released, the widget through deleteLater() so that it
    // goes once control is back in the event loop. The loop ends when takeAt(0) returns null, and
    // a second reading starts from an empty zone.
    while (QLayoutItem *element = zone_alertes->takeAt(0)) {
        if (QWidget *w = element->widget())
            w->deleteLater();
        delete element;
    }
    const scan::Champs c = scan::table_lue(controles).value_or(scan::Champs());
    for (const QVariant &alerte : scan::liste_lue(c.valeur(QStringLiteral("alertes"))))
        zone_alertes->addWidget(_bandeau(_texte_simple(alerte), GenreBandeau::attention));
    for (const auto &[champ, valeur] : autres)
        zone_alertes->addWidget(_bandeau(_nom_champ(champ) + QStringLiteral(" : une autre lecture donne « ")
                                             + _texte_simple(valeur) + QStringLiteral(" »."),
                                         GenreBandeau::attention));
    const QVariant concordent = c.valeur(QStringLiteral("montants_concordent"));
    // The value must really be a boolean. A text such as "true", or an absent value, shows no
    // success banner.
    if (concordent.typeId() == QMetaType::Bool && concordent.toBool())
        zone_alertes->addWidget(_bandeau(QStringLiteral("Montant en chiffres = montant en lettres"), GenreBandeau::succes));
    if (relecture_en_cours)
        zone_alertes->addWidget(
            _bandeau(QStringLiteral("Doute sur un champ important : vérification en cours…"), GenreBandeau::info));
}

void _ValidationBase::_proposer_client()
{
    // Once the user has typed in the client field, later readings no longer replace the client or
    // its explanation.
    if (_client_touche)
        return;
    const scan::PropositionClient p = scan::proposer_client(document, _champs, _client_demande, _client_tel);
    {
        // Keeps definir() from triggering _client_change() before the explanation is ready. The
        // explicit call at the end then does that work exactly once, even when the selected index
        // has not moved.
        const QSignalBlocker bloque(client);
        client->definir(p.client_id);
    }
    const theme::Jetons &j = _j();
    QString couleur;
    if (!p.client_id) {
        raison_client->setText(QStringLiteral("Client non reconnu : choisissez-le dans la liste."));
        couleur = j.at("attention");
    } else {
        // A client that was found but is not certain keeps its reason, with "à confirmer" added
        // and the neutral colour. Only a certain match gets the success colour.
        raison_client->setText(p.raison + (p.sur ? QString() : QStringLiteral(" — à confirmer")));
        couleur = p.sur ? j.at("succes") : j.at("texte_2");
    }
    raison_client->setStyleSheet(style_secondaire(couleur, true));
    _client_change(0);
}

void _ValidationBase::_client_change(int)
{
    // While the reading is still running, a missing client is normal and is not marked. The index
    // argument is unused because the state is taken from client_id().
    _style_doute(client, !client->client_id() && _lu, QStringLiteral("Choisissez le client qui a remis ce document"));
    _apres_changement_client();
}

void _ValidationBase::_client_tape(const QString &)
{
    // Set from typing alone, this flag is what stops _proposer_client(). The explanation is
    // cleared because it described the proposed client, not the one being typed.
    _client_touche = true;
    raison_client->clear();
}

// Returns nothing after warning the user and putting the focus on the field. The caller must then
// stop, leaving the dialog open.
std::optional<qint64> _ValidationBase::_client_obligatoire()
{
    const std::optional<qint64> id = client->client_id();
    if (!id) {
        QMessageBox::warning(this, QStringLiteral("Client manquant"),
                             QStringLiteral("Choisissez le client qui a remis ce document (tapez quelques lettres "
                                            "de son nom)."));
        client->setFocus();
    }
    return id;
}

// To be called only after the document has been saved. Learning the client and storing the image
// are secondary: if either throws, the error is traced and the dialog still closes as accepted,
// since staying open would invite a second save.
void _ValidationBase::_apres_validation(qint64 client_id, const QString &resume)
{
    try {
        scan::memoriser_client(client_id, document, _champs);
        if (case_image->isChecked())
            scan::enregistrer_image(client_id, document, _image_base64, resume);
    } catch (const std::exception &e) {
        // Le document est enregistré : ne pas l'apprendre ni garder l'image n'enlève rien.
        diagnostic::_trace(QStringLiteral("scan : validation non apprise : ") + QString::fromUtf8(e.what()));
    }
    // resultat is replaced by a new record here, so a derived dialog has to add its own entries
    // after this call.
    resultat = commun::Enregistrement{{QStringLiteral("client_id"), client_id}};
    accept();
}

} // namespace app::ui::scan_ui
