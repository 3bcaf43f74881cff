// Copies réseau : sur un poste sans accès aux opérations client, une copie
// locale de chaque mouvement lié du principal, tenue égale à sa liste.
#include "tavustock/depot.h"
#include "tavustock/depot_interne.h"

#include "commun/texte.h"
#include "tavustock/base_donnees.h"
#include "tavustock/config.h"

#include <QHash>

#include <cmath>

namespace tavustock::depot {

namespace cfg = tavustock::config;

namespace {

QString texte(const Enregistrement& e, const QString& champ) { return commun::texte_valeur(e.valeur(champ)); }

// L'id local de la ligne de cet uid ; un uid vide ne désigne rien.
std::optional<qint64> id_par_uid(const QString& uid, bool article)
{
    if (uid.isEmpty())
        return std::nullopt;
    const auto ligne = article ? article_par_uid(uid) : depot_par_uid(uid);
    if (!ligne)
        return std::nullopt;
    return ligne->valeur(QStringLiteral("id")).toLongLong();
}

// La copie que demande un enregistrement du principal, rien s'il ne
// s'applique pas ici.
std::optional<std::pair<QString, EtatMouvementLie>> voulue(const Enregistrement& e)
{
    const QString operation_uid = commun::texte::nettoyer(texte(e, QStringLiteral("operation_uid")));
    if (operation_uid.isEmpty() || !commun::est_faux(e.valeur(QStringLiteral("supprime_le"))))
        return std::nullopt;
    EtatMouvementLie copie;
    copie.type = texte(e, QStringLiteral("type_mouvement"));
    if (copie.type != cfg::MOUVEMENT_ENTREE && copie.type != cfg::MOUVEMENT_SORTIE)
        return std::nullopt;
    const auto article_id = id_par_uid(texte(e, QStringLiteral("article_uid")), true);
    const auto depot_id = id_par_uid(texte(e, QStringLiteral("depot_uid")), false);
    if (!article_id || !depot_id)
        return std::nullopt;
    copie.article_id = *article_id;
    copie.depot_id = *depot_id;
    copie.quantite = std::fabs(nombre(e.valeur(QStringLiteral("quantite"))));
    copie.date = texte(e, QStringLiteral("date_mouvement")).left(10);
    copie.notes = texte(e, QStringLiteral("notes"));
    return std::pair{PREFIXE_REF_RESEAU + operation_uid, copie};
}

}  // namespace

int refleter_mouvements_lies(const QList<Enregistrement>& enregistrements)
{
    // Ordre de première rencontre ; un enregistrement plus tardif du même
    // lien remplace la valeur sur place.
    QStringList ordre;
    QHash<QString, EtatMouvementLie> voulues;
    for (const Enregistrement& e : enregistrements) {
        const auto v = voulue(e);
        if (!v)
            continue;
        if (!voulues.contains(v->first))
            ordre.append(v->first);
        voulues.insert(v->first, v->second);
    }

    QStringList ordre_existantes;
    QHash<QString, Enregistrement> existantes;
    for (const Enregistrement& m : base_donnees::connexion().enregistrements(
             QStringLiteral("SELECT * FROM mouvements WHERE ref_externe LIKE ? ORDER BY id"),
             {PREFIXE_REF_RESEAU + QStringLiteral("%")})) {
        const QString ref = texte(m, QStringLiteral("ref_externe"));
        if (!existantes.contains(ref))
            ordre_existantes.append(ref);
        existantes.insert(ref, m);
    }

    int changements = 0;
    for (const QString& ref : ordre) {
        const EtatMouvementLie& v = voulues[ref];
        const auto existante = existantes.constFind(ref);
        if (existante != existantes.constEnd() && etat_mouvement_lie(*existante) == v)
            continue;
        synchroniser_mouvement_lie(ref, v.type, v.article_id, v.depot_id, v.quantite, v.date, v.notes);
        ++changements;
    }
    for (const QString& ref : ordre_existantes) {
        if (voulues.contains(ref))
            continue;
        synchroniser_mouvement_lie(ref, cfg::MOUVEMENT_SORTIE, std::nullopt, std::nullopt, 0.0);
        ++changements;
    }
    return changements;
}

}  // namespace tavustock::depot
