// Enregistrement d'opération : valeurs normalisées, nom du client, préfixe d'annulation.
#include "app/depot_operations.h"
#include "app/depot_interne.h"

#include "app/base_donnees.h"
#include "app/calculs.h"
#include "commun/texte.h"

namespace app::depot::interne {

const QRegularExpression MARQUE_ANNULATION(
    QStringLiteral("^\\[Annulé le ([0-9]{2}/[0-9]{2}/[0-9]{4})(?: : ([^\\]]*))?\\]%1?")
        .arg(commun::texte::CLASSE_BLANCS));

Valeur _valeur_colonne(const QString& colonne, const Enregistrement& donnees)
{
    const Valeur v = donnees.valeur(colonne);
    if (COLONNES_TEXTE.contains(colonne))
        return calculs::texte(v);
    // Un montant laissé vide est stocké nul ; tout autre montant passe tel quel.
    if (commun::genre(v) == commun::Genre::Texte && v.toString().isEmpty())
        return Valeur();
    return v;
}

Enregistrement _valeurs_operation(const Enregistrement& donnees)
{
    Enregistrement valeurs;
    for (const QString& colonne : COLONNES_OPERATION)
        valeurs.definir(colonne, _valeur_colonne(colonne, donnees));
    // Un encaissement est encaissé par définition.
    if (valeurs.valeur(config::CHAMP_TYPE_OPERATION).toString() == config::TYPE_ENCAISSEMENT)
        valeurs.definir(config::CHAMP_STATUT_PAIEMENT, config::ETAT_ENCAISSE);
    return valeurs;
}

QString _nom_client(qint64 client_id)
{
    // Le nom seul : chaque écriture d'opération le demande pour son journal.
    const auto ligne = base_donnees::connexion().premiere_ligne(QStringLiteral("SELECT nom FROM clients WHERE id = ?"),
                                                                {client_id});
    return ligne ? commun::texte_valeur(ligne->valeur(0)) : QString();
}

}  // namespace app::depot::interne
