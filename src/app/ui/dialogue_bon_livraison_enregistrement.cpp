// Éditeur de BL : enregistrement du bon et résultats lus par l'appelant.
#include "app/ui/dialogue_bon_livraison.h"

#include "app/calculs.h"
#include "app/dates.h"
#include "app/depot_cloture.h"
#include "app/ui/widgets.h"
#include "commun/texte.h"

#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>

namespace app::ui::dialogue_bon_livraison {

namespace {

// Caps how many validation messages the warning box shows. With 12 errors only the first 8 appear,
// but the whole note is still refused.
constexpr int ERREURS_MONTREES = 8;
const QString OUI_QUAND_MEME = QStringLiteral("Enregistrer quand même");
const QString REVENIR = QStringLiteral("Revenir");

// One line number gives "ligne 3", several give "lignes 1, 4". An empty list also takes the plural
// form and leaves nothing after it.
QString numeros_lignes(const QList<int> &lignes)
{
    QStringList numeros;
    for (const int n : lignes)
        numeros.append(QString::number(n));
    return (lignes.size() == 1 ? QStringLiteral("ligne ") : QStringLiteral("lignes "))
           + numeros.join(QStringLiteral(", "));
}

} // namespace

// Builds one bullet per stock problem, joined by newlines, for the confirmation question in
// enregistrer(). The wording is picked from p.genre, and an absent optional falls back to empty
// text or 0 so that a bullet can still be built.
QString DialogueBonLivraison::_messages_stock(const QList<liaison_stock::ProblemeStock> &problemes) const
{
    QStringList lignes;
    for (const auto &p : problemes) {
        const QString concernees = numeros_lignes(p.lignes);
        const QString article = p.article.value_or(QString());
        const QString emplacement = p.emplacement.value_or(QString());
        if (p.genre == QStringLiteral("stock_insuffisant")) {
            // The unit is turned into its short form by the same helper as the per-line stock
            // label, so both texts agree. A missing unit comes out as "unité(s)".
            const QString unite = interne::_unite(p.unite.value_or(QString()));
            lignes.append(QStringLiteral("• « ") + article + QStringLiteral(" » à « ") + emplacement
                          + QStringLiteral(" » (") + concernees + QStringLiteral(") : disponible ")
                          + calculs::formater_nombre(p.initial.value_or(0.0)) + QLatin1Char(' ') + unite
                          + QStringLiteral(", nécessaire ") + calculs::formater_nombre(p.necessaire.value_or(0.0))
                          + QLatin1Char(' ') + unite + QLatin1Char('.'));
        } else if (p.genre == QStringLiteral("article_inconnu")) {
            lignes.append(QStringLiteral("• L'article « ") + article + QStringLiteral(" » n'existe pas dans TavuStock (")
                          + concernees + QStringLiteral(") : aucun stock ne sera déduit."));
        } else {
            // This last branch takes every genre other than the two tested above, so a new genre
            // would be worded as a missing location until it gets its own branch.
            lignes.append(QStringLiteral("• L'emplacement « ") + emplacement
                          + QStringLiteral(" » n'existe plus dans TavuStock (") + concernees
                          + QStringLiteral(") : aucun stock ne sera déduit."));
        }
    }
    return lignes.join(QLatin1Char('\n'));
}

// Runs the checks in a fixed order and writes to the depot only in step 7. Each refusal returns
// without closing, so the user keeps what was typed. The order matters: the client is needed by
// the number checks, and the number must be final before the search for duplicates.
void DialogueBonLivraison::enregistrer()
{
    // 1. Client
    const std::optional<qint64> client_id = _resoudre_client();
    if (!client_id) {
        QMessageBox::warning(this, QStringLiteral("Client manquant"),
                             QStringLiteral("Choisissez un client dans la liste (tapez son nom pour le retrouver)."));
        // The client field can be null, in which case _resoudre_client() falls back on _client_id,
        // hence the test before giving it the focus.
        if (champ_client)
            champ_client->setFocus();
        return;
    }

    // 2. Date
    const std::optional<QString> iso = date->valeur_iso();
    // valeur_iso() has two distinct failures: no value when the text is not a date, and an empty
    // string when the field is blank. Both must be ruled out before the year is examined.
    if (!iso) {
        QMessageBox::warning(this, QStringLiteral("Date invalide"),
                             QStringLiteral("« ") + date->text()
                                 + QStringLiteral(" » n'est pas une date valide.\n\nSaisissez une date réelle au "
                                                  "format JJ/MM/AAAA (ex. 05/01/2026)."));
        date->setFocus();
        return;
    }
    if (iso->isEmpty()) {
        QMessageBox::warning(this, QStringLiteral("Date manquante"), QStringLiteral("La date du bon est obligatoire."));
        date->setFocus();
        return;
    }
    if (!dates::annee_plausible(*iso)) {
        QMessageBox::warning(this, QStringLiteral("Date improbable"),
                             dates::vers_affichage(*iso)
                                 + QStringLiteral(" semble comporter une faute de frappe sur l'année."));
        date->setFocus();
        return;
    }

    // 3. Numéro : le numéro proposé, pris entre-temps, cède la place au suivant.
    QSet<qint64> ids;
    // The ids of the lines this note already has are kept in two shapes: a set for the number
    // checks and a list for the stock analysis.
    QList<qint64> ids_existants;
    for (const Enregistrement &op : _existantes) {
        ids.insert(op.valeur(QStringLiteral("id")).toLongLong());
        ids_existants.append(op.valeur(QStringLiteral("id")).toLongLong());
    }
    QString numero = numero_bl->text().trimmed();
    // Only a number still equal to the proposed one may be replaced silently. If the user typed
    // another, it is left alone here and step 5 asks about it. A return is checked for this client
    // and operation type, a delivery on the number alone.
    if (!_numero_auto.isEmpty() && _numero_auto == numero) {
        const bool pris = retour ? !bon_livraison::bl_deja_utilise(*client_id, numero, ids, type_operation).isEmpty()
                                 : bon_livraison::numero_bl_utilise(numero, ids);
        if (pris) {
            // The remembered proposal is updated with the field. If a later step refuses the save,
            // the next attempt still recognises this number as proposed and can replace it again.
            numero = _numero_propose();
            _numero_auto = numero;
            numero_bl->setText(numero);
        }
    }
    if (numero.isEmpty()) {
        QMessageBox::warning(this, retour ? QStringLiteral("N° manquant") : QStringLiteral("N° BL manquant"),
                             QStringLiteral("Indiquez le numéro du bon : c'est lui qui regroupe les lignes."));
        numero_bl->setFocus();
        return;
    }

    // 4. Lignes
    const QList<Enregistrement> donnees = _donnees_lignes();
    // An empty list means the lines are accepted; otherwise the messages are shown and nothing
    // goes further.
    const QStringList erreurs = bon_livraison::valider_lignes(donnees);
    if (!erreurs.isEmpty()) {
        QMessageBox::warning(this, QStringLiteral("Bon de livraison incomplet"),
                             erreurs.mid(0, ERREURS_MONTREES).join(QLatin1Char('\n')));
        return;
    }

    // 5. Numéro déjà porté par des lignes de ce client
    const QList<Enregistrement> deja = bon_livraison::bl_deja_utilise(*client_id, numero, ids, type_operation);
    // A number already used is allowed after confirmation, since the new lines simply join the
    // others under it. The date quoted is that of the first line found. Declining puts the focus
    // back on the number.
    if (!deja.isEmpty()) {
        const QString texte =
            QStringLiteral("Le N° BL « ") + numero + QStringLiteral(" » existe déjà pour ce client : ")
            + QString::number(deja.size()) + QStringLiteral(" ligne(s), du ")
            + dates::vers_affichage(deja.first().valeur(QStringLiteral("date_operation")))
            + QStringLiteral(".\n\nLes lignes que vous enregistrez seront regroupées avec elles sous ce numéro."
                             "\n\nEnregistrer quand même ?");
        if (!widgets::confirmer(this, QStringLiteral("N° BL déjà utilisé"), texte, true, false, OUI_QUAND_MEME,
                                REVENIR)) {
            numero_bl->setFocus();
            return;
        }
    }

    // 6. Stock : un retour ne manque jamais de stock.
    QList<Enregistrement> demandes;
    // The analysis wants the amount under "quantite", whereas the lines carry it as "metrage".
    // _recalculer() does the same mapping, so the live warning and this check start from the same
    // data.
    for (const Enregistrement &l : donnees)
        demandes.append({{QStringLiteral("article"), l.valeur(QStringLiteral("article"))},
                         {QStringLiteral("source"), l.valeur(QStringLiteral("source"))},
                         {QStringLiteral("quantite"), l.valeur(QStringLiteral("metrage"))}});
    QList<Enregistrement> analyse = liaison_stock::analyser_bon(demandes, ids_existants);
    // The status must be changed before problemes_bon() reads the analysis. Only shortages are
    // lifted: an unknown article or location still raises the question for a return.
    if (retour)
        for (Enregistrement &etat : analyse)
            if (etat.valeur(QStringLiteral("statut")).toString() == QStringLiteral("stock_insuffisant"))
                etat.definir(QStringLiteral("statut"), QStringLiteral("ok"));
    const auto problemes = liaison_stock::problemes_bon(analyse);
    // The question is asked only when there is at least one problem, and declining it leaves the
    // dialog open with nothing written.
    if (!problemes.isEmpty()
        && !widgets::confirmer(this, QStringLiteral("Stock à vérifier"),
                               _messages_stock(problemes)
                                   + QStringLiteral("\n\nVous pouvez enregistrer quand même : pour un manque, le "
                                                    "stock passera en négatif.\n\nEnregistrer quand même ?"),
                               true, false, OUI_QUAND_MEME, REVENIR))
        return;

    // 7. Écriture
    const Enregistrement entete{{QStringLiteral("date_operation"), *iso},
                                {QStringLiteral("numero_bl"), numero},
                                {QStringLiteral("type_livraison"), type_livraison->currentText()}};
    try {
        // _resultat is assigned only if the call returns; an exception leaves its previous value.
        // The closed-period handler comes before the general one so that this refusal keeps its
        // own message.
        _resultat = bon_livraison::enregistrer_bon(*client_id, entete, donnees, _existantes, type_operation);
    } catch (const depot::PeriodeCloturee &refus) {
        QMessageBox::warning(this, QStringLiteral("Période clôturée"), refus.message());
        return;
    } catch (const std::exception &erreur) {
        QMessageBox::critical(this, QStringLiteral("Enregistrement impossible"),
                              QStringLiteral("Le bon n'a pas pu être enregistré : ") + QString::fromUtf8(erreur.what())
                                  + QStringLiteral("\n\nRien n'a été enregistré : les lignes déjà créées ont été "
                                                   "annulées."));
        return;
    }

    // 8. Succès
    _client_id = client_id;
    // Reached only after a successful write, so an accepted dialog means that _resultat and
    // _client_id are both set for the saved note.
    accept();
}

// Adds up the delivered quantities by origin, using the two halves of the origin pair as nested
// keys. Two lines of 10 and 5.5 with the same origin give a single entry of 15.5. Lines without an
// origin are left out.
LivraisonsParOrigine DialogueBonLivraison::livraisons_par_origine() const
{
    LivraisonsParOrigine livraisons;
    for (const auto &ligne : _lignes) {
        if (!ligne->origine)
            continue;
        const QString article = commun::texte::replier_casse(ligne->article->currentText().trimmed());
        const QString commande = commun::texte::replier_casse(ligne->origine_article.trimmed());
        // A line whose article was changed no longer counts towards its origin. Both names are
        // trimmed and passed through replier_casse() first, so stray spaces do not break the
        // match.
        if (article != commande)
            continue;
        const double quantite = ligne->metrage->value();
        // Zero or negative quantities are skipped before the map is touched, so they create no
        // entry for their origin.
        if (quantite <= 0.0)
            continue;
        livraisons[ligne->origine->first][ligne->origine->second] += quantite;
    }
    return livraisons;
}

// Reads the field afresh, so the result has the same two special cases as in enregistrer(): no
// value for an invalid date, an empty string for a blank one.
std::optional<QString> DialogueBonLivraison::date_iso() const
{
    return date->valeur_iso();
}

// Trimmed exactly as in enregistrer(), which also writes a replaced number back to the field.
// After a successful save this is therefore the number that was stored.
QString DialogueBonLivraison::numero() const
{
    return numero_bl->text().trimmed();
}

} // namespace app::ui::dialogue_bon_livraison
